/*
 * Lets the user choose rows of a container in a modal tree window and returns the choice through
 * reference arguments. A Select function takes a container, usually a freshly loaded clone, passes
 * its records to TPickerRun and supplies a callback that Run calls only on OK. In the window a
 * proxy links tree nodes to records and node managers: the manager's tag decides whether OK is
 * enabled, and pressing OK copies the selected records into a list. A database must be available
 * through SetPickersDatabase or ParamsDatabase before a picker is called.
 */
#include "parameters/tree_picker.h"

#include "parameters/custom_params.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "treegrid/virtual_string_tree.h"
#include "ui/form_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <unordered_set>

// When set, it answers in place of the modal loop and its return value is taken as the modal
// result. It is shared by all windows of the class.
std::function<int(TframeBlankVST *)> TframeBlankVST::ShowModalHook;

TframeBlankVST::TframeBlankVST(QWidget *Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("frameBlankVST"));
    auto *Central = new QWidget(this);
    auto *L = new QVBoxLayout(Central);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    vstData = new TVirtualStringTree(Central);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->Header().SetOptions(vstData->Header().Options() | hoVisible | hoColumnResize | hoDrag | hoShowSortGlyphs);
    vstData->SetSelectionOptions(vstData->SelectionOptions() | toFullRowSelect);
    L->addWidget(vstData, 1);
    auto *Bevel = new QFrame(Central);
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    L->addWidget(Bevel);
    auto *Bottom = new QWidget(Central);
    Bottom->setObjectName(QStringLiteral("pnlBottom"));
    auto *B = new QHBoxLayout(Bottom);
    B->setContentsMargins(8, 6, 8, 6);
    lblWarning = new QLabel(Bottom);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    B->addWidget(lblWarning, 1);
    btOK = new QPushButton(QStringLiteral("OK"), Bottom);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    // OK starts disabled and only vstDataChange turns it on, so a window without a focused row
    // cannot be accepted.
    btOK->setEnabled(false);
    btCancel = new QPushButton(QStringLiteral("Отмена"), Bottom);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    B->addWidget(btOK);
    B->addWidget(btCancel);
    L->addWidget(Bottom);
    setCentralWidget(Central);
    resize(492, 373);
    SetPositionRaw(poDesktopCenter);
    // The list is filled before the modal result is set, so it is ready for whoever reads it once
    // Show returns.
    connect(btOK, &QPushButton::clicked, this, [this] {
        btOKClick();
        SetModalResult(mrOk);
    });
    connect(btCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    // These handlers are set before any proxy exists, because the proxy keeps the change handler
    // it finds and passes events on to it. Setting OnChange after SetTreeRoot would replace the
    // proxy's own handler.
    vstData->OnChange = [this](PVirtualNode N) { vstDataChange(N); };
    vstData->OnDblClick = [this] { vstDataDblClick(); };
}

TframeBlankVST::~TframeBlankVST()
{
    // The proxy puts the tree's events back while the tree still exists.
    FProxy.reset();
}

// Takes ownership of the node managers and passes it to the proxy. Until this is called the window
// has no records: vstDataChange does nothing and the list stays empty.
void TframeBlankVST::SetTreeRoot(std::unique_ptr<TbuNodeManager> ARoot)
{
    FProxy = std::make_unique<TbuTreeProxy>(vstData, std::move(ARoot));
    // The proxy takes the tree's change event and calls the one it found: ours.
    FProxy->InitTree(true);
}

// A width of 0 makes the new column the one that stretches to fill the window. With several such
// columns the last one added wins, since there is a single auto-size index.
void TframeBlankVST::AddCol(const QString &ACaption, int AWidth)
{
    TVirtualTreeColumn &C = vstData->Header().Columns().Add();
    C.SetText(ACaption);
    if (AWidth == 0) {
        vstData->Header().SetOptions(vstData->Header().Options() | hoAutoResize);
        vstData->Header().SetAutoSizeIndex(TColumnIndex(vstData->Header().Columns().Count() - 1));
    } else {
        C.SetWidth(AWidth);
    }
}

