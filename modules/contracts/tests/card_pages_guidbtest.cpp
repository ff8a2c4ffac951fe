// The classifier, custom-parameter, history and people pages of the business cards over the
// demo database: which pages a card offers, a value and a classifier saved with the card and
// seen from a second connection, a required value left empty that keeps the card open with
// nothing written, and the history pages showing a change. The cards are alike here, so one
// table of cases drives the tests.
#include "client_objects_dm.h"
#include "clientcard/client_templates.h"
#include "notifications/client_activity.h"
#include "notifications/notifications_frame.h"
#include "shell/notification_panes.h"
#include "clientcard/contact_person.h"
#include "clientcard/contract_card.h"
#include "contracts/service_card.h"
#include "contracts/srv_group_card.h"
#include "clientcard/web_users.h"
#include "resources/wire_card.h"

#include "containers/container_database.h"
#include "clientcard/contracts_list_routines.h"
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/entity_params.h"
#include "session/features.h"
#include "session/permissions.h"
#include "ui/base_forms.h"
#include "ui/grid_frames.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs the same checks on the cards of groups, services, resources, contracts and contact persons,
// through the Card interface and the table returned by Cases. An adapter loads its record, puts it
// into edit and shows the card, and its destructor closes the card and ends an edit left open.
// CardPages runs its tests for each row of the table, while the later fixtures look at people,
// alerts, logins, new groups and batches of resources. Checks and preparations go through separate
// connections, so they see only committed data and the cards' own transactions stay apart. Each
// test starts the session with StartDM and ends it with StopDM.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// Works outside the card's transaction, so a Cancel of the card does not undo it. Run it before
// opening a card that has to see the change, and clean up afterwards with another statement.
void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// One open card as the tests see it.
struct Card
{
    // Cards are held as unique_ptr<Card>, and the derived destructors end the edit, so this one
    // must be virtual.
    virtual ~Card() = default;
    virtual QWidget *Window() = 0;
    virtual QTabWidget *Pages() = 0;
    virtual TEntityParamsEditor *Params() = 0;
    virtual TClassifierLinksEditor *Classifier() = 0;
    virtual TframeChangeInfo *History() = 0;
    virtual TframeChangeInfo *ParamsHistory() = 0;
    // Saves as OK does; raises when the card refuses or the write fails.
    virtual void Save() = 0;
    // The card still edits its record (a failed save kept it open).
    virtual bool Editing() = 0;
    // A change of the main page the failed save must not write.
    virtual void TypeName(const QString &Name) = 0;
    // The card's contact-persons frame (nil when it has none) and its Cancel button run modally.
    virtual TframeClientPersons *Persons() { return nullptr; }
    virtual TframeWWWUsers *WebUsers() { return nullptr; }
    // The card was shown without a modal loop, so it is hidden and run again through ShowModal.
    // The click is queued first and fires inside the modal loop; queued after ShowModal it would
    // never be reached. The cast requires Window to return a TBaseForm.
    void Cancel()
    {
        auto *f = static_cast<TBaseForm *>(Window());
        f->hide();
        QTimer::singleShot(0, f, [f] {
            if (auto *b = f->findChild<QPushButton *>(u"btnCancel"_qs))
                b->click();
        });
        f->ShowModal();
    }
    // Looks the page up by its object name, case included. A page that does not exist gives false,
    // just like a hidden one.
    bool Shown(const char *Page)
    {
        QTabWidget *t = Pages();
        for (int i = 0; i < t->count(); ++i)
            if (t->widget(i)->objectName() == QLatin1String(Page))
                return t->isTabVisible(i);
        return false;
    }
};

// Adapter over the container's edit. The order is fixed: load the row, locate it, start the edit,
// and only then build the card on the container.
struct SrvGroupCard : Card
{
    TbuDataContainer *groups = nullptr;
    std::unique_ptr<TfrmServiceGroup> card;
    explicit SrvGroupCard(qint64 Id)
    {
        groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
        // The condition is added to the container's own query, so it has to use that query's alias
        // sg.
        groups->SQLCheckUp(true, true, u"sg.service_group_id = "_qs + QString::number(Id));
        TbuRecord r = nullptr;
        groups->Locate(groups->FieldByName(u"service_group_id"_qs), QVariant(Id), r);
        groups->UserEdit(r);
        card = std::make_unique<TfrmServiceGroup>(nullptr, groups);
        card->show();
        QApplication::processEvents();
    }
    ~SrvGroupCard() override
    {
        // The card goes before the edit is cancelled, so that no card is left on a record whose
        // edit has ended. After a successful save the container may be out of edit already, hence
        // the test of the mode.
        card->hide();
        card.reset();
        if (groups->UserEditMode() != uemNone)
            groups->UserCancel();
    }
    QWidget *Window() override { return card.get(); }
    QTabWidget *Pages() override { return card->PageControl; }
    TEntityParamsEditor *Params() override { return card->EntityParams(); }
    TClassifierLinksEditor *Classifier() override { return card->Classifier(); }
    TframeChangeInfo *History() override { return card->HistoryFrame(); }
    TframeChangeInfo *ParamsHistory() override { return card->ParamsHistoryFrame(); }
    void Save() override { card->SaveData(); }
    // Read from the container and not from the window, so it tells whether a failed save left the
    // record in edit.
    bool Editing() override { return groups->UserEditMode() == uemEdit; }
    void TypeName(const QString &Name) override { card->edName->setText(Name); }
    TframeClientPersons *Persons() override { return card->frameClientPersons; }
    TframeWWWUsers *WebUsers() override { return card->frameWWWUsers; }
};

