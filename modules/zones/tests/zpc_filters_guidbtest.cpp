// The zones manager's filters over the demo scheme: the call type box, the service class, the grid
// and operator that narrow the schemes, and the search by id while debugging.
#include "zpc_man_fixture.h"

// Whether a code may change its call type: grey finds both kinds, ticked only the codes that
// may, unticked only those that may not; the box shows with a search of version 2 or later, as
// the database reports it.
TEST_F(ZPCManGui, TheFlexibleCallTypeBoxHasThreeStates)
{
    auto c = bvxtest::connectTestDb();
    // The expected version is asserted first because the second half of the test puts the function
    // back to 2. A database reporting another version would end up with a different value from the
    // one it started with.
    ASSERT_EQ(ZPCSearchVersion(), 2) << "the database's own search version";
    bvxtest::exec(c.get(), "create or replace function bvx_zpc.search_version() returns integer language sql as $$ select 1 $$");
    // The reset has to come between replacing the function and building the next window, so that
    // the window is built against the version just set and not one read earlier. The same pair of
    // steps is repeated for version 2 below.
    TbvxFeatures::Reset();
    {
        std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
        EXPECT_TRUE(w->chkCCCT->isHidden()) << "a first version's search has no such filter";
    }
    // Two codes get the flag so that the ticked state has something to find. Both begin with 7 and
    // so fall under the mask 7* used in the loop.
    bvxtest::exec(c.get(), "create or replace function bvx_zpc.search_version() returns integer language sql as $$ select 2 $$;"
                           "update phone_codes set can_change_call_type = 1 where full_phone_code in ('7495', '7812')");
    TbvxFeatures::Reset();
    std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    ASSERT_FALSE(w->chkCCCT->isHidden());
    EXPECT_EQ(w->chkCCCT->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(w->chkCCCT->toolTip(), u"Гибкий учет привязки к типу направления"_qs);
    // With parents and children unticked the tree should hold the matches alone. Otherwise
    // relatives of a found code would appear in the tree but not in the SQL lists it is compared
    // with.
    w->chkParents->setChecked(false);
    w->chkChildren->setChecked(false);
    // The search kind is picked by the item's data, not by its position in the box. The value 3
    // makes the text match the full code, which is why 7* is compared with full_phone_code like
    // '7%'.
    w->smiPCby->setCurrentIndex(w->smiPCby->findData(3));
    // The iterator walks the tree at every depth, so a code nested under another one counts as
    // well. The sort makes the result independent of the tree's order, and QString compares by
    // code unit, which for codes in plain ASCII agrees with the collate "C" order of the query.
    const auto shown = [&] {
        QStringList out;
        for (QTreeWidgetItemIterator it(w->tvMaster); *it; ++it)
            out << (*it)->text(0);
        out.sort();
        return out.join(u',');
    };
    // Each state is paired with the SQL condition it must be equal to. Grey adds no condition,
    // hence "true". With ticked, 7495 and 7812 must be in the list, and with unticked those two
    // must drop out.
    for (const auto &[state, where] : {std::pair{Qt::PartiallyChecked, "true"}, std::pair{Qt::Checked, "can_change_call_type = 1"},
                                       std::pair{Qt::Unchecked, "can_change_call_type = 0"}}) {
        SCOPED_TRACE(where);
        w->chkCCCT->setCheckState(state);
        w->edSearch->setText(u"7*"_qs);
        w->RefreshMaster();
        // The expected list is read from the table at run time, so it follows the demo data. The
        // coalesce turns an aggregate over no rows, which is null, into the empty string that
        // joining an empty list gives.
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
        // The window has not been shown yet, so isVisible would be false for any of its controls.
        // isVisibleTo asks whether the control would appear once the window does.
        ASSERT_TRUE(w->cmbServiceClass->isVisibleTo(w.get()));
        EXPECT_EQ(w->cmbServiceClass->currentText(), u"Телефония"_qs);
        // The menu is fetched anew on each call, so the same lambda sees the entries of the class
        // chosen at that moment.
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
        // The lambda runs the search itself before reading the tree, so changing the class and
        // calling it again is enough to get the new result.
        const auto found = [&] {
            w->RefreshMaster();
            QStringList out;
            for (QTreeWidgetItemIterator it(w->tvMaster); *it; ++it)
                out << (*it)->text(0);
            out.sort();
            return out;
        };
        // A code without a class belongs to both lists, hence the "is null or" part. There is no
        // coalesce here: the query relies on at least one code standing in the class asked for.
        const auto expected = [&](const char *AClass) {
            return QString::fromStdString(bvxtest::scalar(
                       su.get(), std::string("select string_agg(full_phone_code, ' ' order by full_phone_code) from phone_codes "
                                             "where service_class is null or service_class = '") + AClass + "'"))
                .split(u' ');
        };
        QStringList want = expected("T");
        // The database orders by its own collation, which may differ from QString's order for
        // codes with letters such as IP. Sorting both sides the same way leaves only the contents
        // to compare.
        want.sort();
        EXPECT_EQ(found(), want);
        w->cmbServiceClass->setCurrentIndex(w->cmbServiceClass->findData(u"I"_qs));
        // The whole menu is compared, order included: the entry for no call type comes first, then
        // the single call type of this class. A telephony entry left over from the previous class
        // would fail here.
        EXPECT_EQ(menuTexts(), (QStringList{u"< не задан >"_qs, u"Трафик"_qs}));
        want = expected("I");
        want.sort();
        EXPECT_EQ(found(), want);
        // This checks the expected list, not the window: the demo data must have the code IP in
        // it, or the comparison above would say little about Internet codes.
        EXPECT_TRUE(want.contains(u"IP"_qs));
        // The next window is expected to come up with the class chosen here, so this one goes
        // through a show and a hide before it is destroyed.
        w->show();
        w->hide();
    }
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_EQ(again->cmbServiceClass->currentData().toString(), u"I"_qs);
    // With one class in use the choice is not shown.
    bvxtest::exec(su.get(), "update phone_codes set service_class = 'T' where service_class = 'I'; "
                            "update zones set service_class = null, call_type = null where service_class = 'I'");
    // At this point the stored choice is still "I", but the update has moved its codes to "T" and
    // cleared the class of its zones, so "I" is in use nowhere in these two tables. The window has
    // to notice that when it is built.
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
    // Москва gets the new source and Санкт-Петербург is left with none, so each of the two source
    // filters below has one known zone to find. The exact lists also depend on the other zones of
    // scheme 4201 keeping the sources of the demo data.
    bvxtest::exec(su.get(), "update zones set source_id = " + source + " where zone_name = 'Москва' and zone_group_id = 4201; "
                            "update zones set source_id = null where zone_name = 'Санкт-Петербург' and zone_group_id = 4201");
    {
        std::unique_ptr<TfrmZPCMan> w(Zones());
        // The unfiltered list is taken before any filter is set. It is what clearing the call
        // types must bring back.
        const QStringList all = Column(w->tvMaster, 0);
        // No refresh is called after a change of filter here: the tree is read straight away, so
        // the setter itself must have reloaded it. Россия is listed because it stands above
        // Москва, and the list gives the parent first.
        w->SetCallTypes(u"L"_qs);
        EXPECT_EQ(Column(w->tvMaster, 0), (QStringList{u"Россия"_qs, u"Москва"_qs})) << "Москва is the local zone";
        w->SetCallTypes(QString());
        EXPECT_EQ(Column(w->tvMaster, 0), all);
        ASSERT_TRUE(w->cmbSource->isVisibleTo(w.get()));
        w->cmbSource->setCurrentIndex(w->cmbSource->findData(std::stoll(source)));
        EXPECT_EQ(Column(w->tvMaster, 0), (QStringList{u"Россия"_qs, u"Москва"_qs}));
        // Index 1 is the fixed entry for zones without a source. The real sources are looked up by
        // their id instead, as their positions depend on the table.
        w->cmbSource->setCurrentIndex(1);
        EXPECT_EQ(Column(w->tvMaster, 0), (QStringList{u"Россия"_qs, u"Санкт-Петербург"_qs})) << "the zones of no source";
        // The source is chosen once more because the last choice before hiding is the one the
        // codes window is checked for below.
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
    // The grid 9711 gets one scheme with an operator (9712) and one without (9714), so that the
    // grid alone, the grid with MGRT and the grid with no operator give three different lists.
    // Scheme 9713 has neither, which keeps the "no grid" case from being empty.
    bvxtest::exec(su.get(), "insert into phone_code_groups (phone_code_group_id, service_class, name) values (9711, 'T', 'Сетка (тест)');"
                            "insert into zone_groups (zone_group_id, name, phone_code_group_id, oper_code, service_class) values"
                            " (9712, 'Схема МГ (тест)', 9711, 'MGRT', 'T'), (9713, 'Схема без сетки (тест)', null, null, 'T'),"
                            " (9714, 'Схема сетки (тест)', 9711, null, 'T');"
                            "update zone_groups set oper_code = 'MGTT' where zone_group_id = 4201");
    // Scheme names contain spaces, so they are joined with a bar. SkipEmptyParts makes an empty
    // aggregate an empty list instead of a list with one empty string. The order by clause
    // matters, since the box's entries are compared without sorting.
    const auto expected = [&su](const std::string &Where) {
        return QString::fromStdString(bvxtest::scalar(su.get(), "select coalesce(string_agg(name, '|' order by name, zone_group_id), '') "
                                                                "from zone_groups where " + Where))
            .split(u'|', Qt::SkipEmptyParts);
    };
    // From skips the fixed entries at the top of a box. The operator box has two of them, all and
    // "not set", so it is read from 2, while the scheme box has none and is read from 0.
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
    // The condition "true" expects every scheme in the table. The service class narrows this box
    // too, so a scheme of another class added to the data above would break this line.
    EXPECT_EQ(names(w->cmbZoneGroup, 0), expected("true"));
    // The box shows operator names but keeps their codes as data, so the names are looked up for
    // comparing the entries and the codes are used for choosing them.
    const QString mgrt = QString::fromStdString(bvxtest::scalar(su.get(), "select name from operators where oper_code = 'MGRT'"));
    const QString mgtt = QString::fromStdString(bvxtest::scalar(su.get(), "select name from operators where oper_code = 'MGTT'"));
    // Grid and operator: 0 all, 1 "not set", else the id or code.
    struct Case
    {
        const char *what;
        // Here 0 means all grids and -1 the "not set" entry; any other value is a grid id.
        qint64 grid;
        // A null pointer leaves the operator at all, an empty string picks "not set", and anything
        // else is an operator code. Null and empty must therefore be kept apart.
        const char *oper;
        // These are the operators the grid alone should offer. Choosing an operator does not
        // shorten the list, so the three cases of grid 9711 all expect MGRT.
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
        // The operator goes back to all before the grid changes, so that a choice made in the
        // previous case cannot narrow the schemes of this one.
        w->cmbOperator->setCurrentIndex(0);
        w->cmbPhoneCodeGroup->setCurrentIndex(k.grid == 0 ? 0 : k.grid < 0 ? 1 : w->cmbPhoneCodeGroup->findData(k.grid));
        QStringList offered = names(w->cmbOperator, 2), want = k.operators;
        offered.sort();
        want.sort();
        EXPECT_EQ(offered, want);
        // The operator box is expected to disappear exactly when the chosen grid has no scheme
        // with an operator, as in the case without a grid.
        EXPECT_EQ(w->cmbOperator->isVisibleTo(w.get()), !k.operators.isEmpty());
        // The operator is chosen after the grid because the grid decides which operators are in
        // the box; a lookup made earlier could miss. For "MGRT" the code is looked up, for ""
        // index 1 is taken, and for null nothing is touched.
        if (k.oper)
            w->cmbOperator->setCurrentIndex(*k.oper ? w->cmbOperator->findData(QString::fromLatin1(k.oper)) : 1);
        EXPECT_EQ(names(w->cmbZoneGroup, 0), expected(k.where));
        // The tree shows the scheme now chosen.
        const std::string zones = bvxtest::scalar(
            su.get(), "select count(*) from zones where zone_group_id = " + std::to_string(w->cmbZoneGroup->currentData().toLongLong()));
        // Only the number of rows is compared. It is enough to show that the tree was reloaded
        // when the scheme changed, unless two schemes happen to have equally many zones.
        EXPECT_EQ(std::to_string(Column(w->tvMaster, 0).size()), zones);
    }
    // The scheme chosen stays while it is offered.
    w->cmbPhoneCodeGroup->setCurrentIndex(0);
    w->cmbOperator->setCurrentIndex(0);
    // Scheme 4201 is picked while everything is offered, then grid 4501 and operator MGTT are
    // applied in turn. It belongs to both, so it must remain chosen through each rebuilding of the
    // box instead of giving way to the first entry.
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
    // The first window is hidden but still exists here, so its choices must have been stored by
    // the time it was hidden and not in its destructor.
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmZones, CurrentDBConnection()));
    EXPECT_EQ(again->cmbPhoneCodeGroup->currentData().toLongLong(), 4501);
    EXPECT_EQ(again->cmbOperator->currentData().toString(), u"MGTT"_qs);
    EXPECT_EQ(names(again->cmbZoneGroup, 0), QStringList{u"Москва и область"_qs});
    std::unique_ptr<TfrmZPCMan> codes(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_EQ(codes->cmbPhoneCodeGroup->currentData().toLongLong(), 4501) << "the grid is common to both windows";
    EXPECT_EQ(names(codes->cmbOperator, 2), QStringList{mgtt}) << "the codes window's operators follow its grid too";
    EXPECT_EQ(codes->cmbOperator->currentData().toString(), u"MGTT"_qs);
    // Grid 9711 has MGRT as its only operator, so the restored MGTT drops out of the box and the
    // choice has to fall back to index 0.
    codes->cmbPhoneCodeGroup->setCurrentIndex(codes->cmbPhoneCodeGroup->findData(qint64(9711)));
    EXPECT_EQ(names(codes->cmbOperator, 2), QStringList{mgrt});
    EXPECT_EQ(codes->cmbOperator->currentIndex(), 0) << "an operator no longer offered gives way to all";
    codes->cmbPhoneCodeGroup->setCurrentIndex(codes->cmbPhoneCodeGroup->findData(qint64(4501)));
    // The three windows are destroyed before the search is opened, so the window it returns cannot
    // be one of them.
    codes.reset();
    again.reset();
    w.reset();
    // A caller's grid narrows the schemes before its scheme is chosen.
    TZPCSearchParams p;
    p.Mode = mmZones;
    // The grid last chosen was 4501, to which scheme 9714 does not belong. The caller's grid must
    // take its place before the scheme is looked up, or 9714 would not be among the entries.
    p.PhoneCodeGroupID = 9711;
    p.ZoneGroupId = 9714;
    TfrmZPCMan *shown = ShowZPCManSearch(nullptr, p);
    ASSERT_NE(shown, nullptr);
    // Both schemes of the grid are expected, 9712 with its operator and 9714 without one, so an
    // operator stored earlier must not narrow the list either.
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
    // In the pattern an underscore stands for exactly one character: 450_ matches ids 4500 to
    // 4509, but neither 450 nor 45030. The id is cast to text because like works on strings.
    const auto idsLike = [&su](const std::string &Pattern) {
        return QString::fromStdString(bvxtest::scalar(su.get(), "select coalesce(string_agg(full_phone_code, ' ' order by full_phone_code, "
                                                                "phone_code_id), '') from phone_codes where phone_code_id::text like '"
                                                                    + Pattern + "'"))
            .split(u' ', Qt::SkipEmptyParts);
    };
    // The entry is hidden only in the drop-down list and stays in the box's model. That is why
    // findData still finds it and why it can be chosen from code, or restored, while the user is
    // not offered it.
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
        // The literals ending in two backslashes hold one at run time, and 4503 must find the same
        // code with or without it. A question mark stands for one character. Text that is no
        // number and an id that does not exist must both give an empty tree, not an error.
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
        // The debug level is unchanged here, so the entry is still hidden from the list and yet
        // must come back as the current choice.
        EXPECT_EQ(w->smiPCby->currentData().toInt(), 4) << "the stored choice selects the ids";
        EXPECT_EQ(w->smiPCby->currentText(), u"по ID"_qs);
    }
    // At debug level 1 the ids are offered.
    const QString ini = home.filePath("debug.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[debug]\ndebug=1\n");
    // The file is closed before the configuration is created from it, so that the buffered text is
    // on disk when it is read.
    f.close();
    // The configuration in use is freed before a new one is created over the ini file. The
    // assertion after it makes sure the debug level really took effect, so that a failure below
    // points to the window and not to the setup.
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
    // Scheme 9721 is the Internet scheme of this test and holds a single zone, so choosing it
    // gives a tree that can be checked by name.
    bvxtest::exec(su.get(), "insert into zone_groups (zone_group_id, name, service_class) values (9721, 'Схема интернета (тест)', 'I');"
                            "insert into zones (zone_id, zone_group_id, zone_name, service_class, call_type) values"
                            " (9722, 9721, 'Трафик (тест)', 'I', 'N')");
    // A scheme without a class is offered for both classes. As in the test of the codes window,
    // the query counts on at least one scheme being found, since an aggregate over no rows is
    // null.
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
        // Scheme 4201 is chosen at this moment and is not among the Internet schemes, so the
        // change of class must also move the scheme and reload the tree.
        w->cmbServiceClass->setCurrentIndex(w->cmbServiceClass->findData(u"I"_qs));
        EXPECT_EQ(schemes(w.get()), expected("I"));
        EXPECT_FALSE(schemes(w.get()).contains(u"Москва и область"_qs)) << "a telephony scheme is not offered for the Internet";
        EXPECT_EQ(w->cmbZoneGroup->currentIndex(), 0) << "the scheme no longer offered gives way to the first one";
        // The count is taken for whichever scheme came first in the box. That need not be 9721, as
        // schemes without a class are offered too.
        const std::string zones = bvxtest::scalar(
            su.get(), "select count(*) from zones where zone_group_id = " + std::to_string(w->cmbZoneGroup->currentData().toLongLong()));
        EXPECT_EQ(std::to_string(Column(w->tvMaster, 0).size()), zones);
        EXPECT_EQ(callTypes(w.get()), (QStringList{u"< не задан >"_qs, u"Трафик"_qs}));
        // Scheme 9721 is chosen explicitly so that the next window has a definite scheme to
        // restore along with the class.
        w->cmbZoneGroup->setCurrentIndex(w->cmbZoneGroup->findData(qint64(9721)));
        EXPECT_EQ(Column(w->tvMaster, 0), QStringList{u"Трафик (тест)"_qs});
        w->show();
        bvxtest::SaveShot(w.get(), u"zones_manager_class"_qs);
        w->hide();
    }
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmZones, CurrentDBConnection()));
    EXPECT_EQ(again->ServiceClassChosen(), u"I"_qs);
    EXPECT_EQ(schemes(again.get()), expected("I"));
    // Restoring this scheme depends on the class: 9721 is not offered for telephony, so the class
    // must be in force before the scheme is looked up.
    EXPECT_EQ(again->cmbZoneGroup->currentData().toLongLong(), 9721);
    std::unique_ptr<TfrmZPCMan> codes(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_EQ(codes->ServiceClassChosen(), u"I"_qs) << "the class is common to both windows";
}
