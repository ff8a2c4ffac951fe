// The import options with no stored row and after a save, the code import dialog with the demo
// file in its preview, and a demo price file's settings with a quick preset chosen; shots.
#include "imports/code_imports_screens.h"
#include "imports/combo_chooser.h"
#include "imports/import_templates_editor.h"
#include "imports/data/import_data.h"
#include "imports/price_imports_screens.h"

#include "client_search_fixture.h"
#include "operator_dm.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/actions.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "next_modal.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Runs on a connection of its own, opened for this one call, so it sees only what the code under
// test has committed. The result comes back as text, which is why numbers are compared with
// strings such as "65".
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// The string may hold several statements separated by semicolons, as SetUp does. The connection is
// separate from the data module's, so the windows under test see the change as committed data.
void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// The path is built from the source tree, not the working directory. The name goes through
// fromLatin1, so a demo file's name has to stay within Latin-1.
QString Demo(const char *AFile)
{
    return QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/db/demo/") + QString::fromLatin1(AFile);
}

// The column of a list by its caption.
int ColumnOf(QTreeWidget *ATree, const char *ACaption)
{
    // The first matching caption wins, so a caption used twice in one list would give the left
    // column.
    for (int c = 0; c < ATree->columnCount(); ++c)
        if (ATree->headerItem()->text(c) == QString::fromUtf8(ACaption))
            return c;
    // ADD_FAILURE marks the test as failed but lets it run on; an ASSERT_ macro can't be used here
    // because the function returns a value. The caller then reads column 0, so later mismatches in
    // the same test may only be consequences of this one.
    ADD_FAILURE() << ACaption;
    return 0;
}

// Each test gets a new fixture object with its own home directory, data module and connection,
// while the database is shared by all of them. SetUp therefore puts the rows the tests count into
// a known state, and a test removes the templates it stores.
class CodeImportsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but TearDown still runs, so TearDown has to
        // cope with a data module that was never created.
        ASSERT_TRUE(home.isValid());
        // Has to come before InitConfig, so that the configuration is not looked up in the real
        // home first.
        bvxtest::UsePrivateHome(home);
        // Some checks below read the line tables without naming a file, so lines left by an
        // earlier test would change their counts. Price files 9021 and 9022 are demo rows and
        // stay; two tests open 9021.
        Sql("delete from tariff_codes_files; delete from opc_files where opc_file_id not in (9021, 9022)");
        // Delete followed by insert leaves exactly one row with value 1 for the parameter, whether
        // or not it was there before.
        for (const char *p : {"use_import_tariff_codes", "use_import_opc"})
            Sql(std::string("delete from global_params where param_code = '") + p + "'; insert into global_params "
                "(param_code, value) values ('" + p + "', '1')");
        // The fixture owns the module; the global DM is a plain pointer to it for the code under
        // test, and TearDown has to clear it. The calls below go in order: configuration,
        // connection object, dictionary, then the actual connect.
        dm = std::make_unique<bvxtest::TOperatorDM<TDM>>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // The resets follow the parameter rows written above and the finished connect, so what is
        // read from here on comes from this test's database state.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        TbvxPermissions::Reset();
        // Message boxes are collected instead of shown, so no test blocks on one. The setter
        // returns the previous handler, kept for TearDown. The list and the answer are static and
        // shared by all tests, so both are set anew here.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = mrOk;
        // This copy lets a test replace the chooser without putting it back. The templates editor
        // and the values asker are not covered: a test that replaces those restores them itself.
        oldChooser = ImportFileChooser();
    }
    void TearDown() override
    {
        ImportFileChooser() = oldChooser;
        SetMessageBoxHandler(oldHandler);
        // Windows that a failed or finished test left open are closed while the connection still
        // exists, and their pending events are handled before the module goes away.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QApplication::processEvents();
        // The module is empty when SetUp stopped at its first assertion. Otherwise dictionary and
        // connection are released before the object that holds them.
        if (dm) {
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        DM = nullptr;
        FreeGlobalConfig();
    }
    // The texts collected since SetUp or since the last clear of the list, oldest first. Besides
    // being checked, they are added to failure output to show why an import or a change was
    // refused.
    QStringList Messages() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l;
    }

    // Declared first and so destroyed last, after the other members; the directory is removed with
    // it.
    QTemporaryDir home;
    std::unique_ptr<bvxtest::TOperatorDM<TDM>> dm;
    TMessageBoxHandler oldHandler;
    std::function<QString(QWidget *, const QString &)> oldChooser;
};

} // namespace