// Adapter for the service card, which works on two containers: the edited service and the groups
// it may belong to.
struct ServiceCard : Card
{
    TbuDataContainer *services = nullptr, *groups = nullptr;
    std::unique_ptr<TfrmService> card;
    explicit ServiceCard(qint64 Id)
    {
        TbuDatabase *db = CurrentDatabase();
        services = db->FindContainer(u"services"_qs);
        groups = db->FindContainer(u"service_groups"_qs);
        services->SQLCheckUp(true, true, u"s.service_id = "_qs + QString::number(Id));
        // The card is also given the groups container, so the service's own group is loaded there.
        // The subquery finds it from the service id alone.
        groups->SQLCheckUp(true, true, u"sg.service_group_id in (select service_group_id from services where service_id = "_qs
                                           + QString::number(Id) + u')');
        TbuRecord r = nullptr;
        services->Locate(services->FieldByName(u"service_id"_qs), QVariant(Id), r);
        services->UserEdit(r);
        card = std::make_unique<TfrmService>(nullptr, services, groups);
        card->show();
        QApplication::processEvents();
        // The demo services have no plan yet: the user picks one by hand.
        if (card->PlanGroupID() < 1)
            card->SetPlan(1, 0);
    }
    ~ServiceCard() override
    {
        card->hide();
        card.reset();
        if (services->UserEditMode() != uemNone)
            services->UserCancel();
    }
    QWidget *Window() override { return card.get(); }
    QTabWidget *Pages() override { return card->PageControl; }
    TEntityParamsEditor *Params() override { return card->EntityParams(); }
    // Matches the ClassifierId 0 of the Service case, which makes the tests skip their classifier
    // steps.
    TClassifierLinksEditor *Classifier() override { return nullptr; }
    TframeChangeInfo *History() override { return card->HistoryFrame(); }
    TframeChangeInfo *ParamsHistory() override { return card->ParamsHistoryFrame(); }
    void Save() override
    {
        // The card reports a refusal by returning false. It is turned into an exception here,
        // because the tests expect Save to raise for every kind of card.
        if (!card->SaveData())
            throw std::runtime_error("the service card refused to save");
    }
    bool Editing() override { return services->UserEditMode() == uemEdit; }
    void TypeName(const QString &Name) override { card->mmRemark->setPlainText(Name); }
};

// Adapter for the resource card, which takes a connection and an id instead of a container in
// edit. Its window stands for the edit: visible means still editing.
struct WireCard : Card
{
    std::unique_ptr<TfrmClientWire> card;
    explicit WireCard(qint64 Id)
    {
        card = std::make_unique<TfrmClientWire>();
        // The test answers this callback itself, always with true. It is set before SetupEdit, so
        // it is in place from the start.
        card->OnCheckClosedResources = [](QWidget *) { return true; };
        card->SetupEdit(CurrentDBConnection(), Id);
        card->show();
        QApplication::processEvents();
    }
    ~WireCard() override
    {
        // There is no container to cancel here; a card still on screen is rejected, and one
        // already closed needs nothing more.
        if (card->isVisible())
            card->reject();
    }
    QWidget *Window() override { return card.get(); }
    QTabWidget *Pages() override { return card->PageControl; }
    TEntityParamsEditor *Params() override { return card->EntityParams(); }
    TClassifierLinksEditor *Classifier() override { return card->Classifier(); }
    TframeChangeInfo *History() override { return card->HistoryFrame(); }
    TframeChangeInfo *ParamsHistory() override { return card->ParamsHistoryFrame(); }
    void Save() override
    {
        // The card shows its own errors and answers false.
        if (!card->Save())
            throw std::runtime_error("the resource card refused to save");
    }
    bool Editing() override { return card->isVisible(); }
    void TypeName(const QString &Name) override { card->memRemark->setPlainText(Name); }
};

// Adapter for the contract card, with the same order of steps and the same clean-up as
// SrvGroupCard; the alias in its condition is cc.
struct ContractCard : Card
{
    TbuDataContainer *contracts = nullptr;
    std::unique_ptr<TfrmContract> card;
    explicit ContractCard(qint64 Id)
    {
        contracts = CurrentDatabase()->FindContainer(u"client_contracts"_qs);
        contracts->SQLCheckUp(true, true, u"cc.contract_id = "_qs + QString::number(Id));
        TbuRecord r = nullptr;
        contracts->Locate(contracts->FieldByName(u"contract_id"_qs), QVariant(Id), r);
        contracts->UserEdit(r);
        card = std::make_unique<TfrmContract>(nullptr, contracts);
        card->show();
        QApplication::processEvents();
    }
    ~ContractCard() override
    {
        card->hide();
        card.reset();
        if (contracts->UserEditMode() != uemNone)
            contracts->UserCancel();
    }
    QWidget *Window() override { return card.get(); }
    QTabWidget *Pages() override { return card->PageControl; }
    TEntityParamsEditor *Params() override { return card->EntityParams(); }
    TClassifierLinksEditor *Classifier() override { return card->Classifier(); }
    TframeChangeInfo *History() override { return card->HistoryFrame(); }
    TframeChangeInfo *ParamsHistory() override { return card->ParamsHistoryFrame(); }
    void Save() override { card->SaveData(); }
    bool Editing() override { return contracts->UserEditMode() == uemEdit; }
    void TypeName(const QString &Name) override { card->memRemark->setPlainText(Name); }
    // Only this adapter and SrvGroupCard return real people frames. The others inherit the null
    // defaults, so tests of persons and logins must keep to these two kinds of card.
    TframeClientPersons *Persons() override { return card->frameClientPersons; }
    TframeWWWUsers *WebUsers() override { return card->frameWWWUsers; }
};

// Adapter for the contact person editor, which has neither a classifier nor a history of its
// parameters and returns null for both.
struct PersonEditor : Card
{
    TbuDataContainer *persons = nullptr;
    std::unique_ptr<TfrmContactPerson> card;
    explicit PersonEditor(qint64 Id)
    {
        persons = CurrentDatabase()->FindContainer(u"contact_persons"_qs);
        persons->SQLCheckUp(true, true, u"person_id = "_qs + QString::number(Id));
        TbuRecord r = nullptr;
        persons->Locate(persons->FieldByName(u"person_id"_qs), QVariant(Id), r);
        persons->UserEdit(r);
        card = std::make_unique<TfrmContactPerson>(nullptr, persons);
        card->show();
        QApplication::processEvents();
    }
    ~PersonEditor() override
    {
        card->hide();
        card.reset();
        if (persons->UserEditMode() != uemNone)
            persons->UserCancel();
    }
    QWidget *Window() override { return card.get(); }
    QTabWidget *Pages() override { return card->PageControl; }
    TEntityParamsEditor *Params() override { return card->EntityParams(); }
    TClassifierLinksEditor *Classifier() override { return nullptr; }
    TframeChangeInfo *History() override { return card->HistoryFrame(); }
    // The history test leaves before it asks for this frame, since the editor shows neither of the
    // two parameter history pages.
    TframeChangeInfo *ParamsHistory() override { return nullptr; }
    void Save() override { card->SaveData(); }
    bool Editing() override { return persons->UserEditMode() == uemEdit; }
    void TypeName(const QString &Name) override { card->edLast->setText(Name); }
};

