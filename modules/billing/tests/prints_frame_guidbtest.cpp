// The client's "Распечатки" tab: the groups of the client, one listing shown as text and made as
// a PDF, the files of the ticked groups, and the checks before anything runs.
#include "billing/prints_frame.h"

#include "client_objects_dm.h"

#include "base/dbg.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "base/message_sink.h"
#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// The pages of a PDF as text, one entry per page.
QStringList PdfPages(const QString &APdf)
{
    // The "-" sends the text to standard output, and "-layout" keeps the placing of the columns. A
    // missing program, a timeout of 60 seconds or an exit code other than 0 gives one marker page,
    // which then appears in the messages of failed checks.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), APdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {QStringLiteral("<pdftotext failed>")};
    // pdftotext ends each page with a form feed, the last one too. "a\fb\f" splits into "a", "b"
    // and an empty tail, and dropping the tail leaves two pages.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// What the PDF question was asked, and the answer it gets.
QString gQuestion;
// Kept outside the fixture because AnswerQuestion is a plain function without captures. Both
// values outlive a test, so a test that uses them sets them again before each run.
int gAnswer = 0;
int AnswerQuestion(TMessageBoxRequest &ARequest)
{
    // The line break between caption and text makes the result non-empty for any box, so an empty
    // gQuestion means that nothing was asked.
    gQuestion = ARequest.Caption + u'\n' + ARequest.Text;
    return gAnswer;
}

// The fixture prepares one client with two groups, of which only "Офис" has calls, and starts the
// client's data module. Hooks catch the listing text and the opened file in place of a viewer. A
// test names a client with UpdateClient, sets the period with March, and picks groups with Focus
// before it runs an action.
class PrintsFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Set before StartDM, so that settings and documents go to the temporary directory instead
        // of the user's own.
        bvxtest::UsePrivateHome(home);
        auto c = bvxtest::connectTestDb();
        bvxtest::exec(c.get(),
                      "insert into personal (last_name, user_login, user_active, personal_group_id) "
                      "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
                      "where name = 'Администраторы' and not exists "
                      "(select 1 from personal where user_login = upper(session_user))");
        // The calls are deleted and inserted anew because the tests check totals: durations 60 +
        // 120 = 180 and costs 1.5 + 3.25 = 4.75. The two calls have different types, 'L' and 'M',
        // which lets a filter by type tell them apart.
        bvxtest::exec(c.get(), R"(
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into accounting_types (accounting_type, name) values ('T', 'Трафик') on conflict do nothing;
insert into service_types (service_type_id, name, service_class, accounting_type) values (9951, 'Телефон распечаток', 'T', 'T') on conflict (service_type_id) do update set accounting_type = 'T';
insert into clients (client_id, code, name) values (9951, 'P9951', 'Распечаток') on conflict do nothing;
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9951, 9951, 'Д-9951', '2026-01-01') on conflict do nothing;
insert into service_groups (service_group_id, contract_id, name, begin_dt) values
  (9951, 9951, 'Офис', '2026-01-01'), (9952, 9951, 'Склад', '2026-01-01') on conflict do nothing;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9951, 9951, 9951, '2026-01-01', 'RUB'), (9952, 9952, 9951, '2026-01-01', 'RUB') on conflict do nothing;
insert into call_list_types (list_type, name, service_class) values ('FULL', 'Полная распечатка звонков', 'T') on conflict do nothing;
delete from billing_calls where service_id in (9951, 9952);
insert into billing_calls (call_dt, service_id, call_type, phone, value, cost) values
  ('2026-03-02 10:00', 9951, 'L', '4951234567', 60, 1.5), ('2026-03-03 11:00', 9951, 'M', '4957654321', 120, 3.25);
)");
        objtest::StartDM();
        // Boxes are answered with OK by default. Tests that look at the question install
        // AnswerQuestion in its place, and TearDown puts the former sink back in either case.
        old = SetMessageSink([](TMessageBoxRequest &) { return IDOK; });
        TframePrints::ShowTextHook = [this](QWidget *, const QString &t) { shown = t; };
        TframePrints::OpenFileHook = [this](const QString &f) { opened = f; };
    }
    void TearDown() override
    {
        SetMessageSink(old);
        objtest::StopDM();
    }
    // Makes the named node current and, with ATick, ticks it as well. It does not untick: with
    // ATick false an earlier tick stays. A name that is not in the tree changes nothing.
    void Focus(TframePrints &f, const QString &AName, bool ATick)
    {
        for (QTreeWidgetItemIterator it(f.GroupTree()); *it; ++it)
            if ((*it)->text(0) == AName) {
                f.GroupTree()->setCurrentItem(*it);
                if (ATick)
                    (*it)->setCheckState(0, Qt::Checked);
            }
    }
    void March(TframePrints &f)
    {
        f.FromEdit()->setDate(QDate(2026, 3, 1));
        f.ToEdit()->setDate(QDate(2026, 3, 31));
    }
    QTemporaryDir home;
    TMessageSink old = nullptr;
    // The text of the last listing shown and the path of the last file opened.
    QString shown, opened;
};

} // namespace

TEST_F(PrintsFrame, PrintsFrameShot)
{
    TframePrints f;
    f.UpdateClient(9951);
    March(f);
    f.resize(900, 420);
    f.show();
    // The top node is the client's one contract, with its two groups below it.
    ASSERT_EQ(f.GroupTree()->topLevelItemCount(), 1);
    EXPECT_EQ(f.GroupTree()->topLevelItem(0)->childCount(), 2);
    EXPECT_GE(f.TypeCombo()->count(), 1);
    Focus(f, QStringLiteral("Офис"), true);
    bvxtest::SaveShot(&f, QStringLiteral("PrintsFrameShot"));
}

