// The payment-file routines (see the header).
#include "payments/data/payment_files.h"

#include "base/db_connection.h"
#include "containers/search_masks.h"
#include "ground/exceptions.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A null that still carries its type, unlike a bare QVariant(), so a parameter left without a
// value is bound as a text, a number or a time.
QVariant Null(QMetaType::Type AType)
{
    return QVariant(QMetaType(AType));
}
// Texts are trimmed on the way to the server, and one made of blanks alone goes as a null text: "
// USD " is sent as "USD", "   " as null. The filters of the selects below rely on this, since they
// read null as "no restriction".
QVariant OrNull(const QString &AText)
{
    return AText.trimmed().isEmpty() ? Null(QMetaType::QString) : QVariant(AText.trimmed());
}
// An invalid time becomes a typed null; in the period filters of Files and UnknownPayments that
// leaves the bound open.
QVariant DateOrNull(const QDateTime &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : Null(QMetaType::QDateTime);
}

// Rows of a select as json objects: texts stay exact (numeric columns are cast to text in the
// selects), whatever characters they hold.
QJsonArray JsonRows(TbuDBConnection *ADB, const QString &ASelect, const QVariantList &AParams)
{
    // The server folds the whole result into one json text, so a single value is fetched instead
    // of a cursor. json_agg gives null over no rows, hence the '[]'. The column names or aliases
    // of ASelect become the keys of the objects, so renaming one means changing the code that
    // reads it. ASelect is placed inside a subquery and must be one select without a closing
    // semicolon.
    const QString text = ADB->Select(QStringLiteral("select coalesce(json_agg(row_to_json(json_rows_))::text, '[]') from (%1) json_rows_").arg(ASelect),
                                     AParams)
                             .toString();
    // Text that does not parse gives an empty array, the same as a select without rows.
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// Reads a timestamp as the server writes it into json, such as "2024-03-01T12:30:00". A json null
// reads as an empty text and so gives an invalid time, which callers must expect for columns that
// may be empty.
QDateTime Dt(const QJsonValue &AValue)
{
    return QDateTime::fromString(AValue.toString(), Qt::ISODate);
}

// One write as a piece of work of its own: committed, or rolled back and raised.
template <typename F>
auto Unit(TbuDBConnection *ADB, F AWork)
{
    // No transaction is begun here and no open one is looked for: the commit or rollback below
    // ends whatever the connection has going. Units are therefore run one after another, not
    // nested.
    try {
        // A void result cannot be kept in a variable, so work without a result needs a branch of
        // its own; if constexpr compiles just the one that fits AWork.
        if constexpr (std::is_void_v<decltype(AWork())>) {
            AWork();
            ADB->Commit();
        } else {
            // The result is taken before the commit and handed out after it, so a caller that gets
            // a value knows the work was committed.
            auto r = AWork();
            ADB->Commit();
            return r;
        }
    } catch (...) {
        // A commit that raises lands here as well. The check avoids a rollback where the
        // connection reports no transaction.
        if (ADB->InTransaction())
            ADB->Rollback();
        // The original exception goes on to the caller unchanged, with its type and message.
        throw;
    }
}

// Runs a statement that has no result to return as one Unit. Work that yields a value, such as a
// new id, uses Unit with Select instead.
void Call(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    Unit(ADB, [&] { ADB->Execute(ASql, AParams, TbuDBQueryOptions()); });
}

} // namespace

