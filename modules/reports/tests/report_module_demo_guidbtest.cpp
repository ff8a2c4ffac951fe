// The report module of the clients program over the demo data, logged in as the demo
// administrator: the client's report menu, the client card in the preview, print to a PDF file,
// exports to .xlsx and PNG, the designer moving a field and saving it to the database, and the
// template cache trusted by content only.

#include "reports/report_module.h"
#include "report/report_engine.h"
#include "reports/reports_manager.h"
#include "reports/report_properties.h"

#include "clientcard/data/report_lookups.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include "base/db_connection.h"
#include "base/in_words.h"
#include "base/ora_connection.h"
#include "containers/metadata_source.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "qt_printers.h"
#include "session/global_params.h"
#include "session/session.h"
#include "private_home.h"
#include "shots.h"
#include "base/global_config.h"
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
#include <QTemporaryFile>
#include <QTest>
#include <QToolBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QDir>
#include <QMimeData>
#include <QDragMoveEvent>

#include "report/report_dialog.h"
#include "reportui/report_dialog_form.h"
#include "reports/report_params_script.h"

#include <QJSEngine>

#include <QComboBox>
#include <QLineEdit>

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
        // The clients and companies the scripts and the properties read, as a program with
        // clients has them.
        InstallReportClientLookups();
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

    // Each test renames, moves and deletes the same demo templates: it begins from the template.
    bvxtest::FreshTestDatabase fresh;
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

TEST_F(ReportModule, ACacheThatCannotBeWrittenNeverFailsALoadAndStaysOffForTheRun)
{
    // Both cache places lie below a plain file: nothing can be created there.
    QTemporaryFile blocker;
    ASSERT_TRUE(blocker.open());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocker.fileName()));
    qputenv("TMPDIR", QFile::encodeName(blocker.fileName()));
    const qint64 id = CardID();
    EXPECT_NO_THROW(dr.LoadReportForm(id));
    EXPECT_FALSE(dr.CacheEnabled());
    // The places are fine again, but the cache stays off: the database serves every load.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    qputenv("TMPDIR", oldTmp);
    dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "database");
    EXPECT_FALSE(QDir(cache.path()).exists("Korvald"));
}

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
    // "..", the sub-folder, then the templates.
    QStringList rows;
    for (int i = 0; i < m.Templates()->topLevelItemCount(); ++i)
        rows << m.Templates()->topLevelItem(i)->text(0);
    EXPECT_EQ(rows, QStringList({"..", "Документы", "Карточка клиента"}));
    m.Templates()->setCurrentItem(m.Templates()->topLevelItem(2));
    qint64 clientsCode = 0;
    for (const TReportCode &c : dr.Codes())
        if (c.ObjCode == "clients")
            clientsCode = c.ObjID;
    QTreeWidgetItem *code = m.FindItem(m.Links(), 3, clientsCode);
    ASSERT_TRUE(code);
    // The object by its name, its code as the hint.
    EXPECT_EQ(code->toolTip(0), "clients");
    for (const TReportCode &c : dr.Codes()) {
        if (c.ObjID == clientsCode) {
            EXPECT_EQ(code->text(0), c.ObjName);
        }
    }
    EXPECT_EQ(code->childCount(), 3);
    m.SetTableView(true);
    m.show();
    bvxtest::SaveShot(&m, "report_manager");
    m.SetTableView(false);

    // Save the card to a file and load it back as a new template, after seeing its queries.
    QTemporaryDir dir;
    const QString file = dir.filePath("Карточка клиента.xml");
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
    // The folder has a template of the file's name: the copy is named by today's date, then
    // numbered.
    m.ConfirmImport = [](const QString &) { return true; };
    // One file goes through the properties dialog, with the name it would get; Cancel stores nothing.
    m.ShowProperties = [](TfrmReport &) { return false; };
    EXPECT_FALSE(m.LoadFromFile());
    EXPECT_EQ(dr.Reports().size(), before);
    QStringList offered;
    m.ShowProperties = [&](TfrmReport &d) {
        offered << d.edName->text();
        d.accept();
        return d.result() == QDialog::Accepted;
    };
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    QList<qint64> copies;
    for (const QString &expected : {QStringLiteral("Карточка клиента [%1]").arg(today), QStringLiteral("Карточка клиента [%1] {2}").arg(today)}) {
        ASSERT_TRUE(m.LoadFromFile());
        copies << m.CurrentReportID();
        EXPECT_EQ(dr.GetReportName(copies.last()), expected);
        EXPECT_EQ(offered.last(), expected);
    }
    EXPECT_EQ(dr.Reports().size(), before + 2);
    EXPECT_EQ(dr.LoadReportForm(copies[0]).ToXml(), dr.LoadReportForm(CardID()).ToXml());
    // Both copies into one folder: the second file takes the current template's id.
    for (qint64 id : copies)
        m.FindItem(m.Templates(), 1, id)->setSelected(true);
    QString info;
    m.ShowInfo = [&](const QString &s) { info = s; };
    m.AskFolder = [&] { return dir.filePath("out/"); };
    QDir().mkpath(dir.filePath("out"));
    ASSERT_EQ(m.SelectedReportIDs().size(), 2);
    // Same names after the unsafe characters are replaced.
    {
        auto owner = bvxtest::makeConn();
        for (qint64 id : copies)
            owner->Execute(QStringLiteral("update reports set name = 'Акт/2026' where report_id = :1"), QVariantList{id}, {});
        owner->Commit();
    }
    dr.Refresh();
    EXPECT_TRUE(m.SaveToFile());
    EXPECT_EQ(info, "Сохранено файлов: 2");
    EXPECT_TRUE(QFile::exists(dir.filePath("out/Акт_2026.xml")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("out/Акт_2026_%1.xml").arg(m.CurrentReportID()))));
    // Both copies at once: one question for the two.
    QStringList asked;
    m.Confirm = [&](const QString &q) {
        asked << q;
        return true;
    };
    m.SetCurrentReport(copies[0]);
    m.FindItem(m.Templates(), 1, copies[1])->setSelected(true);
    m.DeleteReports();
    EXPECT_EQ(asked, QStringList{"Вы действительно хотите удалить выделенные шаблоны?"});
    EXPECT_EQ(dr.Reports().size(), before);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Without the right to edit templates nothing is loaded from a file.
    dr.EditRight = [] { return false; };
    TfrmReportsManager readOnly(&dr);
    readOnly.AskFile = [&](bool) { return file; };
    EXPECT_FALSE(readOnly.LoadFromFile());
    m.close();
}

