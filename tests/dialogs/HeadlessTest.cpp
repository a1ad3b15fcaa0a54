// A program without a QApplication must get an error from ShowCfg, never
// Qt's abort.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <tallygate/CSync.h>
#include <tallygate/Error.h>

namespace tallygate {
namespace {

TEST(ShowCfg, RaisesWithoutAQApplication) {
    CSync sync;
    EXPECT_THROW(sync.ShowCfg(), Error);
    int argc = 1;
    char name[] = "dialogs_headless_tests";
    char* argv[] = {name, nullptr};
    const QCoreApplication console(argc, argv);
    EXPECT_THROW(sync.ShowCfg(), Error);
}

}  // namespace
}  // namespace tallygate
