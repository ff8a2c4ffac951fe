// The contracts panes' tree view, checks, state, current record and toolbars (see contracts_child.h).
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

namespace {

// One level of the tree view: records under the node of their parent row (by a link field), and
// under each other by a self-parent field. A record whose parent is not among the records stands
// at the top of its level instead of being lost; in a loop of parents the record with the
// smallest id stands at the top.
class TPaneLevelNode : public TbuSimpleContainerNode
{
public:
    // The self-parent field is not handed to the base class: this class does the nesting itself.
    // An empty ASelf, or a name that FindField does not know, leaves FSelf null, and the level is
    // flat unless ParentOfRecord is set.
    TPaneLevelNode(TVirtualStringTree *ATree, TbuRecordSet *ARecords, const QString &AIdField, const QString &ASelf,
                   const QString &ALink, const QString &ANames, const QString &ASort, bool ADesc)
        : TbuSimpleContainerNode(ATree, ARecords, AIdField, ALink, QString(), ANames, ASort, ADesc)
    {
        if (!ASelf.isEmpty())
            FSelf = ARecords->Fields()->FindField(ASelf);
    }

    void MakeNodes(PVirtualNode ParentNode, bool Recursive) override
    {
        // The list is this call's own copy, so the nested calls that FinishNode may make for the
        // levels below cannot disturb it. All siblings get their node before the first of them is
        // finished.
        const std::vector<TbuRecord> recs = RecordsUnder(ParentNode);
        std::vector<PVirtualNode> made;
        made.reserve(recs.size());
        for (TbuRecord r : recs)
            made.push_back(AddNode(ParentNode, r));
        for (PVirtualNode n : made)
            FinishNode(n, Recursive, false);
    }
    bool HasNodesUnder(PVirtualNode ParentNode) override { return !RecordsUnder(ParentNode).empty(); }
    // The parent's id of a record when it does not come from a field.
    std::function<qint64(TbuRecord)> ParentOfRecord;

private:
    // ParentOfRecord wins over FSelf. Zero means "no parent", both here and in SelfParentOf, so a
    // record with id 0 can never act as a parent.
    qint64 ParentOf(TbuRecord R) const
    {
        if (ParentOfRecord)
            return ParentOfRecord(R);
        return !FSelf || FSelf->IsNull(R) ? 0 : FSelf->AsInt64(R);
    }

    // Once per build: the records by id, under their parent, by their link and the top ones.
    void Index()
    {
        // Built on first use, not in the constructor, because BuildTreeView sets ParentOfRecord
        // only after construction. Nothing here clears the flag: records added later appear only
        // when the tree is built again with a new manager.
        if (FIndexed)
            return;
        FIndexed = true;
        // The id index must be complete before the second pass, since a child may stand before its
        // parent in the record set. If two records share an id, the later one replaces the earlier
        // in FById.
        for (int i = 0; i < FRecords->RecordCount(); ++i)
            FById.insert(FIDField->AsInt64(FRecords->At(i)), FRecords->At(i));
        for (int i = 0; i < FRecords->RecordCount(); ++i) {
            TbuRecord r = FRecords->At(i);
            // A parent id that is not in the set adds no child entry; IsTop then puts the record
            // on top. A nested record hangs under its parent whatever its own link field says.
            if (const qint64 p = ParentOf(r); p && FById.contains(p))
                FChildren[p] << r;
            if (IsTop(r)) {
                FTops << r;
                if (FParentIDField && !FParentIDField->IsNull(FRecords->At(i)))
                    FTopsByLink[FParentIDField->AsInt64(r)] << r;
            }
        }
    }

