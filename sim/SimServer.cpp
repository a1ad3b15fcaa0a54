#include "SimServer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <WebApi.h>

#include "Actions.h"

namespace tallysim {

namespace {

using tallygate::Json;
using Clock = std::chrono::steady_clock;

// Enough workers that a few dozen stalled or slow connections leave others
// served; each idle worker costs only its thread.
constexpr std::size_t kWorkers = 128;
// Time a client gets to take each piece of an answer off the wire.
constexpr auto kWriteTimeout = std::chrono::seconds(5);

const char* CustDataName(Wire wire) { return wire == Wire::WideArea ? "custdata" : "CustData"; }
const char* MethodName(Wire wire) { return wire == Wire::WideArea ? "method" : "Method"; }

// The address the caller reached us on, so the products it is given lead
// back here whatever interface it used.
std::string ServerUrl(const httplib::Request& req) {
    const bool ipv6 = req.local_addr.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + req.local_addr + "]" : req.local_addr;
    return "http://" + host + ":" + std::to_string(req.local_port);
}

Json ProductList(const EnterpriseInfo& enterprise, const std::string& serverUrl) {
    Json products = Json::array();
    for (const ProductInfo& product : enterprise.products) {
        products.push_back({{"prod_name", product.prod_name}, {"server_url", serverUrl}, {"netid", product.netid}});
    }
    return products;
}

// Log lines stay one line each, whatever text a caller sent.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return text;
}

std::string LogLine(const std::string& request, const std::string& action, const std::string& outcome,
                    Clock::time_point start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return OneLine(request + " action=" + (action.empty() ? "-" : action) + " outcome=" + outcome + " " +
                   std::to_string(ms) + "ms");
}

// The answer's Date header (RFC 9110 IMF-fixdate): clients compare it
// with their own clock when a timestamp is refused.
std::string HttpDate(std::time_t when) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

void CheckMethod(const FormFields& fields, Wire wire) {
    const std::string& method = RequiredField(fields, MethodName(wire));
    if (method != kMethod) throw Refusal(404, "unknown method \"" + method + "\"");
}

}  // namespace

Json ParseCustData(const FormFields& fields, Wire wire) {
    Json custdata = tallygate::ParseJson(RequiredField(fields, CustDataName(wire)));
    if (!custdata.is_object()) throw Refusal(400, std::string(CustDataName(wire)) + " is not a JSON object");
    return custdata;
}

bool IsLoopbackPeer(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

SimServer::SimServer(SimConfig config, const std::filesystem::path& dataDir, ServerLimits limits, LogSink log)
    : config_(std::move(config)),
      sets_(dataDir, config_.accountSets),
      limits_(limits),
      guard_(config_),
      log_(std::move(log)),
      http_({limits.headerTimeout, limits.bodyTimeout, kWriteTimeout}, kWorkers) {
    sets_.Prepare();
    // httplib's default also sets SO_REUSEPORT, which would let a second
    // simulator share the port silently; a port in use must fail the start.
    http_.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Without it small answers wait for delayed acknowledgements (40 ms each).
    http_.set_tcp_nodelay(true);
    Route("/Webapi/Router", Access::Api, [this](const Incoming& in) { return Router(Wire::LocalNetwork, in); });
    Route("/Qoropenapi/router/", Access::Api, [this](const Incoming& in) { return Router(Wire::WideArea, in); });
    Route("/Zirozoriz/get_server_url", Access::Api, [this](const Incoming& in) { return RoutingService(in); });
    Route("/_sim/fault", Access::Control, [this](const Incoming& in) { return FaultControl(in); });
    Route("/_sim/reset", Access::Control, [this](const Incoming&) { return ResetControl(); });
}

int SimServer::Bind(const std::string& host, int port) {
    errno = 0;
    const int bound = port == 0 ? http_.bind_to_any_port(host) : (http_.bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        // The socket calls underneath leave their reason in errno.
        const int reason = errno;
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                                 (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()));
    }
    http_.WidenAcceptQueue();
    return bound;
}

bool SimServer::Listen() { return http_.listen_after_bind(); }

bool SimServer::Listening() const { return http_.is_running(); }

// New connections are refused first; then waits, queries and pushes still
// waiting for their turn end.
void SimServer::Stop() {
    http_.stop();
    {
        const std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    sets_.StopWriters();
}

void SimServer::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(stopMutex_);
    stopped_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

// POST bodies are read here rather than by the HTTP library, which would
// refuse form bodies over 8 KB with a bare 413 that the client takes for no
// answer at all.
void SimServer::Route(const char* path, Access access, Handler handler) {
    if (access == Access::Control) handler = LoopbackOnly(std::move(handler));
    http_.Post(path, [this, handler](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& body) { Respond(req, res, handler, &body); });
    if (access == Access::Api) {
        http_.Get(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
            Respond(req, res, handler, nullptr);
        });
    }
}

