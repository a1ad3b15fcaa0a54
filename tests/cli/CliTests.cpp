// The tallygate program end to end: the real binary against the real
// simulator, over HTTP on 127.0.0.1.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include <tallygate/CSync.h>

#include "CliRun.h"
#include "LocalServer.h"
#include "RefusingPort.h"
#include "Settings.h"
#include "SimProcess.h"
#include "TempDir.h"
#include "ThreadContext.h"

namespace tallygate::test {
namespace {

using namespace std::chrono_literals;
using tallysim::test::SimProcess;

// Expected acct-list table when only the general-ledger account set comes back: wide characters
// count two columns, so the eight-character name takes 16 columns, "FAcctName" is padded to 16,
// and two spaces separate the columns.
constexpr const char* kVerovaOnly =
    "FAcctName         FDBName\n"
    "----------------  -------------\n"
    "演示账套（总账）  RURIRA_Verova\n";

// A failure must print exactly one line to standard error, "tallygate: " plus the message, and
// leave standard output empty, so no partial answer reaches a script.
void ExpectFailure(const CliResult& result, int status, const std::string& message) {
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.err, "tallygate: " + message + "\n");
    EXPECT_EQ(result.out, "");
}

// Each test gets a fresh scratch folder, a simulator whose data lives in folder/data, and a runner
// whose store and HOME are inside that folder. folder_ is declared first, so it is built before
// the other two use its path and destroyed after them.
class CliTest : public testing::Test {
protected:
    CliResult Cli(const std::vector<std::string>& args, const std::string& input = {},
                  const RunSetting& setting = {}) const {
        return cli_.Run(args, input, setting);
    }

    // The simulator's demo account, on the given channel.
    void Configure(const std::string& channel) {
        // The simulator serves both the API port and the routing service, so both channels reach
        // the same data.
        const std::string base = sim_.BaseUrl();
        const std::vector<std::pair<std::string, std::string>> settings{
            {"Channel", channel},     {"APISvrPort", std::to_string(sim_.port())}, {"RoutingServiceUrl", base},
            {"eid", "100001"},        {"client_id", "demo-client"},               {"client_secret", "demo-secret"},
            {"auth_token", "demo-token"}, {"AccountDB", "RURIRA_Verova"},
        };
        // Each setting goes through the program's own "config set", one child process per key, so
        // the store is written just as a user would write it; a failure names the key.
        for (const auto& [key, value] : settings) {
            const CliResult result = Cli({"config", "set", key, value});
            ASSERT_EQ(result.status, 0) << key << ": " << result.err;
        }
    }

    // A fault posted to the simulator's control endpoint shapes the answers to the requests that
    // follow; anything but a 200 from the simulator stops the calling helper.
    void ArmFault(const std::string& fault) {
        const auto answer = sim_.Post("/_sim/fault", fault);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
    }

    // Rows come back through the local channel's product "1" as JSON, so results can be compared
    // as values rather than as table text.
    Json QueryRows(const std::string& sql) {
        const CliResult result = Cli({"--product", "1", "--json", "get-data", sql});
        EXPECT_EQ(result.status, 0) << result.err;
        return Json::parse(result.out, nullptr, false);
    }

