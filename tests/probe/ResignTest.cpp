// Sending a wide-area query string again through the real main window,
// against the simulator, which refuses a state it has seen: the query
// strings the tool built are signed afresh, hand-written ones go out as
// they stand.
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <tallygate/CSync.h>

#include "ModalDriver.h"
#include "ProbeFixture.h"
#include "WireForm.h"
#include "Workbench.h"
#include "frmMain.h"

namespace tallyprobe {
namespace {

using tallygate::test::ModalDriver;

// A substring of the simulator's error for a state it has already seen.
const char* const kReplay = "was already used (replay refused)";

// The custdata used to build a query string outside the tool, with tallygate's own builder.
const char* const kUsersCustData =
    R"({"ProductID":"S1S013S001","AccountDB":"RURIRA_Verova","Data":{"Action":"GetData",)"
    R"("Sql":"select FUserID, FName from t_user"}})";

// Returns the state field's value as sent in the request body, or an empty string if there is
// none.
std::string StateOf(const CallRecord& call) {
    for (const FormField& field : SplitForm(call.wire.requestBody)) {
        if (field.name == "state") return field.sent;
    }
    return {};
}

class ResignTest : public ProbeTest {
protected:
    ResignTest() : ProbeTest(kUsersSample) {
        // Records every call and clears 重复发送 once stopAfter_ calls are in; with stopAfter_ at zero
        // this never happens.
        Find<Workbench>(window_, "Workbench")->OnCall([this](const CallRecord& call) {
            calls_.push_back(call);
            if (static_cast<int>(calls_.size()) == stopAfter_) Find<QCheckBox>(window_, "chkRepeat")->setChecked(false);
        });
        UseWan();
    }

    // One press of 发送; the box of a refused call is answered.
    void Press() {
        // The driver lives only for this press and answers the box that a refused call shows.
        ModalDriver driver;
        Find<QPushButton>(window_, "cmdSendAllParas")->click();
    }
    std::string Editor() { return Find<QPlainTextEdit>(window_, "txtParas")->toPlainText().toStdString(); }
    bool SaysResigned() {
        const auto* label = Find<QLabel>(window_, "lbResigned");
        // The label must be shown and must read 已重新签名; hidden or with another text counts as not
        // re-signed.
        return !label->isHidden() && label->text() == QStringLiteral("已重新签名");
    }

    void FromSample() { Find<QAction>(window_, "mnuEg_1")->trigger(); }
    // Confirms the editor as soon as it opens, so the tool builds the query string from the
    // custdata it was given.
    void FromCustDataEditor() {
        Find<QPushButton>(window_, "cmdGuid")->click();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == "frmParas" && top->isVisible()) Find<QPushButton>(*top, "cmdOK")->click();
        }
    }
    // Signed the same way as the tool signs, but put into the editor by hand, so the tool treats
    // it as hand-written.
    void ByHand() {
        tallygate::CSync sync;
        sync.ResetParas();
        Find<QPlainTextEdit>(window_, "txtParas")->setPlainText(QString::fromStdString(sync.UrlParas()->GetParas(kUsersCustData)));
    }

    frmMain window_{ProgramFolder()};
    std::vector<CallRecord> calls_;
    int stopAfter_ = 0;
};

TEST_F(ResignTest, SendingAgainSignsTheToolsQueryStringAfreshAndAHandWrittenOneAsItStands) {
    struct Case {
        const char* what;
        std::function<void()> put;
        bool tools;
    } const cases[] = {
        {"a sample", [this] { FromSample(); }, true},
        {"the custdata editor", [this] { FromCustDataEditor(); }, true},
        {"typed by hand", [this] { ByHand(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts its own record, so the two presses give calls_[0] and calls_[1].
        calls_.clear();
        c.put();
        const std::string first = Editor();
        Press();
        // The first send goes out as built, so nothing is re-signed yet.
        EXPECT_FALSE(SaysResigned()) << "a query string that never went out is sent as built";
        Press();
        ASSERT_EQ(calls_.size(), 2u);
        EXPECT_TRUE(calls_[0].ok) << calls_[0].error;
        EXPECT_EQ(calls_[0].wire.requestBody, first);
        if (c.tools) {
            EXPECT_TRUE(calls_[1].ok) << calls_[1].error;
            // A fresh state is what lets the simulator accept the second send.
            EXPECT_NE(StateOf(calls_[1]), StateOf(calls_[0]));
            EXPECT_EQ(CustDataValue(calls_[1].wire.requestBody), CustDataValue(first)) << "the same custdata";
            // After re-signing, the editor is replaced by the string that actually went out.
            EXPECT_EQ(calls_[1].wire.requestBody, Editor()) << "the editor shows what went out";
            EXPECT_TRUE(SaysResigned());
        } else {
            // The hand-written string goes out unchanged, and the simulator refuses it as a
            // replay.
            EXPECT_NE(calls_[1].error.find(kReplay), std::string::npos) << calls_[1].error;
            EXPECT_EQ(calls_[1].wire.requestBody, first);
            EXPECT_EQ(Editor(), first);
            EXPECT_FALSE(SaysResigned());
        }
    }
}

TEST_F(ResignTest, EveryRoundOfARepeatedSampleGoesOutWithAStateOfItsOwn) {
    FromSample();
    // The repeat stops after three calls, through the constructor's handler.
    stopAfter_ = 3;
    Find<QCheckBox>(window_, "chkRepeat")->setChecked(true);
    Press();
    ASSERT_EQ(calls_.size(), 3u);
    for (const CallRecord& call : calls_) EXPECT_TRUE(call.ok) << call.error;
    EXPECT_NE(StateOf(calls_[1]), StateOf(calls_[0]));
    EXPECT_NE(StateOf(calls_[2]), StateOf(calls_[1]));
    EXPECT_EQ(Find<QLabel>(window_, "lblFailures")->text().toStdString(), "0");
}

TEST_F(ResignTest, AWideAreaCallLoadedFromTheHistoryIsSignedAfresh) {
    FromSample();
    Press();
    ASSERT_EQ(calls_.size(), 1u);
    ASSERT_TRUE(calls_[0].ok) << calls_[0].error;
    // Another query string in the editor meanwhile.
    ByHand();
    auto* history = Find<QTableWidget>(window_, "lstHistory");
    // The history row may appear after the call, so the test waits for it.
    ASSERT_TRUE(WaitFor([&] { return history->rowCount() == 1; }));
    history->selectRow(0);
    Find<QPushButton>(window_, "cmdHistoryLoad")->click();
    // Loading the history entry replaces the hand-built string with the first call's input.
    EXPECT_EQ(Editor(), calls_[0].input);
    Press();
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_TRUE(calls_[1].ok) << calls_[1].error;
    // The loaded call counts as the tool's own, so the simulator sees a new state and not a
    // replay.
    EXPECT_NE(StateOf(calls_[1]), StateOf(calls_[0]));
    EXPECT_TRUE(SaysResigned());
}

}  // namespace
}  // namespace tallyprobe
