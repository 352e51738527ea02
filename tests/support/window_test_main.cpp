// The main of every test program that drives windows: the tests run inside
// one application object, as the program runs its windows.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "config_folder.h"
#include "platform/application.h"

int main(int argc, char** argv) {
    // The test properties set the offscreen platform; listing the tests at
    // build time runs without them and must not need a display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TApplication App(argc, argv);
    // Never the user's own window placements: a test that uses the store
    // has a folder of its own, the rest share this one.
    const TConfigFolder Config;
    return RUN_ALL_TESTS();
}
