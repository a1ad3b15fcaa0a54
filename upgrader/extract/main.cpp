// Compress.ZQ: the archive extractor of the updater.
#include "Extractor.h"
#include "ProgramGuard.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "Usage: Compress.ZQ x [-o+] [-inul] ARCHIVE DEST\n"
    "Extracts ARCHIVE (zip, 7z, tar, rar and the other formats libarchive reads)\n"
    "into the folder DEST with its folder structure, replacing existing files.\n"
    "  -o+    overwrite existing files (always done; accepted for compatibility)\n"
    "  -inul  print no messages; the exit code alone tells the outcome\n"
    "Exit codes: 0 success, 1 extraction failed, 2 bad command line.\n";

struct Options {
    bool quiet = false;
    std::vector<std::string> operands;
};

bool Parse(int argc, char* argv[], Options& options)
{
    if (argc < 2 || std::string(argv[1]) != "x") return false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-inul") {
            options.quiet = true;
        } else if (arg == "-o+") {
            continue;
        } else if (arg.size() > 1 && arg[0] == '-' && options.operands.empty()) {
            return false;
        } else {
            options.operands.push_back(arg);
        }
    }
    return options.operands.size() == 2;
}

// Entry names (Chinese ones among them) become file names in the locale's
// character set; where that cannot hold them, as in the plain C locale of
// services, UTF-8 is used instead of failing on the first such name.
void UseUnicodeFileNames()
{
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int main(int argc, char* argv[])
{
    tallygate::GuardProgram("extracting the archive");
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return kOk;
    }
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    UseUnicodeFileNames();
    std::string error;
    try {
        if (ExtractArchive(options.operands[0], options.operands[1], error)) return kOk;
    } catch (const std::bad_alloc&) {
        return tallygate::ReportOutOfMemory();
    }
    if (!options.quiet) std::fprintf(stderr, "Compress.ZQ: %s\n", error.c_str());
    return kFailed;
}
