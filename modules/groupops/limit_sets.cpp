// Limit sets (see the header).
#include "groupops/limit_sets.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Stands for "no date" in the date editor, since a QDateEdit cannot hold a null date. Preload()
// puts it in when the set has no valid begin date, and accept() turns it back into a null QDate.
// 01.01.1900 itself can therefore not be entered as a real begin date.
const QDate kNoDate(1900, 1, 1);

// Handlers here catch std::exception, so the cast finds out whether the object is the
// application's own Exception, whose Message() is already a QString. For other exceptions the
// bytes of what() are read in the local 8-bit encoding.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// Meant for cleanup paths: with no transaction open it does nothing, so it may be called twice in
// a row, and an exception from the rollback is swallowed so that it cannot escape from a cancel or
// an error handler.
void RollbackQuietly(TbuDBConnection *ADB)
{
    try {
        if (ADB->InTransaction() || ADB->InWriteTransaction())
            ADB->Rollback();
    } catch (const std::exception &) {
    }
}

// An unknown status code is shown as it is, so a new code stays visible in the list without a
// caption of its own.
QString StatusText(const QString &AStatus)
{
    if (AStatus == u"PUB")
        return QStringLiteral("Опубликован");
    if (AStatus == u"UPD")
        return QStringLiteral("Новая версия");
    if (AStatus == u"FIX")
        return QStringLiteral("Исправление");
    return AStatus;
}

// An invalid date gives an empty cell; the list uses this for open-ended periods.
QString Day(const QDate &D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }
QString Time(const QDateTime &D) { return D.isValid() ? D.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString(); }

// The permission checks of this frame all go through here under one object name; they differ only
// in the verb.
bool Allowed(TAllowVerb AVerb) { return TbvxPermissions::Allow(QStringLiteral("limit_sets"), AVerb, QString(), true); }

} // namespace

// ---------------------------------------------------------------------------------------------

TframeLimitDetails::TframeLimitDetails(QWidget *Parent, TbuDBConnection *ADB) : QWidget(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameLimitDetails1"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(QStringLiteral("Состав набора"), this));
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setRootIsDecorated(false);
    vstData->setHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Единица"), QStringLiteral("Значение")});
    vstData->header()->resizeSection(0, 240);
    l->addWidget(vstData, 1);
}

// Clears first, so with no set chosen or no connection the list stays empty instead of showing the
// limits of the previous set. SetLimitSetId() and SetEditMode() must come before this call,
// because both values go into the query.
void TframeLimitDetails::Refresh()
{
    vstData->clear();
    TbuDBConnection *db = FDB ? FDB : CurrentDBConnection();
    if (FLimitSetId <= 0 || !db)
        return;
    for (const TLimitRow &r : TLimitSetRoutines::Limits(db, FLimitSetId, FEditMode)) {
        auto *it = new QTreeWidgetItem(vstData, {r.EntityName, r.UnitsName, r.Value});
        it->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// ---------------------------------------------------------------------------------------------

TframeLimitSetEntries::TframeLimitSetEntries(QWidget *Parent, TbuDBConnection *ADB) : QWidget(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameLimitSetEntries1"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    vstData = new QTableWidget(0, 3, this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Единица"), QStringLiteral("Значение")});
    vstData->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    vstData->horizontalHeader()->resizeSection(1, 130);
    vstData->horizontalHeader()->resizeSection(2, 110);
    vstData->verticalHeader()->hide();
    vstData->setSelectionBehavior(QAbstractItemView::SelectRows);
    vstData->setSelectionMode(QAbstractItemView::SingleSelection);
    l->addWidget(vstData, 1);
    acDelete = new QAction(QStringLiteral("Удалить ограничение"), this);
    acDelete->setObjectName(QStringLiteral("acDelete"));
    acDelete->setShortcut(QKeySequence::Delete);
    // The Delete key acts only while the focus is in this frame or one of its children, so it does
    // not fire from the name or date field of the dialog. The action has to be added to the widget
    // for the shortcut to work at all.
    acDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acDelete);
    connect(acDelete, &QAction::triggered, this, [this] { DeleteCurrent(); });
}

