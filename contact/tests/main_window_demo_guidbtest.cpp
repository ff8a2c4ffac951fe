// bxContact's window over the demo data: a search finds the client and shows its page; typed
// pattern characters are values; only mail links are followed; and the window's shot.
#include <gtest/gtest.h>

#include "main_window.h"

#include "modules_session.h"
#include "shots.h"

#include "session/permissions.h"

#include <QApplication>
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

TEST_F(ContactWindow, ContactWindowShot)
{
    w->show();
    w->edSearch->setText(QStringLiteral("Ромашка"));
    w->Search(w->edSearch->text());
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("contact_main_window"));
    EXPECT_NE(w->ClientID(), 0);
}

} // namespace
