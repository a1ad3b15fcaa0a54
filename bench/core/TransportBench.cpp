// Transport figures:
//  1. CPU time the calling thread spends while waiting 3 s for a slow answer
//     (target: at most 5 % of the wall time);
//  2. round trips per second of CComm::PostData against a local keep-alive
//     server, next to a plain libcurl loop posting the same body (target:
//     ratio at least 0.9).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <httplib.h>

#include <tallygate/CComm.h>

#include "ScratchStore.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

double PlainCurlRate(const std::string& url, const std::string& body, int requests) {
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "CONTENT-TYPE: application/x-www-form-urlencoded;charset=UTF-8");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    const auto started = Clock::now();
    for (int i = 0; i < requests; ++i) curl_easy_perform(easy);
    const double rate = requests / Seconds(Clock::now() - started);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return rate;
}

double PostDataRate(const std::string& url, const std::string& body, int requests) {
    tallygate::CComm comm;
    std::string answer, error;
    const auto started = Clock::now();
    for (int i = 0; i < requests; ++i) {
        if (!comm.PostData(url, body, false, nullptr, &answer, &error)) std::fprintf(stderr, "failed: %s\n", error.c_str());
    }
    return requests / Seconds(Clock::now() - started);
}

}  // namespace

int main() {
    const ScratchStore store;
    httplib::Server server;
    server.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        res.set_content("{}", "application/json");
    });
    server.Post("/fast", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"code":200,"data":{"Result":200,"Data":"[]"}})", "application/json");
    });
    // A keep-alive server as the platform runs it: connections stay open
    // across requests.
    server.set_keep_alive_max_count(100000);
    server.set_tcp_nodelay(true);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string body = "Method=qor.APP004088.acctplatform.AcctController.DealAcctPlatForm&CustData=" +
                             std::string(R"({"ProductID":"S1S013S001","AccountDB":"demo","Data":{"Action":"GetData"}})");

    tallygate::CComm comm;
    std::string answer, error;
    const double cpu0 = ThreadCpuSeconds();
    const auto wall0 = Clock::now();
    comm.PostData(base + "/slow", body, false, nullptr, &answer, &error);
    const double wall = Seconds(Clock::now() - wall0);
    const double cpu = ThreadCpuSeconds() - cpu0;
    std::printf("waiting for a slow answer: wall %.3f s, cpu %.4f s, cpu/wall %.2f %% (target <= 5 %%)\n", wall, cpu,
                100 * cpu / wall);

    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Alternate blocks of each, so a busy machine slows both alike.
    constexpr int kBlock = 200, kBlocks = 30;
    PostDataRate(base + "/fast", body, kBlock);  // warm both paths up
    PlainCurlRate(base + "/fast", body, kBlock);
    std::vector<double> ratios;
    double oursSum = 0, plainSum = 0;
    for (int block = 0; block < kBlocks; ++block) {
        const double ours = PostDataRate(base + "/fast", body, kBlock);
        const double plain = PlainCurlRate(base + "/fast", body, kBlock);
        oursSum += ours;
        plainSum += plain;
        ratios.push_back(ours / plain);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("round trips/s over %d alternating blocks of %d: PostData %.0f, plain libcurl %.0f\n", kBlocks, kBlock,
                oursSum / kBlocks, plainSum / kBlocks);
    std::printf("median ratio %.3f (target >= 0.9)\n", ratios[ratios.size() / 2]);

    server.stop();
    serving.join();
    return 0;
}
