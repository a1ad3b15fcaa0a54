/*
 * Implements the shared helpers of the upgrader tests: reading, writing and snapshotting files,
 * starting, finding and killing processes, writing archives through libarchive, making minisign
 * keys by running the minisign tool, an in-memory HTTP server on a background thread, and a
 * timer-driven watcher for modal windows. FileServer's handler runs on the server thread and
 * shares the path maps with the test thread under one mutex, while the streamed-byte count and the
 * delay are atomics. ModalWatcher polls for the active modal widget every 20 ms, so it only acts
 * while an event loop is running, for example inside WaitFor or a modal dialog.
 */
#include "TestSupport.h"

#include "ModProcess.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <csignal>
#include <fstream>
#include <httplib.h>
#include <sstream>
#include <stdexcept>
#include <sys/sysmacros.h>
#include <sys/wait.h>

namespace testsupport {

std::string ReadText(const fs::path& path)
{
    // A file that cannot be opened gives an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
    // Parent folders are created first, so tests can write nested paths directly.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string rel = entry.path().lexically_relative(root).string();
        // Links are tested first because is_directory and is_regular_file follow links, so a link
        // to a folder would otherwise be recorded as dir.
        if (entry.is_symlink()) {
            tree[rel] = "link:" + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            tree[rel] = "dir";
        } else if (entry.is_regular_file()) {
            tree[rel] = "file:" + ReadText(entry.path());
        } else {
            tree[rel] = "other";
        }
    }
    return tree;
}

int RunAndWait(const QStringList& argv)
{
    const pid_t pid = ModProcess::StartProcess(argv);
    int status = 0;
    // A failed start, a failed reap and an exit by signal all map to -1.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        // The deadline is only checked after the condition fails, and the condition is tried again
        // after every sleep, so it gets one last check after the limit has passed.
        if (std::chrono::steady_clock::now() > until) return false;
        // Events run between polls, so timers such as ModalWatcher's can answer windows while the
        // test waits.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<pid_t> ProcessesOf(const fs::path& path)
{
    std::vector<pid_t> pids;
    // The path is resolved so it can be compared with the resolved target that /proc shows for
    // each exe link.
    const fs::path wanted = fs::weakly_canonical(path);
    std::error_code ec;
    // Errors are reported through codes rather than thrown, and entries whose exe link cannot be
    // read are skipped.
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::error_code readError;
        std::string exe = fs::read_symlink(entry.path() / "exe", readError).string();
        if (readError) continue;
        const std::string deleted = " (deleted)";
        // /proc adds this suffix when the executable was removed after the process started, so
        // stripping it still finds such processes.
        if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
        if (exe == wanted.string()) pids.push_back(std::stoi(entry.path().filename().string()));
    }
    return pids;
}

void Stop(const std::vector<pid_t>& pids)
{
    for (const pid_t pid : pids) {
        ::kill(pid, SIGKILL);
        // Each process is reaped after SIGKILL, so a child is fully gone before Stop returns.
        waitpid(pid, nullptr, 0);
    }
}

