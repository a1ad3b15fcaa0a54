#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The INI text of one file, with the lookup rules of the Windows profile
// functions: section and key names compare without regard to case, the first
// of duplicate sections or keys wins, and spaces, tabs and carriage returns
// around names and values do not count. Lines it does not understand (comments, stray text)
// are kept as they are when the file is written back.
class IniFile {
public:
    // A missing or unreadable file reads as an empty one.
    static IniFile Load(const QString& path);

    std::optional<QString> Value(const QString& section, const QString& key) const;
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;

    // Adds the section and the key when they are missing.
    void SetValue(const QString& section, const QString& key, const QString& value);
    void RemoveKey(const QString& section, const QString& key);

    // Replaces the file in one step: the new text goes to a temporary file
    // that is synced and renamed over the old one, so a crash leaves either
    // the old file or the new one, never a mixture.
    bool Save(const QString& path) const;

private:
    struct Range {
        qsizetype header;  // index of the "[section]" line
        qsizetype end;     // one past the section's last line
    };
    std::optional<Range> FindSection(const QString& section) const;
    std::optional<qsizetype> FindKey(const Range& range, const QString& key) const;

    QStringList m_lines;
    QString m_eol = QStringLiteral("\n");
};
