// The class-specific reference editors over the test database with the program's own metadata,
// opened as the references browser opens them. What was committed is read back through a second
// connection; a failing dependent write must leave nothing behind and keep the dialog open.
#include "references/building_editor.h"
#include "parameters/classifiers.h"
#include "parameters/change_info.h"
#include "parameters/custom_params.h"
#include "tariffs/call_type_form.h"
#include "references/doc_type_editor.h"
#include "tariffs/free_phone_form.h"
#include "notifications/notify_type_editor.h"
#include "clientcard/operator_editor.h"
#include "clientcard/all_clients.h"
#include "clientcard/ref_editors_choosers.h"
#include "packages/plan_ref_forms.h"
#include "resources/poll_script_editor.h"
#include "tariffs/prefix_rule_editor.h"
#include "references/ref_editors.h"
#include "references/reference_forms.h"
#include "references/reference_frame.h"
#include "references/wire_state_editor.h"

#include "base/global_config.h"
#include "containers/calc_fields.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/xmb_reader.h"
#include "session/permissions.h"
#include "session/rules_source.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/multi_select_list.h"
#include "ui/wrapper_edit_frame.h"

#include "message_boxes.h"
#include "next_modal.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QTreeWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

std::string Committed(const std::string &sql)
{
    return bvxtest::scalar(bvxtest::connectTestDb().get(), sql);
}

struct TRefEditorForms : ::testing::Test
{
    QTemporaryDir home;
    std::unique_ptr<TbvxOraConnection> conn;
    std::unique_ptr<TbuXMLDocument> doc;
    std::unique_ptr<TbuDatabase> db;
    std::unique_ptr<QWidget> host;
    TbvxRulesSource rules;
    TMessageBoxHandler oldHandler;

    static void Seed()
    {
        auto admin = bvxtest::connectTestDb();
        bvxtest::exec(admin.get(), (R"(
insert into service_classes (service_class, name) values ('T', 'Телефония'), ('K', 'Телевидение'), ('I', 'Интернет')
  on conflict do nothing;
insert into accounting_types (accounting_type, name) values ('P', 'Периодические') on conflict do nothing;
insert into value_types (value_type, name, short_name) values ('Q', 'Штуки', 'шт'), ('S', 'Секунды', 'сек')
  on conflict do nothing;
insert into call_types (service_class, call_type, name) values ('T', 'L', 'Местные'), ('T', 'M', 'Междугородные'),
  ('T', 'I', 'Международные'), ('I', 'X', 'Трафик') on conflict do nothing;
insert into service_types (service_type_id, name, accounting_type, service_class) values
  (71, 'ТВ базовый', 'P', 'K'), (72, 'Интернет 100', 'P', 'I'), (73, 'Телефон', 'P', 'T') on conflict do nothing;
insert into tv_channels (tv_channel_id, name) values (1, 'Первый'), (2, 'Второй'), (3, 'Культура'), (4, 'Новости');
insert into sources (source_id, name, service_class) values (61, 'АТС-1', 'T'), (62, 'BRAS', 'I') on conflict do nothing;
insert into ntfctn_hndlrs (ntfctn_hndlr_id, code, name) values (1, 'SMS', 'СМС'), (2, 'MAIL', 'Почта');
insert into bill_entry_types (bill_entry_type_id, name, value_name) values (901, 'Абонплата', 'мес');
)"));
    }

    void SetUp() override
    {
        // Each test edits the same seeded references: it begins from the template and the seed.
        bvxtest::renewTestDatabase();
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
        rules.Database = db.get();
        SetRulesSource(&rules);
        // The program's parameters and classifiers read the data module's database: here this one.
        SetParamsDatabase(db.get());
        TbvxPermissions::Reset();
        RegisterReferenceClasses();
        RegisterReferenceEditorClasses();
        // The editors that live with their subjects, as the program registers them.
        RegisterPlanRefForms();
        TbvxClassRegistry::Register<TfrmFreePhone>();
        TbvxClassRegistry::Register<TfrmPhonePrefixRules>();
        TbvxClassRegistry::Register<TfrmNtfctnTypes>();
        TbvxClassRegistry::Register<TfrmISGService>();
        RegisterCallTypeForms();
        RegisterPollScriptEditor();
        RegisterOperatorEditor();
        host = std::make_unique<QWidget>();
        // Questions of the dialogs go where the message boxes go.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        for (TframeReference *f : frames)
            f->Done();
        frames.clear();
        host.reset();
        SetParamsDatabase(nullptr);
        SetRulesSource(nullptr);
        TbvxPermissions::Reset();
        db.reset();
        conn->Rollback();
        FreeGlobalConfig();
    }

    // The scheme read again, as a program started now reads it (after a change of the tables).
    void ReloadScheme()
    {
        for (TframeReference *f : frames)
            f->Done();
        frames.clear();
        SetRulesSource(nullptr);
        db = std::make_unique<TbuDatabase>(conn.get());
        RegisterStdCalcFields(db.get());
        LoadSchemeDefinition(doc.get(), db.get(), true, false, QString());
        LoadPreloadedData(doc.get(), db.get(), QString());
        rules.Database = db.get();
        SetRulesSource(&rules);
        TbvxPermissions::Reset();
    }

    std::vector<TframeReference *> frames;
    // The reference frame of a container, as the browser shows it.
    TframeReference *Frame(const char *Container)
    {
        TbuDataContainer *c = db->GetContainer(QString::fromLatin1(Container));
        c->SQLCheckUp(true, true);
        auto *frame = new TframeReference(host.get());
        frame->SetContainer(c);
        frame->Init();
        frame->Open();
        frames.push_back(frame);
        return frame;
    }
    TbuRecord Find(TbuDataContainer *C, const char *Field, const QVariant &Value)
    {
        TbuRecord r = nullptr;
        C->SQLCheckUp(true, true);
        C->Locate(C->FieldByName(QString::fromLatin1(Field)), Value, r);
        return r;
    }

    // Runs the steps on the editor of class F that the action opens, each after the previous
    // one had its effect; Cancel ends what is left open. False when no such editor opened.
    template <class F>
    bool WithEditor(const std::function<void()> &Open, std::vector<std::function<void(F *)>> Steps)
    {
        int ran = 0;
        // Each step waits until the editor has answered the one before: OK only sets the result,
        // which its modal loop acts on later, and a Cancel meanwhile would replace it.
        std::function<void(F *, size_t, int)> run = [&](F *f, size_t i, int tries) {
            if (f->isVisible() && f->ModalResult() != mrNone) {
                if (tries > 0)
                    QTimer::singleShot(10, f, [&run, f, i, tries] { run(f, i, tries - 1); });
                else
                    ADD_FAILURE() << "the editor did not answer its OK or Cancel";
                return;
            }
            if (i == Steps.size()) {
                if (f->isVisible())
                    f->btnCancel->click();
                return;
            }
            ++ran;
            Steps[i](f);
            QTimer::singleShot(20, f, [&run, f, i] { run(f, i + 1, 1500); });
        };
        // The editor may take long to appear on a loaded machine; the search ends with this call.
        auto alive = std::make_shared<bool>(true);
        std::function<void(int)> find = [&, alive](int tries) {
            if (!*alive)
                return;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<F *>(w); f && f->isVisible() && f->IsModal()) {
                    run(f, 0, 1500);
                    return;
                }
            if (tries > 0)
                QTimer::singleShot(10, [&find, tries, alive] {
                    if (*alive)
                        find(tries - 1);
                });
        };
        QTimer::singleShot(0, [&find, alive] {
            if (*alive)
                find(1500);
        });
        Open();
        *alive = false;
        return ran > 0;
    }
    template <class F>
    bool WithEditor(const std::function<void()> &Open, const std::function<void(F *)> &One)
    {
        return WithEditor<F>(Open, std::vector<std::function<void(F *)>>{One});
    }
    static void Choose(QComboBox *Combo, const QString &Text)
    {
        const int i = Combo->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        Combo->setCurrentIndex(i);
    }
    static void NewChannel(TframeWrapperEdit *Frame, qint64 ChannelId)
    {
        auto *buffer = static_cast<TswContainerBuffer *>(Frame->Container());
        TbuRecord r = buffer->UserInsert();
        buffer->FieldByName(u"tv_channel_id")->SetAsInt64(r, ChannelId);
        buffer->UserPost();
    }
};

