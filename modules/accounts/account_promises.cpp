// Promised payments and credit limits of an account (see the header).
#include "accounts/account_promises.h"

#include "accounts/data/account_ledger.h"

#include "base/db_connection.h"
#include "base/decimal_text.h"
#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <optional>

namespace {

// Lists and edits an account's promised payments and its credit limits, each in a table frame with
// a modal dialog. The frames hold the account id, keep record ids in the cells' user data, and
// read and write through TAccountLedger on the connection that DB() supplies. A dialog saves
// inside done() and stays open when the save fails, so an accepted dialog means the record is
// stored and the frame can reload. In the promises frame a second table follows the current
// promise; a flag holds it back while the first is being filled. Credit limits can also be opened
// in a window of their own, for account 0.
TbuDBConnection *DB()
{
    TbuDBConnection *c = CurrentDBConnection();
    if (!c)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    return c;
}

// The captions fix the number of columns, so the column indexes used when filling a table must
// follow the order of its captions.
QTableWidget *Grid(QWidget *Parent, const char *Name, const QStringList &Captions)
{
    auto *g = new QTableWidget(0, int(Captions.size()), Parent);
    g->setObjectName(QString::fromLatin1(Name));
    g->setHorizontalHeaderLabels(Captions);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// The new item has no owner until setItem hands it to a table.
QTableWidgetItem *Cell(const QString &Text, bool Right = false)
{
    auto *i = new QTableWidgetItem(Text);
    if (Right)
        i->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return i;
}

// "#,##0.00" of an exact decimal text, without going through a double; thousands parted by a
// no-break space, as in the grids.
QString Money(const QString &Text)
{
    // An empty sum stays blank; carried on, it would come out as ".00".
    if (Text.isEmpty())
        return Text;
    QString s = Text;
    // The sign is set aside so that grouping counts digits alone: "-123" has four characters and
    // would otherwise get a separator right after the minus.
    const bool neg = s.startsWith(u'-');
    if (neg)
        s.remove(0, 1);
    QString whole = s.section(u'.', 0, 0), frac = s.section(u'.', 1);
    // Pads to two digits without cutting longer fractions: "5" becomes "500" and then "50", while
    // "125" becomes "12500" and then "125".
    frac = (frac + u"00"_qs).left(qMax<qsizetype>(2, frac.size()));
    // Zeros beyond the second digit are dropped, so "1500" ends as "15" and "5000" as "50".
    // Nothing is rounded.
    while (frac.size() > 2 && frac.endsWith(u'0'))
        frac.chop(1);
    // Working from the right keeps the positions still to come valid: for "1234567" separators go
    // in at 4 and then at 1, giving 1 234 567. Three digits or fewer get none.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QChar(0x00A0));
    return (neg ? u"-"_qs : QString()) + whole + u'.' + frac;
}

QString StateName(const QString &State)
{
    static const char16_t *names[] = {u"Новый", u"Оплачен", u"Просрочен", u"Частично оплачен"};
    const int i = State.toInt();
    // The length test matters for an empty state, which also converts to 0 and would otherwise
    // read as the first name. A code outside the table, such as "7", is shown as it came.
    return State.size() == 1 && i >= 0 && i < 4 ? QString::fromUtf16(names[i]) : State;
}

// Both buttons end in the dialog's done(), through accept or reject, and that is where the dialogs
// here do their saving.
void OkCancel(QDialog *D, QLayout *L)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    b->setObjectName(QStringLiteral("btnsDialog"));
    b->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(b, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, D, &QDialog::reject);
    L->addWidget(b);
}

// The flag is set after F has returned, so an exception inside F leaves it false. The caller can
// thus tell a failed save from a finished one, although GuardedCall itself reports nothing back
// here.
bool SaveGuarded(const std::function<void()> &F)
{
    bool ok = false;
    GuardedCall([&] {
        F();
        ok = true;
    });
    return ok;
}

QList<int> SelectedRows(QTableWidget *G)
{
    QSet<int> rows;
    for (const QModelIndex &i : G->selectionModel()->selectedRows())
        rows << i.row();
    // With no row selected, the current one stands in; the result is empty if there is none
    // either.
    if (rows.isEmpty() && G->currentRow() >= 0)
        rows << G->currentRow();
    QList<int> out(rows.begin(), rows.end());
    // A QSet has no order of its own, so the rows are sorted to come out from top to bottom.
    std::sort(out.begin(), out.end());
    return out;
}

QDate WorkDay()
{
    // Without the data module there is no working date, and today's date is used.
    return DM ? DateTimeToQDateTime(DM->WorkDate()).date() : QDate::currentDate();
}

// The callbacks are copied into the handlers, and Parent is the connection context, so they stop
// with the frame. Each runs inside GuardedCall because an exception, such as the one from DB(),
// must not leave a Qt slot.
QToolBar *Tools(QWidget *Parent, const std::function<void()> &New, const std::function<void()> &Edit,
                const std::function<void()> &Delete)
{
    auto *t = new QToolBar(Parent);
    t->setObjectName(QStringLiteral("tbxData"));
    QObject::connect(t->addAction(QStringLiteral("Новый")), &QAction::triggered, Parent, [New] { GuardedCall(New); });
    QObject::connect(t->addAction(QStringLiteral("Изменить")), &QAction::triggered, Parent, [Edit] { GuardedCall(Edit); });
    QObject::connect(t->addAction(QStringLiteral("Удалить")), &QAction::triggered, Parent,
                     [Delete] { GuardedCall(Delete); });
    return t;
}

} // namespace