TEST_F(ReportModule, DragAndDropMovesFoldersAndTemplatesAndLinksTemplatesToCodes)
{
    TfrmReportsManager m(&dr);
    QStringList questions;
    m.Confirm = [&](const QString &q) {
        questions << q;
        return true;
    };
    QStringList infos;
    m.ShowInfo = [&](const QString &s) { infos << s; };
    m.ShowError = [&](const QString &s) { errors << s; };
    qint64 clientsFolder = 0, docsFolder = 0;
    for (const TReportFolder &f : dr.Folders()) {
        if (f.Name == "Клиенты")
            clientsFolder = f.GroupID;
        else if (f.Name == "Документы")
            docsFolder = f.GroupID;
    }
    ASSERT_GT(clientsFolder, 0);
    ASSERT_GT(docsFolder, 0);
    const TReportNode clients{TReportNode::Folders, 3, clientsFolder}, docs{TReportNode::Folders, 3, docsFolder};
    const TReportNode top{TReportNode::Folders, 1, 0};
    // A folder never goes onto itself, below itself or where it lies already.
    EXPECT_FALSE(m.CanDrop(clients, clients));
    EXPECT_FALSE(m.CanDrop(clients, docs));                                  // its own sub-folder
    EXPECT_FALSE(m.CanDrop(docs, clients));                                  // its parent now
    EXPECT_FALSE(m.CanDrop(clients, top));
    EXPECT_TRUE(m.CanDrop(docs, top));
    EXPECT_FALSE(m.CanDrop(clients, {TReportNode::Links, 3, 1}));             // a folder onto a code
    // The server refuses the loop too, whatever a client asks.
    EXPECT_THROW(dr.ChangeCatalogue([&] { TReportStore::MoveGroup(clientsFolder, docsFolder); }), Exception);

    // "Документы" to the top by a drop on the folder tree's top node of the viewport.
    m.show();
    QApplication::processEvents();
    QTreeWidgetItem *docsItem = m.FindItem(m.Folders(), 3, docsFolder);
    QTreeWidgetItem *topItem = m.Folders()->topLevelItem(0);
    m.Folders()->setCurrentItem(docsItem);
    std::unique_ptr<QMimeData> mime(m.Folders()->MimeFor({docsItem}));
    const QPoint at = m.Folders()->visualItemRect(topItem).center();
    ASSERT_EQ(m.Folders()->itemAt(at), topItem);
    EXPECT_TRUE(m.CanDrop(TReportTree::NodeOf(docsItem), TReportTree::NodeOf(topItem)));
    // The drag enters first: it makes the tree the drag's target for the moves and the drop.
    QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m.Folders()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent over(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m.Folders()->viewport(), &over);
    EXPECT_TRUE(over.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m.Folders()->viewport(), &drop);
    QApplication::processEvents();
    EXPECT_EQ(questions, QStringList({"Переместить папку?"}));
    for (const TReportFolder &f : dr.Folders()) {
        if (f.GroupID == docsFolder) {
            EXPECT_EQ(f.ParentID, 0);
        }
    }

    // The card into "Документы", and linked to a code it already has: nothing changes there.
    const qint64 card = CardID();
    const TReportNode cardRow{TReportNode::Templates, 1, card};
    EXPECT_TRUE(m.Drop({cardRow}, docs, false));
    for (const TReportRow &r : dr.Reports()) {
        if (r.ReportID == card) {
            EXPECT_EQ(r.GroupID, docsFolder);
        }
    }
    EXPECT_FALSE(m.CanDrop(cardRow, docs)); // it lies there now
    qint64 clientsCode = 0;
    for (const TReportCode &c : dr.Codes())
        if (c.ObjCode == "clients")
            clientsCode = c.ObjID;
    EXPECT_FALSE(m.Drop({cardRow}, {TReportNode::Links, 3, clientsCode}, false));
    EXPECT_EQ(infos, QStringList({"Связь уже есть"}));
    // Two more codes without the card; the card gets a link to one, then it moves on to the other.
    auto newCode = [&](const QString &Code) {
        dr.ChangeCatalogue([&] { TReportStore::LinkReport(card, dr.ApplicationID(), Code); });
        qint64 obj = 0;
        for (const TReportCode &c : dr.Codes())
            if (c.ObjCode == Code)
                obj = c.ObjID;
        dr.ChangeCatalogue([&] { TReportStore::UnlinkReport(card, obj); });
        return obj;
    };
    const qint64 bills = newCode("bills"), spare = newCode("spare");
    ASSERT_GT(bills, 0);
    ASSERT_GT(spare, 0);
    m.Rebuild();
    questions.clear();
    EXPECT_TRUE(m.Drop({cardRow}, {TReportNode::Links, 3, bills}, false));
    EXPECT_TRUE(m.Drop({{TReportNode::Links, 4, card, bills}}, {TReportNode::Links, 3, spare}, false));
    EXPECT_EQ(questions, QStringList({"Создать связь?", "Переместить связь?"}));
    QStringList codes;
    for (const TReportLink &l : dr.Links())
        if (l.ReportID == card)
            codes << l.ObjCode;
    codes.sort();
    EXPECT_EQ(codes, QStringList({"clients", "spare"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // The chooser changes nothing and drags nothing.
    TfrmReportsManager chooser(&dr, nullptr, true);
    EXPECT_FALSE(chooser.DragAllowed(cardRow));
    EXPECT_FALSE(chooser.CanDrop(cardRow, clients));
}

// Every application's folders: application nodes on top (only those with folders or
// templates), each program's folders below its node; new folders go to the current application;
// nothing moves between applications; the chooser can offer them all.
TEST_F(ReportModule, TheAllApplicationsViewShowsEveryProgramsFoldersAndTheChooserOffersThemShot)
{
    auto owner = bvxtest::makeConn();
    owner->Execute(QStringLiteral("insert into applications (name) values ('Brovix3.EmptyTest') on conflict do nothing"),
                   QVariantList{}, {});
    owner->Commit();
    const qint64 pos = CurrentDBConnection()->Select(QStringLiteral("select application_id from applications where name = 'Brovix3.POS'"),
                                                     QVariantList()).toLongLong();
    ASSERT_GT(pos, 0);
    TfrmReportsManager m(&dr);
    m.ShowError = [this](const QString &M) { errors << M; };
    ASSERT_EQ(m.Folders()->topLevelItemCount(), 1) << "one application: the bracketed top node";
    EXPECT_EQ(m.Folders()->topLevelItem(0)->text(0), "[Отчёты]");
    EXPECT_FALSE(m.FindItem(m.Folders(), 3, 9885)) << "another program's folder";

    m.PreLoad(dr.ApplicationID(), true);
    QStringList apps;
    for (int i = 0; i < m.Folders()->topLevelItemCount(); ++i) {
        EXPECT_EQ(TReportTree::NodeOf(m.Folders()->topLevelItem(i)).Kind, 2);
        apps << m.Folders()->topLevelItem(i)->text(0);
    }
    EXPECT_TRUE(apps.contains("Brovix3.Clients")) << apps.join(',').toStdString();
    EXPECT_TRUE(apps.contains("Brovix3.POS"));
    EXPECT_FALSE(apps.contains("Brovix3.EmptyTest")) << "an application without folders or templates";
    QTreeWidgetItem *posNode = m.FindItem(m.Folders(), 2, pos);
    ASSERT_TRUE(posNode);
    QTreeWidgetItem *claims = m.FindItem(m.Folders(), 3, 9885);
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->parent(), posNode);

    // Choosing the application shows its top level; a folder made there is that program's.
    m.Folders()->setCurrentItem(posNode);
    m.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&m, "report_manager_all_apps");
    EXPECT_EQ(m.CurrentAppID(), pos);
    EXPECT_EQ(m.CurrentGroupID(), 0);
    ASSERT_TRUE(m.FindItem(m.Templates(), 0, 9885)) << "the folder as a row of the list";
    m.AskText = [](const QString &, const QString &) { return QStringLiteral("Проверка всех программ"); };
    m.CreateFolder();
    const qint64 made = m.CurrentGroupID();
    ASSERT_GT(made, 0);
    EXPECT_EQ(CurrentDBConnection()->Select(QStringLiteral("select application_id from report_groups where report_group_id = :1"),
                                            QVariantList{made}).toLongLong(),
              pos);
    EXPECT_EQ(m.CurrentAppID(), pos);
    QTreeWidgetItem *madeNode = m.FindItem(m.Folders(), 3, made);
    ASSERT_TRUE(madeNode && madeNode->parent());
    EXPECT_EQ(TReportTree::NodeOf(madeNode->parent()).Kind, 2);
    EXPECT_EQ(TReportTree::NodeOf(madeNode->parent()).ID, pos);

    // A template of one program is never dropped into another's folders.
    const TReportNode card{TReportNode::Templates, 1, CardID()};
    EXPECT_FALSE(m.CanDrop(card, {TReportNode::Folders, 2, pos}));
    EXPECT_FALSE(m.CanDrop(card, {TReportNode::Folders, 3, 9885}));
    EXPECT_TRUE(m.CanDrop({TReportNode::Templates, 1, 9885}, {TReportNode::Folders, 2, pos}));

    // Going to a template goes to its program and folder.
    m.SetCurrentReport(CardID());
    EXPECT_EQ(m.CurrentAppID(), dr.ApplicationID());
    m.SetCurrentReport(9885);
    EXPECT_EQ(m.CurrentAppID(), pos);
    EXPECT_EQ(m.CurrentGroupID(), 9885);
    EXPECT_EQ(m.CurrentReportID(), 9885);

    // The chooser of default print templates offers the POS claim form.
    TDR::OnShowChooser() = [&](TfrmReportsManager *c) {
        EXPECT_TRUE(c->ShowAllApps());
        EXPECT_TRUE(c->FindItem(c->Folders(), 3, 9885));
        c->SetCurrentReport(9885);
        return true;
    };
    qint64 id = 0;
    QString name;
    EXPECT_TRUE(dr.SelectReport(nullptr, id, name, true));
    EXPECT_EQ(id, 9885);
    EXPECT_EQ(name, "Претензия клиенту");
    TDR::OnShowChooser() = nullptr;

    owner->Execute(QStringLiteral("delete from report_groups where report_group_id = :1"), QVariantList{made}, {});
    owner->Execute(QStringLiteral("delete from applications where name = 'Brovix3.EmptyTest'"), QVariantList{}, {});
    owner->Commit();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Whether templates exist for a code and which they are, whatever program links them.
TEST_F(ReportModule, ReportsExistsAndBuildReportsListSeeEveryApplicationsLinks)
{
    const qint64 pos = CurrentDBConnection()->Select(QStringLiteral("select application_id from applications where name = 'Brovix3.POS'"),
                                                     QVariantList()).toLongLong();
    dr.ChangeCatalogue([&] { TReportStore::LinkReport(9885, pos, QStringLiteral("claims_all_apps:print")); });
    struct Case
    {
        const char *name, *object, *context;
        bool exists;
    };
    const Case cases[] = {
        {"the running program's code", "clients", "", true},
        {"another program's code with a context", "claims_all_apps", "print", true},
        {"the object without that context", "claims_all_apps", "", false},
        {"an unknown code", "no_such_code", "", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dr.ReportsExists(QString::fromUtf8(row.object), QString::fromUtf8(row.context)), row.exists);
        QList<TReportLink> list{TReportLink{}};
        dr.BuildReportsList(QString::fromUtf8(row.object), QString::fromUtf8(row.context), list, true);
        EXPECT_EQ(!list.isEmpty(), row.exists) << "cleared first";
    }
    QList<TReportLink> list;
    dr.BuildReportsList(QStringLiteral("claims_all_apps"), QStringLiteral("print"), list, true);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].ReportID, 9885);
    EXPECT_EQ(list[0].ReportName, "Претензия клиенту");
    // Without clearing the list grows.
    dr.BuildReportsList(QStringLiteral("claims_all_apps"), QStringLiteral("print"), list, false);
    EXPECT_EQ(list.size(), 2);
    // The running program's own menus do not show another program's links.
    EXPECT_TRUE(dr.LinkedReports(QStringLiteral("claims_all_apps:print")).isEmpty());
    qint64 obj = 0;
    for (const TReportCode &c : TReportStore::Codes(pos))
        if (c.ObjCode == "claims_all_apps:print")
            obj = c.ObjID;
    dr.ChangeCatalogue([&] { TReportStore::UnlinkReport(9885, obj); });
    EXPECT_FALSE(dr.ReportsExists(QStringLiteral("claims_all_apps:print"))) << "a refresh forgets the link";
}

