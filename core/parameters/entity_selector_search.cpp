// The entity selector's search, checked entities, filters and saved filters (see
// entity_selector_frame.h).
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

// Runs the search in a fixed order: take over the typed name, stage the filters and get the
// display statement, load the rows, then put the check marks back. With Append the new rows join
// those already shown, otherwise they replace them.
void TframeSelectClientEntity::RunSearch(bool Append)
{
    TbuDataContainer *C = Container();
    TbuDBConnection *Conn = DBConnection();
    if (!Conn)
        return;
    // The statements come from the client card's module; a program without it has no search.
    if (!EntitySelectorAvailable()) {
        InformationDlg(this, EntitySelectorUnavailableText(), {bvx_mbOK});
        return;
    }
    BeginWaitCursor();
    // The destructor ends the wait cursor on every way out, also when a statement throws. Without
    // it a failed search would leave BeginWaitCursor unpaired.
    struct TEnd { ~TEnd() { EndWaitCursor(); } } End;
    // Must run before PrepareSearch: it copies the text of the name box into FQuery.NameText, from
    // which the name condition is made.
    UpdateNameHistory();
    const QString Sql = FQuery.PrepareSearch(Conn);
    // When appending, sqoCheckPrimary asks for a check on the key, since an entity or one of its
    // ancestors can come back in both the old and the new result.
    C->SQLSelectRecords(Sql, Append ? TSQLQueryOptions(sqoAppend | sqoCheckPrimary) : TSQLQueryOptions());
    if (TbuField *F = C->FindField(u"param"))
        F->SetVisible(!FQuery.CustomParams.isEmpty());
    if (Wrapper() && Wrapper()->Records() != Records())
        Wrapper()->SetRecords(Records());
    FitNameColumn();
    // The choice lives in FQuery.CheckedIDs and not in the rows, so the marks have to be set again
    // after each load.
    ApplyCheckMarks();
}

// Shows the checked entities with their ancestors, without regard to the filters, as the frame's
// first content. Leaving early when nothing is checked also avoids running the empty statement
// that PrepareChecked returns in that case.
void TframeSelectClientEntity::LoadCheckedEntities()
{
    TbuDataContainer *C = Container();
    TbuDBConnection *Conn = DBConnection();
    if (!Conn || FQuery.CheckedIDs.empty() || !EntitySelectorAvailable())
        return;
    const QString Sql = FQuery.PrepareChecked(Conn);
    C->SQLSelectRecords(Sql);
    ApplyCheckMarks();
}

// Carries FQuery.CheckedIDs over to the loaded rows. Without check boxes it can only move the
// current record; with them it marks the rows and rewrites the id list in the order of display.
void TframeSelectClientEntity::ApplyCheckMarks()
{
    TswVSTWrapper *W = Wrapper();
    TbuDataContainer *C = Container();
    if (!W || !C || !Records())
        return;
    // Rows of ancestors are in the same container, and their ids come from other tables. An id
    // therefore counts only together with the target's letter: client 5 must not be taken for
    // contract 5.
    const QString L(QLatin1Char(EntityInfo(FQuery.ClientEntity).Letter));
    TbuField *Ent = C->FieldByName(u"entity"), *Id = C->FieldByName(u"id");
    // With no boxes, a single choice is shown by making its row current. The loop does not stop at
    // a match, so of several rows with the same id the last one becomes current.
    if (FCheckType == scectNone) {
        if (!FQuery.CheckedIDs.empty() && !MultiSelect())
            for (int I = 0; I < Records()->Count(); ++I) {
                TbuRecord R = Records()->At(I);
                if (Ent->AsString(R) == L && Id->AsInt64(R) == FQuery.CheckedIDs.front())
                    SetCurrentRecord(R);
            }
        return;
    }
    TbuRecordArray Check;
    // Becomes the new CheckedIDs: first the ids found, in row order, then the rest. With {7, 3, 9}
    // checked and rows showing 3 and then 7, it grows to {3, 7} and ends as {3, 7, 9}.
    std::vector<qint64> Ordered;
    for (int I = 0; I < Records()->Count(); ++I) {
        TbuRecord R = Records()->At(I);
        if (Ent->AsString(R) != L)
            continue;
        const qint64 V = Id->AsInt64(R);
        // The second search keeps one row for each id. An entity reached by two paths has two
        // rows, and only the first of them is marked.
        if (std::find(FQuery.CheckedIDs.begin(), FQuery.CheckedIDs.end(), V) != FQuery.CheckedIDs.end()
            && std::find(Ordered.begin(), Ordered.end(), V) == Ordered.end()) {
            Check.push_back(R);
            Ordered.push_back(V);
        }
    }
    // Plain boxes on the target's nodes only, whatever kind the target is (client groups too).
    if (FCheckType == scectCheckBox)
        for (PVirtualNode N = vstData->GetFirst(); N; N = vstData->GetNext(N))
            if (TbuRecord R = W->GetNodeRecord(N))
                vstData->SetCheckType(N, Ent->AsString(R) == L ? ctCheckBox : ctNone);
    // Checked ids not shown now stay checked.
    for (qint64 V : FQuery.CheckedIDs)
        if (std::find(Ordered.begin(), Ordered.end(), V) == Ordered.end())
            Ordered.push_back(V);
    // OnNodeChecked returns at once while this flag is set. Otherwise the events of the marks
    // being placed here would edit CheckedIDs as if the user had clicked.
    FApplyingChecks = true;
    W->CheckRecords(Check);
    FApplyingChecks = false;
    FQuery.CheckedIDs = Ordered;
    UpdateCheckedCount();
}

