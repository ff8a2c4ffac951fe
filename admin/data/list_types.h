#pragma once
// List types of custom parameters: a constant list of code-caption pairs, or a lookup into a
// table. Their lookups are SQL that every session runs, so the server checks each one against
// the catalogue when it is stored and only administrators store them.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TbuDBConnection;

struct TListType
{
    QString Code, Name, LkTable, LkLkey, LkLres, LkFilter;
    bool IsMulty = false;
    bool IsLookup() const { return !LkTable.isEmpty(); }
};

class TListTypes
{
public:
    TListTypes() = delete;

    static QList<TListType> All(TbuDBConnection *ADB);
    // AOldCode empty: a new list type. The server refuses a lookup it cannot find or parse.
    static void Save(TbuDBConnection *ADB, const QString &AOldCode, const TListType &AType);
    static void Delete(TbuDBConnection *ADB, const QString &ACode);
    // The tables and views of the schema, and the columns of one.
    static QStringList Tables(TbuDBConnection *ADB);
    static QStringList Columns(TbuDBConnection *ADB, const QString &ATable);
    // The constant values of a list type (its code as stored, exactly).
    static QList<QPair<QString, QString>> Values(TbuDBConnection *ADB, const QString &ACode);
    static void SaveValues(TbuDBConnection *ADB, const QString &ACode, const QList<QPair<QString, QString>> &AValues);
    static bool CanEdit(TbuDBConnection *ADB);
};
