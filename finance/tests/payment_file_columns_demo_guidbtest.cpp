// Further columns of the payment files, their lines and the unidentified payments in bxPos as the
// demo operator: out of sight at first, brought in through the header's menu with the bank's
// figures exact; pictures of both lists with them.
#include "payment_files_fixture.h"

namespace {

using namespace bvxposfiles;

// A statement's own columns and the lines' further fields start out of sight; the header's menu
// brings them in with the bank's figures exact, and the unidentified payments show the currency's
// name with its code on call.
TEST_F(PosPaymentFiles, FurtherColumnsComeThroughTheHeaderMenuWithExactFiguresShot)
{
    // The routines work over the program's connection db, while scalar() asks through the
    // fixture's c. What the grids show is thus compared with values fixed here or read from the
    // tables.
    TbuDBConnection *db = dm->DBConnection();
    // The figures are chosen for their decimals: 1000.1 has one and 934.59345 has five. A debit
    // brought to two decimals (1000.10) can then be told from a sum shown digit for digit
    // (934.59345).
    const qint64 file = TPaymentFileRoutines::ImportFile(
        db, QStringLiteral("BK"), QStringLiteral("statement.csv"), QString(), "statement",
        {QVariantMap{{QStringLiteral("file_line_no"), 1},
                     {QStringLiteral("account_no"), QStringLiteral("ЛС-102001")},
                     {QStringLiteral("summ"), QStringLiteral("1000.1")},
                     {QStringLiteral("zntrs_debit"), QStringLiteral("1000.1")},
                     {QStringLiteral("zntrs_processed_sum"), QStringLiteral("934.59345")},
                     {QStringLiteral("zntrs_is_corrected"), true}}},
        true);
    // The upload's time, number 12, rate and an open closing mark are stored before the frame
    // loads the file. The rate travels as text, so no binary rounding can touch 0.9345.
    TPaymentFileRoutines::SetFileStatement(db, file, QDateTime(QDate(2026, 12, 22), QTime(8, 0)), 12,
                                           QStringLiteral("0.9345"), false);
    TframePaymentFiles files;
    files.show();
    // This makes the file current in the upper grid. currentRow() and the lines frame below both
    // depend on it, so the test stops here if the file is not found.
    ASSERT_TRUE(files.GoToPaymentFile(file));
    QApplication::processEvents();
    // The header's menu: the action of a column by its caption.
    auto column = [](QTableWidget *g, const QString &ACaption) {
        // Columns are looked up by caption, so the checks don't depend on their order. A caption
        // that is not there gives -1.
        for (int k = 0; k < g->columnCount(); ++k)
            if (g->horizontalHeaderItem(k)->text() == ACaption)
                return k;
        return -1;
    };
    auto show = [](QTableWidget *g, int k) {
        // The menu's action is found by its object name, "acColumn" and the logical column number.
        // ASSERT_NE leaves only this lambda, not the test; the checks after the call then fail on
        // the column that stayed hidden or empty.
        auto *a = g->horizontalHeader()->findChild<QAction *>(QStringLiteral("acColumn%1").arg(k));
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->isChecked());
        // setChecked() emits toggled() and not triggered(), so the column has to follow the
        // action's state rather than a click.
        a->setChecked(true);
    };
    const int row = files.grid->currentRow();
    // "Дата выписки" is expected empty although the file was given an upload time of 22.12.2026
    // 08:00: that time belongs to another field and must not turn up here.
    for (const auto &[caption, text] : {std::pair{QStringLiteral("Номер загрузки"), QStringLiteral("12")},
                                        std::pair{QStringLiteral("Курс"), QStringLiteral("0.9345")},
                                        std::pair{QStringLiteral("Дата выписки"), QString()}}) {
        const int k = column(files.grid, caption);
        ASSERT_GE(k, 0) << caption.toStdString();
        EXPECT_TRUE(files.grid->isColumnHidden(k));
        show(files.grid, k);
        EXPECT_FALSE(files.grid->isColumnHidden(k));
        EXPECT_EQ(files.grid->item(row, k)->text(), text) << caption.toStdString();
    }
    QTableWidget *lines = files.framePaymentFileLines->grid;
    // With the filter off the line is in the grid whether or not the import has booked it.
    files.framePaymentFileLines->acHideProcessed->setChecked(false);
    int lineRow = -1;
    // Column 1 holds the line's number in the file. A row may have no item there, so the pointer
    // is tested before the text; the loop ends at the first match, when lineRow is no longer
    // negative.
    for (int r = 0; r < lines->rowCount() && lineRow < 0; ++r)
        if (lines->item(r, 1) && lines->item(r, 1)->text() == u"1")
            lineRow = r;
    ASSERT_GE(lineRow, 0);
    const QString account = QString::fromStdString(scalar(c.get(), "select account_id from accounts where name = 'ЛС-102001'"));
    // The marks are shown as text: true becomes "+", and the processing mark, which the import did
    // not set, stays an empty cell. The account's id is assigned by the database, so it was read
    // from there.
    for (const auto &[caption, text] : {std::pair{QStringLiteral("Балансовый счет (ид.)"), account},
                                        std::pair{QStringLiteral("Дебет"), QStringLiteral("1000.10")},
                                        std::pair{QStringLiteral("Сумма в СНF"), QStringLiteral("934.59345")},
                                        std::pair{QStringLiteral("Признак корр."), QStringLiteral("+")},
                                        std::pair{QStringLiteral("Признак загр."), QString()}}) {
        const int k = column(lines, caption);
        ASSERT_GE(k, 0) << caption.toStdString();
        EXPECT_TRUE(lines->isColumnHidden(k));
        show(lines, k);
        EXPECT_EQ(lines->item(lineRow, k)->text(), text) << caption.toStdString();
    }
    lines->selectRow(lineRow);
    QApplication::processEvents();
    bvxtest::SaveShot(&files, QStringLiteral("pos_payment_files_statement"));