TEST_F(CodeImportsUi, ImportOptionsAndDialogsShot)
{
    // Removes the stored row so that the dialog has to fall back on its built-in defaults.
    Sql("delete from import_tariffs_codes_options");
    {
        TfrmImportTariffsCodesOptions d;
        d.show();
        QApplication::processEvents();
        // Without a stored row only the replacement is on.
        for (int bit = 0; bit < TCodeImports::OptionCount; ++bit)
            EXPECT_EQ(d.Boxes[bit]->isChecked(), bit == 0) << bit;
        d.Boxes[TCodeImports::ioKeepCodeName]->setChecked(true);
        bvxtest::SaveShot(&d, QStringLiteral("imports_tariff_codes_options"));
        d.pcOptions->setCurrentIndex(2);
        QApplication::processEvents();
        bvxtest::SaveShot(&d, QStringLiteral("imports_tariff_codes_options_codes"));
        // Accepting is what stores the options; the query after the block finds the row on another
        // connection.
        d.done(QDialog::Accepted);
    }
    // The boxes are stored as one bit mask: 65 is 1 + 64, the default bit 0 and bit 6 for the box
    // ticked above.
    EXPECT_EQ(Q("select import_options from import_tariffs_codes_options"), "65");

    ImportFileChooser() = [](QWidget *, const QString &) { return Demo("agent_codes_2026-12.csv"); };
    {
        TfrmImportTariffCodes d;
        d.show();
        // The click asks the replaced chooser for a file, so no file dialog opens, and the chosen
        // file is read into the preview.
        d.btnSelectFile->click();
        QApplication::processEvents();
        // The preview names the target fields as a user knows them.
        EXPECT_EQ(d.tvPreview->headerItem()->text(2), QStringLiteral("Имя род. кода направления"));
        // The hint on how to write a hierarchy sits in the tooltip; the caption stays short.
        EXPECT_EQ(d.tvPreview->headerItem()->toolTip(2), QStringLiteral("возможна иерархия имени (через \\)"));
        bvxtest::SaveShot(&d, QStringLiteral("imports_tariff_codes_dialog"));
    }
    // A price file's processing settings: preset 1 matches what the boxes say.
    const auto demo = TPriceImports::Files(CurrentDBConnection(), {}, {}, {}, 0, 0, 9021);
    // Fatal because demo[0] is used next. The last argument above narrows the list to the one demo
    // file that SetUp keeps.
    ASSERT_EQ(demo.size(), 1);
    TfrmOPCFile card(demo[0]);
    card.show();
    QApplication::processEvents();
    EXPECT_FALSE(card.ReadOnly());
    EXPECT_TRUE(card.Boxes[QStringLiteral("PC")]->isChecked());
    EXPECT_TRUE(card.chkTariffs->isChecked());
    // Setting the index from code does not emit activated, which Qt sends only on a user's choice,
    // so the signal is emitted by hand to apply the preset.
    card.cmbQuick->setCurrentIndex(0);
    emit card.cmbQuick->activated(0);
    QApplication::processEvents();
    // Compared as one string, so the order of the options counts as well as their presence.
    EXPECT_EQ(card.Options().ProcessOptions, QStringLiteral("PC,ZG,Z,ZPC,TPG,TP"));
    bvxtest::SaveShot(&card, QStringLiteral("imports_opc_file_options"));
}

