// The curl command of a request, run by a real shell and a real curl: the
// server must receive the bytes the tool's transport sent.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tallygate/CComm.h>

#include "CurlCommand.h"
#include "LocalServer.h"
#include "RequestCapture.h"
#include "ShellRun.h"
#include "VisibleText.h"
#include "WireTap.h"

namespace tallyprobe {
namespace {

using tallygate::WireExchange;
using tallygate::test::RequestCapture;

// What the transport recorded of one request.
WireExchange Recorded(const std::string& url, const std::string& body, bool get) {
    std::optional<WireExchange> seen;
    tallygate::SetWireListener([&seen](const WireExchange& wire) { seen = wire; });
    tallygate::CComm comm;
    std::string answer, error;
    comm.PostData(url, body, get, nullptr, &answer, &error);
    tallygate::SetWireListener({});
    if (!seen) throw std::runtime_error("the request was not recorded");
    return *seen;
}

// "127.0.0.1:PORT" of a capture.
std::string HostOf(const RequestCapture& capture) { return capture.Url("").substr(std::string("http://").size()); }

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Text a clipboard keeps and a terminal takes as typed: UTF-8 with no
// control character but the line feed.
bool SafeToPaste(const std::string& command) {
    return VisibleText(command) == command && command.find('\t') == std::string::npos;
}

TEST(CurlCommandTest, AQuotedWordComesBackFromTheShellByteForByte) {
    for (const std::string text : {"", "plain", "it's", "'", "''", "a'b'c'", "$HOME ${x} $(id) `id`", "\\ \\n \\\\ \\'",
                                   "line\nbreak\n", "张三'李四", "!*?[a]~ #;|&<>(){}", "%s %d %%"}) {
        const ShellRun run = RunShell("printf '%s' " + ShellQuote(text));
        EXPECT_EQ(run.exitCode, 0) << text << "\n" << run.err;
        EXPECT_EQ(run.out, text);
    }
}

TEST(CurlCommandTest, TheServerReceivesTheSameHeadAndBodyAsFromTheTool) {
    static constexpr char kControls[] = "a\0b\r\n\tc\x7f|\xff\xc3(|\xe2\x80\xae";
    std::string longBody;
    while (longBody.size() < 200 * 1024) longBody += "it's $HOME \\ 张三\n";
    struct Case {
        const char* what;
        std::string body;
        bool get = false;
        bool once = false;  // a comment line says it can be sent once
    };
    const std::vector<Case> cases = {
        {"a form with quote, dollar, backslash, line break and CJK",
         "Method=m&CustData={\"Sql\":\"select 'it''s' as a, '$HOME' as b, 'C:\\\\x' as c\",\n \"名称\":\"张三\"}"},
        {"control bytes, bytes that are no UTF-8, a direction override", std::string(kControls, sizeof kControls - 1)},
        {"a leading dash and printf's own signs", "-d x=1&%s%d%%\\n"},
        {"a body that starts with @ and names a local file", "@/etc/hostname"},
        {"a lone @", "@"},
        {"a piped body that starts with @", "@/etc/hostname\x01"},
        {"an empty body", ""},
        {"a body sent with GET", "q='1'", true},
        {"a body too long for one argument", longBody},
        {"a form with a one-time state", "eid=1&timestamp=t&state=s1&access_token=A&custdata={\"a\":1}", false, true},
        {"a custdata that holds a state field", "Method=m&CustData={\"Sql\":\"x&state=1\"}"},
    };
    for (const Case& request : cases) {
        SCOPED_TRACE(request.what);
        RequestCapture first;
        WireExchange wire = Recorded(first.Url("/Webapi/Router?x=1"), request.body, request.get);
        ASSERT_EQ(first.body(), request.body);
        // The same request as if the tool had sent it to the second server.
        RequestCapture second;
        Replace(wire.url, HostOf(first), HostOf(second));
        Replace(wire.requestHead, HostOf(first), HostOf(second));
        const std::string command = CurlCommand(wire);
        EXPECT_TRUE(SafeToPaste(command)) << command.substr(0, 300);
        EXPECT_EQ(command.starts_with("# 只能发送一次"), request.once) << command.substr(0, 300);
        // A line longer than one argument may be is pasted, not passed to sh -c.
        const ShellRun run = command.size() < 100000 ? RunShell(command) : RunShellFromInput(command);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "recorded");
        EXPECT_EQ(second.head() + "\r\n\r\n", wire.requestHead) << command.substr(0, 300);
        EXPECT_EQ(second.body(), request.body);
    }
}

TEST(CurlCommandTest, ARedirectedRequestIsRepeatedWhereItEnded) {
    tallygate::test::LocalServer server;
    // One request a connection: the kept-alive one would hold up the server's end.
    server.server().set_keep_alive_max_count(1);
    server.server().Post("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/landed", 307);
    });
    server.server().Post("/landed", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("landed with " + req.body, "text/plain");
    });
    server.Start();
    const WireExchange wire = Recorded(server.Url("/moved"), "a=1", false);
    ASSERT_EQ(wire.responseBody, "landed with a=1");
    const ShellRun run = RunShell(CurlCommand(wire));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "landed with a=1");
}

}  // namespace
}  // namespace tallyprobe
