/*
 * Decides which classifier elements apply to a kind of entity, shows them as a tree to maintain or
 * to tick, and stores the ticks as rows of a link table. Elements form a tree through
 * parent_classifier_id, and exclude_entities names the kinds, by shortcut, that an element does
 * not apply to. The iterator walks that tree, and the helper flattens it into a table of choices.
 * A links editor owns the link data and gives the frame a pointer to it before the frame is
 * initialised; Init then loads and filters the tree, and a save turns ticks into rows. The ticks
 * are held in the tree nodes, so saving needs an opened frame.
 */
#include "parameters/classifiers.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/db_records.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/custom_params.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/auto_edit.h"
#include "ui/data_module.h"
#include "ui/data_wrappers.h"
#include "ui/ui_texts.h"

#include <QPainter>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

TbuField *F(TbuDataContainer *C, const char *Name)
{
    return C->FieldByName(QString::fromLatin1(Name));
}

TbuDataContainer *Classifiers()
{
    return ParamsContainer(QStringLiteral("classifiers"));
}

// Commas are put around both sides so that only whole items match: in "ab,c" the shortcut "a" is
// not found, since ",a," does not occur in ",ab,c,", while "c" is. Items are not trimmed here, so
// a space would count as part of an item.
bool ExcludedIn(const QString &AList, const QString &AShortcut)
{
    if (AList.isEmpty())
        return false;
    return (u',' + AList + u',').contains(u',' + AShortcut + u',');
}

} // namespace

// ---------------------------------------------------------------- iterator

bool TClassifiersIterator::HasChilds(TbuRecord ARecord)
{
    // Scans the records already in memory and loads nothing, so the classifiers must be loaded
    // first. PrepareChoices meets this by calling it from the iterator's callback, after
    // EnsureLoaded.
    TbuDataContainer *c = Classifiers();
    const qint64 id = F(c, "classifier_id")->AsInt64(ARecord);
    TbuField *parent = F(c, "parent_classifier_id");
    for (TbuRecord r : *c->Records())
        if (!parent->IsNull(r) && parent->AsInt64(r) == id)
            return true;
    return false;
}

// An element applies when neither it nor an ancestor excludes the shortcut. If group 1 excludes
// "c", its child 5 does not apply to "c" either, even with an empty list of its own.
bool TClassifiersIterator::Applies(TbuRecord ARecord, const QString &LinkShortcut)
{
    TbuDataContainer *c = Classifiers();
    TbuField *id = F(c, "classifier_id");
    TbuField *parent = F(c, "parent_classifier_id");
    TbuField *excl = F(c, "exclude_entities");
    QSet<TbuRecord> seen;
    // The set of seen records and the limit of 256 end the walk when parent links form a loop or a
    // very long chain; no exclusion found by then means the element applies.
    for (TbuRecord r = ARecord; r && !seen.contains(r) && seen.size() < 256;) {
        seen.insert(r);
        if (ExcludedIn(excl->AsString(r), LinkShortcut))
            return false;
        if (parent->IsNull(r))
            break;
        TbuRecord up = nullptr;
        // A parent that cannot be found ends the walk as if the top had been reached.
        if (!c->Locate(id, parent->AsVariant(r), up))
            break;
        r = up;
    }
    return true;
}

// Calls back with kind 1 for each element that applies, parents before children. The callback may
// clear its last argument to pass over the subtree of the element it was given.
void TClassifiersIterator::IterateClassifiers(const QString &LinkShortcut, const TCallBack &CallBack)
{
    TbuDataContainer *c = Classifiers();
    EnsureLoaded(c);
    TbuField *id = F(c, "classifier_id");
    TbuField *parent = F(c, "parent_classifier_id");
    // Tree order: each root followed by its subtree; a repeat in the parent links ends a chain.
    QList<TbuRecord> order;
    QSet<TbuRecord> placed;
    // A null parent selects the roots, any other value the children of that element. Elements not
    // linked to a root, through a missing parent or a closed loop, are never placed and so never
    // reported.
    std::function<void(const QVariant &, int)> place = [&](const QVariant &AParent, int Depth) {
        if (Depth > 256)
            return;
        for (TbuRecord r : *c->Records()) {
            const bool match = AParent.isNull() ? parent->IsNull(r) : (!parent->IsNull(r) && parent->AsVariant(r) == AParent);
            if (!match || placed.contains(r))
                continue;
            // Marked before the recursion, so a record is placed once and a loop cannot bring it
            // back.
            placed.insert(r);
            order << r;
            place(id->AsVariant(r), Depth + 1);
        }
    };
    // The whole order is settled before the first callback runs.
    place(QVariant(), 0);
    bool descend = true;
    TbuRecord skipped = nullptr;
    // Climbs from a record through its parents, looking for the skipped element; the seen set ends
    // the climb if the links loop.
    auto underSkipped = [&](TbuRecord r) {
        QSet<TbuRecord> seen;
        for (TbuRecord x = r; x && !seen.contains(x);) {
            seen.insert(x);
            if (x == skipped)
                return true;
            TbuRecord up = nullptr;
            if (parent->IsNull(x) || !c->Locate(id, parent->AsVariant(x), up))
                return false;
            x = up;
        }
        return false;
    };
    for (TbuRecord r : order) {
        // A subtree is contiguous in the order, so the first record outside it ends the skipping.
        // With 1, its child 2, grandchild 3 and another root 4, a stop at 1 passes over 2 and 3
        // and goes on with 4.
        if (skipped && underSkipped(r))
            continue;
        skipped = nullptr;
        // No skip mark is needed here: the descendants fail the same test, as Applies looks at
        // their ancestors.
        if (!Applies(r, LinkShortcut))
            continue;
        CallBack(1, r, descend);
        if (!descend) {
            skipped = r;
            // Set back so that the next callback starts with descending allowed.
            descend = true;
        }
    }
}

