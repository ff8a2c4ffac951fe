// The service type form over the test database with the program's own metadata: the panels of
// the accounting types, the time checks, the additional call types, a save, and a failing save
// that keeps the form open without leaving the rolled-back row behind.
#include "bills/reference_forms.h"
#include "references/reference_frame.h"
#include "bills/service_type_form.h"
#include "bills/bill_entry_type_tmp.h"

#include "base/global_config.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/xmb_reader.h"
#include "session/permissions.h"
#include "session/rules_source.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>
#include "ui/pickers.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The fixture builds the whole chain behind the form: a renewed database, a connection, containers
// loaded from the metadata resource, and a reference frame on service_types. Tests open the form
// through the frame's own new action, drive it from timers while its modal loop runs, and then
// check the rows through the same connection.
struct ServiceTypeForm : ::testing::Test
{
    QTemporaryDir home;
    // The containers work over this connection, so it is declared before db and outlives it.
    std::unique_ptr<TbvxOraConnection> conn;
    std::unique_ptr<TbuXMLDocument> doc;
    std::unique_ptr<TbuDatabase> db;
    // Not owned: the container is obtained from db and must not be used after db is reset.
    TbuDataContainer *c = nullptr;
    std::unique_ptr<QWidget> host;
    // Not owned: the frame is a child of host and is deleted with it.
    TframeReference *frame = nullptr;
    TbvxRulesSource rules;
    // The message dialogs' answers by the start of the question's text, taken in order; every
    // question is recorded. Unscripted, a question is answered No.
    QList<QPair<QString, int>> script;
    QStringList asked;
    TMessageBoxHandler oldHandler;

