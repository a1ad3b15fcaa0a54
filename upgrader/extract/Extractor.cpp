#include "Extractor.h"

#include "MappedArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

// libarchive refuses these on its own as well; the flags only make sure.
constexpr int kDiskFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
    | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Anything short of ARCHIVE_OK, warnings included, means the result cannot
// be trusted to be complete.
void Check(int rc, archive* a, const std::string& what)
{
    if (rc == ARCHIVE_OK) return;
    const char* detail = archive_error_string(a);
    throw Failure(what + ": " + (detail ? detail : "unknown error"));
}

// Real archive formats only. Left out on purpose: "mtree", a text listing
// whose entries take their content from files of this machine, and "empty"
// and "raw", which would let any file pass for an archive.
void SupportArchiveFormats(archive* in)
{
    archive_read_support_filter_all(in);
    for (auto* support : {archive_read_support_format_7zip, archive_read_support_format_ar,
                          archive_read_support_format_cab, archive_read_support_format_cpio,
                          archive_read_support_format_iso9660, archive_read_support_format_lha,
                          archive_read_support_format_rar, archive_read_support_format_rar5,
                          archive_read_support_format_tar, archive_read_support_format_xar,
                          archive_read_support_format_zip})
        support(in);
}

bool Escapes(const fs::path& relative)
{
    const fs::path normal = relative.lexically_normal();
    return relative.is_absolute() || normal == ".." || (!normal.empty() && *normal.begin() == "..");
}

std::string EntryPath(archive_entry* entry)
{
    const char* path = archive_entry_pathname(entry);
    return path ? path : "";
}

void CheckEntry(archive_entry* entry)
{
    const fs::path path = EntryPath(entry);
    // Device nodes would give raw access to hardware, FIFOs and sockets
    // have no place in a program folder. A hard link only gives an entry
    // of the destination a second name (its own type may read as none).
    const auto type = archive_entry_filetype(entry);
    if (!archive_entry_hardlink(entry) && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
        throw Failure("refused entry that is not a file, a folder or a link: " + path.string());
    if (Escapes(path)) throw Failure("refused path outside the destination: " + path.string());
    if (const char* hard = archive_entry_hardlink(entry); hard && Escapes(hard))
        throw Failure("refused link outside the destination: " + path.string() + " -> " + hard);
    if (const char* soft = archive_entry_symlink(entry); soft && Escapes(path.parent_path() / soft))
        throw Failure("refused link outside the destination: " + path.string() + " -> " + soft);
}

// Everything one run adds to the destination, and the originals it moves
// aside to make room, so that a failed run can leave the destination as it
// found it. Paths are relative to the destination, the working folder.
class Changes {
public:
    Changes() = default;
    Changes(const Changes&) = delete;
    Changes& operator=(const Changes&) = delete;

    // Called before an entry is written: notes the folders that will be made
    // on the way to it and the entry itself, and moves aside what it replaces.
    // The entry is known by its normal spelling, the one the disk writer uses
    // ("dir/x/" and "./dir/x" are "dir/x").
    void BeforeEntry(const fs::path& path, bool isFolder)
    {
        const fs::path entry = Key(path);
        NoteFoldersOnTheWay(entry);
        // A folder this run made holds nothing but what this run wrote, so
        // there is nothing to look up on disk (most entries of a package).
        if (m_madeFolders.contains(Key(entry.parent_path()))) {
            if (m_madeFolders.contains(entry) && !isFolder) throw ReplacingAFolder(path);
            NoteMade(entry, isFolder);
            return;
        }
        const fs::file_status existing = fs::symlink_status(entry);
        if (fs::is_directory(existing)) {
            m_folders.insert(entry);
            if (isFolder) return;
            throw ReplacingAFolder(path);
        }
        // An entry this run already wrote (an archive may name a path twice)
        // is no original: moved aside, a failed run would put it back.
        if (fs::exists(existing) && !m_made.contains(entry)) MoveAside(entry);
        NoteMade(entry, isFolder);
    }

    // The extraction succeeded: the replaced originals go.
    void Keep()
    {
        if (!m_aside.empty()) fs::remove_all(m_aside);
    }

    void Undo() noexcept
    {
        std::error_code ec;
        for (auto it = m_created.rbegin(); it != m_created.rend(); ++it) fs::remove(*it, ec);
        for (auto it = m_moved.rbegin(); it != m_moved.rend(); ++it) fs::rename(it->second, it->first, ec);
        if (!m_aside.empty()) fs::remove_all(m_aside, ec);
    }

private:
    // One spelling for each path: "dir/", "dir/." and "dir" are the same.
    static std::string Key(const fs::path& path)
    {
        const fs::path normal = path.lexically_normal();
        return (normal.has_filename() ? normal : normal.parent_path()).string();
    }

    // Each folder is looked up once a run: thousands of files share a few
    // folders, and the disk writer makes the missing ones.
    void NoteFoldersOnTheWay(const fs::path& entry)
    {
        fs::path partial;
        for (const fs::path& part : entry.parent_path()) {
            partial /= part;
            if (!m_folders.insert(partial.string()).second) continue;
            if (!fs::exists(fs::symlink_status(partial))) NoteMade(partial, true);
        }
    }

    void NoteMade(const fs::path& entry, bool isFolder)
    {
        m_created.push_back(entry);
        m_made.insert(entry);
        if (isFolder) m_madeFolders.insert(entry);
    }

    static Failure ReplacingAFolder(const fs::path& path)
    {
        return Failure("refused to replace a folder with a file: " + path.string());
    }

    void MoveAside(const fs::path& path)
    {
        if (m_aside.empty()) {
            std::string pattern = ".Compress.ZQ-XXXXXX";
            if (!mkdtemp(pattern.data())) throw Failure("cannot make room to replace " + path.string());
            m_aside = pattern;
        }
        const fs::path parking = m_aside / std::to_string(m_moved.size());
        fs::rename(path, parking);
        m_moved.emplace_back(path, parking);
    }

    std::vector<fs::path> m_created;                // in the order made, for Undo
    std::unordered_set<std::string> m_made;         // the same, normalised, to look up
    std::unordered_set<std::string> m_madeFolders;  // the folders among them
    std::unordered_set<std::string> m_folders;      // folders looked up this run
    std::vector<std::pair<fs::path, fs::path>> m_moved;
    fs::path m_aside;
};

void CopyData(MappedArchive& file, archive* in, archive* out)
{
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
        const int rc = file.Read([&] { return archive_read_data_block(in, &block, &size, &offset); });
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
        if (ec || inside.empty() || *inside.begin() == "..")
            throw Failure("refused link outside the destination: " + link.string());
    }
}

