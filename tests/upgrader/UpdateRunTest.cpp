#include "CIni.h"
#include "ForeignFolder.h"
#include "ModMain.h"
#include "ModProcess.h"
#include "TestSupport.h"

#include <QProcess>

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const QString kCaption = QStringLiteral("账务助手");

// One installation in a folder of its own: the updater with its extractor and
// settings, the program it serves (running) with a data file, and the
// description of the installed version. The update server and the
// publisher's signing key live outside it.
class UpdateRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        static int installations = 0;
        program = "Lumora" + std::to_string(getpid()) + "_" + std::to_string(++installations);
        folder = fs::path(dir.path().toStdString()) / "app";
        fs::create_directories(folder);
        fs::copy_file(UPGRADER_EXE, folder / "Upgrader");
        fs::copy_file(EXTRACTOR_EXE, folder / "Compress.ZQ");
        fs::copy_file(TESTAPP_EXE, folder / program);
        WriteText(folder / "update.xml", "<update><ver>1.0</ver><content>old</content></update>");
        WriteText(folder / "data.txt", "old data");
        fs::create_directory(dir.path().toStdString() + "/keys");
        key = std::make_unique<MinisignKey>(dir.path().toStdString() + "/keys");
        WriteSettings(true, server.Url("/update.xml"), key->PublicKey());
        running = StartProgram();
    }

    void TearDown() override
    {
        EXPECT_TRUE(WaitFor([&] { return ProcessesOf(folder / "Upgrader").empty(); }));
        Stop(ProcessesOf(folder / program));
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

    void WriteSettings(bool showTip, const std::string& xmlUrl, const QString& publicKey) const
    {
        CIni ini;
        ini.setIniFileName(QString::fromStdString((folder / "Upgrader.ini").string()));
        ini.WriteVal("Main", "Caption", kCaption);
        ini.WriteVal("Main", "ProgramExeName", QString::fromStdString(program));
        ini.WriteVal("Main", "UpgradeXmlUrl", QString::fromStdString(xmlUrl));
        ini.WriteVal("Main", "UpgradePkgUrl", QString::fromStdString(server.Url("/updatepkg.rar")));
        ini.WriteVal("Main", "AfterLogin", "");
        ini.WriteVal("Main", "ShowTip", showTip ? "1" : "0");
        ini.WriteVal("Main", "PublicKey", publicKey);
        ini.WriteVal("Main", "MaxXmlSize", "1048576");
        ini.WriteVal("Main", "MaxPkgSize", "1073741824");
    }

    // Returns once the program has noted itself in its ".pids" file, so a
    // test that compares the folder before and after sees that file in both.
    pid_t StartProgram() const
    {
        const pid_t pid = ModProcess::StartProcess({QString::fromStdString((folder / program).string())});
        const fs::path pids = folder / (program + ".pids");
        const std::string line = std::to_string(pid) + '\n';
        EXPECT_TRUE(WaitFor([&] { return fs::exists(pids) && ReadText(pids).find(line) != std::string::npos; }));
        EXPECT_EQ(ProcessesOf(folder / program).size(), 1u);
        return pid;
    }

    void Publish(const std::string& version)
    {
        published = version;
        server.Put("/update.xml", Description(version));
    }
    static std::string Description(const std::string& version)
    {
        return "<update><ver>" + version + "</ver><content>新功能\n修正</content></update>";
    }

    // Makes, signs and publishes a package of the given entries; a truncated
    // one is cut in half before it is signed. The signature names the
    // published version unless signedAs names another.
    void PublishPackage(const std::vector<ArchiveEntry>& entries, const std::string& format = "zip",
                        const std::string& filter = "", bool truncated = false, std::string signedAs = "")
    {
        const fs::path package = dir.path().toStdString() + "/keys/updatepkg.rar";
        WriteArchive(package, format, filter, entries);
        if (truncated) fs::resize_file(package, fs::file_size(package) / 2);
        key->Sign(package, signedAs.empty() ? published : signedAs);
        server.PutFile("/updatepkg.rar", package);
        server.PutFile("/updatepkg.rar.minisig", package.string() + ".minisig");
    }

    std::vector<ArchiveEntry> NewRelease() const
    {
        return {{program, ReadText(TESTAPP_EXE), "", ""},
                {"data.txt", "new data", "", ""},
                {"plugins/extra.txt", "extra", "", ""}};
    }

    // The run of the working copy, in this process so that its windows can
    // be answered; it hands back to the real installed executable.
    int WorkingRun() const
    {
        fs::copy_file(folder / "Upgrader", folder / "Upgrader_tmp", fs::copy_options::overwrite_existing);
        return ModMain::Main(QString::fromStdString((folder / "Upgrader_tmp").string()), {});
    }

    bool CleanedUp() const
    {
        return WaitFor([&] { return !fs::exists(folder / "Upgrader_tmp") && !fs::exists(folder / "temp"); });
    }

    std::string InstalledVersion() const { return ReadText(folder / "update.xml"); }

    // After a run that must not install: the program still runs, the old
    // files and version are in place, the run has cleaned up after itself.
    // The restart that such a run ends with is stopped again.
    void ExpectNothingInstalled() const
    {
        EXPECT_TRUE(Alive(running));
        EXPECT_EQ(ReadText(folder / "data.txt"), "old data");
        EXPECT_EQ(InstalledVersion(), "<update><ver>1.0</ver><content>old</content></update>");
        EXPECT_TRUE(CleanedUp());
        auto restarted = ProcessesOf(folder / program);
        std::erase(restarted, running);
        Stop(restarted);
    }

    bool Alive(pid_t pid) const { return waitpid(pid, nullptr, WNOHANG) == 0; }

    QTemporaryDir dir;
    FileServer server;
    std::unique_ptr<MinisignKey> key;
    fs::path folder;
    std::string program;
    std::string published;
    pid_t running = -1;
};

