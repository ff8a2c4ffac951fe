// bxContact's window over the demo data: a search finds the client and shows its page; typed
// pattern characters are values; only mail links are followed; and the window's shot.
#include <gtest/gtest.h>

#include "main_window.h"
#include "setup_dialog.h"

#include "clientcard/notes_frame.h"
#include "requests/requests_screens.h"

#include "message_boxes.h"
#include "modules_session.h"
#include "private_home.h"
#include "shots.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/url_command.h"
#include "session/permissions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>

namespace {

class ContactWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        opened.clear();
        TfrmContactMain::OpenUrl() = [this](const QUrl &U) { opened << U.toString(); };
        w = std::make_unique<TfrmContactMain>();
        w->resize(1000, 620);
    }
    void TearDown() override
    {
        w.reset();
        TfrmContactMain::OpenUrl() = nullptr;
    }
    TModulesSession session{QStringLiteral("bxContact")};
    std::unique_ptr<TfrmContactMain> w;
    QStringList opened;
};

TEST_F(ContactWindow, FindsAClientAndShowsItsContactPage)
{
    w->Search(QStringLiteral("ромашка"));
    ASSERT_GE(w->lbClients->count(), 1);
    ASSERT_NE(w->ClientID(), 0);
    const QString html = w->PageHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("Контакты организации")));
    EXPECT_TRUE(html.contains(QStringLiteral(">info@romashka.ru</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Сидорова Анна Викторовна")));
    EXPECT_TRUE(html.contains(QStringLiteral("Главный бухгалтер")));

    // Typed pattern characters match themselves only.
    for (const QString &typed : {QStringLiteral("%"), QStringLiteral("_")}) {
        w->Search(typed);
        for (int i = 0; i < w->lbClients->count(); ++i)
            EXPECT_TRUE(w->lbClients->item(i)->text().contains(typed)) << w->lbClients->item(i)->text().toStdString();
    }
    w->Search(QStringLiteral("нет такого клиента"));
    EXPECT_EQ(w->lbClients->count(), 0);
    EXPECT_EQ(w->ClientID(), 0);
    EXPECT_TRUE(w->PageHtml().isEmpty());
}

TEST_F(ContactWindow, OnlyMailLinksAreFollowed)
{
    for (const char *url : {"mailto:a@example.net", "app:goto?client_id=1", "http://example.net/", "file:///etc/passwd", ""})
        w->LinkClicked(QUrl(QString::fromUtf8(url)));
    EXPECT_EQ(opened, QStringList{QStringLiteral("mailto:a@example.net")});
}

TEST_F(ContactWindow, SectionsTheUserMayNotBrowseAreLeftOut)
{
    struct Case {
        const char *object;
        const char *gone;
        const char *kept;
    };
    const Case cases[] = {{"contact_persons", "Контактные лица", "Контакты организации"},
                          {"client_addresses", "Юридический адрес", "Контактные лица"},
                          {"client_contacts", "Контакты организации", "Контактные лица"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object);
        auto admin = bvxtest::connectTestDb();
        bvxtest::exec(admin.get(), std::string("insert into app_sec_objects (obj_code) select '") + c.object
                                       + "' where not exists (select 1 from app_sec_objects where obj_code = '" + c.object
                                       + "' and application_id is null)");
        bvxtest::exec(admin.get(), std::string("insert into app_sec (obj_id, verb, permission) select obj_id, 'B', 0 "
                                               "from app_sec_objects where obj_code = '") + c.object
                                       + "' and application_id is null");
        TbvxPermissions::Reset();
        w->Search(QStringLiteral("ромашка"));
        EXPECT_FALSE(w->PageHtml().contains(QString::fromUtf8(c.gone)));
        EXPECT_TRUE(w->PageHtml().contains(QString::fromUtf8(c.kept)));
        bvxtest::exec(admin.get(), std::string("delete from app_sec where personal_group_id is null and verb = 'B' and obj_id in "
                                               "(select obj_id from app_sec_objects where obj_code = '") + c.object + "')");
        TbvxPermissions::Reset();
    }
}

