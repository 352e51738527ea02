#include "editors/warlord_editor.h"

using namespace Qt::Literals::StringLiterals;

TForm3* Form3 = nullptr;

namespace {

const TEditorDesign WarlordDesign{
    WarlordTable, u"UNIT3"_s,
    // Designed with an outer size of 380 × 444: the client area is that
    // without the resizable frame's 8 × 27.
    QSize(372, 417), QRect(24, 24, 145, 23),
    11, // Label11 … Label20
    40, // the labels' first top
    32, // the boxes' first top
    32, // from row to row
    33, // the labels' width
};

} // namespace

TForm3::TForm3(QWidget* Owner) : TEditorForm(Owner, WarlordDesign) {
    TLabel** LabelSlots[] = {&Label11, &Label12, &Label13, &Label14, &Label15,
                             &Label16, &Label17, &Label18, &Label19, &Label20};
    TEdit** EditSlots[] = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5,
                           &Edit6, &Edit7, &Edit8, &Edit9, &Edit10};
    for (std::size_t i = 0; i < std::size(EditSlots); ++i) {
        *LabelSlots[i] = Labels.at(i);
        *EditSlots[i] = Edits.at(i);
    }

    for (TEdit* Edit : Edits)
        Bind(Edit, &TEdit::OnExit, this, &TForm3::Edit1Exit);
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

void TForm3::FormClose(TObject*, TCloseAction&) {
    CloseStep(Form3);
}

void TForm3::Edit1Exit(TObject* Sender) {
    CheckRange(Sender);
}
