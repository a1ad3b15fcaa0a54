/*
 * Tests frmGetServerUrl, the probe that posts to the routing service's get_server_url, against the
 * simulator the ProbeTest fixture runs and against LocalServer handlers. Open resets the gSync
 * parameters of the shared ToolContext and builds a probe over that context and a Workbench made
 * once per test; Field, Proc and Click find the probe's controls by object name. The tests check
 * the fields each channel fills in, the exact request text and its signature, the refusal of a
 * repeated body, the recording of sends in the main window's history and their reload, values sent
 * raw, and a failed connection.
 */
#include <cctype>
#include <memory>
#include <regex>
#include <string>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "LocalServer.h"
#include "ModalDriver.h"
#include "ProbeFixture.h"
#include "RoutingService.h"
#include "Settings.h"
#include "ShellRun.h"
#include "ToolContext.h"
#include "WebApi.h"
#include "WidgetAccess.h"
#include "Workbench.h"
#include "frmGetServerUrl.h"
#include "frmMain.h"

namespace tallyprobe {
namespace {

using tallygate::test::Lf;
using tallygate::test::LocalServer;
using tallygate::test::ModalDriver;

// The access token the routing service expects for the demo account.
std::string Signed(const std::string& timestamp, const std::string& state) {
    // The token is the MD5 hex digest of timestamp, client id, secret, auth token and state joined
    // in that order with no separators.
    std::string token = tallygate::Md5Hex(timestamp + "demo-client" + "demo-secret" + "demo-token" + state);
    // Uppercases the digest; the cast to unsigned char keeps std::toupper defined for every char
    // value.
    for (char& c : token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return token;
}

class ServerUrlTest : public ProbeTest {
protected:
    // The probe as the main window opens it after a connection.
    std::unique_ptr<frmGetServerUrl> Open() {
        tools_->gSync().ResetParas();
        // The Workbench is made on the first Open and reused by later ones; probes hold a
        // reference to it, so it must outlive them.
        if (!bench_) bench_ = std::make_unique<Workbench>(nullptr);
        return std::make_unique<frmGetServerUrl>(tools_, *bench_, nullptr);
    }
    static QLineEdit* Field(const QWidget& probe, const char* name) { return Find<QLineEdit>(probe, name); }
    static std::string Proc(const QWidget& probe) {
        return Lf(Find<QPlainTextEdit>(probe, "txtProc")->toPlainText()).toStdString();
    }
    static void Click(const QWidget& probe, const char* name) { Find<QPushButton>(probe, name)->click(); }

    // One ToolContext is shared by the fixture and every probe it opens.
    std::shared_ptr<ToolContext> tools_ = std::make_shared<ToolContext>(ProgramFolder());
    std::unique_ptr<Workbench> bench_;
};

TEST_F(ServerUrlTest, OpensWithTheWideAreaAccountMaskedAndAFreshTimestampAndState) {
    UseWan();
    const auto probe = Open();
    EXPECT_EQ(Field(*probe, "txteid")->text().toStdString(), "100001");
    EXPECT_EQ(Field(*probe, "txtclient_id")->text().toStdString(), "demo-client");
    EXPECT_TRUE(tallygate::test::EchoesStars(Field(*probe, "txtclient_secret")));
    EXPECT_TRUE(tallygate::test::EchoesStars(Field(*probe, "txtauth_token")));
    EXPECT_TRUE(Field(*probe, "txtauth_token")->isReadOnly());
    // Masking keeps the first and last four characters and stars the rest: 11 characters show
    // three stars, 10 show two.
    EXPECT_EQ(Find<QLabel>(*probe, "lbclient_secret")->text().toStdString(), "demo***cret");
    EXPECT_EQ(Find<QLabel>(*probe, "lbauth_token")->text().toStdString(), "demo**oken");
    // The timestamp is filled as yyyy-MM-dd HH:mm:ss, and the state as 16 letters or digits.
    EXPECT_TRUE(std::regex_match(Field(*probe, "txtTimestamp")->text().toStdString(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
    EXPECT_TRUE(std::regex_match(Field(*probe, "txtState")->text().toStdString(), std::regex("[A-Za-z0-9]{16}")));
    // Short secrets are starred out completely, empty ones show nothing.
    Field(*probe, "txtclient_secret")->setText("短密码");
    EXPECT_EQ(Find<QLabel>(*probe, "lbclient_secret")->text().toStdString(), "***");
    Field(*probe, "txtclient_secret")->clear();
    EXPECT_EQ(Find<QLabel>(*probe, "lbclient_secret")->text().toStdString(), "");
}

// On the local channel the account fields stay empty, yet a timestamp and a state are still made.
TEST_F(ServerUrlTest, OtherChannelsOpenWithEmptyAccountFields) {
    UseLan();
    const auto probe = Open();
    for (const char* name : {"txteid", "txtauth_token", "txtclient_id", "txtclient_secret"}) {
        EXPECT_TRUE(Field(*probe, name)->text().isEmpty()) << name;
    }
    EXPECT_FALSE(Field(*probe, "txtTimestamp")->text().isEmpty());
    EXPECT_EQ(Field(*probe, "txtState")->text().size(), 16);
}

TEST_F(ServerUrlTest, SendShowsRequestAndAnswerAndTheSameBodyTwiceIsAReplay) {
    UseWan();
    const auto probe = Open();
    // ModalDriver records any message box, so an empty list at the end shows that no send raised
    // one.
    ModalDriver driver;
    Click(*probe, "cmdSend");
    const std::string timestamp = Field(*probe, "txtTimestamp")->text().toStdString();
    const std::string state = Field(*probe, "txtState")->text().toStdString();
    // The process text is the URL, a blank line, then the form body with its fields always in this
    // order: eid, timestamp, state, client_id, access_token. The answer follows the 返回： marker.
    const std::string head = "发送到：\n" + sim_.BaseUrl() + "/Zirozoriz/get_server_url\n\nPost数据：\neid=100001&timestamp=" +
                             timestamp + "&state=" + state + "&client_id=demo-client&access_token=" + Signed(timestamp, state) +
                             "\n\n\n返回：";
    std::string proc = Proc(*probe);
    ASSERT_EQ(proc.substr(0, head.size()), head) << proc;
    const tallygate::Json answer = tallygate::ParseJson(proc.substr(head.size()));
    EXPECT_EQ(answer["code"], 200);
    EXPECT_EQ(answer["data"].size(), 2u);

    // Sending again without touching the fields sends the same body, since the probe does not
    // renew the state itself, and the simulator answers 403 as a replay.
    Click(*probe, "cmdSend");
    proc = Proc(*probe);
    ASSERT_EQ(proc.substr(0, head.size()), head);
    EXPECT_EQ(tallygate::ParseJson(proc.substr(head.size()))["code"], 403) << proc;

    // A new state changes the body and its signature, so the simulator accepts it again.
    Click(*probe, "cmdRefreshState");
    EXPECT_NE(Field(*probe, "txtState")->text().toStdString(), state);
    Click(*probe, "cmdSend");
    proc = Proc(*probe);
    EXPECT_EQ(tallygate::ParseJson(proc.substr(proc.find("返回：") + std::string("返回：").size()))["code"], 200)
        << proc;
    EXPECT_TRUE(driver.boxes().empty());
}

// From the main window, as a user opens it: the probe's sends are listed in
// the history, shown on 发送原文 with their curl command, and loaded back
// into the probe with a fresh state.
TEST_F(ServerUrlTest, EverySendIsRecordedShownAndLoadedBackFreshlySigned) {
    UseWan();
    WriteSample("users.txt", UserQuery());
    frmMain window(ProgramFolder());
    // A sample chosen first, as after any call, leaves the account in the builder.
    Find<QAction>(window, "mnuEg_1")->trigger();
    std::vector<CallRecord> calls;
    // Collects each CallRecord the Workbench reports, one per send.
    Find<Workbench>(window, "Workbench")->OnCall([&](const CallRecord& call) { calls.push_back(call); });
    Find<QPushButton>(window, "cmdGetServerUrl")->click();
    auto* probe = Find<frmGetServerUrl>(window, "frmGetServerUrl");
    Click(*probe, "cmdSend");
    ASSERT_EQ(calls.size(), 1u);
    const CallRecord& sent = calls[0];
    EXPECT_EQ(sent.kind, CallKind::kServerUrl);
    EXPECT_EQ(sent.action, "get_server_url");
    EXPECT_TRUE(sent.ok) << sent.error;
    EXPECT_EQ(tallygate::ParseJson(sent.wire.responseBody)["code"], 200) << sent.wire.responseBody;
    const std::string state = Field(*probe, "txtState")->text().toStdString();
    // The state is matched between its delimiters, and the body sent on the wire is exactly the
    // recorded input.
    EXPECT_NE(sent.input.find("&state=" + state + "&"), std::string::npos) << sent.input;
    EXPECT_EQ(sent.wire.requestBody, sent.input);
    EXPECT_EQ(sent.wire.url, sim_.BaseUrl() + "/Zirozoriz/get_server_url");

    EXPECT_EQ(Find<QLineEdit>(window, "txtWireUrl")->text().toStdString(), sent.wire.url);
    // Clearing the clipboard first keeps an old text from passing the check.
    QGuiApplication::clipboard()->clear();
    Find<QPushButton>(window, "cmdCopyCurl")->click();
    const std::string command = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(command.starts_with("# 只能发送一次")) << command;
    // The copied curl command resends the same body through sh, with no proxy or curl
    // configuration of the user's own, so it gets the replay answer 403.
    const ShellRun run = RunShell(command);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(tallygate::ParseJson(run.out)["code"], 403) << "the same body again is a replay: " << run.out;

    auto* history = Find<QTableWidget>(window, "lstHistory");
    // The history row can arrive after the click returns, so WaitFor polls for it.
    ASSERT_TRUE(WaitFor([&] { return history->rowCount() == 1; }));
    EXPECT_EQ(history->item(0, 2)->text().toStdString(), "get_server_url");
    // The account id is cleared so that the reload shows it restored; the reload also makes a new
    // state, which lets the resend succeed.
    Field(*probe, "txteid")->clear();
    history->selectRow(0);
    Find<QPushButton>(window, "cmdHistoryLoad")->click();
    EXPECT_EQ(Field(*probe, "txteid")->text().toStdString(), "100001");
    EXPECT_NE(Field(*probe, "txtState")->text().toStdString(), state);
    Click(*probe, "cmdSend");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(tallygate::ParseJson(calls[1].wire.responseBody)["code"], 200) << calls[1].wire.responseBody;
}

TEST_F(ServerUrlTest, ValuesGoOutAsTypedUnescapedAndSigned) {
    UseWan();
    LocalServer service;
    std::string received;
    // This handler stands in for the routing service: it keeps the raw body and answers 401
    // whatever it receives.
    service.server().Post("/Zirozoriz/get_server_url", [&received](const httplib::Request& req, httplib::Response& res) {
        received = req.body;
        res.set_content(R"({"code":401,"msg":"已记录"})", "application/json");
    });
    service.Start();
    tallygate::WriteSetting(tallygate::kRoutingServiceKey, service.Url());
    const auto probe = Open();
    Field(*probe, "txteid")->setText("10 0&1");
    Field(*probe, "txtTimestamp")->setText("2016/07/19");
    Field(*probe, "txtState")->setText("s t");
    Click(*probe, "cmdSend");
    // Spaces, & and slashes go out exactly as typed, not percent-encoded, and the signature is
    // computed over these raw values.
    EXPECT_EQ(received, "eid=10 0&1&timestamp=2016/07/19&state=s t&client_id=demo-client&access_token=" +
                            Signed("2016/07/19", "s t"));
    const std::string proc = Proc(*probe);
    // The answer body is shown word for word at the end of the process text.
    EXPECT_EQ(proc.substr(proc.size() - std::string(R"(返回：{"code":401,"msg":"已记录"})").size()),
              R"(返回：{"code":401,"msg":"已记录"})");
}

TEST_F(ServerUrlTest, AClosedPortShowsTheTransportFailureWithoutABox) {
    UseWan();
    {
        // The server lives only for this block: its URL goes into the settings, then the server is
        // destroyed at the block's end, so the probe posts to a closed port.
        LocalServer closed;
        closed.Start();
        tallygate::WriteSetting(tallygate::kRoutingServiceKey, closed.Url());
    }
    const auto probe = Open();
    ModalDriver driver;
    Click(*probe, "cmdSend");
    const std::string proc = Proc(*probe);
    EXPECT_NE(proc.find("\n返回："), std::string::npos) << proc;
    // The connection error is searched for only after the 返回： marker, so it must appear as the
    // answer, and no box may open.
    EXPECT_NE(proc.find("Couldn't connect", proc.find("\n返回：")), std::string::npos) << proc;
    EXPECT_TRUE(driver.boxes().empty());
}

}  // namespace
}  // namespace tallyprobe
