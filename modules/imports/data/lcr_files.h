#pragma once
// Least-cost-routing files as the screens work with them: a file imported with its lines in one
// piece of work, the list of files and the lines of one, the processing of a file into a table
// of its own or of several files of different operators into one table, and the other file
// operations. Prices are decimal text; every value travels as a bind.

#include "imports/data/import_files.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

class TbuDBConnection;

class TLCRFiles
{
public:
    TLCRFiles() = delete;

    static QString LinesTable() { return QStringLiteral("lcr_file_lines"); }
    // code, destination, then p0, o0, p1, o1 ... p9, o9.
    static QList<TImportTargetField> LineFields();
    static QList<TImportColumn> LineColumns();
    static QStringList RequiredFields() { return {QStringLiteral("code"), QStringLiteral("p1"), QStringLiteral("o1")}; }

    // Raises "Укажите валюту" with nothing written; no operator: the common LCR.
    static qint64 ImportFile(TbuDBConnection *ADB, const QString &AFileName, const QString &AOperCode, const QString &ACurrency,
                             const QList<QVariantMap> &ALines);

    struct TFile
    {
        qint64 Id = 0, LcrTableId = 0;
        QChar State = u' ';
        QDateTime CreateDt, ProcessDt;
        QString FileName, Currency, OperCode, OperName, ProcessMsg;
        int ChoiceCnt = 0, Cnt = 0, SkpCnt = 0, ErrCnt = 0;
    };
    // Files created in [AFrom, ATo] (invalid: open); one file by id whatever its date.
    static QList<TFile> Files(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, qint64 AFileId = 0);

    struct TLine
    {
        qint64 Id = 0;
        QChar State = u' ';
        QString ProcessMsg, Code, Destination;
        QString P[10], O[10];
    };
    static QList<TLine> Lines(TbuDBConnection *ADB, qint64 AFileId);
    static QString LineStateText(QChar AState);

    static bool MayProcess(QChar AFileState) { return AFileState != u'X'; }
    // At least two files, none loaded, no two of one operator (two without one count as the same).
    static bool MayProcessIntoOne(const QList<TFile> &AFiles);
    static void Process(TbuDBConnection *ADB, qint64 AFileId);
    // The files through lcr_files_tmp into one table, in one piece of work.
    static void ProcessIntoOne(TbuDBConnection *ADB, const QList<qint64> &AFileIds);
    // "cancel_process_file", "cancel_process_and_delete_file", "clear_file_links",
    // "clear_links_and_delete_file" over every file given, in one piece of work.
    static void FileOperation(TbuDBConnection *ADB, const QString &AOperation, const QList<qint64> &AFileIds);
};
