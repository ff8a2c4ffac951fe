/*
 * Reads and writes the company_info rows together with their seal, attached files and choice
 * lists, turning query rows into plain structs and back. The list query carries neither seal nor
 * file bytes; those have their own calls, made by branch id. Writes go through one transaction
 * wrapper, so a branch, its seal, its files and the caller's extra work are stored together or not
 * at all. An id of 0 means "none" in the structs and turns into SQL null when a branch is written,
 * as a blank text does.
 */
#include "dbtools/data/company_infos.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

// Committed at the end, rolled back on the first error, which is the one reported.
template <class F>
void InOneTransaction(TbuDBConnection *ADB, F &&AWork)
{
    // The start stands outside the try: if it fails there is nothing to roll back, and its error
    // goes straight to the caller.
    ADB->StartTransaction();
    try {
        AWork();
        // The commit is inside the try, so a commit that fails is rolled back like failed work.
        ADB->Commit();
    } catch (...) {
        // A rollback can fail too, for example on a lost connection. Its error is swallowed here
        // so that the bare throw below still passes on the first one.
        try {
            ADB->Rollback();
        } catch (...) {
        }
        throw;
    }
}

// Bytes travel as hex text in an ordinary string parameter, and the SQL restores them with
// decode(..., 'hex'). The text is twice as long as the data.
QString Hex(const QByteArray &AData) { return QString::fromLatin1(AData.toHex()); }

// 17 stays 17, while 0 becomes null, so an empty choice is not stored as a reference to a row 0.
QVariant IdOrNull(qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(); }
// Trims as well as tests: "  " becomes null and " A1 " is stored as "A1".
QVariant TextOrNull(const QString &AText) { return AText.trimmed().isEmpty() ? QVariant() : QVariant(AText.trimmed()); }

// The query must give the id first and the text second; the pairs keep the order of the query.
QList<QPair<qint64, QString>> Pairs(TbuDBConnection *ADB, const QString &ASql)
{
    QList<QPair<qint64, QString>> out;
    for (auto r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{}); !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1)});
    return out;
}

} // namespace

