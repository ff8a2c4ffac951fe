// The tariff package manager over the demo packages: packages found by name and listed under
// their package groups, a package copied and the copy edited in its card, the delete refused
// for a package in use (its users shown) and done for one that nobody uses, and the chooser
// that lets through only what its mode allows.
#include "packages/tar_pack_man.h"
#include "tariffs/data/plan_link_routines.h"

#include "references/reference_frame.h"

#include "containers/data_container.h"
#include "parameters/classifiers.h"
#include "parameters/custom_params.h"
#include "parameters/entity_params.h"

#include "base/global_config.h"
#include "session/global_params.h"

#include "client_search_fixture.h"
#include "operator_dm.h"

#include "shots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Each test drives a manager or card through the application's own connection, DM->DBConnection(),
// and checks the outcome through db, a second connection. What q() reads is therefore what was
// really committed, and a save that is still open or rolled back shows the old values. Rows are
// addressed by fixed demo ids, so the tests depend on those packages and on their names.
class TarPackScreens : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        // The test's login works as an administrator, who may write packages.
        db = bvxtest::connectTestDb();
        bvxtest::ActAsAdministrator(db.get());
        // The role is set first, so whatever the base set-up does with the login happens when it
        // is already an administrator.
        DemoDatabaseTest::SetUp();
    }
    void TearDown() override
    {
        // The fixture's own connection is closed before the base class takes down its part, the
        // reverse of SetUp.
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Walks the whole tree, nested rows included, and returns the first item whose id, kept in
    // column 0 under Qt::UserRole + 1, equals Id, or null. An item without that data reads as 0,
    // so Id must be a real non-zero id. Because it stops at the first match it cannot reveal
    // duplicates.
    static QTreeWidgetItem *Row(QTreeWidget *T, qint64 Id)
    {
        for (QTreeWidgetItemIterator it(T); *it; ++it)
            if ((*it)->data(0, Qt::UserRole + 1).toLongLong() == Id)
                return *it;
        return nullptr;
    }
    // Makes the package both the current and the only selected row, so that code reading either
    // one acts on it. The ASSERT leaves only this helper: after a missing row the calling test
    // goes on with the former current row.
    static void Focus(TframeTarPackMan &M, qint64 Id)
    {
        QTreeWidgetItem *r = Row(M.List(), Id);
        ASSERT_TRUE(r) << Id;
        M.List()->clearSelection();
        M.List()->setCurrentItem(r);
        r->setSelected(true);
    }
    // Returns the single value of a query as text, which is why counts are compared with strings
    // such as "2".
    std::string q(const std::string &Sql) { return bvxtest::scalar(db.get(), Sql); }
    bvxtest::PGconnPtr db;
};

TEST_F(TarPackScreens, TarPackManagerShot)
{
    TframeTarPackMan man;
    man.Init();
    man.Open();
    man.show();
    QApplication::processEvents();
    // Packages under the tree of their groups.
    QTreeWidgetItem *std = Row(man.List(), 7303);
    // Package 7303 must sit two levels deep, its group inside another group. Each parent is
    // asserted before it is dereferenced.
    ASSERT_TRUE(std);
    ASSERT_TRUE(std->parent());
    EXPECT_EQ(std->parent()->text(0), QStringLiteral("Телефония"));
    ASSERT_TRUE(std->parent()->parent());
    EXPECT_EQ(std->parent()->parent()->text(0), QStringLiteral("Частные клиенты"));
    EXPECT_FALSE(Row(man.List(), 4201)->parent()) << "a package without group at the top";

    // Without the automatic refresh a filter waits for "Найти".
    man.AutoRefreshAction()->setChecked(false);
    man.UnionsAction()->setChecked(true);
    EXPECT_TRUE(Row(man.List(), 7303)) << "not reloaded yet";
    // The check was set before this call and the list still held 7303. Only now does the filter
    // apply: the combined package 7301 stays and 7303 goes.
    man.Find();
    EXPECT_FALSE(Row(man.List(), 7303));
    EXPECT_TRUE(Row(man.List(), 7301));
    man.UnionsAction()->setChecked(false);
    // Index 0 of this combo means all groups and index 1 the packages that have none. So 4201,
    // which stood at the top of the tree, is found and 7303 is not.
    man.GroupCombo()->setCurrentIndex(1); // "< группа не задана >"
    man.Find();
    EXPECT_FALSE(Row(man.List(), 7303));
    EXPECT_TRUE(Row(man.List(), 4201));
    man.GroupCombo()->setCurrentIndex(0);
    // The pattern is in lower case and ends in a star, yet it must find "Телефония Стандарт 2027":
    // case is ignored and the star stands for the rest of the name.
    man.NameCombo()->setEditText(QStringLiteral("телефония*"));
    man.Find();
    EXPECT_TRUE(Row(man.List(), 7303));
    EXPECT_TRUE(Row(man.List(), 7302));
    EXPECT_FALSE(Row(man.List(), 7304));
    EXPECT_EQ(man.NameCombo()->itemText(0), QStringLiteral("телефония*")) << "the text goes into the history";

    Focus(man, 7303);
    // Page 0 holds the details of the current package and page 1 its users, as the deletion test
    // shows.
    man.ShowDetail(0);
    EXPECT_EQ(man.Details()->topLevelItemCount(), 2) << "the details of the package";
    EXPECT_FALSE(DM->DBConnection()->InTransaction()) << "reading holds no transaction";
    man.NameCombo()->setEditText(QString());
    man.AutoRefreshAction()->setChecked(true);
    // The row is looked up again by its id and not kept as a pointer, because a reload can replace
    // the tree items.
    Focus(man, 7303);
    man.resize(1180, 520);
    bvxtest::SaveShot(&man, QStringLiteral("clients_tar_pack_man"));
}

