// The statements of the Kelmor installation's wizards (see the header).
#include "wizard/data/klmor_wizard_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QDate>
#include <QDateTime>

#include <QHash>

#include <memory>

namespace {

// Loads and saves the client of a private-person or a legal-entity wizard, fills the wizard's
// choice lists, and calls the database routines that create the contract and services. The small
// helpers below turn struct values into bound cells and back: an id of 0 and an empty text stand
// for null, and dates kept as client parameters are text. A save writes the clients row first,
// then the formatted addresses, the contact person for a legal client, the parameters and the
// extra groups, all by the client's id. These are separate statements without a commit, so the
// caller's transaction has to hold them together.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// Runs a query whose first column is the key and second the text shown; further columns are
// ignored. Inactive keeps its default false, so no entry from here is offered grey. No rows give
// an empty list.
QList<TWizardChoice> Rows(TbuDBConnection *C, const QString &ASql, const QVariantList &AParams = {})
{
    QList<TWizardChoice> out;
    std::unique_ptr<TbuDBRecords> r = C->Select(ASql, TbuDBQueryOptions(), AParams);
    for (; !r->Eof(); r->Next())
        out << TWizardChoice{r->GetAsVariant(0), r->GetAsString(1)};
    return out;
}

// Turns 0 or a negative id into null, the counterpart of the id lambdas in the load methods, which
// read null as 0. A plain 0 would be stored as a reference to row 0.
QVariant Id(qint64 V)
{
    return V > 0 ? QVariant(V) : QVariant();
}

QVariant Text(const QString &S)
{
    return S.isEmpty() ? QVariant() : QVariant(S);
}

// The text form in which a date is kept as a client parameter: 7 March 2020 becomes "07.03.2020".
// A null or invalid date gives an empty text, which makes WriteParams remove the row.
QString DateText(const QVariant &V)
{
    if (V.isNull())
        return {};
    // The value may come as a date or as a timestamp; from a timestamp only the day is kept.
    const QDate d = V.typeId() == QMetaType::QDateTime ? V.toDateTime().date() : V.toDate();
    return d.isValid() ? d.toString(kDateFormat) : QString();
}

// Reads back what DateText wrote, with the same format; text that does not fit it gives null.
QVariant TextDate(const QString &S)
{
    const QDate d = QDate::fromString(S, kDateFormat);
    return d.isValid() ? QVariant(d) : QVariant();
}

// The parameters the wizard keeps, in the order they are written.
QList<QPair<QString, QString>> Params(const TKlmorClient &A)
{
    // The codes have to match those compared in LoadClient, or a saved value would not be read
    // back. An engineer id of 0 goes out as empty text, so choosing none deletes the stored row
    // instead of writing "0".
    return {{u"C_CEO"_qs, A.InFace},
            {u"C_PHONE"_qs, A.Phone},
            {u"client_email_calls_rep"_qs, A.Email},
            {u"cl_passp_ser"_qs, A.Ser},
            {u"cl_passp_num"_qs, A.Num},
            {u"cl_passp_who"_qs, A.Who},
            {u"cl_passp_when"_qs, DateText(A.When)},
            {u"cl_passp_born"_qs, DateText(A.Born)},
            {u"cl_passp_place"_qs, A.Place},
            {u"C_ENGENEER"_qs, A.EngineerId > 0 ? QString::number(A.EngineerId) : QString()}};
}

// Empty text passes, so a field not yet filled counts as acceptable. The callers' limits of 4 and
// 6 characters also keep the number far inside the range of int, so toInt does not fail by
// overflow.
bool IsDigits(const QString &S, int AMax)
{
    if (S.isEmpty())
        return true;
    if (S.size() > AMax)
        return false;
    bool ok = false;
    S.toInt(&ok);
    return ok;
}

// An empty value removes its row.
void WriteParams(TbuDBConnection *C, qint64 AClientId, const QList<QPair<QString, QString>> &AParams)
{
    for (const auto &[code, value] : AParams) {
        if (value.isEmpty())
            C->Execute(u"delete from client_params where client_id = cast(:1 as bigint) and param_code = cast(:2 as varchar)"_qs,
                       QVariantList{AClientId, code}, {});
        else {
            // The update touches a row only if its value differs; "is distinct from" also catches
            // a stored null, which "<>" would skip. It changes nothing when the row is absent, and
            // the insert below covers that case.
            C->Execute(u"update client_params set value = cast(:3 as varchar) where client_id = cast(:1 as bigint)"
                       u" and param_code = cast(:2 as varchar) and value is distinct from cast(:3 as varchar)"_qs,
                       QVariantList{AClientId, code, value}, {});
            // Adds the row only when the client has none for this code, so after an update that
            // found a row this does nothing.
            C->Execute(u"insert into client_params (client_id, param_code, value)"
                       u" select cast(:1 as bigint), cast(:2 as varchar), cast(:3 as varchar) where not exists"
                       u" (select 1 from client_params where client_id = cast(:1 as bigint) and param_code = cast(:2 as varchar))"_qs,
                       QVariantList{AClientId, code, value}, {});
        }
    }
}

// Makes the stored groups equal to AGroups while leaving the common rows alone: with 3 and 5
// stored and 5 and 8 wanted, 3 is deleted, 8 is inserted and 5 is not touched. The ids in AGroups
// should be distinct, since the insert checks against the table as it stood before the statement.
void WriteGroups(TbuDBConnection *C, qint64 AClientId, const QList<qint64> &AGroups)
{
    QStringList groups;
    for (qint64 g : AGroups)
        groups << QString::number(g);
    // The whole set travels as one array literal, such as "{5,8}", so the statements stay the same
    // for any number of groups.
    const QString set = u"{"_qs + groups.join(u',') + u"}"_qs;
    // For an empty list the literal is "{}", and "<> all" of an empty array is true for every row,
    // so all the client's groups are removed. The insert then has nothing to unnest.
    C->Execute(u"delete from clients_groups_belongs where client_id = cast(:1 as bigint)"
               u" and client_group_id <> all (cast(:2 as bigint[]))"_qs,
               QVariantList{AClientId, set}, {});
    C->Execute(u"insert into clients_groups_belongs (client_id, client_group_id) select cast(:1 as bigint), g"
               u" from unnest(cast(:2 as bigint[])) g where not exists (select 1 from clients_groups_belongs b"
               u" where b.client_id = cast(:1 as bigint) and b.client_group_id = g)"_qs,
               QVariantList{AClientId, set}, {});
}

QList<qint64> ReadGroups(TbuDBConnection *C, qint64 AClientId)
{
    QList<qint64> out;
    std::unique_ptr<TbuDBRecords> g =
        C->Select(u"select client_group_id from clients_groups_belongs where client_id = :1 order by 1"_qs,
                  TbuDBQueryOptions(), QVariantList{AClientId});
    for (; !g->Eof(); g->Next())
        out << g->GetAsVariant(0).toLongLong();
    return out;
}

// The order matters here: LoadLegalClient pairs these entries by index with its array of target
// fields. A new parameter has to be put at the same position in both places.
QList<QPair<QString, QString>> LegalParams(const TKlmorLegalClient &A)
{
    return {{u"C_CEO"_qs, A.InFace},          {u"C_INN"_qs, A.Inn},           {u"C_KPP"_qs, A.Kpp},
            {u"BANK_R_ACCOUNT"_qs, A.RAccount}, {u"BANK_C_ACCOUNT"_qs, A.CAccount}, {u"BANK_BIK"_qs, A.BankBik},
            {u"C_OKPO"_qs, A.Okpo},           {u"C_OGRN"_qs, A.Ogrn},         {u"C_OKVED"_qs, A.Okved},
            {u"C_PHONE"_qs, A.Phone},         {u"C_FAX"_qs, A.Fax},           {u"client_email_calls_rep"_qs, A.Email}};
}

} // namespace

