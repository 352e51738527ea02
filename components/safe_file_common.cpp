#include "components/safe_file_common.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "components/system_message.h"

namespace SafeFile {
namespace {

thread_local int LastErrorCode = 0;

// Large enough that a save takes a handful of calls, small enough that a
// copy never holds a second whole file in memory.
constexpr std::size_t BlockSize = std::size_t{1} << 20;

} // namespace

void SetLastErrorCode(int Code) noexcept {
    LastErrorCode = Code;
}

TLoadStatus LoadFailed(TLoadStatus Status, int Cause) noexcept {
    LastErrorCode = Cause;
    return Status;
}

int LastError() noexcept {
    return LastErrorCode;
}

std::string ErrorText(int Code) {
    switch (Code) {
    case 0:
        return {};
    case ErrNotRegular:
        return "not a regular file";
    case ErrSameFile:
        return "the backup would be the file itself";
    default:
        return SystemMessage(Code);
    }
}

std::string TemporaryPrefix(const std::string& FinalComponent) {
    // Cut long names so that the temporary's name stays within NAME_MAX.
    return "." + FinalComponent.substr(0, 100) + ".~mired-";
}

std::string RandomPart() {
    static std::atomic<std::uint64_t> Counter{0};
    std::uint64_t Bits =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    Bits ^= (Counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    Bits ^= Bits >> 29;
    static const char Digits[] = "0123456789abcdef";
    std::string Text;
    for (int i = 0; i < 8; ++i, Bits >>= 4)
        Text += Digits[Bits & 0xFu];
    return Text;
}

TLoadStatus ReadWhole(std::int64_t Length, bool Promised, std::size_t MaxSize,
                      const std::function<std::uint8_t*(std::size_t& Capacity)>& Grow,
                      std::size_t& Size, const TReadSome& Read, int (*SystemCause)(),
                      std::size_t Head) {
    Size = 0;
    if (Length < 0 || static_cast<std::uint64_t>(Length) > MaxSize)
        return LoadFailed(TLoadStatus::TooLarge, EFBIG);
    const std::size_t Reported = static_cast<std::size_t>(Length);
    if (Reported > Head) {
        // Only the head: the file's length is known, so it is read as far
        // as Head and no further.
        std::size_t Capacity = std::max<std::size_t>(Head, 1);
        std::uint8_t* Block = Grow(Capacity);
        if (Block == nullptr)
            return LoadFailed(TLoadStatus::NoMemory, ENOMEM);
        while (Size < Head) {
            std::size_t Got = 0;
            if (!Read(Block + Size, Head - Size, Got))
                return LoadFailed(TLoadStatus::ReadError, SystemCause());
            if (Got == 0)
                break;
            Size += Got;
        }
        if (Promised && Size < Head)
            return LoadFailed(TLoadStatus::ReadError, EIO);
        LastErrorCode = 0;
        return TLoadStatus::Ok;
    }
    std::size_t Capacity = Reported + 1;
    std::uint8_t* Block = Grow(Capacity);
    if (Block == nullptr)
        return LoadFailed(TLoadStatus::NoMemory, ENOMEM);
    // The length is a hint, not a promise: files of /proc report 0 and have
    // content, so the file is read on until it ends.
    for (;;) {
        if (Size == Capacity) {
            if (Capacity >= MaxSize)
                return LoadFailed(TLoadStatus::TooLarge, EFBIG);
            std::size_t Wanted = std::min(Capacity * 2, MaxSize);
            Block = Grow(Wanted);
            if (Block == nullptr)
                return LoadFailed(TLoadStatus::NoMemory, ENOMEM);
            Capacity = Wanted;
        }
        std::size_t Got = 0;
        if (!Read(Block + Size, Capacity - Size, Got))
            return LoadFailed(TLoadStatus::ReadError, SystemCause());
        if (Got == 0)
            break;
        Size += Got;
    }
    // Where the system's length is one the file must reach, a shorter file
    // was cut while it was read.
    if (Promised && Size < Reported)
        return LoadFailed(TLoadStatus::ReadError, EIO);
    if (Size > MaxSize)
        return LoadFailed(TLoadStatus::TooLarge, EFBIG);
    LastErrorCode = 0;
    return TLoadStatus::Ok;
}

bool HoldsBytes(const std::uint8_t* Data, std::size_t Size, const TReadSome& Read,
                bool& ReadFailed) {
    ReadFailed = false;
    std::vector<std::uint8_t> Block(std::min(Size, BlockSize));
    for (std::size_t Done = 0; Done < Size;) {
        std::size_t Got = 0;
        if (!Read(Block.data(), std::min(Block.size(), Size - Done), Got)) {
            ReadFailed = true;
            return false;
        }
        if (Got == 0 || std::memcmp(Block.data(), Data + Done, Got) != 0)
            return false;
        Done += Got;
    }
    return true;
}

TStatus CopyBlocks(const TReadSome& Read, const TWriteAll& Write) {
    std::vector<std::uint8_t> Block(BlockSize);
    for (;;) {
        std::size_t Got = 0;
        if (!Read(Block.data(), Block.size(), Got))
            return TStatus::SourceError;
        if (Got == 0)
            return TStatus::Ok;
        if (!Write(Block.data(), Got))
            return TStatus::WriteError;
    }
}

} // namespace SafeFile
