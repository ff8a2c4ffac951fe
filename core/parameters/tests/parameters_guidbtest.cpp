// Custom parameters over the test database: value types, the editor's load/check/save round trip,
// periods, filters and the value cell editors.
#include "params_editor_fixture.h"

// Each case builds a type from its letter and code and asks whether the text is acceptable for it.
// The code column matters for the letter C: "not-an-address" fails under "EMAIL" but passes under
// "Email", so the code is matched case-sensitively. The other letters carry the filler code "X".
TEST(ParamsValueTypes, LettersAndValidity)
{
    struct Case
    {
        const char *name;
        const char *value;
        QChar letter;
        const char *code;
        bool valid;
    };
    // The rows pin the limits of each rule. Money takes at most two decimals and no exponent, and
    // its 20-digit case has more digits than a double can hold. The integer 9000000000 lies above
    // 2147483647, so ids must not pass through a 32-bit type. A period needs both ends. The last
    // digit of an INN is a check digit: the weighted sum for 770708389 is 267, and 267 mod 11 is
    // 3, so ...3893 passes and ...3894 fails. Empty text passes here because requiredness is
    // enforced separately, by the editor's Check.
    const Case cases[] = {
        {"money two decimals", "10.25", u'$', "X", true},
        {"money three decimals", "10.255", u'$', "X", false},
        {"money whole", "10", u'$', "X", true},
        {"money exponent", "1e3", u'$', "X", false},
        {"money huge exact", "123456789012345678.01", u'$', "X", true},
        {"bool word", "true", u'B', "X", false},
        {"bool one", "1", u'B', "X", true},
        {"integer", "42", u'I', "X", true},
        {"integer text", "4x", u'I', "X", false},
        {"integer id past 32 bits", "9000000000", u'I', "X", true},
        {"date", "31.12.2026", u'D', "X", true},
        {"date wrong", "31.13.2026", u'D', "X", false},
        {"period", "01.01.2026-31.01.2026", u'P', "X", true},
        {"period open end", "01.01.2026-", u'P', "X", false},
        {"email code", "not-an-address", u'C', "EMAIL", false},
        {"email code case", "not-an-address", u'C', "Email", true},
        {"email list", "a@b.ru, Иван <c@d.org>", u'C', "EMAIL", true},
        {"inn", "7707083893", u'#', "X", true},
        {"inn bad digit", "7707083894", u'#', "X", false},
        {"empty is valid", "", u'I', "X", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The value is decoded as UTF-8 because the e-mail list contains a Cyrillic name; the
        // codes are plain ASCII, so Latin-1 is enough for them.
        EXPECT_EQ(IsValidParamValue(QString::fromUtf8(c.value), ParamValueType(c.letter, QString::fromLatin1(c.code))), c.valid);
    }
    // Letters map to numeric type ids, and an unknown letter gives 0 instead of an error.
    EXPECT_EQ(ParamValueTypeOf(u'E'), 15);
    EXPECT_EQ(ParamValueTypeOf(u'?'), 0);
}

// Walks the parameter metadata from entity level down to single types, then checks what a caller
// gets for an entity that has no custom parameters.
TEST_F(ParamsEditorDb, DefinitionsPerEntityTable)
{
    // The callback is called for several levels, and the record R belongs to a different container
    // at each. K must therefore be tested before a field is read: level 0 is read through
    // _custom_params_entities and level 4 through parameter_types.
    QStringList tables;
    TCustomParamsIterator::IterateCustomParamsEntities(
        QString(), [&](int K, TbuRecord R, bool &) {
            if (K == 0)
                tables << dm->Database()->GetContainer(QStringLiteral("_custom_params_entities"))->FieldByName(u"params_table_name")->AsString(R);
        },
        false);
    EXPECT_EQ(tables, QStringList{QStringLiteral("global_params")});

    QStringList codes;
    TCustomParamsIterator::IterateCustomParamsEntities(
        QStringLiteral("clients"),
        [&](int K, TbuRecord R, bool &) {
            if (K == 4)
                codes << dm->Database()->GetContainer(QStringLiteral("parameter_types"))->FieldByName(u"param_code")->AsString(R);
        },
        true);
    // Both codes are seeded by the fixture, T_HIDDEN with is_hidden set to 1. The editor leaves
    // that one out, as the next test checks, so the filtering happens above this iterator.
    EXPECT_TRUE(codes.contains(QStringLiteral("T_REQ")));
    EXPECT_TRUE(codes.contains(QStringLiteral("T_HIDDEN"))) << "the walk visits hidden types; callers skip them";

    // A kind without a row gives no editor and a nil editor is harmless.
    TbuDataContainer *currencies = dm->Database()->GetContainer(QStringLiteral("currencies"));
    // The operations below take the editor pointer as their first argument, so a form can keep a
    // null editor and still run its usual load, check and save sequence. With null, GetParamValue
    // returns false and the count is 0.
    QWidget tab;
    TEntityParamsEditor *none = TEntityParamsEditor::CreateOnTabSheet(nullptr, &tab, currencies);
    EXPECT_EQ(none, nullptr);
    TEntityParamsEditor::Load(none, record);
    TEntityParamsEditor::Check(none);
    TEntityParamsEditor::Save(none, record, false);
    QString a, b;
    EXPECT_FALSE(TEntityParamsEditor::GetParamValue(none, QStringLiteral("T_NUM"), a, b));
    EXPECT_EQ(TEntityParamsEditor::RecordsCount(none), 0);
}

// Follows one editor through its normal cycle of Load, SetParamValue, Check and Save. At the start
// the client has 12 in T_NUM, a date in T_DATE and a hidden text; T_REQ and T_DEF have no row, so
// the cycle covers an added, a changed, a cleared, a defaulted and an untouched value.
TEST_F(ParamsEditorDb, LoadCheckSaveRoundTrip)
{
    QWidget host;
    // The unique_ptr owns the editor. The host widget is declared before it, so on leaving the
    // test the editor is destroyed first, while its parent still exists.
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    ASSERT_TRUE(e);
    e->Load(record);
    EXPECT_EQ(Row(e.get(), "T_HIDDEN"), nullptr) << "a hidden parameter is never offered";
    ASSERT_TRUE(Row(e.get(), "T_NUM"));
    EXPECT_EQ(e->Text(Row(e.get(), "T_NUM"), "v_value"), QStringLiteral("12"));

    // A required parameter without value and without default stops the check; one with a
    // default takes it.
    EXPECT_THROW(e->Check(), EParamRequired);

    // Three different changes are prepared: T_REQ gets its first value, T_NUM replaces 12 with 13,
    // and the empty string clears T_DATE.
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("есть")));
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_NUM"), QStringLiteral("13")));
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_DATE"), QString()));
    QString oldV, newV;
    // Until the save, the editor keeps the loaded value beside the edited one, so a caller can
    // read both: 12 as old and 13 as new.
    EXPECT_TRUE(e->GetParamValue(QStringLiteral("T_NUM"), oldV, newV));
    EXPECT_EQ(oldV, QStringLiteral("12"));
    EXPECT_EQ(newV, QStringLiteral("13"));
    EXPECT_NO_THROW(e->Check());
    // Check is not read-only: T_DEF is required and was empty, so Check has put its default into
    // the row, and a later Save writes it.
    EXPECT_EQ(e->Text(Row(e.get(), "T_DEF"), "v_value"), QStringLiteral("нет"));

    // Inside a card the save does not commit: a rollback leaves the stored values as they were.
    TbuDBConnection *db = dm->DBConnection();
    // With false as the last argument, Save leaves the transaction open for its caller, who has to
    // commit or roll back.
    e->Save(record, false);
    EXPECT_TRUE(db->InTransaction() || db->InWriteTransaction());
    db->Rollback();
    EXPECT_EQ(Stored("T_NUM"), "12");

    // The rollback undid the writes, so the editor is loaded again and the same edits are repeated
    // before the committing save.
    e->Load(record);
    e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("есть"));
    e->SetParamValue(QStringLiteral("T_NUM"), QStringLiteral("13"));
    e->SetParamValue(QStringLiteral("T_DATE"), QString());
    e->Check();
    // True makes Save commit by itself, which is what lets the other connection behind Stored see
    // the results.
    e->Save(record, true);
    EXPECT_EQ(Stored("T_REQ"), "есть");
    EXPECT_EQ(Stored("T_NUM"), "13");
    EXPECT_EQ(Stored("T_DATE"), "<none>");
    EXPECT_EQ(Stored("T_DEF"), "нет");
    EXPECT_EQ(Stored("T_HIDDEN"), "тайна") << "values the user may not see stay untouched";

    // Saving again what is stored writes nothing (no change in the history).
    const std::string before = Q(pg.get(), "select count(*) from lg_history");
    // No edit is made between this Load and the Save. The password test below shows that a change
    // of CLIENT_PARAMS.VALUE leaves a row in lg_history, so an unchanged row count means that no
    // value was rewritten.
    e->Load(record);
    e->Save(record, true);
    EXPECT_EQ(Q(pg.get(), "select count(*) from lg_history"), before);
}

