// A writer of its own for the history's two-process test:
//   history_writer HISTORY SAVE FIRST ROUNDS
// writes "version FIRST", "version FIRST+1", ... (ROUNDS of them) over SAVE
// as the editors write, each keeping the file before it in the history
// folder HISTORY. Exits 1, with the warning on stderr, when a copy was not
// kept, 2 on wrong arguments. On Windows a save that the other writer is
// replacing at that moment cannot be opened: its write is refused and the
// history says it could not read it, as whenever another program holds the
// save; that warning is no fault of the history, any other is.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/history.h"
#include "core/record_editor.h"

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const std::string Save = argv[2];
    const int First = std::atoi(argv[3]);
    const int Rounds = std::atoi(argv[4]);
    THistory History(argv[1]);
    THistory::Install(&History);
    // The new contents come from a file of this writer's own: another
    // writer's half-written one would be no version.
    const std::string Next = Save + ".next-" + argv[3];
    int Status = 0;
    for (int n = 0; n < Rounds; ++n) {
        std::ofstream(Next, std::ios::binary | std::ios::trunc) << "version " << First + n;
        TQevFileDump Image;
        Image.FileName = Next;
        TQevBackUpFile BackUp;
        const TWriteResult Result =
            Image.LoadFile() ? BackUpAndSave(Image, BackUp, Save) : TWriteResult{};
#ifdef _WIN32
        const bool SaveHeld =
            Result.HistoryWarning.rfind("history: cannot read " + Save + " ", 0) == 0;
#else
        const bool SaveHeld = false;
#endif
        if (!Result.HistoryWarning.empty() && !SaveHeld) {
            std::fprintf(stderr, "%s\n", Result.HistoryWarning.c_str());
            Status = 1;
        }
    }
    std::remove(Next.c_str());
    return Status;
}
