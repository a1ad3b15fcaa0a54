/*
 * Gives each registered account set a database file under the data folder, keyed by its FDBName.
 * Prepare creates the folder, seeds each missing file under a temporary name and renames it into
 * place, then opens one AccountWriter per distinct file. Find and WriterOf work only after that
 * setup, the latter for sets registered before Prepare ran.
 */
#include "AccountSets.h"

#include "Sqlite.h"

namespace tallysim {

namespace {

using tallygate::Database;
using tallygate::Statement;

// Sample tables every new account set starts with: users, a chart of
// accounts and a few vouchers, with Chinese text as real account sets have.
constexpr const char* kSampleTables = R"sql(
CREATE TABLE t_user (FUserID INTEGER PRIMARY KEY, FNumber TEXT NOT NULL, FName TEXT NOT NULL,
                     FDept TEXT, FEmail TEXT, FLimit REAL);
INSERT INTO t_user VALUES (1, 'U001', '张三', '财务部', 'zhangsan@example.com', 5000.5);
INSERT INTO t_user VALUES (2, 'U002', '李四', '销售部', NULL, 12000);
INSERT INTO t_user VALUES (3, 'U003', '王五', '仓储部', 'wangwu@example.com', NULL);
CREATE TABLE t_account (FNumber TEXT PRIMARY KEY, FName TEXT NOT NULL, FDirection INTEGER NOT NULL);
INSERT INTO t_account VALUES ('1001', '库存现金', 1);
INSERT INTO t_account VALUES ('1002', '银行存款', 1);
INSERT INTO t_account VALUES ('2202', '应付账款', -1);
INSERT INTO t_account VALUES ('6001', '主营业务收入', -1);
CREATE TABLE t_voucher (FID INTEGER PRIMARY KEY, FDate TEXT NOT NULL, FAccount TEXT NOT NULL,
                        FDebit REAL NOT NULL DEFAULT 0, FCredit REAL NOT NULL DEFAULT 0, FExplanation TEXT);
INSERT INTO t_voucher VALUES (1, '2024-01-05', '1002', 11300, 0, '收到货款');
INSERT INTO t_voucher VALUES (2, '2024-01-05', '6001', 0, 11300, '收到货款');
INSERT INTO t_voucher VALUES (3, '2024-01-08', '1001', 500, 0, '提取备用金');
CREATE TABLE t_acct_info (FAcctName TEXT, FDBName TEXT);
)sql";

// All sample tables and the set's own name row go in one transaction; a throw before COMMIT leaves
// the data uncommitted.
void Seed(const std::filesystem::path& file, const AccountSetInfo& set) {
    Database db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.Execute("BEGIN");
    db.Execute(kSampleTables);
    Statement info = db.Prepare("INSERT INTO t_acct_info VALUES (?, ?)");
    info.BindText(1, set.FAcctName);
    info.BindText(2, set.FDBName);
    info.Step();
    db.Execute("COMMIT");
}

}  // namespace

AccountSets::AccountSets(std::filesystem::path dataDir, std::vector<AccountSetInfo> sets)
    : dataDir_(std::move(dataDir)), sets_(std::move(sets)) {}

void AccountSets::Prepare() {
    std::filesystem::create_directories(dataDir_);
    for (const AccountSetInfo& set : sets_) {
        SeedIfMissing(set);
        // Writers open after seeding, because AccountWriter opens without SQLITE_OPEN_CREATE; the
        // count check gives a file shared by two names one writer and lets Prepare run again.
        if (!writers_.count(set.file)) writers_.emplace(set.file, std::make_unique<AccountWriter>(FileOf(set)));
    }
}

void AccountSets::StopWriters() {
    for (auto& [file, writer] : writers_) writer->Stop();
}

void AccountSets::SeedIfMissing(const AccountSetInfo& set) const {
    const std::filesystem::path file = FileOf(set);
    if (std::filesystem::exists(file)) return;
    // Seed under a temporary name so a failed start never leaves a
    // half-filled account set that the next start would take as done.
    std::filesystem::path partial = file;
    partial += ".seeding";
    // Drops any partial file an earlier failed start left behind; a missing file is no error.
    std::filesystem::remove(partial);
    Seed(partial, set);
    // The real name appears only after a complete commit, so the exists check above never skips a
    // half-seeded set.
    std::filesystem::rename(partial, file);
}

const AccountSetInfo* AccountSets::Find(std::string_view name) const {
    return FindBy(sets_, &AccountSetInfo::FDBName, name);
}

}  // namespace tallysim
