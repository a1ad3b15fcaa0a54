#pragma once
// Runs the SQL text of a "GetData" call against one account set, read-only.
#include <filesystem>
#include <string_view>

#include <tallygate/Json.h>

namespace tallysim {

// The rows as an array of objects keyed by column name: integers and reals
// as numbers, text as strings, NULL as null, blobs as upper-case hex text.
// Throws SqlError for anything but exactly one read-only statement, and
// with the database's message for SQL errors.
tallygate::Json RunReadOnlyQuery(const std::filesystem::path& file, std::string_view sql);

}  // namespace tallysim
