/*
 * Shows a modal password dialog and checks the typed text against HiddenPagePassword, which reads
 * the per-user settings store and falls back to a built-in default. A match sets loginSucceeded_
 * and accepts the dialog. A mismatch shows a message box, then selects the text for another try
 * and leaves the dialog open.
 */
#include "frmLogin.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "SettingsStore.h"
#include "Settings.h"
#include "WidgetHelpers.h"
#include "WindowHelpers.h"

namespace tallyprobe {

using tallygate::Named;

namespace {

constexpr std::string_view kPasswordSection = "Tallyprobe";
constexpr std::string_view kPasswordKey = "HiddenPagePassword";
constexpr std::string_view kDefaultPassword = "brostel$9071";

}  // namespace

std::string HiddenPagePassword() {
    // The store is read again on every OK click, so a value changed while the tool runs applies at
    // the next try.
    return tallygate::SettingsStore::ForThisThread().Read(tallygate::kStoreApp, kPasswordSection, kPasswordKey).value_or(std::string(kDefaultPassword));
}

frmLogin::frmLogin(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("登录"));
    FixDialogWindow(this, 3750, 1365);

    auto* label = Named(new QLabel(QStringLiteral("密码(&P):"), this), QStringLiteral("lblLabels_1"));
    PlaceTwips(label, 195, 180, 765, 270);
    txtPassword_ = Named(new QLineEdit(this), QStringLiteral("txtPassword"));
    tallygate::EchoStars(txtPassword_);
    PlaceTwips(txtPassword_, 945, 135, 2325, 345);
    // The buddy lets the label's &P mnemonic (Alt+P) move focus into the password box.
    label->setBuddy(txtPassword_);

    auto* cmdOK = Named(new QPushButton(QStringLiteral("确定"), this), QStringLiteral("cmdOK"));
    PlaceTwips(cmdOK, 495, 750, 1140, 390);
    // As the default button, OK is triggered by Enter in the password box.
    cmdOK->setDefault(true);
    auto* cmdCancel = Named(new QPushButton(QStringLiteral("取消"), this), QStringLiteral("cmdCancel"));
    PlaceTwips(cmdCancel, 2100, 750, 1140, 390);

    connect(cmdOK, &QPushButton::clicked, this, [this] {
        RunShowingErrors("Tallyprobe.frmLogin.cmdOK_Click", [this] { cmdOK_Click(); });
    });
    // Escape and the close box reject the dialog as 取消 does.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    CenterOnScreen(this);
    txtPassword_->setFocus();
}

void frmLogin::cmdOK_Click() {
    // Compared exactly: letter case and spaces count.
    if (txtPassword_->text().toStdString() == HiddenPagePassword()) {
        // Set before accept so that the caller can read LoginSucceeded after exec returns.
        loginSucceeded_ = true;
        accept();
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("登录"), QStringLiteral("无效的密码，请重试!"), QMessageBox::Ok,
                    this);
    box.exec();
    txtPassword_->setFocus();
    txtPassword_->selectAll();
}

}  // namespace tallyprobe
