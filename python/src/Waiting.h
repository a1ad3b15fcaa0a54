#pragma once
// Calls that wait for the network: without the GIL, so other Python threads
// run meanwhile, and interruptible with Ctrl+C.
#include <chrono>
#include <functional>

#include <pybind11/pybind11.h>

#include <tallygate/EventPump.h>

namespace tallygate::python {

namespace py = pybind11;

// Python runs its signal handlers only in the main thread, and only when
// asked to while C++ code runs. Without asking, Ctrl+C would be seen only
// after the answer came, up to 30 seconds later. The wait's event pump asks
// every few milliseconds, taking the GIL for that moment; a handler that
// raises (KeyboardInterrupt) is thrown out of the wait, which abandons the
// request: the transfer is dropped and the next call starts afresh.
class SignalsDuringWait {
public:
    SignalsDuringWait() : previous_(GetEventPump()) {
        if (!OnMainThread()) return;
        SetEventPump([previous = previous_, next = Clock::now()]() mutable {
            if (previous) previous();
            if (Clock::now() < next) return;
            next = Clock::now() + kCheckEvery;
            py::gil_scoped_acquire held;
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        });
    }
    ~SignalsDuringWait() { SetEventPump(previous_); }
    SignalsDuringWait(const SignalsDuringWait&) = delete;
    SignalsDuringWait& operator=(const SignalsDuringWait&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    // Often enough for a prompt Ctrl+C; rarely enough that a long answer
    // arriving in many pieces does not queue for the GIL on each one.
    static constexpr std::chrono::milliseconds kCheckEvery{20};

    static bool OnMainThread() {
        return py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>() ==
               PyThread_get_thread_ident();
    }

    std::function<void()> previous_;
};

// Runs a call that waits for the network without the GIL, interruptible.
template <class Call>
auto WhileWaiting(Call call) {
    const SignalsDuringWait signals;
    py::gil_scoped_release released;
    return call();
}

}  // namespace tallygate::python
