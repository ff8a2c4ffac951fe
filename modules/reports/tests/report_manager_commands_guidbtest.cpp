// The template manager's commands over the demo catalogue, logged in as the demo administrator:
// what each command offers for the focused tree and row, in the manager and in the chooser and
// under refused rights; the questions before a deletion or a replacement; a copy made through the
// properties dialog as one unit; a new template's row made by its first save. And the parameter
// set as a stored template's script reads it: the caller's records and typed defaults.

#include "reports/report_module.h"
#include "reports/data/report_store.h"
#include "reports/report_properties.h"
#include "reports/reports_manager.h"

#include "base/db_connection.h"
#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/metadata_source.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "test_connection.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// A logged-in session built by hand. The constructor first opens the connection, then passes it to
// the base class, and last fills the container database from the metadata document, because each
// step uses the result of the one before.
class AdminSession : public TBrovix3Connection
{
public:
    AdminSession() : TBrovix3Connection({QStringLiteral("bxClients")})
    {
        auto c = bvxtest::makeIdleConn();
        c->SetUser(QStringLiteral("petrov"));
        c->SetPassword(QStringLiteral("Petrov2026"));
        c->Connect();
        // The connection is already open when it is handed over, hence crConnected. After the move
        // c is empty and must not be used.
        SetConnection(std::move(c), QString(), crConnected);
        SetApplicationName(QStringLiteral("Brovix3.Clients"));
        TMetadataSourceOptions options;
        options.ExecutablePath = QCoreApplication::applicationFilePath();
        options.ResourceName = QStringLiteral("BROVIX_MODULES_XMB");
        FDoc = LoadMetadataDocument(options);
        // The loader gets a plain pointer; the document stays owned by FDoc and lives as long as
        // this session object.
        LoadSchemeDefinition(FDoc.get(), Database(), true, false, QString());
        // The global parameters are static and outlast a fixture, so values of an earlier session
        // in the same process are dropped here.
        TbvxGlobalParams::Reset();
    }
    ~AdminSession() override
    {
        // Undoes what a test left uncommitted. The checks before it keep the destructor from
        // touching a missing or closed connection, or one without a transaction.
        if (DB() && DB()->Connected() && DB()->InTransaction())
            DB()->Rollback();
    }

private:
    std::unique_ptr<TbuXMLDocument> FDoc;
};

// GoogleTest builds a new fixture for each test, so each one logs in anew and starts with no
// refused rights and no errors.
class ReportManagerCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // On Linux, Qt takes its cache location from this variable, so cached files go to the
        // temporary directory and not to the user's own cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        // Grants everything except the pairs listed in refused. The set is read at each call, so a
        // test can change the rights while a manager is open.
        dr.RightHook = [this](const QString &Container, int Verb) { return !refused.contains({Container, Verb}); };
        dr.ShowError = [this](const QString &m) { errors << m; };
    }
    // Finds the demo template by its name, so the tests do not depend on its id. The result is 0
    // when there is no such template.
    qint64 CardID()
    {
        for (const TReportRow &r : dr.Reports())
            if (r.Name == "Карточка клиента")
                return r.ReportID;
        return 0;
    }
    // Delivers the focus event directly instead of calling setFocus(), so the manager learns which
    // tree is in use even when its window is not shown or active.
    static void Enter(QTreeWidget *Tree)
    {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(Tree, &in);
    }
    // "name: shown/enabled" of the commands, for one comparison per state.
    static QString States(TfrmReportsManager &M, const QStringList &Names)
    {
        // The flags are recomputed first; otherwise the string could describe the previous focus
        // or the previous rights.
        M.UpdateActions();
        QStringList out;
        for (const QString &n : Names) {
            QAction *a = M.Action(n.toLatin1().constData());
            // The first mark is for shown, the second for enabled: "acEditGroup:v-" is a visible
            // but disabled command and "--" a hidden one. A "?" stands for a name the manager does
            // not know.
            out << n + ':' + (a ? QString(a->isVisible() ? "v" : "-") + (a->isEnabled() ? "e" : "-") : QStringLiteral("?"));
        }
        return out.join(' ');
    }
    // Asks over the current connection, so a row counted here need not be committed yet. Where the
    // commit matters, a test opens a second connection.
    static qint64 Count(const QString &Sql, const QVariantList &Args = {})
    {
        return CurrentDBConnection()->Select(Sql, Args).toLongLong();
    }

    QTemporaryDir cache;
    // Members are built in this order and destroyed in reverse, so the session is logged in before
    // dr exists and is still there when dr goes away.
    AdminSession session;
    TDR dr;
    QSet<QPair<QString, int>> refused;
    QStringList errors;
};

