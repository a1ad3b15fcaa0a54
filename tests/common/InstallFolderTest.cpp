/*
 * Checks IsPackageManaged against real folders made in a scratch directory. A folder counts as
 * package-managed when it resolves under /usr or the user cannot write it; a folder merely named
 * usr elsewhere does not count.
 */
#include "InstallFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ForeignFolder.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace tallygate {
namespace {

TEST(InstallFolder, PackageManagedWhenUnderUsrOrNotTheUsersToWrite) {
    test::TempDir scratch;
    const fs::path own = scratch.path() / "own";
    const fs::path taken = scratch.path() / "taken";
    const fs::path namedUsr = scratch.path() / "usr" / "lib";
    const fs::path linkIntoUsr = scratch.path() / "libexec";
    fs::create_directories(own);
    fs::create_directories(taken);
    fs::create_directories(namedUsr);
    // A link whose target is /usr/lib, so the check must resolve links rather than read the path
    // as written.
    fs::create_directory_symlink("/usr/lib", linkIntoUsr);
    // Makes taken a folder the user cannot write for as long as notTheUsers lives.
    const test::ForeignFolder notTheUsers(taken);

    struct Case {
        const char* what;
        fs::path folder;
        bool managed;
    };
    // The last case resolves the link before applying "..". Read as written, that path would be
    // the scratch folder; resolved, it is /usr.
    const Case cases[] = {
        {"a folder of the user's", own, false},
        {"a folder the user cannot write", taken, true},
        {"a folder named usr elsewhere", namedUsr, false},
        {"the packages' folder", "/usr/lib", true},
        {"a link into the packages' folder", linkIntoUsr, true},
        {"the folder above a link's target", linkIntoUsr / "..", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPackageManaged(c.folder), c.managed) << c.what << ": " << c.folder;
}

}  // namespace
}  // namespace tallygate
