/*
 * Checks the field tables, how their rows reach a driver and come back, the shared driver and the
 * exact money type. A TDriver is built over a recording stub, whose stored values show what
 * SetFields wrote, or over the emulator, from which ReadFields takes ranges and values. Rows are
 * looked up by property name through FieldOf, or by index where their order matters. The shared
 * driver and its factory outlive a single test, so the test using them resets both at its end.
 */
#include <gtest/gtest.h>

#include "fiscal/fiscal_emulator.h"
#include "fiscal/fiscal_money.h"
#include "fiscal/fiscal_wrapper.h"

#include <QHash>

namespace {

// A driver that records what it is given; its property table is what the test says.
class TRecordingDriver : public IFiscalDriver
{
public:
    explicit TRecordingDriver(QStringList AProps) : m_props(std::move(AProps)) {}
    QList<TPropertyInfo> Properties() const override
    {
        QList<TPropertyInfo> R;
        for (const auto &P : m_props)
            R.append({P, true});
        return R;
    }
    QStringList Methods() const override { return {}; }
    QVariant Get(const QString &AName) const override { return Values.value(AName); }
    void Set(const QString &AName, const QVariant &AValue) override
    {
        Values.insert(AName, AValue);
        Order << AName;
    }
    int Call(const QString &) override { return 0; }
    QHash<QString, QVariant> Values;
    QStringList Order;

private:
    QStringList m_props;
};

TField &FieldOf(TFields &T, const QString &AProp)
{
    TField *F = T.FindByProperty(AProp);
    EXPECT_NE(F, nullptr) << AProp.toStdString();
    return *F;
}

} // namespace

TEST(FiscalFieldTest, ValueOutOfRangeIsRefusedAndTheOldOneKept)
{
    TFields T;
    FillSlipOpen(T);
    TField &Font = FieldOf(T, "ClicheFont");
    EXPECT_EQ(Font.AsString(), "1");
    try {
        Font.SetAsString("8");
        FAIL() << "no exception";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Неверное значение поля \"Шрифт клише\" (8).\r\n"
                                              "Значения поля должны находиться в диапазоне 1..7."));
    }
    EXPECT_EQ(Font.AsString(), "1");
    EXPECT_THROW(Font.SetAsString("x"), EConvertError);
    Font.SetAsString("7");
    EXPECT_EQ(Font.AsInteger(), 7);
}

TEST(FiscalFieldTest, TablesHaveTheirRowsAndRaisedOffsets)
{
    // The stub lists no properties, so the row counts checked here don't depend on what a driver
    // supports.
    TRecordingDriver D({});
    TDriver W(&D, {});
    EXPECT_EQ(W.SlipOpen.Count(), 13);
    EXPECT_EQ(W.SlipRegistration.Count(), 21);
    EXPECT_EQ(W.SlipCharge.Count(), 12);
    EXPECT_EQ(W.SlipDiscount.Count(), 12);
    EXPECT_EQ(W.SlipConfigure.Count(), 202);
    EXPECT_EQ(W.SlipClose.Count(), 110);
    // Offsets end one above the builders' defaults.
    EXPECT_EQ(FieldOf(W.SlipOpen, "ClicheOffset").AsString(), "2");
    EXPECT_EQ(FieldOf(W.SlipClose, "TotalSumOffset").AsString(), "11");
    EXPECT_EQ(FieldOf(W.SlipClose, "Tax1TurnOverOffset").AsString(), "31");
    EXPECT_EQ(FieldOf(W.SlipClose, "TotalFont").AsString(), "2");
    EXPECT_EQ(W.SlipClose.Fields(19).Caption, QStringLiteral("Шрифт \"ИТОГ\""));
    EXPECT_EQ(W.SlipClose.Fields(51).Caption, QStringLiteral("Количество символов текста"));
    EXPECT_EQ(W.SlipClose.Fields(109).Caption, QStringLiteral("Смещение суммы скидки"));
    EXPECT_EQ(W.SlipConfigure.Fields(3).Caption, QStringLiteral("Интервал между строками: 1 и 2"));
    // Three rows precede the intervals and 3 + 199 = 202, so the last index, 201, holds interval
    // 199.
    EXPECT_EQ(W.SlipConfigure.Fields(201).RowNumber, 199);
}

