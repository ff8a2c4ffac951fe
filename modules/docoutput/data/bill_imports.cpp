// The imported document files (see the header).
#include "docoutput/data/bill_imports.h"

#include "imports/data/import_db_p.h"
#include "session/session_db_helpers.h"

#include <QFileInfo>

using namespace bvximp;

namespace {

// Missing, null or malformed values come out as an invalid QDateTime, which is how an empty date
// column reaches the caller.
QDateTime Dt(const QJsonValue &AValue)
{
    return QDateTime::fromString(AValue.toString(), Qt::ISODate);
}

// Reduces the state column to its first character. An empty or null column becomes a space, the
// code that LineStateText and IsLineFault treat as a line with nothing to report.
QChar State(const QJsonValue &AValue)
{
    const QString s = AValue.toString();
    return s.isEmpty() ? QChar(u' ') : s.at(0);
}

// Numbers travel as exact text.
QString Num(const QJsonValue &AValue)
{
    // A JSON number would give an empty string from toString(), so this depends on the ::text
    // casts in kLineSelect. Null stays a null string and can be told from "0".
    return AValue.isNull() || AValue.isUndefined() ? QString() : AValue.toString();
}

// Shared by Files() and File(), which append their own where clause; the trailing space keeps the
// two parts separate. The aliases are the keys that FileFrom reads. An empty process_msg arrives
// as a space and is trimmed there.
const char *const kFileSelect =
    "select f.imp_bill_file_id, f.process_state, f.create_dt, f.file_dt, f.process_dt, f.imp_bill_code_id, "
    "(select c.name from imp_bill_codes c where c.imp_bill_code_id = f.imp_bill_code_id) imp_bill_code_name, "
    "f.file_name, f.cnt, f.skp_cnt, f.err_cnt, f.del_cnt, nvl(f.process_msg, ' ') process_msg from imp_bill_files f ";

// The bvx_ names are looked up by the ids stored on the line, while client_name and contract_name
// are the line's own columns. Subqueries keep a line in the result when it has no matching client,
// contract or account; the name is then null and is read as empty text.
const char *const kLineSelect =
    "select l.imp_bill_file_line_id id, l.bill_id, l.process_state, l.process_msg, l.file_line_no, l.del_cnt, "
    "(select c.name from clients c where c.client_id = l.client_id) bvx_client_name, "
    "(select k.ident from client_contracts k where k.contract_id = l.contract_id) bvx_contract_name, "
    "(select a.name from accounts a where a.account_id = l.account_id) bvx_account_name, "
    "l.client_code, l.client_name, l.contract_name, l.bill_number, l.service_name, l.currency, "
    "l.summ_wo_vat::text summ_wo_vat, l.vat_summ::text vat_summ, l.total_summ::text total_summ, "
    "l.bill_dt, l.bill_begin_dt, l.bill_end_dt from imp_bill_file_lines l ";

// The keys must match the aliases of kFileSelect. A missing key raises no error: it reads as an
// undefined value and gives an empty text, an invalid date or 0.
TBillImports::TFile FileFrom(const QJsonValue &v)
{
    TBillImports::TFile f;
    f.Id = Id(v[u"imp_bill_file_id"]);
    f.State = State(v[u"process_state"]);
    f.CreateDt = Dt(v[u"create_dt"]);
    f.FileDt = Dt(v[u"file_dt"]);
    f.ProcessDt = Dt(v[u"process_dt"]);
    f.MethodId = Id(v[u"imp_bill_code_id"]);
    f.MethodName = v[u"imp_bill_code_name"].toString();
    f.FileName = v[u"file_name"].toString();
    f.ProcessMsg = v[u"process_msg"].toString().trimmed();
    f.Cnt = v[u"cnt"].toInt();
    f.SkpCnt = v[u"skp_cnt"].toInt();
    f.ErrCnt = v[u"err_cnt"].toInt();
    f.DelCnt = v[u"del_cnt"].toInt();
    return f;
}

// The same agreement holds with kLineSelect. The three sums go through Num and stay text, so no
// digits are lost in a conversion to floating point.
TBillImports::TLine LineFrom(const QJsonValue &v)
{
    TBillImports::TLine l;
    l.Id = Id(v[u"id"]);
    l.BillId = Id(v[u"bill_id"]);
    l.State = State(v[u"process_state"]);
    l.ProcessMsg = v[u"process_msg"].toString();
    l.LineNo = v[u"file_line_no"].toInt();
    l.DelCnt = v[u"del_cnt"].toInt();
    l.Client = v[u"bvx_client_name"].toString();
    l.Contract = v[u"bvx_contract_name"].toString();
    l.Account = v[u"bvx_account_name"].toString();
    l.ClientCode = v[u"client_code"].toString();
    l.ClientName = v[u"client_name"].toString();
    l.ContractName = v[u"contract_name"].toString();
    l.BillNumber = v[u"bill_number"].toString();
    l.ServiceName = v[u"service_name"].toString();
    l.Currency = v[u"currency"].toString();
    l.SumWoVat = Num(v[u"summ_wo_vat"]);
    l.VatSum = Num(v[u"vat_summ"]);
    l.TotalSum = Num(v[u"total_summ"]);
    l.BillDt = Dt(v[u"bill_dt"]);
    l.BeginDt = Dt(v[u"bill_begin_dt"]);
    l.EndDt = Dt(v[u"bill_end_dt"]);
    return l;
}

// Prefers the message of the program's own exception type and falls back to what(), read as UTF-8,
// for the other standard exceptions.
QString MessageOf(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromUtf8(e.what());
}

// One call per id, each under its own savepoint, so that a refused item takes back only what it
// did; the run is one unit, committed at its end.
QList<TBillImports::TItemError> EachItem(TbuDBConnection *ADB, const QString &ACall, const QList<qint64> &AIds)
{
    QList<TBillImports::TItemError> errors;
    Unit(ADB, [&] {
        // Savepoints exist only inside a transaction, so one is opened before the first item
        // unless it is already running.
        if (!ADB->InTransaction())
            ADB->StartTransaction();
        for (const qint64 id : AIds) {
            try {
                // With ids 5, 6 and 7 where 6 is refused, the work of 5 and 7 stays, 6 is taken
                // back to its savepoint, and the result holds one entry, for 6.
                InOwnUnitOfWork(ADB, [&] { ADB->Execute(ACall, QVariantList{id}, TbuDBQueryOptions()); });
            } catch (const EAbort &) {
                // An abort is not the fault of one item: it leaves the loop and reaches the
                // caller. This handler has to stand before the general one, which could otherwise
                // record it as an item error and go on.
                throw;
            } catch (const std::exception &e) {
                errors << TBillImports::TItemError{id, MessageOf(e).trimmed()};
            }
        }
    });
    // An empty list means that no id was refused, which is also the answer for an empty id list.
    // The entries keep the order of the ids.
    return errors;
}

} // namespace

