#include "Extractor.h"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

constexpr size_t kReadBlock = 1 << 16;

// libarchive refuses these on its own as well; the flags only make sure.
constexpr int kDiskFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
    | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Anything short of ARCHIVE_OK, warnings included, means the result cannot
// be trusted to be complete.
void Check(int rc, archive* a, const char* what)
{
    if (rc == ARCHIVE_OK) return;
    const char* detail = archive_error_string(a);
    throw Failure(std::string(what) + ": " + (detail ? detail : "unknown error"));
}

bool Escapes(const fs::path& relative)
{
    const fs::path normal = relative.lexically_normal();
    return relative.is_absolute() || normal == ".." || (!normal.empty() && *normal.begin() == "..");
}

void CheckEntry(archive_entry* entry)
{
    const fs::path path = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    if (Escapes(path)) throw Failure("refused path outside the destination: " + path.string());
    if (const char* hard = archive_entry_hardlink(entry); hard && Escapes(hard))
        throw Failure("refused link outside the destination: " + path.string() + " -> " + hard);
    if (const char* soft = archive_entry_symlink(entry); soft && Escapes(path.parent_path() / soft))
        throw Failure("refused link outside the destination: " + path.string() + " -> " + soft);
}

void CopyData(archive* in, archive* out)
{
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
        const int rc = archive_read_data_block(in, &block, &size, &offset);
        if (rc == ARCHIVE_EOF) return;
        Check(rc, in, "read");
        Check(archive_write_data_block(out, block, size, offset), out, "write");
    }
}

// Each link was harmless on its own; together, links can still point out of
// the destination (one to ".", another through it to ".."). Resolving every
// link on disk once all are in place catches that.
void CheckLinksStayInside(const std::vector<fs::path>& links)
{
    const fs::path root = fs::canonical(".");
    for (const fs::path& link : links) {
        std::error_code ec;
        const fs::path target = fs::weakly_canonical(root / link, ec);
        const fs::path inside = target.lexically_relative(root);
        if (ec || inside.empty() || *inside.begin() == "..") {
            fs::remove(link, ec);
            throw Failure("refused link outside the destination: " + link.string());
        }
    }
}

void ExtractAll(archive* in, archive* out)
{
    std::vector<fs::path> links;
    archive_entry* entry = nullptr;
    while (true) {
        const int rc = archive_read_next_header(in, &entry);
        if (rc == ARCHIVE_EOF) break;
        Check(rc, in, "read header");
        CheckEntry(entry);
        Check(archive_write_header(out, entry), out, archive_entry_pathname(entry));
        CopyData(in, out);
        Check(archive_write_finish_entry(out), out, archive_entry_pathname(entry));
        if (archive_entry_symlink(entry)) links.emplace_back(archive_entry_pathname(entry));
    }
    Check(archive_write_close(out), out, "finish");
    CheckLinksStayInside(links);
}

}  // namespace

bool ExtractArchive(const std::string& archivePath, const std::string& dest, std::string& error)
{
    try {
        Reader in(archive_read_new(), &archive_read_free);
        Writer out(archive_write_disk_new(), &archive_write_free);
        archive_read_support_format_all(in.get());
        archive_read_support_filter_all(in.get());
        archive_write_disk_set_options(out.get(), kDiskFlags);
        Check(archive_read_open_filename(in.get(), archivePath.c_str(), kReadBlock), in.get(), archivePath.c_str());
        // Entry and link paths are relative to the destination, so extract
        // from inside it, as tar -C does.
        fs::create_directories(dest);
        fs::current_path(dest);
        ExtractAll(in.get(), out.get());
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}
