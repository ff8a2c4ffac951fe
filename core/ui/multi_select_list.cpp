/*
 * Shows a frameless pop-up list of records with check boxes and turns the choice into a button
 * caption, an SQL condition or saved ids. The choice lives in FCheckedList and FUnCheckedList,
 * which hold records and not nodes, so it outlives a rebuild of the tree: ApplyChecks copies the
 * lists into the nodes, and NodeChecked carries a user's click back into the lists. Show loads the
 * saved state, rebuilds the nodes, keeps a copy of the lists for Cancel and then waits in a nested
 * event loop. OK, Cancel and loss of activation all end in hideEvent, which ends that loop, saves
 * the state and runs the callbacks.
 */
#include "ui/multi_select_list.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/in_words.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/toolbar_state.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The data stored inside each tree node. Null marks the item for "no value", whose Rec is nullptr;
// the flag is needed because NodeRecord also returns nullptr when there is no node at all.
struct TItemData
{
    TbuRecord Rec;
    bool Null;
};

[[noreturn]] void Fail(const char *Text) { throw Exception(QString::fromLatin1(Text)); }

// The pressed variant is the same logical state while the mouse button is held, so both count as
// mixed.
bool IsMixedState(TCheckState S) { return S == csMixedNormal || S == csMixedPressed; }

// Doubles inner quotes before wrapping the text: O'Neil becomes 'O''Neil'. ValueLiteral uses it
// where there is no connection to format the value.
QString QuoteText(const QString &S) { return u'\'' + QString(S).replace(u'\'', QStringLiteral("''")) + u'\''; }

} // namespace

// ======================================================================== creation

TfrmMultiselectWrapper::TfrmMultiselectWrapper(QWidget *AOwner, TbuRecordSet *ARecords, TbuField *ADisplayField,
                                               const QString &NullCaption, bool ATristate)
    : QWidget(AOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Init has to come first: it throws on a null record set, which the check below dereferences.
    Init(AOwner, ARecords, NullCaption, ATristate);
    if (!ADisplayField || !ADisplayField->Container() ||
        !(ADisplayField->Container() == ARecords->Container() ||
          ADisplayField->Container()->SourceContainer() == ARecords->Container() ||
          ARecords->Container()->SourceContainer() == ADisplayField->Container()))
        Fail("Wrong display field");
    // FDisplayFields stays empty here, and that is how DisplayField() knows it may answer.
    FDisplayField = ADisplayField;
    FFields = {ADisplayField};
}

TfrmMultiselectWrapper::TfrmMultiselectWrapper(QWidget *AOwner, TbuRecordSet *ARecords, const QString &ADisplayFields,
                                               const QString &NullCaption, bool ATristate)
    : QWidget(AOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    Init(AOwner, ARecords, NullCaption, ATristate);
    // The delimiter joins the non-empty field texts in GetDisplayText.
    FDelimiter = u' ';
    FDisplayFields = ADisplayFields;
    // Names are separated by semicolons and may stand in single quotes: "name; 'code'" gives name
    // and code. A name the record set does not know is skipped without an error.
    for (QString N : ADisplayFields.split(u';', Qt::SkipEmptyParts)) {
        N = N.trimmed();
        if (N.size() >= 2 && N.startsWith(u'\'') && N.endsWith(u'\''))
            N = N.mid(1, N.size() - 2);
        if (TbuField *F = ARecords->Fields()->FindField(N))
            FFields.push_back(F);
    }
}

void TfrmMultiselectWrapper::Init(QWidget *AOwner, TbuRecordSet *ARecords, const QString &NullCaption, bool ATristate)
{
    if (!ARecords)
        Fail("Wrong container");
    FOwner = AOwner;
    FRecords = ARecords;
    FNullCaption = NullCaption;
    FCheckType = ATristate ? ctTriStateCheckBox : ctCheckBox;
    TbuDataContainer *C = ARecords->Container();
    // The key for the saved size and ids is the owner's section, "\MW" and the container's name.
    // Two lists for which these parts are equal share one saved state.
    FRegName = (AOwner ? ComponentSectionName(AOwner) : QString()) + QStringLiteral("\\MW") + (C ? C->Name() : QString());
    // Creates vstItems, which the lines below already use.
    BuildDesign();
    vstItems->SetAutoTristateTracking(ATristate);
    // A container that names both its key and its parent key is shown as a tree without the caller
    // asking for it. Nothing is built yet, because the widget is not visible; Show does that.
    if (C && !C->SelfRefKey().isEmpty() && !C->SelfRefParKey().isEmpty())
        SetSelfTreeFields(C->SelfRefKey(), C->SelfRefParKey(), false);
    // The program's end closes a list that is still open.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { hide(); });
}

TfrmMultiselectWrapper::~TfrmMultiselectWrapper()
{
    // The list can be destroyed while Show still waits in its loop. Quitting lets that call
    // return, and its QPointer then tells it to touch no member.
    if (FWaitLoop)
        FWaitLoop->quit();
    Unhook();
    CallBack = nullptr;
    OnChange = nullptr;
}

