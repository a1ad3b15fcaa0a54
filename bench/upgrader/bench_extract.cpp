// Times Compress.ZQ and "bsdtar -xf" unpacking the same archive of many files
// and compares their peak memory, on a large archive and on a small one (the
// extractor's memory must not grow with the archive).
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileBytes = 100 * 1024;
constexpr int kRounds = 3;

struct Sample {
    double seconds;
    long maxRssKb;
};

// Files of mixed text and noise, so that compressing formats have work to do.
void MakeArchive(const fs::path& path, const std::string& format, size_t megabytes)
{
    archive* a = archive_write_new();
    archive_write_set_format_by_name(a, format.c_str());
    archive_write_open_filename(a, path.c_str());
    std::mt19937_64 random(42);
    std::string content(kFileBytes, ' ');
    const size_t files = megabytes * 1024 * 1024 / kFileBytes;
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

Sample Run(std::vector<std::string> argv)
{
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
};

// Alternates the two programs so that neither always meets a warmer cache.
Comparison Compare(const fs::path& archive, const fs::path& work)
{
    std::vector<Sample> ours, theirs;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(work / "out");
        fs::create_directories(work / "out");
        theirs.push_back(Run({"bsdtar", "-xf", archive.string(), "-C", (work / "out").string()}));
        fs::remove_all(work / "out");
        ours.push_back(Run({EXTRACTOR_EXE, "x", "-o+", "-inul", archive.string(), (work / "out").string()}));
    }
    fs::remove_all(work / "out");
    return {Median(ours), Median(theirs)};
}

}  // namespace

int main(int argc, char* argv[])
{
    const size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    const std::string format = argc > 2 ? argv[2] : "pax";
    const fs::path work = fs::temp_directory_path() / ("bench_extract_" + std::to_string(getpid()));
    fs::create_directories(work);

    MakeArchive(work / "big", format, megabytes);
    MakeArchive(work / "small", format, std::max<size_t>(1, megabytes / 10));
    std::printf("archive: %s, %zu MB in %zu files of %zu KB\n", format.c_str(), megabytes,
                megabytes * 1024 * 1024 / kFileBytes, kFileBytes / 1024);

    const Comparison big = Compare(work / "big", work);
    const Comparison small = Compare(work / "small", work);
    fs::remove_all(work);

    std::printf("%-12s %10s %12s\n", "", "time (s)", "max RSS (KB)");
    std::printf("%-12s %10.3f %12ld\n", "Compress.ZQ", big.ours.seconds, big.ours.maxRssKb);
    std::printf("%-12s %10.3f %12ld\n", "bsdtar -xf", big.bsdtar.seconds, big.bsdtar.maxRssKb);
    const double timeRatio = big.ours.seconds / big.bsdtar.seconds;
    const double memoryGrowth = static_cast<double>(big.ours.maxRssKb) / static_cast<double>(small.ours.maxRssKb);
    std::printf("time ratio Compress.ZQ / bsdtar: %.2f (target <= 1.2)\n", timeRatio);
    std::printf("Compress.ZQ max RSS, %zu MB vs %zu MB archive: %ld KB vs %ld KB (ratio %.2f)\n", megabytes,
                std::max<size_t>(1, megabytes / 10), big.ours.maxRssKb, small.ours.maxRssKb, memoryGrowth);
    return timeRatio <= 1.2 && memoryGrowth <= 1.2 ? 0 : 1;
}
