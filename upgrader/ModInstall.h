#pragma once

#include <QString>

#include <filesystem>

namespace ModInstall {

// Copies the files and folders under from over the tree under to, all or
// nothing, even when the process dies midway: the install is journalled
// (see InstallJournal), each file is written beside its target and renamed
// over it, and a top-level "update.xml" comes last, so the installation
// names the new version only once every file of it is in place. When a step
// fails, the install is undone, sErr says what went wrong and the result is
// false. An interrupted earlier install is recovered first.
bool InstallTree(const std::filesystem::path& from, const std::filesystem::path& to, QString& sErr);

// Finishes or undoes an install that a run left behind in folder. Every run
// of the updater calls this first. Waits while another process installs.
void RecoverInstall(const std::filesystem::path& folder);

}  // namespace ModInstall
