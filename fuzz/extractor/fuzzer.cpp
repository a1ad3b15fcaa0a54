// The extractor with any archive bytes: whatever it does, nothing appears
// outside the destination; after a success it holds only files, folders and
// links that stay inside; after a failure it is as it was (empty). The
// destination sits a few folders deep in a scratch folder, so an entry that
// climbs out with ".." lands where the check sees it.
#include <Extractor.h>

#include <set>

#include "FuzzSupport.h"

using namespace tallygate;
namespace fs = std::filesystem;

namespace {

// Folders between the scratch folder and the destination: an escape by up
// to this many ".." steps lands inside the scratch folder.
constexpr int kLevels = 4;

std::set<fs::path> Listing(const fs::path& folder) {
    std::set<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

void CheckNothingOutside(const fs::path& scratch, const fs::path& archive, const fs::path& dest) {
    fs::path folder = scratch;
    for (const fs::path& step : fs::relative(dest, scratch)) {
        std::set<fs::path> expected{step};
        if (folder == scratch) expected.insert(archive.filename());
        fuzz::Require(Listing(folder) == expected, "nothing appears outside the destination");
        folder /= step;
    }
    fuzz::Require(fs::hard_link_count(archive) == 1, "no entry is a hard link to a file outside");
}

void CheckEntriesInside(const fs::path& dest) {
    const fs::path root = fs::canonical(dest);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dest)) {
        fuzz::Require(entry.is_symlink() || entry.is_regular_file() || entry.is_directory(),
                      "only files, folders and links are made");
        if (!entry.is_symlink()) continue;
        std::error_code ec;
        const fs::path target = fs::weakly_canonical(entry.path(), ec).lexically_relative(root);
        fuzz::Require(!ec && !target.empty() && *target.begin() != "..", "every link stays inside the destination");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchDir scratch;
    static const fs::path home = fs::current_path();
    const fs::path archive = scratch.path() / "package.archive";
    fs::path dest = scratch.path();
    for (int level = 1; level <= kLevels; ++level) dest /= "level" + std::to_string(level);
    dest /= "dest";

    fs::remove_all(scratch.path() / "level1");
    fs::create_directories(dest);
    fuzz::WriteFile(archive, fuzz::TextOf(data, size));
    std::string error;
    const bool ok = ExtractArchive(archive.string(), dest.string(), error);
    // The extractor works from inside the destination; libFuzzer writes
    // what it finds relative to where it started.
    fs::current_path(home);
    CheckNothingOutside(scratch.path(), archive, dest);
    if (ok) {
        CheckEntriesInside(dest);
    } else {
        fuzz::Require(fs::is_empty(dest), "a failed extraction leaves the destination as it was");
    }
    return 0;
}