// ================================================================ promises

TframeAccountPromises::TframeAccountPromises(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameAccountPromises"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QToolBar *t = Tools(this, [this] { NewPromise(); }, [this] { EditPromise(); }, [this] { DeletePromises(); });
    t->addSeparator();
    vtiPayments = t->addAction(QStringLiteral("Платежи"));
    vtiPayments->setObjectName(QStringLiteral("vtiPayments"));
    vtiPayments->setCheckable(true);
    vtiPayments->setChecked(true);
    v->addWidget(t);
    auto *split = new QSplitter(Qt::Vertical, this);
    grdPromises = Grid(split, "grdPromises",
                       {QStringLiteral("Дата обещанного платежа"), QStringLiteral("Сумма обещанного платежа"),
                        QStringLiteral("Оплаченная сумма"), QStringLiteral("Состояние платежа"),
                        QStringLiteral("Номер транзакции")});
    auto *dock = new QWidget(split);
    dock->setObjectName(QStringLiteral("dckPnlPayments"));
    auto *dv = new QVBoxLayout(dock);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->addWidget(new QLabel(QStringLiteral("Платежи, погасившие данный обещанный"), dock));
    grdPayments = Grid(dock, "grdPayments",
                       {QStringLiteral("Платёжный документ"), QStringLiteral("Сумма"), QStringLiteral("Дата"),
                        QStringLiteral("Примечание")});
    grdPayments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dv->addWidget(grdPayments);
    split->addWidget(grdPromises);
    split->addWidget(dock);
    v->addWidget(split);
    grdPromises->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Selection changes load nothing while the panel is hidden, so showing it again has to load
    // the payments of the promise that is current by then. On hiding, UpdatePayments returns at
    // once.
    connect(vtiPayments, &QAction::toggled, this, [this, dock](bool On) {
        dock->setVisible(On);
        GuardedCall([this] { UpdatePayments(); });
    });
    // Emptying and refilling the table also moves the current cell. Without the flag, Refresh
    // would query payments for these passing positions as well.
    connect(grdPromises, &QTableWidget::currentCellChanged, this, [this] {
        if (!FRefreshing)
            GuardedCall([this] { UpdatePayments(); });
    });
}

void TframeAccountPromises::SetParentId(qint64 AAccountId)
{
    // An id of 0 is allowed: Refresh then leaves the promises empty and asks the database for
    // none.
    FParentId = AAccountId;
    Refresh();
}

