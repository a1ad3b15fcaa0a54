// What one request may take of the simulator: body size, query time and
// result size, time to send a request, and how fast a stop takes effect.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "SimFixture.h"
#include "SlowClient.h"

namespace tallysim::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Never ends, and reads a table all the while (so it holds a read
// transaction on the account set).
constexpr const char* kEndlessQuery =
    "select count(*) from t_user join (with recursive r(n) as (select 1 union all select n + 1 from r) select n from r)";

Json Rows(int count) {
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) rows.push_back({{"FNumber", "D" + std::to_string(i)}, {"FName", "演示行"}});
    return rows;
}

std::string ErrMsgOf(const Json& inner) { return inner.value("ErrMsg", std::string()); }

class SimLimitTest : public testing::Test {
protected:
    tallygate::test::TempDir folder_;
};

// The HTTP library alone caps form bodies at 8 KB; a push of 1,000 rows is
// far more. Beyond the simulator's own limit the answer is an envelope the
// client reads at once, on every API path.
TEST_F(SimLimitTest, LargeFormBodiesArriveAndTooLargeOnesAreRefusedInTheEnvelope) {
    const SimProcess sim(folder_.path() / "data", {"--max-body", "256K"});
    const Json thousand = Rows(1000);
    ASSERT_GT(LocalBody(Push("SaveRows", thousand), true).size(), 8192u);
    EXPECT_EQ(PayloadOf(InnerOf(CallLocal(sim, Push("SaveRows", thousand), true)))["Rows"], 1000);
    EXPECT_EQ(PayloadOf(InnerOf(CallWideArea(sim, WideAreaParams{}, Push("SaveRows", thousand))))["Rows"], 1000);

    const Json tooMany = Push("SaveRows", Rows(10000));
    const std::string local = LocalBody(tooMany);
    ASSERT_GT(local.size(), 256u * 1024);
    const std::string reason = "the request body of " + std::to_string(local.size()) +
                               " bytes is larger than the simulator's limit of 262144 bytes (tallysim --max-body)";
    EXPECT_EQ(ParsedBody(sim.Post("/Webapi/Router", local)), Json({{"Result", 413}, {"ErrMsg", reason}}));

    const Json wide = ParsedBody(sim.Post("/Qoropenapi/router/", WideAreaBody(WideAreaParams{}, tooMany)));
    EXPECT_EQ(wide["code"], 413);
    EXPECT_NE(wide["msg"].get<std::string>().find("(tallysim --max-body)"), std::string::npos) << wide.dump();
    const Json routing = ParsedBody(sim.Post("/Zirozoriz/get_server_url", RoutingBody(Identity{}) + local));
    EXPECT_EQ(routing["code"], 413);

    // The body is read here whatever its type; a form in parts is refused.
    httplib::Client client("127.0.0.1", sim.port());
    const httplib::MultipartFormDataItems parts{{"Method", kMethodName, "", ""},
                                               {"CustData", Push("SaveRows", Rows(3)).dump(), "", ""}};
    const Json multipart = ParsedBody(client.Post("/Webapi/Router", parts));
    EXPECT_EQ(multipart["Result"], 400) << multipart.dump();

    const Json count = PayloadOf(InnerOf(
        CallLocal(sim, Custdata("GetData", "RURIRA_Verova", "select count(*) as n from \"SaveRows\""))));
    EXPECT_EQ(count, Json::parse(R"([{"n": 2000}])"));
}

// A query that would run for ever is ended at its time limit with a reason,
// and a push to the same account set goes through while it runs.
TEST_F(SimLimitTest, AnEndlessQueryEndsAtItsTimeLimitWhilePushesGoOn) {
    const SimProcess sim(folder_.path() / "data", {"--query-timeout", "3"});
    const auto started = Clock::now();
    auto query = std::async(std::launch::async, [&sim] {
        httplib::Client client("127.0.0.1", sim.port());
        client.set_read_timeout(20s);
        return ParsedBody(client.Post("/Webapi/Router", LocalBody(Custdata("GetData", "RURIRA_Verova", kEndlessQuery)),
                                      "application/x-www-form-urlencoded"));
    });
    std::this_thread::sleep_for(500ms);

    const Json pushed = InnerOf(CallLocal(sim, Push("SaveDuringQuery", Rows(3))));
    EXPECT_EQ(pushed["Result"], 200) << pushed.dump();
    EXPECT_EQ(query.wait_for(0s), std::future_status::timeout) << "the query ended before the push was answered";

    const Json ended = InnerOf(query.get());
    EXPECT_EQ(ended["Result"], 500);
    EXPECT_EQ(ErrMsgOf(ended),
              "the query ran longer than the simulator's limit of 3 s and was stopped (tallysim --query-timeout)");
    EXPECT_GE(Clock::now() - started, 3s);
}

