// Payment files in bxPos as the demo operator: the demo bank file imported through the import
// window with its template (98 lines booked, 2 unmatched), one unmatched line assigned by hand
// onto an account, the other kept as an unidentified payment, then registry 4.1 exported from
// its dialog and compared with its golden file; pictures of the import window, the files with
// their lines, the unidentified payments and the registry dialog.
#include "payment_files_fixture.h"

namespace {

using namespace bvxposfiles;

// The stages build on one another and on one file: the counts need the automatic processing, the
// rows chosen by number need the filter set before them, and the registry needs the payment that
// the linking by hand puts onto the account made first.
TEST_F(PosPaymentFiles, TheDemoBankFileIsImportedSettledAndRegistry41Exported)
{
    // An account for the bank's registry, onto which the operator will put an unmatched line.
    const std::string client = scalar(c.get(), "insert into clients (name) values ('Реестров Пётр') returning client_id");
    exec(c.get(), "insert into client_params (client_id, param_code, value) values (" + client +
                  ", 'A_SERVICE', 'г. Москва, ул. Тверская, 7, кв. 1')");
    const std::string account = scalar(c.get(), "insert into accounts (client_id, account_cat, name, remark, currency, create_dt) "
                                                "values (" + client + ", 'S', 'ЛС-777001', 'E0777001', 'RUB', "
                                                "timestamp '2026-12-01') returning account_id");
    // The smallest existing group is taken, so the test needs no fixed group id. The service is in
    // roubles like the account it is tied to, and both ids are kept as text to be joined into the
    // next statements.
    const std::string service = scalar(c.get(), "insert into services (service_group_id, service_type_id, currency) "
                                                "select min(service_group_id), 201, 'RUB' from service_groups returning service_id");
    exec(c.get(), "insert into accounts_services (service_id, account_id) values (" + service + ", " + account + ")");

    TfrmMain main;
    // The actions are found by object name. Nothing is triggered here; it is enough that the main
    // window has both commands.
    QAction *importAction = main.findChild<QAction *>(QStringLiteral("acImportPayments"));
    ASSERT_TRUE(importAction);
    ASSERT_TRUE(main.findChild<QAction *>(QStringLiteral("acR4_1")));

    // The fixture hands over a window with the demo template already applied, which is why the
    // payment code is set before anything has been chosen.
    auto w = ImportWindow();
    EXPECT_EQ(w->PaymentCode(), QStringLiteral("BK")); // from the template
    // Saved under a new name, the template keeps the demo one's mapping.
    w->SaveTemplate(QStringLiteral("Копия выписки"));
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
    // The number of checked fields of the copy is compared with that of the original, not with a
    // constant, so the check survives a change of the demo template.
    EXPECT_EQ(scalar(c.get(), "select count(*) from import_template_fields f join import_templates t using (import_template_id) "
                              "where t.template_name = 'Копия выписки' and f.is_checked = 1"),
              scalar(c.get(), "select count(*) from import_template_fields f join import_templates t using (import_template_id) "
                              "where t.template_name = 'Выписка банка (CSV)' and f.is_checked = 1"));
    // Without automatic processing the lines would only be stored, and the split into 98 booked
    // and 2 unmatched below would not come about.
    w->chkAutoProcess->setChecked(true);
    const qint64 file = Import(*w);
    // Import() gives the new file's id, or 0 when the import is refused. The last box's text is
    // added to the failure, after a test for an empty list, on which last() may not be called.
    ASSERT_GT(file, 0) << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.last().Text.toStdString());
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Импортировано 100 записей"));

    TframePaymentFiles files;
    files.Refresh();
    ASSERT_TRUE(files.GoToPaymentFile(file));
    // Column 4 counts the file's lines and column 5 those still open. The second figure is
    // followed below until it reaches 0.
    EXPECT_EQ(files.grid->item(0, 4)->text(), QStringLiteral("100"));
    EXPECT_EQ(files.grid->item(0, 5)->text(), QStringLiteral("2"));
    auto *lines = files.framePaymentFileLines;
    lines->acHideProcessed->setChecked(false);
    ASSERT_EQ(lines->Lines().size(), 100);
    // Grouped by state: the two unmatched lines under their heading first, then the 98 booked.
    ASSERT_EQ(lines->grid->rowCount(), 102);
    // A heading is a row of its own, so 100 lines in two states make 102 rows: heading 0, the
    // unmatched lines in 1 and 2, heading 3, and the booked lines from 4 to 101.
    EXPECT_TRUE(lines->IsHeadingRow(0));
    EXPECT_EQ(lines->grid->item(0, 0)->text(), QStringLiteral("Клиент не найден"));
    // The heading's cell spans the whole width.
    EXPECT_EQ(lines->grid->columnSpan(0, 0), lines->grid->columnCount());
    EXPECT_TRUE(lines->IsHeadingRow(3));
    EXPECT_EQ(lines->grid->item(3, 0)->text(), QStringLiteral("Успешно обработан"));
    int booked = 0;
    // A heading has the same text in column 0 as the lines below it. Without the IsHeadingRow()
    // test the count would be 99 instead of 98.
    for (int i = 0; i < lines->grid->rowCount(); ++i)
        booked += !lines->IsHeadingRow(i) && lines->grid->item(i, 0)->text() == QStringLiteral("Успешно обработан");
    EXPECT_EQ(booked, 98);
    // A heading chooses no line.
    lines->grid->selectRow(3);
    // A selected heading must give no line to the commands; otherwise linking would be offered
    // with nothing to link.
    EXPECT_TRUE(lines->SelectedLines().isEmpty());
    EXPECT_FALSE(lines->acLink->isEnabled());
    // A line booked by the import has the state "x" in lower case. One linked by hand gets a
    // capital "X", as the test of the link dialog reads from the table.
    const auto firstBooked = std::find_if(lines->Lines().cbegin(), lines->Lines().cend(),
                                          [](const auto &l) { return l.State == QStringLiteral("x"); });
    ASSERT_NE(firstBooked, lines->Lines().cend());
    // The id is copied out, because the iterator belongs to the frame's list, which the filter
    // switched next may fill again.
    const qint64 bookedLine = firstBooked->LineId;
    lines->acHideProcessed->setChecked(true);
    // One heading and the two unmatched lines are left, so the first line is in row 1.
    ASSERT_EQ(lines->grid->rowCount(), 3);
    EXPECT_EQ(lines->grid->item(1, 5)->text(), QStringLiteral("ЛС-999037"));
    EXPECT_EQ(lines->grid->item(1, 0)->text(), QStringLiteral("Клиент не найден"));
    // A jump to a booked line shows the processed lines again.
    ASSERT_TRUE(files.GoToPaymentFileLine(bookedLine));
    EXPECT_FALSE(lines->acHideProcessed->isChecked());
    ASSERT_EQ(lines->SelectedLines().size(), 1);
    EXPECT_EQ(lines->SelectedLines().first().LineId, bookedLine);
    // An id that no line has is answered with false.
    EXPECT_FALSE(files.GoToPaymentFileLine(-1));
    // The jump had switched the filter off. It is set again so that rows 1 and 2 are once more the
    // unmatched lines the next steps choose by number.
    lines->acHideProcessed->setChecked(true);

    // By hand onto the registry's account; the other one kept as an unidentified payment.
    lines->grid->selectRow(1);
    EXPECT_TRUE(lines->acLink->isEnabled());
    // LinkCurrent() books the selected line onto the given account without the dialog. The line
    // then leaves the filtered grid, 3 rows become 2, and the other unmatched line moves up to row
    // 1.
    lines->LinkCurrent(std::stoll(account));
    ASSERT_EQ(lines->grid->rowCount(), 2);
    lines->grid->selectRow(1);
    lines->acKeepUnknown->click();
    // With the last open line gone its heading goes too, so the grid is empty and not left with
    // one row.
    EXPECT_EQ(lines->grid->rowCount(), 0);
    // A line kept as an unidentified payment counts as settled, so the file has no open lines
    // left.
    EXPECT_EQ(files.grid->item(files.grid->currentRow(), 5)->text(), QStringLiteral("0"));
    // The account was new, so its balance is exactly the sum of the one line booked onto it.
    EXPECT_EQ(scalar(c.get(), "select balance from accounts where account_id = " + account), "418.25");

