/*
 * Runs the extractor executable as a child process on archives that WriteArchive builds in the
 * fixture's temporary root, and checks its exit code, its stderr and the files left in Root()/out.
 * Each case rebuilds its archive and resets the destination first, so cases do not affect one
 * another. A success must unpack every entry over the existing files; a failure must exit 1, leave
 * the destination's snapshot unchanged, create nothing outside it and remove a destination that
 * the run itself made; a bad command line exits 2.
 */
#include "TestSupport.h"

#include <QProcess>

#include <archive_entry.h>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class ExtractorTest : public TempFolderTest {
protected:
    fs::path Dest() const { return Root() / "out"; }
    // Only the exit code is returned; ExtractTalking leaves out -inul so that the message can be
    // read.
    int Extract(const fs::path& archive) const
    {
        return RunAndWait({EXTRACTOR_EXE, "x", "-o+", "-inul", QString::fromStdString(archive.string()),
                           QString::fromStdString(Dest().string())});
    }

    struct Outcome {
        int exitCode;
        QString message;
    };
    // A run without -inul, so that it explains itself on stderr.
    Outcome ExtractTalking(const fs::path& archive) const
    {
        QProcess process;
        process.start(EXTRACTOR_EXE, {"x", "-o+", QString::fromStdString(archive.string()),
                                      QString::fromStdString(Dest().string())});
        process.waitForFinished();
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    // An installation-like destination that failed runs must leave alone.
    void FillDestination() const
    {
        fs::remove_all(Dest());
        WriteText(Dest() / "app", "old program");
        WriteText(Dest() / "kept.txt", "untouched");
        WriteText(Dest() / "lib/old.dll", "old library");
        // A link among the destination's files means the snapshot compared after a failed run
        // covers links as well.
        fs::create_symlink("lib/old.dll", Dest() / "current");
    }
};

TEST_F(ExtractorTest, UnpacksEveryFormatWithItsFoldersOverExistingFiles)
{
    // lib/current is a link to core.dll, and reading it as "library" checks that a link target is
    // taken relative to the link's own folder.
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
        // kept.txt is not in the archive and must survive, so extraction adds and overwrites files
        // but never clears the folder.
        WriteText(Dest() / "app", "old program");
        WriteText(Dest() / "kept.txt", "untouched");
        // The same entries are written as zip, as 7z and as a gzip-compressed pax tar.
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
    // mustNotExist is the path that must not appear after the run: a relative one is taken under
    // Root(), so evil.txt would sit beside out, and an absolute one is used as given; for link
    // cases even the link entry itself must be absent.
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
    // The victim file sits beside out, where the hard link "../victim" would reach it, and its
    // content is checked again once all the cases have run.
    WriteText(Root() / "victim", "secret");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Dest());
        WriteArchive(Root() / "bad.tar", "pax", "", c.entries);
        EXPECT_NE(Extract(Root() / "bad.tar"), 0);
        const fs::path leaked = c.mustNotExist.is_absolute() ? c.mustNotExist : Root() / c.mustNotExist;
        // symlink_status looks at the path itself, so a dangling link also counts as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(leaked)));
    }
    EXPECT_EQ(ReadText(Root() / "victim"), "secret");
}

TEST_F(ExtractorTest, RefusesEntriesThatAreNoFileFolderOrLink)
{
    struct Case {
        const char* name;
        unsigned type;
    };
    // Each special node comes after harmless entries, so the run fails only after writing app and
    // dev/new.txt, and the unchanged snapshot shows that those writes were undone too.
    for (const Case& c : {Case{"FIFO", AE_IFIFO}, Case{"character device", AE_IFCHR},
                          Case{"block device", AE_IFBLK}, Case{"socket", AE_IFSOCK}}) {
        SCOPED_TRACE(c.name);
        FillDestination();
        const auto before = Snapshot(Dest());
        // cpio keeps every file type; the node comes after harmless entries.
        WriteArchive(Root() / "nodes.cpio", "cpio", "",
                     {{"app", "new program", "", ""}, {"dev/new.txt", "x", "", ""}, {"dev/node", "", "", "", c.type}});
        const Outcome outcome = ExtractTalking(Root() / "nodes.cpio");
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.message.contains("not a file, a folder or a link: dev/node")) << outcome.message.toStdString();
        EXPECT_EQ(Snapshot(Dest()), before);
    }
    // Hard links name files of the destination and stay allowed.
    WriteArchive(Root() / "linked.tar", "pax", "",
                 {{"lib/core.dll", "library", "", ""}, {"again.dll", "", "", "lib/core.dll"}});
    ASSERT_EQ(Extract(Root() / "linked.tar"), 0);
    EXPECT_EQ(ReadText(Dest() / "again.dll"), "library");
}

