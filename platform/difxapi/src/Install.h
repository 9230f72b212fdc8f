// The install's steps: a package staged, journaled, recorded and put in place.
#pragma once

#include "Records.h"

namespace difx {

// Installs the package of call.infPath under the store's lock (see Install.cpp).
Outcome Install(const CallInfo& call);

}  // namespace difx
