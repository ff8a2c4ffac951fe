// The tree wrapper's painting of rows and cells (see vst_wrapper.h).
#include "ui/vst_wrapper.h"

#include "base/global_config.h"
#include "base/xml_document.h"
#include "containers/captions.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/tree_grid_helpers.h"
#include "ui/wrapper_tools.h"

#include <QCollator>
#include <QRegularExpression>
#include <QSet>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "ui/vst_wrapper_parts.h"

using namespace vstwrapper;

// ---- painting

int TCustomVSTWrapper::GetFieldImageKind(TbuField *AField)
{
    if (!AField)
        return 0;
    if (AField->SubType().compare(QLatin1String("color"), Qt::CaseInsensitive) == 0)
        return 1;
    if (AField->SubType().compare(QLatin1String("icon"), Qt::CaseInsensitive) == 0)
        return 2;
    return 0;
}

bool TCustomVSTWrapper::IsFlagCell(PVirtualNode Node, TColumnIndex Column)
{
    if (Column < 0 || GetNodeType(Node) != ntRecord)
        return false;
    TbuField *F = GetDataField(Column);
    // A display format names the texts of the two values: those stay texts.
    return F && F->DataType() == ftuBoolean && F->Format().isEmpty();
}

bool TCustomVSTWrapper::IsBanded(PVirtualNode Node)
{
    if (!Node)
        return false;
    const quint32 I = Node->Index;
    switch (FLightMode) {
    case TGridLightMode::lmEven: {
        PVirtualNode P = FTree->NodeParent(Node);
        if (!P)
            return I & 1;
        return (I & 1) ? IsBanded(P) : !IsBanded(P);
    }
    case TGridLightMode::lmTwo: return I & 2;
    case TGridLightMode::lmFour: return I & 4;
    default: return false;
    }
}

TColor TCustomVSTWrapper::GetNodeBkColor(PVirtualNode Node)
{
    switch (GetNodeType(Node)) {
    case ntRecord: {
        TbuRecord R = GetNodeRecord(Node);
        TColor C = FLineColor;
        if (R && FFormattings->CheckBkColor(R, C))
            return C;
        if (FColorField && R) {
            const qint64 V = FColorField->IsNull(R) ? 0 : FColorField->AsInt64(R);
            return V != 0 && V != -1 ? TColor(V) : FLineColor;
        }
        return IsBanded(Node) ? FLineOddColor : FLineColor;
    }
    case ntGroup: return FGroupColor;
    case ntTotals: return FAggrColor;
    default: return FLineColor;
    }
}

TColor TCustomVSTWrapper::GetCellBkColor(PVirtualNode Node, TColumnIndex Column)
{
    TColor C = GetNodeBkColor(Node);
    if (Column < 0 || GetNodeType(Node) != ntRecord)
        return C;
    TbuRecord R = GetNodeRecord(Node);
    TbuField *F = GetDataField(Column);
    if (IsColumnFiltered(Column)) {
        TColor X = C;
        if (R && FFormattings->CheckBkColor(R, F, X))
            C = X;
        return Blend(FFilter_ColumnBkColor, C, FFilter_ColumnBlendFactor);
    }
    if (R && F) {
        TColor X = C;
        if (FFormattings->CheckBkColor(R, F, X))
            C = X;
    }
    return C;
}

void TCustomVSTWrapper::Tree_OnBeforeCellPaint(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, QRect CellRect)
{
    Canvas.fillRect(CellRect, ToQ(GetCellBkColor(Node, Column)));
}

void TCustomVSTWrapper::Tree_OnAfterCellPaint(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, QRect CellRect)
{
    if (FTree->IsEditing() && FTree->EditingNode() == Node && FTree->EditColumn() == Column)
        return;
    TbuField *F = GetDataField(Column);
    if (GetFieldImageKind(F) == 1)
        if (TbuRecord R = GetNodeRecord(Node); R && !F->IsNull(R) && F->AsInt64(R) != 0)
            Canvas.fillRect(CellRect.adjusted(1, 2, -1, -2), ToQ(TColor(F->AsInt64(R))));
    if (IsFlagCell(Node, Column))
        if (TbuRecord R = GetNodeRecord(Node); R && !F->IsNull(R)) {
            QStyleOptionButton O;
            O.initFrom(FTree);
            const QStyle *S = FTree->style();
            const QSize Box(S->pixelMetric(QStyle::PM_IndicatorWidth, &O, FTree),
                            S->pixelMetric(QStyle::PM_IndicatorHeight, &O, FTree));
            O.rect = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, Box, CellRect);
            O.state = QStyle::State_Enabled | (F->AsBool(R) ? QStyle::State_On : QStyle::State_Off);
            S->drawPrimitive(QStyle::PE_IndicatorCheckBox, &O, &Canvas, FTree);
        }
    HighlightIncremetalSearch(Canvas, Node, Column, CellRect);
}

