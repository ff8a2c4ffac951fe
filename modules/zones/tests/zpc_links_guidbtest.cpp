// The links' list of the zones manager over the demo scheme "Москва и область": a link bound to
// a client's service group brings the column "Клиент / Договор / ГУ" to the front and the command
// that goes to that client; a list with no bound link has neither. The list keeps to the search's
// filters unless "Показать все" is on.
#include "zones/zpc_man.h"

#include "client_objects_dm.h"

#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

TEST(ZPCLinks, ABoundLinkShowsItsClientFirstAndGoesToIt)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    bvxtest::PGconnPtr db = bvxtest::connectTestDb();
    // The code 74957 of the zone Москва is bound to the demo's first service group.
    bvxtest::exec(db.get(), "update zones_phone_codes set service_group_id = 1 where zone_id = 4502 and phone_code_id = 4503");
    objtest::StartDM();
    {
        TfrmZPCMan w(mmZones, CurrentDBConnection());
        w.cmbZoneGroup->setCurrentIndex(w.cmbZoneGroup->findText(QStringLiteral("Москва и область")));
        QList<qint64> went;
        w.OnGoToServiceGroup = [&](qint64 AId) { went << AId; };
        struct Case
        {
            qint64 zone;
            bool bound;
        } cases[] = {{4502, true}, {4501, false}};
        for (const Case &k : cases) {
            ASSERT_TRUE(w.GoToId(k.zone));
            EXPECT_EQ(w.tvDetail->isColumnHidden(TfrmZPCMan::kColLinkSG), !k.bound) << k.zone;
            EXPECT_EQ(w.btnGoToClient->isHidden(), !k.bound) << k.zone;
        }
        ASSERT_TRUE(w.GoToId(4502));
        EXPECT_EQ(w.tvDetail->header()->visualIndex(TfrmZPCMan::kColLinkSG), 0);
        EXPECT_EQ(w.tvDetail->headerItem()->text(TfrmZPCMan::kColLinkSG), QStringLiteral("Клиент / Договор / ГУ"));
        QStringList names;
        for (int r = 0; r < w.tvDetail->topLevelItemCount(); ++r)
            names << w.tvDetail->topLevelItem(r)->text(0) + u'=' + w.tvDetail->topLevelItem(r)->text(TfrmZPCMan::kColLinkSG);
        EXPECT_EQ(names, (QStringList{QStringLiteral("7495="),
                                      QStringLiteral("74957=Ромашка / Д-2019/0001 / Телефония Ромашка")}));
        // Only the bound link goes to a client.
        w.tvDetail->setCurrentItem(w.tvDetail->topLevelItem(0));
        EXPECT_FALSE(w.btnGoToClient->isEnabled());
        w.tvDetail->setCurrentItem(w.tvDetail->topLevelItem(1));
        ASSERT_TRUE(w.btnGoToClient->isEnabled());
        w.btnGoToClient->click();
        EXPECT_EQ(went, QList<qint64>{1});
    }
    objtest::StopDM();
    bvxtest::exec(db.get(), "update zones_phone_codes set service_group_id = 0 where zone_id = 4502 and phone_code_id = 4503");
}

namespace {
QStringList Column(QTreeWidget *T, int C)
{
    QStringList out;
    for (int r = 0; r < T->topLevelItemCount(); ++r)
        out << T->topLevelItem(r)->text(C);
    return out;
}
} // namespace

