#pragma once
// Imported files of payment documents as the screens work with them: a file and its lines loaded
// in one piece of work, the import methods, the lists of files and lines, and the processing
// calls of the database (files and single lines): each item under its own savepoint, the whole
// run committed at its end. The database makes the documents; these calls only hand it the ids
// and read back the states.

#include "imports/data/import_files.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

class TbuDBConnection;

class TBillImports
{
public:
    TBillImports() = delete;

    // The fields of a line the file may fill, in mapping order, with their captions.
    static QList<TImportTargetField> LineFields();
    static QStringList LineCaptions();

    struct TMethod
    {
        qint64 Id = 0;
        QString Name, Code, Remark;
    };
    // Sorted by name.
    static QList<TMethod> Methods(TbuDBConnection *ADB);

    // A new file of the method with its lines (records keyed by LineFields names, plus
    // file_line_no); the name loses its folder. The id of the file.
    static qint64 AddFile(TbuDBConnection *ADB, qint64 AMethodId, const QString &AFileName, const QDateTime &AFileDt,
                          const QList<QVariantMap> &ALines);

    enum class TFileAction { Process, CancelProcess, Delete };
    enum class TLineAction { MarkToSkip, UnmarkToSkip, Process, CancelProcess };
    // An item the database refused, with its message.
    struct TItemError
    {
        qint64 Id = 0;
        QString Message;
    };
    // Each id in turn under a savepoint of its own: a refused item is taken back alone and
    // listed, the items before and after it stay done; the run is committed at its end.
    static QList<TItemError> FileAction(TbuDBConnection *ADB, TFileAction AAction, const QList<qint64> &AFileIds);
    static QList<TItemError> LineAction(TbuDBConnection *ADB, TLineAction AAction, const QList<qint64> &ALineIds);
    // Whether a line in this state allows the action.
    static bool LineAllows(QChar AState, TLineAction AAction);
    // The text of a line's state when it has no message.
    static QString LineStateText(QChar AState);
    // Whether the state stands for a fault the user should look at.
    static bool IsLineFault(QChar AState);

    struct TFile
    {
        qint64 Id = 0;
        QChar State = u' ';
        QDateTime CreateDt, FileDt, ProcessDt;
        QString MethodName, FileName, ProcessMsg;
        qint64 MethodId = 0;
        int Cnt = 0, SkpCnt = 0, ErrCnt = 0, DelCnt = 0;
    };
    // The files loaded in [AFrom, ATo] (an invalid bound is open; the end counts whole).
    static QList<TFile> Files(TbuDBConnection *ADB, const QDate &AFrom = {}, const QDate &ATo = {});
    static TFile File(TbuDBConnection *ADB, qint64 AFileId);

    struct TLine
    {
        qint64 Id = 0, BillId = 0;
        QChar State = u' ';
        QString ProcessMsg, Client, Contract, Account;
        int LineNo = 0, DelCnt = 0;
        QString ClientCode, ClientName, ContractName, BillNumber, ServiceName, Currency, SumWoVat, VatSum, TotalSum;
        QDateTime BillDt, BeginDt, EndDt;
    };
    // With AHideProcessed the lines not yet processed successfully only.
    static QList<TLine> Lines(TbuDBConnection *ADB, qint64 AFileId, bool AHideProcessed = false);
    static TLine Line(TbuDBConnection *ADB, qint64 ALineId);
};
