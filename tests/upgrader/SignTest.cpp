/*
 * Checks ModSign::VerifyMinisign against signatures made by the real minisign tool through
 * MinisignKey, in both the prehashed and the legacy form. The cases cover the right key and a
 * wrong key, an exact match on the version text in the trusted comment, tampering with the package
 * or the signature file, and forged signature lines. Limits on bytes read and on peak memory are
 * measured through /proc for the current thread and process. SignTest verifies pkg.rar against
 * pkg.rar.minisig in the temporary folder and can rewrite the decoded signature line in place.
 */
#include "ModSign.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class SignTest : public TempFolderTest {
protected:
    // The version defaults to 2.1, the one every test signs with unless it says otherwise.
    bool Verify(const MinisignKey& key, const QString& version = "2.1") const
    {
        return ModSign::VerifyMinisign(Path("pkg.rar"), Path("pkg.rar.minisig"), key.PublicKey(), version);
    }

    // Rewrites the signature line of pkg.rar.minisig: its algorithm, key id
    // and signature bytes, as a forger could.
    void ForgeSignatureLine(const std::function<void(QByteArray& raw)>& change) const
    {
        std::string text = ReadText(Root() / "pkg.rar.minisig");
        // The signature line is the second line, after the untrusted comment, and holds the raw
        // signature in base64.
        const size_t start = text.find('\n') + 1;
        const size_t end = text.find('\n', start);
        QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(text.substr(start, end - start)));
        change(raw);
        // The re-encoded bytes replace only that line, so the comment lines stay as minisign wrote
        // them.
        text.replace(start, end - start, raw.toBase64().toStdString());
        WriteText(Root() / "pkg.rar.minisig", text);
    }
};

const char* FormName(bool legacy)
{
    // Names each form in the traces; the legacy form is the one MinisignKey::Sign writes with the
    // Ed tag.
    return legacy ? "Ed" : "ED";
}

// Bytes this thread has read through system calls so far.
long long BytesReadByThisThread()
{
    // rchar counts bytes passed through read calls, whether or not they came from the page cache,
    // so it measures what verification reads regardless of caching; -1 when the file cannot be
    // read.
    QFile io("/proc/thread-self/io");
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Peak resident memory of the process since the last reset, in KB.
long PeakMemoryKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

TEST_F(SignTest, AcceptsBothFormsOfTheRightKeyForThePublishedVersionOnly)
{
    fs::create_directory(Root() / "k1");
    fs::create_directory(Root() / "k2");
    const MinisignKey key(Root() / "k1");
    const MinisignKey other(Root() / "k2");
    WriteText(Root() / "pkg.rar", std::string(200000, 'p'));
    // Each form is signed and checked in turn, and each signing overwrites pkg.rar.minisig.
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(FormName(legacy));
        key.Sign(Root() / "pkg.rar", "2.1", legacy);
        EXPECT_TRUE(Verify(key));
        EXPECT_FALSE(Verify(other));
        // An empty public key rejects even a genuine signature.
        EXPECT_FALSE(ModSign::VerifyMinisign(Path("pkg.rar"), Path("pkg.rar.minisig"), "", "2.1"));
        // The version text must be the published one exactly.
        for (const QString version : {"2.10", "2.1.0", "02.1", " 2.1", "2", ""}) {
            SCOPED_TRACE(version.toStdString());
            EXPECT_FALSE(Verify(key, version));
        }
    }
}

TEST_F(SignTest, RejectsAnyTampering)
{
    const MinisignKey key(Root());
    const std::string package(5000, 'p');
    struct Case {
        const char* name;
        std::function<void(std::string& pkg, std::string& sig)> tamper;
    };
    // Each case rewrites a fresh package and signature first, so one case's change never carries
    // into the next.
    const Case cases[] = {
        {"package changed", [](std::string& pkg, std::string&) { pkg[100] = 'q'; }},
        {"package cut", [](std::string& pkg, std::string&) { pkg.pop_back(); }},
        {"package grown", [](std::string& pkg, std::string&) { pkg += 'p'; }},
        {"trusted comment changed",
         [](std::string&, std::string& sig) { sig.replace(sig.find("version=2.1"), 11, "version=9.9"); }},
        {"signature missing", [](std::string&, std::string& sig) { sig.clear(); }},
        {"signature garbage", [](std::string&, std::string& sig) { sig = "untrusted comment: x\nAAAA\n"; }},
    };
    for (const bool legacy : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(FormName(legacy)) + ": " + c.name);
            WriteText(Root() / "pkg.rar", package);
            key.Sign(Root() / "pkg.rar", "2.1", legacy);
            std::string pkg = package;
            std::string sig = ReadText(Root() / "pkg.rar.minisig");
            c.tamper(pkg, sig);
            WriteText(Root() / "pkg.rar", pkg);
            WriteText(Root() / "pkg.rar.minisig", sig);
            EXPECT_FALSE(Verify(key));
        }
    }
    // A signature file that does not exist is rejected as well.
    EXPECT_FALSE(ModSign::VerifyMinisign(Path("pkg.rar"), Path("nothing.minisig"), key.PublicKey(), "2.1"));
}

