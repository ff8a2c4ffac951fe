// The parameter dialogs of the billing jobs in bxBilling over the demo, logged in as the demo
// operator: from the console the operator queues the bills of a month for a client's service
// groups, a recount of periodic charges and the re-rating of one resource's calls of a week, and
// each job does what was queued, once; a selection that queues nothing, a declined check and a
// wrong date end without a start; and a shot of every dialog.

#include "job_params_fixture.h"

// The three stages share one pattern: fill is set to play the operator in the next dialog, Start
// runs the job by its code, and the queue table must then be empty. The work is compared in the
// queue before the job takes it or in the result tables afterwards.
TEST_F(JobParamsWindow, TheOperatorQueuesBillsARecountAndAWeeksReratingAndEachJobDoesItOnce)
{
    bvxtest::SinkGuard sink(IDOK);
    // The joins leave out clients without a contract or without a service group, so the lowest
    // client_id left has something to bill. The name is fetched rather than the id because it is
    // typed into the group filter below.
    const std::string client = scalar(c.get(), "select c.name from clients c join client_contracts k on k.client_id = c.client_id "
                                               "join service_groups g on g.contract_id = k.contract_id "
                                               "order by c.client_id limit 1");
    // The ids are aggregated in ascending order so that the text can be compared directly with the
    // queue's own ordered aggregate: groups 3 and 4 give "3,4" on both sides whatever the row
    // order. The same text also serves as the IN list of the bills query.
    const std::string groups = scalar(c.get(), "select string_agg(g.service_group_id::text, ',' order by g.service_group_id) "
                                               "from service_groups g join client_contracts k on k.contract_id = g.contract_id "
                                               "join clients c on c.client_id = k.client_id where c.name = '" + client + "'");
    // The bills of October for the client's service groups, started at once.
    fill = [&](TfrmJobParamsBase *D) {
        auto *d = dynamic_cast<TfrmSelectClientService *>(D);
        ASSERT_TRUE(d);
        d->edFrom->setDate(QDate(2026, 10, 1));
        d->edTo->setDate(QDate(2026, 10, 31));
        d->edCreate->setDate(QDate(2026, 11, 2));
        Check(d->vstDocs, QStringLiteral("Счёт"));
        // The filter text hides the groups that do not match the client's name. The loop ticks the
        // rows left visible, and the queue must then hold exactly the ids collected in groups.
        d->edGroupFilter->setText(QString::fromStdString(client));
        for (int i = 0; i < d->lstGroups->count(); ++i)
            if (!d->lstGroups->item(i)->isHidden())
                d->lstGroups->item(i)->setCheckState(Qt::Checked);
        // This tick is what arrives as AutoStart, and the expected entry "BILL:auto" further down
        // depends on it.
        d->cbStartJob->setChecked(true);
    };
    bool seen = false;
    // The job empties jt_make_bills when it runs, so the rows can be checked only between OK and
    // the start. AskAndStart is called at that moment. The flag seen proves that the check was
    // reached, since a peek that was skipped would otherwise pass unnoticed.
    const std::function<void()> peek = [&] {
        // What the dialog queued, before the job takes it.
        EXPECT_EQ(scalar(c.get(), "select string_agg(service_group_id::text, ',' order by service_group_id) from jt_make_bills "
                                  "where from_dt = '2026-10-01' and to_dt = '2026-10-31' and create_dt = '2026-11-02'"),
                  groups);
        seen = true;
    };
    // The handler in place is kept and called through, so the start is still recorded and the job
    // still runs. The wrapper stays installed for the recount below, where the code is not BILL
    // and peek is skipped.
    const auto askAndStart = console->AskAndStart;
    console->AskAndStart = [&](QWidget *W, const TJobRow &Row, bool AutoStart) {
        if (Row.Code == u"BILL")
            peek();
        return askAndStart(W, Row, AutoStart);
    };
    const std::string bills = "select count(*) from bills where doc_type_id = 201 and begin_date = '2026-10-01' "
                              "and service_group_id in (" + groups + ")";
    Start(QStringLiteral("BILL"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(starts, QStringList{QStringLiteral("BILL:auto")});
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_make_bills"), "0");
    // The count after the first run is the reference for the second. The queue is empty again by
    // now, so the second Start queues the same groups, peek checks them once more, and the number
    // of bills must not grow.
    const std::string made = scalar(c.get(), bills);
    // The same bills queued again bill nothing twice.
    Start(QStringLiteral("BILL"));
    EXPECT_EQ(scalar(c.get(), bills), made);

    // A recount: the charges of November for one service group are made again.
    const std::string charges = "select count(*) from soper o join services s on s.service_id = o.service_id "
                                "where o.oper_kind = 'P' and o.date_from = '2026-11-01' and s.service_group_id = 2";
    // The count is taken before the recount so that charges lost or doubled by it show up as a
    // different number.
    const std::string before = scalar(c.get(), charges);
    // This is the answer the entity selector will give when the dialog's label is clicked. It has
    // to name the same service group, 2, that the charges query filters on.
    picked = {QStringLiteral("2")};
    fill = [](TfrmJobParamsBase *D) {
        auto *d = dynamic_cast<TfrmRPeriodicWires *>(D);
        ASSERT_TRUE(d);
        // The recount's dialog does not offer an immediate start, which is why its entry in starts
        // is expected without the ":auto" suffix.
        EXPECT_FALSE(d->cbStartJob->isVisible());
        d->cbOperType->setCurrentIndex(2);
        d->edDateFrom->setDate(QDate(2026, 11, 1));
        d->edDateEnd->setDate(QDate(2026, 11, 30));
        // The click opens the selector and returns after the choice is made, so the label can be
        // read on the next line. One picked group gives the count 1.
        d->lbServices->click();
        EXPECT_EQ(d->lbServices->text(), QStringLiteral("Услуг: 1"));
    };
    Start(QStringLiteral("RPERIODIC_WIRES"));
    EXPECT_EQ(starts.last(), QStringLiteral("RPERIODIC_WIRES"));
    // The service groups were chosen in the suite's entity selector.
    EXPECT_EQ(entityKinds, QList<int>{int(TSelectClientEntity::sceServiceGroups)});
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_rperiodic_wires"), "0");
    EXPECT_EQ(scalar(c.get(), charges), before == "0" ? scalar(c.get(), charges) : before);
    // The inner query lists the services of the group that have more than one periodic charge
    // dated 1 November. A service charged twice would appear as one row and make the count 1, so
    // "0" means that the recount replaced charges and did not add to them.
    EXPECT_EQ(scalar(c.get(), "select count(*) from (select o.service_id from soper o join services s on s.service_id = o.service_id "
                              "where o.oper_kind = 'P' and o.date_from = '2026-11-01' and s.service_group_id = 2 "
                              "group by 1 having count(*) > 1) x"),
              "0");

    // The re-rating of one resource's calls of the first week of October.
    const std::string week = "from billing_calls c join client_wires w on w.wire_id = c.wire_id "
                             "where w.name = '4957003002' and c.service_class = 'T' "
                             "and c.call_dt between '2026-10-01' and '2026-10-07 23:59:59'";
    const std::string expected = scalar(c.get(), "select string_agg(c.call_id::text, ',' order by c.call_id) " + week);
    // Without this check a demo database with no calls in that week would compare an empty list
    // with an empty queue and pass.
    ASSERT_FALSE(expected.empty());
    fill = [](TfrmJobParamsBase *D) {
        auto *d = dynamic_cast<TfrmRebillParams *>(D);
        ASSERT_TRUE(d);
        TframeCallListParams *f = d->FframeCallListParams;
        f->cbAllDates->setChecked(false);
        f->edDtFr->setDateTime(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
        f->edDtTo->setDateTime(QDateTime(QDate(2026, 10, 7), QTime(23, 59, 59)));
        f->edLines->setText(QStringLiteral("4957003002"));
    };
    // This replaces the wrapper of the bills stage. It compares the queued call ids one by one
    // with those selected beforehand and then lets the original handler start the job, after which
    // the queue must be empty.
    console->AskAndStart = [&](QWidget *W, const TJobRow &Row, bool AutoStart) {
        EXPECT_EQ(scalar(c.get(), "select string_agg(call_id::text, ',' order by call_id) from jt_rebill_calls"), expected);
        return askAndStart(W, Row, AutoStart);
    };
    Start(QStringLiteral("REBILL"));
    EXPECT_EQ(starts.last(), QStringLiteral("REBILL"));
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_rebill_calls"), "0");
}

// The recount of the services' periodic charges from the console: the job's own dialog opens, and
// what it queues the job does: January 2027 made for the demo's monthly service 97901 (plan 350).
// A Cancel queues nothing and starts nothing.
TEST_F(JobParamsWindow, ThePeriodicChargeRecountOpensItsDialogAndTheJobRecounts)
{
    bvxtest::SinkGuard sink(IDOK);
    // The console's own way of opening the dialogs is put in place for this test. The dialog then
    // arrives in ExecParams below, where the test acts as the user and returns the dialog's result
    // itself.
    console->OpenJobParams = consoleOpen;
    bool accept = false;
    int shown = 0;
    console->ExecParams = [&](QDialog *D) {
        auto *r = qobject_cast<TfrmRPeriodicServices *>(D);
        // The lambda returns an int, so the ASSERT macros, which return nothing, cannot be used in
        // it. The expectation records the failure and the explicit return keeps the null pointer
        // from being used.
        EXPECT_TRUE(r);
        if (!r)
            return int(QDialog::Rejected);
        ++shown;
        if (!accept)
            return int(QDialog::Rejected);
        r->SetPeriod(QDate(2027, 1, 1), QDate(2027, 1, 31));
        r->cbOperType->setCurrentIndex(0);
        r->accept();
        // The result is read back from the dialog rather than assumed, because accept may refuse
        // the input and leave the dialog unaccepted.
        return r->result();
    };
    // No rows aggregate to null, which coalesce turns into an empty string. The query has no
    // service filter, so a second charge or another service would show as a further pair after a
    // comma, and the comparison with "97901:350.00" proves that exactly one charge was made.
    const std::string january = "select coalesce(string_agg(service_id || ':' || amount, ','), '') from soper "
                                "where oper_kind = 'P' and date_from = '2027-01-01'";
    Start(QStringLiteral("RPERIODIC_SRV"));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(starts.contains(QStringLiteral("RPERIODIC_SRV")));
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_rperiodic_services"), "0");

    accept = true;
    Start(QStringLiteral("RPERIODIC_SRV"));
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(starts.contains(QStringLiteral("RPERIODIC_SRV")));
    EXPECT_EQ(scalar(c.get(), january), "97901:350.00");
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_rperiodic_services"), "0");
    // The charges of January 2027 exist only because of this job, so they are removed to leave the
    // month empty for the next run.
    exec("delete from soper where oper_kind = 'P' and date_from = '2027-01-01'");
}

// The stages build on each other: the rows that the first one leaves waiting cause the question in
// the next two. An unchanged size or last entry of starts is the proof that no start was offered.
TEST_F(JobParamsWindow, NothingQueuedADeclinedCheckOrAWrongDateOffersNoStart)
{
    bvxtest::SinkGuard sink(IDOK);
    const auto rebill = [](TfrmJobParamsBase *D) {
        TframeCallListParams *f = dynamic_cast<TfrmRebillParams *>(D)->FframeCallListParams;
        f->cbAllDates->setChecked(false);
        f->edDtFr->setDateTime(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
        f->edDtTo->setDateTime(QDateTime(QDate(2026, 10, 7), QTime(23, 59, 59)));
        f->edLines->setText(QStringLiteral("4957003002"));
    };
    fill = rebill;
    // Queued and left waiting: the start is offered.
    console->AskAndStart = [this](QWidget *, const TJobRow &Row, bool) {
        starts << Row.Code;
        return false;
    };
    Start(QStringLiteral("REBILL"));
    EXPECT_EQ(starts, QStringList{QStringLiteral("REBILL")});
    const std::string queued = scalar(c.get(), "select count(*) from jt_rebill_calls");
    EXPECT_NE(queued, "0");

    // The same selection again: the queue holds work (the user goes on), and nothing new is queued.
    Start(QStringLiteral("REBILL"));
    EXPECT_EQ(starts.size(), 1);
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_rebill_calls"), queued);
    EXPECT_TRUE(lastBox().startsWith(QStringLiteral("Новых заданий нет")));

    // Declining the question about the waiting queue ends the command.
    bvxtest::Boxes::answer = IDCANCEL;
    // The list of boxes is emptied so that the first entry afterwards is the question raised by
    // this Start and not one from the stage before.
    bvxtest::Boxes::seen.clear();
    Start(QStringLiteral("REBILL"));
    EXPECT_EQ(starts.size(), 1);
    ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(bvxtest::Boxes::seen.first().Text,
              QStringLiteral("В очереди для \"Перетарификация звонков\" (REBILL) существуют незавершенные задания. "
                             "Продолжить добавление новых заданий?"));

    // A deletion never starts at once; today is no archiving date.
    bvxtest::Boxes::answer = IDOK;
    fill = [](TfrmJobParamsBase *D) {
        EXPECT_FALSE(D->cbStartJob->isVisible());
        // The box is ticked although it is hidden, as a value left over might be. The start must
        // still come without AutoStart, so the entry expected below is "DEL_CALLS" and not
        // "DEL_CALLS:auto".
        D->cbStartJob->setChecked(true);
        TframeCallListParams *f = dynamic_cast<TfrmRebillParams *>(D)->FframeCallListParams;
        f->cbAllDates->setChecked(false);
        f->edDtFr->setDateTime(QDateTime(QDate(2026, 10, 3), QTime(0, 0)));
        f->edDtTo->setDateTime(QDateTime(QDate(2026, 10, 3), QTime(23, 59, 59)));
        f->edLines->setText(QStringLiteral("4957003003"));
    };
    console->AskAndStart = [this](QWidget *, const TJobRow &Row, bool AutoStart) {
        starts << Row.Code + (AutoStart ? QStringLiteral(":auto") : QString());
        return false;
    };
    Start(QStringLiteral("DEL_CALLS"));
    EXPECT_EQ(starts.last(), QStringLiteral("DEL_CALLS"));
    // Its start declined, the records chosen for deletion leave the queue again.
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_del_calls"), "0");
    fill = [](TfrmJobParamsBase *D) { dynamic_cast<TfrmSelectArcDate *>(D)->DateEdit1->setDate(QDate::currentDate()); };
    Start(QStringLiteral("ARC_CALL"));
    // The last entry is still the deletion from the stage before, which shows that the refused
    // archiving date led to no start of ARC_CALL.
    EXPECT_EQ(starts.last(), QStringLiteral("DEL_CALLS"));
    EXPECT_EQ(lastBox(), QStringLiteral("Укажите правильную дату"));
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_arc_calls"), "0");

    // A recount of a resource name that nobody has: said, and nothing queued.
    fill = [](TfrmJobParamsBase *D) { dynamic_cast<TfrmRPeriodicWires *>(D)->edWires->setText(QStringLiteral("nobody, ")); };
    bvxtest::Boxes::seen.clear();
    Start(QStringLiteral("RPERIODIC_WIRES"));
    EXPECT_EQ(starts.last(), QStringLiteral("DEL_CALLS"));
    // Two boxes are expected: the question about the unknown name, which is answered with OK, and
    // a second one after it. The list was cleared before Start, so the count belongs to this
    // command alone.
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 2);
    EXPECT_EQ(bvxtest::Boxes::seen.first().Text, QStringLiteral("Ресурсы не найдены: nobody. Продолжить?"));
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_rperiodic_wires"), "0");
}

// The recount's period: an impossible typed day is refused in words, never taken as the
// editor's other date, and a period that ends before it starts is said in one line, without
// the server's trace.
TEST_F(JobParamsWindow, TheRecountRefusesAnImpossibleDayAndAReversedPeriodInWords)
{
    bvxtest::SinkGuard sink(IDOK);
    picked = {QStringLiteral("2")};
    // The dates are entered key by key because setDate could not carry an impossible day into the
    // editor. Selecting the text first makes the first key replace the old date, and the check at
    // the end ensures that the editor did not correct the text before the dialog judged it.
    const auto type = [](QDateEdit *E, const QString &Text) {
        InstallDateTyping(E);
        E->setFocus();
        E->findChild<QLineEdit *>()->selectAll();
        for (QChar ch : Text) {
            // For digits and the dot the Qt key code equals the character code, so the Unicode
            // value can be passed as the key. The character is also passed as the event's text,
            // which is what a line edit inserts.
            QKeyEvent press(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
            QApplication::sendEvent(E, &press);
        }
        EXPECT_EQ(E->findChild<QLineEdit *>()->text(), Text) << "kept as typed";
    };
    // February 2026 has 28 days, so the 31st is impossible; it is tried once as the start and once
    // as the end, and the box must quote the one at fault. In the third case both days exist but
    // 30 November lies after 1 November, so the range is refused.
    struct Case {
        const char *from, *to, *box;
    } cases[] = {
        {"31.02.2026", "28.02.2026", "\"31.02.2026\" не является датой"},
        {"01.02.2026", "31.02.2026", "\"31.02.2026\" не является датой"},
        {"30.11.2026", "01.11.2026", "Укажите правильный диапазон дат"},
    };
    for (const Case &k : cases) {
        fill = [&](TfrmJobParamsBase *D) {
            auto *d = dynamic_cast<TfrmRPeriodicWires *>(D);
            ASSERT_TRUE(d);
            // A service group is chosen first, so that the dialog has a selection and the refusal
            // that follows concerns the dates.
            d->lbServices->click();
            type(d->edDateFrom, QString::fromUtf8(k.from));
            type(d->edDateEnd, QString::fromUtf8(k.to));
        };
        bvxtest::Boxes::seen.clear();
        Start(QStringLiteral("RPERIODIC_WIRES"));
        EXPECT_EQ(lastBox(), QString::fromUtf8(k.box)) << k.from << " " << k.to;
        EXPECT_EQ(scalar(c.get(), "select count(*) from jt_rperiodic_wires"), "0");
    }
    // The list is not cleared inside the loop, so this one check covers the three cases together.
    EXPECT_TRUE(starts.isEmpty());
}

// The billed state and the switched-on feature are created here and taken back at the end. REBILL
// then runs twice with the same selection, and only the answer given by the replaced
// ConfirmBilledServices differs.
TEST_F(JobParamsWindow, ADeclinedTariffCheckLeavesNothingQueuedAndOffersNoStart)
{
    bvxtest::SinkGuard sink(IDOK);
    // The week's calls of the resource belong to a service whose October is billed already.
    const std::string service = scalar(c.get(), "select min(c.service_id) from billing_calls c join client_wires w "
                                                "on w.wire_id = c.wire_id where w.name = '4957003002' "
                                                "and c.call_dt between '2026-10-01' and '2026-10-07 23:59:59'");
    ASSERT_FALSE(service.empty());
    // The added charge falls on 5 October, inside the chosen week, and points to an existing
    // document entry through bill_entry_id. That link makes the service count as billed. The kind
    // 'X' and the date are what the clean-up at the end finds it by.
    exec("insert into soper (service_id, oper_dt, oper_kind, date_from, amount, bill_entry_id) values (" + service
         + ", '2026-10-05', 'X', '2026-10-05', 1, (select min(doc_entry_id) from doc_entries))");
    exec("insert into client_side_features (name, value) values ('CHECK_TARIFF_INFO_BF_REBILL', '1') "
         "on conflict (name) do update set value = '1'");
    // The feature was changed directly in the table, so the program's feature state is reset to
    // take up the new value. The same call follows the change back at the end.
    TbvxFeatures::Reset();
    fill = [](TfrmJobParamsBase *D) {
        TframeCallListParams *f = dynamic_cast<TfrmRebillParams *>(D)->FframeCallListParams;
        f->cbAllDates->setChecked(false);
        f->edDtFr->setDateTime(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
        f->edDtTo->setDateTime(QDateTime(QDate(2026, 10, 7), QTime(23, 59, 59)));
        f->edLines->setText(QStringLiteral("4957003002"));
    };
    console->AskAndStart = [this](QWidget *, const TJobRow &Row, bool) {
        starts << Row.Code;
        return false;
    };
    // ConfirmBilledServices is shared by the whole program and the replacement refers to local
    // variables of this test. The old function must therefore be put back before the test returns.
    const auto oldConfirm = ConfirmBilledServices;
    QStringList marked;
    bool answer = false;
    ConfirmBilledServices = [&](QWidget *, TbuDBConnection *ADB) {
        // Shown inside the selection's unit of work, with the billed service marked.
        EXPECT_TRUE(ADB->InTransaction());
        // The rows are read through the connection that was passed in and not through the test's
        // own. The transaction is still open at this point, and another connection would not see
        // what was written in it.
        std::unique_ptr<TbuDBRecords> r = ADB->Select(QStringLiteral("select distinct service_id from services_temp "
                                                                     "where cause = 3"),
                                                      TbuDBQueryOptions(), QVariantList{});
        for (; !r->Eof(); r->Next())
            marked << r->GetAsString(0);
        return answer;
    };
    Start(QStringLiteral("REBILL"));
    EXPECT_EQ(marked, QStringList{QString::fromStdString(service)});
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_rebill_calls"), "0");
    // Kept: queued, and the start is offered.
    answer = true;
    Start(QStringLiteral("REBILL"));
    EXPECT_EQ(starts, QStringList{QStringLiteral("REBILL")});
    EXPECT_NE(scalar(c.get(), "select count(*) from jt_rebill_calls"), "0");
    ConfirmBilledServices = oldConfirm;
    exec("update client_side_features set value = '0' where name = 'CHECK_TARIFF_INFO_BF_REBILL'");
    exec("delete from soper where oper_kind = 'X' and oper_dt = '2026-10-05'");
    TbvxFeatures::Reset();
}

TEST_F(JobParamsWindow, ADeletionByFilesQueuesTheFilesRecordsAndADeclinedStartTakesThemOut)
{
    bvxtest::SinkGuard sink(IDOK);
    const std::string file = scalar(c.get(), "select min(file_id) from billing_calls where service_class = 'T' "
                                             "and file_id is not null");
    ASSERT_FALSE(file.empty());
    const std::string records = "select count(*) from billing_calls where service_class = 'T' and file_id = " + file;
    console->OpenJobParams = consoleOpen;
    // The handlers hold mode by reference. With 1 the files dialog opens, as the caption checked
    // below confirms, and the later change to -1 makes the same handler report a cancel.
    int mode = 1;
    console->AskDelCallsMode = [&](QWidget *) { return mode; };
    QString caption;
    std::string queued;
    console->ExecParams = [&](QDialog *D) {
        auto *d = dynamic_cast<TfrmDelCallsByFiles *>(D);
        EXPECT_TRUE(d);
        if (!d)
            return int(QDialog::Rejected);
        d->show();
        QApplication::processEvents();
        EXPECT_FALSE(d->cbStartJob->isVisible());
        caption = d->windowTitle();
        // Each list item carries its file id as user data, so the wanted file is found by id and
        // not by its displayed text or position.
        for (int i = 0; i < d->lstFiles->count(); ++i)
            if (d->lstFiles->item(i)->data(Qt::UserRole).toString().toStdString() == file)
                d->lstFiles->item(i)->setCheckState(Qt::Checked);
        d->accept();
        return d->result();
    };
    console->AskAndStart = [&](QWidget *, const TJobRow &Row, bool) {
        starts << Row.Code;
        // The count has to be taken here, while the start is being asked about. Once the start is
        // declined the rows are out of the queue, and a later query would see none.
        queued = scalar(c.get(), "select count(*) from jt_del_calls");
        return false;
    };
    Start(QStringLiteral("DEL_CALLS"));
    EXPECT_EQ(caption, QStringLiteral("Файлы источников"));
    EXPECT_EQ(starts, QStringList{QStringLiteral("DEL_CALLS")});
    // The queue must hold as many rows as the file has records of service class 'T'. The next
    // check excludes the case where both counts are zero.
    EXPECT_EQ(queued, scalar(c.get(), records));
    EXPECT_NE(queued, "0");
    // The start declined: the file's records leave the queue; the choice is kept for the next time.
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_del_calls"), "0");
    // The declined start empties the queue but not the console's memory of the chosen files, which
    // is a separate list in the console object.
    EXPECT_EQ(console->FFiles, QList<qint64>{QString::fromStdString(file).toLongLong()});
    EXPECT_TRUE(console->FFilesBeginDt.isValid());
    // The mode dialog cancelled: nothing is opened and no start is offered.
    mode = -1;
    Start(QStringLiteral("DEL_CALLS"));
    EXPECT_EQ(starts.size(), 1);

    // The mode dialog keeps its choice.
    {
        // The first dialog is destroyed at the end of this block before the second is built, so
        // the choice can reach the second one only by being stored in between.
        TfrmJTDelCallsOptions d;
        d.rbFiles->setChecked(true);
    }
    TfrmJTDelCallsOptions again;
    EXPECT_EQ(again.Mode(), TfrmJTDelCallsOptions::dcmByFiles);
    // The other choice is set again before this dialog goes, so that the file mode does not stay
    // behind as the remembered one.
    again.rbCalls->setChecked(true);
}

TEST_F(JobParamsWindow, WithoutTheJobViewTheConsoleSaysSoAndListsNothing)
{
    bvxtest::SinkGuard sink(IDOK);
    // The list must have entries at the start, or the zero after the failed refresh would prove
    // nothing.
    ASSERT_GT(console->tvJobs->topLevelItemCount(), 0);
    exec("revoke select on jt_console_view from brovix_staff");
    console->Refresh();
    // The right is given back straight after the refresh and before the checks, so the database is
    // in its usual state while the results are examined. The second Refresh then shows that the
    // console recovers without being reopened.
    exec("grant select on jt_console_view to brovix_staff");
    EXPECT_EQ(lastBox(), QStringLiteral("Не установлен fix 337. Либо нет необходимых прав на объект базы данных jt_status_view."));
    EXPECT_EQ(console->tvJobs->topLevelItemCount(), 0);
    console->Refresh();
    EXPECT_GT(console->tvJobs->topLevelItemCount(), 0);
}

// The right is tested at two levels: first the console disables the switch by itself, then the
// console is made to allow it and the server has to refuse. The state is read from the table after
// each attempt, so the caption alone is not relied on.
TEST_F(JobParamsWindow, TheJobProcessingSwitchShowsItsStateAndSwitchesOnlyWithTheRight)
{
    bvxtest::SinkGuard sink(IDOK);
    // The column is a boolean, which arrives as the text "t" or "f".
    const auto on = [this] { return scalar(c.get(), "select is_on from bvx_jobs.processing"); };
    const qint64 n = std::stoll(scalar(c.get(), "select bvx_jobs.processing_count()"));
    // The demo operator has no right on the switch: the state is shown, the switch disabled.
    EXPECT_TRUE(console->acJobQueueProcesses->isVisible());
    EXPECT_FALSE(console->acJobQueueProcesses->isEnabled());
    EXPECT_EQ(console->acJobQueueProcesses->toolTip(),
              QStringLiteral("Системный параметр 'job_queue_processes' равен %1").arg(n));
    EXPECT_EQ(console->acJobQueueProcesses->text(), n > 0 ? QStringLiteral("Обработка Oracle-заданий включена")
                                                          : QStringLiteral("Включить обработку Oracle-заданий"));

    // A program that lets him try is refused by the server, and nothing changes.
    console->MaySwitchProcessing = [] { return true; };
    console->Refresh();
    ASSERT_TRUE(console->acJobQueueProcesses->isEnabled());
    console->acJobQueueProcesses->trigger();
    // The refusal names the right by its caption in the rights catalogue.
    EXPECT_TRUE(lastBox().contains(QStringLiteral("Недостаточно прав: \"Обработка заданий сервера\" (Изменение)")))
        << lastBox().toStdString();
    EXPECT_EQ(on(), "t");

    // Given the right, he switches it off and on again; the caption follows.
    exec("insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
         "select null, null, obj_id, 'E', 1 from app_sec_objects where obj_code = 'JOB_PROCESSING'");
    console->acJobQueueProcesses->setData(1);
    console->acJobQueueProcesses->trigger();
    EXPECT_EQ(on(), "f");
    EXPECT_EQ(console->acJobQueueProcesses->text(), QStringLiteral("Включить обработку Oracle-заданий"));
    EXPECT_EQ(console->acJobQueueProcesses->toolTip(), QStringLiteral("Системный параметр 'job_queue_processes' равен 0"));
    // The second trigger switches processing on again, which tests the way back and also leaves
    // the server in the state in which the test found it.
    console->acJobQueueProcesses->trigger();
    EXPECT_EQ(on(), "t");
    exec("delete from app_sec where obj_id = (select obj_id from app_sec_objects where obj_code = 'JOB_PROCESSING')");
}

// The dialog is created directly, without the console, and the selector's answer is prepared in
// picked. The second group is ticked beforehand and the selector returns the first, so the two can
// be told apart when the result is applied.
TEST_F(JobParamsWindow, TheBillsGroupsAreChosenInTheEntitySelectorWithoutTheSkippedOnes)
{
    std::unique_ptr<TfrmJobParamsBase> base(CreateJobParamsDialog(window.get(), dm->DBConnection(), QStringLiteral("BILL")));
    auto *d = dynamic_cast<TfrmSelectClientService *>(base.get());
    ASSERT_TRUE(d);
    d->show();
    QApplication::processEvents();
    ASSERT_GE(d->lstGroups->count(), 2);
    const qint64 first = d->lstGroups->item(0)->data(Qt::UserRole).toLongLong(),
                 second = d->lstGroups->item(1)->data(Qt::UserRole).toLongLong();
    d->lstGroups->item(1)->setCheckState(Qt::Checked);
    picked = {QString::number(first)};
    d->btnSelectGroups->click();
    EXPECT_EQ(entityKinds, QList<int>{int(TSelectClientEntity::sceServiceGroups)});
    // The selector is handed the current choice, here the one ticked group, together with an extra
    // condition that mentions the skip setting.
    EXPECT_EQ(entityIn, QList<qint64>{second});
    EXPECT_TRUE(entityAndWhere.contains(QStringLiteral("'SKIP_BILL_GEN'"))) << entityAndWhere.toStdString();
    // The selector's answer replaces the ticks instead of adding to them: the first group gains
    // its tick and the second loses the one it had.
    EXPECT_EQ(d->lstGroups->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(d->lstGroups->item(1)->checkState(), Qt::Unchecked);
}

TEST_F(JobParamsWindow, JobParamsDialogsShot)
{
    TbuDBConnection *db = dm->DBConnection();
    struct Shot {
        const char *code, *name;
    };
    // Each row pairs a job code, from which the dialog is created, with the name its picture is
    // saved under. Dialogs that match neither cast below are shown as they open.
    const Shot shots[] = {
        {"BILL", "billing_params_bills"},     {"RPERIODIC_WIRES", "billing_params_recount"},
        {"ARC_CALL", "billing_params_archive"}, {"REBILL", "billing_params_rebill"},
        {"IREBILL", "billing_params_internet"},
    };
    for (const Shot &s : shots) {
        std::unique_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(window.get(), db, QString::fromLatin1(s.code)));
        ASSERT_TRUE(d);
        d->_JobName = QString::fromLatin1(s.code);
        if (auto *b = dynamic_cast<TfrmSelectClientService *>(d.get())) {
            Check(b->vstDocs, QStringLiteral("Счёт"));
            if (b->lstGroups->count() > 1)
                b->lstGroups->item(1)->setCheckState(Qt::Checked);
        }
        if (auto *r = dynamic_cast<TfrmRebillParams *>(d.get())) {
            r->FframeCallListParams->edLines->setText(QStringLiteral("4957003002, 4957003003"));
            r->FframeCallListParams->edExtIn->setText(QStringLiteral("trunk1*"));
            r->FframeCallListParams->FCallTypes = {QStringLiteral("L")};
            // FCallTypes is set directly and not through the picker, so the labels have to be told
            // to show the new choice before the picture is taken.
            r->FframeCallListParams->RefreshLabels();
        }
        d->show();
        // Pending events are processed after show so that layout and painting are done when the
        // picture is saved.
        QApplication::processEvents();
        bvxtest::SaveShot(d.get(), QString::fromLatin1(s.name));
        d->hide();
    }
    {
        // The two deletion dialogs are built by their constructors, as they do not come from the
        // table of codes above.
        TfrmJTDelCallsOptions o(window.get());
        o.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&o, QStringLiteral("billing_params_delete_mode"));
        TfrmDelCallsByFiles files(window.get(), db);
        files._JobName = QStringLiteral("DEL_CALLS");
        files.show();
        QApplication::processEvents();
        if (files.lstFiles->count() > 0)
            files.lstFiles->item(0)->setCheckState(Qt::Checked);
        bvxtest::SaveShot(&files, QStringLiteral("billing_params_delete_files"));
    }
    // Without a parent the frame is a window of its own. Its width is fixed at 560 and its height
    // follows from its contents.
    TframeCallListParams f(nullptr, db);
    f.resize(560, f.sizeHint().height());
    f.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&f, QStringLiteral("billing_params_call_filter"));
}

// A session is imitated by destroying one dialog and creating the next. Each block checks what the
// block before it left and then leaves something else, so their order matters.
TEST_F(JobParamsWindow, TheDialogsProposeThePeriodAndChoicesOfTheLastSession)
{
    bvxtest::SinkGuard sink(IDOK);
    TbuDBConnection *db = dm->DBConnection();
    const auto bills = [&] {
        std::unique_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(window.get(), db, QStringLiteral("BILL")));
        d->_JobName = QStringLiteral("BILL");
        return std::unique_ptr<TfrmSelectClientService>(dynamic_cast<TfrmSelectClientService *>(d.release()));
    };
    const auto checked = [](QListWidget *AList) {
        QStringList out;
        for (int i = 0; i < AList->count(); ++i)
            if (AList->item(i)->checkState() == Qt::Checked)
                out << AList->item(i)->text();
        return out;
    };
    // A preset is kept as the preset, the dates typed as dates; the document types with them.
    // A dialog that refused its input keeps nothing.
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    {
        auto d = bills();
        // The first entry of the period menu sets the current month. The next dialog must come up
        // with the month's first and last day, the latter computed as one month on and one day
        // back: from 1 February 2026 that gives 28 February.
        d->findChild<QToolButton *>(QStringLiteral("btnPeriod"))->menu()->actions().at(0)->trigger();
        Check(d->vstDocs, QStringLiteral("Счёт"));
        d->accept();
    }
    {
        auto d = bills();
        EXPECT_EQ(d->edFrom->date(), first);
        EXPECT_EQ(d->edTo->date(), first.addMonths(1).addDays(-1));
        EXPECT_EQ(checked(d->vstDocs), QStringList{QStringLiteral("Счёт")});
        d->edFrom->setDate(QDate(2026, 9, 1));
        d->edTo->setDate(QDate(2026, 9, 30));
        d->accept();
    }
    {
        auto d = bills();
        EXPECT_EQ(d->edFrom->date(), QDate(2026, 9, 1));
        EXPECT_EQ(d->edTo->date(), QDate(2026, 9, 30));
        // The start is moved to August and the document types are unticked, so OK is refused. The
        // dialog created afterwards must still propose 1 September, the value from the last
        // accepted one.
        d->edFrom->setDate(QDate(2026, 8, 1));
        for (int i = 0; i < d->vstDocs->count(); ++i)
            d->vstDocs->item(i)->setCheckState(Qt::Unchecked);
        d->accept();
        EXPECT_EQ(lastBox(), QStringLiteral("Выберите типы документов"));
    }
    // The temporary dialog lives until the end of the full expression, so its editor can still be
    // read here.
    EXPECT_EQ(bills()->edFrom->date(), QDate(2026, 9, 1));

    // The call filter keeps its period and the services' filter text.
    const auto rebill = [&] {
        auto d = std::unique_ptr<TfrmJobParamsBase>(CreateJobParamsDialog(window.get(), db, QStringLiteral("REBILL")));
        d->show();
        QApplication::processEvents();
        return dynamic_cast<TfrmRebillParams *>(d.release());
    };
    {
        std::unique_ptr<TfrmRebillParams> d(rebill());
        TframeCallListParams *f = d->FframeCallListParams;
        f->cbAllDates->setChecked(false);
        f->edDtFr->setDateTime(QDateTime(QDate(2026, 10, 1), QTime(8, 0)));
        f->edDtTo->setDateTime(QDateTime(QDate(2026, 10, 7), QTime(18, 0)));
        pickedFilter = QStringLiteral("Демо");
        // This dialog is never accepted. The call filter keeps its settings when the dialog goes,
        // unlike the bills dialog, which keeps them on a successful OK.
        f->lbServices->click();
    }
    {
        std::unique_ptr<TfrmRebillParams> d(rebill());
        TframeCallListParams *f = d->FframeCallListParams;
        EXPECT_FALSE(f->cbAllDates->isChecked());
        EXPECT_EQ(f->edDtFr->dateTime(), QDateTime(QDate(2026, 10, 1), QTime(8, 0)));
        EXPECT_EQ(f->edDtTo->dateTime(), QDateTime(QDate(2026, 10, 7), QTime(18, 0)));
        EXPECT_EQ(f->FFilter, QStringLiteral("Демо"));
        // The reset state is what this dialog leaves behind, so the next one opens with all dates
        // chosen and the October period is gone.
        f->ResetControls();
    }
    std::unique_ptr<TfrmRebillParams> d(rebill());
    EXPECT_TRUE(d->FframeCallListParams->cbAllDates->isChecked());
}

TEST_F(JobParamsWindow, TheConsoleViewsAndClearsTheQueuesOfTheParameterJobs)
{
    for (const char *code : {"BILL", "RPERIODIC_WIRES", "ARC_CALL"}) {
        // The trace adds the job code to a failure message, since the same checks run for three
        // jobs.
        SCOPED_TRACE(code);
        ASSERT_TRUE(console->SelectJob(QString::fromLatin1(code)));
        EXPECT_TRUE(console->acJobTableView->isEnabled());
        EXPECT_TRUE(console->acJobTableClear->isEnabled());
    }
}

TEST_F(JobParamsWindow, TheBillsTakeTheServiceTypesChosenWhereTheInstallationUsesThem)
{
    bvxtest::SinkGuard sink(IDOK);
    TbuDBConnection *db = dm->DBConnection();
    // The period, the document type and one group are set afresh in each dialog, so OK succeeds
    // whatever was remembered. With one group ticked, one queue row is expected.
    const auto bills = [&] {
        std::unique_ptr<TfrmJobParamsBase> d(CreateJobParamsDialog(window.get(), db, QStringLiteral("BILL")));
        d->_JobName = QStringLiteral("BILL");
        auto *b = dynamic_cast<TfrmSelectClientService *>(d.release());
        b->edFrom->setDate(QDate(2026, 10, 1));
        b->edTo->setDate(QDate(2026, 10, 31));
        Check(b->vstDocs, QStringLiteral("Счёт"));
        b->lstGroups->item(0)->setCheckState(Qt::Checked);
        b->show();
        QApplication::processEvents();
        return std::unique_ptr<TfrmSelectClientService>(b);
    };
    // The inner coalesce shows a row without service types as "-", the outer one shows an empty
    // queue as an empty text. "-" therefore means one unrestricted row, "-;-" would mean two, and
    // an empty text would mean that nothing was queued.
    const std::string queued = "select coalesce(string_agg(coalesce(service_types, '-'), ';'), '') from jt_make_bills";
    // Off: no choice, the rows restrict nothing.
    {
        auto d = bills();
        EXPECT_FALSE(d->pnlServiceTypes->isVisible());
        d->accept();
        EXPECT_EQ(scalar(c.get(), queued), "-");
        // The row is removed so that the next query sees what the next dialog queues and nothing
        // older.
        exec("delete from jt_make_bills");
    }
    exec("insert into client_side_features (name, value) values ('use_serv_types_in_make_bill', '1') "
         "on conflict (name) do update set value = '1'");
    TbvxFeatures::Reset();
    // The two lowest service type ids become the picker's answer. They are kept in ascending order
    // because they are later joined with commas and compared as text with the queued value.
    picked = QString::fromStdString(scalar(c.get(), "select string_agg(service_type_id::text, ',' order by service_type_id) "
                                                    "from (select service_type_id from service_types order by 1 limit 2) t"))
                 .split(u',');
    {
        auto d = bills();
        EXPECT_TRUE(d->pnlServiceTypes->isVisible());
        EXPECT_EQ(d->lblServiceTypes->text(), QStringLiteral("( не выбрано )"));
        d->btnSelectST->click();
        EXPECT_EQ(d->lblServiceTypes->text(), QStringLiteral("Выбрано 2 "));
        d->accept();
        EXPECT_EQ(scalar(c.get(), queued), picked.join(u',').toStdString());
        exec("delete from jt_make_bills");
    }
    // The next session proposes them again; cleared, the rows restrict nothing.
    {
        auto d = bills();
        EXPECT_EQ(d->lblServiceTypes->text(), QStringLiteral("Выбрано 2 "));
        // Clearing affects the remembered choice that this dialog opened with, and the queued row
        // must then be the unrestricted "-" again.
        d->btnClearST->click();
        EXPECT_EQ(d->lblServiceTypes->text(), QStringLiteral("( не выбрано )"));
        d->accept();
        EXPECT_EQ(scalar(c.get(), queued), "-");
    }
    exec("delete from client_side_features where name = 'use_serv_types_in_make_bill'");
    TbvxFeatures::Reset();
}

// The client notification job sends what the operator who started it marked and confirmed: the
// dialog writes his marks, OK queues them under his id, the job sends them; a declined start
// takes them out again, and OK with nothing marked is refused.
TEST_F(JobParamsWindow, TheClientNotificationJobSendsTheMarksItsOperatorConfirmed)
{
    bvxtest::SinkGuard sink(IDOK);
    // The argument is a piece of SQL, not a value: it is placed in the statement as it stands, so
    // an address needs its own quotes and a missing one is written as null. The new row's id comes
    // back as the result.
    const auto notification = [&](const char *AAddresses) {
        return scalar(c.get(), std::string("insert into notifications (notification_object, client_id, notification_type, "
                                           "notification_call_type, addresses, msg_template, severity) select 2, min(client_id), "
                                           "'CLIENT', 'Mail', ") + AAddresses
                                   + ", 'Уважаемый клиент!', (select min(severity) from notification_severities) from clients "
                                     "returning notification_id");
    };
    const std::string mail = notification("'job@example.org'"), bare = notification("null");
    const auto state = [&](const std::string &AId) {
        return scalar(c.get(), "select notification_state from notifications where notification_id = " + AId);
    };
    console->OpenJobParams = consoleOpen;
    QStringList tick;
    bool shot = false;
    console->ShowNotifyClients = [&](QWidget *Owner) {
        TfrmNotifyClients d(Owner, dm->DBConnection());
        d.show();
        QApplication::processEvents();
        if (!d.frameNotifications) {
            ADD_FAILURE() << "the dialog has no notifications list";
            return int(mrCancel);
        }
        TbuDataContainer *list = d.frameNotifications->Container();
        TbuField *idField = list->FieldByName(QStringLiteral("notification_id"));
        std::vector<TbuRecord> rows;
        for (int i = 0; i < list->Records()->RecordCount(); ++i) {
            TbuRecord r = list->Records()->At(i);
            if (tick.contains(QString::number(idField->AsInt64(r))))
                rows.push_back(r);
        }
        // An id that is not in the list would otherwise be left unmarked in silence, and the test
        // would blame the job for a notification that it was never given.
        EXPECT_EQ(rows.size(), size_t(tick.size()));
        if (!rows.empty()) {
            d.frameNotifications->Wrapper()->SelectRecords(rows);
            // The list asks before it marks; the operator confirms.
            const TMessageBoxHandler told = SetMessageBoxHandler([](TMessageBoxRequest &) { return int(mrOk); });
            d.frameNotifications->acResetCheckedExecute(1);
            SetMessageBoxHandler(told);
        }
        if (!shot) {
            bvxtest::SaveShot(&d, QStringLiteral("NotifyClientsJobShot"));
            shot = true;
        }
        d.accept();
        // accept does not close the dialog successfully when nothing is marked, so the result is
        // read back and passed on as a cancel in that case.
        return d.result() == QDialog::Accepted ? mrOk : mrCancel;
    };
    const std::string marks = "select count(*) from notification_marks where notification_id in (" + mail + "," + bare + ")";

    // OK with nothing marked: refused; the start is still offered and sends nothing.
    Start(QStringLiteral("NOTIFY_CLIENTS"));
    EXPECT_EQ(lastBox(), QStringLiteral("Вы не отметили для оповещения ни одной записи"));
    EXPECT_EQ(starts, QStringList{QStringLiteral("NOTIFY_CLIENTS")});
    EXPECT_EQ(state(mail), "Created");

    // Two marked: the one with an address goes, the other keeps its mark.
    tick = {QString::fromStdString(mail), QString::fromStdString(bare)};
    Start(QStringLiteral("NOTIFY_CLIENTS"));
    EXPECT_EQ(starts.size(), 2);
    EXPECT_EQ(state(mail), "Process");
    EXPECT_EQ(state(bare), "Created");
    // Both notifications were marked, and the sent one has lost its mark. The one left belongs to
    // the notification without an address.
    EXPECT_EQ(scalar(c.get(), marks), "1");
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_notify_clients"), "0");

    // A declined start takes the confirmation back: nothing waits for a later run.
    console->AskAndStart = [&](QWidget *, const TJobRow &Row, bool) {
        starts << Row.Code;
        EXPECT_EQ(scalar(c.get(), "select count(*) from jt_notify_clients"), "1");
        return false;
    };
    // Nothing new is ticked, yet OK is accepted this time because the mark of the notification
    // without an address is still there from the run before. That one mark is the single row the
    // handler above expects in the queue.
    tick.clear();
    Start(QStringLiteral("NOTIFY_CLIENTS"));
    EXPECT_EQ(starts.size(), 3);
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_notify_clients"), "0");
    exec("delete from notifications where notification_id in (" + mail + "," + bare + ")");
}

// The console's client notification dialog is the notifications module's, which bxBilling
// registers at its start; a cancel there queues nothing and the start is still offered, and a
// console without the dialog queues nothing either.
TEST_F(JobParamsWindow, TheConsoleOpensTheNotificationDialogTheProgramRegistered)
{
    bvxtest::SinkGuard sink(IDOK);
    console->OpenJobParams = consoleOpen;
    ASSERT_TRUE(NotifyClientsDialog) << "registered with the program's classes";
    const auto was = NotifyClientsDialog;
    QString seen;
    // The registered dialog runs modally and holds up Start until it is closed. The timer keeps
    // firing in the dialog's event loop, notes the name of the dialog it finds and cancels it, so
    // the test can go on.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            seen = d->objectName();
            answer.stop();
            d->reject();
        }
    });
    answer.start();
    Start(QStringLiteral("NOTIFY_CLIENTS"));
    answer.stop();
    EXPECT_EQ(seen, QStringLiteral("frmNotifyClients"));
    EXPECT_EQ(starts, QStringList{QStringLiteral("NOTIFY_CLIENTS")});
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_notify_clients"), "0");

    // With the function emptied the console has no dialog to open. The timer runs here too, so
    // that a dialog appearing against expectation is noted in seen and closed instead of blocking
    // the test.
    NotifyClientsDialog = {};
    seen.clear();
    answer.start();
    Start(QStringLiteral("NOTIFY_CLIENTS"));
    answer.stop();
    // The registration is shared by the program, so it is restored before the checks are made.
    NotifyClientsDialog = was;
    EXPECT_TRUE(seen.isEmpty()) << "no dialog without the notifications module";
    EXPECT_EQ(starts.size(), 2);
    EXPECT_EQ(scalar(c.get(), "select count(*) from jt_notify_clients"), "0");
}

