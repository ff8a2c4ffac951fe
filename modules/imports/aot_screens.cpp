// The AOT screens (see the header).
#include "imports/aot_screens.h"
#include "imports/import_templates_editor.h"

#include "imports/code_imports_screens.h"
#include "imports/price_lists_screens.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Fetches the connection anew at each call, so no screen here holds on to one between actions.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// Shared by the creation and calculation columns of both frames. An invalid QDateTime formats to
// an empty string, so a table without a calculation date shows a blank cell.
const QString kDt = QStringLiteral("dd.MM.yyyy HH:mm");

// The LCR tables in select mode, read-only; true and the id on OK.
bool SelectLCRTable(QWidget *AOwner, qint64 &AId)
{
    // AId works both ways: on entry it is the row to stand on, on OK it gets the chosen id. The
    // dialog lives on the stack and takes its frame down with it, so the id is copied out before
    // returning.
    QDialog d(AOwner);
    d.setObjectName(QStringLiteral("dlgSelectLCRTable"));
    d.setWindowTitle(QStringLiteral("Таблицы LCR"));
    auto *l = new QVBoxLayout(&d);
    auto *frame = new TframeLCRTables(&d);
    frame->SetSelectMode(true);
    frame->SetReadOnly(true);
    // The lines pane is switched off twice, in the action and in the panel, so the button's tick
    // agrees with what is shown. Picking needs just the upper list.
    frame->acShowLines->setChecked(false);
    frame->pnlLines->hide();
    l->addWidget(frame, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(bb);
    // Rows have to be loaded before GoTo can find the current one among them.
    frame->Reload();
    frame->GoTo(AId);
    d.resize(760, 420);
    // OK with no row under the cursor counts as a refusal, the same as Cancel; AId then keeps the
    // caller's value.
    if (d.exec() != QDialog::Accepted || !frame->Current())
        return false;
    AId = frame->Current()->Id;
    return true;
}

const QMap<QString, QString> &FileOperationTexts()
{
    // Keyed by the operation codes that the "Дополнительно" menu of TframeImportAOTFiles passes to
    // FileOperation(). A code added there needs a text here too: value() gives an empty string for
    // an unknown key, and the warning would then consist of the bare question.
    static const QMap<QString, QString> texts{
        {QStringLiteral("cancel_process_file"),
         QStringLiteral("Обработка файла будет отменена.\r\nЭто означает, что данные, созданные при обработке файла, будут удалены,\r\n"
                        "Файл перейдёт в состояние \"Необработан\".")},
        {QStringLiteral("cancel_process_and_delete_file"),
         QStringLiteral("Будет удалён файл и связанные с ним данные.\r\nЭто означает, что данные, созданные при обработке файла, "
                        "будут удалены,\r\nа также будет удалён сам файл.")},
        {QStringLiteral("clear_file_links"),
         QStringLiteral("Будут удалены связи с данными, ссылающиеся на этот файл.\r\nЭто означает, что данные, созданные при "
                        "обработке файла, сохранятся,\r\nа сами связи с файлом будут удалены.\r\nФайл перейдёт в состояние "
                        "\"Необработан\".")},
        {QStringLiteral("clear_links_and_delete_file"),
         QStringLiteral("Будет удалён только файл.\r\nЭто означает, что данные, созданные при обработке файла, останутся,\r\n"
                        "а сам файл и связи с ним будут удалены.")}};
    return texts;
}

} // namespace

// ================================================================ table dialog

TfrmAOTTable::TfrmAOTTable(const TAOTTables::TTable &ATable, QWidget *Parent) : QDialog(Parent), FTable(ATable)
{
    setObjectName(QStringLiteral("frmAOTTable"));
    setWindowTitle(QStringLiteral("AOT"));
    // A new table comes in without a date and starts with today's. FTable is the dialog's own
    // copy, so the caller's record does not change.
    if (!FTable.Dt.isValid())
        FTable.Dt = QDate::currentDate();
    auto *l = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    edDate = new QDateEdit(FTable.Dt, this);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edDate->setToolTip(QStringLiteral("Дата для AOT"));
    edName = new QLineEdit(FTable.Name, this);
    edName->setObjectName(QStringLiteral("edName"));
    cmbCode = new QComboBox(this);
    cmbCode->setObjectName(QStringLiteral("cmbCode"));
    cmbCurrency = new QComboBox(this);
    cmbCurrency->setObjectName(QStringLiteral("cmbCurrency"));
    f->addRow(QStringLiteral("Дата AOT:"), edDate);
    f->addRow(QStringLiteral("Наименование:"), edName);
    f->addRow(QStringLiteral("Тип аналитики:"), cmbCode);
    f->addRow(QStringLiteral("Валюта:"), cmbCurrency);
    l->addLayout(f);
    auto *tb = new QToolBar(this);
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tb->addAction(QStringLiteral("Добавить строку"), this, [this] {
        // AddLine() creates an item in each of the three cells, so item(row, 0) exists by the time
        // the editor is opened on it. The user can type the code straight away.
        AddLine({}, {}, {});
        tvLines->setCurrentCell(tvLines->rowCount() - 1, 0);
        tvLines->editItem(tvLines->item(tvLines->rowCount() - 1, 0));
    });
    tb->addAction(QStringLiteral("Удалить строку"), this, [this] {
        // currentRow() is -1 when no cell is current, for example in an empty table.
        if (tvLines->currentRow() >= 0)
            tvLines->removeRow(tvLines->currentRow());
    });
    l->addWidget(tb);
    tvLines = new QTableWidget(0, 3, this);
    tvLines->setObjectName(QStringLiteral("tvLines"));
    tvLines->setHorizontalHeaderLabels({QStringLiteral("Код направления"), QStringLiteral("Стоимость"),
                                        QStringLiteral("Длительность, мин")});
    tvLines->horizontalHeader()->setStretchLastSection(true);
    tvLines->verticalHeader()->hide();
    l->addWidget(tvLines, 1);
    btnLCR = new QPushButton(this);
    btnLCR->setObjectName(QStringLiteral("btnLCR"));
    auto *menu = new QMenu(btnLCR);
    menu->addAction(QStringLiteral("Выбрать существующий LCR"), this, [this] {
        GuardedCall([this] {
            // Starts from the table already linked, so the selection dialog opens on it. On Cancel
            // SetLCRTable() is not called and the link stays as it was.
            qint64 id = FTable.LcrTableId;
            if (SelectLCRTable(this, id))
                SetLCRTable(id);
        });
    });
    btnLCR->setMenu(menu);
    l->addWidget(btnLCR);
    chkProcess = new QCheckBox(QStringLiteral("Обработать по закрытию"), this);
    chkProcess->setObjectName(QStringLiteral("chkProcess"));
    l->addWidget(chkProcess);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(bb);
    // Runs after all the widgets exist, because AddLine() writes into tvLines. The lists are
    // filled before an index is looked up in them.
    GuardedCall([this] {
        for (const auto &c : TAOTTables::Codes(DB()))
            cmbCode->addItem(c.Name, c.Code);
        // The first addItem() makes row 0 current by itself. Setting the index from findData()
        // undoes that: a code missing from the list gives -1 and a blank box instead of the first
        // type passing for the table's own.
        cmbCode->setCurrentIndex(cmbCode->findData(FTable.Code));
        for (const TNamedRef &r : CurrencyRefs(DB()))
            cmbCurrency->addItem(r.Code, r.Code);
        // A table without a currency is offered the home currency; one that has a currency keeps
        // it.
        cmbCurrency->setCurrentIndex(cmbCurrency->findData(FTable.Currency.isEmpty() ? HomeCurrency(DB()) : FTable.Currency));
        for (const auto &line : TAOTTables::Lines(DB(), FTable.Id, false))
            AddLine(line.Code, line.Tariff, line.Duration);
    });
    // Stands outside the guarded block, so the button gets its text and colour even when loading
    // the lists or lines has failed.
    SetLCRTable(FTable.LcrTableId);
    resize(520, 520);
}

