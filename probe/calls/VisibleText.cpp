/*
 * Decodes UTF-8 one character at a time and rewrites whatever would show misleadingly. PlainLength
 * decides for each character whether its bytes pass unchanged. VisibleText walks the input,
 * copying those bytes and replacing the rest with control pictures or bracketed hex marks. It
 * always moves forward by at least one byte.
 */
#include "VisibleText.h"

#include <cstdio>

#include "TextHelpers.h"

namespace tallyprobe {

namespace {

struct Character {
    char32_t code = 0;
    std::size_t length = 0;  // 0: the bytes here are no UTF-8
};

Character FirstCharacter(std::string_view text) {
    if (text.empty()) return {};
    const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    Character character;
    char32_t least = 0;
    // Lead bytes C0 and C1 could only begin overlong two-byte forms, and F5 and above only code
    // points past U+10FFFF, so they fall to the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        character = {static_cast<char32_t>(lead & 0x1F), 2};
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        character = {static_cast<char32_t>(lead & 0x0F), 3};
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        character = {static_cast<char32_t>(lead & 0x07), 4};
        least = 0x10000;
    } else {
        return {};
    }
    // A sequence cut off by the end of the text is no UTF-8; VisibleText then marks just its first
    // byte and tries again at the next.
    if (text.size() < character.length) return {};
    for (std::size_t i = 1; i < character.length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        character.code = (character.code << 6) | (byte(i) & 0x3F);
    }
    const char32_t code = character.code;
    // Catches overlong three- and four-byte forms: E0 80 80 decodes to 0, below the least of
    // 0x800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return character;
}

// Invisible characters that reorder the text around them, so what is
// shown would not be what was sent.
bool TurnsDirection(char32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

void AppendMarked(std::string& out, const char* format, unsigned value) {
    char mark[24];
    std::snprintf(mark, sizeof mark, format, value);
    out += mark;
}

}  // namespace

std::size_t PlainLength(std::string_view text) {
    const Character character = FirstCharacter(text);
    const char32_t code = character.code;
    // Empty text and undecodable bytes both give code 0 and so return 0 below.
    if (code == '\n' || code == '\t') return 1;
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || TurnsDirection(code)) return 0;
    return character.length;
}

std::string VisibleText(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    while (!bytes.empty()) {
        if (const std::size_t plain = PlainLength(bytes)) {
            shown.append(bytes.substr(0, plain));
            bytes.remove_prefix(plain);
            continue;
        }
        const Character character = FirstCharacter(bytes);
        const char32_t code = character.code;
        if (character.length == 0) {
            AppendMarked(shown, "⟨x%02X⟩", static_cast<unsigned char>(bytes.front()));
            bytes.remove_prefix(1);
            continue;
        }
        if (code < 0x20) {
            // C0 controls map in order onto the control pictures, so CR (0x0D) becomes U+240D.
            tallygate::AppendUtf8(shown, 0x2400 + code);
        } else if (code == 0x7F) {
            tallygate::AppendUtf8(shown, 0x2421);
        } else {
            AppendMarked(shown, "⟨U+%04X⟩", static_cast<unsigned>(code));
        }
        bytes.remove_prefix(character.length);
    }
    return shown;
}

}  // namespace tallyprobe
