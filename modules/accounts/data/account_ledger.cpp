// The ledger routines (see the header).
#include "accounts/data/account_ledger.h"

#include "accounts/data/account_hooks.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/event_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

// One unit of work: the call and its commit, or nothing of it.
void Run(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    // The commit stands inside the try, so a commit that fails is rolled back like a failed call.
    // The whole open transaction ends here: work the caller left uncommitted on ADB is kept or
    // lost together with this call.
    try {
        ADB->Execute(ASql, AParams, TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        // The call may fail with no transaction open, so the rollback depends on InTransaction.
        // The bare throw hands the first exception on to the caller unchanged.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// An id list as the text of a bigint array ("{1,2}"), bound as one value.
QString IdArray(const QList<qint64> &AIds)
{
    // The list {7, 12} gives "{7,12}" and an empty list gives "{}", which PostgreSQL reads as an
    // empty array. The parts are plain numbers, so the literal needs no quoting.
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// An invalid date becomes a null that still carries the date-time type. Callers use it to send an
// open or unset date as one bound parameter, without a second form of the SQL.
QVariant DateOrNull(const QDateTime &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDateTime));
}

} // namespace

TAccountLedger::TStartBalance TAccountLedger::StartBalance(TbuDBConnection *ADB, qint64 AAccountId)
{
    TStartBalance r;
    // The amount is read as text and so keeps the exact digits of the numeric, which a double
    // could round. A null from the server becomes an empty string.
    r.Amount = ADB->Select(QStringLiteral("select cast(bvx_acc.get_start_balance_by_acc(:1) as text)"), QVariantList{AAccountId})
                   .toString();
    const QVariant dt =
        ADB->Select(QStringLiteral("select bvx_acc.get_start_balance_dt_by_acc(:1)"), QVariantList{AAccountId});
    // A null date leaves r.Date as constructed, so the caller can tell an unset start balance date
    // from a real one.
    if (!dt.isNull())
        r.Date = dt.toDateTime().date();
    return r;
}

// The amount travels as text and is cast to numeric on the server, so no binary floating point
// value lies between. An invalid ADate is sent as a null of the date type. Run commits, so the
// caller cannot undo the change by a later rollback.
void TAccountLedger::SetStartBalance(TbuDBConnection *ADB, qint64 AAccountId, const QString &AAmount, const QDate &ADate)
{
    Run(ADB, QStringLiteral("call set_start_balance_by_acc(:1, cast(:2 as numeric), cast(:3 as date))"),
        QVariantList{AAccountId, AAmount, ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDate))});
}

// Takes the amount as text for the same reason as SetStartBalance. An invalid ADate goes as a null
// timestamp through DateOrNull, while ARemark is passed as it is, even when empty.
void TAccountLedger::SetCharge(TbuDBConnection *ADB, qint64 AAccountId, const QString &AAmount, const QDateTime &ADate,
                               const QString &ARemark)
{
    Run(ADB, QStringLiteral("call bvx_acc.set_charge(:1, cast(:2 as numeric), cast(:3 as timestamp), :4)"),
        QVariantList{AAccountId, AAmount, DateOrNull(ADate), ARemark});
}

// The order of the arguments matters: the first account is the source and the second the target.
// The merge is committed at once.
void TAccountLedger::Join(TbuDBConnection *ADB, qint64 AFromAccountId, qint64 AToAccountId)
{
    Run(ADB, QStringLiteral("call merge_d_account_by_acc(:1, :2)"), QVariantList{AFromAccountId, AToAccountId});
}

