// The selection tree's filters, checks and search (see select_services.h).
#include "clientcard/select_services.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/tree_proxy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// The letter of a row kind by tree level tag (accounts carry the Mode value as their tag).
QChar LetterOfTag(int Tag)
{
    switch (Tag) {
    case smClient:
        return u'C';
    case smContract:
        return u'D';
    case smSrvGroup:
        return u'G';
    case smService:
        return u'S';
    // The account modes all share the letter A, so a letter alone cannot tell one account kind
    // from another. In those modes (Mode > smService) the tree has two levels, C and A, instead of
    // C, D, G and S.
    default:
        return u'A';
    }
}

// The parent kind of a row kind ('C' has none).
QChar ParentKind(QChar Kind)
{
    // Following this function from any letter ends at the client: S goes to G, then D, then C,
    // while A goes straight to C. The loops that climb the hierarchy stop at the null QChar
    // returned for C.
    switch (Kind.unicode()) {
    case u'D':
    case u'A':
        return u'C';
    case u'G':
        return u'D';
    case u'S':
        return u'G';
    default:
        return QChar();
    }
}

// A mask with "*" and "?" over the whole text, ignoring case.
bool MaskMatches(const QString &Mask, const QString &Text)
{
    const QString pattern = QRegularExpression::wildcardToRegularExpression(Mask, QRegularExpression::UnanchoredWildcardConversion);
    // The pattern is converted unanchored and then pinned to both ends here, so the mask has to
    // cover the whole text: "ab*" matches "ABC" but not "xabc".
    const QRegularExpression re(u"\\A(?:"_qs + pattern + u")\\z"_qs,
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re.match(Text).hasMatch();
}

// Locates by the row kind and one more key field.
bool Locate2(TbuRecordSet *Set, const QString &Fields, QChar Kind, const QVariant &Value, TbuRecord &Found)
{
    const QVariant values[2] = {QVariant(QString(Kind)), Value};
    // Found is cleared before the lookup because some callers, such as the find lambda in
    // FilterContainer, ignore the result and test only the pointer.
    Found = nullptr;
    return Set->Locate(Fields, TbuValues(values, 2), Found);
}

} // namespace

QChar TframeSelectServiceSP::KindLetter(TClientSelectObject Kind) const
{
    return LetterOfTag(Kind);
}

