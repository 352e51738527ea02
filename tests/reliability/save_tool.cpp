// A save as the editors make it, with nothing else around it, for the tests
// that break saves: the file image loads the file, the memory image is
// changed, the backup component stages a copy of the file beside its .BAK (a
// failed backup is reported and the save goes on), SaveFile writes the image
// back, and the copy then takes the .BAK's place.
//
//   reliability_save edit FILE         change one field of every country, save
//   reliability_save saveas FROM FILE  load FROM, save the image as FILE
//   reliability_save make FILE SIZE    write generation 0 of the loop's pattern
//   reliability_save loop FILE         save generation after generation until
//                                      killed, printing each one that is saved
//
// The loop's pattern: the file is 8-byte words, word i holding i in its low
// half and the generation in its high half, so a file that mixes two saves,
// or is cut short, is told apart from every whole generation.
//
// Exit status 0 on success, 1 on a failure (its message on stderr), 2 on a
// usage error.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "components/qevbkup.h"
#include "components/qevfileio.h"

namespace {

constexpr std::int32_t CountryGold = 13372 + 12;

int Fail(const std::string& Message) {
    std::fprintf(stderr, "reliability_save: %s\n", Message.c_str());
    return 1;
}

// As the editors do: a failed backup does not stop the save, and the backup
// takes the place of the previous one only once the save is written.
bool BackUpAndSave(TQevFileDump& Image) {
    TQevBackUpFile BackUpFile;
    BackUpFile.OrgFileName = Image.FileName;
    BackUpFile.BackUpFileName = "";
    const bool Staged = BackUpFile.StageBackUp();
    if (!Staged)
        std::fprintf(stderr, "reliability_save: warning: %s\n", BackUpFile.ErrMsg.c_str());
    if (!Image.SaveFile()) {
        BackUpFile.DiscardBackUp();
        return false;
    }
    if (Staged && !BackUpFile.CommitBackUp())
        std::fprintf(stderr, "reliability_save: warning: %s\n", BackUpFile.ErrMsg.c_str());
    return true;
}

int Save(TQevFileDump& Image) {
    if (!BackUpAndSave(Image))
        return Fail(Image.ErrMsg);
    std::printf("データを書き換えました。\n");
    return 0;
}

int Edit(const std::string& FileName) {
    TQevFileDump Image;
    Image.FileName = FileName;
    if (!Image.LoadFile())
        return Fail(Image.ErrMsg);
    for (int k = 0; k < 38; ++k) {
        Image.Offset = 13372 + 64 * k;
        Image.WriteWord(static_cast<std::uint16_t>(Image.ReadWord(12) + 1), 12);
    }
    return Save(Image);
}

int SaveAs(const std::string& From, const std::string& FileName) {
    TQevFileDump Image;
    Image.FileName = From;
    if (!Image.LoadFile())
        return Fail(Image.ErrMsg);
    Image.FileName = FileName;
    Image.Offset = 0;
    Image.WriteWord(static_cast<std::uint16_t>(Image.ReadWord(CountryGold) + 1), CountryGold);
    return Save(Image);
}

void FillGeneration(TQevFileDump& Image, std::uint32_t Generation, std::int32_t Size) {
    Image.Offset = 0;
    for (std::int32_t At = 0; At + 8 <= Size; At += 8) {
        Image.WriteDWord(static_cast<std::uint32_t>(At / 8), At);
        Image.WriteDWord(Generation, At + 4);
    }
}

int Make(const std::string& FileName, const std::string& SizeText) {
    const long Size = std::strtol(SizeText.c_str(), nullptr, 10);
    if (Size <= 0 || Size % 8 != 0 || Size > INT32_MAX)
        return Fail("the size must be a positive multiple of 8");
    TQevFileDump Image;
    Image.FileName = FileName;
    FillGeneration(Image, 0, static_cast<std::int32_t>(Size));
    if (!Image.SaveFile())
        return Fail(Image.ErrMsg);
    return 0;
}

int Loop(const std::string& FileName) {
    TQevFileDump Image;
    Image.FileName = FileName;
    for (;;) {
        if (!Image.LoadFile())
            return Fail(Image.ErrMsg);
        Image.Offset = 0;
        const std::uint32_t Next = Image.ReadDWord(4) + 1;
        FillGeneration(Image, Next, Image.GetSize());
        if (!BackUpAndSave(Image))
            return Fail(Image.ErrMsg);
        std::printf("%u\n", Next);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string Command = argc > 1 ? argv[1] : "";
    if (Command == "edit" && argc == 3)
        return Edit(argv[2]);
    if (Command == "saveas" && argc == 4)
        return SaveAs(argv[2], argv[3]);
    if (Command == "make" && argc == 4)
        return Make(argv[2], argv[3]);
    if (Command == "loop" && argc == 3)
        return Loop(argv[2]);
    std::fprintf(
        stderr,
        "usage: reliability_save edit FILE | saveas FROM FILE | make FILE SIZE | loop FILE\n");
    return 2;
}
