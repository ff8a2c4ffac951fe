// Imported document files in bxBill over the demo database as the demo operator: a partner's file
// loaded through the import dialog with its method (refused without one), the window of files
// positioned on it, the file processed into documents, a failed line marked and the file then
// complete, a line's processing taken back; the menu item follows the view right. Shots of the
// dialog and the window with its lines.
#include "data_module.h"
#include "main_window.h"

#include "docoutput/bill_imports_screens.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using bvxtest::scalar;
using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Runs the bill import dialog and the imported files window against a real test database. Two
// connections are at work: the widgets go through the data module in dm, while c seeds rows and
// reads results back, so a check through c sees only what the module has committed. SetUp empties
// the import tables, adds a client with a contract, service group and account, then connects the
// module and diverts message boxes into a recorded list. TearDown undoes this in reverse order,
// and the tests between share the client id and the temporary folder for input files.
class BillImportsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && files.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // Saved templates are cleared as well as files, because the first test stores one and
        // TearDown removes only files.
        bvxtest::exec(c.get(), "delete from imp_bill_files; delete from import_templates where table_name = 'imp_bill_file_lines'");
        // The new id is kept as text because it is only ever joined into later SQL strings. The
        // code IMP-G is what the imported lines use to name this client.
        client = scalar(c.get(), "insert into clients (name, code) values ('ООО «Партнёр-Импорт»', 'IMP-G') returning client_id");
        const std::string contract = scalar(c.get(), "insert into client_contracts (client_id, ident) values (" + client +
                                                         ", 'Д-Г') returning contract_id");
        // The id is computed here as the highest one plus 1; coalesce makes it 1 on an empty
        // table, where max alone would give null.
        scalar(c.get(), "insert into service_groups (service_group_id, contract_id, name) values ((select coalesce(max("
                        "service_group_id), 0) + 1 from service_groups), " + contract + ", 'Партнёр') returning service_group_id");
        scalar(c.get(), "insert into accounts (client_id, contract_id, name, currency) values (" + client + ", " + contract +
                            ", 'Расчёты с партнёром', 'RUB') returning account_id");
        RegisterDocumentsClasses();
        dm = std::make_unique<OperatorDM>();
        // DM only borrows the module that dm owns, so TearDown has to clear it once dm is reset.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // These three hold static state that outlives a fixture, so values read in an earlier test
        // must not carry over to the new connection.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        TbvxPermissions::Reset();
        // With the handler replaced, a message box is recorded in seen and answered from answer,
        // so no test waits for a click. The list is static too and is emptied for each test.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = mrOk;
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        // Windows still open are closed, and their pending events handled, while the data module
        // they may use still exists.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QApplication::processEvents();
        // dm is empty when SetUp stopped at its first assertion, since TearDown runs even then.
        if (dm) {
            // A test that failed midway can leave a transaction open; it is rolled back before the
            // connection is freed.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        DM = nullptr;
        FreeGlobalConfig();
        bvxtest::exec(c.get(), "delete from imp_bill_files");
    }
    QString Sql(const std::string &ASql) { return QString::fromStdString(scalar(c.get(), ASql)); }
    // Ticks a field for import and names its source column. The table row is the field's index in
    // MappingOrder, so an unknown field gives -1 and stops here. That assertion leaves only this
    // helper; the calling test goes on.
    static void Map(TfrmImportBillFile &d, const QString &AField, const QString &AFileField)
    {
        const QStringList order = d.MappingOrder();
        const int row = int(order.indexOf(AField));
        ASSERT_GE(row, 0) << AField.toStdString();
        d.frameFields->item(row, TfrmImportData::colImport)->setCheckState(Qt::Checked);
        d.frameFields->item(row, TfrmImportData::colFileField)->setText(AFileField);
    }

    QTemporaryDir home, files;
    bvxtest::PGconnPtr c;
    std::string client;
    std::unique_ptr<OperatorDM> dm;
    TMessageBoxHandler oldHandler;
};

} // namespace

