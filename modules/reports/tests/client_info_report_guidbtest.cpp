// The client report tab: empty without a client or a template, a report of the current client in
// the tab's preview, the saved template and zoom, and requests during a run coalesced into one.
#include "reports/client_info_report.h"
#include "reports/report_module.h"

#include "client_objects_dm.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "reportui/report_preview.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QLabel>
#include <QTemporaryDir>

namespace {

// QString::arg puts the report's name in place of both %1 marks, while [ClientID] is left for the
// report run. For "Анкета" and client 17 the page text is "Анкета 17", so a test can tell from one
// string which template ran and for whom.
const char *kTemplate = R"(<report name="%1">
  <page width="100" height="40" left="5" top="5" right="5" bottom="5"/>
  <variable name="ClientID" type="string"></variable>
  <band kind="title" name="T" height="6"><text name="t" x="0" y="0" w="90" h="5">%1 [ClientID]</text></band>
</report>)";

class ClientInfoReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the rest of SetUp and the test body, but gtest still runs
        // TearDown.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // The row is added if no personal row has this login yet, so repeated runs don't pile up
        // duplicates.
        bvxtest::exec(c.get(),
                      "insert into personal (last_name, user_login, user_active, personal_group_id) "
                      "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
                      "where name = 'Администраторы' and not exists "
                      "(select 1 from personal where user_login = upper(session_user))");
        // The ids are fixed, so rows left by an earlier run must go before the same ids are
        // inserted again.
        bvxtest::exec(c.get(), "delete from reports where report_id between 99711 and 99719");
        for (const auto &[id, name] : {std::pair{99711, "Анкета"}, std::pair{99712, "Сводка"}}) {
            const QString xml = QString::fromUtf8(kTemplate).arg(QString::fromUtf8(name));
            // The two-argument arg() fills %2 and %3 in one pass, so a percent mark inside the XML
            // is not taken for a placeholder. Single quotes are doubled because the XML becomes an
            // SQL literal, and convert_to stores it as UTF-8 bytes.
            bvxtest::exec(c.get(), QStringLiteral("insert into reports (report_id, name, rawdata) values (%1, '%2', convert_to('%3', 'UTF8'))")
                                       .arg(id)
                                       .arg(QString::fromUtf8(name), QString(xml).replace(u'\'', QStringLiteral("''")))
                                       .toStdString());
        }
        objtest::StartDM();
        sink = std::make_unique<bvxtest::SinkGuard>(IDOK);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the sink was made after StartDM, so it goes before
        // StopDM.
        sink.reset();
        objtest::StopDM();
    }
    // Replaces the links of the whole test range, so Link({}) leaves none. The insert takes obj_id
    // from app_sec_objects and adds nothing, without an error, if the code 'client_info_report' is
    // not there.
    void Link(const QList<int> &AIds)
    {
        bvxtest::exec(c.get(), "delete from rep_app_sec where report_id between 99711 and 99719");
        for (int id : AIds)
            bvxtest::exec(c.get(), "insert into rep_app_sec (report_id, obj_id) select " + std::to_string(id)
                                       + ", obj_id from app_sec_objects where obj_code = 'client_info_report'");
    }
    static QString Shown(TframeClientInfoReport &f)
    {
        // An empty string stands for no preview, no pages and no texts alike; tests that need to
        // tell these apart check Preview() themselves.
        return f.Preview() && f.Preview()->Pages().Count() > 0 ? f.Preview()->Pages().Page(0).Texts().value(0) : QString();
    }
    // A new fixture object is made for each test, so each starts with an empty directory. Being
    // declared first, it is destroyed last, after the connection and the sink.
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<bvxtest::SinkGuard> sink;
};

} // namespace

