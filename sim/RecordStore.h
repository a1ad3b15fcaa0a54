#pragma once
// Keeps the records that a push action sends, so that "GetData" reads them
// back: one table per action, made on demand.
#include <cstddef>
#include <string_view>

#include <tallygate/Json.h>

#include "Sqlite.h"

namespace tallysim {

// Appends each row (a JSON object) of rows to the table named table,
// creating it and any missing column as TEXT, inside the write transaction
// the caller holds open on db. Strings are stored as they are, null as
// NULL, anything else in its text form. Returns the number of rows written;
// throws SqlError, leaving the caller to roll back.
std::size_t StoreRecords(tallygate::Database& db, std::string_view table, const tallygate::Json& rows);

}  // namespace tallysim
