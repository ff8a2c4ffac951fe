// Packs of payment documents over the demo database, logged in as the demo operator: November's
// documents of the corporate clients printed as one pack, exported to stored PDF files and
// mailed through the real mail sender into the test sink; a document whose template is broken
// fails alone. Shots of the pack dialog, the copies and the mailing dialog.
#include "data_module.h"

#include "billpacks/bill_pack_dialogs.h"
#include "billpacks/bill_packs.h"
#include "billpacks/mail_params_dialogs.h"
#include "reports/report_module.h"
#include "report/report_decimal.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/message_dialog.h"
#include "report/report_render.h"

#include "mail_sink.h"
#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QKeyEvent>

namespace {

using OperatorDM = bvxtest::TOperatorDM<TDM>;

// The corporate clients' November documents: ten clients with two documents each; the document 6
// (client 2, contract 2) gets a broken template in the tests that want one failure.
constexpr qint64 kGroup = 201;
// First day of the month under test. NovemberIds derives the last one from it: 2026-11-01 plus a
// month is 2026-12-01, less a day is 2026-11-30, so the range passed to GroupBills includes both
// ends of the month.
const QDate kNovember(2026, 11, 1);
// Has to agree with the literal 6 in the SQL of SetUp and BreakOneDocument, which do not take it
// from this constant.
constexpr qint64 kBrokenBill = 6;

// Runs the application's data and report modules inside the test process. The tests change the
// database through one connection, su, and exercise the application through another, dm, so what Q
// reads back is what the application has really committed.
class BillPacks : public ::testing::Test
{
protected:
    // Cleans the tables before the application connects, so that nothing is loaded from rows an
    // earlier test left. A failed ASSERT here skips the test body, but TearDown still runs and has
    // to cope with members that were not yet set.
    void SetUp() override
    {
        // A directory that could not be created would leave the test without a home of its own;
        // the export test later demands that its log lies under this path.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        su = bvxtest::connectTestDb();
        // The tests of this process share its database: each starts from the demo's documents.
        Sql("delete from jt_send_bills; delete from bill_files; delete from brovix.mail_queue; "
            "delete from bill_states where bill_state_type_id = (select bill_state_type_id from bill_state_types "
            "where code = 'SENT'); delete from client_docs where report_id in (9598, 9599); "
            "delete from reports where report_id in (9598, 9599); delete from report_params; "
            "delete from global_params where param_code in ('ask_print_parameters', 'ask_print_copies'); "
            "delete from bill_file_types where ext = 'fp3'; "
            "delete from global_params where param_code like 'bill%send_mail%' or param_code = 'reply_to_email'; "
            "update bills set bill_number = replace(bill_number, '\"', '') where bill_id in (6, 105)");
        dm = std::make_unique<OperatorDM>();
        // The application code reaches the data module through this global pointer, so it is set
        // before the configuration and the connection are brought up.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // Parameters and features are held process-wide. Resetting them makes this test read the
        // rows as the cleanup above left them, not values seen by an earlier test.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        dr = std::make_unique<TDR>();
        // Message boxes go to a recorder that answers at once instead of waiting for a user. The
        // handler returned here is the one TearDown puts back.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        // The recorder is static and outlives the fixture, so its list is emptied and its answer
        // set again for each test; otherwise a text from an earlier test could satisfy or spoil a
        // check here.
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = IDOK;
        // Replaces showing the preview window. The window is freed by deleteLater, when control is
        // back in the event loop, since the caller may still be using it when this hook returns.
        TDR::OnShowPreview() = [this](TrPreviewWindow *w) {
            ++previews;
            w->deleteLater();
        };
    }
    // Takes things down in the reverse of SetUp: hooks first, then the report module, then the
    // data module with its connection, and the global configuration last.
    void TearDown() override
    {
        // The hook captured this fixture, so it must not outlive it.
        TDR::OnShowPreview() = nullptr;
        SetMessageBoxHandler(oldHandler);
        dr.reset();
        // The pointer is still null when SetUp stopped before creating the data module.
        if (dm) {
            // A test may end in the middle of a transaction, for instance after a failed check.
            // Rolling back drops its changes and releases its locks, which could otherwise block
            // the cleanup of the next test.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }

    // Gives one value as text whatever its SQL type, which is why the tests compare counts with
    // strings such as "2".
    std::string Q(const std::string &Sql) { return bvxtest::scalar(su.get(), Sql); }
    void Sql(const std::string &S) { bvxtest::exec(su.get(), S); }

    // A rule for the contract of the document 6 that names a template the engine cannot read.
    void BreakOneDocument()
    {
        // The XML stops inside an unclosed tag, so the template is stored without complaint and
        // fails only when the report engine loads it.
        Sql("insert into reports (report_id, name, rawdata) values (9599, 'Испорченный счёт', "
            "convert_to('<report><band', 'UTF8')) on conflict do nothing");
        // The contract is taken from the document itself, and the rule begins in 2024, well before
        // the documents of November 2026, so it is in force for them.
        Sql("insert into client_docs (doc_print_code, report_id, contract_id, begin_date) "
            "select 'BILL', 9599, contract_id, timestamp '2024-01-01' from bills where bill_id = 6");
    }

    // Asks the application for the list instead of selecting it here, so the ids come in the order
    // the application itself uses. Tests rely on that order when they take ids[0], ids[19] or the
    // first four.
    QList<qint64> NovemberIds()
    {
        QList<qint64> ids;
        for (const auto &b : TBillPackData::GroupBills(dm->DBConnection(), kGroup, kNovember, kNovember.addMonths(1).addDays(-1)))
            ids << b.BillId;
        return ids;
    }

    static QStringList BoxTexts()
    {
        QStringList out;
        for (const auto &b : bvxtest::Boxes::seen)
            out << b.Text;
        return out;
    }

    // Declared first and therefore destroyed last, after the connection and the modules below it.
    QTemporaryDir home;
    bvxtest::PGconnPtr su;
    std::unique_ptr<OperatorDM> dm;
    std::unique_ptr<TDR> dr;
    // Holds the process-wide handler between SetUp and TearDown.
    TMessageBoxHandler oldHandler;
    int previews = 0;
};

// Joins the text pieces of a page with a space and the pages with a line break, so a search finds
// a string that lies within one piece, wherever the piece stands in the pack.
QString PackText(const TrPreparedPages &Pages)
{
    QStringList t;
    for (int i = 0; i < Pages.Count(); ++i)
        t << Pages.Page(i).Texts().join(u' ');
    return t.join(u'\n');
}

} // namespace

// One bad template among twenty documents must cost exactly that document: the run still succeeds,
// the failure is named, and the page numbers close up over the gap.
TEST_F(BillPacks, APackPrintsTheOtherDocumentsAndReportsTheFailingOneWithoutItsPages)
{
    // Has to come before the printing, because the template of a document is chosen from the rules
    // found in the database at that time.
    BreakOneDocument();
    const QList<qint64> ids = NovemberIds();
    ASSERT_EQ(ids.size(), 20);
    const std::string brokenNumber = Q("select bill_number from bills where bill_id = 6");

    // Batches of 7: the broken template is met in one of them, the others do not notice.
    TBillsPrinter p;
    p.ShowProgress = false;
    // Twenty documents in batches of seven make runs of 7, 7 and 6. The result is true although
    // one document fails; failures are reported through the counters and Failed().
    ASSERT_TRUE(p.PrintBills(nullptr, ids, 7));
    EXPECT_EQ(p.TotalErrorsCount(), 1);
    // Counts the documents that succeeded, so with the one error it adds up to the twenty asked
    // for.
    EXPECT_EQ(p.TotalProcessCount(), 19);
    ASSERT_EQ(p.Failed().size(), 1);
    EXPECT_TRUE(p.Failed()[0].contains(QString::fromStdString(brokenNumber))) << p.Failed()[0].toStdString();
    // Each of these documents takes one page, so 19 pages also means that the failed one left no
    // blank or partial page behind.
    EXPECT_EQ(p.Pack().Count(), 19);
    const QString text = PackText(p.Pack());
    EXPECT_FALSE(text.contains(QString::fromStdString(brokenNumber)));
    EXPECT_TRUE(text.contains(QString::fromStdString(Q("select bill_number from bills where bill_id = 105"))));
    EXPECT_FALSE(p.StartPages().contains(kBrokenBill));
    // Each document starts on its own page, in the order of the list.
    EXPECT_EQ(p.StartPages().value(ids[0]), 1);
    // Nineteen documents precede the last one, but the broken one among them gave no page, so 18
    // pages come first and this one starts on page 19. An id without pages would give 0 here.
    EXPECT_EQ(p.StartPages().value(ids[19]), 19);
}

// The hook that asks for copies fills a mode and a map from key to quantity; the page count of the
// pack shows how the printer applied them.
TEST_F(BillPacks, CopiesPerTemplateOrDocumentTypeRepeatAndLeaveOutDocuments)
{
    // Four documents of one page each keep the arithmetic simple: the number of pages is the sum
    // of the copies.
    const QList<qint64> ids = NovemberIds().mid(0, 4);
    // Not asked while the global parameter is off: one copy of each.
    TBillsPrinter off;
    off.ShowProgress = false;
    int asked = 0;
    off.AskCopies = [&](QWidget *, const QList<TBillPackRow> &, int &, QHash<qint64, int> &Copies) {
        ++asked;
        // Three copies would give 12 pages. The 4 checked below shows that the hook was not
        // consulted, not merely that its answer was lost.
        Copies = {{9501, 3}};
        return true;
    };
    ASSERT_TRUE(off.PrintBills(nullptr, ids));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(off.Pack().Count(), 4);

    Sql("insert into global_params (param_code, value) values ('ask_print_copies', '1')");
    // The row was written over the test's own connection, so the application has to be told to
    // read its parameters anew.
    TbvxGlobalParams::Reset();
    // Mode 0 takes the key as a template, mode 1 as a document type. Template 9501 three times
    // gives 4 x 3 = 12 pages and type 201 twice gives 4 x 2 = 8. A quantity of 0 leaves the
    // documents out, 0 pages. Type 999 matches none of them, and a document whose key is not in
    // the map is printed once, which gives 4.
    const struct
    {
        int Mode;
        qint64 Key;
        int Qty;
        int Pages;
    } cases[] = {{0, 9501, 3, 12}, {1, 201, 2, 8}, {0, 9501, 0, 0}, {1, 999, 5, 4}};
    for (const auto &c : cases) {
        TBillsPrinter p;
        p.ShowProgress = false;
        // The hook is called during PrintBills, so capturing the loop's case by reference is
        // enough.
        p.AskCopies = [&](QWidget *, const QList<TBillPackRow> &Rows, int &Mode, QHash<qint64, int> &Copies) {
            EXPECT_EQ(Rows.size(), 4);
            Mode = c.Mode;
            Copies = {{c.Key, c.Qty}};
            return true;
        };
        // True for the quantity 0 as well: an empty pack that the user asked for is not a failure,
        // unlike the cancelled dialog below.
        ASSERT_TRUE(p.PrintBills(nullptr, ids));
        EXPECT_EQ(p.Pack().Count(), c.Pages) << c.Mode << " " << c.Qty;
    }
    TBillsPrinter cancelled;
    cancelled.ShowProgress = false;
    cancelled.AskCopies = [](QWidget *, const QList<TBillPackRow> &, int &, QHash<qint64, int> &) { return false; };
    // Refusing the copies ends the run before any document is processed, and the caller learns of
    // it from the false result.
    EXPECT_FALSE(cancelled.PrintBills(nullptr, ids));
    EXPECT_EQ(cancelled.TotalProcessCount(), 0);
}

TEST_F(BillPacks, TheCopiesDialogGroupsByTemplateOrTypeAndKeepsOnlyOtherThanOne)
{
    BreakOneDocument();
    // Resolves the template for each document. The broken template is only recorded as an id here
    // and not loaded, so the document 6 still gets its row.
    const QList<TBillPackRow> rows = TBillPackData::FillReportTmp(dm->DBConnection(), NovemberIds());
    TfrmAskRepCopies dlg(rows, 7, {}, nullptr);
    EXPECT_EQ(dlg.Mode(), 1) << "a mode past the list is its last item";
    // In mode 1 the rows are document types, and the twenty documents share one.
    EXPECT_EQ(dlg.vstCopies->rowCount(), 1);
    dlg.cbmMode->setCurrentIndex(0);
    // In mode 0 the rows are templates: the ordinary one and the broken one that the rule gave to
    // the document 6.
    ASSERT_EQ(dlg.vstCopies->rowCount(), 2);
    dlg.SetQty(0, 3);
    dlg.SetQty(1, 1);
    // The quantity 1 is left out of the result because the printer already makes one copy of
    // whatever the map does not name. Of 3 and 1 only the 3 remains.
    const QHash<qint64, int> copies = dlg.Copies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.begin().value(), 3);
    dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, QStringLiteral("billpacks_copies"));
}

