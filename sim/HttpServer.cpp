#include "HttpServer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace tallysim {

HttpServer::HttpServer(ConnectionStream::Limits limits, std::size_t workers) : limits_(limits) {
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
}

void HttpServer::WidenAcceptQueue() { ::listen(svr_sock_, SOMAXCONN); }

bool HttpServer::process_and_close_socket(socket_t sock) {
    ConnectionStream stream(sock, limits_, [this] { return stopping(); });
    const auto idle = std::chrono::seconds(keep_alive_timeout_sec_);
    bool served = true;
    for (std::size_t left = keep_alive_max_count_; served && left > 0 && stream.AwaitRequest(idle); --left) {
        bool closedByClient = false;
        served = process_request(stream, left == 1, closedByClient, nullptr) && !closedByClient && stream.usable();
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return served;
}

}  // namespace tallysim