// Changes data through a select, because the routine is a server function with a result. Run drops
// results, so this method repeats its commit and rollback pattern and returns the function's
// number.
int TAccountLedger::MoveOperations(TbuDBConnection *ADB, const QList<qint64> &AJoperIds, qint64 AToAccountId)
{
    try {
        const int n = ADB->Select(QStringLiteral("select bvx_acc.move_joper_ops(cast(:1 as bigint[]), :2)"),
                                  QVariantList{IdArray(AJoperIds), AToAccountId})
                          .toInt();
        // The number is already held in n when the commit runs, and it is returned only if the
        // commit succeeds. On a failure the caller gets the exception and no count.
        ADB->Commit();
        return n;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

qint64 TAccountLedger::RunPeriodicRecalc(TbuDBConnection *ADB)
{
    try {
        // The mark has to be drawn before the recalculation, because EventsAfter selects ids
        // greater than it. If nextval gives 500, an event numbered 501 is found and one numbered
        // 499 is not. A rollback does not give the sequence number back.
        const qint64 mark = ADB->Select(QStringLiteral("select nextval('event_log_seq')"), QVariantList{}).toLongLong();
        // The hook works in this transaction and leaves the commit to the next line. If the hook
        // is not filled in, AccountHook raises inside the try, and a transaction opened by the
        // select above is closed by the handler.
        AccountHook(AccountHooks().RunPeriodicRecalc, "пересчёт периодических начислений")(ADB);
        ADB->Commit();
        return mark;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// Reads the events logged after a mark, normally the one RunPeriodicRecalc returned. The filter is
// by login and id, so events that the same login wrote in another session after the mark are
// listed too.
QList<TAccountLedger::TEvent> TAccountLedger::EventsAfter(TbuDBConnection *ADB, qint64 AMark)
{
    // JSON carries the rows because a description may hold tabs and line breaks, which would break
    // a tab-separated text. With no events json_agg gives null, and the coalesce turns it into
    // "[]", which parses to an empty list.
    const QString json =
        ADB->Select(QStringLiteral("select coalesce(json_agg(json_build_object('id', e.event_log_id, 'level', e.event_level, "
                                   "'code', coalesce(e.event_code, ''), 'text', coalesce(e.description, '')) "
                                   "order by e.event_log_id), '[]')::text from event_log e "
                                   "where e.event_log_id > :1 and e.user_login = upper(session_user)"),
                    QVariantList{AMark})
            .toString();
    QList<TEvent> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonObject o = v.toObject();
        // The id goes through a variant to a 64-bit number, since toInt would not return a value
        // beyond the range of int.
        out << TEvent{o.value(u"id").toVariant().toLongLong(), o.value(u"level").toString(), o.value(u"code").toString(),
                      o.value(u"text").toString()};
    }
    return out;
}

// Builds an HTML table with one row per event. Neighbouring events with the same code form a
// group, and groups alternate between two background colours. Codes A, A, B, A make groups 0, 0,
// 1, 2: a code that comes back later starts a new group, so the order of AEvents matters.
QString TAccountLedger::EventsPage(const QList<TEvent> &AEvents)
{
    QString html = QStringLiteral("<html><head><title>Протокол событий</title></head><body>"
                                  "<table border=0 width=100% cellspacing=1 cellpadding=2>");
    // Starting at -1 makes the first event, which opens a group, number 0 and so gives it the
    // first colour.
    int group = -1;
    // Points into AEvents, which is not changed during the loop, so the pointer stays valid from
    // one row to the next.
    const TEvent *prev = nullptr;
    for (const TEvent &e : AEvents) {
        const bool newGroup = !prev || prev->Code != e.Code;
        if (newGroup)
            ++group;
        const QString bg = group % 2 == 0 ? u"bgcolor=#F0FFF0"_qs : u"bgcolor=#FFFFF0"_qs;
        // The level picture appears on the first row of a group and where the level changes inside
        // it; other rows get a blank cell. On the first event newGroup is true, so prev is not
        // read while null. The check for an empty level also protects Level.at(0) below.
        const bool image = !e.Level.isEmpty() && (newGroup || prev->Level != e.Level);
        // Escaping comes before the line breaks are put in; the other way round the <br> tags
        // would be escaped and shown as text. A CR LF pair gives one <br>, as the CR is replaced
        // and the LF removed.
        QString text = e.Description.toHtmlEscaped();
        text.replace(u'\r', u"<br>"_qs).remove(u'\n');
        if (text.isEmpty())
            text = u"&nbsp;"_qs;
        // The arg call applies to the picture's literal alone. The description is joined on
        // afterwards, so a "%1" inside an event's text is left as it is.
        html += u"<tr><td width=24 "_qs + bg + u'>'
                + (image ? u"<img border=0 transp src=\"%1\">"_qs.arg(ELevelToImgIdx(e.Level.at(0))) : u"&nbsp;"_qs)
                + u"</td><td "_qs + bg + u"><li>"_qs + text + u"</td></tr>"_qs;
        prev = &e;
    }
    return html + u"</table></body></html>"_qs;
}

// Follows MoveOperations: the function's number is read first, then the commit makes the deletion
// last, and a failure of either undoes both.
int TAccountLedger::DeleteOperations(TbuDBConnection *ADB, const QList<qint64> &AJoperIds)
{
    try {
        const int n = ADB->Select(QStringLiteral("select bvx_acc.delete_joper_ops(cast(:1 as bigint[]))"),
                                  QVariantList{IdArray(AJoperIds)})
                          .toInt();
        ADB->Commit();
        return n;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

TAccountLedger::TPeriodBalance TAccountLedger::PeriodBalance(TbuDBConnection *ADB, qint64 AAccountId,
                                                             const QDateTime &AFrom, const QDateTime &ATo)
{
    // Invalid dates reach the hook as nulls, which it takes as an open side of the period. Nothing
    // is committed or rolled back here, so the read stays in whatever transaction the caller has.
    const QString row = AccountHook(AccountHooks().PeriodBalance, "остатки счёта за период")(
        ADB, AAccountId, DateOrNull(AFrom), DateOrNull(ATo));
    const QStringList parts = row.split(u'|');
    TPeriodBalance r;
    // The four parts are taken by position, so "10.00|5.00|3.00|12.00" gives Start 10.00, Payments
    // 5.00, Charges 3.00 and End 12.00. The amounts stay text. A row with another number of parts
    // leaves the result as constructed.
    if (parts.size() == 4) {
        r.Start = parts[0];
        r.Payments = parts[1];
        r.Charges = parts[2];
        r.End = parts[3];
    }
    return r;
}

// With APaidOrBilled set, an operation counts only if it is tied to a payment document or a bill;
// otherwise one row of any kind is enough. The exists form gives true or false and not null, so
// toBool needs no null check.
bool TAccountLedger::HasOperations(TbuDBConnection *ADB, qint64 AAccountId, bool APaidOrBilled)
{
    return ADB->Select(APaidOrBilled ? QStringLiteral("select exists (select 1 from joper where account_id = :1 and "
                                                      "(payment_doc_id is not null or bill_id is not null))")
                                     : QStringLiteral("select exists (select 1 from joper where account_id = :1)"),
                       QVariantList{AAccountId})
        .toBool();
}

// Lists the services under all contracts of the account's client, not just those linked to the
// account. The left join matches links of this account alone, so a service linked only to another
// account of the client comes with priority 0.
QList<TAccountLedger::TServiceLink> TAccountLedger::ClientServices(TbuDBConnection *ADB, qint64 AAccountId)
{
    // One text row per service: id, priority (0: not linked) and name, split here.
    const QString rows =
        ADB->Select(QStringLiteral("select string_agg(s.service_id || chr(9) || coalesce(l.priority, 0) || chr(9) || "
                                   "t.name || coalesce(' (' || s.remark || ')', ''), chr(10) order by t.name, s.service_id) "
                                   "from accounts a "
                                   "join client_contracts c on c.client_id = a.client_id "
                                   "join service_groups g on g.contract_id = c.contract_id "
                                   "join services s on s.service_group_id = g.service_group_id "
                                   "join service_types t on t.service_type_id = s.service_type_id "
                                   "left join accounts_services l on l.service_id = s.service_id and l.account_id = a.account_id "
                                   "where a.account_id = :1"),
                    QVariantList{AAccountId})
            .toString();
    QList<TServiceLink> out;
    // An account without services makes string_agg return null, which reads as an empty text.
    // Skipping empty parts then gives no rows instead of one blank row.
    for (const QString &line : rows.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(u'\t');
        if (f.size() < 3)
            continue;
        TServiceLink l;
        l.ServiceId = f[0].toLongLong();
        l.Priority = f[1].toInt();
        // The link is judged by its priority, so a link row whose priority is null or 0 shows as
        // not linked.
        l.Linked = l.Priority > 0;
        // The name is the last field and its tabs are not replaced in the query, so the remaining
        // parts are joined again: "7, 1, A, B" split at tabs gives the name "A", tab, "B".
        l.Name = f.mid(2).join(u'\t');
        out << l;
    }
    return out;
}

void TAccountLedger::LinkServices(TbuDBConnection *ADB, qint64 AAccountId, const QList<qint64> &AServiceIds)
{
    Run(ADB, QStringLiteral("call bvx_acc.link_account_services(:1, cast(:2 as bigint[]))"),
        QVariantList{AAccountId, IdArray(AServiceIds)});
}

// Switches the period balances in the container's query on or off by text substitution. It changes
// variables only and does not reopen the container. All substitution variables are cleared first,
// so any that other code has set on this container must be added again afterwards.
void TAccountLedger::ApplyBalancePeriod(TbuDataContainer *AAccounts, bool AOn, const QDateTime &AFrom,
                                        const QDateTime &ATo)
{
    AAccounts->SubstVariables()->Clear();
    if (!AOn)
        return;
    // In SQL "--" starts a comment. Replacing the marker "--bp " with nothing turns the query
    // lines that begin with it into live SQL; with the period off the marker stays and so do the
    // comments.
    AAccounts->SubstVariables()->Add(QStringLiteral("--bp "), QString());
    // The bind names come into the query through these substitutions. The casts give the
    // parameters a type even when a side of the period is open and its value is null.
    AAccounts->SubstVariables()->Add(QStringLiteral("@bp_fr"), QStringLiteral("cast(:bp_fr as timestamp)"));
    AAccounts->SubstVariables()->Add(QStringLiteral("@bp_to"), QStringLiteral("cast(:bp_to as timestamp)"));
    TbuBindVariables *b = AAccounts->BindVariables();
    b->Add(ftuDateTime, QStringLiteral("bp_fr"), btIn)->SetAsVariant(DateOrNull(AFrom));
    b->Add(ftuDateTime, QStringLiteral("bp_to"), btIn)->SetAsVariant(DateOrNull(ATo));
}

// Returns the text of a condition and adds the variables it names to the journal's binds, so the
// text is of use only with the same container. AIds chooses the column to compare. An empty id
// list matches no rows, since "= any" of an empty array is false.
QString TAccountLedger::JournalCondition(TbuDataContainer *AJournal, const QList<qint64> &AAccountIds,
                                        const QDateTime &AFrom, const QDateTime &ATo, TJournalIds AIds)
{
    TbuBindVariables *b = AJournal->BindVariables();
    // The variable is called account_ids even when it carries service, bill or bill entry ids. The
    // query in BillsWithRefs refers to it by this name, so renaming it here would break that
    // branch.
    b->Add(QStringLiteral("account_ids"), QVariant(IdArray(AAccountIds)));
    QString where;
    if (AIds == jiAccounts)
        where = AJournal->FieldByName(QStringLiteral("account_id"))->SQLName()
                + QStringLiteral(" = any(cast(:account_ids as bigint[]))");
    else if (AIds == jiServices)
        where = AJournal->FieldByName(QStringLiteral("service_id"))->SQLName()
                + QStringLiteral(" = any(cast(:account_ids as bigint[]))");
    else if (AIds == jiServicesOfAccounts)
        where = AJournal->FieldByName(QStringLiteral("service_id"))->SQLName()
                + QStringLiteral(" in (select l.service_id from accounts_services l "
                                 "where l.account_id = any(cast(:account_ids as bigint[])))");
    else if (AIds == jiBills)
        where = AJournal->FieldByName(QStringLiteral("bill_id"))->SQLName()
                + QStringLiteral(" = any(cast(:account_ids as bigint[]))");
    else if (AIds == jiBillEntries)
        where = AJournal->FieldByName(QStringLiteral("bill_entry_id"))->SQLName()
                + QStringLiteral(" = any(cast(:account_ids as bigint[]))");
    else if (!AccountHooks().BillsWithRefs.isEmpty())
        where = AJournal->FieldByName(QStringLiteral("bill_id"))->SQLName() + QStringLiteral(" in (")
                + AccountHooks().BillsWithRefs + u')';
    else
        where = AJournal->FieldByName(QStringLiteral("bill_id"))->SQLName()
                + QStringLiteral(" = any(cast(:account_ids as bigint[]))");
    const QString dt = AJournal->FieldByName(QStringLiteral("oper_dt"))->SQLName();
    // Each bound is added together with its variable, so an invalid date leaves that side open and
    // no unused bind behind. The start is included and the end is not, which fits the value
    // PeriodEnd gives.
    if (AFrom.isValid()) {
        b->Add(QStringLiteral("op_fr"), QVariant(AFrom));
        where += QStringLiteral(" and ") + dt + QStringLiteral(" >= :op_fr");
    }
    if (ATo.isValid()) {
        b->Add(QStringLiteral("op_to"), QVariant(ATo));
        where += QStringLiteral(" and ") + dt + QStringLiteral(" < :op_to");
    }
    return where;
}

// Turns the last day a user picks into an end that is itself left out: 31 January gives 1 February
// 00:00, so "<" still takes in an operation at 23:59:59 on the 31st. An invalid day gives an
// invalid time, which the conditions and DateOrNull treat as open.
QDateTime TAccountLedger::PeriodEnd(const QDate &ALastDay)
{
    return ALastDay.isValid() ? QDateTime(ALastDay.addDays(1), QTime(0, 0)) : QDateTime();
}

namespace {

// Rows of one text: fields split by tabs, rows by new lines (texts are freed of both server side).
QList<QStringList> Rows(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    // Queries passed here must replace tabs and line breaks inside their texts, or the fields
    // would shift. They also need coalesce on nullable parts: a null makes the whole concatenation
    // null, and string_agg then drops the row.
    QList<QStringList> out;
    const QString all = ADB->Select(ASql, AParams).toString();
    // Empty lines are skipped but empty fields are kept, so a blank text in the middle does not
    // move the later fields to other positions.
    for (const QString &line : all.split(u'\n', Qt::SkipEmptyParts))
        out << line.split(u'\t');
    return out;
}

// A one-value call and its commit, or nothing of it.
QVariant SelectCommitted(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    try {
        // The value is fetched before the commit, as in MoveOperations. This is the variant of Run
        // for server functions that change data and give back a value.
        const QVariant v = ADB->Select(ASql, AParams);
        ADB->Commit();
        return v;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

} // namespace

QList<TAccountLedger::TPromise> TAccountLedger::Promises(TbuDBConnection *ADB, qint64 AAccountId)
{
    QList<TPromise> out;
    for (const QStringList &f :
         Rows(ADB,
              QStringLiteral("select string_agg(p.account_promise_id || chr(9) || to_char(p.promise_date, 'YYYY-MM-DD\"T\"HH24:MI:SS') "
                             "|| chr(9) || p.promise_sum::text || chr(9) || p.paid_promise_sum::text || chr(9) || p.state "
                             "|| chr(9) || translate(coalesce(p.info, ''), chr(9) || chr(10) || chr(13), '   '), chr(10) "
                             "order by p.promise_date, p.account_promise_id) from account_promises p where p.account_id = :1"),
              QVariantList{AAccountId})) {
        if (f.size() < 6)
            continue;
        TPromise p;
        p.Id = f[0].toLongLong();
        // The query writes the date as "YYYY-MM-DDTHH24:MI:SS", which Qt::ISODate parses without
        // regard to the locale of the client or the server. The sums stay text and keep their
        // exact digits.
        p.Date = QDateTime::fromString(f[1], Qt::ISODate);
        p.Sum = f[2];
        p.Paid = f[3];
        p.State = f[4];
        p.Info = f[5];
        out << p;
    }
    return out;
}

// A payment document may have several operations. The lateral subquery takes max of their remarks
// and yields exactly one row, so a payment is listed once, with an empty name if no operation has
// a remark.
QList<TAccountLedger::TPromisePayment> TAccountLedger::PromisePayments(TbuDBConnection *ADB, qint64 APromiseId)
{
    QList<TPromisePayment> out;
    for (const QStringList &f :
         Rows(ADB,
              QStringLiteral("select string_agg(d.payment_doc_id || chr(9) || d.payment_sum::text || chr(9) "
                             "|| to_char(d.payment_date, 'YYYY-MM-DD\"T\"HH24:MI:SS') || chr(9) || coalesce(j.remark, ''), chr(10) "
                             "order by d.payment_date, d.payment_doc_id) from account_promises_payment_docs d "
                             "left join lateral (select translate(max(o.remark), chr(9) || chr(10) || chr(13), '   ') remark "
                             "from joper o where o.payment_doc_id = d.payment_doc_id) j on true where d.account_promise_id = :1"),
              QVariantList{APromiseId})) {
        if (f.size() < 4)
            continue;
        TPromisePayment p;
        p.PaymentDocId = f[0].toLongLong();
        p.Sum = f[1];
        p.Date = QDateTime::fromString(f[2], Qt::ISODate);
        p.Name = f[3];
        out << p;
    }
    return out;
}

// An AId of 0 is sent as a null bigint and an empty AInfo as a null text, so neither 0 nor ""
// reaches the function as a value. The result is the number the function returns, read before the
// commit.
qint64 TAccountLedger::SavePromise(TbuDBConnection *ADB, qint64 AId, qint64 AAccountId, const QDateTime &ADate,
                                   const QString &ASum, const QString &AInfo)
{
    return SelectCommitted(ADB,
                           QStringLiteral("select bvx_acc.save_promise(cast(:1 as bigint), :2, cast(:3 as timestamp), "
                                          "cast(:4 as numeric), cast(:5 as varchar), null)"),
                           QVariantList{AId ? QVariant(AId) : QVariant(QMetaType(QMetaType::LongLong)), AAccountId,
                                        DateOrNull(ADate), ASum,
                                        AInfo.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AInfo)})
        .toLongLong();
}

void TAccountLedger::DeletePromises(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    Run(ADB, QStringLiteral("call bvx_acc.delete_promises(cast(:1 as bigint[]))"), QVariantList{IdArray(AIds)});
}

// Account 0 stands for limits that belong to no account. It is bound as null and compared by "is
// not distinct from", which matches null with null, where "=" would find nothing.
QList<TAccountLedger::TCreditLimit> TAccountLedger::CreditLimits(TbuDBConnection *ADB, qint64 AAccountId)
{
    QList<TCreditLimit> out;
    for (const QStringList &f :
         Rows(ADB,
              QStringLiteral("select string_agg(l.zntrs_acc_qty_lmt_id || chr(9) || l.payment_scheme_id || chr(9) "
                             "|| to_char(l.on_date, 'YYYY-MM-DD') || chr(9) || coalesce(l.qty_lmt::text, '') || chr(9) "
                             "|| translate(coalesce(s.name, ''), chr(9) || chr(10) || chr(13), '   '), chr(10) "
                             "order by s.name, l.on_date, l.zntrs_acc_qty_lmt_id) from zntrs_acc_qty_lmt l "
                             "left join zntrs_payment_schemes s on s.payment_scheme_id = l.payment_scheme_id "
                             "where l.account_id is not distinct from cast(:1 as bigint)"),
              QVariantList{AAccountId ? QVariant(AAccountId) : QVariant(QMetaType(QMetaType::LongLong))})) {
        if (f.size() < 5)
            continue;
        TCreditLimit l;
        l.Id = f[0].toLongLong();
        l.SchemeId = f[1].toLongLong();
        l.OnDate = QDate::fromString(f[2], Qt::ISODate);
        // A null limit arrives as an empty string, which keeps it apart from a limit of "0".
        // SaveCreditLimit turns the empty string back into null.
        l.Limit = f[3];
        l.SchemeName = f.mid(4).join(u'\t');
        out << l;
    }
    return out;
}

QList<QPair<qint64, QString>> TAccountLedger::PaymentSchemes(TbuDBConnection *ADB)
{
    QList<QPair<qint64, QString>> out;
    for (const QStringList &f :
         Rows(ADB,
              QStringLiteral("select string_agg(payment_scheme_id || chr(9) || translate(name, chr(9) || chr(10) || chr(13), '   '), "
                             "chr(10) order by name) from zntrs_payment_schemes"),
              QVariantList{}))
        if (f.size() >= 2)
            out << qMakePair(f[0].toLongLong(), f.mid(1).join(u'\t'));
    return out;
}

// A null from the function reads as 0, so the caller sees 0 when no scheme is given.
qint64 TAccountLedger::CreditLimitScheme(TbuDBConnection *ADB, qint64 AAccountId)
{
    return ADB->Select(QStringLiteral("select bvx_acc.credit_limit_scheme(:1)"), QVariantList{AAccountId}).toLongLong();
}

// Mirrors CreditLimits: account 0 is written as null and an empty limit as null. AId 0 and an
// invalid date go as nulls too, while ASchemeId is passed unchanged, so the caller must give a
// real scheme.
qint64 TAccountLedger::SaveCreditLimit(TbuDBConnection *ADB, qint64 AId, qint64 ASchemeId, qint64 AAccountId,
                                       const QDate &AOnDate, const QString &ALimit)
{
    return SelectCommitted(ADB,
                           QStringLiteral("select bvx_acc.save_credit_limit(cast(:1 as bigint), :2, cast(:3 as bigint), "
                                          "cast(:4 as date), cast(:5 as numeric))"),
                           QVariantList{AId ? QVariant(AId) : QVariant(QMetaType(QMetaType::LongLong)), ASchemeId,
                                        AAccountId ? QVariant(AAccountId) : QVariant(QMetaType(QMetaType::LongLong)),
                                        AOnDate.isValid() ? QVariant(AOnDate) : QVariant(QMetaType(QMetaType::QDate)),
                                        ALimit.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(ALimit)})
        .toLongLong();
}

void TAccountLedger::DeleteCreditLimit(TbuDBConnection *ADB, qint64 AId)
{
    Run(ADB, QStringLiteral("call bvx_acc.delete_credit_limit(:1)"), QVariantList{AId});
}

// Works like JournalCondition, but for one object and under its own bind names. The object's
// condition is always present; the dates and the class join it only when set, so an empty AClass
// means alarms of every class.
QString TAccountLedger::AlarmsCondition(TbuDataContainer *AAlarms, qint64 AObjectId, const QString &AClass,
                                        const QDateTime &AFrom, const QDateTime &ATo)
{
    TbuBindVariables *b = AAlarms->BindVariables();
    b->Add(QStringLiteral("alarm_object"), QVariant(AObjectId));
    QString where = AAlarms->FieldByName(QStringLiteral("object_id"))->SQLName() + QStringLiteral(" = :alarm_object");
    const QString dt = AAlarms->FieldByName(QStringLiteral("create_dt"))->SQLName();
    if (AFrom.isValid()) {
        b->Add(QStringLiteral("alarm_fr"), QVariant(AFrom));
        where += QStringLiteral(" and ") + dt + QStringLiteral(" >= :alarm_fr");
    }
    if (ATo.isValid()) {
        b->Add(QStringLiteral("alarm_to"), QVariant(ATo));
        where += QStringLiteral(" and ") + dt + QStringLiteral(" < :alarm_to");
    }
    if (!AClass.isEmpty()) {
        b->Add(QStringLiteral("alarm_class"), QVariant(AClass));
        where += QStringLiteral(" and ") + AAlarms->FieldByName(QStringLiteral("alarm_class"))->SQLName()
                 + QStringLiteral(" = :alarm_class");
    }
    return where;
}

int TAccountLedger::DeleteProcessedAlarms(TbuDBConnection *ADB, const QList<qint64> &AIds, bool AAnyMode)
{
    try {
        const int n = ADB->Select(QStringLiteral("select bvx_alarms.delete_processed(cast(:1 as bigint[]), :2)"),
                                  QVariantList{IdArray(AIds), AAnyMode})
                          .toInt();
        ADB->Commit();
        return n;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

void TAccountLedger::ProcessAlarm(TbuDBConnection *ADB, qint64 AAlarmId)
{
    // The hook is looked up before the try: if it is missing, the exception leaves the caller's
    // open transaction as it was. The reference stays valid because the hooks live in a static
    // object.
    const auto &process = AccountHook(AccountHooks().ProcessAlarm, "обработка системного сообщения");
    try {
        process(ADB, AAlarmId);
        ADB->Commit();
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

QList<TAccountLedger::TLinkedObject> TAccountLedger::LinkedObjects(TbuDBConnection *ADB, qint64 AAccountId,
                                                                   const QString &ACategory)
{
    // id, name, detail, priority, order
    QString from;
    // Each category gives a subquery with the same five columns, so one outer query and one parser
    // serve them all. For services the ids are padded to 20 digits, which makes text order follow
    // number order: 9 sorts before 10.
    if (ACategory == u"D")
        from = QStringLiteral("select sg.service_group_id id, sg.name nm, sc.name dt, 0 pr, sg.service_group_id::text ord "
                              "from service_groups sg left join service_classes sc on sc.service_class = sg.service_class "
                              "where sg.account_id = :1");
    else if (ACategory == u"S")
        from = QStringLiteral("select s.service_id id, st.name nm, sg.name dt, aser.priority pr, "
                              "lpad(s.service_group_id::text, 20, '0') || lpad(s.service_id::text, 20, '0') ord "
                              "from accounts_services aser join services s on s.service_id = aser.service_id "
                              "left join service_types st on st.service_type_id = s.service_type_id "
                              "left join service_groups sg on sg.service_group_id = s.service_group_id "
                              "where aser.account_id = :1");
    else if (ACategory == u"W")
        from = QStringLiteral("select w.wire_id id, w.name nm, wt.name dt, 0 pr, w.name ord from client_wires w "
                              "left join wire_types wt on wt.wire_type = w.wire_type where w.account_id = :1");
    QList<TLinkedObject> out;
    // An unknown category or an account id of 0 or less gives an empty list without a call to the
    // database.
    if (from.isEmpty() || AAccountId <= 0)
        return out;
    // A template filled once for the name and once for the detail. Both may be null, the detail
    // through the left joins, and without the coalesce such an object would vanish from the list.
    const QString clean = QStringLiteral("translate(coalesce(%1, ''), chr(9) || chr(10) || chr(13), '   ')");
    for (const QStringList &f :
         Rows(ADB,
              QStringLiteral("select string_agg(x.id || chr(9) || %1 || chr(9) || %2 || chr(9) || x.pr, chr(10) "
                             "order by x.ord, x.id) from (%3) x")
                  .arg(clean.arg(QStringLiteral("x.nm")), clean.arg(QStringLiteral("x.dt")), from),
              QVariantList{AAccountId})) {
        if (f.size() < 4)
            continue;
        TLinkedObject o;
        o.Id = f[0].toLongLong();
        o.Name = f[1];
        o.Detail = f[2];
        o.Priority = f[3].toInt();
        out << o;
    }
    return out;
}

QList<QPair<qint64, QString>> TAccountLedger::ClientContracts(TbuDBConnection *ADB, qint64 AClientId)
{
    QList<QPair<qint64, QString>> out;
    for (const QStringList &f :
         Rows(ADB,
              QStringLiteral("select string_agg(c.contract_id || chr(9) || translate(c.ident, chr(9) || chr(10) || chr(13), '   '), "
                             "chr(10) order by c.ident, c.contract_id) from client_contracts c where c.client_id = :1"),
              QVariantList{AClientId}))
        if (f.size() >= 2)
            out << qMakePair(f[0].toLongLong(), f[1]);
    return out;
}

qint64 TAccountLedger::FreeContract(TbuDBConnection *ADB, qint64 AClientId)
{
    // to_regproc gives null for a function it cannot find, where a direct call would raise an
    // error. A database without the function therefore yields 0, the same value as a null answer
    // from it.
    if (!ADB->Select(QStringLiteral("select to_regproc('get_free_contract_for_client') is not null"), QVariantList{}).toBool())
        return 0;
    return ADB->Select(QStringLiteral("select get_free_contract_for_client(:1)"), QVariantList{AClientId}).toLongLong();
}

void TAccountLedger::DropServiceLinks(TbuDBConnection *ADB, qint64 AAccountId)
{
    // Calls the procedure of LinkServices with an empty list, but without a commit. The caller
    // must commit, and can make this one step of a larger transaction.
    ADB->Execute(QStringLiteral("call bvx_acc.link_account_services(:1, cast('{}' as bigint[]))"), QVariantList{AAccountId},
                 TbuDBQueryOptions());
}

int TAccountLedger::DeleteServiceOperations(TbuDBConnection *ADB, const QList<qint64> &ASoperIds)
{
    // As in ProcessAlarm, a missing hook raises before any transaction is touched. The hook
    // receives the ids as an array literal such as "{3,4}" and leaves the commit to this method.
    const auto &deleteOps = AccountHook(AccountHooks().DeleteServiceOperations, "удаление операций журнала услуг");
    try {
        const int n = deleteOps(ADB, IdArray(ASoperIds));
        ADB->Commit();
        return n;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}
