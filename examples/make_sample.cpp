// make-sample: writes the sample save, examples/savedat.tvk, from the generator.
//   make-sample [OUTPUT]      (OUTPUT defaults to savedat.tvk)

#include <cstdio>
#include <string>

#include "examples/sample_save.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: make-sample [OUTPUT]\n");
        return 2;
    }
    const std::string Path = argc == 2 ? argv[1] : "savedat.tvk";
    if (!WriteBytesToFile(Path, MakeSampleSave())) {
        std::fprintf(stderr, "make-sample: cannot write %s\n", Path.c_str());
        return 1;
    }
    return 0;
}
