// The billing jobs' parameters and their queue routines (see the header).
#include "billing/data/job_param_routines.h"

#include "base/db_connection.h"

#include <QVariant>

namespace {

// A PostgreSQL array literal of texts: every element quoted, quotes and backslashes escaped.
QString TextArray(const QStringList &AItems)
{
    QStringList out;
    for (QString s : AItems) {
        // Backslashes are doubled first. Done after the quotes, this step would also double the
        // backslash just put before each quote and end the element early. For example a"b becomes
        // "a\"b", and the LIKE pattern 7\_1 travels as "7\\_1" and is read back by the server as
        // 7\_1.
        s.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        out << u'"' + s + u'"';
    }
    // An empty list gives {}, an empty array and not NULL.
    return u'{' + out.join(u',') + u'}';
}

// Ids are plain digits with an optional sign, so unlike the texts of TextArray they need no
// quoting. An empty list gives {} here too.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

// An invalid date-time becomes SQL NULL, which is how an open end of a period reaches the server.
// The text form drops milliseconds and any time zone, to suit the casts to timestamp in the
// queries.
QVariant Ts(const QDateTime &D)
{
    return D.isValid() ? QVariant(D.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant();
}
QVariant Day(const QDate &D) { return D.isValid() ? QVariant(D.toString(Qt::ISODate)) : QVariant(); }

// Runs the work in a unit of its own unless the caller's transaction is open.
qint64 InUnit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    // Whoever opened the transaction ends it: inside a caller's transaction this neither commits
    // nor rolls back, so the caller can still undo the queued rows together with its other work.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        const qint64 n = ADB->Select(ASql, AParams).toLongLong();
        if (own)
            ADB->Commit();
        return n;
    } catch (...) {
        if (own) {
            // A failure of the rollback itself is swallowed, so that the caller gets the error
            // that stopped the work and not a second one that hides it.
            try {
                if (ADB->InTransaction() || ADB->InWriteTransaction())
                    ADB->Rollback();
            } catch (const std::exception &) {
            }
        }
        throw;
    }
}

// The selection's count and id in one row, in a unit of its own unless the caller's is open.
qint64 SelectInUnit(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams, qint64 *AQueueId)
{
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        qint64 n = 0, id = 0;
        {
            // The records live in a block of their own, so they are destroyed before the commit
            // below. With no row returned, both the count and the id stay 0.
            std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), AParams);
            if (!r->Eof()) {
                n = r->GetAsInteger(0);
                id = r->GetAsInteger(1);
            }
        }
        if (own)
            ADB->Commit();
        // The id is handed out only after the commit has succeeded; when anything raises, the
        // caller's variable keeps its old value.
        if (AQueueId)
            *AQueueId = id;
        return n;
    } catch (...) {
        if (own) {
            try {
                if (ADB->InTransaction() || ADB->InWriteTransaction())
                    ADB->Rollback();
            } catch (const std::exception &) {
            }
        }
        throw;
    }
}

// One statement serves both the call and the internet selections. The arguments are bound by
// position, so a change in the order or number of placeholders must be made in QueueCallSelection
// and QueueInternetSelection as well. Each selection passes an empty array or NULL for the parts
// it does not have.
const QString kSelectCalls = QStringLiteral(
    "select queued, queue_id from bvx_billing.select_calls(cast(:1 as varchar), cast(:2 as bigint), cast(:3 as timestamp),"
    " cast(:4 as timestamp), cast(:5 as bigint), cast(:6 as bigint), cast(:7 as numeric), cast(:8 as numeric),"
    " cast(:9 as varchar[]), cast(:10 as bigint[]), cast(:11 as varchar[]), cast(:12 as varchar[]),"
    " cast(:13 as bigint[]), cast(:14 as bigint[]), cast(:15 as bigint[]), cast(:16 as varchar[]),"
    " cast(:17 as varchar[]), cast(:18 as varchar[]), cast(:19 as varchar[]))");

