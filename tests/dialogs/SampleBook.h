#pragma once
// Connection books for the tests.
#include <string>

namespace tallygate::test {

// A small book: a developer with a folder (holding an enterprise) and an
// enterprise of its own, and a second developer.
inline constexpr const char* kSampleBook =
    R"({"clients":[{"FID":"D1","FType":"developer","FName":"总部","client_id":"demo-client","client_secret":"demo-secret",)"
    R"("folders":[{"FID":"F1","FType":"folder","FName":"华东","enterprises":[)"
    R"({"FID":"E1","FType":"enterprise","FName":"演示企业","eid":"100001","auth_token":"demo-token"}]}],)"
    R"("enterprises":[{"FID":"E2","FType":"enterprise","FName":"直属","eid":"100002","auth_token":"tok2"}]},)"
    R"({"FID":"D2","FType":"developer","FName":"二号","client_id":"second","client_secret":"s2"}]})";

// A developer with folders nested `depth` deep, F1 the outermost. Folder Fn
// sits 3 + 2n levels deep (the book, "clients", the developer, then a
// "folders" list and a folder for each).
inline std::string NestedBook(int depth) {
    std::string text = R"({"clients":[{"FID":"D1","FType":"developer","FName":"深","client_id":"c","client_secret":"s")";
    for (int i = 1; i <= depth; ++i) {
        const std::string n = std::to_string(i);
        text += R"(,"folders":[{"FID":"F)" + n + R"(","FType":"folder","FName":"f)" + n + "\"";
    }
    for (int i = 0; i < depth; ++i) text += "}]";
    return text + "}]}";
}

}  // namespace tallygate::test