// The pane switches, and the pane sizes and view style kept between two openings.
TEST_F(ReportModule, ThePanesCanBeHiddenAndTheirSizesAndViewStyleAreKept)
{
    QTemporaryDir home;
    bvxtest::UsePrivateHome(home);
    CreateGlobalConfig(QStringLiteral("Brovix/ReportsManagerTest"));
    int folderWidth = 0;
    {
        TfrmReportsManager m(&dr);
        m.show();
        QApplication::processEvents();
        m.findChild<QAction *>("acLinks")->trigger();
        EXPECT_TRUE(m.Links()->isHidden());
        m.findChild<QAction *>("acGroups")->trigger();
        EXPECT_TRUE(m.Folders()->isHidden());
        m.findChild<QAction *>("acGroups")->trigger();
        EXPECT_FALSE(m.Folders()->isHidden());
        m.Splitter()->setSizes({333, 500, 0});
        QApplication::processEvents();
        folderWidth = m.Splitter()->sizes()[0];
        m.findChild<QAction *>("acRepViewTable")->trigger();
        EXPECT_TRUE(m.TableView());
        m.close();
    }
    {
        TfrmReportsManager m(&dr);
        m.show();
        QApplication::processEvents();
        EXPECT_TRUE(m.Links()->isHidden());
        EXPECT_FALSE(m.findChild<QAction *>("acLinks")->isChecked());
        EXPECT_FALSE(m.Folders()->isHidden());
        EXPECT_EQ(m.Splitter()->sizes()[0], folderWidth);
        EXPECT_TRUE(m.TableView());
        EXPECT_TRUE(m.findChild<QAction *>("acRepViewTable")->isChecked());
        m.findChild<QAction *>("acRepViewList")->trigger();
        m.findChild<QAction *>("acLinks")->trigger();
        m.close();
    }
    // The chooser never shows the links, whatever the manager kept.
    TfrmReportsManager chooser(&dr, nullptr, true);
    EXPECT_TRUE(chooser.Links()->isHidden());
    EXPECT_FALSE(chooser.findChild<QAction *>("acLinks")->isEnabled());
    EXPECT_FALSE(chooser.TableView());
    FreeGlobalConfig();
}

