// The value-calculation methods window over the demo database: the tree by type with the bounds
// of the operators, the class submenu of the classes that use tariff plans, creating, choosing
// and deleting methods, and only with the right to; the method buttons of a conditional charge
// plan's card; the change history pages of the charge plan cards and the class submenu of the
// charge plans frame.
#include "packages/charge_plans.h"
#include "packages/discount_func_params.h"
#include "packages/discount_methods.h"
#include "packages/discount_minpay_plans.h"

#include "client_search_fixture.h"

#include "shots.h"

#include "base/global_config.h"
#include "parameters/change_info.h"
#include "session/permissions.h"
#include "ui/period_selector.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <vector>

namespace {

// Fixture for the tests of the methods window, the plan cards and the charge plans frame. Each
// test starts from rows with fixed ids from 93301 up, which SetUp writes anew, drives the screens
// through their hooks, and checks the result both on the widgets and with SQL. Two connections are
// in play: the program's, reached through dm or CurrentDBConnection(), and the fixture's own db,
// which seeds, changes and reads rows behind the screens' back.
class DiscountMethodScreens : public bvxtest::DemoDatabaseTest
{
protected:
    // Clears before it inserts, from child to parent: service types, plans, groups, then methods,
    // so that rows left by an earlier test do not collide with the fixed ids. Methods named 'Новый
    // ...' go too, because the tests create them through cards and the database gives their ids.
    // The tests lean on the seeded operators: 93312 covers 0 to 60 with priority 1 and an
    // exclusive top, 93311 starts at 60 with priority 2 and has -1 as its top.
    void SetUp() override
    {
        // The methods are written with a right only: the test's login is one of the demo's
        // administrators, who hold it.
        db = bvxtest::connectTestDb();
        bvxtest::ActAsAdministrator(db.get());
        DemoDatabaseTest::SetUp();
        // A fatal failure in the base SetUp leaves that function alone, so without this check the
        // lines below would go on to use dm although its setup had failed.
        if (HasFatalFailure())
            return;
        // The program's user is that staff member, whose rights the window's actions ask.
        dm->Connection()->UserInfo()->ID = std::stoi(q("select personal_id from personal where user_login = upper(session_user)"));
        // The user id has just changed, so the permissions are reset before the first window asks
        // for them. Whatever changes the user's group or its rights later in a test has to do the
        // same.
        TbvxPermissions::Reset();
        // Methods by statistics of the telephony and of every class, one with a user function;
        // a conditional charge group of the telephony with one plan on the first method.
        bvxtest::exec(db.get(),
                      "delete from charge_service_types where charge_plan_id between 93300 and 93399;"
                      "delete from charge_plans where charge_plan_group_id between 93300 and 93399;"
                      "delete from charge_plan_groups where charge_plan_group_id between 93300 and 93399;"
                      "delete from discount_methods where discount_method_id between 93300 and 93399 "
                      "or name like 'Новый %';"
                      "insert into value_types (value_type, name, short_name) values ('9', 'Минуты', 'мин') "
                      "on conflict do nothing;"
                      "update value_types set service_class = 'T' where value_type = '9';"
                      "insert into discount_methods (discount_method_id, name, discount_type, service_class, value_type) "
                      "values (93301, 'Скидка за минуты', 'S', 'T', '9'), (93302, 'Внешний расчёт', 'S', null, null), "
                      "(93303, 'Скидка со стоимости минут', 'Q', 'T', '9');"
                      "update discount_methods set ufunc_name = 'calc_fee' where discount_method_id = 93302;"
                      "insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, "
                      "value_to, b_value, priority, is_vf_neq, is_vt_neq) values "
                      "(93311, 93301, 'P', 60, -1, 10, 2, '0', '0'), (93312, 93301, 'F', 0, 60, 100, 1, '0', '1');"
                      "insert into stat_types (stat_type, name, accounting_types) values ('9', 'Минуты за месяц', 'C') "
                      "on conflict do nothing;"
                      "insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class, accounting_type, "
                      "period, stat_type) values (93301, 'Условная абонплата', 'RUB', 'T', 'C', 'MM', '9');"
                      "insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency, "
                      "discount_method_id, group_func) values (93301, 93301, '2026-01-01', 100, 'RUB', 93301, 'S');"
                      "insert into charge_service_types (charge_plan_id, service_type_id) values (93301, 202);");
    }
    void TearDown() override
    {
        // The fixture's own connection is closed first, so it is no longer open while the base
        // class tears down.
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Reads one value as text through the fixture's connection. It sees what the screens have
    // committed, so a check with it proves that a row is stored and not merely shown.
    std::string q(const std::string &Sql) { return bvxtest::scalar(db.get(), Sql); }
    // Returns the first node in tree order whose first column equals Text exactly, or nullptr. The
    // iterator runs without flags and so visits hidden items as well: a null result means that the
    // node is not in the tree at all. The tests use it both ways, for presence and for absence.
    static QTreeWidgetItem *Find(QTreeWidget *T, const QString &Text)
    {
        for (QTreeWidgetItemIterator it(T); *it; ++it)
            if ((*it)->text(0) == Text)
                return *it;
        return nullptr;
    }
    // The frame's rows for all time: field caption = new value.
    static QStringList HistoryRows(TframeChangeInfo *Frame)
    {
        // Zero dates at both ends take the limits off the period. They are set before Open and
        // Refresh, so that the rows are loaded for that period.
        Frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
        Frame->Open();
        Frame->Refresh();
        // The container is read after the refresh, by field name. A change of the plan's sum to
        // 120 comes out as "Сумма=120", the form the history test looks for.
        TbuDataContainer *h = Frame->Container();
        QStringList out;
        for (TbuRecord r : *h->Records())
            out << h->FieldByName(u"field_name_out")->AsString(r) + u'=' + h->FieldByName(u"new_value_out")->AsString(r);
        return out;
    }
    // Collects the class codes kept in the actions' data, not their captions, and keeps the order
    // of the list. Comparing the joined text with "I,T" therefore checks the set of classes and
    // their order at once.
    static QStringList ClassItems(const QList<QAction *> &Items)
    {
        QStringList out;
        for (QAction *a : Items)
            out << a->data().toString();
        return out;
    }
    // Stays open for the whole test, as the tests also use it to move the user between groups,
    // grant a right and create a database function while a card is open.
    bvxtest::PGconnPtr db;
};

TEST_F(DiscountMethodScreens, MethodsWindowShowsTheClassesMethodsByTypeWithTheirBoundsShot)
{
    TfrmDiscountMethods w;
    // Answers the window's questions with Yes in place of a message box, so that the DeleteNode
    // calls below do not wait for a click.
    w.Question = [](const QString &) { return int(QMessageBox::Yes); };
    w.FillServiceClassMenu(u'T');
    EXPECT_EQ(ClassItems(w.ClassMenu->actions()).join(u','), QStringLiteral("I,T"))
        << "only the classes that use tariff plans";
    EXPECT_EQ(w.smiServiceClass->text(), QStringLiteral("Телефония"));
    // The tree has three levels here: type, method, operator. The type node is a root, hence the
    // null parent checked below.
    QTreeWidgetItem *byStat = Find(w.Tree(), QStringLiteral("По статистике"));
    ASSERT_TRUE(byStat);
    EXPECT_EQ(byStat->parent(), nullptr);
    QTreeWidgetItem *minutes = Find(w.Tree(), QStringLiteral("Скидка за минуты"));
    ASSERT_TRUE(minutes);
    EXPECT_EQ(minutes->parent(), byStat);
    ASSERT_EQ(minutes->childCount(), 2);
    // Operators by priority; the bounds read as "from <= x < to".
    EXPECT_EQ(minutes->child(0)->text(1), QStringLiteral("0 <="));
    // The sign comes from the flags of the bound. Operator 93312 has is_vf_neq '0' and is_vt_neq
    // '1', which reads as "0 <=" and "< 60"; 93311 has '0' for both, so its top of -1 reads as "<=
    // -1". It was inserted first but has priority 2 and therefore stands second.
    EXPECT_EQ(minutes->child(0)->text(2), QStringLiteral("< 60"));
    EXPECT_EQ(minutes->child(1)->text(1), QStringLiteral("60 <="));
    EXPECT_EQ(minutes->child(1)->text(2), QStringLiteral("<= -1"));
    QTreeWidgetItem *ufunc = Find(w.Tree(), QStringLiteral("Внешний расчёт"));
    ASSERT_TRUE(ufunc);
    // For a method with a user function the second column holds the function's name, where an
    // operator has its lower bound.
    EXPECT_EQ(ufunc->text(1), QStringLiteral("calc_fee"));
    EXPECT_EQ(ufunc->foreground(0).color(), QColor(Qt::blue)) << "a user function's method in blue";
    // The window has not been shown yet, so isVisible() would be false for any of its widgets.
    // isVisibleTo() asks whether the panel would appear once the window does.
    EXPECT_FALSE(w.pnlButtons->isVisibleTo(&w)) << "no choice buttons outside select mode";

    // Another class hides the telephony's methods; those without class stay.
    for (QAction *a : w.ClassMenu->actions())
        if (a->data().toString() == QStringLiteral("I"))
            a->trigger();
    // trigger() runs the action's handlers before it returns, so the caption and the tree can be
    // checked at once. Method 93302 has no class and survives the switch; 93301 belongs to class T
    // and goes.
    EXPECT_EQ(w.smiServiceClass->text(), QStringLiteral("Интернет"));
    EXPECT_FALSE(Find(w.Tree(), QStringLiteral("Скидка за минуты")));
    EXPECT_TRUE(Find(w.Tree(), QStringLiteral("Внешний расчёт")));
    // A class no longer offered chooses none: only the methods without class are listed.
    w.FillServiceClassMenu(u'C');
    EXPECT_EQ(w.CurrentServiceClass(), QChar(u'I')) << "the shown class stays";
    // The saved class is written before the next window is built, because that window takes it up
    // while being constructed: no menu call is made on it before the checks. 'C' is not among the
    // offered "I,T", so a null QChar is expected.
    GlobalConfig()->WriteString(QStringLiteral("ServiceClass"), QStringLiteral("frmDiscountMethods"), QStringLiteral("C"));
    {
        TfrmDiscountMethods stale;
        EXPECT_EQ(stale.CurrentServiceClass(), QChar()) << "a saved class that is not offered";
        EXPECT_FALSE(Find(stale.Tree(), QStringLiteral("Скидка за минуты")));
        EXPECT_TRUE(Find(stale.Tree(), QStringLiteral("Внешний расчёт")));
    }

    // Back to the telephony after the detour through class I. Method 93301 is not in the tree
    // under another class, and Focus would return false.
    w.FillServiceClassMenu(u'T');
    ASSERT_TRUE(w.Focus(TfrmDiscountMethods::nkMethod, 93301));
    w.resize(860, 420);
    w.show();
    // Lets the pending show, layout and paint events run, so that the picture is taken of a
    // finished window.
    QApplication::processEvents();
    bvxtest::SaveShot(&w, QStringLiteral("clients_discount_methods"));

    // The only method of a type gone, the focus moves to the type.
    ASSERT_TRUE(w.Focus(TfrmDiscountMethods::nkMethod, 93303));
    // Method 93303 is the one seeded method of type 'Q'. After its deletion the type node "По
    // стоимости" remains and takes the focus, as there is no sibling to move to.
    w.DeleteNode();
    EXPECT_EQ(q("select count(*) from discount_methods where discount_method_id = 93303"), "0");
    ASSERT_TRUE(w.Tree()->currentItem());
    EXPECT_EQ(w.Tree()->currentItem()->text(0), QStringLiteral("По стоимости"));
    // A method a plan uses: the database refuses and the node stays.
    ASSERT_TRUE(w.Focus(TfrmDiscountMethods::nkMethod, 93301));
    // Plan 93301 refers to this method, so the delete fails in the database. The window has to
    // report it through LastMessage and leave the tree as it was, which the second Focus proves.
    w.DeleteNode();
    EXPECT_FALSE(w.LastMessage().isEmpty());
    EXPECT_EQ(q("select count(*) from discount_methods where discount_method_id = 93301"), "1");
    EXPECT_TRUE(w.Focus(TfrmDiscountMethods::nkMethod, 93301));
    // An operator goes alone.
    ASSERT_TRUE(w.Focus(TfrmDiscountMethods::nkDetail, 93311));
    w.DeleteNode();
    // Joining the ids shows in one value that 93311 is gone and that 93312 is what remains. The
    // method itself is untouched.
    EXPECT_EQ(q("select string_agg(discount_detail_id::text, ',') from discount_details where discount_method_id = 93301"),
              "93312");
    // 93311 was the second child, so the focus falls on the first, 93312, whose function code 'F'
    // is shown with this caption.
    EXPECT_EQ(w.Tree()->currentItem()->data(0, Qt::DisplayRole).toString(), QStringLiteral("Фиксированное значение"))
        << "its previous sibling";
}

// No right set is no right: a staff member whose group holds none of the methods' rights gets
// every write action of the window off, and each right turns on its own actions only.
TEST_F(DiscountMethodScreens, WithoutARightTheWindowWritesNothing)
{
    // The new group has no rows in app_sec, so its members hold no right. The id comes back from
    // the insert because the database assigns it.
    const std::string group = q("insert into personal_groups (name) values ('Без прав на методы') returning personal_group_id");
    const std::string admins = q("select personal_group_id from personal_groups where name = 'Администраторы'");
    // Changes the group of the test's staff member and resets the permissions in one step. A
    // window built afterwards asks for the rights of the new group, which is why each check below
    // builds its own.
    const auto moveTo = [this](const std::string &G) {
        bvxtest::exec(db.get(), "update personal set personal_group_id = " + G + " where user_login = upper(session_user::text)");
        TbvxPermissions::Reset();
    };
    // Puts the staff member back among the administrators when the test's body is left, also when
    // an ASSERT returns early. It is declared after moveTo and admins, which its function holds by
    // reference, and so is destroyed before them. The connection is still open then, as TearDown
    // runs later.
    struct Back
    {
        std::function<void()> f;
        ~Back() { f(); }
    } back{[&] { moveTo(admins); }};
    moveTo(group);
    // Packs the state of four actions into a string with fixed places: new method, new operator,
    // edit, delete. "----" means all are off, "--E-" that edit alone is on.
    const auto actions = [](TfrmDiscountMethods &W) {
        return std::string(W.acNewMethod->isEnabled() ? "N" : "-") + (W.acNewDetail->isEnabled() ? "n" : "-")
               + (W.acEdit->isEnabled() ? "E" : "-") + (W.acDelete->isEnabled() ? "D" : "-");
    };
    {
        TfrmDiscountMethods w;
        w.FillServiceClassMenu(u'T');
        ASSERT_TRUE(w.Focus(TfrmDiscountMethods::nkMethod, 93301));
        EXPECT_EQ(actions(w), "----");
        bool opened = false;
        // Should a card open after all, it is rejected at once: the test then fails on the flag
        // instead of waiting in the dialog.
        w.OnCard = [&opened](QDialog *D) {
            opened = true;
            QTimer::singleShot(0, D, [D] { D->reject(); });
        };
        EXPECT_FALSE(w.NewDiscMethod());
        EXPECT_FALSE(opened) << "no card opens";
    }
    EXPECT_EQ(q("select count(*) from discount_methods where discount_method_id = 93301"), "1");
    // Grants verb 'E' alone on the methods object. The row is built from a select, so nothing is
    // inserted if the object is not registered, and the expectation of "--E-" below would fail.
    bvxtest::exec(db.get(), "insert into app_sec (personal_group_id, obj_id, verb, permission) select " + group
                                + ", obj_id, 'E', 1 from app_sec_objects where obj_code = 'discount_methods' "
                                  "and application_id is null");
    // This grant goes straight to the table and not through moveTo, so the reset has to be made by
    // hand before the next window is built.
    TbvxPermissions::Reset();
    {
        TfrmDiscountMethods w;
        w.FillServiceClassMenu(u'T');
        ASSERT_TRUE(w.Focus(TfrmDiscountMethods::nkMethod, 93301));
        EXPECT_EQ(actions(w), "--E-");
    }
}

TEST_F(DiscountMethodScreens, CardsWriteMethodsAndOperatorsAndStayOpenOnARefusal)
{
    TfrmDiscountMethods w;
    w.FillServiceClassMenu(u'I');
    // The focus decides the defaults of the new card. 93302 is of type 'S', which the card must
    // take over, and having no class it is listed in the Internet view too.
    ASSERT_TRUE(w.Focus(TfrmDiscountMethods::nkMethod, 93302));
    // A new method of the telephony from the Internet view: the class menu follows it.
    w.OnCard = [](QDialog *D) {
        // The hook gets the card before its event loop runs. The zero timer puts the steps off
        // until that loop turns, so they work on an open card like a user. They have to end by
        // closing it, or the CreateMethod call would not return. An ASSERT inside leaves the
        // lambda, not the test.
        QTimer::singleShot(0, D, [D] {
            auto *card = qobject_cast<TfrmDiscountMethod *>(D);
            ASSERT_TRUE(card);
            EXPECT_TRUE(card->cbTypeName->isEnabled());
            EXPECT_EQ(card->cbTypeName->currentData().toString(), QStringLiteral("S")) << "the focused node's type";
            // The first accept is made with the name still empty. It must leave the card open with
            // a reason shown, and the same card is then filled in and saved.
            card->accept();
            EXPECT_TRUE(card->isVisible()) << "no name: refused, the card stays";
            EXPECT_FALSE(card->ErrorLabel()->text().isEmpty());
            card->edName->setText(QStringLiteral("Новый по минутам"));
            // The class narrows the units to its own and those without class; Delete clears it.
            card->cbServiceClassName->setCurrentIndex(card->cbServiceClassName->findData(QStringLiteral("I")));
            // findData gives -1 for a missing entry. Unit '9' was given class 'T' in SetUp, so it
            // drops out of the list once class 'I' is chosen.
            EXPECT_LT(card->cbValueTypes->findData(QStringLiteral("9")), 0);
            QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            // The key goes straight to the combo, so neither focus nor an active window is needed.
            // sendEvent handles it before it returns and does not take ownership, which allows an
            // event on the stack.
            QApplication::sendEvent(card->cbServiceClassName, &del);
            EXPECT_GE(card->cbValueTypes->findData(QStringLiteral("9")), 0) << "all units again";
            // The class has to be chosen before the unit, because it decides which units the
            // second combo contains.
            card->cbServiceClassName->setCurrentIndex(card->cbServiceClassName->findData(QStringLiteral("T")));
            card->cbValueTypes->setCurrentIndex(card->cbValueTypes->findData(QStringLiteral("9")));
            card->accept();
        });
    };
    ASSERT_TRUE(w.CreateMethod());
    const std::string id = q("select discount_method_id from discount_methods where name = 'Новый по минутам'");
    // In SQL a null in a concatenation makes the whole result null, so "ST9" proves that type,
    // class and unit have all been stored.
    EXPECT_EQ(q("select discount_type || service_class || value_type from discount_methods where discount_method_id = " + id),
              "ST9");
    EXPECT_EQ(w.CurrentServiceClass(), QChar(u'T'));
    EXPECT_EQ(w.smiServiceClass->text(), QStringLiteral("Телефония"));
    // The new method must be the current node. The next step depends on it, as CreateDetail adds
    // its operator to the focused method.
    ASSERT_TRUE(w.Tree()->currentItem());
    EXPECT_EQ(w.Tree()->currentItem()->text(0), QStringLiteral("Новый по минутам"));

    // An operator with an exclusive lower bound, a decimal comma and the method's unit shown.
    w.OnCard = [](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *card = qobject_cast<TfrmDiscountDetail *>(D);
            ASSERT_TRUE(card);
            // Both bounds show the short name of the method's unit: value type '9', chosen on the
            // card before, gives "мин".
            EXPECT_EQ(card->edValueType->text(), QStringLiteral("мин"));
            EXPECT_EQ(card->edValueType1->text(), QStringLiteral("мин"));
            // The operator belongs to the method it was started from, so the method cannot be
            // changed on the card.
            EXPECT_FALSE(card->cbDetailMethod->isEnabled());
            card->cbDiscountFunction->setCurrentIndex(card->cbDiscountFunction->findData(QStringLiteral("K")));
            card->edValueFrom->setText(QStringLiteral("0,5"));
            card->cbVFNeq->setCurrentIndex(card->cbVFNeq->findText(QStringLiteral("<")));
            card->accept();
            // The lower bound alone is not enough. The values typed so far stay in the open card,
            // and only the missing ones are added before the second accept.
            EXPECT_TRUE(card->isVisible()) << "no upper bound: refused";
            card->edValueTo->setText(QStringLiteral("1000"));
            card->edBValue->setText(QStringLiteral("0,125"));
            card->accept();
        });
    };
    w.CreateDetail();
    // The last piece is two flags side by side: "<" at the lower bound gives is_vf_neq 1, the
    // untouched upper sign gives is_vt_neq 0, hence "10". The typed "0,5" and "0,125" are stored
    // with a point.
    EXPECT_EQ(q("select value_from || '|' || value_to || '|' || b_value || '|' || is_vf_neq || is_vt_neq from discount_details "
                "where discount_method_id = " + id),
              "0.5|1000|0.125|10");
    ASSERT_TRUE(w.Tree()->currentItem());
    EXPECT_EQ(w.Tree()->currentItem()->text(1), QStringLiteral("0.5 <"));
    EXPECT_EQ(w.Tree()->currentItem()->text(2), QStringLiteral("<= 1000"));

