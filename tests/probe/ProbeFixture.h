#pragma once
// A window test of the tool: a program folder of its own (samples written by
// the test, no updater unless the test puts one there), the real tallysim
// behind the settings store, and the event pump main() installs.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <QObject>
#include <QString>

#include "SimStoreTest.h"
#include "TempDir.h"



namespace tallygate::test {
class ModalDriver;
}

namespace tallyprobe {

class frmMain;

class ProbeTest : public tallygate::test::SimStoreTest {
protected:
    // With kUsersSample the program folder starts with one sample, users.txt:
    // UserQuery(), so a window made by the test lists it as mnuEg_1.
    static constexpr bool kUsersSample = true;
    explicit ProbeTest(bool usersSample = false);
    ~ProbeTest() override;

    QString ProgramFolder() const { return QString::fromStdString(program_.path().string()); }
    void WriteSample(const std::string& fileName, const std::string& text) const;

    // Working settings of the calling thread for either channel, as a
    // confirmed channel dialog would leave them, against the simulator.
    void UseLan() const;
    void UseWan() const;

    // Shows the window as main() does; its first activation opens the
    // channel dialog, which is confirmed or cancelled.
    void ShowMain(frmMain& window, bool confirm) const;
    // The next channel dialog the driver sees is confirmed or cancelled.
    static void AnswerChannelDialog(tallygate::test::ModalDriver& driver, bool confirm);

    // A query on the demo account set's users.
    static std::string UserQuery();

    tallygate::test::TempDir program_;
    // The user's data folder ($XDG_DATA_HOME) of the test, where the tool
    // keeps its call history.
    tallygate::test::TempDir data_;
};

// Runs events until done() or until limitMs have passed; returns done().
bool WaitFor(const std::function<bool()>& done, int limitMs = 10000);

// Runs work from the event loop. The modal driver's handlers use it for a
// click that opens a further box: the driver cannot answer that box while its
// own handler is still running.
void Later(std::function<void()> work);

template <typename W>
W* Find(const QObject& window, const char* name) {
    W* widget = window.findChild<W*>(QString::fromLatin1(name));
    if (!widget) throw std::runtime_error(std::string("no control ") + name);
    return widget;
}

}  // namespace tallyprobe