// Builds one table row for each entry of FRows, in the same order. Rows(), SetLimit() and the bold
// handler find their cells by that index, so the table must not be sorted or have rows inserted or
// removed apart from FRows. An id of 0 or below is passed on as 0, the case of a new set.
void TframeLimitSetEntries::Refresh()
{
    FUnits = TLimitSetRoutines::EntityUnits(FDB);
    FRows = TLimitSetRoutines::EntryRows(FDB, FLimitSetId > 0 ? FLimitSetId : 0);
    vstData->setRowCount(int(FRows.size()));
    for (int i = 0; i < FRows.size(); ++i) {
        const TLimitRow &r = FRows[i];
        auto *name = new QTableWidgetItem(r.EntityName);
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        vstData->setItem(i, 0, name);
        // The unit offers only what the entity allows; "" is no limit.
        auto *units = new QComboBox(vstData);
        units->addItem(QString(), QString());
        for (const auto &[code, uname] : FUnits.value(r.Entity))
            units->addItem(uname, code);
        // findData() gives -1 for a unit that is not in the list; max() turns that into 0, the
        // empty choice. An empty unit finds index 0 directly.
        units->setCurrentIndex(std::max(0, units->findData(r.Units)));
        vstData->setCellWidget(i, 1, units);
        auto *value = new QLineEdit(r.Value, vstData);
        value->setFrame(false);
        value->setAlignment(Qt::AlignRight);
        // Both the comma and the point are accepted as decimal separator while typing; Rows()
        // later makes them one. The validator is owned by its line edit and goes away with it.
        value->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*([.,][0-9]*)?")), value));
        vstData->setCellWidget(i, 2, value);
        // Captures the row number and the combo box, not the name item, which is looked up at each
        // call and may be missing.
        const auto bold = [this, i, units] {
            // A row with a limit is shown in bold.
            if (QTableWidgetItem *n = vstData->item(i, 0)) {
                QFont f = n->font();
                f.setBold(!units->currentData().toString().isEmpty());
                n->setFont(f);
            }
        };
        // Connected after the initial index is set, so that choice raises no signal here; the
        // direct call that follows gives the row its first look.
        connect(units, &QComboBox::currentIndexChanged, this, bold);
        bold();
    }
}

// Starts from a copy of FRows, so the fields that are not edited here keep their loaded values,
// and then overwrites unit and value from the cell widgets. FRows itself stays as loaded. For
// example, a typed " 12,5 " with a unit chosen comes out as "12.5".
QList<TLimitRow> TframeLimitSetEntries::Rows() const
{
    QList<TLimitRow> out = FRows;
    for (int i = 0; i < out.size(); ++i) {
        const auto *units = qobject_cast<QComboBox *>(vstData->cellWidget(i, 1));
        const auto *value = qobject_cast<QLineEdit *>(vstData->cellWidget(i, 2));
        out[i].Units = units ? units->currentData().toString() : QString();
        out[i].Value = value ? value->text().trimmed().replace(u',', u'.') : QString();
        // The unit decides whether a row is a limit: a number left beside an empty unit is
        // dropped. Rows without a limit stay in the result, so its size equals that of FRows.
        if (out[i].Units.isEmpty())
            out[i].Value.clear();
    }
    return out;
}

// Empties the limit of the current row but keeps the row, since the table lists the entities and
// not just those with limits. Setting index 0 also takes the bold off through the combo box
// signal.
void TframeLimitSetEntries::DeleteCurrent()
{
    const int i = vstData->currentRow();
    if (i < 0)
        return;
    if (auto *units = qobject_cast<QComboBox *>(vstData->cellWidget(i, 1)))
        units->setCurrentIndex(0);
    if (auto *value = qobject_cast<QLineEdit *>(vstData->cellWidget(i, 2)))
        value->clear();
}

