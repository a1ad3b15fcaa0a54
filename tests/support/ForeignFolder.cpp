/*
 * Takes every write bit off a folder for the life of the object. When running as root it also
 * gives the folder to another account. The destructor gives ownership back to root, under root
 * only, and adds back only the owner's write bit, ignoring errors.
 */
#include "ForeignFolder.h"

#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace tallygate::test {

namespace {

// The account Debian calls "nobody"; it owns nothing of ours.
constexpr uid_t kOtherUser = 65534;

bool Own(const fs::path& folder, uid_t user) { return ::chown(folder.c_str(), user, static_cast<gid_t>(-1)) == 0; }

}  // namespace

ForeignFolder::ForeignFolder(fs::path folder) : folder_(std::move(folder)) {
    fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Only root may change ownership to another account, so other users just lose the write bits.
    if (::geteuid() == 0 && !Own(folder_, kOtherUser))
        throw std::runtime_error("cannot hand " + folder_.string() + " to another account");
}

ForeignFolder::~ForeignFolder() {
    // Errors are ignored here so the destructor never throws.
    if (::geteuid() == 0) Own(folder_, 0);
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add, ignored);
}

}  // namespace tallygate::test
