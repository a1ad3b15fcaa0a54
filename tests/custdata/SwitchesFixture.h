#pragma once
#include <gtest/gtest.h>

#include "ThreadContext.h"

namespace tallygate::test {

// Serialisation reads the thread's working switches; each case starts with
// both off and sets what it needs.
class CustdataTest : public testing::Test {
protected:
    void SetUp() override {
        EnsureStarted();
        SetSwitches(false, false);
    }
    void TearDown() override { SetSwitches(false, false); }

    static void SetSwitches(bool noValNoField, bool forGetEg) {
        WorkingSettings().NoValNoField = noValNoField;
        WorkingSettings().ForGetEg = forGetEg;
    }
};

}  // namespace tallygate::test
