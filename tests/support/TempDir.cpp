/*
 * Creates a uniquely named folder under the system temp directory and removes it with everything
 * in it on destruction, ignoring any error from the removal.
 */
#include "TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tallygate::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tallygate-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the buffer then holds the real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tallygate::test
