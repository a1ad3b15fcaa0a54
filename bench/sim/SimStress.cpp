// The simulator under hostile load, on 127.0.0.1 only:
//  1. 64 connections trickle request headers a byte every 100 ms (slow
//     loris) while an ordinary client calls GetAcctList every 50 ms for
//     10 seconds; every call must be answered within a second.
//  2. 100 ordinary clients call at the same moment; every call must be
//     answered within a second (none may wait for a dropped connection
//     attempt to be retried).
//  3. Eight endless queries run when SIGTERM arrives; the simulator must
//     exit within a second.
//  4. 200 clients query and push into both account sets for a minute
//     (--seconds N to change it); no call may fail, every acknowledged row
//     must be stored and nothing else, and the 99th percentile of the
//     latency must stay under a second.
//  5. SIGTERM arrives 10 seconds into that load; the simulator must exit
//     within a second, and the account sets must hold exactly the pushes
//     whose clients were told they were stored.
// Prints the figures and exits 1 when a target is missed.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "MixedLoad.h"
#include "SimProcess.h"
#include "SlowClient.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tallysim::test::SimProcess;
using tallysim::test::SlowClient;

constexpr int kSlowConnections = 64;
constexpr int kLoadClients = 200;
constexpr auto kLoadBeforeStop = 10s;
constexpr auto kLoadTime = 10s;
constexpr auto kTarget = 1s;
constexpr const char* kForm = "application/x-www-form-urlencoded;charset=UTF-8";

std::string LocalBody(const std::string& custdata) {
    return "Method=qor.APP004088.acctplatform.AcctController.DealAcctPlatForm&CustData=" + custdata;
}

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// The header time limit is set far beyond the run, so the workers alone
// keep ordinary calls answered.
bool OrdinaryCallsUnderSlowLoris(const std::filesystem::path& data) {
    const SimProcess sim(data, {"--header-timeout", "120"});
    std::vector<SlowClient> slow;
    for (int i = 0; i < kSlowConnections; ++i) slow.emplace_back(sim.port(), "", tallysim::test::EndlessHead());
    const tallysim::test::Trickler trickler(slow, 100ms);
    std::this_thread::sleep_for(300ms);

    std::vector<double> latencies;
    int unanswered = 0;
    const std::string body = LocalBody(R"({"Data":{"Action":"GetAcctList"}})");
    for (const auto end = Clock::now() + kLoadTime; Clock::now() < end; std::this_thread::sleep_for(50ms)) {
        const auto start = Clock::now();
        const auto result = sim.Post("/Webapi/Router", body);
        if (!result || result->status != 200) ++unanswered;
        latencies.push_back(Ms(Clock::now() - start));
    }
    std::sort(latencies.begin(), latencies.end());
    const double worst = latencies.back();
    std::printf("slow loris: %d connections trickling headers for %llds; %zu ordinary calls, %d unanswered; "
                "latency median %.1f ms, p99 %.1f ms, max %.1f ms (target: all answered, max < %.0f ms) %s\n",
                kSlowConnections, static_cast<long long>(kLoadTime.count()), latencies.size(), unanswered,
                latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100], worst, Ms(kTarget),
                unanswered == 0 && worst < Ms(kTarget) ? "ok" : "MISSED");
    return unanswered == 0 && worst < Ms(kTarget);
}

bool BurstOfOrdinaryCalls(const std::filesystem::path& data) {
    const SimProcess sim(data);
    constexpr int kClients = 100;
    const std::string body = LocalBody(R"({"Data":{"Action":"GetAcctList"}})");
    std::promise<void> go;
    const std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<double>> calls;
    for (int i = 0; i < kClients; ++i) {
        calls.push_back(std::async(std::launch::async, [&sim, &body, start] {
            start.wait();
            const auto begin = Clock::now();
            const auto result = sim.Post("/Webapi/Router", body);
            return result && result->status == 200 ? Ms(Clock::now() - begin) : -1.0;
        }));
    }
    std::this_thread::sleep_for(200ms);
    go.set_value();
    double worst = 0;
    int unanswered = 0;
    for (auto& call : calls) {
        const double ms = call.get();
        unanswered += ms < 0 ? 1 : 0;
        worst = std::max(worst, ms);
    }
    const bool ok = unanswered == 0 && worst < Ms(kTarget);
    std::printf("burst: %d clients calling at once, %d unanswered, slowest %.1f ms (target: all answered, < %.0f ms) %s\n",
                kClients, unanswered, worst, Ms(kTarget), ok ? "ok" : "MISSED");
    return ok;
}

