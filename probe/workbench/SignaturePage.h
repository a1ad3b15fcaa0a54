#pragma once
// The workbench page 签名检查: for a wide-area call, the server's verdict as
// the headline; below it the parts its signature was computed from, the
// signature recomputed from them, whether it is the access_token that went
// out, and how far the local clock was from the server's. A wrong secret in
// the settings signs consistently with itself, so the user may type the
// values the platform registered and check the call against those; typed
// values are cleared when the next call is shown. The settings' secret and
// token are taken when the call ends, kept in memory only and shown masked.
#include <string>

#include <QWidget>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace tallyprobe {

class Workbench;
struct CallRecord;

class SignaturePage : public QWidget {
public:
    explicit SignaturePage(Workbench& workbench);

private:
    void TakeCall(const CallRecord& record);
    void Refresh();
    void ShowWideAreaCall(const CallRecord& record);
    void ShowNoSignature(const QString& reason);

    Workbench& workbench_;
    std::string settingsSecret_;
    std::string settingsToken_;

    QLabel* state_ = nullptr;
    QTableWidget* parts_ = nullptr;
    QLineEdit* checkSecret_ = nullptr;
    QLineEdit* checkToken_ = nullptr;
    QLineEdit* recomputed_ = nullptr;
    QLineEdit* sent_ = nullptr;
    QLabel* match_ = nullptr;
    QLabel* matchHint_ = nullptr;
    QLabel* verdict_ = nullptr;
    QLabel* clock_ = nullptr;
};

}  // namespace tallyprobe
