#pragma once

#include <filesystem>
#include <vector>

// The record of one install, kept in the installation folder so that a run
// that dies at any point, killed or crashed, is finished or undone by the
// next run of the updater.
//
// Before the first file is touched the journal lists every step of the
// install. Each file it replaces first gets a second name in the backup
// folder. Once every file is in place the journal is marked committed; then
// the backup and the journal go. Whatever run finds a journal not committed
// undoes the steps (replaced files come back from the backup, added files
// and folders go); one that finds it committed only clears the rest away.
class InstallJournal {
public:
    enum class Kind {
        NewFolder,     // made by the install
        NewFile,       // added by the install (a file or a link)
        ReplacedFile,  // existed before; the old one is kept in the backup
    };
    struct Step {
        Kind kind;
        std::filesystem::path rel;  // relative to the installation folder
    };

    explicit InstallJournal(std::filesystem::path folder);

    // Writes the plan of the install in one step (a file renamed into place)
    // and makes an empty backup folder.
    void Begin(const std::vector<Step>& steps);
    // Where a replaced file's old version is kept.
    std::filesystem::path Backup(const std::filesystem::path& rel) const;
    // Where a new file is written before it is renamed over target.
    static std::filesystem::path Staged(const std::filesystem::path& target);
    // Every file is in place: from here on the install stands.
    void Commit();
    // Removes the backup and the journal of a committed install.
    void Close();
    // Undoes every step of the plan that was carried out, then removes the
    // backup and the journal. Safe to repeat after an interruption.
    void Rollback();

    // Finishes or undoes the install a run left behind in folder, if any.
    static void Recover(const std::filesystem::path& folder);

private:
    std::filesystem::path File(const char* name) const { return m_folder / name; }
    std::vector<Step> ReadPlan() const;
    void Clear(const char* marker);

    std::filesystem::path m_folder;
    std::vector<Step> m_steps;
};
