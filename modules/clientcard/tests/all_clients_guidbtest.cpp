// The all-clients list over the test database: the filters and the search as a table of cases run
// against real rows, the list of given ids, the kept results, the history, the warning before
// the whole base loads, the choosers and the client-id binding, the extra parameter columns.
#include "clientcard/all_clients.h"
#include "clientcard/client_group_combo.h"
#include "client_objects_dm.h"
#include "clientcard/contracts_list_routines.h"

#include "base/bind_variables.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ground/exceptions.h"
#include "parameters/extra_columns.h"
#include "ui/data_form.h"
#include "ui/data_wrappers.h"
#include "ui/message_dialog.h"
#include "ui/vst_wrapper.h"
#include "ui/tools_panel.h"
#include "ui/wrapper_tools.h"
#include "ui/xlsx_export.h"
#include "session/permissions.h"
#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

void Sql(const std::string &sql)
{
    // Each call opens its own connection and drops it on return, so the test's rows are written
    // outside whatever connection the frame under test reads through.
    auto c = bvxtest::connectTestDb();
    exec(c.get(), sql);
}

// 9401..9406 in groups 9401 (main or additional) and its subgroup 9402; 9430..9459 for the
// multiple choice.
void Seed()
{
    // Rows left by an earlier run go first, children before the rows they refer to. The links
    // within clients and within client_groups are set to null beforehand, so the order in which
    // those rows are deleted doesn't matter. The state and type rows are not deleted, hence their
    // "on conflict do nothing". Client 9406 gets its predecessor 9401 after the insert. The series
    // turns g = 1 into client 9430 with code МН-01 and g = 30 into 9459 with МН-30, so the seed
    // leaves 36 clients.
    Sql(R"(
delete from client_params where client_id between 9400 and 9499;
delete from client_classifiers where client_id between 9400 and 9499;
delete from clients_groups_belongs where client_id between 9400 and 9499;
delete from client_contracts where client_id between 9400 and 9499;
update clients set prev_client_id = null where client_id between 9400 and 9499;
delete from clients where client_id between 9400 and 9499;
update client_groups set par_group_id = null where client_group_id between 9400 and 9499;
delete from client_groups where client_group_id between 9400 and 9499;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into client_groups (client_group_id, name) values (9401, 'Группа А'), (9402, 'Подгруппа А');
update client_groups set par_group_id = 9401 where client_group_id = 9402;
insert into client_types (client_type_id, name) values (9401, 'Тип опт'), (9402, 'Тип розн') on conflict do nothing;
insert into client_state_types (client_state_id, name, is_enable) values (9401, 'Сост раб', 1), (9402, 'Сост закр', 0)
  on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id, client_type_id, physical, app, client_group_id,
                     legal_address_str) values
  (9401, 'АК-Альфа', 'Альфа ООО', '2026-01-01', 9401, 9401, 0, null, 9401, 'г. Омск, ул. Шпальная, 1'),
  (9402, 'АК-Бета', 'Бета ИП', '2026-01-01', 9402, 9402, 1, 'B', null, null),
  (9403, 'АК-Гамма', 'Гамма', '2026-01-01', 9401, 9402, 1, 'Z', 9402, null),
  (9404, 'АК-Дельта', 'Дельта', '2026-01-01', 9401, 9401, 0, 'Z', null, null),
  (9405, 'АК', 'Точно АК', '2026-01-01', 9401, 9401, 0, null, null, null),
  (9406, 'АК-Эпсилон', 'Эпсилон', '2026-01-01', 9402, 9401, 0, null, null, null);
update clients set prev_client_id = 9401 where client_id = 9406;
insert into clients_groups_belongs (client_id, client_group_id) values (9402, 9401), (9404, 9402);
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9401, 9404, 'ДОГ-СПЕЦ-7', '2026-01-01');
insert into clients (client_id, code, name, begin_dt)
  select 9429 + g, 'МН-' || lpad(g::text, 2, '0'), 'Множество ' || lpad(g::text, 2, '0'), '2026-01-01'
    from generate_series(1, 30) g;
)");
}