// A slot naming one plan shows that plan's remark; a slot of a whole group has none.
TEST_F(TarPackScreens, ADetailShowsTheRemarkOfItsPlan)
{
    // Points slot 7302 at the single plan 4702 before the manager reads anything. Slot 7301 keeps
    // its whole group and serves as the counter-example.
    bvxtest::exec(db.get(), "update tariff_package_details set table_id = 8001, subtable_id = 4702 "
                            "where tariff_package_detail_id = 7302");
    TframeTarPackMan man;
    man.Init();
    man.Find();
    Focus(man, 7303);
    man.ShowDetail(0);
    QTreeWidget *dets = man.Details();
    // The remark is expected in the last column. The header check below guards that position, so a
    // column added after it fails there and not with a puzzling empty text.
    const int col = dets->columnCount() - 1;
    EXPECT_EQ(dets->headerItem()->text(col), QStringLiteral("Примечание к плану"));
    ASSERT_TRUE(Row(dets, 7302));
    EXPECT_EQ(Row(dets, 7302)->text(col), QStringLiteral("Ночью дешевле"));
    ASSERT_TRUE(Row(dets, 7301));
    EXPECT_EQ(Row(dets, 7301)->text(col), QString());
}

// A filter's go-to button opens the reference of its combo's kind on the chosen record, once.
TEST_F(TarPackScreens, AFiltersGoToOpensItsReferenceOnTheChosenRecord)
{
    // The scheme filter is offered where codes belong to schemes.
    bvxtest::exec(db.get(), "insert into parameter_types (param_code, param_category_id, name) select "
                            "'use_zone_groups_for_ph_codes', param_category_id, 'x' from parameter_categories "
                            "where code = 'SYSTEM' on conflict do nothing; "
                            "delete from global_params where param_code = 'use_zone_groups_for_ph_codes'; "
                            "insert into global_params (param_code, value) values ('use_zone_groups_for_ph_codes', '1')");
    // Global parameters are cached. Without this reset before Init the manager could still decide
    // on the scheme filter by the old value.
    TbvxGlobalParams::Reset();
    TframeTarPackMan man;
    man.Init();
    struct Case
    {
        // One row for each filter: its combo, the container that the opened reference must show,
        // and the key field that must match the chosen value.
        QComboBox *combo;
        const char *container, *key;
    } cases[] = {{man.ZoneGroupCombo(), "zone_groups", "zone_group_id"},
                 {man.GroupCombo(), "tariff_package_groups", "tariff_package_group_id"},
                 {man.TypeCombo(), "tariff_package_types", "tariff_package_type_id"}};
    for (const Case &k : cases) {
        // The first two entries are not records: 0 means all and 1 means not set. Index 2 is the
        // first real value, so a combo needs at least three entries to have something to go to.
        if (k.combo->count() < 3)
            continue; // the demo holds no value of this kind
        k.combo->setCurrentIndex(2);
        const qint64 chosen = k.combo->currentData().toLongLong();
        // The button is found by its object name, the combo's name followed by "GoTo". Renaming
        // either one breaks this lookup.
        auto *go = man.findChild<QToolButton *>(k.combo->objectName() + QStringLiteral("GoTo"));
        ASSERT_TRUE(go) << k.container;
        ASSERT_TRUE(go->isEnabled()) << k.container;
        // Two clicks on purpose: the second must reuse the open window, which the count of exactly
        // one checks below.
        go->click();
        go->click();
        int windows = 0;
        // Looks through all top-level windows for visible forms whose frame is a reference over
        // the expected container. Other windows of the application are passed over by the casts
        // and by the name.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TswDataForm *>(w); f && f->isVisible())
                if (auto *frame = qobject_cast<TframeReference *>(f->Frame());
                    frame && frame->Container()->Name() == QLatin1String(k.container)) {
                    ++windows;
                    TbuRecord r = frame->CurrentRecord();
                    ASSERT_TRUE(r) << k.container;
                    EXPECT_EQ(frame->Container()->FieldByName(QString::fromLatin1(k.key))->GetAsInt64(r), chosen)
                        << k.container;
                    // Closed at once, so that the window is no longer visible when the next case
                    // counts.
                    f->close();
                }
        EXPECT_EQ(windows, 1) << k.container;
    }
    // The loop skips kinds without values, so this makes sure that at least the group case was
    // really exercised.
    EXPECT_GE(man.GroupCombo()->count(), 3) << "the demo has package groups to go to";
    // The row goes first and the cache after it, otherwise later tests would still read the
    // setting as on.
    bvxtest::exec(db.get(), "delete from global_params where param_code = 'use_zone_groups_for_ph_codes'");
    TbvxGlobalParams::Reset();
}

