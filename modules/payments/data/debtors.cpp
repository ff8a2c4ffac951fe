// The debtor routines (see the header).
#include "payments/data/debtors.h"

#include <QSet>

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Makes a null that still carries a type: isNull() is true, yet metaType() names the type, so a
// bind in the SQL below does not go out as an untyped value.
QVariant Null(QMetaType::Type AType)
{
    return QVariant(QMetaType(AType));
}
// An invalid QDate becomes a null bind. The list filters below test the bind with "is null or", so
// an unset date means no limit on that side and not an empty result.
QVariant DateOrNull(const QDate &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : Null(QMetaType::QDate);
}

// Zero and negative ids count as "not set" and become null, which switches the filter in question
// off.
QVariant IdOrNull(qint64 AId)
{
    return AId > 0 ? QVariant(AId) : Null(QMetaType::LongLong);
}

// Runs a select and hands back its rows as JSON objects keyed by column name. Each column
// therefore needs a distinct name or alias, and that name must match the key the caller reads.
// Binds go through unchanged, since the select is only wrapped. Nothing here ends the transaction;
// that is left to the caller or to EndRead.
QJsonArray JsonRows(TbuDBConnection *ADB, const QString &ASelect, const QVariantList &AParams)
{
    // json_agg over no rows gives null, hence the coalesce to '[]'. The aggregate takes the rows
    // in the order the inner select delivers them, so the "order by" belongs inside ASelect.
    // Amounts are cast to text in the selects, because a JSON number would pass through a double
    // and could lose digits.
    const QString text = ADB->Select(QStringLiteral("select coalesce(json_agg(row_to_json(json_rows_))::text, '[]') from (%1) json_rows_").arg(ASelect),
                                     AParams)
                             .toString();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// A JSON null or a missing key reads as an empty string here and gives an invalid QDateTime, so
// callers can test isValid() instead of catching an error.
QDateTime Dt(const QJsonValue &AValue)
{
    return QDateTime::fromString(AValue.toString(), Qt::ISODate);
}
QDate D(const QJsonValue &AValue)
{
    // Only the first ten characters count, so a date column and a timestamp column both work: the
    // part from "T" on is cut off before parsing. Null gives an invalid QDate.
    return QDate::fromString(AValue.toString().left(10), Qt::ISODate);
}
// Keeps null apart from a real 0. With a default of -1, a null count becomes -1 while a stored 0
// stays 0; a plain toInt() would turn both into 0.
int IntOr(const QJsonValue &AValue, int ADefault)
{
    return AValue.isNull() || AValue.isUndefined() ? ADefault : AValue.toInt();
}

// The one shared set behind HoldTransaction. Unit, EndRead and CreateForClients look here to learn
// whether the transaction belongs to a caller. It stores bare addresses and owns no connection, so
// an entry must be taken out before its connection is destroyed.
QSet<const TbuDBConnection *> &HeldConnections()
{
    static QSet<const TbuDBConnection *> held;
    return held;
}

// A held connection: the work joins its transaction under a savepoint of its own.
template <typename F>
auto HeldUnit(TbuDBConnection *ADB, F AWork)
{
    // A savepoint can exist only inside a transaction, so the first unit on a held connection
    // opens one. It is never committed here: that is for whoever holds the connection.
    if (!ADB->InTransaction())
        ADB->StartTransaction();
    // The same name serves every unit. PostgreSQL lets a newer savepoint hide an older one of that
    // name, and release or rollback then acts on the newest, so units may follow one another or
    // nest.
    ADB->Execute(QStringLiteral("savepoint bvx_debtors"), QVariantList{}, TbuDBQueryOptions());
    try {
        // A void result cannot be stored in a variable, so the two cases need separate branches.
        // The decltype only inspects the type and does not run the work.
        if constexpr (std::is_void_v<decltype(AWork())>) {
            AWork();
            ADB->Execute(QStringLiteral("release savepoint bvx_debtors"), QVariantList{}, TbuDBQueryOptions());
        } else {
            // The result is kept first and the savepoint released afterwards, so that a failing
            // release still goes to the handler below and the caller gets no result for it.
            auto r = AWork();
            ADB->Execute(QStringLiteral("release savepoint bvx_debtors"), QVariantList{}, TbuDBQueryOptions());
            return r;
        }
    } catch (...) {
        // The rollback can fail too, for example when the connection is lost. That second error is
        // swallowed so that the "throw" below passes on the first one, which tells what really
        // went wrong. A successful rollback undoes this unit alone and leaves the holder's earlier
        // work in the transaction.
        try {
            ADB->Execute(QStringLiteral("rollback to savepoint bvx_debtors"), QVariantList{}, TbuDBQueryOptions());
        } catch (...) {
        }
        throw;
    }
}

// Runs a piece of work as one whole: committed when it returns, rolled back and the error passed
// on when it throws. On a held connection it hands over to HeldUnit and commits nothing. Units
// must not be nested on a connection that is not held, because the inner commit would make the
// outer one's first half permanent.
template <typename F>
auto Unit(TbuDBConnection *ADB, F AWork)
{
    if (HeldConnections().contains(ADB))
        return HeldUnit(ADB, AWork);
    try {
        if constexpr (std::is_void_v<decltype(AWork())>) {
            AWork();
            ADB->Commit();
        } else {
            // The commit comes before the return, so a caller that receives a value knows the
            // change is stored. A commit that throws ends in the same handler as a failure of the
            // work itself.
            auto r = AWork();
            ADB->Commit();
            return r;
        }
    } catch (...) {
        // The work may fail before a transaction exists or after it has ended, so the rollback is
        // made only when one is open.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// One statement as a unit of its own, thus already committed on return if the connection is not
// held. Work of several statements must use ADB->Execute inside a single Unit instead, as Recreate
// does.
void Call(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    Unit(ADB, [&] { ADB->Execute(ASql, AParams, TbuDBQueryOptions()); });
}

// Writes the ids as a PostgreSQL array literal to be cast to bigint[]: 3 and 7 give "{3,7}". An
// empty list gives "{}", an array without elements, which is not the same as null; DebtorsBinds
// depends on that difference.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList s;
    for (const qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

// Turns a value into the JSON form the database routines receive. Times lose their milliseconds,
// and a Bool goes out as 1 or 0 and not as true or false. Types without a case of their own,
// doubles included, leave as text.
QJsonValue JsonValue(const QVariant &V)
{
    if (!V.isValid() || V.isNull())
        return QJsonValue::Null;
    switch (V.metaType().id()) {
    case QMetaType::QDateTime:
        return V.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    case QMetaType::QDate:
        return V.toDate().toString(Qt::ISODate);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return V.toLongLong();
    default:
        return V.toString(); // decimal text stays text: numeric takes it exactly
    }
}

// The billing module's part, refusing when it is not there.
const TDebtRecalcHooks &DebtRecalc()
{
    // All three hooks are demanded even though each caller uses just one, so a half-filled set is
    // refused as a whole. Callers ask for the hooks before they enter Unit, so the refusal comes
    // before any statement has run.
    const TDebtRecalcHooks &h = DebtRecalcHooks();
    if (!h.Recreate || !h.CreateForClients || !h.GroupUpdate)
        throw EbvxException(QStringLiteral("Пересчёт должников недоступен: модуль биллинга не подключён"));
    return h;
}

} // namespace

// Returned as a changeable reference, because this is where the recalculation functions are
// plugged in. A function-local static is built at the first call, so filling it from another
// module's start-up code does not depend on the order in which statics are set up.
TDebtRecalcHooks &DebtRecalcHooks()
{
    static TDebtRecalcHooks hooks;
    return hooks;
}

// The list is built once and returned by reference, so the reference stays valid for the rest of
// the run. The number in each entry is set for the 'S' rows alone (512 or 32); the other letters
// carry 0.
const QList<TDebtorRoutines::TLineField> &TDebtorRoutines::LineFields()
{
    static const QList<TLineField> fields = {
        {QStringLiteral("checked"), 'I', 0, QStringLiteral("Отмечен для уведомления")},
        {QStringLiteral("state"), 'I', 0, QStringLiteral("Состояние")},
        {QStringLiteral("client_name"), 'S', 512, QStringLiteral("Имя клиента")},
        {QStringLiteral("phones"), 'S', 512, QStringLiteral("Список телефонов")},
        {QStringLiteral("mails"), 'S', 512, QStringLiteral("Список email")},
        {QStringLiteral("text"), 'S', 512, QStringLiteral("Текст уведомления")},
        {QStringLiteral("date_on"), 'D', 0, QStringLiteral("Дата, на которую есть задолженность")},
        {QStringLiteral("date_from"), 'D', 0, QStringLiteral("Дата начала диапазона")},
        {QStringLiteral("date_disconnect"), 'D', 0, QStringLiteral("Дата отключения")},
        {QStringLiteral("debt"), 'N', 0, QStringLiteral("Сумма задолженности")},
        {QStringLiteral("type_name"), 'S', 32, QStringLiteral("Тип уведомления")},
    };
    return fields;
}

// Everything is prepared in memory first, and the database sees a single call holding the file's
// name, time, hash and all its lines. The file and its lines are thus stored together or not at
// all. The returned number is what the database function gives back.
qint64 TDebtorRoutines::ImportFile(TbuDBConnection *ADB, const QString &AFileName, const QDateTime &AFileAge,
                                   const QByteArray &AFileBytes, const QList<QVariantMap> &ALines)
{
    QJsonArray lines;
    for (const QVariantMap &rec : ALines) {
        QJsonObject o;
        // Empty values are left out, so the database finds no such key instead of a null. A record
        // with nothing in it still adds an empty object, which keeps the later lines at their
        // places in the array.
        for (auto it = rec.cbegin(); it != rec.cend(); ++it)
            if (it.value().isValid() && !it.value().isNull())
                o.insert(it.key(), JsonValue(it.value()));
        lines.append(o);
    }
    // The hash covers the raw bytes and not the parsed lines, so the same file under another name
    // has the same hash, while a change of one byte gives a different one.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(AFileBytes, QCryptographicHash::Sha256).toHex());
    // The file's time to the second, as the table keeps it.
    const QDateTime age = AFileAge.isValid() ? QDateTime(AFileAge.date(), QTime(AFileAge.time().hour(), AFileAge.time().minute(), AFileAge.time().second()))
                                             : QDateTime();
    return Unit(ADB, [&] {
        // Only the part after the last slash is kept as the name: "in/may/debts.csv" is sent as
        // "debts.csv". The time goes out as text for the cast in the statement, so its null has a
        // string type as well.
        return ADB->Select(QStringLiteral("select bvx_debtors.import_file(:1, cast(:2 as timestamp), :3, cast(:4 as jsonb))"),
                           QVariantList{AFileName.section(u'/', -1),
                                        age.isValid() ? QVariant(age.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                                      : Null(QMetaType::QString),
                                        hash, QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact))})
            .toLongLong();
    });
}

void TDebtorRoutines::DeleteFile(TbuDBConnection *ADB, qint64 AFileId)
{
    Call(ADB, QStringLiteral("call bvx_debtors.delete_file(:1)"), QVariantList{AFileId});
}

// With AAll false only the rows with actual = 1 come back and both dates are ignored. With AAll
// true the dates apply and each may be left invalid. The upper bound is "before the next day", so
// a file created at 23:59 on the ATo day is included and one from 00:00 of the following day is
// not. Newest files come first.
QList<TDebtorRoutines::TFile> TDebtorRoutines::Files(TbuDBConnection *ADB, bool AAll, const QDate &AFrom, const QDate &ATo)
{
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral("select f.client_debts_file_id id, f.process_type, f.name, f.create_dt, f.file_age, f.rec_count,"
                       "       f.processed_count, f.ok_count, f.actual"
                       "  from client_debts_files f"
                       " where case when :1 = 0 then f.actual = 1"
                       "            else (cast(:2 as date) is null or f.create_dt >= cast(:2 as date))"
                       "             and (cast(:3 as date) is null or f.create_dt < cast(:3 as date) + 1) end"
                       " order by f.create_dt desc, f.client_debts_file_id desc"),
        QVariantList{qint64(AAll ? 1 : 0), DateOrNull(AFrom), DateOrNull(ATo)});
    QList<TFile> out;
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        TFile f;
        // Ids go through QVariant to qint64, here and in the other lists. QJsonValue::toInt()
        // would return 0 for an id beyond the range of int.
        f.FileId = o.value(u"id").toVariant().toLongLong();
        f.ProcessType = o.value(u"process_type").toString();
        f.Name = o.value(u"name").toString();
        f.CreateDt = Dt(o.value(u"create_dt"));
        f.FileAge = Dt(o.value(u"file_age"));
        f.RecCount = o.value(u"rec_count").toInt();
        // Null counts become -1, so the caller can tell "no count stored" from a count of 0.
        f.ProcessedCount = IntOr(o.value(u"processed_count"), -1);
        f.OkCount = IntOr(o.value(u"ok_count"), -1);
        f.Actual = o.value(u"actual").toInt() == 1;
        out << f;
    }
    return out;
}

