#pragma once
#include <filesystem>

namespace tallygate::test {

// For its lifetime, makes a folder one the running user may not write:
// read-only, and for root, whom file modes do not stop, owned by another
// account as well. Gives it back at the end, so that it can be removed.
class ForeignFolder {
public:
    explicit ForeignFolder(std::filesystem::path folder);
    ~ForeignFolder();
    ForeignFolder(const ForeignFolder&) = delete;
    ForeignFolder& operator=(const ForeignFolder&) = delete;

private:
    std::filesystem::path folder_;
};

}  // namespace tallygate::test
