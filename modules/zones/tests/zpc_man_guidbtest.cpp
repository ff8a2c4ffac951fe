// The zones and destination codes manager over the demo scheme "Москва и область": the zone tree
// with the codes of the chosen zone, the codes found by a search text with their parents and
// children and the zones they are linked to, the code selector, and the dialogs that refuse a
// move without a target zone and a period that ends before it starts. Shots of the three windows.
#include "billing/auto_rebill.h"
#include "zones/zone_rebill.h"
#include "zones/zone_cards.h"
#include "zones/zpc_man.h"
#include "zones/data/zone_routines.h"

#include "client_objects_dm.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "session/features.h"
#include "session/rules_source.h"
#include "session/session.h"
#include "ui/data_module.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <map>
#include <set>

namespace {

QStringList Column(QTreeWidget *T, int C)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(T); *it; ++it)
        out << (*it)->text(C);
    return out;
}

class ZPCManGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmZPCMan *>(w) || qobject_cast<TframeDupPhoneCodes *>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        objtest::StopDM();
    }

    TfrmZPCMan *Zones()
    {
        auto *w = new TfrmZPCMan(mmZones, CurrentDBConnection());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->cmbZoneGroup->setCurrentIndex(w->cmbZoneGroup->findText(u"Москва и область"_qs));
        return w;
    }
    QTemporaryDir home;
};

} // namespace

TEST_F(ZPCManGui, TheZoneTreeShowsTheCodesOfTheChosenZone)
{
    std::unique_ptr<TfrmZPCMan> w(Zones());
    EXPECT_EQ(Column(w->tvMaster, 0),
              (QStringList{u"Россия"_qs, u"Мобильные МТС"_qs, u"Москва"_qs, u"Санкт-Петербург"_qs}));
    ASSERT_TRUE(w->GoToId(4502));
    EXPECT_EQ(Column(w->tvDetail, 0), (QStringList{u"7495"_qs, u"74957"_qs}));
    EXPECT_EQ(w->tvDetail->topLevelItem(0)->text(2), u"с 01.01.2026"_qs);
    // Link actions wait for a chosen link.
    EXPECT_FALSE(w->btnPeriod->isEnabled());
    w->tvDetail->setCurrentItem(w->tvDetail->topLevelItem(0));
    EXPECT_TRUE(w->btnPeriod->isEnabled());
    EXPECT_TRUE(w->btnMove->isEnabled());
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(ZPCManGui, ANewZoneJoinsTheSchemeOfTheList)
{
    std::unique_ptr<TfrmZPCMan> w(Zones());
    w->OnError = [](const QString &M) { ADD_FAILURE() << M.toStdString(); };
    qint64 parent = -1;
    w->OnDialog = [&](QDialog *D) {
        auto *card = qobject_cast<TfrmZone *>(D);
        EXPECT_TRUE(card);
        if (!card)
            return false;
        parent = card->Card().ParentId;
        card->edName->setText(parent ? u"Подмосковье"_qs : u"Пригород"_qs);
        return card->Save();
    };
    w->AddZone();
    EXPECT_EQ(parent, 0);
    ASSERT_TRUE(w->tvMaster->currentItem());
    EXPECT_EQ(w->tvMaster->currentItem()->text(0), u"Пригород"_qs);
    // A child of the current zone: the card starts under it.
    ASSERT_TRUE(w->GoToId(4502));
    w->AddChildZone();
    EXPECT_EQ(parent, 4502);
    ASSERT_TRUE(w->tvMaster->currentItem());
    EXPECT_EQ(w->tvMaster->currentItem()->text(0), u"Подмосковье"_qs);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(bvxtest::scalar(c.get(), "select zone_group_id from zones where zone_name = 'Пригород'"), "4201");
    EXPECT_EQ(bvxtest::scalar(c.get(), "select par_zone_id from zones where zone_name = 'Подмосковье'"), "4502");
    bvxtest::exec(c.get(), "delete from zones where zone_name in ('Пригород', 'Подмосковье')");
}

TEST_F(ZPCManGui, ZonesShot)
{
    TfrmZPCMan *w = Zones();
    w->GoToId(4502);
    w->tvDetail->setCurrentItem(w->tvDetail->topLevelItem(0));
    w->show();
    QApplication::processEvents();
    bvxtest::SaveShot(w, u"zones_manager"_qs);
    w->close();
}

TEST_F(ZPCManGui, TheCodeSearchShowsParentsChildrenAndLinkedZones)
{
    TfrmZPCMan *w = ShowZPCMan(nullptr, mmPhoneCodes);
    EXPECT_EQ(ShowZPCMan(nullptr, mmPhoneCodes), w) << "one manager per mode";
    w->edSearch->setText(u"7495\\"_qs);
    w->RefreshMaster();
    // The grid's 7495 under its parent with its child; the agent scheme's 7495 on its own.
    EXPECT_EQ(Column(w->tvMaster, 0), (QStringList{u"7"_qs, u"7495"_qs, u"74957"_qs, u"7495"_qs}));
    ASSERT_TRUE(w->GoToId(4505) == false);
    ASSERT_TRUE(w->GoToId(4502));
    EXPECT_EQ(Column(w->tvDetail, 1), (QStringList{u"Москва"_qs}));
    EXPECT_EQ(Column(w->tvDetail, 0), (QStringList{u"Москва и область"_qs}));
    w->close();
}

TEST_F(ZPCManGui, CodesShot)
{
    TfrmZPCMan *w = ShowZPCMan(nullptr, mmPhoneCodes);
    w->edSearch->setText(u"7*"_qs);
    w->RefreshMaster();
    w->GoToId(4505);
    w->show();
    QApplication::processEvents();
    bvxtest::SaveShot(w, u"zones_phone_codes"_qs);
    w->close();
}

QTreeWidgetItem *CodeRow(QTreeWidget *T, const QString &Code)
{
    for (QTreeWidgetItemIterator it(T); *it; ++it)
        if ((*it)->text(0) == Code)
            return *it;
    return nullptr;
}

TEST_F(ZPCManGui, TheSelectorShowsTheZonesOfTheCurrentCodeUnderTheirParents)
{
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetSearchText(u"7*"_qs);
    d.Search();
    EXPECT_FALSE(d.lblSelectPhoneCode->isHidden());
    EXPECT_TRUE(d.vstZones->isHidden());
    // 74957 is linked to Москва, a zone under Россия: Москва bold, Россия plain, all expanded.
    d.tvCodes->setCurrentItem(CodeRow(d.tvCodes, u"74957"_qs));
    EXPECT_EQ(d.CurrentCodeId(), 4503);
    EXPECT_TRUE(d.lblSelectPhoneCode->isHidden());
    EXPECT_FALSE(d.vstZones->isHidden());
    ASSERT_EQ(d.vstZones->topLevelItemCount(), 1);
    QTreeWidgetItem *root = d.vstZones->topLevelItem(0);
    EXPECT_EQ(root->text(0), u"Россия"_qs);
    EXPECT_EQ(root->text(1), u"Москва и область"_qs);
    EXPECT_FALSE(root->font(0).bold());
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), u"Москва"_qs);
    EXPECT_TRUE(root->child(0)->font(0).bold());
    EXPECT_TRUE(root->isExpanded());
    // The root code is linked to the root zone itself: it is bold, not lowered to an ancestor.
    d.tvCodes->setCurrentItem(CodeRow(d.tvCodes, u"7"_qs));
    ASSERT_EQ(d.vstZones->topLevelItemCount(), 1);
    EXPECT_TRUE(d.vstZones->topLevelItem(0)->font(0).bold());
    EXPECT_EQ(d.vstZones->topLevelItem(0)->childCount(), 0);
    // Two selected codes are no current code.
    CodeRow(d.tvCodes, u"7812"_qs)->setSelected(true);
    EXPECT_EQ(d.CurrentCodeId(), 0);
    EXPECT_FALSE(d.lblSelectPhoneCode->isHidden());
    EXPECT_TRUE(d.vstZones->isHidden());
    EXPECT_EQ(d.vstZones->topLevelItemCount(), 0);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(ZPCManGui, ZonesOfACodeKeepLinkedOnesAtTheTopLevelAndEndALoopedChain)
{
    // Two zones linked to 7812 at other times, one the other's parent, and a parent loop above
    // them (put in past the triggers, as a damaged table would hold it).
    auto pg = bvxtest::connectTestDb();
    bvxtest::exec(pg.get(), "set session_replication_role = replica");
    bvxtest::exec(pg.get(),
                  "insert into zones (zone_id, zone_group_id, zone_name, service_class, call_type, source_id, "
                  "par_zone_id) values (4591, 4201, 'A', 'T', 'M', 201, 4592), (4592, 4201, 'B', 'T', 'M', 201, 4591)");
    bvxtest::exec(pg.get(), "insert into zones_phone_codes (phone_code_id, zone_id, zone_group_id, begin_dt, end_dt) "
                            "values (4504, 4591, 4201, '2020-01-01', '2020-12-31'), "
                            "(4504, 4592, 4201, '2021-01-01', '2021-12-31')");
    std::map<qint64, int> levels;
    int rows = 0;
    std::set<qint64> ids;
    try {
        for (const TCodeZoneRow &z : TZoneRoutines::ZonesOfCode(CurrentDBConnection(), 4504)) {
            if (z.SchemeName == u"Москва и область"_qs)
                levels[z.Id] = z.Level;
            ids.insert(z.Id);
            ++rows;
        }
    } catch (const std::exception &e) {
        ADD_FAILURE() << e.what();
    }
    bvxtest::exec(pg.get(), "delete from zones_phone_codes where zone_id in (4591, 4592)");
    bvxtest::exec(pg.get(), "delete from zones where zone_id in (4591, 4592)");
    // Other schemes' zones of 7812 aside; each zone once.
    EXPECT_EQ(levels, (std::map<qint64, int>{{4501, 0}, {4503, 1}, {4591, 1}, {4592, 1}}));
    EXPECT_EQ(ids.size(), size_t(rows));
}

