// The document operations in bxBill over the demo database, logged in as the demo operator: a
// month's documents numbered, secondary documents made from them with the protocol shown, an
// invoice corrected (a cancelled correction leaves nothing), the documents registered in a new
// registry and then in the last one, the delivery summary and the registry file, the pack
// printed through the report engine and mailed, a returned document registered by its bar code, the
// information page and the copy mode. Each screen leaves its picture.
#include "data_module.h"
#include "main_window.h"
#include "data/bill_numbers.h"
#include "billpacks/bills_sender.h"

#include "bills/bill_dialogs.h"
#include "bills/bill_editor.h"
#include "bills/bill_operations_dialogs.h"
#include "payments/return_doc_dialog.h"
#include "bills/bills_list.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "reports/multi_reports.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "shell/html_pages_viewer.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

QList<qint64> IdsOf(const std::string &AText)
{
    QList<qint64> out;
    for (const QString &s : QString::fromStdString(AText).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << s.toLongLong();
    return out;
}

class BillOperationsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // Three documents of a client for one month, of a type that has secondary documents, with
        // two entries each; the first becomes an invoice that a correction can be made for.
        month = QStringLiteral("202612");
        ids = IdsOf(scalar(c.get(),
            "with b as (insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
            "bill_date, total_sum, currency, is_manual, bill_base) select cc.client_id, cc.contract_id, "
            "(select min(service_group_id) from service_groups sg where sg.contract_id = cc.contract_id), 201, "
            "timestamp '2026-12-01', timestamp '2026-12-31', timestamp '2026-12-10' + k * interval '1 day', 150 * k, 'RUB', 1, "
            "'Операции ' || k from client_contracts cc cross join generate_series(1, 3) k where cc.export_code = 'CNT-2001' "
            "returning bill_id, service_group_id, total_sum), "
            "e as (insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, currency, is_manual) "
            "select b.service_group_id, 201, timestamp '2026-12-10', b.total_sum / 2, 'Статья ' || n, b.bill_id, 'RUB', 1 "
            "from b cross join generate_series(1, 2) n returning 1) "
            "select string_agg(bill_id::text, ',' order by bill_id) from b"));
        ASSERT_EQ(ids.size(), 3);
        // The demo's invoice type (203) and a correction type of the test's own.
        // The set-up runs again over what an earlier test of the same database left.
        bvxtest::exec(c.get(), "insert into doc_types (doc_type_id, name, code) values "
                               "(9852, 'Корректировочный счёт', 'BILL_CORR') on conflict do nothing");
        bvxtest::exec(c.get(), "insert into doc_type_refs (doc_type_id, ref_doc_type_id) values (202, 203) on conflict do nothing");
        RegisterDocumentsClasses();
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        window = std::make_unique<TfrmMain>();
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        window.reset();
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    QString Sql(const QString &ASql) { return QString::fromStdString(scalar(c.get(), ASql.toStdString())); }
    TframeBillsList *L() { return window->frameBills; }
    QString IdText(const QList<qint64> &AIds)
    {
        QStringList s;
        for (qint64 id : AIds)
            s << QString::number(id);
        return s.join(QLatin1Char(','));
    }
    void Select(const QList<qint64> &AIds)
    {
        const QList<qint64> shown = L()->ShownIds();
        for (qint64 id : AIds)
            ASSERT_TRUE(shown.contains(id)) << id;
        L()->SelectIds(AIds);
        window->ActionListUpdate();
    }
    void Shot(QWidget *AWidget, const char *AName)
    {
        AWidget->show();
        QApplication::processEvents();
        bvxtest::SaveShot(AWidget, QString::fromLatin1(AName));
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    QString month;
    QList<qint64> ids;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TfrmMain> window;
    TMessageBoxHandler oldHandler;
};

} // namespace

