// A user of bxClients, as the demo operator, opens the imported codes from the "Импорт" menu,
// imports the demo agent file into a new zone scheme, processes it into zones and codes, then
// opens the operators' files, imports the Rostelecom price file and sees its lines; shots of
// both windows.
#include "imports/code_imports_screens.h"
#include "imports/ipc_imports_screens.h"
#include "imports/price_imports_screens.h"

#include "main_window.h"
#include "operator_dm.h"
#include "register_classes.h"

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

#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Reads through its own connection, so it sees only what the program has committed. The value
// comes as text, which is why counts are compared with strings such as "8".
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

QString Demo(const char *AFile)
{
    return QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/db/demo/") + QString::fromLatin1(AFile);
}

// Finds the frame in whatever visible window holds it and gives null if there is none. Events are
// processed first so that a window just opened by a menu action is there to be found. The result
// belongs to its window, and with two windows holding the same class the one Qt lists first wins.
template <class T>
T *OpenFrame()
{
    QApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto *f = w->findChild<T *>())
                return f;
    return nullptr;
}

// Runs the program's real windows in the test. Message boxes go to a sink and a test can swap the
// two choosers for functions of its own; TearDown puts the former ones back.
class CodeImportsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // Files left by an earlier run would upset the counts below: the first test expects
        // exactly one file in the list after its import.
        Sql("delete from tariff_codes_files; delete from opc_files where opc_file_id not in (9021, 9022); "
            "delete from ipc_files");
        for (const char *p : {"use_import_tariff_codes", "use_import_opc"})
            Sql(std::string("delete from global_params where param_code = '") + p + "'; insert into global_params "
                "(param_code, value) values ('" + p + "', '1')");
        dm = std::make_unique<bvxtest::TOperatorDM<TDM>>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        TbvxPermissions::Reset();
        // Each box is answered at once with mrOk, so questions such as the one before processing
        // count as agreed. Boxes keeps its state between tests, hence the clearing.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = mrOk;
        // ImportFileChooser and IpcParentChooser give a reference to the function in use;
        // assigning to it swaps the chooser, and this copy lets TearDown undo that.
        oldChooser = ImportFileChooser();
        oldParentChooser = IpcParentChooser();
    }
    void TearDown() override
    {
        ImportFileChooser() = oldChooser;
        IpcParentChooser() = oldParentChooser;
        SetMessageBoxHandler(oldHandler);
        // The windows work on the module's data, so they are closed, and the events this queues
        // are handled, before the module goes.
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
    QStringList Messages() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l;
    }

    QTemporaryDir home;
    std::unique_ptr<bvxtest::TOperatorDM<TDM>> dm;
    TMessageBoxHandler oldHandler;
    std::function<QString(QWidget *, const QString &)> oldChooser;
    std::function<qint64(QWidget *, qint64)> oldParentChooser;
};

} // namespace

