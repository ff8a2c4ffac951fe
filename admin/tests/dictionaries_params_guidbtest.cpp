// bxAdmin's parameter dictionaries over the demo database, as the demo administrator: the
// parameter catalogue (uniqueness by the database, defaults refused by their type, the search) and
// the parameter filters (ticks per reference value, only what changed written).
#include "dictionaries_fixture.h"

namespace {

// Walks the whole tree, children included, and returns the first item whose first column equals
// the text exactly, or nullptr when none does. The iterator gets no filter flags, so hidden items
// are found as well; the search checks below need that to ask a filtered-out node whether it is
// hidden.
QTreeWidgetItem *NodeByText(QTreeWidget *ATree, const QString &AText)
{
    for (QTreeWidgetItemIterator it(ATree); *it; ++it)
        if ((*it)->text(0) == AText)
            return *it;
    return nullptr;
}

// The type is picked by the code kept as item data, so the caption may change freely. A code the
// box does not hold gives index -1, which leaves nothing selected and reports no error here.
void ChooseValueType(TfrmParamType &ADlg, const QString &ACode)
{
    ADlg.cbType->setCurrentIndex(ADlg.cbType->findData(ACode));
}

} // namespace

// The blocks below form one chain and cannot be reordered: the category saved first holds the
// parameter types of the later blocks, the search looks for it, and it can be deleted at the end
// only because its types are deleted before it.
TEST_F(AdminDictionaries, ParameterCatalogueKeepsCategoriesAndTypesUniqueAndRefusesBadDefaultsShot)
{
    TbuDBConnection *db = DM->DBConnection();
    const qint64 system = QString::fromStdString(Q("select param_category_id from parameter_categories where code = 'SYSTEM'")).toLongLong();
    TfrmCustomParams w(db);
    ASSERT_TRUE(w.GoToCategory(system));
    EXPECT_EQ(w.Notebook->currentWidget(), w.ParamTypes);
    // Asserted, not just expected, because the next line dereferences CurrentType().
    ASSERT_TRUE(w.GoToType(u"brovix_db_version"_qs));
    EXPECT_EQ(w.StatusPanel->text(), w.CurrentType()->Remark);
    EXPECT_FALSE(w.acDelCat->isEnabled()) << "a category with parameter types is not deleted";
    // The node of a category type is not a category: it brings up a page of its own and leaves
    // nothing for the edit action to work on.
    ASSERT_TRUE(w.GoToCategoryType(u"G"_qs));
    EXPECT_EQ(w.Notebook->currentWidget(), w.CatTypeInfo);
    EXPECT_EQ(w.lblCatTypeName->text(), u"Глобальные параметры"_qs);
    EXPECT_FALSE(w.acEditCat->isEnabled());

    // A new category of the type; the same name again is refused by the database's index.
    TParamCategory c;
    c.CategoryType = u"G"_qs;
    TfrmParamCategory card(db, c, u"Глобальные параметры"_qs);
    card.edName->setText(u"Каталог: проверка"_qs);
    card.edCode->setText(u"ADM_CATALOGUE"_qs);
    // done() is called directly, as the OK button would end the dialog. A card that refuses does
    // not reach the accepted result, so result() tells a save from a refusal in all the blocks
    // below.
    card.done(QDialog::Accepted);
    ASSERT_EQ(card.result(), QDialog::Accepted);
    const qint64 id = card.Result().Id;
    EXPECT_EQ(Q("select name || '/' || code from parameter_categories where param_category_id = " + std::to_string(id)),
              "Каталог: проверка/ADM_CATALOGUE");
    {
        // While the guard lives, message boxes are answered with the given button and their texts
        // gather in Boxes::seen, so a refusal cannot stop the run waiting for a user.
        SinkGuard sink(IDOK);
        TfrmParamCategory again(db, c, u"Глобальные параметры"_qs);
        // Only the name is typed this time. The code typed on the first card is not repeated, so
        // the refusal is about the name.
        again.edName->setText(u"Каталог: проверка"_qs);
        again.done(QDialog::Accepted);
        EXPECT_NE(again.result(), QDialog::Accepted) << "the card stays open";
        ASSERT_FALSE(Boxes::seen.isEmpty());
        EXPECT_EQ(Boxes::seen.last().Text, u"Категория с таким названием уже существует"_qs);
    }
    // The refused insert must leave neither a second row nor an open transaction. The connection
    // is shared with the window and the later cards, and a failed transaction left open would make
    // their statements fail too.
    EXPECT_EQ(Q("select count(*) from parameter_categories where name = 'Каталог: проверка'"), "1");
    EXPECT_FALSE(db->InTransaction());
    w.Refresh(id);
    EXPECT_EQ(w.CurrentCategory(), id);
    EXPECT_TRUE(w.acDelCat->isEnabled()) << "empty, without subcategories";

    // Each type card is handed the categories it may offer; here they are narrowed to the category
    // type the new category belongs to.
    const QList<TParamCategory> categories = TParamCatalogue::Categories(db);
    QList<TParamCategory> ofG;
    for (const TParamCategory &k : categories)
        if (k.CategoryType == u"G")
            ofG << k;
    {
        // The value type decides what the other fields take.
        TfrmParamType t(db, NewParamType(id), true, ofG);
        ChooseValueType(t, u"A"_qs);
        EXPECT_TRUE(t.edDefault->isReadOnly());
        ChooseValueType(t, u"U"_qs);
        EXPECT_TRUE(t.cbListName->isEnabled());
        // A list is chosen on purpose before the type changes. With nothing chosen, the check that
        // the name is cleared would pass without testing the clearing.
        t.cbListName->setCurrentIndex(t.cbListName->count() - 1);
        ChooseValueType(t, u"I"_qs);
        EXPECT_FALSE(t.cbListName->isEnabled());
        EXPECT_TRUE(t.cbListName->currentData().toString().isEmpty()) << "the list name goes with the list types";
        EXPECT_FALSE(t.PageControl->isTabVisible(t.PageControl->indexOf(t.tsFormat)));
        ChooseValueType(t, u"C"_qs);
        EXPECT_TRUE(t.PageControl->isTabVisible(t.PageControl->indexOf(t.tsFormat)));

        // A default its type refuses is marked, and refused on OK.
        ChooseValueType(t, u"D"_qs);
        t.edName->setText(u"Дата проверки"_qs);
        t.edCode->setText(u"adm_cat_date"_qs);
        // The text has the right shape, two digits, two digits and four, but February has no 31st
        // day. The check must therefore know the calendar, not just the pattern. The mark and the
        // hint appear as the text changes, before OK is tried.
        t.edDefault->setText(u"31.02.2026"_qs);
        EXPECT_EQ(t.edDefault->toolTip(), u"Дата указывается в формате DD.MM.YYYY"_qs);
        EXPECT_TRUE(t.edDefault->styleSheet().contains(u"red"_qs));
        SinkGuard sink(IDOK);
        t.done(QDialog::Accepted);
        EXPECT_NE(t.result(), QDialog::Accepted);
        ASSERT_FALSE(Boxes::seen.isEmpty());
        EXPECT_EQ(Boxes::seen.last().Text, u"Дата указывается в формате DD.MM.YYYY"_qs);
        EXPECT_EQ(Q("select count(*) from parameter_types where param_code = 'adm_cat_date'"), "0");
        // The same card is corrected and accepted, which shows that a refusal leaves it usable.
        // 2026 is no leap year, so the 28th is the last day its February takes.
        t.edDefault->setText(u"28.02.2026"_qs);
        EXPECT_TRUE(t.edDefault->toolTip().isEmpty());
        t.done(QDialog::Accepted);
        EXPECT_EQ(t.result(), QDialog::Accepted);
        EXPECT_EQ(Q("select def_value from parameter_types where param_code = 'adm_cat_date'"), "28.02.2026");
    }
    {
        // Money is stored digit for digit; an address keeps no default.
        TfrmParamType t(db, NewParamType(id), true, ofG);
        ChooseValueType(t, u"$"_qs);
        t.edName->setText(u"Сумма проверки"_qs);
        t.edCode->setText(u"adm_cat_money"_qs);
        // Nineteen significant digits are more than a double can hold: whole numbers are exact
        // only up to 9007199254740992. A conversion to floating point anywhere on the way would
        // change the last digits, so the value has to travel as text or as an exact decimal.
        t.edDefault->setText(u"12345678901234567.89"_qs);
        t.done(QDialog::Accepted);
        ASSERT_EQ(t.result(), QDialog::Accepted);
        EXPECT_EQ(Q("select def_value from parameter_types where param_code = 'adm_cat_money'"), "12345678901234567.89");
        TParamType a = NewParamType(id);
        // The default is put into the record before the card is built, since the card makes the
        // field read-only once the address type is chosen.
        a.DefValue = u"Москва"_qs;
        TfrmParamType addr(db, a, true, ofG);
        ChooseValueType(addr, u"A"_qs);
        addr.edName->setText(u"Адрес проверки"_qs);
        addr.edCode->setText(u"adm_cat_addr"_qs);
        addr.done(QDialog::Accepted);
        ASSERT_EQ(addr.result(), QDialog::Accepted);
        // The coalesce marker keeps a null apart from an empty string, which would read as ""
        // here; the saved default has to be null.
        EXPECT_EQ(Q("select coalesce(def_value, '<null>') from parameter_types where param_code = 'adm_cat_addr'"), "<null>");
    }
    {
        // A code taken already is refused by the key, also when another category holds it.
        SinkGuard sink(IDOK);
        // The card belongs to the new category while the code is held by a type of the system
        // category, so uniqueness is tested across categories.
        TfrmParamType t(db, NewParamType(id), true, ofG);
        t.edName->setText(u"Двойник"_qs);
        t.edCode->setText(u"brovix_db_version"_qs);
        t.done(QDialog::Accepted);
        EXPECT_NE(t.result(), QDialog::Accepted);
        ASSERT_FALSE(Boxes::seen.isEmpty());
        EXPECT_EQ(Boxes::seen.last().Text, u"Параметр с таким кодом уже существует"_qs);
        // The existing type still sits in its own category: the attempt neither replaced nor moved
        // it.
        EXPECT_EQ(Q("select param_category_id from parameter_types where param_code = 'brovix_db_version'"), std::to_string(system));
    }

    // The search: filtering keeps the matching category and the types above one; Enter finds it.
    w.Refresh(id);
    EXPECT_FALSE(w.acDelCat->isEnabled()) << "it holds parameter types now";
    w.acFilter->setChecked(true);
    // The pattern differs from the name in case and ends in an asterisk, so a match needs both
    // case folding for Cyrillic letters and the wildcard: "каталог: ПРОВ*" has to find "Каталог:
    // проверка".
    w.edFilter->setText(u"каталог: ПРОВ*"_qs);
    w.ApplyFilter();
    QTreeWidgetItem *mine = NodeByText(w.vstCat, u"Каталог: проверка"_qs);
    ASSERT_TRUE(mine);
    EXPECT_FALSE(mine->isHidden());
    EXPECT_FALSE(mine->parent()->isHidden());
    // The node is hidden, not removed: the lookup still returns it, and the pointer is used
    // without a check.
    EXPECT_TRUE(NodeByText(w.vstCat, u"Система"_qs)->isHidden());
    // The new category lies directly under its category type, so its parent is a top-level item.
    // That one alone may stay visible; the others have nothing that matches.
    for (int k = 0; k < w.vstCat->topLevelItemCount(); ++k) {
        if (w.vstCat->topLevelItem(k) != mine->parent()) {
            EXPECT_TRUE(w.vstCat->topLevelItem(k)->isHidden()) << w.vstCat->topLevelItem(k)->text(0).toStdString();
        }
    }
    // The text stays in the edit. It is the unchecked action that makes ApplyFilter show the nodes
    // again.
    w.acFilter->setChecked(false);
    w.ApplyFilter();
    EXPECT_FALSE(NodeByText(w.vstCat, u"Система"_qs)->isHidden());
    // The selection is moved away first, so that landing on the new category can only come from
    // the search. This time the text is a beginning of the name without an asterisk, and Enter has
    // to find it by that part.
    w.GoToCategory(system);
    w.edFilter->setText(u"КАТАЛОГ: ПРОВЕР"_qs);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key at once and to the edit itself, so neither focus nor an event
    // loop is needed, and the event may live on the stack.
    QApplication::sendEvent(w.edFilter, &enter);
    EXPECT_EQ(w.CurrentCategory(), id) << "found from the start of the tree";

    w.GoToCategory(id);
    w.GoToType(u"adm_cat_money"_qs);
    w.resize(980, 520);
    SaveShot(&w, QStringLiteral("admin_custom_params"));
    {
        // The third argument is false for a type that is already stored and true for a new one.
        // Renaming it here gives the history page below a change to show.
        TfrmParamType t(db, *w.CurrentType(), false, ofG);
        SaveShot(&t, QStringLiteral("admin_param_type_card"));
        t.edName->setText(u"Сумма сверки"_qs);
        t.done(QDialog::Accepted);
        ASSERT_EQ(t.result(), QDialog::Accepted);
    }
    {
        // The saved type's protocol names the change; a new one has no such page.
        w.Refresh(id);
        // The type is selected again after the refresh, so that the card opens with the name just
        // saved and CurrentType() is there to dereference.
        ASSERT_TRUE(w.GoToType(u"adm_cat_money"_qs));
        TfrmParamType t(db, *w.CurrentType(), false, ofG);
        // The page is looked up by its object name because it exists just for a stored type; the
        // same lookup on a new type's card at the end of this block finds nothing.
        QWidget *page = t.PageControl->findChild<QWidget *>(QStringLiteral("tsHistory"));
        ASSERT_TRUE(page);
        t.show();
        // The page is brought to the front and pending events are run before its records are read,
        // the way a user would open it.
        t.PageControl->setCurrentWidget(page);
        QApplication::processEvents();
        auto *h = page->findChild<TframeChangeInfo *>();
        ASSERT_TRUE(h);
        QStringList changes;
        // Each record becomes one string of the form field:old>new, here "Название:Сумма
        // проверки>Сумма сверки". The list is then searched for a whole entry, so other changes of
        // the same type do not disturb the check.
        for (int i = 0; i < h->Records()->Count(); ++i) {
            TbuRecord r = h->Records()->At(i);
            changes << h->Container()->FieldByName(u"field_name_out"_qs)->AsString(r) + u':'
                           + h->Container()->FieldByName(u"pre_value_out"_qs)->AsString(r) + u'>'
                           + h->Container()->FieldByName(u"new_value_out"_qs)->AsString(r);
        }
        EXPECT_TRUE(changes.contains(u"Название:Сумма проверки>Сумма сверки"_qs)) << changes.join(u'|').toStdString();
        SaveShot(&t, QStringLiteral("admin_param_type_history"));
        t.done(QDialog::Rejected);
        TfrmParamType fresh(db, NewParamType(id), true, ofG);
        EXPECT_FALSE(fresh.PageControl->findChild<QWidget *>(QStringLiteral("tsHistory")));
    }

    // Emptied of its types, the category goes on Yes.
    SinkGuard sink(IDYES);
    // All three types have to go before the category can, and each is selected first because
    // DeleteType works on the current one. The guard above answers Yes to the questions.
    for (const char *code : {"adm_cat_date", "adm_cat_money", "adm_cat_addr"}) {
        ASSERT_TRUE(w.GoToType(QString::fromLatin1(code)));
        w.DeleteType();
    }
    // No refresh is called after the deletions: DeleteType itself has to bring the action's state
    // up to date.
    EXPECT_TRUE(w.acDelCat->isEnabled());
    w.DeleteCategory();
    EXPECT_EQ(Q("select count(*) from parameter_categories where param_category_id = " + std::to_string(id)), "0");
    EXPECT_FALSE(db->InTransaction());
}