QList<TCompanyInfo> TCompanyInfos::All(TbuDBConnection *ADB)
{
    QList<TCompanyInfo> out;
    // Last name and initials, with %1 for the column that holds the person's id: Smith, John, Paul
    // gives "Smith J.P.". Joining text with null gives null in SQL, so each initial has its own
    // coalesce and a missing one drops out without emptying the whole name.
    const QString person = QStringLiteral("(select p.last_name || coalesce(' ' || left(p.first_name, 1) || '.', '') "
                                          "|| coalesce(left(p.sec_name, 1) || '.', '') from personal p where p.personal_id = %1)");
    // The left join keeps branches that have no company. Undated branches come first, and the id
    // settles equal dates, so the order is the same on every read.
    for (auto r = ADB->Select(QStringLiteral("select ci.company_info_id, ci.created, ci.code, ci.name, ci.address_str, "
                                             "ci.address_postal_str, ci.ceo_id, ci.accountant_id, ci.export_code, ci.remark, "
                                             "ci.is_default, ci.company_id, %1, %2, c.name "
                                             "from company_info ci left join companies c on c.company_id = ci.company_id "
                                             "order by ci.created nulls first, ci.company_info_id")
                                  .arg(person.arg(QStringLiteral("ci.ceo_id")), person.arg(QStringLiteral("ci.accountant_id"))),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next()) {
        TCompanyInfo i;
        // The columns are read by position, so the select list and these numbers must change
        // together. The seal is not read and SealChanged stays false, so saving a branch taken
        // from this list leaves its stored seal alone.
        i.Id = r->GetAsInteger(0);
        i.Created = r->GetAsVariant(1).toDateTime();
        i.Code = r->GetAsString(2);
        i.Name = r->GetAsString(3);
        i.Address = r->GetAsString(4);
        i.PostalAddress = r->GetAsString(5);
        i.CeoId = r->GetAsInteger(6);
        i.AccountantId = r->GetAsInteger(7);
        i.ExportCode = r->GetAsString(8);
        i.Remark = r->GetAsString(9);
        i.IsDefault = r->GetAsInteger(10) == 1;
        i.CompanyId = r->GetAsInteger(11);
        i.CeoName = r->GetAsString(12);
        i.AccountantName = r->GetAsString(13);
        i.CompanyName = r->GetAsString(14);
        out.append(i);
    }
    return out;
}

// The order inside is fixed: other default marks, the row itself, the seal, the unlinked files,
// the new files, then AExtra. The lambda holds id by reference, so the number given to a new
// branch reaches all the later steps and the return value.
qint64 TCompanyInfos::Save(TbuDBConnection *ADB, const TCompanyInfo &AInfo, const std::function<void(qint64)> &AExtra)
{
    qint64 id = AInfo.Id;
    // The clearing update compares through coalesce because null equals nothing in SQL. A new
    // branch has a null id, read as 0, and so spares no stored branch; branches without a company
    // count as one group.
    InOneTransaction(ADB, [&] {
        // The company's other branch loses its mark first: the database keeps one default
        // branch per company.
        if (AInfo.IsDefault)
            ADB->Execute(QStringLiteral("update company_info set is_default = 0 where is_default = 1 "
                                        "and company_info_id <> coalesce(cast(:1 as bigint), 0) "
                                        "and coalesce(company_id, 0) = coalesce(cast(:2 as bigint), 0)"),
                         QVariantList{IdOrNull(AInfo.Id), IdOrNull(AInfo.CompanyId)}, TbuDBQueryOptions());
        // One list serves both statements: values 1 to 11 mean the same columns in the update and
        // in the insert, and value 12 is the id. An invalid Created goes as null, which keeps the
        // stored date on update and takes the server's time on insert.
        const QVariantList values{TextOrNull(AInfo.Code),        TextOrNull(AInfo.Name),   TextOrNull(AInfo.Address),
                                  TextOrNull(AInfo.PostalAddress), IdOrNull(AInfo.CeoId),  IdOrNull(AInfo.AccountantId),
                                  TextOrNull(AInfo.ExportCode),  TextOrNull(AInfo.Remark), qint64(AInfo.IsDefault ? 1 : 0),
                                  IdOrNull(AInfo.CompanyId),
                                  AInfo.Created.isValid() ? QVariant(AInfo.Created.toString(Qt::ISODate)) : QVariant(),
                                  IdOrNull(AInfo.Id)};
        if (id > 0)
            ADB->Execute(QStringLiteral("update company_info set code = :1, name = :2, address_str = :3, "
                                        "address_postal_str = :4, ceo_id = :5, accountant_id = :6, export_code = :7, "
                                        "remark = :8, is_default = :9, company_id = :10, "
                                        "created = coalesce(cast(:11 as timestamp), created) where company_info_id = :12"),
                         values, TbuDBQueryOptions());
        else {
            // The id is drawn before the insert because the seal, the files and AExtra need it
            // afterwards.
            id = ADB->Select(QStringLiteral("select nextval('company_info_seq')"), QVariantList{}).toLongLong();
            // Takes the first 11 values and leaves out the null id at the end; the new id takes
            // its place as :12.
            QVariantList row = values.mid(0, 11);
            row << id;
            ADB->Execute(QStringLiteral("insert into company_info (code, name, address_str, address_postal_str, ceo_id, "
                                        "accountant_id, export_code, remark, is_default, company_id, created, "
                                        "company_info_id) values (:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, "
                                        "coalesce(cast(:11 as timestamp), localtimestamp(0)), :12)"),
                         row, TbuDBQueryOptions());
        }
        // The seal goes with the branch: a picture loaded in a cancelled card is never stored.
        if (AInfo.SealChanged)
            ADB->Execute(QStringLiteral("update company_info set seal = decode(:1, 'hex') where company_info_id = :2"),
                         QVariantList{AInfo.Seal.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(AInfo.Seal.toHex())),
                                      id},
                         TbuDBQueryOptions());
        for (const qint64 fileId : AInfo.RemovedFileIds)
            ADB->Execute(QStringLiteral("call bvx_company_info.detach_file(cast(:1 as bigint), cast(:2 as bigint))"), QVariantList{id, fileId},
                         TbuDBQueryOptions());
        // attach_file is a function, so it is run by a select, and its result is not used. An
        // undated file passes null for the date.
        for (const TCompanyInfoFile &f : AInfo.AddedFiles)
            ADB->Select(QStringLiteral("select bvx_company_info.attach_file(:1, :2, cast(:3 as timestamp), :4, "
                                       "decode(:5, 'hex'))"),
                        QVariantList{id, f.Name, f.Date.isValid() ? QVariant(f.Date.toString(Qt::ISODate)) : QVariant(), TextOrNull(f.Remark),
                                     Hex(f.Data)});
        // Calling an empty std::function throws, hence the test. An exception from AExtra undoes
        // everything above.
        if (AExtra)
            AExtra(id);
    });
    return id;
}

