#pragma once
// A window test against the real tallysim: the program runs on a port of its
// own and the test's settings store points both channels' server and the
// routing service at it.
#include <string>

#include <gtest/gtest.h>

#include <tallygate/CSync.h>

#include "SimProcess.h"
#include "TempDir.h"

namespace tallygate::test {

class SimStoreTest : public testing::Test {
protected:
    SimStoreTest();

    // Arms a fault for the next request(s), e.g. {"kind":"firewall"}.
    void Fault(const std::string& document);
    // Drops pending faults.
    void ResetFaults();
    std::string Port() const { return std::to_string(sim_.port()); }
    // A call with the thread's working settings reaches an account set.
    static void ExpectDataReachable(CSync& sync);

    TempDir folder_;
    tallysim::test::SimProcess sim_{folder_.path() / "data"};
};

}  // namespace tallygate::test
