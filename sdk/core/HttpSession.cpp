#include "HttpSession.h"

#include <curl/curl.h>

#include <tallygate/Error.h>

namespace tallygate {

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void InitCurlOnce() { static const CurlGlobal global; }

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

std::size_t HttpSession::Request::Collect(char* data, std::size_t size, std::size_t count, void* self) {
    Request& request = *static_cast<Request*>(self);
    if (request.body_.empty()) {
        // Large answers would otherwise be copied again at every doubling.
        curl_off_t length = -1;
        curl_easy_getinfo(request.easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0) request.body_.reserve(static_cast<std::size_t>(length));
    }
    request.body_.append(data, size * count);
    return size * count;
}

std::unique_ptr<HttpSession::Request> HttpSession::Start(bool bGet, const std::string& url, const std::string& body) {
    CURL* easy = curl_easy_init();
    if (!easy) throw Error("the HTTP layer cannot create a request");
    std::unique_ptr<Request> request(new Request(*this, easy));
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    // The body goes out with "GET" too.
    if (bGet) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) throw Error("the HTTP layer cannot start a request");
    Drive();
    return request;
}

void HttpSession::Poll(std::chrono::milliseconds slice) {
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(slice.count()), nullptr);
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
