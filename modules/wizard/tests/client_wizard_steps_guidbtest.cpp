// The contract and service steps of the client creation wizard over the demo data: a client
// through all seven steps, the three entry modes for an existing client, contract and service
// group, failing writes on both steps, free resources that can be taken once, and the wizard
// actions of the contracts list.
#include "client_objects_dm.h"
#include "wizard/client_wizard.h"
#include "contracts/contracts_child.h"
#include "contracts/contracts_list.h"
#include "wizard/wizard_pages.h"
// The chooser's mode record is the packages module's own, one definition for both.
#include "packages/data/srv_group_package_routines.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "clientcard/contracts_list_routines.h"
#include "session/features.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Runs one query and hands back its single value as text, so tests compare numbers as strings such
// as "0" or "1:0" and fold several rows into one with string_agg. It takes its own connection on
// each call, apart from the wizard's session, and so sees what the wizard has committed, not what
// its widgets hold.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

// Runs statements for their effect, several at once when they are joined by semicolons. Like Q it
// works outside the wizard's session, which lets a test change rows behind the wizard's back
// between two clicks.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// Drives a real wizard over a renewed database while the two modal choosers are replaced by
// queues. A test fills packages, options and freeWires, clicks the widgets as a user would, then
// checks the wizard's state and the rows in the database. The chooser hooks are shared by the
// whole process, so they are saved in SetUp and put back in TearDown.
class ClientWizardSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test takes the same free demo resources: it begins from the template.
        bvxtest::renewTestDatabase();
        // The wizard takes only packages that give their services a plan, as the service card
        // asks: the demo's packages get the demo's plans here.
        Sql("update tariff_package_details set table_id = case service_type_id when 201 then 4451 when 203 then 4452 "
            "else 4301 end where table_id is null");
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        // Both hooks are reached through functions returning a reference, so the assignments below
        // replace them for everything in the process. The old values are kept here because the
        // lambdas capture this fixture and must not outlive it.
        oldPack = SelectTarPack();
        oldWire = SelectFreeWire();
        // The choosers answer from the lists the test fills: packages by mode, free resources in order.
        SelectTarPack() = [this](QWidget *, qint64 &Id, const TSelectTarPackModeRec &Rec) {
            // Logged before the queue is looked at, so a request that gets no answer is recorded
            // too.
            asked << Rec;
            // Only the tariff option mode reads the options queue; any other mode takes from
            // packages. An empty queue returns false and leaves Id as it was, so a test has to
            // queue one id for each chooser click it expects to succeed.
            QList<qint64> &from = Rec.AMode == stpmTarOptForWire ? options : packages;
            if (from.isEmpty())
                return false;
            Id = from.takeFirst();
            return true;
        };
        // Answers with the next queued resource and reads its name, source and type from the
        // database at the moment of the click. A queued id must belong to a row with a numeric
        // source_id, since std::stoll throws on text that holds no number. The row may change
        // afterwards, which AFreeResourceIsTakenOnce makes use of.
        SelectFreeWire() = [this](TframeWiresData *, TFreeWireChoice &C) {
            if (freeWires.isEmpty())
                return false;
            C.WireId = freeWires.takeFirst();
            C.Name = QString::fromStdString(Q("select name from client_wires where wire_id = " + std::to_string(C.WireId)));
            C.SourceId = std::stoll(Q("select source_id from client_wires where wire_id = " + std::to_string(C.WireId)));
            C.WireType = QString::fromStdString(Q("select wire_type from client_wires where wire_id = " + std::to_string(C.WireId)));
            return true;
        };
    }
    void TearDown() override
    {
        // The wizard goes first, while the hooks and the data module it works with are still
        // there; StopDM comes last for the same reason.
        wizard.reset();
        SelectTarPack() = oldPack;
        SelectFreeWire() = oldWire;
        objtest::StopDM();
    }
    // Opens a wizard in the mode its parent decides: none for a new client, otherwise a container
    // with one of its records. The parent is set before show so that the first visible step is
    // already the right one. Calling Make again in one test replaces the previous wizard; the new
    // one is built before the old one is destroyed.
    void Make(TbuDataContainer *Parent = nullptr, TbuRecord Record = nullptr)
    {
        wizard = std::make_unique<TfrmClientCreateWizard>();
        TWizardParent p;
        p.Container = Parent;
        p.Record = Record;
        wizard->SetParentData(p);
        wizard->resize(600, 520);
        wizard->show();
        QApplication::processEvents();
    }
    // The parent's record as a caller holds it: its row in the data module's container.
    TbuRecord Parent(const char *Container, qint64 Id)
    {
        TbuDataContainer *c = CurrentDatabase()->FindContainer(QString::fromLatin1(Container));
        TbuRecord r = nullptr;
        // A gtest ASSERT needs a function returning void, so this is an EXPECT: a missing
        // container or record is recorded as a failure and the caller gets whatever r holds, null
        // if nothing was found. The container is tested first so that a null one is not
        // dereferenced.
        EXPECT_TRUE(c && c->SQLFindRecord(QVariant::fromValue<qlonglong>(Id), r, true) && r) << Container << " " << Id;
        return r;
    }
    TbuDataContainer *Db(const char *Container) { return CurrentDatabase()->FindContainer(QString::fromLatin1(Container)); }
    // Picks an item as a user does. QComboBox emits activated only for user interaction, so
    // setCurrentIndex alone would miss handlers connected to it and the signal is emitted by hand.
    // A text that is not in the list fails the test here, but the ASSERT leaves only this
    // function, not its caller.
    static void Choose(QComboBox *Combo, const QString &Text)
    {
        const int i = Combo->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        Combo->setCurrentIndex(i);
        emit Combo->activated(i);
    }
    // Finds a box by its exact caption. A missing one is recorded as a failure and null is
    // returned, since a function with a result can't use ASSERT.
    QCheckBox *Box(const QList<QCheckBox *> &Boxes, const QString &Caption)
    {
        for (QCheckBox *c : Boxes)
            if (c->text() == Caption)
                return c;
        ADD_FAILURE() << "no box " << Caption.toStdString();
        return nullptr;
    }
    // Keeps the order of the boxes, so comparing the result with a list checks their order as well
    // as their captions.
    static QStringList Captions(const QList<QCheckBox *> &Boxes)
    {
        QStringList s;
        for (QCheckBox *c : Boxes)
            s << c->text();
        return s;
    }
    // Steps 1 to 5 for a legal entity with only its names and an address.
    void NewClientToContracts(const QString &Name)
    {
        Choose(wizard->cbClientFormGroup, QStringLiteral("Юридические лица"));
        wizard->btnForward->click();
        wizard->edName->setText(Name);
        // QLineEdit::setText does not emit editingFinished, so the signal a user causes by leaving
        // the field is sent by hand.
        emit wizard->edName->editingFinished();
        wizard->btnForward->click();
        Choose(wizard->cbKnownBuilding, QStringLiteral("ЖК «Солнечный»"));
        wizard->btnForward->click();
        wizard->edINN->setText(QStringLiteral("7707083893"));
        wizard->btnForward->click();
        ASSERT_EQ(wizard->Step(), 5);
        wizard->btnForward->click();
        // The client has its id once step 5 is left, and the later steps hang contracts on it. The
        // ASSERTs here return only from this helper, which is why its caller wraps the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_GT(wizard->ClientId(), 0);
        ASSERT_EQ(wizard->Step(), 6);
    }
    QString LastBox() const { return bvxtest::Boxes::seen.isEmpty() ? QString() : bvxtest::Boxes::seen.last().Text; }

    QTemporaryDir home;
    std::unique_ptr<TfrmClientCreateWizard> wizard;
    TSelectTarPack oldPack;
    TSelectFreeWire oldWire;
    // Ids the replaced choosers hand out, taken from the front one per call. They are independent
    // queues: 4203 in options is a tariff package, while 4203 in freeWires is a resource.
    QList<qint64> packages, options, freeWires;
    // Every request made to the package chooser in call order, so that a test can check which
    // filters the page passed.
    QList<TSelectTarPackModeRec> asked;
};

