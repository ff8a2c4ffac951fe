// The client's report menu of the clients main window over the demo database: the templates
// linked to the client list, and the client card of the current client in the preview; the
// whole road of a user: preview, print to a PDF file, exports to .xlsx and PNG, then the
// template manager, the designer moving a field and saving it to the database.
#include "main_window.h"
#include "register_classes.h"

#include "clientcard/client_list_frame.h"
#include "client_search_fixture.h"
#include "reports/report_module.h"
#include "reports/reports_manager.h"
#include "sheet/sheet_reader.h"
#include "shots.h"
#include "test_connection.h"

#include "base/db_connection.h"
#include "session/session.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Drives the main window's report menus against the demo database and checks what comes out: page
// texts, a PDF, a spreadsheet, an image and a saved template. SetUp creates the report module
// before the window, and TearDown releases them in reverse. The tests put callbacks into the
// static TDR hooks, so that triggering a menu action runs the checks inside the preview, manager
// or designer window it opens; each callback closes the window it was given. Messages passed to
// ShowError collect in errors, which both tests expect to be empty at the end.
class ClientReportMenu : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked for here before a window is built over the database.
        if (HasFatalFailure())
            return;
        // Written before the window exists, so whatever reads this setting during construction
        // already finds it off.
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
        // The hooks are static and outlive the test, while the lambdas in them hold references to
        // the test's locals. One left set would refer to variables that are gone.
        TDR::OnShowPreview() = nullptr;
        TDR::OnShowManager() = nullptr;
        TDR::OnShowDesigner() = nullptr;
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
    // The lists are compared element by element, so this fixes the order of the items as well as
    // their names.
    EXPECT_EQ(items, QStringList({"Акт оказанных услуг", "Карточка клиента", "Счёт на оплату"}));

    const qint64 client = CurrentDBConnection()->Select(QStringLiteral("select client_id from clients where export_code = 'EX-2001'"),
                                                        QVariantList()).toLongLong();
    auto *list = qobject_cast<TframeClientList *>(window->frameClientList);
    ASSERT_TRUE(list);
    list->GoToClient(client, true);
    QApplication::processEvents();
    // Stays empty if the preview never opens, so the last check fails in that case too.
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

// Compares the whole text, case included, and returns the first match in menu order. Without a
// match it returns nullptr, which callers have to check before they trigger it.
QAction *ActionNamed(QMenu *Menu, const QString &Text)
{
    for (QAction *a : Menu->actions())
        if (a->text() == Text)
            return a;
    return nullptr;
}

