#pragma once
// What every window of the tool shares for the whole run: the folder of the
// program (the samples and the updater live beside it) and the one CSync and
// CComm through which the tool reaches the library.
#include <memory>

#include <QString>

#include <tallygate/CComm.h>
#include <tallygate/CSync.h>

namespace tallyprobe {

class ToolContext {
public:
    explicit ToolContext(QString programFolder);

    const QString& ProgramFolder() const { return programFolder_; }

    // Made at first use: their making loads the settings, which may raise,
    // and a window's handler is there to show that.
    tallygate::CSync& gSync();
    tallygate::CComm& gComm();

private:
    QString programFolder_;
    std::unique_ptr<tallygate::CSync> sync_;
    std::unique_ptr<tallygate::CComm> comm_;
};

}  // namespace tallyprobe
