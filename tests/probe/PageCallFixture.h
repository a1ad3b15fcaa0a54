#pragma once
// Workbench page tests: the tool's main window (never shown, so no channel
// dialog) sends what the test puts in its query-string editor, against the
// real simulator, and the pages show the call.
#include <stdexcept>
#include <string>

#include <QPlainTextEdit>
#include <QPushButton>

#include <tallygate/CSync.h>

#include "CallRecord.h"
#include "ModalDriver.h"
#include "ProbeFixture.h"
#include "Workbench.h"
#include "frmMain.h"

namespace tallyprobe {

class PageCallTest : public ProbeTest {
protected:
    // Sends the text as 发送 does; the box a failed call shows is answered.
    const CallRecord& Send(const std::string& text) {
        Find<QPlainTextEdit>(window_, "txtParas")->setPlainText(QString::fromStdString(text));
        tallygate::test::ModalDriver driver;
        Find<QPushButton>(window_, "cmdSendAllParas")->click();
        const std::optional<CallRecord>& last = Find<Workbench>(window_, "Workbench")->LastCall();
        if (!last) throw std::runtime_error("the call was not recorded");
        return *last;
    }

    // A query string for the working settings' channel, signed now when it
    // goes over the wide area, as the tool's custdata editor builds it.
    static std::string Query(const std::string& custData) {
        tallygate::CSync sync;
        sync.ResetParas();
        return sync.UrlParas()->GetParas(custData);
    }

    template <typename W>
    W* Control(const char* name) {
        return Find<W>(window_, name);
    }

    frmMain window_{ProgramFolder()};
};

}  // namespace tallyprobe
