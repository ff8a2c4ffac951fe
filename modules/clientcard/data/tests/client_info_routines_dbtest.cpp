// The HTML client card's reads over a session without a window: the chain of linked clients,
// the notes of the client and of what belongs to it, the contacts, the plan and price of each
// service as an operator sees them, and the one-value answers.
#include "billing/data/billing_card_hooks.h"
#include "clientcard/data/client_object_hooks.h"
#include "clientcard/data/client_info_routines.h"
#include "clientcard/data/client_card_routines.h"

#include "client_data_session.h"

#include "base/db_connection.h"
#include "staff_fixture.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using clientdata::Sql;
using TRoutines = TClientInfoRoutines;

void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // 701 <- 702 <- 703 and 702 <- 704: one chain with a branch; 711 <-> 712 a cycle; 721 alone.
    Sql(R"(
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into clients (client_id, code, name, physical, prev_client_id, begin_dt) values
  (701, 'K-701', 'Первый', 1, null, '2020-01-01'), (702, 'K-702', 'Второй', 0, 701, '2021-01-01'),
  (703, 'K-703', 'Третий', 0, 702, '2022-01-01'), (704, 'K-704', 'Ветка', 0, 702, '2021-06-01'),
  (711, 'K-711', 'Цикл А', 0, null, '2020-01-01'), (712, 'K-712', 'Цикл Б', 0, 711, '2020-02-01'),
  (721, 'K-721', 'Одиночка', 0, null, '2020-01-01');
update clients set prev_client_id = 712 where client_id = 711;
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (731, 721, 'Д-731', '2026-01-01'), (732, 701, 'Д-732', '2026-01-01');
insert into contact_persons (person_id, client_id, last_name, first_name, position) values
  (741, 721, 'Петров', 'Пётр', 'Бухгалтер'), (742, 701, 'Чужой', null, null);
insert into notes (note_id, link_name, link_id, body, create_dt) values
  (751, 'CLIENTS', 721, 'о клиенте', '2026-01-03'),
  (752, 'CONTACT_PERSONS', 741, 'о лице', '2026-01-01'),
  (753, 'CLIENT_CONTRACTS', 731, 'о договоре', '2026-01-02'),
  (754, 'CLIENTS', 701, 'о другом', '2026-01-01'),
  (755, 'CONTACT_PERSONS', 742, 'о чужом лице', '2026-01-01'),
  (756, 'CLIENT_CONTRACTS', 732, 'о чужом договоре', '2026-01-01');
)");
}

class ClientInfoRoutines : public ::testing::Test
{
protected:
    void SetUp() override { SeedOnce(); }
    ClientDataSession session;

    static QList<qint64> Ids(std::unique_ptr<TbuDBRecords> Rows, const QString &Field)
    {
        QList<qint64> out;
        for (; !Rows->Eof(); Rows->Next())
            out << Rows->GetAsInteger(Field);
        return out;
    }
};

TEST_F(ClientInfoRoutines, LinkedClientsAreTheWholeChainFromAnyMember)
{
    const struct
    {
        qint64 Client;
        QList<qint64> Chain;
    } cases[] = {
        {701, {701, 702, 704, 703}}, // from the first: every successor, by start date
        {703, {701, 702, 704, 703}}, // from the last: up to the first, then down every branch
        {704, {701, 702, 704, 703}},
        {711, {}},    // a cycle has no first client: the walks stop and find nothing
        {721, {721}}, // alone
        {999, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Ids(TRoutines::LinkedClients(c.Client), u"client_id"_qs), c.Chain) << c.Client;
}

TEST_F(ClientInfoRoutines, NotesOfTheClientItsPersonsAndContractsOnly)
{
    std::unique_ptr<TbuDBRecords> rows = TRoutines::Notes(721);
    QStringList seen;
    for (; !rows->Eof(); rows->Next())
        seen << rows->GetAsWString(u"objname"_qs) + u':' + rows->GetAsWString(u"body"_qs);
    // Oldest first; each names what it belongs to.
    EXPECT_EQ(seen, (QStringList{u"Петров Пётр:о лице"_qs, u"Договор Д-731:о договоре"_qs, u"Клиент:о клиенте"_qs}));
}

TEST_F(ClientInfoRoutines, ContactsOfTheClientsPersonsAndNoOtherClients)
{
    const QList<TRoutines::TRow> rows = TRoutines::Contacts(721);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(u"person_id"_qs).toLongLong(), 741);
    EXPECT_EQ(rows.first().value(u"name"_qs).toString(), u"Петров Пётр"_qs);
    EXPECT_EQ(rows.first().value(u"stuff"_qs).toString(), u"Бухгалтер"_qs) << "the person's position";
    // A person without contacts keeps a row with a null contact.
    EXPECT_FALSE(rows.first().value(u"param_code"_qs).isValid());
    EXPECT_TRUE(TRoutines::Contacts(999).isEmpty());
}