void TCustomVSTWrapper::Tree_OnPaintText(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, TVSTTextType TextType)
{
    if (Column < 0)
        return;
    const int Type = GetNodeType(Node);
    if (TextType == ttStatic) {
        if (!FTree->Selected(Node))
            Canvas.setPen(ToQ(clBlue));
        return;
    }
    if (Type == ntGroup || Type == ntTotals) {
        QFont Fn = Canvas.font();
        Fn.setBold(true);
        Canvas.setFont(Fn);
        return;
    }
    if (Type != ntRecord)
        return;
    TbuRecord R = GetNodeRecord(Node);
    if (!R)
        return;
    QFont Fn = Canvas.font();
    TColor Color = clNone;
    const bool Changed = FFormattings->CheckFont(R, GetDataField(Column), Fn, Color);
    Canvas.setFont(Fn);
    if (FTextColorField || (Changed && Color != clNone)) {
        const bool SelectionColour = FTree->Selected(Node) && FTree->hasFocus() &&
                                     !(FTree->PaintOptions() & toAlwaysHideSelection);
        if (SelectionColour)
            return;
        if (Changed && Color != clNone)
            Canvas.setPen(ToQ(Color));
        else if (FTextColorField && !FTextColorField->IsNull(R))
            Canvas.setPen(ToQ(TColor(FTextColorField->AsInt64(R))));
    }
}

void TCustomVSTWrapper::Tree_OnHeaderQueryElements(THeaderPaintInfo &PaintInfo, THeaderPaintElements &Elements)
{
    QColor C = FOldHeaderFontColor;
    const TColumnIndex Col = PaintInfo.Column;
    if (Col >= 0 && Col < FTree->Header().Columns().Count() && (FTree->Header().Columns()[Col].Options() & coEnabled)) {
        if (IsColumnGrouped(Col))
            C = ToQ(FGroup_HeaderFontColor);
        else if (IsColumnFiltered(Col))
            C = ToQ(FFilter_HeaderFontColor);
    }
    if (PaintInfo.TargetCanvas)
        PaintInfo.TargetCanvas->setPen(C.isValid() ? C : FTree->palette().color(QPalette::ButtonText));
    if (FOld.OnHeaderQuery)
        FOld.OnHeaderQuery(PaintInfo, Elements);
}

void TCustomVSTWrapper::HighlightIncremetalSearch(QPainter &Canvas, PVirtualNode Node, TColumnIndex Column, QRect CellRect)
{
    const QString Buf = FTree->SearchBuffer();
    if (Buf.isEmpty() || Column != FTree->FocusedColumn() || Node != FTree->FocusedNode())
        return;
    const QString Text = FTree->Text(Node, Column);
    if (QString::compare(Text.left(Buf.size()), Buf, Qt::CaseInsensitive) != 0)
        return;
    int Offset = FTree->Margin();
    if (Column == FTree->Header().MainColumn() && (FTree->PaintOptions() & toShowRoot))
        Offset += (FTree->GetNodeLevel(Node) + 1) * FTree->Indent();
    QRect R = CellRect;
    R.setLeft(R.left() + Offset + FTree->TextMargin());
    R.setRight(R.right() - FTree->TextMargin());
    R.adjust(0, 1, 0, -1);
    QFont Fn = Canvas.font();
    if (GetNodeType(Node) != ntRecord)
        Fn.setBold(true);
    Canvas.setFont(Fn);
    const QFontMetrics M(Fn);
    const bool RightBound = Column >= 0 && (FTree->Header().Columns()[Column].Alignment & Qt::AlignRight);
    if (RightBound)
        R.setLeft(std::max(R.left(), R.right() - M.horizontalAdvance(Text)));
    const QString Prefix = Text.left(Buf.size());
    const int Pw = M.horizontalAdvance(Prefix);
    Canvas.fillRect(QRect(R.left() - 2, R.top(), Pw + 3, R.height()), ToQ(clBlue));
    Canvas.setPen(ToQ(clYellow));
    Canvas.drawText(QRect(R.left(), R.top(), Pw, R.height()), Qt::AlignVCenter | Qt::TextSingleLine, Prefix);
}
