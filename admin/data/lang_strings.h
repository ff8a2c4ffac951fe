#pragma once
// Localisable strings: a text found by its group code and object code, one value per language.
// A confirmed row is written to the three tables in one transaction; groups stay when their last
// string goes.

#include <QList>
#include <QMap>
#include <QString>

class TbuDBConnection;

struct TLanguage
{
    qint64 Id = 0;
    QString Lc, Code;
};

struct TLangString
{
    QString Grp, Obj;
    QMap<QString, QString> Values; // by the language's lc; a missing key: no value row
    bool operator==(const TLangString &) const = default;
};

class TLangStrings
{
public:
    TLangStrings() = delete;

    // In the order of priority, as the editor's columns.
    static QList<TLanguage> Languages(TbuDBConnection *ADB);
    // Every (group, object) that has a value row, by group and object.
    static QList<TLangString> All(TbuDBConnection *ADB);
    // AOld nil: a new row. A changed object code replaces the old object and its values. Writes
    // only the value rows that differ and commits once.
    static void Save(TbuDBConnection *ADB, const TLangString *AOld, const TLangString &ANew,
                     const QList<TLanguage> &ALanguages);
    static void Delete(TbuDBConnection *ADB, const QString &AGrp, const QString &AObj);
};
