// The generic import dialog over a small target table, as the demo operator: a file with a
// title line, its header, comments, blank and empty rows imported with line numbers, defaults,
// a masked date, exact sums and an asked value; the last-used template kept and applied the
// next time; the runs that end early; the enabling and the captions of the file page; shots.
#include "imports/code_imports_screens.h"
#include "imports/data/import_data.h"
#include "imports/import_data_dialog.h"

#include "client_search_fixture.h"
#include "operator_dm.h"

#include "base/global_config.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include "error_text.h"
#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Reads through a connection taken for this one call and not through DM, so a value checked here
// is one the dialog has already committed. The tests use it to tell "written" from "shown in the
// dialog".
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// Takes several statements in one string, separated by semicolons. SetUp relies on this to create,
// grant and clear in one call, and the older-template test to insert a template and then its field
// rows.
void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// A dialog whose asked values come from the test, and which counts its own-import calls.
class TProbeImport : public TfrmImportData
{
public:
    // Sets up a target of six columns, five of which are offered for mapping. The order of the
    // offered fields fixes the grid rows the tests address by number: 0 code, 1 amount, 2 paid_on,
    // 3 note, 4 batch. Changing that order shifts the rows in nearly every test below.
    TProbeImport()
    {
        using T = TImportFieldType;
        SetImportTarget(QStringLiteral("imp_probe"),
                        {{QStringLiteral("code"), T::String, 8}, {QStringLiteral("amount"), T::Decimal, 0},
                         {QStringLiteral("paid_on"), T::Date, 0}, {QStringLiteral("note"), T::String, 20},
                         {QStringLiteral("batch"), T::Integer, 0}, {QStringLiteral("line_no"), T::Integer, 0}},
                        {QStringLiteral("Код"), QStringLiteral("Сумма"), QStringLiteral("Дата"), QStringLiteral("Примечание"),
                         QStringLiteral("Пачка"), QString()});
        // The column line_no is left out here, so it gets no grid row and cannot be mapped by
        // hand.
        SetImportFields({QStringLiteral("code"), QStringLiteral("amount"), QStringLiteral("paid_on"), QStringLiteral("note"),
                         QStringLiteral("batch")});
        // Rows carry the number of the line they came from, counted from 1 over the whole file and
        // not over the accepted rows. The tests then order by line_no to get the file order back.
        SetFileLineNoField(QStringLiteral("line_no"));
    }
    // False plays a user who refuses the question for the missing values.
    bool Answer = true;
    QString Batch = QStringLiteral("7");
    // The fields named in the latest question; a later question overwrites them, so a test reads
    // them before it starts another run.
    QStringList Asked;
    QVariantMap Proposals;
    // True makes CustomImport report that it has done the import itself, which ends the run with
    // no rows written by the dialog.
    bool Custom = false;
    int CustomCalls = 0;
    // Fills a grid row completely: an argument left out empties its cell, so a mapping loaded from
    // the last-used template does not linger. A position or width of 0 becomes an empty cell. With
    // no file field and no position the row is checked but has no source, which is how the tests
    // make a field "asked".
    void Map(int ARow, const QString &AFileField, const QString &AFormat = {}, int APosition = 0, int AWidth = 0)
    {
        // The check comes before the texts, because a row that is not imported has its file field
        // cleared.
        frameFields->item(ARow, colImport)->setCheckState(Qt::Checked);
        frameFields->item(ARow, colFileField)->setText(AFileField);
        frameFields->item(ARow, colPosition)->setText(APosition > 0 ? QString::number(APosition) : QString());
        frameFields->item(ARow, colWidth)->setText(AWidth > 0 ? QString::number(AWidth) : QString());
        frameFields->item(ARow, colFormat)->setText(AFormat);
    }

protected:
    // Stands in for the question about fields that have no source. It answers batch alone,
    // whatever was asked, and returning false refuses the whole question.
    bool QueryRequiredValues(const QStringList &AFields, QVariantMap &AValues) override
    {
        Asked = AFields;
        // Copied before batch is added, so the map holds just what the dialog proposed, for
        // example a default taken from a template.
        Proposals = AValues;
        if (Answer)
            AValues.insert(QStringLiteral("batch"), Batch);
        return Answer;
    }
    // The counter shows how far a run came: 0 means it stopped before this call, as it does when
    // no file is given.
    bool CustomImport() override
    {
        ++CustomCalls;
        return Custom;
    }

public:
    // Names typed in turn at "Сохранить..." (none left: the question is cancelled), and the
    // proposals the question showed.
    QStringList Names, Proposed;

protected:
    // Records the proposed name first, so a cancelled question leaves its trace too. Running out
    // of names cancels, which also ends the repeated asking that follows a No to replacing a
    // template.
    bool AskTemplateName(QString &AName) override
    {
        Proposed << AName;
        if (Names.isEmpty())
            return false;
        AName = Names.takeFirst();
        return true;
    }
};

class ImportDataDialog : public ::testing::Test
{
protected:
    // The order matters: the private home is in place before the configuration is read, the table
    // and its grant exist before the operator connects, and DM points at the module before the
    // module is started.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && files.isValid());
        bvxtest::UsePrivateHome(home);
        // The table outlives a test because it is created only if absent, so its rows and the
        // templates stored for it are deleted here. Without that, a last-used template from one
        // test would preset the dialog of the next.
        Sql("create table if not exists imp_probe (code varchar(8), amount numeric(14, 2), paid_on timestamp(0), note varchar(20), "
            "batch integer, line_no integer); grant select, insert, delete on imp_probe to brovix_staff; "
            "delete from imp_probe; delete from import_templates where table_name = 'imp_probe'");
        dm = std::make_unique<bvxtest::TOperatorDM<TDM>>();
        // DM is the global the program code reaches the data module through; the fixture keeps the
        // ownership and TearDown sets the global back to null.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // Message boxes go to a sink that records the request and returns the preset answer, so no
        // modal window can stop the test.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        // The list and the answer are static and survive from test to test, so both are reset
        // here.
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = mrOk;
        oldChooser = ImportFileChooser();
    }
    // Runs even when an assertion stopped SetUp, hence the check of dm. Windows are closed and the
    // waiting events handled while the data module still exists; then the module goes, then the
    // global pointer, then the configuration.
    void TearDown() override
    {
        ImportFileChooser() = oldChooser;
        SetMessageBoxHandler(oldHandler);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QApplication::processEvents();
        if (dm) {
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        DM = nullptr;
        FreeGlobalConfig();
    }
    // Writes the bytes into the fixture's temporary directory and returns the full path. The file
    // is closed when f goes out of scope, so a caller can read it at once. A name used twice
    // replaces the earlier content.
    QString File(const char *AName, const QByteArray &ABytes)
    {
        const QString path = files.filePath(QString::fromLatin1(AName));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
        return path;
    }
    // Gives the texts of the boxes recorded since the list was last cleared, oldest first. Reading
    // does not clear it, so a test clears Boxes::seen itself before a step whose messages it wants
    // alone.
    QStringList Messages() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l;
    }

    QTemporaryDir home, files;
    std::unique_ptr<bvxtest::TOperatorDM<TDM>> dm;
    TMessageBoxHandler oldHandler;
    std::function<QString(QWidget *, const QString &)> oldChooser;
};

// Line 1 is a title, line 2 the header; then data, a comment, a blank line, a row of empty
// values, an impossible date and a row starting with spaces before the comment sign.
const QByteArray kFile = QByteArray("Выписка за декабрь\r\n"
                                    "Код;Сумма;Дата;Примечание\r\n"
                                    "A-1;1 234,50;03.12.2026;первый\r\n"
                                    "# пропущено;1;01.12.2026;x\r\n"
                                    "\r\n"
                                    "A-2;0,07;04.12.2026;\r\n"
                                    ";;;\r\n"
                                    "A-3;5;31.02.2026;дата\r\n"
                                    "  # A-4;10;05.12.2026;данные\r\n");

} // namespace