// Bytes past the limit are read and dropped: the client finishes sending
// and then reads the refusal, where closing on it would reset the
// connection under the client's feet. The body's time limit bounds the
// reading.
bool SimServer::ReadBody(const httplib::ContentReader& reader, Incoming& incoming) const {
    const auto keep = [&](const char* data, std::size_t size) {
        incoming.bodyBytes += size;
        if (incoming.bodyBytes <= limits_.maxBody) incoming.body.append(data, size);
        return true;
    };
    if (!incoming.head.is_multipart_form_data()) return reader(keep);
    // No form of this platform comes in parts: they are read and dropped,
    // and RequestText refuses the request.
    return reader([](const httplib::MultipartFormData&) { return true; },
                  [](const char*, std::size_t) { return true; });
}

const std::string& SimServer::WholeBody(const Incoming& incoming) const {
    if (incoming.bodyBytes > incoming.body.size()) {
        throw Refusal(413, "the request body of " + std::to_string(incoming.bodyBytes) +
                               " bytes is larger than the simulator's limit of " + std::to_string(limits_.maxBody) +
                               " bytes (tallysim --max-body)");
    }
    return incoming.body;
}

// The client sends its form text as the body, with GET as well as POST.
// cpp-httplib 0.11 does not read the body of a GET, so such a request is
// told so plainly; a GET may still carry the form in its URL.
std::string SimServer::RequestText(const Incoming& incoming) const {
    const httplib::Request& req = incoming.head;
    if (req.is_multipart_form_data()) {
        throw Refusal(400, "the form must come as application/x-www-form-urlencoded, not as multipart/form-data");
    }
    if (!WholeBody(incoming).empty()) return incoming.body;
    if (req.get_header_value<uint64_t>("Content-Length") > 0) {
        throw Refusal(400, "the body of a GET request cannot be read here; send the form with POST or in the URL");
    }
    const std::size_t query = req.target.find('?');
    return query == std::string::npos ? std::string() : req.target.substr(query + 1);
}

// Anyone who reaches the control path can break every client's calls, so
// only this machine may use it, even when the API listens more widely.
SimServer::Handler SimServer::LoopbackOnly(Handler handler) {
    return [handler = std::move(handler)](const Incoming& incoming) {
        const std::string& peer = incoming.head.remote_addr;
        if (IsLoopbackPeer(peer)) return handler(incoming);
        return Answer{403, "application/json", R"({"error":"the control path answers loopback peers only"})", "",
                      "403 control refused to " + peer};
    };
}

void SimServer::Respond(const httplib::Request& req, httplib::Response& res, const Handler& handler,
                        const httplib::ContentReader* body) {
    const auto start = Clock::now();
    Answer answer;
    try {
        Incoming incoming{req, {}, 0};
        if (body && !ReadBody(*body, incoming)) {
            answer = {400, "text/plain", "the request body could not be read in full", "", "400 body not read"};
        } else {
            answer = handler(incoming);
        }
    } catch (const std::exception& e) {
        answer = {500, "text/plain", std::string("internal error: ") + e.what(), "", "500 internal error"};
    }
    res.status = answer.status;
    res.set_header("Date", HttpDate(std::time(nullptr)));
    if (answer.uncommitted) return RespondOnCommit(req, res, std::move(answer), start);
    res.set_content(answer.body, answer.contentType.c_str());
    log_(LogLine(req.method + " " + req.path, answer.action, answer.outcome, start));
}

// A push's rows are committed only once its answer can reach the client,
// and the client can read the answer whole only after the commit: a client
// told its rows are stored finds them at once, and the rows of a client
// that left, or that a stop cut off, are rolled back. The log line tells
// which it was.
void SimServer::RespondOnCommit(const httplib::Request& req, httplib::Response& res, Answer answer,
                                Clock::time_point start) {
    auto push = std::make_shared<Answer>(std::move(answer));
    const std::string delivered = push->outcome;
    push->outcome = "not stored: the answer could not be delivered";
    const auto commit = [push, delivered] {
        try {
            push->uncommitted->Commit();
            push->outcome = delivered;
            return true;
        } catch (const std::exception& e) {
            push->outcome = std::string("not stored: ") + e.what();
            return false;
        }
    };
    const auto done = [this, push, request = req.method + " " + req.path, start] {
        push->uncommitted.reset();  // rolls back what was not committed, and lets the next push write
        log_(LogLine(request, push->action, push->outcome, start));
    };
    http_.SetContentOnCommit(req, res, push->body, push->contentType, commit, done);
}

