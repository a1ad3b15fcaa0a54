/*
 * Treats a folder as the package manager's when, with links resolved, it lies under /usr, or when
 * the effective user cannot write and enter it.
 */
#include "InstallFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace fs = std::filesystem;

namespace tallygate {

namespace {

bool UnderUsr(const fs::path& folder) {
    std::error_code error;
    const fs::path real = fs::weakly_canonical(folder, error);
    if (error) return false;
    const fs::path relative = real.lexically_relative("/usr");
    // For example, "/usr" gives "." and counts as under /usr, while "/usrlocal" gives
    // "../usrlocal" and does not.
    return !relative.empty() && *relative.begin() != "..";
}

bool UserCanWrite(const fs::path& folder) {
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    const uid_t user = ::geteuid();
    // Root passes faccessat everywhere, so for root only ownership of the folder decides.
    if (user != 0) return true;
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && status.st_uid == user;
}

}  // namespace

bool IsPackageManaged(const fs::path& folder) { return UnderUsr(folder) || !UserCanWrite(folder); }

}  // namespace tallygate
