// The class-specific reference editors over the test database with the program's own metadata,
// opened as the references browser opens them. What was committed is read back through a second
// connection; a failing dependent write must leave nothing behind and keep the dialog open.
#include "ref_editors_fixture.h"

namespace {

using namespace refeditortests;

// ---- the shared lifecycle, on the TV package form ----

TEST_F(TRefEditorForms, TVPackSavesWithItsChannelsAndCancelLeavesNothing)
{
    // The package is saved without a service type. The box that asks about it is answered with
    // Cancel, and the save still goes through, as the null service_type_id below shows.
    bvxtest::SinkGuard sink(IDCANCEL); // no service type for now
    TframeReference *frame = Frame("tv_packs");
    ASSERT_TRUE(WithEditor<TfrmTVPack>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmTVPack *f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("ТВ пакет (создать)"));
        EXPECT_EQ(f->PageControl->tabText(1), QStringLiteral("Состав ТВ пакета"));
        f->edName->setText(QStringLiteral("Базовый"));
        f->edCode->setText(QStringLiteral("BASE"));
        // The package has no row in the database yet, so the channels wait in the form's buffer
        // until OK. The test sets no tv_pack_id on them; the join below finds them only if the
        // save gave them the new package's key.
        NewChannel(f->PackChannelsFrame(), 1);
        NewChannel(f->PackChannelsFrame(), 2);
        NewChannel(f->PackChannelsFrame(), 3);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select count(*) from tv_packs where name = 'Базовый' and code = 'BASE' and service_type_id is null"), "1");
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls c join tv_packs p using (tv_pack_id) where p.name = 'Базовый'"), "3");
    // Three channel rows and the package row are saved with one question in all, not one for each
    // row.
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1) << "the service type question was asked";

    // Edit: one channel deleted, then cancelled: the database keeps all three.
    TbuDataContainer *c = frame->Container();
    frame->SetCurrentRecord(Find(c, "name", QStringLiteral("Базовый")));
    ASSERT_TRUE(WithEditor<TfrmTVPack>([&] { frame->acEditExecute(); }, [&](TfrmTVPack *f) {
        TswContainerBuffer *b = f->PackChannelsBuffer();
        ASSERT_EQ(b->Records()->RecordCount(), 3) << "the package's channels are loaded";
        // Deletes from the buffer only. The database row would go when OK saves the buffer, and
        // here Cancel drops the change together with the new name.
        b->UserDelete(b->Records()->At(0));
        f->edName->setText(QStringLiteral("Базовый изменён"));
        f->btnCancel->click();
    }));
    // The container must have left its edit state, or the next edit of the same frame would start
    // inside the cancelled one.
    EXPECT_EQ(c->UserEditMode(), uemNone);
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls c join tv_packs p using (tv_pack_id) where p.name = 'Базовый'"), "3");

