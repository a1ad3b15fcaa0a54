// The updater's Windows-style command-line splitting with any text: the
// arguments it finds, quoted again, split back into the same arguments, and
// any text quoted as one argument comes back whole.
#include <ModProcess.h>

#include "FuzzSupport.h"

using namespace tallygate;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::TextOf(data, size);
    const QString line = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const QStringList args = ModProcess::SplitCommandLine(line);
    QStringList quoted;
    for (const QString& arg : args) quoted.append(ModProcess::QuoteArgument(arg));
    fuzz::Require(ModProcess::SplitCommandLine(quoted.join(u' ')) == args, "quoted arguments split back the same");
    fuzz::Require(ModProcess::SplitCommandLine(ModProcess::QuoteArgument(line)) == QStringList{line},
                  "a quoted text is one argument");
    return 0;
}
