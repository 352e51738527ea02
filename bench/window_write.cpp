// One write of a save as the editor window makes it, without the window: the
// save document loaded, one box of the first country changed, and the
// window's write (TRecordEditor::Write, the question answered yes). Between
// the load and the write it writes "write" and a line break to stderr, so
// that a trace of the process tells the write's system calls from the
// load's (bench/save_opens).
#include <cstdio>
#include <string>
#include <vector>

#include "core/record_editor.h"
#include "core/save_document.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: window_write FILE\n", stderr);
        return 2;
    }
    TSaveDocument Document;
    TRecordEditor Editor(CountryTable, Document);
    if (!Editor.Load(argv[1])) {
        std::fprintf(stderr, "%s\n", Document.Image().ErrMsg.c_str());
        return 1;
    }
    std::vector<std::string> Texts = *Editor.ChangeSelection(0, {});
    Texts[0] = Texts[0] == "1" ? "2" : "1";
    std::fputs("write\n", stderr);
    std::fflush(stderr);
    const TWriteResult Result = Editor.Write(Texts, [] { return true; });
    if (!Result.Saved) {
        std::fprintf(stderr, "%s\n", Result.Message.c_str());
        return 1;
    }
    return 0;
}
