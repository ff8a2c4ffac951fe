#pragma once
// The import of the address classifier KLADR from its DBF edition: the three files of a folder
// are read whole first (a file that cannot be read stops the import before anything is written),
// then each chosen region is loaded as one unit inside the caller's transaction, so that a region
// is either complete or absent; the transfer into the address directories runs once at the end.

#include "ground/codepage.h"

#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

struct TKladrRegion
{
    QString Code;
    QString Name;
};

// The rows of one classifier file, mapped onto the columns of the raw table.
struct TKladrFileRows
{
    QString FileName;
    int Lvl = 0; // 0 objects, 1 streets, 2 houses
    QStringList Name, Socr, Code, Ind, Gninmb, Uno, Ocatd, Korp, Status;
    int Count() const { return Code.size(); }
};

struct TKladrImportOptions
{
    QString Folder;
    TCodePage CodePage = TCodePage::Cp1251;
    QStringList Regions; // two-digit codes
    bool ClearExistent = false;
    bool ImportToBrovix = false;
};

struct TKladrTransferCount
{
    int Level = 0; // 1 region ... 6 house
    qint64 Found = 0;
    qint64 Inserted = 0;
    qint64 Failed = 0;
};

struct TKladrImportResult
{
    qint64 Read = 0;    // rows of the chosen regions in the files
    qint64 Skipped = 0; // of them, rows whose code the table already held
    qint64 Objects = 0; // buffer rows written
    QList<TKladrTransferCount> Transfer;
};

// One object of the buffer as the browser shows it.
struct TKladrObject
{
    QString Code, ParentCode, Name, Socr, Ind, Ocatd, Korp, Res, Error;
    int Level = 0;
};

// A buffer object found by its full classifier code.
struct TKladrFound
{
    QString Code; // the raw code, the buffer's key
    int Type = -1; // 0 region, 1 area, 2 city, 3 town, 4 street, 5 house; -1 none
};

class TKladrImport
{
public:
    static const QStringList &FileNames(); // "KLADR.DBF", "STREET.DBF", "DOMA.DBF"

    // The file of that name in the folder whatever the case of its letters; empty when none.
    static QString FindFile(const QString &AFolder, const QString &AName);
    // The rows of one file; raises "Ошибка при открытии файла "%s": %s" when it cannot be read.
    static TKladrFileRows ReadFile(const QString &AFolder, int ALvl, TCodePage ACodePage);

    static QList<TKladrRegion> Regions(TbuDBConnection *ADB);

    // Runs in the connection's transaction (opened when none is); commits nothing.
    static TKladrImportResult Run(TbuDBConnection *ADB, const TKladrImportOptions &AOptions);
    // The regions that have objects in the buffer, with their names.
    static QList<TKladrRegion> BufferRegions(TbuDBConnection *ADB);
    // The objects of one region's buffer, parents before their children.
    static QList<TKladrObject> BufferObjects(TbuDBConnection *ADB, const QString &ARegion);
    // The object of a full code given with or without its actuality digits; Type -1 when the
    // buffer holds none.
    static TKladrFound FindObject(TbuDBConnection *ADB, const QString &AFullCode);
    // The transfer of the regions' buffer into the directories, in the caller's transaction.
    static QList<TKladrTransferCount> Transfer(TbuDBConnection *ADB, const QStringList &ARegions);
};

// How linked level lists are restricted: the objects directly under the chosen one, or every
// object of the chosen region.
enum TKLADRHierMode { hmTree, hmPlain };

// A row of one level's buffer list (levels 0 region ... 5 house). RowId is the raw code, the
// row's key; Code the object's own code at its level.
struct TKladrLevelRow
{
    QString RowId, Code, RgnCode, AreaCode, CityCode, TownCode, StreetCode;
    QString Name, Socr, Korp, Ind, Ocatd, FullCode, Res, Error;
    QString AllRecs, SuccessRecs, ErrorRecs; // regions: the counters of the last transfer
    // The code of a higher level (0..4) by its code field; the own code at the row's own level.
    QString CodeOf(int ALevel) const;
    void SetCodeOf(int ALevel, const QString &AValue);
};

// One equality of a level list's condition: a code field and its value.
struct TKladrCondition
{
    QString Field, Value;
    bool operator==(const TKladrCondition &) const = default;
};

struct TKladrRawRow
{
    QString Name, Socr, Code, Ind, Gninmb, Uno, Ocatd, Korp, Status;
    int Lvl = 0;
};

class TKladrLevels
{
public:
    static constexpr int Count = 6;
    static QString Container(int ALevel);   // "kladr_regions" ... "kladr_houses"
    static QString CodeField(int ALevel);   // "rgn_code" ... "street_code"; none for houses
    static QString DefaultCode(int ALevel); // "000" areas, cities, towns; "0000" streets
    static QString Caption(int ALevel);     // "Регионы" ...
    // The text of a transfer result: "(Не определен)", "Ошибка", "Успешно добавлен", "Уже существует в системе".
    static QString ResultText(const QString &ARes);

    // The rows of a level under the condition (its fields must be code fields), ordered by name.
    static QList<TKladrLevelRow> Rows(TbuDBConnection *ADB, int ALevel, const QList<TKladrCondition> &AWhere);
    // The row of a level by its row id; RowId empty when there is none.
    static TKladrLevelRow Row(TbuDBConnection *ADB, int ALevel, const QString &ARowId);
    // Writes a house of the buffer: a new one when ANew (its codes and own code), else its data.
    // Gives the row id. Commits nothing.
    static QString SaveHouse(TbuDBConnection *ADB, const TKladrLevelRow &AHouse, bool ANew);
    // Every raw row of the classifier.
    static QList<TKladrRawRow> RawRows(TbuDBConnection *ADB);
    // Splits every raw row into the buffer again; commits nothing. Gives the number of objects.
    static qint64 ImportAllObjects(TbuDBConnection *ADB);
};