    // Editing the operator keeps it one row.
    w.OnCard = [](QDialog *D) {
        QTimer::singleShot(0, D, [D] {
            auto *card = qobject_cast<TfrmDiscountDetail *>(D);
            ASSERT_TRUE(card);
            // The card must load the stored sign first. Only the upper one is changed here, so a
            // card that lost the lower sign would write it back wrong.
            EXPECT_EQ(card->cbVFNeq->currentText(), QStringLiteral("<"));
            card->cbVTNeq->setCurrentIndex(card->cbVTNeq->findText(QStringLiteral("<")));
            card->accept();
        });
    };
    // Opens the card for the current node, which is still the operator that CreateDetail left
    // focused.
    w.EditNode();
    // The first figure counts the rows, the second is the new upper flag. "1|1" means that the row
    // was updated and no second one added.
    EXPECT_EQ(q("select count(*) || '|' || min(is_vt_neq) from discount_details where discount_method_id = " + id), "1|1");
}

// What the rating could not evaluate is refused when the card is saved, with the database's
// reason, and the card stays open: a formula that is not one, a parameter the method has not, b
// without B, a user function outside the allowed ones, a type under which a formula's parameter
// has no value.
TEST_F(DiscountMethodScreens, CardsRefuseFormulasAndFunctionsTheRatingCouldNotEvaluate)
{
    TfrmDiscountMethods w;
    w.FillServiceClassMenu(u'T');
    ASSERT_TRUE(w.Focus(TfrmDiscountMethods::nkDetail, 93311));
    // Collects the refusal texts in order. The lambdas hold it by reference, which works because
    // EditNode returns after the card has closed, while the vector is still in scope.
    std::vector<std::string> shown;
    w.OnCard = [&shown](QDialog *D) {
        QTimer::singleShot(0, D, [D, &shown] {
            auto *card = qobject_cast<TfrmDiscountDetail *>(D);
            ASSERT_TRUE(card);
            // One case for each kind of refusal: an unfinished formula, p1 although method 93301
            // has no parameters yet, b with an empty B field, and a name the formulas do not know.
            const struct {
                const char *formula, *b;
            } refused[] = {{"x *", "10"}, {"x * p1", "10"}, {"x * b", ""}, {"exp(x)", "10"}};
            for (const auto &r : refused) {
                // Both fields are set in every round, so no case inherits a value from the one
                // before: "x * b" empties B, and "exp(x)" fills it again, which leaves the unknown
                // name as the one thing to refuse.
                card->edExpression->setText(QString::fromUtf8(r.formula));
                card->edBValue->setText(QString::fromUtf8(r.b));
                card->accept();
                EXPECT_TRUE(card->isVisible()) << r.formula;
                shown.push_back(card->ErrorLabel()->text().toStdString());
            }
            // A valid formula in the same card, after four refusals, must go through. With B = 10
            // it gives 20 for x = 200, while for x = 6000 the product of 600 is cut to 500.
            card->edExpression->setText(QStringLiteral("min(x * b / 100, 500)"));
            card->edBValue->setText(QStringLiteral("10"));
            card->accept();
            EXPECT_FALSE(card->isVisible());
        });
    };
    w.EditNode();
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "формула \"x *\": формула не закончена",
                         "В формуле есть p1, а у метода 0 параметров",
                         "В формуле есть b, а \"Аргумент функции (B)\" не задан",
                         "формула \"exp(x)\": неизвестное имя \"exp\"",
                     }));
    EXPECT_EQ(q("select expression from discount_details where discount_detail_id = 93311"), "min(x * b / 100, 500)");

    // With a parameter of its own the method takes p1 by statistics, not as a rounding method.
    bvxtest::exec(db.get(), "insert into discount_ufunc_params (discount_method_id, param_no, param_name) "
                            "values (93301, 1, 'Порог'); "
                            "update discount_details set expression = 'x * p1' where discount_detail_id = 93312");
    // The parameter and the formula "x * p1" of operator 93312 were written straight to the
    // database while the window was open. The focus now goes to the method, as changing its type
    // is what makes the formula impossible.
    ASSERT_TRUE(w.Focus(TfrmDiscountMethods::nkMethod, 93301));
    shown.clear();
    w.OnCard = [&shown](QDialog *D) {
        QTimer::singleShot(0, D, [D, &shown] {
            auto *card = qobject_cast<TfrmDiscountMethod *>(D);
            ASSERT_TRUE(card);
            // Under type 'V' the method has no parameters, so the operator's p1 would have no
            // value and the save is refused. Going back to 'S' in the same card makes it valid
            // again.
            card->cbTypeName->setCurrentIndex(card->cbTypeName->findData(QStringLiteral("V")));
            card->accept();
            EXPECT_TRUE(card->isVisible());
            shown.push_back(card->ErrorLabel()->text().toStdString());
            card->cbTypeName->setCurrentIndex(card->cbTypeName->findData(QStringLiteral("S")));
            card->accept();
            EXPECT_FALSE(card->isVisible());
        });
    };
    w.EditNode();
    // The message names the operator by its bounds, 0 and 60, which are those of 93312, the one
    // whose formula uses p1.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Оператор от 0 до 60: В формуле есть p1, а у метода \"По значению\" нет параметров"}));
    EXPECT_EQ(q("select discount_type from discount_methods where discount_method_id = 93301"), "S");

    // A method whose user function is not among the allowed ones is not saved until it is.
    ASSERT_TRUE(w.Focus(TfrmDiscountMethods::nkMethod, 93302));
    bool refusedFirst = false;
    w.OnCard = [this, &shown, &refusedFirst](QDialog *D) {
        QTimer::singleShot(0, D, [this, D, &shown, &refusedFirst] {
            auto *card = qobject_cast<TfrmDiscountMethod *>(D);
            ASSERT_TRUE(card);
            // The new name is a change that can be recognised in the table: the query at the end
            // finds it only if the second accept has saved the card.
            card->edName->setText(QStringLiteral("Внешний расчёт по функции"));
            card->accept();
            // The state is noted now and checked after EditNode, because the same card is accepted
            // a few lines further on and is then closed.
            refusedFirst = card->isVisible();
            shown.push_back(card->ErrorLabel()->text().toStdString());
            // Created while the card is open, with exactly the signature the message asks for:
            // (numeric, numeric[]) returning numeric. The second accept must therefore look for
            // the function again and not keep its first answer.
            bvxtest::exec(db.get(), "create function bvx_discount_fn.calc_fee(x numeric, p numeric[]) returns numeric "
                                    "language sql immutable as 'select x'");
            card->accept();
            EXPECT_FALSE(card->isVisible());
        });
    };
    shown.clear();
    w.EditNode();
    // The function is not part of the seeded rows, so SetUp would not remove it. "if exists"
    // covers the case that the lambda ended before creating it.
    bvxtest::exec(db.get(), "drop function if exists bvx_discount_fn.calc_fee(numeric, numeric[])");
    EXPECT_TRUE(refusedFirst);
    EXPECT_EQ(shown, (std::vector<std::string>{"Функции \"calc_fee\" нет среди разрешённых (bvx_discount_fn): нужна "
                                               "функция (numeric, numeric[]) с результатом numeric"}));
    EXPECT_EQ(q("select name from discount_methods where discount_method_id = 93302"), "Внешний расчёт по функции");
}

