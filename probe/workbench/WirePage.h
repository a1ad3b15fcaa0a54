#pragma once
// The workbench page 发送原文: the last call's request exactly as it went
// out (recorded from the transport, never rebuilt from the settings), its
// form fields as sent and as the platform decodes them, the custdata laid
// out for people, and the request as a curl command line. What the page
// shows is all that was sent: the secrets of the settings never are.
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tallyprobe {

class Workbench;
struct CallRecord;

class WirePage : public QWidget {
public:
    explicit WirePage(Workbench& workbench);

private:
    void Show(const CallRecord& record);
    void CopyCurl() const;

    Workbench& workbench_;
    QLabel* state_ = nullptr;
    QLineEdit* url_ = nullptr;
    QPlainTextEdit* request_ = nullptr;
    QTableWidget* fields_ = nullptr;
    QPlainTextEdit* custData_ = nullptr;
    QPushButton* curl_ = nullptr;
};

}  // namespace tallyprobe
