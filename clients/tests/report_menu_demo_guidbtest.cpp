// The client's report menu of the clients main window over the demo database: the templates
// linked to the client list, and the client card of the current client in the preview.
#include "main_window.h"
#include "register_classes.h"

#include "clientcard/client_list_frame.h"
#include "client_search_fixture.h"
#include "reports/report_module.h"

#include "base/db_connection.h"
#include "session/session.h"

#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

class ClientReportMenu : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("srch_use_delay"), false);
        RegisterClientsClasses();
        dr = std::make_unique<TDR>();
        dr->ShowError = [this](const QString &m) { errors << m; };
        window = std::make_unique<TfrmMain>();
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        TDR::OnShowPreview() = nullptr;
        window.reset();
        dr.reset();
        DemoDatabaseTest::TearDown();
    }
    std::unique_ptr<TDR> dr;
    std::unique_ptr<TfrmMain> window;
    QStringList errors;
};

TEST_F(ClientReportMenu, TheCurrentClientsCardOpensInThePreview)
{
    auto *menu = window->findChild<QMenu *>(QStringLiteral("smiClientReports"));
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction *a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({"Акт оказанных услуг", "Карточка клиента", "Счёт на оплату"}));

    const qint64 client = CurrentDBConnection()->Select(QStringLiteral("select client_id from clients where export_code = 'EX-2001'"),
                                                        QVariantList()).toLongLong();
    auto *list = qobject_cast<TframeClientList *>(window->frameClientList);
    ASSERT_TRUE(list);
    list->GoToClient(client, true);
    QApplication::processEvents();
    QStringList texts;
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        texts = w->Preview()->Pages().Page(0).Texts();
        w->close();
    };
    for (QAction *a : menu->actions())
        if (a->text() == "Карточка клиента")
            a->trigger();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(texts.contains("Ромашка")) << texts.join('|').toStdString(); // the client's code
}

} // namespace
