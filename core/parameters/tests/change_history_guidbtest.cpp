// The change history of a record over the test database: the history frame, its keys and periods,
// and the logged dates as the frame shows them.
#include "params_editor_fixture.h"

// Takes one change of a client's name through the history frame under an open period, a period
// around today, a past period and no client SQL, then repeats the basic check for the parameters'
// history. The steps share one frame and one client setting, so each sets the period or the
// setting it depends on before it refreshes.
TEST_F(ClassifierLinksDb, HistoryFrameShowsAChange)
{
    // The client of a row is what the installed SQL says (the client card's module gives it in
    // a program); here a stand-in that reads the client by the key's first part.
    SetChangeClientSql({QString(), [](const QString &AKey, const QString &) {
                            // AKey is put into the statement as an SQL expression, not as a value.
                            // split_part takes the text before the first bar, so '7|T_NUM' gives
                            // '7' and a key without a bar is taken whole; one expression serves
                            // both histories. The cast to text lets client_id be compared with
                            // that part.
                            return QStringLiteral("(select n.name from clients n where n.client_id::text = "
                                                  "split_part(%1, '|', 1))")
                                .arg(AKey);
                        }});
    // The setting is not tied to this test's objects, so the guard clears it on every way out,
    // including an ASSERT that returns early.
    const auto noClients = qScopeGuard([] { SetChangeClientSql({}); });
    // The change is made by a direct statement and not through the container, so the history has
    // to pick up writes that bypass the program's own editing.
    bvxtest::exec(pg.get(), "update clients set name = 'Ромашка-2' where client_id = " + std::to_string(client));
    clients->SQLCheckUp(QStringLiteral("client_id = ") + QString::number(client));
    // The record is taken again after the reload, so the frame gets its key from the row as it is
    // now.
    record = (*clients->Records())[0];
    QTabWidget tabs;
    tabs.resize(600, 300);
    TframeChangeInfo *frame = CreateChangeInfoFrame(&tabs, &tabs, clients, record, {}, QString(), true);
    ASSERT_TRUE(frame);
    EXPECT_EQ(tabs.widget(tabs.count() - 1)->objectName(), QStringLiteral("tsHistory"));
    // Zero at both ends means no limits, so the row logged a moment ago cannot fall outside the
    // period.
    frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    frame->Open();
    frame->Refresh();
    TbuDataContainer *h = frame->Container();
    // The checks in the loop run only for a matching row; without this flag an empty history would
    // pass unnoticed.
    bool found = false;
    for (TbuRecord r : *h->Records())
        if (h->FieldByName(u"new_value")->AsString(r) == QStringLiteral("Ромашка-2")) {
            found = true;
            EXPECT_EQ(h->FieldByName(u"pre_value_out")->AsString(r), QStringLiteral("Ромашка"));
            // The client is worked out from the record's key: its name as it is now.
            EXPECT_EQ(h->FieldByName(u"client")->AsString(r), QStringLiteral("Ромашка-2"));
        }
    // The texts of the message boxes go into the failure output beside the query, because an error
    // shown in a box would otherwise leave no trace in the test log.
    QString boxes;
    for (const TMessageBoxRequest &b : bvxtest::Boxes::seen)
        boxes += b.Text + u'\n';
    EXPECT_TRUE(found) << frame->LastQuery().toStdString() << boxes.toStdString();

    // The period bounds the rows: today's change inside, none of them in a past month.
    const QDateTime now = QDateTime::currentDateTime();
    // Walks the container's records anew at each call, so it counts what the latest Refresh
    // loaded. The comparison adds 1 for a match and 0 otherwise.
    auto rowsWithTheChange = [&] {
        int n = 0;
        for (TbuRecord r : *h->Records())
            n += h->FieldByName(u"new_value")->AsString(r) == QStringLiteral("Ромашка-2");
        return n;
    };
    // A day of margin on each side keeps the change well inside the period. The next period ends
    // 30 days ago, so the same row must disappear, which proves that both calls really reach the
    // query.
    frame->Period()->SetPeriod(QDateTimeToDateTime(now.addDays(-1)), QDateTimeToDateTime(now.addDays(1)));
    frame->Refresh();
    EXPECT_GE(rowsWithTheChange(), 1) << frame->LastQuery().toStdString();
    frame->Period()->SetPeriod(QDateTimeToDateTime(now.addDays(-60)), QDateTimeToDateTime(now.addDays(-30)));
    frame->Refresh();
    EXPECT_EQ(rowsWithTheChange(), 0) << frame->LastQuery().toStdString();

    // Without the client card's SQL the history still shows, without its client.
    SetChangeClientSql({});
    // The period has to be opened again first: the step above left it in the past, where no row
    // would be found whatever the client setting did.
    frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    frame->Refresh();
    int withoutClient = 0;
    for (TbuRecord r : *h->Records())
        if (h->FieldByName(u"new_value")->AsString(r) == QStringLiteral("Ромашка-2")) {
            ++withoutClient;
            // The client field still exists without the SQL and reads as empty; only its content
            // is gone.
            EXPECT_EQ(h->FieldByName(u"client")->AsString(r), QString());
        }
    EXPECT_GE(withoutClient, 1) << frame->LastQuery().toStdString();
    // The setting is put back because the parameters' history below expects the client's name in
    // its rows.
    SetChangeClientSql({QString(), [](const QString &AKey, const QString &) {
                            return QStringLiteral("(select n.name from clients n where n.client_id::text = "
                                                  "split_part(%1, '|', 1))")
                                .arg(AKey);
                        }});

    // An inserting container gets no tab.
    clients->UserInsert();
    EXPECT_EQ(CreateChangeInfoFrame(&tabs, &tabs, clients, nullptr, {}, QString(), true), nullptr);
    // Ends the insert, so the container is not left in insert mode for the steps that follow.
    clients->UserCancel();

    // The parameters' history: keyed by the entity and the code.
    bvxtest::exec(pg.get(), "update client_params set value = '99' where param_code = 'T_NUM' and client_id = " + std::to_string(client));
    TframeChangeInfo *params = CreateParamsChangeInfoFrame(&tabs, &tabs, dm->Database()->GetContainer(QStringLiteral("client_params")),
                                                           QString::number(client), true);
    ASSERT_TRUE(params);
    EXPECT_EQ(params->objectName(), QStringLiteral("frameChangeInfo_1"));
    params->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    params->Open();
    params->Refresh();
    // One row naming the parameter by its caption is enough, but every row must carry the client,
    // found from the first part of its key.
    bool paramFound = false;
    for (TbuRecord r : *params->Container()->Records()) {
        paramFound = paramFound || params->Container()->FieldByName(u"field_name_out")->AsString(r) == QStringLiteral("Число");
        EXPECT_EQ(params->Container()->FieldByName(u"client")->AsString(r), QStringLiteral("Ромашка-2"));
    }
    EXPECT_TRUE(paramFound) << params->LastQuery().toStdString();
}

