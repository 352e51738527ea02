/*
 * Checks that the committed sample save equals what MakeSampleSave builds, and that its bytes
 * outside names and fields are position-dependent noise. Because those bytes are known and
 * non-zero, a test comparing whole images can notice a write that lands outside a field. The last
 * test covers the small helpers that other tests use to build and read fixtures.
 */
#include "examples/sample_save.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/save_layout.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

TEST(SampleSave, CommittedFileIsTheGeneratorsOutput) {
    const std::optional<TBytes> Committed = ReadBytesFromFile(MIRED_SAMPLE_SAVE);
    // Stops here when the file can't be read, since the lines below dereference the optional.
    ASSERT_TRUE(Committed) << MIRED_SAMPLE_SAVE;
    EXPECT_EQ(Committed->size(), SampleSaveSize);
    // Compares inside EXPECT_TRUE so that a mismatch prints the hint below instead of two dumps of
    // the save.
    EXPECT_TRUE(*Committed == MakeSampleSave())
        << "examples/savedat.tvk is stale: run make-sample examples/savedat.tvk";
}

TEST(SampleSave, EveryByteNoEditorTouchesIsNonZeroNoise) {
    // The generator states the layout on its own; the bytes it leaves as noise
    // must be exactly those the layout neither names nor numbers.
    const TBytes Save = MakeSampleSave();
    // One flag per byte of the save, set for each byte that a name or a field covers.
    std::vector<bool> Used(Save.size(), false);
    for (const TTableInfo* Table : {&CountryTable, &WarlordTable})
        for (int k = 0; k < Table->RecordCount; ++k) {
            const auto Start = static_cast<std::size_t>(RecordStart(*Table, k));
            for (std::size_t i = 0; i < static_cast<std::size_t>(Table->NameWidth); ++i)
                Used[Start + i] = true;
            for (std::size_t f = 0; f < Table->FieldCount; ++f)
                for (int i = 0; i < Table->Fields[f].Width; ++i)
                    Used[Start + static_cast<std::size_t>(Table->Fields[f].Offset + i)] = true;
        }
    std::size_t Noise = 0;
    for (std::size_t p = 0; p < Save.size(); ++p)
        if (!Used[p]) {
            // ASSERT ends the test at the first bad byte instead of reporting thousands.
            ASSERT_NE(Save[p], 0) << "at " << p;
            ASSERT_EQ(Save[p], SampleNoise(p)) << "at " << p;
            ++Noise;
        }
    // A country has 8 name bytes and 16 field bytes (seven fields of two, two of one); a warlord
    // has 14 and 10. Fields that overlapped each other or a name would mark fewer bytes and leave
    // this count too high.
    EXPECT_EQ(Noise, Save.size() - 38 * (8 + 16) - 255 * (14 + 10));
}

TEST(SampleSave, HelpersBuildFixturesOfAnyLength) {
    TBytes Save = NoiseBytes(4);
    EXPECT_EQ(Save, (TBytes{SampleNoise(0), SampleNoise(1), SampleNoise(2), SampleNoise(3)}));

    PutValue(Save, 6, 2, 0x12345); // past the end: grows with noise, keeps the low bytes
    EXPECT_EQ(Save, (TBytes{SampleNoise(0), SampleNoise(1), SampleNoise(2), SampleNoise(3),
                            SampleNoise(4), SampleNoise(5), 0x45, 0x23}));
    EXPECT_EQ(GetValue(Save, 6, 2), 0x2345u);
    EXPECT_EQ(GetValue(Save, 7, 2), 0x23u); // the byte past the end reads as 0

    // A short name is filled up with zeros to its width of 3. Below, a width of 2 cuts the third
    // byte off, and the 0 at index 2 is the one left from here.
    PutName(Save, 0, 3, {0x41});
    EXPECT_EQ(TBytes(Save.begin(), Save.begin() + 4), (TBytes{0x41, 0, 0, SampleNoise(3)}));
    PutName(Save, 0, 2, {0x41, 0x42, 0x43});
    EXPECT_EQ(TBytes(Save.begin(), Save.begin() + 3), (TBytes{0x41, 0x42, 0}));
}

} // namespace