// A client parameter "Менеджер" set for 9401 and 9404 and a classifier group "Отрасль" with 9404
// in "Связь", there for the life of the object.
struct ManagerParam
{
    ManagerParam()
    {
        // Leftovers of a run that ended before the destructor would collide with the fixed codes
        // and ids below, so they are removed first. The category's own id isn't fixed here, which
        // is why the parameter type looks it up by the code ACLK. The doubled quote is SQL
        // escaping: the stored value is Иванов O'Brien.
        Drop();
        // A category kind of the test's own ('K' is the schema's contacts).
        Sql("insert into category_types (category_type, name) values ('Q', 'Клиенты (список)');"
            "insert into category_type_tables (category_type, table_name) values ('Q', 'client_params');"
            "insert into parameter_categories (category_type, name, code) values ('Q', 'Сопровождение', 'ACLK');"
            "insert into parameter_types (param_code, param_category_id, name, value_type, position)"
            " select 'ACLK_MGR', param_category_id, 'Менеджер', 'C', 1 from parameter_categories where code = 'ACLK';"
            "insert into client_params (client_id, param_code, value) values"
            " (9401, 'ACLK_MGR', 'Иванов O''Brien'), (9404, 'ACLK_MGR', 'Петров');"
            "insert into classifiers (classifier_id, parent_classifier_id, name, position) values"
            " (9411, null, 'Отрасль', 1), (9412, 9411, 'Связь', 1);"
            "insert into client_classifiers (client_id, classifier_id) values (9404, 9412)");
    }
    ~ManagerParam() { Drop(); }
    static void Drop()
    {
        // Values and links are deleted before the types and classifiers they point to, then the
        // category, and the category kind 'Q' last. The deletes find nothing when no such rows
        // exist, so the constructor can call this too.
        Sql("delete from client_classifiers where classifier_id in (9411, 9412);"
            "delete from classifiers where classifier_id in (9412, 9411);"
            "delete from client_params where param_code = 'ACLK_MGR';"
            "delete from parameter_types where param_code = 'ACLK_MGR';"
            "delete from parameter_categories where code = 'ACLK';"
            "delete from category_type_tables where category_type = 'Q';"
            "delete from category_types where category_type = 'Q'");
    }
    // The column name the frame's choices give the parameter.
    static QString Column(TChildFieldsHelper *H)
    {
        // The generated column name is looked up by the parameter's code, so the tests don't
        // depend on how names are built. An empty string means the parameter isn't offered, and
        // callers assert against that before using the name.
        TbuDataContainer *c = H->CustomParamsChoices();
        for (int i = 0; i < c->Records()->Count(); ++i) {
            TbuRecord r = c->Records()->At(i);
            if (c->FieldByName(u"param_code"_qs)->AsString(r) == u"ACLK_MGR"_qs)
                return c->FieldByName(u"child_field_name"_qs)->AsString(r);
        }
        return QString();
    }
    static QString Group(TChildFieldsHelper *H)
    {
        // Same lookup for the classifier choices. It looks for 9411, the parent "Отрасль": the
        // group becomes the column, and a client's classifier within it, such as "Связь", becomes
        // the cell's value.
        TbuDataContainer *c = H->ClassifiersChoices();
        for (int i = 0; i < c->Records()->Count(); ++i) {
            TbuRecord r = c->Records()->At(i);
            if (c->FieldByName(u"classifier_id"_qs)->AsInt64(r) == 9411)
                return c->FieldByName(u"child_field_name"_qs)->AsString(r);
        }
        return QString();
    }
};

// Answers message boxes for the life of the object: each request's text is recorded and Reply is
// returned, so no box waits for a user. The handler captures this, so the object has to stay where
// it was constructed.
struct Answers
{
    QStringList Texts;
    int Reply;
    TMessageBoxHandler Old;
    explicit Answers(int R) : Reply(R)
    {
        // The setter hands back the handler it replaces. The destructor puts that one back, so
        // these objects must end in the reverse order of their creation, as block scopes ensure.
        Old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            Texts << r.Text;
            return Reply;
        });
    }
    ~Answers() { SetMessageBoxHandler(Old); }
};