    TempDir folder_;
    SimProcess sim_{folder_.path() / "data"};
    CliRunner cli_{folder_.path()};
};

// The local channel lists both account sets; the widest name, "演示账套（进销存）", is 18 columns, which
// sets the width of the dash line.
TEST_F(CliTest, BothChannelsListAccountSetsAsTablesAlignedByDisplayWidth) {
    Configure("1");
    const CliResult local = Cli({"acct-list"});
    EXPECT_EQ(local.status, 0) << local.err;
    EXPECT_EQ(local.out,
              "FAcctName           FDBName\n"
              "------------------  -------------\n"
              "演示账套（总账）    RURIRA_Verova\n"
              "演示账套（进销存）  RURIRA_Stock\n");

    // On the wide-area channel a product is picked by name, and then by number with --json, and
    // either way only the general-ledger account set comes back.
    Configure("2");
    const CliResult wide = Cli({"--product", "总账演示", "acct-list"});
    EXPECT_EQ(wide.status, 0) << wide.err;
    EXPECT_EQ(wide.out, kVerovaOnly);
    const CliResult json = Cli({"--json", "--product", "1", "acct-list"});
    EXPECT_EQ(Json::parse(json.out, nullptr, false),
              Json::parse(R"([{"FAcctName":"演示账套（总账）","FDBName":"RURIRA_Verova"}])"));
}

// The file names another account set and server, and the expected result shows the rows landing in
// the configured account all the same.
TEST_F(CliTest, PushedRecordsAreReadBackOnBothChannels) {
    // Account set and server in the file are replaced from the settings.
    const std::string custdata =
        R"({"ProductID":"S1S013S001","AccountDB":"Elsewhere","Data":{"DBServerIP":"10.9.9.9","Action":"SaveUser",)"
        R"("Sql":"","Recordset":[{"FNumber":"D001","FName":"演示甲"},{"FNumber":"D002","FName":"演示乙"}]}})";
    const std::filesystem::path file = folder_.path() / "users.json";
    std::ofstream(file) << custdata;
    const Json pushed = Json::parse(R"([{"FNumber":"D001","FName":"演示甲"},{"FNumber":"D002","FName":"演示乙"}])");
    const std::string readBack = R"(select FNumber, FName from "SaveUser" order by rowid)";

    Configure("1");
    const CliResult local = Cli({"--json", "send-custdata", file.string()});
    ASSERT_EQ(local.status, 0) << local.err;
    // With --json the push reports the action, the table it wrote and the row count.
    EXPECT_EQ(Json::parse(local.out, nullptr, false), Json::parse(R"({"Action":"SaveUser","Table":"SaveUser","Rows":2})"));
    EXPECT_EQ(QueryRows(readBack), pushed);

    // The second push arrives through standard input ("-") on the other channel.
    Configure("2");
    const CliResult wide = Cli({"--product", "1", "send-custdata", "-"}, custdata);
    ASSERT_EQ(wide.status, 0) << wide.err;
    // Without --json the same report is a key/value table: keys are padded to the longest one,
    // "Action" (6 characters), plus two spaces.
    EXPECT_EQ(wide.out, "Action  SaveUser\nTable   SaveUser\nRows    2\n");
    // Both channels write to the same simulator database, so after the second push the read-back
    // shows the two rows twice, in insertion order.
    Json twice = pushed;
    twice.insert(twice.end(), pushed.begin(), pushed.end());
    EXPECT_EQ(QueryRows(readBack), twice);
}

// A push of 1,000 rows is a form body far over 8 KB; one over the
// simulator's body limit is refused with a reason the client shows at once
// rather than waiting out its 30 seconds.
TEST_F(CliTest, AThousandRowPushArrivesAndAnOversizedOneIsRefusedAtOnce) {
    // Recordset starts out absent; the loop fills it with FNumber values from 0 through 999.
    Json custdata = Json::parse(R"({"ProductID":"S1S013S001","AccountDB":"","Data":{"Action":"SaveMany","Sql":""}})");
    for (int i = 0; i < 1000; ++i) custdata["Data"]["Recordset"].push_back({{"FNumber", i}, {"FName", "演示"}});
    const std::filesystem::path file = folder_.path() / "many.json";
    std::ofstream(file) << custdata.dump();

    Configure("1");
    const CliResult pushed = Cli({"--json", "send-custdata", file.string()});
    ASSERT_EQ(pushed.status, 0) << pushed.err;
    EXPECT_EQ(Json::parse(pushed.out, nullptr, false)["Rows"], 1000);

    // A second simulator with a 16 KB body limit; only the port is changed, so the other settings
    // from Configure still apply.
    const SimProcess small(folder_.path() / "small", {"--max-body", "16K"});
    ASSERT_EQ(Cli({"config", "set", "APISvrPort", std::to_string(small.port())}).status, 0);
    // The bound of 20 seconds sits below the client's 30-second limit, so a refusal that only
    // showed up after waiting out the timeout would fail this check.
    const auto start = std::chrono::steady_clock::now();
    const CliResult refused = Cli({"send-custdata", file.string()});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(" bytes is larger than the simulator's limit of 16384 bytes (tallysim --max-body)"),
              std::string::npos)
        << refused.err;
}

