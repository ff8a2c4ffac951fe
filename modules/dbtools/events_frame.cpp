// The event log page (see the header).
#include "dbtools/events_frame.h"

#include "dbtools/brovix_log.h"
#include "shell/simple_text_viewer.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The error level's colours in the grid's first column.
QColor LevelColor(const QString &ALevel)
{
    // The level arrives as text and is compared with a single character: "0" gives red, "1" amber,
    // and whatever else comes, an empty level included, falls through to blue.
    if (ALevel == u'0')
        return QColor(0xC0, 0x20, 0x20);
    if (ALevel == u'1')
        return QColor(0xC0, 0x80, 0x00);
    return QColor(0x20, 0x60, 0xA0);
}

// A silver line on top of the first row of each session.
class TSessionLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class paints the cell first, so the separator lies over its background and
    // selection.
    void paint(QPainter *P, const QStyleOptionViewItem &O, const QModelIndex &I) const override
    {
        QStyledItemDelegate::paint(P, O, I);
        // Refresh sets this flag on the columns of a row that begins a new session. A row without
        // it yields an invalid variant, which reads as false, so unmarked rows need no data of
        // their own.
        if (I.data(Qt::UserRole + 1).toBool()) {
            // The view hands the same painter on to the cells that follow, so the silver pen has
            // to be undone after the line is drawn.
            P->save();
            P->setPen(QColor(0xC0, 0xC0, 0xC0));
            // Each cell draws its own piece. The line is inset by 3 pixels at the left of the
            // first column and at the right of the last; the columns between draw edge to edge, so
            // the pieces join into one line.
            P->drawLine(O.rect.left() + (I.column() == 0 ? 3 : 0), O.rect.top(),
                        O.rect.right() - (I.column() == I.model()->columnCount() - 1 ? 3 : 0), O.rect.top());
            P->restore();
        }
    }
};

