// Tariffing conditions over the demo data: the rows of each level, the call-type column and the
// choices of the row card, the defaults written at once, the pages of the service group and
// service cards written with their card in one transaction (a failing save leaves nothing and
// keeps the card open, and the next OK writes the rows once), and the periods.
#include "client_objects_dm.h"
#include "contracts/service_card.h"
#include "contracts/srv_group_card.h"
#include "srv_group_fixture.h"
#include "tariffs/tariff_methods.h"

#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/record_sets.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/data_form.h"
#include "ui/period_selector.h"
#include "ui/vst_wrapper.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

using sgtest::Q;
using sgtest::Sql;

namespace {

// The demo rows: the first telephony group with its two services (201 periodic, 202 rated).
const char kGroup[] = "select sg.service_group_id from service_groups sg join client_contracts cc using (contract_id) "
                      "where cc.export_code = 'CNT-2001' and sg.service_class = 'T'";
std::string ServiceOfType(int Type)
{
    return "select service_id from services where service_group_id = (" + std::string(kGroup)
           + ") and service_type_id = " + std::to_string(Type);
}

QStringList Column(TbuDataContainer *C, const char *Field)
{
    QStringList out;
    TbuField *f = C->FieldByName(QString::fromLatin1(Field));
    for (TbuRecord r : *C->Records())
        out << (f->IsNull(r) ? QStringLiteral("-") : f->AsString(r));
    out.sort();
    return out;
}

void Choose(QComboBox *Combo, const QString &Text)
{
    const int i = Combo->findText(Text);
    ASSERT_GE(i, 0) << Text.toStdString();
    Combo->setCurrentIndex(i);
}

// Runs the steps on the row card the action opens, one per event-loop turn, then cancels what is
// still open. As a user does, each step waits until the card is open in its modal loop and has
// answered the step before: OK or Cancel only sets the result, which the loop acts on once it
// has control again, and under load that may be later than the next turn. A Cancel clicked
// meanwhile would replace a pending OK. False when no card opened.
bool WithCard(const std::function<void()> &Open, std::vector<std::function<void(TfrmTariffMethod *)>> Steps)
{
    int ran = 0;
    std::function<void(TfrmTariffMethod *, size_t, int)> run = [&](TfrmTariffMethod *f, size_t i, int tries) {
        if (f->isVisible() && f->ModalResult() != mrNone) {
            if (tries > 0)
                QTimer::singleShot(10, f, [&run, f, i, tries] { run(f, i, tries - 1); });
            else
                ADD_FAILURE() << "the card did not answer its OK or Cancel";
            return;
        }
        if (i == Steps.size()) {
            if (f->isVisible())
                f->btnCancel->click();
            return;
        }
        ++ran;
        Steps[i](f);
        QTimer::singleShot(20, f, [&run, f, i] { run(f, i + 1, 1500); });
    };
    auto alive = std::make_shared<bool>(true);
    std::function<void(int)> find = [&, alive](int tries) {
        if (!*alive)
            return;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TfrmTariffMethod *>(w); f && f->isVisible() && f->IsModal()) {
                run(f, 0, 1500);
                return;
            }
        if (tries > 0)
            QTimer::singleShot(10, [&find, tries, alive] {
                if (*alive)
                    find(tries - 1);
            });
    };
    QTimer::singleShot(0, [&find, alive] {
        if (*alive)
            find(1500);
    });
    Open();
    *alive = false;
    return ran > 0;
}

// A row added to a card's buffer as the row card would add it.
void AddRow(TframeServiceTariffMethods *Frame, const char *Begin, qint64 Method, int RoundLen, const char *CallType = nullptr,
            bool WithIds = true)
{
    TswContainerBuffer *b = Frame->Buffer();
    TbuRecord r = b->UserInsert();
    b->FieldByName(u"begin_dt"_qs)->SetAsString(r, QString::fromLatin1(Begin));
    b->FieldByName(u"discount_method_id"_qs)->SetAsInt64(r, Method);
    b->FieldByName(u"round_len"_qs)->SetAsInt64(r, RoundLen);
    if (WithIds && Frame->ServiceGroupId() > 0)
        b->FieldByName(u"service_group_id"_qs)->SetAsInt64(r, Frame->ServiceGroupId());
    if (WithIds && Frame->ServiceId() > 0)
        b->FieldByName(u"service_id"_qs)->SetAsInt64(r, Frame->ServiceId());
    if (CallType)
        b->FieldByName(u"call_type"_qs)->SetAsString(r, QString::fromLatin1(CallType));
    b->UserPost();
}

class TariffMethodsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test writes conditions of the same demo group and services: it begins from the template.
        bvxtest::renewTestDatabase();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        TbvxPermissions::ObjectFeatureCheck() = {};
        objtest::SetRebillAnswer(true);
        group = std::stoll(Q(kGroup));
        periodic = std::stoll(Q(ServiceOfType(201)));
        rated = std::stoll(Q(ServiceOfType(202)));
    }
    void TearDown() override
    {
        Sql("drop trigger if exists stm_refuse on service_tariff_methods; drop function if exists stm_refuse();"
            "delete from global_params where param_code = 'show_tariff_conditions_in_sg';");
        TbvxGlobalParams::Reset();
        objtest::StopDM();
    }
    static void ShowPageOfGroups()
    {
        Sql("insert into global_params (param_code, value) values ('show_tariff_conditions_in_sg', '1')");
        TbvxGlobalParams::Reset();
    }
    // Refuses rows with this precision, as a rule of the database might.
    static void RefuseRoundLen(int Value)
    {
        Sql("create function stm_refuse() returns trigger language plpgsql as $$ begin if new.round_len = "
            + std::to_string(Value)
            + " then raise exception 'точность запрещена'; end if; return new; end $$;"
              "create trigger stm_refuse before insert or update on service_tariff_methods for each row "
              "execute function stm_refuse();");
    }

    QTemporaryDir home;
    bvxtest::SinkGuard sink{IDOK};
    qint64 group = 0, periodic = 0, rated = 0;
};

// An open service group card in edit mode.
struct GroupCard
{
    TbuDataContainer *groups = nullptr;
    std::unique_ptr<TfrmServiceGroup> card;
    explicit GroupCard(qint64 Id)
    {
        groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
        groups->SQLCheckUp(true, true, u"sg.service_group_id = "_qs + QString::number(Id));
        TbuRecord r = nullptr;
        groups->Locate(groups->FieldByName(u"service_group_id"_qs), QVariant(Id), r);
        groups->UserEdit(r);
        card = std::make_unique<TfrmServiceGroup>(nullptr, groups);
        card->show();
        QApplication::processEvents();
    }
    ~GroupCard()
    {
        card->hide();
        card.reset();
        if (groups->UserEditMode() != uemNone)
            groups->UserCancel();
    }
    TframeServiceTariffMethods *Visit()
    {
        card->PageControl->setCurrentWidget(card->tbTariffConditions);
        QApplication::processEvents();
        return card->FServiceTariffMethods;
    }
};

struct ServiceCard
{
    TbuDataContainer *services = nullptr, *groups = nullptr;
    std::unique_ptr<TfrmService> card;
    explicit ServiceCard(qint64 Id)
    {
        TbuDatabase *db = CurrentDatabase();
        services = db->FindContainer(u"services"_qs);
        groups = db->FindContainer(u"service_groups"_qs);
        services->SQLCheckUp(true, true, u"s.service_id = "_qs + QString::number(Id));
        groups->SQLCheckUp(true, true, u"sg.service_group_id in (select service_group_id from services where service_id = "_qs
                                           + QString::number(Id) + u')');
        TbuRecord r = nullptr;
        services->Locate(services->FieldByName(u"service_id"_qs), QVariant(Id), r);
        services->UserEdit(r);
        card = std::make_unique<TfrmService>(nullptr, services, groups);
        card->show();
        QApplication::processEvents();
        if (card->PlanGroupID() < 1)
            card->SetPlan(1, 0);
    }
    ~ServiceCard()
    {
        card->hide();
        card.reset();
        if (services->UserEditMode() != uemNone)
            services->UserCancel();
    }
    TframeServiceTariffMethods *Visit()
    {
        card->PageControl->setCurrentWidget(card->tsServiceTariffMethods);
        QApplication::processEvents();
        return card->FServiceTariffMethods;
    }
};

} // namespace