// An empty custdata text means the library's default envelope, whether it
// comes from no file, an empty file or empty standard input: all three post
// the same document and meet the same answer.
TEST_F(CliTest, AnEmptyCustdataFileOrInputPostsTheDefaultEnvelope) {
    Configure("1");
    const std::filesystem::path empty = folder_.path() / "empty.json";
    std::ofstream(empty).close();
    // Without a file argument the command posts the default envelope and fails with status 1,
    // which becomes the reference for the two other forms.
    const CliResult none = Cli({"--verbose", "send-custdata"});
    ASSERT_EQ(none.status, 1) << none.err;
    // The --verbose diagnostics hold the posted "CustData=" value on one line; the regex takes
    // everything from its first "{" to the last "}" on that line.
    const auto posted = [](const std::string& diagnostics) {
        std::smatch custdata;
        EXPECT_TRUE(std::regex_search(diagnostics, custdata, std::regex("CustData=(\\{[^\r\n]*\\})")))
            << diagnostics;
        return custdata.str(1);
    };
    for (const CliResult& result : {Cli({"--verbose", "send-custdata", empty.string()}),
                                    Cli({"--verbose", "send-custdata", "-"}, "")}) {
        EXPECT_EQ(result.status, none.status) << result.err;
        EXPECT_EQ(posted(result.err), posted(none.err));
        EXPECT_TRUE(result.err.ends_with("tallygate: custdata has no \"Data\".\"Action\"\n")) << result.err;
    }
}

// An error text may hold a whole answer: the terminal gets its first 4 KB,
// cut between characters, and the number of bytes left out; --verbose
// shows all of it.
TEST_F(CliTest, ALongErrorTextIsAbridgedUnlessVerbose) {
    // detail grows by 25 bytes per repetition until it reaches 20,000 bytes, exactly 800
    // repetitions.
    Configure("1");
    std::string detail;
    while (detail.size() < 20000) detail += "对象名 't_x' 无效。";
    // A count of 2 in the fault; both runs below expect it to fail with this text.
    const std::string fault = Json{{"kind", "messagedetail"}, {"detail", detail}, {"count", 2}}.dump();
    httplib::Client control("127.0.0.1", sim_.port());
    const auto armed = control.Post("/_sim/fault", fault, "application/json");
    ASSERT_TRUE(armed && armed->status == 200);

    const CliResult shortened = Cli({"acct-list"});
    EXPECT_EQ(shortened.status, 1);
    // The cut steps back over UTF-8 continuation bytes (10xxxxxx). Byte 4096 is offset 21 of the
    // 25-byte phrase, the third byte of "效", so shown becomes 4094 and 15,906 bytes are reported
    // as left out.
    std::size_t shown = 4096;
    while ((static_cast<unsigned char>(detail[shown]) & 0xC0) == 0x80) --shown;
    ASSERT_LT(shown, 4096u);  // the cut falls inside a character of the fixture
    EXPECT_EQ(shortened.err, "tallygate: " + detail.substr(0, shown) + "\n... (" +
                                 std::to_string(detail.size() - shown) +
                                 " more bytes left out; --verbose shows the whole text)\n");

    const CliResult whole = Cli({"--verbose", "acct-list"});
    EXPECT_EQ(whole.status, 1);
    EXPECT_TRUE(whole.err.ends_with("tallygate: " + detail + "\n")) << whole.err.size();
}

// The delete is refused before it reaches the data: t_user still holds its three rows afterwards.
TEST_F(CliTest, AWriteStatementIsRefusedAndChangesNothing) {
    Configure("1");
    ExpectFailure(Cli({"get-data", "delete from t_user"}), 1, "only read-only statements may be run here");
    EXPECT_EQ(QueryRows("select count(*) as n from t_user"), Json::parse(R"([{"n":3}])"));
}

