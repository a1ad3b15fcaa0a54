#include "AccountWriter.h"

#include <stdexcept>

namespace tallysim {

AccountWriter::AccountWriter(const std::filesystem::path& file) : db_(file, SQLITE_OPEN_READWRITE) {
    db_.Execute("PRAGMA journal_mode=WAL");
    // Closing the last connection would copy the whole log into the file
    // first, which can outlast the second a stop may take; the log is kept
    // instead and read back on the next start.
    sqlite3_db_config(db_.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

std::unique_ptr<AccountWriter::Turn> AccountWriter::Begin() {
    {
        std::unique_lock lock(mutex_);
        const std::uint64_t ticket = nextTicket_++;
        turnPassed_.wait(lock, [&] { return serving_ == ticket || stopping_; });
        if (stopping_) throw std::runtime_error("the simulator is stopping; the records were not stored");
    }
    std::unique_ptr<Turn> turn(new Turn(*this));
    db_.Execute("BEGIN IMMEDIATE");
    return turn;
}

void AccountWriter::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    turnPassed_.notify_all();
}

void AccountWriter::PassTurn() {
    {
        const std::lock_guard lock(mutex_);
        ++serving_;
    }
    turnPassed_.notify_all();
}

AccountWriter::Turn::~Turn() {
    sqlite3* db = writer_->db_.handle();
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    writer_->PassTurn();
}

void AccountWriter::Turn::Commit() { writer_->db_.Execute("COMMIT"); }

}  // namespace tallysim