bool StopDuringEndlessQueries(const std::filesystem::path& data) {
    SimProcess sim(data, {"--query-timeout", "600"});
    const std::string body = LocalBody(
        R"json({"AccountDB":"RURIRA_Verova","Data":{"Action":"GetData","Sql":"select count(*) from t_user join )json"
        R"json((with recursive r(n) as (select 1 union all select n + 1 from r) select n from r)"}})json");
    std::vector<std::future<void>> queries;
    for (int i = 0; i < 8; ++i) {
        queries.push_back(std::async(std::launch::async, [&sim, &body] { sim.Post("/Webapi/Router", body); }));
    }
    std::this_thread::sleep_for(1s);
    const auto start = Clock::now();
    const int status = sim.Stop(SIGTERM);
    const double took = Ms(Clock::now() - start);
    for (auto& query : queries) query.wait();
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("stop: SIGTERM during 8 endless queries ended the simulator in %.1f ms, %s (target: < %.0f ms, exit 0) %s\n",
                took, clean ? "exit 0" : "not a clean exit", Ms(kTarget), clean && took < Ms(kTarget) ? "ok" : "MISSED");
    return clean && took < Ms(kTarget);
}

void PrintReasons(const tallysim::bench::LoadFigures& figures) {
    for (const auto& [reason, count] : figures.reasons) std::printf("    %d x %s\n", count, reason.c_str());
}

bool Reconciled(const tallysim::bench::LoadFigures& figures, const std::filesystem::path& data) {
    const auto rec = tallysim::bench::Reconcile(figures.acknowledged, tallysim::bench::StoredPushes(data));
    const bool ok = rec.unacknowledgedCommitted == 0 && rec.acknowledgedMissing == 0;
    std::printf("  %zu pushes acknowledged: rows acknowledged %d, stored %d; committed but unacknowledged %d pushes, "
                "acknowledged but missing %d (target: 0 and 0) %s\n",
                figures.acknowledged.size(), rec.rowsAcknowledged, rec.rowsStored, rec.unacknowledgedCommitted,
                rec.acknowledgedMissing, ok ? "ok" : "MISSED");
    return ok;
}

bool MixedLoadOfManyClients(const std::filesystem::path& data, Clock::duration length) {
    SimProcess sim(data);
    tallysim::bench::MixedLoad load(sim, kLoadClients);
    std::atomic<bool> halt{false};
    const auto figures = load.Run(length, halt, [] {});
    const int status = sim.Stop(SIGTERM);
    const double p50 = tallysim::bench::Percentile(figures.latencyMs, 0.50);
    const double p99 = tallysim::bench::Percentile(figures.latencyMs, 0.99);
    const double worst = tallysim::bench::Percentile(figures.latencyMs, 1.0);
    const bool ok = figures.errors == 0 && p99 < Ms(kTarget);
    std::printf("mixed load: %d clients for %llds, %zu calls, %zu errors; latency p50 %.1f ms, p99 %.1f ms, "
                "max %.1f ms (target: no errors, p99 < %.0f ms) %s\n",
                kLoadClients, static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(length).count()),
                figures.calls, figures.errors, p50, p99, worst, Ms(kTarget), ok ? "ok" : "MISSED");
    PrintReasons(figures);
    const bool reconciled = Reconciled(figures, data);
    return ok && reconciled && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool StopUnderMixedLoad(const std::filesystem::path& data) {
    SimProcess sim(data);
    tallysim::bench::MixedLoad load(sim, kLoadClients);
    std::atomic<bool> halt{false};
    int status = 0;
    double took = 0;
    const auto figures = load.Run(kLoadBeforeStop + 10s, halt, [&] {
        std::this_thread::sleep_for(kLoadBeforeStop);
        halt = true;
        const auto start = Clock::now();
        status = sim.Stop(SIGTERM);
        took = Ms(Clock::now() - start);
    });
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const bool ok = clean && took < Ms(kTarget) && figures.errors == 0;
    std::printf("stop under load: SIGTERM after %llds of %d clients ended the simulator in %.1f ms, %s; "
                "%zu calls before it, %zu errors (target: < %.0f ms, exit 0, no errors) %s\n",
                static_cast<long long>(kLoadBeforeStop.count()), kLoadClients, took, clean ? "exit 0" : "not a clean exit",
                figures.calls, figures.errors, Ms(kTarget), ok ? "ok" : "MISSED");
    PrintReasons(figures);
    const bool reconciled = Reconciled(figures, data);
    return ok && reconciled;
}

struct Options {
    Clock::duration loadLength = 60s;
    bool loadOnly = false;
};

// --seconds N sets the length of the mixed load; --load-only runs only the
// mixed load and the stop under it.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--load-only") == 0) {
            options.loadOnly = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            options.loadLength = std::chrono::seconds(std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_sim_stress [--seconds N] [--load-only]\n");
            std::exit(2);
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const tallygate::test::TempDir folder;
    bool ok = true;
    if (!options.loadOnly) {
        ok = OrdinaryCallsUnderSlowLoris(folder.path() / "load") && ok;
        ok = BurstOfOrdinaryCalls(folder.path() / "burst") && ok;
        ok = StopDuringEndlessQueries(folder.path() / "stop") && ok;
    }
    ok = MixedLoadOfManyClients(folder.path() / "mixed", options.loadLength) && ok;
    ok = StopUnderMixedLoad(folder.path() / "stop-under-load") && ok;
    return ok ? 0 : 1;
}