// The client's requests and notes are pages of their own; only the active page loads the
// client, and F5 makes every page forget it first.
TEST_F(ContactWindow, RequestsAndNotesPagesFollowTheClientWhenActive)
{
    ASSERT_TRUE(w->frameCmplnts);
    ASSERT_TRUE(w->frameNotes);
    EXPECT_TRUE(w->tcFrames->isTabVisible(TfrmContactMain::pgCmplnts));
    EXPECT_TRUE(w->tcFrames->isTabVisible(TfrmContactMain::pgNotes));
    for (int hidden : {0, 2, 4})
        EXPECT_FALSE(w->tcFrames->isTabVisible(hidden)) << hidden;
    const qint64 client = std::stoll(bvxtest::scalar(bvxtest::connectTestDb().get(),
                                                     "select client_id from iz36_cmplnts where cmplnt_id = 6051"));
    w->GoToClient(client);
    EXPECT_EQ(w->ClientID(), client);
    EXPECT_NE(w->frameCmplnts->ClientID(), client) << "not the active page";
    w->tcFrames->setCurrentIndex(TfrmContactMain::pgCmplnts);
    EXPECT_EQ(w->frameCmplnts->ClientID(), client);
    EXPECT_TRUE(w->frameCmplnts->GoToID(6051));
    EXPECT_EQ(w->frameCmplnts->CurrentId(), 6051);
    w->acRefresh->trigger();
    EXPECT_EQ(w->frameCmplnts->ClientID(), client);
    EXPECT_EQ(w->frameNotes->FObjectPK, 0) << "the notes page forgot the client and is not active";
}

// Link commands: names and the command word in any case, a later value of a name wins; no
// request id or one that is not a number moves nothing.
TEST_F(ContactWindow, GotoLinkCommandOpensTheRequestsWindowOnTheRequest)
{
    bvxtest::SinkGuard boxes(IDOK);
    auto run = [this](const QString &Text) {
        TURLCommand c;
        ParseURLCommand(Text, c);
        w->ProcessURLCommand(c);
    };
    auto requestsWindow = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *f = top->findChild<TframeCmplnts *>(); f && top->isVisible() && f->Mode() == cmDefault)
                return f;
        return static_cast<TframeCmplnts *>(nullptr);
    };
    run(QStringLiteral("bxContact?cmd=goto"));
    run(QStringLiteral("bxContact?cmd=show&cmplnt_id=6051"));
    EXPECT_EQ(requestsWindow(), nullptr);
    run(QStringLiteral("bxContact?cmd=goto&cmplnt_id=6051;drop"));
    EXPECT_EQ(requestsWindow(), nullptr);
    EXPECT_EQ(bvxtest::Boxes::seen.size(), 1) << "a bad id is said, not raised";
    run(QStringLiteral("bxContact?CMD=GOTO&CMPLNT_ID=6051&cmplnt_id=6052"));
    TframeCmplnts *f = requestsWindow();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CurrentId(), 6052);
    run(QStringLiteral("bxContact?cmd=goto&cmplnt_id=6051"));
    EXPECT_EQ(requestsWindow(), f) << "the open window is reused";
    EXPECT_EQ(f->CurrentId(), 6051);
    f->window()->close();
}