// Splits first and converts each mask afterwards, so a backslash in a mask does not protect a
// comma. The converter is passed in because the two filters give different meanings to the same
// characters. Blank text gives an empty list.
QStringList Likes(const QString &AText, QString (*AConvert)(const QString &))
{
    QStringList out;
    for (const QString &m : SplitMaskList(AText))
        out << AConvert(m);
    return out;
}

} // namespace

QStringList SplitMaskList(const QString &AText)
{
    QStringList out;
    // Order and duplicates are kept: " 12*, ,7?" gives "12*" and "7?".
    for (const QString &p : AText.split(u','))
        if (const QString t = p.trimmed(); !t.isEmpty())
            out << t;
    return out;
}

QStringList SplitWireNames(const QString &AText) { return SplitMaskList(AText); }

// Walks the mask once, character by character. For example 7?1_\* becomes 7_1\_*: the question
// mark turns into a wildcard, the underscore is escaped to stay literal, and the escaped star
// comes out as a plain star.
QString CallMaskToLike(const QString &AMask)
{
    QString out;
    for (qsizetype i = 0; i < AMask.size(); ++i) {
        const QChar c = AMask.at(i);
        // A backslash takes the next character with it, so that character is not looked at again
        // as a wildcard. A backslash at the very end has nothing to escape and falls through to
        // the branch that doubles it, matching a literal backslash.
        if (c == u'\\' && i + 1 < AMask.size()) {
            const QChar n = AMask.at(++i);
            // Only these three mean something to LIKE and need the escape kept; before any other
            // character the backslash is dropped.
            if (n == u'%' || n == u'_' || n == u'\\')
                out += u'\\';
            out += n;
        } else if (c == u'*')
            out += u'%';
        else if (c == u'?')
            out += u'_';
        else if (c == u'%' || c == u'_' || c == u'\\')
            out += u'\\' + QString(c);
        else
            out += c;
    }
    return out;
}

// Here the user types "%" itself as the wildcard, while "*" and "?" are ordinary characters, the
// reverse of CallMaskToLike. For example eth0_%% becomes eth0\_%.
QString InternetMaskToLike(const QString &AMask)
{
    QString out;
    for (const QChar c : AMask) {
        if (c == u'%') {
            if (!out.endsWith(u'%') || out.endsWith(QStringLiteral("\\%")))
                out += u'%';
        } else if (c == u'_' || c == u'\\')
            out += u'\\' + QString(c);
        else
            out += c;
    }
    return out;
}

bool TCallsListParams::HasServiceOrWireFilter() const
{
    // Only services, phones and lines count. Sources, call types, destination codes and the other
    // masks narrow a selection too, but do not make this true.
    return !ServicesIDs.isEmpty() || !Phones.trimmed().isEmpty() || !Lines.trimmed().isEmpty();
}

bool PeriodLongerThanMonth(const QDateTime &D1, const QDateTime &D2)
{
    // The start is tested first, so a period without a start gives false even when its end is open
    // as well.
    if (!D1.isValid())
        return false;
    if (!D2.isValid())
        return true;
    // Fractions of a day count. From 1 January 00:00 to 31 January 23:59:59 is just under 31 days,
    // so false; to 1 February 00:00 it is exactly 31, so true. From 1 February of a common year 28
    // days are enough.
    const double days = double(D1.secsTo(D2)) / 86400.0;
    return days >= D1.date().daysInMonth();
}

