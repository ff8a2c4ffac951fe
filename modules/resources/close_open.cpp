// The close and open dialog and its result window (see the header).
#include "resources/close_open.h"

#include "resources/data/close_open_routines.h"

#include "clientcard/data/closed_resources.h"
#include "resources/dependent_wires.h"
#include "resources/wires_list.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/dbg.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/phisical_fields.h"
#include "containers/captions.h"
#include "containers/container_database.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/field_editors.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const TKindInfo &Info(TCloseOpenKind K)
{
    return CloseOpenKindInfo(K);
}

TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

// Turns a switched-off option into a null value for the database call. Both arguments are
// evaluated whatever Has says, so V must be an expression that can be computed even when it is not
// wanted.
QVariant NullOr(bool Has, const QVariant &V)
{
    return Has ? V : QVariant();
}

// The box may hand back a plain date or a date with time. A plain date becomes the start of that
// day, and an empty box gives an invalid QDateTime, which callers detect with isValid.
QDateTime EditDate(TswDateTimeEdit *E)
{
    const QVariant v = E->Value();
    if (v.isNull())
        return QDateTime();
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

TswDateTimeEdit *NewDateEdit(QWidget *Parent, const char *Name)
{
    auto *e = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh, Parent);
    e->setObjectName(QString::fromLatin1(Name));
    return e;
}

// A clear button that empties its date box.
QToolButton *ClearButton(QWidget *Parent, TswDateTimeEdit *E)
{
    auto *b = new QToolButton(Parent);
    b->setText(u"×"_qs);
    b->setToolTip(u"Очистить"_qs);
    // The date box is the context object of the connection, so the connection ends with the box
    // and the lambda cannot run on a destroyed pointer.
    QObject::connect(b, &QToolButton::clicked, E, [E] { E->SetValue(QVariant()); });
    return b;
}

} // namespace

