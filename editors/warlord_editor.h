#pragma once

#include "editors/editor_form.h"

/// The warlord editor: the 255 warlords of a save file by name, the ten
/// one-byte values of the chosen one in edit boxes, written back after a
/// backup.
///
/// Layout (client 372 × 417, outer 380 × 444) as TEditorForm, with ComboBox1
/// at 24, 24, 145 × 23 in Panel1, Label11 … Label20 (33 wide) at tops 40, 72,
/// …, 328 and Edit1 … Edit10 at tops 32, 64, …, 320:
///   Edit1 年齢 Age, Edit2 政治 Politics, Edit3 戦闘 Combat, Edit4 魅力 Charisma,
///   Edit5 野望 Ambition, Edit6 忠誠 Loyalty, Edit7 兵士 Soldiers,
///   Edit8 訓練 Training, Edit9 武装 Armament, Edit10 行動 Action
/// (Action lies between Ambition and Loyalty in the record but is last).
///
/// Leaving any box checks its value with Edit1Exit, 0 to 255: a byte holds
/// no more. The placement is kept under "UNIT3".
class TForm3 : public TEditorForm {
    Q_OBJECT
public:
    /// Builds the window from its layout and sets the application's help file;
    /// create it through NewForm, which runs FormCreate.
    explicit TForm3(QWidget* Owner);

    TLabel* Label11;
    TLabel* Label12;
    TLabel* Label13;
    TLabel* Label14;
    TLabel* Label15;
    TLabel* Label16;
    TLabel* Label17;
    TLabel* Label18;
    TLabel* Label19;
    TLabel* Label20;
    TEdit* Edit1;
    TEdit* Edit2;
    TEdit* Edit3;
    TEdit* Edit4;
    TEdit* Edit5;
    TEdit* Edit6;
    TEdit* Edit7;
    TEdit* Edit8;
    TEdit* Edit9;
    TEdit* Edit10;

    /// Asks about unwritten changes (MayDiscard); when the window may close,
    /// stores the placement of Form3 under "UNIT3", else the window stays.
    void FormClose(TObject* Sender, TCloseAction& Action);
    /// Exit check of every box: 0 to 255.
    void Edit1Exit(TObject* Sender);
};

/// The live warlord editor, set by the window that opens it.
extern TForm3* Form3;
