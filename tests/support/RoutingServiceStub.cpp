/*
 * Serves the routing lookup path from a LocalServer, counting the requests and keeping the last
 * body. A mutex guards the answer, the body and the count, because handlers run on the server's
 * thread while the test sets and reads them from its own.
 */
#include "RoutingServiceStub.h"

namespace tallygate::test {

RoutingServiceStub::RoutingServiceStub() {
    server_.server().Post("/Zirozoriz/get_server_url", [this](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard lock(mutex_);
        ++requests_;
        body_ = req.body;
        // The answer is read when each request arrives, so a call to Answer takes effect from the
        // next lookup on.
        res.set_content(answer_, "application/json");
    });
    server_.Start();
}

void RoutingServiceStub::Answer(const std::string& text) {
    const std::lock_guard lock(mutex_);
    answer_ = text;
}

std::string RoutingServiceStub::Body() const {
    const std::lock_guard lock(mutex_);
    return body_;
}

int RoutingServiceStub::Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace tallygate::test