// Each level lists its own rows; a new owner starts empty. The class shows among the defaults
// only, the call type only where asked for.
TEST_F(TariffMethodsTest, EachLevelListsItsOwnRows)
{
    struct Case
    {
        const char *Name;
        bool Buffered;
        qint64 Group, Service;
        bool CallTypes;
        QStringList Methods; // discount_method_id of the rows
    };
    const std::vector<Case> cases = {
        {"defaults", false, 0, 0, false, {"1", "2", "3"}},
        {"group", true, group, 0, false, {"3"}},
        {"service", true, group, rated, true, {"2"}},
        {"service without its own rows", true, group, periodic, false, {}},
        {"new group", true, 0, 0, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget host;
        auto *frame = TframeServiceTariffMethods::CreateOnPage(&host, &host);
        if (c.Buffered)
            frame->Load(c.Group, c.Service, c.CallTypes);
        else
            frame->Load();
        EXPECT_EQ(frame->BufferedMode(), c.Buffered);
        EXPECT_EQ(Column(frame->Container(), "discount_method_id"), c.Methods);
        EXPECT_EQ(frame->Container()->FieldByName(u"$call_type"_qs)->Visible(), c.CallTypes);
        EXPECT_EQ(frame->Container()->FieldByName(u"$service_class"_qs)->Visible(), !c.Buffered);
        EXPECT_EQ(frame->CanRefresh(), !c.Buffered) << "buffered rows are not reloaded by the user";
        if (c.Name == std::string("service")) {
            EXPECT_EQ(Column(frame->Container(), "$call_type"), QStringList{u"Международные"_qs});
        }
        frame->Done();
    }
}

// The service card shows the call-type column for a rated telephony service only, and the row
// card then offers the call types of telephony; only rounding methods are offered.
TEST_F(TariffMethodsTest, CallTypesOnlyForRatedTelephonyAndOnlyRoundingMethods)
{
    Sql("insert into discount_methods (discount_method_id, name, discount_type) values (9411, 'Скидка за объём', 'S')");
    {
        ServiceCard periodicCard(periodic);
        TframeServiceTariffMethods *f = periodicCard.Visit();
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->ShowCallType());
    }
    ServiceCard card(rated);
    TframeServiceTariffMethods *f = card.Visit();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->ShowCallType());
    EXPECT_EQ(f->ServiceGroupId(), group);
    EXPECT_EQ(f->ServiceId(), rated);
    ASSERT_TRUE(WithCard([&] { f->acNewExecute(f->acNew); }, {[&](TfrmTariffMethod *m) {
                             EXPECT_FALSE(m->pnlSrvClass->isVisible()) << "a service's row has its class";
                             EXPECT_TRUE(m->pnlCallType->isVisible());
                             QStringList calls, methods;
                             for (int i = 0; i < m->cbxCallType->count(); ++i)
                                 calls << m->cbxCallType->itemText(i);
                             for (int i = 0; i < m->cbDiscountMethod->count(); ++i)
                                 methods << m->cbDiscountMethod->itemText(i);
                             EXPECT_TRUE(calls.contains(u"Местные"_qs)) << calls.join(u',').toStdString();
                             EXPECT_FALSE(calls.contains(u"Трафик"_qs)) << "a call type of another class";
                             EXPECT_TRUE(methods.contains(u"Без округления"_qs));
                             EXPECT_FALSE(methods.contains(u"Скидка за объём"_qs)) << "not a rounding method";
                             EXPECT_EQ(m->edRound->value(), 2) << "the precision starts at its default";
                             EXPECT_EQ(m->edBegin->date(), QDate::currentDate()) << "a new row starts today";
                             Choose(m->cbDiscountMethod, u"Математическое округление"_qs);
                             Choose(m->cbxCallType, u"Местные"_qs);
                             m->btnOk->click();
                         }}));
    EXPECT_EQ(Q("select count(*) from service_tariff_methods where service_id = " + std::to_string(rated)), "1")
        << "the row waits for the card";
    EXPECT_TRUE(f->IsModified());
    ASSERT_TRUE(card.card->SaveData());
    EXPECT_EQ(Q("select string_agg(call_type || ':' || discount_method_id || ':' || service_group_id, ',' order by call_type) "
                "from service_tariff_methods where service_id = "
                + std::to_string(rated)),
              "L:3:" + std::to_string(group) + ",W:2:" + std::to_string(group));
    Sql("delete from discount_methods where discount_method_id = 9411");
}

