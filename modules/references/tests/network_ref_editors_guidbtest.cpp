// The reference editors of the network over the test database: the polling scripts of equipment,
// known buildings, partner operators and resource states, opened as the references browser opens
// them; a failing dependent write must leave nothing behind and keep the dialog open.
#include "ref_editors_fixture.h"

namespace {

using namespace refeditortests;

// ---- polling scripts of equipment ----

TEST_F(TRefEditorForms, ProtocolScriptNewGetsItsKeyAtOnceAndSavesWithItsLinks)
{
    // The tests of this section address sources 61 to 63 and script 701 by id without inserting
    // them, so the call comes first, before the frame is opened.
    TfrmProtocolScriptData::Insert();
    TframeReference *frame = Frame("protocol_scripts");
    // Declared outside the step so that the key seen in the open dialog can be compared with the
    // saved row after the dialog has closed.
    qint64 keyAtOpen = 0;
    // The first function opens the editor, the second works on it while it is open. An ASSERT
    // inside the step leaves just that lambda, so the outer ASSERT_TRUE and the checks after it
    // still run.
    ASSERT_TRUE(WithEditor<TfrmProtocolScript>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmProtocolScript *f) {
        ASSERT_TRUE(f->SourcesShown());
        EXPECT_TRUE(TfrmProtocolScriptData::Listed(f).isEmpty()) << "no protocol, no class, no sources";
        // Read before any field is filled: the source links need a parent key before the script
        // itself has a row.
        keyAtOpen = f->frSources->ParentId();
        EXPECT_GT(keyAtOpen, 0) << "the key comes from the sequence when the dialog opens";
        Choose(f->cbProtocol, QStringLiteral("SNMP"));
        Choose(f->cbWireType, QStringLiteral("Телефон"));
        // The list depends on both choices, so it is compared after the protocol and the class are
        // set; with neither it was empty above.
        EXPECT_EQ(TfrmProtocolScriptData::Listed(f), (QStringList{QStringLiteral("АТС-1"), QStringLiteral("АТС-2")}));
        f->frSources->SetChecked(63, true);
        f->edName->setText(QStringLiteral("Опрос АТС-2"));
        f->edRunString->setText(QStringLiteral("/opt/poll/ats2.sh"));
        f->edActionScriptUp->setText(QStringLiteral("/opt/poll/up.sh"));
        f->btnOk->click();
    }));
    // The protocol and the class are joined without a separator, giving "SP", and the double slash
    // is the separator followed by the leading slash of the path. A null in any of these columns
    // would turn the whole text null and fail the check as well.
    EXPECT_EQ(Committed("select protocol_script_id || '/' || protocol || wire_type || '/' || action_script_up "
                        "from protocol_scripts where name = 'Опрос АТС-2'"),
              std::to_string(keyAtOpen) + "/SP//opt/poll/up.sh");
    // The link is looked up by the key taken at opening, so a script saved under a later key would
    // fail here. The single id "63" also rules out links to sources that were listed but not
    // ticked.
    EXPECT_EQ(Committed("select string_agg(source_id::text, ',') from protocol_scripts_sources where protocol_script_id = "
                        + std::to_string(keyAtOpen)),
              "63");
    // The script and its link together make one log entry. The count has no filter by script, so
    // it relies on no earlier entry with this code.
    EXPECT_EQ(Committed("select count(*) from event_log where event_code = 'PROTOCOL_SCRIPT'"), "1");
    EXPECT_FALSE(conn->InTransaction());
}

