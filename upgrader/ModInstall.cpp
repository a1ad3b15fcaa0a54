#include "ModInstall.h"

#include "InstallJournal.h"

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace ModInstall {

namespace {

using Kind = InstallJournal::Kind;

// Held by the process that installs into or recovers a folder, so that a
// run started meanwhile cannot undo an install that is still going on. The
// lock ends with the process, however it ends.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0)
            throw fs::filesystem_error("cannot lock", folder, std::error_code(errno, std::generic_category()));
    }
    ~FolderLock() { ::close(m_fd); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

struct Item {
    fs::path source;
    InstallJournal::Step step;
    bool folder;
};

// Every entry under from with what installing it means for to. Folders come
// before what they contain; the installation's description comes last.
std::vector<Item> Plan(const fs::path& from, const fs::path& to)
{
    std::vector<Item> items;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        const fs::path rel = entry.path().lexically_relative(from);
        const bool folder = entry.is_directory() && !entry.is_symlink();
        const fs::file_status target = fs::symlink_status(to / rel);
        if (folder && fs::is_directory(target)) continue;
        // Nothing has been touched yet; undoing the install could not tell
        // such a file from a folder it made.
        if (folder && fs::exists(target))
            throw fs::filesystem_error("a file stands where the package has a folder", to / rel,
                                       std::make_error_code(std::errc::file_exists));
        const Kind kind = folder ? Kind::NewFolder : fs::exists(target) ? Kind::ReplacedFile : Kind::NewFile;
        items.push_back({entry.path(), {kind, rel}, folder});
    }
    const auto rank = [](const Item& item) { return item.step.rel == "update.xml"; };
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        return std::pair(rank(a), a.step.rel) < std::pair(rank(b), b.step.rel);
    });
    return items;
}

// The new file is written beside the target and renamed over it; a file it
// replaces first gets a second name in the backup, so the target path never
// goes missing and the old version can always come back.
void InstallFile(const InstallJournal& journal, const Item& item, const fs::path& target)
{
    const fs::path staged = InstallJournal::Staged(target);
    fs::remove(staged);
    if (fs::is_symlink(item.source)) {
        fs::copy_symlink(item.source, staged);
    } else {
        fs::copy_file(item.source, staged);
    }
    if (item.step.kind == Kind::ReplacedFile) {
        const fs::path backup = journal.Backup(item.step.rel);
        fs::create_directories(backup.parent_path());
        fs::create_hard_link(target, backup);
    }
    fs::rename(staged, target);
}

}  // namespace

void RecoverInstall(const fs::path& folder)
{
    const FolderLock lock(folder);
    InstallJournal::Recover(folder);
}

bool InstallTree(const fs::path& from, const fs::path& to, QString& sErr)
{
    try {
        const FolderLock lock(to);
        InstallJournal::Recover(to);
        const std::vector<Item> items = Plan(from, to);
        std::vector<InstallJournal::Step> steps;
        for (const Item& item : items) steps.push_back(item.step);
        InstallJournal journal(to);
        journal.Begin(steps);
        try {
            for (const Item& item : items) {
                if (item.folder) {
                    fs::create_directory(to / item.step.rel);
                } else {
                    InstallFile(journal, item, to / item.step.rel);
                }
            }
            journal.Commit();
        } catch (const std::exception&) {
            journal.Rollback();
            throw;
        }
        journal.Close();
        return true;
    } catch (const std::exception& e) {
        sErr = QString::fromLocal8Bit(e.what());
        return false;
    }
}

}  // namespace ModInstall
