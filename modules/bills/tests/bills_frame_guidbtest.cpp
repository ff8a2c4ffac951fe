// The documents tab and the making dialog over the demo database: a manager makes a client's
// documents for December, sees them with their entries, re-issues one after a charge changed and
// deletes one; a calculation shows the documents and keeps nothing.
#include "client_objects_dm.h"

#include "bills/bills_frame.h"
#include "bills/bill_entries_frame.h"
#include "bills/data/bill_info.h"
#include "bills/bill_dialogs.h"
#include "base/phisical_fields.h"
#include "session/work_date.h"
#include "ui/data_module.h"
#include "session/permissions.h"
#include "billpacks/bills_sender.h"
#include "billpacks/signers_choice.h"
#include "base/db_connection.h"
#include "session/session.h"

#include <QAction>

#include "base/message_sink.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Drives the documents tab and its dialogs without a user, replacing modal windows by hooks, and
// then compares the list on screen with the tables. The fixture renews the database, clears one
// client's documents and starts the data module; a test then calls Open and mostly MakeDecember
// before it selects documents and runs actions. The SQL helpers open a connection of their own for
// each call, so they see what the tab has committed, and the tab sees their changes only after it
// reads again. Hooks reached through global functions outlive a test, so the tests that set them
// put them back at the end.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Several statements may go in one string and then share one session. Temporary tables and currval
// depend on that, because the connection is gone when the call returns.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// Holds the tab, its host window and the demo client for one test. The frame is a child of the
// host, so the two have to be released in a fixed order.
class BillsTab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test makes, corrects and mails documents of the same demo client: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The program looks for a person whose login is the database session's user. The row is
        // added only if it is absent, and the correction test later takes its id to gain the
        // administrator's rights.
        Sql("insert into personal (last_name, user_login, user_active, personal_group_id) "
            "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
            "where name = 'Администраторы' and not exists (select 1 from personal where user_login = upper(session_user))");
        // The client is found through a known contract code. If the contract were absent, stoll
        // would throw on the empty text and the test would stop here.
        client = std::stoll(Q("select client_id from client_contracts where export_code = 'CNT-2001'"));
        const std::string c = std::to_string(client);
        // Rows that point to the client's bills go before the bills themselves, and the charges in
        // soper are only detached, so December can be billed again. The two numerators start from
        // 0, which is why a test can expect the number СЧ-1.
        Sql("delete from payment_bill_links where bill_id in (select bill_id from bills where client_id = " + c + ");"
            "delete from joper where bill_id in (select bill_id from bills where client_id = " + c + ");"
            "update soper set bill_id = null, bill_entry_id = null where bill_id in (select bill_id from bills where client_id = "
            + c + ");delete from bills where client_id = " + c + ";"
            "update numerators set last_value = 0 where numerator_id in (201, 202)");
        // Message boxes go to the collecting sink from here on, so none can wait for a click. The
        // previous handler is kept for TearDown.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        objtest::StartDM();
    }
    void TearDown() override
    {
        // The frame must go before its host. Deleting the host first would delete the child frame
        // too, and the unique_ptr would then delete it a second time.
        frame.reset();
        host.reset();
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    // Builds the tab for the demo client and December 2026. The fixture keeps ownership and the
    // returned pointer is valid until TearDown. The host is really shown, since several tests ask
    // isVisible, which is false for children of a hidden window.
    TframeBills *Open()
    {
        host = std::make_unique<QWidget>();
        host->resize(1100, 520);
        frame.reset(new TframeBills(host.get()));
        TswDataFrame::PlaceOn(frame.get(), host.get());
        frame->Init();
        frame->Open();
        frame->SetPeriod(QDate(2026, 12, 1), QDate(2026, 12, 31));
        frame->UpdateClient(client);
        host->show();
        QApplication::processEvents();
        return frame.get();
    }
    // Makes December's documents through the dialog as a user would fill it.
    void MakeDecember(bool calc, QString *html = nullptr)
    {
        // Replaces the modal run of the making dialog. The hook captures calc and html by value,
        // so it can stay on the frame after this method returns; html must still point to a live
        // string if the action is run again.
        frame->ShowMake = [calc, html](TfrmMakeClientBills &f) {
            // The documents are dated the day after the period ends, 1 January 2027 for December
            // 2026.
            f.edCreate->setDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
            f.cbCalcMode->setChecked(calc);
            // The calculation's page is handed over as text in place of a window. Without a target
            // string it is dropped.
            f.ShowCalcResult = [html](const QString &h) {
                if (html)
                    *html = h;
            };
            // Accepts the dialog as the OK button would, so the date, the mode and the result hook
            // have to be set before it.
            f.done(QDialog::Accepted);
            // The return value tells the tab whether documents were really made: true for a
            // making, false for a calculation.
            return !calc;
        };
        frame->acMakeExecute();
    }

    QTemporaryDir home;
    qint64 client = 0;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeBills> frame;
    TMessageBoxHandler oldHandler;
};

} // namespace

// A calculation runs first and a real making second on the same frame. Only in this order do the
// empty list and the zero count prove that the calculation left nothing behind.
TEST_F(BillsTab, MadeDocumentsAreListedSelectedAndShowTheirEntries)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    QString html;
    MakeDecember(true, &html);
    EXPECT_TRUE(frame->Bills().isEmpty()) << "a calculation keeps nothing";
    EXPECT_TRUE(html.contains(QStringLiteral("Итого к оплате")));
    // Calculated documents are shown without a number, so the counter is not used up and the real
    // making below can still give СЧ-1.
    EXPECT_TRUE(html.contains(QStringLiteral("(без номера)")));
    EXPECT_EQ(Q("select count(*) from bills where client_id = " + std::to_string(client)), "0");

    MakeDecember(false);
    // Any box that was shown would have been collected, so an empty list means the making ran
    // without a message. value(0) gives an empty request for the failure text if there is none.
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    ASSERT_FALSE(frame->Bills().isEmpty());
    // Comparing the two sizes is enough, because the client had no documents before and the list
    // holds only the new ones.
    EXPECT_EQ(frame->SelectedIds().size(), frame->Bills().size()) << "the new documents are selected";
    EXPECT_GT(frame->tvEntries->rowCount(), 0);
    QStringList numbers;
    for (const TBillDocuments::TBill &b : frame->Bills()) {
        numbers << b.Number;
        EXPECT_EQ(b.Payed, QStringLiteral("0.00")) << "nothing paid yet, shown with its kopecks";
    }
    EXPECT_TRUE(numbers.contains(QStringLiteral("СЧ-1"))) << numbers.join(u' ').toStdString();
}

TEST_F(BillsTab, ReissueAndDeleteActOnTheSelectionAndRefuseAPaidDocument)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    ASSERT_GE(frame->Bills().size(), 2);
    // Taken as a copy, because the list is read again after the re-issue and the old id, number
    // and total are still needed for comparison.
    const TBillDocuments::TBill first = frame->Bills()[0];
    // One or more charges grow by 10, so the re-issued document must come out with another total.
    // Without the change an equal total would prove nothing.
    Sql("update soper set amount = amount + 10 where bill_id = " + std::to_string(first.Id));
    frame->SelectIds({first.Id});
    // Answers the question of the re-issue: all = false limits it to the selected document, and
    // true lets it go ahead.
    frame->AskRemake = [](bool &all) {
        all = false;
        return true;
    };
    frame->acRemakeExecute();
    ASSERT_EQ(frame->SelectedIds().size(), 1);
    const qint64 remade = frame->SelectedIds()[0];
    // The re-issue replaces the document and does not edit it: the id is new while the number
    // carries over.
    EXPECT_NE(remade, first.Id);
    for (const TBillDocuments::TBill &b : frame->Bills())
        if (b.Id == remade) {
            EXPECT_EQ(b.Number, first.Number) << "a bill keeps its number";
            EXPECT_NE(b.Total, first.Total);
        }

    // A paid one is refused with the server's reason; the list stays as the database holds it.
    Sql("update bills set payed_sum = 5 where bill_id = " + std::to_string(remade));
    frame->SelectIds({remade});
    EXPECT_ANY_THROW(frame->acRemakeExecute());
    // From here on every confirmation is answered with yes, so the refusal of the deletion below
    // comes from the database and not from the question.
    frame->Confirm = [](const QString &) { return true; };
    // The selection is set anew before each attempt, so the test does not depend on what a refused
    // action leaves selected.
    frame->SelectIds({remade});
    EXPECT_ANY_THROW(frame->acDeleteExecute());
    // Counted after both refusals and before the payment is taken off, so the difference of one
    // belongs to the single deletion that is allowed.
    const int before = int(frame->Bills().size());
    Sql("update bills set payed_sum = 0 where bill_id = " + std::to_string(remade));
    frame->SelectIds({remade});
    frame->acDeleteExecute();
    EXPECT_EQ(int(frame->Bills().size()), before - 1);
}

