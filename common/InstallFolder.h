#pragma once
// Whether a program may change the folder it is installed in. Needs nothing
// but the C++ runtime, like ProgramGuard, so the updater can use it too.
#include <filesystem>

namespace tallygate {

// True when the folder is the package manager's to change, not the running
// program's: anything under /usr (where packages install, whoever runs the
// program; links such as /bin are followed), or a folder the effective user
// cannot write. Root passes every permission check, so for root a folder it
// does not own counts as one it cannot write.
bool IsPackageManaged(const std::filesystem::path& folder);

}  // namespace tallygate
