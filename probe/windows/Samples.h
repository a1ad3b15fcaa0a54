#pragma once
// The sample custdata documents in the "eg" folder beside the program, and
// the pop-up menu that offers them (the main window and the editor each
// build one).
#include <functional>
#include <string>

#include <QString>
#include <QStringList>

class QMenu;

namespace tallyprobe {

// Base names (file name without ".txt") of <programFolder>/eg/*.txt, sorted
// by name ignoring letter case.
QStringList ListSamples(const QString& programFolder);

// The whole text of the sample with that base name, read as UTF-8 without a
// byte-order mark; the empty text when the file is missing or empty.
std::string ReadSample(const QString& programFolder, const QString& name);

// "eg", the last two digits of n, "." and the base name: eg01.a ... eg99.x, eg00.y.
QString SampleCaption(int n, const QString& name);

// Fills menu "mnuCustDataEg" with the placeholder mnuEg_0 (empty caption) and
// one entry mnuEg_n per sample, whose data is the base name; the placeholder
// is hidden when there is a sample. Choosing an entry calls onChosen with its
// base name.
void BuildSampleMenu(QMenu& menu, const QString& programFolder, const std::function<void(const QString&)>& onChosen);

// Pops the menu up at the mouse when it offers a sample; else does nothing.
void PopUpSamples(QMenu& menu);

}  // namespace tallyprobe