TEST_F(ImportDataDialog, ImportsTheAcceptedRowsAndKeepsTheLastUsedSettingsShot)
{
    // The button asks this replaceable function for a path, so no native file window opens.
    ImportFileChooser() = [&](QWidget *, const QString &) { return File("probe.csv", kFile); };
    {
        TProbeImport d;
        d.show();
        QApplication::processEvents();
        // A table seen the first time stores its last-used template at once.
        EXPECT_EQ(Q("select count(*) from import_templates where table_name = 'imp_probe' and template_name = "
                    "'( последний использованный )'"),
                  "1");
        d.btnSelectFile->click();
        // The combo boxes are set by the number of the enum value, here and below, so their items
        // have to stand in the order of the enum.
        d.cmbCharset->setCurrentIndex(int(TFileCharset::fcUTF8));
        d.edHeaderInLine->setValue(2);
        // The header line checks the skipping of the lines up to it.
        EXPECT_TRUE(d.chkSkipFirstLines->isChecked());
        EXPECT_EQ(d.edSkipCount->value(), 2);
        d.chkSkipComments->setChecked(true);
        bvxtest::SaveShot(&d, QStringLiteral("imports_import_data_file"));
        d.PageControl->setCurrentIndex(1);
        EXPECT_EQ(d.FileFields(), (QStringList{QStringLiteral("Код"), QStringLiteral("Сумма"), QStringLiteral("Дата"),
                                               QStringLiteral("Примечание")}));
        d.Map(0, QStringLiteral("код"));                // by name, letter case aside
        d.Map(1, QString(), {}, 2);                     // by number
        d.Map(2, QStringLiteral("Дата"), QStringLiteral("DD.MM.YYYY"));
        d.Map(3, QStringLiteral("Примечание"));
        d.Map(4, QString());                            // asked
        bvxtest::SaveShot(&d, QStringLiteral("imports_import_data_fields"));
        // Opening the third page starts the preview run, which asks for the missing values just as
        // the import does.
        d.PageControl->setCurrentIndex(2);
        QApplication::processEvents();
        EXPECT_EQ(d.Asked, QStringList{QStringLiteral("batch")});
        ASSERT_EQ(d.framePreview->rowCount(), 3);
        // The source text is "1 234,50": the grouping space is dropped and the decimal comma
        // becomes a point.
        EXPECT_EQ(d.framePreview->item(0, 1)->text(), QStringLiteral("1234.50"));
        bvxtest::SaveShot(&d, QStringLiteral("imports_import_data_preview"));
        // The preview wrote nothing.
        EXPECT_EQ(Q("select count(*) from imp_probe"), "0");
        // The preview was answered with 7. The rows end up with 42, so the import asks again and
        // does not reuse the preview's answer.
        d.Batch = QStringLiteral("42");
        d.btnOk->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.ImportedCount(), 3);
    }
    // The row with the impossible date is refused and named, with its line and reason.
    const QStringList shown = Messages();
    // The start and the end of the message are compared and the text between them is left open.
    // The list of all messages is printed on failure.
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const QString &m) {
        return m.startsWith(QStringLiteral("Импортировано 3 записи\nСтрок файла не прочитано: 1\nСтрока 8: "))
               && m.endsWith(QStringLiteral("\"31.02.2026\" не является датой"));
    })) << shown.join(u'|').toStdString();
    // The impossible date and the empty row left nothing; the row with spaces before "#" is data.
    EXPECT_EQ(Q("select string_agg(concat_ws('|', code, amount, paid_on, note, batch, line_no), ',' order by line_no) "
                "from imp_probe"),
              "A-1|1234.50|2026-12-03 00:00:00|первый|42|3,A-2|0.07|2026-12-04 00:00:00|42|6,"
              "  # A-4|10.00|2026-12-05 00:00:00|данные|42|9");

    // The next dialog for the table comes up with those settings.
    TProbeImport again;
    again.show();
    QApplication::processEvents();
    // The settings come from the last-used template that the import above stored. The checks below
    // take one setting of each kind: file page values, a format, a position without a name, and a
    // checked row without a source.
    EXPECT_EQ(again.Template(), TfrmImportData::LastUsedTemplateName());
    EXPECT_EQ(again.edHeaderInLine->value(), 2);
    EXPECT_EQ(again.FileCharset(), TFileCharset::fcUTF8);
    EXPECT_TRUE(again.chkSkipComments->isChecked());
    EXPECT_EQ(again.frameFields->item(2, TfrmImportData::colFormat)->text(), QStringLiteral("DD.MM.YYYY"));
    EXPECT_EQ(again.frameFields->item(1, TfrmImportData::colPosition)->text(), QStringLiteral("2"));
    EXPECT_TRUE(again.frameFields->item(1, TfrmImportData::colFileField)->text().isEmpty());
    EXPECT_EQ(again.frameFields->item(4, TfrmImportData::colImport)->checkState(), Qt::Checked);
}

// Each case opens a new dialog, maps the first two fields by number and then lets Setup change
// what it needs. The table has to stay empty in all of them, while closing, message and custom
// call differ.
TEST_F(ImportDataDialog, RunsThatEndEarlyImportNothing)
{
    const QString path = File("probe.csv", "A-1;1\r\nA-2;2\r\n");
    struct TCase
    {
        const char *Name;
        std::function<void(TProbeImport &)> Setup;
        // Closing does not mean that rows were imported: the run whose skips leave nothing closes
        // the dialog too, after saying that no record was imported.
        bool Closes;
        QString Message;
        int CustomCalls;
    };
    const QList<TCase> cases = {
        {"no file", [](TProbeImport &) {}, false, QStringLiteral("Укажите импортируемый файл"), 0},
        {"missing file", [](TProbeImport &d) { d.SetFileName(QStringLiteral("/nonexistent/probe.csv")); }, false,
         QStringLiteral("Укажите импортируемый файл"), 0},
        {"skips leave no row",
         [&](TProbeImport &d) {
             // The file has two lines; skipping one at the start and one at the end leaves 2 - 1 -
             // 1 = 0 rows.
             d.SetFileName(path);
             d.chkSkipFirstLines->setChecked(true);
             d.edSkipCount->setValue(1);
             d.chkSkipLastLines->setChecked(true);
             d.edSkipCount2->setValue(1);
         },
         true, QStringLiteral("Не импортировано ни одной записи"), 1},
        {"asked value refused",
         [&](TProbeImport &d) {
             d.SetFileName(path);
             // The checked batch row has no source, so the run has to ask, and the refusal ends it
             // without a message.
             d.Map(4, QString());
             d.Answer = false;
         },
         false, QString(), 1},
        {"empty file",
         [&](TProbeImport &d) { d.SetFileName(File("empty.csv", QByteArray())); },
         false, QString(), 1},
        {"custom import", [&](TProbeImport &d) {
             // The run ends as a success without a message of the dialog's own, because the custom
             // import has taken it over.
             d.SetFileName(path);
             d.Custom = true;
         },
         true, QString(), 1},
    };
    for (const TCase &c : cases) {
        bvxtest::Boxes::seen.clear();
        TProbeImport d;
        d.show();
        QApplication::processEvents();
        // "#1" in the file field column means the first field of the file, which suits a file
        // without a header. This is done before Setup so that a case can override it.
        d.Map(0, QStringLiteral("#1"));
        d.Map(1, QStringLiteral("#2"));
        c.Setup(d);
        d.btnOk->click();
        EXPECT_EQ(!d.isVisible(), c.Closes) << c.Name;
        // An empty Message in the table stands for no box at all, not for a box with an empty
        // text.
        EXPECT_EQ(Messages(), c.Message.isEmpty() ? QStringList() : QStringList{c.Message}) << c.Name;
        EXPECT_EQ(d.CustomCalls, c.CustomCalls) << c.Name;
        EXPECT_EQ(Q("select count(*) from imp_probe"), "0") << c.Name;
    }
    // A refused asked value still shows the preview (the skips the last import kept undone).
    TProbeImport d;
    d.show();
    EXPECT_TRUE(d.chkSkipLastLines->isChecked());
    d.chkSkipFirstLines->setChecked(false);
    d.chkSkipLastLines->setChecked(false);
    d.SetFileName(path);
    d.Map(0, QStringLiteral("#1"));
    d.Map(4, QString());
    d.Answer = false;
    d.PageControl->setCurrentIndex(2);
    // Both lines are shown although batch has no value, so a refusal stops the writing run but not
    // the preview.
    EXPECT_EQ(d.framePreview->rowCount(), 2);
    // The handler before the rows ends the run.
    d.Answer = true;
    bool before = false;
    // Setting AHandled to true tells RunImport to stop there. The flag before proves that the
    // handler really ran, since a false result alone could have another cause.
    d.OnImportBefore = [&](bool, bool &AHandled) { AHandled = before = true; };
    EXPECT_FALSE(d.RunImport(false));
    EXPECT_TRUE(before);
}

