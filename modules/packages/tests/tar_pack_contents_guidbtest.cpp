// The contents pages of the package manager over the demo packages: a package gets two plans
// (a crossing third one is refused by the server and the card stays open), its plans change
// together (slots that do not fit, or whose period would end before it begins, are skipped and
// counted; slots that already have the values are not written, and nothing written asks for no
// re-billing), an option is allowed for a period (again refused when it crosses), a combined
// package gains a member and shows it both ways, a change of members is checked for re-billing
// before its commit and taken back when the check is not done, and a package offers a
// subscription.
#include "packages/plan_info_html.h"
#include "packages/tar_pack_man.h"
#include "tariffs/data/plan_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/phisical_fields.h"
#include "session/session.h"
#include "session/work_date.h"

#include "client_search_fixture.h"
#include "shots.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <vector>

namespace {

QDate Day(int Y, int M, int DayOfMonth);
void Dates(QDialog *D, const QDate &B, const QDate &E);

class TarPackContents : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        db = bvxtest::connectTestDb();
        bvxtest::ActAsAdministrator(db.get());
        DemoDatabaseTest::SetUp();
        man = std::make_unique<TframeTarPackMan>();
        man->Init();
        man->Open();
        TTarPackContentHooks &h = man->ContentHooks;
        h.Confirm = [this](const QString &T) {
            texts << T;
            return true;
        };
        h.Info = h.Warning = h.Error = [this](const QString &T) { texts << T; };
        // The plan picker answers with the demo's agent tariff group.
        h.PickPlan = [](QWidget *, TPlanInfo &PI) {
            PI.PlanType = ttTariffPlan;
            PI.AccountingType = QLatin1Char('T');
            PI.PlanGroupID = 4301;
            PI.PlanID = 0;
            PI.Name = QStringLiteral("Агентские тарифы");
            PI.Currency = QStringLiteral("RUB");
            return true;
        };
        h.PickPackage = [this](QWidget *, qint64 &AId, int, qint64) {
            AId = picked;
            return picked > 0;
        };
        // Each card: OnCard fills it, OK is pressed; a card that stays open (refused) is cancelled.
        h.OnCard = [this](QDialog *D) {
            if (fill)
                fill(D);
            QTimer::singleShot(0, D, [this, D] {
                if (shot.size())
                    bvxtest::SaveShot(D, shot);
                D->accept();
                if (D->isVisible()) {
                    if (auto *e = D->findChild<QLabel *>(QStringLiteral("lblError")))
                        texts << e->text();
                    D->reject();
                }
            });
        };
    }
    void TearDown() override
    {
        TPlanRoutines::StartAutoRebill() = {};
        man.reset();
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    void Focus(qint64 Id)
    {
        ASSERT_TRUE(man->GoToTarPackId(Id, -1)) << Id;
    }
    static void SelectAll(QTreeWidget *T)
    {
        for (int i = 0; i < T->topLevelItemCount(); ++i)
            T->topLevelItem(i)->setSelected(true);
    }
    std::string q(const std::string &Sql) { return bvxtest::scalar(db.get(), Sql); }

    bvxtest::PGconnPtr db;
    std::unique_ptr<TframeTarPackMan> man;
    QStringList texts;
    qint64 picked = 0;
    QString shot;
    std::function<void(QDialog *)> fill;
};

QDate Day(int Y, int M, int DayOfMonth)
{
    return QDate(Y, M, DayOfMonth);
}

void Dates(QDialog *D, const QDate &B, const QDate &E)
{
    auto *b = D->findChild<QDateEdit *>(QStringLiteral("deBeginDt"));
    auto *e = D->findChild<QDateEdit *>(QStringLiteral("deEndDt"));
    b->setDate(B.isValid() ? B : b->minimumDate());
    e->setDate(E.isValid() ? E : e->minimumDate());
}

} // namespace