TEST_F(PrintsFrame, AMonthsListingIsShownAsTextAndMadeAsPdf)
{
    TframePrints f;
    f.UpdateClient(9951);
    March(f);
    f.TypeCombo()->setCurrentIndex(f.TypeCombo()->findData(QStringLiteral("FULL")));
    // The group is made current but not ticked, since ShowListing takes the current node while the
    // batch actions take the ticks.
    Focus(f, QStringLiteral("Офис"), false);
    f.ShowListing();
    EXPECT_TRUE(shown.contains(QStringLiteral("Итого звонков: 2, длительность: 180, стоимость: 4.75"))) << shown.toStdString();

    // Index 2 is the PDF format. ShowListing then returns the path of the file it made, the same
    // one that goes to OpenFileHook.
    f.FormatCombo()->setCurrentIndex(2);
    const QString pdf = f.ShowListing();
    EXPECT_EQ(opened, pdf);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The signature shows that the file is a PDF, and the size that it holds more than a bare
    // header.
    EXPECT_TRUE(file.read(5) == "%PDF-");
    EXPECT_GT(file.size(), 1000);

    // No data: a message, not an empty window.
    f.FormatCombo()->setCurrentIndex(0);
    Focus(f, QStringLiteral("Склад"), false);
    shown.clear();
    try {
        f.ShowListing();
        // FAIL records the failure and returns; it throws nothing, so the catch below cannot
        // swallow it.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Нет данных"));
    }
    // The same group without calls now gives a listing instead of the error, because empty ones
    // are allowed.
    f.ShowEmpty()->setChecked(true);
    EXPECT_NO_THROW(f.ShowListing());
}

TEST_F(PrintsFrame, TickedGroupsGoToFilesAndNothingRunsWithoutAChoice)
{
    TframePrints f;
    f.UpdateClient(9951);
    March(f);
    EXPECT_THROW(f.TickedGroups(), EbvxException);
    // A contract is a node of the tree but not a group, so there is still nothing to list.
    Focus(f, QStringLiteral("Договор Д-9951"), false);
    try {
        f.ShowListing();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Выберите услугу"));
    }
    Focus(f, QStringLiteral("Офис"), true);
    Focus(f, QStringLiteral("Склад"), true);
    QTemporaryDir dir;
    // {CC} becomes the client's code, {D1Y} and {D1M} the year and month in which the period
    // starts, and {GN} the group's name. The slash in the first mask makes a directory level, and
    // the extension comes from the text format.
    const TListingFilesResult r = f.SaveToFiles(dir.path(), QStringLiteral("{CC}/{D1Y}-{D1M}"), QStringLiteral("{GN}"));
    // A group with calls is reported in Written, one without in Empty.
    EXPECT_EQ(r.Written, QStringList{dir.path() + QStringLiteral("/P9951/2026-03/Офис.txt")});
    EXPECT_EQ(r.Empty, QStringList{dir.path() + QStringLiteral("/P9951/2026-03/Склад.txt")});

    // The menu's run takes its masks from the "listings" settings, under the user's documents.
    ASSERT_NE(GlobalConfig(), nullptr);
    GlobalConfig()->WriteString(QStringLiteral("listings"), QStringLiteral("dir_mask"), QStringLiteral("Листинги/{D1Y}/{D1M}"));
    GlobalConfig()->WriteString(QStringLiteral("listings"), QStringLiteral("filename_mask"), QStringLiteral("{CC}_{GN}"));
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Checked before the menu's action runs, because that action writes below this directory;
    // outside the private home it would reach the user's real documents.
    ASSERT_TRUE(docs.startsWith(home.path())) << docs.toStdString();
    const TListingFilesResult s = f.tbxSaveToFilesClick();
    EXPECT_EQ(s.Written, QStringList{docs + QStringLiteral("/Листинги/2026/03/P9951_Офис.txt")});
    // The group without calls leaves a file on the disk as well; Empty reports it, but does not
    // mean that the file is missing.
    EXPECT_TRUE(QFile::exists(docs + QStringLiteral("/Листинги/2026/03/P9951_Склад.txt")));
    // An empty setting counts as not set. The run below falls back to the directory "Reports" and
    // to the group's name as file name.
    GlobalConfig()->WriteString(QStringLiteral("listings"), QStringLiteral("dir_mask"), QString());
    GlobalConfig()->WriteString(QStringLiteral("listings"), QStringLiteral("filename_mask"), QString());
    EXPECT_EQ(f.tbxSaveToFilesClick().Written, QStringList{docs + QStringLiteral("/Reports/Офис.txt")}) << "the defaults";

    f.ToEdit()->setDate(QDate(2026, 2, 1));
    EXPECT_THROW(f.SaveToFiles(dir.path()), EbvxException) << "end before start";
}

// A run takes each group and its client as they are when it runs: a renamed group and client
// name the files by their new names, and a group deleted since the list was read stops the run
// with its id before any file is written.
TEST_F(PrintsFrame, ARunTakesTheGroupsAsTheyAreNowAndStopsOnAGroupGone)
{
    // A separate connection changes the database behind the frame's back, as another user would.
    auto c = bvxtest::connectTestDb();
    // This group has to exist when UpdateClient reads the list, so that it can be ticked there and
    // deleted afterwards.
    bvxtest::exec(c.get(), "insert into service_groups (service_group_id, contract_id, name, begin_dt) values "
                           "(9953, 9951, 'Гараж', '2026-01-01') on conflict do nothing;"
                           "insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values "
                           "(9953, 9953, 9951, '2026-01-01', 'RUB') on conflict do nothing");
    TframePrints f;
    f.UpdateClient(9951);
    March(f);
    Focus(f, QStringLiteral("Офис"), true);
    // The rename comes after the tree was read, and the tree is not reloaded. The new names in the
    // path below can therefore come only from a fresh read at the start of the run.
    bvxtest::exec(c.get(), "update service_groups set name = 'Офис 2' where service_group_id = 9951;"
                           "update clients set code = 'P9951N' where client_id = 9951");
    QTemporaryDir dir;
    EXPECT_EQ(f.SaveToFiles(dir.path(), QStringLiteral("{CC}"), QStringLiteral("{GN}")).Written,
              QStringList{dir.path() + QStringLiteral("/P9951N/Офис 2.txt")});
    // The office stays ticked from before. It has calls, so its file would be written if the
    // groups were checked one at a time; the empty directory below shows that all of them are
    // checked first.
    Focus(f, QStringLiteral("Гараж"), true);
    bvxtest::exec(c.get(), "delete from services where service_id = 9953; delete from service_groups where service_group_id = 9953");
    QTemporaryDir second;
    try {
        f.SaveToFiles(second.path(), QStringLiteral("{CC}"), QStringLiteral("{GN}"));
        // ADD_FAILURE lets the test go on, unlike FAIL, so the clean-up at its end still runs.
        ADD_FAILURE() << "ran without the group";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Не найдена группа услуг ServiceGroupID=9953"));
    }
    EXPECT_TRUE(QDir(second.path()).isEmpty());
    // SetUp inserts these rows with "on conflict do nothing" and would not undo the rename, so the
    // old names must be put back for the tests that follow.
    bvxtest::exec(c.get(), "update service_groups set name = 'Офис' where service_group_id = 9951;"
                           "update clients set code = 'P9951' where client_id = 9951");
}