// The parameters are made so that each rule has its own witness: an ordinary one already ticked,
// an ordinary one not ticked, a hidden one with a stored row, one in a subcategory, and a category
// that holds nothing but a hidden type.
TEST_F(AdminDictionaries, ParameterFiltersTickParametersPerReferenceValueAndWriteOnlyWhatChangedShot)
{
    // A category type of its own stored in the parameters of advertising actions: category A with
    // two parameters, one hidden and a subcategory; category B with a hidden parameter only.
    exec(su.get(), "insert into category_types (category_type, name) values ('9', 'Проверка фильтров')");
    exec(su.get(), "insert into category_type_tables (category_type, table_name) values ('9', 'ads_action_params')");
    exec(su.get(), "insert into parameter_categories (category_type, name) values ('9', 'Фильтр A'), ('9', 'Фильтр B')");
    // The subcategory needs the id its parent has just been given, so it is inserted by a
    // statement of its own after the parents.
    exec(su.get(), "insert into parameter_categories (category_type, name, par_category_id) select '9', 'Фильтр A1', "
                   "param_category_id from parameter_categories where name = 'Фильтр A'");
    // The types are tied to their categories by name through the join, so the categories must be
    // there first; a type whose category name matched nothing would be silently left out.
    exec(su.get(), "insert into parameter_types (param_code, param_category_id, name, is_hidden, remark) "
                   "select v.code, c.param_category_id, v.name, v.hidden, v.remark from (values "
                   "('flt_a1', 'Фильтр A', 'Альфа', 0, 'Первый'), ('flt_a2', 'Фильтр A', 'Бета', 0, null), "
                   "('flt_a3', 'Фильтр A', 'Скрытый', 1, null), ('flt_sub', 'Фильтр A1', 'Гамма', 0, null), "
                   "('flt_b', 'Фильтр B', 'Скрытый B', 1, null)) v(code, cat, name, hidden, remark) "
                   "join parameter_categories c on c.name = v.cat");
    TbuDBConnection *db = DM->DBConnection();

    TframeEditCustomParamFilter w(db);
    // A row naming a table the database lacks is refused with the name.
    {
        SinkGuard sink(IDOK);
        TCustomParamTable bad{0, u"ads_actions"_qs, u"Акции"_qs, u"ads_action_type_id"_qs, u"ads_action_params"_qs,
                              u"no_such_table"_qs, u"id"_qs, u"name"_qs};
        TfrmCustomParamTable card(db, bad);
        card.done(QDialog::Accepted);
        EXPECT_NE(card.result(), QDialog::Accepted);
        ASSERT_FALSE(Boxes::seen.isEmpty());
        EXPECT_TRUE(Boxes::seen.last().Text.contains(u"no_such_table"_qs)) << Boxes::seen.last().Text.toStdString();
    }
    TCustomParamTable row{0, u"ads_actions"_qs, u"Акции по типу"_qs, u"ads_action_type_id"_qs, u"ads_action_params"_qs,
                          u"ads_action_types"_qs, u"ads_action_type_id"_qs, u"name"_qs};
    TfrmCustomParamTable card(db, row);
    card.done(QDialog::Accepted);
    ASSERT_EQ(card.result(), QDialog::Accepted);
    const qint64 id = card.Result().Id;
    const std::string sid = std::to_string(id);
    // Stored already: Альфа and the hidden one for "Подключение".
    exec(su.get(), "insert into custom_param_filters values (" + sid + ", 'flt_a1', '6801'), (" + sid + ", 'flt_a3', '6801')");
    // Returns the codes stored for one reference value, sorted and joined by commas, so the order
    // of the inserts does not matter. string_agg over no rows is null, hence the coalesce to an
    // empty string.
    const auto stored = [&](const std::string &AValue) {
        return Q("select coalesce(string_agg(param_code, ',' order by param_code), '') from custom_param_filters "
                 "where custom_param_table_id = " + sid + " and ft_value = '" + AValue + "'");
    };

    // The frame was built before this filter row existed, so its tables are read again, and the id
    // makes the new row the current one.
    w.RefreshTables(id);
    ASSERT_GE(w.cbFilterList->count(), 3);
    EXPECT_EQ(w.cbFilterList->itemText(0), NoFilterValueCaption()) << "the entity's field may be empty";
    ASSERT_TRUE(w.GoToValue(u"Подключение"_qs));
    EXPECT_EQ(w.CurrentFilterValue(), u"6801"_qs);
    EXPECT_FALSE(w.cbSortType->isVisibleTo(&w)) << "without cust_params_sort_types no sort choice";

    // The stored state: only what is ticked, hidden types and a category of hidden ones absent.
    w.chbShowFiltered->setChecked(false);
    // ParamNode gives null for a type that is not in the tree, so the assert guards the
    // dereferences that follow. Two kinds of absence are told apart here: flt_a2 has a node that
    // is hidden, flt_a3 has no node at all.
    ASSERT_TRUE(w.ParamNode(u"flt_a1"_qs));
    EXPECT_FALSE(w.ParamNode(u"flt_a1"_qs)->isHidden());
    EXPECT_EQ(w.ParamNode(u"flt_a1"_qs)->checkState(0), Qt::Checked);
    EXPECT_FALSE(w.ParamNode(u"flt_a1"_qs)->flags() & Qt::ItemIsUserCheckable) << "read-only while viewing";
    ASSERT_TRUE(w.ParamNode(u"flt_a2"_qs));
    EXPECT_TRUE(w.ParamNode(u"flt_a2"_qs)->isHidden());
    EXPECT_FALSE(w.ParamNode(u"flt_a3"_qs));
    EXPECT_FALSE(w.CategoryNode(u"Фильтр B"_qs));
    w.vstParams->setCurrentItem(w.ParamNode(u"flt_a1"_qs));
    EXPECT_EQ(w.lblHint->text(), u"[flt_a1] Первый"_qs);
    w.chbShowFiltered->setChecked(true);
    ASSERT_TRUE(w.ParamNode(u"flt_a2"_qs));
    EXPECT_FALSE(w.ParamNode(u"flt_a2"_qs)->isHidden());
    EXPECT_EQ(w.ParamNode(u"flt_a2"_qs)->checkState(0), Qt::Unchecked);

    // Ticking A ticks its parameters and its subcategory's node, not the subcategory's parameters.
    w.acEditFilter->trigger();
    EXPECT_EQ(w.Mode(), pmEdit);
    // The list of tables is locked while editing, so the current row cannot change under ticks
    // that are not saved yet.
    EXPECT_FALSE(w.vstTables->isEnabled());
    EXPECT_TRUE(w.acSaveFilter->isEnabled());
    EXPECT_FALSE(w.acEditFilter->isEnabled());
    w.CategoryNode(u"Фильтр A"_qs)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(w.ParamNode(u"flt_a2"_qs)->checkState(0), Qt::Checked);
    EXPECT_EQ(w.CategoryNode(u"Фильтр A1"_qs)->checkState(0), Qt::Checked);
    EXPECT_EQ(w.ParamNode(u"flt_sub"_qs)->checkState(0), Qt::Unchecked);
    // One parameter off: its category is off.
    w.ParamNode(u"flt_a1"_qs)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(w.CategoryNode(u"Фильтр A"_qs)->checkState(0), Qt::Unchecked);
    // The category's tick follows its children both ways: it goes off with the first parameter
    // taken off and returns with the last one put back. The unticked flt_sub does not hold it
    // back, since that lies under the subcategory.
    w.ParamNode(u"flt_a1"_qs)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(w.CategoryNode(u"Фильтр A"_qs)->checkState(0), Qt::Checked);
    SaveShot(&w, QStringLiteral("admin_custom_param_filters"));

    // Cancel drops the changes.
    w.acCancelFilter->trigger();
    EXPECT_EQ(w.Mode(), pmView);
    // The database still holds the two rows from the start, and the tree went back to them too:
    // flt_a2, ticked through its category, is off again.
    EXPECT_EQ(stored("6801"), "flt_a1,flt_a3");
    EXPECT_EQ(w.ParamNode(u"flt_a2"_qs)->checkState(0), Qt::Unchecked);

    // Saved: the new tick written, the hidden type's row kept; a second save writes nothing.
    w.acEditFilter->trigger();
    w.ParamNode(u"flt_a2"_qs)->setCheckState(0, Qt::Checked);
    // SaveFilter returns how many ticks differ from the stored ones, and leaves edit mode; each
    // further change therefore begins with the edit action again.
    EXPECT_EQ(w.SaveFilter(), 1);
    EXPECT_EQ(w.Mode(), pmView);
    EXPECT_EQ(stored("6801"), "flt_a1,flt_a2,flt_a3");
    w.acEditFilter->trigger();
    EXPECT_EQ(w.SaveFilter(), 0);
    w.acEditFilter->trigger();
    w.ParamNode(u"flt_a1"_qs)->setCheckState(0, Qt::Unchecked);
    // A tick taken off counts as one change, like a tick put on. The hidden flt_a3 has no node to
    // be ticked, yet its row survives, so a missing node must not be read as an unticked one.
    EXPECT_EQ(w.SaveFilter(), 1);
    EXPECT_EQ(stored("6801"), "flt_a2,flt_a3");

    // Entities without a value have their own parameters, under an empty value.
    ASSERT_TRUE(w.GoToValue(NoFilterValueCaption()));
    EXPECT_TRUE(w.CurrentFilterValue().isEmpty());
    // flt_a2 is ticked for the value 6801 but not here: each reference value has its own set.
    EXPECT_EQ(w.ParamNode(u"flt_a2"_qs)->checkState(0), Qt::Unchecked);
    w.acEditFilter->trigger();
    w.ParamNode(u"flt_sub"_qs)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(w.SaveFilter(), 1);
    EXPECT_EQ(stored(""), "flt_sub");
    EXPECT_EQ(stored("6801"), "flt_a2,flt_a3");
    EXPECT_FALSE(db->InTransaction());

    // Deleting the filter row takes its ticks with it.
    {
        SinkGuard sink(IDYES);
        ASSERT_TRUE(w.GoToTable(id));
        w.DeleteTable();
    }
    EXPECT_EQ(Q("select count(*) from custom_param_filters where custom_param_table_id = " + sid), "0");
    // The backslash makes the underscore literal; without it LIKE would take it for any single
    // character. The types go first, then the subcategory, then the categories it points to, then
    // their type.
    exec(su.get(), "delete from parameter_types where param_code like 'flt\\_%'");
    exec(su.get(), "delete from parameter_categories where category_type = '9' and par_category_id is not null");
    exec(su.get(), "delete from parameter_categories where category_type = '9'");
    exec(su.get(), "delete from category_types where category_type = '9'");
}
