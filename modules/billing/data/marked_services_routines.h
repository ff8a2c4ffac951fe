#pragma once
// The services an operation marked in the session's services_temp: the list with the reason each
// needs a look, the counts that decide whether the list is shown, and the follow-ups (a re-rating
// check, or keeping bill-linked operations out of the re-rating buffer). Nothing commits here.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

enum TSTViewMode { stvmDefault, stvmCheckEndDate, stvmCheckTariffingInfo };
enum TSTTariffingInfoMode { sttimDefault, sttimWithBillEntryRefs };
enum TSTTariffingInfoModule { sttimodRebill, sttimodPeriodic };

// The condition on services_temp (alias stmp) that the view lists.
QString ServicesTempCondition(TSTViewMode AView, TSTTariffingInfoMode AMode);

// One marked service.
struct TMarkedServiceRow
{
    qint64 ServiceId = 0, Cause = 0, BillEntryId = 0;
    QString ServiceName, ClientName, GroupName;
    QDateTime BeginDt, EndDt; // EndDt invalid: open
    QDateTime BeginDtAct, EndDtAct; // the marked row's own period; invalid: none given
    QString BillEntryName;    // null when the bill entry has no row
    bool HasBillEntryName = false;
    QString BillNames;
};

class TMarkedServicesRoutines
{
public:
    explicit TMarkedServicesRoutines(TbuDBConnection *ADB) : FDB(ADB) {}

    // The marked services the view lists, by client name and service.
    QList<TMarkedServiceRow> Rows(TSTViewMode AView, TSTTariffingInfoMode AMode) const;
    // How many rows the view would show (1 for the default view, which always shows).
    qint64 Count(TSTViewMode AView, TSTTariffingInfoMode AMode) const;
    // Whether a routine "schema.name" exists in the database.
    bool RoutineExists(const QString &AName) const;

    // The follow-ups; each adds the statements it ran to ASent as each succeeds.
    // The re-rating check of each service from the day after its end.
    void CheckRebill(const QList<qint64> &AServiceIds, bool AWithBillEntry, QStringList &ASent) const;
    // Puts the chosen bill-linked rows back as the only cause-3 rows.
    struct TBillLinked
    {
        qint64 ServiceId = 0, Cause = 0, BillEntryId = 0;
    };
    void ReplaceBillLinked(const QList<TBillLinked> &ARows, QStringList &ASent) const;
    // Drops the cause-3 operations from the re-rating buffer of calls (the rebill module's
    // procedure when it exists, or the periodic one).
    void DeleteFromBuffer(TSTTariffingInfoModule AModule, QStringList &ASent) const;

private:
    TbuDBConnection *FDB;
};