    // The references both suites of the file need.
    virtual void Seed()
    {
        auto admin = bvxtest::connectTestDb();
        bvxtest::exec(admin.get(), (R"(
insert into service_classes (service_class, name) values ('T', 'Телефония'), ('I', 'Интернет') on conflict do nothing;
insert into accounting_types (accounting_type, name) values ('T', 'Тарифы'), ('P', 'Периодические'), ('B', 'Блокировки')
  on conflict do nothing;
insert into value_types (value_type, name) values ('S', 'Секунды') on conflict do nothing;
insert into call_types (service_class, call_type, name) values ('T', 'L', 'Местные'), ('T', 'M', 'Междугородные'),
  ('T', 'I', 'Международные'), ('I', 'X', 'Трафик') on conflict do nothing;
)"));
    }

    void SetUp() override
    {
        // Each test adds service types and templates over the same seed: it begins from the
        // template and the seed.
        bvxtest::renewTestDatabase();
        // The call is virtual, so a derived suite's rows are inserted too, and this happens before
        // the containers are set up over the database.
        Seed();
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        conn = bvxtest::makeConn();
        QFile xmb(QStringLiteral(":/BROVIX_XMB"));
        ASSERT_TRUE(xmb.open(QIODevice::ReadOnly));
        doc = ReadXMBDocument(&xmb);
        db = std::make_unique<TbuDatabase>(conn.get());
        RegisterStdCalcFields(db.get());
        LoadSchemeDefinition(doc.get(), db.get(), true, false, QString());
        LoadPreloadedData(doc.get(), db.get(), QString());
        // The rules source holds a plain pointer to the containers, so it is filled before it is
        // made current and withdrawn in TearDown before db goes.
        rules.Database = db.get();
        SetRulesSource(&rules);
        TbvxPermissions::Reset();
        RegisterReferenceClasses();
        c = db->GetContainer(QStringLiteral("service_types"));
        c->SQLCheckUp(true, true);
        db->GetContainer(QStringLiteral("call_types"))->SQLCheckUp(true, true);
        // Every question is recorded first, then compared with the front of the script only. A
        // question that does not match leaves the script as it is and gets the default answer, so
        // a missing or misplaced question shows up later as a script that is not empty.
        oldHandler = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            asked << r.Text;
            if (!script.isEmpty() && r.Text.startsWith(script.front().first))
                return script.takeFirst().second;
            // Boxes without a No button, such as plain messages, are answered OK.
            return r.Buttons.Contains(bvx_mbNo) ? mrNo : mrOk;
        });
        host = std::make_unique<QWidget>();
        frame = new TframeReference(host.get());
        frame->SetContainer(c);
        frame->Init();
        frame->Open();
    }
    void TearDown() override
    {
        // The frame is finished while its container and connection still exist. The handler is
        // restored after the widgets are gone, and the rules source is cleared before the database
        // it points to.
        frame->Done();
        host.reset();
        SetMessageBoxHandler(oldHandler);
        SetRulesSource(nullptr);
        TbvxPermissions::Reset();
        db.reset();
        // Ends a transaction that a failed test may have left open.
        conn->Rollback();
        FreeGlobalConfig();
    }
    qint64 Count(const QString &where)
    {
        // The condition is pasted into the statement as it stands. The query runs on the
        // connection the containers use, so it would also count uncommitted rows; a count alone
        // does not prove a commit, which is why some tests check InTransaction as well.
        return conn->Select(QStringLiteral("select count(*) from service_types where ") + where, QVariantList{})
            .toLongLong();
    }
    // Runs the new action with each step on the open form, one after another: a step that presses
    // OK lets the form close (or stay open) before the next one runs. Cancel ends what is left open.
    using Step = std::function<void(TfrmServiceType *)>;
    // The new action blocks in the form's modal loop, so the steps have to run from timers inside
    // that loop. The call returns when the form has closed, which keeps the locals captured by
    // reference alive while the steps run.
    void WithNewForm(std::vector<Step> Steps)
    {
        int ran = 0;
        // Each step waits until the form has answered the one before: OK only sets the result,
        // which its modal loop acts on later, and a Cancel meanwhile would replace it.
        std::function<void(TfrmServiceType *, size_t, int)> run = [&](TfrmServiceType *f, size_t i, int tries) {
            // Visible with a result set means that OK or Cancel is still being handled. The check
            // is repeated every 10 ms up to 1500 times, about 15 seconds. A successful save ends
            // it by hiding the form, a refused one by setting the result back to mrNone, and then
            // the next step may run.
            if (f->isVisible() && f->ModalResult() != mrNone) {
                // The form is the timer's context object, so a pending call is dropped if the form
                // is destroyed. The index and the remaining tries are copied, since they are
                // parameters of a call that has returned by then.
                if (tries > 0)
                    QTimer::singleShot(10, f, [&run, f, i, tries] { run(f, i, tries - 1); });
                else
                    ADD_FAILURE() << "the form did not answer its OK or Cancel";
                return;
            }
            // After the last step a form that is still open is cancelled, otherwise the new action
            // would not return. A form that has already closed needs nothing more.
            if (i == Steps.size()) {
                if (f->isVisible())
                    f->btnCancel->click();
                return;
            }
            ++ran;
            Steps[i](f);
            // The next step is posted instead of called, so control goes back to the event loop
            // and the form can act on what this step did.
            QTimer::singleShot(20, f, [&run, f, i] { run(f, i + 1, 1500); });
        };
        // Posted before the action starts, because the action blocks. It fires inside the modal
        // loop and finds the form among the top-level widgets, as the action hands out no pointer
        // to it.
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TfrmServiceType *>(w); f && f->isVisible()) {
                    run(f, 0, 1500);
                    return;
                }
        });
        frame->acNewExecute(frame->acNew);
        // If no such form was found, no step ran and the counter is still 0; without this check
        // the expectations inside the steps would be skipped silently.
        EXPECT_GE(ran, 1) << "the form named by the metadata opened";
    }
    void WithNewForm(const Step &One) { WithNewForm(std::vector<Step>{One}); }
    static void Choose(QComboBox *Combo, const QString &Text)
    {
        const int i = Combo->findText(Text);
        // A fatal assertion leaves only this helper: the test is marked as failed, but the calling
        // step goes on with the old selection.
        ASSERT_GE(i, 0) << Text.toStdString();
        Combo->setCurrentIndex(i);
    }
    // Sets the class, the accounting type and the name, the fields the saving tests rely on. The
    // combo boxes are set by their visible text, so the texts must match the seeded names exactly.
    static void Fill(TfrmServiceType *f, const QString &name, const char *accType)
    {
        Choose(f->cbServiceClass, QStringLiteral("Телефония"));
        Choose(f->cbAccountingType, QString::fromUtf8(accType));
        f->edName->setText(name);
    }
};

