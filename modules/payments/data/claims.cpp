// Claims to clients (see the header).
#include "payments/data/claims.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QStringList>

#include <memory>

namespace {

// Runs the claim operations as SQL with bound values: the claim rules sit in the database routines
// of bvx_claims, and this code binds arguments and turns rows into plain structs. Rows are read by
// column index, so a select list and its reader have to change together. Moments cross as text in
// the kTs pattern, which matches the to_char format in the queries. Single writes such as Save or
// SetState run in the transaction the caller opened with BeginWork and leave the commit to it.
// CreateClaims, Delete and SaveReply go through OwnUnit instead, which begins, commits and rolls
// back by itself.
const QString kTs = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A QVariant built from a type alone is null but still carries that type, so the bind is a text
// null and not an untyped one.
QVariant NullText() { return QVariant(QMetaType(QMetaType::QString)); }
QVariant NullInt() { return QVariant(QMetaType(QMetaType::LongLong)); }
// Text of blanks alone counts as empty and goes as null. Other text is bound as it stands, with
// its outer spaces.
QVariant TextOrNull(const QString &A) { return A.trimmed().isEmpty() ? NullText() : QVariant(A); }
// The structs use 0 for "no id"; here it turns into a null, as does a negative id.
QVariant IdOrNull(qint64 A) { return A > 0 ? QVariant(A) : NullInt(); }
// An invalid moment becomes null. The pattern stops at seconds, so milliseconds are dropped on the
// way to the database.
QVariant TsOrNull(const QDateTime &A)
{
    return A.isValid() ? QVariant(A.toString(kTs)) : NullText();
}
QVariant DateOrNull(const QDate &A) { return A.isValid() ? QVariant(A.toString(Qt::ISODate)) : NullText(); }

// The reverse of TsOrNull: a null column gives an invalid QDateTime, so an empty date survives a
// load and a save. Text that does not fit kTs also ends up invalid.
QDateTime Ts(const TbuDBRecords &R, int I)
{
    return R.IsNull(I) ? QDateTime() : QDateTime::fromString(R.GetAsString(I), kTs);
}
QDate Day(const TbuDBRecords &R, int I)
{
    return R.IsNull(I) ? QDate() : QDate::fromString(R.GetAsString(I), Qt::ISODate);
}

// Builds a PostgreSQL array literal to travel as one text bind: ids 5 and 7 give "{5,7}", and an
// empty list gives "{}", which is a valid empty array.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// The reverse of IdArray, for arrays selected with ::text: "{5,7}" loses its braces and splits
// into 5 and 7. Both "{}" and an empty text give an empty list, because empty parts are skipped;
// without that they would yield a single id 0.
QList<qint64> IdList(const QString &AText)
{
    QList<qint64> out;
    QString t = AText;
    t.remove(u'{').remove(u'}');
    for (const QString &v : t.split(u',', Qt::SkipEmptyParts))
        out << v.trimmed().toLongLong();
    return out;
}

std::unique_ptr<TbuDBRecords> Rows(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    return ADB->Select(ASql, TbuDBQueryOptions(), AParams);
}

void Exec(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    ADB->Execute(ASql, AParams, TbuDBQueryOptions());
}

// A piece of work of its own: begun here, committed here, rolled back on failure.
template <typename F> auto OwnUnit(TbuDBConnection *ADB, F &&AWork)
{
    // Stands before the try on purpose of order: when BeginWork refuses because of pending
    // changes, the catch below must not run, or its rollback would throw those changes away.
    TClaims::BeginWork(ADB);
    try {
        // The result is kept until the commit has passed, so a caller gets ids only for work that
        // is stored. AWork has to return a value, which is why the lambdas with nothing to report
        // return 0.
        auto r = AWork();
        ADB->Commit();
        return r;
    } catch (...) {
        // The failure may come from the commit itself, after which a transaction need not be open
        // any more, so this is checked before rolling back.
        if (ADB->InTransaction())
            ADB->Rollback();
        // The caller still gets the original exception; the rollback does not hide it.
        throw;
    }
}

// Fourteen columns, read by ListRows as 0 to 13 in this order. The query using them must supply
// the aliases x, c and t, and x must include the computed order_num. The last send is the newest
// history row of type 1, null when there is none. The last reply is the one with the latest reply
// date; undated replies come after dated ones, and on equal dates the higher history_id wins.
const QString kListFields = QStringLiteral(
    "x.claim_id, x.order_num, x.client_id, c.name, to_char(x.claim_date, 'YYYY-MM-DD HH24:MI:SS'), "
    "to_char(x.create_date, 'YYYY-MM-DD HH24:MI:SS'), t.name, x.state, bvx_claims.money(x.claim_sum), "
    "coalesce(x.contract_currency, ''), coalesce(x.contract_names, ''), coalesce(x.text, ''), "
    "to_char((select max(h.action_date) from claims_history h where h.claim_id = x.claim_id and h.type = 1), "
    "'YYYY-MM-DD HH24:MI:SS'), "
    "coalesce((select h.reply_text from claims_history h where h.claim_id = x.claim_id and h.reply_text is not null "
    "order by h.reply_date desc nulls last, h.history_id desc limit 1), '')");

QList<TClaimListRow> ListRows(TbuDBRecords &R)
{
    QList<TClaimListRow> out;
    for (; !R.Eof(); R.Next()) {
        TClaimListRow r;
        r.ClaimId = R.GetAsInteger(0);
        r.OrderNum = R.GetAsInteger(1);
        r.ClientId = R.GetAsInteger(2);
        r.ClientName = R.GetAsWString(3);
        r.ClaimDate = Ts(R, 4);
        r.CreateDate = Ts(R, 5);
        r.ClaimType = R.GetAsWString(6);
        r.State = int(R.GetAsInteger(7));
        // The sum is not coalesced in kListFields, so a claim without one arrives as null and is
        // shown as empty text, not as zero.
        r.ClaimSum = R.IsNull(8) ? QString() : R.GetAsString(8);
        r.Currency = R.GetAsWString(9);
        r.ContractNames = R.GetAsWString(10);
        r.Text = R.GetAsWString(11);
        r.LastSend = Ts(R, 12);
        r.LastReply = R.GetAsWString(13);
        out << r;
    }
    return out;
}

} // namespace

