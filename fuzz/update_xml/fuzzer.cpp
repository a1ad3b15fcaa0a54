// The updater's reading of an update description with any file: the values
// it takes from it, and the version rule over them, which never calls both
// of two versions newer than the other.
#include <ModFunc.h>
#include <ModMain.h>

#include "FuzzSupport.h"

using namespace tallygate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchDir scratch;
    const std::filesystem::path path = scratch.path() / "update.xml";
    fuzz::WriteFile(path, fuzz::TextOf(data, size));
    const QString file = QString::fromStdString(path.string());
    const QString version = ModFunc::GetXmlVal(file, QStringLiteral("ver"));
    ModFunc::GetXmlVal(file, QStringLiteral("content"));
    for (const QString& installed : {QString(), QStringLiteral("1.0"), QStringLiteral("2.1.0.3")}) {
        fuzz::Require(!(ModMain::UpdateDue(installed, version) && ModMain::UpdateDue(version, installed)),
                      "of two versions at most one is newer");
    }
    fuzz::Require(!ModMain::UpdateDue(version, version), "a version is not newer than itself");
    return 0;
}