TEST_F(TarPackScreens, TarPackCardShot)
{
    TframeTarPackMan man;
    man.Init();
    man.Open();
    Focus(man, 7303);
    // A copy: the card proposes the copy name; the copy takes the details along.
    man.NewAsCopy([](QDialog *D) {
        // The callback gets the card before its event loop runs. The zero timer puts the steps off
        // until the card is open, and D as the context drops them if the card is destroyed
        // earlier. NewAsCopy returns after the card has closed, so the checks below see the
        // finished result.
        QTimer::singleShot(0, D, [D] {
            auto *card = static_cast<TfrmTarPack *>(D);
            EXPECT_EQ(card->NameEdit()->text(), QStringLiteral("Телефония Стандарт 2027 (копия)"));
            EXPECT_EQ(card->windowTitle(), QStringLiteral("Тарификационный пакет (создать как копию)"));
            EXPECT_FALSE(card->OptionBox()->isEnabled()) << "a copy keeps the kind of its source";
            card->RemarkEdit()->setPlainText(QStringLiteral("Для проверки"));
            card->accept();
        });
    });
    const std::string copy = q("select tariff_package_id from tariff_packages where name = 'Телефония Стандарт 2027 (копия)'");
    // The source showed two details in the manager, and the copy must have as many of its own.
    EXPECT_EQ(q("select count(*) from tariff_package_details where tariff_package_id = " + copy), "2");
    EXPECT_EQ(man.TarPackId(), std::stoll(copy)) << "the list stands on the copy";

    // The copy edited: a weighted type with a duration but no unit stays open with the message.
    man.EditPack([](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *card = static_cast<TfrmTarPack *>(D);
            EXPECT_TRUE(card->OptionBox()->isEnabled()) << "a package nobody links may change its kind";
            card->NameEdit()->setText(QStringLiteral("Телефония Плюс"));
            card->TypeCombo()->setCurrentIndex(card->TypeCombo()->findText(QStringLiteral("Дополнительный")));
            card->DurationEdit()->setText(QStringLiteral("3"));
            // The first accept must fail: a duration of 3 is given without a unit. The card has to
            // stay visible and name the missing field in its error label.
            card->accept();
            EXPECT_TRUE(card->isVisible());
            EXPECT_TRUE(card->ErrorLabel()->text().contains(QStringLiteral("Ед. измерения длительности")))
                << card->ErrorLabel()->text().toStdString();
            card->DurationUnitCombo()->setCurrentIndex(card->DurationUnitCombo()->findText(QStringLiteral("месяц")));
            card->StartRoundCombo()->setCurrentIndex(card->StartRoundCombo()->findText(QStringLiteral("день")));
            // Clears the message of the refused attempt so that it does not appear in the
            // screenshot.
            card->ErrorLabel()->clear();
            card->show();
            bvxtest::SaveShot(card, QStringLiteral("clients_tar_pack_card"));
            // With the unit filled in the same card is accepted again, and this time it saves and
            // closes.
            card->accept();
        });
    });
    // The combos show words but codes are stored: duration 3 with "месяц" gives 3MM and the
    // rounding "день" gives DD, so the joined text is "Телефония Плюс/3MM/DD".
    EXPECT_EQ(q("select name || '/' || duration || duration_period || '/' || start_round_period from tariff_packages "
                "where tariff_package_id = " + copy),
              "Телефония Плюс/3MM/DD");

    // A member of a combined package keeps its kind: the card shows the flags read-only.
    Focus(man, 7304);
    man.EditPack([](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *card = static_cast<TfrmTarPack *>(D);
            EXPECT_FALSE(card->OptionBox()->isEnabled());
            EXPECT_FALSE(card->UnionBox()->isEnabled());
            // Rejected, so package 7304 is left as it was.
            card->reject();
        });
    });
}

