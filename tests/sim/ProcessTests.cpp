// The program as an operator runs it: options, exit codes, the request log
// and stopping on a signal.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include <gtest/gtest.h>

#include "SimFixture.h"

namespace tallysim::test {
namespace {

TEST(SimProgram, StopsCleanlyOnSigtermAndSigint) {
    // Both signals must end the program with exit code 0 after it has served a call.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const tallygate::test::TempDir folder;
        SimProcess sim(folder.path() / "data");
        EXPECT_EQ(ParsedBody(sim.Post("/Webapi/Router", LocalBody(Custdata("GetAcctList", ""))))["Result"], 200);
        const int status = sim.Stop(signal);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// A stop that comes as soon as the program says where it listens, before
// it has started serving, must not be lost.
TEST(SimProgram, StopsOnASignalRightAfterStarting) {
    const tallygate::test::TempDir folder;
    // Five fresh starts, each stopped as soon as the process is up, catch a signal that lands
    // before the server loop begins.
    for (int round = 0; round < 5; ++round) {
        SimProcess sim(folder.path() / "data");
        const int status = sim.Stop(SIGTERM);
        EXPECT_TRUE(WIFEXITED(status)) << "round " << round;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round;
    }
}

TEST_F(SimTest, LogsOneLineARequestWithoutSecrets) {
    WideAreaParams params;
    params.state = "StateOfTheTest01";
    const std::string body = WideAreaBody(params, Custdata("GetAcctList", ""));
    sim_.Post("/Qoropenapi/router/", body);
    params.identity.auth_token = "wrong-token";
    sim_.Post("/Qoropenapi/router/", WideAreaBody(params, Custdata("GetAcctList", "")));
    // Stop returns the raw wait status, so 0 means a normal exit with code 0.
    EXPECT_EQ(sim_.Stop(SIGTERM), 0);

    const std::string log = sim_.ErrorOutput();
    EXPECT_NE(log.find("POST /Qoropenapi/router/ action=GetAcctList outcome=200 "), std::string::npos) << log;
    // The call with the wrong token is logged as well, with action - and outcome 401.
    EXPECT_NE(log.find("POST /Qoropenapi/router/ action=- outcome=401 "), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    // 13 is the length of "access_token=", and the 32 characters after it are the signature. The
    // log must not contain the signature any more than the secret or the token.
    const std::string signature = body.substr(body.find("access_token=") + 13, 32);
    for (const std::string& secret : {std::string("demo-secret"), std::string("demo-token"), signature}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST(SimProgram, ExitCodesOfUsageAndStartErrors) {
    const tallygate::test::TempDir folder;
    const std::string data = (folder.path() / "data").string();
    const auto badConfig = folder.path() / "bad.json";
    // The account set's file points outside the data folder, and the test expects a start error
    // for it.
    std::ofstream(badConfig) << R"({"account_sets": [{"FAcctName": "x", "FDBName": "x", "file": "../x.db"}]})";
    const SimProcess running(folder.path() / "running");

    EXPECT_EQ(RunToEnd({"--help"}), 0);
    // Malformed options exit with 2: a non-numeric or out-of-range port, an unknown option, a
    // missing value, a stray argument, sizes that are zero or badly suffixed, and timeouts that
    // are negative, zero or carry a unit.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--port", "abc"}, {"--port", "70000"}, {"--bogus", "1"}, {"--data"}, {"stray"},
             {"--max-body", "0"}, {"--max-body", "12X"}, {"--max-result", "1.5M"}, {"--query-timeout", "abc"},
             {"--query-timeout", "-1"}, {"--header-timeout", "0"}, {"--body-timeout", "2s"}}) {
        EXPECT_EQ(RunToEnd(args), 2) << args[0] << " " << args.back();
    }
    // Start errors exit with 1: a bad config, a missing config, or a port another simulator
    // already holds.
    EXPECT_EQ(RunToEnd({"--data", data, "--config", badConfig.string()}), 1);
    EXPECT_EQ(RunToEnd({"--data", data, "--config", (folder.path() / "missing.json").string()}), 1);
    EXPECT_EQ(RunToEnd({"--data", data, "--port", std::to_string(running.port())}), 1);
}

}  // namespace
}  // namespace tallysim::test
