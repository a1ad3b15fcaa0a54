#pragma once
// Where the per-user files of every program of the kit live.
#include <filesystem>
#include <string_view>

namespace tallygate {

// The base folder of one kind of per-user files by the XDG rule: the
// variable's value when it is an absolute path (a relative one is ignored),
// else HOME joined with underHome ("/.config", "/.local/share"). HOME must
// name an existing folder: a home that is not there is never created.
// Throws std::runtime_error saying which of the two is missing.
std::filesystem::path UserBaseFolder(const char* variable, std::string_view underHome);

}  // namespace tallygate