// The card's classifiers are checked before anything is written and go in the package's commit.
TEST_F(TarPackScreens, TheCardSavesItsClassifiersInThePackagesCommit)
{
    bvxtest::exec(db.get(),
                  "insert into classifiers (classifier_id, parent_classifier_id, name, position, disjoint_childs, required, exclude_entities) values"
                  " (9928801, null, 'Сегмент пакета', 1, 1, 1, null), (9928802, 9928801, 'Массовый', 1, 1, 0, null)");
    // The classifiers are held in a cached container. It must be dropped after the direct insert,
    // or the card would not know the new group.
    ParamsContainer(QStringLiteral("classifiers"))->Invalidate();
    TframeTarPackMan man;
    man.Init();
    man.Open();
    Focus(man, 7303);
    // Proves that the card was opened at all. Without it a manager that never called the callback
    // would pass, since the checks inside would not run.
    bool shown = false;
    man.EditPack([&](QDialog *D) {
        // D is captured by value because the callback's parameter is gone when the timer fires.
        // The other captures may be references, since EditPack does not return before the card
        // closes and the test's locals live until then.
        QTimer::singleShot(0, D, [&, D] {
            auto *card = static_cast<TfrmTarPack *>(D);
            shown = true;
            ASSERT_NE(card->Classifier(), nullptr);
            EXPECT_TRUE(card->Pages()->isTabVisible(card->Pages()->indexOf(card->ClassifierPage())));
            card->NameEdit()->setText(QStringLiteral("Телефония Стандарт 2027 М"));
            // The required group has no value: nothing is written and the card stays open.
            card->accept();
            EXPECT_TRUE(card->isVisible());
            EXPECT_FALSE(card->ErrorLabel()->text().isEmpty());
            // Read over the second connection: the new name typed into the card must not have
            // reached the table, although only the classifier was at fault.
            EXPECT_EQ(q("select name from tariff_packages where tariff_package_id = 7303"), "Телефония Стандарт 2027");
            // Choosing the child 9928802 gives the required group 9928801 its value, so the next
            // accept can pass.
            card->Classifier()->Frame()->CheckClassifier(9928802);
            card->accept();
            // If the second accept is refused too, the card is closed here. An open card would
            // keep EditPack from returning and the test would hang instead of failing.
            if (card->isVisible())
                card->reject();
        });
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(q("select name from tariff_packages where tariff_package_id = 7303"), "Телефония Стандарт 2027 М");
    // The ids are joined into one text, so the comparison also fails if a second classifier was
    // stored.
    EXPECT_EQ(q("select string_agg(classifier_id::text, ',') from tariff_package_classifiers where tariff_package_id = 7303"),
              "9928802");
    // The package's link goes before the classifiers it refers to. The name is put back because
    // other tests look for "Телефония Стандарт 2027".
    bvxtest::exec(db.get(), "delete from tariff_package_classifiers where tariff_package_id = 7303;"
                            "update tariff_packages set name = 'Телефония Стандарт 2027' where tariff_package_id = 7303;"
                            "delete from classifiers where classifier_id in (9928802, 9928801)");
    ParamsContainer(QStringLiteral("classifiers"))->Invalidate();
}

// The card's custom parameters go in the package's commit: a value saved with the package, a
// failing write taking the package's own change back with it (the card stays open), and a copy
// taking its source's values along.
TEST_F(TarPackScreens, TheCardSavesItsParametersInThePackagesCommit)
{
    // Builds the whole chain that a package parameter needs: category type, its table, a category
    // and one parameter. The check constraint refuses the value "сбой" in the database itself,
    // which gives a write that fails in the middle of a save and not in the card's own checks.
    bvxtest::exec(db.get(), R"(
insert into category_types (category_type, name) values ('Q', 'Параметры тарифных пакетов') on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('Q', 'tariff_package_params') on conflict do nothing;
insert into parameter_categories (category_type, name, code) values ('Q', 'Пакет', 'TEST_TP');
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select 'TP_SALES_NOTE', c.param_category_id, 'Примечание для продаж', 'C', 1 from parameter_categories c where c.code = 'TEST_TP';
alter table tariff_package_params add constraint tariff_package_params_test_refusal check (value <> 'сбой');
)");
    // All three were changed behind the application's back, so their cached contents must be read
    // again before the card builds its parameters.
    for (const char *c : {"category_type_tables", "parameter_categories", "parameter_types"})
        ParamsContainer(QString::fromLatin1(c))->Invalidate();
    // Gives the stored values of the test parameter for a package. string_agg over no rows is
    // null, and coalesce turns that into "-", so a missing value can be told from an empty one.
    const auto stored = [this](const std::string &Id) {
        return q("select coalesce(string_agg(value, ','), '-') from tariff_package_params "
                 "where param_code = 'TP_SALES_NOTE' and tariff_package_id = " + Id);
    };
    TframeTarPackMan man;
    man.Init();
    man.Open();
    Focus(man, 7303);
    bool shown = false;
    man.EditPack([&](QDialog *D) {
        QTimer::singleShot(0, D, [&, D] {
            auto *card = static_cast<TfrmTarPack *>(D);
            shown = true;
            ASSERT_NE(card->EntityParams(), nullptr);
            EXPECT_TRUE(card->Pages()->isTabVisible(card->Pages()->indexOf(card->ParamsPage())));
            // A refused value: nothing of the package is written and the card stays open.
            card->NameEdit()->setText(QStringLiteral("Телефония Стандарт 2027 П"));
            // The card takes the value without complaint. The refusal comes only when the database
            // checks the constraint during accept.
            EXPECT_TRUE(card->EntityParams()->SetParamValue(QStringLiteral("TP_SALES_NOTE"), QStringLiteral("сбой")));
            card->accept();
            EXPECT_TRUE(card->isVisible());
            EXPECT_FALSE(card->ErrorLabel()->text().isEmpty());
            EXPECT_FALSE(DM->DBConnection()->InTransaction()) << "the failed save is rolled back";
            // The changed name belongs to the same save as the refused parameter, so it must have
            // been taken back with it.
            EXPECT_EQ(q("select name from tariff_packages where tariff_package_id = 7303"), "Телефония Стандарт 2027")
                << card->ErrorLabel()->text().toStdString();
            EXPECT_EQ(stored("7303"), "-");
            // The same card is used for the retry: a failed save must leave it able to save again
            // with a valid value.
            EXPECT_TRUE(card->EntityParams()->SetParamValue(QStringLiteral("TP_SALES_NOTE"), QStringLiteral("Для юрлиц")));
            card->accept();
            // Reports the card's own message and closes it, so that a failure here ends the test
            // instead of leaving the card open.
            if (card->isVisible()) {
                ADD_FAILURE() << card->ErrorLabel()->text().toStdString();
                card->reject();
            }
        });
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(q("select name from tariff_packages where tariff_package_id = 7303"), "Телефония Стандарт 2027 П");
    EXPECT_EQ(stored("7303"), "Для юрлиц");

    // A copy shows its source's value and classifier and saves them for itself.
    bvxtest::exec(db.get(),
                  "insert into classifiers (classifier_id, parent_classifier_id, name, position, disjoint_childs, required, exclude_entities) values"
                  " (9928811, null, 'Канал продаж', 1, 1, 0, null), (9928812, 9928811, 'Офис', 1, 1, 0, null);"
                  "insert into tariff_package_classifiers (tariff_package_id, classifier_id) values (7303, 9928812)");
    // The second group was added after the first card had been used, so the cached classifiers
    // have to be dropped once more.
    ParamsContainer(QStringLiteral("classifiers"))->Invalidate();
    // The counterpart of stored() for classifiers, with "-" again standing for none.
    const auto classified = [this](const std::string &Id) {
        return q("select coalesce(string_agg(classifier_id::text, ','), '-') from tariff_package_classifiers "
                 "where tariff_package_id = " + Id);
    };
    Focus(man, 7303);
    man.NewAsCopy([](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *card = static_cast<TfrmTarPack *>(D);
            QString before, now;
            ASSERT_NE(card->EntityParams(), nullptr);
            // Returns two values for the parameter. Only the current one is checked, since that is
            // what the card will save for the copy.
            card->EntityParams()->GetParamValue(QStringLiteral("TP_SALES_NOTE"), before, now);
            EXPECT_EQ(now, QStringLiteral("Для юрлиц"));
            card->accept();
        });
    });
    // The proposed name is built from the saved one: "Телефония Стандарт 2027 П" becomes
    // "Телефония Стандарт 2027 П (копия)".
    const std::string copy = q("select tariff_package_id from tariff_packages where name = 'Телефония Стандарт 2027 П (копия)'");
    // The id is pasted into the queries below, and an empty one would make them invalid SQL.
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(stored(copy), "Для юрлиц");
    EXPECT_EQ(classified(copy), "9928812");
    EXPECT_EQ(stored("7303"), "Для юрлиц") << "the source keeps its own";
    EXPECT_EQ(classified("7303"), "9928812") << "the source keeps its own";

    // Undoes the set-up from the dependent rows upwards: values before the parameter, the
    // parameter before its category, the category before its type. The constraint and the changed
    // name of 7303 are reset too, since other tests use the same table and package.
    bvxtest::exec(db.get(), "delete from tariff_package_details where tariff_package_id = " + copy + ";"
                            "delete from tariff_packages where tariff_package_id = " + copy + ";"
                            "delete from tariff_package_params where param_code = 'TP_SALES_NOTE';"
                            "delete from tariff_package_classifiers where classifier_id = 9928812;"
                            "delete from classifiers where classifier_id in (9928812, 9928811);"
                            "alter table tariff_package_params drop constraint tariff_package_params_test_refusal;"
                            "update tariff_packages set name = 'Телефония Стандарт 2027' where tariff_package_id = 7303;"
                            "delete from parameter_types where param_code = 'TP_SALES_NOTE';"
                            "delete from parameter_categories where code = 'TEST_TP';"
                            "delete from category_type_tables where category_type = 'Q';"
                            "delete from category_types where category_type = 'Q'");
    // The same containers as at the start, and the classifiers added since, must forget the
    // deleted rows.
    for (const char *c : {"category_type_tables", "parameter_categories", "parameter_types", "classifiers"})
        ParamsContainer(QString::fromLatin1(c))->Invalidate();
}

TEST_F(TarPackScreens, TarPackUsersShot)
{
    TframeTarPackMan man;
    QString error;
    // Stands in for the question box: it checks the beginning of the text and answers yes, so
    // DeletePack goes on without a modal window.
    man.Confirm = [](const QString &Text) {
        EXPECT_TRUE(Text.startsWith(QStringLiteral("Вы действительно хотите удалить пакет \""))) << Text.toStdString();
        return true;
    };
    // Collects the message instead of showing it. An empty string afterwards means that no error
    // was reported.
    man.ErrorBox = [&error](const QString &Text) { error = Text; };
    man.Init();
    man.Open();
    man.show();
    Focus(man, 7302);
    man.DeletePack();
    EXPECT_TRUE(error.startsWith(QStringLiteral("У этого пакета есть пользователи, удаление невозможно.\n"))) << error.toStdString();
    // The refused deletion itself switches to page 1, so the operator sees at once who holds the
    // package.
    EXPECT_EQ(man.CurrentDetail(), 1) << "the users are shown";
    EXPECT_EQ(q("select count(*) from tariff_packages where tariff_package_id = 7302"), "1");
    // Asserted and not just expected, because the next line takes the first item.
    ASSERT_EQ(man.Users()->topLevelItemCount(), 2);
    EXPECT_EQ(man.Users()->topLevelItem(0)->text(2).startsWith(QStringLiteral("Телефония ")), true);

    // The jump goes to the client, then to its service group.
    QList<TGoToRec> jumps;
    // Records the jumps in place of the application's navigation, so that both their number and
    // their order can be checked.
    man.OnGoTo = [&jumps](const TGoToRec &R) { jumps << R; };
    man.GoToUser();
    ASSERT_EQ(jumps.size(), 2);
    EXPECT_EQ(jumps[0].Obj, QStringLiteral("c"));
    EXPECT_EQ(jumps[1].Obj, QStringLiteral("sg"));
    QApplication::processEvents();
    bvxtest::SaveShot(&man, QStringLiteral("clients_tar_pack_users"));

    // A package that nobody uses goes.
    bvxtest::exec(db.get(), "insert into tariff_packages (tariff_package_id, name, tariff_package_group_id) "
                            "values (7399, 'Пробный', 7302)");
    // The package was inserted directly into the table, so the list has to search before Focus can
    // find its row.
    man.Find();
    // The refusal above left its text here, which would make the next check fail.
    error.clear();
    Focus(man, 7399);
    man.DeletePack();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(q("select count(*) from tariff_packages where tariff_package_id = 7399"), "0");
    // There is no Find after the deletion: DeletePack must bring the list up to date by itself.
    EXPECT_FALSE(Row(man.List(), 7399));
}

TEST_F(TarPackScreens, TheChooserLetsThroughWhatItsModeAllows)
{
    // AId is the package that a successor is sought for and ATarPackId the one chosen so far. The
    // record is declared before the manager that gets its address, so it outlives it.
    TSelTarPackRec rec;
    rec.AModeRec.Init();
    rec.AModeRec.AMode = stpmNextTarPack;
    rec.AModeRec.AId = 7303;
    rec.ATarPackId = 7304;
    TframeTarPackMan man;
    // Comes before Init and Open, since the start position and the preset group checked below
    // depend on the record.
    man.SetChooser(&rec);
    man.Init();
    man.Open();
    EXPECT_EQ(man.TarPackId(), 7304) << "opens on the current package";
    EXPECT_TRUE(man.CanChoice());
    EXPECT_EQ(man.GroupCombo()->currentText(), QStringLiteral("Частные клиенты / Интернет")) << "its group preset";
    ASSERT_TRUE(man.GroupCombo()->isEnabled()) << "and left free";
    // Back to all groups: 7303 lies under "Телефония" and would not be listed with the preset
    // "Интернет". Automatic refresh is on, so the list follows without Find.
    man.GroupCombo()->setCurrentIndex(0);
    Focus(man, 7303);
    EXPECT_FALSE(man.CanChoice()) << "not the package itself";
    Focus(man, 7305);
    EXPECT_FALSE(man.CanChoice()) << "no option";

    // The chooser dialog returns the current row on OK.
    TSelTarPackRec pick;
    pick.AModeRec.Init();
    pick.AModeRec.AMode = stpmTarOptForWire;
    // The timer must be set before SelectTarPackWithManager, which blocks until its dialog closes.
    // That call hands out no dialog, so the step finds it as the active modal window and the
    // manager as its child.
    QTimer::singleShot(0, [] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        auto *m = dlg->findChild<TframeTarPackMan *>();
        ASSERT_TRUE(m);
        QTreeWidgetItem *r = Row(m->List(), 4203);
        ASSERT_TRUE(r);
        m->List()->clearSelection();
        m->List()->setCurrentItem(r);
        r->setSelected(true);
        dlg->accept();
    });
    // True means that the dialog was accepted, and only then is the chosen id checked in the
    // record.
    ASSERT_TRUE(SelectTarPackWithManager(nullptr, pick));
    EXPECT_EQ(pick.ATarPackId, 4203);
}

TEST_F(TarPackScreens, TheFiltersAndHistoriesComeBackInTheNextSession)
{
    // Both outlive the first manager: the section name is needed to write settings directly, and
    // the width to compare with the next session.
    QString section;
    int left = 0;
    {
        TframeTarPackMan man;
        man.Init();
        man.Open();
        man.show();
        section = man.SectionName();
        // Without automatic refresh the filter changes below start no search of their own, so the
        // history grows only by the explicit calls of Find.
        man.AutoRefreshAction()->setChecked(false);
        man.GroupCombo()->setCurrentIndex(1); // "< группа не задана >": null, not "all"
        man.HideObsoleteAction()->setChecked(true);
        man.UnionsAction()->setChecked(true);
        // Writes 102 different texts, p0 to p101, two more than the 100 that are kept. The newest
        // stands first, so p101 must be on top in the next session.
        for (int i = 0; i < 102; ++i) {
            man.NameCombo()->setEditText(QStringLiteral("p%1").arg(i));
            man.Find();
        }
        man.NameCombo()->setEditText(QString());
        man.ServiceCombo()->setEditText(QStringLiteral("Интернет"));
        man.Find();
        man.Splitter()->setSizes({400, 700});
        QApplication::processEvents();
        // The splitter may adjust the requested sizes to the space it has, so the width really
        // reached is remembered and not the 400 asked for.
        left = man.Splitter()->sizes().value(0);
        ASSERT_LT(left, 500);
        // Ends the session properly before the next manager is created, as that one reads its
        // state from the configuration.
        man.Close();
        man.Done();
    }
    TframeTarPackMan man;
    man.Init();
    man.Open();
    man.show();
    QApplication::processEvents();
    EXPECT_EQ(man.GroupCombo()->currentIndex(), 1);
    // A valid but null value means packages without a group. An invalid one would mean no filter
    // by group, so both halves of the check are needed.
    EXPECT_TRUE(man.Filter().TarPackGroupId.isValid() && man.Filter().TarPackGroupId.isNull());
    EXPECT_EQ(man.ServiceClassCombo()->currentIndex(), 0);
    EXPECT_FALSE(man.AutoRefreshAction()->isChecked());
    EXPECT_TRUE(man.HideObsoleteAction()->isChecked());
    EXPECT_FALSE(man.UnionsAction()->isChecked()) << "the kind checks start unchecked";
    ASSERT_EQ(man.NameCombo()->count(), 100) << "the history is cut when saved";
    EXPECT_EQ(man.NameCombo()->itemText(0), QStringLiteral("p101"));
    EXPECT_EQ(man.ServiceCombo()->itemText(0), QStringLiteral("Интернет"));
    EXPECT_TRUE(man.NameCombo()->currentText().isEmpty()) << "the texts themselves start empty";
    EXPECT_EQ(man.Splitter()->sizes().value(0), left) << "the list keeps its width";
    // The list was loaded with the restored filter, not before it.
    EXPECT_TRUE(Row(man.List(), 4201));
    // The restored filter asks for packages without a group: 4201 has none and is listed, 7303 has
    // one and is not.
    EXPECT_FALSE(Row(man.List(), 7303));

    // Values as stored: a class by its code, a group that is gone (all again), a key missing.
    const QVariant cls = man.ServiceClassCombo()->itemData(2);
    ASSERT_TRUE(cls.isValid() && !cls.toString().isEmpty());
    man.Close();
    man.Done();
    // Written only after Close and Done, so that the ending session cannot overwrite these values
    // with its own.
    GlobalConfig()->WriteString(section, QStringLiteral("service_class"), cls.toString());
    GlobalConfig()->WriteString(section, QStringLiteral("tar_pack_group_id"), QStringLiteral("999999"));
    // The saved state was unchecked. With the key deleted the next session has to fall back to the
    // default, which is checked.
    GlobalConfig()->DeleteKey(section, QStringLiteral("acAutoRefresh"));
    TframeTarPackMan next;
    next.Init();
    next.Open();
    EXPECT_EQ(next.ServiceClassCombo()->currentData().toString(), cls.toString());
    EXPECT_EQ(next.GroupCombo()->currentIndex(), 0);
    EXPECT_TRUE(next.AutoRefreshAction()->isChecked()) << "checked by default";
}

// Unticked, a search replaces the list; with "Не очищать результат" it adds what it finds to the
// rows listed, each package once, and a package deleted meanwhile leaves the list.
TEST_F(TarPackScreens, WithTheKeepResultCheckASearchAddsToTheListWithoutDuplicates)
{
    TframeTarPackMan man;
    man.Init();
    man.Open();
    man.show();
    QApplication::processEvents();
    EXPECT_TRUE(man.NotClearResultAction()->isVisible());
    ASSERT_TRUE(Row(man.List(), 7303));
    // Counts the rows of one package and adds 1 for each match. Row() would not do here, as it
    // stops at the first one and would miss a duplicate.
    const auto rows = [&](qint64 AId) {
        int n = 0;
        for (QTreeWidgetItemIterator it(man.List()); *it; ++it)
            n += (*it)->data(0, Qt::UserRole + 1).toLongLong() == AId;
        return n;
    };
    // Automatic refresh is on in this test, so changing a filter searches at once and no Find is
    // needed.
    man.UnionsAction()->setChecked(true);
    EXPECT_FALSE(Row(man.List(), 7303)) << "unticked, the earlier rows are gone";
    ASSERT_TRUE(Row(man.List(), 7301));
    man.UnionsAction()->setChecked(false);
    ASSERT_TRUE(Row(man.List(), 7303));

    man.NotClearResultAction()->setChecked(true);
    // The search now finds only combined packages. 7303 is not among them and stays just because
    // earlier rows are kept.
    man.UnionsAction()->setChecked(true);
    EXPECT_EQ(rows(7303), 1) << "the earlier rows stay";
    EXPECT_EQ(rows(7301), 1);
    // The wider search finds both packages again while both are still listed, the case where a
    // duplicate could arise.
    man.UnionsAction()->setChecked(false);
    EXPECT_EQ(rows(7301), 1) << "found again, listed once";
    EXPECT_EQ(rows(7303), 1);

    // A package gone from the database leaves the kept rows at the next search.
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into tariff_packages (tariff_package_id, name, service_class) select 7399, 'Пакет на час', "
                  "service_class from tariff_packages where tariff_package_id = 7303");
    man.Find();
    ASSERT_EQ(rows(7399), 1);
    // The temporary connection lives until the end of this statement, so the pointer taken from it
    // is valid during the call.
    bvxtest::exec(bvxtest::connectTestDb().get(), "delete from tariff_packages where tariff_package_id = 7399");
    // Only the changed filter starts this search. The row of 7399 would be kept like that of 7303,
    // but its package no longer exists, so it has to go.
    man.UnionsAction()->setChecked(true);
    EXPECT_EQ(rows(7399), 0);
    EXPECT_EQ(rows(7301), 1);

    man.NotClearResultAction()->setChecked(false);
    man.Find();
    // The filter for combined packages is still on, so a list that is really replaced cannot
    // contain 7303.
    EXPECT_FALSE(Row(man.List(), 7303)) << "unticked again, a search replaces the list";
}

