#pragma once
// The wide-area channel without a screen: which products (servers) the
// working settings' enterprise (eid) and developer account (client_id,
// client_secret, auth_token) reach, and the choice of one, as the channel
// dialog's product list does. The routing service's address is the saved
// setting RoutingServiceUrl.
#include <tallygate/Export.h>
#include <string>
#include <string_view>
#include <vector>

namespace tallygate {

struct TALLYGATE_API Product {
    std::string name;       // "prod_name"
    std::string serverUrl;  // "server_url"
    std::string netid;
};

// Asks the routing service. True with the products (possibly none); false
// with the reason in *sErrMsg and in CSync::LastError(). Reads are tried
// again as the Retries setting allows.
TALLYGATE_API bool ListProducts(std::vector<Product>& products, std::string* sErrMsg = nullptr);

// Points the calling thread's wide-area channel at the product (its server
// and network id, in the working settings; nothing is stored).
TALLYGATE_API void ChooseProduct(const Product& product);

// Lists the products and chooses the one whose name is name, or the only
// one when name is empty. False with a text that lists the products when
// none or several match.
TALLYGATE_API bool ChooseProduct(std::string_view name, std::string* sErrMsg = nullptr);

}  // namespace tallygate
