// The code selector of the zones manager over the demo scheme: the zones of the current code under
// their parents, the limit of codes, the active date, and the zones and codes offered for a link.
#include "zpc_man_fixture.h"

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