// ---- the shared lifecycle, on the TV package form ----

TEST_F(TRefEditorForms, TVPackSavesWithItsChannelsAndCancelLeavesNothing)
{
    bvxtest::SinkGuard sink(IDCANCEL); // no service type for now
    TframeReference *frame = Frame("tv_packs");
    ASSERT_TRUE(WithEditor<TfrmTVPack>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmTVPack *f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("ТВ пакет (создать)"));
        EXPECT_EQ(f->PageControl->tabText(1), QStringLiteral("Состав ТВ пакета"));
        f->edName->setText(QStringLiteral("Базовый"));
        f->edCode->setText(QStringLiteral("BASE"));
        NewChannel(f->PackChannelsFrame(), 1);
        NewChannel(f->PackChannelsFrame(), 2);
        NewChannel(f->PackChannelsFrame(), 3);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select count(*) from tv_packs where name = 'Базовый' and code = 'BASE' and service_type_id is null"), "1");
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls c join tv_packs p using (tv_pack_id) where p.name = 'Базовый'"), "3");
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1) << "the service type question was asked";

    // Edit: one channel deleted, then cancelled: the database keeps all three.
    TbuDataContainer *c = frame->Container();
    frame->SetCurrentRecord(Find(c, "name", QStringLiteral("Базовый")));
    ASSERT_TRUE(WithEditor<TfrmTVPack>([&] { frame->acEditExecute(); }, [&](TfrmTVPack *f) {
        TswContainerBuffer *b = f->PackChannelsBuffer();
        ASSERT_EQ(b->Records()->RecordCount(), 3) << "the package's channels are loaded";
        b->UserDelete(b->Records()->At(0));
        f->edName->setText(QStringLiteral("Базовый изменён"));
        f->btnCancel->click();
    }));
    EXPECT_EQ(c->UserEditMode(), uemNone);
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls c join tv_packs p using (tv_pack_id) where p.name = 'Базовый'"), "3");

    // The same with OK removes the row.
    frame->SetCurrentRecord(Find(c, "name", QStringLiteral("Базовый")));
    ASSERT_TRUE(WithEditor<TfrmTVPack>([&] { frame->acEditExecute(); }, [&](TfrmTVPack *f) {
        TswContainerBuffer *b = f->PackChannelsBuffer();
        b->UserDelete(b->Records()->At(0));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls c join tv_packs p using (tv_pack_id) where p.name = 'Базовый'"), "2");
}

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
                                            EXPECT_EQ(c->UserEditMode(), uemInsert);
                                            EXPECT_EQ(f->edName->text(), QStringLiteral("Новостной"));
                                            EXPECT_EQ(f->PackChannelsBuffer()->Records()->RecordCount(), 2);
                                            // Without the refused channel the same dialog saves.
                                            TswContainerBuffer *b = f->PackChannelsBuffer();
                                            for (TbuRecord r : *b->Records())
                                                if (b->FieldByName(u"tv_channel_id")->GetAsInt64(r) == 4) {
                                                    b->UserDelete(r);
                                                    break;
                                                }
                                            f->btnOk->click();
                                        },
                                        [&](TfrmTVPack *f) { EXPECT_FALSE(f->isVisible()); }}));
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls c join tv_packs p using (tv_pack_id) where p.name = 'Новостной'"), "1");
    EXPECT_FALSE(conn->InTransaction()) << "nothing is left open for the next commit";
}

TEST_F(TRefEditorForms, TVPackCopyGetsTheCopyNameAndNewChannelRows)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into tv_packs (tv_pack_id, name, service_type_id) values (501, 'Семейный', 71);"
                  "insert into tv_pack_chnls (tv_pack_id, tv_channel_id) values (501, 1), (501, 2), (501, 3);");
    TframeReference *frame = Frame("tv_packs");
    frame->SetCurrentRecord(Find(frame->Container(), "tv_pack_id", 501));
    ASSERT_TRUE(WithEditor<TfrmTVPack>([&] { frame->acNewExecute(frame->acNewAsCopy); }, [&](TfrmTVPack *f) {
        EXPECT_EQ(f->edName->text(), QStringLiteral("Семейный (копия)"));
        EXPECT_EQ(f->PackChannelsBuffer()->Records()->RecordCount(), 3);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls c join tv_packs p using (tv_pack_id) where p.name = 'Семейный (копия)'"), "3");
    EXPECT_EQ(Committed("select count(*) from tv_pack_chnls where tv_pack_id = 501"), "3") << "the source keeps its own";
}

// ---- groups of tariff packages and the moves between them ----

TEST_F(TRefEditorForms, TariffPackageGroupOffersNoParentFromItsOwnBranch)
{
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
        Choose(f->edParentGroup, QStringLiteral("Бизнес"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select parent_tpg_id from tariff_package_groups where tariff_package_group_id = 802"), "804");
}

TEST_F(TRefEditorForms, TariffPackageGroupRouteJoinsTwoGroups)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into tariff_package_groups (tariff_package_group_id, name) values (811, 'Старт'), (812, 'Макси');");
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
    EXPECT_EQ(Committed("select tpg_id_from || '>' || tpg_id_to || ' ' || bvx_fmt.tar_pack_gr_path(tpg_id_to) "
                        "from tariff_package_groups_route"),
              "811>812 Макси");
}

// ---- subscription types ----

TEST_F(TRefEditorForms, AbonementTypeClassNarrowsTheServiceTypesOffered)
{
    TframeReference *frame = Frame("abonement_types");
    ASSERT_TRUE(WithEditor<TfrmAbonementType>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmAbonementType *f) {
        auto items = [](QComboBox *c) {
            QStringList l;
            for (int i = 0; i < c->count(); ++i)
                if (!c->itemText(i).isEmpty())
                    l << c->itemText(i);
            return l;
        };
        Choose(f->cmbServiceClassName, QStringLiteral("Интернет"));
        EXPECT_EQ(items(f->edServiceTypeName), QStringList{QStringLiteral("Интернет 100")});
        Choose(f->cmbServiceClassName, QStringLiteral("Телевидение"));
        EXPECT_EQ(items(f->edServiceTypeName), QStringList{QStringLiteral("ТВ базовый")});
        Choose(f->edServiceTypeName, QStringLiteral("ТВ базовый"));
        f->edName->setText(QStringLiteral("Годовой"));
        f->btnOk->click();
    }));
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
                                               EXPECT_EQ(f->Notebook1->currentWidget()->objectName(), QStringLiteral("Query"));
                                               EXPECT_EQ(f->lbxSrvGroup->item(0)->text(), QStringLiteral("( нет )"));
                                               Choose(f->cbCallType, QStringLiteral("Местные"));
                                               f->chbIsExactSearch->setChecked(true);
                                               f->btnOk->click();
                                           },
                                           [&](TfrmFreePhone *f) {
                                               ASSERT_TRUE(f->isVisible()) << "an empty list keeps the dialog open";
                                               ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
                                               EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Укажите телефонные номера"));
                                               f->mmNames->setPlainText(QStringLiteral("8800100 \n   \n8800200"));
                                               f->btnOk->click();
                                           },
                                           [&](TfrmFreePhone *f) { EXPECT_FALSE(f->isVisible()); }}));
    EXPECT_EQ(Committed("select string_agg(phone_mask || ':' || call_type || ':' || is_exact_search, ',' order by phone_mask) "
                        "from free_phones"),
              "8800100:L:1,8800200:L:1");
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