// Fixture that seeds the database and starts the data module for each test. Open() builds the
// frame on a host widget; the helpers below then read the frame's container directly, so what they
// report are the loaded records and not the painted rows.
class TframeClientsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The rows are in place before the data module starts, so anything it reads at start
        // already includes them.
        Seed();
        objtest::StartDM();
    }
    void TearDown() override
    {
        // The frame was constructed with the host as its owner, so it is released before the host;
        // the other way round both the host and the unique_ptr could delete it. The data module
        // stops last, when no frame uses its containers any more.
        frame.reset();
        host.reset();
        objtest::StopDM();
    }
    TframeClients *Open()
    {
        // A test that opens a second frame must reset frame and host first, because this
        // assignment destroys the previous host. The returned pointer stays owned by the fixture.
        host = std::make_unique<QWidget>();
        host->resize(1100, 500);
        frame.reset(new TframeClients(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        frame->Init();
        frame->Open();
        host->show();
        QApplication::processEvents();
        return frame.get();
    }
    // The listed clients of the test's own range, in id order.
    QList<qint64> Listed()
    {
        QList<qint64> ids;
        // A client loaded twice would appear twice in the result, so comparing with a list of
        // distinct ids also proves that there are no duplicates. Clients outside 9400..9499 are
        // ignored, and sorting makes the result independent of the list's own order.
        TbuField *id = frame->Container()->FieldByName(u"client_id"_qs);
        for (int i = 0; i < frame->Container()->Records()->RecordCount(); ++i) {
            const qint64 v = id->AsInt64(frame->Container()->Records()->At(i));
            if (v >= 9400 && v < 9500)
                ids << v;
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The text has to equal the item's text exactly. For an unknown text findText gives -1, which
    // leaves the combo without a current item instead of failing here.
    void Choose(QComboBox *c, const QString &text) { c->setCurrentIndex(c->findText(text)); }
    // Gives nullptr when the client isn't listed, so a test has to know that the row is there
    // before it reads fields through the result.
    TbuRecord Row(qint64 Id)
    {
        TbuField *id = frame->Container()->FieldByName(u"client_id"_qs);
        for (int i = 0; i < frame->Container()->Records()->RecordCount(); ++i)
            if (id->AsInt64(frame->Container()->Records()->At(i)) == Id)
                return frame->Container()->Records()->At(i);
        return nullptr;
    }
    // Changes the text and nothing else: the filters, the ticked name items and the switch that
    // keeps earlier results stay as the test left them.
    void Search(const QString &Text)
    {
        frame->cmbSearchString->setEditText(Text);
        frame->acFind->trigger();
    }
    // Declaration order matters: members are destroyed in reverse, so the frame goes before its
    // host and the temporary home outlives both.
    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeClients> frame;
};

TEST_F(TframeClientsTest, FiltersAndSearchSelectTheMatchingClients)
{
    // One search: a group id (0 for none), the texts to pick in the four combos, the search text,
    // the tags of the name items to tick, and the clients expected. The strings are UTF-8 and are
    // converted when the case runs.
    struct Case
    {
        const char *name;
        qint64 group;
        const char *form, *type, *state, *app, *text;
        QList<int> tags;
        QList<qint64> expected;
    };
    // Has to match the combos' "no filter" item to the letter, spaces included, since Choose looks
    // it up by exact text.
    const char *all = " ( все )";
    // Traced against the seed: group 9401 gives 9401 by its main group and 9402 by its additional
    // one, while 9403 belongs to the subgroup and stays out. "*ЛЬФ?" fits the code АК-Альфа, the
    // star standing for "АК-А" and the question mark for the last letter. A trailing backslash
    // turns "АК", which otherwise finds all six, into an exact search that finds 9405 alone. Tag 1
    // searches addresses and tag 2 contracts; with both ticked, 9404 is found through its contract
    // although it has no address.
    const Case cases[] = {
        {"main or additional group, not its subgroup", 9401, all, all, all, all, "", {}, {9401, 9402}},
        {"the subgroup alone", 9402, all, all, all, all, "", {}, {9403, 9404}},
        {"natural persons", 0, "Физ. лица", all, all, all, "АК", {}, {9402, 9403}},
        {"legal entities", 0, "Юр. лица", all, all, all, "АК", {}, {9401, 9404, 9405, 9406}},
        {"client type", 0, all, "Тип розн", all, all, "АК", {}, {9402, 9403}},
        {"client state", 0, all, all, "Сост закр", all, "АК", {}, {9402, 9406}},
        {"own base counts a null base", 0, all, all, all, "Клиенты Brovix", "АК", {}, {9401, 9402, 9405, 9406}},
        {"second base", 0, all, all, all, "Клиенты ZQV", "", {}, {9403, 9404}},
        {"name with wildcards, any case", 0, all, all, all, all, "*ЛЬФ?", {}, {9401}},
        {"address of the client", 0, all, all, all, all, "шпальн", {1}, {9401}},
        {"exact search with a trailing backslash", 0, all, all, all, all, "АК\\", {}, {9405}},
        {"contract names only", 0, all, all, all, all, "спец", {2}, {9404}},
        {"contract item does not search names", 0, all, all, all, all, "альфа", {2}, {}},
        {"both items", 0, all, all, all, all, "спец", {1, 2}, {9404}},
        {"filters combine", 9401, "Физ. лица", all, all, all, "", {}, {9402}},
    };
    Open();
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // All cases share one frame, so each sets every control, including those it doesn't filter
        // by; otherwise a choice of the previous case would narrow this one. The loop over the
        // name items unticks as well as ticks for the same reason.
        frame->ClientGroupSelector()->SetClientGroupId(row.group);
        Choose(frame->cmbClientForm, QString::fromUtf8(row.form));
        Choose(frame->cmbClientType, QString::fromUtf8(row.type));
        Choose(frame->cmbClientState, QString::fromUtf8(row.state));
        Choose(frame->cmbClientApp, QString::fromUtf8(row.app));
        frame->cmbSearchString->setEditText(QString::fromUtf8(row.text));
        for (QAction *a : frame->NameFilterItems())
            a->setChecked(row.tags.contains(a->data().toInt()));
        // Records an unexpected question and answers it, so a wrongly shown warning fails the
        // check below instead of blocking the run.
        Answers a(mrOk);
        frame->acFind->trigger();
        EXPECT_TRUE(a.Texts.isEmpty()) << "a filtered search loads without asking: " << a.Texts.join(u"|"_qs).toStdString();
        EXPECT_EQ(Listed(), row.expected);
    }
}

TEST_F(TframeClientsTest, TheConditionOfAListOfIdsTakesIntegersOnly)
{
    struct Case { const char *ids; const char *condition; bool raises; };
    // Blanks around an id are trimmed and empty parts skipped, so " 12 ,,7 " becomes 12,7. When
    // nothing remains the condition is "1 = 0", which matches no row, because an empty IN () isn't
    // valid SQL. The ids go into the SQL text rather than into bind variables, so any part that
    // isn't an integer has to raise.
    const Case cases[] = {
        {"9401, 9403", "c.client_id IN (9401,9403)", false},
        {" 12 ,,7 ", "c.client_id IN (12,7)", false},
        {",", "1 = 0", false},
        {"1) or (1=1", "", true},
        {"9401;9402", "", true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.ids);
        TClientsFilter f;
        f.SelectFirst = QString::fromUtf8(row.ids);
        f.SearchText = u"ignored"_qs;
        TbuBindVariables b;
        if (row.raises) {
            EXPECT_THROW(BuildClientsCondition(f, b), Exception);
        } else {
            EXPECT_EQ(BuildClientsCondition(f, b), QString::fromUtf8(row.condition));
            EXPECT_EQ(b.Count(), 0) << "no other condition applies";
        }
    }
}

TEST_F(TframeClientsTest, SelectFirstListsExactlyThoseClientsOnce)
{
    Open();
    // This text must not narrow the list of ids: 9402 and 9404 don't match it. It takes effect at
    // the refresh further down, which then gives 9401.
    frame->cmbSearchString->setEditText(u"Альфа"_qs);
    frame->SelectFirst(u"9402,9404"_qs);
    EXPECT_EQ(Listed(), (QList<qint64>{9402, 9404}));
    // The next refresh searches again.
    frame->Refresh();
    EXPECT_EQ(Listed(), QList<qint64>{9401});
}

TEST_F(TframeClientsTest, KeptResultsAddUpWithoutDuplicates)
{
    Open();
    // With results kept, the first search lists 9401. The second adds 9402, 9403, 9404 and 9406
    // but not 9405, whose code "АК" has no hyphen. The third finds 9401 again and must not add it
    // a second time.
    frame->acDontClearResults->setChecked(true);
    frame->cmbSearchString->setEditText(u"Альфа"_qs);
    frame->acFind->trigger();
    frame->cmbSearchString->setEditText(u"АК-*"_qs);
    frame->acFind->trigger();
    frame->cmbSearchString->setEditText(u"Альфа"_qs);
    frame->acFind->trigger();
    EXPECT_EQ(Listed(), (QList<qint64>{9401, 9402, 9403, 9404, 9406}));
    // Switching this off doesn't clear the list by itself as far as the test is concerned; it is
    // the next search that has to replace the kept rows.
    frame->acDontClearResults->setChecked(false);
    frame->acFind->trigger();
    EXPECT_EQ(Listed(), QList<qint64>{9401});
}

TEST_F(TframeClientsTest, TheHistoryKeepsAHundredTextsNewestFirst)
{
    Open();
    for (int i = 0; i < 105; ++i)
        frame->cmbSearchString->insertItem(frame->cmbSearchString->count(), u"старый "_qs + QString::number(i));
    frame->cmbSearchString->setEditText(u"старый 50"_qs);
    // A search has to find something to be remembered, so a client with this name is added. Its id
    // lies in the range that Seed() clears, so the next seeding removes it. The repeated text
    // moves up instead of being added, so 105 entries stay 105 and are then cut to 100.
    Sql("insert into clients (client_id, code, name, begin_dt) values (9499, 'старый 50', 'старый 50', '2026-01-01')");
    frame->acFind->trigger();
    const QStringList h = frame->History();
    EXPECT_EQ(h.size(), 100);
    EXPECT_EQ(h.first(), u"старый 50"_qs) << "a repeated text moves to the top";
    EXPECT_EQ(h.count(u"старый 50"_qs), 1);
    // A search that finds nothing is not remembered.
    frame->cmbSearchString->setEditText(u"нет такого"_qs);
    frame->acFind->trigger();
    EXPECT_FALSE(frame->History().contains(u"нет такого"_qs));
}

TEST_F(TframeClientsTest, LoadingTheWholeBaseAsksFirst)
{
    Open();
    // A lone star matches everything and no filter is set, which is the case the warning exists
    // for.
    frame->cmbSearchString->setEditText(u"*"_qs);
    {
        // Each answer has its own block, so the first handler is taken out before the second is
        // installed and each counts its own questions.
        Answers a(mrCancel);
        frame->acFind->trigger();
        ASSERT_EQ(a.Texts.size(), 1);
        EXPECT_TRUE(Listed().isEmpty()) << "refused: nothing loaded";
    }
    {
        Answers a(mrOk);
        frame->acFind->trigger();
        EXPECT_EQ(a.Texts.size(), 1);
        // The six single clients plus the thirty of the series.
        EXPECT_EQ(Listed().size(), 36) << "every client of the base";
    }
}

TEST_F(TframeClientsTest, StateKeepsFiltersAndCallerChoicesWin)
{
    Open();
    frame->ClientGroupSelector()->SetClientGroupId(9401);
    Choose(frame->cmbClientForm, u"Физ. лица"_qs);
    Choose(frame->cmbClientApp, u"Клиенты ZQV"_qs);
    frame->NameFilterItems().at(1)->setChecked(true);
    frame->acAutoSearch->setChecked(true);
    // The first frame is closed before it is destroyed, and the second is a new object, so
    // whatever the second shows beyond its defaults has come through the stored state.
    frame->Close();
    frame.reset();
    host.reset();

    // Open() can't be used here, because the test has to make a choice between Init() and Open().
    host = std::make_unique<QWidget>();
    frame.reset(new TframeClients(host.get()));
    TswDataFrame::PlaceOn(frame.get(), host.get());
    frame->Init();
    // A caller's choice made before the state loads is kept.
    frame->cmbClientForm->setCurrentIndex(frame->cmbClientForm->findText(u"Юр. лица"_qs));
    frame->Open();
    EXPECT_EQ(frame->ClientGroupSelector()->ClientGroupId(), 9401);
    // The stored choice was "Физ. лица", so this shows that the caller's choice wins, while the
    // group and the base, which the caller left alone, come from the stored state.
    EXPECT_EQ(frame->cmbClientForm->currentText(), u"Юр. лица"_qs);
    EXPECT_EQ(frame->cmbClientApp->currentText(), u"Клиенты ZQV"_qs);
    // The type was never chosen in either frame; -1 is the value for a combo without a filter.
    EXPECT_EQ(frame->GetFilterID(frame->cmbClientType), -1);
    EXPECT_TRUE(frame->acAutoSearch->isChecked());
    ASSERT_EQ(frame->NameFilterItems().size(), 2);
    EXPECT_FALSE(frame->NameFilterItems().at(0)->isChecked());
    EXPECT_TRUE(frame->NameFilterItems().at(1)->isChecked());
}

// Answers the chooser dialog once it shows: Setup runs on its frame, then OK.
void AcceptChooser(std::function<void(TframeClients *)> Setup)
{
    // Call this before the chooser: the chooser runs modally, and the timer fires inside its event
    // loop. It fires once, so the dialog has to be visible by then. Setup is copied into the
    // timer, but the variables it captures by reference must live until the chooser returns.
    QTimer::singleShot(0, [Setup] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TswDataForm *>(w); form && form->isVisible())
                if (auto *f = qobject_cast<TframeClients *>(form->Frame())) {
                    // Setup runs while the dialog is still open, so the search and the selection
                    // it makes are what OK then returns.
                    Setup(f);
                    form->SetModalResult(mrOk);
                    return;
                }
    });
}

