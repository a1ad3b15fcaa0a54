#pragma once
// What every window of the tool shares for the whole run: the folder of the
// program (the samples and the updater live beside it), the one CSync and
// CComm through which the tool reaches the library, and the query string
// the tool last built for the send page.
#include <memory>

#include <QString>

#include <tallygate/CComm.h>
#include <tallygate/CSync.h>

#include "BuiltQuery.h"

namespace tallyprobe {

class ToolContext {
public:
    explicit ToolContext(QString programFolder);

    const QString& ProgramFolder() const { return programFolder_; }
    // Starts the updater beside the program, unless the package manager
    // keeps the program's folder.
    void StartUpgrader() const;

    // Made at first use: their making loads the settings, which may raise,
    // and a window's handler is there to show that.
    tallygate::CSync& gSync();
    tallygate::CComm& gComm();

    BuiltQuery& Built() { return built_; }

private:
    QString programFolder_;
    std::unique_ptr<tallygate::CSync> sync_;
    std::unique_ptr<tallygate::CComm> comm_;
    BuiltQuery built_;
};

}  // namespace tallyprobe
