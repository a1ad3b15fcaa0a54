#pragma once
// The tool's workbench: a dock beside the main window whose pages look at
// the calls made from the tool. The main window tells it when a call or a
// run of repeated sends begins and ends; the exchange on the wire comes from
// the library's wire listener of the GUI thread, which the workbench holds
// while it lives (one workbench per thread).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDockWidget>

#include "CallRecord.h"

class QTabWidget;

namespace tallyprobe {

class Workbench : public QDockWidget {
public:
    explicit Workbench(QWidget* parent);
    ~Workbench() override;

    void AddPage(QWidget* page, const QString& title);

    // A run is one press of 发送: a single send, or the rounds of 重复发送.
    // A press made while a run goes on joins that run, which ends with the
    // last of them.
    void BeginRun();
    void EndRun();
    bool Running() const { return runs_ > 0; }

    // Runs one call of the tool and keeps its record: call() returns the
    // call's outcome and leaves its reason in error. What it raises is
    // recorded as a failure with its text, then raised on. Another call may
    // be made from the event pump while call() waits; each keeps a record
    // of its own.
    bool Record(CallKind kind, std::string input, const std::string& error, const std::function<bool()>& call);

    // The last finished call, if any.
    const std::optional<CallRecord>& LastCall() const { return last_; }

    using CallHandler = std::function<void(const CallRecord&)>;
    using RunHandler = std::function<void()>;
    void OnCall(CallHandler handler) { callHandlers_.push_back(std::move(handler)); }
    void OnRunStarted(RunHandler handler) { runStarted_.push_back(std::move(handler)); }
    void OnRunEnded(RunHandler handler) { runEnded_.push_back(std::move(handler)); }

private:
    struct OpenCall {
        CallRecord record;
        std::chrono::steady_clock::time_point started;
    };

    void BeginCall(CallKind kind, std::string input);
    void EndCall(bool ok, std::string error);

    QTabWidget* pages_ = nullptr;
    int runs_ = 0;
    // The calls under way, the innermost last: one made from the event pump
    // while another waits begins and ends within that wait.
    std::vector<OpenCall> open_;
    std::optional<CallRecord> last_;
    std::vector<CallHandler> callHandlers_;
    std::vector<RunHandler> runStarted_;
    std::vector<RunHandler> runEnded_;
};

}  // namespace tallyprobe
