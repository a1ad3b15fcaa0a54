#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The confirmation window of an update: the new version, its release notes
// and a reminder that the program is about to be closed. It can only be
// acknowledged, never cancelled.
class frmMain : public QDialog {
    Q_OBJECT

public:
    // sCaption is the display name of the program being updated.
    explicit frmMain(const QString& sCaption, QWidget* parent = nullptr);

    void setNewVersion(const QString& sVersion);
    void setContent(const QString& sContent);

protected:
    bool event(QEvent* e) override;

private:
    QLabel* m_lbNewVer;
    QPlainTextEdit* m_txtContent;
    QPushButton* m_cmdOK;
    bool m_activatedOnce = false;
};
