#pragma once
// The HTTP server of the simulator: the library's server with connections
// that a slow or silent client cannot tie up. Each request's head and body
// must arrive within their time limits, a stop ends every connection at
// once, and enough workers serve that a few dozen stalled connections leave
// everybody else answered.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include <httplib.h>

#include "ConnectionStream.h"

namespace tallysim {

class HttpServer : public httplib::Server {
public:
    HttpServer(ConnectionStream::Limits limits, std::size_t workers);

    // Call after binding. The library listens with a queue of 5 waiting
    // connections; in a burst of connections the kernel drops the rest's
    // first packet, and each of them waits a second for the retry.
    void WidenAcceptQueue();

    // True once stop() was called.
    bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

    // Makes content the body of req's answer, sent so that the client holds
    // the whole answer only after commit returned true: every byte but the
    // last goes out, then commit runs if the client is still connected and
    // the last byte can follow at once, and then the last byte goes out,
    // even while the server stops. Otherwise the answer stays cut short and
    // the connection is closed, which the client takes for no answer at all.
    // done runs when the answer is over, whatever became of it. commit must
    // not throw; content must not be empty.
    void SetContentOnCommit(const httplib::Request& req, httplib::Response& res, std::string content,
                            const std::string& contentType, std::function<bool()> commit, std::function<void()> done);

private:
    // Serves the requests of one connection in turn, through a stream with
    // the time limits, until the client or a limit ends it.
    bool process_and_close_socket(socket_t sock) override;
    // Serves one request, during which ConnectionOf finds its stream.
    bool ServeRequest(ConnectionStream& stream, bool last, bool& closedByClient);
    ConnectionStream& ConnectionOf(const httplib::Request& req);

    ConnectionStream::Limits limits_;
    std::mutex servingMutex_;
    std::unordered_map<const httplib::Request*, ConnectionStream*> serving_;
};

}  // namespace tallysim