// The table of the fields a payment line may have: column name, kind, a number that is 0 for every
// kind but 'S', and the title shown to the user. Titles repeat ("Адрес" stands for both addr and
// zntrs_client_address), so a field is identified by its name and not by its title.
const QList<TPaymentFileRoutines::TLineField> &TPaymentFileRoutines::LineFields()
{
    // Built once, on the first call, and kept until the program ends, so the reference returned
    // stays valid and callers may hold on to it.
    static const QList<TLineField> fields = {
        {QStringLiteral("create_dt"), 'T', 0, QStringLiteral("Дата платежа (выписки)")},
        {QStringLiteral("reestr_num"), 'S', 64, QStringLiteral("Номер платежа (выписки)")},
        {QStringLiteral("oper_dt"), 'T', 0, QStringLiteral("Дата операции")},
        {QStringLiteral("summ"), 'N', 0, QStringLiteral("Сумма")},
        {QStringLiteral("doc_dt"), 'D', 0, QStringLiteral("Дата документа (счёта)")},
        {QStringLiteral("doc_no"), 'S', 64, QStringLiteral("№ документа (счёта)")},
        {QStringLiteral("client_guid"), 'S', 64, QStringLiteral("GUID клиента")},
        {QStringLiteral("client_code"), 'S', 64, QStringLiteral("Код клиента")},
        {QStringLiteral("client_short_name"), 'S', 256, QStringLiteral("Краткое наименование клиента")},
        {QStringLiteral("client_full_name"), 'S', 1000, QStringLiteral("Полное наименование клиента")},
        {QStringLiteral("client_legal_addr"), 'S', 1000, QStringLiteral("Юридический адрес клиента")},
        {QStringLiteral("client_postal_addr"), 'S', 1000, QStringLiteral("Почтовый адрес клиента")},
        {QStringLiteral("fio"), 'S', 256, QStringLiteral("Клиент в платёжной системе")},
        {QStringLiteral("addr"), 'S', 1000, QStringLiteral("Адрес")},
        {QStringLiteral("inn"), 'S', 12, QStringLiteral("ИНН")},
        {QStringLiteral("kpp"), 'S', 9, QStringLiteral("КПП")},
        {QStringLiteral("rs"), 'S', 20, QStringLiteral("Р/с")},
        {QStringLiteral("bik"), 'S', 9, QStringLiteral("БИК")},
        {QStringLiteral("bank_name"), 'S', 256, QStringLiteral("Наименование банка")},
        {QStringLiteral("bank_bik"), 'S', 9, QStringLiteral("БИК банка")},
        {QStringLiteral("bank_r_acc"), 'S', 20, QStringLiteral("Расч. счёт банка")},
        {QStringLiteral("bank_c_acc"), 'S', 20, QStringLiteral("Кор. счёт банка")},
        {QStringLiteral("contract_guid"), 'S', 64, QStringLiteral("GUID договора")},
        {QStringLiteral("contract_code"), 'S', 64, QStringLiteral("Код договора")},
        {QStringLiteral("contract"), 'S', 256, QStringLiteral("Договор в платёжной системе")},
        {QStringLiteral("contract_begin_dt"), 'D', 0, QStringLiteral("Дата заключения договора")},
        {QStringLiteral("payment_guid"), 'S', 64, QStringLiteral("GUID платежа")},
        {QStringLiteral("account_no"), 'S', 256, QStringLiteral("Номер бухгалтерского счёта")},
        {QStringLiteral("payment_info"), 'S', 1000, QStringLiteral("Инормация о платеже")},
        {QStringLiteral("payment_type_name"), 'S', 128, QStringLiteral("Тип платежа")},
        {QStringLiteral("document_guid"), 'S', 64, QStringLiteral("GUID оплачиваемого документа")},
        {QStringLiteral("depart"), 'S', 64, QStringLiteral("Отдел")},
        // The bank statement's own columns.
        {QStringLiteral("zntrs_booking_date"), 'T', 0, QStringLiteral("Дата бухг.")},
        {QStringLiteral("zntrs_text"), 'S', 1000, QStringLiteral("Текст")},
        {QStringLiteral("zntrs_debit"), 'N', 0, QStringLiteral("Дебет")},
        {QStringLiteral("zntrs_credit"), 'N', 0, QStringLiteral("Кредит")},
        {QStringLiteral("zntrs_value_date"), 'T', 0, QStringLiteral("Дата банка")},
        {QStringLiteral("zntrs_balance"), 'N', 0, QStringLiteral("Баланс")},
        {QStringLiteral("zntrs_currency"), 'S', 3, QStringLiteral("Валюта выписки")},
        {QStringLiteral("zntrs_rate"), 'N', 0, QStringLiteral("Курс")},
        {QStringLiteral("zntrs_processed_sum"), 'N', 0, QStringLiteral("Сумма в СНF")},
        {QStringLiteral("zntrs_invoice_num"), 'S', 64, QStringLiteral("Номер счёта по выписке")},
        {QStringLiteral("zntrs_invoice_dt"), 'D', 0, QStringLiteral("Дата счёта по выписке")},
        {QStringLiteral("zntrs_login"), 'S', 128, QStringLiteral("Логин")},
        {QStringLiteral("zntrs_sip"), 'S', 128, QStringLiteral("SIP ID")},
        {QStringLiteral("zntrs_balance_before"), 'N', 0, QStringLiteral("Сумма до")},
        {QStringLiteral("zntrs_balance_after"), 'N', 0, QStringLiteral("Сумма после")},
        {QStringLiteral("zntrs_bill_num"), 'S', 64, QStringLiteral("Номер счёта")},
        {QStringLiteral("zntrs_bill_dt"), 'D', 0, QStringLiteral("Дата счёта")},
        {QStringLiteral("zntrs_bill_sum"), 'N', 0, QStringLiteral("Сумма счёта")},
        {QStringLiteral("zntrs_bill_rate"), 'N', 0, QStringLiteral("Курс счёта")},
        {QStringLiteral("zntrs_bill_sum_curr"), 'N', 0, QStringLiteral("Сумма счёта в валюте")},
        {QStringLiteral("zntrs_client_name"), 'S', 256, QStringLiteral("Наименование организации")},
        {QStringLiteral("zntrs_client_fio"), 'S', 256, QStringLiteral("ФИО")},
        {QStringLiteral("zntrs_client_address"), 'S', 1000, QStringLiteral("Адрес")},
        {QStringLiteral("zntrs_is_for_process"), 'B', 0, QStringLiteral("Признак для загр.")},
        {QStringLiteral("zntrs_is_processed"), 'B', 0, QStringLiteral("Признак загр.")},
        {QStringLiteral("zntrs_is_corrected"), 'B', 0, QStringLiteral("Признак корр.")},
    };
    return fields;
}

