/*
 * Tests the JSON and web helpers. ParseJson yields only an object or an array, with null for
 * anything else. It refuses nesting past 512 levels, is not fooled by brackets inside strings, and
 * must agree with the library parser on every text. The rest check JsonToText's compact and
 * indented forms, MD5 as lower-case hex, percent-encoding, and how ValueText and MemberText turn
 * values into text.
 */
#include <string>

#include <gtest/gtest.h>

#include "WebApi.h"

namespace tallygate {
namespace {

TEST(ParseJson, GivesObjectsAndArraysAndNoObjectForAnythingElse) {
    EXPECT_TRUE(ParseJson("{}").is_object());
    EXPECT_TRUE(ParseJson("[]").is_array());
    // Dumping gives members in the order they were read, "b" before "a", not sorted.
    EXPECT_EQ(ParseJson(R"({"b":1,"a":[2,"x"]})").dump(), R"({"b":1,"a":[2,"x"]})");
    // Empty text, broken text, HTML and top-level scalars, null included, all give a null Json.
    for (const char* text : {"", "not json", "{\"a\":", "<html></html>", "42", "\"text\"", "null"}) {
        EXPECT_TRUE(ParseJson(text).is_null()) << text;
    }
}

// Builds depth openers, then inner, then depth closers; an empty close leaves the text unclosed.
std::string Nested(std::size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(ParseJson, RefusesNestingDeeperThan512Levels) {
    // 512 levels of arrays or of objects are accepted; one level more gives null.
    EXPECT_TRUE(ParseJson(Nested(512, "[", "", "]")).is_array());
    EXPECT_TRUE(ParseJson(Nested(512, "{\"a\":", "1", "}")).is_object());
    // 100000 levels, closed or not, and deep nesting inside an object member must also come back
    // as null.
    for (const std::string& deep : {Nested(513, "[", "", "]"), Nested(513, "{\"a\":", "1", "}"),
                                    Nested(100000, "[", "", "]"), Nested(100000, "[", "", ""),
                                    "{\"code\":500,\"ErrMsg\":" + Nested(100000, "[", "", "]") + "}"}) {
        EXPECT_TRUE(ParseJson(deep).is_null()) << deep.substr(0, 40);
    }
}

TEST(ParseJson, BracketsInsideStringsDoNotCountAsNesting) {
    const std::string brackets = Nested(100000, "[", "", "");
    // In the second case the escaped quote stays inside the string, so the member begins with '"'.
    // In the third, "\\\\" is an escaped backslash, so the string ends there and the "[[" belongs
    // to the next member's string.
    struct Case {
        std::string text;
        std::string member;
    } const cases[] = {
        {"{\"Data\":\"" + brackets + "\"}", brackets},
        {"{\"a\":\"\\\"" + brackets + "\"}", "\"" + brackets},
        {"{\"a\":\"\\\\\",\"b\":\"[[\"}", "\\"},
    };
    for (const Case& c : cases) {
        const Json value = ParseJson(c.text);
        ASSERT_TRUE(value.is_object()) << c.text.substr(0, 40);
        // begin() is the first member in read order.
        EXPECT_EQ(value.begin()->get<std::string>(), c.member);
    }
    // An escaped quote does not end the string: the brackets after it are text.
    EXPECT_TRUE(ParseJson("[\"\\\"" + Nested(600, "[", "", "") + "\"]").is_array());
}

// Texts where a reader of its own could easily part from the parser's
// rules: each reads to what the parser makes of it, or to nothing.
TEST(ParseJson, ReadsEveryTextAsTheJsonParserDoes) {
    using namespace std::string_literals;
    const std::string cases[] = {
        "\xEF\xBB\xBF{\"a\":1}", "\xEF\xBB{}", " \t\r\n[1] \n", "{}\0trailing"s, "{}\0[[["s, "\0{}"s, "{} x",
        "[0,-0,-0.0,1e5,1E+2,2.5e-3,18446744073709551615,18446744073709551616,-9223372036854775808,"
        "-9223372036854775809,123456789012345678901234567890]",
        "[1e308]", "[1e309]", "[-1e400]", "[1e-400]", "[4.9e-324]", "[0." + std::string(400, '0') + "1]",
        "[" + std::string(310, '9') + "]", "[01]", "[1.]", "[.5]", "[-]", "[+1]", "[1e]", "[0x10]", "[NaN]",
        R"(["\u00e9\u4e2d\ud83d\ude00\u0000\/\b\f\n\r\t\\\""])", R"(["\ud83d"])", R"(["\ude00"])", R"(["\ud83d\u0041"])",
        R"(["\x"])", R"(["\u12g4"])", "[\"tab\there\"]", "[\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"]",
        "[\"\xC0\xAF\"]", "[\"\xED\xA0\x80\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xE4\xB8\"]", "[\"\x80\"]",
        R"({"a":1,"b":2,"a":3})", R"({"k\u0061":1,"ka":2})", "[true,false,null]", "[tru]", "[nul]", "{\"a\" 1}",
        "{,}", "[1,]", "{\"a\":1,}", "[\"unclosed]", "[", "{\"a\":[{\"b\":{}}]}", "[\"\x7F\"]", "/*c*/[]",
    };
    for (const std::string& text : cases) {
        // The reference is the library parser over the whole text with exceptions off. Anything
        // other than an object or array, parse failures included, is reduced to null, as ParseJson
        // does.
        Json expected = Json::parse(text.begin(), text.end(), nullptr, false);
        if (!expected.is_object() && !expected.is_array()) expected = Json();
        const Json read = ParseJson(text);
        EXPECT_EQ(read, expected) << text;
        // Comparing the dumps as well catches differences in how numbers and strings are written,
        // which value equality can let through.
        EXPECT_EQ(read.dump(), expected.dump()) << text;
    }
}

