#pragma once
// A one-shot HTTP listener on 127.0.0.1 that keeps the raw bytes of the
// request it receives, for checks that must see exactly what went out
// (header spelling, a body sent with GET).
#include <future>
#include <string>
#include <thread>

namespace tallygate::test {

class RequestCapture {
public:
    RequestCapture();
    ~RequestCapture();
    RequestCapture(const RequestCapture&) = delete;
    RequestCapture& operator=(const RequestCapture&) = delete;

    std::string Url(const std::string& path) const;
    // The head (request line and headers) and the body, once received.
    std::string head();
    std::string body();

private:
    void Serve();

    int listener_ = -1;
    int port_ = 0;
    std::promise<std::pair<std::string, std::string>> received_;
    std::shared_future<std::pair<std::string, std::string>> request_;
    std::thread thread_;
};

}  // namespace tallygate::test