// Turns the parsed lines into one json array and gives it to the server in a single call, so the
// file and its lines are committed together or not at all. Processing is a second, separate step.
qint64 TPaymentFileRoutines::ImportFile(TbuDBConnection *ADB, const QString &APaymentCode, const QString &AFileName,
                                        const QString &ACurrency, const QByteArray &AFileBytes,
                                        const QList<QVariantMap> &ALines, bool AProcess)
{
    // With no lines the array is sent as "[]", not as null.
    QJsonArray lines;
    for (const QVariantMap &rec : ALines) {
        QJsonObject o;
        for (auto it = rec.cbegin(); it != rec.cend(); ++it) {
            const QVariant &v = it.value();
            // A value that is missing or null leaves its key out of the object altogether; the
            // server sees no key rather than an empty text.
            if (!v.isValid() || v.isNull())
                continue;
            // The type of the value decides its form in json. A time goes without zone or
            // milliseconds, a flag as 1 or 0, an integer as a json number. For example, {summ:
            // "100.10", zntrs_is_for_process: true} becomes
            // {"summ":"100.10","zntrs_is_for_process":1}, the sum keeping its last zero.
            if (v.metaType().id() == QMetaType::QDateTime)
                o.insert(it.key(), v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
            else if (v.metaType().id() == QMetaType::QDate)
                o.insert(it.key(), v.toDate().toString(Qt::ISODate));
            else if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong)
                o.insert(it.key(), v.toLongLong());
            else if (v.metaType().id() == QMetaType::Bool)
                o.insert(it.key(), v.toBool() ? 1 : 0);
            else
                o.insert(it.key(), v.toString()); // decimal text stays text: numeric takes it exactly
        }
        lines.append(o);
    }
    // The hash is taken over the bytes of the file as they were read, not over the parsed lines,
    // so it does not change when the parsing does. It is sent as 64 hexadecimal characters.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(AFileBytes, QCryptographicHash::Sha256).toHex());
    // The import is committed when this returns, before any processing starts.
    const qint64 id = Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select import_payments.import_file(:1, :2, :3, :4, cast(:5 as jsonb))"),
                           QVariantList{OrNull(APaymentCode), OrNull(AFileName), OrNull(ACurrency), hash,
                                        QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact))})
            .toLongLong();
    });
    // Runs after the commit above and in a unit of its own. If processing raises, the exception
    // leaves this method without an id being returned, yet the imported file stays in the
    // database.
    if (AProcess)
        ProcessFile(ADB, id);
    return id;
}

// Sends the file unparsed, in contrast to ImportFile, which sends lines already read from it. The
// returned number is what the server function answers.
qint64 TPaymentFileRoutines::UploadFile(TbuDBConnection *ADB, const QString &APaymentCode, const QString &AFileName,
                                        const QByteArray &AFileBytes)
{
    // The bytes travel as base64 text and are decoded on the server, so zero bytes and any
    // encoding of the file pass through a text parameter unchanged. The text is about a third
    // longer than the file: 3 MB of bytes make 4 MB of text.
    return Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select import_payments.upload_file(:1, :2, decode(:3, 'base64'))"),
                           QVariantList{OrNull(APaymentCode), OrNull(AFileName), QString::fromLatin1(AFileBytes.toBase64())})
            .toLongLong();
    });
}

// True when the payment code exists and its up_method is not blank. A null or a method of spaces
// counts as none, and an unknown code gives false rather than an error. APaymentCode is compared
// as given, without trimming.
bool TPaymentFileRoutines::HasUploadMethod(TbuDBConnection *ADB, const QString &APaymentCode)
{
    return ADB->Select(QStringLiteral("select count(*) from payment_codes where payment_code = :1 "
                                      "and coalesce(trim(up_method), '') <> ''"),
                       QVariantList{APaymentCode})
               .toInt() > 0;
}

// Commits by itself through Call, so it must not be placed in the middle of a larger piece of work
// that has to be undone as a whole. The same holds for the other one-line calls below.
void TPaymentFileRoutines::ProcessFile(TbuDBConnection *ADB, qint64 AFileId)
{
    Call(ADB, QStringLiteral("call import_payments.process_file(:1)"), {AFileId});
}

void TPaymentFileRoutines::ProcessLine(TbuDBConnection *ADB, qint64 ALineId)
{
    Call(ADB, QStringLiteral("call import_payments.process_file_line(:1)"), {ALineId});
}

// A client id of 0 or less is sent as null, and so is a blank currency. The line and the account
// are sent as given, so the caller must have chosen an account.
void TPaymentFileRoutines::RegImpPayment(TbuDBConnection *ADB, qint64 ALineId, qint64 AClientId,
                                         const QString &ACurrency, qint64 AAccountId)
{
    Call(ADB, QStringLiteral("call import_payments.reg_imp_payment(:1, :2, :3, :4)"),
         {ALineId, AClientId > 0 ? QVariant(AClientId) : Null(QMetaType::LongLong), OrNull(ACurrency), AAccountId});
}

// Uses Unit directly because the function returns a number, which Call would drop.
qint64 TPaymentFileRoutines::KeepAsUnknown(TbuDBConnection *ADB, qint64 ALineId)
{
    return Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_cashdesk.keep_as_unknown(:1)"), QVariantList{ALineId}).toLongLong();
    });
}

void TPaymentFileRoutines::MarkNonPayment(TbuDBConnection *ADB, qint64 ALineId)
{
    Call(ADB, QStringLiteral("call import_payments.mark_non_payment(:1)"), {ALineId});
}