TEST_F(ClientWizardSteps, AClientThroughAllSevenSteps)
{
    bvxtest::SinkGuard sink(IDOK);
    // Set before Make so that the wizard finds it in place from its construction. The check box
    // for a new resource on the second tab's further page depends on it.
    GlobalConfig()->WriteBoolean(u"setup"_qs, u"wizard_can_create_wires"_qs, true);
    Make();
    ASSERT_NO_FATAL_FAILURE(NewClientToContracts(QStringLiteral("ООО «Семь шагов»")));
    const std::string client = std::to_string(wizard->ClientId());
    EXPECT_FALSE(wizard->pnlBack->isVisible()) << "no way back from the contracts";
    EXPECT_EQ(wizard->btnForward->text(), QStringLiteral("Создать"));

    // Step 6: one box per activity type, one per operator with a priority.
    EXPECT_TRUE(Captions(wizard->MainContractBoxes()).contains(QStringLiteral("Договор (Телефония)")));
    EXPECT_TRUE(Captions(wizard->MainContractBoxes()).contains(QStringLiteral("Договор (Интернет)")));
    EXPECT_EQ(Captions(wizard->SubContractBoxes()),
              (QStringList{QStringLiteral("Договор мг/мн (Ростелеком)"), QStringLiteral("Договор мг/мн (ТрансТелеКом)")}))
        << "operators without a priority are never offered";
    EXPECT_FALSE(wizard->gbSubContractType->isEnabled());
    QCheckBox *phone = Box(wizard->MainContractBoxes(), QStringLiteral("Договор (Телефония)"));
    QCheckBox *net = Box(wizard->MainContractBoxes(), QStringLiteral("Договор (Интернет)"));
    QCheckBox *rt = Box(wizard->SubContractBoxes(), QStringLiteral("Договор мг/мн (Ростелеком)"));
    ASSERT_TRUE(phone && net && rt);
    // A main contract with operator distinction opens the sub-agreements; clearing it clears them.
    phone->click();
    EXPECT_TRUE(wizard->gbSubContractType->isEnabled());
    // The telephony box is clicked three times in all: on, off, on. Turning it off must both
    // disable the sub-agreement group and untick the operator, so the operator has to be clicked
    // again after the third click; otherwise no sub-agreement would be made.
    rt->click();
    phone->click();
    EXPECT_FALSE(wizard->gbSubContractType->isEnabled());
    EXPECT_FALSE(rt->isChecked());
    phone->click();
    rt->click();
    net->click();
    Choose(wizard->cbContractType, QStringLiteral("Типовой"));
    // Boxes::seen gathers the message boxes of the whole test. Clearing it right before the click
    // makes LastBox speak of this step alone.
    bvxtest::Boxes::seen.clear();
    wizard->btnForward->click();
    ASSERT_EQ(wizard->Step(), 7) << LastBox().toStdString();
    EXPECT_EQ(LastBox(), QStringLiteral("Были выбраны следующие основные договора: \nТелефония\nИнтернет"
                                        "\nБыли выбраны следующие доп. соглашения: \nДоговор мг/мн (Ростелеком)"));
    EXPECT_TRUE(wizard->Result().Contains(otContract));
    EXPECT_EQ(wizard->SubContractOperCodes(), QStringList{QStringLiteral("MGRT")});
    // MainContracts follows the order of the boxes, telephony at 0 and Internet at 1. The ids are
    // given by the database, so the expected strings below are built from them.
    const std::string phoneContract = std::to_string(wizard->MainContracts().at(0).ContractId);
    const std::string netContract = std::to_string(wizard->MainContracts().at(1).ContractId);
    // Each row reads activity type, operator, parent, contract type, and whether it has a number.
    // The third row is the sub-agreement: it takes activity type 4201 from its parent and carries
    // the operator's code, but not the contract type 4201 chosen for the main contracts. Sorting
    // by contract_id also shows that it is written after both of them.
    EXPECT_EQ(Q("select string_agg(coalesce(contract_activity_type_id::text, '-') || ':' || coalesce(oper_code, '-') || ':' "
                "|| coalesce(par_contract_id::text, '-') || ':' || coalesce(contract_type_id::text, '-') || ':' "
                "|| (ident <> '')::text, ';' order by contract_id) from client_contracts where client_id = " + client),
              "4201:-:-:4201:true;4202:-:-:4201:true;4201:MGRT:" + phoneContract + ":-:true");
    // Main contracts begin when they are made, the sub-agreement at the client's start.
    EXPECT_EQ(Q("select count(*) from client_contracts cc join clients c on c.client_id = cc.client_id where cc.client_id = "
                + client + " and cc.par_contract_id is not null and cc.begin_dt = c.begin_dt"),
              "1");
    EXPECT_EQ(Q("select string_agg(account_cat || currency, ',') from accounts where client_id = " + client), "DRUB,DRUB,DRUB")
        << "every contract and sub-agreement gets one account";

    // Step 7: a tab per main contract.
    ASSERT_EQ(wizard->pcTariffs->count(), 2);
    EXPECT_EQ(wizard->pcTariffs->tabText(0), QStringLiteral("Договор Телефония"));
    const QList<TframeSimpleSrvGroupParams *> pages = wizard->ServicePages();
    ASSERT_EQ(pages.size(), 2);
    TframeSimpleSrvGroupParams *p1 = pages[0], *p2 = pages[1];
    EXPECT_EQ(p1->SrvGroupName(), QStringLiteral("Группа услуг Телефония"));
    EXPECT_EQ(p1->cbSrvClass->currentText(), QStringLiteral("Телефония")) << "the type's first class";
    // isVisibleTo asks whether the panel would show if its page did. The second page lies on a tab
    // that is not current, where isVisible would be false whatever the panel's own state.
    EXPECT_TRUE(p1->frameWiresData->pnlTariffOptions->isVisibleTo(p1)) << "operator distinction: tariff options";
    EXPECT_FALSE(p1->frameWiresData->pnlBottom->isVisibleTo(p1)) << "one resource only";
    EXPECT_FALSE(p2->frameWiresData->pnlTariffOptions->isVisibleTo(p2));
    EXPECT_TRUE(p2->frameWiresData->pnlBottom->isVisibleTo(p2)) << "many resources";

    // Served in click order: package 4201 and resource 4201 go to the telephony page, package 4202
    // and resource 4203 to the Internet page. The single option goes to the telephony page, the
    // only one that shows tariff options.
    packages = {4201, 4202};
    options = {4203};
    freeWires = {4201, 4203};
    p1->btnTariffPackage->click();
    EXPECT_EQ(p1->edTariffPackage->text(), QStringLiteral("Телефония Стандарт"));
    EXPECT_EQ(p1->SrvGroupName(), QStringLiteral("Телефония Стандарт")) << "the package names the group";
    // The zone scheme is chosen after the package and before the option. That order explains the
    // requests checked below: the package was asked for without a zone filter, the option with
    // zone group 4201.
    Choose(p1->cbZoneGroup, QStringLiteral("Москва и область"));
    p1->frameWiresData->acSelectFromFree->trigger();
    EXPECT_EQ(p1->frameWiresData->edWireName->text(), QStringLiteral("4957004201"));
    p1->frameWiresData->btnTariffOption->click();
    EXPECT_EQ(p1->frameWiresData->edTariffOption->text(), QStringLiteral("Опция: ночной безлимит"));
    // The package was chosen with free filters; the option within the page's zone scheme, its
    // package group free (the package has none).
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].AMode, stpmTarPack);
    EXPECT_FALSE(asked[0].StrictZoneGroupId.isValid());
    EXPECT_FALSE(asked[0].StrictTarPackGroupId.isValid());
    EXPECT_EQ(asked[1].AMode, stpmTarOptForWire);
    EXPECT_EQ(asked[1].StrictZoneGroupId, QVariant(qint64(4201)));
    EXPECT_FALSE(asked[1].StrictTarPackGroupId.isValid());

    // The second tab is made current because the checks below use isVisible, which is true only
    // for widgets really on screen.
    wizard->pcTariffs->setCurrentIndex(1);
    p2->btnTariffPackage->click();
    // Typed after the package is taken, because taking a package puts its own name into this
    // field, as the first page has just shown. The typed name is the one expected on the group in
    // the database.
    p2->edName->setText(QStringLiteral("Интернет офиса"));
    p2->frameWiresData->acSelectFromFree->trigger();
    p2->frameWiresData->acNextWire->trigger();
    TframeWiresData *next = p2->frameWiresData->NextFrame();
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(p2->frameWiresData->acNextWire->isVisible());
    EXPECT_TRUE(next->chbNewWire->isVisible()) << "resources may be created with the setting";
    // Creating a resource and taking a free one exclude each other: the tick opens the name for
    // typing and disables the choice from the free list.
    next->chbNewWire->click();
    EXPECT_FALSE(next->edWireName->isReadOnly());
    EXPECT_FALSE(next->acSelectFromFree->isEnabled());
    // Checked first because findData gives -1 for an absent type, and setting that index would
    // silently clear the combo instead of failing.
    ASSERT_GE(next->cbWireType->findData(u"N"_qs), 0);
    next->cbWireType->setCurrentIndex(next->cbWireType->findData(u"N"_qs));
    next->edWireName->setText(QStringLiteral("10.0.42.77"));
    // A third page with a type and no name writes nothing.
    next->acNextWire->trigger();
    ASSERT_NE(next->NextFrame(), nullptr);

    bvxtest::Boxes::seen.clear();
    wizard->btnForward->click();
    // Success is silent: both tabs have a package and the unnamed third page is passed over
    // without a message.
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << LastBox().toStdString();
    EXPECT_EQ(wizard->ModalResult(), mrOk) << "the last step closes the wizard";
    EXPECT_TRUE(wizard->Result().Contains(otServiceGroup));
    // The telephony group carries the zone group picked on its page; the Internet page had none
    // picked, hence the dash. Each group is joined to the package taken on its own tab, 4201 and
    // 4202.
    EXPECT_EQ(Q("select string_agg(sg.name || ':' || sg.service_class || ':' || coalesce(sg.zone_group_id::text, '-') || ':' "
                "|| p.tariff_package_id, ';' order by sg.contract_id) from service_groups sg join service_group_packages p "
                "on p.service_group_id = sg.service_group_id where sg.contract_id in (" + phoneContract + "," + netContract + ")"),
              "Телефония Стандарт:T:4201:4201;Интернет офиса:I:-:4202");
    // Package 4201 brings services of types 201 and 202, package 4202 one of type 203. No service
    // was picked by hand on the pages.
    EXPECT_EQ(Q("select string_agg(g.name || '=' || s.service_type_id, ';' order by g.contract_id, s.service_type_id) "
                "from services s join service_groups g on g.service_group_id = s.service_group_id where g.contract_id in ("
                + phoneContract + "," + netContract + ")"),
              "Телефония Стандарт=201;Телефония Стандарт=202;Интернет офиса=203")
        << "the services come from the package details";
    // Each group and its services are paid from their contract's account.
    EXPECT_EQ(Q("select string_agg(distinct (g.account_id = a.account_id and l.account_id = a.account_id)::text, ',') "
                "from service_groups g join accounts a on a.contract_id = g.contract_id "
                "join services s on s.service_group_id = g.service_group_id "
                "left join accounts_services l on l.service_id = s.service_id "
                "where g.contract_id in (" + phoneContract + "," + netContract + ")"),
              "true");
    EXPECT_EQ(Q("select string_agg(w.name || '@' || g.name || ':' || w.state_id, ';' order by w.name) from client_wires w "
                "join service_groups g on g.service_group_id = w.service_group_id where g.contract_id in ("
                + phoneContract + "," + netContract + ")"),
              "10.0.42.1@Интернет офиса:V;10.0.42.77@Интернет офиса:V;4957004201@Телефония Стандарт:V");
    // The option is package 4203, valid from today for one month. The quoted part of the QDate
    // format is copied as it stands, which puts the id in front of the date. addMonths falls back
    // to the last day of a shorter month, so from 31 January the end is 28 or 29 February.
    EXPECT_EQ(Q("select tariff_package_id || ':' || to_char(begin_dt, 'YYYY-MM-DD') || ':' || to_char(end_dt, 'YYYY-MM-DD') "
                "from client_wire_opt_packages "
                "where wire_id = 4201"),
              QDate::currentDate().toString(u"'4203:'yyyy-MM-dd"_qs).toStdString() + ":"
                  + QDate::currentDate().addMonths(1).toString(u"yyyy-MM-dd"_qs).toStdString());
}

