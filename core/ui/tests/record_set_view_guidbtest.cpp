// The record-set view frame over the test database: the record actions its options offer, the
// caller's callback before every action, deleting through the database, a refresh by the
// caller's statement with bind values, and the custom actions' context.
#include "ui/record_set_view.h"

#include "base/bind_variables.h"
#include "base/global_config.h"
#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/data_form_dialog.h"
#include "ui/field_conditions.h"
#include "ui/vst_wrapper.h"
#include "ui/wrapper_tools.h"

#include "message_boxes.h"
#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QToolBar>
#include <QTemporaryDir>

namespace {

class ViewFrame : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    // Declared before the database object, which is built on the raw pointer and is destroyed
    // first.
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    TbuDatabase db{conn.get()};
    TbuDataContainer *c = nullptr;
    TbuField *id = nullptr, *name = nullptr, *qty = nullptr;
    TViewRecordSetExtraData Data;

    void SetUp() override
    {
        // The private home is set up before the configuration is created, so that the
        // configuration starts out in the test's own directory.
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"))
            .RegisterSection("Forms", stMemory, {});
        bvxtest::execute(*conn, QStringLiteral("create temp table vr_items (id bigint primary key, name text, qty integer)"));
        bvxtest::execute(*conn, QStringLiteral("insert into vr_items values (1, 'Кабель', 5), (2, 'Розетка', 1), "
                                               "(3, 'Стойка', 3)"));
        // Ends the setup transaction, so the table and its three rows survive the rollback in
        // TearDown and are dropped there explicitly.
        conn->Commit();
        c = db.CreateContainer(QStringLiteral("vr_items"), QStringLiteral("VR_ITEMS"));
        id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
        name = c->CreateField(QStringLiteral("name"), fkData, ftuWideString, {}, QStringLiteral("name"));
        qty = c->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"));
        name->SetCaption(QStringLiteral("Наименование"));
        qty->SetCaption(QStringLiteral("Количество"));
        // Loads the three rows now; the tests rely on the record set being filled before the form
        // opens.
        c->SQLAutoSelectRecords(QString());
        Data.Caption = QStringLiteral("Позиции склада");
        Data.Container = c;
        Data.Records = c->Records();
    }
    void TearDown() override
    {
        // Rolls back first, because PostgreSQL refuses further statements in a transaction that
        // has failed, and the drop below has to run even after a failed test.
        conn->Rollback();
        bvxtest::execute(*conn, QStringLiteral("drop table if exists vr_items"));
        conn->Commit();
        FreeGlobalConfig();
    }
    // The form gets the address of Data, not a separate set of arguments, so a test fills in Data
    // before calling this and lets the form go before the fixture ends. Creating the form does not
    // open the frame; that is the second step here.
    std::unique_ptr<TswDataForm> Open(TswDlgOptions Options = {})
    {
        std::unique_ptr<TswDataForm> F(CreateFramer(nullptr, TswDataFrameClass::Of<TframeViewRecordSetW>(), dtDialog,
                                                    Options, {}, &TframeViewRecordSetW::ViewRecordSetCallBack, &Data));
        Frame(F)->Open();
        return F;
    }
    static TframeViewRecordSetW *Frame(const std::unique_ptr<TswDataForm> &F)
    {
        return qobject_cast<TframeViewRecordSetW *>(F->Frame());
    }
    // Queries through the frame's own connection, since a PostgreSQL temporary table is visible
    // only to the session that made it. The cast of the null pointer picks the overload that takes
    // bind variables.
    QString Db(const QString &Sql) { return conn->Select(Sql, static_cast<TbuBindVariables *>(nullptr)).toString(); }
};

} // namespace

