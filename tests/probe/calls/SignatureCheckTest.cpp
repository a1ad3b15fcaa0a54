// The signature inspector's reasoning, apart from its window: the parts of
// a sent form, the HTTP date of an answer and the clock difference text.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SignatureCheck.h"
#include "WireForm.h"

namespace tallyprobe {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// MD5 of "2026-12-13 05:48:11" "demo-client" "demo-secret" "demo-token"
// "AbC123xyz", worked out apart from the kit.
constexpr const char* kDemoSignature = "B2CEBE5B6A511AF6AC45F49A55EE257F";

// Appends a custdata field naming an action last, because custdata runs to the end of the body and
// would swallow any field placed after it.
std::string Form(const std::string& fields) { return fields + "&custdata={\"Data\":{\"Action\":\"GetAcctList\"}}"; }

// Every case signs the same five values, so each must give the parts in the order timestamp,
// client_id, client_secret, auth_token, state, whatever order or encoding the form used; only the
// secret argument or a field's name decides whether the recomputed MD5 equals the one sent as
// access_token.
TEST(SignatureCheckTest, RecomputesFromTheDecodedFormInSigningOrderAndShowsSecretsMasked) {
    struct Case {
        const char* what;
        std::string body;
        std::string secret;
        bool matches;
    };
    // The form's access_token field carries the signature the client sent, which the check reads
    // back as sent.
    const std::string sent = std::string("access_token=") + kDemoSignature;
    const std::vector<Case> cases = {
        {"as the kit sends it, encoded",
         Form("eid=100001&client_id=demo-client&timestamp=2026-12-13%2005%3A48%3A11&" + sent + "&state=AbC123xyz"),
         "demo-secret", true},
        {"raw, fields in another order",
         Form("state=AbC123xyz&" + sent + "&timestamp=2026-12-13 05:48:11&client_id=demo-client"), "demo-secret",
         true},
        {"a wrong secret",
         Form("client_id=demo-client&timestamp=2026-12-13 05:48:11&" + sent + "&state=AbC123xyz"), "demo-secreT",
         false},
        {"a field in another letter case is not the one the server reads",
         Form("Client_ID=demo-client&timestamp=2026-12-13 05:48:11&" + sent + "&state=AbC123xyz"), "demo-secret",
         false},
    };
    for (const Case& call : cases) {
        SCOPED_TRACE(call.what);
        // The secret and token come from the arguments, not the form, and the eid of the first
        // case takes no part in the five parts.
        const SignatureCheck check = CheckSignature(SplitForm(call.body), call.secret, "demo-token");
        ASSERT_EQ(check.parts.size(), 5u);
        const std::vector<std::string> names = {"timestamp", "client_id", "client_secret", "auth_token", "state"};
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(check.parts[i].name, names[i]);
        // The timestamp part shows the decoded value, so %20 and %3A in the first case come back
        // as a space and a colon.
        EXPECT_EQ(check.parts[0].shown, "2026-12-13 05:48:11");
        EXPECT_EQ(check.parts[4].shown, "AbC123xyz");
        // The token is shown as its first and last four characters around two asterisks:
        // demo-token becomes demo**oken.
        EXPECT_EQ(check.parts[3].shown, "demo**oken");
        for (const SignaturePart& part : check.parts) {
            // The demo secret and token contain these words, so finding neither in any shown part
            // proves both are masked.
            EXPECT_EQ(part.shown.find("secret"), std::string::npos) << part.name << ": " << part.shown;
            EXPECT_EQ(part.shown.find("token"), std::string::npos) << part.name << ": " << part.shown;
        }
        ASSERT_TRUE(check.sent.has_value());
        EXPECT_EQ(*check.sent, kDemoSignature);
        EXPECT_EQ(check.Matches(), call.matches);
        // recomputed is filled even on a mismatch, so it can be compared with the sent value
        // directly.
        EXPECT_EQ(check.recomputed == kDemoSignature, call.matches) << check.recomputed;
    }
}

// A form without access_token still recomputes in full, but with nothing sent there is nothing to
// match.
TEST(SignatureCheckTest, MissingPartsAreMarkedAndNeverMatch) {
    const SignatureCheck noToken =
        CheckSignature(SplitForm(Form("client_id=demo-client&timestamp=2026-12-13 05:48:11&state=AbC123xyz")),
                       "demo-secret", "demo-token");
    EXPECT_FALSE(noToken.sent.has_value());
    EXPECT_FALSE(noToken.Matches());
    EXPECT_EQ(noToken.recomputed, kDemoSignature) << "the parts are all there";

    // An empty secret counts as not given, as do the absent timestamp and state; the token comes
    // from the argument, so it is given.
    const SignatureCheck noState = CheckSignature(SplitForm(Form("access_token=X")), "", "demo-token");
    EXPECT_FALSE(noState.parts[0].given);
    EXPECT_FALSE(noState.parts[2].given) << "an empty secret";
    EXPECT_TRUE(noState.parts[3].given);
    EXPECT_FALSE(noState.parts[4].given);
    EXPECT_FALSE(noState.Matches());
}

// Only the fixed-length IMF-fixdate form of HTTP dates is read: two-digit day, capitalised month,
// GMT and nothing after it; the RFC 850 and asctime forms are refused. The leap second 23:59:60
// rolls into the next day, while impossible dates such as 29 Feb 2023 or hour 24 give nothing.
TEST(SignatureCheckTest, ReadsOnlyTheFixedHttpDate) {
    const sys_seconds nov6 = sys_days(1994y / November / 6) + 8h + 49min + 37s;
    const std::vector<std::pair<const char*, std::optional<sys_seconds>>> cases = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", nov6},
        {"Thu, 29 Feb 2024 23:59:59 GMT", sys_days(2024y / February / 29) + 23h + 59min + 59s},
        {"Sat, 31 Dec 2016 23:59:60 GMT", sys_days(2017y / January / 1)},
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"Sun Nov  6 08:49:37 1994", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
        {"Fri, 29 Feb 2023 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:4a:37 GMT", std::nullopt},
        {"Xyz, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseHttpDate(text), expected) << text;
}

// The head may hold several answers; the date comes from the last one, so a 100 Continue's earlier
// Date is passed over. The header name matches in any letter case, spaces around the value are
// dropped, and names that merely contain Date do not count.
TEST(SignatureCheckTest, TakesTheDateOfTheFinalAnswer) {
    const sys_seconds nov6 = sys_days(1994y / November / 6) + 8h + 49min + 37s;
    const std::vector<std::pair<const char*, std::optional<sys_seconds>>> cases = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", nov6},
        {"HTTP/1.1 200 OK\r\ndate:Sun, 06 Nov 1994 08:49:37 GMT  \r\n\r\n", nov6},
        {"HTTP/1.1 100 Continue\r\nDate: Sat, 05 Nov 1994 08:49:37 GMT\r\n\r\n"
         "HTTP/1.1 200 OK\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n",
         nov6},
        {"HTTP/1.1 200 OK\r\nX-Date: Sun, 06 Nov 1994 08:49:37 GMT\r\nDates: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n",
         std::nullopt},
        {"HTTP/1.1 200 OK\r\nDate: yesterday\r\n\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [head, expected] : cases) EXPECT_EQ(DateOfAnswer(head), expected) << head;
}

// The Date header has whole seconds and was stamped somewhere between send and answer, so local
// minus server time lies in (sent − 1 s, answered]. For 0..20 ms that range holds zero and spans
// 1.02 s, giving within 2 seconds; for 500..500 ms it spans exactly 1 s, giving within 1 second;
// for 3200..3300 ms it is (2.2 s, 3.3 s], all ahead, shown as 3 seconds fast.
TEST(SignatureCheckTest, ClockDifferenceAllowsForTheDatesSecondAndTheCallsTime) {
    const sys_seconds server = sys_days(2026y / December / 13) + 5h + 48min + 11s;
    // Turns an offset from the server's stamp into a local time point, standing for the local
    // clock at send or at answer.
    const auto at = [server](milliseconds offset) { return system_clock::time_point(server) + offset; };
    struct Case {
        milliseconds sent, answered;
        const char* text;
    };
    // 300 s is still within five minutes, while 302 s is past them and adds the warning that the
    // platform refuses such a timestamp; from an hour on, the breakdown also names hours.
    const std::vector<Case> cases = {
        {0ms, 20ms, "本机时钟与服务器一致（误差在 2 秒以内）"},
        {500ms, 500ms, "本机时钟与服务器一致（误差在 1 秒以内）"},
        {100ms, 150ms, "本机时钟与服务器一致（误差在 2 秒以内）"},
        {-9s, 1s, "本机时钟与服务器一致（误差在 11 秒以内）"},
        {3200ms, 3300ms, "本机时钟比服务器快 3 秒"},
        {1100ms, 1150ms, "本机时钟比服务器快 1 秒"},
        {-900ms, -880ms, "本机时钟比服务器慢 1 秒"},
        {-2600ms, -2500ms, "本机时钟比服务器慢 3 秒"},
        {300s, 300s + 10ms, "本机时钟比服务器快 300 秒（5 分 0 秒）"},
        {302s, 302s + 10ms, "本机时钟比服务器快 302 秒（5 分 2 秒），超过 5 分钟：平台会拒绝这样的 timestamp"},
        {3725s, 3725s + 10ms, "本机时钟比服务器快 3725 秒（1 小时 2 分 5 秒），超过 5 分钟：平台会拒绝这样的 timestamp"},
        {-3600s, -3600s + 10ms, "本机时钟比服务器慢 3600 秒（1 小时 0 分 0 秒），超过 5 分钟：平台会拒绝这样的 timestamp"},
    };
    for (const Case& call : cases) {
        EXPECT_EQ(ClockDifferenceText(at(call.sent), at(call.answered), server), call.text)
            << call.sent.count() << " .. " << call.answered.count() << " ms";
    }
}

}  // namespace
}  // namespace tallyprobe