TEST_F(ZPCManGui, PastTheLimitOfCodesOkIsRefusedRatherThanTheChoiceCut)
{
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetMaxPhoneCodes(2);
    d.SetSearchText(u"7*"_qs);
    d.Search();
    const auto check = [&d](const QString &Code) { CodeRow(d.tvCodes, Code)->setCheckState(0, Qt::Checked); };
    check(u"7812"_qs);
    check(u"74957"_qs);
    // At the limit the choice stands.
    EXPECT_TRUE(d.OkEnabled());
    EXPECT_FALSE(d.OverLimit());
    check(u"7"_qs);
    EXPECT_EQ(d.SelectedIds().size(), 3) << "the marks stay as the user set them";
    EXPECT_TRUE(d.OverLimit());
    EXPECT_FALSE(d.OkEnabled());
    EXPECT_TRUE(d.lblStatus->text().contains(u"Максимальное количество выбранных записей: 2"_qs)) << d.lblStatus->text().toStdString();
    d.accept();
    EXPECT_NE(d.result(), int(QDialog::Accepted));
    // One mark taken back: OK again, and no limit means any number.
    CodeRow(d.tvCodes, u"7"_qs)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(d.OkEnabled());
    check(u"7"_qs);
    d.SetMaxPhoneCodes(0);
    EXPECT_TRUE(d.OkEnabled());
    EXPECT_FALSE(d.lblStatus->text().contains(u"Максимальное"_qs));
}

TEST_F(ZPCManGui, SelectorShot)
{
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetSearchText(u"7*"_qs);
    d.Search();
    EXPECT_FALSE(d.OkEnabled() && d.SelectedIds().isEmpty());
    for (QTreeWidgetItemIterator it(d.tvCodes); *it; ++it)
        if ((*it)->text(0) == u"7812"_qs)
            (*it)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(d.SelectedIds(), (QList<qint64>{4504}));
    d.tvCodes->setCurrentItem(CodeRow(d.tvCodes, u"74957"_qs));
    EXPECT_TRUE(d.OkEnabled());
    d.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&d, u"zones_code_selector"_qs);
    // Collapsed, the panel waits; restored, it catches up with the current code.
    d.acShowZones->setChecked(false);
    EXPECT_EQ(d.splZones->sizes().value(1), 0);
    d.tvCodes->setCurrentItem(CodeRow(d.tvCodes, u"7"_qs));
    EXPECT_EQ(d.vstZones->topLevelItem(0)->childCount(), 1) << "still the zones of 74957";
    d.acShowZones->setChecked(true);
    EXPECT_GT(d.splZones->sizes().value(1), 0);
    ASSERT_EQ(d.vstZones->topLevelItemCount(), 1);
    EXPECT_EQ(d.vstZones->topLevelItem(0)->childCount(), 0);
    d.hide();
}

TEST_F(ZPCManGui, DuplicatesOpenTheirCodesInTheManager)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "insert into phone_codes (phone_code_id, full_phone_code, phone_code_name, phone_code_group_id, "
                           "service_class, call_type, source_id, begin_dt) values "
                           "(45801, '7812', 'Санкт-Петербург (старый)', 4501, 'T', 'M', 201, '2025-01-01') "
                           "on conflict do nothing");
    TframeDupPhoneCodes *d = ShowDupPhoneCodes(nullptr);
    QTreeWidgetItem *row = nullptr;
    for (int i = 0; i < d->tvDups->topLevelItemCount(); ++i)
        if (d->tvDups->topLevelItem(i)->text(3) == u"7812"_qs)
            row = d->tvDups->topLevelItem(i);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(5), u"2"_qs);
    d->tvDups->setCurrentItem(row);
    d->show();
    QApplication::processEvents();
    bvxtest::SaveShot(d, u"zones_duplicates"_qs);
    d->GoToPhoneCodes();
    TfrmZPCMan *m = ShowZPCMan(nullptr, mmPhoneCodes);
    EXPECT_EQ(Column(m->tvMaster, 1), (QStringList{u"Санкт-Петербург"_qs, u"Санкт-Петербург (старый)"_qs}));
    d->close();
    bvxtest::exec(c.get(), "delete from phone_codes where phone_code_id = 45801");
}

TEST_F(ZPCManGui, AChildCodeGoesUnderTheCurrentOneAndANewCodeAtTheRoot)
{
    TfrmZPCMan *w = ShowZPCMan(nullptr, mmPhoneCodes);
    w->edSearch->setText(u"7495\\"_qs);
    w->RefreshMaster();
    ASSERT_TRUE(w->GoToId(4502));
    QStringList answers{u"1"_qs, u"Москва-1"_qs};
    QStringList labels;
    w->OnText = [&](const QString &Label, QString &Text) {
        labels << Label;
        Text = answers.takeFirst();
        return true;
    };
    w->OnError = [](const QString &M) { ADD_FAILURE() << M.toStdString(); };
    // Calls to 74951... may now be rated by the new code: their marks are kept.
    w->OnDialog = [](QDialog *D) {
        auto *start = qobject_cast<TframeAutoRebillBegin *>(D);
        if (start)
            start->SetChoice(TframeAutoRebillBegin::chMarkOnly);
        return start != nullptr;
    };
    EXPECT_TRUE(w->btnAddChildCode->isEnabled());
    w->AddChildCode();
    EXPECT_EQ(labels.value(0), u"Код направления (добавляется к коду 7495):"_qs);
    ASSERT_TRUE(w->tvMaster->currentItem());
    EXPECT_EQ(w->tvMaster->currentItem()->text(0), u"74951"_qs);
    EXPECT_EQ(w->tvMaster->currentItem()->text(1), u"Москва-1"_qs);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(bvxtest::scalar(c.get(), "select par_phone_code_id from phone_codes where full_phone_code = '74951'"), "4502");
    bvxtest::exec(c.get(), "delete from phone_codes where full_phone_code = '74951'");
    bvxtest::exec(c.get(), "update billing_calls set need_rebill = 0");
    // "Добавить код" makes a root code whatever row is current.
    ASSERT_TRUE(w->GoToId(4502));
    labels.clear();
    answers = QStringList{u"8889"_qs, u"Корневой"_qs};
    w->AddCode();
    EXPECT_EQ(labels.value(0), u"Код направления:"_qs);
    ASSERT_TRUE(w->tvMaster->currentItem());
    EXPECT_EQ(w->tvMaster->currentItem()->text(0), u"8889"_qs);
    EXPECT_EQ(bvxtest::scalar(c.get(), "select coalesce(par_phone_code_id, 0) from phone_codes where full_phone_code = '8889'"), "0");
    bvxtest::exec(c.get(), "delete from phone_codes where full_phone_code = '8889'");
    bvxtest::exec(c.get(), "update billing_calls set need_rebill = 0");
}

