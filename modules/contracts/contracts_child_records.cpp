// The contracts panes' records: the where clause, group members, filters and selection (see contracts_child.h).
#include "contracts/contracts_child.h"
#include "contracts/contracts_child_internal.h"
#include "contracts/data/contracts_pane_routines.h"
#include "shell/column_chooser.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/in_words.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/search_masks.h"
#include "session/features.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/field_conditions.h"
#include "ui/colors.h"
#include "ui/multi_select_list.h"
#include "ui/period_selector.h"
#include "containers/lookup_fields.h"
#include "ui/node_managers.h"
#include "ui/tree_grid_helpers.h"
#include "ui/tree_proxy.h"
#include "base/message_sink.h"
#include "session/session.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QActionGroup>
#include <QScrollBar>
#include <QCursor>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

using namespace ContractsChild;

// Each filter in force adds one condition, and the conditions are joined with "and". With none in
// force the result is empty, which LoadRecords takes as "show nothing" rather than "read
// everything". The name, period and type conditions count only while the filter switch is on; the
// active-only condition has its own switch.
QString TframeContractsChild::GetWhereClause()
{
    QStringList parts;
    if (acShowActiveOnly->isChecked() && !FSqlIsActive.isEmpty())
        parts << FSqlIsActive;
    if (acShowFilter->isChecked() && FflName) {
        const QString text = cbxFilterNames->currentText().trimmed();
        if (!text.isEmpty())
            parts << u"(UPPER(%1) %2)"_qs.arg(FflName->SQLNameWithAlias(), MakeOraMaskCondition(text, true, false));
    }
    // A pane with only a begin field passes it for both ends of the period, so its rows are tested
    // by that single date.
    if (acShowFilter->isChecked() && FflBeginDt && FswPeriod) {
        const QString period = FswPeriod->FormatSQLWhere(FflBeginDt->SQLNameWithAlias(),
                                                         (FflEndDt ? FflEndDt : FflBeginDt)->SQLNameWithAlias(),
                                                         TCheckNulls(cnBeginDt | cnEndDt));
        if (!period.isEmpty())
            parts << u"(%1)"_qs.arg(period);
    }
    // The cast is unchecked: a pane that has a type list must have set FflType to a lookup field.
    if (acShowFilter->isChecked() && FarWrapper) {
        auto *type = static_cast<TbuLookupField *>(FflType);
        const QString types = FarWrapper->FormatSQLWhere(type->KeyFields().first()->SQLNameWithAlias(),
                                                         type->LookupKeyFields().value(0), false, true);
        if (!types.isEmpty())
            parts << types;
    }
    // The row limit ("rownum" of the original select) has no place in a PostgreSQL condition; the
    // container loads every matching row.
    return parts.join(u" and "_qs);
}

// The base GetWhereClause is called by its qualified name, so an override of GetWhereClause can
// build its result here without calling itself again. The condition passed in goes in front
// without brackets, so one with an "or" at its top level must bring its own, or the filters after
// "and" would bind to its last branch only.
QString TframeContractsChild::MembersWhereClause(const QString &AInTempCondition)
{
    const QString inherited = TframeContractsChild::GetWhereClause();
    return inherited.isEmpty() ? AInTempCondition : AInTempCondition + u" and "_qs + inherited;
}

void TframeContractsChild::LoadGroupMembers()
{
    if (!FNeedRefresh)
        return;
    // Without a selected group the container is emptied and the load counts as done, so no query
    // runs until FNeedRefresh is set again.
    if (SGRecords().isEmpty()) {
        ShowSelectLabel(true);
        Container()->Clear();
        FNeedRefresh = false;
        return;
    }
    ShowSelectLabel(false);
    // The temp table must be filled before the select, whose condition reads the groups from it.
    // The qualified call of LoadRecords then runs the base load even when a pane's override of
    // LoadRecords is what led here.
    FillSrvGroupsTemp();
    TframeContractsChild::LoadRecords();
}

bool TframeContractsChild::IsMemberOfSelectedGroups(TbuRecord R)
{
    TbuField *gId = SrvGroupsContainer() ? SrvGroupsContainer()->FindField(u"service_group_id"_qs) : nullptr;
    TbuField *own = Container()->FieldByName(u"service_group_id"_qs);
    // A row without a group belongs to none of the selected ones, and without a groups container
    // or its id field no row is a member.
    if (!gId || own->IsNull(R))
        return false;
    const qint64 g = own->AsInt64(R);
    for (TbuRecord p : SGRecords())
        if (gId->AsInt64(p) == g)
            return true;
    return false;
}

