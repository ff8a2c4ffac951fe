// Default print templates over the demo database: what each mode lists and hides, rules added,
// changed and removed as a second connection sees them, the card's unit of work, the copy that
// closes its source, the refusals of the two dialogs; and the text editor of templates.
#include "client_objects_dm.h"
#include "clientcard/client_templates.h"
#include "clientcard/client_templates_editor.h"
#include "clientcard/contracts_list_routines.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/permissions.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Each call opens its own connection and drops it on return, so the answer shows what is committed
// and not what the application's connection still holds in a transaction. The value comes back as
// text, which is why the tests compare counts with "0" or "1" and build composite answers in SQL.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Runs outside the application's transactions as well: a Rollback on Conn() does not undo what is
// written here, so the tests delete such rows themselves.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// Every box, message boxes and message dialogs alike, is recorded and answered.
struct AllBoxes
{
    // Declared before Old because members are built in this order: the answer is in place before
    // the handler is installed, and the destructor body puts the old handler back before Sink
    // goes.
    bvxtest::SinkGuard Sink;
    TMessageBoxHandler Old;
    // Objects of this type nest. One made inside a test takes over from the fixture's and hands
    // back to it at the end of the scope, so they have to be destroyed in reverse order of
    // creation.
    explicit AllBoxes(int Answer) : Sink(Answer), Old(SetMessageBoxHandler(&bvxtest::Boxes::sink)) {}
    ~AllBoxes() { SetMessageBoxHandler(Old); }
};

// Runs a dialog modally: once it is up Fill runs and OK is clicked; a dialog that stays open is
// cancelled afterwards and Stayed tells so.
struct DialogRun
{
    // Run sets this but does not clear it. Check it after the run it concerns, or use a fresh
    // DialogRun for every dialog whose refusal matters.
    bool Stayed = false;
    // The zero timer is queued before ShowModal and fires inside its event loop, when the dialog
    // is already up. Fill and the click on OK then run synchronously, including any message box,
    // which the installed handler answers. Fill is copied into the timer's lambda, so the caller's
    // temporary need not outlive the call.
    int Run(TBaseForm *F, QPushButton *Ok, QPushButton *Cancel, const std::function<void()> &Fill)
    {
        QTimer::singleShot(0, F, [=, this] {
            Fill();
            Ok->click();
            // A second pass through the event loop lets an accepted dialog finish closing before
            // its visibility is judged. Without the Cancel click a refused dialog would keep
            // ShowModal from returning and the test would hang. F is the timer's context, so the
            // check is dropped if the dialog has been destroyed by then.
            QTimer::singleShot(0, F, [=, this] {
                if (F->isVisible()) {
                    Stayed = true;
                    Cancel->click();
                }
            });
        });
        return F->ShowModal();
    }
};

// The match is exact and case-sensitive. ASSERT_GE leaves only this function, so after a missing
// entry the calling test goes on with the old selection and will probably fail again further down.
void Choose(QComboBox *Combo, const QString &Text)
{
    const int i = Combo->findText(Text);
    ASSERT_GE(i, 0) << Text.toStdString();
    Combo->setCurrentIndex(i);
}

// Reads the named field from each loaded record of the container, not from the database, so it
// also shows rows that are not committed yet. Duplicates are kept.
QStringList Column(TbuDataContainer *C, const char *Field)
{
    QStringList out;
    for (int i = 0; i < C->Records()->Count(); ++i)
        out << C->FieldByName(QString::fromLatin1(Field))->AsString(C->Records()->At(i));
    // Sorting makes the comparison independent of the order of rows, but expected lists must be
    // written in code-unit order: "Статистика трафика" comes before "Счёт за интернет" because т
    // precedes ч.
    out.sort();
    return out;
}

class ClientTemplatesUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // A box that no test planned for is answered with Cancel at once instead of stopping the
        // run in a modal loop.
        unexpected = std::make_unique<AllBoxes>(IDCANCEL);
        // Clears rows left by a run that broke off before TearDown. The print type itself is kept
        // between tests, hence "on conflict do nothing"; its service class T decides under which
        // class the listing dialog offers it.
        Sql("delete from client_docs where doc_print_code = 'TPL_T'; delete from client_doc_lists where doc_print_code = 'TPL_T';"
            "insert into doc_print_types (doc_print_code, service_class, name) values ('TPL_T', 'T', 'Проверочный') "
            "on conflict do nothing");
        objtest::StartDM();
        // SelectReportTemplate() gives access to a process-wide hook, so the previous value is
        // saved before it is replaced and restored in TearDown.
        oldSelect = SelectReportTemplate();
        // A click on btnSelectFRReport ends here without opening a picker. The id is fixed, so
        // rules saved after such a click are expected with report_id 9502.
        SelectReportTemplate() = [](QWidget *, qint64 &Id, QString &Name) {
            Id = 9502;
            Name = u"Акт (стандартный)"_qs;
            return true;
        };
    }
    void TearDown() override
    {
        SelectReportTemplate() = oldSelect;
        // The order matters: the frame goes while the data module is still running, and the box
        // handler stays until the module has stopped, so a box raised during shutdown is still
        // answered.
        host.reset();
        objtest::StopDM();
        unexpected.reset();
        Sql("delete from client_docs where doc_print_code = 'TPL_T'; delete from client_doc_lists where doc_print_code = 'TPL_T'");
    }
    // Builds a frame for one owner and shows it. A further call replaces the host and destroys the
    // earlier frame with it, so pointers from a previous Open must not be used afterwards. InCard
    // tells the frame that the surrounding card owns the transaction.
    TframeClientTemplates *Open(TFrameTemplateMode Mode, qint64 Id, bool InCard = false)
    {
        host = std::make_unique<QWidget>();
        host->resize(900, 380);
        // The host is the frame's Qt parent and deletes it; the caller gets a borrowed pointer.
        auto *f = new TframeClientTemplates(host.get());
        TswDataFrame::PlaceOn(f, host.get());
        f->Init();
        // Mode, owner id and the transaction flag are all set ahead of Open, so that the frame
        // opens with the rules of the right owner.
        f->SetMode(Mode);
        f->SetId(Id);
        f->FInHostTransaction = InCard;
        f->Open();
        // The tests ask isVisible(), which is true only when all parents are shown too, so the
        // host has to be on screen and its events processed before the frame is returned.
        host->show();
        QApplication::processEvents();
        return f;
    }
    // The application's connection, on which the dialogs write; Q and Sql use others.
    TbuDBConnection *Conn() { return CurrentDBConnection(); }
    // Builds the owner part of a where clause. Client 2 gives "client_id = 2"; for tmAll there is
    // no owner, so Field is ignored and all three owner columns must be null. Third is the column
    // that differs between the tables: contract_id in client_docs, sg_id in client_doc_lists.
    static std::string Owner(TFrameTemplateMode Mode, const char *Field, qint64 Id, const char *Third)
    {
        return Mode == tmAll ? std::string("client_group_id is null and client_id is null and ") + Third + " is null"
                             : std::string(Field) + " = " + std::to_string(Id);
    }
    // A list is shown on its visible tab, or alone on the frame.
    bool Shown(TframeClientTemplates *F, QWidget *Page)
    {
        // indexOf gives -1 when the page is not in the tab widget, as in the modes without tabs;
        // then visibility is judged relative to the host. For a page in the widget its tab must be
        // visible, but it need not be the current one.
        const int i = F->pcMain->indexOf(Page);
        return i >= 0 ? F->pcMain->isVisible() && F->pcMain->isTabVisible(i) : Page->isVisibleTo(host.get());
    }

    // Declared first and so destroyed last: the temporary directory outlives the widgets and
    // handlers declared below it.
    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<AllBoxes> unexpected;
    TSelectReportTemplate oldSelect;
};

} // namespace

