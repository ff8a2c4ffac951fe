// A client made by the client creation wizard over the demo data, against what the cards make by
// hand: the address kept as the card keeps it, the contacts where the card's "Контакты" reads them, the
// group and its services paid from the contract's account, a package without plans refused with
// the service card's message, and the small things of the pages.
#include "client_objects_dm.h"
#include "card_address.h"
#include "wizard/client_wizard.h"
#include "clientcard/contact_person.h"
#include "wizard/wizard_pages.h"
#include "clientcard/data/client_info_routines.h"
#include "packages/data/srv_group_package_routines.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "message_boxes.h"
#include "private_home.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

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

class ClientWizardLikeCard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        // The program's own address services, as bxClients installs them at its start.
        InstallSessionAddressServices();
        oldPack = SelectTarPack();
        oldWire = SelectFreeWire();
        oldAddress = WizardAddressEditor();
        SelectTarPack() = [this](QWidget *, qint64 &Id, const TSelectTarPackModeRec &) {
            if (packages.isEmpty())
                return false;
            Id = packages.takeFirst();
            return true;
        };
        SelectFreeWire() = [](TframeWiresData *, TFreeWireChoice &C) {
            C.WireId = 4203;
            C.Name = u"10.0.42.1"_qs;
            C.SourceId = 202;
            C.WireType = u"N"_qs;
            return true;
        };
        // The address dialog answers as it does for a street of the directory: the id of the
        // address row the database finds or makes.
        WizardAddressEditor() = [this](QWidget *, QString &A, bool, const QString &Target) {
            targets << Target;
            A = QString::fromStdString(Q("call bvx_city_address.get_address_id(null, '125009', 260, 4351, 1, '15', "
                                         "'7', null, null, null, null, null, null, null, null)"));
            return true;
        };
        wizard = std::make_unique<TfrmClientCreateWizard>();
        wizard->resize(600, 520);
        wizard->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        wizard.reset();
        SelectTarPack() = oldPack;
        SelectFreeWire() = oldWire;
        WizardAddressEditor() = oldAddress;
        objtest::StopDM();
    }
    static void Choose(QComboBox *Combo, const QString &Text)
    {
        const int i = Combo->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        Combo->setCurrentIndex(i);
        emit Combo->activated(i);
    }
    QAction *Action(const char *Name) { return wizard->findChild<QAction *>(QString::fromLatin1(Name)); }
    QString LastBox() const { return bvxtest::Boxes::seen.isEmpty() ? QString() : bvxtest::Boxes::seen.last().Text; }
    // Steps 1 to 5 of a private person with a directory address, a phone and an e-mail.
    void PrivatePersonToContracts()
    {
        Choose(wizard->cbClientFormGroup, QStringLiteral("Физические лица"));
        wizard->btnForward->click();
        wizard->edCode->setText(QStringLiteral("Мастеров Пётр"));
        emit wizard->edCode->editingFinished();
        wizard->btnForward->click();
        ASSERT_EQ(wizard->Step(), 3);
        Action("acLegalAddressEdit")->trigger();
        Action("acPostalAddressEdit")->trigger();
        wizard->btnForward->click();
        ASSERT_EQ(wizard->Step(), 4) << LastBox().toStdString();
        ASSERT_TRUE(wizard->btnForward->isEnabled()) << "no requisite is required";
        wizard->btnForward->click();
        ASSERT_EQ(wizard->Step(), 5);
        TbuDataContainer *own = wizard->frameClientContactsTemp->Container();
        ASSERT_EQ(own->Records()->RecordCount(), 1);
        own->FieldByName(u"phone"_qs)->SetAsString(own->Records()->At(0), QStringLiteral("+7 (495) 7001122"));
        own->FieldByName(u"e_mail"_qs)->SetAsString(own->Records()->At(0), QStringLiteral("petr@example.ru"));
        wizard->btnForward->click();
        ASSERT_EQ(wizard->Step(), 6) << LastBox().toStdString();
    }
    // Step 6: an Internet contract.
    void InternetContract()
    {
        for (QCheckBox *c : wizard->MainContractBoxes())
            if (c->text() == QStringLiteral("Договор (Интернет)"))
                c->click();
        wizard->btnForward->click();
        ASSERT_EQ(wizard->Step(), 7) << LastBox().toStdString();
        ASSERT_EQ(wizard->ServicePages().size(), 1);
    }

    QTemporaryDir home;
    std::unique_ptr<TfrmClientCreateWizard> wizard;
    TSelectTarPack oldPack;
    TSelectFreeWire oldWire;
    TWizardAddressEditor oldAddress;
    QList<qint64> packages;
    QStringList targets;
};

