// The Kelmor wizards' routines over the demo database: the name and passport rules of page 1,
// a private person saved with his parameters, his first contract, the services made from a
// package on a free resource, and the refusals of the database.
#include "wizard/data/klmor_wizard_routines.h"

#include "base/db_connection.h"
#include "qt_printers.h"
#include "test_connection.h"

#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>
#include <functional>

using namespace bvxtest;

namespace {

// Split keeps the empty part between two blanks, while a null string gives an empty list. A plain
// QString::split would return one empty part there, so callers can take an empty list to mean that
// no name was given.
TEST(KlmorNames, PartsAndShortNamesAndPassportFormats)
{
    EXPECT_EQ(TKlmorNames::Split(QString()), QStringList());
    EXPECT_EQ(TKlmorNames::Split(QStringLiteral("Иванов  Пётр")), (QStringList{QStringLiteral("Иванов"), QString(),
                                                                               QStringLiteral("Пётр")}))
        << "two blanks in a row give an empty part";
    struct TName
    {
        // The tables hold narrow UTF-8 literals, so each field goes through QString::fromUtf8
        // before it is compared.
        const char *Last, *First, *Second, *Full, *Short;
    };
    // Composing trims each part and joins only the filled ones, so a missing part leaves no double
    // or leading blank. The short form takes an initial from each filled part after the last name:
    // without a first name the initial comes from the second name, and with a first name alone the
    // result is just "П.".
    const TName names[] = {
        {"Иванов", "Пётр", "Сергеевич", "Иванов Пётр Сергеевич", "Иванов П. С."},
        {" Иванов ", "Пётр", "", "Иванов Пётр", "Иванов П."},
        {"Иванов", "", "Сергеевич", "Иванов Сергеевич", "Иванов С."},
        {"", "Пётр", "", "Пётр", "П."},
        {"", "", "", "", ""},
    };
    for (const TName &n : names) {
        const QString l = QString::fromUtf8(n.Last), f = QString::fromUtf8(n.First), s = QString::fromUtf8(n.Second);
        EXPECT_EQ(TKlmorNames::ComposeFullName(l, f, s), QString::fromUtf8(n.Full));
        EXPECT_EQ(TKlmorNames::ComposeShortName(l, f, s), QString::fromUtf8(n.Short));
    }
    struct TPassport
    {
        const char *Ser, *Num;
        bool Default;
    };
    // The default format is four digits and six digits, or both fields empty. The refused rows
    // each break one thing: a fifth digit in the series, a seventh in the number, letters in the
    // series, a letter at the end of the number.
    const TPassport passports[] = {
        {"4510", "123456", true}, {"", "", true}, {"45100", "123456", false},
        {"4510", "1234567", false}, {"IV-МЮ", "123456", false}, {"4510", "12345a", false},
    };
    for (const TPassport &p : passports)
        EXPECT_EQ(TKlmorNames::IsDefaultPassport(QString::fromUtf8(p.Ser), QString::fromUtf8(p.Num)), p.Default)
            << p.Ser << " " << p.Num;
}

TEST(KlmorNames, OfficialNamesAndContactNames)
{
    EXPECT_EQ(TKlmorNames::OfficialName(QStringLiteral("ООО"), QStringLiteral("Ромашка")), QStringLiteral("ООО \"Ромашка\""));
    struct TContact
    {
        const char *Fio, *Last, *First, *Second;
    };
    // SplitContact gives three parts even for empty input, so its result can be indexed from 0 to
    // 2. Unlike Split it ignores repeated blanks. The third part takes all the words after the
    // second, so a name of four words keeps its last two together.
    const TContact contacts[] = {
        {"Петров", "Петров", "", ""},
        {" Петров  Иван ", "Петров", "Иван", ""},
        {"Петров Иван Ильич", "Петров", "Иван", "Ильич"},
        {"Мамедов Рашид Алиевич оглы", "Мамедов", "Рашид", "Алиевич оглы"},
        {"", "", "", ""},
    };
    for (const TContact &t : contacts)
        EXPECT_EQ(TKlmorNames::SplitContact(QString::fromUtf8(t.Fio)),
                  (QStringList{QString::fromUtf8(t.Last), QString::fromUtf8(t.First), QString::fromUtf8(t.Second)}))
            << t.Fio;
}

// Members are built in the order they are declared and destroyed in reverse: the fresh database
// comes first, then the connection to it, then the plain pointer c, which owns nothing. Moving
// conn above fresh would connect before the database is renewed, and moving c above conn would
// read conn before it is built.
class KlmorWizardRoutines : public ::testing::Test
{
protected:
    // Each test takes free demo resources and saves clients: it begins from the template.
    bvxtest::FreshTestDatabase fresh;
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDBConnection *c = conn.get();

