#pragma once
// Benchmarks create library objects, which load the settings store: point
// them at a store of their own, never the user's.
#include <stdlib.h>

#include <filesystem>
#include <string>

class ScratchStore {
public:
    ScratchStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallygate-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) folder_ = pattern;
        ::setenv("TALLYGATE_STORE", (folder_ / "settings.db").c_str(), 1);
    }
    ~ScratchStore() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;

private:
    std::filesystem::path folder_;
};
