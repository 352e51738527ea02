#pragma once

#include "editors/editor_form.h"

/// The country editor: the 38 countries of a save file by name, the nine
/// values of the chosen one in edit boxes, written back after a backup.
///
/// Layout (client 371 × 417, outer 379 × 444) as TEditorForm, with ComboBox1
/// at 16, 16, 153 × 23 in Panel1, Label10 … Label18 (width fitted to the
/// caption) at tops 24, 64, …, 344 and Edit1 … Edit9 at tops 16, 56, …, 336:
///   Edit1 金 Gold, Edit2 兵糧 Provisions, Edit3 石高 RiceYield,
///   Edit4 治水 FloodControl, Edit5 商業 Commerce, Edit6 文化 Culture,
///   Edit7 民忠 PeopleLoyalty, Edit8 人口 Population, Edit9 城 Castle
/// (PeopleLoyalty lies after Population in the record but stands above it).
///
/// Leaving a box checks its value against its field's range in the save
/// layout: Edit1Exit (0 to 9999) for Edit1, Edit2 and Edit8, Edit3Exit (0 to
/// 999) for Edit3, Edit5, Edit6 and Edit9, Edit4Exit (0 to 100) for Edit4 and
/// Edit7. The placement is kept under "UNIT2".
class TForm2 : public TEditorForm {
    Q_OBJECT
public:
    /// Builds the window from its layout and sets the application's help file;
    /// create it through NewForm, which runs FormCreate.
    explicit TForm2(QWidget* Owner);

    TLabel* Label10;
    TLabel* Label11;
    TLabel* Label12;
    TLabel* Label13;
    TLabel* Label14;
    TLabel* Label15;
    TLabel* Label16;
    TLabel* Label17;
    TLabel* Label18;
    TEdit* Edit1;
    TEdit* Edit2;
    TEdit* Edit3;
    TEdit* Edit4;
    TEdit* Edit5;
    TEdit* Edit6;
    TEdit* Edit7;
    TEdit* Edit8;
    TEdit* Edit9;

    /// Stores the placement of Form2 under "UNIT2"; the close goes on.
    void FormClose(TObject* Sender, TCloseAction& Action);
    /// Exit checks of the boxes: 0 to 9999, 0 to 999, 0 to 100.
    void Edit1Exit(TObject* Sender);
    void Edit3Exit(TObject* Sender);
    void Edit4Exit(TObject* Sender);
};

/// The live country editor, set by the window that opens it.
extern TForm2* Form2;