TEST_F(ReportManagerCommands, CommandsFollowTheFocusedRowTheModeAndTheRights)
{
    TfrmReportsManager m(&dr);
    const qint64 card = CardID();
    ASSERT_GT(card, 0);
    m.SetCurrentReport(card);
    const QStringList names{"acNewGroup", "acEditGroup", "acDeleteGroup", "acNewAsCopy", "acEditReport", "acEditReportForm",
                            "acViewReport", "acDeleteReport", "acSaveToFile", "acDeleteLink", "acGoToReport", "acSelect"};

    // A template row of the list: the template commands, no folder ones.
    Enter(m.Templates());
    // Commands that do not belong to the row are hidden ("--"), while acGoToReport stays visible
    // and is merely disabled ("v-").
    EXPECT_EQ(States(m, names), "acNewGroup:ve acEditGroup:-- acDeleteGroup:-- acNewAsCopy:ve acEditReport:ve "
                                "acEditReportForm:ve acViewReport:ve acDeleteReport:ve acSaveToFile:ve acDeleteLink:-- "
                                "acGoToReport:v- acSelect:--");
    // The folder tree on the card's folder: the folder commands; the top node cannot be renamed.
    Enter(m.Folders());
    EXPECT_EQ(States(m, {"acEditGroup", "acDeleteGroup", "acEditReport", "acDeleteReport"}),
              "acEditGroup:ve acDeleteGroup:ve acEditReport:-- acDeleteReport:--");
    // Id 0 is the top node. Both folder commands stay visible there but are disabled, unlike on
    // the card's folder just before.
    m.SetCurrentGroup(0);
    Enter(m.Folders());
    EXPECT_EQ(States(m, {"acEditGroup", "acDeleteGroup"}), "acEditGroup:v- acDeleteGroup:v-");
    // A linked template of the link tree: its link and its template.
    QTreeWidgetItem *linked = m.FindItem(m.Links(), 4, card);
    ASSERT_TRUE(linked);
    m.Links()->setCurrentItem(linked);
    Enter(m.Links());
    EXPECT_EQ(States(m, {"acDeleteLink", "acGoToReport", "acEditReport", "acEditReportForm", "acDeleteReport"}),
              "acDeleteLink:ve acGoToReport:ve acEditReport:ve acEditReportForm:ve acDeleteReport:--");

    // Designing from the link tree: the linked template, for its context object's code.
    const QString objCode = linked->parent()->toolTip(0); // the object's code
    QString code;
    // The hook runs while the designer is open, which is when the context code has to be set.
    // Closing the designer at once lets trigger() return.
    TDR::OnShowDesigner() = [&](TrDesigner *d) {
        code = dr.Params().ContextCode;
        EXPECT_TRUE(d->windowTitle().contains("Карточка клиента")) << d->windowTitle().toStdString();
        d->close();
    };
    m.Action("acEditReportForm")->trigger();
    // The lambda refers to local variables, so the static hook is cleared as soon as it has
    // served.
    TDR::OnShowDesigner() = nullptr;
    EXPECT_EQ(code, objCode);
    EXPECT_FALSE(code.isEmpty());
    // The trees are built anew after the designer: the link is focused again.
    linked = m.FindItem(m.Links(), 4, card);
    ASSERT_TRUE(linked);
    m.Links()->setCurrentItem(linked);
    Enter(m.Links());

    // Each right gates its own commands.
    refused = {{"reports", avDelete}, {"report_links", avEdit}, {"report_groups", avNew}};
    // Removing a link is gated by the edit right on report_links, not by a delete right.
    // acNewReport stays enabled because avNew is refused for folders and not for templates. A
    // refused command is disabled but stays visible.
    EXPECT_EQ(States(m, {"acDeleteLink", "acEditReport", "acNewGroup", "acNewReport"}),
              "acDeleteLink:v- acEditReport:ve acNewGroup:v- acNewReport:ve");
    m.SetCurrentReport(card);
    Enter(m.Templates());
    EXPECT_EQ(States(m, {"acDeleteReport", "acEditReportForm"}), "acDeleteReport:v- acEditReportForm:ve");
    // The chooser below uses the same dr, so the refusals would otherwise blur what its own mode
    // disables.
    refused.clear();

    // The captions carry their keys, the hints say what is done.
    EXPECT_EQ(m.Action("acEditReportForm")->text(), "Редактировать шаблон\tF4");
    EXPECT_EQ(m.Action("acEditReportForm")->iconText(), "Редактировать шаблон");
    EXPECT_EQ(m.Action("acDeleteGroup")->toolTip(), "Удалить папку");
    EXPECT_EQ(m.Action("acRefresh")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(m.pmReports->defaultAction(), m.Action("acEditReportForm"));
    EXPECT_TRUE(m.pmLinks->actions().contains(m.Action("acGoToReport")));

    // The chooser changes nothing; it chooses exactly one template row.
    TfrmReportsManager chooser(&dr, nullptr, true);
    chooser.SetCurrentReport(card);
    Enter(chooser.Templates());
    // The focus is the same as in the first check of this test. What was enabled there is now
    // visible but disabled, and acSelect has gone from hidden to enabled.
    EXPECT_EQ(States(chooser, names), "acNewGroup:v- acEditGroup:-- acDeleteGroup:-- acNewAsCopy:v- acEditReport:v- "
                                      "acEditReportForm:v- acViewReport:v- acDeleteReport:v- acSaveToFile:v- "
                                      "acDeleteLink:-- acGoToReport:v- acSelect:ve");
    EXPECT_FALSE(chooser.Action("acLinks")->isEnabled());
    auto *ok = chooser.findChild<QPushButton *>("btnSelect");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(chooser.pmReports->defaultAction(), chooser.Action("acSelect"));
    // Two rows selected, or a folder row focused: nothing to choose.
    for (int i = 0; i < chooser.Templates()->topLevelItemCount(); ++i)
        chooser.Templates()->topLevelItem(i)->setSelected(TReportTree::NodeOf(chooser.Templates()->topLevelItem(i)).Kind == 1);
    // The case needs at least two templates in the card's folder; with one there is no multiple
    // selection to check.
    if (chooser.SelectedReportIDs().size() > 1) {
        EXPECT_EQ(States(chooser, {"acSelect"}), "acSelect:v-");
        EXPECT_FALSE(ok->isEnabled());
    }
    chooser.SetCurrentGroup(0);
    for (int i = 0; i < chooser.Templates()->topLevelItemCount(); ++i)
        if (TReportTree::NodeOf(chooser.Templates()->topLevelItem(i)).Kind == 0) {
            // The current item and the selected items are separate states of a tree widget, so
            // both are set to leave this folder row as the sole choice.
            chooser.Templates()->clearSelection();
            chooser.Templates()->setCurrentItem(chooser.Templates()->topLevelItem(i));
            chooser.Templates()->topLevelItem(i)->setSelected(true);
            break;
        }
    Enter(chooser.Templates());
    // On a folder row acEditGroup becomes visible, unlike on a template row, but the chooser keeps
    // it disabled.
    EXPECT_EQ(States(chooser, {"acSelect", "acEditGroup"}), "acSelect:v- acEditGroup:v-");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ReportManagerCommands, DeletionsAndAReplacementAskFirstAndCancelChangesNothing)
{
    TfrmReportsManager m(&dr);
    m.ShowError = [this](const QString &e) { errors << e; };
    QStringList asked;
    bool answer = false;
    // The lambda reads answer by reference at each call, so changing the variable switches between
    // Cancel and OK without setting the callback again.
    m.Confirm = [&](const QString &q) {
        asked << q;
        return answer;
    };
    m.AskText = [](const QString &, const QString &) { return QStringLiteral("Папка на удаление"); };
    m.CreateFolder();
    // Creating a folder also makes it the current one, so its id can be read here. The check that
    // follows rules out 0, the top node.
    const qint64 folder = m.CurrentGroupID();
    ASSERT_GT(folder, 0);
    const QString inFolder = QStringLiteral("select count(*) from report_groups where report_group_id = :1");

    Enter(m.Folders());
    m.DeleteFolder();
    EXPECT_EQ(Count(inFolder, {folder}), 1) << "Cancel keeps the folder";
    answer = true;
    m.DeleteFolder();
    EXPECT_EQ(Count(inFolder, {folder}), 0);
    // Both calls must have asked, the cancelled one and the confirmed one, hence the same question
    // twice.
    EXPECT_EQ(asked, QStringList({"Вы действительно хотите удалить папку?", "Вы действительно хотите удалить папку?"}));

    // A link: asked, kept on Cancel, removed on OK, the next node focused.
    const qint64 card = CardID();
    m.SetCurrentReport(card);
    QTreeWidgetItem *link = m.FindItem(m.Links(), 4, card);
    ASSERT_TRUE(link);
    // The object's id is taken before the deletion because the tree item does not survive it.
    // Together with the template's id it picks out this one link in rep_app_sec.
    const qint64 obj = TReportTree::NodeOf(link).ObjID;
    m.Links()->setCurrentItem(link);
    Enter(m.Links());
    asked.clear();
    answer = false;
    const QString linkRows = QStringLiteral("select count(*) from rep_app_sec where report_id = :1 and obj_id = :2");
    m.DeleteLink();
    EXPECT_EQ(Count(linkRows, {card, obj}), 1);
    answer = true;
    m.DeleteLink();
    EXPECT_EQ(Count(linkRows, {card, obj}), 0);
    EXPECT_EQ(asked, QStringList({"Вы действительно хотите удалить связь?", "Вы действительно хотите удалить связь?"}));
    EXPECT_TRUE(m.Links()->currentItem()) << "a neighbour takes the focus";

    // "Загрузить вместо выделенного...": the question comes before any file is asked for.
    m.SetCurrentReport(card);
    Enter(m.Templates());
    asked.clear();
    answer = false;
    int filesAsked = 0;
    // The counter shows whether the command got as far as asking for a file. After a refused
    // question it must still be 0.
    m.AskFile = [&](bool) {
        ++filesAsked;
        return QString();
    };
    EXPECT_FALSE(m.LoadInsteadOfSelected());
    EXPECT_EQ(asked, QStringList{"Выделенный шаблон будет заменён, продолжить?"});
    EXPECT_EQ(filesAsked, 0);

    // A template: Cancel keeps it.
    const qint64 reports = Count("select count(*) from reports");
    // The answer is still false from the step above and the card is still focused, so this is a
    // cancelled deletion of an existing template.
    m.DeleteReports();
    EXPECT_EQ(Count("select count(*) from reports"), reports);
    EXPECT_EQ(asked.last(), "Вы действительно хотите удалить шаблон?");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ReportManagerCommands, ACopyIsMadeThroughThePropertiesDialogAsOneUnit)
{
    TfrmReportsManager m(&dr);
    m.ShowError = [this](const QString &e) { errors << e; };
    const qint64 card = CardID();
    m.SetCurrentReport(card);
    Enter(m.Templates());
    const qint64 before = Count("select count(*) from reports");
    QString shownName;
    bool shownInserting = false;
    // Stands in for running the dialog, where false means Cancel. The name and the mode are copied
    // out because the dialog is passed by reference and belongs to the manager.
    m.ShowProperties = [&](TfrmReport &d) {
        shownName = d.edName->text();
        shownInserting = d.Inserting();
        return false;
    };
    m.Action("acNewAsCopy")->trigger();
    EXPECT_EQ(shownName, "Карточка клиента (копия)");
    EXPECT_TRUE(shownInserting) << "a new row: no author or version panels";
    EXPECT_EQ(Count("select count(*) from reports"), before) << "Cancel leaves no row";

    // accept() goes through the dialog's own checks and save. If the save is refused, the result
    // is not Accepted and the command is told false.
    m.ShowProperties = [](TfrmReport &d) {
        d.accept();
        return d.result() == QDialog::Accepted;
    };
    m.Action("acNewAsCopy")->trigger();
    // The cancelled attempt added nothing, so after two commands there is exactly one row more.
    ASSERT_EQ(Count("select count(*) from reports"), before + 1);
    const qint64 copy = m.CurrentReportID();
    ASSERT_NE(copy, card);
    EXPECT_EQ(dr.GetReportName(copy), "Карточка клиента (копия)");
    // A second connection sees committed rows only, so it proves that the copy does not just exist
    // inside the manager's open transaction.
    auto other = bvxtest::makeConn();
    // The source is :1 and the copy is :2. The count is 1 only if both rows exist, share a folder
    // and the copy has a body; a missing body or another folder gives 0.
    EXPECT_EQ(other->Select(QStringLiteral("select count(*) from reports s join reports c on c.report_group_id = s.report_group_id "
                                           "and c.rawdata is not null where s.report_id = :1 and c.report_id = :2"),
                            QVariantList{card, copy}).toLongLong(),
              1)
        << "committed, with a body, in the source's folder";
    // The bodies are compared as XML, so the copy must carry the whole template and not just some
    // body.
    EXPECT_EQ(dr.LoadReportForm(copy).ToXml(), dr.LoadReportForm(card).ToXml());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ReportManagerCommands, ANewTemplateGetsItsRowAtItsFirstSaveInTheCurrentFolder)
{
    TfrmReportsManager m(&dr);
    m.ShowError = [this](const QString &e) { errors << e; };
    const qint64 card = CardID();
    m.SetCurrentReport(card);
    // Selecting the card also makes its folder current, and that is where the new template is
    // expected to land.
    const qint64 folder = m.CurrentGroupID();
    const qint64 before = Count("select count(*) from reports");
    // Closed unsaved: no row.
    QString title;
    TDR::OnShowDesigner() = [&](TrDesigner *d) {
        title = d->windowTitle();
        d->close();
    };
    m.Action("acNewReport")->trigger();
    EXPECT_TRUE(title.contains("Новый отчёт")) << title.toStdString();
    EXPECT_EQ(Count("select count(*) from reports"), before);
    // Saved twice: one row, in the folder, holding the second save.
    TDR::OnShowDesigner() = [&](TrDesigner *d) {
        EXPECT_EQ(Count("select count(*) from reports"), before) << "no row before the save";
        // The first save has to insert the row and the second has to reuse it. If the designer did
        // not remember the new id, the count below would be before + 2.
        EXPECT_TRUE(d->Save());
        EXPECT_TRUE(d->Save());
        d->close();
    };
    m.Action("acNewReport")->trigger();
    TDR::OnShowDesigner() = nullptr;
    EXPECT_EQ(Count("select count(*) from reports"), before + 1);
    // After the designer closes, the manager stands on the new template, so its id can be taken
    // from the current row.
    const qint64 made = m.CurrentReportID();
    EXPECT_EQ(dr.GetReportName(made), "Новый отчёт");
    EXPECT_EQ(Count("select count(*) from reports where report_id = :1 and report_group_id = :2", {made, folder}), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(ReportManagerCommands, TheParameterSetGivesTheScriptTheCallersRecordsAndTypedDefaults)
{
    const qint64 id = CardID();
    TrTemplate t = TrTemplate::FromXml(R"(<report name="Параметры"><variable name="Out" type="string"></variable>
      <band kind="title" name="T" height="6"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
    // The script joins eight values with "/" into the variable Out. The template's single text
    // field prints it, so one string on the page shows what each call returned.
    t.Script = QStringLiteral(
        "var p = ReportParams();"
        "Report.SetVariable('Out', [p.CurrentRecord().client_id, p.CurrentRecordSet().length, p.SelectedRecords().length,"
        " p.AsDecimalDef('sum', '0'), p.AsDecimalDef('none', '7.10'), p.AsDecimalDef('bad', '1'),"
        " p.AsDateDef('none', 'нет'), p.AsDateDef('day') !== null].join('/'));");
    // PrepareReport() takes an id, so the template has to be stored before it can be run.
    dr.SaveReportForm(id, t);
    dr.Params().Reset();
    dr.Params().RunMode = TRunMode::rmContext;
    // This id is 2^53 + 1. A JavaScript number cannot hold it and would give 9007199254740992, so
    // the script must receive it in an exact form.
    dr.Params().CurrentRecord = {{"client_id", qint64(9007199254740993)}};
    // Two selected records make both lengths in the result 2: CurrentRecordSet() follows the
    // selection when there is one.
    dr.Params().SelectedRecords = {{{"client_id", qint64(1)}}, {{"client_id", qint64(2)}}};
    dr.Params().SetAsString("sum", "12345678901234.56");
    // "x" is not a number, so the default, 1, must come back. The parameter "none" is never set
    // and shows the same for a missing value, whose default 7.10 keeps its last zero.
    dr.Params().SetAsString("bad", "x");
    dr.Params().SetAsDate("day", QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    TrPreparedPages pages;
    ASSERT_TRUE(dr.PrepareReport(id, pages));
    // The id past 2^53 stays exact; the money keeps its kopecks.
    EXPECT_EQ(pages.Page(0).Texts().value(0), "9007199254740993/2/2/12345678901234.56/7.10/1/нет/true");
    // Drops the selection and the typed values of the first run, so the second one starts with
    // nothing but a current record.
    dr.Params().Reset();
    dr.Params().CurrentRecord = {{"client_id", qint64(5)}};
    // A fresh set of pages is assigned as part of the call, so page 0 below belongs to this run.
    ASSERT_TRUE(dr.PrepareReport(id, pages = TrPreparedPages()));
    // Without a selection the record set falls back to the one current record, hence 1, while
    // SelectedRecords() is empty. "sum" is no longer set and gives its default, 0.
    EXPECT_TRUE(pages.Page(0).Texts().value(0).startsWith("5/1/0/0/")) << pages.Page(0).Texts().value(0).toStdString();
}

TEST_F(ReportManagerCommands, LinkedObjectsStandUnderThePaneFoldersOfTheirArea)
{
    const qint64 app = TReportStore::ApplicationID(QStringLiteral("Brovix3.Clients"));
    {
        // The rows are written over a separate connection and must be committed before the session
        // can see them.
        auto owner = bvxtest::makeConn();
        // Each row is the name, code, verbs and area as SQL text, put in place of %1; the
        // application's id is bound as :1. The doubled backslash is C++ escaping, so the area
        // holds a single one between its parts.
        for (const char *row : {"'Объект А', 'test_area_a', 'B', ' Клиенты \\ Договоры '", "'Объект Б', 'test_area_b', 'B', 'клиенты\\Счета'",
                                "'Объект В', 'test_area_c', 'B', ''"})
            owner->Execute(QStringLiteral("insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area) "
                                          "values (:1, %1)").arg(QString::fromUtf8(row)),
                           QVariantList{app}, {});
        owner->Commit();
    }
    // The new objects are read in before the manager is built, because it fills its link tree from
    // dr.
    dr.Refresh();
    TfrmReportsManager m(&dr);
    // Finds the object's node and climbs to the top, putting each parent in front, so the result
    // reads from the outermost folder inwards with the node kind in brackets. Were an object to
    // stand in two places, both paths would be joined and the comparison would fail.
    auto path = [&](const QString &Obj) {
        QStringList parts;
        for (QTreeWidgetItemIterator it(m.Links()); *it; ++it)
            if ((*it)->text(0) == Obj && TReportTree::NodeOf(*it).Kind == 3)
                for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
                    parts.prepend(p->text(0) + '(' + QString::number(TReportTree::NodeOf(p).Kind) + ')');
        return parts.join('/');
    };
    // Blanks around the parts dropped; a part that differs in letter case joins the folder.
    EXPECT_EQ(path("Объект А"), "Клиенты(2)/Договоры(2)");
    EXPECT_EQ(path("Объект Б"), "Клиенты(2)/Счета(2)");
    // An empty area makes no folder: the object stands at the top of the tree and has no parents
    // to list.
    EXPECT_EQ(path("Объект В"), "");
    int clientsFolders = 0;
    // Counts the top folders without regard to letter case. If the second spelling had made a
    // folder of its own, the sum would be 2.
    for (int i = 0; i < m.Links()->topLevelItemCount(); ++i)
        clientsFolders += m.Links()->topLevelItem(i)->text(0).compare("Клиенты", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(clientsFolders, 1);
}

} // namespace
