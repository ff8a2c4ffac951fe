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

QString stDefNoDataRequested = QStringLiteral("Выполните запрос");
QString stDefNoDataFound = QStringLiteral("Нет данных");

namespace {

bool IsNavigationKey(int Key)
{
    switch (Key) {
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home:
    case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

int ScreenPpi()
{
    const QScreen *S = QGuiApplication::primaryScreen();
    return S ? qRound(S->logicalDotsPerInch()) : 96;
}

int WorkAreaWidth()
{
    const QScreen *S = QGuiApplication::primaryScreen();
    return S ? S->availableGeometry().width() : 1024;
}

// The view:grid element of a field that applies to a grid id (the first one for an empty id).
TbuXMLNode *GridView(TbuField *F, const QString &Id, bool IgnoreCase)
{
    TbuXMLNode *N = F ? F->DOMNode() : nullptr;
    if (!N)
        return nullptr;
    for (int i = 0; i < N->ChildrenCount(); ++i) {
        TbuXMLNode *C = N->GetChild(i);
        if (!C->IsElement("view:grid"))
            continue;
        if (Id.isEmpty())
            return C;
        const QString CId = QString::fromUtf8(C->AttrByName("id", QByteArray()));
        if (CId.compare(Id, IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
            return C;
    }
    return nullptr;
}

QColor ToQ(TColor C) { return ColorToQColor(C); }

TColor Blend(TColor Filter, TColor C, quint8 Factor)
{
    const QColor F = ToQ(Filter), B = ToQ(C);
    const double W = Factor / 255.0;
    const auto Mix = [W](int A, int Bv) { return int(std::nearbyint(A * W + Bv * (1 - W))); };
    return QColorToColor(QColor(Mix(F.red(), B.red()), Mix(F.green(), B.green()), Mix(F.blue(), B.blue())));
}

} // namespace

// ======================================================================== TCustomVSTWrapper

TCustomVSTWrapper::TCustomVSTWrapper(QWidget *AForm, TVirtualStringTree *ATree, const QString &DOMGridID)
    : FForm(AForm), FTree(ATree), FDOMGridID(DOMGridID)
{
    FLocalFilters = std::make_unique<TLocalFilters>();
    FLocalFilters->OnChange = [this](TFLNotifier *, TFLChangeFlags) { LocalFiltersChanged(); };
    FFormattings = std::make_unique<TFormattingsList>();
    FFormattings->OnChange = [this](TFLNotifier *, TFLChangeFlags) { FormattingsChanged(); };
    if (FTree) {
        HookTreeEvents();
        FTree->SetIncrementalSearch(isAll);
        FTree->SetIncrementalSearchStart(ssFocusedNode);
        FTree->SetIncrementalSearchTimeout(4000);
        SetTreeDefaultFont(FTree);
        FTree->SetColor(ToQ(FLineColor));
        // The label lets the mouse through to the grid.
        FDataHintLabel = new QLabel(FTree->viewport());
        FDataHintLabel->setObjectName(QStringLiteral("DataHintLabel"));
        FDataHintLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont F = FTree->font();
        F.setPointSizeF(F.pointSizeF() * 6 / 5);
        F.setBold(true);
        FDataHintLabel->setFont(F);
        FDataHintLabel->move(8, 8);
        FDataHintLabel->hide();
    }
    UpdateDataHintLabel();
}

TCustomVSTWrapper::~TCustomVSTWrapper()
{
    // Unbinding here touches only this class: descendants have unbound in their own destructors.
    if (FRecords && FEventer)
        FRecords->Eventers().RemoveEventer(FEventer);
    FRecords = nullptr;
    if (FTree) {
        UnhookTreeEvents();
        FTree->SetIncrementalSearch(isNone);
        delete FDataHintLabel.data();
        FTree->BeginUpdate();
        FTree->Clear();
        FTree->EndUpdate();
    }
    FFormattings->OnChange = nullptr;
    FLocalFilters->OnChange = nullptr;
}

void TCustomVSTWrapper::SetRecords(TbuRecordSet *Value)
{
    ++FChangeCount;
    if (FTree) {
        FTree->BeginUpdate();
        ForgetNodes();
        FTree->Clear();
    }
    if (FRecords && FEventer) {
        try {
            FRecords->Eventers().RemoveEventer(FEventer);
        } catch (...) {
        }
    }
    FEventer = 0;
    FRecords = Value;
    FLocalFilters->Init(FRecords);
    FFormattings->Init(FRecords);
    if (FRecords) {
        FEventer = FRecords->Eventers().AddEventer(
            [this](TbuRecordSet *RS, TbuDataEvents E, TbuRecord R, TbuEventOption O) { RecordsNotification(RS, E, R, O); });
        CreateColumns();
    }
    try {
        MakeNodes();
    } catch (...) {
        if (FTree)
            FTree->EndUpdate();
        throw;
    }
    if (FTree)
        FTree->EndUpdate();
    UpdateMainColumn();
    NotifyWrapperTools(wtnRecords);
}

void TCustomVSTWrapper::RecordsNotification(TbuRecordSet *RecordSet, TbuDataEvents Events, TbuRecord Rec,
                                            TbuEventOption Options)
{
    if (!FRecords || RecordSet != FRecords)
        return;
    ++FChangeCount;
    if (Events & devRecordSetDeleted) {
        ForgetNodes();
        FRecords = nullptr;
        FEventer = 0;
        if (FTree) {
            FTree->BeginUpdate();
            FTree->Clear();
            FTree->Header().Columns().Clear();
            FTree->EndUpdate();
        }
        UpdateDataHintLabel();
        return;
    }
    if (Events & devBeforeLayoutChange) {
        if (FTree)
            FTree->BeginUpdate();
        ++FLayoutBracket;
        if (!FLastLoadSaveSection.isEmpty())
            SaveState(FLastLoadSaveSection, soColumns | soFilters | soFormats);
        FLocalFilters->Init(static_cast<TbuFieldList *>(nullptr));
        FFormattings->Init(static_cast<TbuFieldList *>(nullptr));
    }
    const bool Single = Rec && Options != evoNone;
    if (Events & devBeforeDataChange) {
        if (FTree)
            FTree->BeginUpdate();
        if (!(Single && RecordChanged(Rec, Options, true)))
            SaveNodesState(true);
    }
    if (Events & devAfterLayoutChange) {
        FLocalFilters->Init(FRecords);
        FFormattings->Init(FRecords);
        CreateColumns();
        if (!FLastLoadSaveSection.isEmpty())
            LoadState(FLastLoadSaveSection, soColumns | soFilters | soFormats);
        if (FLayoutBracket > 0) {
            --FLayoutBracket;
            if (FTree)
                FTree->EndUpdate();
        }
    }
    if (Events & devAfterLocalize)
        UpdateHeader();
    if (Events & devAfterDataChange) {
        if (!(Single && RecordChanged(Rec, Options, false))) {
            MakeNodes();
            RestoreNodesState(true);
        }
        if (FTree)
            FTree->EndUpdate();
        UpdateDataHintLabel();
        UpdateMainColumn();
        NotifyWrapperTools(wtnRecords);
    }
}

void TCustomVSTWrapper::ForgetNodes()
{
    FLastNode = nullptr;
    FNeedChangeOnDown = FNeedChangeOnUp = FNeedChangeOnMouseUp = false;
}

void TCustomVSTWrapper::HookTreeEvents()
{
    TVirtualStringTree *T = FTree;
    FOldHeaderFontColor = T->Header().FontColor();
    FOld.OnKeyDown = T->OnKeyDown;
    FOld.MyKeyDown = T->OnKeyDown = [this](int &K, Qt::KeyboardModifiers S) { Tree_OnKeyDown(K, S); };
    FOld.OnKeyUp = T->OnKeyUp;
    FOld.MyKeyUp = T->OnKeyUp = [this](int &K, Qt::KeyboardModifiers S) { Tree_OnKeyUp(K, S); };
    FOld.OnChange = T->OnChange;
    FOld.MyChange = T->OnChange = [this](PVirtualNode N) { Tree_OnChange(N); };
    FOld.OnMouseUp = T->OnMouseUp;
    FOld.MyMouseUp = T->OnMouseUp = [this](Qt::MouseButton B, Qt::KeyboardModifiers S, int X, int Y) {
        Tree_OnMouseUp(B, S, X, Y);
    };
    FOld.OnBeforeCellPaint = T->OnBeforeCellPaint;
    FOld.MyBeforeCellPaint = T->OnBeforeCellPaint = [this](QPainter &P, PVirtualNode N, TColumnIndex C,
                                                          TVTCellPaintMode M, QRect R, QRect &) {
        if (FOld.OnBeforeCellPaint) {
            QRect Content = R;
            FOld.OnBeforeCellPaint(P, N, C, M, R, Content);
        }
        if (M == cpmPaint)
            Tree_OnBeforeCellPaint(P, N, C, R);
    };
    FOld.MyAfterCellPaint = T->OnAfterCellPaint = [this](QPainter &P, PVirtualNode N, TColumnIndex C, QRect R) {
        Tree_OnAfterCellPaint(P, N, C, R);
    };
    FOld.MyPaintText = T->OnPaintText = [this](QPainter &P, PVirtualNode N, TColumnIndex C, TVSTTextType TT) {
        Tree_OnPaintText(P, N, C, TT);
        // A flag cell keeps its text (copies, hints, searches) but shows a check box instead.
        if (TT == ttNormal && IsFlagCell(N, C))
            P.setPen(Qt::NoPen);
    };
    FOld.MyGetText = T->OnGetText = [this](PVirtualNode N, TColumnIndex C, TVSTTextType TT, QString &S) {
        Tree_OnGetText(N, C, TT, S);
    };
    if (!T->OnGetHint)
        FOld.MyGetHint = T->OnGetHint = [this](PVirtualNode N, TColumnIndex C, TVTTooltipLineBreakStyle &L, QString &H) {
            Tree_OnGetHint(N, C, L, H);
        };
    FOld.MyKeyPress = T->OnKeyPress = [this](QChar &K) { Tree_OnKeyPress(K); };
    FOld.MyHeaderClick = T->OnHeaderClick = [this](const TVTHeaderHitInfo &H) { Tree_OnHeaderClick(H); };
    FOld.MyHeaderDragged = T->OnHeaderDragged = [this](TColumnIndex, int) {
        UpdateMainColumn();
        NotifyWrapperTools(wtnColumns);
    };
    FOld.MyIncrementalSearch = T->OnIncrementalSearch = [this](PVirtualNode N, const QString &S, int &R) {
        Tree_OnIncrementalSearch(N, S, R);
    };
    FOld.OnHeaderQuery = T->OnHeaderDrawQueryElements;
    FOld.MyHeaderQuery = T->OnHeaderDrawQueryElements = [this](THeaderPaintInfo &PI, THeaderPaintElements &E) {
        Tree_OnHeaderQueryElements(PI, E);
    };
    FOld.OnHeaderDraw = T->OnAdvancedHeaderDraw;
    FOld.MyHeaderDraw = T->OnAdvancedHeaderDraw = [this](THeaderPaintInfo &PI, THeaderPaintElements E) {
        if (FOld.OnHeaderDraw)
            FOld.OnHeaderDraw(PI, E);
        Tree_OnAdvancedHeaderDraw(PI, E);
    };
    // The wrapper draws the levels of its sort in the header itself.
    FOld.OwnerDrawHeader = T->Header().Options() & hoOwnerDraw;
    T->Header().SetOptions(T->Header().Options() | hoOwnerDraw);
    FOld.OnMeasureItem = T->OnMeasureItem;
    FOld.MyMeasureItem = T->OnMeasureItem = [this](PVirtualNode N, int &H) {
        if (FOld.OnMeasureItem)
            FOld.OnMeasureItem(N, H);
        Tree_OnMeasureItem(N, H);
    };
    FOld.OnStateChange = T->OnStateChange;
    FOld.MyStateChange = T->OnStateChange = [this](TVirtualTreeStates Enter, TVirtualTreeStates Leave) {
        if ((Leave & tsIncrementalSearching) && FTree)
            FTree->Invalidate();
        if (FOld.OnStateChange)
            FOld.OnStateChange(Enter, Leave);
    };
}

void TCustomVSTWrapper::UnhookTreeEvents()
{
    TVirtualStringTree *T = FTree;
    if (!T)
        return;
    T->OnKeyDown.RestoreIfMine(FOld.MyKeyDown, FOld.OnKeyDown);
    T->OnKeyUp.RestoreIfMine(FOld.MyKeyUp, FOld.OnKeyUp);
    T->OnChange.RestoreIfMine(FOld.MyChange, FOld.OnChange);
    T->OnMouseUp.RestoreIfMine(FOld.MyMouseUp, FOld.OnMouseUp);
    T->OnBeforeCellPaint.RestoreIfMine(FOld.MyBeforeCellPaint, FOld.OnBeforeCellPaint);
    T->OnAfterCellPaint.RestoreIfMine(FOld.MyAfterCellPaint, {});
    T->OnPaintText.RestoreIfMine(FOld.MyPaintText, {});
    T->OnGetText.RestoreIfMine(FOld.MyGetText, {});
    if (FOld.MyGetHint)
        T->OnGetHint.RestoreIfMine(FOld.MyGetHint, {});
    T->OnKeyPress.RestoreIfMine(FOld.MyKeyPress, {});
    T->OnHeaderClick.RestoreIfMine(FOld.MyHeaderClick, {});
    T->OnHeaderDragged.RestoreIfMine(FOld.MyHeaderDragged, {});
    T->OnIncrementalSearch.RestoreIfMine(FOld.MyIncrementalSearch, {});
    T->OnHeaderDrawQueryElements.RestoreIfMine(FOld.MyHeaderQuery, FOld.OnHeaderQuery);
    T->OnAdvancedHeaderDraw.RestoreIfMine(FOld.MyHeaderDraw, FOld.OnHeaderDraw);
    T->OnMeasureItem.RestoreIfMine(FOld.MyMeasureItem, FOld.OnMeasureItem);
    if (!FOld.OwnerDrawHeader)
        T->Header().SetOptions(T->Header().Options() & ~TVTHeaderOptions(hoOwnerDraw));
    T->OnStateChange.RestoreIfMine(FOld.MyStateChange, FOld.OnStateChange);
}

void TCustomVSTWrapper::AttachTools(QWidget *Placement, bool Visible, const QString &Section)
{
    FUseTools = true;
    auto *W = dynamic_cast<TswVSTWrapper *>(this);
    if (!W || OnToolsNotice) // the tools hold it already
        return;
    AttachWrapperTools(W, Placement, Visible, Section);
}

void TCustomVSTWrapper::NotifyWrapperTools(quint8 Kind)
{
    NotifyTools(Kind);
}

// ---- appearance

void TCustomVSTWrapper::Repaint()
{
    if (FTree)
        FTree->Invalidate();
}

void TCustomVSTWrapper::SetLightMode(TGridLightMode Value)
{
    if (FLightMode == Value)
        return;
    FLightMode = Value;
    Repaint();
}

void TCustomVSTWrapper::SetLineColor(TColor Value)
{
    if (FLineColor == Value)
        return;
    FLineColor = Value;
    if (FTree)
        FTree->SetColor(ToQ(Value));
    Repaint();
}

void TCustomVSTWrapper::SetLineOddColor(TColor Value)
{
    if (FLineOddColor == Value)
        return;
    FLineOddColor = Value;
    if (FLightMode != TGridLightMode::lmNone)
        Repaint();
}

void TCustomVSTWrapper::SetGroupColor(TColor Value)
{
    if (FGroupColor == Value)
        return;
    FGroupColor = Value;
    if (IsGrouped())
        Repaint();
}

void TCustomVSTWrapper::SetAggrColor(TColor Value)
{
    if (FAggrColor == Value)
        return;
    FAggrColor = Value;
    Repaint();
}

void TCustomVSTWrapper::SetShowGridLines(bool Value)
{
    if (FShowGridLines == Value)
        return;
    FShowGridLines = Value;
    if (FTree) {
        TVTOptions O = FTree->PaintOptions();
        O = Value ? (O | toShowHorzGridLines | toShowVertGridLines) : (O & ~(toShowHorzGridLines | toShowVertGridLines));
        FTree->SetPaintOptions(O);
    }
    Repaint();
}

void TCustomVSTWrapper::SetGroup_HeaderFontColor(TColor Value)
{
    if (FGroup_HeaderFontColor == Value)
        return;
    FGroup_HeaderFontColor = Value;
    if (IsGrouped() && FTree)
        FTree->Header().Invalidate();
}

void TCustomVSTWrapper::SetFilter_HeaderFontColor(TColor Value)
{
    if (FFilter_HeaderFontColor == Value)
        return;
    FFilter_HeaderFontColor = Value;
    if (!(FLocalFilters->FilteredFields().Count() == 0) && FTree)
        FTree->Header().Invalidate();
}

void TCustomVSTWrapper::SetFilter_ColumnBkColor(TColor Value)
{
    if (FFilter_ColumnBkColor == Value)
        return;
    FFilter_ColumnBkColor = Value;
    if (!(FLocalFilters->FilteredFields().Count() == 0))
        Repaint();
}

void TCustomVSTWrapper::SetFilter_ColumnBlendFactor(quint8 Value)
{
    if (FFilter_ColumnBlendFactor == Value)
        return;
    FFilter_ColumnBlendFactor = Value;
    if (!(FLocalFilters->FilteredFields().Count() == 0))
        Repaint();
}

void TCustomVSTWrapper::SetUseDataHintLabel(bool Value)
{
    if (FUseDataHintLabel == Value)
        return;
    FUseDataHintLabel = Value;
    UpdateDataHintLabel();
}

void TCustomVSTWrapper::UpdateDataHintLabel()
{
    if (!FDataHintLabel)
        return;
    if (!FUseDataHintLabel || (FRecords && FRecords->RecordCount() > 0)) {
        FDataHintLabel->hide();
        return;
    }
    const bool Loaded = FRecords && FRecords->Container() &&
                        FRecords->Container()->State().testFlag(csuExternalLoaded);
    FDataHintLabel->setText(Loaded ? stNoDataFound() : stNoDataRequested());
    QPalette P = FDataHintLabel->palette();
    P.setColor(QPalette::WindowText, Loaded ? ToQ(clBtnShadow) : QColor(111, 162, 217));
    FDataHintLabel->setPalette(P);
    FDataHintLabel->adjustSize();
    FDataHintLabel->show();
}

// ---- columns

int TCustomVSTWrapper::EmWidth() const
{
    return FTree ? QFontMetrics(FTree->font()).horizontalAdvance(u'M') : 8;
}

void TCustomVSTWrapper::CreateColumns()
{
    if (!FTree)
        return;
    FTree->BeginUpdate();
    TVirtualTreeColumns &Cols = FTree->Header().Columns();
    Cols.Clear();
    if (FRecords) {
        FUserCanSort = FUserCanSort && FRecords->Options().testFlag(rsoUserCanSort);
        const int Em = EmWidth();
        TbuFieldList *Fields = FRecords->Fields();
        for (int i = 0; i < Fields->Count(); ++i) {
            TbuField *F = Fields->Items(i);
            if (F->IsIgnored())
                continue;
            bool Show = FShowAllFields;
            if (!Show) {
                Show = !F->HasOption(ffuNotVisible);
                if (TbuXMLNode *V = GridView(F, FDOMGridID, false)) {
                    const QByteArray Vis = V->AttrByName("visible", QByteArray());
                    if (!Vis.isEmpty())
                        Show = Vis == "1";
                }
            }
            if (!Show)
                continue;
            TVirtualTreeColumn &C = Cols.Add();
            C.Alignment = F->Align() == taRightJustify ? Qt::AlignRight : F->Align() == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
            C.CaptionAlignment = Qt::AlignLeft;
            C.Tag = i;
            C.SetWidth(F->Width() > 0 ? F->Width() * Em + FTree->Margin() : 120 * ScreenPpi() / 96);
            C.MaxWidth = WorkAreaWidth() * 2 / 3;
            TVTColumnOptions O = coAllowClick | coDraggable | coEnabled | coParentBidiMode | coParentColor |
                                 coResizable | coShowDropMark | coVisible | coUseCaptionAlignment;
            if (!FUserCanSort)
                O &= ~coAllowClick;
            if (!FShowAllFields && F->HasOption(ffuUserNotVisible))
                O &= ~coVisible;
            C.SetOptions(O);
        }
        UpdateHeader();
    }
    CheckLocalFilter(true, nullptr);
    FTree->EndUpdate();
    UpdateMainColumn();
}

void TCustomVSTWrapper::UpdateHeader()
{
    if (!FRecords || !FTree)
        return;
    TVirtualTreeColumns &Cols = FTree->Header().Columns();
    for (int i = 0; i < Cols.Count(); ++i) {
        TbuField *F = GetDataField(i);
        if (!F)
            continue;
        const QString Caption = ResolveFieldCaption(F, vkGrid, true, FDOMGridID);
        QString Text = Caption;
        if (FShowAllFields && F->Name() != Caption)
            Text = QStringLiteral("%1 (%2)").arg(F->Name(), Caption);
        Cols[i].SetText(Text);
        QString Hint = ResolveFieldHint(F, vkGrid, false, FDOMGridID);
        Cols[i].Hint = Hint.isEmpty() ? Caption : Hint;
    }
    if (OnUpdateHeader)
        OnUpdateHeader(this);
}

TbuField *TCustomVSTWrapper::GetDataField(TColumnIndex Column)
{
    if (!FTree || !FRecords || Column < 0 || Column >= FTree->Header().Columns().Count())
        return nullptr;
    const qint64 Tag = FTree->Header().Columns()[Column].Tag;
    TbuFieldList *L = FRecords->Fields();
    return Tag >= 0 && Tag < L->Count() ? L->Items(int(Tag)) : nullptr;
}

bool TCustomVSTWrapper::GetColumnAndField(TColumnIndex Column, TVirtualTreeColumn *&VC, TbuField *&Field)
{
    if (!FTree || !FRecords || Column < 0 || Column >= FTree->Header().Columns().Count())
        return false;
    VC = &FTree->Header().Columns()[Column];
    Field = GetDataField(Column);
    return Field != nullptr;
}

void TCustomVSTWrapper::UpdateMainColumn()
{
    if (!FTree)
        return;
    TVirtualTreeColumns &Cols = FTree->Header().Columns();
    const bool TreeLike = FTree->RootNodeCount() < FTree->TotalCount() || (FTree->MiscOptions() & toCheckSupport);
    const bool ShowRoot = FTree->PaintOptions() & toShowRoot;
    const TColumnIndex Old = ShowRoot ? FTree->Header().MainColumn() : NoColumn;
    const TColumnIndex New = TreeLike ? Cols.GetFirstVisibleColumn() : NoColumn;
    if (TreeLike && !ShowRoot)
        FTree->SetPaintOptions(FTree->PaintOptions() | toShowRoot);
    else if (!TreeLike && ShowRoot)
        FTree->SetPaintOptions(FTree->PaintOptions() & ~toShowRoot);
    if (Old == New) {
        FTree->Header().SetMainColumn(Cols.GetFirstVisibleColumn());
        NotifyWrapperTools(wtnColumns);
        return;
    }
    FTree->Header().SetMainColumn(New == NoColumn ? Cols.GetFirstVisibleColumn() : New);
    if (Cols.IsValidColumn(Old))
        Cols[Old].SetWidth(Cols[Old].Width() - 2 * FTree->Indent());
    if (Cols.IsValidColumn(New))
        Cols[New].SetWidth(Cols[New].Width() + 2 * FTree->Indent());
    NotifyWrapperTools(wtnColumns);
}

void TCustomVSTWrapper::ResetColumns(bool ResetPosition, bool ResetVisible, bool ResetWidth)
{
    if (!FTree)
        return;
    TVirtualTreeColumns &Cols = FTree->Header().Columns();
    FTree->BeginUpdate();
    if (ResetPosition) {
        for (int i = 0; i < Cols.Count(); ++i)
            Cols[i].SetPosition(i);
        if (OnResetColumns)
            OnResetColumns(this, true, false, false);
        UpdateMainColumn();
    }
    if ((ResetVisible || ResetWidth) && FRecords) {
        const int Em = EmWidth();
        for (int i = 0; i < Cols.Count(); ++i) {
            TbuField *F = GetDataField(i);
            if (!F)
                continue;
            if (ResetVisible) {
                bool Vis = FShowAllFields;
                if (!Vis) {
                    Vis = !F->HasOption(ffuNotVisible);
                    if (TbuXMLNode *V = GridView(F, FDOMGridID, true))
                        Vis = V->AttrByName("visible", "0") == "1";
                    if (F->HasOption(ffuUserNotVisible))
                        Vis = false;
                }
                Cols[i].SetVisible(Vis);
            }
            if (ResetWidth)
                Cols[i].SetWidth(F->Width() > 0 ? F->Width() * Em + FTree->Margin() : 120 * ScreenPpi() / 96);
        }
        if (OnResetColumns)
            OnResetColumns(this, false, ResetVisible, ResetWidth);
        // The main column's indent goes with the width reset; give it back.
        if (ResetWidth && (FTree->PaintOptions() & toShowRoot) && Cols.IsValidColumn(FTree->Header().MainColumn()))
            Cols[FTree->Header().MainColumn()].SetWidth(Cols[FTree->Header().MainColumn()].Width() + 2 * FTree->Indent());
        UpdateMainColumn();
    }
    FTree->EndUpdate();
    NotifyWrapperTools(wtnColumns);
}

void TCustomVSTWrapper::SetColumnsVisibilityByData()
{
    if (!FRecords || FRecords->RecordCount() == 0 || !FTree)
        return;
    FTree->BeginUpdate();
    TbuFieldList *L = FRecords->Fields();
    for (int i = 0; i < L->Count(); ++i) {
        TbuField *F = L->Items(i);
        const TColumnIndex C = GetColumn(F);
        if (C < 0)
            continue;
        bool Vis = true;
        if (CanHideColumn(C)) {
            Vis = false;
            for (TbuRecord R : *FRecords)
                if (!F->IsNull(R)) {
                    Vis = true;
                    break;
                }
        }
        FTree->Header().Columns()[C].SetVisible(Vis);
    }
    FTree->EndUpdate();
    UpdateMainColumn();
}

void TCustomVSTWrapper::SortColumnsByName()
{
    if (!FTree)
        return;
    TVirtualTreeColumns &Cols = FTree->Header().Columns();
    std::vector<int> Idx(size_t(Cols.Count()));
    for (int i = 0; i < Cols.Count(); ++i)
        Idx[size_t(i)] = i;
    std::stable_sort(Idx.begin(), Idx.end(), [&](int A, int B) {
        const int R = QString::localeAwareCompare(Cols[A].Text, Cols[B].Text);
        return R != 0 ? R < 0 : QString::localeAwareCompare(Cols[A].Hint, Cols[B].Hint) < 0;
    });
    for (size_t p = 0; p < Idx.size(); ++p)
        Cols[Idx[p]].SetPosition(int(p));
    UpdateMainColumn();
}

void TCustomVSTWrapper::HideShowColumnsByNames(const QString &HideNames, const QString &ShowNames)
{
    if (!FRecords || !FTree)
        return;
    TbuDataContainer *C = FRecords->Container();
    const auto Apply = [&](const QString &Names, bool Vis) {
        if (Names.isEmpty())
            return;
        std::vector<TbuField *> Fields;
        if (Names.trimmed() == QLatin1String("*")) {
            for (TbuField *F : *C->Fields())
                if (!F->IsIgnored())
                    Fields.push_back(F);
        } else {
            for (const QString &N : Names.split(u';', Qt::SkipEmptyParts))
                if (TbuField *F = C->FieldByName(N.trimmed()); F && !F->IsIgnored())
                    Fields.push_back(F);
        }
        for (TbuField *F : Fields)
            if (const TColumnIndex I = GetColumn(F); I >= 0)
                FTree->Header().Columns()[I].SetVisible(Vis);
    };
    Apply(HideNames, false);
    Apply(ShowNames, true);
    UpdateMainColumn();
    NotifyWrapperTools(wtnColumns);
}

void TCustomVSTWrapper::SetColumnVisible(TbuField *AField, bool AVisible)
{
    const TColumnIndex I = GetColumn(AField);
    if (I < 0)
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(I));
    FTree->Header().Columns()[I].SetVisible(AVisible);
    UpdateMainColumn();
    NotifyWrapperTools(wtnColumns);
}

TColumnIndex TCustomVSTWrapper::GetColumn(TbuField *AField)
{
    if (!AField || !FRecords || !FTree)
        return NoColumn;
    for (int i = 0; i < FTree->Header().Columns().Count(); ++i)
        if (TbuField *F = GetDataField(i); F && F->IsCompatibleWith(AField))
            return i;
    return NoColumn;
}

TVirtualTreeColumn *TCustomVSTWrapper::FindColumn(const QString &FieldName)
{
    if (!FTree)
        return nullptr;
    for (int i = 0; i < FTree->Header().Columns().Count(); ++i)
        if (TbuField *F = GetDataField(i); F && F->Name().compare(FieldName, Qt::CaseInsensitive) == 0)
            return &FTree->Header().Columns()[i];
    return nullptr;
}

bool TCustomVSTWrapper::IsColumnFiltered(TColumnIndex Column)
{
    const TInternalFieldList &L = FLocalFilters->FilteredFields();
    if (L.Count() == 0)
        return false;
    TbuField *F = GetDataField(Column);
    return F && L.IndexOf(F) >= 0;
}

void TCustomVSTWrapper::SetUserCanSort(bool Value)
{
    if (FUserCanSort == Value)
        return;
    if (FTree) {
        TVirtualTreeColumns &Cols = FTree->Header().Columns();
        for (int i = 0; i < Cols.Count(); ++i)
            Cols[i].SetOptions(Value ? (Cols[i].Options() | coAllowClick) : (Cols[i].Options() & ~coAllowClick));
    }
    FUserCanSort = Value;
}

void TCustomVSTWrapper::ResetGroups()
{
    GroupByField(QString(), true);
    if (OnResetGroups)
        OnResetGroups(this);
}

// ---- self tree and filters

bool TCustomVSTWrapper::IsSelfTree()
{
    FSelfIDField = FSelfParentIDField = nullptr;
    if (!FRecords)
        return false;
    QString Id = FSelfIDFieldName, Par = FSelfParentIDFieldName;
    if (Id.isEmpty() || Par.isEmpty()) {
        Id = FRecords->Container()->SelfRefKey();
        Par = FRecords->Container()->SelfRefParKey();
    }
    if (Id.isEmpty() || Par.isEmpty())
        return false;
    FSelfIDField = FRecords->Fields()->FindField(Id);
    FSelfParentIDField = FRecords->Fields()->FindField(Par);
    return FSelfIDField && FSelfParentIDField;
}

void TCustomVSTWrapper::SetSelfTreeFields(const QString &AIDFieldName, const QString &AParentIDFieldName,
                                          bool ARecordsIsSorted)
{
    FSelfIDFieldName = AIDFieldName;
    FSelfParentIDFieldName = AParentIDFieldName;
    FSelfTreeRecordsIsSorted = ARecordsIsSorted;
    MakeNodes();
}

void TCustomVSTWrapper::CheckLocalFilter(bool ForceCheck, PVirtualNode Node)
{
    if (!FRecords || !FTree || (!FLocalFilters->IsActive() && !ForceCheck))
        return;
    const bool Active = FLocalFilters->IsActive();
    const auto One = [&](PVirtualNode N) {
        if (GetNodeType(N) != ntRecord)
            return;
        const bool Was = FTree->IsVisible(N);
        const bool Vis = !Active || FLocalFilters->CheckRecord(GetNodeRecord(N));
        FTree->SetVisible(N, Vis);
        FVisibleRecords += int(Vis) - int(Was);
    };
    if (Node) {
        One(Node);
        return;
    }
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        One(N);
}

void TCustomVSTWrapper::LocalFiltersChanged()
{
    ++FChangeCount;
    SaveNodesState(false);
    FLocalFilters->Init(FRecords);
    if (FTree)
        FTree->BeginUpdate();
    CheckLocalFilter(true, nullptr);
    FiltersApplied();
    if (FTree) {
        FTree->EndUpdate();
        FTree->Header().Invalidate();
    }
    RestoreNodesState(false);
    NotifyWrapperTools(wtnFilters);
}

void TCustomVSTWrapper::FormattingsChanged()
{
    FFormattings->Init(FRecords);
    Repaint();
    NotifyWrapperTools(wtnFormats);
}

// ---- layout

QString TCustomVSTWrapper::SetupSection(const QString &Section) const
{
    return Section.isEmpty() ? QStringLiteral("setup") : Section;
}

void TCustomVSTWrapper::SaveState(const QString &Section, TStateOptions SaveOptions)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!FTree || !FRecords || !Cfg || Section.isEmpty())
        return;
    FLastLoadSaveSection = Section;
    const QString P = FRegPrefix;
    try {
        TVirtualTreeColumns &Cols = FTree->Header().Columns();
        if (SaveOptions & soColumns) {
            Cfg->WriteInteger(Section, P + ".version", FRecords->Container()->Version(), 0);
            Cfg->WriteInteger(Section, P + ".count", Cols.Count());
            Cfg->WriteInteger(Section, P + ".ppi", ScreenPpi());
            const TColumnIndex Main = (FTree->PaintOptions() & toShowRoot) ? FTree->Header().MainColumn() : NoColumn;
            for (int n = 0; n < Cols.Count(); ++n) {
                const TColumnIndex C = Cols.ColumnFromPosition(n);
                TbuField *F = GetDataField(C);
                if (!F)
                    continue;
                const int W = Cols[C].Width() - (C == Main ? 2 * FTree->Indent() : 0);
                Cfg->WriteString(Section, QStringLiteral("%1.%2").arg(P).arg(n),
                                 QStringLiteral("%1,%2,%3").arg(F->Name()).arg(W).arg(Cols[C].Visible() ? 1 : 0));
            }
        }
        if (SaveOptions & (soExpanded | soSelected)) {
            QStringList Exp, Sel;
            for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N)) {
                const bool E = (SaveOptions & soExpanded) && FTree->Expanded(N) && FTree->HasChildren(N);
                const bool S = (SaveOptions & soSelected) && FTree->Selected(N);
                if (!E && !S)
                    continue;
                // Capped as the node-state memory is.
                if (Exp.size() >= MaxSavedNodeStates || Sel.size() >= MaxSavedNodeStates)
                    break;
                const QString Name = GetNodeUniqName(N);
                if (Name.isEmpty())
                    continue;
                if (E)
                    Exp << Name;
                if (S)
                    Sel << Name;
            }
            const auto Text = [](const QStringList &L) {
                QString T;
                for (const QString &S : L)
                    T += S + QStringLiteral("\r\n");
                return T;
            };
            if (SaveOptions & soExpanded)
                Cfg->WriteString(Section, P + ".expanded", Text(Exp), QString());
            if (SaveOptions & soSelected)
                Cfg->WriteString(Section, P + ".selected", Text(Sel), QString());
        }
        if (SaveOptions & soFocused)
            Cfg->WriteString(Section, P + ".focused", GetNodeUniqName(FTree->FocusedNode()), QString());
        if (SaveOptions & soFilters)
            Cfg->WriteWString(Section, P + ".filters", FLocalFilters->AsText(), QString());
        if (SaveOptions & soFormats)
            Cfg->WriteWString(Section, P + ".formats", FFormattings->AsText(), QString());
    } catch (...) {
        // A layout that cannot be saved is not worth an error box.
    }
}