TEST_F(ServiceTypeForm, TheAccountingTypeShowsItsPanels)
{
    struct Case
    {
        const char *accType;
        bool traffic, periodic, lockPlan;
    };
    const Case cases[] = {{"Тарифы", true, false, false}, {"Периодические", false, true, false},
                          {"Блокировки", false, false, true}};
    WithNewForm([&](TfrmServiceType *f) {
        Choose(f->cbServiceClass, QStringLiteral("Телефония"));
        // The types are switched within one open form, so each row also checks that the panels of
        // the row before are hidden again.
        for (const Case &row : cases) {
            SCOPED_TRACE(row.accType);
            Choose(f->cbAccountingType, QString::fromUtf8(row.accType));
            EXPECT_EQ(f->pnlTPFields->isVisible(), row.traffic);
            // Despite its name, pnlPeriod goes with the traffic types and not with the periodic
            // ones, which have pnlPeriodic.
            EXPECT_EQ(f->pnlPeriod->isVisible(), row.traffic);
            EXPECT_EQ(f->pnlPeriodic->isVisible(), row.periodic);
            EXPECT_EQ(f->pnlServiceLockPlan->isVisible(), row.lockPlan);
            EXPECT_TRUE(f->pnlMain->isVisible());
            EXPECT_TRUE(f->pnlOther->isVisible());
            EXPECT_EQ(f->minimumHeight(), f->height()) << "the dialog fits its panels";
        }
    });
}

TEST_F(ServiceTypeForm, TimesUpTo2400AreAcceptedOthersNamedInTheError)
{
    struct Case
    {
        const char *text;
        bool ok;
    };
    // Empty is allowed, otherwise four digits are needed: 930 has only three, 2360 has a minute of
    // 60, and 2401 is already past the last accepted value, 2400.
    const Case cases[] = {{"", true}, {"0000", true}, {"2400", true}, {"2359", true},
                          {"2401", false}, {"2360", false}, {"930", false}, {"2500", false}};
    WithNewForm([&](TfrmServiceType *f) {
        for (const Case &row : cases) {
            SCOPED_TRACE(row.text);
            f->edTimeStart->setText(QString::fromLatin1(row.text));
            try {
                // The check reports by throwing. Reaching the next line therefore means that the
                // text was accepted, and the name passed here must come back in the message.
                f->CheckTimeField(f->edTimeStart, QStringLiteral("Время начала действия"));
                EXPECT_TRUE(row.ok);
            } catch (const std::exception &e) {
                EXPECT_FALSE(row.ok);
                EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Ошибочный ввод в поле 'Время начала действия'"));
            }
        }
        f->edTimeEnd->clear();
        // Real key events are sent because setText does not hold back text that typing would
        // refuse. Of the seven keys the letters and the colon are dropped, which leaves 1230.
        QTest::keyClicks(f->edTimeEnd, QStringLiteral("1a2:3b0"));
        EXPECT_EQ(f->edTimeEnd->text(), QStringLiteral("1230")) << "only digits can be typed";
    });
}

