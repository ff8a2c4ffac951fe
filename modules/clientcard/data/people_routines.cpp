// The database side of the people of a client (see the header).
#include "clientcard/data/people_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "ground/exceptions.h"

#include <utility>

// Reads and writes the people around a client: its contact persons and the staff allowed to work
// with it. Contact persons typed into a temporary container are written as one person row plus a
// row per contact value. Staff access is kept as link rows that are granted and revoked by id
// lists, while the condition builders return text whose parameters the caller binds. Nothing here
// commits, so the caller decides where a unit of work ends.
QList<TContactTypeRow> TContactPersonRoutines::ContactTypes(TbuDBConnection *AConnection)
{
    QList<TContactTypeRow> out;
    auto rows = AConnection->Select(u"select contact_type_id, name, position from contact_types order by name"_qs, {},
                                    QVariantList{});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsString(2)});
    return out;
}

void TContactPersonRoutines::Delete(TbuDBConnection *AConnection, qint64 APersonId)
{
    AConnection->Execute(u"delete from contact_persons where person_id = :1"_qs, QVariantList{APersonId}, {});
}

// Writes each named row of ATemp as a new person of the client and returns how many were written.
// A contact that cannot be kept raises an exception after earlier inserts have run, so the caller
// needs a transaction it can roll back.
int SaveTempContactPersons(TbuDBConnection *AConnection, TbuDataContainer *ATemp, qint64 AClientId)
{
    // A column the container lacks reads the same as a null one, as empty text; trimming makes a
    // value of blanks empty too.
    auto text = [ATemp](TbuRecord R, const char *Field) {
        TbuField *f = ATemp->FindField(QString::fromLatin1(Field));
        return f && !f->IsNull(R) ? f->AsString(R).trimmed() : QString();
    };
    // The contacts go where the card's contacts go: values of the parameter types.
    const std::pair<const char *, const char *> contacts[] = {
        {"phone", "PHONE"}, {"mob_phone", "MOB_PHONE"}, {"fax", "FAX"}, {"e_mail", "EMAIL"}};
    int written = 0;
    for (int i = 0; i < ATemp->Records()->Count(); ++i) {
        TbuRecord r = ATemp->Records()->At(i);
        const QString last = text(r, "last");
        // The last name decides whether the row is a person at all: without it the row is skipped
        // with its contacts and is not counted.
        if (last.isEmpty())
            continue;
        TbuField *type = ATemp->FindField(u"contact_type_id"_qs);
        const QVariant typeId = type && !type->IsNull(r) ? QVariant(type->AsInt64(r)) : QVariant();
        // Turns an empty part of the name into an empty QVariant, so that it is not bound as an
        // empty string.
        auto nullable = [](const QString &S) { return S.isEmpty() ? QVariant() : QVariant(S); };
        // The id is taken before the insert because the contact rows below refer to the same
        // person.
        const QVariant id = AConnection->GetNextSequence(u"contact_persons_seq"_qs);
        AConnection->Execute(
            u"insert into contact_persons (person_id, client_id, last_name, first_name, sec_name, position, contact_type_id) "
            "values (:1, :2, :3, :4, :5, :6, :7)"_qs,
            QVariantList{id, AClientId, last, nullable(text(r, "first")), nullable(text(r, "second")),
                         nullable(text(r, "stuff")), typeId},
            {});
        for (const auto &[field, code] : contacts) {
            const QString value = text(r, field);
            if (value.isEmpty())
                continue;
            // Selecting from parameter_types makes the insert write nothing, without an error,
            // when the code is not there.
            AConnection->Execute(u"insert into person_contacts (person_id, param_code, value) "
                                 "select :1, t.param_code, :2 from parameter_types t where t.param_code = :3 "
                                 "on conflict do nothing"_qs,
                                 QVariantList{id, value, QString::fromLatin1(code)}, {});
            // Reading the value back tells a stored contact from an insert that wrote no row. With
            // a fax number and no FAX row in parameter_types the count is 0 and the save stops
            // with the exception below.
            const QVariant kept = AConnection->Select(
                u"select count(*) from person_contacts where person_id = :1 and param_code = :2 and value = :3"_qs,
                QVariantList{id, QString::fromLatin1(code), value});
            // A contact with no parameter type to keep it in is refused rather than dropped.
            if (kept.toLongLong() == 0)
                throw EbvxException(QStringLiteral("Не найден тип параметра \"%1\" для контакта \"%2\"")
                                        .arg(QString::fromLatin1(code), value));
        }
        ++written;
    }
    return written;
}