// Reports each kind row of the entity table with kind 0, then its elements with kind 1.
// IterateChilds belongs to the caller: a callback that clears it also stops the descent for later
// kinds unless it sets it again.
void TClassifiersIterator::IterateEntities(const QString &EntityName, const TCallBack &CallBack, bool &IterateChilds)
{
    TbuDataContainer *e = ParamsContainer(QStringLiteral("_classifier_entities"));
    for (TbuRecord r : *e->Records()) {
        if (F(e, "entity_table_name")->AsString(r) != EntityName)
            continue;
        CallBack(0, r, IterateChilds);
        if (IterateChilds)
            IterateClassifiers(F(e, "link_shortcut")->AsString(r), CallBack);
    }
}

// Rebuilds the choices in two passes: first a row for each pair of kind and applying element with
// children, then a field name and an SQL expression for each row. Elements without children get no
// row, since they are the values to choose from and not a choice.
void TClassifiersHelper::PrepareChoices(TbuDataContainer *EntityContainer, TbuDataContainer *ChoicesContainer)
{
    ChoicesContainer->Clear();
    TbuDataContainer *kinds = ParamsContainer(QStringLiteral("_classifier_entities"));
    TbuDataContainer *cls = Classifiers();
    TbuDatabase *db = ParamsDatabase();
    TbuRecord kind = nullptr;
    int kindPos = 0;
    TbuUpdateGuard guard(ChoicesContainer);
    bool descend = true;
    TClassifiersIterator::IterateEntities(
        EntityContainer->RefName(),
        [&](int AKind, TbuRecord R, bool &) {
            // The kind row comes before its elements, so it is remembered here for the rows that
            // follow. Its position among the kinds becomes their sort_order: elements of the third
            // kind get 2.
            if (AKind == 0) {
                kind = R;
                kindPos = 0;
                for (TbuRecord k : *kinds->Records()) {
                    if (k == R)
                        break;
                    ++kindPos;
                }
                return;
            }
            if (!TClassifiersIterator::HasChilds(R))
                return;
            TbuRecord row = ChoicesContainer->CreateRecord();
            try {
                auto set = [&](const char *N, const QVariant &V) { F(ChoicesContainer, N)->SetAsVariant(row, V); };
                set("sort_order", kindPos);
                for (const char *n : {"entity_table_name", "entity_key_name", "link_table_name", "sql_func", "link_shortcut"})
                    set(n, F(kinds, n)->AsString(kind));
                set("link_table_caption", F(kinds, "name")->AsString(kind));
                set("entity_table_caption", db->GetContainer(F(kinds, "entity_table_name")->AsString(kind))->Caption());
                for (const char *n : {"position", "classifier_id", "parent_classifier_id", "name"})
                    set(n, F(cls, n)->AsVariant(R));
                // Until the row is added it belongs to this code, so a failure while filling it
                // has to destroy it.
                ChoicesContainer->AddRecord(row);
            } catch (...) {
                ChoicesContainer->DestroyRecord(row);
                throw;
            }
        },
        descend);
    // Without a data module there is no metadata to look functions up in, and the SQL expressions
    // stay empty.
    TbuDBMetainfo *meta = DM ? DM->DBMetainfo() : nullptr;
    QSet<QString> used;
    for (TbuRecord r : *ChoicesContainer->Records()) {
        const qint64 id = F(ChoicesContainer, "classifier_id")->AsInt64(r);
        // The name is derived from the link table and the element id, for example
        // "client_classifiers:12", and not from the row's position, so adding other choices does
        // not normally change it.
        const QString text = QStringLiteral("%1:%2").arg(F(ChoicesContainer, "link_table_name")->AsString(r)).arg(id);
        // Eight or more hexadecimal digits in upper case follow the prefix, then a two-digit
        // counter: a hash of 1A2B gives "__cf00001A2B00".
        const QString base = QStringLiteral("__cf") + QStringLiteral("%1").arg(HashFieldName(text), 8, 16, QLatin1Char('0')).toUpper();
        QString name;
        // The counter rises only when two texts share a hash; the later row then ends in 01.
        for (int i = 0;; ++i) {
            name = base + QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
            if (!used.contains(name))
                break;
        }
        used.insert(name);
        F(ChoicesContainer, "child_field_name")->SetAsString(r, name);
        const QString func = F(ChoicesContainer, "sql_func")->AsString(r);
        QString ref;
        // The expression is built only when the database has the function: with func "f", key
        // "client_id" and id 12 it is "f(client_id, 12)". Otherwise an empty reference is stored.
        if (!func.isEmpty() && meta && meta->IsFunctionExists(func)) {
            TbuField *key = EntityContainer->FieldByName(F(ChoicesContainer, "entity_key_name")->AsString(r));
            ref = QStringLiteral("%1(%2, %3)").arg(func, key->SQLName()).arg(id);
        }
        F(ChoicesContainer, "child_field_ref_name")->SetAsString(r, ref);
        ChoicesContainer->UpdateRecord(r);
    }
}

// Creates the choices on first use and refills them while csuNeedRefresh is set. Setting that
// state on an existing container is therefore enough to have it rebuilt at the next call.
void TClassifiersHelper::ValidateChoices(TbuDataContainer *EntityContainer,
                                         std::unique_ptr<TbuDataContainer> &ChoicesContainer)
{
    if (!ChoicesContainer) {
        ChoicesContainer = ParamsContainer(QStringLiteral("_classifiers_expanded"))
                               ->CreateClone(QString(), QStringLiteral("_choices"), ccoIndexes, QString());
        ChoicesContainer->SetState(ChoicesContainer->State() | csuNeedRefresh);
    }
    if (ChoicesContainer->State().testFlag(csuNeedRefresh)) {
        PrepareChoices(EntityContainer, ChoicesContainer.get());
        // Cleared after the fill has returned, so an exception leaves the state set and the next
        // call tries again.
        ChoicesContainer->SetState(ChoicesContainer->State() & ~TbuContainerStates(csuNeedRefresh));
    }
}

