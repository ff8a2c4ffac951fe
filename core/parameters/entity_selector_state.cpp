// The entity selector's marks, loading and saving, row colours, names, name history and caption
// (see entity_selector_frame.h).
#include "parameters/entity_selector_frame.h"

#include "parameters/custom_params.h"
#include "parameters/custom_params_filter.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/in_words.h"
#include "base/wait_cursor.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/features.h"
#include "session/rules_source.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/colors.h"
#include "ui/company_info_wrappers.h"
#include "ui/data_form_dialog.h"
#include "ui/field_conditions.h"
#include "ui/input_value.h"
#include "ui/message_dialog.h"
#include "ui/multi_select_list.h"
#include "ui/vst_wrapper.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "parameters/entity_selector_parts.h"

using namespace entityselector;

// Works on the selected nodes or, when none is selected, on the whole tree. Nodes without a box
// are passed over.
void TframeSelectClientEntity::acCheckExecute(bool Check)
{
    TVirtualStringTree *T = vstData;
    const bool Sel = T->SelectedCount() > 0;
    for (PVirtualNode N = T->GetFirst(); N; N = T->GetNext(N))
        if ((!Sel || T->Selected(N)) && T->CheckType(N) != ctNone)
            T->SetCheckState(N, Check ? csCheckedNormal : csUncheckedNormal);
}

// Inverts the marks of the selected nodes, or of all when none is selected. It first works out
// every new state and only then applies them, with automatic tracking switched off.
void TframeSelectClientEntity::acInvertExecute()
{
    TVirtualStringTree *T = vstData;
    const bool Tracking = T->AutoTristateTracking();
    const bool Sel = T->SelectedCount() > 0;
    const QString L(QLatin1Char(EntityInfo(FQuery.ClientEntity).Letter));
    TbuDataContainer *C = Container();
    // An unchecked leaf at or under the node.
    const std::function<bool(PVirtualNode)> OpenLeaf = [&](PVirtualNode N) {
        if (T->ChildCount(N) == 0)
            return T->CheckState(N) == csUncheckedNormal;
        // One unchecked leaf anywhere below is enough, so the search stops at the first.
        for (PVirtualNode Ch = T->GetFirstChild(N); Ch; Ch = T->GetNextSibling(Ch))
            if (OpenLeaf(Ch))
                return true;
        return false;
    };
    // All states are read before any is changed. With tracking on, unchecking a parent at once
    // would also uncheck its children, and the loop would then find them unchecked and turn them
    // on again.
    std::vector<std::pair<PVirtualNode, TCheckState>> Plan;
    for (PVirtualNode N = T->GetFirst(); N; N = T->GetNext(N)) {
        if ((Sel && !T->Selected(N)) || T->CheckType(N) == ctNone)
            continue;
        // Without tracking an ancestor's box says nothing about its children, so only rows of the
        // target kind are inverted.
        if (!Tracking) {
            TbuRecord R = Wrapper() ? Wrapper()->GetNodeRecord(N) : nullptr;
            if (!R || !C || C->FieldByName(u"entity")->AsString(R) != L)
                continue;
        }
        // A mixed node enters neither branch and keeps its state, which stays right: with child a
        // checked and b unchecked, a goes off, b goes on and the parent is still mixed. With
        // tracking, an unchecked parent is turned on only if a leaf below it will be.
        const TCheckState S = T->CheckState(N);
        if (S == csCheckedNormal)
            Plan.push_back({N, csUncheckedNormal});
        else if (S == csUncheckedNormal && (!Tracking || OpenLeaf(N)))
            Plan.push_back({N, csCheckedNormal});
    }
    // The plan already holds the states of parents and children alike; tracking would recompute
    // some of them while it is applied.
    T->SetAutoTristateTracking(false);
    for (const auto &[N, S] : Plan)
        T->SetCheckState(N, S);
    T->SetAutoTristateTracking(Tracking);
}

