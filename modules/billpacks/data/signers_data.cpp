/*
 * Keeps the signing rules of documents, the signers under each rule and the reference lists their
 * editors offer. Reads turn database nulls into 0, an empty text or an invalid date, and the small
 * bind helpers turn these back into nulls on saving, so the two sides must stay in step. Changes
 * go through database routines, each in a transaction opened by InUnit, while most lists are read
 * directly. The signers for today are offered by TodaySigners, set as a list of ids by
 * SetTodaySigners, and ChosenSignerIds reads the ids held in today_signers_tmp.
 */
#include "billpacks/data/signers_data.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

namespace {

// Gives AWork a transaction of its own: committed when it returns, rolled back when it throws.
// Functions built on it cannot be called from inside one another on the same connection, as the
// inner one would refuse or end the outer transaction.
template <typename F> auto InUnit(TbuDBConnection *ADB, F &&AWork)
{
    // Has to come before the rollback below, which would lose the caller's unsaved changes.
    if (ADB->InWriteTransaction())
        throw EbvxException(QStringLiteral("Операция не начата: есть незавершённая транзакция с изменениями. "
                                           "Сохраните или отмените их."));
    // An open transaction without changes is simply dropped, so the unit sees data from its own
    // start.
    if (ADB->InTransaction())
        ADB->Rollback();
    ADB->StartTransaction();
    try {
        // AWork must return something to be stored here; procedures with no result return 0.
        auto result = AWork();
        ADB->Commit();
        return result;
    } catch (...) {
        // Skipped when the failure has already closed the transaction.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// Writes the ids as PostgreSQL array text: 3 and 8 give "{3,8}", no ids give "{}".
QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// An id of 0 or less means "not set" and is bound as a null that still has the integer type.
QVariant Id(qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(QMetaType::fromType<qint64>()); }
// Text of nothing but spaces is saved as null, other text without its outer spaces.
QVariant Text(const QString &AText) { return AText.trimmed().isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(AText.trimmed()); }
// A valid date is bound as midnight of that day, an invalid one as a null timestamp; that is how a
// signer with no end date is saved.
QVariant Date(const QDate &ADate)
{
    return ADate.isValid() ? QVariant(QDateTime(ADate, QTime(0, 0))) : QVariant(QMetaType::fromType<QDateTime>());
}

// Runs a list query without binds. ASql must select text for the code first and the name second,
// with an optional third column; numeric ids are therefore cast to text by the callers.
QList<TSignersData::TChoice> Choices(TbuDBConnection *ADB, const QString &ASql)
{
    QList<TSignersData::TChoice> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{});
    // Queries differ in width, so the third column is read only where there is one; otherwise
    // Extra is empty.
    for (; !r->Eof(); r->Next())
        out << TSignersData::TChoice{r->GetAsWString(0), r->GetAsWString(1), r->FieldCount() > 2 ? r->GetAsWString(2) : QString()};
    return out;
}

// The eight values shared by saving and replacing a signer. Their order is the order of the
// routines' last eight parameters, :3 to :10 in save_signer and :2 to :9 in replace_signer, so a
// change here has to be made in both.
QVariantList SignerBinds(const TSigner &S)
{
    return {Text(S.SignCode), Text(S.Stuff), Id(S.PersonalId), Id(S.SignPersId), Text(S.Right), Date(S.Begin),
            Date(S.End), qint64(S.Position)};
}

} // namespace

// Begin is taken to be valid; a signer with no valid End gets the "с" part alone, which reads as
// an open period.
QString TSigner::Period() const
{
    QString t = QStringLiteral("с ") + Begin.toString(QStringLiteral("dd.MM.yyyy"));
    if (End.isValid())
        t += QStringLiteral(" по ") + End.toString(QStringLiteral("dd.MM.yyyy"));
    return t;
}

QList<TSignDoc> TSignersData::SignDocs(TbuDBConnection *ADB)
{
    QList<TSignDoc> out;
    // A condition left null applies to all: its id comes back as 0 and its name as "( все )". The
    // left joins keep such rows in the list. A null position sorts last, although Position then
    // reads 0, so the list order cannot be rebuilt from that field.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select d.sign_doc_id, coalesce(d.client_group_id, 0), coalesce(d.client_id, 0), "
                       "       coalesce(d.doc_type_id, 0), coalesce(d.bill_group_id, 0), "
                       "       coalesce(g.name, '( все )'), coalesce(c.code, '( все )'), coalesce(t.name, '( все )'), "
                       "       coalesce(bg.name, '( все )'), coalesce(d.remark, ''), coalesce(d.position, 0), "
                       "       d.force_skip_choice_sign, d.is_active, coalesce(d.contract_id, 0), "
                       "       coalesce(bvx_client_fmt.contract_name(d.contract_id), '( все )'), coalesce(d.oper_code, ''), "
                       "       coalesce(o.name, '( все )'), coalesce(d.doc_no, 0), coalesce(d.company_id, 0), "
                       "       coalesce(d.company_info_id, 0), d.use_classifier "
                       "  from sign_docs d left join client_groups g on g.client_group_id = d.client_group_id "
                       "  left join clients c on c.client_id = d.client_id "
                       "  left join doc_types t on t.doc_type_id = d.doc_type_id "
                       "  left join bill_groups bg on bg.bill_group_id = d.bill_group_id "
                       "  left join operators o on o.oper_code = d.oper_code "
                       " order by d.position nulls last, d.sign_doc_id"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TSignDoc d;
        // Fields are read by column number, so a column put into the middle of the select shifts
        // the numbers after it; add new ones at the end.
        d.Id = r->GetAsInteger(0);
        d.ClientGroupId = r->GetAsInteger(1);
        d.ClientId = r->GetAsInteger(2);
        d.DocTypeId = r->GetAsInteger(3);
        d.BillGroupId = r->GetAsInteger(4);
        d.ClientGroup = r->GetAsWString(5);
        d.Client = r->GetAsWString(6);
        d.DocType = r->GetAsWString(7);
        d.BillGroup = r->GetAsWString(8);
        d.Remark = r->GetAsWString(9);
        d.Position = int(r->GetAsInteger(10));
        // Flags arrive as numbers and anything but 0 counts as set; SaveSignDoc sends them back as
        // 1 or 0.
        d.ForceSkip = r->GetAsInteger(11) != 0;
        d.Active = r->GetAsInteger(12) != 0;
        d.ContractId = r->GetAsInteger(13);
        d.Contract = r->GetAsWString(14);
        d.OperCode = r->GetAsWString(15);
        d.Oper = r->GetAsWString(16);
        d.DocNo = r->GetAsInteger(17);
        d.CompanyId = r->GetAsInteger(18);
        d.CompanyInfoId = r->GetAsInteger(19);
        d.UseClassifier = r->GetAsInteger(20) != 0;
        out << d;
    }
    return out;
}

