#include "ModMain.h"

#include "CIni.h"
#include "ModFunc.h"
#include "ModInstall.h"
#include "ModProcess.h"
#include "ModSign.h"
#include "ModZip.h"
#include "frmMain.h"
#include "InstallFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ModMain {

namespace {

const QString kTipTitle = QStringLiteral("提示信息");
const QString kDownloadFailed = QStringLiteral("下载失败！请稍后重试……");
const QString kUpToDate = QStringLiteral("本地已是最新版本！");
const QString kBadSignature = QStringLiteral("升级包签名校验失败！");
const QString kErrorPrefix = QStringLiteral("错误信息：");
const QString kCleanUpArg = QStringLiteral("destory");
const QString kWorkingSuffix = QStringLiteral("_tmp");
// A minisign signature is a few hundred bytes.
constexpr qint64 kMaxSignatureSize = 64 * 1024;

struct Settings {
    QString Caption;
    QString ProgramExeName;
    QString UpgradeXmlUrl;
    QString UpgradePkgUrl;
    bool ShowTip = false;
    QString PublicKey;
    qint64 MaxXmlSize = 0;
    qint64 MaxPkgSize = 0;
};

// A size limit of the INI file: a positive number of bytes, otherwise the
// default, which is also written into the file when the key is missing.
qint64 SizeLimit(CIni& ini, const QString& sKey, qint64 iDefault)
{
    const double value = LeadingNumber(ini.GetVal(QStringLiteral("Main"), sKey, QString::number(iDefault)));
    return value >= 1 && value <= 9e18 ? static_cast<qint64>(value) : iDefault;
}

Settings ReadSettings(const QString& sIniFile)
{
    CIni ini;
    ini.setIniFileName(sIniFile);
    const QString main = QStringLiteral("Main");
    Settings s;
    s.Caption = ini.GetVal(main, "Caption", "");
    s.ProgramExeName = ini.GetVal(main, "ProgramExeName", "");
    s.UpgradeXmlUrl = ini.GetVal(main, "UpgradeXmlUrl", "");
    s.UpgradePkgUrl = ini.GetVal(main, "UpgradePkgUrl", "");
    // Read only so that the key is present in the file; no step depends on it.
    ini.GetVal(main, "AfterLogin", "");
    s.ShowTip = LeadingNumber(ini.GetVal(main, "ShowTip", "")) != 0;
    s.PublicKey = ini.GetVal(main, "PublicKey", "");
    // The description is fetched at every start of the program it serves,
    // unsigned; neither it nor the package may fill the disk.
    s.MaxXmlSize = SizeLimit(ini, "MaxXmlSize", 1 << 20);
    s.MaxPkgSize = SizeLimit(ini, "MaxPkgSize", qint64(1) << 30);
    return s;
}

// Held for the life of a run: a second start of the same executable file
// finds it taken and leaves. The lock vanishes with the process, however it
// ends, and the working copy, being another file, has a lock of its own.
class InstanceLock {
public:
    explicit InstanceLock(const QString& sExePath)
        : m_fd(::open(QFile::encodeName(sExePath).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~InstanceLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool Acquired() const { return m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

private:
    int m_fd;
};

class UpdateRun {
public:
    UpdateRun(const QString& sExePath, Settings settings)
        : m_folder(QFileInfo(sExePath).absolutePath()),
          m_baseName(BaseName(sExePath)),
          m_s(std::move(settings))
    {
    }

    bool IsWorkingCopy() const { return m_baseName.toLower().endsWith(kWorkingSuffix); }

    void LaunchRun() const
    {
        const QString copy = Path(m_baseName + kWorkingSuffix + ModProcess::kExeSuffix);
        fs::remove(copy.toStdString());
        fs::copy_file(Path(m_baseName + ModProcess::kExeSuffix).toStdString(), copy.toStdString(),
                      fs::copy_options::overwrite_existing);
        ModProcess::RunExe(ModProcess::QuoteArgument(copy));
    }

    void WorkingRun() const
    {
        PrepareWorkFolder();
        const QString published = Path("temp/update.xml");
        if (!Download(m_s.UpgradeXmlUrl, published, m_s.MaxXmlSize)) {
            Tip(kDownloadFailed, kTipTitle);
        } else if (const QString version = XmlVal(published, "ver");
                   !UpdateDue(XmlVal(Path("update.xml"), "ver"), version)) {
            Tip(kUpToDate, kTipTitle);
        } else {
            if (FetchPackage(version)) {
                Confirm(version, XmlVal(published, "content"));
                Install();
            }
            Restart();
        }
        HandBack();
    }

    void CleanUpRun() const
    {
        ModFunc::Delay(1000);
        fs::remove(Path(m_baseName + kWorkingSuffix + ModProcess::kExeSuffix).toStdString());
        fs::remove_all(Path("temp").toStdString());
    }

    void Tip(const QString& sText, const QString& sTitle) const
    {
        if (m_s.ShowTip) ModFunc::MsgBox(sText, sTitle);
    }

private:
    static QString BaseName(const QString& sExePath)
    {
        QString name = QFileInfo(sExePath).fileName();
        name.chop(QString::fromLatin1(ModProcess::kExeSuffix).size());
        return name;
    }

    QString Path(const QString& sRelative) const { return m_folder + u'/' + sRelative; }

    // Nothing left over from an earlier, interrupted run may end up in the
    // installation, so the working folder starts empty.
    void PrepareWorkFolder() const
    {
        fs::remove_all(Path("temp").toStdString());
        fs::create_directory(Path("temp").toStdString());
    }

    static bool Download(const QString& sUrl, const QString& sFile, qint64 iMaxBytes)
    {
        return ModFunc::DownloadFile(sUrl, sFile, iMaxBytes) && QFileInfo::exists(sFile);
    }

    // A description over the size limit counts as one that cannot be read.
    QString XmlVal(const QString& sXmlFile, const QString& sNode) const
    {
        if (QFileInfo(sXmlFile).size() > m_s.MaxXmlSize) return {};
        return ModFunc::GetXmlVal(sXmlFile, sNode);
    }

    // Downloads the package, checks its signature and unpacks it into the
    // working folder. Only an authentic package of the published version,
    // completely unpacked, counts.
    bool FetchPackage(const QString& sVersion) const
    {
        const QString package = Path("temp/updatepkg.rar");
        if (!Download(m_s.UpgradePkgUrl, package, m_s.MaxPkgSize)) {
            Tip(kDownloadFailed, kTipTitle);
            return false;
        }
        if (!Authentic(package, sVersion)) {
            Tip(kBadSignature, kTipTitle);
            return false;
        }
        return ModZip::Decompress(Path(ModZip::kExtractorName), package, Path("temp"), true, m_s.ShowTip);
    }

    // The signature names the version it was made for, so an old package
    // signed by the same key cannot be replayed as this one.
    bool Authentic(const QString& sPackage, const QString& sVersion) const
    {
        const QString signature = sPackage + ".minisig";
        const bool ok = !m_s.PublicKey.isEmpty() && Download(m_s.UpgradePkgUrl + ".minisig", signature, kMaxSignatureSize)
            && ModSign::VerifyMinisign(sPackage, signature, m_s.PublicKey, sVersion);
        // The signature must not be installed along with the package.
        QFile::remove(signature);
        return ok;
    }

    void Confirm(const QString& sVersion, const QString& sContent) const
    {
        frmMain window(m_s.Caption);
        window.setNewVersion(sVersion);
        window.setContent(sContent);
        window.exec();
    }

    void Install() const
    {
        ModProcess::KillProcess(m_s.ProgramExeName + ModProcess::kExeSuffix);
        QCoreApplication::processEvents();
        QString error;
        if (!ModInstall::InstallTree(Path("temp").toStdString(), m_folder.toStdString(), error)) {
            Tip(kErrorPrefix + error, m_s.Caption);
            return;
        }
        RegisterLibraries();
    }

    void RegisterLibraries() const
    {
        const QStringList files = QDir(Path("temp")).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QString& file : files) {
            if (file.toLower().endsWith(".dll"))
                ModProcess::RunExe("regsvr32 -s " + ModProcess::QuoteArgument(Path(file)));
        }
    }

    void Restart() const
    {
        const QString program = Path(m_s.ProgramExeName + ModProcess::kExeSuffix);
        if (!m_s.ProgramExeName.isEmpty() && QFileInfo::exists(program))
            ModProcess::RunExe(ModProcess::QuoteArgument(program));
    }

    void HandBack() const
    {
        const QString installed = Path(m_baseName.chopped(kWorkingSuffix.size()) + ModProcess::kExeSuffix);
        ModProcess::RunExe(ModProcess::QuoteArgument(installed) + u' ' + kCleanUpArg);
    }

    QString m_folder;
    QString m_baseName;
    Settings m_s;
};

}  // namespace

double LeadingNumber(const QString& sText)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*([+-]?)(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"));
    const QRegularExpressionMatch m = number.match(sText);
    if (!m.hasMatch()) return 0;
    const QByteArray digits = (m.captured(2) + m.captured(3)).toLatin1();
    double value = 0;
    std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
    return m.captured(1) == u'-' ? -value : value;
}

bool UpdateDue(const QString& sInstalled, const QString& sPublished)
{
    if (sPublished.isEmpty() || sPublished == sInstalled) return false;
    if (sInstalled.isEmpty()) return true;
    const QStringList installed = sInstalled.split(u'.');
    const QStringList published = sPublished.split(u'.');
    for (qsizetype i = 0; i < std::min(installed.size(), published.size()); ++i) {
        const double mine = LeadingNumber(installed[i]);
        const double theirs = LeadingNumber(published[i]);
        if (mine != theirs) return theirs > mine;
    }
    return published.size() > installed.size();
}

int Main(const QString& sExePath, const QStringList& sArgs)
{
    // A packaged installation is the package manager's to update: not even
    // the settings file may be written there.
    const QString folder = QFileInfo(sExePath).absolutePath();
    if (tallygate::IsPackageManaged(QFile::encodeName(folder).toStdString())) {
        std::fprintf(stderr,
                     "Upgrader: %s belongs to the package manager or is not writable by this user; "
                     "update the program with the package manager\n",
                     QFile::encodeName(folder).constData());
        return 1;
    }
    InstanceLock lock(sExePath);
    if (!lock.Acquired()) return 0;
    const Settings settings = ReadSettings(folder + "/Upgrader.ini");
    const UpdateRun run(sExePath, settings);
    try {
        // Whichever run comes first after an install was cut short puts
        // the installation back in order.
        ModInstall::RecoverInstall(folder.toStdString());
        if (run.IsWorkingCopy()) {
            run.WorkingRun();
        } else if (sArgs.join(u' ') == kCleanUpArg) {
            run.CleanUpRun();
        } else {
            run.LaunchRun();
        }
        return 0;
    } catch (const std::exception& e) {
        run.Tip(kErrorPrefix + QString::fromLocal8Bit(e.what()), settings.Caption);
        return 1;
    }
}

}  // namespace ModMain