// The exit status tells a script whether to try again later (3), fix its
// input (1) or fix its settings (2).
TEST_F(CliTest, TheExitStatusFollowsTheKindOfFailure) {
    // A 0.5-second timeout makes the 3-second delay a timeout, which is worth trying again later
    // (status 3).
    Configure("1");
    ASSERT_EQ(Cli({"config", "set", "Timeout", "0.5"}).status, 0);
    // FailFastOnHttpError is set per case; with True, the 503 is expected to end as a retryable
    // failure, and without it a non-200 answer waits out the full timeout.
    const struct {
        const char* fault;
        const char* failFast;
        int status;
    } cases[] = {
        {R"({"kind":"delay","ms":3000})", "False", 3},
        {R"({"kind":"status","status":503})", "True", 3},
        {R"({"kind":"messagedetail","detail":"对象名无效"})", "False", 1},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Cli({"config", "set", "FailFastOnHttpError", c.failFast}).status, 0);
        ArmFault(c.fault);
        EXPECT_EQ(Cli({"acct-list"}).status, c.status) << c.fault;
    }
    // A value that cannot be parsed exits 2 and leaves the stored port unchanged.
    EXPECT_EQ(Cli({"config", "set", "Timeout", "bad"}).status, 2) << "a bad value is refused";
    EXPECT_EQ(Cli({"config", "set", "APISvrPort", "abc"}).status, 2);
    EXPECT_EQ(Cli({"config", "get", "APISvrPort"}).out, std::to_string(sim_.port()) + "\n");
    Configure("2");
    // An unknown product name is a settings problem, hence status 2.
    EXPECT_EQ(Cli({"--product", "无此产品", "acct-list"}).status, 2);
}

// Only the secret differs from the working configuration, so the 401 refusal comes from the
// signature alone.
TEST_F(CliTest, AWrongSecretInTheSettingsIsRefused) {
    Configure("2");
    ASSERT_EQ(Cli({"config", "set", "client_secret", "not-the-secret"}).status, 0);
    ExpectFailure(Cli({"--product", "1", "acct-list"}), 1,
                  "(401)signature (access_token) does not match the registered client_secret and auth_token");
}

// A query as the library builds it for the demo account, with the given secret.
std::string SignedQuery(const std::string& secret) {
    EnsureStarted();
    CData& working = WorkingSettings();
    working.Channel = eWAN;
    working.eid = "100001";
    working.client_id = "demo-client";
    working.client_secret = secret;
    working.auth_token = "demo-token";
    working.netid = "net-demo-01";
    working.AccountDB = "RURIRA_Verova";
    CSync sync;
    // The parameters are reset first so that only the Action set below is added to the default
    // envelope.
    sync.ResetParas();
    sync.UrlParas()->CustData->Data->Action = "GetAcctList";
    return sync.UrlParas()->GetParas();
}

// Sending the same signed query twice shows the router keeping track of states; a fresh query
// signed with the wrong secret is then refused on its signature.
TEST_F(CliTest, TheRouterRefusesAReplayedStateAndAWrongSignature) {
    Configure("2");
    const std::string query = SignedQuery("demo-secret");
    const CliResult first = Cli({"--product", "1", "send-data", query});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, kVerovaOnly);
    std::smatch state;
    // The state parameter is the 16 letters or digits between two "&" separators in the signed
    // query.
    ASSERT_TRUE(std::regex_search(query, state, std::regex("&state=([A-Za-z0-9]{16})&")));
    ExpectFailure(Cli({"--product", "1", "send-data", query}), 1,
                  "state \"" + state[1].str() + "\" was already used (replay refused)");

    ExpectFailure(Cli({"--product", "1", "send-data", SignedQuery("not-the-secret")}), 1,
                  "signature (access_token) does not match the registered client_secret and auth_token");
}

// Configure runs on every pass because the channel changes from case to case; the trace names the
// channel and fault of a failing case.
TEST_F(CliTest, EachInjectedFaultGivesTheLibrarysText) {
    const struct {
        const char* channel;  // on the wide-area channel the routing lookup meets the fault
        const char* fault;
        std::string message;
    } cases[] = {
        {"1", R"({"kind":"firewall"})", "发送请求被防火墙拦截！"},
        {"2", R"({"kind":"firewall"})", "发送请求被防火墙拦截！"},
        {"1", R"({"kind":"messagedetail","detail":"对象名 't_x' 无效。"})", "对象名 't_x' 无效。"},
        {"1", R"({"kind":"notjson"})",
         "API接口返回格式无法识别的数据（不是JSON数据）,返回数据如下：\r\nsimulated answer that is not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + " " + c.fault);
        Configure(c.channel);
        ArmFault(c.fault);
        ExpectFailure(Cli({"--product", "1", "acct-list"}), 1, c.message);
    }
}

// A 300 ms delay stays well inside the default 30-second timeout, so the answer is awaited and
// printed. The dash line takes the width of the longest cell, here the single-character "n".
TEST_F(CliTest, ADelayedAnswerIsAwaited) {
    Configure("1");
    ArmFault(R"({"kind":"delay","ms":300})");
    const auto start = std::chrono::steady_clock::now();
    const CliResult result = Cli({"get-data", "select count(*) as n from t_user"});
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "n\n-\n3\n");
}

