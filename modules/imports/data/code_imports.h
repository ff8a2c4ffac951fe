#pragma once
// Destination-code and tariff files as the screens work with them: a file's lines of one kind
// imported through the database in one piece of work (the current file of the same name and
// date replaced when the options say so, the new one made the only current file), the option
// flags, the processing of files or chosen lines into zones, codes and tariff rows, and the
// lists of files and lines. Every value travels as a bind; tariffs stay decimal text; every call
// that writes ends with its commit or rollback.

#include "imports/data/import_files.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

class TbuDBConnection;

// Saved import settings of a target table (the engine's templates).
struct TImportTemplate
{
    qint64 Id = 0;
    QString Name, Options;
    QList<TImportMapping> Fields;
};
QList<TImportTemplate> ImportTemplates(TbuDBConnection *ADB, const QString &ATableName);
// The records of a file's bytes read and mapped by a template onto the fields given ("SQL:"
// formats computed through ASqlValues; without it they leave their fields unset).
TImportResult ReadByTemplate(const QByteArray &ABytes, const TImportTemplate &ATemplate,
                             const QList<TImportTargetField> &AFields, const QString &ALineNoField,
                             const TSqlValuesFn &ASqlValues = {});

enum class TCodeImportKind { Codes = 0, Tariffs = 1 };

class TCodeImports
{
public:
    TCodeImports() = delete;

    // The option bits (2 to the power of the box's number).
    enum TOption {
        ioReplaceFiles = 0,
        ioCountryCodeFromCallType = 1,
        ioReCloseLastTariff = 2,
        ioOnlyReCloseLastTariff = 3,
        ioCountryCodeInCode = 4,
        ioSearchCodeInTariffRange = 5,
        ioKeepCodeName = 6,
        ioCodeNameIsZoneName = 7,
        ioZoneInexact = 8,
        ioSearchCodeInRange = 9,
        ioSearchTariffCodeInRange = 10,
        ioCloseCommonTariff = 11,
        ioSymbolsInCode = 12,
        ioCloseCodesInRange = 13
    };
    static constexpr int OptionCount = 14;

    static QString LinesTable(TCodeImportKind AKind);
    // The fields a file may fill, in the lines' order.
    static QList<TImportTargetField> LineFields(TCodeImportKind AKind);
    static QList<TImportColumn> LineColumns(TCodeImportKind AKind);

    // The stored flags (1 when none are stored).
    static qint64 Options(TbuDBConnection *ADB);
    static void SetOptions(TbuDBConnection *ADB, qint64 AOptions);
    // The flags to store from the boxes: a box that is disabled keeps the stored bit.
    static qint64 OptionsFromBoxes(qint64 AStored, const QList<bool> &AChecked, const QList<bool> &AEnabled);

    struct TImportOutcome
    {
        qint64 FileId = 0;
        bool Replaced = false; // the current file of the same name and date took the lines
        bool Stale = false;    // a current file of the same name is newer
        int Count = 0;
    };
    // Imports the records (keyed by LineFields names, plus file_line_no); raises with nothing
    // written when none are given.
    static TImportOutcome ImportFile(TbuDBConnection *ADB, TCodeImportKind AKind, const QString &AName,
                                     const QDateTime &AFileAge, qint64 AZoneGroupId, const QString &AZoneGroup,
                                     qint64 ATariffPlanId, const QString &ATariffPlan, const QList<QVariantMap> &ALines);
    // The file's lines, the lines chosen, or (both empty, file 0) the lines of the current files.
    static void Process(TbuDBConnection *ADB, qint64 AFileId, const QList<qint64> &ACodeLineIds = {},
                        const QList<qint64> &ATariffLineIds = {});
    static void DeleteFile(TbuDBConnection *ADB, qint64 AFileId);
    static void DeleteLines(TbuDBConnection *ADB, TCodeImportKind AKind, const QList<qint64> &ALineIds);
    // The group change: the given fields (a null value clears one) set on every line named, in
    // one piece of work; answers how many lines the values changed.
    static int ChangeLines(TbuDBConnection *ADB, TCodeImportKind AKind, const QList<qint64> &ALineIds,
                           const QVariantMap &AValues);

    struct TFile
    {
        qint64 Id = 0;
        QString Name, ZoneGroup, TariffPlan, ProcessUser;
        int ProcessType = -1; // -1 not processed, 0 with errors, 1 processed
        QDateTime ProcessDt, FileAge, CreateDt;
        int RecCount = 0, ProcessedCount = -1, OkCount = -1;
        bool Actual = false;
        qint64 ZoneGroupId = 0, TariffPlanId = 0;
        // The scheme and plan as the import gave them (a new one's name).
        QString GivenZoneGroup, GivenTariffPlan;
    };
    // The current files, or with AAll those created in [AFrom, ATo] (an invalid bound is open).
    static QList<TFile> Files(TbuDBConnection *ADB, bool AAll, const QDate &AFrom = {}, const QDate &ATo = {});

    struct TLine
    {
        qint64 Id = 0;
        int ProcessType = -1;
        QString Error;
        QDate DateOn;
        // Codes: country_code, par_phone_code_name, par_phone_code, old_codes, new_codes,
        // call_type, phone_code, zone; tariffs: phone_code, par_phone_code, tariff (decimal
        // text), currency, day_group_name, zone, call_type, time_start, time_end; both:
        // process_dt (dd.mm.yyyy hh:mm:ss) and process_user_name.
        QVariantMap Values;
    };
    static QList<TLine> Lines(TbuDBConnection *ADB, TCodeImportKind AKind, qint64 AFileId);

    struct TRef
    {
        qint64 Id = 0;
        QString Name;
    };
    static QList<TRef> ZoneGroups(TbuDBConnection *ADB);
    static QList<TRef> TariffPlans(TbuDBConnection *ADB);
};