// Lines come in the order of the file; the id settles the order of lines that share a number. An
// unknown file id gives an empty list, not an error.
QList<TDebtorRoutines::TLine> TDebtorRoutines::Lines(TbuDBConnection *ADB, qint64 AFileId)
{
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral("select l.client_debts_file_line_id id, l.client_debts_file_id file_id, l.client_id, l.file_line_no,"
                       "       l.process_type, l.client_name, l.debt::text debt, l.phones, l.mails, l.type_name, l.text,"
                       "       l.error, l.date_on::date date_on, l.state, l.type"
                       "  from client_debts_file_lines l"
                       " where l.client_debts_file_id = :1"
                       " order by l.file_line_no, l.client_debts_file_line_id"),
        QVariantList{AFileId});
    QList<TLine> out;
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        TLine l;
        l.LineId = o.value(u"id").toVariant().toLongLong();
        l.FileId = o.value(u"file_id").toVariant().toLongLong();
        l.ClientId = o.value(u"client_id").toVariant().toLongLong();
        l.FileLineNo = o.value(u"file_line_no").toInt();
        l.ProcessType = o.value(u"process_type").toString();
        l.ClientName = o.value(u"client_name").toString();
        l.Debt = o.value(u"debt").toString();
        l.Phones = o.value(u"phones").toString();
        l.Mails = o.value(u"mails").toString();
        l.TypeName = o.value(u"type_name").toString();
        l.Text = o.value(u"text").toString();
        l.Error = o.value(u"error").toString();
        l.DateOn = D(o.value(u"date_on"));
        // State and type use -1 for null, because 0 is a value that a row can really hold.
        l.State = o.value(u"state").isNull() ? -1 : o.value(u"state").toInt();
        l.Type = o.value(u"type").isNull() ? -1 : o.value(u"type").toInt();
        out << l;
    }
    return out;
}