void TfrmMultiselectWrapper::BuildDesign()
{
    setObjectName(QStringLiteral("frmMultiselectWrapper"));
    resize(187, 267);
    setMinimumSize(189, 140);
    auto *L = new QVBoxLayout(this);
    L->setContentsMargins(1, 1, 1, 1);
    L->setSpacing(0);
    // Only an action given a key is added to the widget itself. The shortcut context lets F3 work
    // while the focus is in the tree or in the search line.
    const auto Act = [this](QAction *&A, const char *Name, const QString &Text, const QKeySequence &Key = {}) {
        A = new QAction(Text, this);
        A->setObjectName(QString::fromLatin1(Name));
        A->setToolTip(Text);
        if (!Key.isEmpty()) {
            A->setShortcut(Key);
            A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(A);
        }
    };
    Act(acOk, "acOk", QStringLiteral("ОК"));
    Act(acCancel, "acCancel", QStringLiteral("Отмена"));
    Act(acSearchPanel, "acSearchPanel", QStringLiteral("Панель поиска"), QKeySequence(Qt::Key_F3));
    Act(acFilter, "acFilter", QStringLiteral("Фильтровать"));
    Act(acFindNext, "acFindNext", QStringLiteral("Найти далее"));
    Act(acFindPrev, "acFindPrev", QStringLiteral("Найти предыдущее"));
    Act(acFindClose, "acFindClose", QStringLiteral("Закрыть панель поиска"));
    Act(acCheck, "acCheck", QStringLiteral("Отметить"));
    Act(acClear, "acClear", QStringLiteral("Снять отметку"));
    Act(acDefault, "acDefault", QStringLiteral("Снять отметку"));
    Act(acInvert, "acInvert", QStringLiteral("Инвертировать"));
    acSearchPanel->setCheckable(true);
    acFilter->setCheckable(true);
    acFilter->setChecked(true);

    tbSearch = new QToolBar(this);
    tbSearch->setObjectName(QStringLiteral("tbSearch"));
    tbSearch->addAction(acFilter);
    edSearch = new QLineEdit(tbSearch);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    tbSearch->addWidget(edSearch);
    tbSearch->addAction(acFindNext);
    tbSearch->addAction(acFindPrev);
    tbSearch->addAction(acFindClose);
    tbSearch->setVisible(false);
    L->addWidget(tbSearch);

    vstItems = new TVirtualStringTree(this);
    vstItems->setObjectName(QStringLiteral("vstItems"));
    vstItems->setFrameShape(QFrame::NoFrame);
    // Every node reserves room for one TItemData, which CheckContainer fills right after adding
    // the node.
    vstItems->SetNodeDataSize(int(sizeof(TItemData)));
    vstItems->SetMiscOptions(vstItems->MiscOptions() | toCheckSupport);
    vstItems->SetSelectionOptions(vstItems->SelectionOptions() | toMultiSelect | toFullRowSelect);
    vstItems->OnGetText = [this](PVirtualNode N, TColumnIndex, TVSTTextType T, QString &S) {
        if (T == ttNormal)
            S = GetDisplayText(NodeRecord(N));
    };
    // The state proposed by the tree is replaced only for a user's click. While ApplyChecks or
    // ApplyToSelection sets states, the flags let the given state through; otherwise a node meant
    // to become checked would merely move one step in the cycle.
    vstItems->OnChecking = [this](PVirtualNode N, TCheckState &New, bool &) {
        // A click in three-state mode cycles through the three states.
        if (!FBuilding && !FExecuteActionFlag && Tristate())
            New = NextCheckState(vstItems->CheckState(N));
    };
    vstItems->OnChecked = [this](PVirtualNode N) { NodeChecked(N); };
    vstItems->OnBeforeCellPaint = [this](QPainter &P, PVirtualNode N, TColumnIndex, TVTCellPaintMode M, QRect R, QRect &) {
        // The null item stands out in light green.
        if (M == cpmPaint && IsNullNode(N))
            P.fillRect(R, QColor(221, 255, 221));
    };
    vstItems->OnDblClick = [this] {
        PVirtualNode N = vstItems->FocusedNode();
        if (!N)
            return;
        // With nothing selected, ApplyToSelection works on all nodes, so this resets the whole
        // list before the one focused node is checked.
        vstItems->ClearSelection();
        ApplyToSelection(Tristate() ? csMixedNormal : csUncheckedNormal, false);
        // Stops OnChecking from cycling the state; OnChecked still runs, so NodeChecked records
        // the node in FCheckedList.
        FExecuteActionFlag = true;
        vstItems->SetCheckState(N, csCheckedNormal);
        FExecuteActionFlag = false;
        acOk->trigger();
    };
    vstItems->installEventFilter(this);
    L->addWidget(vstItems, 1);

    auto *Bottom = new QHBoxLayout;
    Bottom->setContentsMargins(0, 0, 0, 0);
    auto *tbChecks = new QToolBar(this);
    tbChecks->setObjectName(QStringLiteral("TBXToolbar1"));
    for (QAction *A : {acCheck, acClear, acDefault, acInvert})
        tbChecks->addAction(A);
    auto *tbButtons = new QToolBar(this);
    tbButtons->setObjectName(QStringLiteral("TBXToolbar2"));
    tbButtons->addAction(acOk);
    tbButtons->addAction(acCancel);
    tbButtons->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Bottom->addWidget(tbChecks);
    Bottom->addStretch(1);
    Bottom->addWidget(tbButtons);
    L->addLayout(Bottom);

    auto *Menu = new QMenu(this);
    Menu->addSeparator();
    for (QAction *A : {acCheck, acClear, acDefault, acInvert})
        Menu->addAction(A);
    Menu->addSeparator();
    Menu->addAction(acSearchPanel);
    vstItems->SetPopupMenu(Menu);

    connect(acCheck, &QAction::triggered, this, Guarded([this](auto &&...) { ApplyToSelection(csCheckedNormal, false); }));
    connect(acClear, &QAction::triggered, this, Guarded([this](auto &&...) { ApplyToSelection(csUncheckedNormal, false); }));
    connect(acDefault, &QAction::triggered, this, Guarded([this](auto &&...) { ApplyToSelection(csMixedNormal, false); }));
    connect(acInvert, &QAction::triggered, this, Guarded([this](auto &&...) { ApplyToSelection(csUncheckedNormal, true); }));
    // In single mode there are no check boxes, so the list is filled from the selection at this
    // point. No selection gives an empty list, while the selected null item gives a list with one
    // nullptr.
    connect(acOk, &QAction::triggered, this, Guarded([this](auto &&...) {
                Unhook();
                FAccepted = true;
                if (!FMultiSelect) {
                    PVirtualNode N = vstItems->GetFirstSelected();
                    FCheckedList.clear();
                    if (N)
                        FCheckedList.push_back(NodeRecord(N));
                }
                hide();
            }));
    // Goes back to the lists as they were when the list was shown. FAccepted must be false before
    // hide(), because hideEvent runs inside that call and reads it to decide about OnChange.
    connect(acCancel, &QAction::triggered, this, Guarded([this](auto &&...) {
                Unhook();
                FAccepted = false;
                FCheckedList = FOldCheckedList;
                FUnCheckedList = FOldUnCheckedList;
                ApplyChecks();
                hide();
            }));
    connect(acSearchPanel, &QAction::toggled, this, [this](bool On) {
        tbSearch->setVisible(On);
        if (On) {
            edSearch->setFocus();
        } else {
            // Clearing the text raises textChanged. With the filter on, ApplySearch then shows all
            // nodes again, since an empty text matches everything.
            edSearch->clear();
            vstItems->setFocus();
        }
    });
    connect(acFindClose, &QAction::triggered, this, [this] { acSearchPanel->setChecked(false); });
    connect(acFindNext, &QAction::triggered, this, [this] { FindMatch(true); });
    connect(acFindPrev, &QAction::triggered, this, [this] { FindMatch(false); });
    connect(acFilter, &QAction::toggled, this, [this] { ApplySearch(); });
    connect(edSearch, &QLineEdit::textChanged, this, [this] { ApplySearch(); });
    edSearch->installEventFilter(this);
    // Replaces the texts given above with those for the current mode and selection.
    UpdateActionCaptions();
}