// Takes the first kind with this link table; an empty result means there is none.
QString ClassifierShortcutOfLinkTable(const QString &ALinkTable)
{
    TbuDataContainer *e = ParamsContainer(QStringLiteral("_classifier_entities"));
    for (TbuRecord r : *e->Records())
        if (F(e, "link_table_name")->AsString(r) == ALinkTable)
            return F(e, "link_shortcut")->AsString(r);
    return QString();
}

// ---------------------------------------------------------------- frame

TframeClassifiers::TframeClassifiers(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    SetUseTools(false);
    acNew->setText(QStringLiteral("Создать"));
    acNewAsChild = new TbvxAction(QStringLiteral("acNewAsChild"), QStringLiteral("Создать дочерний элемент"), this);
    acNewAsChild->SetCategory(QStringLiteral("Default"));
    acNewAsChild->SetImageIndex(73);
    acNewAsChild->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    acClearChildChecks = new TbvxAction(QStringLiteral("acClearChildChecks"), QStringLiteral("Сбросить"), this);
    acClearChildChecks->SetImageIndex(44);
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(false); }); };
    acNewAsChild->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(true); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
    acClearChildChecks->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] {
            PVirtualNode n = vstData ? vstData->FocusedNode() : nullptr;
            if (!n)
                return;
            // While this is set the OnChecked handler does not run the tick rules, so clearing a
            // branch has no side effects on other nodes.
            FInRules = true;
            // GetNext runs depth first through the whole tree, so the first node that is not below
            // n marks the end of its subtree.
            for (PVirtualNode x = vstData->GetFirstChild(n); x; x = vstData->GetNext(x)) {
                if (!vstData->HasAsParent(x, n))
                    break;
                vstData->SetCheckState(x, csUncheckedNormal);
            }
            vstData->SetCheckState(n, csUncheckedNormal);
            FInRules = false;
            vstData->viewport()->update();
        });
    };
}

TframeClassifiers::~TframeClassifiers() = default;

// Has to come before DoInit, which chooses container and actions by the mode. The pointer is kept,
// not a copy, so a LinkID or AutoCommit set later by the links editor is seen when saving.
void TframeClassifiers::PreInitForEditLinks(TEditLinksData *AData)
{
    FMode = fmEditLinks;
    FEditLinksData = AData;
}

// A kind is accessible when it is flagged as linkable and its link table is present and not
// ignored. The set holds rows of the shared kinds container.
std::unique_ptr<TbuRecordSet> TframeClassifiers::GetAccessibleClassifiers()
{
    TbuDataContainer *e = ParamsContainer(QStringLiteral("_classifier_entities"));
    auto set = std::make_unique<TbuRecordSet>(e, false);
    TbuDatabase *db = ParamsDatabase();
    for (TbuRecord r : *e->Records()) {
        if (F(e, "can_link_with_clf")->AsInteger(r) != 1)
            continue;
        TbuDataContainer *link = db->FindContainer(F(e, "link_table_name")->AsString(r));
        if (link && !link->IsIgnored())
            set->Add(r);
    }
    return set;
}

void TframeClassifiers::DoInit()
{
    // Link editing shows the shared classifiers container itself; the maintenance mode works on a
    // clone unless a container was given. That is why the edit actions below invalidate the shared
    // container after a change.
    if (FMode == fmEditLinks)
        SetContainer(Classifiers());
    else if (!Container())
        SetContainerAsClone(Classifiers(), QString(), QStringLiteral("_frame"), ccoIndexes);
    TswDataFrameWrapper::DoInit();
    if (FMode == fmDefault) {
        AllowActions({acNew, acEdit, acDelete, acRefresh}, true);
        acNewAsChild->setVisible(true);
        AllowAction(acNewAsChild, true);
        if (tbData)
            tbData->addAction(acNewAsChild);
        addAction(acNewAsChild);
    } else {
        // When ticking links the elements themselves must not change, so the frame is read-only
        // and its usual actions and toolbar go; clearing ticks is offered from the popup menu.
        SetReadOnly(true);
        AllowActions(QStringLiteral("Default"), false);
        if (tbData)
            tbData->setVisible(false);
        if (FMode == fmEditLinks && pmData)
            pmData->addAction(acClearChildChecks);
    }
}

void TframeClassifiers::DoLoadData()
{
    TbuDataContainer *c = Container();
    if (FMode == fmEditLinks)
        c->SQLCheckUp(true, true);
    else
        EnsureLoaded(c);
    TswDataFrameWrapper::DoLoadData();
    // Makes the rows a tree, which the filtering and tick rules below rely on.
    Wrapper()->SetSelfTreeFields(QStringLiteral("classifier_id"), QStringLiteral("parent_classifier_id"), false);
}

