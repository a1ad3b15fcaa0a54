// What a program without a screen relies on: settings it can set and that
// are checked, a kind for every failure, the time limit and the retries of
// reads, and the wide-area product chosen through the routing service.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <tallygate/CSync.h>
#include <tallygate/Routing.h>
#include <tallygate/Settings.h>

#include "HttpSession.h"
#include "LocalServer.h"
#include "RefusingPort.h"
#include "RoutingServiceStub.h"
#include "Settings.h"
#include "ThreadContext.h"

namespace tallygate {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Default reply body: a success envelope whose inner Data is the JSON text "[1]", so a read that
// gets it yields the array [1], as ReadsAreTriedAgainAndPushesNever checks.
constexpr const char* kRows = R"({"code":200,"data":{"Result":200,"Data":"[1]"}})";

// Writes four saved settings with mixed letter case and loose text forms, then checks what comes
// back: keys match whatever their case, values come back in their stored form, and a missing key
// reads as its default.
TEST(SavedSettings, AreCheckedAndStoredInTheirOwnFormOrNotAtAll) {
    WriteSavedSettings({{"channel", "1"}, {"APISvrPort", "8080"}, {"async", "true"}, {"Timeout", "2.5"}});
    EXPECT_EQ(ReadSetting("Channel"), "1") << "a key is found whatever its letter case";
    // The stored form is the normalized one, so the "true" written above comes back as "True".
    EXPECT_EQ(ReadSetting("async"), "True");
    EXPECT_EQ(ReadSavedSetting(keys::Timeout), "2.5");
    EXPECT_EQ(ReadSavedSetting(keys::Retries), "0") << "a key the store lacks reads as its default";
    EXPECT_EQ(WorkingSettings().APISvrPort, "8080") << "the thread's settings are loaded again";
    EXPECT_EQ(ReadWorkingSetting(keys::Timeout), "2.5");

    // Each row pairs a value the checks must refuse with a fragment that the SettingsError message
    // must contain. The last two rows show that a misspelled key, or a key that is only a working
    // setting, is refused as unknown, with the known names listed.
    const struct {
        const char* key;
        const char* value;
        const char* says;
    } refused[] = {
        {"Channel", "abc", "Channel takes 0, 1"},
        {"Channel", "3", "Channel takes"},
        {"APISvrPort", "abc", "APISvrPort takes a port number"},
        {"APISvrPort", "0", "APISvrPort takes"},
        {"APISvrPort", "65536", "APISvrPort takes"},
        {"Encode", "yes", "Encode takes True or False"},
        {"Timeout", "0", "Timeout takes seconds"},
        {"Retries", "11", "Retries takes a whole number"},
        {"RoutingServiceUrl", "127.0.0.1:10001", "RoutingServiceUrl takes an http://"},
        {"Chanel", "1", "unknown setting \"Chanel\"; known settings: Channel, DBServerIP"},
        {"netid", "n", "unknown setting \"netid\""},  // working only, never stored
    };
    // Each batch pairs a valid AccountDB with the bad value, so the checks below show that the
    // whole batch is refused, not just the bad key.
    for (const auto& c : refused) {
        try {
            WriteSavedSettings({{"AccountDB", "changed"}, {c.key, c.value}});
            ADD_FAILURE() << c.key << "=" << c.value << " was taken";
        } catch (const SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        // AccountDB must still be absent and APISvrPort must still hold 8080 from the first write,
        // so a refused batch leaves the store as it was.
        EXPECT_EQ(ReadSetting("AccountDB", "none"), "none") << "nothing is stored beside a bad value";
        EXPECT_EQ(ReadSetting("APISvrPort"), "8080");
    }
}

// Working settings take effect in the thread context: FailFastOnHttpError "1" sets
// failFastOnHttpError. They are checked like saved ones, and RoutingServiceUrl is no working key,
// so reading it throws.
TEST(WorkingSettings, AreCheckedAndStayOnTheirThread) {
    const std::string stored = ReadSetting("APISvrPort", "unset");
    WriteWorkingSetting(keys::APISvrPort, "10002");
    WriteWorkingSetting(keys::netid, "n1");
    WriteWorkingSetting(keys::FailFastOnHttpError, "1");
    EXPECT_EQ(ReadWorkingSetting(keys::APISvrPort), "10002");
    EXPECT_EQ(ReadWorkingSetting(keys::netid), "n1");
    EXPECT_TRUE(Context().failFastOnHttpError);
    EXPECT_THROW(WriteWorkingSetting(keys::APISvrPort, "port"), SettingsError);
    EXPECT_THROW(ReadWorkingSetting(keys::RoutingServiceUrl), SettingsError);
    EXPECT_EQ(ReadSetting("APISvrPort", "unset"), stored) << "the store is not touched";
    // A new thread has its own working settings, so the port written on this thread is not seen
    // there.
    std::thread([] { EXPECT_NE(ReadWorkingSetting(keys::APISvrPort), "10002"); }).join();
}

// WriteSetting stores "many" unchecked, so LoadSettings meets the bad value and throws. A checked
// write of "2" then repairs the store and updates readRetries in the thread context.
TEST(SavedSettings, ABadStoredPolicyStopsTheLoaderAndCanBeFixed) {
    WriteSetting("Retries", "many");
    EXPECT_THROW(LoadSettings(), Error);
    WriteSavedSettings({{"Retries", "2"}});
    EXPECT_EQ(Context().readRetries, 2);
}

// A router on 127.0.0.1 that answers each request with the next reply the
// test queued (status, delay, body), then with rows.
class CallPolicyTest : public testing::Test {
protected:
    // Defaults give an immediate 200 reply with kRows, which is also what the handler sends once
    // the queue is empty.
    struct Reply {
        int status = 200;
        std::chrono::milliseconds delay{0};
        std::string body = kRows;
    };

    // The handler counts each request and pops the next queued reply under lock_. It releases the
    // lock before sleeping, so Queue and Requests on the test thread are not held up by a delayed
    // reply.
    void SetUp() override {
        server_.server().Post("/Webapi/Router", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock guard(lock_);
            ++requests_;
            Reply reply;
            if (!replies_.empty()) {
                reply = replies_.front();
                replies_.pop_front();
            }
            guard.unlock();
            std::this_thread::sleep_for(reply.delay);
            res.status = reply.status;
            res.set_content(reply.body, "application/json");
        });
        server_.Start();
        // Timeout 0.4 s lies between a 0 ms reply and a 1000 ms one, so every 1000 ms Reply runs
        // past the limit. Retries 0 means a single try unless a test raises it.
        WriteWorkingSetting(keys::Channel, "1");
        WriteWorkingSetting(keys::APISvrPort, std::to_string(server_.port()));
        WriteWorkingSetting(keys::AccountDB, "demo");
        WriteWorkingSetting(keys::Timeout, "0.4");
        WriteWorkingSetting(keys::Retries, "0");
    }
    // Drops the HTTP session held in the thread context, because server_ goes away with the
    // fixture.
    void TearDown() override { Context().http.reset(); }

    void Queue(Reply reply) {
        std::lock_guard guard(lock_);
        replies_.push_back(std::move(reply));
    }
    int Requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }

    test::LocalServer server_;
    std::mutex lock_;
    std::deque<Reply> replies_;
    int requests_ = 0;
    CSync sync_;
};

// Each case queues one reply and checks the kind, HTTP status, platform code and text kept in
// LastError. httpStatus is 200 when a refusal comes inside a 200 body, and 0 for a timeout, where
// no answer arrived.
TEST_F(CallPolicyTest, EveryFailureHasItsKind) {
    const struct {
        const char* name;
        Reply reply;
        bool failFast;
        ErrorKind kind;
        long status;
        const char* code;
        const char* text;
    } cases[] = {
        {"refusal", {200, 0ms, R"({"code":500,"ErrMsg":"拒绝"})"}, false, ErrorKind::Platform, 200, "500", "拒绝"},
        {"inner refusal", {200, 0ms, R"({"code":200,"data":{"Result":"301","ErrMsg":"表不存在"}})"}, false,
         ErrorKind::Platform, 200, "301", "表不存在"},
        {"delay past Timeout", {200, 1000ms, kRows}, false, ErrorKind::Timeout, 0, "", "发送请求超时！"},
        {"503 waits", {503, 0ms, "busy"}, false, ErrorKind::HttpStatus, 503, "", "发送请求超时！"},
        {"503 fails fast", {503, 0ms, "busy"}, true, ErrorKind::HttpStatus, 503, "",
         "服务器的回答不是200，HTTP状态码：503"},
    };
    for (const auto& c : cases) {
        WriteWorkingSetting(keys::FailFastOnHttpError, c.failFast ? "True" : "False");
        Queue(c.reply);
        std::string error;
        const Clock::time_point started = Clock::now();
        EXPECT_FALSE(sync_.GetData("select 1", nullptr, &error)) << c.name;
        const CallError& last = sync_.LastError();
        EXPECT_EQ(last.kind, c.kind) << c.name << ": " << KindName(last.kind);
        EXPECT_EQ(last.httpStatus, c.status) << c.name;
        EXPECT_EQ(last.code, c.code) << c.name;
        EXPECT_EQ(error, c.text) << c.name;
        EXPECT_EQ(last.text, error) << c.name;
        // Only the fail-fast case is timed. With FailFastOnHttpError off, the 503 case ends with
        // the same text as the timeout case, although its kind stays HttpStatus. With it on, the
        // call must return well under 300 ms.
        if (c.failFast) {
            EXPECT_LT(Clock::now() - started, 300ms) << "a fast failure does not wait for the limit";
        }
    }
    // The queue is empty now, so the handler answers with kRows, and a success resets LastError to
    // None.
    EXPECT_TRUE(sync_.GetData("select 1"));
    EXPECT_EQ(sync_.LastError().kind, ErrorKind::None);
}

