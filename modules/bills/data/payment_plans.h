#pragma once
// Payment plans (payment conditions): per link (default, client group, contract, service group)
// the document type, bill group, currency, period, delays, VAT rules and currency rates the
// billing makes documents by. Reads of the links with their counts, of plans and rates; a plan
// is written with its rates and classifier links by one routine in one unit of work, and the
// database refuses a second plan with the same key. Rates are decimal text; -1 means the rate is
// not fixed and the percent applies.

#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class TbuDBConnection;

class TPaymentPlans
{
public:
    TPaymentPlans() = delete;

    struct TLink
    {
        qint64 ClientGroupId = 0, ContractId = 0, ServiceGroupId = 0;
        bool operator==(const TLink &O) const
        {
            return ClientGroupId == O.ClientGroupId && ContractId == O.ContractId && ServiceGroupId == O.ServiceGroupId;
        }
        // 0 default, 1 client group, 2 contract, 3 service group.
        int Level() const { return ServiceGroupId > 0 ? 3 : ContractId > 0 ? 2 : ClientGroupId > 0 ? 1 : 0; }
    };

    struct TLinkGroup
    {
        TLink Link;
        int Level = 0;
        QString Type, Name;
        qint64 Count = 0;
        QString DisplayName() const;
    };

    struct TRate
    {
        QString Currency, CurrencyName;
        QDate BeginDate;
        QString Rate = QStringLiteral("-1"), Percent = QStringLiteral("0"), RateOrHigh;
        bool Fixed() const { return Rate != QStringLiteral("-1"); }
    };

    struct TPlan
    {
        qint64 Id = 0;
        TLink Link;
        QString LinkType, LinkName; // of the link group
        int LinkLevel = 0;
        qint64 BillGroupId = 0, DocTypeId = 0, PayDelayDayGroupId = 0, OffDelayDayGroupId = 0, CompanyInfoId = 0,
               BindToPayment = -1; // -1 none
        QString Name, AccountType, Currency, Period = QStringLiteral("MM"), DelayType, PayDelayPeriod, OffDelayPeriod,
                PaymentType, Remark, RateDateType = QStringLiteral("O"), IsAutoPayment, StopOnCurrNotFound, ServiceClass,
                OperCode = QStringLiteral("<all>");
        qint64 PayDelay = -1, OffDelay = -1, SrvDocNo = 0; // -1 / 0 none
        bool NdsUsage = false, FixBegEndDt = false, NeedBetGroup = false, NdsOnTotal = false, NoRegAccount = false,
             SearchPrepaid = false, CheckSrvPeriod = false, GroupBePeriod = false, SkipGeneration = false, GroupSg = true,
             CheckContractClassifier = false;
        // Shown names of the lookups.
        QString BillGroupName, DocTypeName, CurrencyName, PeriodName, AccountTypeName, PaymentTypeName, OperName;
        bool BaseDocType = true;
    };

    struct TChoice
    {
        QString Code, Name;
        bool Flag = false; // doc types: a base type; account types: a debit category
    };

    static QList<TChoice> Periods();      // "DD" "День" ...
    static QList<TChoice> DelayPeriods(); // "DD" "дней" ...
    static QList<TChoice> ThreeState();   // "" "(по умолчанию)", "1" "Да", "0" "Нет"
    static QString PeriodName(const QString &ACode);

    // The links of the existing plans, plus AChosen (with count 0 when it has none).
    static QList<TLinkGroup> LinkGroups(TbuDBConnection *ADB, const TLink &AChosen);
    // The plans of a link, or all with a null link pointer.
    static QList<TPlan> Plans(TbuDBConnection *ADB, const TLink *ALink);
    static TPlan Load(TbuDBConnection *ADB, qint64 AId);
    static QList<TRate> Rates(TbuDBConnection *ADB, qint64 APlanId);
    static QList<qint64> ClassifierIds(TbuDBConnection *ADB, qint64 APlanId);

    // The choices of the editor's combos: code (or id as text) and name.
    enum TList { lDocTypes, lBillGroups, lCurrencies, lAccountTypes, lPaymentTypes, lDayGroups, lServiceClasses,
                 lOperators, lRateDateTypes, lBindToPayments, lCompanyInfo };
    static QList<TChoice> Choices(TbuDBConnection *ADB, TList AList);

    // Writes the plan and exactly these rates (and, unless null, these classifier links) in one
    // unit of work; a duplicate key is refused with the database's message. Returns the id.
    // AAlsoInUnit (given the plan's id) writes what an editor keeps of its own, such as the
    // classifier page's links, in the same unit.
    static qint64 Save(TbuDBConnection *ADB, const TPlan &APlan, const QList<TRate> &ARates, const QList<qint64> *AClassifiers,
                       const std::function<void(qint64)> &AAlsoInUnit = {});
    static void Delete(TbuDBConnection *ADB, qint64 AId);

    // The refusal of a rate row, empty when it may be posted.
    static QString RateRefusal(bool AFixed, const QString &ARate);
    // "Перейти к" and the level's noun; empty for the default level.
    static QString GoToCaption(int ALevel);
};
