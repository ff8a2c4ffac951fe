// The jobs over whole files and the mailing jobs (see the header).
#include "billing/file_jobs.h"
#include "billing/file_jobs_widgets.h"
#include "billing/sources.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "parameters/entity_selector_frame.h"
#include "session/features.h"
#include "ui/period_selector.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace file_jobs_widgets;

namespace {

// Builds the dialogs that choose usage files, resources and periods and queue jobs over them, plus
// a window that lists files with their processing history. A parameter dialog opens its chooser
// through a replaceable std::function, hands in the present choice through public members and
// takes it back only after acceptance. Its Queue checks the input, throws TInputError when
// something is missing or wrong, and otherwise calls the database helpers. The tables keep a
// record's id in the Qt::UserRole of column 0, and where rows can be ticked the tick sits in the
// same item, so choices are read from the table itself. Filling a table runs under a flag or a
// signal blocker, and the dependent labels and buttons are refreshed once afterwards.
QDateTimeEdit *DateTimeEditor(QWidget *Parent, const char *AName, const QDateTime &AValue)
{
    auto *e = new QDateTimeEdit(AValue, Parent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return e;
}

// An invalid moment, such as a missing start of a file, gives an empty cell.
QString ShowDt(const QDateTime &D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString(); }

QTableWidgetItem *NumberItem(qint64 V)
{
    auto *it = new QTableWidgetItem(QString::number(V));
    it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
}

// Common base of the lists: no rows yet and one column per heading. Switching off the edit
// triggers stops typing into cells but not ticking, because a check box depends on the item's own
// flags.
QTableWidget *CheckTable(QWidget *Parent, const char *AName, const QStringList &AHeads)
{
    auto *t = new QTableWidget(0, AHeads.size(), Parent);
    t->setObjectName(QString::fromLatin1(AName));
    t->setHorizontalHeaderLabels(AHeads);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// The counters of the listed files summed, as the lists' footer shows them.
QString FileTotalsText(const QList<TFileSource> &AFiles)
{
    // Eight running sums, in the same order as v below and as the placeholders %2 to %9 of the
    // text. Two files with Processed 10 and 5 give t[0] = 15, shown at %2; an empty list gives
    // zeros.
    qint64 t[8] = {};
    for (const TFileSource &f : AFiles) {
        const qint64 v[8] = {f.Processed, f.Success, f.Ignored, f.Unknowns, f.CallsQty, f.TariffQty, f.UnknQty, f.BrokQty};
        for (int i = 0; i < 8; ++i)
            t[i] += v[i];
    }
    // Each arg call fills the lowest placeholder still open, so the order of the calls decides
    // which number lands where. A new counter needs its place in v, in the text and in this chain
    // alike.
    return QStringLiteral("Итого файлов: %1; обработано %2, успешно %3, игнорированных %4, неизвестных из файла %5, "
                          "в буфере %6, тарифицировано %7, неизвестных %8, некорректных %9")
        .arg(AFiles.size())
        .arg(t[0])
        .arg(t[1])
        .arg(t[2])
        .arg(t[3])
        .arg(t[4])
        .arg(t[5])
        .arg(t[6])
        .arg(t[7]);
}

QLabel *TotalsLabel(QWidget *Parent)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QStringLiteral("lblTotals"));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The period of a month before this one, as the file dialog presets it.
void LastMonth(QDateTime &AFrom, QDateTime &ATo)
{
    // On 15.03.2024 first is 01.03.2024, so the period runs from 01.02.2024 00:00:00 to 29.02.2024
    // 23:59:59. In January addMonths steps back into December of the year before.
    const QDate today = QDate::currentDate(), first(today.year(), today.month(), 1);
    AFrom = QDateTime(first.addMonths(-1), QTime(0, 0));
    ATo = QDateTime(first.addDays(-1), QTime(23, 59, 59));
}

// ISO text holds no semicolon, so ReadPeriod can split the two ends again:
// 2024-02-01T00:00:00;2024-02-29T23:59:59.
QString PeriodText(const QDateTime &AFrom, const QDateTime &ATo)
{
    return AFrom.toString(Qt::ISODate) + u';' + ATo.toString(Qt::ISODate);
}

// Writes the two results only when both ends parse, so on false the caller's values are untouched.
// A setting that was never saved reads as an empty text, splits into one part and gives false.
bool ReadPeriod(const QString &AText, QDateTime &AFrom, QDateTime &ATo)
{
    const QStringList p = AText.split(u';');
    if (p.size() != 2)
        return false;
    const QDateTime a = QDateTime::fromString(p.at(0), Qt::ISODate), b = QDateTime::fromString(p.at(1), Qt::ISODate);
    if (!a.isValid() || !b.isValid())
        return false;
    AFrom = a;
    ATo = b;
    return true;
}

} // namespace

// Gives the ids in row order; a row without an item in column 0 is passed over, and a partial tick
// does not count.
QList<qint64> CheckedTableIds(QTableWidget *ATable)
{
    QList<qint64> out;
    for (int i = 0; i < ATable->rowCount(); ++i)
        if (QTableWidgetItem *it = ATable->item(i, 0); it && it->checkState() == Qt::Checked)
            out << it->data(Qt::UserRole).toLongLong();
    return out;
}

// ---------------------------------------------------------------------------------------------
std::function<bool(TframeSelectWires &)> ShowSelectWires = [](TframeSelectWires &D) { return D.exec() == QDialog::Accepted; };

// Only builds the controls. Sources, period and rows are filled at the first showing, because the
// host sets ServiceClass, Protocol, SourceId, the dates and CheckedIds after construction.
TframeSelectWires::TframeSelectWires(QWidget *Parent, TbuDBConnection *ADB) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameSelectWires"));
    setWindowTitle(QStringLiteral("Выбор ресурсов"));
    auto *l = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Источник"), this));
    cbxSources = new QComboBox(this);
    cbxSources->setObjectName(QStringLiteral("cbxSources"));
    cbxSources->setMinimumWidth(180);
    InitSourcesComboBox(cbxSources);
    bar->addWidget(cbxSources);
    bar->addWidget(new QLabel(QStringLiteral("Период с"), this));
    dtFrom = DateTimeEditor(this, "dtFrom", QDateTime());
    bar->addWidget(dtFrom);
    bar->addWidget(new QLabel(QStringLiteral("по"), this));
    dtTo = DateTimeEditor(this, "dtTo", QDateTime());
    bar->addWidget(dtTo);
    tbiPeriodButton = new QToolButton(this);
    tbiPeriodButton->setObjectName(QStringLiteral("tbiPeriodButton"));
    tbiPeriodButton->setText(QStringLiteral("Период"));
    bar->addWidget(tbiPeriodButton);
    // The period helper works on the two editors and the button, so all three must exist before it
    // is made.
    FswPeriod = std::make_unique<TswTBPeriod>(dtFrom, dtTo, nullptr, nullptr, tbiPeriodButton, false);
    FswPeriod->SetDateKind(dkDateTime);
    FswPeriod->Localize();
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    bar->addWidget(btnRefresh);
    bar->addStretch(1);
    l->addLayout(bar);
    grdWires = CheckTable(this, "grdWires", {QStringLiteral("Ресурс"), QStringLiteral("Источник"), QStringLiteral("С"),
                                             QStringLiteral("По"), QStringLiteral("Группа услуг")});
    l->addWidget(grdWires, 1);
    auto *bottom = new QHBoxLayout;
    lblChecked = new QLabel(this);
    lblChecked->setObjectName(QStringLiteral("lblChecked"));
    bottom->addWidget(lblChecked, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(box);
    l->addLayout(bottom);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(false); });
    // The activated signal comes only from the user's own choice, so filling and preselecting the
    // box in showEvent starts no query.
    connect(cbxSources, &QComboBox::activated, this, [this] { Refresh(false); });
    connect(grdWires, &QTableWidget::itemChanged, this, [this] { UpdateOk(); });
    resize(760, 460);
}

