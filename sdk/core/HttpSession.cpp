#include "HttpSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <thread>

#include <tallygate/Error.h>

#include "TextHelpers.h"
#include "WireTap.h"

namespace tallygate {

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void InitCurlOnce() { static const CurlGlobal global; }

constexpr std::chrono::microseconds kSpin{50};

constexpr curl_off_t kMaxReservation = curl_off_t{64} << 20;

// A URL that cannot be sent at all is a fault of the caller's settings,
// raised like a request object that refuses to open. Whatever goes wrong
// after this is the network's, and comes back as a failed request. The URL
// is read the way libcurl reads it for the transfer.
void CheckUrl(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed) throw Error("the HTTP layer cannot read a URL");
    const CURLUcode code =
        curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) throw Error("malformed URL \"" + url + "\": " + curl_url_strerror(code));
    char* scheme = nullptr;
    curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
    const std::string name = scheme ? scheme : "";
    // libcurl would take "http:///Qoropenapi/router/" (a router URL without
    // its server) to name the host "Qoropenapi"; an http URL with an empty
    // host is invalid, so it is refused rather than looked up.
    const std::size_t authority = url.find("://");
    curl_free(scheme);
    const bool web = (name.size() == 4 && StartsWithNoCase(name, "http")) ||
                     (name.size() == 5 && StartsWithNoCase(name, "https"));
    if (!web) throw Error("URL \"" + url + "\": the scheme \"" + name + "\" is not http or https");
    if (authority != std::string::npos && url.compare(authority + 3, 1, "/") == 0) {
        throw Error("malformed URL \"" + url + "\": it names no host");
    }
}

}  // namespace

HttpSession::HttpSession() {
    InitCurlOnce();
    multi_ = curl_multi_init();
    headers_ = curl_slist_append(nullptr, "CONTENT-TYPE: application/x-www-form-urlencoded;charset=UTF-8");
    // Drop the headers libcurl would add of its own accord.
    headers_ = curl_slist_append(headers_, "Accept:");
    headers_ = curl_slist_append(headers_, "Expect:");
    if (!multi_ || !headers_) throw Error("the HTTP layer cannot be started");
}

HttpSession::~HttpSession() {
    curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
}

HttpSession::Request::Request(HttpSession& session, CURL* easy) : session_(session), easy_(easy) {}

HttpSession::Request::~Request() {
    curl_multi_remove_handle(session_.multi_, easy_);
    curl_easy_cleanup(easy_);
}

std::string HttpSession::Request::FailureText() const {
    static_assert(sizeof curlError_ >= CURL_ERROR_SIZE);
    if (!tooLarge_.empty()) return tooLarge_;
    if (curlError_[0] != '\0') return curlError_;
    return curl_easy_strerror(static_cast<CURLcode>(result_));
}

std::size_t HttpSession::Request::Collect(char* data, std::size_t size, std::size_t count, void* self) {
    Request& request = *static_cast<Request*>(self);
    curl_off_t length = -1;
    // Nothing may be thrown through libcurl: an answer that does not fit in
    // memory (or announces a size that would not) ends the transfer instead.
    try {
        if (request.body_.empty()) {
            // Large answers would otherwise be copied again at every doubling.
            // The announced length is only the server's claim: past a bound
            // the answer grows as it really arrives.
            curl_easy_getinfo(request.easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length > 0) request.body_.reserve(static_cast<std::size_t>(std::min(length, kMaxReservation)));
        }
        request.body_.append(data, size * count);
        return size * count;
    } catch (const std::exception&) {
        request.tooLarge_ = "the answer does not fit in memory";
        if (length > 0) request.tooLarge_ += " (Content-Length: " + std::to_string(length) + ")";
        return 0;
    }
}

// libcurl's own account of the transfer: headers and data in both
// directions, exactly as they pass. A new request head after an answer
// began (a redirect) starts the record again.
int HttpSession::Request::Watch(CURL*, int type, char* data, std::size_t size, void* self) {
    WireExchange& wire = *static_cast<Request*>(self)->wire_;
    try {
        switch (type) {
            case CURLINFO_HEADER_OUT:
                if (!wire.responseHead.empty()) {
                    wire.requestHead.clear();
                    wire.requestBody.clear();
                    wire.responseHead.clear();
                }
                wire.requestHead.append(data, size);
                break;
            case CURLINFO_DATA_OUT: wire.requestBody.append(data, size); break;
            case CURLINFO_HEADER_IN: wire.responseHead.append(data, size); break;
            default: break;
        }
    } catch (const std::exception&) {
        // A record that does not fit in memory stays short; the transfer goes on.
    }
    return 0;
}

std::unique_ptr<HttpSession::Request> HttpSession::Start(bool bGet, const std::string& url, const std::string& body,
                                                         WireExchange* wire) {
    CheckUrl(url);
    busy_ = true;
    CURL* easy = curl_easy_init();
    if (!easy) throw Error("the HTTP layer cannot create a request");
    std::unique_ptr<Request> request(new Request(*this, easy));
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->curlError_);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    // The body goes out with "GET" too.
    if (bGet) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());
    if (wire) {
        request->wire_ = wire;
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Request::Watch);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, request.get());
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    }
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) throw Error("the HTTP layer cannot start a request");
    Drive();
    return request;
}

void HttpSession::Poll(std::chrono::milliseconds slice) {
    // A thread asleep in the kernel takes tens of microseconds to wake when
    // the answer comes from another core, as a local server's does; that
    // server answers within such a moment. So, while the exchange is busy,
    // look for activity without sleeping for a moment first, giving way to
    // other threads meanwhile. Once a whole slice passed in silence the
    // answer is a slow one, and the wait sleeps until something happens.
    int ready = 0;
    if (busy_) {
        const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
        while (curl_multi_poll(multi_, nullptr, 0, 0, &ready) == CURLM_OK && ready == 0 &&
               std::chrono::steady_clock::now() < spinUntil) {
            std::this_thread::yield();
        }
    }
    if (ready == 0) curl_multi_poll(multi_, nullptr, 0, static_cast<int>(slice.count()), &ready);
    busy_ = ready > 0;
    Drive();
}

void HttpSession::Drive() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Request* request = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
        request->done_ = true;
        request->result_ = message->data.result;
        curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &request->status_);
    }
}

}  // namespace tallygate
