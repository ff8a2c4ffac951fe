#pragma once
// The stored files of one owner as its list shows them: a request, an older complaint or a
// client, each through its own link table; their content, read and changed through the server's
// routines, which check the right to the owner.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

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

// Stores a new file row (its link is the owner's); returns its id. The server stamps who stored it.
qint64 StoreNewFile(TbuDBConnection *DB, const QString &Name, const QDateTime &Date, const QString &Remark,
                    const QByteArray &Content);
// The file's bytes; the server refuses them to a user who may not see any of the file's owners.
QByteArray StoredFileContent(TbuDBConnection *DB, qint64 FileId);
// Renames a file of the owner and changes its remark; Content replaces its bytes too, with Date as
// the new content's date. The server keeps who stored it and stamps who changed it.
void UpdateStoredFile(TbuDBConnection *DB, TStoredFilesOf Owner, qint64 OwnerId, qint64 FileId, const QString &Name,
                      const QString &Remark, const std::optional<QByteArray> &Content, const QDateTime &Date);
