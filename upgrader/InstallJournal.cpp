/*
 * Keeps the record of one install in its installation folder so that an interrupted run can be
 * finished or undone. Begin writes the plan, a header line and then one line per step holding a
 * kind letter and an escaped relative path, and makes a fresh backup folder. Commit renames the
 * journal to the committed marker, and Close then removes that marker and the backup. Rollback
 * undoes the steps in reverse order and removes the journal. Recover reads whichever of these
 * files a dead run left behind and clears or rolls back from it.
 */
#include "InstallJournal.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Names in the installation folder; the dot keeps them out of sight.
constexpr const char* kJournal = ".upgrade-journal";
// Recover tells a standing install from an unfinished one by which of these two names exists.
constexpr const char* kCommitted = ".upgrade-committed";
constexpr const char* kDraft = ".upgrade-journal.new";
constexpr const char* kBackup = ".upgrade-backup";
constexpr const char* kHeader = "Upgrader install journal 1";

// ReadPlan matches the first letter of each line against the letters of these kinds.
constexpr std::array kKinds = {InstallJournal::Kind::NewFolder, InstallJournal::Kind::NewFile,
                               InstallJournal::Kind::ReplacedFile};

char KindLetter(InstallJournal::Kind kind)
{
    switch (kind) {
    case InstallJournal::Kind::NewFolder: return 'D';
    case InstallJournal::Kind::NewFile: return 'N';
    case InstallJournal::Kind::ReplacedFile: return 'R';
    }
    return '?';
}

// One path a line: the line breaks a file name may hold are escaped.
std::string Escape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // The percent sign is escaped too, so a literal "%0A" in a name becomes "%250A" and reads
        // back unchanged.
        if (c == '%') out += "%25";
        else if (c == '\n') out += "%0A";
        else if (c == '\r') out += "%0D";
        else out += c;
    }
    return out;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A sign with fewer than two characters after it is copied as it is; "%0A" becomes the
        // character 0x0A, a line break.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The journal appears under its name complete or not at all. It guards
// against the process dying, not against the machine losing power: the
// files of the install are not synced either, and syncing right after
// unpacking a package would cost more than the install itself.
void WriteAtomically(const fs::path& draft, const fs::path& path, const std::string& text)
{
    {
        std::ofstream out(draft, std::ios::binary | std::ios::trunc);
        out << text;
        // The stream is closed at the end of this block, before the rename.
        if (!out.flush()) throw fs::filesystem_error("cannot write", draft, std::make_error_code(std::errc::io_error));
    }
    fs::rename(draft, path);
}

}  // namespace

InstallJournal::InstallJournal(fs::path folder) : m_folder(std::move(folder)) {}

fs::path InstallJournal::Backup(const fs::path& rel) const
{
    return File(kBackup) / rel;
}

fs::path InstallJournal::Staged(const fs::path& target)
{
    // For example, "lib/a.so" is staged as "lib/.a.so.upgrading".
    return target.parent_path() / ("." + target.filename().string() + ".upgrading");
}

void InstallJournal::Begin(const std::vector<Step>& steps)
{
    m_steps = steps;
    // Rollback takes an existing backup as proof that a file was replaced, so backups from an
    // earlier install must not survive.
    fs::remove_all(File(kBackup));
    std::string text = std::string(kHeader) + '\n';
    for (const Step& step : steps) text += KindLetter(step.kind) + (' ' + Escape(step.rel.string())) + '\n';
    WriteAtomically(File(kDraft), File(kJournal), text);
    fs::create_directory(File(kBackup));
}

void InstallJournal::Commit()
{
    // This rename is the one step after which Recover no longer undoes the install.
    fs::rename(File(kJournal), File(kCommitted));
}

void InstallJournal::Close()
{
    Clear(kCommitted);
}

void InstallJournal::Clear(const char* marker)
{
    fs::remove_all(File(kBackup));
    fs::remove(File(marker));
}

void InstallJournal::Rollback()
{
    // Plan puts folders before their contents, so reverse order empties each folder before trying
    // to remove it.
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
        const fs::path target = m_folder / it->rel;
        switch (it->kind) {
        case Kind::NewFolder:
            // Empty by now unless something else was put there meanwhile,
            // which stays.
            if (std::error_code ec; !fs::remove(target, ec) && ec && ec != std::errc::directory_not_empty
                && ec != std::errc::no_such_file_or_directory)
                throw fs::filesystem_error("cannot remove", target, ec);
            break;
        case Kind::NewFile:
            // A run that died between copying and renaming leaves only the staged file.
            fs::remove(Staged(target));
            fs::remove(target);
            break;
        case Kind::ReplacedFile:
            fs::remove(Staged(target));
            // Without a backup the file was never touched.
            if (fs::exists(fs::symlink_status(Backup(it->rel)))) fs::rename(Backup(it->rel), target);
            break;
        }
    }
    // The journal goes last, so a rollback that is cut short is repeated by the next Recover.
    Clear(kJournal);
}

std::vector<InstallJournal::Step> InstallJournal::ReadPlan() const
{
    std::ifstream in(File(kJournal), std::ios::binary);
    std::string line;
    auto unreadable = [this] {
        return fs::filesystem_error("unreadable install journal", File(kJournal),
                                    std::make_error_code(std::errc::invalid_argument));
    };
    if (!std::getline(in, line) || line != kHeader) throw unreadable();
    std::vector<Step> steps;
    while (std::getline(in, line)) {
        const auto kind = std::find_if(kKinds.begin(), kKinds.end(), [&](auto k) { return KindLetter(k) == line[0]; });
        // A valid line is a known letter, a space and at least one character of path.
        if (line.size() < 3 || line[1] != ' ' || kind == kKinds.end()) throw unreadable();
        steps.push_back({*kind, Unescape(line.substr(2))});
    }
    return steps;
}

void InstallJournal::Recover(const fs::path& folder)
{
    InstallJournal journal(folder);
    // A draft was never renamed into place, so no file was touched under it.
    fs::remove(journal.File(kDraft));
    if (fs::exists(journal.File(kCommitted))) journal.Clear(kCommitted);
    if (!fs::exists(journal.File(kJournal))) return;
    journal.m_steps = journal.ReadPlan();
    journal.Rollback();
}