TEST_F(TframeClientsTest, ChooseClientsGivesAllIdsAndTwentyFiveNames)
{
    QString ids, names;
    int listed = 0;
    AcceptChooser([&](TframeClients *f) {
        f->cmbSearchString->setEditText(u"МН-*"_qs);
        f->acFind->trigger();
        listed = f->Container()->Records()->RecordCount();
        f->vstData->SelectAll(false);
    });
    // The count returned and the ids cover all 30 selected clients, whereas the names stop at 25
    // and end in "...". The check below cuts those three characters off before it counts the
    // names.
    EXPECT_EQ(ChooseClients(nullptr, ids, names, 0), 30);
    EXPECT_EQ(listed, 30);
    EXPECT_EQ(ids.split(u',').size(), 30);
    EXPECT_TRUE(ids.split(u',').contains(u"9430"_qs));
    EXPECT_TRUE(names.endsWith(u"..."_qs));
    EXPECT_EQ(names.left(names.size() - 3).split(u',').size(), 25);

    // Given ids list those clients first.
    QString given = u"9401,9403"_qs, none;
    // No search is made this time, so the two listed rows can come from nothing but the ids passed
    // in.
    AcceptChooser([&](TframeClients *f) {
        listed = f->Container()->Records()->RecordCount();
        f->vstData->SelectAll(false);
    });
    EXPECT_EQ(ChooseClients(nullptr, given, none, 0), 2);
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(none, u"Альфа ООО,Гамма"_qs);
}