bool TfrmAOTTable::ProcessOnClose() const
{
    // The dialog does no calculation itself. New() and Edit() ask for this after exec(), while the
    // dialog object still exists.
    return chkProcess->isChecked();
}

void TfrmAOTTable::SetLCRTable(qint64 AId)
{
    // Zero or a negative id means "no table" and is stored as 0: -1 becomes 0 and the button turns
    // red, 15 gives a green "Таблица LCR 15". The link goes straight into FTable, whereas the
    // other fields are read from their widgets in done(); either way it reaches the database on
    // OK.
    FTable.LcrTableId = AId > 0 ? AId : 0;
    btnLCR->setText(FTable.LcrTableId > 0 ? QStringLiteral("Таблица LCR %1").arg(FTable.LcrTableId)
                                          : QStringLiteral("Таблица LCR не определена"));
    btnLCR->setStyleSheet(FTable.LcrTableId > 0 ? QStringLiteral("color: rgb(0, 128, 0);") : QStringLiteral("color: red;"));
}

void TfrmAOTTable::AddLine(const QString &ACode, const QString &ATariff, const QString &ADuration)
{
    // The row count before the insert is the index of the new last row. Each cell gets an item,
    // even for empty text, which the "Добавить строку" action relies on.
    const int r = tvLines->rowCount();
    tvLines->insertRow(r);
    tvLines->setItem(r, 0, new QTableWidgetItem(ACode));
    tvLines->setItem(r, 1, new QTableWidgetItem(ATariff));
    tvLines->setItem(r, 2, new QTableWidgetItem(ADuration));
}