void TCustomVSTWrapper::LoadState(const QString &Section, TStateOptions LoadOptions)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!FTree || !FRecords || !Cfg || Section.isEmpty())
        return;
    FLastLoadSaveSection = Section;
    const QString P = FRegPrefix;
    int Brackets = 0;
    try {
        if (LoadOptions & soColumns) {
            ResetColumns(true, true, true);
            if (Cfg->ReadInteger(Section, P + ".version", 0) == FRecords->Container()->Version()) {
                UpdateMainColumn();
                FTree->BeginUpdate();
                ++Brackets;
                const int Count = Cfg->ReadInteger(Section, P + ".count", 0);
                const TColumnIndex Main = (FTree->PaintOptions() & toShowRoot) ? FTree->Header().MainColumn() : NoColumn;
                const int Ppi = Cfg->ReadInteger(Section, P + ".ppi", ScreenPpi());
                for (int n = 0; n < Count; ++n) {
                    const QStringList T = Cfg->ReadString(Section, QStringLiteral("%1.%2").arg(P).arg(n), QString()).split(u',');
                    const QString Name = T.value(0).trimmed();
                    if (Name.isEmpty())
                        continue;
                    bool Ok = false;
                    int W = T.size() > 1 ? T[1].trimmed().toInt(&Ok) : -1;
                    if (!Ok)
                        W = -1;
                    const QString V = T.value(2).trimmed();
                    const bool Vis = !(V == QLatin1String("0") || V == QLatin1String("no") || V == QLatin1String("false"));
                    TVirtualTreeColumn *C = FindColumn(Name);
                    if (!C)
                        continue;
                    C->SetPosition(n);
                    if (W > 0) {
                        W = int(qint64(W) * ScreenPpi() / (Ppi > 0 ? Ppi : 96));
                        if (C->Index() == Main)
                            W += 2 * FTree->Indent();
                        C->SetWidth(W);
                    }
                    C->SetVisible(Vis);
                }
                FTree->EndUpdate();
                --Brackets;
                UpdateMainColumn();
            }
        }
        if (LoadOptions & (soFocused | soExpanded | soSelected)) {
            const QString Focused = Cfg->ReadString(Section, P + ".focused", QString());
            const auto Lines = [&](const char *Key) {
                QSet<QString> S;
                for (const QString &L : Cfg->ReadString(Section, P + Key, QString()).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts))
                    S.insert(L.toCaseFolded());
                return S;
            };
            const QSet<QString> Sel = (LoadOptions & soSelected) ? Lines(".selected") : QSet<QString>();
            const QSet<QString> Exp = (LoadOptions & soExpanded) ? Lines(".expanded") : QSet<QString>();
            FTree->BeginUpdate();
            ++Brackets;
            PVirtualNode Target = nullptr;
            for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N)) {
                const bool NeedName = (LoadOptions & (soFocused | soSelected)) || FTree->HasChildren(N);
                if (!NeedName)
                    continue;
                const QString Name = GetNodeUniqName(N);
                if ((LoadOptions & soFocused) && !Focused.isEmpty() && Name == Focused)
                    Target = N;
                if (LoadOptions & soSelected)
                    FTree->SetSelected(N, Sel.contains(Name.toCaseFolded()));
                if ((LoadOptions & soExpanded) && FTree->HasChildren(N))
                    FTree->SetExpanded(N, Exp.contains(Name.toCaseFolded()));
            }
            FTree->EndUpdate();
            --Brackets;
            if (Target) {
                for (PVirtualNode A = FTree->NodeParent(Target); A; A = FTree->NodeParent(A))
                    FTree->SetExpanded(A, true);
                FocusTreeNode(FTree, Target);
            }
        }
        if (LoadOptions & soFilters)
            FLocalFilters->SetAsText(Cfg->ReadWString(Section, P + ".filters", QString()));
        if (LoadOptions & soFormats)
            FFormattings->SetAsText(Cfg->ReadWString(Section, P + ".formats", QString()));
    } catch (...) {
        while (Brackets-- > 0)
            FTree->EndUpdate();
        GuardedCall([] { throw; });
    }
}