QList<TSigner> TSignersData::Signers(TbuDBConnection *ADB, qint64 ASignDocId)
{
    QList<TSigner> out;
    // A rule that has not been saved yet has no id, and gets an empty list without a query.
    if (ASignDocId <= 0)
        return out;
    // A person is shown as last name and first initial with a dot. In SQL, joining text to null
    // gives null, so the inner coalesce drops just the initial when the first name is null, and
    // the outer one gives an empty text when there is no person. A code with no name of its own is
    // shown as the code.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select s.signer_id, s.sign_doc_id, coalesce(s.personal_id, 0), coalesce(s.sign_pers_id, 0), "
                       "       s.sign_code, coalesce(k.name, s.sign_code), coalesce(s.stuff, ''), "
                       "       coalesce(p.last_name || coalesce(' ' || left(p.first_name, 1) || '.', ''), ''), "
                       "       coalesce(q.last_name || coalesce(' ' || left(q.first_name, 1) || '.', ''), ''), "
                       "       coalesce(s.\"right\", ''), to_char(s.begin_dt, 'YYYY-MM-DD'), "
                       "       coalesce(to_char(s.end_dt, 'YYYY-MM-DD'), ''), coalesce(s.position, 0) "
                       "  from signers s left join sign_codes k on k.sign_code = s.sign_code "
                       "  left join personal p on p.personal_id = s.personal_id "
                       "  left join personal q on q.personal_id = s.sign_pers_id "
                       " where s.sign_doc_id = :1 order by s.position nulls last, s.begin_dt, s.signer_id"),
        TbuDBQueryOptions(), QVariantList{ASignDocId});
    for (; !r->Eof(); r->Next()) {
        TSigner s;
        s.Id = r->GetAsInteger(0);
        s.SignDocId = r->GetAsInteger(1);
        s.PersonalId = r->GetAsInteger(2);
        s.SignPersId = r->GetAsInteger(3);
        s.SignCode = r->GetAsWString(4);
        s.SignName = r->GetAsWString(5);
        s.Stuff = r->GetAsWString(6);
        s.Personal = r->GetAsWString(7);
        s.SignPers = r->GetAsWString(8);
        s.Right = r->GetAsWString(9);
        // The query writes dates as YYYY-MM-DD so that Qt::ISODate can read them whatever the
        // session's date format is.
        s.Begin = QDate::fromString(r->GetAsWString(10), Qt::ISODate);
        // No end date comes as an empty text, which parses to an invalid QDate; Period and Date
        // both take that as "no end".
        s.End = QDate::fromString(r->GetAsWString(11), Qt::ISODate);
        s.Position = int(r->GetAsInteger(12));
        out << s;
    }
    return out;
}

