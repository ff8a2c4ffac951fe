// The Orvantel private-person wizard over the demo data: a current client through all six pages
// with one contract after going back and forth and a switch-on group for an exact sum; a
// potential client who passes with his name alone and gets no contract; a failing save that
// leaves nothing; the clients that the wizard refuses to load; the client list's actions.
#include "client_objects_dm.h"
#include "card_address.h"
#include "wizard/orvtl_wizard.h"
#include "clientcard/client_list_frame.h"

#include "base/message_sink.h"
#include "session/features.h"
#include "ui/field_marks.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Takes a connection from connectTestDb() on every call and returns one value as text. The checks
// therefore read what the database holds and not what the wizard's widgets show. Queries that
// compare several columns join them with '|' into one string.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// Plain address text, not the id of a directory row. The first test expects to find it unchanged
// in legal_address_str.
const QString kAddress = QStringLiteral("Москва, ул. Тверская, д. 7, кв. 12");

// Holds one wizard in w, which Make() builds and the other helpers act on. Googletest constructs a
// new fixture for each test, so w, the temporary home and the saved hook are not carried from one
// test to the next.
class OrvtlWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test saves clients and contacts over the same demo data: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The feature row is written before StartDM(), and TbvxFeatures::Reset() comes after the
        // write. Keep that order: the test of refused clients repeats the write and the reset
        // before it expects IsEnabled() to answer differently.
        Sql("update client_side_features set value = 'ORVANTEL' where name = 'CLIENT_NAME'");
        objtest::StartDM();
        TbvxFeatures::Reset();
        oldEditor = TfrmClientWizardOrvtl::AddressEditor();
        TfrmClientWizardOrvtl::AddressEditor() = [](QWidget *, QString &A) {
            A = kAddress;
            return true;
        };
    }
    void TearDown() override
    {
        // The wizard goes before StopDM(), so it is not destroyed after the data module it was
        // created under has been stopped.
        w.reset();
        TfrmClientWizardOrvtl::AddressEditor() = oldEditor;
        objtest::StopDM();
    }
    // Client 0 starts a new client, another id loads that one. The new wizard replaces the one in
    // w, so an id needed from the old wizard must be read before this call. It is really shown
    // because isVisible() on its labels is false while the window is hidden.
    void Make(qint64 Client = 0)
    {
        w = std::make_unique<TfrmClientWizardOrvtl>();
        w->Preload(Client);
        w->resize(620, 600);
        w->show();
        QApplication::processEvents();
    }
    // Presses the real button, and click() does nothing on a disabled one. A refused step leaves
    // the page as it was, so callers check Page() afterwards.
    void Next()
    {
        w->btnFrwrd->click();
        QApplication::processEvents();
    }
    // Text of the newest recorded message, or an empty string if there is none. Nothing is cleared
    // here, so after a step that raised no message it can still be the text of an earlier one.
    QString LastBox() const { return bvxtest::Boxes::seen.isEmpty() ? QString() : bvxtest::Boxes::seen.last().Text; }
    // Fills what a current client needs to leave page 1. The legal address arrives through the
    // AddressEditor() hook, so a test that wants another address must replace the hook first. The
    // postal address is left alone.
    void FillPassport()
    {
        w->edName->setText(QStringLiteral("Сидоров Иван Кузьмич"));
        w->ed_cp_born->setText(u"17.05.1980"_qs);
        w->ed_cp_ser->setText(u"4510"_qs);
        w->ed_cp_num->setText(u"123456"_qs);
        w->ed_cp_who->setText(QStringLiteral("ОВД Таганского района"));
        w->ed_cp_when->setText(u"01.06.2005"_qs);
        w->btnLegalAddress->click();
        w->ed_cp_inn->setText(u"500100732259"_qs);
    }
    // The client id as text for building SQL. It is "0" until a save has succeeded.
    std::string Id() const { return std::to_string(w->ClientId()); }

    QTemporaryDir home;
    std::unique_ptr<TfrmClientWizardOrvtl> w;
    std::function<bool(QWidget *, QString &)> oldEditor;
};

