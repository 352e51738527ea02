#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "config_folder.h"
#include "platform/forms.h"
#include "shell/placement_store.h"
#include "window_support.h"

/// What the placement store's tests share on every system. The behaviour
/// tests (placement_store_tests.cpp) reach the store's backing only through
/// PlacementBacking, which each backing's own test file gives:
/// placement_store_file_tests.cpp the INI file, placement_store_win_tests.cpp
/// the registry.

/// How a test value is held in the store.
enum class TStoredAs {
    Integer,       ///< as the store writes it: a decimal number, a REG_DWORD
    Text,          ///< as text beginning with the number: "20px", a REG_SZ "20"
    SixtyFourBits, ///< as 64 bits: Value + 2^32 in the file, a REG_QWORD of Value
    Written,       ///< as Text to the letter; only a backing of text (the file) has it
};

struct TStoredValue {
    const char* Key;  ///< below "SOFTWARE\QEV\MIRED_E\": "UNIT2"
    const char* Name; ///< "Top"
    std::int64_t Value;
    TStoredAs As = TStoredAs::Integer;
    const char* Text = nullptr; ///< for Written
};

namespace PlacementBacking {

/// Makes Values, and nothing else, the content of Folder's store.
void Put(const TConfigFolder& Folder, const std::vector<TStoredValue>& Values);

/// The value Name of Key as the backing holds it, read without the store;
/// nothing when it is missing or no integer.
std::optional<std::int64_t> Stored(const TConfigFolder& Folder, const char* Key, const char* Name);

/// Makes Folder's store one whose key cannot be created, for the rest of the
/// test.
void MakeUnwritable(const TConfigFolder& Folder);

} // namespace PlacementBacking

/// A store of its own for every test.
class PlacementFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Folder.IsValid()); }

    TConfigFolder Folder;
};

/// A window that restores in FormCreate and stores in FormClose, as every
/// window of the program does, under UNIT2.
class TPlacedForm : public TPlainForm {
public:
    explicit TPlacedForm(QWidget* Owner) : TPlainForm(Owner) {
        OnCreate = [this](TObject*) { RestorePlacement(this, QStringLiteral("UNIT2")); };
        OnClose = [this](TObject*, TCloseAction&) {
            StorePlacement(this, QStringLiteral("UNIT2"));
        };
    }
};

/// A placed window opened, shown and closed again, which stores its placement.
inline std::unique_ptr<TForm> ShowAndClose() {
    std::unique_ptr<TForm> Form(NewForm<TPlacedForm>(nullptr));
    Form->Show();
    EXPECT_TRUE(WaitShown(Form.get()));
    EXPECT_TRUE(Form->Close());
    return Form;
}

struct TPlacement {
    int Top, Left, Width, Height;
    TPosition Position;
};

/// A TPlainForm as designed: client 371 × 417 plus the designed frame, at 0,
/// 0 until shown, then centred.
constexpr TPlacement Designed{0, 0, 379, 444, poScreenCenter};

inline void ExpectPlacement(TForm& Form, const TPlacement& Expected) {
    EXPECT_EQ(Form.Top(), Expected.Top);
    EXPECT_EQ(Form.Left(), Expected.Left);
    EXPECT_EQ(Form.Width(), Expected.Width);
    EXPECT_EQ(Form.Height(), Expected.Height);
    EXPECT_EQ(Form.Position(), Expected.Position);
}

/// A case of RestoreTest: what the store holds, and where the window opens.
/// placement_store_tests.cpp has the rows of every backing; a backing's own
/// file adds the rows only it can hold.
struct TRestoreRow {
    const char* Name;
    std::vector<TStoredValue> Values;
    TPlacement Expected;
};

inline void PrintTo(const TRestoreRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class RestoreTest : public PlacementFixture, public testing::WithParamInterface<TRestoreRow> {};
