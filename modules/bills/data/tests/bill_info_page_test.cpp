// The information page of one document: escaped texts, the entries table with its footer only
// when there are entries, optional rows left out, and the amount in words rounded once from the
// exact decimal to the minor unit.
#include "bills/data/bill_info_page.h"

#include <gtest/gtest.h>

namespace {

// Checks the page as plain text, without a database. Rubles, Doc and Entry supply fixed input; the
// amount in words is tested alone over a table of sums and then again inside the finished page.
// The three forms of the currency's name stand in a fixed order: for five and zero, for one, and
// for two to four, so 5, 21 and 34 take the first, second and third.
TCurrencyWords Rubles()
{
    TCurrencyWords W;
    W.Major.Gender = nsMale;
    W.Major.Forms = {QStringLiteral("рублей"), QStringLiteral("рубль"), QStringLiteral("рубля")};
    // The minor units are printed as two digits with this short name, so they need neither gender
    // nor forms.
    W.Minor.Short = QStringLiteral("коп.");
    return W;
}

TBillInfoPage::TDoc Doc()
{
    TBillInfoPage::TDoc D;
    D.Id = 7;
    D.DocType = QStringLiteral("Счёт");
    D.Number = QStringLiteral("Б-1");
    D.Client = QStringLiteral("ООО <Ромашка> & Ко");
    D.Contract = QStringLiteral("Д-1");
    D.Currency = QStringLiteral("RUB");
    D.BillDate = QDate(2026, 12, 1);
    D.BeginDate = QDate(2026, 11, 1);
    D.EndDate = QDate(2026, 11, 30);
    D.Sum = QStringLiteral("1028.80");
    D.Nds = QStringLiteral("205.76");
    D.Total = QStringLiteral("1234.56");
    return D;
}

// The document's id is set per row because the page has to pick its own rows out of a mixed list.
TBillSearch::TEntry Entry(qint64 ABill, const QString &AName)
{
    TBillSearch::TEntry E;
    E.BillId = ABill;
    E.Name = AName;
    E.Sum = QStringLiteral("100");
    E.Nds = QStringLiteral("20");
    E.Total = QStringLiteral("120");
    return E;
}

} // namespace

TEST(BillInfoPage, AmountInWordsTakesTheFormOfTheWholeAndTheRoundedMinorUnits)
{
    // The rounding cases catch shortcuts. Splitting 10.996 before rounding would lose the carry
    // into eleven. Rounding 0.00495 in two steps would pass through 0.005 and end at 01, while one
    // step gives 00. A sum that rounds to zero, such as -0.004, also loses its minus.
    const struct
    {
        const char *total, *words;
    } cases[] = {
        {"1234.56", "одна тысяча двести тридцать четыре рубля, 56 коп."},
        {"21.05", "двадцать один рубль, 05 коп."},
        {"5", "пять рублей, 00 коп."},
        {"-12.30", "минус двенадцать рублей, 30 коп."},
        {"2.50", "два рубля, 50 коп."},
        // Rounded once to kopecks, halves away from zero, before the split.
        {"0.999", "один рубль, 00 коп."},
        {"10.996", "одиннадцать рублей, 00 коп."},
        {"2.005", "два рубля, 01 коп."},
        {"-1.995", "минус два рубля, 00 коп."},
        {"0.00495", "ноль рублей, 00 коп."},
        {"-0.004", "ноль рублей, 00 коп."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TBillInfoPage::AmountInWords(QString::fromUtf8(c.total), Rubles()).toStdString(), c.words);
}

TEST(BillInfoPage, TextsAreEscapedAndOptionalRowsAreLeftOut)
{
    TBillInfoPage::TDoc D = Doc();
    const QString Bare = TBillInfoPage::Html(D, {}, std::nullopt);
    EXPECT_TRUE(Bare.contains(QStringLiteral("ООО &lt;Ромашка&gt; &amp; Ко")));
    EXPECT_FALSE(Bare.contains(QStringLiteral("<Ромашка>")));
    // The last of these texts belongs to the footer of the entries table, the others to optional
    // rows.
    for (const char *absent : {"Группы услуг", "Основание", "Примечание", "Итого к оплате"})
        EXPECT_FALSE(Bare.contains(QString::fromUtf8(absent))) << absent;
    // The header row stays; no footer without entries.
    EXPECT_TRUE(Bare.contains(QStringLiteral("Наименование услуги")));

    D.ServiceGroups = QStringLiteral("Телефония");
    D.Base = QStringLiteral("Услуги <связи>");
    D.Remark = QStringLiteral("оплатить до 10-го");
    // The document's id is 7, so the row of document 8 must not appear.
    const QString Full =
        TBillInfoPage::Html(D, {Entry(7, QStringLiteral("Абонентская плата")), Entry(8, QStringLiteral("Чужая"))}, Rubles());
    EXPECT_TRUE(Full.contains(QStringLiteral("Группы услуг")));
    EXPECT_TRUE(Full.contains(QStringLiteral("Услуги &lt;связи&gt;")));
    EXPECT_TRUE(Full.contains(QStringLiteral("Абонентская плата")));
    EXPECT_FALSE(Full.contains(QStringLiteral("Чужая")));
    EXPECT_TRUE(Full.contains(QStringLiteral("<td colspan=3>Итого к оплате")));
    // The words come from the document's own total, not from its single entry of 120.
    EXPECT_TRUE(Full.contains(QStringLiteral("одна тысяча двести тридцать четыре рубля, 56 коп.")));
    EXPECT_TRUE(Full.contains(QStringLiteral("оплатить до 10-го")));
}