// Builds the controls and their links only. Texts, defaults and states that depend on the action
// or the kind are set by ApplyAction, which first runs when the action changes or the dialog is
// shown.
TfrmCloseResWires::TfrmCloseResWires(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(u"frmCloseResWires"_qs);
    setWindowTitle(u"-"_qs);
    auto *body = new QWidget(FClient);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(8, 8, 8, 4);

    pnlRecList = new QWidget(body);
    auto *rl = new QHBoxLayout(pnlRecList);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addWidget(new QLabel(u"Выбрано записей:"_qs, pnlRecList));
    lblCount = new QLabel(u"0"_qs, pnlRecList);
    lblCount->setObjectName(u"pnlRecordList"_qs);
    QFont bold = lblCount->font();
    bold.setBold(true);
    lblCount->setFont(bold);
    rl->addWidget(lblCount);
    rl->addStretch(1);
    v->addWidget(pnlRecList);

    auto *form = new QFormLayout();
    cbxAction = new QComboBox(body);
    cbxAction->setObjectName(u"cbxAction"_qs);
    // The order is fixed: CloseAction and SetCloseAction take index 0 as close and 1 as open, and
    // the index is also part of the settings keys.
    cbxAction->addItems({u"Закрыть"_qs, u"Открыть"_qs});
    form->addRow(u"Действие:"_qs, cbxAction);
    auto *dateRow = new QHBoxLayout();
    edDate = NewDateEdit(body, "edDate");
    dateRow->addWidget(edDate, 1);
    dateRow->addWidget(ClearButton(body, edDate));
    lblDate = new QLabel(u"Закрыть датой:"_qs, body);
    form->addRow(lblDate, dateRow);
    v->addLayout(form);

    cbxSwitchActive = new QCheckBox(u"Деактивировать"_qs, body);
    cbxSwitchActive->setObjectName(u"cbxSwitchActive"_qs);
    v->addWidget(cbxSwitchActive);

    pnlWires = new QWidget(body);
    auto *pw = new QFormLayout(pnlWires);
    pw->setContentsMargins(16, 0, 0, 0);
    cbxWireState = new QComboBox(pnlWires);
    cbxWireState->setObjectName(u"cbxWireState"_qs);
    lblWireState = new QLabel(u"Состояние ресурсов:"_qs, pnlWires);
    pw->addRow(lblWireState, cbxWireState);
    auto *hideRow = new QHBoxLayout();
    cbxHide = new QCheckBox(u"Скрыть из списка свободных до:"_qs, pnlWires);
    cbxHide->setObjectName(u"cbxHide"_qs);
    cbxHide->setToolTip(u"Скрыть закрываемые ресурсы из списка свободных\r\n"
                        u"(Оставьте поле пустым, чтобы не скрывать ресурсы)"_qs);
    edHide = NewDateEdit(pnlWires, "edHide");
    auto *hideClear = ClearButton(pnlWires, edHide);
    hideRow->addWidget(cbxHide);
    hideRow->addWidget(edHide, 1);
    hideRow->addWidget(hideClear);
    pw->addRow(hideRow);
    v->addWidget(pnlWires);

    cbxEraseCloseDt = new QCheckBox(u"Сбросить дату окончания"_qs, body);
    cbxEraseCloseDt->setObjectName(u"cbxEraseCloseDt"_qs);
    v->addWidget(cbxEraseCloseDt);

    pnlObject = new QWidget(body);
    auto *po = new QFormLayout(pnlObject);
    po->setContentsMargins(0, 0, 0, 0);
    cbObjectState = new QComboBox(pnlObject);
    cbObjectState->setObjectName(u"cbObjectState"_qs);
    po->addRow(u"Состояние клиента:"_qs, cbObjectState);
    v->addWidget(pnlObject);

    auto *sel = new QGroupBox(u"Условие отбора:"_qs, body);
    auto *sl = new QVBoxLayout(sel);
    // The three radio buttons share the parent sel, which makes them exclusive although one sits
    // in a nested layout.
    rbAll = new QRadioButton(u"все"_qs, sel);
    rbAll->setObjectName(u"rbAll"_qs);
    rbAll->setChecked(true);
    rbActive = new QRadioButton(u"активные на дату действия"_qs, sel);
    rbActive->setObjectName(u"rbActive"_qs);
    auto *byRow = new QHBoxLayout();
    rbByDate = new QRadioButton(u"действующие на дату"_qs, sel);
    rbByDate->setObjectName(u"rbByDate"_qs);
    edByDate = NewDateEdit(sel, "edByDate");
    byRow->addWidget(rbByDate);
    byRow->addWidget(edByDate, 1);
    sl->addWidget(rbAll);
    sl->addWidget(rbActive);
    sl->addLayout(byRow);
    v->addWidget(sel);
    static_cast<QVBoxLayout *>(FClient->layout())->insertWidget(0, body);
    resize(400, 420);

    // The toggled signal fires on a change only, so the state that matches an unticked cbxHide has
    // to be set by hand here.
    edHide->setEnabled(false);
    hideClear->setEnabled(false);
    connect(cbxAction, &QComboBox::currentIndexChanged, this, Guarded([this](int) { ApplyAction(); }));
    connect(cbxSwitchActive, &QCheckBox::toggled, this, [this](bool On) {
        lblWireState->setEnabled(On);
        cbxWireState->setEnabled(On);
    });
    connect(cbxHide, &QCheckBox::toggled, this, [this, hideClear](bool On) {
        edHide->setEnabled(On);
        hideClear->setEnabled(On);
    });
    // The date box is only painted as inactive, not disabled: the user can still type in it, and
    // doing so selects rbByDate.
    auto colour = [this] {
        edByDate->setStyleSheet(rbByDate->isChecked() ? QString() : u"background: palette(button);"_qs);
    };
    connect(rbByDate, &QRadioButton::toggled, this, colour);
    colour();
    // Matches the unticked cbxSwitchActive, whose handler has not run yet.
    lblWireState->setEnabled(false);
    cbxWireState->setEnabled(false);
    edHide->SetValue(QVariant());
    edByDate->SetValue(QVariant());
    // Connected after the box was emptied above; otherwise that change could already move the
    // selection from rbAll to rbByDate.
    connect(edByDate, &QDateTimeEdit::dateTimeChanged, this, [this] { rbByDate->setChecked(true); });
}

// Has to come before the dialog is shown and before SetCanChangeRecordList, since the kind set
// here decides which panels appear and what Run works on.
void TfrmCloseResWires::SetContainer(TbuDataContainer *V)
{
    FContainer = V;
    FKind = CloseOpenKindOf(V);
    // A container caption holds "plural|singular"; the dialog works on a list of records.
    setWindowTitle(V ? (V->FormCaption().isEmpty() ? CaptionPlural(V->Caption()) : V->FormCaption()) : u"-"_qs);
    pnlWires->setVisible(FKind != cokServices);
    // The client state applies to clients only, and for them the record count is hidden as well.
    pnlObject->setVisible(FKind == cokClients);
    if (FKind == cokClients)
        pnlRecList->setVisible(false);
}