TEST_F(OrvtlWizard, ACurrentClientThroughAllPagesGetsOneContractAndASwitchOnGroup)
{
    bvxtest::SinkGuard sink(IDOK);
    Make();
    EXPECT_EQ(w->lblHello->text(), QStringLiteral("Основные реквизиты клиента"));
    EXPECT_TRUE(w->rbClientStateC->isChecked()) << "a new client starts as current";
    EXPECT_FALSE(w->acFrwrd->isEnabled()) << "no name yet";
    EXPECT_FALSE(w->acBack->isEnabled());
    EXPECT_FALSE(w->acOk->isEnabled()) << "nothing saved yet";
    EXPECT_NE(RequiredMarkOf(w->findChild<QLabel *>(u"lblcp_born"_qs)), nullptr) << "a current client's passport is required";

    // The checks of page 1, one field wrong at a time.
    w->edName->setText(QStringLiteral("Сидоров Иван Кузьмич"));
    EXPECT_TRUE(w->acFrwrd->isEnabled());
    // The name alone enables the forward action; the other required fields are checked on the
    // click. The wizard stays on page 1 and reports the missing birth date.
    Next();
    EXPECT_EQ(w->Page(), 1);
    EXPECT_EQ(LastBox(), QStringLiteral("Укажите \"Дата рождения\""));
    FillPassport();
    w->ed_cp_ser->setText(u"4511"_qs);
    EXPECT_EQ(w->ed_cp_inn->text(), u"500100732259"_qs) << "the taxpayer number is never made up from the passport";
    // Series 4510, number 123456 and then 00: the length is right but the checksum is not. By the
    // public INN rule the weighted sum for the last digit is 172, and 172 mod 11 is 7, not 0. For
    // 500100732259 the same sum is 141, which gives the 9 it ends with.
    w->ed_cp_inn->setText(u"451012345600"_qs);
    Next();
    EXPECT_EQ(w->Page(), 1);
    EXPECT_EQ(LastBox(), QStringLiteral("Неправильный формат ИНН"));
    w->ed_cp_inn->setText(u"500100732259"_qs);
    EXPECT_EQ(w->edLegalAddress->text().isEmpty(), false);

    // Pages 2 and 3, then the save.
    Next();
    ASSERT_EQ(w->Page(), 2) << LastBox().toStdString();
    w->lstClientGroups->item(0)->setCheckState(Qt::Checked);
    Next();
    ASSERT_EQ(w->Page(), 3);
    EXPECT_EQ(Q("select count(*) from clients where name = 'Сидоров Иван Кузьмич'"), "0") << "nothing before the save";
    Next();
    ASSERT_EQ(w->Page(), 4) << LastBox().toStdString();
    ASSERT_TRUE(w->ClientSaved());
    // Without coalesce a null address would turn the whole concatenated string into null. With it
    // a missing address shows as '-' and the other two parts stay readable in the failure.
    EXPECT_EQ(Q("select physical || '|' || st.code || '|' || coalesce(legal_address_str, '-') from clients c"
                " join client_state_types st on st.client_state_id = c.state_id where client_id = " + Id()),
              "1|ACTIVE|" + kAddress.toStdString());
    // The sorted list proves more than a count: a missing, extra or doubled parameter row changes
    // the string.
    EXPECT_EQ(Q("select string_agg(param_code, ',' order by param_code) from client_params where client_id = " + Id()),
              "C_INN,cl_passp_born,cl_passp_num,cl_passp_ser,cl_passp_when,cl_passp_who");
    // The contact person is made from the single name field: its first word becomes the last name
    // and its second the first name.
    EXPECT_EQ(Q("select last_name || ' ' || first_name from contact_persons where client_id = " + Id()), "Сидоров Иван");
    EXPECT_EQ(Q("select count(*) from clients_groups_belongs where client_id = " + Id()), "1");

    // Back from page 4 skips the confirmation; forward from 2 saves again, without a new row.
    w->btnBack->click();
    EXPECT_EQ(w->Page(), 2);
    Next();
    EXPECT_EQ(w->Page(), 4);
    EXPECT_EQ(Q("select count(*) from contact_persons where client_id = " + Id()), "1") << "one contact person";

    // Page 5: no contract yet, forward makes one, back and forth makes no second.
    Next();
    ASSERT_EQ(w->Page(), 5);
    ASSERT_EQ(w->cmbContracts->count(), 1);
    EXPECT_EQ(w->cmbContracts->itemText(0), QStringLiteral("( создать новый договор )"));
    // Label4 and Label6 exclude each other by client state. A current client sees Label4, and the
    // test of the potential client expects the reverse.
    EXPECT_TRUE(w->Label4->isVisible());
    EXPECT_FALSE(w->Label6->isVisible());
    // Leaving page 5 creates the contract at once, before OK on page 6.
    Next();
    ASSERT_EQ(w->Page(), 6) << LastBox().toStdString();
    EXPECT_GT(w->ContractId(), 0);
    EXPECT_TRUE(w->lblHello->text().startsWith(QStringLiteral("Договор: "))) << w->lblHello->text().toStdString();
    EXPECT_FALSE(w->lblHello->text().contains(QStringLiteral("не выбран")));
    w->btnBack->click();
    // The combo box now stands on the contract just made instead of the item for a new one, which
    // is why the next step forward reuses it.
    EXPECT_EQ(w->cmbContracts->currentData().toLongLong(), w->ContractId());
    Next();
    EXPECT_EQ(Q("select count(*) from client_contracts where client_id = " + Id()), "1");

    // Page 6: the sum is asked for; then OK makes the group in one unit with the client.
    EXPECT_TRUE(w->rbNewSGOn->isChecked());
    EXPECT_FALSE(w->rbNewSGSrv->isVisible());
    ASSERT_GT(w->cmbNewSGOn->count(), 0);
    EXPECT_FALSE(w->acFrwrd->isEnabled());
    w->btnOk->click();
    EXPECT_EQ(LastBox(), QStringLiteral("Укажите сумму включения"));
    EXPECT_TRUE(w->isVisible()) << "the dialog stays on its page";
    // The comma is accepted as the decimal separator: 250,5 typed here is expected as 250.5 in
    // services.qty.
    w->edNewSGOnSumm->setText(u"250,5"_qs);
    w->btnOk->click();
    EXPECT_EQ(w->ModalResult(), mrOk) << LastBox().toStdString();
    ASSERT_GT(w->SGId(), 0);
    EXPECT_EQ(Q("select g.contract_id || '|' || s.qty from service_groups g join services s"
                " on s.service_group_id = g.service_group_id where g.service_group_id = " + std::to_string(w->SGId())),
              std::to_string(w->ContractId()) + "|250.5");
}

