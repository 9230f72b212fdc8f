// The uninstall's steps: a package's record and its files taken out of the store.
#pragma once

#include "Journal.h"
#include "Records.h"

namespace difx {

// Uninstalls the package whose store copy is call.infPath under the store's lock (see
// Uninstall.cpp); `recovered` names a removal that the recovery of this call completed.
Outcome Uninstall(const CallInfo& call, const Recovered& recovered);

}  // namespace difx