// Has three outcomes: a transaction with changes is refused, one without changes is replaced by a
// new one, and with none open a new one is simply started.
void TClaims::BeginWork(TbuDBConnection *ADB)
{
    // This test has to come before the rollback below, which would otherwise discard someone's
    // unsaved changes; joining them instead would commit them together with this work.
    if (ADB->InWriteTransaction())
        throw EbvxException(QStringLiteral("Операция не начата: есть незавершённая транзакция с изменениями. Сохраните или отмените их."));
    // Only a transaction without writes gets here, so ending it loses no changes.
    if (ADB->InTransaction())
        ADB->Rollback();
    ADB->StartTransaction();
    // Called after StartTransaction, so it runs inside the transaction that the following claim
    // calls share.
    Exec(ADB, QStringLiteral("call bvx_claims.begin_work()"), {});
}

QString TClaims::TypeName(int AType)
{
    switch (AType) {
    case ctClaim: return QStringLiteral("Претензия");
    case ctNotification: return QStringLiteral("Уведомление");
    case ctOffer: return QStringLiteral("Предложение");
    }
    // An id outside the three known types is shown as its number, so 7 gives "7".
    return QString::number(AType);
}

QString TClaims::ActionName(int AType)
{
    // Only 1 is a send; any other value reads as creation.
    return AType == 1 ? QStringLiteral("Отсылка") : QStringLiteral("Создание");
}

QString TClaims::StateName(int AState)
{
    return AState == 1 ? QStringLiteral("Отослано") : QStringLiteral("Создано");
}