class FullUpdate : public UpdateRunTest, public testing::WithParamInterface<bool> {};

TEST_P(FullUpdate, ReplacesFilesAndRestartsTheProgram)
{
    const bool closeBox = GetParam();
    Publish("1.10");
    PublishPackage(NewRelease());
    ModalWatcher watcher(closeBox);

    EXPECT_EQ(WorkingRun(), 0);

    ASSERT_EQ(watcher.seen().size(), 1u) << watcher.Texts().join('|').toStdString();
    const ModalWatcher::Seen& window = watcher.seen()[0];
    EXPECT_EQ(window.objectName, "frmMain");
    EXPECT_EQ(window.title, kCaption + "升级");
    EXPECT_TRUE(window.topmost);
    EXPECT_EQ(window.reminder, "提醒：点击确定后，" + kCaption + "将被强制关闭，请先保存好您的数据。");
    EXPECT_EQ(window.version, "1.10");
    EXPECT_EQ(window.content, "新功能\n修正");
    EXPECT_EQ(window.focusOnActivation, "cmdOK");

    EXPECT_FALSE(Alive(running));
    EXPECT_EQ(ReadText(folder / "data.txt"), "new data");
    EXPECT_EQ(ReadText(folder / "plugins/extra.txt"), "extra");
    EXPECT_EQ(InstalledVersion(), Description("1.10"));
    EXPECT_TRUE(WaitFor([&] { return ProcessesOf(folder / program).size() == 1; }));
    EXPECT_TRUE(CleanedUp());
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".upgrade-backup"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(ConfirmedWith, FullUpdate, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CloseBox" : "cmdOK"; });

TEST_F(UpdateRunTest, TellsWhyNothingWasInstalled)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString message;
    };
    const Case cases[] = {
        {"description unreachable", [&] { WriteSettings(true, "http://127.0.0.1:1/update.xml", key->PublicKey()); },
         "下载失败！请稍后重试……"},
        {"same version", [&] { Publish("1.0"); }, "本地已是最新版本！"},
        {"description without version", [&] { server.Put("/update.xml", "<update><content/></update>"); },
         "本地已是最新版本！"},
        {"package missing", [&] { Publish("2.0"); }, "下载失败！请稍后重试……"},
        {"description over the default limit of 1 MB",
         [&] { server.Put("/update.xml", Description("2.0") + std::string((1 << 20) + 1, ' ')); },
         "下载失败！请稍后重试……"},
        {"package over MaxPkgSize",
         [&] {
             Publish("2.0");
             PublishPackage(NewRelease());
             CIni ini;
             ini.setIniFileName(QString::fromStdString((folder / "Upgrader.ini").string()));
             ini.WriteVal("Main", "MaxPkgSize", "1000");
         },
         "下载失败！请稍后重试……"},
        {"signature missing",
         [&] {
             Publish("2.0");
             PublishPackage(NewRelease());
             server.Remove("/updatepkg.rar.minisig");
         },
         "升级包签名校验失败！"},
        {"signature of another key",
         [&] {
             Publish("2.0");
             PublishPackage(NewRelease());
             fs::create_directory(dir.path().toStdString() + "/other");
             WriteSettings(true, server.Url("/update.xml"),
                           MinisignKey(dir.path().toStdString() + "/other").PublicKey());
         },
         "升级包签名校验失败！"},
        {"old package replayed as a new version",
         [&] {
             Publish("9.0");
             PublishPackage({{"data.txt", "older data", "", ""}}, "zip", "", false, "0.5");
         },
         "升级包签名校验失败！"},
        {"no public key",
         [&] {
             Publish("2.0");
             PublishPackage(NewRelease());
             WriteSettings(true, server.Url("/update.xml"), "");
         },
         "升级包签名校验失败！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(true, server.Url("/update.xml"), key->PublicKey());
        server.Remove("/update.xml");
        server.Remove("/updatepkg.rar");
        server.Remove("/updatepkg.rar.minisig");
        c.prepare();
        ModalWatcher watcher;
        EXPECT_EQ(WorkingRun(), 0);
        EXPECT_EQ(watcher.Texts(), QStringList{c.message});
        EXPECT_EQ(watcher.seen().at(0).title, "提示信息");
        ExpectNothingInstalled();
    }
}

TEST_F(UpdateRunTest, RefusesDamagedOrEscapingPackages)
{
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
        bool truncate;
    };
    const Case cases[] = {
        {"truncated archive", NewRelease(), true},
        {"dot-dot entry", {{"data.txt", "new data", "", ""}, {"../outside.txt", "x", "", ""}}, false},
        {"escaping link", {{"data.txt", "new data", "", ""}, {"link", "", "../..", ""}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Publish("2.0");
        std::vector<ArchiveEntry> entries = c.entries;
        if (c.truncate) entries.push_back({"big.bin", std::string(300000, 'b'), "", ""});
        PublishPackage(entries, "pax", "gzip", c.truncate);
        ModalWatcher watcher;
        EXPECT_EQ(WorkingRun(), 0);
        ASSERT_EQ(watcher.seen().size(), 1u);
        EXPECT_EQ(watcher.seen()[0].title, "解压失败");
        EXPECT_FALSE(fs::exists(folder / "link"));
        EXPECT_FALSE(fs::exists(folder / "outside.txt"));
        EXPECT_FALSE(fs::exists(folder.parent_path() / "outside.txt"));
        ExpectNothingInstalled();
    }
}

TEST_F(UpdateRunTest, RollsBackWhenAFileCannotBeReplaced)
{
    // A folder stands where the package has a file: replacing it must fail,
    // after the program and the data file were already replaced.
    WriteText(folder / "zz/blocked/inside.txt", "in the way");
    struct stat before {};
    ASSERT_EQ(::stat((folder / program).c_str(), &before), 0);
    Publish("2.0");
    std::vector<ArchiveEntry> entries = NewRelease();
    entries.push_back({"zz/blocked", "a file", "", ""});
    PublishPackage(entries);
    ModalWatcher watcher;

    EXPECT_EQ(WorkingRun(), 0);

    ASSERT_EQ(watcher.seen().size(), 2u);
    EXPECT_EQ(watcher.seen()[0].objectName, "frmMain");
    EXPECT_TRUE(watcher.seen()[1].text.startsWith("错误信息：")) << watcher.seen()[1].text.toStdString();
    EXPECT_EQ(watcher.seen()[1].title, kCaption);
    struct stat after {};
    ASSERT_EQ(::stat((folder / program).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadText(folder / "data.txt"), "old data");
    EXPECT_EQ(ReadText(folder / "zz/blocked/inside.txt"), "in the way");
    EXPECT_FALSE(fs::exists(folder / "plugins"));
    EXPECT_EQ(InstalledVersion(), "<update><ver>1.0</ver><content>old</content></update>");
    // The program was stopped for the update and is running again.
    EXPECT_FALSE(Alive(running));
    EXPECT_TRUE(WaitFor([&] { return ProcessesOf(folder / program).size() == 1; }));
    EXPECT_TRUE(CleanedUp());
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".upgrade-backup"), std::string::npos);
}

// Points of a working run at which it is killed, each recognised from
// outside by what has become of the installation folder.
enum class KillPoint { Unpacking, JournalWritten, HalfInstalled, DescriptionReplaced };

class KilledInstall : public UpdateRunTest, public testing::WithParamInterface<KillPoint> {
protected:
    static constexpr int kFiles = 4000;

    static std::string Name(int i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "lib/d%02d/f%04d.bin", i / 100, i);
        return name;
    }
    static std::string Content(const char* version, int i)
    {
        return version + std::to_string(i) + std::string(1000, 'c');
    }

    // Whether the run has reached the point, seen from the folder.
    bool Reached(KillPoint point) const
    {
        std::error_code ec;
        switch (point) {
        case KillPoint::Unpacking: return fs::exists(folder / "temp" / Name(kFiles / 2), ec);
        case KillPoint::JournalWritten: return fs::exists(folder / ".upgrade-journal", ec);
        case KillPoint::HalfInstalled: return fs::exists(folder / Name(kFiles / 2), ec);
        case KillPoint::DescriptionReplaced: return InstalledVersion() == Description("2.0");
        }
        return false;
    }

    // Polls as tightly as it can, so the kill lands right at the point.
    bool WaitUntilReached(KillPoint point) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Reached(point)) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // The first path in which two trees differ, for a readable failure.
    static std::string Difference(const std::map<std::string, std::string>& a,
                                  const std::map<std::string, std::string>& b)
    {
        for (const auto& [path, what] : a) {
            const auto other = b.find(path);
            if (other == b.end()) return path + " only in the first";
            if (other->second != what) return path + " differs";
        }
        for (const auto& [path, what] : b)
            if (!a.contains(path)) return path + " only in the second";
        return "none";
    }
};

