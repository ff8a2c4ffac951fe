#pragma once
// What the reports read of clients and companies. Those live above this module: the client card
// module fills these in with its client choosers; they stay empty in programs without clients.

#include "reports/data/report_store.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class TbuDBConnection;

struct TReportClientLookups
{
    // The service groups of a client's contracts, by id.
    std::function<QList<qint64>(TbuDBConnection *ADB, qint64 AClientId)> ServiceGroupsOfClient;
    // The clients' codes by id (the id for a client without one; a client not found is left out).
    std::function<QHash<qint64, QString>(TbuDBConnection *ADB, const QList<qint64> &AIds)> ClientCodes;
    // The companies by name, and their requisites (ID, CompanyID, code) by code.
    std::function<QList<TReportCompany>(TbuDBConnection *ADB)> Companies, CompanyInfos;
};

TReportClientLookups &ReportClientLookups();