// Cuts at every single space, so two spaces in a row leave an empty part between them and the
// number of parts is not fixed. SplitContact is the one that always answers with three.
QStringList TKlmorNames::Split(const QString &AName)
{
    if (AName.isEmpty())
        return {};
    QStringList parts = AName.split(u' ');
    for (QString &p : parts)
        p = p.trimmed();
    return parts;
}

// Blank parts are left out along with their separator, so a missing middle part leaves no double
// space.
QString TKlmorNames::ComposeFullName(const QString &ALast, const QString &AFirst, const QString &ASecond)
{
    QStringList parts;
    for (const QString &p : {ALast, AFirst, ASecond})
        if (!p.trimmed().isEmpty())
            parts << p.trimmed();
    return parts.join(u' ');
}

// Gives "Last F. S." for "Last", "First", "Second". With the last name empty the result starts
// with the first initial, "F. S.", without a leading space.
QString TKlmorNames::ComposeShortName(const QString &ALast, const QString &AFirst, const QString &ASecond)
{
    QString out = ALast.trimmed();
    for (const QString &p : {AFirst.trimmed(), ASecond.trimmed()}) {
        if (p.isEmpty())
            continue;
        if (!out.isEmpty())
            out += u' ';
        out += p.left(1) + u'.';
    }
    return out;
}