// A parameter of type '*' is given to the editor as plain text, stored in a form beginning with
// "{enc}", and entered in the history only as a mask. The test follows a first value, an unchanged
// save and a replacement, then a global parameter written without the editor.
TEST_F(ParamsEditorDb, PasswordValuesAreStoredEncryptedAndNeverLogged)
{
    // The select yields one new type for each category of type 'T'. The fixture creates a single
    // such category, so exactly one T_PASS appears.
    bvxtest::exec(pg.get(), "insert into parameter_types (param_code, param_category_id, name, value_type, position)"
                            " select 'T_PASS', param_category_id, 'Пароль', '*', 9 from parameter_categories where category_type = 'T'");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    ASSERT_TRUE(e);
    e->Load(record);
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("есть")));
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_PASS"), QStringLiteral("Секрет-1")));
    e->Save(record, true);
    const std::string stored = Stored("T_PASS");
    // rfind with start position 0 can match only at the beginning of the string, so a result of 0
    // means "starts with {enc}"; otherwise it returns npos.
    EXPECT_EQ(stored.rfind("{enc}", 0), 0u) << stored;
    EXPECT_EQ(stored.find("Секрет"), std::string::npos);
    EXPECT_EQ(Q(pg.get(), "select bvx_secret_decrypt(value) from client_params where param_code = 'T_PASS'"), "Секрет-1");

    // Loaded and saved again unchanged, the stored form stays as it is; a new value replaces it.
    e->Load(record);
    // The whole stored string is compared afterwards. If the loaded form were taken for a new
    // password and encrypted again, "{enc}..." would be wrapped a second time and the text would
    // differ.
    e->Save(record, true);
    EXPECT_EQ(Stored("T_PASS"), stored);
    e->Load(record);
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_PASS"), QStringLiteral("Секрет-2")));
    e->Save(record, true);
    EXPECT_EQ(Q(pg.get(), "select bvx_secret_decrypt(value) from client_params where param_code = 'T_PASS'"), "Секрет-2");

    // The history has each change, masked.
    EXPECT_EQ(Q(pg.get(), "select count(*) from lg_history where pre_value like '%Секрет%' or new_value like '%Секрет%' "
                          "or pre_value like '{enc}%' or new_value like '{enc}%'"),
              "0");
    // Two entries are expected from three saves. The first value has no predecessor, so it gives
    // "-" then ">" and the mask; the replacement gives mask, ">" and mask; the unchanged save in
    // between adds nothing. The coalesce is needed because joining a null with || would make the
    // whole entry null, and string_agg would drop it.
    EXPECT_EQ(Q(pg.get(), "select string_agg(coalesce(pre_value, '-') || '>' || new_value, ' ' order by lg_history_id) "
                          "from lg_history where table_field_name = 'CLIENT_PARAMS.VALUE' and pk_ids like '%|T_PASS'"),
              "->******** ********>********");

    // The web logins' reset password: kept encrypted, its digest made in the database.
    bvxtest::exec(pg.get(), "delete from global_params where param_code = 'www_users_password_on_reset';"
                            "insert into global_params (param_code, value) values ('www_users_password_on_reset', 'Reset-1')");
    // This value was inserted with plain SQL, not through the editor, so the missing plain text
    // shows that the database itself converts it on the way in.
    EXPECT_EQ(Q(pg.get(), "select count(*) from global_params where value like '%Reset-1%'"), "0");
    // The digest is the md5 of the plain password, so the function has to decrypt the stored form
    // first. PostgreSQL returns a true boolean as the text "t".
    EXPECT_EQ(Q(pg.get(), "select www_reset_password_digest() = md5('Reset-1')"), "t");
    // SetUp does not clear global_params, so the row is removed here to keep it out of later
    // tests.
    bvxtest::exec(pg.get(), "delete from global_params where param_code = 'www_users_password_on_reset'");
}

