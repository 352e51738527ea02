#include "editors/country_editor.h"

using namespace Qt::Literals::StringLiterals;

TForm2* Form2 = nullptr;

namespace {

const TEditorDesign CountryDesign{
    CountryTable, u"UNIT2"_s,
    // Designed with an outer size of 379 × 444: the client area is that
    // without the resizable frame's 8 × 27.
    QSize(371, 417), QRect(16, 16, 153, 23),
    10, // Label10 … Label18
    24, // the labels' first top
    16, // the boxes' first top
    40, // from row to row
    0,  // labels fitted to their captions
};

} // namespace

TForm2::TForm2(QWidget* Owner) : TEditorForm(Owner, CountryDesign) {
    TLabel** LabelSlots[] = {&Label10, &Label11, &Label12, &Label13, &Label14,
                             &Label15, &Label16, &Label17, &Label18};
    TEdit** EditSlots[] = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5, &Edit6, &Edit7, &Edit8, &Edit9};
    for (std::size_t i = 0; i < std::size(EditSlots); ++i) {
        *LabelSlots[i] = Labels.at(i);
        *EditSlots[i] = Edits.at(i);
    }

    for (TEdit* Edit : {Edit1, Edit2, Edit8})
        Bind(Edit, &TEdit::OnExit, this, &TForm2::Edit1Exit);
    for (TEdit* Edit : {Edit3, Edit5, Edit6, Edit9})
        Bind(Edit, &TEdit::OnExit, this, &TForm2::Edit3Exit);
    for (TEdit* Edit : {Edit4, Edit7})
        Bind(Edit, &TEdit::OnExit, this, &TForm2::Edit4Exit);
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

void TForm2::FormClose(TObject*, TCloseAction&) {
    CloseStep(Form2);
}

void TForm2::Edit1Exit(TObject* Sender) {
    CheckRange(Sender);
}

void TForm2::Edit3Exit(TObject* Sender) {
    CheckRange(Sender);
}

void TForm2::Edit4Exit(TObject* Sender) {
    CheckRange(Sender);
}