TEST_F(ClientWizardLikeCard, AClientMadeByTheWizardHasTheRowsOfOneMadeByHand)
{
    bvxtest::SinkGuard sink(IDOK);
    // The package's detail names its plan, as the service card asks.
    Sql("update tariff_package_details set table_id = 4452 where tariff_package_id = 9203");
    ASSERT_NO_FATAL_FAILURE(PrivatePersonToContracts());
    EXPECT_EQ(targets, (QStringList{u"clients.legal_address_str"_qs, u"clients.postal_address_str"_qs}));
    const std::string c = std::to_string(wizard->ClientId());
    const std::string id = Q("select max(address_id) from addresses");
    const std::string text = Q("select bvx_fmt.address('" + id + "', null, 0, 1, 1)");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(wizard->mmPostalAddress->toPlainText().toStdString(), Q("select display_name from addresses where address_id = " + id));
    // The same address chosen in the card's dialog: the same value and twins, the same printed line.
    std::string byHand;
    ASSERT_NO_FATAL_FAILURE(cardaddress::CardClient(id, byHand));
    EXPECT_EQ(cardaddress::Columns(c), id + "|" + text + "|" + id + "|" + text) << "the address row, as the card keeps it";
    EXPECT_EQ(cardaddress::Columns(c), cardaddress::Columns(byHand));
    const std::string printed = cardaddress::PrintedAddress(c);
    EXPECT_EQ(printed, cardaddress::PrintedAddress(byHand));
    EXPECT_EQ(printed, Q("select bvx_fmt.address('" + id + "', null, 0, 0, 0)")) << "the address's text, not its row's id";

    // The contacts are where a demo client made by hand keeps them, and the card shows them.
    EXPECT_EQ(Q("select string_agg(param_code || '=' || value, ';' order by param_code) from client_contacts where client_id = " + c),
              "EMAIL=petr@example.ru;PHONE=+7 (495) 7001122");
    EXPECT_EQ(Q("select count(*) from client_params where client_id = " + c), "0");
    QStringList shown;
    for (const TClientInfoRoutines::TRow &r : TClientInfoRoutines::Contacts(std::stoll(c)))
        shown << r.value(u"param_name"_qs).toString() + u'=' + r.value(u"display_value"_qs).toString();
    shown.sort();
    EXPECT_EQ(shown, (QStringList{u"E-mail=petr@example.ru"_qs, u"Телефон=+7 (495) 7001122"_qs}));

    ASSERT_NO_FATAL_FAILURE(InternetContract());
    TframeSimpleSrvGroupParams *page = wizard->ServicePages().at(0);
    packages = {9203};
    page->btnTariffPackage->click();
    EXPECT_EQ(page->edTariffPackage->text(), QStringLiteral("Домашний Интернет 100"));
    page->frameWiresData->acSelectFromFree->trigger();
    bvxtest::Boxes::seen.clear();
    wizard->btnForward->click();
    EXPECT_EQ(wizard->ModalResult(), mrOk) << LastBox().toStdString();
    // The group and its service paid from the contract's account, as bxPos lists the links.
    EXPECT_EQ(Q("select string_agg(g.name || ':' || s.service_type_id || ':' || (g.account_id = a.account_id)::text || ':' "
                "|| coalesce(l.account_id = a.account_id, false)::text || ':' || coalesce(l.priority, 0), ';') "
                "from client_contracts cc join accounts a on a.contract_id = cc.contract_id "
                "join service_groups g on g.contract_id = cc.contract_id join services s on s.service_group_id = g.service_group_id "
                "left join accounts_services l on l.service_id = s.service_id where cc.client_id = " + c),
              "Домашний Интернет 100:203:true:true:1");
    EXPECT_EQ(Q("select w.name from client_wires w join service_groups g on g.service_group_id = w.service_group_id "
                "join client_contracts cc on cc.contract_id = g.contract_id where cc.client_id = " + c),
              "10.0.42.1");
}

TEST_F(ClientWizardLikeCard, APackageWithoutPlansIsRefusedWithTheCardsMessageAndNothingIsMade)
{
    bvxtest::SinkGuard sink(IDOK);
    ASSERT_NO_FATAL_FAILURE(PrivatePersonToContracts());
    ASSERT_NO_FATAL_FAILURE(InternetContract());
    const std::string contract = std::to_string(wizard->MainContracts().at(0).ContractId);
    TframeSimpleSrvGroupParams *page = wizard->ServicePages().at(0);
    // A package that names no plan is not taken.
    Sql("update tariff_package_details set table_id = null where tariff_package_id = 9203");
    packages = {9203};
    bvxtest::Boxes::seen.clear();
    page->btnTariffPackage->click();
    EXPECT_EQ(LastBox(), QStringLiteral("Для выбранного типа услуги не найден план."));
    EXPECT_EQ(page->TariffPackageId(), 0);
    EXPECT_TRUE(page->edTariffPackage->text().isEmpty());

    // Taken while it had its plan, and losing it before the group is made: the step stops with
    // the same message and makes nothing.
    Sql("update tariff_package_details set table_id = 4452 where tariff_package_id = 9203");
    packages = {9203};
    page->btnTariffPackage->click();
    ASSERT_EQ(page->TariffPackageId(), 9203);
    page->frameWiresData->acSelectFromFree->trigger();
    Sql("update tariff_package_details set table_id = null where tariff_package_id = 9203");
    bvxtest::Boxes::seen.clear();
    wizard->btnForward->click();
    EXPECT_EQ(LastBox(), QStringLiteral("Для выбранного типа услуги не найден план."));
    EXPECT_EQ(wizard->Step(), 7);
    EXPECT_NE(wizard->ModalResult(), mrOk);
    EXPECT_FALSE(wizard->Result().Contains(otServiceGroup));
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = " + contract), "0");
    EXPECT_EQ(Q("select coalesce(service_group_id::text, 'free') from client_wires where wire_id = 4203"), "free");
}

