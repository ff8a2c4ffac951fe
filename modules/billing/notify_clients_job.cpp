/*
 * Shows the client notifications in a tree where a tick is stored through SetNotificationMarks as
 * soon as it changes. Reload is the one place that fills the tree, and it raises FLoading so that
 * filling rows does not look like user ticks. A single tick goes through Toggled and the two
 * buttons through MarkAll. After a failed write both paths read the rows again, so the ticks on
 * screen follow the stored marks. Pressing OK saves nothing more: accept just counts the ticks.
 */
#include "billing/notify_clients_job.h"

#include "billing/data/job_param_routines.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int IdRole = Qt::UserRole + 1;

// The project's Exception carries its text as a QString, which is used as it is. For other
// exceptions what() is a byte string and is decoded with the local 8-bit encoding.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}
} // namespace

TfrmNotifyClients::TfrmNotifyClients(QWidget *Parent, TbuDBConnection *ADB) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frmNotifyClients"));
    setWindowTitle(QStringLiteral("Оповещение клиентов"));
    auto *l = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("Отметьте оповещения, которые отправит задание"), this);
    l->addWidget(hint);
    tvNotifications = new QTreeWidget(this);
    tvNotifications->setObjectName(QStringLiteral("tvNotifications"));
    tvNotifications->setRootIsDecorated(false);
    tvNotifications->setHeaderLabels({QStringLiteral("Отмечен"), QStringLiteral("Код клиента"), QStringLiteral("Клиент"),
                                      QStringLiteral("Тип оповещения"), QStringLiteral("Способ"), QStringLiteral("Адреса"),
                                      QStringLiteral("Состояние")});
    tvNotifications->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    l->addWidget(tvNotifications, 1);
    auto *marks = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("Отметить все"), this);
    all->setObjectName(QStringLiteral("btnMarkAll"));
    auto *none = new QPushButton(QStringLiteral("Снять все отметки"), this);
    none->setObjectName(QStringLiteral("btnUnmarkAll"));
    marks->addWidget(all);
    marks->addWidget(none);
    marks->addStretch();
    l->addLayout(marks);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(box);
    connect(all, &QPushButton::clicked, this, [this] { MarkAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { MarkAll(false); });
    connect(tvNotifications, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *AItem, int AColumn) {
        if (AColumn == 0)
            Toggled(AItem);
    });
    resize(1000, 500);
    Reload();
}

void TfrmNotifyClients::Reload()
{
    // The items are created inside the tree, so setting their data, flags and check state emits
    // itemChanged. Without the flag, each loaded row would be written back to the database by
    // Toggled.
    FLoading = true;
    tvNotifications->clear();
    try {
        for (const TNotifyClientRow &r : ClientNotifications(FDB)) {
            auto *it = new QTreeWidgetItem(tvNotifications, {QString(), r.ClientCode, r.ClientName, r.TypeName, r.CallType,
                                                             r.Addresses, r.State});
            // The id travels with the row in column 0, so Toggled and MarkAll need no separate
            // list kept in step with the tree.
            it->setData(0, IdRole, r.Id);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(0, r.Marked ? Qt::Checked : Qt::Unchecked);
        }
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    FLoading = false;
}

void TfrmNotifyClients::Toggled(QTreeWidgetItem *AItem)
{
    if (FLoading)
        return;
    const bool mark = AItem->checkState(0) == Qt::Checked;
    try {
        SetNotificationMarks(FDB, {AItem->data(0, IdRole).toLongLong()}, mark);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        // What the database holds is shown again.
        Reload();
    }
}

// Writes the ids of the listed rows in one call, then reloads whether or not it succeeded. The
// check boxes are not touched directly, because that would send one write per row through Toggled.
// An empty tree returns before the database is called.
void TfrmNotifyClients::MarkAll(bool AMark)
{
    QList<qint64> ids;
    for (int i = 0; i < tvNotifications->topLevelItemCount(); ++i)
        ids << tvNotifications->topLevelItem(i)->data(0, IdRole).toLongLong();
    if (ids.isEmpty())
        return;
    try {
        SetNotificationMarks(FDB, ids, AMark);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    Reload();
}

int TfrmNotifyClients::MarkedCount() const
{
    int n = 0;
    for (int i = 0; i < tvNotifications->topLevelItemCount(); ++i)
        if (tvNotifications->topLevelItem(i)->checkState(0) == Qt::Checked)
            ++n;
    return n;
}

// Overrides the slot behind the OK button, so returning without the base call keeps the dialog
// open for another try.
void TfrmNotifyClients::accept()
{
    if (MarkedCount() == 0) {
        MsgWarning(this, QStringLiteral("Вы не отметили для оповещения ни одной записи"), MB_OK | MB_ICONWARNING);
        return;
    }
    QDialog::accept();
}