TEST_F(BillImportsUi, APartnersFileIsLoadedProcessedAndTakenBackLineByLineShot)
{
    TfrmMain window;
    EXPECT_TRUE(window.acImportBills->isVisible());

    const QString path = files.filePath(QStringLiteral("partner_11.csv"));
    {
        // The inner block closes the file, which flushes it to disk before the dialog opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first two lines share client, contract and number П-11, so they should form one
        // bill. The third names a client code that does not exist and is there to fail in
        // processing.
        f.write(QStringLiteral("IMP-G;Д-Г;П-11;Связь;118.00;18.00\r\n"
                               "IMP-G;Д-Г;П-11;Аренда канала;59.00;9.00\r\n"
                               "NO-SUCH;Д-Г;П-12;Связь;10.00;0\r\n")
                    .toUtf8());
    }
    // Set by the dialog's callback and kept outside its block, because the window is positioned on
    // this id after the dialog is gone.
    qint64 shown = 0;
    {
        TfrmImportBillFile d(&window);
        d.ShowFile = [&](qint64 AId) { shown = AId; };
        d.show();
        QApplication::processEvents();
        // The charset must match the toUtf8 above. The file has no heading or closing line, so
        // both skip options are turned off to keep all three lines.
        d.cmbCharset->setCurrentIndex(int(TFileCharset::fcUTF8));
        d.chkSkipFirstLines->setChecked(false);
        d.chkSkipLastLines->setChecked(false);
        d.SetFileName(path);
        // "#1" stands for the first column of the file, and so on up to "#6", as there is no
        // heading to take names from.
        Map(d, QStringLiteral("client_code"), QStringLiteral("#1"));
        Map(d, QStringLiteral("contract_name"), QStringLiteral("#2"));
        Map(d, QStringLiteral("bill_number"), QStringLiteral("#3"));
        Map(d, QStringLiteral("service_name"), QStringLiteral("#4"));
        Map(d, QStringLiteral("total_summ"), QStringLiteral("#5"));
        Map(d, QStringLiteral("vat_summ"), QStringLiteral("#6"));
        // Without a method nothing is loaded.
        EXPECT_FALSE(d.RunImport(false));
        EXPECT_EQ(Sql("select count(*) from imp_bill_files"), QStringLiteral("0"));
        QStringList texts;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            texts << r.Text;
        EXPECT_TRUE(texts.join(u'\n').contains(QStringLiteral("Укажите \"Метод\""))) << texts.join(u'\n').toStdString();
        ASSERT_GT(d.cbCode->count(), 1);
        // The id is looked up by code, so the test does not depend on how the database numbered
        // its methods.
        d.SetMethod(std::stoll(scalar(c.get(), "select imp_bill_code_id from imp_bill_codes where code = 'STD'")));
        // The method goes with the template.
        d.SaveTemplate(QStringLiteral("Партнёр"));
        bvxtest::SaveShot(&d, QStringLiteral("bxbill_import_bill_file"));
        ASSERT_TRUE(d.RunImport(false));
        EXPECT_GT(d.FileId(), 0);
        EXPECT_EQ(shown, d.FileId());
        // A second dialog has no method chosen by the test, so a match after applying the template
        // shows that the method was stored with it.
        TfrmImportBillFile again(&window);
        again.show();
        QApplication::processEvents();
        again.SetTemplate(QStringLiteral("Партнёр"));
        again.ApplySelectedTemplate();
        EXPECT_EQ(again.Method(), d.Method());
    }
    // The brackets matter: || binds tighter than =, so without them the whole joined text would be
    // compared with the blank state. The blank means not yet processed.
    EXPECT_EQ(Sql("select file_name || ' ' || cnt || ' ' || (process_state = ' ') from imp_bill_files"),
              QStringLiteral("partner_11.csv 3 true"));

    TframeImportBillFiles frame;
    frame.resize(1100, 620);
    frame.show();
    frame.Reload();
    ASSERT_TRUE(frame.GoToFile(shown));
    frame.acShowLines->setChecked(true);
    ASSERT_EQ(frame.tvLines->topLevelItemCount(), 3);
    ASSERT_TRUE(frame.acProcess->isEnabled());
    frame.ProcessFile();
    // The file is made current again after processing, because the next check reads currentItem.
    ASSERT_TRUE(frame.GoToFile(shown));
    // The three counts add up to the file's lines: 2 + 0 + 1 = 3.
    EXPECT_EQ(frame.tvFiles->currentItem()->text(0), QStringLiteral("Обработано строк: 2, пропущено: 0, с ошибками: 1"));
    EXPECT_EQ(frame.tvLines->topLevelItem(2)->text(0), QStringLiteral("Клиент не найден"));
    EXPECT_EQ(frame.tvLines->topLevelItem(0)->text(2), QStringLiteral("ООО «Партнёр-Импорт»"));
    // One bill holds both good lines: 118.00 + 59.00 = 177.00, with VAT 18.00 + 9.00 = 27.00.
    EXPECT_EQ(Sql("select total_sum || ' ' || nds_sum from bills where client_id = " + client), QStringLiteral("177.00 27.00"));

    // The failed line: it cannot be taken back (nothing was made), only marked; then the file is done.
    frame.tvLines->clearSelection();
    frame.tvLines->topLevelItem(2)->setSelected(true);
    EXPECT_TRUE(frame.acMarkToSkip->isEnabled());
    EXPECT_FALSE(frame.acUnmarkToSkip->isEnabled());
    frame.acMarkToSkip->trigger();
    // The marked line gets '.', and with the other two already processed nothing is left to do, so
    // the file turns to 'X' and can no longer be processed.
    EXPECT_EQ(frame.Lines()[2].State, QChar(u'.'));
    EXPECT_EQ(frame.Current()->State, QChar(u'X'));
    EXPECT_FALSE(frame.acProcess->isEnabled());
    QApplication::processEvents();
    bvxtest::SaveShot(&frame, QStringLiteral("bxbill_import_bill_files"));

    // One line of the document taken back; "Скрыть успешные" then shows the two lines left to do.
    frame.tvLines->clearSelection();
    frame.tvLines->topLevelItem(1)->setSelected(true);
    EXPECT_FALSE(frame.acMarkToSkip->isEnabled());
    frame.acCancelProcessLine->trigger();
    // Only the second line's 59.00 leaves the bill: 177.00 - 59.00 = 118.00. The bill itself
    // stays, with the first line in it.
    EXPECT_EQ(Sql("select total_sum from bills where client_id = " + client), QStringLiteral("118.00"));
    frame.acHideProcessed->setChecked(true);
    frame.ReloadLines();
    EXPECT_EQ(frame.tvLines->topLevelItemCount(), 2);

    // Deleting asks first; Cancel keeps the file.
    frame.tvLines->clearSelection();
    frame.Confirm = [](const QString &AText) {
        EXPECT_EQ(AText, QStringLiteral("Обработка файла будет отменена и файл будет удалён.\n\nПродолжить?"));
        return false;
    };
    frame.FileAction(TBillImports::TFileAction::Delete);
    EXPECT_EQ(Sql("select count(*) from imp_bill_files"), QStringLiteral("1"));
    frame.Confirm = [](const QString &) { return true; };
    frame.FileAction(TBillImports::TFileAction::Delete);
    EXPECT_EQ(Sql("select count(*) from imp_bill_files"), QStringLiteral("0"));
    // Deleting the file also removed the bill that still held its first line.
    EXPECT_EQ(Sql("select count(*) from bills where client_id = " + client), QStringLiteral("0"));
}