// Checks the shape of a series of up to 4 and a number of up to 6 digits. "4510" with "123456"
// passes, a five-character series does not, and two empty values pass.
bool TKlmorNames::IsDefaultPassport(const QString &ASer, const QString &ANum)
{
    return IsDigits(ASer, 4) && IsDigits(ANum, 6);
}

QString TKlmorNames::OfficialName(const QString &AFormRemark, const QString &ACode)
{
    return AFormRemark + u" \""_qs + ACode + u'"';
}

// Always returns three parts, which SaveLegalClient relies on when it indexes them. Everything
// after the second word goes to the third part: "A B C D" gives "A", "B" and "C D". Extra spaces
// between the words are trimmed away, and a single word leaves the other two empty.
QStringList TKlmorNames::SplitContact(const QString &AFio)
{
    const QString fio = AFio.trimmed();
    const int a = fio.indexOf(u' ');
    if (a < 0)
        return {fio, QString(), QString()};
    const QString rest = fio.mid(a + 1).trimmed();
    const int b = rest.indexOf(u' ');
    if (b < 0)
        return {fio.left(a), rest, QString()};
    return {fio.left(a), rest.left(b), rest.mid(b + 1).trimmed()};
}

// The name has two uses that must stay in step: it is put into the SQL of the routine calls, where
// a schema cannot be a bound parameter, and StartForms looks it up as an object code.
QString TKlmorWizardRoutines::Schema(TKlmorWizardKind AKind)
{
    return AKind == TKlmorWizardKind::Legal ? u"klmor_wzrd2"_qs : u"klmor_wzrd"_qs;
}

// Returns false and leaves AClient untouched when the client does not exist. The columns are read
// by position, so a change to the select list has to be carried through the indexes below. A
// parameter without a row leaves its field as the caller passed it, so pass a fresh struct.
bool TKlmorWizardRoutines::LoadClient(TbuDBConnection *C, qint64 AClientId, TKlmorClient &AClient)
{
    std::unique_ptr<TbuDBRecords> r = C->Select(
        u"select name, code, legal_address_str, postal_address_str, known_building_id, state_id, company_info_id,"
        u" begin_dt, client_group_id, manager_id, coalesce(physical, 0) from clients where client_id = :1"_qs,
        TbuDBQueryOptions(), QVariantList{AClientId});
    if (r->Eof())
        return false;
    // Null ids become 0, which Id turns back into null on saving.
    auto id = [&](int I) { return r->IsNull(I) ? qint64(0) : r->GetAsVariant(I).toLongLong(); };
    AClient.ClientId = AClientId;
    AClient.Name = r->GetAsString(0);
    AClient.Code = r->GetAsString(1);
    AClient.LegalAddress = r->GetAsString(2);
    AClient.PostalAddress = r->GetAsString(3);
    AClient.KnownBuildingId = id(4);
    AClient.StateId = id(5);
    AClient.CompanyInfoId = id(6);
    AClient.BeginDt = r->GetAsVariant(7);
    AClient.ClientGroupId = id(8);
    AClient.ManagerId = id(9);
    AClient.Physical = r->GetAsVariant(10).toInt() == 1;
    std::unique_ptr<TbuDBRecords> p = C->Select(u"select param_code, value from client_params where client_id = :1"_qs,
                                                TbuDBQueryOptions(), QVariantList{AClientId});
    for (; !p->Eof(); p->Next()) {
        const QString code = p->GetAsString(0), value = p->GetAsString(1);
        if (code == u"C_CEO"_qs)
            AClient.InFace = value;
        else if (code == u"C_PHONE"_qs)
            AClient.Phone = value;
        else if (code == u"client_email_calls_rep"_qs)
            AClient.Email = value;
        else if (code == u"cl_passp_ser"_qs)
            AClient.Ser = value;
        else if (code == u"cl_passp_num"_qs)
            AClient.Num = value;
        else if (code == u"cl_passp_who"_qs)
            AClient.Who = value;
        else if (code == u"cl_passp_when"_qs)
            AClient.When = TextDate(value);
        else if (code == u"cl_passp_born"_qs)
            AClient.Born = TextDate(value);
        else if (code == u"cl_passp_place"_qs)
            AClient.Place = value;
        else if (code == u"C_ENGENEER"_qs)
            AClient.EngineerId = value.toLongLong();
    }
    AClient.ExtGroups = ReadGroups(C, AClientId);
    return true;
}