    // At the top: no parent among the records, or the smallest id of a loop of parents.
    bool IsTop(TbuRecord R)
    {
        // Climbs from R by parent ids. Example: 3 has parent 8, 8 has parent 5, 5 has parent 3.
        // From 3 the climb returns to 3 with minInLoop 3, so 3 is on top; from 8 and 5 it returns
        // with minInLoop 3 as well, so they are not. The tree becomes 3, then 5, then 8.
        QSet<qint64> seen;
        const qint64 own = FIDField->AsInt64(R);
        qint64 minInLoop = own;
        for (TbuRecord at = R;;) {
            const qint64 p = ParentOf(at);
            TbuRecord up = p ? FById.value(p) : nullptr;
            if (!up)
                return at == R; // the chain above ends at a row on top: this one hangs under it
            const qint64 upId = FIDField->AsInt64(up);
            // This test must come before the one on seen, because own is never put in seen. A
            // record that names itself as parent ends here in the first round with minInLoop still
            // equal to own, so it stands on top.
            if (upId == own)
                return own == minInLoop;
            // Without this the climb would never end for a record hanging on a foreign loop.
            // Example: 4 has parent 6, 6 has parent 7, 7 has parent 6. From 4 the ids 6 and 7 are
            // noted, then 6 comes again: 4 is not on top but under 6.
            if (seen.contains(upId))
                return false; // a loop above that does not hold this record
            seen.insert(upId);
            minInLoop = std::min(minInLoop, upId);
            at = up;
        }
    }

    std::vector<TbuRecord> RecordsUnder(PVirtualNode ParentNode)
    {
        // Three cases follow: under a node of this level come the child records, under a node of
        // the level above the top records with its id in their link field, and otherwise all top
        // records.
        Index();
        std::vector<TbuRecord> out;
        if (ParentNode && !IsForeignNode(ParentNode)) {
            if (!FSelf && !ParentOfRecord)
                return out;
            const qint64 id = FIDField->AsInt64(NodeData(ParentNode)->Rec);
            const QList<TbuRecord> children = FChildren.value(id);
            if (children.isEmpty())
                return out;
            // The records on the way from this node up to the level above. Leaving them out cuts a
            // loop of parents: in the loop 3, 5, 8 the node of 8 would get 3 as its child again,
            // and a full expand would go on without end.
            QSet<TbuRecord> path;
            for (PVirtualNode p = ParentNode; p && !IsForeignNode(p); p = FTree->NodeParent(p))
                path.insert(NodeData(p)->Rec);
            for (TbuRecord r : children)
                if (!path.contains(r))
                    out.push_back(r);
            return out;
        }
        // Only top records are looked up by link, as the nested ones come in through their parent.
        // If the node above yields no id, nothing is shown under it.
        if (ParentNode && FParentIDField) {
            const QVariant parentId = ParentIDOf(ParentNode);
            if (parentId.isNull())
                return out;
            for (TbuRecord r : FTopsByLink.value(parentId.toLongLong()))
                out.push_back(r);
            return out;
        }
        out.assign(FTops.begin(), FTops.end());
        return out;
    }

    TbuField *FSelf = nullptr;
    bool FIndexed = false;
    QHash<qint64, TbuRecord> FById;
    // FChildren is keyed by the id of the parent record in this same level, FTopsByLink by the id
    // in the link field, which belongs to the level above.
    QHash<qint64, QList<TbuRecord>> FChildren, FTopsByLink;
    QList<TbuRecord> FTops;
};

} // namespace

namespace {

// The parent rows of the context as a record set of their container.
std::unique_ptr<TbuCustomRecordsFilter> ContextSet(TbuDataContainer *C, const TRecordList &L)
{
    // The filter holds its own copy of the list as a set, so later changes to L do not reach it.
    // The accept rule is set before FullReindex so that the reindex works with it. The order of L
    // is lost; the tree level sorts by its own fields.
    auto set = std::make_unique<TbuCustomRecordsFilter>(C, false);
    QSet<TbuRecord> in(L.begin(), L.end());
    set->SetOnAccept([in](TbuRecord R, bool &Accept) { Accept = in.contains(R); });
    set->FullReindex();
    return set;
}

// The names of Names (';'-separated) that are fields of C.
QString ExistingFields(TbuDataContainer *C, const QString &Names)
{
    // Lets one list of names serve containers with different fields: for "a; b" where only b
    // exists the result is "b", and with no match it is empty, which the tree level takes as "no
    // such field".
    QStringList out;
    for (const QString &n : Names.split(u';', Qt::SkipEmptyParts))
        if (C->FindField(n.trimmed()))
            out << n.trimmed();
    return out.join(u';');
}

} // namespace

