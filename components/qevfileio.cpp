#include "components/qevfileio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

#include "components/safe_file.h"

// Choices made here, and why:
//
// - The image lives in one malloc block, reserved in steps of 8192 bytes and
//   grown by realloc: a large image grows without a copy where the allocator
//   can remap it, and a failed growth leaves the old block, so a write that
//   finds no memory writes nothing and the image stays as it was. A load reads
//   straight into a fresh, unzeroed block, so that loading a large file costs
//   what reading it costs; the block replaces the image only once every byte
//   has arrived, so a failed load keeps the previous image.
// - Bytes between the end of the image and its capacity are never read and
//   may hold anything (an earlier, longer image's bytes among them); a write
//   beyond the end zeroes the gap it opens, so the gap always reads as zero.
// - The image is at most 2^31 - 1 bytes long, the most a signed 32-bit length
//   can say: a longer file is refused with its own message instead of being
//   loaded in part, and a write that would end beyond that length writes nothing.
// - A file is read to its end, whatever length it reports: files of /proc
//   report 0 and must not pass for empty ones. The reported length is only
//   the first block's size, and the image is capped as below.
// - Only regular files are loaded. A directory opens for reading but has no
//   content, and a device or FIFO has no length: an empty or endless image
//   would look like a success. (SafeFile::LoadWhole opens and reads.)
// - SaveFile never truncates the file it replaces. The image goes to a new
//   temporary file beside it, every byte checked and synced to disk, with the
//   old file's permission bits, and is renamed over the old file; the directory
//   is synced after. A process killed at any moment leaves the old file or the
//   new one. A full disk or an I/O error is a failure and the old file stays.
//   (components/safe_file.cpp holds the details, shared with the backup copies.)
// - The new file gets the old one's permission bits (and owner, where the
//   saver may give it away); when the bits cannot be set, the save fails
//   rather than quietly turning a private save into a readable one.
// - The one exception: where the directory refuses new files (its own
//   permission bits say so) but the file itself may be written, the file is
//   overwritten in place, cut to the image's length, synced and read back.
//   A failure there can leave a changed file, which is why the editors copy
//   the save to its backup before every save.
// - A file the user may not write (read-only) is not replaced, although the
//   directory would allow a rename over it: saving it fails as opening it for
//   writing would.
// - A symbolic link is followed to the file it names (a dangling one to the
//   file to create): replacing the link itself would cut a linked save off
//   from its real file.
// - Which message a failure carries: "を作成できません" when nothing could be
//   put in place at all (no temporary file, no writable target, a directory,
//   a permission that cannot be kept), "ｽﾄﾘｰﾑへの書き込みｴﾗｰ" once bytes were on
//   their way and did not all arrive (short write, full disk, I/O error,
//   failed fsync, failed link or rename).

namespace {

constexpr std::size_t Granule = 8192;
constexpr std::size_t MaxImage = TQevFileDump::MaxSize;

constexpr const char* NoMemoryText = "ﾒﾓﾘｽﾄﾘｰﾑの拡大中にﾒﾓﾘが足りなくなりました";
constexpr const char* ReadErrorText = "ｽﾄﾘｰﾑからの読み込みｴﾗｰ";
constexpr const char* WriteErrorText = "ｽﾄﾘｰﾑへの書き込みｴﾗｰ";

std::size_t RoundUp(std::size_t Size) {
    return (Size + Granule - 1) / Granule * Granule;
}

const std::uint8_t EmptyImage = 0;

} // namespace

void TQevFileDump::TFreeBlock::operator()(std::uint8_t* Block) const noexcept {
    std::free(Block);
}

TQevFileDump::TQevFileDump(TComponent* Owner) : TComponent(Owner) {}

TQevFileDump::~TQevFileDump() = default;

void TQevFileDump::SetErrMsg(const char* Text) noexcept {
    try {
        ErrMsg = Text;
    } catch (const std::bad_alloc&) {
        // Not even the message fits; the result still says what happened.
    }
}

std::string TQevFileDump::TooLargeMessage(const std::string& Name) {
    return "ﾌｧｲﾙ " + Name + " は大きすぎて読み込めません";
}

bool TQevFileDump::LoadFile() {
    return LoadFile(SafeFile::NoHandle);
}

bool TQevFileDump::LoadFile(std::intptr_t Held) {
    std::int64_t FileLength = 0;
    return Load(SIZE_MAX, SIZE_MAX, FileLength, Held);
}

bool TQevFileDump::LoadHead(std::int32_t Head, std::int32_t WholeUpTo, std::int64_t& FileLength) {
    return LoadHead(Head, WholeUpTo, FileLength, SafeFile::NoHandle);
}

bool TQevFileDump::LoadHead(std::int32_t Head, std::int32_t WholeUpTo, std::int64_t& FileLength,
                            std::intptr_t Held) {
    return Load(static_cast<std::size_t>(std::max(Head, 0)),
                static_cast<std::size_t>(std::max(WholeUpTo, 0)), FileLength, Held);
}