void TCustomVSTWrapper::SettingsChanged(const QString &Section)
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!Cfg)
        return;
    const QString S = SetupSection(Section);
    SetLineColor(Cfg->ReadInteger(S, "grid.color", FLineColor));
    SetLineOddColor(Cfg->ReadInteger(S, "grid.color2", FLineOddColor));
    SetGroupColor(Cfg->ReadInteger(S, "grid.groupcolor", FGroupColor));
    SetShowGridLines(Cfg->ReadInteger(S, "grid.showgridlines", FShowGridLines ? 1 : 0) != 0);
    SetLightMode(TGridLightMode(Cfg->ReadInteger(S, "grid.lightmode", 0)));
}

// ---- selection and navigation

PVirtualNode TCustomVSTWrapper::CurrentNode()
{
    if (!FTree)
        return nullptr;
    PVirtualNode F = FTree->FocusedNode();
    if (F && FTree->Selected(F))
        return F;
    return FTree->GetFirstSelected();
}

TbuField *TCustomVSTWrapper::CurrentField() { return FTree ? GetDataField(FTree->FocusedColumn()) : nullptr; }

TbuRecordSet *TCustomVSTWrapper::CurrentRecords() { return FTree && FTree->FocusedNode() ? FRecords : nullptr; }

bool TCustomVSTWrapper::MultiSelect() const { return FTree && (FTree->SelectionOptions() & toMultiSelect); }