void TframeSelectWires::showEvent(QShowEvent *Event)
{
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored. FOpened limits the filling to the first showing, so a later one does not throw
    // away the filter and the ticks.
    if (!Event->spontaneous() && !FOpened) {
        FOpened = true;
        cbxSources->clear();
        try {
            // The dialog's own list: the sources other screens hold stay as they are.
            for (const TUsageSource &s : UsageSources(FDB, ServiceClass, Protocol)) {
                cbxSources->addItem(s.Name, s.Id);
                cbxSources->setItemData(cbxSources->count() - 1, !s.Active, kSourceInactiveRole);
            }
        } catch (const std::exception &e) {
            // The dialog still opens after a failure, with an empty box; its current data then
            // reads as source 0, the same value as the entry for all.
            MsgError(this, ErrorText(e));
        }
        // The entry for all has id 0 and is offered only from two sources up. Three sources give
        // four entries; a single source stands alone and is selected at once.
        if (cbxSources->count() >= 2)
            cbxSources->insertItem(0, QStringLiteral("( все )"), 0);
        cbxSources->setCurrentIndex(cbxSources->count() ? 0 : -1);
        // A source that is no longer listed leaves the first entry selected.
        if (SourceId != 0)
            if (const int i = cbxSources->findData(SourceId); i >= 0)
                cbxSources->setCurrentIndex(i);
        // Without a period from the host: this month up to today.
        const QDate today = QDate::currentDate();
        // Each end falls back on its own: a host that sets only dateFrom gets that start together
        // with today 23:59:59 as the end.
        FswPeriod->SetPeriod(QVariant(dateFrom.isValid() ? dateFrom : QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0))),
                             QVariant(dateTo.isValid() ? dateTo : QDateTime(today, QTime(23, 59, 59))));
        // Comes after the source and the period are set, since Refresh reads both from the
        // controls.
        Refresh(true);
    }
    QDialog::showEvent(Event);
}

// Joins the ticks in the table with those of CheckedIds that have no row now. With CheckedIds 1,
// 2, 3 and the rows 2 (unticked) and 4 (ticked), 1 and 3 are kept, 2 is dropped and 4 is added,
// which gives 1, 3, 4.
QList<qint64> TframeSelectWires::Chosen() const
{
    // A listed row tells its own tick; the ticks of rows the filter hides are kept.
    QList<qint64> listed, out;
    // Relies on an item in column 0 of each row. Refresh puts it there while the table's signals
    // are blocked, so no handler gets here with a row half built.
    for (int i = 0; i < grdWires->rowCount(); ++i)
        listed << grdWires->item(i, 0)->data(Qt::UserRole).toLongLong();
    for (qint64 id : CheckedIds)
        if (!listed.contains(id))
            out << id;
    out << CheckedTableIds(grdWires);
    return out;
}

// With AAfterOpen the host's CheckedIds are taken as they are and narrow the list; a later call
// lists all that the filter finds. A host choice of resource 7 opens with that row alone, and the
// refresh button then shows the others too, with 7 still ticked.
void TframeSelectWires::Refresh(bool AAfterOpen)
{
    // The ticks have to be saved before the rows are cleared below, or they would be lost. Right
    // after opening the table is still empty and CheckedIds already holds the choice.
    if (!AAfterOpen)
        CheckedIds = Chosen();
    const qint64 source = cbxSources->currentData().toLongLong();
    QList<TJobWire> wires;
    try {
        // An empty end of the period leaves that side open.
        QVariant d1, d2;
        FswPeriod->GetPeriod(d1, d2);
        wires = FileJobWires(FDB, ServiceClass, source, Protocol, d1.toDateTime(), d2.toDateTime());
    } catch (const std::exception &e) {
        // The method goes on with no rows, so the table is emptied. The choice survives, because
        // Chosen keeps the ids in CheckedIds that have no row.
        MsgError(this, ErrorText(e));
    }
    // Each setItem would otherwise fire itemChanged and recount a table that is only partly
    // filled. The blocker holds to the end of the method, which is why UpdateOk is called by hand.
    const QSignalBlocker block(grdWires);
    grdWires->setRowCount(0);
    for (const TJobWire &w : wires) {
        // Right after opening the earlier choice alone is shown.
        if (AAfterOpen && !CheckedIds.isEmpty() && !CheckedIds.contains(w.Id))
            continue;
        const int r = grdWires->rowCount();
        grdWires->insertRow(r);
        // The first cell carries both the id and the tick; Chosen and CheckedTableIds read them
        // from here and from no other column.
        auto *name = new QTableWidgetItem(w.Name);
        name->setData(Qt::UserRole, w.Id);
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        name->setCheckState(CheckedIds.contains(w.Id) ? Qt::Checked : Qt::Unchecked);
        grdWires->setItem(r, 0, name);
        grdWires->setItem(r, 1, new QTableWidgetItem(w.Source));
        grdWires->setItem(r, 2, new QTableWidgetItem(ShowDt(w.BeginDt)));
        grdWires->setItem(r, 3, new QTableWidgetItem(ShowDt(w.EndDt)));
        grdWires->setItem(r, 4, new QTableWidgetItem(w.ServiceGroup));
    }
    grdWires->resizeColumnsToContents();
    UpdateOk();
}

// Counts hidden ticks too, so the number can exceed the ticks in sight. Exactly kMaxChecked
// records still pass, and so does an empty choice, which lets the user take back an earlier one.
void TframeSelectWires::UpdateOk()
{
    const qsizetype n = Chosen().size();
    lblChecked->setText(QStringLiteral("Отмечено записей: %1").arg(n));
    btnOk->setEnabled(n <= kMaxChecked);
}

// Accepting and cancelling both end here. The results are stored before QDialog::done closes the
// dialog, so the host can read them as soon as exec returns. Refresh may change CheckedIds even if
// the user cancels later, so the host reads the members only after acceptance.
void TframeSelectWires::done(int R)
{
    if (R == QDialog::Accepted) {
        CheckedIds = Chosen();
        SourceId = cbxSources->currentData().toLongLong();
        QVariant d1, d2;
        FswPeriod->GetPeriod(d1, d2);
        dateFrom = d1.toDateTime();
        dateTo = d2.toDateTime();
    }
    QDialog::done(R);
}