// The group card writes its page with the group: a row added, one deleted, one changed; Cancel
// writes nothing.
TEST_F(TariffMethodsTest, GroupCardWritesItsConditionsWithTheGroup)
{
    ShowPageOfGroups();
    const std::string sg = std::to_string(group);
    {
        GroupCard cancelled(group);
        TframeServiceTariffMethods *f = cancelled.Visit();
        ASSERT_TRUE(f);
        AddRow(f, "2026-06-01", 1, 4);
        TfrmServiceGroup *f0 = cancelled.card.get();
        f0->hide();
        QTimer::singleShot(0, f0, [f0] { f0->btnCancel->click(); });
        f0->ShowModal();
        EXPECT_EQ(Q("select count(*) from service_tariff_methods where service_id is null and service_group_id = " + sg), "1");
    }
    GroupCard card(group);
    EXPECT_TRUE(card.card->IsPageShown(card.card->tbTariffConditions));
    TframeServiceTariffMethods *f = card.Visit();
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->ShowCallType());
    ASSERT_EQ(f->Container()->Records()->RecordCount(), 1);
    ASSERT_TRUE(WithCard([&] { f->acNewExecute(f->acNew); }, {[&](TfrmTariffMethod *m) {
                             EXPECT_FALSE(m->pnlSrvClass->isVisible());
                             EXPECT_FALSE(m->pnlCallType->isVisible()) << "a group has no call-type column";
                             Choose(m->cbDiscountMethod, u"Без округления"_qs);
                             m->Period()->SetPeriod(QVariant(QDate(2025, 7, 1)), QVariant(QDate(2025, 12, 31)));
                             m->edRound->setValue(3);
                             m->btnOk->click();
                         }}));
    TswContainerBuffer *b = f->Buffer();
    TbuRecord old = nullptr;
    b->Locate(b->FieldByName(u"round_len"_qs), QVariant(1), old);
    ASSERT_TRUE(old);
    TbuRecord e = b->UserEdit(old);
    b->FieldByName(u"round_len"_qs)->SetAsInt64(e, 5);
    b->UserPost();
    EXPECT_EQ(Q("select string_agg(round_len::text, ',') from service_tariff_methods where service_id is null "
                "and service_group_id = " + sg), "1");
    card.card->SaveData();
    EXPECT_EQ(Q("select string_agg(round_len || ':' || discount_method_id || ':' || to_char(begin_dt, 'DD.MM') || '-' || "
                "coalesce(to_char(end_dt, 'DD.MM'), '') || ':' || coalesce(service_id::text, 'нет'), ',' order by round_len) "
                "from service_tariff_methods where service_id is null and service_group_id = "
                + sg),
              "3:1:01.07-31.12:нет,5:3:01.03-:нет");
}

// The rows written are the card's when it opens again: deleting one and saving removes just that
// one. (A card saves once, as OK closes it: its record is the container's no more after that.)
TEST_F(TariffMethodsTest, AGroupCardOpenedAgainDeletesJustTheRowItDeletes)
{
    ShowPageOfGroups();
    const std::string sg = std::to_string(group);
    {
        GroupCard card(group);
        TframeServiceTariffMethods *f = card.Visit();
        ASSERT_TRUE(f);
        AddRow(f, "2026-06-01", 1, 4);
        card.card->SaveData();
    }
    ASSERT_EQ(Q("select count(*) from service_tariff_methods where service_id is null and service_group_id = " + sg), "2");
    GroupCard card(group);
    TframeServiceTariffMethods *f = card.Visit();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->Container()->Records()->RecordCount(), 2);
    TswContainerBuffer *b = f->Buffer();
    TbuRecord added = nullptr;
    b->Locate(b->FieldByName(u"round_len"_qs), QVariant(4), added);
    ASSERT_TRUE(added);
    f->SetCurrentRecord(added);
    f->Container()->UserDelete(f->CurrentRecord());
    card.card->SaveData();
    EXPECT_EQ(Q("select string_agg(round_len::text, ',') from service_tariff_methods where service_id is null "
                "and service_group_id = " + sg), "1");
}

// A new group's page starts empty; its rows are written under the group's new id.
TEST_F(TariffMethodsTest, ANewGroupWritesItsRowsUnderItsNewId)
{
    ShowPageOfGroups();
    const qint64 contract = std::stoll(Q("select contract_id from service_groups where service_group_id = (" + std::string(kGroup) + ")"));
    TbuDataContainer *groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
    groups->SQLCheckUp(true, true, u"sg.contract_id = "_qs + QString::number(contract));
    TbuRecord r = groups->UserInsert();
    groups->FieldByName(u"contract_id"_qs)->SetAsInt64(r, contract);
    auto card = std::make_unique<TfrmServiceGroup>(nullptr, groups, nullptr);
    card->show();
    QApplication::processEvents();
    Choose(card->cbSrvClass, u"Телефония"_qs);
    emit card->cbSrvClass->activated(card->cbSrvClass->currentIndex());
    card->PageControl->setCurrentWidget(card->tbTariffConditions);
    QApplication::processEvents();
    TframeServiceTariffMethods *f = card->FServiceTariffMethods;
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Container()->Records()->RecordCount(), 0);
    // A row without its owner's ids (as one entered before the group had its id) gets them on save.
    AddRow(f, "2026-04-01", 2, 1, nullptr, false);
    card->SaveData();
    const std::string id = std::to_string(card->ServiceGroupID());
    EXPECT_EQ(Q("select count(*) from service_groups where service_group_id = " + id), "1");
    EXPECT_EQ(Q("select round_len || ':' || coalesce(service_id::text, '-') from service_tariff_methods "
                "where service_group_id = "
                + id),
              "1:-");
    card->hide();
    card.reset();
    if (groups->UserEditMode() != uemNone)
        groups->UserCancel();
}

