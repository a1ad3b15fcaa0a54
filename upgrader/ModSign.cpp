#include "ModSign.h"

#include <QFile>
#include <QStringList>

#include <array>
#include <optional>
#include <sodium.h>

namespace ModSign {

namespace {

constexpr size_t kAlgBytes = 2;
constexpr size_t kKeyIdBytes = 8;
constexpr size_t kKeyBytes = crypto_sign_PUBLICKEYBYTES;
constexpr size_t kSigBytes = crypto_sign_BYTES;
const QString kTrustedPrefix = QStringLiteral("trusted comment: ");

struct PublicKey {
    QByteArray keyId;
    QByteArray key;
};

struct Signature {
    QByteArray algorithm;
    QByteArray keyId;
    QByteArray signature;
    QByteArray trustedComment;
    QByteArray globalSignature;
};

std::optional<QByteArray> DecodeBase64(const QString& text, size_t expected)
{
    QByteArray out(static_cast<qsizetype>(expected), '\0');
    const QByteArray in = text.trimmed().toLatin1();
    size_t length = 0;
    const int rc = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), expected, in.constData(),
                                     static_cast<size_t>(in.size()), nullptr, &length, nullptr,
                                     sodium_base64_VARIANT_ORIGINAL);
    if (rc != 0 || length != expected) return std::nullopt;
    return out;
}

std::optional<PublicKey> ParsePublicKey(const QString& text)
{
    const auto raw = DecodeBase64(text, kAlgBytes + kKeyIdBytes + kKeyBytes);
    if (!raw || !raw->startsWith("Ed")) return std::nullopt;
    return PublicKey{raw->mid(kAlgBytes, kKeyIdBytes), raw->mid(kAlgBytes + kKeyIdBytes)};
}

// Lines: untrusted comment, signature, trusted comment, global signature.
std::optional<Signature> ReadSignature(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QStringList lines = QString::fromUtf8(file.readAll()).remove(u'\r').split(u'\n');
    if (lines.size() < 4 || !lines[2].startsWith(kTrustedPrefix)) return std::nullopt;
    const auto sig = DecodeBase64(lines[1], kAlgBytes + kKeyIdBytes + kSigBytes);
    const auto global = DecodeBase64(lines[3], kSigBytes);
    if (!sig || !global) return std::nullopt;
    return Signature{sig->left(kAlgBytes), sig->mid(kAlgBytes, kKeyIdBytes), sig->mid(kAlgBytes + kKeyIdBytes),
                     lines[2].mid(kTrustedPrefix.size()).toUtf8(), *global};
}

bool VerifyDetached(const QByteArray& signature, const QByteArray& message, const QByteArray& key)
{
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData()))
        == 0;
}

std::optional<QByteArray> Blake2b512(QFile& file)
{
    crypto_generichash_state state;
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_init(&state, nullptr, 0, static_cast<size_t>(hash.size()));
    std::array<char, 1 << 16> block;
    qint64 got = 0;
    while ((got = file.read(block.data(), block.size())) > 0)
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(block.data()),
                                  static_cast<unsigned long long>(got));
    if (got < 0) return std::nullopt;
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), static_cast<size_t>(hash.size()));
    return hash;
}

// The message the signature covers: the file for "Ed", its hash for "ED".
std::optional<QByteArray> SignedMessage(const QString& path, const QByteArray& algorithm)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (algorithm == "ED") return Blake2b512(file);
    if (algorithm == "Ed") return file.readAll();
    return std::nullopt;
}

}  // namespace

bool VerifyMinisign(const QString& sFile, const QString& sSigFile, const QString& sPublicKey)
{
    if (sodium_init() < 0) return false;
    const auto key = ParsePublicKey(sPublicKey);
    const auto sig = ReadSignature(sSigFile);
    if (!key || !sig || sig->keyId != key->keyId) return false;
    const auto message = SignedMessage(sFile, sig->algorithm);
    return message && VerifyDetached(sig->signature, *message, key->key)
        && VerifyDetached(sig->globalSignature, sig->signature + sig->trustedComment, key->key);
}

}  // namespace ModSign