TEST_F(ServiceTypeForm, ATrafficServiceTypeIsSavedWithItsCallTypes)
{
    // Boxes caught by this sink are gathered in Boxes::seen, apart from the questions, which go to
    // the fixture's handler and into asked.
    bvxtest::SinkGuard sink(IDOK);
    WithNewForm([&](TfrmServiceType *f) {
        Fill(f, QStringLiteral("Телефон тест"), "Тарифы");
        // The hook stands in for the picker: it fills the chosen list and returns true for an
        // accepted choice.
        f->OnChooseCallTypes = [](const QList<TbuRecord> &offered, QList<TbuRecord> &chosen) {
            EXPECT_EQ(offered.size(), 3) << "the class's call types only";
            chosen = offered;
            return true;
        };
        f->pnlCallTypeClick();
        EXPECT_EQ(f->pnlCallType->text(), QStringLiteral("< выбрано: 3 >"));
        f->edTimeStart->setText(QStringLiteral("0800"));
        f->edTimeEnd->setText(QStringLiteral("2400"));
        f->btnOk->click();
    });
    // The chosen call types are stored as their codes joined into one string, as I, L, M and not
    // in the seeding order L, M, I.
    EXPECT_EQ(Count(QStringLiteral("name = 'Телефон тест' and accounting_type = 'T' and call_types = 'ILM' "
                                   "and time_start = '0800' and time_end = '2400' and service_type_id >= 1000000")),
              1);

    // Another accounting type keeps no additional call types.
    WithNewForm([&](TfrmServiceType *f) {
        Fill(f, QStringLiteral("Абонплата тест"), "Тарифы");
        f->OnChooseCallTypes = [](const QList<TbuRecord> &offered, QList<TbuRecord> &chosen) {
            chosen = offered;
            return true;
        };
        f->pnlCallTypeClick();
        // The type is changed after the call types were chosen, so the form still holds a choice
        // when OK is pressed, and the saved column must be null all the same.
        Choose(f->cbAccountingType, QStringLiteral("Периодические"));
        f->btnOk->click();
    });
    EXPECT_EQ(Count(QStringLiteral("name = 'Абонплата тест' and accounting_type = 'P' and call_types is null")), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
    // Each new type was offered the document-entry templates, and nothing else was asked.
    EXPECT_EQ(asked, QStringList(2, QStringLiteral("Добавить эту услугу в Статьи документов по умолчанию?")));
}

// The call types are chosen in the suite's multi-select picker, with its select-all, invert and
// clear links.
TEST_F(ServiceTypeForm, TheCallTypesAreChosenInTheMultiSelectPicker)
{
    bvxtest::SinkGuard sink(IDOK);
    WithNewForm([&](TfrmServiceType *f) {
        Fill(f, QStringLiteral("Телефон пикер"), "Тарифы");
        // The link is a pointer to a label member, so one loop can press different links. The rows
        // build on each other, because each picker starts from the previous choice: all 3,
        // inverted to none, inverted back to 3, then cleared. With a picker that started empty,
        // the first invert would give 3.
        struct Step {
            QLabel *TfrmSelectMulti::*link;
            const char *shown;
        } steps[] = {{&TfrmSelectMulti::lbSelectAll, "< выбрано: 3 >"}, {&TfrmSelectMulti::lbInvert, "< не выбрано >"},
                     {&TfrmSelectMulti::lbInvert, "< выбрано: 3 >"}, {&TfrmSelectMulti::lbClear, "< не выбрано >"}};
        for (const Step &step : steps) {
            bool seen = false;
            // Queued before the click because the picker blocks in its own modal loop. The active
            // modal widget is then the picker and not the form beneath it.
            QTimer::singleShot(0, f, [&] {
                auto *picker = qobject_cast<TfrmSelectMulti *>(QApplication::activeModalWidget());
                ASSERT_NE(picker, nullptr);
                seen = true;
                EXPECT_EQ(picker->lbCaption->text(), QStringLiteral("Типы направлений"));
                picker->lbXXXClick(picker->*step.link);
                picker->btnOk->click();
            });
            f->pnlCallTypeClick();
            // Fails if the picker did not open, in which case the checks in the timer would not
            // have been made.
            EXPECT_TRUE(seen);
            EXPECT_EQ(f->pnlCallType->text().toStdString(), step.shown);
        }
    });
}

TEST_F(ServiceTypeForm, AFailingSaveKeepsTheFormOpenAndDropsThePost)
{
    // The trigger refuses only the code BAD, so the failure comes from the database after the form
    // has accepted its fields, and the corrected save later in the test can pass. Renewing the
    // database for the next test removes the trigger.
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
create function st_refuse() returns trigger language plpgsql as $$
begin
  if new.code = 'BAD' then raise exception 'код отклонён'; end if;
  return new;
end $$;
create trigger st_refuse before insert on service_types for each row execute function st_refuse();
)"));
    bvxtest::SinkGuard sink(IDOK);
    const int before = c->Records()->RecordCount();
    // Two steps are needed: the second runs only after the form has dealt with the refused save
    // and cleared its result.
    WithNewForm({[&](TfrmServiceType *f) {
                     Fill(f, QStringLiteral("Сбойный тип"), "Периодические");
                     f->edCode->setText(QStringLiteral("BAD"));
                     f->btnOk->click();
                 },
                 [&](TfrmServiceType *f) {
        EXPECT_TRUE(f->isVisible()) << "the form stays open";
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.startsWith(QStringLiteral("Ошибка при создании Типа услуги: ")))
            << bvxtest::Boxes::seen[0].Text.toStdString();
        // This is the record set in memory. The database rollback does not touch it, so the form
        // has to take the posted row out itself.
        EXPECT_EQ(c->Records()->RecordCount(), before) << "the rolled-back row is not kept";
        EXPECT_EQ(c->UserEditMode(), uemInsert) << "the insert is pending again";
        EXPECT_EQ(f->edName->text(), QStringLiteral("Сбойный тип")) << "with what was typed";
        // Corrected, the same form saves.
        f->edCode->setText(QStringLiteral("GOOD"));
        f->btnOk->click();
    }});
    EXPECT_EQ(Count(QStringLiteral("name = 'Сбойный тип'")), 1);
    // Two attempts leave exactly one more row in memory, which matches the single row in the
    // database.
    EXPECT_EQ(c->Records()->RecordCount(), before + 1);
    EXPECT_FALSE(conn->InTransaction()) << "nothing is left open for the next commit";
}