QList<TClaimTypeRow> TClaims::ClaimTypes(TbuDBConnection *ADB)
{
    QList<TClaimTypeRow> out;
    // A type without a report template gets ReportId 0, and missing mail texts become empty. The
    // columns follow the field order of TClaimTypeRow, which is filled by position.
    auto r = Rows(ADB, QStringLiteral("select claim_type_id, name, coalesce(report_id, 0), coalesce(mail_header, ''), "
                                      "coalesce(mail_text, ''), coalesce(reply_email, '') from claim_types "
                                      "order by claim_type_id"),
                  {});
    for (; !r->Eof(); r->Next())
        out << TClaimTypeRow{r->GetAsInteger(0), r->GetAsWString(1), r->GetAsInteger(2), r->GetAsWString(3),
                             r->GetAsWString(4), r->GetAsWString(5)};
    return out;
}

// AClaim is written only when the row is found; on false it keeps what it held before.
bool TClaims::Load(TbuDBConnection *ADB, qint64 AClaimId, TClaim &AClaim)
{
    // OrderNum is the claim's place among the claims of all clients by id: with ids 3, 5 and 9,
    // claim 9 gets number 3. It is counted on each read, so removing an earlier claim shifts it.
    // The account and the report are left joined, because a claim may have neither, and their ids
    // then read as 0.
    auto r = Rows(ADB,
                  QStringLiteral(
                      "select x.claim_id, (select count(*) from client_claims c2 where c2.claim_id <= x.claim_id), "
                      "x.client_id, c.name, coalesce(c.code, ''), x.state, x.claim_type_id, x.claim_mode, "
                      "to_char(x.claim_date, 'YYYY-MM-DD HH24:MI:SS'), to_char(x.create_date, 'YYYY-MM-DD HH24:MI:SS'), "
                      "to_char(x.contract_date, 'YYYY-MM-DD'), coalesce(x.contract_currency, ''), "
                      "coalesce(x.contract_names, ''), case when x.claim_sum is null then '' else bvx_claims.money(x.claim_sum) end, "
                      "coalesce(x.text, ''), "
                      "coalesce(bvx_claims.get_claim_docs(x.claim_id), ''), coalesce(x.account_id, 0), "
                      "coalesce(nullif(concat_ws(';', a.name, a.remark), ''), ''), coalesce(x.report_id, 0), "
                      "coalesce(rp.name, '') "
                      "from client_claims x join clients c on c.client_id = x.client_id "
                      "left join accounts a on a.account_id = x.account_id "
                      "left join reports rp on rp.report_id = x.report_id where x.claim_id = :1"),
                  {AClaimId});
    if (r->Eof())
        return false;
    AClaim.ClaimId = r->GetAsInteger(0);
    AClaim.OrderNum = r->GetAsInteger(1);
    AClaim.ClientId = r->GetAsInteger(2);
    AClaim.ClientName = r->GetAsWString(3);
    AClaim.ClientCode = r->GetAsWString(4);
    AClaim.State = int(r->GetAsInteger(5));
    AClaim.ClaimTypeId = int(r->GetAsInteger(6));
    AClaim.ClaimMode = int(r->GetAsInteger(7));
    AClaim.ClaimDate = Ts(*r, 8);
    AClaim.CreateDate = Ts(*r, 9);
    AClaim.ContractDate = Day(*r, 10);
    AClaim.ContractCurrency = r->GetAsWString(11);
    AClaim.ContractNames = r->GetAsWString(12);
    // Kept as decimal text, so no rounding through a floating type can creep in; a claim without a
    // sum gives an empty text.
    AClaim.ClaimSum = r->GetAsString(13);
    AClaim.Text = r->GetAsWString(14);
    // Computed by the database from the claim's documents at the time of reading. Save does not
    // send it back, so a change made to this field alone is not stored.
    AClaim.Enclosure = r->GetAsWString(15);
    AClaim.AccountId = r->GetAsInteger(16);
    AClaim.AccountName = r->GetAsWString(17);
    AClaim.ReportId = r->GetAsInteger(18);
    AClaim.ReportName = r->GetAsWString(19);
    return true;
}

