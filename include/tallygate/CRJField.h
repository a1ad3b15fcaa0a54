#pragma once
#include <tallygate/Export.h>
#include <string>

#include <tallygate/Variant.h>

namespace tallygate {

// One name/value pair of a custdata record.
class TALLYGATE_API CRJField {
public:
    CRJField();

    std::string Name;
    Variant Value{std::string()};
};

}  // namespace tallygate