// One kind of card as data. The names are pasted into SQL text as they stand, so they must be
// plain literals from this source.
struct CardCase
{
    // Becomes the last part of the test's name and the start of the picture's file name, so it
    // must be unique and made of letters, digits or underscores.
    const char *Label;
    // The demo row the card opens, found by this statement.
    const char *FindId;
    // Key has to exist in Table, in ParamsTable and in ClassifierTable, because one condition
    // serves them all. NameColumn must be the column behind the field that the adapter's TypeName
    // fills, for example remark for a contract and last_name for a person.
    const char *Table, *Key, *ParamsTable, *NameColumn;
    const char *ParamCode;   // a demo parameter the card offers
    const char *CategoryCode; // its category, where a required parameter is added
    // 0 means that the card has no classifier. The tests then skip each classifier step, and the
    // null ClassifierTable is never put into a statement.
    qint64 ClassifierId;     // a demo classifier element the card offers
    const char *ClassifierTable;
    // Pages that must show, and pages left hidden.
    std::vector<const char *> ShownPages, HiddenPages;
    // Returns the card already shown and in edit; destroying it ends the edit.
    std::function<std::unique_ptr<Card>(qint64 Id)> Open;
};

// The order of the rows matters: the people tests take element 0 as the group case and element 3
// as the contract case. Add new cases at the end, or change those indexes too.
const std::vector<CardCase> &Cases()
{
    // Static, so the pointers to single cases that the later tests keep stay valid.
    static const std::vector<CardCase> cases = {
        {"ServiceGroup", "select min(service_group_id) from service_group_params where param_code = 'SG_SPEED'",
         "service_groups", "service_group_id", "service_group_params", "name", "SG_CONTACT_HOURS", "DEMO_SG", 39002,
         "service_group_classifiers",
         {"tsClassifiers", "tsEntityParams", "tsHistory", "tsCustParamsHistory", "tsContactPersons", "tsWWWUsers",
          "tsTemplates", "tsNotifications", "tsStats"},
         {"tbTariffConditions"},
         [](qint64 Id) { return std::unique_ptr<Card>(std::make_unique<SrvGroupCard>(Id)); }},
        {"Service", "select min(service_id) from service_params where param_code = 'SRV_INSTALL_NOTE'", "services",
         "service_id", "service_params", "remark", "SRV_INSTALL_NOTE", "DEMO_SRV", 0, nullptr,
         {"tsEntityParams", "tsLocks", "tsServiceClientWires", "tsHistory", "tsParamsHistory"}, {},
         [](qint64 Id) { return std::unique_ptr<Card>(std::make_unique<ServiceCard>(Id)); }},
        {"Wire", "select min(wire_id) from client_wire_params where param_code = 'WIRE_MAC'", "client_wires", "wire_id",
         "client_wire_params", "remark", "WIRE_PORT", "DEMO_WIRE", 39012, "client_wire_classifiers",
         {"tsClassifiers", "tsEntityParams", "tsLocks", "tsWwwUsers", "tsHistory", "tsParamsHistory"},
         {"tsPinCardInfo", "tsParams"},
         [](qint64 Id) { return std::unique_ptr<Card>(std::make_unique<WireCard>(Id)); }},
        {"Contract", "select min(contract_id) from contract_params where param_code = 'cc_debt_status'",
         "client_contracts", "contract_id", "contract_params", "remark", "CNTR_COURIER", "DEMO_CNTR", 39022,
         "contract_classifiers",
         {"tsClassifiers", "tsEntityParams", "tsContactPersons", "tsWwwUsers", "tsHistory", "tsParamsHistory",
          "tsTemplates", "tsNotifications"},
         {},
         [](qint64 Id) { return std::unique_ptr<Card>(std::make_unique<ContractCard>(Id)); }},
        {"ContactPerson", "select min(person_id) from person_contacts where param_code = 'EMAIL'", "contact_persons",
         "person_id", "person_contacts", "last_name", "PHONE", "DEMO_CONTACTS", 0, nullptr,
         {"tsEntityParams", "tsHistory"}, {},
         [](qint64 Id) { return std::unique_ptr<Card>(std::make_unique<PersonEditor>(Id)); }},
    };
    return cases;
}

// Runs once per row of Cases. The id of the demo row is found anew for each test, so no test
// depends on a number fixed in the source.
class CardPages : public ::testing::TestWithParam<CardCase>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(home.isValid());
        // Set before StartDM, so that the session starts with the private home already in place.
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        TbvxPermissions::ObjectFeatureCheck() = {};
        objtest::SetRebillAnswer(true);
        // If the demo data has no matching row, the answer is not a number and std::stoll throws,
        // so the test fails here and not later with a wrong id.
        id = std::stoll(Q(GetParam().FindId));
    }
    void TearDown() override { objtest::StopDM(); }
    // Gives, for example, "wire_id = 7". The column has no table alias, so this is meant for
    // statements over a single table.
    std::string Where() const { return std::string(GetParam().Key) + " = " + std::to_string(id); }

    QTemporaryDir home;
    bvxtest::SinkGuard sink{IDOK};
    qint64 id = 0;
};

TEST_P(CardPages, OffersThePagesOfItsTable)
{
    auto card = GetParam().Open(id);
    for (const char *p : GetParam().ShownPages)
        EXPECT_TRUE(card->Shown(p)) << p;
    for (const char *p : GetParam().HiddenPages)
        EXPECT_FALSE(card->Shown(p)) << p;
    ASSERT_TRUE(card->Params());
    if (GetParam().ClassifierId) {
        // Cases with a classifier must have both the editor and its frame, as the next check goes
        // straight through the frame.
        ASSERT_TRUE(TClassifierLinksEditor::IsInitialized(card->Classifier()));
        EXPECT_TRUE(card->Classifier()->Frame()->IsClassifierVisible(GetParam().ClassifierId));
    }
    // Only the card's own table's parameters: the demo contract parameters are not offered here.
    EXPECT_FALSE(card->Params()->SetParamValue(u"PASSPORT"_qs, u"x"_qs)) << "a client's parameter";
}

