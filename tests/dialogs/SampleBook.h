#pragma once
// A small connection book for the tests: a developer with a folder (holding
// an enterprise) and an enterprise of its own, and a second developer.

namespace tallygate::test {

inline constexpr const char* kSampleBook =
    R"({"clients":[{"FID":"D1","FType":"developer","FName":"总部","client_id":"demo-client","client_secret":"demo-secret",)"
    R"("folders":[{"FID":"F1","FType":"folder","FName":"华东","enterprises":[)"
    R"({"FID":"E1","FType":"enterprise","FName":"演示企业","eid":"100001","auth_token":"demo-token"}]}],)"
    R"("enterprises":[{"FID":"E2","FType":"enterprise","FName":"直属","eid":"100002","auth_token":"tok2"}]},)"
    R"({"FID":"D2","FType":"developer","FName":"二号","client_id":"second","client_secret":"s2"}]})";

}  // namespace tallygate::test
