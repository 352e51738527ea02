#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "components/tcomponent.h"

/// One whole file held in memory as a byte image.
///
/// Every read and write addresses the absolute position Offset + pos, the exact
/// sum of the two signed 32-bit values (a sum beyond the 32-bit range lies
/// outside the image, it never wraps); values wider than one byte are
/// little-endian. Nothing reaches the disk until SaveFile. No operation throws:
/// LoadFile and SaveFile report failure by their result and by the message
/// they leave in ErrMsg, which is assigned only on failure and never cleared.
///
/// Texts (FileName, ErrMsg) are bytes: FileName is a path in the system's own
/// encoding, used exactly as stored; ErrMsg is UTF-8 with FileName inserted as
/// it is.
class TQevFileDump : public TComponent {
public:
    explicit TQevFileDump(TComponent* Owner = nullptr);
    ~TQevFileDump() override;

    std::string FileName;
    std::int32_t Offset = 0;
    std::string ErrMsg;
    /// The cause of the most recent failure of LoadFile or SaveFile, assigned
    /// with ErrMsg: an errno value or a code of SafeFile (SafeFile::ErrorText
    /// tells it in words), 0 when there is none to tell.
    int ErrCode = 0;

    /// Replaces the image with the whole content of FileName. On failure the
    /// previous image stays as it was. Messages: "ﾌｧｲﾙ %s は開けません" when the
    /// file cannot be opened, "ｽﾄﾘｰﾑからの読み込みｴﾗｰ" when fewer bytes arrive than
    /// the file is long, "ﾒﾓﾘｽﾄﾘｰﾑの拡大中にﾒﾓﾘが足りなくなりました" when there is
    /// no memory for it, "ﾌｧｲﾙ %s は大きすぎて読み込めません" when it is longer
    /// than an image can be (2^31 - 1 bytes). Only regular files are read: a
    /// directory, device or FIFO "cannot be opened". The file is read to its
    /// end, also when it reports a length of 0 (files of /proc do).
    bool LoadFile();
    /// The longest file LoadFile reads: 2^31 - 1 bytes.
    static constexpr std::size_t MaxSize = INT32_MAX;
    /// LoadFile's message for a file longer than MaxSize.
    static std::string TooLargeMessage(const std::string& Name);

    /// LoadFile for a reader that needs only the start of a large file: a
    /// file longer than WholeUpTo bytes is read only as far as its first Head
    /// bytes (the image is then that long), any other whole. FileLength
    /// receives the file's own length. The same messages as LoadFile; a file
    /// longer than an image can be is refused as there, though it is not read.
    bool LoadHead(std::int32_t Head, std::int32_t WholeUpTo, std::int64_t& FileLength);

    /// LoadFile and LoadHead of FileName as the caller holds it open as Held
    /// (the handle of the save's lock, TSaveLock::HeldHandle): read through
    /// it from its start, not opened again. The same messages; -1 for Held
    /// opens FileName as LoadFile does.
    bool LoadFile(std::intptr_t Held);
    bool LoadHead(std::int32_t Head, std::int32_t WholeUpTo, std::int64_t& FileLength,
                  std::intptr_t Held);

    /// Writes the whole image to FileName, which ends up holding either its
    /// previous content or the whole image, never a part (see qevfileio.cpp for
    /// the one exception). A symbolic link is followed: the file it names is
    /// replaced. The file keeps its permission bits, owner, ACL and extended
    /// attributes (see safe_file.h). Messages:
    /// "ﾌｧｲﾙ %s を作成できません" when the file cannot be created or replaced
    /// (also when it is a directory, not a regular file, or may not be written),
    /// "ｽﾄﾘｰﾑへの書き込みｴﾗｰ" when the bytes do not all reach the disk; the
    /// result is then false. The image itself is never changed by saving.
    /// Once the new file is in place the save has happened: a folder that
    /// cannot be synced after that is no failure, and NotDurableCode tells it.
    bool SaveFile();
    /// SaveFile of a FileName the caller holds open as Held (the handle of
    /// the save's lock): the file replaced is looked at through it while
    /// FileName still names it (SafeFile::ReplaceWithBytes), not opened
    /// again. -1: SaveFile.
    bool SaveFile(std::intptr_t Held);

    /// After a SaveFile that succeeded: the cause (an errno value) when the
    /// file is in place but its folder could not be synced, so that a power
    /// cut may yet bring back what it replaced; 0 when everything reached the
    /// disk.
    int NotDurableCode = 0;