TEST_F(CodeImportsUi, AClientsUserImportsTheDemoCodesProcessesThemAndSeesAPriceFilesLinesShot)
{
    RegisterClientsClasses();
    TfrmMain window;
    frmMain = &window;
    window.resize(1000, 600);
    window.show();
    // Works out now which actions are enabled, rather than leaving it to the event loop; the check
    // of isEnabled below needs it.
    window.TntActionList1Update(nullptr);
    QApplication::processEvents();

    ASSERT_TRUE(window.Action(QStringLiteral("acTariffCodesFiles"))->isEnabled());
    window.Action(QStringLiteral("acTariffCodesFiles"))->trigger();
    auto *files = OpenFrame<TframeTariffCodesFiles>();
    ASSERT_NE(files, nullptr);
    files->window()->resize(1200, 700);

    ImportFileChooser() = [](QWidget *, const QString &) { return Demo("agent_codes_2026-12.csv"); };
    // Set up before Import, because Import does not return until its dialog is closed; the
    // function fills in the dialog while it is open.
    bvxtest::OnNextModal<TfrmImportTariffCodes>(true, [](TfrmImportTariffCodes *d) {
        EXPECT_EQ(d->cmbTemplate->currentText(), QStringLiteral("Коды агента (CSV)"));
        d->sbNewZoneGroup->setChecked(true);
        d->cbZoneGroup->setCurrentText(QStringLiteral("Агент: демо"));
        d->btnSelectFile->click();
        EXPECT_EQ(d->tvPreview->topLevelItemCount(), 8);
        d->btnImport->click();
        EXPECT_GT(d->FileId(), 0);
    });
    files->Import();
    QApplication::processEvents();
    // value(0) gives an empty string when no box was shown, so the check fails with a message
    // rather than reading past the end.
    EXPECT_TRUE(Messages().value(0).startsWith(QStringLiteral("Импортировано 8 записей"))) << Messages().join(u'|').toStdString();
    ASSERT_EQ(files->tvFiles->topLevelItemCount(), 1);
    EXPECT_EQ(files->tvFiles->topLevelItem(0)->text(1), QStringLiteral("agent_codes_2026-12.csv"));
    EXPECT_EQ(files->tvCodeLines->topLevelItemCount(), 8);

    files->ProcessFile();
    EXPECT_TRUE(Messages().contains(QStringLiteral("Обработать результаты операции импорта?")));
    EXPECT_EQ(files->tvFiles->topLevelItem(0)->text(0), QStringLiteral("Обработан успешно"));
    EXPECT_EQ(files->tvCodeLines->topLevelItem(3)->text(4), QStringLiteral("7910-7919"));
    EXPECT_EQ(Q("select count(*) from zones z join zone_groups g using (zone_group_id) where g.name = 'Агент: демо'"), "8");
    // Eight lines make eight zones but 21 codes, as one line can stand for several codes: the
    // fourth is shown as the range 7910-7919.
    EXPECT_EQ(Q("select count(*) from phone_codes p join zone_groups g using (zone_group_id) where g.name = 'Агент: демо'"), "21");
    bvxtest::SaveShot(files->window(), QStringLiteral("imports_tariff_codes_files"));

    ASSERT_TRUE(window.Action(QStringLiteral("acImportOPCFiles"))->isEnabled());
    window.Action(QStringLiteral("acImportOPCFiles"))->trigger();
    auto *opc = OpenFrame<TframeImportOPCFiles>();
    ASSERT_NE(opc, nullptr);
    opc->window()->resize(1300, 700);
    opc->edFrom->setDate(QDate(2026, 11, 1));
    ImportFileChooser() = [](QWidget *, const QString &) { return Demo("opc_prices_rostelecom_2026-12.csv"); };
    bvxtest::Boxes::seen.clear();
    bvxtest::OnNextModal<TfrmImportOPC>(true, [](TfrmImportOPC *d) {
        // The template brings the call type and the currency.
        EXPECT_EQ(d->cmbCallTypes->currentData().toString(), QStringLiteral("W"));
        EXPECT_EQ(d->cmbCurrencies->currentText(), QStringLiteral("RUB"));
        // Chosen by code, whatever name the list shows. An unknown code gives index -1 and no
        // selection, which the OperCode check below would catch.
        d->cmbOperators->setCurrentIndex(d->cmbOperators->findData(QStringLiteral("MGRT")));
        d->btnSelectFile->click();
        EXPECT_EQ(d->tvPreview->topLevelItemCount(), 5);
    });
    opc->Import();
    QApplication::processEvents();
    ASSERT_NE(opc->Current(), nullptr);
    EXPECT_EQ(opc->Current()->FileName, QStringLiteral("opc_prices_rostelecom_2026-12.csv"));
    EXPECT_EQ(opc->Current()->OperCode, QStringLiteral("MGRT"));
    ASSERT_EQ(opc->tvLines->topLevelItemCount(), 5);
    EXPECT_EQ(opc->tvLines->topLevelItem(1)->text(5), QStringLiteral("4915-4917"));
    EXPECT_EQ(opc->tvLines->topLevelItem(4)->text(7), QStringLiteral("4.3333"));
    bvxtest::SaveShot(opc->window(), QStringLiteral("imports_opc_files"));
    frmMain = nullptr;
}