// "Шаблоны..." of the code import opens the engine's window over the kind's lines with the
// dialog's file and template; a mapping changed there and stored under a new name keeps the
// template's own keys, leaves the template it came from as it was, and the dialog then reads
// its file by it, "SQL:" formats computed in the database.
TEST_F(CodeImportsUi, TheTemplatesWindowMapsTheFileAndTheImportReadsByIt)
{
    const QString file = Demo("agent_codes_2026-12.csv");
    ImportFileChooser() = [file](QWidget *, const QString &) { return file; };
    const QString name = QStringLiteral("Коды агента, зона по направлению");
    // Plain auto makes a copy. A reference would follow the replacement below, and putting it back
    // at the end would change nothing.
    const auto oldEditor = ImportTemplatesEditor();
    QString seenTable, seenFile, seenTemplate;
    // Stands in for opening the window modally: it builds the real window, drives it and closes it
    // within the call. Returning true tells the dialog to take the name left in ATemplate. What
    // the dialog passed in is noted in locals and checked after the click.
    ImportTemplatesEditor() = [&](QWidget *AParent, const TImportTemplateTarget &ATarget, QString &ATemplate) {
        seenTable = ATarget.TableName;
        seenFile = ATarget.FileName;
        seenTemplate = ATarget.Template;
        TfrmImportTemplates e(AParent, ATarget);
        e.show();
        QApplication::processEvents();
        EXPECT_EQ(e.Template(), QStringLiteral("Коды агента (CSV)"));
        // One mapping row per field of the kind's lines, the file's columns offered by name.
        EXPECT_EQ(e.frameFields->rowCount(), TCodeImports::LineColumns(TCodeImportKind::Codes).size());
        EXPECT_TRUE(e.FileFields().contains(QStringLiteral("Направление")));
        int zone = -1;
        // The row is found by the field name kept in the user data, so neither the caption nor the
        // order of rows matters.
        for (int i = 0; i < e.frameFields->rowCount(); ++i)
            if (e.frameFields->item(i, TfrmImportData::colField)->data(Qt::UserRole).toString() == u"zone")
                zone = i;
        // ASSERT_GE needs a function returning void and this lambda returns bool, so the check is
        // followed by a plain return. Without it, item(-1, ...) would give a null pointer.
        EXPECT_GE(zone, 0);
        if (zone < 0)
            return false;
        // Shows that the template's own mapping is loaded before it is changed, so the new value
        // read later can only come from the edit.
        EXPECT_EQ(e.frameFields->item(zone, TfrmImportData::colFileField)->text(), QStringLiteral("Зона"));
        e.frameFields->item(zone, TfrmImportData::colFileField)->setText(QStringLiteral("Направление"));
        // The percent sign marks where the field's value goes. The prefix is typed in lower case
        // here, so the check also covers that spelling.
        e.frameFields->item(zone, TfrmImportData::colFormat)->setText(QStringLiteral("sql:upper(%)"));
        e.PageControl->setCurrentIndex(1);
        QApplication::processEvents();
        bvxtest::SaveShot(&e, QStringLiteral("imports_templates_mapping"));
        // Saving under a new name makes it the window's current template, and that name is what
        // Template() hands to the dialog below.
        e.SaveTemplate(name);
        e.done(QDialog::Accepted);
        EXPECT_EQ(e.result(), QDialog::Accepted);
        ATemplate = e.Template();
        return true;
    };
    {
        TfrmImportTariffCodes d;
        d.show();
        d.btnSelectFile->click();
        // The template is picked by its name after the file is loaded, so the window opened next
        // gets both of them.
        d.cmbTemplate->setCurrentIndex(d.cmbTemplate->findText(QStringLiteral("Коды агента (CSV)")));
        QApplication::processEvents();
        // Runs the replacement editor above from start to end before the click returns, so the
        // noted values can be checked at once.
        d.btnTemplates->click();
        QApplication::processEvents();
        EXPECT_EQ(seenTable, QStringLiteral("tariff_codes_file_lines"));
        EXPECT_EQ(seenFile, file);
        EXPECT_EQ(seenTemplate, QStringLiteral("Коды агента (CSV)"));
        EXPECT_EQ(d.cmbTemplate->currentText(), name);
        const int zone = ColumnOf(d.tvPreview, "Зона");
        // Fatal because the item with index 3 is read next.
        ASSERT_GE(d.tvPreview->topLevelItemCount(), 4);
        // The value is upper-cased and comes from the direction column, not the zone column, which
        // proves that both the new mapping and the database format were applied.
        EXPECT_EQ(d.tvPreview->topLevelItem(3)->text(zone), QStringLiteral("МОБИЛЬНЫЕ МТС"));
        EXPECT_EQ(d.tvPreview->topLevelItem(0)->text(zone), QStringLiteral("МОСКВА"));
    }
    // TearDown does not restore this hook, and the replacement refers to locals of this test, so
    // it must not outlive it.
    ImportTemplatesEditor() = oldEditor;
    const std::string n = name.toStdString();
    // The engine's keys written anew, the import's own kept; the first template untouched.
    EXPECT_EQ(Q("select replace(options, chr(7), '|') from import_templates where template_name = '" + n + "'"),
              "file_format=txtcsv|charset=utf-8|field_separator=;|header_in_line=1|skip_first_lines=1|skip_count=1|"
              "skip_last_lines=0|skip_count2=0|skip_comments=0|comment_chars=#|sheet_set=0|sheet_val=1|import_kind=0|");
    EXPECT_EQ(Q("select f.file_field || '|' || f.format from import_template_fields f join import_templates t using "
                "(import_template_id) where t.template_name = '" + n + "' and f.field_name = 'zone'"),
              "Направление|sql:upper(%)");
    // Template 3 is the one the new template was made from. Its zone must still come from the zone
    // column with no format; null and empty count as the same here.
    EXPECT_EQ(Q("select f.file_field || '|' || coalesce(f.format, '') from import_template_fields f where "
                "f.import_template_id = 3 and f.field_name = 'zone'"),
              "Зона|");
    // SetUp does not clear the templates, so this one would show up in the lists of later tests.
    Sql("delete from import_templates where template_name = '" + n + "'");
}