TEST_F(TframeClientsTest, ChooseClientOpensOnAGroupAndGoesToTheClient)
{
    // The id is both input and output: it goes in as the client to focus and comes out as the
    // client accepted. The name starts empty and is filled by the chooser.
    qint64 id = 9402;
    QString name;
    QList<qint64> shown;
    qint64 current = 0;
    AcceptChooser([&](TframeClients *f) {
        TbuField *idF = f->Container()->FieldByName(u"client_id"_qs);
        for (int i = 0; i < f->Container()->Records()->RecordCount(); ++i)
            shown << idF->AsInt64(f->Container()->Records()->At(i));
        std::sort(shown.begin(), shown.end());
        // Zero stands for "no focused row", so a missing focus fails the comparison instead of
        // reading through a null record.
        current = f->CurrentRecord() ? idF->AsInt64(f->CurrentRecord()) : 0;
    });
    ASSERT_TRUE(ChooseClient(nullptr, id, name, 9401, true));
    EXPECT_EQ(shown, (QList<qint64>{9401, 9402})) << "the group's clients are listed";
    EXPECT_EQ(current, 9402);
    EXPECT_EQ(id, 9402);
    EXPECT_EQ(name, u"Бета ИП"_qs);
}

TEST_F(TframeClientsTest, TheClientBindingShowsNoAccessForAnUnknownId)
{
    std::unique_ptr<TbuDataContainer> tmp = CurrentDatabase()->FindContainer(u"clients"_qs)->CreateClone(
        QString(), u"_binding"_qs, {}, QString());
    // The record lives in a clone of the container and is given up by UserCancel at the end, so
    // the test leaves the clients table as it was.
    TbuRecord r = tmp->UserInsert();
    tmp->FieldByName(u"prev_client_id"_qs)->SetAsVariant(r, qint64(9401));
    QWidget w;
    auto *edit = new QLineEdit(&w);
    auto *button = new QPushButton(&w);
    TWrapperList list(tmp.get());
    auto *wr = new TSelectClientWrapper(&list, u"prev_client_id"_qs, QString(), edit, nullptr, button);
    list.LoadValues(r);
    EXPECT_EQ(wr->GetValueText(), u"Альфа ООО"_qs);
    // An id without a name is what the binding holds when the client can't be read. It has to show
    // the "no access" text rather than look empty.
    wr->SetClientID(987654321);
    wr->SetNameValue(QString());
    EXPECT_EQ(wr->GetValueText(), u"( нет доступа )"_qs);
    // The chooser starts from the current id and takes the chosen one.
    qint64 asked = 0;
    // Stands in for the modal chooser. It receives the unknown id, so the binding passes its
    // current id on even when it has no name for it, and the id written back becomes the binding's
    // value.
    wr->Chooser = [&](QWidget *, qint64 &Id, QString &Name, qint64 Group, bool ReadOnly) {
        asked = Id;
        EXPECT_EQ(Group, 0);
        EXPECT_TRUE(ReadOnly);
        Id = 9403;
        Name = u"Гамма"_qs;
        return true;
    };
    EXPECT_TRUE(wr->ChooseValue(nullptr));
    EXPECT_EQ(asked, 987654321);
    EXPECT_EQ(wr->ClientID(), 9403);
    wr->SetIsReadOnly(true);
    EXPECT_FALSE(wr->ChooseValue(nullptr)) << "a read-only binding takes no new value";
    tmp->UserCancel();
}