QList<TCompanyInfoFile> TCompanyInfos::Files(TbuDBConnection *ADB, qint64 AId)
{
    QList<TCompanyInfoFile> out;
    // A branch not stored yet has no files, so the database is not asked.
    if (AId <= 0)
        return out;
    for (auto r = ADB->Select(QStringLiteral("select f.file_id, f.file_name, f.file_size, f.file_date, f.remark "
                                             "from files f join company_info_files cf on cf.file_id = f.file_id "
                                             "where cf.company_info_id = :1 order by f.file_name, f.file_id"),
                              TbuDBQueryOptions(), QVariantList{AId});
         !r->Eof(); r->Next()) {
        // Data stays empty here; FileData fetches the bytes of one file when they are needed.
        TCompanyInfoFile f;
        f.Id = r->GetAsInteger(0);
        f.Name = r->GetAsString(1);
        f.Size = r->GetAsInteger(2);
        f.Date = r->GetAsVariant(3).toDateTime();
        f.Remark = r->GetAsString(4);
        out.append(f);
    }
    return out;
}

QByteArray TCompanyInfos::FileData(TbuDBConnection *ADB, qint64 AId, qint64 AFileId)
{
    // The bytes come through the server's routine, which checks the right to the file's owner.
    const QVariant v = ADB->Select(QStringLiteral("select encode(bvx_stored_files.content(f.file_id), 'hex') from files f "
                                                  "join company_info_files cf on cf.file_id = f.file_id "
                                                  "where cf.company_info_id = :1 and f.file_id = :2"),
                                   QVariantList{AId, AFileId});
    // A null and an empty file both come back as an empty array.
    return v.isNull() ? QByteArray() : QByteArray::fromHex(v.toString().toLatin1());
}

QByteArray TCompanyInfos::Seal(TbuDBConnection *ADB, qint64 AId)
{
    if (AId <= 0)
        return {};
    const QVariant v = ADB->Select(
        QStringLiteral("select encode(seal, 'hex') from company_info where company_info_id = cast(:1 as bigint)"),
        QVariantList{AId});
    return v.isNull() ? QByteArray() : QByteArray::fromHex(v.toString().toLatin1());
}

// Even a single statement goes through the wrapper: the delete is committed here, and a refused
// one is rolled back before its error reaches the caller.
void TCompanyInfos::Delete(TbuDBConnection *ADB, qint64 AId)
{
    InOneTransaction(ADB, [&] {
        ADB->Execute(QStringLiteral("delete from company_info where company_info_id = :1"), QVariantList{AId},
                     TbuDBQueryOptions());
    });
}

// Logins are compared without regard to case. A null or 0 branch counts as unbound, and so does a
// login with no staff record, since the count is then 0.
bool TCompanyInfos::UserBoundToBranch(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select count(*) from personal where upper(user_login) = upper(session_user) "
                                      "and coalesce(company_info_id, 0) <> 0"),
                       QVariantList{})
               .toLongLong()
           > 0;
}

// A dismissal date still to come keeps the person in the list. "order by 2" sorts by the full name
// put together in the select.
QList<QPair<qint64, QString>> TCompanyInfos::Staff(TbuDBConnection *ADB)
{
    return Pairs(ADB, QStringLiteral("select personal_id, last_name || coalesce(' ' || first_name, '') || "
                                     "coalesce(' ' || sec_name, '') from personal where fire_date is null "
                                     "or fire_date > localtimestamp(0) order by 2"));
}

QList<QPair<qint64, QString>> TCompanyInfos::Companies(TbuDBConnection *ADB)
{
    return Pairs(ADB, QStringLiteral("select company_id, name from companies order by name"));
}
