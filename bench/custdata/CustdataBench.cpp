// CRJ.toString of a record set of 32,767 rows of 10 fields against a
// baseline that builds the same document directly with ordered_json and
// dumps it. Each side runs in a child process of its own, so the peak memory
// of one never hides in the other's; see README.md.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <tallygate/CRJ.h>
#include <tallygate/Json.h>

// Every C++ allocation of the process, the library's included, passes
// through these, so the bench knows the live heap bytes and their peak.
namespace heap {
std::size_t live = 0;
std::size_t peak = 0;
}  // namespace heap

void* operator new(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    heap::live += malloc_usable_size(block);
    heap::peak = std::max(heap::peak, heap::live);
    return block;
}
void operator delete(void* block) noexcept {
    if (!block) return;
    heap::live -= malloc_usable_size(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

using namespace tallygate;

constexpr int kRows = 32767;
constexpr int kRepeats = 5;
constexpr std::array<const char*, 10> kNames = {"Code", "Name", "Model", "Unit", "Qty",
                                                "Price", "Amount", "Memo", "Made", "Flag"};
using Row = std::array<Variant, kNames.size()>;

// Texts of several lengths, whole and fractional numbers, Null, a date and a
// Boolean: every kind of value the text form has to handle.
std::vector<Row> MakeTable() {
    using namespace std::chrono;
    const DateTime start = local_days{year{2024} / 1 / 1} + hours{8};
    std::vector<Row> table;
    table.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        std::array<char, 16> code{};
        std::snprintf(code.data(), code.size(), "C%06d", i);
        table.push_back(Row{Variant(code.data()), Variant("Item name number " + std::to_string(i)),
                            Variant("Model-" + std::to_string(i % 97)), Variant("pcs"), Variant(i % 1000),
                            Variant(i * 0.25 + 0.01), Variant(std::int64_t{i} * 37),
                            i % 2 ? Variant("memo " + std::to_string(i)) : Variant(Null),
                            Variant(start + minutes{i}), Variant(i % 3 == 0)});
    }
    return table;
}

std::string Baseline(const std::vector<Row>& table) {
    Json rows = Json::array();
    for (const Row& row : table) {
        Json record = Json::object();
        for (std::size_t c = 0; c < kNames.size(); ++c) record[kNames[c]] = row[c].ToText();
        rows.push_back(std::move(record));
    }
    Json data = Json::object();
    data["DBServerIP"] = "";
    data["Action"] = "Push";
    data["Sql"] = "";
    data["Recordset"] = std::move(rows);
    Json document = Json::object();
    document["ProductID"] = "S1S013S001";
    document["AccountDB"] = "RURIRA_Verova";
    document["Data"] = std::move(data);
    return document.dump();
}

CRJ MakeEnvelope(const std::vector<Row>& table) {
    CRJ crj;
    crj.Data->Action = "Push";
    for (const Row& row : table) {
        const auto fields = crj.Data->Recordset->Add();
        for (std::size_t c = 0; c < kNames.size(); ++c) fields->Add(kNames[c], row[c]);
    }
    return crj;
}

// Runs the measured call kRepeats times and prints: median milliseconds,
// live heap before the calls and the rise of its peak during them (kB),
// length and hash of the text.
int RunChild(const std::function<std::string()>& call) {
    const std::size_t before = heap::live;
    heap::peak = heap::live;
    std::vector<double> times;
    std::string text;
    for (int i = 0; i < kRepeats; ++i) {
        text.clear();
        text.shrink_to_fit();
        const auto start = std::chrono::steady_clock::now();
        text = call();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.3f %zu %zu %zu %zu\n", times[times.size() / 2], before / 1024, (heap::peak - before) / 1024,
                text.size(), std::hash<std::string>{}(text));
    return 0;
}

int Child(const std::string& side) {
    if (side == "baseline") {
        const std::vector<Row> table = MakeTable();
        return RunChild([&] { return Baseline(table); });
    }
    // The model's input is its object tree; the table it was built from is gone.
    const CRJ crj = MakeEnvelope(MakeTable());
    return RunChild([&] { return crj.toString(); });
}

struct Result {
    double ms = 0;
    std::size_t inputKb = 0;
    std::size_t growthKb = 0;
    std::size_t size = 0;
    std::size_t hash = 0;
    long peakKb = 0;
};

Result Measure(const char* side) {
    int channel[2];
    if (pipe(channel) != 0) std::exit(2);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(channel[1], STDOUT_FILENO);
        close(channel[0]);
        execl("/proc/self/exe", "custdata_bench", "--child", side, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    Result result;
    FILE* out = fdopen(channel[0], "r");
    const int read = std::fscanf(out, "%lf %zu %zu %zu %zu", &result.ms, &result.inputKb, &result.growthKb,
                                 &result.size, &result.hash);
    std::fclose(out);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (read != 5 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the %s run failed\n", side);
        std::exit(1);
    }
    result.peakKb = usage.ru_maxrss;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") return Child(argv[2]);

    // The library loads its settings when the first object is made: give the
    // children a store of their own rather than the user's.
    const auto folder = std::filesystem::temp_directory_path() / ("custdata_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("TALLYGATE_STORE", (folder / "settings.db").c_str(), 1);

    const Result base = Measure("baseline");
    const Result model = Measure("model");
    std::filesystem::remove_all(folder);

    std::printf("%d rows x %zu fields, median of %d runs each, each side in its own process\n", kRows,
                kNames.size(), kRepeats);
    std::printf("%-10s %9s %13s %15s %18s %11s\n", "", "time ms", "peak RSS kB", "input heap kB",
                "call heap peak kB", "text bytes");
    for (const auto& [name, r] : {std::pair{"baseline", base}, std::pair{"CRJ", model}}) {
        std::printf("%-10s %9.1f %13ld %15zu %18zu %11zu\n", name, r.ms, r.peakKb, r.inputKb, r.growthKb, r.size);
    }
    std::printf("ratio CRJ/baseline: time %.2f, peak RSS %.2f, heap peak of the call %.2f\n", model.ms / base.ms,
                double(model.peakKb) / double(base.peakKb), double(model.growthKb) / double(base.growthKb));
    if (model.size != base.size || model.hash != base.hash) {
        std::printf("the two documents differ\n");
        return 1;
    }
    std::printf("the two documents are identical\n");
    return 0;
}
