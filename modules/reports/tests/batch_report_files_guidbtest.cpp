// Report files per client: one file per chosen client named by the mask, the period and call
// options read by the template from the session's parameter row, a client without data left
// without a file unless empty files are asked for, failures listed, and the file names.
#include "reports/batch_report_files.h"
#include "reports/data/batch_report_files.h"

#include "client_objects_dm.h"
#include "clientcard/data/report_lookups.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// The client's code and the run's options from the session's tables; the master band lists the
// client's rows of a dataset that has none for client 9982.
const char *kTemplate = R"(<report name="Пакетный">
  <page width="100" height="40" left="5" top="5" right="5" bottom="5"/>
  <dataset name="R"><sql>select c.code, to_char(p.date_from, 'DD.MM.YYYY') as d1, p.calls_pay_type as pay, p.calls_call_type as ct from batch_print_reports_params p cross join clients_temp t join clients c on c.client_id = t.client_id where t.cause = 4 and c.client_id = 9981</sql></dataset>
  <band kind="master" name="M" height="6" dataset="R"><text name="t" x="0" y="0" w="90" h="5">[R.code] [R.d1] [R.pay] [R.ct]</text></band>
</report>)";

// Fixture for the tests that need the database: two clients, one stored template, a private home
// for the settings and an output folder per test. Message boxes are answered by the sink, and the
// failure report lands in result instead of a window.
class BatchReportFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // folders.
        ASSERT_TRUE(home.isValid() && out.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        // The database user needs a personal row in the administrators' group. The not exists
        // condition lets the statement run before every test without adding a second row.
        bvxtest::exec(c.get(),
                      "insert into personal (last_name, user_login, user_active, personal_group_id) "
                      "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
                      "where name = 'Администраторы' and not exists "
                      "(select 1 from personal where user_login = upper(session_user))");
        bvxtest::exec(c.get(), "insert into clients (client_id, code, name) values (9981, 'B/9981', 'С данными'), "
                               "(9982, 'B9982', 'Без данных') on conflict do nothing");
        // The template is deleted and inserted anew, so the row holds the present kTemplate even
        // when an earlier run left another. The clients are just added if absent.
        bvxtest::exec(c.get(), "delete from reports where report_id = 99811");
        // The template's SQL contains quotes, as in 'DD.MM.YYYY'. They are doubled because the
        // text is placed inside an SQL literal.
        bvxtest::exec(c.get(), QStringLiteral("insert into reports (report_id, name, rawdata) values (99811, 'Пакетный', convert_to('%1', 'UTF8'))")
                                   .arg(QString::fromUtf8(kTemplate).replace(u'\'', QStringLiteral("''")))
                                   .toStdString());
        objtest::StartDM();
        InstallReportClientLookups();
        sink = std::make_unique<bvxtest::SinkGuard>(IDOK);
        // The hook replaces the result window. An empty result therefore means that the dialog had
        // nothing to report.
        TfrmBatchPrintReports::ShowResult() = [this](QWidget *, const QString &AHtml) { result = AHtml; };
    }
    void TearDown() override
    {
        sink.reset();
        objtest::StopDM();
    }
    // Sorted by name, so that a whole list can be compared without depending on the order of the
    // directory.
    QStringList Files() const { return QDir(out.path()).entryList(QDir::Files, QDir::Name); }
    QTemporaryDir home, out;
    bvxtest::PGconnPtr c;
    std::unique_ptr<bvxtest::SinkGuard> sink;
    QString result;
};

} // namespace