// Merges the rows just listed (FContainerSelected) into the accumulated FContainer, then copies
// the rows marked visible into FContainerFiltered, which the level filters read. The marks are 0
// for hidden, 1 for listed now and 2 for kept because of a check. No row is removed from
// FContainer here, so a row that drops out of the list is only hidden and can come back later.
void TframeSelectServiceSP::FilterContainer()
{
    TbuDataContainer *all = FContainer.get();
    TbuField *tp = all->FieldByName(u"tp"_qs), *id = all->FieldByName(u"id"_qs);
    TbuField *visible = all->FieldByName(u"visible"_qs), *parent = all->FieldByName(u"parent_id"_qs);
    auto find = [&](QChar Kind, const QVariant &Id) {
        TbuRecord r = nullptr;
        Locate2(all->Records(), u"tp;id"_qs, Kind, Id, r);
        return r;
    };
    // With FReconnect set, the marks of the previous call stay, so the rows shown before remain
    // next to the new ones. Otherwise they all start from 0 and must be earned again through a
    // check or the new list.
    if (!FReconnect) {
        for (int i = 0; i < all->Records()->Count(); ++i)
            visible->SetAsVariant(all->Records()->At(i), 0);
        // Under "ИЛИ" the checked objects stay, with their ancestors and a chain of descendants.
        if (!chbFlushSelection->isChecked() && cbFuncName->currentIndex() == 1) {
            // Only nodes that already exist are walked; the NoInit calls make no new ones while
            // the rows are being re-marked.
            for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n)) {
                const TClientSelectObject kind = NodeKind(n);
                if (kind < smClient || kind > smService || !IsChecked(vstTree->CheckState(n)))
                    continue;
                TbuRecord r = find(LetterOfTag(kind), NodeId(n));
                if (!r)
                    continue;
                visible->SetAsVariant(r, 2);
                QChar k = LetterOfTag(kind);
                // Climbs by parent_id so that the kept row still has a place in the tree: a
                // checked service marks its group, then the contract, then the client. A missing
                // parent row ends the climb.
                for (TbuRecord up = r; up && !ParentKind(k).isNull();) {
                    up = find(ParentKind(k), parent->GetAsVariant(up));
                    k = ParentKind(k);
                    if (up)
                        visible->SetAsVariant(up, 2);
                }
                QChar dk = LetterOfTag(kind);
                // Goes down one child per level, the one Locate finds, not the whole subtree: a
                // checked client keeps one contract, one group of it and one service of that
                // group. Other children are shown only if the new list has them or they are
                // checked themselves.
                for (TbuRecord down = r; down;) {
                    QChar next = dk == u'C' ? (Mode > smService ? u'A' : u'D') : dk == u'D' ? u'G' : dk == u'G' ? u'S' : QChar();
                    if (next.isNull())
                        break;
                    TbuRecord child = nullptr;
                    Locate2(all->Records(), u"tp;parent_id"_qs, next, id->GetAsVariant(down), child);
                    if (child)
                        visible->SetAsVariant(child, 2);
                    down = child;
                    dk = next;
                }
            }
        }
    }
    TbuDataContainer *sel = FContainerSelected.get();
    for (int i = 0; i < sel->Records()->Count(); ++i) {
        TbuRecord s = sel->Records()->At(i);
        TbuRecord r = find(sel->FieldByName(u"tp"_qs)->AsChar(s), sel->FieldByName(u"id"_qs)->GetAsVariant(s));
        if (r) {
            // This may replace a 2 by a 1, which makes no difference below, where any mark above 0
            // counts. For a row already known only the three columns below are refreshed; its
            // other columns keep the values they came with.
            visible->SetAsVariant(r, 1);
            for (const char *f : {"state_id", "is_active", "type_id"})
                all->FieldByName(QString::fromLatin1(f))->SetAsVariant(r, sel->FieldByName(QString::fromLatin1(f))->GetAsVariant(s));
            all->UpdateRecord(r);
        } else {
            // A row not seen before is added to FContainer, so the next call finds it by tp and id
            // and takes the update branch instead of adding it twice.
            TbuRecord copy = all->CreateRecord();
            all->CopyRecordFrom(copy, s, true);
            visible->SetAsVariant(copy, 1);
            all->AddRecord(copy);
        }
    }
    Q_UNUSED(tp);
    // FContainerFiltered is emptied and refilled with fresh copies, so record pointers taken from
    // it before this point must not be used afterwards.
    FContainerFiltered->Clear();
    for (int i = 0; i < all->Records()->Count(); ++i) {
        TbuRecord r = all->Records()->At(i);
        if (visible->AsInt64(r) > 0) {
            TbuRecord copy = FContainerFiltered->CreateRecord();
            FContainerFiltered->CopyRecordFrom(copy, r, true);
            FContainerFiltered->AddRecord(copy);
        }
    }
}

bool TframeSelectServiceSP::CompanyPasses(TbuRecord R) const
{
    if (FCompanyInfoID == 0)
        return true;
    // A row without a company passes whatever company is chosen; with 7 chosen, rows holding 7 or
    // null stay and a row holding 8 goes.
    TbuField *f = FContainerFiltered->FieldByName(u"company_info_id"_qs);
    return f->IsNull(R) || f->AsInt64(R) == FCompanyInfoID;
}