// Covers copying an entity: Load is given a record still being inserted and shows the values of
// the record it was copied from, and Save then writes them under the new client's id.
TEST_F(ParamsEditorDb, ANewEntityMadeAsACopyTakesTheValuesAsNewRows)
{
    // The target client is created directly in the database, which gives Save a real id to attach
    // the parameter rows to.
    const qint64 copy = std::stoll(Q(pg.get(), "insert into clients (name) values ('Копия') returning client_id"));
    // The order counts: the pending record must exist and have its original set before Load, since
    // the pending record itself has no stored parameters from which the 12 could come.
    TbuRecord pending = clients->UserInsert();
    clients->SetUserOrigRecord(record);
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(pending);
    EXPECT_EQ(e->Text(Row(e.get(), "T_NUM"), "v_value"), QStringLiteral("12"));
    e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("z"));
    // Save is called without Check, so T_DEF does not take its default and is absent from the
    // expected list below.
    e->Save(copy, true);
    // The pending record was needed only as the source for Load; cancelling it takes it back out
    // of the clients container.
    clients->UserCancel();
    EXPECT_EQ(Q(pg.get(), "select string_agg(param_code || '=' || value, ',' order by param_code) from client_params where client_id = "
                              + std::to_string(copy)),
              "T_DATE=01.02.2026,T_NUM=12,T_REQ=z");
    EXPECT_EQ(Stored("T_NUM"), "12") << "the source keeps its rows";
    EXPECT_EQ(Stored("T_HIDDEN"), "тайна") << "a value nobody sees is not copied (nor written again)";
}

