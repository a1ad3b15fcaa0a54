/*
 * Drives the request pipeline end to end against a local HTTP server that records each posted body
 * and replies with a settable answer after a settable delay. Tests build query texts with
 * CUrlParas and send them through CallApi or CSync. They then split the recorded body back into
 * pairs with SplitQuery to check what was sent, and read PostDesc and PostAndReturn to check the
 * call's log text. SetUp shortens the request limit, starts the server, loads the store and then
 * writes local-area working settings aimed at the server. TearDown clears the event pump and the
 * thread's HTTP session.
 */
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include <tallygate/CSync.h>
#include <tallygate/Error.h>
#include <tallygate/EventPump.h>

#include "CallApi.h"
#include "CommaDecimalLocale.h"
#include "HttpSession.h"
#include "LocalServer.h"
#include "RefusingPort.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallygate {
namespace {

using namespace std::chrono_literals;

// The method name that local-area queries carry, as the expected query texts below show.
constexpr const char* kMethod = "qor.APP004088.acctplatform.AcctController.DealAcctPlatForm";

using Params = std::vector<std::pair<std::string, std::string>>;

// Splits a query text back into its pairs; custdata is the last pair and
// takes the rest of the text, whatever it holds.
Params SplitQuery(const std::string& query) {
    Params params;
    std::size_t at = 0;
    // Example: "Method=m&CustData=a&b=c" gives ("Method","m"), then ("CustData","a&b=c"). The
    // custdata name sets end to the text's size, so at passes the end and the loop stops.
    while (at <= query.size()) {
        const std::size_t eq = query.find('=', at);
        const std::string name = query.substr(at, eq - at);
        const bool last = name == "custdata" || name == "CustData";
        // For any other name, the value runs from just after '=' to the next '&' or to the end of
        // the text.
        const std::size_t end = last ? query.size() : std::min(query.find('&', eq), query.size());
        params.emplace_back(name, query.substr(eq + 1, end - eq - 1));
        at = end + 1;
    }
    return params;
}

// Returns the first pair with that name, or "<absent>", so a missing pair can be told apart from
// an empty value.
std::string Value(const Params& params, const std::string& name) {
    for (const auto& [n, v] : params) {
        if (n == name) return v;
    }
    return "<absent>";
}

// Upper-cases the hex digest so it can be compared with the access_token the wide-area query
// carries.
std::string UpperMd5(const std::string& text) {
    std::string digest = Md5Hex(text);
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digest;
}

// A platform stand-in on 127.0.0.1 that records the last body it received
// and answers with whatever the test put in answer.
class PipelineTest : public testing::Test {
protected:
    void SetUp() override {
        SetRequestLimitForTesting(500ms);
        // Records the body, then copies the answer and delay under lock_ and unlocks before
        // sleeping. A delayed reply therefore keeps the answer it started with, even if Answer
        // changes it meanwhile, which the event-pump test relies on.
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock guard(lock_);
            received_.push_back(req.body);
            const std::string answer = answer_;
            const auto delay = delay_;
            guard.unlock();
            std::this_thread::sleep_for(delay);
            res.set_content(answer, "application/json");
        };
        server_.server().Post("/Webapi/Router", handler);
        // Both router paths share the handler, so local-area and wide-area calls are both recorded
        // here.
        server_.server().Post("/Qoropenapi/router/", handler);
        server_.Start();
        EnsureStarted();  // load the (empty) store now, not over the values below
        CData& working = WorkingSettings();
        // Clears the working settings and then sets every field the tests use, so each test starts
        // from the same values.
        working.Clear();
        working.Channel = eLAN;
        working.APISvrIP = "127.0.0.1";
        working.APISvrPort = std::to_string(server_.port());
        working.DBServerIP = "db.local";
        working.AccountDB = "demo_db";
        working.eid = "100001";
        working.client_id = "cid";
        working.client_secret = "TopSecretValue";
        working.auth_token = "TokenValue42";
        working.netid = "net-1";
        // Pointing SSHServerIP at this server lets wide-area calls reach the handler as well.
        working.SSHServerIP = server_.Url();
    }
    void TearDown() override {
        // Removes any pump that ACallFromTheEventPumpWorksWhileAnotherWaits installed, so it does
        // not fire in later tests.
        SetEventPump(nullptr);
        Context().http.reset();
    }

