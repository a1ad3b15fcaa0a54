// Window tests: a QApplication on the offscreen platform (unless the caller
// chose another, e.g. to watch under X) and a settings store of their own.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "ScratchStore.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const tallygate::test::ScratchStore store;
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