// Follows the parameters from the table through the hook into ReportParams: text goes in, and a
// value typed by the parameter's var_type comes out.
TEST_F(BillPacks, AskedReportParametersReachTheTemplatesExactlyAndACancelStopsTheRun)
{
    // Not asked while the global parameter is off.
    Sql("insert into report_params (var_name, var_type, description, default_value) values "
        "('pay_sum', '$', 'Сумма к оплате', '0.10'), ('pay_till', 'D', 'Оплатить до', '2026-12-10')");
    int asked = 0;
    TBillsPrinter off;
    off.ShowProgress = false;
    // The comma operator counts the call and then returns true, so the hook would accept if it
    // were called.
    off.AskReportValues = [&](QWidget *, QList<TReportParam> &) { return ++asked, true; };
    ASSERT_TRUE(off.PrintBills(nullptr, {3}));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(off.ReportParams.contains("pay_sum"));

    Sql("insert into global_params (param_code, value) values ('ask_print_parameters', '1')");
    TbvxGlobalParams::Reset();
    TBillsPrinter p;
    p.ShowProgress = false;
    p.AskReportValues = [&](QWidget *, QList<TReportParam> &Params) {
        ++asked;
        EXPECT_EQ(Params.size(), 2);
        for (auto &v : Params)
            if (v.Name == u"pay_sum") {
                EXPECT_EQ(v.Value, QStringLiteral("0.10")) << "the default is offered";
                // The value has 16 significant digits, and near 1.2e13 neighbouring doubles lie
                // about 0.002 apart, so .57 could not be held exactly in one. The checks below
                // want a TrDecimal with the same text, which rules out a detour through floating
                // point.
                v.Value = QStringLiteral("12345678901234.57");
            }
        return true;
    };
    ASSERT_TRUE(p.PrintBills(nullptr, {3}));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(p.ReportParams.value("pay_sum").canConvert<TrDecimal>());
    EXPECT_EQ(p.ReportParams.value("pay_sum").value<TrDecimal>().ToString(), QStringLiteral("12345678901234.57"));
    // Left as offered by the hook, the default of type D still arrives as a date and not as the
    // text it was stored as.
    EXPECT_EQ(p.ReportParams.value("pay_till").toDate(), QDate(2026, 12, 10));
    EXPECT_EQ(p.Pack().Count(), 1);

    TBillsPrinter cancelled;
    cancelled.ShowProgress = false;
    cancelled.AskReportValues = [](QWidget *, QList<TReportParam> &) { return false; };
    // A refusal here ends the run with false and an empty pack, as a refusal of the copies does.
    EXPECT_FALSE(cancelled.PrintBills(nullptr, {3}));
    EXPECT_EQ(cancelled.Pack().Count(), 0);
}