TEST_F(DiscountMethodScreens, PlanCardCreatesAndChoosesItsMethodThroughTheMethodsWindow)
{
    TChargeGroup g;
    for (const TChargeGroup &x : TChargePlanRoutines::Groups(CurrentDBConnection()))
        if (x.Id == 93301)
            g = x;
    // If the loop finds nothing, g keeps its default id. The check stops the test here instead of
    // opening a card on an empty group.
    ASSERT_EQ(g.Id, 93301);
    TChargePlan p;
    for (const TChargePlan &x : TChargePlanRoutines::Plans(CurrentDBConnection()))
        if (x.Id == 93301)
            p = x;
    ASSERT_EQ(p.Id, 93301);
    TfrmChargePlan card(nullptr, p, false, {g}, false);
    EXPECT_EQ(card.cbDiscountMethod->currentData().toString(), QStringLiteral("93301"));
    EXPECT_TRUE(card.btnSelectMethod->isEnabled());
    // 93303 is of type 'Q', by cost, and must not be offered to a plan. findData answers a missing
    // id with -1.
    EXPECT_LT(card.cbDiscountMethod->findData(QStringLiteral("93303")), 0) << "only methods by statistics";
    EXPECT_LT(card.cbDiscountMethod->findData(QStringLiteral("1")), 0);
    const int ufunc = card.cbDiscountMethod->findData(QStringLiteral("93302"));
    ASSERT_GE(ufunc, 0);
    // The caption of a method with a user function carries the function's name in brackets; the
    // item's data is still the plain method id.
    EXPECT_EQ(card.cbDiscountMethod->itemText(ufunc), QStringLiteral("Внешний расчёт(calc_fee)"));

    // "Выбрать метод": the window opens on the plan's method among those by statistics; choosing
    // an operator returns its method.
    card.OnMethodsWindow = [](TfrmDiscountMethods *W) {
        QTimer::singleShot(0, W, [W] {
            EXPECT_TRUE(W->pnlButtons->isVisible());
            EXPECT_FALSE(W->StatusBar->isVisible());
            ASSERT_TRUE(W->Tree()->currentItem());
            // The second column "0 <=" identifies operator 93312. The plan stores a method id, yet
            // the window opens on that method's first operator.
            EXPECT_EQ(W->Tree()->currentItem()->text(1), QStringLiteral("0 <=")) << "the method's first operator";
            EXPECT_FALSE(Find(W->Tree(), QStringLiteral("По стоимости"))) << "only the type by statistics";
            EXPECT_TRUE(W->acSelect->isEnabled());
            // Moves to the other operator, 93311, before choosing. The combo must still end on
            // 93301 afterwards: the operator's own id must not get into the plan.
            ASSERT_TRUE(W->Focus(TfrmDiscountMethods::nkDetail, 93311));
            W->Choose();
        });
    };
    card.SelectMethod();
    EXPECT_EQ(card.cbDiscountMethod->currentData().toString(), QStringLiteral("93301"));

    // "Создать новый метод": the method card opens at once with the type fixed; the new method
    // is chosen in the window and lands in the plan's combo with its operators shown.
    card.OnMethodsWindow = [](TfrmDiscountMethods *W) {
        // Hooks are nested as the dialogs are: the plan card opens the window, and the window
        // opens the method card, for which this hook is set before it appears.
        W->OnCard = [W](QDialog *D) {
            QTimer::singleShot(0, D, [D, W] {
                auto *m = qobject_cast<TfrmDiscountMethod *>(D);
                ASSERT_TRUE(m);
                EXPECT_FALSE(m->cbTypeName->isEnabled()) << "a plan's method is by statistics";
                // The class is taken from the plan's group 93301, which is of class T.
                EXPECT_EQ(m->cbServiceClassName->currentData().toString(), QStringLiteral("T"));
                m->edName->setText(QStringLiteral("Новый для плана"));
                m->accept();
                // Choose is queued on the window and not called here. The window is still waiting
                // for the card to return and focuses the new method after that, so a direct call
                // would come too early.
                QTimer::singleShot(0, W, [W] { W->Choose(); });
            });
        };
    };
    card.NewMethod();
    // The database assigns the id, so the method is looked up by name. The name starts with 'Новый
    // ', which lets the next SetUp delete it.
    const QString made = QString::fromStdString(q("select discount_method_id from discount_methods where name = 'Новый для плана'"));
    EXPECT_EQ(card.cbDiscountMethod->currentData().toString(), made);

    // A user function's method cannot be chosen from: its parameters are typed instead.
    card.cbDiscountMethod->setCurrentIndex(card.cbDiscountMethod->findData(QStringLiteral("93302")));
    EXPECT_FALSE(card.btnSelectMethod->isEnabled());
    card.cbDiscountMethod->setCurrentIndex(card.cbDiscountMethod->findData(QStringLiteral("93301")));
    card.Pages->setCurrentIndex(1);
    card.resize(620, 520);
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("clients_charge_plan_method"));
    // Closes the card without saving, so the choices made here do not reach the plan's row.
    card.reject();
}

