// The search of client entities by custom parameters over the demo data: two parameters must
// both hold, a list compares its chosen values, the kinds the panel offers follow the searched
// kind, a saved filter brings the parameter values back, and "Редактировать" opens the card of
// the current row's kind and searches again after a change.
#include "parameters/entity_search_frame.h"

#include "clientcard/data/entity_selector_sql.h"
#include "parameters/custom_params.h"

#include "base/global_config.h"
#include "base/ora_connection.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "containers/xml_text_reader.h"
#include "ui/actions.h"

#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

namespace {

using E = TSelectClientEntity;

// Each test gets a schema, three known clients and custom parameters written on conn without a
// commit. The searches run on that same connection and see the rows, and the rollback in TearDown
// removes them, so no test depends on what another one wrote.
class EntitySearchFrame : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    // Declared before db, which keeps a plain pointer to this connection: members are destroyed in
    // reverse order, so the connection goes after the database object.
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    std::unique_ptr<TbuDatabase> db;
    std::unique_ptr<TbuXMLDocument> xml;
    std::unique_ptr<TswDataForm> Form;
    QStringList Clients;

    void SetUp() override
    {
        InstallEntitySelectorSql();
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("Forms", stMemory, {});
        db = std::make_unique<TbuDatabase>(conn.get());
        RegisterStdCalcFields(db.get());
        xml = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(xml.get(), db.get(), true, false, QString());
        SetParamsDatabase(db.get());
        // The ordering fixes which client is number 0, 1 and 2. The tests speak of these positions
        // and not of ids.
        Clients = Column(QStringLiteral("select client_id::text from clients order by client_id limit 3"));
        // A failed assertion here skips the test body, which indexes Clients up to 2.
        ASSERT_EQ(Clients.size(), 3);
        // Rows that others refer to go first: the category type, then the category, then the
        // parameter types. "On conflict do nothing" tolerates rows the demo data already has,
        // while the plain inserts rely on the rollback having removed them after the previous
        // test.
        for (const char *S : {
                 "insert into category_types (category_type, name) values ('C', 'Клиенты') on conflict do nothing",
                 "insert into category_type_tables (category_type, table_name) values ('C', 'client_params') "
                 "on conflict do nothing",
                 "insert into parameter_categories (param_category_id, category_type, name) values "
                 "(990101, 'C', 'Анкета')",
                 "insert into list_type_codes (value_type_code, name) values ('T_SRCH_LST', 'Сегмент') "
                 "on conflict do nothing",
                 "insert into list_type_code_values (value_type_code, value, caption) values "
                 "('T_SRCH_LST', 'big', 'Крупный'), ('T_SRCH_LST', 'small', 'Малый')",
                 "insert into parameter_types (param_code, param_category_id, name, value_type, value_type_code) "
                 "values ('T_SRCH_VIP', 990101, 'VIP', 'B', null), ('T_SRCH_CITY', 990101, 'Город', 'C', null), "
                 "('T_SRCH_SEG', 990101, 'Сегмент', 'U', 'T_SRCH_LST')",
             })
            bvxtest::execute(*conn, QString::fromUtf8(S));
        // Client 0: VIP in Тверь, big; client 1: VIP in Москва; client 2: Тверь, not VIP, small.
        const char *Values[][3] = {{"0", "T_SRCH_VIP", "1"},    {"0", "T_SRCH_CITY", "Тверь"}, {"0", "T_SRCH_SEG", "big"},
                                   {"1", "T_SRCH_VIP", "1"},    {"1", "T_SRCH_CITY", "Москва"},
                                   {"2", "T_SRCH_VIP", "0"},    {"2", "T_SRCH_CITY", "Тверь"}, {"2", "T_SRCH_SEG", "small"}};
        // The first column is a position in Clients, not an id: "2" becomes the id held in
        // Clients[2]. Client 1 gets no segment at all, so a search by segment cannot find it.
        for (const auto &V : Values)
            bvxtest::execute(*conn, QStringLiteral("insert into client_params (client_id, param_code, value) values (%1, '%2', '%3')")
                                        .arg(Clients[QString::fromLatin1(V[0]).toInt()], QString::fromLatin1(V[1]),
                                             QString::fromUtf8(V[2])));
    }
    // The order matters. The form goes before the database its frame reads, the parameters'
    // database pointer is cleared before db is destroyed, and the editors are emptied because
    // their lambdas refer to a finished test's variables.
    void TearDown() override
    {
        SetEntitySelectorStatements({});
        Form.reset();
        for (E K : {E::sceClients, E::sceClientContracts, E::sceServiceGroups, E::sceServices, E::sceClientWires})
            TframeSearchClientEntity::EntityEditor(K) = {};
        // Must precede the commit below, or the test's clients' parameters would be stored for
        // good. Saved filters need their own delete, as a rollback does not undo what has already
        // been committed.
        conn->Rollback();
        bvxtest::execute(*conn, QStringLiteral("delete from saved_filters"));
        conn->Commit();
        SetParamsDatabase(nullptr);
        db.reset();
        FreeGlobalConfig();
    }
    // Returns the first column of every row as text; a query without rows gives an empty list.
    QStringList Column(const QString &Query)
    {
        QStringList Out;
        for (auto R = conn->Select(Query, {}, QVariantList()); !R->Eof(); R->Next())
            Out << R->GetAsString(0);
        return Out;
    }
    // Opens the frame in a dialog, searching clients, with the parameters panel switched on. The
    // returned frame belongs to Form, so the pointer is good until Form is reset or replaced.
    TframeSearchClientEntity *Open()
    {
        Form.reset(CreateFramer(nullptr, TswDataFrameClass::Of<TframeSearchClientEntity>(), dtDialog, {}, {}));
        Form->show();
        QApplication::processEvents();
        auto *S = qobject_cast<TframeSearchClientEntity *>(Form->Frame());
        S->SetClientEntity(E::sceClients);
        S->acParamsFilter->SetChecked(true);
        S->acParamsFilterExecute();
        return S;
    }
    // The found clients among the three of the fixture.
    QStringList Found(TframeSearchClientEntity *S)
    {
        // Searches anew and translates ids to positions: with Clients 3, 7, 9 a found client 7
        // gives "1". Rows of other kinds and other demo clients are left out.
        S->Refresh();
        QStringList Out;
        TbuDataContainer *C = S->Container();
        for (int I = 0; I < S->Records()->Count(); ++I) {
            TbuRecord R = S->Records()->At(I);
            const QString Id = C->FieldByName(u"id")->AsString(R);
            if (C->FieldByName(u"entity")->AsString(R) == u"C" && Clients.contains(Id))
                Out << QString::number(Clients.indexOf(Id));
        }
        // The order of rows in the tree is not under test, so the positions are compared sorted.
        Out.sort();
        return Out;
    }
};

} // namespace