    void Answer(const std::string& text, std::chrono::milliseconds delay = 0ms) {
        std::lock_guard guard(lock_);
        answer_ = text;
        delay_ = delay;
    }
    std::vector<std::string> Received() {
        std::lock_guard guard(lock_);
        return received_;
    }
    // Parses the CustData pair of the last body. Wide-area queries name it "custdata". With no
    // body received, it returns a null Json.
    Json SentCustData(const std::string& name = "CustData") {
        const auto received = Received();
        return received.empty() ? Json() : ParseJson(Value(SplitQuery(received.back()), name));
    }

    test::LocalServer server_;
    std::mutex lock_;
    std::string answer_ = R"({"code":200,"data":{"Result":200,"Data":"[]"}})";
    std::chrono::milliseconds delay_{0};
    std::vector<std::string> received_;
};

// GetParas joins Method and CustData without encoding and copies the same text into PostDesc, with
// "\r\n" before "&CustData". Text that is not JSON passes through as it is.
TEST_F(PipelineTest, LocalQueryTextIsMethodAndCustData) {
    CUrlParas paras;
    EXPECT_EQ(paras.GetParas("{\"a\":1}"), std::string("Method=") + kMethod + "&CustData={\"a\":1}");
    EXPECT_EQ(WorkingSettings().PostDesc, std::string("Method=") + kMethod + "\r\n&CustData={\"a\":1}");
    EXPECT_EQ(paras.GetParas("not json & = "), std::string("Method=") + kMethod + "&CustData=not json & = ");

    // With Encode on, both values are URL-encoded. For example, {"a":"b c"} becomes
    // %7B%22a%22%3A%22b%20c%22%7D.
    WorkingSettings().Encode = true;
    EXPECT_EQ(paras.GetParas("{\"a\":\"b c\"}"), "Method=" + UrlEncode(kMethod) + "&CustData=%7B%22a%22%3A%22b%20c%22%7D");
    EXPECT_EQ(WorkingSettings().PostDesc, "Method=" + UrlEncode(kMethod) + "\r\n&CustData=%7B%22a%22%3A%22b%20c%22%7D");
}