QHash<qint64, QSet<qint64>> TStaffRoutines::GroupBelongs(TbuDBConnection *AConnection)
{
    QHash<qint64, QSet<qint64>> out;
    auto rows = AConnection->Select(u"select personal_id, personal_group_id from personal_groups_belongs"_qs, {},
                                    QVariantList{});
    // The set is created at a person's first row, so someone without rows in
    // personal_groups_belongs has no key in the result. The group held in
    // personal.personal_group_id is not included.
    for (; !rows->Eof(); rows->Next())
        out[rows->GetAsInteger(0)].insert(rows->GetAsInteger(1));
    return out;
}

QList<TStaffGroupRow> TStaffRoutines::Groups(TbuDBConnection *AConnection)
{
    QList<TStaffGroupRow> out;
    // A group counts as used when a person has it as personal_group_id or is linked to it through
    // personal_groups_belongs; the 1 or 0 becomes the row's flag.
    auto rows = AConnection->Select(
        u"select g.personal_group_id, g.name, "
        "       case when exists (select 1 from personal p where p.personal_group_id = g.personal_group_id) "
        "              or exists (select 1 from personal_groups_belongs b where b.personal_group_id = g.personal_group_id) "
        "            then 1 else 0 end "
        "  from personal_groups g order by g.name"_qs,
        {}, QVariantList{});
    for (; !rows->Eof(); rows->Next())
        out.append({rows->GetAsInteger(0), rows->GetAsString(1), rows->GetAsInteger(2) != 0});
    return out;
}

void TStaffRoutines::SetIgnored(TbuDBConnection *AConnection, const QList<qint64> &AIds)
{
    // Clearing first makes the call replace the former list; an empty AIds leaves nobody ignored.
    AConnection->Execute(u"delete from personal_tmp"_qs, QVariantList{}, {});
    for (qint64 id : AIds)
        AConnection->Execute(u"insert into personal_tmp (personal_id) values (:1)"_qs, QVariantList{id}, {});
}

QString TStaffRoutines::NotIgnoredCondition()
{
    // Reads the table that SetIgnored fills, so that call has to come before a query using this
    // condition.
    return u"not personal_id in (select personal_id from personal_tmp)"_qs;
}

QString TStaffRoutines::ClientAccessCondition(const QString &APersonalId)
{
    // APersonalId is pasted in twice as an SQL expression, so it must be a column name from code
    // and not entered text. The caller binds :pid, the person let through regardless of links, and
    // :cid, and puts parentheses around the text before joining it with "and".
    return APersonalId + u" = :pid or "_qs + APersonalId
           + u" in (select p.personal_id from personal_clients pc, personal p "
             "where pc.client_id = :cid and p.personal_id = pc.personal_id)"_qs;
}

QString TStaffRoutines::GroupAccessCondition(const QString &APersonalId)
{
    // Works like ClientAccessCondition, but through the links to a client group, with :gid in
    // place of :cid.
    return APersonalId + u" = :pid or "_qs + APersonalId
           + u" in (select p.personal_id from personal_client_groups pcg, personal p "
             "where pcg.client_group_id = :gid and p.personal_id = pcg.personal_id)"_qs;
}

void TStaffRoutines::GrantClient(TbuDBConnection *AConnection, const QList<qint64> &AIds, qint64 AClientId)
{
    // An existing link is left as it is, so granting the same person twice does no harm; an empty
    // list runs no statement.
    for (qint64 id : AIds)
        AConnection->Execute(u"insert into personal_clients (personal_id, client_id) values (:1, :2) on conflict do nothing"_qs,
                             QVariantList{id, AClientId}, {});
}

void TStaffRoutines::RevokeClient(TbuDBConnection *AConnection, const QList<qint64> &AIds, qint64 AClientId)
{
    // Revoking a link that does not exist deletes no rows and raises no error.
    for (qint64 id : AIds)
        AConnection->Execute(u"delete from personal_clients where personal_id = :1 and client_id = :2"_qs,
                             QVariantList{id, AClientId}, {});
}