TEST_F(DiscountMethodScreens, PlanCardOffersTheMethodsOfTheGroupItMovesTo)
{
    // A conditional group of the Internet, compatible with the telephony's, and a method of its own.
    bvxtest::exec(db.get(), "insert into discount_methods (discount_method_id, name, discount_type, service_class) "
                            "values (93304, 'Скидка за гигабайты', 'S', 'I');"
                            "insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class, "
                            "accounting_type, period, stat_type) values (93302, 'Условная за трафик', 'RUB', 'I', 'C', "
                            "'MM', '9'), (93303, 'Условная без класса', 'RUB', null, 'C', 'MM', '9')");
    QList<TChargeGroup> groups;
    TChargePlan p;
    for (const TChargeGroup &x : TChargePlanRoutines::Groups(CurrentDBConnection()))
        if (x.Id >= 93301 && x.Id <= 93303)
            groups << x;
    for (const TChargePlan &x : TChargePlanRoutines::Plans(CurrentDBConnection()))
        if (x.Id == 93301)
            p = x;
    // The loop keeps ids 93301 to 93303, so exactly three groups must come back before the card is
    // built on them.
    ASSERT_EQ(groups.size(), 3);
    p.Id = 0; // a copy, which may move
    TfrmChargePlan card(nullptr, p, true, groups, true);
    // The class given here matters for group 93303 at the end, which has none of its own. Groups
    // 93301 and 93302 bring their own class.
    card.Preload(u'T', u'C');
    // Lists the ids on offer, skipping index 0, the blank entry for no method. Sorting makes the
    // result independent of the combo's order; it sorts as text, where "8101" stands before
    // "93301".
    const auto offered = [&card] {
        QStringList ids;
        for (int i = 1; i < card.cbDiscountMethod->count(); ++i)
            ids << card.cbDiscountMethod->itemData(i).toString();
        ids.sort();
        return ids.join(u',');
    };
    // Selects the group by its id, as a user would in the combo, so the card's own reaction to the
    // change is what refills the methods.
    const auto moveTo = [&card](qint64 Group) {
        card.cbGroupName->setCurrentIndex(card.cbGroupName->findData(Group));
    };
    EXPECT_EQ(offered(), QStringLiteral("8101,93301,93302"));
    EXPECT_EQ(card.cbDiscountMethod->currentData().toString(), QStringLiteral("93301"));
    // The card is not shown in this test, so isVisible() would be false either way. isHidden()
    // tells whether the frame itself has been hidden.
    EXPECT_FALSE(card.frameChargeFuncParams1->isHidden());

    // Moved to the Internet's group: its methods and those of no class; the telephony's method
    // is no longer chosen and its operators go.
    moveTo(93302);
    EXPECT_EQ(offered(), QStringLiteral("8101,93302,93304"));
    EXPECT_TRUE(card.cbDiscountMethod->currentData().toString().isEmpty());
    EXPECT_TRUE(card.frameChargeFuncParams1->isHidden()) << "no method, no operators";
    // A method of every class stays chosen through a move.
    card.cbDiscountMethod->setCurrentIndex(card.cbDiscountMethod->findData(QStringLiteral("8101")));
    moveTo(93301);
    // The list was refilled by the move, yet the chosen id is in both lists and must survive it,
    // unlike 93301 in the move before.
    EXPECT_EQ(card.cbDiscountMethod->currentData().toString(), QStringLiteral("8101"));
    // A group without class offers the methods of the frame's class.
    moveTo(93303);
    EXPECT_EQ(offered(), QStringLiteral("8101,93301,93302"));
    // The group does not change here. A new class for the card is enough to swap 93301 for 93304
    // in the list.
    card.Preload(u'I', u'C');
    EXPECT_EQ(offered(), QStringLiteral("8101,93302,93304"));
    card.reject();
}

