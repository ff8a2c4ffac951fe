// The statements of the Orvantel private-person wizard (see the header).
#include "wizard/data/orvtl_wizard_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QDate>
#include <QDateTime>

#include <memory>

namespace {

// Moves a private person between a TOrvtlClient and three tables: the clients row, the
// client_params rows with passport, tax number and bank, and the group links. LoadClient and
// SaveClient mirror each other through the small converters here: a null id or date in the
// database becomes 0 or a null QVariant in the struct, and goes back as null or as a removed
// parameter row. The contract, contact person and switch-on group are made by stored routines that
// receive only ids and a sum, so the client has to be saved before they are called. The remaining
// methods fill choice lists or look up a single value.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// Each statement must select the key first and the shown text second, since the columns are read
// by position. No rows give an empty list.
QList<TWizardChoice> Rows(TbuDBConnection *C, const QString &ASql, const QVariantList &AParams = {})
{
    QList<TWizardChoice> out;
    std::unique_ptr<TbuDBRecords> r = C->Select(ASql, TbuDBQueryOptions(), AParams);
    for (; !r->Eof(); r->Next())
        out << TWizardChoice{r->GetAsVariant(0), r->GetAsString(1)};
    return out;
}

// Turns the struct's 0 for "not chosen" into SQL null, so that a reference column never receives
// 0; negative ids become null too. The lambda in LoadClient does the reverse.
QVariant Id(qint64 V)
{
    return V > 0 ? QVariant(V) : QVariant();
}

// A date and time loses its time part: 2026-02-03 10:11 gives "03.02.2026". A null or invalid date
// gives an empty text, which SaveClient takes as an order to delete the parameter.
QString DateText(const QVariant &V)
{
    if (V.isNull())
        return {};
    const QDate d = V.typeId() == QMetaType::QDateTime ? V.toDateTime().date() : V.toDate();
    return d.isValid() ? d.toString(kDateFormat) : QString();
}

// Accepts only the form DateText writes: "03.02.2026" is read, while "2026-02-03" gives a null
// date.
QVariant TextDate(const QString &S)
{
    const QDate d = QDate::fromString(S, kDateFormat);
    return d.isValid() ? QVariant(d) : QVariant();
}

// The parameters the wizard keeps, in the order they are written.
QList<QPair<QString, QString>> Params(const TOrvtlClient &A, const QString &ABankParam)
{
    // Parameter values are stored as text, so dates and the bank id are converted here. A
    // parameter added to this list also needs its branch in LoadClient, or it will be written and
    // not read back.
    return {{u"cl_passp_born"_qs, DateText(A.Born)},
            {u"cl_passp_ser"_qs, A.Ser},
            {u"cl_passp_num"_qs, A.Num},
            {u"cl_passp_who"_qs, A.Who},
            {u"cl_passp_when"_qs, DateText(A.When)},
            {u"C_INN"_qs, A.Inn},
            {ABankParam, A.BankId > 0 ? QString::number(A.BankId) : QString()}};
}

} // namespace

QString TOrvtlWizardRoutines::BankParamCode(const QString &AInstallation)
{
    // The comparison is exact and case-sensitive, and every other installation gets "BANK".
    // LoadClient and SaveClient must be given the same code, otherwise the saved bank is not found
    // on loading.
    return AInstallation == QLatin1String("ORVANTEL") ? u"f_bank"_qs : u"BANK"_qs;
}