// A category with a null is_hidden counts as visible, while an account whose category has no row
// in account_cats is left out by the inner join. A null remark adds no semicolon, so the text is
// then just the name.
QList<QPair<qint64, QString>> TClaims::ClientAccounts(TbuDBConnection *ADB, qint64 AClientId)
{
    QList<QPair<qint64, QString>> out;
    auto r = Rows(ADB, QStringLiteral("select a.account_id, concat_ws(';', a.name, a.remark) from accounts a "
                                      "join account_cats ac on ac.account_cat = a.account_cat "
                                      "where a.client_id = :1 and coalesce(ac.is_hidden, 0) = 0 order by a.name, a.account_id"),
                  {AClientId});
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsInteger(0), r->GetAsWString(1));
    return out;
}

QString TClaims::ClientName(TbuDBConnection *ADB, qint64 AClientId)
{
    // The aggregate makes the query return one row even for an unknown client, and coalesce then
    // turns its null into an empty name.
    return ADB->Select(QStringLiteral("select coalesce(max(name), '') from clients where client_id = :1"),
                       QVariantList{AClientId})
        .toString();
}

QList<QPair<qint64, QString>> TClaims::Reports(TbuDBConnection *ADB)
{
    QList<QPair<qint64, QString>> out;
    auto r = Rows(ADB, QStringLiteral("select report_id, name from reports order by name, report_id"), {});
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsInteger(0), r->GetAsWString(1));
    return out;
}

// A claim with id 0 is sent with a null id, and the id that comes back is stored in AClaim, so the
// next Save of the same object addresses that claim. If the call throws, the assignment does not
// happen and ClaimId stays as it was.
void TClaims::Save(TbuDBConnection *ADB, TClaim &AClaim)
{
    // Accepts a sum as typed: "1 234,50" becomes "1 234.50" and then "1234.50". An empty sum goes
    // as null, and text that is still no number fails in the cast to numeric.
    const QString sum = AClaim.ClaimSum.trimmed().replace(u',', u'.').remove(u' ');
    // The account is passed in account mode only. An AccountId left over from a switch to contract
    // mode is sent as null, though AClaim itself keeps it.
    AClaim.ClaimId = ADB->Select(QStringLiteral("select bvx_claims.save_claim(:1, :2, :3, :4, cast(:5 as timestamp), "
                                           "cast(:6 as timestamp), :7, cast(:8 as date), :9, cast(:10 as numeric), :11, :12)"),
                            QVariantList{IdOrNull(AClaim.ClaimId), AClaim.ClientId, qint64(AClaim.ClaimTypeId), qint64(AClaim.ClaimMode),
                                         TsOrNull(AClaim.ClaimDate), TsOrNull(AClaim.CreateDate), TextOrNull(AClaim.Text),
                                         DateOrNull(AClaim.ContractDate), TextOrNull(AClaim.ContractNames), TextOrNull(sum),
                                         AClaim.ClaimMode == cmAccount ? IdOrNull(AClaim.AccountId) : NullInt(), IdOrNull(AClaim.ReportId)})
                      .toLongLong();
}

void TClaims::ReturnDetails(TbuDBConnection *ADB, qint64 AClaimId)
{
    Exec(ADB, QStringLiteral("call bvx_claims.return_claim_details(:1)"), {AClaimId});
}

void TClaims::RecreateText(TbuDBConnection *ADB, qint64 AClaimId)
{
    Exec(ADB, QStringLiteral("call bvx_claims.recreate_claim_str(:1)"), {AClaimId});
}

void TClaims::RecreateDebtBills(TbuDBConnection *ADB, qint64 AClaimId)
{
    Exec(ADB, QStringLiteral("call bvx_claims.recreate_debt_bills_for_claim(:1)"), {AClaimId});
}