// For link editing the order is fixed: read the link rows, build the nodes, hide what does not
// apply, give out the check types, set the stored ticks, and last hook the tick rules. The steps
// after MakeNodes all work on nodes.
void TframeClassifiers::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    SetCanRefresh(FMode == fmDefault);
    if (FMode != fmEditLinks)
        return;
    // Only the names, the whole width.
    TVirtualTreeColumns &cols = vstData->Header().Columns();
    for (int i = 0; i < cols.Count(); ++i) {
        TbuField *f = Wrapper()->GetDataField(i);
        const bool isName = f && f->Name() == QLatin1String("name");
        cols.Items(i).SetVisible(isName);
        if (isName)
            vstData->Header().SetAutoSizeIndex(i);
    }
    vstData->Header().SetOptions((vstData->Header().Options() & ~hoVisible) | hoAutoResize);
    if (FEditLinksData && FEditLinksData->LinkContainer) {
        // Without the right to edit the link table the tree is disabled, but the stored ticks are
        // still set.
        vstData->setEnabled(TbvxPermissions::Allow(FEditLinksData->LinkContainer, avEdit, QString(), true));
        // A private clone holding the rows of this entity alone. SaveChecks uses it as the stored
        // state to compare with.
        FLinkRows = FEditLinksData->LinkContainer->CreateClone(QString(), QStringLiteral("_links"), ccoIndexes, QString());
        FLinkRows->SQLCheckUpByFK(FLinkRows->FieldByName(FEditLinksData->LinkPK->Name()), QVariant(FEditLinksData->LinkID));
    }
    // Check boxes of our own rules: no automatic tri-state tracking between parents and children.
    vstData->SetMiscOptions(vstData->MiscOptions() | toCheckSupport);
    vstData->SetAutoTristateTracking(false);
    vstData->SetAutoOptions(vstData->AutoOptions() & ~TVTOptions(toAutoTristateTracking));
    Wrapper()->MakeNodes();
    ApplyVisibility();
    ApplyCheckTypes();
    if (FLinkRows) {
        // The stored ticks are shown as they are; running the rules here could tick or clear
        // further nodes before the user has done anything.
        FInRules = true;
        TbuField *cid = FLinkRows->FieldByName(u"classifier_id");
        for (TbuRecord r : *FLinkRows->Records())
            if (PVirtualNode n = NodeOf(cid->AsInt64(r)))
                SetNodeChecked(n, true);
        FInRules = false;
    }
    vstData->FullExpand();
    // A red star after a required group that has choices of its own.
    auto prevAfter = vstData->OnAfterCellPaint;
    // The handler that was there before is captured and called first, so its drawing is kept.
    vstData->OnAfterCellPaint = [this, prevAfter](QPainter &Canvas, PVirtualNode N, TColumnIndex C, QRect Cell) {
        if (prevAfter)
            prevAfter(Canvas, N, C, Cell);
        TbuRecord R = RecordOf(N);
        TbuField *f = Wrapper()->GetDataField(C);
        // The star is drawn only on a required element without a box of its own; an element with a
        // box gets none.
        if (!R || !f || f->Name() != QLatin1String("name") || !Container()->FieldByName(u"required")->AsBool(R)
            || vstData->CheckType(N) != ctNone)
            return;
        Canvas.save();
        Canvas.setPen(QColor(255, 0, 0));
        Canvas.setBackgroundMode(Qt::TransparentMode);
        // Places the star at the indent after the node's level: at level 1 with an indent of 18 it
        // is 36 pixels from the cell's left edge.
        const int x = Cell.left() + (vstData->GetNodeLevel(N) + 1) * vstData->Indent();
        Canvas.drawText(QRect(x, Cell.top(), 10, Cell.height()), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("*"));
        Canvas.restore();
    };
    auto prev = vstData->OnChecked;
    vstData->OnChecked = [this, prev](PVirtualNode N) {
        if (prev)
            prev(N);
        // Ticks set by the rules themselves must not start the rules again.
        if (!FInRules)
            GuardedCall([this, N] { OnNodeChecked(N, true); });
    };
}

void TframeClassifiers::DoRefresh()
{
    if (FMode == fmDefault && Container()) {
        // Maintenance mode reads the elements again, and the induction table too when the schema
        // has it, before the base class refreshes the view.
        Container()->SQLCheckUp(true, true);
        if (TbuDataContainer *ind = ParamsDatabase()->FindContainer(QStringLiteral("classifier_induction")))
            if (!ind->IsIgnored())
                ind->SQLCheckUp(true, true);
    }
    TswDataFrameWrapper::DoRefresh();
    // The filter depends on node visibility, so it is applied again after the refresh.
    if (FMode == fmEditLinks)
        ApplyVisibility();
}

// Goes from id to record to node. An unknown id gives null, which the callers test for. The cast
// relies on the wrapper being the tree one.
PVirtualNode TframeClassifiers::NodeOf(qint64 AId)
{
    TbuRecord r = nullptr;
    if (!Container()->Locate(Container()->FieldByName(u"classifier_id"), QVariant(AId), r))
        return nullptr;
    return static_cast<TswVSTWrapper *>(Wrapper())->NodeOfRecord(r);
}

TbuRecord TframeClassifiers::RecordOf(PVirtualNode N)
{
    return N ? Wrapper()->GetNodeRecord(N) : nullptr;
}

// Returns 0 for no node or no record.
qint64 TframeClassifiers::IdOf(PVirtualNode N)
{
    TbuRecord r = RecordOf(N);
    return r ? Container()->FieldByName(u"classifier_id")->AsInt64(r) : 0;
}

// Returns 0 when nothing is selected; acNewExecute takes that as having no parent.
qint64 TframeClassifiers::CurrentId()
{
    TbuRecord r = CurrentRecord();
    return r ? Container()->FieldByName(u"classifier_id")->AsInt64(r) : 0;
}

// May hold several shortcuts joined by commas. Empty means no filtering, as outside link editing.
QString TframeClassifiers::CurrentShortcuts() const
{
    return FMode == fmEditLinks && FEditLinksData ? FEditLinksData->EntityShortcut : QString();
}

// Works from the bottom up and returns whether a child of Parent is still visible; a group whose
// children have all been hidden is hidden as well. It only hides nodes and never shows one again.
bool TframeClassifiers::FilterChildren(PVirtualNode Parent, const QStringList &Shortcuts)
{
    bool anyVisible = false;
    TbuField *excl = Container()->FieldByName(u"exclude_entities");
    for (PVirtualNode n = vstData->GetFirstChild(Parent); n; n = vstData->GetNextSibling(n)) {
        TbuRecord r = RecordOf(n);
        if (vstData->HasChildren(n) && vstData->GetFirstChild(n) && !FilterChildren(n, Shortcuts))
            vstData->SetVisible(n, false);
        if (!vstData->IsVisible(n))
            continue;
        // One shortcut that is not excluded is enough to stay: with a and b asked for, an element
        // excluding "a" remains and one excluding "a,b" is hidden.
        if (!Shortcuts.isEmpty() && r) {
            bool applies = false;
            for (const QString &s : Shortcuts)
                applies = applies || !ExcludedIn(excl->AsString(r), s);
            if (!applies)
                vstData->SetVisible(n, false);
        }
        anyVisible = anyVisible || vstData->IsVisible(n);
    }
    return anyVisible;
}

void TframeClassifiers::ApplyVisibility()
{
    const QString s = CurrentShortcuts();
    FilterChildren(nullptr, s.isEmpty() ? QStringList() : s.split(u','));
}

