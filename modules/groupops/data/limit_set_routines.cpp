// Limit sets (see the header).
#include "groupops/data/limit_set_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QVariant>

#include <functional>

namespace {

// Dates travel as ISO text and are cast in the statements; an invalid date becomes null, which
// means an open end in a set and "no filter" in a search.
QVariant Day(const QDate &D) { return D.isValid() ? QVariant(D.toString(Qt::ISODate)) : QVariant(); }
// The same for a point in time, to the second: milliseconds are dropped.
QVariant Ts(const QDateTime &D)
{
    return D.isValid() ? QVariant(D.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant();
}
// Looks at the first ten characters only, so a time after the date does no harm. An empty text
// gives an invalid date.
QDate ToDay(const QString &S) { return QDate::fromString(S.left(10), Qt::ISODate); }
// The pattern must match the to_char format in kSetColumns exactly; any other text, an empty one
// included, gives an invalid time.
QDateTime ToTime(const QString &S) { return QDateTime::fromString(S, QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Shared by Sets and Set, which add their own conditions. ReadSet takes the columns by position,
// so the two must change together. Nulls are replaced by 0 or an empty text here, and the dates
// are formatted on the server so that the result does not depend on session settings.
const QString kSetColumns = QStringLiteral(
    "select limit_set_id, root_limit_set_id, coalesce(prev_limit_set_id, 0), coalesce(creator, 0), row_status, name,"
    " coalesce(to_char(begin_dt, 'YYYY-MM-DD'), ''), coalesce(to_char(end_dt, 'YYYY-MM-DD'), ''),"
    " coalesce(to_char(from_dt, 'YYYY-MM-DD HH24:MI:SS'), ''), coalesce(to_char(till_dt, 'YYYY-MM-DD HH24:MI:SS'), '')"
    "  from limit_sets_view");

// Reads the current row without moving the cursor. The status is trimmed so that padding does not
// get in the way of comparing it with codes such as PUB.
TLimitSetRow ReadSet(TbuDBRecords *R)
{
    TLimitSetRow s;
    s.Id = R->GetAsInteger(0);
    s.RootId = R->GetAsInteger(1);
    s.PrevId = R->GetAsInteger(2);
    s.Creator = R->GetAsInteger(3);
    s.RowStatus = R->GetAsString(4).trimmed();
    s.Name = R->GetAsString(5);
    s.BeginDt = ToDay(R->GetAsString(6));
    s.EndDt = ToDay(R->GetAsString(7));
    s.FromDt = ToTime(R->GetAsString(8));
    s.TillDt = ToTime(R->GetAsString(9));
    return s;
}

// Runs the work in a transaction of its own when none is open, and commits it. Inside a caller's
// transaction it neither commits nor rolls back, so the caller decides about the whole.
void OwnCommit(TbuDBConnection *ADB, const std::function<void()> &AWork)
{
    // Must be read before the work starts, since afterwards a transaction is open in both cases.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        AWork();
        if (own)
            ADB->Commit();
    } catch (...) {
        if (own) {
            // An error of the rollback itself is swallowed, so that the caller gets the exception
            // that caused it and not the one that followed.
            try {
                if (ADB->InTransaction() || ADB->InWriteTransaction())
                    ADB->Rollback();
            } catch (const std::exception &) {
            }
        }
        throw;
    }
}

} // namespace

// Each filter switches itself off: false for the first, a null date for the other two. The
// validity days count at both ends, while till_dt is excluded: when one version ends at 12:00:00
// and the next begins then, only the later one matches 12:00:00. An access time also limits the
// list to PUB rows. The order puts the root set first in its family, because false sorts before
// true.
QList<TLimitSetRow> TLimitSetRoutines::Sets(TbuDBConnection *ADB, bool APublicOnly, const QDate &AStateDate,
                                            const QDateTime &AAccessDate)
{
    QList<TLimitSetRow> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        kSetColumns
            + QStringLiteral(" where (not cast(:1 as boolean) or row_status = 'PUB')"
                             "   and (cast(:2 as date) is null or (coalesce(begin_dt, '-infinity') <= cast(:2 as date)"
                             "        and coalesce(end_dt, 'infinity') >= cast(:2 as date)))"
                             "   and (cast(:3 as timestamp) is null or (row_status = 'PUB'"
                             "        and from_dt <= cast(:3 as timestamp) and coalesce(till_dt, 'infinity') > cast(:3 as timestamp)))"
                             " order by root_limit_set_id, limit_set_id <> root_limit_set_id, limit_set_id"),
        TbuDBQueryOptions(),
        QVariantList{APublicOnly ? QStringLiteral("true") : QStringLiteral("false"), Day(AStateDate), Ts(AAccessDate)});
    for (; !r->Eof(); r->Next())
        out << ReadSet(r.get());
    return out;
}

// Returns false when there is no such set and leaves ARow as it was.
bool TLimitSetRoutines::Set(TbuDBConnection *ADB, qint64 AId, TLimitSetRow &ARow)
{
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(kSetColumns + QStringLiteral(" where limit_set_id = cast(:1 as bigint)"), TbuDBQueryOptions(),
                    QVariantList{AId});
    if (r->Eof())
        return false;
    ARow = ReadSet(r.get());
    return true;
}

// The mode only decides where the limit ids come from, limits_e or limits_active; the details are
// read from limits in both cases.
QList<TLimitRow> TLimitSetRoutines::Limits(TbuDBConnection *ADB, qint64 ASetId, bool AEditMode)
{
    QList<TLimitRow> out;
    // A set that has not been saved yet has no limits, so no query is made.
    if (ASetId <= 0)
        return out;
    const QString ids = AEditMode
                            ? QStringLiteral("select limit_id from limits_e where limit_set_id = cast(:1 as bigint)")
                            : QStringLiteral("select limit_id from limits_active where limit_set_id = cast(:1 as bigint)");
    // A limit whose entity or unit has no name is still listed, with the code in place of the
    // name. The order refers to columns 3 and 2, the name and then the code, so moving columns in
    // the select list changes the sorting.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select l.limit_id, l.entity, coalesce(e.name, l.entity), l.units, coalesce(u.name, l.units),"
                       " coalesce(l.value::text, '')"
                       "  from limits l left join limit_entities e on e.entity = l.entity"
                       "  left join limit_units u on u.units = l.units"
                       " where l.limit_id in (")
            + ids + QStringLiteral(") order by 3, 2"),
        TbuDBQueryOptions(), QVariantList{ASetId});
    for (; !r->Eof(); r->Next())
        out << TLimitRow{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4),
                         r->GetAsString(5)};
    return out;
}

