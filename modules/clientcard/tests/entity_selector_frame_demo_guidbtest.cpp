// The entity selector frame over the demo data with the core's metadata: the dialog's exchange
// record (previously checked entities shown with their ancestors, the checked ids and names read
// back), searches that replace or add to the rows, the filter text with ids that no longer
// exist, and saved filters stored, reloaded and replaced.
#include "parameters/entity_selector_frame.h"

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
#include "ground/exceptions.h"
#include "ui/colors.h"
#include "ui/message_dialog.h"
#include "ui/vst_wrapper.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScopeGuard>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

using E = TSelectClientEntity;

// Unlike a fixture with one form, this one leaves the dialogs to the tests: each test holds its
// form and the exchange record in local variables, so both are gone before TearDown takes the
// database away. Rows written on conn are visible to the selector, which searches over the same
// connection, and are rolled back afterwards.
class EntitySelectorFrame : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    // Stands before db so that it is destroyed after it; the database object holds a plain pointer
    // to the connection.
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    std::unique_ptr<TbuDatabase> db;
    std::unique_ptr<TbuXMLDocument> xml;

    void SetUp() override
    {
        InstallEntitySelectorSql();
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("Forms", stMemory, {});
        db = std::make_unique<TbuDatabase>(conn.get());
        RegisterStdCalcFields(db.get());
        xml = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(xml.get(), db.get(), true, false, QString());
        // Hands out a plain pointer that db still owns, which is why TearDown sets it to null
        // before it resets db.
        SetParamsDatabase(db.get());
    }
    void TearDown() override
    {
        SetEntitySelectorStatements({});
        // The hook is static and its lambda refers to variables of the test that set it, so it
        // must not stay for the next one.
        TframeSelectClientEntity::ChooseParamsHook = nullptr;
        // Drops the test's own rows before the commit, which is then left with the removal of the
        // saved filters. Those are committed by the selector itself and survive a rollback.
        conn->Rollback();
        bvxtest::execute(*conn, QStringLiteral("delete from saved_filters"));
        conn->Commit();
        SetParamsDatabase(nullptr);
        db.reset();
        FreeGlobalConfig();
    }
    // The form keeps the address of D and uses it until it closes, so D has to outlive the
    // returned form. Declaring D before the form in a test is enough, as locals are destroyed in
    // reverse order.
    std::unique_ptr<TswDataForm> Open(TSelectClientEntityCallBackExtraData &D)
    {
        std::unique_ptr<TswDataForm> F(CreateFramer(nullptr, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog,
                                                    {}, {}, &TframeSelectClientEntity::SelectClientEntityCallBack, &D));
        // Showing runs the pre-load step, Open and the after-open step.
        F->show();
        QApplication::processEvents();
        return F;
    }
    // The frame belongs to the form: after F.reset() the pointer is dead and has to be fetched
    // again from the new form.
    static TframeSelectClientEntity *Frame(const std::unique_ptr<TswDataForm> &F)
    {
        return qobject_cast<TframeSelectClientEntity *>(F->Frame());
    }
    // "letter:id" of the shown rows.
    static QStringList Rows(TframeSelectClientEntity *F)
    {
        // The kind letter keeps equal ids of different kinds apart, as in "C:3" and "g:3". The
        // list is sorted as text, so capital letters come first and "C:10" stands before "C:9".
        QStringList Out;
        TbuDataContainer *C = F->Container();
        for (int I = 0; I < F->Records()->Count(); ++I) {
            TbuRecord R = F->Records()->At(I);
            Out << C->FieldByName(u"entity")->AsString(R) + u':' + C->FieldByName(u"id")->AsString(R);
        }
        Out.sort();
        return Out;
    }
    // Reads over conn, the selector's own connection, so it sees this test's uncommitted rows too.
    // It returns the first column as text.
    QStringList Ids(const QString &Sql)
    {
        QStringList Out;
        auto R = conn->Select(Sql, {}, QVariantList());
        while (!R->Eof()) {
            Out << R->GetAsString(0);
            R->Next();
        }
        return Out;
    }
};

} // namespace

// A program without the client card's statements opens the selector, and a search says it is
// not available instead of failing; checked entities stay checked for when it is.
TEST_F(EntitySelectorFrame, WithoutTheStatementsASearchSaysItIsNotAvailable)
{
    // Takes back what SetUp installed, and does so before the dialog opens.
    SetEntitySelectorStatements({});
    const QStringList One = Ids(QStringLiteral("select client_id from clients order by client_id limit 1"));
    std::vector<qint64> Checked{One[0].toLongLong()};
    TSelectClientEntityCallBackExtraData D;
    D.ClientEntity = E::sceClients;
    D.CheckedIDs = &Checked;
    QStringList Seen;
    // The handler answers in place of a real box, which would wait for a user. The previous one is
    // kept to be put back.
    const TMessageBoxHandler Old = SetMessageBoxHandler([&](TMessageBoxRequest &R) {
        Seen << R.Text;
        return int(IDOK);
    });
    // Runs even when an ASSERT leaves the test early. The form is declared later and so is
    // destroyed earlier, while the recording handler is still in place.
    const auto Restore = qScopeGuard([&] { SetMessageBoxHandler(Old); });
    auto F = Open(D);
    TframeSelectClientEntity *S = Frame(F);
    S->cbxName->setEditText(QStringLiteral("а"));
    S->Refresh();
    ASSERT_FALSE(Seen.isEmpty());
    EXPECT_EQ(Seen.last(), EntitySelectorUnavailableText());
    EXPECT_TRUE(Rows(S).isEmpty());
    // The empty result must not cost the caller its selection: the given id is still part of the
    // query.
    EXPECT_EQ(S->Query().CheckedIDs, Checked);
}