    // The files' period comes back in the next window.
    {
        TframePaymentFiles other;
        other.edFrom->setDate(QDate(2026, 11, 15));
        other.edTo->setDate(QDate(2026, 12, 20));
    }
    {
        TframePaymentFiles next;
        EXPECT_EQ(next.edFrom->date(), QDate(2026, 11, 15));
        EXPECT_EQ(next.edTo->date(), QDate(2026, 12, 20));
    }

    TframeUnknownPaymentDocs unknown;
    // The kept payment is looked for over a wide period, whose end lies a day ahead so that
    // today's entries are inside it.
    unknown.edFrom->setDate(QDate(2026, 12, 1));
    unknown.edTo->setDate(QDate::currentDate().addDays(1));
    unknown.Refresh();
    bool kept = false;
    // The payment's id is not known here, so it is recognised by its sum together with the account
    // number the bank gave, which has been kept in the payment's name.
    for (const auto &p : unknown.Payments())
        kept = kept || (p.Sum == QStringLiteral("737.25") && p.Name.contains(QStringLiteral("ЛС-999081")));
    EXPECT_TRUE(kept);

    // Registry 4.1 from its dialog.
    QTemporaryDir out;
    TfrmExportReestr reestr(nullptr, nullptr, TBankRegistries::TKind::Reestr41);
    EXPECT_EQ(reestr.dtBegin->date(), QDate(2000, 1, 1)); // never exported before
    // The proposed start is replaced by 1 December 2026, the day the account was opened, so that
    // the export covers the period the golden file was made for.
    reestr.dtBegin->setDate(QDate(2026, 12, 1));
    reestr.eFilePath->setText(out.filePath(QStringLiteral("r4_1.txt")));
    EXPECT_EQ(reestr.Export(), 1);
    // Both files are opened without the text flag, so the comparison is byte for byte and includes
    // the line ends.
    QFile got(out.filePath(QStringLiteral("r4_1.txt"))), golden(QStringLiteral(BVX_TEST_DIR "/golden_reestr_4_1_demo.txt"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    QByteArray expected = golden.readAll();
    // The day is asked of the database and not of this machine, whose clock or time zone may
    // already be on another date.
    const QDate today = QDate::fromString(QString::fromStdString(scalar(c.get(), "select to_char(current_date, 'YYYY-MM-DD')")),
                                          Qt::ISODate);
    // The golden file holds zeros where the export writes the current date. Only that place is
    // filled in; each other byte must agree as it stands.
    expected.replace("#NOTE 00.00.0000", "#NOTE " + today.toString(QStringLiteral("dd.MM.yyyy")).toLatin1());
    EXPECT_EQ(got.readAll(), expected);
    TfrmExportReestr again(nullptr, nullptr, TBankRegistries::TKind::Reestr41);
    EXPECT_EQ(again.dtBegin->date(), today); // the last export proposes its time
}

// When the payment code names an upload procedure, the window hands over the file's body instead
// of the lines it would read itself. The file therefore ends up with exactly what the procedure
// makes of it.
TEST_F(PosPaymentFiles, ASystemWithAnUploadProcedureTakesTheWholeFile)
{
    // The inout parameter brings the new file's id back to the window. This procedure registers
    // the file with an empty list of lines and the body's md5, and being "security definer" it
    // runs with its owner's rights, so the caller needs only the right to execute it.
    exec(c.get(), "create procedure import_payments.demo_whole(inout a_file_id bigint, a_payment_code varchar, "
                  "a_file_name varchar, a_file_body bytea) language plpgsql security definer as $$ begin "
                  "a_file_id := import_payments.import_file(a_payment_code, a_file_name, null, md5(a_file_body), '[]'); end $$");
    exec(c.get(), "grant execute on procedure import_payments.demo_whole(bigint, varchar, varchar, bytea) to brovix_staff");
    // The procedure is chosen per payment code. It is set before the window is created, so the
    // window can find it when it reads the codes.
    exec(c.get(), "update payment_codes set up_method = 'import_payments.demo_whole' where payment_code = 'BK'");
    auto w = ImportWindow();
    const qint64 file = Import(*w);
    EXPECT_GT(file, 0);
    EXPECT_TRUE(w->Uploaded());
    // A count of 0 shows that the window added no lines of its own to those of the procedure,
    // although the demo file has a hundred.
    EXPECT_EQ(scalar(c.get(), "select name || ':' || rec_count from payment_files where payment_file_id = " + std::to_string(file)),
              "bank_payments_2026-12.csv:0");
}

// Three windows follow one another. The first imports and stores its choices, the second changes
// them but is refused, and the third must still show those of the first.
TEST_F(PosPaymentFiles, TheImportWindowKeepsIdentifierDigitsAndItsChoicesOnlyAfterAnImport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bank_9000.csv"));
    {
        // The block closes the file, and so writes it out in full, before the import opens it by
        // its path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first payer's INN has a hyphen and blanks between its digits, the second has a word
        // with no digit at all. These are the two ways the identifier is cleaned.
        f.write(ToAnsi(QStringLiteral("Номер;Дата;Сумма;Лицевой счёт;Плательщик;ИНН;Назначение платежа\r\n"
                                      "9001;02.12.2026;10,00;ЛС-000000;Иванов;77-01 234 567;проба\r\n"
                                      "9002;03.12.2026;11,50;ЛС-000001;Петров;нет;проба\r\n")));
    }
    // The database may hold files already, so the later checks count from this number and not from
    // zero.
    const std::string filesBefore = scalar(c.get(), "select count(*) from payment_files");
    qint64 file = 0;
    {
        auto w = ImportWindow();
        w->SetFileName(path);
        // The third page builds the preview. The file has three lines, but the first is the
        // header, so two rows are expected.
        w->PageControl->setCurrentIndex(2);
        QApplication::processEvents();
        EXPECT_EQ(w->framePreview->rowCount(), 2);
        // The preview makes no file.
        EXPECT_EQ(scalar(c.get(), "select count(*) from payment_files"), filesBefore);
        w->chkGoToFile->setChecked(true);
        file = Import(*w);
        ASSERT_GT(file, 0) << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.last().Text.toStdString());
        // The noun follows the number: "2 записи" here, "100 записей" for the demo file.
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Импортировано 2 записи"));
    }
    // INN keeps its digits; a cell without any leaves it empty. The header counts the lines read.
    EXPECT_EQ(scalar(c.get(), "select string_agg(coalesce(inn, '-') || ' ' || summ, ',' order by file_line_no) "
                              "from payment_file_lines where payment_file_id = " + std::to_string(file)),
              "7701234567 10.00,- 11.50");
    // The header row is not counted as a record, and the name is stored without its folder.
    EXPECT_EQ(scalar(c.get(), "select payment_code || ':' || rec_count || ':' || name from payment_files "
                              "where payment_file_id = " + std::to_string(file)),
              "BK:2:bank_9000.csv");
    {
        // The last import's system and choices come back.
        TfrmImportPayments next;
        next.show();
        QApplication::processEvents();
        EXPECT_EQ(next.PaymentCode(), QStringLiteral("BK"));
        EXPECT_TRUE(next.chkGoToFile->isChecked());
        // Automatic processing was never switched on in the first window, so it comes back off,
        // while the jump to the file comes back on.
        EXPECT_FALSE(next.chkAutoProcess->isChecked());
        // The same file again is refused: the window stays open with the message and keeps
        // none of its choices.
        next.SetFileName(path);
        // Both choices are turned round before the attempt. If a refused import stored them, the
        // third window would show the opposite of what is expected there.
        next.chkAutoProcess->setChecked(true);
        next.chkGoToFile->setChecked(false);
        bvxtest::Boxes::seen.clear();
        // The bank's file has been imported once, so the second attempt gives 0 and makes no file.
        EXPECT_EQ(Import(next), 0);
        EXPECT_TRUE(next.isVisible());
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("уже импортирован")))
            << bvxtest::Boxes::seen.last().Text.toStdString();
        // A system that is gone falls back to "U" when there is one, else to none.
        next.SetPaymentCode(QStringLiteral("NOPE"));
        // The first check alone would also pass with -1 on both sides, if the list had no "U". The
        // second demands that "U" is really chosen.
        EXPECT_EQ(next.cmbPaymentCode->currentIndex(), next.cmbPaymentCode->findData(QStringLiteral("U")));
        EXPECT_EQ(next.PaymentCode(), QStringLiteral("U"));
    }
    TfrmImportPayments third;
    third.show();
    QApplication::processEvents();
    // These are the choices of the one import that succeeded, not those of the refused window
    // opened in between.
    EXPECT_FALSE(third.chkAutoProcess->isChecked());
    EXPECT_TRUE(third.chkGoToFile->isChecked());
    // Two attempts with the same file have left exactly one file more than before.
    EXPECT_EQ(scalar(c.get(), "select count(*) from payment_files"), std::to_string(std::stoll(filesBefore) + 1));
}

