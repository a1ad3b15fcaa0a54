#pragma once
// The simulated platform on one HTTP port: the local-network router, the
// wide-area router, the routing service and the loopback-only control path.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

#include "AccountSets.h"
#include "Envelope.h"
#include "FaultInjector.h"
#include "HttpServer.h"
#include "RequestGuard.h"
#include "SimConfig.h"
#include "SqlQuery.h"

namespace tallysim {

// The only API method the routers know.
inline constexpr const char* kMethod = "qor.APP004088.acctplatform.AcctController.DealAcctPlatForm";

// True for a peer on this machine's loopback interface.
bool IsLoopbackPeer(const std::string& address);

// The custdata document of a router request ("custdata" on the wide-area
// wire, "CustData" on the local network): a JSON object, else Refusal 400.
tallygate::Json ParseCustData(const FormFields& fields, Wire wire);

// What one request may take of the simulator.
struct ServerLimits {
    std::size_t maxBody = std::size_t{64} << 20;  // bytes of a request body
    QueryLimits query;
    std::chrono::milliseconds headerTimeout{std::chrono::seconds(10)};  // request line and headers
    std::chrono::milliseconds bodyTimeout{std::chrono::seconds(60)};    // the body, once the headers are in
};

class SimServer {
public:
    // One line a request: method, path, action, outcome and milliseconds.
    using LogSink = std::function<void(const std::string&)>;

    // Seeds the data folder's missing account sets.
    SimServer(SimConfig config, const std::filesystem::path& dataDir, ServerLimits limits, LogSink log);
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Binds host:port (port 0: any free port) and returns the port bound;
    // throws std::runtime_error when the address cannot be bound.
    int Bind(const std::string& host, int port);
    // Serves until Stop(); false when serving could not start.
    bool Listen();
    // True once Listen() has started serving, until it returns. A Stop()
    // before then is lost: the HTTP library's stop ends a running server only.
    bool Listening() const;
    // Ends waits, running queries and connections; Listen() returns soon after.
    void Stop();

private:
    struct Answer {
        Answer() = default;
        Answer(int status, std::string contentType, std::string body, std::string action, std::string outcome)
            : status(status), contentType(std::move(contentType)), body(std::move(body)), action(std::move(action)),
              outcome(std::move(outcome)) {}

        int status = 200;
        std::string contentType = "application/json";
        std::string body;
        std::string action;
        std::string outcome;
        // A push's rows, to be committed only when the answer can reach
        // the client.
        std::shared_ptr<AccountWriter::Turn> uncommitted;
    };
    // A request as the handlers see it: its head, and its body as far as
    // the size limit allows.
    struct Incoming {
        const httplib::Request& head;
        std::string body;
        std::uint64_t bodyBytes = 0;  // all the client sent, also past the limit
    };
    using Handler = std::function<Answer(const Incoming&)>;
    // Api paths take POST and GET; Control paths take POST from loopback only.
    enum class Access { Api, Control };

    void Route(const char* path, Access access, Handler handler);
    static Handler LoopbackOnly(Handler handler);
    void Respond(const httplib::Request& req, httplib::Response& res, const Handler& handler,
                 const httplib::ContentReader* body);
    void RespondOnCommit(const httplib::Request& req, httplib::Response& res, Answer answer,
                         std::chrono::steady_clock::time_point start);
    bool ReadBody(const httplib::ContentReader& reader, Incoming& incoming) const;
    const std::string& WholeBody(const Incoming& incoming) const;
    std::string RequestText(const Incoming& incoming) const;

    Answer Router(Wire wire, const Incoming& incoming);
    Answer RoutingService(const Incoming& incoming);
    Answer FaultControl(const Incoming& incoming);
    static Answer FaultRefused(const std::string& reason);
    Answer ResetControl();

    std::optional<Answer> InjectedFault();
    // Waits for duration; returns early when the simulator stops.
    void Pause(std::chrono::milliseconds duration);
    std::vector<std::string> Admit(Wire wire, const FormFields& fields);
    Answer RunCustData(Wire wire, const FormFields& fields, const std::vector<std::string>& reachable);

    SimConfig config_;
    AccountSets sets_;
    ServerLimits limits_;
    RequestGuard guard_;
    FaultInjector faults_;
    LogSink log_;
    std::atomic<bool> stopping_{false};
    std::mutex stopMutex_;
    std::condition_variable stopped_;
    HttpServer http_;
};

}  // namespace tallysim