// A correction makes two documents: one that cancels the original by negative amounts and one that
// takes its place. With the charges unchanged both carry the original's total, apart from the
// sign.
TEST_F(BillsTab, ACorrectionSelectsTheStornoAndTheNewDocument)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    ASSERT_FALSE(frame->Bills().isEmpty());
    const TBillDocuments::TBill first = frame->Bills()[0];
    frame->SelectIds({first.Id});
    frame->Confirm = [](const QString &) { return true; };
    frame->acCorrectExecute();
    const QList<qint64> made = frame->SelectedIds();
    ASSERT_EQ(made.size(), 2);
    QStringList totals;
    for (const TBillDocuments::TBill &b : frame->Bills())
        if (made.contains(b.Id))
            totals << b.Total;
    // The totals are compared as shown, and in list order. For an original of 1200.00 the list
    // must give -1200.00 first and 1200.00 after it.
    EXPECT_EQ(totals, (QStringList{QLatin1Char('-') + first.Total, first.Total}));
    for (const TBillDocuments::TBill &b : frame->Bills())
        if (b.Id == first.Id) {
            EXPECT_EQ(b.States, QStringLiteral("Сторнирован"));
        }
    // Correcting the cancelled one again is refused and changes nothing.
    frame->SelectIds({first.Id});
    // The count is taken just before the refused attempt, so an equal count afterwards shows that
    // no half of a correction was kept.
    const int before = int(frame->Bills().size());
    EXPECT_ANY_THROW(frame->acCorrectExecute());
    EXPECT_EQ(int(frame->Bills().size()), before);
}

// The panel under the list shows the documents related to the current one and goes to them; the
// page shown closes when chosen again. The journal takes the selected documents.
TEST_F(BillsTab, TheInfoPanelShowsTheRelatedDocumentsAndTheJournalTakesTheSelection)
{
    // The correction is used here to get relations: the original is then linked to both the
    // cancelling and the new document, which gives the related list something to show.
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    ASSERT_FALSE(frame->Bills().isEmpty());
    const qint64 first = frame->Bills()[0].Id;
    frame->SelectIds({first});
    frame->Confirm = [](const QString &) { return true; };
    frame->acCorrectExecute();
    // The ids of the two made documents serve three times below: as the selection, as the expected
    // relations and as the expected journal.
    const QList<qint64> made = frame->SelectedIds();
    ASSERT_EQ(made.size(), 2);

    EXPECT_EQ(frame->InfoPanelIndex(), 0);
    frame->SetInfoPanelIndex(1);
    EXPECT_TRUE(frame->pcInfo->isVisible());
    EXPECT_EQ(frame->tvRefBills->rowCount(), 0) << "two documents selected: no related list";
    // With a single document selected the related list is filled, in contrast to the two selected
    // above.
    frame->SelectIds({first});
    ASSERT_GT(frame->tvRefBills->rowCount(), 0);
    QList<qint64> related;
    // The first column carries the document's id under Qt::UserRole, and GoToRelated is tested
    // through the same cell.
    for (int i = 0; i < frame->tvRefBills->rowCount(); ++i)
        related << frame->tvRefBills->item(i, 0)->data(Qt::UserRole).toLongLong();
    for (qint64 id : related)
        EXPECT_TRUE(made.contains(id)) << id;
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), QStringLiteral("bills_tab_related"));
    EXPECT_TRUE(frame->GoToRelated(0));
    EXPECT_EQ(frame->SelectedIds(), QList<qint64>{related[0]});
    // A document the list does not hold only beeps.
    frame->SetPeriod(QDate(2020, 1, 1), QDate(2020, 1, 31));
    // In January 2020 the list has no such document, so the related row is built by hand with a
    // known id. The table takes ownership of the new item.
    frame->tvRefBills->setRowCount(1);
    frame->tvRefBills->setItem(0, 0, new QTableWidgetItem());
    frame->tvRefBills->item(0, 0)->setData(Qt::UserRole, related[0]);
    EXPECT_FALSE(frame->GoToRelated(0));
    // Back to December, because the steps below need the documents in the list again.
    frame->SetPeriod(QDate(2026, 12, 1), QDate(2026, 12, 31));

    // Page 1 is already open, so choosing it again closes the panel and the index becomes -1.
    frame->SetInfoPanelIndex(1);
    EXPECT_EQ(frame->InfoPanelIndex(), -1);
    EXPECT_FALSE(frame->pcInfo->isVisible());
    frame->SetInfoPanelIndex(0);
    EXPECT_TRUE(frame->pcInfo->isVisible());
    EXPECT_EQ(frame->pcInfo->currentWidget(), frame->frEntries);

    QList<qint64> journal;
    frame->ShowJournal = [&](const QList<qint64> &ids) { journal = ids; };
    frame->SelectIds(made);
    ASSERT_TRUE(frame->acJoper->isEnabled());
    frame->acJoperExecute();
    // Both lists are sorted before the comparison, so the order in which the tab hands over the
    // ids does not matter here.
    std::sort(journal.begin(), journal.end());
    QList<qint64> want = made;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(journal, want);

    // The queued mailing and the export are offered once the packs' module gives them.
    EXPECT_FALSE(frame->acSendBillsJT->isVisible());
    QList<qint64> queued;
    // The set of outputs is shared by the frames and empty by default. Filling in one function
    // makes its action appear at the next selection, while the file export stays hidden.
    TframeBills::Outputs().SendBillsJT = [&](QWidget *, const QList<qint64> &ids) {
        queued = ids;
        return true;
    };
    frame->SelectIds({first});
    EXPECT_TRUE(frame->acSendBillsJT->isVisible() && frame->acSendBillsJT->isEnabled());
    EXPECT_FALSE(frame->acMakeBillFiles->isVisible());
    frame->acSendBillsJT->trigger();
    // Emptied at once, because the function refers to a local list of this test that is gone when
    // the test returns.
    TframeBills::Outputs() = {};
    EXPECT_EQ(queued, QList<qint64>{first});
}

