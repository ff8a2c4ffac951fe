#include <gtest/gtest.h>

#include "base/connection_string.h"

TEST(ConnectionString, Parse)
{
    struct Case {
        const char *source, *mode, *database, *user, *password;
    } cases[] = {
        // "-" marks a value the parse leaves as it was.
        {"ora://scott:tiger@billing", "ora", "billing", "scott", "tiger"},
        {"ora://scott:p@ss:w@billing", "ora", "billing", "scott", "p@ss:w"},
        {"billing", "-", "billing", "-", "-"},
        {"scott@billing", "-", "billing", "scott", "-"},
        {"scott:@billing", "-", "billing", "scott", ""},
        {"://@", "", "-", "-", "-"},
        {"pg:///var/run/brovix", "pg", "/var/run/brovix", "-", "-"},
        {"pg://staff@localhost:5433/brovix", "pg", "localhost:5433/brovix", "staff", "-"},
    };
    for (const Case &c : cases) {
        QString mode = "-", db = "-", user = "-", pwd = "-";
        EXPECT_TRUE(ParseConnectionString(QString::fromUtf8(c.source), mode, db, user, pwd));
        EXPECT_EQ(mode, QString::fromUtf8(c.mode)) << c.source;
        EXPECT_EQ(db, QString::fromUtf8(c.database)) << c.source;
        EXPECT_EQ(user, QString::fromUtf8(c.user)) << c.source;
        EXPECT_EQ(pwd, QString::fromUtf8(c.password)) << c.source;
    }
}

TEST(ConnectionString, MakeAndRoundTrip)
{
    EXPECT_EQ(MakeConnectionString("ora", "billing", "scott", "tiger"), "ora://scott:tiger@billing");
    EXPECT_EQ(MakeConnectionString("ora", "billing", "scott", "tiger", {"x"}, true), "ora://scott@billing");
    EXPECT_EQ(MakeConnectionString("ora", "", "scott", "tiger"), "ora://");
    EXPECT_EQ(MakeConnectionString("", "billing", "", "tiger"), "billing");
    EXPECT_EQ(MakeConnectionString("", "billing", "scott", ""), "scott@billing");

    const QString made = MakeConnectionString("ora", "db", "u", "p@ss:x");
    QString mode, db, user, pwd;
    ParseConnectionString(made, mode, db, user, pwd);
    EXPECT_EQ(mode, "ora");
    EXPECT_EQ(db, "db");
    EXPECT_EQ(user, "u");
    EXPECT_EQ(pwd, "p@ss:x");
}

// Without a mode, a password holding "://" made the string read back with the user as its mode
// and the user lost; the empty mode is written out then, and only then.
TEST(ConnectionString, AModelessStringWithSchemeLikePasswordReadsBack)
{
    struct Case {
        const char *user, *password, *made;
    } cases[] = {
        {"scott", "//tiger", "://scott://tiger@billing"},
        {"a@b", "x://y", "://a@b:x://y@billing"},
        {"scott", "ti//ger", "scott:ti//ger@billing"},
    };
    for (const Case &c : cases) {
        const QString made = MakeConnectionString("", "billing", c.user, c.password);
        EXPECT_EQ(made, QString::fromUtf8(c.made));
        QString mode, db, user, pwd;
        ParseConnectionString(made, mode, db, user, pwd);
        EXPECT_EQ(mode, "") << c.made;
        EXPECT_EQ(db, "billing") << c.made;
        EXPECT_EQ(user, QString::fromUtf8(c.user)) << c.made;
        EXPECT_EQ(pwd, QString::fromUtf8(c.password)) << c.made;
    }
}
