// The commands that call the platform through the library's facade.
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <tallygate/CSync.h>
#include <tallygate/Variant.h>

#include "CallApi.h"
#include "Commands.h"
#include "Output.h"
#include "ProductChoice.h"
#include "RoutingService.h"
#include "ThreadContext.h"
#include "WebApi.h"

namespace tallygate::cli {

namespace {

using Call = std::function<bool(CSync&, Json& answer, std::string& sErrMsg)>;

// The hint that follows a failure caused by a setting a fresh store lacks:
// the command that sets it. A newcomer's first call fails this way, and the
// platform's text alone does not say what to run.
std::string Remedy(ErrorKind kind, const std::string& error) {
    const CData& working = WorkingSettings();
    if (kind == ErrorKind::Usage && working.Channel == eWAN && working.client_id.empty()) {
        return "tallygate config use-sim points the kit at tallysim on this machine; for the platform, "
               "tallygate config set client_id ID (and client_secret, auth_token)";
    }
    if (kind == ErrorKind::Platform && (working.AccountDB.empty() || error.find("AccountDB") != std::string::npos)) {
        return "tallygate acct-list shows the account sets, tallygate config set AccountDB NAME chooses one "
               "(tallygate config use-sim chooses tallysim's)";
    }
    return {};
}

}  // namespace

[[noreturn]] void FailCall(const std::string& error, const std::string& hint) {
    const ErrorKind kind = CSync().LastError().kind;
    const std::string shownHint = hint.empty() ? Remedy(kind, error) : hint;
    const std::string text = shownHint.empty() ? error : error + "\nhint: " + shownHint;
    switch (kind) {
        case ErrorKind::Usage: throw Failure(text, 2);
        case ErrorKind::Transport:
        case ErrorKind::Timeout:
        case ErrorKind::HttpStatus: throw Failure(text, 3);
        case ErrorKind::None:
        case ErrorKind::Platform: break;
    }
    throw Failure(error.empty() ? "the platform refused the call without giving a reason" : text);
}

namespace {

Json LookUpProducts() {
    Json products;
    std::string error;
    if (!GetServerProducts(products, error)) FailCall(error);
    if (products.empty()) throw Failure("没有可选产品！");
    return products;
}

void PrintDiagnostics(const std::string& postAndReturn, std::ostream& err) {
    err << postAndReturn;
    if (!postAndReturn.ends_with('\n')) err << '\n';
}

// Every API command: choose the route, make the one call, show what the
// library recorded of it when asked, then the answer or the reason. The
// library hands back no object for a "Data" it could not read, as for an
// empty one; printing nothing then would pass an unreadable answer off as
// success.
void CallAndPrint(const Invocation& invocation, const Call& call) {
    PrepareChannel(invocation.options);
    CSync sync;
    Json answer;
    std::string error;
    const bool ok = call(sync, answer, error);
    if (invocation.options.verbose) PrintDiagnostics(sync.PostAndReturn(), invocation.err);
    if (LastPayloadUnreadable()) throw Failure("返回的数据无法读取（Data不是JSON数据或嵌套过深）");
    if (!ok) FailCall(error);
    PrintAnswer(answer, invocation.options.json, invocation.out);
}

std::string ReadAll(std::istream& in) { return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}; }

std::string ReadCustData(const std::string& source, std::istream& stdinStream) {
    if (source == "-") return ReadAll(stdinStream);
    std::ifstream file(source, std::ios::binary);
    if (!file) throw Failure("cannot read custdata file \"" + source + "\"");
    return ReadAll(file);
}

}  // namespace

// The wide-area server address and network id are never stored, so each run
// on that channel asks the routing service and takes the chosen product.
void PrepareChannel(const Options& options) {
    EnsureStarted();
    if (WorkingSettings().Channel != eWAN) return;
    ApplyProduct(ChooseProduct(LookUpProducts(), options.product));
}

std::string AdjustedCustData(const std::string& text, const std::string& source, const CSync& sync) {
    if (text.empty()) return {};
    Json document = ParseJson(text);
    if (!document.is_object()) throw Failure("the custdata in \"" + source + "\" is not a JSON object");
    sync.ReplaceCustData(document);
    return JsonToText(document, false);
}

void RunAcctList(const Invocation& invocation) {
    CallAndPrint(invocation, [](CSync& sync, Json& answer, std::string& error) { return sync.GetAcctList(&answer, &error); });
}

void RunGetData(const Invocation& invocation) {
    const std::string& sql = invocation.args.front();
    CallAndPrint(invocation,
                 [&sql](CSync& sync, Json& answer, std::string& error) { return sync.GetData(sql, &answer, &error); });
}

void RunSendCustData(const Invocation& invocation) {
    std::string custData;
    if (!invocation.args.empty()) {
        EnsureStarted();
        const std::string& source = invocation.args.front();
        custData = AdjustedCustData(ReadCustData(source, invocation.in), source, CSync());
    }
    CallAndPrint(invocation, [&custData](CSync& sync, Json& answer, std::string& error) {
        return sync.SendCustData(custData, &answer, &error);
    });
}

void RunSendData(const Invocation& invocation) {
    std::string query = invocation.args.empty() ? std::string() : invocation.args.front();
    CallAndPrint(invocation,
                 [&query](CSync& sync, Json& answer, std::string& error) { return sync.SendData(&query, &answer, &error); });
}

void RunStartDate(const Invocation& invocation) {
    CallAndPrint(invocation, [](CSync& sync, Json& answer, std::string& error) {
        DateTime start;
        if (!sync.GetStartDateForSyncBill(start, &error)) {
            if (error.empty()) error = "the answer holds no start date";
            return false;
        }
        answer = Json{{"start", Variant(start).ToText()}};
        return true;
    });
}

void RunRoute(const Invocation& invocation) {
    EnsureStarted();
    PrintAnswer(LookUpProducts(), invocation.options.json, invocation.out);
}

}  // namespace tallygate::cli