// Keeps its own copy of the list; null gives an empty one, which Run refuses.
void TfrmCloseResWires::SetRecordList(const TRecordList *V)
{
    FRecordList = V ? *V : TRecordList();
    lblCount->setText(QString::number(FRecordList.size()));
}

TCloseResAction TfrmCloseResWires::CloseAction() const
{
    return cbxAction->currentIndex() == 1 ? caOpen : caClose;
}

void TfrmCloseResWires::SetCloseAction(TCloseResAction V)
{
    cbxAction->setCurrentIndex(V == caOpen ? 1 : 0);
}

// Uses isHidden because isVisible is false for every child until the dialog itself is on screen,
// so it would give the wrong answer before ShowModal.
bool TfrmCloseResWires::CanChangeRecordList() const
{
    return !pnlRecList->isHidden();
}

// For clients the panel stays hidden whatever V says.
void TfrmCloseResWires::SetCanChangeRecordList(bool V)
{
    pnlRecList->setVisible(V && FKind != cokClients);
}

// Zero stands for an empty box, here and in SetDate, so the day numbered 0 cannot be told from no
// date.
double TfrmCloseResWires::Date() const
{
    const QDateTime d = EditDate(edDate);
    return d.isValid() ? QDateTimeToDateTime(d) : 0;
}

void TfrmCloseResWires::SetDate(double V)
{
    // A date set by the caller turns off the automatic one. Without this, ApplyAction would
    // replace it with the work date, or empty it, on the first show.
    AutoSelectDate = false;
    // Only the day is kept; a value such as 100.75 loses its fraction.
    edDate->SetValue(V == 0 ? QVariant() : QVariant(DateTimeToQDateTime(V).date()));
}

double TfrmCloseResWires::ByDate() const
{
    const QDateTime d = EditDate(edByDate);
    return d.isValid() ? QDateTimeToDateTime(d) : 0;
}

void TfrmCloseResWires::SetByDate(double V)
{
    // Zero is ignored rather than clearing the box, so the selection made so far stays.
    if (V == 0)
        return;
    edByDate->SetValue(DateTimeToQDateTime(V).date());
    rbByDate->setChecked(true);
}

// Loads the resource states for the chosen action and selects one: the remembered position if
// there is one, otherwise the first state whose code is FINISHED or AVAILABLE, otherwise the first
// in the list.
void TfrmCloseResWires::FillWireStates()
{
    cbxWireState->clear();
    if (FKind == cokServices || FKind == cokNone)
        return;
    int def = -1;
    for (const TCloseOpenRoutines::TState &st : TCloseOpenRoutines::States(Conn(), CloseAction() == caClose ? 0 : 1)) {
        const QString code = st.Code.toUpper();
        // Taken before addItem, when the count equals the index the new item will get: if the
        // third state matches, the count is 2 and so is its index. Testing def < 0 keeps the first
        // match.
        if (def < 0 && (code == u"FINISHED"_qs || code == u"AVAILABLE"_qs))
            def = cbxWireState->count();
        cbxWireState->addItem(st.Name, st.Id);
    }
    const int idx = GlobalConfig()->ReadInteger(SectionName(), QString::number(cbxAction->currentIndex()), qMax(def, 0));
    // A saved position can be past the end when the list has become shorter: 5 saved with 3 states
    // selects index 0. An empty list gives -1, and Run then passes no state.
    cbxWireState->setCurrentIndex(idx < cbxWireState->count() ? idx : (cbxWireState->count() ? 0 : -1));
}