TEST_F(TarPackContents, APackageGetsTwoPlansAndACrossingOneIsRefused)
{
    Focus(7302); // "Телефония Эконом": no plans yet
    man->ShowDetail(0);
    TframeTarPackDets *dets = man->DetailsFrame();
    ASSERT_TRUE(dets->acNew->isEnabled());

    // A tariff slot for every service type, then one for local calls only.
    fill = [](QDialog *D) { Dates(D, Day(2027, 1, 1), {}); };
    dets->NewDetail();
    fill = [](QDialog *D) {
        Dates(D, Day(2027, 1, 1), {});
        auto *t = D->findChild<QComboBox *>(QStringLiteral("cbServiceType"));
        t->setCurrentIndex(t->findData(QStringLiteral("202")));
    };
    shot = QStringLiteral("tar_pack_detail_card");
    dets->NewDetail();
    shot.clear();
    EXPECT_TRUE(texts.isEmpty()) << texts.join(u'|').toStdString();
    EXPECT_EQ(dets->Rows().size(), 2);
    // The status counts the page's own additions, not the rows of its last switch.
    auto *status = man->findChild<QLabel *>(QStringLiteral("lblDetailStatus"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), QStringLiteral("Строк состава: 2"));
    EXPECT_EQ(q("select string_agg(accounting_type || ':' || coalesce(service_type_id::text, '-') || ':' || table_id || ':' "
                "|| to_char(begin_dt, 'YYYY-MM-DD'), ',' order by service_type_id nulls first) "
                "from tariff_package_details where tariff_package_id = 7302"),
              "T:-:4301:2027-01-01,T:202:4301:2027-01-01");

    // The same slot over the period again: the server's refusal stays on the open card.
    fill = [](QDialog *D) { Dates(D, Day(2027, 6, 1), {}); };
    dets->NewDetail();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first().contains(QStringLiteral("пересекается с периодом другого плана"))) << texts.first().toStdString();
    EXPECT_EQ(dets->Rows().size(), 2);
    texts.clear();

    // The plan block of the current slot.
    dets->Grid()->setCurrentItem(dets->Grid()->topLevelItem(0));
    dets->Grid()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(dets->PlanInfo()->toPlainText().contains(QStringLiteral("Агентские тарифы")));
    fill = {};
    man->show();
    QApplication::processEvents();
    bvxtest::SaveShot(man.get(), QStringLiteral("tar_pack_details"));
    man->hide();
}

