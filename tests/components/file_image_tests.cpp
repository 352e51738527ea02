/*
 * Puts TQevFileDump, a byte image in memory addressed by Offset plus a position, through typed,
 * byte and block access, loading and saving. Many tests compare the whole buffer afterwards, so
 * that a stray write shows as well as a wrong value. Table-driven suites run one body over rows
 * for the accessor names, reads outside the image, block copies checked against single-byte
 * access, and loads that fail. The loading tests set FileName before each LoadFile or SaveFile and
 * work in a temporary folder. One test goes to SafeFile::LoadWhole directly, since only there can
 * a file be cut between its length and its first read.
 */
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "components/qevfileio.h"
#include "components/safe_file.h"
#include "row_name.h"
#include "tests/components/test_support.h"

namespace {

using namespace ComponentTests;

// Expected both when a write would end past the largest image and when the allocation itself
// fails. It is compared byte for byte, half-width kana included, so a change of wording in the
// image class must be made here too.
const std::string NoMemory = "ﾒﾓﾘｽﾄﾘｰﾑの拡大中にﾒﾓﾘが足りなくなりました";
// Put into ErrMsg before calls that must not report anything; an empty ErrMsg could not tell "left
// alone" from "cleared".
const std::string Untouched = "earlier message";

// Copies the image from its first byte whatever Offset is, so the result stays valid when a later
// write moves or grows the buffer.
TBytes ImageBytes(const TQevFileDump& Image) {
    return TBytes(Image.Data(), Image.Data() + Image.GetSize());
}

// Fills an image through its writes, from position 0.
void Fill(TQevFileDump& Image, const TBytes& Bytes) {
    // Writes add Offset to the position, so it is set to 0 to reach the true start and put back
    // afterwards. Writing only overwrites and grows: an image already longer than Bytes keeps its
    // tail.
    const std::int32_t Saved = Image.Offset;
    Image.Offset = 0;
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        Image.WriteByte(Bytes[i], static_cast<std::int32_t>(i));
    Image.Offset = Saved;
}

TEST(FileImage, StartsEmpty) {
    TQevFileDump Image;
    EXPECT_EQ(Image.GetSize(), 0);
    EXPECT_EQ(Image.Offset, 0);
    EXPECT_EQ(Image.FileName, "");
    EXPECT_EQ(Image.ErrMsg, "");
    EXPECT_EQ(Image.ReadByte(0), 0);
    // Must hold at size 0 too, before a single write has asked for room.
    EXPECT_NE(Image.Data(), nullptr);
}

TEST(FileImage, ReadsLittleEndianRelativeToOffset) {
    TQevFileDump Image;
    TBytes Bytes(16, 0);
    Bytes[10] = 0x34;
    Bytes[11] = 0x12;
    Fill(Image, Bytes);
    Image.Offset = 4;
    // Offset 4 plus 6 is byte 10, so the low byte is 0x34 and the high byte, from 11, is 0x12.
    EXPECT_EQ(Image.ReadWord(6), 0x1234);
    EXPECT_EQ(Image.ReadByte(7), 0x12);
    // The same pos lands elsewhere once Offset moves.
    Image.Offset = 5;
    // 5 + 6 starts at byte 11: 0x12 becomes the low byte and the zero at 12 the high one.
    EXPECT_EQ(Image.ReadWord(6), 0x0012);
    // A negative Offset is legal as long as the sum falls inside the image: -2 + 12 is byte 10
    // again.
    Image.Offset = -2;
    EXPECT_EQ(Image.ReadWord(12), 0x1234);
    EXPECT_EQ(Image.ReadDWord(12), 0x00001234u);
    // -2 + 10 starts at byte 8, so two zeros come first and 0x34, 0x12 fill the upper half.
    EXPECT_EQ(Image.ReadDWord(10), 0x12340000u);
}

TEST(FileImage, SignedReadsSignExtend) {
    TQevFileDump Image;
    // FE FF FF FF is 0xFFFFFFFE, which is -2 in 32 bits, and its first two bytes are 0xFFFE, which
    // is -2 in 16 bits. The lone 0x80 has its top bit set for the one-byte reads.
    Fill(Image, {0xFE, 0xFF, 0xFF, 0xFF, 0x80});
    EXPECT_EQ(Image.ReadLong(0), -2);
    EXPECT_EQ(Image.ReadShort(0), -2);
    // The cast on the expected side keeps this true whether the platform's char is signed or not.
    EXPECT_EQ(Image.ReadChar(4), static_cast<char>(0x80));
    EXPECT_EQ(Image.ReadDWord(0), 0xFFFFFFFEu);
    EXPECT_EQ(Image.ReadWord(0), 0xFFFEu);
    EXPECT_EQ(Image.ReadByte(4), 0x80u);
}

// Every name of one width reads and writes the same bytes.
struct TAccessor {
    const char* Name;
    // Bytes the accessor touches; it also picks the mask and the unsigned reader used for the
    // second check.
    std::size_t Width;
    // Takes the full 32-bit value and narrows it itself, so one test value serves each width.
    std::function<void(TQevFileDump&, std::uint32_t, std::int32_t)> Write;
    // Must widen without sign extension, because the test compares with the value masked to Width.
    std::function<std::uint32_t(const TQevFileDump&, std::int32_t)> Read;
};

class AccessorTest : public testing::TestWithParam<TAccessor> {};

TEST_P(AccessorTest, StoresLowOrderBytesLittleEndianAndReadsThemBack) {
    const TAccessor& Row = GetParam();
    TQevFileDump Image;
    // The 0xEE background makes a write that is too wide or misplaced show up in the comparison.
    Fill(Image, TBytes(12, 0xEE));
    Image.Offset = 3;
    Row.Write(Image, 0xA1B2C3D4u, 2);
    TBytes Expected(12, 0xEE);
    const std::uint8_t Little[] = {0xD4, 0xC3, 0xB2, 0xA1};
    // Offset 3 plus position 2 is byte 5. A two-byte write therefore turns bytes 5 and 6 into D4
    // C3 and leaves byte 7 at EE.
    for (std::size_t i = 0; i < Row.Width; ++i)
        Expected[5 + i] = Little[i];
    EXPECT_EQ(ImageBytes(Image), Expected);
    // Width 4 is handled apart because shifting a 32-bit 1 by 32 is undefined. For width 2 the
    // mask is 0xFFFF and the expected value 0xC3D4.
    const std::uint32_t Mask = Row.Width == 4 ? 0xFFFFFFFFu : (1u << (8 * Row.Width)) - 1;
    EXPECT_EQ(Row.Read(Image, 2), 0xA1B2C3D4u & Mask);
    // Read back under the unsigned name of the width as well.
    const std::uint32_t Plain = Row.Width == 4   ? Image.ReadDWord(2)
                                : Row.Width == 2 ? Image.ReadWord(2)
                                                 : Image.ReadByte(2);
    EXPECT_EQ(Plain, 0xA1B2C3D4u & Mask);
    EXPECT_EQ(Image.GetSize(), 12);
}

INSTANTIATE_TEST_SUITE_P(
    AllNames, AccessorTest,
    testing::Values(
        TAccessor{"Long", 4,
                  [](TQevFileDump& I, std::uint32_t V, std::int32_t P) {
                      I.WriteLong(static_cast<std::int32_t>(V), P);
                  },
                  [](const TQevFileDump& I, std::int32_t P) {
                      return static_cast<std::uint32_t>(I.ReadLong(P));
                  }},
        TAccessor{"Int", 4,
                  [](TQevFileDump& I, std::uint32_t V, std::int32_t P) {
                      I.WriteInt(static_cast<std::int32_t>(V), P);
                  },
                  [](const TQevFileDump& I, std::int32_t P) {
                      return static_cast<std::uint32_t>(I.ReadInt(P));
                  }},
        TAccessor{"DWord", 4,
                  [](TQevFileDump& I, std::uint32_t V, std::int32_t P) { I.WriteDWord(V, P); },
                  [](const TQevFileDump& I, std::int32_t P) { return I.ReadDWord(P); }},
        TAccessor{"UInt", 4,
                  [](TQevFileDump& I, std::uint32_t V, std::int32_t P) { I.WriteUInt(V, P); },
                  [](const TQevFileDump& I, std::int32_t P) { return I.ReadUInt(P); }},
        TAccessor{"Short", 2,
                  [](TQevFileDump& I, std::uint32_t V, std::int32_t P) {
                      I.WriteShort(static_cast<std::int16_t>(V & 0xFFFFu), P);
                  },
                  [](const TQevFileDump& I, std::int32_t P) {
                      // Goes through uint16_t first: 0xC3D4 is negative as a short and would widen
                      // to 0xFFFFC3D4, which the masked value does not match.
                      return static_cast<std::uint32_t>(static_cast<std::uint16_t>(I.ReadShort(P)));
                  }},
        TAccessor{"Word", 2,
                  [](TQevFileDump& I, std::uint32_t V, std::int32_t P) {
                      I.WriteWord(static_cast<std::uint16_t>(V), P);
                  },
                  [](const TQevFileDump& I, std::int32_t P) {
                      return static_cast<std::uint32_t>(I.ReadWord(P));
                  }},
        TAccessor{"Char", 1,
                  [](TQevFileDump& I, std::uint32_t V, std::int32_t P) {
                      I.WriteChar(static_cast<char>(V & 0xFFu), P);
                  },
                  [](const TQevFileDump& I, std::int32_t P) {
                      // The same detour for one byte: where char is signed, 0xD4 would otherwise
                      // widen to 0xFFFFFFD4.
                      return static_cast<std::uint32_t>(static_cast<std::uint8_t>(I.ReadChar(P)));
                  }},
        TAccessor{"Byte", 1,
                  [](TQevFileDump& I, std::uint32_t V, std::int32_t P) {
                      I.WriteByte(static_cast<std::uint8_t>(V), P);
                  },
                  [](const TQevFileDump& I, std::int32_t P) {
                      return static_cast<std::uint32_t>(I.ReadByte(P));
                  }}),
    RowName);

// Reads with any byte outside a 16-byte image of 0xFF.
struct TOutside {
    const char* Name;
    std::int32_t Offset;
    std::int32_t Pos;
    std::size_t Width;
};

class ReadOutsideTest : public testing::TestWithParam<TOutside> {};

TEST_P(ReadOutsideTest, YieldsZeroAndChangesNothing) {
    const TOutside& Row = GetParam();
    TQevFileDump Image;
    Fill(Image, TBytes(16, 0xFF));
    Image.ErrMsg = Untouched;
    Image.Offset = Row.Offset;
    // The image holds nothing but 0xFF, so a single byte taken from inside it would make the value
    // nonzero.
    const std::uint32_t Value = Row.Width == 4   ? Image.ReadDWord(Row.Pos)
                                : Row.Width == 2 ? Image.ReadWord(Row.Pos)
                                                 : Image.ReadByte(Row.Pos);
    EXPECT_EQ(Value, 0u);
    EXPECT_EQ(Image.GetSize(), 16);
    EXPECT_EQ(ImageBytes(Image), TBytes(16, 0xFF));
    EXPECT_EQ(Image.ErrMsg, Untouched);
}

// A typed read that is only partly inside gives 0 as a whole: the word at 15 is 0, not 0x00FF. The
// extreme rows need the sum in more than 32 bits: INT32_MIN + (-INT32_MAX + 5) is -2^32 + 6, which
// would wrap to the valid position 6, and INT32_MIN twice would wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOutsideTest,
    testing::Values(TOutside{"NegativePosition", 0, -1, 1}, TOutside{"NegativeOffset", -3, 1, 4},
                    TOutside{"AtTheEnd", 0, 16, 1}, TOutside{"WordAcrossTheEnd", 0, 15, 2},
                    TOutside{"DWordAcrossTheEnd", 10, 3, 4}, TOutside{"FarBeyond", 0, INT32_MAX, 4},
                    TOutside{"SumAboveInt32", INT32_MAX, 1, 1},
                    TOutside{"SumBelowInt32WouldWrapInside", INT32_MIN, -INT32_MAX + 5, 1},
                    TOutside{"MostNegativeSum", INT32_MIN, INT32_MIN, 4}),
    RowName);