// Works like FillWireStates, except that a state preset in FCloseState goes before the remembered
// one.
void TfrmCloseResWires::FillClientStates()
{
    cbObjectState->clear();
    if (FKind != cokClients)
        return;
    int def = -1;
    for (const TCloseOpenRoutines::TState &st :
         TCloseOpenRoutines::ClientStates(Conn(), CloseAction() == caClose ? 0 : 1)) {
        const QString code = st.Code.toUpper();
        if (def < 0 && (code == u"ENABLE"_qs || code == u"ARCHIVE"_qs))
            def = cbObjectState->count();
        cbObjectState->addItem(st.Name, st.Id);
    }
    int idx = -1;
    // Zero means that no state is preset. A preset state that is missing from this action's list
    // gives -1 from findData, and the saved or default position is used instead.
    if (FCloseState != 0)
        idx = cbObjectState->findData(FCloseState);
    if (idx < 0)
        idx = GlobalConfig()->ReadInteger(SectionName(), u"cbObjectState"_qs + QString::number(cbxAction->currentIndex()),
                                          qMax(def, 0));
    cbObjectState->setCurrentIndex(idx < cbObjectState->count() ? idx : (cbObjectState->count() ? 0 : -1));
    // For clients the switch starts ticked with either action. It overrides the untick made by
    // ApplyAction, so this method has to run after that; the toggled handler then enables the
    // state combo.
    cbxSwitchActive->setChecked(true);
}

// Sets the form up for the chosen action. It runs on the first show and on each change of the
// action, so ticks, an automatic date and the chosen states are reset when the user switches
// between closing and opening.
void TfrmCloseResWires::ApplyAction()
{
    const bool closing = CloseAction() == caClose;
    if (closing) {
        cbxSwitchActive->setText(u"Деактивировать"_qs);
        // Opening has no such line: there the tick stays as it was, except for clients.
        cbxSwitchActive->setChecked(false);
        lblDate->setText(u"Закрыть датой:"_qs);
        edDate->setToolTip(u"Установить дату окончания действия"_qs);
        rbByDate->setText(u"действующие на дату"_qs);
        cbxHide->setEnabled(true);
        // Erasing the end date belongs to opening, so the box is cleared as well as disabled; Run
        // reads its tick without looking at the action.
        cbxEraseCloseDt->setChecked(false);
        cbxEraseCloseDt->setEnabled(false);
        // Closing needs a date, so the work date is offered. Opening may go without one, and its
        // box is emptied instead.
        if (AutoSelectDate)
            edDate->SetValue(DateTimeToQDateTime(WorkDate()).date());
    } else {
        cbxSwitchActive->setText(u"Активировать"_qs);
        lblDate->setText(u"Открыть датой:"_qs);
        edDate->setToolTip(u"Установить дату начала действия"_qs);
        rbByDate->setText(u"закрытые датой"_qs);
        // Unticking fires the toggled handler, which also disables the date box and its clear
        // button.
        cbxHide->setChecked(false);
        cbxHide->setEnabled(false);
        cbxEraseCloseDt->setEnabled(true);
        cbxEraseCloseDt->setChecked(true);
        if (AutoSelectDate)
            edDate->SetValue(QVariant());
    }
    // The lists are read for the current action, so they are loaded again on each change. The
    // client states come last because they set the switch once more.
    FillWireStates();
    FillClientStates();
}

void TfrmCloseResWires::showEvent(QShowEvent *Event)
{
    TswDataFormDialog::showEvent(Event);
    if (FShown)
        return;
    // Later shows leave the user's entries alone.
    FShown = true;
    GuardedCall([this] { ApplyAction(); });
}

// Collects the key values in list order. Records with a null key are left out, and without a
// container the result is empty, so it may be shorter than the record list.
QList<qint64> TfrmCloseResWires::ListIds() const
{
    QList<qint64> ids;
    if (!FContainer)
        return ids;
    TbuField *key = FContainer->FieldByName(QString::fromLatin1(Info(FKind).Key));
    for (TbuRecord r : FRecordList)
        if (!key->IsNull(r))
            ids << key->AsInt64(r);
    return ids;
}

// Whether a record of the list, or an object under the listed ones, is closed already; the ids
// go to the database in chunks of at most 1000.
bool TfrmCloseResWires::AnyClosed(const QString &Table) const
{
    // The name only tells services from resources: anything other than "services" is taken as
    // resources.
    const bool services = Table == u"services"_qs;
    if ((services && FKind == cokServices) || (!services && FKind == cokWires)) {
        // The listed records are themselves of the kind asked about, so their loaded end_dt
        // answers without a query. One non-null end date is enough.
        TbuField *end = FContainer->FieldByName(u"end_dt"_qs);
        for (TbuRecord r : FRecordList)
            if (!end->IsNull(r))
                return true;
        return false;
    }
    // Only groups and contracts are searched for objects below them. Services asked about
    // resources, or resources about services, give false here.
    if (FKind != cokSrvGroups && FKind != cokContracts)
        return false;
    return TCloseOpenRoutines::AnyClosed(Conn(), FKind, services, ListIds());
}

