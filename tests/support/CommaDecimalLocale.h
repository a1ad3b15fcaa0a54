#pragma once
// Switches the test process to a locale whose decimal separator is a comma
// (German), compiled for the test from the system's locale sources into a
// folder of its own, and back to "C" afterwards.
#include "TempDir.h"

namespace tallygate::test {

class CommaDecimalLocale {
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

private:
    TempDir folder_;
};

}  // namespace tallygate::test
