// The broken usage records (see the header).
#include "billing/broken_cdrs.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/permissions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <set>

namespace {

// The program's own exceptions carry their text as a QString, which is taken as it is. For others
// what() is decoded in the local 8-bit encoding, so text in another encoding would come out
// garbled.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

} // namespace

TframeBrokenCDRs::TframeBrokenCDRs(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameBrokenCDRs"));
    setWindowTitle(QStringLiteral("Некорректные CDR"));
    resize(980, 480);
    auto *l = new QVBoxLayout(this);
    auto *tb = new QToolBar(this);
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acRefresh = tb->addAction(QStringLiteral("Обновить"));
    acRefresh->setObjectName(QStringLiteral("acRefresh"));
    tb->addSeparator();
    acEdit = tb->addAction(QStringLiteral("Изменить..."));
    acEdit->setObjectName(QStringLiteral("acEdit"));
    acEdit->setToolTip(QStringLiteral("Исправить запись"));
    acReturn = tb->addAction(QStringLiteral("Вернуть"));
    acReturn->setObjectName(QStringLiteral("acReturn"));
    acReturn->setToolTip(QStringLiteral("Вернуть выделенные записи на повторную обработку"));
    acDelete = tb->addAction(QStringLiteral("Удалить"));
    acDelete->setObjectName(QStringLiteral("acDelete"));
    l->addWidget(tb);
    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Класс услуг:"), this));
    cmbServiceClass = new QComboBox(this);
    cmbServiceClass->setObjectName(QStringLiteral("cmbServiceClass"));
    cmbServiceClass->setMaxVisibleItems(16);
    filter->addWidget(cmbServiceClass);
    filter->addSpacing(12);
    filter->addWidget(new QLabel(QStringLiteral("Период"), this));
    edDateFrom = new QDateEdit(QDate::currentDate().addYears(-1), this);
    edDateFrom->setObjectName(QStringLiteral("edDateFrom"));
    edDateTo = new QDateEdit(QDate::currentDate(), this);
    edDateTo->setObjectName(QStringLiteral("edDateTo"));
    // Both date fields get the same look and go into the layout in the order of the list, start
    // date first.
    for (QDateEdit *e : {edDateFrom, edDateTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        filter->addWidget(e);
    }
    filter->addStretch(1);
    lbCount = new QLabel(this);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    filter->addWidget(lbCount);
    l->addLayout(filter);
    // The 18 columns, the captions below and the cell list in Refresh share one order. Refresh
    // also rewrites the captions of column 5 and of kColCallType by number, so moving a column
    // touches all of these places.
    grdData = new QTableWidget(0, 18, this);
    grdData->setObjectName(QStringLiteral("grdData"));
    grdData->setHorizontalHeaderLabels({QStringLiteral("Дата/время загрузки"), QStringLiteral("Источник"),
                                        QStringLiteral("Имя файла"), QStringLiteral("Строка"), QStringLiteral("Ошибка"),
                                        QStringLiteral("Дата/время звонка"), QStringLiteral("Ресурс"),
                                        QStringLiteral("Номер"), QStringLiteral("Длит./объем"),
                                        QStringLiteral("Вх. ресурс"), QStringLiteral("Исх. ресурс"),
                                        QStringLiteral("HWA"), QStringLiteral("Флаги"),
                                        QStringLiteral("Длит. сбора статистики"), QStringLiteral("Направление"),
                                        QStringLiteral("Тип вызова"), QStringLiteral("Дата/время обновления"),
                                        QStringLiteral("Запись")});
    grdData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdData->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdData->verticalHeader()->hide();
    grdData->horizontalHeader()->setStretchLastSection(true);
    // The grid's context menu is made of the actions added to it. They are the same objects as on
    // the toolbar, so UpdateActions enables or disables both at once.
    grdData->setContextMenuPolicy(Qt::ActionsContextMenu);
    grdData->addAction(acEdit);
    grdData->addAction(acReturn);
    grdData->addAction(acDelete);
    l->addWidget(grdData, 1);

    connect(acRefresh, &QAction::triggered, this, &TframeBrokenCDRs::Refresh);
    connect(acReturn, &QAction::triggered, this, &TframeBrokenCDRs::ReturnRecords);
    connect(acEdit, &QAction::triggered, this, &TframeBrokenCDRs::EditRecord);
    // A double click does not pass through the action, so its enabled state is checked here to
    // keep the edit permission in force.
    connect(grdData, &QTableWidget::cellDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            EditRecord();
    });
    // The prompt is held as a callable, and EditRecord relies only on its contract: true means OK,
    // and ALine is changed only in that case.
    AskLine = [](QWidget *Owner, QString &ALine) {
        bool ok = false;
        const QString text = QInputDialog::getText(Owner, QStringLiteral("Исправление записи"), QStringLiteral("Запись:"),
                                                   QLineEdit::Normal, ALine, &ok);
        if (ok)
            ALine = text;
        return ok;
    };
    connect(acDelete, &QAction::triggered, this, &TframeBrokenCDRs::DeleteRecords);
    // Both signals are needed: returning and deleting depend on the selected rows, editing on the
    // current cell, and either can change without the other.
    connect(grdData, &QTableWidget::itemSelectionChanged, this, &TframeBrokenCDRs::UpdateActions);
    connect(grdData, &QTableWidget::currentCellChanged, this, &TframeBrokenCDRs::UpdateActions);
    // editingFinished comes when the entry is completed, not at each changed digit, so a
    // half-typed date does not start a load.
    for (QDateEdit *e : {edDateFrom, edDateTo})
        connect(e, &QDateEdit::editingFinished, this, &TframeBrokenCDRs::Refresh);
    UpdateActions();
}