// The result tells DoClose whether the dialog may close, not whether the changes were kept. False
// comes only from an unconfirmed warning; a refused check or result window rolls back and still
// returns true. Wrong input is thrown as an exception before the transaction starts.
bool TfrmCloseResWires::Run()
{
    const bool closing = CloseAction() == caClose;
    if (FRecordList.isEmpty())
        throw EbvxException(u"Список записей пуст."_qs);
    const QDateTime date = EditDate(edDate);
    // Only closing requires a date; when opening, an empty box is passed on as null.
    if (closing && !date.isValid()) {
        // The focus is moved only when the box can take it.
        if (edDate->isEnabled() && edDate->isVisible())
            edDate->setFocus();
        throw EbvxException(u"Укажите дату закрытия."_qs);
    }
    // Needed because the date becomes the selection text below, and an empty box would give an
    // empty text.
    if (rbByDate->isChecked() && !EditDate(edByDate).isValid()) {
        edByDate->setFocus();
        throw EbvxException(u"Укажите дату закрытия услуг/ресурсов для отбора."_qs);
    }

    // The values of the call.
    const bool sw = cbxSwitchActive->isChecked();
    TCloseOpenRoutines::TRunValues values;
    // The invalid QTime makes Qt use midnight, so a time of day held by the box does not reach the
    // database.
    values.Date = NullOr(date.isValid(), QVariant(QDateTime(date.date(), QTime())));
    // Either 1 or null, for both actions; the direction is given by the separate closing argument
    // of the run.
    values.SwitchActive = NullOr(sw, qint64(1));
    if (closing && cbxHide->isChecked()) {
        const QDateTime h = EditDate(edHide);
        values.Hidden = h.isValid() ? h : HiddenForeverDate();
    }
    // A state is sent only when the switch is ticked, the kind has states and one is chosen; in
    // the other cases it is null.
    values.State = NullOr(sw && FKind != cokServices && cbxWireState->currentIndex() >= 0, cbxWireState->currentData());
    values.ObjectState = NullOr(cbObjectState->currentIndex() >= 0, cbObjectState->currentData());
    // One of three forms: the word all, the word active, or the by-date value as day.month.year
    // with leading zeros, so the fifth of March starts with 05.03.
    values.Type = rbAll->isChecked() ? u"all"_qs
                  : rbActive->isChecked() ? u"active"_qs
                                          : EditDate(edByDate).toString(u"dd.MM.yyyy"_qs);
    values.EraseCloseDt = cbxEraseCloseDt->isChecked() ? 1 : 0;

    // Objects closed already: close them with another date?
    if (closing && rbAll->isChecked() && FKind != cokClients) {
        // Asked before the transaction starts, so a refusal leaves nothing to undo. The resources
        // are only looked at when no closed service was found.
        if (AnyClosed(u"services"_qs) || AnyClosed(u"client_wires"_qs)) {
            const QString text = QStringLiteral("Внимание!\r\nНекоторые %1 уже закрыты.\r\nЗакрыть их другой датой?")
                                     .arg(QString::fromUtf8(Info(FKind).Noun));
            if (ConfirmationDlg(this, text, {bvx_mbYes, bvx_mbCancel}) != mrYes)
                return false;
        }
    }

    TbuDBConnection *c = Conn();
    // Earlier work is committed first, so that the rollbacks below take back this run alone.
    if (c->InTransaction())
        c->Commit();
    const TKindInfo &k = Info(FKind);
    QList<qint64> ids = ListIds();
    c->StartTransaction();
    try {
        TCloseOpenRoutines::ClearTable(c, FKind);
        // Resources pass a check of their own before the run, with both actions. When it refuses,
        // the transaction is rolled back and the dialog may close.
        if (FKind == cokWires) {
            QList<TClientWireRow> rows = LoadClientWireRows(c, TCloseOpenRoutines::ListedWiresCondition(),
                                                            {TCloseOpenRoutines::IdArray(ids)});
            if (!CheckBeforeClose(c, this, rows)) {
                c->Rollback();
                return true;
            }
            // The run gets the ids of the rows as they stand after the check, not the ids first
            // taken from the list.
            ids.clear();
            for (const TClientWireRow &r : rows)
                ids << r.WireId;
        }
        // The returned error count does not throw. It opens the result window below, where the
        // user decides whether to keep a partly failed run.
        FLastErrors = TCloseOpenRoutines::Run(c, FKind, closing, ids, values);
        DbgOut(QStringLiteral("bvx_serv_wires.get_has_err = %1").arg(FLastErrors));
    } catch (...) {
        // The exception may come after the transaction has already ended, hence the test.
        if (c->InTransaction())
            c->Rollback();
        throw;
    }
    // The transaction is still open from here to the commit, and two questions decide it: the
    // result window, shown only after errors, and then the re-billing check, asked only if the
    // first did not refuse.
    bool keep = true;
    if (FLastErrors > 0) {
        TfrmCloseResWiresResult result(this);
        result.setWindowTitle(QString::fromUtf8(k.Title));
        // The tabs go from the handled kind down to what lies under it: a group run shows groups,
        // resources and services, a contract run puts contracts in front of these. The order of
        // the list is the order of the tabs.
        const QList<TCloseOpenKind> tabs = FKind == cokWires      ? QList<TCloseOpenKind>{cokWires}
                                           : FKind == cokServices ? QList<TCloseOpenKind>{cokServices}
                                           : FKind == cokSrvGroups
                                               ? QList<TCloseOpenKind>{cokSrvGroups, cokWires, cokServices}
                                           : FKind == cokContracts
                                               ? QList<TCloseOpenKind>{cokContracts, cokSrvGroups, cokWires, cokServices}
                                               : QList<TCloseOpenKind>{cokClients, cokContracts, cokSrvGroups, cokWires,
                                                                       cokServices};
        for (TCloseOpenKind t : tabs)
            result.ShowTable(t);
        // Anything but OK in the result window gives up the whole run, including the objects that
        // went through.
        keep = result.ShowModal() == mrOk;
    }
    if (keep)
        keep = CheckClosedResources(this, TClosedResourceKinds{true, true, false});
    if (keep) {
        c->Commit();
        // The handled records show what the database holds now.
        for (TbuRecord r : FRecordList) {
            TbuField *key = FContainer->FieldByName(QString::fromLatin1(k.Key));
            TbuRecord fresh = nullptr;
            // Records without a key cannot be looked up and stay as they are.
            if (!key->IsNull(r))
                FContainer->SQLFindRecord(QVariant(key->AsInt64(r)), fresh, true);
        }
    } else {
        c->Rollback();
    }
    return true;
}