// Works on the rules of the demo database only. Docs and lists say which list must be shown, tabs
// whether the tab widget is; the names are compared only for lists that the mode has.
TEST_F(ClientTemplatesUi, EachModeListsTheRulesOfItsOwnerOnTheTabsItHas)
{
    struct Case
    {
        const char *name;
        TFrameTemplateMode mode;
        qint64 id;
        bool docs, lists, tabs;
        QStringList docNames, listNames;
    };
    const Case cases[] = {
        {"system", tmAll, 0, true, true, true, {u"Акт"_qs, u"Счёт"_qs}, {u"Распечатка звонков"_qs, u"Статистика трафика"_qs}},
        {"client group", tmClientGroup, 201, true, true, true, {u"Счёт"_qs}, {u"Счёт за интернет"_qs}},
        {"client", tmClient, 1, true, true, true, {u"Счёт-фактура"_qs}, {u"Статистика трафика"_qs}},
        {"contract: documents only, no tabs", tmContract, 1, true, false, false, {u"Счёт"_qs}, {}},
        {"service group: listings only, no tabs", tmServiceGroup, 1, false, true, false, {}, {u"Акт"_qs}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TframeClientTemplates *f = Open(row.mode, row.id);
        EXPECT_EQ(f->pcMain->isVisible(), row.tabs);
        EXPECT_EQ(Shown(f, f->tsDocs), row.docs);
        EXPECT_EQ(Shown(f, f->tsLists), row.lists);
        if (row.docs) {
            EXPECT_EQ(Column(f->frameDocs->Container(), "$doc_print_name"), row.docNames);
        }
        // The listings are loaded when their page is shown, so the tab is switched before
        // DataLoaded is asked. Without tabs the single list is already on view.
        if (row.tabs)
            f->pcMain->setCurrentWidget(f->tsLists);
        if (row.lists) {
            ASSERT_TRUE(f->frameLists->DataLoaded()) << "the listings open when shown";
            EXPECT_EQ(Column(f->frameLists->Container(), "$doc_print_name"), row.listNames);
        }
    }
}

// Takes each mode through add, edit and delete using the frame's own actions, and after each step
// asks a second connection for the result. Documents come first, then listings, both on the same
// frame.
TEST_F(ClientTemplatesUi, ARuleIsAddedChangedAndRemovedInEachMode)
{
    struct Case
    {
        const char *name;
        TFrameTemplateMode mode;
        qint64 id;
        const char *docsOwner, *listsOwner; // owner columns; null: the tab is not there
    };
    const Case cases[] = {
        {"system", tmAll, 0, "", ""},
        {"client group", tmClientGroup, 202, "client_group_id", "client_group_id"},
        {"client", tmClient, 2, "client_id", "client_id"},
        {"contract", tmContract, 2, "contract_id", nullptr},
        {"service group", tmServiceGroup, 2, nullptr, "sg_id"},
    };
    // Questions raised by the actions are confirmed here, where the fixture's own handler would
    // answer Cancel.
    AllBoxes boxes(IDOK);
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TframeClientTemplates *f = Open(row.mode, row.id);
        if (row.docsOwner) {
            // Limits the queries to the test's print type and the row's owner, so that rules
            // already in the demo data do not count.
            const std::string where = "doc_print_code = 'TPL_T' and " + Owner(row.mode, row.docsOwner, row.id, "contract_id");
            DialogRun run;
            // ShowEditor is the frame's hook for putting up the dialog. The lambda makes the
            // dialog on the stack, fills it through run and returns the modal result to the frame.
            // It captures locals by reference, so the actions that use it must be called within
            // this block.
            f->frameDocs->ShowEditor = [&](TbuDataContainer *C, TbuRecord R) {
                TfrmSelectClientDocNew e(nullptr);
                e.Preload(C, R);
                return run.Run(&e, e.btnOk, e.btnCancel, [&] {
                    Choose(e.cbDocPrintTypes, u"Проверочный"_qs);
                    e.btnSelectFRReport->click();
                    Choose(e.cbBillGroups, u"Разовые счета"_qs);
                    e.deBegin->setDate(QDate(2026, 3, 1));
                });
            };
            f->frameDocs->acNewExecute();
            EXPECT_FALSE(run.Stayed);
            EXPECT_EQ(Q("select report_id || ':' || bill_group_id || ':' || begin_date::pg_catalog.date from client_docs where " + where),
                      "9502:2:2026-03-01");
            TbuDataContainer *c = f->frameDocs->Container();
            TbuRecord added = nullptr;
            // The new row must also be found in the frame's container, with the report's name
            // filled in, and not only in the table.
            ASSERT_TRUE(c->Locate(c->FieldByName(u"doc_print_code"_qs), u"TPL_T"_qs, added));
            EXPECT_EQ(c->FieldByName(u"fr_report_name"_qs)->AsString(added), u"Акт (стандартный)"_qs);
            f->frameDocs->SetCurrentRecord(added);
            // The second dialog changes the end date alone; the rest of the rule comes from
            // Preload.
            f->frameDocs->ShowEditor = [&](TbuDataContainer *C, TbuRecord R) {
                TfrmSelectClientDocNew e(nullptr);
                e.Preload(C, R);
                return run.Run(&e, e.btnOk, e.btnCancel, [&] { e.deEnd->setDate(QDate(2026, 12, 31)); });
            };
            f->frameDocs->acEditExecute();
            EXPECT_EQ(Q("select end_date::pg_catalog.date from client_docs where " + where), "2026-12-31");
            // The record is looked up again after the edit, so the test does not depend on the
            // earlier handle having survived it.
            ASSERT_TRUE(c->Locate(c->FieldByName(u"doc_print_code"_qs), u"TPL_T"_qs, added));
            f->frameDocs->SetCurrentRecord(added);
            f->frameDocs->acDeleteExecute();
            EXPECT_EQ(Q("select count(*) from client_docs where " + where), "0");
            EXPECT_FALSE(Column(c, "doc_print_code").contains(u"TPL_T"_qs));
        }
        if (row.listsOwner) {
            // Brings the listings up so that they are loaded before a rule is added. In service
            // group mode there are no tabs and nothing to switch.
            if (f->pcMain->isVisible())
                f->pcMain->setCurrentWidget(f->tsLists);
            const std::string where = "doc_print_code = 'TPL_T' and " + Owner(row.mode, row.listsOwner, row.id, "sg_id");
            DialogRun run;
            // Unlike the documents' hook, this one is given the owner column and its id, which go
            // to Preload instead of a record.
            f->frameLists->ShowEditor = [&](TbuDataContainer *C, const QString &Field, qint64 Id) {
                TfrmClientListTemplate e(nullptr);
                e.Preload(C, Field, Id);
                return run.Run(&e, e.btnOk, e.btnCancel, [&] {
                    e.btnSelectFRReport->click();
                    // The class has to be chosen before the print type: until then cmbDocPrintType
                    // offers no documents and the next Choose would fail.
                    Choose(e.cmbServiceClass, u"Телефония"_qs);
                    Choose(e.cmbDocPrintType, u"Проверочный"_qs);
                    e.edBegDT->setDate(QDate(2026, 2, 1));
                });
            };
            f->frameLists->acNewExecute();
            EXPECT_FALSE(run.Stayed);
            // T is the stored code of the class chosen by its name "Телефония".
            EXPECT_EQ(Q("select report_id || ':' || service_class || ':' || begin_date::pg_catalog.date from client_doc_lists where "
                        + where),
                      "9502:T:2026-02-01");
            TbuDataContainer *c = f->frameLists->Container();
            TbuRecord added = nullptr;
            ASSERT_TRUE(c->Locate(c->FieldByName(u"doc_print_code"_qs), u"TPL_T"_qs, added));
            f->frameLists->SetCurrentRecord(added);
            f->frameLists->ShowEditor = [&](TbuDataContainer *C, const QString &Field, qint64 Id) {
                TfrmClientListTemplate e(nullptr);
                e.Preload(C, Field, Id);
                return run.Run(&e, e.btnOk, e.btnCancel, [&] { e.edEndDT->setDate(QDate(2026, 11, 30)); });
            };
            f->frameLists->acEditExecute();
            EXPECT_EQ(Q("select end_date::pg_catalog.date from client_doc_lists where " + where), "2026-11-30");
            ASSERT_TRUE(c->Locate(c->FieldByName(u"doc_print_code"_qs), u"TPL_T"_qs, added));
            f->frameLists->SetCurrentRecord(added);
            f->frameLists->acDeleteExecute();
            EXPECT_EQ(Q("select count(*) from client_doc_lists where " + where), "0");
        }
        // These frames were opened with InCard false, so each dialog has to finish its transaction
        // itself. One left open would hide its rows from Q and leak into the next mode.
        EXPECT_FALSE(Conn()->InTransaction() || Conn()->InWriteTransaction()) << "every OK ends its own work";
    }
}