// Parents without children of the picked kind go when active-only or a special mode is on and
// the host does not allow empty parents.
bool TframeSelectServiceSP::ChildrenHidden() const
{
    // Only the option for the level directly above the picked kind counts: in smService mode
    // soEmptyServiceGroupsAllowed decides and the other two bits are not looked at. A mode not
    // listed here, smClient among them, gives false.
    const bool applies = (Mode == smContract && !(Options & soEmptyClientsAllowed))
                         || (Mode == smSrvGroup && !(Options & soEmptyContractsAllowed))
                         || (Mode == smService && !(Options & soEmptyServiceGroupsAllowed))
                         || (Mode == smAllAccount && !(Options & soEmptyClientsAllowed));
    return applies && (FActiveServicesOnly || FClientSelectMode != csmDefault);
}

// Decides whether a row belongs to the level filter of Kind. For a parent kind it may consult
// FParentsWithChildren of the level below, so that level has to be rebuilt first; RebuildFilters
// keeps this order.
bool TframeSelectServiceSP::RowAccepted(TbuRecord R, QChar Kind)
{
    TbuDataContainer *c = FContainerFiltered;
    if (c->FieldByName(u"tp"_qs)->AsChar(R) != Kind)
        return false;
    TbuField *active = c->FieldByName(u"is_active"_qs);
    // A null is_active counts as 0, so under active-only such contracts, groups and services are
    // dropped.
    const qint64 isActive = active->IsNull(R) ? 0 : active->AsInt64(R);
    const qint64 id = c->FieldByName(u"id"_qs)->AsInt64(R);
    const QChar child = Kind == u'C' ? (Mode > smService ? u'A' : u'D') : Kind == u'D' ? u'G' : Kind == u'G' ? u'S' : QChar();
    // The picked kind itself needs no children. In smSrvGroup mode a group without services stays,
    // while a contract without groups goes; a client whose only contract went that way goes too,
    // because the set below holds only parents of rows that passed.
    const bool needChildren = ChildrenHidden() && !child.isNull() && KindLetter(Mode) != Kind
                              && !(Mode > smService && Kind == u'A');
    if (needChildren && !FParentsWithChildren[child].contains(id))
        return false;
    switch (Kind.unicode()) {
    case u'C': {
        TbuField *app = c->FieldByName(u"app"_qs);
        const QChar base = app->IsNull(R) ? QChar() : app->AsChar(R);
        // A null, blank or P value counts as not foreign. FForeignClientOnly then selects one side
        // or the other, so the two kinds of client are not shown together.
        const bool foreign = !(base.isNull() || base == u' ' || base == u'P');
        if (foreign != FForeignClientOnly)
            return false;
        bool pass = true;
        if (FFilterGroupID > 0) {
            TbuField *parent = c->FieldByName(u"parent_id"_qs);
            // Index 1 accepts only clients whose parent_id is the chosen group, index 2 only those
            // in FGroupMembers, and any other index accepts both. Without a chosen group
            // (FFilterGroupID of 0) this test is skipped.
            const int filter = cbGroupFilter->currentIndex();
            const bool main = !parent->IsNull(R) && parent->AsInt64(R) == FFilterGroupID && filter != 2;
            const bool extra = FGroupMembers.contains(id) && filter != 1;
            pass = main || extra;
        }
        pass = pass && CompanyPasses(R);
        // Under "ИЛИ" a checked client survives a failed group or company test. It does not
        // survive the foreign test or the empty-parent rule, since both have already returned by
        // now.
        if (!pass && !chbFlushSelection->isChecked() && cbFuncName->currentIndex() == 1 && FCheckedClients.contains(id))
            pass = true;
        return pass;
    }
    case u'D':
        if (FActiveServicesOnly && isActive <= 0)
            return false;
        // A nonzero ContractID narrows the level to that single contract; 0 means no restriction.
        if (ContractID != 0 && id != ContractID)
            return false;
        return CompanyPasses(R);
    case u'G':
        return (!FActiveServicesOnly || isActive > 0) && CompanyPasses(R);
    case u'S':
        // Services are not tested by company here; their group, contract and client have been
        // tested at their own levels.
        return !FActiveServicesOnly || isActive > 0;
    default:
        return CompanyPasses(R);
    }
}