TEST_F(EntitySelectorFrame, TheDialogShowsTheCheckedEntitiesWithTheirAncestorsAndHandsThemBack)
{
    // Takes the two smallest group ids, so the test is not tied to particular numbers in the demo
    // data.
    const QStringList Two = Ids(QStringLiteral("select service_group_id from service_groups order by service_group_id limit 2"));
    std::vector<qint64> Checked{Two[0].toLongLong(), Two[1].toLongLong()};
    TSelectClientEntityCallBackExtraData D;
    D.ClientEntity = E::sceServiceGroups;
    D.CheckedIDs = &Checked;
    auto F = Open(D);
    TframeSelectClientEntity *S = Frame(F);
    EXPECT_EQ(S->GetCaption(), QStringLiteral("Выбор: Группы услуг"));
    QStringList Groups;
    // Ancestors are shown as rows of their own, so the groups are picked out by their letter
    // before they are compared.
    for (const QString &R : Rows(S))
        if (R.startsWith(QStringLiteral("g:")))
            Groups << R;
    EXPECT_EQ(Groups, (QStringList{QStringLiteral("g:") + Two[0], QStringLiteral("g:") + Two[1]}));
    // Walks the same way up as the tree, from the group over its contract to the client, and
    // expects that client among the rows.
    EXPECT_TRUE(Rows(S).contains(QStringLiteral("C:") + Ids(QStringLiteral(
        "select cc.client_id from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id "
        "where sg.service_group_id = ") + Two[0])[0]));
    TbuRecordArray Marked;
    S->Wrapper()->CheckedRecords(Marked);
    int MarkedGroups = 0;
    // The comparison gives 0 or 1. Parents may be marked as well, so counting all the marked
    // records would not give the number of groups.
    for (TbuRecord R : Marked)
        MarkedGroups += S->Container()->FieldByName(u"entity")->AsString(R) == QLatin1String("g");
    EXPECT_EQ(MarkedGroups, 2) << "the two groups are checked (their parents follow in three-state mode)";
    // The user unchecks one and searches by name; the dialog hands back what is checked.
    S->cbxName->setEditText(QStringLiteral("Интернет"));
    S->Refresh();
    EXPECT_TRUE(S->cbxName->findText(QStringLiteral("Интернет")) >= 0) << "the text joins the history";
    for (const QString &R : Rows(S))
        if (R.startsWith(QStringLiteral("g:"))) {
            // R.mid(2) cuts off "g:" and leaves the id, by which the name is looked up in the
            // table.
            EXPECT_TRUE(Ids(QStringLiteral("select name from service_groups where service_group_id = ") + R.mid(2))[0]
                            .startsWith(QStringLiteral("Интернет")));
        }
    bool Accept = true;
    // Calls the closing step directly, with Accept true as after OK, so that Checked and D.Filter
    // can be examined while the form is still open.
    TframeSelectClientEntity::SelectClientEntityCallBack(S, &D, fcboAfterClose, Accept);
    EXPECT_EQ(Checked, (std::vector<qint64>{Two[0].toLongLong(), Two[1].toLongLong()}))
        << "checked ids not shown now stay checked";
    EXPECT_TRUE(D.Filter.contains(QStringLiteral("name=Интернет")));
    // The kind whose name is compared is written as a number: 3 for the service groups searched
    // here, while the tests on clients expect 1 and the one on services 4.
    EXPECT_TRUE(D.Filter.contains(QStringLiteral("name_filter_entity=3")));
}

TEST_F(EntitySelectorFrame, AppendedSearchesShowTheUnionWithoutDuplicates)
{
    TSelectClientEntityCallBackExtraData D;
    D.ClientEntity = E::sceClients;
    auto F = Open(D);
    TframeSelectClientEntity *S = Frame(F);
    S->chbAppend->setChecked(true);
    S->cbxName->setEditText(QStringLiteral("Ромашка"));
    S->Refresh();
    // The number of rows for the first name alone; both later comparisons are measured against it.
    const int First = int(Rows(S).size());
    S->cbxName->setEditText(QStringLiteral("Северсталь"));
    S->Refresh();
    // Repeats the first search while its rows are still shown. If found records were simply added,
    // these would now appear twice.
    S->cbxName->setEditText(QStringLiteral("Ромашка"));
    S->Refresh();
    const QStringList All = Rows(S);
    EXPECT_GT(All.size(), First);
    // Putting the rows into a set removes duplicates, so equal sizes mean there were none.
    EXPECT_EQ(QSet<QString>(All.begin(), All.end()).size(), All.size()) << "no record twice";
    S->chbAppend->setChecked(false);
    S->Refresh();
    // The name field still holds the first name, so a replacing search must come back to exactly
    // the first count.
    EXPECT_EQ(int(Rows(S).size()), First) << "without append a search replaces the rows";
}

