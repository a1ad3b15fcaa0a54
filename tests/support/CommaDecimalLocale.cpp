/*
 * Compiles de_DE.UTF-8 with localedef into a temporary folder, points the C library at it through
 * LOCPATH and selects it for the whole process. It then checks that the decimal point really is a
 * comma. The destructor goes back to "C" and removes LOCPATH.
 */
#include "CommaDecimalLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tallygate::test {

CommaDecimalLocale::CommaDecimalLocale() {
    const std::string target = (folder_.path() / "de_DE.UTF-8").string();
    const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' 2>&1";
    // localedef's messages are merged into its stdout, and any nonzero status stops the test
    // setup.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("localedef cannot build de_DE.UTF-8");
    ::setenv("LOCPATH", folder_.path().c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) throw std::runtime_error("de_DE.UTF-8 cannot be selected");
    // A locale that was selected but still uses a point would make the comma tests pass for
    // nothing.
    if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) throw std::runtime_error("no comma decimals");
}

CommaDecimalLocale::~CommaDecimalLocale() {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
}

}  // namespace tallygate::test
