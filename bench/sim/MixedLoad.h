#pragma once
// Many clients calling the simulator at once, as a busy office does:
// queries and pushes into both demo account sets, each call on a new
// connection, with a short pause between calls. Every push carries rows
// with an id of its own, so the account sets can be checked afterwards
// against what the clients were told.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SimProcess.h"

namespace tallysim::bench {

using Clock = std::chrono::steady_clock;

struct LoadFigures {
    std::size_t calls = 0;
    std::size_t errors = 0;             // no answer, HTTP status other than 200, or an inner Result other than 200
    std::map<std::string, int> reasons;  // error text -> how often
    std::vector<double> latencyMs;       // of the calls answered
    std::map<std::string, int> acknowledged;  // push id -> rows the answer said were stored
};

// The rows in the account sets, by push id.
std::map<std::string, int> StoredPushes(const std::filesystem::path& dataDir);

struct Reconciliation {
    int rowsAcknowledged = 0;
    int rowsStored = 0;
    int unacknowledgedCommitted = 0;  // pushes stored whose client got no acknowledgement
    int acknowledgedMissing = 0;      // pushes acknowledged but not (fully) stored
};

Reconciliation Reconcile(const std::map<std::string, int>& acknowledged, const std::map<std::string, int>& stored);

class MixedLoad {
public:
    // Creates the push table in each account set, so queries of it find it
    // from the first call on; that push counts as acknowledged.
    MixedLoad(const tallysim::test::SimProcess& sim, int clients);

    // Runs the clients until length has passed or halt turns true; meanwhile
    // the calling thread runs during (which may set halt).
    LoadFigures Run(Clock::duration length, std::atomic<bool>& halt, const std::function<void()>& during);

private:
    const tallysim::test::SimProcess& sim_;
    int clients_;
    LoadFigures warmUp_;
};

double Percentile(std::vector<double> values, double fraction);

}  // namespace tallysim::bench