// The same new rule is saved twice inside a transaction begun by the test in the card's place,
// which is first rolled back and then committed.
TEST_F(ClientTemplatesUi, InsideACardTheRulesWaitForTheCardsOk)
{
    for (const bool cardOk : {false, true}) {
        SCOPED_TRACE(cardOk ? "card saved" : "card cancelled");
        TframeClientTemplates *f = Open(tmClient, 3, true);
        Conn()->StartTransaction(); // the card's
        DialogRun run;
        f->frameDocs->ShowEditor = [&](TbuDataContainer *C, TbuRecord R) {
            TfrmSelectClientDocNew e(nullptr);
            // The dialog carries a flag of its own beside the frame's. With it set, OK must write
            // the rule without committing.
            e.FInHostTransaction = true;
            e.Preload(C, R);
            return run.Run(&e, e.btnOk, e.btnCancel, [&] {
                Choose(e.cbDocPrintTypes, u"Проверочный"_qs);
                e.btnSelectFRReport->click();
            });
        };
        f->frameDocs->acNewExecute();
        EXPECT_FALSE(run.Stayed);
        // The container already lists the rule while the second connection still counts 0 rows: it
        // is written, but only within the card's transaction.
        EXPECT_TRUE(Column(f->frameDocs->Container(), "doc_print_code").contains(u"TPL_T"_qs));
        EXPECT_EQ(Q("select count(*) from client_docs where doc_print_code = 'TPL_T'"), "0") << "nothing committed yet";
        // An ASSERT, because the Commit or Rollback below makes sense only if the dialog's OK left
        // the card's transaction open.
        ASSERT_TRUE(Conn()->InTransaction() || Conn()->InWriteTransaction());
        if (cardOk)
            Conn()->Commit();
        else
            Conn()->Rollback();
        EXPECT_EQ(Q("select count(*) from client_docs where doc_print_code = 'TPL_T' and client_id = 3"), cardOk ? "1" : "0");
        // After the Commit the row is really in the table, and no Rollback can take it away any
        // more.
        Sql("delete from client_docs where doc_print_code = 'TPL_T'");
    }
}