// Takes the text code as Files and Lines deliver it. A code other than "1" and "0", the empty one
// included, gives an empty text.
QString TDebtorRoutines::StateText(const QString &AProcessType)
{
    if (AProcessType == u"1")
        return QStringLiteral("Обработан успешно");
    if (AProcessType == u"0")
        return QStringLiteral("Создано");
    return {};
}

namespace {

// The period and client filter of the debtor list over "d" (jt_client_debts) and "c" (clients),
// binds :1 to :6.
const char *const DebtorsWhere =
    " where (cast(:1 as date) is null or d.date_on >= cast(:1 as date))"
    "   and (cast(:2 as date) is null or d.date_on <= cast(:2 as date))"
    "   and (cast(:3 as bigint) is null or is_client_in_group(c.client_id, cast(:3 as bigint)) = 1)"
    "   and (cast(:4 as bigint) is null or c.physical = cast(:4 as bigint))"
    "   and (cast(:5 as bigint) is null or c.client_type_id = cast(:5 as bigint))"
    "   and (cast(:6 as bigint[]) is null or c.company_info_id = any(cast(:6 as bigint[])))";

// The values must stay in the order of :1 to :6 in DebtorsWhere; a condition added there needs its
// bind here at the same place. Details and Debtors both use the pair.
QVariantList DebtorsBinds(const QDate &AFrom, const QDate &ATo, const TDebtorRoutines::TClientFilter &F)
{
    // Physical filters on 0 as well as on 1, so only a negative value means "both"; IdOrNull would
    // wrongly drop the 0. An empty branch list must become null and not "{}": "= any" over an
    // array without elements matches nothing, and the list would come out empty instead of
    // unfiltered.
    return QVariantList{DateOrNull(AFrom), DateOrNull(ATo), IdOrNull(F.ClientGroupId),
                        F.Physical < 0 ? Null(QMetaType::LongLong) : QVariant(qint64(F.Physical)), IdOrNull(F.ClientTypeId),
                        F.CompanyInfoIds.isEmpty() ? Null(QMetaType::QString) : QVariant(IdArray(F.CompanyInfoIds))};
}

} // namespace

// One row per detail, but a debtor without details still gets a row through the left joins, with
// DetailId 0 and the detail's own fields empty. Code that acts on the selected rows must therefore
// leave out the zero ids. The filter is the one Debtors uses, so the same arguments pick the same
// debtors in both lists.
QList<TDebtorRoutines::TDebtDetail> TDebtorRoutines::Details(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo,
                                                             const TClientFilter &AFilter)
{
    // The aliases "d" and "c" are fixed by DebtorsWhere, which is appended to this text. The
    // notification text is asked for only where a detail exists, since the function works from a
    // detail's id.
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral("select coalesce(x.jt_client_debts_details_id, 0) id, d.jt_client_debts_id debts_id, d.client_id,"
                       "       coalesce(x.checked, 0) checked, coalesce(x.state, 0) state, d.type, c.code,"
                       "       x.account_id, a.name account_name, x.bill_id,"
                       "       coalesce(b.bill_number, x.bill_id::text) bill_name, b.begin_date, b.end_date, b.bill_date,"
                       "       x.currency, x.debt::text debt, x.text, d.debt::text debtor_debt, d.date_on, d.date_from,"
                       "       case when x.jt_client_debts_details_id is not null"
                       "            then bvx_debtors.detail_text(x.jt_client_debts_details_id) end notify_text"
                       "  from jt_client_debts d join clients c on c.client_id = d.client_id"
                       "  left join jt_client_debts_details x on x.jt_client_debts_id = d.jt_client_debts_id"
                       "  left join accounts a on a.account_id = x.account_id"
                       "  left join bills b on b.bill_id = x.bill_id")
            + QLatin1String(DebtorsWhere)
            + QStringLiteral(" order by c.code, d.date_on, d.jt_client_debts_id, a.name nulls first, b.begin_date nulls first,"
                             " x.currency, x.jt_client_debts_details_id"),
        DebtorsBinds(AFrom, ATo, AFilter));
    QList<TDebtDetail> out;
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        TDebtDetail d;
        d.DetailId = o.value(u"id").toVariant().toLongLong();
        d.DebtsId = o.value(u"debts_id").toVariant().toLongLong();
        d.ClientId = o.value(u"client_id").toVariant().toLongLong();
        d.AccountId = o.value(u"account_id").toVariant().toLongLong();
        d.BillId = o.value(u"bill_id").toVariant().toLongLong();
        d.Checked = o.value(u"checked").toInt() == 1;
        d.State = o.value(u"state").toInt();
        d.Type = o.value(u"type").toInt();
        d.ClientCode = o.value(u"code").toString();
        d.AccountName = o.value(u"account_name").toString();
        // Without a bill the name stays empty. With one, the select gives the bill's number, or
        // its id as text when the number is null.
        d.BillName = d.BillId ? o.value(u"bill_name").toString() : QString();
        d.Currency = o.value(u"currency").toString();
        d.Debt = o.value(u"debt").toString();
        d.Text = o.value(u"text").toString();
        d.NotifyText = o.value(u"notify_text").toString();
        // The amount of the whole debtor row, repeated on each of its details. Summing it over
        // this list would count a debtor with three details three times; Debt above is the
        // detail's own amount.
        d.DebtorDebt = o.value(u"debtor_debt").toString();
        d.DateOn = D(o.value(u"date_on"));
        d.DateFrom = D(o.value(u"date_from"));
        d.BillBegin = D(o.value(u"begin_date"));
        d.BillEnd = D(o.value(u"end_date"));
        d.BillDate = D(o.value(u"bill_date"));
        out << d;
    }
    return out;
}