// A template's checked field that the file does not feed is asked once when the file is read and
// goes into every line; refused, the lines go without it.
TEST_F(CodeImportsUi, AFieldTheFileDoesNotFeedIsAskedAndGoesIntoEveryLine)
{
    TImportReadOptions o;
    o.Format = TFileFormat::ffTXTCSV;
    o.Charset = TFileCharset::fcUTF8;
    o.HeaderInLine = 1;
    o.SkipFirst = 1;
    TImportTemplate t;
    t.Name = QStringLiteral("Коды без даты");
    // Goes through the same conversion from read options to stored text as real templates do, so
    // the test does not spell out the keys.
    t.Options = FormatTemplateOptions(TemplateFromReadOptions(o));
    // All three fields are checked, but date_on names no file column. That combination is what
    // makes the reader ask for a value.
    t.Fields = {{QStringLiteral("zone"), QStringLiteral("Зона"), {}, {}, true, 0, 0},
                {QStringLiteral("new_codes"), QStringLiteral("Коды"), {}, {}, true, 0, 0},
                {QStringLiteral("date_on"), {}, {}, {}, true, 0, 0}};
    TImportData::SaveTemplate(CurrentDBConnection(), QStringLiteral("tariff_codes_file_lines"), t);
    ImportFileChooser() = [](QWidget *, const QString &) { return Demo("agent_codes_2026-12.csv"); };
    const auto oldAsker = TemplateValuesAsker();
    QStringList asked;
    bool give = true;
    // The value is filled in even when the answer will be a refusal, so the second half proves
    // that a refused value is dropped and not merely missing.
    TemplateValuesAsker() = [&](QWidget *, const QList<TImportColumn> &, const QStringList &AFields, QVariantMap &AValues) {
        asked << AFields;
        AValues.insert(QStringLiteral("date_on"), QStringLiteral("15.12.2026"));
        return give;
    };
    TfrmImportTariffCodes d;
    d.show();
    // The template is chosen before the file, so the file is read once and by this template. The
    // other order could read it more than once and upset the count of questions.
    d.cmbTemplate->setCurrentIndex(d.cmbTemplate->findText(t.Name));
    d.btnSelectFile->click();
    QApplication::processEvents();
    // One entry for the whole file: the question is put per read, not for each of the eight lines,
    // and fed fields are not asked for.
    EXPECT_EQ(asked, QStringList{QStringLiteral("date_on")});
    const int date = ColumnOf(d.tvPreview, "Дата начала"), zone = ColumnOf(d.tvPreview, "Зона");
    // Fatal because the loop below reads all eight items.
    ASSERT_EQ(d.tvPreview->topLevelItemCount(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d.tvPreview->topLevelItem(i)->text(date), QStringLiteral("15.12.2026")) << i;
    EXPECT_EQ(d.tvPreview->topLevelItem(0)->text(zone), QStringLiteral("Москва"));
    give = false;
    // Reads the same file again, this time with the question refused.
    d.LoadFile(Demo("agent_codes_2026-12.csv"));
    // The second read asked again, so the earlier answer is not carried over; the date is then
    // empty although the asker filled one in.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(d.tvPreview->topLevelItem(0)->text(date), QString());
    // The replacement refers to asked and give, which end with this test, and TearDown leaves this
    // hook alone.
    TemplateValuesAsker() = oldAsker;
    Sql("delete from import_templates where template_name = 'Коды без даты'");
}

// The installation's usual scheme is offered first; the kind, the scheme and plan typed as new
// and the two boxes come back after OK, not after Cancel; a template that names the other kind
// brings that kind and its templates.
TEST_F(CodeImportsUi, TheDialogKeepsItsChoicesAtOkAndATemplateBringsItsKind)
{
    // With a single scheme the check for the usual one being offered first would pass whatever the
    // dialog did.
    ASSERT_GT(CurrentDBConnection()->Select(QStringLiteral("select count(*) from zone_groups"), QVariantList{}).toLongLong(), 1);
    // Takes the scheme that is last by name, so an alphabetical list would not put it first by
    // chance. The id settles equal names.
    const QString usual = CurrentDBConnection()
                              ->Select(QStringLiteral("select name from zone_groups order by name desc, zone_group_id desc limit 1"),
                                       QVariantList{})
                              .toString();
    // Written before any dialog is built, since the first one is checked straight after
    // construction without being shown.
    GlobalConfig()->WriteString(QStringLiteral("frmImportTariffCodes"), QStringLiteral("default_zone_group"), usual);
    {
        TfrmImportTariffCodes d;
        EXPECT_EQ(d.ImportKind(), TCodeImportKind::Codes);
        EXPECT_FALSE(d.sbNewZoneGroup->isChecked());
        EXPECT_EQ(d.cbZoneGroup->currentText(), usual) << "the installation's usual scheme first";
        // Everything set here differs from the defaults checked above or left unticked below, so a
        // value that comes back can only have been stored.
        d.SetImportKind(TCodeImportKind::Tariffs);
        d.chkAutoProcess->setChecked(true);
        d.sbNewZoneGroup->setChecked(true);
        d.cbZoneGroup->setEditText(QStringLiteral("Схема 2027"));
        d.done(QDialog::Accepted);
    }
    {
        TfrmImportTariffCodes d;
        EXPECT_EQ(d.ImportKind(), TCodeImportKind::Tariffs);
        EXPECT_TRUE(d.chkAutoProcess->isChecked());
        // This box and the one for a new plan were not touched, so they must come back unticked:
        // each choice is stored separately.
        EXPECT_FALSE(d.chkGoToFile->isChecked());
        EXPECT_TRUE(d.sbNewZoneGroup->isChecked());
        EXPECT_EQ(d.cbZoneGroup->currentText(), QStringLiteral("Схема 2027"));
        EXPECT_FALSE(d.sbNewTariffPlan->isChecked());
        // Changes the kind and then cancels; the third dialog proves that this change was not
        // stored.
        d.SetImportKind(TCodeImportKind::Codes);
        d.done(QDialog::Rejected);
    }
    TImportTemplate t;
    t.Name = QStringLiteral("Тарифы агента (лист 2)");
    // The key import_kind with value 1 stands for the tariffs kind, as the check after choosing
    // the template shows.
    t.Options = FormatTemplateOptions({{QStringLiteral("file_format"), QStringLiteral("xls")},
                                       {QStringLiteral("import_kind"), QStringLiteral("1")}});
    t.Fields = {{QStringLiteral("zone"), QStringLiteral("Зона"), {}, {}, true, 0, 0}};
    // Saved for both line tables: the first copy lets it be chosen while the kind is codes, the
    // second lets it be found again once the list has changed to the tariffs kind.
    TImportData::SaveTemplate(CurrentDBConnection(), QStringLiteral("tariff_codes_file_lines"), t);
    TImportData::SaveTemplate(CurrentDBConnection(), QStringLiteral("tariffs_file_lines"), t);
    {
        TfrmImportTariffCodes d;
        ASSERT_EQ(d.ImportKind(), TCodeImportKind::Tariffs) << "Cancel keeps the stored kind";
        // Starts from the opposite kind; otherwise the switch made by the template could not be
        // seen.
        d.SetImportKind(TCodeImportKind::Codes);
        d.cmbTemplate->setCurrentIndex(d.cmbTemplate->findText(t.Name));
        EXPECT_EQ(d.ImportKind(), TCodeImportKind::Tariffs);
        // Changing the kind brings another list of templates, and the chosen name has to stay
        // selected in it.
        EXPECT_EQ(d.cmbTemplate->currentText(), t.Name);
        // No file is loaded, so only the header is there to check. Currency is the fifth column,
        // index 4 counted from zero.
        EXPECT_EQ(ColumnOf(d.tvPreview, "Валюта"), 4) << "the preview shows the tariff lines";
    }
    // Both copies share the name, so one delete removes them.
    Sql("delete from import_templates where template_name = 'Тарифы агента (лист 2)'");
}

// Gives the dialog a plan in both ways, an existing one chosen and the new-plan box ticked, then
// clears it with one button and imports. The stored file must have neither a plan id nor a plan
// name.
TEST_F(CodeImportsUi, AFileUnboundFromItsTariffPlanIsImportedWithoutOne)
{
    ImportFileChooser() = [](QWidget *, const QString &) { return Demo("agent_codes_2026-12.csv"); };
    TfrmImportTariffCodes d;
    d.show();
    d.btnSelectFile->click();
    QApplication::processEvents();
    // Entry 0 is the empty choice, so at least one more is needed for a real plan to be selected
    // by index 1.
    ASSERT_GT(d.cbTariffPlan->count(), 1);
    d.cbTariffPlan->setCurrentIndex(1);
    d.sbNewTariffPlan->setChecked(true);
    d.sbClearTariffPlan->click();
    EXPECT_FALSE(d.sbNewTariffPlan->isChecked());
    // The empty choice reads as 0, which the import has to store as null and not as a plan with id
    // 0.
    EXPECT_EQ(d.cbTariffPlan->currentData().toLongLong(), 0);
    ASSERT_TRUE(d.RunImport()) << Messages().join(u'|').toStdString();
    // A null id is printed as the word null so that it can't be mistaken for a zero; for the name,
    // null and empty are treated alike.
    EXPECT_EQ(Q("select coalesce(tariff_plan_id::text, 'null') || '|' || coalesce(tariff_plan, '') from tariff_codes_files "
                "where tariff_codes_file_id = " + std::to_string(d.FileId())),
              "null|");
}

// Imports three tariff lines and one code line into one file, then runs the group change on each
// list through its real modal dialog. The checks compare the database, the list and the reported
// count.
TEST_F(CodeImportsUi, AGroupChangeSetsTheTickedFieldsOnTheSelectedLinesAndCountsTheChangedOnes)
{
    TbuDBConnection *db = CurrentDBConnection();
    const auto line = [](const char *AZone, const char *ATariff, const char *ACurrency) {
        return QVariantMap{{QStringLiteral("date_on"), QDate(2026, 12, 1)}, {QStringLiteral("zone"), QString::fromUtf8(AZone)},
                           {QStringLiteral("phone_code"), QString::fromUtf8(AZone)},
                           {QStringLiteral("tariff"), QString::fromLatin1(ATariff)},
                           {QStringLiteral("currency"), QString::fromLatin1(ACurrency)},
                           {QStringLiteral("time_start"), QStringLiteral("0800")}};
    };
    // Scheme and plan are given by name with id 0. The second line already has the price and
    // currency the change will set, so it is the one that must not be counted.
    const qint64 file = TCodeImports::ImportFile(db, TCodeImportKind::Tariffs, QStringLiteral("tariffs.csv"),
                                                 QDateTime(QDate(2026, 12, 1), QTime(9, 0)), 0, QStringLiteral("Схема"), 0,
                                                 QStringLiteral("План"),
                                                 {line("Москва", "1.5", "USD"), line("Тула", "1.2345", "RUB"),
                                                  line("Тверь", "2", "USD")})
                            .FileId;
    // The same name, time, scheme and plan put these code lines into the file made above, so its
    // id is not needed; the frame later shows both kinds under the first id.
    TCodeImports::ImportFile(db, TCodeImportKind::Codes, QStringLiteral("tariffs.csv"), QDateTime(QDate(2026, 12, 1), QTime(9, 0)),
                             0, QStringLiteral("Схема"), 0, QStringLiteral("План"),
                             {QVariantMap{{QStringLiteral("zone"), QStringLiteral("Москва")},
                                          {QStringLiteral("new_codes"), QStringLiteral("7495")},
                                          {QStringLiteral("old_codes"), QStringLiteral("7095")}}});
    TframeTariffCodesFiles frame;
    frame.resize(1100, 600);
    frame.show();
    frame.Reload();
    ASSERT_TRUE(frame.GoToFile(file));
    frame.pcLines->setCurrentIndex(1);
    ASSERT_EQ(frame.tvTariffLines->topLevelItemCount(), 3);
    frame.tvTariffLines->selectAll();

    // A time outside hhmm keeps the dialog open and writes nothing; then price and currency go
    // to all three lines, exactly, and the line that had them already is not counted.
    bvxtest::OnNextModal<TfrmTariffCodesLinesOperParams>(true, [](TfrmTariffCodesLinesOperParams *d) {
        EXPECT_FALSE(d->pnlCodes->isVisibleTo(d));
        EXPECT_TRUE(d->pnlTariffs->isVisibleTo(d));
        // Ticking a box is what marks a field for change, so an untouched field can't overwrite
        // the lines by accident.
        EXPECT_FALSE(d->edTariff->isEnabled()) << "an edit waits for its box";
        d->chbTariff->setChecked(true);
        d->edTariff->setValue(1.2345);
        d->chbCurrency->setChecked(true);
        d->edCurrency->setText(QStringLiteral("RUB"));
        d->TntCheckBox2->setChecked(true);
        // Out of range in both parts: hours end at 23 and minutes at 59.
        d->edTimeStart->setText(QStringLiteral("2460"));
        d->btnOk->click();
        EXPECT_TRUE(d->isVisible());
        // Read on another connection while the dialog is open. Only the second line had this
        // currency from the import; a partial write would give 3.
        EXPECT_EQ(Q("select count(*) from tariffs_file_lines where currency = 'RUB'"), "1");
        // Takes the bad time out again, so the dialog can be accepted when this function returns
        // and the lines keep their 0800.
        d->TntCheckBox2->setChecked(false);
        bvxtest::SaveShot(d, QStringLiteral("imports_tariff_lines_group_change"));
    });
    // Blocks until the dialog closes, so the function that handles the dialog has to be registered
    // before this call.
    frame.GroupChangeLines();
    EXPECT_TRUE(Messages().contains(QStringLiteral("Изменено 2 из 3 строк."))) << Messages().join(u'|').toStdString();
    // Sorting by line_id inside the aggregate fixes the order. The text form shows that the price
    // is stored as exactly 1.2345, without a rounding tail.
    EXPECT_EQ(Q("select string_agg(zone || ' ' || tariff || ' ' || currency || ' ' || time_start, ', ' order by line_id) "
                "from tariffs_file_lines"),
              "Москва 1.2345 RUB 0800, Тула 1.2345 RUB 0800, Тверь 1.2345 RUB 0800");
    EXPECT_EQ(frame.tvTariffLines->topLevelItem(2)->text(4), QStringLiteral("1.2345")) << "the list shows the committed lines";

    // On the code lines an emptied field is cleared; the tariff fields are not offered.
    frame.pcLines->setCurrentIndex(0);
    ASSERT_EQ(frame.tvCodeLines->topLevelItemCount(), 1);
    frame.tvCodeLines->setCurrentItem(frame.tvCodeLines->topLevelItem(0));
    // Drops the message of the first change, so the count checked below can only come from this
    // one.
    bvxtest::Boxes::seen.clear();
    bvxtest::OnNextModal<TfrmTariffCodesLinesOperParams>(true, [](TfrmTariffCodesLinesOperParams *d) {
        EXPECT_FALSE(d->pnlTariffs->isVisibleTo(d));
        // Ticked with its edit left empty: that means clear the field, unlike an unticked box,
        // which leaves it alone.
        d->chbOldCodes->setChecked(true);
        d->chbNewCodes->setChecked(true);
        d->edNewCodes->setPlainText(QStringLiteral("7495, 7499"));
    });
    frame.GroupChangeLines();
    // With every selected line changed the message gives just one number, without the "из" part.
    EXPECT_TRUE(Messages().contains(QStringLiteral("Изменено 1 строк."))) << Messages().join(u'|').toStdString();
    // The word null appears only for a real SQL null, so a cleared field must not be stored as an
    // empty string.
    EXPECT_EQ(Q("select new_codes || '|' || coalesce(old_codes, 'null') from tariff_codes_file_lines"), "7495, 7499|null");
}

// Follows one code line and one tariff line of the same file through processing: parent names and
// codes show as imported, and the user and moment columns go from empty to filled.
TEST_F(CodeImportsUi, TheLinesNameTheirParentCodeAndWhoProcessedThem)
{
    TbuDBConnection *db = CurrentDBConnection();
    // Shared by both imports, because the file's time has to match for the tariff line to join the
    // code line's file.
    const QDateTime age(QDate(2026, 12, 1), QTime(9, 0));
    const qint64 file =
        TCodeImports::ImportFile(db, TCodeImportKind::Codes, QStringLiteral("parents.csv"), age, 0, QStringLiteral("Схема P"), 0,
                                 QString(),
                                 {QVariantMap{{QStringLiteral("date_on"), QDate(2026, 12, 1)},
                                              {QStringLiteral("zone"), QStringLiteral("Москва")},
                                              {QStringLiteral("phone_code"), QStringLiteral("Москва")},
                                              {QStringLiteral("par_phone_code_name"), QStringLiteral("Россия\\Центр")},
                                              {QStringLiteral("par_phone_code"), QStringLiteral("7\\749")},
                                              {QStringLiteral("new_codes"), QStringLiteral("7495")}}})
            .FileId;
    TCodeImports::ImportFile(db, TCodeImportKind::Tariffs, QStringLiteral("parents.csv"), age, 0, QStringLiteral("Схема P"), 0,
                             QString(),
                             {QVariantMap{{QStringLiteral("date_on"), QDate(2026, 12, 1)},
                                          {QStringLiteral("zone"), QStringLiteral("Москва")},
                                          {QStringLiteral("phone_code"), QStringLiteral("Москва")},
                                          {QStringLiteral("tariff"), QStringLiteral("1.25")},
                                          {QStringLiteral("currency"), QStringLiteral("RUB")}}});
    // Builds the name as last name, space, first name; trim removes the space left when there is
    // no first name.
    const std::string me = Q("select trim(last_name || ' ' || coalesce(first_name, '')) from personal "
                             "where user_login = 'IVANOV'");
    // An empty name would equal the empty cell of an unprocessed line and make the later check
    // worthless.
    ASSERT_FALSE(me.empty());

    TframeTariffCodesFiles frame;
    frame.resize(1300, 600);
    frame.show();
    frame.Reload();
    ASSERT_TRUE(frame.GoToFile(file));
    // The scheme as the import gave it waits behind the header's menu.
    const int given = TframeTariffCodesFiles::kColGivenZoneGroup;
    EXPECT_TRUE(frame.tvFiles->isColumnHidden(given));
    EXPECT_EQ(frame.tvFiles->headerItem()->text(given), QStringLiteral("Схема зон при импорте"));
    EXPECT_EQ(frame.tvFiles->headerItem()->toolTip(given + 1), QStringLiteral("Тарифный план заданный при импорте"));
    // The header's actions stand in column order, so the column number also picks its menu entry;
    // ticking it shows the column.
    frame.tvFiles->header()->actions().at(given)->setChecked(true);
    EXPECT_FALSE(frame.tvFiles->isColumnHidden(given));
    EXPECT_EQ(frame.tvFiles->currentItem()->text(given), QStringLiteral("Схема P"));
    ASSERT_EQ(frame.tvCodeLines->topLevelItemCount(), 1);
    // Before processing: what the file gave, nobody has touched the line.
    QTreeWidgetItem *code = frame.tvCodeLines->topLevelItem(0);
    EXPECT_EQ(code->text(ColumnOf(frame.tvCodeLines, "Имя род. кода направления")), QStringLiteral("Россия\\Центр"));
    EXPECT_EQ(code->text(ColumnOf(frame.tvCodeLines, "Код род. направления")), QStringLiteral("7\\749"));
    EXPECT_EQ(code->text(ColumnOf(frame.tvCodeLines, "Пользователь, обработавший строку")), QString());
    EXPECT_EQ(code->text(ColumnOf(frame.tvCodeLines, "Дата обработки")), QString());

    // After processing both kinds of line carry the processing user and moment.
    frame.ProcessFile();
    // The file is selected again after processing, and the line items are fetched anew below; the
    // pointer taken before may belong to a rebuilt list.
    ASSERT_TRUE(frame.GoToFile(file));
    // Formatted by the database just as the list shows it. The moment comes from the code line
    // only, so the tariff line has to carry the same second.
    const std::string when = Q("select to_char(process_dt, 'DD.MM.YYYY HH24:MI:SS') from tariff_codes_file_lines");
    ASSERT_FALSE(when.empty()) << Messages().join(u'|').toStdString();
    for (QTreeWidget *tree : {frame.tvCodeLines, frame.tvTariffLines}) {
        // Adds the list's name to any failure, as both lists go through the same checks.
        SCOPED_TRACE(tree->objectName().toStdString());
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *line = tree->topLevelItem(0);
        EXPECT_EQ(line->text(ColumnOf(tree, "Пользователь, обработавший строку")).toStdString(), me);
        EXPECT_EQ(line->text(ColumnOf(tree, "Дата обработки")).toStdString(), when);
    }
    frame.pcLines->setCurrentIndex(0);
    bvxtest::SaveShot(&frame, QStringLiteral("imports_tariff_codes_lines_processed"));
}

// Opens the chooser twice from the price import dialog: once accepted with a filter that leaves
// two names, once cancelled with a filter that leaves none. The operator's code in the combo's
// data is checked after each.
TEST_F(CodeImportsUi, TheOperatorOfAPriceFileIsChosenFromAListNarrowedByTypedText)
{
    TfrmImportOPC d;
    d.show();
    QApplication::processEvents();
    ASSERT_GT(d.cmbOperators->findData(QStringLiteral("MGRT")), -1);
    EXPECT_EQ(d.btnChooseOperator->toolTip(), QStringLiteral("Выбрать оператора"));
    // Any part of the name in any letter case narrows the list; OK takes the first that shows.
    bvxtest::OnNextModal<TfrmChooseComboItem>(true, [](TfrmChooseComboItem *c) {
        c->edFilter->setText(QStringLiteral("ростел"));
        QStringList shown;
        for (int i = 0; i < c->lbItems->count(); ++i)
            if (!c->lbItems->item(i)->isHidden())
                shown << c->lbItems->item(i)->text();
        // The outer parentheses are needed: the preprocessor would otherwise split the macro's
        // arguments at the comma inside the braces.
        EXPECT_EQ(shown, (QStringList{QStringLiteral("Ростелеком"), QStringLiteral("Ростелеком (выгрузка абонентов)")}));
        bvxtest::SaveShot(c, QStringLiteral("imports_choose_operator"));
    });
    d.btnChooseOperator->click();
    EXPECT_EQ(d.cmbOperators->currentData().toString(), QStringLiteral("MGRT"));
    // A text nothing matches leaves OK disabled; Cancel keeps the operator.
    bvxtest::OnNextModal<TfrmChooseComboItem>(false, [](TfrmChooseComboItem *c) {
        c->edFilter->setText(QStringLiteral("нет такого"));
        // -1 means that no row is showing, and OK is disabled in that state, so no choice can be
        // taken from a hidden row.
        EXPECT_EQ(c->ChosenIndex(), -1);
        EXPECT_FALSE(c->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
    });
    d.btnChooseOperator->click();
    EXPECT_EQ(d.cmbOperators->currentData().toString(), QStringLiteral("MGRT"));
}

// Writes the values that processing would leave straight into the demo file and its first line, so
// the list's columns are checked without running the processing.
TEST_F(CodeImportsUi, APriceFileListShowsItsPrefixesAndWhatProcessingLeft)
{
    // Only the line with the lowest number gets a message and a flag, so the next line can show
    // that they are not repeated over the whole list.
    Sql("update opc_files set pc_del_prefix = '8', pc_prefix = '7', process_msg = 'Обработано с замечаниями', "
        "process_flags = 'R' where opc_file_id = 9021; "
        "update opc_file_lines set process_msg = 'Код занят', process_flags = 'D' where opc_file_id = 9021 "
        "and file_line_no = (select min(file_line_no) from opc_file_lines where opc_file_id = 9021)");
    TframeImportOPCFiles frame;
    frame.resize(1300, 600);
    frame.show();
    // The period has to cover the demo file, or it would not be in the list to go to.
    frame.edFrom->setDate(QDate(2026, 12, 1));
    frame.edTo->setDate(QDate(2026, 12, 31));
    ASSERT_TRUE(frame.GoToOPCFile(9021));
    QTreeWidgetItem *file = frame.tvFiles->currentItem();
    EXPECT_EQ(file->text(ColumnOf(frame.tvFiles, "- Префикс")), QStringLiteral("8"));
    EXPECT_EQ(file->text(ColumnOf(frame.tvFiles, "+ Префикс")), QStringLiteral("7"));
    EXPECT_EQ(file->text(ColumnOf(frame.tvFiles, "Комментарий после обработки")), QStringLiteral("Обработано с замечаниями"));
    EXPECT_EQ(file->text(ColumnOf(frame.tvFiles, "Флаги после обработки")), QStringLiteral("R"));
    // Fatal because the items 0 and 1 are both read below.
    ASSERT_GT(frame.tvLines->topLevelItemCount(), 1);
    EXPECT_EQ(frame.tvLines->topLevelItem(0)->text(ColumnOf(frame.tvLines, "Комментарий после обработки")), QStringLiteral("Код занят"));
    EXPECT_EQ(frame.tvLines->topLevelItem(0)->text(ColumnOf(frame.tvLines, "Флаги после обработки")), QStringLiteral("D"));
    // An untouched line shows an empty cell, so the flag D belongs to its own line and is not
    // taken from the file or the line above.
    EXPECT_EQ(frame.tvLines->topLevelItem(1)->text(ColumnOf(frame.tvLines, "Флаги после обработки")), QString());
}
