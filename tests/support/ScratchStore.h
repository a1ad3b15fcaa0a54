#pragma once
#include <filesystem>

#include "TempDir.h"

namespace tallygate::test {

// Points TALLYGATE_STORE at a settings file in a fresh folder for the life
// of the object, so a test never touches the user's store or another test's.
class ScratchStore {
public:
    ScratchStore();

    std::filesystem::path path() const { return folder_.path() / "settings.db"; }

private:
    TempDir folder_;
};

}  // namespace tallygate::test
