// One demo report run from the report menu of every program that carries the report module gives
// the same PDF: each program's session (its application and so its catalogue) with the report
// module over it, the demo act placed in every program's templates, printed to a PDF file from the
// program's main report menu; the pages, drawn by pdftoppm, are compared pixel by pixel.

#include "reports/report_module.h"
#include "reports/data/report_store.h"

#include "base/db_connection.h"
#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/metadata_source.h"
#include "session/global_params.h"
#include "session/session.h"
#include "test_connection.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// A program's session as its data module opens it: the demo administrator, its application.
class ProgramSession : public TBrovix3Connection
{
public:
    // Program goes to the base constructor and Application becomes the session's application name.
    // The test takes both from the same row of kPrograms, so they always match.
    ProgramSession(const QString &Program, const QString &Application) : TBrovix3Connection({Program})
    {
        auto c = bvxtest::makeIdleConn();
        c->SetUser(QStringLiteral("petrov"));
        c->SetPassword(QStringLiteral("Petrov2026"));
        c->Connect();
        // The session owns the connection from here on and c is empty.
        SetConnection(std::move(c), QString(), crConnected);
        SetApplicationName(Application);
        TMetadataSourceOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        options.ResourceName = QStringLiteral("BROVIX_MODULES_XMB");
        FDoc = LoadMetadataDocument(options);
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        TbvxGlobalParams::Reset();
    }
    // Rolls back whatever is still uncommitted, so work done in one program's session is lost
    // unless it was committed explicitly.
    ~ProgramSession() override
    {
        if (DB() && DB()->Connected() && DB()->InTransaction())
            DB()->Rollback();
    }

private:
    std::unique_ptr<TbuXMLDocument> FDoc;
};

struct TProgram
{
    const char *Program, *Application;
};

// Every program but the administrator's carries the report module (bxClients ... bxWinService).
const TProgram kPrograms[] = {
    {"bxClients", "Brovix3.Clients"}, {"bxPos", "Brovix3.POS"},         {"bxBilling", "Brovix3.Billing"},
    {"bxBill", "Brovix3.Bill"},       {"bxTrafora", "Brovix3.Trafora"}, {"bxContact", "Brovix3.Contact"},
    {"bxWinService", "Brovix3.WinService"},
};

// Differs from the name of the demo act it is copied from, so the menu search finds the copy and
// not the original.
const QString kName = QStringLiteral("Акт для сверки программ");

// Searches depth first and returns the first match. An item's own text is compared before its
// submenu is entered, and null means that nothing matched at any level.
QAction *FindItem(QMenu *Menu, const QString &Text)
{
    for (QAction *a : Menu->actions()) {
        if (a->text() == Text)
            return a;
        if (a->menu())
            if (QAction *inner = FindItem(a->menu(), Text))
                return inner;
    }
    return nullptr;
}

// The pages of a PDF as pdftoppm draws them.
QList<QImage> Pages(const QString &Pdf, const QString &Folder)
{
    // The folder must exist beforehand, because pdftoppm doesn't create the directory in its
    // output prefix.
    QDir().mkpath(Folder);
    QProcess p;
    // Draws at 60 dots per inch, which keeps the pixel comparison small: an A4 page comes to
    // roughly 496 by 702 pixels.
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), Pdf,
                                         Folder + QStringLiteral("/page")});
    p.waitForFinished(60000);
    QList<QImage> pages;
    // Sorting by name gives the page order, since pdftoppm pads page numbers with zeros to equal
    // width. If the tool produced nothing the list is empty, which the test checks for.
    const QStringList files = QDir(Folder).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString &f : files)
        pages << QImage(Folder + QLatin1Char('/') + f).convertToFormat(QImage::Format_RGB32);
    return pages;
}

