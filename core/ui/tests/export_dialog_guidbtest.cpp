// The export dialog: a saved template chooses and orders the columns of a DBF export, the dialog's
// checks, and templates that commit nothing of the caller's.

#include "containers/tests/container_test_support.h"

#include "base/db_records.h"
#include "ground/codepage.h"
#include "containers/record_sets.h"
#include "session/export_templates.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "ui/export_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QToolButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace bvxcont;
using namespace bvxtest;

namespace {

// Gives each test the sample people container, a connection with a template store on it, and a
// temporary directory for exported files. The members depend on their order: the store is built
// from conn.get(), so conn must be declared first, which also makes it outlive the store on
// destruction.
struct DialogFixture : PeopleFixture
{
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TExportTemplateStore store{conn.get()};
    QTemporaryDir dir;
    DialogFixture()
    {
        people->SetCaption(QStringLiteral("Люди"));
        name->SetCaption(QStringLiteral("Фамилия"));
        name->SetMaxSize(20);
        AddSome();
        // Tests count templates and pick them by combo index, so any left in the database under
        // this container name would shift their results. The commit ends the cleanup's transaction
        // before a test starts its own.
        execute(*conn, QStringLiteral("delete from export_templates where container_name = 'people'"));
        conn->Commit();
    }
    // Finds a column's current position by an exact match on its whole FieldNames, so "name" does
    // not match a combined "name;dept" column. Look the row up again after moves or deletions.
    // QListWidget::item(-1) is null, so a caller that chains on the result must pass a field that
    // is in the list.
    int Row(TfmExportContainer &dlg, const QString &AFieldName)
    {
        for (int i = 0; i < dlg.ColumnList()->count(); ++i)
            if (dlg.ColumnAt(i)->FieldNames == AFieldName)
                return i;
        return -1;
    }
};

// Reads the column names from a DBF header: bytes 8 and 9 hold the header length, and 32-byte
// field descriptors start at offset 32, each beginning with a zero-padded name. The strict
// comparison counts on the terminator byte after the last descriptor: two fields give 32 + 2 * 32
// + 1 = 97, so offsets 32 and 64 are read and 96 ends the loop.
QList<QByteArray> DbfFieldNames(const QByteArray &b)
{
    QList<QByteArray> out;
    const int headerLen = qFromLittleEndian<quint16>(b.constData() + 8);
    for (int at = 32; at + 32 < headerLen; at += 32)
        out << QByteArray(b.constData() + at);
    return out;
}

} // namespace

TEST(ExportDialog, ExportDialogShot)
{
    DialogFixture f;
    TfmExportContainer dlg(nullptr, f.people->Records(), QStringLiteral("Люди"), QString(), &f.store);
    dlg.show();
    SaveShot(&dlg, QStringLiteral("ExportDialogShot"));
    EXPECT_EQ(dlg.ColumnList()->count(), 5);
    // The list shows the caption set by the fixture, not the field name "name".
    EXPECT_EQ(dlg.ColumnList()->item(1)->text(), QStringLiteral("Фамилия"));
    EXPECT_EQ(dlg.ColumnList()->item(1)->checkState(), Qt::Checked) << "without a template every column is ticked";
    EXPECT_EQ(dlg.FileNameEdit()->text(), QStringLiteral("export.txt"));
    // Switching to format 1, DBF, must also replace the extension of the suggested file name.
    dlg.FormatCombo()->setCurrentIndex(1);
    EXPECT_EQ(dlg.FileNameEdit()->text(), QStringLiteral("export.dbf"));
}