void TframeContractsChild::LoadRecords()
{
    if (!FNeedRefresh)
        return;
    TbuDataContainer *c = Container();
    // This call is virtual, so a pane's own condition is used. An empty one empties the container
    // instead of reading the whole table. FNeedRefresh is cleared last, so an exception from the
    // query leaves the load still due.
    const QString where = GetWhereClause();
    if (where.isEmpty())
        c->Clear();
    else
        c->SQLCheckUp(true, true, where);
    FNeedRefresh = false;
}

void TframeContractsChild::FillSrvGroupsTemp()
{
    QList<qint64> ids;
    TbuField *id = FSrvGroupsContainer ? FSrvGroupsContainer->FieldByName(u"service_group_id"_qs) : nullptr;
    for (TbuRecord r : FrsSrvGroups)
        ids << id->AsInt64(r);
    // The rows go in over the current connection; a session's temp rows are of use only to a
    // select running in that same session.
    TContractsPaneRoutines(CurrentDBConnection()).FillSrvGroupsTemp(ids);
}

// Only an explicit false makes a row inactive; a null flag, or a pane without the field, does not.
bool TframeContractsChild::IsRecordInactive(TbuRecord R) const
{
    return FflIsActive && !FflIsActive->IsNull(R) && !FflIsActive->AsBool(R);
}

namespace {

// For a date-only field the time of day is cut off, as the whole part of the value is the day and
// the fraction the time. With an end date of 45000 and a current time of 45000.6, the floor gives
// 45000 > 45000, false, so the row has not ended during its last day. A field with a time is
// compared with the exact moment.
TDateTime NowFor(TbuField *F)
{
    const TDateTime now = QDateTimeToDateTime(QDateTime::currentDateTime());
    return F->DataType() == ftuDate ? std::floor(now) : now;
}

} // namespace

bool TframeContractsChild::IsRecordNotBegun(TbuRecord R) const
{
    return FflBeginDt && !FflBeginDt->IsNull(R) && NowFor(FflBeginDt) < FflBeginDt->GetAsDateTime(R);
}

bool TframeContractsChild::IsRecordEnded(TbuRecord R) const
{
    return FflEndDt && !FflEndDt->IsNull(R) && NowFor(FflEndDt) > FflEndDt->GetAsDateTime(R);
}

void TframeContractsChild::RequestRefresh()
{
    // The flag is cleared before the pending events run, so a filter changed by one of them marks
    // it again instead of being lost.
    FFilterChanged = false;
    QApplication::processEvents();
    if (OnRefreshRequest)
        OnRefreshRequest(this);
    else
        Refresh();
    DoChange();
}

void TframeContractsChild::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TframeContractsChild::NameFilterEntered()
{
    FFilterChanged = true;
    const QString text = cbxFilterNames->currentText().trimmed();
    // The combo box doubles as a history of at most ten entries, newest first: a repeated text
    // moves to the top, and an eleventh pushes out the oldest. The comparison is case-sensitive,
    // so "abc" and "ABC" are separate entries. An empty text is not stored but still refreshes,
    // which is how the name filter is taken off.
    if (!text.isEmpty()) {
        const int at = cbxFilterNames->findText(text);
        if (at >= 0)
            cbxFilterNames->removeItem(at);
        cbxFilterNames->insertItem(0, text);
        while (cbxFilterNames->count() > 10)
            cbxFilterNames->removeItem(cbxFilterNames->count() - 1);
        // Removing and inserting items can change the current entry, and GetWhereClause reads the
        // combo's current text, so the entered text is made current before the refresh.
        cbxFilterNames->setCurrentIndex(0);
    }
    RequestRefresh();
}

void TframeContractsChild::TypeButtonClicked()
{
    if (!FarWrapper)
        return;
    auto *type = static_cast<TbuLookupField *>(FflType);
    // The types as they are now, sorted by their names.
    type->LookupContainer()->SQLCheckUp(true, false);
    type->LookupContainer()->Records()->Sort(type->LookupResultField()->Name(), TbuAutoSortMode::asAscending);
    FarWrapper->Show(btnType);
    // A cancelled list leaves the button text and the changed mark alone. An accepted one only
    // marks the filter as changed; the rows are not reloaded from here.
    if (FarWrapper->Accepted())
        TypeFilterChanged();
    if (btnType->isVisible())
        btnType->setFocus();
}

