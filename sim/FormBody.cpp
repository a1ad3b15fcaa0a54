/*
 * Finds where the trailing parameter's value starts, splits only the text before it into short
 * fields, and decodes that value whole with DecodeJsonValue. Without a trailing name, the whole
 * body is split as short fields.
 */
#include "FormBody.h"

#include <WebApi.h>

namespace tallysim {

namespace {

using tallygate::DecodePercent;
using tallygate::HasPercentEscape;

std::string LastValue(std::string_view raw) { return tallygate::DecodeJsonValue(raw); }

std::string ShortValue(std::string_view raw) { return HasPercentEscape(raw) ? DecodePercent(raw) : std::string(raw); }

// Where the last parameter's value begins, or npos when it is absent.
std::size_t LastValueStart(std::string_view body, std::string_view lastName, std::size_t& headEnd) {
    const std::string first = std::string(lastName) + "=";
    if (body.substr(0, first.size()) == first) {
        // The trailing parameter opens the body, so there are no short fields.
        headEnd = 0;
        return first.size();
    }
    const std::size_t at = body.find("&" + first);
    headEnd = at;
    // For "a=1&custdata=xyz", at is 3, so the head is "a=1" and the value starts at 3+9+1=13, the
    // "x".
    return at == std::string_view::npos ? at : at + first.size() + 1;
}

// Pieces without "=" belong to the value before them: an unencoded "&"
// inside a short value (an enterprise number, say) does not cut it.
void SplitShortFields(std::string_view head, FormFields& fields) {
    std::string* previous = nullptr;
    while (!head.empty()) {
        const std::size_t end = head.find('&');
        const std::string_view piece = head.substr(0, end);
        const std::size_t equals = piece.find('=');
        if (equals != std::string_view::npos) {
            // A repeated name overwrites the earlier value. previous points into the map node,
            // which stays valid as more names are inserted.
            previous = &(fields[std::string(piece.substr(0, equals))] = std::string(piece.substr(equals + 1)));
        } else if (previous) {
            *previous += "&" + std::string(piece);
        }
        if (end == std::string_view::npos) break;
        head.remove_prefix(end + 1);
    }
    // Decoding runs after pieces are rejoined, so a raw "&" and an encoded one both end up in the
    // value.
    for (auto& [name, value] : fields) value = ShortValue(value);
}

}  // namespace

FormFields ParseFormBody(std::string_view body, std::string_view lastName) {
    FormFields fields;
    std::size_t headEnd = std::string_view::npos;
    const std::size_t valueStart = lastName.empty() ? std::string_view::npos : LastValueStart(body, lastName, headEnd);
    SplitShortFields(body.substr(0, headEnd), fields);
    // An empty value after "name=" still creates the field, holding the decoded empty text.
    if (valueStart != std::string_view::npos) fields[std::string(lastName)] = LastValue(body.substr(valueStart));
    return fields;
}

}  // namespace tallysim