bool TOrvtlWizardRoutines::LoadClient(TbuDBConnection *C, qint64 AClientId, const QString &ABankParam,
                                      TOrvtlClient &AClient)
{
    std::unique_ptr<TbuDBRecords> r = C->Select(
        u"select name, legal_address_str, postal_address_str, known_building_id, state_id, company_info_id, begin_dt,"
        u" client_type_id, client_group_id, physical from clients where client_id = :1"_qs,
        TbuDBQueryOptions(), QVariantList{AClientId});
    // On false AClient has not been touched.
    if (r->Eof())
        return false;
    AClient.ClientId = AClientId;
    AClient.Name = r->GetAsString(0);
    AClient.LegalAddress = r->GetAsString(1);
    AClient.PostalAddress = r->GetAsString(2);
    // A null reference reads as 0, which Id() turns back into null on saving.
    auto id = [&](int I) { return r->IsNull(I) ? qint64(0) : r->GetAsVariant(I).toLongLong(); };
    AClient.KnownBuildingId = id(3);
    AClient.StateId = id(4);
    AClient.CompanyInfoId = id(5);
    AClient.BeginDt = r->GetAsVariant(6);
    AClient.ClientTypeId = id(7);
    AClient.ClientGroupId = id(8);
    AClient.Physical = r->GetAsInteger(9) == 1;
    std::unique_ptr<TbuDBRecords> p = C->Select(u"select param_code, value from client_params where client_id = :1"_qs,
                                                TbuDBQueryOptions(), QVariantList{AClientId});
    // Only parameters that have a row are assigned, so a field without one keeps what AClient held
    // before the call; pass a fresh struct. If a code has two rows, the last one read wins.
    for (; !p->Eof(); p->Next()) {
        const QString code = p->GetAsString(0), value = p->GetAsString(1);
        if (code == u"cl_passp_born"_qs)
            AClient.Born = TextDate(value);
        else if (code == u"cl_passp_ser"_qs)
            AClient.Ser = value;
        else if (code == u"cl_passp_num"_qs)
            AClient.Num = value;
        else if (code == u"cl_passp_who"_qs)
            AClient.Who = value;
        else if (code == u"cl_passp_when"_qs)
            AClient.When = TextDate(value);
        else if (code == u"C_INN"_qs)
            AClient.Inn = value;
        else if (code == ABankParam)
            AClient.BankId = value.toLongLong();
    }
    // Unlike the parameters, the groups are reset first, so loading into a used struct does not
    // add to its old list.
    AClient.ExtGroups.clear();
    std::unique_ptr<TbuDBRecords> g =
        C->Select(u"select client_group_id from clients_groups_belongs where client_id = :1 order by 1"_qs,
                  TbuDBQueryOptions(), QVariantList{AClientId});
    for (; !g->Eof(); g->Next())
        AClient.ExtGroups << g->GetAsVariant(0).toLongLong();
    return true;
}

qint64 TOrvtlWizardRoutines::StateByCode(TbuDBConnection *C, const QString &ACode)
{
    // The aggregate returns one row even when nothing matches, and coalesce makes it 0. If several
    // states share the code, the lowest id is taken.
    return C->Select(u"select coalesce(min(client_state_id), 0) from client_state_types where code = :1"_qs,
                     QVariantList{ACode})
        .toLongLong();
}

QString TOrvtlWizardRoutines::StateCode(TbuDBConnection *C, qint64 AStateId)
{
    return C->Select(u"select coalesce(max(code), '') from client_state_types where client_state_id = :1"_qs,
                     QVariantList{AStateId})
        .toString();
}

qint64 TOrvtlWizardRoutines::PrivateClientType(TbuDBConnection *C)
{
    // The type is found by its exact stored name; renaming that row makes this return 0. With 0 in
    // ClientTypeId SaveClient keeps the type of an existing client and writes null for a new one.
    return C->Select(u"select coalesce(min(client_type_id), 0) from client_types where name = 'Физическое лицо'"_qs,
                     QVariantList())
        .toLongLong();
}

