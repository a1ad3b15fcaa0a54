// The connection book without a window: what the store holds, the tree it
// shows, the ID rule, and backup and restore. Every test process has a
// scratch store of its own.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tallygate/Error.h>

#include "ConnectBook.h"
#include "SampleBook.h"
#include "ScratchStore.h"
#include "Settings.h"
#include "WebApi.h"

namespace tallygate::test {
namespace {

// Stores text under the book key and loads a new book from it. The EXPECT fails the test when the
// text is unreadable.
ConnectBook LoadedBook(const std::string& text) {
    WriteSetting(kBookKey, text);
    ConnectBook book;
    EXPECT_TRUE(book.Load());
    return book;
}

// "<absent>" is the default given for a missing key, so tests can tell an absent setting from an
// empty one.
std::string StoredText(std::string_view key) { return ReadSetting(key, "<absent>"); }

// One node as "level kind text <parent", for comparing whole trees at once.
std::vector<std::string> Outline(const ConnectBook& book) {
    // Lists nodes in Nodes order. Any kind other than Developer or Folder is shown as "ent".
    std::vector<std::string> lines;
    for (const BookNode& node : book.Nodes()) {
        const char* kind = node.kind == NodeKind::Developer ? "dev" : node.kind == NodeKind::Folder ? "folder" : "ent";
        lines.push_back(std::to_string(node.level) + " " + kind + " " + node.text + " <" + node.parentKey);
    }
    return lines;
}

struct LoadCase {
    const char* name;
    std::string stored;
    bool readable;
    std::string doc;                   // the book after loading
    std::optional<std::string> damaged;  // what "WANConnect_damaged" holds then
};

TEST(ConnectBookTest, LoadKeepsAnUnreadableBookAsDamagedAndStartsEmpty) {
    const std::string empty = R"({"clients":[]})";
    // Empty text and {} are readable and load as an empty clients list. Other members are kept,
    // with clients appended after them, as the "note" case shows.
    const std::vector<LoadCase> cases{
        {"empty text", "", true, empty, std::nullopt},
        {"empty object", "{}", true, empty, std::nullopt},
        {"other members kept, clients added last", R"({"note":1})", true, R"({"note":1,"clients":[]})", std::nullopt},
        {"a book", kSampleBook, true, kSampleBook, std::nullopt},
        {"not JSON", "{\"clients\":[", false, empty, "{\"clients\":["},
        {"an array", R"([{"FID":"D1"}])", false, empty, R"([{"FID":"D1"}])"},
        {"clients not a list", R"({"clients":{"FID":"D1"}})", false, empty, R"({"clients":{"FID":"D1"}})"},
        {"nested too deep", std::string(600, '[') + std::string(600, ']'), false, empty,
         std::string(600, '[') + std::string(600, ']')},
    };
    // An unreadable text is copied to the damaged key and the book starts empty. A readable one
    // leaves "<before>" in place. The 600 nested arrays are refused for their depth, not for their
    // syntax.
    for (const LoadCase& row : cases) {
        SCOPED_TRACE(row.name);
        WriteSetting(kBookDamagedKey, "<before>");
        WriteSetting(kBookKey, row.stored);
        ConnectBook book;
        EXPECT_EQ(book.Load(), row.readable);
        EXPECT_EQ(book.ConnectDoc().dump(), row.doc);
        EXPECT_EQ(StoredText(kBookDamagedKey), row.damaged.value_or("<before>"));
        // Loading alone never rewrites the book itself.
        EXPECT_EQ(StoredText(kBookKey), row.stored);
    }
}

TEST(ConnectBookTest, LoadOfANeverWrittenBookIsEmptyAndReadable) {
    ConnectBook book;
    // A book that was never written loads as empty and readable, and nothing is written to the
    // damaged key.
    EXPECT_TRUE(book.Load());
    EXPECT_EQ(book.ConnectDoc().dump(), R"({"clients":[]})");
    EXPECT_EQ(StoredText(kBookDamagedKey), "<absent>");
}

TEST(ConnectBookTest, ReadingForAListingRefusesADamagedBookAndWritesNothing) {
    WriteSetting(kBookKey, "[]");
    ConnectBook book;
    // LoadForReading throws on an unreadable book, and unlike Load it does not copy the text to
    // the damaged key.
    EXPECT_THROW(book.LoadForReading(), Error);
    EXPECT_EQ(StoredText(kBookDamagedKey), "<absent>");
    WriteSetting(kBookKey, kSampleBook);
    book.LoadForReading();
    // PublicDoc leaves out client_secret and auth_token, which HandBack below does return.
    EXPECT_EQ(book.PublicDoc().dump(),
              R"({"clients":[{"FID":"D1","FType":"developer","FName":"总部","client_id":"demo-client",)"
              R"("folders":[{"FID":"F1","FType":"folder","FName":"华东","enterprises":[)"
              R"({"FID":"E1","FType":"enterprise","FName":"演示企业","eid":"100001"}]}],)"
              R"("enterprises":[{"FID":"E2","FType":"enterprise","FName":"直属","eid":"100002"}]},)"
              R"({"FID":"D2","FType":"developer","FName":"二号","client_id":"second"}]})");
}

TEST(ConnectBookTest, NodesFollowTheRecordsDepthFirstFoldersBeforeEnterprises) {
    const ConnectBook book = LoadedBook(kSampleBook);
    // Walk order is depth-first. Developer D1 comes at level 0, its folder F1 at 1, and F1's
    // enterprise at 2. D1's own enterprise E2 follows the folder's subtree. Developers read
    // client_id(FName), enterprises eid(FName), and folders FName alone. After "<" comes the FID
    // of the node above, or nothing at the top.
    EXPECT_EQ(Outline(book), (std::vector<std::string>{
                                 "0 dev demo-client(总部) <",
                                 "1 folder 华东 <D1",
                                 "2 ent 100001(演示企业) <F1",
                                 "1 ent 100002(直属) <D1",
                                 "0 dev second(二号) <",
                             }));
}

struct ShapeCase {
    const char* name;
    const char* doc;
    std::vector<std::string> outline;
};

TEST(ConnectBookTest, HandEditedShapesNeverBreakTheTree) {
    const std::vector<ShapeCase> cases{
        {"folder and enterprise at the top level",
         R"({"clients":[{"FID":"F1","FType":"folder","FName":"顶层"},{"FID":"E1","FType":"enterprise","FName":"x","eid":"9"}]})",
         {"0 folder 顶层 <", "0 ent 9(x) <"}},
        {"unknown type: no node, its children at the top level",
         R"({"clients":[{"FID":"U1","FType":"group","folders":[{"FID":"F1","FType":"folder","FName":"孤儿"}]}]})",
         {"0 folder 孤儿 <"}},
        {"type compared in lower case, members turned into text",
         R"({"clients":[{"FID":"D1","FType":"Developer","FName":7,"client_id":true}]})", {"0 dev True(7) <"}},
        {"a developer inside a folder still sits at the top level",
         R"({"clients":[{"FID":"D1","FType":"developer","FName":"a","client_id":"c","folders":[{"FID":"F1","FType":"folder","FName":"f","folders":[{"FID":"D2","FType":"developer","FName":"b","client_id":"d"}]}]}]})",
         {"0 dev c(a) <", "1 folder f <D1", "0 dev d(b) <"}},
        {"lists that are no lists and elements that are no records",
         R"({"clients":[3,{"FID":"D1","FType":"developer","FName":"a","client_id":"c","folders":"x","enterprises":{"FID":"E"}}]})",
         {"0 dev c(a) <"}},
        {"a repeated FID: the first record keeps the node",
         R"({"clients":[{"FID":"D1","FType":"developer","FName":"a","client_id":"c"},{"FID":"D1","FType":"developer","FName":"b","client_id":"d","enterprises":[{"FID":"E1","FType":"enterprise","FName":"e","eid":"1"}]}]})",
         {"0 dev c(a) <", "1 ent 1(e) <D1"}},
    };
    // The last case traces duplicate FIDs. The first D1 keeps its node and the second record gets
    // none, yet its enterprise still appears, hung under D1.
    for (const ShapeCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Outline(LoadedBook(row.doc)), row.outline);
    }
}

TEST(ConnectBookTest, FindItemSearchesDepthFirstAndTheFirstMatchWins) {
    // "X" is both nested under D1 and at the top level. The depth-first search finds the nested
    // one first.
    ConnectBook book = LoadedBook(
        R"({"clients":[{"FID":"D1","FType":"developer","enterprises":[{"FID":"X","FName":"deep"}]},)"
        R"({"FID":"X","FName":"top"}]})");
    ASSERT_NE(book.FindItem("X"), nullptr);
    EXPECT_EQ(MemberText(*book.FindItem("X"), "FName"), "deep");
    // FindItem returns the address of the record inside ConnectDoc, so callers can edit it in
    // place.
    EXPECT_EQ(book.FindItem("D1"), &book.ConnectDoc()["clients"][0]);
    EXPECT_EQ(book.FindItem("nobody"), nullptr);
}

struct SelectionCase {
    const char* selected;
    const char* container;
    const char* info;  // HandBack as compact JSON
};

TEST(ConnectBookTest, ContainerAndHandBackDependOnTheSelectedNode) {
    const ConnectBook book = LoadedBook(kSampleBook);
    // Developers and folders are their own containers. E1 gives its folder F1, while E2, directly
    // under a developer, gives an empty key. HandBack returns the developer's client_id and
    // client_secret, with an enterprise's eid and auth_token first. An unknown ID gives JSON null.
    const std::vector<SelectionCase> cases{
        {"D1", "D1", R"({"client_id":"demo-client","client_secret":"demo-secret"})"},
        {"F1", "F1", R"({"client_id":"demo-client","client_secret":"demo-secret"})"},
        {"E1", "F1",
         R"({"eid":"100001","auth_token":"demo-token","client_id":"demo-client","client_secret":"demo-secret"})"},
        {"E2", "", R"({"eid":"100002","auth_token":"tok2","client_id":"demo-client","client_secret":"demo-secret"})"},
        {"D2", "D2", R"({"client_id":"second","client_secret":"s2"})"},
        {"nobody", "", "null"},
    };
    for (const SelectionCase& row : cases) {
        SCOPED_TRACE(row.selected);
        EXPECT_EQ(book.GetContainerKey(row.selected), row.container);
        EXPECT_EQ(book.HandBack(row.selected).dump(), row.info);
    }
}

TEST(ConnectBookTest, HandBackOfAnEnterpriseWithoutDeveloperHoldsItsOwnValuesAlone) {
    const ConnectBook book = LoadedBook(
        R"({"clients":[{"FID":"F1","FType":"folder","FName":"f","enterprises":[{"FID":"E1","FType":"enterprise","eid":"5","auth_token":"t"}]},)"
        R"({"FID":"F2","FType":"folder","FName":"g"}]})");
    // With no developer above it, an enterprise hands back only its own eid and auth_token, and a
    // folder hands back null.
    EXPECT_EQ(book.HandBack("E1").dump(), R"({"eid":"5","auth_token":"t"})");
    EXPECT_TRUE(book.HandBack("F2").is_null());
}

TEST(ConnectBookTest, NewIdCountsWithinOneStampAndRestartsWithTheNext) {
    ConnectBook book;
    // Each ID is "K", then the stamp, then a four-digit counter. The counter starts at 0001 for
    // each stamp and restarts when the stamp changes.
    EXPECT_EQ(book.NewID("20160719130509"), "K201607191305090001");
    EXPECT_EQ(book.NewID("20160719130509"), "K201607191305090002");
    EXPECT_EQ(book.NewID("20160719130509"), "K201607191305090003");
    EXPECT_EQ(book.NewID("20160719130510"), "K201607191305100001");
}

TEST(ConnectBookTest, NewIdNeverRepeatsAnIdOfTheBookWhenTheClockStepsBack) {
    // The book already holds 0001 and 0002 for this stamp, so NewID goes on from 0003 instead of
    // repeating them.
    ConnectBook book = LoadedBook(
        R"({"clients":[{"FID":"K201610300259590001","FType":"developer"},{"FID":"K201610300259590002","FType":"developer"}]})");
    // An hour later the clock falls back onto the second of the records above.
    EXPECT_EQ(book.NewID("20161030025959"), "K201610300259590003");
    EXPECT_EQ(book.NewID("20161030025959"), "K201610300259590004");
}

TEST(ConnectBookTest, NewIdKeepsTheLastFourDigitsOfTheCounter) {
    ConnectBook book;
    std::string id;
    // After 10001 calls the counter reads 10001, and keeping its last four digits gives 0001.
    for (int i = 0; i < 10001; ++i) id = book.NewID("20160719130509");
    EXPECT_EQ(id, "K201607191305090001");  // 10001 cut to four digits
}

TEST(ConnectBookTest, AddRecordMakesEachChildListAtItsFirstChildInCreationOrder) {
    ConnectBook book;
    // AddRecord appends to the named list, creating it with its first child. enterprises is
    // created before folders, so it is written first.
    ConnectBook::AddRecord(book.ConnectDoc(), "clients", {{"FID", "D"}, {"FType", "developer"}});
    Json& developer = *book.FindItem("D");
    ConnectBook::AddRecord(developer, "enterprises", {{"FID", "E"}, {"FType", "enterprise"}});
    ConnectBook::AddRecord(developer, "folders", {{"FID", "F"}, {"FType", "folder"}});
    ConnectBook::AddRecord(developer, "enterprises", {{"FID", "E2"}, {"FType", "enterprise"}});
    EXPECT_EQ(book.ConnectDoc().dump(),
              R"({"clients":[{"FID":"D","FType":"developer","enterprises":[{"FID":"E","FType":"enterprise"},)"
              R"({"FID":"E2","FType":"enterprise"}],"folders":[{"FID":"F","FType":"folder"}]}]})");
}

TEST(ConnectBookTest, AddRecordRefusesAChildListThatIsNoList) {
    ConnectBook book = LoadedBook(R"({"clients":[{"FID":"D","FType":"developer","folders":"x"}]})");
    // When the named member is not a list, AddRecord throws and leaves the document unchanged.
    EXPECT_THROW(ConnectBook::AddRecord(*book.FindItem("D"), "folders", {{"FID", "F"}}), Error);
    EXPECT_EQ(book.ConnectDoc().dump(), R"({"clients":[{"FID":"D","FType":"developer","folders":"x"}]})");
}

TEST(ConnectBookTest, AddToRefusesWhatTheBookCouldNotBeReadBackWith) {
    // F254 sits 511 levels deep; the loader reads up to 512.
    const std::string stored = NestedBook(254);
    // A child of F254 would exceed the loader's depth limit, so AddTo throws and changes nothing.
    // An unknown parent returns false, an empty parent key with "clients" adds at the top, and
    // F253 still has room.
    ConnectBook book = LoadedBook(stored);
    const Json folder = {{"FID", "N"}, {"FType", "folder"}};
    EXPECT_THROW(book.AddTo("F254", "folders", folder), Error);
    EXPECT_THROW(book.AddTo("F254", "enterprises", folder), Error);
    EXPECT_EQ(book.ConnectDoc().dump(), stored);
    EXPECT_FALSE(book.AddTo("nobody", "folders", folder));
    ASSERT_TRUE(book.AddTo("F253", "folders", folder));
    ASSERT_TRUE(book.AddTo("", "clients", {{"FID", "D2"}, {"FType", "developer"}}));
    // Reloading the saved text finds D2, so Save wrote what AddTo added.
    book.Save();
    EXPECT_NE(book.FindItem("N"), nullptr);
    EXPECT_TRUE(LoadedBook(StoredText(kBookKey)).FindItem("D2"));
}

TEST(ConnectBookTest, ABookTooDeepToBeReadBackIsNeverStored) {
    ConnectBook book = LoadedBook(NestedBook(254));
    // AddRecord does not check depth, so the too-deep record gets in. Save and Backup then refuse
    // to write it, leaving the stored book and the backup untouched.
    ConnectBook::AddRecord(*book.FindItem("F254"), "folders", {{"FID", "N"}, {"FType", "folder"}});
    EXPECT_THROW(book.Save(), Error);
    EXPECT_THROW(book.Backup(), Error);
    EXPECT_EQ(StoredText(kBookKey), NestedBook(254));
    EXPECT_EQ(StoredText(kBookBackupKey), "<absent>");
}

TEST(ConnectBookTest, AFailedReadLeavesTheBookEmpty) {
    for (const bool forReading : {false, true}) {
        SCOPED_TRACE(forReading);
        MendStore();
        ConnectBook book = LoadedBook(kSampleBook);
        BreakStore();
        // Whichever load is used, the failing read throws, and the sample book loaded before it is
        // not kept.
        EXPECT_THROW(forReading ? book.LoadForReading() : static_cast<void>(book.Load()), Error);
        EXPECT_EQ(book.ConnectDoc().dump(), R"({"clients":[]})");
    }
    // The store is mended again, so later tests can read and write settings.
    MendStore();
}

TEST(ConnectBookTest, RemoveItemTakesTheWholeSubtree) {
    ConnectBook book = LoadedBook(kSampleBook);
    // Removing F1 also removes its enterprise E1. Removing D1 takes E2 with it, and an unknown ID
    // changes nothing.
    book.RemoveItem("F1");
    EXPECT_EQ(Outline(book),
              (std::vector<std::string>{"0 dev demo-client(总部) <", "1 ent 100002(直属) <D1", "0 dev second(二号) <"}));
    book.RemoveItem("D1");
    EXPECT_EQ(book.FindItem("E2"), nullptr);
    EXPECT_EQ(Outline(book), (std::vector<std::string>{"0 dev second(二号) <"}));
    book.RemoveItem("nobody");
    EXPECT_EQ(Outline(book).size(), 1u);
}

TEST(ConnectBookTest, SaveWritesTheCompactTextByteForByte) {
    // Save writes the compact dump whatever the spacing of the loaded text, and keeps non-ASCII
    // text as it is.
    ConnectBook book = LoadedBook(R"({ "clients" : [ {"FID":"D","FType":"developer","FName":"演示"} ] })");
    book.Save();
    EXPECT_EQ(StoredText(kBookKey), R"({"clients":[{"FID":"D","FType":"developer","FName":"演示"}]})");
}

TEST(ConnectBookTest, BackupThenRestoreGivesBackTheSameBook) {
    ConnectBook book = LoadedBook(kSampleBook);
    // Backup writes the compact text under the backup key, and Restore reads it back.
    book.Backup();
    EXPECT_EQ(StoredText(kBookBackupKey), kSampleBook);
    book.RemoveItem("D1");
    ASSERT_TRUE(book.Restore());
    EXPECT_EQ(book.ConnectDoc().dump(), kSampleBook);
    // Restoring changes the book in memory only.
    EXPECT_EQ(StoredText(kBookKey), kSampleBook);
}

TEST(ConnectBookTest, RestoreWithoutAUsableBackupLeavesTheBookAsItIs) {
    ConnectBook book = LoadedBook(kSampleBook);
    // Each backup written here is an array, not JSON, or holds a clients member that is not a
    // list. Restore returns false and the book in memory stays the sample.
    for (const std::optional<std::string>& backup : {std::optional<std::string>(), std::optional<std::string>("[]"),
                                                    std::optional<std::string>("not json"),
                                                    std::optional<std::string>(R"({"clients":1})")}) {
        SCOPED_TRACE(backup.value_or("<absent>"));
        if (backup) WriteSetting(kBookBackupKey, *backup);
        EXPECT_FALSE(book.Restore());
        EXPECT_EQ(book.ConnectDoc().dump(), kSampleBook);
    }
}

}  // namespace
}  // namespace tallygate::test