// The one test that waits out the full 30-second answer limit: an answer
// with another status than 200 does not end the wait.
TEST_F(CliTest, AnAnswerWithAnotherStatusTimesOut) {
    Configure("1");
    ArmFault(R"({"kind":"status","status":500})");
    const auto start = std::chrono::steady_clock::now();
    ExpectFailure(Cli({"acct-list"}), 3, "发送请求超时！");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30s);
}

// Escape sequences in the platform's data would act on the terminal: the
// table shows every control and bidi formatting character as an escape,
// while --json hands the values over exactly.
TEST_F(CliTest, ControlCharactersInDataAreShownAsEscapesExceptInJson) {
    Configure("1");
    const std::string sql =
        "select char(27)||']0;title'||char(7) as t, 'a'||char(27)||'[2J' as u, char(8238)||'txt' as v, "
        "char(155)||'x' as w, 'C:\\dir' as x, 'tab'||char(9)||'end' as y";
    const CliResult table = Cli({"get-data", sql});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out,
              "t                 u         v          w        x       y\n"
              "----------------  --------  ---------  -------  ------  -------\n"
              "\\x1b]0;title\\x07  a\\x1b[2J  \\u202etxt  \\u009bx  C:\\dir  tab end\n");
    // With one column the dash line takes the width of the escaped value: "\x1bc" is 5 characters
    // against the 4 of "only".
    const CliResult single = Cli({"get-data", "select char(27)||'c' as only"});
    EXPECT_EQ(single.out, "only\n-----\n\\x1bc\n");

    // The JSON output carries the raw characters, tab included, unchanged.
    EXPECT_EQ(QueryRows(sql), Json::parse(R"([{"t":"\u001b]0;title\u0007","u":"a\u001b[2J","v":"\u202etxt",)"
                                         R"("w":"\u009bx","x":"C:\\dir","y":"tab\tend"}])"));
}

// 200,000 rows do not fit in 48 to 96 MB of address space: wherever the
// allocation fails (reading the answer, parsing it, throwing it away), the
// program says so and exits 1 instead of aborting.
TEST_F(CliTest, RunningOutOfMemoryIsReportedNotAborted) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any such limit allows";
#endif
    // The four limits alternate output forms: 64 and 96 are multiples of 32 and use --json, while
    // 48 and 80 use the table. The shift by 20 turns megabytes into bytes, e.g. 48 << 20 =
    // 50,331,648.
    Configure("1");
    const std::string sql =
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 200000) "
        "select i, 'row text of the answer' as t from n";
    for (const std::size_t megabytes : {48, 64, 80, 96}) {
        SCOPED_TRACE(megabytes);
        const std::vector<std::string> args =
            megabytes % 32 == 0 ? std::vector<std::string>{"--json", "get-data", sql} : std::vector<std::string>{"get-data", sql};
        const CliResult result = Cli(args, {}, RunSetting::AddressSpace(megabytes << 20));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "tallygate: 内存不足 (while running get-data)\n");
    }
}

// Output that cannot be written all is a failure, not a truncated success.
TEST_F(CliTest, AnAnswerThatCannotBeWrittenIsAnError) {
    // 20,000 rows of JSON are more than a single small write, so the write to /dev/full fails
    // while the answer is being written.
    Configure("1");
    const std::string sql = "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) select i from n";
    const CliResult full = Cli({"--json", "get-data", sql}, {}, RunSetting::StdoutTo("/dev/full"));
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(full.err.starts_with("tallygate: write error on standard output")) << full.err;
    // With standard output closed even a one-row answer fails, with the system's text for EBADF.
    const CliResult closed = Cli({"get-data", "select 1 as one"}, {}, RunSetting::StdoutClosed());
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "tallygate: write error on standard output: Bad file descriptor\n");
}