    // Reads: a read with any byte outside the image yields 0 and changes nothing.
    // Writes: a write at a negative absolute position does nothing; a write past
    // the end grows the image to end with it, the gap in between reading as zero.
    // A write stores the low-order bytes of its value. A write that would need
    // more memory than there is, or an image longer than 2^31 - 1 bytes, writes
    // nothing and leaves "ﾒﾓﾘｽﾄﾘｰﾑの拡大中にﾒﾓﾘが足りなくなりました" in ErrMsg.
    std::int32_t ReadLong(std::int32_t pos) const;
    std::int32_t ReadInt(std::int32_t pos) const;
    std::int16_t ReadShort(std::int32_t pos) const;
    char ReadChar(std::int32_t pos) const;
    void WriteLong(std::int32_t value, std::int32_t pos);
    void WriteInt(std::int32_t value, std::int32_t pos);
    void WriteShort(std::int16_t value, std::int32_t pos);
    void WriteChar(char value, std::int32_t pos);

    std::uint32_t ReadDWord(std::int32_t pos) const;
    std::uint32_t ReadUInt(std::int32_t pos) const;
    std::uint16_t ReadWord(std::int32_t pos) const;
    std::uint8_t ReadByte(std::int32_t pos) const;
    void WriteDWord(std::uint32_t value, std::int32_t pos);
    void WriteUInt(std::uint32_t value, std::int32_t pos);
    void WriteWord(std::uint16_t value, std::int32_t pos);
    void WriteByte(std::uint8_t value, std::int32_t pos);

    /// Copies Count bytes from Offset + pos on into To, as Count reads of one
    /// byte would: a byte outside the image reads as 0. One bounds test and one
    /// copy for the whole block (a name field, a record). A negative Count
    /// copies nothing.
    void ReadBlock(std::int32_t pos, void* To, std::int32_t Count) const;

    /// Writes the Count bytes at From at Offset + pos on, as Count writes of
    /// one byte would (growing the image, or writing nothing at a negative
    /// position or without memory), in one copy.
    void WriteBlock(const void* From, std::int32_t pos, std::int32_t Count);

    /// The image's length in bytes, at most 2^31 - 1.
    std::int32_t GetSize() const { return static_cast<std::int32_t>(FSize); }

    /// The image's bytes, for whole-image work (comparing two saves): GetSize()
    /// of them, valid until the next load or write.
    const std::uint8_t* Data() const;

private:
    struct TFreeBlock {
        void operator()(std::uint8_t* Block) const noexcept;
    };

    template <std::size_t Width> std::uint32_t ReadBits(std::int32_t pos) const noexcept;
    template <std::size_t Width> void WriteBits(std::uint32_t value, std::int32_t pos) noexcept;
    // Writes that do not fit the image as it is: negative, growing, too far.
    void WriteOutside(std::int64_t At, const std::uint8_t* Bytes, std::size_t Width) noexcept;
    void SetErrMsg(const char* Text) noexcept;
    bool Load(std::size_t Head, std::size_t WholeUpTo, std::int64_t& FileLength,
              std::intptr_t Held);
    // Block reads that do not lie wholly inside the image.
    void ReadOutside(std::int64_t At, std::uint8_t* To, std::size_t Count) const noexcept;

