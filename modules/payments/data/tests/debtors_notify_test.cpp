// The dialling job's own checks: numbers fit for dialling, the call hours (over midnight too)
// and the spool folder that never leaves its root.
#include "payments/data/debtors.h"
#include "payments/data/debtors_notify.h"

#include "error_text.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using J = TDebtorNotifyJob;

// The cases fall into two kinds: punctuation and blanks are dropped, while a letter, a line break
// or a plus after the first digit refuses the whole text with an empty string.
TEST(DebtorNotify, DialNumbersKeepDigitsAndALeadingPlusAndRefuseAnythingElse)
{
    // Lengths of 7 and 11 digits pass, 2 and 16 do not. The line break matters because a call file
    // is read line by line, so text after it would become a setting of its own.
    const std::pair<const char *, const char *> cases[] = {
        {"+7 (916) 123-45-67", "+79161234567"},
        {"79161112233", "79161112233"},
        {" 8-800-555 ", "8800555"},
        {"12", ""},                       // too short
        {"7916123456789012", ""},         // too long
        {"7916\nChannel: Local/1", ""},   // a line break is no phone
        {"79+161", ""},
        {"доб. 12345", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(J::DialNumber(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(DebtorNotify, CallHoursIncludeTheirStartExcludeTheirEndAndMayCrossMidnight)
{
    // The start belongs to the window and the end does not. With 22:00-06:00 the start is later
    // than the end, so a time counts when it is past the start or before the end: 23:00 and 05:59
    // are in, 12:00 is neither. QTime has no 24:00, so that end needs its own treatment. A limit
    // that can't be read allows no calls.
    const std::tuple<const char *, QTime, bool> cases[] = {
        {"08:00-24:00", QTime(8, 0), true},   {"08:00-24:00", QTime(7, 59), false},
        {"08:00-24:00", QTime(23, 59), true}, {"09:00-18:00", QTime(18, 0), false},
        {"22:00-06:00", QTime(23, 0), true},  {"22:00-06:00", QTime(5, 59), true},
        {"22:00-06:00", QTime(12, 0), false}, {"broken", QTime(12, 0), false},
    };
    for (const auto &[limit, at, in] : cases)
        EXPECT_EQ(J::WithinLimit(QString::fromLatin1(limit), at), in) << limit << " " << at.toString().toStdString();
}

TEST(DebtorNotify, TheCallFolderStaysBelowTheSpoolRoot)
{
    const QString root = QDir::tempPath() + QStringLiteral("/spool");
    EXPECT_EQ(J::CallFolder(root, {{QStringLiteral("files_path"), QStringLiteral("a/b")}}), root + QStringLiteral("/a/b"));
    EXPECT_EQ(J::CallFolder(root, {{QStringLiteral("files_path"), QStringLiteral("a/../b")}}), root + QStringLiteral("/b"));
    // "../spool2" resolves to a neighbour whose path begins with the same characters as the root,
    // so comparing bare prefixes without the separator would let it through. The first 33
    // characters are enough to tell this message from the one for an empty root.
    for (const char *p : {"../x", "a/../../x", "../spool2"})
        EXPECT_EQ(bvxtest::MessageOf([&] { J::CallFolder(root, {{QStringLiteral("files_path"), QString::fromLatin1(p)}}); })
                      .left(33),
                  QStringLiteral("Путь к файлам вне папки очереди з"))
            << p;
    EXPECT_EQ(bvxtest::MessageOf([&] { J::CallFolder(QString(), {}); }), QStringLiteral("Не задана папка очереди звонков"));
}

TEST(DebtorNotify, ACallFileHoldsTheOptionsTheNumberAndOnlyTheDigitsOfTheDebt)
{
    const QVariantMap o{{QStringLiteral("channel"), QStringLiteral("SIP/trunk")}, {QStringLiteral("callerid"), QStringLiteral("88001")},
                        {QStringLiteral("maxretries"), QStringLiteral("2")},      {QStringLiteral("retrytime"), QStringLiteral("60")},
                        {QStringLiteral("waittime"), QStringLiteral("20")},       {QStringLiteral("context"), QStringLiteral("debtors")},
                        {QStringLiteral("extension"), QStringLiteral("s")},       {QStringLiteral("priority"), QStringLiteral("1")}};
    // QVariantMap sorts by key, so the order of the lines comes from CallFileText. The debt loses
    // its line break and its letter but keeps the decimal point.
    EXPECT_EQ(J::CallFileText(o, QStringLiteral("+7916"), 12, QStringLiteral("1250.50\nX")),
              QStringLiteral("Channel: SIP/trunk/+7916\nCallerID: 88001\nMaxRetries: 2\nRetryTime: 60\nWaitTime: 20\n"
                             "Context: debtors\nExtension: s\nPriority: 1\nSet: DEBTOR_ID=12\nSet: DEBT=1250.50\n"));
}

} // namespace

// The recalculation, the rows made for clients and the group change run the billing module's
// routines; a program without it refuses them before touching the connection.
TEST(DebtorRecalc, WithoutTheBillingModuleTheRecalculationIsRefused)
{
    // An assertion that stops the test, because with the hook installed the calls below would go
    // on with a null connection.
    ASSERT_FALSE(DebtRecalcHooks().Recreate);
    EXPECT_ANY_THROW(TDebtorRoutines::Recreate(nullptr, QDate(2026, 12, 31), QDate(), TDebtorRoutines::TClientFilter()));
    EXPECT_ANY_THROW(TDebtorRoutines::CreateForClients(nullptr, {1}, TDebtorRoutines::TCreate()));
    EXPECT_ANY_THROW(TDebtorRoutines::GroupUpdate(nullptr, {1}, TDebtorRoutines::TGroupChange()));
}
