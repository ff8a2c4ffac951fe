#pragma once
// The statements of the Orvantel private-person wizard: the client with its passport data and
// groups, his contracts, the first contract and the switch-on group. Every value is bound and
// nothing here commits: the wizard owns the transaction.

#include "wizard/data/client_wizard_routines.h"

#include <QList>
#include <QString>
#include <QVariant>

class TbuDBConnection;

// What the wizard's pages hold of a private person.
struct TOrvtlClient
{
    qint64 ClientId = 0;
    QString Name;
    QVariant Born, When; // dates (null: none)
    QString Ser, Num, Who, Inn;
    qint64 BankId = 0;
    QString LegalAddress, PostalAddress;
    qint64 KnownBuildingId = 0;
    qint64 StateId = 0;
    qint64 CompanyInfoId = 0;
    QVariant BeginDt;
    qint64 ClientTypeId = 0;
    qint64 ClientGroupId = 0;
    QList<qint64> ExtGroups;
    bool Physical = true;
};

class TOrvtlWizardRoutines
{
public:
    // The parameter a client's bank is kept under on this installation.
    static QString BankParamCode(const QString &AInstallation);
    // False when there is no such client.
    static bool LoadClient(TbuDBConnection *C, qint64 AClientId, const QString &ABankParam, TOrvtlClient &AClient);
    // The state of a code ("ACTIVE", "POTENTIAL"); 0 when the database has none.
    static qint64 StateByCode(TbuDBConnection *C, const QString &ACode);
    // The code of a state ("" when it has none).
    static QString StateCode(TbuDBConnection *C, qint64 AStateId);
    static qint64 PrivateClientType(TbuDBConnection *C);
    // Inserts (AClient.ClientId 0: a new id from the sequence) or updates the client, his
    // parameters (an empty value removes its row) and his additional groups.
    static void SaveClient(TbuDBConnection *C, TOrvtlClient &AClient, const QString &ABankParam);
    static void CreateCommonContactPerson(TbuDBConnection *C, qint64 AClientId);
    // The client's main contracts as offered (display name), the oldest first.
    static QList<TWizardChoice> Contracts(TbuDBConnection *C, qint64 AClientId);
    static qint64 CreateNewContract(TbuDBConnection *C, qint64 AClientId);
    static QList<TWizardChoice> SwitchOnServiceTypes(TbuDBConnection *C);
    // ASumm: the sum as decimal text ("1500.50").
    static qint64 CreateSwitchOnGroup(TbuDBConnection *C, qint64 AContractId, qint64 AServiceTypeId, const QString &ASumm);

    // The choices of the first pages.
    static QList<TWizardChoice> Banks(TbuDBConnection *C);
    static QList<TWizardChoice> KnownBuildings(TbuDBConnection *C);
    static QString KnownBuildingAddress(TbuDBConnection *C, qint64 AId);
    static QList<TWizardChoice> CompanyInfos(TbuDBConnection *C);
    static QList<TWizardChoice> ClientGroups(TbuDBConnection *C);
};
