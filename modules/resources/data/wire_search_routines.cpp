// The choice lists of the resource search window (see the header).
#include "resources/data/wire_search_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <memory>

// Fills the choice lists of the search window, one query per list, sorted by name. Sub-types and
// service classes are read whole, while sources and types can be narrowed to a service class. In
// TWireChoice the value is a number for sub-types and sources but a text code for classes, so the
// reader of Id must know which list it came from.
QList<TWireChoice> TWireSearchRoutines::SubTypes(TbuDBConnection *ADB)
{
    QList<TWireChoice> list;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select wire_subtype_id, name from wire_subtypes order by name"), TbuDBQueryOptions(),
        QVariantList{});
    for (; !r->Eof(); r->Next())
        list << TWireChoice{r->GetAsString(1), r->GetAsInteger(0)};
    return list;
}

QList<TWireChoice> TWireSearchRoutines::ServiceClasses(TbuDBConnection *ADB)
{
    QList<TWireChoice> list;
    // Classes without wire_types are left out: Types looks its types up in that column and would
    // find none for them.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select service_class, name from service_classes where wire_types is not null order by name"),
        TbuDBQueryOptions(), QVariantList{});
    // The trimmed code is the value that Sources and Types take as ServiceClass.
    for (; !r->Eof(); r->Next())
        list << TWireChoice{r->GetAsString(1), r->GetAsString(0).trimmed()};
    return list;
}

QList<TWireChoice> TWireSearchRoutines::Sources(TbuDBConnection *ADB, const QString &ServiceClass)
{
    QList<TWireChoice> list;
    // A null or empty class makes the first half true and so lists all sources; :1 appears twice
    // but is bound once.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select source_id, name from sources where (coalesce(:1, '') = '' or service_class = :1) order by name"),
        TbuDBQueryOptions(), QVariantList{ServiceClass});
    for (; !r->Eof(); r->Next())
        list << TWireChoice{r->GetAsString(1), r->GetAsInteger(0)};
    return list;
}

QList<TWireSearchType> TWireSearchRoutines::Types(TbuDBConnection *ADB, const QString &ServiceClass)
{
    QList<TWireSearchType> list;
    // strpos gives the position of the type's code within the class's wire_types, or 0 when it is
    // not there. An unknown class gives null, which is not greater than 0, so the list comes back
    // empty.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select t.wire_type, t.name, t.can_gen_pincode from wire_types t"
                       " where coalesce(:1, '') = '' or strpos((select c.wire_types from service_classes c where c.service_class = :1),"
                       " t.wire_type) > 0 order by t.name"),
        TbuDBQueryOptions(), QVariantList{ServiceClass});
    // The code comes first here and the name second, the reverse of the TWireChoice lists.
    for (; !r->Eof(); r->Next())
        list << TWireSearchType{r->GetAsString(0).trimmed(), r->GetAsString(1), r->GetAsInteger(2) != 0};
    return list;
}