// ======================================================================== properties

TbuField *TfrmMultiselectWrapper::DisplayField() const
{
    // With several display fields there is no single one to return, so the call throws instead of
    // giving back one that was not set.
    if (!FDisplayFields.isEmpty())
        Fail("You are using multifield wrapper. Use DisplayFields property.");
    return FDisplayField;
}

// An empty caption means there is no null item. A hidden list needs no rebuild here, as Show calls
// CheckContainer anyway.
void TfrmMultiselectWrapper::SetNullCaption(const QString &Value)
{
    FNullCaption = Value;
    if (isVisible())
        CheckContainer();
}

// Single mode takes away the check boxes, the multiple selection and the check actions together;
// the choice then comes from the selected node when OK is pressed. The reset action also needs
// three-state mode, the only one in which it means anything.
void TfrmMultiselectWrapper::SetMultiSelect(bool Value)
{
    FMultiSelect = Value;
    const TVTOptions S = vstItems->SelectionOptions();
    vstItems->SetSelectionOptions(Value ? S | toMultiSelect : S & ~toMultiSelect);
    const TVTOptions M = vstItems->MiscOptions();
    vstItems->SetMiscOptions(Value ? M | toCheckSupport : M & ~toCheckSupport);
    for (QAction *A : {acCheck, acClear, acDefault, acInvert})
        A->setVisible(Value && (A != acDefault || Tristate()));
}

// Keeps a list free of duplicates, on which the counts in GetCaption and FormatSQLWhere rely. R
// may be nullptr, which stands for the null item.
void TfrmMultiselectWrapper::AddUnique(std::vector<TbuRecord> &L, TbuRecord R)
{
    if (std::find(L.begin(), L.end(), R) == L.end())
        L.push_back(R);
}

void TfrmMultiselectWrapper::Remove(std::vector<TbuRecord> &L, TbuRecord R)
{
    L.erase(std::remove(L.begin(), L.end(), R), L.end());
}

// Takes the list as it is, duplicates included, and calls neither CallBack nor OnChange. In
// three-state mode FUnCheckedList is left alone; a record in both lists is shown as checked,
// because ApplyChecks looks in FCheckedList first.
void TfrmMultiselectWrapper::SetCheckedList(const std::vector<TbuRecord> &Value)
{
    FCheckedList = Value;
    ApplyChecks();
}

void TfrmMultiselectWrapper::SetUnCheckedList(const std::vector<TbuRecord> &Value)
{
    // In two-state mode a record is either in FCheckedList or simply not checked, so a separate
    // list of excluded records has no meaning.
    if (!Tristate())
        Fail("Tristate needed");
    FUnCheckedList = Value;
    ApplyChecks();
}

// Calls CallBack, so an attached button gets its new caption, but not OnChange.
void TfrmMultiselectWrapper::ClearChecks()
{
    FCheckedList.clear();
    FUnCheckedList.clear();
    ApplyChecks();
    DoCallBack();
}

// Copies the lists into the nodes, one way only: FBuilding makes NodeChecked ignore the changes,
// which would otherwise edit the lists being read. In three-state mode a record in neither list
// becomes mixed; in two-state mode it becomes unchecked.
void TfrmMultiselectWrapper::ApplyChecks()
{
    FBuilding = true;
    for (PVirtualNode N = vstItems->GetFirstNoInit(); N; N = vstItems->GetNextNoInit(N)) {
        if (vstItems->CheckType(N) == ctNone)
            continue;
        const TbuRecord R = NodeRecord(N);
        const bool In = std::find(FCheckedList.begin(), FCheckedList.end(), R) != FCheckedList.end();
        TCheckState S = In ? csCheckedNormal : csUncheckedNormal;
        if (Tristate() && !In)
            S = std::find(FUnCheckedList.begin(), FUnCheckedList.end(), R) != FUnCheckedList.end() ? csUncheckedNormal
                                                                                                  : csMixedNormal;
        // With tracking on, setting one node could change its parent or children and overwrite
        // states taken from the lists. It is switched off around the call and put back as it was.
        const bool Tracking = vstItems->AutoTristateTracking();
        vstItems->SetAutoTristateTracking(false);
        vstItems->SetCheckState(N, S);
        vstItems->SetAutoTristateTracking(Tracking);
    }
    FBuilding = false;
}

// ======================================================================== nodes

void TfrmMultiselectWrapper::SetSelfTreeFields(const QString &AIDFieldName, const QString &AParentIDFieldName,
                                               bool ARecordsIsSorted)
{
    // Only the names are kept; IsSelfTree looks the fields up again at each rebuild.
    FSelfIDFieldName = AIDFieldName;
    FSelfParentIDFieldName = AParentIDFieldName;
    FSelfTreeRecordsIsSorted = ARecordsIsSorted;
    if (isVisible())
        CheckContainer();
}

// Besides answering, this refreshes FSelfIDField and FSelfParentIDField, which CheckContainer uses
// right afterwards, and sets the root lines. Both fields must be found; with one missing the
// records are shown as a flat list.
bool TfrmMultiselectWrapper::IsSelfTree()
{
    FSelfIDField = FSelfIDFieldName.isEmpty() ? nullptr : FRecords->Fields()->FindField(FSelfIDFieldName);
    FSelfParentIDField = FSelfParentIDFieldName.isEmpty() ? nullptr : FRecords->Fields()->FindField(FSelfParentIDFieldName);
    const bool Tree = FSelfIDField && FSelfParentIDField;
    TVTOptions P = vstItems->PaintOptions();
    vstItems->SetPaintOptions(Tree ? P | toShowRoot : P & ~toShowRoot);
    // A parent node here is a record with a check of its own, so its state must not be derived
    // from its children.
    if (Tree)
        vstItems->SetAutoTristateTracking(false);
    return Tree;
}

// Returns nullptr for the null item as well as for no node; use IsNullNode where the difference
// matters.
TbuRecord TfrmMultiselectWrapper::NodeRecord(PVirtualNode Node)
{
    auto *D = Node ? vstItems->GetNodeData<TItemData>(Node) : nullptr;
    return D ? D->Rec : nullptr;
}