// Sets a limit through the widgets, as a user would, so the bold mark follows and Rows() picks it
// up. Returns false and changes nothing when the entity is not in the table or the unit is not
// among those it allows. Refresh() must have filled the table before.
bool TframeLimitSetEntries::SetLimit(const QString &AEntity, const QString &AUnits, const QString &AValue)
{
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].Entity == AEntity) {
            auto *units = qobject_cast<QComboBox *>(vstData->cellWidget(i, 1));
            const int u = units ? units->findData(AUnits) : -1;
            if (u < 0)
                return false;
            units->setCurrentIndex(u);
            qobject_cast<QLineEdit *>(vstData->cellWidget(i, 2))->setText(AValue);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------------

TfrmLimitSet::TfrmLimitSet(QWidget *Parent, TbuDBConnection *ADB) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmLimitSet"));
    setWindowTitle(QStringLiteral("Наборы ограничений"));
    auto *l = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(256);
    f->addRow(QStringLiteral("Набор:"), edName);
    edBeginDt = new QDateEdit(this);
    edBeginDt->setObjectName(QStringLiteral("edBeginDt"));
    edBeginDt->setCalendarPopup(true);
    edBeginDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edBeginDt->setMinimumDate(kNoDate);
    // Qt shows this text in place of the minimum date, so kNoDate looks like an empty field. It is
    // a space because an empty string switches the feature off.
    edBeginDt->setSpecialValueText(QStringLiteral(" "));
    auto *lblBeginDt = new QLabel(QStringLiteral("Период с:"), this);
    lblBeginDt->setObjectName(QStringLiteral("lblBeginDt"));
    f->addRow(lblBeginDt, edBeginDt);
    l->addLayout(f);
    l->addWidget(new QLabel(QStringLiteral("Состав:"), this));
    frameLimitSetEntries1 = new TframeLimitSetEntries(this, ADB);
    l->addWidget(frameLimitSetEntries1, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // The action role lets the button work without closing the dialog; it triggers the same action
    // as the Delete key.
    auto *clear = box->addButton(QStringLiteral("Удалить ограничение"), QDialogButtonBox::ActionRole);
    clear->setObjectName(QStringLiteral("btnDeleteLimit"));
    connect(clear, &QPushButton::clicked, frameLimitSetEntries1->acDelete, &QAction::trigger);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(box);
    resize(560, 460);
}

// Must run before exec(), as it also fills the table of limits. A positive id that is found opens
// that set for editing; any other id starts a new set with today's date and the id -1.
void TfrmLimitSet::Preload(qint64 ALimitSetId)
{
    FLimitSetId = ALimitSetId;
    TLimitSetRow s;
    if (FLimitSetId > 0 && TLimitSetRoutines::Set(FDB, FLimitSetId, s)) {
        // Thrown before the dialog is shown, so the callers of EditLimitSet have to be ready for
        // an exception as well as for a false result. Only working copies may be edited.
        if (!s.IsWorkingCopy())
            throw Exception(QStringLiteral("Опубликованный набор не изменяется: создайте его рабочую копию"));
        edName->setText(s.Name);
        edBeginDt->setDate(s.BeginDt.isValid() ? s.BeginDt : kNoDate);
    } else {
        // The id is reset before it goes to the entries frame, so an id that was not found is not
        // used for loading the limits or for saving.
        FLimitSetId = -1;
        edBeginDt->setDate(QDate::currentDate());
    }
    frameLimitSetEntries1->SetLimitSetId(FLimitSetId);
    frameLimitSetEntries1->Refresh();
}

// Saves and commits in one step and closes the dialog only if both succeed. On an error the user
// sees the message and can correct the input, because the base accept() is not reached.
void TfrmLimitSet::accept()
{
    try {
        const QDate begin = edBeginDt->date() == kNoDate ? QDate() : edBeginDt->date();
        // The id returned by the save replaces the old one, so a new set that began as -1 gets its
        // real id, which EditLimitSet hands to its caller. The end date is passed as null.
        FLimitSetId = TLimitSetRoutines::SaveLimitSet(FDB, FLimitSetId, edName->text().trimmed(), begin, QDate(),
                                                      frameLimitSetEntries1->Rows());
        FDB->Commit();
    } catch (const std::exception &e) {
        // The save took back its own writes; the dialog stays open in its unit of work.
        MsgError(this, ErrorText(e));
        return;
    }
    QDialog::accept();
}

// Qt also comes here for Escape and for the window's close button, so these roll back just as the
// Cancel button does.
void TfrmLimitSet::reject()
{
    // Nothing of the dialog's unit of work stays: a copy made for it goes too.
    RollbackQuietly(FDB);
    QDialog::reject();
}

// A replaceable function object: creating, editing and both kinds of copying call the editor
// through this variable, so assigning another function changes them together. The contract is true
// with the id of the saved set in ALimitSetID, or false with ALimitSetID left as it was.
std::function<bool(QWidget *, TbuDBConnection *, qint64 &)> EditLimitSet = [](QWidget *AOwner, TbuDBConnection *ADB,
                                                                             qint64 &ALimitSetID) {
    TfrmLimitSet d(AOwner, ADB);
    d.Preload(ALimitSetID);
    if (d.exec() != QDialog::Accepted)
        return false;
    ALimitSetID = d.LimitSetId();
    return true;
};

// ---------------------------------------------------------------------------------------------

bool TLimitSetHelper::CreateELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 &ALimitSetID)
{
    // Whatever the caller passed in is overwritten, so Preload() takes the path for a new set.
    ALimitSetID = -1;
    return EditLimitSet(AOwner, ADB, ALimitSetID);
}

