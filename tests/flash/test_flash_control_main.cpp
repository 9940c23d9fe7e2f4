#include "FlashPlayerControl.h"

#include <QApplication>

#include <gtest/gtest.h>

// The control's scheme must be registered before the application exists.
// Listing the tests needs no application (and no display).
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    velorix::TFlashPlayerControl::registerUrlScheme();
    QApplication app(argc, argv);
    // As the program draws.
    velorix::TFlashPlayerControl::chooseRendering();
    return RUN_ALL_TESTS();
}
