// Loads one file whole into a file image and saves the image under another
// name: the tool's side of bench/run's comparison with dd, and the process
// whose peak memory says whether an image is held once.
//
//   image_roundtrip SOURCE TARGET
//
// Exit status 0 when both steps succeed, 1 with the image's message when one
// fails, 2 for wrong arguments.

#include <cstdio>

#include "components/qevfileio.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: image_roundtrip SOURCE TARGET\n");
        return 2;
    }
    TQevFileDump Image;
    Image.FileName = argv[1];
    if (!Image.LoadFile()) {
        std::fprintf(stderr, "image_roundtrip: %s\n", Image.ErrMsg.c_str());
        return 1;
    }
    Image.FileName = argv[2];
    if (!Image.SaveFile()) {
        std::fprintf(stderr, "image_roundtrip: %s\n", Image.ErrMsg.c_str());
        return 1;
    }
    return 0;
}
