// Unlock conditions and their history (see the header).
#include "contracts/unlock_conditions.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "ui/data_module.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shows the unlock conditions of one service or resource in a modal window, either editable or as
// read-only history. The overload that takes a record works out the parent and its client and
// passes them to the other one, which builds the frame, calls Setup and then Refresh. Refresh
// fills FRows and the tree together, and each tree item carries its index in FRows, through which
// edit and delete find their row. Changes go to the database at once and are followed by a new
// Refresh. Database errors travel as exceptions up to the action handlers, which show them with
// the text from ErrorText.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// An invalid date gives an empty cell.
QString DtText(const QDateTime &D) { return D.isValid() ? D.toString(u"dd.MM.yyyy HH:mm:ss"_qs) : QString(); }
// "0.00##": at least two decimals, up to four.
QString BalanceText(const QString &V)
{
    // A missing balance stays empty and is not shown as a zero.
    if (V.isEmpty())
        return V;
    QString s = V;
    const qsizetype dot = s.indexOf(u'.');
    // A whole number only gets the decimals added: "5" becomes "5.00".
    if (dot < 0)
        return s + u".00"_qs;
    // Drops trailing zeros while more than two decimals remain: "1.5000" becomes "1.50" and
    // "1.2340" becomes "1.234".
    while (s.size() - dot - 1 > 2 && s.endsWith(u'0'))
        s.chop(1);
    // Fills up short fractions: "1.5" becomes "1.50".
    while (s.size() - dot - 1 < 2)
        s += u'0';
    return s;
}

// Column numbers of the tree. They must follow the order of the headings in the constructor and of
// the cells in Refresh; the last one exists only in the history.
enum { cAccount, cBalance, cService, cWire, cOperDt, cCreateDt, cDelDt };

} // namespace

