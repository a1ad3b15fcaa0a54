#pragma once
// The routing service tells the wide-area channel where to go: for the
// enterprise and developer account of the working settings it lists the
// products the account may reach, each with its server and network id.
// The channel dialog and the command line both look it up here.
#include <string>
#include <string_view>

#include <tallygate/Json.h>

namespace tallygate {

// Store key of the routing service's base address (section Tallygate).
inline constexpr std::string_view kRoutingServiceKey = "RoutingServiceUrl";
inline constexpr std::string_view kRoutingServiceDefault = "http://127.0.0.1:10001";

// The stored base address of the routing service, or the default.
std::string RoutingServiceHost();

// The full address the lookup posts to.
std::string RoutingServiceUrl();

// The signed request body for the working settings; nothing in it is
// URL-encoded, and client_secret and auth_token only enter the signature.
std::string RoutingRequestBody(const std::string& timestamp, const std::string& state);

// Asks the routing service for the products of the working settings'
// account. True with the array of product objects ("prod_name",
// "server_url", "netid"), which may be empty: callers word that case
// themselves. False with the reason in sErrMsg. What the transport raises
// (a malformed service address) reaches the caller as tallygate::Error.
bool GetServerProducts(Json& products, std::string& sErrMsg);

// Points the working settings' wide-area channel at a product of that list.
void ApplyProduct(const Json& product);

}  // namespace tallygate