void TCustomVSTWrapper::SetMultiSelect(bool Value)
{
    if (!FTree || MultiSelect() == Value)
        return;
    const TVTOptions O = FTree->SelectionOptions();
    FTree->SetSelectionOptions(Value ? (O | toMultiSelect | toSimpleDrawSelection)
                                     : (O & ~(toMultiSelect | toSimpleDrawSelection)));
}

bool TCustomVSTWrapper::SelectedRecords(TbuRecordArray &List, bool CheckVisible)
{
    List.clear();
    if (!FTree)
        return false;
    for (PVirtualNode N = FTree->GetFirstSelected(); N; N = FTree->GetNextSelected(N))
        if (TbuRecord R = GetNodeRecord(N); R && (!CheckVisible || FTree->IsVisible(N)))
            List.push_back(R);
    if (List.empty())
        if (PVirtualNode N = FTree->FocusedNode())
            if (TbuRecord R = GetNodeRecord(N); R && (!CheckVisible || FTree->IsVisible(N)))
                List.push_back(R);
    return !List.empty();
}

bool TCustomVSTWrapper::SelectedRecordsAndIDs(TbuRecordArray &Recs, TPKIntArray &IDs, const QString &AIDFieldName,
                                              bool IncludeParent)
{
    if (!FRecords)
        return false;
    TbuField *F = FRecords->Fields()->FieldByName(AIDFieldName); // raises for a missing field
    Recs.clear();
    IDs.clear();
    if (!FTree)
        return false;
    for (PVirtualNode N = FTree->GetFirstSelected(); N; N = FTree->GetNextSelected(N)) {
        TbuRecord R = GetNodeRecord(N);
        if (!R)
            continue;
        Recs.push_back(R);
        IDs.push_back(F->AsInt64(R));
        if (!IncludeParent)
            continue;
        for (PVirtualNode A = FTree->NodeParent(N); A && !FTree->Selected(A); A = FTree->NodeParent(A)) {
            TbuRecord PR = GetNodeRecord(A);
            if (!PR)
                break;
            const qint64 Id = F->AsInt64(PR);
            if (std::find(IDs.begin(), IDs.end(), Id) != IDs.end())
                break;
            Recs.push_back(PR);
            IDs.push_back(Id);
        }
    }
    if (Recs.empty())
        if (PVirtualNode N = FTree->FocusedNode())
            if (TbuRecord R = GetNodeRecord(N)) {
                Recs.push_back(R);
                IDs.push_back(F->AsInt64(R));
            }
    return !Recs.empty();
}

