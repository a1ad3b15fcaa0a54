// The simulator under hostile load, on 127.0.0.1 only:
//  1. 64 connections trickle request headers a byte every 100 ms (slow
//     loris) while an ordinary client calls GetAcctList every 50 ms for
//     10 seconds; every call must be answered within a second.
//  2. 100 ordinary clients call at the same moment; every call must be
//     answered within a second (none may wait for a dropped connection
//     attempt to be retried).
//  3. Eight endless queries run when SIGTERM arrives; the simulator must
//     exit within a second.
// Prints the figures and exits 1 when a target is missed.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "SimProcess.h"
#include "SlowClient.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tallysim::test::SimProcess;
using tallysim::test::SlowClient;

constexpr int kSlowConnections = 64;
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

}  // namespace

int main() {
    const tallygate::test::TempDir folder;
    const bool answered = OrdinaryCallsUnderSlowLoris(folder.path() / "load");
    const bool burst = BurstOfOrdinaryCalls(folder.path() / "burst");
    const bool stopped = StopDuringEndlessQueries(folder.path() / "stop");
    return answered && burst && stopped ? 0 : 1;
}
