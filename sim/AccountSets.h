#pragma once
// The registered account sets: a fixed map from the name a caller gives
// ("AccountDB", "FDBName") to a database file in the data folder. A name
// that is not registered reaches no file at all.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AccountWriter.h"
#include "SimConfig.h"

namespace tallysim {

class AccountSets {
public:
    AccountSets(std::filesystem::path dataDir, std::vector<AccountSetInfo> sets);

    // Creates the data folder and every registered database that does not
    // exist yet, filled with sample tables. Existing files keep their data,
    // so pushed records survive a restart. Opens the writer of every file.
    void Prepare();

    const AccountSetInfo* Find(std::string_view name) const;
    std::filesystem::path FileOf(const AccountSetInfo& set) const { return dataDir_ / set.file; }
    const std::vector<AccountSetInfo>& all() const { return sets_; }
    // The one writer of the set's file; pushes take their turns there.
    AccountWriter& WriterOf(const AccountSetInfo& set) const { return *writers_.at(set.file); }
    // Pushes still waiting for their turn are refused from now on.
    void StopWriters();

private:
    void SeedIfMissing(const AccountSetInfo& set) const;

    std::filesystem::path dataDir_;
    std::vector<AccountSetInfo> sets_;
    // By file name: two registered names for one file still share a writer.
    std::map<std::string, std::unique_ptr<AccountWriter>> writers_;
};

}  // namespace tallysim