void TOrvtlWizardRoutines::SaveClient(TbuDBConnection *C, TOrvtlClient &AClient, const QString &ABankParam)
{
    // The order is tied to the placeholders: with the client id in front as :1, these nine become
    // :2 to :10, and the name appended once more is :11, for the code column. A value inserted in
    // the middle shifts all the later numbers in both statements.
    const QVariantList values{AClient.Name,
                              // The value the address dialog gives, as the card keeps it (a
                              // directory address by its row), with the card's twins below.
                              AClient.LegalAddress.isEmpty() ? QVariant() : QVariant(AClient.LegalAddress),
                              AClient.PostalAddress.isEmpty() ? QVariant() : QVariant(AClient.PostalAddress),
                              Id(AClient.KnownBuildingId),
                              Id(AClient.StateId),
                              Id(AClient.CompanyInfoId),
                              AClient.BeginDt,
                              Id(AClient.ClientTypeId),
                              Id(AClient.ClientGroupId)};
    if (AClient.ClientId <= 0) {
        // The new id is stored in the caller's struct, so a second save of the same struct updates
        // this row instead of inserting another.
        AClient.ClientId = C->GetNextSequence(u"clients_seq"_qs);
        C->Execute(u"insert into clients (client_id, name, code, legal_address_str, postal_address_str, known_building_id,"
                   u" state_id, company_info_id, begin_dt, client_type_id, client_group_id, physical)"
                   u" values (:1, :2, :11, :3, :4, :5, :6, :7, cast(:8 as timestamp), :9, :10, 1)"_qs,
                   QVariantList{AClient.ClientId} + values + QVariantList{AClient.Name}, {});
    } else {
        // The code is overwritten with the name on every save. A missing type keeps the stored one
        // through coalesce, whereas a missing group, state or building is written as null. The
        // physical flag is set only on insert.
        C->Execute(u"update clients set name = :2, code = :11, legal_address_str = :3, postal_address_str = :4,"
                   u" known_building_id = :5, state_id = :6, company_info_id = :7, begin_dt = cast(:8 as timestamp),"
                   u" client_type_id = coalesce(cast(:9 as bigint), client_type_id), client_group_id = :10 where client_id = :1"_qs,
                   QVariantList{AClient.ClientId} + values + QVariantList{AClient.Name}, {});
    }
    // Has to follow the branches above, because a new client has no id before them.
    TClientWizardRoutines::SetAddressTwins(C, AClient.ClientId);
    for (const auto &[code, value] : Params(AClient, ABankParam)) {
        if (value.isEmpty())
            C->Execute(u"delete from client_params where client_id = cast(:1 as bigint) and param_code = cast(:2 as varchar)"_qs,
                       QVariantList{AClient.ClientId, code}, {});
        else {
            // Update and insert work as a pair. With a row present, the update changes it only if
            // the value differs, and the insert finds the row and adds nothing. With no row, the
            // update touches nothing and the insert adds it. "Is distinct from" also catches a
            // stored null, which a plain inequality would skip.
            C->Execute(u"update client_params set value = cast(:3 as varchar) where client_id = cast(:1 as bigint)"
                       u" and param_code = cast(:2 as varchar) and value is distinct from cast(:3 as varchar)"_qs,
                       QVariantList{AClient.ClientId, code, value}, {});
            C->Execute(u"insert into client_params (client_id, param_code, value)"
                       u" select cast(:1 as bigint), cast(:2 as varchar), cast(:3 as varchar) where not exists"
                       u" (select 1 from client_params where client_id = cast(:1 as bigint) and param_code = cast(:2 as varchar))"_qs,
                       QVariantList{AClient.ClientId, code, value}, {});
        }
    }
    QStringList groups;
    for (qint64 g : AClient.ExtGroups)
        groups << QString::number(g);
    // A PostgreSQL array literal, such as "{5,8}"; the elements are plain numbers and need no
    // quoting.
    const QString set = u"{"_qs + groups.join(u',') + u"}"_qs;
    // Only the difference is written: with 3 and 5 stored and 5 and 8 wanted, this removes 3, the
    // insert below adds 8, and the row of 5 stays as it is. An empty set "{}" removes all the
    // client's groups, since "<> all" of an empty array is true.
    C->Execute(u"delete from clients_groups_belongs where client_id = cast(:1 as bigint)"
               u" and client_group_id <> all (cast(:2 as bigint[]))"_qs,
               QVariantList{AClient.ClientId, set}, {});
    // The ids in ExtGroups must be distinct: "not exists" sees the table as it was before the
    // statement, so a repeated new id would pass it twice.
    C->Execute(u"insert into clients_groups_belongs (client_id, client_group_id) select cast(:1 as bigint), g"
               u" from unnest(cast(:2 as bigint[])) g where not exists (select 1 from clients_groups_belongs b"
               u" where b.client_id = cast(:1 as bigint) and b.client_group_id = g)"_qs,
               QVariantList{AClient.ClientId, set}, {});
}