// Keeps FQuery.CheckedIDs in step with a box the user changes. Ids of rows that are not shown are
// left alone, so a choice can be gathered over several searches.
void TframeSelectClientEntity::OnNodeChecked(PVirtualNode Node)
{
    if (FApplyingChecks || !Wrapper() || !Container())
        return;
    TbuRecord R = Wrapper()->GetNodeRecord(Node);
    if (!R)
        return;
    TbuDataContainer *C = Container();
    // A box on an ancestor is no choice of its own. Its id belongs to another kind and would be
    // read as an id of the target.
    if (C->FieldByName(u"entity")->AsString(R) != QString(QLatin1Char(EntityInfo(FQuery.ClientEntity).Letter)))
        return;
    const qint64 V = C->FieldByName(u"id")->AsInt64(R);
    auto &L = FQuery.CheckedIDs;
    const auto It = std::find(L.begin(), L.end(), V);
    // Only the full check counts. A node in the mixed state is treated like an unchecked one.
    const bool Checked = vstData->CheckState(Node) == csCheckedNormal;
    if (Checked && It == L.end())
        L.push_back(V);
    else if (!Checked && It != L.end())
        L.erase(It);
    UpdateCheckedCount();
}

// The number is that of the chosen ids, not of the marked rows, so it includes ids outside the
// current result. It goes to the surrounding form when there is one, otherwise to the frame's own
// label; a single choice without boxes shows no count.
void TframeSelectClientEntity::UpdateCheckedCount()
{
    if (!MultiSelect() && FCheckType == scectNone)
        return;
    const QString T = QStringLiteral("Выделено  записи: %1").arg(FQuery.CheckedIDs.size());
    if (Framer())
        Framer()->SetSimpleInfo(T, QString());
    else
        lblCheckedCount->setText(T);
}

// Empties the query's filters and the controls that mirror them, without starting a search and
// without touching the saved filter combo. The pop-up lists exist only once they have been opened,
// hence the tests; the type list is dropped whole instead of being unchecked.
void TframeSelectClientEntity::ClearFilter()
{
    ClearEntityFilter(FQuery);
    cbxName->setEditText(QString());
    if (FGroupList)
        FGroupList->ClearChecks();
    if (FClassifierList)
        FClassifierList->ClearChecks();
    if (FServiceClassList)
        FServiceClassList->ClearChecks();
    if (FCompanyList)
        FCompanyList->ClearChecks();
    FTypeList.reset();
    UpdateTypeAndClassButtons();
    UpdateFilterButtonCaption();
}

// Resetting the controls one after another could start a search at each step. FSuspendAuto holds
// RefreshIfAutoRefresh back, and one refresh follows at the end, provided automatic refresh is on
// and data were already loaded.
void TframeSelectClientEntity::acClearFilterExecute()
{
    const bool Auto = AutoRefresh();
    FSuspendAuto = true;
    cbxSavedFilters->setCurrentIndex(0);
    ClearFilter();
    FSuspendAuto = false;
    if (Auto && DataLoaded())
        Refresh();
}