void TPaymentFileRoutines::ClearLinks(TbuDBConnection *ADB, qint64 ALineId)
{
    Call(ADB, QStringLiteral("call bvx_cashdesk.clear_links(:1)"), {ALineId});
}

void TPaymentFileRoutines::DeleteFile(TbuDBConnection *ADB, qint64 AFileId)
{
    Call(ADB, QStringLiteral("call import_payments.delete_file(:1)"), {AFileId});
}

// Reads a flag from the text of a statement with three outcomes: true, false, or an invalid value
// when nothing can be told. ImportFile skips invalid values, so "+" ends up as 1, "Нет" as 0, and
// a blank or a "?" leaves the flag out of the line.
QVariant TPaymentFileRoutines::FlagValue(const QString &AText)
{
    // Statements mark a flag with "+" and leave it blank otherwise.
    const QString t = AText.trimmed().toLower();
    // A blank is reported as "not given" and not as false, so the choice of a default is left to
    // whoever takes the line.
    if (t.isEmpty())
        return QVariant();
    // The text is already trimmed and in lower case here, so a word added to these comparisons
    // must be written in lower case to match at all.
    if (t == u'+' || t == u"да" || t == u"yes" || t == u"true" || t == u'x' || t == u'1')
        return true;
    if (t == u'-' || t == u"нет" || t == u"no" || t == u"false" || t == u'0')
        return false;
    // A text that is not recognised gives the same answer as a blank one; callers cannot tell the
    // two apart.
    return QVariant();
}

// Sends the statement data of a file in one call. A number of 0 or less, a blank rate and an
// invalid time go as null.
void TPaymentFileRoutines::SetFileStatement(TbuDBConnection *ADB, qint64 AFileId, const QDateTime &AUploadDt, qint64 ANum,
                                            const QString &ARate, bool AClosed)
{
    // The rate stays text up to the cast on the server, so no digits are lost in a floating-point
    // number; a text that is not a number makes the cast raise, and the unit is rolled back.
    // AClosed goes as 1 or 0, the form in which Files reads zntrs_is_closed back.
    Call(ADB, QStringLiteral("call import_payments.set_file_statement(:1, cast(:2 as timestamp), cast(:3 as bigint), "
                             "cast(:4 as numeric), cast(:5 as bigint))"),
         {AFileId, DateOrNull(AUploadDt), ANum > 0 ? QVariant(ANum) : Null(QMetaType::LongLong), OrNull(ARate),
          qint64(AClosed ? 1 : 0)});
}

// Tells which fields of a line may be edited by hand. The names are compared exactly, letter case
// included, and each of them is also a name in LineFields; a field renamed there must be renamed
// here too or it stops being editable.
bool TPaymentFileRoutines::LineFieldEditable(const QString &AName)
{
    static const QStringList names{QStringLiteral("zntrs_processed_sum"), QStringLiteral("zntrs_rate"),
                                   QStringLiteral("zntrs_invoice_num"),   QStringLiteral("zntrs_invoice_dt"),
                                   QStringLiteral("zntrs_login"),         QStringLiteral("zntrs_sip"),
                                   QStringLiteral("zntrs_bill_num"),      QStringLiteral("zntrs_bill_dt"),
                                   QStringLiteral("zntrs_bill_rate"),     QStringLiteral("zntrs_is_for_process")};
    return names.contains(AName);
}

// The value is sent as text whatever the kind of the field, and a blank one goes as null.
void TPaymentFileRoutines::SetLineStatement(TbuDBConnection *ADB, qint64 ALineId, const QString &AName, const QString &AValue)
{
    Call(ADB, QStringLiteral("call import_payments.set_line_statement(:1, :2, :3)"), {ALineId, AName, OrNull(AValue)});
}

// A line id of 0 or less is sent as null, so the file is then named without a particular line.
void TPaymentFileRoutines::Analyse(TbuDBConnection *ADB, qint64 AFileId, qint64 ALineId)
{
    Call(ADB, QStringLiteral("call import_payments.run_analysis(:1, :2)"),
         {AFileId, ALineId > 0 ? QVariant(ALineId) : Null(QMetaType::LongLong)});
}