// Two users on the same files: the file another user removed meanwhile is refused alone and
// listed by its name with the database's message; the other selected file is deleted all the same.
TEST_F(BillImportsUi, AFileRefusedInARunIsListedAndTheOthersAreDone)
{
    TbuDBConnection *db = dm->DBConnection();
    const qint64 method = std::stoll(scalar(c.get(), "select imp_bill_code_id from imp_bill_codes where code = 'STD'"));
    // Adds a one-line file directly, without the dialog. The file name doubles as the bill number,
    // so the two files never share a bill.
    const auto file = [&](const QString &AName) {
        return TBillImports::AddFile(db, method, AName, {},
                                     {QVariantMap{{QStringLiteral("file_line_no"), 1},
                                                  {QStringLiteral("client_code"), QStringLiteral("IMP-G")},
                                                  {QStringLiteral("contract_name"), QStringLiteral("Д-Г")},
                                                  {QStringLiteral("bill_number"), AName},
                                                  {QStringLiteral("service_name"), QStringLiteral("Связь")},
                                                  {QStringLiteral("total_summ"), QStringLiteral("12.00")},
                                                  {QStringLiteral("vat_summ"), QStringLiteral("2.00")}}});
    };
    const qint64 gone = file(QStringLiteral("gone.csv")), kept = file(QStringLiteral("kept.csv"));
    TframeImportBillFiles frame;
    frame.show();
    frame.Reload();
    ASSERT_EQ(frame.tvFiles->topLevelItemCount(), 2);
    // Both rows are selected before the other connection deletes one, so the window still holds an
    // id that no longer exists.
    frame.tvFiles->selectAll();
    // This goes through c, which plays the second user; the lines are deleted ahead of the file
    // they belong to.
    bvxtest::exec(c.get(), "delete from imp_bill_file_lines where imp_bill_file_id = " + std::to_string(gone) +
                               "; delete from imp_bill_files where imp_bill_file_id = " + std::to_string(gone));
    QString errors;
    frame.ShowErrors = [&](const QString &AText) { errors = AText; };
    frame.Confirm = [](const QString &) { return true; };
    frame.FileAction(TBillImports::TFileAction::Delete);
    // Only the start is compared exactly, as the database's own message follows the file name.
    EXPECT_TRUE(errors.startsWith(QStringLiteral("Не выполнено: 1 из 2\n\nФайл \"gone.csv\": "))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("не найден"))) << errors.toStdString();
    EXPECT_EQ(Sql("select count(*) from imp_bill_files where imp_bill_file_id = " + std::to_string(kept)), QStringLiteral("0"));
    // The test does not call Reload here, so FileAction itself must have refreshed the list,
    // dropping the refused file's stale row too.
    EXPECT_EQ(frame.tvFiles->topLevelItemCount(), 0);
    // The refused file must not leave its transaction open on the connection the window goes on
    // using.
    EXPECT_FALSE(db->InTransaction());
}
