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

QString stDefNoDataRequested = QStringLiteral("Выполните запрос");
QString stDefNoDataFound = QStringLiteral("Нет данных");

using namespace vstwrapper;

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
