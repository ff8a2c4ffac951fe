// The state a rights cell shows: a group's own rule, the application's default it inherits, the
// right several groups give together; the tree path of an object; the proposed login.
#include <gtest/gtest.h>

#include "data/app_sec_rules.h"
#include "staff_card.h"

namespace {

const TAppSecObject kObj{7, QStringLiteral("Платежи"), QStringLiteral("payments"), QStringLiteral("CBE"), QString()};

} // namespace

TEST(AppSecRules, ImageOfEachCellIsTheServersAnswerDarkWhenTheCellHasARuleOfItsOwn)
{
    // group 5 allows B and denies E; the defaults deny B, allow C
    TAppSecRules r;
    r.SetRules({{5, 7, u'B', true}, {5, 7, u'E', false}, {0, 7, u'B', false}, {0, 7, u'C', true}});
    struct Case {
        QList<qint64> groups;
        QChar verb;
        bool serverAllows;
        TAppSecRules::TImage image;
    } cases[] = {
        {{5}, u'B', true, TAppSecRules::imAllowed},
        {{5}, u'E', false, TAppSecRules::imDenied},
        {{5}, u'E', true, TAppSecRules::imAllowed},            // a rule shared by every program lets it through
        {{5}, u'C', true, TAppSecRules::imAllowedByDefault},   // the default's allow, inherited
        {{6}, u'B', false, TAppSecRules::imDeniedByDefault},   // a group without a rule of its own
        {{}, u'B', false, TAppSecRules::imDenied},             // the defaults themselves are explicit
        {{}, u'E', false, TAppSecRules::imDeniedByDefault},    // no rule at all: refused
        {{}, u'E', true, TAppSecRules::imAllowedByDefault},    // no rule, the object's default allows
        {{5}, u'D', true, TAppSecRules::imNone},               // a verb the object does not admit
    };
    for (const Case &c : cases) {
        r.SetGroups(c.groups);
        r.SetDecisions({{0, 7, c.verb, c.serverAllows}});
        EXPECT_EQ(r.Image(kObj, c.verb), c.image) << c.groups.value(0) << " " << QString(c.verb).toStdString();
    }
    // a cell the server's answer does not name is refused
    r.SetGroups({5});
    r.SetDecisions({});
    EXPECT_EQ(r.Image(kObj, u'B'), TAppSecRules::imDenied);
    EXPECT_EQ(r.Image(kObj, u'C'), TAppSecRules::imDeniedByDefault);
}

TEST(AppSecRules, SeveralGroupsAreExplicitWhenAnyHasARule)
{
    TAppSecRules r;
    r.SetRules({{1, 7, u'B', false}, {2, 7, u'B', true}, {1, 7, u'E', false}, {0, 7, u'C', false}});
    r.SetDecisions({{0, 7, u'B', true}, {0, 7, u'E', false}, {0, 7, u'C', false}});
    r.SetGroups({1, 2});
    EXPECT_EQ(r.Image(kObj, u'B'), TAppSecRules::imAllowed);
    EXPECT_EQ(r.Image(kObj, u'E'), TAppSecRules::imDenied);
    EXPECT_EQ(r.Image(kObj, u'C'), TAppSecRules::imDeniedByDefault); // no group rule: the default
    r.SetGroups({3, 4});
    EXPECT_EQ(r.Image(kObj, u'B'), TAppSecRules::imAllowedByDefault);
}

TEST(AppSecRules, SeveralGroupsTakeTheServersWordForTheOtherGroupsRules)
{
    // Only the edited group's rules are read; the server names the cells another group rules.
    TAppSecRules r;
    r.SetRules({{1, 7, u'E', false}});
    r.SetDecisions({{0, 7, u'B', true, true}, {0, 7, u'E', false, false}, {0, 7, u'C', true, false}});
    r.SetGroups({1, 2});
    EXPECT_EQ(r.Image(kObj, u'B'), TAppSecRules::imAllowed);            // group 2's rule, by the server
    EXPECT_EQ(r.Image(kObj, u'E'), TAppSecRules::imDenied);             // the edited group's own
    EXPECT_EQ(r.Image(kObj, u'C'), TAppSecRules::imAllowedByDefault);   // nobody's rule
    r.SetDecisions({{0, 7, u'B', true, false}});
    EXPECT_EQ(r.Image(kObj, u'B'), TAppSecRules::imAllowedByDefault) << "new decisions forget the old cells";
}

TEST(AppSecRules, TreePathOfAnArea)
{
    EXPECT_EQ(TAppSecRules::Path(QString()), QStringList{QStringLiteral("Остальные")});
    EXPECT_EQ(TAppSecRules::Path(QStringLiteral("  ")), QStringList{QStringLiteral("Остальные")});
    EXPECT_EQ(TAppSecRules::Path(QStringLiteral(" Тарифы \\ Планы ")),
              (QStringList{QStringLiteral("Тарифы"), QStringLiteral("Планы")}));
}

TEST(StaffCard, ProposedLoginIsLatinUpperCaseWithoutBlanks)
{
    EXPECT_EQ(TfrmPersonal::ProposedLogin(QStringLiteral("Иванов Петров")), QStringLiteral("IVANOVPETROV"));
    const QString p = TfrmPersonal::ProposedLogin(QStringLiteral("Сидоров младший"));
    EXPECT_FALSE(p.contains(u' '));
    EXPECT_TRUE(p.startsWith(QStringLiteral("SIDOROV")));
    EXPECT_EQ(TfrmPersonal::ProposedLogin(QStringLiteral("O\"Brien")), QStringLiteral("OBRIEN"));
}

TEST(AppSecRules, RulesOfLargeIdsNeverStandForOneAnother)
{
    // 64-bit ids: a rule of group 65536 on object 2 is no rule of the defaults on object 3
    TAppSecRules r;
    r.SetRules({{65536, 2, u'B', false}, {(qint64(1) << 40) + 1, 3, u'C', false}});
    const TAppSecObject three{3, QStringLiteral("Три"), QStringLiteral("three"), QStringLiteral("CB"), QString()};
    r.SetDecisions({{0, 3, u'B', true}, {0, 3, u'C', true}});
    r.SetGroups({});
    EXPECT_EQ(r.Image(three, u'B'), TAppSecRules::imAllowedByDefault);
    r.SetGroups({1});
    EXPECT_EQ(r.Image(three, u'C'), TAppSecRules::imAllowedByDefault);
    r.SetGroups({(qint64(1) << 40) + 1});
    r.SetDecisions({{0, 3, u'C', false}});
    EXPECT_EQ(r.Image(three, u'C'), TAppSecRules::imDenied);
}