TEST_F(OrvtlWizard, APotentialClientPassesWithHisNameAndGetsNoContract)
{
    bvxtest::SinkGuard sink(IDOK);
    Make();
    w->rbClientStateP->click();
    EXPECT_EQ(RequiredMarkOf(w->findChild<QLabel *>(u"lblcp_born"_qs)), nullptr);
    w->edName->setText(QStringLiteral("Возможный Клиент"));
    // No passport field is filled, so two steps reaching page 3 show that the requirement went
    // away with the state and not just its mark on the label.
    Next();
    Next();
    ASSERT_EQ(w->Page(), 3) << LastBox().toStdString();
    Next();
    Next();
    ASSERT_EQ(w->Page(), 5) << LastBox().toStdString();
    EXPECT_TRUE(w->Label6->isVisible());
    EXPECT_FALSE(w->Label4->isVisible());
    EXPECT_FALSE(w->acFrwrd->isEnabled()) << "no new contract for a potential client";
    EXPECT_EQ(Q("select st.code from clients c join client_state_types st on st.client_state_id = c.state_id"
                " where client_id = " + Id()), "POTENTIAL");
    // Cancel keeps what was saved.
    w->btnCancel->click();
    EXPECT_EQ(Q("select count(*) from clients where client_id = " + Id()), "1");
    EXPECT_EQ(Q("select count(*) from client_contracts where client_id = " + Id()), "0");

    // Loaded again, he keeps his state and the wizard starts where the data is.
    const qint64 id = w->ClientId();
    Make(id);
    EXPECT_TRUE(w->rbClientStateP->isChecked());
    EXPECT_EQ(w->edName->text(), QStringLiteral("Возможный Клиент"));
    EXPECT_TRUE(w->acOk->isEnabled()) << "a saved client may be finished at once";
}