// Scope guard for the wait cursor. Qt keeps override cursors on a stack, so each set needs its
// restore; the destructor gives it on an exception too.
struct TWait
{
    TWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWait() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Builds the widgets and wires them without touching the database. FDB stays null until Setup, and
// Refresh, UpdateAse and OpenHotLink return early while it is.
TframeEvents::TframeEvents(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameEvents"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);

    auto *tb1 = new QToolBar(this);
    tb1->addWidget(new QLabel(QStringLiteral("За период "), tb1));
    edFrom = new QDateTimeEdit(tb1);
    edTo = new QDateTimeEdit(tb1);
    for (QDateTimeEdit *e : {edFrom, edTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    }
    // The period starts as the whole current day, from 00:00 to 23:59:59, so the upper bound takes
    // in the day's last minute.
    edFrom->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    edTo->setDateTime(QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
    tb1->addWidget(edFrom);
    tb1->addWidget(new QLabel(QStringLiteral(" - "), tb1));
    tb1->addWidget(edTo);
    tb1->addSeparator();
    acBillLog = tb1->addAction(QStringLiteral("Протокол bill.log"));
    acBillingLog = tb1->addAction(QStringLiteral("Протокол billing.log"));
    acRadiusLog = tb1->addAction(QStringLiteral("Протокол radius.log"));
    const struct {
        QAction *a;
        const char *key;
    } logs[] = {{acBillLog, "read_bill_log"}, {acBillingLog, "read_billing_log"}, {acRadiusLog, "read_radius_log"}};
    // The log actions depend on flags in the "debug" section, off by default. They are read here
    // once, so a changed flag shows up when the page is next created. A hidden action is disabled
    // as well, which makes its trigger do nothing.
    for (const auto &x : logs) {
        const bool on = GlobalReadBoolean(QStringLiteral("debug"), QString::fromLatin1(x.key), false);
        x.a->setVisible(on);
        x.a->setEnabled(on);
    }
    // FHot.Ref is read at the click, not when the connection is made, so the search uses the
    // reference of the event current at that moment, or an empty one when it has none.
    connect(acBillLog, &QAction::triggered, this, [this] { OpenLog(acBillLog->text(), QString(), FHot.Ref); });
    connect(acBillingLog, &QAction::triggered, this,
            [this] { OpenLog(acBillingLog->text(), QStringLiteral("billing.log"), QString()); });
    connect(acRadiusLog, &QAction::triggered, this,
            [this] { OpenLog(acRadiusLog->text(), QStringLiteral("radius/radius.log"), QString()); });
    tb1->addSeparator();
    acAseTrigger = tb1->addAction(QStringLiteral("Enable ASE Trigger"));
    acAseTrigger->setCheckable(true);
    acAseTrigger->setVisible(false);
    // Connected to triggered, not toggled: UpdateAse calls setChecked, which emits toggled and
    // would otherwise switch the trigger again.
    connect(acAseTrigger, &QAction::triggered, this, [this] {
        try {
            SwitchAse();
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
        // Runs after success and failure alike. The click has already flipped the check mark, and
        // this sets it back to what FAseStatus says; after a failed switch the status is 0, so the
        // server is asked first.
        UpdateAse();
    });
    acRefresh = new QAction(QStringLiteral("Обновить"), this);
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    tb1->addAction(acRefresh);
    connect(acRefresh, &QAction::triggered, this, [this] {
        try {
            Refresh();
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
    });
    l->addWidget(tb1);

    auto *tb2 = new QToolBar(this);
    tb2->addWidget(new QLabel(QStringLiteral("Событие: "), tb2));
    cbEventTypes = new QComboBox(tb2);
    tb2->addWidget(cbEventTypes);
    tb2->addWidget(new QLabel(QStringLiteral(" Тип: "), tb2));
    cbEventLevels = new QComboBox(tb2);
    tb2->addWidget(cbEventLevels);
    tb2->addWidget(new QLabel(QStringLiteral(" Фильтр по описанию или модулю: "), tb2));
    edFilter = new QLineEdit(tb2);
    edFilter->setToolTip(QStringLiteral("Фильтр по описанию или по названию модуля"));
    edFilter->setMinimumWidth(200);
    edFilter->installEventFilter(this);
    tb2->addWidget(edFilter);
    l->addWidget(tb2);

    auto *split = new QSplitter(Qt::Vertical, this);
    vstEvents = new QTreeWidget(split);
    vstEvents->setRootIsDecorated(false);
    vstEvents->setAlternatingRowColors(true);
    vstEvents->setHeaderLabels({QStringLiteral("Время"), QStringLiteral("Тип"), QStringLiteral("Session ID"),
                                QStringLiteral("SID"), QStringLiteral("Модуль"), QStringLiteral("Событие"),
                                QStringLiteral("Сотрудник"), QStringLiteral("Компания"), QStringLiteral("Подробности")});
    vstEvents->header()->setStretchLastSection(true);
    vstEvents->setItemDelegate(new TSessionLineDelegate(vstEvents));
    connect(vstEvents, &QTreeWidget::currentItemChanged, this, [this] { CurrentChanged(); });
    connect(vstEvents, &QTreeWidget::itemDoubleClicked, this, [this] { ShowCurrentRecord(); });
    reDescription = new QTextBrowser(split);
    // With links left open to the browser it would try to load "ref:..." as a new document in
    // place of the event text. anchorClicked still comes, and its URL is ignored because FHot
    // already holds the reference.
    reDescription->setOpenLinks(false);
    reDescription->setFont(font());
    connect(reDescription, &QTextBrowser::anchorClicked, this, [this](const QUrl &) { OpenHotLink(); });
    split->addWidget(vstEvents);
    split->addWidget(reDescription);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    l->addWidget(split, 1);

    // ShowText gets a default here, while ShowDialog stays empty and its callers fall back to
    // exec(). A caller may replace both.
    ShowText = [this](const QString &ACaption, const QString &AText) { ShowTextView(this, ACaption, AText); };
}

void TframeEvents::Setup(TbuDBConnection *ADB)
{
    // The combo boxes must be filled before the Refresh at the end, which reads their current data
    // for the filter. The first entry of each, with an empty level or type 0, stands for no
    // restriction.
    FDB = ADB;
    cbEventLevels->clear();
    cbEventLevels->addItem(QStringLiteral("( все )"), QString());
    for (const auto &lv : EventLevels())
        cbEventLevels->addItem(lv.second, lv.first);
    cbEventTypes->clear();
    cbEventTypes->addItem(QStringLiteral("( все )"), qint64(0));
    for (const auto &t : EventTypes(ADB))
        cbEventTypes->addItem(t.second, t.first);
    for (QComboBox *c : {cbEventLevels, cbEventTypes}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        c->setMaximumWidth(300);
    }
    Refresh();
}

void TframeEvents::UpdateAse()
{
    if (!FDB)
        return;
    // The status is cached, and the server is asked only while it is 0. An error is swallowed here
    // so that a failed status query does not keep the events from loading.
    if (FAseStatus == 0) {
        try {
            FAseStatus = AseTriggerStatus(FDB);
        } catch (const std::exception &) {
            FAseStatus = 0; // asked again with the next refresh
        }
    }
    // Offered to the schema's own database user alone, and only while the server offers the
    // switch to it; an administrator's session does not see it.
    acAseTrigger->setVisible(FDB->User() == u"brovix");
    // Visibility has to be set first, since this line reads it back.
    acAseTrigger->setEnabled(acAseTrigger->isVisible() && FAseStatus > 0);
    acAseTrigger->setChecked(FAseStatus == 1);
}

void TframeEvents::SwitchAse()
{
    if (FAseStatus <= 0 || !acAseTrigger->isVisible())
        return;
    // a checked action stands for an enabled trigger: the click disables it
    const bool enable = FAseStatus != 1;
    // Forgotten before the call: if the switch throws, the real state is unknown and the 0 makes
    // UpdateAse ask the server. The new state is recorded on success alone, for example 1 (on)
    // becomes 2 (off).
    FAseStatus = 0;
    SwitchAseTrigger(FDB, enable);
    FAseStatus = enable ? 1 : 2;
}

void TframeEvents::Refresh()
{
    if (!FDB)
        return;
    // A known state is dropped so that a change made elsewhere is seen after a refresh. A negative
    // status, should the query give one, is kept and not asked again.
    if (FAseStatus > 0)
        FAseStatus = 0;
    UpdateAse();
    TEventFilter f;
    f.From = edFrom->dateTime();
    f.To = edTo->dateTime();
    f.Level = cbEventLevels->currentData().toString();
    f.TypeId = cbEventTypes->currentData().toLongLong();
    f.Text = edFilter->text();
    // The current event is remembered by its id, as its row number may differ in the new result; 0
    // stands for no current row.
    const qint64 keep = vstEvents->currentItem() ? vstEvents->currentItem()->data(0, Qt::UserRole).toLongLong() : 0;
    // Queried before the grid is cleared, so an exception leaves the old list and the old rows
    // together. From here on row i of the grid must stay FEvents[i], because CurrentChanged looks
    // the event up by row number; sorting the grid would break that.
    FEvents = FindEvents(FDB, f);
    vstEvents->clear();
    QList<QTreeWidgetItem *> items;
    qint64 lastSession = 0;
    for (int i = 0; i < FEvents.size(); ++i) {
        const TEventRow &e = FEvents[i];
        // A level without an entry gives an empty name through value() instead of an error. The
        // description is reduced to one line for the grid; the pane below shows it in full.
        auto *it = new QTreeWidgetItem({e.Dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                        EventLevels().value(e.Level.toInt()).second, QString::number(e.SessionId),
                                        QString::number(e.Sid), e.Module, e.TypeDescr, e.PersonName, e.Company,
                                        e.Description.simplified()});
        it->setData(0, Qt::UserRole, e.Id);
        it->setForeground(1, LevelColor(e.Level));
        // a new session starts with a line on top of its first row
        if (i > 0 && e.SessionId != lastSession)
            for (int c = 0; c < it->columnCount(); ++c)
                it->setData(c, Qt::UserRole + 1, true);
        // Compared with the row just above, not with the sessions seen so far: sessions 5, 5, 7, 5
        // put a line over the third and the fourth row. The first row gets none, whatever its
        // session.
        lastSession = e.SessionId;
        items << it;
    }
    vstEvents->addTopLevelItems(items);
    for (int c = 0; c < 7; ++c)
        vstEvents->resizeColumnToContents(c);
    // When the remembered event is no longer in the result, or there was none, the last row
    // becomes current. An empty result leaves no current row.
    if (!SelectEvent(keep) && !items.isEmpty())
        vstEvents->setCurrentItem(items.last());
    if (vstEvents->currentItem())
        vstEvents->scrollToItem(vstEvents->currentItem());
    // Called directly too, since with an empty result no row becomes current and the old text and
    // reference would otherwise remain.
    CurrentChanged();
}

// Makes the event with this id current. When it is not in the grid the current row stays as it was
// and the result is false.
bool TframeEvents::SelectEvent(qint64 AId)
{
    for (int i = 0; i < vstEvents->topLevelItemCount(); ++i)
        if (vstEvents->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == AId) {
            vstEvents->setCurrentItem(vstEvents->topLevelItem(i));
            return true;
        }
    return false;
}

void TframeEvents::CurrentChanged()
{
    // Reset before the early exits, so that HotText and OpenHotLink do not work with the reference
    // of the previous event.
    FHot = TDebugRef();
    const int row = vstEvents->currentItem() ? vstEvents->indexOfTopLevelItem(vstEvents->currentItem()) : -1;
    if (row < 0 || row >= FEvents.size()) {
        reDescription->clear();
        return;
    }
    const QString text = FEvents[row].Description;
    FHot = FindDebugRef(text);
    if (!FHot.IsValid()) {
        reDescription->setPlainText(text);
        return;
    }
    // The text around the reference is escaped, or a "<" or "&" in a message would be read as
    // markup. The link replaces the characters from Start up to, but not including, Stop: in "see
    // #12 now" with Start 4 and Stop 7, "see " and " now" remain around it.
    const QString html = text.left(FHot.Start).toHtmlEscaped()
        + QStringLiteral("<a href=\"ref:%1\" style=\"color:blue;text-decoration:underline\">#%1</a>").arg(FHot.Ref)
        + text.mid(FHot.Stop).toHtmlEscaped();
    // HTML folds line breaks and runs of spaces; pre-wrap keeps them as the plain text branch
    // shows them.
    reDescription->setHtml(QStringLiteral("<div style=\"white-space:pre-wrap\">%1</div>").arg(html));
}

void TframeEvents::OpenHotLink()
{
    if (!FHot.IsValid() || !FDB)
        return;
    const QString ref = FHot.Ref;
    try {
        QByteArray out;
        {
            // The inner block ends the wait cursor before the viewer or a message box opens.
            TWait wait;
            out = ToCrLf(GrepDebugRef(FDB, ref));
        }
        // Strict UTF-8 is tried first, and an empty result is taken as a sign to decode with the
        // local 8-bit code page. Output that is really empty passes through both and ends at the
        // check below.
        QString text = DecodeUtf8Strict(out);
        if (text.isEmpty())
            text = QString::fromLocal8Bit(out);
        // Thrown inside the try so that "nothing found" takes the same way to the user as a failed
        // search. toStdString encodes UTF-8, which is why the handler decodes with fromUtf8.
        if (text.trimmed().isEmpty())
            throw std::runtime_error(QStringLiteral("Нет дополнительной информации для #%1").arg(ref).toStdString());
        ShowText(QStringLiteral("Debug Info for #%1").arg(ref), text);
    } catch (const std::exception &e) {
        MsgError(this, QString::fromUtf8(e.what()));
    }
}

// The level appears twice, as its raw code and as its name. A company id of 0 is shown blank,
// whereas the other ids are printed as they are.
QList<QPair<QString, QString>> TframeEvents::RecordFields(const TEventRow &AEvent)
{
    const QString level = EventLevels().value(AEvent.Level.toInt()).second;
    return {{QStringLiteral("ID"), QString::number(AEvent.Id)},
            {QStringLiteral("Время"), AEvent.Dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))},
            {QStringLiteral("Уровень"), AEvent.Level},
            {QStringLiteral("Тип"), level},
            {QStringLiteral("Session ID"), QString::number(AEvent.SessionId)},
            {QStringLiteral("SID"), QString::number(AEvent.Sid)},
            {QStringLiteral("Модуль"), AEvent.Module},
            {QStringLiteral("ID события"), QString::number(AEvent.TypeId)},
            {QStringLiteral("Событие"), AEvent.TypeDescr},
            {QStringLiteral("ID сотрудника"), QString::number(AEvent.PersonId)},
            {QStringLiteral("Сотрудник"), AEvent.PersonName},
            {QStringLiteral("Подробности"), AEvent.Description},
            {QStringLiteral("ID компании"), AEvent.CompanyId ? QString::number(AEvent.CompanyId) : QString()},
            {QStringLiteral("Компания"), AEvent.Company}};
}

void TframeEvents::ShowCurrentRecord()
{
    QTreeWidgetItem *current = vstEvents->currentItem();
    if (!current)
        return;
    // The event is found by the id stored in the row, so this lookup does not depend on the row
    // order.
    const qint64 id = current->data(0, Qt::UserRole).toLongLong();
    for (const TEventRow &e : FEvents) {
        if (e.Id != id)
            continue;
        auto *d = new QDialog(this);
        d->setObjectName(QStringLiteral("frmViewRecordW"));
        // The dialog frees itself when closed, so a ShowDialog replacement must not delete it
        // again after closing it. Until then it belongs to this page.
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setWindowTitle(QStringLiteral("Значение записи"));
        d->resize(520, 360);
        auto *l = new QVBoxLayout(d);
        auto *grid = new QTreeWidget(d);
        grid->setObjectName(QStringLiteral("vstRecord"));
        grid->setRootIsDecorated(false);
        grid->setHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
        // Values are shown as text only; a long description wraps in its row.
        grid->setWordWrap(true);
        for (const auto &f : RecordFields(e))
            grid->addTopLevelItem(new QTreeWidgetItem({f.first, f.second}));
        grid->resizeColumnToContents(0);
        l->addWidget(grid);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, d);
        connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
        l->addWidget(buttons);
        if (ShowDialog)
            ShowDialog(d);
        else
            d->exec();
        return;
    }
}

// Uses the same ShowDialog hook as the record window, and the viewer is set up before it is shown.
void TframeEvents::OpenLog(const QString &ACaption, const QString &AFile, const QString &AGrep)
{
    auto *d = new TframeBrovixLog(this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->Setup(FDB, ACaption, AFile, AGrep);
    if (ShowDialog)
        ShowDialog(d);
    else
        d->exec();
}

bool TframeEvents::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edFilter && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Goes through the action, not Refresh itself, so an exception is caught and shown by
            // the action's handler. Returning true consumes the key, which keeps Enter from also
            // pressing a default button of an enclosing dialog.
            acRefresh->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