void WriteArchive(const fs::path& path, const std::string& format, const std::string& filter,
                  const std::vector<ArchiveEntry>& entries)
{
    archive* a = archive_write_new();
    archive_write_set_format_by_name(a, format.c_str());
    if (!filter.empty()) archive_write_add_filter_by_name(a, filter.c_str());
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const ArchiveEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.path.c_str());
        archive_entry_set_perm(entry, 0755);
        // A set type takes precedence over a symlink, and a symlink over a hard link. Special
        // entries get a fixed device number and a size of zero.
        if (e.type != 0) {
            archive_entry_set_filetype(entry, e.type);
            archive_entry_set_rdev(entry, makedev(8, 0));
            archive_entry_set_size(entry, 0);
        } else if (!e.symlink.empty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.symlink.c_str());
        } else if (!e.hardlink.empty()) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.hardlink.c_str());
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(a, entry);
        // Data is written only for non-empty content, so link and special entries carry none while
        // their content is left empty.
        if (!e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

MinisignKey::MinisignKey(const fs::path& folder) : m_secret(folder / "test.key")
{
    const fs::path pub = folder / "test.pub";
    // -W makes the key without a password and -f overwrites an existing key, so nothing prompts
    // during a test.
    if (RunAndWait({"minisign", "-G", "-W", "-f", "-p", QString::fromStdString(pub.string()), "-s",
                    QString::fromStdString(m_secret.string())})
        != 0)
        throw std::runtime_error("minisign -G failed");
    std::istringstream lines(ReadText(pub));
    std::string line;
    std::getline(lines, line);  // untrusted comment
    // The second line of the .pub file is the base64 key, which is the form the tests pass to
    // VerifyMinisign.
    std::getline(lines, line);
    m_publicKey = QString::fromStdString(line);
}

void MinisignKey::Sign(const fs::path& file, const std::string& version, bool legacy) const
{
    // -t sets the trusted comment that holds the version, and -l, added below, selects the legacy
    // form.
    QStringList argv{"minisign", "-S", "-s", QString::fromStdString(m_secret.string()), "-m",
                     QString::fromStdString(file.string()), "-t", QString::fromStdString("version=" + version)};
    if (legacy) argv.append("-l");
    if (RunAndWait(argv) != 0) throw std::runtime_error("minisign -S failed");
}

FileServer::FileServer() : m_server(std::make_unique<httplib::Server>())
{
    // Each hit is counted before the delay, so Hits already sees a request that is still waiting.
    // Streams are looked up before files, so a path that is in both is streamed.
    m_server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(m_mutex);
            ++m_hits[req.path];
        }
        // The mutex is not held while sleeping, so a delayed answer does not block Put or Hits
        // from the test thread.
        std::this_thread::sleep_for(m_delay.load());
        std::lock_guard lock(m_mutex);
        if (const auto stream = m_streams.find(req.path); stream != m_streams.end()) {
            const size_t total = stream->second;
            // The provider is called again with the offset reached so far. For total 100000 it
            // writes 65536 bytes and then 34464, then calls done. It stops as soon as the client
            // no longer accepts data, which keeps StreamedBytes low when a download is broken off.
            res.set_chunked_content_provider("application/octet-stream",
                                             [this, total](size_t offset, httplib::DataSink& sink) {
                                                 const std::string chunk(std::min<size_t>(64 * 1024, total - offset), 's');
                                                 if (!sink.write(chunk.data(), chunk.size())) return false;
                                                 m_streamed += chunk.size();
                                                 if (offset + chunk.size() >= total) sink.done();
                                                 return true;
                                             });
            return;
        }
        const auto file = m_files.find(req.path);
        if (file == m_files.end()) {
            res.status = 404;
            return;
        }
        res.set_content(file->second, "application/octet-stream");
    });
    // Binding before the thread starts means m_port is set when the constructor returns, so Url
    // works at once.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

FileServer::~FileServer()
{
    // stop makes listen_after_bind return, so the join below can finish.
    m_server->stop();
    m_thread.join();
}

std::string FileServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void FileServer::Put(const std::string& path, const std::string& body)
{
    std::lock_guard lock(m_mutex);
    m_files[path] = body;
}

void FileServer::PutFile(const std::string& path, const fs::path& file)
{
    Put(path, ReadText(file));
}

void FileServer::Remove(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_files.erase(path);
}

void FileServer::PutStream(const std::string& path, size_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_streams[path] = bytes;
}

int FileServer::Hits(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto hits = m_hits.find(path);
    return hits == m_hits.end() ? 0 : hits->second;
}

ModalWatcher::ModalWatcher(bool closeWithCloseBox) : m_closeBox(closeWithCloseBox)
{
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::Tick);
    // Polls every 20 ms; Tick only runs while an event loop is processing events.
    m_timer.start(20);
}

QStringList ModalWatcher::Texts() const
{
    QStringList texts;
    for (const Seen& s : m_seen) texts.append(s.text);
    return texts;
}

void ModalWatcher::Tick()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A hidden modal widget is skipped, so nothing is answered before it shows.
    if (!modal || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // The update-window fields stay at their defaults for message boxes.
        m_seen.push_back({box->objectName(), box->windowTitle(), box->text(), {}, {}, {}, {}, {}});
        // Clicking OK closes the box and lets the code that opened it go on.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    } else if (modal->objectName() == "frmMain") {
        AnswerUpdateWindow(modal);
    }
}

void ModalWatcher::AnswerUpdateWindow(QWidget* window)
{
    // Give the window a moment to become active, as it would on a desktop.
    if (!window->isActiveWindow() && ++m_waitedForActivation < 100) return;
    m_waitedForActivation = 0;
    Seen s;
    s.objectName = window->objectName();
    s.title = window->windowTitle();
    s.topmost = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    s.reminder = window->findChild<QLabel*>("lbInfo")->text();
    s.version = window->findChild<QLabel*>("lbNewVer")->text();
    s.content = window->findChild<QPlainTextEdit*>("txtContent")->toPlainText();
    // Recorded once the window is active, to show which widget had focus when it appeared.
    s.focusOnActivation = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    m_seen.push_back(s);
    if (m_closeBox) {
        // The close box and the OK button are the two ways a user leaves the window, and the
        // constructor's flag chooses between them.
        window->close();
    } else {
        QTest::mouseClick(window->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    }
}

}  // namespace testsupport
