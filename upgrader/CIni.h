#pragma once

#include <QString>
#include <QStringList>

// The updater's INI access. Each call reads or writes the file anew and keeps
// nothing in memory, so two programs sharing the file see each other's writes.
// Failures are not reported: an unreadable file reads as empty and a failed
// write goes unnoticed, as the callers expect of profile functions.
class CIni {
public:
    QString IniFileName() const;
    void setIniFileName(const QString& vNewValue);

    void WriteVal(const QString& keyFather, const QString& keySub, const QString& lpVal);
    // Trimmed value, at most 254 characters. A missing or blank value is
    // replaced in the file by v_df, which is also returned.
    QString GetVal(const QString& keyFather, const QString& keySub, const QString& v_df);
    // Both listings return the number of names minus one (-1 for none).
    qint16 GetAllMainKey(QStringList& SectionArry) const;
    qint16 GetAllSubKey(QStringList& subKeys, const QString& keyFather) const;
    void DeleteSubKey(const QString& keyFather, const QString& keySub);
    void DeleteAllSubKeys(const QString& keyFather);

private:
    QString m_iniFileName;
};