// Reindexes the level filters from the bottom up and records, after each one, which parents still
// have a row. Going the other way would make RowAccepted judge parents by the sets of the previous
// pass. The filters of the levels used by the current Mode must already exist in FFilters, because
// the pointer is used without a test.
void TframeSelectServiceSP::RebuildFilters()
{
    TbuField *parent = FContainerFiltered->FieldByName(u"parent_id"_qs);
    auto rebuild = [&](QChar Kind) {
        TbuCustomRecordsFilter *f = FFilters[Kind].get();
        f->FullReindex();
        QSet<qint64> &parents = FParentsWithChildren[Kind];
        // The set is rebuilt from the rows that passed, not from all rows, which is what lets an
        // empty level empty the one above it.
        parents.clear();
        for (int i = 0; i < f->RecordCount(); ++i)
            if (!parent->IsNull(f->At(i)))
                parents.insert(parent->AsInt64(f->At(i)));
    };
    if (Mode > smService) {
        rebuild(u'A');
    } else {
        rebuild(u'S');
        rebuild(u'G');
        rebuild(u'D');
    }
    rebuild(u'C');
}

// Hands the check of a node down to its direct children that already exist. Children are made on
// demand, so whoever causes them to be made calls this to bring them in line with a checked
// parent. An unchecked or mixed parent changes nothing.
void TframeSelectServiceSP::MakeChecksFollowParent(PVirtualNode Node)
{
    if (!(Options & soMultiSelect) || !IsChecked(vstTree->CheckState(Node)))
        return;
    // The old value is put back instead of plain false because RestoreCheckedIDs holds the flag
    // true while FindNodeByID calls this method.
    const bool old = FDisableCheckUpdate;
    FDisableCheckUpdate = true;
    for (PVirtualNode c = vstTree->GetFirstChildNoInit(Node); c; c = vstTree->GetNextSibling(c))
        if (!IsChecked(vstTree->CheckState(c)))
            vstTree->SetCheckState(c, csCheckedNormal);
    FDisableCheckUpdate = old;
    ApplyShowSelectedOnly();
}

// Gathers the ids of Kind below R from the level filters, without touching tree nodes. From a
// contract with Kind S it scans the G rows with that parent_id, then the S rows of each such
// group. Rows the filters rejected are not counted, nor is anything below them. If Kind is not
// below R, nothing is added.
void TframeSelectServiceSP::CollectDescendants(TbuRecord R, QChar Kind, QList<qint64> &Out)
{
    TbuDataContainer *c = FContainerFiltered;
    const QChar own = c->FieldByName(u"tp"_qs)->AsChar(R);
    const qint64 id = c->FieldByName(u"id"_qs)->AsInt64(R);
    const QChar child = own == u'C' ? (Mode > smService ? u'A' : u'D') : own == u'D' ? u'G' : own == u'G' ? u'S' : QChar();
    // The count test comes first because FFilters[child] would insert a null pointer for a missing
    // kind.
    if (child.isNull() || !FFilters.count(child))
        return;
    TbuCustomRecordsFilter *f = FFilters[child].get();
    TbuField *parent = c->FieldByName(u"parent_id"_qs);
    for (int i = 0; i < f->RecordCount(); ++i) {
        TbuRecord x = f->At(i);
        if (parent->IsNull(x) || parent->AsInt64(x) != id)
            continue;
        if (child == Kind)
            Out << c->FieldByName(u"id"_qs)->AsInt64(x);
        else
            CollectDescendants(x, Kind, Out);
    }
}