// A failing save of the page takes the group's own change back with it and keeps the card open;
// the next OK, after the cause is gone, writes every row once.
TEST_F(TariffMethodsTest, AFailingSaveLeavesNothingAndTheNextOneWritesOnce)
{
    ShowPageOfGroups();
    RefuseRoundLen(7);
    const std::string sg = std::to_string(group);
    const std::string name = Q("select name from service_groups where service_group_id = " + sg);
    GroupCard card(group);
    TframeServiceTariffMethods *f = card.Visit();
    ASSERT_TRUE(f);
    // Other call types than the group's row for all of them: periods of one kind never overlap.
    AddRow(f, "2026-08-01", 2, 0, "L");
    AddRow(f, "2026-09-01", 2, 7, "M");
    card.card->edName->setText(u"Переименованная"_qs);
    EXPECT_ANY_THROW(card.card->SaveData());
    EXPECT_EQ(Q("select name from service_groups where service_group_id = " + sg), name);
    EXPECT_EQ(Q("select count(*) from service_tariff_methods where service_id is null and service_group_id = " + sg), "1");
    EXPECT_EQ(card.groups->UserEditMode(), uemEdit) << "the card still edits its group";
    EXPECT_TRUE(f->IsModified()) << "the rows wait for the next OK";

    Sql("drop trigger stm_refuse on service_tariff_methods");
    card.card->SaveData();
    EXPECT_EQ(Q("select name from service_groups where service_group_id = " + sg), "Переименованная");
    EXPECT_EQ(Q("select string_agg(round_len::text, ',' order by round_len) from service_tariff_methods "
                "where service_id is null and service_group_id = "
                + sg),
              "0,1,7");
    EXPECT_FALSE(f->IsModified());
}

// The same on the service card, whose read-only user cannot touch the page.
TEST_F(TariffMethodsTest, ServiceCardFailingSaveLeavesNothingAndReadOnlyDisablesThePage)
{
    RefuseRoundLen(7);
    const std::string s = std::to_string(rated);
    {
        ServiceCard card(rated);
        TframeServiceTariffMethods *f = card.Visit();
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->isEnabled());
        AddRow(f, "2026-08-01", 1, 7, "M");
        card.card->mmRemark->setPlainText(u"не сохранится"_qs);
        EXPECT_ANY_THROW(card.card->SaveData());
        EXPECT_EQ(card.services->UserEditMode(), uemEdit);
        EXPECT_EQ(Q("select count(*) from service_tariff_methods where service_id = " + s), "1");
        EXPECT_EQ(Q("select coalesce(remark, '') from services where service_id = " + s), "");
    }
    // The session's rights read, then the edit right on services taken away.
    TbuDataContainer *services = CurrentDatabase()->FindContainer(u"services"_qs);
    TbvxPermissions::Allow(services, avEdit, QString(), true);
    TbuDataContainer *rights = CurrentDatabase()->FindContainer(u"user_permissions"_qs);
    ASSERT_NE(rights, nullptr);
    rights->AddRecord({services->RefName().isEmpty() ? services->Name() : services->RefName(), u"E"_qs, false});
    ASSERT_FALSE(TbvxPermissions::Allow(services, avEdit, QString(), true));
    ServiceCard readOnly(rated);
    ASSERT_TRUE(readOnly.card->ReadOnlyCard());
    TframeServiceTariffMethods *f = readOnly.Visit();
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->isEnabled());
}

