#pragma once
// The simulated platform on one HTTP port: the local-network router, the
// wide-area router, the routing service and the loopback-only control path.
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>
#include <string>

#include <httplib.h>

#include "AccountSets.h"
#include "Envelope.h"
#include "FaultInjector.h"
#include "RequestGuard.h"
#include "SimConfig.h"

namespace tallysim {

// The only API method the routers know.
inline constexpr const char* kMethod = "qor.APP004088.acctplatform.AcctController.DealAcctPlatForm";

// True for a peer on this machine's loopback interface.
bool IsLoopbackPeer(const std::string& address);

// The custdata document of a router request ("custdata" on the wide-area
// wire, "CustData" on the local network): a JSON object, else Refusal 400.
tallygate::Json ParseCustData(const FormFields& fields, Wire wire);

class SimServer {
public:
    // One line a request: method, path, action, outcome and milliseconds.
    using LogSink = std::function<void(const std::string&)>;

    // Seeds the data folder's missing account sets.
    SimServer(SimConfig config, const std::filesystem::path& dataDir, LogSink log);
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Binds host:port (port 0: any free port) and returns the port bound;
    // throws std::runtime_error when the address cannot be bound.
    int Bind(const std::string& host, int port);
    // Serves until Stop(); false when serving could not start.
    bool Listen();
    void Stop();

private:
    struct Answer {
        int status = 200;
        std::string contentType = "application/json";
        std::string body;
        std::string action;
        std::string outcome;
    };
    using Handler = std::function<Answer(const httplib::Request&)>;
    // Api paths take POST and GET; Control paths take POST from loopback only.
    enum class Access { Api, Control };

    void Route(const char* path, Access access, Handler handler);
    static Handler LoopbackOnly(Handler handler);
    void Respond(const httplib::Request& req, httplib::Response& res, const Handler& handler);

    Answer Router(Wire wire, const httplib::Request& req);
    Answer RoutingService(const httplib::Request& req);
    Answer FaultControl(const httplib::Request& req);
    Answer ResetControl();

    std::optional<Answer> InjectedFault();
    std::vector<std::string> Admit(Wire wire, const FormFields& fields);
    Answer RunCustData(Wire wire, const FormFields& fields, const std::vector<std::string>& reachable);

    SimConfig config_;
    AccountSets sets_;
    RequestGuard guard_;
    FaultInjector faults_;
    LogSink log_;
    httplib::Server http_;
};

}  // namespace tallysim