void TframeContractsChild::BuildTreeView()
{
    // The old tree goes first, even if the checks below then end the call, so a pane without
    // container, id field or records is left with no tree instead of a stale one.
    FreeTreeView();
    TbuDataContainer *c = Container();
    if (!c || !FflId || !Records())
        return;
    FBuildingTree = true;
    // Lowers the flag on every way out of the function, an exception included. FApplyingChecks is
    // guarded in the same way in CheckCheckState.
    struct Restore { bool &F; ~Restore() { F = false; } } restore{FBuildingTree};
    const TTreeShape shape = TreeShape();
    vstTree->BeginUpdate();
    try {
        TVirtualTreeColumns &cols = vstTree->Header().Columns();
        cols.Clear();
        QStringList names;
        // The pane's own column order first, then any other visible field.
        std::vector<TbuField *> fields;
        for (const QString &n : FColumnOrder)
            if (TbuField *f = c->FindField(n))
                fields.push_back(f);
        for (int i = 0; i < c->Fields()->Count(); ++i)
            if (std::find(fields.begin(), fields.end(), c->Fields()->At(i)) == fields.end())
                fields.push_back(c->Fields()->At(i));
        for (TbuField *f : fields) {
            // Hidden fields are dropped here and not when the list is gathered, so FColumnOrder
            // may name fields that are not shown at the moment.
            if (!f->Visible() || !f->UserVisible())
                continue;
            TVirtualTreeColumn &col = cols.Add();
            col.Text = f->Caption().isEmpty() ? f->Name() : f->Caption();
            col.Hint = f->Hint().isEmpty() ? col.Text : f->Hint();
            // The binding is also what the sort search near the end relies on: it reads the field
            // back from the column's Tag.
            TbuTreeProxy::BindColumnField(col, f);
            // The field width counts characters, taken as 8 pixels each: a width of 10 gives 80
            // pixels plus the margin. Zero keeps the column's default width.
            if (f->Width() > 0)
                col.SetWidth(8 * f->Width() + vstTree->Margin());
            // Collected in step with the columns, because this list goes to the pane's own level
            // as its column names.
            names << f->Name();
        }
        // The contract level appears only when it is forced or when the context holds more than
        // one contract, and only if the container has the field that nests contracts.
        const bool contracts = FContractsContainer && (FForceShowContracts || FrsContracts.size() > 1)
                               && FContractsContainer->FindField(u"par_contract_id"_qs);
        const bool groups = shape.UnderGroups && FSrvGroupsContainer;
        // The levels form a chain: top owns the outermost manager, each manager takes over the one
        // below through SetChilds, and last is a plain pointer to the deepest one so far. It is
        // read before the move, as the unique_ptr is empty afterwards.
        std::unique_ptr<TbuNodeManager> top;
        TbuNodeManager *last = nullptr;
        if (contracts) {
            // Kept in a member because the manager gets only a plain pointer to the set, which
            // therefore has to live as long as the tree.
            FrsTreeContracts = ContextSet(FContractsContainer, FrsContracts);
            auto m = std::make_unique<TPaneLevelNode>(vstTree, FrsTreeContracts.get(), u"contract_id"_qs,
                                                      u"par_contract_id"_qs, QString(), u"name"_qs, u"name"_qs, false);
            m->SetBandColor(quint32(0x00E0FCE0));
            m->SetTag(kContractTag);
            m->SetLevel(3);
            last = m.get();
            top = std::move(m);
        }
        if (groups) {
            FrsTreeGroups = ContextSet(FSrvGroupsContainer, FrsSrvGroups);
            // Groups that have a begin_dt field are sorted in descending order, others ascending.
            const bool desc = FSrvGroupsContainer->FindField(u"begin_dt"_qs) != nullptr;
            // Groups are linked to contracts only when the contract level exists; otherwise the
            // link is empty and all top groups stand at the root.
            auto m = std::make_unique<TPaneLevelNode>(vstTree, FrsTreeGroups.get(), u"service_group_id"_qs,
                                                      ExistingFields(FSrvGroupsContainer, u"inner_par_service_group_id"_qs),
                                                      contracts ? u"contract_id"_qs : QString(), u"name"_qs,
                                                      ExistingFields(FSrvGroupsContainer, u"$service_class;name"_qs), desc);
            m->SetBandColor(quint32(clInfoBk));
            m->SetTag(kGroupTag);
            m->SetLevel(2);
            TbuNodeManager *mine = m.get();
            if (last)
                last->SetChilds(std::move(m));
            else
                top = std::move(m);
            last = mine;
        }
        // The link field fits only one kind of node above: a group when the shape asks for groups,
        // a contract when it does not. Without that level the records are not linked.
        const bool linked = (contracts && !shape.UnderGroups) || (groups && shape.UnderGroups);
        auto own = std::make_unique<TPaneLevelNode>(vstTree, Records(), FflId->Name(),
                                                    ExistingFields(c, shape.SelfParent),
                                                    linked ? shape.Link : QString(), names.join(u';'),
                                                    FTreeSortField.isEmpty() ? ExistingFields(c, shape.SortFields)
                                                                             : FTreeSortField,
                                                    FTreeSortField.isEmpty() ? shape.DescSort : FTreeSortDesc);
        // Must be set before the tree is initialised, since the level indexes its parents once, on
        // first use.
        own->ParentOfRecord = [this](TbuRecord R) { return SelfParentOf(R); };
        // The tag tells the pane's own records from contract and group nodes; checks, current
        // record and selection all go by it.
        own->SetTag(kOwnTag);
        own->SetLevel(shape.Level);
        own->SetCheckType(FCheckType);
        if (last)
            last->SetChilds(std::move(own));
        else
            top = std::move(own);
        // The first column holds the levels' indents as well.
        if (cols.Count() > 0)
            cols[0].SetWidth(cols[0].Width() + vstTree->Indent() * ((contracts ? 1 : 0) + (groups ? 1 : 0) + 1));
        // The proxy takes over the whole chain of managers through top.
        FProxy = std::make_unique<TbuTreeProxy>(vstTree, std::move(top));
        FProxy->SetBandMode(true);
        FProxy->InitTree(true);
        // The section and the flags must match those in DoSaveState, or the saved state would not
        // be read back as written.
        FProxy->LoadState(SectionName() + u"\\proxy"_qs, false, false, false, true, false);
        vstTree->FullExpand();
        // The first column fits its deepest and longest text (within reason).
        if (cols.Count() > 0) {
            // Example: a node on level 2 with indent 16, margin 4 and a text 100 pixels wide needs
            // (2 + 2) * 16 + 100 + 12 = 176. The widest need wins, but the 360 limit also narrows
            // a column that was wider before.
            const QFontMetrics fm(vstTree->font());
            int need = cols[0].Width();
            for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n))
                need = std::max(need, int(vstTree->GetNodeLevel(n) + 2) * vstTree->Indent()
                                          + fm.horizontalAdvance(vstTree->Text(n, 0)) + 3 * vstTree->Margin());
            cols[0].SetWidth(std::min(need, 360));
        }
        // The header shows the sort chosen in it.
        TColumnIndex sortColumn = NoColumn;
        for (int i = 0; i < cols.Count(); ++i)
            if (auto *f = reinterpret_cast<TbuField *>(quintptr(cols[i].Tag)); f && f->Name() == FTreeSortField)
                sortColumn = i;
        // When the sort comes from the shape, FTreeSortField is empty, no column matches and the
        // header shows no sort mark.
        vstTree->Header().SetSortColumn(sortColumn);
        vstTree->Header().SetSortDirection(FTreeSortDesc ? sdDescending : sdAscending);
    } catch (...) {
        vstTree->EndUpdate();
        throw;
    }
    vstTree->EndUpdate();
    // The new nodes carry no check marks yet; this brings them back from FCheckedIdList.
    CheckCheckState();
}