TEST_F(TRefEditorForms, ProtocolScriptOfAnotherClassDropsItsLinksOnlyOnOk)
{
    TfrmProtocolScriptData::Insert();
    TframeReference *frame = Frame("protocol_scripts");
    // The edit action takes no record, so the row has to be made current before it is called.
    frame->SetCurrentRecord(Find(frame->Container(), "protocol_script_id", 701));
    ASSERT_TRUE(WithEditor<TfrmProtocolScript>([&] { frame->acEditExecute(); }, [&](TfrmProtocolScript *f) {
        ASSERT_EQ(f->frSources->CheckedIds(), QStringLiteral("61"));
        // Changing the protocol alone narrows the list to one source and drops the tick of 61,
        // which is no longer listed. Up to OK this happens in the dialog alone.
        Choose(f->cbProtocol, QStringLiteral("RADIUS"));
        EXPECT_EQ(TfrmProtocolScriptData::Listed(f), QStringList{QStringLiteral("BRAS")});
        EXPECT_EQ(f->frSources->CheckedIds(), QString());
        f->btnCancel->click();
    }));
    // The inner join returns no row once the links are gone, so "S:61" proves two things at once:
    // the protocol is unchanged and the link is still there.
    EXPECT_EQ(Committed("select protocol || ':' || string_agg(source_id::text, ',') from protocol_scripts "
                        "join protocol_scripts_sources using (protocol_script_id) where protocol_script_id = 701 group by protocol"),
              "S:61")
        << "Cancel keeps the links";

    // The second pass starts from the same stored script, found and made current anew, and this
    // time ends with OK.
    frame->SetCurrentRecord(Find(frame->Container(), "protocol_script_id", 701));
    ASSERT_TRUE(WithEditor<TfrmProtocolScript>([&] { frame->acEditExecute(); }, [&](TfrmProtocolScript *f) {
        Choose(f->cbProtocol, QStringLiteral("RADIUS"));
        Choose(f->cbWireType, QStringLiteral("Логин"));
        f->frSources->SetChecked(62, true);
        f->btnOk->click();
    }));
    // The new link replaces the old one: had 61 been left in place, the aggregate would hold two
    // ids instead of "62".
    EXPECT_EQ(Committed("select protocol || ':' || string_agg(source_id::text, ',') from protocol_scripts "
                        "join protocol_scripts_sources using (protocol_script_id) where protocol_script_id = 701 group by protocol"),
              "R:62");
}

TEST_F(TRefEditorForms, ProtocolScriptLinkFailureLeavesNothingAndKeepsTheDialogOpen)
{
    TfrmProtocolScriptData::Insert();
    // The trigger refuses source 63 and lets the others through, so the script row itself can be
    // written and the failure comes from the dependent table. The temporary connection lives until
    // the end of this statement.
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
create function pss_refuse() returns trigger language plpgsql as $$
begin
  if new.source_id = 63 then raise exception 'источник закрыт'; end if;
  return new;
end $$;
create trigger pss_refuse before insert on protocol_scripts_sources for each row execute function pss_refuse();
)"));
    // The guard has to outlive the editor run below, since the refused save happens inside it.
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("protocol_scripts");
    // Taken before New, as the baseline for the check that a refused insert adds no row to the
    // container.
    const int before = frame->Container()->Records()->RecordCount();
    // Here the editor is given a list of steps, run in order on the same dialog. The effect of an
    // OK click is looked at in the step after the click: the second step sees the failed save, the
    // third the successful one.
    ASSERT_TRUE(WithEditor<TfrmProtocolScript>([&] { frame->acNewExecute(frame->acNew); },
                                               {[&](TfrmProtocolScript *f) {
                                                    Choose(f->cbProtocol, QStringLiteral("SNMP"));
                                                    Choose(f->cbWireType, QStringLiteral("Телефон"));
                                                    f->edName->setText(QStringLiteral("Сбой"));
                                                    f->edRunString->setText(QStringLiteral("/opt/poll/x.sh"));
                                                    f->frSources->SetChecked(61, true);
                                                    // One acceptable and one refused source are ticked
                                                    // together, so the test would notice if the link to
                                                    // 61 or the script were kept when 63 fails.
                                                    f->frSources->SetChecked(63, true);
                                                    f->btnOk->click();
                                                },
                                                [&](TfrmProtocolScript *f) {
                                                    EXPECT_TRUE(f->isVisible()) << "the dialog stays open";
                                                    // The script row goes in with its links or not at
                                                    // all, so the refused link must take it along.
                                                    EXPECT_EQ(Committed("select count(*) from protocol_scripts where name = 'Сбой'"), "0");
                                                    // The container has to remain in insert mode,
                                                    // because the next OK repeats the same insert with
                                                    // the values still in the dialog.
                                                    EXPECT_EQ(frame->Container()->UserEditMode(), uemInsert);
                                                    EXPECT_EQ(frame->Container()->Records()->RecordCount(), before);
                                                    EXPECT_EQ(f->edName->text(), QStringLiteral("Сбой"));
                                                    // The trigger is still in place; removing the tick
                                                    // of 63 is the one change that lets the second OK
                                                    // succeed.
                                                    f->frSources->SetChecked(63, false);
                                                    f->btnOk->click();
                                                },
                                                [&](TfrmProtocolScript *f) { EXPECT_FALSE(f->isVisible()); }}));
    // Exactly one link is expected, under the name typed before the failure: the retry stores 61
    // and nothing of the refused 63.
    EXPECT_EQ(Committed("select string_agg(source_id::text, ',') from protocol_scripts_sources s "
                        "join protocol_scripts p using (protocol_script_id) where p.name = 'Сбой'"),
              "61");
    EXPECT_FALSE(conn->InTransaction());
}

