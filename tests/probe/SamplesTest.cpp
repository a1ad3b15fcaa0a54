/*
 * Tests the sample helpers and the sample menu of the main window. SampleCaption numbers a
 * caption, CustDataValue takes the custdata value out of a query, and ReadSample reads a sample
 * file under eg/ of the program folder. The menu tests write sample files through the ProbeTest
 * fixture, pick a channel, build frmMain over the program folder, then trigger menu actions and
 * read the resulting query back from txtParas.
 */
#include <fstream>
#include <string>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "ProbeFixture.h"
#include "Samples.h"
#include "WebApi.h"
#include "WireForm.h"
#include "frmMain.h"

namespace tallyprobe {
namespace {

using tallygate::Json;

TEST(SampleCaption, NumbersWithTwoDigitsAndOnlyTheLastTwoBeyondNinetyNine) {
    // The number is taken modulo 100 and shown with two digits: 100 gives 00, 123 gives 23.
    const std::pair<int, const char*> cases[] = {{1, "eg01.样例"}, {9, "eg09.样例"},  {10, "eg10.样例"},
                                                 {99, "eg99.样例"}, {100, "eg00.样例"}, {123, "eg23.样例"}};
    for (const auto& [n, caption] : cases) EXPECT_EQ(SampleCaption(n, "样例").toStdString(), caption) << n;
}

struct CustDataCase {
    std::string query;
    std::string value;
};

TEST(CustDataValue, RunsToTheNextBuilderParameterNotToAnyAmpersand) {
    // The parameter name matches in any letter case. The value ends at the next builder parameter,
    // so the third case stops before &state=abc, while a value that is JSON to the end keeps every
    // & inside it. Percent-encoded text comes back undecoded, and an empty or absent parameter, or
    // an empty query, gives "".
    const CustDataCase cases[] = {
        {"Method=m&CustData={\"a\":1}", "{\"a\":1}"},
        {"method=m&CUSTDATA={\"Sql\":\"select 1 & 2\"}", "{\"Sql\":\"select 1 & 2\"}"},
        {"eid=1&custdata={\"x\":\"a&b=c\"}&state=abc", "{\"x\":\"a&b=c\"}"},
        // JSON to the end is the whole value, a builder's parameter name inside it or not.
        {"method=m&custdata={\"Sql\":\"select '&ver=1&state=x&eid=2' as q\"}",
         "{\"Sql\":\"select '&ver=1&state=x&eid=2' as q\"}"},
        {"method=m&custdata=[\"&timestamp=1\",\n \"&access_token=2\"]\n", "[\"&timestamp=1\",\n \"&access_token=2\"]\n"},
        {"custdata=%7B%22a%22%3A1%7D&timestamp=2024", "%7B%22a%22%3A1%7D"},
        {"Method=m&CustData=", ""},
        {"Method=m&Other=1", ""},
        {"", ""},
    };
    for (const CustDataCase& c : cases) EXPECT_EQ(CustDataValue(c.query), c.value) << c.query;
}

TEST(ReadSample, WholeTextWithoutByteOrderMarkAndEmptyWhenMissing) {
    tallygate::test::TempDir folder;
    std::filesystem::create_directories(folder.path() / "eg");
    // The file starts with the UTF-8 byte order mark, which ReadSample must strip, and ends with
    // CRLF, which it must keep.
    std::ofstream(folder.path() / "eg" / "带BOM.txt", std::ios::binary) << "\xEF\xBB\xBF{\"a\":\"中文\"}\r\n";
    const QString program = QString::fromStdString(folder.path().string());
    // The sample is named without its .txt extension.
    EXPECT_EQ(ReadSample(program, "带BOM"), "{\"a\":\"中文\"}\r\n");
    EXPECT_EQ(ReadSample(program, "missing"), "");
}

class SampleMenuTest : public ProbeTest {};

TEST_F(SampleMenuTest, ListsTheTxtFilesByNameAndFillsTheQueryForTheWorkingSettings) {
    // Only .txt files are listed, in any letter case of the extension (C.TXT), sorted by name
    // ignoring case; empty and unparsable files are still listed. The numbered actions start at
    // mnuEg_1, the placeholder mnuEg_0 is hidden, and each action's data is the file's base name.
    WriteSample("b.txt", R"({"AccountDB":"x","Data":{"Action":"GetData","Sql":""}})");
    WriteSample("a.txt", UserQuery());
    WriteSample("x.json", "{}");
    WriteSample("C.TXT", "{}");
    WriteSample("empty.txt", "");
    WriteSample("broken.txt", "{not json");
    UseLan();
    frmMain window(ProgramFolder());
    auto* menu = Find<QMenu>(window, "mnuCustDataEg");
    QStringList captions;
    for (const QAction* action : menu->actions()) {
        if (action->isVisible()) captions << action->text();
    }
    EXPECT_EQ(captions.join(' ').toStdString(), "eg01.a eg02.b eg03.broken eg04.C eg05.empty");
    EXPECT_FALSE(Find<QAction>(*menu, "mnuEg_0")->isVisible());
    EXPECT_EQ(Find<QAction>(*menu, "mnuEg_4")->data().toString().toStdString(), "C");

    auto* txtParas = Find<QPlainTextEdit>(window, "txtParas");
    Find<QAction>(*menu, "mnuEg_1")->trigger();
    // The sample supplies Action, while AccountDB and DBServerIP come from the settings UseLan
    // chose.
    Json custData = tallygate::ParseJson(CustDataValue(txtParas->toPlainText().toStdString()));
    EXPECT_EQ(custData["AccountDB"], "RURIRA_Verova");
    EXPECT_EQ(custData["Data"]["DBServerIP"], "127.0.0.1");
    EXPECT_EQ(custData["Data"]["Action"], "GetData");

    // "" (b's empty Sql) is dropped by the adjustment.
    Find<QAction>(*menu, "mnuEg_2")->trigger();
    custData = tallygate::ParseJson(CustDataValue(txtParas->toPlainText().toStdString()));
    EXPECT_FALSE(custData["Data"].contains("Sql"));

    // Broken and empty samples fall back to the builder's own custdata.
    for (const char* name : {"mnuEg_3", "mnuEg_5"}) {
        Find<QAction>(*menu, name)->trigger();
        custData = tallygate::ParseJson(CustDataValue(txtParas->toPlainText().toStdString()));
        EXPECT_EQ(custData["AccountDB"], "RURIRA_Verova") << name;
        EXPECT_EQ(custData["Data"]["Action"], "") << name;
    }
}

TEST_F(SampleMenuTest, WithoutSamplesTheButtonOffersNothing) {
    frmMain window(ProgramFolder());
    auto* menu = Find<QMenu>(window, "mnuCustDataEg");
    // With no sample files, only the placeholder action exists and it stays visible, and clicking
    // the sample button opens no menu.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_TRUE(Find<QAction>(*menu, "mnuEg_0")->isVisible());
    Find<QPushButton>(window, "cmdeg_0")->click();
    EXPECT_FALSE(menu->isVisible());
}

}  // namespace
}  // namespace tallyprobe