TEST_F(ClientTemplatesUi, ACopyOfAnOpenEndedRuleClosesItTheDayBeforeTheCopyBegins)
{
    // Both rows share owner and print type, so the test tells them apart by report_id: 9501 stays
    // open-ended, 9502 is closed at 2023-12-31 by the update that follows.
    Sql("insert into client_docs (doc_print_code, report_id, client_id, begin_date) values ('TPL_T', 9501, 4, '2024-01-01'),"
        " ('TPL_T', 9502, 4, '2023-01-01')");
    Sql("update client_docs set end_date = '2023-12-31' where client_id = 4 and report_id = 9502 and doc_print_code = 'TPL_T'");
    struct Case
    {
        const char *name;
        qint64 report;
        const char *sourceEnd;
    };
    // A source that already had an end keeps it.
    const Case cases[] = {{"open-ended", 9501, "2024-05-31"}, {"already closed", 9502, "2023-12-31"}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TframeClientTemplates *f = Open(tmClient, 4);
        TbuDataContainer *c = f->frameDocs->Container();
        TbuRecord source = nullptr;
        ASSERT_TRUE(c->Locate(c->FieldByName(u"report_id"_qs), QVariant(row.report), source));
        f->frameDocs->SetCurrentRecord(source);
        DialogRun run;
        f->frameDocs->ShowEditor = [&](TbuDataContainer *C, TbuRecord R) {
            TfrmSelectClientDocNew e(nullptr);
            e.Preload(C, R);
            // Since ShowEditor is replaced, the test calls PrepareEditor itself. The copy tests
            // need it; the plain add and edit tests get by with Preload alone.
            f->frameDocs->PrepareEditor(e);
            return run.Run(&e, e.btnOk, e.btnCancel, [&] {
                EXPECT_EQ(e.cbDocPrintTypes->currentText(), u"Проверочный"_qs) << "the copy starts from the source";
                // A copy beginning on 2024-06-01 must close an open-ended source on 2024-05-31, so
                // that the two periods meet without overlapping.
                e.deBegin->setDate(QDate(2024, 6, 1));
            });
        };
        f->frameDocs->acNewAsCopyExecute();
        EXPECT_FALSE(run.Stayed);
        // The date condition leaves out the copy, which has the same report and client. coalesce
        // turns a missing end into "-", so a source that was not closed shows up as a plain
        // mismatch.
        EXPECT_EQ(Q("select coalesce(end_date::pg_catalog.date::text, '-') from client_docs where client_id = 4 and report_id = "
                    + std::to_string(row.report) + " and begin_date < '2024-06-01'"),
                  row.sourceEnd);
        // The copy is open-ended in both cases, even when its source had an end.
        EXPECT_EQ(Q("select count(*) from client_docs where client_id = 4 and report_id = " + std::to_string(row.report)
                    + " and begin_date = '2024-06-01' and end_date is null"),
                  "1");
        // The field's text may go on after the date; the first ten characters are the date as
        // dd.MM.yyyy, here "01.06.2024".
        EXPECT_EQ(c->FieldByName(u"begin_date"_qs)->AsString(f->frameDocs->CurrentRecord()).left(10),
                  QDate(2024, 6, 1).toString(u"dd.MM.yyyy"_qs))
            << "the copy becomes current";
    }
}

