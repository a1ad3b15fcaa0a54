// What the install journal costs: times a whole install of 2,048 files
// (ModInstall::InstallTree over an installation holding half of them) and,
// on its own, the journal's part of it for the same 2,048 steps: writing the
// plan, marking it committed and removing it. Prints the medians and the
// journal's share, which must stay under 5 %.
//
//   bench_install [FILES]    default 2048
#include "InstallJournal.h"
#include "ModInstall.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Kept odd so Median returns a real middle sample: with 7 rounds, index 3 of the sorted times.
constexpr int kRounds = 7;
constexpr size_t kFileBytes = 8 * 1024;
// Files are grouped 64 to a folder. With 2,048 files that gives lib0 to lib31, and lib0 to lib15
// hold the half that already exists.
constexpr int kFilesPerFolder = 64;

std::string Name(int i)
{
    // For example, Name(70) gives "lib1/file70.bin".
    return "lib" + std::to_string(i / kFilesPerFolder) + "/file" + std::to_string(i) + ".bin";
}

void Write(const fs::path& path, const std::string& text)
{
    // The parents are created first, so writing the first file of a new lib folder does not fail.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    // For an even count this picks the upper of the two middle samples.
    return samples[samples.size() / 2];
}

template <typename F>
double Seconds(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The steps InstallTree plans for this package over this installation.
std::vector<InstallJournal::Step> Steps(int files)
{
    using Kind = InstallJournal::Kind;
    std::vector<InstallJournal::Step> steps;
    for (int i = 0; i < files; ++i) {
        // With 2,048 files, i = 1024, 1088 … 1984 add 16 NewFolder steps (lib16 to lib31).
        // Together with the 2,048 file steps and update.xml, that makes 2,065 steps.
        if (i % kFilesPerFolder == 0 && i >= files / 2)
            steps.push_back({Kind::NewFolder, "lib" + std::to_string(i / kFilesPerFolder)});
        steps.push_back({i < files / 2 ? Kind::ReplacedFile : Kind::NewFile, Name(i)});
    }
    // update.xml exists in both trees, so it is a replacement.
    steps.push_back({Kind::ReplacedFile, "update.xml"});
    return steps;
}

}  // namespace

int main(int argc, char* argv[])
{
    const int files = argc > 1 ? std::stoi(argv[1]) : 2048;
    // The process id keeps simultaneous runs from sharing one work folder.
    const fs::path work = fs::temp_directory_path() / ("bench_install_" + std::to_string(getpid()));
    const fs::path package = work / "temp";
    const fs::path original = work / "original";
    const fs::path app = work / "app";
    for (int i = 0; i < files; ++i) {
        Write(package / Name(i), std::string(kFileBytes, static_cast<char>('a' + i % 26)));
        // Only the first half exists beforehand, with other content, so the install replaces those
        // files and adds the rest.
        if (i < files / 2) Write(original / Name(i), std::string(kFileBytes, 'o'));
    }
    Write(package / "update.xml", "<update><ver>2.0</ver></update>");
    Write(original / "update.xml", "<update><ver>1.0</ver></update>");
    // The steps are built once, outside the timed work.
    const std::vector<InstallJournal::Step> steps = Steps(files);

    std::vector<double> installs, journals;
    for (int round = 0; round < kRounds; ++round) {
        // Each round restores app to the original tree, so every install does the same
        // replacements and additions.
        fs::remove_all(app);
        fs::copy(original, app, fs::copy_options::recursive);
        QString error;
        installs.push_back(Seconds([&] {
            if (!ModInstall::InstallTree(package, app, error)) {
                std::fprintf(stderr, "install failed: %s\n", error.toLocal8Bit().constData());
                std::exit(1);
            }
        }));
        // The journal is timed on its own, on the tree the install just left, with the same steps.
        journals.push_back(Seconds([&] {
            InstallJournal journal(app);
            journal.Begin(steps);
            journal.Commit();
            journal.Close();
        }));
    }
    fs::remove_all(work);

    const double install = Median(installs);
    const double journal = Median(journals);
    const double share = journal / install;
    std::printf("install of %d files of %zu KB (%d replaced, %d new), median of %d rounds\n", files,
                kFileBytes / 1024, files / 2, files - files / 2, kRounds);
    std::printf("%-34s %10.2f ms\n", "whole install (InstallTree)", install * 1000);
    std::printf("%-34s %10.2f ms\n", "journal: write, commit, remove", journal * 1000);
    std::printf("journal share of the install: %.2f %% (target < 5 %%)\n", share * 100);
    // The exit status is 1 when the share reaches 5 %, so a script can fail on it.
    return share < 0.05 ? 0 : 1;
}
