// The outer parent groups (see the header).
#include "contracts/data/outer_sgroup_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "session/session_db_helpers.h"

#include <QDateTime>

namespace {

// Loads the links of one service group from outer_sgroups and writes an edited list of them back.
// Dates cross the database boundary through two helpers, since a TOuterSGLink holds 0 where the
// column holds null: DateOf turns null into 0 on reading and DateParam turns 0 back into null on
// writing. Links returns each link with its database id and Modified false; Save then relies on
// those two fields to choose between skipping, updating and inserting.
TDateTime DateOf(const QVariant &V)
{
    return V.isNull() || !V.isValid() ? 0 : QDateTimeToDateTime(V.toDateTime());
}

// A negative value is bound as null just like 0, so an open end is stored as null and not as a
// real day.
QVariant DateParam(TDateTime D)
{
    return D <= 0 ? QVariant() : QVariant(DateTimeToQDateTime(D));
}

} // namespace

QList<TOuterSGLink> TOuterSGroupRoutines::Links(qint64 AServiceGroupId) const
{
    QList<TOuterSGLink> out;
    TbuBindVariables b;
    b.Add(ftuInt64, u"sg"_qs, btIn)->SetAsVariant(AServiceGroupId);
    auto rows = FDB->Select(
        u"select os.outer_sg_id, os.par_service_group_id, bvx_client_fmt.c_cc_sg_name(os.par_service_group_id), "
        "os.begin_dt, os.end_dt, os.from_dt, os.till_dt, os.changer_name "
        "from outer_sgroups os where os.service_group_id = :sg order by os.begin_dt, os.outer_sg_id"_qs,
        {}, &b);
    for (; !rows->Eof(); rows->Next()) {
        TOuterSGLink l;
        l.Id = rows->GetAsInteger(0);
        l.ParServiceGroupId = rows->GetAsInteger(1);
        l.ParName = rows->GetAsString(2);
        l.BeginDt = DateOf(rows->GetAsVariant(3));
        l.EndDt = DateOf(rows->GetAsVariant(4));
        // The validity of the row and its changer are for display: Save writes neither, so edits
        // to these three fields are lost.
        l.FromDt = DateOf(rows->GetAsVariant(5));
        l.TillDt = DateOf(rows->GetAsVariant(6));
        l.ChangerName = rows->GetAsString(7);
        out << l;
    }
    return out;
}

void TOuterSGroupRoutines::Save(qint64 AServiceGroupId, QList<TOuterSGLink> &ALinks, const QList<qint64> &ADeleted,
                                bool AAutoCommit) const
{
    TbuDBConnection *c = FDB;
    auto work = [&] {
        // Deletions go first, so a link that replaces a deleted one never stands beside it in the
        // table.
        for (qint64 id : ADeleted) {
            TbuBindVariables b;
            b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(id);
            c->Execute(u"delete from outer_sgroups where outer_sg_id = :id"_qs, {}, &b);
        }
        for (TOuterSGLink &l : ALinks) {
            // Id 12 with Modified false is skipped, Id 12 with Modified true is updated, and Id 0
            // is inserted even when Modified is false.
            if (!l.Modified && l.Id > 0)
                continue;
            TbuBindVariables b;
            b.Add(ftuInt64, u"sg"_qs, btIn)->SetAsVariant(AServiceGroupId);
            b.Add(ftuInt64, u"par"_qs, btIn)->SetAsVariant(l.ParServiceGroupId);
            b.Add(ftuDateTime, u"b"_qs, btIn)->SetAsVariant(DateParam(l.BeginDt));
            b.Add(ftuDateTime, u"e"_qs, btIn)->SetAsVariant(DateParam(l.EndDt));
            if (l.Id > 0) {
                b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(l.Id);
                c->Execute(u"update outer_sgroups set service_group_id = :sg, par_service_group_id = :par, "
                           "begin_dt = :b, end_dt = :e where outer_sg_id = :id"_qs,
                           {}, &b);
            } else {
                const qint64 id = c->GetNextSequence(u"outer_sgroups_seq"_qs);
                b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(id);
                c->Execute(u"insert into outer_sgroups (outer_sg_id, service_group_id, par_service_group_id, begin_dt, end_dt) "
                           "values (:id, :sg, :par, :b, :e)"_qs,
                           {}, &b);
                // The caller's list keeps the new id, so a later Save of the same link updates the
                // row and does not insert it twice.
                l.Id = id;
            }
        }
    };
    if (AAutoCommit)
        InOwnUnitOfWork(c, work);
    else
        work();
}

QString TOuterSGroupRoutines::GroupName(qint64 AServiceGroupId) const
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"sg_id"_qs, btIn)->SetAsVariant(AServiceGroupId);
    auto rows = FDB->Select(u"select bvx_client_fmt.c_cc_sg_name(:sg_id) from dual"_qs, {}, &b);
    return rows->Eof() ? QString() : rows->GetAsString(0);
}