// Children of a single-choice parent get radio buttons, whether or not they have children
// themselves. Elsewhere a node with children gets no box and a leaf gets a check box. With
// SkipUseDisjoint the radio buttons become check boxes, so several can be ticked.
void TframeClassifiers::ApplyCheckTypes()
{
    TbuField *disjoint = Container()->FieldByName(u"disjoint_childs");
    const bool skip = FEditLinksData && FEditLinksData->SkipUseDisjoint;
    for (PVirtualNode n = vstData->GetFirst(); n; n = vstData->GetNext(n)) {
        PVirtualNode p = vstData->NodeParent(n);
        TbuRecord pr = RecordOf(p);
        if (pr && disjoint->AsBool(pr))
            vstData->SetCheckType(n, skip ? ctCheckBox : ctRadioButton);
        else
            vstData->SetCheckType(n, vstData->GetFirstChild(n) ? ctNone : ctCheckBox);
    }
}

void TframeClassifiers::SetNodeChecked(PVirtualNode N, bool Checked)
{
    vstData->SetCheckState(N, Checked ? csCheckedNormal : csUncheckedNormal);
}

// Applies the rules that follow from ticking N: its ancestors are ticked, the alternatives in
// single-choice groups are cleared, and a single-choice group without a choice gets its first
// child. Clearing a tick has no consequences, hence the early return.
void TframeClassifiers::OnNodeChecked(PVirtualNode N, bool ApplyParents)
{
    if (!N || vstData->CheckState(N) != csCheckedNormal)
        return;
    FInRules = true;
    // Lowers the flag on each way out, exceptions included; left raised, it would keep the handler
    // from reacting to later ticks.
    struct TReset
    {
        bool &B;
        ~TReset() { B = false; }
    } reset{FInRules};
    const bool skip = FEditLinksData && FEditLinksData->SkipUseDisjoint;
    TbuField *disjoint = Container()->FieldByName(u"disjoint_childs");
    if (!skip && ApplyParents)
        for (PVirtualNode p = vstData->NodeParent(N); p; p = vstData->NodeParent(p)) {
            // A ticked ancestor is taken as a sign that the path above it has been dealt with.
            if (vstData->CheckState(p) == csCheckedNormal)
                break;
            SetNodeChecked(p, true);
            // The siblings of a parent in a single-choice group go too.
            PVirtualNode pp = vstData->NodeParent(p);
            TbuRecord ppr = RecordOf(pp);
            if (ppr && disjoint->AsBool(ppr))
                for (PVirtualNode s = vstData->GetFirstChild(pp); s; s = vstData->GetNextSibling(s))
                    if (s != p)
                        for (PVirtualNode x = s; x; x = vstData->GetNext(x)) {
                            // Clears the sibling and its whole subtree, stopping at the first node
                            // that is not below it.
                            if (x != s && !vstData->HasAsParent(x, s))
                                break;
                            SetNodeChecked(x, false);
                        }
        }
    vstData->SetExpanded(N, true);
    // Without the single-choice rules a tick opens the node and affects no other.
    if (skip)
        return;
    PVirtualNode parent = vstData->NodeParent(N);
    TbuRecord pr = RecordOf(parent);
    // Example: a single-choice parent has children A, with a1 below it, and B. Ticking B clears A
    // and a1 and collapses A.
    if ((pr && disjoint->AsBool(pr)) || (!parent && false)) {
        for (PVirtualNode s = vstData->GetFirstChild(parent); s; s = vstData->GetNextSibling(s))
            if (s != N) {
                for (PVirtualNode x = s; x; x = vstData->GetNext(x)) {
                    if (x != s && !vstData->HasAsParent(x, s))
                        break;
                    SetNodeChecked(x, false);
                }
                vstData->SetExpanded(s, false);
            }
    }
    TbuRecord r = RecordOf(N);
    // A ticked group that allows one choice must have one, so its first child is ticked if none
    // is.
    if (r && disjoint->AsBool(r) && vstData->GetFirstChild(N)) {
        bool any = false;
        for (PVirtualNode c = vstData->GetFirstChild(N); c; c = vstData->GetNextSibling(c))
            any = any || vstData->CheckState(c) == csCheckedNormal;
        if (!any) {
            PVirtualNode first = vstData->GetFirstChild(N);
            SetNodeChecked(first, true);
            // The nested call raises and lowers the flag itself. It is told to leave the parents
            // alone because N, the child's parent, is already ticked. If that child is a
            // single-choice group too, the call goes one level further down.
            FInRules = false;
            OnNodeChecked(first, false);
        }
    }
    vstData->viewport()->update();
}

// Ticks from code as a user would. The state is set with the rules held back and they are then run
// once, directly. An unknown id is ignored, and unticking clears just this node.
void TframeClassifiers::CheckClassifier(qint64 AId, bool AChecked)
{
    if (PVirtualNode n = NodeOf(AId)) {
        FInRules = true;
        SetNodeChecked(n, AChecked);
        FInRules = false;
        if (AChecked)
            OnNodeChecked(n, true);
    }
}

bool TframeClassifiers::IsClassifierChecked(qint64 AId)
{
    PVirtualNode n = NodeOf(AId);
    // An unknown id counts as not ticked.
    return n && vstData->CheckState(n) == csCheckedNormal;
}

bool TframeClassifiers::IsClassifierVisible(qint64 AId)
{
    PVirtualNode n = NodeOf(AId);
    return n && vstData->IsVisible(n);
}

// Counts root nodes alone, because a group with nothing visible below it has already been hidden
// by the filter. The links editor shows its tab by this count.
int TframeClassifiers::VisibleRootCount()
{
    int count = 0;
    for (PVirtualNode n = vstData->GetFirstChild(nullptr); n; n = vstData->GetNextSibling(n))
        count += vstData->IsVisible(n) ? 1 : 0;
    return count;
}