bool TfrmMultiselectWrapper::IsNullNode(PVirtualNode Node)
{
    auto *D = Node ? vstItems->GetNodeData<TItemData>(Node) : nullptr;
    return D && D->Null;
}

// Rebuilds all nodes from the record set. Node pointers held from before are invalid afterwards,
// but the choice is kept, since ApplyChecks restores it from the lists at the end.
void TfrmMultiselectWrapper::CheckContainer()
{
    FBuilding = true;
    vstItems->BeginUpdate();
    vstItems->Clear();
    const auto Add = [&](PVirtualNode Parent, TbuRecord R, bool Null) {
        PVirtualNode N = vstItems->AddChild(Parent);
        *vstItems->GetNodeData<TItemData>(N) = {R, Null};
        return N;
    };
    // The null item comes first, so it has index 0 at the top level.
    if (!FNullCaption.isEmpty())
        Add(nullptr, nullptr, true);
    if (IsSelfTree()) {
        // Each record under the node of its parent; a missing parent puts it at the top.
        QHash<QString, PVirtualNode> ById;
        std::vector<TbuRecord> Pending(FRecords->begin(), FRecords->end());
        // Parents before their children, whatever order the records come in.
        bool Progress = true;
        // Each pass places the records whose parent already has a node and defers the rest. With 3
        // (parent 2), 2 (parent 1) and 1 in this order, the first pass places 1, the second 2 and
        // the third 3. A pass that places nothing ends the loop, otherwise a cycle would keep it
        // running forever.
        while (!Pending.empty() && Progress) {
            Progress = false;
            std::vector<TbuRecord> Next;
            for (TbuRecord R : Pending) {
                const bool HasParent = !FSelfParentIDField->IsNull(R);
                const QString Pid = HasParent ? FSelfParentIDField->AsString(R) : QString();
                // Ids are compared as text. X != R keeps a record that names itself as its parent
                // from waiting for itself; it counts as having no parent and goes to the top.
                const bool ParentListed = HasParent && std::any_of(FRecords->begin(), FRecords->end(), [&](TbuRecord X) {
                                              return X != R && FSelfIDField->AsString(X) == Pid;
                                          });
                if (ParentListed && !ById.contains(Pid)) {
                    Next.push_back(R);
                    continue;
                }
                PVirtualNode N = Add(ParentListed ? ById.value(Pid) : nullptr, R, false);
                // If two records have the same id, the later one replaces the earlier in the map,
                // and children placed after that go under it.
                ById.insert(FSelfIDField->AsString(R), N);
                Progress = true;
            }
            Pending.swap(Next);
        }
        // Records below a cycle are still waiting too, so they also land here, at the top level
        // and not under their parents.
        for (TbuRecord R : Pending) // a cycle: shown at the top
            Add(nullptr, R, false);
    } else {
        for (TbuRecord R : *FRecords)
            Add(nullptr, R, false);
    }
    // Check boxes; the classifier tree shows none on groups whose parent does not allow them.
    TbuDataContainer *C = FRecords->Container();
    // Only the container named "classifiers", in any letter case, gets the rule about groups. In
    // other containers every node has a check box.
    const bool Classifiers = C && C->Name().compare(QLatin1String("classifiers"), Qt::CaseInsensitive) == 0;
    TbuField *Disjoint = Classifiers ? FRecords->Fields()->FindField(u"disjoint_childs") : nullptr;
    const std::function<void(PVirtualNode, bool)> Walk = [&](PVirtualNode Parent, bool ParentFlag) {
        for (PVirtualNode N = vstItems->GetFirstChildNoInit(Parent); N; N = vstItems->GetNextSibling(N)) {
            TbuRecord R = NodeRecord(N);
            // The node's own flag decides about its children, not about itself. Without the field,
            // or for the null item, the parent's flag is passed on.
            const bool Flag = Disjoint && R ? Disjoint->GetAsBool(R) : ParentFlag;
            // The walk starts with false, so a top-level group with children has no box. A group
            // below it has one only if its parent's flag is set. Leaves keep their box in either
            // case. Groups without a box are expanded to bring the items that can be checked into
            // view.
            if (Classifiers && vstItems->ChildCount(N) > 0 && !ParentFlag) {
                vstItems->SetCheckType(N, ctNone);
                vstItems->SetExpanded(N, true);
            } else {
                vstItems->SetCheckType(N, FCheckType);
            }
            Walk(N, Flag);
        }
    };
    Walk(nullptr, false);
    vstItems->EndUpdate();
    FBuilding = false;
    // Has to follow the walk, because ApplyChecks skips nodes whose check type is ctNone.
    ApplyChecks();
}

// Searches all depths below Parent, or the whole tree without one. The walk goes in tree order, so
// the first node outside Parent ends it. A null ARecord finds the null item and no other node.
PVirtualNode TfrmMultiselectWrapper::FindNode(TbuRecord ARecord, PVirtualNode Parent)
{
    for (PVirtualNode N = Parent ? vstItems->GetFirstChildNoInit(Parent) : vstItems->GetFirstNoInit();
         N && (!Parent || vstItems->HasAsParent(N, Parent)); N = vstItems->GetNextNoInit(N))
        if (NodeRecord(N) == ARecord && (ARecord || IsNullNode(N)))
            return N;
    return nullptr;
}

// Counts direct children only, from 0. An index past the end gives nullptr, and a negative one
// gives the first child.
PVirtualNode TfrmMultiselectWrapper::GetNodeByIndex(int Index, PVirtualNode Parent)
{
    PVirtualNode N = vstItems->GetFirstChildNoInit(Parent);
    for (int i = 0; N && i < Index; ++i)
        N = vstItems->GetNextSibling(N);
    return N;
}

// ======================================================================== checks

TCheckState TfrmMultiselectWrapper::NextCheckState(TCheckState S) const
{
    // The three-state cycle is unchecked, mixed, checked, unchecked. OnChecking, the space key and
    // the invert action all step through it here.
    if (Tristate()) {
        if (IsChecked(S))
            return csUncheckedNormal;
        if (IsMixedState(S))
            return csCheckedNormal;
        return csMixedNormal;
    }
    return IsChecked(S) ? csUncheckedNormal : csCheckedNormal;
}

