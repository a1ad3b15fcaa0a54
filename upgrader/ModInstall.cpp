#include "ModInstall.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace ModInstall {

namespace {

// What an installation changed, in order, so that it can be undone.
class Journal {
public:
    explicit Journal(const fs::path& to) : m_to(to), m_backup(MakeBackupFolder(to)) {}

    void Folder(const fs::path& rel)
    {
        const fs::path target = m_to / rel;
        if (fs::is_directory(fs::symlink_status(target))) return;
        fs::create_directory(target);
        m_madeFolders.push_back(rel);
    }

    void File(const fs::path& source, const fs::path& rel)
    {
        const fs::path target = m_to / rel;
        const fs::path staged = target.parent_path() / ("." + target.filename().string() + ".upgrading");
        fs::remove(staged);
        if (fs::is_symlink(source)) {
            fs::copy_symlink(source, staged);
        } else {
            fs::copy_file(source, staged);
        }
        try {
            Replace(staged, rel);
        } catch (...) {
            std::error_code ignored;
            fs::remove(staged, ignored);
            throw;
        }
    }

    void Commit() { fs::remove_all(m_backup); }

    void Rollback() noexcept
    {
        std::error_code ec;
        for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) fs::rename(m_backup / *it, m_to / *it, ec);
        for (auto it = m_added.rbegin(); it != m_added.rend(); ++it) fs::remove(m_to / *it, ec);
        for (auto it = m_madeFolders.rbegin(); it != m_madeFolders.rend(); ++it) fs::remove(m_to / *it, ec);
        fs::remove_all(m_backup, ec);
    }

private:
    static fs::path MakeBackupFolder(const fs::path& to)
    {
        std::string pattern = (to / ".upgrade-backup-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw fs::filesystem_error("cannot create backup folder", to, std::error_code(errno, std::generic_category()));
        return pattern;
    }

    // The old file gets a second name in the backup folder before the new
    // one takes its place, so the target path never goes missing.
    void Replace(const fs::path& staged, const fs::path& rel)
    {
        const fs::path target = m_to / rel;
        if (fs::exists(fs::symlink_status(target))) {
            fs::create_directories((m_backup / rel).parent_path());
            fs::create_hard_link(target, m_backup / rel);
            m_replaced.push_back(rel);
        } else {
            m_added.push_back(rel);
        }
        fs::rename(staged, target);
    }

    fs::path m_to;
    fs::path m_backup;
    std::vector<fs::path> m_replaced;
    std::vector<fs::path> m_added;
    std::vector<fs::path> m_madeFolders;
};

// Folders come before what they contain.
std::vector<fs::directory_entry> SortedTree(const fs::path& from)
{
    std::vector<fs::directory_entry> entries(fs::recursive_directory_iterator(from), {});
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    return entries;
}

}  // namespace

bool InstallTree(const fs::path& from, const fs::path& to, QString& sErr)
{
    try {
        Journal journal(to);
        try {
            for (const fs::directory_entry& entry : SortedTree(from)) {
                const fs::path rel = entry.path().lexically_relative(from);
                if (entry.is_directory() && !entry.is_symlink()) {
                    journal.Folder(rel);
                } else {
                    journal.File(entry.path(), rel);
                }
            }
            journal.Commit();
            return true;
        } catch (const std::exception&) {
            journal.Rollback();
            throw;
        }
    } catch (const std::exception& e) {
        sErr = QString::fromLocal8Bit(e.what());
        return false;
    }
}

}  // namespace ModInstall