// A wide-area query has nine pairs in a fixed order. ver is "2.0" although Ver was set to "9.9".
// access_token is the upper-case MD5 of timestamp, client_id, client_secret, auth_token and state
// joined in that order, so neither the secret nor the token appears in the query or PostDesc.
TEST_F(PipelineTest, WideAreaQueryTextIsSignedAndCarriesNoSecret) {
    WorkingSettings().Channel = eWAN;
    CSync sync;
    sync.ResetParas();
    CUrlParas& paras = *sync.UrlParas();
    paras.Ver = "9.9";
    const std::string query = paras.GetParas("{}");
    const Params params = SplitQuery(query);
    std::vector<std::string> names;
    for (const auto& [name, value] : params) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"eid", "netid", "client_id", "method", "timestamp", "ver",
                                               "access_token", "state", "custdata"}));
    EXPECT_EQ(Value(params, "eid"), "100001");
    EXPECT_EQ(Value(params, "netid"), "net-1");
    EXPECT_EQ(Value(params, "method"), kMethod);
    EXPECT_EQ(Value(params, "ver"), "2.0");
    EXPECT_TRUE(std::regex_match(Value(params, "timestamp"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_TRUE(std::regex_match(Value(params, "state"), std::regex("[a-zA-Z0-9]{16}")));
    EXPECT_EQ(Value(params, "access_token"),
              UpperMd5(Value(params, "timestamp") + "cid" + "TopSecretValue" + "TokenValue42" + Value(params, "state")));
    for (const std::string& text : {query, WorkingSettings().PostDesc}) {
        EXPECT_EQ(text.find("TopSecretValue"), std::string::npos);
        EXPECT_EQ(text.find("TokenValue42"), std::string::npos);
    }
    // Each GetParas draws a new 16-character state, so two queries built in a row differ in it.
    EXPECT_NE(Value(SplitQuery(paras.GetParas("{}")), "state"), Value(params, "state"));
}

TEST_F(PipelineTest, EmptyCustDataSendsTheEnvelopeText) {
    CUrlParas paras;
    paras.CustData->Data->Action = "Ping";
    // With no text given, CustData is the envelope's own toString output.
    EXPECT_EQ(Value(SplitQuery(paras.GetParas()), "CustData"), paras.CustData->toString());
}

// Code and Result may be numbers or strings. "200 OK" and " 200 " read as 200, while "200x", "404
// not found", "0xC8" and "inf" fail. A DataJson string may stand in for data. An empty or missing
// Data gives null.
TEST_F(PipelineTest, CallApiUnwrapsEveryKindOfAnswer) {
    struct Case {
        const char* answer;
        bool ok;
        const char* error;
        bool timed;
        const char* data;  // JSON text of oRtnData
    } const cases[] = {
        {R"({"code":200,"data":{"Result":200,"Data":"{\"k\":1}"}})", true, "", true, R"({"k":1})"},
        {R"({"code":"200","data":{"Result":"200","Data":"[1,2]"}})", true, "", true, "[1,2]"},
        {R"({"Result":200,"DataJson":"{\"Result\":200,\"Data\":\"{}\"}"})", true, "", true, "{}"},
        {R"({"code":200,"data":{"Result":200,"Data":""}})", true, "", true, "null"},
        {R"({"code":200,"data":{"Result":200}})", true, "", true, "null"},
        {"", false, "发送请求失败！", false, "null"},
        {"<html>oops</html>", false, "API接口返回格式无法识别的数据（不是JSON数据）,返回数据如下：\r\n<html>oops</html>",
         false, "null"},
        {"[1]", false, "API接口返回格式无法识别的数据（不是JSON数据）,返回数据如下：\r\n[1]", false, "null"},
        {R"({"msg":"x"})", false, "返回数据不规范，找不到特定字段code或Result", false, "null"},
        {R"({"code":500,"ErrMsg":"服务器忙"})", false, "服务器忙", true, "null"},
        {R"({"code":"404 not found"})", false, "", true, "null"},
        {R"({"code":200})", false, "返回数据不规范，找不到特定字段code或Result", false, "null"},
        {R"({"code":200,"data":[1]})", false, "数据格式错误的data", true, "null"},
        {R"({"Result":200,"DataJson":5})", false, "数据格式错误的DataJson", true, "null"},
        {R"({"code":200,"data":" {\"Result\":200}"})", false, "数据格式错误的data", true, "null"},
        {R"({"code":200,"data":{"Result":500,"ErrMsg":"对象名无效"}})", false, "对象名无效", true, "null"},
        {R"({"code":200,"data":{"Result":"200x"}})", false, "", true, "null"},
        {R"({"code":"200 OK","data":{"Result":" 200 ","Data":"[]"}})", true, "", true, "[]"},
        {R"({"code":"0xC8","ErrMsg":"hex"})", false, "hex", true, "null"},
        {R"({"code":200,"data":{"Result":"0xC8","ErrMsg":"hex inside"}})", false, "hex inside", true, "null"},
        {R"({"code":"inf","ErrMsg":"no number"})", false, "no number", true, "null"},
    };
    for (const Case& c : cases) {
        Answer(c.answer);
        Json data = Json::object();
        // error and data start stale, so each row shows that CallApi overwrites both, even on
        // success, where error becomes "" and data null or the payload.
        std::string error = "stale";
        EXPECT_EQ(CallApi("Method=m&CustData={}", data, error, "shown"), c.ok) << c.answer;
        EXPECT_EQ(error, c.error) << c.answer;
        EXPECT_EQ(data.dump(), c.data) << c.answer;
        EXPECT_FALSE(LastPayloadUnreadable()) << "no \"Data\" or an empty one is no unreadable payload: " << c.answer;
        const std::string& text = WorkingSettings().PostAndReturn;
        // Every answer is logged after the return marker. The elapsed-time line is missing only
        // for the empty answer, the non-JSON answers and the rows without a usable code or Result
        // field.
        EXPECT_EQ(text.find("耗费时间:") != std::string::npos, c.timed) << c.answer;
        EXPECT_NE(text.find("\r\n返回:\r\n" + std::string(c.answer)), std::string::npos) << c.answer;
    }
}

TEST_F(PipelineTest, StatusNumbersReadTheSameInACommaDecimalLocale) {
    // The table fixes the outcomes for dotted and comma forms, and these must hold while the
    // comma-decimal locale is active.
    const test::CommaDecimalLocale german;
    const std::pair<const char*, bool> cases[] = {
        {R"({"code":"200.5","ErrMsg":"","data":{"Result":200}})", false},
        {R"({"code":"200,5","ErrMsg":"","data":{"Result":200}})", true},
        {R"({"code":200,"data":{"Result":"200.0"}})", true},
        {R"({"code":200,"data":{"Result":"200,0"}})", false},
    };
    for (const auto& [answer, ok] : cases) {
        Answer(answer);
        Json data;
        std::string error;
        EXPECT_EQ(CallApi("Method=m&CustData={}", data, error, ""), ok) << answer;
    }
}

TEST_F(PipelineTest, DeeplyNestedAnswersAreRefusedNotFollowed) {
    // 100000 nested brackets. Nesting in the outer JSON makes the answer count as not JSON.
    // Nesting inside the data string counts as malformed data. Inside a Data string, the call
    // succeeds with null data and LastPayloadUnreadable set. As ErrMsg text, the nesting becomes
    // the error verbatim.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string notJson = "API接口返回格式无法识别的数据（不是JSON数据）,返回数据如下：\r\n";
    struct Case {
        std::string answer;
        bool ok;
        std::string error;  // the start of sErrMsg
    } const cases[] = {
        {R"({"code":500,"ErrMsg":)" + deep + "}", false, notJson},
        {R"({"code":200,"data":{"Result":500,"ErrMsg":)" + deep + "}}", false, notJson},
        {R"({"code":200,"data":{"Result":200,"Data":)" + deep + "}}", false, notJson},
        {R"({"code":200,"data":"{\"Result\":500,\"ErrMsg\":)" + deep + R"(}"})", false, "数据格式错误的data"},
        {R"({"code":200,"data":{"Result":200,"Data":")" + deep + R"("}})", true, ""},
        {R"({"code":200,"data":{"Result":500,"ErrMsg":")" + deep + R"("}})", false, deep},
    };
    for (const Case& c : cases) {
        Answer(c.answer);
        Json data = Json::object();
        std::string error;
        EXPECT_EQ(CallApi("Method=m&CustData={}", data, error, ""), c.ok) << c.answer.substr(0, 60);
        EXPECT_TRUE(error.starts_with(c.error)) << c.answer.substr(0, 60);
        EXPECT_TRUE(data.is_null()) << "a payload nested that deep is no object";
        EXPECT_EQ(LastPayloadUnreadable(), c.ok) << "a call that succeeds here had a \"Data\" it could not read";
    }
}

TEST_F(PipelineTest, NoRouteSendsNothing) {
    // None of these channel values has a route, so CallApi fails before sending and blanks the
    // stale PostAndReturn.
    for (int channel : {0, 3, -1}) {
        WorkingSettings().Channel = static_cast<ChannelType>(channel);
        WorkingSettings().PostAndReturn = "old";
        Json data;
        std::string error;
        EXPECT_FALSE(CallApi("x", data, error, ""));
        EXPECT_EQ(error, "无路由！");
        EXPECT_EQ(WorkingSettings().PostAndReturn, "");
    }
    EXPECT_TRUE(Received().empty());
}

TEST_F(PipelineTest, PostAndReturnTellsTheWholeCall) {
    const std::string answer = R"({"code":200,"data":{"Result":200,"Data":"[{\"id\":1}]"}})";
    Answer(answer);
    CSync sync;
    Json rows;
    ASSERT_TRUE(sync.GetData("select 1", &rows));
    // The log reads: URL, posted text, raw answer, unwrapped Data, then the elapsed seconds. The
    // regex requires the whole seconds to be 0 with at most three decimals, so the call must
    // finish in under a second.
    const std::string expectedStart = "Post Url:http://127.0.0.1:" + std::to_string(server_.port()) +
                                      "/Webapi/Router\r\nPost数据:\r\n" + sync.PostDesc() + "\r\n返回:\r\n" + answer +
                                      "\r\n返回中的Data:[{\"id\":1}]\r\n耗费时间:";
    const std::string text = sync.PostAndReturn();
    ASSERT_TRUE(text.starts_with(expectedStart)) << text;
    EXPECT_TRUE(std::regex_match(text.substr(expectedStart.size()), std::regex(R"(0(\.\d{1,3})?秒\r\n\r\n)")))
        << text.substr(expectedStart.size());
    EXPECT_EQ(rows.dump(), R"([{"id":1}])");
}

