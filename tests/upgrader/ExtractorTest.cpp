#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class ExtractorTest : public TempFolderTest {
protected:
    fs::path Dest() const { return Root() / "out"; }
    int Extract(const fs::path& archive) const
    {
        return RunAndWait({EXTRACTOR_EXE, "x", "-o+", "-inul", QString::fromStdString(archive.string()),
                           QString::fromStdString(Dest().string())});
    }
};

TEST_F(ExtractorTest, UnpacksEveryFormatWithItsFoldersOverExistingFiles)
{
    const std::vector<ArchiveEntry> entries = {
        {"app", "new program", "", ""},
        {"lib/core.dll", "library", "", ""},
        {"lib/current", "", "core.dll", ""},
        {"docs/readme.txt", "read me", "", ""},
        {"文档/说明.txt", "说明", "", ""},
    };
    // Names outside ASCII must come through even where no locale is set.
    setenv("LC_ALL", "C", 1);
    for (const auto& [format, filter, name] : {std::tuple{"zip", "", "p.zip"}, std::tuple{"7zip", "", "p.7z"},
                                               std::tuple{"pax", "gzip", "p.tar.gz"}}) {
        SCOPED_TRACE(name);
        fs::remove_all(Dest());
        WriteText(Dest() / "app", "old program");
        WriteText(Dest() / "kept.txt", "untouched");
        WriteArchive(Root() / name, format, filter, entries);
        ASSERT_EQ(Extract(Root() / name), 0);
        EXPECT_EQ(ReadText(Dest() / "app"), "new program");
        EXPECT_EQ(ReadText(Dest() / "lib/core.dll"), "library");
        EXPECT_EQ(ReadText(Dest() / "lib/current"), "library");
        EXPECT_EQ(ReadText(Dest() / "docs/readme.txt"), "read me");
        EXPECT_EQ(ReadText(Dest() / "文档/说明.txt"), "说明");
        EXPECT_EQ(ReadText(Dest() / "kept.txt"), "untouched");
    }
}

TEST_F(ExtractorTest, RefusesEntriesThatLeaveTheDestination)
{
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
        fs::path mustNotExist;
    };
    const Case cases[] = {
        {"dot-dot path", {{"ok.txt", "1", "", ""}, {"../evil.txt", "x", "", ""}}, "evil.txt"},
        {"absolute path", {{"/tmp/upgrader-test-evil.txt", "x", "", ""}}, "/tmp/upgrader-test-evil.txt"},
        {"absolute link", {{"link", "", "/etc", ""}, {"link/passwd-copy", "x", "", ""}}, "out/link"},
        {"dot-dot link", {{"sub/link", "", "../../", ""}}, "out/sub/link"},
        {"link through link", {{"here", "", ".", ""}, {"up", "", "here/..", ""}}, "out/up"},
        {"write through link", {{"link", "", "sub", ""}, {"sub", "", "..", ""}, {"link/evil.txt", "x", "", ""}},
         "evil.txt"},
        {"hard link out", {{"hard", "", "", "../victim"}}, "out/hard"},
    };
    WriteText(Root() / "victim", "secret");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Dest());
        WriteArchive(Root() / "bad.tar", "pax", "", c.entries);
        EXPECT_NE(Extract(Root() / "bad.tar"), 0);
        const fs::path leaked = c.mustNotExist.is_absolute() ? c.mustNotExist : Root() / c.mustNotExist;
        EXPECT_FALSE(fs::exists(fs::symlink_status(leaked)));
    }
    EXPECT_EQ(ReadText(Root() / "victim"), "secret");
}

TEST_F(ExtractorTest, FailsOnDamagedOrForeignInputAndBadCommandLines)
{
    std::string big(256 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
    for (const auto& [format, filter, name] : {std::tuple{"zip", "", "t.zip"}, std::tuple{"pax", "gzip", "t.tgz"},
                                               std::tuple{"7zip", "", "t.7z"}}) {
        SCOPED_TRACE(name);
        WriteArchive(Root() / name, format, filter, {{"a", big, "", ""}, {"b", big, "", ""}});
        const std::string whole = ReadText(Root() / name);
        WriteText(Root() / name, whole.substr(0, whole.size() / 2));
        EXPECT_EQ(Extract(Root() / name), 1);
    }
    WriteText(Root() / "plain.txt", "this is not an archive");
    EXPECT_EQ(Extract(Root() / "plain.txt"), 1);
    EXPECT_EQ(Extract(Root() / "missing.zip"), 1);
    EXPECT_EQ(RunAndWait({EXTRACTOR_EXE, "e", "a.zip", "out"}), 2);
    EXPECT_EQ(RunAndWait({EXTRACTOR_EXE, "x", "-y", "a.zip", "out"}), 2);
    EXPECT_EQ(RunAndWait({EXTRACTOR_EXE, "x", "a.zip"}), 2);
    EXPECT_EQ(RunAndWait({EXTRACTOR_EXE, "--help"}), 0);
}

}  // namespace