// Fills the class list before choosing from it, then loads. The class saved last is preferred,
// then "T", then the first entry. With no classes at all the combo stays without a current item,
// and Refresh only beeps.
void TframeBrokenCDRs::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    cmbServiceClass->clear();
    for (const auto &[code, name] : BrokenServiceClasses(FDB))
        cmbServiceClass->addItem(name, code);
    const QString saved = GlobalReadString(QStringLiteral("TframeBrokenCDRs"), QStringLiteral("ServiceClass"), QStringLiteral("T"));
    int i = cmbServiceClass->findData(saved);
    if (i < 0)
        i = cmbServiceClass->findData(QStringLiteral("T"));
    cmbServiceClass->setCurrentIndex(qMax(0, i));
    Refresh();
}

// A class that is not in the list leaves the present one chosen. Nothing is loaded here; the new
// class takes effect at the next Refresh.
void TframeBrokenCDRs::SetServiceClass(const QString &AClass)
{
    const int i = cmbServiceClass->findData(AClass);
    if (i >= 0)
        cmbServiceClass->setCurrentIndex(i);
}

// Setting the dates from code does not emit editingFinished, so the list stays as it was until
// Refresh is called.
void TframeBrokenCDRs::SetPeriod(const QDate &AFrom, const QDate &ATo)
{
    edDateFrom->setDate(AFrom);
    edDateTo->setDate(ATo);
}

void TframeBrokenCDRs::Refresh()
{
    const QString cls = cmbServiceClass->currentData().toString();
    if (!FDB || cls.isEmpty()) {
        QApplication::beep();
        return;
    }
    try {
        // When the load throws, the assignment does not happen: FRecords, the grid and
        // FCurrentServiceClass all stay with the previous list and still match each other. The
        // dates go in ISO form, and the record limit is 50000 unless the settings give another.
        FRecords = LoadBrokenRecords(FDB, cls, edDateFrom->date().toString(Qt::ISODate), edDateTo->date().toString(Qt::ISODate),
                                     GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("max_records"), 50000));
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return;
    }
    // The class's own caption, as the lists of telephony and internet records are told apart.
    setWindowTitle(cls == QLatin1String("T")   ? QStringLiteral("Некорректные CDR телефонии")
                   : cls == QLatin1String("I") ? QStringLiteral("Некорректные CDR Интернет")
                                               : QStringLiteral("Некорректные CDR"));
    // The class of the list now shown, kept apart from the combo, where the user may already have
    // picked another class without refreshing. UpdateActions must judge the loaded records and
    // therefore uses this one.
    FCurrentServiceClass = cls;
    // An internet record's time is when the counters were taken.
    grdData->horizontalHeaderItem(5)->setText(cls == QLatin1String("I") ? QStringLiteral("Дата/время съема инф.")
                                                                        : QStringLiteral("Дата/время звонка"));
    // An internet record's call type is its class of services.
    grdData->horizontalHeaderItem(kColCallType)
        ->setText(cls == QLatin1String("I") ? QStringLiteral("Класс услуг") : QStringLiteral("Тип вызова"));
    // Saved only after a successful load, so a class that fails to load is not what the next start
    // begins with.
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteString(QStringLiteral("TframeBrokenCDRs"), QStringLiteral("ServiceClass"), cls);
    // FRecords is already new while the grid still has the old rows. Without the blocker,
    // selection signals during the refill would run UpdateActions on rows and records that do not
    // match; it is called once at the end instead.
    const QSignalBlocker block(grdData);
    grdData->clearContents();
    grdData->setRowCount(int(FRecords.size()));
    // Row r of the grid is record r of FRecords. ChosenIds, EditRecord and SelectRecord rely on
    // this, so sorting the grid on its own would make them act on the wrong records.
    for (int r = 0; r < FRecords.size(); ++r) {
        const TBrokenRecord &b = FRecords.at(r);
        // A line whose source is gone, or was never known, still shows that it had none.
        const QString source = b.Source.isEmpty() ? QStringLiteral("( неизв. источник )") : b.Source;
        const QStringList cells{b.LoadDt, source, b.FileName, QString::number(b.LineNo), b.Error, b.CallDt, b.Wire,
                                b.Phone, b.Value, b.ExtIn, b.ExtOut, b.HWA, b.Flags, b.Duration, b.Direction, b.CallType,
                                b.LastDt, b.Raw};
        for (int c = 0; c < cells.size(); ++c)
            grdData->setItem(r, c, new QTableWidgetItem(cells.at(c)));
        grdData->item(r, 0)->setData(Qt::UserRole, b.Id);
    }
    grdData->resizeColumnsToContents();
    lbCount->setText(QStringLiteral("Записей: %1").arg(FRecords.size()));
    UpdateActions();
}

