// The updater's INI reading and writing with any file: every name it lists
// has a value, CIni's readers hold, and writing one value back leaves every
// other value of the file as it was.
#include <map>
#include <utility>

#include <CIni.h>
#include <IniFile.h>

#include "FuzzSupport.h"

using namespace tallygate;

namespace {

using Values = std::map<std::pair<QString, QString>, QString>;

// Every section and key the file lists, with its value.
Values AllValues(const IniFile& ini) {
    Values values;
    for (const QString& section : ini.Sections()) {
        for (const QString& key : ini.Keys(section)) {
            const std::optional<QString> value = ini.Value(section, key);
            fuzz::Require(value.has_value(), "every listed key has a value");
            // Names are stored lowercased, so names that differ only in case become one entry and
            // the later one's value wins.
            values[{section.toLower(), key.toLower()}] = *value;
        }
    }
    return values;
}

// The first listed section and key, or new ones.
std::pair<QString, QString> SomeName(const IniFile& ini) {
    const QStringList sections = ini.Sections();
    // With no sections, a new section and key are written, so the rewrite checks adding a value
    // rather than replacing one.
    if (sections.isEmpty()) return {QStringLiteral("Fuzz"), QStringLiteral("Key")};
    const QStringList keys = ini.Keys(sections.first());
    // A section without keys gets a new key under it.
    return {sections.first(), keys.isEmpty() ? QStringLiteral("Key") : keys.first()};
}

void CheckRewrite(const QString& file) {
    IniFile ini = IniFile::Load(file);
    Values before = AllValues(ini);
    const auto [section, key] = SomeName(ini);
    const QString written = QStringLiteral("fuzz value");
    ini.SetValue(section, key, written);
    fuzz::Require(ini.Save(file), "the file can be written back");
    const IniFile reread = IniFile::Load(file);
    fuzz::Require(reread.Value(section, key) == written, "a written value reads back");
    const Values after = AllValues(reread);
    // The expectation is the old values with the written one replacing or adding its entry, in the
    // lowercase form AllValues uses.
    before[{section.toLower(), key.toLower()}] = written;
    // Only names present before are checked, so names that appear after the save are allowed.
    for (const auto& [name, value] : before) {
        const auto now = after.find(name);
        fuzz::Require(now != after.end() && now->second == value, "writing one value keeps the others");
    }
}

void CheckProfileReaders(const QString& file) {
    CIni ini;
    ini.setIniFileName(file);
    QStringList sections;
    const qint16 lastSection = ini.GetAllMainKey(sections);
    // GetAllMainKey must return the index of its last name: 3 sections give 2, none give -1.
    fuzz::Require(lastSection == sections.size() - 1, "GetAllMainKey counts its names");
    for (const QString& section : sections) {
        QStringList keys;
        fuzz::Require(ini.GetAllSubKey(keys, section) == keys.size() - 1, "GetAllSubKey counts its names");
        for (const QString& key : keys) {
            const QString value = ini.GetVal(section, key, QStringLiteral("default"));
            // Because the default is non-empty, an empty result fails here whether or not the key
            // was found.
            fuzz::Require(!value.isEmpty() && value.size() <= 254 * 2, "GetVal gives a value within the buffer");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // There is one scratch folder per process, reused by every input.
    static const fuzz::ScratchDir scratch;
    const std::filesystem::path path = scratch.path() / "Upgrader.ini";
    const QString file = QString::fromStdString(path.string());
    fuzz::WriteFile(path, fuzz::TextOf(data, size));
    CheckRewrite(file);
    // The file is written again from the input because CheckRewrite saved over it.
    fuzz::WriteFile(path, fuzz::TextOf(data, size));
    CheckProfileReaders(file);
    return 0;
}