TEST_F(BillOperationsWindow, AMonthIsNumberedGetsSecondaryDocumentsACorrectionARegistryAPackAndAReturnShot)
{
    bvxtest::Boxes::seen.clear();
    L()->AddBills(ids);
    ASSERT_EQ(L()->ShownIds().size(), 3);

    // Numbering: documents without numbers and with sums ask nothing; numbered ones ask the
    // options first, and Cancel numbers nothing.
    Select(ids);
    bool asked = false;
    window->ExecDialog = [&](QDialog &ADialog) {
        asked = true;
        Shot(&ADialog, "bxbill_numerate_options");
        return false;
    };
    ASSERT_TRUE(window->acNumerateBillsExecute());
    EXPECT_FALSE(asked);
    const QString numbers = QStringLiteral("select string_agg(coalesce(bill_number, '-'), ',' order by bill_id) from bills "
                                           "where bill_id in (%1)").arg(IdText(ids));
    const QString numbered = Sql(numbers);
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from bills where bill_id in (%1) and bill_number is null").arg(IdText(ids))),
              QStringLiteral("0"));
    Select(ids);
    EXPECT_FALSE(window->acNumerateBillsExecute());
    EXPECT_TRUE(asked);
    EXPECT_EQ(Sql(numbers), numbered);

    // Secondary documents: the type offered is the act; the protocol names each document made.
    Select(ids);
    QList<TBillEdit::TLogRow> protocol;
    window->ShowProtocol = [&](const QList<TBillEdit::TLogRow> &ARows) {
        protocol = ARows;
        TfrmCreationProtocol d(TBillEdit::CreationProtocolHTML(ARows, false, &TfrmCreationProtocol::LevelImage), window.get());
        Shot(&d, "bxbill_operation_protocol");
    };
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *d = qobject_cast<TfrmDuplicateBillParams *>(&ADialog);
        if (!d)
            return false;
        EXPECT_EQ(d->cbDocType->currentData().toLongLong(), 202);
        // Several documents: neither their groups nor their entries are offered.
        EXPECT_FALSE(d->pnlBillEntries->isVisibleTo(d));
        EXPECT_FALSE(d->pnlSrvGroups->isVisibleTo(d));
        Shot(d, "bxbill_secondary_params");
        return true;
    };
    ASSERT_TRUE(window->acDuplicateExecute());
    ASSERT_EQ(protocol.size(), 3);
    const QList<qint64> acts = IdsOf(scalar(c.get(), ("select string_agg(bill_id::text, ',' order by bill_id) from bill_refs "
                                                      "where ref_bill_id in (" + IdText(ids).toStdString() + ")").c_str()));
    ASSERT_EQ(acts.size(), 3);
    for (qint64 a : acts)
        EXPECT_TRUE(L()->ShownIds().contains(a)) << a;

    // The correction of an invoice: cancelled, it leaves nothing; saved, it stays linked.
    Sql(QStringLiteral("update bills set doc_type_id = 203 where bill_id = %1 returning 1").arg(ids[0]));
    L()->AddBills({ids[0]});
    Select({ids[0]});
    ASSERT_NE(L()->CurrentBill(), nullptr);
    ASSERT_EQ(L()->CurrentBill()->DocTypeId, 203) << L()->CurrentBill()->Id << " " << ids[0] << " "
                                                   << Sql(QStringLiteral("select doc_type_id from bills where bill_id = %1").arg(ids[0])).toStdString();
    ASSERT_TRUE(window->acCorrBill->isEnabled());
    window->ExecDialog = [&](QDialog &ADialog) { return qobject_cast<TfrmBill *>(&ADialog) != nullptr && false; };
    EXPECT_FALSE(window->acCorrBillExecute());
    const QString corrOf = QStringLiteral("select count(*) from bill_refs r join bills b using (bill_id) where r.ref_bill_id = %1 "
                                          "and b.doc_type_id = 9852").arg(ids[0]);
    EXPECT_EQ(Sql(corrOf), QStringLiteral("0"));
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *d = qobject_cast<TfrmBill *>(&ADialog);
        return d && d->Save();
    };
    EXPECT_TRUE(window->acCorrBillExecute());
    EXPECT_EQ(Sql(corrOf), QStringLiteral("1"));

    // Registration in a new registry, then the question for the last one.
    Select({ids[1]});
    QString proposed;
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *d = qobject_cast<TfrmAddRegistry *>(&ADialog);
        if (!d)
            return false;
        proposed = d->edName->text();
        EXPECT_FALSE(d->edName->isEnabled());
        d->edRemark->setText(QStringLiteral("Почта, декабрь"));
        Shot(d, "bxbill_registry_dialog");
        return true;
    };
    ASSERT_TRUE(window->acRegisterBillsExecute());
    EXPECT_TRUE(proposed.contains(month + QLatin1Char('/'))) << proposed.toStdString();
    EXPECT_EQ(window->FLastRegistryName, proposed);
    EXPECT_EQ(Sql(QStringLiteral("select r.name || '|' || r.remark from bills b join bill_registries r using (registry_id) "
                                 "where b.bill_id = %1").arg(ids[1])),
              proposed + QStringLiteral("|Почта, декабрь"));
    Select({ids[2]});
    bvxtest::Boxes::seen.clear();
    bvxtest::Boxes::answer = IDYES;
    ASSERT_TRUE(window->acRegisterBillsExecute());
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Добавить в последний (%1) реестр?").arg(proposed));
    EXPECT_EQ(Sql(QStringLiteral("select count(distinct registry_id) || '/' || count(*) from bills where bill_id in (%1, %2)")
                      .arg(ids[1]).arg(ids[2])),
              QStringLiteral("1/2"));

    // The delivery summary and the registry file for signatures.
    Select(acts);
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *t = ADialog.findChild<QTableWidget *>(QStringLiteral("vstDelivery"));
        EXPECT_NE(t, nullptr);
        if (t) {
            EXPECT_GE(t->rowCount(), 1);
        }
        Shot(&ADialog, "bxbill_delivery_summary");
        return true;
    };
    window->acDeliveryReportExecute();
    const QString file = home.filePath(QStringLiteral("DeliveryReport.csv"));
    window->AskSaveFileName = [&](const QString &AName) {
        EXPECT_EQ(AName, QStringLiteral("DeliveryReport.csv"));
        return file;
    };
    EXPECT_EQ(window->acDeliveryReport2Execute(), 3);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines.size(), 3 + 3 + 1);
    EXPECT_TRUE(lines.value(3).startsWith("1;"));

    // The pack of the three acts through the report engine.
    int pages = 0;
    QStringList texts;
    const QString printedSql = QStringLiteral("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) "
                                              "where t.code = 'PRINTED' and s.bill_id in (%1)").arg(IdText(acts));
    const QString printedBefore = Sql(printedSql);
    // A preview that is only looked at marks nothing.
    window->ShowPack = [&](TMultiReports &, bool APreview) {
        EXPECT_TRUE(APreview);
        return false;
    };
    ASSERT_TRUE(window->PrintBills(true));
    EXPECT_EQ(Sql(printedSql), printedBefore);
    window->ShowPack = [&](TMultiReports &APack, bool APreview) {
        EXPECT_FALSE(APreview);
        pages = APack.Pages().Count();
        for (int i = 0; i < pages; ++i)
            texts << APack.Pages().Page(i).Texts();
        return true;
    };
    ASSERT_TRUE(window->PrintBills(false));
    EXPECT_EQ(pages, 3);
    EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("Итого к оплате")));
    // What went to the printer is marked printed.
    EXPECT_EQ(Sql(printedSql), QStringLiteral("3"));
    // Where the installation asks the copies: two of each, or none, which prints nothing.
    Sql(QStringLiteral("with d as (delete from global_params where param_code = 'ask_print_copies') "
                       "insert into global_params (param_code, value) values ('ask_print_copies', '1') returning 1"));
    TbvxGlobalParams::Reset();
    int copies = 2, askedRows = 0;
    window->AskPrintCopies = [&](const QList<TBillPackRow> &ARows, int &AMode, QHash<qint64, int> &ACopies) {
        askedRows = int(ARows.size());
        AMode = 0;
        for (const TBillPackRow &r : ARows)
            ACopies.insert(r.ReportId, copies);
        return true;
    };
    pages = 0;
    ASSERT_TRUE(window->PrintBills(false));
    EXPECT_EQ(askedRows, 3);
    EXPECT_EQ(pages, 6);
    copies = 0;
    pages = -1;
    EXPECT_FALSE(window->PrintBills(false));
    EXPECT_EQ(pages, -1);
    Sql(QStringLiteral("with d as (delete from global_params where param_code = 'ask_print_copies' returning 1) "
                       "select count(*) from d"));
    TbvxGlobalParams::Reset();

    // The printed list of the focused document's client offers that client's listed documents;
    // the rows picked go to the pack.
    const TBillSearch::TBill *focused = window->frameBills->CurrentBill();
    ASSERT_NE(focused, nullptr);
    int ofClient = 0;
    for (const TBillSearch::TBill &b : window->frameBills->Bills())
        ofClient += b.ClientId == focused->ClientId;
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *d = qobject_cast<TfrmPrintDocList *>(&ADialog);
        if (!d)
            return false;
        EXPECT_EQ(d->vstBills->rowCount(), ofClient);
        d->vstBills->selectRow(0);
        Shot(d, "bxbill_print_doc_list");
        return true;
    };
    pages = 0;
    bool preview = false;
    window->ShowPack = [&](TMultiReports &APack, bool APreview) {
        preview = APreview;
        pages = APack.Pages().Count();
        return false;
    };
    EXPECT_TRUE(window->acPreview_PrintBillListExecute(true));
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(preview);

    // The acts mailed in their printed form: first to a test address, which marks nothing; then
    // to the clients' addresses, one mail per client with a file per act, each act marked sent.
    Select(acts);
    QString result;
    window->ShowMailResult = [&](const QString &AHtml) { result = AHtml; };
    window->PrepareSender = [](TBillsSender &ASender) { ASender.ShowProgress = false; };
    const QString clients = Sql(QStringLiteral("select count(distinct k.client_id) from bills b join client_contracts k "
                                               "using (contract_id) where b.bill_id in (%1)").arg(IdText(acts)));
    // The client takes its acts by e-mail besides its bills.
    Sql(QStringLiteral("update client_params p set value = p.value || ';' || b.doc_type_id from bills b join client_contracts k "
                       "using (contract_id) where p.client_id = k.client_id and p.param_code = 'DOC_TYPES' and b.bill_id = %1 "
                       "returning 1")
            .arg(acts[0]));
    const QString mailsBefore = Sql(QStringLiteral("select count(*) from brovix.mail_queue"));
    window->AskMailParams = [](TfrmMain::TMailSendParams &AParams) {
        AParams.TestEmail = QStringLiteral("test@brovix.example");
        AParams.Header = QStringLiteral("Документы за %DOCS_PERIOD% (%docs_count%)");
        AParams.FileName = QStringLiteral("%doc_type% %doc_num%");
        AParams.SeparateFiles = true;
        return true;
    };
    EXPECT_EQ(window->acSendBillsExecute(), 3);
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) "
                                 "where t.code = 'SENT' and s.bill_id in (%1)").arg(IdText(acts))),
              QStringLiteral("0"));
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from brovix.mail_queue where mail_list = 'test@brovix.example'")), clients);
    EXPECT_TRUE(result.contains(QStringLiteral("передано на отправку"))) << result.toStdString();
    window->AskMailParams = [](TfrmMain::TMailSendParams &AParams) {
        AParams.Header = QStringLiteral("Документы за %docs_period%");
        AParams.FileName = QStringLiteral("%doc_num%");
        AParams.SeparateFiles = true;
        return true;
    };
    EXPECT_EQ(window->acSendBillsExecute(), 3);
    EXPECT_EQ(Sql(QStringLiteral("select count(*) - %1 from brovix.mail_queue").arg(mailsBefore)),
              QString::number(2 * clients.toInt()));
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from brovix.mail_queue_files where file_name like '%.pdf' and "
                                 "substr(body, 1, 4) = '%PDF'::bytea")),
              QStringLiteral("6"));
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) "
                                 "where t.code = 'SENT' and s.bill_id in (%1)").arg(IdText(acts))),
              QStringLiteral("3"));
    const QString subject = Sql(QStringLiteral("select subject from brovix.mail_queue order by mail_queue_id desc limit 1"));
    EXPECT_TRUE(subject.startsWith(QStringLiteral("Документы за "))) << subject.toStdString();
    EXPECT_FALSE(subject.contains(u'%')) << subject.toStdString();

    // A returned act registered by its bar code, on the chosen date; the list shows the mark.
    const QString barcode = Sql(QStringLiteral("select bill_barcode(%1)").arg(acts[0]));
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *d = qobject_cast<TfrmReturnDoc *>(&ADialog);
        if (!d)
            return false;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Возврат документа"));
        d->edBarcode->setText(barcode);
        d->Search();
        EXPECT_EQ(d->lblReturned->text(), QStringLiteral("не возвращен"));
        EXPECT_TRUE(d->btnOk->isEnabled());
        d->edReturnDate->setDate(QDate(2026, 12, 21));
        Shot(d, "bxbill_returns_dialog");
        d->RegisterFound();
        EXPECT_EQ(d->lblDocName->text(), QStringLiteral("< документ >"));
        return false;
    };
    EXPECT_TRUE(window->acReturnDocExecute());
    EXPECT_EQ(Sql(QStringLiteral("select to_char(s.create_dt, 'dd.mm.yyyy') from bill_states s join bill_state_types t "
                                 "using (bill_state_type_id) where s.bill_id = %1 and t.code = 'RETURNED'").arg(acts[0])),
              QStringLiteral("21.12.2026"));

    // The information page of the act and the copy mode.
    Select({acts[0]});
    window->ExecDialog = [&](QDialog &ADialog) {
        auto *d = qobject_cast<TfrmBillInfo *>(&ADialog);
        EXPECT_NE(d, nullptr);
        if (d) {
            EXPECT_TRUE(d->Viewer->toPlainText().contains(QStringLiteral("Итого к оплате")));
            // Its print button prints the document itself.
            pages = 0;
            d->tbxPrint->click();
            EXPECT_EQ(pages, 1);
        }
        Shot(&ADialog, "bxbill_info_page");
        return true;
    };
    window->acBillInfoExecute();
    TfrmModeCopyBills copy(window.get());
    Shot(&copy, "bxbill_copy_mode");
}

