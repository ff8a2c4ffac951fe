// The unrated records page and its group change dialog (see the header).
#include "billing/unknowns.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/data_module.h"
#include "ui/flow_layout.h"
#include "ui/job_start.h"
#include "ui/progress_form.h"
#include "tariffs/tariff_calc_window.h"
#include "zones/zpc_man.h"

#include <QAction>

#include <algorithm>
#include <vector>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The pointer form of dynamic_cast yields null instead of throwing, so any standard exception can
// be passed in. The program's own Exception gives its text as a QString; the text of the others is
// bytes and is decoded in the system's local encoding.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The lowest date of the filter's editors and the marker for "no limit". OpenDateEdit sets it as
// minimum and start value, DateArg reads it back as an empty bound, so both must use this one
// constant.
const QDate kOpen(1900, 1, 1);

// Builds an editor that can show "no date": Qt shows the special text in place of the date
// whenever the value equals the minimum. That text is a space because an empty one would switch
// the feature off and 01.01.1900 would be displayed.
QDateEdit *OpenDateEdit(QWidget *Parent, const char *AName)
{
    auto *e = new QDateEdit(Parent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setMinimumDate(kOpen);
    // The earliest date stands for an open end.
    e->setSpecialValueText(QStringLiteral(" "));
    // A new QDateEdit starts at 1 January 2000; without this line the filter would open with a
    // real bound instead of an open one.
    e->setDate(kOpen);
    return e;
}

// Turns an editor's value into a filter bound: 01.01.1900 gives an empty string, 05.03.2024 gives
// "2024-03-05".
QString DateArg(const QDateEdit *E) { return E->date() <= kOpen ? QString() : E->date().toString(Qt::ISODate); }

} // namespace

// Each value has its own tick, and only a ticked value is handed out by the getters. The list of
// call types stays empty until Setup is called, so Setup has to come before the dialog is shown.
TfrmUnknownOperParams::TfrmUnknownOperParams(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmUnknownOperParams"));
    setWindowTitle(QStringLiteral("Групповое изменение Неизвестных"));
    auto *l = new QGridLayout(this);
    lblFlags = new QLabel(QStringLiteral("Флаги"), this);
    lblFlags->setObjectName(QStringLiteral("lblFlags"));
    l->addWidget(lblFlags, 0, 0);
    chbFlags = new QCheckBox(QStringLiteral("Изменить"), this);
    chbFlags->setObjectName(QStringLiteral("chbFlags"));
    chbFlags->setToolTip(QStringLiteral("Изменить флаги"));
    l->addWidget(chbFlags, 0, 1);
    edFlags = new QLineEdit(this);
    edFlags->setObjectName(QStringLiteral("edFlags"));
    // As long as a record keeps them.
    edFlags->setMaxLength(32);
    l->addWidget(edFlags, 0, 2);
    auto *lblCallType = new QLabel(QStringLiteral("Тип направления:"), this);
    lblCallType->setObjectName(QStringLiteral("lblCallType"));
    l->addWidget(lblCallType, 1, 0);
    chbCallType = new QCheckBox(QStringLiteral("Изменить"), this);
    chbCallType->setObjectName(QStringLiteral("chbCallType"));
    chbCallType->setToolTip(QStringLiteral("Изменить тип направления"));
    l->addWidget(chbCallType, 1, 1);
    cbxCallType = new QComboBox(this);
    cbxCallType->setObjectName(QStringLiteral("cbxCallType"));
    cbxCallType->setMinimumWidth(220);
    l->addWidget(cbxCallType, 1, 2);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    btnOk->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(box, 2, 0, 1, 3);
    // Both ticks decide which fields are open and whether OK is allowed, so either one recomputes
    // the whole state.
    for (QCheckBox *c : {chbFlags, chbCallType})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    UpdateControls();
}

// Fits the dialog to a service class: the caption of the first field and the call types offered.
// The ticks and the typed text are left as they are.
void TfrmUnknownOperParams::Setup(TbuDBConnection *ADB, const QString &AServiceClass)
{
    // Internet records keep the hardware address where telephony keeps the flags.
    lblFlags->setText(AServiceClass == QLatin1String("I") ? QStringLiteral("HWA") : QStringLiteral("Флаги"));
    cbxCallType->clear();
    for (const auto &[code, name] : CallTypesOfClass(ADB, AServiceClass))
        cbxCallType->addItem(name, code);
    if (cbxCallType->count() > 0)
        cbxCallType->setCurrentIndex(0);
    // Changes of the combo box are not connected to UpdateControls, yet the OK button depends on
    // its current code, so the state is recomputed by hand after the refill.
    UpdateControls();
}

// An empty result means "leave the call type as it is"; the callers test for exactly that before
// they run a change.
QString TfrmUnknownOperParams::CallType() const
{
    return chbCallType->isChecked() ? cbxCallType->currentData().toString() : QString();
}

// Needed beside Flags(), whose empty result is ambiguous: it comes from an unticked box as well as
// from a ticked box with an empty text. The second case is still a change.
bool TfrmUnknownOperParams::ChangeFlags() const { return chbFlags->isChecked(); }

// A text typed and then unticked is not written.
QString TfrmUnknownOperParams::Flags() const { return chbFlags->isChecked() ? edFlags->text().trimmed() : QString(); }

// Run at construction, after Setup and on every toggle. The text of the flags is not looked at, so
// a ticked box with an empty field still allows OK.
void TfrmUnknownOperParams::UpdateControls()
{
    edFlags->setEnabled(chbFlags->isChecked());
    cbxCallType->setEnabled(chbCallType->isChecked());
    // OK while something is to be changed; a call type only when the class has one.
    btnOk->setEnabled(chbFlags->isChecked()
                      || (chbCallType->isChecked() && !cbxCallType->currentData().toString().isEmpty()));
}

