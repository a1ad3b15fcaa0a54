#pragma once
// The routing probe: sends the routing-service request by hand, from the
// account values the library uses or whatever the user types, and shows
// exactly what went out and what came back. Its sends are the tool's calls
// like any other, recorded by the workbench.
#include <memory>
#include <string>

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tallyprobe {

class ToolContext;
class Workbench;

class frmGetServerUrl : public QWidget {
public:
    // Owned by the main window; fills the fields from gSync's query builder.
    frmGetServerUrl(std::shared_ptr<ToolContext> tools, Workbench& workbench, QWidget* owner);

    // Takes the enterprise and developer of a body sent before, with a
    // fresh timestamp and state: the same body again would be a replay.
    void LoadSent(const std::string& body);

private:
    QLineEdit* AddField(QWidget* frame, const QString& name, const QString& label, int labelLeft, int labelWidth,
                        int top, int width);
    void Form_Load();
    void cmdRefreshTimestamp_Click();
    void cmdRefreshState_Click();
    void cmdSend_Click();

    std::shared_ptr<ToolContext> tools_;
    Workbench& workbench_;
    int labelCount_ = 0;
    QLineEdit* txteid_ = nullptr;
    QLineEdit* txtauth_token_ = nullptr;
    QLabel* lbauth_token_ = nullptr;
    QLineEdit* txtclient_id_ = nullptr;
    QLineEdit* txtclient_secret_ = nullptr;
    QLabel* lbclient_secret_ = nullptr;
    QLineEdit* txtTimestamp_ = nullptr;
    QLineEdit* txtState_ = nullptr;
    QPlainTextEdit* txtProc_ = nullptr;
};

}  // namespace tallyprobe