TEST_F(BillPacks, ReportParameterValuesConvertByTypeAndFallBackToText)
{
    struct Case
    {
        const char *Type, *Text;
        QVariant Expected;
    };
    // "0.30" and 0.3 are the same amount, and "1,5" shows that a comma is read as the decimal
    // point. Text that does not fit its type comes back unchanged: "4.2" is not cut to the integer
    // 4, and 30 February is not moved to a nearby date. Type C is text from the start, so "007"
    // keeps its zeros.
    const Case cases[] = {
        {"$", "0.30", QVariant::fromValue(TrDecimal::Parse("0.3"))},
        {"$", "99999999999999.99", QVariant::fromValue(TrDecimal::Parse("99999999999999.99"))},
        {"F", "1,5", QVariant::fromValue(TrDecimal::Parse("1.5"))},
        {"$", "много", QStringLiteral("много")},
        {"I", "42", qint64(42)},
        {"I", "4.2", QStringLiteral("4.2")},
        {"D", "2026-02-30", QStringLiteral("2026-02-30")},
        {"C", "007", QStringLiteral("007")},
    };
    for (const Case &c : cases) {
        const QVariant v = ReportParamValue(QString::fromLatin1(c.Type), QString::fromUtf8(c.Text));
        // canConvert alone could also accept a type that merely converts to a decimal, so the
        // exact type is compared too; only real decimals take this branch.
        if (c.Expected.canConvert<TrDecimal>() && c.Expected.userType() == qMetaTypeId<TrDecimal>()) {
            ASSERT_EQ(v.userType(), qMetaTypeId<TrDecimal>()) << c.Type << " " << c.Text;
            EXPECT_EQ(v.value<TrDecimal>(), c.Expected.value<TrDecimal>()) << c.Text;
        } else {
            // The type is checked separately because QVariant equality compares numbers by value:
            // an int 42 would pass for the expected qint64 42.
            EXPECT_EQ(v.userType(), c.Expected.userType()) << c.Type << " " << c.Text;
            EXPECT_EQ(v, c.Expected) << c.Type << " " << c.Text;
        }
    }
}