// Uses the same database function as the Enclosure column in Load, so the list can be refreshed
// alone without overwriting other fields of a TClaim being edited.
QString TClaims::Enclosure(TbuDBConnection *ADB, qint64 AClaimId)
{
    return ADB->Select(QStringLiteral("select coalesce(bvx_claims.get_claim_docs(:1), '')"), QVariantList{AClaimId}).toString();
}

// The rest is subtracted in SQL before formatting: a total of 100.00 with 30.00 paid gives 70.00.
// The document type is left joined, so a bill without one still appears, with an empty type.
QList<TClaimBill> TClaims::DebtBills(TbuDBConnection *ADB, qint64 AClaimId)
{
    QList<TClaimBill> out;
    auto r = Rows(ADB, QStringLiteral("select b.bill_id, coalesce(b.bill_number, ''), to_char(b.bill_date, 'YYYY-MM-DD'), "
                                      "bvx_claims.money(b.total_sum), bvx_claims.money(b.total_sum - b.payed_sum), "
                                      "coalesce(b.currency, ''), coalesce(dt.name, ''), coalesce(b.bill_base, '') "
                                      "from claims_bills cb join bills b on b.bill_id = cb.bill_id "
                                      "left join doc_types dt on dt.doc_type_id = b.doc_type_id "
                                      "where cb.claim_id = :1 order by b.bill_date, b.bill_id"),
                  {AClaimId});
    for (; !r->Eof(); r->Next())
        out << TClaimBill{r->GetAsInteger(0), r->GetAsWString(1), Day(*r, 2), r->GetAsString(3), r->GetAsString(4),
                          r->GetAsWString(5), r->GetAsWString(6), r->GetAsWString(7)};
    return out;
}

void TClaims::DeleteDebtBill(TbuDBConnection *ADB, qint64 AClaimId, qint64 ABillId)
{
    Exec(ADB, QStringLiteral("call bvx_claims.delete_debt_bill(:1, :2)"), {AClaimId, ABillId});
}

void TClaims::SetState(TbuDBConnection *ADB, qint64 AClaimId, int AState)
{
    Exec(ADB, QStringLiteral("call bvx_claims.set_state(:1, :2)"), {AClaimId, qint64(AState)});
}

void TClaims::FictSend(TbuDBConnection *ADB, qint64 AClaimId, const QDateTime &AMoment)
{
    Exec(ADB, QStringLiteral("call bvx_claims.fict_send(:1, cast(:2 as timestamp))"), {AClaimId, TsOrNull(AMoment)});
}

// The database returns an array, cast to text for IdList. An account id of 0 is passed as null.
QList<qint64> TClaims::CreateClientClaims(TbuDBConnection *ADB, qint64 AClientId, const QDateTime &AOnDate, int AClaimType,
                                          qint64 AAccountId, int AMode)
{
    return IdList(ADB->Select(QStringLiteral("select bvx_claims.create_client_claims(:1, cast(:2 as timestamp), :3, :4, :5)::text"),
                              QVariantList{AClientId, TsOrNull(AOnDate), qint64(AClaimType), IdOrNull(AAccountId), qint64(AMode)})
                      .toString());
}

// A debt without a contract is returned with contract 0. CreateClientClaim turns that 0 back into
// null, so a pair from here can be handed to it unchanged.
QList<QPair<qint64, QString>> TClaims::Debts(TbuDBConnection *ADB, qint64 AClientId, const QDateTime &AOnDate,
                                             qint64 AAccountId, int AMode)
{
    QList<QPair<qint64, QString>> out;
    auto r = Rows(ADB, QStringLiteral("select coalesce(d.contract_id, 0), d.currency "
                                      "from bvx_claims.debts(:1, cast(:2 as timestamp), :3, :4) d"),
                  {AClientId, TsOrNull(AOnDate), IdOrNull(AAccountId), qint64(AMode)});
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsInteger(0), r->GetAsWString(1));
    return out;
}

