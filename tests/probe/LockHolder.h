#pragma once
// Another program with an SQLite file open: the sqlite3 shell in a process
// of its own, holding the lock its statements took until Release().
#include <filesystem>
#include <string>

#include <QByteArray>
#include <QProcess>

namespace tallyprobe {

class LockHolder {
public:
    // take: the statements that take the lock, e.g. "BEGIN IMMEDIATE;".
    LockHolder(const std::filesystem::path& file, const std::string& take) {
        shell_.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QString::fromStdString(file.string())});
        // A statement that fails ends the shell, so "held" means held.
        shell_.write(QByteArray::fromStdString(".bail on\n" + take + "\nSELECT 'held';\n"));
        while (!output_.contains("held") && shell_.waitForReadyRead(30000)) output_ += shell_.readAllStandardOutput();
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // The shell has run the statements and holds what they took.
    bool Held() const { return output_.contains("held"); }
    void Release() {
        if (shell_.state() == QProcess::NotRunning) return;
        shell_.write("COMMIT;\n.quit\n");
        shell_.closeWriteChannel();
        shell_.waitForFinished(30000);
    }

private:
    QProcess shell_;
    QByteArray output_;
};

}  // namespace tallyprobe