void TframeAccountPromises::Refresh()
{
    // Must be read before the rows are removed, since the id lives in the first cell of the
    // current row.
    const qint64 keep = CurrentId();
    FRefreshing = true;
    try {
        grdPromises->setRowCount(0);
        if (FParentId != 0) {
            const auto list = TAccountLedger::Promises(DB(), FParentId);
            grdPromises->setRowCount(int(list.size()));
            for (int r = 0; r < list.size(); ++r) {
                const auto &p = list[r];
                auto *first = Cell(p.Date.toString(u"dd.MM.yyyy hh:mm"_qs));
                // CurrentId, NewPromise and DeletePromises take the promise id from this cell, so
                // the first column must always carry it.
                first->setData(Qt::UserRole, p.Id);
                grdPromises->setItem(r, 0, first);
                grdPromises->setItem(r, 1, Cell(Money(p.Sum), true));
                grdPromises->setItem(r, 2, Cell(Money(p.Paid), true));
                grdPromises->setItem(r, 3, Cell(StateName(p.State)));
                grdPromises->setItem(r, 4, Cell(p.Info));
                if (p.Id == keep)
                    grdPromises->setCurrentCell(r, 0);
            }
            grdPromises->resizeColumnsToContents();
            // No row was restored: this is the first load, or the promise that was current is
            // gone. The first row takes its place.
            if (grdPromises->currentRow() < 0 && !list.isEmpty())
                grdPromises->setCurrentCell(0, 0);
        }
    } catch (...) {
        // The rows go while the flag is still up, so no payments are queried on the way out. The
        // flag must then be lowered, or later selection changes would load nothing until a Refresh
        // succeeded. The payments are emptied directly, as they belonged to a list no longer
        // shown.
        grdPromises->setRowCount(0);
        FRefreshing = false;
        grdPayments->setRowCount(0);
        throw;
    }
    FRefreshing = false;
    // One load for the final position replaces the signals ignored during the fill.
    UpdatePayments();
}

qint64 TframeAccountPromises::CurrentId() const
{
    const int r = grdPromises->currentRow();
    // Gives 0 when no row is current or the row has no item yet; callers take 0 as no promise.
    const QTableWidgetItem *i = r >= 0 ? grdPromises->item(r, 0) : nullptr;
    return i ? i->data(Qt::UserRole).toLongLong() : 0;
}

void TframeAccountPromises::UpdatePayments()
{
    // A hidden panel loads nothing.
    if (!vtiPayments->isChecked())
        return;
    // Cleared before the query, so payments of the promise shown before do not remain if there is
    // no current one or the read fails.
    grdPayments->setRowCount(0);
    const qint64 id = CurrentId();
    if (!id)
        return;
    const auto list = TAccountLedger::PromisePayments(DB(), id);
    grdPayments->setRowCount(int(list.size()));
    for (int r = 0; r < list.size(); ++r) {
        grdPayments->setItem(r, 0, Cell(QString::number(list[r].PaymentDocId)));
        grdPayments->setItem(r, 1, Cell(Money(list[r].Sum), true));
        grdPayments->setItem(r, 2, Cell(list[r].Date.toString(u"dd.MM.yyyy hh:mm:ss"_qs)));
        grdPayments->setItem(r, 3, Cell(list[r].Name));
    }
    grdPayments->resizeColumnsToContents();
}