// Saves a rule and returns the id the routine gives. AWithin is handed that id inside the same
// unit, so that what it writes is kept or undone together with the rule.
qint64 TSignersData::SaveSignDoc(TbuDBConnection *ADB, const TSignDoc &ADoc, const std::function<void(qint64)> &AWithin)
{
    return InUnit(ADB, [&] {
        // The fifteen values go by position, and their order is not that of the columns in
        // SignDocs: the contract, for one, stands right after the client here.
        const qint64 id =
            ADB->Select(QStringLiteral("select bvx_signers.save_sign_doc(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, "
                                       ":12, :13, :14, :15)"),
                        QVariantList{Id(ADoc.Id), Id(ADoc.ClientGroupId), Id(ADoc.ClientId), Id(ADoc.ContractId),
                                     Text(ADoc.OperCode), Id(ADoc.DocTypeId), Id(ADoc.BillGroupId),
                                     ADoc.DocNo ? QVariant(ADoc.DocNo) : QVariant(QMetaType::fromType<qint64>()),
                                     qint64(ADoc.ForceSkip ? 1 : 0), qint64(ADoc.UseClassifier ? 1 : 0),
                                     Text(ADoc.Remark), qint64(ADoc.Position), qint64(ADoc.Active ? 1 : 0),
                                     Id(ADoc.CompanyId), Id(ADoc.CompanyInfoId)})
                .toLongLong();
        // Still before the commit. AWithin must use the open transaction and not call a function
        // that starts its own unit.
        if (AWithin)
            AWithin(id);
        return id;
    });
}

qint64 TSignersData::CopySignDoc(TbuDBConnection *ADB, qint64 AId)
{
    return InUnit(ADB, [&] {
        // The value returned is the id the routine reports for the copy, ready to be opened or
        // selected.
        return ADB->Select(QStringLiteral("select bvx_signers.copy_sign_doc(:1)"), QVariantList{AId}).toLongLong();
    });
}

void TSignersData::DeleteSignDoc(TbuDBConnection *ADB, qint64 AId)
{
    InUnit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_signers.delete_sign_doc(:1)"), QVariantList{AId}, TbuDBQueryOptions());
        return 0;
    });
}

qint64 TSignersData::SaveSigner(TbuDBConnection *ADB, const TSigner &ASigner)
{
    return InUnit(ADB, [&] {
        // SignDocId is bound as it stands, without Id, so a 0 would reach the routine as 0 and not
        // as null. Set it to a saved rule before the call.
        return ADB->Select(QStringLiteral("select bvx_signers.save_signer(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10)"),
                           QVariantList{Id(ASigner.Id), ASigner.SignDocId} + SignerBinds(ASigner))
            .toLongLong();
    });
}

// The old signer is named by AOldId alone. The Id and SignDocId inside ASigner are not sent, so
// filling them has no effect on this call.
qint64 TSignersData::ReplaceSigner(TbuDBConnection *ADB, qint64 AOldId, const TSigner &ASigner)
{
    return InUnit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_signers.replace_signer(:1, :2, :3, :4, :5, :6, :7, :8, :9)"),
                           QVariantList{AOldId} + SignerBinds(ASigner))
            .toLongLong();
    });
}

void TSignersData::DeleteSigner(TbuDBConnection *ADB, qint64 AId)
{
    InUnit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_signers.delete_signer(:1)"), QVariantList{AId}, TbuDBQueryOptions());
        return 0;
    });
}

QList<TSignersData::TChoice> TSignersData::SignCodes(TbuDBConnection *ADB)
{
    // Extra carries the default stuff text of the code, the same field SaveSignCode writes back as
    // its third value.
    return Choices(ADB, QStringLiteral("select sign_code, name, coalesce(def_stuff, '') from sign_codes order by name"));
}

void TSignersData::SaveSignCode(TbuDBConnection *ADB, const TChoice &ACode)
{
    InUnit(ADB, [&] {
        // The values are trimmed but do not pass through Text, so the step that makes a blank into
        // a null is not applied here.
        ADB->Execute(QStringLiteral("call bvx_signers.save_sign_code(:1, :2, :3)"),
                     QVariantList{ACode.Code.trimmed(), ACode.Name.trimmed(), ACode.Extra.trimmed()}, TbuDBQueryOptions());
        return 0;
    });
}

void TSignersData::DeleteSignCode(TbuDBConnection *ADB, const QString &ACode)
{
    InUnit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_signers.delete_sign_code(:1)"), QVariantList{ACode}, TbuDBQueryOptions());
        return 0;
    });
}