TEST_F(ClientInfoReport, TheTabShowsTheCurrentClientsReportAndKeepsTheChosenTemplate)
{
    // Both ends of the id range come in one scalar, such as "3,57", and are split at the comma.
    // The table must not be empty, and two different ids are needed for the later switch of client
    // to mean anything.
    const std::string clients = bvxtest::scalar(c.get(), "select min(client_id) || ',' || max(client_id) from clients");
    const QStringList ids = QString::fromStdString(clients).split(u',');
    const qint64 first = ids[0].toLongLong(), last = ids[1].toLongLong();
    {
        // No template linked: nothing to show for any client.
        Link({});
        TframeClientInfoReport f;
        f.AfterInit();
        f.UpdateClient(first);
        EXPECT_EQ(f.cmbReports->count(), 0);
        EXPECT_EQ(f.Preview(), nullptr);
        // The tab has not been shown here, so isVisible() would be false for any child; isHidden()
        // reads the label's own flag.
        EXPECT_FALSE(f.lbNoClient->isHidden());
    }
    Link({99711, 99712});
    {
        TframeClientInfoReport f;
        f.AfterInit();
        ASSERT_EQ(f.cmbReports->count(), 2);
        EXPECT_EQ(f.Preview(), nullptr) << "no client yet";
        f.UpdateClient(first);
        EXPECT_EQ(Shown(f), QStringLiteral("Анкета %1").arg(first));
        EXPECT_TRUE(f.lbNoClient->isHidden());
        // The same client again runs nothing; another one runs the report for it.
        const int runs = f.Runs();
        // The run counter is compared rather than the text, since a needless second run would
        // print the same page.
        f.UpdateClient(first);
        EXPECT_EQ(f.Runs(), runs);
        f.UpdateClient(last);
        EXPECT_EQ(Shown(f), QStringLiteral("Анкета %1").arg(last));
        // Another template: shown at once, and remembered with the zoom.
        f.cmbReports->setCurrentIndex(f.cmbReports->findData(qint64(99712)));
        // Changing the combo index is enough to run the report: there is no RefreshReport()
        // between it and this check.
        EXPECT_EQ(Shown(f), QStringLiteral("Сводка %1").arg(last));
        f.Preview()->SetZoom(1.5);
        f.RefreshReport();
        // The preview is asked for again after the run instead of keeping the earlier pointer, and
        // the zoom must have been carried over to whatever is returned.
        ASSERT_NE(f.Preview(), nullptr);
        EXPECT_DOUBLE_EQ(f.Preview()->Zoom(), 1.5);
        // Client id 0 means no client: the preview goes away and the label comes back.
        f.UpdateClient(0);
        EXPECT_EQ(f.Preview(), nullptr);
        EXPECT_FALSE(f.lbNoClient->isHidden());
    }
    {
        TframeClientInfoReport f;
        f.AfterInit();
        // The first tab is already destroyed, so 99712 must come from what was saved outside it.
        // AfterInit alone restores it, before a client is given.
        EXPECT_EQ(f.ChosenID(), 99712);
        f.UpdateClient(first);
        EXPECT_DOUBLE_EQ(f.Preview()->Zoom(), 1.5);
        f.resize(800, 500);
        f.show();
        bvxtest::SaveShot(&f, QStringLiteral("ClientInfoReportShot"));
    }
    // The saved template no longer linked: the first one is chosen.
    Link({99711});
    TframeClientInfoReport f;
    f.AfterInit();
    // 99712 is still the saved choice but is no longer in the list, so the tab falls back to
    // 99711.
    EXPECT_EQ(f.ChosenID(), 99711);
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
}

TEST_F(ClientInfoReport, ClientsChosenDuringARunMakeExactlyOneMoreRunForTheLastOne)
{
    Link({99711});
    TframeClientInfoReport f;
    f.AfterInit();
    // The program's report module, whose progress reaches the test during a run.
    TDR dr;
    // Lets the two requests go out once, though progress may be reported many times in a run.
    bool inside = false;
    dr.OnPrepareProgress = [&](TrProgressType, int) {
        if (!inside && f.Runs() == 1) {
            inside = true;
            f.UpdateClient(2);
            f.UpdateClient(3);
        }
        return true;
    };
    // Run 1 starts for client 1, and its progress asks for 2 and then 3. Neither starts a nested
    // run; 3 replaces 2, and one further run follows before this call returns, so Runs() is 2.
    f.UpdateClient(1);
    // Separates a progress event that never came from requests that were coalesced wrongly.
    EXPECT_TRUE(inside);
    EXPECT_EQ(f.Runs(), 2);
    EXPECT_EQ(Shown(f), QStringLiteral("Анкета 3"));
}

// The preview's thumbnails are switched from its toolbar and come back as they were left, in the
// next run and in the next tab.
TEST_F(ClientInfoReport, ThePreviewKeepsItsThumbnailsAsTheUserLeftThem)
{
    Link({99711});
    const qint64 client = QString::fromStdString(bvxtest::scalar(c.get(), "select min(client_id) from clients")).toLongLong();
    {
        TframeClientInfoReport f;
        f.AfterInit();
        f.UpdateClient(client);
        ASSERT_NE(f.Preview(), nullptr);
        auto *toggle = f.Preview()->findChild<QAction *>(QStringLiteral("acThumbnails"));
        ASSERT_NE(toggle, nullptr);
        EXPECT_TRUE(toggle->isChecked() && !f.Preview()->Thumbnails()->isHidden()) << "shown at first";
        // trigger() acts as a click on the toolbar does, emitting triggered() as well as flipping
        // the check mark, which setChecked() would not do.
        toggle->trigger();
        EXPECT_TRUE(f.Preview()->Thumbnails()->isHidden());
        f.RefreshReport();
        ASSERT_NE(f.Preview(), nullptr);
        EXPECT_TRUE(f.Preview()->Thumbnails()->isHidden()) << "the next run";
    }
    TframeClientInfoReport f;
    f.AfterInit();
    f.UpdateClient(client);
    ASSERT_NE(f.Preview(), nullptr);
    EXPECT_TRUE(f.Preview()->Thumbnails()->isHidden()) << "the next tab";
    // The restored state must reach the action too; otherwise the first click in the new tab would
    // not match what is on screen.
    EXPECT_FALSE(f.Preview()->findChild<QAction *>(QStringLiteral("acThumbnails"))->isChecked());
}