// Builds the filter, the actions and the list, and connects the signals only after the fixed items
// are in place, so that filling the mode box starts no query. The data arrives with Setup, which
// supplies the connection and the service classes.
TframeUnknowns::TframeUnknowns(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameUnknowns"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    // The filter wraps onto further rows on a narrow screen.
    auto *top = new TFlowLayout;
    top->addWidget(new QLabel(QStringLiteral("Категория:"), this));
    cbUnknTypes = new QComboBox(this);
    cbUnknTypes->setObjectName(QStringLiteral("cbUnknTypes"));
    cbUnknTypes->setMinimumWidth(300);
    top->addWidget(cbUnknTypes);
    top->addWidget(new QLabel(QStringLiteral("Режим:"), this));
    cbMode = new QComboBox(this);
    cbMode->setObjectName(QStringLiteral("cbMode"));
    // The order is part of the logic: the index goes into the filter as its mode, and
    // ProcessGroups takes index 2 for "already marked". A new mode belongs at the end unless those
    // places are changed too.
    cbMode->addItems({QStringLiteral("Все неизвестные"), QStringLiteral("Непомеченные"),
                      QStringLiteral("Помеченные для обработки")});
    top->addWidget(cbMode);
    top->addWidget(new QLabel(QStringLiteral("Диапазон дат:"), this));
    auto *dates = new QWidget(this);
    auto *datesRow = new QHBoxLayout(dates);
    datesRow->setContentsMargins(0, 0, 0, 0);
    edDateFrom = OpenDateEdit(dates, "edDateFrom");
    edDateTo = OpenDateEdit(dates, "edDateTo");
    datesRow->addWidget(edDateFrom);
    datesRow->addWidget(new QLabel(QStringLiteral("по"), dates));
    datesRow->addWidget(edDateTo);
    top->addWidget(dates);
    top->addWidget(new QLabel(QStringLiteral("Класс услуг:"), this));
    cbServiceClass = new QComboBox(this);
    cbServiceClass->setObjectName(QStringLiteral("cbServiceClass"));
    top->addWidget(cbServiceClass);
    auto *lbSource = new QLabel(QStringLiteral("&Источник:"), this);
    top->addWidget(lbSource);
    cbSource = new QComboBox(this);
    lbSource->setBuddy(cbSource);
    cbSource->setObjectName(QStringLiteral("cbSource"));
    cbSource->setToolTip(QStringLiteral("Источник данных"));
    top->addWidget(cbSource);
    chkBySource = new QCheckBox(QStringLiteral("Группировать по источнику"), this);
    chkBySource->setObjectName(QStringLiteral("chkBySource"));
    chkSkipZeroValue = new QCheckBox(QStringLiteral("Пропускать с нулевой длительностью/объёмом"), this);
    chkSkipZeroValue->setObjectName(QStringLiteral("chkSkipZeroValue"));
    cbDelNonDel = new QCheckBox(QStringLiteral("Помеченные на удаление"), this);
    cbDelNonDel->setObjectName(QStringLiteral("cbDelNonDel"));
    top->addWidget(cbDelNonDel);
    top->addWidget(chkBySource);
    top->addWidget(chkSkipZeroValue);
    l->addLayout(top);

    // The object name is set apart from the caption, so an action can be found by name whatever
    // its text is. The page owns the action.
    const auto action = [this](const char *AName, const QString &ACaption, const QString &AHint) {
        auto *a = new QAction(ACaption, this);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AHint);
        return a;
    };
    acViewCalls = action("acViewCalls", QStringLiteral("Просмотр"), QStringLiteral("Просмотр записей"));
    acProcess = action("acProcess", QStringLiteral("Обработать"), QStringLiteral("Пометить выбранные записи для обработки"));
    acCancelProcess = action("acCancelProcess", QStringLiteral("Отменить обработку"),
                             QStringLiteral("Снять отметку обработки с выбранных записей"));
    acDelete = action("acDelete", QStringLiteral("Удалить..."), QStringLiteral("Удалить выбранные записи"));
    acDeleteDel = action("acDeleteDel", QStringLiteral("Удалить"), QStringLiteral("Удалить выбранные записи"));
    acDeleteMark = action("acDeleteMark", QStringLiteral("Отметить как удаленные"),
                          QStringLiteral("Отметить выбранные записи как удаленные"));
    acDeleteUnmark = action("acDeleteUnmark", QStringLiteral("Снять отметку удаления"),
                            QStringLiteral("Снять с выбранных записей отметку удаления"));
    auto *delMenu = new QMenu(this);
    delMenu->setObjectName(QStringLiteral("DelPopup"));
    delMenu->addActions({acDeleteDel, acDeleteMark, acDeleteUnmark});
    // This action has no slot of its own. It only carries the menu, and the three actions inside
    // do the work.
    acDelete->setMenu(delMenu);
    acChange = action("acChange", QStringLiteral("Изменить..."),
                      QStringLiteral("Изменить флаги и тип направления выбранных записей"));
    acRefresh = action("acRefresh", QStringLiteral("Обновить"), QStringLiteral("Обновить информацию"));
    acPhoneCodes = action("acPhoneCodes", QStringLiteral("Коды направлений"),
                          QStringLiteral("Коды направлений, обслуживающие номер группы"));
    // Hidden until Refresh finds that the current grouping is by phone number.
    acPhoneCodes->setVisible(false);
    auto *buttons = new QHBoxLayout;
    for (QAction *a : {acRefresh, acViewCalls, acProcess, acCancelProcess, acChange, acDelete, acPhoneCodes}) {
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        // With an instant popup a click anywhere on the button opens the menu; the default mode
        // would trigger the parent action, which does nothing here.
        if (a == acDelete)
            b->setPopupMode(QToolButton::InstantPopup);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    lbTotal = new QLabel(this);
    lbTotal->setObjectName(QStringLiteral("lbTotal"));
    buttons->addWidget(lbTotal);
    l->addLayout(buttons);

    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setRootIsDecorated(false);
    // Refresh fits each column to its contents, and a stretched last section would override that
    // for the last one.
    vstData->header()->setStretchLastSection(false);
    vstData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // In this mode the context menu is made of the widget's own actions, in the order in which
    // they are added below.
    vstData->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction *a : {acViewCalls, acProcess, acCancelProcess, acChange})
        vstData->addAction(a);
    auto *sep = new QAction(this);
    sep->setSeparator(true);
    vstData->addAction(sep);
    vstData->addActions({acDeleteDel, acDeleteMark, acDeleteUnmark});
    l->addWidget(vstData, 1);

    connect(acRefresh, &QAction::triggered, this, &TframeUnknowns::Refresh);
    connect(acViewCalls, &QAction::triggered, this, &TframeUnknowns::ViewRecords);
    connect(acProcess, &QAction::triggered, this, &TframeUnknowns::ProcessGroups);
    connect(acCancelProcess, &QAction::triggered, this, &TframeUnknowns::CancelProcessGroups);
    connect(acDeleteDel, &QAction::triggered, this, &TframeUnknowns::DeleteGroups);
    connect(acDeleteMark, &QAction::triggered, this, &TframeUnknowns::MarkDeletedGroups);
    connect(acDeleteUnmark, &QAction::triggered, this, &TframeUnknowns::UnmarkDeletedGroups);
    connect(acChange, &QAction::triggered, this, &TframeUnknowns::ChangeGroups);
    connect(acPhoneCodes, &QAction::triggered, this, &TframeUnknowns::PhoneCodes);
    connect(vstData, &QTreeWidget::itemSelectionChanged, this, &TframeUnknowns::UpdateActions);
    connect(vstData, &QTreeWidget::currentItemChanged, this, &TframeUnknowns::UpdateActions);
    // A double click does not pass through the action, so its enabled state has to be checked
    // here.
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acViewCalls->isEnabled())
            ViewRecords();
    });
    // Reasons and sources belong to a service class, so both lists are rebuilt before the filter
    // is read. While FFilling is set the change comes from the code filling the boxes, which
    // refreshes by itself afterwards.
    connect(cbServiceClass, &QComboBox::currentIndexChanged, this, [this] {
        if (FFilling)
            return;
        FillClassLists();
        Refresh();
    });
    // These boxes are also refilled by code, and clearing one or adding its first item moves the
    // index. The flag keeps such moves from starting a query each.
    for (QComboBox *c : {cbUnknTypes, cbMode, cbSource})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (!FFilling)
                Refresh();
        });
    for (QCheckBox *c : {cbDelNonDel, chkBySource, chkSkipZeroValue})
        connect(c, &QCheckBox::toggled, this, [this] { Refresh(); });
    // editingFinished comes when the user presses Enter or leaves the field, so half-typed dates
    // do not reach the database.
    for (QDateEdit *e : {edDateFrom, edDateTo})
        connect(e, &QDateEdit::editingFinished, this, [this] { Refresh(); });

    // Dialogs, questions, job starts and new windows go through these replaceable callables, so
    // the logic can be run without real windows. StartJob is tested before use and may be emptied;
    // the others are called without a test and must stay set.
    AskGroupChange = [](TfrmUnknownOperParams *D) { return D->exec() == QDialog::Accepted; };
    ShowDialog = [](QDialog *D) { D->exec(); };
    StartJob = [this](const QString &AJobCode) {
        TbvxDMHelper::StartJobDialog(this, AJobCode, QString(), false, 0, QString());
    };
    ShowWindow = [](QWidget *W) { W->show(); };
    Ask = [this](const QString &AText, const QString &ACaption, int AFlags) { return MsgBox(this, AText, ACaption, AFlags); };
    // Nothing is selected yet, so this puts the actions into their disabled state.
    UpdateActions();
}

