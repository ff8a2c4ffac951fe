#pragma once
// The search objects of the client search and the records of a go-to request: shared by the
// screens and by the search's query builder below them.

#include <QFlags>
#include <QString>

enum TbvxObjectIdSpec { oisId, oisCode, oisName, oisNone };

// An enumeration despite its name: one search object.
enum TbvxSearchFlags {
    sfClient,
    sfExportCode,
    sfAddress,
    sfClientManager,
    sfContract,
    sfServiceGroup,
    sfSrvGroupParam,
    sfPerson,
    sfContact,
    sfParam,
    sfAccount,
    sfBill,
    sfWire,
    sfWireParam,
    sfComplaint,
    sfWWWUser
};
inline constexpr int SearchFlagsCount = sfWWWUser + 1;
enum TbvxGoToFlag { gtfStrict = 1, gtfReselect = 2, gtfDblClick = 4 };
Q_DECLARE_FLAGS(TbvxGoToFlags, TbvxGoToFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TbvxGoToFlags)

// A go-to request in text form.
struct TGoToRec
{
    QString Obj;
    QString Spec;
    QString Flags;
    QString Id;
};

// A parsed go-to request.
struct TGoToObjRec
{
    TbvxSearchFlags Obj = sfClient;
    TbvxObjectIdSpec Spec = oisId;
    QString Id;
    bool clearFilters = false;
    TbvxGoToFlags flags;
};
