#pragma once
#include <chrono>
#include <memory>
#include <string>

typedef void CURLM;
typedef void CURL;
struct curl_slist;

namespace tallygate {

struct WireExchange;

// One thread's HTTP client: a libcurl multi handle whose connection cache
// lets consecutive requests to a keep-alive server share a connection.
// Requests may nest (a call made from the event pump while another waits):
// each poll finishes whichever of them completed.
class HttpSession {
public:
    // One request in flight. Destroying it aborts the transfer.
    class Request {
    public:
        ~Request();
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

        bool done() const { return done_; }
        // Once done: whether the network failed (no connection, unknown
        // host, reset, an answer cut short, TLS...), and why in libcurl's words.
        bool failed() const { return result_ != 0; }
        std::string FailureText() const;
        long status() const { return status_; }
        std::string TakeBody() { return std::move(body_); }

    private:
        friend class HttpSession;
        Request(HttpSession& session, CURL* easy);
        static std::size_t Collect(char* data, std::size_t size, std::size_t count, void* self);
        static int Watch(CURL* easy, int type, char* data, std::size_t size, void* self);

        HttpSession& session_;
        CURL* easy_;
        WireExchange* wire_ = nullptr;
        std::string body_;
        std::string tooLarge_;
        char curlError_[256] = {};
        bool done_ = false;
        int result_ = 0;
        long status_ = 0;
    };

    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Starts sending: method "GET" or "POST", the URL unchanged, the one
    // content-type header and the body as it is. A malformed URL, or one
    // whose scheme is not http or https, raises tallygate::Error. With a
    // wire record, the bytes that go out and come back are copied into it
    // as libcurl handles them; it must outlive the request.
    std::unique_ptr<Request> Start(bool bGet, const std::string& url, const std::string& body,
                                   WireExchange* wire = nullptr);

    // Waits at most `slice` for network activity and completes what finished.
    void Poll(std::chrono::milliseconds slice);

private:
    void Drive();

    CURLM* multi_;
    // Whether the last look found the network busy; a request just started
    // counts as busy, since a local server answers within moments.
    bool busy_ = true;
    curl_slist* headers_;
};

}  // namespace tallygate