// Москва is made a mobile zone, its codes stay local: a search by either call type finds its own
// rows, and their links to the other kind show only with "Показать все".
TEST(ZPCLinks, TheLinksKeepToTheSearchUnlessAllAreShown)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    bvxtest::PGconnPtr db = bvxtest::connectTestDb();
    bvxtest::exec(db.get(), "update zones set call_type = 'M' where zone_id = 4502");
    objtest::StartDM();
    {
        TfrmZPCMan w(mmZones, CurrentDBConnection());
        w.cmbZoneGroup->setCurrentIndex(w.cmbZoneGroup->findText(QStringLiteral("Москва и область")));
        EXPECT_FALSE(w.acShowAll->isChecked());
        EXPECT_EQ(w.acShowAll->toolTip(), QStringLiteral("Показать все связанные записи, игнорируя параметры поиска"));
        w.SetCallTypes(QStringLiteral("M"));
        ASSERT_TRUE(w.GoToId(4502));
        EXPECT_EQ(Column(w.tvDetail, 0), QStringList{});
        w.acShowAll->setChecked(true);
        EXPECT_EQ(Column(w.tvDetail, 0), (QStringList{QStringLiteral("7495"), QStringLiteral("74957")}));
        w.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&w, QStringLiteral("zones_links_show_all"));
        // A new search keeps the switch; with no filter every link shows either way.
        w.acShowAll->setChecked(false);
        w.SetCallTypes(QString());
        ASSERT_TRUE(w.GoToId(4502));
        EXPECT_EQ(Column(w.tvDetail, 0), (QStringList{QStringLiteral("7495"), QStringLiteral("74957")}));
    }
    {
        TfrmZPCMan w(mmPhoneCodes, CurrentDBConnection());
        w.SetCallTypes(QStringLiteral("L"));
        w.edSearch->setText(QStringLiteral("7495\\"));
        w.RefreshMaster();
        ASSERT_TRUE(w.GoToId(4502));
        EXPECT_EQ(Column(w.tvDetail, 1), QStringList{});
        w.acShowAll->setChecked(true);
        EXPECT_EQ(Column(w.tvDetail, 1), QStringList{QStringLiteral("Москва")});
        // The switch shows the links of the current row only, not a search of its own.
        ASSERT_TRUE(w.GoToId(4503));
        EXPECT_EQ(Column(w.tvDetail, 1), QStringList{QStringLiteral("Москва")});
    }
    objtest::StopDM();
    bvxtest::exec(db.get(), "update zones set call_type = 'L' where zone_id = 4502");
}

// "Отображать родительские" / "Отображать дочерние" add, grey and after the links, the rows above
// and below the linked ones that are not linked themselves. The demo codes are 7 > 7495 > 74957
// and 7 > 7812, 7916; the zones Россия > Москва, Санкт-Петербург, Мобильные МТС.
TEST(ZPCLinks, TheLinkedRowsShowWithTheirParentsAndChildren)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    bvxtest::PGconnPtr db = bvxtest::connectTestDb();
    objtest::StartDM();
    struct Case
    {
        TZPCManMode mode;
        qint64 master;
        bool up, down;
        int column;
        QStringList rows;
        int links;
    } cases[] = {
        // 7495 is linked to Москва, so only 7 is above; nothing below 74957.
        {mmZones, 4502, true, false, 0, {QStringLiteral("7495"), QStringLiteral("74957"), QStringLiteral("7")}, 2},
        {mmZones, 4502, false, true, 0, {QStringLiteral("7495"), QStringLiteral("74957")}, 2},
        // Every level below, not only the first.
        {mmZones, 4501, false, true, 0,
         {QStringLiteral("7"), QStringLiteral("7495"), QStringLiteral("74957"), QStringLiteral("7812"), QStringLiteral("7916")}, 1},
        {mmZones, 4501, true, true, 0,
         {QStringLiteral("7"), QStringLiteral("7495"), QStringLiteral("74957"), QStringLiteral("7812"), QStringLiteral("7916")}, 1},
        {mmPhoneCodes, 4502, true, true, 1, {QStringLiteral("Москва"), QStringLiteral("Россия")}, 1},
        {mmPhoneCodes, 4501, false, true, 1,
         {QStringLiteral("Россия"), QStringLiteral("Мобильные МТС"), QStringLiteral("Москва"), QStringLiteral("Санкт-Петербург")}, 1},
        {mmPhoneCodes, 4501, false, false, 1, {QStringLiteral("Россия")}, 1},
    };
    for (const Case &k : cases) {
        TfrmZPCMan w(k.mode, CurrentDBConnection());
        if (k.mode == mmZones) {
            w.cmbZoneGroup->setCurrentIndex(w.cmbZoneGroup->findText(QStringLiteral("Москва и область")));
        } else {
            w.edSearch->setText(QStringLiteral("7*"));
            w.RefreshMaster();
        }
        EXPECT_EQ(w.acAllowLookUp->text(), QStringLiteral("Отображать родительские"));
        EXPECT_EQ(w.acAllowLookDown->toolTip(), QStringLiteral("Отображать дочерние (от найденных)"));
        ASSERT_TRUE(w.GoToId(k.master)) << k.master;
        // Off by default: the links only.
        EXPECT_EQ(w.tvDetail->topLevelItemCount(), k.links) << k.master;
        w.acAllowLookUp->setChecked(k.up);
        w.acAllowLookDown->setChecked(k.down);
        EXPECT_EQ(Column(w.tvDetail, k.column), k.rows) << k.mode << ' ' << k.master << ' ' << k.up << k.down;
        for (int r = 0; r < w.tvDetail->topLevelItemCount(); ++r) {
            QTreeWidgetItem *i = w.tvDetail->topLevelItem(r);
            const bool kin = r >= k.links;
            EXPECT_EQ(i->data(0, Qt::UserRole).toLongLong() == 0, kin) << i->text(k.column).toStdString();
            EXPECT_EQ(i->foreground(0).color() == QColor(Qt::gray), kin) << i->text(k.column).toStdString();
            EXPECT_EQ(i->text(TfrmZPCMan::kColLinkPeriod).isEmpty(), kin) << i->text(k.column).toStdString();
        }
        if (k.mode == mmZones && k.master == 4502 && k.up) {
            w.show();
            QApplication::processEvents();
            bvxtest::SaveShot(&w, QStringLiteral("zones_links_with_parents"));
            // A row that is no link is neither unlinked nor given a period.
            w.tvDetail->clearSelection();
            w.tvDetail->setCurrentItem(w.tvDetail->topLevelItem(2));
            bool asked = false;
            w.OnDialog = [&](QDialog *) { return asked = true; };
            w.btnUnlink->click();
            w.btnPeriod->click();
            EXPECT_FALSE(asked);
            EXPECT_EQ(bvxtest::scalar(db.get(), "select count(*) from zones_phone_codes where zone_id = 4502"), "2");
        }
    }
    objtest::StopDM();
}

