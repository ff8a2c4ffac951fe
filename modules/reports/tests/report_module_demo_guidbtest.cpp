// The report module of the clients program over the demo data, logged in as the demo
// administrator: the client's report menu, the client card in the preview, print to a PDF file,
// exports to .xlsx and PNG, the designer moving a field and saving it to the database, and the
// template cache trusted by content only.

#include "reports/report_module.h"
#include "reports/reports_manager.h"

#include "base/db_connection.h"
#include "base/ora_connection.h"
#include "containers/metadata_source.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "qt_printers.h"
#include "session/global_params.h"
#include "session/session.h"
#include "shots.h"
#include "test_connection.h"
#include "ui/form_layout.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The demo administrator's session with the modules' metadata.
class AdminSession : public TBrovix3Connection
{
public:
    AdminSession() : TBrovix3Connection({QStringLiteral("bxClients")})
    {
        auto c = bvxtest::makeIdleConn();
        c->SetUser(QStringLiteral("petrov"));
        c->SetPassword(QStringLiteral("Petrov2026"));
        c->Connect();
        SetConnection(std::move(c), QString(), crConnected);
        SetApplicationName(QStringLiteral("Brovix3.Clients"));
        TMetadataSourceOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        options.ResourceName = QStringLiteral("BROVIX_MODULES_XMB");
        FDoc = LoadMetadataDocument(options);
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        TbvxGlobalParams::Reset();
    }
    ~AdminSession() override
    {
        if (DB() && DB()->Connected() && DB()->InTransaction())
            DB()->Rollback();
    }

private:
    std::unique_ptr<TbuXMLDocument> FDoc;
};

class ReportModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        dr.EditRight = [] { return true; };
        dr.ShowError = [this](const QString &m) { errors << m; };
        client = CurrentDBConnection()->Select(QStringLiteral("select client_id from clients where export_code = 'EX-2001'"),
                                               QVariantList()).toLongLong();
        clientName = CurrentDBConnection()->Select(QStringLiteral("select name from clients where client_id = :1"),
                                                   QVariantList{client}).toString();
    }
    void TearDown() override
    {
        TDR::OnShowPreview() = nullptr;
        TDR::OnShowDesigner() = nullptr;
    }
    qint64 CardID()
    {
        for (const TReportRow &r : dr.Reports())
            if (r.Name == "Карточка клиента")
                return r.ReportID;
        return 0;
    }
    static QString PdfText(const QString &File)
    {
        QProcess p;
        p.start("pdftotext", {"-layout", File, "-"});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QTemporaryDir cache;
    AdminSession session;
    TDR dr;
    QStringList errors;
    qint64 client = 0;
    QString clientName;
};