// Enables OK when the node's manager has the selectable tag. A change reported without a node is
// judged by the focused node, and with no focus either, OK goes off. A node without a manager
// leaves the button as it was.
void TframeBlankVST::vstDataChange(PVirtualNode Node)
{
    if (!FProxy)
        return;
    if (!Node)
        Node = vstData->FocusedNode();
    if (!Node) {
        btOK->setEnabled(false);
        return;
    }
    if (TbuNodeManager *M = FProxy->GetNodeManager(Node))
        btOK->setEnabled(M->Tag() == FSelectableTag);
}

// Clicking the button in code takes the same path as a real click, so a double click fills the
// list and closes the window only where OK is allowed.
void TframeBlankVST::vstDataDblClick()
{
    if (btOK->isEnabled())
        btOK->click();
}

// Rebuilds the list from scratch on each call, so repeated calls do not pile up records. Selected
// nodes without a record are skipped, and the tag is not looked at here.
void TframeBlankVST::btOKClick()
{
    FList.clear();
    if (!FProxy)
        return;
    for (PVirtualNode N = vstData->GetFirstSelected(); N; N = vstData->GetNextSelected(N))
        if (TbuRecord R = FProxy->GetNodeRecord(N))
            FList.push_back(R);
}

int TframeBlankVST::Show()
{
    if (ShowModalHook)
        return ShowModalHook(this);
    return ShowModal();
}

namespace {

// A borrowed pointer that takes precedence over ParamsDatabase(). Its owner has to reset it to
// null before destroying the database.
TbuDatabase *GPickersDatabase = nullptr;

TbuDatabase *PickersDatabase()
{
    TbuDatabase *Db = GPickersDatabase ? GPickersDatabase : ParamsDatabase();
    if (!Db)
        throw EbvxException(QStringLiteral("Нет базы контейнеров для выбора"));
    return Db;
}

// A caption may hold two forms split by a bar: "a|b" gives "a", and a caption without a bar is
// returned whole.
QString PluralCaption(TbuDataContainer *C)
{
    return C->Caption().section(u'|', 0, 0);
}

// One choice over a record set: the common course of every picker. Read runs on OK with the
// window (its proxy's current record, or its list); Prepare may focus a row before showing.
struct TPickerRun
{
    TbuDataContainer *Source = nullptr; // the container whose name and caption the window takes
    // Both pointers are borrowed. A caller that loads a clone has to keep it alive until Run
    // returns, because the window and the Read callback use its records.
    TbuRecordSet *Records = nullptr;
    QString IdField, TextField;
    bool Multi = false;
    std::function<void(TframeBlankVST &)> Prepare;

    TPickerRun(TbuDataContainer *ASource, TbuRecordSet *ARecords, const QString &AIdField, const QString &ATextField,
               bool AMulti = false)
        : Source(ASource), Records(ARecords), IdField(AIdField), TextField(ATextField), Multi(AMulti)
    {
    }

    // Builds the window, shows it and calls Read only if the answer is mrOk, which is how a
    // cancelled picker leaves its outputs alone. The window is still alive during Read, so its
    // proxy and list can be used there. An exception from Read passes through to the caller of the
    // picker.
    bool Run(const std::function<void(TframeBlankVST &)> &Read)
    {
        auto W = std::make_unique<TframeBlankVST>();
        // The layout is kept per container, for example under "Views\sources", so each list
        // remembers its own window.
        const QString Section = QStringLiteral("Views\\") + Source->Name();
        if (GlobalConfig())
            LoadFormLayout(Section, W.get());
        W->vstData->BeginUpdate();
        auto Root = std::make_unique<TbuSimpleContainerNode>(W->vstData, Records, IdField, QString(), QString(),
                                                             TextField, QString());
        Root->SetSpanColumns(true);
        // There is one manager and its tag equals the selectable tag, so any focused row of a
        // picker may be accepted.
        Root->SetTag(0);
        W->SetSelectableTag(0);
        W->SetTreeRoot(std::move(Root));
        W->vstData->EndUpdate();
        W->setWindowTitle(PluralCaption(Source));
        if (Multi) {
            // Multiple choice is switched on after the layout is loaded, and the header is hidden
            // for it.
            W->vstData->SetSelectionOptions(W->vstData->SelectionOptions() | toMultiSelect);
            W->vstData->Header().SetOptions(W->vstData->Header().Options() & ~hoVisible);
        }
        // Runs when the tree is already built, since focusing a row needs its node, and before the
        // window is shown.
        if (Prepare)
            Prepare(*W);
        const int Result = W->Show();
        // The flag is removed before the layout is saved, so the tree no longer carries it at that
        // moment.
        if (Multi)
            W->vstData->SetSelectionOptions(W->vstData->SelectionOptions() & ~toMultiSelect);
        // The layout is saved on Cancel as well, so moving or resizing the window counts even when
        // nothing is chosen.
        if (GlobalConfig())
            SaveFormLayout(Section, W.get());
        if (Result != mrOk)
            return false;
        Read(*W);
        return true;
    }
};

TbuDataContainer *Named(const QString &Name)
{
    return PickersDatabase()->GetContainer(Name);
}

// A clone of the named container, loaded whole or with a condition on one field.
std::unique_ptr<TbuDataContainer> LoadedClone(const QString &Name, const QString &Field = QString(),
                                              const QVariant &Value = QVariant())
{
    // Loading into a clone leaves the records of the shared container as they are, whatever
    // condition is used. The caller owns the clone.
    std::unique_ptr<TbuDataContainer> C = Named(Name)->CreateClone(QString(), QString(), ccoIndexes, QString());
    if (Field.isEmpty()) {
        C->SQLCheckUp(true, false);
    } else {
        // Bind variables of an earlier query are dropped before BindEqual adds the one for this
        // condition.
        C->ClearBindVars();
        C->SQLCheckUp(true, true, C->BindEqual(C->FieldByName(Field), Value));
    }
    return C;
}

// Null when the window has no tree or no current record; the pickers turn that into 0 or an empty
// string.
TbuRecord Focused(TframeBlankVST &W)
{
    return W.Proxy() ? W.Proxy()->CurrentRecord() : nullptr;
}

} // namespace