// Column 1 holds an editor chosen by the parameter's type: a line edit for $, a check box for B, a
// date edit for D, and for M a container with a read-only memo and a button. Params() turns them
// back into text.
TEST_F(BillPacks, TheReportParametersDialogEditsEachTypeAsTextShot)
{
    const QList<TReportParam> params{
        {QStringLiteral("pay_sum"), QStringLiteral("$"), QStringLiteral("Сумма к оплате"), QStringLiteral("0.10")},
        {QStringLiteral("with_stamp"), QStringLiteral("B"), QStringLiteral("Печать с факсимиле"), QStringLiteral("0")},
        {QStringLiteral("pay_till"), QStringLiteral("D"), QStringLiteral("Оплатить до"), QStringLiteral("2026-12-10")},
        {QStringLiteral("note"), QStringLiteral("M"), QStringLiteral("Примечание"), QStringLiteral("строка 1\nстрока 2")},
    };
    TframeAskRepParams dlg(params);
    auto *sum = qobject_cast<QLineEdit *>(dlg.vstParams->cellWidget(0, 1));
    auto *stamp = qobject_cast<QCheckBox *>(dlg.vstParams->cellWidget(1, 1));
    // A cast to the wrong editor class gives null, so this check is also the check of the class,
    // made before the pointers are used.
    ASSERT_TRUE(sum && stamp);
    ASSERT_TRUE(qobject_cast<QDateEdit *>(dlg.vstParams->cellWidget(2, 1)));
    auto *note = dlg.vstParams->cellWidget(3, 1)->findChild<QPlainTextEdit *>(QStringLiteral("mmValue"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isReadOnly()) << "a memo changes through its dialog only";
    EXPECT_FALSE(stamp->isChecked());
    EXPECT_EQ(stamp->text(), QStringLiteral(" Нет "));
    stamp->click();
    EXPECT_EQ(stamp->text(), QStringLiteral(" Да "));
    // A money value takes two decimals at most and keeps the comma typed as the point.
    int pos = 0;
    // Three decimals are one too many. Invalid, unlike Intermediate, means that no further typing
    // could make the text acceptable, so the keystroke is refused.
    QString tooMany = QStringLiteral("1.234");
    EXPECT_EQ(sum->validator()->validate(tooMany, pos), QValidator::Invalid);
    // setText does not go through the validator, so the comma reaches the editor as it is and
    // Params() has to turn it into the point.
    sum->setText(QStringLiteral("12345678901234,57"));
    const QList<TReportParam> out = dlg.Params();
    EXPECT_EQ(out[0].Value, QStringLiteral("12345678901234.57"));
    EXPECT_EQ(out[1].Value, QStringLiteral("1"));
    EXPECT_EQ(out[2].Value, QStringLiteral("2026-12-10"));
    EXPECT_EQ(out[3].Value, QStringLiteral("строка 1\nстрока 2"));
    // A typed letter opens the memo's dialog with the value and the description as its prompt;
    // Backspace empties the value; a cancelled dialog keeps it.
    const auto keptMemo = TframeAskRepParams::AskMemo;
    QStringList asked;
    bool answer = true;
    TframeAskRepParams::AskMemo = [&](QWidget *, const TReportParam &P, QString &T) {
        asked << P.Description + u'|' + T;
        // Writes the new text even when the answer will be false, so that the cancelled case below
        // proves the dialog ignores the text and does not depend on the hook leaving it alone.
        T = QStringLiteral("новый\nтекст");
        return answer;
    };
    // Sends the key straight to the memo without needing focus. sendEvent returns after the event
    // has been handled, so the value can be checked at once.
    const auto key = [&](int AKey, const QString &AText) {
        QKeyEvent e(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
        QApplication::sendEvent(note, &e);
    };
    key(Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Примечание|строка 1\nстрока 2")});
    EXPECT_EQ(dlg.Params()[3].Value, QStringLiteral("новый\nтекст"));
    key(Qt::Key_Backspace, QString());
    EXPECT_EQ(dlg.Params()[3].Value, QString());
    answer = false;
    dlg.vstParams->cellWidget(3, 1)->findChild<QToolButton *>(QStringLiteral("btnEdit"))->click();
    // One call for the typed letter and one for the button, which also shows that Backspace
    // emptied the value without opening the dialog.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(dlg.Params()[3].Value, QString());
    TframeAskRepParams::AskMemo = keptMemo;
    note->setPlainText(QStringLiteral("строка 1\nстрока 2"));
    dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, QStringLiteral("billpacks_report_params"));
}

// The dialog keeps one mode and, for each mode, its own list of quantities. Passing -1 as the mode
// asks for the remembered one. Each block lets its dialog go before the next one reads what was
// stored.
TEST_F(BillPacks, TheCopiesDialogRemembersItsModeAndEachModesQuantitiesOtherThanOne)
{
    const QList<TBillPackRow> rows = TBillPackData::FillReportTmp(dm->DBConnection(), NovemberIds());
    auto qtyOf = [](TfrmAskRepCopies &D, int Row) {
        return qobject_cast<QSpinBox *>(D.vstCopies->cellWidget(Row, 1))->value();
    };
    TGlobalConfig *cfg = GlobalConfig();
    ASSERT_TRUE(cfg);
    {
        TfrmAskRepCopies dlg(rows, -1, {}, nullptr);
        // Nothing is stored yet in this test's private home, so the mode falls back to the first.
        EXPECT_EQ(dlg.Mode(), 0);
        dlg.SetQty(0, 3);
        dlg.done(QDialog::Accepted);
    }
    const qint64 key = rows[0].ReportId;
    // An entry is the key field with its id, the character 0x08 and the quantity, wrapped in
    // quotes. The literal is split after \x08 because a hex escape takes as many digits as follow:
    // "\x083" would be the single character 0x83.
    EXPECT_EQ(cfg->ReadString("TframeAskRepCopies0", "Qtys", {}),
              QStringLiteral("\"report_id=%1\x08" "3\"").arg(key));
    {
        // Cancel keeps the quantities but stores the mode.
        TfrmAskRepCopies dlg(rows, -1, {}, nullptr);
        EXPECT_EQ(qtyOf(dlg, 0), 3);
        dlg.cbmMode->setCurrentIndex(1);
        EXPECT_EQ(qtyOf(dlg, 0), 1) << "the other mode has its own memory";
        dlg.SetQty(0, 5);
        dlg.done(QDialog::Rejected);
    }
    EXPECT_EQ(cfg->ReadInteger("TframeAskRepCopies", "Mode", 0), 1);
    // The 5 was set in a rejected dialog, so nothing was written for mode 1, while the mode itself
    // was stored one line above.
    EXPECT_EQ(cfg->ReadString("TframeAskRepCopies1", "Qtys", {}), QString());
    {
        TfrmAskRepCopies dlg(rows, -1, {}, nullptr);
        EXPECT_EQ(dlg.Mode(), 1);
        dlg.cbmMode->setCurrentIndex(0);
        // Setting 1 and accepting has to overwrite the stored 3 with an empty list; skipping the
        // write for an empty list would leave the old quantity in force.
        dlg.SetQty(0, 1);
        dlg.done(QDialog::Accepted);
    }
    EXPECT_EQ(cfg->ReadString("TframeAskRepCopies0", "Qtys", {}), QString()) << "a quantity back at 1 is forgotten";

    // Quoting, a foreign key field and a quantity that is not a number.
    const QString stored = QStringLiteral("\"report_id=15\x08" "3\"\x07" "\"doc_type_id=2\x08" "4\"\x07"
                                          "report_id=16\x08x\x07\"report_id=17\x08" "0\"");
    EXPECT_EQ(TfrmAskRepCopies::DecodeQtys(0, stored), (QHash<qint64, int>{{15, 3}, {17, 0}}));
    // A round trip through both functions: 18 with the quantity 1 is lost on the way, because 1 is
    // what a missing key means.
    EXPECT_EQ(TfrmAskRepCopies::DecodeQtys(0, TfrmAskRepCopies::EncodeQtys(0, {{15, 3}, {17, 0}, {18, 1}})),
              (QHash<qint64, int>{{15, 3}, {17, 0}}));
}

// The address lives in three places in turn: the edit while the box is ticked, the dialog while it
// is not, and the stored settings after the dialog is accepted.
TEST_F(BillPacks, TheMailingDialogRemembersTheTestAddress)
{
    {
        TfrmSendBillsJTParams dlg;
        dlg.chkTestSending->setChecked(true);
        EXPECT_EQ(dlg.edTestEMail->text(), QString());
        // The surrounding blanks are there to show that the address is trimmed when it is put
        // aside.
        dlg.edTestEMail->setText(QStringLiteral(" first@x.ru "));
        dlg.chkTestSending->setChecked(false);
        // Unticking empties the edit, so an address the user no longer sees in use cannot be sent
        // to by accident.
        EXPECT_EQ(dlg.edTestEMail->text(), QString());
        dlg.chkTestSending->setChecked(true);
        EXPECT_EQ(dlg.edTestEMail->text(), QStringLiteral("first@x.ru")) << "ticking again brings it back";
        dlg.edTestEMail->setText(QStringLiteral("second@x.ru"));
        dlg.show();
        // Accepting is what stores the address; the second dialog below is a new object and can
        // know it only from there.
        dlg.done(QDialog::Accepted);
    }
    TfrmSendBillsJTParams again;
    again.chkTestSending->setChecked(true);
    EXPECT_EQ(again.edTestEMail->text(), QStringLiteral("second@x.ru"));
}

TEST_F(BillPacks, ExportStoresEachDocumentsFileOnceAndLogsTheFailureInThePrivateFolder)
{
    BreakOneDocument();
    // A document name with a quote shows the log's quoting.
    Sql("update bills set bill_number = bill_number || '\"' where bill_id = 6");
    QStringList summaries, opened;
    TBillsExporter e;
    e.ShowProgress = false;
    // Stand in for the summary box and for opening the log in an outside program, neither of which
    // a test can let wait or start.
    e.ShowSummary = [&](QWidget *, const QString &T) { summaries << T; };
    e.OpenLog = [&](const QString &P) { opened << P; };
    // The broken document goes first, so the two that follow show that the export continues after
    // a failure.
    ASSERT_TRUE(e.ExportBills(nullptr, {kBrokenBill, 105, 102}));
    // Keeps the order of the request, 105 before 102, and leaves out the failed document.
    EXPECT_EQ(e.ExportedBills(), (QList<qint64>{105, 102}));
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries[0], QStringLiteral("Успешно обработано документов: 2; сформировано файлов: 2\r\nОшибок: 1"));
    // Checks the stored bytes and not only the name: a PDF file begins with "%PDF-". The aggregate
    // is ordered by bill_id, so 102 comes first here although it was exported last.
    EXPECT_EQ(Q("select string_agg(bill_id || ':' || name || ':' || pages_count || ':' || "
                "(substr(data, 1, 5) = '%PDF-'::bytea)::text, ',' order by bill_id) from bill_files"),
              "102:bill_102.pdf:1:true,105:bill_105.pdf:1:true");

    // The log: the user's own folder, ANSI text, one header and one line.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(home.path())) << opened[0].toStdString();
    // The log names clients' documents, so its folder must not be readable by the group or by
    // others.
    EXPECT_EQ(QFileInfo(QFileInfo(opened[0]).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    QFile f(opened[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // The file is written in the single-byte Cyrillic code page, so it is decoded explicitly;
    // reading it as UTF-8 would garble the Russian texts compared below.
    const QString log = QStringDecoder("windows-1251")(raw);
    // The last line ends with a line break too, which would otherwise give an empty third item.
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << log.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("BILL_ID;\"Bill Info\";\"Error Type\";\"Error Text\""));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("6;\""))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(";\"Ошибка загрузки отчёта из БД\";"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("000023\"\" Счёт"))) << "the quote of the name is doubled: " << lines[1].toStdString();

    // Again, without the broken document: the files are replaced, the old log is gone.
    summaries.clear();
    opened.clear();
    ASSERT_TRUE(e.ExportBills(nullptr, {105}));
    // Still two rows: the file of 105 replaced its earlier one, and the file of 102, which was not
    // part of this run, stayed.
    EXPECT_EQ(Q("select count(*) from bill_files"), "2");
    EXPECT_TRUE(opened.isEmpty());
    // A log left from the earlier run would report an error that this run did not have.
    EXPECT_FALSE(QFile::exists(e.LogPath()));
}

TEST_F(BillPacks, APdfAndAPreparedFileTypeGiveTwoFilesPerDocumentAndThePreparedOneReadsBack)
{
    // The exporter makes a file for each row of bill_file_types, so adding a row is enough to get
    // a second format. SetUp removes it again by its extension.
    const qint64 fp3 = std::stoll(Q("insert into bill_file_types (code, ext, description) values "
                                    "('FP3', 'fp3', 'Подготовленный отчёт') returning bill_file_type_id"));
    TBillsExporter e;
    e.ShowProgress = false;
    e.ShowSummary = [](QWidget *, const QString &) {};
    ASSERT_TRUE(e.ExportBills(nullptr, {105, 102}));
    EXPECT_EQ(e.TotalProcessCount(), 2);
    // Documents and files are counted apart: two documents in two formats give four files.
    EXPECT_EQ(e.ExportFilesCount(), 4);
    EXPECT_EQ(Q("select string_agg(name, ',' order by bill_id, name) from bill_files"),
              "bill_102.fp3,bill_102.pdf,bill_105.fp3,bill_105.pdf");
    // The stored prepared pages are the document's own, read back without its template.
    QBuffer buf;
    // The data has to be set while the buffer is closed; QBuffer ignores setData once it is open.
    buf.setData(TBillPackData::StoredFile(dm->DBConnection(), 105, fp3));
    ASSERT_TRUE(buf.open(QIODevice::ReadOnly));
    TrPreparedPages pages;
    pages.LoadFromStream(buf);
    ASSERT_EQ(pages.Count(), 1);
    const QString text = pages.Page(0).Texts().join(u' ');
    EXPECT_TRUE(text.contains(QString::fromStdString(Q("select bill_number from bills where bill_id = 105"))))
        << text.toStdString();
    // The number of the other document must not appear: each stored file is cut from its own
    // document and not from the whole pack.
    EXPECT_FALSE(text.contains(QString::fromStdString(Q("select bill_number from bills where bill_id = 102"))));
}

// Mailing first exports, then queues what was exported, and the mail sender afterwards groups the
// queued documents by client. The test looks at the result of each of these steps.
TEST_F(BillPacks, MailingQueuesOnlyExportedDocumentsAndTheTestAddressTakesEveryMail)
{
    BreakOneDocument();
    bvxtest::TMailSink sink;
    TBillsSenderJT s;
    s.ShowProgress = false;
    s.ShowSummary = [](QWidget *, const QString &) {};
    s.OpenLog = [](const QString &) {};
    s.AskSendParams = [](QWidget *, QString &Test) {
        // The blanks around the address are expected to be gone in the queue rows checked below.
        Test = QStringLiteral("  tester@operator.example ");
        return true;
    };
    ASSERT_TRUE(s.SendBillsJT(nullptr, {kBrokenBill, 105, 3, 102}));
    // Four documents were asked for, and the one whose export failed has no file to attach, so
    // three are queued.
    EXPECT_EQ(s.QueuedCount(), 3);
    EXPECT_EQ(Q("select string_agg(bill_id || ':' || state || ':' || test_mail, ',' order by bill_id) from jt_send_bills"),
              "3:queued:tester@operator.example,102:queued:tester@operator.example,105:queued:tester@operator.example");
    // The rows carry the operator who ordered the mailing, found through the login of the session.
    EXPECT_EQ(Q("select count(*) from jt_send_bills where personal_id = (select personal_id from personal where "
                "user_login = 'IVANOV')"),
              "3");
    // Until the sender has run, the documents are only queued; the sink and the SENT states below
    // are filled by this call.
    ASSERT_EQ(bvxtest::RunMailSender(sink).ExitCode, 0);
    const auto mails = sink.Mails();
    // Clients 1 (documents 3 and 102) and 2 (document 105; its broken document 6 stays out).
    ASSERT_EQ(mails.size(), 2);
    for (const auto &m : mails)
        EXPECT_EQ(m.Recipients, QStringList{QStringLiteral("tester@operator.example")});
    // In the order of the documents: client 2's 105 came first.
    EXPECT_EQ(mails[0].Files.keys(), QStringList{"bill_105.pdf"});
    EXPECT_EQ(mails[1].Files.keys(), (QStringList{"bill_102.pdf", "bill_3.pdf"}));
    EXPECT_TRUE(mails[0].Files.value("bill_105.pdf").startsWith("%PDF-"));
    // Document 6 is in the list on purpose: it would raise the count to 4 if a document that was
    // never mailed were marked as sent.
    EXPECT_EQ(Q("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) "
                "where t.code = 'SENT' and s.bill_id in (3, 6, 102, 105)"),
              "3");
}

// The parameters are asked before the export starts, so a refusal leaves no stored files, no queue
// rows and no message.
TEST_F(BillPacks, ACancelledMailingExportsAndQueuesNothing)
{
    TBillsSenderJT s;
    s.ShowProgress = false;
    s.AskSendParams = [](QWidget *, QString &) { return false; };
    EXPECT_FALSE(s.SendBillsJT(nullptr, {3, 102}));
    EXPECT_EQ(Q("select count(*) from bill_files"), "0");
    EXPECT_EQ(Q("select count(*) from jt_send_bills"), "0");
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
}

TEST_F(BillPacks, TheMailingDialogWantsATestAddressWhenTestingShot)
{
    TfrmSendBillsJTParams dlg;
    EXPECT_FALSE(dlg.edTestEMail->isEnabled());
    dlg.chkTestSending->setChecked(true);
    EXPECT_TRUE(dlg.edTestEMail->isEnabled());
    dlg.edTestEMail->setText(QStringLiteral("   "));
    // Shown first because the refusal is recognised by the dialog still being visible.
    dlg.show();
    // An address of blanks counts as none, so done() shows the message and does not close the
    // dialog, even though it was called with Accepted.
    dlg.done(QDialog::Accepted);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Укажите тестовый e-mail")});
    dlg.edTestEMail->setText(QStringLiteral(" test@x.ru "));
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, QStringLiteral("billpacks_send_params"));
    dlg.done(QDialog::Accepted);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.TestEmail(), QStringLiteral("test@x.ru"));
}