// "Рассылка документов" from the tab: one mail of the client's documents it takes by e-mail with
// the branch's extra file; a test address marks nothing; a real mailing marks what it mailed, and
// the list shows the marks as the database holds them; the run's steps go to the event log.
TEST_F(BillsTab, TheMailingSendsWhatTheClientTakesByMailWithItsBranchsFileAndMarksIt)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    ASSERT_GE(frame->Bills().size(), 2);
    // The client takes only the first document's type by e-mail.
    const TBillDocuments::TBill taken = frame->Bills()[0];
    const std::string c = std::to_string(client);
    // The parameter holds the type ids the client takes by mail. Naming the first document's type
    // alone splits December into allowed and refused documents.
    Sql("delete from client_params where client_id = " + c + " and param_code = 'DOC_TYPES';"
        "insert into client_params (client_id, param_code, value) values (" + c + ", 'DOC_TYPES', '"
        + std::to_string(taken.DocTypeId) + "; 0')");
    // Two lists are kept: what is selected for the mailing and what may really leave. Their
    // difference is the expected number of refusals.
    QList<qint64> all, allowed;
    for (const TBillDocuments::TBill &b : frame->Bills()) {
        all << b.Id;
        if (b.DocTypeId == taken.DocTypeId)
            allowed << b.Id;
    }
    ASSERT_LT(allowed.size(), all.size()) << "December makes documents of more than one type";
    // The file and the parameter that names it go in one call, because currval gives the sequence
    // value of the same session only.
    Sql("insert into files (file_name, file_size, rawdata) values ('Прайс.txt', 5, 'price');"
        "delete from company_info_params where param_code = 'ci_sendbot_attachment';"
        "insert into company_info_params (company_info_id, param_code, value) select c.company_info_id, "
        "'ci_sendbot_attachment', currval('files_seq')::text from clients c where c.client_id = " + c + ";"
        "insert into global_params (param_code, value) values ('bill_send_mail_use_event_log', '1')");
    // Global parameters are cached in the process, so a row written straight into the table takes
    // effect only after a reset.
    TbvxGlobalParams::Reset();
    // The highest ids before the run mark the border: later queries look above them and so count
    // this test's mails and events only. With an empty table the border is 0.
    const std::string mailsBefore = Q("select coalesce(max(mail_queue_id), 0) from brovix.mail_queue");
    const std::string eventsBefore = Q("select coalesce(max(event_log_id), 0) from event_log");

    QString result;
    TMailParams params;
    // The header is a pattern with placeholders. The test later requires that no percent sign is
    // left in the subject and that the count stands in brackets.
    params.MailHeader = QStringLiteral("Документы %client% за %docs_period% (%docs_count%)");
    params.MailFileName = QStringLiteral("%client_code%");
    RegisterBillsTabMailing();
    // Prepares the next run with a test address, or with an empty one for a real mailing. The
    // address is captured by value because the hook runs after this lambda has returned; the other
    // captures refer to the test's locals.
    const auto mailing = [&](const QString &ATest) {
        BillsTabPrepare() = [&, ATest](TBillsProcessor &AProcessor) {
            AProcessor.ShowProgress = false;
            // The hook receives the base class. The cast to a reference throws if another kind of
            // processor comes, so a wrong output fails loudly.
            auto &s = dynamic_cast<TBillsSender &>(AProcessor);
            s.AskMailParams = [&, ATest](QWidget *, TMailParams &AParams) {
                AParams = params;
                // Set after the whole structure is copied; the other way round the copy would
                // overwrite the address.
                AParams.TestSendingEMail = ATest;
                return true;
            };
            s.ShowResult = [&](QWidget *, const QString &AHtml) { result = AHtml; };
        };
    };
    // Counts over all documents of the client, so a mark on a document that should have been
    // refused would show as well.
    const auto sentMarks = [&] {
        return Q("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) where t.code = 'SENT' "
                 "and s.bill_id in (select bill_id from bills where client_id = " + c + ")");
    };

    mailing(QStringLiteral("test@brovix.example"));
    frame->SelectIds(all);
    ASSERT_TRUE(frame->acSendBills->isVisible() && frame->acSendBills->isEnabled());
    frame->acSendBills->trigger();
    EXPECT_EQ(sentMarks(), "0") << "a test mailing marks nothing";
    // The addresses of all new mails are joined, so a second mail would give two addresses with a
    // comma and fail the comparison.
    EXPECT_EQ(Q("select string_agg(mail_list, ',') from brovix.mail_queue where mail_queue_id > " + mailsBefore), "test@brovix.example");
    // Each refused document is reported once. With three documents selected and one allowed, the
    // text must occur twice.
    EXPECT_EQ(result.count(QStringLiteral("запрещено параметрами")), all.size() - allowed.size()) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("Fuchsia")));
    EXPECT_TRUE(result.contains(QStringLiteral("передано на отправку"))) << result.toStdString();

    const std::string testMail = Q("select max(mail_queue_id) from brovix.mail_queue");
    mailing(QString());
    frame->SelectIds(all);
    frame->acSendBills->trigger();
    const std::string mail = Q("select max(mail_queue_id) from brovix.mail_queue");
    // A higher id than the test mail's proves that the second run queued a mail of its own.
    ASSERT_NE(mail, testMail) << result.toStdString();
    EXPECT_EQ(Q("select mail_list from brovix.mail_queue where mail_queue_id = " + mail), "info@romashka.ru");
    // The subject is read as queued, after the placeholders were filled in. With one allowed
    // document it has to contain (1), not the number selected.
    const std::string subject = Q("select subject from brovix.mail_queue where mail_queue_id = " + mail);
    EXPECT_EQ(subject.find('%'), std::string::npos) << subject;
    EXPECT_NE(subject.find("(" + std::to_string(allowed.size()) + ")"), std::string::npos) << subject;
    // The group's documents in one file, then the branch's file.
    EXPECT_EQ(Q("select string_agg(file_name || ':' || (substr(body, 1, 4) = '%PDF'::bytea or body = 'price'), ',' order by file_no) "
                "from brovix.mail_queue_files where mail_queue_id = " + mail),
              "Прайс.txt:true,Ромашка.pdf:true");
    EXPECT_EQ(sentMarks(), std::to_string(allowed.size()));
    // Checked for the whole list in both directions: an allowed document has a sending date, a
    // refused one has none.
    for (const TBillDocuments::TBill &b : frame->Bills())
        EXPECT_EQ(b.SentDt.isValid(), allowed.contains(b.Id)) << b.Number.toStdString();
    EXPECT_EQ(frame->SelectedIds().size(), all.size()) << "the selection stays";

    // All event texts of the run are joined into one string in the order they were written, and
    // the checks then look for single steps in it.
    const std::string events = Q("select string_agg(description, '|' order by event_log_id) from event_log where event_code = 'SEND_MAIL' "
                                 "and event_log_id > " + eventsBefore);
    EXPECT_NE(events.find("[SID:"), std::string::npos) << events;
    EXPECT_NE(events.find("[Запуск процедуры рассылки документов] Кол-во документов: " + std::to_string(all.size())), std::string::npos) << events;
    EXPECT_NE(events.find("e-mail:info@romashka.ru, bill_id:"), std::string::npos) << events;
    EXPECT_NE(events.find("[Рассылка документов завершена]"), std::string::npos) << events;
    // Two runs refused the same documents. With three selected and one allowed that is 2 * (3 - 1)
    // = 4 warnings.
    EXPECT_EQ(Q("select count(*) from event_log where event_code = 'SEND_MAIL' and event_level = '1' and event_log_id > " + eventsBefore),
              std::to_string(2 * (all.size() - allowed.size()))) << "each refused document is a warning, in both runs";

    // A client with no address at all: reported, no mail, no mark.
    Sql("delete from bill_states where bill_id in (select bill_id from bills where client_id = " + c + ");"
        "delete from client_contacts where client_id = " + c + ";"
        "delete from client_params where client_id = " + c + " and param_code in ('EMAIL', 'client_email_calls_rep')");
    // The marks and the addresses were removed behind the tab's back, so the list is read again
    // with the same documents before the next mailing.
    frame->Reload(all);
    frame->acSendBills->trigger();
    // The newest mail is still that of the real run, so nothing was queued for the client without
    // an address.
    EXPECT_EQ(Q("select max(mail_queue_id) from brovix.mail_queue"), mail);
    EXPECT_TRUE(result.contains(QStringLiteral("не задан e-mail"))) << result.toStdString();
    EXPECT_EQ(sentMarks(), "0");
    // Both hooks go back to empty, since the prepared one refers to locals of this test.
    TframeBills::Outputs() = {};
    BillsTabPrepare() = {};
}