// The column chosen through the action is read for every listed row, kept results included,
// through the join of the list's select; unchosen, it leaves the list and its grid.
TEST_F(TframeClientsTest, AChosenParameterColumnIsReadForTheListedClientsAndGoesWhenUnchosen)
{
    // Created before the frame opens, so the parameter already exists when the choices are read.
    ManagerParam param;
    Open();
    TChildFieldsHelper *h = frame->ChildFields();
    ASSERT_TRUE(h);
    frame->UpdateActions();
    EXPECT_TRUE(frame->acAddColumns->isVisible());
    EXPECT_TRUE(frame->acAddColumns->isEnabled());
    const QString column = ManagerParam::Column(h);
    ASSERT_FALSE(column.isEmpty());

    // Two kept searches leave rows that no single search text would find together. Adding a column
    // has to read both again, not just those of the last search.
    frame->acDontClearResults->setChecked(true);
    Search(u"Альфа"_qs);
    Search(u"Дельта"_qs);
    ASSERT_EQ(Listed(), (QList<qint64>{9401, 9404}));
    frame->GoToID(9404);
    QString offered;
    QString answer = column;
    // Replaces the dialog that asks for columns. CP comes in as the present choice and goes out as
    // the new one. The lambda holds answer by reference, so clearing that variable later makes the
    // next call choose nothing.
    h->AskChoices = [&](TChildFieldsHelper *, QString &CP, QString &) {
        offered = CP;
        CP = answer;
        return true;
    };
    {
        Answers msgs(mrOk);
        frame->acAddColumns->trigger();
        EXPECT_TRUE(msgs.Texts.isEmpty()) << msgs.Texts.join(u"|"_qs).toStdString();
    }
    EXPECT_TRUE(offered.isEmpty());
    TbuField *f = frame->Container()->FindField(column);
    ASSERT_TRUE(f);
    EXPECT_EQ(Listed(), (QList<qint64>{9401, 9404})) << "the rows of both searches are read again";
    EXPECT_EQ(f->AsString(Row(9401)), u"Иванов O'Brien"_qs);
    EXPECT_EQ(f->AsString(Row(9404)), u"Петров"_qs);
    // The focus was set on 9404 before the column was added, and it has to survive the reload.
    ASSERT_TRUE(frame->CurrentRecord());
    EXPECT_EQ(frame->Container()->FieldByName(u"client_id"_qs)->AsInt64(frame->CurrentRecord()), 9404);
    TVirtualTreeColumn *col = frame->Wrapper()->FindColumn(column);
    ASSERT_TRUE(col);
    EXPECT_EQ(f->Caption(), u"Менеджер"_qs);
    // The value comes from a join in the list's own select, under the alias bvx_xc0, and not from
    // a separate query for each row.
    const QString select = frame->Container()->SQLGetSelectQuery(QString(), true, true);
    EXPECT_TRUE(select.contains(u"bvx_xc0.v0"_qs) && select.contains(u"ACLK_MGR"_qs)) << select.toStdString();

    // A further kept search adds its rows with their values and repeats none.
    Search(u"Бета"_qs);
    EXPECT_EQ(Listed(), (QList<qint64>{9401, 9402, 9404}));
    // Client 9402 has no manager: it must stay listed with an empty value, so the join may not
    // drop rows without a match.
    EXPECT_TRUE(f->AsString(Row(9402)).isEmpty());
    EXPECT_EQ(f->AsString(Row(9401)), u"Иванов O'Brien"_qs);

    // An empty choice takes the field out of the container, the column out of the grid and the
    // join out of the select, while the rows stay. The pointer f is not used past this point.
    answer.clear();
    frame->acAddColumns->trigger();
    EXPECT_EQ(offered, column);
    EXPECT_EQ(frame->Container()->FindField(column), nullptr);
    EXPECT_EQ(frame->Wrapper()->FindColumn(column), nullptr);
    EXPECT_TRUE(frame->Container()->SQLSelectJoins().isEmpty());
    EXPECT_EQ(Listed(), (QList<qint64>{9401, 9402, 9404}));
}

TEST_F(TframeClientsTest, TheChosenColumnsComeBackForTheNextFrame)
{
    ManagerParam param;
    Open();
    const QString column = ManagerParam::Column(frame->ChildFields());
    const QString group = ManagerParam::Group(frame->ChildFields());
    ASSERT_FALSE(column.isEmpty());
    ASSERT_FALSE(group.isEmpty());
    // The choice is applied directly, without the dialog, and closing the frame has to store it
    // for the next one.
    ASSERT_TRUE(frame->ChildFields()->ApplyChoices(column, group, false, false));
    frame->Close();
    frame.reset();
    host.reset();

    Open();
    EXPECT_EQ(frame->ChildFields()->SelectedCustomParams(), column);
    EXPECT_EQ(frame->ChildFields()->SelectedClassifiers(), group);
    Search(u"АК-*"_qs);
    TbuField *f = frame->Container()->FindField(column), *g = frame->Container()->FindField(group);
    ASSERT_TRUE(f && g);
    // Both rows are checked first because Row() gives nullptr for a client that isn't listed. 9404
    // has both values and 9403 neither, so the filled and the empty cell are covered.
    ASSERT_TRUE(Row(9404) && Row(9403));
    EXPECT_EQ(f->AsString(Row(9404)), u"Петров"_qs);
    EXPECT_TRUE(f->AsString(Row(9403)).isEmpty());
    EXPECT_EQ(g->AsString(Row(9404)), u"Связь"_qs);
    EXPECT_TRUE(g->AsString(Row(9403)).isEmpty());
    EXPECT_NE(frame->Wrapper()->FindColumn(column), nullptr);
    EXPECT_NE(frame->Wrapper()->FindColumn(group), nullptr);
}