QList<qint64> TframeClassifiers::CheckedClassifierIds()
{
    QList<qint64> ids;
    // Groups without a box may be ticked by the rules as ancestors of a choice, but they are not
    // links and are left out. Visibility is not considered, so a ticked hidden node is included.
    for (PVirtualNode n = vstData->GetFirst(); n; n = vstData->GetNext(n))
        if (vstData->CheckType(n) != ctNone && vstData->CheckState(n) == csCheckedNormal)
            ids << IdOf(n);
    return ids;
}

// Follows the first ticked visible child downwards until a node has no visible children. If A is
// ticked under the group and a1 and a2 below A are not, the answer is false; ticking a1 makes it
// true.
bool TframeClassifiers::Satisfied(PVirtualNode N)
{
    PVirtualNode firstChecked = nullptr;
    bool anyVisible = false;
    for (PVirtualNode c = vstData->GetFirstChild(N); c; c = vstData->GetNextSibling(c)) {
        if (!vstData->IsVisible(c))
            continue;
        anyVisible = true;
        if (!firstChecked && vstData->CheckState(c) == csCheckedNormal)
            firstChecked = c;
    }
    if (!anyVisible)
        return true;
    // Only the first ticked child is followed; later ticked siblings do not change the result.
    return firstChecked && Satisfied(firstChecked);
}

// Visits visible nodes depth first and throws at the first required group without a complete
// choice. Hidden branches are passed over, since the user could not fill them in.
void TframeClassifiers::WalkRequired(PVirtualNode Parent)
{
    TbuField *required = Container()->FieldByName(u"required");
    for (PVirtualNode n = vstData->GetFirstChild(Parent); n; n = vstData->GetNextSibling(n)) {
        if (!vstData->IsVisible(n))
            continue;
        TbuRecord r = RecordOf(n);
        bool childWithBox = false;
        for (PVirtualNode c = vstData->GetFirstChild(n); c; c = vstData->GetNextSibling(c))
            childWithBox = childWithBox || vstData->CheckType(c) != ctNone;
        // A required element counts as a group only when it has no box itself and at least one
        // child has one.
        const bool group = r && required->AsBool(r) && vstData->CheckType(n) == ctNone && childWithBox;
        // A group that is itself ticked passes here without a look at its children.
        if (group && vstData->CheckState(n) != csCheckedNormal && !Satisfied(n)) {
            // The group is selected before the exception, so the user lands on what has to be
            // filled in.
            SetCurrentRecord(r);
            throw EFieldRequired(QStringLiteral("Укажите \"%1\"").arg(Container()->FieldByName(u"name")->AsString(r)));
        }
        WalkRequired(n);
    }
}

void TframeClassifiers::CheckRequired()
{
    WalkRequired(nullptr);
}

void TframeClassifiers::SaveChecks()
{
    if (!FEditLinksData || !FEditLinksData->LinkContainer)
        return;
    QList<qint64> ids = CheckedClassifierIds();
    // The rows last read for this entity, or the link container itself when no such clone was
    // made.
    TbuDataContainer *rows = FLinkRows ? FLinkRows.get() : FEditLinksData->LinkContainer;
    {
        // The inner block ends the buffer's life before the rows it was built over are read again.
        TswContainerBuffer buffer(rows);
        // The buffer starts from the stored rows and is then matched with the ticked ids by
        // classifier_id.
        buffer.AddRecordsFromRecordSet(rows->Records());
        buffer.SyncWithIDsList(ids, QStringLiteral("classifier_id"));
        TbuField *pk = buffer.FieldByName(FEditLinksData->LinkPK->Name());
        // Save may have set a LinkID the rows were not read with, so rows with a missing or
        // different key are given the current one before they are written.
        for (TbuRecord r : *buffer.Records())
            if (pk->IsNull(r) || pk->AsInt64(r) != FEditLinksData->LinkID) {
                pk->SetAsInt64(r, FEditLinksData->LinkID);
                buffer.UpdateRecord(r);
            }
        buffer.ApplyBatchOnDBSide(FEditLinksData->AutoCommit, rmNone, false, AllBatchOperations);
    }
    // The next save compares against what is stored now, for the entity just saved.
    if (FLinkRows)
        FLinkRows->SQLCheckUpByFK(FLinkRows->FieldByName(FEditLinksData->LinkPK->Name()), QVariant(FEditLinksData->LinkID));
}

// Writes the same ticks for several entities: two entities and three ticked elements give six
// rows. It does not compare with stored rows, so it suits entities that have no links yet.
void TframeClassifiers::SaveChecksForIdList(const QList<qint64> &AIdList)
{
    if (!FEditLinksData || !FEditLinksData->LinkContainer)
        return;
    const QList<qint64> ids = CheckedClassifierIds();
    TswContainerBuffer buffer(FEditLinksData->LinkContainer);
    TbuField *pk = buffer.FieldByName(FEditLinksData->LinkPK->Name());
    TbuField *cid = buffer.FieldByName(u"classifier_id");
    for (qint64 entity : AIdList)
        for (qint64 id : ids) {
            TbuRecord r = buffer.UserAdd();
            pk->SetAsInt64(r, entity);
            cid->SetAsInt64(r, id);
            buffer.UpdateRecord(r);
        }
    buffer.ApplyBatchOnDBSide(FEditLinksData->AutoCommit, rmNone, false, AllBatchOperations);
}

void TframeClassifiers::acNewExecute(bool AsChild)
{
    TbuDataContainer *c = Container();
    // Read before the insert starts, while the selected record is still the intended parent.
    const qint64 parent = AsChild ? CurrentId() : 0;
    TbuRecord r = c->UserInsert();
    // The insert is already pending, so a failure here has to cancel it or the container would
    // stay in insert mode.
    try {
        if (parent > 0)
            c->FieldByName(u"parent_classifier_id")->SetAsInt64(r, parent);
    } catch (...) {
        c->UserCancel();
        throw;
    }
    // Other users of the shared classifiers container would keep the old tree without this; it is
    // needed only when the editor reports a change.
    if (ShowRecordEditor(this, c, sqoCommit))
        Classifiers()->Invalidate();
}