// Prepares the tree and the controls from the settings made before loading, then shows the checked
// entities. That comes last because the marks need the wrapper's records and the check type.
void TframeSelectClientEntity::swDataFrameLoadData()
{
    TswVSTWrapper *W = Wrapper();
    if (W && Records()) {
        W->SetUserCanGroup(false);
        // The hierarchy comes from the rows themselves: each names its parent's tree_id in
        // tree_parent_id. This is set before the records are handed over.
        W->SetSelfTreeFields(QStringLiteral("tree_id"), QStringLiteral("tree_parent_id"), false);
        W->SetCheckType(FCheckType == scectTriStateCheckBox ? ctTriStateCheckBox
                        : FCheckType == scectCheckBox       ? ctCheckBox
                                                            : ctNone);
        if (TbuField *C = Container()->FindField(u"color"))
            W->SetTextColorField(C);
        SetupRowColors();
        if (W->Records() != Records())
            W->SetRecords(Records());
    }
    // The panel holds the frame's own count, which is not needed inside a form, where
    // UpdateCheckedCount writes to the form instead.
    pnlBottom->setVisible(FCheckType != scectNone && !Framer());
    btnSelection->setVisible(FCheckType != scectNone);
    chbAutoTriStateTracking->setVisible(FCheckType == scectTriStateCheckBox
                                        && !FHiddenFilters.testFlag(scefAutoTriStateTracking));
    vstData->SetAutoTristateTracking(FCheckType == scectTriStateCheckBox && chbAutoTriStateTracking->isChecked());
    if (FServiceClasses)
        FServiceClasses->SQLCheckUp(true, false, QString());
    if (FCompanies)
        FCompanies->SQLCheckUp(true, false, QString());
    UpdateTypeAndClassButtons();
    SetShowPeriod(FShowPeriod);
    // Needs the visible kinds and the restriction lists, which must be set by now. The stored
    // choice in swDataFrameLoadState is an index into this menu.
    BuildNameFilterMenu();
    UpdateCheckedCount();
    LoadCheckedEntities();
}

// Restores what swDataFrameSaveState wrote. Without a configuration or a section name the controls
// stay as they are, but the saved filters and the name column are still set up.
void TframeSelectClientEntity::swDataFrameLoadState()
{
    TGlobalConfig *Cfg = GlobalConfig();
    const QString S = SectionName();
    if (Cfg && !S.isEmpty()) {
        cbxName->clear();
        cbxName->addItems(Cfg->ReadString(S, QStringLiteral("NameFilter"), QString()).split(u'\n', Qt::SkipEmptyParts));
        // Filling an empty combo makes its first entry current. The text is cleared so that the
        // last name searched does not silently filter the next search.
        cbxName->setEditText(QString());
        chbAutoRefresh->setChecked(Cfg->ReadBoolean(S, QStringLiteral("AutoRefresh"), false));
        chbAppend->setChecked(Cfg->ReadBoolean(S, QStringLiteral("Append"), false));
        FQuery.CustomParams = Cfg->ReadString(S, QStringLiteral("Params"), FQuery.CustomParams);
        const int T = Cfg->ReadInteger(S, QStringLiteral("ClientGroupType"), 0);
        const QList<QAction *> Items = pmClientGroupType->actions();
        // A stored index outside the menu falls back to the first item. Triggering it, instead of
        // only checking it, lets its handler run as for a click.
        Items.value(T >= 0 && T < Items.size() ? T : 0)->trigger();
        const int N = Cfg->ReadInteger(S, QStringLiteral("NameFilterNum"), 0);
        const QList<QAction *> Kinds = pmNameKind->actions();
        // Nothing stored: the kind chosen when the menu was built (the target's) stays.
        if (!Kinds.isEmpty() && Cfg->ValueExists(S, QStringLiteral("NameFilterNum")))
            Kinds.value(N >= 0 && N < Kinds.size() ? N : 0)->trigger();
        // Restoring the box must not start a search through RefreshIfAutoRefresh.
        FSuspendAuto = true;
        chbActiveOnly->setChecked(Cfg->ReadBoolean(S, QStringLiteral("ActiveOnly"), false));
        FSuspendAuto = false;
    }
    RefreshSavedFiltersCombo();
    FitNameColumn();
}

// Letters are case-sensitive: 'C' and 'c' are different kinds. A 'c' row takes its shade from its
// parent: a tree_parent_id of "CC12" gives 255, 238, 255 and "c12" gives 224, 252, 224. Kinds not
// listed get clNone, which means no colour.
TColor TframeSelectClientEntity::EntityRowColor(QChar Entity, const QString &TreeParentId)
{
    switch (Entity.unicode()) {
    case 'C':
    case 'g':
    case 'w': return clInfoBk;
    case 'c':
        return TreeParentId.startsWith(QLatin1String("cc"), Qt::CaseInsensitive) ? Rgb(255, 238, 255)
                                                                                 : Rgb(224, 252, 224);
    case 'A': return Rgb(227, 228, 240);
    default: return clNone;
    }
}

