#pragma once
// Who may call the simulator and what they reach: account sets (each a file
// in the data folder), enterprises with their developer credentials and
// products. Comes from a JSON file or from the built-in demo set.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tallysim {

// The first item whose text member key equals value, or null.
template <class Item>
const Item* FindBy(const std::vector<Item>& items, std::string Item::*key, std::string_view value) {
    for (const Item& item : items) {
        if (item.*key == value) return &item;
    }
    return nullptr;
}

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AccountSetInfo {
    std::string FAcctName;
    std::string FDBName;
    std::string file;       // a bare file name inside the data folder
    std::string syncStart;  // "yyyy-MM-dd hh:mm:ss"; empty: start of the current month
};

struct ClientInfo {
    std::string client_id;
    std::string client_secret;
    std::string auth_token;
};

struct ProductInfo {
    std::string prod_name;
    std::string netid;
    std::vector<std::string> accountSets;  // FDBName of each account set it reaches
};

struct EnterpriseInfo {
    std::string eid;
    std::vector<ClientInfo> clients;
    std::vector<ProductInfo> products;

    const ClientInfo* FindClient(std::string_view clientId) const;
    const ProductInfo* FindProduct(std::string_view netid) const;
};

struct SimConfig {
    std::vector<AccountSetInfo> accountSets;
    std::vector<EnterpriseInfo> enterprises;

    const EnterpriseInfo* FindEnterprise(std::string_view eid) const;
};

// The configuration document's text; throws ConfigError naming what is wrong.
SimConfig ParseConfig(std::string_view text);
SimConfig LoadConfig(const std::filesystem::path& file);
// The demo set used when no configuration file is given.
SimConfig DemoConfig();

}  // namespace tallysim