TEST_F(ViewFrame, OffersTheRecordActionsOfItsOptions)
{
    using RA = TRecordAction;
    // An action is offered when the caller allows it and the dialog options permit it. In the last
    // case the caller allows delete, view and edit, but doReadOnly takes away delete and edit and
    // leaves view.
    struct Case
    {
        const char *name;
        TRecordActions allowed;
        TswDlgOptions options;
        bool create, edit, del, view;
    } cases[] = {
        {"all", RA::raCreate | RA::raEdit | RA::raDelete | RA::raView, {}, true, true, true, true},
        {"view only", RA::raView, {}, false, false, false, true},
        {"read-only keeps view", RA::raDelete | RA::raView | RA::raEdit, doReadOnly, false, false, false, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Data.AllowedActions = k.allowed;
        // A new form for each case, because the dialog options are passed in when the form is
        // created.
        auto F = Open(k.options);
        TframeViewRecordSetW *V = Frame(F);
        EXPECT_EQ(V->IsActionAllowed(V->acNew, false), k.create);
        EXPECT_EQ(V->IsActionAllowed(V->acEdit, false), k.edit);
        EXPECT_EQ(V->IsActionAllowed(V->acDelete, false), k.del);
        EXPECT_EQ(V->IsActionAllowed(V->acView, false), k.view);
        EXPECT_EQ(V->GetCaption(), QStringLiteral("Позиции склада"));
    }
}

TEST_F(ViewFrame, ARefusedCreateLeavesNoPendingInsertAndARefusedViewOpensNothing)
{
    std::vector<TRecordAction> Asked;
    Data.AllowedActions = TRecordAction::raCreate | TRecordAction::raView;
    // The callback refuses everything through Allow and records what it was asked. It gets exactly
    // one record even for a create, where no stored record is involved yet.
    Data.OnRecordAction = [&](TframeViewRecordSetW *, TbuRecordSet *, std::vector<TbuRecord> &L, TRecordAction A,
                              bool &Allow) {
        Asked.push_back(A);
        EXPECT_EQ(L.size(), 1u);
        Allow = false;
    };
    auto F = Open();
    Frame(F)->Wrapper()->SelectNode(Frame(F)->vstData->GetFirstVisible());
    Frame(F)->acNewExecute();
    // The refused create has to be undone completely: the container is out of its edit mode and
    // still holds the original three records.
    EXPECT_EQ(c->UserEditMode(), uemNone);
    EXPECT_EQ(c->Records()->RecordCount(), 3);
    Frame(F)->acViewExecute();
    EXPECT_EQ(Asked, std::vector<TRecordAction>({TRecordAction::raCreate, TRecordAction::raView}));
}

TEST_F(ViewFrame, DeleteAsksTheCallerThenTheUserThenDeletesInTheDatabase)
{
    // Message boxes are answered by the test, first with Cancel, and collected in Boxes::seen.
    bvxtest::SinkGuard sink(IDCANCEL);
    bool Empty = true;
    Data.AllowedActions = TRecordAction::raDelete;
    Data.MultiSelect = true;
    // The list comes by reference, so the caller can narrow what will be deleted; clearing it
    // stops the action before the user is asked. Allow is left as it came in, which lets the
    // action proceed.
    Data.OnRecordAction = [&](TframeViewRecordSetW *, TbuRecordSet *, std::vector<TbuRecord> &L, TRecordAction,
                              bool &) {
        if (Empty)
            L.clear();
    };
    auto F = Open();
    TframeViewRecordSetW *V = Frame(F);
    // Selected once for all three attempts: neither the emptied list nor the cancelled question
    // may disturb the selection, since the last attempt still has to delete records 1 and 3.
    V->Wrapper()->SelectIDs({1, 3}, id);
    V->acDeleteExecute();
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << "an emptied list asks nothing";
    Empty = false;
    V->acDeleteExecute();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Вы действительно хотите удалить выделенные записи?"));
    // After Cancel the result flag stays unset and all three rows remain in the database.
    EXPECT_FALSE(V->ViewResult().testFlag(TRecordAction::raDelete));
    EXPECT_EQ(Db("select count(*) from vr_items"), QStringLiteral("3"));
    bvxtest::Boxes::answer = IDOK;
    V->acDeleteExecute();
    EXPECT_TRUE(V->ViewResult().testFlag(TRecordAction::raDelete));
    // Only record 2 is left. Any row wrongly kept would add its name to the joined text, so this
    // checks which rows went as well as how many.
    EXPECT_EQ(Db("select string_agg(name, ',') from vr_items"), QStringLiteral("Розетка"));
    EXPECT_EQ(c->Records()->RecordCount(), 1);
    auto *Dlg = qobject_cast<TswDataFormDialog *>(F.get());
    ASSERT_NE(Dlg, nullptr);
    EXPECT_EQ(Dlg->edSimpleInfo->text(), QStringLiteral("записей: 1"));
    bool Accept = true;
    // Calls the callback directly with the after-close stage, which is where the frame's result is
    // handed back to the caller's Data.
    TframeViewRecordSetW::ViewRecordSetCallBack(V, &Data, fcboAfterClose, Accept);
    EXPECT_TRUE(Data.ViewResult.testFlag(TRecordAction::raDelete));
}

TEST_F(ViewFrame, RefreshRunsTheCallersStatementWithItsBindValues)
{
    QString Seen;
    Data.CanAutoRefresh = true;
    Data.ShowActive = true;
    bool Statement = true;
    Data.OnQueryAction = [&](QString &Query, TbuBindVariables *Binds, const TQueryParams &P) {
        // Taken before the assignment below, so it shows what the frame passed in, not what the
        // callback returned.
        Seen = Query;
        if (!Statement)
            return;
        // A value that would break a spliced statement goes as a bind value.
        Query = QStringLiteral("select id, name, qty from vr_items where qty >= :min_qty or name = :odd_name");
        Binds->Add(QStringLiteral("min_qty"), P.IsActive ? 3 : 0);
        // Bound as one plain string, this text equals no name, so the row count depends on qty
        // alone.
        Binds->Add(QStringLiteral("odd_name"), QStringLiteral("x' or '1'='1"));
    };
    auto F = Open();
    TframeViewRecordSetW *V = Frame(F);
    EXPECT_EQ(c->Records()->RecordCount(), 3) << "without RefreshAfterOpen, Open does not reload";
    V->chbIsActive->setChecked(true);
    V->Refresh();
    EXPECT_TRUE(Seen.isEmpty()) << "the query starts empty";
    // With the box checked min_qty is 3, which keeps the quantities 5 and 3 and drops 1. Unchecked
    // it would be 0 and all three rows would come back, so the count also proves that the flag
    // reached the callback.
    EXPECT_EQ(c->Records()->RecordCount(), 2);
    Statement = false;
    V->Refresh();
    EXPECT_EQ(c->Records()->RecordCount(), 2) << "an empty statement leaves the rows";
}

TEST_F(ViewFrame, CustomActionsSeeTheFrameOnlyWhileTheyRun)
{
    // Declared before the form, so it outlives the copies that the frame makes of it.
    QAction Source(QStringLiteral("Пересчитать"));
    Source.setObjectName(QStringLiteral("acRecalc"));
    const TMenuActionData *During = nullptr;
    size_t Rows = 0;
    QObject::connect(&Source, &QAction::triggered, [&] {
        During = TframeViewRecordSetW::ActionContext(&Source);
        Rows = During && During->ARecords ? During->ARecords->size() : 0;
    });
    Data.CustomActions = {&Source};
    Data.AddActionsToToolbar = true;
    auto F = Open();
    TframeViewRecordSetW *V = Frame(F);
    ASSERT_EQ(V->CustomActionCopies().size(), 1u);
    V->Wrapper()->SelectNode(V->vstData->GetFirstVisible());
    V->pmDataPopup();
    // Triggers the frame's copy, not Source; the handler connected to Source must still run and
    // find the context under Source's own address.
    V->CustomActionCopies()[0]->trigger();
    ASSERT_NE(During, nullptr);
    EXPECT_EQ(During->ARecordSet, c->Records());
    EXPECT_EQ(Rows, 1u);
    // Outside the call the lookup gives null, so a handler has to ask for the context while it is
    // running.
    EXPECT_EQ(TframeViewRecordSetW::ActionContext(&Source), nullptr) << "the context is gone after the call";
    EXPECT_TRUE(V->tbData->actions().contains(V->CustomActionCopies()[0]));
}

TEST_F(ViewFrame, TheGridsToolsToolbarSitsBesideTheDataToolbarAndActsOnItsGrid)
{
    Data.AllowedActions = TRecordAction::raView;
    auto F = Open();
    TframeViewRecordSetW *V = Frame(F);
    // Shown before the checks, because isVisible() is false while a parent window is hidden and
    // the toolbar positions depend on the finished layout.
    F->show();
    QToolBar *Tools = FindWrapperToolsToolBar(V->Wrapper());
    ASSERT_NE(Tools, nullptr);
    EXPECT_EQ(Tools->parentWidget(), V->dckData);
    EXPECT_TRUE(Tools->isVisible());
    // On the first row, right of the data toolbar.
    EXPECT_EQ(Tools->geometry().top(), V->tbData->geometry().top());
    EXPECT_GT(Tools->geometry().left(), V->tbData->geometry().left());
    QAction *Filter = nullptr;
    for (QAction *A : Tools->actions())
        if (A->objectName() == QLatin1String("tbacFilterOnOff"))
            Filter = A;
    ASSERT_NE(Filter, nullptr);
    V->vstData->setFocus();
    // The filter must start out disabled, or the check after the trigger would prove nothing.
    ASSERT_FALSE(V->Wrapper()->LocalFilters()->Enabled());
    Filter->trigger();
    EXPECT_TRUE(V->Wrapper()->LocalFilters()->Enabled()) << "the toolbar switches the filter of this frame's grid";
    // Opening again does not add a second toolbar.
    V->Reopen();
    int Bars = 0;
    // The comparison adds 1 for each toolbar with the tools' name, so the data toolbar in the same
    // dock does not count.
    for (QToolBar *B : V->dckData->findChildren<QToolBar *>())
        Bars += B->objectName() == Tools->objectName();
    EXPECT_EQ(Bars, 1);
}

TEST_F(ViewFrame, RecordSetViewShot)
{
    Data.AllowedActions = TRecordAction::raCreate | TRecordAction::raEdit | TRecordAction::raDelete | TRecordAction::raView;
    Data.ShowPeriod = true;
    Data.ShowActive = true;
    auto F = Open();
    // A fixed size keeps the picture comparable between runs; the pending layout and paint events
    // are then processed before it is saved.
    F->resize(760, 320);
    F->show();
    QApplication::processEvents();
    bvxtest::SaveShot(F.get(), QStringLiteral("record_set_view"));
}
