// A full CSync::GetData round trip against a local server answering 1,000
// rows, next to a plain libcurl POST of the same query text followed by an
// nlohmann parse of the same answer (target: ratio at most 1.15). The plain
// side is measured twice: parsing the answer only, and parsing the answer
// and then its payload text, which is what a caller needs to reach the rows.
#include <algorithm>
#include <chrono>
#include <cstdio>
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
    constexpr int kCalls = 1500;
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
    std::vector<double> timesOurs, timesAnswer, timesPayload;
    for (int i = 0; i < kCalls; ++i) {
        timesOurs.push_back(PerCallMicros(1, ours));
        timesAnswer.push_back(PerCallMicros(1, plainAnswerOnly));
        timesPayload.push_back(PerCallMicros(1, plainWithPayload));
    }
    const double a = Median(timesOurs), b = Median(timesAnswer), c = Median(timesPayload);
    std::printf("answer size %zu bytes, %d calls each, rows seen %zu\n", answer.size(), kCalls, sink);
    std::printf("median per call: GetData %.0f us, libcurl+parse(answer) %.0f us, libcurl+parse(answer, payload) %.0f us\n",
                a, b, c);
    std::printf("ratio GetData / (libcurl + parse of the answer)             %.3f\n", a / b);
    std::printf("ratio GetData / (libcurl + parse of the answer and payload) %.3f (target <= 1.15)\n", a / c);

    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return 0;
}
