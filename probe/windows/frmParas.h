#pragma once
// The custdata editor: the user edits the custdata of the main window's
// query string, or takes a sample, and 确定 turns it into a new query string.
#include <memory>

#include <QPointer>
#include <QWidget>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace tallyprobe {

class ToolContext;

class frmParas : public QWidget {
public:
    // No owner: the editor may stay open beside (and after) the main window.
    // 确定 writes the new query string into txtParas while that still exists.
    frmParas(std::shared_ptr<ToolContext> tools, QPlainTextEdit* txtParas);

    void SetCustData(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Resize();
    void mnuEg_Click(const QString& name);
    void cmdOK_Click();

    std::shared_ptr<ToolContext> tools_;
    QPointer<QPlainTextEdit> target_;
    QPlainTextEdit* txtCustData_ = nullptr;
    QPushButton* cmdeg_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QMenu* mnuCustDataEg_ = nullptr;
};

}  // namespace tallyprobe
