// The placement store on Windows: REG_DWORD values under HKEY_CURRENT_USER,
// which every test here has redirected to a fresh key of its own. The backing
// of the shared placement tests, and what only the registry can show.

#include <string>

#include "placement_fixture.h"
#include "registry_support.h"

namespace {

using Registry::TKind;

std::wstring KeyPath(const char* Key) {
    const std::string Path = std::string("SOFTWARE\\QEV\\MIRED_E\\") + Key;
    return std::wstring(Path.begin(), Path.end());
}

std::wstring Wide(const char* Name) {
    return std::wstring(Name, Name + std::char_traits<char>::length(Name));
}

} // namespace

namespace PlacementBacking {

void Put(const TConfigFolder&, const std::vector<TStoredValue>& Values) {
    for (const TStoredValue& Value : Values) {
        TKind Kind = TKind::Dword;
        switch (Value.As) {
        case TStoredAs::Integer:
            break;
        case TStoredAs::Text:
            Kind = TKind::Text;
            break;
        case TStoredAs::SixtyFourBits:
            Kind = TKind::Qword;
            break;
        case TStoredAs::Written:
            ADD_FAILURE() << "the registry holds no values as text to the letter";
            return;
        }
        Registry::Write(KeyPath(Value.Key), Wide(Value.Name), Value.Value, Kind);
    }
}

std::optional<std::int64_t> Stored(const TConfigFolder&, const char* Key, const char* Name) {
    const std::optional<std::uint32_t> Value = Registry::ReadDword(KeyPath(Key), Wide(Name));
    if (!Value)
        return std::nullopt;
    return static_cast<std::int32_t>(*Value);
}

void MakeUnwritable(const TConfigFolder&) {
    // A volatile key can hold no lasting key: the store's key cannot be made.
    ASSERT_TRUE(Registry::CreateVolatile(L"SOFTWARE\\QEV"));
}

} // namespace PlacementBacking

TEST_F(PlacementFixture, BinaryValueIsUnreadable) {
    Registry::Write(KeyPath("UNIT2"), L"Top", 10, TKind::Binary);
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    ExpectPlacement(*Form, Designed);
}

TEST(PlacementStoreRegistry, HasNoFile) {
    EXPECT_TRUE(PlacementStore::FileName().isEmpty());
}

TEST_F(PlacementFixture, RunsDoNotSeeEachOthersPlacements) {
    {
        TConfigFolder Earlier;
        ASSERT_TRUE(Earlier.IsValid());
        Registry::Write(KeyPath("UNIT2"), L"Width", 123, TKind::Dword);
        EXPECT_EQ(Registry::ReadDword(KeyPath("UNIT2"), L"Width"), 123u);
    }
    EXPECT_EQ(Registry::ReadDword(KeyPath("UNIT2"), L"Width"), std::nullopt);
}