bool TLimitSetHelper::EditELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 &ALimitSetID)
{
    return EditLimitSet(AOwner, ADB, ALimitSetID);
}

// False means either that the user declined or that the deletion failed and the message was
// already shown; the caller need not report it again.
bool TLimitSetHelper::DeleteELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 ALimitSetID)
{
    if (MsgConfirm(AOwner, QStringLiteral("Вы действительно хотите удалить?"), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    try {
        TLimitSetRoutines::DeleteLimitSet(ADB, ALimitSetID);
    } catch (const std::exception &e) {
        MsgError(AOwner, ErrorText(e));
        return false;
    }
    return true;
}

namespace {

// Copies the set and opens the copy in the editor within one transaction, so the copy becomes
// permanent only through the commit in TfrmLimitSet::accept(). AFixup goes to the copy routine and
// chooses between a correction and a new version. Errors are shown here; the caller gets only true
// or false.
bool CopyAndEdit(QWidget *AOwner, TbuDBConnection *ADB, qint64 InLimitSetID, qint64 &OutLimitSetId, bool AFixup)
{
    OutLimitSetId = 0;
    try {
        // The copy must not be written outside a transaction, or a cancel could not take it back.
        // A transaction that is already open is used as it is.
        if (!ADB->InTransaction())
            ADB->StartTransaction();
        OutLimitSetId = TLimitSetRoutines::CopyLimitSet(ADB, InLimitSetID, AFixup);
        if (EditLimitSet(AOwner, ADB, OutLimitSetId))
            return true;
    } catch (const std::exception &e) {
        MsgError(AOwner, ErrorText(e));
    }
    // Cancel or a failure: the copy was never committed and goes with the rollback.
    RollbackQuietly(ADB);
    // The id given by the copy routine no longer exists after the rollback, so it must not reach
    // the caller. After a cancel in the dialog the rollback has already happened, and the second
    // one finds nothing to do.
    OutLimitSetId = 0;
    return false;
}

} // namespace

bool TLimitSetHelper::UpdateELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 InLimitSetID, qint64 &OutLimitSetId)
{
    return CopyAndEdit(AOwner, ADB, InLimitSetID, OutLimitSetId, false);
}

bool TLimitSetHelper::FixupELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 InLimitSetID, qint64 &OutLimitSetId)
{
    return CopyAndEdit(AOwner, ADB, InLimitSetID, OutLimitSetId, true);
}