TEST_F(ClientInfoRoutines, OneValueAnswers)
{
    EXPECT_TRUE(TRoutines::ClientExists(701));
    EXPECT_FALSE(TRoutines::ClientExists(999));
    ASSERT_EQ(TRoutines::ClientKind(701).size(), 1);
    EXPECT_EQ(TRoutines::ClientKind(701).first().value(u"physical"_qs).toInt(), 1);
    EXPECT_TRUE(TRoutines::ClientKind(999).isEmpty());
    EXPECT_EQ(Ids(TRoutines::ClientHeader(721), u"client_type_id"_qs).size(), 1);
    EXPECT_TRUE(TRoutines::ClientHeader(999)->Eof());
    // The categories are read without the client: the text binds nothing.
    EXPECT_FALSE(TRoutines::ParamCategories().isEmpty());
    EXPECT_EQ(TRoutines::Contracts(721).size(), 1);
    EXPECT_EQ(TRoutines::Contracts(721).first().value(u"ident"_qs).toString(), u"Д-731"_qs);
}

// Services of every plan kind for client 761. The charge group 7611 shares its id with tariff
// group 7611 ("Чужой тариф"): the name comes from the table of the service's kind. Group 7611
// costs 300.00 from January and 350.00 from June; service 7621 (2 lines, coefficient 1.5) is
// 450.00 a line then 525.00. Service 7622 names no plan: the group's package gives charge group
// 7612 (100.00), its subscription halving it. Service 7623 takes the local plan of tariff group
// 7613: no monthly price. Service 7624 has no plan at all.
void SeedPlans()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Sql(R"(
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into accounting_types (accounting_type, name, table_name, def_period) values
  ('C', 'Периодические', 'CHARGE_PLANS', 'MM'), ('T', 'Звонки', 'TARIFF_PLANS', 'MM')
  on conflict (accounting_type) do update set table_name = excluded.table_name;
insert into service_types (service_type_id, name, service_class, accounting_type) values
  (7601, 'Абонентская плата за телефон', 'T', 'C'), (7602, 'Местная связь', 'T', 'T');
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt) values (761, 'K-761', 'Планы', '2026-01-01');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (761, 761, 'Д-761', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (761, 761, 'Телефон', '2026-01-01', 'T');
insert into tariff_plan_groups (tariff_plan_group_id, name, currency) values
  (7611, 'Чужой тариф', 'RUB'), (7613, 'Городские звонки', 'RUB');
insert into tariff_plans (tariff_plan_id, name, currency) values (7614, 'Местный', 'RUB');
insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt) values (7613, 7614, '2026-01-01');
insert into charge_plan_groups (charge_plan_group_id, name, currency, accounting_type, period) values
  (7611, 'Абонплата квартиры', 'RUB', 'C', 'MM'), (7612, 'Абонплата пакета', 'RUB', 'C', 'MM');
insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, end_dt, qty_sum, currency) values
  (7611, 7611, '2026-01-01', '2026-05-31 23:59:59', 300.00, 'RUB'), (7615, 7611, '2026-06-01', null, 350.00, 'RUB'),
  (7612, 7612, '2026-01-01', null, 100.00, 'RUB');
insert into tariff_packages (tariff_package_id, name) values (761, 'Домашний');
insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, accounting_type, service_type_id,
                                    table_id, apply_discount) values (761, 761, 'C', 7601, 7612, 1);
insert into abonement_types (abonement_type_id, name, coeff, tariff_package_id) values (761, 'Полгода', 0.5, 761);
insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) values (761, 761, '2026-01-01');
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency, table_id, subtable_id, qty,
                      price_cft) values
  (7621, 761, 7601, '2026-01-01', 'RUB', 7611, null, 2, 1.5), (7622, 761, 7601, '2026-01-01', 'RUB', null, null, null, 1),
  (7623, 761, 7602, '2026-01-01', 'RUB', 7613, 7614, null, 1), (7624, 761, 7602, '2026-01-01', 'RUB', null, null, null, 1);
)");
}

// A session logged in as an operator of this process: what the card reads, it reads with his rights.
class StaffSession : public TBrovix3Connection
{
public:
    StaffSession(const std::string &Role, const char *Password) : TBrovix3Connection({QStringLiteral("bxClients")})
    {
        auto db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(Role));
        db->SetPassword(QString::fromLatin1(Password));
        db->Connect();
        SetConnection(std::move(db), QString(), crConnected);
    }
};