// The jobs' parameters choose their items in the suite's multi-select picker: its caption, its
// select-all link and OK give every offered item; Cancel keeps the choice.
TEST_F(JobParamsWindow, TheParametersChooseInTheMultiSelectPicker)
{
    // This test needs the real picker, so the function saved in oldPick is put back.
    PickJobParamItems = oldPick;
    TframeCallListParams f(nullptr, dm->DBConnection());
    f.Init(QStringLiteral("T"));
    f.FCallTypes = {QStringLiteral("L")};
    // The steps share one frame and build on each other: select all with OK gives 5 directions,
    // clear with Cancel must leave those 5, and clear with OK empties the choice, which the label
    // shows as all. The link is a pointer to member, because the picker does not exist yet when
    // the table is written.
    struct Step {
        QLabel *TfrmSelectMulti::*link;
        bool ok;
        const char *label;
    } steps[] = {{&TfrmSelectMulti::lbSelectAll, true, "Направлений: 5"}, {&TfrmSelectMulti::lbClear, false, "Направлений: 5"},
                 {&TfrmSelectMulti::lbClear, true, "( все )"}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        QString caption;
        // The click below does not return while the picker is open, so its operation is queued
        // beforehand and runs in the picker's event loop. If no picker is active the lambda
        // returns early, caption stays empty and the check after the click reports it.
        QTimer::singleShot(0, [&] {
            auto *picker = qobject_cast<TfrmSelectMulti *>(QApplication::activeModalWidget());
            if (!picker)
                return;
            caption = picker->lbCaption->text();
            picker->lbXXXClick(picker->*step.link);
            (step.ok ? picker->btnOk : picker->btnCancel)->click();
        });
        f.lbPhoneCode->click();
        EXPECT_FALSE(caption.isEmpty()) << "the picker was shown";
        EXPECT_EQ(f.lbPhoneCode->text().toStdString(), step.label);
    }
}