// ---------------------------------------------------------------------------------------------
TfrmFUnknown::TfrmFUnknown(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    // The controls go into FBody of the base dialog. What depends on the job, such as its title,
    // panels and source list, waits for showEvent, when the job's members are set.
    setObjectName(QStringLiteral("frmFUnknown"));
    setWindowTitle(QStringLiteral("Выбор файлов"));
    auto *l = new QVBoxLayout(FBody);
    l->setContentsMargins(0, 0, 0, 0);
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Дата/время с "), FBody));
    QDateTime from, to;
    LastMonth(from, to);
    edFromDt = DateTimeEditor(FBody, "edFromDt", from);
    period->addWidget(edFromDt);
    period->addWidget(new QLabel(QStringLiteral("по"), FBody));
    edToDt = DateTimeEditor(FBody, "edToDt", to);
    period->addWidget(edToDt);
    btnPeriod = new QToolButton(FBody);
    btnPeriod->setObjectName(QStringLiteral("btnPeriod"));
    btnPeriod->setText(QStringLiteral("Период"));
    period->addWidget(btnPeriod);
    // Files are always taken from a period: "( все )" is not offered.
    FPeriod = std::make_unique<TswTBPeriod>(edFromDt, edToDt, nullptr, nullptr, btnPeriod, false);
    FPeriod->SetDateKind(dkDateTime);
    FPeriod->SetCanSelectAll(false);
    FPeriod->Localize();
    // The previous month until the saved period is read.
    FPeriod->SetPeriod(QVariant(from), QVariant(to));
    period->addStretch(1);
    l->addLayout(period);
    auto *src = new QHBoxLayout;
    src->addWidget(new QLabel(QStringLiteral("Источник:"), FBody));
    cbSources = new QComboBox(FBody);
    cbSources->setObjectName(QStringLiteral("cbSources"));
    InitSourcesComboBox(cbSources);
    src->addWidget(cbSources, 1);
    l->addLayout(src);
    rgMode = new QWidget(FBody);
    rgMode->setObjectName(QStringLiteral("rgMode"));
    auto *ml = new QHBoxLayout(rgMode);
    ml->setContentsMargins(0, 0, 0, 0);
    rbUnknown = new QRadioButton(QStringLiteral("Неизвестные"), rgMode);
    rbUnknown->setObjectName(QStringLiteral("rbUnknown"));
    // Buttons with the same parent exclude each other, and one is ticked from the start, so Queue
    // needs to look at rbExceptions only.
    rbUnknown->setChecked(true);
    rbExceptions = new QRadioButton(QStringLiteral("Исключения"), rgMode);
    rbExceptions->setObjectName(QStringLiteral("rbExceptions"));
    ml->addWidget(rbUnknown);
    ml->addWidget(rbExceptions);
    ml->addStretch(1);
    l->addWidget(rgMode);
    pnlClientWires = new QWidget(FBody);
    pnlClientWires->setObjectName(QStringLiteral("pnlClientWires"));
    auto *wl = new QHBoxLayout(pnlClientWires);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->addWidget(new QLabel(QStringLiteral("Ресурсы клиента:"), pnlClientWires));
    lblClientWires = LinkLabel(pnlClientWires, "lblClientWires", QStringLiteral("Записей выбрано: 0"));
    wl->addWidget(lblClientWires, 1);
    btnClearWires = new QToolButton(pnlClientWires);
    btnClearWires->setObjectName(QStringLiteral("btnClearWires"));
    btnClearWires->setText(QStringLiteral("X"));
    btnClearWires->setToolTip(QStringLiteral("Очистить"));
    wl->addWidget(btnClearWires);
    l->addWidget(pnlClientWires);
    connect(lblClientWires, &QPushButton::clicked, this, &TfrmFUnknown::ChooseWires);
    connect(btnClearWires, &QToolButton::clicked, this, [this] {
        FClientWires.clear();
        RefreshWiresLabel();
    });
    // Resources picked under one source do not carry over to another, so a change of source
    // empties the choice. FFreezeWires holds this back while the code itself fills or sets the
    // box.
    connect(cbSources, &QComboBox::currentIndexChanged, this, [this] {
        if (FFreezeWires)
            return;
        FClientWires.clear();
        RefreshWiresLabel();
    });
    resize(460, sizeHint().height());
}

// Runs at each showing that the program asks for, not just the first, so a changed job name, table
// name, protocol or service class takes effect.
void TfrmFUnknown::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous()) {
        TGlobalConfig *cfg = GlobalConfig();
        QDateTime from, to;
        // The saved period replaces the previous month only if both of its ends parse; without a
        // config or a saved value the preset stays.
        if (cfg && ReadPeriod(cfg->ReadString(objectName(), QStringLiteral("period"), QString()), from, to)) {
            edFromDt->setDateTime(from);
            edToDt->setDateTime(to);
        }
        const qint64 saved = cfg ? cfg->ReadInteger(objectName(), QStringLiteral("source_id"), 0) : 0;
        // Clearing and filling the box changes its current index several times, and each change
        // would otherwise run the handler that empties the resource choice.
        FFreezeWires = true;
        cbSources->clear();
        // Added before the query, so the box has an entry even when reading the sources fails.
        cbSources->addItem(QStringLiteral("(все)"), 0);
        try {
            for (const TUsageSource &s : UsageSources(FDB, _ServiceClass, _Protocol)) {
                cbSources->addItem(s.Name, s.Id);
                cbSources->setItemData(cbSources->count() - 1, !s.Active, kSourceInactiveRole);
            }
        } catch (const std::exception &e) {
            MsgError(this, ErrorText(e));
        }
        // findData gives -1 for a source that is gone, and max turns this into 0, the entry for
        // all. A saved id found at index 3 selects index 3.
        cbSources->setCurrentIndex(std::max(0, cbSources->findData(saved)));
        // The table name decides about the mode buttons and the job name about the resources, both
        // without regard to case. Queue later looks at the panels' visibility, not at the names
        // again, to see which inputs count.
        const bool byType = _JobTableName.compare(u"jt_f_unknown", Qt::CaseInsensitive) == 0;
        const bool wires = _JobName.compare(u"FREBILL", Qt::CaseInsensitive) == 0;
        rgMode->setVisible(byType);
        pnlClientWires->setVisible(wires);
        if (!_JobTitle.isEmpty())
            setWindowTitle(_JobTitle);
        if (wires) {
            // FREBILL starts from the resources that LastRebillWires returns. If reading them
            // fails, the user sees the error and the dialog opens with the choice it already had.
            try {
                FClientWires = LastRebillWires(FDB);
            } catch (const std::exception &e) {
                MsgError(this, ErrorText(e));
            }
        }
        FFreezeWires = false;
        RefreshWiresLabel();
        // The panels shown depend on the job, so the height is fitted only after their visibility
        // is set.
        adjustSize();
    }
    TfrmJobParamsBase::showEvent(Event);
}