TEST_F(EntitySearchFrame, EveryParameterWithAValueMustHoldAndListsCompareTheirValues)
{
    TframeSearchClientEntity *S = Open();
    TframeCustomParamsFilter *P = S->ParamsFilter();
    EXPECT_EQ(Found(S), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}))
        << "no parameter value: the plain search";
    P->SetValue(P->FindRow(QStringLiteral("T_SRCH_VIP")), QStringLiteral("1"));
    // Case is ignored and the star matches any ending. With VIP = 1 clients 0 and 1 remain, and
    // the city then drops client 1, who is in Москва.
    P->SetValue(P->FindRow(QStringLiteral("T_SRCH_CITY")), QStringLiteral("тВ*"));
    EXPECT_EQ(Found(S), QStringList{QStringLiteral("0")});
    // An empty value takes the VIP condition away, while the city stays. Clients 0 and 2 are both
    // in Тверь, and the segment "small" leaves client 2.
    P->SetValue(P->FindRow(QStringLiteral("T_SRCH_VIP")), QString());
    P->SetValue(P->FindRow(QStringLiteral("T_SRCH_SEG")), QStringLiteral("small"));
    EXPECT_EQ(Found(S), QStringList{QStringLiteral("2")});
    S->ClearFilter();
    EXPECT_EQ(P->Value(P->FindRow(QStringLiteral("T_SRCH_SEG"))), QString());
    // Clearing has to empty the query as well as the panel, or the next search would still be
    // narrowed.
    EXPECT_TRUE(S->Query().ParamConditions.empty());
}

