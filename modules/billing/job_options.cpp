// The option dialogs of the client-status and resource-transfer jobs (see the header).
#include "billing/job_options.h"

#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "session/work_date.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The editor belongs to AParent's widget tree through Qt, so the dialogs keep plain pointers and
// delete nothing. AName becomes the object name and is read as Latin-1, so it has to stay ASCII.
QDateEdit *DateEdit(QWidget *Parent, const char *AName)
{
    auto *e = new QDateEdit(Parent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

// The day comes from the session's work date, not from the computer's clock, so the default
// periods and the transfer date below follow the day the operator works in.
QDate WorkDay() { return DateTimeToQDateTime(WorkDate()).date(); }

// Refills the list with ids held as qint64 item data. A non-empty AAll puts one more item in front
// with id 0, which Queue then sends when no single entry is chosen; an empty AAll adds nothing, as
// for the two source lists, where there is no "all".
void FillCombo(QComboBox *ACombo, const QList<QPair<qint64, QString>> &AItems, const QString &AAll)
{
    ACombo->clear();
    if (!AAll.isEmpty())
        ACombo->addItem(AAll, qint64(0));
    for (const auto &[id, name] : AItems)
        ACombo->addItem(name, id);
}

// An id that is no longer listed falls back to the first item, because findData gives -1 and that
// index would leave the box blank. AId is qint64 like the item data, so an int such as the client
// type is widened before the comparison.
void Locate(QComboBox *ACombo, qint64 AId)
{
    const int i = ACombo->findData(AId);
    ACombo->setCurrentIndex(i >= 0 ? i : 0);
}

} // namespace

TfrmJTClientStatusOptions::TfrmJTClientStatusOptions(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmJTClientStatusOptions"));
    setWindowTitle(QStringLiteral("Параметры запуска процесса присвоения статуса клиента"));
    // Turns the base's start-at-once box off: its showEvent hides and unticks it, so accept leaves
    // _StartJob false and the start remains a separate question.
    FHasStartJob = false;
    auto *l = new QVBoxLayout(FBody);
    l->setContentsMargins(0, 0, 0, 0);

    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Период расчета"), FBody));
    period->addWidget(new QLabel(QStringLiteral("c"), FBody));
    edDateFrom = DateEdit(FBody, "edDateFrom");
    edDateFrom->setToolTip(QStringLiteral("дата, от которой включаются счета для расчета (по периоду выставления)"));
    period->addWidget(edDateFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), FBody));
    edDateOn = DateEdit(FBody, "edDateOn");
    edDateOn->setToolTip(QStringLiteral("дата, до которой включаются счета для расчета (по периоду выставления)"));
    period->addWidget(edDateOn);
    auto *btnPeriod = new QToolButton(FBody);
    btnPeriod->setObjectName(QStringLiteral("btnPeriod"));
    btnPeriod->setText(QStringLiteral("..."));
    btnPeriod->setPopupMode(QToolButton::InstantPopup);
    auto *m = new QMenu(btnPeriod);
    m->addAction(QStringLiteral("Три полных месяца"), this, [this] {
        QDate from, on;
        // Both dates are filled by reference, by the same routine that showEvent uses when the
        // last task left no complete period.
        DefaultClientStatusPeriod(WorkDay(), from, on);
        edDateFrom->setDate(from);
        edDateOn->setDate(on);
    });
    m->addAction(QStringLiteral("Прошлый месяц"), this, [this] {
        // Both ends are counted from the first day of the work month, so month length and the turn
        // of the year need no special case: in the middle of March, first is 1 March, and the
        // period runs from 1 February to the last day of February.
        const QDate w = WorkDay(), first(w.year(), w.month(), 1);
        edDateFrom->setDate(first.addMonths(-1));
        edDateOn->setDate(first.addDays(-1));
    });
    btnPeriod->setMenu(m);
    period->addWidget(btnPeriod);
    period->addStretch(1);
    l->addLayout(period);

    chbAllClients = new QCheckBox(QStringLiteral("Все клиенты"), FBody);
    chbAllClients->setObjectName(QStringLiteral("chbAllClients"));
    chbAllClients->setToolTip(QStringLiteral("по всем клиентам: отбор всех клиентов по принадлежности к группе клиентов или "
                                             "типу физ.юр. лицо"));
    l->addWidget(chbAllClients);

    gbCriteria = new QGroupBox(QStringLiteral("Критерии"), FBody);
    gbCriteria->setObjectName(QStringLiteral("gbCriteria"));
    auto *crit = new QFormLayout(gbCriteria);
    cbClientGroup = new QComboBox(gbCriteria);
    cbClientGroup->setObjectName(QStringLiteral("cbClientGroup"));
    crit->addRow(QStringLiteral("Группа клиентов:"), cbClientGroup);
    cbClientType = new QComboBox(gbCriteria);
    cbClientType->setObjectName(QStringLiteral("cbClientType"));
    // "All" has to be -1 here, since 0 and 1 are taken by legal and natural persons; this list
    // therefore does not go through FillCombo, whose "all" item is 0.
    cbClientType->addItem(QStringLiteral("( все )"), qint64(-1));
    cbClientType->addItem(QStringLiteral("Юр. лица"), qint64(0));
    cbClientType->addItem(QStringLiteral("Физ. лица"), qint64(1));
    cbClientType->setToolTip(QStringLiteral("физ./юр. лицо"));
    crit->addRow(QStringLiteral("Тип:"), cbClientType);
    l->addWidget(gbCriteria);

    pnlClients = new QWidget(FBody);
    pnlClients->setObjectName(QStringLiteral("pnlClients"));
    auto *pc = new QHBoxLayout(pnlClients);
    pc->setContentsMargins(0, 0, 0, 0);
    pnlClients->setToolTip(QStringLiteral("Список клиентов для автоматического присвоения статуса"));
    pc->addWidget(new QLabel(QStringLiteral("Клиенты:"), pnlClients));
    lbServices = new QPushButton(pnlClients);
    lbServices->setObjectName(QStringLiteral("lbServices"));
    lbServices->setFlat(true);
    lbServices->setCursor(Qt::PointingHandCursor);
    lbServices->setStyleSheet(QStringLiteral("QPushButton { color: blue; text-align: left; padding: 1px 2px; }"));
    pc->addWidget(lbServices, 1);
    l->addWidget(pnlClients);

    auto *excl = new QFormLayout;
    edExclAccountFilter = new QLineEdit(FBody);
    edExclAccountFilter->setObjectName(QStringLiteral("edExclAccountFilter"));
    edExclAccountFilter->setToolTip(QStringLiteral("Фильтр исключения балансовых счетов из учета"));
    edExclAccountFilter->setPlaceholderText(QStringLiteral("маски через запятую: 62*, 76.?"));
    excl->addRow(QStringLiteral("Фильтр искл. бал. счетов:"), edExclAccountFilter);
    l->addLayout(excl);
    l->addStretch(1);

    connect(chbAllClients, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // The picker works on texts, so the chosen ids go out as strings and come back as numbers. The
    // client list is read at each click, not when the dialog opens.
    connect(lbServices, &QPushButton::clicked, this, [this] {
        QList<QPair<QString, QString>> items;
        for (const auto &[id, name] : JobOptionClients(FDB))
            items << qMakePair(QString::number(id), name);
        QStringList checked;
        for (qint64 id : FClientIDs)
            checked << QString::number(id);
        // A cancelled picker returns before FClientIDs is cleared, so the earlier choice and its
        // caption stay as they were.
        if (!PickJobParamItems(this, QStringLiteral("Выбор клиентов"), items, checked, nullptr))
            return;
        FClientIDs.clear();
        for (const QString &s : checked)
            FClientIDs << s.toLongLong();
        UpdateClientsLabel();
    });
    resize(560, sizeHint().height());
}

