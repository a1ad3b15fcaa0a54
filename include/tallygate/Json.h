#pragma once
// JSON values as the library hands them out: objects keep their members in
// insertion order. "No object" is a null value.
#include <nlohmann/json.hpp>

namespace tallygate {
using Json = nlohmann::ordered_json;
}