// FClientWires has no signal of its own: code that changes it must call this, or the count and the
// clear button show the old state.
void TfrmFUnknown::RefreshWiresLabel()
{
    lblClientWires->setText(QStringLiteral("Выбрано: %1").arg(FClientWires.size()));
    btnClearWires->setEnabled(!FClientWires.isEmpty());
}

// Hands source, period and resources to the chooser and takes all three back together, because the
// choice belongs to the filter it was made under. On cancel nothing here changes.
void TfrmFUnknown::ChooseWires()
{
    TframeSelectWires d(this, FDB);
    // The members must be filled before the dialog is shown, since its showEvent reads them to
    // preset the filter and the ticks.
    d.CheckedIds = FClientWires;
    d.SourceId = cbSources->currentData().toLongLong();
    QVariant d1, d2;
    FPeriod->GetPeriod(d1, d2);
    d.dateFrom = d1.toDateTime();
    d.dateTo = d2.toDateTime();
    d.Protocol = _Protocol;
    d.ServiceClass = _ServiceClass;
    const bool ok = ShowSelectWires(d);
    // The choice comes back with the source and period it was made in.
    FFreezeWires = true;
    if (ok) {
        cbSources->setCurrentIndex(std::max(0, cbSources->findData(d.SourceId)));
        // An end the chooser left open arrives as an invalid date and is passed on as a null
        // QVariant, not as a moment.
        FPeriod->SetPeriod(d.dateFrom.isValid() ? QVariant(d.dateFrom) : QVariant(),
                           d.dateTo.isValid() ? QVariant(d.dateTo) : QVariant());
        FClientWires = d.CheckedIds;
    }
    FFreezeWires = false;
    RefreshWiresLabel();
}

// Checks the period, queues the job, then remembers the input. A bad period or a failing call
// leaves by exception, so the saved period and source stay those of the last job that was queued.
qint64 TfrmFUnknown::Queue()
{
    QVariant d1, d2;
    FPeriod->GetPeriod(d1, d2);
    const QDateTime from = d1.toDateTime(), to = d2.toDateTime();
    const qint64 source = cbSources->currentData().toLongLong();
    // An open end reads as an invalid date and is refused along with a reversed period; two equal
    // ends pass.
    if (!from.isValid() || !to.isValid() || from > to)
        throw TInputError(QStringLiteral("Неверный диапазон дат"));
    // The mode buttons, when shown, give i for exceptions or u for unknown records. Without them
    // FUNKNOWN gets u and other jobs an empty type. isVisible is true only while the dialog itself
    // is on screen, so Queue has to run before it closes.
    QString loadType;
    if (rgMode->isVisible())
        loadType = rbExceptions->isChecked() ? QStringLiteral("i") : QStringLiteral("u");
    else if (_JobName.compare(u"FUNKNOWN", Qt::CaseInsensitive) == 0)
        loadType = QStringLiteral("u");
    qint64 n = 0;
    {
        // The inner block ends the wait cursor as soon as the call is over, even when it throws.
        TWaitCursorGuard wait;
        // The name is compared without regard to case above but handed over in capitals. A hidden
        // resource panel sends an empty list, whatever FClientWires still holds.
        n = QueueFileJob(FDB, _JobName.toUpper(), from, to, source, _Protocol, loadType,
                         pnlClientWires->isVisible() ? FClientWires : QList<qint64>());
    }
    // Without a config the job is queued all the same and just nothing is remembered.
    if (TGlobalConfig *cfg = GlobalConfig()) {
        cfg->WriteString(objectName(), QStringLiteral("period"), PeriodText(from, to));
        cfg->WriteInteger(objectName(), QStringLiteral("source_id"), source);
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
TframeFileSources::TframeFileSources(QWidget *Parent, TbuDBConnection *ADB) : QWidget(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameFileSources"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Имя файла:"), this));
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setToolTip(QStringLiteral("Маска имени файла"));
    bar->addWidget(edFileName);
    bar->addWidget(new QLabel(QStringLiteral("Период "), this));
    const QDate today = QDate::currentDate();
    edFrom = DateTimeEditor(this, "edFrom", QDateTime());
    bar->addWidget(edFrom);
    bar->addWidget(new QLabel(QStringLiteral("по"), this));
    edTo = DateTimeEditor(this, "edTo", QDateTime());
    bar->addWidget(edTo);
    btnPeriod = new QToolButton(this);
    btnPeriod->setObjectName(QStringLiteral("btnPeriod"));
    bar->addWidget(btnPeriod);
    FPeriod = std::make_unique<TswTBPeriod>(edFrom, edTo, nullptr, nullptr, btnPeriod, false);
    FPeriod->SetDateKind(dkDateTime);
    FPeriod->Localize();
    // The frame starts with the current month up to the end of today but loads no files: its user
    // calls Refresh once the filter is set, as SelectFiles does.
    FPeriod->SetPeriod(QVariant(QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0))),
                       QVariant(QDateTime(today, QTime(23, 59, 59))));
    bar->addStretch(1);
    l->addLayout(bar);
    // Refresh fills the columns by number, so these headings must keep its order: six texts in
    // columns 0 to 5, then eight counters in 6 to 13.
    grdFiles = CheckTable(this, "grdFiles",
                          {QStringLiteral("Имя файла"), QStringLiteral("Источник"), QStringLiteral("Протокол"),
                           QStringLiteral("Время начала"), QStringLiteral("Время конца"),
                           QStringLiteral("Время создания записи"), QStringLiteral("Обработано"), QStringLiteral("Успешно"),
                           QStringLiteral("Игнорированных"), QStringLiteral("Неизвестных из файла"),
                           QStringLiteral("В буфере"), QStringLiteral("Тарифицировано"), QStringLiteral("Неизвестных"),
                           QStringLiteral("Некорректных")});
    l->addWidget(grdFiles, 1);
    lblTotals = TotalsLabel(this);
    l->addWidget(lblTotals);
    acInvert = new QAction(QStringLiteral("Инвертировать"), this);
    acInvert->setObjectName(QStringLiteral("acInvert"));
    acClearChecked = new QAction(QStringLiteral("Снять отметку"), this);
    acClearChecked->setObjectName(QStringLiteral("acClearChecked"));
    acCheck = new QAction(QStringLiteral("Отметить"), this);
    acCheck->setObjectName(QStringLiteral("acCheck"));
    acRefresh = new QAction(QStringLiteral("Обновить"), this);
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 is tied to the frame itself and does not hang on the menu of btnSelection, which the
    // dialog moves into its bottom bar.
    addAction(acRefresh);
    btnSelection = new QPushButton(QStringLiteral("Выделение"), this);
    btnSelection->setObjectName(QStringLiteral("btnSelection"));
    auto *menu = new QMenu(btnSelection);
    menu->addAction(acInvert);
    menu->addAction(acClearChecked);
    menu->addAction(acCheck);
    menu->addSeparator();
    // Selects the rows without ticking them; ticking is left to the actions above.
    menu->addAction(QStringLiteral("Выделить все"), grdFiles, &QTableWidget::selectAll);
    menu->addAction(acRefresh);
    btnSelection->setMenu(menu);
    connect(acCheck, &QAction::triggered, this, [this] { CheckSelected(true); });
    connect(acClearChecked, &QAction::triggered, this, [this] { CheckSelected(false); });
    connect(acInvert, &QAction::triggered, this, &TframeFileSources::InvertSelected);
    connect(acRefresh, &QAction::triggered, this, &TframeFileSources::Refresh);
    // A single tick by the user is reported at once. During bulk changes FFilling keeps this
    // quiet, and the method that made them emits the count once at its end.
    connect(grdFiles, &QTableWidget::itemChanged, this, [this] {
        if (!FFilling)
            emit CheckedChanged(CheckedIds().size());
    });
    for (QWidget *w : {static_cast<QWidget *>(edFileName), static_cast<QWidget *>(edFrom), static_cast<QWidget *>(edTo),
                       static_cast<QWidget *>(grdFiles)})
        w->installEventFilter(this);
}