// A user's walk: November's documents of the corporate clients in the pack dialog,
// printed as one pack, exported to PDF files and mailed; the sink holds one mail per client.
TEST_F(BillPacks, AGroupsMonthIsPrintedExportedAndMailedOneMailPerClientShot)
{
    bvxtest::TMailSink sink;
    TfrmBillPack dlg;
    // Fills the dialog with the same group and month as NovemberIds uses, hence the same twenty
    // documents.
    dlg.Preload(kGroup, kNovember);
    ASSERT_EQ(dlg.Bills().size(), 20);
    dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, QStringLiteral("billpacks_pack"));

    // Starts at -1, so a hook that was never called cannot be confused with an empty pack.
    int packPages = -1;
    QStringList failed;
    dlg.ShowPack = [&](const TrPreparedPages &Pack, const QStringList &F) {
        packPages = Pack.Count();
        failed = F;
    };
    // Accepts without changing the map, which leaves one copy of each document.
    dlg.AskCopies = [](QWidget *, const QList<TBillPackRow> &, int &, QHash<qint64, int> &) { return true; };
    QStringList summaries;
    dlg.ShowExportSummary = [&](QWidget *, const QString &T) { summaries << T; };
    // Leaves the test address empty, so the mails go to the clients' own addresses, which is what
    // the recipients below are checked against.
    dlg.AskSendParams = [](QWidget *, QString &) { return true; };

    dlg.btnPrint->click();
    EXPECT_EQ(packPages, 20);
    EXPECT_TRUE(failed.isEmpty());
    dlg.btnExport->click();
    ASSERT_EQ(summaries.size(), 1) << BoxTexts().join(u';').toStdString();
    EXPECT_EQ(summaries[0], QStringLiteral("Успешно обработано документов: 20; сформировано файлов: 20"));
    EXPECT_EQ(Q("select count(*) from bill_files"), "20");
    dlg.btnSend->click();
    EXPECT_TRUE(BoxTexts().contains(QStringLiteral(
        "Задание на рассылку документов сформировано. Проверьте статус задания \"Рассылка счетов\"")))
        << BoxTexts().join(u';').toStdString();

    ASSERT_EQ(bvxtest::RunMailSender(sink).ExitCode, 0);
    const auto mails = sink.Mails();
    // Twenty documents of ten clients with two each: one mail per client carrying two files.
    ASSERT_EQ(mails.size(), 10);
    QStringList rcpts;
    for (const auto &m : mails) {
        rcpts << m.Recipients;
        EXPECT_EQ(m.Files.size(), 2);
        for (const QByteArray &pdf : m.Files)
            EXPECT_TRUE(pdf.startsWith("%PDF-"));
        EXPECT_EQ(m.Subject, QStringLiteral("Рассылка счетов"));
    }
    EXPECT_TRUE(rcpts.contains(QStringLiteral("info@romashka.ru")));
    EXPECT_TRUE(rcpts.contains(QStringLiteral("bills-5@demo-client.example")));
    // Without this, ten mails could still include two to the same client; ten different addresses
    // prove one mail for each.
    rcpts.removeDuplicates();
    EXPECT_EQ(rcpts.size(), 10);
    EXPECT_EQ(Q("select count(*) from mail_queue where process_state = 'sent'"), "10");
}