void TframeClassifiers::acEditExecute()
{
    TbuRecord r = CurrentRecord();
    if (!r)
        return;
    // The edit has to be pending before the editor is shown, as the element dialog works on the
    // container's pending record.
    Container()->UserEdit(r);
    if (ShowRecordEditor(this, Container(), sqoCommit))
        Classifiers()->Invalidate();
}

void TframeClassifiers::acDeleteExecute()
{
    TbuRecord r = CurrentRecord();
    if (!r)
        return;
    // The foreign keys take the elements below it and every entity's links with it: the user
    // is told how many before saying yes.
    qint64 Descendants = 0, Links = 0;
    if (TbuDBConnection *Conn = Container()->Database() ? Container()->Database()->DBConnection() : nullptr) {
        auto R = Conn->Select(QStringLiteral("select descendants, links from classifier_delete_counts(:1)"), {},
                              QVariantList{CurrentId()});
        // With no row returned the counts stay 0 and the question names the element alone.
        if (!R->Eof()) {
            Descendants = R->GetAsInteger(0);
            Links = R->GetAsInteger(1);
        }
    }
    QString Name = QStringLiteral("выбранный элемент");
    if (Descendants > 0 || Links > 0)
        Name += QStringLiteral(" вместе с дочерними элементами (%1) и привязками к объектам (%2)").arg(Descendants).arg(Links);
    if (!ConfirmDeleteName(this, Name))
        return;
    // Uses the record taken before the question was asked.
    Container()->UserDelete(r, sqoCommit);
    Classifiers()->Invalidate();
}

// ---------------------------------------------------------------- links editor

TClassifierLinksEditor::TClassifierLinksEditor(QObject *AOwner, QWidget *AParent, const QString &ALinkTable,
                                               const QString &ALinkPK, qint64 ALinkID, const QString &AEntityShortcut,
                                               bool ASkipUseDisjoint)
{
    TbuDatabase *db = ParamsDatabase();
    FEditLinksData.LinkContainer = db ? db->FindContainer(ALinkTable) : nullptr;
    // An unknown link table or key column leaves a null here. Setup then makes no frame, and Init,
    // Check, the saves and Reload do nothing.
    FEditLinksData.LinkPK = FEditLinksData.LinkContainer ? FEditLinksData.LinkContainer->FindField(ALinkPK) : nullptr;
    FEditLinksData.LinkID = ALinkID;
    FEditLinksData.EntityShortcut = AEntityShortcut;
    FEditLinksData.SkipUseDisjoint = ASkipUseDisjoint;
    Setup(AOwner, AParent);
}

// The frame holds a pointer to this object's link data, so it is closed and deleted before that
// data goes away.
TClassifierLinksEditor::~TClassifierLinksEditor()
{
    if (FClassifierFrame) {
        FClassifierFrame->Close();
        FClassifierFrame->Done();
        delete FClassifierFrame.data();
    }
}

void TClassifierLinksEditor::Setup(QObject *AOwner, QWidget *AParent)
{
    FEditLinksData.AutoCommit = false;
    bool available = false;
    if (ParamsDatabase() && FEditLinksData.LinkContainer && FEditLinksData.LinkPK) {
        TbuDataContainer *c = Classifiers();
        if (!c->IsIgnored() && !FEditLinksData.LinkContainer->IsIgnored()) {
            // The classifiers must be loaded before they are counted, or an unread table would
            // look empty. With no elements at all no frame is made.
            EnsureLoaded(c);
            available = c->Records()->Count() > 0;
        }
    }
    if (available) {
        FClassifierFrame = new TframeClassifiers(AOwner);
        FClassifierFrame->setObjectName(QStringLiteral("frameClassifiers"));
        if (AParent)
            TswDataFrame::PlaceOn(FClassifierFrame, AParent);
    }
    // Fills in a shortcut the creator did not pass. The incompatibility editor passes a string of
    // one null character, which is not empty and so is not replaced here.
    if (FEditLinksData.EntityShortcut.isEmpty() && FEditLinksData.LinkContainer)
        FEditLinksData.EntityShortcut = ClassifierShortcutOfLinkTable(FEditLinksData.LinkContainer->Name());
    // Done before Init is called on the frame, because the mode decides how it initialises.
    if (FClassifierFrame)
        FClassifierFrame->PreInitForEditLinks(&FEditLinksData);
}

// These creators differ only in the link table and the column that holds the entity's id.
#define BVX_LINKS_CREATOR(Name, Table, Key)                                                                           \
    std::unique_ptr<TClassifierLinksEditor> TClassifierLinksEditor::Name(QObject *AOwner, QWidget *AParent, qint64 ID) \
    {                                                                                                                \
        return std::make_unique<TClassifierLinksEditor>(AOwner, AParent, QStringLiteral(Table), QStringLiteral(Key), ID); \
    }
BVX_LINKS_CREATOR(CreateFrameForClient, "client_classifiers", "client_id")
BVX_LINKS_CREATOR(CreateFrameForContract, "contract_classifiers", "contract_id")
BVX_LINKS_CREATOR(CreateFrameForServiceGroup, "service_group_classifiers", "service_group_id")
BVX_LINKS_CREATOR(CreateFrameForClientWire, "client_wire_classifiers", "wire_id")
BVX_LINKS_CREATOR(CreateFrameForSource, "source_classifiers", "source_id")
BVX_LINKS_CREATOR(CreateFrameForTarPack, "tariff_package_classifiers", "tariff_package_id")
BVX_LINKS_CREATOR(CreateFrameForKnownBuilding, "known_building_classifiers", "known_building_id")
#undef BVX_LINKS_CREATOR

std::unique_ptr<TClassifierLinksEditor> TClassifierLinksEditor::CreateFrameForPaymentPlan(QObject *AOwner,
                                                                                          QWidget *AParent, qint64 ID)
{
    // Filters by the contracts' shortcut instead of its own, and turns the single-choice rules off
    // so that several elements of such a group can be ticked.
    return std::make_unique<TClassifierLinksEditor>(AOwner, AParent, QStringLiteral("payment_plan_classifiers"),
                                                    QStringLiteral("payment_plan_id"), ID,
                                                    ClassifierShortcutOfLinkTable(QStringLiteral("contract_classifiers")),
                                                    true);
}