qint64 QueueCallSelection(TbuDBConnection *ADB, const QString &AJob, qint64 ACompanyId, const TCallsListParams &P,
                          qint64 *AQueueId)
{
    // The whole day, 0 to 86399 seconds, is sent as two NULLs, meaning no restriction. Narrowing
    // either end sends both bounds.
    const bool anyTime = P.TimeOfDay1 <= 0 && P.TimeOfDay2 >= 86399;
    // An upper length of 0 counts as "any" only together with a lower one of 0 or less; 60 and 0
    // are both sent as they stand.
    const bool anyLength = P.CallLength1 <= 0 && P.CallLength2 == 0;
    // The thirteenth argument stays an empty array here; the internet selection uses it for the
    // sources of its resources, while the sources of calls go in the tenth.
    return SelectInUnit(ADB, kSelectCalls,
                  {AJob, ACompanyId, Ts(P.Date1), Ts(P.Date2), anyTime ? QVariant() : QVariant(qint64(P.TimeOfDay1)),
                   anyTime ? QVariant() : QVariant(qint64(P.TimeOfDay2)),
                   anyLength ? QVariant() : QVariant(P.CallLength1), anyLength ? QVariant() : QVariant(P.CallLength2),
                   TextArray(P.CallTypes), IdArray(P.SourceIds), TextArray(Likes(P.Phones, CallMaskToLike)),
                   TextArray(Likes(P.Lines, CallMaskToLike)), QStringLiteral("{}"), IdArray(P.ServicesIDs),
                   IdArray(P.PhoneCodesIDs), TextArray(Likes(P.ExtIn, CallMaskToLike)),
                   TextArray(Likes(P.ExtOut, CallMaskToLike)), TextArray(Likes(P.HWA, CallMaskToLike)),
                   TextArray(Likes(P.Flags, CallMaskToLike))},
                  AQueueId);
}

qint64 QueueInternetSelection(TbuDBConnection *ADB, const QString &AJob, qint64 ACompanyId, const TIStatListParams &P,
                              qint64 *AQueueId)
{
    // The resource masks take the place that the line masks have in the call selection, but go
    // through InternetMaskToLike. Time of day and length are NULL, since this filter has neither.
    return SelectInUnit(ADB, kSelectCalls,
                  {AJob, ACompanyId, Ts(P.Date1), Ts(P.Date2), QVariant(), QVariant(), QVariant(), QVariant(),
                   TextArray(P.CallTypes), QStringLiteral("{}"), QStringLiteral("{}"),
                   TextArray(Likes(P.Intfs, InternetMaskToLike)), IdArray(P.Sources), IdArray(P.Services),
                   QStringLiteral("{}"), QStringLiteral("{}"), QStringLiteral("{}"), QStringLiteral("{}"),
                   QStringLiteral("{}")},
                  AQueueId);
}

// AQueueId is the id that the queueing call gave back, so the other selections waiting for the
// same job can be told apart from this one.
qint64 UnqueueSelection(TbuDBConnection *ADB, const QString &AJob, qint64 AQueueId)
{
    return InUnit(ADB, QStringLiteral("select bvx_billing.unqueue_calls(cast(:1 as varchar), cast(:2 as bigint))"),
                  {AJob, AQueueId});
}

qint64 CheckSelectionServices(TbuDBConnection *ADB, const QString &AJob, qint64 AQueueId)
{
    // Unlike the queue routines this opens and commits nothing itself. The order is
    // BeginSelectionCheck, then a queue routine that gives the id, then this check with the same
    // job and id.
    return ADB->Select(QStringLiteral("select bvx_billing.check_selection_services(cast(:1 as varchar), cast(:2 as bigint))"),
                       QVariantList{AJob, AQueueId})
        .toLongLong();
}

void BeginSelectionCheck(TbuDBConnection *ADB)
{
    ADB->Execute(QStringLiteral("call brovix.bvx_create_temp_tables()"), QVariantList{}, TbuDBQueryOptions());
}

QString SkipBillGenCondition()
{
    // A parameter that is not set counts as '0', so only an explicit '1' leaves a row out. The
    // text has no leading "and" or "where"; the query it is put into supplies them.
    // BillingReference repeats the same three tests with its own aliases, so the two must change
    // together.
    return QStringLiteral("coalesce(get_client_param(c.client_id, 'CLIENT_SKIP_BILL_GEN', 0), '0') <> '1'"
                          " and coalesce(get_contract_param(cc.contract_id, 'CONTRACT_SKIP_BILL_GEN', 0), '0') <> '1'"
                          " and coalesce(get_sgroup_param(sg.service_group_id, 'SKIP_BILL_GEN', 0), '0') <> '1'");
}