// bxBilling's frame has no current client: the search finds the groups of every client (all of
// them with an empty line), each under its own client, and the files of a batch carry each
// group's own client code.
TEST_F(PrintsFrame, TheBillingFrameListsEveryClientsGroupsAndNamesFilesByEachGroupsClient)
{
    auto c = bvxtest::connectTestDb();
    // The client's name ends in a percent sign so that the search can be tried with a character
    // that is a wildcard in SQL patterns.
    bvxtest::exec(c.get(), R"(
insert into clients (client_id, code, name) values (9953, 'Q9953', 'Второй 100%') on conflict do nothing;
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9953, 9953, 'Д-9953', '2026-01-01') on conflict do nothing;
insert into service_groups (service_group_id, contract_id, name, begin_dt) values (9953, 9953, 'Дача', '2026-01-01') on conflict do nothing;
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values (9953, 9953, 9951, '2026-01-01', 'RUB') on conflict do nothing;
delete from billing_calls where service_id = 9953;
insert into billing_calls (call_dt, service_id, call_type, phone, value, cost) values ('2026-03-05 09:00', 9953, 'L', '4951112233', 30, 0.5);
)");
    TframePrints f;
    // Must come before UpdateClient, which then leaves the tree with the groups of all clients.
    f.SetAnyClient();
    f.UpdateClient(9951); // no current client here: ignored
    March(f);
    // In this mode the top-level nodes are clients, captioned with code and name, where the
    // client's own frame has contracts.
    const auto clientNodes = [&f] {
        QStringList out;
        for (int i = 0; i < f.GroupTree()->topLevelItemCount(); ++i)
            out << f.GroupTree()->topLevelItem(i)->text(0);
        return out;
    };
    // Only containment is checked, as the database may hold other clients too.
    EXPECT_TRUE(clientNodes().contains(QStringLiteral("P9951 — Распечаток")));
    EXPECT_TRUE(clientNodes().contains(QStringLiteral("Q9953 — Второй 100%")));

    // The search line is a plain text: "%" matches itself only.
    for (const auto &[text, expected] : {std::pair{"q995", QStringList{QStringLiteral("Q9953 — Второй 100%")}},
                                         std::pair{"100%", QStringList{QStringLiteral("Q9953 — Второй 100%")}},
                                         std::pair{"%%", QStringList{}}}) {
        // The search covers code and name and ignores case: "q995" finds the code Q9953, and
        // "100%" finds the name. Read as a pattern, "%%" would match everything; as plain text it
        // matches nothing here.
        f.SearchEdit()->setText(QString::fromUtf8(text));
        f.Reload();
        EXPECT_EQ(clientNodes(), expected) << text;
    }
    // "995" is part of both clients' codes, so one batch can mix groups of the two.
    f.SearchEdit()->setText(QStringLiteral("995"));
    f.Reload();
    Focus(f, QStringLiteral("Офис"), true);
    Focus(f, QStringLiteral("Дача"), true);
    QTemporaryDir dir;
    const TListingFilesResult r = f.SaveToFiles(dir.path(), QStringLiteral("{CC}"), QStringLiteral("{GN}"));
    EXPECT_EQ(r.Written, (QStringList{dir.path() + QStringLiteral("/P9951/Офис.txt"), dir.path() + QStringLiteral("/Q9953/Дача.txt")}));
    f.resize(900, 420);
    f.show();
    bvxtest::SaveShot(&f, QStringLiteral("BillingPrintsFrameShot"));
}