QList<TImportTargetField> TBillImports::LineFields()
{
    using T = TImportFieldType;
    // The fields that a column of an imported file can be assigned to. The number is the length
    // for text fields and 0 for dates and decimals. LineCaptions() repeats this list position by
    // position, so a field added, removed or moved here needs the same change there.
    QList<TImportTargetField> r = {
        {QStringLiteral("client_guid"), T::String, 64},     {QStringLiteral("client_name"), T::String, 256},
        {QStringLiteral("client_code"), T::String, 64},     {QStringLiteral("contract_guid"), T::String, 64},
        {QStringLiteral("contract_name"), T::String, 128},  {QStringLiteral("contract_code"), T::String, 64},
        {QStringLiteral("contract_date"), T::DateTime, 0},  {QStringLiteral("bill_dt"), T::DateTime, 0},
        {QStringLiteral("bill_begin_dt"), T::DateTime, 0},  {QStringLiteral("bill_end_dt"), T::DateTime, 0},
        {QStringLiteral("bill_number"), T::String, 64},     {QStringLiteral("invoice_number"), T::String, 64},
        {QStringLiteral("act_number"), T::String, 64},      {QStringLiteral("service_name"), T::String, 256},
        {QStringLiteral("currency"), T::String, 3},         {QStringLiteral("summ_wo_vat"), T::Decimal, 0},
        {QStringLiteral("vat_summ"), T::Decimal, 0},        {QStringLiteral("total_summ"), T::Decimal, 0},
        {QStringLiteral("be_sum"), T::Decimal, 0},          {QStringLiteral("be_value_sum"), T::Decimal, 0},
        {QStringLiteral("be_value_name"), T::String, 32},   {QStringLiteral("oper_code"), T::String, 16},
        {QStringLiteral("bill_type"), T::String, 64}};
    // The number is padded to two digits, so 1 gives "f01" and 9 gives "f09".
    for (int i = 1; i <= 9; ++i)
        r << TImportTargetField{QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')), T::String, 256};
    return r;
}

QStringList TBillImports::LineCaptions()
{
    // Captions for LineFields() in the same order: 23 named fields, then the nine numbered ones,
    // which use their field name as the caption.
    QStringList r = {QStringLiteral("Клиент: GUID"),       QStringLiteral("Клиент: имя"),       QStringLiteral("Клиент: код"),
                     QStringLiteral("Договор: GUID"),      QStringLiteral("Договор: номер"),    QStringLiteral("Договор: код"),
                     QStringLiteral("Договор: дата"),      QStringLiteral("Дата выставления"),  QStringLiteral("Период с"),
                     QStringLiteral("Период по"),          QStringLiteral("Номер счёта"),       QStringLiteral("Номер счёт-фактуры"),
                     QStringLiteral("Номер акта"),         QStringLiteral("Услуга"),            QStringLiteral("Валюта"),
                     QStringLiteral("Сумма без НДС"),      QStringLiteral("Сумма НДС"),         QStringLiteral("Сумма с НДС"),
                     QStringLiteral("Цена за ед."),        QStringLiteral("Кол-во"),            QStringLiteral("Ед. изм."),
                     QStringLiteral("Оператор"),           QStringLiteral("Тип счёта")};
    for (int i = 1; i <= 9; ++i)
        r << QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
    return r;
}

QList<TBillImports::TMethod> TBillImports::Methods(TbuDBConnection *ADB)
{
    // Sorted by name; the id settles equal names, so the order is the same on each call.
    QList<TMethod> r;
    for (const QJsonValue &v : JsonRows(ADB,
                                        QStringLiteral("select imp_bill_code_id id, name, code, remark from imp_bill_codes "
                                                       "order by name, imp_bill_code_id"),
                                        {}))
        r << TMethod{Id(v[u"id"]), v[u"name"].toString(), v[u"code"].toString(), v[u"remark"].toString()};
    return r;
}

qint64 TBillImports::AddFile(TbuDBConnection *ADB, qint64 AMethodId, const QString &AFileName, const QDateTime &AFileDt,
                             const QList<QVariantMap> &ALines)
{
    // Keeps the name without its folder and at most 256 characters: "/home/a/bills.csv" is stored
    // as "bills.csv".
    const QString name = QFileInfo(AFileName).fileName().left(256);
    return Unit(ADB, [&] {
        // The file's data and all its lines go to the database in a single call, whose result is
        // returned as the id. The date is sent as text to the second and cast in the statement; an
        // invalid date becomes a typed null instead of an empty string, which the cast to
        // timestamp would reject.
        return ADB->Select(QStringLiteral("select bvx_import_bills.add_file(:1, :2, cast(:3 as timestamp), cast(:4 as jsonb))"),
                           QVariantList{IdOrNull(AMethodId), OrNull(name),
                                        AFileDt.isValid() ? QVariant(AFileDt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")))
                                                          : QVariant(QMetaType(QMetaType::QString)),
                                        LinesJson(ALines)})
            .toLongLong();
    });
}

QList<TBillImports::TItemError> TBillImports::FileAction(TbuDBConnection *ADB, TFileAction AAction, const QList<qint64> &AFileIds)
{
    // The last branch takes whatever the first two do not, and it deletes. A new TFileAction value
    // needs its own branch ahead of it.
    const QString call = AAction == TFileAction::Process         ? QStringLiteral("call bvx_import_bills.process_file(:1)")
                         : AAction == TFileAction::CancelProcess ? QStringLiteral("call bvx_import_bills.cancel_process_file(:1)")
                                                                 : QStringLiteral("call bvx_import_bills.delete_file(:1)");
    return EachItem(ADB, call, AFileIds);
}

QList<TBillImports::TItemError> TBillImports::LineAction(TbuDBConnection *ADB, TLineAction AAction, const QList<qint64> &ALineIds)
{
    // Here the last branch is the cancel call, so a new TLineAction value likewise needs a branch
    // of its own, and a case in LineAllows.
    const QString call = AAction == TLineAction::MarkToSkip     ? QStringLiteral("call bvx_import_bills.line_mark_to_skip(:1)")
                         : AAction == TLineAction::UnmarkToSkip ? QStringLiteral("call bvx_import_bills.line_unmark_to_skip(:1)")
                         : AAction == TLineAction::Process      ? QStringLiteral("call bvx_import_bills.process_file_line(:1)")
                                                                : QStringLiteral("call bvx_import_bills.cancel_process_file_line(:1)");
    return EachItem(ADB, call, ALineIds);
}

// Tells from the state alone whether an action makes sense for a line. It does not touch the
// database, and LineAction does not call it, so the caller has to ask first.
bool TBillImports::LineAllows(QChar AState, TLineAction AAction)
{
    switch (AAction) {
    case TLineAction::MarkToSkip:
    case TLineAction::Process:
        // A line marked with '.' has to be unmarked before it can be processed, and a processed
        // one has to be cancelled first. A failed line such as 'C' may be processed again.
        return AState != u'.' && AState != u'X' && AState != u'x';
    case TLineAction::UnmarkToSkip:
        return AState == u'.';
    case TLineAction::CancelProcess:
        // Any outcome of a processing run can be cancelled, failures included: 'X' and 'A' pass,
        // while an untouched line and a marked one do not.
        return AState != u' ' && AState != u'.';
    }
    return false;
}

// The codes are case-sensitive: 'U' means that no procedure is defined, 'u' that the procedure
// returned no result. An untouched line gives a single space, not an empty string.
QString TBillImports::LineStateText(QChar AState)
{
    switch (AState.unicode()) {
    case u' ': return QStringLiteral(" ");
    case u'-': return QStringLiteral("Строка пропущена при обработке");
    case u'.': return QStringLiteral("Строка помечена, как неотносящаяся к обработке");
    case u'A': return QStringLiteral("Балансовый счет не найден");
    case u'C': return QStringLiteral("Клиент не найден");
    case u'D': return QStringLiteral("Договор не найден");
    case u'U': return QStringLiteral("Процедура обработки не определена");
    case u'X': return QStringLiteral("Успешно обработан");
    case u'u': return QStringLiteral("Процедура обработки не вернула результат");
    case u'z': return QStringLiteral("Один или несколько связанных документов были удалены");
    // Codes without a text of their own are shown as a general error, in line with IsLineFault,
    // which counts them as faults.
    default: return QStringLiteral("Ошибка");
    }
}

// Lists the states that are not faults, so a code unknown here counts as one: 'D' and 'z' are
// faults, while a skipped '-' and a marked '.' are not.
bool TBillImports::IsLineFault(QChar AState)
{
    return AState != u' ' && AState != u'-' && AState != u'.' && AState != u'X';
}

QList<TBillImports::TFile> TBillImports::Files(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo)
{
    // A null that still has the date type, bound when a limit is not given; the "is null" test in
    // the query then drops that limit.
    const QVariant noDate(QMetaType(QMetaType::QDate));
    QList<TFile> r;
    // Both limits include their whole day. With ATo on 31 March the test is "before 1 April
    // 00:00", so a file created on 31 March at 23:59 is still listed.
    for (const QJsonValue &v :
         JsonRows(ADB,
                  QString::fromLatin1(kFileSelect) +
                      QStringLiteral("where (cast(:1 as date) is null or f.create_dt >= cast(:1 as date)) "
                                     "and (cast(:2 as date) is null or f.create_dt < cast(:2 as date) + 1) "
                                     "order by f.create_dt, f.imp_bill_file_id"),
                  {AFrom.isValid() ? QVariant(AFrom) : noDate, ATo.isValid() ? QVariant(ATo) : noDate}))
        r << FileFrom(v);
    return r;
}

TBillImports::TFile TBillImports::File(TbuDBConnection *ADB, qint64 AFileId)
{
    const QJsonArray rows =
        JsonRows(ADB, QString::fromLatin1(kFileSelect) + QStringLiteral("where f.imp_bill_file_id = :1"), {AFileId});
    // An unknown id gives a default TFile, not an exception, so the caller has to check what came
    // back.
    return rows.isEmpty() ? TFile{} : FileFrom(rows.at(0));
}

QList<TBillImports::TLine> TBillImports::Lines(TbuDBConnection *ADB, qint64 AFileId, bool AHideProcessed)
{
    QList<TLine> r;
    // Ids start above zero, so 0 or less means that no file is selected, and the answer is empty
    // without a query.
    if (AFileId <= 0)
        return r;
    // With the flag at 0 all lines are returned; with 1 the database function need_process_line
    // decides by state which ones remain. Lines come in file order, and the id settles equal line
    // numbers.
    for (const QJsonValue &v :
         JsonRows(ADB,
                  QString::fromLatin1(kLineSelect) +
                      QStringLiteral("where l.imp_bill_file_id = :1 "
                                     "and (:2 = 0 or bvx_import_bills.need_process_line(l.process_state) = 1) "
                                     "order by l.file_line_no, l.imp_bill_file_line_id"),
                  {AFileId, AHideProcessed ? 1 : 0}))
        r << LineFrom(v);
    return r;
}

// Reads one line afresh by its id, for instance after LineAction has changed its state. An id that
// is not found gives a default TLine.
TBillImports::TLine TBillImports::Line(TbuDBConnection *ADB, qint64 ALineId)
{
    const QJsonArray rows =
        JsonRows(ADB, QString::fromLatin1(kLineSelect) + QStringLiteral("where l.imp_bill_file_line_id = :1"), {ALineId});
    return rows.isEmpty() ? TLine{} : LineFrom(rows.at(0));
}