// The copy and the closing of its source are one unit: when either is refused neither is
// written, the error is shown and the dialog stays open.
TEST_F(ClientTemplatesUi, ACopyThatCannotBeWrittenLeavesItsSourceOpen)
{
    AllBoxes boxes(IDOK);
    // One source serves all three rounds. That works because each refusal has to leave it as it
    // was.
    Sql("insert into client_docs (doc_print_code, report_id, client_id, begin_date) values ('TPL_T', 9501, 4, '2024-01-01')");
    struct Case
    {
        const char *name;
        QDate begin;
        qint64 report; // 0: the source's
        const char *message;
    };
    // The first two are refused for their dates. A copy beginning on 2024-01-01 together with its
    // source would close the source on 2023-12-31, a day before the source itself begins. The
    // third has a valid date and fails only when the database is asked to write it.
    const Case cases[] = {
        {"the copy begins before its source", QDate(2023, 6, 1), 0, "Копия должна начинаться позже правила"},
        {"the copy begins with its source", QDate(2024, 1, 1), 0, "Копия должна начинаться позже правила"},
        {"the database refuses the copy", QDate(2024, 6, 1), 987654321, ""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The record of boxes is shared by all rounds; clearing it ensures that the last entry
        // checked below belongs to this one.
        bvxtest::Boxes::seen.clear();
        TframeClientTemplates *f = Open(tmClient, 4);
        TbuDataContainer *c = f->frameDocs->Container();
        TbuRecord source = nullptr;
        ASSERT_TRUE(c->Locate(c->FieldByName(u"doc_print_code"_qs), QVariant(u"TPL_T"_qs), source));
        f->frameDocs->SetCurrentRecord(source);
        DialogRun run;
        f->frameDocs->ShowEditor = [&](TbuDataContainer *C, TbuRecord R) {
            TfrmSelectClientDocNew e(nullptr);
            e.Preload(C, R);
            f->frameDocs->PrepareEditor(e);
            return run.Run(&e, e.btnOk, e.btnCancel, [&] {
                e.deBegin->setDate(row.begin);
                if (row.report)
                    C->FieldByName(u"report_id"_qs)->SetAsVariant(R, row.report);
            });
        };
        f->frameDocs->acNewAsCopyExecute();
        EXPECT_TRUE(run.Stayed);
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty()) << "the error is shown";
        EXPECT_TRUE(bvxtest::Boxes::seen.constLast().Text.contains(QString::fromUtf8(row.message)))
            << bvxtest::Boxes::seen.constLast().Text.toStdString();
        // count(*) counts the rules and count(end_date) only those with an end, so "1/0" means
        // that the source alone is there and is still open-ended.
        EXPECT_EQ(Q("select count(*) || '/' || count(end_date) from client_docs where client_id = 4 and doc_print_code = 'TPL_T'"),
                  "1/0")
            << "no copy, and the source still open";
        // Once the refused dialog is cancelled, the container must have left its insert mode, or
        // the next action on it would start from a half-made record.
        EXPECT_EQ(c->UserEditMode(), uemNone);
    }
}

// Another owner's rules on text templates stay visible and editable after a list without any.
TEST_F(ClientTemplatesUi, AListWithoutTextTemplatesHidesTheChoiceInItsOwnDialogOnly)
{
    // Opens the document dialog and reports whether its panel for text templates was visible. A
    // null R adds a rule, otherwise R is edited. With Save false the dialog is only looked at and
    // cancelled; with Save true it is confirmed with OK, so that the effect on the stored rule can
    // be checked.
    auto texShown = [&](TframeClientTemplates *F, TbuRecord R, bool Save) {
        bool shown = false;
        DialogRun run;
        F->frameDocs->ShowEditor = [&](TbuDataContainer *C, TbuRecord Rec) {
            TfrmSelectClientDocNew e(nullptr);
            e.Preload(C, Rec);
            F->frameDocs->PrepareEditor(e);
            if (!Save) {
                // DialogRun clicks OK first, so looking without saving needs a timer of its own.
                // The references stay valid because ShowModal blocks until Cancel has been
                // clicked.
                QTimer::singleShot(0, &e, [&] {
                    shown = e.pnlDocTemplates->isVisible();
                    e.btnCancel->click();
                });
                return e.ShowModal();
            }
            return run.Run(&e, e.btnOk, e.btnCancel, [&] { shown = e.pnlDocTemplates->isVisible(); });
        };
        if (R)
            F->frameDocs->SetCurrentRecord(R);
        if (R)
            F->frameDocs->acEditExecute();
        else
            F->frameDocs->acNewExecute();
        EXPECT_FALSE(run.Stayed) << "saved";
        return shown;
    };
    TframeClientTemplates *plain = Open(tmClient, 5);
    EXPECT_FALSE(texShown(plain, nullptr, false)) << "client 5 has no rule on a text template";
    // The choice must be hidden in the dialog alone. Marking the field of the shared container as
    // ignored would carry over to the lists of other owners.
    EXPECT_FALSE(CurrentDatabase()->FindContainer(u"client_docs"_qs)->FieldByName(u"doc_template_id"_qs)->IsIgnored());

    // This Open destroys the frame behind plain, which must not be used from here on.
    TframeClientTemplates *tex = Open(tmContract, 1);
    TbuDataContainer *c = tex->frameDocs->Container();
    ASSERT_EQ(c->Records()->Count(), 1);
    TbuRecord rule = c->Records()->At(0);
    EXPECT_EQ(c->FieldByName(u"$doc_templ_name"_qs)->AsString(rule), u"Счёт TeX (старый)"_qs);
    EXPECT_TRUE(texShown(tex, rule, true));
    // The rule was saved without a change, so its text template has to be unchanged as well;
    // losing the id here would mean that the save had skipped the field.
    EXPECT_EQ(Q("select doc_template_id from client_docs where contract_id = 1 and doc_print_code = 'BILL'"), "9501");
}

