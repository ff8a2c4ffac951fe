// The code selector's search and choice over a small tree of its own: the search line over names,
// full codes and ids, the filters of classes, schemes, call types and zones, the excluded subtree
// and the marked codes alone; the filter lists and their captions; marks that outlive a search,
// the appended result and the search history; the starting codes that may not be chosen, the
// subtree marks that give only the leaves, and the code that serves a number. A shot.
#include "zones/zpc_man.h"
#include "zones/data/zone_routines.h"

#include "client_objects_dm.h"

#include "session/global_params.h"
#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <set>

namespace {

// Goes through the test helper's connection and not through CurrentDBConnection(), which the code
// under test uses.
void Sql(const std::string &Text)
{
    bvxtest::exec(bvxtest::connectTestDb().get(), Text);
}

// Sets a global parameter for one test. The old rows go first, so a repeated call replaces the
// value, and an empty Value only removes the parameter, which is how TearDown and the "no schemes"
// check use it.
void Param(const std::string &Code, const std::string &Value)
{
    Sql("delete from global_params where param_code = '" + Code + "'; delete from parameter_types where param_code = '" + Code
        + "';"
        + (Value.empty() ? std::string()
                         : " insert into parameter_types (param_code, param_category_id, name) select '" + Code
                               + "', param_category_id, 'x' from parameter_categories where code = 'SYSTEM';"
                                 " insert into global_params (param_code, value) values ('"
                               + Code + "', '" + Value + "');"));
    // Values read earlier must be dropped here, or a selector built next could still follow the
    // previous setting.
    TbvxGlobalParams::Reset();
}

// Gives each test the same six codes, one scheme, one grid and one zone, under ids kept for this
// suite. The child codes are inserted without a full code, yet the tests search for 8495 and
// 84951, so they count on the database building it from the parent's. A code added here changes
// the expected sets of nearly all the tests below.
class CodeSelectorSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The home is set before the client starts because selectors remember their history and
        // options: the history test expects exactly three lines, which leftovers from elsewhere
        // would spoil.
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        // 8 (no scheme) with 8495 (scheme S) and its 84951 (S, linked to zone Z), 8812 (no scheme,
        // but of S's code grid) and 8900 (its call type may change); 8800 of the Internet class.
        Sql("insert into phone_code_groups (phone_code_group_id, service_class, name) values (45691, 'T', 'Сетка S');"
            "insert into zone_groups (zone_group_id, name, phone_code_group_id) values (45690, 'Схема S', 45691);"
            "insert into zones (zone_id, zone_group_id, zone_name, service_class, call_type, source_id) "
            "values (45692, 45690, 'Зона Z', 'T', 'L', 201);"
            "insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, full_phone_code, phone_code_name, "
            "phone_code_group_id, zone_group_id, service_class, call_type, can_change_call_type) values "
            "(45601, null, '8', '8', 'Восемь', null, null, 'T', null, 0), "
            "(45602, 45601, '495', null, 'Восемь Москва', null, 45690, 'T', 'M', 0), "
            "(45603, 45602, '1', null, 'Восемь Москва центр', null, 45690, 'T', 'L', 0), "
            "(45604, 45601, '812', null, 'Восемь Питер', 45691, null, 'T', 'M', 0), "
            "(45605, 45601, '900', null, 'Восемь мобильные', null, null, 'T', 'W', 1), "
            "(45606, null, '8800', '8800', 'Восьмисотые', null, null, 'I', 'N', 0);"
            "insert into zones_phone_codes (phone_code_id, zone_id, zone_group_id) values (45603, 45692, 45690);");
    }
    void TearDown() override
    {
        // Rows go before the rows they refer to: links, then codes, zones, the scheme and last its
        // grid. The id range is wider than the six codes inserted and matches Ours().
        Sql("delete from zones_phone_codes where phone_code_id between 45601 and 45699;"
            "delete from phone_codes where phone_code_id between 45601 and 45699;"
            "delete from zones where zone_id = 45692; delete from zone_groups where zone_group_id = 45690;"
            "delete from phone_code_groups where phone_code_group_id = 45691;");
        // Done here and not at the end of the tests that set it, so a test that stops halfway does
        // not pass the setting on to the next.
        Param("use_zone_groups_for_ph_codes", "");
        objtest::StopDM();
    }
    QTemporaryDir home;
};