void SetPickersDatabase(TbuDatabase *ADatabase)
{
    GPickersDatabase = ADatabase;
}

bool SelectOperator(qint64 &OperatorID, QString &OperatorName)
{
    // The data module's own list, loaded when it was not yet.
    TbuDataContainer *C = Named(QStringLiteral("wire_operators"));
    C->SQLCheckUp(true, false);
    TPickerRun P(C, C->Records(), QStringLiteral("wire_operator_id"), QStringLiteral("name"));
    // The id is copied because OperatorID is also the output; the copy keeps the row to focus
    // apart from the result.
    const qint64 Wanted = OperatorID;
    P.Prepare = [C, Wanted](TframeBlankVST &W) {
        TbuRecord R = nullptr;
        // An id of 0 or one that is not in the list focuses nothing, and the window still opens.
        if (Wanted != 0 && C->Locate(C->FieldByName(u"wire_operator_id"), QVariant(Wanted), R) && R)
            W.Proxy()->SetCurrentRecord(R);
        // Called explicitly so that OK matches the focus before the window appears, including the
        // case where no row is focused.
        W.vstDataChange(W.vstData->FocusedNode());
    };
    return P.Run([&](TframeBlankVST &W) {
        TbuRecord R = Focused(W);
        OperatorID = R ? C->FieldByName(u"wire_operator_id")->AsInt64(R) : 0;
        OperatorName = R ? C->FieldByName(u"name")->AsString(R) : QString();
    });
}

// Offers the call types of service class "T" with multiple choice. The two outputs are parallel:
// the name at an index belongs to the code at the same index.
bool SelectCallType(QStringList &CallTypes, QStringList &CallTypeNames)
{
    std::unique_ptr<TbuDataContainer> C = LoadedClone(QStringLiteral("call_types"), QStringLiteral("service_class"),
                                                      QVariant(QStringLiteral("T")));
    TPickerRun P(C.get(), C->Records(), QStringLiteral("call_type"), QStringLiteral("name"), true);
    return P.Run([&](TframeBlankVST &W) {
        // Checked before the outputs are cleared, so the caller's lists survive the error.
        if (W.List().empty())
            throw EbvxException(QStringLiteral("Не выбрана ни одна запись") + u'!');
        CallTypes.clear();
        CallTypeNames.clear();
        // In the grid's order, whatever order they were selected in.
        const std::unordered_set<TbuRecord> Chosen(W.List().begin(), W.List().end());
        std::vector<TbuRecord> InOrder;
        for (PVirtualNode N = W.vstData->GetFirst(); N; N = W.vstData->GetNext(N))
            if (TbuRecord R = W.Proxy()->GetNodeRecord(N); R && Chosen.count(R))
                InOrder.push_back(R);
        for (TbuRecord R : InOrder) {
            CallTypes << C->FieldByName(u"call_type")->AsString(R);
            CallTypeNames << C->FieldByName(u"name")->AsString(R);
        }
    });
}

