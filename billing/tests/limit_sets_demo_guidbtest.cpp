// Limit sets in bxBilling over the demo, logged in as the demo operator: the page of sets, a new
// version of the published set edited and published (the old version closed), Cancel leaving no
// working copy, a new set as its own root, the actions following the state of the set, the date
// filters, refused deletes, and shots of the page and the dialog.
#include "data_module.h"
#include "main_window.h"

#include "groupops/limit_sets.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Opens the page of limit sets in a real main window and replaces the global EditLimitSet, so that
// the page's actions reach a dialog the test fills and closes without a person. The test steers it
// through fill and cancel, then checks the database over its own connection.
class LimitSetsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        RegisterBillingClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        window = std::make_unique<TfrmMain>();
        frmMain = window.get();
        window->show();
        oldEdit = EditLimitSet;
        // The set dialog as the helper makes it, filled by the test, then OK or Cancel.
        EditLimitSet = [this](QWidget *AOwner, TbuDBConnection *ADB, qint64 &AId) {
            TfrmLimitSet d(AOwner, ADB);
            d.Preload(AId);
            d.show();
            QApplication::processEvents();
            if (fill)
                fill(d);
            // cancel is looked at after fill, so a cancelled edit has real changes to discard.
            if (cancel) {
                d.reject();
                return false;
            }
            d.accept();
            // A refused save leaves the dialog open, where an operator would correct it or give
            // up. Nobody is there to correct it, so the dialog is rejected and the page is told
            // that nothing was saved.
            if (d.result() != QDialog::Accepted) {
                d.reject();
                return false;
            }
            AId = d.LimitSetId();
            return true;
        };
        window->acLimits->trigger();
        QApplication::processEvents();
        // The page is searched for among all top-level windows, since it need not sit inside the
        // main one. The pointer found is borrowed.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = w->findChild<TframeLimits *>())
                page = f;
        ASSERT_TRUE(page);
    }
    void TearDown() override
    {
        // The replacement captures this fixture, so leaving it in the global would let a later
        // call use a destroyed object.
        EditLimitSet = oldEdit;
        // Windows holding the page are closed while the connection they work over is still there.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->findChild<TframeLimits *>())
                w->close();
        QApplication::processEvents();
        window.reset();
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // Reads through a connection separate from the program's, so it sees only what the program has
    // committed.
    std::string q(const std::string &sql) { return scalar(c.get(), sql); }
    // Reduces the last box to its message: "ORA-20001: Text\r\nmore" becomes "Text". The prefix
    // goes first, then everything after the first line feed, and trimming takes off the carriage
    // return. Without a box the result is empty.
    std::string lastBox() const
    {
        if (bvxtest::Boxes::seen.isEmpty())
            return {};
        QString t = bvxtest::Boxes::seen.last().Text;
        t.remove(QRegularExpression(QStringLiteral("^ORA-\\d+: ")));
        return t.section(u'\n', 0, 0).trimmed().toStdString();
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TframeLimits *page = nullptr;
    // Stays in force for every later edit until it is replaced, as does cancel.
    std::function<void(TfrmLimitSet &)> fill;
    bool cancel = false;
    decltype(EditLimitSet) oldEdit;
};

} // namespace