TEST(ExportDialog, ASavedTemplateChoosesAndOrdersTheDbfColumns)
{
    DialogFixture f;
    const QString file = f.dir.filePath(QStringLiteral("people.dbf"));
    {
        // The inner scope destroys this dialog before the next one opens, so what the second
        // dialog shows can only have come through the store.
        TfmExportContainer dlg(nullptr, f.people->Records(), QString(), QString(), &f.store);
        dlg.NewTemplate(QStringLiteral("Фамилии"));
        EXPECT_EQ(dlg.TemplateCombo()->currentText(), QStringLiteral("Фамилии"));
        // A new template starts with nothing ticked, unlike the dialog without a template, so the
        // two ticks below are the whole selection.
        for (int i = 0; i < dlg.ColumnList()->count(); ++i)
            EXPECT_EQ(dlg.ColumnList()->item(i)->checkState(), Qt::Unchecked);
        dlg.ColumnList()->item(f.Row(dlg, QStringLiteral("name")))->setCheckState(Qt::Checked);
        dlg.ColumnList()->item(f.Row(dlg, QStringLiteral("amount")))->setCheckState(Qt::Checked);
        EXPECT_TRUE(dlg.TemplateModified());
        // amount goes before name.
        dlg.ColumnList()->setCurrentRow(f.Row(dlg, QStringLiteral("amount")));
        // The column is selected once and moved twice, so the current row has to follow it;
        // otherwise the second call would move a different column.
        dlg.MoveColumn(-1);
        dlg.MoveColumn(-1);
        dlg.SaveTemplate();
        EXPECT_FALSE(dlg.TemplateModified());
    }
    TfmExportContainer dlg(nullptr, f.people->Records(), QString(), QString(), &f.store);
    // Entry 0 stands for no template and entry 1 is the saved one. SelectTemplate(1) depends on
    // this count, hence the ASSERT.
    ASSERT_EQ(dlg.TemplateCombo()->count(), 2);
    dlg.SelectTemplate(1);
    QStringList ticked;
    for (int i = 0; i < dlg.ColumnList()->count(); ++i)
        if (dlg.ColumnList()->item(i)->checkState() == Qt::Checked)
            ticked << dlg.ColumnAt(i)->FieldNames;
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("amount"), QStringLiteral("name")}));
    dlg.FormatCombo()->setCurrentIndex(1);
    dlg.FileNameEdit()->setText(file);
    dlg.Export();
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    // The file keeps the template's order, amount before name, with the names in upper case.
    EXPECT_EQ(DbfFieldNames(bytes), (QList<QByteArray>{"AMOUNT", "NAME"}));
    // Bytes 4 to 7 of a DBF header hold the record count, little-endian.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), 4u);
    // The dialog is never shown in this test, so isVisible() would be false for the label whatever
    // its state; isVisibleTo() asks whether it would appear along with the dialog.
    EXPECT_TRUE(dlg.ProgressLabel()->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.ProgressLabel()->text(), QStringLiteral("4 записи"));

    // A deleted template takes its rows with it.
    const qint64 id = dlg.TemplateCombo()->itemData(1).toLongLong();
    dlg.DeleteCurrentTemplate();
    EXPECT_EQ(dlg.TemplateCombo()->count(), 1);
    EXPECT_EQ(f.conn->Select(QStringLiteral("select count(*) from export_template_fields where export_template_id = :1"),
                             QVariantList{id})
                  .toInt(),
              0);
}