// The choices mix two kinds in one list. The first member of each is true for kind "B" and false
// for the rest, so an id means something only together with that flag: equal ids of different
// kinds are different records.
QList<TDebtorRoutines::TDetailChoice> TDebtorRoutines::DetailChoices(TbuDBConnection *ADB, qint64 ADetailId)
{
    QList<TDetailChoice> out;
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select * from bvx_debtors.detail_choices(:1)"), QVariantList{ADetailId})) {
        const QJsonObject o = v.toObject();
        out << TDetailChoice{o.value(u"kind").toString() == u"B", o.value(u"id").toVariant().toLongLong(),
                             o.value(u"name").toString(), o.value(u"currency").toString()};
    }
    return out;
}

void TDebtorRoutines::EditDetail(TbuDBConnection *ADB, qint64 ADetailId, qint64 AAccountId, qint64 ABillId,
                                 const QString &ADebt, const QString &AText)
{
    // An id of 0 stands for "none" and is sent as null, since the numeric 0 would be taken for a
    // real key. The amount travels as text and is cast to numeric by the database, so 0.10 arrives
    // exactly and is not rounded through a double.
    const QVariant nullId{QMetaType(QMetaType::LongLong)};
    Call(ADB, QStringLiteral("call bvx_debtors.edit_detail(:1, :2, :3, cast(nullif(:4, '') as numeric), :5)"),
         QVariantList{ADetailId, AAccountId ? QVariant(AAccountId) : nullId, ABillId ? QVariant(ABillId) : nullId,
                      ADebt.trimmed(), AText});
}

void TDebtorRoutines::SetDetailsChecked(TbuDBConnection *ADB, const QList<qint64> &ADetailIds, bool AChecked)
{
    // All ids go in one statement, so the marks change together or not at all. The ids are those
    // of details, not of debtors; SetChecked is the counterpart for debtors.
    Call(ADB, QStringLiteral("call bvx_debtors.set_details_checked(cast(:1 as bigint[]), :2)"),
         QVariantList{IdArray(ADetailIds), qint64(AChecked ? 1 : 0)});
}

// The flag is stored as state 1 or 0, so passing false takes an earlier notification mark back.
void TDebtorRoutines::SetDetailsNotified(TbuDBConnection *ADB, const QList<qint64> &ADetailIds, bool ANotified)
{
    Call(ADB, QStringLiteral("call bvx_debtors.set_details_state(cast(:1 as bigint[]), :2)"),
         QVariantList{IdArray(ADetailIds), qint64(ANotified ? 1 : 0)});
}

void TDebtorRoutines::DeleteDetails(TbuDBConnection *ADB, const QList<qint64> &ADetailIds)
{
    Call(ADB, QStringLiteral("call bvx_debtors.delete_details(cast(:1 as bigint[]))"), QVariantList{IdArray(ADetailIds)});
}

