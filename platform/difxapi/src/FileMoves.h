// How a staged copy goes in place in the store's folders, and how the file it replaces waits
// until the install is done, so that a failure or a kill can still put it back.
#pragma once

#include <string>

namespace difx {

// Gives a staged copy the permission bits of the regular file it is to replace; false when
// there is no file at the target.
bool TakeTargetBits(const std::string& temp, const std::string& target);
// Puts a staged copy in place: renamed onto the target, with the bits of the file it replaces.
bool PutInPlace(const std::string& temp, const std::string& target);
// The name beside a staged copy under which the file it replaces waits where the two cannot
// change names: another temporary name of the same target, which the sweep of dead writers'
// files takes.
std::string SpareName(const std::string& temp);
// Puts a staged copy in place of the file at its target, with that file's bits, and keeps the
// replaced file, whatever other links it has, for a take-back: the two change names (the
// replaced file under the copy's temporary name), or, on a file system that cannot exchange
// names, the replaced file is linked under SpareName(temp) and the copy renamed onto the
// target. Returns where the replaced file waits; empty, with the last error set, when neither
// can be done (then nothing changed).
std::string ReplaceKeeping(const std::string& temp, const std::string& target);

}  // namespace difx
