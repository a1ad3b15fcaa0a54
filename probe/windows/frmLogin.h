#pragma once
// The password box in front of the main window's hidden page.
#include <string>

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tallyprobe {

class frmLogin : public QDialog {
public:
    explicit frmLogin(QWidget* owner);

    // True once the right password was confirmed; readable after closing.
    bool LoginSucceeded() const { return loginSucceeded_; }

private:
    void cmdOK_Click();

    bool loginSucceeded_ = false;
    QLineEdit* txtPassword_ = nullptr;
};

// The password the hidden page asks for: the per-user store's value under
// "Tallyprobe" / "HiddenPagePassword", the tool's own default when absent.
std::string HiddenPagePassword();

}  // namespace tallyprobe
