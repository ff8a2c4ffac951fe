// The monitor of sending (see the header).
#include "notifications/notification_monitor.h"
#include "notifications/notification_options.h"

#include "session/session.h"
#include "ui/message_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Serves both the state filter and the grid, so their captions agree. An unknown code comes back
// as it is, so such a row shows its raw state instead of a blank cell.
QString StateName(const QString &S)
{
    if (S == u"queued")
        return u"В очереди"_qs;
    if (S == u"sent")
        return u"Отослано"_qs;
    if (S == u"error")
        return u"Ошибка"_qs;
    return S;
}

} // namespace

// Builds and connects the controls but loads nothing: whoever creates the frame calls Refresh, as
// ShowNotificationMonitor does.
TframeNotificationMonitor::TframeNotificationMonitor(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"frameNotificationMonitor"_qs);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(u"Состояние:"_qs, this));
    cbState = new QComboBox(this);
    cbState->setObjectName(u"cbState"_qs);
    // The item's data, not its caption, is what Refresh hands to the query as the state; this
    // entry carries an empty string for no filter.
    cbState->addItem(u"( все )"_qs, QString());
    for (const char *s : {"queued", "sent", "error"})
        cbState->addItem(StateName(QString::fromLatin1(s)), QString::fromLatin1(s));
    bar->addWidget(cbState);
    bar->addWidget(new QLabel(u"За последние дни:"_qs, this));
    edDays = new QSpinBox(this);
    edDays->setObjectName(u"edDays"_qs);
    edDays->setRange(1, 366);
    edDays->setValue(7);
    bar->addWidget(edDays);
    btnRefresh = new QPushButton(u"Обновить"_qs, this);
    btnRefresh->setObjectName(u"btnRefresh"_qs);
    bar->addWidget(btnRefresh);
    bar->addStretch(1);
    btnOptions = new QPushButton(u"Настройки..."_qs, this);
    btnOptions->setObjectName(u"btnOptions"_qs);
    btnOptions->setToolTip(u"Настройки отправки оповещений"_qs);
    bar->addWidget(btnOptions);
    v->addLayout(bar);
    grid = new QTableWidget(this);
    grid->setObjectName(u"grid"_qs);
    // The number and order of the columns must match the cells list built in Refresh.
    grid->setColumnCount(8);
    grid->setHorizontalHeaderLabels({u"Передано"_qs, u"Оповещение"_qs, u"Клиент"_qs, u"Тип"_qs, u"Способ"_qs,
                                     u"Адреса"_qs, u"Состояние"_qs, u"Ответ"_qs});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(grid, 1);
    lblTotals = new QLabel(this);
    lblTotals->setObjectName(u"lblTotals"_qs);
    v->addWidget(lblTotals);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    // The activated signal comes from the user's choice and not from setting the index in code.
    // The day count has no connection, so a new number takes effect at the next refresh.
    connect(cbState, &QComboBox::activated, this, [this] { Refresh(); });
    connect(btnOptions, &QPushButton::clicked, this, [this] {
        if (ShowNotificationOptions(this))
            Refresh();
    });
}

void TframeNotificationMonitor::Refresh()
{
    TbuDBConnection *c = CurrentDBConnection();
    // The period starts at midnight and counts today as its first day. With 7 days on the 10th,
    // addDays(-6) gives the 4th at 00:00; with 1 it covers today alone.
    FRows = TNotificationSending::Monitor(c, QDateTime(QDate::currentDate().addDays(1 - edDays->value()), QTime(0, 0)),
                                          cbState->currentData().toString());
    grid->setRowCount(int(FRows.size()));
    // Any state other than sent or error is counted as queued, an unknown one included, so the
    // three counters add up to the total.
    int sent = 0, failed = 0, queued = 0;
    for (int i = 0; i < FRows.size(); ++i) {
        const TNotificationMonitorRow &r = FRows[i];
        const QStringList cells{r.Queued.toString(u"dd.MM.yyyy hh:mm:ss"_qs), QString::number(r.NotificationId), r.ClientCode,
                                r.TypeName, r.CallType == u"SMS" ? u"SMS"_qs : u"Почта"_qs, r.Addresses, StateName(r.State),
                                r.Message};
        for (int k = 0; k < cells.size(); ++k) {
            auto *item = new QTableWidgetItem(cells[k]);
            if (r.State == u"error")
                item->setForeground(Qt::red);
            // The table takes ownership of the item and deletes the one that stood in the cell, so
            // repeated refreshes don't pile items up.
            grid->setItem(i, k, item);
        }
        (r.State == u"sent" ? sent : r.State == u"error" ? failed : queued) += 1;
    }
    grid->resizeColumnsToContents();
    lblTotals->setText(QStringLiteral("Всего %1: отослано %2, ошибок %3, в очереди %4")
                           .arg(FRows.size()).arg(sent).arg(failed).arg(queued));
}

void ShowNotificationMonitor(QWidget *AOwner)
{
    // The window is not modal: show() returns at once, so the dialog must live on the heap, and
    // WA_DeleteOnClose frees it when the user closes it.
    auto *w = new QDialog(AOwner);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(u"Мониторинг оповещений"_qs);
    auto *l = new QVBoxLayout(w);
    auto *m = new TframeNotificationMonitor(w);
    l->addWidget(m);
    w->resize(900, 480);
    m->Refresh();
    w->show();
}

bool ShowNotificationOptions(QWidget *AOwner)
{
    TfrmNotificationProcessOptions d(AOwner);
    return d.ShowModal() == mrOk;
}