// Cancels in both phases that show progress. With an empty format the code is taken from the file
// as it stands; with "sql:upper(%)" its values are first computed by the database.
TEST_F(ImportDataDialog, ACancelInTheProgressWindowLeavesTheTableAndTheDialogAsTheyWere)
{
    const QString path = File("probe.csv", "a-1;1\r\nb-2;2\r\nA-1;3\r\n");
    // Cancelled while the rows are converted, and while the computed values are gathered.
    for (const QString &format : {QString(), QStringLiteral("sql:upper(%)")}) {
        bvxtest::Boxes::seen.clear();
        TProbeImport d;
        d.show();
        QApplication::processEvents();
        d.SetFileName(path);
        d.Map(0, QStringLiteral("#1"), format);
        d.Map(1, QStringLiteral("#2"));
        // The user confirms the cancel as soon as the progress window is up.
        bool seen = false;
        // The timer is set before click(), because click() returns only when the run is over. It
        // fires once the run handles events, finds the progress window as a child of the dialog
        // and sets the flag the run looks at.
        QTimer::singleShot(0, &d, [&] {
            if (auto *p = d.findChild<TfrmProgress *>()) {
                seen = true;
                p->Canceled = true;
            }
        });
        d.btnOk->click();
        // If the timer had fired with no progress window open, nothing would have been cancelled;
        // this check makes that visible and keeps it from passing as a cancel.
        EXPECT_TRUE(seen) << format.toStdString();
        EXPECT_TRUE(d.isVisible()) << format.toStdString();
        // A cancel is the user's own choice, so the run ends without a box and the dialog stays
        // open with its mapping.
        EXPECT_EQ(Messages(), QStringList()) << format.toStdString();
        EXPECT_EQ(Q("select count(*) from imp_probe"), "0") << format.toStdString();
        // The preview cancelled shows nothing.
        QTimer::singleShot(0, &d, [&] {
            if (auto *p = d.findChild<TfrmProgress *>())
                p->Canceled = true;
        });
        // True asks for a preview, false for a real import. PreviewRecords must be empty
        // afterwards, so rows converted before the cancel are not shown as if they were the whole
        // file.
        EXPECT_FALSE(d.RunImport(true));
        EXPECT_TRUE(d.PreviewRecords().isEmpty());
    }
    // Not cancelled, the same run imports; the computed value is found for either letter case.
    TProbeImport d;
    d.show();
    QApplication::processEvents();
    d.SetFileName(path);
    d.Map(0, QStringLiteral("#1"), QStringLiteral("sql:upper(%)"));
    d.Map(1, QStringLiteral("#2"));
    d.btnOk->click();
    EXPECT_FALSE(d.isVisible());
    // "a-1" and "A-1" both become "A-1", yet the rows keep their own sums 1 and 3, so equal
    // results do not merge rows. The two decimals come from the column type numeric(14, 2).
    EXPECT_EQ(Q("select string_agg(code || ':' || amount, ',' order by line_no) from imp_probe"), "A-1:1.00,B-2:2.00,A-1:3.00");
}

// Checks the stored text of the options in both directions: what SaveTemplate writes, character by
// character, and what ApplySelectedTemplate makes of texts written in other ways.
TEST_F(ImportDataDialog, TemplateOptionsAreKeptByTheirKeys)
{
    TProbeImport d;
    d.show();
    QApplication::processEvents();
    d.cmbFileFormat->setCurrentIndex(int(TFileFormat::ffTXTCSV));
    d.cmbCharset->setCurrentIndex(int(TFileCharset::fcDOS));
    d.cmdSeparator->setCurrentIndex(2);
    // Setting the header line also checks the skipping and sets its count to 3. The box is
    // therefore unchecked after this line; in the other order it would be checked again.
    d.edHeaderInLine->setValue(3);
    d.chkSkipFirstLines->setChecked(false);
    d.chkSkipComments->setChecked(true);
    // The trailing space belongs to the value and has to survive the storing, so the comment sign
    // is "rem" followed by a space.
    d.cmbCommentChars->setCurrentText(QStringLiteral("rem "));
    d.SaveTemplate(QStringLiteral("текст"));
    // A layout that has no separator keeps none.
    d.cmbFileFormat->setCurrentIndex(int(TFileFormat::ffDBF));
    d.SaveTemplate(QStringLiteral("dbf"));
    // Character 7 ends every pair, the last one included, so values may hold "|", spaces or "="
    // without being cut.
    const QString b = QString(QChar(7));
    const auto options = [&](const char *AName) {
        return QString::fromStdString(Q(std::string("select options from import_templates where table_name = 'imp_probe' and "
                                                    "template_name = '") + AName + "'"));
    };
    // The count is stored although the skipping is off: skip_first_lines=0 stands next to
    // skip_count=3, so checking the box later brings the number back. The order of the keys is
    // part of the comparison.
    EXPECT_EQ(options("текст"), QStringLiteral("file_format=txtcsv") + b + "charset=dos" + b + "field_separator=|" + b +
                                    "header_in_line=3" + b + "skip_first_lines=0" + b + "skip_count=3" + b +
                                    "skip_last_lines=0" + b + "skip_count2=0" + b + "skip_comments=1" + b +
                                    "comment_chars=rem " + b + "sheet_set=0" + b + "sheet_val=1" + b);
    EXPECT_FALSE(options("dbf").contains(QStringLiteral("field_separator")));
    EXPECT_FALSE(options("dbf").contains(QStringLiteral("header_in_line")));
    EXPECT_TRUE(options("dbf").startsWith(QStringLiteral("file_format=dbf") + b + "charset=dos" + b + "skip_first_lines"));

    // Applied: the format first, keys in any letter case, a count that is no number as 1, a
    // value holding "=", unknown keys and pairs without "=" ignored; older numbered keys read too.
    Sql("insert into import_templates (table_name, template_name, options) values ('imp_probe', 'чужой', "
        "'FILE_FORMAT=csv' || chr(7) || 'Field_Separator=,' || chr(7) || 'skip_first_lines=1' || chr(7) || "
        "'skip_count=x' || chr(7) || 'comment_chars=a=b' || chr(7) || 'skip_comments=1' || chr(7) || 'unknown=1' || chr(7) || "
        "'garbage' || chr(7)), ('imp_probe', 'старый', 'format=2' || chr(7) || 'charset=2' || chr(7) || 'skip_first=4' || chr(7))");
    TProbeImport e;
    e.show();
    QApplication::processEvents();
    // A separator other than the one stored by the first dialog, so the next template can show
    // that a missing key leaves the control alone.
    e.cmdSeparator->setCurrentIndex(4);
    e.SetTemplate(QStringLiteral("dbf"));
    e.ApplySelectedTemplate();
    EXPECT_EQ(e.FileFormat(), TFileFormat::ffDBF);
    EXPECT_EQ(e.FieldSeparator(), u'\t'); // left as it was
    e.SetTemplate(QStringLiteral("чужой"));
    e.ApplySelectedTemplate();
    EXPECT_EQ(e.FileFormat(), TFileFormat::ffCSV);
    EXPECT_EQ(e.FieldSeparator(), u',');
    EXPECT_TRUE(e.chkSkipFirstLines->isChecked());
    // The stored count is "x", which is no number, and 1 is taken in its place.
    EXPECT_EQ(e.edSkipCount->value(), 1);
    // The pair is split at its first "=", so comment_chars=a=b gives the value "a=b".
    EXPECT_EQ(e.cmbCommentChars->currentText(), QStringLiteral("a=b"));
    EXPECT_TRUE(e.chkSkipComments->isChecked());
    e.SetTemplate(QStringLiteral("старый"));
    e.ApplySelectedTemplate();
    // The older keys hold numbers: format=2 is read as ffTXT and charset=2 as fcUTF8. Both differ
    // from what the previous template had set or left, or are written in another way than the new
    // keys.
    EXPECT_EQ(e.FileFormat(), TFileFormat::ffTXT);
    EXPECT_EQ(e.FileCharset(), TFileCharset::fcUTF8);
    // Taken from the read options and not from the spin box, so it is the count a run would use.
    // It replaces the 1 left by the template applied before.
    EXPECT_EQ(e.ReadOptions().SkipFirst, 4);
}

