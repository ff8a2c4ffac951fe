#pragma once
// The statements of the Kelmor installation's wizards: the private person with his passport
// data, the first contract, the services made from a tariff package on a free resource, and the
// choices of their pages. Every value is bound and nothing here commits: the wizard owns the
// transaction.

#include "wizard/data/client_wizard_routines.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TbuDBConnection;

// The stored package a wizard calls: the private-person or the legal-entity one.
enum class TKlmorWizardKind { Private, Legal };

// What page 1 of the private-person wizard holds.
struct TKlmorClient
{
    qint64 ClientId = 0;
    QString Name, Code;
    QString InFace, Phone, Email;
    QString Ser, Num, Who, Place;
    QVariant When, Born; // dates (null: none)
    QString LegalAddress, PostalAddress;
    qint64 KnownBuildingId = 0;
    qint64 EngineerId = 0;
    qint64 StateId = 0;
    qint64 CompanyInfoId = 0;
    qint64 ManagerId = 0;
    qint64 ClientGroupId = 0;
    QVariant BeginDt;
    QList<qint64> ExtGroups;
    bool Physical = true; // as loaded
};

// What page 1 of the legal-entity wizard holds; the main contact is the client's contact person
// with the lowest id (ContactId 0: none yet).
struct TKlmorLegalClient
{
    qint64 ClientId = 0;
    qint64 ClientFormId = 0;
    QString Name, Code;
    QString PersonFio, PersonStuff;
    qint64 ContactId = 0;
    QString InFace, Inn, Kpp, RAccount, CAccount, BankBik, Okpo, Ogrn, Okved, Phone, Fax, Email;
    QString LegalAddress, PostalAddress;
    qint64 KnownBuildingId = 0;
    qint64 StateId = 0;
    qint64 CompanyInfoId = 0;
    qint64 ManagerId = 0;
    qint64 ClientGroupId = 0;
    QVariant BeginDt;
    QList<qint64> ExtGroups;
    bool Physical = false; // as loaded
};

// The name of a private person in three parts.
struct TKlmorNames
{
    // The parts of a stored name split at every blank, each trimmed (two blanks in a row give
    // an empty part; an empty name gives none).
    static QStringList Split(const QString &AName);
    // The non-empty trimmed parts joined by single blanks.
    static QString ComposeFullName(const QString &ALast, const QString &AFirst, const QString &ASecond);
    // "Surname F. S.": the initials only of the parts given.
    static QString ComposeShortName(const QString &ALast, const QString &AFirst, const QString &ASecond);
    // The passport as the default format takes it: a series of up to 4 digits and a number of
    // up to 6 (either may be empty).
    static bool IsDefaultPassport(const QString &ASer, const QString &ANum);
    // An organisation's official name from its legal form's abbreviation and short name:
    // ООО "Ромашка".
    static QString OfficialName(const QString &AFormRemark, const QString &ACode);
    // A contact's name split from the left: surname, first name, the rest as the patronymic.
    static QStringList SplitContact(const QString &AFio);
};

class TKlmorWizardRoutines
{
public:
    static QString Schema(TKlmorWizardKind AKind);
    // False when there is no such client.
    static bool LoadClient(TbuDBConnection *C, qint64 AClientId, TKlmorClient &AClient);
    // Inserts (AClient.ClientId 0: a new id from the sequence) or updates the client, his
    // parameters (an empty value removes its row) and his additional groups.
    static void SaveClient(TbuDBConnection *C, TKlmorClient &AClient);
    static void AfterCreateClient(TbuDBConnection *C, TKlmorWizardKind AKind, qint64 AClientId);
    static qint64 CreateNewContract(TbuDBConnection *C, TKlmorWizardKind AKind, qint64 AClientId);
    // AServiceClass "T" (telephone number) or "I" (PPPoE login); the group made.
    static qint64 CreateServices(TbuDBConnection *C, TKlmorWizardKind AKind, qint64 AContractId,
                                 const QVariant &ABeginDt, const QString &AServiceClass, qint64 ATariffPackageId,
                                 qint64 AWireId);
    // Makes the contract the only row of the session's client_contracts_temp (for the forms).
    static void SetContractsTemp(TbuDBConnection *C, qint64 AContractId);

    // The legal-entity wizard's client: the client row, his requisites, his groups and his main
    // contact (inserted when there is none and a name or position is given, else rewritten).
    static bool LoadLegalClient(TbuDBConnection *C, qint64 AClientId, TKlmorLegalClient &AClient);
    static void SaveLegalClient(TbuDBConnection *C, TKlmorLegalClient &AClient);
    // The legal forms an organisation may have (all but a private person's "PH"), with remarks.
    static QList<TWizardChoice> LegalForms(TbuDBConnection *C);
    static QString LegalFormRemark(TbuDBConnection *C, qint64 AFormId);

    // The packages of the group of that name.
    static QList<TWizardChoice> TariffPackages(TbuDBConnection *C, const QString &AGroupName);
    static QList<TWizardChoice> TariffPackageGroups(TbuDBConnection *C);
    // The packages of a group by its id.
    static QList<TWizardChoice> TariffPackagesOfGroup(TbuDBConnection *C, qint64 AGroupId);
    // Free resources of a type, those reserved for the client included (AClientId 0: none).
    static QList<TWizardChoice> FreeWires(TbuDBConnection *C, const QString &AWireType, qint64 AClientId);
    // The staff position "Инженер"; -1 when there is none.
    static qint64 EngineerStuffId(TbuDBConnection *C);
    // Staff of that position (-1: all staff), short names.
    static QList<TWizardChoice> Engineers(TbuDBConnection *C, qint64 AStuffId);
    static qint64 StateByCode(TbuDBConnection *C, const QString &ACode);
    static qint64 ClientGroupByName(TbuDBConnection *C, const QString &AName);
    // The object's address and the client group named like its short name in lower case (0: none).
    static QString KnownBuildingAddress(TbuDBConnection *C, qint64 AId);
    static qint64 KnownBuildingGroup(TbuDBConnection *C, qint64 AId);
    // The reports linked to the object code of a wizard ("klmor_wzrd", "klmor_wzrd2").
    static QList<TWizardChoice> StartForms(TbuDBConnection *C, TKlmorWizardKind AKind);
};