// "Печатать...": a PDF listing asks first and prints at once on Yes; any other answer, and any
// other format, goes through the print dialog, and nothing prints when that is cancelled.
TEST_F(PrintsFrame, PrintingAsksAboutPdfAndOtherwiseRunsOnlyAfterThePrintDialog)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        << "pdftotext (poppler-utils, tools/install-deps) is needed";
    TframePrints f;
    f.UpdateClient(9951);
    March(f);
    f.TypeCombo()->setCurrentIndex(f.TypeCombo()->findData(QStringLiteral("FULL")));
    Focus(f, QStringLiteral("Офис"), true);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("printed.pdf"));
    f.Printer()->setOutputFormat(QPrinter::PdfFormat);
    // The printer writes to a file, so the existence of that file tells whether anything was
    // printed.
    f.Printer()->setOutputFileName(out);

    struct TCase
    {
        int Format;
        int Answer;       // to the PDF question
        bool DialogOk;
        bool Asked, Dialog, Printed;
    };
    // Format 2 is PDF. Yes prints without the dialog, while No and Cancel both lead to the dialog,
    // whose result then decides. Formats 0 and 1 ask nothing, so their answer of 0 is not used.
    const TCase cases[] = {
        {0, 0, true, false, true, true},
        {1, 0, false, false, true, false},
        {2, IDYES, false, true, false, true},
        {2, IDNO, true, true, true, true},
        {2, IDCANCEL, false, true, true, false},
    };
    // The hooks are static and shared by all frames, so the former one is kept and put back after
    // the cases.
    const auto keptDialog = TframePrints::PrintDialogHook;
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.Format << " answer " << c.Answer);
        // Without this, the output of an earlier case would pass for that of the present one.
        QFile::remove(out);
        f.FormatCombo()->setCurrentIndex(c.Format);
        gQuestion.clear();
        gAnswer = c.Answer;
        bool dialog = false;
        SetMessageSink(AnswerQuestion);
        // Records that the dialog was reached and gives the case's own result for it.
        TframePrints::PrintDialogHook = [&](QWidget *, QPrinter &) {
            dialog = true;
            return c.DialogOk;
        };
        f.tbxPrintClick();
        EXPECT_EQ(!gQuestion.isEmpty(), c.Asked);
        if (c.Asked) {
            EXPECT_EQ(gQuestion, QStringLiteral("Печать PDF\nПечать PDF-файлов производится на принтер по-умолчанию.\n\nПродолжить ?"));
        }
        EXPECT_EQ(dialog, c.Dialog);
        EXPECT_EQ(QFile::exists(out), c.Printed);
        if (c.Printed) {
            const QString text = PdfPages(out).join(u'\f');
            EXPECT_TRUE(text.contains(QStringLiteral("Итого звонков: 2"))) << text.toStdString();
        }
    }

    TframePrints::PrintDialogHook = keptDialog;

    // "Сохранить в один файл..." is for text and CSV only; "Печатать..." is always there.
    const auto action = [&f](const char *AName) { return f.ActionMenu()->findChild<QAction *>(QString::fromLatin1(AName)); };
    for (int format : {0, 2}) {
        f.FormatCombo()->setCurrentIndex(format);
        // The signal is emitted by hand in place of opening the menu, so that the actions take the
        // state that fits the format just chosen.
        emit f.ActionMenu()->aboutToShow();
        EXPECT_EQ(action("tbxSaveToFile")->isEnabled(), format != 2);
        EXPECT_TRUE(action("tbxPrint")->isEnabled());
    }
}

// Text listings print through the viewer's page printing with the header and footer of the
// "listings" settings: the header from page 2 on, the footer on every page, "&c" the group's
// client code. A group without data prints nothing, and the PDF form has no header or footer.
TEST_F(PrintsFrame, TextListingsPrintWithTheHeaderAndFooterOfTheListingsSettings)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        << "pdftotext (poppler-utils, tools/install-deps) is needed";
    ASSERT_NE(GlobalConfig(), nullptr);
    // "&p" is the number of the page and "&c" the client's code; the bar separates the parts of
    // the line. Header and footer use different words, so a page's text shows which of the two is
    // there.
    GlobalConfig()->WriteString(QStringLiteral("listings"), QStringLiteral("header"), QStringLiteral("Распечатка &c|Лист &p"));
    GlobalConfig()->WriteString(QStringLiteral("listings"), QStringLiteral("footer"), QStringLiteral("Клиент &c|Стр. &p"));
    TframePrints f;
    f.UpdateClient(9951);
    March(f);
    f.TypeCombo()->setCurrentIndex(f.TypeCombo()->findData(QStringLiteral("FULL")));
    Focus(f, QStringLiteral("Офис"), true);
    Focus(f, QStringLiteral("Склад"), true); // no calls: skipped, so it cannot overwrite the file
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("text.pdf"));
    f.Printer()->setOutputFormat(QPrinter::PdfFormat);
    f.Printer()->setOutputFileName(out);
    // A small page, so that the listing takes more than one.
    f.Printer()->setPageSize(QPageSize(QSizeF(100, 45), QPageSize::Millimeter));
    // Two groups are ticked and one listing is counted, because the group without calls is left
    // out.
    EXPECT_EQ(f.PrintListings(), 1);
    const QStringList pages = PdfPages(out);
    // A second page is needed for the header checks, as the header is absent from the first.
    ASSERT_GE(pages.size(), 2) << pages.join(u'\f').toStdString();
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Распечатка P9951"))) << pages[0].toStdString();
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Клиент P9951"))) << pages[i].toStdString();
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Стр. %1").arg(i + 1))) << pages[i].toStdString();
        if (i > 0) {
            // On the second page i is 1, so the header has to read "Лист 2" next to the client's
            // code.
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Распечатка P9951"))) << pages[i].toStdString();
            EXPECT_TRUE(pages[i].contains(QStringLiteral("Лист %1").arg(i + 1))) << pages[i].toStdString();
        }
    }
    EXPECT_TRUE(pages.join(u'\f').contains(QStringLiteral("Итого звонков: 2"))) << pages.join(u'\f').toStdString();

    // The same ticks are printed again in the PDF form. The page goes back to A4 and the former
    // output is removed, so that the text read next is from this run.
    f.FormatCombo()->setCurrentIndex(2);
    f.Printer()->setPageSize(QPageSize(QPageSize::A4));
    QFile::remove(out);
    EXPECT_EQ(f.PrintListings(), 1);
    const QString pdf = PdfPages(out).join(u'\f');
    EXPECT_TRUE(pdf.contains(QStringLiteral("Итого звонков: 2"))) << pdf.toStdString();
    EXPECT_FALSE(pdf.contains(QStringLiteral("Клиент P9951")) || pdf.contains(QStringLiteral("Стр. "))) << pdf.toStdString();

    // The checks come before anything prints.
    Focus(f, QStringLiteral("Офис"), false);
    f.ToEdit()->setDate(QDate(2026, 2, 1));
    // Focus has left the tick in place, so the period is the one thing wrong here. The earlier
    // output is removed first, to let the last check show that nothing new was printed.
    QFile::remove(out);
    EXPECT_THROW(f.PrintListings(), EbvxException);
    EXPECT_FALSE(QFile::exists(out));
}

