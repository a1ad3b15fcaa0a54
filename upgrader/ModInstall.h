#pragma once

#include <QString>

#include <filesystem>

namespace ModInstall {

// Copies the files and folders under from over the tree under to, all or
// nothing: each file is written beside its target and renamed over it, and
// what it replaced is kept until the end. When any step fails, every
// replaced file is put back, every added file and folder removed, sErr says
// what went wrong and the result is false.
bool InstallTree(const std::filesystem::path& from, const std::filesystem::path& to, QString& sErr);

}  // namespace ModInstall