TEST_F(PipelineTest, GetDataCarriesTheQueryOnEachChannel) {
    CSync sync;
    // On the local area the body has exactly two pairs, and CustData carries AccountDB plus a Data
    // object with Action, Sql and DBServerIP.
    ASSERT_TRUE(sync.GetData("select * from t_user"));
    const Params lan = SplitQuery(Received().back());
    ASSERT_EQ(lan.size(), 2u);
    EXPECT_EQ(lan[0].first, "Method");
    const Json body = SentCustData();
    EXPECT_EQ(body["AccountDB"], "demo_db");
    EXPECT_EQ(body["Data"]["Action"], "GetData");
    EXPECT_EQ(body["Data"]["Sql"], "select * from t_user");
    EXPECT_EQ(body["Data"]["DBServerIP"], "db.local");

    WorkingSettings().Channel = eWAN;
    ASSERT_TRUE(sync.GetData("select 2"));
    const Json wide = SentCustData("custdata");
    // On the wide area, DBServerIP is sent empty. After NoValNoField(true) the empty field is left
    // out altogether.
    EXPECT_EQ(wide["Data"]["DBServerIP"], "");
    EXPECT_EQ(wide["Data"]["Sql"], "select 2");
    sync.NoValNoField(true);
    ASSERT_TRUE(sync.GetData("select 3"));
    EXPECT_FALSE(SentCustData("custdata")["Data"].contains("DBServerIP"));
}

