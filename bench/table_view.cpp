// The table of all warlords against a bare Qt table view showing the same
// 255 × 12 values (number, name, ten fields) from a QStandardItemModel: the
// view opened and drawn, a column sorted and drawn, a name filtered and
// drawn; and a paste of all 2,550 value cells. Each Bare benchmark is paired
// with the one of the same name without the prefix; for open, sort and
// filter the goal is at most 1.1 times the bare figure. The Window
// benchmarks do the same steps in the table window itself, and the Model
// ones without a view, each model against the bare one.
//
//   table_view_bench [Google Benchmark options]
//
// Runs on any Qt platform; offscreen unless QT_QPA_PLATFORM says otherwise.

#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include "components/qevfileio.h"
#include "core/save_document.h"
#include "editors/record_table_model.h"
#include "editors/table_form.h"
#include "examples/sample_save.h"
#include "text/sjis.h"

using namespace Qt::Literals::StringLiterals;

namespace {

TSaveDocument& SampleDocument() {
    static TSaveDocument Document;
    TQevFileDump& Image = Document.Image();
    if (Image.GetSize() == 0) {
        const std::vector<std::uint8_t> Bytes = MakeSampleSave();
        for (std::size_t i = 0; i < Bytes.size(); ++i)
            Image.WriteByte(Bytes[i], static_cast<std::int32_t>(i));
    }
    return Document;
}

TQevFileDump& SampleImage() {
    return SampleDocument().Image();
}

// The bare side's model, filled as a program would fill it from the same
// image: numbers as numbers, so that it sorts them as numbers too.
std::unique_ptr<QStandardItemModel> BareModel() {
    TQevFileDump& Image = SampleImage();
    auto Model = std::make_unique<QStandardItemModel>(
        WarlordTable.RecordCount, 2 + static_cast<int>(WarlordTable.FieldCount));
    for (int Record = 0; Record < WarlordTable.RecordCount; ++Record) {
        auto* Number = new QStandardItem;
        Number->setData(Record, Qt::DisplayRole);
        Model->setItem(Record, 0, Number);
        Model->setItem(Record, 1,
                       new QStandardItem(QString::fromStdString(
                           DecodeSjis(RecordName(Image, WarlordTable, Record)))));
        for (std::size_t i = 0; i < WarlordTable.FieldCount; ++i) {
            auto* Item = new QStandardItem;
            Item->setData(ReadField(Image, WarlordTable, Record, WarlordTable.Fields[i]),
                          Qt::DisplayRole);
            Model->setItem(Record, 2 + static_cast<int>(i), Item);
        }
    }
    return Model;
}

// A view as the window shows it, drawn once into a picture (the whole paint).
void Draw(QTableView& View) {
    benchmark::DoNotOptimize(View.grab());
}

void Open(QTableView& View, QAbstractItemModel& Model) {
    View.resize(800, 600);
    View.setModel(&Model);
    View.show();
    Draw(View);
}

void BM_BareOpen(benchmark::State& State) {
    for (auto _ : State) {
        auto Model = BareModel();
        QTableView View;
        Open(View, *Model);
    }
}
BENCHMARK(BM_BareOpen)->Unit(benchmark::kMicrosecond);

void BM_Open(benchmark::State& State) {
    for (auto _ : State) {
        TRecordTableModel Model(WarlordTable, SampleDocument());
        QTableView View;
        Open(View, Model);
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMicrosecond);

void BM_BareSort(benchmark::State& State) {
    auto Model = BareModel();
    QTableView View;
    Open(View, *Model);
    bool Descending = false;
    for (auto _ : State) {
        Descending = !Descending;
        Model->sort(7, Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        Draw(View);
    }
}
BENCHMARK(BM_BareSort)->Unit(benchmark::kMicrosecond);

void BM_Sort(benchmark::State& State) {
    TRecordTableModel Model(WarlordTable, SampleDocument());
    QTableView View;
    Open(View, Model);
    bool Descending = false;
    for (auto _ : State) {
        Descending = !Descending;
        Model.sort(7, Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        Draw(View);
    }
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMicrosecond);

// The filter alternates between a name and none, so that each pass changes
// the rows shown.
void BM_BareFilter(benchmark::State& State) {
    auto Model = BareModel();
    QSortFilterProxyModel Proxy;
    Proxy.setSourceModel(Model.get());
    Proxy.setFilterKeyColumn(1);
    QTableView View;
    Open(View, Proxy);
    bool On = false;
    for (auto _ : State) {
        On = !On;
        Proxy.setFilterFixedString(On ? u"武将２"_s : QString());
        Draw(View);
    }
}
BENCHMARK(BM_BareFilter)->Unit(benchmark::kMicrosecond);

void BM_Filter(benchmark::State& State) {
    TRecordTableModel Model(WarlordTable, SampleDocument());
    QTableView View;
    Open(View, Model);
    bool On = false;
    for (auto _ : State) {
        On = !On;
        Model.SetFilter(On ? u"武将２"_s : QString());
        Draw(View);
    }
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMicrosecond);

// A paste of every value cell of the table (255 × 10), checked and applied
// as one step and drawn once, against the bare model taking the same values
// cell by cell, as a view without a step of its own must. The values
// alternate, so that every paste changes every cell.
QString WholeBlock(int Value) {
    QString Row;
    for (std::size_t i = 0; i < WarlordTable.FieldCount; ++i)
        Row += (i ? u"\t"_s : QString()) + QString::number(Value);
    Row += u"\r\n"_s;
    return Row.repeated(WarlordTable.RecordCount);
}

void BM_BarePaste(benchmark::State& State) {
    auto Model = BareModel();
    QTableView View;
    Open(View, *Model);
    int Value = 7;
    for (auto _ : State) {
        Value = Value == 7 ? 8 : 7;
        for (int Row = 0; Row < WarlordTable.RecordCount; ++Row)
            for (std::size_t i = 0; i < WarlordTable.FieldCount; ++i)
                Model->setData(Model->index(Row, 2 + static_cast<int>(i)), Value);
        Draw(View);
    }
}
BENCHMARK(BM_BarePaste)->Unit(benchmark::kMicrosecond);

void BM_Paste(benchmark::State& State) {
    TSaveDocument Document;
    TQevFileDump& Image = Document.Image();
    Image.Offset = 0;
    const std::vector<std::uint8_t> Bytes = MakeSampleSave();
    for (std::size_t i = 0; i < Bytes.size(); ++i)
        Image.WriteByte(Bytes[i], static_cast<std::int32_t>(i));
    TRecordTableModel Model(WarlordTable, Document);
    QTableView View;
    Open(View, Model);
    const QString Blocks[] = {WholeBlock(7), WholeBlock(8)};
    int Redraws = 0;
    QObject::connect(&Model, &QAbstractItemModel::dataChanged, [&Redraws] { ++Redraws; });
    int Pastes = 0;
    for (auto _ : State) {
        if (!Model.Paste({Model.index(0, 2)}, Blocks[Pastes % 2]))
            State.SkipWithError("the paste was refused");
        ++Pastes;
        Draw(View);
        // What the window could undo is not what is measured.
        Model.Table().Document().ClearHistory();
    }
    // One step, one notice: a paste that redraws per cell is no figure.
    if (Redraws != Pastes)
        State.SkipWithError("a paste emitted more than one dataChanged");
}
BENCHMARK(BM_Paste)->Unit(benchmark::kMicrosecond);

// The table window itself (TTableForm: the filter field above the grid), at
// the bare view's size, drawn whole: opened, sorted, filtered by typing into
// its field. Figures of their own beside the bare view's.
void OpenWindow(TTableForm& Form) {
    Form.resize(800, 600);
    Form.show();
    benchmark::DoNotOptimize(Form.grab());
}

void BM_WindowOpen(benchmark::State& State) {
    for (auto _ : State) {
        TTableForm Form(nullptr, WarlordTable, SampleDocument());
        OpenWindow(Form);
    }
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMicrosecond);

void BM_WindowSort(benchmark::State& State) {
    TTableForm Form(nullptr, WarlordTable, SampleDocument());
    OpenWindow(Form);
    bool Descending = false;
    for (auto _ : State) {
        Descending = !Descending;
        Form.Model()->sort(7, Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        benchmark::DoNotOptimize(Form.grab());
    }
}
BENCHMARK(BM_WindowSort)->Unit(benchmark::kMicrosecond);

void BM_WindowFilter(benchmark::State& State) {
    TTableForm Form(nullptr, WarlordTable, SampleDocument());
    OpenWindow(Form);
    bool On = false;
    for (auto _ : State) {
        On = !On;
        Form.Edit1->setText(On ? u"武将２"_s : QString());
        benchmark::DoNotOptimize(Form.grab());
    }
}
BENCHMARK(BM_WindowFilter)->Unit(benchmark::kMicrosecond);

// The models alone, nothing drawn and no view: what is left of each step
// once the drawing, nearly all of it above, is taken away. The bare side's
// sort is QStandardItemModel's, its filter a QSortFilterProxyModel's.
void BM_BareModelSort(benchmark::State& State) {
    auto Model = BareModel();
    bool Descending = false;
    for (auto _ : State) {
        Descending = !Descending;
        Model->sort(7, Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}
BENCHMARK(BM_BareModelSort)->Unit(benchmark::kMicrosecond);

void BM_ModelSort(benchmark::State& State) {
    TRecordTableModel Model(WarlordTable, SampleDocument());
    bool Descending = false;
    for (auto _ : State) {
        Descending = !Descending;
        Model.sort(7, Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}
BENCHMARK(BM_ModelSort)->Unit(benchmark::kMicrosecond);

void BM_BareModelFilter(benchmark::State& State) {
    auto Model = BareModel();
    QSortFilterProxyModel Proxy;
    Proxy.setSourceModel(Model.get());
    Proxy.setFilterKeyColumn(1);
    bool On = false;
    for (auto _ : State) {
        On = !On;
        Proxy.setFilterFixedString(On ? u"武将２"_s : QString());
        benchmark::DoNotOptimize(Proxy.rowCount());
    }
}
BENCHMARK(BM_BareModelFilter)->Unit(benchmark::kMicrosecond);

void BM_ModelFilter(benchmark::State& State) {
    TRecordTableModel Model(WarlordTable, SampleDocument());
    bool On = false;
    for (auto _ : State) {
        On = !On;
        Model.SetFilter(On ? u"武将２"_s : QString());
        benchmark::DoNotOptimize(Model.rowCount());
    }
}
BENCHMARK(BM_ModelFilter)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