TEST_F(BillOperationsWindow, TheCopyModeIsRememberedAlsoAfterCancelAndModeTwoMakesBills)
{
    {
        TfrmModeCopyBills d(window.get());
        d.cbChoice2->setChecked(true);
        d.reject();
    }
    TfrmModeCopyBills again(window.get());
    EXPECT_EQ(again.TypeCopyNum(), 2);

    L()->AddBills(ids);
    Select(ids);
    bvxtest::Boxes::answer = IDOK;
    window->ExecDialog = [&](QDialog &ADialog) { return qobject_cast<TfrmModeCopyBills *>(&ADialog) != nullptr; };
    const QString before = Sql(QStringLiteral("select count(*) from bills"));
    ASSERT_TRUE(window->acMakeDuplicateExecute());
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from bills")).toInt(), before.toInt() + 3);
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Копии 3 документов успешно созданы!"));
}

// "Провести коррекцию счетов" on a paid demo document (its September bill, paid in full by one
// payment): one that agrees with its charges, and one that does not but whose lines no charge
// makes, are both left as they are, with their payment, and the user is told why.
TEST_F(BillOperationsWindow, TheBillCorrectionLeavesAPaidDocumentThatNeedsNoneAsItIsAndSaysSo)
{
    const qint64 paid = Sql(QStringLiteral(
        "select min(b.bill_id) from bills b where b.is_manual = 0 and b.storno_bill_id is null and b.total_sum > 0 "
        "and b.payed_sum = b.total_sum and bvx_make_bill.correction_cause(b.bill_id) is null "
        "and exists (select 1 from payment_bill_links l where l.bill_id = b.bill_id)")).toLongLong();
    ASSERT_GT(paid, 0);
    const QString state = QStringLiteral(
        "select b.total_sum || '|' || b.payed_sum || '|' || (select string_agg(l.payment_doc_id || ':' || l.link_sum, ',') "
        "from payment_bill_links l where l.bill_id = b.bill_id) || '|' || (select count(*) from bills s where "
        "s.storno_bill_id = b.bill_id) || '|' || (select count(*) from bill_refs r where r.ref_bill_id = b.bill_id) "
        "from bills b where b.bill_id = %1").arg(paid);
    const QString before = Sql(state);
    struct Case
    {
        const char *charge, *expected;
    };
    // A charge of the document's service group and period that no document bills makes it disagree.
    for (const Case &k : {Case{"", "соответствует начислениям: коррекция не нужна"},
                          Case{"insert into soper (service_id, oper_dt, oper_kind, amount) select s.service_id, "
                               "b.begin_date + interval '9 days', 'T', 12.34 from bills b join services s on "
                               "s.service_group_id = b.service_group_id join service_groups sg on sg.service_group_id = "
                               "b.service_group_id join doc_entry_type_details d on d.doc_entry_group_id = "
                               "bvx_bill.entry_group(b.doc_type_id, b.service_group_id, sg.service_class) and "
                               "d.service_type_id = s.service_type_id where b.bill_id = %1 limit 1 returning 1",
                               "строки документа не связаны с начислениями"}}) {
        SCOPED_TRACE(k.expected);
        if (*k.charge)
            Sql(QString::fromUtf8(k.charge).arg(paid));
        L()->AddBills({paid});
        Select({paid});
        ASSERT_TRUE(window->acDoBillCorrection->isEnabled());
        bvxtest::Boxes::seen.clear();
        EXPECT_FALSE(window->acDoBillCorrectionExecute());
        EXPECT_EQ(Sql(state), before);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        const QString told = bvxtest::Boxes::seen.last().Text;
        EXPECT_TRUE(told.startsWith(QStringLiteral("Ни один документ не скорректирован."))) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromUtf8(k.expected))) << told.toStdString();
    }
    Sql(QStringLiteral("with d as (delete from soper o using bills b join services s on s.service_group_id = "
                       "b.service_group_id where b.bill_id = %1 and o.service_id = s.service_id and o.amount = 12.34 "
                       "and o.bill_id is null returning 1) select count(*) from d").arg(paid));
}

