#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace httplib {
class Server;
}

namespace testsupport {

namespace fs = std::filesystem;

// A test with a temporary folder of its own.
class TempFolderTest : public testing::Test {
protected:
    fs::path Root() const { return dir.path().toStdString(); }
    QString Path(const char* name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

std::string ReadText(const fs::path& path);
void WriteText(const fs::path& path, const std::string& text);

// Everything below root, by relative path: "dir", "file:" and the content,
// or "link:" and the target (links are not followed), "other" for the rest.
std::map<std::string, std::string> Snapshot(const fs::path& root);

// Runs a program to its end; returns its exit code, or -1 when it could not
// be started or did not end normally.
int RunAndWait(const QStringList& argv);

// Polls cond (letting window events run) until it holds or time runs out.
bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(15));

// Ids of the running processes whose executable is the file at path.
std::vector<pid_t> ProcessesOf(const fs::path& path);
// Kills and reaps the given processes.
void Stop(const std::vector<pid_t>& pids);

struct ArchiveEntry {
    std::string path;
    std::string content;   // regular file content
    std::string symlink;   // when set, the entry is a symbolic link to this
    std::string hardlink;  // when set, the entry is a hard link to this
    unsigned type = 0;     // when set, an entry of this AE_IF* type without content
};
// format is a libarchive format name ("zip", "7zip", "pax"); filter "gzip" or "".
void WriteArchive(const fs::path& path, const std::string& format, const std::string& filter,
                  const std::vector<ArchiveEntry>& entries);

// A minisign key pair made with the real minisign tool.
class MinisignKey {
public:
    explicit MinisignKey(const fs::path& folder);
    QString PublicKey() const { return m_publicKey; }
    // Writes file + ".minisig" with the trusted comment "version=" + version,
    // as a release is signed; legacy chooses the non-prehashed "Ed" form.
    void Sign(const fs::path& file, const std::string& version, bool legacy = false) const;

private:
    fs::path m_secret;
    QString m_publicKey;
};

// An HTTP server on 127.0.0.1 serving files from memory.
class FileServer {
public:
    FileServer();
    ~FileServer();
    std::string Url(const std::string& path) const;
    void Put(const std::string& path, const std::string& body);
    void PutFile(const std::string& path, const fs::path& file);
    void Remove(const std::string& path);
    // Serves bytes of filler at path in chunks, without a declared length.
    void PutStream(const std::string& path, size_t bytes);
    // Bytes of a stream handed to the connection so far.
    size_t StreamedBytes() const { return m_streamed; }
    // Answers of this path wait this long before they are sent.
    void SetDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    int Hits(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    std::map<std::string, int> m_hits;
    std::map<std::string, size_t> m_streams;
    std::atomic<size_t> m_streamed{0};
    std::atomic<std::chrono::milliseconds> m_delay{std::chrono::milliseconds(0)};
};

// Answers the modal windows of a run as a user would, and notes what they
// showed: message boxes are acknowledged with OK, the update window with
// its 确定 button once it has become active (or with its close box).
class ModalWatcher : public QObject {
public:
    struct Seen {
        QString objectName;
        QString title;
        QString text;
        // For the update window only:
        bool topmost = false;
        QString reminder;
        QString version;
        QString content;
        QString focusOnActivation;
    };

    explicit ModalWatcher(bool closeWithCloseBox = false);
    const std::vector<Seen>& seen() const { return m_seen; }
    QStringList Texts() const;

private:
    void Tick();
    void AnswerUpdateWindow(QWidget* window);

    QTimer m_timer;
    bool m_closeBox;
    int m_waitedForActivation = 0;
    std::vector<Seen> m_seen;
};

}  // namespace testsupport