TEST_F(DiscountMethodScreens, CardsOpenOnTheirLastPageOnlyWithSavePagesAndForStoredRecords)
{
    TChargeGroup g;
    for (const TChargeGroup &x : TChargePlanRoutines::Groups(CurrentDBConnection()))
        if (x.Id == 93301)
            g = x;
    TChargePlan p;
    for (const TChargePlan &x : TChargePlanRoutines::Plans(CurrentDBConnection()))
        if (x.Id == 93301)
            p = x;
    ASSERT_EQ(p.Id, 93301);
    // An unsaved plan: apart from its group it has default values, so there is no stored record
    // whose page could be remembered.
    TChargePlan fresh;
    fresh.GroupId = 93301;
    // Each card is left on a page, then opened again: on that page only with the setting on and
    // for a stored record.
    struct Case {
        // Names the case in the failure messages, as all cases run through the same checks.
        const char *what;
        bool savePages;
        bool isPlan;
        bool isNew;
        // The page the first card is left on, and below it the page the second must open on. In
        // "plan, setting on" that is 2 and 2. The next case leaves page 2 again with the setting
        // off and expects 0, although a page may have been kept from the case before.
        int leftOn;
        int expected;
    } cases[] = {
        {"plan, setting on", true, true, false, 2, 2},
        {"plan, setting off", false, true, false, 2, 0},
        {"new plan, setting on", true, true, true, 1, 0},
        {"group, setting on", true, false, false, 2, 2},
        {"group, setting off", false, false, false, 2, 0},
    };
    for (const Case &c : cases) {
        // Written before either card is built, so the same setting holds when the first one closes
        // and when the second opens.
        GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), c.savePages);
        // Builds the card of the current case, the same way both times. isNew matters for plans
        // alone; the group card is opened on the stored group.
        const auto open = [&]() -> std::unique_ptr<QDialog> {
            if (c.isPlan)
                return std::make_unique<TfrmChargePlan>(nullptr, c.isNew ? fresh : p, c.isNew, QList<TChargeGroup>{g}, false);
            return std::make_unique<TfrmChargePlanGroup>(nullptr, g, true);
        };
        // Both card types name their tab widget alike, so it can be found through the common
        // QDialog base. The result is null if there is none, which the ASSERT below catches.
        const auto pages = [](QDialog *D) { return D->findChild<QTabWidget *>(QStringLiteral("PageControl1")); };
        {
            // The inner scope closes and destroys the first card before the second is built.
            // Anything the second knows of the page must have been kept outside the card.
            std::unique_ptr<QDialog> d = open();
            ASSERT_TRUE(pages(d.get())) << c.what;
            pages(d.get())->setCurrentIndex(c.leftOn);
            d->reject();
        }
        std::unique_ptr<QDialog> d = open();
        EXPECT_EQ(pages(d.get())->currentIndex(), c.expected) << c.what;
        d->reject();
    }
    // The configuration is shared by the whole program, so the setting is switched off again and
    // later tests find their cards on the first page.
    GlobalConfig()->WriteBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false);
}