TEST_F(EntitySelectorFrame, AFilterTextReadsBackAndReportsWhatNoLongerExists)
{
    TSelectClientEntityCallBackExtraData D;
    D.ClientEntity = E::sceClients;
    auto F = Open(D);
    TframeSelectClientEntity *S = Frame(F);
    // One setting per line. In the group list a leading minus marks an excluded group, so
    // "201,-203" checks 201 and excludes 203, which is stored without its sign.
    S->SetFilterString(QStringLiteral("name=ИВАН*\r\nname_filter_entity=1\r\nclient_groups=201,-203"));
    EXPECT_EQ(S->cbxName->currentText(), QStringLiteral("ИВАН*"));
    EXPECT_EQ(S->Query().CheckedGroups, std::vector<qint64>{201});
    EXPECT_EQ(S->Query().ExcludedGroups, std::vector<qint64>{203});
    // Writing the filter out again gives the same text, including the order of the lines and the
    // minus.
    EXPECT_EQ(S->FilterString(), QStringLiteral("name=ИВАН*\r\nname_filter_entity=1\r\nclient_groups=201,-203"));
    try {
        S->SetFilterString(QStringLiteral("name_filter_entity=5\r\nclient_groups=201,999999,x\r\nclassifiers=-888888"));
        // Reached when nothing was thrown. It records a failure without throwing, so the catch
        // below does not swallow it.
        ADD_FAILURE() << "missing ids are reported";
    } catch (const std::exception &Ex) {
        // All problems are gathered into one message, one line per setting. Group 201 exists and
        // is not named; an id keeps its minus and a token that is no number is quoted as it was
        // written.
        EXPECT_EQ(QString::fromUtf8(Ex.what()),
                  QStringLiteral("Не найден объект для поиска по имени;\r\n"
                                 "Не найдены группы клиентов с id: (999999,x);\r\n"
                                 "Не найдены элементы классификатора с id: (-888888);"));
    }
    // What exists is applied; a checked id that does not (a token that is no number counts as 0)
    // stays checked and matches nothing, instead of widening the filter.
    EXPECT_EQ(S->Query().CheckedGroups, (std::vector<qint64>{201, 999999, 0}));
    EXPECT_TRUE(S->Query().ExcludedClassifiers.empty()) << "a gone exclusion excludes nothing";
    S->SetFilterString(QString());
    EXPECT_TRUE(S->Query().CheckedGroups.empty()) << "an empty text only clears";
}

TEST_F(EntitySelectorFrame, SavedFiltersAreStoredReloadedAndReplaced)
{
    // The selector's questions, answered from Answer.
    QStringList Questions;
    // Captured by reference, so assigning it later changes the reply: No for the first half of the
    // test and Yes for the replacement.
    int Answer = mrNo;
    TMessageBoxHandler Old = SetMessageBoxHandler([&](TMessageBoxRequest &R) {
        Questions << R.Text;
        return Answer;
    });
    // Puts the old handler back on every way out. It holds a reference to Old, which is declared
    // before it and therefore still exists when the destructor runs.
    struct TRestore
    {
        TMessageBoxHandler &H;
        ~TRestore() { SetMessageBoxHandler(H); }
    } Restore{Old};
    TSelectClientEntityCallBackExtraData D;
    D.ClientEntity = E::sceClients;
    auto F = Open(D);
    TframeSelectClientEntity *S = Frame(F);
    QStringList Asked;
    QStringList Answers{QStringLiteral("  Мои клиенты  ")};
    // Takes the place of the name dialog. Each call notes the name it was offered and hands out
    // the next prepared answer; when the answers run out it returns false, as a Cancel does.
    S->AskFilterName = [&](const QString &, const QString &, QString &Name) {
        Asked << Name;
        if (Answers.isEmpty())
            return false;
        Name = Answers.takeFirst();
        return true;
    };
    S->SetCheckedGroups({201}, {203});
    S->cbxName->setEditText(QStringLiteral("Ром"));
    S->acSaveCurrentFilterExecute();
    // With no saved filter chosen the offered name is the general "Фильтр".
    EXPECT_EQ(Asked, QStringList{QStringLiteral("Фильтр")});
    // Filters are stored under the section name of the frame. The answer had blanks around it, and
    // the stored name has none.
    EXPECT_EQ(Ids(QStringLiteral("select name from saved_filters where frame_id = '") + S->SectionName() + u'\''),
              QStringList{QStringLiteral("Мои клиенты")});
    EXPECT_EQ(S->cbxSavedFilters->currentText(), QStringLiteral("Мои клиенты"));

    // Saving again under the same name, answering No: asked again with the same text, then cancelled.
    Asked.clear();
    Answers = QStringList{QStringLiteral("Мои клиенты")};
    S->acSaveCurrentFilterExecute();
    // The first call offers the current name and gets it back, the question is answered No, and
    // the second call finds no answer left and cancels. That makes two calls for the name but one
    // question.
    EXPECT_EQ(Asked, (QStringList{QStringLiteral("Мои клиенты"), QStringLiteral("Мои клиенты")}));
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Фильтр с таким названием уже существует, заменить?")});

    // A new selector of the same place reads it back, excluded groups as excluded.
    const QString Section = S->SectionName();
    // Closes the first selector, after which S may not be used; its section name was copied before
    // this.
    F.reset();
    TSelectClientEntityCallBackExtraData D2;
    D2.ClientEntity = E::sceClients;
    auto F2 = Open(D2);
    TframeSelectClientEntity *S2 = Frame(F2);
    ASSERT_EQ(S2->SectionName(), Section);
    // The entry for no filter and the one saved above.
    ASSERT_EQ(S2->cbxSavedFilters->count(), 2);
    EXPECT_EQ(S2->cbxSavedFilters->currentIndex(), 0) << "loading chooses none";
    S2->cbxSavedFilters->setCurrentIndex(1);
    // Called directly after the index is set, so the filter is applied here and the checks below
    // can follow at once.
    S2->cbxSavedFiltersChange();
    EXPECT_EQ(S2->cbxName->currentText(), QStringLiteral("Ром"));
    EXPECT_EQ(S2->Query().CheckedGroups, std::vector<qint64>{201});
    EXPECT_EQ(S2->Query().ExcludedGroups, std::vector<qint64>{203});

    // Replacing with Yes keeps one row with the new text.
    Answer = mrYes;
    // Leaves the offered name as it is and agrees, so the filter is saved under its own name and
    // the question about replacing comes up again.
    S2->AskFilterName = [](const QString &, const QString &, QString &) { return true; };
    // The excluded groups are not passed this time, and the text stored below no longer has the
    // -203.
    S2->SetCheckedGroups({202});
    S2->acSaveCurrentFilterExecute();
    // The query has no condition, so a single result also shows that the old row was replaced and
    // no second one added.
    EXPECT_EQ(Ids(QStringLiteral("select filter from saved_filters")),
              QStringList{QStringLiteral("name=Ром\r\nname_filter_entity=1\r\nclient_groups=202")});
    S2->acDeleteFilterExecute();
    EXPECT_TRUE(Ids(QStringLiteral("select name from saved_filters")).isEmpty());
}