// Stores positions, not ids, under the keys that FillWireStates and FillClientStates read: "0" or
// "1" for the resource state, "cbObjectState0" or "cbObjectState1" for the client state. An empty
// combo, index -1, is stored as 0.
void TfrmCloseResWires::SaveChoices()
{
    if (FKind == cokNone || FKind == cokServices)
        return;
    const QString action = QString::number(cbxAction->currentIndex());
    GlobalConfig()->WriteInteger(SectionName(), action, qMax(cbxWireState->currentIndex(), 0), 0);
    if (FKind == cokClients)
        GlobalConfig()->WriteInteger(SectionName(), u"cbObjectState"_qs + action, qMax(cbObjectState->currentIndex(), 0), 0);
}

// Run is called from here, as part of closing with OK, so that an unconfirmed warning can still
// keep the dialog open. The base class goes first and may stop the close itself.
void TfrmCloseResWires::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        bool ran = false;
        // Returning here leaves the remembered choices unchanged.
        if (!SaveOnClose([&] { ran = Run(); }, Action))
            return;
        // Both the modal result and the close action have to be reset: the first still holds OK,
        // and the second would let the window close.
        if (!ran) {
            // The warning was not answered with Yes: stays open, nothing sent.
            SetModalResultRaw(mrNone);
            Action = caNone;
            return;
        }
    }
    // Reached on Cancel too, so the choices are remembered even when nothing was run.
    SaveChoices();
}

