// The main of every test program that drives windows: the tests run inside
// one application object, as the program runs its windows.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QtGlobal>

#include "config_folder.h"
#include "data_folder.h"
#include "platform/application.h"
#include "platform/file_watch.h"

int main(int argc, char** argv) {
    // The test properties set the offscreen platform; listing the tests at
    // build time runs without them and must not need a display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef MIRED_TEST_FONT_DIR
    // Qt's offscreen platform on Windows finds fonts only in this folder (it
    // has no system font list of its own): the windows get the same IPA
    // faces that stand in for the designed ones on Linux.
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", MIRED_TEST_FONT_DIR);
#endif
    testing::InitGoogleTest(&argc, argv);
    // Tests rewrite saves behind open windows and then click: no watch may
    // act on that in between. The tests of the watch turn it on themselves.
    TFileWatch::Enabled = false;
    TApplication App(argc, argv);
    // The fonts are found before the placements are redirected: on Windows
    // the system reads the user's fonts (and Wine its font cache) from
    // HKEY_CURRENT_USER, which TConfigFolder points elsewhere.
    (void)QFontDatabase::families();
    // Never the user's own window placements: a test that uses the store
    // has a folder of its own, the rest share this one.
    const TConfigFolder Config;
    // Nor the user's history: every load and write keeps a version there.
    const TDataFolder Data;
    return RUN_ALL_TESTS();
}