// Two clerks mailing one selection: the document another session is mailing now and the one
// already sent are left out and reported, the others go in one mail and are marked; once the
// other session gives its document back, the next run mails only that one.
TEST_F(BillsTab, AMailingLeavesOutWhatAnotherSessionIsMailingAndWhatWasSent)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    ASSERT_GE(frame->Bills().size(), 2);
    const std::string c = std::to_string(client);
    // Lifts the limit on document types, sets one address and removes old marks. A document can
    // then be left out only because it is held or already sent.
    Sql("delete from client_params where client_id = " + c + " and param_code in ('DOC_TYPES', 'EMAIL');"
        "insert into client_params (client_id, param_code, value) values (" + c + ", 'EMAIL', 'info@romashka.ru');"
        "delete from bill_states where bill_id in (select bill_id from bills where client_id = " + c + ")");
    QList<qint64> all;
    for (const TBillDocuments::TBill &b : frame->Bills())
        all << b.Id;
    // The first document plays the one held elsewhere and the second the one already sent; the
    // rest are free to go.
    const std::string busy = std::to_string(all[0]), sent = std::to_string(all[1]);
    // This connection stays open for the whole test, unlike those of the helpers, because it plays
    // the other clerk's session that holds a document.
    auto other = bvxtest::connectTestDb();
    // The routine answers per document whether it was taken. A single true means the other session
    // now holds it, which the first run depends on.
    ASSERT_EQ(bvxtest::scalar(other.get(), "select string_agg(taken::text, ',') from bvx_bill.take_mail_documents(array[" + busy +
                                               "]::bigint[])"),
              "true");
    Sql("insert into bill_states (bill_id, bill_state_type_id) select " + sent +
        ", bill_state_type_id from bill_state_types where code = 'SENT'");
    const std::string mailsBefore = Q("select coalesce(max(mail_queue_id), 0) from brovix.mail_queue");

    QString result;
    RegisterBillsTabMailing();
    BillsTabPrepare() = [&](TBillsProcessor &AProcessor) {
        AProcessor.ShowProgress = false;
        auto &s = dynamic_cast<TBillsSender &>(AProcessor);
        // The header consists of the document count alone, so the subject of a queued mail tells
        // directly how many documents went in it.
        s.AskMailParams = [](QWidget *, TMailParams &AParams) {
            AParams.MailHeader = QStringLiteral("%docs_count%");
            AParams.MailFileName = QStringLiteral("%client_code%");
            return true;
        };
        s.ShowResult = [&](QWidget *, const QString &AHtml) { result = AHtml; };
    };
    // Expects ids ready for an SQL list, one or several with commas, and counts their sending
    // marks.
    const auto marked = [&](const std::string &AIds) {
        return Q("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) where t.code = 'SENT' "
                 "and s.bill_id in (" + AIds + ")");
    };
    // Gives the subjects of this test's mails in queue order, for instance 3,1 after a mail of
    // three documents and one of a single document. No mail gives an empty string.
    const auto subjects = [&] {
        return Q("select coalesce(string_agg(subject, ',' order by mail_queue_id), '') from brovix.mail_queue where mail_queue_id > " +
                 mailsBefore);
    };

    frame->SelectIds(all);
    frame->acSendBills->trigger();
    EXPECT_EQ(result.count(QStringLiteral("его сейчас рассылает другой пользователь")), 1) << result.toStdString();
    EXPECT_EQ(result.count(QStringLiteral("уже отправлен ранее")), 1) << result.toStdString();
    // Two documents are left out. Of five selected three remain, and the subject is 3; of two none
    // remains, and no mail may be queued at all.
    const int rest = int(all.size()) - 2;
    EXPECT_EQ(subjects(), rest > 0 ? std::to_string(rest) : std::string()) << result.toStdString();
    if (rest > 0) {
        EXPECT_TRUE(result.contains(QStringLiteral("передано на отправку"))) << result.toStdString();
    }
    EXPECT_EQ(marked(busy), "0");
    EXPECT_EQ(marked(sent), "1");
    // The marks are those of the mailed documents plus the one set by hand. With five documents
    // that is 3 + 1 = 4, so only the held one is without a mark.
    EXPECT_EQ(Q("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) where t.code = 'SENT' "
                "and s.bill_id in (select bill_id from bills where client_id = " + c + ")"),
              std::to_string(all.size() - 1));

    // Given back, the held document goes alone; nothing sent goes again.
    bvxtest::exec(other.get(), "select bvx_bill.release_mail_documents(array[" + busy + "]::bigint[])");
    frame->Reload(all);
    frame->SelectIds(all);
    frame->acSendBills->trigger();
    // The second run adds one mail with one document after the first. If nothing went out before,
    // the single 1 stands alone.
    EXPECT_EQ(subjects(), rest > 0 ? std::to_string(rest) + ",1" : std::string("1")) << result.toStdString();
    // By now all documents except the one just given back carry a mark, and each of them is
    // reported as sent before.
    EXPECT_EQ(result.count(QStringLiteral("уже отправлен ранее")), all.size() - 1) << result.toStdString();
    EXPECT_EQ(marked(busy), "1");
    // The mailing gives back what it took: with its mark taken off, another session may take it.
    Sql("delete from bill_states where bill_id = " + busy);
    EXPECT_EQ(bvxtest::scalar(other.get(), "select string_agg(taken::text, ',') from bvx_bill.take_mail_documents(array[" + busy +
                                               "]::bigint[])"),
              "true");
    TframeBills::Outputs() = {};
    BillsTabPrepare() = {};
}

// Preview and print of the selected documents as one pack through their templates: a preview
// marks nothing, a pack that went to the printer marks its documents printed.
TEST_F(BillsTab, PreviewMarksNothingAndAPrintedPackMarksItsDocumentsPrinted)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    ASSERT_FALSE(frame->Bills().isEmpty());
    RegisterBillsTabMailing();
    BillsTabPrepare() = [](TBillsProcessor &AProcessor) { AProcessor.ShowProgress = false; };
    // Both variables are shared with the hook below: pages tells how large the last pack was,
    // toPrinter decides how the next print ends.
    int pages = 0;
    bool toPrinter = false;
    BillsTabShowPack() = [&](QWidget *, const TrPreparedPages &APack, bool APreview) {
        pages = APack.Count();
        // The result says whether the pack reached a printer, and the marks depend on it. A
        // preview never reports true, and a print does so only when the test allows it.
        return !APreview && toPrinter;
    };
    // Counted in the database over all the client's documents, so the check does not depend on
    // what the list shows.
    const auto printed = [&] {
        return Q("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) where t.code = 'PRINTED' "
                 "and s.bill_id in (select bill_id from bills where client_id = " + std::to_string(client) + ")");
    };
    const QList<qint64> all = [&] {
        QList<qint64> ids;
        for (const TBillDocuments::TBill &b : frame->Bills())
            ids << b.Id;
        return ids;
    }();
    frame->SelectIds(all);
    ASSERT_TRUE(frame->acView->isEnabled() && frame->acPrint->isEnabled());
    frame->acView->trigger();
    // At least one page per document is required; a document may take more, so the numbers need
    // not be equal.
    EXPECT_GE(pages, all.size()) << "every document has its pages in the pack";
    EXPECT_EQ(printed(), "0");
    // A double click previews the document.
    pages = 0;
    frame->SelectIds({all[0]});
    // The signal is sent directly instead of moving the mouse. The count was set to 0 before, so a
    // positive value proves that a new preview was built.
    emit frame->tvBills->cellDoubleClicked(0, 0);
    EXPECT_GT(pages, 0);
    EXPECT_EQ(printed(), "0");
    frame->SelectIds(all);
    // The print dialog cancelled: nothing marked.
    frame->acPrint->trigger();
    EXPECT_EQ(printed(), "0");

    // A second director: the clerk chooses who signs; the defaults come ticked, the kind with one
    // signer is not a choice but is shown; a cancelled choice prints nothing.
    Sql("insert into signers (sign_doc_id, sign_code, stuff, personal_id, sign_pers_id, begin_dt, position) "
        "select sign_doc_id, sign_code, 'Заместитель', 2, 2, begin_dt, 3 from signers where signer_id = 1");
    // The signer inserted last has the highest id, which is the deputy added above.
    const qint64 deputy = std::stoll(Q("select max(signer_id) from signers"));
    QList<TTodaySigner> offered;
    bool keepDeputy = false;
    // The regular chooser is kept so that it can be put back when the test no longer replaces it.
    const auto dialog = SignersChoice();
    SignersChoice() = [&](QWidget *, QList<TTodaySigner> &ASigners) {
        // Copied before the ticks are changed below, so the list keeps the defaults as they were
        // offered.
        offered = ASigners;
        // On the first, cancelled pass the real dialog is shown without being run modally, for a
        // picture and for a check that it returns as many signers as it got.
        if (!keepDeputy) {
            TfrmChooseSigners d(ASigners);
            d.show();
            QApplication::processEvents();
            bvxtest::SaveShot(&d, QStringLiteral("choose_signers"));
            // The dialog hands back the ticks as they stand.
            EXPECT_EQ(d.Signers().size(), ASigners.size());
        }
        // Leaves one kind of director ticked: with keepDeputy the deputy is ticked and the other
        // is not, without it the ticks are the other way round. Signers of another kind keep their
        // ticks.
        for (TTodaySigner &s : ASigners)
            if (s.SignName == QStringLiteral("Руководитель"))
                s.Checked = (s.Id == deputy) == keepDeputy;
        // The same flag serves as the answer of the chooser, so the first pass is a cancellation
        // and the second an acceptance.
        return keepDeputy;
    };
    // The printer now accepts the pack, so a missing mark in the next step can come only from the
    // cancelled choice.
    toPrinter = true;
    frame->SelectIds({all[0]});
    frame->acPrint->trigger();
    EXPECT_EQ(printed(), "0") << "the choice was cancelled";
    ASSERT_EQ(offered.size(), 3);
    for (const TTodaySigner &s : offered)
        EXPECT_EQ(s.Checked, s.Id != deputy) << s.SignPers.toStdString();
    keepDeputy = true;
    frame->acPrint->trigger();
    // One document was selected, so exactly one mark appears although the client has more
    // documents.
    EXPECT_EQ(printed(), "1");
    // What the document's template reads: per kind the chosen signer.
    EXPECT_EQ(CurrentDBConnection()
                  ->Select(QStringLiteral("select string_agg(sign_code || ':' || sign_pers_name, ',' order by sign_code) "
                                          "from bvx_signers.bill_signers(:1)"),
                           QVariantList{all[0]})
                  .toString(),
              QStringLiteral("ACC:Петров П.П.,DIR:Иванов И.И."));
    // The chooser is shared by the program, and the replacement refers to locals of this test.
    SignersChoice() = dialog;
    Sql("delete from signers where signer_id = " + std::to_string(deputy));
    // The list is looked at as well as the table, since the tab has to show the new state without
    // being told to reload.
    for (const TBillDocuments::TBill &b : frame->Bills())
        if (b.Id == all[0]) {
            EXPECT_TRUE(b.States.contains(QStringLiteral("Напечатан"))) << b.States.toStdString();
        }
    TframeBills::Outputs() = {};
    BillsTabPrepare() = {};
    BillsTabShowPack() = {};
}

