#pragma once
// Runs the SQL text of a "GetData" call against one account set, read-only
// and within limits of time and size, so no query can hold a worker, the
// memory or a stopping simulator for long.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tallysim {

struct QueryLimits {
    std::chrono::milliseconds timeout{std::chrono::seconds(10)};
    std::size_t maxResultBytes = std::size_t{64} << 20;  // of the rows' JSON text
};

// The rows' JSON text: an array of objects keyed by column name, integers
// and reals as numbers, text as strings, NULL as null, blobs as upper-case
// hex text. Throws SqlError for anything but exactly one read-only
// statement, with the database's message for SQL errors, and with a plain
// reason when the query outlasts its time, its result outgrows the size
// limit or stopping turns true.
std::string RunReadOnlyQuery(const std::filesystem::path& file, std::string_view sql, const QueryLimits& limits,
                             const std::atomic<bool>& stopping);

}  // namespace tallysim