// Uses one editor as a form for many entities. Three rounds with the same list of values show a
// first write, a replacement, and a dated value that ends the previous one.
TEST_F(ParamsEditorDb, SaveForIdListAddsEveryValueToEveryEntity)
{
    const qint64 c2 = std::stoll(Q(pg.get(), "insert into clients (name) values ('Лютик') returning client_id"));
    const qint64 c3 = std::stoll(Q(pg.get(), "insert into clients (name) values ('Ландыш') returning client_id"));
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    // A null id loads no entity, so the rows start empty and only what is set below is written.
    e->Load(QVariant());
    e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("x"));
    e->SetParamValue(QStringLiteral("T_NUM"), QStringLiteral("7"));
    // T_DEF is empty here (its default is taken only by the check).
    e->SaveForIdList({c2, c3}, true);
    // Two clients times two filled parameters, T_REQ and T_NUM, make 4 rows. Parameters left empty
    // create none.
    EXPECT_EQ(Q(pg.get(), "select count(*) from client_params where client_id in (" + std::to_string(c2) + ", "
                              + std::to_string(c3) + ")"),
              "4");
    // Again with another value: a parameter of one value is replaced, not given a second one.
    e->SetParamValue(QStringLiteral("T_NUM"), QStringLiteral("8"));
    e->SaveForIdList({c2, c3}, true);
    // Exactly one value per client is expected. If the earlier 7 had stayed beside the 8, the list
    // would have four entries instead of two.
    EXPECT_EQ(Q(pg.get(), "select string_agg(value, ',' order by client_id) from client_params where param_code = 'T_NUM' "
                          "and client_id in (" + std::to_string(c2) + ", " + std::to_string(c3) + ")"),
              "8,8");
    // A value from a date ends the one in force the day before and keeps it.
    e->SetParamValue(QStringLiteral("T_NUM"), QStringLiteral("9"));
    // SetParamValue carries only the value, so the start of the period is written straight into
    // the buffer column of the T_NUM row.
    e->EditorBuffer()->FieldByName(u"v_begin_dt")->SetAsVariant(Row(e.get(), "T_NUM"),
                                                                 QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
    e->SaveForIdList({c2}, true);
    // The begin date decides between replacing and succeeding. The undated 8 was open on both
    // sides, so it is kept and ended on 2026-05-31, one day before 9 begins on 2026-06-01. A
    // missing date is printed as "-".
    EXPECT_EQ(Q(pg.get(), "select string_agg(value || ':' || coalesce(to_char(begin_date, 'YYYY-MM-DD'), '-') || ':' "
                          "|| coalesce(to_char(end_date, 'YYYY-MM-DD'), '-'), ',' order by value) from client_params "
                          "where param_code = 'T_NUM' and client_id = " + std::to_string(c2)),
              "8:-:2026-05-31,9:2026-06-01:-");
}

// Drives the step that follows a cell edit without typing: the test writes raw text into the
// buffer and calls AfterValueEdit itself, then looks at the value, its display text and the change
// notification.
TEST_F(ParamsEditorDb, ValueKindsThroughTheCellEditors)
{
    QWidget host;
    host.resize(500, 400);
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    TframeEntityParams *frame = e->Frame();
    ASSERT_TRUE(frame);
    TGridVSTEditWrapper *w = frame->EditWrapper();
    ASSERT_TRUE(w);
    TbuField *value = e->EditorBuffer()->FieldByName(u"v_value");

    // The money rule refuses three decimals, the integer editor takes digits only.
    EXPECT_FALSE(IsValidParamValue(QStringLiteral("1.234"), Row(e.get(), "T_MONEY")));
    // Here the type comes from the editor's row rather than from a letter and code, so the row's
    // own definition (T_MONEY, letter '$') selects the rule.
    EXPECT_TRUE(IsValidParamValue(QStringLiteral("1.23"), Row(e.get(), "T_MONEY")));

    // After an edit the value is trimmed and the server gives its display text.
    TbuRecord flag = Row(e.get(), "T_FLAG");
    // The text is stored with its blanks, as an edit could leave it; trimming is the work of
    // AfterValueEdit below.
    value->SetAsString(flag, QStringLiteral("  1 "));
    QString changed;
    // Has to be assigned before AfterValueEdit runs. It receives the trimmed text, so the result
    // is "T_FLAG=1" without blanks.
    e->OnChangeParam = [&](const QString &C, const QString &V) { changed = C + u'=' + V; };
    frame->AfterValueEdit(value, flag);
    EXPECT_EQ(e->Text(flag, "v_value"), QStringLiteral("1"));
    // The raw value stays 1 and the readable "Да" goes into a separate column, so saving never has
    // to translate the display text back.
    EXPECT_EQ(e->Text(flag, "v_display_value"), QStringLiteral("Да"));
    EXPECT_EQ(frame->ValueDisplayText(flag), QStringLiteral("Да"));
    EXPECT_EQ(changed, QStringLiteral("T_FLAG=1"));

    // A list value keeps its blanks (its raw form comes from the picker).
    TbuRecord list = Row(e.get(), "T_LIST");
    // The raw form of a multiple choice is its keys joined with semicolons, here the two keys of
    // the COLORS list. AfterValueEdit must leave it as it is.
    value->SetAsString(list, QStringLiteral("R;G"));
    frame->AfterValueEdit(value, list);
    EXPECT_EQ(e->Text(list, "v_value"), QStringLiteral("R;G"));
}