bool TQevFileDump::Load(std::size_t Head, std::size_t WholeUpTo, std::int64_t& FileLength,
                        std::intptr_t Held) {
    FileLength = 0;
    try {
        std::unique_ptr<std::uint8_t[], TFreeBlock> Block;
        std::size_t Size = 0;
        std::size_t Capacity = 0;
        // A failed growth leaves the block as it was, freed with the rest.
        const auto Grow = [&](std::size_t& Wanted) -> std::uint8_t* {
            const std::size_t Rounded = RoundUp(Wanted);
            void* More = std::realloc(Block.get(), Rounded);
            if (More == nullptr)
                return nullptr;
            (void)Block.release();
            Block.reset(static_cast<std::uint8_t*>(More));
            Wanted = Capacity = Rounded;
            return Block.get();
        };
        std::uint64_t Length = 0;
        const SafeFile::TLoadStatus Status =
            Held == SafeFile::NoHandle
                ? SafeFile::LoadHead(FileName, MaxImage, WholeUpTo, Head, Grow, Size, Length)
                : SafeFile::LoadHeldHead(Held, MaxImage, WholeUpTo, Head, Grow, Size, Length);
        if (Status != SafeFile::TLoadStatus::Ok)
            ErrCode = SafeFile::LastError();
        switch (Status) {
        case SafeFile::TLoadStatus::Ok:
            break;
        case SafeFile::TLoadStatus::CannotOpen:
            ErrMsg = "ﾌｧｲﾙ " + FileName + " は開けません";
            return false;
        case SafeFile::TLoadStatus::TooLarge:
            ErrMsg = TooLargeMessage(FileName);
            return false;
        case SafeFile::TLoadStatus::NoMemory:
            ErrMsg = NoMemoryText;
            return false;
        case SafeFile::TLoadStatus::ReadError:
            ErrMsg = ReadErrorText;
            return false;
        }
        FData = std::move(Block);
        FSize = Size;
        FCapacity = Capacity;
        // A file read whole is as long as what was read (files of /proc
        // report less); a head is part of a file of the length it reported.
        FileLength =
            Size < Length ? static_cast<std::int64_t>(Length) : static_cast<std::int64_t>(Size);
        return true;
    } catch (const std::bad_alloc&) {
        ErrCode = ENOMEM;
        SetErrMsg(NoMemoryText);
        return false;
    }
}

bool TQevFileDump::SaveFile() {
    return SaveFile(SafeFile::NoHandle);
}

bool TQevFileDump::SaveFile(std::intptr_t Held) {
    try {
        NotDurableCode = 0;
        switch (SafeFile::ReplaceWithBytes(FileName, Data(), FSize, Held)) {
        case SafeFile::TStatus::Ok:
            return true;
        case SafeFile::TStatus::NotDurable:
            NotDurableCode = SafeFile::LastError();
            return true;
        case SafeFile::TStatus::WriteError:
            ErrCode = SafeFile::LastError();
            ErrMsg = WriteErrorText;
            return false;
        default:
            ErrCode = SafeFile::LastError();
            ErrMsg = "ﾌｧｲﾙ " + FileName + " を作成できません";
            return false;
        }
    } catch (const std::bad_alloc&) {
        ErrCode = ENOMEM;
        SetErrMsg(NoMemoryText);
        return false;
    }
}

const std::uint8_t* TQevFileDump::Data() const {
    return FData ? FData.get() : &EmptyImage;
}

void TQevFileDump::ReadOutside(std::int64_t At, std::uint8_t* To,
                               std::size_t Count) const noexcept {
    // The part that lies inside the image is copied, the rest reads as zero.
    const std::int64_t End = At + static_cast<std::int64_t>(Count);
    const std::int64_t Size = static_cast<std::int64_t>(FSize);
    const std::int64_t From = std::max<std::int64_t>(At, 0);
    const std::int64_t Until = std::min(End, Size);
    std::memset(To, 0, Count);
    if (From < Until)
        std::memcpy(To + (From - At), FData.get() + From, static_cast<std::size_t>(Until - From));
}

void TQevFileDump::WriteOutside(std::int64_t At, const std::uint8_t* Bytes,
                                std::size_t Width) noexcept {
    if (At < 0)
        return;
    const std::size_t Start = static_cast<std::size_t>(At);
    const std::uint64_t End = static_cast<std::uint64_t>(At) + Width;
    if (End > MaxImage) {
        SetErrMsg(NoMemoryText);
        return;
    }
    const std::size_t NewSize = static_cast<std::size_t>(End);
    if (NewSize > FCapacity) {
        // Growing by half again at least keeps appending byte by byte from
        // costing a realloc per 8192 bytes; when that much is not to be had,
        // exactly what the write needs is tried before giving up.
        const std::size_t Wanted =
            RoundUp(std::min(std::max(NewSize, FCapacity + FCapacity / 2), MaxImage));
        std::size_t Capacity = Wanted;
        void* Grown = std::realloc(FData.get(), Capacity);
        if (Grown == nullptr && Wanted > RoundUp(NewSize)) {
            Capacity = RoundUp(NewSize);
            Grown = std::realloc(FData.get(), Capacity);
        }
        if (Grown == nullptr) {
            SetErrMsg(NoMemoryText);
            return;
        }
        (void)FData.release();
        FData.reset(static_cast<std::uint8_t*>(Grown));
        FCapacity = Capacity;
    }
    if (Start > FSize)
        std::memset(FData.get() + FSize, 0, Start - FSize);
    std::memcpy(FData.get() + Start, Bytes, Width);
    FSize = NewSize;
}