// The lists and the last task's options are read at the first show, so creating the dialog needs
// no query. Spontaneous events come from the window system, for example on restoring a minimised
// window; together with FLoaded the test keeps such a show, or a second one, from overwriting what
// the operator has entered.
void TfrmJTClientStatusOptions::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous() && !FLoaded) {
        FLoaded = true;
        FillCombo(cbClientGroup, JobOptionClientGroups(FDB), QStringLiteral("( все )"));
        TClientStatusOptions o;
        // Without an earlier task the combo boxes stay on their first item, "( все )", and the
        // exclusion filter stays empty. The lists must be filled before this point, or Locate
        // would find nothing to select.
        if (LastClientStatusOptions(FDB, o)) {
            chbAllClients->setChecked(o.AllClients);
            Locate(cbClientGroup, o.ClientGroupId);
            Locate(cbClientType, o.Physical);
            edExclAccountFilter->setText(o.ExclAccountFilter);
        }
        // The period is the three full months before the work date's month unless the last task
        // had both ends.
        QDate from = o.DateFrom, on = o.DateOn;
        // One missing end replaces both: an earlier task with a start but no end gets the whole
        // default period, not its own start joined to a default end.
        if (!on.isValid() || !from.isValid())
            DefaultClientStatusPeriod(WorkDay(), from, on);
        edDateFrom->setDate(from);
        edDateOn->setDate(on);
        FClientIDs.clear();
        UpdateClientsLabel();
        // Called directly, since setChecked emits toggled only when the state changes; with the
        // box left unticked the connection alone would never set the two panels.
        UpdateEnabled();
    }
    TfrmJobParamsBase::showEvent(Event);
}