// In single selection the result is the focused node's id, or nothing if that node is of another
// kind. In multiple selection it is the checked nodes of Kind plus the rows standing under checked
// nodes that were not opened. Each id appears once, in the order it was first met.
void TframeSelectServiceSP::SaveCheckedIDs(QList<qint64> *List, TClientSelectObject Kind)
{
    if (!List)
        return;
    // The list is cleared before the tree is tested, so a caller gets an empty list, not its old
    // contents, when there is no proxy yet.
    List->clear();
    if (!FProxy)
        return;
    QSet<qint64> seen;
    auto add = [&](qint64 Id) {
        if (!seen.contains(Id)) {
            seen.insert(Id);
            List->append(Id);
        }
    };
    if (!(Options & soMultiSelect)) {
        PVirtualNode n = vstTree->FocusedNode();
        if (n && NodeKind(n) == Kind)
            add(NodeId(n));
        return;
    }
    const QChar letter = KindLetter(Kind);
    for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n)) {
        if (!IsChecked(vstTree->CheckState(n)))
            continue;
        const TClientSelectObject kind = NodeKind(n);
        if (kind == Kind) {
            add(NodeId(n));
        } else if (vstTree->HasChildren(n) && !vstTree->GetFirstChildNoInit(n)) {
            // A checked node whose children are not made yet: its rows stand for them.
            QList<qint64> below;
            // A checked parent whose children do exist adds nothing by itself, since the walk
            // reaches those children and reads their own checks.
            CollectDescendants(NodeRecord(n), letter, below);
            for (qint64 id : below)
                add(id);
        }
    }
}

// Adds checks without clearing those already there, and silently skips ids that have no node under
// the current filters. In single selection each found id moves the focus, so the last one in the
// list wins.
void TframeSelectServiceSP::RestoreCheckedIDs(const QList<qint64> *List, TClientSelectObject Kind)
{
    if (!List || List->isEmpty() || !FProxy)
        return;
    vstTree->BeginUpdate();
    const bool old = FDisableCheckUpdate;
    FDisableCheckUpdate = true;
    for (qint64 id : *List) {
        PVirtualNode n = FindNodeByID(id, Kind);
        if (!n)
            continue;
        if (Options & soMultiSelect) {
            vstTree->SetCheckState(n, csCheckedNormal);
        } else {
            vstTree->SetFocusedNode(n);
            vstTree->SetSelected(n, true);
            for (PVirtualNode p = vstTree->NodeParent(n); p; p = vstTree->NodeParent(p))
                vstTree->SetExpanded(p, true);
            vstTree->ScrollIntoView(n, false);
        }
    }
    FDisableCheckUpdate = old;
    vstTree->EndUpdate();
    // The count is taken once, after all the checks are in place, since it walks the tree again.
    Recount();
}

// Looks among the existing nodes first, then works out the path from the rows and opens the tree
// along it. The result is null if the row or one of its ancestors is missing from
// FContainerFiltered, or if a level filter hides a step of the path.
PVirtualNode TframeSelectServiceSP::FindNodeByID(qint64 ID, TClientSelectObject Kind)
{
    if (!FProxy)
        return nullptr;
    for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n))
        if (NodeKind(n) == Kind && NodeId(n) == ID)
            return n;
    // Not made yet: make the path from the client down to it.
    TbuDataContainer *c = FContainerFiltered;
    QChar letter = KindLetter(Kind);
    TbuRecord r = nullptr;
    if (!Locate2(c->Records(), u"tp;id"_qs, letter, QVariant(ID), r))
        return nullptr;
    // The path is built from the bottom and prepended, so it reads from the client down: for a
    // service it ends up as C, D, G, S.
    QList<QPair<QChar, qint64>> path{{letter, ID}};
    for (QChar k = letter; !ParentKind(k).isNull(); k = ParentKind(k)) {
        // The parent id is copied out first because Locate2 clears r before it searches.
        const QVariant p = c->FieldByName(u"parent_id"_qs)->GetAsVariant(r);
        if (!Locate2(c->Records(), u"tp;id"_qs, ParentKind(k), p, r))
            return nullptr;
        path.prepend({ParentKind(k), c->FieldByName(u"id"_qs)->AsInt64(r)});
    }
    PVirtualNode at = nullptr;
    for (const auto &[kind, id] : path) {
        PVirtualNode found = nullptr;
        for (PVirtualNode n = at ? vstTree->GetFirstChild(at) : vstTree->GetFirstChild(nullptr); n;
             n = vstTree->GetNextSibling(n))
            if (LetterOfTag(NodeKind(n)) == kind && NodeId(n) == id) {
                found = n;
                break;
            }
        if (!found)
            return nullptr;
        // Looking for the child made the children of this node, so its check is passed on to them
        // now. On the first step there is no parent and nothing to pass on.
        if (at)
            MakeChecksFollowParent(at);
        at = found;
    }
    return at;
}