TEST_F(ClientWizardSteps, EachEntryModeRunsOnlyItsPart)
{
    bvxtest::SinkGuard sink(IDOK);
    // Contract 4290 gets a start date in the past on purpose: later in this test its services must
    // begin on 2025-03-01 and not on the day of the run.
    Sql("insert into client_contracts (contract_id, client_id, ident, begin_dt, contract_activity_type_id) "
        "values (4290, 2, 'МАСТЕР-2', '2025-03-01', 4201)");
    // One entry mode: the container and record the wizard is opened on, the step it must start at,
    // and the hint expected on the forward button. A client starts at the contracts, while a
    // contract and a service group both start at step 7 and differ in the hint.
    struct Case
    {
        const char *name;
        const char *container;
        qint64 id;
        int step;
        const char *hint;
    };
    const Case cases[] = {
        {"client", "clients", 1, 6, "Создать договора"},
        {"contract", "client_contracts", 4290, 7, "Создать группы услуг"},
        {"service group", "service_groups", 33, 7, "Создать ресурсы"},
    };
    // These wizards are only looked at. Nothing is clicked, so contract 4290 and group 33 are
    // still unchanged when the second half of the test writes to them.
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        Make(Db(row.container), Parent(row.container, row.id));
        EXPECT_EQ(wizard->Step(), row.step);
        EXPECT_FALSE(wizard->pnlBack->isVisible());
        EXPECT_FALSE(wizard->btnOk->isVisible());
        EXPECT_EQ(wizard->btnForward->toolTip(), QString::fromUtf8(row.hint));
    }

    // A client: contracts for it (without accounts, as the setting says), then a group under the
    // new contract; a page with a type but no name or free resource writes no resource.
    GlobalConfig()->WriteBoolean(u"setup"_qs, u"wizard_create_accounts_to_contract"_qs, false);
    Make(Db("clients"), Parent("clients", 1));
    Box(wizard->MainContractBoxes(), QStringLiteral("Договор (Интернет)"))->click();
    wizard->btnForward->click();
    ASSERT_EQ(wizard->Step(), 7) << LastBox().toStdString();
    ASSERT_EQ(wizard->MainContracts().size(), 1);
    const std::string contract = std::to_string(wizard->MainContracts().at(0).ContractId);
    EXPECT_EQ(Q("select client_id from client_contracts where contract_id = " + contract), "1");
    // With the setting off the contract is made without an account. The setting is turned back on
    // only after that step has written its rows, and the group is still made under a contract that
    // has no account.
    EXPECT_EQ(Q("select count(*) from accounts where contract_id = " + contract), "0");
    GlobalConfig()->WriteBoolean(u"setup"_qs, u"wizard_create_accounts_to_contract"_qs, true);
    packages = {4202};
    wizard->ServicePages().at(0)->btnTariffPackage->click();
    wizard->btnForward->click();
    EXPECT_EQ(wizard->ModalResult(), mrOk) << LastBox().toStdString();
    // The left join keeps the group's row even when it has no resource: count(*) gives 1 for that
    // row and count(w.wire_id) skips the null, hence "1:0". With an inner join the missing
    // resource would look like a missing group.
    EXPECT_EQ(Q("select count(*) || ':' || count(w.wire_id) from service_groups g left join client_wires w "
                "on w.service_group_id = g.service_group_id where g.contract_id = " + contract),
              "1:0");

    // A contract: one tab for it and the group under it, its services from the contract's start.
    Make(Db("client_contracts"), Parent("client_contracts", 4290));
    ASSERT_EQ(wizard->pcTariffs->count(), 1);
    EXPECT_EQ(wizard->pcTariffs->tabText(0), QStringLiteral("Договор Телефония"));
    packages = {4201};
    freeWires = {4202};
    wizard->ServicePages().at(0)->btnTariffPackage->click();
    wizard->ServicePages().at(0)->frameWiresData->acSelectFromFree->trigger();
    wizard->btnForward->click();
    EXPECT_EQ(wizard->ModalResult(), mrOk) << LastBox().toStdString();
    // Two services from package 4201, the earliest beginning on the contract's own start date.
    EXPECT_EQ(Q("select g.name || ':' || count(s.service_id) || ':' || to_char(min(s.begin_dt), 'YYYY-MM-DD') from service_groups g "
                "join services s on s.service_group_id = g.service_group_id where g.contract_id = 4290 group by g.name"),
              "Телефония Стандарт:2:2025-03-01");
    EXPECT_EQ(Q("select g.contract_id from client_wires w join service_groups g on g.service_group_id = w.service_group_id "
                "where w.wire_id = 4202"),
              "4290");

    // A service group: its package shown, its fields fixed, and only the resource added to it.
    const std::string groups = Q("select count(*) from service_groups");
    Make(Db("service_groups"), Parent("service_groups", 33));
    ASSERT_EQ(wizard->ServicePages().size(), 1);
    TframeSimpleSrvGroupParams *page = wizard->ServicePages().at(0);
    // The group exists already, so its fields are shown but locked; only the resource part can
    // still be used.
    EXPECT_FALSE(page->pnlServices->isEnabled());
    EXPECT_EQ(page->edName->text(), QStringLiteral("Интернет Иванов С.П."));
    freeWires = {4203};
    page->frameWiresData->acSelectFromFree->trigger();
    wizard->btnForward->click();
    EXPECT_EQ(wizard->ModalResult(), mrOk) << LastBox().toStdString();
    EXPECT_EQ(Q("select count(*) from service_groups"), groups) << "no group is made for a group";
    EXPECT_EQ(Q("select service_group_id from client_wires where wire_id = 4203"), "33");
    // The list also holds a group the wizard was opened on, so it names the group that was worked
    // on, not just new ones. The count before and after shows that none was added.
    EXPECT_EQ(wizard->CreatedServiceGroups(), QList<qint64>{33});
}

