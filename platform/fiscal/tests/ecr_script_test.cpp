#include <gtest/gtest.h>

#include "fiscal/ecr_script.h"
#include "fiscal/fiscal_emulator.h"

#include <QDateTime>

TEST(ECRScriptTest, ScriptsPrintButServiceNeedsTheRightAndPasswordsStayHidden)
{
    TFiscalEmulator E;
    TDriver D(&E, {1, 30, 0});
    bool Service = false;
    TECRScriptDriver S(&D, [&] { return Service; });
    // Printing members work; a non-zero code comes back as a number.
    EXPECT_EQ(S.Call("GetShortECRStatus"), 0);
    EXPECT_EQ(S.Get("ECRMode").toInt(), 2);
    EXPECT_EQ(S.Call("PrintSlipDocument"), 115);
    S.Set("StringForPrinting", "Спасибо");
    EXPECT_EQ(S.Get("StringForPrinting").toString(), QStringLiteral("Спасибо"));
    // Fiscal memory, tables and connection settings: refused without the right, done with it.
    for (const char *M : {"Fiscalization", "InitFM", "WriteTable", "ResetSettings", "SetSerialNumber", "WriteLicense"})
        EXPECT_THROW(S.Call(M), EFiscalError) << M;
    EXPECT_THROW(S.Set("ComNumber", 3), EFiscalError);
    EXPECT_THROW(S.Get("SerialNumber"), EFiscalError);
    Service = true;
    EXPECT_EQ(S.Call("WriteTable"), 0);
    S.Set("ComNumber", 3);
    EXPECT_EQ(S.Get("ComNumber").toInt(), 3);
    // Passwords: never, also with the right.
    EXPECT_THROW(S.Get("Password"), EFiscalError);
    EXPECT_THROW(S.Set("Password", 30), EFiscalError);
    EXPECT_THROW(S.Get("SysAdminPassword"), EFiscalError);
    // Read-only properties refuse writes.
    EXPECT_THROW(S.Set("ECRMode", 8), EFiscalError);
}

TEST(ECRScriptTest, ValuesAreConvertedExactly)
{
    TFiscalEmulator E;
    TDriver D(&E, {1, 30, 0});
    TECRScriptDriver S(&D, {});
    S.Set("Summ1", QStringLiteral("1234.5"));
    EXPECT_EQ(S.Get("Summ1").toString(), QStringLiteral("1234.5000"));
    // A number for money is refused: it would pass through a double.
    EXPECT_THROW(S.Set("Summ1", 0.1), EFiscalError);
    for (const auto &[In, Out] : {std::pair{QVariant(-1), true}, {QVariant(1), true}, {QVariant(0), false}}) {
        S.Set("IsClearUnfiscalInfo", In);
        EXPECT_EQ(S.Get("IsClearUnfiscalInfo").toBool(), Out) << In.toInt();
    }
    // A date and its OLE number hand the driver the same moment.
    const QDateTime Dt(QDate(2026, 12, 27), QTime(12, 0));
    S.Set("Date", Dt);
    const QDateTime A = S.Get("Date").toDateTime();
    S.Set("Date", 46383.5);
    EXPECT_EQ(S.Get("Date").toDateTime(), A);
}

TEST(ECRScriptTest, SwitchAndTheSharedObject)
{
    for (const auto &[V, On] : {std::pair{"", false}, {"0", false}, {" 0 ", false}, {"1", true}, {"yes", true}})
        EXPECT_EQ(ECRSwitchOn(V), On) << V;
    RegisterECRScripting(true);
    RegisterECRScripting(true);
    EXPECT_TRUE(ECRScriptingRegistered());
    RegisterECRScripting(false);
    RegisterECRScripting(false);
    EXPECT_FALSE(ECRScriptingRegistered());
    ResetSharedFiscalDriver();
    int Made = 0;
    SetSharedFiscalDriverFactory(
        [&] {
            ++Made;
            return std::unique_ptr<IFiscalDriver>(new TFiscalEmulator);
        },
        {1, 30, 0});
    TECRScriptDriver *First = ECRScriptObject();
    EXPECT_EQ(ECRScriptObject(), First);
    EXPECT_EQ(Made, 1);
}