TEST_F(ReportModule, ADesignerSaveTheDatabaseRefusesOffersAFileAndSaveAsKeepsToFiles)
{
    const qint64 id = CardID();
    QTemporaryDir dir;
    QStringList asked, questions;
    dr.AskTemplateFile = [&](const QString &suggested) {
        asked << suggested;
        return asked.size() == 1 ? QString() : dir.filePath(QStringLiteral("f%1.xml").arg(asked.size()));
    };
    dr.Confirm = [&](const QString &q) {
        questions << q;
        return true;
    };
    TDR::OnShowDesigner() = [&](TrDesigner *d) {
        // A cancelled "save as" still sends later saves to a file, which is asked for.
        EXPECT_FALSE(d->SaveAs());
        EXPECT_TRUE(d->Save());
        EXPECT_TRUE(QFile::exists(dir.filePath("f2.xml")));
        EXPECT_TRUE(d->Save()); // the same file, not asked again
        EXPECT_EQ(asked, QStringList({"Карточка клиента", "Карточка клиента"}));
        d->close();
    };
    dr.DesignReport(nullptr, id);
    EXPECT_TRUE(questions.isEmpty());

    // The database refuses (the template row went meanwhile): the user is offered a file.
    const qint64 gone = dr.CreateTemplate(0, "Черновик", dr.LoadReportForm(id));
    dr.AskTemplateFile = [&](const QString &) { return dir.filePath("draft.xml"); };
    TDR::OnShowDesigner() = [&](TrDesigner *d) {
        auto other = bvxtest::makeConn();
        other->Execute(QStringLiteral("delete from reports where report_id = :1"), QVariantList{gone}, {});
        other->Commit();
        EXPECT_TRUE(d->Save());
        EXPECT_TRUE(QFile::exists(dir.filePath("draft.xml")));
        d->close();
    };
    dr.DesignReport(nullptr, gone);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith("При попытке сохранить шаблон в БД возникла ошибка:\n")) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].endsWith("\nСохранить шаблон в файл?"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ReportModule, AStoppedRunShowsNoPreviewAndARefreshSkipsAClosedPreview)
{
    bool shown = false;
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        shown = true;
        w->close();
    };
    dr.OnPrepareProgress = [](TrProgressType, int) { return false; };
    dr.ShowContextReport(nullptr, CardID(), {{"client_id", client}}, "clients", QString());
    EXPECT_FALSE(shown);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // A refresh asked by a preview prepares it again; one closed before the timer is skipped.
    dr.OnPrepareProgress = nullptr;
    int refreshed = 0;
    QPointer<TrPreviewWindow> kept;
    TDR::OnShowPreview() = [&](TrPreviewWindow *w) {
        kept = w;
        w->show();
    };
    dr.ShowContextReport(nullptr, CardID(), {{"client_id", client}}, "clients", QString());
    ASSERT_TRUE(kept);
    auto inner = kept->OnRefresh;
    kept->OnRefresh = [&](TrPreparedPages &p) {
        ++refreshed;
        return inner(p);
    };
    kept->Preview()->SetZoom(1.5);
    dr.RefreshReport(kept);
    for (int i = 0; i < 200 && refreshed == 0; ++i)
        QTest::qWait(25);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(kept->Preview()->Pages().Count(), 1);
    EXPECT_EQ(kept->Preview()->Zoom(), 1.5);
    dr.RefreshReport(kept);
    kept->close(); // deleted on close
    QApplication::processEvents(QEventLoop::AllEvents);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept);
    QTest::qWait(150);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(TDR::GetReportSectionName(17), "ReportSupport\\UserSettings\\17");
}

