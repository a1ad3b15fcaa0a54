/*
 * Finds the .txt samples in the eg folder, reads one as text, and builds a menu whose entries hand
 * the chosen base name back to the caller. ListSamples feeds both the menu and its captions. The
 * names the menu passes on are the same ones ReadSample takes.
 */
#include "Samples.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMenu>

namespace tallyprobe {

namespace {

QDir SampleFolder(const QString& programFolder) { return QDir(QDir(programFolder).filePath(QStringLiteral("eg"))); }

constexpr int kExtensionLength = 4;  // ".txt"

}  // namespace

QStringList ListSamples(const QString& programFolder) {
    // The folder's own order is arbitrary on Linux; QDir matches "*.txt" in
    // any letter case.
    const QStringList files = SampleFolder(programFolder)
                                  .entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Readable,
                                             QDir::Name | QDir::IgnoreCase);
    QStringList names;
    // Strips the four-character extension, so "order.txt" gives "order".
    for (const QString& file : files) names << file.left(file.size() - kExtensionLength);
    return names;
}

std::string ReadSample(const QString& programFolder, const QString& name) {
    QFile file(SampleFolder(programFolder).filePath(name + QStringLiteral(".txt")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    // Drops a leading UTF-8 byte-order mark (EF BB BF), so the text starts with its first real
    // character.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return bytes.toStdString();
}

QString SampleCaption(int n, const QString& name) {
    // A "0" goes in front before the last two digits are kept: 7 gives "07", and 123 gives "0123"
    // and then "23".
    return QStringLiteral("eg") + (QStringLiteral("0") + QString::number(n)).right(2) + QStringLiteral(".") + name;
}

void BuildSampleMenu(QMenu& menu, const QString& programFolder, const std::function<void(const QString&)>& onChosen) {
    // Rebuilding removes the old entries first; the menu owns them and deletes them, and their
    // connections go with them.
    menu.clear();
    menu.setObjectName(QStringLiteral("mnuCustDataEg"));
    menu.setTitle(QStringLiteral("CustData例子"));
    // The placeholder is always the first action, which is why PopUpSamples needs more than one
    // action before it shows the menu.
    QAction* placeholder = menu.addAction(QString());
    placeholder->setObjectName(QStringLiteral("mnuEg_0"));
    const QStringList names = ListSamples(programFolder);
    for (int n = 1; n <= names.size(); ++n) {
        const QString& name = names[n - 1];
        QAction* entry = menu.addAction(SampleCaption(n, name));
        entry->setObjectName(QStringLiteral("mnuEg_%1").arg(n));
        entry->setData(name);
        QObject::connect(entry, &QAction::triggered, &menu, [onChosen, name] { onChosen(name); });
    }
    placeholder->setVisible(names.isEmpty());
}

void PopUpSamples(QMenu& menu) {
    if (menu.actions().size() > 1) menu.popup(QCursor::pos());
}

}  // namespace tallyprobe
