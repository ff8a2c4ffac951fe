// The HTML client card's reads over a session without a window: the chain of linked clients,
// the notes of the client and of what belongs to it, the contacts, and the one-value answers.
#include "clientcard/data/client_info_routines.h"

#include "client_data_session.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(rows.first().value(u"duty"_qs).toString(), u"Бухгалтер"_qs);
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

} // namespace
