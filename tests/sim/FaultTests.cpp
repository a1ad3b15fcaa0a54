// Faults armed on the control path stand in for a slow, failing or
// blocked platform.
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "SimFixture.h"
#include "SimServer.h"

namespace tallysim::test {
namespace {

httplib::Result CallAcctList(const SimProcess& sim) {
    return sim.Post("/Webapi/Router", LocalBody(Custdata("GetAcctList", "")));
}

void ExpectNormalAnswer(const SimProcess& sim) {
    EXPECT_EQ(InnerOf(ParsedBody(CallAcctList(sim)))["Result"], 200);
}

// Returns a null Json when no response arrives at all; otherwise it checks the status and parses
// without exceptions, so a body that is not JSON comes back as a discarded value.
Json Control(const SimProcess& sim, const std::string& path, const std::string& body, int status = 200) {
    const auto result = sim.Post(path, body);
    if (!result) return Json();
    EXPECT_EQ(result->status, status) << result->body;
    return Json::parse(result->body, nullptr, false);
}

// Each case arms one fault, sees it reported as the one pending, and meets it on the next call.
// The normal answer that follows shows that this single call used the fault up.
TEST_F(SimTest, EachFaultReplacesTheNextAnswerOnly) {
    struct Case {
        const char* fault;
        std::function<void(const httplib::Response&)> check;
    };
    const Case cases[] = {
        {R"({"kind":"status","status":503})", [](const httplib::Response& r) { EXPECT_EQ(r.status, 503); }},
        {R"({"kind":"firewall"})",
         [](const httplib::Response& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_NE(r.body.find("FW-1 AT FW-NODE"), std::string::npos) << r.body;
         }},
        {R"({"kind":"messagedetail","detail":"平台内部错误"})",
         [](const httplib::Response& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_EQ(Json::parse(r.body), Json::parse(R"({"DataJson": {"MessageDetail": "平台内部错误"}})"));
         }},
        {R"({"kind":"notjson"})",
         [](const httplib::Response& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_FALSE(r.body.empty());
             EXPECT_TRUE(Json::parse(r.body, nullptr, false).is_discarded()) << r.body;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(Control(sim_, "/_sim/fault", c.fault)["pending"], 1);
        const auto faulty = CallAcctList(sim_);
        ASSERT_TRUE(faulty);
        c.check(*faulty);
        ExpectNormalAnswer(sim_);
    }
}

TEST_F(SimTest, ADelayedAnswerArrivesLateButWhole) {
    // The delayed call still yields the full normal answer, and the elapsed time shows it was held
    // for at least the 400 ms asked for.
    Control(sim_, "/_sim/fault", R"({"kind":"delay","ms":400})");
    const auto start = std::chrono::steady_clock::now();
    ExpectNormalAnswer(sim_);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

TEST_F(SimTest, AFaultCountsRequestsOfEveryApiPathAndResetDropsIt) {
    // Three notjson answers are armed. The routing path and the router each take one, and reset
    // drops the third, so pending reads 0 and the next call is normal.
    Control(sim_, "/_sim/fault", R"({"kind":"notjson","count":3})");
    EXPECT_TRUE(Json::parse(sim_.Post("/Zirozoriz/get_server_url", RoutingBody(Identity{}))->body, nullptr, false)
                    .is_discarded());
    EXPECT_TRUE(Json::parse(CallAcctList(sim_)->body, nullptr, false).is_discarded());
    EXPECT_EQ(Control(sim_, "/_sim/reset", "")["pending"], 0);
    ExpectNormalAnswer(sim_);
}

TEST_F(SimTest, ControlPathRejectsBadFaults) {
    // Each of these is refused with 400 and an error text: no body, a non-object, an unknown kind,
    // a negative delay, a status given as a string and a zero count. The normal answer afterwards
    // shows none of them was armed.
    for (const char* bad : {"", "[]", R"({"kind":"meteor"})", R"({"kind":"delay","ms":-1})",
                            R"({"kind":"status","status":"500"})", R"({"kind":"notjson","count":0})"}) {
        SCOPED_TRACE(bad);
        const Json answer = Control(sim_, "/_sim/fault", bad, 400);
        EXPECT_FALSE(answer.value("error", "").empty()) << answer.dump();
    }
    ExpectNormalAnswer(sim_);
}

TEST(SimControlPath, AnswersLoopbackPeersOnly) {
    for (const char* peer : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(IsLoopbackPeer(peer)) << peer;
    }
    // Private, link-local and empty peers fail, and so does 1127.0.0.1, which only contains a
    // loopback address as text.
    for (const char* peer : {"10.0.0.127", "192.168.1.2", "::ffff:10.0.0.1", "fe80::1", "", "1127.0.0.1"}) {
        EXPECT_FALSE(IsLoopbackPeer(peer)) << peer;
    }
}

}  // namespace
}  // namespace tallysim::test
