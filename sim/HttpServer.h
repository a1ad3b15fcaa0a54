#pragma once
// The HTTP server of the simulator: the library's server with connections
// that a slow or silent client cannot tie up. Each request's head and body
// must arrive within their time limits, a stop ends every connection at
// once, and enough workers serve that a few dozen stalled connections leave
// everybody else answered.
#include <chrono>
#include <cstddef>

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

private:
    // Serves the requests of one connection in turn, through a stream with
    // the time limits, until the client or a limit ends it.
    bool process_and_close_socket(socket_t sock) override;

    ConnectionStream::Limits limits_;
};

}  // namespace tallysim