TEST_F(EntitySelectorFrame, SavedFiltersAreTheirOwnUnitOfWorkAndOneNamingAGoneGroupMatchesNothing)
{
    QStringList Shown;
    TMessageBoxHandler Old = SetMessageBoxHandler([&](TMessageBoxRequest &R) {
        Shown << R.Text;
        return int(mrYes);
    });
    struct TRestore
    {
        TMessageBoxHandler &H;
        ~TRestore() { SetMessageBoxHandler(H); }
    } Restore{Old};
    TSelectClientEntityCallBackExtraData D;
    D.ClientEntity = E::sceClients;
    auto F = Open(D);
    TframeSelectClientEntity *S = Frame(F);
    S->AskFilterName = [](const QString &, const QString &, QString &Name) {
        Name = QStringLiteral("Своя работа");
        return true;
    };
    // A second connection sees committed work only, which is what lets the test tell a committed
    // row from a pending one.
    auto Other = bvxtest::makeConn();
    const auto Committed = [&](const QString &Sql) { return Other->Select(Sql, QVariantList()).toString(); };
    const QString Client = Ids(QStringLiteral("select min(client_id) from clients"))[0];
    // The same count is asked over both connections. While the rename is pending it gives 0 over
    // Other and 1 over conn; a commit would turn the first into 1 and a rollback the second into
    // 0.
    const QString Pending = QStringLiteral("select count(*) from clients where name = 'ожидает другого окна'");

    // Another window's pending change is neither committed by the save nor rolled back.
    bvxtest::execute(*conn, QStringLiteral("update clients set name = 'ожидает другого окна' where client_id = ") + Client);
    S->SetCheckedGroups({201}, {});
    S->acSaveCurrentFilterExecute();
    EXPECT_EQ(Committed(QStringLiteral("select count(*) from saved_filters where name = 'Своя работа'")), QStringLiteral("1"));
    EXPECT_EQ(Committed(Pending), QStringLiteral("0")) << "the other window's work is not committed";
    EXPECT_EQ(Ids(Pending), QStringList{QStringLiteral("1")}) << "nor rolled back";
    S->acDeleteFilterExecute();
    EXPECT_EQ(Committed(QStringLiteral("select count(*) from saved_filters")), QStringLiteral("0"));
    EXPECT_EQ(Ids(Pending), QStringList{QStringLiteral("1")});
    // Ends the pending rename, since the searches in the second half read the clients over this
    // connection.
    conn->Rollback();

    // A saved filter whose only group is gone says so and finds no client, where the same name
    // search without it finds some.
    bvxtest::execute(*Other, QStringLiteral("insert into saved_filters (name, frame_id, filter) values ('Пропавшая', '")
                                 + S->SectionName()
                                 + QStringLiteral("', 'name=Ромашка' || chr(13) || chr(10) || 'name_filter_entity=1' || chr(13) || chr(10) "
                                                  "|| 'client_groups=999999')"));
    // Makes the row visible to conn. The chr(13) and chr(10) in it form the same line breaks the
    // selector writes between settings.
    Other->Commit();
    F.reset();
    TSelectClientEntityCallBackExtraData D2;
    D2.ClientEntity = E::sceClients;
    F = Open(D2);
    // The dialog writes its data as it closes: it closes before D2 goes.
    const auto CloseFirst = qScopeGuard([&] { F.reset(); });
    S = Frame(F);
    // Counts the client rows alone, leaving out rows of other kinds.
    const auto Clients = [&] {
        int N = 0;
        for (const QString &R : Rows(S))
            N += R.startsWith(QStringLiteral("C:"));
        return N;
    };
    S->cbxName->setEditText(QStringLiteral("Ромашка"));
    S->Refresh();
    // The starting point for the last check: the name alone finds clients, so a later 0 is due to
    // the group and not to the name.
    ASSERT_GT(Clients(), 0) << Rows(S).join(u' ').toStdString();
    ASSERT_EQ(S->cbxSavedFilters->count(), 2);
    S->cbxSavedFilters->setCurrentIndex(1);
    // Forgets the earlier messages, so the next comparison covers just what choosing the filter
    // reports.
    Shown.clear();
    S->cbxSavedFiltersChange();
    EXPECT_EQ(Shown, QStringList{QStringLiteral("Не найдены группы клиентов с id: (999999);")});
    S->Refresh();
    // The absent group stays in the query as a condition that no client meets. Dropping it would
    // have widened the search to all clients of that name.
    EXPECT_EQ(Clients(), 0);
}

