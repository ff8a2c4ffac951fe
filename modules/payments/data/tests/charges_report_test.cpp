// The distribution of payments over charges: a table of payments against charges of one account
// (part, two payments, a surplus, one and two hundredths short, payments linked to one document,
// free payments by mode), each row's paid and rest to the hundredth; distributing again gives
// the same and leaves the loaded rows as they were.
#include "payments/data/charges_report.h"

#include <gtest/gtest.h>

namespace {

// An open charge as loaded: nothing is paid, so the rest starts equal to the total. PaidSum and
// HasPaid keep their defaults, which lets a test tell whether the distribution filled them.
TChargeRow Charge(qint64 ABill, const char *ASum, int ADay)
{
    TChargeRow r;
    r.AccountId = 1;
    r.Currency = QStringLiteral("RUB");
    r.BillId = ABill;
    r.ChargeCountName = QStringLiteral("С-%1").arg(ABill);
    r.ChargeDate = QDate(2026, 11, ADay);
    // Sums are whole hundredths, so "100.00" is 10000 and no binary fraction gets into an expected
    // value.
    r.TotalChargeSum = TChargesReport::Cents(QString::fromLatin1(ASum));
    r.RestSum = r.TotalChargeSum;
    r.HasRest = true;
    return r;
}

// Payments fall in December and charges in November, so a payment is later than every charge
// whatever day is given. An empty ABills makes it a free payment, linked to no document.
TChargeRow Payment(const char *ASum, int ADay, QList<qint64> ABills = {})
{
    TChargeRow r;
    r.IsPayment = true;
    r.AccountId = 1;
    r.Currency = QStringLiteral("RUB");
    r.PaymentDate = QDate(2026, 12, ADay);
    r.TotalPaidSum = TChargesReport::Cents(QString::fromLatin1(ASum));
    r.BillIds = ABills;
    // BillId is filled only when there is exactly one linked document; with several, BillIds alone
    // carries them.
    if (ABills.size() == 1)
        r.BillId = ABills.first();
    return r;
}

// "paid/rest" of each visible row, payments as "+paid".
QString Shown(const QList<TChargeRow> &ARows)
{
    QStringList out;
    for (const TChargeRow &r : ARows) {
        // A payment used up whole is hidden by the distribution, so 60.00 against a charge of
        // 100.00 shows just "60.00/40.00".
        if (!r.Visible)
            continue;
        // An absent sum prints as empty text: "100.00/" is a charge with no rest, "/30.00" one
        // with nothing paid.
        if (r.IsPayment)
            out << u'+' + TChargesReport::Money(r.PaidSum, r.HasPaid);
        else
            out << TChargesReport::Money(r.PaidSum, r.HasPaid) + u'/' + TChargesReport::Money(r.RestSum, r.HasRest);
    }
    return out.join(u' ');
}

TEST(ChargesReport, PaymentsAreDistributedOverTheChargesOnce)
{
    struct Case
    {
        const char *what;
        QList<TChargeRow> rows;
        TChargesReport::TMode mode;
        const char *shown;
    };
    // With payments of 60.00 and 50.00 against 100.00, the second gives 40.00 and its surplus
    // stays visible as "+10.00". With 45.00 against two charges of 30.00, the older takes 30.00
    // and the next 15.00. A payment of 99.99 closes a charge of 100.00 and shows it as paid in
    // full, while 99.98 leaves a rest of 0.02.
    const QList<Case> cases = {
        {"part", {Charge(1, "100.00", 1), Payment("60.00", 5)}, TChargesReport::smFreeAsPayment, "60.00/40.00"},
        {"two payments, surplus shown", {Charge(1, "100.00", 1), Payment("60.00", 5), Payment("50.00", 9)},
         TChargesReport::smFreeAsPayment, "100.00/ +10.00"},
        {"oldest first", {Charge(1, "30.00", 1), Charge(2, "30.00", 2), Payment("45.00", 5)}, TChargesReport::smFreeAsPayment,
         "30.00/ 15.00/15.00"},
        {"one hundredth short", {Charge(1, "100.00", 1), Payment("99.99", 5)}, TChargesReport::smFreeAsPayment, "100.00/"},
        {"two hundredths short", {Charge(1, "100.00", 1), Payment("99.98", 5)}, TChargesReport::smFreeAsPayment, "99.98/0.02"},
        {"linked to the second", {Charge(1, "30.00", 1), Charge(2, "30.00", 2), Payment("30.00", 5, {2})},
         TChargesReport::smFreeAsPayment, "/30.00 30.00/"},
        {"free not a payment", {Charge(1, "30.00", 1), Payment("30.00", 5)}, TChargesReport::smFreeNotPayment, "/30.00"},
        {"free not a payment, linked one counts", {Charge(1, "30.00", 1), Payment("10.00", 5, {1})},
         TChargesReport::smFreeNotPayment, "10.00/20.00"},
        {"no distribution", {Charge(1, "30.00", 1), Payment("10.00", 5)}, TChargesReport::smNoDistribution, "/30.00 +10.00"},
        {"other currency untouched",
         {Charge(1, "30.00", 1), [] { TChargeRow p = Payment("10.00", 5); p.Currency = QStringLiteral("USD"); return p; }()},
         TChargesReport::smFreeAsPayment, "/30.00 +10.00"},
    };
    for (const Case &c : cases) {
        const QList<TChargeRow> once = TChargesReport::Distribute(c.rows, c.mode);
        EXPECT_EQ(Shown(once), QString::fromUtf8(c.shown)) << c.what;
        // Both calls start from the same c.rows, so a Distribute that wrote into its input would
        // give another text here.
        EXPECT_EQ(Shown(TChargesReport::Distribute(c.rows, c.mode)), Shown(once)) << c.what;
    }
}

TEST(ChargesReport, TheLatestPaymentDateGoesToTheChargeAndTheLoadedRowsStay)
{
    const QList<TChargeRow> raw = {Charge(1, "100.00", 1), Payment("60.00", 5), Payment("50.00", 9)};
    const QList<TChargeRow> rows = TChargesReport::Distribute(raw, TChargesReport::smFreeAsPayment);
    // Two payments pay this charge, on the 5th and the 9th; it takes the later date.
    EXPECT_EQ(rows[0].PaymentDate, QDate(2026, 12, 9));
    EXPECT_FALSE(rows[1].Visible);
    // The rest is still 10000 hundredths in the input, though the result has the charge fully
    // paid.
    EXPECT_TRUE(raw[0].HasRest);
    EXPECT_EQ(raw[0].RestSum, 10000);
    EXPECT_FALSE(raw[0].HasPaid);
}

TEST(ChargesReport, MoneyTextsAreExact)
{
    // A third decimal rounds half up, so 16.665 gives 1667. The last sum in hundredths does not
    // fit 32 bits, hence qint64.
    for (const auto &[in, cents] : QList<QPair<QString, qint64>>{{QStringLiteral("0.01"), 1},
                                                                 {QStringLiteral("118"), 11800},
                                                                 {QStringLiteral("-0.5"), -50},
                                                                 {QStringLiteral("16.665"), 1667},
                                                                 {QStringLiteral("1234567890.12"), 123456789012}})
        EXPECT_EQ(TChargesReport::Cents(in), cents) << in.toStdString();
    // The whole part of -5 hundredths is zero, so the sign must be written separately from it.
    EXPECT_EQ(TChargesReport::Money(-5), QStringLiteral("-0.05"));
}

} // namespace
