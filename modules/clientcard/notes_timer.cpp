// The reminders' poller and window (see the header).
#include "clientcard/notes_timer.h"

#include "clientcard/contracts_list_routines.h"
#include "clientcard/note_editor.h"
#include "clientcard/data/note_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/container_database.h"
#include "session/session.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

quint32 SystemTick()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    // Offset so that "now minus the interval" never goes below zero right after start.
    return quint32(t.elapsed() + 3600000);
}

} // namespace

TNotesTimer::TNotesTimer(QObject *AOwner, TBrovixConnection *AConnection) : QObject(AOwner), FConnection(AConnection)
{
    setObjectName(QStringLiteral("NotesTimer"));
    Tick = SystemTick;
    FLastTick = Tick() - FInterval;
    FStrInterval = QString::number(double(FInterval) / 86400000.0, 'f', 4);
    ShowPopup = [this](qint64 UserId) {
        TfrmPopupNote f(qobject_cast<QWidget *>(parent()), FConnection->DB(), UserId);
        f.exec();
    };
    if (FConnection)
        FConnection->RegDBIdleProc({this, &FTag, QStringLiteral("TNotesTimer"),
                                    [this](TbuDBConnection *Sender) { Check(Sender); }});
}

TNotesTimer::~TNotesTimer()
{
    if (FConnection)
        FConnection->UnRegDBIdleProc({this, &FTag, QStringLiteral("TNotesTimer"), {}});
}

void TNotesTimer::Check(TbuDBConnection *Sender)
{
    if (!Sender || !Sender->Connected() || Sender->InTransaction())
        return;
    const quint32 now = Tick();
    if (now < FLastTick)
        FLastTick = now;
    if (now - FLastTick <= FInterval)
        return;
    FLastTick = now;
    const TUserInfo *user = FConnection ? FConnection->UserInfo() : nullptr;
    const qint64 userId = user ? user->ID : 0;
    // Days from the database's now to the earliest pending reminder due within the next interval.
    const std::optional<double> next = TNoteRoutines::DaysToNextAlert(Sender, userId, FStrInterval);
    if (!next)
        return;
    const double c = *next;
    if (c > 0) {
        // The next check comes one second after that reminder falls due.
        FLastTick += quint32(std::llround(c * 86400000.0)) - FInterval + 1000;
        return;
    }
    ShowPopup(userId);
}

TfrmPopupNote::TfrmPopupNote(QWidget *AOwner, TbuDBConnection *ADB, qint64 AUserId) : QDialog(AOwner), FDB(ADB)
{
    setObjectName(QStringLiteral("frmPopupNote"));
    setWindowTitle(QStringLiteral("Заметки"));
    auto *v = new QVBoxLayout(this);
    NotesSB = new QScrollArea(this);
    NotesSB->setObjectName(QStringLiteral("NotesSB"));
    NotesSB->setWidgetResizable(true);
    v->addWidget(NotesSB, 1);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::AcceptRole);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(buttons);

    auto *inner = new QWidget(NotesSB);
    auto *list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *src = db ? db->FindContainer(u"notes"_qs) : nullptr;
    int panelsHeight = 0;
    if (src) {
        FtbNotes = src->CreateClone(QString(), u"_popup"_qs, {}, QString());
        FtbNotes->SQLCheckUp(true, true, TNoteRoutines::DueAlertsCondition(AUserId));
        TbuField *id = FtbNotes->FieldByName(u"note_id"_qs);
        for (int i = 0; i < FtbNotes->Records()->Count(); ++i) {
            TbuRecord r = FtbNotes->Records()->At(i);
            FNoteIds << id->AsInt64(r);
            QWidget *p = CreateNotePanel(r, inner, FtbNotes.get());
            list->addWidget(p);
            panelsHeight = int(FNoteIds.size()) * p->height();
        }
    }
    list->addStretch(1);
    NotesSB->setWidget(inner);
    resize(640, qMin(panelsHeight, 160) + buttons->sizeHint().height() + 30);
}

void TfrmPopupNote::done(int Result)
{
    // Escape and "Закрыть" alike mark every shown reminder, each in a transaction of its own
    // beside whatever the connection holds open.
    for (qint64 id : FNoteIds) {
        try {
            TNoteRoutines::MarkShown(FDB, id);
        } catch (const std::exception &) {
            // A failed mark leaves the reminder pending; it comes back at the next check.
        }
    }
    QDialog::done(Result);
}