// The set gives each row once and in ascending order, whatever order they were selected in: rows 4
// and 1 give the ids of 1 and then 4. With no row selected the current one counts, and a row
// beyond FRecords is skipped.
QList<qint64> TframeBrokenCDRs::ChosenIds() const
{
    std::set<int> rows;
    for (const QModelIndex &i : grdData->selectionModel()->selectedRows())
        rows.insert(i.row());
    if (rows.empty() && grdData->currentRow() >= 0)
        rows.insert(grdData->currentRow());
    QList<qint64> out;
    for (int r : rows)
        if (r < FRecords.size())
            out << FRecords.at(r).Id;
    return out;
}

// Looks the record up by its id, because its row may differ after a reload. Returns false and
// leaves the selection alone when the id is not in the loaded list.
bool TframeBrokenCDRs::SelectRecord(qint64 AId)
{
    for (int r = 0; r < FRecords.size(); ++r)
        if (FRecords.at(r).Id == AId) {
            grdData->selectRow(r);
            return true;
        }
    return false;
}

void TframeBrokenCDRs::UpdateActions()
{
    // Counts the current row as well when nothing is selected, just as the actions themselves do
    // through ChosenIds.
    const bool any = !ChosenIds().isEmpty();
    // Returning is offered for the "T" and "I" classes only, and needs the same edit permission as
    // a correction; deletion has a permission of its own.
    acReturn->setEnabled(any && (FCurrentServiceClass == QLatin1String("T") || FCurrentServiceClass == QLatin1String("I"))
                         && TbvxPermissions::Allow(QStringLiteral("broken_calls"), avEdit, QString(), true));
    // Editing works on one record, the current one, even when several rows are selected.
    acEdit->setEnabled(grdData->currentRow() >= 0 && grdData->currentRow() < FRecords.size()
                       && TbvxPermissions::Allow(QStringLiteral("broken_calls"), avEdit, QString(), true));
    acDelete->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("broken_calls"), avDelete, QString(), true));
}

void TframeBrokenCDRs::EditRecord()
{
    const int row = grdData->currentRow();
    if (row < 0 || row >= FRecords.size() || !acEdit->isEnabled())
        return;
    // The id is copied now because Refresh replaces FRecords, after which the same row may hold
    // another record.
    const qint64 id = FRecords.at(row).Id;
    QString line = FRecords.at(row).Raw;
    // An unchanged line is treated like a cancel: nothing is written and the list is not reloaded.
    if (!AskLine(this, line) || line == FRecords.at(row).Raw)
        return;
    try {
        CorrectBrokenRecord(FDB, id, line);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // Reloads after a failure too, so the grid shows what is stored and not what was typed. If the
    // corrected record is no longer in the list, SelectRecord finds nothing to select.
    Refresh();
    SelectRecord(id);
}

void TframeBrokenCDRs::ReturnRecords()
{
    // The ids are collected before the question is asked, so the number in the message is exactly
    // the number of records sent back.
    const QList<qint64> ids = ChosenIds();
    if (ids.isEmpty() || !acReturn->isEnabled())
        return;
    if (MsgBox(this, QStringLiteral("Вернуть записи на повторную обработку (%1)?").arg(ids.size()),
               QStringLiteral("Подтверждение"), MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    try {
        ReturnBrokenRecords(FDB, ids);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // What the database holds now, also after a failure.
    Refresh();
}

void TframeBrokenCDRs::DeleteRecords()
{
    // Follows the same course as ReturnRecords: ids first, then the confirmation with their count,
    // then the change and a reload whether or not it succeeded.
    const QList<qint64> ids = ChosenIds();
    if (ids.isEmpty() || !acDelete->isEnabled())
        return;
    if (MsgBox(this, QStringLiteral("Вы действительно хотите удалить выбранные записи (%1)?").arg(ids.size()),
               QStringLiteral("Подтверждение"), MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    try {
        DeleteBrokenRecords(FDB, ids);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    Refresh();
}

TframeBrokenCDRs *ShowBrokenCDRs(QWidget *AMainWindow, TbuDBConnection *ADB)
{
    // At most one such window exists. Closing it deletes it, and QPointer then turns null by
    // itself, so the next call builds a new one. While it is open, a call only brings it to the
    // front, and both arguments go unused.
    static QPointer<TframeBrokenCDRs> window;
    if (!window) {
        window = new TframeBrokenCDRs(AMainWindow);
        // The main window is its parent, so it needs this flag to be a window of its own and not a
        // child drawn inside.
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Setup(ADB);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