// A package of 4,000 files, half of them replacing files of the installed
// version. The working run (a process of its own, with a stand-in user who
// confirms) is killed with SIGKILL at a point of the install; the next run
// of the updater must leave exactly the old or exactly the new version, and
// nothing of the interrupted run.
TEST_P(KilledInstall, NextRunLeavesExactlyTheOldOrTheNewVersion)
{
    const KillPoint point = GetParam();
    // No message boxes: nobody answers them in the processes of this test.
    WriteSettings(false, server.Url("/update.xml"), key->PublicKey());
    for (int i = 0; i < kFiles / 2; ++i) WriteText(folder / Name(i), Content("old", i));
    const auto oldTree = Snapshot(folder);
    Publish("2.0");
    std::vector<ArchiveEntry> release;
    auto newTree = oldTree;
    for (int i = 0; i < kFiles; ++i) {
        release.push_back({Name(i), Content("new", i), "", ""});
        newTree[Name(i)] = "file:" + Content("new", i);
        newTree[fs::path(Name(i)).parent_path().string()] = "dir";
    }
    newTree["update.xml"] = "file:" + Description("2.0");
    PublishPackage(release);

    fs::copy_file(folder / "Upgrader", folder / "Upgrader_tmp");
    const pid_t user = ModProcess::StartProcess({USER_EXE, QString::fromStdString((folder / "Upgrader_tmp").string())});
    ASSERT_GT(user, 0);
    ASSERT_TRUE(WaitUntilReached(point));
    ::kill(user, SIGKILL);
    ASSERT_EQ(waitpid(user, nullptr, 0), user);
    // The extractor runs in a session of its own; it dies with the run.
    Stop(ProcessesOf(folder / "Compress.ZQ"));
    EXPECT_TRUE(WaitFor([&] { return ProcessesOf(folder / "Compress.ZQ").empty(); }));
    const bool journalLeft = fs::exists(folder / ".upgrade-journal") || fs::exists(folder / ".upgrade-committed");
    if (point == KillPoint::JournalWritten || point == KillPoint::HalfInstalled) {
        EXPECT_TRUE(journalLeft);
    }

    // The next run finds nothing published and only has to put things right.
    server.Remove("/update.xml");
    EXPECT_EQ(RunAndWait({QString::fromStdString((folder / "Upgrader").string())}), 0);
    EXPECT_TRUE(WaitFor([&] { return ProcessesOf(folder / "Upgrader_tmp").empty(); }));
    EXPECT_TRUE(CleanedUp());
    EXPECT_TRUE(WaitFor([&] { return ProcessesOf(folder / "Upgrader").empty(); }));

    const auto tree = Snapshot(folder);
    if (point == KillPoint::DescriptionReplaced) {
        EXPECT_TRUE(tree == oldTree || tree == newTree)
            << "from old: " << Difference(tree, oldTree) << "; from new: " << Difference(tree, newTree);
    } else {
        EXPECT_TRUE(tree == oldTree) << Difference(tree, oldTree);
    }
}