// A block read of a 16-byte image of the bytes 1 to 16: each byte of the
// block is what a read of one byte at its position gives, 0 outside.
struct TBlockRead {
    const char* Name;
    std::int32_t Offset;
    std::int32_t Pos;
    std::int32_t Count;
};

class ReadBlockTest : public testing::TestWithParam<TBlockRead> {};

TEST_P(ReadBlockTest, GivesWhatReadsOfOneByteGive) {
    const TBlockRead& Row = GetParam();
    TQevFileDump Image;
    TBytes Bytes(16);
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        Bytes[i] = static_cast<std::uint8_t>(i + 1);
    Fill(Image, Bytes);
    Image.ErrMsg = Untouched;
    Image.Offset = Row.Offset;
    // One guard byte on either side shows a copy that runs over.
    TBytes Block(static_cast<std::size_t>(Row.Count) + 2, 0xEE);
    // Starts after the leading guard byte; a Count of 0 must leave both guards and nothing else.
    Image.ReadBlock(Row.Pos, Block.data() + 1, Row.Count);
    TBytes Expected(Block.size(), 0xEE);
    for (std::int32_t i = 0; i < Row.Count; ++i) {
        // Computed in 64 bits so that the addition cannot overflow; a position above INT32_MAX
        // cannot be passed to ReadByte and counts as outside.
        const std::int64_t Pos = std::int64_t{Row.Pos} + i;
        Expected[static_cast<std::size_t>(i) + 1] =
            Pos > INT32_MAX ? 0 : Image.ReadByte(static_cast<std::int32_t>(Pos));
    }
    EXPECT_EQ(Block, Expected);
    EXPECT_EQ(ImageBytes(Image), Bytes);
    EXPECT_EQ(Image.ErrMsg, Untouched);
}

