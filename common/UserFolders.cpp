/*
 * Resolves a per-user base folder from an environment variable, falling back to HOME, which is
 * checked to exist but never created.
 */
#include "UserFolders.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tallygate {

std::filesystem::path UserBaseFolder(const char* variable, std::string_view underHome) {
    if (const char* base = std::getenv(variable); base && *base == '/') return base;
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') {
        throw std::runtime_error(std::string("neither ") + variable + " nor HOME is set to an absolute folder");
    }
    std::error_code error;
    if (!std::filesystem::is_directory(home, error)) {
        throw std::runtime_error(std::string("the home folder ") + home + " (HOME) does not exist");
    }
    // concat appends the text as it stands, so underHome supplies its own leading "/"; operator/
    // with an absolute piece would drop HOME.
    return std::filesystem::path(home).concat(underHome);
}

}  // namespace tallygate
