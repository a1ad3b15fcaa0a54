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

// Puts a folder where the store file of TALLYGATE_STORE was: the store can
// then be neither read nor written, even by root (who ignores file modes).
void BreakStore();
// Takes the folder away again: the store is usable, and empty.
void MendStore();

}  // namespace tallygate::test