qint64 TframeContractsChild::SelfParentOf(TbuRecord R) const
{
    const QString name = TreeShape().SelfParent;
    TbuField *f = name.isEmpty() ? nullptr : Container()->FindField(name);
    return !f || f->IsNull(R) ? 0 : f->AsInt64(R);
}

void TframeContractsChild::SetCheckType(TCheckType V)
{
    FCheckType = V;
    // The table shows checks only while it is the active view; in the tree style its check type is
    // switched off and CheckCheckState marks the tree nodes instead.
    if (Wrapper())
        Wrapper()->SetCheckType(FViewStyle == ccvsTable ? V : ctNone);
    CheckCheckState();
}

void TframeContractsChild::RememberChecks()
{
    // Only the table is read back here. In the tree style, or with checks off, the remembered list
    // stays as it is.
    if (FViewStyle != ccvsTable || FCheckType == ctNone || !Wrapper() || !FflId)
        return;
    TPKIntArray ids;
    Wrapper()->CheckedIDs(ids, FflId->Name());
    FCheckedIdList = QList<qint64>(ids.begin(), ids.end());
}

void TframeContractsChild::CheckCheckState()
{
    if (FViewStyle == ccvsTable) {
        if (Wrapper() && FflId) {
            // The check type is set before the ids are checked, and with ctNone the remembered ids
            // are kept but not applied.
            Wrapper()->SetCheckType(FCheckType);
            if (FCheckType != ctNone && Wrapper()->Records()) {
                TPKIntArray ids(FCheckedIdList.begin(), FCheckedIdList.end());
                Wrapper()->CheckIDs(ids, FflId->Name());
            }
        }
        return;
    }
    if (!FProxy)
        return;
    FApplyingChecks = true;
    struct Restore { bool &F; ~Restore() { F = false; } } restore{FApplyingChecks};
    vstTree->BeginUpdate();
    for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n)) {
        TbuNodeManager *m = FProxy->GetNodeManager(n);
        // Contract and group nodes get no check box, as their ids are not ids of the pane's
        // records.
        if (!m || m->Tag() != kOwnTag)
            continue;
        vstTree->SetCheckType(n, FCheckType);
        if (FCheckType != ctNone)
            vstTree->SetCheckState(n, FCheckedIdList.contains(FflId->AsInt64(FProxy->GetNodeRecord(n)))
                                          ? csCheckedNormal
                                          : csUncheckedNormal);
    }
    vstTree->EndUpdate();
}