bool TCustomVSTWrapper::SelectedIDs(TPKIntArray &AIds, const QString &AIDFieldName, bool IncludeParent)
{
    TbuRecordArray Recs;
    AIds.clear();
    return SelectedRecordsAndIDs(Recs, AIds, AIDFieldName, IncludeParent);
}

bool TCustomVSTWrapper::SelectedIDs(TPKIntArray &AIds, TbuField *AIDField, bool IncludeParent)
{
    AIds.clear();
    return AIDField && SelectedIDs(AIds, AIDField->Name(), IncludeParent);
}

TbuRecordArray TCustomVSTWrapper::GetSelRecs()
{
    TbuRecordArray Out;
    if (FTree)
        for (PVirtualNode N = FTree->GetFirstSelected(); N; N = FTree->GetNextSelected(N))
            if (TbuRecord R = GetNodeRecord(N))
                Out.push_back(R);
    return Out;
}

std::unique_ptr<TbuRecordSet> TCustomVSTWrapper::GetFilteredRecords()
{
    if (!FRecords || !FTree)
        return nullptr;
    auto Out = std::make_unique<TbuRecordSet>(FRecords->Container(), false);
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N))
        if (GetNodeType(N) == ntRecord && FTree->IsVisible(N))
            Out->Add(GetNodeRecord(N));
    return Out;
}