// Has to be called before the page can show anything. The connection is stored first because the
// queries below use it, and it must outlive its use by this page, which keeps only the pointer.
void TframeUnknowns::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    // Clearing the box and adding its first item both change the index; with the flag set the
    // handler ignores that, and the lists are loaded once, by the two calls at the end.
    FFilling = true;
    cbServiceClass->clear();
    for (const auto &[code, name] : UnknownServiceClasses(FDB))
        cbServiceClass->addItem(name, code);
    FFilling = false;
    FillClassLists();
    Refresh();
}

// Empty when the box has no current item, which Refresh takes as "nothing to load".
QString TframeUnknowns::ServiceClass() const { return cbServiceClass->currentData().toString(); }

// A code that is not in the list is ignored. A real change of index runs the box's handler, which
// refills the reasons and sources and refreshes; choosing the current class again does nothing.
void TframeUnknowns::SetServiceClass(const QString &AClass)
{
    const int i = cbServiceClass->findData(AClass);
    if (i >= 0)
        cbServiceClass->setCurrentIndex(i);
}

// An empty reason selects the summary entry at index 0. The others are looked up among the reasons
// of the current class, so the class has to be chosen first; false means that this class does not
// offer the reason and the selection is unchanged.
bool TframeUnknowns::SetReason(const QString &AReason)
{
    const int i = AReason.isEmpty() ? 0 : cbUnknTypes->findData(AReason);
    if (i < 0)
        return false;
    // The index change itself starts the refresh through the box's signal.
    cbUnknTypes->setCurrentIndex(i);
    return true;
}

// Rebuilds the two lists that depend on the class. It does not refresh: with FFilling set the
// boxes stay silent, so each caller calls Refresh afterwards.
void TframeUnknowns::FillClassLists()
{
    if (!FDB)
        return;
    FFilling = true;
    // Read before the clear, which would lose it.
    const QString reason = cbUnknTypes->currentData().toString();
    cbUnknTypes->clear();
    cbUnknTypes->addItem(QStringLiteral("(Сводная информация)"), QString());
    for (const QString &r : UnknownReasons(FDB, ServiceClass()))
        cbUnknTypes->addItem(r, r);
    // The reason chosen before is kept if the new class has it too; otherwise findData gives -1
    // and qMax turns that into 0, the summary entry.
    cbUnknTypes->setCurrentIndex(qMax(0, cbUnknTypes->findData(reason)));
    cbSource->clear();
    // Id 0 stands for all sources. Unlike the reason, the source is not carried over and falls
    // back to this entry.
    cbSource->addItem(QStringLiteral("( все )"), 0);
    for (const auto &[id, name] : UnknownSources(FDB, ServiceClass()))
        cbSource->addItem(name, id);
    FFilling = false;
}

// Takes a snapshot of the controls. The group actions work with this snapshot and not with the
// controls, so a date still being typed does not alter which records an operation touches.
void TframeUnknowns::ReadFilter()
{
    FFilter.ServiceClass = ServiceClass();
    FFilter.Reason = cbUnknTypes->currentData().toString();
    FFilter.SourceId = cbSource->currentData().toLongLong();
    FFilter.Mode = cbMode->currentIndex();
    FFilter.DateFrom = DateArg(edDateFrom);
    FFilter.DateTo = DateArg(edDateTo);
    FFilter.SkipZeroValue = chkSkipZeroValue->isChecked();
    FFilter.BySource = chkBySource->isChecked();
    FFilter.Deleted = cbDelNonDel->isChecked();
}