// The database may hold other codes, which a wide search such as "8*" would also find; the
// expected sets speak of this range only.
bool Ours(qint64 Id)
{
    return Id >= 45601 && Id <= 45699;
}

// The codes of the tree shown, in tree order.
QList<qint64> Shown(QTreeWidget *T)
{
    // The iterator goes parent first, then its children, and also visits collapsed rows, so
    // nothing has to be expanded before a check.
    QList<qint64> out;
    for (QTreeWidgetItemIterator it(T); *it; ++it)
        if (Ours((*it)->data(0, Qt::UserRole).toLongLong()))
            out << (*it)->data(0, Qt::UserRole).toLongLong();
    return out;
}

std::set<qint64> ShownSet(QTreeWidget *T)
{
    // The list is held in a variable because both iterators must come from the same one; two calls
    // of Shown() would give two lists.
    const QList<qint64> ids = Shown(T);
    return std::set<qint64>(ids.cbegin(), ids.cend());
}

// Null when the code is not in the tree. Some checks rely on that to prove a row is gone; the
// others use the pointer at once, so a row missing there crashes the test and does not merely fail
// it.
QTreeWidgetItem *Row(QTreeWidget *T, qint64 Id)
{
    for (QTreeWidgetItemIterator it(T); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toLongLong() == Id)
            return *it;
    return nullptr;
}

// Compares the whole caption, case included, and gives null when no item has it.
QListWidgetItem *Item(QListWidget *L, const QString &Text)
{
    for (int i = 0; i < L->count(); ++i)
        if (L->item(i)->text() == Text)
            return L->item(i);
    return nullptr;
}

// Filters hide their items and keep them in the list, so a count of items would not show what is
// offered. The order is the list's own.
QStringList Visible(QListWidget *L)
{
    QStringList out;
    for (int i = 0; i < L->count(); ++i)
        if (!L->item(i)->isHidden())
            out << L->item(i)->text();
    return out;
}

} // namespace

