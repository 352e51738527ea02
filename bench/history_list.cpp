// The floor of `mired-cli history FILE`, and the history it is measured on.
//
//   history_list --fill SAVE COUNT SIZE   keeps COUNT versions of SAVE, each
//       of SIZE bytes and its own content, a minute apart, in the history
//       THistory::Current() names (XDG_DATA_HOME), then writes SAVE anew
//   history_list SAVE                     the plain side: reads SAVE and every
//       version in its history folder whole, each in one read, and computes
//       the content hash of each (FNV-1a, 64 bits, in hex) as the checked
//       listing does; prints the number of versions read

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/history.h"
#include "examples/sample_save.h"

namespace {

namespace fs = std::filesystem;

bool ReadWhole(const fs::path& Path, std::vector<std::uint8_t>& Bytes) {
    std::FILE* File = std::fopen(Path.c_str(), "rb");
    if (!File)
        return false;
    std::error_code Error;
    Bytes.resize(static_cast<std::size_t>(fs::file_size(Path, Error)));
    const bool Whole = !Error && std::fread(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
    std::fclose(File);
    return Whole;
}

std::string Hash(const std::vector<std::uint8_t>& Bytes) {
    std::uint64_t Value = 0xcbf29ce484222325ull;
    for (const std::uint8_t Byte : Bytes) {
        Value ^= Byte;
        Value *= 0x100000001b3ull;
    }
    char Text[17];
    std::snprintf(Text, sizeof Text, "%016llx", static_cast<unsigned long long>(Value));
    return Text;
}

int Fill(const std::string& Save, int Count, std::size_t Size) {
    std::vector<std::uint8_t> Bytes = MakeSampleSave();
    Bytes.resize(Size, 0x5A);
    const auto Now = std::chrono::system_clock::now();
    const std::string Folder = THistory::Current().Folder();
    for (int n = Count; n >= 1; --n) {
        Bytes[Size - 1] = static_cast<std::uint8_t>(n);
        Bytes[Size - 2] = static_cast<std::uint8_t>(n >> 8);
        THistory Dated(Folder, [Now, n] { return Now - std::chrono::minutes(n); });
        if (!WriteBytesToFile(Save, Bytes) || !Dated.KeepBeforeWrite(Save).empty()) {
            std::fprintf(stderr, "history_list: cannot keep a version of %s\n", Save.c_str());
            return 1;
        }
    }
    Bytes[100] ^= 1;
    return WriteBytesToFile(Save, Bytes) ? 0 : 1;
}

} // namespace

int main(int Count, char** Arguments) {
    if (Count == 5 && std::string(Arguments[1]) == "--fill")
        return Fill(Arguments[2], std::atoi(Arguments[3]),
                    static_cast<std::size_t>(std::atoll(Arguments[4])));
    if (Count != 2) {
        std::fprintf(stderr, "usage: history_list --fill SAVE COUNT SIZE | history_list SAVE\n");
        return 2;
    }
    std::vector<std::uint8_t> Bytes;
    if (!ReadWhole(Arguments[1], Bytes))
        return 1;
    std::size_t Read = 0;
    std::string All;
    for (const fs::directory_entry& Entry :
         fs::directory_iterator(THistory::Current().SaveFolder(Arguments[1]))) {
        if (Entry.path().extension() != ".tvk")
            continue;
        if (!ReadWhole(Entry.path(), Bytes))
            return 1;
        All += Hash(Bytes);
        ++Read;
    }
    std::printf("%zu versions (%zu hash digits)\n", Read, All.size());
    return 0;
}