// Runs for clicks and for ApplyToSelection alike; only FBuilding holds it back.
void TfrmMultiselectWrapper::NodeChecked(PVirtualNode Node)
{
    if (FBuilding || vstItems->CheckType(Node) == ctNone)
        return;
    const TbuRecord R = NodeRecord(Node);
    const TCheckState S = vstItems->CheckState(Node);
    // Taking the record out of one list before adding it to the other keeps the two disjoint. The
    // mixed state is stored as absence from both, which is how ApplyChecks reads it back.
    if (Tristate()) {
        if (IsChecked(S)) {
            Remove(FUnCheckedList, R);
            AddUnique(FCheckedList, R);
        } else if (IsMixedState(S)) {
            Remove(FCheckedList, R);
            Remove(FUnCheckedList, R);
        } else {
            Remove(FCheckedList, R);
            AddUnique(FUnCheckedList, R);
        }
    } else if (IsChecked(S)) {
        AddUnique(FCheckedList, R);
    } else {
        Remove(FCheckedList, R);
    }
    UpdateActionCaptions();
}

// Works on the selected nodes or, with none selected, on all of them, including those hidden by
// the search filter. With Invert the State argument is not used; each node moves one step by
// NextCheckState.
void TfrmMultiselectWrapper::ApplyToSelection(TCheckState State, bool Invert)
{
    std::vector<PVirtualNode> Nodes = vstItems->GetSortedSelection();
    if (Nodes.empty())
        for (PVirtualNode N = vstItems->GetFirstNoInit(); N; N = vstItems->GetNextNoInit(N))
            Nodes.push_back(N);
    FExecuteActionFlag = true;
    for (PVirtualNode N : Nodes)
        if (vstItems->CheckType(N) != ctNone)
            vstItems->SetCheckState(N, Invert ? NextCheckState(vstItems->CheckState(N)) : State);
    FExecuteActionFlag = false;
}

// The texts say whether an action will hit the selection or everything, matching the choice
// ApplyToSelection makes.
void TfrmMultiselectWrapper::UpdateActionCaptions()
{
    const bool Sel = vstItems->SelectedCount() > 0;
    const auto Set = [](QAction *A, const QString &T) {
        A->setText(T);
        A->setToolTip(T);
    };
    if (Tristate()) {
        Set(acCheck, Sel ? QStringLiteral("Отметить выделенные") : QStringLiteral("Отметить все"));
        Set(acClear, Sel ? QStringLiteral("Снять отметку с выделенных") : QStringLiteral("Снять отметку со всех"));
        Set(acDefault, Sel ? QStringLiteral("Сбросить выделенные") : QStringLiteral("Сбросить все"));
        Set(acInvert, QStringLiteral("Переключить"));
    } else {
        Set(acCheck, Sel ? QStringLiteral("Включить выделенные") : QStringLiteral("Включить все"));
        Set(acClear, Sel ? QStringLiteral("Исключить выделенные") : QStringLiteral("Исключить все"));
        Set(acInvert, QStringLiteral("Инвертировать"));
    }
    acDefault->setVisible(FMultiSelect && Tristate());
}

// ======================================================================== texts

QString TfrmMultiselectWrapper::GetDisplayText(TbuRecord R)
{
    // A null record is the null item, so the null caption is its text.
    if (!R)
        return FNullCaption;
    if (FFields.size() == 1)
        return FFields[0]->AsDisplay(R);
    // Empty parts are left out so that no double delimiters appear: "A", "" and "B" joined by a
    // space give "A B".
    QStringList Parts;
    for (TbuField *F : FFields)
        if (const QString S = F->AsDisplay(R); !S.isEmpty())
            Parts << S;
    return Parts.join(FDelimiter);
}

void TfrmMultiselectWrapper::GetCaption(QString &Caption, QString &Hint)
{
    // The null item counts as one more entry: 5 records with a null caption make n = 6, so all six
    // must be checked for the "all" text.
    const qint64 n = qint64(FRecords->RecordCount()) + (FNullCaption.isEmpty() ? 0 : 1);
    // In two-state mode the unchecked count is taken as 0, whatever FUnCheckedList holds.
    const qint64 c = qint64(FCheckedList.size()), u = Tristate() ? qint64(FUnCheckedList.size()) : 0;
    const auto Records = [](qint64 Count) {
        return FormatPlural(QStringLiteral("( %d запис%s )"), Count, QStringLiteral("ей"), QStringLiteral("ь"),
                            QStringLiteral("и"));
    };
    Hint.clear();
    // With FZeroIsAll an untouched list also reads as "all". An empty list without a null item
    // does so too, since c and n are both 0.
    if ((FZeroIsAll && c == 0 && u == 0) || c == n) {
        Caption = Hint = QStringLiteral("( все )");
        return;
    }
    // Two checked and one unchecked give "2 / 1"; one unchecked alone gives "[-] " and its display
    // text. The hint then spells out both counts on separate lines, or repeats the caption when
    // both are 0.
    if (u > 0 && c == 0)
        Caption = QStringLiteral("[-] ") + (u == 1 ? GetDisplayText(FUnCheckedList.front()) : Records(u));
    else if (u > 0)
        Caption = QStringLiteral("%1 / %2").arg(c).arg(u);
    else if (c == 1)
        Caption = GetDisplayText(FCheckedList.front());
    else
        Caption = Records(c);
    QStringList H;
    if (c > 0)
        H << QStringLiteral("Выбрано: %1").arg(c);
    if (u > 0)
        H << QStringLiteral("Исключено: %1").arg(u);
    Hint = H.isEmpty() ? Caption : H.join(u'\n');
}

QString TfrmMultiselectWrapper::ValueLiteral(TbuField *F, TbuRecord R)
{
    // The value itself, never its display text: a text of the user's locale or a formatted
    // number is not what the column holds.
    TbuDBConnection *Conn = FRecords->Container() ? FRecords->Container()->DBConnection() : nullptr;
    if (F->IsNull(R))
        return QStringLiteral("null");
    switch (F->DataType()) {
    // The connection formats the text where there is one, so the literal follows its rules;
    // otherwise plain quote doubling has to do.
    case ftuString: case ftuChar: case ftuWideString: case ftuCLOB: {
        const QString S = F->GetAsWString(R);
        return Conn ? Conn->FormatString(S) : QuoteText(S);
    }
    case ftuDate: case ftuTime: case ftuDateTime:
        if (Conn)
            return Conn->FormatDateTime(F->GetAsDateTime(R), F->DataType() != ftuDate, false);
        return QuoteText(F->AsString(R));
    case ftuInteger: case ftuInt64: case ftuBoolean:
        return QString::number(F->GetAsInt64(R));
    case ftuFloat: case ftuCurrency:
        // Without a connection, 17 significant digits are enough to bring a double back unchanged,
        // and QString::number writes a point whatever the user's locale.
        return Conn ? Conn->FormatFloat(F->GetAsFloat(R)) : QString::number(F->GetAsFloat(R), 'g', 17);
    default: {
        const QVariant V = F->GetAsVariant(R);
        return Conn ? Conn->FormatValue(V, true) : QuoteText(V.toString());
    }
    }
}