// With two products and no --product, the program lists them on standard error with their netids
// and exits 2 without output.
TEST_F(CliTest, SeveralProductsNeedAChoice) {
    Configure("2");
    const CliResult unchosen = Cli({"acct-list"});
    EXPECT_EQ(unchosen.status, 2);
    EXPECT_EQ(unchosen.out, "");
    EXPECT_NE(unchosen.err.find("1  总账演示    net-demo-01\n"), std::string::npos) << unchosen.err;
    EXPECT_NE(unchosen.err.find("2  进销存演示  net-demo-02\n"), std::string::npos) << unchosen.err;

    // The stock product, chosen by name, has two account sets.
    const CliResult second = Cli({"--product", "进销存演示", "--json", "acct-list"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(Json::parse(second.out, nullptr, false).size(), 2u) << second.out;

    const CliResult unknown = Cli({"--product", "3", "acct-list"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("no product \"3\""), std::string::npos) << unknown.err;
}

// On channel 1 the routing list comes from the simulator, which gives its own base URL for both
// products.
TEST_F(CliTest, RouteListsTheProductsOnEitherChannel) {
    Configure("1");
    const CliResult route = Cli({"--json", "route"});
    EXPECT_EQ(route.status, 0) << route.err;
    const std::string server = sim_.BaseUrl();
    EXPECT_EQ(Json::parse(route.out, nullptr, false),
              Json::parse(R"([{"prod_name":"总账演示","server_url":")" + server + R"(","netid":"net-demo-01"},)"
                          R"({"prod_name":"进销存演示","server_url":")" + server + R"(","netid":"net-demo-02"}])"));
}

// A router of the test's own, on the local-network channel, answering every
// call with the inner envelope whose "Data" text each test chooses.
class CliAnswerTest : public testing::Test {
protected:
    // The handler reads data_ when each request arrives, so a test changes the answer by assigning
    // data_ before its runs. "Data" is sent as a JSON string holding data_, inside an inner
    // envelope that is itself a string in "DataJson". The router starts before its port is written
    // to the settings.
    void SetUp() override {
        router_.server().Post("/Webapi/Router", [this](const httplib::Request&, httplib::Response& response) {
            const Json inner{{"Result", 200}, {"ErrMsg", ""}, {"Data", data_}};
            response.set_content(Json{{"Result", 200}, {"ErrMsg", ""}, {"DataJson", inner.dump()}}.dump(),
                                 "application/json");
        });
        router_.Start();
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"Channel", "1"}, {"APISvrIP", "127.0.0.1"}, {"APISvrPort", std::to_string(router_.port())}}) {
            ASSERT_EQ(cli_.Run({"config", "set", key, value}).status, 0) << key;
        }
    }

    // data_ is declared before router_, so it is destroyed after it.
    std::string data_;
    TempDir folder_;
    LocalServer router_;
    CliRunner cli_{folder_.path()};
};

// The library hands back no object for a "Data" it cannot read, as for an
// empty one; the command line must not pass that off as an empty success.
TEST_F(CliAnswerTest, AnUnreadableDataIsAFailureAndAnEmptyOneIsNot) {
    // The accepted depth lies between the 512 and 1000 levels of the first and fourth cases; an
    // empty Data succeeds, with an empty table and "null" in JSON.
    const std::string unreadable = "tallygate: 返回的数据无法读取（Data不是JSON数据或嵌套过深）\n";
    const struct {
        std::string data;
        int status;
        std::string table, json, err;
    } cases[] = {
        {std::string(1000, '[') + std::string(1000, ']'), 1, "", "", unreadable},
        {std::string(100000, '{'), 1, "", "", unreadable},
        {R"({"FName":)", 1, "", "", unreadable},
        {std::string(512, '[') + std::string(512, ']'), 0, std::string(511, '[') + std::string(511, ']') + "\n", "", ""},
        {"", 0, "", "null\n", ""},
    };
    // Each case is run twice, as an acct-list table and as get-data with --json, and both must
    // agree on status and error text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 20));
        data_ = c.data;
        const CliResult table = cli_.Run({"acct-list"});
        EXPECT_EQ(table.status, c.status);
        EXPECT_EQ(table.err, c.err);
        EXPECT_EQ(table.out, c.table);
        const CliResult json = cli_.Run({"--json", "get-data", "select 1"});
        EXPECT_EQ(json.status, c.status);
        EXPECT_EQ(json.err, c.err);
        // Successful non-empty answers are compared as parsed values; the 512-level table case
        // prints the outer array's one element, 511 levels deep.
        if (c.status == 0 && !c.data.empty()) {
            EXPECT_EQ(Json::parse(json.out, nullptr, false), Json::parse(c.data)) << json.out.substr(0, 20);
        } else {
            EXPECT_EQ(json.out, c.json);
        }
    }
}