// In an SQL LIKE pattern "_" stands for any one character, so the key "7_" used as a pattern would
// also take "72|T_NUM". The second inserted row is there to be caught by such a match.
TEST_F(ClassifierLinksDb, HistoryKeysAreTakenLiterallyAndAKeylessRecordShowsNone)
{
    // A key with "_" matches only itself, never every key of its length.
    bvxtest::exec(pg.get(), "insert into lg_history (pk_ids, table_field_name, pre_value, new_value) values "
                            "('7_|T_NUM', 'CLIENT_PARAMS.VALUE', '1', '2'), ('72|T_NUM', 'CLIENT_PARAMS.VALUE', '3', '4')");
    QTabWidget tabs;
    TframeChangeInfo *params = CreateParamsChangeInfoFrame(&tabs, &tabs, dm->Database()->GetContainer(QStringLiteral("client_params")),
                                                           QStringLiteral("7_"), true);
    ASSERT_TRUE(params);
    params->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    params->Open();
    params->Refresh();
    QStringList Keys;
    for (TbuRecord r : *params->Container()->Records())
        Keys << params->Container()->FieldByName(u"pk_ids")->AsString(r);
    // The whole list is compared, so an extra row fails the test just as a missing one does.
    EXPECT_EQ(Keys, QStringList{QStringLiteral("7_|T_NUM")}) << params->LastQuery().toStdString();

    // A record with no key has no history: the table's is never shown instead.
    TframeChangeInfo *frame = CreateChangeInfoFrame(&tabs, &tabs, clients, nullptr, {}, QString(), true);
    // Both outcomes are accepted for a missing record: no frame at all, or a frame that loads no
    // rows.
    if (frame) {
        frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
        frame->Open();
        frame->Refresh();
        EXPECT_EQ(frame->Container()->Records()->Count(), 0) << frame->LastQuery().toStdString();
    }
}