// Builds a condition from FCheckedList alone; FUnCheckedList plays no part. An empty result means
// no condition and comes both from nothing checked and, with SkipIfAllChecked, from all records
// checked. LookupIdField takes precedence over FIdField as the source of values.
QString TfrmMultiselectWrapper::FormatSQLWhere(const QString &AIdField, TbuField *LookupIdField, bool SkipIfAllChecked,
                                               bool NeedBrackets)
{
    TbuField *F = LookupIdField ? LookupIdField : FIdField;
    const qsizetype c = qsizetype(FCheckedList.size());
    // Only records make "everything": the null entry checked beside all but one record still
    // leaves that record out.
    const qsizetype Records = c - std::count(FCheckedList.begin(), FCheckedList.end(), nullptr);
    // With 10 records, the null entry and 9 records make c = 10 but Records = 9, so a condition is
    // still written. This return comes before the field check, so an empty result needs no id
    // field.
    if (c == 0 || (SkipIfAllChecked && Records >= qsizetype(FRecords->RecordCount())))
        return QString();
    if (!F)
        Fail("Wrong id field");
    bool HasNull = false;
    QStringList Values;
    for (TbuRecord R : FCheckedList) {
        if (!R)
            HasNull = true;
        else
            Values << ValueLiteral(F, R);
    }
    QString S;
    bool Joined = false;
    if (c == 1) {
        // Without a null entry the one checked item has given exactly one value, so front() is
        // valid.
        S = HasNull ? AIdField + QStringLiteral(" is null") : AIdField + QStringLiteral(" = ") + Values.front();
    } else {
        if (!Values.isEmpty())
            S = AIdField + QStringLiteral(" in (") + Values.join(u',') + u')';
        // A null never matches "in", so it needs its own test. Ids 5 and 7 with the null entry
        // give (id in (5,7) or id is null).
        if (HasNull) {
            S = S.isEmpty() ? AIdField + QStringLiteral(" is null") : S + QStringLiteral(" or ") + AIdField + QStringLiteral(" is null");
            Joined = !Values.isEmpty();
        }
    }
    // The "or" form gets brackets even when they were not asked for; otherwise a following "and"
    // would bind to its last part only.
    if (!S.isEmpty() && (NeedBrackets || Joined))
        S = u'(' + S + u')';
    return S;
}

// ======================================================================== saved ids

QString TfrmMultiselectWrapper::IdText(TbuRecord R) { return R ? FIdField->AsString(R) : QStringLiteral("null"); }

// Switching this on reads the saved ids at once and so may replace the current choice.
void TfrmMultiselectWrapper::SetSaveLoadIDs(bool Value)
{
    FSaveLoadIDs = Value;
    if (Value)
        ReLoadIDs();
}

void TfrmMultiselectWrapper::ReLoadIDs()
{
    // LoadState reads the ids once; clearing the flag makes it read them again.
    FIDsLoaded = false;
    LoadState();
}

// The size is read on every call, the ids only the first time, so a second Show does not overwrite
// a choice made since. While FIdField is not set the flag stays false, and a later call tries
// again.
void TfrmMultiselectWrapper::LoadState()
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (Cfg) {
        resize(Cfg->ReadInteger(FRegName, QStringLiteral("Width"), 250), Cfg->ReadInteger(FRegName, QStringLiteral("Height"), 300));
    }
    if (!FSaveLoadIDs || FIDsLoaded || !FIdField || !Cfg)
        return;
    // Set before the callbacks below, so that one leading back into this method does not read the
    // ids a second time.
    FIDsLoaded = true;
    // Ids are separated by semicolons and may be quoted. With a null caption set and no record 9
    // any more, "7;null;9" gives record 7 and the null item.
    const auto Read = [&](const QString &Key, std::vector<TbuRecord> &List) {
        List.clear();
        for (QString T : Cfg->ReadWString(FRegName, Key, QString()).split(u';')) {
            T = T.trimmed();
            if (T.size() >= 2 && T.startsWith(u'\'') && T.endsWith(u'\''))
                T = T.mid(1, T.size() - 2);
            if (T.isEmpty())
                continue;
            if (T.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
                // Without a null caption the list has no null item, so a saved null is dropped.
                if (!FNullCaption.isEmpty())
                    AddUnique(List, nullptr);
                continue;
            }
            // An id no longer in the record set is dropped.
            for (TbuRecord R : *FRecords)
                if (FIdField->AsString(R) == T) {
                    AddUnique(List, R);
                    break;
                }
        }
    };
    Read(QStringLiteral("Checked"), FCheckedList);
    if (Tristate())
        Read(QStringLiteral("UnChecked"), FUnCheckedList);
    ApplyChecks();
    DoCallBack();
    if (OnChange)
        OnChange(this);
}

// Called from hideEvent, so the size is saved after Cancel as well; the lists have been put back
// by then.
void TfrmMultiselectWrapper::SaveState()
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!Cfg)
        return;
    Cfg->WriteInteger(FRegName, QStringLiteral("Width"), width());
    Cfg->WriteInteger(FRegName, QStringLiteral("Height"), height());
    if (!FSaveLoadIDs || !FIdField)
        return;
    // In tree order, as the list shows them.
    const auto Ids = [&](const std::vector<TbuRecord> &List) {
        QStringList Out;
        for (PVirtualNode N = vstItems->GetFirstNoInit(); N; N = vstItems->GetNextNoInit(N)) {
            const TbuRecord R = NodeRecord(N);
            // The null item is saved as "null", the word LoadState looks for. IsNullNode makes
            // sure that a node without a record is matched to a nullptr in the list only if it
            // really is that item.
            if ((R || IsNullNode(N)) && std::find(List.begin(), List.end(), R) != List.end())
                Out << IdText(R);
        }
        return Out.join(u';');
    };
    if (FMultiSelect) {
        Cfg->WriteWString(FRegName, QStringLiteral("Checked"), Ids(FCheckedList));
        if (Tristate())
            Cfg->WriteWString(FRegName, QStringLiteral("UnChecked"), Ids(FUnCheckedList));
    } else {
        // In single mode anything but exactly one entry is saved as an empty text, which loads as
        // no choice.
        Cfg->WriteWString(FRegName, QStringLiteral("Checked"), FCheckedList.size() == 1 ? IdText(FCheckedList.front()) : QString());
    }
}

