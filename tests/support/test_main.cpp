// The main of every test program without windows: the tests run with a
// history folder of their own.
#include <gtest/gtest.h>

#include "data_folder.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const TDataFolder Data;
    return RUN_ALL_TESTS();
}