TEST_F(ClientWizardSteps, AFailingWriteLeavesNothingAndTheWizardOnItsStep)
{
    bvxtest::SinkGuard sink(IDOK);
    // The table named in wizard_refusals refuses every write.
    Sql(R"(
create table wizard_refusals (tbl varchar(64));
grant select on wizard_refusals to public;
insert into wizard_refusals values ('accounts');
create function wizard_steps_refuse() returns trigger language plpgsql as $$
begin
  if exists (select 1 from wizard_refusals where tbl = tg_table_name) then
    raise exception 'отказ записи в %', tg_table_name;
  end if;
  return new;
end $$;
create trigger wizard_steps_refuse before insert or update on accounts for each row execute function wizard_steps_refuse();
create trigger wizard_steps_refuse before insert or update on client_wires for each row execute function wizard_steps_refuse();
)");
    // Taken before the wizard runs, since demo client 3 may have contracts of its own. The checks
    // compare with this number instead of a fixed one.
    const std::string contracts = Q("select count(*) from client_contracts where client_id = 3");
    Make(Db("clients"), Parent("clients", 3));
    Box(wizard->MainContractBoxes(), QStringLiteral("Договор (Телефония)"))->click();
    Box(wizard->SubContractBoxes(), QStringLiteral("Договор мг/мн (ТрансТелеКом)"))->click();
    bvxtest::Boxes::seen.clear();
    // Only accounts refuses the write; client_contracts has no such trigger. An unchanged number
    // of contracts therefore shows that the contracts and their accounts stand or fall together.
    wizard->btnForward->click();
    EXPECT_TRUE(LastBox().contains(QStringLiteral("отказ записи в accounts"))) << LastBox().toStdString();
    EXPECT_EQ(wizard->Step(), 6);
    EXPECT_TRUE(wizard->isVisible());
    // The wizard's own memory must be clean as well as the database. If it kept ids from the
    // failed attempt, the next click would work with contracts that do not exist.
    EXPECT_FALSE(wizard->Result().Contains(otContract));
    EXPECT_TRUE(wizard->MainContracts().isEmpty());
    EXPECT_EQ(Q("select count(*) from client_contracts where client_id = 3"), contracts) << "nothing of the step is written";

    // Once the refusal moves to the resources, the same wizard makes the contracts, once.
    Sql("update wizard_refusals set tbl = 'client_wires'");
    // The boxes are still ticked from the failed attempt, so a single click repeats the step. It
    // adds exactly two rows, the main contract and its sub-agreement.
    wizard->btnForward->click();
    ASSERT_EQ(wizard->Step(), 7) << LastBox().toStdString();
    EXPECT_EQ(Q("select count(*) from client_contracts where client_id = 3"), std::to_string(std::stoi(contracts) + 2));
    const std::string contract = std::to_string(wizard->MainContracts().at(0).ContractId);

    packages = {4201};
    freeWires = {4201};
    wizard->ServicePages().at(0)->btnTariffPackage->click();
    wizard->ServicePages().at(0)->frameWiresData->acSelectFromFree->trigger();
    bvxtest::Boxes::seen.clear();
    wizard->btnForward->click();
    EXPECT_TRUE(LastBox().contains(QStringLiteral("отказ записи в client_wires"))) << LastBox().toStdString();
    EXPECT_EQ(wizard->Step(), 7);
    EXPECT_NE(wizard->ModalResult(), mrOk);
    EXPECT_FALSE(wizard->Result().Contains(otServiceGroup));
    // The refusal hits the resource, while the group and its services belong to tables without the
    // trigger. All of them must be gone, and resource 4201 must still be without a group.
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = " + contract), "0");
    EXPECT_EQ(Q("select count(*) from services s join service_groups g on g.service_group_id = s.service_group_id "
                "where g.contract_id = " + contract),
              "0");
    EXPECT_EQ(Q("select coalesce(service_group_id::text, 'free') from client_wires where wire_id = 4201"), "free");
}