// Both dialogs are confirmed with everything but a template: btnSelectFRReport is not clicked in
// either, so no report id is set.
TEST_F(ClientTemplatesUi, ARuleWithoutATemplateIsRefusedAndTheDialogStaysOpen)
{
    AllBoxes boxes(IDOK);
    TframeClientTemplates *f = Open(tmClient, 5);
    {
        DialogRun run;
        f->frameDocs->ShowEditor = [&](TbuDataContainer *C, TbuRecord R) {
            TfrmSelectClientDocNew e(nullptr);
            e.Preload(C, R);
            return run.Run(&e, e.btnOk, e.btnCancel, [&] { Choose(e.cbDocPrintTypes, u"Проверочный"_qs); });
        };
        f->frameDocs->acNewExecute();
        EXPECT_TRUE(run.Stayed);
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_EQ(bvxtest::Boxes::seen.constLast().Text, u"Необходимо выбрать Шаблон FastReport либо Шаблон TeX"_qs);
    }
    {
        // Without this the box from the documents dialog would satisfy the check below even if the
        // listings dialog showed none.
        bvxtest::Boxes::seen.clear();
        f->pcMain->setCurrentWidget(f->tsLists);
        DialogRun run;
        f->frameLists->ShowEditor = [&](TbuDataContainer *C, const QString &Field, qint64 Id) {
            TfrmClientListTemplate e(nullptr);
            e.Preload(C, Field, Id);
            return run.Run(&e, e.btnOk, e.btnCancel, [&] {
                Choose(e.cmbServiceClass, u"Телефония"_qs);
                Choose(e.cmbDocPrintType, u"Проверочный"_qs);
            });
        };
        f->frameLists->acNewExecute();
        EXPECT_TRUE(run.Stayed);
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_EQ(bvxtest::Boxes::seen.constLast().Text, u"Укажите шаблон"_qs);
    }
    EXPECT_EQ(Q("select count(*) from client_docs where doc_print_code = 'TPL_T'"), "0");
    EXPECT_EQ(Q("select count(*) from client_doc_lists where doc_print_code = 'TPL_T'"), "0");
    EXPECT_EQ(f->frameDocs->Container()->UserEditMode(), uemNone) << "the refused insert is given up with the dialog";
}

// Drives the listing dialog without the frame's action or a modal loop, so that the combo boxes
// can be read between two choices.
TEST_F(ClientTemplatesUi, ChangingTheServiceClassNarrowsThePrintedDocumentsAtOnce)
{
    TframeClientTemplates *f = Open(tmClient, 1);
    f->pcMain->setCurrentWidget(f->tsLists);
    TbuDataContainer *c = f->frameLists->Container();
    // The container must be in insert mode before Preload, as the dialog edits the new record.
    // UserCancel at the end gives the record up, after the dialog has been hidden.
    c->UserInsert();
    TfrmClientListTemplate e(nullptr);
    e.Preload(c, u"client_id"_qs, 1);
    e.show();
    QApplication::processEvents();
    // Lists the print types on offer, leaving out blank entries and sorted like Column's result.
    auto items = [&] {
        QStringList out;
        for (int i = 0; i < e.cmbDocPrintType->count(); ++i)
            if (!e.cmbDocPrintType->itemText(i).isEmpty())
                out << e.cmbDocPrintType->itemText(i);
        out.sort();
        return out;
    };
    EXPECT_TRUE(items().isEmpty()) << "no class, no documents";
    Choose(e.cmbServiceClass, u"Интернет"_qs);
    EXPECT_EQ(items(), (QStringList{u"Статистика трафика"_qs, u"Счёт за интернет"_qs}));
    Choose(e.cmbServiceClass, u"Телефония"_qs);
    // "Проверочный" is among them because SetUp inserts that print type with service class T.
    EXPECT_EQ(items(), (QStringList{u"Акт"_qs, u"Проверочный"_qs, u"Распечатка звонков"_qs, u"Счёт"_qs, u"Счёт-фактура"_qs}));
    e.hide();
    c->UserCancel();
}

TEST_F(ClientTemplatesUi, WithoutTheViewRightOnListingsTheirTabIsNotShown)
{
    // Replaces the object's entry by one that denies verb B: the inner insert returns the new
    // obj_id and the outer one uses it, so both rows are made in a single statement.
    Sql("delete from app_sec_objects where obj_code = 'client_doc_lists';"
        "with o as (insert into app_sec_objects (obj_code, verbs, area) values ('client_doc_lists', 'B', 'tpl') "
        "returning obj_id) insert into app_sec (obj_id, verb, permission) select obj_id, 'B', 0 from o");
    // Drops the permissions held in memory. It has to come after the SQL and before Open, or the
    // frame would be built with the old rights.
    TbvxPermissions::Reset();
    TframeClientTemplates *f = Open(tmClient, 1);
    EXPECT_FALSE(f->pcMain->isVisible()) << "one list left: no tabs";
    EXPECT_TRUE(Shown(f, f->tsDocs));
    EXPECT_FALSE(Shown(f, f->tsLists));
    EXPECT_FALSE(f->frameLists->DataLoaded());
    // The denial must not reach the tests that follow, neither through the table nor through
    // memory. The checks above are EXPECTs, which do not leave the function, so this is reached
    // even when one of them fails.
    Sql("delete from app_sec_objects where obj_code = 'client_doc_lists'");
    TbvxPermissions::Reset();
}

TEST_F(ClientTemplatesUi, TheSavedTabComesBackWhenPagesAreSaved)
{
    GlobalConfig()->WriteBoolean(u"setup"_qs, u"save_pages"_qs, true);
    {
        TframeClientTemplates *f = Open(tmAll, 0);
        f->pcMain->setCurrentWidget(f->tsLists);
        // The chosen tab is remembered on Close, so the frame is closed explicitly before the next
        // Open builds a new one.
        f->Close();
    }
    TframeClientTemplates *f = Open(tmAll, 0);
    EXPECT_EQ(f->pcMain->currentWidget(), f->tsLists);
    // Restoring the tab must also load its list, just as a switch by hand does.
    EXPECT_TRUE(f->frameLists->DataLoaded());
}

TEST_F(ClientTemplatesUi, TheMenuWindowShowsTheSystemRulesAndIsReusedWhileOpen)
{
    // A QPointer becomes null when the window is destroyed, which lets the end of the test cope
    // with either way of closing.
    QPointer<TswDataForm> first = ShowClientTemplates(nullptr);
    ASSERT_TRUE(first);
    QApplication::processEvents();
    auto *f = qobject_cast<TframeClientTemplates *>(first->Frame());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Mode(), tmAll);
    EXPECT_EQ(Column(f->frameDocs->Container(), "$doc_print_name"), (QStringList{u"Акт"_qs, u"Счёт"_qs}));
    EXPECT_EQ(ShowClientTemplates(nullptr), first) << "the open window comes to the front";
    first->close();
    QApplication::processEvents();
    // Frees the window if close() only hid it; if it is already gone the pointer is null and
    // delete does nothing.
    delete first.data();
}