TEST_F(TRefEditorForms, FreePhoneNamesAMissingServiceGroup)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "alter table free_phones drop constraint free_phones_service_group_id_fkey;"
                  "insert into free_phones (call_type, phone_mask, service_group_id) values ('L', '555', 987654);");
    TframeReference *frame = Frame("free_phones");
    frame->SetCurrentRecord(Find(frame->Container(), "phone_mask", QStringLiteral("555")));
    ASSERT_TRUE(WithEditor<TfrmFreePhone>([&] { frame->acEditExecute(); }, [&](TfrmFreePhone *f) {
        ASSERT_EQ(f->lbxSrvGroup->count(), 1);
        EXPECT_EQ(f->lbxSrvGroup->item(0)->text(), QStringLiteral("! Группа #987654 не найдена"));
        f->btDeleteSrvGroup->click();
        EXPECT_EQ(f->lbxSrvGroup->item(0)->text(), QStringLiteral("( нет )"));
    }));
}

// ---- phone prefix rules ----

TEST(TfrmPhonePrefixRulesCaption, CountsTakeTheirDeclension)
{
    struct Case
    {
        int count;
        const char *text;
    };
    const Case cases[] = {{2, "( 2 записи )"}, {3, "( 3 записи )"}, {5, "( 5 записей )"},
                          {11, "( 11 записей )"}, {21, "( 21 запись )"}, {22, "( 22 записи )"}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(TfrmPhonePrefixRules::FixedCallTypesCaption(std::vector<QString>(row.count, QStringLiteral("x"))),
                  QString::fromUtf8(row.text));
    }
    EXPECT_EQ(TfrmPhonePrefixRules::FixedCallTypesCaption({}), QStringLiteral("( нет )"));
    EXPECT_EQ(TfrmPhonePrefixRules::FixedCallTypesCaption({QStringLiteral("Местные")}), QStringLiteral("Местные"));
}

TEST_F(TRefEditorForms, PrefixRuleKeepsCallTypesInTheirOrderAndDropsUnknownCodes)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into phone_prefix_rules (phone_prefix_rule_id, name, fixed_call_types) values (1, 'Мобильные', 'MZL');");
    TframeReference *frame = Frame("phone_prefix_rules");
    frame->SetCurrentRecord(Find(frame->Container(), "phone_prefix_rule_id", 1));
    ASSERT_TRUE(WithEditor<TfrmPhonePrefixRules>([&] { frame->acEditExecute(); }, [&](TfrmPhonePrefixRules *f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Правила обработки телефонных префиксов"));
        EXPECT_EQ(f->btnFixedCallTypes->text(), QStringLiteral("( 2 записи )")) << "Z names no call type";
        EXPECT_EQ(f->FixedCallTypesCodes(), QStringLiteral("ML"));
        // Only telephony: the call type list and the sources.
        EXPECT_EQ(f->CallTypes()->RecordCount(), 3);
        EXPECT_EQ(f->cbxSource->findText(QStringLiteral("BRAS")), -1);
        EXPECT_GE(f->cbxSource->findText(QStringLiteral("АТС-1")), 0);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select fixed_call_types from phone_prefix_rules where phone_prefix_rule_id = 1"), "ML");

    frame->SetCurrentRecord(Find(frame->Container(), "phone_prefix_rule_id", 1));
    ASSERT_TRUE(WithEditor<TfrmPhonePrefixRules>([&] { frame->acEditExecute(); }, [&](TfrmPhonePrefixRules *f) {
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
    TframeReference *frame = Frame("ntfctn_types");
    ASSERT_TRUE(WithEditor<TfrmNtfctnTypes>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmNtfctnTypes *f) {
        EXPECT_FALSE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsHandlers)));
        EXPECT_TRUE(f->chbIsSubRequired->isChecked()) << "the user default";
        f->edCode->setText(QStringLiteral("PAY"));
        f->edName->setText(QStringLiteral("Платёж"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select count(*) from ntfctn_types where code = 'PAY' and display_position = 1"), "1");

    frame->SetCurrentRecord(Find(frame->Container(), "code", QStringLiteral("PAY")));
    ASSERT_TRUE(WithEditor<TfrmNtfctnTypes>([&] { frame->acEditExecute(); }, [&](TfrmNtfctnTypes *f) {
        ASSERT_TRUE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsHandlers)));
        EXPECT_FALSE(f->edCode->isEnabled() && !f->edCode->isReadOnly()) << "the code is fixed once the type exists";
        TframeWrapperEdit *h = f->HandlersFrame();
        ASSERT_TRUE(h);
        EXPECT_FALSE(h->Container()->FieldByName(u"ntfctn_type_code")->Visible());
        // A new handler row gets the type's id without the user choosing it.
        TbuDataContainer *rows = h->Container();
        TbuRecord r = rows->UserInsert();
        if (h->OnCreateNewRecord)
            h->OnCreateNewRecord(h, r);
        rows->FieldByName(u"ntfctn_hndlr_id")->SetAsInt64(r, 1);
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
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
insert into isg_services (isg_service_id, name, passwd) values (301, 'Турбо', 's3cret');
insert into isg_service_dets (isg_service_id, rad_reply, begin_dt, seq) values
  (301, 'a', '2026-01-01', 1), (301, 'b', '2026-01-01', 5), (301, 'c', '2026-01-01', 2);
)"));
    TframeReference *frame = Frame("isg_services");
    TbuDataContainer *c = frame->Container();
    const char *expected[] = {"Турбо (копия)", "Турбо (копия 2)", "Турбо (копия 3)"};
    QString source = QStringLiteral("Турбо");
    for (const char *name : expected) {
        SCOPED_TRACE(name);
        frame->SetCurrentRecord(Find(c, "name", source));
        ASSERT_TRUE(WithEditor<TfrmISGService>([&] { frame->acNewExecute(frame->acNewAsCopy); }, [&](TfrmISGService *f) {
            EXPECT_EQ(f->edName->text(), QString::fromUtf8(name));
            EXPECT_EQ(f->edPass->echoMode(), QLineEdit::Password);
            EXPECT_EQ(f->AttributesBuffer()->Records()->RecordCount(), 3);
            f->btnOk->click();
        }));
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
        f->NewAttributeRow(r);
        EXPECT_EQ(b->FieldByName(u"seq")->GetAsInt64(r), 6);
        EXPECT_EQ(b->FieldByName(u"begin_dt")->GetAsVariant(r).toDateTime().date(), QDate::currentDate());
        b->UserCancel();
    }));
}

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
                                                addRow(f, "ok");
                                                addRow(f, "bad");
                                                f->btnOk->click();
                                            },
                                            [&](TfrmISGService *f) {
                                                EXPECT_TRUE(f->isVisible());
                                                ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
                                                EXPECT_FALSE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("pw")))
                                                    << "the password is not shown";
                                                EXPECT_EQ(Committed("select count(*) from isg_services where name = 'Гость'"), "0");
                                                f->btnCancel->click();
                                            }}));
    EXPECT_EQ(Committed("select count(*) from isg_service_dets"), "0");
    EXPECT_EQ(frame->Container()->UserEditMode(), uemNone);
}

