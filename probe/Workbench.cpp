/*
 * A dock with tabbed pages that records each call the tool makes. Record wraps a call between
 * BeginCall, which opens current_, and EndCall. While current_ is open, the wire listener copies
 * the latest exchange into it. EndCall times the call, reads its action from the request body,
 * moves the record into last_ and passes it to every call handler. BeginRun and EndRun set
 * running_ and notify the run handlers.
 */
#include "Workbench.h"

#include <exception>

#include <QTabWidget>

#include "ThreadContext.h"
#include "WidgetHelpers.h"
#include "WireForm.h"

namespace tallyprobe {

Workbench::Workbench(QWidget* parent) : QDockWidget(QStringLiteral("工作台"), parent) {
    setObjectName(QStringLiteral("Workbench"));
    pages_ = tallygate::Named(new QTabWidget(this), QStringLiteral("WorkbenchPages"));
    setWidget(pages_);
    // A call made meanwhile from the event pump (the channel dialog's
    // lookups) is not the tool's call; the last request of the call is kept.
    tallygate::SetWireListener([this](const tallygate::WireExchange& wire) {
        if (!current_) return;
        current_->reachedWire = true;
        current_->wire = wire;
    });
}

// Clears the listener so that no later exchange reaches this destroyed object.
Workbench::~Workbench() { tallygate::SetWireListener({}); }

void Workbench::AddPage(QWidget* page, const QString& title) { pages_->addTab(page, title); }

void Workbench::BeginRun() {
    running_ = true;
    for (const RunHandler& handler : runStarted_) handler();
}

void Workbench::EndRun() {
    running_ = false;
    for (const RunHandler& handler : runEnded_) handler();
}

// An exception ends the call as failed, with its message, and is rethrown. The error argument is
// stored only when call returns normally.
bool Workbench::Record(CallKind kind, std::string input, const std::string& error, const std::function<bool()>& call) {
    BeginCall(kind, std::move(input));
    bool ok = false;
    try {
        ok = call();
    } catch (const std::exception& e) {
        EndCall(false, e.what());
        throw;
    } catch (...) {
        EndCall(false, "未知错误");
        throw;
    }
    EndCall(ok, error);
    return ok;
}

void Workbench::BeginCall(CallKind kind, std::string input) {
    CallRecord record;
    record.at = std::chrono::system_clock::now();
    record.kind = kind;
    record.channel = tallygate::WorkingSettings().Channel;
    record.input = std::move(input);
    current_ = std::move(record);
    // The steady clock measures the duration; the system clock gives the kept timestamp.
    started_ = std::chrono::steady_clock::now();
}

void Workbench::EndCall(bool ok, std::string error) {
    // Without a BeginCall before it, EndCall does nothing.
    if (!current_) return;
    CallRecord& record = *current_;
    record.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
    record.ok = ok;
    record.error = std::move(error);
    // When no request reached the wire, the body is empty and so is the action.
    record.action = ActionOf(SplitForm(record.wire.requestBody));
    last_ = std::move(current_);
    // A moved-from optional still holds a value, so the reset is what makes the wire listener
    // ignore exchanges after the call has ended.
    current_.reset();
    for (const CallHandler& handler : callHandlers_) handler(*last_);
}

}  // namespace tallyprobe