qint64 QueueBills(TbuDBConnection *ADB, const TMakeBillsParams &P)
{
    // Values not given go as NULL: a negative Numerate, empty ServiceTypes and invalid dates.
    // BillGroupId has no such rule, and its 0 is passed as 0.
    return InUnit(ADB,
                  QStringLiteral("select bvx_billing.queue_bills(cast(:1 as bigint[]), cast(:2 as bigint[]),"
                                 " cast(:3 as date), cast(:4 as date), cast(:5 as date), cast(:6 as varchar),"
                                 " cast(:7 as bigint), cast(:8 as varchar), cast(:9 as bigint), cast(:10 as bigint))"),
                  {IdArray(P.DocTypeIds), IdArray(P.ServiceGroupIds), Day(P.From), Day(P.To), Day(P.CreateDt), P.OperCode,
                   P.Numerate < 0 ? QVariant() : QVariant(qint64(P.Numerate)),
                   P.ServiceTypes.isEmpty() ? QVariant() : QVariant(P.ServiceTypes), P.BillGroupId, P.CompanyId});
}

qint64 QueueRecount(TbuDBConnection *ADB, const QDateTime &AFrom, const QDateTime &ATo, const QString &AOperType,
                    const QStringList &AWireNames, const QList<qint64> &AServiceGroupIds, qint64 ACompanyId)
{
    // Names and groups are both sent even when both are filled; the choice between them is not
    // made here.
    return InUnit(ADB,
                  QStringLiteral("select bvx_periodic.queue_recount(cast(:1 as timestamp), cast(:2 as timestamp),"
                                 " cast(:3 as varchar), cast(:4 as varchar[]), cast(:5 as bigint[]), cast(:6 as bigint))"),
                  {Ts(AFrom), Ts(ATo), AOperType, TextArray(AWireNames), IdArray(AServiceGroupIds), ACompanyId});
}

QStringList UnknownWireNames(TbuDBConnection *ADB, const QStringList &ANames)
{
    QStringList out;
    // Nothing typed means nothing unknown, and the query is spared.
    if (ANames.isEmpty())
        return out;
    // The ordinality keeps the names in the order the user typed them, and a name typed twice is
    // reported twice. The comparison is an exact equality, with no masks.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select n from unnest(cast(:1 as varchar[])) with ordinality x(n, i)"
                       " where not exists (select 1 from client_wires w where w.name = x.n) order by i"),
        TbuDBQueryOptions(), QVariantList{TextArray(ANames)});
    for (; !r->Eof(); r->Next())
        out << r->GetAsString(0);
    return out;
}

qint64 QueueArchive(TbuDBConnection *ADB, const QDate &ADate)
{
    return InUnit(ADB, QStringLiteral("select bvx_billing.queue_archive(cast(:1 as date))"), {Day(ADate)});
}

QList<TDocTypeItem> DocTypesForMakeBills(TbuDBConnection *ADB)
{
    QList<TDocTypeItem> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select doc_type_id, name from doc_types_for_make_bills order by type_group, doc_type_id"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TDocTypeItem{r->GetAsInteger(0), r->GetAsString(1)};
    return out;
}