// Builds what both frames share. ALog decides the columns and the selection mode here, and later
// which rows Refresh asks for.
TframeUnlockConditionsBase::TframeUnlockConditionsBase(bool ALog, QWidget *Parent) : QWidget(Parent), FLog(ALog)
{
    auto *layout = new QVBoxLayout(this);
    auto *data = new QToolBar;
    // TframeUnlockConditions looks the toolbar up by this name to add its own actions, so the two
    // strings must stay equal.
    data->setObjectName(QStringLiteral("tbData"));
    layout->addWidget(data);
    tvConditions = new QTreeWidget;
    tvConditions->setObjectName(QStringLiteral("tvConditions"));
    tvConditions->setRootIsDecorated(false);
    // Several rows can be selected only in the editable list, where they can be deleted together.
    tvConditions->setSelectionMode(ALog ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    QStringList heads{QStringLiteral("Балансовый счет"), QStringLiteral("Баланс порога"), QStringLiteral("Услуга"),
                      QStringLiteral("Ресурс"), QStringLiteral("Дата\\время операции"),
                      QStringLiteral("Дата\\время создания")};
    if (ALog)
        heads << QStringLiteral("Дата\\время удаления");
    tvConditions->setHeaderLabels(heads);
    tvConditions->headerItem()->setToolTip(cBalance, QStringLiteral("Баланс должен быть не меньше"));
    layout->addWidget(tvConditions);
    acRefresh = new QAction(QStringLiteral("Обновить"), this);
    data->addAction(acRefresh);
    connect(acRefresh, &QAction::triggered, this, [this] {
        // Refresh can throw from the database call. The exception is caught here because it must
        // not pass through Qt's event loop.
        try {
            Refresh();
        } catch (const std::exception &e) {
            MsgError(this, ErrorText(e));
        }
    });
}

// Stores the connection and the parent and adapts the columns, but loads nothing: the caller runs
// Refresh afterwards. The connection is kept as a plain pointer and has to outlive its use by the
// frame.
void TframeUnlockConditionsBase::Setup(TbuDBConnection *ADB, const TUnlockParent &AParent)
{
    FDB = ADB;
    FParent = AParent;
    // All rows belong to one parent, so only the column of the parent's own kind is kept: 's'
    // hides the resource, 'w' hides the service.
    tvConditions->setColumnHidden(cWire, AParent.Kind == 's');
    tvConditions->setColumnHidden(cService, AParent.Kind == 'w');
    // The create action depends on the parent just stored. For the history frame the cast gives
    // null, as it has no such actions.
    if (auto *own = qobject_cast<TframeUnlockConditions *>(this))
        own->UpdateActions();
}

// Rebuilds the rows and the tree from the database. Both are emptied before the query, so if it
// throws, the list is left empty and not out of step with FRows.
void TframeUnlockConditionsBase::Refresh()
{
    FRows.clear();
    tvConditions->clear();
    for (const TUnlockCondition &c : TUnlockConditionRoutines(FDB).Conditions(FLog, FParent)) {
        FRows.append(c);
        QStringList cells{c.AccountName, BalanceText(c.IfBalance), c.ServiceName, c.WireName, DtText(c.OperDt),
                          DtText(c.CreateDt)};
        // Matches the extra heading that the constructor adds for the history.
        if (FLog)
            cells << DtText(c.DelDt);
        auto *item = new QTreeWidgetItem(tvConditions, cells);
        // The position in FRows, 0 for the first row. It stays right only while FRows is not
        // reordered or shortened without rebuilding the tree.
        item->setData(0, Qt::UserRole, FRows.size() - 1);
        item->setTextAlignment(cBalance, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c = 0; c < tvConditions->columnCount(); ++c)
        tvConditions->resizeColumnToContents(c);
}

TframeUnlockConditions::TframeUnlockConditions(QWidget *Parent) : TframeUnlockConditionsBase(false, Parent)
{
    setObjectName(QStringLiteral("frameUnlockConditions"));
    auto *data = findChild<QToolBar *>(QStringLiteral("tbData"));
    acNew = new QAction(QStringLiteral("Создать"), this);
    acEdit = new QAction(QStringLiteral("Редактировать"), this);
    acDelete = new QAction(QStringLiteral("Удалить"), this);
    // Inserted before the refresh action, which the base constructor has already placed.
    data->insertActions(acRefresh, {acNew, acEdit, acDelete});
    // Wraps a handler so that its exceptions end in a message box. The wrapper takes no arguments,
    // so the checked flag of triggered is dropped.
    auto guarded = [this](auto f) {
        return [this, f] {
            try {
                f();
            } catch (const std::exception &e) {
                MsgError(this, ErrorText(e));
            }
        };
    };
    connect(acNew, &QAction::triggered, this, guarded([this] { EditRow(false); }));
    connect(acEdit, &QAction::triggered, this, guarded([this] { EditRow(true); }));
    connect(acDelete, &QAction::triggered, this, guarded([this] { DeleteSelected(); }));
    connect(tvConditions, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // Sets the starting state; Setup repeats the call once the parent is known.
    UpdateActions();
}

void TframeUnlockConditions::UpdateActions()
{
    // A new condition needs the service or resource it belongs to.
    acNew->setEnabled(FParent.Kind != 0 && FParent.Id != 0);
    const qsizetype selected = tvConditions->selectedItems().size();
    // Editing works on exactly one row, deleting on one or more.
    acEdit->setEnabled(selected == 1);
    acDelete->setEnabled(selected > 0);
}

QList<std::pair<qint64, QString>> TframeUnlockConditions::ClientAccounts() const
{
    QList<std::pair<qint64, QString>> out;
    // Without a client there is nothing to query. The editor then gets an empty account list and
    // its accept refuses to close.
    if (!FParent.ClientId)
        return out;
    return TUnlockConditionRoutines(FDB).ClientAccounts(FParent.ClientId);
}

void TframeUnlockConditions::SaveCondition(const TUnlockCondition &AValue)
{
    TUnlockConditionRoutines(FDB).Save(AValue, FParent.ClientId);
}

// Returns true only after a save. A cancelled dialog, no current row or a parent of another kind
// gives false, and an exception from the save goes to the caller before the list is reloaded.
bool TframeUnlockConditions::EditRow(bool AEdit)
{
    TUnlockCondition v;
    if (AEdit) {
        QTreeWidgetItem *item = tvConditions->currentItem();
        if (!item)
            return false;
        // Copies the whole row including its Id, which is what makes the save an edit and not a
        // new condition.
        v = FRows[item->data(0, Qt::UserRole).toInt()];
    } else {
        // A new condition is tied to either the service or the resource, never both, depending on
        // the parent's kind.
        if (FParent.Kind == 's') {
            v.ServiceId = FParent.Id;
            v.ServiceName = FParent.Name;
        } else if (FParent.Kind == 'w') {
            v.WireId = FParent.Id;
            v.WireName = FParent.Name;
        } else {
            return false;
        }
    }
    TfrmUnlockCondition dlg(ClientAccounts(), v, this);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    SaveCondition(dlg.Value());
    Refresh();
    return true;
}

bool TframeUnlockConditions::DeleteSelected()
{
    // The ids are copied out first, because Refresh replaces both the rows and the items they are
    // read from.
    QList<qint64> ids;
    for (QTreeWidgetItem *i : tvConditions->selectedItems())
        ids << FRows[i->data(0, Qt::UserRole).toInt()].Id;
    if (ids.isEmpty())
        return false;
    if (MsgBox(this, QStringLiteral("Вы действительно хотите удалить выделенные записи?"), QStringLiteral("Подтверждение"),
               MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return false;
    try {
        TUnlockConditionRoutines(FDB).Delete(ids);
    } catch (...) {
        // After a failure the list is reloaded to show what the database really holds, then the
        // original exception goes on to the action handler.
        Refresh();
        throw;
    }
    // Reloaded before the report, so the list behind the message is already up to date.
    Refresh();
    MsgBox(this, QStringLiteral("Удалено %1 %2.").arg(ids.size()).arg(QStringLiteral("строк")),
           QStringLiteral("Информация"), MB_OK | MB_ICONINFORMATION);
    return true;
}

TframeUnlockConditionsLog::TframeUnlockConditionsLog(QWidget *Parent) : TframeUnlockConditionsBase(true, Parent)
{
    setObjectName(QStringLiteral("frameUnlockConditionsLog"));
}

// Keeps a copy of the condition in FValue, so the fields that have no editor here come back
// unchanged from Value.
TfrmUnlockCondition::TfrmUnlockCondition(const QList<std::pair<qint64, QString>> &AAccounts,
                                         const TUnlockCondition &AValue, QWidget *Parent)
    : QDialog(Parent), FValue(AValue)
{
    setObjectName(QStringLiteral("frmUnlockCondition"));
    setWindowTitle(QStringLiteral("Условие разблокировки"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edAccount = new QComboBox;
    edAccount->setObjectName(QStringLiteral("edAccount"));
    for (const auto &[id, name] : AAccounts)
        edAccount->addItem(name, id);
    // findData gives -1 for an account that isn't in the list, and the maximum turns this into the
    // first entry. With an empty list the index stays -1, which accept checks.
    edAccount->setCurrentIndex(std::max(0, edAccount->findData(AValue.AccountId)));
    form->addRow(QStringLiteral("Балансовый счет"), edAccount);
    edIfBalance = new QLineEdit(AValue.IfBalance.isEmpty() ? u"0.00"_qs : BalanceText(AValue.IfBalance));
    edIfBalance->setObjectName(QStringLiteral("edIfBalance"));
    edIfBalance->setToolTip(QStringLiteral("Баланс должен быть не меньше"));
    // An optional minus, 1 to 15 digits and up to four decimals after a point or a comma: "-12,5"
    // and "12." pass, ".5" doesn't. While typing, incomplete input such as a lone minus is still
    // let through, hence the second check in accept.
    edIfBalance->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"-?\\d{1,15}([.,]\\d{0,4})?"_qs), edIfBalance));
    form->addRow(QStringLiteral("Баланс порога"), edIfBalance);
    // The object is shown for information only. A nonzero ServiceId selects the service's name and
    // label, otherwise the resource's.
    auto *object = new QLineEdit(AValue.ServiceId ? AValue.ServiceName : AValue.WireName);
    object->setReadOnly(true);
    form->addRow(AValue.ServiceId ? QStringLiteral("Услуга") : QStringLiteral("Ресурс"), object);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmUnlockCondition::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmUnlockCondition::reject);
    layout->addWidget(buttons);
    resize(380, 160);
}

TUnlockCondition TfrmUnlockCondition::Value() const
{
    TUnlockCondition v = FValue;
    v.AccountId = edAccount->currentData().toLongLong();
    v.AccountName = edAccount->currentText();
    // The validator allows a comma, but BalanceText looks for a point: "12,5" is returned as
    // "12.5".
    v.IfBalance = edIfBalance->text().replace(u',', u'.');
    return v;
}

// Returning without the base call keeps the dialog open, with the input intact for correction.
void TfrmUnlockCondition::accept()
{
    if (edAccount->currentIndex() < 0) {
        MsgError(this, QStringLiteral("Выберите балансовый счет"));
        return;
    }
    if (!edIfBalance->hasAcceptableInput()) {
        MsgError(this, QStringLiteral("Введите баланс порога"));
        return;
    }
    QDialog::accept();
}

void ShowUnlockConditions(QWidget *AOwner, TbuDBConnection *ADB, const TUnlockParent &AParent, bool ALog)
{
    QDialog host(AOwner);
    auto *layout = new QVBoxLayout(&host);
    // The cast gives both branches of the conditional a common pointer type. Adding the frame to
    // the layout makes it a child of host, which deletes it on return.
    TframeUnlockConditionsBase *frame = ALog ? static_cast<TframeUnlockConditionsBase *>(new TframeUnlockConditionsLog)
                                             : new TframeUnlockConditions;
    frame->Setup(ADB, AParent);
    layout->addWidget(frame);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &host, &QDialog::reject);
    layout->addWidget(buttons);
    host.setWindowTitle(ALog ? QStringLiteral("История условий разблокировок")
                             : QStringLiteral("Условия разблокировки ресурсов/услуг по балансам"));
    host.resize(760, 380);
    // Loads before the window opens, so a failed query shows only the message, owned by the
    // caller's window, and no empty list.
    try {
        frame->Refresh();
    } catch (const std::exception &e) {
        MsgError(AOwner, ErrorText(e));
        return;
    }
    host.exec();
}

void ShowUnlockConditions(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord, bool ALog)
{
    // Without a container, a current record or a connection the call does nothing and gives no
    // message.
    if (!AContainer || !ARecord || !DM || !DM->DBConnection())
        return;
    TUnlockParent p;
    TbuField *clientId = AContainer->FindField(u"client_id"_qs);
    // The resource field is tried first, so a container that has both fields is treated as a list
    // of resources.
    if (TbuField *w = AContainer->FindField(u"wire_id"_qs)) {
        p.Kind = 'w';
        p.Id = w->AsInt64(ARecord);
        if (TbuField *n = AContainer->FindField(u"name"_qs))
            p.Name = n->AsString(ARecord);
    } else if (TbuField *s = AContainer->FindField(u"service_id"_qs)) {
        p.Kind = 's';
        p.Id = s->AsInt64(ARecord);
        // A service is named by its type, whereas a resource has a name field of its own.
        if (TbuField *n = AContainer->FindField(u"$service_type_name"_qs))
            p.Name = n->AsString(ARecord);
    }
    TbuDBConnection *db = DM->DBConnection();
    // Takes the client from the record when it is there and not null; otherwise the database is
    // asked for the owner of the service or resource.
    if (clientId && !clientId->IsNull(ARecord))
        p.ClientId = clientId->AsInt64(ARecord);
    else
        p.ClientId = TUnlockConditionRoutines(db).ClientOf(p.Kind, p.Id);
    ShowUnlockConditions(AOwner, db, p, ALog);
}