// Has to follow each change of FClientIDs, as nothing else keeps the caption in step. Three chosen
// clients give "Клиентов: 3"; the tooltip repeats the text in case the button is too narrow for
// it.
void TfrmJTClientStatusOptions::UpdateClientsLabel()
{
    const QString t = FClientIDs.isEmpty() ? QStringLiteral("( не выбран )")
                                           : QStringLiteral("Клиентов: %1").arg(FClientIDs.size());
    lbServices->setText(t);
    lbServices->setToolTip(t);
}

// The task takes its clients in one of two ways: by group and type when all clients are asked for,
// or by the picked list otherwise. Only the panel of the way in force is enabled; disabling the
// other keeps its values.
void TfrmJTClientStatusOptions::UpdateEnabled()
{
    const bool all = chbAllClients->isChecked();
    pnlClients->setEnabled(!all);
    gbCriteria->setEnabled(all);
}

// Runs inside the base's accept, so an exception from the routine becomes a message and the dialog
// stays open with its input. The result is a count for accept, 1 or 0, and not the task's id,
// which is kept in TaskId.
qint64 TfrmJTClientStatusOptions::Queue()
{
    TClientStatusOptions o;
    o.DateFrom = edDateFrom->date();
    o.DateOn = edDateOn->date();
    o.AllClients = chbAllClients->isChecked();
    o.ClientGroupId = cbClientGroup->currentData().toLongLong();
    o.Physical = int(cbClientType->currentData().toLongLong());
    o.ExclAccountFilter = edExclAccountFilter->text();
    // Picked clients stay in FClientIDs while their panel is disabled, so they are left out here;
    // otherwise a task for all clients would still carry the old list.
    if (!o.AllClients)
        o.ClientIds = FClientIDs;
    TaskId = QueueClientStatus(FDB, o, CompanyId);
    return TaskId > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------

TfrmJTTransferWireOptions::TfrmJTTransferWireOptions(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmJTTransferWireOptions"));
    setWindowTitle(QStringLiteral("Параметры запуска процесса переноса ресурса"));
    // As in the dialog above, the start-at-once box is neither shown nor counted.
    FHasStartJob = false;
    auto *f = new QFormLayout(FBody);
    f->setContentsMargins(0, 0, 0, 0);
    edDateOn = DateEdit(FBody, "edDateOn");
    f->addRow(QStringLiteral("Дата переноса:"), edDateOn);
    cbSourceFrom = new QComboBox(FBody);
    cbSourceFrom->setObjectName(QStringLiteral("cbSourceFrom"));
    f->addRow(QStringLiteral("Источник, c которого переносим:"), cbSourceFrom);
    cbSourceTo = new QComboBox(FBody);
    cbSourceTo->setObjectName(QStringLiteral("cbSourceTo"));
    f->addRow(QStringLiteral("Источник, в который переносим:"), cbSourceTo);
    resize(520, sizeHint().height());
}

// Loads once, at the first show that the program itself causes; later shows keep the operator's
// choice.
void TfrmJTTransferWireOptions::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous() && !FLoaded) {
        FLoaded = true;
        const QList<QPair<qint64, QString>> sources = JobOptionSources(FDB);
        FillCombo(cbSourceFrom, sources, QString());
        FillCombo(cbSourceTo, sources, QString());
        // A combo box selects its first item by itself when it is filled. Clearing the index
        // leaves both sources visibly unchosen instead of offering the first one as if it had been
        // picked.
        cbSourceFrom->setCurrentIndex(-1);
        cbSourceTo->setCurrentIndex(-1);
        TTransferWireOptions o;
        if (LastTransferWireOptions(FDB, o)) {
            // A source of the last task that is no longer listed gives -1 and leaves the box
            // empty. Locate is not used here, as it would put the first source in its place.
            cbSourceFrom->setCurrentIndex(cbSourceFrom->findData(o.SourceIdFrom));
            cbSourceTo->setCurrentIndex(cbSourceTo->findData(o.SourceIdTo));
        }
        // A transfer date left from an earlier task is never reused: it starts at the work date.
        edDateOn->setDate(WorkDay());
    }
    TfrmJobParamsBase::showEvent(Event);
}

qint64 TfrmJTTransferWireOptions::Queue()
{
    TTransferWireOptions o;
    o.DateOn = edDateOn->date();
    // The client group is not offered here: every group's resources move.
    o.ClientGroupId = 0;
    // An empty box is passed on as id 0, so the routine can tell a missing source from a chosen
    // one.
    o.SourceIdFrom = cbSourceFrom->currentIndex() >= 0 ? cbSourceFrom->currentData().toLongLong() : 0;
    o.SourceIdTo = cbSourceTo->currentIndex() >= 0 ? cbSourceTo->currentData().toLongLong() : 0;
    // The id is kept for the caller, while accept gets only 1 for a queued task or 0 for none; on
    // 0 it reports that there is nothing new and closes as cancelled.
    TaskId = QueueTransferWire(FDB, o, CompanyId);
    return TaskId > 0 ? 1 : 0;
}
