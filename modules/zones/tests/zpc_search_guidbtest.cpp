// The zones manager's searches over the demo scheme: shortened retries, the code filters, the texts
// searched before, and the parents of the zones found.
#include "zpc_man_fixture.h"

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
        // The text is changed in place, so a refused one must come back exactly as it was.
        EXPECT_EQ(text, QString::fromLatin1(k.Shorter ? k.Shorter : k.Text));
    }
}

TEST_F(ZPCManGui, AFruitlessSearchWithMaximumMatchIsRetriedShorterAndTheSwitchIsKept)
{
    {
        std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
        // With parents and children off the list holds the matches alone, which both the zero
        // count and the prefix check below depend on.
        w->chkParents->setChecked(false);
        w->chkChildren->setChecked(false);
        w->edSearch->setText(u"74918*"_qs);
        w->RefreshMaster();
        EXPECT_EQ(w->tvMaster->topLevelItemCount(), 0) << "without the switch nothing is found";
        EXPECT_EQ(w->edSearch->text(), u"74918*"_qs);
        w->acPCatMax->setChecked(true);
        w->RefreshMaster();
        // 74918* is shortened to 7491* and then to 749*, the first text that finds a code. The
        // edit shows the text that was found with, not the one typed.
        EXPECT_EQ(w->edSearch->text(), u"749*"_qs);
        const QStringList found = Column(w->tvMaster, 0);
        EXPECT_TRUE(found.contains(u"74957"_qs)) << found.join(u' ').toStdString();
        for (const QString &code : found)
            EXPECT_TRUE(code.startsWith(u"749"_qs)) << code.toStdString();
        // Hiding a shown window stores its choices, and the next window reads them as it is built.
        w->show();
        w->hide();
    }
    std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_TRUE(again->acPCatMax->isChecked());
    // Turns the switch off and stores that, so that it does not stay on in the saved choices.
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
    // Asks the database directly for the codes a condition gives, as a reference for the manager's
    // own search. No match gives an empty string, which SkipEmptyParts turns into an empty list
    // instead of a list with one empty text.
    const auto expected = [&su](const std::string &Where) {
        return QString::fromStdString(bvxtest::scalar(
                   su.get(), "select coalesce(string_agg(full_phone_code, ' ' order by full_phone_code, phone_code_id), '') "
                             "from phone_codes where " + Where))
            .split(u' ', Qt::SkipEmptyParts);
    };
    // The source and the grid of code 4503 are read from the database and used as the values the
    // filters pick.
    const std::string central = bvxtest::scalar(su.get(), "select source_id from phone_codes where phone_code_id = 4503");
    const std::string grid = bvxtest::scalar(su.get(), "select phone_code_group_id from phone_codes where phone_code_id = 4503");
    // One code in a scheme of an operator.
    bvxtest::exec(su.get(), "update zone_groups set oper_code = 'MGRT' where zone_group_id = 4201; "
                            "update phone_codes set zone_group_id = 4201 where full_phone_code = '7812'");
    std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    // The window has not been shown, so isVisible() would be false for every control;
    // isVisibleTo() tells whether the control would appear with its window.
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
    // A string of one null character, not an empty one: an empty string of call types means all of
    // them, while this one asks for codes without a call type.
    const QString notSet(QChar(0));
    // "по коду" looks in the code's own part, so 495 finds what the full code has as 7495. The
    // last condition uses "is distinct from" because codes with no scheme at all must count too,
    // and a plain <> would drop their nulls.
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
    // 0 and 1 are positions in the list, where "all" and "not set" stand; 2 looks the value up by
    // its data, since its position depends on the database.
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
        // Guards the comparison: with an empty reference, a search that finds nothing would pass.
        EXPECT_FALSE(want.isEmpty());
        // Sub-codes found with their parent hang under it: compared as sets.
        QStringList got = Column(w->tvMaster, 0);
        // Sorting keeps repeated codes, so a code that stands in two grids must be found twice.
        got.sort();
        EXPECT_EQ(got, want);
    }
    // A filter change searches at once only with automatic refresh.
    w->edSearch->setText(u"7495\\"_qs);
    w->smiPCby->setCurrentIndex(w->smiPCby->findText(u"по полному коду"_qs));
    w->cmbSource->setCurrentIndex(0);
    w->RefreshMaster();
    const int all = w->tvMaster->topLevelItemCount();
    // The grid filter can show a smaller count below only if there is more than one match to begin
    // with.
    ASSERT_GT(all, 1);
    w->cmbPhoneCodeGroup->setCurrentIndex(w->cmbPhoneCodeGroup->findData(std::stoll(grid)));
    EXPECT_EQ(w->tvMaster->topLevelItemCount(), all) << "no search without automatic refresh";
    w->acAutoRefresh->setChecked(true);
    // The grid is already chosen, and setting a combo box to its current index signals no change.
    // Going through "all" first makes the next line a real change, which then searches by itself.
    w->cmbPhoneCodeGroup->setCurrentIndex(0);
    w->cmbPhoneCodeGroup->setCurrentIndex(w->cmbPhoneCodeGroup->findData(std::stoll(grid)));
    EXPECT_LT(w->tvMaster->topLevelItemCount(), all);
    // From here on the choices are set to differ from the defaults, so that the next window can
    // only have them from the stored settings.
    w->smiPCby->setCurrentIndex(w->smiPCby->findText(u"по наименованию"_qs));
    w->cmbSource->setCurrentIndex(w->cmbSource->findData(std::stoll(central)));
    w->cmbOperator->setCurrentIndex(1);
    w->SetCallTypes(notSet + u"M"_qs);
    EXPECT_TRUE(w->btnCodeCallTypes->text().contains(u"< не задан >"_qs));
    w->show();
    w->hide();
    TGlobalConfig *cfg = GlobalConfig();
    ASSERT_TRUE(cfg);
    // 1 is the number stored for "по наименованию". The fallback 0 differs from it, so a missing
    // entry fails the check.
    EXPECT_EQ(cfg->ReadInteger(u"TframeZPCMan"_qs, u"pc_by_field"_qs, 0), 1);
    // The key must match the one the manager writes letter for letter; otherwise the empty
    // fallback comes back.
    EXPECT_EQ(cfg->ReadString(u"TframeZPCMan"_qs, u"phone_code_gorup_id"_qs, QString()), QString::fromStdString(grid));
    {
        std::unique_ptr<TfrmZPCMan> again(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
        EXPECT_EQ(again->smiPCby->currentText(), u"по наименованию"_qs);
        EXPECT_EQ(again->cmbPhoneCodeGroup->currentData().toLongLong(), std::stoll(grid));
        EXPECT_EQ(again->cmbSource->currentData().toLongLong(), std::stoll(central));
        EXPECT_TRUE(again->acAutoRefresh->isChecked());
        EXPECT_EQ(again->cmbOperator->currentIndex(), 1) << "\"not set\" comes back";
        EXPECT_EQ(again->CallTypesChosen(), notSet + u"M"_qs);
        // Sets the operator, the call types, the field and the grid back to their defaults but
        // leaves the source as it is, so that the third window can show that one choice is kept
        // while others are dropped.
        again->cmbOperator->setCurrentIndex(0);
        again->SetCallTypes(QString());
        again->smiPCby->setCurrentIndex(again->smiPCby->findText(u"по полному коду"_qs));
        again->cmbPhoneCodeGroup->setCurrentIndex(0);
        again->show();
        again->hide();
    }
    // Reads a variant because an invalid one means there is no entry, which a read with a fallback
    // value could not tell from a stored default.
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
    // 150 texts, 9000 to 9149, more than the list may hold; the window keeps 9000 to 9099.
    for (int i = 0; i < 150; ++i)
        many << QString::number(9000 + i);
    cfg->WriteStrings(u"TframeZPCMan"_qs, u"codes_search_items"_qs, many);
    {
        std::unique_ptr<TfrmZPCMan> w(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
        EXPECT_EQ(w->cmbCodeSearch->count(), 100) << "a longer list is read as its first 100";
        // 7495 is searched twice, and the second time moves it to the front instead of adding it
        // again.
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
    // The two new texts make 102 with the 100 read, so the two oldest, 9098 and 9099, drop out.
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
    // Automatic refresh and the search by name are set against what the parameters ask for, so the
    // checks below fail if the open window keeps its own choices.
    w->acAutoRefresh->setChecked(true);
    w->smiPCby->setCurrentIndex(w->smiPCby->findData(1));
    TZPCSearchParams p;
    p.PhoneCodeGroupID = grid;
    p.CallTypes = u"M"_qs;
    // No code begins with 78129, so maximum match has to shorten the text to 7812* before the
    // target can be found and gone to.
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
    // Exactly the two codes asked for, each at the root. If their common ancestor 7 were added,
    // they would hang under a single top row.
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
        // Without a closing backslash the text matches the beginning of a name, so "моск" finds
        // Москва while "мос\" asks for a zone named just that and finds none. "россия\" brings no
        // zones below the match, and an empty text brings the whole tree.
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
        // Searches the first text again, which has to move it to the front of the history.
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
    // The history runs backwards through the searches. The text that found nothing is kept too,
    // the empty one is not, and "моск" appears once, at its latest place.
    EXPECT_EQ(items, (QStringList{u"моск"_qs, u"россия\\"_qs, u"?осква\\"_qs, u"мос\\"_qs, u"*ПЕТЕР*"_qs}));
    std::unique_ptr<TfrmZPCMan> codes(new TfrmZPCMan(mmPhoneCodes, CurrentDBConnection()));
    EXPECT_EQ(codes->cmbCodeSearch->findText(u"моск"_qs), -1) << "the codes keep their own texts";
}