// Works in two ways. With AFileId above 0 it reads that one file and ignores the period, the code
// and AHideProcessed, which suits refreshing a single row; with 0 the filters apply. The newest
// files come first.
QList<TPaymentFileRoutines::TFile> TPaymentFileRoutines::Files(TbuDBConnection *ADB, const QDateTime &AFrom,
                                                               const QDateTime &ATo, const QString &APaymentCode,
                                                               bool AHideProcessed, qint64 AFileId)
{
    // Both ends of the period are included. AHideProcessed keeps the files whose err_count is not
    // 0, and "is distinct from" also keeps those where it is null, which a plain "<>" would drop.
    // The statement part gathers the columns starting with "zntrs_" by their name, so a new column
    // of that kind arrives without a change here; its values are turned into text because
    // toString() below gives an empty text for a json number.
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral("select f.payment_file_id id, f.create_dt dt, f.name, f.currency, f.payment_code code, pc.name code_name, "
                       "f.rec_count, f.err_count, (coalesce(trim(pc.ap_method), '') <> '') analysis, "
                       "(select jsonb_object_agg(e.key, e.value #>> '{}') from jsonb_each(to_jsonb(f)) e "
                       "  where e.key like 'zntrs\\_%') statement "
                       "from payment_files f join payment_codes pc on pc.payment_code = f.payment_code "
                       "where (cast(:1 as bigint) > 0 and f.payment_file_id = cast(:1 as bigint)) or (cast(:1 as bigint) = 0 "
                       "and (cast(:2 as timestamp) is null or f.create_dt >= cast(:2 as timestamp)) "
                       "and (cast(:3 as timestamp) is null or f.create_dt <= cast(:3 as timestamp)) "
                       "and (cast(:4 as varchar) is null or f.payment_code = cast(:4 as varchar)) "
                       "and (not cast(:5 as boolean) or f.err_count is distinct from 0)) "
                       "order by f.create_dt desc, f.payment_file_id desc"),
        QVariantList{AFileId, DateOrNull(AFrom), DateOrNull(ATo), OrNull(APaymentCode), AHideProcessed});
    QList<TFile> r;
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        TFile f;
        f.FileId = o[u"id"].toInteger();
        f.CreateDt = Dt(o[u"dt"]);
        f.Name = o[u"name"].toString();
        f.Currency = o[u"currency"].toString();
        f.PaymentCode = o[u"code"].toString();
        f.PaymentCodeName = o[u"code_name"].toString();
        f.RecCount = o[u"rec_count"].toInt();
        // A null count must stay apart from zero errors, and toInt() would give 0 for both, so
        // null is stored as -1.
        f.ErrCount = o[u"err_count"].isNull() ? -1 : o[u"err_count"].toInt();
        f.HasAnalysis = o[u"analysis"].toBool();
        // Null columns are left out of the map, so a missing key means "no value" and value()
        // gives an empty text for it.
        const QJsonObject st = o[u"statement"].toObject();
        for (auto it = st.begin(); it != st.end(); ++it)
            if (!it.value().isNull())
                f.Statement.insert(it.key(), it.value().toString());
        // A file without a stored zntrs_is_closed gets an empty text here and so counts as not
        // closed.
        f.Closed = f.Statement.value(QStringLiteral("zntrs_is_closed")) == u'1';
        r << f;
    }
    return r;
}

// Like Files, reads one line when ALineId is above 0, whatever AFileId and AHideProcessed say, and
// otherwise the lines of the file in their order within it.
QList<TPaymentFileRoutines::TLine> TPaymentFileRoutines::Lines(TbuDBConnection *ADB, qint64 AFileId, bool AHideProcessed,
                                                               qint64 ALineId)
{
    // The coalesce on process_type matters: "null not in (...)" is null, so without it a line with
    // no state yet would vanish when processed lines are hidden. A 'z' line is not in the hidden
    // set and stays listed. The sum is cast to text to keep its digits, so 100.10 does not become
    // 100.1. The client code and the currencies come from subselects, so a line without a client
    // or account is still returned.
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral("select l.payment_file_line_id id, l.payment_file_id file_id, l.file_line_no no, l.process_type state, "
                       "l.err_msg, l.client_id, (select c.code from clients c where c.client_id = l.client_id) client_code, "
                       "l.account_id, l.payment_doc_id, l.create_dt dt, l.account_no, l.summ::text summ, l.fio, l.inn, "
                       "l.payment_info, l.reestr_num, "
                       "(select a.currency from accounts a where a.account_id = l.account_id) account_currency, "
                       "(select f.currency from payment_files f where f.payment_file_id = l.payment_file_id) file_currency, "
                       "(select jsonb_object_agg(e.key, e.value #>> '{}') from jsonb_each(to_jsonb(l)) e) fields "
                       "from payment_file_lines l "
                       "where (cast(:1 as bigint) > 0 and l.payment_file_line_id = cast(:1 as bigint)) "
                       "or (cast(:1 as bigint) = 0 and l.payment_file_id = cast(:2 as bigint) "
                       "and (not cast(:3 as boolean) or coalesce(l.process_type, '') not in ('.', 'X', 'x', 'Y', 'y', 'Z'))) "
                       "order by l.file_line_no, l.payment_file_line_id"),
        QVariantList{ALineId, AFileId, AHideProcessed});
    QList<TLine> r;
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        TLine l;
        l.LineId = o[u"id"].toInteger();
        l.FileId = o[u"file_id"].toInteger();
        l.FileLineNo = o[u"no"].toInt();
        l.State = o[u"state"].toString();
        l.ErrMsg = o[u"err_msg"].toString();
        // A null id reads as 0, so ClientId, AccountId and PaymentDocId are 0 on a line that has
        // none.
        l.ClientId = o[u"client_id"].toInteger();
        l.ClientCode = o[u"client_code"].toString();
        l.AccountId = o[u"account_id"].toInteger();
        l.PaymentDocId = o[u"payment_doc_id"].toInteger();
        l.CreateDt = Dt(o[u"dt"]);
        l.AccountNo = o[u"account_no"].toString();
        l.Sum = o[u"summ"].toString();
        l.Fio = o[u"fio"].toString();
        l.Inn = o[u"inn"].toString();
        l.PaymentInfo = o[u"payment_info"].toString();
        l.ReestrNum = o[u"reestr_num"].toString();
        l.AccountCurrency = o[u"account_currency"].toString();
        l.FileCurrency = o[u"file_currency"].toString();
        // The whole row again, as texts by column name, without the null columns. It gives access
        // to the columns of LineFields that have no member of their own in TLine.
        const QJsonObject fields = o[u"fields"].toObject();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (!it.value().isNull())
                l.Fields.insert(it.key(), it.value().toString());
        r << l;
    }
    return r;
}

