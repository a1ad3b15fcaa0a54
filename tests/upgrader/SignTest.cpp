#include "ModSign.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class SignTest : public TempFolderTest {
protected:
    bool Verify(const MinisignKey& key) const
    {
        return ModSign::VerifyMinisign(Path("pkg.rar"), Path("pkg.rar.minisig"), key.PublicKey());
    }
};

TEST_F(SignTest, AcceptsBothSignatureFormsOfTheRightKeyOnly)
{
    fs::create_directory(Root() / "k1");
    fs::create_directory(Root() / "k2");
    const MinisignKey key(Root() / "k1");
    const MinisignKey other(Root() / "k2");
    WriteText(Root() / "pkg.rar", std::string(200000, 'p'));
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "Ed" : "ED");
        key.Sign(Root() / "pkg.rar", legacy);
        EXPECT_TRUE(Verify(key));
        EXPECT_FALSE(Verify(other));
        EXPECT_FALSE(ModSign::VerifyMinisign(Path("pkg.rar"), Path("pkg.rar.minisig"), ""));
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
    const Case cases[] = {
        {"package changed", [](std::string& pkg, std::string&) { pkg[100] = 'q'; }},
        {"package cut", [](std::string& pkg, std::string&) { pkg.pop_back(); }},
        {"trusted comment changed",
         [](std::string&, std::string& sig) { sig.replace(sig.find("release"), 7, "RELEASE"); }},
        {"signature missing", [](std::string&, std::string& sig) { sig.clear(); }},
        {"signature garbage", [](std::string&, std::string& sig) { sig = "untrusted comment: x\nAAAA\n"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(Root() / "pkg.rar", package);
        key.Sign(Root() / "pkg.rar");
        std::string pkg = package;
        std::string sig = ReadText(Root() / "pkg.rar.minisig");
        c.tamper(pkg, sig);
        WriteText(Root() / "pkg.rar", pkg);
        WriteText(Root() / "pkg.rar.minisig", sig);
        EXPECT_FALSE(Verify(key));
    }
    EXPECT_FALSE(ModSign::VerifyMinisign(Path("pkg.rar"), Path("nothing.minisig"), key.PublicKey()));
}

}  // namespace
