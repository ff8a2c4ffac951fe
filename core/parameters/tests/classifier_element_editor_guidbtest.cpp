// The classifier element editor over the test database: an element saved with its binding and
// induction, whole or not at all, and its deletion.
#include "params_editor_fixture.h"

// Takes a new element through the dialog to a saved row with its induction paths, then opens the
// same element again and cancels. The container is put into insert or edit mode before each dialog
// is built, since the dialog works on the record being edited.
TEST_F(ClassifierLinksDb, ElementEditorSavesTheElementWithItsBindingAndInduction)
{
    bvxtest::exec(pg.get(), "insert into induction_paths (induction_path_id, name) values (71, 'К договорам'), "
                            "(72, 'К услугам')");
    TbuDataContainer *c = dm->Database()->GetContainer(QStringLiteral("classifiers"));
    EnsureLoaded(c);
    TbuRecord r = c->UserInsert();
    // The element starts as a child, so making it a root further down has a parent to clear.
    c->FieldByName(u"parent_classifier_id")->SetAsVariant(r, QVariant(qint64(9020)));
    // The list of seen boxes is shared by the tests, so it is emptied before the checks that no
    // box appeared.
    bvxtest::Boxes::seen.clear();
    qint64 id = 0;
    {
        TfrmClassifier dlg(nullptr, c);
        EXPECT_EQ(dlg.pnlBindingEdit->text(), QStringLiteral("< все >"));
        EXPECT_EQ(dlg.pnlBindingEdit->toolTip(), QStringLiteral("Привязка элемента определяется родительским элементом"));
        ASSERT_GE(dlg.lbParents->count(), 1);
        const QStringList all = dlg.SelectedBinding();
        ASSERT_GE(all.size(), 2);
        // Leaves out the first offered kind. With N kinds the edit shows N - 1 chosen and the hint
        // shows 1 excluded; all[0] is the kind expected in the saved row.
        dlg.SetBinding(all.mid(1));
        EXPECT_EQ(dlg.pnlBindingEdit->text(), QStringLiteral("< выбрано: %1 >").arg(all.size() - 1));
        EXPECT_EQ(dlg.pnlBindingEdit->toolTip(), QStringLiteral("< исключено: 1 >"));
        dlg.lblRootParentClick();
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << "a new element is made a root without a question";
        EXPECT_TRUE(c->FieldByName(u"parent_classifier_id")->IsNull(dlg.Record()));
        EXPECT_EQ(dlg.pnlInductionEdit->text(), QStringLiteral("< не выбрано >"));
        dlg.SetInduction({71, 72});
        EXPECT_EQ(dlg.pnlInductionEdit->text(), QStringLiteral("< выбрано: 2 >"));
        dlg.edName->setText(QStringLiteral("Госсектор"));
        dlg.edCode->setText(QStringLiteral("GOV"));
        dlg.chkRequired->setChecked(true);
        ASSERT_NE(dlg.Incompatibility(), nullptr);
        dlg.show();
        // The incompatibility tree loads when its page is first shown.
        dlg.PageControl->setCurrentWidget(dlg.tsIncomp);
        QApplication::processEvents();
        EXPECT_TRUE(dlg.PageControl->isTabVisible(dlg.PageControl->indexOf(dlg.tsIncomp)));
        EXPECT_TRUE(dlg.Incompatibility()->Frame()->DataLoaded());
        dlg.Incompatibility()->Frame()->CheckClassifier(9021);
        EXPECT_EQ(dlg.Incompatibility()->Frame()->CheckedClassifierIds(), QList<qint64>{9021});
        dlg.PageControl->setCurrentWidget(dlg.tsMain);
        QApplication::processEvents();
        bvxtest::SaveShot(&dlg, QStringLiteral("classifier_element_editor"));
        dlg.btnOk->click();
        QApplication::processEvents();
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << "no step of the save reported an error";
        EXPECT_EQ(c->UserEditMode(), uemNone);
        id = c->FieldByName(u"classifier_id")->AsInt64(dlg.Record());
        EXPECT_EQ(dlg.Record() != nullptr, true);
        // The row is read as one string. The parent goes through coalesce because a null joined
        // with || would make the whole result null. The last part shows that the table keeps the
        // kinds left out, not those chosen.
        EXPECT_EQ(Q(pg.get(), "select name || '|' || code || '|' || required || '|' || coalesce(parent_classifier_id::text, 'root') "
                              "|| '|' || exclude_entities from classifiers where classifier_id = " + std::to_string(id)),
                  "Госсектор|GOV|1|root|" + all[0].toStdString());
    }
    ASSERT_GT(id, 0);
    // The order inside the aggregate makes the result the same whatever order the paths were
    // written in.
    EXPECT_EQ(Q(pg.get(), "select string_agg(induction_path_id::text, ',' order by induction_path_id) from classifier_induction "
                          "where classifier_id = " + std::to_string(id)),
              "71,72");

    // Editing it again: a root question for an existing element, one path dropped, Cancel keeps all.
    TbuRecord saved = nullptr;
    // The saved row is looked up by its id, so the test does not depend on where the container
    // placed it.
    for (TbuRecord x : *c->Records())
        if (c->FieldByName(u"classifier_id")->AsInt64(x) == id)
            saved = x;
    ASSERT_NE(saved, nullptr);
    c->UserEdit(saved);
    {
        TfrmClassifier dlg(nullptr, c);
        // The paths are not set in this dialog, so they must have been read back for the edited
        // element.
        EXPECT_EQ(dlg.Induction(), (std::vector<qint64>{71, 72}));
        dlg.lblRootParentClick();
        // No box was seen in the first half, so this one is the root question, asked now because
        // the element already exists.
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Сделать этот элемент корневым?"));
        // Dropping path 71 changes only the dialog's choice until OK. After Cancel the table must
        // still hold both paths.
        dlg.SetInduction({72});
        dlg.show();
        dlg.btnCancel->click();
        QApplication::processEvents();
    }
    EXPECT_EQ(c->UserEditMode(), uemNone);
    EXPECT_EQ(Q(pg.get(), "select count(*) from classifier_induction where classifier_id = " + std::to_string(id)), "2");
}

