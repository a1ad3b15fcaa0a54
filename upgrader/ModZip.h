#pragma once

#include <QString>

namespace ModZip {

// File name of the extractor program that lies beside the updater.
inline constexpr const char* kExtractorName = "Compress.ZQ";

// Unpacks sArchive into sDest with the extractor sExtractor, keeping the
// window responsive while it runs. True only when the extractor ran and
// reported success; then the archive is deleted when bDelete is set. With
// bShowMsg, failures are explained in message boxes; a missing extractor is
// reported through the result alone.
bool Decompress(const QString& sExtractor, const QString& sArchive, const QString& sDest, bool bDelete,
                bool bShowMsg);

}  // namespace ModZip