// A period's ends: the whole last day counts, an open end takes every row however far it lies.
TEST_F(ClassifierLinksDb, HistoryPeriodTakesItsWholeLastDayAndOpenEndsHaveNoLimit)
{
    // The first two rows lie one second apart on either side of midnight, and the other two lie
    // centuries away to test the open ends. Each row has its own new_value, so the letters b, c, d
    // and e tell which rows were shown.
    bvxtest::exec(pg.get(), "insert into lg_history (pk_ids, table_field_name, pre_value, new_value, date_change) values "
                            "('7|T_NUM', 'CLIENT_PARAMS.VALUE', 'a', 'b', timestamp '2026-03-10 23:59:59'), "
                            "('7|T_NUM', 'CLIENT_PARAMS.VALUE', 'b', 'c', timestamp '2026-03-11 00:00:00'), "
                            "('7|T_NUM', 'CLIENT_PARAMS.VALUE', 'c', 'd', timestamp '1850-01-01 00:00:00'), "
                            "('7|T_NUM', 'CLIENT_PARAMS.VALUE', 'd', 'e', timestamp '3100-01-01 00:00:00')");
    QTabWidget tabs;
    TframeChangeInfo *params = CreateParamsChangeInfoFrame(&tabs, &tabs, dm->Database()->GetContainer(QStringLiteral("client_params")),
                                                           QStringLiteral("7"), true);
    ASSERT_TRUE(params);
    params->Open();
    // Reloads the frame for one period and returns the letters of its rows. They are sorted
    // because the order of the rows is not what is tested here.
    const auto Shown = [&](TDateTime From, TDateTime To) {
        params->Period()->SetPeriod(From, To);
        params->Refresh();
        QStringList values;
        for (TbuRecord r : *params->Container()->Records())
            values << params->Container()->FieldByName(u"new_value")->AsString(r);
        values.sort();
        return values.join(QLatin1Char(','));
    };
    const TDateTime day10 = QDateTimeToDateTime(QDateTime(QDate(2026, 3, 10), QTime(0, 0))),
                    day11 = QDateTimeToDateTime(QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
    // Both ends are 10 March 00:00, yet the row of 23:59:59 is inside and the one of 11 March
    // 00:00:00 is not: the end date stands for its whole day.
    EXPECT_EQ(Shown(day10, day10), QStringLiteral("b")) << params->LastQuery().toStdString();
    // With the upper end open, the row of the year 3100 is included, while those of 1850 and 10
    // March lie before the start. The next check mirrors this with the lower end open.
    EXPECT_EQ(Shown(day11, TDateTime(0)), QStringLiteral("c,e"));
    EXPECT_EQ(Shown(TDateTime(0), day10), QStringLiteral("b,d"));
    EXPECT_EQ(Shown(TDateTime(0), TDateTime(0)), QStringLiteral("b,c,d,e"));
}

// Makes a picture only; apart from the frame being created, nothing is checked.
TEST_F(ClassifierLinksDb, ChangeInfoFrameShot)
{
    bvxtest::exec(pg.get(), "update clients set name = 'Ромашка-2' where client_id = " + std::to_string(client));
    QTabWidget tabs;
    tabs.resize(600, 300);
    TframeChangeInfo *frame = CreateChangeInfoFrame(&tabs, &tabs, clients, record, {}, QString(), true);
    ASSERT_TRUE(frame);
    frame->Period()->SetPeriod(TDateTime(0), TDateTime(0));
    tabs.show();
    // Pending events are handled first, so the window is laid out and painted before the picture
    // is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(&tabs, QStringLiteral("change_info_frame"));
}

// Needs no database, as the conversion is a static function of the text. A date with time and an
// eight-digit date are turned into day-first form, while "2026" comes back unchanged because it is
// no full date.
TEST(ParamsHistoryKey, KeysAndLoggedDates)
{
    EXPECT_EQ(TframeChangeInfo::DateValueText(QStringLiteral("2026-03-04 05:06:07")), QStringLiteral("04.03.2026 05:06:07"));
    EXPECT_EQ(TframeChangeInfo::DateValueText(QStringLiteral("20260304")), QStringLiteral("04.03.2026"));
    EXPECT_EQ(TframeChangeInfo::DateValueText(QStringLiteral("2026")), QStringLiteral("2026"));
}