TEST_F(DiscountMethodScreens, ChargePlanCardsShowTheirChangeHistoryShot)
{
    // Two changes of the plan and one of its group, written as the routines would.
    bvxtest::exec(db.get(), "update charge_plans set qty_sum = 120, note = 'с 2026 года' where charge_plan_id = 93301;"
                            "update charge_plan_groups set name = 'Условная абонплата (мин)' where charge_plan_group_id = 93301");
    // Read after the updates above, so the cards open on the changed records.
    TChargeGroup g;
    for (const TChargeGroup &x : TChargePlanRoutines::Groups(CurrentDBConnection()))
        if (x.Id == 93301)
            g = x;
    TChargePlan p;
    for (const TChargePlan &x : TChargePlanRoutines::Plans(CurrentDBConnection()))
        if (x.Id == 93301)
            p = x;
    ASSERT_EQ(p.Id, 93301);
    {
        TfrmChargePlan card(nullptr, p, false, {g}, false);
        ASSERT_TRUE(card.HistoryFrame());
        // The history page is the last one, so its index is taken from the count and does not
        // depend on how many pages stand before it.
        const int tab = card.Pages->count() - 1;
        EXPECT_EQ(card.Pages->tabText(tab), QStringLiteral("Протокол"));
        const QStringList rows = HistoryRows(card.HistoryFrame());
        // SetUp stored a sum of 100 and the update made it 120; the row carries the new value.
        // contains() is used because other changes may be listed as well. On failure all rows are
        // printed.
        EXPECT_TRUE(rows.contains(QStringLiteral("Сумма=120"))) << rows.join(u' ').toStdString();
        EXPECT_TRUE(rows.contains(QStringLiteral("Примечание=с 2026 года"))) << rows.join(u' ').toStdString();
        // The page is brought to the front after its rows have been loaded, so that the picture
        // shows them.
        card.Pages->setCurrentIndex(tab);
        card.resize(720, 460);
        card.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&card, QStringLiteral("clients_charge_plan_history"));
        card.reject();
    }
    {
        TfrmChargePlanGroup card(nullptr, g, true);
        ASSERT_TRUE(card.HistoryFrame());
        const QStringList rows = HistoryRows(card.HistoryFrame());
        const bool renamed = rows.contains(QStringLiteral("Название группы=Условная абонплата (мин)"));
        EXPECT_TRUE(renamed) << rows.join(u' ').toStdString();
        card.reject();
    }
    // A new plan has no history yet.
    TChargePlan fresh;
    fresh.GroupId = 93301;
    TfrmChargePlan card(nullptr, fresh, true, {g}, false);
    // For an unsaved plan the frame must not exist at all, so callers of HistoryFrame() have to
    // expect null.
    EXPECT_FALSE(card.HistoryFrame());
    card.reject();
}

