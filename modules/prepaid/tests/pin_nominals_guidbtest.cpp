// The nominals' list and card show the initial credit as money: two decimals at least, whatever
// scale the server's numeric carries, and no stored decimal dropped.
#include "prepaid/pin_nominals.h"

#include "prepaid_screens_fixture.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>

namespace {

class PinNominals : public PrepaidScreensFixture
{
};

} // namespace

TEST_F(PinNominals, SumsShowTwoDecimalsAndKeepTheirOwnShot)
{
    bvxtest::exec(su.get(), "insert into wire_nominals (name, expired_period, expired_qty, qty_units, currency) values "
                            "('Карта 150.25', 'MM', 1, 150.25, 'RUB'), ('Мелочь', 'MM', 1, 0.1234, 'RUB'), "
                            "('Пустая', 'MM', 1, 0, null), ('Круглая', 'MM', 1, 1000.500, 'RUB')");
    TfrmPinNominals f(nullptr, db.get());
    const auto sumOf = [&f](const QString &AName) {
        for (int r = 0; r < f.grdNominals->rowCount(); ++r)
            if (Cell(f.grdNominals, r, 0) == AName)
                return Cell(f.grdNominals, r, 3);
        return u"(нет)"_qs;
    };
    const struct {
        const char16_t *name, *shown;
    } cases[] = {{u"Карта 300 руб.", u"300.00"}, {u"Карта 10 USD", u"10.50"}, {u"Карта 150.25", u"150.25"},
                 {u"Мелочь", u"0.1234"},         {u"Пустая", u"0.00"},       {u"Круглая", u"1000.50"}};
    for (const auto &c : cases)
        EXPECT_EQ(sumOf(QString::fromUtf16(c.name)), QString::fromUtf16(c.shown)) << QString::fromUtf16(c.name).toStdString();
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("prepaid_pin_nominals"));

    // The card starts from the same text, and storing it keeps the amount.
    for (int i = 0; i < f.Nominals.size(); ++i)
        if (f.Nominals.at(i).Name == u"Карта 300 руб."_qs) {
            TfrmPinNominal card(nullptr, db.get(), f.Nominals.at(i));
            EXPECT_EQ(card.edQtyUnits->text(), u"300.00"_qs);
            card.accept();
        }
    EXPECT_EQ(Q("select qty_units from wire_nominals where name = 'Карта 300 руб.'"), "300.00");
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
}

// The text rule itself, over what the server may send and what no number is.
TEST(PinNominalSum, ShowsMoneyWithoutDroppingDecimals)
{
    const struct {
        const char *in, *out;
    } cases[] = {{"300", "300.00"}, {"150.25", "150.25"}, {"10.5", "10.50"}, {"0.1234", "0.1234"},
                 {"7.000000", "7.00"}, {"", ""},           {"abc", "abc"}};
    for (const auto &c : cases)
        EXPECT_EQ(PinNominalSumText(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// The card's term reads as a phrase: the period's noun agrees with the count.
TEST(PinNominalPeriod, TheNounFollowsTheCount)
{
    const struct {
        int qty;
        const char *period;
        const char16_t *shown;
    } cases[] = {{1, "MM", u"1 месяц"},  {3, "MM", u"3 месяца"},      {6, "MM", u"6 месяцев"}, {21, "YYYY", u"21 год"},
                 {5, "YYYY", u"5 лет"},  {2, "W", u"2 недели"},       {11, "DD", u"11 дней"},  {1, "HH", u"1 полугодие"},
                 {4, "Q", u"4 квартала"}, {2, "XX", u"2 Иной период"}};
    for (const auto &c : cases)
        EXPECT_EQ(PinNominalPeriodText(c.qty, QString::fromLatin1(c.period), u"Иной период"_qs), QString::fromUtf16(c.shown))
            << c.qty << ' ' << c.period;
}