TEST_F(ServiceTypeForm, ServiceTypeFormShot)
{
    // OK is not pressed, so the runner cancels the form after the picture and no service type is
    // saved.
    WithNewForm([&](TfrmServiceType *f) {
        Fill(f, QStringLiteral("Междугородная связь"), "Тарифы");
        f->edCode->setText(QStringLiteral("MG"));
        f->edTimeStart->setText(QStringLiteral("0800"));
        f->edTimeEnd->setText(QStringLiteral("2000"));
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("service_type_form"));
    });
}

// The dialogue that puts a new service type into the default document-entry templates: the
// user's answers are scripted, the result is read from the database.
struct ServiceTypeEntries : ServiceTypeForm
{
    // Two document types and two entry types make the cases distinguishable: for bill 201, entry
    // type 302 is used and 301 is free. Both entry types already have a unit and an export code.
    void Seed() override
    {
        ServiceTypeForm::Seed();
        bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
insert into doc_types (doc_type_id, name) values (201, 'Счёт'), (202, 'Акт');
-- Templates are kept for the document types default payment plans issue.
insert into payment_plans (doc_type_id) values (201), (202);
insert into bill_entry_types (bill_entry_type_id, name, value_name, export_code)
  values (301, 'Связь', 'мин', 'SV'), (302, 'Интернет', 'Мб', 'INET');
-- Entry type 302 is already in the bill's default templates.
insert into doc_entry_groups (doc_entry_group_id, doc_type_id) values (100, 201);
insert into doc_entry_types (doc_entry_group_id, entry_type_id, entry_type_name) values (100, 302, 'Интернет');
)"));
    }
    qint64 Value(const QString &sql) { return conn->Select(sql, QVariantList{}).toLongLong(); }
    // The templates of the new service type: "doc type:entry type name:summing" in order.
    QStringList Templates(const QString &serviceName)
    {
        QStringList out;
        // The inner joins go from the detail row to its group, entry type and service type, so a
        // service type without templates gives an empty list. A row reads like "201:Связь:1", and
        // sorting on that text makes the order fixed.
        auto r = conn->Select(QStringLiteral(
            "select g.doc_type_id || ':' || b.name || ':' || d.use_value_sum from doc_entry_type_details d "
            "join doc_entry_groups g on g.doc_entry_group_id = d.doc_entry_group_id "
            "join bill_entry_types b on b.bill_entry_type_id = d.entry_type_id "
            "join service_types s on s.service_type_id = d.service_type_id "
            "where s.name = :1 order by 1"), TbuDBQueryOptions(), QVariantList{serviceName});
        for (; !r->Eof(); r->Next())
            out << r->GetAsString(0);
        return out;
    }
    // Returns the record with this id, or null if the set has none; the chooser hooks pass the
    // result on without checking it.
    static TbuRecord DocType(TbuRecordSet *Set, qint64 Id)
    {
        for (TbuRecord r : *Set)
            if (Set->FieldByName(QStringLiteral("doc_type_id"))->AsInt64(r) == Id)
                return r;
        return nullptr;
    }
    static TbuRecord EntryType(TbuRecordSet *Set, const QString &Name)
    {
        for (TbuRecord r : *Set)
            if (Set->FieldByName(QStringLiteral("name"))->GetAsString(r) == Name)
                return r;
        return nullptr;
    }
    static QStringList Names(TbuRecordSet *Set)
    {
        QStringList out;
        for (TbuRecord r : *Set)
            out << Set->FieldByName(QStringLiteral("name"))->GetAsString(r);
        // Sorted, so comparisons do not depend on the order in which the set holds its rows.
        out.sort();
        return out;
    }
};

