#pragma once

#include <QString>

namespace ModSign {

// True when sSigFile is a minisign signature of sFile made by the key whose
// public half is sPublicKey (the base64 line of a minisign public key), and
// its trusted comment is exactly "version=" followed by sVersion, so that a
// genuine package of another version cannot be passed off as this one.
// Both signature forms are accepted: "ED" over the file's BLAKE2b-512 hash
// and the legacy "Ed" over the file itself. Everything that can be checked
// without the package (form, key id, the signature of the trusted comment,
// the version) is checked before the package is opened, and the package is
// read as a stream in either form.
bool VerifyMinisign(const QString& sFile, const QString& sSigFile, const QString& sPublicKey,
                    const QString& sVersion);

}  // namespace ModSign
