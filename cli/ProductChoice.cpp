/*
 * Picks one product from the routing service's list. An exact prod_name is tried first, then a
 * 1-based position; with no choice, the list must hold exactly one product. Every failure is a
 * UsageError that carries the numbered list. Names are tried before positions, so a product named
 * "2" wins over the second product.
 */
#include "ProductChoice.h"

#include <algorithm>
#include <charconv>

#include "CommandLine.h"
#include "Output.h"
#include "WebApi.h"

namespace tallygate::cli {

namespace {

std::string NumberedList(const Json& products) {
    std::vector<std::vector<std::string>> rows;
    for (const Json& product : products) {
        // A product without prod_name or netid passes a null Json to ValueText.
        rows.push_back({"  " + std::to_string(rows.size() + 1), ValueText(product.value("prod_name", Json())),
                        ValueText(product.value("netid", Json()))});
    }
    return FormatTable({}, rows);
}

// The 0-based index a 1-based position text names, if it names one.
std::optional<std::size_t> Position(const std::string& text, std::size_t count) {
    std::size_t number = 0;
    // from_chars rejects signs, blanks and trailing text. "0", or a number above count (for
    // example "3" with two products), gives no index.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 1 || number > count) return std::nullopt;
    return number - 1;
}

}  // namespace

// Returns a reference into products, so the array must outlive the result.
const Json& ChooseProduct(const Json& products, const std::optional<std::string>& choice) {
    if (!choice) {
        if (products.size() == 1) return products.front();
        throw UsageError("this account reaches " + std::to_string(products.size()) +
                         " products; choose one with --product NAME|N:\n" + NumberedList(products));
    }
    const auto named = std::find_if(products.begin(), products.end(), [&choice](const Json& product) {
        return ValueText(product.value("prod_name", Json())) == *choice;
    });
    if (named != products.end()) return *named;
    if (const auto index = Position(*choice, products.size())) return products[*index];
    throw UsageError("no product \"" + *choice + "\"; choose one of:\n" + NumberedList(products));
}

}  // namespace tallygate::cli
