// Extra grid columns over the test database with a data module that reads the core's metadata:
// a parameter column and a classifier-group column added to the clients list and filled by its
// select, the choice kept in the settings and applied again, a forced category, the choice
// dialog's steps, and the dialog itself.
#include "parameters/extra_columns.h"

#include "parameters/custom_params.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "containers/xml_text_reader.h"
#include "session/session.h"
#include "ui/data_module.h"
#include "ui/grid_frames.h"
#include "ui/vst_wrapper.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// Makes SetConnection public, so that the data module below can hand in a ready test connection in
// place of logging on.
class TExtraColumnsConnection : public TBrovix3Connection
{
public:
    using TBrovixConnection::SetConnection;
};

// The data module of these tests: the core's metadata over this process's database.
class TExtraColumnsDM : public TbvxDataModule
{
public:
    // A key of the tests' own keeps the column choices they save apart from other settings.
    QString GetRegistryKey() override { return QStringLiteral("\\Software\\Korvald\\Brovix3\\bxExtraColumnsTest"); }
    QString GetAppName() override { return QStringLiteral("Brovix3.ExtraColumnsTest"); }
    std::unique_ptr<TBrovix3Connection> NewConnection() override { return std::make_unique<TExtraColumnsConnection>(); }
    // The order counts: the document is kept in the module, the containers are defined from it,
    // and then the preloaded rows are read from the same document into those containers.
    void LoadDictionary() override
    {
        FXMLDocument = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(FXMLDocument.get(), Database(), true, false, QString());
        LoadPreloadedData(FXMLDocument.get(), Database(), QString());
    }
    bool ConnectToDatabase() override
    {
        // The cast holds because NewConnection above creates this very class, so the two overrides
        // have to change together.
        static_cast<TExtraColumnsConnection *>(Connection())->SetConnection(bvxtest::makeConn(), QString(), crConnected);
        return true;
    }
};

// The rows are written over pg, a connection separate from the data module's, and read through the
// module. They therefore have to be committed to be seen, and TearDown deletes them by hand
// because the module's rollback cannot undo them.
class ExtraColumns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bvxtest::UsePrivateHome(home);
        dm = std::make_unique<TExtraColumnsDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        pg = bvxtest::connectTestDb();
        // Ties category type X to client_params, which makes its parameters belong to clients. The
        // category's id is given by the database, so the parameter types find it through the code
        // XCOM. X_CALLS has no remark, which the hint checks use.
        bvxtest::exec(pg.get(),
                      "insert into category_types (category_type, name) values ('X', 'Проверочные');"
                      "insert into category_type_tables (category_type, table_name) values ('X', 'client_params');"
                      "insert into parameter_categories (category_type, name, code) values ('X', 'Связь', 'XCOM');"
                      "insert into parameter_types (param_code, param_category_id, name, value_type, remark, position)"
                      " select v.code, c.param_category_id, v.name, v.vt, v.remark, v.pos from parameter_categories c,"
                      " (values ('X_MAIL', 'Почта', 'C', 'Адрес для счетов', 1), ('X_CALLS', 'Звонков', 'I', null, 2))"
                      "   as v(code, name, vt, remark, pos) where c.code = 'XCOM';"
                      "insert into classifiers (classifier_id, parent_classifier_id, name, remark, position) values"
                      " (9101, null, 'Сегмент', 'Сегмент рынка', 1), (9102, 9101, 'Корпоративный', null, 1),"
                      " (9103, 9101, 'Частный', null, 2);");
        client = std::stoll(bvxtest::scalar(pg.get(), "insert into clients (name) values ('Ромашка') returning client_id"));
        other = std::stoll(bvxtest::scalar(pg.get(), "insert into clients (name) values ('Лютик') returning client_id"));
        // The values and the link go to the first client alone. The second stays without any, so
        // that an empty cell can be checked next to a filled one.
        bvxtest::exec(pg.get(), "insert into client_params (client_id, param_code, value) values (" + std::to_string(client)
                                    + ", 'X_MAIL', 'bill@romashka.ru'), (" + std::to_string(client) + ", 'X_CALLS', '42');"
                                    "insert into client_classifiers (client_id, classifier_id) values ("
                                    + std::to_string(client) + ", 9102)");
        clients = dm->Database()->GetContainer(QStringLiteral("clients"));
    }
    void TearDown() override
    {
        // Rows that refer to others go first: links before classifiers, values before parameter
        // types, types before their category, and clients last. The fixed ids and codes used here
        // must match those inserted in SetUp.
        bvxtest::exec(pg.get(), "delete from client_classifiers where classifier_id between 9101 and 9103;"
                                "delete from classifiers where classifier_id between 9101 and 9103;"
                                "delete from client_params where param_code in ('X_MAIL', 'X_CALLS');"
                                "delete from parameter_types where param_code in ('X_MAIL', 'X_CALLS');"
                                "delete from parameter_categories where code = 'XCOM';"
                                "delete from category_type_tables where category_type = 'X';"
                                "delete from category_types where category_type = 'X';"
                                "delete from clients where name in ('Ромашка', 'Лютик')");
        // A test can end inside a transaction of the module's connection, so it is closed before
        // the dictionary and the connection are freed.
        if (dm && dm->DBConnection() && dm->DBConnection()->InTransaction())
            dm->DBConnection()->Rollback();
        dm->FreeDictionary();
        dm->FreeConnection();
        dm.reset();
    }
    // The column name the choices give a parameter or a classifier group.
    QString Choice(TbuDataContainer *C, const char *Field, const QVariant &V)
    {
        // Compares as text, so the same search serves string codes and numeric ids. With no match
        // it gives an empty string, which the prefix checks in the tests would catch.
        for (TbuRecord R : *C->Records())
            if (C->FieldByName(QString::fromLatin1(Field))->AsString(R) == V.toString())
                return C->FieldByName(u"child_field_name")->AsString(R);
        return QString();
    }
    void Load()
    {
        // Limits the list to the two test clients, so that other rows in the database do not
        // matter. Ids 7 and 8 would give client_id in (7, 8).
        clients->SQLCheckUp(QStringLiteral("client_id in (%1, %2)").arg(client).arg(other));
    }
    // Looks among the loaded rows, so it gives null until Load has run.
    TbuRecord Client(qint64 Id)
    {
        for (TbuRecord R : *clients->Records())
            if (clients->FieldByName(u"client_id")->AsInt64(R) == Id)
                return R;
        return nullptr;
    }

    QTemporaryDir home;
    bvxtest::SinkGuard sink{IDOK};
    std::unique_ptr<TExtraColumnsDM> dm;
    bvxtest::PGconnPtr pg;
    qint64 client = 0, other = 0;
    // Borrowed from the module's database, so it must not be used once TearDown has freed the
    // dictionary.
    TbuDataContainer *clients = nullptr;
};

} // namespace