// The re-billing start is the program's: a start that cancels takes the change back; a program
// without one keeps the change and asks nothing.
TEST_F(ZPCManGui, TheProgramsRebillStartSettlesTheChangeAndWithoutOneTheChangeStands)
{
    const TZoneRebillStart saved = ZoneRebillStart();
    struct Restore
    {
        TZoneRebillStart s;
        ~Restore() { ZoneRebillStart() = s; }
    } restore{saved};
    ASSERT_TRUE(saved) << "the program plugs billing's start in";
    auto c = bvxtest::connectTestDb();
    TfrmZPCMan *w = ShowZPCMan(nullptr, mmPhoneCodes);
    w->edSearch->setText(u"7495\\"_qs);
    w->RefreshMaster();
    QStringList answers;
    w->OnText = [&](const QString &, QString &Text) {
        Text = answers.takeFirst();
        return true;
    };
    w->OnError = [](const QString &M) { ADD_FAILURE() << M.toStdString(); };
    w->OnDialog = [](QDialog *) {
        ADD_FAILURE() << "no dialog of the manager's own";
        return false;
    };
    QList<std::pair<TRebillEntity, TRebillObj>> starts;
    ZoneRebillStart() = [&](TbuDBConnection *DB, QWidget *, TRebillEntity E, qint64, TRebillObj O, bool AAsk,
                            const QDate &, const QString &, const std::function<bool(QDialog *)> &) {
        EXPECT_TRUE(DB->InTransaction()) << "the start runs in the change's transaction";
        EXPECT_TRUE(AAsk);
        starts.append({E, O});
        return TRebillResult::Cancel;
    };
    ASSERT_TRUE(w->GoToId(4502));
    answers = QStringList{u"2"_qs, u"Москва-2"_qs};
    w->AddChildCode();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].first, TRebillEntity::PhoneCode);
    EXPECT_EQ(starts[0].second, TRebillObj::Traffic);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from phone_codes where full_phone_code = '74952'"), "0");

    ZoneRebillStart() = nullptr;
    ASSERT_TRUE(w->GoToId(4502));
    answers = QStringList{u"2"_qs, u"Москва-2"_qs};
    w->AddChildCode();
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from phone_codes where full_phone_code = '74952'"), "1");
    EXPECT_FALSE(w->lblStatus->text().contains(u"Помечено"_qs)) << w->lblStatus->text().toStdString();
    bvxtest::exec(c.get(), "delete from phone_codes where full_phone_code = '74952'");
    bvxtest::exec(c.get(), "update billing_calls set need_rebill = 0");
}

TEST_F(ZPCManGui, DialogsRefuseAMoveWithoutTargetAndAnEndBeforeTheStart)
{
    TfrmMoveCode move(CurrentDBConnection(), 4201, 4504);
    EXPECT_FALSE(move.btnOk->isEnabled());
    EXPECT_EQ(move.cmbZone->findData(4504), -1) << "not into the zone it leaves";
    move.cmbZone->setCurrentIndex(move.cmbZone->findData(4502));
    EXPECT_TRUE(move.btnOk->isEnabled());
    // The old link ends the day before the new one starts, across a month too.
    move.edDate->setDate(QDate(2026, 3, 1));
    EXPECT_EQ(move.edDatePrev->date(), QDate(2026, 2, 28));
    EXPECT_FALSE(move.edDatePrev->isEnabled());

    TfrmLinkPeriod period;
    period.SetPeriod(QDate(2026, 3, 1), QDate(2026, 2, 1));
    EXPECT_FALSE(period.btnOk->isEnabled());
    period.chkEnd->setChecked(false);
    EXPECT_TRUE(period.btnOk->isEnabled());
    EXPECT_FALSE(period.End().isValid());
    EXPECT_EQ(period.Begin(), QDate(2026, 3, 1));
}

TEST_F(ZPCManGui, TheActiveDateNarrowsZonesAndLinksAndTheChoicesComeBack)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "update zones set end_dt = '2026-06-30' where zone_id = 4503");
    {
        std::unique_ptr<TfrmZPCMan> w(Zones());
        EXPECT_TRUE(w->GoToId(4503));
        w->chkActiveOnly->setChecked(true);
        w->edActiveDate->setDate(QDate(2026, 12, 1));
        EXPECT_FALSE(w->GoToId(4503)) << "Санкт-Петербург ended in June";
        ASSERT_TRUE(w->GoToId(4504));
        EXPECT_EQ(Column(w->tvDetail, 0), (QStringList{u"7916"_qs}));
        w->edActiveDate->setDate(QDate(2027, 1, 1));
        ASSERT_TRUE(w->GoToId(4504));
        EXPECT_TRUE(Column(w->tvDetail, 0).isEmpty()) << "the link of 7916 ends with 2026";
        w->show();
        w->hide();
    }
    // The next zones window comes back with the switch on; the codes window keeps its own.
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmZones, CurrentDBConnection()));
    EXPECT_TRUE(again->chkActiveOnly->isChecked());
    EXPECT_TRUE(again->edActiveDate->isEnabled());
    EXPECT_EQ(again->cmbZoneGroup->currentText(), u"Москва и область"_qs);
    std::unique_ptr<TfrmZPCMan> codes(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_FALSE(codes->chkActiveOnly->isChecked());
    bvxtest::exec(c.get(), "update zones set end_dt = null where zone_id = 4503");
}

TEST_F(ZPCManGui, ACodeIsOfferedOnlyZonesOfSchemesItHasNoCurrentLinkIn)
{
    // 74957 sits in Москва of "Москва и область" from 2026 on: none of that scheme's zones is offered.
    const QList<TCodeZoneRow> offered = TZoneRoutines::ZonesForAdd(CurrentDBConnection(), 4503);
    std::set<qint64> ids;
    for (const TCodeZoneRow &z : offered) {
        ids.insert(z.Id);
        EXPECT_NE(z.SchemeName, u"Москва и область"_qs) << z.Name.toStdString();
    }
    ASSERT_TRUE(ids.count(4301)) << "the agent scheme's zone";
    EXPECT_FALSE(TZoneRoutines::CodesForAdd(CurrentDBConnection(), 4502).contains(4503)) << "already in the scheme";

    TfrmZPCMan *w = ShowZPCMan(nullptr, mmPhoneCodes);
    w->edSearch->setText(u"74957\\"_qs);
    w->RefreshMaster();
    ASSERT_TRUE(w->GoToId(4503));
    w->OnError = [](const QString &M) { ADD_FAILURE() << M.toStdString(); };
    w->OnDialog = [](QDialog *D) {
        if (auto *picker = qobject_cast<TfrmZonePicker *>(D)) {
            EXPECT_FALSE(picker->btnOk->isEnabled()) << "nothing checked yet";
            for (QTreeWidgetItemIterator it(picker->tvZones); *it; ++it)
                if ((*it)->data(0, Qt::UserRole).toLongLong() == 4301)
                    (*it)->setCheckState(0, Qt::Checked);
            return picker->btnOk->isEnabled();
        }
        if (auto *period = qobject_cast<TfrmLinkPeriod *>(D)) {
            period->SetPeriod(QDate(2027, 1, 1), QDate());
            return true;
        }
        return false; // no call of 2027 to re-rate
    };
    w->LinkZones();
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from zones_phone_codes where phone_code_id = 4503 and zone_id = 4301"),
              "1");
    EXPECT_TRUE(Column(w->tvDetail, 0).contains(u"Агентская схема"_qs)) << "the detail shows the new link";
    bvxtest::exec(c.get(), "delete from zones_phone_codes where phone_code_id = 4503 and zone_id = 4301");
}