// The parents and children keep to the master's search as the links do: its call types and the
// day it holds on, unless "Показать все" is on. The demo's 7 and Россия are mobile, the rest of
// Москва's side local.
TEST(ZPCLinks, TheParentsAndChildrenKeepToTheSearch)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    bvxtest::PGconnPtr db = bvxtest::connectTestDb();
    objtest::StartDM();
    struct Case
    {
        const char *name;
        TZPCManMode mode;
        const char *types;
        bool showAll, endedCode7;
        QStringList rows;
    } cases[] = {
        {"local codes: 7 is mobile", mmZones, "L", false, false, {u"7495"_qs, u"74957"_qs}},
        {"local codes, all shown", mmZones, "L", true, false, {u"7495"_qs, u"74957"_qs, u"7"_qs}},
        {"no filter", mmZones, "", false, false, {u"7495"_qs, u"74957"_qs, u"7"_qs}},
        {"7 ended before the day", mmZones, "", false, true, {u"7495"_qs, u"74957"_qs}},
        {"local zones: Россия is mobile", mmPhoneCodes, "L", false, false, {u"Москва"_qs}},
        {"local zones, all shown", mmPhoneCodes, "L", true, false, {u"Москва"_qs, u"Россия"_qs}},
    };
    for (const Case &k : cases) {
        bvxtest::exec(db.get(), k.endedCode7 ? "update phone_codes set end_dt = date '2020-01-31' where phone_code_id = 4501"
                                             : "update phone_codes set end_dt = null where phone_code_id = 4501");
        TfrmZPCMan w(k.mode, CurrentDBConnection());
        w.SetCallTypes(QString::fromLatin1(k.types));
        w.chkActiveOnly->setChecked(k.endedCode7);
        if (k.mode == mmZones) {
            w.cmbZoneGroup->setCurrentIndex(w.cmbZoneGroup->findText(u"Москва и область"_qs));
            w.RefreshMaster();
        } else {
            w.edSearch->setText(u"7495\\"_qs);
            w.RefreshMaster();
        }
        ASSERT_TRUE(w.GoToId(4502)) << k.name;
        w.acShowAll->setChecked(k.showAll);
        w.acAllowLookUp->setChecked(true);
        EXPECT_EQ(Column(w.tvDetail, k.mode == mmZones ? 0 : 1), k.rows) << k.name;
    }
    bvxtest::exec(db.get(), "update phone_codes set end_dt = null where phone_code_id = 4501");
    objtest::StopDM();
}

// The three switches of the links' list come back as the user left them, in each mode apart.
TEST(ZPCLinks, TheLinksSwitchesAreRemembered)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    objtest::StartDM();
    {
        TfrmZPCMan w(mmZones, CurrentDBConnection());
        w.show();
        for (QCheckBox *c : {w.acShowAll, w.acAllowLookUp, w.acAllowLookDown})
            EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
        w.acShowAll->setChecked(true);
        w.acAllowLookDown->setChecked(true);
        w.hide();
    }
    {
        TfrmZPCMan w(mmZones, CurrentDBConnection());
        EXPECT_TRUE(w.acShowAll->isChecked());
        EXPECT_FALSE(w.acAllowLookUp->isChecked());
        EXPECT_TRUE(w.acAllowLookDown->isChecked());
    }
    {
        TfrmZPCMan w(mmPhoneCodes, CurrentDBConnection());
        for (QCheckBox *c : {w.acShowAll, w.acAllowLookUp, w.acAllowLookDown})
            EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
    }
    objtest::StopDM();
}