// The demo operator (not the test's own login) keeps the catalogue through the routines:
// a copy saved and deleted again, and the right that the server checks.
class TarPackAsOperator : public ::testing::Test
{
protected:
    // Builds the application's start by hand: private home, configuration, connection, dictionary,
    // then the login. The home must come first so that the configuration is kept in the temporary
    // directory.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        dm = std::make_unique<bvxtest::TOperatorDM<TDM>>();
        // The code under test reaches the connection through this global, so it is set before the
        // start-up steps run.
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        // These caches may hold values read under another login in earlier tests, so they are
        // dropped once the operator is connected.
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // A separate connection for the checks, so that they do not depend on what the operator
        // may read.
        su = bvxtest::connectTestDb();
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp has stopped it early, and then dm can still
        // be null.
        if (dm) {
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // Declared first and so destroyed last: the directory is removed only after the data module
    // and the connection are gone.
    QTemporaryDir home;
    std::unique_ptr<bvxtest::TOperatorDM<TDM>> dm;
    bvxtest::PGconnPtr su;
};

TEST_F(TarPackAsOperator, CopiesAndDeletesAPackageAndIsRefusedAPlanWithoutTheRight)
{
    TbuDBConnection *db = DM->DBConnection();
    TTarPack p;
    ASSERT_TRUE(TTarPackRoutines::Load(db, 4202, p));
    // An id of 0 makes Save create a new package instead of changing 4202. The third argument of
    // Save names the source whose details the copy takes along.
    p.Id = 0;
    p.Name = QStringLiteral("Интернет 100 — оператор");
    const qint64 id = TTarPackRoutines::Save(db, p, 4202);
    EXPECT_EQ(bvxtest::scalar(su.get(), "select count(*) from tariff_package_details where tariff_package_id = "
                                            + std::to_string(id)),
              "1");
    // The new package must belong to the login that saved it, the demo operator, and not to the
    // login that runs this query.
    EXPECT_EQ(bvxtest::scalar(su.get(), "select p.user_login from tariff_packages t join personal p "
                                        "on p.personal_id = t.owner where t.tariff_package_id = " + std::to_string(id)),
              "IVANOV");
    // The copy has a detail row but no users, so the deletion has to succeed.
    TTarPackRoutines::Delete(db, id);
    EXPECT_EQ(bvxtest::scalar(su.get(), "select count(*) from tariff_packages where tariff_package_id = " + std::to_string(id)),
              "0");
    // Operators do not delete tariff plans: refused by the server, nothing changes.
    EXPECT_THROW(TPlanLinkRoutines::DeleteTariffPlan(db, 7301, true), std::exception);
    EXPECT_EQ(bvxtest::scalar(su.get(), "select count(*) from tariff_plans where tariff_plan_id = 7301"), "1");
    // The refused call must not leave a transaction open, or the operator's next action would run
    // inside it.
    EXPECT_FALSE(db->InTransaction());
}

} // namespace
