// The About box's pictures and the application icon: their file formats,
// read from the headers, and that the committed files are what the generator
// writes.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include "child_process.h"
#include "row_name.h"
#include "shell/about_box.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A file that cannot be opened reads as empty, the same as a file of no bytes, so callers check
// the size or emptiness before they index or compare the result.
QByteArray ReadAll(const QString& Path) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    return File.readAll();
}

QString Committed(const char* Name) {
    return QStringLiteral(MIRED_RESOURCES_DIR "/") + QString::fromLatin1(Name);
}

// Little-endian, low byte first. Each char goes through uint8_t because a signed char of 0x80 or
// more would otherwise sign-extend and spoil the upper bits. The caller must have made sure that
// At + 1 lies inside Bytes.
std::uint32_t U16(const QByteArray& Bytes, int At) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(Bytes[At])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(Bytes[At + 1])) << 8;
}

// The low half comes first: the bytes 96 EE 00 00 give 0xEE96, which is 61078. The shift binds
// tighter than the |, so only the upper half is moved.
std::uint32_t U32(const QByteArray& Bytes, int At) {
    return U16(Bytes, At) | U16(Bytes, At + 2) << 16;
}

// A BITMAPINFOHEADER at At.
struct TInfoHeader {
    // ReadInfoHeader fills these by position, so their order must match its list of values.
    std::uint32_t Size, Width, Height, Planes, Bits, Compression, ImageSize, ColoursUsed;
};

// Planes and Bits are 16-bit fields, the others 32-bit. The two fields at offsets 24 and 28 are
// skipped, so Bytes must reach at least At + 36.
TInfoHeader ReadInfoHeader(const QByteArray& Bytes, int At) {
    return {U32(Bytes, At),      U32(Bytes, At + 4),  U32(Bytes, At + 8),  U16(Bytes, At + 12),
            U16(Bytes, At + 14), U32(Bytes, At + 16), U32(Bytes, At + 20), U32(Bytes, At + 32)};
}

// The colours of the table: "colours used", where 0 stands for all 2^bits.
std::uint32_t TableColours(const TInfoHeader& Info) {
    // With ColoursUsed 0, 8 bits give 256 colours and 4 bits give 16. The shift is defined only
    // for Bits below 32.
    return Info.ColoursUsed != 0 ? Info.ColoursUsed : 1u << Info.Bits;
}

// Colours counts the entries of the colour table, and FileSize is the whole file in bytes, headers
// included.
struct TBitmapCase {
    const char* Name;
    const char* File;
    std::uint32_t Width, Height, Bits, Colours, FileSize;
};

class BitmapFormatTest : public testing::TestWithParam<TBitmapCase> {};

} // namespace

