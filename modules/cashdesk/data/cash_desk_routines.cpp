/*
 * Runs the cash desk's SQL and turns rows into plain records. Both bill searches end in Bills, and
 * both lists of fiscal documents in FiscalRows, with typed nulls for the conditions not used.
 * Payments go through Book and stay uncommitted for the caller to settle, whereas RegFiscalAgain
 * commits or rolls back row by row. Amounts travel as text and become TFiscalMoney just for
 * comparing and subtracting.
 */
#include "cashdesk/data/cash_desk_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "fiscal/fiscal_money.h"

namespace {

// Blank text becomes a null typed as a string. An empty string would fail the cast to numeric that
// the payment calls apply to the sum.
QVariant OrNull(const QString &AText)
{
    return AText.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(AText.trimmed());
}

// An invalid date becomes null, meaning no limit is given. As an upper limit a date stands for its
// last second, 23:59:59, so that the day itself is included.
QVariant DateOrNull(const QDate &ADate, bool AEndOfDay)
{
    if (!ADate.isValid())
        return QVariant(QMetaType(QMetaType::QDateTime));
    return QVariant(AEndOfDay ? QDateTime(ADate, QTime(23, 59, 59)) : QDateTime(ADate, QTime(0, 0)));
}

// Bills reads these columns by position, 0 to 15, so the list and the indexes there must change
// together. Sums are cast to text to keep their exact decimals, and dates to ISO text for IsoDate.
// A bill without an account gets -1.
const char *kBillColumns =
    "select bill_id, client_id, client_name, contract_id, coalesce(account_id, -1), currency, oper_code, "
    "doc_type_name, bill_number, bill_base, to_char(bill_date, 'YYYY-MM-DD'), to_char(begin_date, 'YYYY-MM-DD'), "
    "to_char(end_date, 'YYYY-MM-DD'), total_sum::text, payed_sum::text, rest_sum::text "
    "from bvx_cashdesk.find_bills(:1, :2, cast(:3 as timestamp), cast(:4 as timestamp))";

QDate IsoDate(const QString &AText) { return QDate::fromString(AText, Qt::ISODate); }

// The callers fill either AId or ANumber and pass a typed null for the other; the period applies
// to both searches.
QList<TCashBill> Bills(TbuDBConnection *ADB, const QVariant &AId, const QVariant &ANumber, const QDate &AFrom,
                       const QDate &ATo)
{
    QList<TCashBill> R;
    auto Rows = ADB->Select(QString::fromLatin1(kBillColumns), TbuDBQueryOptions(),
                            QVariantList{AId, ANumber, DateOrNull(AFrom, false), DateOrNull(ATo, true)});
    for (; !Rows->Eof(); Rows->Next()) {
        TCashBill B;
        B.BillId = Rows->GetAsInteger(0);
        B.ClientId = Rows->GetAsInteger(1);
        B.ClientName = Rows->GetAsString(2);
        B.ContractId = Rows->GetAsInteger(3);
        B.AccountId = Rows->GetAsInteger(4);
        B.Currency = Rows->GetAsString(5);
        B.OperCode = Rows->GetAsString(6);
        B.DocTypeName = Rows->GetAsString(7);
        B.BillNumber = Rows->GetAsString(8);
        B.BillBase = Rows->GetAsString(9);
        B.BillDate = IsoDate(Rows->GetAsString(10));
        B.BeginDate = IsoDate(Rows->GetAsString(11));
        B.EndDate = IsoDate(Rows->GetAsString(12));
        B.TotalSum = Rows->GetAsString(13);
        B.PayedSum = Rows->GetAsString(14);
        B.RestSum = Rows->GetAsString(15);
        R << B;
    }
    return R;
}

QList<TFiscalDocRow> FiscalRows(TbuDBConnection *ADB, const QVariantList &AParams)
{
    QList<TFiscalDocRow> R;
    auto Rows = ADB->Select(QStringLiteral("select fiscal_doc_id, payment_doc_id, coalesce(client_id, 0), payment_code, "
                                           "payment_code_name, client_name, uuid, status, data, error, canceled, "
                                           "create_dt, status_dt, uuid_dt, data_dt "
                                           "from bvx_cashdesk.fiscal_docs_list(cast(:1 as timestamp), "
                                           "cast(:2 as timestamp), :3)"),
                            TbuDBQueryOptions(), AParams);
    // Holds Rows by reference and so reads the current row at each call. A null becomes an invalid
    // QDateTime.
    auto Dt = [&](int C) { return Rows->IsNull(C) ? QDateTime() : Rows->GetAsVariant(C).toDateTime(); };
    for (; !Rows->Eof(); Rows->Next()) {
        TFiscalDocRow F;
        F.FiscalDocId = Rows->GetAsInteger(0);
        F.PaymentDocId = Rows->GetAsInteger(1);
        F.ClientId = Rows->GetAsInteger(2);
        F.PaymentCode = Rows->GetAsString(3);
        F.PaymentCodeName = Rows->GetAsString(4);
        F.ClientName = Rows->GetAsString(5);
        F.Uuid = Rows->GetAsString(6);
        F.Status = Rows->GetAsString(7);
        F.Data = Rows->GetAsString(8);
        F.Error = Rows->GetAsString(9);
        F.Canceled = int(Rows->GetAsInteger(10));
        F.CreateDt = Dt(11);
        F.StatusDt = Dt(12);
        F.UuidDt = Dt(13);
        F.DataDt = Dt(14);
        R << F;
    }
    return R;
}

TFiscalMoney Money(const QString &AText)
{
    TFiscalMoney M;
    TFiscalMoney::TryParse(AText, M);
    return M;
}

} // namespace