TRecordList TframeContractsChild::CheckedRecordList()
{
    // Brings the id list up to date from the table first. Ids that no longer match a record are
    // left out of the result but stay in the list.
    RememberChecks();
    TRecordList out;
    for (qint64 id : FCheckedIdList)
        if (TbuRecord r = OwnRecordById(id))
            out << r;
    return out;
}

void TframeContractsChild::SetCheckedRecordList(const TRecordList &AList)
{
    FCheckedIdList.clear();
    for (TbuRecord r : AList)
        if (TbuField *f = FflId)
            FCheckedIdList << f->AsInt64(r);
    CheckCheckState();
}

void TframeContractsChild::ApplyVisibleFields()
{
    TbuDataContainer *c = Container();
    TGlobalConfig *cfg = Config();
    if (!c)
        return;
    const QString stored = cfg ? cfg->ReadString(SectionName(), u"VisibleFields"_qs, QString()) : QString();
    QStringList names;
    if (!stored.isEmpty()) {
        const QStringList chosen = stored.split(u';', Qt::SkipEmptyParts);
        for (int i = 0; i < c->Fields()->Count(); ++i) {
            TbuField *f = c->Fields()->At(i);
            // A stored choice decides for every field, so a field that is not named in it is
            // hidden, including one added to the container later.
            f->SetUserVisible(chosen.contains(f->Name()));
        }
        // In the stored order.
        for (const QString &n : chosen)
            if (TbuField *f = c->FindField(n); f && f->Visible())
                names << f->Name();
        // BuildTreeView takes its column order from here. Names without a field, or whose field is
        // not visible, are dropped: "name;old;id" becomes "name;id" when old is gone.
        FColumnOrder = names;
    } else {
        for (int i = 0; i < c->Fields()->Count(); ++i)
            if (c->Fields()->At(i)->Visible() && c->Fields()->At(i)->UserVisible())
                names << c->Fields()->At(i)->Name();
    }
    // DoSaveState writes this string back. With nothing stored it holds the columns visible by
    // default, so the next save stores those by name.
    FVisibleFields = names.join(u';');
}

