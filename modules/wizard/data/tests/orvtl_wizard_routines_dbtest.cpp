// The Orvantel wizard's routines over the demo database: a private person saved and saved again
// with his parameters and groups, his contact person, his first contract, the switch-on group
// with an exact sum, and the refusals of the database.
#include "wizard/data/orvtl_wizard_routines.h"

#include "base/db_connection.h"
#include "qt_printers.h"
#include "test_connection.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace bvxtest;

namespace {

// The connection is declared before c, since c is read from it during construction. GoogleTest
// builds a new fixture for each test, so no test shares a session or its temporary tables with
// another.
class OrvtlWizardRoutines : public ::testing::Test
{
protected:
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDBConnection *c = conn.get();

    void SetUp() override { execute(*c, QStringLiteral("call bvx_create_temp_tables()")); }
    QString Q(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toString(); }
    qint64 N(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toLongLong(); }
    // Builds an unsaved client whose state is the caller's choice, so that one test can hold two
    // clients differing only in that. Code is left empty on purpose for the checks: saving then
    // stores the full name as the code.
    TOrvtlClient Person(const QString &State)
    {
        TOrvtlClient p;
        p.Name = QStringLiteral("Петров Пётр Петрович оглы");
        p.Born = QDate(1980, 5, 17);
        p.Ser = u"4510"_qs;
        p.Num = u"123456"_qs;
        p.Who = QStringLiteral("ОВД Таганского района");
        p.When = QDate(2005, 6, 1);
        p.Inn = u"500100732259"_qs;
        p.BankId = N(u"select min(bank_id) from banks"_qs);
        p.StateId = TOrvtlWizardRoutines::StateByCode(c, State);
        p.BeginDt = QDate(2026, 12, 1);
        p.ClientTypeId = TOrvtlWizardRoutines::PrivateClientType(c);
        p.ExtGroups = {201, 202};
        return p;
    }
};

TEST_F(OrvtlWizardRoutines, AClientIsSavedThenUpdatedWithHisParametersAndGroups)
{
    // The code under which the bank is stored depends on the argument. The test hands the same
    // code to SaveClient and LoadClient, so the bank is read from the row it was written to.
    EXPECT_EQ(TOrvtlWizardRoutines::BankParamCode(u"ORVANTEL"_qs), u"f_bank"_qs);
    EXPECT_EQ(TOrvtlWizardRoutines::BankParamCode(u"KORVALD"_qs), u"BANK"_qs);
    TOrvtlClient p = Person(u"ACTIVE"_qs);
    ASSERT_GT(p.StateId, 0);
    ASSERT_GT(TOrvtlWizardRoutines::StateByCode(c, u"POTENTIAL"_qs), 0) << "the demo brings the potential state";
    c->StartTransaction();
    TOrvtlWizardRoutines::SaveClient(c, p, u"f_bank"_qs);
    ASSERT_GT(p.ClientId, 0);
    const QVariantList id{p.ClientId};
    EXPECT_EQ(Q(u"select name || '|' || code || '|' || physical || '|' || to_char(begin_dt, 'YYYY-MM-DD') from clients"
                u" where client_id = :1"_qs, id),
              QStringLiteral("Петров Пётр Петрович оглы|Петров Пётр Петрович оглы|1|2026-12-01"));
    // Dates become day.month.year text and the bank is stored as its id. The order by inside
    // string_agg makes the joined text repeatable.
    EXPECT_EQ(Q(u"select string_agg(param_code || '=' || value, ';' order by param_code) from client_params"
                u" where client_id = :1"_qs, id),
              u"C_INN=500100732259;cl_passp_born=17.05.1980;cl_passp_num=123456;cl_passp_ser=4510;"
              u"cl_passp_when=01.06.2005;cl_passp_who="_qs + QStringLiteral("ОВД Таганского района;f_bank=")
                  + QString::number(p.BankId));
    EXPECT_EQ(Q(u"select string_agg(client_group_id::text, ',' order by 1) from clients_groups_belongs where client_id = :1"_qs, id),
              u"201,202"_qs);

    // Read back as the wizard loads him, then saved again: emptied values lose their rows.
    TOrvtlClient back;
    ASSERT_TRUE(TOrvtlWizardRoutines::LoadClient(c, p.ClientId, u"f_bank"_qs, back));
    EXPECT_EQ(back.Ser, p.Ser);
    EXPECT_EQ(back.Born.toDate(), QDate(1980, 5, 17));
    EXPECT_EQ(back.BankId, p.BankId);
    EXPECT_EQ(back.ExtGroups, (QList<qint64>{201, 202}));
    // An empty text and a bank id of 0 both mean no value, and their parameter rows must go. The
    // group list is replaced as a whole: 201 and 202 disappear and only 203 remains.
    back.Who.clear();
    back.BankId = 0;
    back.ExtGroups = {203};
    TOrvtlWizardRoutines::SaveClient(c, back, u"f_bank"_qs);
    EXPECT_EQ(back.ClientId, p.ClientId) << "a saved client is updated, never inserted again";
    EXPECT_EQ(N(u"select count(*) from client_params where client_id = :1 and param_code in ('cl_passp_who', 'f_bank')"_qs, id), 0);
    EXPECT_EQ(Q(u"select string_agg(client_group_id::text, ',') from clients_groups_belongs where client_id = :1"_qs, id),
              u"203"_qs);
    TOrvtlClient none;
    EXPECT_FALSE(TOrvtlWizardRoutines::LoadClient(c, -1, u"f_bank"_qs, none));

    // The client as his own contact person, the words of his name split.
    TOrvtlWizardRoutines::CreateCommonContactPerson(c, p.ClientId);
    EXPECT_EQ(Q(u"select last_name || '|' || first_name || '|' || sec_name from contact_persons where client_id = :1"_qs, id),
              QStringLiteral("Петров|Пётр|Петрович оглы"));
    c->Rollback();
}

TEST_F(OrvtlWizardRoutines, AContractForACurrentClientOnlyAndASwitchOnGroupForAnExactSum)
{
    c->StartTransaction();
    // The two clients differ only in their state, which decides whether a contract may be made.
    TOrvtlClient current = Person(u"ACTIVE"_qs), potential = Person(u"POTENTIAL"_qs);
    TOrvtlWizardRoutines::SaveClient(c, current, u"BANK"_qs);
    TOrvtlWizardRoutines::SaveClient(c, potential, u"BANK"_qs);
    EXPECT_TRUE(TOrvtlWizardRoutines::Contracts(c, current.ClientId).isEmpty());

    const qint64 contract = TOrvtlWizardRoutines::CreateNewContract(c, current.ClientId);
    ASSERT_GT(contract, 0);
    EXPECT_EQ(Q(u"select to_char(cc.begin_dt, 'YYYY-MM-DD') || '|' || a.account_cat || a.currency from client_contracts cc"
                u" join accounts a on a.contract_id = cc.contract_id where cc.contract_id = :1"_qs, {contract}),
              u"2026-12-01|DRUB"_qs);
    const QList<TWizardChoice> offered = TOrvtlWizardRoutines::Contracts(c, current.ClientId);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].Key.toLongLong(), contract);
    // Only the end of the offered name is checked, the contract's start date as day.month.year;
    // the text before it is left open.
    EXPECT_TRUE(offered[0].Name.endsWith(u" от 01.12.2026"_qs)) << offered[0].Name.toStdString();

    const QList<TWizardChoice> types = TOrvtlWizardRoutines::SwitchOnServiceTypes(c);
    ASSERT_FALSE(types.isEmpty());
    // The sum travels as text, so 1500.37 never passes through a binary fraction that cannot hold
    // it exactly. It is stored as the quantity of the group's service.
    const qint64 sg = TOrvtlWizardRoutines::CreateSwitchOnGroup(c, contract, types[0].Key.toLongLong(), u"1500.37"_qs);
    ASSERT_GT(sg, 0);
    EXPECT_EQ(Q(u"select g.service_class || '|' || g.name || '|' || s.qty::text || '|' || s.currency from service_groups g"
                u" join services s on s.service_group_id = g.service_group_id where g.service_group_id = :1"_qs, {sg}),
              u"A|"_qs + types[0].Name + u"|1500.37|RUB"_qs)
        << "the sum arrives to the kopeck";
    // This also removes both clients, while their objects still hold the old ids.
    c->Rollback();

    // The database refuses: a potential client's contract, a service that does not switch on,
    // a negative sum. Each leaves nothing.
    struct TCase
    {
        const char *Name;
        std::function<void()> Call;
    };
    c->StartTransaction();
    // Both clients are built anew because the rollback has deleted the earlier rows; saving the
    // old objects would try to update clients that no longer exist.
    TOrvtlWizardRoutines::SaveClient(c, potential = Person(u"POTENTIAL"_qs), u"BANK"_qs);
    TOrvtlWizardRoutines::SaveClient(c, current = Person(u"ACTIVE"_qs), u"BANK"_qs);
    const qint64 ok = TOrvtlWizardRoutines::CreateNewContract(c, current.ClientId);
    // Clients and contract are committed so that they outlast the rollback after each refused
    // call.
    c->Commit();
    const qint64 phone = N(u"select min(service_type_id) from service_types where service_class <> 'A'"_qs);
    const qint64 on = TOrvtlWizardRoutines::SwitchOnServiceTypes(c).at(0).Key.toLongLong();
    // The lambdas capture by reference, which holds because they run in this same test while its
    // variables are alive. The second case differs from a valid call by its service class, the
    // third only by its sum.
    const TCase cases[] = {
        {"potential client", [&] { TOrvtlWizardRoutines::CreateNewContract(c, potential.ClientId); }},
        {"not a switch-on service", [&] { TOrvtlWizardRoutines::CreateSwitchOnGroup(c, ok, phone, u"10"_qs); }},
        {"negative sum", [&] { TOrvtlWizardRoutines::CreateSwitchOnGroup(c, ok, on, u"-1"_qs); }},
    };
    for (const TCase &t : cases) {
        SCOPED_TRACE(t.Name);
        c->StartTransaction();
        // The exception is expected inside an open transaction, and the rollback after it lets the
        // next case start on a usable connection.
        EXPECT_ANY_THROW(t.Call());
        c->Rollback();
    }
    // The potential client must have no contract, and the committed contract no group: the group
    // made earlier belonged to another contract and was rolled back.
    EXPECT_EQ(N(u"select count(*) from client_contracts where client_id = :1"_qs, {potential.ClientId}), 0);
    EXPECT_EQ(N(u"select count(*) from service_groups where contract_id = :1"_qs, {ok}), 0);
}

} // namespace
