#pragma once
// Why a wide-area call's signature is refused: the parts it was computed
// from, the signature they give, and how far the local clock is from the
// server's (a timestamp too far from the server's clock is refused too).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WireForm.h"

namespace tallyprobe {

// One part of the signature input as a window may show it.
struct SignaturePart {
    std::string name;
    std::string shown;  // client_secret and auth_token masked
    bool given = false;  // false: the form or the caller had none
};

struct SignatureCheck {
    std::vector<SignaturePart> parts;  // in the order they are joined
    std::string recomputed;            // upper-case MD5 of the joined parts
    std::optional<std::string> sent;   // the access_token that went out
    bool Matches() const { return sent && *sent == recomputed; }
};

// Recomputes the signature of a sent form from its timestamp, client_id and
// state (as the server decodes them) and the given secret and token, which
// are used here and shown only masked.
SignatureCheck CheckSignature(const std::vector<FormField>& fields, const std::string& client_secret,
                              const std::string& auth_token);

// An HTTP date in the one form servers send (IMF-fixdate,
// "Sun, 06 Nov 1994 08:49:37 GMT"); none for anything else.
std::optional<std::chrono::sys_seconds> ParseHttpDate(std::string_view text);

// The Date of an answer's head (the last one, as a final answer follows an
// interim one); none when there is none or it does not read.
std::optional<std::chrono::sys_seconds> DateOfAnswer(std::string_view responseHead);

// How far the local clock was from the server's, for people. The server
// wrote its Date (whole seconds, so its clock stood somewhere in the second
// after it) between the moments the request went out and the answer came
// back by the local clock; clocks that could have agreed read as agreeing,
// within that uncertainty. Otherwise the middle of the possible differences
// is given, with a warning past the five minutes the platform allows.
std::string ClockDifferenceText(std::chrono::system_clock::time_point sent,
                                std::chrono::system_clock::time_point answered, std::chrono::sys_seconds server);

}  // namespace tallyprobe