void TframeContractsChild::DoLoadState()
{
    // Runs before the base class so that the columns' visibility is already settled when that
    // loads its own state.
    ApplyVisibleFields();
    TswDataFrameWrapper::DoLoadState();
    const QString s = SectionName();
    if (TGlobalConfig *c = Config()) {
        // A choice made by the host wins over the stored one. The ShowInactive key holds the
        // checked state of acShowActiveOnly as it is, not inverted, in loading and saving alike.
        if (!FActiveOnlySetByHost)
            acShowActiveOnly->setChecked(c->ReadBoolean(s, u"ShowInactive"_qs, false));
        if (c->ReadBoolean(s, u"ShowFilter"_qs, false)) {
            acShowFilter->setChecked(true);
            ApplyToolbars();
        }
        const QStringList names = c->ReadString(s, u"FilterNames"_qs, QString()).split(u'\n', Qt::SkipEmptyParts);
        // Cleared first so that a second load does not double the names. Filling an empty combo
        // box makes Qt select the first item, hence the index of -1 afterwards.
        cbxFilterNames->clear();
        cbxFilterNames->addItems(names);
        cbxFilterNames->setCurrentIndex(-1);
        acRestrictRowNum->setChecked(c->ReadBoolean(s, u"RestrictRownum"_qs, true));
        SetForceShowContracts(c->ReadBoolean(s, u"ForceShowContracts"_qs, true));
        if (FflBeginDt)
            FswPeriod->LoadState(s, u"period"_qs);
        // Other stored values leave the style as it is.
        const int style = c->ReadInteger(s, u"ViewStyle"_qs, 0);
        if (style == ccvsTree || style == ccvsTable)
            SetViewStyle(TframeContractsChildViewStyle(style));
    }
    // The visible fields may have changed, so the view is filled again. A tree is rebuilt only if
    // one already exists.
    if (FViewStyle == ccvsTable)
        HangRows();
    else if (FProxy)
        BuildTreeView(); // the columns the user keeps
}

void TframeContractsChild::DoSaveState()
{
    TswDataFrameWrapper::DoSaveState();
    const QString s = SectionName();
    if (TGlobalConfig *c = Config()) {
        // The last argument repeats the default used in DoLoadState; the two must be changed
        // together, for this key and the others.
        c->WriteBoolean(s, u"ShowInactive"_qs, acShowActiveOnly->isChecked(), false);
        c->WriteBoolean(s, u"ShowFilter"_qs, acShowFilter->isChecked(), false);
        QStringList names;
        for (int i = 0; i < cbxFilterNames->count(); ++i)
            names << cbxFilterNames->itemText(i);
        c->WriteString(s, u"FilterNames"_qs, names.join(u'\n'), QString());
        c->WriteBoolean(s, u"RestrictRownum"_qs, acRestrictRowNum->isChecked(), true);
        c->WriteBoolean(s, u"ForceShowContracts"_qs, FForceShowContracts, true);
        c->WriteInteger(s, u"ViewStyle"_qs, int(FViewStyle), 0);
        c->WriteString(s, u"VisibleFields"_qs, FVisibleFields, QString());
        if (FProxy)
            FProxy->SaveState(s + u"\\proxy"_qs, false, false, false, true, false);
        if (FflBeginDt)
            FswPeriod->SaveState(s, u"period"_qs);
    }
}

void TframeContractsChild::DoDone()
{
    FSelRecList.clear();
    FSelParRecList.clear();
    FSelSrvGrRecList.clear();
    FSrvGrRecList.clear();
    FSelContractRecList.clear();
    FContractRecList.clear();
    FSelIdList.clear();
    TswDataFrameWrapper::DoDone();
}

TbuRecord TframeContractsChild::DoGetCurrentRecord()
{
    if (FViewStyle == ccvsTree) {
        // There is a current record only when exactly one node is selected; with none or several
        // the answer is null, as it is for a contract or group node.
        if (!FProxy || vstTree->SelectedCount() != 1)
            return nullptr;
        PVirtualNode n = vstTree->GetFirstSelected();
        TbuNodeManager *m = FProxy->GetNodeManager(n);
        return m && m->Tag() == kOwnTag ? FProxy->GetNodeRecord(n) : nullptr;
    }
    return Wrapper() && vstData->SelectedCount() == 1 ? Wrapper()->CurrentRecord() : nullptr;
}

void TframeContractsChild::DoSetCurrentRecord(TbuRecord ARecord)
{
    if (FViewStyle != ccvsTree) {
        TswDataFrameWrapper::DoSetCurrentRecord(ARecord);
        return;
    }
    if (!FProxy || !ARecord)
        return;
    PVirtualNode n = FProxy->FindNode(ARecord);
    if (!n) {
        // A record loaded after the tree was built: build it once more.
        BuildTreeView();
        // The rebuild may end without a tree, so FProxy is tested again. If the record is still
        // not found, the selection stays as it was.
        n = FProxy ? FProxy->FindNode(ARecord) : nullptr;
    }
    if (!n)
        return;
    // The old selection must go first, because DoGetCurrentRecord returns a record only for a
    // single selected node.
    vstTree->ClearSelection();
    FocusTreeNode(vstTree, n);
    vstTree->SetSelected(n, true);
    vstTree->ScrollIntoView(n, true);
}