// Without a simulator: the settings commands, help and usage errors.
class CliOfflineTest : public testing::Test {
protected:
    TempDir folder_;
    CliRunner cli_{folder_.path()};
};

// An empty expected out or err always matches, since every string starts with "" and find("")
// returns 0; those fields are then left unchecked.
TEST_F(CliOfflineTest, VersionHelpAndSlipsOfTheKeyboard) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;  // the start of standard output
        std::string err;  // a part of standard error
    } cases[] = {
        {{"--version"}, 0, "tallygate 1.", ""},
        {{"help"}, 0, "Usage: tallygate", ""},
        {{"help", "get-data"}, 0, "Usage: tallygate [OPTIONS] get-data SQL", ""},
        {{"acct-lst"}, 2, "", "unknown command \"acct-lst\"; did you mean \"acct-list\"?"},
        {{"--jsn", "acct-list"}, 2, "", "unknown option --jsn; did you mean --json?"},
        {{"frobnicate"}, 2, "", "unknown command \"frobnicate\"\n"},
    };
    for (const auto& c : cases) {
        const CliResult result = cli_.Run(c.args);
        EXPECT_EQ(result.status, c.status) << c.args.front();
        EXPECT_TRUE(result.out.starts_with(c.out)) << result.out;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
    // An eight-character secret is shown as eight asterisks and nothing of it shows.
    EXPECT_EQ(cli_.Run({"config", "set", "client_secret", "abc12345"}).status, 0);
    EXPECT_EQ(cli_.Run({"config", "get", "client_secret"}).out, "********\n") << "a short secret is hidden whole";
}

TEST_F(CliOfflineTest, ConfigSetWritesTheStoreAndShowsSecretsMasked) {
    const std::string secret = "a-long-secret-value";
    // A value read from standard input loses its trailing CR LF; the stored secret is compared
    // byte for byte below.
    ASSERT_EQ(cli_.Run({"config", "set", "client_secret", "-"}, secret + "\r\n").status, 0);
    // Key names match regardless of case ("channel", "ASYNC"), and the async value 1 is shown as
    // "True".
    ASSERT_EQ(cli_.Run({"config", "set", "channel", "1"}).status, 0);
    ASSERT_EQ(cli_.Run({"config", "set", "ASYNC", "1"}).status, 0);
    ASSERT_EQ(cli_.Run({"config", "set", "RoutingServiceUrl", "http://127.0.0.1:9"}).status, 0);

    const CliResult shown = cli_.Run({"--json", "config", "show"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    const Json settings = Json::parse(shown.out, nullptr, false);
    // A long secret keeps its first four and last four characters; the 19-character value shows 11
    // asterisks in between.
    EXPECT_EQ(settings["client_secret"], "a-lo***********alue");
    EXPECT_EQ(settings["Channel"], "1");
    EXPECT_EQ(settings["async"], "True");
    EXPECT_EQ(settings["RoutingServiceUrl"], "http://127.0.0.1:9");
    EXPECT_EQ(settings["Timeout"], "30");
    // config show lists 16 keys, among them Timeout with its value of 30 that was never set here.
    EXPECT_EQ(settings.size(), 16u);
    EXPECT_EQ(cli_.Run({"config", "show"}).out.find(secret), std::string::npos);
    EXPECT_EQ(cli_.Run({"config", "get", "client_secret"}).out, "a-lo***********alue\n");

    // The store holds the secret itself and every key, as the dialog saves them.
    ::setenv("TALLYGATE_STORE", (folder_.path() / "settings.db").c_str(), 1);
    // The environment variable points the library in this process at the child's store file and
    // stays set for the rest of the process. "Encode" was never set here, so reading "False"
    // rather than the fallback "absent" shows the key was written all the same.
    EXPECT_EQ(ReadSetting("client_secret"), secret);
    EXPECT_EQ(ReadSetting("Encode", "absent"), "False");
}

// "-" must yield a line with a value: an empty, blank or closed input would
// otherwise store "" over the secret.
TEST_F(CliOfflineTest, AValueFromAnEmptyOrClosedInputIsRefusedAndNothingStored) {
    ASSERT_EQ(cli_.Run({"config", "set", "client_secret", "kept-secret"}).status, 0);
    const struct {
        const char* name;
        std::string input;
        RunSetting setting;
    } cases[] = {
        {"empty", "", {}}, {"blank line", "\n", {}}, {"blank CR LF line", "\r\nlater", {}}, {"closed", "", RunSetting::StdinClosed()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = cli_.Run({"config", "set", "client_secret", "-"}, c.input, c.setting);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.err.starts_with("tallygate: no value for client_secret on standard input")) << result.err;
        EXPECT_EQ(result.out, "");
    }
    ::setenv("TALLYGATE_STORE", (folder_.path() / "settings.db").c_str(), 1);
    // After all four refusals the earlier secret is still in the store.
    EXPECT_EQ(ReadSetting("client_secret"), "kept-secret");
}

TEST_F(CliOfflineTest, OutputToAFullDeviceOrAClosedStreamIsAnError) {
    // A failed write of help text turns the exit status from 0 into 1, with the system's text for
    // ENOSPC.
    const CliResult full = cli_.Run({"--help"}, {}, RunSetting::StdoutTo("/dev/full"));
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "tallygate: write error on standard output: No space left on device\n");
    const CliResult closed = cli_.Run({"config", "get", "eid"}, {}, RunSetting::StdoutClosed());
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "tallygate: write error on standard output: Bad file descriptor\n");
    // Nothing to write, nothing lost.
    EXPECT_EQ(cli_.Run({"config", "set", "eid", "100001"}, {}, RunSetting::StdoutClosed()).status, 0);
}