// The code "zz" stands for an exclusion the dialog does not offer. It has to survive each change
// of the binding, or an edit here would silently drop it.
TEST_F(ClassifierLinksDb, ABindingEditKeepsTheExclusionsOfKindsNotOfferedHere)
{
    TbuDataContainer *c = dm->Database()->GetContainer(QStringLiteral("classifiers"));
    EnsureLoaded(c);
    TbuRecord r = c->UserInsert();
    TbuField *ex = c->FieldByName(u"exclude_entities");
    ex->SetAsString(r, QStringLiteral("zz"));
    {
        TfrmClassifier dlg(nullptr, c);
        const QStringList all = dlg.SelectedBinding();
        // Two kinds at least are needed, so that leaving one out still leaves a choice.
        ASSERT_GE(all.size(), 2);
        ASSERT_FALSE(all.contains(QStringLiteral("zz")));
        dlg.SetBinding(all.mid(1));
        // With the offered kinds a, b and c, choosing b and c gives "zz,a": the unknown code stays
        // in front and the unchosen kind follows.
        EXPECT_EQ(ex->AsString(dlg.Record()), QStringLiteral("zz,") + all[0]);
        dlg.SetBinding(all);
        EXPECT_EQ(ex->AsString(dlg.Record()), QStringLiteral("zz")) << "every offered kind chosen again";
    }
    // The dialog was never confirmed, so the insert is cancelled here and the element is not
    // saved.
    c->UserCancel();
}