// The address dialog gives a directory address as its row's id (and so does the flat written into
// it): the client keeps that value, as the card does, with the card's formatted twins.
void TKlmorWizardRoutines::SaveClient(TbuDBConnection *C, TKlmorClient &AClient)
{
    // In the order of placeholders :2 to :11 of both statements below, since the client id is put
    // in front as :1. An added value moves the numbers of those after it.
    const QVariantList values{AClient.Name,
                              AClient.Code,
                              Text(AClient.LegalAddress),
                              Text(AClient.PostalAddress),
                              Id(AClient.KnownBuildingId),
                              Id(AClient.StateId),
                              Id(AClient.CompanyInfoId),
                              AClient.BeginDt,
                              Id(AClient.ClientGroupId),
                              Id(AClient.ManagerId)};
    // An id of 0 or less means a new client. The id is drawn before the insert and stays in
    // AClient, so the caller gets it and the statements below can use it. The new row is marked
    // physical = 1, while the update leaves that mark as it is.
    if (AClient.ClientId <= 0) {
        AClient.ClientId = C->GetNextSequence(u"clients_seq"_qs);
        C->Execute(u"insert into clients (client_id, name, code, legal_address_str, postal_address_str, known_building_id,"
                   u" state_id, company_info_id, begin_dt, client_group_id, manager_id, physical)"
                   u" values (:1, :2, :3, :4, :5, :6, :7, :8, cast(:9 as timestamp), :10, :11, 1)"_qs,
                   QVariantList{AClient.ClientId} + values, {});
    } else {
        C->Execute(u"update clients set name = :2, code = :3, legal_address_str = :4, postal_address_str = :5,"
                   u" known_building_id = :6, state_id = :7, company_info_id = :8, begin_dt = cast(:9 as timestamp),"
                   u" client_group_id = :10, manager_id = :11 where client_id = :1"_qs,
                   QVariantList{AClient.ClientId} + values, {});
    }
    // Has to follow the insert or update, because it works from the addresses already stored in
    // the row.
    TClientWizardRoutines::SetAddressTwins(C, AClient.ClientId);
    WriteParams(C, AClient.ClientId, Params(AClient));
    WriteGroups(C, AClient.ClientId, AClient.ExtGroups);
}

void TKlmorWizardRoutines::AfterCreateClient(TbuDBConnection *C, TKlmorWizardKind AKind, qint64 AClientId)
{
    // The schema comes from the kind, never from input.
    C->Execute(u"call %1.after_create_client(cast(:1 as bigint))"_qs.arg(Schema(AKind)), QVariantList{AClientId}, {});
}

// The database function answers with a number, the new contract's id by this method's name; a null
// answer reads as 0.
qint64 TKlmorWizardRoutines::CreateNewContract(TbuDBConnection *C, TKlmorWizardKind AKind, qint64 AClientId)
{
    return C->Select(u"select %1.create_new_contract(cast(:1 as bigint))"_qs.arg(Schema(AKind)), QVariantList{AClientId})
        .toLongLong();
}

// The casts fix the argument types so that the database can resolve the function. The ids are
// bound as they are, without Id, so a 0 reaches the function as 0 and not as null.
qint64 TKlmorWizardRoutines::CreateServices(TbuDBConnection *C, TKlmorWizardKind AKind, qint64 AContractId,
                                            const QVariant &ABeginDt, const QString &AServiceClass,
                                            qint64 ATariffPackageId, qint64 AWireId)
{
    return C->Select(u"select %1.create_services(cast(:1 as bigint), cast(:2 as timestamp), cast(:3 as varchar),"
                     u" cast(:4 as bigint), cast(:5 as bigint))"_qs.arg(Schema(AKind)),
                     QVariantList{AContractId, ABeginDt, AServiceClass, ATariffPackageId, AWireId})
        .toLongLong();
}

