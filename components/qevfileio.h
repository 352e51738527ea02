#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "components/tcomponent.h"

/// One whole file held in memory as a byte image.
///
/// Every read and write addresses the absolute position Offset + pos (a signed
/// 32-bit sum); values wider than one byte are little-endian. Nothing reaches
/// the disk until SaveFile. No operation throws: LoadFile and SaveFile report
/// failure by their result and by the message they leave in ErrMsg, which is
/// assigned only on failure and never cleared.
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

    /// Replaces the image with the whole content of FileName. On failure the
    /// previous image stays as it was. Messages: "ﾌｧｲﾙ %s は開けません" when the
    /// file cannot be opened, "ｽﾄﾘｰﾑからの読み込みｴﾗｰ" when fewer bytes arrive than
    /// the file is long, "ﾒﾓﾘｽﾄﾘｰﾑの拡大中にﾒﾓﾘが足りなくなりました" when there is
    /// no memory for it.
    bool LoadFile();

    /// Writes the whole image to FileName, which ends up holding either its
    /// previous content or the whole image, never a part (see qevfileio.cpp for
    /// the one exception). Messages: "ﾌｧｲﾙ %s を作成できません" when the file cannot
    /// be created or replaced, "ｽﾄﾘｰﾑへの書き込みｴﾗｰ" when the bytes do not all
    /// reach the disk.
    bool SaveFile();

    // Reads: a read with any byte outside the image yields 0 and changes nothing.
    // Writes: a write at a negative absolute position does nothing; a write past
    // the end grows the image to end with it, the gap in between reading as zero.
    // A write stores the low-order bytes of its value.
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

    /// The image's length in bytes.
    std::int32_t GetSize() const;

    /// The image's bytes, for whole-image work (comparing two saves).
    const std::uint8_t* Data() const;

private:
    // The image: FSize valid bytes in a block of FCapacity bytes, a multiple of 8192.
    std::unique_ptr<std::uint8_t[]> FData;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};
