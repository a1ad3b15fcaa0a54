#pragma once

#include <QString>
#include <QStringList>

namespace ModMain {

// The whole update run of the executable at sExePath started with sArgs:
// a launch run, the working run of the working copy, or the clean-up run.
// Returns the process exit code.
int Main(const QString& sExePath, const QStringList& sArgs);

// Whether the published version sPublished is newer than sInstalled.
bool UpdateDue(const QString& sInstalled, const QString& sPublished);

// The numeric value a text begins with (0 when it begins with none), as the
// settings switches and version parts are read.
double LeadingNumber(const QString& sText);

}  // namespace ModMain
