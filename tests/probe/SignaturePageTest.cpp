// The page 签名检查 after real wide-area calls to the simulator: the right
// secret signs consistently and is accepted; a wrong one in the settings
// signs consistently with itself, is refused by the server, and shows
// 不一致 against the secret the platform registered.
#include <cstdio>
#include <ctime>
#include <regex>
#include <string>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "LocalServer.h"
#include "PageCallFixture.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallyprobe {
namespace {

const std::string kAccountsCustData = R"({"ProductID":"S1S013S001","Data":{"Action":"GetAcctList"}})";

class SignaturePageTest : public PageCallTest {
protected:
    std::string Label(const char* name) { return Control<QLabel>(name)->text().toStdString(); }
    std::string Box(const char* name) { return Control<QLineEdit>(name)->text().toStdString(); }
    std::string Part(int row, int column) {
        const QTableWidgetItem* item = Control<QTableWidget>("tblSignParts")->item(row, column);
        return item ? item->text().toStdString() : std::string();
    }
    // The decoded value of a field of the sent query.
    static std::string Sent(const std::string& query, const std::string& name) {
        std::smatch match;
        if (!std::regex_search(query, match, std::regex("(^|&)" + name + "=([^&]*)"))) return {};
        return tallygate::DecodePercent(match[2].str());
    }
};

TEST_F(SignaturePageTest, TheRightSecretSignsConsistentlyAndTheServerAccepts) {
    UseWan();
    tallygate::WorkingSettings().Encode = true;
    const std::string query = Query(kAccountsCustData);
    const CallRecord& call = Send(query);
    ASSERT_TRUE(call.ok) << call.error;

    const std::vector<std::vector<std::string>> parts = {
        {"timestamp", Sent(query, "timestamp"), "发送的表单"},
        {"client_id", "demo-client", "发送的表单"},
        {"client_secret", "demo***cret", "调用时的设置"},
        {"auth_token", "demo**oken", "调用时的设置"},
        {"state", Sent(query, "state"), "发送的表单"},
    };
    ASSERT_EQ(parts[0][1].size(), 19u) << "the timestamp decoded: " << parts[0][1];
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 3; ++column) EXPECT_EQ(Part(row, column), parts[row][column]);
    }
    EXPECT_EQ(Box("txtSignSent"), Sent(query, "access_token"));
    EXPECT_EQ(Box("txtSignRecomputed"), Box("txtSignSent"));
    EXPECT_EQ(Label("lblSignMatch"), "一致");
    EXPECT_EQ(Label("lblSignVerdict"), "服务器接受了这次调用。");
    // The simulator shares this machine's clock.
    EXPECT_TRUE(Label("lblClock").starts_with("本机时钟与服务器一致（误差在 ")) << Label("lblClock");

    // Checking against other values, then the settings' again.
    Control<QLineEdit>("txtCheckToken")->setText("not-the-token");
    EXPECT_EQ(Label("lblSignMatch"), "不一致");
    EXPECT_EQ(Part(3, 1), "not-*****oken");
    EXPECT_EQ(Part(3, 2), "核对框");
    Control<QLineEdit>("txtCheckToken")->clear();
    EXPECT_EQ(Label("lblSignMatch"), "一致");
}

TEST_F(SignaturePageTest, AWrongSecretInTheSettingsIsRefusedAndShowsAgainstTheRegisteredOne) {
    UseWan();
    tallygate::WorkingSettings().client_secret = "wrong-secret";
    const CallRecord& call = Send(Query(kAccountsCustData));
    ASSERT_FALSE(call.ok);
    EXPECT_NE(Label("lblSignVerdict").find("signature (access_token) does not match"), std::string::npos)
        << Label("lblSignVerdict");
    EXPECT_EQ(Label("lblSignMatch"), "一致") << "a wrong secret signs consistently with itself";
    EXPECT_EQ(Part(2, 1), "wron****cret");

    Control<QLineEdit>("txtCheckSecret")->setText("demo-secret");
    EXPECT_EQ(Label("lblSignMatch"), "不一致");
    EXPECT_NE(Box("txtSignRecomputed"), Box("txtSignSent"));
    EXPECT_EQ(Part(2, 1), "demo***cret");
    EXPECT_EQ(Part(2, 2), "核对框");
    EXPECT_NE(Label("lblSignHint").find("与核对的值不同"), std::string::npos) << Label("lblSignHint");

    // The next call takes the settings as they are then, and the typed
    // secret is gone with the call it was typed for.
    tallygate::WorkingSettings().client_secret = "demo-secret";
    ASSERT_TRUE(Send(Query(kAccountsCustData)).ok);
    EXPECT_EQ(Box("txtCheckSecret"), "");
    EXPECT_EQ(Part(2, 2), "调用时的设置");
    EXPECT_EQ(Label("lblSignMatch"), "一致");
}