TEST_F(ClientWizardSteps, AFreeResourceIsTakenOnce)
{
    bvxtest::SinkGuard sink(IDOK);
    Sql("insert into client_contracts (contract_id, client_id, ident, begin_dt, contract_activity_type_id) "
        "values (4291, 4, 'МАСТЕР-4', '2026-01-01', 4202)");
    struct Case
    {
        const char *name;
        bool twice;   // the same resource on two pages of the run
        bool grabbed; // another session takes it before the wizard writes
    };
    // The order of the cases matters: the first fails and leaves resource 4203 free, while the
    // second gives it to group 33 for good. Both can use contract 4291 because neither succeeds in
    // making a group under it.
    for (const Case &row : {Case{"twice in one run", true, false}, Case{"taken meanwhile", false, true}}) {
        SCOPED_TRACE(row.name);
        Make(Db("client_contracts"), Parent("client_contracts", 4291));
        TframeSimpleSrvGroupParams *page = wizard->ServicePages().at(0);
        packages = {4202};
        // Refilled on each round. The first case takes the resource on two pages and needs both
        // entries; the second uses one.
        freeWires = {4203, 4203};
        page->btnTariffPackage->click();
        page->frameWiresData->acSelectFromFree->trigger();
        if (row.twice) {
            page->frameWiresData->acNextWire->trigger();
            page->frameWiresData->NextFrame()->acSelectFromFree->trigger();
        }
        // The resource is taken away after the page has chosen it and before the step is written.
        // A check made only at the moment of choosing would miss this, so the wizard has to look
        // again when it writes.
        if (row.grabbed)
            Sql("update client_wires set service_group_id = 33 where wire_id = 4203");
        bvxtest::Boxes::seen.clear();
        wizard->btnForward->click();
        EXPECT_EQ(LastBox(), QStringLiteral("Ресурс \"10.0.42.1\" уже занят"));
        EXPECT_EQ(wizard->Step(), 7);
        EXPECT_EQ(Q("select count(*) from service_groups where contract_id = 4291"), "0");
        // After the failure the resource is where it was before the click: free in the first case,
        // still in the other session's group 33 in the second.
        EXPECT_EQ(Q("select coalesce(service_group_id::text, 'free') from client_wires where wire_id = 4203"),
                  row.grabbed ? "33" : "free");
    }
}