TEST_F(EntitySelectorFrame, ServicesOfAClassTypeAndPeriodAreFoundAndTheSavedFilterBringsThemBack)
{
    // The service types as a caller hands them over.
    TbuDataContainer *Types = db->CreateContainer(QStringLiteral("_test_service_types"), QStringLiteral("service_types"));
    // The fields are created before SQLCheckUp, which then loads the service types with them; the
    // dialog takes the loaded records as its list of types.
    Types->CreateField(QStringLiteral("service_type_id"), fkData, ftuInt64, TbuFieldOptions(ffuPrimaryKey),
                       QStringLiteral("service_type_id"));
    Types->CreateField(QStringLiteral("name"), fkData, ftuWideString, TbuFieldOptions(), QStringLiteral("name"));
    Types->CreateField(QStringLiteral("service_class"), fkData, ftuChar, TbuFieldOptions(), QStringLiteral("service_class"));
    Types->SQLCheckUp(true, false, QString());
    // The dialog reads its data until it is closed, so the data outlives each opening.
    TSelectClientEntityCallBackExtraData D;
    // Starts from an empty exchange record at each opening, so nothing from the previous dialog
    // carries over. The earlier form must be closed first, because it still works with the same D.
    const auto Open2 = [&] {
        D = TSelectClientEntityCallBackExtraData();
        D.ClientEntity = E::sceServices;
        D.TypeRecords = Types->Records();
        D.ShowPeriod = true;
        return Open(D);
    };
    // The ids of the service rows, without the "s:" in front; the clients, contracts and groups
    // above them are left out.
    const auto Services = [](TframeSelectClientEntity *S) {
        QStringList Out;
        for (const QString &R : Rows(S))
            if (R.startsWith(QStringLiteral("s:")))
                Out << R.mid(2);
        return Out;
    };
    auto F = Open2();
    TframeSelectClientEntity *S = Frame(F);
    ASSERT_TRUE(S->ServiceClassFilterShown());
    ASSERT_TRUE(S->TypeFilterShown());
    EXPECT_FALSE(S->CompanyFilterShown()) << "no filials without the feature";
    // Asks whether the date fields would show within the frame, which does not depend on the
    // window being on screen.
    EXPECT_TRUE(S->edDateFrom->isVisibleTo(S) && S->edDateTo->isVisibleTo(S));
    EXPECT_EQ(S->lblType->text(), QStringLiteral("Тип услуг:"));

    // The type list follows the class: telephony offers its two types only.
    const QString Telephony = QStringLiteral("select s.service_id from services s join service_types st on "
                                             "st.service_type_id = s.service_type_id where st.service_class = 'T'");
    S->SetCheckedServiceClasses(QStringLiteral("T"));
    {
        // Both lists are sorted as text before the comparison, because neither has a promised
        // order.
        QStringList Offered, OfClass = Ids(QStringLiteral("select service_type_id from service_types where service_class = 'T'"));
        for (const QVariant &V : S->OfferedTypeIds())
            Offered << V.toString();
        Offered.sort();
        OfClass.sort();
        EXPECT_EQ(Offered, OfClass);
        EXPECT_FALSE(Offered.contains(QStringLiteral("203")));
    }
    EXPECT_EQ(S->btnServiceClass->text(), QStringLiteral("Телефония"));
    S->Refresh();
    QStringList Want = Ids(Telephony);
    Want.sort();
    QStringList Got = Services(S);
    Got.sort();
    // Without this, two empty lists would count as equal and the comparison below would prove
    // nothing.
    ASSERT_FALSE(Want.isEmpty());
    EXPECT_EQ(Got, Want);
    // The id is written as qint64 so that the QVariant holds the same type as the ids it is
    // compared with.
    S->SetCheckedTypes({qint64(202)});
    EXPECT_EQ(S->btnType->text(), QStringLiteral("Местная связь"));
    S->Refresh();
    // The Telephony query ends inside its where clause, so a further condition can simply be added
    // to it.
    Want = Ids(Telephony + QStringLiteral(" and s.service_type_id = 202"));
    Want.sort();
    Got = Services(S);
    Got.sort();
    EXPECT_EQ(Got, Want);
    // A new class choice clears the types it no longer offers.
    S->SetCheckedServiceClasses(QStringLiteral("I"));
    EXPECT_TRUE(S->Query().CheckedTypes.isEmpty());
    S->SetCheckedServiceClasses(QStringLiteral("T"));
    // The type was cleared above, so it is checked again for the filter that is saved below.
    S->SetCheckedTypes({qint64(202)});

    // Active only, over a period the services have not begun by: nothing.
    S->chbActiveOnly->setChecked(true);
    S->edDateFrom->setDate(QDate(1990, 1, 1));
    S->edDateTo->setDate(QDate(1990, 1, 31));
    S->Refresh();
    EXPECT_TRUE(Services(S).isEmpty()) << Rows(S).join(u' ').toStdString();
    // Switched off again before saving, so the stored text holds the class and the type alone.
    S->chbActiveOnly->setChecked(false);

    S->AskFilterName = [](const QString &, const QString &, QString &Name) {
        Name = QStringLiteral("Местная связь");
        return true;
    };
    S->acSaveCurrentFilterExecute();
    // The dates set for the period are still in the fields, but they are not part of the saved
    // text; neither is a name line, as no name was entered.
    EXPECT_EQ(Ids(QStringLiteral("select filter from saved_filters")),
              QStringList{QStringLiteral("name_filter_entity=4\r\nservice_classes=T\r\ntype=202")});

    // Reopened: the saved filter restores the class and the type and finds the same services.
    F.reset();
    F = Open2();
    S = Frame(F);
    // A new selector starts without a class, so what is found set below was brought by the saved
    // filter.
    EXPECT_TRUE(S->Query().CheckedServiceClasses.isEmpty());
    ASSERT_EQ(S->cbxSavedFilters->count(), 2);
    S->cbxSavedFilters->setCurrentIndex(1);
    S->cbxSavedFiltersChange();
    EXPECT_EQ(S->SelectedServiceClasses(), QStringLiteral("T"));
    EXPECT_EQ(S->Query().CheckedTypes, (QVariantList{qint64(202)}));
    S->Refresh();
    Got = Services(S);
    Got.sort();
    // Want still holds the ids for class T with type 202, read before the dialog was reopened.
    EXPECT_EQ(Got, Want);
}