// At Zentaris a client's mail takes the subject, text and file name of its language where the
// installation has them, and the general ones where it has not.
TEST_F(BillsTab, AZentarisClientsMailSpeaksItsLanguage)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    ASSERT_FALSE(frame->Bills().isEmpty());
    const std::string c = std::to_string(client);
    // The feature row may already exist, hence the update on conflict. The parameter types are
    // created ahead of the value that uses one of their codes, and the client's limit on document
    // types is lifted so that all documents go.
    Sql("insert into client_side_features (name, value) values ('CLIENT_NAME', 'ZENTARIS') "
        "on conflict (name) do update set value = excluded.value;"
        "insert into parameter_types (param_code, param_category_id, name) select v, min(param_category_id), v "
        "from parameter_categories, unnest(array['31.DOCS_LANGUAGE', 'bill_send_mail_header.EN', "
        "'bills_send_mail_file_name.EN']) v group by v on conflict do nothing;"
        "insert into global_params (param_code, value) values ('bill_send_mail_header.EN', 'Documents of %client% (%docs_count%)'), "
        "('bills_send_mail_file_name.EN', 'invoices');"
        "delete from client_params where client_id = " + c + " and param_code = 'DOC_TYPES'");
    // Features and global parameters are cached separately, and rows of both kinds were just
    // written past the caches.
    TbvxFeatures::Reset();
    TbvxGlobalParams::Reset();
    QList<qint64> all;
    for (const TBillDocuments::TBill &b : frame->Bills())
        all << b.Id;
    RegisterBillsTabMailing();
    BillsTabPrepare() = [](TBillsProcessor &AProcessor) {
        AProcessor.ShowProgress = false;
        auto &s = dynamic_cast<TBillsSender &>(AProcessor);
        s.AskMailParams = [](QWidget *, TMailParams &AParams) {
            // None of the texts entered here appears in the expected mails. This shows that at
            // this installation the stored templates and defaults replace what the dialog gives.
            AParams.MailHeader = QStringLiteral("Ваши документы");
            AParams.MailText = QStringLiteral("Текст");
            AParams.MailFileName = QStringLiteral("docs");
            AParams.TestSendingEMail = QStringLiteral("test@brovix.example");
            return true;
        };
        s.ShowResult = [](QWidget *, const QString &) {};
    };
    // Reads one column of the newest mail and its first file. The outer join keeps a mail without
    // files in the result, and the column has to be named with q or f in front.
    const auto last = [&](const std::string &AWhat) {
        return Q("select " + AWhat + " from brovix.mail_queue q left join brovix.mail_queue_files f using (mail_queue_id) "
                 "order by q.mail_queue_id desc, f.file_no limit 1");
    };
    // {n} in the subject is replaced by the number of documents sent. The first case has a
    // template for the subject and the file name but none for the text, so the text falls back to
    // the general one.
    struct TCase
    {
        const char *Language, *Subject, *File, *Text;
    } cases[] = {{"EN", "Documents of Ромашка ({n})", "invoices.pdf", "Рассылка счетов"},
                 // No templates of that language: the installation's own subject and text.
                 {"DE", "Рассылка счетов", "bills.pdf", "Рассылка счетов"}};
    // Each round replaces the client's language and mails the same documents again. They go to a
    // test address, so no mark keeps the second round from sending them.
    for (const TCase &k : cases) {
        Sql("delete from client_params where client_id = " + c + " and param_code = '31.DOCS_LANGUAGE';"
            "insert into client_params (client_id, param_code, value) values (" + c + ", '31.DOCS_LANGUAGE', '"
            + k.Language + "')");
        frame->SelectIds(all);
        frame->acSendBills->trigger();
        EXPECT_EQ(last("q.subject"), QString::fromUtf8(k.Subject).replace(QStringLiteral("{n}"), QString::number(all.size())).toStdString())
            << k.Language;
        EXPECT_EQ(last("f.file_name"), k.File) << k.Language;
        EXPECT_EQ(last("q.message"), k.Text) << k.Language;
    }
    TframeBills::Outputs() = {};
    BillsTabPrepare() = {};
    // The next test renews the database, but the cached feature would survive in the process. The
    // value is cleared and the cache reset, so that later tests do not run as this installation.
    Sql("update client_side_features set value = '' where name = 'CLIENT_NAME'");
    TbvxFeatures::Reset();
}

TEST_F(BillsTab, NumberingSecondaryDocumentsMarksAndTheLogActOnTheActiveDocuments)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    qint64 bill = 0;
    // Takes the first document of type 201 and leaves bill at 0 if there is none, which the
    // assertion below catches.
    for (const TBillDocuments::TBill &b : frame->Bills())
        if (b.DocTypeId == 201 && !bill)
            bill = b.Id;
    ASSERT_GT(bill, 0) << "December makes a bill of type 201";

    // Numbered documents ask the numbering options; Cancel changes nothing.
    int asked = 0;
    // Counts how often the options are asked for. Returning false is the user's Cancel.
    frame->AskNumerate = [&asked] {
        ++asked;
        return false;
    };
    frame->SelectIds({bill});
    frame->acNumerateExecute();
    EXPECT_EQ(asked, 1);
    // Unnumbered ones with a sum are only confirmed, with the count in words.
    Sql("update bills set bill_number = null where bill_id = " + std::to_string(bill));
    // The number was removed in the database, so the list has to be read again before the action
    // can treat the document as unnumbered.
    frame->Reload({bill});
    QStringList questions;
    frame->Confirm = [&questions](const QString &q) {
        questions << q;
        return true;
    };
    frame->acNumerateExecute();
    // The counter has not moved, so the second numbering went through the confirmation and not
    // through the options.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(questions.value(0), QStringLiteral("Пронумеровать 1 документ?"));
    EXPECT_NE(Q("select coalesce(bill_number, '') from bills where bill_id = " + std::to_string(bill)), "");

    // The secondary document of the bill is made from its only common child type and selected.
    QList<qint64> offered;
    // Records the offered child types, takes the first one and dates the document 2 January 2027.
    // value(0) gives an empty choice if nothing is offered, which the check of the list then
    // reports.
    frame->AskRefParams = [&offered](const QList<TBillEdit::TChoice> &types, qint64 single, TBillOperations::TRefParams &p) {
        for (const TBillEdit::TChoice &t : types)
            offered << t.Id;
        p.DocTypeId = types.value(0).Id;
        p.CreateDt = QDateTime(QDate(2027, 1, 2), QTime(0, 0));
        EXPECT_GT(single, 0);
        return true;
    };
    QList<TBillEdit::TLogRow> protocol;
    frame->ShowProtocol = [&protocol](const QList<TBillEdit::TLogRow> &rows) { protocol = rows; };
    frame->SelectIds({bill});
    frame->acMakeSecondaryDocsExecute();
    // Type 202 has to be the single offer for a document of type 201.
    EXPECT_EQ(offered, (QList<qint64>{202}));
    ASSERT_EQ(frame->SelectedIds().size(), 1);
    const qint64 child = frame->SelectedIds()[0];
    EXPECT_NE(child, bill);
    EXPECT_EQ(Q("select doc_type_id from bills where bill_id = " + std::to_string(child)), "202");
    // The link is stored on the new document: bill_id is the child and ref_bill_id the document it
    // was made from.
    EXPECT_EQ(Q("select count(*) from bill_refs where bill_id = " + std::to_string(child) + " and ref_bill_id = " +
                std::to_string(bill)),
              "1");

    // The sending mark: set on two with one question and the chosen date, taken off again.
    frame->SelectIds({bill, child});
    // Emptied so that index 0 is the question about the mark and not the one about numbering.
    questions.clear();
    frame->AskMarkDate = [](const QString &caption, QDate &d) {
        EXPECT_EQ(caption, QStringLiteral("Введите дату отправки:"));
        d = QDate(2027, 1, 5);
        return true;
    };
    ASSERT_TRUE(frame->acMarkSent->isEnabled());
    EXPECT_FALSE(frame->acMarkSent->isChecked());
    // The action works as a switch. Unchecked it sets the mark, and after the list shows it as
    // checked the same call takes the mark off.
    frame->acMarkSentExecute();
    EXPECT_EQ(questions.value(0), QStringLiteral("Поставить отметку \"Отправлен\" для 2 документов?"));
    for (const TBillDocuments::TBill &b : frame->SelectedBills())
        EXPECT_EQ(b.SentDt.date(), QDate(2027, 1, 5));
    EXPECT_TRUE(frame->acMarkSent->isChecked());
    frame->acMarkSentExecute();
    // Only the beginning is compared, because the question goes on after the count. It is the
    // second entry, since the list was not cleared between setting and removing.
    EXPECT_TRUE(questions.value(1).startsWith(QStringLiteral("Снять отметку \"Отправлен\" для 2 документов?")));
    EXPECT_EQ(Q("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) where t.code = "
                "'SENT' and s.bill_id in (" + std::to_string(bill) + "," + std::to_string(child) + ")"),
              "0");

    // The return mark reaches only a type that can be returned: the act, named alone.
    questions.clear();
    frame->AskMarkDate = [](const QString &, QDate &d) {
        d = QDate(2027, 1, 9);
        return true;
    };
    frame->acMarkReturnedExecute();
    EXPECT_TRUE(questions.value(0).startsWith(QStringLiteral("Поставить отметку \"Возвращен\" для документа №")))
        << questions.value(0).toStdString();
    // The ids of all marked documents are joined, so the result equals the child's id only if the
    // bill was left unmarked.
    EXPECT_EQ(Q("select string_agg(s.bill_id::text, ',') from bill_states s join bill_state_types t using "
                "(bill_state_type_id) where t.code = 'RETURNED' and s.bill_id in (" + std::to_string(bill) + "," +
                std::to_string(child) + ")"),
              std::to_string(child));

    // The creation log: a root page per document with its page of entries.
    const QList<TframeBills::TLogPage> pages = frame->BillLogPages();
    // The bill and its secondary document are still selected, and each gives a page.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].Document.contains(QStringLiteral("Итого к оплате")));

    // A cancelled document: nothing to number or re-issue, still deletable unless a storno.
    qint64 other = 0;
    // The bill and the child now have a relation and marks, so the correction is tried on another
    // document. The first one found is taken.
    for (const TBillDocuments::TBill &b : frame->Bills())
        if (b.Id != bill && b.Id != child && !other)
            other = b.Id;
    ASSERT_GT(other, 0);
    frame->SelectIds({other});
    frame->acCorrectExecute();
    frame->SelectIds({other});
    // The cancelled document is selected but not active. Actions that work on active documents
    // therefore have nothing to act on, while deletion looks at other conditions.
    EXPECT_TRUE(frame->ActiveIds().isEmpty());
    EXPECT_FALSE(frame->acNumerate->isEnabled());
    EXPECT_FALSE(frame->acMakeSecondaryDocs->isEnabled());
    EXPECT_TRUE(frame->acDelete->isEnabled());
    for (const TBillDocuments::TBill &b : frame->Bills())
        if (b.IsStorno) {
            frame->SelectIds({b.Id});
            EXPECT_FALSE(frame->acDelete->isEnabled()) << "a storno document is never deleted";
        }
}