void TfrmAOTTable::done(int R)
{
    // Both accept() and reject() end up here. OK has to save first; Cancel goes straight on to the
    // base class.
    if (R == QDialog::Accepted) {
        bool ok = false;
        GuardedCall([&] {
            // Works on a copy, so a failed save leaves FTable untouched and the user can correct
            // the input and press OK again.
            TAOTTables::TTable t = FTable;
            t.Dt = edDate->date();
            t.Name = edName->text().trimmed();
            t.Code = cmbCode->currentData().toString();
            t.Currency = cmbCurrency->currentData().toString();
            QList<TAOTTables::TLine> lines;
            for (int r = 0; r < tvLines->rowCount(); ++r) {
                TAOTTables::TLine line;
                // A cell may have no item, and then counts as empty text.
                line.Code = tvLines->item(r, 0) ? tvLines->item(r, 0)->text().trimmed() : QString();
                // Price and duration travel as text, with a decimal comma turned into a dot: "
                // 0,015 " becomes "0.015". No number is parsed here, so whether the text is a
                // valid number is left to the save.
                line.Tariff = tvLines->item(r, 1) ? tvLines->item(r, 1)->text().trimmed().replace(u',', u'.') : QString();
                line.Duration = tvLines->item(r, 2) ? tvLines->item(r, 2)->text().trimmed().replace(u',', u'.') : QString();
                // Rows without a code are dropped silently, even if a price was typed. A row added
                // and left blank therefore does not stop the OK.
                if (!line.Code.isEmpty())
                    lines << line;
            }
            // The table and its lines in one piece of work; a bad line fails the whole OK.
            FSavedId = TAOTTables::Save(DB(), t, lines);
            // Reached when nothing above has thrown. Otherwise ok stays false, and the return
            // below skips QDialog::done(), so the dialog remains open with everything the user
            // typed.
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ================================================================ tables

TframeAOTTables::TframeAOTTables(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameAOTTables"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action runs its method inside GuardedCall, so the methods themselves just throw and
    // contain no error handling of their own.
    acNew = tbData->addAction(QStringLiteral("Создать"), this, [this] { GuardedCall([this] { New(); }); });
    acEdit = tbData->addAction(QStringLiteral("Редактировать"), this, [this] { GuardedCall([this] { Edit(); }); });
    acDelete = tbData->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { Delete(); }); });
    tbData->addSeparator();
    acProcess = tbData->addAction(QStringLiteral("Рассчитать"), this, [this] { GuardedCall([this] { Process(); }); });
    tbData->addSeparator();
    // Has no handler at creation; the toggled connection further down ties it to the visibility of
    // tvResults. It is ticked before that connection exists, which matches a pane that starts out
    // visible.
    acShowLines = tbData->addAction(QStringLiteral("Строки AOT"));
    acShowLines->setCheckable(true);
    acShowLines->setChecked(true);
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    layout->addWidget(tbData);
    // The bar gets FPeriod together with the callback, and Reload() takes its date limits from the
    // same FPeriod.
    layout->addWidget(ListPeriodBar(this, QStringLiteral("Даты "), true, FPeriod, [this] { Reload(); }));
    auto *split = new QSplitter(Qt::Vertical, this);
    tvTables = new QTreeWidget(split);
    tvTables->setObjectName(QStringLiteral("tvTables"));
    tvTables->setRootIsDecorated(false);
    tvTables->setAlternatingRowColors(true);
    tvTables->setHeaderLabels({QStringLiteral("AOT ID"), QStringLiteral("Дата AOT"), QStringLiteral("Тип аналитики"),
                               QStringLiteral("Наименование"), QStringLiteral("Валюта"), QStringLiteral("Таблица LCR"),
                               QStringLiteral("Дата создания"), QStringLiteral("Дата расчёта"),
                               QStringLiteral("Длительность расчёта")});
    tvTables->header()->resizeSection(2, 190);
    tvTables->header()->resizeSection(3, 200);
    tvTables->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The context menu uses the same action objects as the toolbar, so UpdateActions() enables and
    // disables both at once.
    tvTables->addActions({acNew, acEdit, acDelete, acProcess});
    tvResults = new QTableWidget(split);
    tvResults->setObjectName(QStringLiteral("tvResults"));
    tvResults->verticalHeader()->hide();
    tvResults->verticalHeader()->setDefaultSectionSize(22);
    tvResults->setAlternatingRowColors(true);
    split->addWidget(tvTables);
    split->addWidget(tvResults);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);
    // Moving through the tables refreshes the buttons and the lower pane. Reload() blocks this
    // signal and makes the same two calls itself when the list is complete.
    connect(tvTables, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateActions();
        GuardedCall([this] { ReloadResults(); });
    });
    connect(acShowLines, &QAction::toggled, this, [this](bool On) { tvResults->setVisible(On); });
    connect(tvResults, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *AItem) {
        // itemChanged can be raised by code filling the table as well as by typing. FFilling is
        // set while ReloadResults() fills it, so that filling is not written back as edits.
        if (FFilling)
            return;
        // Written after the edit ends: the rows are read again.
        const int row = AItem->row(), column = AItem->column();
        // Position and text are copied by value because the queued call runs later. EditResult()
        // rebuilds the whole table, which destroys this item, so the pointer must not be carried
        // along; rebuilding inside the item's own signal is what the queue avoids.
        const QString text = AItem->text();
        QMetaObject::invokeMethod(
            this, [this, row, column, text] { GuardedCall([&] { EditResult(row, column, text); }); }, Qt::QueuedConnection);
    });
    // The list is still empty, so this disables the actions that need a table.
    UpdateActions();
}

QString TframeAOTTables::GetCaption()
{
    return QStringLiteral("Анализ таргетов клиентов/тарифов поставщиков");
}