TEST_F(ExtraColumns, ChosenColumnsAreAddedToTheListAndFilledByItsSelect)
{
    QAction Add;
    TChildFieldsHelper H(nullptr, clients, &Add);
    EXPECT_TRUE(Add.isVisible());
    EXPECT_EQ(Add.text(), QStringLiteral("Дополнительные столбцы..."));
    const QString Mail = Choice(H.CustomParamsChoices(), "param_code", QStringLiteral("X_MAIL"));
    const QString Calls = Choice(H.CustomParamsChoices(), "param_code", QStringLiteral("X_CALLS"));
    const QString Segment = Choice(H.ClassifiersChoices(), "classifier_id", 9101);
    ASSERT_TRUE(Mail.startsWith(QLatin1String("__cp")));
    ASSERT_TRUE(Segment.startsWith(QLatin1String("__cf")));
    // Takes the parameter columns and the classifier columns as two comma-separated lists, and
    // returns true when the set of columns changed.
    EXPECT_TRUE(H.ApplyChoices(Mail + u',' + Calls, Segment, false, false));
    TbuField *M = clients->FindField(Mail), *C = clients->FindField(Calls), *S = clients->FindField(Segment);
    ASSERT_TRUE(M && C && S);
    EXPECT_EQ(M->Caption(), QStringLiteral("Почта"));
    // The hint is the sort of column and its name, followed by the remark on a second line.
    // X_CALLS has no remark, so its hint ends after the first line with no trailing line break.
    EXPECT_EQ(M->Hint(), QStringLiteral("Доп. параметр: Почта\r\nАдрес для счетов"));
    EXPECT_EQ(C->Hint(), QStringLiteral("Доп. параметр: Звонков"));
    EXPECT_EQ(C->Align(), taRightJustify);
    EXPECT_EQ(S->Caption(), QStringLiteral("Сегмент"));
    EXPECT_EQ(S->Hint(), QStringLiteral("Классификатор: Сегмент\r\nСегмент рынка"));
    EXPECT_TRUE(H.IsChildField(M));
    EXPECT_FALSE(H.IsChildField(clients->FieldByName(u"name")));
    // The list's select reads both parameter columns through one join after its table; the
    // classifier column and every other select keep the fields' own expressions.
    const QString Select = clients->SQLGetSelectQuery(QString(), true, false);
    // Two parameter columns must share one join, or each added column would make the select
    // heavier. Their places in it follow the choice: the mail column is v0 and the calls column
    // v1.
    EXPECT_EQ(Select.count(QStringLiteral("left join client_params_shown")), 1) << Select.toStdString();
    EXPECT_TRUE(Select.contains(QStringLiteral("bvx_xc0.v0 \"%1\"").arg(Mail))) << Select.toStdString();
    EXPECT_TRUE(Select.contains(QStringLiteral("bvx_xc0.v1 \"%1\"").arg(Calls))) << Select.toStdString();
    // The join's alias exists in the list's own select alone. A field list used elsewhere would
    // fail on bvx_xc0, so the fields keep expressions that stand by themselves.
    EXPECT_FALSE(clients->SQLGetSelectFields(0).contains(QStringLiteral("bvx_xc0")));
    Load();
    ASSERT_TRUE(Client(client) && Client(other));
    EXPECT_EQ(M->AsString(Client(client)), QStringLiteral("bill@romashka.ru"));
    EXPECT_EQ(C->AsString(Client(client)), QStringLiteral("42"));
    // The group's column shows the name of the client's classifier inside the group, here 9102,
    // and not the name of group 9101, which is the caption.
    EXPECT_EQ(S->AsString(Client(client)), QStringLiteral("Корпоративный"));
    EXPECT_TRUE(M->AsString(Client(other)).isEmpty());

    // The same choice again changes nothing; after a reconnect the fields are made anew.
    EXPECT_FALSE(H.ApplyChoices(Mail + u',' + Calls, Segment, false, false));
    // The fields are made anew here, so M, C and S must not be used after this call. The checks
    // look the columns up by name again.
    H.AfterReconnect();
    ASSERT_NE(clients->FindField(Mail), nullptr);
    EXPECT_EQ(H.SelectedCustomParams(), Mail + u',' + Calls);
    // Dropping a column removes its field and its code from the join.
    EXPECT_TRUE(H.ApplyChoices(Calls, QString(), false, false));
    EXPECT_EQ(clients->FindField(Mail), nullptr);
    EXPECT_EQ(clients->FindField(Segment), nullptr);
    EXPECT_NE(clients->FindField(Calls), nullptr);
    EXPECT_FALSE(clients->SQLSelectJoins().contains(QStringLiteral("X_MAIL")));
    EXPECT_TRUE(clients->SQLSelectJoins().contains(QStringLiteral("X_CALLS")));
    // Loaded again because the join was rebuilt without the mail column. The calls column used to
    // be second in it and must still read its own value, 42.
    Load();
    EXPECT_EQ(clients->FieldByName(Calls)->AsString(Client(client)), QStringLiteral("42"));
    EXPECT_TRUE(H.ApplyChoices(QString(), QString(), false, false));
    EXPECT_TRUE(clients->SQLSelectJoins().isEmpty());
}

