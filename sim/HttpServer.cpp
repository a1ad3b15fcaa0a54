/*
 * Replaces the library's per-connection loop with one that reads through ConnectionStream. While a
 * request is handled, it keeps a map from the request to its stream, so a handler can reach its
 * connection. SetContentOnCommit uses that map to send all but the last byte before commit runs.
 */
#include "HttpServer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace tallysim {

HttpServer::HttpServer(ConnectionStream::Limits limits, std::size_t workers) : limits_(limits) {
    // Each task queue the library asks for is a pool of exactly workers threads.
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
}

// Calling listen again on the already listening socket only changes its backlog.
void HttpServer::WidenAcceptQueue() { ::listen(svr_sock_, SOMAXCONN); }

bool HttpServer::process_and_close_socket(socket_t sock) {
    ConnectionStream stream(sock, limits_, [this] { return stopping(); });
    const auto idle = std::chrono::seconds(keep_alive_timeout_sec_);
    bool served = true;
    // The loop ends at the keep-alive limit, after a failed request, when the client closes, when
    // the stream becomes unusable, or when no request comes within idle. left == 1 tells the
    // library this is the last request.
    for (std::size_t left = keep_alive_max_count_; served && left > 0 && stream.AwaitRequest(idle); --left) {
        bool closedByClient = false;
        served = ServeRequest(stream, left == 1, closedByClient) && !closedByClient && stream.usable();
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return served;
}

bool HttpServer::ServeRequest(ConnectionStream& stream, bool last, bool& closedByClient) {
    const httplib::Request* request = nullptr;
    const bool served = process_request(stream, last, closedByClient, [&](httplib::Request& req) {
        request = &req;
        const std::lock_guard lock(servingMutex_);
        // The entry is added once the request is parsed. The erase below always runs, and for a
        // null request, when the callback never ran, it removes nothing.
        serving_[request] = &stream;
    });
    const std::lock_guard lock(servingMutex_);
    serving_.erase(request);
    return served;
}

ConnectionStream& HttpServer::ConnectionOf(const httplib::Request& req) {
    const std::lock_guard lock(servingMutex_);
    // at throws std::out_of_range for a request that is not being served right now.
    return *serving_.at(&req);
}

void HttpServer::SetContentOnCommit(const httplib::Request& req, httplib::Response& res, std::string content,
                                    const std::string& contentType, std::function<bool()> commit,
                                    std::function<void()> done) {
    ConnectionStream& connection = ConnectionOf(req);
    const std::size_t size = content.size();
    // The whole body goes out in the provider's first call. The library
    // skips the call when the server stops before it, and then nothing is
    // committed.
    res.set_content_provider(
        size, contentType,
        [&connection, content = std::move(content), commit = std::move(commit)](std::size_t, std::size_t,
                                                                               httplib::DataSink& sink) {
            // content must not be empty, or size - 1 wraps around. For a 10-byte body, 9 bytes go
            // out, then commit runs, then byte 10.
            const std::size_t held = content.size() - 1;
            // Short-circuit order matters: commit runs only if the first write succeeded and the
            // peer still waits, and the last byte only after commit returns true.
            return sink.write(content.data(), held) && connection.PeerWaiting() && commit() &&
                   sink.write(content.data() + held, 1);
        },
        [done = std::move(done)](bool) { done(); });
}

}  // namespace tallysim
