#pragma once
// A routing service on 127.0.0.1 that answers every lookup with the text a
// test chooses, for answer shapes the simulator never sends.
#include <mutex>
#include <string>

#include "LocalServer.h"

namespace tallygate::test {

class RoutingServiceStub {
public:
    // Starts serving at once, with one product in its answer.
    RoutingServiceStub();

    void Answer(const std::string& text);
    // The body of the last lookup.
    std::string Body() const;
    int Requests() const;
    // "http://127.0.0.1:PORT" followed by path.
    std::string Url(const std::string& path = "") const { return server_.Url(path); }

private:
    LocalServer server_;
    mutable std::mutex mutex_;
    std::string answer_ = R"({"code":200,"msg":"","data":[{"prod_name":"A","server_url":"http://h:1","netid":"n1"}]})";
    std::string body_;
    int requests_ = 0;
};

}  // namespace tallygate::test
