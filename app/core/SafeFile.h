// The application's files are written through the platform's safe writer: a temporary file
// beside the target renamed into place only when the whole write succeeded, so a failed save
// never destroys or truncates the previous file; a write-protected target is refused and a
// symbolic link is written through to its target (see plat/atomic_file.h).
#pragma once

#include "plat/atomic_file.h"

using CSafeFileWriter = plat::AtomicFile;