// These are beginnings of the questions, matched by prefix in the script. They must be long enough
// to tell similar questions apart: the two about document types differ only in their last word.
const QString kAdd = QStringLiteral("Добавить эту услугу");
const QString kNewEntry = QStringLiteral("Создать новый тип статьи");
const QString kChooseDocsNew = QStringLiteral("Выбрать Типы документов, в которые войдет новый");
const QString kChooseDocsOld = QStringLiteral("Выбрать Типы документов, в которые войдет выбранный");
const QString kViewMode = QStringLiteral("Выбрать тип статьи счета:");
const QString kEditParams = QStringLiteral("Редактировать параметры типа услуги");
const QString kFillParams = QStringLiteral("Для указанного Типа статьи счета");

TEST_F(ServiceTypeEntries, TheAnswersDecideWhichTemplatesTheServiceTypeJoins)
{
    struct Case
    {
        const char *name;
        QList<QPair<QString, int>> answers;
        std::vector<qint64> docTypes;       // ticked in the document type chooser
        std::vector<const char *> choices;  // entry type chosen per document type ("" cancels)
        QStringList templates;
    };
    // A No to the first question ends the dialogue without templates. When a new entry type is
    // created, it takes the service type's name, and a No to choosing document types leaves only
    // the bill, 201. So the second row gives "201:Новая статья:1", while the third ticks both
    // types and gets one template in each.
    const Case cases[] = {
        {"Только тип", {{kAdd, mrNo}}, {}, {}, {}},
        {"Новая статья", {{kAdd, mrYes}, {kNewEntry, mrYes}, {kChooseDocsNew, mrNo}, {kEditParams, mrNo}}, {}, {},
         {QStringLiteral("201:Новая статья:1")}},
        {"Новая в двух", {{kAdd, mrYes}, {kNewEntry, mrYes}, {kChooseDocsNew, mrYes}, {kEditParams, mrNo}}, {201, 202},
         {}, {QStringLiteral("201:Новая в двух:1"), QStringLiteral("202:Новая в двух:1")}},
        {"Под связью", {{kAdd, mrYes}, {kNewEntry, mrNo}, {kViewMode, mrCancel}, {kChooseDocsOld, mrNo}, {kEditParams, mrNo}},
         {}, {"Связь"}, {QStringLiteral("201:Связь:1")}},
        // Chosen for the first document type, the choice cancelled for the second.
        {"Одна из двух", {{kAdd, mrYes}, {kNewEntry, mrNo}, {kViewMode, mrCancel}, {kChooseDocsOld, mrYes}, {kEditParams, mrNo}},
         {202, 201}, {"Связь", ""}, {QStringLiteral("202:Связь:1")}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        script = row.answers;
        asked.clear();
        // Counts the calls of the entry type chooser within one row. The checked at() throws if
        // the chooser is called more often than answers were prepared.
        size_t choice = 0;
        WithNewForm([&](TfrmServiceType *f) {
            Fill(f, QString::fromUtf8(row.name), "Периодические");
            f->OnChooseDocTypes = [&](TbuRecordSet *Set, std::vector<TbuRecord> &Ticked) {
                // The ticked order is kept and decides which answer goes where. In the last row
                // 202 comes first and gets Связь, then 201 gets the empty name, which cancels, so
                // only 202 has a template.
                for (qint64 id : row.docTypes)
                    Ticked.push_back(DocType(Set, id));
                return true;
            };
            f->OnChooseEntryType = [&](TbuRecordSet *Set, TbuRecord &Chosen) {
                const QString name = QString::fromUtf8(row.choices.at(choice++));
                Chosen = name.isEmpty() ? nullptr : EntryType(Set, name);
                return Chosen != nullptr;
            };
            f->btnOk->click();
        });
        // A leftover answer means that its question did not come, or did not come in its turn.
        EXPECT_TRUE(script.isEmpty()) << "unasked: " << (script.isEmpty() ? "" : script.front().first.toStdString());
        EXPECT_EQ(Count(QStringLiteral("name = '%1'").arg(QString::fromUtf8(row.name))), 1) << "the service type is saved";
        EXPECT_EQ(Templates(QString::fromUtf8(row.name)), row.templates);
        // The expected number is one even for the row with two templates, and zero when nothing
        // was joined.
        EXPECT_EQ(asked.filter(kEditParams).size(), row.templates.isEmpty() ? 0 : 1)
            << "the summing is asked once per run";
    }
    EXPECT_EQ(Value(QStringLiteral("select count(*) from bill_entry_types where name = 'Новая в двух'")), 1)
        << "one new entry type for both document types";
    EXPECT_FALSE(conn->InTransaction());
}

TEST_F(ServiceTypeEntries, TheViewModeOffersFreeUsedOrAllEntryTypes)
{
    struct Case
    {
        int button;
        QStringList offered;
    };
    // The three buttons are choices of a list: Yes offers the free entry types, No the used ones,
    // and Cancel all of them, so Cancel does not abort here. Интернет counts as used because the
    // seed put it into the templates of 201.
    const Case cases[] = {{mrYes, {QStringLiteral("Связь")}},
                          {mrNo, {QStringLiteral("Интернет")}},
                          {mrCancel, {QStringLiteral("Интернет"), QStringLiteral("Связь")}}};
    int n = 0;
    for (const Case &row : cases) {
        SCOPED_TRACE(row.button);
        // No answer about editing parameters is scripted, because the chooser below refuses and no
        // template comes about.
        script = {{kAdd, mrYes}, {kNewEntry, mrNo}, {kViewMode, row.button}, {kChooseDocsOld, mrNo}};
        asked.clear();
        QStringList offered;
        WithNewForm([&](TfrmServiceType *f) {
            // The service type is saved in each round, so the number keeps the names apart.
            Fill(f, QStringLiteral("Режим %1").arg(++n), "Периодические");
            f->OnChooseEntryType = [&](TbuRecordSet *Set, TbuRecord &) {
                offered = Names(Set);
                // Refusing the choice leaves the default templates unchanged, so the next round
                // starts from the same free and used entry types.
                return false;
            };
            f->btnOk->click();
        });
        EXPECT_EQ(offered, row.offered);
        EXPECT_EQ(asked.filter(kViewMode).size(), 1);
    }
}

TEST_F(ServiceTypeEntries, AnEntryTypeWithoutUnitOrExportCodeIsCompletedFromTheServiceType)
{
    // The path with every editor opened: only the choice of document types is declined, so the one
    // template goes to 201.
    script = {{kAdd, mrYes}, {kNewEntry, mrYes}, {kChooseDocsNew, mrNo}, {kEditParams, mrYes}, {kFillParams, mrYes}};
    QString detailCaption;
    QVariant proposedCode;
    WithNewForm([&](TfrmServiceType *f) {
        Fill(f, QStringLiteral("Хостинг"), "Периодические");
        Choose(f->cbValueType, QStringLiteral("Секунды"));
        f->edCode->setText(QStringLiteral("HOST"));
        f->OnEditTemplateDetail = [&](TbuDataContainer *Details, TbuRecord Detail, const QString &Caption) {
            detailCaption = Caption;
            // The value 5 differs from the 1 that untouched templates get, so the final check can
            // tell that the edited value was stored. This hook posts the detail itself.
            Details->FieldByName(QStringLiteral("use_value_sum"))->SetAsVariant(Detail, 5);
            Details->UserPost();
            return true;
        };
        f->OnEditEntryTypeParams = [&](TbuDataContainer *Params, TbuRecord Values) {
            // The proposal is read before it is overwritten below. HOST must have come from the
            // service type's code, and HOST-1 must be what is stored.
            proposedCode = Params->FieldByName(QStringLiteral("export_code"))->GetAsVariant(Values);
            EXPECT_EQ(Params->FieldByName(QStringLiteral("value_type"))->GetAsString(Values), QStringLiteral("S"));
            Params->FieldByName(QStringLiteral("export_code"))->SetAsVariant(Values, QStringLiteral("HOST-1"));
            return true;
        };
        f->btnOk->click();
    });
    EXPECT_TRUE(script.isEmpty()) << "unasked: " << (script.isEmpty() ? "" : script.front().first.toStdString());
    EXPECT_EQ(proposedCode.toString(), QStringLiteral("HOST")) << "the service type's code is proposed";
    // The caption joins the document type's and the service type's names with a single backslash.
    EXPECT_EQ(detailCaption, QStringLiteral("Параметры типа услуги для шаблона статьи документа: Счёт\\Хостинг"));
    EXPECT_EQ(Templates(QStringLiteral("Хостинг")), QStringList{QStringLiteral("201:Хостинг:5")})
        << "the summing the user chose";
    EXPECT_EQ(Value(QStringLiteral("select count(*) from bill_entry_types where name = 'Хостинг' "
                                   "and export_code = 'HOST-1' and value_type = 'S'")),
              1);
}

TEST_F(ServiceTypeEntries, AFailingTemplateKeepsTheServiceTypeAndSaysWhy)
{
    // The trigger refuses every insert into the templates. By then the service type has been
    // saved, so the test shows that its save and the template work succeed or fail separately.
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
create function det_refuse() returns trigger language plpgsql as $$
begin
  raise exception 'шаблоны закрыты';
end $$;
create trigger det_refuse before insert on doc_entry_types for each row execute function det_refuse();
)"));
    script = {{kAdd, mrYes}, {kNewEntry, mrYes}, {kChooseDocsNew, mrNo}, {kEditParams, mrNo}};
    WithNewForm([&](TfrmServiceType *f) {
        Fill(f, QStringLiteral("Без шаблона"), "Периодические");
        f->btnOk->click();
    });
    EXPECT_EQ(Count(QStringLiteral("name = 'Без шаблона'")), 1) << "the service type is kept";
    EXPECT_TRUE(Templates(QStringLiteral("Без шаблона")).isEmpty());
    EXPECT_EQ(Value(QStringLiteral("select count(*) from bill_entry_types where name = 'Без шаблона'")), 0)
        << "the new entry type went with the templates";
    ASSERT_FALSE(asked.isEmpty());
    // This error is shown through the message handler, so it is the last entry of asked and
    // carries the database's own text.
    EXPECT_TRUE(asked.last().startsWith(QStringLiteral("Ошибка при создании шаблона статьи документа: ")))
        << asked.last().toStdString();
    EXPECT_TRUE(asked.last().contains(QStringLiteral("шаблоны закрыты")));
    EXPECT_FALSE(conn->InTransaction());
}