qint64 TClaims::CreateClientClaim(TbuDBConnection *ADB, qint64 AClientId, const QDateTime &AOnDate, qint64 AContractId,
                                  const QString &ACurrency, int AClaimType, qint64 AAccountId, int AMode)
{
    return ADB->Select(QStringLiteral("select bvx_claims.create_client_claim(:1, cast(:2 as timestamp), :3, :4, :5, :6, :7)"),
                       QVariantList{AClientId, TsOrNull(AOnDate), IdOrNull(AContractId), TextOrNull(ACurrency),
                                    qint64(AClaimType), IdOrNull(AAccountId), qint64(AMode)})
        .toLongLong();
}

// The ids are clients or accounts depending on the mode, and go into one of two array arguments
// while the other stays empty. Ids 5 and 7 in contract mode give "{5,7}" and "{}"; in account mode
// the two change places. Since OwnUnit begins the work, the call is refused while the connection
// has pending changes.
QList<qint64> TClaims::CreateClaims(TbuDBConnection *ADB, const QList<qint64> &AIds, const QDateTime &AOnDate, int AClaimType,
                                    int AMode)
{
    return OwnUnit(ADB, [&] {
        const QString ids = IdArray(AIds);
        return IdList(ADB->Select(QStringLiteral("select bvx_claims.create_claims(cast(:1 as bigint[]), cast(:2 as bigint[]), "
                                                 "cast(:3 as timestamp), :4, :5)::text"),
                                  QVariantList{AMode == cmAccount ? QStringLiteral("{}") : ids,
                                               AMode == cmAccount ? ids : QStringLiteral("{}"), TsOrNull(AOnDate),
                                               qint64(AClaimType), qint64(AMode)})
                          .toString());
    });
}

// Debts are tested with a null account and mode 0, that is by contract. With no debtor array_agg
// is null, which the coalesce turns into an empty array. The order by inside the aggregate is what
// puts the ids in name order.
QList<qint64> TClaims::GroupDebtors(TbuDBConnection *ADB, qint64 AClientGroupId, const QDateTime &AOnDate)
{
    return IdList(ADB->Select(QStringLiteral("select coalesce(array_agg(c.client_id order by c.name, c.client_id), '{}')::text "
                                             "from clients c where is_client_in_group(c.client_id, :1) = 1 "
                                             "and exists (select 1 from bvx_claims.debts(c.client_id, cast(:2 as timestamp), null, 0))"),
                              QVariantList{AClientGroupId, TsOrNull(AOnDate)})
                      .toString());
}

// Claims are numbered in the inner select, before the client and period filters, so a claim shows
// the same number whatever the period, and the same as Load gives. The end day is included in full
// by comparing with the day after: an end of 31 March takes 31 March 23:59:59 and stops before 1
// April 00:00. An open bound becomes an infinity. An AClaimId above 0 switches the date tests off.
QList<TClaimListRow> TClaims::ClientClaims(TbuDBConnection *ADB, qint64 AClientId, const QDate &AFrom, const QDate &ATo,
                                           qint64 AClaimId)
{
    // A claim is in the period by its creation date or by its claim date, whichever falls in it.
    auto r = Rows(ADB,
                  QStringLiteral("select ") + kListFields
                      + QStringLiteral(
                          " from (select cl.*, row_number() over (order by cl.claim_id) order_num from client_claims cl) x "
                          "join clients c on c.client_id = x.client_id join claim_types t on t.claim_type_id = x.claim_type_id "
                          "where x.client_id = :1 and ((:4 > 0 and x.claim_id = :4) or (:4 <= 0 and "
                          "((x.create_date >= coalesce(cast(:2 as date), '-infinity') and x.create_date < coalesce(cast(:3 as date) + 1, 'infinity')) "
                          "or (x.claim_date >= coalesce(cast(:2 as date), '-infinity') and x.claim_date < coalesce(cast(:3 as date) + 1, 'infinity'))))) "
                          "order by x.claim_date desc, x.claim_id desc"),
                  {AClientId, DateOrNull(AFrom), DateOrNull(ATo), AClaimId});
    return ListRows(*r);
}

