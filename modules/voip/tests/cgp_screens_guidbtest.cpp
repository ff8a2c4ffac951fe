// A user compares the demo subscriber's SIP accounts and the trunks with what the sync adapter
// read from the CommuniGate Pro server: the fetch for a period, the free accounts shown or not,
// the red cells, a password difference known without any password reaching the program, and a
// fetch that fails leaving the window usable; shots of both windows.
#include "client_objects_dm.h"

#include "voip/cgp_screens.h"

#include "base/message_sink.h"
#include "session/session.h"
#include "shell/frame_host.h"
#include "ui/data_form.h"
#include "ui/framer_dialog.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

class CgpUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        objtest::StartDM();
    }
    void TearDown() override
    {
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    QString Boxes() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l.join(QStringLiteral(" | "));
    }
    static int Col(const QList<TCgpColumn> &Cols, const char *Field)
    {
        for (int i = 0; i < Cols.size(); ++i)
            if (Cols.at(i).Field == QLatin1String(Field))
                return i;
        return -1;
    }
    template <class Row>
    static const Row *Find(const QList<Row> &Rows, const std::function<bool(const Row &)> &Pred)
    {
        for (const Row &r : Rows)
            if (Pred(r))
                return &r;
        return nullptr;
    }
    QTemporaryDir home;
    TMessageBoxHandler oldHandler;
};

TEST_F(CgpUi, TheAccountsWindowFetchesThePeriodAndMarksWhatDiffersShot)
{
    const TShowFramerResult shown = ShowFramer(nullptr, TswDataFrameClass::Of<TframeZntrsCGPAccounts>(), dtStatus, doAppWindow);
    ASSERT_TRUE(shown.Form);
    shown.Form->resize(1000, 400);
    QApplication::processEvents();
    auto *frame = shown.Form->findChild<TframeZntrsCGPAccounts *>();
    ASSERT_TRUE(frame);
    // Opening asks nothing of the server.
    EXPECT_EQ(frame->frameCompare->tvCompare->topLevelItemCount(), 0);
    frame->edFromDt->setDateTime(QDateTime(QDate(2026, 11, 1), QTime(0, 0)));
    frame->edToDt->setDateTime(QDateTime(QDate(2026, 11, 30), QTime(0, 0)));
    frame->btnQuery->click();
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().toStdString();
    EXPECT_TRUE(frame->btnQuery->isEnabled());
    EXPECT_TRUE(frame->lblStatus->text().isEmpty());

    using V = TCgpAccountView;
    auto bySip = [&](const char *Sip) {
        return Find<V>(frame->frameCompare->Rows(),
                       [Sip](const V &R) { return R.Cmp.CgpSipId == QLatin1String(Sip) || R.Cmp.SipId == QLatin1String(Sip); });
    };
    const V *alike = bySip("74957000001");
    ASSERT_TRUE(alike);
    EXPECT_EQ(alike->Cmp.ErrCode, 0) << alike->Cmp.ErrMsg.toStdString();
    const V *mail = bySip("74957000002");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->Cmp.ErrMsg, QStringLiteral("Incorrect: email"));
    // The free account is left out unless asked for: the server's row then stands alone.
    const V *freeAlone = bySip("74957000003");
    ASSERT_TRUE(freeAlone);
    EXPECT_EQ(freeAlone->SipWireId, 0);
    EXPECT_TRUE(freeAlone->Cmp.ErrMsg.startsWith(QStringLiteral("Incorrect: SIP ID"))) << freeAlone->Cmp.ErrMsg.toStdString();
    // Outside the period the server's fifth account is not fetched.
    ASSERT_TRUE(bySip("74957000009"));
    frame->edToDt->setDateTime(QDateTime(QDate(2026, 11, 4), QTime(0, 0)));
    frame->btnQuery->click();
    EXPECT_FALSE(bySip("74957000009"));

    frame->chkShowFree->click();
    const V *freePaired = bySip("74957000003");
    ASSERT_TRUE(freePaired);
    EXPECT_EQ(freePaired->SipWireId, 97303);
    EXPECT_EQ(freePaired->Cmp.ErrCode, 0x2000);
    EXPECT_EQ(freePaired->Cmp.ErrMsg, QStringLiteral("CGP: registered, Brovix: is free"));

    // Red: the mail cell of the second account and the flag of the free one.
    const auto &cols = TCgpRoutines::AccountColumns();
    QTreeWidget *tv = frame->frameCompare->tvCompare;
    for (int i = 0; i < tv->topLevelItemCount(); ++i) {
        const V &r = frame->frameCompare->Rows().at(i);
        const bool mailRed = tv->topLevelItem(i)->foreground(Col(cols, "cgp_mail")).color() == QColor(Qt::red);
        EXPECT_EQ(mailRed, r.Cmp.SipId == QLatin1String("74957000002")) << r.Cmp.SipId.toStdString();
        if (r.Cmp.SipId == QLatin1String("74957000003")) {
            EXPECT_EQ(tv->topLevelItem(i)->text(Col(cols, "sip_flag")), QStringLiteral("F"));
            EXPECT_EQ(tv->topLevelItem(i)->foreground(Col(cols, "sip_flag")).color(), QColor(Qt::red));
        }
    }
    bvxtest::SaveShot(shown.Form, QStringLiteral("zntrs_cgp_accounts"));

    // A changed web password differs, yet no cell holds a password or its digest.
    Sql("update www_users set password = md5('Changed-1') where login = 'petrov'");
    frame->Compare();
    EXPECT_EQ(bySip("74957000001")->Cmp.ErrMsg, QStringLiteral("Incorrect: password"));
    for (const V &r : frame->frameCompare->Rows())
        for (const QString &c : r.Cells)
            EXPECT_FALSE(c.contains(QStringLiteral("Petrov")) || QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(c).hasMatch())
                << c.toStdString();

    // With no sync done the fetch fails with the reason; the window stays usable with its rows.
    const int rows = tv->topLevelItemCount();
    Sql("delete from zntrs_cgp_sync");
    frame->btnQuery->click();
    EXPECT_TRUE(Boxes().contains(QStringLiteral("синхронизация"))) << Boxes().toStdString();
    EXPECT_TRUE(frame->btnQuery->isEnabled());
    EXPECT_TRUE(frame->lblStatus->text().isEmpty());
    EXPECT_EQ(tv->topLevelItemCount(), rows);

    // The filter is kept for the next opening.
    delete shown.Form.data();
    const TShowFramerResult again = ShowFramer(nullptr, TswDataFrameClass::Of<TframeZntrsCGPAccounts>(), dtStatus, doAppWindow);
    ASSERT_TRUE(again.Form);
    auto *second = again.Form->findChild<TframeZntrsCGPAccounts *>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->edFromDt->date(), QDate(2026, 11, 1));
    EXPECT_TRUE(second->chkShowFree->isChecked());
    EXPECT_FALSE(second->chkShowRejected->isChecked());
    delete again.Form.data();
}

