/*
 * Builds the confirmation dialog of an update: the new version, the release notes and a reminder
 * naming the program about to be closed, with one button that just closes the dialog. The
 * constructor creates and parents every child widget, so Qt deletes them with the dialog.
 * setNewVersion and setContent fill the label and the read-only text afterwards.
 */
#include "frmMain.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kReminder = QStringLiteral("提醒：点击确定后，Lumora将被强制关闭，请先保存好您的数据。");

template <typename Widget>
Widget* Named(Widget* widget, const char* name)
{
    // Object names let a widget be looked up with findChild or matched by a style sheet.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

frmMain::frmMain(const QString& sCaption, QWidget* parent)
    : QDialog(parent),
      m_lbNewVer(Named(new QLabel(this), "lbNewVer")),
      m_txtContent(Named(new QPlainTextEdit(this), "txtContent")),
      m_cmdOK(Named(new QPushButton(QStringLiteral("确定"), this), "cmdOK"))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(sCaption + QStringLiteral("升级"));
    // Stays above the program it is about to close.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_txtContent->setReadOnly(true);

    auto* version = new QHBoxLayout;
    version->addWidget(Named(new QLabel(QStringLiteral("最新版本："), this), "Label4"));
    version->addWidget(m_lbNewVer, 1);

    // The reminder is copied before replace() because kReminder is const; each occurrence of its
    // fixed program name becomes sCaption.
    auto* reminder = Named(new QLabel(QString(kReminder).replace(QStringLiteral("Lumora"), sCaption), this), "lbInfo");
    reminder->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(QStringLiteral("检查到新版本!"), this), "Label1"));
    layout->addLayout(version);
    layout->addWidget(Named(new QLabel(QStringLiteral("更新内容："), this), "Label2"));
    layout->addWidget(m_txtContent, 1);
    layout->addWidget(reminder);
    layout->addWidget(m_cmdOK, 0, Qt::AlignRight);
    resize(420, 320);

    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::close);
}

void frmMain::setNewVersion(const QString& sVersion)
{
    m_lbNewVer->setText(sVersion);
}

void frmMain::setContent(const QString& sContent)
{
    m_txtContent->setPlainText(sContent);
}

bool frmMain::event(QEvent* e)
{
    // Only the first activation raises the window and focuses the button, so later activations
    // never pull it forward again; every event still reaches QDialog::event.
    if (e->type() == QEvent::WindowActivate && !m_activatedOnce) {
        m_activatedOnce = true;
        raise();
        activateWindow();
        m_cmdOK->setFocus(Qt::ActiveWindowFocusReason);
    }
    return QDialog::event(e);
}