void TClaims::Delete(TbuDBConnection *ADB, qint64 AClaimId)
{
    OwnUnit(ADB, [&] {
        Exec(ADB, QStringLiteral("call bvx_claims.delete_claim(:1)"), {AClaimId});
        return 0;
    });
}

// The replying user is shown by last and first name, by login when both are empty, and as empty
// text when there is no such user. Rows run from oldest to newest, with the id deciding between
// equal moments.
QList<TClaimHistoryRow> TClaims::History(TbuDBConnection *ADB, qint64 AClaimId)
{
    QList<TClaimHistoryRow> out;
    auto r = Rows(ADB,
                  QStringLiteral("select h.history_id, to_char(h.action_date, 'YYYY-MM-DD HH24:MI:SS'), h.type, "
                                 "coalesce(h.reply_text, ''), to_char(h.reply_date, 'YYYY-MM-DD HH24:MI:SS'), "
                                 "coalesce(nullif(trim(concat_ws(' ', p.last_name, p.first_name)), ''), p.user_login, ''), "
                                 "coalesce(m.email_to, '') from claims_history h "
                                 "left join personal p on p.personal_id = h.reply_user_id "
                                 "left join claim_mails m on m.mail_queue_id = h.mail_queue_id "
                                 "where h.claim_id = :1 order by h.action_date, h.history_id"),
                  {AClaimId});
    for (; !r->Eof(); r->Next())
        out << TClaimHistoryRow{r->GetAsInteger(0), Ts(*r, 1), int(r->GetAsInteger(2)), r->GetAsWString(3), Ts(*r, 4),
                                r->GetAsWString(5), r->GetAsWString(6)};
    return out;
}

// Blank text and an invalid date are passed as nulls. It commits on its own, so it cannot be
// called in the middle of an editor's unsaved work: BeginWork would refuse it.
void TClaims::SaveReply(TbuDBConnection *ADB, qint64 AHistoryId, const QString &AText, const QDateTime &ADate)
{
    OwnUnit(ADB, [&] {
        Exec(ADB, QStringLiteral("call bvx_claims.save_reply(:1, :2, cast(:3 as timestamp))"),
             {AHistoryId, TextOrNull(AText), TsOrNull(ADate)});
        return 0;
    });
}

// Trimmed so that an address made of blanks also comes out empty, which is how callers see that
// there is none.
QString TClaims::ClientEmail(TbuDBConnection *ADB, qint64 AClientId)
{
    return ADB->Select(QStringLiteral("select coalesce(bvx_claims.client_email(:1), '')"), QVariantList{AClientId})
        .toString()
        .trimmed();
}

// The form travels as hexadecimal text and is decoded to bytes in the database: bytes 25 50 go as
// "2550", so the bind is twice the size of the file.
qint64 TClaims::QueueMail(TbuDBConnection *ADB, qint64 AClaimId, const QString &AEmailTo, bool AOverride,
                          const QString &AFileName, const QByteArray &APdf)
{
    return ADB->Select(QStringLiteral("select bvx_claims.queue_mail(:1, :2, :3, :4, decode(:5, 'hex'))"),
                       QVariantList{AClaimId, TextOrNull(AEmailTo), qint64(AOverride ? 1 : 0), AFileName,
                                    QString::fromLatin1(APdf.toHex())})
        .toLongLong();
}

// An id that is not in the queue gives an empty state and not an error, as max always yields a
// row.
QString TClaims::MailState(TbuDBConnection *ADB, qint64 AMailQueueId)
{
    return ADB->Select(QStringLiteral("select coalesce(max(process_state), '') from brovix.mail_queue where mail_queue_id = :1"),
                       QVariantList{AMailQueueId})
        .toString();
}

QString TClaims::SentNote(TbuDBConnection *ADB, qint64 AClaimId)
{
    return ADB->Select(QStringLiteral("select coalesce(bvx_claims.sent_note(:1), '')"), QVariantList{AClaimId}).toString();
}