// Handlers get (tag, message) only for failed GetData and SendData calls that have a non-empty
// tag. An empty tag, GetAcctList, SendCustData and successes raise nothing.
TEST_F(PipelineTest, OnMsgReportsTaggedFailuresOfSendDataAndGetDataOnly) {
    Answer(R"({"code":500,"ErrMsg":"拒绝"})");
    CSync sync;
    std::vector<std::pair<std::string, std::string>> events;
    sync.OnMsg([&](const std::string& tag, const std::string& msg) { events.emplace_back(tag, msg); });
    std::string error;
    EXPECT_FALSE(sync.GetData("select 1", nullptr, &error, "query-tag"));
    EXPECT_FALSE(sync.GetData("select 1", nullptr, &error, ""));
    std::string query;
    EXPECT_FALSE(sync.SendData(&query, nullptr, &error, "send-tag"));
    EXPECT_FALSE(sync.GetAcctList(nullptr, &error));
    EXPECT_FALSE(sync.SendCustData("{}", nullptr, &error));
    Answer(R"({"code":200,"data":{"Result":200}})");
    EXPECT_TRUE(sync.GetData("select 1", nullptr, &error, "quiet-on-success"));
    EXPECT_EQ(events, (std::vector<std::pair<std::string, std::string>>{{"query-tag", "拒绝"}, {"send-tag", "拒绝"}}));
}

