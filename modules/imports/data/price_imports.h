#pragma once
// Operators' price files as the screens work with them: a file imported with its lines in one
// piece of work, its processing settings (the option codes in their fixed order, the quick
// presets), the processing, its undoing and the other file operations, the line marks, and the
// lists of files and lines. Prices are decimal text; every value travels as a bind; every call
// that writes ends with its commit or rollback.

#include "imports/data/import_files.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

class TbuDBConnection;

class TPriceImports
{
public:
    TPriceImports() = delete;

    static QString LinesTable() { return QStringLiteral("opc_file_lines"); }
    static QList<TImportTargetField> LineFields();
    static QList<TImportColumn> LineColumns();
    static QStringList RequiredFields() { return {QStringLiteral("codes"), QStringLiteral("price"), QStringLiteral("begin_dt")}; }

    // Raises "Укажите тип направления" or "Укажите валюту" with nothing written.
    static qint64 ImportFile(TbuDBConnection *ADB, const QString &AFileName, const QString &AOperCode,
                             const QString &ACallType, const QString &ACurrency, const QList<QVariantMap> &ALines);

    // Option codes in their stored order.
    static const QStringList &OptionOrder();
    // The codes the database knows.
    static QStringList KnownOptions(TbuDBConnection *ADB);
    // The stored set of a text ("z" counts as "Z"; unknown codes are dropped).
    static QSet<QString> ParseOptions(const QString &AText);
    // The text to store: the codes in order; TPG, TP and TT only while tariffs are processed.
    static QString FormatOptions(const QSet<QString> &AOn, bool ATariffs);

    // The quick options: name and PCG, PC, ZG, Z, ZPC, TPG, TT, TP.
    struct TQuickOption
    {
        QString Name;
        bool Flags[8];
    };
    static const QList<TQuickOption> &QuickOptions();
    // The preset (1-based) that has exactly these options (TPG, TT and TP off while tariffs are
    // off), 0 when none has.
    static int MatchQuickOption(const QSet<QString> &AOn, bool ATariffs);
    // The options after choosing a preset: PCRM, PCN, ZFP and NOTTPC are kept.
    static QSet<QString> ApplyQuickOption(const QSet<QString> &AOn, int APreset, bool &ATariffs);

    struct TFile
    {
        qint64 Id = 0;
        QChar State = u' ';
        QDateTime CreateDt, ProcessDt;
        QString FileName, OperCode, OperName, CallType, CallTypeName, Currency;
        qint64 PhoneCodeGroupId = 0, ZoneGroupId = 0, TariffPlanGroupId = 0, TariffPlanId = 0;
        QString PhoneCodeGroupName, ZoneGroupName, TariffPlanGroupName, TariffPlanName;
        QString PcPrefix, PcDelPrefix, ProcessOptions, ProcessMsg, ProcessFlags;
        int Cnt = 0, ErrCnt = 0, SkpCnt = 0, DelPcCnt = 0;
    };
    // Files created in [AFrom, ATo] (invalid: open), of one operator, grid or scheme when given
    // (a file without a grid or scheme is listed under every one).
    static QList<TFile> Files(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, const QString &AOperCode = {},
                              qint64 APhoneCodeGroupId = 0, qint64 AZoneGroupId = 0, qint64 AFileId = 0);

    struct TLine
    {
        qint64 Id = 0;
        QChar State = u' ';
        QString ParZoneName, ZoneName, ParAreaName, AreaName, Codes, ChildCodes, Price, Cli, Flags, Changes, Remark,
            ProcessMsg, ProcessFlags;
        QDate BeginDt;
        int DelPcCnt = 0;
    };
    static QList<TLine> Lines(TbuDBConnection *ADB, qint64 AFileId, bool AHideProcessed);
    // The text of a line's state when it has no message.
    static QString LineStateText(QChar AState);
    static bool MayMark(QChar AState);
    static bool MayUnmark(QChar AState);
    static bool MayProcess(QChar AFileState) { return AFileState != u'X'; }
    static bool MayEditOptions(QChar AFileState) { return AFileState == u' ' || AFileState == u'E'; }

    struct TFileOptions
    {
        QString OperCode, CallType, Currency, PcPrefix, PcDelPrefix;
        qint64 PhoneCodeGroupId = 0, ZoneGroupId = 0, TariffPlanGroupId = 0, TariffPlanId = 0;
        QString PhoneCodeGroupName, ZoneGroupName, TariffPlanGroupName, TariffPlanName;
        QString ProcessOptions;
    };
    static void SetFileOptions(TbuDBConnection *ADB, qint64 AFileId, const TFileOptions &AOptions);
    static void Process(TbuDBConnection *ADB, qint64 AFileId);
    // "cancel_process_file", "cancel_process_and_delete_file", "clear_file_links",
    // "clear_links_and_delete_file" over every file given, in one piece of work.
    static void FileOperation(TbuDBConnection *ADB, const QString &AOperation, const QList<qint64> &AFileIds);
    // "line_mark_to_skip", "line_unmark_to_skip" over the lines given, in one piece of work.
    static void LineOperation(TbuDBConnection *ADB, const QString &AOperation, const QList<qint64> &ALineIds);

    struct TRef
    {
        QString Code, Name;
        qint64 Id = 0;
        qint64 ParentId = 0; // a scheme's grid
        QString OperCode;    // a scheme's operator
    };
    static QList<TRef> Operators(TbuDBConnection *ADB);
    static QList<TRef> CallTypes(TbuDBConnection *ADB);
    static QList<TRef> Currencies(TbuDBConnection *ADB);
    static QList<TRef> PhoneCodeGroups(TbuDBConnection *ADB);
    static QList<TRef> ZoneGroups(TbuDBConnection *ADB);
    static QList<TRef> TariffPlanGroups(TbuDBConnection *ADB);
};