// A line of the file that cannot be read is no success: the import names it with its line and
// reason, keeps it among the file's lines as refused, and processing leaves it so.
TEST_F(PosPaymentFiles, ALineThatCannotBeReadIsReportedAndKeptAsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bank_9100.csv"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToAnsi(QStringLiteral("Номер;Дата;Сумма;Лицевой счёт;Плательщик;ИНН;Назначение платежа\r\n"
                                      "9101;02.12.2026;10,00;ЛС-000000;Иванов;7701234567;проба\r\n"
                                      "9102;31.13.2026;11,50;ЛС-000001;Петров;7701234568;проба\r\n"
                                      "9103;04.12.2026;12,00;ЛС-000002;Сидоров;7701234569;проба\r\n")));
    }
    auto w = ImportWindow();
    w->SetFileName(path);
    // Processing is switched on so that the refused line goes through it as well and can be seen
    // to keep its state.
    w->chkAutoProcess->setChecked(true);
    const qint64 file = Import(*w);
    // One unreadable line does not stop the import: the file is still created and its id returned.
    ASSERT_GT(file, 0) << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.last().Text.toStdString());
    // The first box is the import's own report. Later ones could come from the processing that
    // follows, so last() is not used here.
    const QString told = bvxtest::Boxes::seen.isEmpty() ? QString() : bvxtest::Boxes::seen.first().Text;
    EXPECT_EQ(told, QStringLiteral("Импортировано 2 записи\nСтрок файла не прочитано: 1\n"
                                   "Строка 3: поле \"Дата платежа (выписки)\": \"31.13.2026\" не является датой"))
        << told.toStdString();
    const std::string id = std::to_string(file);
    // The file counts 3 records although the message speaks of 2 imported, because the refused
    // line is stored with the others.
    EXPECT_EQ(scalar(c.get(), "select rec_count from payment_files where payment_file_id = " + id), "3");
    // The numbers are those of the lines in the file, so they run from 2 to 4. The refused line
    // has no payment number, which coalesce shows as "-".
    EXPECT_EQ(scalar(c.get(), "select string_agg(file_line_no || ':' || coalesce(reestr_num, '-'), ',' order by file_line_no) "
                              "from payment_file_lines where payment_file_id = " + id),
              "2:9101,3:-,4:9103");
    // Processed with the file, the refused line keeps its state and its reason and books nothing.
    EXPECT_EQ(scalar(c.get(), "select process_type || ' ' || err_msg || ' ' || (payment_doc_id is null) "
                              "from payment_file_lines where payment_file_id = " + id + " and file_line_no = 3"),
              "R Строка файла не прочитана: поле \"Дата платежа (выписки)\": \"31.13.2026\" не является датой true");
    EXPECT_EQ(TPaymentFileRoutines::StateText(QStringLiteral("R")), QStringLiteral("Строка файла не прочитана"));
    // It counts among the file's open lines.
    EXPECT_EQ(scalar(c.get(), "select err_count >= 1 from payment_files where payment_file_id = " + id), "t");
}

// OnImport is called with the lines that were read, by reference, once for the preview and once
// for the import. Its last argument lets the handler tell the window that the lines are dealt with
// and nothing more is to be written.
TEST_F(PosPaymentFiles, TheImportHookSeesTheLinesAndMayChangeThemOrTakeThem)
{
    QTemporaryDir dir;
    // Each call writes a small bank file and returns its path. The QFile is local, so it is closed
    // before the window reads it.
    const auto write = [&](const char *AName, const QString &ANumber) {
        const QString path = dir.filePath(QString::fromLatin1(AName));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToAnsi(QStringLiteral("Номер;Дата;Сумма;Лицевой счёт;Плательщик;ИНН;Назначение платежа\r\n"
                                      "%11;02.12.2026;10,00;ЛС-000000;Иванов;;проба\r\n"
                                      "%12;03.12.2026;11,50;ЛС-000001;Петров;;проба\r\n")
                           .arg(ANumber)));
        return path;
    };
    const std::string filesBefore = scalar(c.get(), "select count(*) from payment_files");
    // One entry is added per call of the handler, true for a preview, so the list shows both the
    // number of the calls and their order.
    QList<bool> runs;
    qint64 file = 0;
    {
        auto w = ImportWindow();
        w->SetFileName(write("hook_1.csv", QStringLiteral("810")));
        // The handler changes the records in place, and only when they are about to be written. It
        // leaves the last argument alone, so the window goes on to store them itself.
        w->OnImport = [&](QList<QVariantMap> &ARecords, bool AIsPreview, bool &) {
            runs << AIsPreview;
            EXPECT_EQ(ARecords.size(), 2);
            if (!AIsPreview)
                for (QVariantMap &r : ARecords)
                    r.insert(QStringLiteral("payment_info"), QStringLiteral("сверено"));
        };
        w->PageControl->setCurrentIndex(2);
        QApplication::processEvents();
        file = Import(*w);
        ASSERT_GT(file, 0) << (bvxtest::Boxes::seen.isEmpty() ? std::string() : bvxtest::Boxes::seen.last().Text.toStdString());
    }
    // One preview and one import: neither run calls the handler a second time.
    EXPECT_EQ(runs, (QList<bool>{true, false}));
    // The lines are written as the handler left them.
    EXPECT_EQ(scalar(c.get(), "select string_agg(payment_info, ',' order by file_line_no) from payment_file_lines "
                              "where payment_file_id = " + std::to_string(file)),
              "сверено,сверено");

    // A handler that takes the lines: no file and no lines are written, the window closes.
    auto w = ImportWindow();
    // Another file is needed, because one that has been imported would be refused as such before
    // the outcome of this handler could be seen.
    w->SetFileName(write("hook_2.csv", QStringLiteral("820")));
    w->chkGoToFile->setChecked(true);
    qsizetype taken = 0;
    // The lines are counted only in the import run, but every run is marked as handled.
    w->OnImport = [&](QList<QVariantMap> &ARecords, bool AIsPreview, bool &AHandled) {
        if (!AIsPreview)
            taken = ARecords.size();
        AHandled = true;
    };
    bvxtest::Boxes::seen.clear();
    // The button itself is pressed, as this part is about how the window ends: it is accepted
    // although no file has been created.
    w->btnOk->click();
    QApplication::processEvents();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(taken, 2);
    // The jump to the file was asked for, but there is no file, so the id stays 0.
    EXPECT_EQ(w->ImportedFileId(), 0);
    // The streamed text is evaluated only when the check fails. The list then has an entry, so
    // first() is valid.
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.first().Text.toStdString();
    // The one additional file is that of the first handler; the second one left none.
    EXPECT_EQ(scalar(c.get(), "select count(*) from payment_files"), std::to_string(std::stoll(filesBefore) + 1));
}

// The import window and the files window are children of the main window, so findChildren() can
// count them. Each command has to find the window already open instead of making another.
TEST_F(PosPaymentFiles, TheMenuOpensOneImportWindowThatGoesToTheImportedFile)
{
    TfrmMain main;
    QAction *importAction = main.findChild<QAction *>(QStringLiteral("acImportPayments"));
    ASSERT_TRUE(importAction);
    importAction->trigger();
    QApplication::processEvents();
    // The second trigger comes while the first window is still open and must not create another;
    // the list below has one entry.
    importAction->trigger();
    QApplication::processEvents();
    const QList<TfrmImportPayments *> open = main.findChildren<TfrmImportPayments *>();
    ASSERT_EQ(open.size(), 1);
    // The window deletes itself after closing. QPointer turns null when that happens, so the later
    // checks don't touch a freed object.
    QPointer<TfrmImportPayments> w = open.first();
    EXPECT_TRUE(w->isVisible());
    w->SetTemplate(QStringLiteral("Выписка банка (CSV)"));
    w->ApplySelectedTemplate();
    w->SetFileName(DemoFile());
    w->chkGoToFile->setChecked(true);
    w->btnOk->click();
    // The id is read right after the click, while the window still exists. If it were gone already
    // the result would be 0 and the test would stop.
    const qint64 file = w ? w->ImportedFileId() : 0;
    ASSERT_GT(file, 0);
    // processEvents() does not carry out deleteLater() here, so the deferred deletions are sent
    // explicitly. Only then can the pointer be expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w); // freed on close
    const QList<TframePaymentFiles *> files = main.findChildren<TframePaymentFiles *>();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first()->isVisible());
    // The choice to go to the file opened the files window by itself, with the new file as its
    // current one.
    EXPECT_EQ(files.first()->CurrentFileId(), file);
    // The files window is reused.
    main.findChild<QAction *>(QStringLiteral("acPaymentFiles"))->trigger();
    EXPECT_EQ(main.findChildren<TframePaymentFiles *>().size(), 1);
}