// The free list offers a resource whose period ended in its old group; the wizard takes it into
// the new group, open-ended again.
TEST_F(ClientWizardSteps, AResourceWhosePeriodEndedIsFreeToTake)
{
    bvxtest::SinkGuard sink(IDOK);
    Sql("insert into client_contracts (contract_id, client_id, ident, begin_dt, contract_activity_type_id) "
        "values (4294, 4, 'МАСТЕР-5', '2026-01-01', 4202);"
        "update client_wires set service_group_id = 33, end_dt = '2026-06-30' where wire_id = 4203");
    Make(Db("client_contracts"), Parent("client_contracts", 4294));
    TframeSimpleSrvGroupParams *page = wizard->ServicePages().at(0);
    packages = {4202};
    freeWires = {4203};
    page->btnTariffPackage->click();
    page->frameWiresData->acSelectFromFree->trigger();
    bvxtest::Boxes::seen.clear();
    wizard->btnForward->click();
    EXPECT_EQ(wizard->ModalResult(), mrOk) << LastBox().toStdString();
    // The resource has moved from group 33 to the new group under contract 4294 and its old end
    // date is gone. In AFreeResourceIsTakenOnce the same resource in group 33 is refused; the
    // difference here is the end date given to it.
    EXPECT_EQ(Q("select g.contract_id || ':' || coalesce(to_char(w.end_dt, 'YYYY-MM-DD'), 'open') from client_wires w "
                "join service_groups g on g.service_group_id = w.service_group_id where w.wire_id = 4203"),
              "4294:open");
}

TEST_F(ClientWizardSteps, SubAgreementsHangUnderTheLastDistinctContractAndNoChoiceMakesNothing)
{
    bvxtest::SinkGuard sink(IDOK);
    Sql("insert into contract_activity_types (contract_activity_type_id, name, has_operators_distinct, service_classes) "
        "values (4293, 'Междугородняя связь', 1, 'T');"
        "update clients set begin_dt = '2025-03-01 10:30' where client_id = 5");
    // The new activity type and the client's start were written past the data module, so the
    // caches are dropped before a wizard builds its boxes from them.
    objtest::ResetCaches();
    Make(Db("clients"), Parent("clients", 5));
    // Both ticked main contracts have operator distinction, so either could be the parent. The
    // sub-agreement must go under index 1, the long-distance one, and take its activity type 4293.
    Box(wizard->MainContractBoxes(), QStringLiteral("Договор (Телефония)"))->click();
    Box(wizard->MainContractBoxes(), QStringLiteral("Договор (Междугородняя связь)"))->click();
    Box(wizard->SubContractBoxes(), QStringLiteral("Договор мг/мн (ТрансТелеКом)"))->click();
    wizard->btnForward->click();
    ASSERT_EQ(wizard->Step(), 7) << LastBox().toStdString();
    ASSERT_EQ(wizard->SubContracts().size(), 1);
    EXPECT_EQ(wizard->SubContracts().at(0).parentId, wizard->MainContracts().at(1).ContractId)
        << "the box that comes last wins";
    EXPECT_EQ(Q("select contract_activity_type_id || ':' || oper_code from client_contracts where par_contract_id = "
                + std::to_string(wizard->MainContracts().at(1).ContractId)),
              "4293:MGTT");
    EXPECT_EQ(Q("select to_char(begin_dt, 'YYYY-MM-DD HH24:MI') from client_contracts where par_contract_id = "
                + std::to_string(wizard->MainContracts().at(1).ContractId)),
              "2025-03-01 10:30")
        << "a sub-agreement begins when its client does, to the minute";

    // Two operators of one priority: each box makes the sub-agreement of the operator it names.
    Sql("insert into operators (oper_code, name, priority) values ('MGAA', 'Арктик Телеком', 2)");
    // A fresh wizard, so that its boxes include the operator just inserted. The new operator is
    // never ticked: if a box were matched to its operator by priority, MGAA could be written in
    // place of MGTT.
    Make(Db("clients"), Parent("clients", 5));
    Box(wizard->MainContractBoxes(), QStringLiteral("Договор (Междугородняя связь)"))->click();
    Box(wizard->SubContractBoxes(), QStringLiteral("Договор мг/мн (ТрансТелеКом)"))->click();
    bvxtest::Boxes::seen.clear();
    wizard->btnForward->click();
    ASSERT_EQ(wizard->Step(), 7) << LastBox().toStdString();
    EXPECT_EQ(wizard->SubContractOperCodes(), QStringList{u"MGTT"_qs});
    EXPECT_TRUE(LastBox().endsWith(QStringLiteral("\nДоговор мг/мн (ТрансТелеКом)"))) << LastBox().toStdString();
    EXPECT_EQ(Q("select string_agg(oper_code, ',') from client_contracts where par_contract_id = "
                + std::to_string(wizard->MainContracts().at(0).ContractId)),
              "MGTT");

    // No box ticked: nothing new, only the heading, an empty service step that closes the wizard.
    const std::string contracts = Q("select count(*) from client_contracts where client_id = 5");
    Make(Db("clients"), Parent("clients", 5));
    bvxtest::Boxes::seen.clear();
    wizard->btnForward->click();
    // The heading ends in a colon and a space with no names after it, and there is no part about
    // sub-agreements.
    EXPECT_EQ(LastBox(), QStringLiteral("Были выбраны следующие основные договора: "));
    ASSERT_EQ(wizard->Step(), 7);
    EXPECT_EQ(wizard->pcTariffs->count(), 0);
    // With no tabs there is nothing to write, yet the step still closes with mrOk, the same result
    // as a run that made something.
    wizard->btnForward->click();
    EXPECT_EQ(wizard->ModalResult(), mrOk);
    EXPECT_EQ(Q("select count(*) from client_contracts where client_id = 5"), contracts);
}