TEST_F(ZPCManGui, CodesChosenForAZoneAreOnlyThoseItsSchemeHasNoCurrentLinkFor)
{
    // A new sub-code of 7 without a link, and 7812's link ended yesterday: both may be taken by
    // Санкт-Петербург; the other codes of the grid have a current link in the scheme.
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, full_phone_code, "
                           "phone_code_name, phone_code_group_id, service_class, call_type, source_id) "
                           "values (4596, 4501, '499', '7499', 'Москва, новая', 4501, 'T', 'L', 201)");
    bvxtest::exec(c.get(), "update zones_phone_codes set end_dt = current_date - 1 where phone_code_id = 4504 and zone_id = 4503");
    // 7495 4's link ends with the demo's year: current whatever today is.
    bvxtest::exec(c.get(), "update zones_phone_codes set end_dt = current_date + 1 where phone_code_id = 4505 and zone_id = 4504");
    std::set<qint64> found, checkable, all;
    qint64 chosen = -1;
    {
        TfrmCodeSelector d(CurrentDBConnection());
        d.SetLinkZoneId(4503);
        d.SetSearchText(u"7*"_qs);
        d.Search();
        QTreeWidgetItem *root = nullptr, *fresh = nullptr;
        for (QTreeWidgetItemIterator it(d.tvCodes); *it; ++it) {
            const qint64 id = (*it)->data(0, Qt::UserRole).toLongLong();
            found.insert(id);
            if ((*it)->flags() & Qt::ItemIsUserCheckable)
                checkable.insert(id);
            if (id == 4501)
                root = *it;
            if (id == 4596)
                fresh = *it;
        }
        // The parent 7 stands above them for the tree only: neither a mark nor the current row
        // makes it a choice.
        if (root) {
            d.tvCodes->setCurrentItem(root);
            EXPECT_TRUE(d.SelectedIds().isEmpty());
            root->setCheckState(0, Qt::Checked);
            EXPECT_TRUE(d.SelectedIds().isEmpty());
        }
        if (fresh) {
            fresh->setCheckState(0, Qt::Checked);
            chosen = d.SelectedIds().value(0, -1);
        }
    }
    // Without a zone the same search finds the linked codes too.
    TfrmCodeSelector any(CurrentDBConnection());
    any.SetSearchText(u"7*"_qs);
    any.Search();
    for (QTreeWidgetItemIterator it(any.tvCodes); *it; ++it)
        all.insert((*it)->data(0, Qt::UserRole).toLongLong());
    bvxtest::exec(c.get(), "update zones_phone_codes set end_dt = null where phone_code_id = 4504 and zone_id = 4503");
    bvxtest::exec(c.get(), "update zones_phone_codes set end_dt = '2026-12-31' where phone_code_id = 4505 and zone_id = 4504");
    bvxtest::exec(c.get(), "delete from phone_codes where phone_code_id = 4596");
    EXPECT_TRUE(found.count(4501) && !checkable.count(4501)) << "7 is shown as the parent only";
    EXPECT_TRUE(checkable.count(4596) && checkable.count(4504));
    for (qint64 linked : {4502, 4503, 4505})
        EXPECT_FALSE(found.count(linked)) << linked;
    EXPECT_EQ(chosen, 4596);
    EXPECT_TRUE(all.count(4503) && all.count(4505));
}

TEST(ShortenPhoneCodeSearch, DropsTheLastSignificantCharacterAndKeepsTheClosingWildcards)
{
    struct Case
    {
        const char *Text, *Shorter; // nullptr: not shortened
    };
    for (const Case k : {Case{"749*", "74*"}, Case{"74*", "7*"}, Case{"7*", nullptr}, Case{"7495\\", "749\\"},
                         Case{"7?5*", "7?*"}, Case{"7?*", nullptr}, Case{"7", nullptr}, Case{"*?\\", nullptr},
                         Case{"", nullptr}}) {
        SCOPED_TRACE(k.Text);
        QString text = QString::fromLatin1(k.Text);
        EXPECT_EQ(ShortenPhoneCodeSearch(text), k.Shorter != nullptr);
        EXPECT_EQ(text, QString::fromLatin1(k.Shorter ? k.Shorter : k.Text));
    }
}

TEST_F(ZPCManGui, AFruitlessSearchWithMaximumMatchIsRetriedShorterAndTheSwitchIsKept)
{
    {
        std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
        w->chkParents->setChecked(false);
        w->chkChildren->setChecked(false);
        w->edSearch->setText(u"74918*"_qs);
        w->RefreshMaster();
        EXPECT_EQ(w->tvMaster->topLevelItemCount(), 0) << "without the switch nothing is found";
        EXPECT_EQ(w->edSearch->text(), u"74918*"_qs);
        w->acPCatMax->setChecked(true);
        w->RefreshMaster();
        EXPECT_EQ(w->edSearch->text(), u"749*"_qs);
        const QStringList found = Column(w->tvMaster, 0);
        EXPECT_TRUE(found.contains(u"74957"_qs)) << found.join(u' ').toStdString();
        for (const QString &code : found)
            EXPECT_TRUE(code.startsWith(u"749"_qs)) << code.toStdString();
        w->show();
        w->hide();
    }
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_TRUE(again->acPCatMax->isChecked());
    again->acPCatMax->setChecked(false);
    again->show();
    again->hide();
}