TEST_F(CallPolicyTest, AStoppedServerIsATransportFailureAndAMissingProductIsUsage) {
    const test::RefusingPort closed;
    WriteWorkingSetting(keys::APISvrPort, std::to_string(closed.port()));
    EXPECT_FALSE(sync_.GetData("select 1"));
    EXPECT_EQ(sync_.LastError().kind, ErrorKind::Transport);

    // Channel 2 with an empty SSHServerIP has no product chosen, so the call fails as Usage before
    // anything is sent. Requests stays 0 because the earlier call went to the refusing port, not
    // to server_.
    WriteWorkingSetting(keys::Channel, "2");
    WriteWorkingSetting(keys::SSHServerIP, "");
    std::string error;
    EXPECT_FALSE(sync_.GetData("select 1", nullptr, &error)) << "no malformed-URL error is raised";
    EXPECT_EQ(sync_.LastError().kind, ErrorKind::Usage);
    EXPECT_NE(error.find("ChooseProduct"), std::string::npos) << error;
    EXPECT_EQ(Requests(), 0);
}

// With Retries 2, a read whose first try times out is sent again and gets the default kRows, so
// the count is 2. A push that times out, a platform refusal, and a read with Retries 0 each add
// exactly one request.
TEST_F(CallPolicyTest, ReadsAreTriedAgainAndPushesNever) {
    WriteWorkingSetting(keys::Retries, "2");
    Queue({200, 1000ms, kRows});  // the first try times out
    Json rows;
    EXPECT_TRUE(sync_.GetData("select 1", &rows));
    EXPECT_EQ(rows, Json::parse("[1]"));
    EXPECT_EQ(Requests(), 2);

    Queue({200, 1000ms, kRows});
    EXPECT_FALSE(sync_.SendCustData()) << "a push that may have landed is not sent twice";
    EXPECT_EQ(Requests(), 3);

    Queue({200, 0ms, R"({"code":500,"ErrMsg":"拒绝"})"});
    EXPECT_FALSE(sync_.GetAcctList()) << "a refusal is an answer, not a reason to try again";
    EXPECT_EQ(Requests(), 4);

    WriteWorkingSetting(keys::Retries, "0");
    Queue({200, 1000ms, kRows});
    EXPECT_FALSE(sync_.GetData("select 1"));
    EXPECT_EQ(Requests(), 5);
}

// Routing service stub: ListProducts reads the two products. ChooseProduct with an empty name
// fails and lists the names joined by "、". An unknown name also fails. A known name copies its
// server_url into SSHServerIP and its netid into the working settings.
TEST(Routing, ListsAndChoosesAProductWithoutAScreen) {
    test::RoutingServiceStub service;
    service.Answer(R"({"code":200,"msg":"","data":[
        {"prod_name":"甲","server_url":"http://127.0.0.1:1","netid":"n1"},
        {"prod_name":"乙","server_url":"http://127.0.0.1:2","netid":"n2"}]})");
    WriteSavedSettings({{"RoutingServiceUrl", service.Url()}, {"eid", "1"}, {"client_id", "c"},
                        {"client_secret", "s"}, {"auth_token", "t"}});
    std::vector<Product> products;
    ASSERT_TRUE(ListProducts(products));
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[1].name, "乙");

    std::string error;
    EXPECT_FALSE(ChooseProduct("", &error));
    EXPECT_NE(error.find("甲、乙"), std::string::npos) << error;
    EXPECT_FALSE(ChooseProduct("丙", &error));
    EXPECT_TRUE(ChooseProduct("乙", &error)) << error;
    EXPECT_EQ(ReadWorkingSetting(keys::SSHServerIP), "http://127.0.0.1:2");
    EXPECT_EQ(ReadWorkingSetting(keys::netid), "n2");

    service.Answer(R"({"code":403,"msg":"帐号无效","data":[]})");
    EXPECT_FALSE(ListProducts(products, &error));
    // The error is read through a new CSync, so the last error is not held per CSync object. A
    // non-200 code from the routing service is a Platform failure carrying that code.
    EXPECT_EQ(CSync().LastError().kind, ErrorKind::Platform);
    EXPECT_EQ(CSync().LastError().code, "403");
}

}  // namespace
}  // namespace tallygate