// On the first delivery, "first" removes "second" before its turn and adds 100 handlers that wait
// until the next delivery. "self" removes itself twice, and the repeated removal has no effect.
// The second delivery calls "first" plus the 100 new handlers, 101 calls in all.
TEST_F(PipelineTest, OnMsgHandlersMaySubscribeAndUnsubscribeDuringDelivery) {
    Answer(R"({"code":500,"ErrMsg":"拒绝"})");
    CSync sync;
    std::vector<std::string> calls;
    CSync::Subscription second = 0, self = 0;
    sync.OnMsg([&](const std::string&, const std::string&) {
        calls.push_back("first");
        // Many new subscribers: the list grows (and moves) while it is walked.
        for (int i = 0; i < 100; ++i) sync.OnMsg([&](const std::string&, const std::string&) { calls.push_back("new"); });
        sync.RemoveOnMsg(second);
    });
    second = sync.OnMsg([&](const std::string&, const std::string&) { calls.push_back("second"); });
    self = sync.OnMsg([&](const std::string&, const std::string&) {
        calls.push_back("self");
        sync.RemoveOnMsg(self);
        sync.RemoveOnMsg(self);
    });
    EXPECT_FALSE(sync.GetData("select 1", nullptr, nullptr, "tag"));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self"}))
        << "removed before its turn: not called; added during delivery: next time";
    calls.clear();
    EXPECT_FALSE(sync.GetData("select 1", nullptr, nullptr, "tag"));
    EXPECT_EQ(calls.size(), 101u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "new"), 100);
}

