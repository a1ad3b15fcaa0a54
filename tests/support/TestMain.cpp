// Every test process gets a settings store of its own in a fresh temporary
// folder, so no test ever touches the user's real store or another test's.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const tallygate::test::TempDir folder;
    ::setenv("TALLYGATE_STORE", (folder.path() / "settings.db").c_str(), 1);
    return RUN_ALL_TESTS();
}