TEST_F(TframeClientsTest, AllClientsShot)
{
    // With the manager chosen as an extra column, wide enough to show it.
    ManagerParam param;
    Open();
    host->resize(1280, 420);
    const QString column = ManagerParam::Column(frame->ChildFields());
    frame->ChildFields()->ApplyChoices(column, QString(), false, false);
    frame->acShowHierarchy->setChecked(true);
    frame->cmbSearchString->setEditText(u"АК*"_qs);
    frame->acFind->trigger();
    // The two address columns are hidden to leave the width to the others, the manager's column
    // among them.
    for (const char *n : {"postal_address_fmt", "delivery_address_fmt"})
        frame->Wrapper()->SetColumnVisible(frame->Container()->FieldByName(QString::fromLatin1(n)), false);
    frame->UpdateActions();
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    ASSERT_NE(frame->Wrapper()->FindColumn(column), nullptr);
    bvxtest::SaveShot(host.get(), u"all_clients"_qs);
    EXPECT_GE(Listed().size(), 5);
}

// With the archive plugged in, "Архивировать" hands the current client's key and name to it
// and searches again after it ran; "Восстановить" asks for the clients' operations. Both follow
// the right to archive.
TEST_F(TframeClientsTest, TheArchiveCommandsHandTheCurrentClientOn)
{
    QStringList calls;
    // The hooks take the place of the archive and write their arguments down. They hold calls by
    // reference and are global, so they are cleared at the end of the test.
    TArchiveRoutines::ArchiveHook = [&](QWidget *, const QString &Table, const QString &Key, const QList<qint64> &Ids,
                                        const QString &Caption, const QString &Remark) {
        // value(0) gives 0 for an empty list, so a command that hands over no client shows up as a
        // wrong text, not as a crash.
        calls << Table + u' ' + Key + u' ' + QString::number(Ids.value(0)) + u' ' + Caption + u' ' + Remark;
        return true;
    };
    TArchiveRoutines::RestoreHook = [&](QWidget *, const QString &Type) {
        calls << Type;
        return false;
    };
    Open();
    Search(u"Дельта"_qs);
    frame->GoToID(9404);
    frame->acArchive->Update();
    frame->acRestore->Update();
    EXPECT_TRUE(frame->acArchive->isVisible());
    ASSERT_TRUE(frame->acArchive->isEnabled());
    ASSERT_TRUE(frame->acRestore->isEnabled());
    frame->acArchive->trigger();
    frame->acRestore->trigger();
    // The archive call reads as table, key, id, caption and remark, the remark being the client's
    // name; the restore call follows with its type alone.
    EXPECT_EQ(calls.join(u'|'), u"clients client_id 9404 клиентов "_qs
                                    + frame->Container()->FieldByName(u"name"_qs)->AsString(Row(9404)) + u"|CLIENTS"_qs);
    // Every feature but "archive" is granted, so the two commands must be disabled for want of
    // that one right. The check is global and is reset below.
    TbvxPermissions::ObjectFeatureCheck() = [](const QString &n) { return n != u"archive"_qs; };
    frame->acArchive->Update();
    frame->acRestore->Update();
    EXPECT_FALSE(frame->acArchive->isEnabled());
    EXPECT_FALSE(frame->acRestore->isEnabled());
    TbvxPermissions::ObjectFeatureCheck() = {};
    TArchiveRoutines::ArchiveHook = {};
    TArchiveRoutines::RestoreHook = {};
}

} // namespace

namespace {

// A new client from the list of all clients: the card over the list's own container keeps each
// text editor to its column's length.
TEST_F(TframeClientsTest, ANewClientsNameStopsAtItsColumn)
{
    auto c = bvxtest::connectTestDb();
    // The limit is read from the database, so the test follows the column when its length changes.
    const int limit = std::stoi(scalar(c.get(), "select character_maximum_length from information_schema.columns "
                                                "where table_schema = 'brovix' and table_name = 'clients' and column_name = 'name'"));
    TbvxPermissions::ObjectFeatureCheck() = {};
    Open();
    int typed = -1;
    // Executing the action shows the card modally and doesn't return until it closes, so a
    // repeating timer does the typing from within the card's event loop.
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &typed] {
        QLineEdit *name = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("TfrmClient"))
                name = w->findChild<QLineEdit *>(u"edName"_qs);
        // The card isn't up yet; the next tick tries again.
        if (!name)
            return;
        // Stopped before anything is typed, so that a later tick can't type a second time.
        // deleteLater leaves the timer alive until this lambda has returned.
        poll->stop();
        poll->deleteLater();
        name->setFocus();
        // Real key events go through the editor's length limit as a user's typing would. The 500
        // letters have to exceed the column's length for the count to prove anything.
        for (int i = 0; i < 500; ++i) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, u"Я"_qs);
            QApplication::sendEvent(name, &press);
        }
        typed = int(name->text().size());
        // Escape closes the card, which lets the action below return. If the editor is never
        // reached, typed stays -1 and the comparison fails.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(name->window(), &esc);
    });
    poll->start(20);
    frame->acNew->Execute();
    EXPECT_EQ(typed, limit);
}

} // namespace

