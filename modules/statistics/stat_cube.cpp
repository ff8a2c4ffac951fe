// The cube sheet (see the header).
#include "stat_cube.h"

#include "treegrid/virtual_string_tree.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

struct CubeNodeData
{
    const TPivotNode *Node;
    bool Total;
};

} // namespace

TframeCube::TframeCube(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameCube"));
    auto *lv = new QVBoxLayout(this);
    lv->setContentsMargins(2, 2, 2, 2);
    auto *top = new QHBoxLayout;
    const auto combo = [&](const QString &ACaption, const char *AName) {
        top->addWidget(new QLabel(ACaption, this));
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(AName));
        c->setMinimumWidth(130);
        top->addWidget(c);
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!FFilling)
                Rebuild();
        });
        return c;
    };
    cbRow1 = combo(QStringLiteral("Строки:"), "cbRow1");
    cbRow2 = combo(QStringLiteral("затем:"), "cbRow2");
    cbColumn = combo(QStringLiteral("Колонки:"), "cbColumn");
    cbMeasure = combo(QStringLiteral("Мера:"), "cbMeasure");
    top->addStretch(1);
    lv->addLayout(top);

    FGrid = new TVirtualStringTree(this);
    FGrid->setObjectName(QStringLiteral("fcGrid"));
    FGrid->SetNodeDataSize(sizeof(CubeNodeData));
    FGrid->SetPaintOptions(FGrid->PaintOptions() | toShowHorzGridLines | toShowVertGridLines | toFullVertGridLines);
    FGrid->SetSelectionOptions(toFullRowSelect);
    FGrid->Header().SetOptions(FGrid->Header().Options() | hoVisible);
    FGrid->OnGetText = [this](PVirtualNode N, TColumnIndex Column, TVSTTextType Type, QString &Text) {
        if (Type != ttNormal)
            return;
        const auto *d = FGrid->GetNodeData<CubeNodeData>(N);
        if (!d || !d->Node)
            return;
        if (Column == 0)
            Text = d->Node->Caption;
        else if (size_t(Column - 1) < d->Node->Cells.size())
            Text = FPivot.CellText(d->Node->Cells[size_t(Column - 1)]);
    };
    FGrid->OnPaintText = [this](QPainter &P, PVirtualNode N, TColumnIndex Column, TVSTTextType) {
        const auto *d = FGrid->GetNodeData<CubeNodeData>(N);
        const bool last = Column == FGrid->Header().Columns().Count() - 1;
        if (d && (d->Total || !d->Node->Children.empty() || last)) {
            QFont f = P.font();
            f.setBold(true);
            P.setFont(f);
        }
    };
    FGrid->OnBeforeItemErase = [this](QPainter &, PVirtualNode N, QRect, QColor &Color, TItemEraseAction &Action) {
        const auto *d = FGrid->GetNodeData<CubeNodeData>(N);
        if (d && d->Total)
            Color = QColor(0xff, 0xf4, 0xd6);
        else if (d && !d->Node->Children.empty())
            Color = QColor(0xee, 0xf3, 0xfb);
        else
            return;
        Action = eaColor;
    };
    lv->addWidget(FGrid, 1);
}

void TframeCube::OfferFields()
{
    QStringList names;
    if (FTable)
        for (const TStatColumn &c : FTable->Columns)
            names << c.Name;
    if (names == FOffered)
        return;
    const TPivotLayout keep = Layout();
    FOffered = names;
    FFilling = true;
    for (QComboBox *c : {cbRow1, cbRow2, cbColumn, cbMeasure})
        c->clear();
    cbRow2->addItem(QStringLiteral("( нет )"), QString());
    cbColumn->addItem(QStringLiteral("( нет )"), QString());
    cbMeasure->addItem(QStringLiteral("Количество"), QString());
    if (FTable)
        for (const TStatColumn &c : FTable->Columns) {
            if (c.Kind == TStatKind::Decimal)
                cbMeasure->addItem(c.Caption, c.Name);
            cbRow1->addItem(c.Caption, c.Name);
            cbRow2->addItem(c.Caption, c.Name);
            cbColumn->addItem(c.Caption, c.Name);
        }
    FFilling = false;
    SetLayout(keep);
}

void TframeCube::SetTable(const TStatTable *ATable)
{
    FTable = ATable;
    OfferFields();
}

TPivotLayout TframeCube::Layout() const
{
    TPivotLayout l;
    if (cbRow1->currentIndex() >= 0)
        l.RowFields << cbRow1->currentData().toString();
    const QString r2 = cbRow2->currentData().toString();
    if (!r2.isEmpty())
        l.RowFields << r2;
    l.ColumnField = cbColumn->currentData().toString();
    l.Measure = cbMeasure->currentData().toString();
    return l;
}

void TframeCube::SetLayout(const TPivotLayout &ALayout)
{
    FFilling = true;
    const auto pick = [](QComboBox *c, const QString &AName) {
        const int i = c->findData(AName);
        if (i >= 0)
            c->setCurrentIndex(i);
    };
    if (!ALayout.RowFields.isEmpty())
        pick(cbRow1, ALayout.RowFields[0]);
    pick(cbRow2, ALayout.RowFields.size() > 1 ? ALayout.RowFields[1] : QString());
    pick(cbColumn, ALayout.ColumnField);
    pick(cbMeasure, ALayout.Measure);
    FFilling = false;
}

void TframeCube::Rebuild()
{
    OfferFields();
    if (!FTable || FTable->Rows.empty())
        FPivot.Clear();
    else
        FPivot.Build(*FTable, Layout());
    FillGrid();
}

void TframeCube::FillGrid()
{
    FGrid->BeginUpdate();
    FGrid->Clear();
    TVirtualTreeColumns &cols = FGrid->Header().Columns();
    cols.Clear();
    if (!FPivot.Rows().empty()) {
        TVirtualTreeColumn &first = cols.Add();
        QStringList rowCaptions;
        for (const QString &f : FPivot.Layout().RowFields)
            rowCaptions << (FTable ? FTable->Columns[FTable->ColumnIndex(f)].Caption : f);
        first.SetText(rowCaptions.join(QStringLiteral(" / ")));
        first.SetWidth(240);
        for (const QString &c : FPivot.ColumnCaptions()) {
            TVirtualTreeColumn &col = cols.Add();
            col.SetText(c);
            col.SetWidth(100);
            col.Alignment = Qt::AlignRight;
        }
        std::function<void(PVirtualNode, const std::vector<TPivotNode> &)> add =
            [&](PVirtualNode AParent, const std::vector<TPivotNode> &ANodes) {
                for (const TPivotNode &n : ANodes) {
                    PVirtualNode node = FGrid->AddChild(AParent);
                    *FGrid->GetNodeData<CubeNodeData>(node) = {&n, false};
                    add(node, n.Children);
                }
            };
        add(nullptr, FPivot.Rows());
        PVirtualNode total = FGrid->AddChild(nullptr);
        *FGrid->GetNodeData<CubeNodeData>(total) = {&FPivot.Total(), true};
        FGrid->FullExpand();
    }
    FGrid->EndUpdate();
}