TEST_F(ClientWizardSteps, ATabLeftWithoutAPackageIsNamedToTheUser)
{
    bvxtest::SinkGuard sink(IDOK);
    Make(Db("clients"), Parent("clients", 5));
    Box(wizard->MainContractBoxes(), QStringLiteral("Договор (Телефония)"))->click();
    Box(wizard->MainContractBoxes(), QStringLiteral("Договор (Интернет)"))->click();
    wizard->btnForward->click();
    ASSERT_EQ(wizard->Step(), 7) << LastBox().toStdString();
    const std::string phoneContract = std::to_string(wizard->MainContracts().at(0).ContractId);
    const std::string netContract = std::to_string(wizard->MainContracts().at(1).ContractId);
    // One package for two tabs: the Internet tab is left as it was opened.
    packages = {4201};
    wizard->ServicePages().at(0)->btnTariffPackage->click();
    bvxtest::Boxes::seen.clear();
    wizard->btnForward->click();
    // A tab without a package does not hold the wizard back. The telephony group is made, the
    // wizard closes, and the box names the tab that was skipped by its caption.
    EXPECT_EQ(wizard->ModalResult(), mrOk);
    EXPECT_EQ(LastBox(), QStringLiteral("Группы услуг не созданы (не выбран тарифный пакет):\nДоговор Интернет"));
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = " + phoneContract), "1");
    EXPECT_EQ(Q("select count(*) from service_groups where contract_id = " + netContract), "0");
}