// Reads a debtor together with the client's data. The day of the debt (date_on) decides what is
// shown, not today: client parameters and wires are those in force on that day, so an old debtor
// row is shown with the values of its own time.
QList<TDebtorRoutines::TDebtor> TDebtorRoutines::Debtors(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo,
                                                         const TClientFilter &AFilter)
{
    // The wires are folded into one text inside a lateral subselect; a plain join would repeat the
    // debtor for each wire. "on true" with a left join keeps debtors that have no wires. A wire
    // counts if it began before the end of the date_on day and had not ended before that day
    // started.
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral("select d.jt_client_debts_id id, d.client_id, d.checked, d.state, d.type, c.code, d.phones, d.mails,"
                       "       d.address, d.text, d.debt::text debt, d.date_on, d.date_from, d.date_disconnect,"
                       "       c.name client_name, ct.name client_type, ci.name company_info, c.remark client_remark,"
                       "       c.inn, (select string_agg(p.value, ', ' order by p.value) from client_params p"
                       "                where p.client_id = c.client_id and p.param_code = 'C_KPP'"
                       "                  and (p.begin_date is null or p.begin_date <= d.date_on)"
                       "                  and (p.end_date is null or p.end_date >= d.date_on)) kpp,"
                       "       bvx_client_fmt.client_group_names_by_client(c.client_id) client_groups,"
                       "       case when c.physical = 1 then 'Физ. лицо' else 'Юр. лицо' end client_form,"
                       "       w.names wires, w.remarks wire_remarks, cs.color state_color,"
                       "       coalesce(nullif(get_global_param('MSG_CL_DEBT'), ''),"
                       "                nullif(get_global_param('debts_notify_text_mail'), '')) text_default,"
                       "       bvx_fmt.personal(d.owner) owner_name, bvx_fmt.personal(d.changer) changer_name,"
                       "       d.create_dt, d.changed, s.start_debt_date, s.pay_delay"
                       "  from jt_client_debts d join clients c on c.client_id = d.client_id"
                       "  left join client_types ct on ct.client_type_id = c.client_type_id"
                       "  left join company_info ci on ci.company_info_id = c.company_info_id"
                       "  left join client_state_types cs on cs.client_state_id = c.state_id"
                       "  left join lateral (select string_agg(cw.name, ', ' order by cw.name) names,"
                       "                            string_agg(nullif(cw.remark, ''), ', ' order by cw.name) remarks"
                       "                       from client_wires cw join service_groups sg on sg.service_group_id = cw.service_group_id"
                       "                      where sg.contract_id = get_contract_by_client(c.client_id)"
                       "                        and (cw.begin_dt is null or cw.begin_dt < d.date_on + 1)"
                       "                        and (cw.end_dt is null or cw.end_dt >= d.date_on)) w on true"
                       "  left join lateral bvx_debtors.debt_start(d.client_id, d.date_on, d.date_from) s on true")
            + QLatin1String(DebtorsWhere) + QStringLiteral(" order by c.code, d.date_on, d.jt_client_debts_id"),
        DebtorsBinds(AFrom, ATo, AFilter));
    QList<TDebtor> out;
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        TDebtor d;
        d.Id = o.value(u"id").toVariant().toLongLong();
        d.ClientId = o.value(u"client_id").toVariant().toLongLong();
        d.Checked = o.value(u"checked").toInt() == 1;
        d.State = o.value(u"state").toInt();
        d.Type = o.value(u"type").toInt();
        d.ClientCode = o.value(u"code").toString();
        d.Phones = o.value(u"phones").toString();
        d.Mails = o.value(u"mails").toString();
        d.Address = o.value(u"address").toString();
        d.Text = o.value(u"text").toString();
        d.Debt = o.value(u"debt").toString();
        d.DateOn = D(o.value(u"date_on"));
        d.DateFrom = D(o.value(u"date_from"));
        d.DateDisconnect = D(o.value(u"date_disconnect"));
        d.ClientName = o.value(u"client_name").toString();
        d.ClientType = o.value(u"client_type").toString();
        d.CompanyInfo = o.value(u"company_info").toString();
        d.ClientRemark = o.value(u"client_remark").toString();
        d.Inn = o.value(u"inn").toString();
        d.Kpp = o.value(u"kpp").toString();
        d.ClientGroups = o.value(u"client_groups").toString();
        d.ClientForm = o.value(u"client_form").toString();
        d.Wires = o.value(u"wires").toString();
        d.WireRemarks = o.value(u"wire_remarks").toString();
        d.TextDefault = o.value(u"text_default").toString();
        d.OwnerName = o.value(u"owner_name").toString();
        d.ChangerName = o.value(u"changer_name").toString();
        // A client state without a colour gives -1, because 0 can itself be a colour value. The
        // detour through QVariant keeps values larger than an int.
        d.ClientStateColor = o.value(u"state_color").isNull() ? -1 : o.value(u"state_color").toVariant().toLongLong();
        d.CreateDt = Dt(o.value(u"create_dt"));
        d.Changed = Dt(o.value(u"changed"));
        d.StartDebtDate = D(o.value(u"start_debt_date"));
        d.PayDelay = o.value(u"pay_delay").toInt();
        out << d;
    }
    return out;
}

void TDebtorRoutines::SetChecked(TbuDBConnection *ADB, const QList<qint64> &AIds, bool AChecked)
{
    Call(ADB, QStringLiteral("call bvx_debtors.set_checked(cast(:1 as bigint[]), :2)"),
         QVariantList{IdArray(AIds), qint64(AChecked ? 1 : 0)});
}

void TDebtorRoutines::GroupUpdate(TbuDBConnection *ADB, const QList<qint64> &AIds, const TGroupChange &AChange)
{
    const TDebtRecalcHooks &h = DebtRecalc();
    // The hook runs inside the unit and must leave commit and rollback to it. A commit of its own
    // would make part of the change permanent, even on a connection that a caller holds.
    Unit(ADB, [&] { h.GroupUpdate(ADB, AIds, AChange); });
}

void TDebtorRoutines::EditLine(TbuDBConnection *ADB, const TLine &ALine)
{
    // LineId picks the line, and just the seven fields after it are sent; the other members of
    // ALine have no effect. A blank amount becomes null. Otherwise the text must be a number
    // PostgreSQL can read: "12.5" is accepted, while "12,5" fails in the cast and nothing is
    // changed.
    Call(ADB,
         QStringLiteral("call bvx_debtors.edit_line(:1, :2, :3, :4, cast(:5 as numeric), cast(:6 as date), :7, :8)"),
         QVariantList{ALine.LineId, ALine.ClientName, ALine.Phones, ALine.Mails,
                      ALine.Debt.trimmed().isEmpty() ? Null(QMetaType::QString) : QVariant(ALine.Debt.trimmed()), DateOrNull(ALine.DateOn),
                      ALine.TypeName, ALine.Text});
}

void TDebtorRoutines::SetNotified(TbuDBConnection *ADB, const QList<qint64> &AIds, bool ANotified)
{
    // Sets the state of debtor rows to 1 or 0 in a single call. The details have a call of their
    // own, SetDetailsNotified, which takes ids of another table.
    Call(ADB, QStringLiteral("call bvx_debtors.set_state(cast(:1 as bigint[]), :2)"),
         QVariantList{IdArray(AIds), qint64(ANotified ? 1 : 0)});
}

void TDebtorRoutines::DeleteDebtors(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    Call(ADB, QStringLiteral("call bvx_debtors.delete_debtors(cast(:1 as bigint[]))"), QVariantList{IdArray(AIds)});
}

// The function is called through a select to get its number back, yet it runs in Unit like a
// write: without the commit, whatever it changed would be lost at the next rollback.
qint64 TDebtorRoutines::ClearBefore(TbuDBConnection *ADB, const QDateTime &AOnDate)
{
    return Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_debtors.clear_before(cast(:1 as timestamp))"),
                           QVariantList{AOnDate.isValid() ? QVariant(AOnDate) : Null(QMetaType::QDateTime)})
            .toLongLong();
    });
}

void TDebtorRoutines::Recreate(TbuDBConnection *ADB, const QDate &ATo, const QDate &AFrom, const TClientFilter &AFilter)
{
    const TDebtRecalcHooks &h = DebtRecalc();
    // The branches reach the procedure through the session's table, emptied again afterwards so
    // that no later recalculation (a group change's reset of the debt) is narrowed by them.
    Unit(ADB, [&] {
        // Must come before the hook, which finds the branches in the table and not in its
        // arguments alone. ADB->Execute is used because Call would commit here and split the unit.
        // An empty selection writes "{}", the same content the reset below leaves behind.
        ADB->Execute(QStringLiteral("call bvx_debtors.set_company_infos(cast(:1 as bigint[]))"),
                     QVariantList{IdArray(AFilter.CompanyInfoIds)}, TbuDBQueryOptions());
        h.Recreate(ADB, ATo, AFrom, AFilter);
        // Reached only when the hook succeeds. If it throws, Unit's rollback takes the first call
        // back too, so the table does not keep the branches in that case either.
        ADB->Execute(QStringLiteral("call bvx_debtors.set_company_infos(cast(:1 as bigint[]))"), QVariantList{QStringLiteral("{}")},
                     TbuDBQueryOptions());
    });
}