// The account chooser of an unidentified payment lists the accounts of every client in the
// payment's currency (hidden kinds left out), found by number, remark, client or contract with a
// mask whose "%" is text, and at most a page of them; the chosen account takes the payment.
TEST_F(PosPaymentFiles, TheUnidentifiedPaymentChooserSearchesAllClientsInItsCurrencyAPageAtATimeShot)
{
    // A kind marked hidden is added, so that one account can match the search in everything but
    // its kind.
    exec(c.get(), "insert into account_cats (account_cat, name, is_hidden) values ('H', 'Скрытый', 1)");
    const auto client = [&](const std::string &Code, const std::string &Name) {
        return scalar(c.get(), "insert into clients (code, name) values ('" + Code + "', '" + Name + "') returning client_id");
    };
    const std::string first = client("НЕОПЛ-1", "Сверкина Анна"), second = client("НЕОПЛ-2", "Ручьёв Глеб");
    const std::string contract =
        scalar(c.get(), "insert into client_contracts (client_id, ident) values (" + second + ", 'ДГ-НЕОПЛ-77') returning contract_id");
    // The contract is joined into the statement without quotes: the default is the SQL word null,
    // and a real one is the id returned above.
    const auto account = [&](const std::string &Client, const std::string &Cat, const std::string &Name,
                             const std::string &Currency, const std::string &Remark, const std::string &Contract = "null") {
        return scalar(c.get(), "insert into accounts (client_id, account_cat, name, currency, remark, contract_id) values (" +
                                   Client + ", '" + Cat + "', '" + Name + "', '" + Currency + "', '" + Remark + "', " + Contract +
                                   ") returning account_id");
    };
    // The remarks of the first two accounts differ only in the character after the 7, "%" against
    // "Ж". If the search took "%" as a wildcard it would find both.
    const std::string a1 = account(first, "D", "ЧЗ-7001", "RUB", "доля 7%Х");
    const std::string a2 = account(second, "S", "ЧЗ-7002", "RUB", "доля 7ЖХ", contract);
    const std::string a3 = account(second, "W", "ЛС-ЧЗ-7003", "RUB", "");
    // This account and the next would match the search by number. One is in dollars and the other
    // of the hidden kind, so neither may appear, and their ids are not kept.
    account(first, "D", "ЧЗ-7004", "USD", "");
    account(second, "H", "ЧЗ-7005", "RUB", "");
    TPaymentFileRoutines::TUnknown payment;
    payment.Id = std::stoll(scalar(c.get(), "insert into unknown_payment_docs (payment_dt, payment_sum, currency, name) values "
                                            "(localtimestamp(0), 421.50, 'RUB', 'Оплата по ЧЗ-7002') returning unknown_payment_doc_id"));
    payment.Sum = QStringLiteral("421.50");
    payment.Currency = QStringLiteral("RUB");
    payment.Name = QStringLiteral("Оплата по ЧЗ-7002");
    payment.PaymentDt = QDateTime::currentDateTime();

    // The accounts tab as the chooser, its parent the unidentified payment.
    TframeFinanceAccounts chooser(nullptr, dm->DBConnection());
    // The mode is set before the parent payment. Giving the currency is then enough to list the
    // first page, without a call of Search().
    chooser.PreInit(amSelectToLink);
    chooser.SetParentUnknownPayment(payment.Currency);
    EXPECT_FALSE(chooser.ListedAccounts().isEmpty()) << "an empty search lists the first page";
    // The ids are compared as a set, so the cases say which accounts are found and not in what
    // order.
    const auto ids = [&] {
        std::set<std::string> r;
        for (qint64 id : chooser.ListedAccounts())
            r.insert(std::to_string(id));
        return r;
    };
    struct TCase
    {
        const char *Search;
        std::set<std::string> Found;
    };
    // The case that finds nothing has to stay last, since the label checked after the loop is the
    // one its search leaves behind.
    const TCase cases[] = {
        {"чз-700", {a1, a2, a3}},       // anywhere in the number, in any case; every kind; no USD, no hidden kind
        {"ЧЗ-700*", {a1, a2}},          // a mask: the number begins with it
        {"сверкина", {a1}},             // the client's name
        {"НЕОПЛ-2", {a2, a3}},          // the client's code
        {"ДГ-НЕОПЛ-77", {a2}},          // the contract
        {"7%х", {a1}},                  // "%" is text, not a wildcard
        {"нет такого", {}},
    };
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.Search);
        chooser.Search(QString::fromUtf8(k.Search));
        EXPECT_EQ(ids(), k.Found);
        EXPECT_FALSE(chooser.More());
    }
    EXPECT_EQ(chooser.lblLimit->text(), QStringLiteral("Счета не найдены"));

    // More than a page: the page is full and the label asks for a narrower search.
    exec(c.get(), "insert into accounts (client_id, account_cat, name, currency) select " + first +
                      ", 'D', 'ПАЧКА-' || lpad(g::text, 3, '0'), 'RUB' from generate_series(1, " +
                      std::to_string(TframeFinanceAccounts::RowLimit + 5) + ") g");
    // Five accounts more than a page match, so the list stops at RowLimit and More() tells that
    // others were left out.
    chooser.Search(QStringLiteral("пачка-"));
    EXPECT_EQ(chooser.ListedAccounts().size(), TframeFinanceAccounts::RowLimit);
    EXPECT_TRUE(chooser.More());
    EXPECT_EQ(chooser.lblLimit->text(), QStringLiteral("Показаны первые %1 счетов: уточните поиск").arg(TframeFinanceAccounts::RowLimit));
    // "?" stands for one character, so the mask could match ПАЧКА-200 to ПАЧКА-209. Six are found,
    // 200 to 205, because RowLimit + 5 accounts were made and the last of them is 205.
    chooser.Search(QStringLiteral("пачка-20?"));
    EXPECT_EQ(chooser.ListedAccounts().size(), 6);
    EXPECT_FALSE(chooser.More());

    // "Регистрация" through the chooser's dialog: the pick takes the payment, which leaves the list.
    TframeUnknownPaymentDocs unknown(nullptr, dm->DBConnection());
    unknown.edFrom->setDate(QDate::currentDate().addDays(-1));
    unknown.edTo->setDate(QDate::currentDate().addDays(1));
    unknown.Refresh();
    int row = -1;
    // The list of payments and the grid run in parallel without headings, so the index found here
    // serves as the row to select.
    for (int i = 0; i < unknown.Payments().size(); ++i)
        if (unknown.Payments()[i].Id == payment.Id)
            row = i;
    ASSERT_GE(row, 0);
    unknown.grid->selectRow(row);
    ASSERT_TRUE(unknown.acRegUnknownPayment->isEnabled());
    bool shown = false;
    // The handler has to be in place before the command is executed, because the command waits in
    // the modal dialog until the handler closes it. If the accounts frame is missing the dialog is
    // rejected, so the test ends with a failure and not with a wait.
    WhenModal(QStringLiteral("frmSelectAccount"), [&](QDialog *D) {
        auto *f = D->findChild<TframeFinanceAccounts *>();
        if (!f)
            return D->reject();
        shown = true;
        EXPECT_FALSE(f->edSearch->isHidden());
        EXPECT_TRUE(f->tbBalancePeriod->isHidden());
        f->Search(QStringLiteral("чз-700"));
        EXPECT_EQ(f->ListedAccounts().size(), 3);
        QApplication::processEvents();
        bvxtest::SaveShot(D, QStringLiteral("pos_unknown_payment_account"));
        // The search is narrowed to a single account before OK is pressed, so the pick does not
        // depend on which row is current in a longer list.
        f->Search(QStringLiteral("ЧЗ-7002"));
        EXPECT_EQ(f->ListedAccounts(), QList<qint64>{std::stoll(a2)});
        D->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // The balance is kept from before the booking, so the check below is on the difference and
    // holds whatever the account had.
    const std::string before = scalar(c.get(), "select balance from accounts where account_id = " + a2);
    unknown.acRegUnknownPaymentExecute();
    EXPECT_TRUE(shown);
    // No message is expected on this path, so each box seen is reported as a failure with its
    // text.
    for (const TMessageBoxRequest &m : bvxtest::Boxes::seen)
        ADD_FAILURE() << m.Text.toStdString();
    EXPECT_EQ(scalar(c.get(), "select balance - " + before + " from accounts where account_id = " + a2), "421.50");
    // A registered payment has its payment_doc_id filled, so it no longer counts among the open
    // ones.
    EXPECT_EQ(scalar(c.get(), "select count(*) from unknown_payment_docs where payment_doc_id is null and unknown_payment_doc_id = " +
                                  std::to_string(payment.Id)),
              "0");
    // No account at all in the payment's currency: the information box, nothing registered.
    const std::string euro = scalar(c.get(), "insert into unknown_payment_docs (payment_dt, payment_sum, currency, name) values "
                                             "(localtimestamp(0), 10, 'EUR', 'Без счёта') returning unknown_payment_doc_id");
    // A new frame is opened, as the list of the first was read before the payment in euros was
    // added.
    TframeUnknownPaymentDocs fresh(nullptr, dm->DBConnection());
    fresh.edFrom->setDate(QDate::currentDate().addDays(-1));
    fresh.edTo->setDate(QDate::currentDate().addDays(1));
    fresh.Refresh();
    for (int i = 0; i < fresh.Payments().size(); ++i)
        if (std::to_string(fresh.Payments()[i].Id) == euro)
            fresh.grid->selectRow(i);
    // The assertion makes sure the euro payment was found and chosen; without a selection the
    // command would have nothing to work on.
    ASSERT_EQ(fresh.grid->selectionModel()->selectedRows().size(), 1);
    // No handler for a dialog is set up this time: with no account to offer, the command must give
    // its message and return without opening the chooser.
    fresh.acRegUnknownPaymentExecute();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Для выбранного счета нет подходящих балансовых счетов"));
    EXPECT_EQ(scalar(c.get(), "select count(*) from unknown_payment_docs where payment_doc_id is null and unknown_payment_doc_id = " + euro),
              "1");
}

// The link dialog: a line the database found no client for gets one chosen, the currency and
// one of that client's accounts in it, each asked for in turn; a refusal of the database keeps
// the dialog and books nothing; a line whose links were removed keeps its account, fixed.
TEST_F(PosPaymentFiles, AnUnmatchedLineIsLinkedThroughItsClientAndOneOfItsAccounts)
{
    const std::string client = scalar(c.get(), "insert into clients (name) values ('Связанов Иван') returning client_id");
    const auto account = [&](const char *AName, const char *ACurrency) {
        return scalar(c.get(), std::string("insert into accounts (client_id, account_cat, name, currency) values (") + client +
                                   ", 'S', '" + AName + "', '" + ACurrency + "') returning account_id");
    };
    // There are two rouble accounts so that the choice between them can be checked, and a dollar
    // one that must stay out of the list.
    const std::string rub1 = account("ЛС-888001", "RUB"), rub2 = account("ЛС-888002", "RUB");
    account("ЛС-888003", "USD");
    auto w = ImportWindow();
    w->chkAutoProcess->setChecked(true);
    const qint64 file = Import(*w);
    ASSERT_GT(file, 0);
    TbuDBConnection *db = dm->DBConnection();
    // The lines are read from the database on each call, so a later call sees the new state. When
    // the number is not found an empty line is returned, which the caller recognises by its
    // LineId.
    const auto lineOf = [&](const QString &AAccountNo) {
        for (const auto &l : TPaymentFileRoutines::Lines(db, file, false))
            if (l.AccountNo == AAccountNo)
                return l;
        return TPaymentFileRoutines::TLine();
    };
    const auto line = lineOf(QStringLiteral("ЛС-999037"));
    ASSERT_GT(line.LineId, 0);
    ASSERT_EQ(line.State, QStringLiteral("C"));
    const std::string lineId = std::to_string(line.LineId);
    // The balance and the number of payments are read together, such as "418.25/1". A second
    // booking would show in either part.
    const auto balance = [&](const std::string &AId) {
        return scalar(c.get(), "select balance || '/' || (select count(*) from payment_docs d where d.account_id = a.account_id)"
                               " from accounts a where account_id = " + AId);
    };
    const auto lastBox = [] { return bvxtest::Boxes::seen.isEmpty() ? QString() : bvxtest::Boxes::seen.last().Text; };

    TfrmLinkPaymentFileLine dlg(nullptr, db);
    dlg.Preload(line);
    EXPECT_EQ(dlg.lblPaymentSummV->text(), QStringLiteral("418.25"));
    EXPECT_TRUE(dlg.btnSelectClient->isEnabled());
    EXPECT_TRUE(dlg.cmbAccounts->isEnabled());
    EXPECT_EQ(dlg.Currency(), QStringLiteral("RUB")); // the home currency
    EXPECT_EQ(dlg.cmbAccounts->count(), 0);
    // done() is called as the OK button would. The dialog checks its fields in turn and stays open
    // at the first one missing: the client now, the account after the client has been chosen.
    dlg.done(QDialog::Accepted);
    EXPECT_EQ(lastBox(), QStringLiteral("Выберите клиента"));
    // The handler stands in for the window in which a client is picked. It fills the id and the
    // name through its references, and true means that a choice was made.
    dlg.ChooseClient = [&](qint64 &AId, QString &AName) {
        AId = std::stoll(client);
        AName = QStringLiteral("Связанов Иван");
        return true;
    };
    dlg.btnSelectClient->click();
    EXPECT_EQ(dlg.ClientId(), std::stoll(client));
    EXPECT_EQ(dlg.lblClientName->text(), QStringLiteral("Связанов Иван"));
    dlg.done(QDialog::Accepted);
    EXPECT_EQ(lastBox(), QStringLiteral("Выберите балансовый счёт"));
    // No account in euros: an empty list, and the chooser is not offered.
    bool offered = false;
    // The second account of the list is chosen when there is one, so that the result cannot be
    // confused with the first entry, which a list box selects by default.
    dlg.ChooseAccount = [&](const QList<QPair<qint64, QString>> &AList, qint64 &AId) {
        offered = true;
        AId = AList.size() > 1 ? AList[1].first : 0;
        return true;
    };
    // The client has accounts in roubles and dollars only. With an empty list the handler must not
    // be called, which offered shows.
    dlg.cmbCurrency->setCurrentIndex(dlg.cmbCurrency->findData(QStringLiteral("EUR")));
    dlg.btnSelectAccount->click();
    EXPECT_FALSE(offered);
    EXPECT_EQ(dlg.cmbAccounts->count(), 0);
    // In roubles the client's two rouble accounts, not the dollar one.
    dlg.cmbCurrency->setCurrentIndex(dlg.cmbCurrency->findData(QStringLiteral("RUB")));
    EXPECT_EQ(dlg.cmbAccounts->count(), 0); // a currency change empties the list
    dlg.btnSelectAccount->click();
    EXPECT_TRUE(offered);
    ASSERT_EQ(dlg.cmbAccounts->count(), 2);
    // An entry is made of the account's number, its balance and its currency.
    EXPECT_EQ(dlg.cmbAccounts->itemText(0), QStringLiteral("ЛС-888001, 0 RUB"));
    EXPECT_EQ(dlg.AccountId(), std::stoll(rub2));

    // Marked meanwhile by someone else: refused, the dialog stays, nothing is booked.
    exec(c.get(), "update payment_file_lines set process_type = '.' where payment_file_line_id = " + lineId);
    bvxtest::Boxes::seen.clear();
    dlg.done(QDialog::Accepted);
    EXPECT_TRUE(lastBox().contains(QStringLiteral("уже зачтён"))) << lastBox().toStdString();
    // The refusal comes from the database at the moment of booking, as the dialog still holds the
    // line as it was preloaded.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(balance(rub2), "0/0");
    // The failed booking must have been rolled back. A transaction left open on the shared
    // connection would take in the work that follows.
    EXPECT_FALSE(db->InTransaction());
    // The state is put back to "C", so the same dialog, with its client and account still chosen,
    // can be accepted on the next attempt.
    exec(c.get(), "update payment_file_lines set process_type = 'C' where payment_file_line_id = " + lineId);

    dlg.done(QDialog::Accepted);
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << lastBox().toStdString();
    EXPECT_EQ(balance(rub2), "418.25/1");
    // The booking writes the client and the account into the line itself. Removing the links later
    // leaves them there, which the dialog named fixed depends on.
    EXPECT_EQ(scalar(c.get(), "select process_type || '/' || client_id || '/' || account_id from payment_file_lines"
                              " where payment_file_line_id = " + lineId),
              "X/" + client + "/" + rub2);
    // The same line from a stale dialog is not booked twice.
    TfrmLinkPaymentFileLine stale(nullptr, db);
    // line is the copy read before the booking, so this dialog believes that the line is still
    // unmatched. It aims at the other rouble account, where a second booking would show at once.
    stale.Preload(line);
    stale.ChooseClient = dlg.ChooseClient;
    stale.btnSelectClient->click();
    // LoadAccounts() fills the list directly, without the choice that the button would ask for, so
    // the account is picked in the list box.
    stale.LoadAccounts();
    stale.cmbAccounts->setCurrentIndex(stale.cmbAccounts->findData(std::stoll(rub1)));
    stale.done(QDialog::Accepted);
    EXPECT_NE(stale.result(), QDialog::Accepted);
    EXPECT_EQ(balance(rub1), "0/0");
    EXPECT_EQ(balance(rub2), "418.25/1");

    // Links removed: the line keeps its client and account, which the dialog shows fixed.
    TPaymentFileRoutines::ClearLinks(db, line.LineId);
    // The line has to be read again: the older copy has the state "C" and knows no account.
    const auto cleared = lineOf(QStringLiteral("ЛС-999037"));
    ASSERT_EQ(cleared.State, QStringLiteral("Z"));
    TfrmLinkPaymentFileLine fixed(nullptr, db);
    fixed.Preload(cleared);
    EXPECT_FALSE(fixed.btnSelectClient->isEnabled());
    EXPECT_FALSE(fixed.cmbCurrency->isEnabled());
    EXPECT_FALSE(fixed.cmbAccounts->isEnabled());
    EXPECT_EQ(fixed.AccountId(), std::stoll(rub2));
    EXPECT_EQ(fixed.Currency(), QStringLiteral("RUB"));
    // The same payment is booked again onto the same account. Had the removal left the first
    // booking in place, the balance would now be 836.50 and not 418.25.
    fixed.done(QDialog::Accepted);
    EXPECT_EQ(fixed.result(), QDialog::Accepted) << lastBox().toStdString();
    EXPECT_EQ(scalar(c.get(), "select balance from accounts where account_id = " + rub2), "418.25");

    // The frame's command opens the dialog on the current line; Cancel books nothing.
    TframePaymentFiles files;
    files.Refresh();
    ASSERT_TRUE(files.GoToPaymentFile(file));
    auto *lines = files.framePaymentFileLines;
    ASSERT_EQ(lines->grid->rowCount(), 2); // a heading and the other unmatched line
    lines->grid->selectRow(1);
    QString shown;
    // The sum shown proves that the dialog was opened on the selected line, the one of 737.25, and
    // rejecting it must leave the grid as it was.
    WhenModal(QStringLiteral("TfrmLinkPaymentFileLine"), [&](QDialog *d) {
        shown = d->findChild<QLabel *>(QStringLiteral("lblPaymentSummV"))->text();
        d->reject();
    });
    lines->acLink->click();
    EXPECT_EQ(shown, QStringLiteral("737.25"));
    EXPECT_EQ(lines->grid->rowCount(), 2);
    // Without a client there is nothing to go to, nor an account to book onto at once.
    EXPECT_FALSE(lines->acGoToClient->isEnabled());
    EXPECT_FALSE(lines->acLinkAndGoTo->isEnabled());

    // A booked line goes to its client and its payment.
    QList<qint64> clientJumps, paymentJumps;
    // The two handlers take the place of the jumps and only note the ids they are given, so the
    // commands can be checked without a main window.
    lines->OnGoToClient = [&](qint64 AClientId) {
        clientJumps << AClientId;
        return true;
    };
    // The ids are appended in a fixed order, client, line and payment, and compared as one list.
    lines->OnGoToPayment = [&](qint64 AClientId, qint64 ALineId, qint64 APaymentDocId) {
        paymentJumps << AClientId << ALineId << APaymentDocId;
        return true;
    };
    lines->acHideProcessed->setChecked(false);
    ASSERT_TRUE(lines->GoToPaymentFileLine(line.LineId));
    // A booked line can't be linked again, neither through the dialog nor at once.
    EXPECT_FALSE(lines->acLink->isEnabled());
    EXPECT_FALSE(lines->acLinkAndGoTo->isEnabled());
    lines->acGoToClient->click();
    lines->acGoToPayment->click();
    // The payment's id is read on each call, because booking the line again gives it another
    // payment document.
    const auto doc = [&] {
        return std::stoll(scalar(c.get(), "select payment_doc_id from payment_file_lines where payment_file_line_id = " + lineId));
    };
    EXPECT_EQ(clientJumps, QList<qint64>{std::stoll(client)});
    EXPECT_EQ(paymentJumps, (QList<qint64>{std::stoll(client), line.LineId, doc()}));

    // Links removed, the line keeps its client and account: booked onto it at once, then the jump.
    TPaymentFileRoutines::ClearLinks(db, line.LineId);
    // The links were removed behind the frame's back, so the lines are loaded anew before the
    // commands are looked at.
    lines->Refresh();
    ASSERT_TRUE(lines->GoToPaymentFileLine(line.LineId));
    EXPECT_TRUE(lines->acLinkAndGoTo->isEnabled());
    EXPECT_FALSE(lines->acGoToPayment->isEnabled());
    // The first jump is forgotten, so the comparison below shows that the command made exactly
    // one.
    paymentJumps.clear();
    lines->acLinkAndGoTo->click();
    EXPECT_EQ(balance(rub2), "418.25/1");
    EXPECT_EQ(paymentJumps, (QList<qint64>{std::stoll(client), line.LineId, doc()}));

    // Back from the client's payment to the line of the file it came from.
    TfrmMain main;
    // The way back is tried in a real main window: it opens the client's payment, and the
    // payment's own command leads to the file and the line.
    ASSERT_TRUE(main.GoToPayment(std::stoll(client), doc()));
    ASSERT_TRUE(main.framePayments);
    QAction *toLine = main.framePayments->acGoToImportPayment;
    EXPECT_TRUE(toLine->isVisible());
    ASSERT_TRUE(toLine->isEnabled());
    toLine->trigger();
    TframePaymentFiles *shownFiles = ShowPaymentFiles(&main);
    EXPECT_EQ(shownFiles->CurrentFileId(), file);
    ASSERT_EQ(shownFiles->framePaymentFileLines->SelectedLines().size(), 1);
    EXPECT_EQ(shownFiles->framePaymentFileLines->SelectedLines().first().LineId, line.LineId);
}

// The periods of the files, the unidentified payments and the period registries offer the
// presets: the current month at first, "( все )" an open period where the list has one, none in
// a registry's bounded period.
TEST_F(PosPaymentFiles, ThePeriodsOfferTheirPresetsAndAllAnOpenPeriod)
{
    auto w = ImportWindow();
    const qint64 file = Import(*w);
    ASSERT_GT(file, 0);
    // The file's creation is moved to March 2020, outside both the current month and the last
    // year, so only an open period can list it.
    exec(c.get(), "update payment_files set create_dt = timestamp '2020-03-05 10:00' where payment_file_id = " +
                      std::to_string(file));
    const QDate today = QDate::currentDate(), first(today.year(), today.month(), 1);
    // Column 0 holds the file's id. The item is tested first, since a row may have none there.
    const auto listed = [&](const TframePaymentFiles &F) {
        for (int i = 0; i < F.grid->rowCount(); ++i)
            if (F.grid->item(i, 0) && F.grid->item(i, 0)->text() == QString::number(file))
                return true;
        return false;
    };
    {
        TframePaymentFiles files;
        ASSERT_TRUE(files.FPeriod);
        ASSERT_TRUE(files.findChild<QToolButton *>(QStringLiteral("btnPeriod")));
        EXPECT_EQ(files.edFrom->date(), first);
        // The last day of a month is found as the first of the next month less one day, so it fits
        // months of any length: from 1 February 2027 it gives the 28th.
        EXPECT_EQ(files.edTo->date(), first.addMonths(1).addDays(-1));
        files.Refresh();
        EXPECT_FALSE(listed(files));
        files.FPeriod->SetPeriod(pdAll);
        // A date field cannot be empty, so PeriodDate() is asked instead of the field. An invalid
        // date stands for a missing bound.
        EXPECT_FALSE(PeriodDate(files.edFrom).isValid());
        EXPECT_FALSE(PeriodDate(files.edTo).isValid());
        files.Refresh();
        EXPECT_TRUE(listed(files));
        files.FPeriod->SetPeriod(pdLastYear);
        files.Refresh();
        EXPECT_FALSE(listed(files));
        // The open period is chosen again last, because the next frame is expected to come up with
        // whatever this one was left with.
        files.FPeriod->SetPeriod(pdAll);
    }
    {
        // The choice comes back as a choice.
        TframePaymentFiles next;
        // The preset is remembered as such and not as two dates; a preset such as the month can
        // therefore be worked out anew on a later day.
        EXPECT_EQ(next.FPeriod->ChoiceCode(), int(pdAll));
        next.Refresh();
        EXPECT_TRUE(listed(next));
    }
    TframeUnknownPaymentDocs unknown;
    ASSERT_TRUE(unknown.FPeriod);
    // The unidentified payments keep a period of their own: it is still the current month although
    // the files were left with the open one.
    EXPECT_EQ(unknown.FPeriod->ChoiceCode(), int(pdMonth));
    EXPECT_EQ(unknown.edTo->date(), first.addMonths(1).addDays(-1));

    TfrmExportPeriodReestr gorod(nullptr, nullptr, TBankRegistries::TPeriodKind::Gorod7);
    auto *period = gorod.findChild<TswTBPeriod *>();
    ASSERT_TRUE(period);
    EXPECT_FALSE(period->CanSelectAll());
    EXPECT_EQ(gorod.edDtTo->date(), QDate::fromString(QString::fromStdString(scalar(c.get(), "select to_char(current_date, 'YYYY-MM-DD')")),
                                                      Qt::ISODate));
    // The preset has to set both ends. With today in March 2027 the fields would show 1 February
    // and 28 February.
    period->SetPeriod(pdLastMonth);
    EXPECT_EQ(gorod.edDtFrom->date(), first.addMonths(-1));
    EXPECT_EQ(gorod.edDtTo->date(), first.addDays(-1));
}

// A period registry needs its event type: registered where it is missing, and where it cannot be
// the dialog is not offered; the bank registry without its service number is not offered either.
TEST_F(PosPaymentFiles, APeriodRegistryIsOfferedOnlyWhenItCanBeLogged)
{
    const std::string type = "select count(*) from event_types where event_code = 'EXPORT_REESTR' and description = 'Экспорт реестра'";
    // The event type is removed, so creating the dialog has to register it again; the count after
    // that must be exactly 1.
    exec(c.get(), "delete from event_types where event_code = 'EXPORT_REESTR'");
    {
        TfrmExportPeriodReestr gorod(nullptr, nullptr, TBankRegistries::TPeriodKind::Gorod9);
        EXPECT_TRUE(gorod.Ready());
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_EQ(scalar(c.get(), type), "1");
    }
    // The trigger raises an exception on each insert into event_types. The missing type thus
    // cannot be added, and the dialog has to report itself as not ready.
    exec(c.get(), "delete from event_types where event_code = 'EXPORT_REESTR'; "
                  "create function refuse_event_type_test() returns trigger language plpgsql as $$ begin raise exception 'нельзя'; end $$; "
                  "create trigger refuse_event_types before insert on event_types for each row execute function refuse_event_type_test()");
    {
        TfrmExportPeriodReestr gorod(nullptr, nullptr, TBankRegistries::TPeriodKind::Gorod7);
        EXPECT_FALSE(gorod.Ready());
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Ошибка вставки данных в таблицу event_types"));
    }
    // The trigger is dropped before its function, because PostgreSQL refuses to drop a function on
    // which a trigger still depends.
    exec(c.get(), "drop trigger refuse_event_types on event_types; drop function refuse_event_type_test()");
    bvxtest::Boxes::seen.clear();
    // Inserts work again, so the missing event type is no obstacle now. The single box below must
    // be about the service number alone.
    exec(c.get(), "delete from global_params where param_code = 'sberbank_reestr_7_service'");
    {
        TfrmExportPeriodReestr bank(nullptr, nullptr, TBankRegistries::TPeriodKind::Sberbank7);
        EXPECT_FALSE(bank.Ready());
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Номер услуги экспорта не указан в глобальных параметрах"));
    }
}

// A payment system with an analysis procedure analyses the open lines chosen, each with its
// file; without one the lines offer no analysis.
TEST_F(PosPaymentFiles, TheAnalysisRunsOnTheChosenOpenLinesOfASystemThatHasOne)
{
    auto w = ImportWindow();
    w->chkAutoProcess->setChecked(true);
    const qint64 file = Import(*w);
    ASSERT_GT(file, 0);
    TframePaymentFiles files;
    files.Refresh();
    ASSERT_TRUE(files.GoToPaymentFile(file));
    auto *lines = files.framePaymentFileLines;
    // The frame has not been shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the button itself has been hidden within it.
    EXPECT_FALSE(lines->acAnalize->isVisibleTo(lines));

    // The procedure is given the ids of the file and the line. It writes the file's id into the
    // line's message, so the result shows that both arguments arrived and which lines were
    // treated.
    exec(c.get(), "create procedure import_payments.demo_analysis(a_file bigint, a_line bigint) language sql as $$"
                  " update brovix.payment_file_lines set err_msg = 'проверено ' || a_file"
                  " where payment_file_line_id = a_line $$");
    exec(c.get(), "update payment_codes set ap_method = 'import_payments.demo_analysis' where payment_code = 'BK'");
    // The method was set directly in the table, so the frame reads its data again and the file is
    // chosen anew before the command can appear.
    files.Refresh();
    ASSERT_TRUE(files.GoToPaymentFile(file));
    EXPECT_TRUE(lines->acAnalize->isVisibleTo(lines));
    ASSERT_EQ(lines->grid->rowCount(), 3); // a heading and the two unmatched lines
    lines->grid->selectRow(1);
    EXPECT_TRUE(lines->acAnalize->isEnabled());
    // The id is noted before the click, as the analysis may reload the lines and with them the
    // selection.
    const qint64 chosen = lines->SelectedLines().first().LineId;
    lines->acAnalize->click();
    // All lines of the file bearing the note are gathered, so the other open line would appear in
    // the result if it had been analysed too.
    EXPECT_EQ(scalar(c.get(), "select string_agg(payment_file_line_id || ':' || err_msg, ',') from payment_file_lines"
                              " where payment_file_id = " + std::to_string(file) + " and err_msg like 'проверено%'"),
              std::to_string(chosen) + ":проверено " + std::to_string(file));
}

// The pictures are taken in the order of the work, since the later ones need the file that the
// import window creates on the way. The few checks make sure that the windows have content before
// they are captured.
TEST_F(PosPaymentFiles, PaymentFileScreensShot)
{
    auto w = ImportWindow();
    w->PageControl->setCurrentIndex(1);
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("pos_import_payments_fields"));
    w->PageControl->setCurrentIndex(2);
    QApplication::processEvents();
    // The preview shows the whole demo file, one row for each payment and none for its header
    // line.
    EXPECT_EQ(w->framePreview->rowCount(), 100);
    bvxtest::SaveShot(w.get(), QStringLiteral("pos_import_payments_preview"));
    w->chkAutoProcess->setChecked(true);
    const qint64 file = Import(*w);
    ASSERT_GT(file, 0);

    TframePaymentFiles files;
    files.show();
    files.Refresh();
    files.GoToPaymentFile(file);
    files.framePaymentFileLines->acHideProcessed->setChecked(false);
    files.framePaymentFileLines->grid->selectRow(37);
    // A line further down is selected first, and then the grid is scrolled back, so that the
    // picture begins at the top of the list.
    files.framePaymentFileLines->grid->scrollToItem(files.framePaymentFileLines->grid->item(1, 0));
    QApplication::processEvents();
    bvxtest::SaveShot(&files, QStringLiteral("pos_payment_files"));

    TframeUnknownPaymentDocs unknown;
    unknown.edFrom->setDate(QDate::currentDate().addDays(-10));
    unknown.show();
    unknown.Refresh();
    unknown.grid->selectRow(0);
    QApplication::processEvents();
    EXPECT_GE(unknown.grid->rowCount(), 2);
    bvxtest::SaveShot(&unknown, QStringLiteral("pos_unknown_payments"));

    TfrmExportReestr reestr(nullptr, nullptr, TBankRegistries::TKind::Reestr41);
    reestr.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&reestr, QStringLiteral("pos_export_reestr"));

    TfrmExportPeriodReestr gorod(nullptr, nullptr, TBankRegistries::TPeriodKind::Gorod7);
    gorod.show();
    QApplication::processEvents();
    // The proposed file name is built from the kind of registry and the end of the period, so it
    // is compared with the same function and not with a fixed text.
    EXPECT_TRUE(gorod.eFilePath->text().endsWith(TBankRegistries::FileName(TBankRegistries::TPeriodKind::Gorod7,
                                                                           gorod.edDtTo->date())));
    bvxtest::SaveShot(&gorod, QStringLiteral("pos_export_reestr_period"));

    // The last argument limits the result to the open lines, so the first of them is one that can
    // still be linked.
    const auto open = TPaymentFileRoutines::Lines(dm->DBConnection(), file, true);
    ASSERT_FALSE(open.isEmpty());
    TfrmLinkPaymentFileLine link(nullptr, dm->DBConnection());
    link.Preload(open.first());
    // The client is that of a demo account, so the list has accounts to show in the picture.
    // Nothing is booked, as the dialog is never accepted.
    link.ChooseClient = [&](qint64 &AId, QString &AName) {
        AId = std::stoll(scalar(c.get(), "select client_id from accounts where name = 'ЛС-102001'"));
        AName = QStringLiteral("Клиент ЛС-102001");
        return true;
    };
    link.btnSelectClient->click();
    link.LoadAccounts();
    link.show();
    QApplication::processEvents();
    EXPECT_GT(link.cmbAccounts->count(), 0);
    bvxtest::SaveShot(&link, QStringLiteral("pos_link_payment_file_line"));
}