TEST_F(LimitSetsWindow, ANewVersionIsEditedAndPublishedAndTheOldVersionEnds)
{
    bvxtest::SinkGuard sink(IDOK);
    ASSERT_TRUE(page->GoTo(9690));
    // A published set is not edited; it gives a new version or a correction.
    EXPECT_FALSE(page->acEdit->isEnabled());
    EXPECT_TRUE(page->acUpdateLimitSet->isEnabled());
    EXPECT_TRUE(page->acFixupLimitSet->isEnabled());
    EXPECT_FALSE(page->acPublishLimitSet->isEnabled());
    EXPECT_EQ(page->frameLimitDetails1->vstData->topLevelItemCount(), 2);

    fill = [](TfrmLimitSet &d) {
        // Every limitable entity once; the one without a limit empty.
        QTableWidget *g = d.frameLimitSetEntries1->vstData;
        // A fatal assertion inside the lambda leaves only the lambda; the hook would still go on
        // to accept the dialog.
        ASSERT_EQ(g->rowCount(), 3);
        QStringList names;
        for (int i = 0; i < g->rowCount(); ++i)
            names << g->item(i, 0)->text();
        EXPECT_TRUE(names.contains(QStringLiteral("Интернет-трафик в месяц")));
        EXPECT_EQ(d.edName->text(), QStringLiteral("Базовый тариф"));
        // The amount is typed with a decimal comma and is expected in the table as 6000.50.
        EXPECT_TRUE(d.frameLimitSetEntries1->SetLimit(QStringLiteral("MONTH_CHARGE"), QStringLiteral("RUB"),
                                                      QStringLiteral("6000,50")));
        EXPECT_TRUE(d.frameLimitSetEntries1->SetLimit(QStringLiteral("TRAFFIC"), QStringLiteral("GB"), QStringLiteral("50")));
        // Minutes are not a unit of the traffic.
        EXPECT_FALSE(d.frameLimitSetEntries1->SetLimit(QStringLiteral("TRAFFIC"), QStringLiteral("MIN"), QStringLiteral("1")));
        // The delete action works on the current row, so the row of minutes is made current first.
        // That limit is then absent from the saved copy.
        for (int i = 0; i < g->rowCount(); ++i)
            if (g->item(i, 0)->text() == u"Минуты разговоров в месяц")
                g->setCurrentCell(i, 0);
        d.frameLimitSetEntries1->acDelete->trigger();
    };
    page->acUpdateLimitSet->trigger();
    // The lookup by status is enough because a set has at most one working copy, as the refusal
    // further down confirms.
    const std::string copy = q("select limit_set_id from limit_sets where row_status = 'UPD'");
    // Root and previous version are both 9690 because this is the first version made from the root
    // itself.
    EXPECT_EQ(q("select root_limit_set_id || '/' || prev_limit_set_id from limit_sets where limit_set_id = " + copy),
              "9690/9690");
    EXPECT_EQ(q("select string_agg(entity || ' ' || units || ' ' || value, ', ' order by entity) from limits"
                " where limit_set_id = " + copy),
              "MONTH_CHARGE RUB 6000.50, TRAFFIC GB 50");
    // The page went to the copy: edit and publish, no new version of a copy.
    TLimitSetRow cur;
    ASSERT_TRUE(page->Current(cur));
    EXPECT_EQ(cur.Id, std::stoll(copy));
    EXPECT_TRUE(page->acEdit->isEnabled());
    EXPECT_TRUE(page->acPublishLimitSet->isEnabled());
    EXPECT_FALSE(page->acUpdateLimitSet->isEnabled());
    EXPECT_EQ(page->frameLimitDetails1->vstData->topLevelItemCount(), 2);
    // A second copy of the same set is refused while this one lives.
    fill = {};
    // The page had moved to the copy, so the published set must be selected again for the action
    // to concern it.
    ASSERT_TRUE(page->GoTo(9690));
    page->acUpdateLimitSet->trigger();
    EXPECT_EQ(lastBox(), "У набора уже есть рабочая копия: опубликуйте или удалите ее");
    // Still one unpublished set: the refused attempt added nothing.
    EXPECT_EQ(q("select count(*) from limit_sets where row_status <> 'PUB'"), "1");
    // Nor is the published version deleted under its copy.
    page->acDelete->trigger();
    EXPECT_EQ(lastBox(), "У набора есть рабочая копия: сначала удалите или опубликуйте ее");

    // The server's clock is used, as it also stamps the publication. localtimestamp(0) rounds,
    // possibly upwards, and the subtracted second makes up for that: 12:00:00.7 rounds to 12:00:01
    // and gives 12:00:00, still before the moment of the query.
    const std::string before = q("select to_char(localtimestamp(0) - interval '1 second', 'YYYY-MM-DD HH24:MI:SS')");
    ASSERT_TRUE(page->GoTo(std::stoll(copy)));
    page->acPublishLimitSet->trigger();
    // The comparison with 9690 is false for the old version, and false sorts first, so it leads
    // whatever id the copy got. The last part tells a closed version (false) from an open one
    // (true).
    EXPECT_EQ(q("select string_agg(limit_set_id || ':' || row_status || ':' || (till_dt is null), ','"
                " order by limit_set_id <> 9690, limit_set_id) from limit_sets"),
              "9690:PUB:false," + copy + ":PUB:true");
    // The active limits are found under the root's id, yet the values are those entered in the
    // copy: publishing changes what is in force without changing the id it is looked up by.
    EXPECT_EQ(q("select string_agg(l.entity || ' ' || l.value, ', ' order by l.entity) from limits_active la"
                " join limits l using (limit_id) where la.limit_set_id = 9690"),
              "MONTH_CHARGE 6000.50, TRAFFIC 50");
    // "Только активные" with a processing time before the publication shows the old version only.
    page->acShowActiveOnly->setChecked(true);
    page->edStateDate->setDate(QDate(2026, 6, 1));
    page->edAccessDate->setDateTime(QDateTime::fromString(QString::fromStdString(before), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    page->Reload();
    ASSERT_EQ(page->vstData->topLevelItemCount(), 1);
    // A newer version hangs as a child under its root, so no children means that the new version
    // is filtered out. With the filter off it comes back as the one child.
    EXPECT_EQ(page->vstData->topLevelItem(0)->childCount(), 0);
    page->acShowActiveOnly->setChecked(false);
    page->Reload();
    EXPECT_EQ(page->vstData->topLevelItem(0)->childCount(), 1);
}

TEST_F(LimitSetsWindow, CancelOrAFailedSaveLeavesNoWorkingCopyAndANewSetIsItsOwnRoot)
{
    bvxtest::SinkGuard sink(IDOK);
    const std::string sets = "select count(*) from limit_sets";
    // The count is compared with its own starting value, so the check does not depend on how many
    // sets the database holds.
    const std::string n = q(sets);
    ASSERT_TRUE(page->GoTo(9690));
    cancel = true;
    fill = [](TfrmLimitSet &d) {
        d.frameLimitSetEntries1->SetLimit(QStringLiteral("TRAFFIC"), QStringLiteral("MB"), QStringLiteral("700"));
    };
    page->acUpdateLimitSet->trigger();
    EXPECT_EQ(q(sets), n);
    // Left set, this would reject the next dialog before it ever tried to save, and the failed
    // save would not be tested.
    cancel = false;
    // A save that fails (no name) keeps the dialog open; giving up then takes the copy back too.
    fill = [](TfrmLimitSet &d) { d.edName->clear(); };
    page->acFixupLimitSet->trigger();
    EXPECT_EQ(lastBox(), "Укажите название набора");
    EXPECT_EQ(q(sets), n);
    // Giving up must also end the transaction, or the open one would carry over into the next
    // action.
    EXPECT_FALSE(dm->DBConnection()->InTransaction());

    fill = [](TfrmLimitSet &d) {
        d.edName->setText(QStringLiteral("Корпоративный"));
        d.frameLimitSetEntries1->SetLimit(QStringLiteral("CALL_MINUTES"), QStringLiteral("MIN"), QStringLiteral("3000"));
    };
    page->acNew->trigger();
    const std::string id = q("select max(limit_set_id) from limit_sets where name = 'Корпоративный'");
    // Three facts in one string: the set is its own root, it is still a working copy, and its
    // creator is the logged-in operator.
    EXPECT_EQ(q("select (root_limit_set_id = limit_set_id) || '/' || row_status || '/'"
                " || (creator = (select personal_id from personal where user_login = 'IVANOV'))"
                " from limit_sets where limit_set_id = " + id),
              "true/UPD/true");
    EXPECT_EQ(q("select entity || ' ' || value from limits where limit_set_id = " + id), "CALL_MINUTES 3000");
    // A working copy is edited in place; "Только опубликованные" hides it; deleting it leaves nothing.
    fill = [](TfrmLimitSet &d) {
        // Seeing the name again proves that the dialog loaded the existing copy and did not start
        // an empty set.
        EXPECT_EQ(d.edName->text(), QStringLiteral("Корпоративный"));
        d.frameLimitSetEntries1->SetLimit(QStringLiteral("CALL_MINUTES"), QStringLiteral("MIN"), QStringLiteral("3500"));
    };
    ASSERT_TRUE(page->GoTo(std::stoll(id)));
    page->acEdit->trigger();
    // The value changes under the same set id, so the edit made no further version.
    EXPECT_EQ(q("select value from limits where limit_set_id = " + id), "3500");
    page->acShowPublicOnly->setChecked(true);
    page->Reload();
    // GoTo finds only sets the page currently lists, hence false here, and hence the filter has to
    // be taken off before the set can be selected for deletion.
    EXPECT_FALSE(page->GoTo(std::stoll(id)));
    page->acShowPublicOnly->setChecked(false);
    page->Reload();
    ASSERT_TRUE(page->GoTo(std::stoll(id)));
    page->acDelete->trigger();
    EXPECT_EQ(q("select count(*) from limit_sets where limit_set_id = " + id), "0");
    // The set's limits must go with it, leaving no rows that refer to a missing set.
    EXPECT_EQ(q("select count(*) from limits where limit_set_id = " + id), "0");
}

TEST_F(LimitSetsWindow, LimitSetsShot)
{
    // A fixed size keeps the picture independent of the window's default layout.
    page->window()->resize(1100, 480);
    ASSERT_TRUE(page->GoTo(9690));
    QApplication::processEvents();
    bvxtest::SaveShot(page->window(), QStringLiteral("billing_limit_sets"));
    // Built directly and not through the page, because the hook would accept and close the dialog
    // before a picture could be taken.
    TfrmLimitSet d(window.get(), dm->DBConnection());
    d.Preload(-1);
    d.edName->setText(QStringLiteral("Корпоративный"));
    d.frameLimitSetEntries1->SetLimit(QStringLiteral("MONTH_CHARGE"), QStringLiteral("RUB"), QStringLiteral("15000"));
    d.frameLimitSetEntries1->SetLimit(QStringLiteral("TRAFFIC"), QStringLiteral("GB"), QStringLiteral("200"));
    d.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&d, QStringLiteral("billing_limit_set_dialog"));
    // Rejected, so the values typed for the picture are not saved as a set.
    d.reject();
}