// The codes manager's filters: the field the text is looked for in, the code grid and the source
// narrow the matches as the table says; with automatic refresh a filter change searches at once;
// the choices come back in the next window, the default field and "all" are not stored.
TEST_F(ZPCManGui, TheCodeFiltersNarrowTheSearchAndComeBackInTheNextWindow)
{
    auto su = bvxtest::connectTestDb();
    const auto expected = [&su](const std::string &Where) {
        return QString::fromStdString(bvxtest::scalar(
                   su.get(), "select coalesce(string_agg(full_phone_code, ' ' order by full_phone_code, phone_code_id), '') "
                             "from phone_codes where " + Where))
            .split(u' ', Qt::SkipEmptyParts);
    };
    const std::string central = bvxtest::scalar(su.get(), "select source_id from phone_codes where phone_code_id = 4503");
    const std::string grid = bvxtest::scalar(su.get(), "select phone_code_group_id from phone_codes where phone_code_id = 4503");
    // One code in a scheme of an operator.
    bvxtest::exec(su.get(), "update zone_groups set oper_code = 'MGRT' where zone_group_id = 4201; "
                            "update phone_codes set zone_group_id = 4201 where full_phone_code = '7812'");
    std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    ASSERT_TRUE(w->cmbOperator->isVisibleTo(w.get()));
    EXPECT_EQ(w->cmbOperator->itemText(1), u"< оператор не задан >"_qs);
    EXPECT_EQ(w->btnCodeCallTypes->text(), u"( все )"_qs);
    ASSERT_TRUE(w->cmbPhoneCodeGroup->isVisibleTo(w.get()));
    ASSERT_GT(w->cmbSource->count(), 1);
    EXPECT_EQ(w->smiPCby->currentText(), u"по полному коду"_qs) << "the full codes by default";
    w->chkParents->setChecked(false);
    w->chkChildren->setChecked(false);
    // Filters: 0 all, 1 "not set", 2 the one value; call types one character each, 0 for "not set".
    struct Case
    {
        const char *what, *text, *by;
        int grid, source, oper;
        QString types;
        std::string where;
    };
    const QString notSet(QChar(0));
    const Case cases[] = {
        {"full code in every grid", "7495\\", "по полному коду", 0, 0, 0, {}, "full_phone_code = '7495'"},
        {"full code in one grid", "7495\\", "по полному коду", 2, 0, 0, {},
         "full_phone_code = '7495' and phone_code_group_id = " + grid},
        {"own code", "495\\", "по коду", 0, 0, 0, {}, "phone_code = '495'"},
        {"name", "Москва*", "по наименованию", 0, 0, 0, {}, "upper(phone_code_name) like 'МОСКВА%'"},
        {"source", "7*", "по полному коду", 0, 2, 0, {}, "full_phone_code like '7%' and source_id = " + central},
        {"no grid", "7*", "по полному коду", 1, 0, 0, {}, "full_phone_code like '7%' and phone_code_group_id is null"},
        {"no source", "7*", "по полному коду", 0, 1, 0, {}, "full_phone_code like '7%' and source_id is null"},
        {"one call type", "7*", "по полному коду", 0, 0, 0, u"M"_qs, "full_phone_code like '7%' and call_type = 'M'"},
        {"two call types", "7*", "по полному коду", 0, 0, 0, u"ML"_qs,
         "full_phone_code like '7%' and call_type in ('M', 'L')"},
        {"a call type or none", "7*", "по полному коду", 0, 0, 0, notSet + u"L"_qs,
         "full_phone_code like '7%' and (call_type = 'L' or call_type is null)"},
        {"an operator's codes", "7*", "по полному коду", 0, 0, 2, {}, "full_phone_code like '7%' and zone_group_id = 4201"},
        {"codes of no operator", "7*", "по полному коду", 0, 0, 1, {},
         "full_phone_code like '7%' and zone_group_id is distinct from 4201"},
    };
    const auto pick = [](QComboBox *C, int AWhich, const QVariant &AValue) {
        C->setCurrentIndex(AWhich == 2 ? C->findData(AValue) : AWhich);
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        w->edSearch->setText(QString::fromUtf8(k.text));
        w->smiPCby->setCurrentIndex(w->smiPCby->findText(QString::fromUtf8(k.by)));
        pick(w->cmbPhoneCodeGroup, k.grid, std::stoll(grid));
        pick(w->cmbSource, k.source, std::stoll(central));
        pick(w->cmbOperator, k.oper, u"MGRT"_qs);
        w->SetCallTypes(k.types);
        w->RefreshMaster();
        const QStringList want = expected(k.where);
        EXPECT_FALSE(want.isEmpty());
        // Sub-codes found with their parent hang under it: compared as sets.
        QStringList got = Column(w->tvMaster, 0);
        got.sort();
        EXPECT_EQ(got, want);
    }
    // A filter change searches at once only with automatic refresh.
    w->edSearch->setText(u"7495\\"_qs);
    w->smiPCby->setCurrentIndex(w->smiPCby->findText(u"по полному коду"_qs));
    w->cmbSource->setCurrentIndex(0);
    w->RefreshMaster();
    const int all = w->tvMaster->topLevelItemCount();
    ASSERT_GT(all, 1);
    w->cmbPhoneCodeGroup->setCurrentIndex(w->cmbPhoneCodeGroup->findData(std::stoll(grid)));
    EXPECT_EQ(w->tvMaster->topLevelItemCount(), all) << "no search without automatic refresh";
    w->acAutoRefresh->setChecked(true);
    w->cmbPhoneCodeGroup->setCurrentIndex(0);
    w->cmbPhoneCodeGroup->setCurrentIndex(w->cmbPhoneCodeGroup->findData(std::stoll(grid)));
    EXPECT_LT(w->tvMaster->topLevelItemCount(), all);
    w->smiPCby->setCurrentIndex(w->smiPCby->findText(u"по наименованию"_qs));
    w->cmbSource->setCurrentIndex(w->cmbSource->findData(std::stoll(central)));
    w->cmbOperator->setCurrentIndex(1);
    w->SetCallTypes(notSet + u"M"_qs);
    EXPECT_TRUE(w->btnCodeCallTypes->text().contains(u"< не задан >"_qs));
    w->show();
    w->hide();
    TGlobalConfig *cfg = GlobalConfig();
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->ReadInteger(u"TframeZPCMan"_qs, u"pc_by_field"_qs, 0), 1);
    EXPECT_EQ(cfg->ReadString(u"TframeZPCMan"_qs, u"phone_code_gorup_id"_qs, QString()), QString::fromStdString(grid));
    {
        std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
        EXPECT_EQ(again->smiPCby->currentText(), u"по наименованию"_qs);
        EXPECT_EQ(again->cmbPhoneCodeGroup->currentData().toLongLong(), std::stoll(grid));
        EXPECT_EQ(again->cmbSource->currentData().toLongLong(), std::stoll(central));
        EXPECT_TRUE(again->acAutoRefresh->isChecked());
        EXPECT_EQ(again->cmbOperator->currentIndex(), 1) << "\"not set\" comes back";
        EXPECT_EQ(again->CallTypesChosen(), notSet + u"M"_qs);
        again->cmbOperator->setCurrentIndex(0);
        again->SetCallTypes(QString());
        again->smiPCby->setCurrentIndex(again->smiPCby->findText(u"по полному коду"_qs));
        again->cmbPhoneCodeGroup->setCurrentIndex(0);
        again->show();
        again->hide();
    }
    EXPECT_FALSE(cfg->ReadVariant(u"TframeZPCMan"_qs, u"pc_by_field"_qs).isValid()) << "the default is not stored";
    EXPECT_FALSE(cfg->ReadVariant(u"TframeZPCMan"_qs, u"phone_code_gorup_id"_qs).isValid()) << "all grids is not stored";
    std::unique_ptr<TfrmZPCMan> third(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_EQ(third->cmbPhoneCodeGroup->currentIndex(), 0);
    EXPECT_EQ(third->cmbSource->currentData().toLongLong(), std::stoll(central));
}

// The texts searched for come back newest first in the next window, each once, at most 100.
TEST_F(ZPCManGui, TheSearchedTextsComeBackNewestFirst)
{
    TGlobalConfig *cfg = GlobalConfig();
    ASSERT_TRUE(cfg);
    QStringList many;
    for (int i = 0; i < 150; ++i)
        many << QString::number(9000 + i);
    cfg->WriteStrings(u"TframeZPCMan"_qs, u"codes_search_items"_qs, many);
    {
        std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
        EXPECT_EQ(w->cmbCodeSearch->count(), 100) << "a longer list is read as its first 100";
        for (const QString &t : {u"7495"_qs, u"7812"_qs, u"7495"_qs}) {
            w->edSearch->setText(t);
            w->RefreshMaster();
        }
        EXPECT_EQ(w->edSearch->text(), u"7495"_qs) << "the text stays as typed";
        w->show();
        w->hide();
    }
    QStringList saved;
    cfg->ReadStrings(u"TframeZPCMan"_qs, u"codes_search_items"_qs, saved);
    ASSERT_EQ(saved.size(), 100);
    EXPECT_EQ(saved.mid(0, 3), (QStringList{u"7495"_qs, u"7812"_qs, u"9000"_qs}));
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_EQ(again->cmbCodeSearch->itemText(0), u"7495"_qs);
}