bool TLimitSetHelper::PublishELimitSet(QWidget *AOwner, TbuDBConnection *ADB, qint64 ALimitSetID)
{
    try {
        TLimitSetRoutines::PublishLimitSet(ADB, ALimitSetID);
    } catch (const std::exception &e) {
        MsgError(AOwner, ErrorText(e));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TframeLimits::TframeLimits(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameLimits"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *bars = new QHBoxLayout;
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Takes the pointer by reference, so the member itself is set. The frame owns the action; the
    // toolbar just shows it.
    const auto action = [this](QAction *&A, const char *AName, const QString &ACaption, QToolBar *ABar) {
        A = new QAction(ACaption, this);
        A->setObjectName(QString::fromLatin1(AName));
        ABar->addAction(A);
    };
    action(acNew, "acNew", QStringLiteral("Новый"), tbData);
    action(acEdit, "acEdit", QStringLiteral("Изменить"), tbData);
    action(acDelete, "acDelete", QStringLiteral("Удалить"), tbData);
    action(acRefresh, "acRefresh", QStringLiteral("Обновить"), tbData);
    tbData->addSeparator();
    action(acUpdateLimitSet, "acUpdateLimitSet", QStringLiteral("Новая версия"), tbData);
    acUpdateLimitSet->setToolTip(QStringLiteral("Рабочая копия набора, действующая после публикации"));
    action(acFixupLimitSet, "acFixupLimitSet", QStringLiteral("Исправить"), tbData);
    acFixupLimitSet->setToolTip(QStringLiteral("Рабочая копия, заменяющая версию набора за все ее время"));
    action(acPublishLimitSet, "acPublishLimitSet", QStringLiteral("Опубликовать"), tbData);
    bars->addWidget(tbData);
    tbTimeMachine = new QToolBar(this);
    tbTimeMachine->setObjectName(QStringLiteral("tbTimeMachine"));
    tbTimeMachine->setToolButtonStyle(Qt::ToolButtonTextOnly);
    action(acEditMode, "acEditMode", QStringLiteral("Режим правки"), tbTimeMachine);
    action(acShowPublicOnly, "acShowPublicOnly", QStringLiteral("Только опубликованные"), tbTimeMachine);
    action(acShowActiveOnly, "acShowActiveOnly", QStringLiteral("Только активные"), tbTimeMachine);
    // The reload is tied to triggered(), which Qt emits for a click but not for setChecked(). Code
    // that changes these switches must call Reload() itself.
    for (QAction *a : {acEditMode, acShowPublicOnly, acShowActiveOnly})
        a->setCheckable(true);
    auto *lbState = new QLabel(QStringLiteral(" На дату: "), tbTimeMachine);
    lbState->setToolTip(QStringLiteral("Состояние объекта"));
    tbTimeMachine->addWidget(lbState);
    edStateDate = new QDateEdit(QDate::currentDate(), tbTimeMachine);
    edStateDate->setObjectName(QStringLiteral("edStateDate"));
    edStateDate->setCalendarPopup(true);
    edStateDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    tbTimeMachine->addWidget(edStateDate);
    auto *lbAccess = new QLabel(QStringLiteral(" Дата обработки данных: "), tbTimeMachine);
    lbAccess->setToolTip(QStringLiteral("Время сервера"));
    tbTimeMachine->addWidget(lbAccess);
    edAccessDate = new QDateTimeEdit(QDateTime::currentDateTime(), tbTimeMachine);
    edAccessDate->setObjectName(QStringLiteral("edAccessDate"));
    edAccessDate->setCalendarPopup(true);
    edAccessDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    tbTimeMachine->addWidget(edAccessDate);
    outer->addLayout(bars);
    outer->addWidget(tbTimeMachine);

    auto *split = new QSplitter(this);
    vstData = new QTreeWidget(split);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setHeaderLabels({QStringLiteral("Набор"), QStringLiteral("Состояние"), QStringLiteral("Период с"),
                              QStringLiteral("Период по"), QStringLiteral("Действует с"), QStringLiteral("Действует по")});
    vstData->header()->resizeSection(0, 220);
    // With no connection given, the details frame asks CurrentDBConnection() at each refresh, the
    // same source that DB() uses.
    frameLimitDetails1 = new TframeLimitDetails(split, nullptr);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    outer->addWidget(split, 1);

    connect(vstData, &QTreeWidget::currentItemChanged, this, [this] { CurrentChanged(); });
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            acEdit->trigger();
    });
    for (QAction *a : {acEditMode, acShowPublicOnly, acShowActiveOnly, acRefresh})
        connect(a, &QAction::triggered, this, [this] { Reload(); });
    // The two dates take part in the query only while the active-only switch is on, so without it
    // a change of date needs no reload.
    connect(edStateDate, &QDateEdit::dateChanged, this, [this] {
        if (acShowActiveOnly->isChecked())
            Reload();
    });
    connect(edAccessDate, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (acShowActiveOnly->isChecked())
            Reload();
    });
    connect(acNew, &QAction::triggered, this, [this] {
        qint64 id = -1;
        if (TLimitSetHelper::CreateELimitSet(this, DB(), id))
            Reload(id);
    });
    connect(acEdit, &QAction::triggered, this, [this] {
        TLimitSetRow s;
        if (!Current(s))
            return;
        qint64 id = s.Id;
        // The editor can throw before its dialog opens, for example when the set is no longer a
        // working copy; without this the exception would leave a Qt slot.
        try {
            if (TLimitSetHelper::EditELimitSet(this, DB(), id))
                Reload(id);
        } catch (const std::exception &e) {
            MsgError(this, ErrorText(e));
        }
    });
    connect(acDelete, &QAction::triggered, this, [this] {
        TLimitSetRow s;
        if (!Current(s))
            return;
        // The nearest row becomes current.
        QTreeWidgetItem *it = vstData->currentItem();
        // The neighbour is found before the deletion, because Reload() rebuilds the tree and the
        // item pointers die. The row below is preferred, then the one above. With neither, next is
        // 0; Reload() then tries the id of the deleted set and, not finding it, falls back to the
        // first row.
        QTreeWidgetItem *near = vstData->itemBelow(it) ? vstData->itemBelow(it) : vstData->itemAbove(it);
        const qint64 next = near ? near->data(0, Qt::UserRole).toLongLong() : 0;
        if (TLimitSetHelper::DeleteELimitSet(this, DB(), s.Id))
            Reload(next);
    });
    // Captured by value in the two slots below, since this local is gone once the constructor
    // ends; it holds nothing but the frame pointer.
    const auto copy = [this](bool AFixup) {
        TLimitSetRow s;
        if (!Current(s))
            return;
        qint64 out = 0;
        const bool ok = AFixup ? TLimitSetHelper::FixupELimitSet(this, DB(), s.Id, out)
                               : TLimitSetHelper::UpdateELimitSet(this, DB(), s.Id, out);
        if (ok)
            Reload(out);
    };
    connect(acUpdateLimitSet, &QAction::triggered, this, [copy] { copy(false); });
    connect(acFixupLimitSet, &QAction::triggered, this, [copy] { copy(true); });
    connect(acPublishLimitSet, &QAction::triggered, this, [this] {
        TLimitSetRow s;
        if (Current(s) && TLimitSetHelper::PublishELimitSet(this, DB(), s.Id))
            Reload(s.Id);
    });
    // The tree is still empty here, so every action that needs a current set starts disabled.
    UpdateActions();
}

