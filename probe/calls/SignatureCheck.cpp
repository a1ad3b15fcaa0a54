/*
 * Rebuilds the signature input of a sent form, recomputes the signature, and estimates how far the
 * local clock is from the server's. CheckSignature takes timestamp, client_id and state from the
 * decoded form fields and masks the two secrets only for showing. DateOfAnswer finds the Date
 * header with the HttpHead helpers and reads it with ParseHttpDate. ClockDifferenceText then sets
 * that date against the local send and receive times.
 */
#include "SignatureCheck.h"

#include <algorithm>
#include <array>

#include "HttpHead.h"
#include "Signature.h"
#include "TextHelpers.h"

namespace tallyprobe {

namespace {

using namespace std::chrono;

// The platform refuses a timestamp further than this from its clock.
constexpr seconds kTimestampWindow = minutes(5);

constexpr std::array<std::string_view, 7> kDayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// A month's position plus one is its number when building the year_month_day below.
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const FormField* FindField(const std::vector<FormField>& fields, std::string_view name) {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [name](const FormField& field) { return field.name == name; });
    return found != fields.end() ? &*found : nullptr;
}

SignaturePart SentPart(const std::vector<FormField>& fields, std::string_view name) {
    const FormField* field = FindField(fields, name);
    // A missing field has given false and an empty shown value, and that empty string still goes
    // into the recomputed signature.
    return {std::string(name), field ? field->decoded : std::string(), field != nullptr};
}

SignaturePart SecretPart(std::string_view name, const std::string& secret) {
    // Only the masked text is kept; the recomputation uses the secret itself.
    return {std::string(name), tallygate::MaskSecret(secret), !secret.empty()};
}

// The number the digits stand for, or -1 when they are not all digits.
int Digits(std::string_view text) {
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string DurationText(long long total) {
    const long long hours = total / 3600;
    // For 3725 seconds this gives 1 hour, 3725 / 60 % 60 = 2 minutes and 5 seconds; the hour part
    // is left out when it is 0.
    const long long minutes = total / 60 % 60;
    const std::string rest = std::to_string(minutes) + " 分 " + std::to_string(total % 60) + " 秒";
    return hours > 0 ? std::to_string(hours) + " 小时 " + rest : rest;
}

}  // namespace

SignatureCheck CheckSignature(const std::vector<FormField>& fields, const std::string& client_secret,
                              const std::string& auth_token) {
    SignatureCheck check;
    check.parts = {SentPart(fields, "timestamp"), SentPart(fields, "client_id"),
                   SecretPart("client_secret", client_secret), SecretPart("auth_token", auth_token),
                   SentPart(fields, "state")};
    // These reference the parts, which are not changed afterwards; the indices follow the order of
    // the list above.
    const std::string& timestamp = check.parts[0].shown;
    const std::string& clientId = check.parts[1].shown;
    const std::string& state = check.parts[4].shown;
    check.recomputed = tallygate::SignRequest(timestamp, clientId, client_secret, auth_token, state);
    // Without an access_token field, sent stays empty and Matches is false.
    if (const FormField* sent = FindField(fields, "access_token")) check.sent = sent->decoded;
    return check;
}

std::optional<sys_seconds> ParseHttpDate(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT": every field in its place.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    if (std::find(kDayNames.begin(), kDayNames.end(), text.substr(0, 3)) == kDayNames.end()) return std::nullopt;
    const auto month = std::find(kMonthNames.begin(), kMonthNames.end(), text.substr(8, 3));
    const int day = Digits(text.substr(5, 2));
    const int year = Digits(text.substr(12, 4));
    const int hour = Digits(text.substr(17, 2));
    const int minute = Digits(text.substr(20, 2));
    const int second = Digits(text.substr(23, 2));
    // Day is not range-checked here; date.ok below rejects day 00 or 31 Feb. Second 60 is let
    // through for a leap second.
    if (month == kMonthNames.end() || day < 0 || year < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60) {
        return std::nullopt;
    }
    const year_month_day date{std::chrono::year(year),
                              std::chrono::month(static_cast<unsigned>(month - kMonthNames.begin() + 1)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return std::nullopt;
    return sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
}

std::optional<sys_seconds> DateOfAnswer(std::string_view responseHead) {
    std::optional<sys_seconds> date;
    for (const std::string_view line : HeadLines(responseHead)) {
        // Each Date line overwrites the one before, so an unreadable last Date gives none even
        // when an earlier one read.
        if (IsField(line, "Date")) date = ParseHttpDate(FieldValue(line));
    }
    return date;
}

std::string ClockDifferenceText(system_clock::time_point sent, system_clock::time_point answered,
                                sys_seconds server) {
    // The local clock was ahead of the server's by more than lowest and at
    // most highest.
    const auto lowest = sent - (server + seconds(1));
    const auto highest = answered - server;
    if (lowest < lowest.zero() && highest >= highest.zero()) {
        return "本机时钟与服务器一致（误差在 " + std::to_string(ceil<seconds>(highest - lowest).count()) + " 秒以内）";
    }
    const long long middle = round<seconds>((lowest + highest) / 2).count();
    // Here the range lies wholly on one side of zero, so the figure is pushed to at least one
    // second that way: lowest 0.3 s and highest 0.6 s round to 0 but read as 1 second ahead.
    const long long ahead = lowest >= lowest.zero() ? std::max(middle, 1LL) : std::min(middle, -1LL);
    const long long apart = ahead < 0 ? -ahead : ahead;
    std::string text = std::string("本机时钟比服务器") + (ahead > 0 ? "快 " : "慢 ") + std::to_string(apart) + " 秒";
    if (apart >= 60) text += "（" + DurationText(apart) + "）";
    // Exactly 300 seconds apart gets no warning.
    if (apart > kTimestampWindow.count()) text += "，超过 5 分钟：平台会拒绝这样的 timestamp";
    return text;
}

}  // namespace tallyprobe