TEST_F(ImportDataDialog, SavingUnderATakenNameAsksAndKeepsTheRowsOfFieldsNoLongerOffered)
{
    // Gives the stored mapping as "field=source" pairs in order of field name. A stored name comes
    // first, then a position written as "#2", then nothing; '#' joined to a null position is null,
    // which is why coalesce passes on to the empty string.
    const auto rows = [](const char *AName) {
        return Q(std::string("select string_agg(f.field_name || '=' || coalesce(f.file_field, '#' || f.start_pos, ''), ',' "
                             "order by f.field_name) "
                             "from import_template_fields f join import_templates t using (import_template_id) "
                             "where t.table_name = 'imp_probe' and t.template_name = '") + AName + "'");
    };
    TProbeImport d;
    d.show();
    QApplication::processEvents();
    d.Map(0, QStringLiteral("#1"));
    d.Map(1, QStringLiteral("#2"));
    d.Map(3, QStringLiteral("#4"));
    d.Names = {QStringLiteral("А")};
    // The name is free, so it is stored without a question and becomes the current template.
    d.btnSaveTemplate->click();
    EXPECT_EQ(d.Template(), QStringLiteral("А"));
    EXPECT_TRUE(Messages().isEmpty());
    // Fields that are not mapped get a row too, with an empty source.
    EXPECT_EQ(rows("А"), "amount=#2,batch=,code=#1,note=#4,paid_on=");

    // Taken: No asks again with the name typed, and a free name is stored without a question.
    bvxtest::Boxes::answer = mrNo;
    // The first name is taken and answered with No, so the question comes back and the second name
    // is used. One box is recorded in all, since "Б" is free.
    d.Names = {QStringLiteral("А"), QStringLiteral("Б")};
    d.btnSaveTemplate->click();
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("Шаблон с таким именем уже существует, заменить?")});
    // Covers both saves so far: the first proposed the last-used template, the second the current
    // one, "А", and after the No the name just typed, "А" again.
    EXPECT_EQ(d.Proposed, (QStringList{TfrmImportData::LastUsedTemplateName(), QStringLiteral("А"), QStringLiteral("А")}));
    EXPECT_EQ(d.Template(), QStringLiteral("Б"));
    // Cancel stores nothing.
    bvxtest::Boxes::seen.clear();
    bvxtest::Boxes::answer = mrCancel;
    d.Names = {QStringLiteral("А")};
    // The grid now has two rows. Fields paid_on, note and batch are no longer offered, but their
    // rows are still in the stored template "А".
    d.SetImportFields({QStringLiteral("code"), QStringLiteral("amount")});
    d.Map(1, QStringLiteral("Сумма"));
    d.btnSaveTemplate->click();
    EXPECT_EQ(rows("А"), "amount=#2,batch=,code=#1,note=#4,paid_on=");
    // Yes replaces the offered rows and keeps those of fields no longer offered.
    bvxtest::Boxes::answer = mrYes;
    d.Names = {QStringLiteral("А")};
    d.btnSaveTemplate->click();
    // Only amount changes. The code mapping survived the rebuilding of the grid, and note=#4 comes
    // from the stored rows, because the dialog no longer has a row for it.
    EXPECT_EQ(rows("А"), "amount=Сумма,batch=,code=#1,note=#4,paid_on=");

    // Deleting asks by the template's name.
    {
        // The guard supplies the answer for this block, and the one box expected below is counted
        // without those of the saves above.
        bvxtest::SinkGuard sink(IDOK);
        d.btnDeleteTemplate->click();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Вы действительно хотите удалить  шаблон \"А\"?"));
    }
    EXPECT_EQ(Q("select count(*) from import_templates where table_name = 'imp_probe' and template_name = 'А'"), "0");
    EXPECT_EQ(d.cmbTemplate->findText(QStringLiteral("А")), -1);
}

// Each of the first four rows is put into its own state: 0 required, 1 with a name the file lacks,
// 2 switched off, 3 without a source. The colours are then read back from the cells.
TEST_F(ImportDataDialog, TheMappingGridKeepsRequiredRowsAndMarksMissingAndAskedValues)
{
    TProbeImport d;
    d.SetRequiredImportFields(QStringLiteral("code"));
    d.show();
    QApplication::processEvents();
    d.cmbCharset->setCurrentIndex(int(TFileCharset::fcUTF8));
    d.edHeaderInLine->setValue(1);
    d.SetFileName(File("probe.csv", "Код;Сумма\r\nA;1\r\n"));
    d.PageControl->setCurrentIndex(1);
    // Makes sure the header has been read, because a name can be marked as missing only when the
    // file's names are known.
    ASSERT_EQ(d.FileFields().size(), 2);
    auto *grid = d.frameFields;
    const auto checked = [&](int ARow) { return grid->item(ARow, TfrmImportData::colImport)->checkState() == Qt::Checked; };
    d.Map(1, QStringLiteral("Итог")); // not in the file
    d.Map(3, QString());              // asked
    d.Map(2, QStringLiteral("Сумма"));
    // A required row stays imported; a row no longer imported forgets its file field.
    grid->item(0, TfrmImportData::colImport)->setCheckState(Qt::Unchecked);
    // The row was unchecked just above and the dialog has checked it again at once, since code is
    // required.
    EXPECT_TRUE(checked(0));
    grid->item(2, TfrmImportData::colImport)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(grid->item(2, TfrmImportData::colFileField)->text().isEmpty());
    EXPECT_TRUE(grid->item(0, TfrmImportData::colField)->font().bold());
    EXPECT_FALSE(grid->item(1, TfrmImportData::colField)->font().bold());
    // This red marks a file field name that is not in the file; the green of the next check marks
    // a checked row with no source, whose value will be asked.
    EXPECT_EQ(grid->item(1, TfrmImportData::colFileField)->background().color(), QColor(0xFF, 0xB0, 0xB0));
    EXPECT_EQ(grid->item(3, TfrmImportData::colFileField)->background().color(), QColor(0xC0, 0xDC, 0xC0));
    // The row is not imported, so a missing source is no reason to mark it.
    EXPECT_EQ(grid->item(2, TfrmImportData::colFileField)->background().style(), Qt::NoBrush);
    // Naming a file field by hand imports the row, clearing it leaves the row out.
    QTableWidgetItem *batch = grid->item(4, TfrmImportData::colFileField);
    // The signal emitted below carries no editor, so the current cell is what tells the dialog
    // which row was edited.
    grid->setCurrentItem(batch);
    batch->setText(QStringLiteral("#1"));
    // setText alone is a change made by code. The delegate's commitData signal is what a finished
    // edit by hand produces, and the check of the row follows that signal.
    emit grid->itemDelegate()->commitData(nullptr);
    EXPECT_TRUE(checked(4));
    batch->setText(QString());
    emit grid->itemDelegate()->commitData(nullptr);
    EXPECT_FALSE(checked(4));
}