// Rows for entering limits: each entity that has units to choose from, plus those that already
// have a limit in the set. An entity without a limit comes with LimitId 0 and empty units, which
// WriteLimitSet skips until a unit is filled in. The set is compared in the join and not in the
// where clause, as otherwise these entities would drop out.
QList<TLimitRow> TLimitSetRoutines::EntryRows(TbuDBConnection *ADB, qint64 ASetId)
{
    QList<TLimitRow> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select coalesce(l.limit_id, 0), e.entity, e.name, coalesce(l.units, ''), coalesce(u.name, ''),"
                       " coalesce(l.value::text, '')"
                       "  from limit_entities e"
                       "  left join limits l on l.entity = e.entity and l.limit_set_id = cast(:1 as bigint)"
                       "  left join limit_units u on u.units = l.units"
                       " where exists (select 1 from limit_entity_units eu where eu.entity = e.entity)"
                       "    or l.limit_id is not null"
                       " order by e.name, e.entity"),
        TbuDBQueryOptions(), QVariantList{ASetId});
    for (; !r->Eof(); r->Next())
        out << TLimitRow{r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4),
                         r->GetAsString(5)};
    return out;
}

// The units as pairs of code and name, by entity and sorted by name. An entity without units has
// no entry, so look it up with value() rather than expect a key.
QMap<QString, QList<QPair<QString, QString>>> TLimitSetRoutines::EntityUnits(TbuDBConnection *ADB)
{
    QMap<QString, QList<QPair<QString, QString>>> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select eu.entity, eu.units, u.name from limit_entity_units eu"
                       "  join limit_units u on u.units = eu.units order by eu.entity, u.name, eu.units"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out[r->GetAsString(0)] << qMakePair(r->GetAsString(1), r->GetAsString(2));
    return out;
}

namespace {

// A versioning block of the set with its out id.
qint64 RunBlock(TbuDBConnection *ADB, const QString &ABlock, qint64 AId)
{
    // The bind names must be those used in the block, and the block must set o_limit_set_id. The
    // out bind starts as a 64-bit 0, which also gives it its type.
    TbuBindVariables b;
    b.Add(QStringLiteral("p_limit_set_id"), QVariant(AId));
    b.Add(QStringLiteral("o_limit_set_id"), QVariant(qint64(0)), btOut);
    ADB->Execute(ABlock, TbuDBQueryOptions(), &b);
    return b.GetByName(QStringLiteral("o_limit_set_id"))->AsVariant().toLongLong();
}

} // namespace

// Both procedures take the set and return the id of the resulting one; AFixup picks which is run.
// Nothing is committed here, so the copy lasts only if the caller commits.
qint64 TLimitSetRoutines::CopyLimitSet(TbuDBConnection *ADB, qint64 AId, bool AFixup)
{
    return RunBlock(ADB,
                    AFixup ? QStringLiteral("begin fixup_limit_set(:p_limit_set_id, :o_limit_set_id); end;")
                           : QStringLiteral("begin update_limit_set(:p_limit_set_id, :o_limit_set_id); end;"),
                    AId);
}