// Gives Space and Enter a meaning of their own within the frame. Returning true stops the key
// here; otherwise the table could act on Space as well, and Enter would travel on to the dialog
// and press its default button.
bool TframeFileSources::eventFilter(QObject *O, QEvent *E)
{
    if (E->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(E);
        // With rows 2 and 5 selected and only row 2 ticked, Space unticks both; pressed again it
        // ticks both. Without a selection ChosenRows gives all rows, so the key acts on the whole
        // list.
        if (O == grdFiles && k->key() == Qt::Key_Space) {
            // The first selected row decides: ticked unticks all, else all are ticked.
            const QList<int> rows = ChosenRows();
            if (!rows.isEmpty())
                CheckSelected(grdFiles->item(rows.first(), 0)->checkState() != Qt::Checked);
            return true;
        }
        if (O != grdFiles && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            Refresh();
            return true;
        }
    }
    return QWidget::eventFilter(O, E);
}

QList<qint64> TframeFileSources::CheckedIds() const { return CheckedTableIds(grdFiles); }

// Makes the ticks match AIds exactly: listed rows not in it are unticked, and ids without a row
// are ignored. Call it after the rows are loaded.
void TframeFileSources::SetCheckedIds(const QList<qint64> &AIds)
{
    FFilling = true;
    for (int i = 0; i < grdFiles->rowCount(); ++i)
        grdFiles->item(i, 0)->setCheckState(AIds.contains(grdFiles->item(i, 0)->data(Qt::UserRole).toLongLong())
                                                ? Qt::Checked
                                                : Qt::Unchecked);
    FFilling = false;
    emit CheckedChanged(CheckedIds().size());
}

// The rows a bulk action works on: the selected ones from top to bottom or, with no selection, the
// whole list.
QList<int> TframeFileSources::ChosenRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : grdFiles->selectionModel()->selectedRows())
        rows << i.row();
    // The selection model promises no order, while the Space key takes the first entry as the
    // topmost row.
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        for (int i = 0; i < grdFiles->rowCount(); ++i)
            rows << i;
    return rows;
}

void TframeFileSources::CheckSelected(bool AOn)
{
    TWaitCursorGuard wait;
    // Without the flag each changed row would emit CheckedChanged and count all ticks anew: 1000
    // rows would mean up to 1000 passes over 1000 rows.
    FFilling = true;
    for (int r : ChosenRows())
        grdFiles->item(r, 0)->setCheckState(AOn ? Qt::Checked : Qt::Unchecked);
    FFilling = false;
    emit CheckedChanged(CheckedIds().size());
}

// Works on the same rows as CheckSelected. A tick in the partial state matches neither branch and
// stays as it is.
void TframeFileSources::InvertSelected()
{
    FFilling = true;
    for (int r : ChosenRows()) {
        QTableWidgetItem *it = grdFiles->item(r, 0);
        if (it->checkState() == Qt::Checked)
            it->setCheckState(Qt::Unchecked);
        else if (it->checkState() == Qt::Unchecked)
            it->setCheckState(Qt::Checked);
    }
    FFilling = false;
    emit CheckedChanged(CheckedIds().size());
}

// Reloads the files for the name mask and period and carries the ticks over by file id. Unlike in
// the resource chooser, the tick of a file that drops out of the list is gone, because the table
// is its only record.
void TframeFileSources::Refresh()
{
    // Has to be read before the rows are cleared below.
    const QList<qint64> ticked = CheckedIds();
    // An empty end leaves its side open; an end without a time covers its whole day.
    QVariant d1, d2;
    FPeriod->GetPeriod(d1, d2);
    const QDateTime from = d1.isNull() ? QDateTime() : d1.toDateTime();
    QDateTime to = d2.isNull() ? QDateTime() : d2.toDateTime();
    // An end of 31.03.2024 00:00:00 becomes 31.03.2024 23:59:59, while an end with any other time
    // is used as given.
    if (to.isValid() && to.time() == QTime(0, 0))
        to = QDateTime(to.date(), QTime(23, 59, 59));
    try {
        TWaitCursorGuard wait;
        FFiles = FileSources(FDB, from, to, edFileName->text(), ServiceClass, Protocol);
    } catch (const std::exception &e) {
        // Leaves before the table is touched: the old rows, their ticks, the totals and FFiles
        // still belong together.
        MsgError(this, ErrorText(e));
        return;
    }
    FFilling = true;
    grdFiles->setRowCount(0);
    for (const TFileSource &f : FFiles) {
        const int r = grdFiles->rowCount();
        grdFiles->insertRow(r);
        auto *name = new QTableWidgetItem(f.Name);
        name->setData(Qt::UserRole, f.Id);
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        name->setCheckState(ticked.contains(f.Id) ? Qt::Checked : Qt::Unchecked);
        grdFiles->setItem(r, 0, name);
        grdFiles->setItem(r, 1, new QTableWidgetItem(f.Source.isEmpty() ? QStringLiteral("( неизвестный )") : f.Source));
        grdFiles->setItem(r, 2,
                          new QTableWidgetItem(f.ProtocolName.isEmpty() ? QStringLiteral("( неизвестный )") : f.ProtocolName));
        grdFiles->setItem(r, 3, new QTableWidgetItem(ShowDt(f.BegDt)));
        grdFiles->setItem(r, 4, new QTableWidgetItem(ShowDt(f.EndDt)));
        grdFiles->setItem(r, 5, new QTableWidgetItem(ShowDt(f.CreateDt)));
        // The counters fill columns 6 to 13; their order must agree with the headings and with the
        // sums in FileTotalsText.
        int c = 6;
        for (qint64 v : {f.Processed, f.Success, f.Ignored, f.Unknowns, f.CallsQty, f.TariffQty, f.UnknQty, f.BrokQty})
            grdFiles->setItem(r, c++, NumberItem(v));
    }
    FFilling = false;
    grdFiles->resizeColumnsToContents();
    lblTotals->setText(FileTotalsText(FFiles));
    // Emitted even when nothing is ticked, so a count shown outside the frame gets its first text
    // and falls when ticked files vanish.
    emit CheckedChanged(CheckedIds().size());
}

