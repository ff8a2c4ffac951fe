// The user settings dialog over a settings store in a private configuration folder: every key
// read into its control and written back by its rule, the page it opens on, and the parts that
// depend on the client states and the wizard switch.
#include "user_settings.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "message_boxes.h"
#include "private_home.h"
#include "qt_printers.h"
#include "session/rules_source.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

const QString kRoot = QStringLiteral("\\Software\\Korvald\\Brovix3\\Clients");
const QString kSetup = QStringLiteral("setup");
const QString kDur = QStringLiteral("setup\\dur_output_format");

// The containers the dialog and the rules layer look up, kept in memory.
struct Rules
{
    // Declared before the container pointers, since members are initialised in order of
    // declaration and both initialisers below call into Db.
    TbuDatabase Db;
    TbuDataContainer *States = Db.CreateContainer(QStringLiteral("client_state_types"), QString());
    TbuDataContainer *Features = Db.CreateContainer(QStringLiteral("features"), QString());
    Rules()
    {
        States->CreateField("client_state_id", fkData, ftuInt64, ffuPrimaryKey);
        States->CreateField("name", fkData, ftuString);
        // Added against alphabetical order, 5 before 3, so the order of the records is not the
        // sorted order the dialog gives its list.
        States->AddRecord({QVariant(qint64(5)), QStringLiteral("Расторгнут")});
        States->AddRecord({QVariant(qint64(3)), QStringLiteral("Блокирован")});
        Features->CreateField("name", fkData, ftuString, ffuPrimaryKey);
        Features->CreateField("value_new", fkData, ftuString);
        Features->CreateField("value", fkData, ftuString);
        Features->CreateField("version", fkData, ftuInteger);
    }
    // Replaces the feature records as a whole. Off is modelled by the absence of the record, not
    // by a record with value 0.
    void Wizard(bool On)
    {
        Features->Records()->Clear();
        if (On)
            Features->AddRecord({QStringLiteral("CREATE_CLIENT_WIZARD"), QStringLiteral("1"), QStringLiteral("1"), 1});
    }
};

// Each test gets a fresh configuration folder and its own in-memory containers, so no setting
// leaks from one test into another.
class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Must come before OpenStore: the store is then created under the temporary folder and not
        // among the settings of whoever runs the tests.
        bvxtest::UsePrivateHome(home);
        OpenStore();
        SetRulesDatabase(&rules.Db);
    }
    void TearDown() override
    {
        // The rules layer holds a pointer into the member rules, so it is detached before the
        // fixture is destroyed.
        SetRulesDatabase(nullptr);
        FreeGlobalConfig();
    }
    // Drops the current store and builds a new one. A pointer or reference obtained from
    // GlobalConfig() before this call must not be used after it.
    void OpenStore()
    {
        FreeGlobalConfig();
        RegisterStandardSections(CreateGlobalConfig(kRoot), QString());
    }
    // The store as a new run of the program reads it from the folder.
    TGlobalConfig &Reread()
    {
        // The reference returned is good until the next OpenStore or Reread, so a test fetches it
        // again after each later change it wants to see from disk.
        OpenStore();
        return *GlobalConfig();
    }
    // Without an argument the dialog uses the fixture's containers. The show call matters, because
    // the dialog reads the store on its first show and not in its constructor.
    std::unique_ptr<TfrmSetup> Shown(TbuDatabase *Db = nullptr)
    {
        auto d = std::make_unique<TfrmSetup>(nullptr, Db ? Db : &rules.Db);
        d->show();
        return d;
    }
    // Clicks the real button, so closing passes through the dialog's own checks and saving. The
    // object itself lives on, and tests read its controls afterwards.
    static void Close(TfrmSetup &D, bool Ok) { (Ok ? D.btnOk : D.btnCancel)->click(); }

    QTemporaryDir home;
    Rules rules;
};