void TframeContractsChild::TypeFilterChanged()
{
    if (!FarWrapper)
        return;
    const std::vector<TbuRecord> &checked = FarWrapper->CheckedList();
    const qint64 n = qint64(checked.size());
    // No type checked and all types checked read the same on the button. Of 10 types, one checked
    // shows its name and 5 checked show the count.
    if (n == 0 || n >= FarWrapper->Records()->RecordCount())
        btnType->setText(u"( все )"_qs);
    else if (n == 1)
        btnType->setText(FarWrapper->GetDisplayText(checked.front()));
    else
        btnType->setText(FormatPlural(u"( %d запис%s )"_qs, n, u"ей"_qs, u"ь"_qs, u"и"_qs));
    FFilterChanged = true;
}

void TframeContractsChild::GoToIdX(qint64 AId)
{
    if (FViewStyle == ccvsTree) {
        if (TbuRecord r = OwnRecordById(AId))
            DoSetCurrentRecord(r);
    } else {
        GoToID(AId);
    }
    // Called directly, so the lists are rebuilt and OnChange is raised even when the id was not
    // found or the row was already selected.
    SelectionChanged();
}

void TframeContractsChild::SetSelectedRecordList(const TRecordList &AList)
{
    if (FViewStyle == ccvsTree) {
        if (!FProxy)
            return;
        // Records of another copy of the container stand for the own records of their ids.
        std::vector<TbuRecord> own;
        // Ids with no row of their own in this pane are dropped, as are null records.
        for (TbuRecord r : AList) {
            TbuField *f = r ? FflId : nullptr;
            TbuRecord mine = f ? OwnRecordById(f->AsInt64(r)) : nullptr;
            if (mine)
                own.push_back(mine);
        }
        {
            // Left set, the flag would silence the pane's selection for good.
            const bool was = std::exchange(FBuildingTree, true);
            // The former value is put back, not simply false: if the tree was already being built,
            // the flag stays set and the SelectionChanged below returns at once. Otherwise the
            // selection steps inside the block stay silent and that one call reports the final
            // state.
            struct Restore { bool &F; bool V; ~Restore() { F = V; } } restore{FBuildingTree, was};
            vstTree->ClearSelection();
            FProxy->SelectRecords(own, kOwnTag);
            if (!own.empty())
                if (PVirtualNode n = FProxy->FindNode(own.front())) {
                    vstTree->SetFocusedNode(n);
                    vstTree->ScrollIntoView(n, true);
                }
        }
        SelectionChanged();
        return;
    }
    if (!Wrapper())
        return;
    TPKIntArray ids;
    for (TbuRecord r : AList)
        ids.push_back(FflId->AsInt64(r));
    Wrapper()->SelectIDs(ids, FflId);
    SelectionChanged();
}

// Folds many ids into one common id. The first value is taken as it is, and a differing one turns
// the result to 0, where it stays: 5, 5 gives 5, while 5, 7, 5 gives 0. A null counts as 0, so 5
// and null are mixed too. A missing field changes nothing.
void TframeContractsChild::FeedId(qint64 &Target, bool &Set, TbuField *F, TbuRecord R)
{
    if (!F)
        return;
    const qint64 v = F->IsNull(R) ? 0 : F->AsInt64(R);
    if (!Set) {
        Target = v;
        Set = true;
    } else if (Target != v) {
        Target = 0;
    }
}