// Unlike a typed read, a block that is partly outside still delivers the bytes that are inside.
// AcrossTheStart covers -3 to 2 and gives 0, 0, 0, 1, 2, 3; OverTheWholeImage gives two zeros, the
// 16 bytes and two zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBlockTest,
    testing::Values(TBlockRead{"Inside", 2, 3, 8}, TBlockRead{"WholeImage", 0, 0, 16},
                    TBlockRead{"Empty", 0, 4, 0}, TBlockRead{"AcrossTheStart", -3, 0, 6},
                    TBlockRead{"AcrossTheEnd", 0, 12, 8},
                    TBlockRead{"OverTheWholeImage", -2, 0, 20}, TBlockRead{"AfterTheEnd", 0, 16, 4},
                    TBlockRead{"BeforeTheStart", 0, -9, 4},
                    TBlockRead{"SumAboveInt32", INT32_MAX, 1, 4},
                    TBlockRead{"SumBelowInt32WouldWrapInside", INT32_MIN, -INT32_MAX + 5, 4}),
    RowName);

// A block write leaves the image as the same bytes written one by one do:
// inside, across the end (growing it), past the end (a gap of zeros), and
// at a negative position (nothing).
class WriteBlockTest : public testing::TestWithParam<TBlockRead> {};

// Two equal images get the same data, one in a single call and one byte by byte, so the
// single-byte write defines what is right, including the final size.
TEST_P(WriteBlockTest, LeavesWhatWritesOfOneByteLeave) {
    const TBlockRead& Row = GetParam();
    TQevFileDump ByBlock, ByByte;
    Fill(ByBlock, TBytes(16, 0xFF));
    Fill(ByByte, TBytes(16, 0xFF));
    ByBlock.Offset = ByByte.Offset = Row.Offset;
    TBytes Block(static_cast<std::size_t>(Row.Count));
    for (std::size_t i = 0; i < Block.size(); ++i)
        Block[i] = static_cast<std::uint8_t>(0x40 + i);
    ByBlock.WriteBlock(Block.data(), Row.Pos, Row.Count);
    for (std::int32_t i = 0; i < Row.Count; ++i)
        ByByte.WriteByte(Block[static_cast<std::size_t>(i)], Row.Pos + i);
    EXPECT_EQ(ImageBytes(ByBlock), ImageBytes(ByByte));
}