void TOrvtlWizardRoutines::CreateCommonContactPerson(TbuDBConnection *C, qint64 AClientId)
{
    // Only the id is passed, so the client's row must already be written on this connection.
    C->Execute(u"call orvtl_wzrd.create_common_contact_person(cast(:1 as bigint))"_qs, QVariantList{AClientId}, {});
}

QList<TWizardChoice> TOrvtlWizardRoutines::Contracts(TbuDBConnection *C, qint64 AClientId)
{
    // The contract id settles equal begin dates, keeping the order stable; a contract without a
    // begin date comes last.
    return Rows(C, u"select contract_id, display_name from select_client_contract where client_id = :1"
                   u" order by begin_dt, contract_id"_qs,
                QVariantList{AClientId});
}

qint64 TOrvtlWizardRoutines::CreateNewContract(TbuDBConnection *C, qint64 AClientId)
{
    return C->Select(u"select orvtl_wzrd.create_new_contract(cast(:1 as bigint))"_qs, QVariantList{AClientId})
        .toLongLong();
}

QList<TWizardChoice> TOrvtlWizardRoutines::SwitchOnServiceTypes(TbuDBConnection *C)
{
    // Types of this class without an activity type are not offered.
    return Rows(C, u"select st.service_type_id, st.name from service_types st where st.service_class = 'A'"
                   u" and st.service_activity_type_id is not null order by st.name"_qs);
}

qint64 TOrvtlWizardRoutines::CreateSwitchOnGroup(TbuDBConnection *C, qint64 AContractId, qint64 AServiceTypeId,
                                                 const QString &ASumm)
{
    // The sum goes as text and is cast by the database, so "1500.50" arrives exactly, without
    // passing through a binary double. It needs a decimal point: "1500,50" fails in the cast.
    return C->Select(u"select orvtl_wzrd.create_sg_on(cast(:1 as bigint), cast(:2 as bigint), cast(:3 as numeric))"_qs,
                     QVariantList{AContractId, AServiceTypeId, ASumm})
        .toLongLong();
}

QList<TWizardChoice> TOrvtlWizardRoutines::Banks(TbuDBConnection *C)
{
    return Rows(C, u"select bank_id, name from banks order by name"_qs);
}

QList<TWizardChoice> TOrvtlWizardRoutines::KnownBuildings(TbuDBConnection *C)
{
    return Rows(C, u"select known_building_id, name from known_buildings order by name"_qs);
}

QString TOrvtlWizardRoutines::KnownBuildingAddress(TbuDBConnection *C, qint64 AId)
{
    // An unknown id gives an empty text, because max over no rows is null.
    return C->Select(u"select coalesce(max(address), '') from known_buildings where known_building_id = :1"_qs,
                     QVariantList{AId})
        .toString();
}

QList<TWizardChoice> TOrvtlWizardRoutines::CompanyInfos(TbuDBConnection *C)
{
    // Joining text with null gives null, so an entry without a company falls back to its bare
    // code. Sorting by column 2 follows the text as shown.
    return Rows(C, u"select ci.company_info_id, coalesce(c.name || ' (' || ci.code || ')', ci.code) from company_info ci"
                   u" left join companies c on c.company_id = ci.company_id order by 2"_qs);
}

QList<TWizardChoice> TOrvtlWizardRoutines::ClientGroups(TbuDBConnection *C)
{
    return Rows(C, u"select client_group_id, name from client_groups order by name"_qs);
}