TEST_F(BillPacks, TheDirectMailingDialogSelectsTheStoredFormatInAnyWritingAndFallsBackToPdf)
{
    // The stored text may be an extension with or without the dot, in either letter case, or the
    // description shown in the list. What matches nothing, such as "zzz", selects PDF.
    const struct
    {
        const char *Stored;
        const char *Shown;
    } cases[] = {{"pdf", "Файл PDF"},      {".PDF", "Файл PDF"},  {"файл pdf", "Файл PDF"},
                 {"xlsx", "Книга Excel (XLSX)"}, {".CSV", "Файл CSV"}, {"zzz", "Файл PDF"}};
    for (const auto &c : cases) {
        // The old row is deleted first because the loop stores the same parameter again and again;
        // the dialog made after it must find a single value.
        Sql("delete from global_params where param_code = 'bill_send_mail_format'; "
            "insert into global_params (param_code, value) values ('bill_send_mail_format', '" + std::string(c.Stored) + "')");
        TfrmSendBillParams dlg;
        dlg.show();
        EXPECT_EQ(dlg.cmbExport->currentText().toStdString(), c.Shown) << c.Stored;
        // Stops here on null, since the next check reads through the pointer.
        ASSERT_NE(dlg.GetExportFilter(), nullptr);
        EXPECT_EQ(dlg.GetExportFilter()->Description.toStdString(), c.Shown);
    }
}

