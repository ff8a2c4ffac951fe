// The reports manager over the demo data, as the demo administrator: its trees, a template copied
// through a file and the import of what the user saw, the moves by drag and drop and the links to
// codes, every application's folders, the templates of a code, and its panes kept between openings.

#include "report_module_fixture.h"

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

} // namespace