// "Сброс номеров документов": the numbers of the chosen documents go (the protocol says so) and
// numbering gives them again; a second run finds nothing to clear; a storno document keeps its
// number, also when the routine is asked directly.
TEST_F(BillOperationsWindow, NumbersAreClearedAndGivenAgainButAStornoDocumentKeepsItsNumber)
{
    L()->AddBills(ids);
    Select(ids);
    ASSERT_TRUE(window->acNumerateBillsExecute());
    const QString nulls = QStringLiteral("select count(*) from bills where bill_number is null and bill_id in (%1)").arg(IdText(ids));
    ASSERT_EQ(Sql(nulls), QStringLiteral("0"));
    Select(ids);
    ASSERT_TRUE(window->acClearBillNumbers->isEnabled());
    ASSERT_TRUE(window->acClearBillNumbersExecute());
    EXPECT_EQ(Sql(nulls), QStringLiteral("3"));
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from event_log_bills where description like 'Сброшен номер документа %' and bill_id in (%1)")
                      .arg(IdText(ids))),
              QStringLiteral("3"));
    EXPECT_EQ(TBillNumbers::Clear(dm->DBConnection(), ids), 0);
    // The search reads the month again; documents without numbers may fall past its rows.
    L()->AddBills(ids);
    Select(ids);
    ASSERT_TRUE(window->acNumerateBillsExecute());
    EXPECT_EQ(Sql(nulls), QStringLiteral("0"));

    // A storno document of the first one, numbered: refused by the server, nothing cleared.
    const QString storno = Sql(QStringLiteral("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, "
                                              "end_date, bill_date, total_sum, currency, account_id, bill_number, storno_bill_id) "
                                              "select client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                                              "bill_date, -total_sum, currency, account_id, 'СТ-1', bill_id from bills "
                                              "where bill_id = %1 returning bill_id").arg(ids.first()));
    EXPECT_THROW(TBillNumbers::Clear(dm->DBConnection(), {ids[1], storno.toLongLong()}), std::exception);
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from bills where bill_number is not null and bill_id in (%1, %2)")
                      .arg(ids[1]).arg(storno)),
              QStringLiteral("2"));
}

// The toolbar's mark drop-downs follow their pair of actions and say which mark they edit.
TEST_F(BillOperationsWindow, TheMarkDropDownsFollowTheirActions)
{
    L()->AddBills(ids);
    QAction *sent = nullptr;
    for (QAction *a : window->findChildren<QAction *>())
        if (a->objectName() == QStringLiteral("TBXSubmenuItem2"))
            sent = a;
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->toolTip(), QStringLiteral("Редактирование отметки \"Отправлен клиенту\""));
    Select(ids);
    ASSERT_TRUE(window->acSendToClient->isEnabled());
    EXPECT_TRUE(sent->isEnabled());
    // Both of the pair refused: the drop-down goes with them; one of them back: it comes back.
    window->acSendToClient->setEnabled(false);
    EXPECT_TRUE(sent->isEnabled());
    window->acClearSendToClient->setEnabled(false);
    EXPECT_FALSE(sent->isEnabled());
    window->acClearSendToClient->setEnabled(true);
    EXPECT_TRUE(sent->isEnabled());
}