TEST_F(Settings, OpensOnInterfaceOrTheStoredPage)
{
    struct Case
    {
        const char *name;
        bool savePages;
        int stored; // -1: none
        const char *page;
    };
    // Stored numbers are tab indexes that count the hidden first tab: 0 is that tab, 1 tsSearch, 2
    // tsInterface, 4 tsCopySetup. A stored 0 therefore moves to the next visible page, while 42
    // lies past the end and falls back to tsInterface.
    const Case cases[] = {
        {"without save_pages", false, 4, "tsInterface"},
        {"stored page", true, 4, "tsCopySetup"},
        {"stored hidden first page", true, 0, "tsSearch"},
        {"out of range", true, 42, "tsInterface"},
        {"nothing stored", true, -1, "tsInterface"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GlobalConfig()->WriteBoolean(kSetup, QStringLiteral("save_pages"), c.savePages);
        if (c.stored >= 0)
            GlobalConfig()->WriteInteger(QStringLiteral("frmSetup"), QStringLiteral("PageControl"), c.stored);
        else
            GlobalConfig()->DeleteKey(QStringLiteral("frmSetup"), QStringLiteral("PageControl"));
        auto d = Shown();
        EXPECT_FALSE(d->PageControl->isTabVisible(0));
        EXPECT_EQ(d->PageControl->currentWidget()->objectName(), QString::fromLatin1(c.page));
        // With save_pages on, Cancel stores the page as well. The next case writes or deletes the
        // key before it opens a dialog, so the cases stay independent.
        Close(*d, false);
    }
}

// Pins the two ways of saving: most keys are left out of the store while they equal their default,
// and a fixed set is written whatever its value.
TEST_F(Settings, OkAtDefaultsWritesOnlyTheAlwaysKeys)
{
    auto d = Shown();
    EXPECT_EQ(d->cbState->currentText(), QStringLiteral("(показывать всех)"));
    Close(*d, true);
    EXPECT_FALSE(d->isVisible());
    TGlobalConfig &c = Reread();
    for (const char *key : {"srch_show_act_dt", "srch_show_inact_dt", "srch_show_inact", "srch_use_delay",
                            "zqv_clients_only", "save_pages", "main_show_icons", "max_records", "FramesLayout",
                            "ShowToolbarsInCommonWindow", "ForceShowToolbars", "NeedContract", "NeedSrvGroup",
                            "exp_excel_max_rec_on_sheet"})
        EXPECT_FALSE(c.ValueExists(kSetup, QString::fromLatin1(key))) << key;
    for (const char *key : {"0", "1", "2"})
        EXPECT_FALSE(c.ValueExists(kDur, QString::fromLatin1(key))) << key;
    const std::pair<const char *, int> always[] = {
        {"inv_client_state_id", 0},         {"save_www_users_copy_options", 0}, {"save_other_copy_options", 0},
        {"rebill_with_bill_entry", 0},      {"set_on_rebill_by_default", 0},   {"edVolumeFormat", 0},
        {"edDurationFormat", 0},            {"wizard_create_accounts_to_contract", 1},
        {"wizard_show_client_contacts", 1}, {"wizard_can_create_wires", 0}};
    // ValueExists is checked apart from the value, and the read falls back to -1, so a missing key
    // cannot pass for a stored 0.
    for (const auto &[key, value] : always) {
        EXPECT_TRUE(c.ValueExists(kSetup, QString::fromLatin1(key))) << key;
        EXPECT_EQ(c.ReadInteger(kSetup, QString::fromLatin1(key), -1), value) << key;
    }
}

// Moves the controls away from their defaults, saves, and checks the result twice: as raw keys in
// a reopened store, and as the state of a second dialog.
TEST_F(Settings, EveryKeyIsWrittenAndReadBack)
{
    {
        auto d = Shown();
        d->chbSrchShowActDt->setChecked(false);
        d->chbSrchShowInactDt->setChecked(false);
        d->chbSrchShowInact->setChecked(false);
        d->chbSrchUseDelay->setChecked(false);
        d->cbState->setCurrentIndex(d->cbState->findText(QStringLiteral("Расторгнут")));
        d->rbZQVClients->setChecked(true);
        d->chbSavePages->setChecked(true);
        d->chbMainShowIcons->setChecked(false);
        d->edMaxRecords->setValue(250);
        d->btnLayout[3]->click();
        // click is used here instead of setChecked, because the dialog updates the dependent box
        // on the clicked signal, which setChecked does not send. The round trip shows the box
        // going off and on again.
        d->rbToolbarsOnTop->click();
        EXPECT_FALSE(d->chbForceShowToolbars->isEnabled());
        d->rbToolbarsInOwnWindow->click();
        EXPECT_TRUE(d->chbForceShowToolbars->isEnabled());
        d->chbForceShowToolbars->setChecked(true);
        d->chbNeedContract->setChecked(true);
        d->chbNeedSrvGroup->setChecked(true);
        d->chbSaveWwwUsersCopyOptions->setChecked(true);
        d->chbSaveOtherCopyOptions->setChecked(true);
        d->chbRebillWithBillEntry->setChecked(true);
        d->rbRebill[2]->setChecked(true);
        d->edVolumeFormat->setCurrentIndex(2);
        d->edDurationFormat->setCurrentIndex(3);
        d->chbWizardCreateAccounts->setChecked(false);
        d->chbWizardShowClientContacts->setChecked(false);
        d->chbWizardCanCreateWires->setChecked(true);
        d->edExcelMaxRecOnSheet->setText(QStringLiteral("65536"));
        d->edDurFmt[0]->setText(QStringLiteral("S"));
        d->edDurFmt[1]->clear();
        d->edDurFmt[2]->setText(QStringLiteral("H:MM"));
        Close(*d, true);
    }
    TGlobalConfig &c = Reread();
    const std::pair<const char *, int> values[] = {
        {"srch_show_act_dt", 0}, {"srch_show_inact_dt", 0}, {"srch_show_inact", 0}, {"srch_use_delay", 0},
        {"inv_client_state_id", 5}, {"zqv_clients_only", 1}, {"save_pages", 1}, {"main_show_icons", 0},
        {"max_records", 250}, {"FramesLayout", 3}, {"ForceShowToolbars", 1},
        {"NeedContract", 1}, {"NeedSrvGroup", 1}, {"save_www_users_copy_options", 1}, {"save_other_copy_options", 1},
        {"rebill_with_bill_entry", 1}, {"set_on_rebill_by_default", 2}, {"edVolumeFormat", 2},
        {"edDurationFormat", 3}, {"wizard_create_accounts_to_contract", 0}, {"wizard_show_client_contacts", 0},
        {"wizard_can_create_wires", 1}, {"exp_excel_max_rec_on_sheet", 65536}};
    for (const auto &[key, value] : values)
        EXPECT_EQ(c.ReadInteger(kSetup, QString::fromLatin1(key), -1), value) << key;
    // ShowToolbarsInCommonWindow is back at its default: not stored.
    EXPECT_FALSE(c.ValueExists(kSetup, QStringLiteral("ShowToolbarsInCommonWindow")));
    EXPECT_EQ(c.ReadString(kDur, QStringLiteral("0"), QStringLiteral("?")), QStringLiteral("S"));
    // An empty template differs from its default: stored as the empty text.
    EXPECT_TRUE(c.ValueExists(kDur, QStringLiteral("1")));
    EXPECT_EQ(c.ReadString(kDur, QStringLiteral("1"), QStringLiteral("?")), QString());
    EXPECT_EQ(c.ReadString(kDur, QStringLiteral("2"), QStringLiteral("?")), QStringLiteral("H:MM"));

    // The next dialog shows what is stored.
    auto d = Shown();
    EXPECT_FALSE(d->chbSrchShowActDt->isChecked());
    EXPECT_EQ(d->cbState->currentText(), QStringLiteral("Расторгнут"));
    EXPECT_TRUE(d->rbZQVClients->isChecked());
    EXPECT_TRUE(d->chbSavePages->isChecked());
    EXPECT_EQ(d->edMaxRecords->value(), 250);
    EXPECT_TRUE(d->btnLayout[3]->isChecked());
    EXPECT_TRUE(d->rbToolbarsInOwnWindow->isChecked());
    EXPECT_TRUE(d->chbForceShowToolbars->isChecked());
    EXPECT_TRUE(d->rbRebill[2]->isChecked());
    EXPECT_EQ(d->edVolumeFormat->currentIndex(), 2);
    EXPECT_EQ(d->edDurationFormat->currentIndex(), 3);
    EXPECT_TRUE(d->chbWizardCanCreateWires->isChecked());
    EXPECT_EQ(d->edExcelMaxRecOnSheet->text(), QStringLiteral("65536"));
    EXPECT_EQ(d->edDurFmt[1]->text(), QString());
    // The reset button puts the default back; the store keeps its value until OK.
    d->btnDurFmtReset[1]->click();
    EXPECT_EQ(d->edDurFmt[1]->text(), QStringLiteral("MM:SS"));
    EXPECT_TRUE(GlobalConfig()->ValueExists(kDur, QStringLiteral("1")));
    // The reset text MM:SS equals the default, so OK removes the key that held the empty text.
    Close(*d, true);
    EXPECT_FALSE(Reread().ValueExists(kDur, QStringLiteral("1")));
}

TEST_F(Settings, PagePositionIsStoredOnlyWhenSavePagesWasAlreadyOn)
{
    const QString page = QStringLiteral("PageControl");
    {
        auto d = Shown();
        // This OK turns the setting on, but the page is not stored yet: closing looks at the
        // stored setting, which is still off at that moment.
        d->chbSavePages->setChecked(true);
        d->PageControl->setCurrentWidget(d->tsFormating);
        Close(*d, true);
    }
    EXPECT_FALSE(Reread().ValueExists(QStringLiteral("frmSetup"), page));
    {
        // Now it is on: Cancel stores the page and nothing else.
        auto d = Shown();
        d->PageControl->setCurrentWidget(d->tsFormating);
        d->chbMainShowIcons->setChecked(false);
        d->edMaxRecords->setValue(5);
        Close(*d, false);
    }
    TGlobalConfig &c = Reread();
    // Index 6 is tsFormating, counted from the hidden tab at 0: search 1, interface 2, contracts
    // 3, copying 4, re-rating 5, formatting 6.
    EXPECT_EQ(c.ReadInteger(QStringLiteral("frmSetup"), page, -1), 6);
    EXPECT_FALSE(c.ValueExists(kSetup, QStringLiteral("main_show_icons")));
    EXPECT_FALSE(c.ValueExists(kSetup, QStringLiteral("max_records")));
}

TEST_F(Settings, SheetSizeIsDeletedWhenEmptyAndRefusedOutOfRange)
{
    GlobalConfig()->WriteInteger(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet"), 1000);
    auto d = Shown();
    EXPECT_EQ(d->edExcelMaxRecOnSheet->text(), QStringLiteral("1000"));
    // Catches the message boxes for the rest of the test, so a refusal can be counted and does not
    // wait for a user.
    bvxtest::SinkGuard boxes(IDOK);
    // One below and one above the accepted range of 3 to 1048576. setText is not held back by the
    // field's validator, so these values reach the check made on OK.
    for (const char *bad : {"2", "1048577"}) {
        SCOPED_TRACE(bad);
        // Cleared on each turn, so a size of 1 below means one message for this value alone.
        bvxtest::Boxes::seen.clear();
        d->edExcelMaxRecOnSheet->setText(QString::fromLatin1(bad));
        Close(*d, true);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->PageControl->currentWidget(), d->tsExportToExcel);
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
    }
    // Neither refused OK has touched the stored 1000.
    EXPECT_EQ(GlobalConfig()->ReadInteger(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet"), -1), 1000);
    d->edExcelMaxRecOnSheet->clear();
    Close(*d, true);
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(Reread().ValueExists(kSetup, QStringLiteral("exp_excel_max_rec_on_sheet")));
}

TEST_F(Settings, WithoutClientStatesTheListIsOffAndItsKeyUntouched)
{
    // A database without the client_state_types container. It is declared before the dialog, so it
    // outlives it.
    TbuDatabase empty;
    GlobalConfig()->WriteInteger(kSetup, QStringLiteral("inv_client_state_id"), 7);
    auto d = Shown(&empty);
    EXPECT_FALSE(d->cbState->isEnabled());
    EXPECT_EQ(d->StatesProxy(), nullptr);
    Close(*d, true);
    EXPECT_EQ(Reread().ReadInteger(kSetup, QStringLiteral("inv_client_state_id"), -1), 7);
    // With the list, "(показывать всех)" stores 0.
    auto withStates = Shown();
    // The stored 7 matches neither of the two states, 5 and 3, so the list shows its first entry.
    EXPECT_EQ(withStates->cbState->currentText(), QStringLiteral("(показывать всех)"));
    // Another state is picked and the first entry chosen again, so the 0 checked below replaces
    // the stored 7 after a real change of selection.
    withStates->cbState->setCurrentIndex(withStates->cbState->findText(QStringLiteral("Блокирован")));
    withStates->cbState->setCurrentIndex(0);
    Close(*withStates, true);
    EXPECT_EQ(Reread().ReadInteger(kSetup, QStringLiteral("inv_client_state_id"), -1), 0);
}

TEST_F(Settings, WizardPageFollowsTheSwitchAndItsKeysAreWrittenEitherWay)
{
    // Set away from its default of false, so the checks can tell a value loaded into the hidden
    // page from an untouched box.
    GlobalConfig()->WriteBoolean(kSetup, QStringLiteral("wizard_can_create_wires"), true);
    rules.Wizard(false);
    {
        auto d = Shown();
        EXPECT_FALSE(d->PageControl->isTabVisible(d->PageControl->indexOf(d->tsCreateClientWizard)));
        EXPECT_TRUE(d->chbWizardCanCreateWires->isChecked());
        Close(*d, true);
    }
    TGlobalConfig &c = Reread();
    EXPECT_EQ(c.ReadInteger(kSetup, QStringLiteral("wizard_can_create_wires"), -1), 1);
    // Nothing had stored this key before: it appears with its default of 1, because the wizard
    // keys are written on each OK, hidden page or not.
    EXPECT_EQ(c.ReadInteger(kSetup, QStringLiteral("wizard_create_accounts_to_contract"), -1), 1);
    rules.Wizard(true);
    // The switch is read in the dialog's constructor, so the change needs a new dialog to take
    // effect.
    auto d = Shown();
    EXPECT_TRUE(d->PageControl->isTabVisible(d->PageControl->indexOf(d->tsCreateClientWizard)));
}

// Takes pictures of four pages, making each page current before its shot, and leaves by Cancel so
// no setting is saved.
TEST_F(Settings, UserSettingsShot)
{
    auto d = Shown();
    bvxtest::SaveShot(d.get(), QStringLiteral("user_settings"));
    d->PageControl->setCurrentWidget(d->tsClientContractsSetup);
    bvxtest::SaveShot(d.get(), QStringLiteral("user_settings_contracts"));
    d->PageControl->setCurrentWidget(d->tsFormating);
    bvxtest::SaveShot(d.get(), QStringLiteral("user_settings_formatting"));
    d->PageControl->setCurrentWidget(d->tsSearch);
    bvxtest::SaveShot(d.get(), QStringLiteral("user_settings_search"));
    Close(*d, false);
}

} // namespace