// Defaults are written at once. A class is asked for; a reversed period is put in order;
// overlapping periods of one class are refused; so is an end before the start.
TEST_F(TariffMethodsTest, DefaultsAndTheirPeriods)
{
    QWidget host;
    auto *frame = TframeServiceTariffMethods::CreateOnPage(&host, &host);
    frame->Load();
    const int before = frame->Container()->Records()->RecordCount();
    ASSERT_TRUE(WithCard([&] { frame->acNewExecute(frame->acNew); },
                         {[&](TfrmTariffMethod *m) {
                              EXPECT_TRUE(m->pnlSrvClass->isVisible()) << "a default names its class";
                              EXPECT_FALSE(m->pnlCallType->isVisible());
                              Choose(m->cbDiscountMethod, u"Без округления"_qs);
                              m->btnOk->click();
                          },
                          [&](TfrmTariffMethod *m) {
                              EXPECT_TRUE(m->isVisible()) << "the class is required";
                              ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
                              EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(u"Класс услуг"_qs))
                                  << bvxtest::Boxes::seen.last().Text.toStdString();
                              Choose(m->cbSrvClass, u"Интернет"_qs);
                              m->edBegin->setDate(QDate(2025, 5, 20));
                              m->edEnd->setDate(QDate(2025, 5, 1));
                              m->btnOk->click();
                          }}));
    EXPECT_EQ(frame->Container()->Records()->RecordCount(), before + 1);
    EXPECT_EQ(Q("select to_char(begin_dt, 'DD.MM') || '-' || to_char(end_dt, 'DD.MM') from service_tariff_methods "
                "where service_class = 'I' and discount_method_id = 1 and service_group_id is null"),
              "01.05-20.05");
    // Overlapping the demo default of telephony from 2026 is refused with the period it meets.
    auto c = bvxtest::connectTestDb();
    try {
        bvxtest::exec(c.get(), "insert into service_tariff_methods (service_class, begin_dt, discount_method_id, "
                               "round_len) values ('T', '2026-06-01', 3, 1)");
        ADD_FAILURE() << "an overlapping default was written";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("Период условия тарификации пересекается с условием с 01.01.2026"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Q("select count(*) from service_tariff_methods where service_class = 'T' and service_group_id is null "
                "and service_id is null and begin_dt >= '2026-01-01'"),
              "1");
    EXPECT_ANY_THROW(bvxtest::exec(c.get(), "insert into service_tariff_methods (service_class, begin_dt, end_dt, "
                                            "discount_method_id, round_len) values ('T', '2026-06-01', '2026-05-01', 1, 2)"));
    EXPECT_ANY_THROW(bvxtest::exec(c.get(), "insert into service_tariff_methods (begin_dt, discount_method_id, round_len) "
                                            "values ('2026-06-01', 1, 2)"))
        << "a default without its class";
    frame->Done();
}

// The defaults window of the main menu: one at a time, with the refresh the cards do not offer.
TEST_F(TariffMethodsTest, DefaultsWindowShot)
{
    ShowServiceTariffMethods(nullptr);
    QApplication::processEvents();
    TswDataForm *form = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TswDataForm *>(w); f && f->isVisible() && f->findChild<TframeServiceTariffMethods *>())
            form = f;
    ASSERT_TRUE(form);
    auto *frame = form->findChild<TframeServiceTariffMethods *>();
    EXPECT_EQ(form->windowTitle(), u"Условия тарификации по умолчанию"_qs);
    EXPECT_TRUE(frame->acRefresh->isVisible());
    EXPECT_GE(frame->Container()->Records()->RecordCount(), 3);
    ShowServiceTariffMethods(nullptr);
    QApplication::processEvents();
    int open = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->findChild<TframeServiceTariffMethods *>())
            ++open;
    EXPECT_EQ(open, 1) << "an open window is activated instead";
    form->resize(720, 300);
    bvxtest::SaveShot(form, u"tariff_methods_defaults"_qs);
    form->close();
    QApplication::processEvents();
}

TEST_F(TariffMethodsTest, CardPagesAndRowCardShot)
{
    ShowPageOfGroups();
    {
        GroupCard card(group);
        ASSERT_TRUE(card.Visit());
        bvxtest::SaveShot(card.card.get(), u"srv_group_card_tariff_methods"_qs);
    }
    ServiceCard card(rated);
    TframeServiceTariffMethods *f = card.Visit();
    ASSERT_TRUE(f);
    bvxtest::SaveShot(card.card.get(), u"service_card_tariff_methods"_qs);
    f->SetCurrentRecord(f->Container()->Records()->At(0));
    ASSERT_TRUE(WithCard([&] { f->acEditExecute(); }, {[&](TfrmTariffMethod *m) {
                             bvxtest::SaveShot(m, u"tariff_method_card"_qs);
                             m->btnCancel->click();
                         }}));
}