// Builds a hidden page for each of the five kinds at once. A page becomes a tab only when
// ShowTable is called for its kind, so the table of pages can be indexed by kind without checks
// for null.
TfrmCloseResWiresResult::TfrmCloseResWiresResult(QWidget *AOwner) : TswDataFormDialogPC(AOwner)
{
    setObjectName(u"frmCloseResWiresResult"_qs);
    resize(640, 420);
    // removeTab takes the page off the bar but does not destroy it, so it is hidden separately.
    PageControl->removeTab(PageControl->indexOf(tsMain));
    tsMain->hide();
    for (TCloseOpenKind k : {cokClients, cokContracts, cokSrvGroups, cokServices, cokWires}) {
        TTab &t = FTabs[int(k)];
        t.Page = new QWidget(PageControl);
        t.Page->hide(); // shown once its tab is added
        auto *l = new QVBoxLayout(t.Page);
        t.Tree = new QTreeWidget(t.Page);
        t.Tree->setObjectName(QString::fromLatin1(Info(k).Table));
        t.Tree->setRootIsDecorated(false);
        t.Tree->setSortingEnabled(true);
        t.Tree->setHeaderLabels({u"Объект"_qs, u"Сообщение"_qs});
        t.Tree->header()->resizeSection(0, 260);
        l->addWidget(t.Tree);
    }
    FBlink = new QTimer(this);
    FBlink->setInterval(500);
    // Each tick swaps red and the default colour on the marked tabs, so a full blink takes two
    // ticks, one second. An invalid QColor brings back the default text colour.
    connect(FBlink, &QTimer::timeout, this, [this] {
        FBlinkOn = !FBlinkOn;
        for (const TTab &t : FTabs)
            if (t.Used && t.Marked)
                PageControl->tabBar()->setTabTextColor(PageControl->indexOf(t.Page), FBlinkOn ? Qt::red : QColor());
    });
    // Opening a tab counts as having seen its errors. The colour is reset here because the timer
    // passes over unmarked tabs and could otherwise leave this one red.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int Index) {
        for (TTab &t : FTabs)
            if (t.Used && t.Page == PageControl->widget(Index) && t.Marked) {
                t.Marked = false;
                PageControl->tabBar()->setTabTextColor(Index, QColor());
            }
    });
}

// Can be called again for the same kind: the rows and the mark are rebuilt, while the tab is added
// only the first time.
void TfrmCloseResWiresResult::ShowTable(TCloseOpenKind Kind)
{
    TTab &t = FTabs[int(Kind)];
    t.Tree->clear();
    t.Marked = false;
    for (const auto &[object, message] : TCloseOpenRoutines::Results(CurrentDBConnection(), Kind)) {
        auto *item = new QTreeWidgetItem(t.Tree, {object, message});
        // An empty message means success, shown in green; any text means failure, shown in red.
        // One failed row among many is enough to mark the tab.
        const bool failed = !message.isEmpty();
        const QColor bg = failed ? QColor(0xFF, 0xCC, 0xCC) : QColor(0xCC, 0xFF, 0xCC);
        for (int col = 0; col < 2; ++col)
            item->setBackground(col, bg);
        item->setToolTip(1, message);
        t.Marked = t.Marked || failed;
    }
    if (!t.Used) {
        // Set before addTab, because the first page added to an empty bar becomes current at once
        // and the handler looks at used tabs only. That tab is in front of the user already, so
        // its mark is cleared and it does not blink.
        t.Used = true;
        PageControl->addTab(t.Page, QString::fromUtf8(Info(Kind).TabCaption));
    }
}

// Null for a kind whose tab was not added, though its tree exists.
QTreeWidget *TfrmCloseResWiresResult::Tree(TCloseOpenKind Kind) const
{
    return FTabs[int(Kind)].Used ? FTabs[int(Kind)].Tree : nullptr;
}

// Turns false once the user has opened the tab, so it tells of errors not yet looked at, not of
// errors in the table.
bool TfrmCloseResWiresResult::IsMarked(TCloseOpenKind Kind) const
{
    return FTabs[int(Kind)].Marked;
}

void TfrmCloseResWiresResult::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    if (PageControl->count() > 0)
        PageControl->setCurrentIndex(0);
    // The timer waits for the show, so nothing blinks while the tables are being filled.
    FBlink->start();
}

// The container goes first, since its kind is used when the action changes. For closing,
// SetCloseAction leaves index 0 as it is and fires no signal; the first show then sets the form
// up. True means that the dialog ended with OK, which includes a run that was rolled back.
bool ShowCloseOpen(QWidget *Owner, TbuDataContainer *Container, const TRecordList &List, TCloseResAction Action)
{
    TfrmCloseResWires dlg(Owner);
    dlg.SetContainer(Container);
    dlg.SetRecordList(&List);
    dlg.SetCloseAction(Action);
    return dlg.ShowModal() == mrOk;
}
