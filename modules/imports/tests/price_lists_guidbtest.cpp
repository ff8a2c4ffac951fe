// A user's road through the price lists and routing tables: the two demo operators' price
// files imported through the import dialog and processed, a price list defined in its dialog
// and built, a routing table ranked from it and its child for price checking, each window
// read with its matrix; shots of the windows and dialogs.
#include "imports/aot_screens.h"
#include "imports/code_imports_screens.h"
#include "imports/import_templates_editor.h"
#include "imports/lcr_files_screens.h"
#include "imports/price_imports_screens.h"
#include "imports/price_lists_screens.h"

#include "client_search_fixture.h"
#include "operator_dm.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "references/reference_browser.h"
#include "session/session.h"
#include "ui/actions.h"
#include "ui/data_form.h"
#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"

#include "message_boxes.h"
#include "next_modal.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Reads through a test connection apart from the session's own, so it shows what the screens have
// committed. It also runs "insert ... returning", where the scalar is the new id.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// Changes data behind the screens' backs: an open window shows the change only after it reads its
// list again.
void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// A period of the user's own; a null date is an open end.
void SetDates(TswTBPeriod *APeriod, const QDate &AFrom, const QDate &ATo)
{
    // Both ends are given as midnight of their day, and an invalid date becomes a null QVariant.
    // The last day still counts in full: with an end of 31 March the file lists show a row of
    // 23:10 that day.
    const auto At = [](const QDate &D) { return D.isValid() ? QVariant(QDateTime(D, QTime(0, 0))) : QVariant(); };
    APeriod->SetPeriod(At(AFrom), At(ATo));
}

// Every text of a list, for what it shows.
QString Shown(QTreeWidget *ATree)
{
    QStringList r;
    for (QTreeWidgetItemIterator it(ATree); *it; ++it)
        for (int c = 0; c < ATree->columnCount(); ++c)
            r << (*it)->text(c);
    return r.join(u'|');
}

// The demo files are read from the source tree, so the test does not depend on the working
// directory. The name is taken as Latin-1 and must stay plain ASCII.
QString Demo(const char *AFile)
{
    return QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/db/demo/") + QString::fromLatin1(AFile);
}

// Brings up a whole operator session for each test, with a private home directory, and takes it
// down again. Hooks that stand for modal dialogs are saved in SetUp and put back in TearDown, so a
// test may replace them freely.
class PriceListsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        dm = std::make_unique<bvxtest::TOperatorDM<TDM>>();
        // The screens find the session through this global, so it is set before the configuration,
        // connection and dictionary are brought up, in that order.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        TbvxPermissions::Reset();
        // Message boxes are noted in Boxes::seen and answered with Boxes::answer, so none waits
        // for a user.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = mrOk;
        oldChooser = ImportFileChooser();
        oldSelect = SelectParamsHook();
    }
    void TearDown() override
    {
        SelectParamsHook() = oldSelect;
        ImportFileChooser() = oldChooser;
        SetMessageBoxHandler(oldHandler);
        // Left-over windows are closed, and their events handled, before the dictionary and the
        // connection they work with are freed.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QApplication::processEvents();
        // Null when SetUp stopped before creating the session.
        if (dm) {
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        DM = nullptr;
        FreeGlobalConfig();
    }
    // Imports a demo file through the dialog and processes it into the operator's own scheme and plan.
    qint64 ImportAndProcess(const char *AFile, const QString &AOper, const QString &AScheme)
    {
        ImportFileChooser() = [AFile](QWidget *, const QString &) { return Demo(AFile); };
        TfrmImportOPC d;
        d.show();
        d.btnSelectFile->click();
        // The operator is found by its code, held as item data, not by the caption shown.
        d.cmbOperators->setCurrentIndex(d.cmbOperators->findData(AOper));
        QApplication::processEvents();
        // Stands for pressing OK: the file is imported here, so FileId is read after it.
        d.done(QDialog::Accepted);
        const qint64 id = d.FileId();
        // An ASSERT cannot be used in a function that returns a value, so a failed import is
        // recorded and the calls below still run.
        EXPECT_GT(id, 0);
        TPriceImports::TFileOptions o;
        o.OperCode = AOper;
        o.CallType = QStringLiteral("W");
        o.Currency = QStringLiteral("RUB");
        o.ZoneGroupName = AScheme;
        // The routing table test finds the tariff plan by this very name when it changes a price,
        // so the suffix must match the one in its SQL.
        o.TariffPlanName = AScheme + QStringLiteral(": цены");
        o.ProcessOptions = QStringLiteral("PC,ZG,Z,ZPC,TP");
        // Process is given just the id and works from the options stored with the file, so they
        // have to be saved first.
        TPriceImports::SetFileOptions(CurrentDBConnection(), id, o);
        TPriceImports::Process(CurrentDBConnection(), id);
        return id;
    }
    // Looks a column up by its header caption, as its place varies between matrices. The search is
    // in the model, so a hidden column is found too; -1 means there is none, which the tests use
    // to prove a column absent.
    static int Column(QTableView *AView, const QString &ACaption)
    {
        for (int c = 0; c < AView->model()->columnCount(); ++c)
            if (AView->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == ACaption)
                return c;
        return -1;
    }
    // The first row whose text in the column equals the given text in full, so "49" does not find
    // "4916"; -1 if there is none.
    static int Row(QTableView *AView, int AColumn, const QString &AText)
    {
        for (int r = 0; r < AView->model()->rowCount(); ++r)
            if (AView->model()->index(r, AColumn).data().toString() == AText)
                return r;
        return -1;
    }

    // A list window of two sessions and a third: the period chosen in one is the period of the
    // next, and the list is read with it (a March row shown, a May row not).
    template <class F>
    void KeepsItsPeriod(QTreeWidget *F::*ATree, const char *AWindow)
    {
        SCOPED_TRACE(AWindow);
        {
            F f;
            f.Init();
            f.Open();
            // No Reload follows: setting the period is itself enough for the list to be read
            // again.
            SetDates(f.Period(), QDate(2026, 3, 1), QDate(2026, 3, 31));
            EXPECT_TRUE(Shown(f.*ATree).contains(u"Мартовский"));
            EXPECT_FALSE(Shown(f.*ATree).contains(u"Майский"));
            f.Close();
        }
        {
            F f;
            f.Init();
            f.Open();
            // Nothing has set a period in this window yet, so the choice and both dates are the
            // ones the first window left.
            EXPECT_EQ(f.Period()->ChoiceCode(), PeriodCodeCustom);
            EXPECT_EQ(f.Period()->dtFrom()->date(), QDate(2026, 3, 1));
            EXPECT_EQ(f.Period()->dtTo()->date(), QDate(2026, 3, 31));
            const QString shown = Shown(f.*ATree);
            EXPECT_TRUE(shown.contains(u"Мартовский"));
            EXPECT_FALSE(shown.contains(u"Майский"));
            // An open end: everything from May on.
            SetDates(f.Period(), QDate(2026, 5, 1), QDate());
            EXPECT_TRUE(Shown(f.*ATree).contains(u"Майский"));
            EXPECT_FALSE(Shown(f.*ATree).contains(u"Мартовский"));
            // A named period is left for the third window, to show that the name is kept and not
            // the dates it stood for.
            f.Period()->SetPeriod(pdLastYear);
            f.Close();
        }
        F f;
        f.Init();
        f.Open();
        EXPECT_EQ(f.Period()->ChoiceCode(), int(pdLastYear));
        // Last year is named, not dated: the March list of 2026 is in it only in 2027.
        EXPECT_EQ(Shown(f.*ATree).contains(u"Мартовский"), QDate::currentDate().year() == 2027);
        f.Close();
    }

    // Declared before dm and so destroyed after it.
    QTemporaryDir home;
    std::unique_ptr<bvxtest::TOperatorDM<TDM>> dm;
    TMessageBoxHandler oldHandler;
    std::function<QString(QWidget *, const QString &)> oldChooser;
    TSelectParamsHook oldSelect;
};