TEST(ExportDialog, ExportNeedsAFileAndAColumn)
{
    DialogFixture f;
    TfmExportContainer dlg(nullptr, f.people->Records(), QString(), QString(), &f.store);
    // Runs the export and turns a refusal into its message, so an empty string means that the
    // export went through.
    auto message = [&] {
        try {
            dlg.Export();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    // A name made only of blanks counts as no name.
    dlg.FileNameEdit()->setText(QStringLiteral("  "));
    EXPECT_EQ(message(), QStringLiteral("Укажите имя файла"));
    dlg.FileNameEdit()->setText(f.dir.filePath(QStringLiteral("x.txt")));
    // Mode 0 unticks everything. The file name is already valid here, so the column check is the
    // one that answers.
    dlg.SelectAll(0);
    EXPECT_EQ(message(), QStringLiteral("Выберите поля"));
    // The refusal must come before the output file is created, or a failed export would leave an
    // empty file behind.
    EXPECT_FALSE(QFile::exists(f.dir.filePath(QStringLiteral("x.txt"))));
    dlg.SelectAll(2);
    dlg.TxtFieldNames()->setChecked(true);
    EXPECT_EQ(message(), QString());
    QFile out(f.dir.filePath(QStringLiteral("x.txt")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The heading uses the caption where the fixture set one, "Фамилия", and is written in the
    // ANSI code page, hence ToAnsi for the expected bytes.
    EXPECT_TRUE(out.readAll().startsWith("\"id\",\"" + ToAnsi(QStringLiteral("Фамилия")) + "\""));
}

TEST(ExportDialog, TemplatesCommitNothingOfAnOpenTransaction)
{
    DialogFixture f;
    f.conn->StartTransaction();
    // Matches no row and changes nothing; it just runs a statement of the caller's inside the
    // transaction before the store is used.
    execute(*f.conn, QStringLiteral("update export_templates set template_name = template_name where false"));
    const qint64 id = f.store.Create(QStringLiteral("В транзакции"), QStringLiteral("people"));
    f.store.Save(id, {{QStringLiteral("Имя"), QStringLiteral("name"), QString(), true, 1}});
    EXPECT_EQ(f.store.Fields(id).size(), 1);
    // If Create or Save committed on its own, the template would survive this rollback and the
    // next check would find it.
    f.conn->Rollback();
    EXPECT_TRUE(f.store.Templates(QStringLiteral("people")).isEmpty()) << "the owner's rollback takes the template back";
}

TEST(ExportDialog, OptionsAndTheLastColumnsStayWithTheCallersSection)
{
    DialogFixture f;
    QTemporaryDir home;
    bvxtest::UsePrivateHome(home);
    TGlobalConfig &cfg = CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"));
    // Two sections are registered so that settings written under one can be shown not to reach the
    // other.
    cfg.RegisterSection(QStringLiteral("people-export"), stMemory, {});
    cfg.RegisterSection(QStringLiteral("other"), stMemory, {});
    const QString file = f.dir.filePath(QStringLiteral("people.csv"));
    {
        TfmExportContainer dlg(nullptr, f.people->Records(), QString(), QStringLiteral("people-export"), &f.store);
        dlg.ReadSettings();
        dlg.SelectAll(0);
        dlg.ColumnList()->item(f.Row(dlg, QStringLiteral("amount")))->setCheckState(Qt::Checked);
        dlg.ColumnList()->item(f.Row(dlg, QStringLiteral("name")))->setCheckState(Qt::Checked);
        // Index 3 is the semicolon, as the exported line below shows. It differs from the default
        // index 2, so a restored or leaked setting can be told from an untouched one.
        dlg.DelimiterCombo()->setCurrentIndex(3);
        dlg.DbfOptimize()->setChecked(true);
        dlg.FileNameEdit()->setText(file);
        dlg.Export();
        dlg.WriteSettings();
    }
    // amount was ticked before name, yet name comes first: the stored order is that of the list,
    // not of the ticking.
    EXPECT_EQ(cfg.ReadString(QStringLiteral("people-export"), QStringLiteral("fields"), QString()),
              QStringLiteral("name,amount")) << "the exported columns in list order";
    EXPECT_EQ(cfg.ReadInteger(QStringLiteral("people-export"), QStringLiteral("txt-delim"), -1), 3);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        // The file begins directly with the first record, since field names were not asked for.
        // The number is quoted like the text.
        EXPECT_TRUE(out.readAll().startsWith("\"" + ToAnsi(QStringLiteral("Иванов")) + "\";\"100.5\"\r\n"));
    }
    // A new dialog of the same caller ticks those columns and takes the options back.
    TfmExportContainer again(nullptr, f.people->Records(), QString(), QStringLiteral("people-export"), &f.store);
    again.ReadSettings();
    QStringList ticked;
    for (int i = 0; i < again.ColumnList()->count(); ++i)
        if (again.ColumnList()->item(i)->checkState() == Qt::Checked)
            ticked << again.ColumnAt(i)->FieldNames;
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("name"), QStringLiteral("amount")}));
    EXPECT_EQ(again.DelimiterCombo()->currentIndex(), 3);
    EXPECT_TRUE(again.DbfOptimize()->isChecked());
    // Another caller's dialog, and one without a section, keep their own defaults.
    for (const QString &section : {QStringLiteral("other"), QString()}) {
        TfmExportContainer own(nullptr, f.people->Records(), QString(), section, &f.store);
        own.ReadSettings();
        EXPECT_EQ(own.DelimiterCombo()->currentIndex(), 2);
        EXPECT_FALSE(own.DbfOptimize()->isChecked());
        for (int i = 0; i < own.ColumnList()->count(); ++i)
            EXPECT_EQ(own.ColumnList()->item(i)->checkState(), Qt::Checked);
    }
    // Ends the life of the object behind cfg, so the reference must not be used after this.
    FreeGlobalConfig();
}