TEST_F(BillPacks, TheDirectMailingDialogShowsTheParametersNamesValuesAndTheUsersOwnAddressShot)
{
    Sql("update parameter_types set remark = 'Тема письма; макросы %client%' where param_code = 'bill_send_mail_header'");
    // Stores both ways of splitting at once, though the dialog lets only one be ticked, and a text
    // whose %n% stands for a line break.
    Sql("insert into global_params (param_code, value) values "
        "('bill_send_mail_text', 'Счета во вложении.%n%С уважением, Демо-Телеком'), "
        "('bills_send_mail_separate_packs', '1'), ('bills_send_mail_separate_files', '1'), "
        "('reply_to_email', 'billing@demo-telecom.example')");
    {
        TfrmSendBillParams dlg;
        dlg.show();
        QApplication::processEvents();
        // A type with a remark names the row and hints the remark; one without hints its name.
        EXPECT_EQ(dlg.lblHeader->text(), QStringLiteral("Заголовок для e-mail:"));
        EXPECT_EQ(dlg.lblHeader->toolTip(), QStringLiteral("Тема письма; макросы %client%"));
        EXPECT_EQ(dlg.lblReply->toolTip(), QStringLiteral("E-Mail обратного адреса"));
        EXPECT_EQ(dlg.chkSeparatePacks->text(), QStringLiteral("Разбивать по комплектам"));
        // No file name was stored by this test, so this is the value the dialog falls back on.
        EXPECT_EQ(dlg.edFileName->text(), QStringLiteral("bills"));
        EXPECT_EQ(dlg.edHeader->text(), QStringLiteral("Рассылка счетов"));
        // The marker %n% has become a real line break in the editor.
        EXPECT_EQ(dlg.edText->toPlainText(), QStringLiteral("Счета во вложении.\nС уважением, Демо-Телеком"));
        EXPECT_EQ(dlg.edReply->text(), QStringLiteral("billing@demo-telecom.example"));
        EXPECT_TRUE(dlg.edCopy->text().isEmpty());
        // Both splits stored: the later row only; ticking the other clears it.
        EXPECT_FALSE(dlg.chkSeparatePacks->isChecked());
        EXPECT_TRUE(dlg.chkSeparateFiles->isChecked());
        dlg.chkSeparatePacks->setChecked(true);
        EXPECT_FALSE(dlg.chkSeparateFiles->isChecked());
        EXPECT_FALSE(dlg.edTestEMail->isEnabled());
        bvxtest::SaveShot(&dlg, QStringLiteral("billpacks_send_bill_params"));
    }
    // The user's own address as reply and copy, when the operator wants it so.
    const QString own = QStringLiteral("operator@demo-telecom.example");
    CurrentConnection()->UserInfo()->Mail = own;
    // The billing address stored above is still there, so the checks below also show that the
    // user's own address takes precedence over it as the reply.
    Sql("insert into global_params (param_code, value) values ('bill_send_mail_reply_user_mail', '1')");
    TfrmSendBillParams dlg;
    dlg.show();
    EXPECT_EQ(dlg.edReply->text(), own);
    EXPECT_EQ(dlg.edCopy->text(), own);
}