TEST_F(TarPackContents, TheGroupChangeSkipsSlotsThatDoNotFitAndCountsThem)
{
    // Package 7303: a charge slot of the subscription fee and a tariff slot of local calls.
    Focus(7303);
    man->ShowDetail(0);
    TframeTarPackDets *dets = man->DetailsFrame();
    ASSERT_EQ(dets->Rows().size(), 2);
    QList<qint64> rebilled;
    TPlanRoutines::StartAutoRebill() = [&rebilled](QObject *, TAutoRebillEntityType AType, qint64 AId, TAutoRebillObj,
                                                   bool, TDateTime, const QString &) {
        EXPECT_EQ(AType, arTariffPack);
        rebilled << AId;
        return arrOk;
    };
    const auto end = [](QDialog *D) {
        auto *d = static_cast<TfrmTarPackDetailsGroupSettings *>(D);
        d->EndBox()->setChecked(true);
        d->EndEdit()->setDate(Day(2027, 12, 31));
    };
    // A row version changes with every update, one that writes the same values too.
    const std::string versions = "select string_agg(xmin::text, ',' order by tariff_package_detail_id) "
                                 "from tariff_package_details where tariff_package_id = 7303";
    struct Case
    {
        const char *name;
        std::function<void(QDialog *)> fill;
        const char *message, *stored;
        bool written;
    };
    const Case cases[] = {
        {"an end for both", end, "Изменено 2 детализаций тар. пакета", "C:201:2027-12-31,T:202:2027-12-31", true},
        {"the same end again", end, "Изменено 0 из 2 детализаций тар. пакета, у остальных эти значения уже были",
         "C:201:2027-12-31,T:202:2027-12-31", false},
        {"no box ticked", [](QDialog *) {}, "Изменено 0 из 2 детализаций тар. пакета, у остальных эти значения уже были",
         "C:201:2027-12-31,T:202:2027-12-31", false},
        {"a begin after that end", [](QDialog *D) {
             auto *d = static_cast<TfrmTarPackDetailsGroupSettings *>(D);
             d->BeginBox()->setChecked(true);
             d->BeginEdit()->setDate(Day(2028, 1, 1));
         },
         "Изменено 0 из 2 детализаций", "C:201:2027-12-31,T:202:2027-12-31", false},
        {"no service type: tariff slots only", [](QDialog *D) {
             auto *d = static_cast<TfrmTarPackDetailsGroupSettings *>(D);
             d->ServiceTypeBox()->setChecked(true);
             d->ServiceTypeCombo()->setCurrentIndex(0);
         },
         "Изменено 1 из 2 детализаций", "C:201:2027-12-31,T:-:2027-12-31", true},
        {"no service type again", [](QDialog *D) {
             auto *d = static_cast<TfrmTarPackDetailsGroupSettings *>(D);
             d->ServiceTypeBox()->setChecked(true);
             d->ServiceTypeCombo()->setCurrentIndex(0);
         },
         "Изменено 0 из 2 детализаций тар. пакета. Были случаи несовпадения", "C:201:2027-12-31,T:-:2027-12-31", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        rebilled.clear();
        fill = c.fill;
        const std::string before = q(versions);
        SelectAll(dets->Grid());
        dets->GroupSettings();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(texts.first().startsWith(QString::fromUtf8(c.message))) << texts.first().toStdString();
        EXPECT_EQ(q("select string_agg(accounting_type || ':' || coalesce(service_type_id::text, '-') || ':' "
                    "|| coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-'), ',' order by accounting_type) "
                    "from tariff_package_details where tariff_package_id = 7303"),
                  c.stored);
        EXPECT_EQ(q(versions) != before, c.written) << "only slots whose values change are written";
        // Compared as vectors: Qt 6.4's QList == hands memcmp a null pointer for an empty list that
        // never held data against a cleared one (undefined; the sanitizer build stops on it).
        EXPECT_EQ(std::vector<qint64>(rebilled.begin(), rebilled.end()),
                  c.written ? std::vector<qint64>{7303} : std::vector<qint64>{})
            << "the re-billing only after a change";
    }
    TPlanRoutines::StartAutoRebill() = {};
    fill = [](QDialog *D) {
        auto *d = static_cast<TfrmTarPackDetailsGroupSettings *>(D);
        d->EndBox()->setChecked(true);
        d->EndEdit()->setDate(Day(2027, 12, 31));
    };
    shot = QStringLiteral("tar_pack_details_group_change");
    SelectAll(dets->Grid());
    dets->GroupSettings();
}

TEST_F(TarPackContents, OptionsAndMembersAreKeptBothWaysForPeriods)
{
    // An option allowed in a package for a year; the same option again over it is refused.
    Focus(7302);
    man->ShowDetail(3);
    TframeTarPackLinks *opts = man->OptionsFrame();
    ASSERT_TRUE(opts->acNew->isEnabled());
    picked = 7305;
    fill = [](QDialog *D) { Dates(D, Day(2027, 1, 1), Day(2027, 12, 31)); };
    opts->NewLink();
    fill = [](QDialog *D) { Dates(D, Day(2027, 6, 1), {}); };
    opts->NewLink();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first().startsWith(QStringLiteral("Опция уже разрешена в пакете"))) << texts.first().toStdString();
    ASSERT_EQ(opts->Rows().size(), 1);
    EXPECT_EQ(opts->Rows().first().Period, QStringLiteral("с 01.01.2027 по 31.12.2027"));
    EXPECT_TRUE(opts->Grid()->isColumnHidden(1)) << "the package's own columns are left out";
    texts.clear();
    fill = {};
    // From the option, the packages that allow it.
    Focus(7305);
    man->ShowDetail(3);
    EXPECT_EQ(opts->Rows().size(), 2) << "7304 of the demo and 7302";
    EXPECT_FALSE(opts->Grid()->isColumnHidden(1));

    // A member of the combined package from the work date (it has no plans of its own).
    Focus(7301);
    man->ShowDetail(2);
    TframeTarPackLinks *conts = man->ContentsFrame();
    ASSERT_EQ(conts->Rows().size(), 2);
    picked = 7302;
    QList<qint64> rebilled;
    TPlanRoutines::StartAutoRebill() = [&rebilled](QObject *, TAutoRebillEntityType AType, qint64 AId, TAutoRebillObj,
                                                   bool, TDateTime, const QString &) {
        EXPECT_EQ(AType, arTariffPack);
        rebilled << AId;
        return arrOk;
    };
    conts->NewLink();
    TPlanRoutines::StartAutoRebill() = {};
    EXPECT_EQ(rebilled, QList<qint64>{7301}) << "a new member asks for the re-billing of the combined package";
    EXPECT_TRUE(texts.isEmpty()) << texts.join(u'|').toStdString();
    ASSERT_EQ(conts->Rows().size(), 3);
    EXPECT_EQ(q("select to_char(begin_dt, 'YYYY-MM-DD') from tariff_package_contents "
                "where tariff_package_id = 7301 and inc_tariff_package_id = 7302"),
              DateTimeToQDateTime(WorkDate()).date().toString(u"yyyy-MM-dd").toStdString());
    // An option is no member.
    picked = 7305;
    conts->NewLink();
    EXPECT_EQ(texts, QStringList{QStringLiteral("Нельзя выбрать опцию")});
    man->show();
    QApplication::processEvents();
    bvxtest::SaveShot(man.get(), QStringLiteral("tar_pack_contents"));
    man->hide();
    // From the member: the combined packages that hold it; nothing is added there.
    Focus(7302);
    man->ShowDetail(2);
    EXPECT_EQ(conts->Rows().size(), 1);
    EXPECT_FALSE(conts->acNew->isEnabled());
    conts->Grid()->setCurrentItem(conts->Grid()->topLevelItem(0));
    conts->GoToOther();
    EXPECT_EQ(man->TarPackId(), 7301) << "the jump goes to the combined package";

    // The switches of the two link pages name the side that the current package's kind lists.
    auto *swConts = man->findChild<QAction *>(QStringLiteral("acShowContents"));
    auto *swOpts = man->findChild<QAction *>(QStringLiteral("acShowOptions"));
    ASSERT_TRUE(swConts && swOpts);
    const struct
    {
        qint64 pack;
        const char16_t *conts, *contsHint, *opts, *optsHint;
    } kinds[] = {
        {7301, u"Пакеты", u"Состав комбо-пакета", u"Опции", u"Подключаемые опции"},
        {7302, u"Связи", u"Комбо-пакеты, включающие пакет", u"Опции", u"Подключаемые опции"},
        {7305, u"Связи", u"Комбо-пакеты, включающие пакет", u"Пакеты", u"Пакеты, использующие опцию"},
    };
    for (const auto &k : kinds) {
        Focus(k.pack);
        EXPECT_EQ(swConts->text(), QString::fromUtf16(k.conts)) << k.pack;
        EXPECT_EQ(swConts->toolTip(), QString::fromUtf16(k.contsHint)) << k.pack;
        EXPECT_EQ(swOpts->text(), QString::fromUtf16(k.opts)) << k.pack;
        EXPECT_EQ(swOpts->toolTip(), QString::fromUtf16(k.optsHint)) << k.pack;
    }
}