TEST(JsonToText, KeepsMemberOrderAndUtf8AndIndentsOnlyForPeople) {
    const Json value = ParseJson(R"({"z":"中文","a":[1,2]})");
    // Compact text keeps member order and writes UTF-8 as it is, unescaped.
    EXPECT_EQ(JsonToText(value, false), R"({"z":"中文","a":[1,2]})");
    // Indented text uses two spaces per level and ": " after each key.
    EXPECT_EQ(JsonToText(value, true), "{\n  \"z\": \"中文\",\n  \"a\": [\n    1,\n    2\n  ]\n}");
    // Both null and a bare string give empty text.
    EXPECT_EQ(JsonToText(Json(), false), "");
    EXPECT_EQ(JsonToText(Json("text"), true), "");
}

TEST(Md5Hex, DigestsUtf8BytesAsLowerCaseHex) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex("中文"), "a7bac2239fcdcb3a067903d8077c4a07");
}

TEST(UrlEncode, EncodesEveryByteButTheUnreservedOnes) {
    // Only letters, digits and "-._~" pass through unchanged. A space becomes "%20" rather than
    // '+', hex digits are upper case, and each UTF-8 byte is encoded on its own.
    const std::pair<const char*, const char*> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"2016-07-19 13:05:09", "2016-07-19%2013%3A05%3A09"},
        {"a&b=c+d%", "a%26b%3Dc%2Bd%25"},
        {"{\"k\":\"中\"}", "%7B%22k%22%3A%22%E4%B8%AD%22%7D"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(UrlEncode(text), encoded) << text;
}

TEST(ValueText, GivesTheTextOfEachKindOfValue) {
    // Strings come without quotes, null as empty text, true as "True" with a capital, and objects
    // as compact JSON.
    EXPECT_EQ(ValueText(Json("abc")), "abc");
    EXPECT_EQ(ValueText(Json()), "");
    EXPECT_EQ(ValueText(Json(200)), "200");
    EXPECT_EQ(ValueText(Json(true)), "True");
    EXPECT_EQ(ValueText(ParseJson(R"({"a":1})")), R"({"a":1})");
}

TEST(MemberText, IsTheMembersValueTextOrEmpty) {
    const Json object = Json::parse(R"({"eid":"100001","n":7,"none":null})");
    EXPECT_EQ(MemberText(object, "eid"), "100001");
    EXPECT_EQ(MemberText(object, "n"), "7");
    // A null member, a missing member, a non-object and a null Json all give empty text.
    EXPECT_EQ(MemberText(object, "none"), "");
    EXPECT_EQ(MemberText(object, "absent"), "");
    EXPECT_EQ(MemberText(Json::parse("[1]"), "eid"), "");
    EXPECT_EQ(MemberText(Json(), "eid"), "");
}

}  // namespace
}  // namespace tallygate