// Letter case is part of the code: "W" is a duplicate by file name, "w" one by number, date and
// sum. A state that is not in the table, the empty one included, gives an empty text.
QString TPaymentFileRoutines::StateText(const QString &AState)
{
    static const QMap<QString, QString> texts = {
        {QStringLiteral("."), QStringLiteral("Помечен как неотносящийся к разноске")},
        {QStringLiteral("A"), QStringLiteral("Необходимо выбрать БСД для Юр. лица")},
        {QStringLiteral("a"), QStringLiteral("Необходимо выбрать БС для Физ. лица")},
        {QStringLiteral("B"), QStringLiteral("Платежный документ клиента не найден")},
        {QStringLiteral("C"), QStringLiteral("Клиент не найден")},
        {QStringLiteral("D"), QStringLiteral("Договор клиента не найден")},
        {QStringLiteral("E"), QStringLiteral("Ошибка при регистрации платежа")},
        {QStringLiteral("R"), QStringLiteral("Строка файла не прочитана")},
        {QStringLiteral("W"), QStringLiteral("Дубль (по имени файла)")},
        {QStringLiteral("w"), QStringLiteral("Дубль (по номеру, дате и сумме платежа)")},
        {QStringLiteral("X"), QStringLiteral("Зачтён клиенту вручную")},
        {QStringLiteral("x"), QStringLiteral("Успешно обработан")},
        {QStringLiteral("Z"), QStringLiteral("Связанные платежи отменены и удалены")},
        {QStringLiteral("z"), QStringLiteral("Связанный платёж либо отменён, либо удалён")},
    };
    return texts.value(AState);
}

// The states in which a line has to do with a payment, cancelled or deleted ones included.
bool TPaymentFileRoutines::LineIsLinked(const QString &AState)
{
    // The length is checked first because contains() looks for a substring: an empty state would
    // be found in any text and "Xx" would match as well. Without the check a line with no state
    // would count as linked.
    return AState.size() == 1 && QStringLiteral("XxYyz").contains(AState);
}

// Duplicates are still open for LineIsOpen, so a caller that treats them differently has to ask
// here too.
bool TPaymentFileRoutines::LineIsDuplicate(const QString &AState)
{
    return AState == u'W' || AState == u'w';
}

// Open means neither linked nor marked as not belonging to the payments ("."). An empty state, the
// error states and the duplicates are open: "C" gives true, "x" and "." give false. The states
// other than "." are those of LineIsLinked, and the two lists must be changed together.
bool TPaymentFileRoutines::LineIsOpen(const QString &AState)
{
    return !(AState.size() == 1 && QStringLiteral(".XxYyz").contains(AState));
}

QList<QPair<QString, QString>> TPaymentFileRoutines::ImportPaymentCodes(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> r;
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select payment_code c, name n from payment_codes "
                                                            "where is_private = 0 order by name"),
                                        {}))
        r << qMakePair(v[u"c"].toString(), v[u"n"].toString());
    return r;
}

// The accounts of one client with a ready label for a choice list. A blank currency lifts the
// restriction on currency; accounts of hidden categories are left out, while an account without a
// category is kept.
QList<QPair<qint64, QString>> TPaymentFileRoutines::ClientAccounts(TbuDBConnection *ADB, qint64 AClientId,
                                                                   const QString &ACurrency)
{
    QList<QPair<qint64, QString>> r;
    // In SQL a null in a "||" chain makes the whole text null, so the contract, the operator and
    // the balance each have a coalesce. Account "Main" with contract "12", no operator and a
    // balance of 5 reads "Main, 12, 5 RUB"; with operator "Op" it reads "Main, 12, [Op], 5 RUB".
    for (const QJsonValue &v : JsonRows(
             ADB,
             QStringLiteral("select a.account_id id, a.name || ',' || coalesce(' ' || cc.ident || ',', '') "
                            "|| coalesce(' [' || o.name || '],', '') || ' ' || coalesce(get_account_balance(a.account_id), 0) "
                            "|| ' ' || a.currency t "
                            "from accounts a left join client_contracts cc on cc.contract_id = a.contract_id "
                            "left join operators o on o.oper_code = a.oper_code "
                            "left join account_cats ac on ac.account_cat = a.account_cat "
                            "where a.client_id = :1 and coalesce(ac.is_hidden, 0) = 0 "
                            "and (cast(:2 as varchar) is null or a.currency = cast(:2 as varchar)) order by a.name, a.account_id"),
             {AClientId, OrNull(ACurrency)}))
        r << qMakePair(v[u"id"].toInteger(), v[u"t"].toString());
    return r;
}

// Falls back to RUB when the global parameter is null.
QString TPaymentFileRoutines::HomeCurrency(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select coalesce(get_global_param('home_currency'), 'RUB')"), QVariantList{}).toString();
}