TEST_F(ReportModule, TheChooserReturnsTheChosenTemplate)
{
    TDR::OnShowChooser() = [&](TfrmReportsManager *m) {
        EXPECT_TRUE(m->SelectMode());
        EXPECT_FALSE(m->findChild<QAction *>("acNewReport")->isEnabled());
        EXPECT_EQ(m->CurrentReportID(), CardID()); // the id passed in is current
        return true;
    };
    qint64 id = CardID();
    QString name;
    EXPECT_TRUE(dr.SelectReport(nullptr, id, name));
    EXPECT_EQ(name, "Карточка клиента");
    TDR::OnShowChooser() = [](TfrmReportsManager *) { return false; };
    EXPECT_FALSE(dr.SelectReport(nullptr, id, name));
    TDR::OnShowChooser() = nullptr;
}

} // namespace

namespace {

qint64 CountReports()
{
    return CurrentDBConnection()->Select(QStringLiteral("select count(*) from reports"), QVariantList()).toLongLong();
}

TEST_F(ReportModule, PropertiesChangeTheRowAndAFailedImportLeavesNothing)
{
    TfrmReportsManager m(&dr);
    m.ShowError = [this](const QString &M) { errors << M; };
    const qint64 card = CardID();
    ASSERT_TRUE(card);
    m.SetCurrentGroup(dr.Reports().at(0).GroupID);
    m.SetCurrentReport(card);
    // A second company with requisites of its own, beside the demo's one.
    {
        auto owner = bvxtest::makeConn();
        owner->Execute(QStringLiteral("insert into companies (company_id, name) values (9561, 'ООО «Второй оператор»') "
                                      "on conflict do nothing"), QVariantList{}, {});
        owner->Execute(QStringLiteral("insert into company_info (company_info_id, company_id, code) "
                                      "values (9561, 9561, 'Второй оператор') on conflict do nothing"), QVariantList{}, {});
        owner->Commit();
    }
    bool shownOwn = false;
    m.ShowProperties = [&shownOwn](TfrmReport &D) {
        shownOwn = !D.Inserting() && D.pnlOwn->isVisibleTo(&D);
        D.cbCompany->setCurrentIndex(D.cbCompany->findData(qint64(201)));
        // Only the requisites of the chosen company are offered.
        EXPECT_LT(D.cbCompanyInfo->findData(qint64(9561)), 0);
        D.cbCompanyInfo->setCurrentIndex(D.cbCompanyInfo->findData(qint64(201)));
        D.edName->setText(QStringLiteral("Карточка клиента (проверена)"));
        D.cmbState->setCurrentIndex(D.cmbState->findData(QStringLiteral("A")));
        D.memRemark->setPlainText(QStringLiteral("Для печати из карточки"));
        D.accept();
        return D.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(m.TemplateProperties()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(shownOwn);
    TReportProps p;
    ASSERT_TRUE(TReportStore::ReportProps(card, p));
    EXPECT_EQ(p.Name, QStringLiteral("Карточка клиента (проверена)"));
    EXPECT_EQ(p.StateCh, QStringLiteral("A"));
    EXPECT_EQ(p.Remark, QStringLiteral("Для печати из карточки"));
    EXPECT_FALSE(p.OwnerName.isEmpty() && p.ChangerName.isEmpty());
    EXPECT_EQ(p.CompanyID, 201);
    EXPECT_EQ(p.CompanyInfoID, 201);
    // The database refuses requisites of another company and keeps the row.
    try {
        TReportStore::UpdateReport(card, p.GroupID, p.Name, p.Remark, p.StateCh, 201, 9561);
        ADD_FAILURE() << "requisites of another company were stored";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Реквизиты относятся к другой компании"))) << e.Message().toStdString();
    }
    if (CurrentDBConnection()->InTransaction())
        CurrentDBConnection()->Rollback();
    ASSERT_TRUE(TReportStore::ReportProps(card, p));
    EXPECT_EQ(p.CompanyInfoID, 201);

    // Two files: the second cannot be stored (its version does not fit), so neither stays.
    QTemporaryDir dir;
    auto write = [&dir](const char *Name, const QString &Version) {
        TrTemplate t;
        t.Name = QString::fromLatin1(Name);
        t.Version = Version;
        const QString f = dir.filePath(QString::fromLatin1(Name) + QStringLiteral(".xml"));
        TDR::SaveTemplateFile(t, f);
        return f;
    };
    const QStringList files{write("first", QStringLiteral("1.0")), write("second", QString(40, u'9'))};
    const qint64 before = CountReports();
    m.ConfirmImport = [](const QString &) { return true; };
    EXPECT_FALSE(m.ImportReportFiles(files));
    EXPECT_EQ(CountReports(), before) << errors.join(u'\n').toStdString()
                                      << " in transaction: " << CurrentDBConnection()->InTransaction();
    EXPECT_FALSE(errors.isEmpty());
}

TEST_F(ReportModule, TheDemoBillTemplateAddsItsEntriesAndWritesTheTotalInWordsToTheKopeck)
{
    // The bill with the most entries, and what the server makes of their sum.
    const qint64 bill = CurrentDBConnection()
                            ->Select(QStringLiteral("select bill_id from doc_entries where bill_id is not null "
                                                    "group by bill_id order by count(*) desc, bill_id limit 1"),
                                     QVariantList())
                            .toLongLong();
    ASSERT_TRUE(bill);
    const QString sum = CurrentDBConnection()
                            ->Select(QStringLiteral("select to_char(sum(amount), 'FM999999999999990.00') from doc_entries where bill_id = :1"),
                                     QVariantList{bill})
                            .toString();
    const QString rub = CurrentDBConnection()
                            ->Select(QStringLiteral("select trunc(sum(amount))::bigint::text from doc_entries where bill_id = :1"),
                                     QVariantList{bill})
                            .toString();
    TrPreparedPages pages;
    ASSERT_TRUE(dr.PrepareReport(9993, pages, [bill](TrEngine &E) { E.SetVariable(QStringLiteral("BillID"), bill); }))
        << errors.join(u'\n').toStdString();
    QString total, words;
    for (int p = 0; p < pages.Count(); ++p)
        for (const TrPreparedObject &o : pages.Page(p).Objects) {
            if (o.Name == "TotalAmount")
                total = o.Text;
            if (o.Name == "InWords")
                words = o.Text;
        }
    EXPECT_EQ(total, QStringLiteral("Итого: %1 руб.").arg(sum));
    qint64 raw = 0;
    {
        QString digits = sum;
        raw = digits.remove(u'.').toLongLong() * 100;
    }
    EXPECT_EQ(words, QStringLiteral("Сумма прописью: ") + Q_NumToRub(raw, nrFull, nrNumShort)) << rub.toStdString();
}

} // namespace

// SelectServiceGroupID called for two clients with one text gathers both clients' groups in one
// list; a client without groups answers false and leaves the text alone.
TEST_F(ReportModule, SelectServiceGroupIDGathersTheGroupsOfEachClientCalled)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 other = db->Select(QStringLiteral("select min(cc.client_id) from client_contracts cc join service_groups sg "
                                                   "on sg.contract_id = cc.contract_id where cc.client_id <> :1"),
                                    QVariantList{client})
                             .toLongLong();
    ASSERT_GT(other, 0);
    const auto ids = [db](qint64 AClient) {
        return db->Select(QStringLiteral("select string_agg(service_group_id::text, ',' order by service_group_id) from "
                                         "service_groups where contract_id in (select contract_id from client_contracts "
                                         "where client_id = :1)"),
                          QVariantList{AClient})
            .toString();
    };
    ASSERT_FALSE(ids(client).isEmpty());
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    t.Script = QStringLiteral("var s = {value: ''}; var a = SelectServiceGroupID(%1, s); var b = SelectServiceGroupID(%2, s);"
                              "var none = {value: 'x'}; var c = SelectServiceGroupID(-1, none);"
                              "Report.SetVariable('Out', a + '|' + b + '|' + s.value + '|' + c + '|' + none.value);")
                   .arg(client)
                   .arg(other);
    TrEngine engine(t);
    TrPreparedPages pages;
    ASSERT_TRUE(engine.Prepare(pages));
    EXPECT_EQ(pages.Page(0).Texts().value(0), QStringLiteral("true|true|%1,%2|false|x").arg(ids(client), ids(other)));
}

namespace {

TEST_F(ReportModule, WithCacheToExeDirTheCopiesLieBesideTheProgramOnly)
{
    QTemporaryDir exe;
    dr.CacheToExeDir = true;
    dr.ExeDir = exe.path();
    const qint64 id = CardID();
    dr.LoadReportForm(id);
    const QString path = QDir(exe.path()).filePath(QStringLiteral("%1.xml").arg(id));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QDir(cache.path()).exists(QStringLiteral("Korvald"))) << "the per-user cache is not used";
    dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "cache");
    // A planted copy is not trusted, and a link planted for the next write is replaced, not followed.
    QTemporaryFile victim;
    ASSERT_TRUE(victim.open());
    victim.write("мой файл");
    victim.flush();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(victim.fileName(), path));
    dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "database");
    QFile v(victim.fileName());
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(v.readAll()), QStringLiteral("мой файл"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    dr.LoadReportForm(id);
    EXPECT_EQ(dr.LastLoadSource(), "cache");
    // A folder the program cannot write switches the cache off, as anywhere else.
    dr.ExeDir = exe.path() + QStringLiteral("/none");
    dr.LoadReportForm(id);
    EXPECT_FALSE(dr.CacheEnabled());
}

} // namespace