TEST_P(CardPages, SavesAValueAndAClassifierWithTheCard)
{
    const CardCase &c = GetParam();
    {
        // The block ends the first card before the row is opened again below, so its edit in the
        // shared container is closed by then.
        auto card = c.Open(id);
        ASSERT_TRUE(card->Params());
        ASSERT_TRUE(card->Params()->SetParamValue(QString::fromLatin1(c.ParamCode), u"с 9 до 18"_qs));
        if (c.ClassifierId)
            card->Classifier()->Frame()->CheckClassifier(c.ClassifierId);
        card->Save();
        EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "committed once, nothing left open";
    }
    // Seen from another connection: the card committed.
    EXPECT_EQ(Q(std::string("select value from ") + c.ParamsTable + " where param_code = '" + c.ParamCode + "' and "
                + Where()),
              "с 9 до 18");
    if (c.ClassifierId) {
        // Joins all links of the row, so the check also fails on an extra one: "39002" passes for
        // a group, while two ids with a comma between them do not.
        EXPECT_EQ(Q(std::string("select string_agg(classifier_id::text, ',') from ") + c.ClassifierTable + " where "
                    + Where()),
                  std::to_string(c.ClassifierId));
    }
    // The card opened again shows the stored value.
    auto again = c.Open(id);
    QString stored, edited;
    // Returns both the stored and the edited value; on a card just opened, the edited one has to
    // show what the first card saved.
    TEntityParamsEditor::GetParamValue(again->Params(), QString::fromLatin1(c.ParamCode), stored, edited);
    EXPECT_EQ(edited, u"с 9 до 18"_qs);
    if (c.ClassifierId) {
        EXPECT_TRUE(again->Classifier()->Frame()->IsClassifierChecked(c.ClassifierId));
    }
}

TEST_P(CardPages, ARequiredValueLeftEmptyKeepsTheCardOpenWithNothingWritten)
{
    const CardCase &c = GetParam();
    // Adds a required parameter to the card's own category. This has to happen before the card
    // opens, because the card is expected to know the parameter when it saves.
    Sql(std::string("insert into parameter_types (param_code, param_category_id, name, value_type, required) "
                    "select 'PAGES_REQ', param_category_id, 'Обязательный', 'C', 1 from parameter_categories where code = '")
        + c.CategoryCode + "'");
    // Old links are removed first, so the later count of 0 proves that the failed save wrote no
    // link.
    if (c.ClassifierId)
        Sql(std::string("delete from ") + c.ClassifierTable + " where " + Where());
    // Read before the card opens, to compare with the column after the refused save.
    const std::string before = Q(std::string("select ") + c.NameColumn + " from " + c.Table + " where " + Where());
    auto card = c.Open(id);
    card->TypeName(u"Изменено картой"_qs);
    // The name and the classifier are changed as well, so the refusal has to hold back three kinds
    // of data: the main row, the links and the parameters.
    if (c.ClassifierId)
        card->Classifier()->Frame()->CheckClassifier(c.ClassifierId);
    // The reason reaches the test in different ways: some cards raise by themselves, while the
    // service and resource adapters raise when their card answers false.
    EXPECT_ANY_THROW(card->Save());
    EXPECT_TRUE(card->Editing()) << "the card stays on its edit";
    EXPECT_EQ(card->Pages()->currentWidget()->objectName(), u"tsEntityParams"_qs) << "the page of the empty value";
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // The new name was typed but must not be stored: one missing value stops the whole card, not
    // just its page.
    EXPECT_EQ(Q(std::string("select ") + c.NameColumn + " from " + c.Table + " where " + Where()), before);
    if (c.ClassifierId) {
        EXPECT_EQ(Q(std::string("select count(*) from ") + c.ClassifierTable + " where " + Where()), "0");
    }
    // Filled in, the same card saves.
    ASSERT_TRUE(card->Params()->SetParamValue(u"PAGES_REQ"_qs, u"есть"_qs));
    // Saves the same card object a second time, so the refused attempt must not have left anything
    // that blocks a good one.
    card->Save();
    EXPECT_EQ(Q(std::string("select value from ") + c.ParamsTable + " where param_code = 'PAGES_REQ' and " + Where()), "есть");
    EXPECT_EQ(Q(std::string("select ") + c.NameColumn + " from " + c.Table + " where " + Where()), "Изменено картой");
    // The parameter was committed for everyone, so it must be removed, or the next case would meet
    // it again. The values are deleted before the type they refer to.
    Sql(std::string("delete from ") + c.ParamsTable + " where param_code = 'PAGES_REQ'; "
        "delete from parameter_types where param_code = 'PAGES_REQ'");
}

// The rows of a history frame with this new value (the whole period).
bool HistoryHas(TframeChangeInfo *Frame, const char *Column, const QString &Value)
{
    // A missing frame counts as "not found", so the caller gets a failed check and not a crash.
    if (!Frame)
        return false;
    Frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    Frame->Open();
    Frame->Refresh();
    TbuDataContainer *h = Frame->Container();
    // Compares the text form of the column and stops at the first match; an empty history gives
    // false.
    for (TbuRecord r : *h->Records())
        if (h->FieldByName(QString::fromLatin1(Column))->AsString(r) == Value)
            return true;
    return false;
}

TEST_P(CardPages, HistoryPagesShowTheChangesTheCardMade)
{
    const CardCase &c = GetParam();
    {
        // Changes one field of the main row and one parameter in a single save, so that each
        // history page gets its own entry. The block closes this card before the next one opens.
        auto card = c.Open(id);
        card->TypeName(u"Новое имя"_qs);
        ASSERT_TRUE(card->Params()->SetParamValue(QString::fromLatin1(c.ParamCode), u"круглосуточно"_qs));
        card->Save();
    }
    auto card = c.Open(id);
    ASSERT_TRUE(card->History());
    // On a failure the frame's last query is printed, which shows which period and which row were
    // asked for.
    EXPECT_TRUE(HistoryHas(card->History(), "new_value", u"Новое имя"_qs)) << card->History()->LastQuery().toStdString();
    if (!card->Shown("tsParamsHistory") && !card->Shown("tsCustParamsHistory"))
        return; // an editor without a history of its parameters
    ASSERT_TRUE(card->ParamsHistory());
    EXPECT_TRUE(HistoryHas(card->ParamsHistory(), "new_value", u"круглосуточно"_qs))
        << card->ParamsHistory()->LastQuery().toStdString();
}