    // The image: FSize valid bytes in a block of FCapacity bytes, a multiple of
    // 8192, from malloc so that growth can be a realloc.
    std::unique_ptr<std::uint8_t[], TFreeBlock> FData;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

// The accessors are inline: the editors call them field by field, and each is
// meant to cost about what a plain memcpy of its bytes costs.

template <std::size_t Width>
inline std::uint32_t TQevFileDump::ReadBits(std::int32_t pos) const noexcept {
    // The sum in 64 bits cannot overflow; a sum outside the image yields 0.
    const std::int64_t At = std::int64_t{Offset} + pos;
    const std::size_t Size = FSize;
    // One unsigned comparison covers both ends: a negative At becomes a
    // number far beyond any image.
    if (Size < Width || static_cast<std::uint64_t>(At) > Size - Width)
        return 0;
    const std::uint8_t* Bytes = FData.get() + At;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if constexpr (Width == 4) {
        std::uint32_t Value;
        std::memcpy(&Value, Bytes, 4);
        return Value;
    } else if constexpr (Width == 2) {
        std::uint16_t Value;
        std::memcpy(&Value, Bytes, 2);
        return Value;
    } else {
        return Bytes[0];
    }
#else
    std::uint32_t Value = 0;
    for (std::size_t i = 0; i < Width; ++i)
        Value |= std::uint32_t{Bytes[i]} << (8 * i);
    return Value;
#endif
}

template <std::size_t Width>
inline void TQevFileDump::WriteBits(std::uint32_t value, std::int32_t pos) noexcept {
    const std::int64_t At = std::int64_t{Offset} + pos;
    if (At >= 0 && static_cast<std::uint64_t>(At) + Width <= FSize) {
        // Stored straight into the image: bytes gathered on the stack first
        // and copied as one word stall the store on every write.
        std::uint8_t* Target = FData.get() + At;
        for (std::size_t i = 0; i < Width; ++i)
            Target[i] = static_cast<std::uint8_t>(value >> (8 * i));
        return;
    }
    std::uint8_t Bytes[Width];
    for (std::size_t i = 0; i < Width; ++i)
        Bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    WriteOutside(At, Bytes, Width);
}

inline void TQevFileDump::ReadBlock(std::int32_t pos, void* To, std::int32_t Count) const {
    if (Count <= 0)
        return;
    const std::int64_t At = std::int64_t{Offset} + pos;
    const std::size_t Width = static_cast<std::size_t>(Count);
    const std::size_t Size = FSize;
    if (Size < Width || static_cast<std::uint64_t>(At) > Size - Width) {
        ReadOutside(At, static_cast<std::uint8_t*>(To), Width);
        return;
    }
    std::memcpy(To, FData.get() + At, Width);
}

inline void TQevFileDump::WriteBlock(const void* From, std::int32_t pos, std::int32_t Count) {
    if (Count <= 0)
        return;
    const std::int64_t At = std::int64_t{Offset} + pos;
    const std::size_t Width = static_cast<std::size_t>(Count);
    if (At >= 0 && static_cast<std::uint64_t>(At) + Width <= FSize) {
        std::memcpy(FData.get() + At, From, Width);
        return;
    }
    // The bytes before the start are not written, the rest are.
    const std::uint8_t* Bytes = static_cast<const std::uint8_t*>(From);
    std::int64_t Start = At;
    std::size_t Length = Width;
    if (Start < 0) {
        if (-Start >= std::int64_t{Count})
            return;
        Bytes += -Start;
        Length -= static_cast<std::size_t>(-Start);
        Start = 0;
    }
    // WriteOutside is for a write that ends past the image only.
    if (static_cast<std::uint64_t>(Start) + Length <= FSize) {
        std::memcpy(FData.get() + Start, Bytes, Length);
        return;
    }
    WriteOutside(Start, Bytes, Length);
}

inline std::int32_t TQevFileDump::ReadLong(std::int32_t pos) const {
    return static_cast<std::int32_t>(ReadBits<4>(pos));
}
inline std::int32_t TQevFileDump::ReadInt(std::int32_t pos) const {
    return static_cast<std::int32_t>(ReadBits<4>(pos));
}
inline std::int16_t TQevFileDump::ReadShort(std::int32_t pos) const {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(ReadBits<2>(pos)));
}
inline char TQevFileDump::ReadChar(std::int32_t pos) const {
    return static_cast<char>(static_cast<std::uint8_t>(ReadBits<1>(pos)));
}
inline void TQevFileDump::WriteLong(std::int32_t value, std::int32_t pos) {
    WriteBits<4>(static_cast<std::uint32_t>(value), pos);
}
inline void TQevFileDump::WriteInt(std::int32_t value, std::int32_t pos) {
    WriteBits<4>(static_cast<std::uint32_t>(value), pos);
}
inline void TQevFileDump::WriteShort(std::int16_t value, std::int32_t pos) {
    WriteBits<2>(static_cast<std::uint16_t>(value), pos);
}
inline void TQevFileDump::WriteChar(char value, std::int32_t pos) {
    WriteBits<1>(static_cast<std::uint8_t>(value), pos);
}

inline std::uint32_t TQevFileDump::ReadDWord(std::int32_t pos) const {
    return ReadBits<4>(pos);
}
inline std::uint32_t TQevFileDump::ReadUInt(std::int32_t pos) const {
    return ReadBits<4>(pos);
}
inline std::uint16_t TQevFileDump::ReadWord(std::int32_t pos) const {
    return static_cast<std::uint16_t>(ReadBits<2>(pos));
}
inline std::uint8_t TQevFileDump::ReadByte(std::int32_t pos) const {
    return static_cast<std::uint8_t>(ReadBits<1>(pos));
}
inline void TQevFileDump::WriteDWord(std::uint32_t value, std::int32_t pos) {
    WriteBits<4>(value, pos);
}
inline void TQevFileDump::WriteUInt(std::uint32_t value, std::int32_t pos) {
    WriteBits<4>(value, pos);
}
inline void TQevFileDump::WriteWord(std::uint16_t value, std::int32_t pos) {
    WriteBits<2>(value, pos);
}
inline void TQevFileDump::WriteByte(std::uint8_t value, std::int32_t pos) {
    WriteBits<1>(value, pos);
}
