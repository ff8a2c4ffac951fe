#pragma once
// AOT analytics as the screens work with it: the tables of client targets ("C") or a supplier's
// tariff ("S") with their typed-in lines saved in one piece of work, the calculation against an
// LCR table and its results with exact incomes or economy, a result line's price or volume
// changed, and the files of targets or tariffs imported and processed into tables.

#include "imports/data/import_files.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

class TbuDBConnection;

class TAOTTables
{
public:
    TAOTTables() = delete;

    struct TTable
    {
        qint64 Id = 0, LcrTableId = 0;
        QDate Dt;
        QString Code, CodeName, Name, Remark, Currency, ProcessTime;
        QDateTime CreateDt, ProcessDt;
    };
    static QList<TTable> Tables(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, qint64 AId = 0);

    // Decimal text throughout.
    struct TLine
    {
        QString Code, Tariff, Duration;
        bool IsAdded = false;
        QString Oper1, Rate1, Oper2, Rate2, MinIncome, MaxIncome, Economy;
    };
    // The typed-in lines, or every line with the results.
    static QList<TLine> Lines(TbuDBConnection *ADB, qint64 AId, bool AResults);
    // The table and its typed-in lines in one piece of work; returns the id.
    static qint64 Save(TbuDBConnection *ADB, const TTable &ATable, const QList<TLine> &ALines);
    static void Process(TbuDBConnection *ADB, qint64 AId);
    static void Delete(TbuDBConnection *ADB, qint64 AId);
    // A result line's price (kept in an "S" table) and volume, committed.
    static void UpdateLine(TbuDBConnection *ADB, qint64 AId, const QString &ACode, const QString &ATariff,
                           const QString &ADuration);

    struct TCode
    {
        QString Code, Name;
    };
    static QList<TCode> Codes(TbuDBConnection *ADB);
};

class TAOTFiles
{
public:
    TAOTFiles() = delete;

    static QString LinesTable() { return QStringLiteral("aot_file_lines"); }
    static QList<TImportTargetField> LineFields();
    static QList<TImportColumn> LineColumns();
    static QStringList RequiredFields() { return {QStringLiteral("codes"), QStringLiteral("price")}; }
    // Raises "Укажите валюту" or "Укажите тип аналитики AOT" with nothing written.
    static qint64 ImportFile(TbuDBConnection *ADB, const QString &AFileName, const QString &ACurrency, const QString &AAOTCode,
                             const QList<QVariantMap> &ALines);

    struct TFile
    {
        qint64 Id = 0, AOTTableId = 0;
        QChar State = u' ';
        QDateTime CreateDt, ProcessDt;
        QString FileName, OperName, Currency, AOTCode, AOTCodeName, ProcessMsg;
        int Cnt = 0, SkpCnt = 0, ErrCnt = 0;
    };
    static QList<TFile> Files(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, qint64 AFileId = 0);
    struct TLine
    {
        qint64 Id = 0;
        QChar State = u' ';
        QString AreaName, Codes, ChildCodes, Price, Duration, Cli, Flags, Remark, ProcessMsg;
    };
    static QList<TLine> Lines(TbuDBConnection *ADB, qint64 AFileId);
    static bool MayProcess(QChar AFileState) { return AFileState != u'X'; }
    static void Process(TbuDBConnection *ADB, qint64 AFileId);
    static void FileOperation(TbuDBConnection *ADB, const QString &AOperation, const QList<qint64> &AFileIds);
};
