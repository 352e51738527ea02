// Runs the start window's tests inside one application object, as the
// program runs its windows.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "platform/application.h"

int main(int argc, char** argv)
{
    // Listing the tests at build time runs without the test's properties
    // and must not need a display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