// Replaces both group lists at once; two empty lists mean no group filter. The caption is brought
// up to date before the refresh, so the button is right even when no refresh follows.
void TframeSelectClientEntity::SetCheckedGroups(const std::vector<qint64> &Checked, const std::vector<qint64> &Excluded)
{
    FQuery.CheckedGroups = Checked;
    FQuery.ExcludedGroups = Excluded;
    UpdateFilterButtonCaption();
    RefreshIfAutoRefresh();
}

void TframeSelectClientEntity::UpdateFilterButtonCaption()
{
    const auto Caption = [](QPushButton *B, TbuDataContainer *Src, const std::vector<qint64> &Chk,
                            const std::vector<qint64> &Exc) {
        // Finds the name by the first key field of the source. Without a source, or when the id is
        // not among its records, the number itself is shown.
        const auto NameOf = [Src](qint64 Id) {
            if (Src)
                for (int I = 0; I < Src->Records()->Count(); ++I) {
                    TbuRecord R = Src->Records()->At(I);
                    if (Src->PKFields().Count() > 0 && Src->PKFields().Items(0)->AsInt64(R) == Id)
                        return Src->FieldByName(u"name")->AsString(R);
                }
            return QString::number(Id);
        };
        // Without a source this is -1, which no list size can equal, so the two "all" captions
        // below cannot appear by mistake.
        const int All = Src ? Src->Records()->Count() : -1;
        QString T;
        // The order of the tests decides the caption. With 10 groups, 10 checked read "( все )"
        // like no choice, 10 excluded "[-] ( все )", 3 checked and 2 excluded "3 / 2", one
        // excluded "[-] " and its name, and 4 checked "( 4 записи )".
        if ((Chk.empty() && Exc.empty()) || int(Chk.size()) == All)
            T = QStringLiteral("( все )");
        else if (int(Exc.size()) == All)
            T = QStringLiteral("[-] ( все )");
        else if (!Exc.empty() && !Chk.empty())
            T = QStringLiteral("%1 / %2").arg(Chk.size()).arg(Exc.size());
        else if (!Exc.empty())
            T = Exc.size() == 1 ? QStringLiteral("[-] ") + NameOf(Exc[0]) : TypeCaption(int(Exc.size()));
        else
            T = Chk.size() == 1 ? NameOf(Chk[0]) : TypeCaption(int(Chk.size()));
        B->setText(T);
        // The tooltip gives both counts, since the caption may show just a name or a total.
        B->setToolTip(QStringLiteral("Выбрано: %1\nИсключено: %2").arg(Chk.size()).arg(Exc.size()));
    };
    Caption(btnClientGroup, FGroups, FQuery.CheckedGroups, FQuery.ExcludedGroups);
    Caption(btnClassifier, FClassifiers, FQuery.CheckedClassifiers, FQuery.ExcludedClassifiers);
}

// Opens the list of client groups under its button and takes the choice over only when it was
// accepted. The list is built at the first opening and then kept, so its marks survive until
// ClearFilter or swDataFrameDone.
void TframeSelectClientEntity::OpenGroupList()
{
    if (!FGroups)
        return;
    // The groups are brought up to date first, because the list below is built over this
    // container's records.
    FGroups->SQLCheckUp(true, false, QString());
    if (!FGroupList)
        FGroupList = std::make_unique<TfrmMultiselectWrapper>(
            pnlFilter, FGroups->Records(), FGroups->FieldByName(u"name"), QString(), true);
    FGroupList->SetIdField(FGroups->FieldByName(u"client_group_id"));
    FGroupList->Show(btnClientGroup);
    if (FGroupList->Accepted()) {
        std::vector<qint64> Chk, Exc;
        for (TbuRecord R : FGroupList->CheckedList())
            if (R)
                Chk.push_back(FGroups->FieldByName(u"client_group_id")->AsInt64(R));
        // The list's second set holds the records marked for exclusion, not simply those left
        // without a mark. Both sets may contain null records, which are skipped.
        for (TbuRecord R : FGroupList->UnCheckedList())
            if (R)
                Exc.push_back(FGroups->FieldByName(u"client_group_id")->AsInt64(R));
        SetCheckedGroups(Chk, Exc);
    }
}

