// The database side of the pop-up reminders of notes (see the header).
#include "clientcard/data/note_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

std::optional<double> TNoteRoutines::DaysToNextAlert(TbuDBConnection *AConnection, qint64 AUserId,
                                                     const QString &AIntervalDays)
{
    TbuBindVariables binds;
    binds.Add(ftuInt64, u"alert_target"_qs, btIn)->SetAsVariant(AUserId);
    std::unique_ptr<TbuDBRecords> rows = AConnection->Select(
        QStringLiteral("select c from (select extract(epoch from (alert_dt - sysdate)) / 86400 c from notes "
                       "where alert_target = :alert_target and alert_evaluated_dt is null and alert_dt <= sysdate + ")
            + AIntervalDays + QStringLiteral(" order by alert_dt) x limit 1"),
        {}, &binds);
    if (rows->Eof())
        return std::nullopt;
    return rows->GetAsFloat(0);
}

QString TNoteRoutines::DueAlertsCondition(qint64 AUserId)
{
    return QStringLiteral("alert_target = ") + QString::number(AUserId)
           + QStringLiteral(" and alert_evaluated_dt is null and alert_dt <= sysdate");
}

void TNoteRoutines::MarkShown(TbuDBConnection *AConnection, qint64 ANoteId)
{
    TbuBindVariables b;
    b.Add(ftuInt64, u"note_id"_qs, btIn)->SetAsVariant(ANoteId);
    AConnection->Execute(QStringLiteral("declare\n  pragma autonomous_transaction;\nbegin\n"
                                        "  update notes set alert_evaluated_dt = sysdate where note_id = :note_id;\n"
                                        "  commit;\nend;"),
                         {}, &b);
}
