// The activation dialog (see the header).
#include "resources/activation.h"
#include "resources/data/activation_routines.h"

#include "clientcard/data/closed_resources.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "containers/captions.h"
#include "containers/container_database.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "session/session.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Gives the name of the key field that Run reads from each record. cokNone has no key and gets an
// empty name, but Run returns for that kind before it looks a field up.
const char *KeyOf(TCloseOpenKind K)
{
    switch (K) {
    case cokWires: return "wire_id";
    case cokServices: return "service_id";
    case cokSrvGroups: return "service_group_id";
    case cokContracts: return "contract_id";
    default: return "";
    }
}

} // namespace

TfrmActivateResWires::TfrmActivateResWires(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(u"frmActivateResWires"_qs);
    setWindowTitle(u"-"_qs);
    auto *body = new QWidget(FClient);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(8, 8, 8, 4);
    auto *rl = new QHBoxLayout();
    rl->addWidget(new QLabel(u"Выбрано записей:"_qs, body));
    lblCount = new QLabel(u"0"_qs, body);
    lblCount->setObjectName(u"pnlRecordList"_qs);
    QFont bold = lblCount->font();
    bold.setBold(true);
    lblCount->setFont(bold);
    rl->addWidget(lblCount);
    rl->addStretch(1);
    v->addLayout(rl);
    auto *form = new QFormLayout();
    cbxAction = new QComboBox(body);
    cbxAction->setObjectName(u"cbxAction"_qs);
    // The order is fixed: ActivateAction and SetActivateAction take index 0 as deactivate and 1 as
    // activate, and the same index is the settings key of the remembered state.
    cbxAction->addItems({u"Деактивировать"_qs, u"Активировать"_qs});
    form->addRow(u"Действие:"_qs, cbxAction);
    v->addLayout(form);
    pnlWires = new QWidget(body);
    auto *pw = new QFormLayout(pnlWires);
    pw->setContentsMargins(0, 0, 0, 0);
    cbxWireState = new QComboBox(pnlWires);
    cbxWireState->setObjectName(u"cbxWireState"_qs);
    pw->addRow(u"Состояние ресурсов:"_qs, cbxWireState);
    v->addWidget(pnlWires);
    static_cast<QVBoxLayout *>(FClient->layout())->insertWidget(0, body);
    resize(360, 160);
    // Connected after addItems, because the first item added to an empty combo moves its index
    // from -1 to 0, and FillStates would then run before SetContainer has set the kind.
    connect(cbxAction, &QComboBox::currentIndexChanged, this, Guarded([this](int) { FillStates(); }));
}

// Has to be called before the dialog is shown: the kind worked out here decides what FillStates
// loads and which key and values Run uses.
void TfrmActivateResWires::SetContainer(TbuDataContainer *V)
{
    FContainer = V;
    FKind = CloseOpenKindOf(V);
    // A container caption holds "plural|singular"; the dialog works on a list of records.
    setWindowTitle(V ? (V->FormCaption().isEmpty() ? CaptionPlural(V->Caption()) : V->FormCaption()) : u"-"_qs);
    // Services have an active flag and no state, so the state row is hidden for them and Run
    // passes a null state.
    pnlWires->setVisible(FKind != cokServices);
}

// Keeps its own copy of the list; null gives an empty one, which Run refuses.
void TfrmActivateResWires::SetRecordList(const TRecordList *V)
{
    FRecordList = V ? *V : TRecordList();
    lblCount->setText(QString::number(FRecordList.size()));
}

TActivateAction TfrmActivateResWires::ActivateAction() const
{
    return cbxAction->currentIndex() == 1 ? aaActivate : aaDeactivate;
}

void TfrmActivateResWires::SetActivateAction(TActivateAction V)
{
    cbxAction->setCurrentIndex(V == aaActivate ? 1 : 0);
}