QString TframeLimits::GetCaption() { return QStringLiteral("Наборы ограничений"); }

TbuDBConnection *TframeLimits::DB() const { return CurrentDBConnection(); }

// The first load happens here and not in the constructor, after the base class has done its own
// initialisation.
void TframeLimits::DoInit()
{
    TswDataFrame::DoInit();
    Reload();
}

// Reads the sets anew, rebuilds the tree and restores the position. A positive AGoTo names the set
// to go to; otherwise the current one is kept if it is still in the list.
void TframeLimits::Reload(qint64 AGoTo)
{
    TbuDBConnection *db = DB();
    if (!db)
        return;
    TLimitSetRow cur;
    // Must be read before FSets and the tree are replaced, since Current() needs both.
    const qint64 keep = AGoTo > 0 ? AGoTo : (Current(cur) ? cur.Id : 0);
    const bool active = acShowActiveOnly->isChecked();
    // Null dates are passed when the active-only switch is off, so the values in the editors then
    // have no effect on the result.
    FSets = TLimitSetRoutines::Sets(db, acShowPublicOnly->isChecked(), active ? edStateDate->date() : QDate(),
                                    active ? edAccessDate->dateTime() : QDateTime());
    // Clearing and filling would otherwise raise currentItemChanged and refresh the details from a
    // half-built tree. The single CurrentChanged() at the end does that work once.
    const QSignalBlocker block(vstData);
    vstData->clear();
    // A set under the set of its root.
    QHash<qint64, QTreeWidgetItem *> roots;
    for (const TLimitSetRow &s : FSets) {
        // A root has its own id as RootId. Roots are entered in the hash as they are met, so a
        // version goes under its root only if the root came earlier in FSets. With rows 5 (root
        // 5), 8 (root 5) and 9 (root 7, not listed), 8 goes under 5 and 9 stands at the top level.
        QTreeWidgetItem *parent = s.RootId != s.Id ? roots.value(s.RootId) : nullptr;
        const QStringList cols{s.Name,      StatusText(s.RowStatus), Day(s.BeginDt),
                               Day(s.EndDt), Time(s.FromDt),          Time(s.TillDt)};
        auto *it = parent ? new QTreeWidgetItem(parent, cols) : new QTreeWidgetItem(vstData, cols);
        it->setData(0, Qt::UserRole, s.Id);
        if (s.RootId == s.Id)
            roots.insert(s.Id, it);
    }
    vstData->expandAll();
    for (int i = 1; i < vstData->columnCount(); ++i)
        vstData->resizeColumnToContents(i);
    if (!GoTo(keep) && vstData->topLevelItemCount() > 0)
        vstData->setCurrentItem(vstData->topLevelItem(0));
    CurrentChanged();
}