TEST_F(ClientWizardLikeCard, ThePagesAskOnlyWhatTheyUseAndSayWhatTheyTake)
{
    bvxtest::SinkGuard sink(IDOK);
    // A legal entity: its contact persons are asked and their contacts kept as the card keeps them.
    Choose(wizard->cbClientFormGroup, QStringLiteral("Юридические лица"));
    wizard->btnForward->click();
    EXPECT_EQ(wizard->lblCompany->isVisible(), wizard->cbCompany->isVisible()) << "no caption without its control";
    wizard->edName->setText(QStringLiteral("ООО «Как в карточке»"));
    emit wizard->edName->editingFinished();
    wizard->btnForward->click();
    Choose(wizard->cbKnownBuilding, QStringLiteral("ЖК «Солнечный»"));
    wizard->btnForward->click();
    ASSERT_EQ(wizard->Step(), 4);
    EXPECT_TRUE(wizard->btnForward->isEnabled()) << "no requisite is marked required";
    wizard->btnForward->click();
    ASSERT_EQ(wizard->Step(), 5);
    EXPECT_TRUE(wizard->pnlContactPersons->isVisible());
    TbuDataContainer *persons = wizard->frameContactPersonsTemp->Container();
    ASSERT_EQ(persons->Records()->RecordCount(), 3);
    persons->FieldByName(u"last"_qs)->SetAsString(persons->Records()->At(0), QStringLiteral("Петрова"));
    persons->FieldByName(u"e_mail"_qs)->SetAsString(persons->Records()->At(0), QStringLiteral("petrova@example.ru"));
    wizard->btnForward->click();
    ASSERT_GT(wizard->ClientId(), 0) << LastBox().toStdString();
    EXPECT_EQ(Q("select string_agg(pc.param_code || '=' || pc.value, ';') from contact_persons p join person_contacts pc "
                "on pc.person_id = p.person_id where p.client_id = " + std::to_string(wizard->ClientId())),
              "EMAIL=petrova@example.ru");

    // The service page: its captions spelt right, a picked resource name that looks picked.
    ASSERT_NO_FATAL_FAILURE(InternetContract());
    TframeSimpleSrvGroupParams *page = wizard->ServicePages().at(0);
    QStringList captions;
    for (QLabel *l : page->findChildren<QLabel *>())
        captions << l->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("Введите название группы услуг ->"))) << captions.join(u'|').toStdString();
    QLineEdit *name = page->frameWiresData->edWireName;
    ASSERT_TRUE(name->isReadOnly());
    EXPECT_NE(name->palette().color(QPalette::Base), QLineEdit().palette().color(QPalette::Base))
        << "a read-only name does not look like an editor";
}

// An address row's id is the value the card keeps: the upgrade step leaves it, with its twin, as it
// is (replacing it by its text would cut the address off its directory row).
TEST_F(ClientWizardLikeCard, TheUpgradeStepLeavesAStoredAddressIdAsTheCardKeepsIt)
{
    const std::string id = Q("call bvx_city_address.get_address_id(null, '125009', 260, 4351, 1, '15', '7', null, null, null, null, "
                           "null, null, null, null)");
    Sql("update clients set legal_address_str = '" + id + "', legal_address_fmt = bvx_fmt.address('" + id
        + "', null, 0, 1, 1) where client_id = 4");
    const std::string before = Q("select legal_address_str || '|' || legal_address_fmt from clients where client_id = 4");
    QFile step(QString::fromStdString(bvxtest::sourceDir() + "/db/upgrade/0220_client_address_texts.sql"));
    ASSERT_TRUE(step.open(QIODevice::ReadOnly));
    const std::string sql = step.readAll().toStdString();
    // A statement ahead: a step of comments alone is an empty query to the connection.
    Sql("select 1;" + sql);
    EXPECT_EQ(Q("select legal_address_str || '|' || legal_address_fmt from clients where client_id = 4"), before);
    EXPECT_EQ(before.substr(0, id.size() + 1), id + "|");
}

} // namespace