    TframeUnknownPaymentDocs unknown;
    // The start is moved ten days back, so that payments of the last days are listed whatever the
    // day of the month; the checks below need at least one row.
    unknown.edFrom->setDate(QDate::currentDate().addDays(-10));
    unknown.show();
    unknown.Refresh();
    ASSERT_GE(unknown.grid->rowCount(), 1);
    const int code = column(unknown.grid, QStringLiteral("Валюта (код)"));
    ASSERT_GE(code, 0);
    EXPECT_TRUE(unknown.grid->isColumnHidden(code));
    EXPECT_EQ(unknown.grid->horizontalHeaderItem(code)->toolTip(), QStringLiteral("Код валюты платежа"));
    EXPECT_TRUE(unknown.grid->isColumnHidden(column(unknown.grid, QStringLiteral("Код платёжной системы"))));
    show(unknown.grid, code);
    // The code is taken from whichever payment stands first and its name is looked up by it, so
    // the check holds for any currency and any order of rows.
    const QString cur = unknown.grid->item(0, code)->text();
    EXPECT_EQ(unknown.grid->item(0, column(unknown.grid, QStringLiteral("Валюта")))->text(),
              QString::fromStdString(scalar(c.get(), "select name from currencies where currency = '" + cur.toStdString() + "'")));
    QApplication::processEvents();
    bvxtest::SaveShot(&unknown, QStringLiteral("pos_unknown_payments_codes"));
}

