#pragma once

#include <string>

// Unpacks every entry of an archive (zip, 7z, tar with its compressions, rar,
// cpio and the other archive formats libarchive reads) below a destination
// folder, replacing existing files. Only files, folders and links that stay
// inside the destination are accepted: absolute paths, "..", links leading
// out, device nodes, FIFOs and sockets are refused, as are empty files and
// input without entries. The first problem of any kind stops the extraction,
// every entry the run made is removed again and every file it replaced put
// back, so the destination is as it was; error then says what went wrong.
bool ExtractArchive(const std::string& archive, const std::string& dest, std::string& error);
