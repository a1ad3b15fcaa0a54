#pragma once
// The one writer of an account set. Pushes into the set take turns here,
// first come first served, on one connection that stays open, so none of
// them waits on SQLite's file lock: that wait gives up after its time-out
// ("database is locked") and, with many writers, lets late ones in before
// early ones.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "Sqlite.h"

namespace tallysim {

class AccountWriter {
public:
    // A push's turn, with its write transaction open: what it writes is kept
    // only by Commit; a turn that ends without it rolls its writes back and
    // hands the writer to the next push.
    class Turn {
    public:
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

        tallygate::Database& db() { return writer_->db_; }
        // Throws SqlError; the writes are rolled back then.
        void Commit();

    private:
        friend class AccountWriter;
        explicit Turn(AccountWriter& writer) : writer_(&writer) {}

        AccountWriter* writer_;
    };

    // Opens the account set's file and puts it in write-ahead log mode, so
    // queries read while a push writes.
    explicit AccountWriter(const std::filesystem::path& file);
    AccountWriter(const AccountWriter&) = delete;
    AccountWriter& operator=(const AccountWriter&) = delete;

    // Waits for the caller's turn and opens its write transaction. Throws
    // std::runtime_error when the simulator stops first, and SqlError when
    // another program holds the file's write lock for too long.
    std::unique_ptr<Turn> Begin();
    // Ends the waits of pushes that have not had their turn yet; the push in
    // its turn goes on. Final: every later Begin throws.
    void Stop();

private:
    void PassTurn();

    tallygate::Database db_;
    std::mutex mutex_;
    std::condition_variable turnPassed_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
    bool stopping_ = false;
};

}  // namespace tallysim