// A caller's parameters win over the restored choices and apply to an open manager as well:
// automatic refresh off, the filters, the text by full code with maximum match, the row to go to.
TEST_F(ZPCManGui, SearchParametersApplyOverTheRestoredChoices)
{
    auto su = bvxtest::connectTestDb();
    const qint64 grid = std::stoll(bvxtest::scalar(su.get(), "select phone_code_group_id from phone_codes where phone_code_id = 4503"));
    const qint64 target = std::stoll(bvxtest::scalar(su.get(), "select phone_code_id from phone_codes "
                                                               "where full_phone_code = '7812' and call_type = 'M'"));
    TfrmZPCMan *w = ShowZPCMan(nullptr, mmPhoneCodes);
    w->acAutoRefresh->setChecked(true);
    w->smiPCby->setCurrentIndex(w->smiPCby->findData(1));
    TZPCSearchParams p;
    p.PhoneCodeGroupID = grid;
    p.CallTypes = u"M"_qs;
    p.PhoneCodeLike = u"78129*"_qs;
    p.GoToId = target;
    EXPECT_EQ(ShowZPCManSearch(nullptr, p), w) << "the open manager takes them";
    EXPECT_FALSE(w->acAutoRefresh->isChecked());
    EXPECT_EQ(w->cmbPhoneCodeGroup->currentData().toLongLong(), grid);
    EXPECT_EQ(w->CallTypesChosen(), u"M"_qs);
    EXPECT_EQ(w->smiPCby->currentData().toInt(), 3) << "by full code";
    EXPECT_TRUE(w->acPCatMax->isChecked());
    EXPECT_EQ(w->edSearch->text(), u"7812*"_qs) << "a fruitless text widened by maximum match";
    EXPECT_EQ(w->CurrentMasterId(), target);
    // The ids to show replace the search.
    p = {};
    p.GoToIds = QString::number(target) + u",4503"_qs;
    ShowZPCManSearch(nullptr, p);
    EXPECT_EQ(w->tvMaster->topLevelItemCount(), 2);
    EXPECT_EQ(w->cmbPhoneCodeGroup->currentIndex(), 0) << "no grid given: all";
    w->close();
}

// The zone search: wildcards, case ignored, a trailing \ for the whole name; a zone found keeps
// the zones above it; the texts searched come back newest first in the next zones window.
TEST_F(ZPCManGui, TheZoneSearchKeepsTheParentsOfWhatItFindsAndItsHistory)
{
    struct Case
    {
        QString Text;
        QStringList Zones;
    };
    {
        std::unique_ptr<TfrmZPCMan> w(Zones());
        for (const Case &k : {Case{u"моск"_qs, {u"Россия"_qs, u"Москва"_qs}},
                              Case{u"*ПЕТЕР*"_qs, {u"Россия"_qs, u"Санкт-Петербург"_qs}},
                              Case{u"мос\\"_qs, {}},
                              Case{u"?осква\\"_qs, {u"Россия"_qs, u"Москва"_qs}},
                              Case{u"россия\\"_qs, {u"Россия"_qs}},
                              Case{QString(), {u"Россия"_qs, u"Мобильные МТС"_qs, u"Москва"_qs, u"Санкт-Петербург"_qs}}}) {
            SCOPED_TRACE(k.Text.toStdString());
            w->edZoneSearch->setText(k.Text);
            w->RefreshMaster();
            EXPECT_EQ(Column(w->tvMaster, 0), k.Zones);
        }
        w->edZoneSearch->setText(u"моск"_qs);
        w->RefreshMaster();
        EXPECT_EQ(w->edZoneSearch->text(), u"моск"_qs);
        w->show();
        w->hide();
    }
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmZones, CurrentDBConnection()));
    QStringList items;
    for (int i = 0; i < again->cmbZoneSearch->count(); ++i)
        items << again->cmbZoneSearch->itemText(i);
    EXPECT_EQ(items, (QStringList{u"моск"_qs, u"россия\\"_qs, u"?осква\\"_qs, u"мос\\"_qs, u"*ПЕТЕР*"_qs}));
    std::unique_ptr<TfrmZPCMan> codes(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_EQ(codes->cmbCodeSearch->findText(u"моск"_qs), -1) << "the codes keep their own texts";
}