void TframeSelectClientEntity::SetupRowColors()
{
    TswVSTWrapper *W = Wrapper();
    TbuDataContainer *C = Container();
    TbuField *Kind = C ? C->FindField(u"entity") : nullptr;
    TbuField *Parent = C ? C->FindField(u"tree_parent_id") : nullptr;
    // Runs once for a frame, as each further run would add the same formattings again. When the
    // wrapper or a field is not there yet the flag stays unset, and the next load tries again.
    if (FRowColorsSet || !W || !Kind || !Parent)
        return;
    FRowColorsSet = true;
    // One private formatting per shade, each matching the rows its kind gives it.
    for (const TColor Shade : {clInfoBk, Rgb(255, 238, 255), Rgb(224, 252, 224), Rgb(227, 228, 240)}) {
        TFieldConditionalFormatting *F = W->Formattings()->AddPrivate();
        F->SetFieldName(QStringLiteral("entity"));
        // The row's colour is computed again for each shade and compared with it, so a new colour
        // in EntityRowColor shows only if it is added to the list above. The test for an empty
        // kind protects K[0]. The field pointers must stay valid as long as the formatting.
        F->OnCompare = [Kind, Parent, Shade](TFieldCondition *, TbuRecord R, bool &Result) {
            const QString K = Kind->AsString(R);
            Result = !K.isEmpty() && EntityRowColor(K[0], Parent->AsString(R)) == Shade;
        };
        F->SetBkColor(Shade);
    }
}

bool TframeSelectClientEntity::ShortNames() const
{
    return rbShortName->isChecked();
}

// Of the two radio buttons the wanted one is switched on, which turns the other off. The rows stay
// loaded and are only painted again, and the focused node is brought back into view.
void TframeSelectClientEntity::SetShortNames(bool V)
{
    if (rbShortName->isChecked() != V)
        (V ? rbShortName : rbFullName)->setChecked(true);
    if (!Wrapper())
        return;
    PVirtualNode Focused = vstData->FocusedNode();
    vstData->Invalidate();
    if (Focused)
        vstData->ScrollIntoView(Focused, false);
}

// When set, it is asked in place of the parameters dialog. It gets the current parameters, changes
// them in place and returns whether the choice was accepted.
std::function<bool(QWidget *, TSelectClientEntities, const QString &, QString &)>
    TframeSelectClientEntity::ChooseParamsHook;

void TframeSelectClientEntity::acCustomParamsExecute()
{
    // The dialog works on a copy, so cancelling leaves the query as it was.
    QString Params = FQuery.CustomParams;
    bool Ok = false;
    if (ChooseParamsHook) {
        Ok = ChooseParamsHook(this, FQuery.VisibleEntities, SelectedServiceClasses(), Params);
    } else {
        TCustomParamsChoice D{FQuery.VisibleEntities, SelectedServiceClasses(), Params};
        Ok = ShowFramerModal(this, TswDataFrameClass::Of<TframeCustomParamsFilter>(), dtDialog, {}, {},
                             &TframeCustomParamsFilter::ChooseParamsCallBack, &D)
             == mrOk;
        Params = D.Params;
    }
    // Texts that differ only in case count as unchanged and bring no question.
    if (!Ok || Params.compare(FQuery.CustomParams, Qt::CaseInsensitive) == 0)
        return;
    FQuery.CustomParams = Params;
    // The query already holds the new parameters here. Answering "no" only leaves the rows as they
    // are until the next refresh.
    if (ConfirmationDlg(this,
                        Res("RefreshNeeded", QStringLiteral("Изменения вступят в силу после обновления данных.\r\n"
                                                            "Обновить сейчас?")),
                        {bvx_mbYes, bvx_mbNo})
        == mrYes)
        Refresh();
}

void TframeSelectClientEntity::AdoptDialogButtons()
{
    // In a dialog the selection button stands at the left of the dialog's buttons.
    auto *Form = qobject_cast<TswDataFormDialog *>(Framer());
    QLayout *Bottom = Form && Form->pnlBottom ? Form->pnlBottom->layout() : nullptr;
    // The button moves only if the second item of the dialog's bottom layout is a horizontal row.
    // With any other layout it stays in the frame's own panel.
    auto *Row = Bottom && Bottom->count() > 1 ? qobject_cast<QHBoxLayout *>(Bottom->itemAt(1)->layout()) : nullptr;
    if (!Row)
        return;
    // Changing the parent hides a widget in Qt. swDataFrameLoadData sets the button's visibility
    // from the check type.
    btnSelection->setParent(Form->pnlBottom);
    Row->insertWidget(0, btnSelection);
    Row->insertSpacing(1, 6);
    pnlBottom->setVisible(false);
    Form->setMinimumWidth(820);
}