// The rows of a mailing run are queued first; then "CL_SENDMAIL" is started through the job-start
// dialog, unless it is planned or running already (or its start says so): then the rows wait for
// it and an information box says how to restart it. Any other start failure is shown as it is.
TEST_F(PrintsFrame, MailingRowsStartTheJobOrWaitForTheOneAlreadyRunning)
{
    auto c = bvxtest::connectTestDb();
    TframePrints f;
    f.UpdateClient(9951);
    March(f);
    f.TypeCombo()->setCurrentIndex(f.TypeCombo()->findData(QStringLiteral("FULL")));
    // Started tells whether StartJobHook was reached, even when it then throws; Info tells whether
    // the information box came up; Raised is the message that escapes to the caller.
    struct TCase
    {
        const char *Name;
        const char *State; // of the job, none when empty
        const char *StartError;
        bool Started, Info;
        const char *Raised;
    };
    // A job in state "done" can be started again, while "running" and "scheduled" keep the start
    // from being tried. In the fifth case the start is tried, and its error says that the job is
    // busy, so the user sees the box instead of the error.
    const TCase cases[] = {
        {"job idle", "", "", true, false, ""},
        {"job done earlier", "done", "", true, false, ""},
        {"job running", "running", "", false, true, ""},
        {"job planned", "scheduled", "", false, true, ""},
        {"start says it runs", "", "ORA-20001: Задание cпланировано/работает", true, true, ""},
        {"other start failure", "", "Нет прав", true, false, "Нет прав"},
    };
    const auto keptStart = TframePrints::StartJobHook;
    for (const TCase &t : cases) {
        SCOPED_TRACE(t.Name);
        // Queue and status are cleared for each case, so the count of 2 at the end belongs to this
        // case alone.
        bvxtest::exec(c.get(), "delete from jt_clist_send_mail where service_group_id in (9951, 9952); "
                               "delete from jt_status where jt_code = 'CL_SENDMAIL' and company_id = 0");
        // An empty State leaves the job without a status row, which counts as idle.
        if (*t.State)
            bvxtest::exec(c.get(), std::string("insert into jt_status (jt_code, company_id, state) values ('CL_SENDMAIL', 0, '")
                                       + t.State + "')");
        QString started;
        TframePrints::StartJobHook = [&](QWidget *, const QString &ACode, const QString &AMessage) {
            // Recorded before the throw, so that a failing start is seen as tried.
            started = ACode + u'\n' + AMessage;
            if (*t.StartError)
                throw EbvxException(QString::fromUtf8(t.StartError));
        };
        gQuestion.clear();
        gAnswer = IDOK;
        SetMessageSink(AnswerQuestion);
        QString raised;
        try {
            // QueueListingMails is an argument and therefore finishes before the job is looked at.
            // That is why the rows are there even when the start fails; the two groups give the
            // "2" in the start message.
            f.StartListingMailJob(QueueListingMails(CurrentDBConnection(), {9951, 9952}, f.Request(), QString(),
                                                    QString(), QDateTime()));
        } catch (const Exception &e) {
            raised = e.Message();
        }
        EXPECT_EQ(raised, QString::fromUtf8(t.Raised));
        EXPECT_EQ(started, t.Started ? QStringLiteral("CL_SENDMAIL\nСоздано заданий: 2") : QString());
        EXPECT_EQ(gQuestion, t.Info ? QStringLiteral("Информация\nЗадание уже запущено. Данные текущей распечатки "
                                                     "поставлены в очередь задания.\n(Для перезапуска задания, "
                                                     "пожалуйста, предварительно остановите задание \"Рассылка "
                                                     "распечаток по почте\" в приложении bxBilling).")
                                    : QString());
        // Whatever the start did, the rows stay queued.
        EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from jt_clist_send_mail where service_group_id in (9951, 9952)"), "2");
    }
    TframePrints::StartJobHook = keptStart;
    bvxtest::exec(c.get(), "delete from jt_clist_send_mail where service_group_id in (9951, 9952); "
                           "delete from jt_status where jt_code = 'CL_SENDMAIL' and company_id = 0");
}

// The mailing queue read through its container: the formats and periods of a mailing (each
// period asks for the start), and a row queued without an address shows the group's own; a
// one-off mailing has no period.
TEST_F(PrintsFrame, TheMailingQueueReadsThroughItsContainerWithTheGroupsOwnAddress)
{
    auto c = bvxtest::connectTestDb();
    // The office gets an address of its own and a monthly row without one; the store gets a
    // one-off row that names its address. Between them they cover both sources of the shown
    // address and a row without a period.
    bvxtest::exec(c.get(), "delete from jt_clist_send_mail where service_group_id in (9951, 9952); "
                           "delete from service_group_params where service_group_id = 9951 and param_code = 'email_calls_rep'; "
                           "insert into service_group_params (service_group_id, param_code, value, begin_date) "
                           "values (9951, 'email_calls_rep', 'office@example.net', date '2020-01-01'); "
                           "insert into jt_clist_send_mail (service_group_id, begin_dt, end_dt, out_format, listing_type, period) "
                           "values (9951, '2026-03-01', '2026-03-31', 'pdf', 'FULL', 'MM'); "
                           "insert into jt_clist_send_mail (service_group_id, begin_dt, end_dt, out_format, listing_type, email_to) "
                           "values (9952, '2026-03-01', '2026-03-31', 'txt', 'FULL', 'store@example.net')");
    TbuDatabase *db = CurrentDatabase();
    ASSERT_NE(db, nullptr);
    // Flattens a container into one string, with "=" between fields and "|" between records.
    // Booleans are written as 0 or 1 and other fields as they are displayed. ASorted is for a
    // query whose order is not fixed.
    const auto rows = [](TbuDataContainer *C, std::initializer_list<const char *> AFields, bool ASorted = false) {
        QStringList out;
        for (int i = 0; i < C->Records()->RecordCount(); ++i) {
            QStringList cells;
            for (const char *f : AFields) {
                TbuField *field = C->FieldByName(QString::fromLatin1(f));
                cells << (field->DataType() == ftuBoolean ? QString::number(field->AsBool(C->Records()->At(i)))
                                                          : field->AsDisplay(C->Records()->At(i)));
            }
            out << cells.join(u'=');
        }
        if (ASorted)
            out.sort();
        return out.join(u'|').toStdString();
    };
    // The one-off period has an empty code, which is why the text begins with "=".
    EXPECT_EQ(rows(db->GetContainer(QStringLiteral("_listing_periods")), {"code", "name", "show_dt"}),
              "=Разовая=1|DD=Ежедневно=1|WW=Еженедельно=1|MM=Ежемесячно=1");
    EXPECT_EQ(rows(db->GetContainer(QStringLiteral("_listing_formats")), {"code", "name"}),
              "txt=Текст|csv=CSV|pdf=PDF|frx=FastReport");
    TbuDataContainer *mails = db->GetContainer(QStringLiteral("jt_clist_send_mail"));
    // Limits the query to the two groups of this test, as the queue may hold rows of others.
    mails->SQLCheckUp(true, true, QStringLiteral("j.service_group_id in (9951, 9952)"));
    // "$out_format" and "$period" give the name that belongs to a code: "pdf" appears as "PDF" and
    // "MM" as "Ежемесячно". The office's row ends in "=" because email_to itself stays empty while
    // shown_email falls back to the group's address.
    EXPECT_EQ(rows(mails, {"service_group_name", "$out_format", "$period", "shown_email", "email_to"}, true),
              "Офис=PDF=Ежемесячно=office@example.net=|Склад=Текст==store@example.net=store@example.net");
    bvxtest::exec(c.get(), "delete from jt_clist_send_mail where service_group_id in (9951, 9952); "
                           "delete from service_group_params where service_group_id = 9951 and param_code = 'email_calls_rep'");
}