TEST_F(EntitySelectorFrame, CheckInvertAndUncheckActOnTheTargetKind)
{
    TSelectClientEntityCallBackExtraData D;
    D.ClientEntity = E::sceServiceGroups;
    D.RefreshAfterOpen = true;
    auto F = Open(D);
    TframeSelectClientEntity *S = Frame(F);
    S->cbxName->setEditText(QStringLiteral("Ромашка"));
    // Each entry of the menu carries its kind as a number. Choosing clients compares the name with
    // the client's, while the groups remain the kind being selected.
    for (QAction *A : S->pmNameKind->actions())
        if (A->data().toInt() == int(E::sceClients))
            A->trigger();
    S->Refresh();
    const QStringList Shown = Rows(S);
    // Counts the groups shown; the later numbers of checked ids are measured against this.
    const int Groups = int(std::count_if(Shown.begin(), Shown.end(),
                                         [](const QString &R) { return R.startsWith(QStringLiteral("g:")); }));
    ASSERT_GT(Groups, 0);
    S->acCheckExecute(true);
    EXPECT_EQ(int(S->CheckedIDs().size()), Groups) << "nothing selected: all";
    // With tracking off, inverting touches the groups only: all become unchecked.
    S->chbAutoTriStateTracking->setChecked(false);
    // Inverts twice, from all checked to none and back to all. Ancestor rows must not enter the
    // count, so it returns to the same number of groups.
    S->acInvertExecute();
    EXPECT_TRUE(S->CheckedIDs().empty());
    S->acInvertExecute();
    EXPECT_EQ(int(S->CheckedIDs().size()), Groups);
    EXPECT_FALSE(S->vstData->AutoTristateTracking());
    S->chbAutoTriStateTracking->setChecked(true);
    S->acCheckExecute(false);
    EXPECT_TRUE(S->CheckedIDs().empty());
    // One selected group: only it is checked.
    PVirtualNode N = S->vstData->GetFirst();
    // The first nodes may be ancestors, so the walk goes on to the first group. N becomes null
    // when there is none, which the assertion after the loop catches.
    while (N && S->Container()->FieldByName(u"entity")->AsString(S->Wrapper()->GetNodeRecord(N)) != QLatin1String("g"))
        N = S->vstData->GetNext(N);
    ASSERT_TRUE(N);
    S->vstData->SetSelected(N, true);
    S->acCheckExecute(true);
    // With a row selected the command covers the selection and no longer all groups, so one id is
    // checked.
    EXPECT_EQ(S->CheckedIDs().size(), 1u);
}