TEST_F(EntitySearchFrame, ThePanelOffersTheKindsUpToTheSearchedOne)
{
    TframeSearchClientEntity *S = Open();
    S->SetClientEntity(E::sceClientWires);
    // For resources the offered kinds include clients, contracts and service groups but not
    // services, so the set is not simply everything below a level.
    const TSelectClientEntities K = S->ParamsFilter()->VisibleEntities();
    EXPECT_TRUE(HasEntity(K, E::sceClients));
    EXPECT_TRUE(HasEntity(K, E::sceClientContracts));
    EXPECT_TRUE(HasEntity(K, E::sceServiceGroups));
    EXPECT_TRUE(HasEntity(K, E::sceClientWires));
    EXPECT_FALSE(HasEntity(K, E::sceServices));
    EXPECT_EQ(S->GetCaption(), QStringLiteral("Поиск: Ресурсы"));
    S->SetClientEntity(E::sceServices);
    EXPECT_TRUE(HasEntity(S->ParamsFilter()->VisibleEntities(), E::sceServices));
}

TEST_F(EntitySearchFrame, ASavedFilterBringsBackTheParameterValuesAndSaysWhatIsGone)
{
    TframeSearchClientEntity *S = Open();
    TframeCustomParamsFilter *P = S->ParamsFilter();
    P->SetValue(P->FindRow(QStringLiteral("T_SRCH_CITY")), QStringLiteral("Тверь"));
    P->SetValue(P->FindRow(QStringLiteral("T_SRCH_SEG")), JoinListValue({QStringLiteral("big"), QStringLiteral("small")}));
    const QString Text = S->FilterString();
    // U+FEFC stands between a parameter's code and its value, U+FEF8 between the values of a list
    // and U+FEFB between parameters. The text is built here with the same marks the frame writes.
    EXPECT_TRUE(Text.contains(QStringLiteral("T_SRCH_CITY") + QChar(0xFEFC) + QStringLiteral("Тверь")));
    EXPECT_TRUE(Text.contains(QStringLiteral("Крупный") + QChar(0xFEF8) + QStringLiteral("Малый")))
        << "a list is kept by its captions";
    ASSERT_NE(S->SavedFilters(), nullptr);
    S->SavedFilters()->Save(QStringLiteral("Тверские"), Text);
    // The panel is emptied first, so the values found after ApplySavedFilter can only have come
    // from the stored text.
    S->ClearFilter();
    S->SavedFilters()->Reload();
    S->cbxSavedFilters->clear();
    S->cbxSavedFilters->addItem(QStringLiteral("( не указан )"));
    // Fills the box by hand, with the filter's id as item data, below a first entry that means no
    // filter.
    for (const TSavedFilter &F : S->SavedFilters()->Items())
        S->cbxSavedFilters->addItem(F.Name, F.Id);
    S->cbxSavedFilters->setCurrentIndex(S->cbxSavedFilters->findText(QStringLiteral("Тверские")));
    // An empty result means that everything in the filter was found.
    EXPECT_EQ(S->ApplySavedFilter(), QString());
    EXPECT_EQ(P->Value(P->FindRow(QStringLiteral("T_SRCH_CITY"))), QStringLiteral("Тверь"));
    // The captions in the stored text have been turned back into the list's values.
    EXPECT_EQ(SplitListValue(P->Value(P->FindRow(QStringLiteral("T_SRCH_SEG")))),
              (QStringList{QStringLiteral("big"), QStringLiteral("small")}));

    // A value no longer in the list is dropped quietly; an unknown parameter is named.
    const QString Msg = S->ApplyParamsText(QStringLiteral("T_SRCH_SEG") + QChar(0xFEFC) + QStringLiteral("Исчезнувший")
                                           + QChar(0xFEF8) + QStringLiteral("Малый") + QChar(0xFEFB)
                                           + QStringLiteral("NO_SUCH") + QChar(0xFEFC) + QStringLiteral("x"));
    // One bad part does not stop the rest: the unknown code is reported, while the segment changes
    // from two values to the one whose caption still exists.
    EXPECT_EQ(Msg, QStringLiteral("Доп. параметр не найден: NO_SUCH"));
    EXPECT_EQ(P->Value(P->FindRow(QStringLiteral("T_SRCH_SEG"))), QStringLiteral("small"));
    // Text without the separators is answered with a message, not with an exception.
    EXPECT_TRUE(S->ApplyParamsText(QStringLiteral("broken")).startsWith(
        QStringLiteral("Ошибка загрузки фильтра по дополнительным параметрам.")));
}

