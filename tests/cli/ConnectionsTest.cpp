// tallygate connections: the connection book read from a scratch store by
// the real program, secrets never printed.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <tallygate/Json.h>

#include "CliRun.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "TempDir.h"

namespace tallygate::test {
namespace {

// Three levels (developer, folder, enterprise); client_secret and auth_token sit beside the fields
// that are printed.
constexpr const char* kBook =
    R"({"clients":[{"FID":"D1","FType":"developer","FName":"总部","client_id":"demo-client","client_secret":"demo-secret",)"
    R"("folders":[{"FID":"F1","FType":"folder","FName":"华东","enterprises":[)"
    R"({"FID":"E1","FType":"enterprise","FName":"演示企业","eid":"100001","auth_token":"demo-token"}]}]},)"
    R"({"FID":"D2","FType":"developer","FName":"二号","client_id":"second","client_secret":"s2"}]})";

class ConnectionsTest : public testing::Test {
protected:
    // The same store path that CliRunner hands the child through TALLYGATE_STORE, so the test
    // writes and reads what the program sees.
    SettingsStore Store() const { return SettingsStore((folder_.path() / "settings.db").string()); }
    void StoreBook(const std::string& text) { Store().Write(kStoreApp, kStoreSection, "WANConnect", text); }
    // An absent key gives std::nullopt.
    std::optional<std::string> Stored(const char* key) { return Store().Read(kStoreApp, kStoreSection, key); }

    TempDir folder_;
    CliRunner cli_{folder_.path()};
};

// Each level adds two spaces of indent: the enterprise entry is 4 + 6 + 1 + 8 + 1 = 20 columns,
// the width of the dash line. Developers show client_id(FName), enterprises eid(FName) and folders
// only FName.
TEST_F(ConnectionsTest, ListsTheTreeIndentedWithoutSecrets) {
    StoreBook(kBook);
    const CliResult result = cli_.Run({"connections"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Type        Connection\n"
              "----------  --------------------\n"
              "developer   demo-client(总部)\n"
              "folder        华东\n"
              "enterprise      100001(演示企业)\n"
              "developer   second(二号)\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(ConnectionsTest, JsonIsTheBookWithoutSecrets) {
    StoreBook(kBook);
    const CliResult result = cli_.Run({"--json", "connections"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The whole book comes back in its stored shape, with only the secret fields dropped.
    const Json printed = Json::parse(result.out);
    EXPECT_EQ(printed.dump(),
              R"({"clients":[{"FID":"D1","FType":"developer","FName":"总部","client_id":"demo-client",)"
              R"("folders":[{"FID":"F1","FType":"folder","FName":"华东","enterprises":[)"
              R"({"FID":"E1","FType":"enterprise","FName":"演示企业","eid":"100001"}]}]},)"
              R"({"FID":"D2","FType":"developer","FName":"二号","client_id":"second"}]})");
    // None of the three secrets appears anywhere in the output.
    for (const char* secret : {"demo-secret", "demo-token", "s2"}) EXPECT_EQ(result.out.find(secret), std::string::npos);
}

TEST_F(ConnectionsTest, ControlCharactersInNamesAreShownAsEscapes) {
    StoreBook(R"({"clients":[{"FID":"D1","FType":"developer","FName":"\u001b[2J\u202e总部","client_id":"c\u009b1"}]})");
    const CliResult result = cli_.Run({"connections"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Type       Connection\n"
              "---------  ---------------------------\n"
              "developer  c\\u009b1(\\x1b[2J\\u202e总部)\n");
}

TEST_F(ConnectionsTest, AnEmptyBookSaysSo) {
    // A store with no book and a book with no clients print the same line.
    EXPECT_EQ(cli_.Run({"connections"}).out, "(no connections)\n");
    StoreBook(R"({"clients":[]})");
    const CliResult result = cli_.Run({"connections"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "(no connections)\n");
}

// A book that cannot be read exits 1; the stored text is left unchanged and no "_damaged" copy is
// written.
TEST_F(ConnectionsTest, AnUnreadableBookFailsAndIsLeftAsItIs) {
    StoreBook("[1,2");
    const CliResult result = cli_.Run({"connections"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tallygate: the connection book (\"WANConnect\") cannot be read\n");
    EXPECT_EQ(Stored("WANConnect"), "[1,2");
    EXPECT_EQ(Stored("WANConnect_damaged"), std::nullopt);
}

// An extra argument is a usage error, status 2, with nothing printed on standard output.
TEST_F(ConnectionsTest, TakesNoArguments) {
    const CliResult result = cli_.Run({"connections", "extra"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace tallygate::test
