#pragma once
// A client's files: stored files linked to the client (their bytes in the database), and
// document records whose files stay in a folder (the database keeps the path only). The checks
// of a chosen file against the installation's filter and size limit.

#include "requests/data/stored_file_rows.h"
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class TbuDBConnection;

// Whether the file's name (its folder dropped) matches one mask of the chooser filter
// "description|masks|description|masks..." (masks joined by ";", blanks around them dropped).
// An empty filter or one without masks accepts everything.
bool ClientFileMatchesFilter(const QString &Filter, const QString &FileName);
// The size limit in bytes from the parameter's text in megabytes, read with "." or "," as the
// decimal mark whatever the locale; -1 (no limit) when empty, negative or not a number.
qint64 ClientFileSizeLimit(const QString &MaxSizeText);
// Throws the user's message when the filter refuses the name or the size exceeds the limit.
void CheckClientFile(const QString &Filter, const QString &MaxSizeText, const QString &FileName, qint64 Size);

using TClientFile = TStoredFile;

struct TClientDocument
{
    qint64 Id = 0, ClientId = 0, DocTypeId = 0, AuthorId = 0, ChangerId = 0, ContractStateId = 0;
    QString Name, DocTypeName, AuthorName, ChangerName, StateName, StoragePath, Remark;
    QDateTime Created, Changed;
    QDate DocDt, EndDt;
};

struct TClientDocRef
{
    qint64 Id = 0;
    QString Name;
};

class TClientFiles
{
public:
    static QList<TClientFile> Files(TbuDBConnection *DB, qint64 ClientId);
    // Stores a file and links it to the client in one unit; returns the file's id.
    static qint64 Attach(TbuDBConnection *DB, qint64 ClientId, const QString &FileName, const QDateTime &FileDate,
                         const QByteArray &Content, const QString &Remark = {});
    // Renames the client's file and changes its remark; Content replaces its bytes too.
    static void Update(TbuDBConnection *DB, qint64 ClientId, qint64 FileId, const QString &FileName, const QString &Remark,
                       const std::optional<QByteArray> &Content, const QDateTime &FileDate);
    // Unlinks a file; the file goes with its last link.
    static void Detach(TbuDBConnection *DB, qint64 ClientId, qint64 FileId);

    static QList<TClientDocument> Documents(TbuDBConnection *DB, qint64 ClientId);
    // Saves a document record (Id 0: a new one) and returns its id; the server stamps the author
    // of a new one and the changer of every save.
    static qint64 SaveDocument(TbuDBConnection *DB, const TClientDocument &D);
    // The record only: the file in its folder is not touched.
    static void DeleteDocument(TbuDBConnection *DB, qint64 Id);
    static QList<TClientDocRef> DocTypes(TbuDBConnection *DB);
    static QList<TClientDocRef> ContractStates(TbuDBConnection *DB);
};
