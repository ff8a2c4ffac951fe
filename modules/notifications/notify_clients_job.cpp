/*
 * Builds a dialog around a notification list limited to clients and lets OK through only when the
 * list has something to send. The constructor creates and loads the list and keeps a pointer to it
 * only when each step succeeded; the other methods test that pointer, so after a failed load the
 * dialog still opens but cannot be accepted. The connection comes from the caller, so an open read
 * transaction is committed both after loading and on closing.
 */
#include "notifications/notify_clients_job.h"

#include "notifications/notifications_frame.h"

#include "base/message_sink.h"
#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The program's own exceptions give their text through Message(); what() of the others is bytes,
// read in the local 8-bit encoding.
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
    l->addWidget(new QLabel(QStringLiteral("Отметьте оповещения, которые отправит задание (Операции\\Отмечен)"), this));
    auto *place = new QWidget(this);
    place->setLayout(new QVBoxLayout);
    place->layout()->setContentsMargins(0, 0, 0, 0);
    l->addWidget(place, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(box);
    resize(1100, 560);
    // All notifications of clients; the object kind is the job's and cannot be changed.
    try {
        auto *f = new TframeNotifications(this);
        f->hide();
        TswDataFrame::PlaceOn(f, place);
        f->SetCanRefresh(true);
        f->FStrictObject = true;
        f->Init();
        f->ParentId = 0;
        f->SetNotificationObject(noClient);
        f->Open();
        f->Refresh();
        f->show();
        // Set last: if a call above throws, the pointer stays null, MarkedCount() gives 0 and
        // accept() does nothing.
        frameNotifications = f;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // The list's reads end here, so the console's queueing starts a transaction of its own.
    if (FDB && FDB->InTransaction() && !FDB->InWriteTransaction())
        FDB->Commit();
}

TfrmNotifyClients::~TfrmNotifyClients() = default;

void TfrmNotifyClients::Reload()
{
    if (frameNotifications)
        frameNotifications->Refresh();
}

int TfrmNotifyClients::MarkedCount()
{
    return frameNotifications ? frameNotifications->CountCheckedNotifications() : 0;
}

void TfrmNotifyClients::accept()
{
    if (!frameNotifications)
        return;
    // Sending by groups needs no marks, so the count is not even taken in that mode.
    if (!frameNotifications->IsOnlySelectedGroupsMode() && MarkedCount() == 0) {
        MsgWarning(this, QStringLiteral("Вы не отметили для оповещения ни одной записи"), MB_OK | MB_ICONWARNING);
        return;
    }
    QDialog::accept();
}

// OK, Cancel and closing the window all end here, so the commit stands in one place.
void TfrmNotifyClients::done(int r)
{
    // Every write of the list was committed on its own; only a read may still be open.
    if (FDB && FDB->InTransaction() && !FDB->InWriteTransaction())
        FDB->Commit();
    QDialog::done(r);
}
