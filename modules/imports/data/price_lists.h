#pragma once
// Operators' price lists and least-cost-routing tables as the screens work with them: the
// definitions with their side A and side B parameters (saved in one piece of work, a repeated
// value stored once), the builds and deletes of the database, and the two matrices: a price
// list as one row per code with a price per operator, an LCR table as one row per owner and code
// with the price and operator of each choice. Prices are exact (ten-thousandths, as the matrices
// show them); ids travel as binds.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class TbuDBConnection;

// A price as the matrices hold it: ten-thousandths, exact.
using TPrice = qint64;
QString FormatPrice(TPrice APrice);

// A parameter of a list or table: side A "a_phone_code_group_id", "a_zone_group_id",
// "a_zone_id", "a_full_phone_code" (a mask), side B "b_oper_code".
struct TListParam
{
    QString Code, Value;
    friend bool operator==(const TListParam &A, const TListParam &B) { return A.Code == B.Code && A.Value == B.Value; }
};

// Sorted by code and value, repeats removed.
QList<TListParam> DedupParams(QList<TListParam> AParams);
// The values of one code.
QStringList ParamValues(const QList<TListParam> &AParams, const QString &ACode);
// All rows of the code replaced by one per value.
void ReplaceParams(QList<TListParam> &AParams, const QString &ACode, const QStringList &AValues);
// A stored mask ("%", "_") as the user types it ("*", "?") and back; a typed "%" or "_" is
// stored escaped, so that it matches only itself.
QString MaskToUser(const QString &AMask);
QString MaskFromUser(const QString &AText);

class TOPCPriceLists
{
public:
    TOPCPriceLists() = delete;

    struct TPriceList
    {
        qint64 Id = 0;
        QDate Dt;
        QString Name, Remark, Currency;
        QDateTime CreateDt, ProcessDt;
        QString ProcessTime;
        bool IsPrivate = false;
    };
    // Lists dated in [AFrom, ATo] (invalid: open), private ones only when asked; one list by id.
    static QList<TPriceList> Lists(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, bool AShowPrivate,
                                   qint64 AId = 0);
    static QList<TListParam> Params(TbuDBConnection *ADB, qint64 AId);
    // Saves the definition and its parameters in one piece of work; returns the id.
    static qint64 Save(TbuDBConnection *ADB, const TPriceList &AList, const QList<TListParam> &AParams);
    static void Build(TbuDBConnection *ADB, qint64 AId);
    // Refused while a routing table uses the list.
    static void Delete(TbuDBConnection *ADB, qint64 AId);
};

enum class TLCRChildRule { crNone, crNewChoices, crCheckPrices };
QString ChildRuleText(TLCRChildRule ARule);
TLCRChildRule ChildRuleOf(const QString &AText);

class TLCRTables
{
public:
    TLCRTables() = delete;

    struct TTable
    {
        qint64 Id = 0, ParentId = 0, PriceListId = 0;
        TLCRChildRule ChildRule = TLCRChildRule::crNone;
        QDate Dt;
        QString Name, Remark, Currency, OperCode, OperName;
        int ChoiceCnt = 3;
        QDateTime CreateDt, ProcessDt;
        QString ProcessTime;
        bool IsPrivate = false;
    };
    static QList<TTable> Tables(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, bool AShowPrivate,
                                qint64 AId = 0);
    static QList<TListParam> Params(TbuDBConnection *ADB, qint64 AId);
    static qint64 Save(TbuDBConnection *ADB, const TTable &ATable, const QList<TListParam> &AParams);
    static void Build(TbuDBConnection *ADB, qint64 AId);
    // Refused while a child table or another object uses the table.
    static void Delete(TbuDBConnection *ADB, qint64 AId);
    // The name a new child gets.
    static QString ChildName(TLCRChildRule ARule, const QString &AParentName);
};

struct TNamedRef
{
    qint64 Id = 0;
    QString Code, Name;
    qint64 ParentId = 0; // a scheme's grid
};
QList<TNamedRef> PhoneCodeGroupRefs(TbuDBConnection *ADB);
QList<TNamedRef> ZoneGroupRefs(TbuDBConnection *ADB);
QList<TNamedRef> OperatorRefs(TbuDBConnection *ADB);
QList<TNamedRef> CurrencyRefs(TbuDBConnection *ADB);
// The schemes offered for a grid: those of the grid, or those without one when none is chosen.
QList<TNamedRef> SchemesOfGrid(const QList<TNamedRef> &AZoneGroups, qint64 APhoneCodeGroupId);
QString HomeCurrency(TbuDBConnection *ADB);

