// A full CSync::GetData round trip against a local server answering 1,000
// rows, next to a plain libcurl POST of the same query text followed by an
// nlohmann parse of the same answer. The plain side is measured twice:
// parsing the answer only, and parsing the answer and then its payload text,
// which is what a caller needs to reach the rows. Target: GetData at most
// 1.0 times the latter in each of five runs (aim: 0.8).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include <tallygate/CComm.h>
#include <tallygate/CSync.h>

#include "CallTiming.h"
#include "CannedRouter.h"
#include "ScratchStore.h"

namespace {

std::string ThousandRowAnswer() {
    tallygate::Json rows = tallygate::Json::array();
    for (int i = 0; i < 1000; ++i) {
        rows.push_back({{"FID", i},
                        {"FNumber", "U" + std::to_string(100000 + i)},
                        {"FName", "用户" + std::to_string(i)},
                        {"FAmount", i * 12.5},
                        {"FMemo", "sample memo text for row " + std::to_string(i)}});
    }
    tallygate::Json answer = {{"code", 200}, {"msg", ""}, {"data", {{"Result", 200}, {"ErrMsg", ""}, {"Data", rows.dump()}}}};
    return answer.dump();
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

}  // namespace

int main() {
    const ScratchStore store;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const CannedRouter router(ThousandRowAnswer());
    const std::string& answer = router.answer();
    const tallygate::CData& working = tallygate::WorkingSettings();
    const std::string sql = "select * from t_user";

    tallygate::CSync sync;
    sync.ResetParas();
    sync.UrlParas()->CustData->Data->Action = "GetData";
    sync.UrlParas()->CustData->Data->Sql = sql;
    const std::string query = sync.UrlParas()->GetParas();
    const std::string url = working.RouterUrl();

    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "CONTENT-TYPE: application/x-www-form-urlencoded;charset=UTF-8");
    std::string received;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, query.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    auto plainPost = [&] {
        received.clear();
        curl_easy_perform(easy);
    };

    std::size_t sink = 0;
    auto ours = [&] {
        tallygate::Json rows;
        if (!sync.GetData(sql, &rows)) std::fprintf(stderr, "GetData failed\n");
        sink += rows.size();
    };
    auto plainAnswerOnly = [&] {
        plainPost();
        sink += tallygate::Json::parse(received).size();
    };
    auto plainWithPayload = [&] {
        plainPost();
        const tallygate::Json outer = tallygate::Json::parse(received);
        sink += tallygate::Json::parse(outer["data"]["Data"].get<std::string>()).size();
    };

    // The three are interleaved call by call and compared by their median
    // times, so a busy machine slows all of them alike.
    constexpr int kCalls = 300;
    for (int i = 0; i < 50; ++i) {
        ours();
        plainWithPayload();
    }
    tallygate::CComm comm;
    std::string postAnswer, postError;
    std::vector<double> tPost, tPlainPost;
    for (int i = 0; i < 500; ++i) {
        tPost.push_back(PerCallMicros(1, [&] { comm.PostData(url, query, false, nullptr, &postAnswer, &postError); }));
        tPlainPost.push_back(PerCallMicros(1, plainPost));
    }
    std::printf("median per call, transport alone: CComm::PostData %.0f us, plain libcurl %.0f us\n", Median(tPost), Median(tPlainPost));
    // Each call frees the rows of the one before, so the order turns
    // round: every side follows every other as often.
    const std::function<void()> sides[] = {ours, plainAnswerOnly, plainWithPayload};
    constexpr int kRuns = 5;
    int passed = 0;
    std::printf("answer size %zu bytes, %d runs of %d calls each\n", answer.size(), kRuns, kCalls);
    for (int run = 1; run <= kRuns; ++run) {
        std::vector<double> times[3];
        for (int i = 0; i < kCalls; ++i) {
            for (int k = 0; k < 3; ++k) {
                const int side = (i + k) % 3;
                times[side].push_back(PerCallMicros(1, sides[side]));
            }
        }
        const double a = Median(times[0]), b = Median(times[1]), c = Median(times[2]);
        const bool ok = a / c <= 1.0;
        passed += ok ? 1 : 0;
        std::printf("run %d: median GetData %.0f us, libcurl+parse(answer) %.0f us, libcurl+parse(answer, payload) %.0f us; "
                    "ratio to answer only %.3f, to answer and payload %.3f %s\n",
                    run, a, b, c, a / b, a / c, ok ? "ok" : "OVER");
    }
    std::printf("ratio GetData / (libcurl + parse of the answer and payload) <= 1.0 in %d of %d runs (target: all)\n",
                passed, kRuns);
    if (sink == 0) std::printf("no rows seen\n");

    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return passed == kRuns ? 0 : 1;
}
