// The code selector's upkeep over a small tree of its own: duplicated codes drawn red while the
// check is on, codes not valid on the work date grey, the parent's part of a code underlined,
// the parent's code removed from the start of its sub-codes (once), and the card opened to edit
// or only to view a code. A shot of the selector with its upkeep bar.
#include "zones/zone_cards.h"
#include "zones/zpc_man.h"

#include "client_objects_dm.h"

#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

class SelectorUpkeepGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        // 9 with 9495 (full code 99495, the parent's code written twice), 812 and 99 under it; a
        // root 99495 duplicates the first, a root 9495 is what it becomes; 812 ended long ago
        // and 99 starts in 2030.
        bvxtest::exec(bvxtest::connectTestDb().get(),
                      "insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, full_phone_code, "
                      "phone_code_name, phone_code_group_id, service_class, begin_dt, end_dt) values "
                      "(45401, null, '9', '9', 'Девять', 4501, 'T', null, null), "
                      "(45402, 45401, '9495', null, 'Девять-Москва', 4501, 'T', null, null), "
                      "(45403, 45401, '812', null, 'Девять-Питер', 4501, 'T', null, '2020-01-01'), "
                      "(45404, null, '99495', '99495', 'Дубль', 4501, 'T', null, null), "
                      "(45405, 45401, '99', null, 'Будущий', 4501, 'T', '2030-01-01', null), "
                      "(45406, null, '9495', '9495', 'Москва через девять', 4501, 'T', null, null)");
    }
    void TearDown() override
    {
        auto c = bvxtest::connectTestDb();
        bvxtest::exec(c.get(), "delete from zones_phone_codes where phone_code_id between 45401 and 45499");
        bvxtest::exec(c.get(), "delete from phone_codes where phone_code_id between 45401 and 45499");
        objtest::StopDM();
    }
    QTemporaryDir home;
};

QTreeWidgetItem *Row(QTreeWidget *T, qint64 Id)
{
    for (QTreeWidgetItemIterator it(T); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == Id)
            return *it;
    return nullptr;
}

} // namespace