TEST_P(CardPages, PagesShot)
{
    const CardCase &c = GetParam();
    auto card = c.Open(id);
    card->Window()->resize(720, 560);
    // The list joins the page names of all cards, and pages a card does not show are skipped.
    // tsWWWUsers and tsWwwUsers are both needed, because the cards spell the name differently and
    // the comparison minds the case.
    for (const char *p : {"tsClassifiers", "tsEntityParams", "tsLocks", "tsHistory", "tsContactPersons", "tsWWWUsers",
                          "tsWwwUsers", "tsServiceClientWires", "tsTarPackOptions", "tsPinCardInfo", "tsTemplates",
                          "tsNotifications"}) {
        if (!card->Shown(p))
            continue;
        QTabWidget *t = card->Pages();
        for (int i = 0; i < t->count(); ++i)
            if (t->widget(i)->objectName() == QLatin1String(p))
                t->setCurrentIndex(i);
        // Lets the newly chosen page be laid out and painted before the picture is taken.
        QApplication::processEvents();
        // The name joins the case and the page, as in Wire_tsLocks, so the pictures of different
        // cards do not overwrite each other.
        bvxtest::SaveShot(card->Window(), QString::fromLatin1(c.Label) + u'_' + QString::fromLatin1(p));
    }
}

// A person and a login added on a card's pages wait for the card: OK commits them with it,
// Cancel rolls them back.
class CardPeoplePages : public ::testing::Test
{
protected:
    // The same start as in CardPages but without an id: these tests are not parameterized and
    // choose their rows themselves.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        TbvxPermissions::ObjectFeatureCheck() = {};
        objtest::SetRebillAnswer(true);
    }
    void TearDown() override { objtest::StopDM(); }
    QTemporaryDir home;
    bvxtest::SinkGuard sink{IDOK};
};

TEST_F(CardPeoplePages, PersonsAndLoginsOfAPageWaitForTheCard)
{
    // Each card is run once with OK and once with Cancel, so the same steps must end in one row or
    // in none.
    const struct
    {
        const char *Label;
        const CardCase *Case;
        bool Ok;
        const char *Link; // the column that ties the new rows to the card's row
    } rows[] = {{"group, OK", &Cases()[0], true, "service_group_id"},
                {"group, Cancel", &Cases()[0], false, "service_group_id"},
                {"contract, OK", &Cases()[3], true, "contract_id"},
                {"contract, Cancel", &Cases()[3], false, "contract_id"}};
    // Numbers the persons and logins of each round. A round with OK leaves its rows in the
    // database, so a repeated name could be counted in a later round.
    int n = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Label);
        const qint64 id = std::stoll(Q(r.Case->FindId));
        const QString last = u"Карточкин-"_qs + QString::number(++n);
        const QString login = u"card_login_"_qs + QString::number(n);
        auto card = r.Case->Open(id);
        ASSERT_TRUE(card->Persons());
        // Takes the place of the modal editor: the lambda fills in the person, saves and reports
        // OK. InHost must be passed on, because it tells the editor that it works inside the
        // card's transaction. The locals are captured by reference, which is fine here since the
        // frame calls the lambda within this round.
        card->Persons()->ShowEditor = [&](TbuDataContainer *C, bool InHost) {
            TfrmContactPerson e(nullptr, C, InHost);
            e.show();
            QApplication::processEvents();
            e.edLast->setText(last);
            e.SaveData();
            e.hide();
            return int(mrOk);
        };
        card->Persons()->acNewExecute();
        // The same for the login, whose editor gets a name, a mail address and a password besides
        // the login itself.
        card->WebUsers()->ShowEditor = [&](TbuDataContainer *C, bool InHost) {
            TfrmWWWUser e(nullptr, C, InHost);
            e.show();
            QApplication::processEvents();
            e.edLogin->setText(login);
            e.edFIO->setText(u"Из карточки"_qs);
            e.edMail->setText(u"card@example.ru"_qs);
            e.edPass->setText(u"Card-pass1"_qs);
            e.SaveData();
            e.hide();
            return int(mrOk);
        };
        card->WebUsers()->acNewExecute();
        // The condition includes the link column, so the row counts only if it is tied to this
        // very group or contract.
        const std::string persons = "select count(*) from contact_persons where last_name = '" + last.toStdString()
                                    + "' and " + r.Link + " = " + std::to_string(id);
        const std::string logins = "select count(*) from www_users where login = '" + login.toStdString() + "' and "
                                   + r.Link + " = " + std::to_string(id);
        // The editors have saved, but another connection still sees nothing, so the rows exist
        // only in the card's open transaction.
        EXPECT_EQ(Q(persons), "0") << "not committed before the card";
        EXPECT_EQ(Q(logins), "0");
        if (r.Ok)
            card->Save();
        else
            card->Cancel();
        // Holds for both ways of closing: OK has committed and Cancel has rolled back, and neither
        // leaves a transaction behind.
        EXPECT_FALSE(CurrentDBConnection()->InTransaction());
        EXPECT_EQ(Q(persons), r.Ok ? "1" : "0");
        EXPECT_EQ(Q(logins), r.Ok ? "1" : "0");
    }
}

TEST_F(CardPeoplePages, TheTemplatesAndNotificationsPagesWorkInTheCardsTransaction)
{
    const struct
    {
        const CardCase *Case;
        TFrameTemplateMode Mode;
    } rows[] = {{&Cases()[0], tmServiceGroup}, {&Cases()[3], tmContract}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.Case->Label);
        const qint64 id = std::stoll(Q(r.Case->FindId));
        auto card = r.Case->Open(id);
        auto *frame = card->Window()->findChild<TframeClientTemplates *>();
        ASSERT_TRUE(frame);
        // Both cards use the same frame class, so the mode and the id show that the frame was set
        // up for this card's kind and row.
        EXPECT_EQ(frame->Mode(), r.Mode);
        EXPECT_EQ(frame->Id(), id);
        EXPECT_TRUE(frame->FInHostTransaction) << "its rules wait for the card's OK";
        // The notifications page makes its frame on its first visit, in the card's work too.
        EXPECT_FALSE(card->Window()->findChild<TframeNotifications *>());
        // Making the page current is what creates the frame; the check just before it would fail
        // if the card made the frame on opening.
        card->Pages()->setCurrentWidget(card->Window()->findChild<QWidget *>(u"tsNotifications"_qs));
        auto *notifications = card->Window()->findChild<TframeNotifications *>();
        ASSERT_TRUE(notifications);
        EXPECT_EQ(notifications->ParentId, id);
        EXPECT_TRUE(notifications->FInHostTransaction);
        // Nothing was changed, but the card is still in edit and may hold work open, so it is
        // closed in the regular way.
        card->Cancel();
    }
}

