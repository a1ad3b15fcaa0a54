/*
 * Finds which products the working settings' account may reach by posting a signed request to the
 * routing service, and points the wide-area channel at one of them. GetServerProducts does the
 * exchange, checks the answer's shape and records each outcome in the thread's lastError.
 * ListProducts turns the answer into Product values. ChooseProduct picks one of them by name and
 * copies its server address and network id into the working settings.
 */
#include "RoutingService.h"

#include <tallygate/Routing.h>

#include "Settings.h"
#include "Signature.h"
#include "TextHelpers.h"
#include "ThreadContext.h"
#include "Transport.h"
#include "WebApi.h"

namespace tallygate {

namespace {

constexpr std::string_view kRoutingPath = "/Zirozoriz/get_server_url";

// The first empty credential's complaint, or the empty text when all are set.
std::string MissingCredential(const CData& working) {
    // Checked in this order, so when several are empty only the client_id message comes back.
    if (working.client_id.empty()) return "开发者帐号（client_id）不能为空！";
    if (working.client_secret.empty()) return "开发者密匙（client_secret）不能为空！";
    if (working.auth_token.empty()) return "业务口令（auth_token）不能为空！";
    return {};
}

// The service writes its status as a number; a text that reads as 200 is
// taken the same way, as the API routers' statuses are.
bool IsCode200(const Json& answer) {
    const auto code = answer.find("code");
    if (code == answer.end()) return false;
    // A numeric code matches as 200 or 200.0; a string must be exactly "200", so " 200" does not.
    if (code->is_number()) return code->get<double>() == 200;
    return code->is_string() && code->get<std::string>() == "200";
}

// Why the product list of a status-200 answer cannot be used; empty when it can.
std::string ProductListProblem(const Json& data) {
    if (!data.is_array()) return "路由服务返回数据不规范，找不到产品列表data";
    for (const Json& product : data) {
        if (!product.is_object()) return "路由服务返回数据不规范，产品列表中有不是对象的项";
    }
    return {};
}

}  // namespace

std::string RoutingServiceHost() { return ReadSetting(kRoutingServiceKey, kRoutingServiceDefault); }

std::string RoutingServiceUrl() {
    std::string host = RoutingServiceHost();
    // A stored address ending in "/" would otherwise double the slash.
    while (host.ends_with('/')) host.pop_back();
    return host + std::string(kRoutingPath);
}

std::string RoutingRequestBody(const std::string& timestamp, const std::string& state) {
    const CData& working = WorkingSettings();
    const std::string signature =
        SignRequest(timestamp, working.client_id, working.client_secret, working.auth_token, state);
    return "eid=" + working.eid + "&timestamp=" + timestamp + "&state=" + state + "&client_id=" + working.client_id +
           "&access_token=" + signature;
}

// Clears products and lastError first, so a failure never leaves an earlier list or error behind.
bool GetServerProducts(Json& products, std::string& sErrMsg) {
    products = Json();
    CallError& last = Context().lastError;
    last = CallError{};
    sErrMsg = MissingCredential(WorkingSettings());
    if (!sErrMsg.empty()) {
        // A missing credential is a usage error, and nothing is sent.
        last = CallError{ErrorKind::Usage, 0, {}, sErrMsg};
        return false;
    }
    // Each try is signed anew: the service refuses a state it has seen.
    std::string answerText;
    const bool answered = WithReadRetries([&] {
        return PostRequest(RoutingServiceUrl(), RoutingRequestBody(NowTimestamp(), NewState()), false, answerText,
                           sErrMsg);
    });
    if (!answered) return false;
    const Json answer = ParseJson(answerText);
    // Every later failure is the service's: the kind is set to Platform here and goes back to None
    // only when the product list is usable.
    last.kind = ErrorKind::Platform;
    if (!answer.is_object()) {
        sErrMsg = "路由服务返回格式无法识别的数据（不是JSON对象）,返回数据如下：\r\n" + answerText;
        last.text = sErrMsg;
        return false;
    }
    if (!IsCode200(answer)) {
        // The code is kept as text whether the service sent a number or a string, and it heads the
        // message as "(code)" followed by msg.
        last.code = MemberText(answer, "code");
        sErrMsg = "(" + last.code + ")" + MemberText(answer, "msg");
        last.text = sErrMsg;
        return false;
    }
    // A missing "data" member becomes null, which ProductListProblem reports as having no product
    // list; an empty array is accepted.
    const Json data = answer.value("data", Json());
    sErrMsg = ProductListProblem(data);
    // Assigned even when empty, so a usable list leaves lastError with no text.
    last.text = sErrMsg;
    if (!sErrMsg.empty()) return false;
    last.kind = ErrorKind::None;
    products = data;
    return true;
}

void ApplyProduct(const Json& product) {
    ChooseProduct(Product{MemberText(product, "prod_name"), MemberText(product, "server_url"),
                          MemberText(product, "netid")});
}

bool ListProducts(std::vector<Product>& products, std::string* sErrMsg) {
    products.clear();
    EnsureStarted();
    Json list;
    std::string error;
    const bool ok = GetServerProducts(list, error);
    // When sErrMsg is given, it gets the error text even on success, where the text is empty.
    if (sErrMsg) *sErrMsg = error;
    if (!ok) return false;
    for (const Json& product : list) {
        products.push_back(Product{MemberText(product, "prod_name"), MemberText(product, "server_url"),
                                   MemberText(product, "netid")});
    }
    return true;
}

// Only the server address and the network id are taken; the product name is not kept.
void ChooseProduct(const Product& product) {
    EnsureStarted();
    CData& working = WorkingSettings();
    working.SSHServerIP = product.serverUrl;
    working.netid = product.netid;
}

// An empty name means the account's only product. Otherwise exactly one product must carry the
// name, so two products sharing it fail as well.
bool ChooseProduct(std::string_view name, std::string* sErrMsg) {
    std::vector<Product> products;
    std::string error;
    if (!ListProducts(products, &error)) {
        if (sErrMsg) *sErrMsg = error;
        return false;
    }
    std::vector<const Product*> matching;
    for (const Product& product : products) {
        if (name.empty() || product.name == name) matching.push_back(&product);
    }
    if (matching.size() == 1) {
        ChooseProduct(*matching.front());
        return true;
    }
    std::string names;
    for (const Product& product : products) names += (names.empty() ? "" : "、") + product.name;
    // The message names the case: no products at all, several products with no name given, or none
    // by that name. Each lists the available names joined with "、".
    error = products.empty() ? "路由服务没有为该帐号列出任何产品"
            : name.empty()   ? "该帐号可用的产品有多个，请指定一个：" + names
                             : "没有名为“" + std::string(name) + "”的产品，可用的产品：" + names;
    // Only this branch records a usage error. When the list itself fails, lastError keeps what
    // GetServerProducts recorded.
    Context().lastError = CallError{ErrorKind::Usage, 0, {}, error};
    if (sErrMsg) *sErrMsg = error;
    return false;
}

}  // namespace tallygate