// The discount plan card reaches the methods window as the charge plan card does: "Выбрать метод"
// starts from the plan's method, "Создать новый метод" ends with the new method chosen; a user
// function's method and no method leave nothing to choose from.
TEST_F(DiscountMethodScreens, DiscountPlanCardCreatesOrChoosesItsMethodInTheMethodsWindow)
{
    // The plan is put together in memory and not read from the database: the card needs just the
    // group, the start date and the method for what is checked here.
    TDiscountPlan p;
    p.GroupId = 8101;
    p.Begin = QDate(2026, 1, 1);
    p.MethodId = 93301;
    TfrmDiscountPlan card(nullptr, p, QStringLiteral("Скидки за объём связи"), nullptr);
    EXPECT_EQ(card.cbDiscountMethod->currentData().toString(), QStringLiteral("93301"));
    EXPECT_LT(card.cbDiscountMethod->findData(QStringLiteral("93303")), 0) << "only methods by statistics";
    EXPECT_TRUE(card.sbEdit->isEnabled());

    QString opened;
    card.OnMethodsWindow = [&](TfrmDiscountMethods *W) {
        QTimer::singleShot(0, W, [W, &opened] {
            EXPECT_TRUE(W->pnlButtons->isVisible()) << "the window chooses";
            ASSERT_TRUE(W->Tree()->currentItem());
            // Noted inside the window and compared after SelectMethod, which returns once the
            // window has closed. An empty string would mean that the steps did not run.
            opened = W->Tree()->currentItem()->text(1);
            // Chooses an operator on purpose; 93312 belongs to 93301, and that is the id the combo
            // must hold afterwards.
            ASSERT_TRUE(W->Focus(TfrmDiscountMethods::nkDetail, 93312));
            W->Choose();
        });
    };
    card.SelectMethod();
    EXPECT_EQ(opened, QStringLiteral("0 <=")) << "the window starts on the plan's method";
    EXPECT_EQ(card.cbDiscountMethod->currentData().toString(), QStringLiteral("93301")) << "an operator gives its method";

    card.OnMethodsWindow = [](TfrmDiscountMethods *W) {
        W->OnCard = [W](QDialog *D) {
            QTimer::singleShot(0, D, [D, W] {
                auto *m = qobject_cast<TfrmDiscountMethod *>(D);
                ASSERT_TRUE(m);
                EXPECT_FALSE(m->cbTypeName->isEnabled()) << "a discount is by statistics";
                m->edName->setText(QStringLiteral("Новый для скидки"));
                m->accept();
                // Queued on the window for the same reason as in the charge plan test: the card
                // has to return and the new method be focused before it can be chosen.
                QTimer::singleShot(0, W, [W] { W->Choose(); });
            });
        };
    };
    card.NewMethod();
    const QString made = QString::fromStdString(q("select discount_method_id from discount_methods where name = 'Новый для скидки'"));
    // An empty id would mean that no method was saved, and the comparisons below would then say
    // nothing.
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(card.cbDiscountMethod->currentData().toString(), made) << "the new method is offered and chosen";

    // Cancelled: the choice stays.
    card.OnMethodsWindow = [](TfrmDiscountMethods *W) { QTimer::singleShot(0, W, [W] { W->reject(); }); };
    // The combo holds the method just created, so a cancelled window that cleared the choice or
    // returned its focused method's id anew is told apart by this value staying as it was.
    card.SelectMethod();
    EXPECT_EQ(card.cbDiscountMethod->currentData().toString(), made);

    card.cbDiscountMethod->setCurrentIndex(card.cbDiscountMethod->findData(QStringLiteral("93302")));
    EXPECT_FALSE(card.sbEdit->isEnabled()) << "a user function's method";
    // Index 0 is the blank entry. Without a method there is nothing to open the window on, but
    // creating one stays possible, as sbNew shows.
    card.cbDiscountMethod->setCurrentIndex(0);
    EXPECT_FALSE(card.sbEdit->isEnabled()) << "no method";
    EXPECT_TRUE(card.sbNew->isEnabled());
    card.cbDiscountMethod->setCurrentIndex(card.cbDiscountMethod->findData(made));
    card.Pages->setCurrentIndex(1);
    card.resize(620, 480);
    card.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&card, QStringLiteral("clients_discount_plan_method"));
    card.reject();
}