// A change of members runs the re-billing check inside its transaction: the check sees the change
// on the frame's connection while no other session does yet; a check not done takes it back, and
// a delete of several rows goes as one.
TEST_F(TarPackContents, AMemberChangeIsCheckedForReBillingBeforeItsCommit)
{
    bvxtest::exec(db.get(), "insert into tariff_packages (tariff_package_id, name, is_union, tariff_package_group_id) "
                            "values (99301, 'Комбо под проверкой', 1, 7301);"
                            "insert into tariff_package_contents (tariff_package_id, inc_tariff_package_id, begin_dt) "
                            "values (99301, 7303, '2027-01-01')");
    const std::string members = "select count(*) || ':' || coalesce(string_agg(inc_tariff_package_id || '@' "
                                "|| to_char(begin_dt, 'YYYY-MM-DD'), ',' order by inc_tariff_package_id), '') "
                                "from tariff_package_contents where tariff_package_id = 99301";
    struct Seen
    {
        qint64 pack;
        std::string outside, inside;
    };
    QList<Seen> seen;
    TAutoRebillResult answer = arrCancel;
    TPlanRoutines::StartAutoRebill() = [&](QObject *, TAutoRebillEntityType AType, qint64 AId, TAutoRebillObj, bool,
                                           TDateTime, const QString &) {
        EXPECT_EQ(AType, arTariffPack);
        auto r = CurrentDBConnection()->Select(QString::fromStdString(members), TbuDBQueryOptions(), QVariantList{});
        seen.append({AId, q(members), r->GetAsString(0).toStdString()});
        return answer;
    };
    const QString refused = QStringLiteral("Изменения не сохранены: повторная тарификация не выполнена");
    Focus(99301);
    man->ShowDetail(2);
    TframeTarPackLinks *conts = man->ContentsFrame();
    ASSERT_EQ(conts->Rows().size(), 1);

    // A new member: the check sees it before the commit; refused, it is gone.
    picked = 7304;
    conts->NewLink();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].pack, 99301);
    EXPECT_EQ(seen[0].outside, "1:7303@2027-01-01") << "not committed while the check runs";
    EXPECT_EQ(seen[0].inside.substr(0, 2), "2:") << "the check sees the change";
    EXPECT_EQ(texts, QStringList{refused});
    EXPECT_EQ(q(members), "1:7303@2027-01-01");
    EXPECT_EQ(conts->Rows().size(), 1);
    // Done, it stays.
    texts.clear();
    seen.clear();
    answer = arrOk;
    conts->NewLink();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].outside, "1:7303@2027-01-01");
    EXPECT_TRUE(texts.isEmpty()) << texts.join(u'|').toStdString();
    EXPECT_EQ(q(members).substr(0, 2), "2:");
    ASSERT_EQ(conts->Rows().size(), 2);

    // A member's new period, refused: the old one stays.
    seen.clear();
    answer = arrError;
    for (int i = 0; i < conts->Grid()->topLevelItemCount(); ++i)
        if (conts->Rows().at(i).OtherId == 7303) {
            conts->Grid()->setCurrentItem(conts->Grid()->topLevelItem(i));
            conts->Grid()->topLevelItem(i)->setSelected(true);
        }
    fill = [](QDialog *D) { Dates(D, Day(2027, 3, 1), {}); };
    conts->EditLink();
    fill = {};
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].pack, 99301);
    EXPECT_NE(seen[0].inside.find("7303@2027-03-01"), std::string::npos) << seen[0].inside;
    EXPECT_NE(q(members).find("7303@2027-01-01"), std::string::npos);
    EXPECT_EQ(texts, QStringList{refused});

    // Both members deleted as one: one check of the combined package, and a refusal keeps both.
    texts.clear();
    seen.clear();
    answer = arrCancel;
    const std::string two = q(members);
    SelectAll(conts->Grid());
    conts->DeleteLink();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].pack, 99301);
    EXPECT_EQ(seen[0].inside, "0:");
    EXPECT_EQ(seen[0].outside, two);
    EXPECT_EQ(q(members), two) << "no row went alone";
    ASSERT_EQ(texts.size(), 2) << "the question, then the refusal";
    EXPECT_EQ(texts.last().toStdString(), refused.toStdString());
    seen.clear();
    answer = arrNoRebill;
    SelectAll(conts->Grid());
    conts->DeleteLink();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].outside, two);
    EXPECT_EQ(q(members), "0:");
    EXPECT_TRUE(conts->Rows().isEmpty());
    EXPECT_EQ(man->findChild<QLabel *>(QStringLiteral("lblDetailStatus"))->text(), QStringLiteral("Строк: 0"));
}