TEST_F(OrvtlWizard, AFailingSaveLeavesNothingAndTheNextTryInsertsOnce)
{
    bvxtest::SinkGuard sink(IDOK);
    Make();
    FillPassport();
    Next();
    Next();
    ASSERT_EQ(w->Page(), 3);
    // The contact person cannot be written: the whole save goes back.
    Sql("alter table contact_persons add constraint orvtl_test_ck check (last_name <> 'Сидоров')");
    Next();
    EXPECT_EQ(w->Page(), 3);
    EXPECT_FALSE(w->ClientSaved());
    // The id has to be 0 again after the rollback. A leftover id would make the next try treat the
    // client as already saved, while its row does not exist.
    EXPECT_EQ(w->ClientId(), 0);
    EXPECT_FALSE(LastBox().isEmpty());
    EXPECT_EQ(Q("select count(*) from clients where name = 'Сидоров Иван Кузьмич'"), "0");
    EXPECT_EQ(Q("select count(*) from client_params where value = '500100732259'"), "0");
    Sql("alter table contact_persons drop constraint orvtl_test_ck");
    Next();
    EXPECT_EQ(w->Page(), 4) << LastBox().toStdString();
    EXPECT_EQ(Q("select count(*) from clients where name = 'Сидоров Иван Кузьмич'"), "1");
}

// An address of the street directory comes from the dialog as its row's id: the client keeps it
// in both addresses as the card does, with the card's twins, and its bill prints the same line.
TEST_F(OrvtlWizard, AnAddressOfTheDirectoryIsStoredAsTheCardStoresIt)
{
    bvxtest::SinkGuard sink(IDOK);
    const std::string id = Q("call bvx_city_address.get_address_id(null, '125009', 260, 4351, 1, '15', '7', null, null, null,"
                             " null, null, null, null, null)");
    const std::string text = Q("select bvx_fmt.address('" + id + "', null, 0, 1, 1)");
    ASSERT_FALSE(text.empty());
    // Replaces the hook from SetUp() and returns the row id instead of text. The id is captured by
    // value, so the function does not depend on this test's local variable. Both address buttons
    // get the same id, hence the repeated id and text in the expected columns.
    TfrmClientWizardOrvtl::AddressEditor() = [id](QWidget *, QString &A) {
        A = QString::fromStdString(id);
        return true;
    };
    Make();
    FillPassport();
    w->btnPostalAddress->click();
    Next();
    Next();
    ASSERT_EQ(w->Page(), 3) << LastBox().toStdString();
    Next();
    ASSERT_EQ(w->Page(), 4) << LastBox().toStdString();
    EXPECT_EQ(cardaddress::Columns(Id()), id + "|" + text + "|" + id + "|" + text) << "the address row, as the card keeps it";
    std::string byHand;
    // A fatal failure inside a helper ends only the helper. The wrapper stops this test too,
    // before byHand is used without a client id in it.
    ASSERT_NO_FATAL_FAILURE(cardaddress::CardClient(id, byHand));
    EXPECT_EQ(cardaddress::Columns(Id()), cardaddress::Columns(byHand));
    EXPECT_EQ(cardaddress::PrintedAddress(Id()), cardaddress::PrintedAddress(byHand));
    // The printed line is formatted with 0 in the last two arguments, while the stored text above
    // used 1, so the two are compared with separate expectations.
    EXPECT_EQ(cardaddress::PrintedAddress(Id()), Q("select bvx_fmt.address('" + id + "', null, 0, 0, 0)"));
}