TEST_F(DiscountMethodScreens, ChargePlansFrameOffersTheClassesThatUseChargePlansAsRadioItems)
{
    // A class that no charge plan group uses. It must be missing from the submenu, and selecting
    // it further down must be refused.
    bvxtest::exec(db.get(), "insert into service_classes (service_class, name) values ('Y', 'Без планов платежей') "
                            "on conflict do nothing");
    TframeChargePlans frame;
    // Init comes before Open, here and for the other two frames below.
    frame.Init();
    frame.Open();
    EXPECT_EQ(ClassItems(frame.ServiceClassItems()).join(u','), QStringLiteral("I,T"));
    for (QAction *a : frame.ServiceClassItems())
        EXPECT_TRUE(a->isCheckable());
    ASSERT_TRUE(frame.SelectServiceClass(u'T'));
    EXPECT_EQ(frame.smiServiceClass->text(), QStringLiteral("Телефония"));
    EXPECT_TRUE(frame.Focus(TframeChargePlans::nkGroup, 93301));
    ASSERT_TRUE(frame.SelectServiceClass(u'I'));
    // Counts the checked items after two selections, T and then I. A result of 2 would mean that
    // the earlier item kept its mark.
    int checked = 0;
    for (QAction *a : frame.ServiceClassItems())
        checked += a->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1) << "one radio item";
    EXPECT_FALSE(frame.Focus(TframeChargePlans::nkGroup, 93301)) << "a group of another class is hidden";
    // A refused selection returns false and must leave the current class alone: the next frame
    // still starts with 'I', not 'Y'.
    EXPECT_FALSE(frame.SelectServiceClass(u'Y')) << "a class without charge plans is not offered";
    {
        // Built while the first frame still exists, so the class must have been kept when it was
        // selected and not when the frame is destroyed.
        TframeChargePlans next;
        next.Init();
        next.Open();
        EXPECT_EQ(next.CurrentServiceClass(), QChar(u'I')) << "the class chosen last, while the program runs";
    }
    // A chooser's class: shown and fixed.
    TframeChargePlans chooser;
    // Set before Init, which takes it as the fixed class. It also has to win over the class chosen
    // last: that is 'I' by now, yet the frame must show the telephony.
    chooser._ServiceClass = u'T';
    chooser.Init();
    chooser.Open();
    EXPECT_EQ(chooser.smiServiceClass->text(), QStringLiteral("Телефония"));
    // The submenu is disabled, so the user cannot leave the class that was given from outside.
    EXPECT_FALSE(chooser.smiServiceClass->isEnabled());
    EXPECT_TRUE(chooser.Focus(TframeChargePlans::nkGroup, 93301));
}

} // namespace
