// Every test process gets a settings store of its own.
#include <gtest/gtest.h>

#include "ScratchStore.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const tallygate::test::ScratchStore store;
    return RUN_ALL_TESTS();
}
