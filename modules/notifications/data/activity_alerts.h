#pragma once
// Atypical-activity alert settings of a service group: read, written and switched through the
// database's routines, the group's average traffic per day and how it is shown in a unit.
// The caller owns the transaction.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TbuDBConnection;

struct TActivitySetting
{
    qint64 Id = 0;
    qint64 ServiceGroupId = 0;
    bool Enabled = true;
    qint64 Days = 2;
    qint64 DayGroupId = 0;
    QString DayGroupName;
    // Thresholds as exact decimal text; a setting watches a rise or, with PrcDec above 0, a fall.
    QString PrcInc = u"0"_qs, PrcDec = u"0"_qs;
    QString Addresses, MsgTemplate;
    QDateTime Sent;

    bool IsDecrease() const;
};

struct TActivityTexts
{
    QString Vars, TemplateInc, TemplateDec, Addresses;
    qint64 KBytes = 1024;
};

class TActivityAlerts
{
public:
    // Whether the schema has the settings' table (an older schema has none).
    static bool Available(TbuDBConnection *C);
    static QList<TActivitySetting> Load(TbuDBConnection *C, qint64 AServiceGroupId);
    // Inserts when the id is 0 (and sets it); the threshold of the other direction is stored as 0.
    static void Save(TbuDBConnection *C, TActivitySetting &ASetting, bool ADecrease, const QString &APrc);
    static void SetEnabled(TbuDBConnection *C, qint64 AId, bool AEnabled);
    static void Delete(TbuDBConnection *C, qint64 AId);
    static void ResetSent(TbuDBConnection *C, qint64 AId);
    static QList<std::pair<qint64, QString>> DayGroups(TbuDBConnection *C);
    static TActivityTexts Texts(TbuDBConnection *C);
    // The group's traffic over the last ADays whole days (kilobytes, or seconds for calls).
    static QString TrafficByLastDays(TbuDBConnection *C, qint64 AServiceGroupId, qint64 ADays);

    // The units of a service class: durations for calls ("T"), volumes otherwise.
    static QStringList Units(const QString &AServiceClass);
    // The average per day of ATraffic over ADays in the unit AUnit, computed exactly by the server.
    static QString FormatAverage(TbuDBConnection *C, const QString &ATraffic, qint64 ADays, const QString &AServiceClass, int AUnit,
                                 qint64 AKBytes);
};
