#pragma once
// Which of the routing service's products a wide-area run uses.
#include <optional>
#include <string>

#include <tallygate/Json.h>

namespace tallygate::cli {

// The product whose "prod_name" is choice, else the one at position choice
// (counted from 1); without a choice, the only product. Several products
// and no choice, or a choice that names none, is a usage error that lists
// them.
const Json& ChooseProduct(const Json& products, const std::optional<std::string>& choice);

}  // namespace tallygate::cli