TEST_F(EntitySearchFrame, EditOpensTheCardOfTheRowsKindAndSearchesAgainOnlyAfterAChange)
{
    // The client card stands in: it records what it was asked, takes the client out of the VIPs
    // and says whether it changed something.
    QList<qint64> Edited;
    // Both flags are read by the editor's lambdas at the time of each call, so the test changes
    // the card's behaviour just by assigning them.
    bool Changes = true, Allowed = true;
    // A reference to the static entry itself, so assigning an empty editor to Card further down
    // really removes the card.
    TframeSearchClientEntity::TEntityEditor &Card = TframeSearchClientEntity::EntityEditor(E::sceClients);
    Card.AllowEdit = [&](qint64) { return Allowed; };
    // The database is changed whether or not a change is reported. A client that stays in the list
    // after an edit therefore shows that no new search was made.
    Card.Edit = [&](QWidget *, qint64 Id) {
        Edited << Id;
        bvxtest::execute(*conn, QStringLiteral("update client_params set value = '0' where client_id = %1 "
                                               "and param_code = 'T_SRCH_VIP'").arg(Id));
        return Changes;
    };
    TframeSearchClientEntity *S = Open();
    TframeCustomParamsFilter *P = S->ParamsFilter();
    P->SetValue(P->FindRow(QStringLiteral("T_SRCH_VIP")), QStringLiteral("1"));
    ASSERT_EQ(Found(S), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    // Compares the kind together with the id, since the result mixes kinds. An empty id accepts
    // the first row of the kind, and nullptr means no such row.
    const auto RowOf = [&](const QString &Letter, const QString &Id) -> TbuRecord {
        TbuDataContainer *C = S->Container();
        for (int I = 0; I < S->Records()->Count(); ++I) {
            TbuRecord R = S->Records()->At(I);
            if (C->FieldByName(u"entity")->AsString(R) == Letter && (Id.isEmpty() || C->FieldByName(u"id")->AsString(R) == Id))
                return R;
        }
        return nullptr;
    };
    // Makes the row current and brings the actions up to date at once, without waiting for the
    // event loop. The record therefore also becomes the one acEditExecute works on.
    const auto EditEnabled = [&](TbuRecord R) {
        S->SetCurrentRecord(R);
        S->UpdateActions();
        return S->acEdit->isVisible() && S->acEdit->isEnabled();
    };
    TbuRecord First = RowOf(QStringLiteral("C"), Clients[0]);
    ASSERT_NE(First, nullptr);
    EXPECT_TRUE(EditEnabled(First));
    Allowed = false;
    EXPECT_FALSE(EditEnabled(First)) << "the editor refuses";
    Allowed = true;
    S->SetReadOnly(true);
    EXPECT_FALSE(EditEnabled(First)) << "read-only";
    S->SetReadOnly(false);

    // A card that changed nothing leaves the found rows as they are.
    Changes = false;
    EXPECT_TRUE(EditEnabled(First));
    S->acEditExecute();
    // QList::value returns 0 for an absent position, so an edit that did not reach the card fails
    // the comparison instead of stopping the program.
    EXPECT_EQ(Edited.value(0), Clients[0].toLongLong());
    EXPECT_NE(RowOf(QStringLiteral("C"), Clients[0]), nullptr);
    // A change searches again: the client is no VIP any more.
    Changes = true;
    // The first edit reported no change, so the rows are still those of the first search and
    // client 1 is among them.
    ASSERT_TRUE(EditEnabled(RowOf(QStringLiteral("C"), Clients[1])));
    S->acEditExecute();
    EXPECT_EQ(Edited.value(1), Clients[1].toLongLong());
    EXPECT_EQ(RowOf(QStringLiteral("C"), Clients[1]), nullptr);

    // A kind without a card is not edited.
    Card = {};
    EXPECT_FALSE(EditEnabled(RowOf(QStringLiteral("C"), Clients[0])));
}

TEST_F(EntitySearchFrame, EntitySearchShot)
{
    TframeSearchClientEntity *S = Open();
    TframeCustomParamsFilter *P = S->ParamsFilter();
    P->SetValue(P->FindRow(QStringLiteral("T_SRCH_VIP")), QStringLiteral("1"));
    // Together with the VIP value this leaves client 0 of the three, so the picture shows both
    // conditions at work.
    P->SetValue(P->FindRow(QStringLiteral("T_SRCH_CITY")), QStringLiteral("Тв*"));
    S->Refresh();
    S->vstData->FullExpand();
    Form->resize(1100, 560);
    QApplication::processEvents();
    bvxtest::SaveShot(Form.get(), QStringLiteral("entity_search_params"));
}

TEST_F(EntitySearchFrame, EntitySearchEditMenuShot)
{
    // AllowEdit is left empty, and the action is still expected to be enabled below: an editor
    // without that question refuses nothing.
    TframeSearchClientEntity::EntityEditor(E::sceClients).Edit = [](QWidget *, qint64) { return false; };
    TframeSearchClientEntity *S = Open();
    S->Refresh();
    S->vstData->FullExpand();
    TbuDataContainer *C = S->Container();
    for (int I = 0; I < S->Records()->Count(); ++I)
        if (C->FieldByName(u"entity")->AsString(S->Records()->At(I)) == u"C") {
            // The first client row becomes current, because the action's state depends on the
            // current row.
            S->SetCurrentRecord(S->Records()->At(I));
            break;
        }
    S->UpdateActions();
    EXPECT_TRUE(S->acEdit->isEnabled());
    Form->resize(1100, 560);
    QApplication::processEvents();
    // The tree's menu is a window of its own: its picture is laid over the form where it opens.
    const QPoint At = S->vstData->mapToGlobal(QPoint(120, 60));
    S->pmData->popup(At);
    QApplication::processEvents();
    // Taken while the menu is still open; popup returns at once, unlike exec, so the test can go
    // on to this line.
    const QPixmap Menu = S->pmData->grab();
    S->pmData->hide();
    // The form owns the label and deletes it. A child added to a window already on screen stays
    // hidden until shown, hence the show and raise below.
    auto *Over = new QLabel(Form.get());
    Over->setPixmap(Menu);
    Over->resize(Menu.size());
    Over->move(Form->mapFromGlobal(At));
    Over->show();
    Over->raise();
    QApplication::processEvents();
    bvxtest::SaveShot(Form.get(), QStringLiteral("entity_search_edit"));
}