TEST_F(PipelineTest, ResultsAreEmptiedAlsoWhenTheCallRaises) {
    // The space makes the router URL unusable. Each call below throws Error, but only after
    // emptying data and error, and nothing reaches the server.
    WorkingSettings().APISvrIP = "http://exa mple";  // a router URL that cannot be sent
    CSync sync;
    const std::function<bool(Json*, std::string*)> calls[] = {
        [&](Json* data, std::string* error) { return sync.GetData("select 1", data, error, "tag"); },
        [&](Json* data, std::string* error) { return sync.GetAcctList(data, error); },
        [&](Json* data, std::string* error) { return sync.SendCustData("{}", data, error); },
        [&](Json* data, std::string* error) {
            std::string query = "Method=m";
            return sync.SendData(&query, data, error);
        },
    };
    for (const auto& call : calls) {
        Json data = ParseJson(R"({"stale":1})");
        std::string error = "stale";
        EXPECT_THROW(call(&data, &error), Error);
        EXPECT_TRUE(data.is_null());
        EXPECT_EQ(error, "");
    }
    DateTime start{};
    std::string error = "stale";
    // GetStartDateForSyncBill also empties error before it throws.
    EXPECT_THROW(sync.GetStartDateForSyncBill(start, &error), Error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(Received().empty());
}

TEST_F(PipelineTest, ANetworkFailureIsAFalseResult) {
    // Connections to this port are refused. The call returns false rather than throwing, adds
    // detail after the send-failure line, nulls data and still notifies the tagged handler.
    const test::RefusingPort closed;
    WorkingSettings().APISvrPort = std::to_string(closed.port());
    CSync sync;
    std::vector<std::string> events;
    sync.OnMsg([&](const std::string& tag, const std::string&) { events.push_back(tag); });
    Json data = ParseJson("[1]");
    std::string error;
    EXPECT_FALSE(sync.GetData("select 1", &data, &error, "tag"));
    EXPECT_TRUE(error.starts_with("发送请求失败！\r\n")) << error;
    EXPECT_GT(error.size(), std::string("发送请求失败！\r\n").size());
    EXPECT_TRUE(data.is_null());
    EXPECT_EQ(events, std::vector<std::string>{"tag"});
}

TEST_F(PipelineTest, SendDataBuildsAnEmptyQueryOrPostsTheGivenOneUnchanged) {
    CSync sync;
    // An empty query is filled with a default one, written back into the argument and posted. A
    // non-empty query is posted and logged unchanged. Passing no argument also succeeds.
    std::string query;
    ASSERT_TRUE(sync.SendData(&query));
    EXPECT_TRUE(query.starts_with(std::string("Method=") + kMethod + "&CustData={")) << query;
    EXPECT_EQ(Received().back(), query);

    std::string own = "Method=custom&CustData=raw text";
    ASSERT_TRUE(sync.SendData(&own));
    EXPECT_EQ(Received().back(), "Method=custom&CustData=raw text");
    EXPECT_NE(sync.PostAndReturn().find("Post数据:\r\nMethod=custom&CustData=raw text\r\n返回:"), std::string::npos);
    EXPECT_TRUE(sync.SendData());
}

TEST_F(PipelineTest, SendCustDataWithEmptyTextPostsTheFreshEnvelope) {
    CSync sync;
    // SendCustData with no text ignores this edit and posts a new envelope with the default
    // ProductID, the working AccountDB and an empty Action.
    sync.UrlParas()->CustData->ProductID = "ignored: the call starts afresh";
    ASSERT_TRUE(sync.SendCustData());
    const Json body = SentCustData();
    EXPECT_EQ(body["ProductID"], "S1S013S001");
    EXPECT_EQ(body["AccountDB"], "demo_db");
    EXPECT_EQ(body["Data"]["Action"], "");
    EXPECT_EQ(Value(SplitQuery(Received().back()), "Method"), kMethod);
}

TEST_F(PipelineTest, StartDateReadsThePlatformsDateTexts) {
    using namespace std::chrono;
    // A "start" date or date-time sets start. With no "start", the call returns false and leaves
    // start as it was. error is emptied in every case. A date that is malformed or impossible
    // makes the call throw, again leaving start unchanged.
    const DateTime untouched = local_days(year(2000) / 1 / 1);
    struct Case {
        const char* data;
        bool ok;
        DateTime expected;
    } const cases[] = {
        {R"({\"start\":\"2026-12-01\"})", true, local_days(year(2026) / 12 / 1)},
        {R"({\"start\":\"2026-12-01 08:30:05\"})", true, local_days(year(2026) / 12 / 1) + 8h + 30min + 5s},
        {R"({\"other\":1})", false, untouched},
    };
    CSync sync;
    for (const Case& c : cases) {
        Answer(std::string(R"({"code":200,"data":{"Result":200,"Data":")") + c.data + "\"}}");
        DateTime start = untouched;
        std::string error = "stale";
        EXPECT_EQ(sync.GetStartDateForSyncBill(start, &error), c.ok) << c.data;
        EXPECT_EQ(start, c.expected) << c.data;
        EXPECT_EQ(error, "") << c.data;
        EXPECT_EQ(SentCustData()["Data"]["Action"], "GetStartDateForSyncBill");
    }
    for (const char* bad : {"tomorrow", "2026-13-01", "2026-02-30", "12/01/2026"}) {
        Answer(std::string(R"({"code":200,"data":{"Result":200,"Data":"{\"start\":\")") + bad + "\\\"}\"}}");
        DateTime start = untouched;
        EXPECT_THROW(sync.GetStartDateForSyncBill(start), Error) << bad;
        EXPECT_EQ(start, untouched);
    }
}

// ReplaceCustData sets AccountDB from the working settings. It adds DBServerIP on the local area
// and drops it on the wide area, and drops an empty Sql. With async on, it adds Async true if
// absent; with async off, it drops Async. A non-object Data keeps only the AccountDB change, and a
// non-object or null custdata is left alone.
TEST_F(PipelineTest, ReplaceCustDataAdaptsToTheWorkingSettings) {
    struct Case {
        ChannelType channel;
        bool async;
        const char* before;
        const char* after;
    } const cases[] = {
        {eLAN, true, R"({"AccountDB":"x","Data":{"Sql":"","Action":"A"}})",
         R"({"AccountDB":"demo_db","Data":{"Action":"A","DBServerIP":"db.local","Async":true}})"},
        {eLAN, true, R"({"Data":{"Async":false}})", R"({"Data":{"Async":false,"DBServerIP":"db.local"},"AccountDB":"demo_db"})"},
        {eLAN, false, R"({"Data":{"Async":true,"Sql":"select 1"}})",
         R"({"Data":{"Sql":"select 1","DBServerIP":"db.local"},"AccountDB":"demo_db"})"},
        {eWAN, false, R"({"Data":{"DBServerIP":"10.0.0.1"}})", R"({"Data":{},"AccountDB":"demo_db"})"},
        {eWAN, false, R"({"Data":"not an object"})", R"({"Data":"not an object","AccountDB":"demo_db"})"},
        {eWAN, false, "[1,2]", "[1,2]"},
    };
    CSync sync;
    for (const Case& c : cases) {
        WorkingSettings().Channel = c.channel;
        WorkingSettings().async = c.async;
        Json custdata = ParseJson(c.before);
        sync.ReplaceCustData(custdata);
        EXPECT_EQ(custdata.dump(), c.after) << c.before;
    }
    Json none;
    sync.ReplaceCustData(none);
    EXPECT_TRUE(none.is_null());
}

TEST_F(PipelineTest, ResetParasFillsTheBuilderFromTheWorkingSettings) {
    CSync sync;
    WorkingSettings().Channel = eWAN;
    // On the wide area, ResetParas fills eid and client_secret and leaves DBServerIP empty. On the
    // local area, it empties eid and client_id and fills DBServerIP and AccountDB.
    sync.ResetParas();
    EXPECT_EQ(sync.UrlParas()->eid(), "100001");
    EXPECT_EQ(sync.UrlParas()->client_secret, "TopSecretValue");
    EXPECT_EQ(sync.UrlParas()->CustData->Data->DBServerIP, "");
    WorkingSettings().Channel = eLAN;
    sync.ResetParas();
    EXPECT_EQ(sync.UrlParas()->eid(), "");
    EXPECT_EQ(sync.UrlParas()->client_id, "");
    EXPECT_EQ(sync.UrlParas()->CustData->Data->DBServerIP, "db.local");
    EXPECT_EQ(sync.UrlParas()->CustData->AccountDB, "demo_db");
}

TEST_F(PipelineTest, SecretsStayOutOfEveryTextTheCallLeaves) {
    WorkingSettings().Channel = eWAN;
    Answer(R"({"code":401,"ErrMsg":"签名错误"})");
    CSync sync;
    std::string error;
    // A 401 refusal on the wide area. The secret and token must appear in none of the texts the
    // call leaves: log, PostDesc, error and posted body.
    EXPECT_FALSE(sync.GetData("select 1", nullptr, &error));
    for (const std::string& text : {sync.PostAndReturn(), sync.PostDesc(), error, Received().back()}) {
        EXPECT_EQ(text.find("TopSecretValue"), std::string::npos) << text;
        EXPECT_EQ(text.find("TokenValue42"), std::string::npos) << text;
    }
}

TEST_F(PipelineTest, ACallFromTheEventPumpWorksWhileAnotherWaits) {
    Answer(R"({"code":200,"data":{"Result":200,"Data":"[\"answer\"]"}})", 200ms);
    CSync outer, inner;
    bool innerOk = false;
    Json innerData;
    bool nested = false;
    // The pump runs while the outer call waits on its 200 ms reply. Once the server has recorded
    // the outer body, it switches the answer and makes one inner call, guarded by nested. The
    // outer reply keeps its own answer because the handler copied it before sleeping.
    SetEventPump([&] {
        // Wait until the server has taken the outer call's answer.
        if (nested || Received().empty()) return;
        nested = true;
        Answer(R"({"code":200,"data":{"Result":200,"Data":"[\"inner\"]"}})");
        innerOk = inner.GetAcctList(&innerData);
    });
    Json outerData;
    EXPECT_TRUE(outer.GetData("select 1", &outerData));
    EXPECT_TRUE(innerOk);
    EXPECT_EQ(innerData.dump(), R"(["inner"])");
    EXPECT_EQ(outerData.dump(), R"(["answer"])");
    // The inner call rebuilt the text; the outer call's answer lines follow it.
    const std::string text = outer.PostAndReturn();
    EXPECT_TRUE(text.starts_with("Post Url:")) << text;
    EXPECT_LT(text.find("返回中的Data:[\"inner\"]"), text.find("返回中的Data:[\"answer\"]")) << text;
}

}  // namespace
}  // namespace tallygate
