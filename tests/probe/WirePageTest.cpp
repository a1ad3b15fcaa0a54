// The page 发送原文 after real calls to the simulator: the request exactly as
// it went out, its fields, the custdata, why a call never got an answer, and
// the curl command, run by a real shell against the simulator.
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "LocalServer.h"
#include "PageCallFixture.h"
#include "RefusingPort.h"
#include "ShellRun.h"
#include "ThreadContext.h"
#include "VisibleText.h"
#include "WebApi.h"

namespace tallyprobe {
namespace {

using namespace std::chrono_literals;
using tallygate::test::Lf;

// The local-network form starts with the Method field and ends with "CustData=". A test appends
// the custdata raw, so the body as sent ends with exactly the custdata's bytes.
constexpr const char* kLanMethod = "Method=qor.APP004088.acctplatform.AcctController.DealAcctPlatForm&CustData=";

// A raw custdata over several lines whose SQL gives the note back; the
// note as JSON text.
std::string NoteQuery(const std::string& note) {
    // The note lands inside a single-quoted SQL literal that is itself inside a JSON string. A
    // caller must already double its single quotes and escape its backslashes for JSON. The line
    // breaks fall between JSON members, so the custdata stays valid JSON over three lines.
    return "{\"ProductID\":\"S1S013S001\",\"AccountDB\":\"RURIRA_Verova\",\n"
           " \"Data\":{\"DBServerIP\":\"127.0.0.1\",\"Action\":\"GetData\",\n"
           " \"Sql\":\"select FName, '" + note + "' as FNote from t_user where FUserID = 1\"}}";
}

// A quote, a dollar, a backslash, back quotes and CJK.
const std::string kAwkwardNote = "it''s $HOME \\\\ `id` 张三";

// A one-line custdata with no note. The wide-area tests wrap it with Query, and the failure cases
// append it to kLanMethod.
const std::string kUsersCustData =
    R"({"ProductID":"S1S013S001","AccountDB":"RURIRA_Verova","Data":{"Action":"GetData",)"
    R"("Sql":"select FUserID, FName from t_user"}})";

// Reads the 发送原文 page's controls by object name after PageCallTest's Send has run a call.
class WirePageTest : public PageCallTest {
protected:
    // Lf normalises line ends, so the expected texts are written with "\n" alone.
    std::string Text(const char* name) { return Lf(Control<QPlainTextEdit>(name)->toPlainText()).toStdString(); }
    std::string Label(const char* name) { return Control<QLabel>(name)->text().toStdString(); }
    // A missing item reads as an empty string, so a row with fewer cells never dereferences null.
    std::string Cell(int row, int column) {
        const QTableWidgetItem* item = Control<QTableWidget>("tblWireFields")->item(row, column);
        return item ? item->text().toStdString() : std::string();
    }
    // Everything the page shows, for looking for what must not be there.
    std::string Shown() {
        // Joins the state label, the URL, both text boxes and every cell of the three columns. A
        // single find over the result then tells whether a text appears anywhere on the page.
        std::string all = Label("lblWireState") + Control<QLineEdit>("txtWireUrl")->text().toStdString() +
                          Text("txtWireRequest") + Text("txtWireCustData");
        for (int row = 0; row < Control<QTableWidget>("tblWireFields")->rowCount(); ++row) {
            for (int column = 0; column < 3; ++column) all += Cell(row, column);
        }
        return all;
    }
    std::string CopiedCurl() {
        // Clearing first makes a button that copied nothing give an empty string, not an older
        // command.
        QGuiApplication::clipboard()->clear();
        Control<QPushButton>("cmdCopyCurl")->click();
        return QGuiApplication::clipboard()->text().toStdString();
    }
};

// Each pair is bytes in, text shown. Printable UTF-8, tabs and line feeds pass through, and NUL,
// CR, ESC and DEL become control pictures. Each byte of a bad lead, overlong form, surrogate,
// out-of-range or cut-short sequence gets its own hex marker, while the "(" after a lone 0xC3
// stays. Bidirectional controls and C1 U+0085 are named by code point, and a valid emoji stays.
// The second input is sized 11 because its NUL would end a plain literal: a, NUL, b, CR, LF, ESC,
// [, 3, 1, m, DEL.
TEST(VisibleTextTest, ShowsEveryByteAndHidesNothing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"张三 it's $x\n\tend", "张三 it's $x\n\tend"},
        {std::string("a\0b\r\n\x1b[31m\x7f", 11), "a␀b␍\n␛[31m␡"},
        {"\xff|\xc3(|\xc0\xaf|\xed\xa0\x80|\xf4\x90\x80\x80|\xe5\xbc",
         "⟨xFF⟩|⟨xC3⟩(|⟨xC0⟩⟨xAF⟩|⟨xED⟩⟨xA0⟩⟨x80⟩|⟨xF4⟩⟨x90⟩⟨x80⟩⟨x80⟩|⟨xE5⟩⟨xBC⟩"},
        {"user\u202Egnp.exe \u2066x\u2069 \u200F", "user⟨U+202E⟩gnp.exe ⟨U+2066⟩x⟨U+2069⟩ ⟨U+200F⟩"},
        {"\xc2\x85|\xf0\x9f\x98\x80", "⟨U+0085⟩|😀"},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(VisibleText(bytes), shown);
}

TEST_F(WirePageTest, ShowsTheRequestAsSentItsFieldsAndTheCustData) {
    UseLan();
    // A right-to-left override could hide what was sent.
    const std::string custData = NoteQuery(kAwkwardNote + " \u202Eabc");
    const std::string body = kLanMethod + custData;
    const CallRecord& call = Send(body);
    ASSERT_TRUE(call.ok) << call.error;

    EXPECT_NE(Label("lblWireState").find("调用成功"), std::string::npos) << Label("lblWireState");
    EXPECT_EQ(Control<QLineEdit>("txtWireUrl")->text().toStdString(), "http://127.0.0.1:" + Port() + "/Webapi/Router");
    std::string shownBody = body;
    // U+202E takes three bytes in UTF-8, so replacing three bytes where it starts gives the body
    // as the page shows it.
    shownBody.replace(shownBody.find("\u202E"), 3, "⟨U+202E⟩");
    // Content-Length counts the body as sent, with the override still three bytes, not the longer
    // marker the box shows.
    EXPECT_EQ(Text("txtWireRequest"), "POST /Webapi/Router HTTP/1.1\nHost: 127.0.0.1:" + Port() +
                                          "\nCONTENT-TYPE: application/x-www-form-urlencoded;charset=UTF-8\n"
                                          "Content-Length: " + std::to_string(body.size()) + "\n\n" + shownBody);

    // The body carries exactly two form fields, Method and CustData.
    ASSERT_EQ(Control<QTableWidget>("tblWireFields")->rowCount(), 2);
    EXPECT_EQ(Cell(0, 0), "Method");
    EXPECT_EQ(Cell(0, 2), "qor.APP004088.acctplatform.AcctController.DealAcctPlatForm");
    EXPECT_EQ(Cell(1, 0), "CustData");
    // One line a cell; the whole value in its tip.
    std::string oneLine = VisibleText(custData);
    for (std::size_t at = oneLine.find('\n'); at != std::string::npos; at = oneLine.find('\n')) {
        oneLine.replace(at, 1, "↵");
    }
    // Both value columns are expected to show the same one-line text for this body.
    EXPECT_EQ(Cell(1, 1), oneLine);
    EXPECT_EQ(Cell(1, 2), oneLine);
    EXPECT_EQ(Control<QTableWidget>("tblWireFields")->item(1, 2)->toolTip().toStdString(), VisibleText(custData));

    // The laid-out box re-serialises the JSON over more than six lines with ": " separators.
    // String values keep their JSON escapes, so the backslash still shows as two, and the override
    // is shown by name instead of raw.
    const std::string laidOut = Text("txtWireCustData");
    EXPECT_GT(std::count(laidOut.begin(), laidOut.end(), '\n'), 6) << laidOut;
    EXPECT_NE(laidOut.find(R"("Sql": "select FName, 'it''s $HOME \\ `id` 张三 ⟨U+202E⟩abc')"), std::string::npos)
        << laidOut;
    EXPECT_EQ(laidOut.find("\u202E"), std::string::npos);
}

// The simulator gives the same answer to the command as to the tool: the
// body arrived whole, quote, dollar, backslash, line breaks and CJK.
TEST_F(WirePageTest, TheCurlCommandRepeatsALocalCallAndIsAnsweredAlike) {
    UseLan();
    const CallRecord& call = Send(kLanMethod + NoteQuery(kAwkwardNote));
    ASSERT_TRUE(call.ok) << call.error;
    const std::string command = CopiedCurl();
    // With the body in single quotes, the shell expands nothing inside it: not the dollar, not the
    // back quotes, not the backslash.
    EXPECT_NE(command.find(" --data-raw '"), std::string::npos) << command;
    const ShellRun run = RunShell(command);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A byte-for-byte equal answer shows the simulator received the same body from the shell as
    // from the tool.
    EXPECT_EQ(run.out, call.wire.responseBody);
    // The answer nests JSON in strings: DataJson holds JSON text whose Data member holds the rows,
    // hence three parses.
    const tallygate::Json rows = tallygate::ParseJson(tallygate::MemberText(
        tallygate::ParseJson(tallygate::MemberText(tallygate::ParseJson(run.out), "DataJson")), "Data"));
    ASSERT_TRUE(rows.is_array()) << run.out;
    // The SQL undoes the doubled quote and the JSON undoes the escaped backslash, so the note
    // comes back with one of each.
    EXPECT_EQ(tallygate::MemberText(rows.at(0), "FNote"), "it's $HOME \\ `id` 张三");
}

// A wide-area body carries a one-time state. The simulator checks the
// signature before it remembers the state, so a replay refused for its
// state proves the command's fields arrived as signed; a mangled body would
// be refused for its signature or its timestamp instead.
TEST_F(WirePageTest, TheCurlCommandOfAWideAreaCallIsRefusedOnlyAsAReplay) {
    UseWan();
    const CallRecord& call = Send(Query(kUsersCustData));
    ASSERT_TRUE(call.ok) << call.error;
    const std::string command = CopiedCurl();
    // A first line starting with "#" is a shell comment, so the warning runs harmlessly with the
    // command.
    EXPECT_TRUE(command.starts_with("# 只能发送一次")) << "the command says so on its first line: " << command;
    const ShellRun run = RunShell(command);
    // The refusal comes as a code member of the answer, and curl without --fail still exits 0 on
    // it.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const tallygate::Json answer = tallygate::ParseJson(run.out);
    EXPECT_EQ(tallygate::MemberText(answer, "code"), "403") << run.out;
    EXPECT_NE(tallygate::MemberText(answer, "msg").find("was already used (replay refused)"), std::string::npos)
        << run.out;
}

TEST_F(WirePageTest, AWideAreaCallSendsAndShowsNeitherSecretNorToken) {
    UseWan();
    // Each pass checks both the raw and the encoded custdata forms.
    for (const bool encode : {false, true}) {
        SCOPED_TRACE(encode ? "encoded" : "raw");
        tallygate::WorkingSettings().Encode = encode;
        const CallRecord& call = Send(Query(kUsersCustData));
        ASSERT_TRUE(call.ok) << call.error;
        // The access_token field proves the call went out signed, so the secrets were actually in
        // use.
        ASSERT_NE(call.wire.requestBody.find("access_token="), std::string::npos) << "a signed call went out";
        const std::string command = CopiedCurl();
        ASSERT_FALSE(command.empty());
        for (const std::string& secret : {tallygate::WorkingSettings().client_secret,
                                          tallygate::WorkingSettings().auth_token}) {
            // find("") returns 0, so an empty secret would fail every check below with no meaning.
            ASSERT_FALSE(secret.empty());
            EXPECT_EQ(call.wire.requestHead.find(secret), std::string::npos) << secret;
            EXPECT_EQ(call.wire.requestBody.find(secret), std::string::npos) << secret;
            EXPECT_EQ(Shown().find(secret), std::string::npos) << secret;
            EXPECT_EQ(command.find(secret), std::string::npos) << secret;
        }
    }
}

// A push of megabytes leaves the window usable: the boxes and cells show
// its start and say so; the curl command still carries all of it.
TEST_F(WirePageTest, ALargeBodyIsShownCutAndSaysSo) {
    UseLan();
    std::string comment;
    while (comment.size() < 1536 * 1024) comment += "张三李四 it's ";
    const std::string custData = NoteQuery("x' /* " + comment + " */ || '");
    const std::string body = kLanMethod + custData;
    const CallRecord& call = Send(body);
    ASSERT_TRUE(call.ok) << call.error;
    // The whole body went out uncut; only the page cuts it.
    ASSERT_EQ(call.wire.requestBody, body);

    const std::string request = Text("txtWireRequest");
    // The shown body starts after the blank line that ends the head.
    const std::string shownBody = request.substr(request.find("\n\n") + 2);
    EXPECT_TRUE(shownBody.ends_with("字节，这里只显示前1048575字节）复制为curl命令时带上全部。")) << shownBody.substr(shownBody.size() - 200);
    EXPECT_NE(shownBody.find("……（共" + std::to_string(body.size()) + "字节"), std::string::npos);
    // Everything before the notice must be a prefix of the real body, so the cut never splits a
    // UTF-8 character.
    EXPECT_TRUE(body.starts_with(shownBody.substr(0, shownBody.find("\n……（共")))) << "the start, cut where a character starts";
    EXPECT_LT(Cell(1, 1).size(), 5000u);
    // The cell stays under 5000 bytes but still names the custdata's full size.
    EXPECT_NE(Cell(1, 1).find("……（共" + std::to_string(custData.size()) + "字节"), std::string::npos);
    EXPECT_EQ(Text("txtWireCustData"), "（custdata共" + std::to_string(custData.size()) + "字节，太大，不排版）");

    const std::string command = CopiedCurl();
    // The copied command must carry the whole body, not the cut shown on the page.
    EXPECT_GT(command.size(), body.size());
    const ShellRun run = RunShellFromInput(command);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, call.wire.responseBody);
}

TEST_F(WirePageTest, SaysPlainlyWhenACallNeverGotAnAnswer) {
    const tallygate::test::RefusingPort closed;
    const std::string closedPort = std::to_string(closed.port());
    // arrange changes the settings or the simulator before the send. stateHas lists fragments the
    // state label must contain. requestShown says whether a request went out, which fills the
    // request box and enables copying.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> stateHas;
        bool requestShown;
    };
    const std::vector<Case> cases = {
        {"no route", [] { tallygate::WorkingSettings().Channel = tallygate::ChannelType{}; }, {"没有发出请求", "无路由！"}, false},
        {"nobody listens", [&] { tallygate::WorkingSettings().APISvrPort = closedPort; }, {"请求没能发出："}, false},
        {"no answer in time",
         [this] {
             // A 300 ms limit against a 1500 ms delay makes the tool give up after the request
             // went out.
             tallygate::SetRequestLimitForTesting(300ms);
             Fault(R"({"kind":"delay","ms":1500})");
         },
         {"请求已发出", "但没有收到回答：发送请求超时！"},
         true},
        {"the server's refusal", [this] { Fault(R"({"kind":"firewall"})"); },
         {"服务器回答HTTP 200", "调用失败：发送请求被防火墙拦截！"}, true},
    };
    for (const Case& failure : cases) {
        SCOPED_TRACE(failure.what);
        UseLan();
        failure.arrange();
        const CallRecord& call = Send(kLanMethod + kUsersCustData);
        EXPECT_FALSE(call.ok);
        // The label must carry the exchange's own failure text besides the fixed phrases.
        EXPECT_NE(Label("lblWireState").find(call.wire.failure), std::string::npos) << Label("lblWireState");
        for (const std::string& part : failure.stateHas) {
            EXPECT_NE(Label("lblWireState").find(part), std::string::npos) << Label("lblWireState");
        }
        EXPECT_EQ(!Text("txtWireRequest").empty(), failure.requestShown) << Text("txtWireRequest");
        EXPECT_EQ(Control<QPushButton>("cmdCopyCurl")->isEnabled(), failure.requestShown);
        // The shortened limit and the faults are put back each round, so the next case starts from
        // a plain simulator.
        tallygate::SetRequestLimitForTesting(30s);
        ResetFaults();
    }
}

}  // namespace
}  // namespace tallyprobe
