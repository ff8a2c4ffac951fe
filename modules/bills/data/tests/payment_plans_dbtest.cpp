// Payment plans through their routine: a plan with its rates and classifier links in one unit,
// a bad rate leaving no plan behind; the database refusing a second plan of the same key (also
// as a copy, and whatever the currency), editing a plan without changing its key; the link list
// with a chosen contract that has no plans yet; the nearest plan chosen for a document; a plan
// that documents name kept from deletion.
#include "modules_session.h"

#include "bills/data/payment_plans.h"

#include "ground/exceptions.h"

#include "added_rows.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class PaymentPlans : public ::testing::Test
{
protected:
    void SetUp() override
    {
        contract = Q("select contract_id from client_contracts where export_code = 'CNT-2001'").toLongLong();
        sg = Q(QStringLiteral("select min(service_group_id) from service_groups where contract_id = %1").arg(contract)).toLongLong();
        ASSERT_GT(sg, 0);
        firstBillPlan = Q("select coalesce(payment_plan_id::text, 'null') from bills where bill_id = (select min(bill_id) from bills)");
    }
    // The plans a test saved go; a bill it gave one of them has its own plan back.
    void TearDown() override
    {
        s.DB()->Rollback();
        added.takeBack({"update bills set payment_plan_id = " + firstBillPlan.toStdString()
                        + " where payment_plan_id > " + added.since("payment_plans")});
    }
    QString Q(const QString &sql) { return s.DB()->Select(sql, QVariantList{}).toString(); }
    QString Q(const char *sql) { return Q(QString::fromUtf8(sql)); }
    TPaymentPlans::TPlan Plan() const
    {
        TPaymentPlans::TPlan p;
        p.Link.ContractId = contract;
        p.DocTypeId = 202;
        p.BillGroupId = 1;
        p.Currency = QStringLiteral("RUB");
        p.Period = QStringLiteral("MM");
        p.PayDelay = 15;
        p.PayDelayPeriod = QStringLiteral("DD");
        return p;
    }
    static TPaymentPlans::TRate Rate(const char *cur, const char *rate, const char *percent = "0")
    {
        TPaymentPlans::TRate r;
        r.Currency = QString::fromLatin1(cur);
        r.BeginDate = QDate(2026, 12, 1);
        r.Rate = QString::fromLatin1(rate);
        r.Percent = QString::fromLatin1(percent);
        return r;
    }
    void ExpectRefused(const std::function<void()> &f, const QString &part)
    {
        try {
            f();
            ADD_FAILURE() << "not refused: " << part.toStdString();
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(part)) << e.what();
        }
        EXPECT_FALSE(s.DB()->InTransaction());
    }
    qint64 Count() { return Q("select count(*) from payment_plans").toLongLong(); }

    bvxtest::AddedRows added{{{"payment_plans", "payment_plan_id"}}};
    TModulesSession s;
    qint64 contract = 0, sg = 0;
    QString firstBillPlan;
};

const QString kDuplicate = QStringLiteral("Для указанных параметров (тип документа, группа счетов, класс услуг, оператор и индекс "
                                          "группировки) уже есть условие оплаты");

TEST_F(PaymentPlans, PlanWithRatesAndClassifiersIsOneUnit)
{
    const qint64 classifier = Q("select coalesce(min(classifier_id), 0) from classifiers").toLongLong();
    const QList<qint64> links = classifier > 0 ? QList<qint64>{classifier} : QList<qint64>{};
    const qint64 id = TPaymentPlans::Save(s.DB(), Plan(), {Rate("USD", "-1", "2.5"), Rate("EUR", "101.123456")}, &links);
    const TPaymentPlans::TPlan back = TPaymentPlans::Load(s.DB(), id);
    EXPECT_EQ(back.PayDelay, 15);
    EXPECT_EQ(back.OperCode, QStringLiteral("<all>"));
    EXPECT_EQ(back.LinkLevel, 2);
    EXPECT_EQ(back.LinkType, QStringLiteral("Договор"));
    const QList<TPaymentPlans::TRate> rates = TPaymentPlans::Rates(s.DB(), id);
    ASSERT_EQ(rates.size(), 2);
    EXPECT_EQ(rates[0].Currency, QStringLiteral("EUR"));
    EXPECT_EQ(rates[0].Rate, QStringLiteral("101.123456")); // exact
    EXPECT_TRUE(rates[0].Fixed());
    EXPECT_FALSE(rates[1].Fixed());
    EXPECT_EQ(rates[1].Percent, QStringLiteral("2.5"));
    EXPECT_EQ(TPaymentPlans::ClassifierIds(s.DB(), id), links);

    // Exactly the rates given: one dropped, one changed.
    TPaymentPlans::TPlan edited = back;
    TPaymentPlans::Save(s.DB(), edited, {Rate("USD", "90")}, nullptr);
    const QList<TPaymentPlans::TRate> after = TPaymentPlans::Rates(s.DB(), id);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].Rate, QStringLiteral("90"));
    EXPECT_EQ(TPaymentPlans::ClassifierIds(s.DB(), id), links); // null leaves them

    // A bad rate takes the new plan down with it.
    const qint64 before = Count();
    TPaymentPlans::TPlan other = Plan();
    other.BillGroupId = 2;
    ExpectRefused([&] { TPaymentPlans::Save(s.DB(), other, {Rate("USD", "0")}, nullptr); }, QStringLiteral("Укажите курс валюты"));
    EXPECT_EQ(Count(), before);
    // So does a failure of what the editor writes beside it (its classifier page).
    ExpectRefused([&] {
        TPaymentPlans::Save(s.DB(), other, {}, nullptr, [](qint64) { throw EbvxException(QStringLiteral("классификатор")); });
    }, QStringLiteral("классификатор"));
    EXPECT_EQ(Count(), before);
}

