#pragma once
// A local-network router on 127.0.0.1 that gives every call the same answer,
// with the calling thread's working settings pointed at it: benchmarks of
// whole calls measure the client, not a platform.
#include <string>
#include <thread>
#include <utility>

#include <httplib.h>

#include "HttpSession.h"
#include "ThreadContext.h"

class CannedRouter {
public:
    explicit CannedRouter(std::string answer) : answer_(std::move(answer)) {
        server_.set_keep_alive_max_count(100000);
        server_.set_tcp_nodelay(true);
        server_.Post("/Webapi/Router", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer_, "application/json");
        });
        const int port = server_.bind_to_any_port("127.0.0.1");
        serving_ = std::thread([this] { server_.listen_after_bind(); });

        tallygate::EnsureStarted();
        tallygate::CData& working = tallygate::WorkingSettings();
        working.Channel = tallygate::eLAN;
        working.APISvrIP = "127.0.0.1";
        working.APISvrPort = std::to_string(port);
        working.AccountDB = "demo";
    }
    ~CannedRouter() {
        // The thread's kept-alive connections close first, so the server's
        // workers are not left waiting on them.
        tallygate::Context().http.reset();
        server_.stop();
        serving_.join();
    }
    CannedRouter(const CannedRouter&) = delete;
    CannedRouter& operator=(const CannedRouter&) = delete;

    const std::string& answer() const { return answer_; }

private:
    std::string answer_;
    httplib::Server server_;
    std::thread serving_;
};