TEST_F(BillsTab, TheMakingDialogBillsByOperatorAndServiceTypes)
{
    bvxtest::SinkGuard boxes(IDOK);
    const std::string c = std::to_string(client);
    // Remembered because the test empties the operator of all the client's contracts. A missing
    // operator is kept as an empty text.
    const std::string oldOper = Q("select coalesce(max(oper_code), '') from client_contracts where client_id = " + c);
    Sql("update client_contracts set oper_code = null where client_id = " + c);
    // One calculation with the given choices: the number of documents it would make.
    auto calc = [this](const QString &oper, const QList<qint64> &types) {
        // A new dialog for every calculation, so choices made for one cannot affect the next.
        TfrmMakeClientBills f;
        f.Preload(client, QDate(2026, 12, 1), QDate(2026, 12, 31));
        f.edCreate->setDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
        f.pnlOperator->setVisible(true);
        f.pnlServiceTypes->setVisible(true);
        // findData gives -1 for an unknown operator, and the check that follows reports it instead
        // of letting the calculation run without a choice.
        f.cbOperator->setCurrentIndex(f.cbOperator->findData(oper));
        EXPECT_GE(f.cbOperator->currentIndex(), 0) << oper.toStdString();
        f.SetServiceTypes(types);
        f.cbCalcMode->setChecked(true);
        f.ShowCalcResult = [](const QString &) {};
        // Saved directly without showing the dialog. The calculation mode and the empty result
        // hook must be set before, otherwise documents would be kept or a window could open.
        f.Save();
        return f.LastResult.Bills.size();
    };
    // The result without limits is the measure for the others and must not be zero, or the
    // comparisons with 0 below would say nothing.
    const qsizetype all = calc(QStringLiteral("all"), {});
    ASSERT_GT(all, 0);
    EXPECT_EQ(calc(QString(), {}), all) << "the contracts have no operator";
    EXPECT_EQ(calc(QStringLiteral("ROSTELE"), {}), 0) << "another operator's contracts only";
    // The highest existing id plus 1000 cannot belong to a service type, so no charge can carry
    // it.
    const qint64 unused = std::stoll(Q("select coalesce(max(service_type_id), 0) + 1000 from service_types"));
    EXPECT_EQ(calc(QStringLiteral("all"), {unused}), 0) << "a service type with no charges bills nothing";
    EXPECT_EQ(Q("select count(*) from bills where client_id = " + c), "0");
    // Turns the empty text back into null, so contracts that had no operator end up without one
    // again.
    Sql("update client_contracts set oper_code = nullif('" + oldOper + "', '') where client_id = " + c);

    // A second part on a dialog that is not saved: it checks how the label follows the chosen
    // service types and that the button clears the list itself, not just the text.
    TfrmMakeClientBills f;
    f.Preload(client, QDate(2026, 12, 1), QDate(2026, 12, 31));
    f.SetServiceTypes({3, 5});
    EXPECT_EQ(f.lblServiceTypes->text(), QStringLiteral("Выбрано 2 "));
    f.btnClearST->click();
    EXPECT_EQ(f.lblServiceTypes->text(), QStringLiteral("(не выбрано)"));
    EXPECT_TRUE(f.ServiceTypes().isEmpty());
}