// Works like OpenGroupList but writes straight into the query, so it has to update the caption and
// refresh by itself.
void TframeSelectClientEntity::OpenClassifierList()
{
    if (!FClassifiers)
        return;
    FClassifiers->SQLCheckUp(true, false, QString());
    if (!FClassifierList)
        FClassifierList = std::make_unique<TfrmMultiselectWrapper>(
            pnlFilter, FClassifiers->Records(), FClassifiers->FieldByName(u"name"), QString(), true);
    FClassifierList->Show(btnClassifier);
    if (FClassifierList->Accepted()) {
        // Both lists are emptied first, since the loops append. Otherwise each acceptance would
        // add to the choice before it.
        FQuery.CheckedClassifiers.clear();
        FQuery.ExcludedClassifiers.clear();
        for (TbuRecord R : FClassifierList->CheckedList())
            if (R)
                FQuery.CheckedClassifiers.push_back(FClassifiers->FieldByName(u"classifier_id")->AsInt64(R));
        for (TbuRecord R : FClassifierList->UnCheckedList())
            if (R)
                FQuery.ExcludedClassifiers.push_back(FClassifiers->FieldByName(u"classifier_id")->AsInt64(R));
        UpdateFilterButtonCaption();
        RefreshIfAutoRefresh();
    }
}

// Gathers the questions ApplyEntityFilterText asks about a filter text: which name kinds, groups,
// classifiers, types and companies this selector offers now. The functions hold this frame and its
// containers by pointer, so the result must not outlive them; the callers here build it anew for
// each call.
TSelectorFilterOffer TframeSelectClientEntity::FilterOffer() const
{
    TSelectorFilterOffer O;
    // The menu is the source of the answer, so BuildNameFilterMenu must have run before a filter
    // text is applied.
    O.NameKindOffered = [this](int K) {
        for (QAction *A : pmNameKind->actions())
            if (A->data().toInt() == K)
                return true;
        return false;
    };
    // Without a container the result is an empty function, which differs from one that answers
    // false. Field is kept as a bare pointer, which is enough for the literals passed below.
    const auto Has = [](TbuDataContainer *C, const char *Field) -> std::function<bool(qint64)> {
        if (!C)
            return {};
        return [C, Field](qint64 Id) {
            // Brings the container up to date when the question is asked, so a filter can be
            // applied before the matching list was ever opened.
            C->SQLCheckUp(true, false, QString());
            TbuField *F = C->FieldByName(QString::fromLatin1(Field));
            for (int I = 0; I < C->Records()->Count(); ++I)
                if (F->AsInt64(C->Records()->At(I)) == Id)
                    return true;
            return false;
        };
    };
    O.GroupOffered = Has(FGroups, "client_group_id");
    O.ClassifierExists = Has(FClassifiers, "classifier_id");
    O.TypeGenitive = QString::fromUtf8(EntityInfo(FQuery.ClientEntity).Genitive);
    if (ServiceClassFilterShown())
        O.ServiceClassExists = [this](QChar Ch) {
            TbuField *Id = FServiceClasses->FieldByName(QStringLiteral("service_class"));
            for (int I = 0; I < FServiceClasses->Records()->Count(); ++I)
                if (Id->AsString(FServiceClasses->Records()->At(I)) == QString(Ch))
                    return true;
            return false;
        };
    if (TypeFilterShown())
        O.FindType = [this](const QString &Token) -> QVariant {
            // Ids are compared as text, because that is how the filter text holds them, but the
            // value returned keeps its own type, as CheckedTypes needs it.
            for (const QVariant &V : OfferedTypeIds())
                if (V.toString() == Token)
                    return V;
            return QVariant();
        };
    if (CompanyFilterShown())
        O.CompanyExists = Has(FCompanies, "company_info_id");
    return O;
}

// The name box is read first: its text reaches the query otherwise only when a search runs, and a
// name just typed would be missing from the result.
QString TframeSelectClientEntity::FilterString()
{
    FQuery.NameText = cbxName->currentText();
    return EntityFilterToText(FQuery, ServiceClassFilterShown(), TypeFilterShown(), CompanyFilterShown());
}

