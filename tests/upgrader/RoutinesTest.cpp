/*
 * Exercises the updater's helper routines against real files, processes and a local HTTP server:
 * archive extraction through a copied extractor program, stopping and starting processes,
 * downloads with a size limit, reading one XML value, and a delay that keeps events running. Each
 * test works in its own temporary folder from TempFolderTest. Where a routine may raise message
 * boxes, a ModalWatcher answers and records them, so the test can check both the return values and
 * the texts shown, in the order they appeared.
 */
#include "ModFunc.h"
#include "ModProcess.h"
#include "ModZip.h"
#include "TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace testsupport;

namespace {

using RoutinesTest = TempFolderTest;

TEST_F(RoutinesTest, DecompressReportsEachFailureAndDeletesOnlyUnpackedArchives)
{
    // The extractor program is copied into the temporary folder, so each run passes its own copy
    // as the program path.
    const QString extractor = Path("Compress.ZQ");
    fs::copy_file(EXTRACTOR_EXE, extractor.toStdString());
    const QString dest = Path("temp");
    // Three inputs meant to fail in different ways: an empty file, a good zip under a .rar name,
    // and a gzip-compressed tar cut to 60 bytes so that its data ends early.
    WriteText(Root() / "empty.rar", "");
    WriteArchive(Root() / "good.rar", "zip", "", {{"sub/file.txt", "content", "", ""}});
    WriteArchive(Root() / "cut.rar", "pax", "gzip", {{"file.txt", std::string(100000, 'x'), "", ""}});
    fs::resize_file(Root() / "cut.rar", 60);

    // Created before any call, so every box raised below is answered and recorded in order.
    ModalWatcher watcher;
    // Six failing calls: no archive path, a missing archive, an empty archive, a missing
    // extractor, and the cut archive twice, with the last flag first true and then false.
    EXPECT_FALSE(ModZip::Decompress(extractor, "", dest, true, true));
    EXPECT_FALSE(ModZip::Decompress(extractor, Path("missing.rar"), dest, true, true));
    EXPECT_FALSE(ModZip::Decompress(extractor, Path("empty.rar"), dest, true, true));
    EXPECT_FALSE(ModZip::Decompress(Path("no-extractor"), Path("good.rar"), dest, true, true));
    EXPECT_FALSE(ModZip::Decompress(extractor, Path("cut.rar"), dest, true, true));
    EXPECT_FALSE(ModZip::Decompress(extractor, Path("cut.rar"), dest, true, false));
    // Neither failed attempt on cut.rar removed it; only the successful extraction below removes
    // its archive.
    EXPECT_TRUE(fs::exists(Root() / "cut.rar"));
    ASSERT_TRUE(ModZip::Decompress(extractor, Path("good.rar"), dest, true, true));
    EXPECT_FALSE(fs::exists(Root() / "good.rar"));
    EXPECT_EQ(ReadText(Root() / "temp/sub/file.txt"), "content");

    // Only four of the six failures raise a box; the texts tie the first three to the empty path,
    // the missing file and the empty file.
    ASSERT_EQ(watcher.seen().size(), 4u);
    EXPECT_EQ(watcher.seen()[0].text, "需要解压的文件不存在！\r\n");
    EXPECT_EQ(watcher.seen()[1].text, "需要解压的文件不存在！\r\n" + Path("missing.rar"));
    EXPECT_EQ(watcher.seen()[2].text, "需要解压的文件大小为0字节，无法解压！\r\n" + Path("empty.rar"));
    EXPECT_EQ(watcher.seen()[1].title, "Upgrader");
    EXPECT_EQ(watcher.seen()[3].title, "解压失败");
}

TEST_F(RoutinesTest, KillProcessStopsOnlyTheFirstExactMatch)
{
    // The test's process id is appended so the program name is unlikely to match any other process
    // on the machine, since KillProcess goes by name.
    const fs::path program = Root() / ("TgKill" + std::to_string(getpid()));
    fs::copy_file(TESTAPP_EXE, program);
    const QString name = QString::fromStdString(program.filename().string());
    const pid_t first = ModProcess::StartProcess({QString::fromStdString(program.string())});
    // The first copy must be running before the second starts, so the two start in a known order.
    ASSERT_TRUE(WaitFor([&] { return ProcessesOf(program).size() == 1; }));
    const pid_t second = ModProcess::StartProcess({QString::fromStdString(program.string())});
    ASSERT_TRUE(WaitFor([&] { return ProcessesOf(program).size() == 2; }));

    // A name that differs only in case stops nothing, so the name match is case-sensitive.
    EXPECT_FALSE(ModProcess::KillProcess(name.toLower()));
    EXPECT_EQ(ProcessesOf(program).size(), 2u);
    EXPECT_TRUE(ModProcess::KillProcess(name));
    int status = 0;
    // waitpid returning first shows that the earlier copy was the one stopped.
    EXPECT_EQ(waitpid(first, &status, 0), first);
    EXPECT_EQ(ProcessesOf(program), std::vector<pid_t>{second});
    Stop({second});
    // With the remaining copy killed and reaped, no process of that name is left, so the call
    // reports false.
    EXPECT_FALSE(ModProcess::KillProcess(name));
}

TEST_F(RoutinesTest, RunExeStartsWithoutAShell)
{
    // The space in the name means the program path needs quoting.
    const fs::path program = Root() / "my app";
    fs::copy_file(TESTAPP_EXE, program);
    // If this command line went through a shell, the text after the semicolon would run as a
    // second command and create pwned, so both the working directory and the temporary folder are
    // checked for it.
    ModProcess::RunExe(ModProcess::QuoteArgument(QString::fromStdString(program.string())) + " ; touch pwned");
    ASSERT_TRUE(WaitFor([&] { return ProcessesOf(program).size() == 1; }));
    Stop(ProcessesOf(program));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(Root() / "pwned"));
}