TEST_F(TarPackContents, APackageOffersSubscriptionsOfOneServiceClass)
{
    bvxtest::exec(db.get(), "insert into abonement_types (abonement_type_id, name, service_type_id, coeff) values "
                            "(91601, 'Полгода', 201, 0.9), (91602, 'Год', 201, 0.8), (91603, 'Интернет на год', 203, 0.8)");
    Focus(7302);
    man->ShowDetail(4);
    TframeTarPackAbons *abons = man->AbonsFrame();
    ASSERT_TRUE(abons->acNew->isEnabled());
    fill = [](QDialog *D) {
        auto *a = static_cast<TfrmTarPackAbon *>(D);
        EXPECT_EQ(a->ClassCombo()->currentData().toString(), QStringLiteral("T")) << "the package's class";
        EXPECT_FALSE(a->ClassCombo()->isEnabled());
        EXPECT_EQ(a->TypeCombo()->count(), 2) << "the types of that class only";
        a->TypeCombo()->setCurrentIndex(a->TypeCombo()->findData(QStringLiteral("91602")));
        a->CoeffEdit()->setText(QStringLiteral("0,75"));
        Dates(D, Day(2027, 1, 1), {});
    };
    shot = QStringLiteral("tar_pack_abon_card");
    abons->NewAbon();
    shot.clear();
    ASSERT_EQ(abons->Rows().size(), 1);
    EXPECT_EQ(q("select abonement_type_id || ' ' || coeff from tariff_package_abons where tariff_package_id = 7302"),
              "91602 0.75");
    // Without a coefficient the type's own applies: stored empty.
    abons->Grid()->setCurrentItem(abons->Grid()->topLevelItem(0));
    fill = [](QDialog *D) { static_cast<TfrmTarPackAbon *>(D)->CoeffEdit()->clear(); };
    abons->EditAbon();
    EXPECT_EQ(q("select coalesce(coeff::text, 'null') from tariff_package_abons where tariff_package_id = 7302"), "null");
    // An option has none.
    Focus(7305);
    man->ShowDetail(4);
    EXPECT_FALSE(abons->acNew->isEnabled());
}