// Saves pictures of both lists and both dialogs. Events are processed before every shot so that
// the layout has settled.
TEST_F(ClientTemplatesUi, ClientTemplatesShot)
{
    TframeClientTemplates *f = Open(tmAll, 0);
    host->resize(820, 300);
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), u"client_templates_documents"_qs);
    f->pcMain->setCurrentWidget(f->tsLists);
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), u"client_templates_listings"_qs);

    TbuDataContainer *c = f->frameDocs->Container();
    // UserEdit opens the first row for editing, and UserNewRecord then gives the record that the
    // dialog works on. The dialog has a scope of its own, so it is gone before UserCancel drops
    // that record.
    c->UserEdit(c->Records()->At(0));
    {
        TfrmSelectClientDocNew e(nullptr);
        e.Preload(c, c->UserNewRecord());
        e.show();
        QApplication::processEvents();
        EXPECT_FALSE(e.edFRReport->text().isEmpty());
        bvxtest::SaveShot(&e, u"client_template_document_dialog"_qs);
        e.hide();
    }
    c->UserCancel();
    TbuDataContainer *l = f->frameLists->Container();
    l->UserEdit(l->Records()->At(0));
    {
        TfrmClientListTemplate e(nullptr);
        // No owner is passed: the rules of the tmAll mode belong to none.
        e.Preload(l, QString(), 0);
        e.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&e, u"client_template_listing_dialog"_qs);
        e.hide();
    }
    l->UserCancel();
}

// ---------------------------------------------------------------- the text editor

class DocTemplateEditorUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // Comes after UsePrivateHome, so that the settings the editor writes, such as its font,
        // land in the temporary home. The editor tests start neither the database nor the data
        // module.
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"));
    }
    void TearDown() override { FreeGlobalConfig(); }
    QTemporaryDir home;
};

TEST_F(DocTemplateEditorUi, SavingNeedsAHandlerAndClosingAsksOnlyAfterAChange)
{
    AllBoxes boxes(IDNO);
    {
        TfrmDocTemplateEditorW e;
        // Text is set before show, and the editor starts from it; the later cases rely on this
        // when they append a line to it.
        e.Text = u"Счёт {bill_num}"_qs;
        e.show();
        QApplication::processEvents();
        EXPECT_FALSE(e.acSaveAndExit->isEnabled()) << "no handler, no save and close";
        e.mmEditor->appendPlainText(u"строка"_qs);
        // With FOnSave unset the change must stay marked as unsaved and Text must keep its old
        // value, so the user's edit is not taken for stored.
        e.acSaveExecute();
        EXPECT_TRUE(e.FModified) << "without a handler saving does nothing";
        EXPECT_EQ(e.Text, u"Счёт {bill_num}"_qs);
    }
    struct Case
    {
        const char *name;
        bool change;
        int answer;
        int boxes;
        bool saved, closed;
    };
    // Saved means that the handler got the full text, closed that the window is no longer visible.
    // In the unchanged case the answer does not matter, since no box may appear.
    const Case cases[] = {
        {"unchanged: no question", false, IDYES, 0, false, true},
        {"changed, yes: saved and closed", true, IDYES, 1, true, true},
        {"changed, no: closed unsaved", true, IDNO, 1, false, true},
        {"changed, cancel: stays open", true, IDCANCEL, 1, false, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        bvxtest::Boxes::seen.clear();
        // The fixed answer is shared state, so it is set for each case before the window is
        // closed; the guard above only supplied the first one.
        bvxtest::Boxes::answer = row.answer;
        TfrmDocTemplateEditorW e;
        QString saved;
        e.FOnSave = [&](TfrmDocTemplateEditorW *, const QString &T) { saved = T; };
        e.Text = u"первая"_qs;
        e.show();
        QApplication::processEvents();
        EXPECT_TRUE(e.acSaveAndExit->isEnabled());
        if (row.change)
            e.mmEditor->appendPlainText(u"вторая"_qs);
        e.close();
        QApplication::processEvents();
        EXPECT_EQ(int(bvxtest::Boxes::seen.size()), row.boxes);
        if (row.boxes) {
            EXPECT_EQ(bvxtest::Boxes::seen[0].Text, u"Сохранить изменения"_qs);
        }
        // appendPlainText begins a new paragraph, so the handler should receive "первая", a line
        // break and "вторая". Comparing first turns the check into a yes or no that fits both the
        // saved and the unsaved cases.
        EXPECT_EQ(saved == u"первая\nвторая"_qs, row.saved);
        EXPECT_EQ(!e.isVisible(), row.closed);
        // Clears the mark so that nothing asks about saving when the window goes; in the cancel
        // case it is still open and changed at this point.
        e.FModified = false;
        e.hide();
    }
}

TEST_F(DocTemplateEditorUi, FindGoesForwardOnlyAndBeepsAfterTheLastHit)
{
    TfrmDocTemplateEditorW e;
    int beeps = 0;
    // Takes the place of the audible signal, so that a failed search can be counted.
    e.Beep = [&] { ++beeps; };
    e.Text = u"Итого: {sum}\nитого к оплате: {SUM}\nконец"_qs;
    e.show();
    QApplication::processEvents();
    e.FFindText = u"итого"_qs;
    auto selStart = [&] { return e.mmEditor->textCursor().selectionStart(); };
    EXPECT_TRUE(e.FindNext());
    EXPECT_EQ(selStart(), 0) << "case ignored";
    EXPECT_TRUE(e.FindNext());
    // The first line "Итого: {sum}" has 12 characters and its line break is the 13th, so the
    // second hit starts at offset 13. The search goes on from the end of the previous selection.
    EXPECT_EQ(selStart(), 13);
    EXPECT_FALSE(e.FindNext());
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(selStart(), 13) << "no wrap round to the top";
    e.FMatchCase = true;
    e.FFindText = u"{SUM}"_qs;
    QTextCursor c = e.mmEditor->textCursor();
    // Goes back to the top so that the search has to pass "{sum}" in the first line; from the last
    // hit only "{SUM}" would lie ahead and case would not be tested.
    c.setPosition(0);
    e.mmEditor->setTextCursor(c);
    EXPECT_TRUE(e.FindNext());
    EXPECT_EQ(e.mmEditor->textCursor().selectedText(), u"{SUM}"_qs);
    e.FModified = false;
    e.hide();
}

TEST_F(DocTemplateEditorUi, AUtf8FileKeepsItsCharactersThroughLoadAndSave)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(u"in.txt"_qs), out = dir.filePath(u"out.txt"_qs);
    // Written with bare line feeds and no byte-order mark, and with characters such as № and ₽
    // that a wrong encoding would spoil.
    const QByteArray text = QStringLiteral("Счёт № {bill_num}\nИтого: 100 ₽\n").toUtf8();
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    struct Case
    {
        const char *name;
        int saveFilter;
        QByteArray expected;
    };
    // The numbers are positions in the list of save filters. Both turn each line feed into CR LF;
    // they differ in the three leading mark bytes, which only the first filter writes here.
    const Case cases[] = {
        {"UTF8 entry: no byte-order mark, CR LF", 2, QStringLiteral("Счёт № {bill_num}\r\nИтого: 100 ₽\r\n").toUtf8()},
        {"UNICODE entry after a UTF-8 load: with the mark", 1,
         QByteArray("\xEF\xBB\xBF") + QStringLiteral("Счёт № {bill_num}\r\nИтого: 100 ₽\r\n").toUtf8()},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TfrmDocTemplateEditorW e;
        e.show();
        QApplication::processEvents();
        // Starts at -1, a value no filter has, so the check also fails when the file dialog is not
        // asked for at all.
        int offered = -1;
        e.GetOpenFile = [&](const QString &, const QStringList &, int &Index) {
            offered = Index;
            return in;
        };
        e.acLoadFromFileExecute();
        EXPECT_EQ(offered, 1) << "the UTF-8 filter comes preselected";
        EXPECT_TRUE(e.FModified);
        EXPECT_EQ(e.mmEditor->toPlainText(), QString::fromUtf8(text));
        // Index goes both ways: it arrives with the preselected filter, which is checked, and
        // leaves with the one the user is taken to have picked.
        e.GetSaveFile = [&](const QString &, const QStringList &, int &Index) {
            EXPECT_EQ(Index, 2) << "after a UTF-8 load the save offers UTF8";
            Index = row.saveFilter;
            return out;
        };
        e.acSaveToFileExecute();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), row.expected);
        e.FModified = false;
        e.hide();
    }
}