// At Zentaris the upload's time, number, rate and closing mark are edited in their cells; a
// closed file keeps all but its mark, and a figure that is no number is refused with the row
// restored.
TEST_F(PosPaymentFiles, ZentarisEditsTheStatementInItsCellsAndAClosedFileOnlyItsMark)
{
    // The client's name is a row in the database. Reset() after the update makes TbvxFeatures take
    // the new value, which the assertion confirms before anything depends on it.
    exec(c.get(), "update client_side_features set value = 'ZENTARIS' where name = 'CLIENT_NAME'");
    TbvxFeatures::Reset();
    ASSERT_TRUE(TbvxFeatures::ClientIsZentaris());
    // The file is made without lines, as only the cells of the file itself are edited in this
    // test.
    const qint64 file = TPaymentFileRoutines::ImportFile(dm->DBConnection(), QStringLiteral("BK"), QStringLiteral("z.csv"),
                                                         QString(), "z", {}, false);
    TframePaymentFiles files;
    files.show();
    ASSERT_TRUE(files.GoToPaymentFile(file));
    auto col = [&](const QString &ACaption) {
        // The search begins at column 7, so a caption among columns 0 to 6 would not be found. The
        // file's name is one of those and is addressed by its number below.
        for (int k = 7; k < files.grid->columnCount(); ++k)
            if (files.grid->horizontalHeaderItem(k)->text() == ACaption)
                return k;
        return -1;
    };
    // The item is fetched again on each call and never kept, because an edit may make the frame
    // fill its row anew and replace the items.
    auto cell = [&](const QString &ACaption) { return files.grid->item(files.grid->currentRow(), col(ACaption)); };
    // setText() raises the table's itemChanged just as a finished edit does, but it also works on
    // a cell the user could not open. The flag is therefore asserted first.
    auto edit = [&](const QString &ACaption, const QString &AText) {
        ASSERT_TRUE(cell(ACaption)->flags() & Qt::ItemIsEditable) << ACaption.toStdString();
        cell(ACaption)->setText(AText);
        QApplication::processEvents();
    };
    // concat_ws joins the three values with "|" and leaves nulls out. Number 7, rate 1.0825 and an
    // open file read "7|1.0825|0".
    const std::string row = "select concat_ws('|', zntrs_num, zntrs_rate, zntrs_is_closed) from payment_files where payment_file_id = " +
                            std::to_string(file);
    EXPECT_FALSE(files.grid->isColumnHidden(col(QStringLiteral("Номер загрузки"))));
    EXPECT_FALSE(files.grid->item(files.grid->currentRow(), 2)->flags() & Qt::ItemIsEditable); // the file's name
    edit(QStringLiteral("Номер загрузки"), QStringLiteral("7"));
    // The rate is typed with a decimal comma and stored with a point.
    edit(QStringLiteral("Курс"), QStringLiteral("1,0825"));
    EXPECT_EQ(scalar(c.get(), row), "7|1.0825|0");
    // Text that is no number must change nothing: the message names the field, the row in the
    // database stays as it was, and the cell goes back to the stored "1.0825" instead of the word
    // typed.
    edit(QStringLiteral("Курс"), QStringLiteral("много"));
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen.last().Text, QStringLiteral("Курс должен быть числом"));
    EXPECT_EQ(scalar(c.get(), row), "7|1.0825|0");
    EXPECT_EQ(cell(QStringLiteral("Курс"))->text(), QStringLiteral("1.0825"));
    // The mark is typed as "+", which stores 1, and an emptied cell stores 0. Number and rate must
    // come through both changes untouched.
    edit(QStringLiteral("Закрытие"), QStringLiteral("+"));
    EXPECT_EQ(scalar(c.get(), row), "7|1.0825|1");
    EXPECT_FALSE(cell(QStringLiteral("Номер загрузки"))->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(files.acAnalize->isEnabled());
    // edit() asserts that the cell is editable, so this call also proves that the mark of a closed
    // file can still be taken off.
    edit(QStringLiteral("Закрытие"), QString());
    EXPECT_EQ(scalar(c.get(), row), "7|1.0825|0");
    // The switch lives in the database and in static state of TbvxFeatures, so both are put back
    // for the tests that follow.
    exec(c.get(), "update client_side_features set value = null where name = 'CLIENT_NAME'");
    TbvxFeatures::Reset();
}