TEST_F(TRefEditorForms, ProtocolScriptOfAProtocolResourceKeepsItsKindAndShowsNoLinks)
{
    TfrmProtocolScriptData::Insert();
    TbuDataContainer *c = db->GetContainer(QStringLiteral("protocol_scripts"));
    TbuRecord r = Find(c, "protocol_script_id", 701);
    ASSERT_TRUE(r);
    // The user edit is started by hand and the form built directly, since this case depends on the
    // constructor's third argument, which the tests through the frame do not set. The ASSERT above
    // keeps a missing script from reaching this call.
    c->UserEdit(r);
    TfrmProtocolScript f(host.get(), c, true);
    f.Prepare();
    // The form is prepared but not run as a dialog, so the checks ask for its own state and for
    // enabled flags, not for what is visible on screen.
    EXPECT_FALSE(f.SourcesShown());
    EXPECT_FALSE(f.cbProtocol->isEnabled());
    EXPECT_FALSE(f.cbWireType->isEnabled());
    // Ends the edit started by hand above; no OK or Cancel button of the form is clicked to do it.
    c->UserCancel();
}

// ---- known buildings ----

TEST_F(TRefEditorForms, KnownBuildingSavesItsTypeNamesAndCountsAndCancelKeepsThem)
{
    // Row 801 is for the second half of the test, where an existing building is edited and
    // cancelled.
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into known_buildings (known_building_id, name) values (801, 'БЦ Север');");
    TframeReference *frame = Frame("known_buildings");
    ASSERT_TRUE(WithEditor<TfrmKnownBuilding>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmKnownBuilding *f) {
        EXPECT_EQ(f->cbBuildingType->currentText(), QStringLiteral("Объект")) << "the user default";
        // Asked of the page control by index, because a page that is merely not the current one is
        // also invisible as a widget; the tab's own flag tells the two cases apart.
        EXPECT_FALSE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsClassifier)));
        EXPECT_FALSE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsEntityParams)));
        Choose(f->cbBuildingType, QStringLiteral("Жилой дом"));
        f->edName->setText(QStringLiteral("Дом на Речной"));
        f->edShortName->setText(QStringLiteral("Речная 7"));
        // The two counts differ on purpose of the check: with 9 and 4 a swap of floors and
        // entrances would show in the saved row.
        f->edFloorsCnt->setValue(9);
        f->edEntrCnt->setValue(4);
        f->btnOk->click();
    }));
    // The type is chosen by its caption but stored as a code, so "Жилой дом" comes back as
    // "house", followed by the short name, 9 floors and 4 entrances.
    EXPECT_EQ(Committed("select building_type || '/' || short_name || '/' || floors_cnt || '/' || entrances_cnt "
                        "from known_buildings where name = 'Дом на Речной'"),
              "house/Речная 7/9/4");
    // No key was entered in the dialog, so a positive number here shows that one was assigned on
    // the way to the table.
    EXPECT_GT(std::stoll(Committed("select known_building_id from known_buildings where name = 'Дом на Речной'")), 0);

    frame->SetCurrentRecord(Find(frame->Container(), "known_building_id", 801));
    ASSERT_TRUE(WithEditor<TfrmKnownBuilding>([&] { frame->acEditExecute(); }, [&](TfrmKnownBuilding *f) {
        // isHidden tells whether the field itself was hidden, whatever page is in front; isVisible
        // would also depend on the parents.
        EXPECT_FALSE(f->edAddress->isHidden());
        EXPECT_FALSE(f->edAddress2->isHidden());
        f->edName->setText(QStringLiteral("БЦ Юг"));
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select name from known_buildings where known_building_id = 801"), "БЦ Север");
}

TEST_F(TRefEditorForms, KnownBuildingSavesItsClassifiersInItsOwnTransaction)
{
    // This connection is kept in a variable because the same one removes the classifiers at the
    // end.
    auto pg = bvxtest::connectTestDb();
    // 8801 is a required group without a parent, and 8802 and 8803 are its optional children. The
    // required flag on the group is what blocks the first OK below.
    bvxtest::exec(pg.get(),
                  "insert into classifiers (classifier_id, parent_classifier_id, name, position, disjoint_childs, required, exclude_entities) values"
                  " (8801, null, 'Тип объекта', 1, 1, 1, null), (8802, 8801, 'Офисный', 1, 1, 0, null),"
                  " (8803, 8801, 'Жилой', 2, 1, 0, null);"
                  "insert into known_buildings (known_building_id, name) values (803, 'БЦ Запад');");
    TframeReference *frame = Frame("known_buildings");
    // The classifiers were inserted past the container, so what it may already hold is dropped
    // before the editor reads them.
    ParamsContainer(QStringLiteral("classifiers"))->Invalidate();
    frame->SetCurrentRecord(Find(frame->Container(), "known_building_id", 803));
    bvxtest::SinkGuard boxes{IDOK};
    ASSERT_TRUE(WithEditor<TfrmKnownBuilding>([&] { frame->acEditExecute(); }, [&](TfrmKnownBuilding *f) {
        // An ASSERT, not an EXPECT, because the pointer is dereferenced further down in this step.
        ASSERT_NE(f->Classifier(), nullptr);
        EXPECT_TRUE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsClassifier)));
        // The required group has no value: nothing is written and the dialog stays.
        f->edName->setText(QStringLiteral("БЦ Запад-2"));
        f->btnOk->click();
        EXPECT_TRUE(f->isVisible());
        // The new name is typed but must not be stored without the classifier: the check of the
        // required group comes before any write, so the building keeps its old name.
        EXPECT_EQ(Committed("select name from known_buildings where known_building_id = 803"), "БЦ Запад");
        // Choosing the child 8802 gives the required group 8801 its value, and the second OK then
        // saves the name and the choice together.
        f->Classifier()->Frame()->CheckClassifier(8802);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select name from known_buildings where known_building_id = 803"), "БЦ Запад-2");
    // The chosen child alone is stored; its parent 8801 gets no link of its own.
    EXPECT_EQ(Committed("select string_agg(classifier_id::text, ',') from known_building_classifiers where known_building_id = 803"),
              "8802");
    // The links go before the classifiers they point to. Tests that expect the classifier tab to
    // be hidden would otherwise meet these groups.
    bvxtest::exec(pg.get(), "delete from known_building_classifiers where known_building_id = 803;"
                            "delete from classifiers where classifier_id between 8801 and 8803;");
}

// ---- partner operators ----

TEST_F(TRefEditorForms, OperatorSavesItsPrefixesAndExportAndKeepsItsCode)
{
    // The document type and the format have to exist before the editor opens, as they are picked
    // from its lists by name.
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into doc_types (doc_type_id, name) values (607, 'Акт сверки');"
                  "insert into oper_formats (oper_format, name) values ('CSV', 'Текст CSV');");
    TframeReference *frame = Frame("operators");
    ASSERT_TRUE(WithEditor<TfrmOperator>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmOperator *f) {
        EXPECT_FALSE(f->ServiceGroupChoice()) << "no client: only a beep";
        f->edOperCode->setText(QStringLiteral("MTT"));
        f->edName->setText(QStringLiteral("Межрегиональный транзит"));
        f->edBillPrefix->setText(QStringLiteral("МТТ-"));
        Choose(f->cbDocType, QStringLiteral("Акт сверки"));
        Choose(f->cbOperFormat, QStringLiteral("Текст CSV"));
        f->edPriority->setValue(5);
        f->btnOk->click();
    }));
    // Both lists show names and store keys: "Акт сверки" is saved as 607 and "Текст CSV" as CSV.
    EXPECT_EQ(Committed("select name || '/' || bill_prefix || '/' || export_doc_type_id || '/' || oper_format || '/' || priority "
                        "from operators where oper_code = 'MTT'"),
              "Межрегиональный транзит/МТТ-/607/CSV/5");

    frame->SetCurrentRecord(Find(frame->Container(), "oper_code", QStringLiteral("MTT")));
    ASSERT_TRUE(WithEditor<TfrmOperator>([&] { frame->acEditExecute(); }, [&](TfrmOperator *f) {
        // Passes when the field is disabled or read-only, either being enough to fix the code. An
        // enabled but read-only field gives true and false, hence false, as expected.
        EXPECT_FALSE(f->edOperCode->isEnabled() && !f->edOperCode->isReadOnly()) << "the code is fixed once it exists";
        // The way back from key to caption: the stored 607 must be shown as the name chosen when
        // the operator was created.
        EXPECT_EQ(f->cbDocType->currentText(), QStringLiteral("Акт сверки"));
        f->edName->setText(QStringLiteral("МТТ"));
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select name from operators where oper_code = 'MTT'"), "Межрегиональный транзит");
}

TEST_F(TRefEditorForms, OperatorClientAndItsServiceGroupAreChosenAndSavedWithTheirHistory)
{
    // Groups 6121 and 6122 belong to client 6101 through contract 6111, and 6123 to client 6102
    // through contract 6112. The operator starts with the first client and group 6121, so there is
    // one other group of its own client and one of a foreign client to try.
    bvxtest::exec(bvxtest::connectTestDb().get(), R"(
insert into contract_state_types (contract_state_id, name, code) values (6, 'Действует', 'ACTIVE') on conflict do nothing;
insert into clients (client_id, code, name) values (6101, 'OP-1', 'ООО «Транзит»'), (6102, 'OP-2', 'АО «Магистраль»');
insert into client_contracts (contract_id, client_id, ident) values (6111, 6101, 'Д-1'), (6112, 6102, 'Д-2');
insert into service_groups (service_group_id, contract_id, name, service_class) values
  (6121, 6111, 'Транк 1', 'T'), (6122, 6111, 'Транк 2', 'T'), (6123, 6112, 'Транк 3', 'T');
insert into operators (oper_code, name, client_id, service_group_id) values ('TRN', 'Транзит', 6101, 6121);
)");
    TframeReference *frame = Frame("operators");
    frame->SetCurrentRecord(Find(frame->Container(), "oper_code", QStringLiteral("TRN")));
    ASSERT_TRUE(WithEditor<TfrmOperator>([&] { frame->acEditExecute(); }, [&](TfrmOperator *f) {
        ASSERT_NE(f->ClientWrapper(), nullptr);
        EXPECT_EQ(f->ClientWrapper()->ClientID(), 6101);
        EXPECT_TRUE(f->btnServiceGroup->isVisible());
        EXPECT_TRUE(f->PageControl->findChild<QWidget *>(QStringLiteral("tsHistory"))) << "operators keep history";
        // The group chooser lists the operator's client's groups only, the current one chosen.
        bvxtest::OnNextModal<TfrmSelectSrvGroup>(true, [](TfrmSelectSrvGroup *D) {
            EXPECT_EQ(D->CurrentId(), 6121);
            // Two groups are on offer, yet the tree has one top-level item; both belong to the one
            // contract 6111.
            EXPECT_EQ(D->tvGroups->topLevelItemCount(), 1);
            // A refused id leaves the chooser usable, as the next call selects 6122 in the same
            // dialog.
            EXPECT_FALSE(D->SetCurrentId(6123)) << "another client's group";
            EXPECT_TRUE(D->SetCurrentId(6122));
        });
        // The handler had to be set up before this call, because the chooser is modal and the call
        // returns after it has closed.
        EXPECT_TRUE(f->ServiceGroupChoice());
        EXPECT_EQ(f->edServiceGroupName->text(), QStringLiteral("Транк 2"));
        // The same client again keeps the group; another client clears it.
        f->ClientChooser = [](QWidget *, qint64 &AId, QString &AName, qint64, bool) {
            AId = 6101;
            AName = QStringLiteral("ООО «Транзит»");
            return true;
        };
        f->ClientWrapper()->Choose();
        EXPECT_EQ(f->edServiceGroupName->text(), QStringLiteral("Транк 2"));
        f->ClientChooser = [](QWidget *, qint64 &AId, QString &AName, qint64, bool) {
            // Now the id differs from the present client, so group 6122, which belongs to 6101,
            // can no longer stay.
            AId = 6102;
            AName = QStringLiteral("АО «Магистраль»");
            return true;
        };
        f->ClientWrapper()->Choose();
        EXPECT_TRUE(f->edServiceGroupName->text().isEmpty());
        // Group 6123 was refused while 6101 was the client and is accepted now: the chooser
        // follows the client picked in the dialog, although it is not saved yet.
        bvxtest::OnNextModal<TfrmSelectSrvGroup>(true, [](TfrmSelectSrvGroup *D) { EXPECT_TRUE(D->SetCurrentId(6123)); });
        EXPECT_TRUE(f->ServiceGroupChoice());
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select client_id || '/' || service_group_id from operators where oper_code = 'TRN'"), "6102/6123");
    // The newest entry for the field goes from the stored client to the saved one. Choosing 6101
    // again in between must not appear as a change.
    EXPECT_EQ(Committed("select pre_value || '>' || new_value from lg_history where pk_ids = 'TRN'"
                        " and table_field_name = 'OPERATORS.CLIENT_ID' order by lg_history_id desc limit 1"),
              "6101>6102");

    // Cancel leaves the choice unwritten.
    frame->SetCurrentRecord(Find(frame->Container(), "oper_code", QStringLiteral("TRN")));
    ASSERT_TRUE(WithEditor<TfrmOperator>([&] { frame->acEditExecute(); }, [&](TfrmOperator *f) {
        // The group is cleared in the dialog alone; the query after Cancel must still find 6123
        // from the previous save.
        f->ClearServiceGroup();
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select service_group_id from operators where oper_code = 'TRN'"), "6123");
}

// ---- resource states ----

TEST_F(TRefEditorForms, WireStateKeepsItsTypesInNameOrderAndRefusesAnEmptyChoice)
{
    bvxtest::SinkGuard sink(IDOK);
    // State Y is stored as "12", which is not the name order: "IP (тест)" with code 2 sorts before
    // "Тлф (тест)" with code 1. The conflict clauses let the rows be there already, as another
    // test inserts the same types.
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into wire_types (wire_type, name) values ('1', 'Тлф (тест)'), ('2', 'IP (тест)'), ('3', 'Логин (тест)')"
                  " on conflict do nothing;"
                  "insert into wire_type_states (state_id, name, wire_types) values ('Y', 'Резерв', '12')"
                  " on conflict do nothing;");
    TframeReference *frame = Frame("wire_type_states");
    // Items are found by caption, and a caption that is not in the list ticks nothing; the checks
    // on the stored codes would then fail.
    const auto tick = [](TfrmWireState *f, const QString &AName) {
        for (int i = 0; i < f->lstWireTypes->count(); ++i)
            if (f->lstWireTypes->item(i)->text() == AName)
                f->lstWireTypes->item(i)->setCheckState(Qt::Checked);
    };
    // A new state takes its code; the types ticked in another order are stored in name order.
    ASSERT_TRUE(WithEditor<TfrmWireState>(
        [&] { frame->acNewExecute(frame->acNew); },
        std::vector<std::function<void(TfrmWireState *)>>{
            [&](TfrmWireState *f) {
                EXPECT_TRUE(f->edStateId->isVisible());
                // A new state starts with all types allowed, and the list stays disabled until the
                // choice of some types is made.
                EXPECT_TRUE(f->rbAllTypes->isChecked());
                EXPECT_FALSE(f->lstWireTypes->isEnabled());
                f->edStateId->setText(QStringLiteral("Z"));
                f->edName->setText(QStringLiteral("Ожидает оплаты"));
                f->chbIsEnable->setChecked(false);
                f->rbSomeTypes->setChecked(true);
                EXPECT_TRUE(f->lstWireTypes->isEnabled());
                // None ticked: refused, the dialog stays.
                bvxtest::Boxes::seen.clear();
                // The boxes seen so far were cleared just before this click, so the message read
                // in the next step belongs to this refusal.
                f->btnOk->click();
            },
            [&](TfrmWireState *f) {
                ASSERT_TRUE(f->isVisible());
                // An ASSERT, because last() on the next line needs a list that is not empty.
                ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
                EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("Укажите типы ресурсов")));
                // Ticked as 1 and then 2, yet stored as "21": the codes are collected in the order
                // of the names, not of the clicks.
                tick(f, QStringLiteral("Тлф (тест)"));
                tick(f, QStringLiteral("IP (тест)"));
                f->btnOk->click();
            }}));
    // The trailing 0 is the cleared enable box, and "21" the two type codes put together without a
    // separator.
    EXPECT_EQ(Committed("select name || '/' || wire_types || '/' || is_enable from wire_type_states where state_id = 'Z'"),
              "Ожидает оплаты/21/0");

    // A state of two types opens with them ticked; Cancel after changes keeps the row; "all types" and OK
    // stores none.
    TbuDataContainer *c = frame->Container();
    c->SQLCheckUp(true, true);
    frame->SetCurrentRecord(Find(c, "state_id", QStringLiteral("Y")));
    ASSERT_TRUE(WithEditor<TfrmWireState>([&] { frame->acEditExecute(); }, [&](TfrmWireState *f) {
        // The code can be entered for a new state alone; for an existing one its field is not
        // shown.
        EXPECT_FALSE(f->edStateId->isVisible());
        EXPECT_TRUE(f->rbSomeTypes->isChecked());
        // The row holds "12" but the dialog reports "21", since the codes are rebuilt from the
        // ticked items in list order.
        EXPECT_EQ(f->CheckedTypes(), QStringLiteral("21"));
        tick(f, QStringLiteral("Логин (тест)"));
        f->rbAllTypes->setChecked(true);
        f->btnCancel->click();
    }));
    // Still "12" and not "21": Cancel drops the changes and does not rewrite the codes in name
    // order either.
    EXPECT_EQ(Committed("select wire_types from wire_type_states where state_id = 'Y'"), "12");
    frame->SetCurrentRecord(Find(c, "state_id", QStringLiteral("Y")));
    ASSERT_TRUE(WithEditor<TfrmWireState>([&] { frame->acEditExecute(); }, [&](TfrmWireState *f) {
        f->rbAllTypes->setChecked(true);
        // The marks stay, only the list is switched off.
        EXPECT_EQ(f->CheckedTypes(), QStringLiteral("21"));
        f->btnOk->click();
    }));
    // Null in the column means all types, and coalesce makes it visible as text. The two marks are
    // still set at OK, so the choice of all types outweighs them when the row is written.
    EXPECT_EQ(Committed("select coalesce(wire_types, 'all') from wire_type_states where state_id = 'Y'"), "all");
}

TEST_F(TRefEditorForms, WireStateShot)
{
    // The codes "31" give a state with two of the three types ticked, so the picture shows both
    // marked and unmarked items.
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into wire_types (wire_type, name) values ('1', 'Тлф (тест)'), ('2', 'IP (тест)'), ('3', 'Логин (тест)')"
                  " on conflict do nothing;"
                  "insert into wire_type_states (state_id, name, wire_types) values ('W', 'Временно заблокирован', '31')"
                  " on conflict do nothing;");
    TframeReference *frame = Frame("wire_type_states");
    TbuDataContainer *c = frame->Container();
    frame->SetCurrentRecord(Find(c, "state_id", QStringLiteral("W")));
    ASSERT_TRUE(WithEditor<TfrmWireState>([&] { frame->acEditExecute(); }, [&](TfrmWireState *f) {
        // Lets pending layout and paint events run first, so that the picture is taken of a
        // finished dialog.
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_wire_state"));
    }));
}

} // namespace