// Rebuilds the selection lists from scratch in two passes: first the selected own rows with the
// parents their key fields name, then, in the tree view, the nodes selected or standing above
// them. Both passes feed the same common ids. Two rows in groups 3 and 4 of contract 9 end with
// contract 9 and group 0.
void TframeContractsChild::SelectionChanged()
{
    if (FBuildingTree || !DataLoaded() || (FViewStyle == ccvsTable && !Wrapper()))
        return;
    FSelRecList.clear();
    FSelParRecList.clear();
    FSelIdList.clear();
    FSelSrvGrRecList.clear();
    FSrvGrRecList.clear();
    FSelContractRecList.clear();
    FContractRecList.clear();
    std::vector<TbuRecord> sel;
    DoGetSelectedRecords(sel);
    TbuDataContainer *c = Container();
    TbuField *contractId = c->FindField(u"contract_id"_qs);
    TbuField *groupId = c->FindField(u"service_group_id"_qs);
    TbuField *cId = FContractsContainer ? FContractsContainer->FindField(u"contract_id"_qs) : nullptr;
    TbuField *gId = FSrvGroupsContainer ? FSrvGroupsContainer->FindField(u"service_group_id"_qs) : nullptr;
    bool contractSet = false, groupSet = false;
    qint64 contract = FActiveContractId, group = FActiveServiceGroupId;
    for (TbuRecord r : sel) {
        FSelRecList << r;
        FSelParRecList << r;
        FSelIdList << FflId->AsInt64(r);
        // A resource row carries no contract of its own: its group's contract stands for it.
        const bool ownContract = contractId && !contractId->IsNull(r);
        // A row without a contract but with a group skips this step, since feeding its null as 0
        // would make the selection look mixed; the contract comes from its group further down.
        if (ownContract || !groupId || groupId->IsNull(r))
            FeedId(contract, contractSet, contractId, r);
        FeedId(group, groupSet, groupId, r);
        // The parent rows the selection implies, found in the context by their ids.
        if (contractId && cId)
            for (TbuRecord p : FrsContracts)
                if (cId->AsInt64(p) == contractId->AsInt64(r)) {
                    if (!FSelContractRecList.contains(p))
                        FSelContractRecList << p;
                    if (!FContractRecList.contains(p))
                        FContractRecList << p;
                }
        if (groupId && gId && !groupId->IsNull(r))
            for (TbuRecord p : FrsSrvGroups)
                if (gId->AsInt64(p) == groupId->AsInt64(r)) {
                    if (!FSelSrvGrRecList.contains(p))
                        FSelSrvGrRecList << p;
                    if (!FSrvGrRecList.contains(p))
                        FSrvGrRecList << p;
                    if (!ownContract)
                        FeedId(contract, contractSet, FSrvGroupsContainer->FindField(u"contract_id"_qs), p);
                }
    }
    // Tree view: parent rows selected themselves, and the parent rows above each selected row.
    if (FViewStyle == ccvsTree && FProxy) {
        // The FSel lists take only parents selected directly or nearest above a selected row,
        // while the wider lists take every parent met on the way up. A group also feeds its
        // contract, so the contract id is known even when no contract row stands above it.
        auto feedParent = [&](TbuRecord p, int tag, bool nearest) {
            if (tag == kContractTag) {
                if (nearest && !FSelContractRecList.contains(p))
                    FSelContractRecList << p;
                if (!FContractRecList.contains(p))
                    FContractRecList << p;
                FeedId(contract, contractSet, cId, p);
            } else if (tag == kGroupTag) {
                if (nearest && !FSelSrvGrRecList.contains(p))
                    FSelSrvGrRecList << p;
                if (!FSrvGrRecList.contains(p))
                    FSrvGrRecList << p;
                FeedId(group, groupSet, gId, p);
                if (TbuField *gc = FSrvGroupsContainer->FindField(u"contract_id"_qs))
                    FeedId(contract, contractSet, gc, p);
            }
        };
        for (PVirtualNode n = vstTree->GetFirstSelected(); n; n = vstTree->GetNextSelected(n)) {
            TbuNodeManager *m = FProxy->GetNodeManager(n);
            if (!m)
                continue;
            if (m->Tag() != kOwnTag) {
                feedParent(FProxy->GetNodeRecord(n), m->Tag(), true);
                continue;
            }
            bool nearestGroup = true, nearestContract = true;
            for (PVirtualNode up = vstTree->NodeParent(n); up; up = vstTree->NodeParent(up)) {
                TbuNodeManager *um = FProxy->GetNodeManager(up);
                TbuRecord ur = FProxy->GetNodeRecord(up);
                if (!um || !ur)
                    break;
                // The climb stops at an own row that is itself selected, because that row makes
                // the rest of the climb in its own turn. This relies on the first pass having
                // already filled FSelRecList.
                if (um->Tag() == kOwnTag) {
                    if (FSelRecList.contains(ur))
                        break;
                    FSelParRecList << ur;
                } else if (um->Tag() == kGroupTag) {
                    feedParent(ur, kGroupTag, nearestGroup);
                    nearestGroup = false;
                } else {
                    feedParent(ur, kContractTag, nearestContract);
                    nearestContract = false;
                }
            }
        }
    }
    // With nothing selected the lists are empty but both ids keep their last values, so the pane
    // still knows the contract and group last worked in.
    if (!sel.empty() || !FSelContractRecList.isEmpty() || !FSelSrvGrRecList.isEmpty()) {
        FActiveContractId = contractSet ? contract : 0;
        FActiveServiceGroupId = groupSet ? group : 0;
    }
    DoChange();
}