// The registry is followed from its import to its deletion, with the balance and the bills' paid
// sums noted on the way. Afterwards both must be back at what they were without the payment.
TEST_F(PosPaymentFiles, Registry45LinesAreShownAndItsDeletionTakesBackItsPaymentShot)
{
    // The account is given the remark that the registry's first line carries, by which the import
    // finds it. The second line names one that does not exist.
    const std::string acc = scalar(c.get(), "update accounts set remark = 'R45-0001' where account_id = (select min(account_id) from "
                                            "accounts where currency = 'RUB') returning account_id");
    const std::string before = scalar(c.get(), "select balance from accounts where account_id = " + acc);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r45.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The two lines make up the 150.00 of the heading, one written with a comma (100,00) and the
    // other with a point (50.00). Both ways of writing have to be read.
    f.write(ToAnsi(QStringLiteral("#4501\r\n#150.00\r\n#0\r\n#0\r\n#150.00\r\n#2\r\n#AG-1\r\n#1199100000\r\n#28.12.2026\r\n"
                                  "Петров П.П.;г. Москва;R45-0001;100,00;1;01.12.2026;31.12.2026;;27.12.2026;0;777001\r\n"
                                  "Сидоров С.С.;;НЕТ-0404;50.00;1;;;;27.12.2026\r\n")));
    // The file is closed here because f lives on to the end of the test; the import opens it by
    // its path and needs it written out in full.
    f.close();
    ASSERT_EQ(TPaymentRegistries::ImportReestr45(dm->DBConnection(), path), 4501);

    TfrmReestr45Lines lines(nullptr, dm->DBConnection(), 4501);
    lines.show();
    QApplication::processEvents();
    EXPECT_EQ(lines.windowTitle(), QStringLiteral("Реестр принятых платежей №4501"));
    ASSERT_EQ(lines.grid->rowCount(), 2);
    EXPECT_EQ(lines.grid->item(0, 1)->text(), QStringLiteral("R45-0001"));
    EXPECT_EQ(lines.grid->item(0, 2)->text(), QStringLiteral("100.00"));
    EXPECT_EQ(lines.grid->item(0, 3)->text(), QStringLiteral("27.12.2026"));
    // Column 4 holds the id of the payment that was booked. It is filled for the first line and
    // empty for the second, whose account is not found.
    EXPECT_FALSE(lines.grid->item(0, 4)->text().isEmpty());
    EXPECT_EQ(lines.grid->item(0, 5)->text(), QStringLiteral("Импортировано без ошибок"));
    EXPECT_FALSE(lines.grid->item(0, 7)->text().isEmpty());
    EXPECT_TRUE(lines.grid->item(1, 4)->text().isEmpty());
    EXPECT_TRUE(lines.grid->item(1, 5)->text().contains(QStringLiteral("не найден")));
    bvxtest::SaveShot(&lines, QStringLiteral("pos_reestr_4_5_lines"));
    const std::string payment = lines.grid->item(0, 4)->text().toStdString();
    // The import links the payment to the account's open bills; the deletion takes those back.
    const std::string linked = scalar(c.get(), "select string_agg(bill_id::text, ',' order by bill_id) from payment_bill_links "
                                               "where payment_doc_id = " + payment);
    ASSERT_FALSE(linked.empty()) << "the account has open bills";
    // The paid sums expected after the deletion are worked out while the payment still exists: a
    // bill with 100 paid, of which 60 come from this payment, must go back to 40. The cast to two
    // decimals makes both texts comparable.
    const std::string paidWithout = scalar(c.get(), "select string_agg(b.bill_id || '=' || (b.payed_sum - l.link_sum)::numeric(20, 2), ',' "
                                                    "order by b.bill_id) from payment_bill_links l join bills b on "
                                                    "b.bill_id = l.bill_id where l.payment_doc_id = " + payment);

    TfrmReestr45List list(nullptr, dm->DBConnection());
    list.show();
    list.Refresh();
    ASSERT_GE(list.grid->rowCount(), 1);
    // With no row selected the current registry is 0 and deletion is not offered.
    EXPECT_EQ(list.Current(), 0);
    EXPECT_FALSE(list.acDelete->isEnabled());
    list.grid->selectRow(0);
    QApplication::processEvents();
    EXPECT_EQ(list.Current(), 4501);
    EXPECT_TRUE(list.acDelete->isEnabled());
    bvxtest::SaveShot(&list, QStringLiteral("pos_reestr_4_5_list"));
    // A payment bound elsewhere since keeps the registry, with the message.
    exec(c.get(), "insert into fiscal_docs (payment_doc_id, status) values (" + payment + ", 'done')");
    // The fiscal document points at the payment, so deleting is refused as a whole and the
    // registry's header is still there.
    EXPECT_FALSE(list.Delete(4501));
    EXPECT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(scalar(c.get(), "select count(*) from imp_r4_5_header where reestr_num = 4501"), "1");
    // The document is taken away again, as it alone stood in the way of the deletion.
    exec(c.get(), "delete from fiscal_docs where payment_doc_id = " + payment);
    ASSERT_TRUE(list.Delete(4501));
    for (int i = 0; i < list.grid->rowCount(); ++i)
        EXPECT_NE(list.grid->item(i, 0)->text(), QStringLiteral("4501"));
    EXPECT_EQ(scalar(c.get(), "select count(*) from payment_docs where payment_doc_id = " + payment), "0");
    // The links are checked apart from the payment, because the bills' paid sums depend on their
    // being taken back.
    EXPECT_EQ(scalar(c.get(), "select count(*) from payment_bill_links where payment_doc_id = " + payment), "0");
    EXPECT_EQ(scalar(c.get(), "select string_agg(bill_id || '=' || payed_sum::numeric(20, 2), ',' order by bill_id) from bills "
                              "where bill_id in (" + linked + ")"), paidWithout);
    // The balances are compared by the database as numbers, so a different count of trailing zeros
    // would not matter.
    EXPECT_EQ(scalar(c.get(), "select balance = " + before + " from accounts where account_id = " + acc), "t");
}

} // namespace