TEST_F(ExtraColumns, TheChoiceIsKeptInTheSettingsAndStaleNamesAreSkipped)
{
    QString Mail;
    {
        // The helper lives in its own block, so the choice can reach the second helper through the
        // saved settings but not through memory.
        TChildFieldsHelper H(nullptr, clients);
        Mail = Choice(H.CustomParamsChoices(), "param_code", QStringLiteral("X_MAIL"));
        H.ApplyChoices(Mail + QStringLiteral(",__cp0000000000"), QString(), false, false);
        EXPECT_EQ(clients->FindField(u"__cp0000000000"), nullptr) << "a name without a choice is skipped";
        H.SaveState(QStringLiteral("Forms\\frameClients"));
        // Clears the columns after the state was saved. Otherwise the mail column would still be
        // in the container, and finding it later would prove nothing about LoadState.
        H.ApplyChoices(QString(), QString(), false, false);
    }
    EXPECT_EQ(clients->FindField(Mail), nullptr);
    TChildFieldsHelper H(nullptr, clients);
    H.LoadState(QStringLiteral("Forms\\frameClients"));
    EXPECT_NE(clients->FindField(Mail), nullptr);
    // The unknown name gets no field but stays in the selection text, so a parameter that is
    // missing for a while does not lose its column for good.
    EXPECT_EQ(H.SelectedCustomParams(), Mail + QStringLiteral(",__cp0000000000")) << "kept until the user changes it";
}