// Callers run the chooser through this variable, so another function can answer in place of the
// modal dialog.
std::function<bool(TfrmSelectFileSources &)> ShowSelectFileSources = [](TfrmSelectFileSources &D) {
    return D.exec() == QDialog::Accepted;
};

TfrmSelectFileSources::TfrmSelectFileSources(QWidget *Parent, TbuDBConnection *ADB) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSelectFileSources"));
    setWindowTitle(QStringLiteral("Файлы источников"));
    auto *l = new QVBoxLayout(this);
    Frame = new TframeFileSources(this, ADB);
    l->addWidget(Frame, 1);
    auto *bottom = new QHBoxLayout;
    // The selection button sits in the dialog's bottom bar, the count beside it.
    bottom->addWidget(Frame->btnSelection);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    bottom->addWidget(lblInfo, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(box);
    l->addLayout(bottom);
    // Connected before SelectFiles first calls Refresh, so the label already shows a count when
    // the dialog opens.
    connect(Frame, &TframeFileSources::CheckedChanged, this,
            [this](int N) { lblInfo->setText(QStringLiteral("Отмечено записей: %1").arg(N)); });
    resize(980, 480);
}

// ---------------------------------------------------------------------------------------------
TfrmReloadCdrs::TfrmReloadCdrs(QWidget *Parent, TbuDBConnection *ADB, TMode AMode)
    : TfrmJobParamsBase(Parent, ADB), FMode(AMode)
{
    setObjectName(QStringLiteral("frmReloadCdrs"));
    setWindowTitle(QStringLiteral("Повторная обработка первичных данных"));
    // The combo box below is filled in the order of this list and nothing is added to it, so its
    // index is also the index in FTables; Queue relies on that.
    FTables = CdrTablesK4(ADB);
    // Without tables there is nothing to choose, so the dialog is not created at all. Whoever
    // constructs it must expect the exception, as TframeFileSourcesView::ReloadCdr does.
    if (FTables.isEmpty())
        throw Exception(QStringLiteral("Список таблиц пуст"));
    FHasStartJob = AMode == asJob;
    auto *l = new QVBoxLayout(FBody);
    l->setContentsMargins(0, 0, 0, 0);
    pnlFiles = new QWidget(FBody);
    pnlFiles->setObjectName(QStringLiteral("pnlFiles"));
    auto *fl = new QFormLayout(pnlFiles);
    fl->setContentsMargins(0, 0, 0, 0);
    edSelectFiles = new QPushButton(QStringLiteral("..."), pnlFiles);
    edSelectFiles->setObjectName(QStringLiteral("edSelectFiles"));
    fl->addRow(QStringLiteral("Выберите файлы:*"), edSelectFiles);
    l->addWidget(pnlFiles);
    pnlFile = new QWidget(FBody);
    pnlFile->setObjectName(QStringLiteral("pnlFile"));
    auto *pf = new QFormLayout(pnlFile);
    pf->setContentsMargins(0, 0, 0, 0);
    edFileName = new QLineEdit(pnlFile);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setReadOnly(true);
    pf->addRow(QStringLiteral("Имя файла:"), edFileName);
    l->addWidget(pnlFile);
    auto *main = new QWidget(FBody);
    main->setObjectName(QStringLiteral("pnlMain"));
    auto *ml = new QFormLayout(main);
    ml->setContentsMargins(0, 0, 0, 0);
    cmbTableName = new QComboBox(main);
    cmbTableName->setObjectName(QStringLiteral("cmbTableName"));
    for (const TCdrTable &t : FTables)
        cmbTableName->addItem(t.Name, t.Id);
    // The first addItem selects its entry by itself. Going back to -1 makes the user choose a
    // table, and Queue refuses to go on until one is chosen.
    cmbTableName->setCurrentIndex(-1);
    ml->addRow(QStringLiteral("Имя таблицы:*"), cmbTableName);
    ml->addRow(new QLabel(QStringLiteral("Месяцы для обработки:"), main));
    const QDate today = QDate::currentDate();
    edMonth1 = DateEditor(main, "edMonth1", QDate(today.year(), today.month(), 1), QStringLiteral("MM/yyyy"));
    ml->addRow(QStringLiteral("Первый месяц:*"), edMonth1);
    // The second month may stay empty: its minimum stands for none.
    edMonth2 = DateEditor(main, "edMonth2", QDate(), QStringLiteral("MM/yyyy"));
    edMonth2->setMinimumDate(QDate(1999, 12, 1));
    // Qt shows this text in place of the minimum date, but an empty text turns the feature off; a
    // single space makes the field look blank.
    edMonth2->setSpecialValueText(QStringLiteral(" "));
    edMonth2->setDate(edMonth2->minimumDate());
    ml->addRow(QStringLiteral("Второй месяц:"), edMonth2);
    l->addWidget(main);
    // Both panels are always built and the mode decides which is seen. This comes before the
    // height is taken, because a hidden panel does not count in sizeHint.
    pnlFiles->setVisible(AMode == asJob);
    pnlFile->setVisible(AMode == asProc);
    connect(edSelectFiles, &QPushButton::clicked, this, &TfrmReloadCdrs::SelectFiles);
    // As high as the panels of the mode, and no higher.
    resize(420, sizeHint().height());
    setMinimumHeight(sizeHint().height());
    setMaximumHeight(sizeHint().height());
}

// A failing query counts as not available, so a screen can ask while it is being built without
// handling an error.
bool TfrmReloadCdrs::IsEnabled(TbuDBConnection *ADB)
{
    try {
        return ReloadK4Available(ADB);
    } catch (const std::exception &) {
        return false;
    }
}

QString TfrmReloadCdrs::Month1() const { return MonthYymm(edMonth1->date()); }

// The field can't hold an empty date, so its minimum, 12/1999, comes back as an empty text; a
// later month such as 03/2024 is converted like the first.
QString TfrmReloadCdrs::Month2() const
{
    return edMonth2->date() == edMonth2->minimumDate() ? QString() : MonthYymm(edMonth2->date());
}

void TfrmReloadCdrs::SelectFiles()
{
    TfrmSelectFileSources d(this, FDB);
    // The chooser opens on the period of the last choice, with nothing ticked.
    if (FChosenPeriod)
        d.Frame->FPeriod->SetPeriod(FChosenPeriod->first, FChosenPeriod->second);
    // The frame does not load itself when the period is set, so the list is read here, after the
    // period and before the dialog is shown.
    d.Frame->Refresh();
    // Cancelling keeps the earlier files, period and button text.
    if (!ShowSelectFileSources(d))
        return;
    // The new choice replaces the earlier one and is not added to it; accepting with no ticks
    // empties it, and Queue then refuses the job.
    FFileIds = d.Frame->CheckedIds();
    QVariant d1, d2;
    d.Frame->FPeriod->GetPeriod(d1, d2);
    // Kept as variants, so an end that was left open is open again next time. The period lasts as
    // long as this dialog and is not written to the config.
    FChosenPeriod = std::make_pair(d1, d2);
    edSelectFiles->setText(QStringLiteral("Выбрано файлов: %1").arg(FFileIds.size()));
}