// The states of the action (disabled ones to deactivate, enabled ones to activate), with the
// choice last made for it.
void TfrmActivateResWires::FillStates()
{
    // Clearing comes before the kind test, so a kind without states ends with an empty combo.
    cbxWireState->clear();
    if (FKind != cokWires && FKind != cokSrvGroups)
        return;
    for (const auto &[id, name] : TActivationRoutines::States(CurrentDBConnection(), ActivateAction() == aaActivate ? 1 : 0))
        cbxWireState->addItem(name, id);
    // The saved value is a position in the list, not a state id. With 4 saved and only 3 states
    // loaded, 4 < 3 fails and the first state is chosen; with no states the index becomes -1,
    // which Run reports.
    const int idx = GlobalConfig()->ReadInteger(SectionName(), QString::number(cbxAction->currentIndex()), 0);
    cbxWireState->setCurrentIndex(idx < cbxWireState->count() ? idx : (cbxWireState->count() ? 0 : -1));
}

void TfrmActivateResWires::showEvent(QShowEvent *Event)
{
    TswDataFormDialog::showEvent(Event);
    if (FShown)
        return;
    // Only the first show fills the states, so showing the window again keeps the user's choice.
    FShown = true;
    GuardedCall([this] { FillStates(); });
}

// Input errors are thrown before the transaction starts. After that the change and the re-billing
// check share one transaction, so they are kept or undone together.
bool TfrmActivateResWires::Run()
{
    if (FRecordList.isEmpty())
        throw EbvxException(u"Список записей пуст."_qs);
    // Nothing is switched for these kinds; true lets the dialog close with OK.
    if (FKind == cokContracts || FKind == cokNone)
        return true;
    const bool activate = ActivateAction() == aaActivate;
    if (FKind != cokServices && cbxWireState->currentIndex() < 0)
        throw EbvxException(u"Выберите состояние ресурсов."_qs);
    const QVariant state = FKind == cokServices ? QVariant() : cbxWireState->currentData();
    TbuField *key = FContainer->FieldByName(QString::fromLatin1(KeyOf(FKind)));
    QList<qint64> ids;
    // Records with a null key are passed over, so fewer ids may be sent than the count label
    // shows.
    for (TbuRecord r : FRecordList)
        if (!key->IsNull(r))
            ids << key->AsInt64(r);
    TbuDBConnection *c = CurrentDBConnection();
    // Earlier work is committed first, so that a rollback below takes back this change alone.
    if (c->InTransaction())
        c->Commit();
    c->StartTransaction();
    try {
        TActivationRoutines::Run(c, FKind, ids, state, activate);
        // The card's re-billing check over what changed (a group passes to its resources and
        // services); a decline takes it all back.
        const TClosedResourceKinds kinds{.Services = FKind != cokWires, .Wires = FKind != cokServices};
        // Asked before the commit, while Rollback can still undo the change. A group sets both
        // flags, resources only Wires and services only Services.
        if (!CheckClosedResources(this, kinds)) {
            c->Rollback();
            return false;
        }
        c->Commit();
    } catch (...) {
        // The exception may come after the transaction has already ended, hence the test.
        if (c->InTransaction())
            c->Rollback();
        throw;
    }
    // The records show what the database holds now.
    if (FKind == cokWires || FKind == cokServices)
        for (qint64 id : ids) {
            // The found record itself is not used; the lookup is made to renew the container's
            // data. Group records are not looked up again.
            TbuRecord fresh = nullptr;
            FContainer->SQLFindRecord(QVariant(id), fresh, true);
        }
    return true;
}

void TfrmActivateResWires::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    if (Action == caNone)
        return;
    // Starts as true so that closing with Cancel, where Run is not called, skips the change of
    // result below.
    bool kept = true;
    if (ModalResult() == mrOk && !SaveOnClose([&] { kept = Run(); }, Action))
        return;
    if (!kept)
        SetModalResultRaw(mrCancel); // the check was declined: nothing was written
    // Saved on Cancel as well as on OK. An empty combo has index -1, which qMax stores as 0.
    if (FKind == cokWires || FKind == cokSrvGroups)
        GlobalConfig()->WriteInteger(SectionName(), QString::number(cbxAction->currentIndex()),
                                     qMax(cbxWireState->currentIndex(), 0), 0);
}

bool ShowActivate(QWidget *Owner, TbuDataContainer *Container, const TRecordList &List)
{
    TfrmActivateResWires dlg(Owner);
    dlg.SetContainer(Container);
    dlg.SetRecordList(&List);
    return dlg.ShowModal() == mrOk;
}

void RegisterActivationClasses()
{
    TbvxClassRegistry::Register<TfrmActivateResWires>(u"TfrmActivateResWires"_qs);
}