TEST(ParentCodeSpans, TheParentsPartAtTheStartAndAfterARangesDash)
{
    struct Case
    {
        const char *Full, *Parent;
        QList<int> Spans;
    };
    const Case cases[] = {
        {"7495", "7", {0}},
        {"7495-7499", "7", {0, 5}},
        {"7495-8499", "7", {0}},
        {"812", "7", {}},
        {"7495", "", {}},
        {"7-", "7", {0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParentCodeSpans(QString::fromLatin1(c.Full), QString::fromLatin1(c.Parent)), c.Spans) << c.Full;
}

TEST_F(SelectorUpkeepGui, DuplicatesAreRedWhileTheCheckIsOnAndOldOrFutureCodesGrey)
{
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetSearchText(u"9*"_qs);
    d.Search();
    ASSERT_TRUE(Row(d.tvCodes, 45402));
    EXPECT_FALSE(d.MarkedDuplicate(45402)) << "the check is off";
    d.acCheckDuplicate->setChecked(true);
    EXPECT_TRUE(d.MarkedDuplicate(45402));
    EXPECT_TRUE(d.MarkedDuplicate(45404));
    EXPECT_FALSE(d.MarkedDuplicate(45401));
    // Found again: marked again after the search.
    d.Search();
    EXPECT_TRUE(d.MarkedDuplicate(45404));
    d.acCheckDuplicate->setChecked(false);
    EXPECT_FALSE(d.MarkedDuplicate(45404)) << "cleared at once";
    EXPECT_TRUE(d.MarkedNotValid(45403)) << "ended before the work date";
    EXPECT_TRUE(d.MarkedNotValid(45405)) << "starts after it";
    EXPECT_FALSE(d.MarkedNotValid(45402));
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(SelectorUpkeepGui, TheParentsCodeLeavesTheStartOfItsSubCodesOnce)
{
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetSearchText(u"9\\"_qs);
    d.Search();
    ASSERT_TRUE(d.GoToCode(45401));
    QStringList questions;
    d.OnConfirm = [&](const QString &Q) {
        questions << Q;
        return true;
    };
    d.OnDialog = [](QDialog *) {
        ADD_FAILURE() << "no call of these codes: nothing to re-rate";
        return false;
    };
    d.OnError = [](const QString &M) { ADD_FAILURE() << M.toStdString(); };
    EXPECT_TRUE(d.acDelDups->isEnabled());
    d.DelDups();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions.value(0),
              u"Будут удалены все вхождения данного кода направления во всех дочерних. \nПродолжить?"_qs);
    EXPECT_EQ(questions.value(1),
              u"Изменённые коды направлений дублируют другие коды (1). Сохранить изменения?"_qs)
        << "9495 under 9 is now 9495 beside the root 9495";
    EXPECT_EQ(Q("select string_agg(phone_code, ',' order by phone_code_id) from phone_codes "
                "where phone_code_id in (45401, 45402, 45403, 45405)"),
              "9,495,812,9")
        << "9495 and 99 lose the 9; 812 has none";
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(Q("select full_phone_code from phone_codes where phone_code_id = 45402"), "9495");
    // A second run finds nothing and changes nothing: a sub-code that is the parent's code
    // itself keeps it, it would have none left.
    d.DelDups();
    EXPECT_EQ(Q("select string_agg(phone_code, ',' order by phone_code_id) from phone_codes "
                "where phone_code_id in (45401, 45402, 45403, 45405)"),
              "9,495,812,9");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(SelectorUpkeepGui, TheCardOpensToEditOrOnlyToView)
{
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetSearchText(u"99495\\"_qs);
    d.Search();
    ASSERT_TRUE(d.GoToCode(45402));
    std::vector<std::pair<qint64, bool>> seen;
    d.OnDialog = [&](QDialog *D) {
        auto *card = qobject_cast<TfrmPhoneCode *>(D);
        EXPECT_TRUE(card);
        if (card)
            seen.emplace_back(card->Card().Id, card->btnOk->isHidden());
        return false;
    };
    d.EditCode();
    d.ViewCode();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(qint64(45402), false));
    EXPECT_EQ(seen[1], std::make_pair(qint64(45402), true)) << "viewing has no OK";
    // Read-only, the upkeep is gone; viewing stays.
    d.SetReadOnly(true);
    EXPECT_FALSE(d.acEdit->isEnabled());
    EXPECT_FALSE(d.acDelete->isVisible());
    EXPECT_TRUE(d.acView->isEnabled());
}

TEST_F(SelectorUpkeepGui, SelectorUpkeepShot)
{
    // The current code falls into Москва of the demo scheme.
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into zones_phone_codes (phone_code_id, zone_id, begin_dt) values (45402, 4502, '2026-01-01')");
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetSearchText(u"9*"_qs);
    d.acCheckDuplicate->setChecked(true);
    d.Search();
    d.GoToCode(45402);
    d.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&d, u"zones_code_selector_upkeep"_qs);
    d.hide();
}

// A new root code takes the call type and zone scheme chosen alone in the drop-downs; with more
// than one call type chosen it takes the current code's, and with more than one scheme none.
TEST_F(SelectorUpkeepGui, ANewRootCodeTakesTheCallTypeAndSchemeChosenAlone)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "update phone_codes set call_type = 'L' where phone_code_id = 45402; "
                  "insert into parameter_types (param_code, param_category_id, name) select 'use_zone_groups_for_ph_codes', "
                  "param_category_id, 'x' from parameter_categories where code = 'SYSTEM' on conflict do nothing; "
                  "delete from global_params where param_code = 'use_zone_groups_for_ph_codes'; "
                  "insert into global_params (param_code, value) values ('use_zone_groups_for_ph_codes', '1')");
    TfrmCodeSelector d(CurrentDBConnection());
    const auto item = [](QListWidget *L, const QString &Text) -> QListWidgetItem * {
        for (int i = 0; i < L->count(); ++i)
            if (L->item(i)->text() == Text)
                return L->item(i);
        return nullptr;
    };
    const auto check = [&](QListWidget *L, const QStringList &Texts) {
        for (int i = 0; i < L->count(); ++i)
            L->item(i)->setCheckState(Texts.contains(L->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    };
    ASSERT_TRUE(item(d.lstCallTypes, u"Междугородные"_qs));
    ASSERT_TRUE(item(d.lstZoneGroups, u"Москва и область"_qs));
    struct Seen
    {
        QString callType, scheme, name;
        qint64 parent = -1;
    } seen;
    d.OnDialog = [&](QDialog *D) {
        if (auto *card = qobject_cast<TfrmPhoneCode *>(D))
            seen = {card->cmbCallType->currentData().toString(), card->cmbZoneGroup->currentData().toString(),
                    card->edName->text(), card->Card().ParentId};
        return false;
    };
    check(d.lstCallTypes, {u"Междугородные"_qs});
    check(d.lstZoneGroups, {u"Москва и область"_qs});
    d.NewRootCode();
    EXPECT_EQ(seen.callType, u"M"_qs);
    EXPECT_EQ(seen.scheme, u"4201"_qs);
    EXPECT_EQ(seen.parent, 0);
    EXPECT_TRUE(seen.name.isEmpty());
    // Two call types: the current code's; two schemes: none.
    check(d.lstCallTypes, {});
    check(d.lstZoneGroups, {});
    d.SetSearchText(u"9*"_qs);
    d.Search();
    ASSERT_TRUE(d.GoToCode(45402));
    check(d.lstCallTypes, {u"Междугородные"_qs, u"Международные"_qs});
    check(d.lstZoneGroups, {u"Москва и область"_qs, u"Агентская схема"_qs});
    d.NewRootCode();
    EXPECT_EQ(seen.callType, u"L"_qs);
    EXPECT_EQ(seen.scheme, QString());
    // Nothing chosen and no current code's type: nothing is preset.
    bvxtest::exec(bvxtest::connectTestDb().get(), "update phone_codes set call_type = null where phone_code_id = 45402");
    check(d.lstCallTypes, {});
    check(d.lstZoneGroups, {});
    d.NewRootCode();
    EXPECT_EQ(seen.callType, QString());
    EXPECT_EQ(seen.scheme, QString());
}