// Reads the filter, loads the groups and rebuilds the list. Selection and current row are lost in
// the process, so callers that still need the groups take copies beforehand.
void TframeUnknowns::Refresh()
{
    // Also makes the call harmless while the boxes are being filled, when the class and the lists
    // may not belong together yet.
    if (!FDB || FFilling || ServiceClass().isEmpty())
        return;
    ReadFilter();
    QList<TUnknownGroup> groups;
    QString caption;
    // Everything is loaded before the list is touched: if one of the queries fails, the user gets
    // the message and the old rows remain with the old FGroups.
    try {
        groups = LoadUnknownGroups(FDB, FFilter);
        caption = UnknownGroupCaption(FDB, FFilter);
        FGroupField = UnknownGroupField(FDB, FFilter);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return;
    }
    // Must change together with the rows below, since each row refers to its group by index in
    // this list.
    FGroups = groups;
    // Clearing the tree would otherwise fire selection signals and run UpdateActions against a
    // half-built list. It is called once at the end instead.
    const QSignalBlocker block(vstData);
    vstData->clear();
    // The headings and the cells of each row are put together under the same BySource condition
    // and must keep the same order.
    QStringList headers;
    if (FFilter.BySource)
        headers << QStringLiteral("Источник");
    headers << caption << QStringLiteral("Мин. время") << QStringLiteral("Макс. время")
            << (FFilter.ServiceClass == QLatin1String("T") ? QStringLiteral("Звонков") : QStringLiteral("Записей"))
            << QStringLiteral("Помечено к обработке") << QStringLiteral("Помечено к удалению");
    vstData->setColumnCount(int(headers.size()));
    vstData->setHeaderLabels(headers);
    qint64 total = 0;
    for (int i = 0; i < FGroups.size(); ++i) {
        const TUnknownGroup &g = FGroups.at(i);
        QStringList cells;
        if (FFilter.BySource)
            cells << g.SourceName;
        cells << g.Name << g.MinDt << g.MaxDt << QString::number(g.Count) << QString::number(g.Marked)
              << QString::number(g.MarkedDeleted);
        auto *it = new QTreeWidgetItem(vstData, cells);
        // Column 0 carries the index into FGroups, and the other methods find a row's group
        // through it rather than through the row's position.
        it->setData(0, Qt::UserRole, i);
        // The last three cells are the counts, whatever stands before them: with the source column
        // there are 7 cells and 4 to 6 are aligned, without it there are 6 and 3 to 5 are.
        for (int c = int(cells.size()) - 3; c < cells.size(); ++c)
            it->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        total += g.Count;
    }
    for (int c = 0; c < vstData->columnCount(); ++c)
        vstData->resizeColumnToContents(c);
    lbTotal->setText(QStringLiteral("Групп: %1, записей: %2").arg(FGroups.size()).arg(total));
    // The reasons of destination codes group by the number: its codes are looked up from here.
    acPhoneCodes->setVisible(FGroupField == QLatin1String("phone"));
    // Comes after the visibility of the phone code action is set, because its enabled state is
    // derived from that.
    UpdateActions();
}

// Returns copies, which stay valid when a later Refresh replaces FGroups.
QList<TUnknownGroup> TframeUnknowns::SelectedGroups() const
{
    QList<TUnknownGroup> out;
    // With no row selected the focused one is the group.
    QList<QTreeWidgetItem *> items = vstData->selectedItems();
    if (items.isEmpty() && vstData->currentItem())
        items << vstData->currentItem();
    for (QTreeWidgetItem *it : items) {
        // An index outside the list is skipped, so a row without a matching group cannot cause a
        // read past the end.
        const int i = it->data(0, Qt::UserRole).toInt();
        if (i >= 0 && i < FGroups.size())
            out << FGroups.at(i);
    }
    return out;
}

// Selects the first row with the given value and makes it current. The row is added to the
// selection, so several calls can build up a multiple one. When grouped by source, the same value
// may stand in several rows and only the first is taken.
bool TframeUnknowns::SelectGroup(const QString &AValue, bool AIsNull)
{
    for (int r = 0; r < vstData->topLevelItemCount(); ++r) {
        QTreeWidgetItem *it = vstData->topLevelItem(r);
        const TUnknownGroup &g = FGroups.at(it->data(0, Qt::UserRole).toInt());
        // A null value and an empty string are different groups. With AIsNull set, AValue is not
        // compared.
        if (g.ValueIsNull == AIsNull && (AIsNull || g.Value == AValue)) {
            it->setSelected(true);
            // The explicit Select flag keeps the rows already chosen; the call without it would
            // clear them in this selection mode.
            vstData->setCurrentItem(it, 0, QItemSelectionModel::Select);
            UpdateActions();
            return true;
        }
    }
    return false;
}

// The group values are lines only when the list is grouped by line, trunk or resource, which is
// recognised by the caption. For other groupings the result is empty, and the group with a null
// value is left out.
QStringList TframeUnknowns::GetSelectedWiresList() const
{
    QStringList out;
    if (FDB && UnknownGroupCaption(FDB, FFilter) != QStringLiteral("Линия/транк")
        && UnknownGroupCaption(FDB, FFilter) != QStringLiteral("Ресурс"))
        return out;
    for (const TUnknownGroup &g : SelectedGroups())
        if (!g.ValueIsNull)
            out << g.Value;
    return out;
}

// Brings the actions in line with selection, permissions and the filter's deletion mode. Called on
// selection changes, after each refresh and from SelectGroup.
void TframeUnknowns::UpdateActions()
{
    const bool any = !vstData->selectedItems().isEmpty() || vstData->currentItem() != nullptr;
    const bool edit = TbvxPermissions::Allow(QStringLiteral("unknown_calls"), avEdit, QString(), true);
    // Viewing asks for a current row, while the changing actions are content with either a
    // selected or a current one, as SelectedGroups is.
    acViewCalls->setEnabled(vstData->currentItem() != nullptr);
    acProcess->setEnabled(any && edit);
    acCancelProcess->setEnabled(any && edit);
    acChange->setEnabled(any && edit);
    const bool del = TbvxPermissions::Allow(QStringLiteral("unknown_calls"), avDelete, QString(), true);
    acDeleteDel->setEnabled(any && del);
    // The list shows either the records marked for deletion or the others: one mark or the other applies.
    acDeleteMark->setEnabled(any && del && !FFilter.Deleted);
    acDeleteUnmark->setEnabled(any && del && FFilter.Deleted);
    // The parent action follows its three menu entries and therefore has to be set after them.
    acDelete->setEnabled(acDeleteDel->isEnabled() || acDeleteMark->isEnabled() || acDeleteUnmark->isEnabled());
    acPhoneCodes->setEnabled(acPhoneCodes->isVisible() && vstData->currentItem() != nullptr
                             && TbvxPermissions::Allow(QStringLiteral("phone_codes"), avView, QString(), true));
}

