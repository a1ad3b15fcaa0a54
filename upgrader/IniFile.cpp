/*
 * Holds an INI file as its list of text lines, so a save writes comments, blank lines and
 * untouched entries back as they were read. Lookups first find a section's range of lines, then a
 * key inside it. Names match without regard to case, and the first matching section and first
 * matching key win.
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

// A carriage return counts as blank too: the last line of a file may end in
// one without its line feed, and writing the file back turns that into a
// CR LF line break, so a value read with it would change with the next write.
QString TrimBlanks(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; };
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return text.mid(first, last - first).toString();
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// After trimming, the line must start with '[' and hold a ']'; text after the ']' is ignored, so "
// [ Main ] ;x" names "Main".
std::optional<QString> SectionName(const QString& line)
{
    const QString trimmed = TrimBlanks(line);
    const qsizetype close = trimmed.indexOf(u']');
    if (!trimmed.startsWith(u'[') || close < 0) return std::nullopt;
    return TrimBlanks(QStringView(trimmed).mid(1, close - 1));
}

struct Entry {
    QString key;
    QString value;
};

// The key ends at the first '=', so a value may itself contain '='; a line without '=', or whose
// key starts with ';', is no entry.
std::optional<Entry> KeyEntry(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return std::nullopt;
    const QString key = TrimBlanks(QStringView(line).left(eq));
    if (key.startsWith(u';')) return std::nullopt;
    return Entry{key, TrimBlanks(QStringView(line).mid(eq + 1))};
}

}  // namespace

IniFile IniFile::Load(const QString& path)
{
    IniFile ini;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return ini;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    // One CR LF anywhere makes every line be written back with CR LF.
    if (text.contains(QStringLiteral("\r\n"))) ini.m_eol = QStringLiteral("\r\n");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ini.m_lines = text.split(u'\n');
    // Drops the empty piece after a final line break: a file of a, break, b, break gives two
    // lines, and Save restores the break after the last.
    if (!ini.m_lines.isEmpty() && ini.m_lines.last().isEmpty()) ini.m_lines.removeLast();
    return ini;
}

std::optional<IniFile::Range> IniFile::FindSection(const QString& section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const auto name = SectionName(m_lines[i]);
        if (!name || !SameName(*name, section)) continue;
        // The range runs from the header to the next header or the end, so blank and comment lines
        // belong to the section above them.
        qsizetype end = i + 1;
        while (end < m_lines.size() && !SectionName(m_lines[end])) ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<qsizetype> IniFile::FindKey(const Range& range, const QString& key) const
{
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const auto entry = KeyEntry(m_lines[i]);
        if (entry && SameName(entry->key, key)) return i;
    }
    return std::nullopt;
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const
{
    const auto range = FindSection(section);
    if (!range) return std::nullopt;
    const auto line = FindKey(*range, key);
    if (!line) return std::nullopt;
    return KeyEntry(m_lines[*line])->value;
}

QStringList IniFile::Sections() const
{
    QStringList names;
    for (const QString& line : m_lines) {
        const auto name = SectionName(line);
        if (name && !names.contains(*name, Qt::CaseInsensitive)) names.append(*name);
    }
    return names;
}

QStringList IniFile::Keys(const QString& section) const
{
    QStringList keys;
    const auto range = FindSection(section);
    if (!range) return keys;
    for (qsizetype i = range->header + 1; i < range->end; ++i) {
        const auto entry = KeyEntry(m_lines[i]);
        if (entry && !keys.contains(entry->key, Qt::CaseInsensitive)) keys.append(entry->key);
    }
    return keys;
}

void IniFile::SetValue(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + u'=' + value;
    // A missing section is appended with its key at the end of the file; a found key's whole line
    // is replaced, losing its spacing and old spelling.
    auto range = FindSection(section);
    if (!range) {
        m_lines.append(u'[' + section + u']');
        m_lines.append(line);
        return;
    }
    if (const auto existing = FindKey(*range, key)) {
        m_lines[*existing] = line;
        return;
    }
    // New keys go after the section's last entry, not after the blank lines
    // that separate it from the next section.
    qsizetype at = range->end;
    while (at > range->header + 1 && TrimBlanks(m_lines[at - 1]).isEmpty()) --at;
    // Example: header at 0, entries at 1 and 2, a blank line at 3 and the next header at 4 give an
    // end of 4; the walk stops at 3, where the key goes.
    m_lines.insert(at, line);
}

void IniFile::RemoveKey(const QString& section, const QString& key)
{
    const auto range = FindSection(section);
    if (!range) return;
    if (const auto line = FindKey(*range, key)) m_lines.removeAt(*line);
}

bool IniFile::Save(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QString text;
    for (const QString& line : m_lines) text += line + m_eol;
    file.write(text.toUtf8());
    // Returns false when opening, writing or committing fails, and the old file then stays as it
    // was; CIni ignores the result.
    return file.commit();
}
