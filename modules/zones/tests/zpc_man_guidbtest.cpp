// The zones and destination codes manager over the demo scheme "Москва и область": the zone tree
// with the codes of the chosen zone, the codes found by a search text with their parents and
// children and the zones they are linked to, duplicates, new codes, the rebill a change starts, and
// the dialogs that refuse a move without a target zone and a period that ends before it starts.
#include "zpc_man_fixture.h"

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
    // Filling both lists and choosing a link must leave no transaction open on the connection the
    // windows share.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// The dialog handler plays the user: it notes the parent the card was opened with, types a name
// and saves. The same handler serves a root zone and a child zone, and the two are told apart by
// that parent.
TEST_F(ZPCManGui, ANewZoneJoinsTheSchemeOfTheList)
{
    std::unique_ptr<TfrmZPCMan> w(Zones());
    w->OnError = [](const QString &M) { ADD_FAILURE() << M.toStdString(); };
    // -1 is neither the root's 0 nor a zone id, so a card that did not open fails the first check
    // below.
    qint64 parent = -1;
    w->OnDialog = [&](QDialog *D) {
        auto *card = qobject_cast<TfrmZone *>(D);
        EXPECT_TRUE(card);
        if (!card)
            return false;
        parent = card->Card().ParentId;
        // Parent 0 means a root zone, so the first card saves "Пригород" and the second, opened
        // under 4502, saves "Подмосковье".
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
    // A second connection sees committed rows only, so the two checks below also show that the
    // saves were committed.
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(bvxtest::scalar(c.get(), "select zone_group_id from zones where zone_name = 'Пригород'"), "4201");
    EXPECT_EQ(bvxtest::scalar(c.get(), "select par_zone_id from zones where zone_name = 'Подмосковье'"), "4502");
    // The other tests compare the whole zone tree, so the two new zones must not stay in it.
    bvxtest::exec(c.get(), "delete from zones where zone_name in ('Пригород', 'Подмосковье')");
}

// Takes a picture and compares nothing. A zone and a link are chosen first so that both lists are
// filled and the link buttons are enabled in it.
TEST_F(ZPCManGui, ZonesShot)
{
    TfrmZPCMan *w = Zones();
    w->GoToId(4502);
    w->tvDetail->setCurrentItem(w->tvDetail->topLevelItem(0));
    w->show();
    // Lets the shown window lay itself out and paint before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(w, u"zones_manager"_qs);
    w->close();
}

TEST_F(ZPCManGui, TheCodeSearchShowsParentsChildrenAndLinkedZones)
{
    TfrmZPCMan *w = ShowZPCMan(nullptr, mmPhoneCodes);
    EXPECT_EQ(ShowZPCMan(nullptr, mmPhoneCodes), w) << "one manager per mode";
    // The closing backslash asks for the exact code, so 7 and 74957 are in the list as the parent
    // and the child of a match, not as matches.
    w->edSearch->setText(u"7495\\"_qs);
    w->RefreshMaster();
    // The grid's 7495 under its parent with its child; the agent scheme's 7495 on its own.
    EXPECT_EQ(Column(w->tvMaster, 0), (QStringList{u"7"_qs, u"7495"_qs, u"74957"_qs, u"7495"_qs}));
    // Going to a row that this search did not bring must fail; 4505 is not among the four rows.
    ASSERT_TRUE(w->GoToId(4505) == false);
    ASSERT_TRUE(w->GoToId(4502));
    // In this mode the links are zones: column 1 holds the zone and column 0 the scheme it belongs
    // to.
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

TEST_F(ZPCManGui, DuplicatesOpenTheirCodesInTheManager)
{
    auto c = bvxtest::connectTestDb();
    // Gives 7812 a second row, which makes it a duplicate. "on conflict do nothing" lets the test
    // start even when the row is already there.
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
    // Column 5 counts the codes that share the number: the demo's own 7812 and the one inserted
    // above.
    EXPECT_EQ(row->text(5), u"2"_qs);
    d->tvDups->setCurrentItem(row);
    d->show();
    QApplication::processEvents();
    bvxtest::SaveShot(d, u"zones_duplicates"_qs);
    d->GoToPhoneCodes();
    // There is one manager per mode, so this returns the window that GoToPhoneCodes() has just
    // filled, and its list is read without another search.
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
    // The questions take these in order: first the digits added to the parent's code, then the
    // name. 7495 and "1" give 74951. A third question would find the list empty, and takeFirst()
    // must not be called on an empty list.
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
        // The re-billing start is the one dialog accepted here; another dialog is answered with a
        // refusal.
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
    // The choice above marks calls for re-billing. The marks are cleared so that they do not reach
    // the next step or other tests.
    bvxtest::exec(c.get(), "update billing_calls set need_rebill = 0");
    // "Добавить код" makes a root code whatever row is current.
    ASSERT_TRUE(w->GoToId(4502));
    // Without this, value(0) would still be the label asked for the child code.
    labels.clear();
    answers = QStringList{u"8889"_qs, u"Корневой"_qs};
    w->AddCode();
    EXPECT_EQ(labels.value(0), u"Код направления:"_qs);
    ASSERT_TRUE(w->tvMaster->currentItem());
    EXPECT_EQ(w->tvMaster->currentItem()->text(0), u"8889"_qs);
    // A root code passes whether its parent is stored as null or as 0.
    EXPECT_EQ(bvxtest::scalar(c.get(), "select coalesce(par_phone_code_id, 0) from phone_codes where full_phone_code = '8889'"), "0");
    bvxtest::exec(c.get(), "delete from phone_codes where full_phone_code = '8889'");
    bvxtest::exec(c.get(), "update billing_calls set need_rebill = 0");
}

// The re-billing start is the program's: a start that cancels takes the change back; a program
// without one keeps the change and asks nothing.
TEST_F(ZPCManGui, TheProgramsRebillStartSettlesTheChangeAndWithoutOneTheChangeStands)
{
    const TZoneRebillStart saved = ZoneRebillStart();
    // Puts the program's start back when the test ends, also when an ASSERT leaves it early. The
    // start is shared by the whole process, so a replaced one would otherwise stay for the tests
    // that follow.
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
    // The start below replaces the dialog of the previous test, so a dialog that still reaches
    // this handler is a failure.
    w->OnDialog = [](QDialog *) {
        ADD_FAILURE() << "no dialog of the manager's own";
        return false;
    };
    QList<std::pair<TRebillEntity, TRebillObj>> starts;
    // Stands in for billing's start: it notes what it was called for and cancels. It has to be
    // called before the commit, since a cancel can take the new code back only while the change's
    // transaction is open.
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
    // Stops the test here if the start was not called once, because the next lines read starts[0].
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts[0].first, TRebillEntity::PhoneCode);
    EXPECT_EQ(starts[0].second, TRebillObj::Traffic);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // Cancel rolled the insert back, so the code the user entered is not in the table.
    EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from phone_codes where full_phone_code = '74952'"), "0");

    // An empty function is a program without a re-billing start. The input is the same as before,
    // so the different outcome comes from the start alone.
    ZoneRebillStart() = nullptr;
    // Makes 7495 current again, because the child code goes under the current row.
    ASSERT_TRUE(w->GoToId(4502));
    answers = QStringList{u"2"_qs, u"Москва-2"_qs};
    w->AddChildCode();
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from phone_codes where full_phone_code = '74952'"), "1");
    // Nothing was marked, so the status must not report marked calls.
    EXPECT_FALSE(w->lblStatus->text().contains(u"Помечено"_qs)) << w->lblStatus->text().toStdString();
    bvxtest::exec(c.get(), "delete from phone_codes where full_phone_code = '74952'");
    bvxtest::exec(c.get(), "update billing_calls set need_rebill = 0");
}

TEST_F(ZPCManGui, DialogsRefuseAMoveWithoutTargetAndAnEndBeforeTheStart)
{
    // The dialog is opened for scheme 4201 and a link that leaves zone 4504. No target is chosen
    // at first, which keeps OK disabled.
    TfrmMoveCode move(CurrentDBConnection(), 4201, 4504);
    EXPECT_FALSE(move.btnOk->isEnabled());
    EXPECT_EQ(move.cmbZone->findData(4504), -1) << "not into the zone it leaves";
    move.cmbZone->setCurrentIndex(move.cmbZone->findData(4502));
    EXPECT_TRUE(move.btnOk->isEnabled());
    // The old link ends the day before the new one starts, across a month too.
    move.edDate->setDate(QDate(2026, 3, 1));
    // 2026 is not a leap year, so the day before 1 March is 28 February. The field is worked out
    // from the new start and cannot be edited.
    EXPECT_EQ(move.edDatePrev->date(), QDate(2026, 2, 28));
    EXPECT_FALSE(move.edDatePrev->isEnabled());

    TfrmLinkPeriod period;
    // The end, 1 February, lies before the start, 1 March, so OK is disabled.
    period.SetPeriod(QDate(2026, 3, 1), QDate(2026, 2, 1));
    EXPECT_FALSE(period.btnOk->isEnabled());
    // Without an end there is no order left to break: the same start is accepted, and End()
    // returns an invalid date for an open period.
    period.chkEnd->setChecked(false);
    EXPECT_TRUE(period.btnOk->isEnabled());
    EXPECT_FALSE(period.End().isValid());
    EXPECT_EQ(period.Begin(), QDate(2026, 3, 1));
}
