/*
 * Sets TALLYGATE_STORE for the process, and lets tests break and then mend the store named there
 * by putting a folder in place of its file.
 */
#include "ScratchStore.h"

#include <cstdlib>
#include <string>

namespace tallygate::test {

ScratchStore::ScratchStore() { ::setenv("TALLYGATE_STORE", path().c_str(), 1); }

namespace {

std::filesystem::path StoreFile() { return std::getenv("TALLYGATE_STORE"); }

}  // namespace

void BreakStore() {
    const std::filesystem::path store = StoreFile();
    // The -wal and -shm side files are removed as well, so no data from before is left once
    // MendStore removes the folder.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store.string() + suffix);
    std::filesystem::create_directory(store);
}

void MendStore() { std::filesystem::remove(StoreFile()); }

}  // namespace tallygate::test
