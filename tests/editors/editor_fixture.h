#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include "config_folder.h"

#include "editors/editor_form.h"
#include "recorder.h"

enum class TEditorKind { Country, Warlord };

/// One value box as the tests know it, stated here on its own so that a box
/// bound to the wrong field shows.
struct TBoxFact {
    std::size_t Offset; ///< in the record
    int Width;          ///< 1 or 2 bytes
    QString Caption;    ///< of its label
    std::int32_t Max;   ///< of its exit check
};

/// What the tests know of one editor.
struct TEditorFacts {
    const char* Name;
    std::size_t First; ///< file position of record 0
    std::size_t Size;  ///< record size
    int Count;         ///< records
    QString PlacementKey;
    QSize Outer; ///< designed outer size
    std::vector<TBoxFact> Boxes;
};

const TEditorFacts& Facts(TEditorKind Kind);
std::string KindName(TEditorKind Kind);
void PrintTo(TEditorKind Kind, std::ostream* Out);

/// A readable line per message the program asked for:
/// "ShowMessage|<caption>|<flags>|<text>" or "MessageBox|...".
std::vector<std::string> Described(const std::vector<TPromptCall>& Calls);
std::string MessageLine(bool Notice, const QString& Caption, unsigned Flags, const QString& Text);
/// The default error report of a conversion error for Text.
std::string ConversionReport(const QString& Text);
/// A ShowMessage notice.
std::string Notice(const QString& Text);

/// An editor window on a sample save in a folder of its own, shown and
/// active, with every prompt scripted by the recorder and the placements kept
/// in the folder. The user's actions are driven as the user does them: clicks,
/// keys, picks in the open list.
class EditorFixture : public testing::Test {
protected:
    void TearDown() override;

    /// Writes the sample save to <folder>/game/savedat.tvk and opens the
    /// editor of Kind, recorded in its global reference as the start window
    /// does.
    void Open(TEditorKind Kind);
    /// Creates the editor of Kind (FormCreate run) without showing it.
    TEditorForm* Create(TEditorKind Kind);
    void Destroy();

    /// "ファイル読み込み" with the dialog answering Path ("" cancels).
    void LoadWithDialog(const QString& Path);
    void Load() { LoadWithDialog(SavePath); }
    /// Picks entry Index in the open list with the mouse.
    void Pick(int Index);
    /// Clicks into box Box (0 = Edit1), selects its text and types Text over it.
    void Type(std::size_t Box, const QString& Text);
    /// Tab out of the control that has the focus.
    void Tab();
    void Click(QWidget* Control);

    /// The file on disk now.
    std::vector<std::uint8_t> OnDisk(const QString& Path) const;
    std::vector<std::uint8_t> OnDisk() const { return OnDisk(SavePath); }
    QString BackUpPath() const;
    /// File position of box Box's field in record Index.
    std::size_t FieldAt(int Index, std::size_t Box) const;
    /// The value of box Box in record Index of Save.
    std::uint32_t FieldOf(const std::vector<std::uint8_t>& Save, int Index, std::size_t Box) const;
    void SetField(std::vector<std::uint8_t>& Save, int Index, std::size_t Box,
                  std::uint32_t Value) const;
    std::vector<QString> BoxTexts() const;
    /// The texts record Index shows, from Save.
    std::vector<QString> RecordTexts(const std::vector<std::uint8_t>& Save, int Index) const;
    std::vector<std::string> Messages() const { return Described(Recorder.Messages()); }

    TRecorder Recorder;
    QTemporaryDir Dir;
    /// The placements of this test only, never the user's.
    TConfigFolder Placements;
    QString SavePath;
    /// SavePath as the status bar shows it, with the system's separators.
    QString ShownPath() const;
    std::vector<std::uint8_t> Original;
    TEditorKind Kind = TEditorKind::Country;
    const TEditorFacts* Fact = nullptr;
    std::unique_ptr<TEditorForm> Form;
};