TEST_F(PaymentPlans, DatabaseRefusesASecondPlanOfTheSameKey)
{
    const qint64 id = TPaymentPlans::Save(s.DB(), Plan(), {}, nullptr);
    TPaymentPlans::TPlan copy = Plan();
    copy.Currency = QStringLiteral("USD"); // not part of the key
    ExpectRefused([&] { TPaymentPlans::Save(s.DB(), copy, {}, nullptr); }, kDuplicate);
    // A null grouping index or service class is a value of its own.
    copy.SrvDocNo = 2;
    const qint64 second = TPaymentPlans::Save(s.DB(), copy, {}, nullptr);
    EXPECT_NE(second, id);
    // Editing without changing the key succeeds; changing it onto the other's fails.
    TPaymentPlans::TPlan edited = TPaymentPlans::Load(s.DB(), id);
    edited.Remark = QStringLiteral("после правки");
    EXPECT_EQ(TPaymentPlans::Save(s.DB(), edited, {}, nullptr), id);
    edited.SrvDocNo = 2;
    ExpectRefused([&] { TPaymentPlans::Save(s.DB(), edited, {}, nullptr); }, kDuplicate);
    EXPECT_EQ(TPaymentPlans::Load(s.DB(), id).Remark, QStringLiteral("после правки"));
}

TEST_F(PaymentPlans, LinkGroupsOfferAChosenContractWithoutPlans)
{
    TPaymentPlans::TLink chosen;
    chosen.ContractId = contract;
    chosen.ServiceGroupId = sg;
    const QList<TPaymentPlans::TLinkGroup> groups = TPaymentPlans::LinkGroups(s.DB(), chosen);
    ASSERT_FALSE(groups.isEmpty());
    EXPECT_EQ(groups[0].Level, 0);
    EXPECT_TRUE(groups[0].DisplayName().startsWith(QStringLiteral("По умолчанию (")));
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.Link == chosen; });
    ASSERT_NE(it, groups.end());
    EXPECT_EQ(it->Count, 0);
    EXPECT_TRUE(it->DisplayName().startsWith(QStringLiteral("Группа услуг: "))) << it->DisplayName().toStdString();
    EXPECT_TRUE(it->DisplayName().endsWith(QStringLiteral(" (0)")));
    // The default plans of the demo, and the plans of the link only.
    TPaymentPlans::TLink none;
    for (const TPaymentPlans::TPlan &p : TPaymentPlans::Plans(s.DB(), &none))
        EXPECT_EQ(p.LinkLevel, 0);
    EXPECT_TRUE(TPaymentPlans::Plans(s.DB(), &chosen).isEmpty());
}

TEST_F(PaymentPlans, NearestPlanMakesTheDocumentAndKeepsIt)
{
    const auto planFor = [&] {
        return Q(QStringLiteral("select coalesce(bvx_payment_plan.plan_for(202, %1, null), 0)").arg(sg)).toLongLong();
    };
    const qint64 byDefault = planFor();
    EXPECT_GT(byDefault, 0);
    const qint64 byContract = TPaymentPlans::Save(s.DB(), Plan(), {}, nullptr);
    EXPECT_EQ(planFor(), byContract);
    TPaymentPlans::TPlan skipped = Plan();
    skipped.Link.ServiceGroupId = sg;
    skipped.SkipGeneration = true;
    TPaymentPlans::Save(s.DB(), skipped, {}, nullptr);
    EXPECT_EQ(planFor(), byContract); // not used for making

    s.DB()->Execute(QStringLiteral("update bills set payment_plan_id = %1 where bill_id = (select min(bill_id) from bills)").arg(byContract),
                    QVariantList{}, {});
    s.DB()->Commit();
    ExpectRefused([&] { TPaymentPlans::Delete(s.DB(), byContract); }, QStringLiteral("выставлены документы"));
}

TEST(PaymentPlanRules, RatesAndCaptions)
{
    EXPECT_EQ(TPaymentPlans::RateRefusal(true, QStringLiteral("0")), QStringLiteral("Укажите курс валюты"));
    EXPECT_EQ(TPaymentPlans::RateRefusal(true, QString()), QStringLiteral("Укажите курс валюты"));
    EXPECT_EQ(TPaymentPlans::RateRefusal(true, QStringLiteral("-3")), QStringLiteral("Укажите курс валюты"));
    EXPECT_TRUE(TPaymentPlans::RateRefusal(true, QStringLiteral("0,05")).isEmpty());
    EXPECT_TRUE(TPaymentPlans::RateRefusal(false, QString()).isEmpty());
    EXPECT_EQ(TPaymentPlans::GoToCaption(3), QStringLiteral("Перейти к группе услуг"));
    EXPECT_TRUE(TPaymentPlans::GoToCaption(0).isEmpty());
}

} // namespace