// Takes the session lock when the j_process_unknown_use_lock_table parameter asks for it. True
// means "go on", also where no lock was wanted; the handle then stays empty and UnlockProcessing
// has nothing to release. On a busy lock the user has been told before false is returned.
bool TframeUnknowns::LockProcessing()
{
    FProcessLockHandle.clear();
    if (!TbvxGlobalParams::GetBoolean(QStringLiteral("j_process_unknown_use_lock_table"), false) || !DM)
        return true;
    // Class "I" has a lock name of its own, and the remaining classes share the other one, so work
    // on Internet records and on telephony does not block each other.
    const QString name = FFilter.ServiceClass == u"I" ? QStringLiteral("J_PROCESS_IUNKNOWN")
                                                      : QStringLiteral("J_PROCESS_UNKNOWN");
    // The lock is the session's: the call's own transaction ends here, so that the group work
    // after it is a unit of its own. A wait of 0 would be taken for no limit.
    TbuDBConnection *db = DM->DBConnection();
    // Remembers whether the caller already had a transaction open. Only one that the lock request
    // itself started may be ended below; committing the caller's would break its unit of work.
    const bool was = db && db->InTransaction();
    const bool got = DM->DbmsLockRequest(FProcessLockHandle, name, std::max(1, ProcessLockWait));
    if (db && !was && db->InTransaction())
        db->Commit();
    if (got)
        return true;
    // The message is attached to the widget in focus, which may belong to another window, and to
    // this page only if nothing has the focus.
    MsgError(QApplication::focusWidget() ? QApplication::focusWidget() : this,
             QStringLiteral("В текущий момент выполняется обработка, либо другой пользователь отмечает записи.\r\n"
                            "Повторите попытку позже"));
    return false;
}

// Runs from a destructor in RunOnSelection, so no exception may leave it: one escaping there would
// end the program.
void TframeUnknowns::UnlockProcessing()
{
    if (DM && !FProcessLockHandle.isEmpty()) {
        TbuDBConnection *db = DM->DBConnection();
        const bool was = db && db->InTransaction();
        try {
            DM->DbmsLockRelease(FProcessLockHandle);
            if (db && !was && db->InTransaction())
                db->Commit();
        } catch (const std::exception &) {
            // The session's end gives the lock back all the same.
        }
    }
    // Cleared even if the release failed, so that a second call does nothing.
    FProcessLockHandle.clear();
}