// Whether a code may change its call type: grey finds both kinds, ticked only the codes that
// may, unticked only those that may not; the box shows with a search of version 2 or later, as
// the database reports it.
TEST_F(ZPCManGui, TheFlexibleCallTypeBoxHasThreeStates)
{
    auto c = bvxtest::connectTestDb();
    ASSERT_EQ(ZPCSearchVersion(), 2) << "the database's own search version";
    bvxtest::exec(c.get(), "create or replace function bvx_zpc.search_version() returns integer language sql as $$ select 1 $$");
    TbvxFeatures::Reset();
    {
        std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
        EXPECT_TRUE(w->chkCCCT->isHidden()) << "a first version's search has no such filter";
    }
    bvxtest::exec(c.get(), "create or replace function bvx_zpc.search_version() returns integer language sql as $$ select 2 $$;"
                           "update phone_codes set can_change_call_type = 1 where full_phone_code in ('7495', '7812')");
    TbvxFeatures::Reset();
    std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    ASSERT_FALSE(w->chkCCCT->isHidden());
    EXPECT_EQ(w->chkCCCT->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(w->chkCCCT->toolTip(), u"Гибкий учет привязки к типу направления"_qs);
    w->chkParents->setChecked(false);
    w->chkChildren->setChecked(false);
    w->smiPCby->setCurrentIndex(w->smiPCby->findData(3));
    const auto shown = [&] {
        QStringList out;
        for (QTreeWidgetItemIterator it(w->tvMaster); *it; ++it)
            out << (*it)->text(0);
        out.sort();
        return out.join(u',');
    };
    for (const auto &[state, where] : {std::pair{Qt::PartiallyChecked, "true"}, std::pair{Qt::Checked, "can_change_call_type = 1"},
                                       std::pair{Qt::Unchecked, "can_change_call_type = 0"}}) {
        SCOPED_TRACE(where);
        w->chkCCCT->setCheckState(state);
        w->edSearch->setText(u"7*"_qs);
        w->RefreshMaster();
        EXPECT_EQ(shown().toStdString(),
                  bvxtest::scalar(c.get(), std::string("select coalesce(string_agg(full_phone_code, ',' order by full_phone_code collate \"C\"), '') "
                                                       "from phone_codes where full_phone_code like '7%' and ") + where));
    }
}

// The service class: shown while codes of two classes are kept; the call types and the search
// follow it (a code of no class stands in each), and it comes back in the next window.
TEST_F(ZPCManGui, TheServiceClassNarrowsTheFiltersAndTheSearch)
{
    auto su = bvxtest::connectTestDb();
    {
        std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
        ASSERT_TRUE(w->cmbServiceClass->isVisibleTo(w.get()));
        EXPECT_EQ(w->cmbServiceClass->currentText(), u"Телефония"_qs);
        const auto menuTexts = [&] {
            QStringList out;
            for (QAction *a : w->btnCodeCallTypes->menu()->actions())
                out << a->text();
            return out;
        };
        EXPECT_TRUE(menuTexts().contains(u"Междугородные"_qs));
        w->chkParents->setChecked(false);
        w->chkChildren->setChecked(false);
        w->smiPCby->setCurrentIndex(w->smiPCby->findData(3));
        w->edSearch->setText(u"*"_qs);
        const auto found = [&] {
            w->RefreshMaster();
            QStringList out;
            for (QTreeWidgetItemIterator it(w->tvMaster); *it; ++it)
                out << (*it)->text(0);
            out.sort();
            return out;
        };
        const auto expected = [&](const char *AClass) {
            return QString::fromStdString(bvxtest::scalar(
                       su.get(), std::string("select string_agg(full_phone_code, ' ' order by full_phone_code) from phone_codes "
                                             "where service_class is null or service_class = '") + AClass + "'"))
                .split(u' ');
        };
        QStringList want = expected("T");
        want.sort();
        EXPECT_EQ(found(), want);
        w->cmbServiceClass->setCurrentIndex(w->cmbServiceClass->findData(u"I"_qs));
        EXPECT_EQ(menuTexts(), (QStringList{u"< не задан >"_qs, u"Трафик"_qs}));
        want = expected("I");
        want.sort();
        EXPECT_EQ(found(), want);
        EXPECT_TRUE(want.contains(u"IP"_qs));
        w->show();
        w->hide();
    }
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_EQ(again->cmbServiceClass->currentData().toString(), u"I"_qs);
    // With one class in use the choice is not shown.
    bvxtest::exec(su.get(), "update phone_codes set service_class = 'T' where service_class = 'I'; "
                            "update zones set service_class = null, call_type = null where service_class = 'I'");
    std::unique_ptr<TfrmZPCMan> one(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_FALSE(one->cmbServiceClass->isVisibleTo(one.get()));
    EXPECT_EQ(one->ServiceClassChosen(), u"T"_qs) << "a stored class no longer in use gives way to telephony";
}

// The zones' filter row: call types and source narrow the zones at once, the zones above a
// zone found stay; the choices are those the codes window keeps too.
TEST_F(ZPCManGui, TheZonesFollowTheirCallTypeAndSourceFilters)
{
    auto su = bvxtest::connectTestDb();
    bvxtest::exec(su.get(), "insert into sources (source_id, name, service_class) values (9701, 'АТС Центр (тест)', 'T')");
    const std::string source = "9701";
    bvxtest::exec(su.get(), "update zones set source_id = " + source + " where zone_name = 'Москва' and zone_group_id = 4201; "
                            "update zones set source_id = null where zone_name = 'Санкт-Петербург' and zone_group_id = 4201");
    {
        std::unique_ptr<TfrmZPCMan> w(Zones());
        const QStringList all = Column(w->tvMaster, 0);
        w->SetCallTypes(u"L"_qs);
        EXPECT_EQ(Column(w->tvMaster, 0), (QStringList{u"Россия"_qs, u"Москва"_qs})) << "Москва is the local zone";
        w->SetCallTypes(QString());
        EXPECT_EQ(Column(w->tvMaster, 0), all);
        ASSERT_TRUE(w->cmbSource->isVisibleTo(w.get()));
        w->cmbSource->setCurrentIndex(w->cmbSource->findData(std::stoll(source)));
        EXPECT_EQ(Column(w->tvMaster, 0), (QStringList{u"Россия"_qs, u"Москва"_qs}));
        w->cmbSource->setCurrentIndex(1);
        EXPECT_EQ(Column(w->tvMaster, 0), (QStringList{u"Россия"_qs, u"Санкт-Петербург"_qs})) << "the zones of no source";
        w->cmbSource->setCurrentIndex(w->cmbSource->findData(std::stoll(source)));
        w->show();
        bvxtest::SaveShot(w.get(), u"zones_manager_filters"_qs);
        w->hide();
    }
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_EQ(again->cmbSource->currentData().toLongLong(), std::stoll(source)) << "the source is common to both windows";
}

// The code grid and the operator narrow the schemes of the zones window; the operators offered
// are those owning a scheme of the grid, and without any the operator filter is not shown. A
// scheme no longer offered gives way to the first one, with its zones. The choices come back.
TEST_F(ZPCManGui, TheGridAndOperatorNarrowTheSchemesOfTheZones)
{
    auto su = bvxtest::connectTestDb();
    bvxtest::exec(su.get(), "insert into phone_code_groups (phone_code_group_id, service_class, name) values (9711, 'T', 'Сетка (тест)');"
                            "insert into zone_groups (zone_group_id, name, phone_code_group_id, oper_code, service_class) values"
                            " (9712, 'Схема МГ (тест)', 9711, 'MGRT', 'T'), (9713, 'Схема без сетки (тест)', null, null, 'T'),"
                            " (9714, 'Схема сетки (тест)', 9711, null, 'T');"
                            "update zone_groups set oper_code = 'MGTT' where zone_group_id = 4201");
    const auto expected = [&su](const std::string &Where) {
        return QString::fromStdString(bvxtest::scalar(su.get(), "select coalesce(string_agg(name, '|' order by name, zone_group_id), '') "
                                                                "from zone_groups where " + Where))
            .split(u'|', Qt::SkipEmptyParts);
    };
    const auto names = [](QComboBox *C, int From) {
        QStringList out;
        for (int i = From; i < C->count(); ++i)
            out << C->itemText(i);
        return out;
    };
    std::unique_ptr<TfrmZPCMan> w(Zones());
    ASSERT_TRUE(w->cmbPhoneCodeGroup->isVisibleTo(w.get()));
    ASSERT_TRUE(w->cmbOperator->isVisibleTo(w.get()));
    EXPECT_EQ(w->cmbPhoneCodeGroup->itemText(0), u"( все сетки )"_qs);
    EXPECT_EQ(w->cmbOperator->itemText(0), u"( все операторы )"_qs);
    EXPECT_EQ(names(w->cmbZoneGroup, 0), expected("true"));
    const QString mgrt = QString::fromStdString(bvxtest::scalar(su.get(), "select name from operators where oper_code = 'MGRT'"));
    const QString mgtt = QString::fromStdString(bvxtest::scalar(su.get(), "select name from operators where oper_code = 'MGTT'"));
    // Grid and operator: 0 all, 1 "not set", else the id or code.
    struct Case
    {
        const char *what;
        qint64 grid;
        const char *oper;
        QStringList operators;
        std::string where;
    };
    const Case cases[] = {
        {"one grid: its schemes", 9711, nullptr, {mgrt}, "phone_code_group_id = 9711"},
        {"one grid and its operator", 9711, "MGRT", {mgrt}, "zone_group_id = 9712"},
        {"one grid, no operator", 9711, "", {mgrt}, "phone_code_group_id = 9711 and oper_code is null"},
        {"the demo grid", 4501, nullptr, {mgtt}, "phone_code_group_id = 4501"},
        {"no grid: no operator owns one, so no operator filter", -1, nullptr, {}, "phone_code_group_id is null"},
        {"every grid, no operator", 0, "", {mgrt, mgtt}, "oper_code is null"},
        {"every grid, one operator", 0, "MGTT", {mgrt, mgtt}, "oper_code = 'MGTT'"},
    };
    QStringList sortedOps;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        w->cmbOperator->setCurrentIndex(0);
        w->cmbPhoneCodeGroup->setCurrentIndex(k.grid == 0 ? 0 : k.grid < 0 ? 1 : w->cmbPhoneCodeGroup->findData(k.grid));
        QStringList offered = names(w->cmbOperator, 2), want = k.operators;
        offered.sort();
        want.sort();
        EXPECT_EQ(offered, want);
        EXPECT_EQ(w->cmbOperator->isVisibleTo(w.get()), !k.operators.isEmpty());
        if (k.oper)
            w->cmbOperator->setCurrentIndex(*k.oper ? w->cmbOperator->findData(QString::fromLatin1(k.oper)) : 1);
        EXPECT_EQ(names(w->cmbZoneGroup, 0), expected(k.where));
        // The tree shows the scheme now chosen.
        const std::string zones = bvxtest::scalar(
            su.get(), "select count(*) from zones where zone_group_id = " + std::to_string(w->cmbZoneGroup->currentData().toLongLong()));
        EXPECT_EQ(std::to_string(Column(w->tvMaster, 0).size()), zones);
    }
    // The scheme chosen stays while it is offered.
    w->cmbPhoneCodeGroup->setCurrentIndex(0);
    w->cmbOperator->setCurrentIndex(0);
    w->cmbZoneGroup->setCurrentIndex(w->cmbZoneGroup->findData(qint64(4201)));
    w->cmbPhoneCodeGroup->setCurrentIndex(w->cmbPhoneCodeGroup->findData(qint64(4501)));
    EXPECT_EQ(w->cmbZoneGroup->currentData().toLongLong(), 4201);
    EXPECT_EQ(w->cmbZoneGroup->count(), 1);
    w->cmbOperator->setCurrentIndex(w->cmbOperator->findData(u"MGTT"_qs));
    EXPECT_EQ(w->cmbZoneGroup->currentData().toLongLong(), 4201);
    EXPECT_FALSE(Column(w->tvMaster, 0).isEmpty());
    w->show();
    bvxtest::SaveShot(w.get(), u"zones_manager_schemes"_qs);
    w->hide();
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmZones, CurrentDBConnection()));
    EXPECT_EQ(again->cmbPhoneCodeGroup->currentData().toLongLong(), 4501);
    EXPECT_EQ(again->cmbOperator->currentData().toString(), u"MGTT"_qs);
    EXPECT_EQ(names(again->cmbZoneGroup, 0), QStringList{u"Москва и область"_qs});
    std::unique_ptr<TfrmZPCMan> codes(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_EQ(codes->cmbPhoneCodeGroup->currentData().toLongLong(), 4501) << "the grid is common to both windows";
    EXPECT_EQ(names(codes->cmbOperator, 2), QStringList{mgtt}) << "the codes window's operators follow its grid too";
    EXPECT_EQ(codes->cmbOperator->currentData().toString(), u"MGTT"_qs);
    codes->cmbPhoneCodeGroup->setCurrentIndex(codes->cmbPhoneCodeGroup->findData(qint64(9711)));
    EXPECT_EQ(names(codes->cmbOperator, 2), QStringList{mgrt});
    EXPECT_EQ(codes->cmbOperator->currentIndex(), 0) << "an operator no longer offered gives way to all";
    codes->cmbPhoneCodeGroup->setCurrentIndex(codes->cmbPhoneCodeGroup->findData(qint64(4501)));
    codes.reset();
    again.reset();
    w.reset();
    // A caller's grid narrows the schemes before its scheme is chosen.
    TZPCSearchParams p;
    p.Mode = mmZones;
    p.PhoneCodeGroupID = 9711;
    p.ZoneGroupId = 9714;
    TfrmZPCMan *shown = ShowZPCManSearch(nullptr, p);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(names(shown->cmbZoneGroup, 0), expected("phone_code_group_id = 9711"));
    EXPECT_EQ(shown->cmbZoneGroup->currentData().toLongLong(), 9714);
    shown->close();
}