// A price list as a matrix.
class TPriceListMatrix
{
public:
    struct TOper
    {
        QString Code, Name;
    };
    struct TRow
    {
        QString Code, Name, Zone;
    };
    struct TCell
    {
        TPrice Price = 0;
        char Flag = 0; // '0', '1', '2'; 0 when the operator has no line for the code
    };

    // Reads the list (none when the id is 0 or less, or it has no lines).
    void Load(TbuDBConnection *ADB, qint64 AListId, qint64 APhoneCodeGroupId, qint64 AZoneGroupId, const QDate &AOnDate);
    // Names and zones read again in another grid or scheme; rows and prices stay.
    void ReloadNames(TbuDBConnection *ADB, qint64 APhoneCodeGroupId, qint64 AZoneGroupId);
    void Clear();

    const QList<TOper> &Opers() const { return FOpers; }
    int RowCount() const { return int(FRows.size()); }
    const TRow &Row(int ARow) const { return FRows[size_t(ARow)]; }
    const TCell &Cell(int ARow, int AOper) const { return FCells[size_t(ARow) * size_t(FOpers.size()) + size_t(AOper)]; }
    qint64 ListId() const { return FListId; }

private:
    qint64 FListId = 0;
    QDate FOnDate;
    QList<TOper> FOpers;
    std::vector<TRow> FRows;
    std::vector<TCell> FCells;
};

// An LCR table as a matrix: the lines of a row are kept together, ordered by choice.
class TLCRMatrix
{
public:
    struct TRow
    {
        QString Owner, Code, Name, Zone;
        int First = 0, Count = 0; // its lines
    };
    struct TLine
    {
        int Choice = 0;
        int Oper = -1; // into Opers()
        TPrice Price = 0, ParentPrice = 0;
        bool HasPrice = false, HasParentPrice = false;
    };
    enum class TColor { None, Red, Blue, Green, White };
    struct TStyle
    {
        TColor Font = TColor::None, Back = TColor::None;
        bool operator==(const TStyle &B) const { return Font == B.Font && Back == B.Back; }
    };
    // What a column shows: the fixed ones, then price and operator of each choice, then the
    // owner's own price.
    enum class TColumn { Fixed, Price, Oper, OwnerPrice };

    void Load(TbuDBConnection *ADB, qint64 ATableId, qint64 AParentId, TLCRChildRule ARule, const QDate &AOnDate,
              qint64 APhoneCodeGroupId, qint64 AZoneGroupId);
    void ReloadNames(TbuDBConnection *ADB, qint64 APhoneCodeGroupId, qint64 AZoneGroupId);
    void Clear();

    qint64 TableId() const { return FTableId; }
    int ChoiceCount() const { return FChoiceCount; }
    int ParentChoiceCount() const { return FParentChoiceCnt; }
    bool HasOwners() const { return FOwnerCount > 0; }
    bool NewChoicesChild() const { return FParentId > 0 && FRule == TLCRChildRule::crNewChoices; }
    bool CheckPricesChild() const { return FParentId > 0 && FRule == TLCRChildRule::crCheckPrices; }
    int RowCount() const { return int(FRows.size()); }
    const TRow &Row(int ARow) const { return FRows[size_t(ARow)]; }
    const QStringList &Opers() const { return FOpers; }
    // The row's line of a choice, or null.
    const TLine *Line(int ARow, int AChoice) const;

    // The colours of a cell (choice: the column's choice number; 0 for the fixed columns and the
    // owner's price).
    TStyle Style(int ARow, TColumn AColumn, int AChoice) const;
    // The hint of a price cell whose price changed against the parent's, empty otherwise.
    QString Hint(int ARow, TColumn AColumn, int AChoice) const;

private:
    void AddRowsFrom(TbuDBConnection *ADB, qint64 APhoneCodeGroupId, qint64 AZoneGroupId, bool AMerge);
    qint64 FTableId = 0, FParentId = 0;
    TLCRChildRule FRule = TLCRChildRule::crNone;
    QDate FOnDate;
    int FChoiceCount = 0, FParentChoiceCnt = 0, FOwnerCount = 0;
    std::vector<TRow> FRows;
    std::vector<TLine> FLines;
    QStringList FOpers;
};