    // The same with OK removes the row.
    frame->SetCurrentRecord(Find(c, "name", QStringLiteral("Базовый")));
    ASSERT_TRUE(WithEditor<TfrmTVPack>([&] { frame->acEditExecute(); }, [&](TfrmTVPack *f) {
        TswContainerBuffer *b = f->PackChannelsBuffer();
        // The cancelled deletion did not stick, so the buffer is loaded with three rows again;
        // removing one and pressing OK leaves two.
        b->UserDelete(b->Records()->At(0));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls c join tv_packs p using (tv_pack_id) where p.name = 'Базовый'"), "2");
}

// A trigger refuses channel 4, so the package row and channel 1 are acceptable while one dependent
// row is not. That shows whether the save is a single transaction: a form that committed the
// package first would leave it behind.
TEST_F(TRefEditorForms, TVPackChannelFailureLeavesNothingAndKeepsTheDialogOpen)
{
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
create function tvc_refuse() returns trigger language plpgsql as $$
begin
  if new.tv_channel_id = 4 then raise exception 'канал закрыт'; end if;
  return new;
end $$;
create trigger tvc_refuse before insert on tv_pack_chnls for each row execute function tvc_refuse();
)"));
    bvxtest::SinkGuard sink(IDCANCEL);
    TframeReference *frame = Frame("tv_packs");
    TbuDataContainer *c = frame->Container();
    // Taken before the editor opens, to prove later that the container does not show a record for
    // the package that was rolled back.
    const int before = c->Records()->RecordCount();
    ASSERT_TRUE(WithEditor<TfrmTVPack>([&] { frame->acNewExecute(frame->acNew); },
                                       {[&](TfrmTVPack *f) {
                                            f->edName->setText(QStringLiteral("Новостной"));
                                            NewChannel(f->PackChannelsFrame(), 1);
                                            NewChannel(f->PackChannelsFrame(), 4);
                                            f->btnOk->click();
                                        },
                                        [&](TfrmTVPack *f) {
                                            EXPECT_TRUE(f->isVisible()) << "the dialog stays open";
                                            EXPECT_EQ(Committed("select count(*) from tv_packs where name = 'Новостной'"), "0")
                                                << "the package went with its channels";
                                            EXPECT_EQ(c->Records()->RecordCount(), before) << "no rolled-back row is shown";
                                            // The container is still in insert mode, not edit
                                            // mode: the package has not come to exist, so the next
                                            // OK must insert it again.
                                            EXPECT_EQ(c->UserEditMode(), uemInsert);
                                            EXPECT_EQ(f->edName->text(), QStringLiteral("Новостной"));
                                            // Both channel rows survive the failed save in the
                                            // buffer, so the user does not have to enter them
                                            // again.
                                            EXPECT_EQ(f->PackChannelsBuffer()->Records()->RecordCount(), 2);
                                            // Without the refused channel the same dialog saves.
                                            TswContainerBuffer *b = f->PackChannelsBuffer();
                                            for (TbuRecord r : *b->Records())
                                                if (b->FieldByName(u"tv_channel_id")->GetAsInt64(r) == 4) {
                                                    b->UserDelete(r);
                                                    // The loop ends right after the deletion, because
                                                    // UserDelete changes the record list that is being
                                                    // iterated.
                                                    break;
                                                }
                                            f->btnOk->click();
                                        },
                                        [&](TfrmTVPack *f) { EXPECT_FALSE(f->isVisible()); }}));
    // Channel 1 alone is left. A count of two would mean that the first attempt had left a row
    // behind as well.
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls c join tv_packs p using (tv_pack_id) where p.name = 'Новостной'"), "1");
    EXPECT_FALSE(conn->InTransaction()) << "nothing is left open for the next commit";
}

// A copy has to produce new dependent rows that belong to the new package. Counting both packages
// afterwards tells copied rows from moved ones: three for the copy and still three for package
// 501.
TEST_F(TRefEditorForms, TVPackCopyGetsTheCopyNameAndNewChannelRows)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into tv_packs (tv_pack_id, name, service_type_id) values (501, 'Семейный', 71);"
                  "insert into tv_pack_chnls (tv_pack_id, tv_channel_id) values (501, 1), (501, 2), (501, 3);");
    TframeReference *frame = Frame("tv_packs");
    // The copy action takes the frame's current record as its source, so the record has to be
    // chosen first.
    frame->SetCurrentRecord(Find(frame->Container(), "tv_pack_id", 501));
    ASSERT_TRUE(WithEditor<TfrmTVPack>([&] { frame->acNewExecute(frame->acNewAsCopy); }, [&](TfrmTVPack *f) {
        EXPECT_EQ(f->edName->text(), QStringLiteral("Семейный (копия)"));
        // The source's channels are already in the buffer when the dialog opens, before anything
        // is saved.
        EXPECT_EQ(f->PackChannelsBuffer()->Records()->RecordCount(), 3);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls c join tv_packs p using (tv_pack_id) where p.name = 'Семейный (копия)'"), "3");
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls where tv_pack_id = 501"), "3") << "the source keeps its own";
}

// ---- groups of tariff packages and the moves between them ----

TEST_F(TRefEditorForms, TariffPackageGroupOffersNoParentFromItsOwnBranch)
{
    // The tree is 801 with the children 802 and 804, and 803 below 802. For group 802 the valid
    // parents are therefore 801 and 804; choosing 802 or 803 would close a loop.
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
insert into tariff_package_groups (tariff_package_group_id, name, parent_tpg_id) values
  (801, 'Все', null), (802, 'Домашние', 801), (803, 'Домашние-лайт', 802), (804, 'Бизнес', 801);
)"));
    TframeReference *frame = Frame("tariff_package_groups");
    frame->SetCurrentRecord(Find(frame->Container(), "tariff_package_group_id", 802));
    ASSERT_TRUE(WithEditor<TfrmTariffPackageGroup>([&] { frame->acEditExecute(); }, [&](TfrmTariffPackageGroup *f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Группа тарификационных пакетов"));
        EXPECT_EQ(f->edParentGroup->currentText(), QStringLiteral("Все"));
        EXPECT_EQ(f->edParentGroup->findText(QStringLiteral("Домашние")), -1) << "not itself";
        EXPECT_EQ(f->edParentGroup->findText(QStringLiteral("Домашние-лайт")), -1) << "nor one of its own groups";
        // Moves the group from the root to its sibling 804, which is allowed because 804 does not
        // lie below 802.
        Choose(f->edParentGroup, QStringLiteral("Бизнес"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select parent_tpg_id from tariff_package_groups where tariff_package_group_id = 802"), "804");
}

// A route from a group to itself is refused by the form: the first OK leaves the dialog open, and
// the second, with two different groups, saves the row.
TEST_F(TRefEditorForms, TariffPackageGroupRouteJoinsTwoGroups)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into tariff_package_groups (tariff_package_group_id, name) values (811, 'Старт'), (812, 'Макси');");
    // Answers the message boxes so that a refusal does not wait for a user.
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("tariff_package_groups_route");
    ASSERT_TRUE(WithEditor<TfrmTariffPackageGroupRoute>([&] { frame->acNewExecute(frame->acNew); },
                                                        {[&](TfrmTariffPackageGroupRoute *f) {
                                                             Choose(f->edFrom, QStringLiteral("Старт"));
                                                             Choose(f->edTo, QStringLiteral("Старт"));
                                                             f->btnOk->click();
                                                         },
                                                         [&](TfrmTariffPackageGroupRoute *f) {
                                                             EXPECT_TRUE(f->isVisible()) << "a move into the same group";
                                                             Choose(f->edTo, QStringLiteral("Макси"));
                                                             f->btnOk->click();
                                                         }}));
    // Also calls the database function that builds a group's path. Group 812 has no parent, so its
    // path is just its own name.
    EXPECT_EQ(Committed("select tpg_id_from || '>' || tpg_id_to || ' ' || bvx_tariff_fmt.tar_pack_gr_path(tpg_id_to) "
                        "from tariff_package_groups_route"),
              "811>812 Макси");
}

// ---- subscription types ----

TEST_F(TRefEditorForms, AbonementTypeClassNarrowsTheServiceTypesOffered)
{
    TframeReference *frame = Frame("abonement_types");
    ASSERT_TRUE(WithEditor<TfrmAbonementType>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmAbonementType *f) {
        // Collects the offered texts without blank entries, so an empty choice in the combo box
        // does not count as a service type.
        auto items = [](QComboBox *c) {
            QStringList l;
            for (int i = 0; i < c->count(); ++i)
                if (!c->itemText(i).isEmpty())
                    l << c->itemText(i);
            return l;
        };
        Choose(f->cmbServiceClassName, QStringLiteral("Интернет"));
        // The seed has one service type in each class, 71 for television, 72 for the internet and
        // 73 for telephony, so a correct filter leaves exactly one entry.
        EXPECT_EQ(items(f->edServiceTypeName), QStringList{QStringLiteral("Интернет 100")});
        Choose(f->cmbServiceClassName, QStringLiteral("Телевидение"));
        // The second choice must replace the first filter, not add to it: the internet type has to
        // disappear again.
        EXPECT_EQ(items(f->edServiceTypeName), QStringList{QStringLiteral("ТВ базовый")});
        Choose(f->edServiceTypeName, QStringLiteral("ТВ базовый"));
        f->edName->setText(QStringLiteral("Годовой"));
        f->btnOk->click();
    }));
    // The test enters only the service type and the name. One period and the unit MM are the
    // defaults of a new record.
    EXPECT_EQ(Committed("select service_type_id || '/' || periods || '/' || duration_period from abonement_types where name = 'Годовой'"),
              "71/1/MM");
}

// ---- free phone numbers ----

TEST_F(TRefEditorForms, FreePhoneMasksGoInOneBatchSkippingBlankLines)
{
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("free_phones");
    ASSERT_TRUE(WithEditor<TfrmFreePhone>([&] { frame->acNewExecute(frame->acNew); },
                                          {[&](TfrmFreePhone *f) {
                                               // A new record opens the page with the memo for many
                                               // masks; the edit further down opens the page with a
                                               // single box. Both pages belong to the same form.
                                               EXPECT_EQ(f->Notebook1->currentWidget()->objectName(), QStringLiteral("Query"));
                                               EXPECT_EQ(f->lbxSrvGroup->item(0)->text(), QStringLiteral("( нет )"));
                                               Choose(f->cbCallType, QStringLiteral("Местные"));
                                               f->chbIsExactSearch->setChecked(true);
                                               // The first OK comes with an empty memo. It must be
                                               // refused with a message, and the call type and
                                               // exact search flag chosen here must still be set
                                               // for the second attempt.
                                               f->btnOk->click();
                                           },
                                           [&](TfrmFreePhone *f) {
                                               ASSERT_TRUE(f->isVisible()) << "an empty list keeps the dialog open";
                                               ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
                                               EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Укажите телефонные номера"));
                                               // Three lines give two rows: the first loses its
                                               // trailing space, the second holds nothing but
                                               // spaces and is skipped, and the third is taken as
                                               // it is.
                                               f->mmNames->setPlainText(QStringLiteral("8800100 \n   \n8800200"));
                                               f->btnOk->click();
                                           },
                                           [&](TfrmFreePhone *f) { EXPECT_FALSE(f->isVisible()); }}));
    // Both rows carry the same call type and flag, since the form's other values apply to every
    // mask of the batch.
    EXPECT_EQ(Committed("select string_agg(phone_mask || ':' || call_type || ':' || is_exact_search, ',' order by phone_mask) "
                        "from free_phones"),
              "8800100:L:1,8800200:L:1");
    // The batch inserts several rows from one dialog, so the container must be checked to have
    // left insert mode at the end.
    EXPECT_EQ(frame->Container()->UserEditMode(), uemNone);

    // Editing one row shows the single mask.
    frame->SetCurrentRecord(Find(frame->Container(), "phone_mask", QStringLiteral("8800200")));
    ASSERT_TRUE(WithEditor<TfrmFreePhone>([&] { frame->acEditExecute(); }, [&](TfrmFreePhone *f) {
        EXPECT_EQ(f->Notebook1->currentWidget()->objectName(), QStringLiteral("Default"));
        EXPECT_EQ(f->edPhone->text(), QStringLiteral("8800200"));
        f->edPhone->setText(QStringLiteral("8800201"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select count(*) from free_phones where phone_mask = '8800201'"), "1");
}

// A free phone may point to a service group that is not there. The form has to say so by number
// instead of showing an empty list, and must let the user clear the reference.
TEST_F(TRefEditorForms, FreePhoneNamesAMissingServiceGroup)
{
    // The foreign key is dropped first, because with it the database would not accept group
    // 987654.
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "alter table free_phones drop constraint free_phones_service_group_id_fkey;"
                  "insert into free_phones (call_type, phone_mask, service_group_id) values ('L', '555', 987654);");
    TframeReference *frame = Frame("free_phones");
    frame->SetCurrentRecord(Find(frame->Container(), "phone_mask", QStringLiteral("555")));
    ASSERT_TRUE(WithEditor<TfrmFreePhone>([&] { frame->acEditExecute(); }, [&](TfrmFreePhone *f) {
        ASSERT_EQ(f->lbxSrvGroup->count(), 1);
        EXPECT_EQ(f->lbxSrvGroup->item(0)->text(), QStringLiteral("! Группа #987654 не найдена"));
        // Only the display is checked. The step does not press OK, so WithEditor cancels and the
        // row keeps its group.
        f->btDeleteSrvGroup->click();
        EXPECT_EQ(f->lbxSrvGroup->item(0)->text(), QStringLiteral("( нет )"));
    }));
}

// ---- phone prefix rules ----

TEST(TfrmPhonePrefixRulesCaption, CountsTakeTheirDeclension)
{
    // Runs without the fixture: the caption is built by a static method from a list of names, so
    // no database is needed.
    struct Case
    {
        int count;
        const char *text;
    };
    // Russian picks the noun form by the last digits: 2 to 4 take one form, 5 another, and a final
    // 1 a third. The pair 11 and 21 covers the exception, since 11 takes the form of 5 although it
    // ends in 1.
    const Case cases[] = {{2, "( 2 записи )"}, {3, "( 3 записи )"}, {5, "( 5 записей )"},
                          {11, "( 11 записей )"}, {21, "( 21 запись )"}, {22, "( 22 записи )"}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.count);
        // Only the length of the list matters here, so it is filled with equal strings.
        EXPECT_EQ(TfrmPhonePrefixRules::FixedCallTypesCaption(std::vector<QString>(row.count, QStringLiteral("x"))),
                  QString::fromUtf8(row.text));
    }
    // Zero and one do not use the counted form: an empty list has its own text, and a single type
    // is shown by its name.
    EXPECT_EQ(TfrmPhonePrefixRules::FixedCallTypesCaption({}), QStringLiteral("( нет )"));
    EXPECT_EQ(TfrmPhonePrefixRules::FixedCallTypesCaption({QStringLiteral("Местные")}), QStringLiteral("Местные"));
}

// The codes are stored as one string, a letter for each call type. MZL holds an unknown Z between
// two known ones, and its order differs from the L, M order of the seed, so the test notices both
// a kept Z and a sorted result.
TEST_F(TRefEditorForms, PrefixRuleKeepsCallTypesInTheirOrderAndDropsUnknownCodes)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into phone_prefix_rules (phone_prefix_rule_id, name, fixed_call_types) values (1, 'Мобильные', 'MZL');");
    TframeReference *frame = Frame("phone_prefix_rules");
    frame->SetCurrentRecord(Find(frame->Container(), "phone_prefix_rule_id", 1));
    ASSERT_TRUE(WithEditor<TfrmPhonePrefixRules>([&] { frame->acEditExecute(); }, [&](TfrmPhonePrefixRules *f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Правила обработки телефонных префиксов"));
        EXPECT_EQ(f->btnFixedCallTypes->text(), QStringLiteral("( 2 записи )")) << "Z names no call type";
        // The result is ML: Z is dropped and M stays before L as stored.
        EXPECT_EQ(f->FixedCallTypesCodes(), QStringLiteral("ML"));
        // Only telephony: the call type list and the sources.
        EXPECT_EQ(f->CallTypes()->RecordCount(), 3);
        EXPECT_EQ(f->cbxSource->findText(QStringLiteral("BRAS")), -1);
        EXPECT_GE(f->cbxSource->findText(QStringLiteral("АТС-1")), 0);
        f->btnOk->click();
    }));
    // Pressing OK without touching the codes already writes the cleaned string, so the unknown
    // code is gone from the table after any save.
    EXPECT_EQ(Committed("select fixed_call_types from phone_prefix_rules where phone_prefix_rule_id = 1"), "ML");

    frame->SetCurrentRecord(Find(frame->Container(), "phone_prefix_rule_id", 1));
    ASSERT_TRUE(WithEditor<TfrmPhonePrefixRules>([&] { frame->acEditExecute(); }, [&](TfrmPhonePrefixRules *f) {
        // An empty selection has to be stored as null. The query turns null into a visible mark,
        // so an empty string would fail the comparison.
        f->SetFixedCallTypes({});
        EXPECT_EQ(f->btnFixedCallTypes->text(), QStringLiteral("( нет )"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select coalesce(fixed_call_types, '<null>') from phone_prefix_rules where phone_prefix_rule_id = 1"),
              "<null>");
}

// ---- notification types ----

TEST_F(TRefEditorForms, NotificationTypeShowsItsHandlersOnceItExists)
{
    // The handlers are rows that refer to the type's id. A type being created has no id yet, so
    // its handlers page stays hidden until the type has been saved and is opened again.
    TframeReference *frame = Frame("ntfctn_types");
    ASSERT_TRUE(WithEditor<TfrmNtfctnTypes>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmNtfctnTypes *f) {
        EXPECT_FALSE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsHandlers)));
        EXPECT_TRUE(f->chbIsSubRequired->isChecked()) << "the user default";
        f->edCode->setText(QStringLiteral("PAY"));
        f->edName->setText(QStringLiteral("Платёж"));
        f->btnOk->click();
    }));
    // The test does not enter the display position; the value 1 comes with the new record.
    EXPECT_EQ(Committed("select count(*) from ntfctn_types where code = 'PAY' and display_position = 1"), "1");

    frame->SetCurrentRecord(Find(frame->Container(), "code", QStringLiteral("PAY")));
    ASSERT_TRUE(WithEditor<TfrmNtfctnTypes>([&] { frame->acEditExecute(); }, [&](TfrmNtfctnTypes *f) {
        ASSERT_TRUE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsHandlers)));
        // Passes whether the form disables the box or makes it read-only; either one keeps the
        // code from being edited.
        EXPECT_FALSE(f->edCode->isEnabled() && !f->edCode->isReadOnly()) << "the code is fixed once the type exists";
        TframeWrapperEdit *h = f->HandlersFrame();
        ASSERT_TRUE(h);
        // Every row on this page belongs to the same type, so the column with its code is hidden.
        EXPECT_FALSE(h->Container()->FieldByName(u"ntfctn_type_code")->Visible());
        // A new handler row gets the type's id without the user choosing it.
        TbuDataContainer *rows = h->Container();
        TbuRecord r = rows->UserInsert();
        // The row is inserted directly into the container, so the frame's own action does not run.
        // The hook is therefore called by hand, and it is what fills in the type's id.
        if (h->OnCreateNewRecord)
            h->OnCreateNewRecord(h, r);
        rows->FieldByName(u"ntfctn_hndlr_id")->SetAsInt64(r, 1);
        // The handler row is committed at once and on its own. That is why the Cancel of the
        // editor in the next line does not take it back, as the query below confirms.
        rows->UserPost(sqoCommit);
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select count(*) from ntfctn_type_hndlrs h join ntfctn_types t using (ntfctn_type_id) "
                        "where t.code = 'PAY' and h.ntfctn_hndlr_id = 1"),
              "1");
}

// ---- ISG services ----

TEST_F(TRefEditorForms, ISGServiceCopiesCarryTheNextCopyMarkAndTheirAttributes)
{
    // The orders are 1, 5 and 2, so that the largest is neither the last inserted nor the number
    // of rows. The next order must be 6, where counting the rows would give 4.
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
insert into isg_services (isg_service_id, name, passwd) values (301, 'Турбо', 's3cret');
insert into isg_service_dets (isg_service_id, rad_reply, begin_dt, seq) values
  (301, 'a', '2026-01-01', 1), (301, 'b', '2026-01-01', 5), (301, 'c', '2026-01-01', 2);
)"));
    TframeReference *frame = Frame("isg_services");
    TbuDataContainer *c = frame->Container();
    const char *expected[] = {"Турбо (копия)", "Турбо (копия 2)", "Турбо (копия 3)"};
    QString source = QStringLiteral("Турбо");
    // Each pass copies the copy made by the pass before. Copying a name that already ends in the
    // copy mark has to raise its number, so the second pass gives the mark with 2 and not two
    // marks in a row.
    for (const char *name : expected) {
        SCOPED_TRACE(name);
        frame->SetCurrentRecord(Find(c, "name", source));
        ASSERT_TRUE(WithEditor<TfrmISGService>([&] { frame->acNewExecute(frame->acNewAsCopy); }, [&](TfrmISGService *f) {
            EXPECT_EQ(f->edName->text(), QString::fromUtf8(name));
            // The password box hides its text in a copy too.
            EXPECT_EQ(f->edPass->echoMode(), QLineEdit::Password);
            EXPECT_EQ(f->AttributesBuffer()->Records()->RecordCount(), 3);
            f->btnOk->click();
        }));
        // Counts the attributes by the new name, so each copy must own three rows of its own.
        EXPECT_EQ(Committed("select count(*) from isg_service_dets d join isg_services s using (isg_service_id) where s.name = '"
                            + std::string(name) + "'"),
                  "3");
        source = QString::fromUtf8(name);
    }
    // A new attribute row comes after the largest order and starts on the work date.
    frame->SetCurrentRecord(Find(c, "isg_service_id", 301));
    ASSERT_TRUE(WithEditor<TfrmISGService>([&] { frame->acEditExecute(); }, [&](TfrmISGService *f) {
        TswContainerBuffer *b = f->AttributesBuffer();
        TbuRecord r = b->UserInsert();
        // Called directly on the new row. It fills in the order and the start date that are
        // checked next.
        f->NewAttributeRow(r);
        EXPECT_EQ(b->FieldByName(u"seq")->GetAsInt64(r), 6);
        EXPECT_EQ(b->FieldByName(u"begin_dt")->GetAsVariant(r).toDateTime().date(), QDate::currentDate());
        // The row only served to show its defaults, so it is dropped from the buffer before the
        // editor is closed.
        b->UserCancel();
    }));
}

// The same rule as for the TV package, on another form: the service and its attributes are saved
// together or not at all. Here the user gives up after the failure, so the test also covers Cancel
// after a failed save.
TEST_F(TRefEditorForms, ISGAttributeFailureRollsTheServiceBack)
{
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
create function isg_refuse() returns trigger language plpgsql as $$
begin
  if new.rad_reply = 'bad' then raise exception 'атрибут отклонён'; end if;
  return new;
end $$;
create trigger isg_refuse before insert on isg_service_dets for each row execute function isg_refuse();
)"));
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("isg_services");
    // Adds a row in the same order as a user would: insert, defaults from NewAttributeRow, then
    // the reply text and the post into the buffer.
    auto addRow = [](TfrmISGService *f, const char *reply) {
        TswContainerBuffer *b = f->AttributesBuffer();
        TbuRecord r = b->UserInsert();
        f->NewAttributeRow(r);
        b->FieldByName(u"rad_reply")->SetAsString(r, QString::fromLatin1(reply));
        b->UserPost();
    };
    ASSERT_TRUE(WithEditor<TfrmISGService>([&] { frame->acNewExecute(frame->acNew); },
                                           {[&](TfrmISGService *f) {
                                                f->edName->setText(QStringLiteral("Гость"));
                                                f->edPass->setText(QStringLiteral("pw"));
                                                // The row that is accepted comes before the refused
                                                // one, so a save without a common transaction would
                                                // leave it in the table.
                                                addRow(f, "ok");
                                                addRow(f, "bad");
                                                f->btnOk->click();
                                            },
                                            [&](TfrmISGService *f) {
                                                EXPECT_TRUE(f->isVisible());
                                                // One box for the failed save. The assertion also
                                                // guards the access to the first element in the next
                                                // check.
                                                ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
                                                // The database error is shown to the user, and the
                                                // text typed into the password box must not be part
                                                // of that message.
                                                EXPECT_FALSE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("pw")))
                                                    << "the password is not shown";
                                                EXPECT_EQ(Committed("select count(*) from isg_services where name = 'Гость'"), "0");
                                                f->btnCancel->click();
                                            }}));
    // Counts the whole table, since neither the seed nor this test stores an attribute row by
    // other means. The accepted row must be gone as well.
    EXPECT_EQ(Committed("select count(*) from isg_service_dets"), "0");
    // After the failed save and the Cancel the container must be free for the next edit.
    EXPECT_EQ(frame->Container()->UserEditMode(), uemNone);
}