TEST_F(EntitySelectorFrame, TheShownParametersAreChosenInThePanelAndAChangeOffersASearch)
{
    // The category, the parameter type and the value are written in the order in which they refer
    // to each other, and on conn, so that TearDown rolls them back.
    bvxtest::execute(*conn, QStringLiteral("insert into parameter_categories (param_category_id, category_type, name) "
                                           "values (990101, 'C', 'Выбор')"));
    bvxtest::execute(*conn, QStringLiteral("insert into parameter_types (param_code, param_category_id, name, value_type, "
                                           "is_hidden) values ('T_SEL_ROOM', 990101, 'Кабинет', 'C', 0)"));
    bvxtest::execute(*conn, QStringLiteral("insert into client_params (client_id, param_code, value) "
                                           "values (3, 'T_SEL_ROOM', 'к. 12')"));
    TSelectClientEntityCallBackExtraData D;
    D.ClientEntity = E::sceClients;
    auto F = Open(D);
    TframeSelectClientEntity *S = Frame(F);
    S->cbxName->setEditText(QStringLiteral("Иванов*"));
    S->Refresh();
    EXPECT_FALSE(S->Container()->FieldByName(u"param")->Visible()) << "no parameters chosen: no column";

    TSelectClientEntities AskedKinds = 0;
    QString AskedWith, Answer = QStringLiteral("C:C::T_SEL_ROOM");
    bool Confirm = true;
    // Stands in for the panel and notes the kinds and the parameters it was opened with. It writes
    // its answer even when Confirm is false, so the Cancel below also shows that a refused answer
    // is ignored.
    TframeSelectClientEntity::ChooseParamsHook = [&](QWidget *, TSelectClientEntities Kinds, const QString &,
                                                     QString &Params) {
        AskedKinds = Kinds;
        AskedWith = Params;
        Params = Answer;
        return Confirm;
    };
    QStringList Questions;
    int Reply = mrYes;
    TMessageBoxHandler Old = SetMessageBoxHandler([&](TMessageBoxRequest &R) {
        Questions << R.Text;
        return Reply;
    });
    struct TRestore
    {
        TMessageBoxHandler &H;
        ~TRestore() { SetMessageBoxHandler(H); }
    } Restore{Old};
    S->acCustomParams->trigger();
    // One question is expected, so asking twice for a single change would stop the test here.
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions[0].contains(QStringLiteral("Обновить сейчас?")));
    EXPECT_EQ(AskedKinds, S->Query().VisibleEntities);
    EXPECT_EQ(AskedWith, QString());
    EXPECT_EQ(S->CustomParams(), Answer);
    TbuField *Param = S->Container()->FieldByName(u"param");
    EXPECT_TRUE(Param->Visible());
    QString Shown;
    // Both the id and the kind are compared, since another kind may have a row with the id 3.
    for (int I = 0; I < S->Records()->Count(); ++I)
        if (TbuRecord R = S->Records()->At(I); S->Container()->FieldByName(u"id")->AsInt64(R) == 3
                                                && S->Container()->FieldByName(u"entity")->AsString(R) == u"C")
            Shown = Param->AsString(R);
    EXPECT_EQ(Shown.toStdString(), "к. 12") << "Yes searched again with the column";

    // The same choice in other case, and a Cancel: nothing asked.
    Questions.clear();
    Answer = QStringLiteral("c:C::t_sel_room");
    S->acCustomParamsExecute();
    EXPECT_EQ(AskedWith.toStdString(), "C:C::T_SEL_ROOM") << "the panel opens with the shown ones";
    Answer = QString();
    // The answer is now an empty choice but is not confirmed, so neither the question nor the
    // change may follow.
    Confirm = false;
    S->acCustomParamsExecute();
    EXPECT_TRUE(Questions.isEmpty());
    // The earlier spelling is kept: an answer that differs in case alone does not replace it.
    EXPECT_EQ(S->CustomParams().toStdString(), "C:C::T_SEL_ROOM");
    // A No keeps the new choice for the next search.
    Confirm = true;
    Reply = mrNo;
    // The same empty answer, now confirmed. The choice is taken over although the reply is No, and
    // the column goes away with the next search.
    S->acCustomParamsExecute();
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(S->CustomParams(), QString());
    EXPECT_TRUE(Param->Visible()) << "not searched yet";
}

TEST_F(EntitySelectorFrame, TheDialogShowsShortNamesShadesRowsByKindAndCarriesTheSelectionButton)
{
    TSelectClientEntityCallBackExtraData D;
    D.ClientEntity = E::sceClientContracts;
    auto F = Open(D);
    TframeSelectClientEntity *S = Frame(F);
    EXPECT_GE(F->minimumWidth(), 820);
    // The button has left the frame's own bottom panel: its parent now lies in the dialog's
    // window, and the panel it came from is hidden.
    EXPECT_EQ(S->btnSelection->parentWidget()->window(), F.get());
    EXPECT_TRUE(S->btnSelection->isVisible()) << "the selection button sits among the dialog's buttons";
    EXPECT_FALSE(S->pnlBottom->isVisible());
    S->cbxName->setEditText(QStringLiteral("Иванов*"));
    for (QAction *A : S->pmNameKind->actions())
        if (A->data().toInt() == int(E::sceClients))
            A->trigger();
    S->Refresh();
    S->vstData->FullExpand();
    PVirtualNode Client = nullptr, Contract = nullptr;
    // Looks for client 3 by id and for the first contract in tree order. The walk covers the whole
    // tree, because the two may stand in different branches.
    for (PVirtualNode N = S->vstData->GetFirst(); N; N = S->vstData->GetNext(N)) {
        TbuRecord R = S->Wrapper()->GetNodeRecord(N);
        const QString K = S->Container()->FieldByName(u"entity")->AsString(R);
        if (K == u"C" && S->Container()->FieldByName(u"id")->AsInt64(R) == 3)
            Client = N;
        if (K == u"c" && !Contract)
            Contract = N;
    }
    ASSERT_TRUE(Client && Contract);
    // The column is found by its field name, so the test does not depend on the order of the
    // columns.
    const int NameCol = S->Wrapper()->FindColumn(QStringLiteral("name"))->Index();
    EXPECT_EQ(S->vstData->Text(Client, NameCol).toStdString(), "Иванов Сергей Петрович");
    // Switches the display without a new search; the same node must give the shortened text at
    // once.
    S->rbShortName->setChecked(true);
    EXPECT_EQ(S->vstData->Text(Client, NameCol).toStdString(), "Иванов С.П.");
    EXPECT_EQ(S->CheckedListAsWString(QStringLiteral(",")), QString()) << "names handed back stay full";
    // The other way round: setting it from code has to move the radio button as well.
    S->SetShortNames(false);
    EXPECT_TRUE(S->rbFullName->isChecked());
    EXPECT_EQ(S->vstData->Text(Client, NameCol).toStdString(), "Иванов Сергей Петрович");

    // Clients in the info shade, a contract under its client in green, one under a contract in pink.
    EXPECT_EQ(S->Wrapper()->GetNodeBkColor(Client), clInfoBk);
    // A colour is packed with red in the lowest byte, then green, then blue: 224, 252, 224 is a
    // light green.
    EXPECT_EQ(S->Wrapper()->GetNodeBkColor(Contract), TColor(224 | (252 << 8) | (224 << 16)));
    // Asked directly with a made-up parent key, so the demo data needs no contract under another
    // contract. The result 255, 238, 255 is a light pink.
    EXPECT_EQ(TframeSelectClientEntity::EntityRowColor(u'c', QStringLiteral("CC:17")),
              TColor(255 | (238 << 8) | (255 << 16)));
    EXPECT_EQ(TframeSelectClientEntity::EntityRowColor(u'A', QStringLiteral("c:3")), TColor(227 | (228 << 8) | (240 << 16)));
    // A service under a group has no shade of its own, and clNone says so.
    EXPECT_EQ(TframeSelectClientEntity::EntityRowColor(u's', QStringLiteral("g:1")), clNone);
}