// Wraps WriteLimitSet in a savepoint. If a transaction is started here it stays open after success
// and after failure alike, and the caller has to end it.
qint64 TLimitSetRoutines::SaveLimitSet(TbuDBConnection *ADB, qint64 AId, const QString &AName, const QDate &ABeginDt,
                                       const QDate &AEndDt, const QList<TLimitRow> &ARows)
{
    // A failed save takes back what it wrote and leaves the caller's work (the copy) as it was.
    if (!ADB->InTransaction())
        ADB->StartTransaction();
    ADB->Execute(QStringLiteral("savepoint limit_set_save"), QVariantList{}, TbuDBQueryOptions());
    try {
        const qint64 id = WriteLimitSet(ADB, AId, AName, ABeginDt, AEndDt, ARows);
        // Drops the savepoint but keeps the writes as part of the transaction.
        ADB->Execute(QStringLiteral("release savepoint limit_set_save"), QVariantList{}, TbuDBQueryOptions());
        return id;
    } catch (...) {
        // After a failed statement PostgreSQL refuses further ones until the rollback to the
        // savepoint, so this also makes the caller's transaction usable again. Should it fail, the
        // first error is still the one reported.
        try {
            ADB->Execute(QStringLiteral("rollback to savepoint limit_set_save"), QVariantList{}, TbuDBQueryOptions());
        } catch (const std::exception &) {
        }
        throw;
    }
}

qint64 TLimitSetRoutines::WriteLimitSet(TbuDBConnection *ADB, qint64 AId, const QString &AName, const QDate &ABeginDt,
                                        const QDate &AEndDt, const QList<TLimitRow> &ARows)
{
    // Checked before the first write, so a missing name costs no sequence value. Trimming serves
    // the test only; the name is stored as given.
    if (AName.trimmed().isEmpty())
        throw Exception(QStringLiteral("Укажите название набора"));
    qint64 id = AId;
    if (id <= 0) {
        // The id is fetched before the insert because it fills two columns: a new set is its own
        // root.
        id = ADB->Select(QStringLiteral("select nextval('limit_sets_seq')"), QVariantList{}).toLongLong();
        ADB->Execute(QStringLiteral("insert into limit_sets_e (limit_set_id, root_limit_set_id, name, begin_dt, end_dt,"
                                    " creator) values (cast(:1 as bigint), cast(:1 as bigint), :2, cast(:3 as timestamp),"
                                    " cast(:4 as timestamp), bvx_current_personal_id())"),
                     QVariantList{id, AName, Day(ABeginDt), Day(AEndDt)}, TbuDBQueryOptions());
    } else
        ADB->Execute(QStringLiteral("update limit_sets_e set name = :2, begin_dt = cast(:3 as timestamp),"
                                    " end_dt = cast(:4 as timestamp) where limit_set_id = cast(:1 as bigint)"),
                     QVariantList{id, AName, Day(ABeginDt), Day(AEndDt)}, TbuDBQueryOptions());
    // Units and LimitId together decide what happens to a row. With units, a LimitId above 0
    // updates that limit and 0 inserts one; without units, a LimitId above 0 deletes it and 0 does
    // nothing. Limits that are not in ARows stay as they are, so a removed limit must be passed
    // with empty units. An empty value is written as null, since an empty text cannot be cast to
    // numeric.
    for (const TLimitRow &l : ARows) {
        if (l.Units.isEmpty()) {
            if (l.LimitId > 0)
                ADB->Execute(QStringLiteral("delete from limits_e where limit_id = cast(:1 as bigint)"),
                             QVariantList{l.LimitId}, TbuDBQueryOptions());
        } else if (l.LimitId > 0)
            ADB->Execute(QStringLiteral("update limits_e set units = :2, value = cast(:3 as numeric)"
                                        " where limit_id = cast(:1 as bigint) and limit_set_id = cast(:4 as bigint)"),
                         QVariantList{l.LimitId, l.Units, l.Value.isEmpty() ? QVariant() : QVariant(l.Value), id},
                         TbuDBQueryOptions());
        else
            ADB->Execute(QStringLiteral("insert into limits_e (limit_set_id, entity, units, value)"
                                        " values (cast(:1 as bigint), :2, :3, cast(:4 as numeric))"),
                         QVariantList{id, l.Entity, l.Units, l.Value.isEmpty() ? QVariant() : QVariant(l.Value)},
                         TbuDBQueryOptions());
    }
    return id;
}

// Commits by itself unless the caller has a transaction open. The result is the id the procedure
// hands back, or 0 if it hands back none.
qint64 TLimitSetRoutines::DeleteLimitSet(TbuDBConnection *ADB, qint64 AId)
{
    qint64 prev = 0;
    // The work returns nothing, so the id comes out through the captured variable.
    OwnCommit(ADB, [&] {
        prev = RunBlock(ADB, QStringLiteral("begin delete_limit_set(:p_limit_set_id, :o_limit_set_id); end;"), AId);
    });
    return prev;
}

// The transaction is handled as in DeleteLimitSet. The procedure has no out parameter, which is
// why RunBlock is not used here.
void TLimitSetRoutines::PublishLimitSet(TbuDBConnection *ADB, qint64 AId)
{
    OwnCommit(ADB, [&] {
        TbuBindVariables b;
        b.Add(QStringLiteral("p_limit_set_id"), QVariant(AId));
        ADB->Execute(QStringLiteral("begin publish_limit_set(:p_limit_set_id); end;"), TbuDBQueryOptions(), &b);
    });
}