// Types into the real grid cell, because the limits under test apply while keys arrive, and then
// follows one large number through the editor to the database without loss.
TEST_F(ParamsEditorDb, AnIntegerCellTakesEvery64BitIdAndSavesItExactly)
{
    QWidget host;
    host.resize(500, 400);
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    ASSERT_TRUE(e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("есть")));
    TframeEntityParams *frame = e->Frame();
    TGridVSTEditWrapper *w = frame->EditWrapper();
    ASSERT_TRUE(w);
    // The window has to be visible before cells are opened: the helper below sets the focus and
    // accepts only a line edit for which isVisible is true.
    host.show();
    QApplication::processEvents();
    TbuRecord num = Row(e.get(), "T_NUM");
    // Opens the T_NUM value cell and returns its line edit, or null if the grid refuses to edit or
    // no editor is showing. The node and the column must be focused first, because EditNode is
    // given whatever is focused at that moment.
    auto open = [&]() -> QLineEdit * {
        frame->vstData->setFocus();
        w->SelectNode(w->NodeOfRecord(num));
        frame->vstData->SetFocusedColumn(w->FindColumn(QStringLiteral("v_value"))->Index());
        if (!frame->vstData->EditNode(frame->vstData->FocusedNode(), frame->vstData->FocusedColumn()))
            return nullptr;
        // The grid can own more than one QLineEdit, so the visible one is taken rather than the
        // first child found.
        for (QLineEdit *l : frame->vstData->findChildren<QLineEdit *>())
            if (l->isVisible())
                return l;
        return nullptr;
    };

    // Typed key by key: what the cell keeps.
    const struct
    {
        // Typed is sent as single keys; kept is what the cell must then show. A refused key is
        // dropped and the rest stay. For 9223372036854775808 the first 18 digits are taken, and
        // the final 8 would give 2^63, one above the largest signed 64-bit number, so
        // 922337203685477580 remains. In "12a3.5" the letter and the point are dropped, leaving
        // 1235.
        const char *typed, *kept;
    } cases[] = {
        {"2147483648", "2147483648"},                   // past 32 bits
        {"9223372036854775807", "9223372036854775807"}, // the largest id
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775808", "922337203685477580"}, // the digit past 64 bits is refused
        {"12a3.5", "1235"},
    };
    for (const auto &c : cases) {
        QLineEdit *ed = open();
        ASSERT_TRUE(ed) << c.typed;
        // The cell opens with its present value, so it is emptied first; otherwise the typed
        // digits would join the old ones and reach the limit early.
        ed->selectAll();
        ed->del();
        QTest::keyClicks(ed, QString::fromLatin1(c.typed));
        EXPECT_EQ(ed->text().toStdString(), c.kept) << c.typed;
        // Cancelling discards the typed text, so each case starts from the same record; pending
        // events are then processed before the cell is opened again.
        frame->vstData->CancelEditNode();
        QApplication::processEvents();
    }

    QLineEdit *ed = open();
    ASSERT_TRUE(ed);
    ed->selectAll();
    ed->del();
    QTest::keyClicks(ed, QStringLiteral("9007199254740993")); // no double holds it
    // Return accepts the edit, unlike the cancel used in the loop. The number is 2^53 + 1, which a
    // double would round to 9007199254740992, so a conversion through floating point anywhere on
    // the way would change the last digit.
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(frame->vstData->IsEditing());
    EXPECT_EQ(e->Text(num, "v_value"), QStringLiteral("9007199254740993"));
    // The grid's edit leaves no second row over the stored value: the save updates it, and
    // nothing deletes it again.
    e->Check();
    e->Save(record, true);
    // Stored joins all values of the parameter with commas, so this equality also proves that only
    // one value remains.
    EXPECT_EQ(Stored("T_NUM"), "9007199254740993");
}

// The types added here are marked no_trim, yet text edited in a cell loses its outer blanks just
// as T_REQ does, which has no such mark. Both the buffer and the saved value are checked.
TEST_F(ParamsEditorDb, AnEditedCellIsTrimmedAlsoWhenItsTypeKeepsBlanks)
{
    // Joins the single 'T' category with two literal rows, giving one text type and one of kind
    // 'M', both with no_trim set to 1.
    bvxtest::exec(pg.get(), "insert into parameter_types (param_code, param_category_id, name, value_type, no_trim, position)"
                            " select v.code, param_category_id, v.name, v.vt, 1, v.pos from parameter_categories,"
                            " (values ('T_PADDED', 'С пробелами', 'C', 9), ('T_NOTE', 'Заметка', 'M', 10)) as v(code, name, vt, pos)"
                            " where category_type = 'T'");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    TframeEntityParams *frame = e->Frame();
    ASSERT_TRUE(frame);
    TbuField *value = e->EditorBuffer()->FieldByName(u"v_value");
    // U+00A0 is a no-break space. It is not an ASCII blank, so a trim that looks only for ' '
    // would leave it in place.
    const QString nbsp(QChar(0xA0));
    const struct
    {
        const char *code;
        QString typed, kept;
    } cases[] = {
        {"T_PADDED", QStringLiteral("  код 7 "), QStringLiteral("код 7")},
        {"T_NOTE", nbsp + QStringLiteral("строка\n"), QStringLiteral("строка")},
        {"T_REQ", QStringLiteral("  есть") + nbsp, QStringLiteral("есть")},
    };
    // Only the ends are cut: the blank inside "код 7" has to survive, while the line feed after
    // "строка" goes.
    for (const auto &c : cases) {
        TbuRecord r = Row(e.get(), c.code);
        ASSERT_TRUE(r) << c.code;
        value->SetAsString(r, c.typed);
        frame->AfterValueEdit(value, r);
        EXPECT_EQ(e->Text(r, "v_value"), c.kept) << c.code;
    }
    e->Save(record, true);
    // The stored text has to match the trimmed one, so the save must not bring back what was
    // typed.
    for (const auto &c : cases)
        EXPECT_EQ(Stored(c.code), c.kept.toStdString()) << c.code;
}