// Leaves AContractId as the one row of the table. The delete has no condition, so whatever an
// earlier call put there is gone before the insert.
void TKlmorWizardRoutines::SetContractsTemp(TbuDBConnection *C, qint64 AContractId)
{
    C->Execute(u"delete from client_contracts_temp"_qs, QVariantList(), {});
    C->Execute(u"insert into client_contracts_temp (contract_id) values (cast(:1 as bigint))"_qs,
               QVariantList{AContractId}, {});
}

// Selects by the group's name, which must match exactly; an unknown name gives an empty list.
QList<TWizardChoice> TKlmorWizardRoutines::TariffPackages(TbuDBConnection *C, const QString &AGroupName)
{
    return Rows(C, u"select p.tariff_package_id, p.name from tariff_package_groups g, tariff_packages p"
                   u" where g.name = :1 and p.tariff_package_group_id = g.tariff_package_group_id order by p.name"_qs,
                QVariantList{AGroupName});
}

QList<TWizardChoice> TKlmorWizardRoutines::TariffPackagesOfGroup(TbuDBConnection *C, qint64 AGroupId)
{
    return Rows(C, u"select tariff_package_id, name from tariff_packages where tariff_package_group_id = cast(:1 as bigint)"
                   u" order by name"_qs,
                QVariantList{AGroupId});
}

QList<TWizardChoice> TKlmorWizardRoutines::TariffPackageGroups(TbuDBConnection *C)
{
    return Rows(C, u"select tariff_package_group_id, name from tariff_package_groups order by tariff_package_group_id"_qs);
}

// Offers resources that are in no service group, have no end date and are not reserved for
// somebody else. For client 7, a resource reserved for 7 or for nobody is listed and one reserved
// for 8 is not. With an id of 0, for a client not saved yet, the list in practice holds the
// unreserved ones.
QList<TWizardChoice> TKlmorWizardRoutines::FreeWires(TbuDBConnection *C, const QString &AWireType, qint64 AClientId)
{
    return Rows(C, u"select wire_id, name from client_wires where wire_type = :1 and service_group_id is null"
                   u" and end_dt is null and (reserved_client_id is null or reserved_client_id = cast(:2 as bigint))"
                   u" order by name"_qs,
                QVariantList{AWireType, AClientId});
}

// Answers -1 when the position does not exist, the value that Engineers takes as "do not filter by
// position". Changing one means changing the other.
qint64 TKlmorWizardRoutines::EngineerStuffId(TbuDBConnection *C)
{
    return C->Select(u"select coalesce(min(stuff_id), -1) from comp_stuff where name = 'Инженер'"_qs, QVariantList())
        .toLongLong();
}

// Lists staff without a dismissal date as last name and initials. A null first or second name
// makes its whole piece null, and coalesce drops it with its space and dot. A negative AStuffId
// lists everybody, while 0 is an ordinary filter value.
QList<TWizardChoice> TKlmorWizardRoutines::Engineers(TbuDBConnection *C, qint64 AStuffId)
{
    return Rows(C, u"select personal_id, last_name || coalesce(' ' || left(first_name, 1) || '.', '')"
                   u" || coalesce(' ' || left(sec_name, 1) || '.', '') from personal"
                   u" where fire_date is null and (cast(:1 as bigint) < 0 or stuff_id = cast(:1 as bigint)) order by 2"_qs,
                QVariantList{AStuffId});
}

// An aggregate without grouping always returns one row, so an unknown code gives 0, which the save
// methods store as null. If several rows match, the lowest id wins.
qint64 TKlmorWizardRoutines::StateByCode(TbuDBConnection *C, const QString &ACode)
{
    return C->Select(u"select coalesce(min(client_state_id), 0) from client_state_types where code = :1"_qs,
                     QVariantList{ACode})
        .toLongLong();
}

qint64 TKlmorWizardRoutines::ClientGroupByName(TbuDBConnection *C, const QString &AName)
{
    return C->Select(u"select coalesce(min(client_group_id), 0) from client_groups where name = :1"_qs,
                     QVariantList{AName})
        .toLongLong();
}

// Max over no rows is null, so an unknown building gives empty text through coalesce.
QString TKlmorWizardRoutines::KnownBuildingAddress(TbuDBConnection *C, qint64 AId)
{
    return C->Select(u"select coalesce(max(address), '') from known_buildings where known_building_id = :1"_qs,
                     QVariantList{AId})
        .toString();
}