std::optional<SimServer::Answer> SimServer::InjectedFault() {
    const std::optional<Fault> fault = faults_.TakeNext();
    if (!fault) return std::nullopt;
    if (fault->kind == Fault::Kind::Delay) Pause(fault->delay);
    const std::optional<FaultAnswer> injected = AnswerOf(*fault);
    if (!injected) return std::nullopt;
    return Answer{injected->status, injected->contentType, injected->body, "", "injected fault"};
}

SimServer::Answer SimServer::Router(Wire wire, const Incoming& incoming) {
    if (auto fault = InjectedFault()) return *fault;
    try {
        const FormFields fields = ParseFormBody(RequestText(incoming), CustDataName(wire));
        const std::vector<std::string> reachable = Admit(wire, fields);
        return RunCustData(wire, fields, reachable);
    } catch (const Refusal& refusal) {
        return {200, "application/json", RefusalText(wire, refusal.code(), refusal.what()), "",
                std::to_string(refusal.code()) + " " + refusal.what()};
    }
}

// The account sets the caller may reach. The local network carries no
// identity and reaches all of them; the wide-area caller reaches those of
// the product its netid names.
std::vector<std::string> SimServer::Admit(Wire wire, const FormFields& fields) {
    if (wire == Wire::LocalNetwork) {
        CheckMethod(fields, wire);
        std::vector<std::string> all;
        for (const AccountSetInfo& set : sets_.all()) all.push_back(set.FDBName);
        return all;
    }
    const EnterpriseInfo& enterprise = guard_.Admit(fields, std::chrono::system_clock::now());
    const std::string& netid = RequiredField(fields, "netid");
    const ProductInfo* product = enterprise.FindProduct(netid);
    if (!product) throw Refusal(403, "netid \"" + netid + "\" is not a product of enterprise \"" + enterprise.eid + "\"");
    RequiredField(fields, "ver");
    CheckMethod(fields, wire);
    return product->accountSets;
}

SimServer::Answer SimServer::RunCustData(Wire wire, const FormFields& fields, const std::vector<std::string>& reachable) {
    const Json custdata = ParseCustData(fields, wire);
    Answer answer;
    answer.action = ActionName(custdata);
    Json inner;
    try {
        ActionResult result = RunAction(custdata, ActionContext{sets_, reachable, limits_.query, stopping_});
        inner = InnerSuccess(std::move(result.payload));
        answer.uncommitted = std::move(result.uncommitted);
        answer.outcome = "200";
    } catch (const std::exception& e) {
        inner = InnerFailure(e.what());
        answer.outcome = std::string("500 ") + e.what();
    }
    answer.body = AnswerText(wire, inner);
    return answer;
}

SimServer::Answer SimServer::RoutingService(const Incoming& incoming) {
    if (auto fault = InjectedFault()) return *fault;
    Answer answer;
    answer.action = "get_server_url";
    try {
        const EnterpriseInfo& enterprise =
            guard_.Admit(ParseFormBody(RequestText(incoming), ""), std::chrono::system_clock::now());
        answer.body =
            JsonText({{"code", 200}, {"msg", ""}, {"data", ProductList(enterprise, ServerUrl(incoming.head))}});
        answer.outcome = "200";
    } catch (const Refusal& refusal) {
        answer.body = JsonText({{"code", refusal.code()}, {"msg", refusal.what()}});
        answer.outcome = std::to_string(refusal.code()) + " " + refusal.what();
    }
    return answer;
}

SimServer::Answer SimServer::FaultControl(const Incoming& incoming) {
    try {
        const Fault fault = ParseFault(tallygate::ParseJson(WholeBody(incoming)));
        faults_.Arm(fault);
        return {200, "application/json", JsonText({{"pending", faults_.Pending()}}), "fault", "200"};
    } catch (const Refusal& e) {
        return FaultRefused(e.what());
    } catch (const std::invalid_argument& e) {
        return FaultRefused(e.what());
    }
}

SimServer::Answer SimServer::FaultRefused(const std::string& reason) {
    return {400, "application/json", JsonText({{"error", reason}}), "fault", "400 " + reason};
}

SimServer::Answer SimServer::ResetControl() {
    faults_.Clear();
    guard_.Reset();
    return {200, "application/json", JsonText({{"pending", 0}}), "reset", "200"};
}

}  // namespace tallysim