TEST_F(ReportModule, TheClientsMenuRunsTheCardIntoThePreviewPrintsAndExportsItShot)
{
    QWidget main;
    QMenu reports(QStringLiteral("Отчеты"), &main);
    QMenu *linked = new QMenu(QStringLiteral("Отчёты по клиенту"), &reports);
    reports.addMenu(linked);
    dr.LinkMenuWith(linked, "clients", QString(), [this](TrEngine &E) { E.SetVariable("ClientID", client); });
    dr.SetReportsMainMenu(&reports);
    QStringList items;
    for (QAction *a : linked->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({"Акт оказанных услуг", "Карточка клиента", "Счёт на оплату"}));
    // The main menu keeps the linked submenu and shows the folders below it.
    QStringList top;
    for (QAction *a : reports.actions())
        if (!a->isSeparator())
            top << a->text();
    EXPECT_EQ(top, QStringList({"Отчёты по клиенту", "Настроить отчёты...", "Обновить список отчётов", "Клиенты"}));

    QTemporaryDir out;
    bool shown = false;
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        shown = true;
        TrPreviewWidget *p = w->Preview();
        ASSERT_EQ(p->Pages().Count(), 1);
        const QStringList texts = p->Pages().Page(0).Texts();
        EXPECT_TRUE(texts.contains(clientName)) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains("Итого по счетам"));
        // Print to a PDF file, as a printer the user picks.
        const QString pdf = out.filePath("card.pdf");
        w->AskPrinter = [&](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        p->ToolBar()->findChild<QAction *>("acPrint")->trigger();
        const QString printed = PdfText(pdf).simplified();
        EXPECT_TRUE(printed.contains(clientName.simplified().section(' ', -1))) << printed.toStdString();
        EXPECT_TRUE(printed.contains("Итого по счетам"));
        // Exports by the filters of the preview's menu.
        for (const char *cls : {"TrXlsxExport", "TrPngExport"}) {
            const TrExportFilter &f = ExportFilterByClassName(cls);
            const QString file = out.filePath(QStringLiteral("card") + f.Extension);
            w->AskFileName = [&](const TrExportFilter &) { return file; };
            w->findChild<QAction *>(QStringLiteral("acExport_") + cls)->trigger();
            EXPECT_TRUE(QFile::exists(file)) << cls;
        }
        EXPECT_FALSE(QImage(out.filePath("card.png")).isNull());
        w->resize(900, 800);
        w->show();
        p->SetZoom(0.75);
        bvxtest::SaveShot(w, "report_preview");
        w->close();
    };
    for (QAction *a : linked->actions())
        if (a->text() == "Карточка клиента")
            a->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The zoom a preview closed with opens the next one.
    EXPECT_EQ(TrPreviewWindow::LastZoom(), 0.75);
}

TEST_F(ReportModule, TheDesignerMovesAFieldAndSavesItToTheDatabaseShot)
{
    const qint64 id = CardID();
    ASSERT_GT(id, 0);
    TDR::OnShowDesigner() = [&](TrDesigner *d) {
        d->show();
        TrDesignCanvas *canvas = d->Canvas();
        const QPointF at = canvas->ObjectPos("ClientBand", 1) + QPointF(3, 3);
        const double k = canvas->DotsPerMm();
        QTest::mousePress(canvas, Qt::LeftButton, {}, at.toPoint());
        EXPECT_EQ(canvas->SelectedObject(), 1) << at.x() << " " << at.y() << " " << k;
        QMouseEvent move(QEvent::MouseMove, at + QPointF(-10 * k, 0), canvas->mapToGlobal(at + QPointF(-10 * k, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, (at + QPointF(-10 * k, 0)).toPoint());
        EXPECT_TRUE(d->Modified());
        EXPECT_EQ(d->findChild<QLineEdit *>("edName")->text(), "ClientName");
        bvxtest::SaveShot(d, "report_designer");
        d->findChild<QPushButton *>("btnSave")->click();
        EXPECT_FALSE(d->Modified());
        d->close();
    };
    dr.DesignReport(nullptr, id);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The database holds the moved field (committed: another connection sees it).
    auto other = bvxtest::makeConn();
    const QByteArray bytes = other->Select(QStringLiteral("select rawdata from reports where report_id = :1"), QVariantList{id}).toByteArray();
    TrTemplate saved = TrTemplate::FromXml(bytes);
    TrObject *name = saved.FindObject("ClientName");
    ASSERT_TRUE(name);
    EXPECT_NEAR(name->Rect.x(), 35, 0.51);
    // A read-only opening cannot save.
    dr.EditRight = [] { return false; };
    TDR::OnShowDesigner() = [&](TrDesigner *d) {
        EXPECT_TRUE(d->windowTitle().endsWith(" - (Только для чтения)"));
        EXPECT_FALSE(d->findChild<QPushButton *>("btnSave")->isEnabled());
        EXPECT_FALSE(d->Save());
        d->close();
    };
    dr.DesignReport(nullptr, id);
}

TEST_F(ReportModule, ProgressReachesTheSessionsEventHandler)
{
    QStringList events;
    session.OnEvent = [&](TbuDBConnection *, const TEventInfo &info) {
        if (info.EventType == evQuery && (info.Mode == emMessage || info.Mode == emAfter))
            events << QString::number(int(info.Mode)) + ":" + info.Query;
    };
    dr.Params().CurrentRecord = {{"client_id", client}};
    TrPreparedPages pages;
    ASSERT_TRUE(dr.PrepareReport(CardID(), pages));
    session.OnEvent = nullptr;
    EXPECT_EQ(events.filter("Формируется страница 1").size(), 1) << events.join('|').toStdString();
    EXPECT_EQ(events.last(), QString::number(int(emAfter)) + ":");
}

TEST_F(ReportModule, TheCacheServesOnlyBytesWithTheRowsHash)
{
    const qint64 id = CardID();
    const TrTemplate first = dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "database");
    dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "cache");
    // A planted or stale copy is not trusted: the bytes come from the database again.
    QString path;
    TReportRow row;
    ASSERT_TRUE(TReportStore::FindReport(id, row));
    ASSERT_TRUE(FindCachedFile("reports", QStringLiteral("%1.xml").arg(id), row.RawHash, path));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(R"(<report name="Подмена"><script>evil()</script></report>)");
    }
    const TrTemplate again = dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "database");
    EXPECT_EQ(again.Name, first.Name);
    EXPECT_TRUE(again.Script.isEmpty());
    EXPECT_THROW(dr.LoadReportForm(-7), EbvxException);
}

} // namespace