// It only widens: a width of 200 becomes 320, while 400 stays.
void TframeSelectClientEntity::FitNameColumn()
{
    // The tree column carries the names and their indent: never narrower than a readable name.
    if (TVirtualTreeColumn *N = Wrapper() ? Wrapper()->FindColumn(QStringLiteral("name")) : nullptr; N && N->Width() < 320)
        N->SetWidth(320);
}

void TframeSelectClientEntity::swDataFrameSaveState()
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!Cfg)
        return;
    const QString S = SectionName();
    QStringList History;
    for (int I = 0; I < cbxName->count(); ++I)
        History << cbxName->itemText(I);
    // Written with their defaults, so that a default removes the key.
    Cfg->WriteString(S, QStringLiteral("NameFilter"), History.join(u'\n'), QString());
    Cfg->WriteBoolean(S, QStringLiteral("AutoRefresh"), chbAutoRefresh->isChecked(), false);
    Cfg->WriteBoolean(S, QStringLiteral("Append"), chbAppend->isChecked(), false);
    Cfg->WriteString(S, QStringLiteral("Params"), FQuery.CustomParams, QString());
    Cfg->WriteInteger(S, QStringLiteral("ClientGroupType"), int(FQuery.ClientGroupType), 0);
    int N = 0;
    const QList<QAction *> Kinds = pmNameKind->actions();
    // What is stored is the position in the menu, not the kind. The same number can mean another
    // kind in a selector with other visible kinds.
    for (int I = 0; I < Kinds.size(); ++I)
        if (Kinds[I]->isChecked())
            N = I;
    Cfg->WriteInteger(S, QStringLiteral("NameFilterNum"), N, 0);
    Cfg->WriteBoolean(S, QStringLiteral("ActiveOnly"), chbActiveOnly->isChecked());
}

void TframeSelectClientEntity::swDataFrameSaveData()
{
    // A single choice returns the current record only.
    if (ModalResult() == mrOk && !MultiSelect()) {
        TbuRecord R = CurrentRecord();
        TbuDataContainer *C = Container();
        // The current row may be an ancestor of another kind. Its id is not taken, and CheckedIDs
        // stays as it was. In a multiple choice OnNodeChecked has kept the list, so nothing is
        // done here.
        if (R && C && C->FieldByName(u"entity")->AsString(R) == QString(QLatin1Char(EntityInfo(FQuery.ClientEntity).Letter)))
            FQuery.CheckedIDs = {C->FieldByName(u"id")->AsInt64(R)};
    }
}

// Drops the pop-up lists and the saved filters; the lists are built again when next opened, since
// their openers test for null. Resetting FPreInitialized marks the frame as not initialised.
void TframeSelectClientEntity::swDataFrameDone()
{
    FGroupList.reset();
    FClassifierList.reset();
    FServiceClassList.reset();
    FTypeList.reset();
    FCompanyList.reset();
    FOfferedTypes.reset();
    FSavedFilters.reset();
    FPreInitialized = false;
}

// Rebuilds the menu of kinds whose names can be searched, and chooses one.
void TframeSelectClientEntity::BuildNameFilterMenu()
{
    pmNameKind->clear();
    auto *Group = new QActionGroup(pmNameKind);
    QAction *Chosen = nullptr;
    for (int K = 0; K < kSelectClientEntityCount; ++K) {
        const auto Kind = E(K);
        // A kind already restricted to given ids is not offered. Contracts are the exception: for
        // accounts they are offered though accounts hang under clients.
        const bool Offered = (HasEntity(FQuery.VisibleEntities, Kind) && FQuery.FilteredIDs[K].empty())
                             || (Kind == E::sceClientContracts && FQuery.ClientEntity == E::sceAccounts);
        if (!Offered)
            continue;
        const TSelectClientEntityInfo &I = EntityInfo(K);
        QAction *A = pmNameKind->addAction(Res(I.Name, QString::fromUtf8(I.Caption)));
        A->setCheckable(true);
        A->setData(K);
        Group->addAction(A);
        connect(A, &QAction::triggered, this, [this, A, K] {
            FQuery.NameFilterEntity = E(K);
            A->setChecked(true);
            btnNameKind->setText(A->text());
        });
        // The query's present kind wins wherever it stands, and the target is only the fallback.
        // With services in the query and clients as target, clients are chosen first and services
        // then replace them; with client groups in the query, the later target changes nothing.
        if (Kind == FQuery.NameFilterEntity || (!Chosen && Kind == FQuery.ClientEntity))
            Chosen = A;
    }
    // Triggering sets the query, the check mark and the button text together. If neither kind is
    // offered, the query keeps its kind.
    if (Chosen)
        Chosen->trigger();
}

