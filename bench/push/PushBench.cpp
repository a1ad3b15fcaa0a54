// Pushes the rows of a PostgreSQL query into the simulator in batches, or
// only reads them, and says where the time went and how much memory the
// process took at its peak.
//
//   bench_push read CONNECTION ROWS    read the rows through ODBC, nothing more
//   bench_push push CONNECTION ROWS    read and push them (settings from the store)
//
// Prints one line: mode, rows, seconds, rows/s, peak RSS kB, and for push the
// seconds spent reading rows (inside the record source), building the
// custdata rows and text (the kit's own work) and in the calls (the kit's
// transport, HTTP and the simulator storing the rows).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include <tallygate/BatchPush.h>
#include <tallygate/CRJ.h>
#include <tallygate/OdbcRecordSource.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

// Ten columns of the kinds a business table has.
std::string Query(long rows) {
    return "SELECT i AS id, 'CUST-' || i AS code, 'Customer name ' || i AS name, i * 1.25 AS amount, "
           "(i % 1000)::numeric(12,4) / 7 AS rate, DATE '2024-01-01' + (i % 365) AS day, "
           "TIMESTAMP '2024-01-01 08:00:00' + i * INTERVAL '1 second' AS stamp, (i % 2 = 0) AS flag, "
           "i % 97 AS region, CASE WHEN i % 10 = 0 THEN NULL ELSE 'note ' || i END AS note "
           "FROM generate_series(1, " + std::to_string(rows) + ") i ORDER BY i";
}

// The source with the time spent inside it counted.
class TimedSource : public tallygate::RecordSource {
public:
    explicit TimedSource(tallygate::RecordSource& inner) : inner_(inner) {}
    void MoveFirst() override { Timed([this] { inner_.MoveFirst(); }); }
    bool Eof() const override { return inner_.Eof(); }
    std::vector<Field> fields() const override {
        std::vector<Field> row;
        Timed([&] { row = inner_.fields(); });
        return row;
    }
    void MoveNext() override { Timed([this] { inner_.MoveNext(); }); }
    Clock::duration spent() const { return spent_; }

private:
    template <class F>
    void Timed(F f) const {
        const auto start = Clock::now();
        f();
        spent_ += Clock::now() - start;
    }
    tallygate::RecordSource& inner_;
    mutable Clock::duration spent_{};
};

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[1]) != "read" && std::string(argv[1]) != "push")) {
        std::cerr << "usage: bench_push read|push CONNECTION ROWS\n";
        return 2;
    }
    const std::string mode = argv[1];
    const long rows = std::stol(argv[3]);
    const auto started = Clock::now();
    tallygate::OdbcRecordSource odbc(argv[2], Query(rows));
    TimedSource source(odbc);
    long seen = 0;
    Clock::duration building{}, calling{};
    if (mode == "read") {
        for (; !source.Eof(); source.MoveNext(), ++seen) source.fields();
    } else {
        tallygate::CSync sync;
        tallygate::BatchPush push(source, "BenchRows");
        for (;;) {
            const auto batchStart = Clock::now();
            const auto readBefore = source.spent();
            const std::int32_t batch = push.Next(sync);
            if (batch == 0) break;
            const std::string custData = sync.UrlParas()->CustData->toString();
            const auto built = Clock::now();
            building += (built - batchStart) - (source.spent() - readBefore);
            std::string error;
            if (!sync.SendCustData(custData, nullptr, &error)) {
                std::cerr << "bench_push: batch failed after " << seen << " rows: " << error << '\n';
                return 1;
            }
            calling += Clock::now() - built;
            seen += batch;
        }
    }
    const double total = Seconds(Clock::now() - started);
    std::printf("%s rows=%ld seconds=%.2f rows/s=%.0f peak_kB=%ld", mode.c_str(), seen, total, seen / total, PeakKb());
    if (mode == "push") {
        std::printf(" reading=%.2f kit_building=%.2f calls=%.2f", Seconds(source.spent()), Seconds(building),
                    Seconds(calling));
    }
    std::printf("\n");
    return seen == rows ? 0 : 1;
}