// A forger knows the public key, so the key id, and may hold genuine
// signatures of other releases. None of that may make the updater read the
// package: 16 MB of it would show in the bytes read.
TEST_F(SignTest, RefusesForgedSignaturesBeforeReadingThePackage)
{
    fs::create_directory(Root() / "k1");
    fs::create_directory(Root() / "k2");
    const MinisignKey key(Root() / "k1");
    const MinisignKey other(Root() / "k2");
    // A 16 MB package: reading it would go far past the 64 KB allowed below.
    const size_t size = 16 << 20;
    struct Case {
        const char* name;
        std::function<void()> forge;
    };
    const Case cases[] = {
        {"legacy form, our key id, made-up signature",
         [&] {
             key.Sign(Root() / "pkg.rar", "2.1", true);
             // As used here, bytes 10 to 73 of the decoded line hold the signature; filling them
             // with x keeps the genuine form and key id.
             ForgeSignatureLine([](QByteArray& raw) { raw.replace(10, 64, QByteArray(64, 'x')); });
         }},
        {"prehashed form, our key id, made-up signature",
         [&] {
             key.Sign(Root() / "pkg.rar", "2.1");
             ForgeSignatureLine([](QByteArray& raw) { raw.replace(10, 64, QByteArray(64, 'x')); });
         }},
        {"another key's signature under our key id",
         [&] {
             other.Sign(Root() / "pkg.rar", "2.1");
             // Bytes 2 to 9 of the decoded public key are its key id. Copying them into the other
             // key's signature makes the id match while the signature does not.
             const QByteArray ours = QByteArray::fromBase64(key.PublicKey().toLatin1()).mid(2, 8);
             ForgeSignatureLine([&](QByteArray& raw) { raw.replace(2, 8, ours); });
         }},
        {"unknown form", [&] {
             key.Sign(Root() / "pkg.rar", "2.1");
             // The two-byte form tag is overwritten with one that is neither Ed nor ED.
             ForgeSignatureLine([](QByteArray& raw) { raw.replace(0, 2, "Ex"); });
         }},
        {"genuine signature of an older version", [&] { key.Sign(Root() / "pkg.rar", "0.5"); }},
        {"signature file of 8 MB", [&] { WriteText(Root() / "pkg.rar.minisig", std::string(8 << 20, 'A')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(Root() / "pkg.rar", std::string(size, 'p'));
        c.forge();
        // Taken after forging, so only the reads made by verification are counted.
        const long long before = BytesReadByThisThread();
        ASSERT_GE(before, 0);
        EXPECT_FALSE(Verify(key));
        EXPECT_LT(BytesReadByThisThread() - before, 64 * 1024);
    }
}

// The legacy form is checked step by step over a streamed file: a large
// package verifies without its size showing in memory, and a signature of
// the other form relabelled as legacy does not pass.
TEST_F(SignTest, ChecksTheLegacyFormAsAStream)
{
    const MinisignKey key(Root());
    // A 64 MB package, while peak memory may grow by less than 16 MB, so verification cannot hold
    // the file whole.
    const size_t size = 64 << 20;
    WriteText(Root() / "pkg.rar", std::string(size, 'p'));
    key.Sign(Root() / "pkg.rar", "2.1", true);
    // Writing 5 resets the peak resident size.
    QFile clear("/proc/self/clear_refs");
    ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
    ASSERT_EQ(clear.write("5"), 1);
    clear.close();
    const long peakBefore = PeakMemoryKb();
    EXPECT_TRUE(Verify(key));
    EXPECT_LT(PeakMemoryKb() - peakBefore, 16 * 1024);

    key.Sign(Root() / "pkg.rar", "2.1");
    // A prehashed signature relabelled as the legacy form must fail.
    ForgeSignatureLine([](QByteArray& raw) { raw.replace(0, 2, "Ed"); });
    EXPECT_FALSE(Verify(key));
}

}  // namespace
