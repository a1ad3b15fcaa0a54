/*
 * Runs CComm::PostData against local HTTP servers to check how an answer becomes success, an error
 * text or an exception. The fixture gives each test a server with one route per kind of answer and
 * a 600 ms request limit. RequestCapture serves one raw reply and records what arrived, and
 * RefusingPort gives an address whose connections are refused. Other tests check the wire
 * listener, which receives every exchange, and the event pump, which PostData calls while it waits
 * and which may itself send a nested request.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <tallygate/CComm.h>
#include <tallygate/Error.h>
#include <tallygate/EventPump.h>

#include "HttpSession.h"
#include "LocalServer.h"
#include "RefusingPort.h"
#include "RequestCapture.h"
#include "ThreadContext.h"
#include "WireTap.h"

namespace tallygate {
namespace {

using namespace std::chrono_literals;

class TransportTest : public testing::Test {
protected:
    void SetUp() override {
        // The short limit keeps the timeout tests quick; tests that need another value set their
        // own.
        SetRequestLimitForTesting(600ms);
        // Builds a handler that answers every request with the given status, body and content
        // type.
        auto answer = [](int status, std::string body, const char* type) {
            return [status, body, type](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                res.set_content(body, type);
            };
        };
        auto& s = server_.server();
        s.Post("/json", answer(200, "{}", "application/json"));
        s.Post("/empty", answer(200, "", "text/plain"));
        s.Post("/firewall", answer(200, "<HTML><BODY>Blocked by FW-1 AT FW-NODE</BODY></HTML>", "text/html"));
        s.Post("/detail", answer(200, R"({"DataJson":{"MessageDetail":"对象名 't_x' 无效。"}})", "application/json"));
        s.Post("/mention", answer(200, R"({"note":"no messagedetail here"})", "application/json"));
        s.Post("/error500", answer(500, R"({"ok":false})", "application/json"));
        // /slow answers after 150 ms, inside the limit, so the client must wait rather than read
        // at once.
        s.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(150ms);
            res.set_content("late", "text/plain");
        });
        // /loop redirects to itself, so following redirects never ends on its own.
        s.Post("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 307); });
        server_.Start();
    }

    // Closing the client's kept-alive connections lets the server stop at once.
    void TearDown() override { Context().http.reset(); }

    // Sends body_ to the fixture server; get chooses GET instead of POST.
    bool Post(const std::string& path, std::string& answer, std::string& error, bool get = false) {
        return comm_.PostData(server_.Url(path), body_, get, nullptr, &answer, &error);
    }

    test::LocalServer server_;
    CComm comm_;
    std::string body_ = "Method=m&CustData={\"a\":1}";
};

TEST_F(TransportTest, DecidesEachKindOfAnswer) {
    // A 200 answer succeeds only with a usable body. An empty body, a firewall page and a JSON
    // MessageDetail each fail with their own text, and JSON without that key fails with an empty
    // error.
    struct Case {
        const char* path;
        bool ok;
        const char* error;  // what sErrMsg holds afterwards; it starts as "stale"
    } const cases[] = {
        {"/json", true, ""},
        {"/empty", false, "发送请求失败！"},
        {"/firewall", false, "发送请求被防火墙拦截！"},
        {"/detail", false, "对象名 't_x' 无效。"},
        {"/mention", false, ""},
    };
    for (const Case& c : cases) {
        // Both outputs start as stale so the test sees each one overwritten, even with an empty
        // error.
        std::string answer = "stale", error = "stale";
        EXPECT_EQ(Post(c.path, answer, error), c.ok) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        if (c.ok) {
            EXPECT_EQ(answer, "{}");
        }
    }
}

TEST_F(TransportTest, AnotherStatusDoesNotEndTheWaitEarly) {
    std::string answer = "stale", error;
    const auto started = std::chrono::steady_clock::now();
    // A 500 is not taken as an answer: the call waits out the whole 600 ms limit and reports the
    // timeout text.
    EXPECT_FALSE(Post("/error500", answer, error));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 600ms);
    EXPECT_EQ(error, "发送请求超时！");
    EXPECT_EQ(answer, "");
}

TEST_F(TransportTest, SendsExactlyTheRequestItWasGiven) {
    struct Case {
        bool get;
        const char* requestLine;
    } const cases[] = {{false, "POST /router HTTP/1.1\r\n"}, {true, "GET /router HTTP/1.1\r\n"}};
    for (const Case& c : cases) {
        test::RequestCapture capture;
        // The body mixes non-ASCII text with &, = and %, which would change if the client encoded
        // it again.
        body_ = "eid=1&custdata={\"名称\":\"中文 & = %\"}";
        std::string answer, error;
        ASSERT_TRUE(comm_.PostData(capture.Url("/router"), body_, c.get, nullptr, &answer, &error));
        // The CRLF appended after head() makes every header line, the last one too, end in CRLF
        // for the count below.
        const std::string head = capture.head() + "\r\n";
        EXPECT_TRUE(head.starts_with(c.requestLine)) << head;
        EXPECT_NE(head.find("\r\nCONTENT-TYPE: application/x-www-form-urlencoded;charset=UTF-8\r\n"),
                  std::string::npos)
            << head;
        EXPECT_EQ(capture.body(), body_) << "the body goes out byte for byte, with GET too";
        // Besides the content type, only what HTTP itself needs.
        std::size_t lines = 0;
        // Counts each CRLF that has more text after it. For the request line, Host, CONTENT-TYPE
        // and Content-Length, the fourth CRLF ends the text, so the count is three.
        for (std::size_t at = head.find("\r\n"); at + 2 < head.size(); at = head.find("\r\n", at + 2)) ++lines;
        EXPECT_EQ(lines, 3u) << head;
        EXPECT_NE(head.find("\r\nHost: 127.0.0.1:"), std::string::npos);
        EXPECT_NE(head.find("\r\nContent-Length: "), std::string::npos);
    }
}

TEST_F(TransportTest, OnlyAMalformedUrlOrAnotherSchemeRaises) {
    // Covers an empty host, which an empty SSHServerIP produces as router address, a bare scheme,
    // a space in the host, an unclosed IPv6 bracket and non-HTTP schemes.
    for (const char* url : {"http:///Qoropenapi/router/", "http://", "http://exa mple/x", "http://[::1/x",
                            "file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x"}) {
        std::string answer = "stale", error = "stale";
        EXPECT_THROW(comm_.PostData(url, "x", false, nullptr, &answer, &error), Error) << url;
        EXPECT_EQ(answer, "") << "emptied before the call raised";
        EXPECT_EQ(error, "");
    }
}

TEST_F(TransportTest, NetworkFailuresAreFalseAtOnceWithTheReason) {
    // A long limit makes any waiting visible: each failure must still return within 3 s.
    SetRequestLimitForTesting(10s);
    const test::RefusingPort closed;
    const std::string refused = closed.Url("/gone");
    std::string tls = server_.Url("/json");
    // Replacing http with https at the start sends TLS to the plain fixture server.
    tls.replace(0, 4, "https");
    // The empty reply closes without a byte, the short answer promises 100 bytes and sends 5, and
    // the absurd length can never be met; each reason is matched by a fragment of libcurl's
    // message.
    struct Case {
        const char* what;
        std::string reply;  // raw bytes of a one-shot server; empty: use url
        std::string url;
        const char* reason;  // a piece of libcurl's description
    } const cases[] = {
        {"connection refused", "", refused, "127.0.0.1"},
        {"empty reply", "\x01", "", "Empty reply"},
        {"answer cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", "", "remaining"},
        {"absurd length", "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000000\r\n\r\n{}", "", "remaining"},
        {"too many redirects", "", server_.Url("/loop"), "redirect"},
        {"TLS to a plain server", "", tls, "SSL"},
    };
    for (const Case& c : cases) {
        // "\x01" stands for closing without a word: the capture sends nothing.
        test::RequestCapture capture(c.reply == "\x01" ? "" : c.reply);
        const std::string url = c.url.empty() ? capture.Url("/router") : c.url;
        std::string answer = "stale", error = "stale";
        const auto started = std::chrono::steady_clock::now();
        bool ok = true;
        EXPECT_NO_THROW(ok = comm_.PostData(url, "x", false, nullptr, &answer, &error)) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << c.what << ": no waiting for the limit";
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(answer, "") << c.what;
        // A failure's error text is the send-failed text, a CRLF, then the library's reason.
        EXPECT_TRUE(error.starts_with("发送请求失败！\r\n")) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        if (c.url.empty()) capture.head();  // the capture saw the request
    }
}

TEST_F(TransportTest, AWireListenerSeesTheBytesThatCrossedTheWire) {
    std::vector<WireExchange> seen;
    // The listener is called once per request with what was sent and received.
    SetWireListener([&seen](const WireExchange& wire) { seen.push_back(wire); });
    body_ = "eid=1&custdata={\"名称\":\"a'b & c\"}";
    test::RequestCapture capture;
    std::string answer, error;
    ASSERT_TRUE(comm_.PostData(capture.Url("/router"), body_, false, nullptr, &answer, &error));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].url, capture.Url("/router"));
    // The recorded head carries the blank line that ends it, which capture.head() leaves out.
    EXPECT_EQ(seen[0].requestHead, capture.head() + "\r\n\r\n") << "the head exactly as the server got it";
    EXPECT_EQ(seen[0].requestBody, capture.body());
    EXPECT_EQ(seen[0].requestBody, body_);
    // The raw capture's own reply, with Connection: close, comes back unchanged.
    EXPECT_EQ(seen[0].responseHead, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(seen[0].responseBody, "recorded");
    EXPECT_EQ(seen[0].status, 200);
    EXPECT_EQ(seen[0].failure, "");

    // A redirect leaves the last request and its answer.
    server_.server().Post("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/json", 307); });
    // The 307 repeats the POST with the same body, and only the final exchange is reported, not
    // the redirect itself.
    ASSERT_TRUE(Post("/moved", answer, error));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].requestHead.starts_with("POST /json HTTP/1.1\r\n")) << seen[1].requestHead;
    EXPECT_EQ(seen[1].requestBody, body_);
    EXPECT_TRUE(seen[1].responseHead.starts_with("HTTP/1.1 200 OK\r\n")) << seen[1].responseHead;
    EXPECT_EQ(seen[1].responseBody, "{}");

    // Unanswered requests are reported with the reason; a stopped listener
    // hears nothing more.
    const test::RefusingPort closed;
    const std::string refused = closed.Url("/gone");
    EXPECT_FALSE(comm_.PostData(refused, "x", false, nullptr, &answer, &error));
    ASSERT_EQ(seen.size(), 3u);
    // A refused connection has status 0, and its failure text is the one PostData put into the
    // error.
    EXPECT_EQ(seen[2].status, 0);
    EXPECT_EQ(seen[2].responseBody, "");
    EXPECT_FALSE(seen[2].failure.empty());
    EXPECT_NE(error.find(seen[2].failure), std::string::npos);
    SetRequestLimitForTesting(50ms);
    EXPECT_FALSE(Post("/slow", answer, error));
    ASSERT_EQ(seen.size(), 4u);
    // A timeout is recorded with the timeout text and the body that was sent.
    EXPECT_EQ(seen[3].failure, "发送请求超时！");
    EXPECT_EQ(seen[3].requestBody, body_);
    // The limit goes back to the fixture's value before the listener check below.
    SetRequestLimitForTesting(600ms);
    SetWireListener(nullptr);
    ASSERT_TRUE(Post("/json", answer, error));
    // With the listener removed the count stays at four.
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(TransportTest, AnAnswerThatArrivedWhileTheEventPumpRanIsTaken) {
    // The limit is 600 ms, the answer comes after 150 ms, and the pump's
    // first run takes longer than the whole limit.
    test::LocalServer hanging;
    // /hang answers after 900 ms, beyond the 600 ms limit.
    hanging.server().Post("/hang", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(900ms);
        res.set_content("too late", "text/plain");
    });
    hanging.Start();
    const std::function<void()> longRuns[] = {
        [] { std::this_thread::sleep_for(800ms); },
        [&] {
            std::string answer, error;
            EXPECT_FALSE(comm_.PostData(hanging.Url("/hang"), "x", false, nullptr, &answer, &error));
            EXPECT_EQ(error, "发送请求超时！") << "the nested call itself runs out of time";
        },
    };
    // Runs the scenario twice: once with a plain sleep and once with a nested call that times out
    // on its own.
    for (const std::function<void()>& longRun : longRuns) {
        bool ran = false;
        SetEventPump([&] {
            // Only the first pump call blocks; later ones return at once so the wait can finish.
            if (ran) return;
            ran = true;
            std::this_thread::sleep_for(200ms);  // the answer is in by now
            longRun();
        });
        std::string answer, error;
        // The pump's first run takes 200 + 800 ms, well past the 600 ms limit, yet the answer that
        // arrived at 150 ms is used instead of a timeout.
        EXPECT_TRUE(Post("/slow", answer, error)) << error;
        EXPECT_EQ(answer, "late");
        EXPECT_TRUE(ran);
    }
    SetEventPump(nullptr);
}

TEST_F(TransportTest, TheEventPumpRunsWhileWaitingAndMayNestACall) {
    int pumped = 0;
    bool nestedOk = false;
    std::string nestedAnswer;
    SetEventPump([&] {
        // Only the first pump call nests a request, to /json on the same CComm, while the outer
        // /slow call waits.
        if (pumped++ == 0) {
            std::string error;
            nestedOk = comm_.PostData(server_.Url("/json"), "inner", false, nullptr, &nestedAnswer, &error);
        }
    });
    ASSERT_TRUE(GetEventPump());
    std::string answer, error;
    EXPECT_TRUE(Post("/slow", answer, error));
    SetEventPump(nullptr);
    EXPECT_FALSE(GetEventPump());
    EXPECT_EQ(answer, "late");
    EXPECT_TRUE(nestedOk);
    EXPECT_EQ(nestedAnswer, "{}");
    // More than one pump call shows the pump runs repeatedly during the 150 ms wait.
    EXPECT_GT(pumped, 1);
}

TEST(CComm, DesOperationsGiveTheEmptyText) {
    for (const char* text : {"", "abc", "中文"}) {
        // Both DES calls return the empty text for empty, ASCII and multibyte input alike.
        EXPECT_EQ(CComm::DESEncrypt(text), "");
        EXPECT_EQ(CComm::DESDecrypt(text), "");
    }
}

}  // namespace
}  // namespace tallygate