// In the aligned text format the position is a character and the width a number of characters; in
// a delimited file the same position column holds a field number. Both readings are tested here,
// one dialog after the other.
TEST_F(ImportDataDialog, StartAndWidthCutTextAlignedBySpacesAndANumberStandsInForAMissingNameShot)
{
    // Code in characters 1-8, the sum in 9-16, the note from 17 to the end of the line.
    const QString txt = File("aligned.txt", "Код     Сумма   Примечание\r\n"
                                            "A-1      1234.50первый платёж\r\n"
                                            "A-2         0.07\r\n");
    {
        TProbeImport d;
        // Cutting characters 1-8 gives "A-1" with five spaces after it; trimming removes them. The
        // first test leaves this off and keeps the leading spaces of its last row.
        d.TrimStringsOnImport = true;
        d.show();
        QApplication::processEvents();
        d.cmbFileFormat->setCurrentIndex(int(TFileFormat::ffTXT));
        d.cmbCharset->setCurrentIndex(int(TFileCharset::fcUTF8));
        d.edHeaderInLine->setValue(1);
        d.SetFileName(txt);
        d.PageControl->setCurrentIndex(1);
        d.Map(0, QString(), {}, 1, 8);
        d.Map(1, QString(), {}, 9, 8);
        // A width of 0 leaves the cell empty, and the cut then runs to the end of the line.
        d.Map(3, QString(), {}, 17, 0);
        d.Map(4, QString()); // asked
        QApplication::processEvents();
        // A position is a source: only the batch is asked.
        EXPECT_EQ(d.frameFields->item(1, TfrmImportData::colFileField)->background().style(), Qt::NoBrush);
        EXPECT_EQ(d.frameFields->item(4, TfrmImportData::colFileField)->background().color(), QColor(0xC0, 0xDC, 0xC0));
        bvxtest::SaveShot(&d, QStringLiteral("imports_import_data_positions"));
        d.btnOk->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.Asked, QStringList{QStringLiteral("batch")});
    }
    EXPECT_EQ(Q("select string_agg(concat_ws('|', code, amount, note, batch, line_no), ',' order by line_no) from imp_probe"),
              "A-1|1234.50|первый платёж|7|2,A-2|0.07|7|3");
    // The last-used template keeps the positions and widths apart from the names.
    EXPECT_EQ(Q("select string_agg(f.field_name || '=' || coalesce(f.file_field, '') || '/' || coalesce(f.start_pos::text, '') "
                "|| '/' || coalesce(f.width::text, ''), ',' order by f.field_name) from import_template_fields f "
                "join import_templates t using (import_template_id) where t.table_name = 'imp_probe' and t.template_name = "
                "'( последний использованный )'"),
              "amount=/9/8,batch=//,code=/1/8,note=/17/,paid_on=//");

    // Delimited: a name the file lacks falls back to the field number, and is still marked.
    TProbeImport d;
    d.show();
    QApplication::processEvents();
    d.cmbFileFormat->setCurrentIndex(int(TFileFormat::ffCSV));
    d.cmbCharset->setCurrentIndex(int(TFileCharset::fcUTF8));
    d.edHeaderInLine->setValue(1);
    d.SetFileName(File("renamed.csv", "Код;Итого\r\nB-1;2,50\r\n"));
    d.PageControl->setCurrentIndex(1);
    // The file has two fields and no fifth, so a value can come from here only by the name.
    d.Map(0, QStringLiteral("Код"), {}, 5);
    d.Map(1, QStringLiteral("Сумма"), {}, 2);
    // The last-used template of the run above comes up with a start of 17 for the note and an
    // asked batch. Map clears those cells, and unchecking then leaves the row out of this run.
    d.Map(3, QString());
    d.frameFields->item(3, TfrmImportData::colImport)->setCheckState(Qt::Unchecked);
    d.Map(4, QString());
    d.frameFields->item(4, TfrmImportData::colImport)->setCheckState(Qt::Unchecked);
    d.PageControl->setCurrentIndex(2);
    QApplication::processEvents();
    ASSERT_EQ(d.framePreview->rowCount(), 1);
    EXPECT_EQ(d.framePreview->item(0, 0)->text(), QStringLiteral("B-1")); // the name wins over the number
    EXPECT_EQ(d.framePreview->item(0, 1)->text(), QStringLiteral("2.50"));
    // The value 2,50 was found by the number 2, yet the red stays, so the user can see that the
    // file no longer has the named field.
    EXPECT_EQ(d.frameFields->item(1, TfrmImportData::colFileField)->background().color(), QColor(0xFF, 0xB0, 0xB0));
}

// Older rows hold the whole source in file_field: "#1" for a field number and "2, 6" for a start
// with a width. Loading splits them into the separate columns, and saving writes them back in the
// new form.
TEST_F(ImportDataDialog, AnOlderTemplateLoadsItsNumbersPositionsAndDefaultsIntoTheColumns)
{
    // The first statement creates the template, the second finds its id by table and name and adds
    // three field rows. In it, position is the order of the rows in the grid and not a place in
    // the file.
    Sql("insert into import_templates (table_name, template_name, options) values ('imp_probe', 'старый', "
        "'file_format=csv' || chr(7) || 'charset=utf-8' || chr(7) || 'header_in_line=1' || chr(7)); "
        "insert into import_template_fields (import_template_id, field_name, position, is_checked, file_field, default_value) "
        "select import_template_id, f, p, 1, ff, dv from import_templates, (values ('code', 1, '#1', null), "
        "('amount', 2, '2, 6', null), ('note', 3, null, 'нет')) v(f, p, ff, dv) "
        "where table_name = 'imp_probe' and template_name = 'старый'");
    TProbeImport d;
    d.show();
    QApplication::processEvents();
    d.SetTemplate(QStringLiteral("старый"));
    d.ApplySelectedTemplate();
    // Joins name, start and width with slashes, so an empty cell shows as nothing between them:
    // "/2/6" is no name, start 2, width 6.
    const auto cells = [&](int ARow) {
        return QStringList{d.frameFields->item(ARow, TfrmImportData::colFileField)->text(),
                           d.frameFields->item(ARow, TfrmImportData::colPosition)->text(),
                           d.frameFields->item(ARow, TfrmImportData::colWidth)->text()}
            .join(u'/');
    };
    EXPECT_EQ(cells(0), QStringLiteral("/1/"));
    EXPECT_EQ(cells(1), QStringLiteral("/2/6"));
    EXPECT_EQ(cells(2), QStringLiteral("//")); // paid_on: not in the template
    EXPECT_EQ(cells(3), QStringLiteral("//"));
    // The default is no column of its own: the asked value proposes it.
    d.SetFileName(File("old.csv", "Код;Сумма\r\nC-1;3\r\n"));
    d.PageControl->setCurrentIndex(2);
    QApplication::processEvents();
    // Batch is not asked, because the template has no row for it and it is therefore not imported;
    // note is checked there without a source.
    EXPECT_EQ(d.Asked, QStringList{QStringLiteral("note")});
    EXPECT_EQ(d.Proposals.value(QStringLiteral("note")).toString(), QStringLiteral("нет"));
    ASSERT_EQ(d.framePreview->rowCount(), 1);
    EXPECT_EQ(d.framePreview->item(0, 1)->text(), QStringLiteral("3"));
    // Saved again, the template is in the new columns and keeps its default.
    d.SaveTemplate(QStringLiteral("старый"));
    // The fourth part is the default value. It has no grid cell, so seeing it here after the save
    // proves that the dialog carried it along.
    EXPECT_EQ(Q("select string_agg(f.field_name || '=' || coalesce(f.file_field, '') || '/' || coalesce(f.start_pos::text, '') "
                "|| '/' || coalesce(f.width::text, '') || '/' || coalesce(f.default_value, ''), ',' order by f.field_name) "
                "from import_template_fields f join import_templates t using (import_template_id) "
                "where t.table_name = 'imp_probe' and t.template_name = 'старый'"),
              "amount=/2/6/,batch=///,code=/1//,note=///нет,paid_on=///");
}