// Returns the sum of what the hook reports. With AStep the clients are handled one by one and
// AStep gets the number done so far, from 1 up to the size of the list; without it the hook gets
// the whole list at once. ADetailsMade may be null and is meaningful only after a normal return.
qint64 TDebtorRoutines::CreateForClients(TbuDBConnection *ADB, const QList<qint64> &AClientIds, const TCreate &ACreate,
                                         qint64 *ADetailsMade, const std::function<bool(int)> &AStep)
{
    const TDebtRecalcHooks &h = DebtRecalc();
    // Several statements: a stop or a failure halfway must take back those before it as well.
    if (AStep && !HeldConnections().contains(ADB) && !ADB->InTransaction())
        ADB->StartTransaction();
    return Unit(ADB, [&] {
        // The details the new rows got: those of the chosen clients' debtors, before and after.
        const auto details = [&] {
            // Counts all details of the chosen clients, older ones included, so only the
            // difference of two counts says something: 5 before and 8 after means 3 made. If the
            // hook also removes details, the difference is the net change. A client listed twice
            // is counted once.
            return ADB->Select(QStringLiteral("select count(*) from jt_client_debts_details x"
                                              "  join jt_client_debts d on d.jt_client_debts_id = x.jt_client_debts_id"
                                              " where d.client_id = any(cast(:1 as bigint[]))"),
                               QVariantList{IdArray(AClientIds)})
                .toLongLong();
        };
        // Must be taken before the first create. The count is skipped when the caller does not ask
        // for it, which saves two queries.
        const qint64 before = ADetailsMade ? details() : 0;
        const auto create = [&](const QList<qint64> &AIds) { return h.CreateForClients(ADB, AIds, ACreate); };
        qint64 made = 0;
        if (!AStep)
            made = create(AClientIds);
        else
            // One client at a time, so that the progress moves; all in the one unit all the same.
            for (int i = 0; i < AClientIds.size(); ++i) {
                // The braces build a list of one id, as the hook takes a list.
                made += create({AClientIds[i]});
                // The step is asked after the client's rows are made. A false answer throws, and
                // Unit then takes back that client and all the ones before it: stopping after the
                // third of ten leaves none, not three. ADetailsMade is not written in that case.
                if (!AStep(i + 1))
                    throw EAbort(QString());
            }
        if (ADetailsMade)
            *ADetailsMade = details() - before;
        return made;
    });
}

QList<QPair<qint64, QString>> TDebtorRoutines::ClientTypes(TbuDBConnection *ADB)
{
    QList<QPair<qint64, QString>> out;
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select client_type_id id, name from client_types order by name"), {}))
        out << qMakePair(v.toObject().value(u"id").toVariant().toLongLong(), v.toObject().value(u"name").toString());
    return out;
}

QList<QPair<qint64, QString>> TDebtorRoutines::CompanyInfos(TbuDBConnection *ADB)
{
    QList<QPair<qint64, QString>> out;
    // The name is "company / code", for example "Alfa / 01", or the code alone when no company
    // name is found; the coalesce is needed because joining text with null would make the whole
    // name null. "order by 2, 1" sorts by that name and then by id.
    for (const QJsonValue &v :
         JsonRows(ADB,
                  QStringLiteral("select ci.company_info_id id, coalesce(c.name || ' / ', '') || ci.code name from company_info ci "
                                 "left join companies c on c.company_id = ci.company_id order by 2, 1"),
                  {}))
        out << qMakePair(v.toObject().value(u"id").toVariant().toLongLong(), v.toObject().value(u"name").toString());
    return out;
}

QList<QPair<qint64, QString>> TDebtorRoutines::FindAccounts(TbuDBConnection *ADB, const QString &AText, int ALimit)
{
    // The text is a value to look for, never a pattern of its own.
    QString like = AText.trimmed();
    // The backslash has to be doubled first. Done last, it would also double those just put before
    // % and _, and these would act as wildcards again. Thus 50%_a becomes 50\%\_a and finds just
    // that text.
    like.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    QList<QPair<qint64, QString>> out;
    // Looks for the text anywhere in the account's name, the client's code or the client's name,
    // ignoring case. An account whose category is missing or has no hidden flag counts as visible.
    // A limit of 0 or less is raised to 1, because PostgreSQL refuses a negative one. Blank text
    // matches broadly, so the limit is then what keeps the list short.
    for (const QJsonValue &v :
         JsonRows(ADB,
                  QStringLiteral("select a.account_id id, a.name || ' (' || c.code || ')' name from accounts a "
                                 "join clients c on c.client_id = a.client_id "
                                 "left join account_cats ac on ac.account_cat = a.account_cat "
                                 "where coalesce(ac.is_hidden, 0) = 0 and (a.name ilike '%' || :1 || '%' "
                                 "or c.code ilike '%' || :1 || '%' or c.name ilike '%' || :1 || '%') "
                                 "order by c.code, a.name, a.account_id limit :2"),
                  QVariantList{like, qint64(qMax(1, ALimit))}))
        out << qMakePair(v.toObject().value(u"id").toVariant().toLongLong(), v.toObject().value(u"name").toString());
    return out;
}

QList<QPair<qint64, QString>> TDebtorRoutines::FindClients(TbuDBConnection *ADB, const QString &AText, int ALimit)
{
    // The text is a value to look for, never a pattern of its own.
    QString like = AText.trimmed();
    // The same escaping order as in FindAccounts: the backslash first, then the two wildcards.
    like.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    QList<QPair<qint64, QString>> out;
    // A client without a code would show as a name with a space in front, which the trimmed()
    // below removes. Such a client can still be found by name.
    for (const QJsonValue &v : JsonRows(ADB,
                                        QStringLiteral("select client_id id, coalesce(code, '') || ' ' || name n from clients"
                                                       " where code ilike '%' || :1 || '%' or name ilike '%' || :1 || '%'"
                                                       " order by code, client_id limit :2"),
                                        QVariantList{like, qint64(qMax(1, ALimit))}))
        out << qMakePair(v.toObject().value(u"id").toVariant().toLongLong(), v.toObject().value(u"n").toString().trimmed());
    return out;
}