// The password travels one way, from the form to the database. The program sees the column as
// null, so an empty box in an edit means unchanged and not cleared, while for a new service it is
// an error.
TEST_F(TRefEditorForms, ISGPasswordIsNeverReadAndOnlyATypedOneIsWritten)
{
    bvxtest::exec(bvxtest::connectTestDb().get(), R"(
insert into isg_services (isg_service_id, name, passwd) values (311, 'Днём', 'day-secret');
)");
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("isg_services");
    TbuDataContainer *c = frame->Container();
    // Looks at the loaded records, not at the form: a value that got this far could show up in a
    // grid or a copy.
    for (TbuRecord r : *c->Records())
        EXPECT_TRUE(c->FieldByName(u"passwd")->IsNull(r)) << "no password reaches the program";
    // Reads the real value through a separate connection, past the program's container, which
    // gives null for this column.
    const auto Stored = [&](const char *name) {
        return Committed("select passwd from isg_services where name = '" + std::string(name) + "'");
    };

    // An edit with the box left empty keeps the password; a typed one replaces it.
    frame->SetCurrentRecord(Find(c, "isg_service_id", 311));
    ASSERT_TRUE(WithEditor<TfrmISGService>([&] { frame->acEditExecute(); }, [&](TfrmISGService *f) {
        // The box is empty although a password is stored, because there is no loaded value to
        // show.
        EXPECT_TRUE(f->edPass->text().isEmpty());
        f->edName->setText(QStringLiteral("Днём+"));
        f->btnOk->click();
    }));
    // The new name was saved while the password stayed, so the update did not write the empty box
    // over the column.
    EXPECT_EQ(Stored("Днём+"), "day-secret");
    // Located by id, since the first edit has changed the name.
    frame->SetCurrentRecord(Find(c, "isg_service_id", 311));
    ASSERT_TRUE(WithEditor<TfrmISGService>([&] { frame->acEditExecute(); }, [&](TfrmISGService *f) {
        f->edPass->setText(QStringLiteral("day-2"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Stored("Днём+"), "day-2");
    // Saving a typed password must not leave it in the container's record either.
    EXPECT_TRUE(c->FieldByName(u"passwd")->IsNull(Find(c, "isg_service_id", 311)));

    // A new service needs one; a copy takes its source's.
    ASSERT_TRUE(WithEditor<TfrmISGService>([&] { frame->acNewExecute(frame->acNew); },
                                           {[&](TfrmISGService *f) {
                                                f->edName->setText(QStringLiteral("Без пароля"));
                                                f->btnOk->click();
                                            },
                                            [&](TfrmISGService *f) {
                                                EXPECT_TRUE(f->isVisible());
                                                ASSERT_FALSE(bvxtest::Boxes::seen.empty());
                                                // The refusal names the field by its label. The last
                                                // box is checked, so the check does not depend on
                                                // how many were shown before.
                                                EXPECT_EQ(bvxtest::Boxes::seen.back().Text, QStringLiteral("Укажите \"Пароль\""));
                                                f->edPass->setText(QStringLiteral("new-secret"));
                                                f->btnOk->click();
                                            }}));
    // The refused OK kept the name, and the second OK stored it together with the typed password.
    EXPECT_EQ(Stored("Без пароля"), "new-secret");
    frame->SetCurrentRecord(Find(c, "isg_service_id", 311));
    // The step only presses OK. The program has no password to copy, so the stored value has to be
    // taken over from the source row in the database.
    ASSERT_TRUE(WithEditor<TfrmISGService>([&] { frame->acNewExecute(frame->acNewAsCopy); },
                                           [&](TfrmISGService *f) { f->btnOk->click(); }));
    // The value is day-2, the password typed in the second edit, and not the one the service was
    // created with.
    EXPECT_EQ(Stored("Днём+ (копия)"), "day-2");
}

// ---- document entry types ----

TEST_F(TRefEditorForms, BillEntryTypeOffersEveryKnownUnit)
{
    TframeReference *frame = Frame("bill_entry_types");
    ASSERT_TRUE(WithEditor<TfrmBillEntryType>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmBillEntryType *f) {
        QStringList units;
        for (int i = 0; i < f->cbxValueName->count(); ++i)
            units << f->cbxValueName->itemText(i);
        // Two units are the short names of the seeded value types, and the third comes from entry
        // type 901. The comparison is by position, so the list also has to be in alphabetical
        // order.
        EXPECT_EQ(units, (QStringList{QStringLiteral("мес"), QStringLiteral("сек"), QStringLiteral("шт")}))
            << "the value types' units and those already used";
        EXPECT_EQ(f->cbxValueName->currentIndex(), -1) << "a new type has no unit";
        f->edName->setText(QStringLiteral("Разовая"));
        f->btnOk->click();
    }));
    // With no unit chosen the column must be null, not an empty string. The sign of 1 is a
    // default, since the test does not set it.
    EXPECT_EQ(Committed("select coalesce(value_name, '<null>') || '/' || sign from bill_entry_types where name = 'Разовая'"),
              "<null>/1");
}

// ---- call types and their rules ----

struct TfrmCallTypeData
{
    // Updates call types and a service class as well as inserting rows, so the seed must be there
    // first. Telephony gets the wire types P and K, which leaves N outside the class. The phone
    // codes form one chain, 1 above 2 above 3, and code 3 has no digits of its own. Types L and M
    // get one rule each, so a rule list that is not filtered would show two.
    static void Insert()
    {
        bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
insert into in_call_types (in_call_type_id, name) values (1, 'Городские'), (2, 'Междугородные') on conflict do nothing;
update call_types set in_call_type_id = 1, direction = 'O' where service_class = 'T';
update service_classes set wire_types = 'PK' where service_class = 'T';
insert into wire_types (wire_type, name) values ('P', 'Телефон'), ('K', 'Транк'), ('N', 'Логин') on conflict do nothing;
insert into phone_codes (phone_code_id, full_phone_code, phone_code_name, par_phone_code_id, phone_code) values
  (1, '7', 'Россия', null, '7'), (2, '7495', 'Москва', 1, '495'), (3, '7495123', 'Центр', 2, null);
insert into def_call_types (service_class, call_type, wire_type_in) values ('T', 'L', 'P'), ('T', 'M', 'P');
)"));
    }
};

// Covers the controls that an existing call type locks, and the rule that ties two fields
// together: a replacement is valid only with a prefix, while neither is required alone.
TEST_F(TRefEditorForms, CallTypeKeepsItsKeyAndAReplacementNeedsAPrefix)
{
    // Has to run before Frame, which reads the container: the editor works on the records loaded
    // then.
    TfrmCallTypeData::Insert();
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("call_types");
    frame->SetCurrentRecord(Find(frame->Container(), "call_type", QStringLiteral("L")));
    ASSERT_TRUE(WithEditor<TfrmCallType>([&] { frame->acEditExecute(); },
                                         {[&](TfrmCallType *f) {
                                              // The code is part of the type's key. Either way of
                                              // locking the box is accepted.
                                              EXPECT_TRUE(f->edCode->isReadOnly() || !f->edCode->isEnabled());
                                              EXPECT_FALSE(f->cbServiceClass->isEnabled()) << "the class is fixed";
                                              EXPECT_FALSE(f->cbUseLocalDir->isEnabled()) << "local traffic is the internet's";
                                              EXPECT_EQ(f->lbDefCallTypes->text(), QStringLiteral("Правила определения типов направлений..."));
                                              // Marking the type as fixed has to disable the
                                              // change type choice at once, without a save.
                                              f->chkIsFixed->setChecked(true);
                                              EXPECT_FALSE(f->cbChangeType->isEnabled());
                                              f->edName->setText(QStringLiteral("Местные вызовы"));
                                              f->edReplace->setText(QStringLiteral("8"));
                                              // Refused, because the replacement is set and the
                                              // prefix box is still empty.
                                              f->btnOk->click();
                                          },
                                          [&](TfrmCallType *f) {
                                              EXPECT_TRUE(f->isVisible()) << "a replacement without a prefix";
                                              // Nothing of the refused save reached the table: the
                                              // old name is still stored, although the new one is
                                              // in the form.
                                              EXPECT_EQ(Committed("select name from call_types where call_type = 'L'"), "Местные");
                                              f->edPrefix->setText(QStringLiteral("810"));
                                              f->btnOk->click();
                                          },
                                          [&](TfrmCallType *f) { EXPECT_FALSE(f->isVisible()); }}));
    // The name, the replacement and the fixed flag entered before the refusal are saved together
    // with the prefix entered after it.
    EXPECT_EQ(Committed("select name || '/' || prefix_code || '/' || replace_prefix || '/' || is_fixed from call_types "
                        "where service_class = 'T' and call_type = 'L'"),
              "Местные вызовы/810/8/1");

    // Clearing the replacement makes the prefix optional again.
    frame->SetCurrentRecord(Find(frame->Container(), "call_type", QStringLiteral("L")));
    ASSERT_TRUE(WithEditor<TfrmCallType>([&] { frame->acEditExecute(); }, [&](TfrmCallType *f) {
        f->edReplace->clear();
        f->edPrefix->clear();
        f->btnOk->click();
    }));
    // Two dashes mean that both columns are null, so cleared boxes are not stored as empty
    // strings.
    EXPECT_EQ(Committed("select coalesce(prefix_code, '-') || coalesce(replace_prefix, '-') from call_types "
                        "where service_class = 'T' and call_type = 'L'"),
              "--");
}

// The default phone code is shown as its whole path and has to belong to the same service class as
// the call type. The test sets the code directly through SetPhoneCode; the chooser dialog has a
// test of its own.
TEST_F(TRefEditorForms, CallTypeDefaultCodeShowsItsPathAndMustMatchTheClass)
{
    TfrmCallTypeData::Insert();
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("call_types");
    frame->SetCurrentRecord(Find(frame->Container(), "call_type", QStringLiteral("M")));
    ASSERT_TRUE(WithEditor<TfrmCallType>([&] { frame->acEditExecute(); },
                                         {[&](TfrmCallType *f) {
                                              EXPECT_EQ(f->lbPhoneCode->count(), 0);
                                              // Chosen under the internet class: refused for a telephony type.
                                              f->SetPhoneCode(3, QStringLiteral("I"));
                                              QStringList lines;
                                              for (int i = 0; i < f->lbPhoneCode->count(); ++i)
                                                  lines << f->lbPhoneCode->item(i)->text();
                                              // The path of code 3 is listed from the root down,
                                              // with three more spaces at each level. The brackets
                                              // hold the code's own part, so Moscow shows 495 and
                                              // not the full 7495, and the last code, whose part
                                              // is null, has no brackets.
                                              EXPECT_EQ(lines, (QStringList{QStringLiteral("• Россия [7]"),
                                                                            QStringLiteral("   • Москва [495]"),
                                                                            QStringLiteral("      • Центр")}));
                                              // Rows count from zero, so row 2 is the third and
                                              // last line of the path.
                                              EXPECT_EQ(f->lbPhoneCode->currentRow(), 2) << "the default code itself";
                                              f->btnOk->click();
                                          },
                                          [&](TfrmCallType *f) {
                                              ASSERT_TRUE(f->isVisible());
                                              ASSERT_FALSE(bvxtest::Boxes::seen.empty());
                                              EXPECT_EQ(bvxtest::Boxes::seen.back().Text,
                                                        QStringLiteral("Класс услуг типа направления и направления по умолчанию не совпадают"));
                                              // The same code, now given with the telephony class,
                                              // is accepted. That shows it was the class that was
                                              // refused and not the code.
                                              f->SetPhoneCode(3, QStringLiteral("T"));
                                              f->btnOk->click();
                                          }}));
    EXPECT_EQ(Committed("select phone_code_id from call_types where call_type = 'M'"), "3");

    frame->SetCurrentRecord(Find(frame->Container(), "call_type", QStringLiteral("M")));
    ASSERT_TRUE(WithEditor<TfrmCallType>([&] { frame->acEditExecute(); }, [&](TfrmCallType *f) {
        // The saved code is loaded again with its full path, three lines for code 3.
        EXPECT_EQ(f->PhoneCodeID(), 3);
        EXPECT_EQ(f->lbPhoneCode->count(), 3);
        // Clearing empties the path at once; the column itself becomes null only with OK, as the
        // last query checks.
        f->lbClearPC->click();
        EXPECT_EQ(f->lbPhoneCode->count(), 0);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select coalesce(phone_code_id::text, '<null>') from call_types where call_type = 'M'"), "<null>");
}

// The rules are edited from inside the call type editor, so one modal editor opens over another.
// The new rule has to belong to the type being edited, and it stays even though the outer editor
// is cancelled.
TEST_F(TRefEditorForms, CallTypeRulesListOnlyItsOwnAndANewRuleKeepsTheType)
{
    TfrmCallTypeData::Insert();
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("call_types");
    frame->SetCurrentRecord(Find(frame->Container(), "call_type", QStringLiteral("L")));
    ASSERT_TRUE(WithEditor<TfrmCallType>([&] { frame->acEditExecute(); }, [&](TfrmCallType *f) {
        TframeWrapperEdit *rules = nullptr;
        // The dialog is only created here, not shown. The method hands back the frame inside it
        // through the reference argument, and the test uses that frame directly.
        std::unique_ptr<TswDataFormDialog> dlg = f->CreateRulesDialog(rules);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Правила определения типов направлений: Местные"));
        ASSERT_EQ(rules->Container()->Records()->RecordCount(), 1) << "only this type's rules";
        // Nested in a step of the outer WithEditor. This works because the search goes by class:
        // it looks for TfrmDefCallTypes and ignores the open TfrmCallType.
        EXPECT_TRUE(WithEditor<TfrmDefCallTypes>([&] { rules->acNewExecute(rules->acNew); },
                                                 {[&](TfrmDefCallTypes *r) {
                                                      // The type and its class are filled in from the call
                                                      // type, and the class is locked, so a rule cannot be
                                                      // moved to another class from here.
                                                      EXPECT_EQ(r->DefCallType(), QStringLiteral("L"));
                                                      EXPECT_FALSE(r->cmbServiceClass->isEnabled());
                                                      EXPECT_EQ(r->cmbServiceClass->currentText(), QStringLiteral("Телефония"));
                                                      EXPECT_EQ(r->cmbCallType->currentText(), QStringLiteral("Местные"));
                                                      EXPECT_EQ(r->cbWireTypeIn->findText(QStringLiteral("Логин")), -1)
                                                          << "only the class's resource types";
                                                      Choose(r->cbWireTypeIn, QStringLiteral("Транк"));
                                                      // Side B without an outgoing wire type is an
                                                      // incomplete rule, so the OK that follows has to be
                                                      // refused.
                                                      Choose(r->cbSide, QStringLiteral("Сторона B"));
                                                      r->btnOk->click();
                                                  },
                                                  [&](TfrmDefCallTypes *r) {
                                                      EXPECT_TRUE(r->isVisible()) << "the called side needs the outgoing type";
                                                      Choose(r->cbWireTypeOut, QStringLiteral("Телефон"));
                                                      r->edPhone->setText(QStringLiteral("74951234567"));
                                                      r->btnOk->click();
                                                  },
                                                  [&](TfrmDefCallTypes *r) { EXPECT_FALSE(r->isVisible()); }}));
        // The list started with one rule and now shows the new one too, without being opened
        // again.
        EXPECT_EQ(rules->Container()->Records()->RecordCount(), 2);
        // The frame is finished while the dialog that holds it still exists; dlg is destroyed at
        // the end of this step.
        rules->Done();
        f->btnCancel->click();
    }));
    // The first two entries are the inserted rules for L and M, with no outgoing type and no side.
    // The third is the new one: incoming K, outgoing P, and side B stored as 2.
    EXPECT_EQ(Committed("select string_agg(service_class || call_type || wire_type_in || coalesce(wire_type_out, '-') "
                        "|| coalesce(side::text, '-'), ',' order by def_call_type_id) from def_call_types"),
              "TLP--,TMP--,TLKP2");
}

// ---- document types ----

TEST(TfrmDocTypesKeys, RegistrationTakesEachOfPDAFOnce)
{
    // The last field is the key as the method leaves it. The argument is passed by reference, and
    // a letter is turned into upper case even when it is then refused.
    struct Case
    {
        const char *current;
        char16_t key;
        bool accepted;
        char16_t becomes;
    };
    // A letter is taken once, in either case: p after PDA is refused as a repeat. Other letters
    // and digits are refused, and backspace passes even when all four letters are there, or the
    // text could not be corrected.
    const Case cases[] = {{"", u'p', true, u'P'},  {"P", u'd', true, u'D'}, {"PD", u'A', true, u'A'},
                          {"PDA", u'p', false, u'P'}, {"PDA", u'P', false, u'P'}, {"", u'X', false, u'X'},
                          {"", u'1', false, u'1'},  {"PDAF", u'\b', true, u'\b'}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.current) + " + " + QString(QChar(c.key)).toStdString());
        // A separate variable for each case, because the call may change it and the table is
        // constant.
        QChar key(c.key);
        EXPECT_EQ(TfrmDocTypes::AcceptRegAccKey(QString::fromLatin1(c.current), key), c.accepted);
        EXPECT_EQ(key, QChar(c.becomes));
    }
}

// Three attempts in one dialog: no group, then a blank name, then a valid record. Each refusal
// shows its own message and leaves the values entered so far in place.
TEST_F(TRefEditorForms, DocTypeChecksGroupAndNameThenSavesBothPages)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into doc_groups (doc_group_id, name) values (1, 'Счета'), (2, 'Акты');");
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("doc_types");
    ASSERT_TRUE(WithEditor<TfrmDocTypes>([&] { frame->acNewExecute(frame->acNew); },
                                         {[&](TfrmDocTypes *f) {
                                              EXPECT_EQ(f->windowTitle(), QStringLiteral("Тип документа (создать)"));
                                              EXPECT_EQ(f->PageControl->tabText(1), QStringLiteral("Дополнительно"));
                                              // The rounding and the export length of a new type
                                              // come from defaults. The first is left alone and
                                              // checked in the saved row; the second is changed to
                                              // 12 later.
                                              EXPECT_EQ(f->edRoundLen->value(), 2);
                                              EXPECT_EQ(f->edExportMaxLength->value(), 6);
                                              EXPECT_TRUE(f->edCode->isReadOnly() || !f->edCode->isEnabled());
                                              f->edDoRegAccTypes->setFocus();
                                              // Real key events go through the filter of the box.
                                              // Of the six keys p, d and a are taken in upper
                                              // case; the second p, the 1 and the x are dropped.
                                              QTest::keyClicks(f->edDoRegAccTypes, QStringLiteral("pdap1x"));
                                              EXPECT_EQ(f->edDoRegAccTypes->text(), QStringLiteral("PDA"));
                                              f->edName->setText(QStringLiteral("Счёт-фактура"));
                                              // The name is filled in but no group is chosen, so
                                              // the message must be the one about the group.
                                              f->btnOk->click();
                                          },
                                          [&](TfrmDocTypes *f) {
                                              ASSERT_TRUE(f->isVisible());
                                              ASSERT_FALSE(bvxtest::Boxes::seen.empty());
                                              EXPECT_EQ(bvxtest::Boxes::seen.back().Text, QStringLiteral("Выберите группу документов"));
                                              Choose(f->cbDocGroups, QStringLiteral("Счета"));
                                              // A name of spaces only has to count as empty.
                                              f->edName->setText(QStringLiteral("   "));
                                              f->btnOk->click();
                                          },
                                          [&](TfrmDocTypes *f) {
                                              ASSERT_TRUE(f->isVisible());
                                              EXPECT_EQ(bvxtest::Boxes::seen.back().Text, QStringLiteral("Укажите имя!"));
                                              // Neither of the two refused attempts has written a
                                              // row.
                                              EXPECT_EQ(Committed("select count(*) from doc_types"), "0");
                                              f->edName->setText(QStringLiteral("Счёт-фактура"));
                                              f->chkNeedCorr->setChecked(true);
                                              f->edExportMaxLength->setValue(12);
                                              f->btnOk->click();
                                          },
                                          [&](TfrmDocTypes *f) { EXPECT_FALSE(f->isVisible()); }}));
    // Group, letters, correction flag and export length were entered in different steps, so the
    // row also shows that nothing was lost between the attempts. The final 2 is the untouched
    // rounding default.
    EXPECT_EQ(Committed("select doc_group_id || '/' || do_reg_acc_types || '/' || need_corr || '/' || export_max_length "
                        "|| '/' || round_len from doc_types where name = 'Счёт-фактура'"),
              "1/PDA/1/12/2");

    // Cancel after editing leaves the committed row as it was.
    frame->SetCurrentRecord(Find(frame->Container(), "name", QStringLiteral("Счёт-фактура")));
    ASSERT_TRUE(WithEditor<TfrmDocTypes>([&] { frame->acEditExecute(); }, [&](TfrmDocTypes *f) {
        EXPECT_EQ(f->cbDocGroups->currentText(), QStringLiteral("Счета"));
        Choose(f->cbDocGroups, QStringLiteral("Акты"));
        // The group was changed only in the form. The stored group must still be 1, and the
        // container must be out of edit mode.
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select doc_group_id from doc_types where name = 'Счёт-фактура'"), "1");
    EXPECT_EQ(frame->Container()->UserEditMode(), uemNone);
}

// The form has to work with a table that has fewer columns than it knows: the check boxes of the
// dropped columns are hidden, and a save must not mention those columns.
TEST_F(TRefEditorForms, DocTypeHidesTheControlsOfColumnsTheTableLacks)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into doc_groups (doc_group_id, name) values (1, 'Счета');"
                  "alter table doc_types drop column check_payment, drop column use_doc_no;");
    // SetUp loaded the scheme while the table still had both columns, so it is read again before
    // the frame is opened.
    ReloadScheme();
    TframeReference *frame = Frame("doc_types");
    ASSERT_TRUE(WithEditor<TfrmDocTypes>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmDocTypes *f) {
        EXPECT_TRUE(f->chkCheckPayment->isHidden());
        EXPECT_TRUE(f->chkUseDocNo->isHidden());
        // A check box whose column is still there stays, so the form hides single controls and not
        // the whole group.
        EXPECT_FALSE(f->chkNeedCorr->isHidden());
        Choose(f->cbDocGroups, QStringLiteral("Счета"));
        f->edName->setText(QStringLiteral("Акт"));
        f->btnOk->click();
    }));
    // The insert succeeds, which it could not if the statement still named one of the dropped
    // columns.
    EXPECT_EQ(Committed("select count(*) from doc_types where name = 'Акт'"), "1");
}

