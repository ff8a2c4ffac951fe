// The web registrations and the quarantined logins (see the header).
#include "voip/data/web_login_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

// Runs Select and then ends the transaction the query may have opened, but only when none was open
// before; a caller's transaction stays as it was. Rolling back is enough, since Select only reads.
// Select must return finished values, because its result is handed on after the rollback.
template <typename F>
auto Read(TbuDBConnection *DB, F &&Select) -> decltype(Select())
{
    const bool own = !DB->InTransaction();
    try {
        auto r = Select();
        if (own && DB->InTransaction())
            DB->Rollback();
        return r;
    } catch (...) {
        if (own && DB->InTransaction())
            DB->Rollback();
        throw;
    }
}

// Executes one statement that takes the id as its only parameter. It commits only when no
// transaction was open at the start; otherwise the commit or rollback is left to the caller, who
// also gets the exception.
void Run(TbuDBConnection *DB, const QString &Sql, qint64 Id)
{
    const bool own = !DB->InTransaction();
    try {
        DB->Execute(Sql, QVariantList{Id}, {});
        if (own)
            DB->Commit();
    } catch (...) {
        if (own && DB->InTransaction())
            DB->Rollback();
        throw;
    }
}

// Must match the to_char mask in the selects below, or Dt yields invalid dates.
const QString kDt = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString Text(const TbuDBRecords &R, int C)
{
    return R.IsNull(C) ? QString() : R.GetAsWString(C);
}

// NULL becomes 0, so the lists cannot tell it from a stored 0.
qint64 Int(const TbuDBRecords &R, int C)
{
    return R.IsNull(C) ? 0 : R.GetAsInteger(C);
}

QDateTime Dt(const TbuDBRecords &R, int C)
{
    return R.IsNull(C) ? QDateTime() : QDateTime::fromString(R.GetAsWString(C), kDt);
}

} // namespace

QList<TPendingReg> TWebLoginRoutines::PendingRegs(TbuDBConnection *DB)
{
    return Read(DB, [&] {
        QList<TPendingReg> list;
        // The values follow the field order of TPendingReg, not that of the select: the state,
        // column 6, goes before the two dates.
        for (auto r = DB->Select(QStringLiteral("select www_user_id, login, email, to_char(from_dt, 'YYYY-MM-DD HH24:MI:SS'), "
                                                "to_char(till_dt, 'YYYY-MM-DD HH24:MI:SS'), state_code, state "
                                                "from zntrs_pending_reg order by from_dt, login"),
                                 {}, QVariantList{});
             !r->Eof(); r->Next())
            list.append({Int(*r, 0), Text(*r, 1), Text(*r, 2), Text(*r, 6), Dt(*r, 3), Dt(*r, 4), Int(*r, 5)});
        return list;
    });
}

QList<TQuarantineLogin> TWebLoginRoutines::Quarantine(TbuDBConnection *DB)
{
    return Read(DB, [&] {
        QList<TQuarantineLogin> list;
        for (auto r = DB->Select(QStringLiteral("select client_id, www_user_id, client_name, fio, login, mail, "
                                                "to_char(delete_mark_dt, 'YYYY-MM-DD HH24:MI:SS') "
                                                "from zntrs_login_quarantine order by client_name, login"),
                                 {}, QVariantList{});
             !r->Eof(); r->Next())
            list.append({Int(*r, 0), Int(*r, 1), Text(*r, 2), Text(*r, 3), Text(*r, 4), Text(*r, 5), Dt(*r, 6)});
        return list;
    });
}

void TWebLoginRoutines::DeletePendingReg(TbuDBConnection *DB, qint64 WwwUserId)
{
    Run(DB, QStringLiteral("call zntrs_delete_pending_reg(cast(:1 as bigint))"), WwwUserId);
}

void TWebLoginRoutines::DeleteQuarantineLogin(TbuDBConnection *DB, qint64 WwwUserId)
{
    Run(DB, QStringLiteral("call zntrs_delete_quarantine_login(cast(:1 as bigint))"), WwwUserId);
}

// Takes the client's id, where the two deletes above take the web user's.
void TWebLoginRoutines::RestoreClient(TbuDBConnection *DB, qint64 ClientId)
{
    Run(DB, QStringLiteral("call zntrs_restore_client(cast(:1 as bigint))"), ClientId);
}
