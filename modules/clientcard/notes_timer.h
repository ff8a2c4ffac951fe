#pragma once
// The poller of note reminders: at the connection's idle moments, about every five minutes, it
// looks for the due reminders of the logged-in user and shows them in the window "Заметки";
// closing the window marks them as shown.

#include "containers/data_container.h"

#include <QDialog>
#include <QObject>

#include <functional>

class QScrollArea;
class TBrovixConnection;
class TbuDBConnection;

class TNotesTimer : public QObject
{
    Q_OBJECT
public:
    explicit TNotesTimer(QObject *AOwner, TBrovixConnection *AConnection);
    ~TNotesTimer() override;

    quint32 FLastTick = 0;
    quint32 FInterval = 300000;
    QString FStrInterval;
    // The millisecond tick counter and the window's show; tests replace them.
    std::function<quint32()> Tick;
    std::function<void(qint64 UserId)> ShowPopup;

    void Check(TbuDBConnection *Sender);

private:
    TBrovixConnection *FConnection = nullptr;
    int FTag = 0;
};

class TfrmPopupNote : public QDialog
{
    Q_OBJECT
public:
    TfrmPopupNote(QWidget *AOwner, TbuDBConnection *ADB, qint64 AUserId);

    QScrollArea *NotesSB = nullptr;
    QList<qint64> NoteIds() const { return FNoteIds; }

    void done(int Result) override;

private:
    TbuDBConnection *FDB = nullptr;
    QList<qint64> FNoteIds;
    std::unique_ptr<TbuDataContainer> FtbNotes;
};
