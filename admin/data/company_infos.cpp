/*
 * Reads and writes the company_info rows and the lists of people and companies to choose from. All
 * fills its records by column position but leaves out the seal, which Seal fetches for one branch.
 * Save and Delete run inside InOneTransaction; Save turns empty fields into nulls, picks update or
 * insert by the id, and writes the seal as a last, separate statement that needs the id of the
 * row.
 */
#include "company_infos.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "one_transaction.h"

namespace {

// An id of 0 or below means nothing chosen and is stored as null, not as a 0.
QVariant IdOrNull(qint64 AId) { return AId > 0 ? QVariant(AId) : QVariant(); }
// Blank text becomes null and other text loses its outer spaces, so " A1 " is stored as "A1".
QVariant TextOrNull(const QString &AText) { return AText.trimmed().isEmpty() ? QVariant() : QVariant(AText.trimmed()); }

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
    // Gives the surname with initials: Smith, John and no second name become "Smith J.". The
    // coalesce calls keep a missing name part from making the whole text null. The %1 is filled
    // once for ceo_id and once for accountant_id before both go into the query.
    const QString person = QStringLiteral("(select p.last_name || coalesce(' ' || left(p.first_name, 1) || '.', '') "
                                          "|| coalesce(left(p.sec_name, 1) || '.', '') from personal p where p.personal_id = %1)");
    for (auto r = ADB->Select(QStringLiteral("select ci.company_info_id, ci.created, ci.code, ci.name, ci.address_str, "
                                             "ci.address_postal_str, ci.ceo_id, ci.accountant_id, ci.export_code, ci.remark, "
                                             "ci.is_default, ci.company_id, %1, %2, c.name "
                                             "from company_info ci left join companies c on c.company_id = ci.company_id "
                                             "order by ci.created nulls first, ci.company_info_id")
                                  .arg(person.arg(QStringLiteral("ci.ceo_id")), person.arg(QStringLiteral("ci.accountant_id"))),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next()) {
        TCompanyInfo i;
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

qint64 TCompanyInfos::Save(TbuDBConnection *ADB, const TCompanyInfo &AInfo)
{
    qint64 id = AInfo.Id;
    // For a new branch the id goes in as null and coalesce makes it 0, so the mark is cleared on
    // the other rows; for an existing one its own row is left out. The lambda sets id by
    // reference, which is how a new number reaches the return.
    InOneTransaction(ADB, [&] {
        // The other branch loses its mark first: the database keeps one default branch.
        if (AInfo.IsDefault)
            ADB->Execute(QStringLiteral("update company_info set is_default = 0 where is_default = 1 "
                                        "and company_info_id <> coalesce(cast(:1 as bigint), 0)"),
                         QVariantList{IdOrNull(AInfo.Id)}, TbuDBQueryOptions());
        // The order is that of the placeholders, with the id last as :11 for the update's where
        // clause.
        const QVariantList values{TextOrNull(AInfo.Code),        TextOrNull(AInfo.Name),   TextOrNull(AInfo.Address),
                                  TextOrNull(AInfo.PostalAddress), IdOrNull(AInfo.CeoId),  IdOrNull(AInfo.AccountantId),
                                  TextOrNull(AInfo.ExportCode),  TextOrNull(AInfo.Remark), qint64(AInfo.IsDefault ? 1 : 0),
                                  IdOrNull(AInfo.CompanyId),     IdOrNull(AInfo.Id)};
        if (id > 0)
            ADB->Execute(QStringLiteral("update company_info set code = :1, name = :2, address_str = :3, "
                                        "address_postal_str = :4, ceo_id = :5, accountant_id = :6, export_code = :7, "
                                        "remark = :8, is_default = :9, company_id = :10 where company_info_id = :11"),
                         values, TbuDBQueryOptions());
        else {
            // The number is drawn before the insert because the seal statement and the caller need
            // it too.
            id = ADB->Select(QStringLiteral("select nextval('company_info_seq')"), QVariantList{}).toLongLong();
            // Keeps the ten column values and puts the new id in place of the null one; the insert
            // numbers its columns exactly as the update does.
            QVariantList row = values.mid(0, 10);
            row << id;
            ADB->Execute(QStringLiteral("insert into company_info (code, name, address_str, address_postal_str, ceo_id, "
                                        "accountant_id, export_code, remark, is_default, company_id, company_info_id) "
                                        "values (:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11)"),
                         row, TbuDBQueryOptions());
        }
        // The seal goes with the branch: a picture loaded in a cancelled card is never stored.
        if (AInfo.SealChanged)
            ADB->Execute(QStringLiteral("update company_info set seal = decode(:1, 'hex') where company_info_id = :2"),
                         QVariantList{AInfo.Seal.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(AInfo.Seal.toHex())),
                                      id},
                         TbuDBQueryOptions());
    });
    return id;
}

QByteArray TCompanyInfos::Seal(TbuDBConnection *ADB, qint64 AId)
{
    if (AId <= 0)
        return {};
    // The picture travels as hex text both ways: bytes 0xFF 0xD8 arrive as "ffd8" and are turned
    // back here.
    const QVariant v = ADB->Select(
        QStringLiteral("select encode(seal, 'hex') from company_info where company_info_id = cast(:1 as bigint)"),
        QVariantList{AId});
    return v.isNull() ? QByteArray() : QByteArray::fromHex(v.toString().toLatin1());
}

void TCompanyInfos::Delete(TbuDBConnection *ADB, qint64 AId)
{
    InOneTransaction(ADB, [&] {
        ADB->Execute(QStringLiteral("delete from company_info where company_info_id = :1"), QVariantList{AId},
                     TbuDBQueryOptions());
    });
}

bool TCompanyInfos::UserBoundToBranch(TbuDBConnection *ADB)
{
    // The login is compared without regard to case; a branch of null or 0 counts as none.
    return ADB->Select(QStringLiteral("select count(*) from personal where upper(user_login) = upper(session_user) "
                                      "and coalesce(company_info_id, 0) <> 0"),
                       QVariantList{})
               .toLongLong()
           > 0;
}

QList<QPair<qint64, QString>> TCompanyInfos::Staff(TbuDBConnection *ADB)
{
    // A dismissal date still ahead keeps the person in the list. Order by 2 sorts by the composed
    // name.
    return Pairs(ADB, QStringLiteral("select personal_id, last_name || coalesce(' ' || first_name, '') || "
                                     "coalesce(' ' || sec_name, '') from personal where fire_date is null "
                                     "or fire_date > localtimestamp(0) order by 2"));
}

QList<QPair<qint64, QString>> TCompanyInfos::Companies(TbuDBConnection *ADB)
{
    return Pairs(ADB, QStringLiteral("select company_id, name from companies order by name"));
}
