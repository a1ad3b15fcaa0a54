#pragma once
#include <tallygate/Export.h>
#include <stdexcept>
#include <string>

namespace tallygate {

// Every failure of a component the library relies on (the store, the HTTP
// layer, JSON, a record source) reaches the caller as this exception.
class TALLYGATE_API Error : public std::runtime_error {
public:
    explicit Error(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace tallygate