// Finds the client group named after the building's short name. Only the short name is lowered:
// "ABC" matches a group called "abc", but not one called "ABC". No match gives 0.
qint64 TKlmorWizardRoutines::KnownBuildingGroup(TbuDBConnection *C, qint64 AId)
{
    return C->Select(u"select coalesce(min(g.client_group_id), 0) from known_buildings b join client_groups g"
                     u" on g.name = lower(b.short_name) where b.known_building_id = :1"_qs,
                     QVariantList{AId})
        .toLongLong();
}

// A report is offered when it is linked to the security object whose code equals the wizard's
// schema name, so the list is controlled by data and the two kinds have separate lists.
QList<TWizardChoice> TKlmorWizardRoutines::StartForms(TbuDBConnection *C, TKlmorWizardKind AKind)
{
    return Rows(C, u"select r.report_id, r.name from reports r join rep_app_sec l on l.report_id = r.report_id"
                   u" join app_sec_objects o on o.obj_id = l.obj_id where o.obj_code = :1 order by r.name"_qs,
                QVariantList{Schema(AKind)});
}

// Like LoadClient, but with client_form_id in column 0, so every index is one higher. Contact and
// parameter fields are cleared before reading, so a struct that held another client keeps none of
// its values there.
bool TKlmorWizardRoutines::LoadLegalClient(TbuDBConnection *C, qint64 AClientId, TKlmorLegalClient &AClient)
{
    std::unique_ptr<TbuDBRecords> r = C->Select(
        u"select client_form_id, name, code, legal_address_str, postal_address_str, known_building_id, state_id,"
        u" company_info_id, begin_dt, client_group_id, manager_id, coalesce(physical, 0) from clients where client_id = :1"_qs,
        TbuDBQueryOptions(), QVariantList{AClientId});
    if (r->Eof())
        return false;
    auto id = [&](int I) { return r->IsNull(I) ? qint64(0) : r->GetAsVariant(I).toLongLong(); };
    AClient.ClientId = AClientId;
    AClient.ClientFormId = id(0);
    AClient.Name = r->GetAsString(1);
    AClient.Code = r->GetAsString(2);
    AClient.LegalAddress = r->GetAsString(3);
    AClient.PostalAddress = r->GetAsString(4);
    AClient.KnownBuildingId = id(5);
    AClient.StateId = id(6);
    AClient.CompanyInfoId = id(7);
    AClient.BeginDt = r->GetAsVariant(8);
    AClient.ClientGroupId = id(9);
    AClient.ManagerId = id(10);
    AClient.Physical = r->GetAsVariant(11).toInt() == 1;
    // The client may have several contact persons, but the wizard edits one: ordering by id makes
    // it the same, lowest-numbered one on every load. Empty name parts are turned to null so that
    // concat_ws leaves out their spaces too.
    std::unique_ptr<TbuDBRecords> k = C->Select(
        u"select person_id, concat_ws(' ', nullif(last_name, ''), nullif(first_name, ''), nullif(sec_name, '')),"
        u" coalesce(position, '') from contact_persons where client_id = :1 order by person_id limit 1"_qs,
        TbuDBQueryOptions(), QVariantList{AClientId});
    AClient.ContactId = 0;
    AClient.PersonFio.clear();
    AClient.PersonStuff.clear();
    if (!k->Eof()) {
        AClient.ContactId = k->GetAsVariant(0).toLongLong();
        AClient.PersonFio = k->GetAsString(1);
        AClient.PersonStuff = k->GetAsString(2);
    }
    QHash<QString, QString *> fields;
    // An empty client is enough here, because only the codes of the list are used and not its
    // values.
    TKlmorLegalClient proto;
    const QList<QPair<QString, QString>> codes = LegalParams(proto);
    // Same order and length as LegalParams: entry 0 is C_CEO and InFace, entry 11 the e-mail. The
    // loop below runs over the codes, so this array must not be shorter than that list.
    QString *targets[] = {&AClient.InFace, &AClient.Inn, &AClient.Kpp, &AClient.RAccount, &AClient.CAccount, &AClient.BankBik,
                          &AClient.Okpo,   &AClient.Ogrn, &AClient.Okved, &AClient.Phone, &AClient.Fax,   &AClient.Email};
    for (int i = 0; i < codes.size(); ++i) {
        targets[i]->clear();
        fields.insert(codes[i].first, targets[i]);
    }
    std::unique_ptr<TbuDBRecords> p = C->Select(u"select param_code, value from client_params where client_id = :1"_qs,
                                                TbuDBQueryOptions(), QVariantList{AClientId});
    // A code the wizard does not know yields a null pointer and is skipped. Such rows also survive
    // a save, since WriteParams touches only the codes it is given.
    for (; !p->Eof(); p->Next())
        if (QString *f = fields.value(p->GetAsString(0)))
            *f = p->GetAsString(1);
    AClient.ExtGroups = ReadGroups(C, AClientId);
    return true;
}