// A refused call whose signature recomputes consistently: the headline is
// the refusal, in red, above the recomputation, which is no headline.
TEST_F(SignaturePageTest, TheServersVerdictIsTheHeadlineAndTheRecomputationTheDetail) {
    UseWan();
    tallygate::WorkingSettings().client_secret = "wrong-secret";
    ASSERT_FALSE(Send(Query(kAccountsCustData)).ok);
    auto* verdict = Control<QLabel>("lblSignVerdict");
    auto* match = Control<QLabel>("lblSignMatch");
    ASSERT_EQ(match->text().toStdString(), "一致");
    const auto red = [](const QLabel* label) {
        const QColor colour = label->palette().color(QPalette::WindowText);
        return colour.red() > 150 && colour.green() < 100;
    };
    EXPECT_TRUE(red(verdict)) << verdict->palette().color(QPalette::WindowText).name().toStdString();
    EXPECT_FALSE(match->palette().color(QPalette::WindowText).green() > 100 &&
                 match->palette().color(QPalette::WindowText).red() < 100)
        << "a consistent recomputation is not shown in green beside a refusal";
    EXPECT_TRUE(verdict->font().bold());
    EXPECT_GT(verdict->font().pointSizeF(), match->font().pointSizeF());
    EXPECT_FALSE(match->font().bold());
    // Above it in the page's rows.
    auto* rows = qobject_cast<QFormLayout*>(Control<QWidget>("SignaturePage")->layout());
    ASSERT_NE(rows, nullptr);
    int verdictRow = -1, matchRow = -1;
    QFormLayout::ItemRole role;
    rows->getWidgetPosition(verdict, &verdictRow, &role);
    rows->getWidgetPosition(match, &matchRow, &role);
    EXPECT_GE(verdictRow, 0);
    EXPECT_LT(verdictRow, matchRow);
}

TEST_F(SignaturePageTest, ALocalCallIsNotSigned) {
    UseWan();
    ASSERT_TRUE(Send(Query(kAccountsCustData)).ok);
    UseLan();
    ASSERT_TRUE(Send(Query(kAccountsCustData)).ok);
    EXPECT_NE(Label("lblSignState").find("局域网通道不签名"), std::string::npos) << Label("lblSignState");
    EXPECT_EQ(Label("lblSignMatch"), "");
    EXPECT_EQ(Box("txtSignRecomputed"), "");
    EXPECT_EQ(Part(2, 1), "");
    EXPECT_FALSE(Control<QLineEdit>("txtCheckSecret")->isEnabled());
}

// A server whose clock is ten minutes behind: its Date says so, to the
// second it can.
TEST_F(SignaturePageTest, TheAnswersDateShowsHowFarTheLocalClockIsAhead) {
    tallygate::test::LocalServer behind;
    // One request a connection: the kept-alive one would hold up the server's end.
    behind.server().set_keep_alive_max_count(1);
    behind.server().Post("/Qoropenapi/router/", [](const httplib::Request&, httplib::Response& res) {
        static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const std::time_t when = std::time(nullptr) - 600;
        std::tm utc{};
        gmtime_r(&when, &utc);
        char date[40];
        std::snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                      kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
        res.set_header("Date", date);
        res.set_content(R"({"code":200,"msg":"","data":{"Result":200,"ErrMsg":"","Data":"[]"}})", "application/json");
    });
    behind.Start();
    UseWan();
    tallygate::WorkingSettings().SSHServerIP = behind.Url();
    ASSERT_TRUE(Send(Query(kAccountsCustData)).ok);
    EXPECT_TRUE(std::regex_match(
        Label("lblClock"),
        std::regex("本机时钟比服务器快 (599|600|601) 秒（(9 分 59|10 分 0|10 分 1) 秒），超过 5 分钟：平台会拒绝这样的 timestamp")))
        << Label("lblClock");
}

}  // namespace
}  // namespace tallyprobe
