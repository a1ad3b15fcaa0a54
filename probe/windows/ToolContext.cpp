#include "ToolContext.h"

#include <iostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "InstallFolder.h"

namespace tallyprobe {

ToolContext::ToolContext(QString programFolder) : programFolder_(std::move(programFolder)) {}

tallygate::CSync& ToolContext::gSync() {
    if (!sync_) sync_ = std::make_unique<tallygate::CSync>();
    return *sync_;
}

tallygate::CComm& ToolContext::gComm() {
    if (!comm_) comm_ = std::make_unique<tallygate::CComm>();
    return *comm_;
}

void ToolContext::StartUpgrader() const {
    // Exactly the updater beside the program: never looked up on PATH, no
    // shell, no arguments, not waited for.
    const QString program = QDir(programFolder_).absoluteFilePath(QStringLiteral("Upgrader"));
    // A packaged tool is updated by the package manager; its updater would
    // only write into a folder that is not the tool's to change.
    if (tallygate::IsPackageManaged(QFile::encodeName(programFolder_).toStdString())) {
        std::cerr << "Tallyprobe: " << programFolder_.toStdString()
                  << " is updated by the package manager; the updater is not started\n";
        return;
    }
    if (QFileInfo(program).isFile() && QProcess::startDetached(program, {})) return;
    std::cerr << "Tallyprobe: the updater " << program.toStdString() << " could not be started\n";
}

}  // namespace tallyprobe
