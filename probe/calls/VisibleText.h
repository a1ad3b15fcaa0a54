#pragma once
// Bytes from the wire as a view can show them without being fooled: what
// went out may hold control characters, bytes that are no UTF-8, or
// characters that turn the direction of the text around.
#include <string>
#include <string_view>

namespace tallyprobe {

// UTF-8 text for people: line feeds and tabs stay; other control
// characters become their pictures (U+2400..U+2421: "␍" for CR, "␀" for
// NUL); bytes that are no UTF-8 become "⟨xFF⟩"; C1 controls and the
// invisible direction marks and overrides become "⟨U+202E⟩".
std::string VisibleText(std::string_view bytes);

// How many bytes the character the text starts with takes when
// VisibleText shows it as it is; 0 when it shows it marked (overlong forms,
// surrogates and code points past U+10FFFF are no UTF-8), or for no text.
std::size_t PlainLength(std::string_view text);

}  // namespace tallyprobe
