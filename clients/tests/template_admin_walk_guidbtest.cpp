// The walk of an administrator of bxClients through template administration: a template loaded
// from a file, moved to a new folder, its properties and company changed, bound as the default
// bill template of a client group through the chooser of the template manager, and the group's
// bills printed in a pack with it while another group keeps the system's template.
#include "main_window.h"
#include "register_classes.h"

#include "billpacks/bill_pack_dialogs.h"
#include "client_search_fixture.h"
#include "clientcard/client_templates.h"
#include "reports/data/report_store.h"
#include "reports/report_module.h"
#include "reports/report_properties.h"
#include "reports/reports_manager.h"

#include "base/db_connection.h"
#include "report/report_render.h"
#include "session/session.h"
#include "ui/data_frame.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kGroup = 202;      // corporate clients; their bills follow the system's rule
constexpr qint64 kOtherGroup = 203; // keeps the system's rule
const QDate kNovember(2026, 11, 1);

const char kTemplate[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Счёт корпоративному клиенту" version="1.0">
  <page width="210" height="297" left="15" top="12" right="10" bottom="12"/>
  <variable name="bill_id" type="integer">0</variable>
  <dataset name="Bill" params="bill_id">
    <sql>select coalesce(b.bill_number, 'б/н') bill_number from bills b where b.bill_id = :bill_id</sql>
  </dataset>
  <band kind="master" name="Head" height="12" dataset="Bill">
    <text name="Caption" x="0" y="0" w="185" h="9">Корпоративный счёт № [Bill.bill_number]</text>
  </band>
</report>
)";

// Fixture holding the main window, the template module and its own database connection. Messages
// that would be shown to a user are collected in errors, so a test can assert that there were
// none.
class TemplateAdminWalk : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        bvxtest::ActAsAdministrator(db.get());
        // Switches off the delay on a change of the current client, so the walk does not depend on
        // its timing.
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("srch_use_delay"), false);
        RegisterClientsClasses();
        dr = std::make_unique<TDR>();
        dr->EditRight = [] { return true; };
        dr->ShowError = [this](const QString &m) { errors << m; };
        window = std::make_unique<TfrmMain>();
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Both hooks are reached through static functions and hold lambdas that capture locals of
        // the test body. Those locals are gone by now, so the hooks are cleared before the windows
        // are destroyed.
        TDR::OnShowManager() = nullptr;
        TDR::OnShowChooser() = nullptr;
        window.reset();
        dr.reset();
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    std::string Q(const std::string &Sql) { return bvxtest::scalar(db.get(), Sql); }
    // The texts of the pack printed for a group's November documents, with its failures.
    QStringList PrintPack(qint64 Group, QStringList &Failed)
    {
        TfrmBillPack pack(window.get());
        QStringList texts;
        pack.ShowPack = [&](const TrPreparedPages &Pages, const QStringList &F) {
            Failed = F;
            for (int i = 0; i < Pages.Count(); ++i)
                texts << Pages.Page(i).Texts();
        };
        pack.Preload(Group, kNovember);
        pack.acPrintExecute();
        return texts;
    }

    bvxtest::PGconnPtr db;
    std::unique_ptr<TDR> dr;
    std::unique_ptr<TfrmMain> window;
    QStringList errors;
};