// Runs the frame's "new as copy" and delete commands on a parameter that may have several values,
// and checks how the periods of the old and the new row fit together.
TEST_F(ParamsEditorDb, AddValueClosesTheOpenPeriodAndStartsTheNextOne)
{
    // The stored value gets a start ten days back and no end, so there is an open period that can
    // be closed yesterday and still have a positive length.
    bvxtest::exec(pg.get(), "update client_params set begin_date = current_date - 10 where param_code = 'T_NUM'");
    bvxtest::exec(pg.get(), "update parameter_types set is_not_unique = 1 where param_code = 'T_NUM'");
    // The type was changed by SQL behind the data module's back, so its container is invalidated
    // before the editor is created.
    dm->Database()->GetContainer(QStringLiteral("parameter_types"))->Invalidate();
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    TframeEntityParams *frame = e->Frame();
    TbuRecord num = Row(e.get(), "T_NUM");
    // The commands act on the frame's current record, so it must be set before Allow and again
    // before the delete below.
    frame->SetCurrentRecord(num);
    EXPECT_TRUE(frame->Allow(avNew));
    frame->acNewAsCopyExecute();
    // A TDateTime counts days, with the time of day as the fraction. Taking the floor gives
    // midnight, so today - 1 is exactly yesterday.
    const TDateTime today = std::floor(dm->WorkDate());
    TbuField *b = e->EditorBuffer()->FieldByName(u"v_begin_dt");
    TbuField *en = e->EditorBuffer()->FieldByName(u"v_end_dt");
    EXPECT_EQ(en->AsDatetime(num), today - 1) << "ended yesterday";
    QList<TbuRecord> rows;
    // The order of the rows is not relied on: both T_NUM rows are collected, and the one that is
    // not num is the added row. The size is asserted before either index is used.
    for (TbuRecord r : *e->EditorRecords())
        if (e->Text(r, "param_code") == QLatin1String("T_NUM"))
            rows << r;
    ASSERT_EQ(rows.size(), 2);
    TbuRecord added = rows[0] == num ? rows[1] : rows[0];
    // The periods join without a gap or a shared day: the old value runs from ten days ago to
    // yesterday and the new one starts today.
    EXPECT_EQ(b->AsDatetime(added), today) << "the new value begins today";

    // Deleting one of two rows removes it; the only row left is emptied instead.
    frame->SetCurrentRecord(added);
    frame->acDeleteExecute();
    int left = 0;
    for (TbuRecord r : *e->EditorRecords())
        left += e->Text(r, "param_code") == QLatin1String("T_NUM") ? 1 : 0;
    EXPECT_EQ(left, 1);
}