TEST_F(SimLimitTest, AResultLargerThanTheLimitIsRefusedWithAReason) {
    const SimProcess sim(folder_.path() / "data", {"--max-result", "64K"});
    const Json small = PayloadOf(InnerOf(CallLocal(sim, Custdata("GetData", "RURIRA_Verova", "select FName from t_user"))));
    EXPECT_EQ(small.size(), 3u);
    const Json large = InnerOf(CallLocal(
        sim, Custdata("GetData", "RURIRA_Verova",
                      "with recursive r(n) as (select 1 union all select n + 1 from r limit 100000) "
                      "select n, 'some text' as t from r")));
    EXPECT_EQ(large["Result"], 500);
    EXPECT_EQ(ErrMsgOf(large),
              "the query's result is larger than the simulator's limit of 65536 bytes and was not sent "
              "(tallysim --max-result)");
}

// A stop ends running queries and waiting faults instead of waiting for them.
TEST_F(SimLimitTest, SigtermStopsAtOnceDuringEndlessQueriesAndDelays) {
    SimProcess sim(folder_.path() / "data", {"--query-timeout", "600"});
    const auto armed = sim.Post("/_sim/fault", R"({"kind":"delay","ms":120000})");
    ASSERT_TRUE(armed && armed->status == 200);
    std::vector<std::future<httplib::Result>> calls;
    for (int i = 0; i < 9; ++i) {
        const std::string sql = i == 0 ? "select 1" : kEndlessQuery;  // one of the calls meets the delay
        calls.push_back(std::async(std::launch::async, [&sim, sql] {
            return sim.Post("/Webapi/Router", LocalBody(Custdata("GetData", "RURIRA_Verova", sql)));
        }));
    }
    std::this_thread::sleep_for(1s);

    const auto stopping = Clock::now();
    const int status = sim.Stop(SIGTERM);
    EXPECT_LT(Clock::now() - stopping, 5s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (auto& call : calls) call.wait();
}

// A client that sends its head or body a byte at a time is cut off at the
// time limit instead of holding a worker for as long as it likes.
TEST_F(SimLimitTest, AHeadOrBodyTrickledTooSlowlyEndsTheConnection) {
    const SimProcess sim(folder_.path() / "data", {"--header-timeout", "1", "--body-timeout", "1"});
    std::vector<SlowClient> clients;
    clients.emplace_back(sim.port(), "", EndlessHead());
    clients.emplace_back(sim.port(), HeadOfBody(100000), std::string(100000, 'x'));
    const Trickler trickler(clients, 50ms);
    const auto deadline = Clock::now() + 8s;
    while (Clock::now() < deadline && !(clients[0].Ended() && clients[1].Ended())) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(clients[0].Ended()) << "a slow head kept its connection";
    EXPECT_TRUE(clients[1].Ended()) << "a slow body kept its connection";
}

// 64 connections trickling their heads leave workers for everybody else.
TEST_F(SimLimitTest, SixtyFourSlowConnectionsLeaveOrdinaryClientsAnswered) {
    const SimProcess sim(folder_.path() / "data");
    std::vector<SlowClient> clients;
    for (int i = 0; i < 64; ++i) clients.emplace_back(sim.port(), "", EndlessHead());
    const Trickler trickler(clients, 100ms);
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 5; ++i) {
        const auto answer = sim.Post("/Webapi/Router", LocalBody(Custdata("GetAcctList", "")));
        ASSERT_TRUE(answer) << "call " << i << ": " << httplib::to_string(answer.error());
        EXPECT_EQ(PayloadOf(InnerOf(ParsedBody(answer))).size(), 2u);
    }
    for (const SlowClient& client : clients) EXPECT_FALSE(client.Ended());
}

}  // namespace
}  // namespace tallysim::test