// A program without the notifications module fills in no panes: the cards keep its page hidden.
TEST_F(CardPeoplePages, WithoutTheNotificationsModuleTheCardsKeepItsPageHidden)
{
    // Without this starting point the hidden page below would prove nothing, since it could have
    // been hidden from the beginning.
    ASSERT_TRUE(NotificationPaneEnabled(TNotificationPaneKind::Contract)) << "the demo uses notifications";
    struct Restore
    {
        // Copies the panes when the object is made, so it has to be declared before they are
        // emptied. The destructor puts them back even when a failed ASSERT leaves the test early.
        TNotificationPanes Was = NotificationPanes();
        ~Restore() { NotificationPanes() = Was; }
    } restore;
    NotificationPanes() = {};
    for (const CardCase *c : {&Cases()[0], &Cases()[3]}) {
        SCOPED_TRACE(c->Label);
        auto card = c->Open(std::stoll(Q(c->FindId)));
        EXPECT_FALSE(card->Shown("tsNotifications"));
        // Makes the hidden page current by force: even then no frame may be created.
        card->Pages()->setCurrentWidget(card->Window()->findChild<QWidget *>(u"tsNotifications"_qs));
        EXPECT_FALSE(card->Window()->findChild<TframeNotifications *>());
        card->Cancel();
    }
}

// The alerts page of a group: offered only with the installation's switch on, its frame made
// on the first visit for the group and its class; the unit chosen stays in the user's settings
// for the next session.
TEST_F(CardPeoplePages, TheActivityAlertsPageFollowsTheSwitchAndKeepsTheUnitForTheNextSession)
{
    const qint64 id = std::stoll(Q("select min(g.service_group_id) from service_groups g where g.service_class = 'I' "
                                   "and exists (select 1 from services s where s.service_group_id = g.service_group_id)"));
    // Old settings are removed before one known setting is added, so the page must list exactly
    // one.
    Sql("delete from client_activity where service_group_id = " + std::to_string(id));
    Sql("insert into client_activity (service_group_id, days, day_group_id, prc_inc, prc_dec, addresses, msg_template) "
        "values (" + std::to_string(id) + ", 7, (select min(day_group_id) from day_groups), 25, 0, 'noc@example.org', "
        "'Рост трафика %GROUP%: %PRC%%')");
    const std::string was = Q("select value from client_side_features where name = 'ALARM'");
    // The test ends by leaving the switch at 1, so it may only run where it was 1 before.
    ASSERT_EQ(was, "1") << "the demo installation uses the alerts";
    // The page wants the right to see the alerts. The rights are read before the one given here:
    // a reload after it would drop it.
    auto allowView = [] {
        TbvxPermissions::Reset();
        TbvxPermissions::Allow(u"client_activity"_qs, avView, QString(), false);
        CurrentDatabase()->FindContainer(u"user_permissions"_qs)->AddRecord({u"client_activity"_qs, u"B"_qs, true});
    };
    allowView();
    {
        Sql("update client_side_features set value = '0' where name = 'ALARM'");
        // Features already read are dropped, so the next card looks at the changed switch. The
        // same pair of steps, update and then reset, turns it on again.
        TbvxFeatures::Reset();
        SrvGroupCard card(id);
        EXPECT_FALSE(card.Shown("tsClientActivity"));
        card.Cancel();
    }
    Sql("update client_side_features set value = '1' where name = 'ALARM'");
    TbvxFeatures::Reset();
    {
        SrvGroupCard card(id);
        ASSERT_TRUE(card.Shown("tsClientActivity"));
        EXPECT_FALSE(card.card->FframeClientActivity) << "made on the first visit";
        card.card->PageControl->setCurrentWidget(card.card->tsClientActivity);
        QApplication::processEvents();
        // The card holds the frame through a more general type. The cast gives null if the frame
        // is missing or of another class, and the next line catches both.
        auto *f = dynamic_cast<TframeClientActivity *>(card.card->FframeClientActivity);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->ParentId, id);
        EXPECT_EQ(f->ServiceClass(), u"I"_qs);
        ASSERT_EQ(f->Settings().size(), 1);
        // The fourth column shows the 25 percent of growth from the row inserted above.
        EXPECT_EQ(f->Grid->item(0, 3)->text(), u"25"_qs);
        EXPECT_FALSE(f->edTrafficAmmount->text().isEmpty());
        f->cbUnits->setCurrentIndex(1);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand for the frame to react to the new unit.
        emit f->cbUnits->activated(1);
        EXPECT_EQ(f->cbUnits->currentText(), u"Мб"_qs);
        card.card->resize(900, 560);
        QApplication::processEvents();
        bvxtest::SaveShot(card.card.get(), u"ServiceGroup_tsClientActivity"_qs);
        // The card is cancelled on purpose: the chosen unit belongs to the user's settings and
        // must survive although the card's own work is thrown away.
        card.Cancel();
    }
    // A new session of the same user: the settings give the unit back.
    objtest::StopDM();
    objtest::StartDM();
    TbvxPermissions::ObjectFeatureCheck() = {};
    objtest::SetRebillAnswer(true);
    // The right given above was for the earlier session, so the new one needs it again before the
    // page is offered.
    allowView();
    {
        SrvGroupCard card(id);
        card.card->PageControl->setCurrentWidget(card.card->tsClientActivity);
        QApplication::processEvents();
        auto *f = dynamic_cast<TframeClientActivity *>(card.card->FframeClientActivity);
        ASSERT_TRUE(f);
        // Nothing was chosen in this session, so the unit can only come from the stored settings.
        EXPECT_EQ(f->cbUnits->currentText(), u"Мб"_qs);
        card.Cancel();
    }
    Sql("delete from client_activity where service_group_id = " + std::to_string(id));
}