void TframeAccountPromises::NewPromise()
{
    if (!FParentId)
        return;
    TfrmAccountPromise f(this);
    f.AccountId = FParentId;
    // Tomorrow at midnight, whatever the time of day.
    f.edDate->setDateTime(QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
    if (f.exec() != QDialog::Accepted)
        return;
    Refresh();
    // Refresh returns to the row that was current before, so the new promise is looked up by the
    // id that the dialog stored in done(). Making it current also loads its payments, the flag
    // being down again.
    for (int r = 0; r < grdPromises->rowCount(); ++r)
        if (grdPromises->item(r, 0)->data(Qt::UserRole).toLongLong() == f.PromiseId)
            grdPromises->setCurrentCell(r, 0);
}

void TframeAccountPromises::EditPromise()
{
    const qint64 id = CurrentId();
    if (!id)
        return;
    // The promise is read afresh instead of from the cells, because they hold display text: a sum
    // of 1234.5 appears there as 1 234.50 with a no-break space. If the promise has been deleted
    // meanwhile, the loop finds nothing and no dialog opens.
    for (const auto &p : TAccountLedger::Promises(DB(), FParentId)) {
        if (p.Id != id)
            continue;
        TfrmAccountPromise f(this);
        f.AccountId = FParentId;
        f.PromiseId = id;
        f.edDate->setDateTime(p.Date);
        f.edSum->setText(p.Sum);
        f.edInfo->setText(p.Info);
        // The id is unchanged by an edit, so Refresh comes back to the same row.
        if (f.exec() == QDialog::Accepted)
            Refresh();
        return;
    }
}

void TframeAccountPromises::DeletePromises()
{
    // Ids are gathered rather than row numbers, and before the question is put, so the answer
    // applies to the rows selected at the time.
    QList<qint64> ids;
    for (int r : SelectedRows(grdPromises))
        ids << grdPromises->item(r, 0)->data(Qt::UserRole).toLongLong();
    if (ids.isEmpty())
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить выделенные записи?"), {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    // One call: all of them or none.
    TAccountLedger::DeletePromises(DB(), ids);
    Refresh();
}

TfrmAccountPromise::TfrmAccountPromise(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmAccountPromise"));
    setWindowTitle(QStringLiteral("Обещанные платежи"));
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    edDate = new QDateTimeEdit(this);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
    edSum = new QLineEdit(this);
    edSum->setObjectName(QStringLiteral("edSum"));
    edSum->setAlignment(Qt::AlignRight);
    edInfo = new QLineEdit(this);
    edInfo->setObjectName(QStringLiteral("edInfo"));
    edInfo->setMaxLength(50);
    f->addRow(QStringLiteral("Дата обещанного платежа:"), edDate);
    f->addRow(QStringLiteral("Сумма обещанного платежа:"), edSum);
    f->addRow(QStringLiteral("Номер транзакции:"), edInfo);
    v->addLayout(f);
    OkCancel(this, v);
    resize(380, 150);
}

void TfrmAccountPromise::done(int R)
{
    // Cancel skips the save. When the save fails, returning without QDialog::done keeps the dialog
    // open with what was typed.
    if (R == QDialog::Accepted && !SaveGuarded([this] {
            // The sum stays a decimal text all the way to the ledger, so it picks up no binary
            // rounding; text that is not a number ends the save before the database is touched.
            const std::optional<QString> sum = ExactDecimalText(edSum->text().trimmed());
            if (!sum)
                throw EbvxException(QStringLiteral("Сумма обещанного платежа должна быть числом"));
            // The id is replaced by the one the save returns. If the call throws, it keeps its old
            // value and a second try acts on the same record.
            PromiseId = TAccountLedger::SavePromise(DB(), PromiseId, AccountId, edDate->dateTime(), *sum,
                                                    edInfo->text().trimmed());
        }))
        return;
    QDialog::done(R);
}

// ================================================================ credit limits

QWidget *ShowZntrsAccQtyLmt(QWidget *AMainWindow)
{
    // The window deletes itself on closing, which resets this pointer, so the next call builds a
    // new one. While it is open, a further call just brings the same window forward, without
    // reloading it.
    static QPointer<QWidget> window;
    if (!window) {
        window = new QWidget(AMainWindow, Qt::Window);
        window->setObjectName(QStringLiteral("frmZntrsAccQtyLmt"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Кредитный лимит"));
        auto *v = new QVBoxLayout(window);
        v->setContentsMargins(0, 0, 0, 0);
        auto *frame = new TframeZntrsAccQtyLmt(window);
        v->addWidget(frame);
        window->resize(620, 360);
        // Loaded under guard, so a failed read still leaves the window to be shown, with an empty
        // table.
        GuardedCall([frame] { frame->SetAccountId(0); });
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

TframeZntrsAccQtyLmt::TframeZntrsAccQtyLmt(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameZntrsAccQtyLmt"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(Tools(this, [this] { NewRow(); }, [this] { EditRow(); }, [this] { DeleteRow(); }));
    grdLimits = Grid(this, "grdLimits",
                     {QStringLiteral("Схема оплаты"), QStringLiteral("Дата"), QStringLiteral("Значение кредитного лимита")});
    grdLimits->setColumnWidth(0, 220);
    grdLimits->setColumnWidth(1, 110);
    v->addWidget(grdLimits);
    // EditRow works on the current row, which the double click has just set.
    connect(grdLimits, &QTableWidget::cellDoubleClicked, this, [this] { GuardedCall([this] { EditRow(); }); });
}

void TframeZntrsAccQtyLmt::SetAccountId(qint64 AAccountId)
{
    FAccountId = AAccountId;
    Refresh();
}

void TframeZntrsAccQtyLmt::Refresh()
{
    // Emptied first, so a failing query leaves no limits of another account behind.
    grdLimits->setRowCount(0);
    const auto list = TAccountLedger::CreditLimits(DB(), FAccountId);
    grdLimits->setRowCount(int(list.size()));
    for (int r = 0; r < list.size(); ++r) {
        auto *first = Cell(list[r].SchemeName);
        first->setData(Qt::UserRole, list[r].Id);
        // The row id and the scheme id share the first cell under two roles. EditRow needs the
        // scheme id to find the entry in the combo box, as the cell shows just the name.
        first->setData(Qt::UserRole + 1, list[r].SchemeId);
        grdLimits->setItem(r, 0, first);
        grdLimits->setItem(r, 1, Cell(list[r].OnDate.toString(u"dd.MM.yyyy"_qs)));
        auto *lim = Cell(list[r].Limit, true);
        // The limit is displayed ungrouped, and its text is kept as data for EditRow to put back
        // into the input field.
        lim->setData(Qt::UserRole, list[r].Limit);
        grdLimits->setItem(r, 2, lim);
    }
    // Unlike the promises, the limits do not return to the earlier row: each reload starts at the
    // top.
    if (!list.isEmpty())
        grdLimits->setCurrentCell(0, 0);
}

namespace {
// The name is what the user sees, and the id is the item data that findData searches and the
// dialog saves. Adding to an empty combo box selects its first entry, so callers set the index
// themselves afterwards.
void FillSchemes(QComboBox *Box)
{
    Box->clear();
    for (const auto &s : TAccountLedger::PaymentSchemes(DB()))
        Box->addItem(s.second, s.first);
}
} // namespace

void TframeZntrsAccQtyLmt::NewRow()
{
    TfrmZntrsAccQtyLmt f(this);
    f.AccountId = FAccountId;
    FillSchemes(f.cmbPaymentSchemeName);
    // A real account gets its own scheme and the working day as presets. If that scheme is not in
    // the list, findData gives -1 and the box stays without a choice.
    if (FAccountId > 0) {
        f.cmbPaymentSchemeName->setCurrentIndex(
            f.cmbPaymentSchemeName->findData(TAccountLedger::CreditLimitScheme(DB(), FAccountId)));
        f.edOnDate->setDate(WorkDay());
    } else {
        // Undoes the automatic choice of the first scheme, so the user has to pick one before
        // done() will save.
        f.cmbPaymentSchemeName->setCurrentIndex(-1);
        f.edOnDate->setDate(QDate::currentDate());
    }
    if (f.exec() == QDialog::Accepted)
        Refresh();
}

void TframeZntrsAccQtyLmt::EditRow()
{
    const int r = grdLimits->currentRow();
    if (r < 0)
        return;
    TfrmZntrsAccQtyLmt f(this);
    f.AccountId = FAccountId;
    f.RowId = grdLimits->item(r, 0)->data(Qt::UserRole).toLongLong();
    FillSchemes(f.cmbPaymentSchemeName);
    // The scheme is matched by id. One that is no longer listed gives -1, and the save then asks
    // for a scheme.
    f.cmbPaymentSchemeName->setCurrentIndex(f.cmbPaymentSchemeName->findData(grdLimits->item(r, 0)->data(Qt::UserRole + 1)));
    // The date comes back from the cell text, so this format must stay the same as the one Refresh
    // writes; otherwise the parse yields an invalid date.
    f.edOnDate->setDate(QDate::fromString(grdLimits->item(r, 1)->text(), u"dd.MM.yyyy"_qs));
    f.edQtyLmt->setText(grdLimits->item(r, 2)->data(Qt::UserRole).toString());
    if (f.exec() == QDialog::Accepted)
        Refresh();
}

void TframeZntrsAccQtyLmt::DeleteRow()
{
    const int r = grdLimits->currentRow();
    if (r < 0)
        return;
    if (ConfirmationDlg(this, QStringLiteral("Вы действительно хотите удалить выделенные записи?"), {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    TAccountLedger::DeleteCreditLimit(DB(), grdLimits->item(r, 0)->data(Qt::UserRole).toLongLong());
    Refresh();
}

TfrmZntrsAccQtyLmt::TfrmZntrsAccQtyLmt(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmZntrsAccQtyLmt"));
    setWindowTitle(QStringLiteral("Кредитный лимит"));
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    cmbPaymentSchemeName = new QComboBox(this);
    cmbPaymentSchemeName->setObjectName(QStringLiteral("cmbPaymentSchemeName"));
    cmbPaymentSchemeName->setMaxVisibleItems(24);
    edOnDate = new QDateEdit(this);
    edOnDate->setObjectName(QStringLiteral("edOnDate"));
    edOnDate->setCalendarPopup(true);
    edOnDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edQtyLmt = new QLineEdit(this);
    edQtyLmt->setObjectName(QStringLiteral("edQtyLmt"));
    edQtyLmt->setToolTip(QStringLiteral("Пустое значение будет подменяться на значение по умолчанию"));
    f->addRow(QStringLiteral("Схема оплаты:"), cmbPaymentSchemeName);
    f->addRow(QStringLiteral("Дата:"), edOnDate);
    f->addRow(QStringLiteral("Значение кредитного лимита:"), edQtyLmt);
    v->addLayout(f);
    OkCancel(this, v);
    resize(380, 150);
    // Typing starts in the limit field, whatever the callers preset in the other two.
    edQtyLmt->setFocus();
}

void TfrmZntrsAccQtyLmt::done(int R)
{
    if (R == QDialog::Accepted && !SaveGuarded([this] {
            // Checked first, because with nothing chosen the item data is empty and would convert
            // to scheme id 0.
            if (cmbPaymentSchemeName->currentIndex() < 0)
                throw EbvxException(QStringLiteral("Укажите схему оплаты"));
            QString limit = edQtyLmt->text().trimmed();
            // An empty limit is valid input and goes to the ledger as it is; the field's tooltip
            // says the default value takes its place. Anything else must be an exact decimal.
            if (!limit.isEmpty()) {
                const std::optional<QString> v = ExactDecimalText(limit);
                if (!v)
                    throw EbvxException(QStringLiteral("Значение кредитного лимита должно быть числом"));
                limit = *v;
            }
            // The server refuses a second row of the scheme and date, and a default row without a value.
            RowId = TAccountLedger::SaveCreditLimit(DB(), RowId, cmbPaymentSchemeName->currentData().toLongLong(),
                                                    AccountId, edOnDate->date(), limit);
        }))
        return;
    // Reached on Cancel or after a successful save, so NewRow and EditRow reload the table just
    // when something was stored.
    QDialog::done(R);
}
