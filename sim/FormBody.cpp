#include "FormBody.h"

#include <WebApi.h>

namespace tallysim {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsEscapeAt(std::string_view text, std::size_t i) {
    return text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0;
}

bool HasEscape(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsEscapeAt(text, i)) return true;
    }
    return false;
}

bool IsJson(std::string_view text) { return !tallygate::ParseJson(text).is_null(); }

// The custdata is JSON: decode it only when that is what makes it JSON, so
// a raw "%41" inside a JSON string survives.
std::string LastValue(std::string_view raw) {
    if (IsJson(raw)) return std::string(raw);
    std::string decoded = DecodePercent(raw);
    return IsJson(decoded) ? decoded : std::string(raw);
}

std::string ShortValue(std::string_view raw) { return HasEscape(raw) ? DecodePercent(raw) : std::string(raw); }

// Where the last parameter's value begins, or npos when it is absent.
std::size_t LastValueStart(std::string_view body, std::string_view lastName, std::size_t& headEnd) {
    const std::string first = std::string(lastName) + "=";
    if (body.substr(0, first.size()) == first) {
        headEnd = 0;
        return first.size();
    }
    const std::size_t at = body.find("&" + first);
    headEnd = at;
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
            previous = &(fields[std::string(piece.substr(0, equals))] = std::string(piece.substr(equals + 1)));
        } else if (previous) {
            *previous += "&" + std::string(piece);
        }
        if (end == std::string_view::npos) break;
        head.remove_prefix(end + 1);
    }
    for (auto& [name, value] : fields) value = ShortValue(value);
}

}  // namespace

FormFields ParseFormBody(std::string_view body, std::string_view lastName) {
    FormFields fields;
    std::size_t headEnd = std::string_view::npos;
    const std::size_t valueStart = lastName.empty() ? std::string_view::npos : LastValueStart(body, lastName, headEnd);
    SplitShortFields(body.substr(0, headEnd), fields);
    if (valueStart != std::string_view::npos) fields[std::string(lastName)] = LastValue(body.substr(valueStart));
    return fields;
}

std::string DecodePercent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsEscapeAt(text, i)) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace tallysim
