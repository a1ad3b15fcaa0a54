// The routing lookup of the channel dialog: Enter in the access-token box.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <tallygate/CSync.h>
#include <tallygate/EventPump.h>

#include "BoxOnScreen.h"
#include "CData.h"
#include "HttpSession.h"
#include "ModalDriver.h"
#include "RoutingService.h"
#include "RoutingServiceStub.h"
#include "Settings.h"
#include "SimStoreTest.h"
#include "ThreadContext.h"
#include "WidgetAccess.h"
#include "frmSelChannel.h"

namespace tallygate {
namespace {

using test::Child;
using test::Choose;
using test::Entries;
using test::ModalDriver;

// Every error box in this file ends with this text: a CR LF break, then the source label of the
// lookup. Each expected box text is a message followed by kSource.
const QString kSource = "\r\n来源：Tallytrial2.frmMain.GetRouter";

// Pressing Return in the access-token box is what starts a lookup here. Child finds the box by its
// object name.
void Lookup(frmSelChannel& dialog) { QTest::keyClick(Child<QLineEdit>(dialog, "txtauth_token"), Qt::Key_Return); }

// Answers chosen by each test, for shapes the simulator never sends.
class GetRouterTest : public testing::Test {
protected:
    // Points the routing-service setting at the stub, then fills all five channel fields. Each
    // dialog therefore opens with every credential present, and a lookup reaches the stub.
    void SetUp() override {
        WriteSetting(kRoutingServiceKey, service_.Url());
        // The eid holds an ampersand on purpose: the first test checks how it appears in the
        // request body.
        for (const auto& [key, value] : {std::pair{"Channel", "2"}, {"eid", "10&01"}, {"client_id", "cid"},
                                         {"client_secret", "sec"}, {"auth_token", "tok"}}) {
            WriteSetting(key, value);
        }
    }

    // Lets the server stop at once instead of waiting out the kept-alive connection.
    void TearDown() override { Context().http.reset(); }