// At Zentaris a line's correctable statement figures are edited in their cells through their
// routine: a figure changed marks the line corrected, the processing mark does not, a rate of
// nought and a date that is none are refused with the cell restored, and a closed file's lines
// keep every figure.
TEST_F(PosPaymentFiles, ZentarisEditsALinesStatementFiguresInTheirCells)
{
    exec(c.get(), "update client_side_features set value = 'ZENTARIS' where name = 'CLIENT_NAME'");
    TbvxFeatures::Reset();
    // The destructor puts the client's name back even when an ASSERT leaves the test early. The
    // guard is created before the frames and so destroyed after them: they live wholly under the
    // Zentaris setting.
    struct Back
    {
        bvxtest::PGconnPtr &c;
        ~Back()
        {
            exec(c.get(), "update client_side_features set value = null where name = 'CLIENT_NAME'");
            TbvxFeatures::Reset();
        }
    } back{c};
    TbuDBConnection *db = dm->DBConnection();
    // The account number matches no account and the last argument is false, so the line is still
    // open for editing. It starts with a rate of 0.95 and without a processed sum, bill date or
    // login.
    const qint64 file = TPaymentFileRoutines::ImportFile(
        db, QStringLiteral("BK"), QStringLiteral("zl.csv"), QString(), "zl",
        {QVariantMap{{QStringLiteral("file_line_no"), 1},
                     {QStringLiteral("account_no"), QStringLiteral("НЕТ-ТАКОГО")},
                     {QStringLiteral("summ"), QStringLiteral("500")},
                     {QStringLiteral("zntrs_debit"), QStringLiteral("500")},
                     {QStringLiteral("zntrs_rate"), QStringLiteral("0.95")}}},
        false);
    const std::string lineId = scalar(c.get(), "select payment_file_line_id from payment_file_lines where payment_file_id = " +
                                                   std::to_string(file));
    // Nulls drop out of concat_ws, so the text grows as fields are filled: "0.95|1|0" has only the
    // rate and the two marks, while after the edits there are six parts. The last two are the
    // processing mark and the corrected mark, with null read as 0.
    const std::string row = "select concat_ws('|', zntrs_processed_sum, zntrs_rate, to_char(zntrs_bill_dt, 'YYYY-MM-DD'), zntrs_login, "
                            "coalesce(zntrs_is_for_process, 0), coalesce(zntrs_is_corrected, 0)) "
                            "from payment_file_lines where payment_file_line_id = " + lineId;
    TframePaymentFiles files;
    files.show();
    ASSERT_TRUE(files.GoToPaymentFile(file));
    TframePaymentFileLines *frame = files.framePaymentFileLines;
    QTableWidget *lines = frame->grid;
    auto col = [&](const QString &ACaption) {
        for (int k = 0; k < lines->columnCount(); ++k)
            if (lines->horizontalHeaderItem(k)->text() == ACaption)
                return k;
        return -1;
    };
    // The row is asked for by the line's id each time, since headings and reloading can move the
    // line within the grid.
    auto cell = [&](const QString &ACaption) { return lines->item(frame->RowOfLine(std::stoll(lineId)), col(ACaption)); };
    auto edit = [&](const QString &ACaption, const QString &AText) {
        ASSERT_GE(col(ACaption), 0) << ACaption.toStdString();
        ASSERT_TRUE(cell(ACaption)->flags() & Qt::ItemIsEditable) << ACaption.toStdString();
        cell(ACaption)->setText(AText);
        QApplication::processEvents();
    };
    ASSERT_GE(frame->RowOfLine(std::stoll(lineId)), 0);
    EXPECT_FALSE(lines->isColumnHidden(col(QStringLiteral("Сумма в СНF"))));
    EXPECT_FALSE(cell(QStringLiteral("Дебет"))->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(lines->item(frame->RowOfLine(std::stoll(lineId)), 4)->flags() & Qt::ItemIsEditable); // the sum

    edit(QStringLiteral("Признак для загр."), QStringLiteral("+"));
    EXPECT_EQ(scalar(c.get(), row), "0.95|1|0");
    // The sum is typed with a comma and the date as DD.MM.YYYY; they are stored as 475.25 and
    // 2026-12-31. With the first real figure changed the last mark turns from 0 to 1.
    edit(QStringLiteral("Сумма в СНF"), QStringLiteral("475,25"));
    edit(QStringLiteral("Дата счёта"), QStringLiteral("31.12.2026"));
    edit(QStringLiteral("Логин"), QStringLiteral("user7"));
    EXPECT_EQ(scalar(c.get(), row), "475.25|0.95|2026-12-31|user7|1|1");
    EXPECT_EQ(cell(QStringLiteral("Дата счёта"))->text(), QStringLiteral("31.12.2026"));

    // Refused: the database keeps its figure and the cell shows it again.
    const std::string before = scalar(c.get(), row);
    // Each case fails for a reason of its own: 0 is a number but outside the allowed range,
    // "много" is no number, and "вчера" is no date.
    for (const auto &[caption, text, message] :
         {std::tuple{QStringLiteral("Курс"), QStringLiteral("0"), QStringLiteral("Курс должен быть больше нуля")},
          std::tuple{QStringLiteral("Курс"), QStringLiteral("много"), QStringLiteral("Значение \"много\" не является числом")},
          std::tuple{QStringLiteral("Дата счёта"), QStringLiteral("вчера"),
                     QStringLiteral("Значение \"вчера\" не является датой ДД.ММ.ГГГГ")}}) {
        SCOPED_TRACE(text.toStdString());
        // The boxes seen are emptied first, so the message checked belongs to this edit and not to
        // the case before.
        bvxtest::Boxes::seen.clear();
        edit(caption, text);
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(message)) << bvxtest::Boxes::seen.last().Text.toStdString();
        EXPECT_EQ(scalar(c.get(), row), before);
    }
    EXPECT_EQ(cell(QStringLiteral("Курс"))->text(), QStringLiteral("0.95"));

    // A closed file: no cell is offered, and the routine refuses the line as well.
    TPaymentFileRoutines::SetFileStatement(db, file, QDateTime(), 0, QString(), true);
    // The file was closed through the routine and not through the grid, so the frame has to load
    // again and the file be chosen anew before the cells' flags can show it.
    files.Refresh();
    ASSERT_TRUE(files.GoToPaymentFile(file));
    EXPECT_FALSE(cell(QStringLiteral("Сумма в СНF"))->flags() & Qt::ItemIsEditable);
    // The call goes round the grid on purpose: the refusal must not rest on the cell's flags
    // alone.
    EXPECT_THROW(TPaymentFileRoutines::SetLineStatement(db, std::stoll(lineId), QStringLiteral("zntrs_login"), QStringLiteral("x")),
                 std::exception);
    EXPECT_EQ(scalar(c.get(), row), before);
}

} // namespace