// "Провести коррекцию документа...": offered for one document in force whose type names a
// correction routine (the demo's bills); the dialog proposes the work date and the document's
// period, keeps itself open on a wrong date or the server's refusal, and the tab then selects
// the storno and the new documents.
TEST_F(BillsTab, TheTypesCorrectionAsksTheDatesAndSelectsTheDocumentsItMade)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    // Gives the first document of a type, or an empty one with id 0. The bill is required below,
    // while a missing act only skips the cases that need it.
    const auto of = [&](qint64 type) {
        for (const TBillDocuments::TBill &b : frame->Bills())
            if (b.DocTypeId == type)
                return b;
        return TBillDocuments::TBill{};
    };
    const TBillDocuments::TBill bill = of(201), act = of(202);
    ASSERT_NE(bill.Id, 0);
    EXPECT_TRUE(frame->acDoCorrectBill->isVisible());
    // The right is denied unless given: the session's user is nobody until it is the administrator.
    frame->SelectIds({bill.Id});
    EXPECT_FALSE(frame->acDoCorrectBill->isEnabled());
    // The person was added in SetUp as an administrator. Permissions are cached, so the new user
    // id counts only after the reset.
    DM->Connection()->UserInfo()->ID = std::stoll(Q("select personal_id from personal where user_login = upper(session_user)"));
    TbvxPermissions::Reset();
    struct Case {
        QList<qint64> ids;
        bool enabled;
    };
    // The action needs exactly one document whose type has a correction: the bill alone passes,
    // the bill with the act and the act alone do not.
    for (const Case &k : {Case{{bill.Id}, true}, Case{{bill.Id, act.Id}, false}, Case{{act.Id}, false}}) {
        if (k.ids.contains(0))
            continue;
        frame->SelectIds(k.ids);
        EXPECT_EQ(frame->acDoCorrectBill->isEnabled(), k.enabled) << k.ids.size();
    }
    frame->SelectIds({bill.Id});

    QStringList messages;
    bool staysOpen = true;
    QList<qint64> result;
    // Replaces the modal run and leads the dialog through three refusals and one success. It is
    // shown without blocking, so that isVisible can tell after each attempt whether the dialog
    // stayed open.
    frame->ShowCorrect = [&](TfrmCorrectBill &f) {
        f.show();
        QApplication::processEvents();
        EXPECT_EQ(f.edBeginDt->date(), bill.BeginDate);
        EXPECT_EQ(f.edEndDt->date(), bill.EndDate);
        EXPECT_EQ(f.edBillDt->date(), DateTimeToQDateTime(WorkDate()).date());
        bvxtest::SaveShot(&f, QStringLiteral("correct_bill"));
        // One press of OK. The collected boxes are emptied first, so the stored text belongs to
        // this attempt; staysOpen keeps false once the dialog has closed too early.
        const auto tryOk = [&] {
            bvxtest::Boxes::seen.clear();
            f.done(QDialog::Accepted);
            messages << bvxtest::Boxes::seen.value(0).Text;
            staysOpen = staysOpen && f.isVisible();
        };
        // Begin after end, an empty date, and a period with no charges (refused by the server).
        f.edEndDt->setDate(bill.BeginDate.addDays(-1));
        // For a document that begins on 1 December the end is now 30 November, one day before the
        // begin.
        tryOk();
        f.edEndDt->setDate(bill.EndDate);
        // The smallest date of the editor stands for an empty field. The end date was put right
        // just before, so this is the only thing wrong.
        f.edBillDt->setDate(f.edBillDt->minimumDate());
        tryOk();
        // The document date is valid from here on. January 2030 passes the dialog's own checks, so
        // this refusal has to come from the server.
        f.edBillDt->setDate(QDate(2027, 1, 5));
        f.edBeginDt->setDate(QDate(2030, 1, 1));
        f.edEndDt->setDate(QDate(2030, 1, 31));
        tryOk();
        EXPECT_TRUE(staysOpen);
        // The tab has not read its list since the making, so an equal count in the table means
        // that the refused attempts left no document behind.
        EXPECT_EQ(Q("select count(*) from bills where client_id = " + std::to_string(client)),
                  std::to_string(frame->Bills().size()))
            << "a refused correction keeps nothing";
        // The period of the document, begin equal to end.
        f.edBeginDt->setDate(bill.BeginDate);
        f.edEndDt->setDate(bill.EndDate);
        f.done(QDialog::Accepted);
        // Read while the dialog still exists; the returned value then tells the tab whether the
        // correction was accepted.
        result = f.ResultIds();
        return f.result() == QDialog::Accepted;
    };
    frame->acDoCorrectBillExecute();
    // Three attempts were refused, and their messages stand in the order of the attempts.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("\"Период по\" должен быть больше, чем \"Период с\""))) << messages[0].toStdString();
    EXPECT_EQ(messages[1], QStringLiteral("Укажите \"Дата выставления\""));
    EXPECT_TRUE(messages[2].contains(QStringLiteral("нет начислений"))) << messages[2].toStdString();
    ASSERT_GE(result.size(), 2);
    // The tab's selection is expected in ascending order. A copy is sorted, because the order of
    // making in result is needed below.
    EXPECT_EQ(frame->SelectedIds(), [&] { QList<qint64> r = result; std::sort(r.begin(), r.end()); return r; }());
    for (const TBillDocuments::TBill &b : frame->Bills())
        if (b.Id == bill.Id) {
            // The original stays in the list as cancelled. The last id made is the replacement,
            // which has the same total because the period did not change, the date entered in the
            // dialog and a number of its own.
            EXPECT_TRUE(b.Cancelled);
        } else if (b.Id == result.last()) {
            EXPECT_EQ(b.Total, bill.Total);
            EXPECT_EQ(b.BillDate, QDate(2027, 1, 5));
            EXPECT_FALSE(b.Number.isEmpty());
        }
    frame->SelectIds({bill.Id});
    EXPECT_FALSE(frame->acDoCorrectBill->isEnabled()) << "a cancelled document is not corrected again";
}

// At the HESMARK installation the period keeps its begin and may only shrink at its end.
TEST_F(BillsTab, AtHesmarkTheCorrectionKeepsTheBeginAndMayNotOutgrowTheEnd)
{
    bvxtest::SinkGuard boxes(IDOK);
    Sql("insert into client_side_features (name, value) values ('CLIENT_NAME', 'HESMARK') "
        "on conflict (name) do update set value = excluded.value");
    TbvxFeatures::Reset();
    // The dialog needs only the id and the period, so a made-up document is enough and no tab is
    // opened.
    TBillDocuments::TBill bill;
    bill.Id = -1; // never reached: the dates are refused first
    bill.BeginDate = QDate(2026, 12, 1);
    bill.EndDate = QDate(2026, 12, 31);
    TfrmCorrectBill f(nullptr);
    // Called after the feature cache was reset, because the installation decides whether the begin
    // is locked.
    f.Preload(bill, QDate(2027, 1, 10));
    EXPECT_TRUE(f.edBeginDt->isReadOnly());
    EXPECT_FALSE(f.edEndDt->isReadOnly());
    // One day past the document's end of 31 December 2026, the smallest step that must be refused.
    f.edEndDt->setDate(QDate(2027, 1, 1));
    f.show();
    f.done(QDialog::Accepted);
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen[0].Text,
              QStringLiteral("\"Период по\" не должен быть больше, чем \"Период по\" исходного документа"));
    // The feature lives on in the process cache, so it is emptied and reset for the tests that
    // follow.
    Sql("update client_side_features set value = '' where name = 'CLIENT_NAME'");
    TbvxFeatures::Reset();
}

TEST_F(BillsTab, BillsTabShot)
{
    bvxtest::SinkGuard boxes(IDOK);
    // The outputs as the clients program gives them.
    const auto keep = [](QWidget *, const QList<qint64> &) { return false; };
    // The outputs are filled before the tab is opened, so the picture shows the toolbar with these
    // actions. The functions do nothing and report false.
    TframeBills::Outputs().SendBillsJT = keep;
    TframeBills::Outputs().MakeBillFiles = keep;
    TframeBills::Outputs().SendBills = [](QWidget *, const QList<qint64> &, const std::function<void(qint64)> &) { return false; };
    TframeBills::Outputs().PrintBills = [](QWidget *, const QList<qint64> &, bool) { return false; };
    Open();
    MakeDecember(false);
    // value(0) gives an empty document when the list is empty, so the picture is taken in that
    // case too.
    frame->SelectIds({frame->Bills().value(0).Id});
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), QStringLiteral("bills_tab"));
    TframeBills::Outputs() = {};
}

TEST_F(BillsTab, MakeClientBillsShot)
{
    // The dialog is only shown for the picture. It is neither accepted nor saved, so it makes no
    // documents.
    TfrmMakeClientBills f;
    f.Preload(client, QDate(2026, 12, 1), QDate(2026, 12, 31));
    f.edCreate->setDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("make_client_bills"));
}