TEST_F(CgpUi, TheTrunkWindowComparesAfterItsFetchShot)
{
    Sql("insert into zntrs_cgp_sync (kind, synced_dt) values ('TRUNKS', localtimestamp(0)) on conflict do nothing");
    const TShowFramerResult shown = ShowFramer(nullptr, TswDataFrameClass::Of<TframeZntrsCGPTrunks>(), dtStatus, doAppWindow);
    ASSERT_TRUE(shown.Form);
    shown.Form->resize(1000, 300);
    QApplication::processEvents();
    auto *frame = shown.Form->findChild<TframeZntrsCGPTrunks *>();
    ASSERT_TRUE(frame);
    using V = TCgpTrunkView;
    auto byName = [&](const char *Name) -> const V * {
        for (int i = 0; i < frame->tvCompare->topLevelItemCount(); ++i)
            if (frame->tvCompare->topLevelItem(i)->text(1) == QLatin1String(Name)) {
                frame->tvCompare->setCurrentItem(frame->tvCompare->topLevelItem(i));
                return frame->Current();
            }
        return nullptr;
    };
    // Nothing fetched yet: the system's trunk is missing on the server.
    const V *main = byName("TR_SIPNET_MAIN");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->Cmp.ErrMsg, QStringLiteral("Trunk is Missing on the CGP Side"));
    frame->acQuery->trigger();
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().toStdString();
    main = byName("TR_SIPNET_MAIN");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->Cmp.ErrMsg, QStringLiteral("Incorrect: Host"));
    EXPECT_TRUE(frame->acGoToWire->isEnabled());
    const V *ghost = byName("TR_GHOST");
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->Cmp.ErrCode, 0x01);
    EXPECT_EQ(ghost->Cmp.ErrMsg, QStringLiteral("Trunk is Missing on the Brovix Side"));
    EXPECT_FALSE(frame->acGoToWire->isEnabled());
    bvxtest::SaveShot(shown.Form, QStringLiteral("zntrs_cgp_trunks"));
    delete shown.Form.data();
}

} // namespace