// Walks nested rows as well as top-level ones. Ids of 0 or below mean that there is nothing to
// look for; false leaves the current row untouched.
bool TframeLimits::GoTo(qint64 AId)
{
    if (AId <= 0)
        return false;
    for (QTreeWidgetItemIterator it(vstData); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == AId) {
            vstData->setCurrentItem(*it);
            return true;
        }
    return false;
}

// Finds the full record in FSets by the id stored in column 0 of the current item. FSets and the
// tree must therefore come from the same reload. On false, ARow is not written.
bool TframeLimits::Current(TLimitSetRow &ARow) const
{
    const QTreeWidgetItem *it = vstData->currentItem();
    if (!it)
        return false;
    const qint64 id = it->data(0, Qt::UserRole).toLongLong();
    for (const TLimitSetRow &s : FSets)
        if (s.Id == id) {
            ARow = s;
            return true;
        }
    return false;
}

void TframeLimits::CurrentChanged()
{
    TLimitSetRow s;
    const bool has = Current(s);
    // A published set shows the limits in force of its root; a working copy its own.
    frameLimitDetails1->SetEditMode(has && !s.IsPublished());
    // For a published version 12 of root 10 the details are asked for 10 with edit mode off; for a
    // working copy 13 of the same root they are asked for 13 with edit mode on. Without a current
    // row -1 leaves the details empty.
    frameLimitDetails1->SetLimitSetId(!has ? -1 : s.IsPublished() ? s.RootId : s.Id);
    frameLimitDetails1->Refresh();
    UpdateActions();
}

// Combines the state of the current set with the user's rights, and has to run again whenever the
// current row changes. Publishing and both kinds of copying ask for the edit right, not for one of
// their own.
void TframeLimits::UpdateActions()
{
    TLimitSetRow s;
    const bool has = Current(s);
    acNew->setEnabled(Allowed(avNew));
    acEdit->setEnabled(has && s.IsWorkingCopy() && Allowed(avEdit));
    acDelete->setEnabled(has && Allowed(avDelete));
    // A new version can be made only from a published set whose TillDt is still open. A
    // correction, below, is also offered for a published set that has a TillDt.
    acUpdateLimitSet->setEnabled(has && s.IsPublished() && !s.TillDt.isValid() && Allowed(avEdit));
    acFixupLimitSet->setEnabled(has && s.IsPublished() && Allowed(avEdit));
    acPublishLimitSet->setEnabled(has && !s.IsPublished() && Allowed(avEdit));
}

void ShowLimits(QWidget *AOwner)
{
    ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeLimits>());
}

void RegisterLimitClasses()
{
    TbvxClassRegistry::Register<TframeLimits>(QStringLiteral("TframeLimits"));
}