TEST_F(OrvtlWizard, ClientsTheWizardDoesNotTakeAreRefused)
{
    Sql("insert into clients (client_id, name, code, physical) values (919001, 'ООО Ромашка', 'Ромашка', 0);"
        "insert into clients (client_id, name, code, physical, state_id) select 919002, 'Приостановленный', 'П', 1,"
        " client_state_id from client_state_types where code = 'SUSPENDED'");
    // One case for each reason to refuse: no such row, physical = 0, and a person in a state other
    // than the two accepted. The texts are compared whole, so changing a message in the wizard
    // means changing it here.
    const std::pair<qint64, const char *> cases[] = {
        {919999, "Запись не найдена в БД"},
        {919001, "Этот мастер предназначен для работы только с физ. лицами"},
        {919002, "Этот мастер предназанчен для редактирования клиентов в состоянии \"Потенциальный\" или \"Текущий\""},
    };
    for (const auto &[id, text] : cases) {
        SCOPED_TRACE(id);
        auto wizard = std::make_unique<TfrmClientWizardOrvtl>();
        try {
            wizard->Preload(id);
            ADD_FAILURE() << "loaded";
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(text));
        }
    }
    // Without the current state in the database no new client can start.
    Sql("update client_state_types set code = 'ACTIVE_X' where code = 'ACTIVE'");
    auto wizard = std::make_unique<TfrmClientWizardOrvtl>();
    // Renaming the code hides the state from a lookup by code while its row and id stay. The code
    // is put back before the checks that follow.
    EXPECT_ANY_THROW(wizard->Preload(0));
    Sql("update client_state_types set code = 'ACTIVE' where code = 'ACTIVE_X'");

    // The list offers the wizard on this installation only.
    EXPECT_TRUE(TfrmClientWizardOrvtl::IsEnabled());
    Sql("update client_side_features set value = 'OTHER' where name = 'CLIENT_NAME'");
    TbvxFeatures::Reset();
    EXPECT_FALSE(TfrmClientWizardOrvtl::IsEnabled());
}

TEST_F(OrvtlWizard, CreateClientGoesToTheContractMadeEvenWhenCancelled)
{
    bvxtest::SinkGuard sink(IDOK);
    QList<std::pair<qint64, qint64>> wentTo;
    auto oldGoTo = TfrmClientWizardOrvtl::GoTo();
    TfrmClientWizardOrvtl::GoTo() = [&](qint64 C, qint64 G) { wentTo << std::pair{C, G}; };
    // The modal run: the client saved, a contract made on page 5, then Cancel on page 6.
    QTimer::singleShot(0, [this] {
        auto *d = qobject_cast<TfrmClientWizardOrvtl *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // Lends the dialog to w so that Next() and FillPassport() work on it. CreateClient() still
        // owns it, so release() must follow, or the dialog would be deleted twice.
        w.reset(d);
        FillPassport();
        // Five steps lead from page 1 to page 6, saving the client on leaving page 3 and making
        // the contract on leaving page 5.
        for (int i = 0; i < 5; ++i)
            Next();
        EXPECT_EQ(d->Page(), 6) << LastBox().toStdString();
        d->btnCancel->click();
        w.release();
    });
    const qint64 id = TfrmClientWizardOrvtl::CreateClient(nullptr);
    // Put back before the assertions, since a failed ASSERT returns at once and the hook would
    // keep a reference to the dead local wentTo.
    TfrmClientWizardOrvtl::GoTo() = oldGoTo;
    ASSERT_GT(id, 0);
    const qint64 contract = std::stoll(Q("select max(contract_id) from client_contracts where client_id = " + std::to_string(id)));
    ASSERT_EQ(wentTo.size(), 1);
    EXPECT_EQ(wentTo[0], (std::pair<qint64, qint64>{contract, 0})) << "no group: the contract";
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = " + std::to_string(contract)), "0");
}

TEST_F(OrvtlWizard, OrvtlWizardShot)
{
    bvxtest::SinkGuard sink(IDOK);
    Make();
    FillPassport();
    QApplication::processEvents();
    bvxtest::SaveShot(w.get(), QStringLiteral("orvtl_wizard_1_client"));
    const char *names[] = {"orvtl_wizard_2_groups", "orvtl_wizard_3_confirm", "orvtl_wizard_4_persons",
                           "orvtl_wizard_5_contract", "orvtl_wizard_6_switch_on"};
    // Each name belongs to the page reached by the step before it, starting with page 2. The sum
    // is filled in for the picture; OK is not pressed.
    for (const char *n : names) {
        Next();
        if (w->Page() == 6)
            w->edNewSGOnSumm->setText(u"500.00"_qs);
        QApplication::processEvents();
        bvxtest::SaveShot(w.get(), QString::fromLatin1(n));
    }
    // A wizard stuck on an earlier page would still produce every picture, under the wrong names.
    // This check reveals it.
    EXPECT_EQ(w->Page(), 6) << LastBox().toStdString();
}

} // namespace