using namespace Qt::StringLiterals;

namespace {

TPlanInfo TariffGroup(qint64 AGroupId)
{
    TPlanInfo pi;
    pi.PlanType = ttTariffPlan;
    pi.AccountingType = QLatin1Char('T');
    pi.PlanGroupID = AGroupId;
    return pi;
}

} // namespace

// The plan block shared by the package slots and the service card: the link only while editable,
// a group gone reported in the text, and names written as text, not markup.
TEST_F(TarPackContents, PlanBlockEscapesNamesOffersTheLinkOnlyWhileEditableAndReportsAGroupGone)
{
    bvxtest::exec(db.get(), "insert into tariff_plan_groups (tariff_plan_group_id, name) values (9928001, 'A<b>&amp;')");
    TPlanInfo none;
    none.PlanType = ttNone;
    const QString linkOnly = PlanInfoToHtml(none, false, true);
    EXPECT_TRUE(linkOnly.contains(u"<a href=\"1\">Выбрать план</a>"_qs)) << linkOnly.toStdString();
    EXPECT_FALSE(linkOnly.contains(u"<table"_qs)) << linkOnly.toStdString();
    const QString noneReadOnly = PlanInfoToHtml(none, true, true);
    EXPECT_FALSE(noneReadOnly.contains(u"Выбрать план"_qs));
    EXPECT_TRUE(noneReadOnly.contains(u"<table"_qs));

    const QString editable = PlanInfoToHtml(TariffGroup(9928001), false, true);
    EXPECT_TRUE(editable.contains(u"Выбрать план"_qs));
    EXPECT_TRUE(editable.contains(u"A&lt;b&gt;&amp;amp;"_qs)) << editable.toStdString();
    EXPECT_FALSE(editable.contains(u"A<b>"_qs));
    EXPECT_FALSE(PlanInfoToHtml(TariffGroup(9928001), true, true).contains(u"Выбрать план"_qs));

    const QString gone = PlanInfoToHtml(TariffGroup(9928999), true, true);
    EXPECT_TRUE(gone.contains(u"( Группа планов не найдена )"_qs)) << gone.toStdString();
    EXPECT_TRUE(PlanGroupInfoToHtml(TariffGroup(0), true).isEmpty());
}