// Trimming drops the space left over when the type or the number is empty: number 15 without a
// type begins with "15 от".
QString TCashBill::Name() const
{
    return (DocTypeName + u' ' + BillNumber).trimmed() + QStringLiteral(" от ") +
           BillDate.toString(QStringLiteral("dd.MM.yyyy"));
}

QList<TCashBill> TCashDeskRoutines::FindByBarCode(TbuDBConnection *ADB, const QString &ABarCode, const QDate &AFrom,
                                                  const QDate &ATo)
{
    // The code is first resolved to a bill id. A null means that the code is unknown, and the
    // search ends without asking for bills.
    const QVariant Id = ADB->Select(QStringLiteral("select barcode2id(:1)"), QVariantList{ABarCode});
    if (Id.isNull())
        return {};
    return Bills(ADB, Id.toLongLong(), QVariant(QMetaType(QMetaType::QString)), AFrom, ATo);
}

QList<TCashBill> TCashDeskRoutines::FindByNumber(TbuDBConnection *ADB, const QString &ANumber, const QDate &AFrom,
                                                 const QDate &ATo)
{
    return Bills(ADB, QVariant(QMetaType(QMetaType::LongLong)), ANumber, AFrom, ATo);
}

void TCashDeskRoutines::ClientInfo(TbuDBConnection *ADB, qint64 AClientId, QString &APhone, QString &AAddress)
{
    // Cleared first, so that a client without a row leaves both empty and not with the previous
    // client's data.
    APhone.clear();
    AAddress.clear();
    auto Rows = ADB->Select(QStringLiteral("select coalesce(phone, ''), coalesce(address, '') "
                                           "from bvx_cashdesk.client_info(:1)"),
                            TbuDBQueryOptions(), QVariantList{AClientId});
    if (!Rows->Eof()) {
        APhone = Rows->GetAsWString(0);
        AAddress = Rows->GetAsWString(1);
    }
}

// Just the answer 1 means the account; a null converts to 0 and so means the bill.
bool TCashDeskRoutines::PaysOnAccount(TbuDBConnection *ADB, qint64 ABillId)
{
    return ADB->Select(QStringLiteral("select bvx_cashdesk.bill_no_reg_account(:1)"), QVariantList{ABillId}).toInt() == 1;
}

// Overpaid counts as paid, and so does a bill of zero. For a total of 100.00, 100.00 paid gives
// true and 99.99 gives false.
bool TCashDeskRoutines::IsPaid(const QString &ATotal, const QString &APayed) { return Money(APayed) >= Money(ATotal); }

// With a total of 500.00 and 200.00 paid, a payment bound to the bill suggests 300.00. On the
// account, a balance of -120.00 is a debt of 120.00, which is suggested; a balance of 50.00 gives
// a debt of -50.00, so the bill's 300.00 is used. A balance of zero suggests 0.00.
QString TCashDeskRoutines::SuggestedSum(bool ABoundToBill, const QString &ATotal, const QString &APayed,
                                        const QString &AAccountBalance)
{
    // An overpaid bill would give a negative rest; max holds it at zero.
    const TFiscalMoney Rest = std::max(Money(ATotal) - Money(APayed), TFiscalMoney());
    if (ABoundToBill)
        return Rest.ToFixed(2);
    const TFiscalMoney Debt = TFiscalMoney() - Money(AAccountBalance);
    return (Debt < TFiscalMoney() ? Rest : Debt).ToFixed(2);
}

namespace {
// A write goes through Execute, so that it runs in the connection's transaction; the payment
// document is the one this connection booked last.
qint64 Book(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    // The id must be asked for right after the call and on the same connection: another payment
    // booked in between would change the answer.
    ADB->Execute(ASql, AParams, TbuDBQueryOptions());
    return ADB->Select(QStringLiteral("select bvx_payments.get_last_payment_doc_id()"), QVariantList{}).toLongLong();
}
} // namespace

// Does not commit. The returned document id belongs to a payment that a rollback still undoes.
qint64 TCashDeskRoutines::PayBill(TbuDBConnection *ADB, qint64 ABillId, const QDateTime &ADt, const QString &ASum,
                                  const QString &APaymentType, const QString &AName, const QString &APaymentCode)
{
    return Book(ADB,
                QStringLiteral("call bvx_cashdesk.pay_bill(:1, cast(:2 as timestamp), cast(:3 as numeric), :4, :5, :6)"),
                QVariantList{ABillId, ADt, OrNull(ASum), OrNull(APaymentType), OrNull(AName), OrNull(APaymentCode)});
}