void TCustomVSTWrapper::SelectNode(PVirtualNode Node)
{
    if (!FTree)
        return;
    // The tree keeps every node it was told to select: going to a node leaves it the only one.
    FTree->ClearSelection();
    FTree->SetFocusedNode(Node);
    if (Node) {
        FTree->SetSelected(Node, true);
        FTree->ScrollIntoView(Node, false);
    }
}

void TCustomVSTWrapper::SelectColumn(TColumnIndex AColumnIndex)
{
    if (FTree)
        FTree->SetFocusedColumn(AColumnIndex);
}

void TCustomVSTWrapper::SelectRecords(const TbuRecordArray &ARecs)
{
    if (!FTree)
        return;
    std::unordered_set<TbuRecord> Set(ARecs.begin(), ARecs.end());
    FTree->BeginUpdate();
    FTree->ClearSelection();
    PVirtualNode First = nullptr;
    for (PVirtualNode N = FTree->GetFirstVisibleNoInit(); N; N = FTree->GetNextVisibleNoInit(N))
        if (TbuRecord R = GetNodeRecord(N); R && Set.count(R)) {
            FTree->SetSelected(N, true);
            if (!First)
                First = N;
        }
    FTree->EndUpdate();
    if (First)
        FTree->ScrollIntoView(First, true);
}