TEST_F(PrintsFrame, PrintsActionMenuShot)
{
    TframePrints f;
    f.UpdateClient(9951);
    March(f);
    f.resize(900, 420);
    f.show();
    Focus(f, QStringLiteral("Офис"), true);
    // popup returns at once, where exec would wait for a choice. The events are processed so that
    // the menu is drawn before the picture is taken.
    f.ActionMenu()->popup(f.mapToGlobal(QPoint(600, 200)));
    QCoreApplication::processEvents();
    bvxtest::SaveShot(f.ActionMenu(), QStringLiteral("PrintsActionMenuShot"));
    f.ActionMenu()->hide();
}

namespace {

// Finds a call type by the code kept in the item's user data. A null result means that the chosen
// class has no such type; the tests use it both as an expectation and to allow for a type that may
// not exist.
QTreeWidgetItem *CallType(TframePrints &f, const QString &ACode)
{
    for (int i = 0; i < f.CallTypeTree()->topLevelItemCount(); ++i)
        if (f.CallTypeTree()->topLevelItem(i)->data(0, Qt::UserRole).toString() == ACode)
            return f.CallTypeTree()->topLevelItem(i);
    return nullptr;
}

} // namespace

// The call types of the chosen class as ticks: every one ticked on first use (and then the
// listing is not restricted), the ticks kept in the frame's settings with the page and "Выводить
// пустые", and a listing of one ticked type holds only its calls.
TEST_F(PrintsFrame, CallTypeTicksRestrictTheListingAndAreKeptWithThePageAndShowEmpty)
{
    // A short-lived frame serves only to learn the section's name. The section is cleared before
    // the frame under test reads it, so that the defaults apply.
    const QString section = [] {
        TframePrints f;
        return f.SectionName();
    }();
    GlobalConfig()->ClearSection(section, true);
    {
        TframePrints f;
        f.UpdateClient(9951);
        f.Open();
        ASSERT_NE(CallType(f, QStringLiteral("L")), nullptr);
        ASSERT_NE(CallType(f, QStringLiteral("M")), nullptr);
        // The type exists but belongs to the other class, and Close below must nevertheless keep
        // its tick.
        EXPECT_EQ(CallType(f, QStringLiteral("N")), nullptr) << "an Internet type under telephony";
        for (int i = 0; i < f.CallTypeTree()->topLevelItemCount(); ++i)
            EXPECT_EQ(f.CallTypeTree()->topLevelItem(i)->checkState(0), Qt::Checked);
        EXPECT_EQ(f.GetCheckedCallTypes(), QString()) << "all ticked: no restriction";
        EXPECT_EQ(f.PrintKind()->currentWidget()->objectName(), QStringLiteral("tsFastReport")) << "the default page";
        EXPECT_FALSE(f.ShowEmpty()->isChecked());

        March(f);
        f.TypeCombo()->setCurrentIndex(f.TypeCombo()->findData(QStringLiteral("FULL")));
        // All ticked and none ticked both give an empty string, which a caller must read as "every
        // type" and not as "no calls".
        for (int i = 0; i < f.CallTypeTree()->topLevelItemCount(); ++i)
            f.CallTypeTree()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(f.GetCheckedCallTypes(), QString()) << "none ticked: no restriction";
        CallType(f, QStringLiteral("M"))->setCheckState(0, Qt::Checked);
        EXPECT_EQ(f.Request().CallTypes, QStringLiteral("M"));
        Focus(f, QStringLiteral("Офис"), false);
        // Of the two calls only the one of type 'M' remains, so the total drops from 2 to 1.
        const QString text = f.ShowListing();
        EXPECT_TRUE(text.contains(QStringLiteral("4957654321"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("4951234567"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Итого звонков: 1"))) << text.toStdString();
        CallType(f, QStringLiteral("L"))->setCheckState(0, Qt::Checked);
        if (QTreeWidgetItem *w = CallType(f, QStringLiteral("W")))
            w->setCheckState(0, Qt::Unchecked);
        // Where the class also has 'W', the ticks are a true subset and give "LM". Without it, 'L'
        // and 'M' are all there is, and the result is empty again.
        EXPECT_EQ(f.GetCheckedCallTypes(), CallType(f, QStringLiteral("W")) ? QStringLiteral("LM") : QString())
            << "two of several, in tree order";

        f.PrintKind()->setCurrentIndex(0);
        f.ShowEmpty()->setChecked(true);
        // Close saves the ticks, the page and the check box; the frame g below can know them only
        // from the settings.
        f.Close();
    }
    const QString saved = GlobalReadString(section, QStringLiteral("calltypes"), QString());
    EXPECT_TRUE(saved.contains(u'L') && saved.contains(u'M') && !saved.contains(u'W')) << saved.toStdString();
    // The tree showed no 'N' when the settings were saved, so saving must carry over the ticks of
    // the classes that are not shown.
    EXPECT_TRUE(saved.contains(u'N')) << "a type of another class keeps its tick";
    TframePrints g;
    g.UpdateClient(9951);
    g.Open();
    EXPECT_EQ(CallType(g, QStringLiteral("L"))->checkState(0), Qt::Checked);
    if (QTreeWidgetItem *w = CallType(g, QStringLiteral("W"))) {
        EXPECT_EQ(w->checkState(0), Qt::Unchecked);
    }
    EXPECT_EQ(g.PrintKind()->currentIndex(), 0);
    EXPECT_TRUE(g.ShowEmpty()->isChecked());
    GlobalConfig()->ClearSection(section, true);
}

// The class chosen above the tree decides the groups, listing types, print codes and call types;
// "(все)" keeps the groups of any class with traffic, only the types without a class, no print
// code but the default and no call type.
TEST_F(PrintsFrame, TheServiceClassDecidesGroupsTypesPrintCodesAndCallTypes)
{
    auto c = bvxtest::connectTestDb();
    // A listing type without a class stays on offer whatever class is chosen, unlike "FULL", which
    // belongs to 'T'.
    bvxtest::exec(c.get(), "insert into call_list_types (list_type, name, service_class) values "
                           "('ANY9951', 'Любая распечатка', null) on conflict do nothing");
    TframePrints f;
    f.UpdateClient(9951);
    f.Open();
    ASSERT_GE(f.ServiceClassCombo()->findData(QStringLiteral("I")), 0) << "an administrator may print both";
    EXPECT_EQ(f.ServiceClass(), QStringLiteral("T"));
    EXPECT_GE(f.TypeCombo()->findData(QStringLiteral("FULL")), 0);
    EXPECT_GE(f.TypeCombo()->findData(QStringLiteral("ANY9951")), 0);
    EXPECT_EQ(f.GroupTree()->topLevelItemCount(), 1);

    // Groups, listing types and call types are reloaded by this one call; the checks need no
    // further refresh.
    f.SetServiceClass(QStringLiteral("I"));
    EXPECT_EQ(f.ServiceClass(), QStringLiteral("I"));
    EXPECT_EQ(f.GroupTree()->topLevelItemCount(), 0) << "the client has no Internet traffic";
    EXPECT_LT(f.TypeCombo()->findData(QStringLiteral("FULL")), 0);
    EXPECT_GE(f.TypeCombo()->findData(QStringLiteral("ANY9951")), 0);
    EXPECT_NE(CallType(f, QStringLiteral("N")), nullptr);
    EXPECT_EQ(CallType(f, QStringLiteral("L")), nullptr);

    f.SetServiceClass(QString());
    EXPECT_EQ(f.ServiceClass(), QString());
    // With no class chosen the group is back through its telephone service, while "FULL" stays out
    // because it has a class.
    EXPECT_EQ(f.GroupTree()->topLevelItemCount(), 1);
    EXPECT_LT(f.TypeCombo()->findData(QStringLiteral("FULL")), 0);
    EXPECT_GE(f.TypeCombo()->findData(QStringLiteral("ANY9951")), 0);
    EXPECT_EQ(f.DocPrintCodeCombo()->count(), 1) << "only \"(по умолчанию)\"";
    EXPECT_EQ(f.CallTypeTree()->topLevelItemCount(), 0);
    bvxtest::exec(c.get(), "delete from call_list_types where list_type = 'ANY9951'");
}

// "Послать по E-mail...": the dialog comes preset with the last values of the frame; OK queues
// one row per ticked group with the period, the start and the address chosen (null when the
// groups' own addresses are to be used); Cancel queues nothing.
TEST_F(PrintsFrame, MailingAsksPeriodStartAndAddressAndQueuesThemPerGroup)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "delete from jt_clist_send_mail where service_group_id in (9951, 9952); "
                           "delete from jt_status where jt_code = 'CL_SENDMAIL' and company_id = 0");
    const auto keptStart = TframePrints::StartJobHook;
    const auto keptParams = TframePrints::EmailParamsHook;
    int starts = 0;
    TframePrints::StartJobHook = [&](QWidget *, const QString &, const QString &) { ++starts; };
    // Used in both directions: asked collects what the dialog was preset with, and answer holds
    // what the user is taken to enter.
    struct TAsk
    {
        QString Period, Email;
        QDateTime Start;
    };
    QList<TAsk> asked;
    TAsk answer{QStringLiteral("MM"), QStringLiteral("buh@example.org"), QDateTime(QDate(2026, 4, 1), QTime(8, 30))};
    bool ok = true;
    // The arguments carry the presets in and the choice out. On Cancel they are left as they came,
    // and false is returned.
    TframePrints::EmailParamsHook = [&](QWidget *, QString &APeriod, QString &AEmail, QDateTime &AStart) {
        asked << TAsk{APeriod, AEmail, AStart};
        if (!ok)
            return false;
        APeriod = answer.Period;
        AEmail = answer.Email;
        AStart = answer.Start;
        return true;
    };
    TframePrints f;
    f.UpdateClient(9951);
    March(f);
    f.TypeCombo()->setCurrentIndex(f.TypeCombo()->findData(QStringLiteral("FULL")));
    EXPECT_THROW(f.tbxEMailClick(), EbvxException) << "no group ticked";
    // The missing choice of a group is noticed before the dialog is opened.
    EXPECT_TRUE(asked.isEmpty());
    Focus(f, QStringLiteral("Офис"), true);
    Focus(f, QStringLiteral("Склад"), true);
    f.tbxEMailClick();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].Period.isEmpty() && asked[0].Email.isEmpty() && !asked[0].Start.isValid());
    // Joining with a null gives null in SQL, and string_agg skips nulls. A row without a period,
    // address or start would therefore be missing from this text.
    EXPECT_EQ(bvxtest::scalar(c.get(), "select string_agg(service_group_id || ' ' || period || ' ' || email_to || ' ' || "
                                       "to_char(next_date, 'YYYY-MM-DD HH24:MI'), ';' order by service_group_id) "
                                       "from jt_clist_send_mail where service_group_id in (9951, 9952)"),
              "9951 MM buh@example.org 2026-04-01 08:30;9952 MM buh@example.org 2026-04-01 08:30");
    EXPECT_EQ(starts, 1);

    bvxtest::exec(c.get(), "delete from jt_clist_send_mail where service_group_id in (9951, 9952)");
    // The empty period and address entered here must be stored as null, not as empty strings; the
    // query below counts on that.
    answer = {QString(), QString(), QDateTime(QDate(2026, 4, 2), QTime(9, 0))};
    f.tbxEMailClick();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].Period, QStringLiteral("MM")) << "the last values are offered again";
    EXPECT_EQ(asked[1].Email, QStringLiteral("buh@example.org"));
    EXPECT_EQ(asked[1].Start, QDateTime(QDate(2026, 4, 1), QTime(8, 30)));
    EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from jt_clist_send_mail where service_group_id in (9951, 9952) "
                                       "and period is null and email_to is null and next_date = '2026-04-02 09:00'"),
              "2") << "once, to the groups' own addresses";

    bvxtest::exec(c.get(), "delete from jt_clist_send_mail where service_group_id in (9951, 9952)");
    ok = false;
    f.tbxEMailClick();
    EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from jt_clist_send_mail where service_group_id in (9951, 9952)"), "0");
    // Still 2 after three calls: the cancelled one neither queues rows nor starts the job.
    EXPECT_EQ(starts, 2);
    TframePrints::StartJobHook = keptStart;
    TframePrints::EmailParamsHook = keptParams;
}

