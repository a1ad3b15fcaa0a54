#pragma once
#include <string>

#include <tallygate/Variant.h>

namespace tallygate {

// One name/value pair of a custdata record.
class CRJField {
public:
    CRJField();

    std::string Name;
    Variant Value{std::string()};
};

}  // namespace tallygate
