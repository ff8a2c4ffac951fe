// The database side of the pop-up reminders of notes (see the header).
#include "clientcard/data/note_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

// Finds the reminders of notes that are due and builds the conditions that select notes by user or
// by linked object. A reminder is pending while alert_evaluated_dt is null; MarkShown fills that
// column, which takes the note out of both the wait time and the due condition. The conditions are
// returned as text for a caller's query, with ids written in as numbers.
std::optional<double> TNoteRoutines::DaysToNextAlert(TbuDBConnection *AConnection, qint64 AUserId,
                                                     const QString &AIntervalDays)
{
    TbuBindVariables binds;
    binds.Add(ftuInt64, u"alert_target"_qs, btIn)->SetAsVariant(AUserId);
    // The difference in seconds divided by 86400 gives days: a reminder due in 5 minutes yields
    // 300 / 86400, about 0.0035, and an overdue one a negative number. The inner query sorts by
    // alert_dt so that limit 1 keeps the earliest.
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

QString TNoteRoutines::ObjectCondition(const QString &AType, qint64 AId)
{
    const QString type = AType.toUpper();
    const QString id = QString::number(AId);
    // "ALL" yields an empty string, not a true condition, so a caller cannot join it with "and"
    // unchecked.
    if (type == u"ALL")
        return QString();
    // The outer parentheses hold the three alternatives together, so this text can be combined
    // with other conditions as it is.
    if (type == u"CLIENTS")
        return QStringLiteral("((link_name = 'CLIENTS' and link_id = ") + id + QStringLiteral(") ")
               + QStringLiteral(" or (link_name = 'CONTACT_PERSONS' and link_id in (select t.person_id from contact_persons t where t.client_id = ")
               + id + QStringLiteral(")) ")
               + QStringLiteral(" or (link_name = 'CLIENT_CONTRACTS' and link_id in (select t.contract_id from client_contracts t where t.client_id = ")
               + id + QStringLiteral(")))");
    // Only the three kinds reach SQL: the type is a name of ours, never outside text.
    if (type != u"CONTACT_PERSONS" && type != u"CLIENT_CONTRACTS")
        return QStringLiteral("1 = 0");
    return QStringLiteral("(link_name = '") + type + QStringLiteral("') and (link_id = ") + id + QStringLiteral(")");
}

QString TNoteRoutines::LinkCondition(const QString &ALinkName, qint64 AId)
{
    const QString link = ALinkName.toUpper();
    const QString id = QString::number(AId);
    // Here the "or" parts stand at the top level, unlike in ObjectCondition, so the text needs
    // parentheses around it before it is joined with "and".
    if (link == u"CLIENTS")
        return u"((link_name = 'CLIENTS') and (link_id = "_qs + id + u")) "_qs
               + u" or ((link_name = 'CONTACT_PERSONS') and (link_id in (select t.person_id from contact_persons t where t.client_id = "_qs
               + id + u"))) "_qs
               + u" or ((link_name = 'CLIENT_CONTRACTS') and (link_id in (select t.contract_id from client_contracts t where t.client_id = "_qs
               + id + u")))"_qs;
    return ObjectCondition(link, AId);
}

void TNoteRoutines::MarkShown(TbuDBConnection *AConnection, qint64 ANoteId)
{
    TbuBindVariables b;
    // The block commits only its own update, so the mark survives a rollback of the caller's open
    // work and does not commit that work.
    b.Add(ftuInt64, u"note_id"_qs, btIn)->SetAsVariant(ANoteId);
    AConnection->Execute(QStringLiteral("declare\n  pragma autonomous_transaction;\nbegin\n"
                                        "  update notes set alert_evaluated_dt = sysdate where note_id = :note_id;\n"
                                        "  commit;\nend;"),
                         {}, &b);
}