TEST_F(ImportDataDialog, ACellEditsOnOneClickAndTheFieldColumnShowsTheFieldsHint)
{
    TProbeImport d;
    using T = TImportFieldType;
    // Replaces the target set by the constructor. The fourth list holds the hints, matched to the
    // fields by position, and an empty one falls back to the caption.
    d.SetImportTarget(QStringLiteral("imp_probe"), {{QStringLiteral("code"), T::String, 8}, {QStringLiteral("amount"), T::Decimal, 0}},
                      {QStringLiteral("Код"), QStringLiteral("Сумма")}, {QStringLiteral("Лицевой счёт клиента"), QString()});
    d.show();
    d.PageControl->setCurrentIndex(1);
    QApplication::processEvents();
    QTableWidget *grid = d.frameFields;
    EXPECT_EQ(grid->item(0, TfrmImportData::colField)->toolTip(), QStringLiteral("Лицевой счёт клиента"));
    EXPECT_EQ(grid->item(1, TfrmImportData::colField)->toolTip(), QStringLiteral("Сумма")); // no hint: the caption
    EXPECT_EQ(grid->horizontalHeaderItem(TfrmImportData::colPosition)->text(), QStringLiteral("Начало"));
    EXPECT_EQ(grid->horizontalHeaderItem(TfrmImportData::colWidth)->text(), QStringLiteral("Размер"));
    // One click on the position opens its editor; a number typed there imports the row.
    QTableWidgetItem *pos = grid->item(1, TfrmImportData::colPosition);
    // The mouse event goes to the viewport, since that is the widget that receives the clicks on
    // cells. The grid has to be visible by now, or the rectangle of the cell would not be the one
    // on screen.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(pos).center());
    QApplication::processEvents();
    auto *editor = grid->viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    // The "x" is refused by the editor and the "3" accepted, so the cell ends up with "3".
    QTest::keyClicks(editor, QStringLiteral("x3"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(pos->text(), QStringLiteral("3")); // numbers only
    EXPECT_EQ(grid->item(1, TfrmImportData::colImport)->checkState(), Qt::Checked);
}

// The dialog is not shown here; enabling, checks and captions can be read without a visible
// window.
TEST_F(ImportDataDialog, TheFilePageFollowsTheFormatAndTheCounts)
{
    TProbeImport d;
    struct TCase
    {
        TFileFormat Format;
        // Lines stands for two things at once: whether skipping is enabled, and whether a checked
        // comment box stays checked under this format.
        bool Charset, Separator, Header, Sheet, Lines;
    };
    const TCase cases[] = {{TFileFormat::ffCSV, true, true, true, false, true},
                           {TFileFormat::ffTXTCSV, true, true, true, false, true},
                           {TFileFormat::ffTXT, true, false, true, false, true},
                           {TFileFormat::ffDBF, true, false, false, false, true},
                           {TFileFormat::ffXLS, false, false, true, true, true},
                           {TFileFormat::ffKLTO1C, true, false, false, false, false}};
    for (const TCase &c : cases) {
        // Checked again in every round, so the loss of the check is put down to the format of this
        // round and not to an earlier one.
        d.chkSkipComments->setChecked(true);
        d.cmbFileFormat->setCurrentIndex(int(c.Format));
        const int k = int(c.Format);
        EXPECT_EQ(d.cmbCharset->isEnabled(), c.Charset) << k;
        EXPECT_EQ(d.cmdSeparator->isEnabled(), c.Separator) << k;
        EXPECT_EQ(d.cmbHeader->isEnabled(), c.Header) << k;
        EXPECT_EQ(d.chkSheet->isEnabled(), c.Sheet) << k;
        EXPECT_EQ(d.chkSkipFirstLines->isEnabled(), c.Lines) << k;
        // The bank client's text drops the skipping.
        EXPECT_EQ(d.chkSkipComments->isChecked(), c.Lines) << k;
    }
    // The captions start with twelve spaces, which are part of the compared text.
    const QString pad(12, u' ');
    // The noun follows the Russian number forms: 3 takes "строки", 5 takes "строк" and 21 takes
    // "строку" as 1 does. The values 0 and 1 have sentences of their own without a number.
    const std::pair<int, QString> first[] = {{0, QStringLiteral("Обрабатывать с первой строки")},
                                             {1, QStringLiteral("Пропускать первую строку")},
                                             {3, QStringLiteral("Пропускать первые 3 строки")},
                                             {5, QStringLiteral("Пропускать первые 5 строк")},
                                             {21, QStringLiteral("Пропускать первые 21 строку")}};
    for (const auto &[n, text] : first) {
        d.edSkipCount->setValue(n);
        EXPECT_EQ(d.chkSkipFirstLines->text(), pad + text) << n;
    }
    d.edSkipCount2->setValue(1);
    EXPECT_EQ(d.chkSkipLastLines->text(), pad + QStringLiteral("Пропускать последнюю строку"));
    d.chkSheet->setChecked(true);
    d.edSheet->setValue(3);
    EXPECT_EQ(d.chkSheet->text(), pad + QStringLiteral("Лист №3"));
    d.chkSheet->setChecked(false);
    EXPECT_EQ(d.chkSheet->text(), pad + QStringLiteral("Активный лист"));
    // "Игнорировать" is header line 0; a header line picks the second item.
    d.cmbFileFormat->setCurrentIndex(0);
    // The format was changed just before, because the last one in the table has no header setting.
    // From here the two controls follow each other: a line of 4 picks item 1, and item 0 sets the
    // line back to 0.
    d.edHeaderInLine->setValue(4);
    EXPECT_EQ(d.cmbHeader->currentIndex(), 1);
    d.cmbHeader->setCurrentIndex(0);
    EXPECT_EQ(d.edHeaderInLine->value(), 0);
    // A field the target lacks cannot be offered.
    EXPECT_THROW(d.SetImportFields({QStringLiteral("nope")}), EbvxException);
}

TEST_F(ImportDataDialog, TheFileInfoCountsTheFieldsAndRowsOfTheFileRead)
{
    TProbeImport d;
    d.cmbFileFormat->setCurrentIndex(int(TFileFormat::ffTXTCSV));
    d.edHeaderInLine->setValue(1);
    d.SetFileName(File("info.csv", "Код;Сумма;Дата\r\nA-1;1;01.12.2026\r\nA-2;2;02.12.2026\r\n"));
    // Called for its effect: it reads the file, and the label is filled from that reading. The
    // returned names are not needed.
    d.FileFields();
    // The header line is not counted as a row, so three lines give 2.
    EXPECT_EQ(d.lblInfo->text(), QStringLiteral("Полей 3 / Строк 2"));
    EXPECT_EQ(d.lblInfo->toolTip(), QStringLiteral("Полей в файле 3 / Всего строк в файле 2"));
    // An empty file has neither.
    d.SetFileName(File("empty.csv", ""));
    d.FileFields();
    EXPECT_EQ(d.lblInfo->text(), QString());
    EXPECT_EQ(d.lblInfo->toolTip(), QString());
}

// Table and column names become part of the SQL text and cannot be passed as parameters, so a name
// that is not a plain identifier is refused with an exception. The last call shows that the same
// record goes in when both names are plain.
TEST_F(ImportDataDialog, RecordsGoOnlyIntoAPlainTableName)
{
    const QList<QVariantMap> rec{{{QStringLiteral("code"), QStringLiteral("X")}}};
    EXPECT_THROW(TImportData::InsertRecords(CurrentDBConnection(), QStringLiteral("imp_probe; drop table imp_probe"),
                                            {QStringLiteral("code")}, rec),
                 EbvxException);
    EXPECT_THROW(TImportData::InsertRecords(CurrentDBConnection(), QStringLiteral("imp_probe"),
                                            {QStringLiteral("code\" text, \"x")}, rec),
                 EbvxException);
    // The result is the number of rows inserted. The count of 1 also shows that the connection is
    // still usable after the two refusals.
    EXPECT_EQ(TImportData::InsertRecords(CurrentDBConnection(), QStringLiteral("imp_probe"), {QStringLiteral("code")}, rec), 1);
    EXPECT_EQ(Q("select string_agg(code, ',') from imp_probe"), "X");
}

TEST_F(ImportDataDialog, AComputedValueIsAnExpressionOfTheListedFunctionsAndNeverRunsOtherSql)
{
    TbuDBConnection *db = CurrentDBConnection();
    // A marker row: if any of the delete statements below were run, it would be gone.
    Sql("insert into imp_probe (code) values ('KEEP')");
    // A sequence keeps its new value even when the transaction is rolled back, so comparing it
    // later reveals a nextval that a check of the rows would miss.
    const std::string seqBefore = Q("select last_value from import_templates_seq");
    // Values worked out by hand; quoted texts are data, a second "%" inside them stays text.
    const struct
    {
        const char *expr;
        // The inputs go in as a list and the results come back in the same order. A null result is
        // an invalid QVariant: nullif(%, 'x') turns "x" into null and leaves "y". For the
        // rounding, 1.234 * 2 = 2.468 becomes 2.47.
        QStringList in;
        QVariantList out;
    } good[] = {
        {"upper(%) || '%'", {"ab", "o'k"}, {"AB%", "O'K%"}},
        {"replace(%, ';', ',')", {"a;b"}, {"a,b"}},
        {"substr(TRIM(%), 1, 3) || '--'", {"  abcdef "}, {"abc--"}},
        {"round(to_number(%, '9999.99999') * 2, 2)", {"1.234"}, {"2.47"}},
        {"nullif(%, 'x')", {"x", "y"}, {QVariant(), "y"}},
        {"'x''); delete from imp_probe; --'", {"a"}, {"x'); delete from imp_probe; --"}},
    };
    for (const auto &c : good)
        EXPECT_EQ(TImportData::ComputeValues(db, QString::fromUtf8(c.expr), c.in), c.out) << c.expr;
    // Anything beyond the language is refused before the database runs it.
    const struct
    {
        // A part of the reason is compared, so a case fails if its expression is refused for
        // another cause. In "upper(%) -- x" the name x is what gets refused, so the two dashes do
        // not start a comment that hides the rest.
        const char *expr, *message;
    } bad[] = {
        {"1; delete from imp_probe", "одним выражением"},
        {"(select count(*) from imp_probe)", "недопустимое имя \"select\""},
        {"nextval('import_templates_seq') || %", "недопустимое имя \"nextval\""},
        {"pg_sleep(5)", "недопустимое имя \"pg_sleep\""},
        {"code", "недопустимое имя \"code\""},
        {"upper(%)::text", "недопустимый знак \":\""},
        {"upper(%) -- x", "недопустимое имя \"x\""},
        {"upper (%", "не закончено"},
        {"upper", "не закончено"},
        {"upper % ", "ожидается \"(\""},
        {"'open", "не закрыта кавычка"},
        {"upper(%))", "лишняя \")\""},
    };
    for (const auto &c : bad) {
        const QString msg = bvxtest::MessageOf([&] { TImportData::ComputeValues(db, QString::fromUtf8(c.expr), {"a"}); });
        EXPECT_TRUE(msg.contains(QString::fromUtf8(c.message))) << c.expr << ": " << msg.toStdString();
        // A refusal must not leave a transaction open on the connection the dialog shares with the
        // rest of the program.
        EXPECT_FALSE(db->InTransaction()) << c.expr;
    }
    EXPECT_EQ(Q("select string_agg(code, ',') from imp_probe"), "KEEP");
    EXPECT_EQ(Q("select last_value from import_templates_seq"), seqBefore);
    // In a run, a refused expression ends it with the reason before any row is written.
    bvxtest::Boxes::seen.clear();
    TProbeImport d;
    d.show();
    QApplication::processEvents();
    d.SetFileName(File("computed.csv", "a-1;1\r\nb-2;2\r\n"));
    // The first part of the expression is allowed and current_user is not, so one forbidden name
    // is enough to refuse the whole.
    d.Map(0, QStringLiteral("#1"), QStringLiteral("sql:upper(%) || current_user"));
    d.Map(1, QStringLiteral("#2"));
    d.btnOk->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(Messages().join(u'|').contains(QStringLiteral("недопустимое имя \"current_user\""))) << Messages().join(u'|').toStdString();
    EXPECT_EQ(Q("select string_agg(code, ',') from imp_probe"), "KEEP");
}

// Above and Below name the side of the target. On gives the moved row the target's own number:
// from 0 onto 2 it lands after paid_on, from 4 onto 1 it lands before amount.
TEST_F(ImportDataDialog, AMappingRowDroppedAboveOnOrBelowAnotherTakesItsPlace)
{
    using P = TfrmImportData::TDropPosition;
    // Rows: code, amount, paid_on, note, batch.
    const struct
    {
        // The last four cases move nothing: row 2 is already below 1 and above 3, a row cannot be
        // dropped on itself, and 5 lies past the last row, 4.
        int From, Target;
        P Position;
        const char *Order; // empty: nothing moved
    } cases[] = {
        {0, 2, P::Above, "amount,code,paid_on,note,batch"},
        {0, 2, P::On, "amount,paid_on,code,note,batch"},
        {0, 2, P::Below, "amount,paid_on,code,note,batch"},
        {4, 1, P::Below, "code,amount,batch,paid_on,note"},
        {4, 1, P::Above, "code,batch,amount,paid_on,note"},
        {4, 1, P::On, "code,batch,amount,paid_on,note"},
        {2, 1, P::Below, ""},
        {2, 3, P::Above, ""},
        {2, 2, P::On, ""},
        {0, 5, P::On, ""},
    };
    for (const auto &c : cases) {
        // A new dialog for each case, so the moves do not add up and every case starts from the
        // order given above.
        TProbeImport d;
        // The mapping and the format make the moved row recognisable, as the other rows have
        // neither.
        d.Map(c.From, QStringLiteral("#9"), QStringLiteral("F"));
        const QString before = d.MappingOrder().join(u',');
        const bool moved = d.MoveMappingRow(c.From, c.Target, c.Position);
        const QString order = d.MappingOrder().join(u',');
        SCOPED_TRACE(testing::Message() << c.From << "->" << c.Target << " " << int(c.Position));
        EXPECT_EQ(moved, *c.Order != 0);
        EXPECT_EQ(order, *c.Order ? QString::fromLatin1(c.Order) : before);
        // The row moves whole: its check, file field and format go with it.
        const int row = int(d.MappingOrder().indexOf(before.split(u',').at(c.From)));
        // The row was looked up by its field name in the new order, so this holds for moved and
        // unmoved rows alike.
        EXPECT_EQ(d.frameFields->item(row, TfrmImportData::colImport)->checkState(), Qt::Checked);
        EXPECT_EQ(d.frameFields->item(row, TfrmImportData::colFileField)->text(), QStringLiteral("#9"));
        EXPECT_EQ(d.frameFields->item(row, TfrmImportData::colFormat)->text(), QStringLiteral("F"));
    }
}

// Two moves are stored in a named template and loaded in a second dialog. The order concerns the
// mapping page alone; preview and import go by the fields.
TEST_F(ImportDataDialog, TheOrderOfTheMappingRowsIsKeptWithTheTemplateAndLeavesTheImportAsItWas)
{
    const QString file = File("order.csv", "Код;Сумма\r\nA;1,50\r\nB;2\r\n");
    {
        TProbeImport d;
        d.show();
        QApplication::processEvents();
        d.cmbCharset->setCurrentIndex(int(TFileCharset::fcUTF8));
        d.edHeaderInLine->setValue(1);
        d.Map(0, QStringLiteral("Код"));
        d.Map(1, QStringLiteral("Сумма"));
        // Gives amount, code, paid_on, note, batch. The next move takes batch, now row 4, and puts
        // it above paid_on in row 2, which gives the order expected below.
        ASSERT_TRUE(d.MoveMappingRow(1, 0, TfrmImportData::TDropPosition::Above));
        ASSERT_TRUE(d.MoveMappingRow(4, 2, TfrmImportData::TDropPosition::Above));
        d.SaveTemplate(QStringLiteral("Порядок"));
        // A later change of the required fields rebuilds the rows in the order the user gave.
        d.SetRequiredImportFields(QStringLiteral("code"));
        EXPECT_EQ(d.MappingOrder().join(u','), QStringLiteral("amount,code,batch,paid_on,note"));
    }
    TProbeImport d;
    d.show();
    QApplication::processEvents();
    // Nothing was imported by the first dialog, so its moves are not in the last-used template and
    // the new dialog starts in the target's order.
    EXPECT_EQ(d.MappingOrder().join(u','), QStringLiteral("code,amount,paid_on,note,batch"));
    d.SetTemplate(QStringLiteral("Порядок"));
    d.ApplySelectedTemplate();
    EXPECT_EQ(d.MappingOrder().join(u','), QStringLiteral("amount,code,batch,paid_on,note"));
    // Row 0 is now amount and carries its own source, so names and order were restored together.
    EXPECT_EQ(d.frameFields->item(0, TfrmImportData::colFileField)->text(), QStringLiteral("Сумма"));
    EXPECT_EQ(d.frameFields->item(1, TfrmImportData::colFileField)->text(), QStringLiteral("Код"));
    d.SetFileName(file);
    d.PageControl->setCurrentIndex(2);
    QApplication::processEvents();
    // The preview keeps the table's order of columns, each with its own values.
    ASSERT_EQ(d.framePreview->rowCount(), 2);
    EXPECT_EQ(d.framePreview->horizontalHeaderItem(0)->text(), QStringLiteral("Код"));
    EXPECT_EQ(d.framePreview->item(0, 0)->text(), QStringLiteral("A"));
    // Column 1 is amount although its mapping row stands first, and it holds the sum "1,50" with a
    // decimal point.
    EXPECT_EQ(d.framePreview->item(0, 1)->text(), QStringLiteral("1.50"));
    d.btnOk->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(Q("select string_agg(code || '=' || amount, ',' order by line_no) from imp_probe"), "A=1.50,B=2.00");
}

// The editor of the file field cell depends on the file: a plain line edit while no names are
// known, and an editable list of the names once a header has been read.
TEST_F(ImportDataDialog, TheFileFieldCellOffersTheFileFieldNamesShot)
{
    TProbeImport d;
    d.show();
    QApplication::processEvents();
    d.PageControl->setCurrentIndex(1);
    QTableWidget *grid = d.frameFields;
    // Opens the editor of the file field cell in the given row, as a click would, and lets it
    // appear before the checks look for it.
    const auto edit = [&](int ARow) {
        QTableWidgetItem *item = grid->item(ARow, TfrmImportData::colFileField);
        grid->setCurrentItem(item);
        grid->editItem(item);
        QApplication::processEvents();
    };
    // Without a file the cell is edited as text.
    edit(1);
    EXPECT_FALSE(grid->findChild<QComboBox *>(QStringLiteral("cmbImportFieldName")));
    EXPECT_TRUE(grid->viewport()->findChild<QLineEdit *>());
    // Leaving the cell closes the text editor, so the next call opens a new one that can know the
    // file's names.
    grid->setCurrentItem(grid->item(0, TfrmImportData::colField));
    QApplication::processEvents();

    d.cmbCharset->setCurrentIndex(int(TFileCharset::fcUTF8));
    d.edHeaderInLine->setValue(1);
    d.SetFileName(File("names.csv", "Код;Сумма;Дата\r\nA;1;01.12.2026\r\n"));
    grid->item(1, TfrmImportData::colFileField)->setText(QStringLiteral("Дата"));
    edit(1);
    // Found by its object name, which sets it apart from the other combo boxes of the dialog.
    auto *combo = grid->findChild<QComboBox *>(QStringLiteral("cmbImportFieldName"));
    ASSERT_TRUE(combo);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Код"), QStringLiteral("Сумма"), QStringLiteral("Дата")}));
    // The text already in the cell is selected in the list, so opening the editor does not change
    // the mapping.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Дата"));
    EXPECT_EQ(combo->maxVisibleItems(), 16);
    EXPECT_FALSE(combo->hasFrame());
    EXPECT_TRUE(combo->isEditable());
    bvxtest::SaveShot(&d, QStringLiteral("imports_import_data_field_names"));
    // A name picked is taken at once, and the row is imported from it.
    grid->item(1, TfrmImportData::colImport)->setCheckState(Qt::Unchecked);
    grid->setCurrentItem(grid->item(1, TfrmImportData::colFileField));
    combo->setCurrentIndex(1);
    // Changing the index by code does not emit activated, which Qt sends for a choice by the user,
    // so the signal is sent by hand. It makes the dialog take the name without waiting for the
    // editor to close.
    emit combo->activated(1);
    QApplication::processEvents();
    EXPECT_EQ(grid->item(1, TfrmImportData::colFileField)->text(), QStringLiteral("Сумма"));
    EXPECT_EQ(grid->item(1, TfrmImportData::colImport)->checkState(), Qt::Checked);
    // "Сумма" is in the file's header, so the cell has a known source and no mark.
    EXPECT_EQ(grid->item(1, TfrmImportData::colFileField)->background().style(), Qt::NoBrush);
}