// For a parameter of one value, periods that share a day are refused both by Check and by Save,
// and a refused Save writes none of the editor's other changes either. At the end the same overlap
// is accepted once the parameter may hold several values.
TEST_F(ParamsEditorDb, SaveRefusesMeetingPeriodsOfAOneValueParameterAndChangesNothing)
{
    bvxtest::exec(pg.get(), "update client_params set begin_date = date '2026-01-01' where param_code = 'T_NUM'");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    // The field pointers belong to one editor's buffer. The lambda captures e by reference and
    // looks them up on each call, so it also works after e is replaced further down.
    const auto fields = [&e] {
        TswContainerBuffer *ed = e->EditorBuffer();
        return std::tuple{ed->FieldByName(u"v_value"), ed->FieldByName(u"v_begin_dt"), ed->FieldByName(u"v_end_dt")};
    };
    const auto at = [](int M, int D) { return QVariant(QDateTime(QDate(2026, M, D), QTime(0, 0))); };
    const auto none = QVariant();
    // The stored value begins on 1 January; a second value of T_NUM is added with the given
    // period after the stored one got the given end.
    struct Case
    {
        // FirstEnd is the end given to the stored value, which begins on 1 January; Begin and End
        // belong to the added one. A null date means open on that side. Ends are inclusive: 1
        // March to 1 March shares a day and is refused, 28 February to 1 March is not. With no
        // begin and an end of 15 January, the added value covers 1 to 15 January as well. The
        // reversed period of April to March is refused although it meets nothing.
        const char *What;
        QVariant FirstEnd, Begin, End;
        bool Refused;
    } cases[] = {
        {"an open first value meets any later one", none, at(3, 1), none, true},
        {"a first value ending on the day the next begins", at(3, 1), at(3, 1), none, true},
        {"a later value that begins before the first", at(3, 1), none, at(1, 15), true},
        {"a period that ends before it begins", at(2, 28), at(4, 1), at(3, 1), true},
        {"the next value begins the day after the end", at(2, 28), at(3, 1), none, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // Removes the value an accepted case has added. T_REQ is not cleaned, and the refused
        // cases expect it to be absent, so a case that saves successfully has to come after all
        // refused ones.
        bvxtest::exec(pg.get(), "delete from client_params where param_code = 'T_NUM' and value <> '12'");
        e->Load(record);
        const auto [value, b, en] = fields();
        e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("есть"));
        TbuRecord first = Row(e.get(), "T_NUM");
        en->SetAsVariant(first, c.FirstEnd);
        // Adds a second row for the same parameter, which is how two periods of one value come to
        // stand side by side in the editor.
        TbuRecord added = e->AddRowFor(first);
        value->SetAsString(added, QStringLiteral("14"));
        b->SetAsVariant(added, c.Begin);
        en->SetAsVariant(added, c.End);
        e->EditorBuffer()->UpdateRecord(added);
        if (c.Refused) {
            EXPECT_THROW(e->Check(), EParamPeriodsOverlap) << "the card's check refuses it before anything is written";
            // Save repeats the refusal on its own, so a caller that skips Check cannot store
            // overlapping periods.
            EXPECT_THROW(e->Save(record, true), EParamPeriodsOverlap);
            EXPECT_EQ(Stored("T_NUM"), "12");
            EXPECT_EQ(Stored("T_REQ"), "<none>") << "nothing of the refused save is written";
        } else {
            EXPECT_NO_THROW(e->Save(record, true));
            EXPECT_EQ(Stored("T_NUM"), "12,14");
        }
    }
    // A parameter that may hold several values keeps overlapping ones.
    bvxtest::exec(pg.get(), "delete from client_params where param_code = 'T_NUM' and value <> '12';"
                            "update client_params set end_date = null where param_code = 'T_NUM';"
                            "update parameter_types set is_not_unique = 1 where param_code = 'T_NUM'");
    // As before, the type's new is_not_unique mark was written by SQL, so the container must be
    // invalidated before an editor reads it.
    dm->Database()->GetContainer(QStringLiteral("parameter_types"))->Invalidate();
    // The argument is evaluated before reset destroys the old editor, so for a moment both exist
    // on the same host. The new one is made after the invalidation.
    e.reset(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    // Looked up again because the earlier pointers came from the buffer of the editor just
    // destroyed.
    const auto [value, b, en] = fields();
    TbuRecord added = e->AddRowFor(Row(e.get(), "T_NUM"));
    value->SetAsString(added, QStringLiteral("14"));
    // The first value is open from 1 January and this one starts on 1 March, the same overlap as
    // the first refused case; now it must be saved.
    b->SetAsVariant(added, at(3, 1));
    e->EditorBuffer()->UpdateRecord(added);
    EXPECT_NO_THROW(e->Save(record, true));
    EXPECT_EQ(Stored("T_NUM"), "12,14");
}

// A filter ties parameters to a value of one of the entity's own columns. Switching that column
// between 5 and 6 swaps which of the two parameters is offered, and the row that is filtered out
// keeps its stored value.
TEST_F(ParamsEditorDb, FiltersBySelectingFieldOfTheEntity)
{
    // dt_keyfieldname names the selecting column, and each filter row pairs a parameter with the
    // value that shows it: T_NUM for 5, T_REQ for 6. The id 9100 lies in the range 9100 to 9199
    // that SetUp clears, so new filters should stay inside it.
    bvxtest::exec(pg.get(), "insert into custom_param_tables (custom_param_table_id, data_table, dt_keyfieldname, param_table)"
                            " values (9100, 'clients', 'client_type_id', 'client_params');"
                            "insert into custom_param_filters values (9100, 'T_NUM', '5'), (9100, 'T_REQ', '6')");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    EXPECT_EQ(e->FilterFieldsNames(), QStringLiteral("client_type_id"));
    TbuField *type = clients->FieldByName(u"client_type_id");
    // The column is changed only in the record in memory; the test does not save it, so the filter
    // has to read the record it is given.
    type->SetAsInteger(record, 5);
    e->Load(record);
    EXPECT_TRUE(Row(e.get(), "T_NUM"));
    EXPECT_FALSE(Row(e.get(), "T_REQ"));
    type->SetAsInteger(record, 6);
    // Applies the filter again for the changed record without another Load.
    e->RefreshFilter(record);
    EXPECT_FALSE(Row(e.get(), "T_NUM"));
    EXPECT_TRUE(Row(e.get(), "T_REQ"));
    // Hidden rows are neither saved nor deleted: the stored T_NUM stays.
    e->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("y"));
    e->Save(record, true);
    EXPECT_EQ(Stored("T_NUM"), "12");
    EXPECT_EQ(Stored("T_REQ"), "y");
}