// Replaces the whole filter by the one in the text, then brings the controls into line with the
// query.
void TframeSelectClientEntity::SetFilterString(const QString &AText)
{
    ClearFilter();
    const QString Msg = ApplyEntityFilterText(FQuery, AText, FilterOffer(), FTexts);
    cbxName->setEditText(FQuery.NameText);
    // Triggering the menu item runs the handler set in BuildNameFilterMenu, which also changes the
    // text of the kind button.
    for (QAction *A : pmNameKind->actions())
        if (A->data().toInt() == int(FQuery.NameFilterEntity))
            A->trigger();
    UpdateFilterButtonCaption();
    UpdateTypeAndClassButtons();
    // Thrown last, so that the controls already show the part of the filter that was applied when
    // the caller gets the message.
    if (!Msg.isEmpty())
        throw EbvxException(Msg);
}

// The counterpart of SetFilterString for the combo: it returns the message instead of throwing.
// Choosing the first entry just clears the filter.
QString TframeSelectClientEntity::ApplySavedFilter()
{
    ClearFilter();
    const int I = cbxSavedFilters->currentIndex();
    if (I <= 0 || !FSavedFilters || I > int(FSavedFilters->Items().size()))
        return QString();
    const QString Msg = ApplyEntityFilterText(FQuery, FSavedFilters->Items()[I - 1].Filter, FilterOffer(), FTexts);
    cbxName->setEditText(FQuery.NameText);
    for (QAction *A : pmNameKind->actions())
        if (A->data().toInt() == int(FQuery.NameFilterEntity))
            A->trigger();
    UpdateFilterButtonCaption();
    UpdateTypeAndClassButtons();
    return Msg;
}

// Rebuilds the combo from the stored filters and selects the one with ChooseId, if it is there.
void TframeSelectClientEntity::RefreshSavedFiltersCombo(qint64 ChooseId)
{
    cbxSavedFilters->clear();
    cbxSavedFilters->addItem(QStringLiteral("( не указан )"));
    if (!FSavedFilters)
        return;
    try {
        FSavedFilters->Reload();
    } catch (const std::exception &) {
        gbSavedFilters->setVisible(false); // no saved_filters in this schema
        return;
    }
    for (const TSavedFilter &F : FSavedFilters->Items()) {
        cbxSavedFilters->addItem(F.Name, F.Id);
        if (F.Id == ChooseId)
            cbxSavedFilters->setCurrentIndex(cbxSavedFilters->count() - 1);
    }
}

void TframeSelectClientEntity::acSaveCurrentFilterExecute()
{
    if (!FSavedFilters)
        return;
    const int Cur = cbxSavedFilters->currentIndex();
    // With a saved filter selected its own name is offered, so confirming it leads to the question
    // about replacing; otherwise the store proposes a name.
    QString Name = Cur > 0 ? cbxSavedFilters->currentText() : FSavedFilters->ProposedName();
    for (;;) {
        if (!AskFilterName(Res("SaveFilter", QStringLiteral("Сохранить фильтр")),
                           Res("InputFilterName", QStringLiteral("Введите название для фильтра")), Name))
            return;
        Name = Name.trimmed();
        if (Name.isEmpty()) {
            ErrorDlg(this, Res("NameErrorEmpty", QStringLiteral("Название не должно быть пустым.")), {bvx_mbOK});
            continue;
        }
        // "No" asks for the name again, starting from the one just typed. "Yes" leaves the loop,
        // and any other answer gives up without saving.
        if (FSavedFilters->Find(Name)) {
            const int A = ConfirmationDlg(
                this, Res("NameExists", QStringLiteral("Фильтр с таким названием уже существует, заменить?")),
                {bvx_mbYes, bvx_mbNo, bvx_mbCancel});
            if (A == mrNo)
                continue;
            if (A != mrYes)
                return;
        }
        break;
    }
    const qint64 Id = FSavedFilters->Save(Name, FilterString());
    RefreshSavedFiltersCombo(Id);
}

