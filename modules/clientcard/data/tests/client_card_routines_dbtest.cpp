// The client card's checks over a session without a window: the successor walk that keeps a
// client from following its own successor, and the duplicate counts.
#include "clientcard/data/client_card_routines.h"

#include "client_data_session.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using clientdata::Sql;
using TRoutines = TClientCardRoutines;

void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // 801 <- 802 <- 803; 811 <-> 812 a cycle; 821 and 822 share a postal address.
    Sql(R"(
insert into clients (client_id, code, name, physical, prev_client_id, postal_address_str) values
  (801, 'S-801', 'Первый', 0, null, null), (802, 'S-802', 'Второй', 0, 801, null), (803, 'S-803', 'Третий', 0, 802, null),
  (811, 'S-811', 'Цикл А', 0, null, null), (812, 'S-812', 'Цикл Б', 0, 811, null),
  (821, 'S-DUP', 'Двойник', 0, null, 'Лесная, 1'), (822, 'S-822', 'Сосед', 0, null, 'Лесная, 1');
update clients set prev_client_id = 812 where client_id = 811;
)");
}

class ClientCardRoutines : public ::testing::Test
{
protected:
    void SetUp() override { SeedOnce(); }
    ClientDataSession session;
};

TEST_F(ClientCardRoutines, SuccessorsAlongTheChainOnly)
{
    const struct
    {
        qint64 Me, Chosen;
        bool Dependent;
    } cases[] = {
        {801, 801, true},  {801, 802, true}, {801, 803, true}, // itself and every successor
        {803, 801, false}, {802, 801, false},                  // a predecessor is a fine choice
        {801, 821, false},                                     // an unrelated client
        {811, 812, true},  {812, 811, true},                   // a cycle ends, the members still count
        {999, 801, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TRoutines::IsSelfOrSuccessor(c.Me, c.Chosen), c.Dependent) << c.Me << " -> " << c.Chosen;
}

TEST_F(ClientCardRoutines, DuplicatesByCodeAndPostalAddress)
{
    TRoutines::TDuplicates d = TRoutines::Duplicates(u"S-DUP"_qs, u"Лесная, 1"_qs);
    EXPECT_EQ(d.ByCode, 1);
    EXPECT_EQ(d.ByPostalAddress, 2);
    EXPECT_EQ(d.ByInn, 0);
    // Without an address only the code counts; the values are bound, quotes included.
    d = TRoutines::Duplicates(u"S-DUP"_qs, QString());
    EXPECT_EQ(d.ByPostalAddress, 0);
    d = TRoutines::Duplicates(u"x' or '1' = '1"_qs, u"' or 1 = 1 --"_qs);
    EXPECT_EQ(d.ByCode + d.ByPostalAddress, 0);
}

TEST_F(ClientCardRoutines, PrevClientChoicesByCode)
{
    const QList<TRoutines::TClientChoice> choices = TRoutines::PrevClientChoices();
    ASSERT_GE(choices.size(), 7);
    QStringList codes;
    for (const auto &c : choices)
        codes << c.Caption.section(u" - "_qs, 0, 0);
    QStringList sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(codes, sorted);
    const auto it = std::find_if(choices.cbegin(), choices.cend(), [](const auto &c) { return c.Id == 802; });
    ASSERT_NE(it, choices.cend());
    EXPECT_EQ(it->Caption, u"S-802 - Второй"_qs);
}

} // namespace
