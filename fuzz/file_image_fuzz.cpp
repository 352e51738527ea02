// The file image driven by a script of bytes and checked against a plain
// std::vector model after every step. The script sets Offset, reads and
// writes 1, 2 and 4 bytes under every accessor name, loads and saves a file
// of its own, changes that file behind the image's back and loads a missing
// one, so that growth, reads outside the image, load-replaces-never-appends,
// saves of every length and the ErrMsg rule meet in every order.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "components/qevfileio.h"
#include "fuzz/fuzz_check.h"

namespace {

// Writes farther out than this would cost the run its memory, not find faults.
constexpr std::int64_t GrowthLimit = 1 << 20;

// Both paths are set once by LLVMFuzzerInitialize and then shared by the inputs of the run, so
// each input has to start by clearing the file.
std::string WorkDir;
std::string SaveName;

// The error_code overload reports a failed removal instead of throwing, because an exception
// leaving an exit handler would terminate the process.
void RemoveWorkDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(WorkDir, Ignored);
}

// Turns the fuzzer's input into operands. Reads past the end give 0, so a step cut short by the
// end of the input still runs with complete operands.
class TScript {
public:
    TScript(const std::uint8_t* Data, std::size_t Size) : FData(Data), FSize(Size) {}
    bool AtEnd() const { return FNext >= FSize; }
    std::uint8_t Byte() { return FNext < FSize ? FData[FNext++] : 0; }
    std::uint32_t Bits32() {
        std::uint32_t Value = 0;
        // The first byte is the lowest: 01 02 00 00 gives 0x0201, that is 513.
        for (int i = 0; i < 4; ++i)
            Value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return Value;
    }
    // Mostly positions near the records, sometimes anything at all.
    std::int32_t Position() {
        // Selector 0 gives any 32-bit value, 1 gives -128 to 127, and 2 or 3 give -32768 to 32767.
        // The last form still consumes four bytes and uses the low two, so FF FF 00 00 gives -1.
        switch (Byte() % 4) {
        case 0:
            return static_cast<std::int32_t>(Bits32());
        case 1:
            return static_cast<std::int8_t>(Byte());
        default:
            return static_cast<std::int16_t>(Bits32() & 0xFFFFu);
        }
    }

private:
    // Borrowed, not copied: the input buffer must outlive the script.
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FNext = 0;
};

// A file that cannot be opened comes back as an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadDisk() {
    std::ifstream In(SaveName, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)),
                                  std::istreambuf_iterator<char>());
    return {Bytes.begin(), Bytes.end()};
}

// A read that is not wholly inside the model gives 0, never a partial value. With 5 bytes, a
// 4-byte read at 1 succeeds and one at 2 gives 0, since 2 + 4 > 5. At is 64-bit, so the sum cannot
// wrap.
std::uint32_t ModelRead(const std::vector<std::uint8_t>& Model, std::int64_t At, int Width) {
    if (At < 0 || At + Width > static_cast<std::int64_t>(Model.size()))
        return 0;
    std::uint32_t Value = 0;
    for (int i = 0; i < Width; ++i)
        Value |= static_cast<std::uint32_t>(Model[static_cast<std::size_t>(At + i)]) << (8 * i);
    return Value;
}

// Name picks among the accessors of one width. Signed results are cast to the unsigned type of
// that width before widening, so a ReadChar of byte 0xFF becomes 255 and not 0xFFFFFFFF, and can
// be compared with ModelRead.
std::uint32_t ImageRead(const TQevFileDump& Image, int Width, std::uint8_t Name, std::int32_t Pos) {
    switch (Width) {
    case 1:
        return Name % 2 ? Image.ReadByte(Pos) : static_cast<std::uint8_t>(Image.ReadChar(Pos));
    case 2:
        return Name % 2 ? Image.ReadWord(Pos) : static_cast<std::uint16_t>(Image.ReadShort(Pos));
    default:
        switch (Name % 4) {
        case 0:
            return static_cast<std::uint32_t>(Image.ReadLong(Pos));
        case 1:
            return static_cast<std::uint32_t>(Image.ReadInt(Pos));
        case 2:
            return Image.ReadDWord(Pos);
        default:
            return Image.ReadUInt(Pos);
        }
    }
}