TEST(ClientInfoServices, PlanAndPriceOfEachKindAtTheWorkDate)
{
    // The plan comes from the month's charges, as the programs register them.
    RegisterBillingCardHooks();
    SeedPlans();
    static const char *pass = "Card-plans-7";
    static const bvxtest::StaffLogin op = bvxtest::createStaffLogin("ccplans", pass, "Планов");
    StaffSession session(op.role, pass);
    const struct
    {
        const char *WorkDate;
        qint64 Service;
        QString Plan, Price, Cost;
        qint64 Table;
    } cases[] = {
        {"2026-03-10", 7621, u"Абонплата квартиры"_qs, u"450.0000"_qs, u"900.0000"_qs, 7611},
        {"2026-07-10", 7621, u"Абонплата квартиры"_qs, u"525.0000"_qs, u"1050.0000"_qs, 7611},
        {"2026-07-10", 7622, u"Абонплата пакета"_qs, u"50.0000"_qs, u"50.0000"_qs, 7612}, // from the package
        {"2026-07-10", 7623, u"Местный"_qs, QString(), QString(), 7613},             // calls: no monthly price
        {"2026-07-10", 7624, QString(), QString(), QString(), 0},
    };
    for (const auto &c : cases) {
        CurrentDBConnection()->Execute(u"call bvx_session.set_work_date('%1')"_qs.arg(QLatin1String(c.WorkDate)), {},
                                       static_cast<TbuBindVariables *>(nullptr));
        const QList<TRoutines::TRow> rows = TRoutines::Services(761);
        ASSERT_EQ(rows.size(), 4) << c.WorkDate;
        const TRoutines::TRow *row = nullptr;
        for (const TRoutines::TRow &r : rows)
            if (r.value(u"service_id"_qs).toLongLong() == c.Service)
                row = &r;
        ASSERT_TRUE(row) << c.Service;
        // Exact to the ten-thousandth: an amount read through a double would not be.
        const auto amount = [](const QVariant &v) {
            if (v.isNull())
                return QString();
            if (v.typeId() != qMetaTypeId<Currency>())
                return u"not an amount: "_qs + v.toString();
            const qint64 raw = v.value<Currency>().Value;
            return u"%1.%2"_qs.arg(raw / Currency::Scale).arg(raw % Currency::Scale, 4, 10, QLatin1Char('0'));
        };
        EXPECT_EQ(row->value(u"plan_name"_qs).toString().toStdString(), c.Plan.toStdString()) << c.Service << ' ' << c.WorkDate;
        EXPECT_EQ(amount(row->value(u"s_price"_qs)).toStdString(), c.Price.toStdString()) << c.Service << ' ' << c.WorkDate;
        EXPECT_EQ(amount(row->value(u"s_cost"_qs)).toStdString(), c.Cost.toStdString()) << c.Service << ' ' << c.WorkDate;
        EXPECT_EQ(row->value(u"table_id"_qs).toLongLong(), c.Table) << c.Service;
    }
    // A program without the billing lists the same services, with no plan and no price.
    const QString plan = std::exchange(ClientObjectHooks().ServicePlan, QString());
    const QList<TRoutines::TRow> bare = TRoutines::Services(761);
    ClientObjectHooks().ServicePlan = plan;
    ASSERT_EQ(bare.size(), 4);
    for (const TRoutines::TRow &r : bare) {
        EXPECT_TRUE(r.value(u"plan_name"_qs).isNull()) << r.value(u"service_id"_qs).toLongLong();
        EXPECT_TRUE(r.value(u"s_price"_qs).isNull()) << r.value(u"service_id"_qs).toLongLong();
    }
    // The card's cost is what the monthly charge takes for the service.
    auto su = bvxtest::connectTestDb();
    EXPECT_EQ(bvxtest::scalar(su.get(), "select bvx_periodic.service_price(7621, '2026-07-10')::numeric(12,2)"), "1050.00");
}

// A stored address is an address id, a typed text or nothing: the card prints the address of an
// id, not the id, and the card editor shows what the card shows even where the formatted twin
// was never written.
TEST_F(ClientInfoRoutines, StoredAddressesAreShownAsTheirTextInTheCardAndItsEditor)
{
    Sql(R"(
insert into addresses (address_id, custom_address, display_name) values (7651, 'Московская обл., 45-й км МКАД, павильон 3',
  'Московская обл., 45-й км МКАД, павильон 3');
insert into clients (client_id, code, name, legal_address_str, postal_address_str, delivery_address_str,
                     legal_address_fmt, postal_address_fmt, delivery_address_fmt) values
  (762, 'K-762', 'Адреса', '7651', 'г. Химки,  ул. Лавочкина ,д. 5', 'г. Москва, склад 2', null, null, null);
)");
    const QList<TRoutines::TRow> card = TRoutines::Addresses(762);
    ASSERT_EQ(card.size(), 1);
    const QStringList shown{card.first().value(u"legal_address_str"_qs).toString(),
                            card.first().value(u"postal_address_str"_qs).toString(),
                            card.first().value(u"delivery_address_str"_qs).toString()};
    EXPECT_EQ(shown.join(u'|').toStdString(),
              "Московская обл., 45-й км МКАД, павильон 3|г. Химки, ул. Лавочкина, д. 5|г. Москва, склад 2");
    EXPECT_EQ(TClientCardRoutines::AddressTexts({u"7651"_qs, u"г. Химки,  ул. Лавочкина ,д. 5"_qs, u"г. Москва, склад 2"_qs})
                  .join(u'|')
                  .toStdString(),
              shown.join(u'|').toStdString());
    EXPECT_EQ(TClientCardRoutines::AddressTexts({QString(), u"999999"_qs}).join(u'|').toStdString(), "|")
        << "nothing, and an id without its row, show no text";
}

} // namespace
