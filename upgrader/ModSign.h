#pragma once

#include <QString>

namespace ModSign {

// True when sSigFile is a minisign signature of sFile, made by the key whose
// public half is sPublicKey (the base64 line of a minisign public key), and
// its trusted comment is intact. Both signature forms are accepted: "Ed"
// over the file itself and "ED" over its BLAKE2b-512 hash.
bool VerifyMinisign(const QString& sFile, const QString& sSigFile, const QString& sPublicKey);

}  // namespace ModSign
