// The wide-area router and the routing service admit only signed, fresh,
// never-seen requests of registered callers.
#include <chrono>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include <TextHelpers.h>

#include "SimFixture.h"

namespace tallysim::test {
namespace {

std::string MinutesFromNow(int minutes) {
    return tallygate::FormatTimestamp(std::chrono::system_clock::now() + std::chrono::minutes(minutes));
}

TEST_F(SimTest, WideAreaRouterRefusesWhatItCannotAdmit) {
    struct Case {
        const char* name;
        std::function<void(WideAreaParams&)> change;
        int code;
        const char* reason;
    };
    const Case cases[] = {
        {"wrong secret", [](WideAreaParams& p) { p.identity.client_secret = "guess"; }, 401, "signature"},
        {"wrong token", [](WideAreaParams& p) { p.identity.auth_token = "guess"; }, 401, "signature"},
        {"unknown client", [](WideAreaParams& p) { p.identity.client_id = "other-client"; }, 401, "client_id"},
        {"unknown enterprise", [](WideAreaParams& p) { p.identity.eid = "999999"; }, 401, "enterprise"},
        {"stale timestamp", [](WideAreaParams& p) { p.timestamp = MinutesFromNow(-6); }, 403, "5 minutes"},
        {"future timestamp", [](WideAreaParams& p) { p.timestamp = MinutesFromNow(6); }, 403, "5 minutes"},
        {"impossible date", [](WideAreaParams& p) { p.timestamp = "2024-02-30 10:00:00"; }, 400, "yyyy-MM-dd"},
        {"unknown netid", [](WideAreaParams& p) { p.netid = "net-other"; }, 403, "netid"},
        {"unknown method", [](WideAreaParams& p) { p.method = "qor.other"; }, 404, "unknown method"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WideAreaParams params;
        c.change(params);
        const Json outer = CallWideArea(sim_, params, Custdata("GetAcctList", ""));
        EXPECT_EQ(outer["code"], c.code);
        EXPECT_NE(outer["ErrMsg"].get<std::string>().find(c.reason), std::string::npos) << outer.dump();
        EXPECT_EQ(outer["msg"], outer["ErrMsg"]);
        EXPECT_FALSE(outer.contains("data"));
    }
}

TEST_F(SimTest, WideAreaRouterRefusesAReplayedStateAndAcceptsAClockFourMinutesOff) {
    WideAreaParams params;
    params.timestamp = MinutesFromNow(-4);
    const std::string body = WideAreaBody(params, Custdata("GetAcctList", ""));
    EXPECT_EQ(ParsedBody(sim_.Post("/Qoropenapi/router/", body))["code"], 200);
    const Json replay = ParsedBody(sim_.Post("/Qoropenapi/router/", body));
    EXPECT_EQ(replay["code"], 403);
    EXPECT_NE(replay["ErrMsg"].get<std::string>().find("already used"), std::string::npos) << replay.dump();
}

TEST_F(SimTest, RoutingServiceListsTheProductsThatLeadBackToTheWideAreaRouter) {
    const Json answer = ParsedBody(sim_.Post("/Zirozoriz/get_server_url", RoutingBody(Identity{})));
    ASSERT_EQ(answer["code"], 200) << answer.dump();
    ASSERT_EQ(answer["data"].size(), 2u);
    EXPECT_EQ(answer["data"][0], Json({{"prod_name", "总账演示"}, {"server_url", sim_.BaseUrl()}, {"netid", "net-demo-01"}}));
    EXPECT_EQ(answer["data"][1]["netid"], "net-demo-02");

    WideAreaParams params;
    params.netid = answer["data"][1]["netid"];
    EXPECT_EQ(PayloadOf(InnerOf(CallWideArea(sim_, params, Custdata("GetData", "RURIRA_Stock", "select 7 as n")))),
              Json::parse(R"([{"n": 7}])"));
}

TEST_F(SimTest, RoutingServiceRefusesAWrongSignature) {
    Identity wrong;
    wrong.client_secret = "guess";
    const Json answer = ParsedBody(sim_.Post("/Zirozoriz/get_server_url", RoutingBody(wrong)));
    EXPECT_EQ(answer["code"], 401);
    EXPECT_NE(answer["msg"].get<std::string>().find("signature"), std::string::npos) << answer.dump();
    EXPECT_FALSE(answer.contains("data"));
}

// A configuration of one's own replaces the demo set; the routing service
// sends the enterprise number unescaped, "&" included.
TEST(SimConfigFile, CredentialsAndProductsComeFromTheConfigFile) {
    const tallygate::test::TempDir folder;
    const auto config = folder.path() / "sim.json";
    std::ofstream(config) << R"({
        "account_sets": [{"FAcctName": "测试账套", "FDBName": "T1", "file": "t1.sqlite", "sync_start": "2025-07-01"}],
        "enterprises": [{"eid": "A&B", "clients": [{"client_id": "c1", "client_secret": "s1", "auth_token": "k1"}],
                         "products": [{"prod_name": "测试", "netid": "n1", "account_sets": ["T1"]}]}]})";
    const SimProcess sim(folder.path() / "data", {"--config", config.string()});
    const Identity identity{"A&B", "c1", "s1", "k1"};

    const Json products = ParsedBody(sim.Post("/Zirozoriz/get_server_url", RoutingBody(identity)));
    ASSERT_EQ(products["code"], 200) << products.dump();
    EXPECT_EQ(products["data"], Json::parse(R"([{"prod_name": "测试", "server_url": ")" + sim.BaseUrl() +
                                            R"(", "netid": "n1"}])"));
    WideAreaParams params;
    params.identity = identity;
    params.netid = "n1";
    EXPECT_EQ(PayloadOf(InnerOf(CallWideArea(sim, params, Custdata("GetStartDateForSyncBill", "T1")))),
              Json({{"start", "2025-07-01"}}));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "data" / "t1.sqlite"));
    EXPECT_EQ(ParsedBody(sim.Post("/Zirozoriz/get_server_url", RoutingBody(Identity{})))["code"], 401);
}

}  // namespace
}  // namespace tallysim::test
