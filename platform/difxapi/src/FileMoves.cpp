// The store's file moves (see FileMoves.h).
#include "FileMoves.h"

#include "StepHook.h"

#include "plat/win.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace difx {
namespace {

// Built for the tests only (the library that the tests link): with VORN_DIFX_NO_EXCHANGE set,
// two names are never exchanged, as on a file system without RENAME_EXCHANGE (EINVAL); set to
// "links", no hard link can be made either (EPERM).
#ifdef VORN_DIFX_STEP_HOOK
bool ExchangeRefused() { return std::getenv("VORN_DIFX_NO_EXCHANGE") != nullptr; }
bool LinkRefused() {
    const char* refused = std::getenv("VORN_DIFX_NO_EXCHANGE");
    return refused && std::strcmp(refused, "links") == 0;
}
#else
bool ExchangeRefused() { return false; }
bool LinkRefused() { return false; }
#endif

std::string Failed(int err) {
    plat::SetLastError(plat::ErrorFromErrno(err));
    errno = err;
    return {};
}

}  // namespace

bool TakeTargetBits(const std::string& temp, const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode)) ::chmod(temp.c_str(), st.st_mode & 07777);
    return true;
}

bool PutInPlace(const std::string& temp, const std::string& target) {
    TakeTargetBits(temp, target);
    return ::rename(temp.c_str(), target.c_str()) == 0;
}

// The temporary name with the last character of its unpredictable part changed: a name of the
// same form for the same target, which no other writer is given while the copy's writer holds
// its own.
std::string SpareName(const std::string& temp) {
    std::string spare = temp;
    if (spare.size() < 5) return spare + "~";
    char& c = spare[spare.size() - 5];  // the last character before ".tmp"
    c = c == 'z' ? '0' : c == '9' ? 'a' : static_cast<char>(c + 1);
    return spare;
}

std::string ReplaceKeeping(const std::string& temp, const std::string& target) {
    TakeTargetBits(temp, target);
    if (ExchangeRefused()) errno = EINVAL;
    else if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
        return temp;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Failed(errno);
    const std::string spare = SpareName(temp);
    if (LinkRefused()) return Failed(EPERM);
    if (::link(target.c_str(), spare.c_str()) != 0) return Failed(errno);
    Step();  // killed here, the copy is still staged and the sweep takes the spare link
    if (FailsNow()) errno = EACCES;
    else if (::rename(temp.c_str(), target.c_str()) == 0) return spare;
    const int err = errno;
    ::unlink(spare.c_str());
    return Failed(err);
}

}  // namespace difx
