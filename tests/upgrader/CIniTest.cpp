/*
 * Tests CIni against an Upgrader.ini in a temporary folder: each check writes the file's text
 * directly, calls CIni, then compares both the result and the exact text left on disk. The cases
 * fix the reading rules (trimming, names in any case, the first duplicate, a 254-character cut)
 * and the writing rules (a missing default is added to its own section, and line endings and
 * comments are kept).
 */
#include "CIni.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class CIniTest : public testing::Test {
protected:
    // Every test gets a fresh dir and ini from the fixture, so the file name is set once per test.
    void SetUp() override { ini.setIniFileName(File()); }
    QString File() const { return dir.filePath("Upgrader.ini"); }
    std::string Text() const { return ReadText(File().toStdString()); }
    void Write(const std::string& text) const { WriteText(File().toStdString(), text); }

    QTemporaryDir dir;
    CIni ini;
};

TEST_F(CIniTest, GetValReadsTrimmedAndCutValuesAndFillsInDefaults)
{
    struct Case {
        const char* name;
        std::string file;
        QString expected;
        std::string fileAfter;
    };
    // Three hundred v's read back as 254 while the file keeps all 300: the cut applies only to the
    // returned value.
    const std::string v300(300, 'v');
    const Case cases[] = {
        {"missing file", "", "dflt", "[Main]\nKey=dflt\n"},
        {"missing section", "[Other]\na=1\n", "dflt", "[Other]\na=1\n[Main]\nKey=dflt\n"},
        {"missing key", "[Main]\na=1\n\n[Next]\nb=2\n", "dflt", "[Main]\na=1\nKey=dflt\n\n[Next]\nb=2\n"},
        {"blank value", "[Main]\nKey=   \n", "dflt", "[Main]\nKey=dflt\n"},
        {"surrounding spaces", "[Main]\n  key  =  some value  \n", "some value", "[Main]\n  key  =  some value  \n"},
        {"names ignore case", "[mAIN]\nKEY=x\n", "x", "[mAIN]\nKEY=x\n"},
        {"first duplicate wins", "[Main]\nKey=1\nKey=2\n", "1", "[Main]\nKey=1\nKey=2\n"},
        {"long value", "[Main]\nKey=" + v300 + "\n", QString(254, u'v'), "[Main]\nKey=" + v300 + "\n"},
        {"CR LF kept", "[Main]\r\na=1\r\n", "dflt", "[Main]\r\na=1\r\nKey=dflt\r\n"},
        {"CR ending the file", "[Main]\nKey=x\r", "x", "[Main]\nKey=x\r"},
        {"comment kept", "; settings\n[Main]\n;Key=old\n", "dflt", "; settings\n[Main]\n;Key=old\nKey=dflt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases share one fixture, so the file the previous case left, including any
        // default it wrote, is removed first; an empty file text means no file at all.
        QFile::remove(File());
        if (!c.file.empty()) Write(c.file);
        EXPECT_EQ(ini.GetVal("Main", "Key", "dflt"), c.expected);
        EXPECT_EQ(Text(), c.fileAfter);
    }
}

TEST_F(CIniTest, EmptyDefaultLeavesAnEmptyEntry)
{
    EXPECT_EQ(ini.GetVal("Main", "Caption", ""), "");
    EXPECT_EQ(Text(), "[Main]\nCaption=\n");
}

TEST_F(CIniTest, ListsSectionsAndKeys)
{
    Write("[Main]\na=1\nb=2\nc=3\n[Second]\n[Third]\nx=\n");
    QStringList names;
    // Three keys give 2 and three sections give 2, so the count returned is one less than the
    // number of names filled in; an empty section and an absent one both give -1, and for the
    // empty one the list comes back empty.
    EXPECT_EQ(ini.GetAllSubKey(names, "Main"), 2);
    EXPECT_EQ(names, QStringList({"a", "b", "c"}));
    EXPECT_EQ(ini.GetAllMainKey(names), 2);
    EXPECT_EQ(names, QStringList({"Main", "Second", "Third"}));
    EXPECT_EQ(ini.GetAllSubKey(names, "Second"), -1);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(ini.GetAllSubKey(names, "Nowhere"), -1);
}

TEST_F(CIniTest, DeletesKeys)
{
    Write("[Main]\na=1\nb=2\n[Single]\nonly=1\n[Keep]\nk=v\n");
    // Key "A" deletes "a", because key names match regardless of case.
    ini.DeleteSubKey("Main", "A");
    EXPECT_EQ(Text(), "[Main]\nb=2\n[Single]\nonly=1\n[Keep]\nk=v\n");
    ini.DeleteAllSubKeys("Main");
    // Emptying a section keeps its header line, as the expected text shows.
    ini.DeleteAllSubKeys("Single");
    EXPECT_EQ(Text(), "[Main]\n[Single]\n[Keep]\nk=v\n");
}

TEST_F(CIniTest, WritesReplaceTheFileInOneStep)
{
    Write("[Main]\na=1\n");
    // The status taken before the write lets the test check that the replacement file has the same
    // permissions.
    const auto before = std::filesystem::status(File().toStdString());
    ini.WriteVal("Main", "a", "2");
    EXPECT_EQ(Text(), "[Main]\na=2\n");
    // Nothing but the file itself is left in the folder, and it keeps its mode.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Upgrader.ini"}));
    EXPECT_EQ(std::filesystem::status(File().toStdString()).permissions(), before.permissions());
}

}  // namespace