// The first tick offers the reply address; after that, the address the user typed is kept through
// unticking and into the next dialog.
TEST_F(BillPacks, TheDirectMailingDialogsTestAddressDefaultsToTheReplyAndIsKeptWhenCleared)
{
    Sql("insert into global_params (param_code, value) values ('reply_to_email', 'billing@demo-telecom.example')");
    {
        TfrmSendBillParams dlg;
        dlg.show();
        dlg.chkTestSending->click();
        EXPECT_TRUE(dlg.edTestEMail->isEnabled());
        EXPECT_EQ(dlg.edTestEMail->text(), QStringLiteral("billing@demo-telecom.example"));
        // A blank test address keeps the dialog open.
        dlg.edTestEMail->setText(QStringLiteral("  "));
        // The box is ticked with a blank address, so accept() refuses and the dialog stays usable
        // for the steps that follow.
        dlg.accept();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(BoxTexts().contains(QStringLiteral("Укажите тестовый e-mail")));
        dlg.edTestEMail->setText(QStringLiteral("tester@demo.example"));
        dlg.chkTestSending->click();
        EXPECT_TRUE(dlg.edTestEMail->text().isEmpty());
        // TestEmail() must be empty along with the edit, since a non-empty value would send real
        // mailings to the test address.
        EXPECT_TRUE(dlg.TestEmail().isEmpty());
        dlg.chkTestSending->click();
        EXPECT_EQ(dlg.edTestEMail->text(), QStringLiteral("tester@demo.example"));
        dlg.edTestEMail->setText(QStringLiteral(" second@demo.example "));
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.TestEmail(), QStringLiteral("second@demo.example"));
    }
    TfrmSendBillParams again;
    again.show();
    again.chkTestSending->click();
    // The remembered address wins over the reply address, which is still stored and would be
    // offered if nothing were remembered.
    EXPECT_EQ(again.edTestEMail->text(), QStringLiteral("second@demo.example"));
}

TEST_F(BillPacks, TheListingMailDialogWantsAnExplicitAddressAndRemembersTheLastChoiceShot)
{
    // The last choices are kept for the whole process, so they are cleared to make the first
    // dialog start from its defaults.
    TfrmEmailParams::ResetRemembered();
    // Saves the clock and fixes it, so that the date and time offered by the dialog can be
    // compared exactly. It is restored at the end, because it is shared by the whole process.
    const auto oldNow = TfrmEmailParams::ServerNow();
    TfrmEmailParams::ServerNow() = [] { return QDateTime(QDate(2026, 12, 28), QTime(9, 41, 17)); };
    {
        TfrmEmailParams dlg;
        // Set before show(), from which point the list is expected to display the matching item;
        // the code is read back unchanged after accept().
        dlg._Period = QStringLiteral("WW");
        dlg.show();
        EXPECT_EQ(dlg.cbPeriod->currentText(), QStringLiteral("Еженедельно"));
        EXPECT_EQ(dlg.edDate->date(), QDate(2026, 12, 28));
        EXPECT_TRUE(dlg.rbFromGroups->isChecked());
        EXPECT_FALSE(dlg.edEmail->isEnabled());
        bvxtest::SaveShot(&dlg, QStringLiteral("billpacks_email_params"));
        // Explicit without an address: refused.
        dlg.rbExplicit->setChecked(true);
        EXPECT_TRUE(dlg.edEmail->isEnabled());
        dlg.accept();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(BoxTexts().contains(QStringLiteral("Укажите адрес E-mail")));
        dlg.edEmail->setText(QStringLiteral(" list@demo.example "));
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg._Period, QStringLiteral("WW"));
        EXPECT_EQ(dlg._Email, QStringLiteral("list@demo.example"));
        // The start time is kept to the minute: the clock said 9:41:17 and the result is 9:41:00.
        EXPECT_EQ(dlg._StartTime, QDateTime(QDate(2026, 12, 28), QTime(9, 41)));
    }
    {
        // Nothing given: the last period, address and choice; from the groups an empty address is fine.
        TfrmEmailParams dlg;
        dlg.show();
        EXPECT_EQ(dlg.cbPeriod->currentText(), QStringLiteral("Еженедельно"));
        EXPECT_EQ(dlg.edEmail->text(), QStringLiteral("list@demo.example"));
        EXPECT_TRUE(dlg.rbExplicit->isChecked());
        dlg.rbFromGroups->setChecked(true);
        dlg.edEmail->clear();
        // The one-off period has no code of its own, so choosing it gives an empty _Period.
        dlg.cbPeriod->setCurrentIndex(dlg.cbPeriod->findText(QStringLiteral("Разовая")));
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(dlg._Email.isEmpty());
        EXPECT_TRUE(dlg._Period.isEmpty());
    }
    TfrmEmailParams::ServerNow() = oldNow;
}
