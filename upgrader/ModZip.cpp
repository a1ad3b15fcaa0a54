/*
 * Runs an external extractor as a child process and polls it with WNOHANG inside the event pump,
 * so the window keeps responding while it works. Decompress checks the archive before starting the
 * child, then turns the child's wait status into a message. Every failure goes through a single
 * helper that shows a box only when asked to.
 */
#include "ModZip.h"

#include "ModFunc.h"
#include "ModProcess.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>

namespace ModZip {

namespace {

const QString kAppTitle = QStringLiteral("Upgrader");
const QString kFailedTitle = QStringLiteral("解压失败");

// The wait status of the finished process; a process that cannot be awaited
// reads as one that was killed.
int WaitForExit(pid_t pid)
{
    int status = SIGKILL;
    ModFunc::PumpEventsUntil([&] {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // waitpid returns 0 while the child runs, so pumping goes on; it ends when the child is
        // reaped or waitpid fails for a reason other than an interrupt.
        return done == pid || (done < 0 && errno != EINTR);
    });
    return status;
}

QString ExitDescription(int status)
{
    if (WIFSIGNALED(status)) return QStringLiteral("解压程序被信号 %1 终止。").arg(WTERMSIG(status));
    return QStringLiteral("解压程序未能完成解压，退出代码：%1。").arg(WEXITSTATUS(status));
}

}  // namespace

bool Decompress(const QString& sExtractor, const QString& sArchive, const QString& sDest, bool bDelete,
                bool bShowMsg)
{
    // Returns false so that each check can end with return fail(...).
    auto fail = [bShowMsg](const QString& text, const QString& title) {
        if (bShowMsg) ModFunc::MsgBox(text, title);
        return false;
    };
    const QFileInfo archive(sArchive);
    if (sArchive.isEmpty() || !archive.isFile())
        return fail(QStringLiteral("需要解压的文件不存在！\r\n") + sArchive, kAppTitle);
    if (archive.size() == 0)
        return fail(QStringLiteral("需要解压的文件大小为0字节，无法解压！\r\n") + sArchive, kAppTitle);
    if (!QFileInfo(sExtractor).isFile()) return false;

    // Each path is a separate argv entry, so blanks in it need no quoting.
    const pid_t pid = ModProcess::StartProcess({sExtractor, "x", "-o+", "-inul", sArchive, sDest});
    if (pid < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)), kFailedTitle);
    const int status = WaitForExit(pid);
    // Ending on a signal counts as failure, and so does a nonzero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(ExitDescription(status), kFailedTitle);

    // An archive that is already gone is not a failure.
    if (bDelete && QFile::exists(sArchive) && !QFile::remove(sArchive))
        return fail(QStringLiteral("无法删除 ") + sArchive, kFailedTitle);
    return true;
}

}  // namespace ModZip
