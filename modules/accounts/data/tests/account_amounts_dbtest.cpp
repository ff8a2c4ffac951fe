// Amounts of the balance accounts reach the client exactly: the database keeps them as numeric,
// and a double on the way would turn 12345678901234.56 into ...34.5605 and 0.1 + 0.2 into
// 0.30000000000000004.
#include "modules_session.h"

#include "containers/data_container.h"
#include "containers/fields.h"

#include <gtest/gtest.h>

// Writes three amounts that a double would spoil into an existing account, reads the row back
// through the accounts container and checks each cell both as a raw integer and as text.
TEST(AccountAmounts, BalancesAndLimitsAreExact)
{
    TModulesSession session;
    const qint64 account =
        session.DB()->Select(QStringLiteral("select min(account_id) from accounts"), QVariantList{}).toLongLong();
    // The test needs at least one account in the database; without one it stops here.
    ASSERT_GT(account, 0);
    // The sum 0.1 + 0.2 is worked out by the server, so the cell must hold exactly 0.3, which is
    // 3000 ten-thousandths.
    session.DB()->Execute(QStringLiteral("update accounts set balance = 12345678901234.56, promise_sum = 0.1 + 0.2, "
                                         "val_limit = -0.0001 where account_id = :1"),
                          QVariantList{account}, {});
    TbuDataContainer &accounts = *session.Database()->GetContainer(QStringLiteral("accounts"));
    accounts.SQLCheckUp(true, true);
    TbuRecord r = nullptr;
    ASSERT_TRUE(accounts.Locate(accounts.FieldByName(u"account_id"), account, r));
    const struct
    {
        const char16_t *Field;
        qint64 Raw; // ten-thousandths
        QString Text;
    } cases[] = {
        {u"balance", 123456789012345600LL, QStringLiteral("12345678901234.56")},
        {u"promise_sum", 3000, QStringLiteral("0.3")},
        {u"val_limit", -1, QStringLiteral("-0.0001")},
    };
    for (const auto &c : cases) {
        TbuField *f = accounts.FieldByName(c.Field);
        EXPECT_EQ(f->AsCurrency(r).Value, c.Raw) << QString::fromUtf16(c.Field).toStdString();
        // The cell's text may carry thousand commas, so they are removed before the comparison.
        EXPECT_EQ(f->GetAsString(r).remove(u','), c.Text) << QString::fromUtf16(c.Field).toStdString();
    }
}
