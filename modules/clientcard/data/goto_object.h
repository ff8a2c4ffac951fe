#pragma once
// The go-to by object code: a navigation request (object code, key kind, flags, key) decoded
// and turned into the query of one kind whose rows join the client list's result. The key
// reaches the query only as a bound value: a LIKE pattern, or a 64-bit number for the
// identifier of a numeric key column.

#include "clientcard/data/client_search.h"

#include "session/search_types.h"

// False for an object code or a key kind outside the lists.
bool DecodeGoToRec(const TGoToRec &Rec, TGoToObjRec &Out);

// The key expression of the kind for the key kind, and whether it is a number.
QString GoToKeyColumn(TbvxSearchFlags Kind, TbvxObjectIdSpec Spec, int Select = 0, bool *Numeric = nullptr);

// The client list's filters at the time of the go-to (0 = none; GroupFilterItem -1 when the
// membership combo is hidden).
struct TGoToFilters
{
    qint64 ClientGroupId = 0;
    int GroupFilterItem = -1;
    qint64 CompanyInfoId = 0;
    bool CompanyVisible = false;
    qint64 ClientStateId = 0;
    bool ClientStateVisible = false;
    qint64 ClientTypeId = 0;
    bool ClientTypeVisible = false;
    qint64 KnownBuildingId = 0;
    bool KnownBuildingVisible = false;
};

struct TGoToQuery
{
    // The block run before the query (the client kind's chain), or empty.
    QString TempQuery;
    QString Query;
    // The key and the filter ids.
    TSearchHelper Binds;
};

// False when there is nothing to look for: an empty key, or an identifier of a numeric key
// column that is not a 64-bit number.
bool BuildGoToQuery(const TGoToObjRec &Rec, const TSearchEnvironment &Env, const TGoToFilters &Filters, TGoToQuery &Out);

// The tree's whole-text match of a key: "*" and "?" as wildcards, case ignored; the pattern is
// made by the go-to's rules (runs of "*" collapsed, wrapped in "*" unless strict or wild).
QString GoToLocalPattern(const QString &Id, bool Strict);
bool GoToLocalMatch(const QString &Pattern, const QString &Text);