QStringList TPaymentFileRoutines::Currencies(TbuDBConnection *ADB)
{
    QStringList r;
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select currency c from currencies order by currency"), {}))
        r << v[u"c"].toString();
    return r;
}

// A currency without a name is shown by its code. The order is by the shown text first and then by
// code, so currencies with equal names keep a fixed order.
QList<QPair<QString, QString>> TPaymentFileRoutines::CurrencyNames(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> r;
    for (const QJsonValue &v : JsonRows(
             ADB, QStringLiteral("select currency c, coalesce(name, currency) n from currencies order by 2, 1"), {}))
        r << qMakePair(v[u"c"].toString(), v[u"n"].toString());
    return r;
}

// The server decides on the right; a null answer counts as "not allowed".
bool TPaymentFileRoutines::CanRegUnknownPayment(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select bvx_rights.allowed('reg_unknown_payment', 'C')"), QVariantList{}).toBool();
}

// The date comes from the database session, so it does not depend on the clock of the workstation.
QDate TPaymentFileRoutines::ServerDate(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select current_date"), QVariantList{}).toDate();
}

// Has the server evaluate one expression over a list of file values and returns the results as
// texts. Nothing done during the evaluation is kept, as the transaction is rolled back on success
// too. That includes a transaction the caller had open, so call it with no uncommitted work.
QVariantList TPaymentFileRoutines::ComputeValues(TbuDBConnection *ADB, const QString &AExpression, const QStringList &AValues)
{
    // Refused before anything is sent. The test is on the plain character, so a semicolon inside a
    // quoted text of the expression is refused as well.
    if (AExpression.contains(u';'))
        throw EbvxException(QStringLiteral("Выражение формата \"SQL:\" должно быть одним выражением"));
    // The server takes the first "%" as the file value; later ones stay text.
    const QString expr = AExpression;
    QVariantList out;
    try {
        const QString text = ADB->Select(QStringLiteral("select bvx_import.eval_format(:1, cast(:2 as json))"),
                                         QVariantList{expr, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(AValues)).toJson())})
                                 .toString();
        // The transaction was made read-only: it ends here, whatever it was.
        if (ADB->InTransaction())
            ADB->Rollback();
        // A json null becomes an invalid value, which keeps "no result" apart from an empty text.
        // The other entries are read as texts; a bare json number would come out empty.
        for (const QJsonValue &v : QJsonDocument::fromJson(text.toUtf8()).array())
            out << (v.isNull() ? QVariant() : QVariant(v.toString()));
    } catch (...) {
        // The failed transaction has to end here too, or the next statement on this connection
        // would run into it.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return out;
}

// The payments still without a payment document, oldest first. The period is compared with the
// time the record was created, not with the date of the payment, and includes both ends.
QList<TPaymentFileRoutines::TUnknown> TPaymentFileRoutines::UnknownPayments(TbuDBConnection *ADB, const QDateTime &AFrom,
                                                                            const QDateTime &ATo)
{
    QList<TUnknown> r;
    // The left joins keep a payment whose code or currency has no entry in its table; the name is
    // then empty.
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral("select u.unknown_payment_doc_id id, u.payment_dt pdt, u.create_dt cdt, u.payment_sum::text s, "
                       "u.currency cur, u.name n, u.payment_code pc, pc.name pcn, u.transaction_no tn, cu.name cun "
                       "from unknown_payment_docs u left join payment_codes pc on pc.payment_code = u.payment_code "
                       "left join currencies cu on cu.currency = u.currency "
                       "where u.payment_doc_id is null "
                       "and (cast(:1 as timestamp) is null or u.create_dt >= cast(:1 as timestamp)) "
                       "and (cast(:2 as timestamp) is null or u.create_dt <= cast(:2 as timestamp)) "
                       "order by u.create_dt, u.unknown_payment_doc_id"),
        {DateOrNull(AFrom), DateOrNull(ATo)});
    // The values are matched to the members of TUnknown by position, so their order here must
    // follow the order of declaration in the struct.
    for (const QJsonValue &v : rows)
        r << TUnknown{v[u"id"].toInteger(), Dt(v[u"pdt"]), Dt(v[u"cdt"]), v[u"s"].toString(), v[u"cur"].toString(),
                      v[u"n"].toString(), v[u"pc"].toString(), v[u"pcn"].toString(), v[u"tn"].toInteger(),
                      v[u"cun"].toString()};
    return r;
}

// Accounts of all clients in one currency, at most 500 and without a sign that more exist; AFilter
// narrows them by account or client name. ChooserAccounts is the way that reports a cut list.
QList<QPair<qint64, QString>> TPaymentFileRoutines::AccountsInCurrency(TbuDBConnection *ADB, const QString &ACurrency,
                                                                       const QString &AFilter)
{
    QList<QPair<qint64, QString>> r;
    // concat_ws skips null parts together with their separator, so an account without a name reads
    // "Client, 10.00 RUB" and not ", Client, 10.00 RUB".
    for (const QJsonValue &v : JsonRows(
             ADB,
             QStringLiteral("select a.account_id id, concat_ws(', ', a.name, c.name, a.balance::text || ' ' || a.currency) t "
                            "from accounts a join clients c on c.client_id = a.client_id "
                            "left join account_cats ac on ac.account_cat = a.account_cat "
                            "where a.currency = :1 and coalesce(ac.is_hidden, 0) = 0 "
                            "and (cast(:2 as varchar) is null or a.name ilike '%' || cast(:2 as varchar) || '%' "
                            "or c.name ilike '%' || cast(:2 as varchar) || '%') order by a.name, a.account_id limit 500"),
             {ACurrency, OrNull(AFilter)}))
        r << qMakePair(v[u"id"].toInteger(), v[u"t"].toString());
    return r;
}

