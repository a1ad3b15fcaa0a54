// Pushes keep exactly the rows their clients were told about: pushes into
// one account set at once all get stored, and a push whose answer cannot
// reach its client (the client left, or the simulator stopped) stores
// nothing.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SimFixture.h"
#include "SlowClient.h"

namespace tallysim::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Json OneRow(const std::string& id) { return Json::array({{{"FPush", id}}}); }

// The rows of table in the demo account set, by a query; -1 when there is
// no such table.
int RowsOf(const SimProcess& sim, const std::string& table) {
    const Json exists = PayloadOf(InnerOf(CallLocal(
        sim, Custdata("GetData", "RURIRA_Verova",
                      "select count(*) as n from sqlite_master where type = 'table' and name = '" + table + "'"))));
    if (exists.at(0)["n"] == 0) return -1;
    const Json count =
        PayloadOf(InnerOf(CallLocal(sim, Custdata("GetData", "RURIRA_Verova", "select count(*) as n from \"" + table + "\""))));
    return count.at(0)["n"].get<int>();
}

// Waits (at most 10 s) until the simulator has logged a line for action.
bool WaitForLogOf(const SimProcess& sim, const std::string& action) {
    for (const auto end = Clock::now() + 10s; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
        if (sim.ErrorOutput().find("action=" + action + " ") != std::string::npos) return true;
    }
    return false;
}

void ArmDelay(const SimProcess& sim, int ms) {
    const auto armed = sim.Post("/_sim/fault", R"({"kind":"delay","ms":)" + std::to_string(ms) + "}");
    ASSERT_TRUE(armed && armed->status == 200);
}

TEST_F(SimTest, PushesIntoOneAccountSetAtOnceAreAllStored) {
    constexpr int kClients = 24;
    constexpr int kPushesEach = 5;
    std::vector<std::future<int>> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back(std::async(std::launch::async, [this, c] {
            int acknowledged = 0;
            for (int i = 0; i < kPushesEach; ++i) {
                const Json payload =
                    PayloadOf(InnerOf(CallLocal(sim_, Push("SavePush", OneRow(std::to_string(c) + "-" + std::to_string(i))))));
                acknowledged += payload.value("Rows", 0);
            }
            return acknowledged;
        }));
    }
    int acknowledged = 0;
    for (auto& client : clients) acknowledged += client.get();
    EXPECT_EQ(acknowledged, kClients * kPushesEach);
    EXPECT_EQ(RowsOf(sim_, "SavePush"), kClients * kPushesEach);
}

// The client sends its push and closes the connection while the push waits
// behind a delay: nobody can be told about the rows, so none are kept.
TEST_F(SimTest, APushWhoseClientLeftIsRolledBack) {
    ArmDelay(sim_, 500);
    const std::string body = LocalBody(Push("LeftPush", OneRow("gone")));
    { const SlowClient leaving(sim_.port(), HeadOfBody(body.size()) + body, ""); }
    ASSERT_TRUE(WaitForLogOf(sim_, "LeftPush")) << sim_.ErrorOutput();
    EXPECT_NE(sim_.ErrorOutput().find("action=LeftPush outcome=not stored: the answer could not be delivered"),
              std::string::npos)
        << sim_.ErrorOutput();
    EXPECT_EQ(RowsOf(sim_, "LeftPush"), -1);

    // The writer goes on serving the next push.
    EXPECT_EQ(PayloadOf(InnerOf(CallLocal(sim_, Push("LeftPush", OneRow("stays")))))["Rows"], 1);
    EXPECT_EQ(RowsOf(sim_, "LeftPush"), 1);
}

// SIGTERM reaches a push waiting behind a delay: once its answer can no
// longer be sent whole, the push must not be committed. If an answer
// arrives at all, it says the rows were not stored.
TEST(SimPushDelivery, APushCaughtBySigtermIsNotStored) {
    const tallygate::test::TempDir folder;
    SimProcess sim(folder.path() / "data");
    ArmDelay(sim, 120000);
    auto call = std::async(std::launch::async, [&sim] {
        return sim.Post("/Webapi/Router", LocalBody(Push("StopPush", OneRow("cut off"))));
    });
    std::this_thread::sleep_for(300ms);
    const int status = sim.Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const httplib::Result answer = call.get();
    if (answer) {
        const Json outer = Json::parse(answer->body, nullptr, false);
        ASSERT_FALSE(outer.is_discarded()) << answer->body;
        EXPECT_EQ(InnerOf(outer)["Result"], 500) << answer->body;
    }

    const SimProcess again(folder.path() / "data");
    EXPECT_EQ(RowsOf(again, "StopPush"), -1);
}

}  // namespace
}  // namespace tallysim::test