// "Сохранить в один файл...": a file that holds a listing offers to open it (its size in whole
// kilobytes), Yes opens it and No leaves it; a run without any data leaves an empty file and asks
// nothing.
TEST_F(PrintsFrame, TheSingleFileIsOfferedToOpenOnlyWhenItHoldsAListing)
{
    TframePrints f;
    f.UpdateClient(9951);
    March(f);
    f.TypeCombo()->setCurrentIndex(f.TypeCombo()->findData(QStringLiteral("FULL")));
    Focus(f, QStringLiteral("Офис"), true);
    Focus(f, QStringLiteral("Склад"), true);
    const auto kept = TframePrints::OpenSingleFileHook;
    // A local list hides the fixture's member of the same name, as this test has to count the
    // openings.
    QStringList opened;
    TframePrints::OpenSingleFileHook = [&](QWidget *, const QString &AFile) { opened << AFile; };
    SetMessageSink(AnswerQuestion);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("all.txt"));
    // The same file is written in both rounds, and its size must equal the returned count each
    // time, so a second run replaces the content and does not append to it.
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        opened.clear();
        gQuestion.clear();
        gAnswer = answer;
        const qint64 bytes = f.SaveToSingleFile(file);
        EXPECT_GT(bytes, 0);
        EXPECT_EQ(QFileInfo(file).size(), bytes);
        // Whole division cuts off the rest: a file of 1500 bytes is offered as 1 Кб, one of 900
        // bytes as 0 Кб.
        EXPECT_TRUE(gQuestion.endsWith(QStringLiteral("Открыть созданный файл в редакторе (%1 Кб)?").arg(bytes / 1024)))
            << gQuestion.toStdString();
        EXPECT_EQ(opened, answer == IDYES ? QStringList{file} : QStringList{});
    }
    // No group has calls in this month. The file still holds the listing of the last round, so its
    // size of 0 below shows that it was emptied.
    f.FromEdit()->setDate(QDate(2026, 5, 1));
    f.ToEdit()->setDate(QDate(2026, 5, 31));
    gQuestion.clear();
    opened.clear();
    EXPECT_EQ(f.SaveToSingleFile(file), 0);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_TRUE(gQuestion.isEmpty() && opened.isEmpty());
    TframePrints::OpenSingleFileHook = kept;
}