TEST_F(RoutinesTest, DownloadFileReplacesTheFileOnlyOnSuccess)
{
    FileServer server;
    server.Put("/update.xml", "<u><ver>2.0</ver></u>");
    const QString target = Path("update.xml");
    // The 1000-byte limit is above the 21-byte body.
    ASSERT_TRUE(ModFunc::DownloadFile(QString::fromStdString(server.Url("/update.xml")), target, 1000));
    EXPECT_EQ(ReadText(target.toStdString()), "<u><ver>2.0</ver></u>");

    // Three failures follow: a 404, a port with no server, and an empty URL. None of them may
    // change the file downloaded earlier.
    EXPECT_FALSE(ModFunc::DownloadFile(QString::fromStdString(server.Url("/missing.xml")), target, 1000));
    EXPECT_FALSE(ModFunc::DownloadFile("http://127.0.0.1:1/update.xml", target, 1000));
    EXPECT_FALSE(ModFunc::DownloadFile("", target, 1000));
    EXPECT_EQ(ReadText(target.toStdString()), "<u><ver>2.0</ver></u>");
    // Hidden files are listed too, to show that no partial or temporary file was left beside the
    // target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"update.xml"}));
    EXPECT_FALSE(
        ModFunc::DownloadFile(QString::fromStdString(server.Url("/update.xml")), Path("no/such/dir/f"), 1000));
}

TEST_F(RoutinesTest, DownloadFileBreaksOffPastTheLimitAndLeavesNothing)
{
    FileServer server;
    // /exact is exactly at the limit and /declared is one byte over. /endless is a 1 GiB chunked
    // stream with no declared length, so the limit has to be applied while the bytes arrive.
    const size_t limit = 100000;
    server.Put("/exact", std::string(limit, 'x'));
    server.Put("/declared", std::string(limit + 1, 'x'));
    server.PutStream("/endless", size_t(1) << 30);
    const auto url = [&](const char* path) { return QString::fromStdString(server.Url(path)); };

    // A body of exactly the limit is accepted, so the limit is inclusive.
    EXPECT_TRUE(ModFunc::DownloadFile(url("/exact"), Path("exact"), limit));
    EXPECT_EQ(fs::file_size(Root() / "exact"), limit);
    EXPECT_FALSE(ModFunc::DownloadFile(url("/declared"), Path("declared"), limit));
    EXPECT_FALSE(ModFunc::DownloadFile(url("/endless"), Path("endless"), limit));
    // Broken off soon after the limit, not after the whole gigabyte.
    EXPECT_LT(server.StreamedBytes(), size_t(64) << 20);
    // Only the successful download remains; the two refused ones left no file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"exact"}));
}

