// Both routers as the client kit calls them: envelopes, queries, pushes and
// the errors an action can end in.
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <TextHelpers.h>

#include "SimFixture.h"

namespace tallysim::test {
namespace {

// The two account sets in the order the local router lists them; the wide-area tests pick from
// this array by index.
const Json kAllAccountSets = Json::parse(R"([
    {"FAcctName": "演示账套（总账）", "FDBName": "RURIRA_Verova"},
    {"FAcctName": "演示账套（进销存）", "FDBName": "RURIRA_Stock"}])");

TEST_F(SimTest, LocalRouterAnswersInTheDataJsonEnvelope) {
    const Json outer = CallLocal(sim_, Custdata("GetAcctList", ""));
    EXPECT_EQ(outer["Result"], 200);
    EXPECT_EQ(outer["ErrMsg"], "");
    // DataJson is JSON text held inside a string, which InnerOf parses, and the local envelope has
    // no code member.
    ASSERT_TRUE(outer["DataJson"].is_string()) << outer.dump();
    EXPECT_FALSE(outer.contains("code"));
    const Json inner = InnerOf(outer);
    EXPECT_EQ(inner["ErrMsg"], "");
    EXPECT_EQ(PayloadOf(inner), kAllAccountSets);
}

TEST_F(SimTest, WideAreaRouterAnswersInTheDataEnvelopeWithTheProductsAccountSets) {
    WideAreaParams params;
    const Json outer = CallWideArea(sim_, params, Custdata("GetAcctList", ""));
    EXPECT_EQ(outer["code"], 200);
    EXPECT_EQ(outer["msg"], "");
    ASSERT_TRUE(outer["data"].is_object()) << outer.dump();
    EXPECT_EQ(PayloadOf(outer["data"]), Json::array({kAllAccountSets[0]}));

    // With the default parameters the caller sees only the first set, while netid net-demo-02
    // reaches both, with the stock set listed first.
    params.netid = "net-demo-02";
    EXPECT_EQ(PayloadOf(InnerOf(CallWideArea(sim_, params, Custdata("GetAcctList", "")))),
              Json::array({kAllAccountSets[1], kAllAccountSets[0]}));
}

// The client may or may not percent-encode its values; raw custdata keeps
// "&", "=", "%" and "+" and the raw timestamp its space.
TEST_F(SimTest, GetDataReturnsTypedRowsOnBothWiresEncodedOrNot) {
    // The literal column carries every character a form could split or decode, so any decoding of
    // raw custdata would show up in FText.
    const Json query = Custdata("GetData", "RURIRA_Verova",
                                "select FUserID, FName, FLimit, FEmail, 'a&b=c%41+d %' as FText "
                                "from t_user where FUserID in (1, 3) order by FUserID");
    // User 3 has no limit, so FLimit comes back as null, while 5000.5 stays a number.
    const Json expected = Json::parse(R"([
        {"FUserID": 1, "FName": "张三", "FLimit": 5000.5, "FEmail": "zhangsan@example.com", "FText": "a&b=c%41+d %"},
        {"FUserID": 3, "FName": "王五", "FLimit": null, "FEmail": "wangwu@example.com", "FText": "a&b=c%41+d %"}])");
    // Both wires must give the same typed rows whether the body is raw or encoded.
    for (const bool encode : {false, true}) {
        SCOPED_TRACE(encode ? "encoded" : "raw");
        EXPECT_EQ(PayloadOf(InnerOf(CallLocal(sim_, query, encode))), expected);
        EXPECT_EQ(PayloadOf(InnerOf(CallWideArea(sim_, WideAreaParams{}, query, encode))), expected);
    }
}

// The HTTP library drops the body of a GET: the form must come in the URL,
// and a GET body gets a plain refusal rather than a puzzling one.
TEST_F(SimTest, RoutersAcceptGetWithTheFormInTheUrlAndSayWhenAGetBodyIsLost) {
    httplib::Client client("127.0.0.1", sim_.port());
    // The form goes in the query string, so it is encoded.
    const auto result = client.Get(("/Webapi/Router?" + LocalBody(Custdata("GetAcctList", ""), true)).c_str());
    EXPECT_EQ(PayloadOf(InnerOf(ParsedBody(result))), kAllAccountSets);

    // A hand-built GET carries a body, which the library drops on arrival, and it must get a 400
    // whose message names GET.
    httplib::Request get;
    get.method = "GET";
    get.path = "/Webapi/Router";
    get.body = LocalBody(Custdata("GetAcctList", ""));
    get.set_header("Content-Type", "application/x-www-form-urlencoded;charset=UTF-8");
    const Json refused = ParsedBody(client.send(get));
    EXPECT_EQ(refused["Result"], 400);
    EXPECT_NE(refused["ErrMsg"].get<std::string>().find("GET"), std::string::npos) << refused.dump();
}