TEST_F(TemplateAdminWalk, AMovedAndEditedTemplateBoundToAGroupPrintsItsBills)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Счёт корпоративному клиенту.xml"));
    {
        // The inner block ends the life of the QFile, which flushes and closes it before the
        // import reads the same path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kTemplate);
    }
    // The manager from the report menu: the file loaded, a new folder, the template dragged into
    // it, then its properties.
    QAction *managerAction = window->findChild<QMenu *>(QStringLiteral("smiReports"))->findChild<QAction *>("acReportsManager");
    ASSERT_TRUE(managerAction);
    qint64 report = 0, folder = 0;
    // The hook plays the administrator: it runs when the manager is to be shown, with the dialogs'
    // answers supplied by lambdas. It fills report and folder, which the rest of the test uses
    // after trigger returns.
    TDR::OnShowManager() = [&](TfrmReportsManager *m) {
        m->ShowError = [this](const QString &M) { errors << M; };
        // The import is agreed to only if the details shown for confirmation mention bill_number,
        // so the confirmation text is tested along with the import.
        m->ConfirmImport = [](const QString &Details) { return Details.contains(QStringLiteral("bill_number")); };
        m->Confirm = [](const QString &) { return true; };
        m->AskText = [](const QString &, const QString &) { return QStringLiteral("Корпоративные клиенты"); };
        // A failed ASSERT inside the lambda leaves the lambda and not the test, which is why
        // report is asserted again after the trigger.
        ASSERT_TRUE(m->ImportReportFiles({file}));
        report = m->CurrentReportID();
        ASSERT_GT(report, 0);
        m->SetCurrentGroup(0);
        m->CreateFolder();
        // With no such folder the coalesce yields 0, so stoll still gets a number and the next
        // assertion reports the failure.
        folder = std::stoll(Q("select coalesce(max(report_group_id), 0) from report_groups where name = 'Корпоративные клиенты'"));
        ASSERT_GT(folder, 0);
        ASSERT_TRUE(m->Drop({TReportNode{TReportNode::Templates, 1, report, 0}},
                            TReportNode{TReportNode::Folders, 3, folder, 0}, false));
        // The template now lives in the new folder, so the folder is made current before the
        // template is selected.
        m->SetCurrentGroup(folder);
        m->SetCurrentReport(report);
        // Stands in for running the properties dialog. Returning the dialog's result makes
        // TemplateProperties fail if accept was refused.
        m->ShowProperties = [](TfrmReport &D) {
            D.edName->setText(QStringLiteral("Счёт корпоративный"));
            D.cmbState->setCurrentIndex(D.cmbState->findData(QStringLiteral("A")));
            D.memRemark->setPlainText(QStringLiteral("Для клиентов с договорами на юрлицо"));
            D.cbCompany->setCurrentIndex(D.cbCompany->findData(qint64(201)));
            D.cbCompanyInfo->setCurrentIndex(D.cbCompanyInfo->findData(qint64(201)));
            D.accept();
            return D.result() == QDialog::Accepted;
        };
        EXPECT_TRUE(m->TemplateProperties());
        m->close();
    };
    managerAction->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_GT(report, 0);
    const std::string id = std::to_string(report);
    // One string checks five columns at once. In SQL a null in any part makes the whole
    // concatenation null, so a column left unset fails the comparison too.
    EXPECT_EQ(Q("select report_group_id || ':' || name || ':' || state_ch || ':' || company_id || ':' || company_info_id "
                "from reports where report_id = " + id),
              std::to_string(folder) + ":Счёт корпоративный:A:201:201");

    // The client group's default bill template: a new rule, its template chosen in the manager.
    QWidget host;
    host.resize(900, 380);
    auto *templates = new TframeClientTemplates(&host);
    TswDataFrame::PlaceOn(templates, &host);
    templates->Init();
    templates->SetMode(tmClientGroup);
    templates->SetId(kGroup);
    templates->Open();
    host.show();
    QApplication::processEvents();
    bool chosenInManager = false;
    // The manager opens here as a chooser. SelectMode is recorded to prove that, and returning
    // true stands for the user confirming the template.
    TDR::OnShowChooser() = [&](TfrmReportsManager *m) {
        chosenInManager = m->SelectMode();
        m->SetCurrentReport(report);
        return true;
    };
    bool stayed = false;
    // The editor is a local dialog run modally, so its input is queued on a zero timer that fires
    // inside ShowModal.
    templates->frameDocs->ShowEditor = [&](TbuDataContainer *C, TbuRecord R) {
        TfrmSelectClientDocNew e(nullptr);
        e.Preload(C, R);
        QTimer::singleShot(0, &e, [&] {
            e.cbDocPrintTypes->setCurrentIndex(e.cbDocPrintTypes->findText(QStringLiteral("Счёт")));
            e.btnSelectFRReport->click();
            e.deBegin->setDate(QDate(2026, 1, 1));
            e.btnOk->click();
            // Queued after the click on OK to look at the result. A dialog still visible then has
            // refused the input; stayed records it and Cancel ends the modal loop, so the test
            // fails instead of hanging.
            QTimer::singleShot(0, &e, [&] {
                if (e.isVisible()) {
                    stayed = true;
                    e.btnCancel->click();
                }
            });
        });
        return e.ShowModal();
    };
    templates->frameDocs->acNewExecute();
    EXPECT_TRUE(chosenInManager);
    EXPECT_FALSE(stayed);
    EXPECT_EQ(Q("select count(*) from client_docs where doc_print_code = 'BILL' and client_group_id = " + std::to_string(kGroup) +
                " and report_id = " + id),
              "1");

    // The group's November bills print with it; another group's still with the system's.
    QStringList failed;
    const QStringList texts = PrintPack(kGroup, failed);
    EXPECT_TRUE(failed.isEmpty()) << failed.join(u'\n').toStdString();
    ASSERT_FALSE(texts.isEmpty());
    // The template has a single text, so what was collected from the group's pages must begin with
    // its caption and the start of the bill number.
    for (const QString &t : texts)
        EXPECT_TRUE(t.startsWith(QStringLiteral("Корпоративный счёт № Б-"))) << t.toStdString();
    const QStringList others = PrintPack(kOtherGroup, failed);
    // Checked first, because an empty list would pass the next check without proving anything.
    EXPECT_FALSE(others.isEmpty());
    EXPECT_FALSE(others.join(u'|').contains(QStringLiteral("Корпоративный счёт")));
}

} // namespace