// Follows the steps of SaveClient, adding the legal form as :12 and the contact person. A new row
// gets physical = 0; an update leaves that column alone.
void TKlmorWizardRoutines::SaveLegalClient(TbuDBConnection *C, TKlmorLegalClient &AClient)
{
    const QVariantList values{AClient.Name,
                              AClient.Code,
                              Text(AClient.LegalAddress),
                              Text(AClient.PostalAddress),
                              Id(AClient.KnownBuildingId),
                              Id(AClient.StateId),
                              Id(AClient.CompanyInfoId),
                              AClient.BeginDt,
                              Id(AClient.ClientGroupId),
                              Id(AClient.ManagerId),
                              Id(AClient.ClientFormId)};
    if (AClient.ClientId <= 0) {
        AClient.ClientId = C->GetNextSequence(u"clients_seq"_qs);
        C->Execute(u"insert into clients (client_id, name, code, legal_address_str, postal_address_str, known_building_id,"
                   u" state_id, company_info_id, begin_dt, client_group_id, manager_id, client_form_id, physical)"
                   u" values (:1, :2, :3, :4, :5, :6, :7, :8, cast(:9 as timestamp), :10, :11, :12, 0)"_qs,
                   QVariantList{AClient.ClientId} + values, {});
    } else {
        C->Execute(u"update clients set name = :2, code = :3, legal_address_str = :4, postal_address_str = :5,"
                   u" known_building_id = :6, state_id = :7, company_info_id = :8, begin_dt = cast(:9 as timestamp),"
                   u" client_group_id = :10, manager_id = :11, client_form_id = :12 where client_id = :1"_qs,
                   QVariantList{AClient.ClientId} + values, {});
    }
    TClientWizardRoutines::SetAddressTwins(C, AClient.ClientId);
    const QString fio = AClient.PersonFio.trimmed();
    // A new contact is created only if a name or a position was entered. An existing one is
    // written even when both are now empty, which blanks its row but does not delete it.
    if (AClient.ContactId <= 0 && (!fio.isEmpty() || !AClient.PersonStuff.isEmpty()))
        AClient.ContactId = C->GetNextSequence(u"contact_persons_seq"_qs);
    else if (AClient.ContactId <= 0)
        AClient.ContactId = 0;
    // An existing contact keeps the date he became one: a later save is not a new beginning.
    if (AClient.ContactId > 0) {
        const QStringList parts = TKlmorNames::SplitContact(fio);
        // One statement serves both cases: a fresh id inserts, and a known person_id takes the
        // conflict branch. That branch leaves client_id and begin_dt unchanged. For a new contact
        // the date is the client's begin date, or today when that is null.
        C->Execute(u"insert into contact_persons (person_id, client_id, last_name, first_name, sec_name, position, begin_dt)"
                   u" values (:1, :2, :3, :4, :5, :6, coalesce(cast(:7 as timestamp), localtimestamp(0)::date))"
                   u" on conflict (person_id) do update set last_name = excluded.last_name,"
                   u" first_name = excluded.first_name, sec_name = excluded.sec_name, position = excluded.position"_qs,
                   QVariantList{AClient.ContactId, AClient.ClientId, parts[0], Text(parts[1]), Text(parts[2]), Text(AClient.PersonStuff),
                                AClient.BeginDt},
                   {});
    }
    WriteParams(C, AClient.ClientId, LegalParams(AClient));
    WriteGroups(C, AClient.ClientId, AClient.ExtGroups);
}

// "is distinct from" keeps forms whose code is null; with "<>" they would drop out of the list.
QList<TWizardChoice> TKlmorWizardRoutines::LegalForms(TbuDBConnection *C)
{
    return Rows(C, u"select client_form_id, name from client_forms where code is distinct from 'PH' order by name"_qs);
}

QString TKlmorWizardRoutines::LegalFormRemark(TbuDBConnection *C, qint64 AFormId)
{
    return C->Select(u"select coalesce(max(remark), '') from client_forms where client_form_id = :1"_qs,
                     QVariantList{AFormId})
        .toString();
}