// The entries list of the selected documents: amounts in both currencies, the rate and the
// period, the pictures by precedence, the viewer of one entry and the journal of the chosen ones.
TEST_F(BillsTab, EntriesShowBothCurrenciesTheirPicturesTheViewerAndTheJournal)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    ASSERT_FALSE(frame->Bills().isEmpty());
    const qint64 bill = frame->Bills()[0].Id;
    const std::string b = std::to_string(bill);
    // The entry with the lowest id serves as the model for the two inserted ones, which take over
    // its service group, document type and date.
    const std::string made = Q("select min(doc_entry_id) from doc_entries where bill_id = " + b);
    // One entry incorrect and manual, one manual only, and a returned one in dollars whose
    // document amounts are negative.
    Sql("update doc_entries set is_incorrect = 1, is_manual = 1 where doc_entry_id = " + made + ";"
        "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, sort_order,"
        " is_manual) select service_group_id, doc_type_id, entry_dt, 10, 0, 'Ручная', bill_id, 900, 1 from doc_entries"
        " where doc_entry_id = " + made + ";"
        "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, sort_order,"
        " currency, rate, rate_dt, total_sum_c, nds_sum_c, begin_dt, end_dt) select service_group_id, doc_type_id,"
        " entry_dt, -1.30, -0.22, 'Возврат', bill_id, 901, 'USD', 92.3077, '2026-12-01', -120.00, -20.00,"
        " '2026-12-01', '2026-12-31 23:59:59' from doc_entries where doc_entry_id = " + made);
    // The document is selected after the entries were changed, so the panel reads them in their
    // new state.
    frame->SelectIds({bill});
    TframeBillEntriesView *f = frame->frEntries;
    ASSERT_EQ(f->BillIDs(), QList<qint64>{bill});
    QTableWidget *t = f->tvEntries;
    // Finds the column by its caption, so the checks do not depend on the column order. A cell
    // without an item reads as an empty text.
    auto cell = [&](int row, const char *caption) {
        const int c = f->Column(QString::fromUtf8(caption));
        EXPECT_GE(c, 0) << caption;
        return t->item(row, c) ? t->item(row, c)->text() : QString();
    };
    // The two inserted entries have names of their own and can be found by them; -1 means not
    // found and is caught below.
    auto rowOf = [&](const QString &name) {
        for (int i = 0; i < f->Rows().size(); ++i)
            if (f->Rows()[i].Name == name)
                return i;
        return -1;
    };
    // The changed entry kept its original name, so it is looked up by its id.
    const int incorrect = [&] {
        for (int i = 0; i < f->Rows().size(); ++i)
            if (f->Rows()[i].Id == std::stoll(made))
                return i;
        return -1;
    }();
    const int manual = rowOf(QStringLiteral("Ручная")), back = rowOf(QStringLiteral("Возврат"));
    ASSERT_GE(incorrect, 0);
    ASSERT_GE(manual, 0);
    ASSERT_GE(back, 0);
    const std::string billCurrency = Q("select currency from bills where bill_id = " + b);

    // The document's amounts of the returned entry: 120.00 with 20.00 of VAT, so 100.00 without.
    EXPECT_EQ(cell(back, "Сумма б/НДС (с)"), TBillInfo::Money(-1000000));
    // Money takes ten-thousandths of a unit: -20.00 is -200000. From the total of -1200000 this
    // leaves -1000000 without VAT.
    EXPECT_EQ(cell(back, "НДС (с)"), TBillInfo::Money(-200000));
    EXPECT_EQ(cell(back, "Сумма (с)"), TBillInfo::Money(-1200000));
    EXPECT_EQ(cell(back, "Сумма"), TBillInfo::Money(-13000));
    // The entry's own currency follows the same rule: -1.30 less -0.22 gives -1.08, which is
    // -10800.
    EXPECT_EQ(cell(back, "Сумма б/НДС"), TBillInfo::Money(-10800));
    EXPECT_EQ(cell(back, "Валюта услуги"), QStringLiteral("USD"));
    EXPECT_EQ(cell(back, "Валюта счёта").toStdString(), billCurrency);
    // The rate ties the two totals together: 1.30 * 92.3077 is 120.00 after rounding. It is shown
    // in full precision and in the notation of the locale.
    EXPECT_EQ(cell(back, "Курс"), QLocale().toString(92.3077, 'g', 15));
    EXPECT_EQ(cell(back, "Дата курса"), QStringLiteral("01.12.2026"));
    // The stored end is 23:59:59 of the last day, and the list shows the date without the time.
    EXPECT_EQ(cell(back, "Период действия"), QStringLiteral("с 01.12.2026 по 31.12.2026"));
    EXPECT_EQ(cell(back, "Счёт").toStdString(), Q("select bvx_bill_fmt.bill_name(" + b + ")"));
    // An entry of the billing run is in the document's currency already: its own amounts.
    EXPECT_EQ(cell(incorrect, "Сумма (с)"), cell(incorrect, "Сумма"));
    EXPECT_EQ(cell(incorrect, "Валюта услуги"), cell(incorrect, "Валюта счёта"));

    const int mainCol = f->Column(QStringLiteral("Наименование"));
    // The first entry is both incorrect and manual and must show the incorrect picture, so that
    // one wins. The manual picture appears where nothing stronger applies.
    const struct
    {
        int Row;
        TBillEntries::TImage Image;
    } images[] = {{incorrect, TBillEntries::imIncorrect}, {manual, TBillEntries::imManual}, {back, TBillEntries::imNegative}};
    for (const auto &c : images)
        EXPECT_EQ(t->item(c.Row, mainCol)->data(Qt::UserRole).toInt(), int(c.Image)) << c.Row;
    // A hand-made return is marked by its sign first, as the editor marks it.
    TBillEntries::TRow manualBack = f->Rows()[back];
    manualBack.IsManual = true;
    EXPECT_EQ(TBillEntries::Image(manualBack), TBillEntries::imNegative);
    EXPECT_TRUE(f->lblTotals->text().contains(QString::fromStdString(billCurrency)));
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), QStringLiteral("bills_tab_entries"));

    // The viewer of the current entry, captioned with its name and document.
    t->setCurrentCell(back, mainCol);
    ASSERT_TRUE(f->acView->isEnabled());
    QString title, idShown, sumShown;
    // Receives the viewer in place of its modal run. The values are copied into locals, because
    // the dialog need not exist after the action returns.
    f->ShowViewer = [&](QDialog &d) {
        title = d.windowTitle();
        auto *v = static_cast<TfrmViewBillEntry &>(d).vstRecord;
        // The viewer is a table of names and values, so the rows are searched by the text in the
        // first column.
        for (int i = 0; i < v->rowCount(); ++i) {
            if (v->item(i, 0)->text() == QStringLiteral("bill_entry_id"))
                idShown = v->item(i, 1)->text();
            if (v->item(i, 0)->text() == QStringLiteral("Сумма (с)"))
                sumShown = v->item(i, 1)->text();
        }
    };
    f->acViewExecute();
    EXPECT_EQ(title, QStringLiteral("Возврат (%1)").arg(f->Rows()[back].BillName));
    EXPECT_EQ(idShown, QString::number(f->Rows()[back].Id));
    EXPECT_EQ(sumShown, TBillInfo::Money(-1200000));

    // The journal of the operational account takes the selected entries.
    QList<qint64> journal;
    f->ShowJournal = [&](const QList<qint64> &ids) { journal = ids; };
    t->clearSelection();
    // In this mode a second selectRow adds to the selection instead of replacing it. The usual
    // mode is restored before the action runs.
    t->setSelectionMode(QAbstractItemView::MultiSelection);
    t->selectRow(manual);
    t->selectRow(back);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    f->acSoperExecute();
    QList<qint64> want{f->Rows()[manual].Id, f->Rows()[back].Id};
    // Only the expected ids are sorted, so the list has to hand over the entries in ascending
    // order of id.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(journal, want);
    EXPECT_EQ(f->acSoper->text(), QStringLiteral("Журнал операционного счёта..."));
}

// Without documents the list reads nothing; eleven documents at once list every one's entries.
TEST_F(BillsTab, EntriesOfNoDocumentAndOfElevenDocuments)
{
    bvxtest::SinkGuard boxes(IDOK);
    Open();
    MakeDecember(false);
    ASSERT_FALSE(frame->Bills().isEmpty());
    // This document is the model for ten copies. The temporary table and the block that uses it go
    // in one call, because the table disappears with its session. The copies get amounts 1 to 10
    // and no number.
    const std::string b = std::to_string(frame->Bills()[0].Id);
    // Ten more documents like the first, one entry each, of their own amounts.
    Sql("create temp table t_bill as select * from bills where bill_id = " + b + ";"
        "do $$ declare i int; v bigint; begin for i in 1..10 loop "
        "  v := nextval('bills_seq'); update t_bill set bill_id = v, bill_number = null; "
        "  insert into bills select * from t_bill; "
        "  insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id) "
        "  select service_group_id, doc_type_id, begin_date, i, 0, 'Статья ' || i, v from t_bill; "
        "end loop; end $$");
    // The copies were written past the tab, so the list is read again before their ids are
    // collected.
    frame->Reload();
    QList<qint64> ids;
    for (const TBillDocuments::TBill &x : frame->Bills())
        ids << x.Id;
    // The original and ten copies make at least eleven; December's other documents may add to
    // them.
    ASSERT_GE(ids.size(), 11);
    TframeBillEntriesView *f = frame->frEntries;
    // An empty set must clear the rows that an earlier selection left and disable both actions,
    // since neither has an entry to work on.
    f->SetBillIDs({});
    EXPECT_EQ(f->tvEntries->rowCount(), 0);
    EXPECT_FALSE(f->acView->isEnabled());
    EXPECT_FALSE(f->acSoper->isEnabled());

    f->SetBillIDs(ids);
    // A set of document ids, because a document with several entries would otherwise be listed
    // repeatedly.
    QSet<qint64> listed;
    for (const TBillEntries::TRow &e : f->Rows())
        listed << e.BillId;
    EXPECT_EQ(f->tvEntries->rowCount(), int(f->Rows().size()));
    // The table is the measure: the number of entries read must equal the number stored for all
    // the client's documents, so neither a lost nor a doubled entry passes.
    EXPECT_EQ(std::stoll(Q("select count(*) from doc_entries where bill_id in (select bill_id from bills where client_id = "
                           + std::to_string(client) + ")")),
              qint64(f->Rows().size()));
    // The total alone could hide a document without entries in the list, so each id is also looked
    // up.
    for (qint64 id : ids)
        EXPECT_TRUE(listed.contains(id)) << id;
}