// Applies one operation to the selected groups in a single transaction: lock, work with progress,
// commit or rollback, refresh, unlock. Returns true only if the work went through to the end;
// errors have already been shown by then.
bool TframeUnknowns::RunOnSelection(TUnknownOp AOp, const TUnknownChange &AChange)
{
    // Copied up front, because the Refresh at the end replaces the rows and FGroups.
    const QList<TUnknownGroup> groups = SelectedGroups();
    if (groups.isEmpty() || !FDB)
        return false;
    // Where the installation asks for it, no UNKNOWN run works while the groups change.
    try {
        if (!LockProcessing())
            return false;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    // Gives the lock back on every way out. It is created only after the lock step succeeded, and
    // as a local it is destroyed after the commit and the final Refresh, so nobody else gets the
    // lock while the changes are still open.
    struct Unlock
    {
        TframeUnknowns *F;
        ~Unlock() { F->UnlockProcessing(); }
    } unlock{this};
    // The whole selection is one unit: a group that changed, or a cancel, undoes the others too.
    QString caption = QStringLiteral("Обработка записей");
    if (AOp == TUnknownOp::Mark || AOp == TUnknownOp::Unmark)
        caption = QStringLiteral("Выбор записей для обработки");
    else if (AOp == TUnknownOp::Delete)
        caption = QStringLiteral("Удаление записей");
    // A transaction that is already open belongs to the caller, who then has to end it; here it is
    // neither committed nor rolled back. The value is read after LockProcessing, which closes the
    // transaction it opened, so that one is not mistaken for the caller's.
    const bool own = !FDB->InTransaction();
    // A failure of the rollback is swallowed so that the error that led to it is the one rethrown
    // and shown.
    const auto rollback = [this, own] {
        try {
            if (own && (FDB->InTransaction() || FDB->InWriteTransaction()))
                FDB->Rollback();
        } catch (const std::exception &) {
        }
    };
    const qint32 rc = ExecuteWithProgress(
        this, caption,
        [&](TfrmProgress *AForm, qint32 &AResult) {
            // Counts as failed until the very end; the success value is set only after the commit
            // has gone through.
            AResult = -1;
            AForm->SetMaxPos(int(groups.size()));
            try {
                if (own)
                    FDB->StartTransaction();
                int done = 0;
                for (const TUnknownGroup &g : groups) {
                    UnknownGroupOp(FDB, AOp, FFilter, g, AChange);
                    AForm->SetPosition(++done);
                    // Checked inside the try, so a cancel takes the same path as an error and is
                    // rolled back. This holds after the last group too, since the commit comes
                    // later.
                    AForm->CheckCanceled(done);
                }
                if (own)
                    FDB->Commit();
            } catch (...) {
                rollback();
                throw;
            }
            AResult = 1;
        },
        [this](QObject *, const std::exception &e) {
            // A confirmed cancel is said by the window itself.
            if (!dynamic_cast<const EProgressCancelled *>(&e))
                MsgError(this, ErrorText(e));
        });
    const bool ok = rc == 1;
    // Done after a failure as well: the data may have changed under the list, and a stale list
    // would invite the same failure again.
    Refresh();
    return ok;
}

// In mode 2 the list holds only records that are marked already, so marking is refused with a
// message before any question is asked.
void TframeUnknowns::ProcessGroups()
{
    if (SelectedGroups().isEmpty())
        return;
    if (FFilter.Mode == 2) {
        MsgError(this, QStringLiteral("Выбранные записи уже помечены для обработки"));
        return;
    }
    AskAndProcess(true);
}

void TframeUnknowns::CancelProcessGroups()
{
    if (!SelectedGroups().isEmpty())
        AskAndProcess(false);
}

namespace {
// The job that rates the marked records of the class; none for the other classes.
QString UnknownJobCode(const QString &AClass)
{
    if (AClass == u"T")
        return QStringLiteral("UNKNOWN");
    if (AClass == u"I")
        return QStringLiteral("IUNKNOWN");
    return QString();
}
} // namespace

// Shared path of marking and unmarking: question, operation, then the offer to start the rating
// job. Anything but Yes stops it, and so does a failed or cancelled run.
void TframeUnknowns::AskAndProcess(bool AMark)
{
    if (Ask(AMark ? QStringLiteral("Пометить выделенные записи для обработки?")
                  : QStringLiteral("Отменить обработку выделенных записей?"),
            QStringLiteral("Обработка записей"), MB_YESNOCANCEL | MB_ICONQUESTION)
        != IDYES)
        return;
    // Kept from before the run, because RunOnSelection refreshes and thereby reads the filter
    // anew.
    const QString cls = FFilter.ServiceClass;
    if (!RunOnSelection(AMark ? TUnknownOp::Mark : TUnknownOp::Unmark))
        return;
    // A job already planned may be due for the records taken back too: it is offered either way.
    const QString job = UnknownJobCode(cls);
    // Only classes "T" and "I" have a job; for the others the code is empty and nothing is
    // offered.
    if (!job.isEmpty() && StartJob)
        StartJob(job);
    // RunOnSelection has refreshed already, but the counts may have moved while the job dialog was
    // open.
    Refresh();
}

// Both questions have to be answered with Yes. The default button is the second one, No, so
// pressing Enter by habit deletes nothing.
void TframeUnknowns::DeleteGroups()
{
    const QList<TUnknownGroup> groups = SelectedGroups();
    if (groups.isEmpty())
        return;
    // Deleted records cannot be had back: asked twice.
    for (const QString &q : {QStringLiteral("Удалить выделенные записи?"), QStringLiteral("Вы АБСОЛЮТНО уверены?")})
        if (Ask(q, QStringLiteral("Удаление"), MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return;
    RunOnSelection(TUnknownOp::Delete);
}

// Only sets a mark, so a single question is enough, again with No as the default. No job is
// offered afterwards, since this mark is not the one for processing.
void TframeUnknowns::MarkDeletedGroups()
{
    if (SelectedGroups().isEmpty()
        || Ask(QStringLiteral("Отметить как удаленные выделенные записи?"), QStringLiteral("Удаление"),
               MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES)
        return;
    RunOnSelection(TUnknownOp::MarkDeleted);
}

void TframeUnknowns::UnmarkDeletedGroups()
{
    if (SelectedGroups().isEmpty()
        || Ask(QStringLiteral("Снять отметку для выделенных записей?"), QStringLiteral("Удаление"),
               MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2)
               != IDYES)
        return;
    RunOnSelection(TUnknownOp::UnmarkDeleted);
}

// The dialog only collects the values; the work goes through RunOnSelection and so gets its lock,
// transaction and refresh.
void TframeUnknowns::ChangeGroups()
{
    if (SelectedGroups().isEmpty() || !FDB)
        return;
    TfrmUnknownOperParams d(this);
    d.Setup(FDB, FFilter.ServiceClass);
    if (!AskGroupChange(&d))
        return;
    // With only the flags ticked and no text typed this is an empty call type, true and empty
    // flags, which passes the test below as a change. With nothing ticked it is empty, false,
    // empty, and the method ends there.
    TUnknownChange change{d.CallType(), d.ChangeFlags(), d.Flags()};
    if (change.CallType.isEmpty() && !change.ChangeFlags)
        return;
    RunOnSelection(TUnknownOp::Change, change);
}

// Loads the records of the selected groups, shows them in a modal viewer with actions of their
// own, and after it is closed offers the job and refreshes the list if something was changed. The
// viewer's lambdas hold references to the locals of this method.
void TframeUnknowns::ViewRecords()
{
    const QList<TUnknownGroup> groups = SelectedGroups();
    if (groups.isEmpty() || !FDB)
        return;
    // At most max_records in all, group by group; none set (or 0, or below): all of them.
    const qint64 max = GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("max_records"), -1);
    QList<TUnknownRecord> recs;
    // Used twice: with the progress window for the first load, and with null to read the records
    // again after an action in the viewer, where no progress is shown.
    const auto load = [&](TfrmProgress *AForm) {
        QList<TUnknownRecord> out;
        if (AForm)
            AForm->SetMaxPos(int(groups.size()));
        int done = 0;
        for (const TUnknownGroup &g : groups) {
            // What the groups before have left of the limit: with a limit of 1000 and 700 records
            // loaded, the next group may bring 300. Once it is used up the loop has to stop before
            // the load, because a 0 passed on means "no limit".
            const qint64 left = max > 0 ? max - out.size() : 0;
            if (max > 0 && left <= 0)
                break;
            out << LoadUnknownRecords(FDB, FFilter, g, left);
            if (AForm) {
                AForm->SetPosition(++done);
                AForm->CheckCanceled(done);
            }
        }
        return out;
    };
    bool failed = false;
    // recs is assigned only when load returns, so a cancel or an error leaves it empty, and the
    // failed flag then keeps the viewer from opening.
    ExecuteWithProgress(
        this, QStringLiteral("Загрузка записей"), [&](TfrmProgress *AForm, qint32 &) { recs = load(AForm); },
        [&](QObject *, const std::exception &e) {
            failed = true;
            if (!dynamic_cast<const EProgressCancelled *>(&e))
                MsgError(this, ErrorText(e));
        });
    if (failed)
        return;
    // Lives on the stack and owns the widgets and actions created below, which go with it when the
    // method ends.
    QDialog d(this);
    d.setObjectName(QStringLiteral("frmUnknownRecords"));
    d.setWindowTitle(QStringLiteral("Неизвестные звонки: %1")
                         .arg(groups.size() == 1 ? groups.first().Name : QStringLiteral("групп %1").arg(groups.size())));
    d.resize(1100, 440);
    auto *l = new QVBoxLayout(&d);
    // The record's columns: caption, hint and text.
    struct TColumn
    {
        // Plain bytes, decoded as UTF-8 when the headings are made, so the source has to be saved
        // in that encoding.
        const char *Caption, *Hint;
        std::function<QString(const TUnknownRecord &)> Text;
    };
    const auto yes = [](bool B) { return B ? QStringLiteral("Да") : QString(); };
    // The single place that defines the table: the column count, headings, hints and cell texts
    // are derived from it, so a new column needs only a new entry here.
    const std::vector<TColumn> columns{
        {"Время звонка", "", [](const TUnknownRecord &R) { return R.CallDt; }},
        {"Класс услуг", "", [](const TUnknownRecord &R) { return R.ServiceClassName; }},
        {"Источник", "", [](const TUnknownRecord &R) { return R.Source; }},
        {"Линия/ресурс", "", [](const TUnknownRecord &R) { return R.Wire; }},
        {"Входящая линия/транк", "", [](const TUnknownRecord &R) { return R.ExtIn; }},
        {"Исходящая линия/транк", "", [](const TUnknownRecord &R) { return R.ExtOut; }},
        {"Тип направления", "", [](const TUnknownRecord &R) { return R.CallType; }},
        {"Направление", "", [](const TUnknownRecord &R) { return R.Direction; }},
        {"Причины", "", [](const TUnknownRecord &R) { return R.Reason; }},
        {"Номер", "", [](const TUnknownRecord &R) { return R.Phone; }},
        {"Длит./объем", "", [](const TUnknownRecord &R) { return R.Value; }},
        {"Длит. сбора статистики", "Сколько источник собирал запись, сек.", [](const TUnknownRecord &R) { return R.Duration; }},
        {"HWA", "Hardware Address", [](const TUnknownRecord &R) { return R.HWA; }},
        {"Флаги", "", [](const TUnknownRecord &R) { return R.Flags; }},
        {"Тел. код", "", [](const TUnknownRecord &R) { return R.PhoneCode; }},
        {"Вх. тип линии", "", [](const TUnknownRecord &R) { return R.WireType; }},
        {"Вх. услуга", "", [](const TUnknownRecord &R) { return R.Service; }},
        {"Вх. клиент/группа", "", [](const TUnknownRecord &R) { return R.ServiceGroup; }},
        {"Вх. тарифный план", "", [](const TUnknownRecord &R) { return R.TariffPlan; }},
        {"К обработке", "Звонок помечен для обработки", [yes](const TUnknownRecord &R) { return yes(R.Marked); }},
        {"На удаление", "Звонок помечен на удаление", [yes](const TUnknownRecord &R) { return yes(R.MarkedDeleted); }},
    };
    auto *t = new QTableWidget(0, int(columns.size()), &d);
    t->setObjectName(QStringLiteral("grdRecords"));
    for (int c = 0; c < int(columns.size()); ++c) {
        auto *head = new QTableWidgetItem(QString::fromUtf8(columns[c].Caption));
        head->setToolTip(QString::fromUtf8(columns[c].Hint));
        t->setHorizontalHeaderItem(c, head);
    }
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->verticalHeader()->hide();
    // Rebuilds the rows from recs, in the same order. The row number is later used as the index
    // into recs, so the table must not be made sortable without changing that.
    const auto fill = [t, &recs, &columns] {
        const QSignalBlocker block(t);
        t->clearContents();
        t->setRowCount(int(recs.size()));
        for (int i = 0; i < recs.size(); ++i)
            for (int c = 0; c < int(columns.size()); ++c)
                t->setItem(i, c, new QTableWidgetItem(columns[c].Text(recs.at(i))));
        t->resizeColumnsToContents();
    };
    fill();
    l->addWidget(t, 1);

    // The actions on the chosen records; each is a unit of its own, and the records are read again.
    bool changed = false, markedToProcess = false;
    // selectedRows returns only rows selected across their whole width, which the SelectRows
    // behaviour ensures. The order of selection is arbitrary, hence the sort into table order.
    const auto chosenRows = [t] {
        QList<int> rows;
        for (const QModelIndex &i : t->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    // Passes on record ids rather than row numbers, since rows are renumbered with each reload.
    const auto chosen = [&] {
        QList<qint64> ids;
        for (int row : chosenRows())
            if (row < recs.size())
                ids << recs.at(row).Id;
        return ids;
    };
    // Carries out one operation on the chosen records, reads them again and redraws the table. If
    // the operation fails, recs is untouched and the same rows are drawn again.
    const auto run = [&](TUnknownOp AOp, const TUnknownChange &AChange) {
        const QList<qint64> ids = chosen();
        if (ids.isEmpty())
            return;
        try {
            UnknownRecordsOp(FDB, AOp, ids, AChange);
            // Set before the reload: should that fail, the operation has still been done and the
            // list of groups must be refreshed at the end.
            changed = true;
            recs = load(nullptr);
        } catch (const std::exception &e) {
            MsgError(&d, ErrorText(e));
        }
        fill();
    };
    const bool edit = TbvxPermissions::Allow(QStringLiteral("unknown_calls"), avEdit, QString(), true);
    const bool del = TbvxPermissions::Allow(QStringLiteral("unknown_calls"), avDelete, QString(), true);
    // Adds an action to the table's context menu. AOne asks for exactly one selected row,
    // otherwise one or more will do. Actions the user has no right to are hidden, not greyed out.
    const auto action = [&](const char *AName, const QString &ACaption, bool AVisible, bool AOne,
                            std::function<void()> AWork) {
        auto *a = new QAction(ACaption, &d);
        a->setObjectName(QString::fromLatin1(AName));
        a->setVisible(AVisible);
        // Nothing is selected at first; the handler below enables the action once the selection
        // fits.
        a->setEnabled(false);
        connect(a, &QAction::triggered, &d, AWork);
        // The action is the context object of the connection, so the handler is dropped together
        // with it. The table's selection model must not be replaced after this point.
        connect(t->selectionModel(), &QItemSelectionModel::selectionChanged, a, [a, t, AOne] {
            const qsizetype n = t->selectionModel()->selectedRows().size();
            a->setEnabled(AOne ? n == 1 : n > 0);
        });
        t->addAction(a);
    };
    t->setContextMenuPolicy(Qt::ActionsContextMenu);
    const bool telephony = FFilter.ServiceClass == u"T";
    // Gives the record only if exactly one row is chosen, otherwise null, so the works below check
    // it again whatever state the action is in. The pointer leads into recs and is valid only
    // until the next reload.
    const auto one = [&]() -> const TUnknownRecord * {
        const QList<int> rows = chosenRows();
        return rows.size() == 1 && rows.first() < recs.size() ? &recs.at(rows.first()) : nullptr;
    };
    action("acPhoneCodeSearch", QStringLiteral("&Поиск кода направления"), telephony, true, [&] {
        if (const TUnknownRecord *r = one(); r && !r->Phone.trimmed().isEmpty())
            SearchPhoneCodes(r->Phone.trimmed(), QStringLiteral("T"));
    });
    action("acTariffCalcOpen", QStringLiteral("Открыть в тарифном калькуляторе"), true, true, [&] {
        if (const TUnknownRecord *r = one())
            OpenInTariffCalc(*r);
    });
    auto *sep = new QAction(&d);
    sep->setSeparator(true);
    t->addAction(sep);
    action("acMarkDeletedCall", QStringLiteral("Отметить как удаленную"), del, false,
           [&] { run(TUnknownOp::MarkDeleted, {}); });
    action("acUnmarkDeletedCall", QStringLiteral("Снять отметку удаления"), del, false,
           [&] { run(TUnknownOp::UnmarkDeleted, {}); });
    action("acMarkToProcess", QStringLiteral("Обработать"), edit, false, [&] { run(TUnknownOp::Mark, {}); });
    action("acUnmarkToProcess", QStringLiteral("Отменить обработку"), edit, false, [&] { run(TUnknownOp::Unmark, {}); });
    action("acGroupParamsSetting", QStringLiteral("Групповое изменение"), edit, false, [&] {
        TfrmUnknownOperParams p(&d);
        p.Setup(FDB, FFilter.ServiceClass);
        if (!AskGroupChange(&p))
            return;
        TUnknownChange change{p.CallType(), p.ChangeFlags(), p.Flags()};
        if (!change.CallType.isEmpty() || change.ChangeFlags) {
            // run reports success only through changed, so it is reset to see the result of this
            // one call and then joined with the old value. If an earlier action had set it and
            // this change fails, markedToProcess stays as it was and changed becomes true again.
            const bool was = changed;
            changed = false;
            run(TUnknownOp::Change, change);
            // A change sends the records to the next run: it is offered when the viewer closes.
            markedToProcess = markedToProcess || changed;
            changed = changed || was;
        }
    });

    auto *box = new QDialogButtonBox(QDialogButtonBox::Close, &d);
    box->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(box);
    // Has to block until the viewer is closed: the actions use local variables by reference, and
    // the lines below read what they have set.
    ShowDialog(&d);
    // The job is offered after the viewer is gone, and once, however many changes were made in it.
    const QString job = UnknownJobCode(FFilter.ServiceClass);
    if (markedToProcess && !job.isEmpty() && StartJob)
        StartJob(job);
    // The counts of the list follow what was changed in the viewer.
    if (changed)
        Refresh();
}

// Opens a read-only code selector positioned on the number and returns it, or null if there is no
// connection or the number is blank. The window deletes itself when closed, so the pointer must
// not be kept beyond that.
QWidget *TframeUnknowns::SearchPhoneCodes(const QString &ANumber, const QString &AServiceClass)
{
    if (!FDB || ANumber.trimmed().isEmpty())
        return nullptr;
    auto *d = new TfrmCodeSelector(FDB, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->SetReadOnly(true);
    // An empty class leaves the selector's own setting alone. PhoneCodes passes an empty one, the
    // record viewer passes "T".
    if (!AServiceClass.isEmpty())
        d->SetServiceClass(AServiceClass);
    // The code that serves the number, under its ancestors, current.
    d->SetFindPhoneCode(ANumber.trimmed());
    // Comes after the class and the number, which are the conditions it searches by.
    d->Search();
    ShowWindow(d);
    return d;
}

// Works on the current row, not on the whole selection, and only while the list is grouped by
// phone number. The group with a null value has no number to look up.
void TframeUnknowns::PhoneCodes()
{
    QTreeWidgetItem *it = vstData->currentItem();
    if (!it || FGroupField != QLatin1String("phone"))
        return;
    const TUnknownGroup &g = FGroups.at(it->data(0, Qt::UserRole).toInt());
    if (!g.ValueIsNull)
        SearchPhoneCodes(g.Value, QString());
}

// Opens a calculator filled with the values of one record and returns it. The record is only read,
// and its values are copied into the fields.
QWidget *TframeUnknowns::OpenInTariffCalc(const TUnknownRecord &ARecord)
{
    // Without a parent it is a window of its own that this page does not own, so deleting on close
    // is what frees it.
    auto *calc = new TfrmTariffCalc(nullptr);
    calc->setAttribute(Qt::WA_DeleteOnClose);
    // Uses the record's ISO text instead of the one shown in the table. It must match the format
    // in full, seconds included, as in "2024-03-05 14:07:00"; otherwise the parsed value is
    // invalid.
    calc->CallDtEdit()->setDateTime(QDateTime::fromString(ARecord.CallDtIso, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The calculator's sources keep their id beside their code.
    const int src = calc->SourceCombo()->findData(ARecord.SourceId, Qt::UserRole + 1);
    // A source the calculator does not list leaves its choice unchanged, whereas an unknown call
    // type goes to the first entry below, as -1 is raised to 0.
    if (src >= 0)
        calc->SourceCombo()->setCurrentIndex(src);
    const int ct = calc->CallTypeCombo()->findData(ARecord.CallTypeCode);
    calc->CallTypeCombo()->setCurrentIndex(std::max(0, ct));
    calc->WireInEdit()->setText(ARecord.Wire);
    // Internet statistics have no dialled number.
    calc->PhoneEdit()->setText(FFilter.ServiceClass == u"I" ? QString() : ARecord.Phone);
    calc->ValueEdit()->setText(ARecord.Value);
    calc->HwaEdit()->setText(ARecord.HWA);
    calc->FlagsEdit()->setText(ARecord.Flags);
    ShowWindow(calc);
    return calc;
}