// The chooser restricted by currency alone; the other choices keep the defaults of TAccountChoice.
QList<TPaymentFileRoutines::TChooserAccount> TPaymentFileRoutines::UnknownPaymentAccounts(TbuDBConnection *ADB,
                                                                                        const QString &ACurrency,
                                                                                        const QString &ASearch, int ALimit,
                                                                                        bool *AMore)
{
    TAccountChoice choice;
    choice.Currency = ACurrency;
    return ChooserAccounts(ADB, choice, ASearch, ALimit, AMore);
}

// Searches accounts by name, remark, client code, client name or contract, within the limits of
// AChoice. A client id of 0 means all clients, a blank category any category. AMore may be null
// when the caller does not care whether the list was cut.
QList<TPaymentFileRoutines::TChooserAccount> TPaymentFileRoutines::ChooserAccounts(TbuDBConnection *ADB,
                                                                                 const TAccountChoice &AChoice,
                                                                                 const QString &ASearch, int ALimit,
                                                                                 bool *AMore)
{
    QList<TChooserAccount> r;
    // Set before the early return below, so the caller's flag has a defined value on that path
    // too.
    if (AMore)
        *AMore = false;
    // A currency is required: without one the answer is an empty list, not the accounts of every
    // currency.
    if (AChoice.Currency.trimmed().isEmpty() || ALimit <= 0)
        return r;
    const QString search = ASearch.trimmed();
    // One row more than asked tells whether the search should be narrowed; the accounts of every
    // client come client by client.
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral(
            "select a.account_id::text id, a.client_id::text client_id, coalesce(a.name, '') nm, coalesce(a.remark, '') rm, "
            "coalesce(a.account_cat, '') cat, coalesce(ac.name, a.account_cat, '') cat_name, a.currency cur, "
            "(a.balance + 0.00)::text bal, coalesce(c.code, '') ccode, coalesce(c.name, '') cname, coalesce(cc.ident, '') contract "
            "from accounts a join clients c on c.client_id = a.client_id "
            "left join account_cats ac on ac.account_cat = a.account_cat "
            "left join client_contracts cc on cc.contract_id = a.contract_id "
            "where a.currency = :1 and coalesce(ac.is_hidden, 0) = 0 "
            "and (cast(:2 as varchar) is null or upper(a.name) like :2 escape chr(1) or upper(a.remark) like :2 escape chr(1) "
            "or upper(c.code) like :2 escape chr(1) or upper(c.name) like :2 escape chr(1) "
            "or upper(cc.ident) like :2 escape chr(1)) "
            "and (cast(:4 as bigint) = 0 or a.client_id = :4) "
            "and (cast(:5 as varchar) is null or a.account_cat = cast(:5 as varchar)) "
            "and (not cast(:6 as boolean) or a.account_cat in ('S', 'W', 'D')) "
            "and a.account_id <> cast(:7 as bigint) "
            "order by case when cast(:4 as bigint) = 0 then c.code end, case when cast(:4 as bigint) = 0 then a.client_id end, "
            "a.name, a.account_id limit :3"),
        {AChoice.Currency.trimmed(),
         search.isEmpty() ? Null(QMetaType::QString) : QVariant(PrepareLikeMask(search, true, false, u'\\', QChar(1))),
         ALimit + 1, AChoice.ClientId,
         AChoice.Category.trimmed().isEmpty() ? Null(QMetaType::QString) : QVariant(AChoice.Category.trimmed()),
         AChoice.PaymentKinds, AChoice.NotAccountId});
    for (const QJsonValue &v : rows) {
        // With ALimit 50 the query asks for 51 rows. If the 51st arrives, the list already holds
        // 50, so the flag is set and that row is not returned.
        if (r.size() == ALimit) {
            if (AMore)
                *AMore = true;
            break;
        }
        TChooserAccount a;
        // The ids were cast to text in the query, so they are read as text and then converted;
        // toInteger() on a json string would give its default of 0.
        a.AccountId = v[u"id"].toString().toLongLong();
        a.ClientId = v[u"client_id"].toString().toLongLong();
        a.Name = v[u"nm"].toString();
        a.Remark = v[u"rm"].toString();
        a.Category = v[u"cat"].toString().trimmed();
        a.CategoryName = v[u"cat_name"].toString();
        a.Currency = v[u"cur"].toString();
        a.Balance = v[u"bal"].toString();
        a.ClientCode = v[u"ccode"].toString();
        a.ClientName = v[u"cname"].toString();
        a.ContractName = v[u"contract"].toString();
        r << a;
    }
    return r;
}

void TPaymentFileRoutines::RegUnknownPayment(TbuDBConnection *ADB, qint64 AUnknownId, qint64 AAccountId)
{
    Call(ADB, QStringLiteral("call bvx_payments.process_unknown_payment(:1, :2)"), {AUnknownId, AAccountId});
}