// Builds a container that lacks a column needed by one of two filters and checks that the editor
// then stops filtering altogether and reports the problem, rather than hiding parameters on
// partial knowledge.
TEST_F(ParamsEditorDb, AFilterThatCannotBeEvaluatedLeavesEveryParameterShown)
{
    // A screen's container of clients without the column "name" that a filter selects by.
    TbuDataContainer *Few = dm->Database()->CreateContainer(QStringLiteral("_clients_few"), QStringLiteral("clients"));
    Few->CreateField(QStringLiteral("client_id"), fkData, ftuInt64, TbuFieldOptions(ffuPrimaryKey), QStringLiteral("client_id"));
    Few->CreateField(QStringLiteral("client_type_id"), fkData, ftuInt64, TbuFieldOptions(), QStringLiteral("client_type_id"));
    // The record is filled by hand with type 6, which does not match the 5 wanted by the filter on
    // T_NUM.
    TbuRecord R = Few->CreateRecord();
    Few->FieldByName(u"client_id")->SetAsInt64(R, client);
    Few->FieldByName(u"client_type_id")->SetAsInt64(R, 6);
    Few->AddRecord(R);
    // Filter 9101 can be evaluated and by itself would hide T_NUM for type 6. Filter 9102 selects
    // by "name", which this container does not have. T_NUM being offered therefore shows that the
    // failure of one filter also cancels the other.
    bvxtest::exec(pg.get(), "insert into custom_param_tables (custom_param_table_id, data_table, dt_keyfieldname, param_table)"
                            " values (9101, 'clients', 'client_type_id', 'client_params'),"
                            " (9102, 'clients', 'name', 'client_params');"
                            "insert into custom_param_filters values (9101, 'T_NUM', '5')");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, Few, QStringLiteral("client_params")));
    ASSERT_TRUE(e);
    e->Load(R);
    // The second filter cannot be read: nothing stays hidden.
    EXPECT_TRUE(Row(e.get(), "T_NUM"));
    EXPECT_TRUE(Row(e.get(), "T_REQ"));
    // The user has to be told as well, so the recorded message boxes are searched for the error
    // text; other boxes may be among them.
    bool Said = false;
    for (const TMessageBoxRequest &b : bvxtest::Boxes::seen)
        Said = Said || b.Text.contains(QStringLiteral("Ошибка инициализации фильтров доп. параметров"));
    EXPECT_TRUE(Said);
}

// Checks where the choices of a list cell come from: the fixed values of a list code, the rows of
// a lookup table, or an error when the type's list code does not exist.
TEST_F(ParamsEditorDb, ListAndReferenceValuesOfferTheirRows)
{
    // CTYPES describes a lookup by table, key column and shown column, so T_REF offers
    // client_types rows. T_BADLIST names the code NOSUCH, for which no list row is created.
    bvxtest::exec(pg.get(), "insert into client_types (client_type_id, name) values (9701, 'Тестовый тип');"
                            "insert into list_type_codes (value_type_code, name, lk_table, lk_lkey, lk_lres, is_multy)"
                            " values ('CTYPES', 'Типы клиентов', 'client_types', 'client_type_id', 'name', 0);"
                            "insert into parameter_types (param_code, param_category_id, name, value_type, value_type_code, position)"
                            " select 'T_REF', param_category_id, 'Тип', 'L', 'CTYPES', 9 from parameter_categories where code = 'TST';"
                            "insert into parameter_types (param_code, param_category_id, name, value_type, value_type_code, position)"
                            " select 'T_BADLIST', param_category_id, 'Без типа', 'U', 'NOSUCH', 10 from parameter_categories where code = 'TST'");
    QWidget host;
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    TframeEntityParams *frame = e->Frame();
    // ListChoices returns the rows and fills these two by reference: the field that holds the key,
    // and whether several keys may be chosen. Both are set anew for each parameter.
    TbuField *key = nullptr;
    bool multi = false;

    auto list = frame->ListChoices(Row(e.get(), "T_LIST"), key, multi);
    EXPECT_TRUE(multi);
    std::vector<TbuRecord> rows(list->Records()->begin(), list->Records()->end());
    // KeysText joins the keys with semicolons, so splitting its text for the two COLORS rows gives
    // two parts.
    EXPECT_EQ(TframeEntityParams::KeysText(key, rows).split(u';').size(), 2);

    // The screen can narrow the choices: the callback sees a record and sets Accept. It finds the
    // field through the record's own container, as it is handed nothing but the record.
    e->OnLookupFilter = [](TbuRecord R, bool &Accept) { Accept = RecordOwner(R)->Container()->FieldByName(u"value")->AsString(R) == u"G"; };
    list = frame->ListChoices(Row(e.get(), "T_LIST"), key, multi);
    rows.assign(list->Records()->begin(), list->Records()->end());
    EXPECT_EQ(TframeEntityParams::KeysText(key, rows), QStringLiteral("G")) << "only what the screen's filter accepts";
    // Cleared before the next list, because the callback reads a field called "value", which
    // belongs to the COLORS rows.
    e->OnLookupFilter = nullptr;

    auto refs = frame->ListChoices(Row(e.get(), "T_REF"), key, multi);
    EXPECT_FALSE(multi);
    bool found = false;
    // The inserted key is searched for instead of counting rows, since SetUp does not empty
    // client_types and it may hold others.
    for (TbuRecord r : *refs->Records())
        found = found || key->AsString(r) == QLatin1String("9701");
    EXPECT_TRUE(found);

    // An unknown list code raises an exception instead of offering an empty list that would look
    // like a valid one.
    EXPECT_THROW(frame->ListChoices(Row(e.get(), "T_BADLIST"), key, multi), Exception);
}

TEST_F(ParamsEditorDb, EntityParamsFrameShot)
{
    QWidget host;
    host.resize(480, 320);
    std::unique_ptr<TEntityParamsEditor> e(TEntityParamsEditor::CreateOnPanel(nullptr, &host, clients, QStringLiteral("client_params")));
    e->Load(record);
    // The host is shown and its events are processed first, so that layout and painting have been
    // done when the picture is taken.
    host.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&host, QStringLiteral("entity_params_frame"));
    EXPECT_GT(e->RecordsCount(), 0);
}
