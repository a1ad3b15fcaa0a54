#include "MappedArchive.h"
#include "TestSupport.h"

#include <archive_entry.h>
#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

class MappedArchiveTest : public TempFolderTest {
protected:
    // Reads every header, and with it skips every entry's data, through the
    // mapped file; the number of entries read.
    static int ReadEntries(MappedArchive& file, archive* in)
    {
        int entries = 0;
        archive_entry* entry = nullptr;
        while (file.Read([&] { return archive_read_next_header(in, &entry); }) == ARCHIVE_OK) ++entries;
        return entries;
    }
    static Reader TarReader()
    {
        Reader in(archive_read_new(), &archive_read_free);
        archive_read_support_format_tar(in.get());
        return in;
    }
};

// Larger than one window of the map, so the headers lie in several.
TEST_F(MappedArchiveTest, ReadsAnArchiveAcrossItsWindows)
{
    const fs::path tar = Root() / "a.tar";
    WriteArchive(tar, "pax", "", {{"a.bin", std::string(3 << 20, 'a'), "", ""}, {"b.txt", "b", "", ""},
                                  {"c.bin", std::string(5 << 20, 'c'), "", ""}, {"d.txt", "d", "", ""}});
    MappedArchive file(tar.string());
    const Reader in = TarReader();
    ASSERT_EQ(file.Open(in.get()), ARCHIVE_OK);
    EXPECT_EQ(ReadEntries(file, in.get()), 4);
}

// Another program truncating the file under the reader: the next header lies
// on a page past the new end, and reading it raises SIGBUS, which must come
// back as an exception rather than end the program.
TEST_F(MappedArchiveTest, AFileCutShortUnderTheReaderIsReportedNotCrashedOn)
{
    const fs::path tar = Root() / "cut.tar";
    WriteArchive(tar, "pax", "", {{"first.bin", std::string(64 * 1024, 'f'), "", ""}, {"second.txt", "s", "", ""}});
    MappedArchive file(tar.string());
    const Reader in = TarReader();
    ASSERT_EQ(file.Open(in.get()), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    ASSERT_EQ(file.Read([&] { return archive_read_next_header(in.get(), &entry); }), ARCHIVE_OK);
    fs::resize_file(tar, 4096);
    EXPECT_THROW(ReadEntries(file, in.get()), MappedArchive::CutShort);
}

TEST_F(MappedArchiveTest, AMissingFileIsAnErrorNamingIt)
{
    try {
        MappedArchive file((Root() / "missing.tar").string());
        FAIL() << "opened a missing file";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.tar"), std::string::npos) << e.what();
    }
}

}  // namespace