namespace {

// bxBill's demo report with a dialog page and a chart: the year asked in the dialog reaches the
// query as a bound integer, the kind of chart chosen there draws every series, and a year that
// is not one stops the run with the template's message.
TEST_F(ReportModule, TheChartReportAsksItsYearAndDrawsTheMonthsShot)
{
    const QString year = CurrentDBConnection()->Select(QStringLiteral("select max(extract(year from bill_date))::int::text from bills"),
                                                       QVariantList()).toString();
    const QString total = CurrentDBConnection()
                              ->Select(QStringLiteral("select sum(total_sum)::text from bills where extract(year from bill_date) = :1"),
                                       QVariantList{year.toLongLong()})
                              .toString();
    dr.OnShowDialog = [&](TrDialog &D) {
        TrDialogForm form(D);
        form.findChild<QLineEdit *>(QStringLiteral("edYear"))->setText(year);
        form.findChild<QComboBox *>(QStringLiteral("cbKind"))->setCurrentIndex(1);
        form.Store();
        return true;
    };
    TrPreparedPages pages;
    ASSERT_TRUE(dr.PrepareReport(9994, pages));
    const QStringList texts = pages.Page(0).Texts();
    EXPECT_EQ(texts.value(0), QStringLiteral("Начисления по месяцам за %1 год").arg(year));
    EXPECT_TRUE(texts.contains(FormatValue(QVariant::fromValue(TrDecimal::Parse(total)), QStringLiteral("n2")))) << texts.join('|').toStdString();
    QList<TrChartSeries> series;
    for (const TrPreparedObject &o : pages.Page(0).Objects)
        if (o.Kind == TrObjectKind::Chart)
            series = ChartFromText(o.Text);
    ASSERT_EQ(series.size(), 2);
    EXPECT_EQ(series[0].Kind, int(TrSeriesKind::Line));
    EXPECT_EQ(series[1].Kind, int(TrSeriesKind::Line));
    EXPECT_FALSE(series[0].Points.isEmpty());

    TrPreviewWindow w(pages, QStringLiteral("Начисления по месяцам"));
    w.resize(900, 800);
    w.show();
    w.Preview()->SetZoom(0.75);
    bvxtest::SaveShot(&w, "report_chart_preview");

    dr.OnShowDialog = [](TrDialog &D) {
        D.Control(QStringLiteral("edYear"))->Text = QStringLiteral("2026; drop table bills");
        return true;
    };
    try {
        dr.PrepareReport(9994, pages);
        ADD_FAILURE() << "a year that is not one was taken";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Год указан неверно"))) << e.Message().toStdString();
    }
    // Cancelled, the run shows nothing.
    dr.OnShowDialog = [](TrDialog &) { return false; };
    EXPECT_FALSE(dr.PrepareReport(9994, pages));
    dr.OnShowDialog = nullptr;
}

} // namespace