// "по ID" looks the text up among the code ids; it is offered while debugging only, and a stored
// choice of it holds either way.
TEST_F(ZPCManGui, TheSearchByIdIsOfferedWhileDebugging)
{
    auto su = bvxtest::connectTestDb();
    const QString full = QString::fromStdString(bvxtest::scalar(su.get(), "select full_phone_code from phone_codes where phone_code_id = 4503"));
    const auto idsLike = [&su](const std::string &Pattern) {
        return QString::fromStdString(bvxtest::scalar(su.get(), "select coalesce(string_agg(full_phone_code, ' ' order by full_phone_code, "
                                                                "phone_code_id), '') from phone_codes where phone_code_id::text like '"
                                                                    + Pattern + "'"))
            .split(u' ', Qt::SkipEmptyParts);
    };
    const auto idRowHidden = [](TfrmZPCMan *W) {
        return qobject_cast<QListView *>(W->smiPCby->view())->isRowHidden(W->smiPCby->findData(4));
    };
    {
        std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
        ASSERT_GE(w->smiPCby->findData(4), 0);
        EXPECT_EQ(w->smiPCby->itemText(w->smiPCby->findData(4)), u"по ID"_qs);
        EXPECT_TRUE(idRowHidden(w.get())) << "not offered at debug level 0";
        w->chkParents->setChecked(false);
        w->chkChildren->setChecked(false);
        w->smiPCby->setCurrentIndex(w->smiPCby->findData(4));
        for (const auto &[text, found] : {std::pair{u"4503"_qs, QStringList{full}}, std::pair{u"4503\\"_qs, QStringList{full}},
                                          std::pair{u"450?\\"_qs, idsLike("450_")}, std::pair{u"моск"_qs, QStringList{}},
                                          std::pair{u"999999999"_qs, QStringList{}}}) {
            SCOPED_TRACE(text.toStdString());
            w->edSearch->setText(text);
            w->RefreshMaster();
            EXPECT_EQ(Column(w->tvMaster, 0), found);
        }
        w->show();
        w->hide();
    }
    {
        std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
        EXPECT_EQ(w->smiPCby->currentData().toInt(), 4) << "the stored choice selects the ids";
        EXPECT_EQ(w->smiPCby->currentText(), u"по ID"_qs);
    }
    // At debug level 1 the ids are offered.
    const QString ini = home.filePath("debug.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[debug]\ndebug=1\n");
    f.close();
    FreeGlobalConfig();
    RegisterStandardSections(CreateGlobalConfig(u"\\Software\\Korvald\\Brovix3\\bxTest"_qs), ini);
    ASSERT_TRUE(DM->DebugEnabled());
    std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_FALSE(idRowHidden(w.get()));
}

// The zones window's service class: the schemes offered are those of the class or of none, a
// scheme no longer offered gives way to the first one with its zones, the call types follow the
// class, and the choice comes back in either window.
TEST_F(ZPCManGui, TheServiceClassNarrowsTheSchemesOfTheZonesWindow)
{
    auto su = bvxtest::connectTestDb();
    bvxtest::exec(su.get(), "insert into zone_groups (zone_group_id, name, service_class) values (9721, 'Схема интернета (тест)', 'I');"
                            "insert into zones (zone_id, zone_group_id, zone_name, service_class, call_type) values"
                            " (9722, 9721, 'Трафик (тест)', 'I', 'N')");
    const auto expected = [&su](const char *AClass) {
        return QString::fromStdString(bvxtest::scalar(su.get(), std::string("select string_agg(name, '|' order by name, zone_group_id) "
                                                                            "from zone_groups where service_class is null or "
                                                                            "service_class = '") + AClass + "'"))
            .split(u'|');
    };
    const auto schemes = [](TfrmZPCMan *W) {
        QStringList out;
        for (int i = 0; i < W->cmbZoneGroup->count(); ++i)
            out << W->cmbZoneGroup->itemText(i);
        return out;
    };
    const auto callTypes = [](TfrmZPCMan *W) {
        QStringList out;
        for (QAction *a : W->btnCodeCallTypes->menu()->actions())
            out << a->text();
        return out;
    };
    {
        std::unique_ptr<TfrmZPCMan> w(Zones());
        ASSERT_TRUE(w->cmbServiceClass->isVisibleTo(w.get()));
        EXPECT_EQ(w->ServiceClassChosen(), u"T"_qs);
        EXPECT_EQ(schemes(w.get()), expected("T"));
        EXPECT_FALSE(schemes(w.get()).contains(u"Схема интернета (тест)"_qs));
        EXPECT_EQ(w->cmbZoneGroup->currentData().toLongLong(), 4201);
        w->cmbServiceClass->setCurrentIndex(w->cmbServiceClass->findData(u"I"_qs));
        EXPECT_EQ(schemes(w.get()), expected("I"));
        EXPECT_FALSE(schemes(w.get()).contains(u"Москва и область"_qs)) << "a telephony scheme is not offered for the Internet";
        EXPECT_EQ(w->cmbZoneGroup->currentIndex(), 0) << "the scheme no longer offered gives way to the first one";
        const std::string zones = bvxtest::scalar(
            su.get(), "select count(*) from zones where zone_group_id = " + std::to_string(w->cmbZoneGroup->currentData().toLongLong()));
        EXPECT_EQ(std::to_string(Column(w->tvMaster, 0).size()), zones);
        EXPECT_EQ(callTypes(w.get()), (QStringList{u"< не задан >"_qs, u"Трафик"_qs}));
        w->cmbZoneGroup->setCurrentIndex(w->cmbZoneGroup->findData(qint64(9721)));
        EXPECT_EQ(Column(w->tvMaster, 0), QStringList{u"Трафик (тест)"_qs});
        w->show();
        bvxtest::SaveShot(w.get(), u"zones_manager_class"_qs);
        w->hide();
    }
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmZones, CurrentDBConnection()));
    EXPECT_EQ(again->ServiceClassChosen(), u"I"_qs);
    EXPECT_EQ(schemes(again.get()), expected("I"));
    EXPECT_EQ(again->cmbZoneGroup->currentData().toLongLong(), 9721);
    std::unique_ptr<TfrmZPCMan> codes(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_EQ(codes->ServiceClassChosen(), u"I"_qs) << "the class is common to both windows";
}