TEST_F(PrintsFrame, DebugSqlOutputIsOfferedAboveDebugLevelOneAndOnlyForTheShownListing)
{
    QStringList lines;
    const TDbgOutHook oldHook = SetDbgOutHook([&](const QString &l) { lines << l; });
    struct Case
    {
        int level;
        bool visible;
        bool runLine;
    };
    // At level 0 no line is written and the box is hidden. At level 1 the run is reported but the
    // box stays hidden, and at level 2 both are there.
    for (const Case &c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, true}}) {
        SCOPED_TRACE(c.level);
        SetListingDebugLevel(c.level);
        lines.clear();
        TframePrints f;
        f.UpdateClient(9951);
        March(f);
        // isVisible is false for any child of a frame that is not shown, so the check of the box
        // needs this.
        f.show();
        f.TypeCombo()->setCurrentIndex(f.TypeCombo()->findData(QStringLiteral("FULL")));
        EXPECT_EQ(f.SqlOutput()->isVisible(), c.visible);
        // Ticked even where the box is hidden. At level 1 the reported call must still not end in
        // ", true", so a tick the user cannot see has no effect.
        f.SqlOutput()->setChecked(true);
        Focus(f, QStringLiteral("Офис"), true);
        f.ShowListing();
        const QStringList runs = lines.filter(QStringLiteral("Run Script: "));
        if (!c.runLine) {
            EXPECT_TRUE(runs.isEmpty());
            continue;
        }
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].endsWith(QStringLiteral(", true)")), c.visible)
            << "logging only where the box is offered: " << runs[0].toStdString();
        // The batch actions leave the statement out.
        lines.clear();
        f.SaveToSingleFile(home.filePath(QStringLiteral("one.txt")));
        const QStringList batch = lines.filter(QStringLiteral("Run Script: "));
        ASSERT_EQ(batch.size(), 1);
        // The call ends with the format here, although the box is still ticked.
        EXPECT_TRUE(batch[0].endsWith(QStringLiteral("'txt')"))) << batch[0].toStdString();
    }
    SetListingDebugLevel(-1);
    // The hook refers to the local list of lines and must not outlive this test.
    SetDbgOutHook(oldHook);
}
