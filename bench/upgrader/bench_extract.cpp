// Times Compress.ZQ and "bsdtar -xf" unpacking the same archive of many files
// into an empty folder, and an archive of many small files over a folder that
// already holds every one of them (an update), and compares their peak memory
// on a large archive and on a small one (the extractor's memory must not grow
// with the archive).
//
//   bench_extract [MEGABYTES] [FORMAT]    defaults: 200 pax (also: zip, 7zip)
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileBytes = 100 * 1024;
constexpr size_t kUpdateFiles = 8192;
constexpr size_t kUpdateFileBytes = 1024;
constexpr int kRounds = 9;
constexpr double kFreshTarget = 1.0;
// Over existing files the extractor moves each original aside and removes it
// only once the whole archive is in, so that a failed update can be undone;
// bsdtar just unlinks. That costs a rename a file, about twice bsdtar's time
// for small files.
constexpr double kUpdateTarget = 3.0;
constexpr double kMemoryTarget = 1.2;

struct Sample {
    double seconds;
    long maxRssKb;
};

// Files of mixed text and noise, so that compressing formats have work to do.
void MakeArchive(const fs::path& path, const std::string& format, size_t files, size_t fileBytes)
{
    archive* a = archive_write_new();
    archive_write_set_format_by_name(a, format.c_str());
    archive_write_open_filename(a, path.c_str());
    std::mt19937_64 random(42);
    std::string content(fileBytes, ' ');
    for (size_t i = 0; i < files; ++i) {
        for (size_t j = 0; j < content.size(); j += 8) content[j] = static_cast<char>('a' + random() % 26);
        archive_entry* entry = archive_entry_new();
        const std::string name = "dir" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".bin";
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
        archive_write_header(a, entry);
        archive_write_data(a, content.data(), content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

void MakeArchive(const fs::path& path, const std::string& format, size_t megabytes)
{
    MakeArchive(path, format, megabytes * 1024 * 1024 / kFileBytes, kFileBytes);
}

// Into an empty folder, dirty pages of earlier runs (and of the archive just
// written) are written out first, so that the kernel does not write them
// inside one program's timing. Over a filled folder the
// files stay in the page cache instead: once on disk, replacing them waits
// on the file system's journal for seconds, whichever program runs.
Sample Run(std::vector<std::string> argv, bool writeOutFirst)
{
    if (writeOutFirst) sync();
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", pointers[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", pointers[0]);
        std::exit(1);
    }
    return {took.count(), usage.ru_maxrss};
}

Sample Median(std::vector<Sample> samples)
{
    std::sort(samples.begin(), samples.end(), [](auto& a, auto& b) { return a.seconds < b.seconds; });
    return samples[samples.size() / 2];
}

struct Comparison {
    Sample ours;
    Sample bsdtar;
    double Ratio() const { return ours.seconds / bsdtar.seconds; }
};

enum class Into { kEmptyFolder, kFilledFolder };

// Each round runs both programs, the order turned round every round so that
// neither always meets the other's leftovers.
Comparison Compare(const fs::path& archive, const fs::path& work, Into into)
{
    const fs::path out = work / "out";
    const bool fresh = into == Into::kEmptyFolder;
    const auto bsdtar = [&] { return Run({"bsdtar", "-xf", archive.string(), "-C", out.string()}, fresh); };
    const auto ours = [&] {
        return Run({EXTRACTOR_EXE, "x", "-o+", "-inul", archive.string(), out.string()}, fresh);
    };
    const auto prepare = [&] {
        if (!fresh && fs::exists(out)) return;
        fs::remove_all(out);
        fs::create_directories(out);
        if (!fresh) bsdtar();
    };
    std::vector<Sample> oursTimes, theirTimes;
    for (int round = 0; round < kRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            prepare();
            const bool oursNow = (round + turn) % 2 == 0;
            (oursNow ? oursTimes : theirTimes).push_back(oursNow ? ours() : bsdtar());
        }
    }
    fs::remove_all(out);
    return {Median(oursTimes), Median(theirTimes)};
}

void PrintTimes(const char* what, const Comparison& c)
{
    std::printf("%-34s %10.3f %10.3f %12ld %12ld\n", what, c.ours.seconds, c.bsdtar.seconds, c.ours.maxRssKb,
                c.bsdtar.maxRssKb);
}

[[noreturn]] void Usage(int status)
{
    std::fprintf(status ? stderr : stdout,
                 "usage: bench_extract [MEGABYTES] [FORMAT]\n"
                 "  Unpacks an archive of MEGABYTES (default 200) in files of 100 KB, written in FORMAT\n"
                 "  (pax, zip or 7zip; default pax), with Compress.ZQ and with bsdtar, %d times each.\n"
                 "  Needs bsdtar and about three times the archive's size in the temporary folder.\n",
                 kRounds);
    std::exit(status);
}

size_t Megabytes(const char* text)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value == 0 || value > 100000) Usage(2);
    return value;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) Usage(0);
    if (argc > 3) Usage(2);
    const size_t megabytes = argc > 1 ? Megabytes(argv[1]) : 200;
    const std::string format = argc > 2 ? argv[2] : "pax";
    if (format != "pax" && format != "zip" && format != "7zip") Usage(2);
    const size_t smallMegabytes = std::max<size_t>(1, megabytes / 10);
    const fs::path work = fs::temp_directory_path() / ("bench_extract_" + std::to_string(getpid()));
    fs::create_directories(work);

    MakeArchive(work / "big", format, megabytes);
    MakeArchive(work / "small", format, smallMegabytes);
    MakeArchive(work / "many", format, kUpdateFiles, kUpdateFileBytes);
    std::printf("archive: %s, %zu MB in %zu files of %zu KB; medians of %d runs\n", format.c_str(), megabytes,
                megabytes * 1024 * 1024 / kFileBytes, kFileBytes / 1024, kRounds);

    const Comparison fresh = Compare(work / "big", work, Into::kEmptyFolder);
    const Comparison update = Compare(work / "many", work, Into::kFilledFolder);
    const Comparison small = Compare(work / "small", work, Into::kEmptyFolder);
    fs::remove_all(work);

    std::printf("%-34s %10s %10s %12s %12s\n", "", "ours (s)", "bsdtar (s)", "ours (KB)", "bsdtar (KB)");
    PrintTimes("into an empty folder", fresh);
    PrintTimes("8,192 files of 1 KB over each", update);
    const double memoryGrowth = static_cast<double>(fresh.ours.maxRssKb) / static_cast<double>(small.ours.maxRssKb);
    std::printf("time ratio Compress.ZQ / bsdtar: %.2f (target <= %.1f)\n", fresh.Ratio(), kFreshTarget);
    std::printf("over every file, time ratio Compress.ZQ / bsdtar: %.2f (target <= %.1f)\n", update.Ratio(),
                kUpdateTarget);
    std::printf("Compress.ZQ max RSS, %zu MB vs %zu MB archive: %ld KB vs %ld KB (ratio %.2f, target <= %.1f)\n",
                megabytes, smallMegabytes, fresh.ours.maxRssKb, small.ours.maxRssKb, memoryGrowth, kMemoryTarget);
    const bool met =
        fresh.Ratio() <= kFreshTarget && update.Ratio() <= kUpdateTarget && memoryGrowth <= kMemoryTarget;
    return met ? 0 : 1;
}