TEST_F(CodeImportsUi, AClientsUserImportsTheDemoInternetCodesBelowTheirNodeShot)
{
    RegisterClientsClasses();
    TfrmMain window;
    frmMain = &window;
    window.resize(1000, 600);
    window.show();
    window.TntActionList1Update(nullptr);
    QApplication::processEvents();

    QAction *open = window.Action(QStringLiteral("acImportIPCFiles"));
    ASSERT_TRUE(open->isVisible() && open->isEnabled()) << "the menu waits for the files' container and the right";
    open->trigger();
    auto *files = OpenFrame<TframeImportIPCFiles>();
    ASSERT_NE(files, nullptr);
    files->window()->resize(1200, 700);

    // "Импортировать" opens the import dialog (not modal); a second call brings the same one up.
    files->acNew->trigger();
    TfrmImportIPC *d = ShowImportIPC(&window);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->ImportFields(), (QStringList{QStringLiteral("area_name"), QStringLiteral("codes"), QStringLiteral("begin_dt"),
                                              QStringLiteral("end_dt")}));
    // The names come in one string separated by semicolons; empty parts are dropped, so a trailing
    // semicolon does not count as another field.
    EXPECT_EQ(d->RequiredImportFields().split(u';', Qt::SkipEmptyParts), QStringList{QStringLiteral("codes")});
    // OK without a file keeps the dialog open.
    d->btnOk->click();
    EXPECT_TRUE(Messages().contains(QStringLiteral("Укажите импортируемый файл"))) << Messages().join(u'|').toStdString();
    EXPECT_TRUE(d->isVisible());
    ImportFileChooser() = [](QWidget *, const QString &) { return Demo("internet_codes_2026-12.csv"); };
    d->btnSelectFile->click();
    d->SetTemplate(QStringLiteral("Интернет-коды (CSV)"));
    d->ApplySelectedTemplate();
    // The dialog may delete itself when it closes. QPointer then turns null while d would dangle,
    // so after the click only alive is used, and both outcomes, deleted or hidden, pass.
    QPointer<TfrmImportIPC> alive(d);
    // Drops the message about the missing file, so only what this import says is checked.
    bvxtest::Boxes::seen.clear();
    d->btnOk->click();
    QApplication::processEvents();
    EXPECT_TRUE(Messages().contains(QStringLiteral("Импортировано 5 записей"))) << Messages().join(u'|').toStdString();
    EXPECT_TRUE(!alive || !alive->isVisible());

    // The window of files stands on the new file with its five lines.
    ASSERT_NE(files->Current(), nullptr);
    EXPECT_EQ(files->Current()->FileName, QStringLiteral("internet_codes_2026-12.csv"));
    EXPECT_EQ(files->Current()->Id, std::stoll(Q("select max(ipc_file_id) from ipc_files")));
    ASSERT_EQ(files->tvLines->topLevelItemCount(), 5);
    EXPECT_EQ(files->tvLines->topLevelItem(3)->text(2), QStringLiteral("370-372"));
    EXPECT_EQ(files->tvLines->topLevelItem(4)->text(4), QStringLiteral("31.12.2027 00:00"));

    // The demo's Internet node is chosen in the card, then the file is processed below it.
    IpcParentChooser() = [](QWidget *, qint64) { return qint64(9711); };
    // ChangeParent calls the chooser set above. The ASSERT leaves only this function, not the
    // test, and keeps item(0) from being read in an empty list.
    bvxtest::OnNextModal<TfrmIPCFile>(true, [](TfrmIPCFile *card) {
        card->ChangeParent();
        ASSERT_EQ(card->lbPhoneCode->count(), 1);
        EXPECT_EQ(card->lbPhoneCode->item(0)->text(), QStringLiteral("• Интернет-направления [IP]"));
    });
    files->EditFile();
    EXPECT_EQ(files->Current()->ParentName, QStringLiteral("Интернет-направления"));
    files->ProcessFile();
    // Each full code is the parent's IP followed by a code from the file. The range 370-372
    // becomes three codes with one name, so the five lines give more rows, eight in all. They are
    // ordered as text, which puts IP370 before IP49 and IP7 before IP76.
    EXPECT_EQ(Q("select string_agg(full_phone_code || ' ' || phone_code_name, ', ' order by full_phone_code) "
                "from phone_codes where par_phone_code_id = 9711"),
              "IP370 Прибалтика, IP371 Прибалтика, IP372 Прибалтика, IP49 Германия, IP7 Россия, IP76 Казахстан, "
              "IP77 Казахстан, IP86 Китай");
    // Once processed, the file is in state X and its action is off, so the user cannot start it a
    // second time.
    EXPECT_EQ(files->Current()->State, QChar(u'X'));
    EXPECT_FALSE(files->acProcess->isEnabled());
    bvxtest::SaveShot(files->window(), QStringLiteral("imports_ipc_demo_files"));
    frmMain = nullptr;
}