// Has pdftotext write to standard output and collapses each run of whitespace to one space, so a
// phrase padded by -layout can still be found: "Итого   по  счетам" becomes "Итого по счетам". If
// the tool is not installed the result is empty, and a search in it fails.
QString PdfText(const QString &File)
{
    QProcess p;
    p.start("pdftotext", {"-layout", File, "-"});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

TEST_F(ClientReportMenu, AUserPrintsExportsAndRedesignsTheClientCard)
{
    // Answers yes to the edit right for the whole test, since its second half changes a template.
    dr->EditRight = [] { return true; };
    dr->SetReportsMainMenu(window->findChild<QMenu *>(QStringLiteral("smiReports")));
    const qint64 client = DemoClient("EX-2001");
    const QString clientName = CurrentDBConnection()->Select(QStringLiteral("select name from clients where client_id = :1"),
                                                             QVariantList{client}).toString();
    auto *list = qobject_cast<TframeClientList *>(window->frameClientList);
    ASSERT_TRUE(list);
    list->GoToClient(client, true);
    QApplication::processEvents();

    // The client's report menu: the client card into the preview, printed and exported there.
    auto *menu = window->findChild<QMenu *>(QStringLiteral("smiClientReports"));
    ASSERT_TRUE(menu);
    QAction *card = ActionNamed(menu, "Карточка клиента");
    ASSERT_TRUE(card);
    QTemporaryDir out;
    // A hook that is never called checks nothing, and an ASSERT inside a lambda leaves only the
    // lambda. The flag proves after the trigger that the checks were reached.
    bool previewed = false;
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        previewed = true;
        TrPreviewWidget *p = w->Preview();
        ASSERT_EQ(p->Pages().Count(), 1);
        EXPECT_TRUE(p->Pages().Page(0).Texts().contains(clientName)) << p->Pages().Page(0).Texts().join('|').toStdString();
        const QString pdf = out.filePath("card.pdf");
        // Takes the place of the user's choice of printer: it turns the printer into a PDF writer
        // with a known file name, and true lets the printing go on.
        w->AskPrinter = [&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        p->ToolBar()->findChild<QAction *>("acPrint")->trigger();
        // The text after << is evaluated only on failure, so the second run of pdftotext costs
        // nothing when the check passes.
        EXPECT_TRUE(PdfText(pdf).contains("Итого по счетам")) << PdfText(pdf).toStdString();
        for (const char *cls : {"TrXlsxExport", "TrPngExport"}) {
            // Extension brings its own dot: "card" plus ".xlsx" gives the card.xlsx that is read
            // back below.
            const QString file = out.filePath(QStringLiteral("card") + ExportFilterByClassName(cls).Extension);
            // The lambda refers to this round's file, so it is set anew before each export is
            // triggered.
            w->AskFileName = [&](const TrExportFilter &) { return file; };
            w->findChild<QAction *>(QStringLiteral("acExport_") + cls)->trigger();
        }
        QFile xlsx(out.filePath("card.xlsx"));
        ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
        QStringList cells;
        for (const QStringList &row : ReadSheet(xlsx.readAll(), 0))
            cells << row;
        EXPECT_TRUE(cells.contains(clientName)) << cells.join('|').toStdString();
        const QImage png(out.filePath("card.png"));
        EXPECT_FALSE(png.isNull());
        // A4 is 210 mm wide, which at 150 dpi makes 210 / 25.4 * 150 = 1240 pixels. At a screen's
        // 96 dpi it would be 794, so the limit of 1000 tells the two apart.
        EXPECT_GT(png.width(), 1000); // an A4 page at the export's 150 dpi
        w->close();
    };
    card->trigger();
    EXPECT_TRUE(previewed);

    // The template manager from the main report menu, the card opened in the designer, a field
    // moved 10 mm to the left and saved to the database.
    QAction *manager = window->findChild<QMenu *>(QStringLiteral("smiReports"))->findChild<QAction *>("acReportsManager");
    ASSERT_TRUE(manager);
    // The menu action carries the report_id of its template. The same number selects the report in
    // the manager and finds the saved row at the end.
    const qint64 cardID = card->data().toLongLong();
    QPointF before;
    bool designed = false;
    TDR::OnShowManager() = [&](TfrmReportsManager *m) {
        m->SetCurrentReport(cardID);
        ASSERT_EQ(m->CurrentReportID(), cardID);
        // Set from inside the manager's hook, because it must be in place before acEditReportForm
        // is triggered below.
        TDR::OnShowDesigner() = [&](TrDesigner *d) {
            designed = true;
            d->show();
            TrDesignCanvas *canvas = d->Canvas();
            const double k = canvas->DotsPerMm();
            // ObjectPos gives the object's corner, and 3 pixels further in both directions the
            // press lands inside it. Object 1 is taken by its index; the check of edName below
            // confirms that it is ClientName.
            const QPointF at = canvas->ObjectPos("ClientBand", 1) + QPointF(3, 3);
            before = at;
            QTest::mousePress(canvas, Qt::LeftButton, {}, at.toPoint());
            // Built by hand to describe a drag: no button changes in this event (NoButton), but
            // the left one is held. The distance is in pixels, so 10 mm become 10 * k.
            QMouseEvent move(QEvent::MouseMove, at + QPointF(-10 * k, 0), canvas->mapToGlobal(at + QPointF(-10 * k, 0)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
            QTest::mouseRelease(canvas, Qt::LeftButton, {}, (at + QPointF(-10 * k, 0)).toPoint());
            EXPECT_EQ(d->findChild<QLineEdit *>("edName")->text(), "ClientName");
            d->findChild<QPushButton *>("btnSave")->click();
            EXPECT_FALSE(d->Modified());
            d->close();
        };
        m->findChild<QAction *>("acEditReportForm")->trigger();
        m->close();
    };
    manager->trigger();
    EXPECT_TRUE(designed);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Committed: another connection reads the moved field.
    auto other = bvxtest::makeConn();
    const TrTemplate saved = TrTemplate::FromXml(
        other->Select(QStringLiteral("select rawdata from reports where report_id = :1"), QVariantList{cardID}).toByteArray());
    // FindObject hands out a pointer that can modify the object, so it is called on a copy that is
    // not const.
    TrTemplate copy = saved;
    TrObject *name = copy.FindObject("ClientName");
    ASSERT_TRUE(name);
    // The press and release points are rounded to whole pixels, so the result may miss 35 by a
    // fraction of a millimetre: 34.5 and 35.5 pass, 36 does not.
    EXPECT_NEAR(name->Rect.x(), 35, 0.51);
}

} // namespace