bool SelectSource(QString &Source, QString &SourceName)
{
    std::unique_ptr<TbuDataContainer> C =
        LoadedClone(QStringLiteral("sources"), QStringLiteral("service_class"), QVariant(QStringLiteral("T")));
    // The key of a source: its code where the list has one, else its id.
    const QString Key = C->FindField(u"source") ? QStringLiteral("source") : QStringLiteral("source_id");
    TPickerRun P(C.get(), C->Records(), Key, QStringLiteral("name"));
    return P.Run([&](TframeBlankVST &W) {
        TbuRecord R = Focused(W);
        // The key is always returned as text, so where it is the id, 900011 comes back as
        // "900011".
        Source = R ? C->FieldByName(Key)->AsString(R) : QString();
        SourceName = R ? C->FieldByName(u"name")->AsString(R) : QString();
    });
}

// Loads the whole operators list and returns its text code. SelectOperator is a different picker,
// over wire_operators and with a numeric id.
bool SelectOperators(QString &Operator, QString &OperatorName)
{
    std::unique_ptr<TbuDataContainer> C = LoadedClone(QStringLiteral("operators"));
    TPickerRun P(C.get(), C->Records(), QStringLiteral("oper_code"), QStringLiteral("name"));
    return P.Run([&](TframeBlankVST &W) {
        TbuRecord R = Focused(W);
        Operator = R ? C->FieldByName(u"oper_code")->AsString(R) : QString();
        OperatorName = R ? C->FieldByName(u"name")->AsString(R) : QString();
    });
}

// The result is true on OK even without a current record, in which case the id is 0 and the name
// empty.
bool SelectClientGroups(qint64 &ClientGroupID, QString &ClientGroupName)
{
    std::unique_ptr<TbuDataContainer> C = LoadedClone(QStringLiteral("client_groups"));
    TPickerRun P(C.get(), C->Records(), QStringLiteral("client_group_id"), QStringLiteral("name"));
    return P.Run([&](TframeBlankVST &W) {
        TbuRecord R = Focused(W);
        ClientGroupID = R ? C->FieldByName(u"client_group_id")->AsInt64(R) : 0;
        ClientGroupName = R ? C->FieldByName(u"name")->AsString(R) : QString();
    });
}

// Offers the wires of all clients, since the clone is loaded without a condition.
bool SelectWire(qint64 &WireID, QString &WireName)
{
    std::unique_ptr<TbuDataContainer> C = LoadedClone(QStringLiteral("client_wires"));
    TPickerRun P(C.get(), C->Records(), QStringLiteral("wire_id"), QStringLiteral("name"));
    return P.Run([&](TframeBlankVST &W) {
        TbuRecord R = Focused(W);
        WireID = R ? C->FieldByName(u"wire_id")->AsInt64(R) : 0;
        WireName = R ? C->FieldByName(u"name")->AsString(R) : QString();
    });
}

// Returns false both for an id that is not a number and for Cancel, and leaves the outputs alone
// in either case. Spaces around the number are allowed: " 12 " is read as 12, while "12 a" is
// refused before any window or query.
bool SelectContract(const QString &ClientID, QString &ContractName, TDateTime &ContractDate)
{
    bool Ok = false;
    const qint64 Id = ClientID.trimmed().toLongLong(&Ok);
    if (!Ok)
        return false;
    std::unique_ptr<TbuDataContainer> C =
        LoadedClone(QStringLiteral("client_contracts"), QStringLiteral("client_id"), QVariant(Id));
    TPickerRun P(C.get(), C->Records(), QStringLiteral("contract_id"), QStringLiteral("name"));
    return P.Run([&](TframeBlankVST &W) {
        TbuRecord R = Focused(W);
        ContractName = R ? C->FieldByName(u"name")->AsString(R) : QString();
        // The start date is optional in the container, so it is looked up with FindField; without
        // the field or a record the date is 0.
        TbuField *Begin = C->FindField(u"begin_dt");
        ContractDate = R && Begin ? Begin->AsDatetime(R) : TDateTime(0);
    });
}