void TframeContractsChild::DoGetSelectedRecords(std::vector<TbuRecord> &ARecords)
{
    if (FViewStyle != ccvsTree) {
        TswDataFrameWrapper::DoGetSelectedRecords(ARecords);
        return;
    }
    // Cleared even when there is no tree, so the caller never keeps records from an earlier call.
    ARecords.clear();
    if (FProxy)
        FProxy->GetSelectedRecords(kOwnTag, ARecords);
}

TbuRecord TframeContractsChild::Current()
{
    return DataLoaded() ? CurrentRecord() : nullptr;
}

void TframeContractsChild::ShowSelectLabel(bool AShow)
{
    // Set before ApplyToolbars, which reads it. The label takes the place of both views; when it
    // goes, only the view of the current style comes back.
    FSelectLabelShown = AShow;
    vstData->setVisible(!AShow && FViewStyle == ccvsTable);
    vstTree->setVisible(!AShow && FViewStyle == ccvsTree);
    lblSelectSrvGroup->setVisible(AShow);
    ApplyToolbars();
}

void TframeContractsChild::ApplyToolbars()
{
    // In the pane the toolbars give way to the label; in the host's dock they stay.
    const bool place = FToolsDock || !FSelectLabelShown;
    // A read-only pane loses the data toolbar but keeps the filter toolbar, which depends on
    // acShowFilter instead.
    tbData->setVisible(FToolbarsAllowed && place && !ReadOnly());
    tbFilter->setVisible(FToolbarsAllowed && place && acShowFilter->isChecked());
}

void TframeContractsChild::SetToolbarsAllowed(bool V)
{
    if (V == FToolbarsAllowed)
        return;
    FToolbarsAllowed = V;
    ApplyToolbars();
}

void TframeContractsChild::SetToolsDock(QWidget *ADock)
{
    if (ADock == FToolsDock)
        return;
    FToolsDock = ADock;
    if (!FDataPlace) {
        FDataPlace = std::make_unique<TToolbarPlace>(tbData);
        FFilterPlace = std::make_unique<TToolbarPlace>(tbFilter);
    }
    // Both places are noted before either toolbar moves. With the bars at 0 and 1, moving the
    // first would shift the second to 0, and it would later return to the wrong place.
    FDataPlace->Remember();
    FFilterPlace->Remember();
    FDataPlace->MoveTo(ADock);
    FFilterPlace->MoveTo(ADock);
    ApplyToolbars();
}

void TToolbarPlace::Remember()
{
    // While docked, the parent is the dock and not the home, so a move from one dock to another
    // keeps the first home place.
    if (!FToolbar || FDock)
        return;
    FHome = FToolbar->parentWidget();
    auto *home = FHome ? qobject_cast<QBoxLayout *>(FHome->layout()) : nullptr;
    FIndex = home ? home->indexOf(FToolbar) : -1;
}

void TToolbarPlace::MoveTo(QWidget *ADock)
{
    if (!FToolbar || ADock == FDock)
        return;
    QWidget *from = FToolbar->parentWidget();
    // Covers a move without an earlier Remember; a negative FIndex means that no place is known.
    if (!FDock && FIndex < 0)
        Remember();
    // A null ADock means "back home". If the goal has no box layout the toolbar stays where it is
    // and FDock is unchanged.
    QWidget *to = ADock ? ADock : FHome.data();
    auto *target = to ? qobject_cast<QBoxLayout *>(to->layout()) : nullptr;
    if (!target)
        return;
    // Read before setParent, because Qt hides a widget when its parent changes. isHidden is asked
    // instead of isVisible, since a toolbar in a window not yet shown counts as not visible
    // although nobody hid it.
    const bool shown = !FToolbar->isHidden();
    if (from && from->layout())
        from->layout()->removeWidget(FToolbar);
    FToolbar->setParent(to);
    if (ADock)
        target->addWidget(FToolbar);
    else
        target->insertWidget(FIndex, FToolbar);
    FDock = ADock;
    // Back home the index is out of date as soon as the layout changes, so the next move has to
    // note the place afresh.
    if (!ADock)
        FIndex = -1;
    FToolbar->setVisible(shown);
}