TEST(ExportDialog, TheContainersFileNameChoosesTheFormatByItsExactExtension)
{
    DialogFixture f;
    struct Case
    {
        const char *name;
        const char *shown;
        int format;
    };
    // Known extensions are matched with case: "calls.dbf" is kept and selects format 1, while
    // "CALLS.TXT" is not recognised, falls back to format 0 and gets ".txt" appended, giving
    // "CALLS.TXT.txt".
    for (const Case &c : {Case{"calls.dbf", "calls.dbf", 1}, Case{"calls.htm", "calls.htm", 2},
                          Case{"CALLS.TXT", "CALLS.TXT.txt", 0}, Case{"calls", "calls.txt", 0}}) {
        SCOPED_TRACE(c.name);
        // Set before the dialog is constructed, because the checks expect the name and format to
        // be in place right after construction.
        f.people->SetExportFileName(QString::fromLatin1(c.name));
        TfmExportContainer dlg(nullptr, f.people->Records(), QString(), QString(), &f.store);
        EXPECT_EQ(dlg.FileNameEdit()->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(dlg.FormatCombo()->currentIndex(), c.format);
    }
    f.people->SetExportFileName(QString());
}

TEST(ExportDialog, ATemplateColumnWhoseFieldIsGoneStaysAnUntickableError)
{
    DialogFixture f;
    const qint64 id = f.store.Create(QStringLiteral("Со старым полем"), QStringLiteral("people"));
    // One valid row and three broken ones: a field the container lacks, a format with %d, and a
    // format with two %s for a single field. All are stored as ticked, so the broken ones cannot
    // owe their unticked state to the template.
    f.store.Save(id, {{QStringLiteral("Фамилия"), QStringLiteral("name"), QString(), true, 1},
                      {QStringLiteral("Телефон"), QStringLiteral("phone"), QString(), true, 2},
                      {QString(), QStringLiteral("name;dept"), QStringLiteral("%s-%d"), true, 3},
                      {QString(), QStringLiteral("name"), QStringLiteral("%s/%s"), true, 4}});
    TfmExportContainer dlg(nullptr, f.people->Records(), QString(), QString(), &f.store);
    dlg.SelectTemplate(1);
    ASSERT_EQ(dlg.ColumnList()->count(), 4);
    EXPECT_EQ(dlg.ColumnList()->item(0)->text(), QStringLiteral("Фамилия"));
    EXPECT_EQ(dlg.ColumnList()->item(1)->text(), QStringLiteral("Ошибка: Телефон"));
    // With no caption to show, the error label is built from the format and the field names,
    // joined by a bar.
    EXPECT_EQ(dlg.ColumnList()->item(2)->text(), QStringLiteral("Ошибка: %s-%d|name;dept")) << "a directive other than %s";
    EXPECT_EQ(dlg.ColumnList()->item(3)->text(), QStringLiteral("Ошибка: %s/%s|name")) << "more %s than fields";
    EXPECT_EQ(dlg.ColumnList()->item(1)->toolTip(), QStringLiteral("Field \"people.phone\" not found"));
    EXPECT_EQ(dlg.ColumnList()->item(2)->toolTip(), QStringLiteral("Неверное число аргументов!"));
    EXPECT_EQ(dlg.ColumnList()->item(3)->toolTip(), QStringLiteral("Неверное число аргументов!"));
    EXPECT_TRUE(dlg.ColumnList()->item(0)->toolTip().isEmpty());
    // The modes are run in sequence and checked after each one, since a mode may act differently
    // on the state that the previous one left.
    for (int mode : {1, 2, 1}) {
        dlg.SelectAll(mode);
        for (int row = 1; row < 4; ++row)
            EXPECT_EQ(dlg.ColumnList()->item(row)->checkState(), Qt::Unchecked) << mode << ' ' << row;
    }
    // The tick is set from code and checked at once, so the dialog must take it back
    // synchronously, without waiting for the event loop.
    dlg.ColumnList()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(dlg.ColumnList()->item(1)->checkState(), Qt::Unchecked) << "nor by its own tick";
    dlg.FileNameEdit()->setText(f.dir.filePath(QStringLiteral("t.txt")));
    dlg.Export();
    QFile out(f.dir.filePath(QStringLiteral("t.txt")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readLine(), "\"" + ToAnsi(QStringLiteral("Иванов")) + "\"\r\n") << "only the valid column is written";
}

namespace {

int g_answer = IDCANCEL;
QStringList g_questions;
// Stands in for the message box: it records the question and returns the prepared answer, so no
// modal window blocks the test. Set g_answer before the action that asks, and clear g_questions
// when only the next question matters.
int Answer(TMessageBoxRequest &ARequest)
{
    g_questions << ARequest.Text;
    return g_answer;
}

// Types the text into the next modal input box and confirms it.
void TypeIntoNextInputBox(const QString &AText)
{
    // Call this just before the code that opens the box. The box blocks its caller, but its own
    // event loop runs the queued lambda, which finds the box as the active modal widget. The text
    // is captured by value because the lambda runs after this function has returned.
    QTimer::singleShot(0, [AText] {
        QWidget *box = QApplication::activeModalWidget();
        auto *dlg = qobject_cast<QDialog *>(box);
        if (!dlg)
            return;
        if (auto *edit = dlg->findChild<QLineEdit *>())
            edit->setText(AText);
        dlg->accept();
    });
}

} // namespace

TEST(ExportDialog, ClosingAChangedListAsksAndEachAnswerDoesWhatItSays)
{
    DialogFixture f;
    // The sink is global, so the previous one is kept and put back at the end of the test.
    const TMessageSink old = SetMessageSink(&Answer);
    struct Case
    {
        int answer;
        bool closes;
        bool stored;
    };
    // Cancel keeps the dialog open and stores nothing, No closes it without storing, and Yes
    // closes it and stores the template.
    for (const Case &c : {Case{IDCANCEL, false, false}, Case{IDNO, true, false}, Case{IDYES, true, true}}) {
        SCOPED_TRACE(c.answer);
        execute(*f.conn, QStringLiteral("delete from export_templates where container_name = 'people'"));
        f.conn->Commit();
        g_answer = c.answer;
        g_questions.clear();
        TfmExportContainer dlg(nullptr, f.people->Records(), QString(), QString(), &f.store);
        dlg.show();
        dlg.ColumnList()->item(f.Row(dlg, QStringLiteral("dept")))->setCheckState(Qt::Unchecked);
        ASSERT_TRUE(dlg.TemplateModified()) << "a tick changes the list also without a template";
        // No template is selected, so saving has to ask for a name. The typing must be queued
        // before close(), which does not return until that input box is done.
        if (c.answer == IDYES)
            TypeIntoNextInputBox(QStringLiteral("Без отдела"));
        dlg.close();
        // Comparing the whole list also proves that the question is asked exactly once.
        EXPECT_EQ(g_questions, QStringList{QStringLiteral("Сохранить сделанные в шаблоне изменения?")});
        EXPECT_EQ(dlg.isVisible(), !c.closes);
        const QList<TExportTemplate> stored = f.store.Templates(QStringLiteral("people"));
        ASSERT_EQ(stored.size(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(stored[0].Name, QStringLiteral("Без отдела"));
            QStringList ticked;
            for (const TExportTemplateField &row : f.store.Fields(stored[0].Id))
                if (row.Checked)
                    ticked << row.Fields;
            EXPECT_EQ(ticked, (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount"),
                                           QStringLiteral("born")}));
        }
    }
    // "Удалить поле" deletes on Yes only.
    TfmExportContainer dlg(nullptr, f.people->Records(), QString(), QString(), &f.store);
    QToolButton *remove = nullptr;
    // The button is found by its visible text, so changing that label breaks this lookup.
    for (QToolButton *b : dlg.findChildren<QToolButton *>())
        if (b->text() == QStringLiteral("Удалить поле"))
            remove = b;
    ASSERT_NE(remove, nullptr);
    dlg.ColumnList()->setCurrentRow(f.Row(dlg, QStringLiteral("dept")));
    g_answer = IDNO;
    remove->click();
    // The template saved in the last pass exists but is not selected, so the list starts with all
    // five columns and No leaves them there.
    EXPECT_EQ(dlg.ColumnList()->count(), 5);
    g_answer = IDYES;
    // Drops the question from the refused click, so that the comparison below covers the second
    // click alone.
    g_questions.clear();
    remove->click();
    EXPECT_EQ(g_questions, QStringList{QStringLiteral("Хотите удалить поле (dept)?")});
    EXPECT_EQ(dlg.ColumnList()->count(), 4);
    EXPECT_EQ(f.Row(dlg, QStringLiteral("dept")), -1);
    g_answer = IDNO;
    SetMessageSink(old);
}
