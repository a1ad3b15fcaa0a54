#pragma once
// The real tallysim program in a child process, on a port it picks itself,
// with its data in a folder of its own.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <httplib.h>

namespace tallysim::test {

class SimProcess {
public:
    // Starts tallysim with --port 0 --data dataDir and the extra arguments,
    // and waits for its "listening on" line.
    explicit SimProcess(const std::filesystem::path& dataDir, const std::vector<std::string>& extraArgs = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    int port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    httplib::Result Post(const std::string& path, const std::string& body) const;
    // Sends signal and returns the exit status as waitpid reports it. A
    // program still running 10 seconds later is killed (SIGKILL), so one
    // that ignores the signal fails the test instead of hanging it.
    int Stop(int signal);
    // What the program wrote to stderr so far.
    std::string ErrorOutput() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path errorLog_;
};

// Runs tallysim with args to its end; returns its exit code.
int RunToEnd(const std::vector<std::string>& args);

}  // namespace tallysim::test