std::unique_ptr<TClassifierLinksEditor> TClassifierLinksEditor::CreateFrameForSignDoc(QObject *AOwner, QWidget *AParent,
                                                                                      qint64 ID)
{
    // Three shortcuts are joined, so an element stays visible when it applies to at least one of
    // clients, contracts and service groups.
    const QString s = QStringList{ClassifierShortcutOfLinkTable(QStringLiteral("client_classifiers")),
                                  ClassifierShortcutOfLinkTable(QStringLiteral("contract_classifiers")),
                                  ClassifierShortcutOfLinkTable(QStringLiteral("service_group_classifiers"))}
                          .join(u',');
    return std::make_unique<TClassifierLinksEditor>(AOwner, AParent, QStringLiteral("sign_doc_classifiers"),
                                                    QStringLiteral("sign_doc_id"), ID, s, true);
}

std::unique_ptr<TClassifierLinksEditor> TClassifierLinksEditor::CreateFrameForClassifierIncomp(QObject *AOwner,
                                                                                               QWidget *AParent, qint64 ID)
{
    // A shortcut no exclusion list holds: every element shows.
    return std::make_unique<TClassifierLinksEditor>(AOwner, AParent, QStringLiteral("classifier_incompatibilities"),
                                                    QStringLiteral("inc_classifier_id"), ID, QString(QChar(0)), true);
}

// Finds the kind by the container's root table name and returns null when no linkable kind has it,
// so the caller must be ready for no editor.
std::unique_ptr<TClassifierLinksEditor> TClassifierLinksEditor::CreateForAutoEdit(QObject *AOwner,
                                                                                 QTabWidget *APageControl,
                                                                                 TbuDataContainer *AContainer,
                                                                                 TbuRecord ARecord)
{
    if (!AContainer || !ParamsDatabase())
        return nullptr;
    TbuDataContainer *e = ParamsContainer(QStringLiteral("_classifier_entities"));
    TbuRecord kind = nullptr;
    for (TbuRecord r : *e->Records())
        if (F(e, "can_link_with_clf")->AsInteger(r) == 1
            && F(e, "entity_table_name")->AsString(r) == AContainer->RootName()) {
            kind = r;
            break;
        }
    if (!kind)
        return nullptr;
    TbuField *key = AContainer->FindField(F(e, "entity_key_name")->AsString(kind));
    // A new record has no key yet and gets 0; Save passes the real id later.
    const qint64 id = key && ARecord && !key->IsNull(ARecord) ? key->AsInt64(ARecord) : 0;
    std::unique_ptr<TClassifierLinksEditor> editor(new TClassifierLinksEditor);
    TbuDatabase *db = ParamsDatabase();
    editor->FEditLinksData.LinkContainer = db->FindContainer(F(e, "link_table_name")->AsString(kind));
    editor->FEditLinksData.LinkPK = editor->FEditLinksData.LinkContainer
        ? editor->FEditLinksData.LinkContainer->FindField(F(e, "entity_key_name")->AsString(kind))
        : nullptr;
    editor->FEditLinksData.LinkID = id;
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tsClassifiers"));
    auto *lay = new QVBoxLayout(tab);
    lay->setContentsMargins(0, 0, 0, 0);
    editor->FTab = tab;
    // Comes after the link data is filled in, since Setup decides from it whether a frame is made.
    editor->Setup(AOwner, tab);
    if (APageControl) {
        const int index = APageControl->addTab(tab, QStringLiteral("Классификатор"));
        // The tab starts hidden and is shown by Init once there is a visible root element.
        APageControl->setTabVisible(index, false);
    }
    return editor;
}

// Opens the frame and returns whether it has something to show. Ticks can be read and saved from
// then on.
bool TClassifierLinksEditor::Init()
{
    if (!FClassifierFrame)
        return false;
    FClassifierFrame->Init();
    FClassifierFrame->Open();
    const bool any = FClassifierFrame->VisibleRootCount() > 0;
    // A page of a QTabWidget sits in its inner stacked widget, so the tab widget is two parents
    // up.
    if (FTab)
        if (auto *tabs = qobject_cast<QTabWidget *>(FTab->parentWidget() ? FTab->parentWidget()->parentWidget() : nullptr))
            tabs->setTabVisible(tabs->indexOf(FTab), any);
    return any;
}

void TClassifierLinksEditor::Check()
{
    // A frame that was never opened has no ticks to judge, so nothing is demanded of the user.
    if (FClassifierFrame && FClassifierFrame->DataLoaded())
        FClassifierFrame->CheckRequired();
}

// The id comes with the call because a new entity gets it only when it is posted. AAutoCommit is
// false when the caller runs its own transaction, as the element dialog does.
void TClassifierLinksEditor::Save(qint64 ALinkID, bool AAutoCommit)
{
    FEditLinksData.LinkID = ALinkID;
    FEditLinksData.AutoCommit = AAutoCommit;
    // Without loaded data the ticks would read as an empty list, which must not be taken as the
    // user's choice.
    if (FClassifierFrame && FClassifierFrame->DataLoaded())
        FClassifierFrame->SaveChecks();
}

void TClassifierLinksEditor::SaveChecksForIdList(const QList<qint64> &AIdList, bool AAutoCommit)
{
    // The list supplies the entity ids here, so no single LinkID applies.
    FEditLinksData.LinkID = 0;
    FEditLinksData.AutoCommit = AAutoCommit;
    if (FClassifierFrame && FClassifierFrame->DataLoaded())
        FClassifierFrame->SaveChecksForIdList(AIdList);
}

// Closing and opening again runs the loading steps anew for the current LinkID; ticks not yet
// saved are replaced by the stored ones.
void TClassifierLinksEditor::Reload()
{
    if (!FClassifierFrame)
        return;
    FClassifierFrame->Close();
    FClassifierFrame->Open();
}