namespace {

TEST_F(ReportModule, TheManagerShowsTheTreesCopiesATemplateThroughAFileAndImportsOnlyWhatTheUserSawShot)
{
    TfrmReportsManager m(&dr);
    // The folder tree: the top node, "Клиенты" and "Документы" under it.
    ASSERT_EQ(m.Folders()->topLevelItemCount(), 1);
    QTreeWidgetItem *clients = m.Folders()->topLevelItem(0)->child(0);
    ASSERT_TRUE(clients);
    EXPECT_EQ(clients->text(0), "Клиенты");
    EXPECT_EQ(clients->child(0)->text(0), "Документы");
    m.Folders()->setCurrentItem(clients);
    ASSERT_EQ(m.Templates()->topLevelItemCount(), 1);
    EXPECT_EQ(m.Templates()->topLevelItem(0)->text(0), "Карточка клиента");
    ASSERT_EQ(m.Links()->topLevelItemCount(), 1);
    EXPECT_EQ(m.Links()->topLevelItem(0)->text(0), "clients");
    EXPECT_EQ(m.Links()->topLevelItem(0)->childCount(), 3);
    m.show();
    bvxtest::SaveShot(&m, "report_manager");

    // Save the card to a file and load it back as a new template, after seeing its queries.
    QTemporaryDir dir;
    const QString file = dir.filePath("card.xml");
    m.AskFile = [&](bool) { return file; };
    ASSERT_TRUE(m.SaveToFile());
    QString shownDetails;
    m.ConfirmImport = [&](const QString &details) {
        shownDetails = details;
        return false;
    };
    const int before = int(dr.Reports().size());
    EXPECT_FALSE(m.LoadFromFile());
    EXPECT_TRUE(shownDetails.contains("from clients c")) << shownDetails.toStdString();
    EXPECT_EQ(dr.Reports().size(), before);
    m.ConfirmImport = [](const QString &) { return true; };
    ASSERT_TRUE(m.LoadFromFile());
    EXPECT_EQ(dr.Reports().size(), before + 1);
    const qint64 copy = m.CurrentReportID();
    EXPECT_EQ(dr.LoadReportForm(copy).ToXml(), dr.LoadReportForm(CardID()).ToXml());
    m.DeleteTemplate();
    EXPECT_EQ(dr.Reports().size(), before);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Without the right to edit templates nothing is loaded from a file.
    dr.EditRight = [] { return false; };
    EXPECT_FALSE(m.LoadFromFile());
    m.close();
}

} // namespace