// Works in two stages: the act is first stored and committed once for each program, then each
// program in turn opens a session, prints it from its menu and has its pages compared with those
// of the first program.
TEST(ReportPrograms, OneDemoReportGivesTheSamePdfFromEveryProgramsReportMenu)
{
    // Without the tool no pages could be drawn, so the test stops here with the package name
    // before it writes any templates.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) << "poppler-utils";
    QTemporaryDir out;
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    // The demo act for one client, as a template of every program's own catalogue.
    {
        auto owner = bvxtest::makeConn();
        const qint64 client = owner->Select(QStringLiteral("select client_id from clients where export_code = 'EX-2001'"),
                                            QVariantList()).toLongLong();
        ASSERT_GT(client, 0);
        QByteArray act = owner->Select(QStringLiteral("select rawdata from reports where name = 'Акт оказанных услуг'"),
                                       QVariantList()).toByteArray();
        // The replacement that follows does nothing if the text isn't found, so its exact form is
        // checked first. For a client with id 57, ">0<" becomes ">57<" and the act opens for that
        // client.
        ASSERT_TRUE(act.contains("<variable name=\"ClientID\" type=\"integer\">0</variable>"));
        act.replace("<variable name=\"ClientID\" type=\"integer\">0</variable>",
                    "<variable name=\"ClientID\" type=\"integer\">" + QByteArray::number(client) + "</variable>");
        act.replace("name=\"Акт оказанных услуг\"", "name=\"" + kName.toUtf8() + "\"");
        // This session provides the current connection that the store calls and the Commit below
        // work through.
        ProgramSession admin(QStringLiteral("bxClients"), QStringLiteral("Brovix3.Clients"));
        for (const TProgram &p : kPrograms) {
            const qint64 app = TReportStore::ApplicationID(QString::fromLatin1(p.Application));
            ASSERT_GT(app, 0) << p.Application;
            const qint64 id = TReportStore::CreateReport(app, 0, kName, QString());
            TReportStore::SaveTemplate(id, act, QStringLiteral("1.0"));
        }
        // Needed before the block ends: the session's destructor rolls back open work, and the
        // later sessions use connections of their own that see only committed rows.
        CurrentDBConnection()->Commit();
    }

    QString clientName;
    {
        auto owner = bvxtest::makeConn();
        clientName = owner->Select(QStringLiteral("select name from clients where export_code = 'EX-2001'"), QVariantList()).toString();
    }
    QList<QImage> first;
    QString firstProgram;
    for (const TProgram &p : kPrograms) {
        SCOPED_TRACE(p.Program);
        // A new session for each pass, declared before the report object so that it is destroyed
        // after it.
        ProgramSession session(QString::fromLatin1(p.Program), QString::fromLatin1(p.Application));
        QStringList errors;
        TDR dr;
        dr.ShowError = [&](const QString &m) { errors << m; };
        QWidget main;
        // Declared after its parent widget, so it is destroyed first and takes itself off the
        // parent's list of children before that widget goes.
        QMenu reports(QStringLiteral("Отчеты"), &main);
        dr.SetReportsMainMenu(&reports);
        QAction *item = FindItem(&reports, kName);
        ASSERT_TRUE(item) << "the program's report menu offers the template";
        const QString pdf = out.filePath(QString::fromLatin1(p.Program) + QStringLiteral(".pdf"));
        bool printed = false;
        // Stands in for the user at the preview window: it supplies the printer, triggers the
        // print action and closes the window.
        TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
            // Replaces the printer choice. Returning true accepts a printer already set to write a
            // PDF into this program's file.
            w->AskPrinter = [&](QPrinter &printer) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
                return true;
            };
            w->Preview()->ToolBar()->findChild<QAction *>("acPrint")->trigger();
            printed = true;
            w->close();
        };
        item->trigger();
        // Cleared before the assertion below, which may leave the test, because the hook refers to
        // locals of this pass.
        TDR::OnShowPreview() = nullptr;
        // The hook must have run inside trigger(); if no preview opened, there is no file to
        // compare.
        ASSERT_TRUE(printed);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        // Each program gets a folder of its own, so the search for page files can't pick up
        // another program's pages.
        const QList<QImage> pages = Pages(pdf, out.filePath(QString::fromLatin1(p.Program)));
        ASSERT_FALSE(pages.isEmpty());
        // The first program's pages become the reference and skip the comparison. With the table
        // above, bxClients sets the reference and the other six are held against it.
        if (first.isEmpty()) {
            first = pages;
            firstProgram = QString::fromLatin1(p.Program);
            // The act of that client, not an empty page.
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
            text.waitForFinished(60000);
            // Both sides have their whitespace collapsed, so a client name broken over two lines
            // still matches.
            EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).simplified().contains(clientName.simplified()))
                << clientName.toStdString();
            // Counts the pixels darker than middle grey on the first page. Blank pages would be
            // equal in every program, so the reference has to show more than 500 of them.
            int dark = 0;
            for (int y = 0; y < first[0].height(); ++y)
                for (int x = 0; x < first[0].width(); ++x)
                    dark += qGray(first[0].pixel(x, y)) < 128;
            EXPECT_GT(dark, 500);
            continue;
        }
        // The counts must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(pages.size(), first.size()) << "pages against " << firstProgram.toStdString();
        // Compares whole images and goes on after a mismatch, so one run reports each page that
        // differs.
        for (qsizetype i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(pages[i] == first[i]) << "page " << i + 1 << " differs from " << firstProgram.toStdString() << "'s";
    }
}

} // namespace