TEST_F(DocTemplateEditorUi, OwnerActionsJoinTheMenuAndTheFontIsKept)
{
    TfrmDocTemplateEditorW e;
    // The last argument is handed back to the handler as Data, so triggering the item inserts
    // "{p7}".
    e.AddAction(u"Вставить параметр..."_qs, [](QPlainTextEdit *Ed, int Data) { Ed->insertPlainText(QStringLiteral("{p%1}").arg(Data)); }, 7);
    e.ChooseFont = [](QFont &F) {
        F.setPointSize(14);
        return true;
    };
    e.show();
    QApplication::processEvents();
    QAction *item = e.mnEditor->actions().constLast();
    EXPECT_EQ(item->text(), u"Вставить параметр..."_qs);
    item->trigger();
    EXPECT_EQ(e.mmEditor->toPlainText(), u"{p7}"_qs);
    // The toolbar's commands run once per use: one save, one paste.
    int saves = 0;
    e.FOnSave = [&](TfrmDocTemplateEditorW *, const QString &) { ++saves; };
    // Goes through the action itself and not acSaveExecute, so a handler connected twice would
    // show up as two saves; the paste below would likewise give "abab".
    e.acSave->trigger();
    EXPECT_EQ(saves, 1);
    QApplication::clipboard()->setText(u"ab"_qs);
    // Puts the caret behind "{p7}" so that the place of the pasted text does not depend on earlier
    // steps.
    e.mmEditor->moveCursor(QTextCursor::End);
    e.acPaste->trigger();
    EXPECT_EQ(e.mmEditor->toPlainText(), u"{p7}ab"_qs);
    e.acFontExecute();
    e.FModified = false;
    e.hide();
    // A second editor, made while the first still exists, can get the 14-point size only from the
    // settings, as its ChooseFont is not set.
    TfrmDocTemplateEditorW again;
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.mmEditor->font().pointSize(), 14) << "the font comes back from the settings";
    again.hide();
}

TEST_F(DocTemplateEditorUi, DocTemplateEditorShot)
{
    TfrmDocTemplateEditorW e;
    e.setWindowTitle(u"Редактирование шаблона: Счёт TeX (старый)"_qs);
    e.Text = u"\\documentclass{article}\n\\begin{document}\nСчёт № {bill_num} от {bill_date}\n"
             "Плательщик: {client_name}\nИтого к оплате: {total_sum}\n\\end{document}\n"_qs;
    // An empty handler is enough to have save-and-close enabled in the picture.
    e.FOnSave = [](TfrmDocTemplateEditorW *, const QString &) {};
    e.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&e, u"doc_template_editor"_qs);
    e.hide();
}