// The alerts page writes in the card's unit of work: nothing is seen outside before OK, OK keeps
// every step, Cancel takes all back, and a refused step takes back only itself.
TEST_F(CardPeoplePages, TheActivityAlertsPageWritesInTheCardsUnitOfWork)
{
    const qint64 id = std::stoll(Q("select min(g.service_group_id) from service_groups g where g.service_class = 'I' "
                                   "and exists (select 1 from services s where s.service_group_id = g.service_group_id)"));
    const std::string sg = std::to_string(id);
    Sql("update client_side_features set value = '1' where name = 'ALARM'");
    TbvxFeatures::Reset();
    // The reset comes before the grants, as a later one would drop them. This test writes as well,
    // so it adds more verbs than the one above.
    TbvxPermissions::Reset();
    TbvxPermissions::Allow(u"client_activity"_qs, avView, QString(), false);
    for (const char *verb : {"B", "C", "E", "D"})
        CurrentDatabase()->FindContainer(u"user_permissions"_qs)->AddRecord({u"client_activity"_qs, QString::fromLatin1(verb), true});
    QStringList errors;
    // Collects the texts of the message boxes and answers them, so that a refusal does not wait
    // for a user.
    const TMessageBoxHandler was = SetMessageBoxHandler([&](TMessageBoxRequest &R) {
        errors << R.Text;
        return int(mrOk);
    });
    struct Restore
    {
        TMessageBoxHandler H;
        // Declared after the list of errors, so it is destroyed first: the old handler is back
        // before the list captured by the lambda is gone.
        ~Restore() { SetMessageBoxHandler(H); }
    } restore{was};
    // Both rounds make the same changes and differ only in how the card closes. Each begins by
    // resetting the group to one setting, since the round with OK leaves two.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Sql("delete from client_activity where service_group_id = " + sg);
        Sql("insert into client_activity (service_group_id, days, day_group_id, prc_inc, prc_dec, addresses, msg_template) "
            "values (" + sg + ", 7, (select min(day_group_id) from day_groups), 25, 0, 'noc@example.org', 'Рост %PRC%%')");
        SrvGroupCard card(id);
        card.card->PageControl->setCurrentWidget(card.card->tsClientActivity);
        QApplication::processEvents();
        auto *f = dynamic_cast<TframeClientActivity *>(card.card->FframeClientActivity);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->Settings().size(), 1);
        f->Grid->setCurrentCell(0, 0);
        // Switches off the first setting, the one with 25 percent; its flag goes from 1 to 0
        // inside the card's transaction.
        f->acIsEnabledExecute();
        // A new setting, then one the database refuses (both thresholds zero).
        QString prc = u"40"_qs;
        bool saved = false;
        // Captures by reference, so setting prc before each call decides what is typed: 40 in the
        // first call and 0 in the second. The result of SaveData comes back through saved.
        f->ShowDialog = [&](TfrmClientActivity *d) {
            d->show();
            d->cmbTrafficExpenseMode->setCurrentIndex(0);
            d->edPrcInc->setText(prc);
            d->memAddresses->setPlainText(u"ops@example.org"_qs);
            d->memMsgTemplate->setPlainText(u"Своё %PRC%"_qs);
            saved = d->SaveData();
            d->hide();
            return saved;
        };
        f->acNewExecute();
        EXPECT_TRUE(saved) << errors.join(u"; "_qs).toStdString();
        // Cleared so that the count after the next step covers the refused setting alone.
        errors.clear();
        prc = u"0"_qs;
        f->acNewExecute();
        EXPECT_FALSE(saved) << "refused";
        EXPECT_EQ(errors.size(), 1);
        // Reads through the card's connection after the refusal. In PostgreSQL a failed statement
        // blocks its transaction until a rollback, at least to a savepoint, so this also proves
        // that only the refused step was taken back and the two rows before it are still usable.
        ASSERT_EQ(f->Settings().size(), 2) << "the page sees its own writes";
        EXPECT_FALSE(f->Settings()[0].Enabled);
        // Writes each setting as flag and percentage in id order, for example "0 25, 1 40".
        // trim_scale removes trailing zeros, so the text does not depend on the column's number of
        // decimals.
        const std::string rows = "select string_agg(is_enabled || ' ' || trim_scale(prc_inc)::text, ', ' order by client_activity_id) "
                                 "from client_activity where service_group_id = " + sg;
        EXPECT_EQ(Q(rows), "1 25") << "nothing outside the card before its OK";
        if (ok)
            card.Save();
        else
            card.Cancel();
        EXPECT_FALSE(CurrentDBConnection()->InTransaction());
        // OK keeps the switched-off first setting and the new one; Cancel gives back the single
        // setting as it was inserted. The refused one appears in neither.
        EXPECT_EQ(Q(rows), ok ? "0 25, 1 40" : "1 25");
    }
    Sql("delete from client_activity where service_group_id = " + sg);
}

// Adds a way to open the login editor. There is no adapter with a destructor here, so each test
// has to hide the editor and end the container's edit itself.
class WebUserEditorPages : public CardPeoplePages
{
protected:
    std::unique_ptr<TfrmWWWUser> Open(qint64 id)
    {
        TbuDataContainer *users = CurrentDatabase()->FindContainer(u"www_users"_qs);
        users->SQLCheckUp(true, true, u"w.www_user_id = "_qs + QString::number(id));
        TbuRecord r = nullptr;
        users->Locate(users->FieldByName(u"www_user_id"_qs), QVariant(id), r);
        users->UserEdit(r);
        auto e = std::make_unique<TfrmWWWUser>(nullptr, users);
        e->show();
        QApplication::processEvents();
        return e;
    }
};

TEST_F(WebUserEditorPages, ShowsItsChangeHistory)
{
    TbuDataContainer *users = CurrentDatabase()->FindContainer(u"www_users"_qs);
    const qint64 id = std::stoll(Q("select min(www_user_id) from www_users"));
    {
        auto e = Open(id);
        e->edFIO->setText(u"Бухгалтерия клиента"_qs);
        // The demo logins have no password nor mail yet.
        e->edPass->setText(u"Demo-pass1"_qs);
        e->edMail->setText(u"lk@example.ru"_qs);
        e->SaveData();
        EXPECT_EQ(Q("select fio from www_users where www_user_id = " + std::to_string(id)), "Бухгалтерия клиента");
    }
    // Open starts a new edit on the same container, so an edit left over from the first editor
    // must be ended first.
    if (users->UserEditMode() != uemNone)
        users->UserCancel();
    auto e = Open(id);
    ASSERT_TRUE(e->HistoryFrame());
    // The editor was opened again after the save, so the entry found comes from the stored history
    // and not from the text typed before.
    EXPECT_TRUE(HistoryHas(e->HistoryFrame(), "new_value", u"Бухгалтерия клиента"_qs))
        << e->HistoryFrame()->LastQuery().toStdString();
    e->hide();
    users->UserCancel();
}

TEST_F(WebUserEditorPages, HistoryShot)
{
    Sql("update www_users set fio = 'Личный кабинет (бухгалтерия)' where www_user_id = (select min(www_user_id) from www_users)");
    auto e = Open(std::stoll(Q("select min(www_user_id) from www_users")));
    ASSERT_TRUE(e->HistoryFrame());
    e->resize(680, 420);
    // The history frame sits directly on its page, so its parent is the widget the page control
    // has to select.
    e->PageControl->setCurrentWidget(e->HistoryFrame()->parentWidget());
    QApplication::processEvents();
    bvxtest::SaveShot(e.get(), u"WebUser_tsHistory"_qs);
    e->hide();
    CurrentDatabase()->FindContainer(u"www_users"_qs)->UserCancel();
}