TEST_F(PriceListsUi, TwoImportedPriceFilesMakeAListAndARoutingTableWithTheirMatricesShot)
{
    // Both files must be processed before the price list is built, since the list takes its prices
    // from the tariff plans made here.
    ImportAndProcess("opc_prices_rostelecom_2026-12.csv", QStringLiteral("MGRT"), QStringLiteral("Ростелеком (GUI)"));
    ImportAndProcess("opc_prices_ttk_2026-12.csv", QStringLiteral("MGTT"), QStringLiteral("ТрансТелеКом (GUI)"));

    // A new price list: both operators ticked on side B (twice: kept once), built on OK.
    SelectParamsHook() = [](QWidget *, const QString &ACode, QStringList &AValues) {
        if (ACode != u"b_oper_code")
            return false;
        AValues = {QStringLiteral("MGRT"), QStringLiteral("MGTT"), QStringLiteral("MGTT")};
        return true;
    };
    TframeOPCPriceList lists;
    lists.resize(1000, 640);
    // The list made below is dated 20 December 2026. It has to fall in this period, or the window
    // would not show it as current after the dialog.
    SetDates(lists.Period(), QDate(2026, 12, 1), QDate(2027, 1, 31));
    lists.show();
    // Registered before New, which opens the dialog modally and returns once it is closed; true
    // has it accepted when the handler is done.
    bvxtest::OnNextModal<TfrmOPCPriceList>(true, [](TfrmOPCPriceList *d) {
        EXPECT_TRUE(d->chkProcess->isChecked());
        EXPECT_EQ(d->chkProcess->text(), QStringLiteral("Создать прайс-лист при закрытии"));
        EXPECT_EQ(d->cmbCurrency->currentData().toString(), QStringLiteral("RUB"));
        d->edName->setText(QStringLiteral("Европа, декабрь"));
        d->edDate->setDate(QDate(2026, 12, 20));
        // Index 4 is the parameter the hook answers for. Entry 0 is left alone and keeps its
        // prompt, while entry 1 is not shown in this dialog.
        d->SelectParams(4);
        EXPECT_EQ(d->FKnownParams[4].lblSelect->text(), QStringLiteral("Выбрано: 2"));
        EXPECT_EQ(d->FKnownParams[0].lblSelect->text(), QStringLiteral("< Выбрать >"));
        // isVisibleTo asks whether the label would show along with the dialog, so the result does
        // not depend on the dialog being on screen.
        EXPECT_FALSE(d->FKnownParams[1].lblSelect->isVisibleTo(d));
        bvxtest::SaveShot(d, QStringLiteral("imports_opc_price_list_dialog"));
    });
    lists.New(false);
    QApplication::processEvents();
    ASSERT_NE(lists.Current(), nullptr);
    EXPECT_EQ(lists.Current()->Name, QStringLiteral("Европа, декабрь"));
    // A processing date shows that the list was built, not just saved, as the ticked box promised.
    EXPECT_TRUE(lists.Current()->ProcessDt.isValid());
    const qint64 listId = lists.Current()->Id;
    // The matrix: a column per operator, the French mobile codes of TransTeleCom by their parent.
    QTableView *pm = lists.frLines->tvLines;
    const int mgtt = Column(pm, QStringLiteral("MGTT"));
    ASSERT_GE(mgtt, 0);
    const int r336 = Row(pm, 0, QStringLiteral("336"));
    ASSERT_GE(r336, 0);
    EXPECT_EQ(pm->model()->index(r336, mgtt).data().toString(), QStringLiteral("2.1500"));
    // Blue marks a price that comes from the parent code.
    EXPECT_EQ(pm->model()->index(r336, mgtt).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(pm->model()->index(Row(pm, 0, QStringLiteral("39")), Column(pm, QStringLiteral("MGRT"))).data().toString(),
              QString());
    // Names in the Rostelecom scheme's zones.
    const int grid = lists.frLines->cmbZoneGroup->findText(QStringLiteral("Ростелеком (GUI)"));
    ASSERT_GE(grid, 0);
    // Changing the scheme changes the names in the matrix already shown; the model stays in use,
    // so pm is still good.
    lists.frLines->cmbZoneGroup->setCurrentIndex(grid);
    QApplication::processEvents();
    EXPECT_EQ(pm->model()->index(Row(pm, 0, QStringLiteral("4916")), 2).data().toString(), QStringLiteral("Германия моб."));
    pm->setColumnWidth(1, 150);
    bvxtest::SaveShot(&lists, QStringLiteral("imports_opc_price_list"));
    {
        // The chosen scheme is kept for the next window.
        TframeOPCPriceList again;
        SetDates(again.Period(), QDate(2026, 12, 1), QDate());
        again.Reload();
        EXPECT_EQ(again.frLines->cmbZoneGroup->currentText(), QStringLiteral("Ростелеком (GUI)"));
    }

    // A routing table from that list, two choices, built on OK.
    TframeLCRTables tables;
    tables.resize(1100, 640);
    SetDates(tables.Period(), QDate(2026, 12, 1), QDate(2027, 1, 31));
    tables.show();
    bvxtest::OnNextModal<TfrmLCRTable>(true, [listId](TfrmLCRTable *d) {
        d->edName->setText(QStringLiteral("LCR Европа"));
        d->edDate->setDate(QDate(2026, 12, 20));
        // The spin box holds a value to its range, so 200 becomes the maximum, 127. The table is
        // then made with 2, which is why columns numbered 1 and 2 exist below and none numbered 3.
        d->edChoiceCnt->setValue(200);
        EXPECT_EQ(d->edChoiceCnt->value(), 127);
        d->edChoiceCnt->setValue(2);
        EXPECT_EQ(d->btnPriceList->text(), QStringLiteral("Выбрать..."));
        // Given directly instead of through the selection button, whose text was checked while no
        // list was set.
        d->SetPriceList(listId);
        bvxtest::SaveShot(d, QStringLiteral("imports_lcr_table_dialog"));
    });
    tables.New(false);
    QApplication::processEvents();
    ASSERT_NE(tables.Current(), nullptr);
    EXPECT_EQ(tables.Current()->Name, QStringLiteral("LCR Европа"));
    EXPECT_TRUE(tables.acGoToPriceList->isEnabled());
    const qint64 tableId = tables.Current()->Id;
    QTableView *lm = tables.frLines->tvLines;
    const int p1 = Column(lm, QStringLiteral("Цена 1")), o1 = Column(lm, QStringLiteral("Опер. 1"));
    ASSERT_GE(p1, 0);
    EXPECT_GE(Column(lm, QStringLiteral("Опер. 2")), 0);
    EXPECT_LT(Column(lm, QStringLiteral("Цена 3")), 0);
    // The common LCR: no owner columns.
    EXPECT_TRUE(lm->isColumnHidden(0));
    EXPECT_TRUE(lm->isColumnHidden(lm->model()->columnCount() - 1));
    EXPECT_FALSE(lm->isColumnHidden(p1));
    // Names and zones in the Rostelecom scheme.
    const int scheme = tables.frLines->cmbZoneGroup->findText(QStringLiteral("Ростелеком (GUI)"));
    ASSERT_GE(scheme, 0);
    tables.frLines->cmbZoneGroup->setCurrentIndex(scheme);
    QApplication::processEvents();
    // Choice 1 is the cheapest offer for the code: TransTeleCom at 2.9500, the price that the
    // update below lowers.
    const int r49 = Row(lm, 1, QStringLiteral("49"));
    EXPECT_EQ(lm->model()->index(r49, 3).data().toString(), QStringLiteral("Германия"));
    EXPECT_EQ(lm->model()->index(r49, p1).data().toString(), QStringLiteral("2.9500"));
    EXPECT_EQ(lm->model()->index(r49, o1).data().toString(), QStringLiteral("MGTT"));
    lm->setColumnWidth(1, 70);
    bvxtest::SaveShot(&tables, QStringLiteral("imports_lcr_tables"));

    // TransTeleCom makes Germany cheaper: a child for price checking shows it green with both prices.
    Sql("update tariff_tables r set qty_units = 2.5 from tariff_plans p, zones z where p.tariff_plan_id = r.tariff_plan_id "
        "and p.name = 'ТрансТелеКом (GUI): цены' and z.zone_id = r.zone_id and z.zone_name = 'Германия'");
    // Nothing is filled in: the dialog proposes a name made from the parent's, and it is accepted
    // as it stands, without a price list.
    bvxtest::OnNextModal<TfrmLCRTable>(true, [](TfrmLCRTable *d) {
        EXPECT_EQ(d->edName->text(), QStringLiteral("Проверка стоимости для LCR Европа"));
        EXPECT_EQ(d->btnPriceList->text(), QStringLiteral("Выбрать..."));
    });
    // The child is made for the current table, so the table created above must still be the one
    // selected.
    tables.New(false, TLCRChildRule::crCheckPrices);
    QApplication::processEvents();
    ASSERT_NE(tables.Current(), nullptr);
    EXPECT_EQ(tables.Current()->ParentId, tableId);
    // Placed under its parent.
    ASSERT_NE(tables.tvTables->currentItem()->parent(), nullptr);
    // The matrix now shows the child, so the row and the price column are looked up again instead
    // of reusing r49 and p1.
    const int c49 = Row(lm, 1, QStringLiteral("49"));
    ASSERT_GE(c49, 0);
    EXPECT_FALSE(lm->isColumnHidden(Column(lm, QStringLiteral("Цена 1"))));
    const QModelIndex cheaper = lm->model()->index(c49, Column(lm, QStringLiteral("Цена 1")));
    EXPECT_EQ(cheaper.data().toString(), QStringLiteral("2.5000"));
    EXPECT_EQ(cheaper.data(Qt::BackgroundRole).value<QColor>(), QColor(0, 128, 0));
    EXPECT_EQ(cheaper.data(Qt::ToolTipRole).toString(), QStringLiteral("Старая цена: 2.9500\n Новая цена: 2.5000"));
    lm->setColumnWidth(1, 70);
    bvxtest::SaveShot(&tables, QStringLiteral("imports_lcr_tables_price_check"));

    // Deleting the list while the table uses it is refused, with the reason shown.
    bvxtest::Boxes::seen.clear();
    // The list has to be current again, as Delete works on the current one.
    lists.Reload();
    lists.GoTo(listId);
    EXPECT_ANY_THROW(lists.Delete());
    // Read from the database, to prove that the refused deletion left the row there.
    EXPECT_EQ(Q("select count(*) from opc_price_list where opc_price_list_id = " + std::to_string(listId)), "1");
}

TEST_F(PriceListsUi, EveryListWindowKeepsItsPeriodBetweenSessions)
{
    // The file rows stand at the edges of the periods used: 23:10 on 31 March must still be in
    // March, and 00:10 on 1 May must be in a period that starts that day. The texts differ in one
    // word, by which KeepsItsPeriod tells them apart.
    Sql("insert into opc_price_list (price_list_dt, name, currency) values "
        "('2026-03-10', 'Мартовский прайс', 'RUB'), ('2026-05-10', 'Майский прайс', 'RUB');"
        "insert into lcr_tables (lcr_table_dt, name, currency) values "
        "('2026-03-10', 'Мартовский LCR', 'RUB'), ('2026-05-10', 'Майский LCR', 'RUB');"
        "insert into aot_tables (aot_table_dt, aot_code, name, currency) values "
        "('2026-03-10', 'C', 'Мартовский AOT', 'RUB'), ('2026-05-10', 'C', 'Майский AOT', 'RUB');"
        "insert into lcr_files (create_dt, file_name, currency) values "
        "('2026-03-31 23:10', 'Мартовский.csv', 'RUB'), ('2026-05-01 00:10', 'Майский.csv', 'RUB');"
        "insert into aot_files (create_dt, file_name, currency, aot_code) values "
        "('2026-03-31 23:10', 'Мартовский.csv', 'RUB', 'C'), ('2026-05-01 00:10', 'Майский.csv', 'RUB', 'C')");
    KeepsItsPeriod(&TframeOPCPriceList::tvLists, "price lists");
    KeepsItsPeriod(&TframeLCRTables::tvTables, "LCR tables");
    KeepsItsPeriod(&TframeAOTTables::tvTables, "AOT tables");
    KeepsItsPeriod(&TframeImportLCRFiles::tvFiles, "LCR files");
    KeepsItsPeriod(&TframeImportAOTFiles::tvFiles, "AOT files");
}

TEST_F(PriceListsUi, AListOrTableGoneToOutsideThePeriodIsShownThere)
{
    // The insert returns the new id, so the test needs no fixed number that might collide with
    // other rows.
    const qint64 list = std::stoll(Q("insert into opc_price_list (price_list_dt, name, currency) values "
                                     "('2026-06-10', 'Июньский прайс', 'RUB') returning opc_price_list_id"));
    const qint64 table = std::stoll(Q("insert into lcr_tables (lcr_table_dt, name, currency) values "
                                      "('2026-06-10', 'Июньский LCR', 'RUB') returning lcr_table_id"));
    TframeOPCPriceList lists;
    SetDates(lists.Period(), QDate(2026, 3, 1), QDate(2026, 3, 31));
    // GoTo looks among the rows of the chosen period, where a June list is missing; GoToKept
    // brings the row in although its date is outside.
    EXPECT_FALSE(lists.GoTo(list));
    ASSERT_TRUE(lists.GoToKept(list));
    EXPECT_EQ(lists.Current()->Id, list);
    // Kept through a reload; the period itself stays.
    lists.Reload();
    ASSERT_NE(lists.Current(), nullptr);
    EXPECT_EQ(lists.Current()->Id, list);
    EXPECT_EQ(lists.Period()->dtFrom()->date(), QDate(2026, 3, 1));
    TframeLCRTables tables;
    SetDates(tables.Period(), QDate(2026, 3, 1), QDate(2026, 3, 31));
    ASSERT_TRUE(tables.GoToKept(table));
    EXPECT_EQ(tables.Current()->Id, table);
    // An id with no row behind it is reported as not found, not kept as an empty entry.
    EXPECT_FALSE(tables.GoToKept(table + 1000000));
}

// The LCR import's templates window ticks the fields every LCR line needs, and a template stored
// there keeps the dialog's currency and operator, which the dialog restores when it is chosen.
TEST_F(PriceListsUi, AnLcrTemplateKeepsTheRequiredFieldsTheCurrencyAndTheOperator)
{
    ImportFileChooser() = [](QWidget *, const QString &) { return Demo("lcr_routes_2026-12.csv"); };
    const QString name = QStringLiteral("LCR оператора");
    // The fixture does not look after this hook, so the test saves it and puts it back itself.
    const auto oldEditor = ImportTemplatesEditor();
    // Takes the place of the modal editor: it opens the real window without blocking, checks and
    // saves in it, and hands the template's name back through ATemplate, as the import dialog
    // expects.
    ImportTemplatesEditor() = [&](QWidget *AParent, const TImportTemplateTarget &ATarget, QString &ATemplate) {
        TfrmImportTemplates e(AParent, ATarget);
        e.show();
        QApplication::processEvents();
        for (int i = 0; i < e.frameFields->rowCount(); ++i) {
            const QString field = e.frameFields->item(i, TfrmImportData::colField)->data(Qt::UserRole).toString();
            const QTableWidgetItem *check = e.frameFields->item(i, TfrmImportData::colImport);
            const bool required = field == u"code" || field == u"p1" || field == u"o1";
            // A required field is ticked and cannot be unticked, so both conditions are tested
            // together. An optional one may be ticked, but then it must still be enabled.
            EXPECT_EQ(check->checkState() == Qt::Checked && !(check->flags() & Qt::ItemIsEnabled), required)
                << field.toStdString();
        }
        e.SaveTemplate(name);
        e.done(QDialog::Accepted);
        // Read after SaveTemplate, so that the name passed back is the one just stored.
        ATemplate = e.Template();
        return e.result() == QDialog::Accepted;
    };
    QString oper;
    {
        TfrmImportLCR d;
        d.show();
        ASSERT_GT(d.cmbOperCode->count(), 1);
        // Entry 0 is the common LCR without an operator, so entry 1 is the first real operator;
        // the ASSERT above makes sure there is one.
        d.cmbOperCode->setCurrentIndex(1);
        oper = d.OperCode();
        d.btnSelectFile->click();
        // The click calls the editor hook. The operator is already chosen by then, so it can be
        // stored with the template.
        d.btnTemplates->click();
        QApplication::processEvents();
        EXPECT_EQ(d.cmbTemplate->currentText(), name);
        EXPECT_EQ(d.tvPreview->topLevelItemCount(), 4);
    }
    ImportTemplatesEditor() = oldEditor;
    ASSERT_FALSE(oper.isEmpty());
    // The options are separated by the character 7, shown here as a bar. The expected tail has 24
    // characters before the operator's code and one bar after it, hence 25 plus the length of the
    // code; for a code of four letters the last 29 characters are compared.
    EXPECT_EQ(Q("select right(replace(options, chr(7), '|'), " + std::to_string(25 + oper.size()) + ") from import_templates "
                "where template_name = 'LCR оператора'"),
              "|currency=RUB|oper_code=" + oper.toStdString() + "|");
    TfrmImportLCR d;
    d.show();
    // Another template is chosen and both fields are cleared first. Selecting the stored one is
    // then a real change of the combo box, and the values checked can only have come from the
    // template.
    d.cmbTemplate->setCurrentIndex(d.cmbTemplate->findText(QStringLiteral("LCR (CSV)")));
    d.SetOperCode(QString());
    d.SetCurrency(QString());
    d.cmbTemplate->setCurrentIndex(d.cmbTemplate->findText(name));
    EXPECT_EQ(d.OperCode(), oper);
    EXPECT_EQ(d.Currency(), QStringLiteral("RUB"));
    // Opening the window made no template of its own.
    EXPECT_EQ(Q("select string_agg(template_name, ',' order by template_name) from import_templates "
                "where table_name = 'lcr_file_lines'"),
              "LCR (CSV),LCR оператора");
    // Left in the table, the template would be offered in later LCR import dialogs and would alter
    // the list of names checked above.
    Sql("delete from import_templates where template_name = 'LCR оператора'");
}

TEST_F(PriceListsUi, ARoutingFileImportedAndProcessedIntoItsTableShot)
{
    ImportFileChooser() = [](QWidget *, const QString &) { return Demo("lcr_routes_2026-12.csv"); };
    qint64 fileId = 0;
    {
        TfrmImportLCR d;
        d.show();
        // The template's currency; no operator: the common LCR.
        EXPECT_EQ(d.Currency(), QStringLiteral("RUB"));
        EXPECT_EQ(d.cmbOperCode->currentText(), QStringLiteral("( без оператора - общий LCR )"));
        // A code that is not in the list falls back to the entry without an operator, so the file
        // is still imported as a common LCR.
        d.SetOperCode(QStringLiteral("NOSUCH"));
        EXPECT_EQ(d.OperCode(), QString());
        d.btnSelectFile->click();
        QApplication::processEvents();
        EXPECT_EQ(d.tvPreview->topLevelItemCount(), 4);
        bvxtest::SaveShot(&d, QStringLiteral("imports_lcr_import_dialog"));
        // Unticked so that OK does not lead on to the files window; the test opens its own below.
        d.chkGoToFile->setChecked(false);
        d.done(QDialog::Accepted);
        fileId = d.FileId();
    }
    ASSERT_GT(fileId, 0);
    // PostgreSQL gives true as "t". A common LCR has a null operator, not an empty code.
    EXPECT_EQ(Q("select oper_code is null from lcr_files where lcr_file_id = " + std::to_string(fileId)), "t");

    TframeImportLCRFiles files;
    files.resize(1000, 560);
    files.show();
    files.Reload();
    ASSERT_TRUE(files.GoToLCRFile(fileId));
    EXPECT_TRUE(files.acProcess->isEnabled());
    // QIcon has no comparison of its own; equal cache keys mean that both icons share the same
    // image data.
    EXPECT_EQ(files.tvFiles->currentItem()->icon(0).cacheKey(), ImportStateIcon(u' ').cacheKey());
    EXPECT_FALSE(files.acProcessIntoOneLCR->isEnabled());
    EXPECT_FALSE(files.acGoToLCRTableID->isEnabled());
    // Processing makes a routing table and links the file to it, which is what turns the go-to
    // action on and the process action off below.
    files.Process();
    QApplication::processEvents();
    ASSERT_NE(files.Current(), nullptr);
    EXPECT_EQ(files.Current()->State, u'X');
    EXPECT_GT(files.Current()->LcrTableId, 0);
    EXPECT_EQ(files.Current()->ChoiceCnt, 3);
    EXPECT_TRUE(files.acGoToLCRTableID->isEnabled());
    EXPECT_FALSE(files.acProcess->isEnabled());
    // One group of the processed lines.
    ASSERT_EQ(files.tvLines->topLevelItemCount(), 1);
    EXPECT_EQ(files.tvLines->topLevelItem(0)->text(0), QStringLiteral("Обработаны"));
    EXPECT_EQ(files.tvLines->topLevelItem(0)->childCount(), 4);
    // The state pictures: a processed file and its lines show the processed one, not the
    // unprocessed one they had before.
    const auto Key = [](const QIcon &I) { return I.cacheKey(); };
    // Checked first because null icons all have the key 0, so two missing pictures would compare
    // as equal.
    EXPECT_FALSE(files.tvFiles->currentItem()->icon(0).isNull());
    EXPECT_EQ(Key(files.tvFiles->currentItem()->icon(0)), Key(ImportStateIcon(u'X')));
    EXPECT_NE(Key(files.tvFiles->currentItem()->icon(0)), Key(ImportStateIcon(u' ')));
    EXPECT_EQ(Key(files.tvLines->topLevelItem(0)->child(0)->icon(0)), Key(ImportStateIcon(u'P')));
    // Without this the comparison with the processed picture would prove little, as one picture
    // might serve both states.
    EXPECT_NE(Key(ImportStateIcon(u'E')), Key(ImportStateIcon(u'P')));
    bvxtest::SaveShot(&files, QStringLiteral("imports_lcr_files"));
    // Every line went through: hiding the successful ones leaves nothing, and showing them again
    // brings the group back.
    files.acHideSuccess->setChecked(true);
    EXPECT_EQ(files.tvLines->topLevelItemCount(), 0);
    files.acHideSuccess->setChecked(false);
    ASSERT_EQ(files.tvLines->topLevelItemCount(), 1);
    EXPECT_EQ(files.tvLines->topLevelItem(0)->childCount(), 4);
    // The four lines of the file give eight rows in the table, because a line names more than one
    // choice for its code.
    EXPECT_EQ(Q("select count(*) from lcr_table_lines where lcr_table_id = " + std::to_string(files.Current()->LcrTableId)), "8");
}

TEST_F(PriceListsUi, TargetsAnalysedAgainstTheDemoRoutingTableShot)
{
    // The two price files come first, since Build ranks the operators by the prices that
    // processing them yields. Table 9221 is the one given to the dialog below.
    TPriceImports::Process(CurrentDBConnection(), 9021);
    TPriceImports::Process(CurrentDBConnection(), 9022);
    TLCRTables::Build(CurrentDBConnection(), 9221);
    TframeAOTTables tables;
    tables.resize(1000, 600);
    SetDates(tables.Period(), QDate(2026, 12, 1), QDate());
    tables.show();
    // Cancel writes nothing.
    const std::string before = Q("select count(*) from aot_tables");
    // The first argument, false, has the dialog rejected, with a line already entered so that
    // there is something to lose.
    bvxtest::OnNextModal<TfrmAOTTable>(false, [](TfrmAOTTable *d) { d->AddLine(QStringLiteral("49"), QStringLiteral("3"), {}); });
    tables.New();
    EXPECT_EQ(Q("select count(*) from aot_tables"), before);
    bvxtest::OnNextModal<TfrmAOTTable>(true, [](TfrmAOTTable *d) {
        EXPECT_EQ(d->btnLCR->text(), QStringLiteral("Таблица LCR не определена"));
        d->edName->setText(QStringLiteral("Таргеты декабря"));
        d->edDate->setDate(QDate(2026, 12, 20));
        d->cmbCode->setCurrentIndex(d->cmbCode->findData(QStringLiteral("C")));
        // Prices may be typed with a comma or a point: "8,1" here, "0.1" in the next line.
        d->AddLine(QStringLiteral("4916"), QStringLiteral("8,1"), QStringLiteral("100"));
        d->AddLine(QStringLiteral("390"), QStringLiteral("0.1"), QStringLiteral("0.2"));
        d->AddLine(QStringLiteral("81"), QStringLiteral("1"), QStringLiteral("1"));
        // Set after the button's text was checked for the state without a table; the analysis
        // takes its costs from this one.
        d->SetLCRTable(9221);
        d->chkProcess->setChecked(true);
        bvxtest::SaveShot(d, QStringLiteral("imports_aot_table_dialog"));
    });
    tables.New();
    QApplication::processEvents();
    ASSERT_NE(tables.Current(), nullptr);
    EXPECT_TRUE(tables.Current()->ProcessDt.isValid());
    QTableWidget *r = tables.tvResults;
    int r390 = -1, r81 = -1, r33 = -1;
    // Rows are found by their code, since the test does not rely on their order. Code 33 was not
    // entered in the dialog, yet it has a row, shown in gray.
    for (int i = 0; i < r->rowCount(); ++i) {
        if (r->item(i, 0)->text() == u"390")
            r390 = i;
        if (r->item(i, 0)->text() == u"81")
            r81 = i;
        if (r->item(i, 0)->text() == u"33")
            r33 = i;
    }
    ASSERT_GE(r390, 0);
    // The income is the price less the cost, times the quantity given as the third argument of
    // AddLine: (0.1 - 2.4) x 0.2 = -0.46.
    EXPECT_EQ(r->item(r390, 5)->text(), QStringLiteral("-0.46000"));
    EXPECT_EQ(r->item(r390, 0)->foreground().color(), QColor(0, 128, 0));
    EXPECT_EQ(r->item(r81, 0)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(r->item(r33, 0)->foreground().color(), QColor(Qt::gray));
    // The price typed in the results: the income follows.
    r->item(r390, 1)->setText(QStringLiteral("2.5"));
    QApplication::processEvents();
    // The row is searched for again, because the recalculation may have filled the table anew, and
    // r390 would then be out of date.
    for (int i = 0; i < r->rowCount(); ++i) {
        if (r->item(i, 0)->text() == u"390") {
            EXPECT_EQ(r->item(i, 5)->text(), QStringLiteral("0.02000"));
        }
    }
    bvxtest::SaveShot(&tables, QStringLiteral("imports_aot_tables"));
}

} // namespace

TEST_F(PriceListsUi, TheDemoTargetsFileImportedByItsTemplateAndProcessed)
{
    ImportFileChooser() = [](QWidget *, const QString &) { return Demo("aot_targets_2026-12.csv"); };
    qint64 fileId = 0;
    {
        TfrmImportAOT d;
        d.show();
        // The demo template brings its currency and its kind of analysis.
        EXPECT_EQ(d.cmbTemplate->currentText(), QStringLiteral("AOT (CSV)"));
        EXPECT_EQ(d.cmbCurrencies->currentData().toString(), QStringLiteral("RUB"));
        EXPECT_EQ(d.cmbAOTCodes->currentData().toString(), QStringLiteral("C"));
        d.btnSelectFile->click();
        QApplication::processEvents();
        ASSERT_EQ(d.tvPreview->topLevelItemCount(), 3);
        // One line may carry several codes. These two share the price 7.5 and become two rows of
        // the table.
        EXPECT_EQ(d.tvPreview->topLevelItem(1)->text(1), QStringLiteral("4915,4916"));
        EXPECT_EQ(d.tvPreview->topLevelItem(1)->text(3), QStringLiteral("7.5000"));
        d.chkGoToFile->setChecked(false);
        d.done(QDialog::Accepted);
        fileId = d.FileId();
    }
    ASSERT_GT(fileId, 0);
    TframeImportAOTFiles files;
    files.show();
    ASSERT_TRUE(files.GoToAOTFile(fileId));
    const auto Key = [](const QIcon &I) { return I.cacheKey(); };
    EXPECT_EQ(Key(files.tvFiles->currentItem()->icon(0)), Key(ImportStateIcon(u' ')));
    files.Process();
    QApplication::processEvents();
    ASSERT_NE(files.Current(), nullptr);
    EXPECT_EQ(files.Current()->State, u'X');
    EXPECT_EQ(Key(files.tvFiles->currentItem()->icon(0)), Key(ImportStateIcon(u'X')));
    // Four codes of three lines, prices kept exact.
    const std::string table = Q("select aot_table_id from aot_files where aot_file_id = " + std::to_string(fileId));
    // The lines for 33 and 49 give one row each and the middle one two, so four in all. The sum
    // counts its price twice: 2 x 7.5 = 15, and the other two add 5.5.
    EXPECT_EQ(Q("select count(*) || ' ' || sum(tariff) from aot_table_lines where aot_table_id = " + table), "4 20.5000");

    // What the database keeps beside the prices reaches the lists: the potential operator and
    // the skipped count of the file, a line's caller mark, flags and remark.
    const std::string id = std::to_string(fileId);
    Sql("update aot_files set oper_name = 'Телеком-Восток', skp_cnt = 2 where aot_file_id = " + id +
        "; update aot_file_lines set cli = 'CLI', flags = 'F1', remark = 'проверено' where codes = '33' and aot_file_id = " + id);
    // Going to the file again reads it and its lines afresh, so the direct changes to the database
    // become visible.
    ASSERT_TRUE(files.GoToAOTFile(fileId));
    // Finds a column by its caption. A missing one is recorded as a failure under that caption,
    // and column 0 is returned so that the reading of texts can go on.
    const auto Col = [](QTreeWidget *ATree, const char *ACaption) {
        for (int c = 0; c < ATree->columnCount(); ++c)
            if (ATree->headerItem()->text(c) == QString::fromUtf8(ACaption))
                return c;
        ADD_FAILURE() << ACaption;
        return 0;
    };
    QTreeWidgetItem *file = files.tvFiles->currentItem();
    EXPECT_EQ(file->text(Col(files.tvFiles, "Оператор")), QStringLiteral("Телеком-Восток"));
    EXPECT_EQ(file->text(Col(files.tvFiles, "Кол-во пропущенных")), QStringLiteral("2"));
    ASSERT_EQ(files.tvLines->topLevelItemCount(), 1);
    QTreeWidgetItem *france = nullptr;
    // The search is within the first group, which holds all the lines while they are all
    // processed; the ASSERT on one group above secures that.
    for (int i = 0; i < files.tvLines->topLevelItem(0)->childCount(); ++i)
        if (files.tvLines->topLevelItem(0)->child(i)->text(Col(files.tvLines, "Основной код направления")) == u"33")
            france = files.tvLines->topLevelItem(0)->child(i);
    ASSERT_NE(france, nullptr);
    EXPECT_EQ(france->text(Col(files.tvLines, "АОН")), QStringLiteral("CLI"));
    EXPECT_EQ(france->text(Col(files.tvLines, "другие флаги")), QStringLiteral("F1"));
    EXPECT_EQ(france->text(Col(files.tvLines, "Комментарий")), QStringLiteral("проверено"));

    // Hiding the successful lines leaves the one that failed, and showing them brings all back.
    Sql("update aot_file_lines set process_state = 'E', process_msg = 'Нет кода' where codes = '49' and aot_file_id = " + id);
    ASSERT_TRUE(files.GoToAOTFile(fileId));
    files.acHideProcessed->setChecked(true);
    ASSERT_EQ(files.tvLines->topLevelItemCount(), 1);
    ASSERT_EQ(files.tvLines->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(files.tvLines->topLevelItem(0)->child(0)->text(0), QStringLiteral("Нет кода"));
    files.acHideProcessed->setChecked(false);
    // The failed line now has a group of its own beside the processed ones; the two groups
    // together still hold the three lines.
    ASSERT_EQ(files.tvLines->topLevelItemCount(), 2);
    EXPECT_EQ(files.tvLines->topLevelItem(0)->childCount() + files.tvLines->topLevelItem(1)->childCount(), 3);
    files.resize(1200, 500);
    bvxtest::SaveShot(&files, QStringLiteral("imports_aot_files"));
}

// The analytics types of AOT are listed in the references, read-only, with their captions.
TEST_F(PriceListsUi, TheAotTypesAreAReadOnlyReferenceWithTheirCaptions)
{
    TbuDataContainer *types = CurrentDatabase()->GetContainer(QStringLiteral("aot_codes"));
    EXPECT_EQ(types->FieldByName(u"name")->Caption(), QStringLiteral("Нименование"));
    // A QPointer becomes null by itself if the window is deleted, so it never points at a browser
    // that is gone.
    QPointer<TfrmReferences> browser = ShowReferences(nullptr, {});
    ASSERT_TRUE(browser);
    TframeReferences *list = browser->frameReferences;
    TbuRecord row = nullptr;
    // The browser's list has one record per reference, and the wanted one is found by its table
    // name, not by its translated caption.
    for (TbuRecord r : *list->Container()->Records())
        if (list->RowValue(r, "name").toString() == u"aot_codes")
            row = r;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(list->RowValue(row, "caption").toString(), QStringLiteral("Типы аналитики AOT"));
    EXPECT_EQ(list->RowValue(row, "area").toString(), QStringLiteral("Коды направлений и схемы зон"));
    EXPECT_EQ(list->RowValue(row, "readonly").toInt(), 1);
    // Both flags are 0 or 1, so a sum of 0 means that neither inserting nor deleting is allowed.
    EXPECT_EQ(list->RowValue(row, "can_insert").toInt() + list->RowValue(row, "can_delete").toInt(), 0);
    types->SQLCheckUp(true, true);
    QStringList names;
    for (TbuRecord r : *types->Records())
        names << types->FieldByName(u"name")->AsString(r);
    // Sorted here, so the check does not depend on the order in which the database returns the
    // rows.
    names.sort();
    EXPECT_EQ(names.join(u'|'), QStringLiteral("Анализ таргетов клиентов|Анализ тарифов поставщиков"));
    browser->close();
}