// PastTheEnd starts at 4 + 30 = 34 and ends with 39 bytes, of which 16 to 33 are the zero gap.
// AcrossTheStart drops its first three bytes and stores 0x43, 0x44, 0x45 at 0 to 2. The row of
// 9000 bytes grows the image to 9016 in one step.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBlockTest,
    testing::Values(TBlockRead{"Inside", 2, 3, 8}, TBlockRead{"Empty", 0, 4, 0},
                    TBlockRead{"AcrossTheEnd", 0, 12, 8}, TBlockRead{"PastTheEnd", 4, 30, 5},
                    TBlockRead{"BeforeTheStart", 0, -9, 4}, TBlockRead{"AcrossTheStart", -3, 0, 6},
                    TBlockRead{"IntoAnEmptySpan", 0, 16, 9000}),
    RowName);

TEST(FileImage, WriteAtNegativePositionChangesNothing) {
    TQevFileDump Image;
    Fill(Image, TBytes(8, 0x11));
    Image.ErrMsg = Untouched;
    // Bytes 0 to 2 of this write would lie inside the image, yet a typed write that starts below 0
    // is dropped whole.
    Image.WriteDWord(0xFFFFFFFFu, -1);
    Image.WriteByte(0xFF, -8);
    // INT32_MIN + -1 would wrap to INT32_MAX in 32-bit arithmetic.
    Image.Offset = INT32_MIN;
    Image.WriteByte(0xFF, -1);
    // The sum is exactly -1, the nearest position below the image.
    Image.WriteByte(0xFF, INT32_MAX);
    EXPECT_EQ(ImageBytes(Image), TBytes(8, 0x11));
    EXPECT_EQ(Image.ErrMsg, Untouched);
}