// Climbs from the focused node to the nearest one of the asked kind: with a service focused,
// asking for smClient gives its client. If the focus is above the asked kind or there is none, ID
// is 0, Name is empty and the result is false.
bool TframeSelectServiceSP::GetSelectedID(TClientSelectObject ObjType, qint32 &ID, QString &Name)
{
    ID = 0;
    Name.clear();
    for (PVirtualNode n = vstTree->FocusedNode(); n; n = vstTree->NodeParent(n))
        if (NodeKind(n) == ObjType) {
            ID = qint32(NodeId(n));
            Name = NodeText(n);
            return true;
        }
    return false;
}

// Without a focused node or a proxy the result keeps its defaults, Level -1 and a null Record, so
// callers can test Record alone.
TframeSelectServiceSP::TNodeInfo TframeSelectServiceSP::GetCurrentNode()
{
    TNodeInfo info;
    PVirtualNode n = vstTree->FocusedNode();
    if (!n || !FProxy)
        return info;
    info.Level = FProxy->GetNodeManagerLevel(n);
    info.Record = NodeRecord(n);
    return info;
}

// Counts through SaveCheckedIDs, so the label agrees with what the host will receive: in smService
// mode a checked, unopened client with 12 services below it shows 12. In single selection the
// count is 0.
void TframeSelectServiceSP::Recount()
{
    int count = 0;
    if (FProxy && (Options & soMultiSelect)) {
        QList<qint64> ids;
        SaveCheckedIDs(&ids, Mode);
        count = int(ids.size());
    }
    FCheckedCount = count;
    lblCount->setText(QStringLiteral("Выделено: %1").arg(count));
}

void TframeSelectServiceSP::VisibilityPass()
{
    // The empty parents already left with the level filters; what remains is "Показать выбранные".
    ApplyShowSelectedOnly();
    vstTree->Invalidate();
}

void TframeSelectServiceSP::SetShowSelectedOnly(bool Down)
{
    if (!(Options & soMultiSelect))
        return;
    FShowSelectedOnly = Down;
    if (Down && FProxy)
        for (PVirtualNode n = vstTree->GetFirst(); n; n = vstTree->GetNext(n))
            MakeChecksFollowParent(n);
    ApplyShowSelectedOnly();
}

void TframeSelectServiceSP::ApplyShowSelectedOnly()
{
    if (!FProxy)
        return;
    // Anything but plain unchecked stays visible, so a parent in the mixed state keeps the way to
    // its checked child open. With the option off every existing node is made visible again. Nodes
    // made later are not covered, which is why MakeChecksFollowParent calls this once more.
    for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n))
        vstTree->SetVisible(n, !FShowSelectedOnly || vstTree->CheckState(n) != csUncheckedNormal);
    vstTree->Invalidate();
}

void TframeSelectServiceSP::DateChanged(bool Reload)
{
    // Date changes that arrive before activation is complete are ignored.
    if (!FInitialized)
        return;
    TbuRecord focused = GetCurrentNode().Record;
    TbuRecord parentRec = nullptr;
    if (PVirtualNode n = vstTree->FocusedNode())
        parentRec = NodeRecord(vstTree->NodeParent(n));
    // The remembered record is passed on only when nothing is reloaded, since a reload may replace
    // the records and leave the pointer stale.
    UpdateTree(Reload, Reload ? nullptr : focused);
    // If the focused row was filtered out, the focus falls back to its parent: when a service
    // disappears, its group is selected.
    if (!GetCurrentNode().Record && parentRec && !Reload)
        FProxy->SetCurrentRecord(parentRec);
    VisibilityPass();
}

