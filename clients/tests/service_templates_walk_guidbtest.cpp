// The walk of a user of bxClients through the service-input templates: the list from the main
// menu, a new template with a group that takes a package from a date and a service of the group,
// saved with OK and listed.
#include "packages/service_templates.h"

#include "client_search_fixture.h"

#include "main_window.h"
#include "register_classes.h"
#include "ui/actions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Creates a template through nested modal dialogs, then checks it in the database over a second
// connection and in the list it was started from. An answer has to be queued with OnNextModal
// before the action that opens the dialog, because that action returns only when the dialog is
// closed; the zero timer then fires inside the dialog's own event loop. The calls therefore nest
// as the dialogs do, and each one sets a flag that shows its dialog was reached.
class ServiceTemplatesWalk : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        bvxtest::ActAsAdministrator(db.get());
    }
    void TearDown() override
    {
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Answers the next modal dialog of class D with Fill, then closes it if Fill did not.
    template <typename D, typename F>
    static void OnNextModal(bool &Seen, F Fill)
    {
        // Fill is copied because the timer fires after this function has returned. Seen is held by
        // reference, so the caller's flag must still exist by then.
        QTimer::singleShot(0, [&Seen, Fill] {
            auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
            if (!d) {
                ADD_FAILURE() << "the expected dialog did not open";
                return;
            }
            Seen = true;
            Fill(d);
            // A Fill that accepted the dialog has hidden it. One still visible, for example
            // because its input was refused, is rejected so that its event loop ends and the test
            // does not hang.
            if (d->isVisible())
                d->reject();
        });
    }
    bvxtest::PGconnPtr db;
};

TEST_F(ServiceTemplatesWalk, AUserMakesATemplateWithAPackagedGroupFromTheMenu)
{
    RegisterClientsClasses();
    TfrmMain window;
    // The window is a local here, so the global pointer is set by hand and cleared on the last
    // line of the test.
    frmMain = &window;
    window.resize(1000, 600);
    window.show();
    window.TntActionList1Update(nullptr);
    QApplication::processEvents();
    QAction *menu = window.Action(QStringLiteral("acServiceTemplates"));
    ASSERT_TRUE(menu && menu->isEnabled());
    menu->trigger();
    QApplication::processEvents();
    TframeServiceTemplates *list = nullptr;
    // The list opens in a window of its own, so the first visible top-level window holding such a
    // frame is taken.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && !list)
            list = w->findChild<TframeServiceTemplates *>();
    ASSERT_NE(list, nullptr) << "the templates window is open";

    bool editorSeen = false, groupSeen = false, serviceSeen = false;
    OnNextModal<TfrmServiceWizard>(editorSeen, [&](TfrmServiceWizard *w) {
        w->edName->setText(QStringLiteral("Офис: телефон по пакету"));
        OnNextModal<TfrmTmplSgName>(groupSeen, [](TfrmTmplSgName *g) {
            // findText gives -1 for a text that is not in the box, and setCurrentIndex(-1) then
            // leaves nothing chosen.
            g->edServiceClass->setCurrentIndex(g->edServiceClass->findText(QStringLiteral("Телефония")));
            g->edTariffPackage->setCurrentIndex(g->edTariffPackage->findText(QStringLiteral("Телефония Стандарт")));
            g->edTpBeginDt->setDate(QDate(2027, 2, 1));
            g->accept();
        });
        w->acAddGroup->trigger();
        // Queued only after the group dialog has closed. Queued earlier, the timer would fire
        // while that dialog was still the active modal one.
        OnNextModal<TfrmTmplDetail>(serviceSeen, [](TfrmTmplDetail *d) {
            d->edServiceType->setCurrentIndex(d->edServiceType->findText(QStringLiteral("Местная связь")));
            d->accept();
        });
        w->acAddService->trigger();
        w->accept();
        // If accept() was refused the editor is still open, and its own error text becomes the
        // failure message. OnNextModal then rejects it.
        if (w->isVisible())
            ADD_FAILURE() << w->lblError->text().toStdString();
    });
    list->acNew->trigger();
    EXPECT_TRUE(editorSeen && groupSeen && serviceSeen);

    const std::string id = bvxtest::scalar(db.get(), "select tmpl_header_id from tmpl_headers "
                                                     "where name = 'Офис: телефон по пакету'");
    ASSERT_FALSE(id.empty());
    // Group name, package, start date and service are joined into one string, so a single
    // comparison covers them. The inner joins give no row at all if the group was saved without
    // its service.
    EXPECT_EQ(bvxtest::scalar(db.get(), "select n.name || '|' || n.tariff_package_id || '|' || "
                                        "to_char(n.tp_begin_dt, 'DD.MM.YYYY') || '|' || st.name from tmpl_sg_names n "
                                        "join tmpl_details d using (tmpl_sg_name_id) "
                                        "join service_types st on st.service_type_id = d.service_type_id "
                                        "where n.tmpl_header_id = " + id),
              "Телефония|4201|01.02.2027|Местная связь");
    const int row = list->RowOfId(std::stoll(id));
    ASSERT_GE(row, 0) << "the list shows the new template";
    EXPECT_EQ(list->CurrentRow(), row);
    EXPECT_EQ(list->Rows()[row].ServiceClasses, QStringLiteral("Телефония"));

    // Closes the windows opened from the menu while the main window still exists.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible())
            w->close();
    QApplication::processEvents();
    frmMain = nullptr;
}

} // namespace