TEST(FileImage, WriteAtTheEndGrowsByItsWidth) {
    TQevFileDump Image;
    Image.WriteWord(0x0201, 0);
    EXPECT_EQ(Image.GetSize(), 2);
    // Starts right at the end, so the size goes from 2 to 6 with no gap.
    Image.WriteDWord(0x06050403u, 2);
    EXPECT_EQ(Image.GetSize(), 6);
    Image.WriteByte(7, 6);
    // A write that straddles the end grows the image only by its overhang.
    Image.WriteWord(0x0908, 6);
    // The 7 at position 6 was overwritten by the low byte 8, and only the 9 was new, so the size
    // went from 7 to 8.
    EXPECT_EQ(ImageBytes(Image), (TBytes{1, 2, 3, 4, 5, 6, 8, 9}));
}

// The 8000 bytes of 0xFF are loaded first and then replaced by 10. If the buffer is kept, the old
// bytes still lie behind the new end, and a write that merely moved the size forward would bring
// them back.
TEST(FileImage, GapOpenedByAWriteReadsZeroEvenWhereALongerImageLay) {
    TTempDir Dir;
    WriteFile(Dir / "long", TBytes(8000, 0xFF));
    WriteFile(Dir / "short", TBytes(10, 0xFF));
    TQevFileDump Image;
    Image.FileName = Dir / "long";
    ASSERT_TRUE(Image.LoadFile());
    Image.FileName = Dir / "short";
    ASSERT_TRUE(Image.LoadFile());
    // Within the reserved block, then beyond it.
    Image.WriteByte(0xAB, 7990);
    Image.WriteByte(0xCD, 100000);
    // Must stop the test here, since the checks below index up to 100000.
    ASSERT_EQ(Image.GetSize(), 100001);
    const TBytes Bytes = ImageBytes(Image);
    for (std::size_t i = 10; i < 100000; ++i) {
        if (i == 7990)
            continue;
        // Asserts rather than expects, so that a stale gap reports its first position and not
        // thousands of them.
        ASSERT_EQ(Bytes[i], 0) << "at " << i;
    }
    EXPECT_EQ(Bytes[7990], 0xAB);
    EXPECT_EQ(Bytes[100000], 0xCD);
}

// The start positions are valid and only the ends are too high: INT32_MAX - 1 plus 4 bytes, and
// INT32_MAX plus 2. Unlike a write at a negative position, this one leaves a message.
TEST(FileImage, WriteEndingBeyondTheLargestImageWritesNothing) {
    TQevFileDump Image;
    Fill(Image, {1, 2, 3});
    Image.Offset = INT32_MAX - 1;
    Image.WriteDWord(0xFFFFFFFFu, 0);
    Image.WriteWord(0xFFFF, 1);
    EXPECT_EQ(ImageBytes(Image), (TBytes{1, 2, 3}));
    EXPECT_EQ(Image.ErrMsg, NoMemory);
}