TEST_F(RoutinesTest, GetXmlValReadsAChildOfTheRootOrNothing)
{
    // The root element can have any name. ver also appears inside x, but only the direct child of
    // the root must be read.
    WriteText(Root() / "good.xml", "<?xml version=\"1.0\"?><anything><ver>2.1.3</ver>"
                                   "<content>line 1\nline <b>2</b></content><x><ver>9</ver></x></anything>");
    WriteText(Root() / "nover.xml", "<update><content>c</content></update>");
    WriteText(Root() / "broken.xml", "<update><ver>1.0</ver>");
    WriteText(Root() / "text.xml", "ver=1.0");
    EXPECT_EQ(ModFunc::GetXmlVal(Path("good.xml"), "ver"), "2.1.3");
    // The markup inside the value is dropped and its text kept, newline included.
    EXPECT_EQ(ModFunc::GetXmlVal(Path("good.xml"), "content"), "line 1\nline 2");
    // A missing element, an unclosed document, text that is not XML and a missing file all give an
    // empty string.
    EXPECT_EQ(ModFunc::GetXmlVal(Path("nover.xml"), "ver"), "");
    EXPECT_EQ(ModFunc::GetXmlVal(Path("broken.xml"), "ver"), "");
    EXPECT_EQ(ModFunc::GetXmlVal(Path("text.xml"), "ver"), "");
    EXPECT_EQ(ModFunc::GetXmlVal(Path("missing.xml"), "ver"), "");
}

// A deeply nested description must be read as quickly as a flat one: about
// 1 MB of nesting, the most a description may hold, with the version before
// and after it. A reader that builds a tree takes hours on this.
TEST_F(RoutinesTest, GetXmlValReadsDeeplyNestedDescriptions)
{
    // Each level adds 7 bytes, <a> and </a>, so 140000 levels come to 980000 bytes.
    const int levels = 140000;
    std::string nested;
    for (int i = 0; i < levels; ++i) nested += "<a>";
    nested += "deep";
    for (int i = 0; i < levels; ++i) nested += "</a>";
    WriteText(Root() / "first.xml", "<update><ver>2.1</ver><x>" + nested + "</x></update>");
    WriteText(Root() / "last.xml", "<update><x>" + nested + "</x><ver>2.2</ver><content>" + nested
                                       + "</content></update>");
    // The nesting is cut in half and update is never closed. Even though ver comes first, no value
    // may come back from a document that is not well formed.
    WriteText(Root() / "open.xml", "<update><ver>2.3</ver><x>" + nested.substr(0, nested.size() / 2));
    EXPECT_EQ(ModFunc::GetXmlVal(Path("first.xml"), "ver"), "2.1");
    EXPECT_EQ(ModFunc::GetXmlVal(Path("last.xml"), "ver"), "2.2");
    EXPECT_EQ(ModFunc::GetXmlVal(Path("last.xml"), "content"), "deep");
    EXPECT_EQ(ModFunc::GetXmlVal(Path("open.xml"), "ver"), "");
}

TEST_F(RoutinesTest, DelayWaitsWhileEventsKeepRunning)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // The 10 ms timer only ticks while events are processed. At least 10 ticks in 300 ms shows
    // that Delay keeps the event loop running, and the 1000 ms bound shows that it does not wait
    // much longer than asked.
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    ModFunc::Delay(300);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_GE(ticks, 10);
}

}  // namespace