// Counterpart of ImageRead. Value is cut to its low Width bytes here, the same bytes the caller
// then stores in the model.
void ImageWrite(TQevFileDump& Image, int Width, std::uint8_t Name, std::uint32_t Value,
                std::int32_t Pos) {
    switch (Width) {
    case 1:
        if (Name % 2)
            Image.WriteByte(static_cast<std::uint8_t>(Value), Pos);
        else
            Image.WriteChar(static_cast<char>(Value & 0xFFu), Pos);
        break;
    case 2:
        if (Name % 2)
            Image.WriteWord(static_cast<std::uint16_t>(Value), Pos);
        else
            Image.WriteShort(static_cast<std::int16_t>(Value & 0xFFFFu), Pos);
        break;
    default:
        switch (Name % 4) {
        case 0:
            Image.WriteLong(static_cast<std::int32_t>(Value), Pos);
            break;
        case 1:
            Image.WriteInt(static_cast<std::int32_t>(Value), Pos);
            break;
        case 2:
            Image.WriteDWord(Value, Pos);
            break;
        default:
            Image.WriteUInt(Value, Pos);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* Base = access("/dev/shm", W_OK) == 0
                           ? "/dev/shm"
                           : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string Template = std::string(Base) + "/mired-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so Template holds the real folder name only after this
    // call.
    if (!mkdtemp(Template.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    WorkDir = Template;
    SaveName = WorkDir + "/savedat.tvk";
    std::atexit(RemoveWorkDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Input(reinterpret_cast<const char*>(Data), Size);
    // Matches the empty Disk below: no file is left over from the previous input, so a result
    // depends on this input alone.
    std::remove(SaveName.c_str());
    TScript Script(Data, Size);
    TQevFileDump Image;
    Image.FileName = SaveName;
    std::vector<std::uint8_t> Model;
    // Empty optional means no file exists, which differs from a file of zero bytes: the first
    // makes LoadFile fail, the second loads an empty image.
    std::optional<std::vector<std::uint8_t>> Disk;
    // The message expected in the image. It stays through later successful steps, loads and saves
    // included, until another failure replaces it.
    std::string ErrMsg;
    int Step = 0;

    // The size is compared first, so memcmp stays within both buffers, and an empty model skips it
    // because Data() need not point anywhere then.
    const auto CheckImage = [&](const std::string& After) {
        FUZZ_CHECK(Image.GetSize() == static_cast<std::int32_t>(Model.size()),
                   "size " + std::to_string(Image.GetSize()) + ", model " +
                       std::to_string(Model.size()) + After,
                   Input);
        FUZZ_CHECK(Model.empty() || std::memcmp(Image.Data(), Model.data(), Model.size()) == 0,
                   "content" + After, Input);
        FUZZ_CHECK(Image.ErrMsg == ErrMsg, "ErrMsg \"" + Image.ErrMsg + "\"" + After, Input);
    };

    while (!Script.AtEnd()) {
        const std::string After = " after step " + std::to_string(++Step);
        const std::uint8_t Op = Script.Byte() % 11;
        switch (Op) {
        case 0:
            Image.Offset = Script.Position();
            break;
        case 1:
        case 2:
        case 3: {
            // Op 1, 2 and 3 stand for widths 1, 2 and 4.
            const int Width = Op == 3 ? 4 : Op;
            const std::uint8_t Name = Script.Byte();
            const std::int32_t Pos = Script.Position();
            // Summed in 64 bits: Offset 2147483647 plus Pos 1 is 2147483648 here instead of
            // wrapping to a negative position.
            const std::int64_t At = static_cast<std::int64_t>(Image.Offset) + Pos;
            const std::uint32_t Value = ImageRead(Image, Width, Name, Pos);
            // Beyond the 32-bit range the sum may be taken either way; only
            // the absence of a crash is checked there.
            if (At >= INT32_MIN && At <= INT32_MAX)
                FUZZ_CHECK(Value == ModelRead(Model, At, Width),
                           "read " + std::to_string(Width) + " at " + std::to_string(At) +
                               " gave " + std::to_string(Value) + After,
                           Input);
            break;
        }
        case 4:
        case 5:
        case 6: {
            const int Width = Op == 6 ? 4 : Op - 3;
            const std::uint8_t Name = Script.Byte();
            const std::uint32_t Value = Script.Bits32();
            const std::int32_t Pos = Script.Position();
            const std::int64_t At = static_cast<std::int64_t>(Image.Offset) + Pos;
            // Far writes are skipped unless their end passes INT32_MAX, since those must be
            // refused without growing. At 1048576 is skipped, 1048575 with width 4 grows the image
            // to 1048579, and 2147483646 with width 4 goes through to test the refusal.
            if (At < INT32_MIN || At > INT32_MAX || (At >= GrowthLimit && At + Width <= INT32_MAX))
                break;
            ImageWrite(Image, Width, Name, Value, Pos);
            // A write starting before the image must change nothing, even if its last bytes would
            // land inside, as at -1 with width 4. The model stays as it is and later checks hold
            // the image to that.
            if (At < 0)
                break;
            if (At + Width > INT32_MAX) {
                // An image that long could not tell its own size: nothing is
                // written, at most the memory message is left.
                if (Image.ErrMsg != ErrMsg) {
                    ErrMsg = "ﾒﾓﾘｽﾄﾘｰﾑの拡大中にﾒﾓﾘが足りなくなりました";
                }
                break;
            }
            // Growth fills the gap with zeros: with 3 bytes, a 2-byte write at 6 makes the size 8
            // and bytes 3 to 5 zero.
            const std::size_t End = static_cast<std::size_t>(At + Width);
            if (End > Model.size())
                Model.resize(End, 0);
            for (int i = 0; i < Width; ++i)
                Model[static_cast<std::size_t>(At + i)] =
                    static_cast<std::uint8_t>(Value >> (8 * i));
            break;
        }
        case 7: {
            // A successful load replaces the whole model. A failed one changes only the message,
            // so the old content must survive it.
            const bool Loaded = Image.LoadFile();
            FUZZ_CHECK(Loaded == Disk.has_value(), "LoadFile result" + After, Input);
            if (Disk)
                Model = *Disk;
            else
                ErrMsg = "ﾌｧｲﾙ " + SaveName + " は開けません";
            break;
        }
        case 8: {
            const bool Saved = Image.SaveFile();
            FUZZ_CHECK(Saved, "SaveFile failed: " + Image.ErrMsg + After, Input);
            // Disk is updated so that a later load expects exactly what was saved.
            Disk = Model;
            FUZZ_CHECK(ReadDisk() == Model, "file after SaveFile" + After, Input);
            break;
        }
        case 9: {
            std::vector<std::uint8_t> Bytes(Script.Byte());
            for (auto& b : Bytes)
                b = Script.Byte();
            // The stream is a temporary, closed at the end of this statement, so the bytes are on
            // file before the next step. Model is left alone: the image must not notice until it
            // loads.
            std::ofstream(SaveName, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(Bytes.data()),
                       static_cast<std::streamsize>(Bytes.size()));
            Disk = Bytes;
            break;
        }
        case 10: {
            const std::string Missing = WorkDir + "/missing.tvk";
            Image.FileName = Missing;
            FUZZ_CHECK(!Image.LoadFile(), "LoadFile of a missing file succeeded" + After, Input);
            ErrMsg = "ﾌｧｲﾙ " + Missing + " は開けません";
            // Put back so that later loads and saves use the script's own file again.
            Image.FileName = SaveName;
            break;
        }
        }
        // Comparing up to a megabyte after every step would be slow, so content is compared after
        // file operations and every 16th step, and the size alone otherwise.
        if (Op >= 7 || Step % 16 == 0)
            CheckImage(After);
        else
            FUZZ_CHECK(Image.GetSize() == static_cast<std::int32_t>(Model.size()), "size" + After,
                       Input);
    }
    CheckImage(" at the end");
    return 0;
}
