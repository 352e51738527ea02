// Writes sjis_table.inc (the Shift-JIS table of the build without ICU) from
// this build's DecodeSjis:  make-sjis-table text/sjis_table.inc
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>

#include "text/sjis_table.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-sjis-table OUT\n";
        return 2;
    }
    try {
        const std::string Text = MakeSjisTable();
        std::ofstream Out(argv[1], std::ios::binary | std::ios::trunc);
        Out << Text;
        Out.close();
        if (!Out) {
            std::cerr << "make-sjis-table: cannot write " << argv[1] << '\n';
            return 1;
        }
    } catch (const std::exception& Error) {
        std::cerr << "make-sjis-table: " << Error.what() << '\n';
        return 1;
    }
    return 0;
}
