/*
 * Keeps one work date for the program in a static date-time, where 0 means none, and answers "now"
 * from it or, failing that, from the clock. Setting it stores the value before sending it, so the
 * program follows it even when no connection can take it. Cells get there through the NowFunc
 * pointer, which the hook functions switch.
 */
#include "session/work_date.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "session/session.h"

#include <QDateTime>

#include <cmath>

namespace {

TDateTime gWorkDate = 0;

TDateTime clockNow()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

} // namespace

TDateTime WorkDateTime()
{
    return gWorkDate != 0 ? gWorkDate : clockNow();
}

TDateTime WorkDate()
{
    const TDateTime day = std::trunc(gWorkDate);
    return day != 0 ? day : std::trunc(clockNow());
}

QVariant GetVarDateTime()
{
    if (gWorkDate == 0)
        return QVariant();
    return QVariant(DateTimeToQDateTime(gWorkDate));
}

bool IsCustomWorkDate()
{
    return gWorkDate != 0;
}

void SetCustomWorkDate(TDateTime ACustomWorkDateTime, TBrovixConnection *ASession)
{
    gWorkDate = ACustomWorkDateTime;
    SendWorkDate(ASession);
}

void SendWorkDate(TBrovixConnection *ASession)
{
    TbuDBConnection *db = ASession ? ASession->DB() : nullptr;
    if (!db || !db->Connected() || !db->DBMetainfo()
        || !db->DBMetainfo()->IsFunctionExists(QStringLiteral("bvx_session.set_work_date")))
        return;
    // A session setting changed in a transaction that rolls back goes back with it.
    const TbuDBQueryOptions options = db->InTransaction() ? TbuDBQueryOptions() : TbuDBQueryOptions(qoAutoCommit);
    // The cleared case binds a null typed as a date-time, not the untyped one of GetVarDateTime.
    db->CallProcedure(QStringLiteral("bvx_session.set_work_date"), QStringLiteral(":a_work_date"), {gWorkDate != 0 ? GetVarDateTime() : QVariant(QMetaType::fromType<QDateTime>())},
                      options);
}

bool IsNowInRange(TDateTime Date1, TDateTime Date2)
{
    const TDateTime now = WorkDateTime();
    return (Date1 == 0 || Date1 <= now) && (Date2 == 0 || Date2 >= now);
}

TDateTime WorkDateNow()
{
    const TDateTime now = clockNow();
    if (gWorkDate == 0)
        return now;
    // Date-times count days from 30.12.1899 with the time as the fraction, also before it.
    const TDateTime timeOfDay = std::fabs(now - std::trunc(now));
    const TDateTime day = std::trunc(gWorkDate);
    // The fraction takes the sign of the day: day -2 at 06:00 is -2.25, while adding would give
    // -1.75, which belongs to day -1.
    return day >= 0 ? day + timeOfDay : day - timeOfDay;
}

void InstallWorkDateNowHook()
{
    NowFunc = WorkDateNow;
}

void RemoveWorkDateNowHook()
{
    NowFunc = DefaultNowFunc;
}
