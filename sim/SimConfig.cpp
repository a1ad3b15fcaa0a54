/*
 * Turns the configuration JSON into a SimConfig, refusing any malformed part with a ConfigError
 * whose message starts with the kind of part. ParseConfig reads every account set before any
 * enterprise, because ReadProduct checks each product's account_sets against config.accountSets as
 * read so far. LoadConfig reads a file whole and DemoConfig parses the built-in text, both through
 * ParseConfig. Lookups go through FindBy, which scans in order and returns the first match, so
 * duplicate ids are not refused and the earlier one wins.
 */
#include "SimConfig.h"

#include <fstream>
#include <sstream>

#include <WebApi.h>

namespace tallysim {

namespace {

using tallygate::Json;

// Kept as a document so the demo goes through the same reader as a user's
// file; sim/README.md shows it.
constexpr std::string_view kDemoConfig = R"({
  "account_sets": [
    {"FAcctName": "演示账套（总账）", "FDBName": "RURIRA_Verova", "file": "RURIRA_Verova.db"},
    {"FAcctName": "演示账套（进销存）", "FDBName": "RURIRA_Stock", "file": "RURIRA_Stock.db"}
  ],
  "enterprises": [
    {
      "eid": "100001",
      "clients": [
        {"client_id": "demo-client", "client_secret": "demo-secret", "auth_token": "demo-token"}
      ],
      "products": [
        {"prod_name": "总账演示", "netid": "net-demo-01", "account_sets": ["RURIRA_Verova"]},
        {"prod_name": "进销存演示", "netid": "net-demo-02", "account_sets": ["RURIRA_Stock", "RURIRA_Verova"]}
      ]
    }
  ]
})";

// A missing member, a non-text value and an empty text all give the same error.
std::string RequiredText(const Json& object, const char* key, const std::string& where) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string() || member->get<std::string>().empty()) {
        throw ConfigError(where + ": \"" + key + "\" must be a non-empty text");
    }
    return member->get<std::string>();
}

// A non-text value counts as absent and yields an empty text.
std::string OptionalText(const Json& object, const char* key) {
    const auto member = object.find(key);
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// An empty array passes, so a configuration may list no account sets or no enterprises.
const Json& RequiredArray(const Json& object, const char* key, const std::string& where) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_array()) {
        throw ConfigError(where + ": \"" + key + "\" must be an array");
    }
    return *member;
}

AccountSetInfo ReadAccountSet(const Json& item, const std::string& where) {
    AccountSetInfo set{RequiredText(item, "FAcctName", where), RequiredText(item, "FDBName", where),
                       RequiredText(item, "file", where), OptionalText(item, "sync_start")};
    // A path with any folder part has a filename that differs from the path: "sub/a.db" and
    // "/a.db" both give "a.db" and are refused. "." and ".." are their own filename, so they are
    // named explicitly.
    const std::filesystem::path file(set.file);
    if (file.filename() != file || file == "." || file == "..") {
        throw ConfigError(where + ": \"file\" must be a plain file name inside the data folder");
    }
    return set;
}

ClientInfo ReadClient(const Json& item, const std::string& where) {
    return {RequiredText(item, "client_id", where), RequiredText(item, "client_secret", where),
            RequiredText(item, "auth_token", where)};
}

ProductInfo ReadProduct(const Json& item, const std::string& where, const SimConfig& config) {
    ProductInfo product{RequiredText(item, "prod_name", where), RequiredText(item, "netid", where), {}};
    for (const Json& name : RequiredArray(item, "account_sets", where)) {
        // is_string is tested first, so get is never called on a non-text value. dump puts the
        // offending value into the message as JSON, so a number shows unquoted.
        const bool known =
            name.is_string() && FindBy(config.accountSets, &AccountSetInfo::FDBName, name.get<std::string>());
        if (!known) throw ConfigError(where + ": account set " + name.dump() + " is not listed in \"account_sets\"");
        product.accountSets.push_back(name.get<std::string>());
    }
    return product;
}

EnterpriseInfo ReadEnterprise(const Json& item, const std::string& where, const SimConfig& config) {
    // The where text stays generic, "enterprise client" or "enterprise product", and does not give
    // the index of the item.
    EnterpriseInfo enterprise{RequiredText(item, "eid", where), {}, {}};
    for (const Json& client : RequiredArray(item, "clients", where)) {
        enterprise.clients.push_back(ReadClient(client, where + " client"));
    }
    for (const Json& product : RequiredArray(item, "products", where)) {
        enterprise.products.push_back(ReadProduct(product, where + " product", config));
    }
    return enterprise;
}

}  // namespace

const ClientInfo* EnterpriseInfo::FindClient(std::string_view clientId) const {
    return FindBy(clients, &ClientInfo::client_id, clientId);
}

const ProductInfo* EnterpriseInfo::FindProduct(std::string_view netid) const {
    return FindBy(products, &ProductInfo::netid, netid);
}

const EnterpriseInfo* SimConfig::FindEnterprise(std::string_view eid) const {
    return FindBy(enterprises, &EnterpriseInfo::eid, eid);
}

SimConfig ParseConfig(std::string_view text) {
    const Json document = tallygate::ParseJson(text);
    if (!document.is_object()) throw ConfigError("configuration: not a JSON object");
    SimConfig config;
    for (const Json& item : RequiredArray(document, "account_sets", "configuration")) {
        config.accountSets.push_back(ReadAccountSet(item, "account set"));
    }
    for (const Json& item : RequiredArray(document, "enterprises", "configuration")) {
        config.enterprises.push_back(ReadEnterprise(item, "enterprise", config));
    }
    return config;
}

SimConfig LoadConfig(const std::filesystem::path& file) {
    // Binary mode passes the bytes to the parser unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ConfigError("cannot read configuration file " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return ParseConfig(text.str());
}

// Parses the built-in text anew on each call.
SimConfig DemoConfig() { return ParseConfig(kDemoConfig); }

}  // namespace tallysim