TEST_P(BitmapFormatTest, HasTheDesignedFormat) {
    const TBitmapCase& Case = GetParam();
    const QByteArray Bytes = ReadAll(Committed(Case.File));
    // Fatal on purpose: the header reads below index into Bytes, and a missing file arrives here
    // with size 0.
    ASSERT_EQ(static_cast<std::uint32_t>(Bytes.size()), Case.FileSize);
    EXPECT_EQ(Bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(U32(Bytes, 2), Case.FileSize);
    const TInfoHeader Info = ReadInfoHeader(Bytes, 14);
    EXPECT_EQ(Info.Size, 40u);
    EXPECT_EQ(Info.Width, Case.Width);
    EXPECT_EQ(Info.Height, Case.Height); // positive: rows stored bottom-up
    EXPECT_EQ(Info.Planes, 1u);
    EXPECT_EQ(Info.Bits, Case.Bits);
    EXPECT_EQ(Info.Compression, 0u); // BI_RGB
    EXPECT_EQ(TableColours(Info), Case.Colours);
    // Rows are padded to whole 4-byte units, so the division must come before the multiplication:
    // 32 pixels of 4 bits are 128 bits, (128 + 31) / 32 = 4 units, 16 bytes.
    const std::uint32_t RowBytes = (Case.Width * Case.Bits + 31) / 32 * 4;
    // File header, info header, then 4 bytes per table colour. For the background that is 14 + 40
    // + 1024 = 1078, and 300 * 200 bytes of rows bring it to 61078.
    const std::uint32_t DataOffset = 14 + 40 + 4 * Case.Colours;
    EXPECT_EQ(U32(Bytes, 10), DataOffset);
    EXPECT_EQ(DataOffset + RowBytes * Case.Height, Case.FileSize);

    // Qt must be able to decode the file too; a failed load gives a null image, whose size does
    // not match.
    const QImage Picture(Committed(Case.File));
    EXPECT_EQ(Picture.size(), QSize(static_cast<int>(Case.Width), static_cast<int>(Case.Height)));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BitmapFormatTest,
    testing::Values(TBitmapCase{"Background", "about_back.bmp", 300, 200, 8, 256, 61078},
                    TBitmapCase{"SmallPicture", "about_small.bmp", 32, 32, 4, 16, 630}),
    RowName);

TEST(IconFormat, IsOne32By32ImageOf16ColoursWithAnAndMask) {
    const QByteArray Bytes = ReadAll(Committed("mired.ico"));
    // Directory (6), one entry (16), header (40), 16 colours (64), 4-bit
    // colour rows (32 × 16) and the 1-bit AND mask (32 × 4).
    const std::uint32_t Size = 6 + 16 + 40 + 64 + 512 + 128;
    ASSERT_EQ(static_cast<std::uint32_t>(Bytes.size()), Size);
    EXPECT_EQ(U16(Bytes, 0), 0u);
    EXPECT_EQ(U16(Bytes, 2), 1u); // icon
    EXPECT_EQ(U16(Bytes, 4), 1u); // one image
    EXPECT_EQ(static_cast<std::uint8_t>(Bytes[6]), 32);
    EXPECT_EQ(static_cast<std::uint8_t>(Bytes[7]), 32);
    EXPECT_EQ(static_cast<std::uint8_t>(Bytes[8]), 16);
    EXPECT_EQ(U16(Bytes, 12), 4u);
    // The entry holds the image's byte count and its offset: the image starts after directory and
    // entry (6 + 16 = 22) and fills the remaining 744 of 766 bytes.
    EXPECT_EQ(U32(Bytes, 14), Size - 22);
    EXPECT_EQ(U32(Bytes, 18), 22u);
    const TInfoHeader Info = ReadInfoHeader(Bytes, 22);
    EXPECT_EQ(Info.Width, 32u);
    EXPECT_EQ(Info.Height, 64u); // colour rows and mask rows
    EXPECT_EQ(Info.Bits, 4u);
    EXPECT_EQ(Info.Compression, 0u);
    EXPECT_EQ(TableColours(Info), 16u);

    // The corners are transparent, the middle is not.
    const QImage Icon = ApplicationIcon().pixmap(32, 32).toImage();
    // Must hold before the pixel reads, which need coordinates inside the image.
    ASSERT_EQ(Icon.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(Icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(Icon.pixel(31, 31)), 0);
    EXPECT_EQ(qAlpha(Icon.pixel(16, 16)), 255);
}

TEST(PictureGenerator, WritesExactlyTheCommittedFiles) {
    QTemporaryDir Out;
    ASSERT_TRUE(Out.isValid());
    // Started as every program of the tests is (child_process.h).
    TChildProcess Generator({MIRED_MAKE_PICTURES, Out.path().toStdString()}, true, true);
    const std::string Said = Generator.ReadAll();
    ASSERT_EQ(Generator.Wait(), 0) << Said;
    for (const char* Name : {"about_back.bmp", "about_small.bmp", "mired.ico"}) {
        SCOPED_TRACE(Name);
        const QByteArray Fresh = ReadAll(Out.path() + u'/' + QString::fromLatin1(Name));
        // Without this, a file unreadable in both places would compare equal, as empty to empty.
        ASSERT_FALSE(Fresh.isEmpty());
        // Compared inside EXPECT_TRUE, so a difference does not print both files' bytes.
        EXPECT_TRUE(Fresh == ReadAll(Committed(Name)))
            << "resources/" << Name << " is not what make-pictures writes: run it again";
    }
}

TEST(PictureGenerator, RefusesAFolderItCannotWrite) {
    QTemporaryDir Out;
    ASSERT_TRUE(Out.isValid());
    TChildProcess Generator(
        {MIRED_MAKE_PICTURES, (Out.path() + u"/missing/folder"_s).toStdString()}, true, true);
    const std::string Said = Generator.ReadAll();
    // Not fatal, so the message is checked even when the exit status is wrong.
    EXPECT_EQ(Generator.Wait(), 1);
    EXPECT_NE(Said.find("cannot write"), std::string::npos) << Said;
}