TEST_F(ExtraColumns, ForcingACategoryPutsItsNewColumnsFirst)
{
    TChildFieldsHelper H(nullptr, clients);
    const QString Mail = Choice(H.CustomParamsChoices(), "param_code", QStringLiteral("X_MAIL"));
    const QString Calls = Choice(H.CustomParamsChoices(), "param_code", QStringLiteral("X_CALLS"));
    H.ApplyChoices(Calls, QString(), false, false);
    // The category holds both parameters and the calls column is already chosen, so the mail
    // column is the one added and goes in front: mail, then calls. A second call finds nothing to
    // add and returns false.
    EXPECT_TRUE(H.ForceSelectChoices(QStringLiteral("XCOM")));
    EXPECT_EQ(H.SelectedCustomParams(), Mail + u',' + Calls);
    EXPECT_FALSE(H.ForceSelectChoices(QStringLiteral("XCOM"))) << "every column of the category is chosen";
    EXPECT_FALSE(H.ForceSelectChoices(QStringLiteral("NOSUCH")));
}

TEST_F(ExtraColumns, TheDialogRefreshesAListWithRowsOnceAndCancelLeavesItAlone)
{
    TChildFieldsHelper H(nullptr, clients);
    const QString Mail = Choice(H.CustomParamsChoices(), "param_code", QStringLiteral("X_MAIL"));
    int Refreshes = 0;
    H.OnRefresh = [&](TChildFieldsHelper *) { ++Refreshes; };
    bool Ok = true;
    QString Answer = Mail;
    // Takes the place of the dialog. Answer and Ok are captured by reference, so the test sets the
    // next reply by changing them between calls.
    H.AskChoices = [&](TChildFieldsHelper *, QString &CP, QString &) {
        CP = Answer;
        return Ok;
    };
    // Load has not run, so the list has no rows to fill. The column is added, which gives true,
    // but there is no reason to refresh.
    EXPECT_TRUE(H.ShowChoices(true));
    EXPECT_EQ(Refreshes, 0) << "an empty list gets its column without a refresh";
    Load();
    Answer = QString();
    // The list now has rows and the empty answer drops the mail column, so one refresh is due.
    EXPECT_TRUE(H.ShowChoices(true));
    EXPECT_EQ(Refreshes, 1);
    Ok = false;
    Answer = Mail;
    // The cancelled dialog still filled in a new answer. It must be ignored: no field appears and
    // the refresh count stays at 1.
    EXPECT_FALSE(H.ShowChoices(true));
    EXPECT_EQ(clients->FindField(Mail), nullptr);
    EXPECT_EQ(Refreshes, 1);
}

TEST_F(ExtraColumns, ChoiceDialogPagesCheckTheChosenColumnsShot)
{
    TChildFieldsHelper H(nullptr, clients);
    const QString Mail = Choice(H.CustomParamsChoices(), "param_code", QStringLiteral("X_MAIL"));
    TfrmChoiceChildFields Dlg;
    Dlg.InitCP(H.CustomParamsChoices(), Mail);
    Dlg.InitClf(H.ClassifiersChoices(), QString());
    // Reading the page back without touching it must give the text it was filled from, or opening
    // the dialog and pressing OK would change the columns.
    EXPECT_EQ(Dlg.SaveCP(), Mail);
    EXPECT_TRUE(Dlg.SaveClf().isEmpty());
    EXPECT_TRUE(Dlg.PageControl->isTabVisible(Dlg.PageControl->indexOf(Dlg.tsCustomParams)));
    EXPECT_FALSE(Dlg.PageControl->isTabVisible(Dlg.PageControl->indexOf(Dlg.tsMain)));
    Dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&Dlg, QStringLiteral("extra_columns_dialog"));
    // A grid of the clients with the two extra columns.
    H.ApplyChoices(Mail, Choice(H.ClassifiersChoices(), "classifier_id", 9101), false, false);
    // Comes after the columns were applied, so that the select already contains them and the grid
    // has values to show.
    Load();
    TswDataFrameWrapper Grid;
    Grid.SetContainer(clients);
    Grid.Init();
    Grid.Open();
    Grid.resize(760, 200);
    Grid.show();
    QApplication::processEvents();
    EXPECT_NE(Grid.Wrapper()->FindColumn(Mail), nullptr);
    // Leaves the client's name and the extra columns in view. Both prefixes, __cp and __cf, begin
    // with __c, so one test covers them. A field without a grid column gives null and is passed
    // over.
    for (int I = 0; I < clients->Fields()->Count(); ++I) {
        const QString N = clients->Fields()->Items(I)->Name();
        if (TVirtualTreeColumn *Col = Grid.Wrapper()->FindColumn(N))
            Col->SetVisible(N == QLatin1String("name") || N.startsWith(QLatin1String("__c")));
    }
    QApplication::processEvents();
    bvxtest::SaveShot(&Grid, QStringLiteral("extra_columns_grid"));
}