// The chooser has to offer telephony groups only and accept nothing but a group. The data is one
// client with one contract and two groups in it, 6133 for telephony and 6134 for the internet.
TEST_F(TRefEditorForms, FreePhoneServiceGroupChooserOffersTelephonyGroupsAndReturnsTheChosenOne)
{
    bvxtest::exec(bvxtest::connectTestDb().get(), R"(
insert into contract_state_types (contract_state_id, name, code) values (6, 'Действует', 'ACTIVE') on conflict do nothing;
insert into clients (client_id, code, name) values (6131, 'FP-1', 'ИП Соколов');
insert into client_contracts (contract_id, client_id, ident) values (6132, 6131, 'Д-7');
insert into service_groups (service_group_id, contract_id, name, service_class) values
  (6133, 6132, 'Офис', 'T'), (6134, 6132, 'Интернет офиса', 'I');
insert into free_phones (call_type, phone_mask) values ('L', '8800300');
)");
    TframeReference *frame = Frame("free_phones");
    frame->SetCurrentRecord(Find(frame->Container(), "phone_mask", QStringLiteral("8800300")));
    ASSERT_TRUE(WithEditor<TfrmFreePhone>([&] { frame->acEditExecute(); }, [&](TfrmFreePhone *f) {
        ASSERT_TRUE(f->btSelectSrvGroup->isVisible());
        // Set up before the click, because the click blocks until the chooser has closed.
        bvxtest::OnNextModal<TfrmSelectSrvGroup>(true, [](TfrmSelectSrvGroup *D) {
            EXPECT_EQ(D->windowTitle(), QStringLiteral("Выбор клиента"));
            // The group exists under the same contract and differs only in its class, so a refusal
            // here proves the class filter.
            EXPECT_FALSE(D->SetCurrentId(6134)) << "internet groups are not offered";
            // A client line is no answer: OK stays until a group is current.
            D->tvGroups->setCurrentItem(D->tvGroups->topLevelItem(0));
            // Accepting on a client line must do nothing, and the dialog stays visible. The
            // telephony group is made current only after that.
            D->accept();
            EXPECT_TRUE(D->isVisible());
            EXPECT_TRUE(D->SetCurrentId(6133));
        });
        f->btSelectSrvGroup->click();
        // The group stands in the third line, below two levels of its owners. The count is
        // asserted first because the next line reads that item.
        ASSERT_GE(f->lbxSrvGroup->count(), 3);
        EXPECT_EQ(f->lbxSrvGroup->item(2)->text(), QStringLiteral("    • Офис"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select service_group_id from free_phones where phone_mask = '8800300'"), "6133");
}

// The chooser returns a list of codes, while the call type holds exactly one. The test goes
// through a normal choice, a second opening and an answer with an empty list.
TEST_F(TRefEditorForms, CallTypePhoneCodeChooserGivesExactlyOneCode)
{
    TfrmCallTypeData::Insert();
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("call_types");
    frame->SetCurrentRecord(Find(frame->Container(), "call_type", QStringLiteral("M")));
    ASSERT_TRUE(WithEditor<TfrmCallType>([&] { frame->acEditExecute(); }, [&](TfrmCallType *f) {
        ASSERT_TRUE(f->lbChangePC->isVisible());
        bvxtest::OnNextModal<TfrmSelectPhoneCodes>(true, [](TfrmSelectPhoneCodes *D) {
            // Only code 1 has no parent, so the tree has one root and the other two codes hang
            // below it.
            ASSERT_EQ(D->tvCodes->topLevelItemCount(), 1);
            EXPECT_EQ(D->ItemOf(3)->parent(), D->ItemOf(2));
            // The search takes the full code 7495 and not the part 495, and it makes the found
            // item current.
            EXPECT_TRUE(D->Find(QStringLiteral("7495")));
            EXPECT_EQ(D->tvCodes->currentItem(), D->ItemOf(2));
        });
        f->lbChangePC->click();
        EXPECT_EQ(f->PhoneCodeID(), 2);
        // The path of code 2 has two lines, the country and the city.
        EXPECT_EQ(f->lbPhoneCode->count(), 2);
        // The chooser opens on the current code; an answer of no code is refused.
        bvxtest::OnNextModal<TfrmSelectPhoneCodes>(false, [](TfrmSelectPhoneCodes *D) {
            EXPECT_EQ(D->tvCodes->currentItem(), D->ItemOf(2));
        });
        f->lbChangePC->click();
        // Replaces the dialog by a function that reports success with an empty list. The form must
        // check the list and not only the result. The class passed in is that of the call type.
        f->PhoneCodeChooser = [](QWidget *, const QString &AClass, qint64, QList<qint64> &AChosen) {
            EXPECT_EQ(AClass, QStringLiteral("T"));
            AChosen.clear();
            return true;
        };
        f->lbChangePC->click();
        ASSERT_FALSE(bvxtest::Boxes::seen.empty());
        EXPECT_EQ(bvxtest::Boxes::seen.back().Text, QStringLiteral("Код не выбран"));
        // The refused answer leaves the code chosen before in place, and that one is saved.
        EXPECT_EQ(f->PhoneCodeID(), 2);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select phone_code_id from call_types where call_type = 'M'"), "2");
}

// A record that is being created has no history to show. The two forms handle this differently:
// the TV package form then has no history frame at all, while the ISG form keeps the page and
// hides its tab.
TEST_F(TRefEditorForms, HistoryPagesShowForEditedRecordsOnly)
{
    // The service is inserted and then updated, which gives two history entries for its name. Both
    // passwords begin with the same word, so one pattern can search for either.
    bvxtest::exec(bvxtest::connectTestDb().get(), R"(
insert into tv_packs (tv_pack_id, name, code, service_type_id) values (6141, 'Кино', 'KINO', 71);
insert into isg_services (isg_service_id, name, passwd, note) values (6142, 'Ночь', 'secret-1', 'Скорость ночью');
update isg_services set name = 'Ночь+', passwd = 'secret-2' where isg_service_id = 6142;
)");
    // Gives the history frame anywhere below the form, or null when there is none.
    auto history = [](QWidget *F) { return F->findChild<TframeChangeInfo *>(); };
    TframeReference *packs = Frame("tv_packs");
    packs->SetCurrentRecord(Find(packs->Container(), "tv_pack_id", 6141));
    ASSERT_TRUE(WithEditor<TfrmTVPack>([&] { packs->acEditExecute(); }, [&](TfrmTVPack *f) { EXPECT_TRUE(history(f)); }));
    ASSERT_TRUE(WithEditor<TfrmTVPack>([&] { packs->acNewExecute(packs->acNew); }, [&](TfrmTVPack *f) { EXPECT_FALSE(history(f)); }));

    TframeReference *isg = Frame("isg_services");
    isg->SetCurrentRecord(Find(isg->Container(), "isg_service_id", 6142));
    ASSERT_TRUE(WithEditor<TfrmISGService>([&] { isg->acEditExecute(); }, [&](TfrmISGService *f) {
        EXPECT_TRUE(history(f));
        EXPECT_TRUE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsHistory)));
    }));
    ASSERT_TRUE(WithEditor<TfrmISGService>([&] { isg->acNewExecute(isg->acNew); }, [&](TfrmISGService *f) {
        EXPECT_FALSE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsHistory)));
    }));
    // The password never reaches the history.
    EXPECT_EQ(Committed("select count(*) from lg_history where pk_ids = '6142' and table_field_name = 'ISG_SERVICES.NAME'"), "2");
    // Looks at old and new values alike: the update would show the first password as the previous
    // value and the second as the new one.
    EXPECT_EQ(Committed("select count(*) from lg_history where new_value like 'secret%' or pre_value like 'secret%'"), "0");
}

// ---- pictures ----

TEST_F(TRefEditorForms, RefEditorChoosersShot)
{
    // The phone codes inserted here are what the code chooser pictured below displays.
    TfrmCallTypeData::Insert();
    // The operator is inserted and then renamed, so that its history page has a change to show in
    // the picture.
    bvxtest::exec(bvxtest::connectTestDb().get(), R"(
insert into contract_state_types (contract_state_id, name, code) values (6, 'Действует', 'ACTIVE') on conflict do nothing;
insert into clients (client_id, code, name) values (6151, 'OP-5', 'ООО «Транзит»'), (6152, 'OP-6', 'АО «Магистраль»');
insert into client_contracts (contract_id, client_id, ident) values (6153, 6151, 'Д-1'), (6154, 6152, 'Д-2');
insert into service_groups (service_group_id, contract_id, name, service_class) values
  (6155, 6153, 'Транк 1', 'T'), (6156, 6153, 'Транк 2', 'T'), (6157, 6154, 'Транк 3', 'T');
insert into operators (oper_code, name, client_id, service_group_id) values ('TRN', 'Транзит', 6151, 6155);
update operators set name = 'Транзит-Север' where oper_code = 'TRN';
)");
    // Both choosers are created directly and shown without a modal loop, so no step has to be
    // scheduled. Group 6156 is the second of the first client's two groups.
    TfrmSelectSrvGroup groups(nullptr, conn.get(), {QStringLiteral("T"), 0, 6156, true});
    groups.show();
    bvxtest::SaveShot(&groups, QStringLiteral("ref_editor_choose_service_group"));
    TfrmSelectPhoneCodes codes(nullptr, conn.get(), 3, QString());
    codes.show();
    bvxtest::SaveShot(&codes, QStringLiteral("ref_editor_choose_phone_code"));
    TframeReference *frame = Frame("operators");
    frame->SetCurrentRecord(Find(frame->Container(), "oper_code", QStringLiteral("TRN")));
    WithEditor<TfrmOperator>([&] { frame->acEditExecute(); }, [&](TfrmOperator *f) {
        // Lets pending layout and paint events run, so the picture shows the finished form. The
        // same is done again after each change of page.
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_operator_client"));
        // The page is looked up by object name.
        f->PageControl->setCurrentWidget(f->PageControl->findChild<QWidget *>(QStringLiteral("tsHistory")));
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_operator_history"));
    });
}

// Opens the editors one after another on prepared rows and saves a picture of each. No step
// presses OK, so WithEditor cancels every editor after its picture and the rows stay as inserted.
TEST_F(TRefEditorForms, RefEditorsShot)
{
    TfrmCallTypeData::Insert();
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
insert into tv_packs (tv_pack_id, name, code, service_type_id) values (601, 'Спорт', 'SPORT', 71);
insert into tv_pack_chnls (tv_pack_id, tv_channel_id) values (601, 1), (601, 4);
insert into isg_services (isg_service_id, name, passwd, note) values (602, 'Турбо-ночь', 'x', 'Скорость ночью');
insert into isg_service_dets (isg_service_id, rad_reply, begin_dt, seq) values (602, 'ip:sub-qos-policy-out=NIGHT', '2026-01-01', 1);
insert into phone_prefix_rules (phone_prefix_rule_id, name, phone_prefix, call_type, min_len, max_len, fixed_call_types)
  values (603, 'Междугородные', '8', 'M', 11, 11, 'MI');
insert into ntfctn_types (ntfctn_type_id, code, name, message) values (604, 'DEBT', 'Долг', 'У вас задолженность');
insert into tariff_package_groups (tariff_package_group_id, name) values (605, 'Все тарифы');
)"));
    // The last argument is a null pointer that is never dereferenced: its type alone selects the
    // editor class, since a generic lambda is awkward to call with an explicit template argument.
    // Each call opens a new frame, so rows inserted just before it are read.
    auto shot = [&](const char *container, const char *key, const QVariant &id, const char *name, auto tag) {
        using F = std::remove_pointer_t<decltype(tag)>;
        TframeReference *frame = Frame(container);
        frame->SetCurrentRecord(Find(frame->Container(), key, id));
        WithEditor<F>([&] { frame->acEditExecute(); }, [&](F *f) {
            QApplication::processEvents();
            bvxtest::SaveShot(f, QString::fromLatin1(name));
        });
    };
    shot("tv_packs", "tv_pack_id", 601, "ref_editor_tv_pack", static_cast<TfrmTVPack *>(nullptr));
    shot("isg_services", "isg_service_id", 602, "ref_editor_isg_service", static_cast<TfrmISGService *>(nullptr));
    shot("phone_prefix_rules", "phone_prefix_rule_id", 603, "ref_editor_prefix_rule",
         static_cast<TfrmPhonePrefixRules *>(nullptr));
    shot("ntfctn_types", "ntfctn_type_id", 604, "ref_editor_ntfctn_type", static_cast<TfrmNtfctnTypes *>(nullptr));
    // Written before the frame of the call types is opened, so that the picture shows a default
    // code with its path, a prefix and a replacement.
    bvxtest::exec(bvxtest::connectTestDb().get(), "update call_types set phone_code_id = 3, prefix_code = '810', "
                                                  "replace_prefix = '8' where call_type = 'M'");
    TframeReference *ct = Frame("call_types");
    ct->SetCurrentRecord(Find(ct->Container(), "call_type", QStringLiteral("M")));
    WithEditor<TfrmCallType>([&] { ct->acEditExecute(); }, [&](TfrmCallType *f) {
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_call_type"));
        TframeWrapperEdit *rules = nullptr;
        std::unique_ptr<TswDataFormDialog> dlg = f->CreateRulesDialog(rules);
        // The frame must have a current record before its edit action; the first rule of type M is
        // the one inserted by TfrmCallTypeData.
        rules->SetCurrentRecord(rules->Container()->Records()->At(0));
        // The rule editor opens over the call type editor that is still waiting in its step, as in
        // the test of the rules list.
        WithEditor<TfrmDefCallTypes>([&] { rules->acEditExecute(); }, [&](TfrmDefCallTypes *r) {
            QApplication::processEvents();
            bvxtest::SaveShot(r, QStringLiteral("ref_editor_def_call_type"));
        });
        rules->Done();
    });
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into doc_groups (doc_group_id, name) values (1, 'Счета');"
                  "insert into doc_types (doc_type_id, doc_group_id, name, code, export_code, do_reg_acc_types, remark) "
                  "values (606, 1, 'Счёт', 'BILL', 'B01', 'PD', 'Основной документ');");
    // Can follow TfrmCallTypeData, which has already added the wire types P and N, because the
    // insert of these rows skips existing ones.
    TfrmProtocolScriptData::Insert();
    shot("protocol_scripts", "protocol_script_id", 701, "ref_editor_protocol_script", static_cast<TfrmProtocolScript *>(nullptr));
    TframeReference *ps = Frame("protocol_scripts");
    ps->SetCurrentRecord(Find(ps->Container(), "protocol_script_id", 701));
    // The same script is opened a second time for its other page, since the shared lambda takes
    // only the page shown at opening.
    WithEditor<TfrmProtocolScript>([&] { ps->acEditExecute(); }, [&](TfrmProtocolScript *f) {
        f->PageControl->setCurrentWidget(f->tsSources);
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_protocol_script_sources"));
    });
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into known_buildings (known_building_id, name, short_name, floors_cnt, entrances_cnt) "
                  "values (802, 'Бизнес-центр «Север»', 'БЦ Север', 12, 3);");
    shot("known_buildings", "known_building_id", 802, "ref_editor_known_building", static_cast<TfrmKnownBuilding *>(nullptr));
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into operators (oper_code, name, bill_prefix, short_bill_prefix, export_code, priority) "
                  "values ('RTK', 'Ростелеком', 'РТК-', 'Р-', 'RT01', 1);");
    // The key of an operator is its text code, so the value passed is a string where the other
    // calls pass a number.
    shot("operators", "oper_code", QStringLiteral("RTK"), "ref_editor_operator", static_cast<TfrmOperator *>(nullptr));
    shot("doc_types", "doc_type_id", 606, "ref_editor_doc_type", static_cast<TfrmDocTypes *>(nullptr));
    shot("bill_entry_types", "bill_entry_type_id", 901, "ref_editor_bill_entry_type", static_cast<TfrmBillEntryType *>(nullptr));
    TframeReference *fp = Frame("free_phones");
    WithEditor<TfrmFreePhone>([&] { fp->acNewExecute(fp->acNew); }, [&](TfrmFreePhone *f) {
        // A new free phone opens the page with the memo, so the picture shows two masks being
        // entered at once.
        f->mmNames->setPlainText(QStringLiteral("88001000000\n88002000000"));
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_free_phone"));
    });
    TframeReference *ab = Frame("abonement_types");
    // The last two editors are pictured on a new record with only a name typed in.
    WithEditor<TfrmAbonementType>([&] { ab->acNewExecute(ab->acNew); }, [&](TfrmAbonementType *f) {
        f->edName->setText(QStringLiteral("Годовой"));
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_abonement_type"));
    });
    TframeReference *tg = Frame("tariff_package_groups");
    WithEditor<TfrmTariffPackageGroup>([&] { tg->acNewExecute(tg->acNew); }, [&](TfrmTariffPackageGroup *f) {
        f->edName->setText(QStringLiteral("Домашние"));
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_tariff_package_group"));
    });
}

} // namespace