    // Temporary tables belong to one database session, so they are made on the connection the test
    // body uses, before its first statement.
    void SetUp() override { execute(*c, QStringLiteral("call bvx_create_temp_tables()")); }
    // Q and N read a single value, with Values bound to :1 and so on. In SQL a min() over no rows
    // is null and "||" with a null operand is null, so ids found by min() are checked with
    // ASSERT_GT, and a joined string that matches also proves that none of its columns was null.
    QString Q(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toString(); }
    qint64 N(const QString &Sql, const QVariantList &Values = {}) { return c->Select(Sql, Values).toLongLong(); }
    // Builds a client in memory only. ClientId is left unset, which makes the first SaveClient
    // insert a row and write the new id back. The engineer and the state are looked up, so the
    // connection must already be open.
    TKlmorClient Person()
    {
        TKlmorClient p;
        p.Name = QStringLiteral("Сидоров Иван Петрович");
        p.Code = QStringLiteral("Сидоров И. П.");
        p.InFace = QStringLiteral("Сидорова Ивана Петровича");
        p.Phone = u"+7(495)123-45-67"_qs;
        p.Email = u"sidorov@example.ru"_qs;
        p.Ser = u"4510"_qs;
        p.Num = u"654321"_qs;
        p.Who = QStringLiteral("ОВД Кельмора");
        p.When = QDate(2010, 3, 2);
        p.Born = QDate(1975, 11, 30);
        p.Place = QStringLiteral("г. Кельмор");
        p.LegalAddress = QStringLiteral("г. Кельмор, ул. Лесная, 5");
        p.PostalAddress = QStringLiteral("г. Кельмор, ул. Лесная, 5, кв. 12");
        p.EngineerId = N(u"select min(personal_id) from personal where last_name = 'Кузнецов'"_qs);
        p.StateId = TKlmorWizardRoutines::StateByCode(c, u"NEW"_qs);
        p.BeginDt = QDate(2026, 12, 1);
        p.ExtGroups = {201};
        return p;
    }
};

// The whole round trip runs in one transaction that is rolled back at the end, so the client never
// reaches other sessions.
TEST_F(KlmorWizardRoutines, APrivatePersonIsSavedWithHisParametersAndReadBack)
{
    TKlmorClient p = Person();
    ASSERT_GT(p.EngineerId, 0) << "the demo has an engineer";
    // The position's id narrows the list of engineers; -1 below stands for no position and lifts
    // the filter.
    const qint64 stuff = TKlmorWizardRoutines::EngineerStuffId(c);
    ASSERT_GT(stuff, 0);
    const QList<TWizardChoice> engineers = TKlmorWizardRoutines::Engineers(c, stuff);
    // ASSERT stops the test here, because the next line indexes the list and an empty one could
    // not be read.
    ASSERT_EQ(engineers.size(), 1) << "only staff of the engineer's position";
    EXPECT_EQ(engineers[0].Name, QStringLiteral("Кузнецов О. И."));
    EXPECT_GT(TKlmorWizardRoutines::Engineers(c, -1).size(), 1) << "without the position all staff";

    c->StartTransaction();
    // SaveClient takes the client by reference and fills ClientId, which the later calls and the
    // id list depend on.
    TKlmorWizardRoutines::SaveClient(c, p);
    ASSERT_GT(p.ClientId, 0);
    TKlmorWizardRoutines::AfterCreateClient(c, TKlmorWizardKind::Private, p.ClientId);
    const QVariantList id{p.ClientId};
    EXPECT_EQ(Q(u"select name || '|' || code || '|' || physical || '|' || postal_address_str from clients"
                u" where client_id = :1"_qs, id),
              QStringLiteral("Сидоров Иван Петрович|Сидоров И. П.|1|г. Кельмор, ул. Лесная, 5, кв. 12"));
    // Each parameter is a row of code and text, and dates are stored as day.month.year. The order
    // by is needed, as string_agg promises no order without it. Comparing the full string also
    // catches a parameter row that should not be there.
    EXPECT_EQ(Q(u"select string_agg(param_code || '=' || value, ';' order by param_code) from client_params"
                u" where client_id = :1"_qs, id),
              QStringLiteral("C_CEO=Сидорова Ивана Петровича;C_ENGENEER=") + QString::number(p.EngineerId)
                  + QStringLiteral(";C_PHONE=+7(495)123-45-67;cl_passp_born=30.11.1975;cl_passp_num=654321;"
                                   "cl_passp_place=г. Кельмор;cl_passp_ser=4510;cl_passp_when=02.03.2010;"
                                   "cl_passp_who=ОВД Кельмора;client_email_calls_rep=sidorov@example.ru"));
    EXPECT_EQ(Q(u"select last_name || '|' || first_name || '|' || sec_name from contact_persons where client_id = :1"_qs, id),
              QStringLiteral("Сидоров|Иван|Петрович"));

    TKlmorClient back;
    ASSERT_TRUE(TKlmorWizardRoutines::LoadClient(c, p.ClientId, back));
    EXPECT_EQ(back.Code, p.Code);
    // The date comes back from the text 02.03.2010. Day and month are both below 13, so reading
    // them the wrong way round would give 3 February and fail here.
    EXPECT_EQ(back.When.toDate(), QDate(2010, 3, 2));
    EXPECT_EQ(back.EngineerId, p.EngineerId);
    EXPECT_EQ(back.ExtGroups, QList<qint64>{201});
    // Emptying a field and saving must delete its parameter row, not store an empty value; the
    // count of 0 below checks that. The copy read back carries ClientId, so this save takes the
    // update path.
    back.Place.clear();
    TKlmorWizardRoutines::SaveClient(c, back);
    EXPECT_EQ(back.ClientId, p.ClientId) << "a saved client is updated, never inserted again";
    EXPECT_EQ(N(u"select count(*) from client_params where client_id = :1 and param_code = 'cl_passp_place'"_qs, id), 0);
    TKlmorClient none;
    EXPECT_FALSE(TKlmorWizardRoutines::LoadClient(c, -1, none));
    c->Rollback();
}

TEST_F(KlmorWizardRoutines, ServicesAreMadeFromAPackageOnAFreeResourceOnlyOnce)
{
    const QList<TWizardChoice> phones = TKlmorWizardRoutines::TariffPackages(c, QStringLiteral("Физ.Телефония(ТФОП)"));
    const QList<TWizardChoice> inet = TKlmorWizardRoutines::TariffPackages(c, QStringLiteral("Физики Интернет"));
    ASSERT_EQ(phones.size(), 1);
    ASSERT_EQ(inet.size(), 2);
    // Pasted into the SQL text, this name would turn the condition into = '' or ''='', which holds
    // for every row. Bound as a value it matches no group, so the list stays empty.
    EXPECT_TRUE(TKlmorWizardRoutines::TariffPackages(c, u"' or ''='"_qs).isEmpty()) << "the group name is a value";
    const QList<TWizardChoice> numbers = TKlmorWizardRoutines::FreeWires(c, u"H"_qs, 0);
    const QList<TWizardChoice> logins = TKlmorWizardRoutines::FreeWires(c, u"B"_qs, 0);
    ASSERT_FALSE(numbers.isEmpty());
    ASSERT_FALSE(logins.isEmpty());

    c->StartTransaction();
    TKlmorClient p = Person();
    TKlmorWizardRoutines::SaveClient(c, p);
    const qint64 contract = TKlmorWizardRoutines::CreateNewContract(c, TKlmorWizardKind::Private, p.ClientId);
    ASSERT_GT(contract, 0);
    // The join shows that the contract was given an account as well. The expected text is the
    // start date taken from the client's BeginDt, then category D and currency RUB written without
    // a separator.
    EXPECT_EQ(Q(u"select to_char(cc.begin_dt, 'YYYY-MM-DD') || '|' || a.account_cat || a.currency from client_contracts cc"
                u" join accounts a on a.contract_id = cc.contract_id where cc.contract_id = :1"_qs, {contract}),
              u"2026-12-01|DRUB"_qs)
        << "a new client (state NEW) gets his contract";
    const qint64 wire = numbers[0].Key.toLongLong();
    const qint64 sg = TKlmorWizardRoutines::CreateServices(c, TKlmorWizardKind::Private, contract, QDate(2026, 12, 5),
                                                           u"T"_qs, phones[0].Key.toLongLong(), wire);
    ASSERT_GT(sg, 0);
    // The group starts on 5 December, four days after the contract, so the date must come from the
    // argument. The first subquery counts only services that begin with the group, and the second
    // lists the linked packages, so a second package would show up as another id after a comma.
    EXPECT_EQ(Q(u"select g.service_class || '|' || g.name || '|' || to_char(g.begin_dt, 'YYYY-MM-DD') || '|'"
                u" || (select count(*) from services s where s.service_group_id = g.service_group_id"
                u"       and s.begin_dt = g.begin_dt) || '|'"
                u" || (select string_agg(tariff_package_id::text, ',') from service_group_packages k"
                u"      where k.service_group_id = g.service_group_id)"
                u" from service_groups g where g.service_group_id = :1"_qs, {sg}),
              u"T|"_qs + phones[0].Name + u"|2026-12-05|2|"_qs + phones[0].Key.toString())
        << "the package's two details become services from the start date";
    // A number is taken by writing the group's id into its row in client_wires.
    EXPECT_EQ(N(u"select service_group_id from client_wires where wire_id = :1"_qs, {wire}), sg);
    // The list is read again because numbers still holds the state from before the services were
    // made.
    const QList<TWizardChoice> still = TKlmorWizardRoutines::FreeWires(c, u"H"_qs, 0);
    EXPECT_FALSE(std::any_of(still.cbegin(), still.cend(), [&](const TWizardChoice &w) { return w.Key.toLongLong() == wire; }))
        << "a taken number is no longer offered";
    TKlmorWizardRoutines::SetContractsTemp(c, contract);
    EXPECT_EQ(Q(u"select string_agg(contract_id::text, ',') from client_contracts_temp"_qs), QString::number(contract));
    const qint64 login = logins[0].Key.toLongLong();
    const qint64 other = N(u"select min(client_id) from clients where client_id <> :1"_qs, {p.ClientId});
    // Chosen after the first number was taken, so the condition on service_group_id cannot return
    // that one.
    const qint64 reserved = N(u"select min(wire_id) from client_wires where wire_type = 'H' and service_group_id is null"_qs);
    ASSERT_GT(reserved, 0);
    execute(*c, u"update client_wires set reserved_client_id = %1 where wire_id = %2"_qs.arg(other).arg(reserved));
    // The contract, the taken number and the reservation must be committed here, or the first
    // rollback in the loop below would remove what the refusals are checked against.
    c->Commit();

    // The database refuses: the taken number again, a login for telephony, a number reserved for
    // another client, no start date, an unknown class. Each leaves nothing.
    const qint64 tp = phones[0].Key.toLongLong();
    struct TCase
    {
        // The call is stored, not made, so that it runs later inside its own transaction and under
        // EXPECT_ANY_THROW.
        const char *Name;
        std::function<void()> Call;
    };
    // The inner lambda copies its values because the parameters of make are gone once make
    // returns; capturing them by reference would leave it reading dead objects when the loop calls
    // it.
    const auto make = [&](const QVariant &ADate, const QString &AClass, qint64 AWire) {
        return [=, this] { TKlmorWizardRoutines::CreateServices(c, TKlmorWizardKind::Private, contract, ADate, AClass, tp, AWire); };
    };
    const TCase cases[] = {
        {"taken number", make(QDate(2026, 12, 5), u"T"_qs, wire)},
        {"login for telephony", make(QDate(2026, 12, 5), u"T"_qs, login)},
        {"reserved for another client", make(QDate(2026, 12, 5), u"T"_qs, reserved)},
        {"no start date", make(QVariant(), u"T"_qs, reserved)},
        {"unknown class", make(QDate(2026, 12, 5), u"X"_qs, login)},
    };
    for (const TCase &t : cases) {
        // All the cases fail on the same source line, so the trace adds the case's name to the
        // message.
        SCOPED_TRACE(t.Name);
        // After a failed statement PostgreSQL accepts nothing but a rollback in that transaction,
        // so each case needs its own.
        c->StartTransaction();
        EXPECT_ANY_THROW(t.Call());
        c->Rollback();
    }
    // The one group is the one committed above; a refused call that left a group behind would
    // raise the count.
    EXPECT_EQ(N(u"select count(*) from service_groups where contract_id = :1"_qs, {contract}), 1);

    // The reservation is the client's own: his number is taken into his group.
    c->StartTransaction();
    // The same number that was refused a moment ago is now reserved for the contract's own client.
    // Taking it sets the group and clears the reservation, which coalesce shows as 0.
    execute(*c, u"update client_wires set reserved_client_id = %1 where wire_id = %2"_qs.arg(p.ClientId).arg(reserved));
    const qint64 mine = TKlmorWizardRoutines::CreateServices(c, TKlmorWizardKind::Private, contract, QDate(2026, 12, 5),
                                                             u"T"_qs, tp, reserved);
    EXPECT_EQ(N(u"select coalesce(reserved_client_id, 0) from client_wires where wire_id = :1"_qs, {reserved}), 0);
    EXPECT_EQ(N(u"select service_group_id from client_wires where wire_id = :1"_qs, {reserved}), mine);
    c->Rollback();
}

TEST_F(KlmorWizardRoutines, AnOrganisationKeepsItsRequisitesAndOneMainContact)
{
    const QList<TWizardChoice> forms = TKlmorWizardRoutines::LegalForms(c);
    ASSERT_FALSE(forms.isEmpty());
    // Proves that the form PH exists, so its absence from the offered list is due to the routine's
    // selection and not to missing data.
    EXPECT_EQ(N(u"select count(*) from client_forms where code = 'PH'"_qs), 1);
    for (const TWizardChoice &f : forms)
        EXPECT_NE(Q(u"select coalesce(code, '') from client_forms where client_form_id = :1"_qs, {f.Key}), u"PH"_qs);
    EXPECT_EQ(TKlmorWizardRoutines::LegalFormRemark(c, 21), QStringLiteral("ООО"));

    c->StartTransaction();
    TKlmorLegalClient o;
    o.ClientFormId = 21;
    o.Code = QStringLiteral("Ромашка");
    o.Name = TKlmorNames::OfficialName(u"ООО"_qs, o.Code);
    o.InFace = QStringLiteral("Петрова Ивана Ильича");
    o.Inn = u"7701234567"_qs;
    o.Ogrn = u"1027700132195"_qs;
    o.Email = u"office@romashka.ru"_qs;
    o.BeginDt = QDate(2026, 12, 1);
    TKlmorWizardRoutines::SaveLegalClient(c, o);
    ASSERT_GT(o.ClientId, 0);
    const QVariantList id{o.ClientId};
    EXPECT_EQ(o.ContactId, 0);
    EXPECT_EQ(N(u"select count(*) from contact_persons where client_id = :1"_qs, id), 0)
        << "no contact name and no position: no contact person";
    EXPECT_EQ(Q(u"select physical || '|' || client_form_id || '|' || name from clients where client_id = :1"_qs, id),
              QStringLiteral("0|21|ООО \"Ромашка\""));
    // Only filled requisites get a row: InFace is stored as C_CEO, next to the two numbers and the
    // e-mail.
    EXPECT_EQ(Q(u"select string_agg(param_code, ',' order by param_code) from client_params where client_id = :1"_qs, id),
              u"C_CEO,C_INN,C_OGRN,client_email_calls_rep"_qs);

    // A contact given later is inserted, then rewritten; of several, the lowest id is the main one.
    o.PersonFio = QStringLiteral("Петров Иван Ильич");
    o.PersonStuff = QStringLiteral("Директор");
    // The same object is saved again, so the client is updated, while ContactId, still 0, leads to
    // a new contact whose id is written back.
    TKlmorWizardRoutines::SaveLegalClient(c, o);
    ASSERT_GT(o.ContactId, 0);
    o.PersonFio = QStringLiteral("Петров Иван");
    o.BeginDt = QDate(2027, 1, 15); // a later save keeps the date he became the contact
    TKlmorWizardRoutines::SaveLegalClient(c, o);
    // With two words left in the name, the second name must become null: the "-" comes from
    // coalesce, and an empty string would not produce it. The date stays 2026-12-01 although
    // BeginDt has moved to 2027-01-15.
    EXPECT_EQ(Q(u"select last_name || '|' || coalesce(first_name, '') || '|' || coalesce(sec_name, '-') || '|' || position"
                u" || '|' || to_char(begin_dt, 'YYYY-MM-DD') from contact_persons where client_id = :1"_qs, id),
              QStringLiteral("Петров|Иван|-|Директор|2026-12-01"));
    // A second contact takes a later id from the sequence, so loading the client must still return
    // the first one.
    execute(*c, u"insert into contact_persons (person_id, client_id, last_name) values (nextval('contact_persons_seq'), %1, 'Второй')"_qs
                    .arg(o.ClientId));
    TKlmorLegalClient back;
    ASSERT_TRUE(TKlmorWizardRoutines::LoadLegalClient(c, o.ClientId, back));
    EXPECT_EQ(back.ContactId, o.ContactId);
    EXPECT_EQ(back.PersonFio, QStringLiteral("Петров Иван"));
    EXPECT_EQ(back.Ogrn, o.Ogrn);
    EXPECT_EQ(back.ClientFormId, 21);

    // The legal wizard's package: a contract and services for the organisation, none for a person.
    const qint64 contract = TKlmorWizardRoutines::CreateNewContract(c, TKlmorWizardKind::Legal, o.ClientId);
    ASSERT_GT(contract, 0);
    const QList<TWizardChoice> office = TKlmorWizardRoutines::TariffPackages(c, QStringLiteral("Юр.Телефония(ТФОП)"));
    ASSERT_EQ(office.size(), 1);
    const QList<TWizardChoice> free = TKlmorWizardRoutines::FreeWires(c, u"H"_qs, 0);
    ASSERT_FALSE(free.isEmpty());
    const qint64 wire = free.at(0).Key.toLongLong();
    EXPECT_GT(TKlmorWizardRoutines::CreateServices(c, TKlmorWizardKind::Legal, contract, QDate(2026, 12, 2), u"T"_qs,
                                                   office[0].Key.toLongLong(), wire),
              0);
    EXPECT_NO_THROW(TKlmorWizardRoutines::AfterCreateClient(c, TKlmorWizardKind::Legal, o.ClientId));
    TKlmorClient person = Person();
    TKlmorWizardRoutines::SaveClient(c, person);
    // The private person has to be committed, because the rollback after the first refusal would
    // otherwise remove him before the second one is tried.
    c->Commit();
    c->StartTransaction();
    // The contract routine checks the wizard's kind against the client: the Legal kind that worked
    // for the organisation is refused for a private person, and so is the follow-up step below.
    EXPECT_ANY_THROW(TKlmorWizardRoutines::CreateNewContract(c, TKlmorWizardKind::Legal, person.ClientId));
    c->Rollback();
    c->StartTransaction();
    EXPECT_ANY_THROW(TKlmorWizardRoutines::AfterCreateClient(c, TKlmorWizardKind::Legal, person.ClientId));
    c->Rollback();
}

} // namespace
