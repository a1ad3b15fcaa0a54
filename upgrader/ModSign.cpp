#include "ModSign.h"

#include <QFile>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <sodium.h>

namespace ModSign {

namespace {

constexpr size_t kAlgBytes = 2;
constexpr size_t kKeyIdBytes = 8;
constexpr size_t kKeyBytes = crypto_sign_PUBLICKEYBYTES;
constexpr size_t kSigBytes = crypto_sign_BYTES;
constexpr size_t kPointBytes = crypto_core_ed25519_BYTES;
// A minisign signature file is four short lines; anything much longer is no
// signature and is not read.
constexpr qint64 kMaxSignatureFile = 4096;
const QString kTrustedPrefix = QStringLiteral("trusted comment: ");
const QByteArray kPrehashed = QByteArrayLiteral("ED");
const QByteArray kLegacy = QByteArrayLiteral("Ed");

const unsigned char* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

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
    if (!raw || !raw->startsWith(kLegacy)) return std::nullopt;
    return PublicKey{raw->mid(kAlgBytes, kKeyIdBytes), raw->mid(kAlgBytes + kKeyIdBytes)};
}

// Lines: untrusted comment, signature, trusted comment, global signature.
std::optional<Signature> ReadSignature(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.read(kMaxSignatureFile + 1);
    if (text.size() > kMaxSignatureFile) return std::nullopt;
    const QStringList lines = QString::fromUtf8(text).remove(u'\r').split(u'\n');
    if (lines.size() < 4 || !lines[2].startsWith(kTrustedPrefix)) return std::nullopt;
    const auto sig = DecodeBase64(lines[1], kAlgBytes + kKeyIdBytes + kSigBytes);
    const auto global = DecodeBase64(lines[3], kSigBytes);
    if (!sig || !global) return std::nullopt;
    return Signature{sig->left(kAlgBytes), sig->mid(kAlgBytes, kKeyIdBytes), sig->mid(kAlgBytes + kKeyIdBytes),
                     lines[2].mid(kTrustedPrefix.size()).toUtf8(), *global};
}

bool VerifyDetached(const QByteArray& signature, const QByteArray& message, const QByteArray& key)
{
    return crypto_sign_verify_detached(Bytes(signature), Bytes(message),
                                       static_cast<unsigned long long>(message.size()), Bytes(key))
        == 0;
}

// Feeds the file to update block by block; false when it cannot be read.
bool ReadInBlocks(const QString& path, const std::function<void(const unsigned char*, size_t)>& update)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    std::array<unsigned char, 1 << 16> block;
    qint64 got = 0;
    while ((got = file.read(reinterpret_cast<char*>(block.data()), block.size())) > 0)
        update(block.data(), static_cast<size_t>(got));
    return got == 0;
}

// The "ED" form: the signature covers the file's BLAKE2b-512 hash.
bool VerifyPrehashed(const QString& path, const QByteArray& signature, const QByteArray& key)
{
    crypto_generichash_state state;
    QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_init(&state, nullptr, 0, static_cast<size_t>(hash.size()));
    const bool read = ReadInBlocks(path, [&](const unsigned char* data, size_t size) {
        crypto_generichash_update(&state, data, size);
    });
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), static_cast<size_t>(hash.size()));
    return read && VerifyDetached(signature, hash, key);
}

// The legacy "Ed" form signs the whole file with Ed25519, whose one-call
// check needs the file in memory. The same check step by step, with the
// file streamed through the hash: with R and S the halves of the
// signature, A the key and k = SHA-512(R || A || file) reduced modulo the
// group order, the signature holds when S * B = R + k * A.
bool VerifyLegacy(const QString& path, const QByteArray& signature, const QByteArray& key)
{
    const unsigned char* r = Bytes(signature);
    const unsigned char* s = r + kPointBytes;
    const unsigned char* a = Bytes(key);
    // S must be a reduced scalar, R and A points of the prime-order group.
    std::array<unsigned char, crypto_core_ed25519_NONREDUCEDSCALARBYTES> wide{};
    std::copy(s, s + crypto_core_ed25519_SCALARBYTES, wide.begin());
    std::array<unsigned char, crypto_core_ed25519_SCALARBYTES> reduced;
    crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
    if (sodium_memcmp(reduced.data(), s, reduced.size()) != 0 || !crypto_core_ed25519_is_valid_point(r)
        || !crypto_core_ed25519_is_valid_point(a))
        return false;

    crypto_hash_sha512_state state;
    crypto_hash_sha512_init(&state);
    crypto_hash_sha512_update(&state, r, kPointBytes);
    crypto_hash_sha512_update(&state, a, kKeyBytes);
    if (!ReadInBlocks(path, [&](const unsigned char* data, size_t size) {
            crypto_hash_sha512_update(&state, data, size);
        }))
        return false;
    std::array<unsigned char, crypto_hash_sha512_BYTES> hash;
    crypto_hash_sha512_final(&state, hash.data());
    std::array<unsigned char, crypto_core_ed25519_SCALARBYTES> k;
    crypto_core_ed25519_scalar_reduce(k.data(), hash.data());

    std::array<unsigned char, kPointBytes> sB, kA, sum;
    return crypto_scalarmult_ed25519_base_noclamp(sB.data(), s) == 0
        && crypto_scalarmult_ed25519_noclamp(kA.data(), k.data(), a) == 0
        && crypto_core_ed25519_add(sum.data(), r, kA.data()) == 0
        && sodium_memcmp(sum.data(), sB.data(), sum.size()) == 0;
}

}  // namespace

bool VerifyMinisign(const QString& sFile, const QString& sSigFile, const QString& sPublicKey,
                    const QString& sVersion)
{
    if (sodium_init() < 0) return false;
    const auto key = ParsePublicKey(sPublicKey);
    const auto sig = ReadSignature(sSigFile);
    if (!key || !sig || sig->keyId != key->keyId) return false;
    if (sig->algorithm != kPrehashed && sig->algorithm != kLegacy) return false;
    if (!VerifyDetached(sig->globalSignature, sig->signature + sig->trustedComment, key->key)) return false;
    if (sig->trustedComment != "version=" + sVersion.toUtf8()) return false;
    return sig->algorithm == kPrehashed ? VerifyPrehashed(sFile, sig->signature, key->key)
                                        : VerifyLegacy(sFile, sig->signature, key->key);
}

}  // namespace ModSign