// ======================================================================== showing

void TfrmMultiselectWrapper::Show(QWidget *AlignControl)
{
    if (!AlignControl)
        return;
    // When the click that reaches this control also deactivates the list, changeEvent hides it but
    // leaves FHookControl set. Returning here then keeps that same click from opening the list
    // again.
    if (FHookControl == AlignControl) {
        // A second click on the same control closes the list.
        Unhook();
        return;
    }
    FHookControl = AlignControl;
    AlignControl->installEventFilter(this);
    const QRect R(AlignControl->mapToGlobal(QPoint(0, 0)), AlignControl->size());
    Show(R);
    // Waits in an event loop that ends when the list hides, its owner goes or the program quits.
    QEventLoop Loop;
    // The list may be deleted while the loop runs, so it is watched from outside.
    QPointer<TfrmMultiselectWrapper> Self(this);
    const auto Quit = [&Loop] { Loop.quit(); };
    QMetaObject::Connection Hidden = connect(this, &QObject::destroyed, &Loop, Quit);
    QMetaObject::Connection Owner;
    if (FOwner)
        Owner = connect(FOwner, &QObject::destroyed, &Loop, Quit);
    QMetaObject::Connection AppQuit = connect(qApp, &QCoreApplication::aboutToQuit, &Loop, Quit);
    FWaitLoop = &Loop;
    // A quit before exec() has no effect, so entering the loop with the list already hidden could
    // leave it without an end.
    if (isVisible())
        Loop.exec();
    // The static disconnect needs only the connection handles, so it works even if the list is
    // gone. It must come before the local loop is left, and the check of Self before any member is
    // used.
    QObject::disconnect(Hidden);
    QObject::disconnect(Owner);
    QObject::disconnect(AppQuit);
    if (!Self)
        return;
    FWaitLoop = nullptr;
    if (AlignControl && FHookControl == AlignControl)
        AlignControl->update();
}

void TfrmMultiselectWrapper::Show(const QRect &AlignRect)
{
    FAnchors = {};
    const QScreen *Scr = QGuiApplication::screenAt(AlignRect.center());
    if (!Scr)
        Scr = QGuiApplication::primaryScreen();
    const QRect Work = Scr ? Scr->availableGeometry() : QRect(0, 0, 1024, 768);
    // Limits the list to half the work area in each direction and lifts a lower maximum height
    // left by an earlier call.
    setMaximumSize(Work.width() / 2, Work.height() / 2);
    // Applies the saved size, so it must come before W and H are taken.
    LoadState();
    int W = std::min(width(), maximumWidth()), H = std::min(height(), maximumHeight());
    int X = AlignRect.left(), Y = AlignRect.bottom() + 1;
    if (X < Work.left()) {
        X = Work.left();
        FAnchors |= akLeft;
    } else if (X + W > Work.right() + 1) {
        // QRect::right() is the last pixel inside, hence the + 1. On a work area 1024 wide, a
        // control at 900 and a list 250 wide give 1150, so X becomes 774.
        X = Work.right() + 1 - W;
        FAnchors |= akRight;
    }
    // Below the control is tried first, then above it. With a work area from 0 to 768, a control
    // from 580 to 600 and H = 300, the list would end at 901, so it goes above, at 280.
    if (Y + H <= Work.bottom() + 1) {
        FAnchors |= akTop;
    } else if (AlignRect.top() - H > Work.top()) {
        Y = AlignRect.top() - H;
        FAnchors |= akBottom;
    } else if (AlignRect.height() > Work.bottom() + 1 - Y) {
        Y = Work.top();
        H = AlignRect.height();
        FAnchors |= akTop;
    } else {
        // Neither side has room for the full height, so the list stays below and is cut to what is
        // left there.
        H = Work.bottom() + 1 - Y;
        setMaximumHeight(H);
        FAnchors |= akBottom;
    }
    setGeometry(X, Y, W, H);
    CheckContainer();
    // Taken after LoadState, so Cancel returns to the ids just loaded and not to the state before
    // them.
    FOldCheckedList = FCheckedList;
    FOldUnCheckedList = FUnCheckedList;
    FAccepted = true; // closing by a click elsewhere keeps the choice
    vstItems->ClearSelection();
    // In single mode the stored record is shown as the selection, which OK reads back.
    if (!FMultiSelect && !FCheckedList.empty())
        if (PVirtualNode N = FindNode(FCheckedList.front())) {
            vstItems->SetSelected(N, true);
            vstItems->SetFocusedNode(N);
            vstItems->ScrollIntoView(N, false);
        }
    acDefault->setVisible(FMultiSelect && Tristate());
    UpdateActionCaptions();
    show();
    raise();
    activateWindow();
    vstItems->setFocus();
}

void TfrmMultiselectWrapper::Unhook()
{
    if (FHookControl)
        FHookControl->removeEventFilter(this);
    FHookControl = nullptr;
}

void TfrmMultiselectWrapper::hideEvent(QHideEvent *E)
{
    // quit() only asks the loop to end, so everything below is done before the waiting Show goes
    // on. CallBack runs after Cancel too; OnChange runs only for an accepted choice.
    QWidget::hideEvent(E);
    if (FWaitLoop)
        FWaitLoop->quit();
    SaveState();
    DoCallBack();
    if (FAccepted && OnChange)
        OnChange(this);
}

void TfrmMultiselectWrapper::changeEvent(QEvent *E)
{
    // The test for a modal widget keeps the list open when a message box takes the activation.
    QWidget::changeEvent(E);
    // A click elsewhere closes the list and keeps the choice (OK was set when it was shown).
    if (E->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !QApplication::activeModalWidget())
        hide();
}

void TfrmMultiselectWrapper::DoCallBack()
{
    if (CallBack)
        CallBack(this);
}