TEST_F(ServiceTypeEntries, BillEntryTypeTmpShot)
{
    TbuDataContainer *params = db->GetContainer(QStringLiteral("_bill_entry_types_tmp"));
    // Brought up before the dialog is built, whose combo box has to show the name Секунды for the
    // stored code S.
    db->GetContainer(QStringLiteral("value_types"))->SQLCheckUp(true, true);
    TbuRecord r = params->UserInsert();
    params->FieldByName(QStringLiteral("value_type"))->SetAsVariant(r, QStringLiteral("S"));
    params->FieldByName(QStringLiteral("export_code"))->SetAsVariant(r, QStringLiteral("HOST"));
    // The dialog is a local object with host as its parent. It is destroyed at the end of the
    // test, before TearDown deletes host, so it is not deleted twice.
    TfrmBillEntryTypeTmp dialog(host.get(), params);
    // Queued before ShowModal, which blocks until the OK pressed at the end of this function.
    QTimer::singleShot(0, &dialog, [&] {
        QApplication::processEvents();
        EXPECT_EQ(dialog.cbValueType->currentText(), QStringLiteral("Секунды"));
        EXPECT_EQ(dialog.edExportCode->text(), QStringLiteral("HOST"));
        bvxtest::SaveShot(&dialog, QStringLiteral("bill_entry_type_tmp"));
        dialog.edExportCode->setText(QStringLiteral("HOST-2"));
        dialog.btnOk->click();
    });
    ASSERT_EQ(dialog.ShowModal(), mrOk);
    // Read through the dialog's record after OK, so it shows that the edited text reached the
    // container and not just the edit field.
    EXPECT_EQ(params->FieldByName(QStringLiteral("export_code"))->GetAsString(dialog.Record()), QStringLiteral("HOST-2"));
    EXPECT_EQ(Value(QStringLiteral("select count(*) from bill_entry_types where export_code = 'HOST-2'")), 0)
        << "posted in memory only";
}

} // namespace