// Takes the same values in the same order as PayBill, with the account in place of the bill, and
// leaves the commit to the caller as well.
qint64 TCashDeskRoutines::PayAccount(TbuDBConnection *ADB, qint64 AAccountId, const QDateTime &ADt,
                                     const QString &ASum, const QString &APaymentType, const QString &AName,
                                     const QString &APaymentCode)
{
    return Book(ADB,
                QStringLiteral("call bvx_cashdesk.pay_account(:1, cast(:2 as timestamp), cast(:3 as numeric), :4, "
                               ":5, :6)"),
                QVariantList{AAccountId, ADt, OrNull(ASum), OrNull(APaymentType), OrNull(AName), OrNull(APaymentCode)});
}

// Returns -1 when there is no account, the same mark that Bills puts into AccountId, and
// AccountBalance accepts it.
qint64 TCashDeskRoutines::FindAccount(TbuDBConnection *ADB, qint64 AClientId, qint64 AContractId,
                                      const QString &ACurrency, const QString &AOperCode)
{
    const QVariant V = ADB->Select(QStringLiteral("select find_account(:1, :2, :3, :4)"),
                                   QVariantList{AClientId, AContractId, OrNull(ACurrency), OrNull(AOperCode)});
    return V.isNull() ? -1 : V.toLongLong();
}

QString TCashDeskRoutines::AccountBalance(TbuDBConnection *ADB, qint64 AAccountId)
{
    // Zero and negative ids stand for no account and give "0" without a query.
    if (AAccountId <= 0)
        return QStringLiteral("0");
    return ADB->Select(QStringLiteral("select coalesce(get_account_balance(:1), 0)::text"), QVariantList{AAccountId})
        .toString();
}

// A null answer converts to false, so the right counts as refused.
bool TCashDeskRoutines::Allowed(TbuDBConnection *ADB, const QString &AObject, const QString &AVerb)
{
    return ADB->Select(QStringLiteral("select bvx_rights.allowed(:1, :2)"), QVariantList{AObject, AVerb}).toBool();
}

QString TCashDeskRoutines::EcrSwitchValue(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select coalesce(get_feature_value('ECR_DRIVER_INSTALLED'), '')"), QVariantList{})
        .toString();
}

QHash<QString, int> TCashDeskRoutines::PaymentKinds(TbuDBConnection *ADB)
{
    QHash<QString, int> R;
    // Types without a kkm_pt are left out, so a caller can tell by contains() that a type has no
    // number.
    auto Rows = ADB->Select(QStringLiteral("select payment_type, kkm_pt from payment_types where kkm_pt is not null"),
                            TbuDBQueryOptions(), QVariantList{});
    for (; !Rows->Eof(); Rows->Next())
        R.insert(Rows->GetAsString(0), int(Rows->GetAsInteger(1)));
    return R;
}

// The upper limit is midnight at the start of the next day, not 23:59:59 as in Bills: for the 5th
// it is 00:00 on the 6th.
QList<TFiscalDocRow> TCashDeskRoutines::FiscalDocs(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo)
{
    return FiscalRows(ADB, {DateOrNull(AFrom, false),
                            ATo.isValid() ? QVariant(QDateTime(ATo.addDays(1), QTime(0, 0)))
                                          : QVariant(QMetaType(QMetaType::QDateTime)),
                            QVariant(QMetaType(QMetaType::LongLong))});
}

QList<TFiscalDocRow> TCashDeskRoutines::FiscalDocsOfPayment(TbuDBConnection *ADB, qint64 APaymentDocId)
{
    return FiscalRows(ADB, {QVariant(QMetaType(QMetaType::QDateTime)), QVariant(QMetaType(QMetaType::QDateTime)),
                            APaymentDocId});
}

// Returns one entry per row in the order of ARows, empty for success, so an index finds the row it
// belongs to. Each row is committed by itself, so one failure does not undo the rows before it.
// The first commit or rollback also settles whatever the connection had pending.
QList<QString> TCashDeskRoutines::RegFiscalAgain(TbuDBConnection *ADB, const QList<TFiscalDocRow> &ARows)
{
    QList<QString> Errors;
    for (const TFiscalDocRow &Row : ARows) {
        try {
            ADB->Execute(QStringLiteral("call payment_doc_reg_fiscal(:1, :2, :3)"),
                         QVariantList{Row.PaymentDocId, OrNull(Row.PaymentCode), qint64(Row.Canceled)},
                         TbuDBQueryOptions());
            ADB->Commit();
            Errors << QString();
        } catch (const std::exception &E) {
            // After an error the database accepts no further statements in the same transaction,
            // so it has to end before the next row is tried.
            if (ADB->InTransaction())
                ADB->Rollback();
            Errors << QString::fromUtf8(E.what());
        }
    }
    return Errors;
}
