#pragma once
// The client search: one SQL text per search, one sub-query per selected kind of object (and
// per variant of a kind), joined by UNION, every one returning the columns of search_result.
//
// The typed text never enters the SQL text: it becomes a LIKE pattern bound as :search (and a
// number bound as :id for the search by identifier); the filters bind their ids. Only digits
// that were checked to be digits, or an address the IPv4 parser accepted, are written into the
// text of the range sub-query, and the administrators' stored custom filter is run as stored.

#include "clientcard/data/client_base_codes.h"

#include "base/bind_variables.h"
#include "session/search_types.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

// The kinds (TbvxSearchFlags of session/search_types.h) stand in the order of the UNION, of the
// frame's kind actions and of the object codes.
inline constexpr int SearchKindCount = SearchFlagsCount;

struct TSearchKindInfo
{
    TbvxSearchFlags Kind;
    const char *ObjCode;    // navigation code ("c", "ec", ...)
    QChar RowCode;          // the tbl column of the kind's rows
    const char *ActionName; // acByClient, ...
    const char *Caption;
    const char *SettingsKey;
};
const std::array<TSearchKindInfo, SearchKindCount> &SearchKinds();
const TSearchKindInfo &SearchKindInfo(TbvxSearchFlags Kind);
// The kind of an object code (exact, as typed); false for a code outside the list.
bool SearchKindByObjCode(const QString &Code, TbvxSearchFlags &Kind);
// "CEAMTSsNFRaBWwtc"
QString SearchRowCodes();


// What the search needs to know of the schema and the user's rights; the frame fills it from the
// data module, tests set it directly.
struct TSearchEnvironment
{
    // Reference names of the clients table and the additional group memberships.
    QString ClientsTable = QStringLiteral("clients");
    QString GroupsBelongsTable = QStringLiteral("clients_groups_belongs");
    bool ViewLegalAddress = true;
    bool ViewPostalAddress = true;
    // The field is present and the right allows it.
    bool ViewDeliveryAddress = true;
    // The view right on pincodes: without it resources of PIN-card types are not searched.
    bool ViewPinCodes = true;
    // The www_users container has www_user_id (the search by identifier may use it).
    bool WWWUserIdField = true;
    // The stored condition of a custom filter; empty when there is no such filter.
    std::function<QString(qint64 FilterID)> CustomFilterCondition;
};

// The columns of one sub-query of the search's union; unset ones take the client's values or the
// common defaults. The go-to's queries give the id as text.
struct TSearchColumns
{
    QString Tbl, Id, Name, Code;
    QString ClientName = QStringLiteral("c.name");
    QString ClientCode = QStringLiteral("c.code");
    QString ClientId = QStringLiteral("c.client_id");
    QString ContractId = QStringLiteral("0");
    QString ServiceGroupId = QStringLiteral("0");
    QString BeginDt = QStringLiteral("cast(null as timestamp)");
    QString EndDt = QStringLiteral("cast(null as timestamp)");
    QString WireId = QStringLiteral("cast(null as bigint)");
    QString PrevClientId = QStringLiteral("0");
    QString Highlight = QStringLiteral("0");
    bool IdAsText = false;

    QString Select() const;
};

class TSearchHelper
{
public:
    TSearchHelper();
    ~TSearchHelper();
    TSearchHelper(const TSearchHelper &) = delete;
    TSearchHelper &operator=(const TSearchHelper &) = delete;

    TbuBindVariables *BindVariables() const { return FBindVariables.get(); }
    QString Mask;
    // The typed text when it reads as a phone number (bound as :phone), else empty.
    QString PhoneText;
    QString GroupFilterFrom, GroupFilterWhere, CompanyFilterWhere, ClientStateFilterWhere, ClientTypeFilterWhere,
        KnownBuildingFilterWhere, CustomFilterWhere;
    qint64 SearchByID = 0;
    QString Query;
    QString TempQuery;
    int RowsCountUsage = 0;
    int ActionCount = 0;

    TSearchEnvironment Env;
    // The kind's action is visible and ticked.
    std::function<bool(TbvxSearchFlags Kind)> OnCanAction;
    bool CanAction(TbvxSearchFlags Kind) const { return OnCanAction && OnCanAction(Kind); }

    // Sets Mask, and SearchByID when DebugEnabled and the text ends with ".".
    void CheckSearchString(const QString &SearchString, bool DebugEnabled);

    // The filters from the frame's current values (0 = none) and the visibility of their
    // controls. GroupFilterItem: the membership combo's item (0 all, 1 main, 2 additional),
    // -1 when the combo is hidden.
    void MakeFilterByGroupsDef(qint64 ClientGroupId, int GroupFilterItem);
    void MakeFilterByCompany(qint64 CompanyInfoId, bool Visible);
    void MakeFilterByClientState(qint64 ClientStateId, bool Visible);
    void MakeFilterByClientType(qint64 ClientTypeId, bool Visible);
    void MakeFilterByKnownBuilding(qint64 KnownBuildingID, bool Visible);
    void MakeFilterByCustomFilter(qint64 CustomFilterID, bool Visible);
    QString AllFiltersWhere() const;

    void CheckByClient(bool NeedTree);
    void CheckByByExportCode();
    void CheckByAddress();
    void CheckByClientManager();
    void CheckByContract(const QString &SearchString);
    void CheckByServiceGroups();
    void CheckBySrvGroupParams();
    void CheckByPersons();
    void CheckByContacts();
    void CheckByParams();
    void CheckByWires(const QString &SearchString);
    void CheckByWireParams();
    void CheckByAccounts();
    void CheckByBills();
    void CheckByComplaint();
    void CheckByWWWUser();
    // Every kind in the order of a search run (client with NeedTree, then the others).
    void CheckAll(const QString &SearchString, bool NeedTree);

    // Binds the pattern (and the limit) and resolves the placeholders of both texts.
    void PrepareQuery();

private:
    using TColumns = TSearchColumns;
    void AddSubQuery(const TColumns &Cols, const QString &From, const QString &Where);
    QString WithId(const QString &Condition, const QString &IdColumn) const;
    QString PhoneCondition(const QString &Column) const;
    QString PinCodeFrom() const;
    QString PinCodeWhere() const;

    std::unique_ptr<TbuBindVariables> FBindVariables;
};

// Digits with "+", "-", "(", ")" and spaces only, and at least five digits.
bool PhoneLikeSearchText(const QString &Trimmed);

// The trimmed text's range search of resources: "D" and the digits, "I" and the address as a
// call of ip_to_num, or false when the text is neither.
bool WireRangeSearchValue(const QString &Trimmed, QChar &SearchType, QString &Value);