    test::RoutingServiceStub service_;
};

// One dialog serves six lookups in a row. Each answer is applied on top of the state the previous
// one left, so the rows must stay in this order.
TEST_F(GetRouterTest, EachAnswerFillsOrEmptiesTheProductList) {
    // Two products, each with its own server_url and netid, so a later row can show the list being
    // emptied.
    const std::string two =
        R"({"code":200,"data":[{"prod_name":"总账","server_url":"http://127.0.0.1:9","netid":"n1"},)"
        R"({"prod_name":"进销存","server_url":"http://127.0.0.1:8","netid":"n2"}]})";
    // answer is the raw reply body and box is the warning text expected from it. entries and
    // enabled describe the product combo afterwards. products is the expected size of ProductList.
    const struct Row {
        std::string answer;
        QString box;  // empty: no box
        QStringList entries;
        bool enabled;
        int products;  // -1: ProductList stays none
    } rows[] = {
        {two, "", {"总账", "进销存"}, true, 2},
        // A failure after a success leaves the list empty but enabled.
        {R"({"code":401,"msg":"签名错误"})", "(401)签名错误" + kSource, {}, true, -1},
        {R"({"msg":"who"})", "()who" + kSource, {}, true, -1},
        {R"({"code":200,"msg":"","data":[]})", "没有可选产品！\r\n", {}, false, 0},
        {"<html>busy</html>", "路由服务返回格式无法识别的数据（不是JSON对象）,返回数据如下：\r\n<html>busy</html>" + kSource,
         {}, false, -1},
        {R"({"code":"200","data":{"prod_name":"A"}})", "路由服务返回数据不规范，找不到产品列表data" + kSource, {}, false, -1},
    };
    // Shown once and reused, so the combo's enabled state carries over from row to row.
    frmSelChannel dialog;
    dialog.show();
    auto* products = Child<QComboBox>(dialog, "cboProd");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        service_.Answer(row.answer);
        // A fresh driver for each row, so boxes() holds only the boxes raised by this lookup.
        ModalDriver driver;
        Lookup(dialog);
        if (row.box.isEmpty()) {
            EXPECT_TRUE(driver.boxes().empty());
        } else {
            // Exactly one box per failing answer; a second box would mean the error was reported
            // twice.
            ASSERT_EQ(driver.boxes().size(), 1u);
            EXPECT_EQ(driver.boxes().front().text, row.box);
        }
        EXPECT_EQ(Entries(products), row.entries);
        EXPECT_EQ(products->isEnabled(), row.enabled);
        // Nothing is preselected in any row, not even when two products are listed, so the user
        // must make a choice.
        EXPECT_EQ(products->currentIndex(), -1);
        // A null ProductList means no usable answer. An array, even an empty one, means the
        // service answered with a list. The row with 0 products tells these two apart.
        if (row.products < 0) {
            EXPECT_TRUE(dialog.ProductList().is_null());
        } else {
            ASSERT_TRUE(dialog.ProductList().is_array());
            EXPECT_EQ(dialog.ProductList().size(), static_cast<std::size_t>(row.products));
        }
    }
    // One request per row: no earlier answer, failing or not, stops a later lookup from being
    // sent.
    EXPECT_EQ(service_.Requests(), 6);
    // The dialog's values reached the working settings, the body goes unescaped.
    EXPECT_EQ(WorkingSettings().eid, "10&01");
    EXPECT_EQ(WorkingSettings().client_secret, "sec");
    // Only the prefix is compared because the timestamp differs on each request. Printing the body
    // on failure shows what the ampersand became.
    EXPECT_TRUE(service_.Body().starts_with("eid=10&01&timestamp=")) << service_.Body();
}

// After a lookup, each product's tooltip is its server_url. Choosing a product copies its netid
// and server_url into the working settings.
TEST_F(GetRouterTest, TheChosenProductsServerIsItsToolTipAndPointsTheChannel) {
    service_.Answer(R"({"code":200,"data":[{"prod_name":"总账","server_url":"http://127.0.0.1:9","netid":"n1"},)"
           R"({"prod_name":"进销存","server_url":"http://127.0.0.1:8","netid":"n2"}]})");
    frmSelChannel dialog;
    dialog.show();
    Lookup(dialog);
    auto* products = Child<QComboBox>(dialog, "cboProd");
    EXPECT_EQ(products->itemData(0, Qt::ToolTipRole).toString(), "http://127.0.0.1:9");
    EXPECT_EQ(products->itemData(1, Qt::ToolTipRole).toString(), "http://127.0.0.1:8");
    // Nothing listens on those ports: the account reload after the choice fails.
    ModalDriver driver;
    // Index 1 is the second product, so n2 and the port-8 server are expected, not the first
    // product's values.
    Choose(products, 1);
    EXPECT_EQ(WorkingSettings().netid, "n2");
    EXPECT_EQ(WorkingSettings().SSHServerIP, "http://127.0.0.1:8");
}

// A 300-line proxy page arrives as the answer. Its box must fit the screen both collapsed and with
// details open. The visible text is cut and marked with the ellipsis; the details hold the page
// whole.
TEST_F(GetRouterTest, AProxysErrorPageInPlaceOfTheAnswerFitsTheScreen) {
    std::string page = "<html><body>\r\n";
    for (int i = 0; i < 300; ++i) page += "<p>502 Bad Gateway</p>\r\n";
    service_.Answer(page + "</body></html>");
    frmSelChannel dialog;
    dialog.show();
    // LookAtBox runs the lookup and measures the box it raises while that box is on screen.
    const test::BoxOnScreen box = test::LookAtBox([&] { Lookup(dialog); });
    EXPECT_LE(box.height, box.screenHeight);
    EXPECT_LE(box.heightWithDetails, box.screenHeight);
    EXPECT_TRUE(box.text.endsWith("……" + kSource)) << box.text.right(100).toStdString();
    // Lf brings both sides to one kind of line break, so the details compare by content alone.
    EXPECT_TRUE(test::Lf(box.details).endsWith(test::Lf("</body></html>" + kSource)));
}

// Each empty credential is named in its own box, and none of the three attempts sends a request.
TEST_F(GetRouterTest, EmptyCredentialsAreNamedAndNothingIsSent) {
    const struct {
        const char* box;
        const char* message;
    } rows[] = {
        {"txtauth_token", "业务口令（auth_token）不能为空！"},
        {"txtclient_secret", "开发者密匙（client_secret）不能为空！"},
        {"txtclient_id", "开发者帐号（client_id）不能为空！"},
    };
    frmSelChannel dialog;
    dialog.show();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        // Emptied from the last check to the first: each row names the box
        // just emptied only if it is checked before the ones emptied earlier.
        Child<QLineEdit>(dialog, row.box)->clear();
        // A new driver for each row, so the single-box assertion sees only this attempt.
        ModalDriver driver;
        Lookup(dialog);
        ASSERT_EQ(driver.boxes().size(), 1u);
        EXPECT_EQ(driver.boxes().front().text, row.message + kSource);
    }
    // Zero requests: the empty-field checks run before anything is sent, in all three rows.
    EXPECT_EQ(service_.Requests(), 0);
}

// Runs against the simulator rather than the stub. The credentials written here are the demo
// values that the simulator's first row accepts.
class GetRouterSimTest : public test::SimStoreTest {
protected:
    void SetUp() override {
        for (const auto& [key, value] : {std::pair{"Channel", "2"}, {"eid", "100001"}, {"client_id", "demo-client"},
                                         {"client_secret", "demo-secret"}, {"auth_token", "demo-token"}}) {
            WriteSetting(key, value);
        }
    }
};

// ShowCfg opens the channel dialog modally. The handler registered for frmSelChannel drives it
// from inside that modal loop: lookup, record the list, choose product 1 and account 1, then OK.
// Results are copied into locals captured by reference, because the dialog is gone once ShowCfg
// returns.
TEST_F(GetRouterSimTest, TheWideAreaChannelEndToEnd) {
    CSync sync;
    QStringList products;
    QStringList accounts;
    bool enabled = false;
    // Starts at 0, so the -1 check later proves both that the handler ran and that no product was
    // preselected.
    int selected = 0;
    ModalDriver driver;
    driver.Handle("frmSelChannel", [&](QWidget* window) {
        auto& dialog = *static_cast<frmSelChannel*>(window);
        Lookup(dialog);
        auto* list = Child<QComboBox>(dialog, "cboProd");
        products = Entries(list);
        enabled = list->isEnabled();
        selected = list->currentIndex();
        Choose(list, 1);
        auto* accountList = Child<QComboBox>(dialog, "cboAcctName_2");
        accounts = Entries(accountList);
        Choose(accountList, 1);
        QTest::mouseClick(Child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
    });
    // True only after the dialog was confirmed with OK.
    EXPECT_TRUE(sync.ShowCfg());
    EXPECT_TRUE(driver.boxes().empty());
    EXPECT_EQ(products, QStringList({"总账演示", "进销存演示"}));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(accounts.size(), 2);
    const CData& working = WorkingSettings();
    EXPECT_EQ(working.netid, "net-demo-02");
    // The second product's server is the simulator itself, so its URL must begin with the
    // simulator's base URL.
    EXPECT_TRUE(working.SSHServerIP.starts_with(sim_.BaseUrl())) << working.SSHServerIP;
    ExpectDataReachable(sync);
}

// Two 401 refusals (a wrong token, and the eid with an ampersand) and one firewall fault. Each
// produces one box that starts with the row's prefix and ends with kSource, and leaves the product
// combo empty.
TEST_F(GetRouterSimTest, RefusalsFromTheServiceAreShownWithTheSource) {
    const struct {
        const char* fault;  // nullptr: none
        const char* token;
        const char* eid;
        QString start;
    } rows[] = {
        {nullptr, "wrong-token", "100001", "(401)"},
        {nullptr, "demo-token", "10&01", "(401)"},
        {R"({"kind":"firewall"})", "demo-token", "100001", "发送请求被防火墙拦截！"},
    };
    frmSelChannel dialog;
    dialog.show();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.start.toStdString());
        // Only the last row sets a fault; the two refusals come from the simulator checking the
        // values sent.
        if (row.fault) Fault(row.fault);
        Child<QLineEdit>(dialog, "txtauth_token")->setText(row.token);
        // The eid is an editable combo, so its text is set through setEditText rather than by
        // choosing an item.
        Child<QComboBox>(dialog, "cboeid")->setEditText(row.eid);
        ModalDriver driver;
        Lookup(dialog);
        ASSERT_EQ(driver.boxes().size(), 1u);
        const QString text = driver.boxes().front().text;
        EXPECT_TRUE(text.startsWith(row.start)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(kSource)) << text.toStdString();
        // A refusal leaves no products listed, not even ones from an earlier row.
        EXPECT_EQ(Child<QComboBox>(dialog, "cboProd")->count(), 0);
    }
}

// The simulator delays its answer by 1500 ms, and the event pump processes Qt events while the
// lookup waits. As a result, the timer fires after 300 ms inside the first lookup and presses
// Return a second time.
TEST_F(GetRouterSimTest, ASecondEnterDuringALookupIsIgnored) {
    Fault(R"({"kind":"delay","ms":1500})");
    SetEventPump([] { QCoreApplication::processEvents(); });
    frmSelChannel dialog;
    dialog.show();
    auto* token = Child<QLineEdit>(dialog, "txtauth_token");
    QTimer::singleShot(300, &dialog, [token] { QTest::keyClick(token, Qt::Key_Return); });
    QTest::keyClick(token, Qt::Key_Return);
    // Exactly the two products, listed once: the second press neither added entries nor replaced
    // the list with a second answer.
    EXPECT_EQ(Entries(Child<QComboBox>(dialog, "cboProd")), QStringList({"总账演示", "进销存演示"}));
    EXPECT_EQ(dialog.ProductList().size(), 2u);
    // Removes the pump so that later tests do not process events while they wait.
    SetEventPump(nullptr);
}

}  // namespace
}  // namespace tallygate
