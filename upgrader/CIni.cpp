/*
 * Implements CIni on IniFile: every call loads the file named by m_iniFileName afresh, and each
 * changing call saves it straight back, so only the file name lasts between calls.
 */
#include "CIni.h"

#include "IniFile.h"

namespace {

// The profile read buffer holds 255 characters including the terminating NUL.
constexpr qsizetype kReadBufferChars = 255;

// Counts code points rather than UTF-16 units; a value of 300 characters keeps its first 254,
// while one of 254 is returned whole.
QString CutToBuffer(const QString& value)
{
    const QList<uint> chars = value.toUcs4();
    if (chars.size() < kReadBufferChars) return value;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), kReadBufferChars - 1);
}

// Profile values lose their spaces at both ends (spaces only, not tabs or
// other white space).
QString TrimSpaces(QString text)
{
    while (text.startsWith(u' ')) text.remove(0, 1);
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}

// Copies names into out and returns its last index, so an empty list gives -1.
qint16 LastIndex(QStringList& out, const QStringList& names)
{
    out = names;
    return static_cast<qint16>(names.size() - 1);
}

}  // namespace

QString CIni::IniFileName() const
{
    return m_iniFileName;
}

void CIni::setIniFileName(const QString& vNewValue)
{
    m_iniFileName = vNewValue;
}

void CIni::WriteVal(const QString& keyFather, const QString& keySub, const QString& lpVal)
{
    IniFile ini = IniFile::Load(m_iniFileName);
    ini.SetValue(keyFather, keySub, lpVal);
    ini.Save(m_iniFileName);
}

QString CIni::GetVal(const QString& keyFather, const QString& keySub, const QString& v_df)
{
    const auto stored = IniFile::Load(m_iniFileName).Value(keyFather, keySub);
    // Cutting comes before removing NULs and trimming, so NULs and edge spaces count toward the
    // 254 characters.
    QString value = CutToBuffer(stored.value_or(QString()));
    value.remove(QChar(0));
    value = TrimSpaces(value);
    // A value of only spaces counts as missing and is overwritten in the file with v_df.
    if (!value.isEmpty()) return value;
    WriteVal(keyFather, keySub, v_df);
    return v_df;
}

qint16 CIni::GetAllMainKey(QStringList& SectionArry) const
{
    return LastIndex(SectionArry, IniFile::Load(m_iniFileName).Sections());
}

qint16 CIni::GetAllSubKey(QStringList& subKeys, const QString& keyFather) const
{
    return LastIndex(subKeys, IniFile::Load(m_iniFileName).Keys(keyFather));
}

void CIni::DeleteSubKey(const QString& keyFather, const QString& keySub)
{
    IniFile ini = IniFile::Load(m_iniFileName);
    ini.RemoveKey(keyFather, keySub);
    ini.Save(m_iniFileName);
}

void CIni::DeleteAllSubKeys(const QString& keyFather)
{
    QStringList keys;
    // Each key is removed by its own load and save of the file.
    GetAllSubKey(keys, keyFather);
    for (const QString& key : keys) DeleteSubKey(keyFather, key);
}
