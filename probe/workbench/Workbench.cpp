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
    // A request ends inside the innermost call under way, since calls nest.
    // One made from the event pump by no call of the tool (the channel
    // dialog's lookups) is not kept; of a call's requests the last is.
    tallygate::SetWireListener([this](const tallygate::WireExchange& wire) {
        if (open_.empty()) return;
        CallRecord& record = open_.back().record;
        record.reachedWire = true;
        record.wire = wire;
    });
}

Workbench::~Workbench() { tallygate::SetWireListener({}); }

void Workbench::AddPage(QWidget* page, const QString& title) { pages_->addTab(page, title); }

void Workbench::BeginRun() {
    if (runs_++ > 0) return;
    for (const RunHandler& handler : runStarted_) handler();
}

void Workbench::EndRun() {
    if (--runs_ > 0) return;
    for (const RunHandler& handler : runEnded_) handler();
}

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
    open_.push_back({std::move(record), std::chrono::steady_clock::now()});
}

// Ends the innermost call under way, which is the caller's: the calls made
// within it have ended before it.
void Workbench::EndCall(bool ok, std::string error) {
    OpenCall call = std::move(open_.back());
    open_.pop_back();
    CallRecord& record = call.record;
    record.ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - call.started).count();
    record.ok = ok;
    record.error = std::move(error);
    // The routing request carries no custdata: its service names it.
    record.action = record.kind == CallKind::kServerUrl ? "get_server_url" : ActionOf(SplitForm(record.wire.requestBody));
    last_ = std::move(record);
    for (const CallHandler& handler : callHandlers_) handler(*last_);
}

}  // namespace tallyprobe