void TframeContractsChild::ShowColumns(std::initializer_list<TColumn> AColumns)
{
    TbuDataContainer *c = Container();
    // Visibility, captions and widths are set on the container's fields themselves, so a container
    // that is not a copy is left untouched for its other users.
    if (!c || !c->IsClone())
        return;
    for (int i = 0; i < c->Fields()->Count(); ++i)
        c->Fields()->At(i)->SetVisible(false);
    FColumnOrder.clear();
    // Fields the container lacks are skipped; FColumnOrder follows the order of the list passed
    // in, not that of the container.
    for (const TColumn &col : AColumns)
        if (TbuField *f = c->FindField(QString::fromLatin1(col.Field))) {
            FColumnOrder << f->Name();
            f->SetVisible(true);
            f->SetCaption(QString::fromUtf8(col.Caption));
            f->SetWidth(col.Width);
        }
}

bool TframeContractsChild::CanDo(const QString &Object, TAllowVerb Verb)
{
    return TbvxPermissions::Allow(Object, Verb, QString(), true);
}

bool TframeContractsChild::ShowByName(const char *ClassName)
{
    // The pointer owns the dialog and destroys it on return; a destroyed QObject leaves its
    // parent's child list, so the pane does not delete it again. A name that yields no dialog
    // gives false, just like a cancelled one.
    std::unique_ptr<QObject> made = TbvxClassRegistry::Create(QString::fromLatin1(ClassName), this);
    auto *dlg = qobject_cast<QDialog *>(made.get());
    return dlg && dlg->exec() == QDialog::Accepted;
}

void TframeContractsChild::HangBySelfParent(TbuField *AId, TbuField *AParent)
{
    HangRecordsBySelfParent(Wrapper(), vstData, AId, AParent);
}

// Being a plain pointer with a constant initial value, this is null before any dynamic initialiser
// runs, so another unit can set it from its own static initialiser. The std::function hooks below
// have constructors whose order against other units is not fixed, so they are to be set by running
// start-up code.
TClientWizardOnParentFunc ClientWizardOnParent = nullptr;
TShowCloseOpenFunc ShowCloseOpenHook;
TShowActivateFunc ShowActivateHook;
TAddAgentFeesActionsFunc AddAgentFeesActionsHook;
TShowClientCallsFunc ShowClientCallsHook;

bool ClientWizardOffered()
{
    return ClientWizardOnParent && TbvxFeatures::IsFeatureEnabled(u"CREATE_CLIENT_WIZARD"_qs);
}

void HangRecordsBySelfParent(TswVSTWrapper *AWrapper, TVirtualStringTree *ATree, TbuField *AId, TbuField *AParent)
{
    // In a grouped grid the nodes hang under group headings, and moving them under each other
    // would pull rows out of their groups.
    if (!AWrapper || !AWrapper->Records() || AWrapper->IsGrouped() || !AId || !AParent)
        return;
    // All records are indexed first, so a child may come before its parent in the set. A parent
    // that is not in the grid is not found, and its children stay where they are.
    QHash<qint64, TbuRecord> byId;
    TbuRecordSet *rs = AWrapper->Records();
    for (int i = 0; i < rs->RecordCount(); ++i)
        byId.insert(AId->AsInt64(rs->At(i)), rs->At(i));
    bool moved = false;
    for (int i = 0; i < rs->RecordCount(); ++i) {
        TbuRecord r = rs->At(i);
        if (AParent->IsNull(r) || AParent->AsInt64(r) == 0)
            continue;
        TbuRecord p = byId.value(AParent->AsInt64(r));
        PVirtualNode node = AWrapper->NodeOfRecord(r), parent = p ? AWrapper->NodeOfRecord(p) : nullptr;
        bool loops = false;
        // Climbs from the new parent to the top; meeting the row itself means the move would put
        // it inside its own branch. If A names B and B names A, A moves under B first, then B
        // finds itself above A and stays. A row naming itself is caught at the first step.
        for (PVirtualNode up = parent; up && !loops; up = ATree->NodeParent(up))
            loops = up == node;
        // A row already under its parent is not moved again. A moved node takes its branch along,
        // so deeper levels come out right whatever the order of the records.
        if (node && parent && !loops && ATree->NodeParent(node) != parent) {
            ATree->MoveTo(node, parent, amAddChildLast);
            moved = true;
        }
    }
    if (moved)
        ATree->FullExpand();
}