TEST_F(ExtractorTest, FailedRunLeavesTheDestinationAsItWas)
{
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
        bool truncate;
    };
    const std::string big(300000, 'b');
    // Most cases put a bad entry after good ones, so the failure comes after writes that must be
    // rolled back; others conflict only with something already on disk or with an earlier entry of
    // the same run.
    const Case cases[] = {
        {"dot-dot entry last",
         {{"app", "new program", "", ""}, {"plugins/a/x.txt", "x", "", ""}, {"../evil.txt", "x", "", ""}}, false},
        {"link out through another link",
         {{"app", "new program", "", ""}, {"current", "", "app", ""}, {"here", "", ".", ""}, {"up", "", "here/..", ""}},
         false},
        {"cut short", {{"app", "new program", "", ""}, {"new/a.bin", big, "", ""}, {"new/b.bin", big, "", ""}}, true},
        {"file over a folder", {{"app", "new program", "", ""}, {"lib", "a file", "", ""}}, false},
        // Inside folders the run made itself nothing is looked up on disk;
        // the run still knows what it put there.
        {"file over a folder this run made",
         {{"app", "new program", "", ""}, {"new/d/x.txt", "x", "", ""}, {"new/d", "a file", "", ""}}, false},
        // The disk writer drops the slash: the original kept.txt is replaced.
        {"file spelt with a slash over an original",
         {{"app", "new program", "", ""}, {"kept.txt/", "replaced", "", ""}, {"../evil.txt", "x", "", ""}}, false},
        {"file over a folder entry this run made",
         {{"app", "new program", "", ""}, {"new/d/", "", "", "", AE_IFDIR}, {"new/d", "a file", "", ""}}, false},
        {"one path twice",
         {{"app", "new program", "", ""}, {"new.txt", "first", "", ""}, {"new.txt", "second", "", ""},
          {"../evil.txt", "x", "", ""}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillDestination();
        const auto before = Snapshot(Dest());
        WriteArchive(Root() / "bad.tgz", "pax", "gzip", c.entries);
        // Cutting the file to three quarters of its size, e.g. 1000 bytes to 750, removes the end
        // of the compressed stream.
        if (c.truncate) fs::resize_file(Root() / "bad.tgz", fs::file_size(Root() / "bad.tgz") * 3 / 4);
        EXPECT_EQ(Extract(Root() / "bad.tgz"), 1);
        EXPECT_EQ(Snapshot(Dest()), before);
    }
    // A destination the failed run had to make is gone again.
    fs::remove_all(Root() / "fresh");
    WriteArchive(Root() / "bad.tgz", "pax", "gzip", cases[0].entries);
    // Neither fresh/sub nor its parent fresh exists yet, and after the failed run the parent the
    // run created must be gone as well.
    EXPECT_EQ(RunAndWait({EXTRACTOR_EXE, "x", "-inul", QString::fromStdString((Root() / "bad.tgz").string()),
                          QString::fromStdString((Root() / "fresh/sub").string())}),
              1);
    EXPECT_FALSE(fs::exists(Root() / "fresh"));
}

TEST_F(ExtractorTest, EmptyOrForeignInputFailsWithAClearMessage)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Each input must be reported with its own reason: a 1024-byte block of zeros as having no
    // entries, and an mtree listing, which names files elsewhere on the system, as an unrecognized
    // format rather than being read.
    const Case cases[] = {
        {"empty file", "", "the file is empty (0 bytes), not an archive"},
        {"zero blocks", std::string(1024, '\0'), "no entries found: not an archive"},
        {"plain text", "this is not an archive", "Unrecognized archive format"},
        {"mtree listing", "#mtree\n./passwd type=file contents=/etc/passwd\n", "Unrecognized archive format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Dest());
        WriteText(Root() / "input", c.bytes);
        const Outcome outcome = ExtractTalking(Root() / "input");
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.message.startsWith("Compress.ZQ: ")) << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.contains(c.message)) << outcome.message.toStdString();
        // A run that fails on such input must not create the destination at all.
        EXPECT_FALSE(fs::exists(Dest()));
        // The same input run silently with -inul must still exit 1.
        EXPECT_EQ(Extract(Root() / "input"), 1);
    }
}

TEST_F(ExtractorTest, FailsOnDamagedOrForeignInputAndBadCommandLines)
{
    std::string big(256 * 1024, '\0');
    // Two 256 KiB entries of varying bytes, e.g. byte 1 is 7919 mod 251 = 138, before the archive
    // is cut down to half its length.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
    for (const auto& [format, filter, name] : {std::tuple{"zip", "", "t.zip"}, std::tuple{"pax", "gzip", "t.tgz"},
                                               std::tuple{"7zip", "", "t.7z"}}) {
        SCOPED_TRACE(name);
        WriteArchive(Root() / name, format, filter, {{"a", big, "", ""}, {"b", big, "", ""}});
        const std::string whole = ReadText(Root() / name);
        // Halving the file removes the end of every format, including a zip's central directory,
        // which is stored at the end.
        WriteText(Root() / name, whole.substr(0, whole.size() / 2));
        EXPECT_EQ(Extract(Root() / name), 1);
    }
    WriteText(Root() / "plain.txt", "this is not an archive");
    EXPECT_EQ(Extract(Root() / "plain.txt"), 1);
    EXPECT_EQ(Extract(Root() / "missing.zip"), 1);
    // A bad command line exits 2, not 1: an unknown command e, the switch -y, and x without a
    // destination; --help exits 0.
    EXPECT_EQ(RunAndWait({EXTRACTOR_EXE, "e", "a.zip", "out"}), 2);
    EXPECT_EQ(RunAndWait({EXTRACTOR_EXE, "x", "-y", "a.zip", "out"}), 2);
    EXPECT_EQ(RunAndWait({EXTRACTOR_EXE, "x", "a.zip"}), 2);
    EXPECT_EQ(RunAndWait({EXTRACTOR_EXE, "--help"}), 0);
}

}  // namespace