QList<TSignersData::TChoice> TSignersData::Staff(TbuDBConnection *ADB)
{
    // Sorted by the shown name, then by id. The id is text at this point, so among equal names
    // "10" comes before "9"; the order is steady but not numeric.
    return Choices(ADB, QStringLiteral("select personal_id::text, last_name || coalesce(' ' || left(first_name, 1) || '.', '') "
                                       "  from personal order by 2, 1"));
}

QList<TSignersData::TChoice> TSignersData::DocTypes(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select doc_type_id::text, name from doc_types order by name"));
}

QList<TSignersData::TChoice> TSignersData::ClientGroups(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select client_group_id::text, name from client_groups order by name"));
}

QList<TSignersData::TChoice> TSignersData::Contracts(TbuDBConnection *ADB, qint64 AClientId)
{
    QList<TChoice> out;
    // Has its own query because Choices takes no bind values. A contract without a formatted name
    // is shown by its id, so no row of the list is blank.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select contract_id::text, coalesce(bvx_client_fmt.contract_name(contract_id), contract_id::text) "
                       "  from client_contracts where client_id = :1 order by 2, 1"),
        TbuDBQueryOptions(), QVariantList{AClientId});
    for (; !r->Eof(); r->Next())
        out << TChoice{r->GetAsWString(0), r->GetAsWString(1), QString()};
    return out;
}

QList<TSignersData::TChoice> TSignersData::Operators(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select oper_code, name from operators order by name, oper_code"));
}

QList<TSignersData::TChoice> TSignersData::BillGroups(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select bill_group_id::text, name from bill_groups order by name"));
}

QList<TSignersData::TChoice> TSignersData::Companies(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select company_id::text, name from companies order by name"));
}

QList<TSignersData::TChoice> TSignersData::CompanyInfos(TbuDBConnection *ADB)
{
    // Extra holds the id of the company the details belong to, as text in the same form as the
    // Code from Companies, or empty when there is none. That lets a caller match the two lists by
    // comparing strings.
    return Choices(ADB, QStringLiteral("select company_info_id::text, code, coalesce(company_id::text, '') "
                                       "  from company_info order by code"));
}

QStringList TSignersData::KnownValues(TbuDBConnection *ADB, bool AGrounds)
{
    // The distinct values, sorted, at most 23 of them.
    const QString col = AGrounds ? QStringLiteral("\"right\"") : QStringLiteral("stuff");
    QStringList out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select distinct %1 from signers where %1 is not null order by 1 limit 23").arg(col),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << r->GetAsWString(0);
    return out;
}

QList<TTodaySigner> TSignersData::TodaySigners(TbuDBConnection *ADB)
{
    // Unlike the other lists, this one calls its database function inside a unit, so it raises
    // when the connection has unsaved changes and ends an open transaction that has none.
    return InUnit(ADB, [&] {
        QList<TTodaySigner> out;
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select signer_id, is_default, ask, sign_doc_name, sign_name, position, sign_pers_name, personal_name "
                           "from bvx_signers.today_signers()"),
            TbuDBQueryOptions(), QVariantList{});
        for (; !r->Eof(); r->Next()) {
            TTodaySigner s;
            s.Id = r->GetAsInteger(0);
            s.IsDefault = r->GetAsInteger(1) != 0;
            s.Ask = r->GetAsInteger(2) != 0;
            // The tick starts from the default and is a separate field, so changing it later does
            // not lose what the default was.
            s.Checked = s.IsDefault;
            s.SignDoc = r->GetAsWString(3);
            s.SignName = r->GetAsWString(4);
            s.Position = int(r->GetAsInteger(5));
            s.SignPers = r->GetAsWString(6);
            s.Personal = r->GetAsWString(7);
            out << s;
        }
        return out;
    });
}

QList<qint64> TSignersData::ChosenSignerIds(TbuDBConnection *ADB)
{
    QList<qint64> ids;
    // Reads without a unit, inside whatever transaction is open. An empty table gives an empty
    // list, and the order is by id, not by position.
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select signer_id from today_signers_tmp order by signer_id"), TbuDBQueryOptions(),
                    QVariantList{});
    for (; !r->Eof(); r->Next())
        ids << r->GetAsInteger(0);
    return ids;
}

void TSignersData::SetTodaySigners(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    InUnit(ADB, [&] {
        // The whole choice goes in one call as an array. An empty list is sent as "{}", an array
        // of no elements and not a null.
        ADB->Execute(QStringLiteral("call bvx_signers.set_today_signers(cast(:1 as bigint[]))"), QVariantList{IdArray(AIds)},
                     TbuDBQueryOptions());
        return 0;
    });
}
