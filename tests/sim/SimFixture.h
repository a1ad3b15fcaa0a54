#pragma once
// One simulator with the demo configuration and a fresh data folder per test.
#include <gtest/gtest.h>

#include "SimCalls.h"
#include "SimProcess.h"
#include "TempDir.h"

namespace tallysim::test {

class SimTest : public testing::Test {
protected:
    std::filesystem::path DataDir() const { return folder_.path() / "data"; }

    tallygate::test::TempDir folder_;
    SimProcess sim_{DataDir()};
};

}  // namespace tallysim::test