qint64 TDebtorRoutines::QueueMails(TbuDBConnection *ADB)
{
    // Run as a unit because the queueing has to be committed although it is called through a
    // select. On a held connection it stays part of the holder's transaction, and the queue is
    // final only when that is committed.
    return Unit(ADB, [&] { return ADB->Select(QStringLiteral("select bvx_debtors.queue_mails()"), QVariantList{}).toLongLong(); });
}

bool TDebtorRoutines::DeletesOldRecords(TbuDBConnection *ADB)
{
    // Tests one bit of the option mask: a stored 5 gives 5 & 4 = 4 and so true, a stored 3 gives 0
    // and so false. max() with coalesce yields 0 when the table is empty, so the answer is then
    // false.
    const bool on = ADB->Select(QStringLiteral("select coalesce(max(calc_debt_options & 4), 0) from jt_client_debts_options"),
                                QVariantList{})
                        .toLongLong()
                    != 0;
    // The value is already in a local variable, so the read's transaction can be ended before
    // returning instead of staying open on an idle connection.
    EndRead(ADB);
    return on;
}

// Only marks the connection: nothing is started, committed or rolled back. While the mark is set,
// the routines here that write join the open transaction, and the holder has to commit or roll
// back in the end. The mark is not counted, so one call with false releases it however often it
// was set.
void TDebtorRoutines::HoldTransaction(TbuDBConnection *ADB, bool AHold)
{
    if (AHold)
        HeldConnections().insert(ADB);
    else
        HeldConnections().remove(ADB);
}

bool TDebtorRoutines::TransactionHeld(const TbuDBConnection *ADB)
{
    return HeldConnections().contains(ADB);
}

// Ends a transaction left over from reading. It is a rollback, so on a connection that is not held
// it also throws away uncommitted changes; call it only when nothing is waiting to be saved. A
// null connection is accepted, and a held one is left alone.
void TDebtorRoutines::EndRead(TbuDBConnection *ADB)
{
    if (ADB && !TransactionHeld(ADB) && ADB->InTransaction())
        ADB->Rollback();
}

// Both dates are inclusive and either may be invalid for no limit, as in Debtors. The client
// filter of that list is not applied, so the count can be higher than the checked rows shown
// there.
qint64 TDebtorRoutines::CheckedCount(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo)
{
    const qint64 n = ADB->Select(QStringLiteral("select count(*) from jt_client_debts where checked = 1"
                                                " and (cast(:1 as date) is null or date_on >= cast(:1 as date))"
                                                " and (cast(:2 as date) is null or date_on <= cast(:2 as date))"),
                                 QVariantList{DateOrNull(AFrom), DateOrNull(ATo)})
                         .toLongLong();
    EndRead(ADB);
    return n;
}

// The client's whole history, oldest first, with the id deciding between equal times. The join to
// the staff table is a left one, so an entry whose author is not found still appears, with an
// empty name.
QList<TDebtorRoutines::THistoryRow> TDebtorRoutines::History(TbuDBConnection *ADB, qint64 AClientId)
{
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral("select h.history_id id, h.jt_client_debts_id debts_id, h.client_id, h.notification_date, h.date_on,"
                       "       h.notification_state, h.notification_type, h.notify_result, h.description,"
                       "       h.notify_length::text length, h.notify_number, h.notify_error, h.debt::text debt,"
                       "       trim(p.last_name || ' ' || coalesce(p.first_name, '')) changer_name, h.is_manual"
                       "  from jt_client_debts_history h left join personal p on p.personal_id = h.changer"
                       " where h.client_id = :1"
                       " order by h.notification_date, h.history_id"),
        QVariantList{AClientId});
    QList<THistoryRow> out;
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        THistoryRow h;
        h.Id = o.value(u"id").toVariant().toLongLong();
        h.DebtsId = o.value(u"debts_id").toVariant().toLongLong();
        h.ClientId = o.value(u"client_id").toVariant().toLongLong();
        h.NotificationDate = Dt(o.value(u"notification_date"));
        h.DateOn = D(o.value(u"date_on"));
        h.State = o.value(u"notification_state").toInt();
        // Null types and results become -1, for which NotificationTypeName and NotifyResultName
        // return an empty text. With 0 they would show as a phone call and as a failed one.
        h.Type = IntOr(o.value(u"notification_type"), -1);
        h.Result = IntOr(o.value(u"notify_result"), -1);
        h.Description = o.value(u"description").toString();
        h.Length = o.value(u"length").toString();
        h.Number = o.value(u"notify_number").toString();
        h.Error = o.value(u"notify_error").toString();
        h.Debt = o.value(u"debt").toString();
        h.ChangerName = o.value(u"changer_name").toString();
        h.Manual = o.value(u"is_manual").toInt() == 1;
        out << h;
    }
    return out;
}

// Returns the number that the database function gives back. An invalid date is sent as null and
// not replaced by the current time on this side.
qint64 TDebtorRoutines::AddHistory(TbuDBConnection *ADB, qint64 ADebtsId, int AState, const QString &ADescription,
                                   const QDateTime &ADate)
{
    return Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_debtors.add_history(:1, :2, :3, cast(:4 as timestamp))"),
                           QVariantList{ADebtsId, qint64(AState), ADescription,
                                        ADate.isValid() ? QVariant(ADate) : Null(QMetaType::QDateTime)})
            .toLongLong();
    });
}

// Sends state, description and date together, so a caller who wants to change one of them must
// pass the present values of the others. An invalid date goes out as null.
void TDebtorRoutines::EditHistory(TbuDBConnection *ADB, qint64 AHistoryId, int AState, const QString &ADescription,
                                  const QDateTime &ADate)
{
    Call(ADB, QStringLiteral("call bvx_debtors.edit_history(:1, :2, :3, cast(:4 as timestamp))"),
         QVariantList{AHistoryId, qint64(AState), ADescription, ADate.isValid() ? QVariant(ADate) : Null(QMetaType::QDateTime)});
}

void TDebtorRoutines::DeleteHistory(TbuDBConnection *ADB, qint64 AHistoryId)
{
    Call(ADB, QStringLiteral("call bvx_debtors.delete_history(:1)"), QVariantList{AHistoryId});
}

QString TDebtorRoutines::NotificationStateName(int AState)
{
    // The position in the list is the state's number, so a name may be added at the end but not
    // put in between: that would rename all later states in the history.
    static const QStringList names = {QStringLiteral("Создано"),
                                      QStringLiteral("Уведомлен"),
                                      QStringLiteral("Удалено"),
                                      QStringLiteral("Отмечен для уведомления"),
                                      QStringLiteral("Снята отметка для уведомления"),
                                      QStringLiteral("Уведомление"),
                                      QStringLiteral("Отключен"),
                                      QStringLiteral("Включен"),
                                      QStringLiteral("Изменение суммы долга")};
    // value() returns an empty text for an index outside the list, negative ones included, where
    // operator[] would be out of bounds.
    return names.value(AState);
}