// A new group: its pages are there before the group exists and are written with its new id;
// the pages of an existing group's people and history are not offered yet.
TEST_F(CardPeoplePages, ANewGroupWritesItsPagesUnderItsNewId)
{
    // Takes the contract of the demo group, so the new group gets a contract that is known to
    // exist.
    const qint64 contract = std::stoll(Q("select contract_id from service_groups where service_group_id = ("
                                         + std::string(Cases()[0].FindId) + ")"));
    TbuDataContainer *groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
    groups->SQLCheckUp(true, true, u"sg.contract_id = "_qs + QString::number(contract));
    TbuRecord r = groups->UserInsert();
    // The contract is set before the card is built, so the card opens on a new record that already
    // knows its owner.
    groups->FieldByName(u"contract_id"_qs)->SetAsInt64(r, contract);
    auto card = std::make_unique<TfrmServiceGroup>(nullptr, groups, nullptr);
    card->show();
    QApplication::processEvents();
    for (QWidget *p : {card->tsHistory, card->tsCustParamsHistory, card->tsContactPersons, card->tsWWWUsers})
        EXPECT_FALSE(card->IsPageShown(p)) << p->objectName().toStdString();
    ASSERT_TRUE(card->IsPageShown(card->tsClassifiers));
    ASSERT_TRUE(card->EntityParams());
    const int i = card->cbSrvClass->findText(u"Интернет"_qs);
    ASSERT_GE(i, 0);
    card->cbSrvClass->setCurrentIndex(i);
    // Sent by hand because setCurrentIndex alone does not emit activated, and the card has to
    // react as if the user had chosen the class.
    emit card->cbSrvClass->activated(i);
    ASSERT_TRUE(card->EntityParams()->SetParamValue(u"SG_CONTACT_HOURS"_qs, u"по звонку"_qs));
    card->Classifier()->Frame()->CheckClassifier(39003);
    card->SaveData();
    // Read after the save, when the card holds the id given to the new row. The queries below all
    // use this id, so values written under any other one would be missed and fail the test.
    const std::string id = std::to_string(card->ServiceGroupID());
    // The test never types a name: the stored one equals the text of the chosen class.
    EXPECT_EQ(Q("select name from service_groups where service_group_id = " + id), "Интернет");
    EXPECT_EQ(Q("select value from service_group_params where param_code = 'SG_CONTACT_HOURS' and service_group_id = " + id),
              "по звонку");
    EXPECT_EQ(Q("select classifier_id from service_group_classifiers where service_group_id = " + id), "39003");
    card->hide();
    // Does by hand what the adapter's destructor does elsewhere: first the card goes, then an edit
    // still open is cancelled.
    card.reset();
    if (groups->UserEditMode() != uemNone)
        groups->UserCancel();
}

// A batch of new resources: the classifier goes to each, the parameters to the first only unless
// the user asks for all (a unique parameter would clash otherwise).
class WireCardBatchPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        TbvxPermissions::ObjectFeatureCheck() = {};
        // Uses the group of an existing resource, so the new ones go to a group that already has
        // resources.
        group = std::stoll(Q("select service_group_id from client_wires where wire_id = "
                             "(select min(wire_id) from client_wire_params where param_code = 'WIRE_MAC')"));
    }
    void TearDown() override { objtest::StopDM(); }
    QTemporaryDir home;
    bvxtest::SinkGuard sink{IDOK};
    qint64 group = 0;
};

TEST_F(WireCardBatchPages, ParametersGoToTheFirstNewResourceUnlessAskedForAll)
{
    // WithParam is the expected number of resources with the parameter: 1 of the 3 when only the
    // first gets it, 3 when it is asked for all.
    const struct
    {
        bool ToAll;
        const char *Prefix;
        const char *WithParam;
    } cases[] = {{false, "pages_first_", "1"}, {true, "pages_all_", "3"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Prefix);
        TfrmClientWire card;
        card.OnCheckClosedResources = [](QWidget *) { return true; };
        // Stands for what the caller knows before the card opens: the group, the source and the
        // type of the new resources.
        TClientWireRow preset;
        preset.ServiceGroupId = group;
        preset.SourceId = 202;
        preset.WireType = u"L"_qs;
        card.SetupInsert(CurrentDBConnection(), preset);
        card.show();
        QApplication::processEvents();
        ASSERT_TRUE(card.EntityParams());
        EXPECT_FALSE(card.chbParamsToAll->isHidden()) << "the option of a new batch";
        const QString p = QString::fromLatin1(c.Prefix);
        // One resource per line: the first round enters pages_first_1, pages_first_2 and
        // pages_first_3. The prefix differs between the rounds, so each round counts only its own
        // rows.
        card.memNames->setPlainText(p + u"1\n"_qs + p + u"2\n"_qs + p + u'3');
        card.chbParamsToAll->setChecked(c.ToAll);
        ASSERT_TRUE(card.EntityParams()->SetParamValue(u"WIRE_PORT"_qs, u"Gi0/7"_qs));
        card.Classifier()->Frame()->CheckClassifier(39013);
        ASSERT_TRUE(card.Save()) << bvxtest::Boxes::seen.size();
        EXPECT_EQ(card.NewWireIds.size(), 3);
        const std::string like = "w.name like '" + std::string(c.Prefix) + "%'";
        EXPECT_EQ(Q("select count(*) from client_wire_params p join client_wires w using (wire_id) where "
                    "p.param_code = 'WIRE_PORT' and " + like),
                  c.WithParam);
        // True in both rounds: the first new resource has the parameter whether or not the option
        // is set, so in the first round it must be the one that was counted.
        EXPECT_EQ(Q("select count(*) from client_wire_params p join client_wires w using (wire_id) where "
                    "p.param_code = 'WIRE_PORT' and w.wire_id = " + std::to_string(card.FirstRecord)),
                  "1");
        // The classifier does not depend on the option and must reach all three resources in both
        // rounds.
        EXPECT_EQ(Q("select count(*) from client_wire_classifiers l join client_wires w using (wire_id) where "
                    "l.classifier_id = 39013 and " + like),
                  "3");
        card.hide();
    }
}

// The label ends the name of each test, as in Cards/CardPages.PagesShot/Wire, so one kind of card
// can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Cards, CardPages, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CardCase> &I) { return std::string(I.param.Label); });

} // namespace
