#include "ShowError.h"

#include <exception>

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace tallygate {

namespace {

// The description of the exception the caller is handling, if any.
bool CurrentErrorText(std::string& description) {
    const std::exception_ptr current = std::current_exception();
    if (!current) return false;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
        description.clear();
    }
    return true;
}

}  // namespace

void ShowError(std::string& sMsg, std::string& sSource) {
    std::string description;
    const bool handling = CurrentErrorText(description);
    if (sMsg.empty()) {
        sMsg = description;
    } else if (handling) {
        sMsg = description + "\r\n" + sMsg;
    }
    if (!sSource.empty()) sSource = "来源：" + sSource;

    QMessageBox box(QMessageBox::Warning, QStringLiteral("提示信息"),
                    QString::fromStdString(sMsg + "\r\n" + sSource), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void RunShowingErrors(const std::string& sSource, const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        ShowError("", sSource);
    }
}

void ShowError(const std::string& sMsg, const std::string& sSource) {
    std::string message = sMsg;
    std::string source = sSource;
    ShowError(message, source);
}

}  // namespace tallygate