void TframeAOTTables::DoLoadData()
{
    // The stored period has to be in FPeriod before Reload(), which queries by it. In the other
    // order the first list would ignore the saved dates.
    LoadListPeriod(this, FPeriod);
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeAOTTables::DoSaveState()
{
    SaveListPeriod(this, FPeriod);
    TswDataFrame::DoSaveState();
}

void TframeAOTTables::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

const TAOTTables::TTable *TframeAOTTables::Current() const
{
    // The row carries an id and the record is looked up by it, so the tree's order need not match
    // that of FTables. The pointer returned leads into FTables and becomes invalid when Reload()
    // replaces the list; copy the id if it is needed afterwards.
    const QTreeWidgetItem *item = tvTables->currentItem();
    if (!item)
        return nullptr;
    for (const auto &t : FTables)
        if (t.Id == item->data(0, Qt::UserRole).toLongLong())
            return &t;
    return nullptr;
}

bool TframeAOTTables::GoTo(qint64 AId)
{
    // An id of 0 stands for "nothing to find" and skips the loop, giving false. On a hit the
    // change of current row raises currentItemChanged, so the results follow, unless the caller
    // has blocked signals as Reload() does.
    for (int i = 0; AId > 0 && i < tvTables->topLevelItemCount(); ++i)
        if (tvTables->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == AId) {
            tvTables->setCurrentItem(tvTables->topLevelItem(i));
            return true;
        }
    return false;
}

void TframeAOTTables::UpdateActions()
{
    const bool has = Current() != nullptr;
    acEdit->setEnabled(has);
    acDelete->setEnabled(has);
    acProcess->setEnabled(has);
}

void TframeAOTTables::Reload()
{
    // Taken before the tree is cleared and FTables replaced, since Current() depends on both.
    const qint64 current = Current() ? Current()->Id : 0;
    {
        // Without the block, clear() and setCurrentItem() would start ReloadResults() in the
        // middle of the rebuild, when rows and FTables do not yet agree. The blocker lets go at
        // the closing brace, also when the query throws.
        const QSignalBlocker block(tvTables);
        tvTables->clear();
        QDate from, to;
        ListPeriodDates(FPeriod, from, to);
        FTables = TAOTTables::Tables(DB(), from, to);
        for (const auto &t : FTables) {
            auto *item = new QTreeWidgetItem(tvTables);
            // Current() and GoTo() read the id from this same column and role.
            item->setData(0, Qt::UserRole, t.Id);
            // The order must follow the header labels set in the constructor, as texts are placed
            // by index. A missing LCR link is shown as a blank, not as 0.
            const QStringList texts{QString::number(t.Id),
                                    t.Dt.toString(QStringLiteral("dd.MM.yyyy")),
                                    t.CodeName,
                                    t.Name,
                                    t.Currency,
                                    t.LcrTableId > 0 ? QString::number(t.LcrTableId) : QString(),
                                    t.CreateDt.toString(kDt),
                                    t.ProcessDt.toString(kDt),
                                    t.ProcessTime};
            for (int c = 0; c < texts.size(); ++c)
                item->setText(c, texts[c]);
        }
        // The former row may be gone, deleted or outside the new period. The first row is taken
        // then, so a list that is not empty has a current table.
        if (!GoTo(current) && tvTables->topLevelItemCount() > 0)
            tvTables->setCurrentItem(tvTables->topLevelItem(0));
    }
    // One call each, after the signals are back on, in place of those the block held up.
    UpdateActions();
    ReloadResults();
}

void TframeAOTTables::ReloadResults()
{
    // Covers the whole rebuild below, see the itemChanged handler.
    FFilling = true;
    tvResults->clear();
    tvResults->setRowCount(0);
    const auto *t = Current();
    // Code "C" gets nine columns with two routes; any other code, and no table at all, gets six.
    // Columns 0 to 2 are the same in both layouts, and EditResult() depends on that when it takes
    // 1 for the price and 2 for the duration.
    const bool client = t && t->Code == u"C";
    const QStringList heads = client ? QStringList{QStringLiteral("Код направления"), QStringLiteral("Стоимость"),
                                                   QStringLiteral("Длительность, мин"), QStringLiteral("Rate 1"),
                                                   QStringLiteral("Oper 1"), QStringLiteral("Income 1"),
                                                   QStringLiteral("Rate 2"), QStringLiteral("Oper 2"), QStringLiteral("Income 2")}
                                     : QStringList{QStringLiteral("Код направления"), QStringLiteral("Стоимость"),
                                                   QStringLiteral("Длительность, мин"), QStringLiteral("Rate"),
                                                   QStringLiteral("Oper"), QStringLiteral("Economy")};
    // clear() has removed the headings as well. The column count goes first, because labels are
    // applied to existing columns.
    tvResults->setColumnCount(heads.size());
    tvResults->setHorizontalHeaderLabels(heads);
    // Row r of the grid is FLines[r] from here on, and EditResult() finds the edited line by that
    // index. Sorting the grid on its own would break the match.
    FLines = t ? TAOTTables::Lines(DB(), t->Id, true) : QList<TAOTTables::TLine>{};
    tvResults->setRowCount(int(FLines.size()));
    for (int r = 0; r < FLines.size(); ++r) {
        const auto &l = FLines[r];
        // Must run parallel to heads above. In the client layout MinIncome stands under "Income 1"
        // and MaxIncome under "Income 2"; the other layout has a single route and shows Economy.
        const QStringList texts = client ? QStringList{l.Code, l.Tariff, l.Duration, l.Rate1, l.Oper1, l.MinIncome, l.Rate2,
                                                       l.Oper2, l.MaxIncome}
                                         : QStringList{l.Code, l.Tariff, l.Duration, l.Rate1, l.Oper1, l.Economy};
        // No route: red; typed in: green; added by the calculation: grey.
        const QColor colour = l.Oper1.isEmpty() ? QColor(Qt::red) : !l.IsAdded ? QColor(0, 128, 0) : QColor(Qt::gray);
        for (int c = 0; c < texts.size(); ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            item->setForeground(colour);
            // A client target's price and volume, a supplier's volume only, are edited here.
            const bool editable = c == 2 || (client && c == 1);
            // The flag is cleared before the item enters the table. With code "C" columns 1 and 2
            // stay editable, otherwise just column 2; codes and calculated values are locked.
            if (!editable)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            tvResults->setItem(r, c, item);
        }
    }
    tvResults->resizeColumnsToContents();
    FFilling = false;
}

void TframeAOTTables::EditResult(int ARow, int AColumn, const QString &AValue)
{
    // The call comes through the event queue, so the current table or the number of rows may have
    // changed since the edit. Stale or foreign positions are dropped without a message.
    const auto *t = Current();
    if (!t || ARow < 0 || ARow >= FLines.size() || (AColumn != 1 && AColumn != 2))
        return;
    const auto &l = FLines[ARow];
    // Same treatment as in the table dialog: "0,05" is stored as "0.05".
    const QString v = QString(AValue).trimmed().replace(u',', u'.');
    // The line is addressed by table id and code, and both values are passed every time. Typing
    // "0,05" in column 1 sends the new price with the old duration; typing in column 2 sends the
    // old price with the new duration.
    TAOTTables::UpdateLine(DB(), t->Id, l.Code, AColumn == 1 ? v : l.Tariff, AColumn == 2 ? v : l.Duration);
    // Reads the lines back, so the grid shows what was stored, with colours worked out again. The
    // reference l is invalid after this.
    ReloadResults();
}

void TframeAOTTables::New()
{
    // An empty record makes the dialog start with today's date and the home currency.
    TfrmAOTTable d(TAOTTables::TTable{}, this);
    if (d.exec() != QDialog::Accepted)
        return;
    // GoTo() searches the rows already in the tree, so the saved table has to be loaded first.
    Reload();
    GoTo(d.SavedId());
    if (d.ProcessOnClose())
        Process();
}

void TframeAOTTables::Edit()
{
    const auto *cur = Current();
    if (!cur)
        return;
    // The dialog copies the record, so it does not depend on FTables while it is open. cur must
    // not be used after the Reload() below.
    TfrmAOTTable d(*cur, this);
    if (d.exec() != QDialog::Accepted)
        return;
    Reload();
    GoTo(d.SavedId());
    if (d.ProcessOnClose())
        Process();
}

void TframeAOTTables::Process()
{
    const auto *cur = Current();
    if (!cur)
        return;
    // Copied because Reload() replaces FTables and would leave cur pointing at a destroyed record.
    const qint64 id = cur->Id;
    TAOTTables::Process(DB(), id);
    Reload();
    GoTo(id);
}

void TframeAOTTables::Delete()
{
    const auto *cur = Current();
    if (!cur)
        return;
    // Any answer other than OK, closing the question included, leaves the table alone.
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить запись?"), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TAOTTables::Delete(DB(), cur->Id);
    // The deleted id is no longer found, so Reload() moves to the first remaining table.
    Reload();
}

// ================================================================ import of AOT files

TfrmImportAOT::TfrmImportAOT(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmImportAOT"));
    setWindowTitle(QStringLiteral("Импорт файлов для аналитики AOT"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    cmbCurrencies = new QComboBox(this);
    cmbCurrencies->setObjectName(QStringLiteral("cmbCurrencies"));
    cmbAOTCodes = new QComboBox(this);
    cmbAOTCodes->setObjectName(QStringLiteral("cmbAOTCodes"));
    form->addRow(QStringLiteral("Валюта:"), cmbCurrencies);
    form->addRow(QStringLiteral("Тип аналитики AOT:"), cmbAOTCodes);
    auto *file = new QHBoxLayout;
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setReadOnly(true);
    btnSelectFile = new QPushButton(QStringLiteral("..."), this);
    btnSelectFile->setObjectName(QStringLiteral("btnSelectFile"));
    file->addWidget(edFileName, 1);
    file->addWidget(btnSelectFile);
    form->addRow(QStringLiteral("Файл:"), file);
    cmbTemplate = new QComboBox(this);
    cmbTemplate->setObjectName(QStringLiteral("cmbTemplate"));
    form->addRow(QStringLiteral("Шаблон:"), NewTemplateRow(cmbTemplate, btnTemplates, this));
    layout->addLayout(form);
    tvPreview = new QTreeWidget(this);
    tvPreview->setObjectName(QStringLiteral("tvPreview"));
    tvPreview->setRootIsDecorated(false);
    layout->addWidget(tvPreview, 1);
    chkGoToFile = new QCheckBox(QStringLiteral("Перейти к управлению импортированных кодов"), this);
    chkGoToFile->setObjectName(QStringLiteral("chkGoToFile"));
    chkGoToFile->setChecked(true);
    layout->addWidget(chkGoToFile);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    GuardedCall([this] {
        for (const TNamedRef &r : CurrencyRefs(DB()))
            cmbCurrencies->addItem(r.Code, r.Code);
        // Undoes the automatic choice of the first item. The user, or a template, has to name the
        // currency and the type, and done() refuses an index of -1.
        cmbCurrencies->setCurrentIndex(-1);
        for (const auto &c : TAOTTables::Codes(DB()))
            cmbAOTCodes->addItem(c.Name, c.Code);
        cmbAOTCodes->setCurrentIndex(-1);
        // The box and FTemplates go together: the index in the box is used as the index in the
        // list. ApplyTemplate() comes last, since it looks its values up in the two lists filled
        // above.
        FillTemplateBox(cmbTemplate, FTemplates, TAOTFiles::LinesTable());
        ApplyTemplate();
    });
    ConnectTemplatesButton(
        btnTemplates, cmbTemplate, &FTemplates,
        [this] {
            // Built when the callback runs, so it carries the currency, type and file chosen at
            // that moment. The keys "currency" and "aot_code" are the ones ApplyTemplate() reads
            // back from a template's options.
            return TImportTemplateTarget{TAOTFiles::LinesTable(), TAOTFiles::LineColumns(), QStringLiteral("codes;price"),
                                         {{QStringLiteral("currency"), cmbCurrencies->currentData().toString()},
                                          {QStringLiteral("aot_code"), cmbAOTCodes->currentData().toString()}},
                                         FFileName, QString()};
        },
        [this] {
            // The template first sets the two choices, then the file is read again by it.
            ApplyTemplate();
            RefreshPreview();
        });
    connect(btnSelectFile, &QPushButton::clicked, this, [this] {
        // An empty name means nothing was chosen; the file loaded before and its preview stay.
        const QString f = ImportFileChooser()(this, FFileName);
        if (!f.isEmpty())
            GuardedCall([&] { LoadFile(f); });
    });
    resize(820, 480);
}

void TfrmImportAOT::ApplyTemplate()
{
    // With no template current, or an index past the list, both choices are left as they are.
    const int t = cmbTemplate->currentIndex();
    if (t < 0 || t >= FTemplates.size())
        return;
    // A template that names neither keeps the user's choice.
    const auto o = ParseTemplateOptions(FTemplates[t].Options);
    // A currency the template names but the list lacks gives -1 and empties the box. The OK is
    // then refused until the user picks one, so the import cannot go on with a currency left from
    // before. The type below behaves the same.
    if (o.contains(QStringLiteral("currency")))
        cmbCurrencies->setCurrentIndex(cmbCurrencies->findData(o.value(QStringLiteral("currency"))));
    if (o.contains(QStringLiteral("aot_code")))
        cmbAOTCodes->setCurrentIndex(cmbAOTCodes->findData(o.value(QStringLiteral("aot_code"))));
}

void TfrmImportAOT::LoadFile(const QString &AFileName)
{
    // Thrown before anything is changed, so a wrong path leaves the previous file in place.
    if (!QFileInfo::exists(AFileName))
        throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
    // Set before RefreshPreview(), which reads the file name from this field.
    FFileName = AFileName;
    edFileName->setText(AFileName);
    RefreshPreview();
}

void TfrmImportAOT::RefreshPreview()
{
    // The records go together with the rows on screen. done() imports FRecords, so keeping them
    // past the early return below would let the lines of a former file through.
    tvPreview->clear();
    FRecords.clear();
    const auto fields = TAOTFiles::LineFields();
    // The headings appear even before a file is chosen. They come from LineColumns() and the cells
    // from LineFields(), so both lists have to run in the same order.
    SetFieldHeaders(tvPreview, TAOTFiles::LineColumns());
    const int t = cmbTemplate->currentIndex();
    if (FFileName.isEmpty() || t < 0 || t >= FTemplates.size())
        return;
    FRecords = ReadFileByTemplate(this, FFileName, FTemplates[t], TAOTFiles::LineColumns(), FAsked);
    for (const QVariantMap &r : FRecords) {
        auto *item = new QTreeWidgetItem(tvPreview);
        // Looked up by field name; a field absent from the record gives an empty cell.
        for (int c = 0; c < fields.size(); ++c)
            item->setText(c, r.value(fields[c].Name).toString());
    }
}

void TfrmImportAOT::done(int R)
{
    if (R == QDialog::Accepted) {
        bool ok = false;
        GuardedCall([&] {
            // The file itself is not read again on OK: what goes in is FRecords, as last
            // previewed. The check concerns the name and that the file is still there.
            if (FFileName.isEmpty() || !QFileInfo::exists(FFileName))
                throw EbvxException(QStringLiteral("Укажите импортируемый файл"));
            if (cmbCurrencies->currentIndex() < 0) {
                // The focus is moved before the throw, so once the message is closed the cursor is
                // on the box to fill in.
                cmbCurrencies->setFocus();
                throw EbvxException(QStringLiteral("Укажите валюту"));
            }
            if (cmbAOTCodes->currentIndex() < 0) {
                cmbAOTCodes->setFocus();
                throw EbvxException(QStringLiteral("Укажите тип аналитики AOT"));
            }
            // Stores the bare file name without its folder, cut to 256 characters. The id returned
            // is used below to show the file in the management frame.
            FFileId = TAOTFiles::ImportFile(DB(), QFileInfo(FFileName).fileName().left(256), cmbCurrencies->currentData().toString(),
                                            cmbAOTCodes->currentData().toString(), FRecords);
            InformationDlg(this, QStringLiteral("Импортировано %1 записей").arg(FRecords.size()), {bvx_mbOK});
            ok = true;
        });
        // After a refusal the base done() is not called: the dialog stays open with its choices.
        if (!ok)
            return;
        if (chkGoToFile->isChecked()) {
            // The window belongs to the application, not to this dialog, so it is held by a
            // QPointer and checked before use. The frame is looked for inside it by type; if
            // either is missing, the import still counts and the dialog simply closes.
            QPointer<TswDataForm> form = ShowFramerAppWindow(parentWidget(), TswDataFrameClass::Of<TframeImportAOTFiles>());
            if (form)
                if (auto *frame = form->findChild<TframeImportAOTFiles *>())
                    GuardedCall([&] { frame->GoToAOTFile(FFileId); });
        }
    }
    QDialog::done(R);
}

// ================================================================ AOT files

TframeImportAOTFiles::TframeImportAOTFiles(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameImportAOTFiles"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *tb = new QToolBar(this);
    tb->setObjectName(QStringLiteral("tbData"));
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acNew = tb->addAction(QStringLiteral("Импортировать"), this, [this] {
        // Shown without blocking, so the frame stays usable during an import. Nobody waits for a
        // result: the dialog destroys itself on closing and reports through GoToAOTFile() if its
        // box is ticked. It must therefore be created on the heap.
        auto *d = new TfrmImportAOT(window());
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setWindowFlag(Qt::Window);
        d->show();
    });
    acProcess = tb->addAction(QStringLiteral("Обработать"), this, [this] { GuardedCall([this] { Process(); }); });
    auto *more = new QMenu(this);
    for (const auto &[caption, op] : {std::pair{QStringLiteral("Отменить обработку файла"), "cancel_process_file"},
                                      std::pair{QStringLiteral("Удалить файл и данные"), "cancel_process_and_delete_file"},
                                      std::pair{QStringLiteral("Очистить связи с файлом"), "clear_file_links"},
                                      std::pair{QStringLiteral("Очистить связи и удалить файл"), "clear_links_and_delete_file"}}) {
        // Turned into a QString and captured by value, because the loop variable is gone by the
        // time the action is triggered. The code serves both as the key of the warning text and as
        // the operation passed to the database layer.
        const QString o = QString::fromLatin1(op);
        more->addAction(caption, this, [this, o] { GuardedCall([this, o] { FileOperation(o); }); });
    }
    auto *moreButton = new QToolButton(tb);
    moreButton->setText(QStringLiteral("Дополнительно"));
    moreButton->setMenu(more);
    // The button has no action of its own; a click opens the menu at once.
    moreButton->setPopupMode(QToolButton::InstantPopup);
    tb->addWidget(moreButton);
    acRefresh = tb->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    tb->addSeparator();
    acHideProcessed = tb->addAction(QStringLiteral("Скрыть успешные"));
    acHideProcessed->setToolTip(QStringLiteral("Скрыть успешно обработанные"));
    acHideProcessed->setCheckable(true);
    // The filter concerns the lines alone, so the list of files is not read again.
    connect(acHideProcessed, &QAction::toggled, this, [this] { GuardedCall([this] { ReloadLines(); }); });
    layout->addWidget(tb);
    layout->addWidget(ListPeriodBar(this, QStringLiteral("Даты файлов "), false, FPeriod, [this] { Reload(); }));
    auto *split = new QSplitter(Qt::Vertical, this);
    tvFiles = new QTreeWidget(split);
    tvFiles->setObjectName(QStringLiteral("tvFiles"));
    tvFiles->setRootIsDecorated(false);
    // Several files can be marked for the operations of "Дополнительно", which work on the
    // selection; Process() takes the current file.
    tvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvFiles->setHeaderLabels({QStringLiteral("~"), QStringLiteral("Дата заливки"), QStringLiteral("Имя файла"),
                              QStringLiteral("Валюта"), QStringLiteral("Тип аналитики"), QStringLiteral("Таблица AOT"),
                              QStringLiteral("Кол-во строк"), QStringLiteral("Кол-во ошибок"), QStringLiteral("Оператор"),
                              QStringLiteral("Кол-во пропущенных"), QStringLiteral("Комментарий после обработки")});
    tvFiles->setToolTip(QStringLiteral("AOT Files (файлы операторов для аналитики AOT)"));
    tvFiles->headerItem()->setToolTip(0, QStringLiteral("Состояние"));
    tvFiles->headerItem()->setToolTip(5, QStringLiteral("Таблица AOT, в которую следует загрузить файл"));
    tvFiles->headerItem()->setToolTip(8, QStringLiteral("Потенциальный оператор"));
    tvFiles->header()->resizeSection(0, 170);
    tvFiles->header()->resizeSection(2, 200);
    tvLines = new QTreeWidget(split);
    tvLines->setObjectName(QStringLiteral("tvLines"));
    tvLines->setHeaderLabels({QStringLiteral("~"), QStringLiteral("Название"), QStringLiteral("Основной код направления"),
                              QStringLiteral("Дочерние коды направлений"), QStringLiteral("Стоимость"),
                              QStringLiteral("Объём, мин."), QStringLiteral("АОН"), QStringLiteral("другие флаги"),
                              QStringLiteral("Комментарий")});
    tvLines->setToolTip(QStringLiteral("AOT File Lines (строки файлов)"));
    tvLines->headerItem()->setToolTip(0, QStringLiteral("Состояние"));
    tvLines->headerItem()->setToolTip(5, QStringLiteral("Предполагаемый объём, минут в сутки"));
    tvLines->header()->resizeSection(0, 170);
    split->addWidget(tvFiles);
    split->addWidget(tvLines);
    layout->addWidget(split, 1);
    // Selection and current row can change separately, for instance when a second file is added to
    // the selection. ReloadLines() depends on both, hence the two connections.
    connect(tvFiles, &QTreeWidget::itemSelectionChanged, this, [this] { GuardedCall([this] { ReloadLines(); }); });
    connect(tvFiles, &QTreeWidget::currentItemChanged, this, [this] { GuardedCall([this] { ReloadLines(); }); });
}

QString TframeImportAOTFiles::GetCaption()
{
    return QStringLiteral("Импортированные файлы для аналитики AOT (управление)");
}

void TframeImportAOTFiles::DoLoadData()
{
    // The period first, as Reload() filters the files by it.
    LoadListPeriod(this, FPeriod);
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeImportAOTFiles::DoSaveState()
{
    SaveListPeriod(this, FPeriod);
    TswDataFrame::DoSaveState();
}

void TframeImportAOTFiles::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

const TAOTFiles::TFile *TframeImportAOTFiles::Current() const
{
    // The current row, which need not be the selected one. The pointer leads into FFiles and lasts
    // until the next Reload().
    const QTreeWidgetItem *item = tvFiles->currentItem();
    if (!item)
        return nullptr;
    for (const auto &f : FFiles)
        if (f.Id == item->data(0, Qt::UserRole).toLongLong())
            return &f;
    return nullptr;
}

void TframeImportAOTFiles::Reload()
{
    // Remembered before the tree and FFiles are replaced.
    const qint64 current = Current() ? Current()->Id : 0;
    {
        // Keeps the lines from being read for each step of the rebuild; ReloadLines() is called
        // once at the end.
        const QSignalBlocker block(tvFiles);
        tvFiles->clear();
        QDate from, to;
        ListPeriodDates(FPeriod, from, to);
        FFiles = TAOTFiles::Files(DB(), from, to);
        const qint64 keep = FKeepId;
        // The file asked for through GoToAOTFile() stays in the list even if the period leaves it
        // out. With a period of this week and file 57 from last month, 57 is fetched by id and put
        // at the end. The test avoids showing it twice, and if it has been deleted the query by id
        // adds nothing.
        if (keep > 0 && std::none_of(FFiles.cbegin(), FFiles.cend(), [keep](const auto &f) { return f.Id == keep; }))
            FFiles << TAOTFiles::Files(DB(), {}, {}, keep);
        for (const auto &f : FFiles) {
            auto *item = new QTreeWidgetItem(tvFiles);
            item->setData(0, Qt::UserRole, f.Id);
            // "X" is processed, "E" has errors, and any other state counts as unprocessed.
            const QString state = f.State == u'X' ? QStringLiteral("Обработан") : f.State == u'E' ? QStringLiteral("Есть ошибки")
                                                                                                   : QStringLiteral("Необработан");
            // A processing message takes the place of the state's text in the first column and is
            // repeated in the last. The counts of errors and skipped lines are blank at zero, so
            // that a number stands out; the line count is shown even when it is 0.
            const QStringList texts{f.ProcessMsg.isEmpty() ? state : f.ProcessMsg, f.CreateDt.toString(kDt), f.FileName,
                                    f.Currency, f.AOTCodeName, f.AOTTableId > 0 ? QString::number(f.AOTTableId) : QString(),
                                    QString::number(f.Cnt), f.ErrCnt > 0 ? QString::number(f.ErrCnt) : QString(),
                                    f.OperName, f.SkpCnt > 0 ? QString::number(f.SkpCnt) : QString(), f.ProcessMsg};
            for (int c = 0; c < texts.size(); ++c)
                item->setText(c, texts[c]);
            item->setIcon(0, ImportStateIcon(f.State));
            if (f.ErrCnt > 0)
                item->setForeground(7, Qt::red);
        }
        // Restores the former row if it is still listed. Unlike the AOT tables, no other row is
        // chosen in its place, so nothing is current after that file is deleted.
        for (int i = 0; i < tvFiles->topLevelItemCount(); ++i)
            if (tvFiles->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == current)
                tvFiles->setCurrentItem(tvFiles->topLevelItem(i));
    }
    acProcess->setEnabled(Current() && TAOTFiles::MayProcess(Current()->State));
    ReloadLines();
}

bool TframeImportAOTFiles::GoToAOTFile(qint64 AId)
{
    // Asked by id without dates. An unknown file is refused with a beep before FKeepId changes, so
    // the list and the file kept before stay as they were.
    if (TAOTFiles::Files(DB(), {}, {}, AId).isEmpty()) {
        QApplication::beep();
        return false;
    }
    // Has to precede Reload(), which uses it to bring in a file outside the period.
    FKeepId = AId;
    Reload();
    for (int i = 0; i < tvFiles->topLevelItemCount(); ++i)
        if (tvFiles->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == AId) {
            // Signals are not blocked here, so making the row current also loads its lines.
            tvFiles->setCurrentItem(tvFiles->topLevelItem(i));
            // Reload() settled the button for the row that was current then; this one may be in
            // another state.
            acProcess->setEnabled(Current() && TAOTFiles::MayProcess(Current()->State));
            return true;
        }
    return false;
}

void TframeImportAOTFiles::ReloadLines()
{
    tvLines->clear();
    // With several files selected the pane stays empty, as the lines shown belong to a single
    // file. With none selected the current file is used.
    const auto *f = tvFiles->selectedItems().size() <= 1 ? Current() : nullptr;
    if (!f)
        return;
    // Grouped by state: a group row shows the state's text, a line its message or that text.
    QMap<QString, QTreeWidgetItem *> groups;
    for (const auto &l : TAOTFiles::Lines(DB(), f->Id)) {
        // Hidden: what went through, was skipped or marked; errors and unprocessed lines stay.
        if (acHideProcessed->isChecked() && l.State != u' ' && l.State != u'E')
            continue;
        // The text doubles as the key of the group. States other than the four tested share
        // "Обработаны", so such lines end up in one group.
        const QString state = l.State == u'E'   ? QStringLiteral("Ошибка")
                              : l.State == u' ' ? QStringLiteral(" ")
                              : l.State == u'-' ? QStringLiteral("Пропущены при обработке")
                              : l.State == u'.' ? QStringLiteral("Помечены как неотносящиеся к обработке")
                                                : QStringLiteral("Обработаны");
        // A reference into the map: the lookup inserts a null pointer for a new state, and
        // assigning through the reference stores the new group. Groups thus appear in the order in
        // which their states first occur, with the icon of their first line.
        QTreeWidgetItem *&group = groups[state];
        if (!group) {
            group = new QTreeWidgetItem(tvLines);
            group->setText(0, state);
            group->setIcon(0, ImportStateIcon(l.State));
        }
        auto *item = new QTreeWidgetItem(group);
        item->setText(0, !l.ProcessMsg.isEmpty() ? l.ProcessMsg : state);
        item->setIcon(0, ImportStateIcon(l.State));
        item->setText(1, l.AreaName);
        item->setText(2, l.Codes);
        item->setText(3, l.ChildCodes);
        item->setText(4, l.Price);
        item->setText(5, l.Duration);
        item->setText(6, l.Cli);
        item->setText(7, l.Flags);
        item->setText(8, l.Remark);
    }
    // New branches start collapsed, and the lines would be hidden under their groups.
    tvLines->expandAll();
}

void TframeImportAOTFiles::Process()
{
    const auto *f = Current();
    // The state is tested here as well, so the rule holds whatever the button looks like.
    if (!f || !TAOTFiles::MayProcess(f->State))
        return;
    TAOTFiles::Process(DB(), f->Id);
    Reload();
}

void TframeImportAOTFiles::FileOperation(const QString &AOperation)
{
    // Taken from the selection, not from the current row, so one operation may cover several
    // files.
    QList<qint64> ids;
    for (const QTreeWidgetItem *i : tvFiles->selectedItems())
        ids << i->data(0, Qt::UserRole).toLongLong();
    if (ids.isEmpty())
        return;
    // The consequences differ between the four operations: some delete the data created from the
    // file, others keep the data and drop the links. The text for the chosen code is therefore
    // shown first, and anything but OK ends here.
    if (WarningDlg(this, FileOperationTexts().value(AOperation) + QStringLiteral("\r\n\r\nПродолжить?"), {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    // All the ids go in a single call, not file by file.
    TAOTFiles::FileOperation(DB(), AOperation, ids);
    Reload();
}

void RegisterAOTClasses()
{
    // Both frames are entered under their class names. The two dialogs of this module are not, as
    // the frames here create them directly.
    TbvxClassRegistry::Register<TframeAOTTables>(QStringLiteral("TframeAOTTables"));
    TbvxClassRegistry::Register<TframeImportAOTFiles>(QStringLiteral("TframeImportAOTFiles"));
}
