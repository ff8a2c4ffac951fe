#pragma once
// The stored files of one owner as its list shows them: a request, an older complaint or a
// client, each through its own link table.

#include <QDateTime>
#include <QList>
#include <QString>

class TbuDBConnection;

struct TStoredFile
{
    qint64 FileId = 0;
    QString FileName, Remark;
    qint64 FileSize = 0;
    QDateTime FileDate;
    // Who stored the row and who changed it last, and when; empty where nobody is known.
    QDateTime CreateDt, Changed;
    QString OwnerName, ChangerName;
};

enum class TStoredFilesOf { Request, OlderComplaint, Client };

// The owner's files by name; none for an id of 0.
QList<TStoredFile> StoredFilesOf(TbuDBConnection *DB, TStoredFilesOf Owner, qint64 Id);