void TframeSelectServiceSP::FilterChanged(bool Reload, bool Pass)
{
    UpdateTree(Reload);
    if (Pass)
        VisibilityPass();
}

bool TframeSelectServiceSP::Hits(PVirtualNode Node) const
{
    // The search mode number is used directly as the object kind, so only nodes of that one level
    // can match.
    if (NodeKind(Node) != TClientSelectObject(FSearchMode))
        return false;
    const QString text = const_cast<TframeSelectServiceSP *>(this)->NodeText(Node);
    // Plain text matches anywhere in the name, a mask must fit all of it: "bc" hits "ABCD", while
    // "bc*" does not.
    return FByMask ? MaskMatches(FSubstr, text) : text.toUpper().contains(FSubstr.toUpper());
}

// The same text again continues after FLastHit, and a new text starts from the top. There is no
// wrap to the beginning: past the last match it beeps and returns false.
bool TframeSelectServiceSP::Search()
{
    const QString text = edSearch->text().trimmed();
    if (text.isEmpty() || FSearchMode < 0 || FSearchMode > 3 || !FProxy)
        return false;
    const bool changed = text != FSubstr || FFirstSearch;
    FSubstr = text;
    FByMask = text.contains(u'*') || text.contains(u'?');
    PVirtualNode start = changed || !FLastHit ? vstTree->GetFirst() : vstTree->GetNext(FLastHit);
    FFirstSearch = false;
    for (PVirtualNode n = start; n; n = vstTree->GetNext(n)) {
        // The walk makes nodes as it goes, so the parent's check is handed on before the node is
        // tested; otherwise searching could leave new children unchecked under a checked parent. A
        // top node has no parent and stands in for it.
        MakeChecksFollowParent(vstTree->NodeParent(n) ? vstTree->NodeParent(n) : n);
        if (!Hits(n))
            continue;
        if (PVirtualNode p = vstTree->NodeParent(n))
            vstTree->SetExpanded(p, true);
        vstTree->ClearSelection();
        vstTree->SetFocusedNode(n);
        vstTree->SetSelected(n, true);
        vstTree->ScrollIntoView(n, true);
        if (vstTree->OnChange)
            vstTree->OnChange(n);
        FLastHit = n;
        return true;
    }
    if (Beep)
        Beep();
    return false;
}

void TframeSelectServiceSP::CheckOperation(int Op)
{
    if (!FProxy || !(Options & soMultiSelect))
        return;
    // The mask operation reads the search box itself and sets FSubstr and FByMask, which Hits
    // uses. An empty box ends it before any check is changed.
    if (Op == 3) {
        FSubstr = edSearch->text().trimmed();
        FByMask = FSubstr.contains(u'*') || FSubstr.contains(u'?');
        if (FSubstr.isEmpty())
            return;
    }
    vstTree->BeginUpdate();
    FDisableCheckUpdate = true;
    // Every node of the kind takes part, made or not.
    for (PVirtualNode n = vstTree->GetFirst(); n; n = vstTree->GetNext(n)) {
        // Operations 0 to 2 work on nodes of the picked kind, operation 3 on the kind chosen for
        // the search, which may be another level.
        const bool kind = NodeKind(n) == (Op == 3 ? TClientSelectObject(FSearchMode) : Mode);
        if (!kind)
            continue;
        const bool checked = IsChecked(vstTree->CheckState(n));
        switch (Op) {
        case 0:
            vstTree->SetCheckState(n, csCheckedNormal);
            break;
        case 1:
            vstTree->SetCheckState(n, csUncheckedNormal);
            break;
        case 2:
            vstTree->SetCheckState(n, checked ? csUncheckedNormal : csCheckedNormal);
            break;
        case 3:
            // Only adds checks: nodes that do not match keep their state, so several masks can be
            // applied one after another to build up a selection.
            if (Hits(n))
                vstTree->SetCheckState(n, csCheckedNormal);
            break;
        default:
            break;
        }
    }
    FDisableCheckUpdate = false;
    vstTree->EndUpdate();
    Recount();
    ApplyShowSelectedOnly();
}