// Picks one fixed query by its key; an unknown key gives an empty list without asking the
// database. Ids are cast to text so that every list fits the same pair type, and where the id
// breaks a tie between equal names it sorts as text, "10" before "9".
QList<QPair<QString, QString>> BillingReference(TbuDBConnection *ADB, const QString &AWhat, const QString &AServiceClass)
{
    QString sql;
    if (AWhat == u"bill_groups")
        sql = QStringLiteral("select bill_group_id::text, name from bill_groups order by name");
    else if (AWhat == u"service_types")
        sql = QStringLiteral("select service_type_id::text, name from service_types order by name, 1");
    else if (AWhat == u"operators")
        sql = QStringLiteral("select oper_code, name from operators order by name");
    else if (AWhat == u"call_types")
        sql = QStringLiteral("select call_type::text, name from call_types"
                             " where cast(:1 as varchar) is null or service_class = :1 order by name");
    else if (AWhat == u"sources")
        sql = QStringLiteral("select source_id::text, name from sources"
                             " where cast(:1 as varchar) is null or service_class = :1 order by name");
    else if (AWhat == u"service_groups")
        sql = QStringLiteral("select g.service_group_id::text, coalesce(c.name, '') || ' / ' || coalesce(g.name, '')"
                             "  from service_groups g join client_contracts k on k.contract_id = g.contract_id"
                             "  join clients c on c.client_id = k.client_id"
                             " order by 2, 1");
    else if (AWhat == u"service_groups_to_bill")
        // The clients, contracts and groups marked to be skipped are never offered.
        sql = QStringLiteral("select g.service_group_id::text, coalesce(c.name, '') || ' / ' || coalesce(g.name, '')"
                             "  from service_groups g join client_contracts k on k.contract_id = g.contract_id"
                             "  join clients c on c.client_id = k.client_id"
                             " where coalesce(get_client_param(c.client_id, 'CLIENT_SKIP_BILL_GEN', 0), '0') <> '1'"
                             "   and coalesce(get_contract_param(k.contract_id, 'CONTRACT_SKIP_BILL_GEN', 0), '0') <> '1'"
                             "   and coalesce(get_sgroup_param(g.service_group_id, 'SKIP_BILL_GEN', 0), '0') <> '1'"
                             " order by 2, 1");
    else if (AWhat == u"services")
        sql = QStringLiteral("select s.service_id::text, coalesce(c.name, '') || ' / ' || st.name || ' (' || s.service_id || ')'"
                             "  from services s join service_types st on st.service_type_id = s.service_type_id"
                             "  left join service_groups g on g.service_group_id = s.service_group_id"
                             "  left join client_contracts k on k.contract_id = g.contract_id"
                             "  left join clients c on c.client_id = k.client_id"
                             " where cast(:1 as varchar) is null or st.service_class = :1 order by 2, 1");
    else
        return {};
    // Only the lists of a class take the class.
    const bool byClass = sql.contains(QStringLiteral(":1"));
    QList<QPair<QString, QString>> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        sql, TbuDBQueryOptions(),
        byClass ? QVariantList{AServiceClass.isEmpty() ? QVariant() : QVariant(AServiceClass)} : QVariantList{});
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsString(0).trimmed(), r->GetAsString(1));
    return out;
}

QList<QPair<QString, QString>> PhoneCodeChoices(TbuDBConnection *ADB, const QString &AServiceClass,
                                                const QStringList &ACallTypes)
{
    // A code without a call type, or one that may change it, serves any of them.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select phone_code_id::text, coalesce(phone_code_name, '') || ' [' || full_phone_code || ']'"
                       "  from phone_codes"
                       " where (service_class is null or service_class = cast(:1 as char(1)))"
                       "   and (cardinality(cast(:2 as text[])) = 0 or call_type is null or can_change_call_type = 1"
                       "        or call_type::text = any (cast(:2 as text[])))"
                       " order by full_phone_code, phone_code_id"),
        TbuDBQueryOptions(), QVariantList{AServiceClass, TextArray(ACallTypes)});
    QList<QPair<QString, QString>> out;
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsString(0), r->GetAsString(1));
    return out;
}

QPair<QString, QString> PhoneCodeNameAndCode(TbuDBConnection *ADB, qint64 APhoneCodeId)
{
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select coalesce(phone_code_name, ''), full_phone_code from phone_codes"
                                   " where phone_code_id = :1"),
                    TbuDBQueryOptions(), QVariantList{APhoneCodeId});
    // A missing code gives a pair of null strings. A code stored without a name still gives its
    // full code, so an empty name alone does not mean that the code is missing.
    if (r->Eof())
        return {};
    return {r->GetAsString(0), r->GetAsString(1)};
}