bool TfrmMultiselectWrapper::eventFilter(QObject *O, QEvent *E)
{
    // With the list hidden, a key press or the mouse entering or leaving the control shows that
    // the closing click is over. Dropping the hook lets the next click open the list.
    if (O == FHookControl && !isVisible() &&
        (E->type() == QEvent::KeyPress || E->type() == QEvent::Enter || E->type() == QEvent::Leave))
        Unhook();
    if (O == vstItems && E->type() == QEvent::KeyPress) {
        auto *K = static_cast<QKeyEvent *>(E);
        if (K->key() == Qt::Key_Space && FMultiSelect) {
            PVirtualNode N = vstItems->GetFirstSelected();
            if (!N)
                N = vstItems->FocusedNode();
            if (N) {
                // The new state comes from the first selected node and is then applied to the
                // whole selection, so nodes with different states end up equal instead of being
                // flipped one by one.
                const TCheckState S = NextCheckState(vstItems->CheckState(N));
                (IsChecked(S) ? acCheck : IsMixedState(S) ? acDefault : acClear)->trigger();
            }
            return true;
        }
        // Typing in the tree starts a search. Opening the panel moves the focus to the search
        // line, but this key was sent to the tree, so its character is added by hand.
        if (!K->text().isEmpty() && K->text().at(0).isLetterOrNumber() && !(K->modifiers() & Qt::ControlModifier)) {
            acSearchPanel->setChecked(true);
            edSearch->setText(edSearch->text() + K->text());
            return true;
        }
    }
    if (O == edSearch && E->type() == QEvent::KeyPress) {
        auto *K = static_cast<QKeyEvent *>(E);
        // These keys are consumed here. Left alone, Enter could reach keyPressEvent and accept the
        // list, and Escape could cancel it instead of closing just the search panel.
        if (K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter || K->key() == Qt::Key_Down) {
            FindMatch(true);
            return true;
        }
        if (K->key() == Qt::Key_Up) {
            FindMatch(false);
            return true;
        }
        if (K->key() == Qt::Key_Escape) {
            acSearchPanel->setChecked(false);
            return true;
        }
    }
    return QWidget::eventFilter(O, E);
}

void TfrmMultiselectWrapper::keyPressEvent(QKeyEvent *E)
{
    if (E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter) {
        acOk->trigger();
        return;
    }
    if (E->key() == Qt::Key_Escape) {
        acCancel->trigger();
        return;
    }
    QWidget::keyPressEvent(E);
}

// ======================================================================== search

bool TfrmMultiselectWrapper::Matches(PVirtualNode Node) const
{
    const QString T = edSearch->text().toUpper();
    if (T.isEmpty())
        return true;
    const QString D = const_cast<TfrmMultiselectWrapper *>(this)->GetDisplayText(
                          const_cast<TfrmMultiselectWrapper *>(this)->NodeRecord(Node))
                          .toUpper();
    // A plain substring is tried first, so a literal * or ? in the display text can be found too.
    // Both sides are in upper case, which makes the search ignore case.
    if (D.contains(T))
        return true;
    if (!T.contains(u'*') && !T.contains(u'?'))
        return false;
    QString Rx;
    for (QChar C : T)
        Rx += C == u'*' ? QStringLiteral(".*") : C == u'?' ? QStringLiteral(".") : QRegularExpression::escape(QString(C));
    // A wildcard pattern must cover the whole text: A?C matches ABC but not XABC, for which *A?C
    // is needed.
    return QRegularExpression(QRegularExpression::anchoredPattern(Rx)).match(D).hasMatch();
}

void TfrmMultiselectWrapper::ApplySearch()
{
    // With the filter off, the search text serves only FindMatch and no node is hidden.
    if (!acFilter->isChecked())
        return;
    vstItems->BeginUpdate();
    for (PVirtualNode N = vstItems->GetFirstNoInit(); N; N = vstItems->GetNextNoInit(N))
        vstItems->SetVisible(N, Matches(N));
    vstItems->EndUpdate();
    PVirtualNode F = vstItems->FocusedNode();
    // If the filter has hidden the focused node, the focus moves to the next visible one, else to
    // the previous. With none left, only the selection is cleared.
    if (F && !vstItems->IsFullyVisible(F)) {
        PVirtualNode To = vstItems->GetNextVisible(F);
        if (!To)
            To = vstItems->GetPreviousVisible(F);
        vstItems->ClearSelection();
        if (To) {
            vstItems->SetSelected(To, true);
            vstItems->SetFocusedNode(To);
        }
    }
}

void TfrmMultiselectWrapper::FindMatch(bool Forward)
{
    PVirtualNode Start = vstItems->FocusedNode();
    // Starts beside the focused node, so repeated calls move on from match to match. Nodes hidden
    // by the filter are passed over, and the search does not wrap round: at the end it beeps and
    // leaves the selection as it was.
    PVirtualNode N = Start ? (Forward ? vstItems->GetNextVisible(Start) : vstItems->GetPreviousVisible(Start))
                           : (Forward ? vstItems->GetFirstVisible() : vstItems->GetLastVisible());
    for (; N; N = Forward ? vstItems->GetNextVisible(N) : vstItems->GetPreviousVisible(N))
        if (Matches(N)) {
            vstItems->ClearSelection();
            vstItems->SetSelected(N, true);
            vstItems->SetFocusedNode(N);
            vstItems->ScrollIntoView(N, false);
            return;
        }
    QApplication::beep();
}

// ======================================================================== buttons

void TfrmMultiselectWrapper::ButtonCaption()
{
    if (!FButton)
        return;
    QString Caption, Hint;
    GetCaption(Caption, Hint);
    FButton->setText(Caption);
    FButton->setToolTip(Hint);
}

void TfrmMultiselectWrapper::SetButton(QAbstractButton *B)
{
    // Without this, a click on the former button would still open the list.
    if (FButton)
        FButton->disconnect(this);
    FButton = B;
    if (!B) {
        CallBack = nullptr;
        return;
    }
    if (auto *T = qobject_cast<QToolButton *>(B))
        T->setPopupMode(QToolButton::InstantPopup), T->setArrowType(Qt::NoArrow);
    connect(B, &QAbstractButton::clicked, this, Guarded([this, B](auto &&...) { Show(B); }));
    // Takes over CallBack, replacing one set earlier; passing a null button clears it. The caption
    // then follows each hide, ClearChecks and loading of ids.
    CallBack = [this](TfrmMultiselectWrapper *) { ButtonCaption(); };
    ButtonCaption();
}

void TfrmMultiselectWrapper::SetClearButton(QAbstractButton *B)
{
    if (FClearButton)
        FClearButton->disconnect(this);
    FClearButton = B;
    if (!B)
        return;
    // A tool tip the button already has is kept.
    if (B->toolTip().isEmpty())
        B->setToolTip(QStringLiteral("Очистить"));
    connect(B, &QAbstractButton::clicked, this, [this] { ClearChecks(); });
}