void ExtractAll(MappedArchive& file, archive* in, archive* out, Changes& changes)
{
    std::vector<fs::path> links;
    archive_entry* entry = nullptr;
    size_t entries = 0;
    while (true) {
        const int rc = file.Read([&] { return archive_read_next_header(in, &entry); });
        if (rc == ARCHIVE_EOF) break;
        Check(rc, in, "read header");
        CheckEntry(entry);
        const std::string path = EntryPath(entry);
        changes.BeforeEntry(path, archive_entry_filetype(entry) == AE_IFDIR);
        Check(archive_write_header(out, entry), out, path);
        CopyData(file, in, out);
        Check(archive_write_finish_entry(out), out, path);
        if (archive_entry_symlink(entry)) links.emplace_back(path);
        ++entries;
    }
    // An update package always has content; a file without entries (a run
    // of zero bytes, an empty tar) is no package.
    if (entries == 0) throw Failure("no entries found: not an archive, or an empty one");
    Check(archive_write_close(out), out, "finish");
    CheckLinksStayInside(links);
}

// Opens the archive and unpacks it over the working folder. libarchive's
// disk writer is closed before this returns, so that nothing is written
// after a caller has undone the changes.
void Unpack(const std::string& archivePath, Changes& changes)
{
    MappedArchive file(archivePath);
    Reader in(archive_read_new(), &archive_read_free);
    Writer out(archive_write_disk_new(), &archive_write_free);
    SupportArchiveFormats(in.get());
    archive_write_disk_set_options(out.get(), kDiskFlags);
    Check(file.Open(in.get()), in.get(), archivePath);
    ExtractAll(file, in.get(), out.get(), changes);
}

// The first folder of dest that does not exist yet (empty when it exists).
fs::path FirstMissing(const fs::path& dest)
{
    fs::path missing;
    for (fs::path p = fs::absolute(dest); !fs::exists(fs::symlink_status(p)); p = p.parent_path()) {
        missing = p;
        if (p == p.parent_path()) break;
    }
    return missing;
}

}  // namespace

bool ExtractArchive(const std::string& archivePath, const std::string& dest, std::string& error)
{
    std::error_code ec;
    if (!fs::is_regular_file(archivePath, ec)) {
        error = archivePath + ": no such file";
        return false;
    }
    if (fs::file_size(archivePath, ec) == 0) {
        error = archivePath + ": the file is empty (0 bytes), not an archive";
        return false;
    }
    const fs::path archive = fs::absolute(archivePath);
    const fs::path madeDest = FirstMissing(dest);
    Changes changes;
    try {
        // Entry and link paths are relative to the destination, so extract
        // from inside it, as tar -C does.
        fs::create_directories(dest);
        fs::current_path(dest);
        Unpack(archive.string(), changes);
        changes.Keep();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        changes.Undo();
        if (!madeDest.empty()) fs::remove_all(madeDest, ec);
        return false;
    }
}
