#pragma once
// The registered account sets: a fixed map from the name a caller gives
// ("AccountDB", "FDBName") to a database file in the data folder. A name
// that is not registered reaches no file at all.
#include <filesystem>
#include <string_view>
#include <vector>

#include "SimConfig.h"

namespace tallysim {

class AccountSets {
public:
    AccountSets(std::filesystem::path dataDir, std::vector<AccountSetInfo> sets);

    // Creates the data folder and every registered database that does not
    // exist yet, filled with sample tables. Existing files keep their data,
    // so pushed records survive a restart. Every file is put in write-ahead
    // log mode, so pushes go on while a query reads.
    void Prepare() const;

    const AccountSetInfo* Find(std::string_view name) const;
    std::filesystem::path FileOf(const AccountSetInfo& set) const { return dataDir_ / set.file; }
    const std::vector<AccountSetInfo>& all() const { return sets_; }

private:
    void SeedIfMissing(const AccountSetInfo& set) const;

    std::filesystem::path dataDir_;
    std::vector<AccountSetInfo> sets_;
};

}  // namespace tallysim