TEST_F(TRefEditorForms, ISGPasswordIsNeverReadAndOnlyATypedOneIsWritten)
{
    bvxtest::exec(bvxtest::connectTestDb().get(), R"(
insert into isg_services (isg_service_id, name, passwd) values (311, 'Днём', 'day-secret');
)");
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("isg_services");
    TbuDataContainer *c = frame->Container();
    for (TbuRecord r : *c->Records())
        EXPECT_TRUE(c->FieldByName(u"passwd")->IsNull(r)) << "no password reaches the program";
    const auto Stored = [&](const char *name) {
        return Committed("select passwd from isg_services where name = '" + std::string(name) + "'");
    };

    // An edit with the box left empty keeps the password; a typed one replaces it.
    frame->SetCurrentRecord(Find(c, "isg_service_id", 311));
    ASSERT_TRUE(WithEditor<TfrmISGService>([&] { frame->acEditExecute(); }, [&](TfrmISGService *f) {
        EXPECT_TRUE(f->edPass->text().isEmpty());
        f->edName->setText(QStringLiteral("Днём+"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Stored("Днём+"), "day-secret");
    frame->SetCurrentRecord(Find(c, "isg_service_id", 311));
    ASSERT_TRUE(WithEditor<TfrmISGService>([&] { frame->acEditExecute(); }, [&](TfrmISGService *f) {
        f->edPass->setText(QStringLiteral("day-2"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Stored("Днём+"), "day-2");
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
                                                EXPECT_EQ(bvxtest::Boxes::seen.back().Text, QStringLiteral("Укажите \"Пароль\""));
                                                f->edPass->setText(QStringLiteral("new-secret"));
                                                f->btnOk->click();
                                            }}));
    EXPECT_EQ(Stored("Без пароля"), "new-secret");
    frame->SetCurrentRecord(Find(c, "isg_service_id", 311));
    ASSERT_TRUE(WithEditor<TfrmISGService>([&] { frame->acNewExecute(frame->acNewAsCopy); },
                                           [&](TfrmISGService *f) { f->btnOk->click(); }));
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
        EXPECT_EQ(units, (QStringList{QStringLiteral("мес"), QStringLiteral("сек"), QStringLiteral("шт")}))
            << "the value types' units and those already used";
        EXPECT_EQ(f->cbxValueName->currentIndex(), -1) << "a new type has no unit";
        f->edName->setText(QStringLiteral("Разовая"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select coalesce(value_name, '<null>') || '/' || sign from bill_entry_types where name = 'Разовая'"),
              "<null>/1");
}

// ---- call types and their rules ----

struct TfrmCallTypeData
{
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

TEST_F(TRefEditorForms, CallTypeKeepsItsKeyAndAReplacementNeedsAPrefix)
{
    TfrmCallTypeData::Insert();
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("call_types");
    frame->SetCurrentRecord(Find(frame->Container(), "call_type", QStringLiteral("L")));
    ASSERT_TRUE(WithEditor<TfrmCallType>([&] { frame->acEditExecute(); },
                                         {[&](TfrmCallType *f) {
                                              EXPECT_TRUE(f->edCode->isReadOnly() || !f->edCode->isEnabled());
                                              EXPECT_FALSE(f->cbServiceClass->isEnabled()) << "the class is fixed";
                                              EXPECT_FALSE(f->cbUseLocalDir->isEnabled()) << "local traffic is the internet's";
                                              EXPECT_EQ(f->lbDefCallTypes->text(), QStringLiteral("Правила определения типов направлений..."));
                                              f->chkIsFixed->setChecked(true);
                                              EXPECT_FALSE(f->cbChangeType->isEnabled());
                                              f->edName->setText(QStringLiteral("Местные вызовы"));
                                              f->edReplace->setText(QStringLiteral("8"));
                                              f->btnOk->click();
                                          },
                                          [&](TfrmCallType *f) {
                                              EXPECT_TRUE(f->isVisible()) << "a replacement without a prefix";
                                              EXPECT_EQ(Committed("select name from call_types where call_type = 'L'"), "Местные");
                                              f->edPrefix->setText(QStringLiteral("810"));
                                              f->btnOk->click();
                                          },
                                          [&](TfrmCallType *f) { EXPECT_FALSE(f->isVisible()); }}));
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
    EXPECT_EQ(Committed("select coalesce(prefix_code, '-') || coalesce(replace_prefix, '-') from call_types "
                        "where service_class = 'T' and call_type = 'L'"),
              "--");
}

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
                                              EXPECT_EQ(lines, (QStringList{QStringLiteral("• Россия [7]"),
                                                                            QStringLiteral("   • Москва [495]"),
                                                                            QStringLiteral("      • Центр")}));
                                              EXPECT_EQ(f->lbPhoneCode->currentRow(), 2) << "the default code itself";
                                              f->btnOk->click();
                                          },
                                          [&](TfrmCallType *f) {
                                              ASSERT_TRUE(f->isVisible());
                                              ASSERT_FALSE(bvxtest::Boxes::seen.empty());
                                              EXPECT_EQ(bvxtest::Boxes::seen.back().Text,
                                                        QStringLiteral("Класс услуг типа направления и направления по умолчанию не совпадают"));
                                              f->SetPhoneCode(3, QStringLiteral("T"));
                                              f->btnOk->click();
                                          }}));
    EXPECT_EQ(Committed("select phone_code_id from call_types where call_type = 'M'"), "3");

    frame->SetCurrentRecord(Find(frame->Container(), "call_type", QStringLiteral("M")));
    ASSERT_TRUE(WithEditor<TfrmCallType>([&] { frame->acEditExecute(); }, [&](TfrmCallType *f) {
        EXPECT_EQ(f->PhoneCodeID(), 3);
        EXPECT_EQ(f->lbPhoneCode->count(), 3);
        f->lbClearPC->click();
        EXPECT_EQ(f->lbPhoneCode->count(), 0);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select coalesce(phone_code_id::text, '<null>') from call_types where call_type = 'M'"), "<null>");
}

TEST_F(TRefEditorForms, CallTypeRulesListOnlyItsOwnAndANewRuleKeepsTheType)
{
    TfrmCallTypeData::Insert();
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("call_types");
    frame->SetCurrentRecord(Find(frame->Container(), "call_type", QStringLiteral("L")));
    ASSERT_TRUE(WithEditor<TfrmCallType>([&] { frame->acEditExecute(); }, [&](TfrmCallType *f) {
        TframeWrapperEdit *rules = nullptr;
        std::unique_ptr<TswDataFormDialog> dlg = f->CreateRulesDialog(rules);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Правила определения типов направлений: Местные"));
        ASSERT_EQ(rules->Container()->Records()->RecordCount(), 1) << "only this type's rules";
        EXPECT_TRUE(WithEditor<TfrmDefCallTypes>([&] { rules->acNewExecute(rules->acNew); },
                                                 {[&](TfrmDefCallTypes *r) {
                                                      EXPECT_EQ(r->DefCallType(), QStringLiteral("L"));
                                                      EXPECT_FALSE(r->cmbServiceClass->isEnabled());
                                                      EXPECT_EQ(r->cmbServiceClass->currentText(), QStringLiteral("Телефония"));
                                                      EXPECT_EQ(r->cmbCallType->currentText(), QStringLiteral("Местные"));
                                                      EXPECT_EQ(r->cbWireTypeIn->findText(QStringLiteral("Логин")), -1)
                                                          << "only the class's resource types";
                                                      Choose(r->cbWireTypeIn, QStringLiteral("Транк"));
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
        EXPECT_EQ(rules->Container()->Records()->RecordCount(), 2);
        rules->Done();
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select string_agg(service_class || call_type || wire_type_in || coalesce(wire_type_out, '-') "
                        "|| coalesce(side::text, '-'), ',' order by def_call_type_id) from def_call_types"),
              "TLP--,TMP--,TLKP2");
}

// ---- document types ----

TEST(TfrmDocTypesKeys, RegistrationTakesEachOfPDAFOnce)
{
    struct Case
    {
        const char *current;
        char16_t key;
        bool accepted;
        char16_t becomes;
    };
    const Case cases[] = {{"", u'p', true, u'P'},  {"P", u'd', true, u'D'}, {"PD", u'A', true, u'A'},
                          {"PDA", u'p', false, u'P'}, {"PDA", u'P', false, u'P'}, {"", u'X', false, u'X'},
                          {"", u'1', false, u'1'},  {"PDAF", u'\b', true, u'\b'}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.current) + " + " + QString(QChar(c.key)).toStdString());
        QChar key(c.key);
        EXPECT_EQ(TfrmDocTypes::AcceptRegAccKey(QString::fromLatin1(c.current), key), c.accepted);
        EXPECT_EQ(key, QChar(c.becomes));
    }
}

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
                                              EXPECT_EQ(f->edRoundLen->value(), 2);
                                              EXPECT_EQ(f->edExportMaxLength->value(), 6);
                                              EXPECT_TRUE(f->edCode->isReadOnly() || !f->edCode->isEnabled());
                                              f->edDoRegAccTypes->setFocus();
                                              QTest::keyClicks(f->edDoRegAccTypes, QStringLiteral("pdap1x"));
                                              EXPECT_EQ(f->edDoRegAccTypes->text(), QStringLiteral("PDA"));
                                              f->edName->setText(QStringLiteral("Счёт-фактура"));
                                              f->btnOk->click();
                                          },
                                          [&](TfrmDocTypes *f) {
                                              ASSERT_TRUE(f->isVisible());
                                              ASSERT_FALSE(bvxtest::Boxes::seen.empty());
                                              EXPECT_EQ(bvxtest::Boxes::seen.back().Text, QStringLiteral("Выберите группу документов"));
                                              Choose(f->cbDocGroups, QStringLiteral("Счета"));
                                              f->edName->setText(QStringLiteral("   "));
                                              f->btnOk->click();
                                          },
                                          [&](TfrmDocTypes *f) {
                                              ASSERT_TRUE(f->isVisible());
                                              EXPECT_EQ(bvxtest::Boxes::seen.back().Text, QStringLiteral("Укажите имя!"));
                                              EXPECT_EQ(Committed("select count(*) from doc_types"), "0");
                                              f->edName->setText(QStringLiteral("Счёт-фактура"));
                                              f->chkNeedCorr->setChecked(true);
                                              f->edExportMaxLength->setValue(12);
                                              f->btnOk->click();
                                          },
                                          [&](TfrmDocTypes *f) { EXPECT_FALSE(f->isVisible()); }}));
    EXPECT_EQ(Committed("select doc_group_id || '/' || do_reg_acc_types || '/' || need_corr || '/' || export_max_length "
                        "|| '/' || round_len from doc_types where name = 'Счёт-фактура'"),
              "1/PDA/1/12/2");

    // Cancel after editing leaves the committed row as it was.
    frame->SetCurrentRecord(Find(frame->Container(), "name", QStringLiteral("Счёт-фактура")));
    ASSERT_TRUE(WithEditor<TfrmDocTypes>([&] { frame->acEditExecute(); }, [&](TfrmDocTypes *f) {
        EXPECT_EQ(f->cbDocGroups->currentText(), QStringLiteral("Счета"));
        Choose(f->cbDocGroups, QStringLiteral("Акты"));
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select doc_group_id from doc_types where name = 'Счёт-фактура'"), "1");
    EXPECT_EQ(frame->Container()->UserEditMode(), uemNone);
}

TEST_F(TRefEditorForms, DocTypeHidesTheControlsOfColumnsTheTableLacks)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into doc_groups (doc_group_id, name) values (1, 'Счета');"
                  "alter table doc_types drop column check_payment, drop column use_doc_no;");
    ReloadScheme();
    TframeReference *frame = Frame("doc_types");
    ASSERT_TRUE(WithEditor<TfrmDocTypes>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmDocTypes *f) {
        EXPECT_TRUE(f->chkCheckPayment->isHidden());
        EXPECT_TRUE(f->chkUseDocNo->isHidden());
        EXPECT_FALSE(f->chkNeedCorr->isHidden());
        Choose(f->cbDocGroups, QStringLiteral("Счета"));
        f->edName->setText(QStringLiteral("Акт"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select count(*) from doc_types where name = 'Акт'"), "1");
}

// ---- polling scripts of equipment ----

struct TfrmProtocolScriptData
{
    static void Insert()
    {
        bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
insert into wire_types (wire_type, name) values ('P', 'Телефон'), ('N', 'Логин') on conflict do nothing;
insert into protocols (protocol, name, service_class) values ('S', 'SNMP', 'T'), ('R', 'RADIUS', 'I');
insert into sources (source_id, name, service_class) values (63, 'АТС-2', 'T') on conflict do nothing;
insert into protocol_scripts (protocol_script_id, protocol, wire_type, name, run_string) values
  (701, 'S', 'P', 'Опрос АТС', '/opt/poll/ats.sh');
insert into protocol_scripts_sources (protocol_script_id, source_id) values (701, 61);
)"));
    }
    static QStringList Listed(TfrmProtocolScript *F)
    {
        QStringList l;
        for (int i = 0; i < F->frSources->lstSources->count(); ++i)
            l << F->frSources->lstSources->item(i)->text();
        return l;
    }
};

TEST_F(TRefEditorForms, ProtocolScriptNewGetsItsKeyAtOnceAndSavesWithItsLinks)
{
    TfrmProtocolScriptData::Insert();
    TframeReference *frame = Frame("protocol_scripts");
    qint64 keyAtOpen = 0;
    ASSERT_TRUE(WithEditor<TfrmProtocolScript>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmProtocolScript *f) {
        ASSERT_TRUE(f->SourcesShown());
        EXPECT_TRUE(TfrmProtocolScriptData::Listed(f).isEmpty()) << "no protocol, no class, no sources";
        keyAtOpen = f->frSources->ParentId();
        EXPECT_GT(keyAtOpen, 0) << "the key comes from the sequence when the dialog opens";
        Choose(f->cbProtocol, QStringLiteral("SNMP"));
        Choose(f->cbWireType, QStringLiteral("Телефон"));
        EXPECT_EQ(TfrmProtocolScriptData::Listed(f), (QStringList{QStringLiteral("АТС-1"), QStringLiteral("АТС-2")}));
        f->frSources->SetChecked(63, true);
        f->edName->setText(QStringLiteral("Опрос АТС-2"));
        f->edRunString->setText(QStringLiteral("/opt/poll/ats2.sh"));
        f->edActionScriptUp->setText(QStringLiteral("/opt/poll/up.sh"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select protocol_script_id || '/' || protocol || wire_type || '/' || action_script_up "
                        "from protocol_scripts where name = 'Опрос АТС-2'"),
              std::to_string(keyAtOpen) + "/SP//opt/poll/up.sh");
    EXPECT_EQ(Committed("select string_agg(source_id::text, ',') from protocol_scripts_sources where protocol_script_id = "
                        + std::to_string(keyAtOpen)),
              "63");
    EXPECT_EQ(Committed("select count(*) from event_log where event_code = 'PROTOCOL_SCRIPT'"), "1");
    EXPECT_FALSE(conn->InTransaction());
}

TEST_F(TRefEditorForms, ProtocolScriptOfAnotherClassDropsItsLinksOnlyOnOk)
{
    TfrmProtocolScriptData::Insert();
    TframeReference *frame = Frame("protocol_scripts");
    frame->SetCurrentRecord(Find(frame->Container(), "protocol_script_id", 701));
    ASSERT_TRUE(WithEditor<TfrmProtocolScript>([&] { frame->acEditExecute(); }, [&](TfrmProtocolScript *f) {
        ASSERT_EQ(f->frSources->CheckedIds(), QStringLiteral("61"));
        Choose(f->cbProtocol, QStringLiteral("RADIUS"));
        EXPECT_EQ(TfrmProtocolScriptData::Listed(f), QStringList{QStringLiteral("BRAS")});
        EXPECT_EQ(f->frSources->CheckedIds(), QString());
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select protocol || ':' || string_agg(source_id::text, ',') from protocol_scripts "
                        "join protocol_scripts_sources using (protocol_script_id) where protocol_script_id = 701 group by protocol"),
              "S:61")
        << "Cancel keeps the links";

    frame->SetCurrentRecord(Find(frame->Container(), "protocol_script_id", 701));
    ASSERT_TRUE(WithEditor<TfrmProtocolScript>([&] { frame->acEditExecute(); }, [&](TfrmProtocolScript *f) {
        Choose(f->cbProtocol, QStringLiteral("RADIUS"));
        Choose(f->cbWireType, QStringLiteral("Логин"));
        f->frSources->SetChecked(62, true);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select protocol || ':' || string_agg(source_id::text, ',') from protocol_scripts "
                        "join protocol_scripts_sources using (protocol_script_id) where protocol_script_id = 701 group by protocol"),
              "R:62");
}

TEST_F(TRefEditorForms, ProtocolScriptLinkFailureLeavesNothingAndKeepsTheDialogOpen)
{
    TfrmProtocolScriptData::Insert();
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
create function pss_refuse() returns trigger language plpgsql as $$
begin
  if new.source_id = 63 then raise exception 'источник закрыт'; end if;
  return new;
end $$;
create trigger pss_refuse before insert on protocol_scripts_sources for each row execute function pss_refuse();
)"));
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("protocol_scripts");
    const int before = frame->Container()->Records()->RecordCount();
    ASSERT_TRUE(WithEditor<TfrmProtocolScript>([&] { frame->acNewExecute(frame->acNew); },
                                               {[&](TfrmProtocolScript *f) {
                                                    Choose(f->cbProtocol, QStringLiteral("SNMP"));
                                                    Choose(f->cbWireType, QStringLiteral("Телефон"));
                                                    f->edName->setText(QStringLiteral("Сбой"));
                                                    f->edRunString->setText(QStringLiteral("/opt/poll/x.sh"));
                                                    f->frSources->SetChecked(61, true);
                                                    f->frSources->SetChecked(63, true);
                                                    f->btnOk->click();
                                                },
                                                [&](TfrmProtocolScript *f) {
                                                    EXPECT_TRUE(f->isVisible()) << "the dialog stays open";
                                                    EXPECT_EQ(Committed("select count(*) from protocol_scripts where name = 'Сбой'"), "0");
                                                    EXPECT_EQ(frame->Container()->UserEditMode(), uemInsert);
                                                    EXPECT_EQ(frame->Container()->Records()->RecordCount(), before);
                                                    EXPECT_EQ(f->edName->text(), QStringLiteral("Сбой"));
                                                    f->frSources->SetChecked(63, false);
                                                    f->btnOk->click();
                                                },
                                                [&](TfrmProtocolScript *f) { EXPECT_FALSE(f->isVisible()); }}));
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
    c->UserEdit(r);
    TfrmProtocolScript f(host.get(), c, true);
    f.Prepare();
    EXPECT_FALSE(f.SourcesShown());
    EXPECT_FALSE(f.cbProtocol->isEnabled());
    EXPECT_FALSE(f.cbWireType->isEnabled());
    c->UserCancel();
}

// ---- known buildings ----

TEST_F(TRefEditorForms, KnownBuildingSavesItsTypeNamesAndCountsAndCancelKeepsThem)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into known_buildings (known_building_id, name) values (801, 'БЦ Север');");
    TframeReference *frame = Frame("known_buildings");
    ASSERT_TRUE(WithEditor<TfrmKnownBuilding>([&] { frame->acNewExecute(frame->acNew); }, [&](TfrmKnownBuilding *f) {
        EXPECT_EQ(f->cbBuildingType->currentText(), QStringLiteral("Объект")) << "the user default";
        EXPECT_FALSE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsClassifier)));
        EXPECT_FALSE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsEntityParams)));
        Choose(f->cbBuildingType, QStringLiteral("Жилой дом"));
        f->edName->setText(QStringLiteral("Дом на Речной"));
        f->edShortName->setText(QStringLiteral("Речная 7"));
        f->edFloorsCnt->setValue(9);
        f->edEntrCnt->setValue(4);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select building_type || '/' || short_name || '/' || floors_cnt || '/' || entrances_cnt "
                        "from known_buildings where name = 'Дом на Речной'"),
              "house/Речная 7/9/4");
    EXPECT_GT(std::stoll(Committed("select known_building_id from known_buildings where name = 'Дом на Речной'")), 0);

    frame->SetCurrentRecord(Find(frame->Container(), "known_building_id", 801));
    ASSERT_TRUE(WithEditor<TfrmKnownBuilding>([&] { frame->acEditExecute(); }, [&](TfrmKnownBuilding *f) {
        EXPECT_FALSE(f->edAddress->isHidden());
        EXPECT_FALSE(f->edAddress2->isHidden());
        f->edName->setText(QStringLiteral("БЦ Юг"));
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select name from known_buildings where known_building_id = 801"), "БЦ Север");
}

TEST_F(TRefEditorForms, KnownBuildingSavesItsClassifiersInItsOwnTransaction)
{
    auto pg = bvxtest::connectTestDb();
    bvxtest::exec(pg.get(),
                  "insert into classifiers (classifier_id, parent_classifier_id, name, position, disjoint_childs, required, exclude_entities) values"
                  " (8801, null, 'Тип объекта', 1, 1, 1, null), (8802, 8801, 'Офисный', 1, 1, 0, null),"
                  " (8803, 8801, 'Жилой', 2, 1, 0, null);"
                  "insert into known_buildings (known_building_id, name) values (803, 'БЦ Запад');");
    TframeReference *frame = Frame("known_buildings");
    ParamsContainer(QStringLiteral("classifiers"))->Invalidate();
    frame->SetCurrentRecord(Find(frame->Container(), "known_building_id", 803));
    bvxtest::SinkGuard boxes{IDOK};
    ASSERT_TRUE(WithEditor<TfrmKnownBuilding>([&] { frame->acEditExecute(); }, [&](TfrmKnownBuilding *f) {
        ASSERT_NE(f->Classifier(), nullptr);
        EXPECT_TRUE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsClassifier)));
        // The required group has no value: nothing is written and the dialog stays.
        f->edName->setText(QStringLiteral("БЦ Запад-2"));
        f->btnOk->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(Committed("select name from known_buildings where known_building_id = 803"), "БЦ Запад");
        f->Classifier()->Frame()->CheckClassifier(8802);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select name from known_buildings where known_building_id = 803"), "БЦ Запад-2");
    EXPECT_EQ(Committed("select string_agg(classifier_id::text, ',') from known_building_classifiers where known_building_id = 803"),
              "8802");
    bvxtest::exec(pg.get(), "delete from known_building_classifiers where known_building_id = 803;"
                            "delete from classifiers where classifier_id between 8801 and 8803;");
}

// ---- partner operators ----

TEST_F(TRefEditorForms, OperatorSavesItsPrefixesAndExportAndKeepsItsCode)
{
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
    EXPECT_EQ(Committed("select name || '/' || bill_prefix || '/' || export_doc_type_id || '/' || oper_format || '/' || priority "
                        "from operators where oper_code = 'MTT'"),
              "Межрегиональный транзит/МТТ-/607/CSV/5");

    frame->SetCurrentRecord(Find(frame->Container(), "oper_code", QStringLiteral("MTT")));
    ASSERT_TRUE(WithEditor<TfrmOperator>([&] { frame->acEditExecute(); }, [&](TfrmOperator *f) {
        EXPECT_FALSE(f->edOperCode->isEnabled() && !f->edOperCode->isReadOnly()) << "the code is fixed once it exists";
        EXPECT_EQ(f->cbDocType->currentText(), QStringLiteral("Акт сверки"));
        f->edName->setText(QStringLiteral("МТТ"));
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select name from operators where oper_code = 'MTT'"), "Межрегиональный транзит");
}

TEST_F(TRefEditorForms, OperatorClientAndItsServiceGroupAreChosenAndSavedWithTheirHistory)
{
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
            EXPECT_EQ(D->tvGroups->topLevelItemCount(), 1);
            EXPECT_FALSE(D->SetCurrentId(6123)) << "another client's group";
            EXPECT_TRUE(D->SetCurrentId(6122));
        });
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
            AId = 6102;
            AName = QStringLiteral("АО «Магистраль»");
            return true;
        };
        f->ClientWrapper()->Choose();
        EXPECT_TRUE(f->edServiceGroupName->text().isEmpty());
        bvxtest::OnNextModal<TfrmSelectSrvGroup>(true, [](TfrmSelectSrvGroup *D) { EXPECT_TRUE(D->SetCurrentId(6123)); });
        EXPECT_TRUE(f->ServiceGroupChoice());
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select client_id || '/' || service_group_id from operators where oper_code = 'TRN'"), "6102/6123");
    EXPECT_EQ(Committed("select pre_value || '>' || new_value from lg_history where pk_ids = 'TRN'"
                        " and table_field_name = 'OPERATORS.CLIENT_ID' order by lg_history_id desc limit 1"),
              "6101>6102");

    // Cancel leaves the choice unwritten.
    frame->SetCurrentRecord(Find(frame->Container(), "oper_code", QStringLiteral("TRN")));
    ASSERT_TRUE(WithEditor<TfrmOperator>([&] { frame->acEditExecute(); }, [&](TfrmOperator *f) {
        f->ClearServiceGroup();
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select service_group_id from operators where oper_code = 'TRN'"), "6123");
}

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
        bvxtest::OnNextModal<TfrmSelectSrvGroup>(true, [](TfrmSelectSrvGroup *D) {
            EXPECT_EQ(D->windowTitle(), QStringLiteral("Выбор клиента"));
            EXPECT_FALSE(D->SetCurrentId(6134)) << "internet groups are not offered";
            // A client line is no answer: OK stays until a group is current.
            D->tvGroups->setCurrentItem(D->tvGroups->topLevelItem(0));
            D->accept();
            EXPECT_TRUE(D->isVisible());
            EXPECT_TRUE(D->SetCurrentId(6133));
        });
        f->btSelectSrvGroup->click();
        ASSERT_GE(f->lbxSrvGroup->count(), 3);
        EXPECT_EQ(f->lbxSrvGroup->item(2)->text(), QStringLiteral("    • Офис"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select service_group_id from free_phones where phone_mask = '8800300'"), "6133");
}

TEST_F(TRefEditorForms, CallTypePhoneCodeChooserGivesExactlyOneCode)
{
    TfrmCallTypeData::Insert();
    bvxtest::SinkGuard sink(IDOK);
    TframeReference *frame = Frame("call_types");
    frame->SetCurrentRecord(Find(frame->Container(), "call_type", QStringLiteral("M")));
    ASSERT_TRUE(WithEditor<TfrmCallType>([&] { frame->acEditExecute(); }, [&](TfrmCallType *f) {
        ASSERT_TRUE(f->lbChangePC->isVisible());
        bvxtest::OnNextModal<TfrmSelectPhoneCodes>(true, [](TfrmSelectPhoneCodes *D) {
            ASSERT_EQ(D->tvCodes->topLevelItemCount(), 1);
            EXPECT_EQ(D->ItemOf(3)->parent(), D->ItemOf(2));
            EXPECT_TRUE(D->Find(QStringLiteral("7495")));
            EXPECT_EQ(D->tvCodes->currentItem(), D->ItemOf(2));
        });
        f->lbChangePC->click();
        EXPECT_EQ(f->PhoneCodeID(), 2);
        EXPECT_EQ(f->lbPhoneCode->count(), 2);
        // The chooser opens on the current code; an answer of no code is refused.
        bvxtest::OnNextModal<TfrmSelectPhoneCodes>(false, [](TfrmSelectPhoneCodes *D) {
            EXPECT_EQ(D->tvCodes->currentItem(), D->ItemOf(2));
        });
        f->lbChangePC->click();
        f->PhoneCodeChooser = [](QWidget *, const QString &AClass, qint64, QList<qint64> &AChosen) {
            EXPECT_EQ(AClass, QStringLiteral("T"));
            AChosen.clear();
            return true;
        };
        f->lbChangePC->click();
        ASSERT_FALSE(bvxtest::Boxes::seen.empty());
        EXPECT_EQ(bvxtest::Boxes::seen.back().Text, QStringLiteral("Код не выбран"));
        EXPECT_EQ(f->PhoneCodeID(), 2);
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select phone_code_id from call_types where call_type = 'M'"), "2");
}

TEST_F(TRefEditorForms, HistoryPagesShowForEditedRecordsOnly)
{
    bvxtest::exec(bvxtest::connectTestDb().get(), R"(
insert into tv_packs (tv_pack_id, name, code, service_type_id) values (6141, 'Кино', 'KINO', 71);
insert into isg_services (isg_service_id, name, passwd, note) values (6142, 'Ночь', 'secret-1', 'Скорость ночью');
update isg_services set name = 'Ночь+', passwd = 'secret-2' where isg_service_id = 6142;
)");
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
    EXPECT_EQ(Committed("select count(*) from lg_history where new_value like 'secret%' or pre_value like 'secret%'"), "0");
}

// ---- pictures ----

TEST_F(TRefEditorForms, RefEditorChoosersShot)
{
    TfrmCallTypeData::Insert();
    bvxtest::exec(bvxtest::connectTestDb().get(), R"(
insert into contract_state_types (contract_state_id, name, code) values (6, 'Действует', 'ACTIVE') on conflict do nothing;
insert into clients (client_id, code, name) values (6151, 'OP-5', 'ООО «Транзит»'), (6152, 'OP-6', 'АО «Магистраль»');
insert into client_contracts (contract_id, client_id, ident) values (6153, 6151, 'Д-1'), (6154, 6152, 'Д-2');
insert into service_groups (service_group_id, contract_id, name, service_class) values
  (6155, 6153, 'Транк 1', 'T'), (6156, 6153, 'Транк 2', 'T'), (6157, 6154, 'Транк 3', 'T');
insert into operators (oper_code, name, client_id, service_group_id) values ('TRN', 'Транзит', 6151, 6155);
update operators set name = 'Транзит-Север' where oper_code = 'TRN';
)");
    TfrmSelectSrvGroup groups(nullptr, conn.get(), {QStringLiteral("T"), 0, 6156, true});
    groups.show();
    bvxtest::SaveShot(&groups, QStringLiteral("ref_editor_choose_service_group"));
    TfrmSelectPhoneCodes codes(nullptr, conn.get(), 3, QString());
    codes.show();
    bvxtest::SaveShot(&codes, QStringLiteral("ref_editor_choose_phone_code"));
    TframeReference *frame = Frame("operators");
    frame->SetCurrentRecord(Find(frame->Container(), "oper_code", QStringLiteral("TRN")));
    WithEditor<TfrmOperator>([&] { frame->acEditExecute(); }, [&](TfrmOperator *f) {
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_operator_client"));
        f->PageControl->setCurrentWidget(f->PageControl->findChild<QWidget *>(QStringLiteral("tsHistory")));
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_operator_history"));
    });
}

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
    bvxtest::exec(bvxtest::connectTestDb().get(), "update call_types set phone_code_id = 3, prefix_code = '810', "
                                                  "replace_prefix = '8' where call_type = 'M'");
    TframeReference *ct = Frame("call_types");
    ct->SetCurrentRecord(Find(ct->Container(), "call_type", QStringLiteral("M")));
    WithEditor<TfrmCallType>([&] { ct->acEditExecute(); }, [&](TfrmCallType *f) {
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_call_type"));
        TframeWrapperEdit *rules = nullptr;
        std::unique_ptr<TswDataFormDialog> dlg = f->CreateRulesDialog(rules);
        rules->SetCurrentRecord(rules->Container()->Records()->At(0));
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
    TfrmProtocolScriptData::Insert();
    shot("protocol_scripts", "protocol_script_id", 701, "ref_editor_protocol_script", static_cast<TfrmProtocolScript *>(nullptr));
    TframeReference *ps = Frame("protocol_scripts");
    ps->SetCurrentRecord(Find(ps->Container(), "protocol_script_id", 701));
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
    shot("operators", "oper_code", QStringLiteral("RTK"), "ref_editor_operator", static_cast<TfrmOperator *>(nullptr));
    shot("doc_types", "doc_type_id", 606, "ref_editor_doc_type", static_cast<TfrmDocTypes *>(nullptr));
    shot("bill_entry_types", "bill_entry_type_id", 901, "ref_editor_bill_entry_type", static_cast<TfrmBillEntryType *>(nullptr));
    TframeReference *fp = Frame("free_phones");
    WithEditor<TfrmFreePhone>([&] { fp->acNewExecute(fp->acNew); }, [&](TfrmFreePhone *f) {
        f->mmNames->setPlainText(QStringLiteral("88001000000\n88002000000"));
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_free_phone"));
    });
    TframeReference *ab = Frame("abonement_types");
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


// ---- resource states ----

TEST_F(TRefEditorForms, WireStateKeepsItsTypesInNameOrderAndRefusesAnEmptyChoice)
{
    bvxtest::SinkGuard sink(IDOK);
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into wire_types (wire_type, name) values ('1', 'Тлф (тест)'), ('2', 'IP (тест)'), ('3', 'Логин (тест)')"
                  " on conflict do nothing;"
                  "insert into wire_type_states (state_id, name, wire_types) values ('Y', 'Резерв', '12')"
                  " on conflict do nothing;");
    TframeReference *frame = Frame("wire_type_states");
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
                EXPECT_TRUE(f->rbAllTypes->isChecked());
                EXPECT_FALSE(f->lstWireTypes->isEnabled());
                f->edStateId->setText(QStringLiteral("Z"));
                f->edName->setText(QStringLiteral("Ожидает оплаты"));
                f->chbIsEnable->setChecked(false);
                f->rbSomeTypes->setChecked(true);
                EXPECT_TRUE(f->lstWireTypes->isEnabled());
                // None ticked: refused, the dialog stays.
                bvxtest::Boxes::seen.clear();
                f->btnOk->click();
            },
            [&](TfrmWireState *f) {
                ASSERT_TRUE(f->isVisible());
                ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
                EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("Укажите типы ресурсов")));
                tick(f, QStringLiteral("Тлф (тест)"));
                tick(f, QStringLiteral("IP (тест)"));
                f->btnOk->click();
            }}));
    EXPECT_EQ(Committed("select name || '/' || wire_types || '/' || is_enable from wire_type_states where state_id = 'Z'"),
              "Ожидает оплаты/21/0");

    // A state of two types opens with them ticked; Cancel after changes keeps the row; "all types" and OK
    // stores none.
    TbuDataContainer *c = frame->Container();
    c->SQLCheckUp(true, true);
    frame->SetCurrentRecord(Find(c, "state_id", QStringLiteral("Y")));
    ASSERT_TRUE(WithEditor<TfrmWireState>([&] { frame->acEditExecute(); }, [&](TfrmWireState *f) {
        EXPECT_FALSE(f->edStateId->isVisible());
        EXPECT_TRUE(f->rbSomeTypes->isChecked());
        EXPECT_EQ(f->CheckedTypes(), QStringLiteral("21"));
        tick(f, QStringLiteral("Логин (тест)"));
        f->rbAllTypes->setChecked(true);
        f->btnCancel->click();
    }));
    EXPECT_EQ(Committed("select wire_types from wire_type_states where state_id = 'Y'"), "12");
    frame->SetCurrentRecord(Find(c, "state_id", QStringLiteral("Y")));
    ASSERT_TRUE(WithEditor<TfrmWireState>([&] { frame->acEditExecute(); }, [&](TfrmWireState *f) {
        f->rbAllTypes->setChecked(true);
        // The marks stay, only the list is switched off.
        EXPECT_EQ(f->CheckedTypes(), QStringLiteral("21"));
        f->btnOk->click();
    }));
    EXPECT_EQ(Committed("select coalesce(wire_types, 'all') from wire_type_states where state_id = 'Y'"), "all");
}

TEST_F(TRefEditorForms, WireStateShot)
{
    bvxtest::exec(bvxtest::connectTestDb().get(),
                  "insert into wire_types (wire_type, name) values ('1', 'Тлф (тест)'), ('2', 'IP (тест)'), ('3', 'Логин (тест)')"
                  " on conflict do nothing;"
                  "insert into wire_type_states (state_id, name, wire_types) values ('W', 'Временно заблокирован', '31')"
                  " on conflict do nothing;");
    TframeReference *frame = Frame("wire_type_states");
    TbuDataContainer *c = frame->Container();
    frame->SetCurrentRecord(Find(c, "state_id", QStringLiteral("W")));
    ASSERT_TRUE(WithEditor<TfrmWireState>([&] { frame->acEditExecute(); }, [&](TfrmWireState *f) {
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("ref_editor_wire_state"));
    }));
}

} // namespace