#ifndef _WIN32
// An address-space limit for one child process: POSIX only.
TEST(FileImage, WriteThatFindsNoMemoryWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Nested, because a compiler without __has_feature could not parse the call in the same
    // condition.
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
#endif
    // A forked child keeps the lowered limit away from the other tests; its findings come back as
    // one text.
    const TChildResult Result = RunInChild([] {
        TQevFileDump Image;
        Image.WriteDWord(0x04030201u, 0);
        // Room for the program, not for a 1.5 GB image.
        rlimit Limit{};
        ::getrlimit(RLIMIT_AS, &Limit);
        // Only the soft limit is lowered, which needs no privilege. Should that fail, the text "no
        // limit" makes the comparison below fail.
        Limit.rlim_cur = 512ull << 20;
        if (::setrlimit(RLIMIT_AS, &Limit) != 0)
            return std::string("no limit");
        // The position is below INT32_MAX, so the range check lets it pass and the allocation is
        // what has to fail. The four bytes written before must survive it.
        Image.WriteByte(0xFF, 1500000000);
        return Image.ErrMsg + "|" + std::to_string(Image.GetSize()) + "|" +
               std::to_string(Image.ReadDWord(0));
    });
    // Empty when the child died or an exception such as std::bad_alloc left the body, so running
    // out of memory has to end in ErrMsg, not in a throw.
    ASSERT_TRUE(Result.Text.has_value());
    EXPECT_EQ(*Result.Text, NoMemory + "|4|" + std::to_string(0x04030201u));
}
#endif

// Loading.

TEST(FileImageLoad, ReplacesTheImageAndNeverAppends) {
    TTempDir Dir;
    const TBytes First = Pattern(100, 1);
    const TBytes Second = Pattern(30, 9);
    WriteFile(Dir / "first", First);
    WriteFile(Dir / "second", Second);
    TQevFileDump Image;
    // Makes the image 501 bytes long, more than either file, so that leftovers of it would show.
    Image.WriteByte(0x55, 500);
    Image.FileName = Dir / "first";
    ASSERT_TRUE(Image.LoadFile());
    EXPECT_EQ(ImageBytes(Image), First);
    Image.FileName = Dir / "second";
    ASSERT_TRUE(Image.LoadFile());
    EXPECT_EQ(ImageBytes(Image), Second);
    // Position 30 held a byte of the first file; after the shorter load it is outside and reads as
    // 0.
    EXPECT_EQ(Image.ReadByte(30), 0);
    EXPECT_EQ(Image.ErrMsg, "");
}

TEST(FileImageLoad, EmptyFileGivesAnEmptyImage) {
    TTempDir Dir;
    WriteFile(Dir / "empty", {});
    TQevFileDump Image;
    Fill(Image, {1, 2, 3});
    Image.FileName = Dir / "empty";
    // No bytes is a successful load, not a failure, and it drops the three bytes held before.
    ASSERT_TRUE(Image.LoadFile());
    EXPECT_EQ(Image.GetSize(), 0);
    EXPECT_EQ(Image.ReadByte(0), 0);
}

TEST(FileImageLoad, LargeFileIsReadWhole) {
    TTempDir Dir;
    // The odd 17 bytes keep the length from being a multiple of a power-of-two block, so a loader
    // reading in blocks must handle a short last one.
    const TBytes Bytes = Pattern(3 * 1024 * 1024 + 17, 3);
    WriteFile(Dir / "large", Bytes);
    TQevFileDump Image;
    Image.FileName = Dir / "large";
    ASSERT_TRUE(Image.LoadFile());
    EXPECT_EQ(ImageBytes(Image), Bytes);
}

// Loads that fail; the image loaded before stays readable.
struct TLoadFailure {
    const char* Name;
    std::function<std::string(const TTempDir&)> Prepare; // gives the FileName
    // Builds the expected ErrMsg from the FileName, which is known only at run time because it
    // lies in the temporary folder.
    std::function<std::string(const std::string&)> Message;
};

class LoadFailureTest : public testing::TestWithParam<TLoadFailure> {};

TEST_P(LoadFailureTest, KeepsThePreviousImage) {
    const TLoadFailure& Row = GetParam();
    TTempDir Dir;
    const TBytes Previous = Pattern(40, 5);
    WriteFile(Dir / "previous", Previous);
    TQevFileDump Image;
    Image.FileName = Dir / "previous";
    ASSERT_TRUE(Image.LoadFile());
    // The image is already filled, so a loader that cleared or overwrote it before it was sure of
    // the new file would be caught below.
    Image.FileName = Row.Prepare(Dir);
    EXPECT_FALSE(Image.LoadFile());
    EXPECT_EQ(Image.ErrMsg, Row.Message(Image.FileName));
    EXPECT_EQ(ImageBytes(Image), Previous);
}

