/*
 * Loads and stores list types and their constant values, and reads table and column names from the
 * PostgreSQL catalogue for building lookups, all through the connection the caller passes. The
 * writes hand their statements to Committed, which commits them together or rolls back and passes
 * the error on; the reads neither commit nor roll back. A list type's code ties its row in
 * list_type_codes to its rows in list_type_code_values.
 */
#include "list_types.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

template <class F>
void Committed(TbuDBConnection *ADB, F &&AWork)
{
    try {
        ADB->Execute(QStringLiteral("savepoint bvx_list_types_work"), QVariantList{}, TbuDBQueryOptions());
        AWork();
        ADB->Commit();
    } catch (...) {
        try {
            ADB->Rollback();
        } catch (...) {
            // the first error is the one to report
        }
        throw;
    }
}

// Outer spaces are dropped and blank text becomes null, so " A " is stored as "A" and "  " as
// null.
QVariant TextOrNull(const QString &AText) { return AText.trimmed().isEmpty() ? QVariant() : QVariant(AText.trimmed()); }

} // namespace

QList<TListType> TListTypes::All(TbuDBConnection *ADB)
{
    QList<TListType> out;
    for (auto r = ADB->Select(QStringLiteral("select value_type_code, name, lk_table, lk_lkey, lk_lres, lk_filter, is_multy "
                                             "from list_type_codes order by name, value_type_code"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4),
                    r->GetAsString(5), r->GetAsInteger(6) == 1});
    return out;
}

void TListTypes::Save(TbuDBConnection *ADB, const QString &AOldCode, const TListType &AType)
{
    Committed(ADB, [&] {
        // A select, because a server function does the writing; its result is not used. A blank
        // old code goes as null, while Code and Name are passed untrimmed.
        ADB->Select(QStringLiteral("select bvx_list_types.save(:1, :2, :3, :4, :5, :6, :7, :8)"),
                    QVariantList{TextOrNull(AOldCode), AType.Code, AType.Name, TextOrNull(AType.LkTable),
                                 TextOrNull(AType.LkLkey), TextOrNull(AType.LkLres), TextOrNull(AType.LkFilter),
                                 qint64(AType.IsMulty ? 1 : 0)});
    });
}

void TListTypes::Delete(TbuDBConnection *ADB, const QString &ACode)
{
    Committed(ADB, [&] {
        ADB->Execute(QStringLiteral("delete from list_type_codes where value_type_code = :1"), QVariantList{ACode},
                     TbuDBQueryOptions());
    });
}

QStringList TListTypes::Tables(TbuDBConnection *ADB)
{
    QStringList out;
    for (auto r = ADB->Select(QStringLiteral("select upper(c.relname) from pg_class c where c.relnamespace = 'brovix'::regnamespace "
                                             "and c.relkind in ('r', 'p', 'v', 'm') order by 1"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out << r->GetAsString(0);
    return out;
}

QStringList TListTypes::Columns(TbuDBConnection *ADB, const QString &ATable)
{
    QStringList out;
    // lower() undoes the upper case that Tables returns, so ORDERS is looked up as orders.
    // Attribute numbers above zero leave out system columns, and a dropped column keeps a
    // catalogue row that has to be skipped. An unknown table gives an empty list.
    for (auto r = ADB->Select(QStringLiteral("select upper(a.attname) from pg_attribute a join pg_class c on c.oid = a.attrelid "
                                             "where c.relnamespace = 'brovix'::regnamespace and c.relname = lower(:1) "
                                             "and a.attnum > 0 and not a.attisdropped order by a.attnum"),
                              TbuDBQueryOptions(), QVariantList{ATable.trimmed()});
         !r->Eof(); r->Next())
        out << r->GetAsString(0);
    return out;
}

QList<QPair<QString, QString>> TListTypes::Values(TbuDBConnection *ADB, const QString &ACode)
{
    QList<QPair<QString, QString>> out;
    for (auto r = ADB->Select(QStringLiteral("select value, caption from list_type_code_values where value_type_code = :1 "
                                             "order by value"),
                              TbuDBQueryOptions(), QVariantList{ACode});
         !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

void TListTypes::SaveValues(TbuDBConnection *ADB, const QString &ACode, const QList<QPair<QString, QString>> &AValues)
{
    Committed(ADB, [&] {
        // The stored set is replaced as a whole: a value missing from AValues is gone afterwards,
        // and an empty list clears them all. Deleting first keeps a retained value from being
        // inserted beside its old row.
        ADB->Execute(QStringLiteral("delete from list_type_code_values where value_type_code = :1"), QVariantList{ACode},
                     TbuDBQueryOptions());
        for (const auto &[value, caption] : AValues)
            ADB->Execute(QStringLiteral("insert into list_type_code_values (value_type_code, value, caption) values (:1, :2, :3)"),
                         QVariantList{ACode, value, caption}, TbuDBQueryOptions());
    });
}

bool TListTypes::CanEdit(TbuDBConnection *ADB)
{
    // session_user is the login role, which SET ROLE does not change. Membership in brovix_admin
    // is required in either case; with it, the E right or membership in brovix_owner is enough, so
    // an owner who is not an admin gets false.
    return ADB->Select(QStringLiteral("select pg_has_role(session_user, 'brovix_admin', 'MEMBER') "
                                      "and (bvx_rights.allowed('list_type_codes', 'E') "
                                      "or pg_has_role(session_user, 'brovix_owner', 'MEMBER'))"),
                       QVariantList{})
        .toBool();
}