void TCustomVSTWrapper::SelectIDs(const TPKIntArray &AIds, TbuField *AIDField)
{
    if (!FRecords || !AIDField)
        return;
    TbuRecordArray Recs;
    for (qint64 Id : AIds) {
        TbuRecord R = nullptr;
        if (FRecords->Locate(AIDField, QVariant(Id), R) && R)
            Recs.push_back(R);
    }
    SelectRecords(Recs);
}

void TCustomVSTWrapper::SelectNextRecord(bool SelectNext)
{
    if (!FRecords || FRecords->RecordCount() == 0 || !FTree)
        return;
    PVirtualNode Start = CurrentNode();
    PVirtualNode Found = nullptr;
    const auto Step = [&](PVirtualNode N) {
        if (SelectNext)
            return N ? FTree->GetNextNoInit(N) : FTree->GetFirstNoInit();
        return N ? FTree->GetPreviousNoInit(N) : FTree->GetLastNoInit();
    };
    PVirtualNode N = Step(Start);
    bool Wrapped = false;
    for (;;) {
        if (!N) {
            if (Wrapped)
                break;
            Wrapped = true;
            N = Step(nullptr);
            if (!N)
                break;
        }
        if (N == Start)
            break;
        if (FTree->IsVisible(N) && GetNodeType(N) == ntRecord) {
            Found = N;
            break;
        }
        N = Step(N);
    }
    SelectNode(Found);
}

PVirtualNode TCustomVSTWrapper::GetNearestNode(PVirtualNode Node)
{
    if (!FTree)
        return nullptr;
    const auto NextVisibleSibling = [&](PVirtualNode N) {
        for (N = FTree->GetNextSibling(N); N && !FTree->IsVisible(N);)
            N = FTree->GetNextSibling(N);
        return N;
    };
    if (FTree->SelectedCount() < 2) {
        if (!Node)
            return nullptr;
        if (PVirtualNode S = NextVisibleSibling(Node))
            return S;
        return FTree->GetPreviousVisibleNoInit(Node);
    }
    PVirtualNode Start = Node ? Node : FTree->GetFirstSelected();
    for (PVirtualNode N = NextVisibleSibling(Start); N; N = NextVisibleSibling(N))
        if (!FTree->Selected(N))
            return N;
    for (PVirtualNode N = FTree->GetPreviousVisibleNoInit(Start); N; N = FTree->GetPreviousVisibleNoInit(N))
        if (!FTree->Selected(N))
            return N;
    return nullptr;
}

TbuRecord TCustomVSTWrapper::GetNearestRecord()
{
    return FTree ? GetNodeRecord(GetNearestNode(FTree->FocusedNode())) : nullptr;
}

void TCustomVSTWrapper::ExpandChecks()
{
    if (!FTree)
        return;
    std::function<bool(PVirtualNode)> Walk = [&](PVirtualNode Parent) {
        bool Any = false;
        for (PVirtualNode N = FTree->GetFirstChildNoInit(Parent); N; N = FTree->GetNextSibling(N)) {
            const bool Child = Walk(N);
            const bool Keep = FTree->CheckType(N) == ctNone || FTree->CheckState(N) == csCheckedNormal || Child;
            if (FTree->HasChildren(N))
                FTree->SetExpanded(N, Keep);
            Any = Any || Keep;
        }
        return Any;
    };
    Walk(nullptr);
}

