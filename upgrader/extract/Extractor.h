#pragma once

#include <string>

// Unpacks every entry of an archive in any format libarchive reads (zip, 7z,
// tar with its compressions, rar, ...) below a destination folder, replacing
// existing files. Entries with absolute paths or "..", and links that would
// lead out of the destination, are refused. The first problem of any kind
// stops the extraction; error then says what it was.
bool ExtractArchive(const std::string& archive, const std::string& dest, std::string& error);