TEST_F(BatchReportFiles, EachClientGetsItsFileWithTheRunsOptionsAndOnlyClientsWithDataUnlessEmptyFilesAreAsked)
{
    TfrmDetailedCallsBatchReport d;
    d.SetReportId(99811);
    d.SetFolder(out.path());
    d.SetClients({9981, 9982});
    d.edFrom->setDate(QDate(2026, 3, 1));
    d.edTo->setDate(QDate(2026, 3, 31));
    // Plain text lets the test read the file back and compare its content.
    d.SetDefaultFormat(QStringLiteral("txt"));
    // Moves the pay type to 1 while the call type is left untouched. The "1 2" expected in the
    // file is this choice followed by the dialog's initial call type.
    d.rgCallsPayType->button(1)->setChecked(true);
    EXPECT_EQ(d.lbClients->text(), QStringLiteral("Клиентов: 2"));
    ASSERT_TRUE(d.CanGenerate());
    // The returned list holds the failures, not the files made, so empty is the good outcome. The
    // files are checked in the folder.
    EXPECT_TRUE(d.GenerateReportFiles().isEmpty());
    EXPECT_TRUE(result.isEmpty()) << "no failure, no message";
    // The code's slash cannot stand in a file name.
    ASSERT_EQ(Files(), QStringList{QStringLiteral("B~9981 032026.txt")});
    QFile f(out.path() + QStringLiteral("/B~9981 032026.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("B/9981 01.03.2026 1 2")));
    f.close();

    // The second run also covers client 9982, for whom the template finds no rows. The first run's
    // file is still in the folder, so the test looks for one name instead of comparing the whole
    // list.
    d.chbGenerateNull->setChecked(true);
    d.edFormatName->setText(QStringLiteral("%client% %date_from%-%date_to%"));
    d.edDateFormat->setText(QStringLiteral("DD.MM.YYYY"));
    EXPECT_TRUE(d.GenerateReportFiles().isEmpty());
    EXPECT_TRUE(Files().contains(QStringLiteral("B9982 01.03.2026-31.03.2026.txt"))) << Files().join(u',').toStdString();
    // Nothing of the run is left pending in the session.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// A mask that gives every client the same name keeps each client's file: the later ones are
// numbered rather than written over the first.
TEST_F(BatchReportFiles, ClientsOfOneNameEachKeepTheirFile)
{
    TfrmDetailedCallsBatchReport d;
    d.SetReportId(99811);
    d.SetFolder(out.path());
    d.SetClients({9981, 9982});
    d.SetDefaultFormat(QStringLiteral("txt"));
    d.edFrom->setDate(QDate(2026, 3, 1));
    d.edTo->setDate(QDate(2026, 3, 31));
    // Needed for the clash: client 9982 has no data and would otherwise get no file, leaving
    // nothing to collide with.
    d.chbGenerateNull->setChecked(true);
    d.edFormatName->setText(QStringLiteral("отчёт %date_from%"));
    EXPECT_TRUE(d.GenerateReportFiles().isEmpty()) << result.toStdString();
    // Both clients turn the mask into "отчёт 032026". The second file gets its number before the
    // extension, so it remains a .txt file.
    EXPECT_EQ(Files().join(u'|').toStdString(), "отчёт 032026.txt|отчёт 032026_[2].txt");
}

TEST_F(BatchReportFiles, NothingRunsWithoutAChoiceAndFailuresAreListed)
{
    TfrmDetailedCallsBatchReport d;
    d.SetFolder(out.path());
    EXPECT_EQ(d.lbClients->text(), QStringLiteral("( не выбран )"));
    EXPECT_FALSE(d.btnGenerate->isEnabled());
    // Caught by hand because the message is checked too, not just the fact that something is
    // thrown. FAIL ends the test if the call returns.
    try {
        d.GenerateReportFiles();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Выберите клиентов"));
    }
    // A client that is not there: listed, the others go on.
    d.SetReportId(99811);
    d.SetDefaultFormat(QStringLiteral("txt"));
    // The missing client stands first, so the one file found afterwards shows that the run went on
    // past the failure.
    d.SetClients({99899999, 9981});
    const QStringList errors = d.GenerateReportFiles();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Клиент 99899999 не найден")});
    EXPECT_TRUE(result.contains(QStringLiteral("Клиент 99899999 не найден")));
    EXPECT_EQ(Files().size(), 1);
    // The question declined: nothing is made.
    bvxtest::Boxes::answer = IDCANCEL;
    EXPECT_TRUE(d.GenerateReportFiles().isEmpty());
    // The answer is shared by all message boxes, so it is set back to OK before the dialog is used
    // further.
    bvxtest::Boxes::answer = IDOK;
    d.show();
    bvxtest::SaveShot(&d, QStringLiteral("BatchReportFilesShot"));
}

// Checks the naming function by itself, without the database or a dialog, hence TEST and not the
// fixture.
TEST(BatchReportFileNames, MaskAndDates)
{
    // Three different dates, so that a mix-up of start, end and working date shows in the result.
    const QDate from(2026, 3, 1), to(2026, 3, 31), work(2026, 4, 2);
    struct Case
    {
        const char *mask, *code, *format, *expected;
    };
    // Characters unfit for a file name become "~" one by one: "a:b*c" gives "a~b~c" and "../up"
    // gives "~~~up". Dots that come from the date format stay. Marks are case-sensitive, so
    // %CLIENT% is left as it is.
    for (const Case &c : {Case{"%client% %date_from%", "C1", "MMYYYY", "C1 032026"},
                          Case{"%client%_%date_to%_%date%", "a:b*c", "DD.MM.YY", "a~b~c_31.03.26_02.04.26"},
                          Case{"отчёт", "C1", "MMYYYY", "отчёт"},
                          Case{"%client%", "../up", "MMYYYY", "~~~up"},
                          Case{"%CLIENT%", "C1", "MMYYYY", "%CLIENT%"}})
        EXPECT_EQ(BatchReportFileName(QString::fromUtf8(c.mask), QString::fromUtf8(c.code), QString::fromLatin1(c.format), from, to, work),
                  QString::fromUtf8(c.expected))
            << c.mask << " " << c.code;
}

// The spreadsheet's options: offered for the spreadsheet only, kept with the settings, and the
// two helps show their rules.
TEST_F(BatchReportFiles, TheSpreadsheetOptionsFollowTheFormat)
{
    {
        // The inner block destroys the first dialog before the second is made, so the second can
        // know the choice only from the stored settings.
        TfrmDetailedCallsBatchReport d;
        d.SetDefaultFormat(QStringLiteral("xlsx"));
        ASSERT_TRUE(d.IsSheetFormat());
        EXPECT_TRUE(d.chbPageBreaks->isEnabled() && d.chbContinuous->isEnabled());
        EXPECT_TRUE(d.chbPageBreaks->isChecked() && d.chbContinuous->isChecked()) << "both on at first";
        // One option is switched off and the other left on. The second dialog must show the same
        // pair, which proves that each is kept separately and is not just at its default.
        d.chbPageBreaks->setChecked(false);
        d.SetDefaultFormat(QStringLiteral("pdf"));
        EXPECT_FALSE(d.IsSheetFormat());
        EXPECT_FALSE(d.chbPageBreaks->isEnabled() || d.chbContinuous->isEnabled());
        // Emptied so that the count below covers the help button's message alone.
        bvxtest::Boxes::seen.clear();
        d.btnDateHelp->click();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, d.edDateFormat->toolTip());
        // Back to the spreadsheet before OK, so the options are enabled again when the dialog is
        // accepted.
        d.SetDefaultFormat(QStringLiteral("xlsx"));
        d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    }
    TfrmDetailedCallsBatchReport again;
    EXPECT_FALSE(again.chbPageBreaks->isChecked());
    EXPECT_TRUE(again.chbContinuous->isChecked());
}

// Two pages of a header, a line and an empty text: what each pair of options hands the
// spreadsheet.
TEST(BatchReportSheetPages, BreaksAndContinuous)
{
    // The header is the same on both pages, at the same place. The lines differ in text and lie at
    // 10 and 11, and the third object is just blanks: one candidate each for dropping as repeated,
    // keeping, and dropping as empty.
    TrPreparedPages pages;
    for (int p = 0; p < 2; ++p) {
        TrPreparedPage page;
        page.Height = 40;
        const auto text = [](const QString &AText, const QRectF &ARect) {
            TrPreparedObject o;
            o.Rect = ARect;
            o.Text = AText;
            return o;
        };
        page.Objects << text(QStringLiteral("Шапка"), QRectF(0, 0, 50, 5))
                     << text(QStringLiteral("строка %1").arg(p + 1), QRectF(0, 10 + p, 50, 5))
                     << text(QStringLiteral("  "), QRectF(0, 20, 50, 5));
        pages.Append(page);
    }
    struct Case
    {
        // Without breaks the second page is placed below the first, so its line moves from 11 to
        // 40 + 11 = 51. With continuous on, the second header and the blank texts go, while the
        // first header stays.
        bool breaks, continuous;
        QList<QStringList> texts; // per page
        double secondLineTop;
    };
    const QStringList first{QStringLiteral("Шапка"), QStringLiteral("строка 1")};
    for (const Case &c : {Case{true, false, {first + QStringList{QStringLiteral("  ")}, {QStringLiteral("Шапка"), QStringLiteral("строка 2"), QStringLiteral("  ")}}, 11},
                          Case{true, true, {first, {QStringLiteral("строка 2")}}, 11},
                          Case{false, true, {first + QStringList{QStringLiteral("строка 2")}}, 51},
                          Case{false, false, {first + QStringList{QStringLiteral("  "), QStringLiteral("Шапка"), QStringLiteral("строка 2"), QStringLiteral("  ")}}, 51}}) {
        const TrPreparedPages out = TfrmBatchPrintReports::SheetPages(pages, c.breaks, c.continuous);
        // Fatal on purpose: the loop below indexes c.texts by page and would run past its end if
        // there were more pages than expected.
        ASSERT_EQ(out.Count(), c.texts.size()) << c.breaks << c.continuous;
        for (int p = 0; p < out.Count(); ++p) {
            QStringList got;
            for (const TrPreparedObject &o : out.Page(p).Objects)
                got << o.Text;
            EXPECT_EQ(got, c.texts[p]) << c.breaks << c.continuous << " page " << p;
        }
        for (int p = 0; p < out.Count(); ++p)
            for (const TrPreparedObject &o : out.Page(p).Objects) {
                if (o.Text == u"строка 2") {
                    EXPECT_EQ(o.Rect.y(), c.secondLineTop) << c.breaks << c.continuous;
                }
            }
    }
}

// The template comes from the catalogue's chooser, opened on the current one, and is taken off
// by unlink; a saved id of a template that is gone shows no name, leaves the run enabled and
// stops it with the catalogue's reason before any file.
TEST_F(BatchReportFiles, TheTemplateIsLinkedFromTheCatalogueAndUnlinked)
{
    TfrmDetailedCallsBatchReport d;
    EXPECT_EQ(d.ReportName(), QStringLiteral("Детализация переговоров (разбивка по номерам и направлениям)(пакетный)"));
    EXPECT_TRUE(d.edReport->isReadOnly());
    d.SetFolder(out.path());
    d.SetDefaultFormat(QStringLiteral("txt"));
    d.SetClients({9981});
    // Starts at a value that is not expected from the dialog, so the comparison after the click
    // also proves that the chooser was called.
    qint64 openedOn = -1;
    // The chooser hook is shared by all dialogs. It is kept here and put back at the end of the
    // test.
    auto keep = TfrmBatchPrintReports::SelectReport();
    bool answer = false;
    TfrmBatchPrintReports::SelectReport() = [&](QWidget *, qint64 &id, QString &name) {
        openedOn = id;
        if (!answer)
            return false;
        id = 99811;
        name = QStringLiteral("Пакетный");
        return true;
    };
    // Cancelled: nothing changes.
    d.btnLinkReport->click();
    EXPECT_EQ(openedOn, d.ReportId());
    EXPECT_EQ(d.ReportName(), QStringLiteral("Детализация переговоров (разбивка по номерам и направлениям)(пакетный)"));
    answer = true;
    d.btnLinkReport->click();
    EXPECT_EQ(d.ReportId(), 99811);
    EXPECT_EQ(d.edReport->text(), QStringLiteral("Пакетный"));
    EXPECT_TRUE(d.btnGenerate->isEnabled());
    d.btnLinkReport->click();
    EXPECT_EQ(openedOn, 99811) << "the chooser opens on the current template";

    d.btnUnlinkReport->click();
    EXPECT_EQ(d.ReportId(), 0);
    EXPECT_TRUE(d.edReport->text().isEmpty());
    EXPECT_FALSE(d.btnGenerate->isEnabled());

    d.SetReportId(99899977);
    EXPECT_TRUE(d.edReport->text().isEmpty());
    EXPECT_TRUE(d.btnGenerate->isEnabled());
    // Unlike a missing client, which is listed while the others go on, a missing template stops
    // the whole run with an exception, and the folder must stay empty.
    EXPECT_THROW(d.GenerateReportFiles(), std::exception);
    EXPECT_TRUE(Files().isEmpty());
    TfrmBatchPrintReports::SelectReport() = keep;
}