void TCustomVSTWrapper::SaveNodesState(bool WithStates)
{
    if (!FRecords || !FTree)
        return;
    if (PVirtualNode F = FTree->FocusedNode()) {
        FSaveFocusedNode = GetNodeUniqName(F);
        FSaveNearestNode = GetNodeUniqName(GetNearestNode(F));
    } else {
        FSaveFocusedNode.clear();
        FSaveNearestNode.clear();
    }
    if (!WithStates)
        return;
    FSaveNodesState.clear();
    FSaveNodesState.reserve(std::min<size_t>(FTree->TotalCount(), MaxSavedNodeStates));
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N)) {
        quint8 Flags = FTree->Selected(N) ? 1 : 0;
        if (FTree->HasChildren(N))
            Flags |= FTree->Expanded(N) ? 2 : 4;
        if (!Flags)
            continue;
        if (FSaveNodesState.size() >= size_t(MaxSavedNodeStates)) {
            FSaveNodesState.clear();
            break;
        }
        FSaveNodesState.emplace(GetNodeUniqName(N), Flags);
    }
}

void TCustomVSTWrapper::RestoreNodesState(bool WithStates)
{
    if (!FRecords || !FTree)
        return;
    PVirtualNode Target = nullptr, Fallback = nullptr;
    for (PVirtualNode N = FTree->GetFirstNoInit(); N; N = FTree->GetNextNoInit(N)) {
        if (FSaveFocusedNode.isEmpty() && FSaveNearestNode.isEmpty() && (!WithStates || FSaveNodesState.empty()))
            break;
        const QString Name = GetNodeUniqName(N);
        if (!FSaveFocusedNode.isEmpty() && Name == FSaveFocusedNode) {
            Target = N;
            FSaveFocusedNode.clear();
        } else if (!FSaveNearestNode.isEmpty() && Name == FSaveNearestNode) {
            Fallback = N;
            FSaveNearestNode.clear();
        }
        if (WithStates) {
            auto It = FSaveNodesState.find(Name);
            if (It != FSaveNodesState.end()) {
                if (It->second & 1)
                    FTree->SetSelected(N, true);
                if (It->second & 2)
                    FTree->SetExpanded(N, true);
                else if (It->second & 4)
                    FTree->SetExpanded(N, false);
                FSaveNodesState.erase(It);
            }
        }
    }
    PVirtualNode T = Target ? Target : Fallback;
    if (!T)
        return;
    if (FTree->SelectedCount() > 0)
        FTree->SetFocusedNode(T);
    else
        SelectNode(T);
}

void TCustomVSTWrapper::SendChange(PVirtualNode Node)
{
    if (Node)
        FLastNode = Node;
    if (FOld.OnChange)
        FOld.OnChange(FLastNode);
    FLastNode = nullptr;
}

void TCustomVSTWrapper::Tree_OnChange(PVirtualNode Node)
{
    ++FChangeCount;
    FNeedChangeOnMouseUp = false; // the grid draws no selection rectangle
    FNeedChangeOnUp = FSmoothChanging && FChanging;
    FNeedChangeOnDown = FNeedChangeOnUp && Node && Node != FLastNode &&
                        (!FTree->GetPreviousVisibleNoInit(Node) || !FTree->GetNextVisibleNoInit(Node));
    if (FNeedChangeOnMouseUp || FNeedChangeOnUp || FNeedChangeOnDown) {
        if (Node)
            FLastNode = Node;
        return;
    }
    SendChange(Node);
}

void TCustomVSTWrapper::Tree_OnKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_Escape && (FTree->TreeStates() & tsIncrementalSearching))
        FTree->CancelIncrementalSearch();
    if (IsNavigationKey(Key)) {
        FChanging = true;
        if (FTree->TreeStates() & tsIncrementalSearching)
            FTree->CancelIncrementalSearch();
    }
    if (FNeedChangeOnDown) {
        FChanging = false;
        FNeedChangeOnDown = FNeedChangeOnUp = false;
        SendChange(nullptr);
    }
    if (FOld.OnKeyDown)
        FOld.OnKeyDown(Key, Shift);
    PVirtualNode N = FTree->FocusedNode();
    // The grid sees Enter as a key, not as a character.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && N) {
        QChar C(13);
        Tree_OnKeyPress(C);
        Key = 0;
        return;
    }
    if (!(FTree->MiscOptions() & toGridExtensions) || (Shift & Qt::ShiftModifier) || !N)
        return;
    if (Key == Qt::Key_Left) {
        if (FTree->Expanded(N) && FTree->HasChildren(N)) {
            FTree->SetExpanded(N, false);
        } else if (PVirtualNode P = FTree->NodeParent(N); P && FTree->IsVisible(P)) {
            FTree->SetSelected(N, false);
            FTree->SetFocusedNode(P);
            FTree->SetSelected(P, true);
        }
        Key = 0;
    } else if (Key == Qt::Key_Right) {
        if (FTree->Expanded(N) && FTree->HasChildren(N)) {
            PVirtualNode C = FTree->GetFirstChildNoInit(N);
            while (C && !FTree->IsVisible(C))
                C = FTree->GetNextSibling(C);
            if (C) {
                FTree->SetSelected(N, false);
                FTree->SetFocusedNode(C);
                FTree->SetSelected(C, true);
            }
        } else if (FTree->HasChildren(N)) {
            FTree->SetExpanded(N, true);
        }
        Key = 0;
    }
}

void TCustomVSTWrapper::Tree_OnKeyUp(int &Key, Qt::KeyboardModifiers Shift)
{
    if (IsNavigationKey(Key))
        FChanging = false;
    if (FNeedChangeOnUp) {
        FChanging = false;
        FNeedChangeOnUp = FNeedChangeOnDown = false;
        SendChange(nullptr);
    }
    if (FOld.OnKeyUp)
        FOld.OnKeyUp(Key, Shift);
}

void TCustomVSTWrapper::Tree_OnMouseUp(Qt::MouseButton B, Qt::KeyboardModifiers S, int X, int Y)
{
    if (FTree->TreeStates() & tsIncrementalSearching)
        FTree->CancelIncrementalSearch();
    if (FNeedChangeOnMouseUp) {
        FChanging = false;
        FNeedChangeOnMouseUp = false;
        SendChange(nullptr);
    }
    if (FOld.OnMouseUp)
        FOld.OnMouseUp(B, S, X, Y);
}

void TCustomVSTWrapper::Tree_OnKeyPress(QChar &Key)
{
    PVirtualNode N = FTree->FocusedNode();
    if (Key != QChar(13) || !N)
        return;
    Key = QChar();
    if (FTree->HasChildren(N))
        FTree->ToggleNode(N);
    else if (FTree->OnDblClick)
        FTree->OnDblClick();
}

void TCustomVSTWrapper::Tree_OnIncrementalSearch(PVirtualNode Node, const QString &SearchText, int &Result)
{
    QString T = FTree->Text(Node, FTree->FocusedColumn() >= 0 ? FTree->FocusedColumn() : FTree->Header().MainColumn());
    if (T.size() > SearchText.size())
        T.truncate(SearchText.size());
    Result = QString::localeAwareCompare(T.toCaseFolded(), SearchText.toCaseFolded());
}

void TCustomVSTWrapper::Tree_OnGetHint(PVirtualNode Node, TColumnIndex Column, TVTTooltipLineBreakStyle &LineBreakStyle,
                                       QString &HintText)
{
    HintText = FTree->Text(Node, Column);
    if (HintText.size() > 180 || HintText.contains(u'\n'))
        LineBreakStyle = hlbForceMultiLine;
}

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