// The stored page comes back; a page the user may not view loses its tab and its neighbour
// becomes active.
TEST_F(ContactWindow, StoredPageComesBackUnlessItsRightIsGone)
{
    QTemporaryDir home;
    bvxtest::UsePrivateHome(home);
    FreeGlobalConfig();
    RegisterStandardSections(CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\ContactTest")), QString());
    w->tcFrames->setCurrentIndex(TfrmContactMain::pgNotes);
    w.reset();
    w = std::make_unique<TfrmContactMain>();
    EXPECT_EQ(w->tcFrames->currentIndex(), TfrmContactMain::pgNotes);
    w.reset();
    auto admin = bvxtest::connectTestDb();
    bvxtest::exec(admin.get(), "insert into app_sec_objects (obj_code) select 'notes' where not exists "
                               "(select 1 from app_sec_objects where obj_code = 'notes' and application_id is null)");
    bvxtest::exec(admin.get(), "insert into app_sec (obj_id, verb, permission) select obj_id, 'B', 0 "
                               "from app_sec_objects where obj_code = 'notes' and application_id is null");
    TbvxPermissions::Reset();
    w = std::make_unique<TfrmContactMain>();
    EXPECT_FALSE(w->tcFrames->isTabVisible(TfrmContactMain::pgNotes));
    EXPECT_EQ(w->tcFrames->currentIndex(), TfrmContactMain::pgCmplnts);
    bvxtest::exec(admin.get(), "delete from app_sec where personal_group_id is null and verb = 'B' and obj_id in "
                               "(select obj_id from app_sec_objects where obj_code = 'notes')");
    TbvxPermissions::Reset();
    w.reset();
    FreeGlobalConfig();
}

// The settings: defaults are removed rather than written, the hidden state is always written,
// Cancel writes nothing but the page (kept only with "save_pages").
TEST_F(ContactWindow, SettingsAtTheirDefaultsLeaveNoKeysAndCancelWritesNothing)
{
    QTemporaryDir home;
    bvxtest::UsePrivateHome(home);
    FreeGlobalConfig();
    RegisterStandardSections(CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\ContactTest")), QString());
    TGlobalConfig *g = GlobalConfig();
    const QString setup = QStringLiteral("setup");
    const QStringList switches{"srch_show_act_dt", "srch_show_inact_dt", "srch_show_inact", "srch_use_delay",
                               "save_pages", "main_show_icons", "floating_reg_bill_payment", "zqv_clients_only"};
    {
        TfrmSetup d;
        EXPECT_GT(d.cbState->count(), 1) << "the states are offered";
        EXPECT_EQ(d.cbState->currentIndex(), 0);
        d.done(QDialog::Accepted);
    }
    for (const QString &key : switches)
        EXPECT_FALSE(g->ValueExists(setup, key)) << key.toStdString();
    ASSERT_TRUE(g->ValueExists(setup, QStringLiteral("inv_client_state_id")));
    EXPECT_EQ(GlobalReadInteger(setup, QStringLiteral("inv_client_state_id"), -1), 0);
    {
        TfrmSetup d;
        d.TntCheckBox1->setChecked(false);
        d.TntCheckBox4->setChecked(true);
        d.rbZqv->setChecked(true);
        d.cbState->setCurrentIndex(1);
        d.done(QDialog::Accepted);
    }
    EXPECT_FALSE(GlobalReadBoolean(setup, QStringLiteral("srch_show_act_dt"), true));
    EXPECT_TRUE(GlobalReadBoolean(setup, QStringLiteral("zqv_clients_only"), false));
    EXPECT_GT(GlobalReadInteger(setup, QStringLiteral("inv_client_state_id"), 0), 0);
    {
        TfrmSetup d;
        EXPECT_TRUE(d.rbZqv->isChecked());
        EXPECT_GT(d.cbState->currentIndex(), 0) << "the stored state comes back";
        d.TntCheckBox3->setChecked(false);
        d.PageControl->setCurrentIndex(1);
        d.done(QDialog::Rejected);
    }
    EXPECT_FALSE(g->ValueExists(setup, QStringLiteral("srch_show_inact")));
    TfrmSetup again;
    EXPECT_EQ(again.PageControl->currentIndex(), 1) << "the page is kept with save_pages";
    FreeGlobalConfig();
}

TEST_F(ContactWindow, ContactWindowShot)
{
    w->show();
    w->edSearch->setText(QStringLiteral("Ромашка"));
    w->Search(w->edSearch->text());
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("contact_main_window"));
    EXPECT_NE(w->ClientID(), 0);
    // the client's requests, and the settings
    w->GoToClient(std::stoll(bvxtest::scalar(bvxtest::connectTestDb().get(),
                                             "select client_id from iz36_cmplnts where cmplnt_id = 6051")));
    w->tcFrames->setCurrentIndex(TfrmContactMain::pgCmplnts);
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("contact_requests_page"));
    TfrmSetup setup(w.get());
    setup.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&setup, QStringLiteral("contact_settings"));
}

} // namespace