// Help exits 0 and writes usage to standard output at every level, before or after the command.
TEST_F(CliOfflineTest, HelpOnEveryLevelAndUsageErrors) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"config", "--help"}, {"config", "set", "-h"}, {"--help", "get-data"}, {"route", "--help"}}) {
        SCOPED_TRACE(args.front() + " " + args.back());
        const CliResult help = cli_.Run(args);
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.starts_with("Usage: tallygate")) << help.out;
    }
    // Each of these exits 2, with a "tallygate: " message and nothing on standard output.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"frob"},
             {"get-data"},
             {"get-data", "select 1", "extra"},
             {"--bogus", "acct-list"},
             {"--product"},
             {"config"},
             {"config", "drop"},
             {"config", "set", "Channel", "0"},
             {"config", "set", "async", "maybe"},
             {"config", "set", "NoSuchKey", "1"},
         }) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliResult usage = cli_.Run(args);
        EXPECT_EQ(usage.status, 2);
        EXPECT_TRUE(usage.err.starts_with("tallygate: ")) << usage.err;
        EXPECT_EQ(usage.out, "");
    }
}

// 100,000 levels of nesting are refused as not JSON, both from a file (named in quotes) and inside
// an object read from "-".
TEST_F(CliOfflineTest, DeeplyNestedCustdataIsRefusedAsNotJson) {
    const std::string file = (folder_.path() / "deep.json").string();
    std::ofstream(file) << std::string(100000, '[') << std::string(100000, ']');
    ExpectFailure(cli_.Run({"send-custdata", file}), 1, "the custdata in \"" + file + "\" is not a JSON object");
    const std::string deepObject = "{\"Data\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    ExpectFailure(cli_.Run({"send-custdata", "-"}, deepObject), 1, "the custdata in \"-\" is not a JSON object");
}

// A port that refuses connections gives the library's send-failure text followed by the connection
// error, and status 3, worth retrying.
TEST_F(CliOfflineTest, AnUnreachableServerIsWorthTryingAgainLater) {
    const RefusingPort closed;
    ASSERT_EQ(cli_.Run({"config", "set", "Channel", "1"}).status, 0);
    ASSERT_EQ(cli_.Run({"config", "set", "APISvrPort", std::to_string(closed.port())}).status, 0);
    const CliResult result = cli_.Run({"acct-list"});
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(result.err.starts_with("tallygate: 发送请求失败！\r\nFailed to connect")) << result.err;
}

}  // namespace
}  // namespace tallygate::test