namespace {

// A template's script makes a mail and queues it through the run's parameter set.
TEST_F(ReportModule, AScriptQueuesAMailThroughReportParams)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="Письмо"><variable name="Out" type="string"></variable>
      <band kind="title" name="T" height="6"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    t.Script = QStringLiteral("var m = TbvxMail.Create(); m.Subject = \"Акт O'Brien\"; m.MailListAsText = 'a@brovix-demo.example';"
                              "Report.SetVariable('Out', String(ReportParams().PostMail(m)));");
    dr.SaveReportForm(9994, t);
    dr.Params().Reset();
    dr.Params().RunMode = TRunMode::rmCommon;
    TrPreparedPages pages;
    ASSERT_TRUE(dr.PrepareReport(9994, pages));
    const qint64 id = pages.Page(0).Texts().value(0).toLongLong();
    ASSERT_GT(id, 0) << pages.Page(0).Texts().join('|').toStdString();
    EXPECT_EQ(CurrentDBConnection()->Select(QStringLiteral("select subject from brovix.mail_queue where mail_queue_id = :1"), QVariantList{id}).toString(),
              QStringLiteral("Акт O'Brien"));
    // Outside a run's script the call is refused.
    TbvxReportParamsScript alone(dr.Params());
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("p"), engine.newQObject(&alone));
    QJSEngine::setObjectOwnership(&alone, QJSEngine::CppOwnership);
    EXPECT_TRUE(engine.evaluate(QStringLiteral("p.PostMail({})")).isError());
}

} // namespace

