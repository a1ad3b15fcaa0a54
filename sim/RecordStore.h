#pragma once
// Keeps the records that a push action sends, so that "GetData" reads them
// back: one table per action, made on demand.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include <tallygate/Json.h>

namespace tallysim {

// Appends each row (a JSON object) of rows to the table named table,
// creating it and any missing column as TEXT. Strings are stored as they
// are, null as NULL, anything else in its text form. All rows or none.
// Returns the number of rows stored; throws SqlError.
std::size_t StoreRecords(const std::filesystem::path& file, std::string_view table, const tallygate::Json& rows);

}  // namespace tallysim