void TframeSelectClientEntity::acDeleteFilterExecute()
{
    const int I = cbxSavedFilters->currentIndex();
    if (I <= 0 || !FSavedFilters)
        return;
    // A copy, so that the name and the id stay usable whatever happens to the list while the
    // question is open.
    const TSavedFilter F = FSavedFilters->Items()[I - 1];
    QString Q = Res("ConfirmDeleteFilter", QStringLiteral("Вы уверены, что хотите удалить фильтр \"%s\"?"));
    Q.replace(QStringLiteral("%s"), F.Name);
    if (ConfirmationDlg(this, Q, {bvx_mbYes, bvx_mbNo}) != mrYes)
        return;
    FSavedFilters->Delete(F.Id);
    RefreshSavedFiltersCombo();
    // The conditions of the deleted filter are still in the controls and the query, so they are
    // cleared as well.
    acClearFilterExecute();
}

// Applies the chosen filter with automatic refresh held back, since it changes several controls in
// turn. The single refresh comes after any warning has been closed.
void TframeSelectClientEntity::cbxSavedFiltersChange()
{
    const bool Auto = AutoRefresh();
    FSuspendAuto = true;
    const QString Msg = ApplySavedFilter();
    FSuspendAuto = false;
    // What the saved filter names and no longer exists is said: it then matches nothing.
    if (!Msg.isEmpty())
        WarningDlg(this, Msg, {bvx_mbOK});
    btnDeleteFilter->setEnabled(cbxSavedFilters->currentIndex() > 0);
    if (Auto && DataLoaded())
        Refresh();
}

// Carries the caller's structure through the life of the frame: settings go in before loading, the
// filter after opening, and the results come back after closing. ExtraData must therefore stay
// valid until the last of these calls.
void TframeSelectClientEntity::SelectClientEntityCallBack(TswDataFrame *Sender, void *ExtraData,
                                                          TswFrameCallBackOperation Operation, bool &)
{
    auto *F = qobject_cast<TframeSelectClientEntity *>(Sender);
    auto *D = static_cast<TSelectClientEntityCallBackExtraData *>(ExtraData);
    if (!F || !D)
        return;
    switch (Operation) {
    case fcboPreInit:
        F->PreInit(D->ClientEntity, D->ServiceClass, D->AccountingType);
        F->FCustomCaption = D->Caption;
        F->SetMultiSelect(!D->MultiSelectOff);
        break;
    case fcboPreLoad:
        // Dummy keeps the user's automatic refresh setting while it is off, so that the setters
        // below start no search. It is put back after opening.
        D->Dummy = F->AutoRefresh();
        F->SetAutoRefresh(false);
        F->SetSelectMode(true);
        if (TswDataForm *Form = F->Framer())
            Form->SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QStringLiteral("Выбрать"), QStringLiteral("Отмена"),
                                   QString());
        F->SetAndWhere(D->AndWhere);
        F->SetAddTbl(D->AddTbl);
        F->SetCheckType(D->CheckType);
        if (D->CheckedIDs)
            F->SetCheckedIDs(*D->CheckedIDs);
        F->SetDateFrom(D->DateFrom);
        F->SetDateTo(D->DateTo);
        F->SetTypeRecords(D->TypeRecords);
        F->FShowPeriod = D->ShowPeriod;
        // Clears the filter as a side effect, so the caller's filter text can only be applied
        // later, in the step after opening.
        F->SetHiddenFilters(D->HiddenFilters);
        F->AdoptDialogButtons();
        // A null entry means no restriction for that kind and leaves the frame's list as it is.
        // The others are copied.
        for (int K = 0; K < kSelectClientEntityCount; ++K)
            if (D->FilteredIDs[K])
                F->GetFilteredIDs(E(K)) = *D->FilteredIDs[K];
        break;
    case fcboAfterOpen:
        F->SetAutoRefresh(D->Dummy);
        F->SetCanNotSetParams(D->CanNotSetParams);
        if (!D->Filter.isEmpty())
            F->SetFilterString(D->Filter);
        if (D->RefreshAfterOpen)
            F->Refresh();
        break;
    // Results return in the same structure: the ids, the checked names joined by commas, the
    // filter as text, and the entity's name for a single choice.
    case fcboAfterClose:
        if (D->CheckedIDs)
            *D->CheckedIDs = F->CheckedIDs();
        D->CheckedListAsWString = F->CheckedListAsWString(QStringLiteral(","));
        D->Filter = F->FilterString();
        D->SelectedEntityName = F->SelectedEntityName();
        break;
    default: break;
    }
}
