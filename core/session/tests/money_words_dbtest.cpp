// Amounts in words in the currencies of the reference container.
#include "core_session_fixture.h"

#include "session/money_words.h"

#include "qt_printers.h"

using namespace bvxtest;

namespace {

// Spells out amounts with unit names taken from the session's currency container, in full words,
// in digits or with a part left out. An unknown currency falls back to the plain number, but
// raises an error once a pattern asks for its unit name.
class MoneyWords : public ::testing::Test
{
protected:
    CoreSession s; // the process's first session: the default container database
    // Raw amounts count ten-thousandths: 12345600 is 1234.56.
    static Currency cur(qint64 tenThousandths) { return Currency::FromRaw(tenThousandths); }
};

} // namespace

TEST_F(MoneyWords, NamesFromTheCurrenciesContainer)
{
    EXPECT_EQ(FormatMoney(cur(12345600), u"RUB"_qs), u"одна тысяча двести тридцать четыре рубля 56 коп."_qs);
    EXPECT_EQ(FormatMoney(cur(10000), u"EUR"_qs, nrFull, nrNone), u"одно евро"_qs) << "a neuter unit";
    EXPECT_EQ(FormatMoney(cur(20000), u"USD"_qs, nrNumFull, nrNumFull), u"2 доллара 00 центов"_qs);
    EXPECT_EQ(FormatMoney(cur(125000), u"XXX"_qs), u"12.50"_qs) << "an unknown currency: the plain number";
    // The amount rounds to 1.01, and with the main unit left out it is told wholly in the small
    // one: 101.
    EXPECT_EQ(FormatMoney(1.005, u"RUB"_qs, nrNone, nrNumFull, s.Database()), u"101 копейка"_qs);

    EXPECT_EQ(FormatMoneyEx(cur(12340600), u"RUB"_qs),
              u"1234 (одна тысяча двести тридцать четыре) рубля 06 коп.."_qs); // the short name and the pattern's stop
    EXPECT_EQ(FormatMoneyEx(cur(12340600), u"XXX"_qs, u"X.Y"_qs), u"1234.06"_qs) << "digits need no currency";
    try {
        FormatMoneyEx(cur(10000), u"XXX"_qs, u"X J"_qs);
        ADD_FAILURE() << "a unit name of an unknown currency";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Указанная валюта 'XXX' не найдена"_qs);
    }
}