TEST_F(SimTest, ActionFailuresComeBackAsInnerResult500WithTheReason) {
    struct Case {
        const char* name;
        Json custdata;
        const char* reason;
    };
    const Case cases[] = {
        {"unknown account set", Custdata("GetData", "nope", "select 1"), "\"nope\" does not exist"},
        {"account set as a path", Custdata("GetData", "../data/RURIRA_Verova.db", "select 1"), "does not exist"},
        {"delete", Custdata("GetData", "RURIRA_Verova", "delete from t_user"), "read-only"},
        {"update", Custdata("GetData", "RURIRA_Verova", "update t_user set FName = 'x'"), "read-only"},
        {"second statement", Custdata("GetData", "RURIRA_Verova", "select 1; delete from t_user"), "one SQL statement"},
        {"attach", Custdata("GetData", "RURIRA_Verova", "attach database 'other.db' as other"), "attached"},
        {"sql error", Custdata("GetData", "RURIRA_Verova", "select * from t_nothing"), "no such table: t_nothing"},
        {"no action", Custdata("", "RURIRA_Verova"), "Action"},
        {"unknown action", Custdata("DoSomething", "RURIRA_Verova"), "unknown action \"DoSomething\""},
        {"start date of unknown set", Custdata("GetStartDateForSyncBill", "nope"), "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json outer = CallLocal(sim_, c.custdata);
        // Action failures still get an outer 200; the failure and its reason sit in the inner
        // envelope, with an empty Data.
        EXPECT_EQ(outer["Result"], 200);
        const Json inner = InnerOf(outer);
        EXPECT_EQ(inner["Result"], 500);
        EXPECT_EQ(inner["Data"], "");
        EXPECT_NE(inner["ErrMsg"].get<std::string>().find(c.reason), std::string::npos) << inner["ErrMsg"];
    }
    // Three users left and no other.db show that the refused delete, update, second statement and
    // attach did not run.
    EXPECT_EQ(PayloadOf(InnerOf(CallLocal(sim_, Custdata("GetData", "RURIRA_Verova", "select count(*) as n from t_user")))),
              Json::parse(R"([{"n": 3}])"));
    EXPECT_FALSE(std::filesystem::exists(DataDir() / "other.db"));
}

TEST_F(SimTest, WideAreaCallerReachesOnlyItsProductsAccountSets) {
    // A set outside the caller's product is reported as not existing, the same as an unknown one.
    const Json inner = InnerOf(CallWideArea(sim_, WideAreaParams{}, Custdata("GetData", "RURIRA_Stock", "select 1")));
    EXPECT_EQ(inner["Result"], 500);
    EXPECT_NE(inner["ErrMsg"].get<std::string>().find("does not exist"), std::string::npos);
}

TEST_F(SimTest, LocalRouterRefusesAnUnknownMethodAndCustdataThatIsNotJson) {
    const Json unknownMethod =
        ParsedBody(sim_.Post("/Webapi/Router", "Method=qor.other&CustData=" + Custdata("GetAcctList", "").dump()));
    // An unknown method is refused in the outer envelope itself, with 404 and no DataJson.
    EXPECT_EQ(unknownMethod, Json::parse(R"({"Result": 404, "ErrMsg": "unknown method \"qor.other\""})"));

    const Json notJson = ParsedBody(sim_.Post("/Webapi/Router", std::string("Method=") + kMethodName + "&CustData={oops"));
    EXPECT_EQ(notJson["Result"], 400);
    EXPECT_NE(notJson["ErrMsg"].get<std::string>().find("not a JSON object"), std::string::npos);
}

// Names that come from the caller reach SQL only as quoted identifiers:
// this action and member name would break out of any spliced text.
TEST_F(SimTest, PushedRecordsAreReadBackWithGetDataAndSurviveARestart) {
    const std::string action = "Bills\"; DROP TABLE t_user; --";
    const Json first = PayloadOf(InnerOf(CallLocal(
        sim_, Push(action, Json::parse(R"([{"FBillNo": "B001", "FAmount": 12.5, "F\"Note": "含 & 和 = 的备注"},
                                           {"FBillNo": "B002", "FAmount": null, "FOk": true}])")))));
    EXPECT_EQ(first["Rows"], 2);
    // A later push with a new member adds its column.
    PayloadOf(InnerOf(CallLocal(sim_, Push(action, Json::parse(R"([{"FBillNo": "B003", "FExtra": "x"}])")))));

    // The quote inside the name is doubled, as SQL quoted identifiers require, to select from the
    // pushed table.
    const std::string select = "select * from \"Bills\"\"; DROP TABLE t_user; --\" order by FBillNo";
    // Values come back as text, 12.5 as "12.5" and true as "True". Each row holds null for members
    // it never sent, including FExtra, which only the later push added.
    const Json expected = Json::parse(R"([
        {"FBillNo": "B001", "FAmount": "12.5", "F\"Note": "含 & 和 = 的备注", "FOk": null, "FExtra": null},
        {"FBillNo": "B002", "FAmount": null, "F\"Note": null, "FOk": "True", "FExtra": null},
        {"FBillNo": "B003", "FAmount": null, "F\"Note": null, "FOk": null, "FExtra": "x"}])");
    EXPECT_EQ(PayloadOf(InnerOf(CallLocal(sim_, Custdata("GetData", "RURIRA_Verova", select)))), expected);
    // t_user still has its three rows, so the action name never ran as SQL.
    EXPECT_EQ(PayloadOf(InnerOf(CallLocal(sim_, Custdata("GetData", "RURIRA_Verova", "select count(*) as n from t_user")))),
              Json::parse(R"([{"n": 3}])"));

    EXPECT_EQ(sim_.Stop(SIGTERM), 0);
    // Restarting on the same data folder and reading through the wide-area router shows the pushed
    // rows were written to disk.
    const SimProcess restarted(DataDir());
    EXPECT_EQ(PayloadOf(InnerOf(CallWideArea(restarted, WideAreaParams{}, Custdata("GetData", "RURIRA_Verova", select)))),
              expected);
}

TEST_F(SimTest, APushThatCannotBeStoredChangesNothing) {
    // The second row is not an object, so the push fails. No Mixed table exists afterwards, which
    // shows the first row was not kept either.
    const Json inner = InnerOf(CallLocal(sim_, Push("Mixed", Json::parse(R"([{"A": "1"}, "not a row"])"))));
    EXPECT_EQ(inner["Result"], 500);
    const Json tables = PayloadOf(InnerOf(CallLocal(
        sim_, Custdata("GetData", "RURIRA_Verova", "select name from sqlite_master where name = 'Mixed'"))));
    EXPECT_EQ(tables, Json::array());
}

TEST_F(SimTest, StartDateAndVersionInformation) {
    const Json start = PayloadOf(InnerOf(CallLocal(sim_, Custdata("GetStartDateForSyncBill", "RURIRA_Stock"))));
    const std::string now = tallygate::NowTimestamp();
    // The start date is the first day of the current month at midnight: the first eight characters
    // of the current timestamp followed by 01 00:00:00.
    EXPECT_EQ(start, Json({{"start", now.substr(0, 8) + "01 00:00:00"}}));

    const Json info = PayloadOf(InnerOf(CallLocal(sim_, Custdata("iGetDllInfo", ""))));
    // iGetDllInfo names the program and gives a non-empty version.
    EXPECT_EQ(info["Name"], "tallysim");
    EXPECT_FALSE(info["Version"].get<std::string>().empty());
}

// Clients compare an answer's Date with their own clock when a timestamp is
// refused: every path gives it, refusals included, in the one HTTP form.
TEST_F(SimTest, AnswersCarryTheServersDateInHttpForm) {
    WideAreaParams wrongSecret;
    // The wrong secret makes this call a refusal, which must still carry Date.
    wrongSecret.identity.client_secret = "not-the-secret";
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"/Webapi/Router", LocalBody(Custdata("GetAcctList", ""))},
        {"/Qoropenapi/router/", WideAreaBody(wrongSecret, Custdata("GetAcctList", ""))},
        {"/Zirozoriz/get_server_url", RoutingBody(Identity{})},
    };
    // The fixed-length HTTP date form: weekday, two-digit day, month name, four-digit year, time,
    // then GMT.
    const std::regex httpDate(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT)");
    for (const auto& [path, body] : calls) {
        SCOPED_TRACE(path);
        const httplib::Result result = sim_.Post(path, body);
        ASSERT_TRUE(result);
        const std::string date = result->get_header_value("Date");
        ASSERT_TRUE(std::regex_match(date, httpDate)) << date;
        std::tm utc{};
        ASSERT_NE(strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &utc), nullptr) << date;
        // The date is read as UTC with timegm and compared with this machine's clock, allowing 3
        // seconds either way.
        EXPECT_LE(std::abs(static_cast<long long>(timegm(&utc) - std::time(nullptr))), 3) << date;
    }
}

}  // namespace
}  // namespace tallysim::test