TEST(FiscalFieldTest, SetFieldsWritesByNameAndSendsTheIntervalsAsOneText)
{
    // The driver has no PrintingAlignment: that row is skipped, the others written.
    TRecordingDriver D({"SlipDocumentWidth", "SlipDocumentLength", "SlipStringIntervals", "Password"});
    TDriver W(&D, {});
    W.SetFields(W.SlipConfigure);
    EXPECT_EQ(D.Values.value("SlipDocumentWidth").toInt(), 441);
    EXPECT_EQ(D.Values.value("SlipDocumentLength").toInt(), 1600);
    EXPECT_FALSE(D.Values.contains("PrintingAlignment"));
    // Each interval row gives one character whose code is the interval: 199 rows of 24 make 199
    // characters with code 24.
    EXPECT_EQ(D.Values.value("SlipStringIntervals").toString(), QString(199, QChar(24)));
    // Writing a table without interval rows replaces the text with an empty one, so the intervals
    // of SlipConfigure don't linger in the driver.
    W.SetFields(W.SlipOpen);
    EXPECT_EQ(D.Values.value("SlipStringIntervals").toString(), QString());
}

TEST(FiscalFieldTest, ReadFieldsTakesTheRegistersRangeBeforeTheValue)
{
    TFiscalEmulator E;
    TDriver W(&E, {1, 30, 0});
    W.SetOperatorPassword();
    // The emulator reports range 0..255 and value 0: a font row (1..7) takes the new range first.
    W.ReadFields(W.SlipOpen);
    // Against the old minimum of 1 the value 0 would be refused, just as 8 is refused above the
    // maximum of 7.
    EXPECT_EQ(FieldOf(W.SlipOpen, "ClicheFont").MaxValue, 255);
    EXPECT_EQ(FieldOf(W.SlipOpen, "ClicheFont").AsString(), "0");
}

TEST(FiscalFieldTest, PropItemIdsComeFromOneCounter)
{
    TProp A, B;
    EXPECT_GT(A.ItemID, 0);
    EXPECT_EQ(B.ItemID, A.ItemID + 1);
}

TEST(FiscalFieldTest, SharedDriverIsMadeOnceAndAFailedMakeIsRetried)
{
    ResetSharedFiscalDriver();
    int Made = 0;
    bool Fail = true;
    SetSharedFiscalDriverFactory(
        [&]() -> std::unique_ptr<IFiscalDriver> {
            ++Made;
            if (Fail)
                throw EFiscalError("Драйвер ФР не установлен");
            return std::make_unique<TFiscalEmulator>();
        },
        {1, 30, 0});
    // The failed attempt counts as a make but leaves no driver behind, so the next call runs the
    // factory again. The call after that reuses First, hence 2 and not 3.
    EXPECT_THROW(ECRDriver(), EFiscalError);
    Fail = false;
    TDriver *First = ECRDriver();
    EXPECT_EQ(ECRDriver(), First);
    EXPECT_EQ(Made, 2);
    ResetSharedFiscalDriver();
    // The factory refers to the locals Made and Fail, so it has to be replaced before they go out
    // of scope.
    SetSharedFiscalDriverFactory(nullptr, {});
}

TEST(FiscalMoneyTest, ParsesAndFormatsExactly)
{
    // Four decimals are kept and a half rounds away from zero: 0.00005 becomes 0.0001 and -0.00005
    // becomes -0.0001, while 0.00004 drops to zero.
    struct C
    {
        const char *In, *Out;
    } Cases[] = {{"1234.5", "1234.5000"}, {"1 200,00", "1200.0000"}, {"0.00005", "0.0001"},
                 {"-0.00005", "-0.0001"}, {"21.05", "21.0500"},       {"0.00004", "0.0000"}};
    for (const auto &X : Cases)
        EXPECT_EQ(TFiscalMoney::Parse(X.In).ToString(), X.Out) << X.In;
    TFiscalMoney M;
    EXPECT_FALSE(TFiscalMoney::TryParse("12a", M));
    EXPECT_FALSE(TFiscalMoney::TryParse("", M));
    EXPECT_EQ(TFiscalMoney::Parse("1234.56").RoundUpTo(100).ToFixed(2), "1300.00");
    EXPECT_EQ(TFiscalMoney::Parse("1200").RoundUpTo(100).ToFixed(2), "1200.00");
    EXPECT_EQ(TFiscalMoney::Parse("0.01").RoundUpTo(100).ToFixed(2), "100.00");
    // As a double 2.005 lies slightly below the half and would round to 2.00; 2.01 shows that the
    // decimal digits are kept exactly.
    EXPECT_EQ(TFiscalMoney::Parse("2.005").ToFixed(2), "2.01");
}
