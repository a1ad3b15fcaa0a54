#pragma once
// A real HTTP server on 127.0.0.1 for tests, on a port the system picks.
#include <functional>
#include <string>
#include <thread>

#include <httplib.h>

namespace tallygate::test {

class LocalServer {
public:
    LocalServer();
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Register handlers before Start().
    httplib::Server& server() { return server_; }
    void Start();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by path.
    std::string Url(const std::string& path = "") const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace tallygate::test