// Makes the database refuse one part of the save, then checks that the element itself is undone,
// that the dialog keeps its input and that a second OK works from the same state.
TEST_F(ClassifierLinksDb, ElementEditorSavesNothingWhenAPartFailsAndStaysOpen)
{
    // The induction path 79 is refused by the database: the third write of the OK fails.
    bvxtest::exec(pg.get(), "insert into induction_paths (induction_path_id, name) values (79, 'Отказ');"
                            "create function refuse_path_79() returns trigger language plpgsql as $$ begin "
                            "if new.induction_path_id = 79 then raise exception 'путь отклонён'; end if; return new; end $$;"
                            "create trigger refuse_path_79 before insert on classifier_induction for each row "
                            "execute function refuse_path_79();");
    // The destructor removes the trigger even when an ASSERT leaves the test early; otherwise it
    // would go on refusing path 79 for later tests. The trigger goes first because it depends on
    // the function.
    struct TDrop
    {
        PGconn *C;
        ~TDrop() { bvxtest::exec(C, "drop trigger refuse_path_79 on classifier_induction; drop function refuse_path_79();"); }
    } drop{pg.get()};
    TbuDataContainer *c = dm->Database()->GetContainer(QStringLiteral("classifiers"));
    EnsureLoaded(c);
    // Counted before the insert begins, so the new row must add exactly one at the end, failed
    // attempt included.
    const int before = c->Records()->Count();
    c->UserInsert();
    bvxtest::Boxes::seen.clear();
    {
        TfrmClassifier dlg(nullptr, c);
        dlg.edName->setText(QStringLiteral("Несохранённый"));
        dlg.SetInduction({79});
        dlg.show();
        dlg.btnOk->click();
        QApplication::processEvents();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("путь отклонён")));
        EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open with what was typed";
        // The container must still be in insert mode, otherwise the second OK would have no new
        // record to save.
        EXPECT_EQ(c->UserEditMode(), uemInsert);
        EXPECT_EQ(dlg.edName->text(), QStringLiteral("Несохранённый"));
        EXPECT_EQ(Q(pg.get(), "select count(*) from classifiers where name = 'Несохранённый'"), "0") << "the element went back too";
        // Without the refused path the same OK saves the element.
        dlg.SetInduction({});
        dlg.btnOk->click();
        QApplication::processEvents();
        // The count is still one from the failed attempt, so the second OK showed no box.
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(c->UserEditMode(), uemNone);
    }
    EXPECT_EQ(Q(pg.get(), "select count(*) from classifiers where name = 'Несохранённый'"), "1");
    EXPECT_EQ(c->Records()->Count(), before + 1) << "one row in memory, not a rolled-back one besides";
}

// Asks for three deletions and cancels each, then confirms the first one. The counts in the
// question cover the whole branch, and the confirmed deletion must remove that same branch with
// its links.
TEST_F(ClassifierLinksDb, DeletingAnElementNamesWhatGoesWithItAndCancelKeepsAll)
{
    // "Отметки" has two elements below it, one linked to the client.
    bvxtest::exec(pg.get(), "insert into client_classifiers (client_id, classifier_id) values (" + std::to_string(client) + ", 9021)");
    QWidget host;
    auto *f = new TframeClassifiers(&host);
    TswDataFrame::PlaceOn(f, &host);
    f->Init();
    f->Open();
    // Makes the row with this id current, as the delete action works on the current row. The check
    // catches an id that is not in the list, which would leave another row selected.
    const auto Select = [&](qint64 Id) {
        for (TbuRecord r : *f->Container()->Records())
            if (f->Container()->FieldByName(u"classifier_id")->AsInt64(r) == Id)
                f->SetCurrentRecord(r);
        ASSERT_EQ(f->CurrentId(), Id);
    };
    // Element 9020 has no link of its own: its 1 is the link of 9021 below it. Element 9021 has a
    // link but no children, so a zero is still written out. Element 9003 has neither and gets the
    // plain question.
    const struct
    {
        qint64 Id;
        const char *Question;
    } cases[] = {
        {9020, "Вы действительно хотите удалить выбранный элемент вместе с дочерними элементами (2) и привязками к объектам (1)?"},
        {9021, "Вы действительно хотите удалить выбранный элемент вместе с дочерними элементами (0) и привязками к объектам (1)?"},
        {9003, "Вы действительно хотите удалить выбранный элемент?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Id);
        Select(c.Id);
        // This is the answer the replaced message box gives, so it has to be set before the action
        // runs.
        bvxtest::Boxes::answer = IDCANCEL;
        bvxtest::Boxes::seen.clear();
        f->acDelete->trigger();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QString::fromUtf8(c.Question));
    }
    // All eight elements in this range must still be there after the three cancelled questions.
    EXPECT_EQ(Q(pg.get(), "select count(*) from classifiers where classifier_id between 9001 and 9022"), "8") << "Cancel deletes nothing";
    EXPECT_EQ(Links(), "9021");

    Select(9020);
    bvxtest::Boxes::answer = IDOK;
    f->acDelete->trigger();
    EXPECT_EQ(Q(pg.get(), "select count(*) from classifiers where classifier_id in (9020, 9021, 9022)"), "0");
    // The link belonged to 9021, not to the selected 9020, so it has to go together with the
    // child.
    EXPECT_EQ(Links(), "");
}