std::string CannotOpen(const std::string& Name) {
    return "ﾌｧｲﾙ " + Name + " は開けません";
}

// What no regular file is: a FIFO on POSIX, a device on Windows.
const TLoadFailure NotAFile =
#ifdef _WIN32
    TLoadFailure{"Device", [](const TTempDir&) { return std::string("NUL"); }, CannotOpen};
#else
    // A plain open of a FIFO for reading waits for a writer, and none comes here, so the load has
    // to refuse it rather than hang.
    TLoadFailure{"Fifo",
                 [](const TTempDir& D) {
                     ::mkfifo((D / "fifo").c_str(), 0600);
                     return D / "fifo";
                 },
                 CannotOpen};
#endif

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailureTest,
    testing::Values(
        TLoadFailure{"MissingFile", [](const TTempDir& D) { return D / "missing.tvk"; },
                     CannotOpen},
        TLoadFailure{"EmptyName", [](const TTempDir&) { return std::string(); }, CannotOpen},
        TLoadFailure{"Directory", [](const TTempDir& D) { return D.Path(); }, CannotOpen}, NotAFile,
        TLoadFailure{"LongerThanAnImageCanBe",
                     [](const TTempDir& D) {
                         // Sparse: 2^31 bytes cost no disk.
                         WriteFile(D / "huge", {});
                         // 2^31 is one more than INT32_MAX, the largest size an image can report.
                         std::filesystem::resize_file(PathOf(D / "huge"), 1ull << 31);
                         return D / "huge";
                     },
                     [](const std::string& Name) {
                         return "ﾌｧｲﾙ " + Name + " は大きすぎて読み込めません";
                     }}),
    RowName);

// A file that ends before the length it reported (another program cut it
// while it was read, as the game may between the length and the read) is no
// whole file, on either system.
TEST(FileImageLoad, FileCutWhileItIsReadIsAReadError) {
    TTempDir Dir;
    const std::string Name = Dir / "savedat.tvk";
    WriteFile(Name, Pattern(100000, 3));
    std::vector<std::uint8_t> Block;
    // Asked for the block once the length is known, before the first read.
    const auto Grow = [&](std::size_t& Capacity) -> std::uint8_t* {
        // True on the first call only, so the file is cut once, from 100000 bytes to 10, after its
        // length was taken.
        if (Block.empty())
            std::filesystem::resize_file(PathOf(Name), 10);
        Block.resize(Capacity);
        return Block.data();
    };
    std::size_t Size = 0;
    EXPECT_EQ(SafeFile::LoadWhole(Name, 1 << 20, Grow, Size), SafeFile::TLoadStatus::ReadError);
    // Reaching the end early sets no errno by itself, so LoadWhole has to supply the code; read it
    // before another file call can replace it.
    EXPECT_EQ(SafeFile::LastError(), EIO);
    EXPECT_EQ(SafeFile::ErrorText(SafeFile::LastError()), std::strerror(EIO));
}

TEST(FileImageLoad, EmptyNameLeavesNothingInPlaceOfTheName) {
    TQevFileDump Image;
    EXPECT_FALSE(Image.LoadFile());
    // The two spaces are the ones around the name, with the empty name between them.
    EXPECT_EQ(Image.ErrMsg, "ﾌｧｲﾙ  は開けません");
}

TEST(FileImage, ErrMsgOutlivesLaterSuccesses) {
    TTempDir Dir;
    TQevFileDump Image;
    Image.FileName = Dir / "missing.tvk";
    ASSERT_FALSE(Image.LoadFile());
    // A copy, since the calls below work on the same ErrMsg.
    const std::string Message = Image.ErrMsg;
    Image.FileName = Dir / "saved.tvk";
    Image.WriteByte(1, 0);
    ASSERT_TRUE(Image.SaveFile());
    ASSERT_TRUE(Image.LoadFile());
    // ErrMsg tells the last failure, not the state of the last call; whether a call worked is told
    // by its return value alone.
    EXPECT_EQ(Image.ErrMsg, Message);
    EXPECT_EQ(Message, CannotOpen(Dir / "missing.tvk"));
}

} // namespace
