#include "ShellRun.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "TempDir.h"

namespace tallyprobe {

namespace {

constexpr int kLimitMs = 30000;

ShellRun Run(const QStringList& arguments, const std::string& input) {
    const tallygate::test::TempDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "CURL_HOME"}) {
        environment.remove(QString::fromLatin1(name));
    }
    // An empty home: no .curlrc of the user changes the request.
    const QString homePath = QString::fromStdString(home.path().string());
    environment.insert(QStringLiteral("HOME"), homePath);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath);
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), arguments);
    ShellRun run;
    if (!shell.waitForStarted(kLimitMs)) return run;
    shell.write(input.data(), static_cast<qint64>(input.size()));
    shell.closeWriteChannel();
    if (!shell.waitForFinished(kLimitMs)) {
        shell.kill();
        shell.waitForFinished();
        return run;
    }
    run.exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    run.out = shell.readAllStandardOutput().toStdString();
    run.err = shell.readAllStandardError().toStdString();
    return run;
}

}  // namespace

ShellRun RunShell(const std::string& line) { return Run({QStringLiteral("-c"), QString::fromStdString(line)}, {}); }

ShellRun RunShellFromInput(const std::string& line) { return Run({}, line + "\n"); }

}  // namespace tallyprobe