QString TDebtorRoutines::NotificationTypeName(int AType)
{
    return AType == 0 ? QStringLiteral("Обзвон") : AType == 1 ? QStringLiteral("Рассылка почтой") : QString();
}

QString TDebtorRoutines::NotifyResultName(int AResult)
{
    // Ordered by the result's number from 0 to 2, so the order must not change. The -1 that
    // History gives for a missing result falls outside and yields an empty text.
    static const QStringList names = {QStringLiteral("Не удалось дозвониться (уведомить)"),
                                      QStringLiteral("Ошибка при попытке уведомления клиенту"),
                                      QStringLiteral("Успешное оповещение")};
    return names.value(AResult);
}

// The same names are compared one by one in CheckCallValue. A name added here also needs a branch
// there, otherwise its values are accepted unchecked.
QStringList TDebtorRoutines::CallOptionNames()
{
    return {QStringLiteral("files_path"), QStringLiteral("channel"),    QStringLiteral("callerid"),
            QStringLiteral("maxretries"), QStringLiteral("retrytime"),  QStringLiteral("waittime"),
            QStringLiteral("context"),    QStringLiteral("extension"),  QStringLiteral("priority"),
            QStringLiteral("ip_address"), QStringLiteral("call_limit"), QStringLiteral("max_spooled_files")};
}

qint64 TDebtorRoutines::KnownDebtModes(TbuDBConnection *ADB)
{
    // to_regprocedure gives null for a function that does not exist, where calling it would raise
    // an error, and in PostgreSQL an error spoils the whole open transaction. So the database is
    // asked first, and one without the function is treated as having a single mode.
    const bool exists = ADB->Select(QStringLiteral("select to_regprocedure('bvx_debtors.known_debt_modes_count()') is not null"),
                                    QVariantList{})
                            .toBool();
    if (!exists)
        return 1;
    const QVariant v = ADB->Select(QStringLiteral("select bvx_debtors.known_debt_modes_count()"), QVariantList{});
    // A null answer also falls back to 1, as toLongLong() would turn it into 0 modes.
    return v.isNull() ? 1 : v.toLongLong();
}

// Collects two things: the stored row as a map from column name to value, and the default text of
// each call option. If the row with id 1 is missing, Values stays empty while Defaults is still
// filled.
TDebtorRoutines::TOptions TDebtorRoutines::Options(TbuDBConnection *ADB)
{
    TOptions r;
    const QJsonArray row = JsonRows(ADB, QStringLiteral("select o.* from jt_client_debts_options o where o.id = 1"), {});
    if (!row.isEmpty())
        r.Values = row.first().toObject().toVariantMap();
    // The names come from the database and not from CallOptionNames, so Defaults can hold other
    // keys than that list. A null default is stored as an empty text.
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select name, bvx_debtors.option_default(name) def from"
                                                             " bvx_debtors.effective_call_options()"),
                                        {}))
        r.Defaults.insert(v.toObject().value(u"name").toString(), v.toObject().value(u"def").toString());
    return r;
}

void TDebtorRoutines::SaveOptions(TbuDBConnection *ADB, const QVariantMap &AChanges)
{
    // Only the changed options are sent. Unlike in ImportFile, nulls stay in the object, so the
    // database can tell "set to null" (key present) from "not changed" (key absent).
    QJsonObject o;
    for (auto it = AChanges.cbegin(); it != AChanges.cend(); ++it)
        o.insert(it.key(), JsonValue(it.value()));
    Call(ADB, QStringLiteral("call bvx_debtors.set_options(cast(:1 as jsonb))"),
         QVariantList{QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))});
}

// Returns an empty text when the value is acceptable and a message for the user otherwise; it
// changes nothing itself. A name without a branch below is accepted with any value.
QString TDebtorRoutines::CheckCallValue(const QString &AName, const QString &AValue)
{
    // A null string means there is no value, so there is nothing to check. An empty string that is
    // not null goes on and is refused for the known names, as each pattern wants at least one
    // character.
    if (AValue.isNull())
        return {};
    // Compiled once and reused. The time range needs two digits per part: "09:00-18:30" fits and
    // "9:00-18:30" does not, while 24:00 is allowed only as the end. The two times are not
    // compared, so "22:00-06:00" fits as well. The "parent" pattern finds ".." only as a whole
    // path part: "a/../b" is caught and "a..b" is not.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,6}$")),
        limit(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]-(([01][0-9]|2[0-3]):[0-5][0-9]|24:00)$")),
        caller(QStringLiteral("^\\+?[0-9]{1,20}$")), channel(QStringLiteral("^[A-Za-z0-9_./@:-]+$")),
        word(QStringLiteral("^[A-Za-z0-9_.+-]+$")), host(QStringLiteral("^[A-Za-z0-9.:-]+$")),
        path(QStringLiteral("^[A-Za-z0-9_./-]+$")), parent(QStringLiteral("(^|/)\\.\\.(/|$)"));
    bool ok = true;
    // Up to six digits and no sign. The length limit also keeps the toInt() in the next branch
    // within range, so a value there becomes 0 only when it really is 0, and that is refused.
    if (AName == u"maxretries" || AName == u"retrytime" || AName == u"waittime" || AName == u"priority")
        ok = number.match(AValue).hasMatch();
    else if (AName == u"max_spooled_files")
        ok = number.match(AValue).hasMatch() && AValue.toInt() > 0;
    else if (AName == u"call_limit")
        ok = limit.match(AValue).hasMatch();
    else if (AName == u"callerid")
        ok = caller.match(AValue).hasMatch();
    else if (AName == u"channel")
        ok = channel.match(AValue).hasMatch();
    else if (AName == u"context" || AName == u"extension")
        ok = word.match(AValue).hasMatch();
    else if (AName == u"ip_address")
        ok = host.match(AValue).hasMatch();
    else if (AName == u"files_path")
        ok = path.match(AValue).hasMatch() && !parent.match(AValue).hasMatch() && !AValue.startsWith(u'/');
    if (ok)
        return {};
    // Both texts go into one arg() call, which replaces the two places in a single pass. With two
    // calls in a row, a "%2" inside the first text would be filled in as well.
    return QStringLiteral("Недопустимое значение параметра \"%1\": %2").arg(AName, AValue);
}