// Checks the fields from top to bottom and stops at the first one missing, with the focus on it.
// The files matter only for asJob; asProc works on the one file that ExecuteAsProc set.
qint64 TfrmReloadCdrs::Queue()
{
    if (FMode == asJob && FFileIds.isEmpty()) {
        edSelectFiles->setFocus();
        throw TInputError(QStringLiteral("Укажите \"файлы\""));
    }
    if (cmbTableName->currentIndex() < 0) {
        cmbTableName->setFocus();
        throw TInputError(QStringLiteral("Укажите \"Имя таблицы\""));
    }
    if (Month1().isEmpty()) {
        edMonth1->setFocus();
        throw TInputError(QStringLiteral("Укажите \"Первый месяц\""));
    }
    const TCdrTable &t = FTables.at(cmbTableName->currentIndex());
    TWaitCursorGuard wait;
    if (FMode == asJob)
        return QueueReloadK4(FDB, FFileIds, t.Id, Month1(), Month2());
    // This path passes the table's Code where the job gets its Id, handles the single file
    // FFileID, and reports a fixed 1.
    ReloadCdrK4(FDB, FFileID, t.Code, Month1(), Month2());
    return 1;
}

// Opens the dialog for one known file with the months worked out from its times. The user can
// still change them, and the work is done only when the dialog is accepted. An empty table list
// throws from the constructor through to the caller.
bool TfrmReloadCdrs::ExecuteAsProc(QWidget *AOwner, TbuDBConnection *ADB, const TFileSource &AFile)
{
    TfrmReloadCdrs d(AOwner, ADB, asProc);
    d._JobName = QStringLiteral("RELOAD_K4");
    d.FFileID = AFile.Id;
    d.edFileName->setText(AFile.Name);
    // With a single table there is nothing to choose, so it is preset; with more the field stays
    // empty.
    if (d.cmbTableName->count() == 1)
        d.cmbTableName->setCurrentIndex(0);
    // A file without a start time falls back on the time its record was created, and one without
    // an end on its start, which gives a single month.
    const QDateTime beg = AFile.BegDt.isValid() ? AFile.BegDt : AFile.CreateDt;
    const QDateTime end = AFile.EndDt.isValid() ? AFile.EndDt : beg;
    d.edMonth1->setDate(QDate(beg.date().year(), beg.date().month(), 1));
    // The second month is set only if it differs. Times from 28.02.2024 to 02.03.2024 give 02/2024
    // and 03/2024; a file within February leaves it blank. The year is compared too, so January
    // 2023 and January 2024 count as two months.
    if (end.date().year() != beg.date().year() || end.date().month() != beg.date().month())
        d.edMonth2->setDate(QDate(end.date().year(), end.date().month(), 1));
    return d.exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------------------------------------
TframeFileSourcesView::TframeFileSourcesView(QWidget *Parent, TbuDBConnection *ADB) : QWidget(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameFileSourcesView"));
    setWindowTitle(QStringLiteral("Файлы источников"));
    auto *l = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->addWidget(new QLabel(QStringLiteral("Период "), bar));
    const QDate today = QDate::currentDate(), first(today.year(), today.month(), 1);
    edFrom = DateEditor(bar, "edFrom", QDate());
    edTo = DateEditor(bar, "edTo", QDate());
    bar->addWidget(edFrom);
    bar->addWidget(new QLabel(QStringLiteral(" по "), bar));
    bar->addWidget(edTo);
    btnPeriod = new QToolButton(bar);
    btnPeriod->setObjectName(QStringLiteral("btnPeriod"));
    bar->addWidget(btnPeriod);
    FPeriod = std::make_unique<TswTBPeriod>(edFrom, edTo, nullptr, nullptr, btnPeriod, false);
    FPeriod->SetDateKind(dkDate);
    FPeriod->Localize();
    // The current month until the saved period is read; an empty side of it stays open.
    QVariant d1 = first, d2 = first.addMonths(1).addDays(-1);
    if (TGlobalConfig *cfg = GlobalConfig()) {
        const QStringList p = cfg->ReadString(objectName(), QStringLiteral("period"), QString()).split(u';');
        // An empty half stands for an open end and becomes a null variant, which differs from a
        // text that does not parse.
        const auto day = [](const QString &T) { return T.isEmpty() ? QVariant() : QVariant(QDate::fromString(T, Qt::ISODate)); };
        // The saved text is used whole or not at all. For example, ;2024-03-31 means no start and
        // an end on 31.03.2024, while an unsaved setting splits into one part and leaves the
        // current month.
        if (p.size() == 2 && (p.at(0).isEmpty() || day(p.at(0)).toDate().isValid())
            && (p.at(1).isEmpty() || day(p.at(1)).toDate().isValid())) {
            d1 = day(p.at(0));
            d2 = day(p.at(1));
        }
    }
    FPeriod->SetPeriod(d1.isNull() ? QVariant() : QVariant(d1.toDate().startOfDay()),
                       d2.isNull() ? QVariant() : QVariant(d2.toDate().startOfDay()));
    bar->addSeparator();
    acReloadCdr = bar->addAction(QStringLiteral("Повторная обработка..."));
    acReloadCdr->setObjectName(QStringLiteral("acReloadCdr"));
    acRefresh = bar->addAction(QStringLiteral("Обновить"));
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    l->addWidget(bar);
    auto *split = new QSplitter(Qt::Vertical, this);
    auto *list = new QWidget(split);
    auto *ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    // The column order is the one Refresh fills by number: texts in 0 to 5, counters in 6 to 13.
    grdFiles = CheckTable(list, "grdFiles",
                          {QStringLiteral("Имя файла"), QStringLiteral("Источник"), QStringLiteral("Протокол"),
                           QStringLiteral("Время начала"), QStringLiteral("Время конца"),
                           QStringLiteral("Время создания записи"), QStringLiteral("Обработано"), QStringLiteral("Успешно"),
                           QStringLiteral("Игнорированных"), QStringLiteral("Неизвестных из файла"),
                           QStringLiteral("В буфере"), QStringLiteral("Тарифицировано"), QStringLiteral("Неизвестных"),
                           QStringLiteral("Некорректных")});
    // Replaces the extended selection set by CheckTable: the history and the repeated processing
    // concern just the current row, and the rows have no ticks.
    grdFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    // With this policy Qt builds the context menu from the actions added to the table, in the
    // order they are added.
    grdFiles->setContextMenuPolicy(Qt::ActionsContextMenu);
    grdFiles->addAction(acReloadCdr);
    auto *sep = new QAction(grdFiles);
    sep->setSeparator(true);
    grdFiles->addAction(sep);
    grdFiles->addAction(acRefresh);
    ll->addWidget(grdFiles, 1);
    lblTotals = TotalsLabel(list);
    ll->addWidget(lblTotals);
    lstHistory = new QListWidget(split);
    lstHistory->setObjectName(QStringLiteral("lstHistory"));
    lstHistory->setToolTip(QStringLiteral("Обработки файла: время, задание, записи до и после "
                                          "(всего/в буфере/тарифицировано/неизвестных/некорректных/удалено)"));
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    l->addWidget(split, 1);
    // Asked once, here; UpdateActions later only enables or disables the action and does not
    // change whether it is visible.
    acReloadCdr->setVisible(TfrmReloadCdrs::IsEnabled(FDB));
    connect(acReloadCdr, &QAction::triggered, this, &TframeFileSourcesView::ReloadCdr);
    connect(acRefresh, &QAction::triggered, this, &TframeFileSourcesView::Refresh);
    // The date editors are connected after the period is set, so building the window starts no
    // query; ShowFileSourcesView makes the first one.
    connect(edFrom, &QDateEdit::dateChanged, this, &TframeFileSourcesView::Refresh);
    connect(edTo, &QDateEdit::dateChanged, this, &TframeFileSourcesView::Refresh);
    connect(grdFiles, &QTableWidget::currentCellChanged, this, [this] {
        UpdateActions();
        ShowHistory();
    });
    resize(1100, 520);
}

// Saves the period in the form the constructor reads: an open end becomes an empty half, as in
// 2024-03-01; with nothing after the semicolon. The editors are child widgets, deleted only after
// this body, so the period can still be read.
TframeFileSourcesView::~TframeFileSourcesView()
{
    QVariant d1, d2;
    FPeriod->GetPeriod(d1, d2);
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteString(objectName(), QStringLiteral("period"),
                         (d1.isNull() ? QString() : d1.toDate().toString(Qt::ISODate)) + u';'
                             + (d2.isNull() ? QString() : d2.toDate().toString(Qt::ISODate)));
}

// Reloads the list and returns to the file that was current. The rows are filled in the order of
// FFiles, and the other methods use the row number as an index into it, so the two must be
// replaced together.
void TframeFileSourcesView::Refresh()
{
    // The file is remembered by id because its row may change with the new list; 0 stands for no
    // current file.
    const qint64 current = grdFiles->currentRow() >= 0 && grdFiles->currentRow() < FFiles.size()
                               ? FFiles.at(grdFiles->currentRow()).Id
                               : 0;
    try {
        TWaitCursorGuard wait;
        QVariant d1, d2;
        FPeriod->GetPeriod(d1, d2);
        // The period counts whole days: an end of 31.03.2024 takes in files up to 23:59:59 of that
        // day, and an open end is passed as an invalid date.
        FFiles = FileSources(FDB, d1.isNull() ? QDateTime() : QDateTime(d1.toDate(), QTime(0, 0)),
                             d2.isNull() ? QDateTime() : QDateTime(d2.toDate(), QTime(23, 59, 59)));
    } catch (const std::exception &e) {
        // The old rows and FFiles both stay, so the row numbers still fit.
        MsgError(this, ErrorText(e));
        return;
    }
    // Clearing the rows and moving the current cell would otherwise read the history while the
    // list is being rebuilt.
    const QSignalBlocker block(grdFiles);
    grdFiles->setRowCount(0);
    for (const TFileSource &f : FFiles) {
        const int r = grdFiles->rowCount();
        grdFiles->insertRow(r);
        auto *name = new QTableWidgetItem(f.Name);
        name->setData(Qt::UserRole, f.Id);
        grdFiles->setItem(r, 0, name);
        grdFiles->setItem(r, 1, new QTableWidgetItem(f.Source));
        grdFiles->setItem(r, 2, new QTableWidgetItem(f.ProtocolName));
        grdFiles->setItem(r, 3, new QTableWidgetItem(ShowDt(f.BegDt)));
        grdFiles->setItem(r, 4, new QTableWidgetItem(ShowDt(f.EndDt)));
        grdFiles->setItem(r, 5, new QTableWidgetItem(ShowDt(f.CreateDt)));
        int c = 6;
        for (qint64 v : {f.Processed, f.Success, f.Ignored, f.Unknowns, f.CallsQty, f.TariffQty, f.UnknQty, f.BrokQty})
            grdFiles->setItem(r, c++, NumberItem(v));
    }
    grdFiles->resizeColumnsToContents();
    lblTotals->setText(FileTotalsText(FFiles));
    // A file that fell out of the period gives way to the first row; an empty list has no current
    // row.
    if (!current || !SelectFile(current))
        if (grdFiles->rowCount())
            grdFiles->setCurrentCell(0, 0);
    // The handler of currentCellChanged is blocked here, so its two steps are done by hand once
    // the final row is set.
    UpdateActions();
    ShowHistory();
}

// Returns false and leaves the current row alone if the file is not listed. Called outside
// Refresh, moving to another cell also updates the action and the history through the signal.
bool TframeFileSourcesView::SelectFile(qint64 AFileId)
{
    for (int i = 0; i < FFiles.size(); ++i)
        if (FFiles.at(i).Id == AFileId) {
            grdFiles->setCurrentCell(i, 0);
            return true;
        }
    return false;
}

void TframeFileSourcesView::UpdateActions()
{
    acReloadCdr->setEnabled(grdFiles->currentRow() >= 0 && grdFiles->currentRow() < FFiles.size());
}

// Clears the list first, so without a current file no history of another file stays in sight.
void TframeFileSourcesView::ShowHistory()
{
    lstHistory->clear();
    const int r = grdFiles->currentRow();
    if (r < 0 || r >= FFiles.size())
        return;
    try {
        for (const QString &h : FileJobHistory(FDB, FFiles.at(r).Id)) {
            const QStringList p = h.split(u'|');
            // An entry needs exactly four parts: a|b|c|d is shown as a, b, then c as the state
            // before and d as the state after; others are skipped. Passing all four to one arg
            // call keeps a percent sign in one part from being taken for a placeholder.
            if (p.size() == 4)
                lstHistory->addItem(QStringLiteral("%1  %2: было %3, стало %4").arg(p.at(0), p.at(1), p.at(2), p.at(3)));
        }
    } catch (const std::exception &e) {
        // The error goes into the list itself, so stepping through the rows opens no message box.
        lstHistory->addItem(ErrorText(e));
    }
}

void TframeFileSourcesView::ReloadCdr()
{
    const int r = grdFiles->currentRow();
    if (r < 0 || r >= FFiles.size())
        return;
    // Also catches what the dialog's constructor throws, such as an empty table list. The files
    // are reloaded only after acceptance, since a cancelled dialog changes no counters.
    try {
        if (TfrmReloadCdrs::ExecuteAsProc(this, FDB, FFiles.at(r)))
            Refresh();
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
}

// Keeps a single window: while it exists, further calls bring it to the front with its present
// rows, and their two arguments are not used.
TframeFileSourcesView *ShowFileSourcesView(QWidget *AMainWindow, TbuDBConnection *ADB)
{
    // QPointer turns null by itself when the window is deleted, so the next call builds a new one
    // and never meets a dangling pointer.
    static QPointer<TframeFileSourcesView> window;
    if (!window) {
        window = new TframeFileSourcesView(AMainWindow, ADB);
        // Makes the widget a window of its own although it has a parent; the main window still
        // owns it and deletes it with itself.
        window->setWindowFlag(Qt::Window);
        // Closing deletes the window, which runs the destructor and so saves the period.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Refresh();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