TEST_F(ClientWizardSteps, TheResourcePagesFollowClassSourceAndChain)
{
    bvxtest::SinkGuard sink(IDOK);
    // The page is tested by itself, without a wizard. The host widget is its parent and stands in
    // for the tab, so what the wizard would pass on is set by hand below.
    auto host = std::make_unique<QWidget>();
    host->resize(520, 600);
    auto *page = new TframeSimpleSrvGroupParams(host.get());
    TswDataFrame::PlaceOn(page, host.get());
    page->SetServiceClasses(u"IT"_qs);
    page->SetBeginDt(QDate(2026, 5, 1));
    page->SetContractActivityType(4202);
    page->Init();
    page->Open();
    host->show();
    QApplication::processEvents();
    TframeWiresData *w = page->frameWiresData;
    // Reads the type codes offered at the moment of the call, in combo order. The codes are
    // trimmed so that padding does not disturb the comparison.
    auto types = [w] {
        QStringList t;
        for (int i = 0; i < w->cbWireType->count(); ++i)
            t << w->cbWireType->itemData(i).toString().trimmed();
        return t.join(u',');
    };
    EXPECT_EQ(page->cbSrvClass->currentData().toString(), u"I"_qs) << "the first of the allowed classes";
    EXPECT_EQ(page->cbSrvClass->count(), 2) << "only the allowed classes";
    EXPECT_EQ(page->edName->text(), QStringLiteral("Группа услуг Интернет"));
    // The types the class and the chosen source's protocol both allow; a source without a
    // protocol does not narrow them.
    struct Case
    {
        const char *name;
        const char *serviceClass;
        qint64 source;
        const char *types;
    };
    const Case cases[] = {
        {"internet, its source", "I", 202, "N,L"},
        {"telephony, source without protocol", "T", 201, "R,P"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        page->cbSrvClass->setCurrentIndex(page->cbSrvClass->findData(QString::fromLatin1(row.serviceClass)));
        w->cbSource->setCurrentIndex(w->cbSource->findData(row.source));
        EXPECT_EQ(w->wireData()->sourceId, row.source);
        EXPECT_EQ(types(), QString::fromLatin1(row.types));
    }
    // A wrong name only warns.
    page->cbSrvClass->setCurrentIndex(page->cbSrvClass->findData(u"I"_qs));
    w->cbWireType->setCurrentIndex(w->cbWireType->findData(u"N"_qs));
    // 300 is above 255, the largest value of an IPv4 octet. The box warns when editing ends, but
    // the typed text stays for the user to correct.
    w->edWireName->setText(u"10.0.300.1"_qs);
    bvxtest::Boxes::seen.clear();
    emit w->edWireName->editingFinished();
    EXPECT_EQ(LastBox(), QStringLiteral("Неправильный IP адрес"));
    EXPECT_EQ(w->edWireName->text(), u"10.0.300.1"_qs);
    // Three further pages; deleting from the second leaves one.
    w->acNextWire->trigger();
    w->NextFrame()->acNextWire->trigger();
    w->NextFrame()->NextFrame()->acNextWire->trigger();
    ASSERT_NE(w->NextFrame()->NextFrame()->NextFrame(), nullptr);
    EXPECT_EQ(w->NextFrame()->NextFrame()->ServiceClass(), u'I') << "the chain shares the class";
    // The chain is four pages long here, the first and three more. Deleting the next page from the
    // second one removes the third together with the fourth behind it.
    w->NextFrame()->acDeleteNextWire->trigger();
    EXPECT_EQ(w->NextFrame()->NextFrame(), nullptr);
    int pages = 0;
    // wireData gives the first page's data and NextWireData moves one page on at each call until
    // it returns null. Two are counted: the first page and the one left after the deletion.
    for (PWireData d = page->wireData(); d; d = page->NextWireData())
        ++pages;
    EXPECT_EQ(pages, 2);
    // The second page is the last again, so it can add a page. The first has a successor and
    // offers only the deletion.
    EXPECT_TRUE(w->NextFrame()->acNextWire->isVisible());
    EXPECT_FALSE(w->findChild<QToolButton *>(u"btnNextWire"_qs)->isVisible()) << "the first page has its next page";
    EXPECT_TRUE(w->findChild<QToolButton *>(u"btnDeleteNextWire"_qs)->isVisible());
    page->Close();
    page->Done();
    host.reset();
}

TEST_F(ClientWizardSteps, TheContractsListStartsTheWizardOnTheClientAndOnTheContract)
{
    // Deleting before inserting leaves one row with the value 1, whether or not the demo data
    // already had the feature. The features are then reset so that the new value is read.
    Sql("delete from client_side_features where name = 'CREATE_CLIENT_WIZARD';"
        "insert into client_side_features (name, value) values ('CREATE_CLIENT_WIZARD', '1')");
    TbvxFeatures::Reset();
    QList<QPair<QString, qint64>> asked;
    // The panes reach the wizard through the hook the program sets at start.
    struct Restore { TClientWizardOnParentFunc Old = ClientWizardOnParent; ~Restore() { ClientWizardOnParent = Old; } } restore;
    ClientWizardOnParent = &ShowClientCreateWizard;
    auto old = ClientCreateWizardShow();
    // Stands in for the wizard and records what it would have been opened on. The id field is
    // looked for from the narrowest level up, because a contract's row carries client_id too:
    // asking for that first would report the client instead of the contract.
    ClientCreateWizardShow() = [&](QWidget *, TbuDataContainer *C, TbuRecord R) {
        const char *key = C->FindField(u"service_group_id"_qs) ? "service_group_id"
                          : C->FindField(u"contract_id"_qs)     ? "contract_id"
                                                                : "client_id";
        const char *kind = C->IsCompatibleWith(Db("service_groups"), false)     ? "service_groups"
                           : C->IsCompatibleWith(Db("client_contracts"), false) ? "client_contracts"
                           : C->IsCompatibleWith(Db("clients"), false)          ? "clients"
                                                                                : "?";
        asked.append({QString::fromLatin1(kind), C->FieldByName(QString::fromLatin1(key))->AsInt64(R)});
        // True tells the list that something was made. Each of the two starts below must therefore
        // cause one refresh.
        return true;
    };
    auto host = std::make_unique<QWidget>();
    auto *frame = new TframeContracts(host.get());
    TswDataFrame::PlaceOn(frame, host.get());
    frame->SetClientId(1);
    int refreshes = 0;
    frame->OnRefreshRequest = [&](TframeContracts *) { ++refreshes; };
    frame->Init();
    frame->Open();
    frame->Refresh();
    host->show();
    QApplication::processEvents();
    EXPECT_TRUE(frame->acCreateContractsByWizard->isVisible());
    // Update recalculates the action's state from the list as it is now. The ASSERT on isEnabled
    // matters because triggering a disabled QAction does nothing, and the failure would show only
    // later as a missing entry.
    frame->acCreateContractsByWizard->Update();
    ASSERT_TRUE(frame->acCreateContractsByWizard->isEnabled());
    frame->acCreateContractsByWizard->trigger();
    // The service group action works on the current contract, so contract 1 is made current before
    // its state is updated.
    frame->GoToContractId(1);
    QApplication::processEvents();
    frame->acCreateSrvGroupsByWizard->Update();
    ASSERT_TRUE(frame->acCreateSrvGroupsByWizard->isEnabled());
    frame->acCreateSrvGroupsByWizard->trigger();
    ClientCreateWizardShow() = old;
    // Client and contract both have the id 1, so it is the recorded container kind that tells the
    // two starts apart.
    EXPECT_EQ(asked, (QList<QPair<QString, qint64>>{{u"clients"_qs, 1}, {u"client_contracts"_qs, 1}}));
    EXPECT_EQ(refreshes, 2) << "the list refreshes after a wizard that made something";
    host.reset();
}

// Makes pictures of steps 6 and 7 for a person to look at; only reaching step 7 is checked. Events
// are processed before each shot so that the widgets have taken their final layout.
TEST_F(ClientWizardSteps, ClientWizardStepsShot)
{
    bvxtest::SinkGuard sink(IDOK);
    Make(Db("clients"), Parent("clients", 1));
    Box(wizard->MainContractBoxes(), QStringLiteral("Договор (Телефония)"))->click();
    Box(wizard->SubContractBoxes(), QStringLiteral("Договор мг/мн (Ростелеком)"))->click();
    Box(wizard->MainContractBoxes(), QStringLiteral("Договор (Интернет)"))->click();
    Choose(wizard->cbContractType, QStringLiteral("Типовой"));
    QApplication::processEvents();
    bvxtest::SaveShot(wizard.get(), QStringLiteral("client_wizard_6_contracts"));
    wizard->btnForward->click();
    ASSERT_EQ(wizard->Step(), 7) << LastBox().toStdString();
    packages = {4201};
    options = {4203};
    freeWires = {4201};
    TframeSimpleSrvGroupParams *page = wizard->ServicePages().at(0);
    page->btnTariffPackage->click();
    page->frameWiresData->acSelectFromFree->trigger();
    page->frameWiresData->btnTariffOption->click();
    QApplication::processEvents();
    bvxtest::SaveShot(wizard.get(), QStringLiteral("client_wizard_7_services"));
    // The Internet tab allows several resources, so a second resource page is added to show the
    // chain in the last picture.
    wizard->pcTariffs->setCurrentIndex(1);
    wizard->ServicePages().at(1)->frameWiresData->acNextWire->trigger();
    QApplication::processEvents();
    bvxtest::SaveShot(wizard.get(), QStringLiteral("client_wizard_7_services_many"));
}

} // namespace