// Runs a table of searches straight against the database, with no dialog. For each case Hits are
// the rows of Flag 0, and Found adds the ancestors and children that come along, so a code wrongly
// taken for a match fails even when it is rightly shown.
TEST_F(CodeSelectorSearch, EachFilterFindsItsCodesWithTheirAncestors)
{
    struct Case
    {
        const char *Name;
        TCodeSearch S;
        std::set<qint64> Hits, Found;
    };
    // Starts from the default search, so each case names only the conditions it is about; parents
    // are on and children off unless a case says otherwise.
    const auto search = [](auto &&Set) {
        TCodeSearch s;
        Set(s);
        return s;
    };
    // Some cases traced: "москва" is in the names of 45602 and 45603, and 45601 comes only as
    // their ancestor. "849?" allows one character after 849, so 8495 passes and 84951 does not.
    // The preset call type M also takes 45601, which has none, while the marked M leaves it a mere
    // ancestor. 45604 has no scheme of its own but belongs to scheme 45690 through its grid 45691.
    const Case cases[] = {
        {"a name anywhere, any letter case", search([](TCodeSearch &s) { s.Text = u"москва"_qs; }), {45602, 45603},
         {45601, 45602, 45603}},
        {"a full code exactly", search([](TCodeSearch &s) { s.Text = u"8495\\"_qs; }), {45602}, {45601, 45602}},
        {"a mask as it stands", search([](TCodeSearch &s) { s.Text = u"849?"_qs; }), {45602}, {45601, 45602}},
        {"an id only when asked", search([](TCodeSearch &s) { s.Text = u"45604"_qs; s.ById = true; }), {45604},
         {45601, 45604}},
        {"an id is no name", search([](TCodeSearch &s) { s.Text = u"45604"_qs; }), {}, {}},
        {"the caller's call type or none", search([](TCodeSearch &s) { s.PresetCallTypes = {u"M"_qs}; }),
         {45601, 45602, 45604}, {45601, 45602, 45604}},
        {"call types marked: exactly those", search([](TCodeSearch &s) { s.CallTypes = {u"M"_qs}; }), {45602, 45604},
         {45601, 45602, 45604}},
        {"and the codes whose call type may change",
         search([](TCodeSearch &s) { s.CallTypes = {u"M"_qs}; s.AddCanChangeCallType = true; }), {45602, 45604, 45605},
         {45601, 45602, 45604, 45605}},
        {"a fixed class", search([](TCodeSearch &s) { s.ServiceClass = u"I"_qs; }), {45606}, {45606}},
        {"classes marked", search([](TCodeSearch &s) { s.ServiceClasses = {u"I"_qs, u"T"_qs}; s.Text = u"8800\\"_qs; }),
         {45606}, {45606}},
        {"a scheme with its code grid", search([](TCodeSearch &s) { s.ZoneGroupIds = {45690}; }), {45602, 45603, 45604},
         {45601, 45602, 45603, 45604}},
        {"and the codes of no scheme", search([](TCodeSearch &s) { s.ZoneGroupIds = {45690}; s.CommonCodes = true; }),
         {45601, 45602, 45603, 45604, 45605, 45606}, {45601, 45602, 45603, 45604, 45605, 45606}},
        {"a zone", search([](TCodeSearch &s) { s.ZoneIds = {45692}; }), {45603}, {45601, 45602, 45603}},
        {"an excluded code takes its subtree", search([](TCodeSearch &s) { s.ExcludeIds = {45602}; }),
         {45601, 45604, 45605, 45606}, {45601, 45604, 45605, 45606}},
        {"the marked alone, whatever the line",
         search([](TCodeSearch &s) { s.CheckedOnly = true; s.CheckedIds = {45603}; s.Text = u"питер"_qs; }), {45603},
         {45601, 45602, 45603}},
        {"the children when asked", search([](TCodeSearch &s) { s.Text = u"8495\\"_qs; s.WithChildren = true; }), {45602},
         {45601, 45602, 45603}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::set<qint64> hits, found;
        // An exception is turned into a failure of its case, so the remaining cases still run.
        try {
            for (const TCodeRow &r : TZoneRoutines::SearchCodes(CurrentDBConnection(), c.S))
                if (Ours(r.Id)) {
                    found.insert(r.Id);
                    if (r.Flag == 0)
                        hits.insert(r.Id);
                }
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(hits, c.Hits);
        EXPECT_EQ(found, c.Found);
    }
    // A hostile line is only a pattern.
    TCodeSearch s;
    s.Text = u"'); delete from phone_codes; --"_qs;
    EXPECT_NO_THROW(TZoneRoutines::SearchCodes(CurrentDBConnection(), s));
    // Counted over the helper's connection; 6 are the codes SetUp inserted, 45601 to 45606.
    EXPECT_EQ(bvxtest::scalar(bvxtest::connectTestDb().get(), "select count(*) from phone_codes where phone_code_id "
                                                               "between 45601 and 45699"),
              "6");
}

// Follows the filter buttons and lists as marks are set and as the caller fixes values. The steps
// build on one dialog, so each one starts from the state the earlier ones left.
TEST_F(CodeSelectorSearch, TheFilterListsFollowTheCallerAndSumTheChoiceUp)
{
    // Set before the dialog is built; the last step likewise needs a new selector to see the
    // parameter gone.
    Param("use_zone_groups_for_ph_codes", "1");
    TfrmCodeSelector d(CurrentDBConnection());
    // isHidden() is asked because the dialog is never shown here: isVisible() would be false for
    // every button.
    EXPECT_FALSE(d.btnServiceClass->isHidden());
    EXPECT_FALSE(d.btnZoneGroups->isHidden());
    EXPECT_EQ(d.btnServiceClass->text(), u"( все )"_qs);
    ASSERT_TRUE(Item(d.lstZoneGroups, u"(Общие коды направлений)"_qs));
    // A class marked leaves only its call types and clears the call types marked before.
    Item(d.lstCallTypes, u"Местные"_qs)->setCheckState(Qt::Checked);
    Item(d.lstCallTypes, u"Междугородные"_qs)->setCheckState(Qt::Checked);
    // The caption gives the name for a single mark, a count for several, and "( все )" when none
    // or all are marked.
    EXPECT_EQ(d.btnCallTypes->text(), u"( 2 записи )"_qs);
    Item(d.lstServiceClasses, u"Интернет"_qs)->setCheckState(Qt::Checked);
    EXPECT_EQ(d.btnServiceClass->text(), u"Интернет"_qs);
    EXPECT_EQ(Visible(d.lstCallTypes), QStringList{u"Трафик"_qs});
    EXPECT_EQ(d.btnCallTypes->text(), u"( все )"_qs);
    // All marked is no choice.
    for (int i = 0; i < d.lstServiceClasses->count(); ++i)
        d.lstServiceClasses->item(i)->setCheckState(Qt::Checked);
    EXPECT_EQ(d.btnServiceClass->text(), u"( все )"_qs);
    // One call type marked: the search finds exactly its codes.
    Item(d.lstCallTypes, u"Междугородные"_qs)->setCheckState(Qt::Checked);
    // With children on, 45603 would come back under the match 45602 although its call type is L.
    // Without them only the two codes of type M remain, under their ancestor 45601.
    d.chkChildren->setChecked(false);
    d.SetSearchText(u"8*"_qs);
    d.Search();
    EXPECT_EQ(ShownSet(d.tvCodes), (std::set<qint64>{45601, 45602, 45604}));
    // The caller's scheme: with the common codes the list offers both, without them it is fixed.
    d.SetZoneGroupIds({45690}, true);
    EXPECT_EQ(Visible(d.lstZoneGroups), (QStringList{u"(Общие коды направлений)"_qs, u"Схема S"_qs}));
    EXPECT_FALSE(d.btnZoneGroups->isHidden());
    d.SetZoneGroupIds({45690}, false);
    EXPECT_TRUE(d.btnZoneGroups->isHidden());
    // A call type or a class fixed by the caller hides its filter.
    d.SetCallTypeIds({u"M"_qs});
    EXPECT_TRUE(d.btnCallTypes->isHidden());
    d.SetServiceClass(u"T"_qs);
    EXPECT_TRUE(d.btnServiceClass->isHidden());
    // Shown disabled instead when asked.
    d.SetDisableWrappers(true);
    // The switch also acts on filters fixed before it was set: all three were hidden a moment ago
    // and now show greyed out.
    EXPECT_FALSE(d.btnCallTypes->isHidden());
    EXPECT_FALSE(d.btnCallTypes->isEnabled());
    EXPECT_FALSE(d.btnServiceClass->isEnabled());
    EXPECT_FALSE(d.btnZoneGroups->isEnabled());
    // One scheme at most: marking another takes the mark off the first.
    d.SetZoneGroupIds({}, false);
    d.SetDisableZoneGroupsMultiselect(true);
    EXPECT_TRUE(d.btnZoneGroups->isEnabled());
    Item(d.lstZoneGroups, u"Схема S"_qs)->setCheckState(Qt::Checked);
    Item(d.lstZoneGroups, u"(Общие коды направлений)"_qs)->setCheckState(Qt::Checked);
    EXPECT_EQ(Item(d.lstZoneGroups, u"Схема S"_qs)->checkState(), Qt::Unchecked);
    EXPECT_EQ(d.btnZoneGroups->text(), u"(Общие коды направлений)"_qs);
    // Without schemes serving the codes there is no scheme filter.
    Param("use_zone_groups_for_ph_codes", "");
    TfrmCodeSelector plain(CurrentDBConnection());
    EXPECT_TRUE(plain.btnZoneGroups->isHidden());
}

// Follows one choice through several searches: marks belong to the dialog and not to the rows, so
// they must survive a row's leaving the tree and return with it.
TEST_F(CodeSelectorSearch, MarksOutliveASearchAndTheMarkedAloneComeBack)
{
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetPhoneCodeIds({45603});
    d.SetSearchText(u"москва"_qs);
    d.Search();
    EXPECT_EQ(Row(d.tvCodes, 45603)->checkState(0), Qt::Checked);
    EXPECT_TRUE(Row(d.tvCodes, 45603)->font(0).bold()) << "a hit";
    EXPECT_FALSE(Row(d.tvCodes, 45601)->font(0).bold()) << "an ancestor";
    // Another search: 84951 is gone from the list, not from the choice.
    d.SetSearchText(u"питер"_qs);
    d.Search();
    EXPECT_EQ(Row(d.tvCodes, 45603), nullptr);
    Row(d.tvCodes, 45604)->setCheckState(0, Qt::Checked);
    // The order is checked too: the mark on a shown row, 45604, comes before 45603, which is
    // remembered but not in the tree.
    EXPECT_EQ(d.SelectedIds(), (QList<qint64>{45604, 45603}));
    EXPECT_EQ(d.lblStatus->text(), u"Выбрано: 2"_qs);
    // Appended, both are shown and marked.
    d.acAppend->setChecked(true);
    d.SetSearchText(u"москва"_qs);
    d.Search();
    EXPECT_TRUE(Row(d.tvCodes, 45604) && Row(d.tvCodes, 45603));
    EXPECT_EQ(Row(d.tvCodes, 45603)->checkState(0), Qt::Checked);
    // The marked alone, under their ancestors, the first of them current.
    d.SetSearchText(u"8*"_qs);
    d.acAppend->setChecked(false);
    d.Search();
    EXPECT_TRUE(Row(d.tvCodes, 45606));
    d.acOnlyChecked->trigger();
    // 45603 brings its ancestors 45602 and 45601, and 45604 brings 45601; 45605 and 45606 are
    // unmarked and go.
    EXPECT_EQ(ShownSet(d.tvCodes), (std::set<qint64>{45601, 45602, 45603, 45604}));
    // Either marked code will do as the current one, but not an ancestor shown only for its place
    // in the tree.
    EXPECT_TRUE(d.CurrentCodeId() == 45603 || d.CurrentCodeId() == 45604);
    // Unmarking all leaves no choice: the marked alone then changes nothing.
    d.tvCodes->clearSelection();
    d.acClearChecked->trigger();
    // Taken after the marks are cleared, so the comparison shows the effect of the second trigger
    // alone.
    const QList<qint64> before = Shown(d.tvCodes);
    d.acOnlyChecked->trigger();
    EXPECT_EQ(Shown(d.tvCodes), before);
    // The history: newest first, each once, and back in the next selector.
    EXPECT_EQ(d.cbxFilter->itemText(0), u"8*"_qs);
    EXPECT_EQ(d.cbxFilter->findText(u"москва"_qs), 1);
    EXPECT_EQ(d.cbxFilter->count(), 3);
    d.acAutoRefresh->setChecked(true);
    // The state has to be written before the next selector is built, as that one is expected to
    // have it as soon as it is constructed.
    d.SaveState();
    TfrmCodeSelector next(CurrentDBConnection());
    EXPECT_EQ(next.cbxFilter->count(), 3);
    EXPECT_EQ(next.cbxFilter->itemText(2), u"питер"_qs);
    EXPECT_TRUE(next.acAutoRefresh->isChecked());
    EXPECT_FALSE(next.acAppend->isChecked());
}

// 45602 is the starting code and 45603 lies under it, so either mark must block OK, while 45604, a
// sibling, must not. Each mark is taken off before the next is set, so every check has a single
// cause.
TEST_F(CodeSelectorSearch, TheStartingCodeAndItsSubtreeMayNotBeChosen)
{
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetPhoneCodeIds({45602});
    d.SetCanNotSelectChild(true);
    d.SetSearchText(u"8*"_qs);
    d.Search();
    EXPECT_FALSE(d.OkEnabled()) << "the starting code is marked";
    Row(d.tvCodes, 45602)->setCheckState(0, Qt::Unchecked);
    Row(d.tvCodes, 45603)->setCheckState(0, Qt::Checked);
    EXPECT_FALSE(d.OkEnabled()) << "a code under it";
    Row(d.tvCodes, 45603)->setCheckState(0, Qt::Unchecked);
    Row(d.tvCodes, 45604)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(d.OkEnabled());
    // Called directly, without an event loop: the result and the choice must both be readable
    // after the dialog has closed.
    d.accept();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(d.SelectedIds(), QList<qint64>{45604});
}

// The starting code comes back as a selected row, and the limit of 2 is tested by going past it.
TEST_F(CodeSelectorSearch, WithoutCheckBoxesTheSelectionIsTheChoice)
{
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetCheckMarks(false);
    d.SetMaxPhoneCodes(2);
    d.SetPhoneCodeIds({45604});
    d.SetSearchText(u"8*"_qs);
    d.SearchCodes(false, false, true);
    EXPECT_TRUE(Row(d.tvCodes, 45604)->isSelected());
    // An item view draws a check box only where this role holds a value, so an invalid QVariant
    // proves there is none; Unchecked would still draw an empty box.
    EXPECT_EQ(Row(d.tvCodes, 45604)->data(0, Qt::CheckStateRole), QVariant()) << "no check box";
    EXPECT_EQ(d.SelectedIds(), QList<qint64>{45604});
    EXPECT_TRUE(d.OkEnabled());
    Row(d.tvCodes, 45602)->setSelected(true);
    Row(d.tvCodes, 45603)->setSelected(true);
    // 45604, 45602 and 45603 are all kept: going past the limit disables OK but does not trim the
    // selection.
    EXPECT_EQ(d.SelectedIds().size(), 3);
    EXPECT_FALSE(d.OkEnabled()) << "past the limit";
    d.tvCodes->clearSelection();
    // Unlike marks, a selection is not remembered: the starting code 45604 does not return once
    // its row is deselected.
    EXPECT_TRUE(d.SelectedIds().isEmpty());
    EXPECT_FALSE(d.OkEnabled());
}

// Compares the same mark on 45601 under both rules: with automatic marking it stands for the
// leaves below, without it for the code itself.
TEST_F(CodeSelectorSearch, ASubtreeMarkGivesItsLeavesAndAMixedParentIsNoMark)
{
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetAutoCheckChildren(true);
    // The closing backslash makes 45601 the only match, so the rest of its subtree is listed only
    // because children are asked for on the next line.
    d.SetSearchText(u"8\\"_qs);
    d.chkChildren->setChecked(true);
    d.Search();
    Row(d.tvCodes, 45601)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Row(d.tvCodes, 45603)->checkState(0), Qt::Checked);
    QList<qint64> ids = d.SelectedIds();
    // 45601 and 45602 are marked as well but have children, so they are left out of the choice.
    EXPECT_EQ(std::set<qint64>(ids.cbegin(), ids.cend()), (std::set<qint64>{45603, 45604, 45605}));
    Row(d.tvCodes, 45603)->setCheckState(0, Qt::Unchecked);
    // 45604 and 45605 are still marked, so 45601 is neither full nor empty; a partial mark counts
    // as no choice, and only those two leaves remain.
    EXPECT_EQ(Row(d.tvCodes, 45601)->checkState(0), Qt::PartiallyChecked);
    ids = d.SelectedIds();
    EXPECT_EQ(std::set<qint64>(ids.cbegin(), ids.cend()), (std::set<qint64>{45604, 45605}));
    // Without the rule a parent is a code of its own.
    TfrmCodeSelector plain(CurrentDBConnection());
    plain.SetSearchText(u"8\\"_qs);
    plain.Search();
    Row(plain.tvCodes, 45601)->setCheckState(0, Qt::Checked);
    // The row is used without a null check, so this search must list children although the box is
    // not set here.
    EXPECT_EQ(Row(plain.tvCodes, 45604)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(plain.SelectedIds(), QList<qint64>{45601});
}

// A number to find is good for one search only; the text left in the line then works as an
// ordinary mask.
TEST_F(CodeSelectorSearch, TheCodeOfANumberOnceThenTheSearchLine)
{
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetFindPhoneCode(u"849512345"_qs);
    d.Search();
    // 849512345 begins with 8, 8495 and 84951; the last is the longest, and it is the full code of
    // 45603.
    EXPECT_EQ(d.CurrentCodeId(), 45603) << "the longest code that begins the number";
    EXPECT_EQ(Shown(d.tvCodes), (QList<qint64>{45601, 45602, 45603}));
    // Next time the line is a search text like any other: no name or code holds the number.
    d.Search();
    EXPECT_TRUE(Shown(d.tvCodes).isEmpty());
}

// Checks no values and only takes a picture of the selector with its filters in use. Of the
// suite's codes 45602, 45603 and 45604 match, under 45601; 45605 has another call type and 45606
// another class.
TEST_F(CodeSelectorSearch, CodeSelectorFiltersShot)
{
    Param("use_zone_groups_for_ph_codes", "1");
    TfrmCodeSelector d(CurrentDBConnection());
    d.SetPhoneCodeIds({45604});
    // The class is marked first because marking one clears the call types marked before it.
    Item(d.lstServiceClasses, u"Телефония"_qs)->setCheckState(Qt::Checked);
    Item(d.lstCallTypes, u"Междугородные"_qs)->setCheckState(Qt::Checked);
    Item(d.lstCallTypes, u"Местные"_qs)->setCheckState(Qt::Checked);
    d.SetSearchText(u"восемь"_qs);
    d.Search();
    d.GoToCode(45603);
    d.show();
    // Lets the pending layout and paint events run, so the picture shows the finished window.
    QApplication::processEvents();
    bvxtest::SaveShot(&d, u"zones_code_selector_filters"_qs);
    d.hide();
}