TEST_F(EntitySelectorFrame, InCheckBoxModeOnlyTheTargetsNodesHaveABoxClientGroupsToo)
{
    // Runs the same checks for two targets, with a new dialog and a new exchange record for each,
    // so nothing checked in the first round reaches the second.
    for (const E Target : {E::sceClients, E::sceClientGroups}) {
        TSelectClientEntityCallBackExtraData D;
        D.ClientEntity = Target;
        D.CheckType = scectCheckBox;
        auto F = Open(D);
        TframeSelectClientEntity *S = Frame(F);
        S->Refresh();
        S->vstData->FullExpand();
        // The letter by which rows of the target kind are recognised in the entity field.
        const QString L(QLatin1Char(EntityInfo(Target).Letter));
        int Boxes = 0, Others = 0;
        PVirtualNode First = nullptr;
        for (PVirtualNode N = S->vstData->GetFirst(); N; N = S->vstData->GetNext(N)) {
            const bool Mine = S->Container()->FieldByName(u"entity")->AsString(S->Wrapper()->GetNodeRecord(N)) == L;
            // Every node is checked, not just the target's: an ancestor with a box could be
            // ticked, although its id is of another kind.
            EXPECT_EQ(S->vstData->CheckType(N), Mine ? ctCheckBox : ctNone) << L.toStdString();
            Boxes += Mine;
            Others += !Mine;
            if (Mine && !First)
                First = N;
        }
        // Also makes sure that First was set, since it is used as a node below.
        ASSERT_GT(Boxes, 0) << L.toStdString();
        if (Target == E::sceClients) {
            EXPECT_GT(Others, 0) << "the groups above the clients are shown without boxes";
        }
        // Sets the state on the node itself, as a click would, and expects the selector to report
        // that one id.
        S->vstData->SetCheckState(First, csCheckedNormal);
        EXPECT_EQ(S->CheckedIDs().size(), 1u) << L.toStdString();
    }
}

TEST_F(EntitySelectorFrame, EntitySelectorShot)
{
    std::vector<qint64> Checked;
    TSelectClientEntityCallBackExtraData D;
    D.ClientEntity = E::sceServiceGroups;
    D.CheckedIDs = &Checked;
    D.RefreshAfterOpen = true;
    auto F = Open(D);
    TframeSelectClientEntity *S = Frame(F);
    S->cbxName->setEditText(QStringLiteral("Ромашка"));
    // Searches by the client's name, so the picture shows groups of the matching clients with the
    // levels above them.
    for (QAction *A : S->pmNameKind->actions())
        if (A->data().toInt() == int(E::sceClients))
            A->trigger();
    S->Refresh();
    S->vstData->FullExpand();
    F->resize(900, 520);
    F->show();
    QApplication::processEvents();
    bvxtest::SaveShot(F.get(), QStringLiteral("entity_selector_dialog"));
    QWidget *Embedded = S->pnlFilter->parentWidget();
    bvxtest::SaveShot(Embedded, QStringLiteral("entity_selector_frame"));

    // Services: the class, type and period rows.
    TbuDataContainer *Types = db->CreateContainer(QStringLiteral("_shot_service_types"), QStringLiteral("service_types"));
    Types->CreateField(QStringLiteral("service_type_id"), fkData, ftuInt64, TbuFieldOptions(ffuPrimaryKey),
                       QStringLiteral("service_type_id"));
    Types->CreateField(QStringLiteral("name"), fkData, ftuWideString, TbuFieldOptions(), QStringLiteral("name"));
    Types->CreateField(QStringLiteral("service_class"), fkData, ftuChar, TbuFieldOptions(), QStringLiteral("service_class"));
    Types->SQLCheckUp(true, false, QString());
    // The first dialog is still open and works with D, so the second gets its own record. At the
    // end both forms are destroyed before the record each of them uses.
    TSelectClientEntityCallBackExtraData D2;
    D2.ClientEntity = E::sceServices;
    D2.TypeRecords = Types->Records();
    D2.ShowPeriod = true;
    auto F2 = Open(D2);
    TframeSelectClientEntity *S2 = Frame(F2);
    S2->SetCheckedServiceClasses(QStringLiteral("T"));
    // Ticked for the picture, so that the class, the period and the active-only option all appear
    // in use.
    S2->chbActiveOnly->setChecked(true);
    S2->Refresh();
    S2->vstData->FullExpand();
    F2->resize(980, 600);
    F2->show();
    QApplication::processEvents();
    bvxtest::SaveShot(F2.get(), QStringLiteral("entity_selector_services"));
}