std::string KillPointName(const testing::TestParamInfo<KillPoint>& info)
{
    static const char* const names[] = {"Unpacking", "JournalWritten", "HalfInstalled", "DescriptionReplaced"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(At, KilledInstall,
                         testing::Values(KillPoint::Unpacking, KillPoint::JournalWritten, KillPoint::HalfInstalled,
                                         KillPoint::DescriptionReplaced),
                         KillPointName);

// The installed executable itself: launch run, working copy and clean-up as
// three real processes, with no message boxes.
TEST_F(UpdateRunTest, LaunchRunHandsOverToTheWorkingCopyAndCleansUp)
{
    WriteSettings(false, server.Url("/update.xml"), key->PublicKey());
    Publish("1.0");
    EXPECT_EQ(RunAndWait({QString::fromStdString((folder / "Upgrader").string())}), 0);
    EXPECT_TRUE(WaitFor([&] { return server.Hits("/update.xml") == 1; }));
    EXPECT_TRUE(CleanedUp());
    EXPECT_EQ(server.Hits("/updatepkg.rar"), 0);
    EXPECT_TRUE(Alive(running));
    EXPECT_EQ(ProcessesOf(folder / program).size(), 1u);
}

TEST_F(UpdateRunTest, FirstRunWritesEmptySettingsAndFindsNothingToDownload)
{
    fs::remove(folder / "Upgrader.ini");
    EXPECT_EQ(RunAndWait({QString::fromStdString((folder / "Upgrader").string())}), 0);
    EXPECT_TRUE(CleanedUp());
    EXPECT_EQ(ReadText(folder / "Upgrader.ini"), "[Main]\nCaption=\nProgramExeName=\nUpgradeXmlUrl=\n"
                                                 "UpgradePkgUrl=\nAfterLogin=\nShowTip=\nPublicKey=\n"
                                                 "MaxXmlSize=1048576\nMaxPkgSize=1073741824\n");
    EXPECT_TRUE(Alive(running));
    EXPECT_EQ(ProcessesOf(folder / program).size(), 1u);
}

// An installation the package manager keeps: the updater says why it leaves
// and writes nothing, not even its settings, even when run by root.
TEST_F(UpdateRunTest, LeavesAnInstallationThatIsNotTheUsersAsItIs)
{
    fs::remove(folder / "Upgrader.ini");
    const auto before = Snapshot(folder);
    {
        const tallygate::test::ForeignFolder packaged(folder);
        QProcess upgrader;
        upgrader.start(QString::fromStdString((folder / "Upgrader").string()), {});
        ASSERT_TRUE(upgrader.waitForFinished(15000));
        EXPECT_EQ(upgrader.exitCode(), 1);
        // Qt may add its own notes about the environment.
        const QString errors = QString::fromLocal8Bit(upgrader.readAllStandardError());
        const QString reason = QString::fromStdString("Upgrader: " + folder.string() + " belongs to the package manager");
        EXPECT_TRUE(errors.contains(u'\n' + reason) || errors.startsWith(reason)) << errors.toStdString();
        EXPECT_EQ(errors.count("Upgrader:"), 1) << errors.toStdString();
    }
    EXPECT_EQ(Snapshot(folder), before);
    EXPECT_EQ(server.Hits("/update.xml"), 0);
}

TEST_F(UpdateRunTest, SecondInstanceLeavesAtOnce)
{
    WriteSettings(false, server.Url("/update.xml"), key->PublicKey());
    Publish("1.0");
    server.SetDelay(std::chrono::seconds(3));
    fs::copy_file(folder / "Upgrader", folder / "Upgrader_tmp");
    const QString copy = QString::fromStdString((folder / "Upgrader_tmp").string());
    const pid_t first = ModProcess::StartProcess({copy});
    ASSERT_TRUE(WaitFor([&] { return server.Hits("/update.xml") == 1; }));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunAndWait({copy}), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(Alive(first));

    int status = -1;
    EXPECT_EQ(waitpid(first, &status, 0), first);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(server.Hits("/update.xml"), 1);
    EXPECT_TRUE(CleanedUp());
}

}  // namespace