// The list's export asks where the workbook goes and says where it went; the cells are typed: the
// client's start a date, its id a number, its name a text.
TEST_F(TframeClientsTest, TheExportAsksWhereToSaveAndWritesTypedCells)
{
    TframeClients *f = Open();
    Search(u"АК-Альфа"_qs);
    ASSERT_EQ(Listed(), QList<qint64>{9401});
    TbuRecord r = Row(9401);
    ASSERT_TRUE(r);
    f->SetCurrentRecord(r);
    TswVSTWrapper *w = f->Wrapper();
    // The tools may not exist yet, or may not know this grid. The null check comes first, so the
    // state is asked for only when there are tools to ask.
    if (!GlobalWrapperTools || !GlobalWrapperTools->GetWrapperState(w))
        AttachWrapperTools(w);
    // Does what entering the grid does: it makes this wrapper the current one, which is the one
    // the export takes.
    GlobalWrapperTools->OnTreeEnter(GlobalWrapperTools->GetWrapperState(w));
    TfrmWrapperTools *tools = GlobalWrapperTools->Tools();
    ASSERT_EQ(tools->CurrentWrapper, w);
    // The id and the start shown as well, as the columns menu would.
    TVirtualTreeColumns &columns = w->Tree()->Header().Columns();
    int madeVisible = 0;
    for (int i = 0; i < columns.Count(); ++i)
        if (TbuField *fl = w->GetDataField(i); fl && (fl->Name() == u"client_id"_qs || fl->Name() == u"begin_dt"_qs)) {
            columns[i].SetVisible(true);
            ++madeVisible;
        }
    ASSERT_EQ(madeVisible, 2);

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString file = out.filePath(u"клиенты.xlsx"_qs);
    QString proposed;
    AskExcelFileHook = [&](QWidget *, const QString &AProposed) {
        proposed = AProposed;
        return file;
    };
    {
        Answers answers(IDOK);
        tools->acExportToExcel->trigger();
        // The hook refers to local variables of this test, so it is removed as soon as the export
        // has run.
        AskExcelFileHook = {};
        EXPECT_TRUE(proposed.endsWith(u".xlsx"_qs)) << proposed.toStdString();
        ASSERT_EQ(answers.Texts, QStringList{u"Данные сохранены в файл "_qs + QDir::toNativeSeparators(file)});
    }
    // A workbook is a zip archive, so the sheet's XML is read with the unzip program, which has to
    // be installed; without it the output is empty and the assertion below stops the test.
    QProcess unzip;
    unzip.start(u"unzip"_qs, {u"-p"_qs, file, u"xl/worksheets/sheet1.xml"_qs});
    unzip.waitForFinished(30000);
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    ASSERT_FALSE(sheet.isEmpty());
    // The exported columns are the shown ones in their order: each cell of the client's row (the
    // third, below the title and the header) by its field.
    const auto cell = [&sheet](const QString &ARef) {
        // The closing quote after the reference keeps A3 from matching A30. A cell either closes
        // itself or runs to the nearest </c>, so an empty cell doesn't swallow its neighbour.
        const QRegularExpression c(u"<c r=\""_qs + ARef + u"\"[^>]*?(/>|>.*?</c>)"_qs);
        return c.match(sheet).captured(0);
    };
    const auto text = [](const QString &ACell) {
        static const QRegularExpression t(u"<(?:t|v)[^>]*>(.*?)</(?:t|v)>"_qs);
        return t.match(ACell).captured(1);
    };
    const std::vector<TColumnIndex> shown = columns.GetVisibleColumns();
    QMap<QString, QString> byField;
    // The position among the shown columns gives the letter: the first is A3, the second B3. One
    // letter reaches as far as Z, hence the limit of 26.
    for (size_t i = 0; i < shown.size(); ++i)
        if (TbuField *fl = w->GetDataField(shown[i]); fl && i < 26)
            byField[fl->Name()] = cell(QChar(u'A' + int(i)) + u"3"_qs);
    const auto column = [&](const char *AField) { return byField.value(QString::fromLatin1(AField)); };
    const QString id = column("client_id"), begin = column("begin_dt"), name = column("name");
    ASSERT_FALSE(id.isEmpty()) << byField.keys().join(u'|').toStdString();
    // A cell without a t attribute is numeric by default in the sheet format, while text carries
    // one. Its absence shows that the id was written as a number.
    EXPECT_FALSE(id.contains(u"t=\""_qs)) << id.toStdString();
    EXPECT_EQ(text(id), u"9401"_qs);
    ASSERT_FALSE(begin.isEmpty()) << byField.keys().join(u'|').toStdString();
    // A date is stored as a plain day number, so its cell has no type attribute either.
    EXPECT_FALSE(begin.contains(u"t=\""_qs)) << begin.toStdString();
    // 01.01.2026 is day 46023 of the sheet's calendar.
    EXPECT_EQ(text(begin).toDouble(), 46023.0) << begin.toStdString();
    EXPECT_TRUE(name.contains(u"t=\""_qs)) << name.toStdString();
}