// Passes the typed name to the query and moves it to the top of the history. An empty name is
// passed on too, so that an earlier one stops filtering, but it is not recorded.
void TframeSelectClientEntity::UpdateNameHistory()
{
    const QString T = cbxName->currentText();
    FQuery.NameText = T;
    if (T.isEmpty())
        return;
    // An entry already there is removed before it is inserted again: A, B, C becomes C, A, B after
    // a search for C.
    const int I = cbxName->findText(T);
    if (I >= 0)
        cbxName->removeItem(I);
    cbxName->insertItem(0, T);
    while (cbxName->count() > 100)
        cbxName->removeItem(cbxName->count() - 1);
    // Removing entries can change the text in the box; selecting the first entry puts the searched
    // name back.
    cbxName->setCurrentIndex(0);
}

// The gate for refreshes that follow a filter change. Nothing happens while several controls are
// being set, when the user has not asked for it, or before the first load.
void TframeSelectClientEntity::RefreshIfAutoRefresh()
{
    if (!FSuspendAuto && AutoRefresh() && DataLoaded())
        Refresh();
}

bool TframeSelectClientEntity::AutoRefresh() const
{
    return chbAutoRefresh->isChecked();
}

void TframeSelectClientEntity::SetAutoRefresh(bool V)
{
    if (V != chbAutoRefresh->isChecked())
        chbAutoRefresh->setChecked(V);
}

// The form reads the title through GetCaption, so it has to be told to ask again. An empty text
// brings back the default title.
void TframeSelectClientEntity::SetCustomCaption(const QString &V)
{
    FCustomCaption = V;
    RefreshFramerCaption();
}

void TframeSelectClientEntity::SetCanNotSetParams(bool V)
{
    pnlFilter->setVisible(!V);
    tbData->setVisible(V);
}

// Clears the filter first, so that no condition stays in force behind a control the user can no
// longer see. Controls are only ever hidden here: a later call with fewer flags does not show them
// again.
void TframeSelectClientEntity::SetHiddenFilters(TsceFilterItems V)
{
    FHiddenFilters = V;
    ClearFilter();
    const auto Hide = [&](TsceFilterItem I, std::initializer_list<QWidget *> Ws) {
        for (QWidget *W : Ws)
            if (V.testFlag(I))
                W->setVisible(false);
    };
    Hide(scefName, {cbxName, btnNameKind});
    Hide(scefClientGroup, {lblClientGroup, btnClientGroup, btnClientGroupType});
    Hide(scefActiveOnly, {chbActiveOnly});
    Hide(scefAppend, {chbAppend});
    Hide(scefAutoRefresh, {chbAutoRefresh});
    Hide(scefSavedFilters, {gbSavedFilters});
    Hide(scefClearFilter, {btnClearFilter});
    Hide(scefRefresh, {btnFind});
    Hide(scefAutoTriStateTracking, {chbAutoTriStateTracking});
    UpdateTypeAndClassButtons();
}

QString TframeSelectClientEntity::GetCaption()
{
    if (!FCustomCaption.isEmpty())
        return FCustomCaption;
    const TSelectClientEntityInfo &I = EntityInfo(FQuery.ClientEntity);
    return QStringLiteral("Выбор: %1").arg(Res(I.Name, QString::fromUtf8(I.Caption)));
}

// Names come from the checked rows in the tree, not from CheckedIDs, so an id outside the current
// result adds no name. Ancestors that are checked too are left out.
QString TframeSelectClientEntity::CheckedListAsWString(const QString &Delimiter)
{
    QStringList Names;
    TswVSTWrapper *W = Wrapper();
    TbuDataContainer *C = Container();
    if (!W || !C)
        return QString();
    const QString L(QLatin1Char(EntityInfo(FQuery.ClientEntity).Letter));
    TbuRecordArray Checked;
    W->CheckedRecords(Checked);
    for (TbuRecord R : Checked)
        if (C->FieldByName(u"entity")->AsString(R) == L)
            Names << C->FieldByName(u"name")->AsString(R);
    return Names.join(Delimiter);
}

// Gives a name only for a single choice with exactly one id and a current row. It reads that row,
// from which swDataFrameSaveData takes the id on OK.
QString TframeSelectClientEntity::SelectedEntityName()
{
    TbuRecord R = CurrentRecord();
    if (FQuery.CheckedIDs.size() != 1 || MultiSelect() || !R)
        return QString();
    return Container()->FieldByName(u"name")->AsString(R);
}