namespace {

// Templates write money in words in the currencies of the reference; amounts come as exact texts,
// so 0.29 keeps its kopecks, and an unknown currency behaves as the plain functions do.
TEST_F(ReportModule, ScriptsWriteMoneyInTheWordsOfTheCurrenciesReference)
{
    struct Case
    {
        const char *Script, *Result;
    };
    const Case cases[] = {
        {"FormatMoney('1234.56', 'RUB')", "одна тысяча двести тридцать четыре рубля 56 коп."},
        {"FormatMoney('0.29', 'RUB', nrNone, nrNumFull)", "29 копеек"},
        {"FormatMoney('12.5', 'XXX')", "12.50"},
        {"FormatMoneyEx('1234.06', 'RUB', 'X.Y')", "1234.06"},
        {"(function() { try { return FormatMoneyEx('1', 'XXX', 'X J'); } catch (e) { return String(e.message || e); } })()",
         "Указанная валюта 'XXX' не найдена"},
    };
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><variable name="Out" type="string"></variable>
<band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    for (const Case &k : cases) {
        t.Script = QStringLiteral("Report.SetVariable('Out', String(%1));").arg(QString::fromUtf8(k.Script));
        TrEngine engine(t);
        TrPreparedPages pages;
        ASSERT_TRUE(engine.Prepare(pages)) << k.Script;
        EXPECT_TRUE(pages.Page(0).Texts().join(u'|').contains(QString::fromUtf8(k.Result)))
            << k.Script << " -> " << pages.Page(0).Texts().join(u'|').toStdString();
    }
}

} // namespace
