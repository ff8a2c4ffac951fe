// The fixture of the reference editors' tests: the test database with the program's metadata, the
// references the editors offer, and what was committed read back through a second connection.
#pragma once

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
#include "zones/phone_code_chooser.h"
#include "packages/plan_ref_forms.h"
#include "resources/poll_script_editor.h"
#include "tariffs/prefix_rule_editor.h"
#include "references/ref_editors.h"
#include "bills/reference_forms.h"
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

namespace refeditortests {

// Gives the editor tests a freshly seeded database, a program environment on top of it, and a way
// to drive modal dialogs from inside the event loop. SetUp renews and seeds the database, loads
// the scheme and registers the forms; a test then takes a Frame for a container and uses
// WithEditor to run steps on the editor while the opening call blocks. Committed opens a
// connection of its own, so it sees what was committed and not what is pending on conn. The rules
// source, parameter database and message box handler are global state that points into the
// fixture, so TearDown resets them before db goes.
inline std::string Committed(const std::string &sql)
{
    return bvxtest::scalar(bvxtest::connectTestDb().get(), sql);
}

// Members are destroyed in reverse order of declaration, so host and db go before doc and conn.
// Keep conn above db, because db is built on the raw pointer of conn.
struct TRefEditorForms : ::testing::Test
{
    QTemporaryDir home;
    std::unique_ptr<TbvxOraConnection> conn;
    std::unique_ptr<TbuXMLDocument> doc;
    std::unique_ptr<TbuDatabase> db;
    std::unique_ptr<QWidget> host;
    // Holds a plain pointer to db, so it has to be set again whenever db is replaced, as
    // ReloadScheme does.
    TbvxRulesSource rules;
    TMessageBoxHandler oldHandler;

    // The channels, notification handlers and entry type are inserted without a conflict clause,
    // so this relies on the renewed database not holding them yet. The other rows may already be
    // there and are then left as they are.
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
        // ReloadScheme repeats this sequence on its new database: calc fields, scheme, preloaded
        // data, then the rules source. A step added here most likely belongs there too.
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
        // Done runs while the containers got from db still exist. The frames themselves are
        // children of host and are deleted with it, so the list is only cleared.
        for (TframeReference *f : frames)
            f->Done();
        frames.clear();
        host.reset();
        SetParamsDatabase(nullptr);
        SetRulesSource(nullptr);
        TbvxPermissions::Reset();
        db.reset();
        // Ends whatever transaction a test left open on conn, after the database object that used
        // the connection is gone.
        conn->Rollback();
        FreeGlobalConfig();
    }

    // The scheme read again, as a program started now reads it (after a change of the tables).
    void ReloadScheme()
    {
        // The frames show containers of the old database, so they are finished and forgotten
        // before it is replaced. A test must call Frame again afterwards. The connection and the
        // parsed document are reused.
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

    // Frames opened by Frame, kept so that Done can be called on each; host owns the widgets.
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
        // Starts null, so a search that sets nothing does not return an indeterminate value.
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
        // Counts the steps that were started, not those that passed: a failed ASSERT leaves only
        // its own lambda, and the following steps still run.
        int ran = 0;
        // Each step waits until the editor has answered the one before: OK only sets the result,
        // which its modal loop acts on later, and a Cancel meanwhile would replace it.
        std::function<void(F *, size_t, int)> run = [&](F *f, size_t i, int tries) {
            // A visible editor with a result set has not yet left its modal loop, so the step is
            // put off by 10 ms, up to 1500 times, about 15 seconds. A hidden editor passes
            // straight on, which lets a last step check that the dialog has closed.
            if (f->isVisible() && f->ModalResult() != mrNone) {
                if (tries > 0)
                    QTimer::singleShot(10, f, [&run, f, i, tries] { run(f, i, tries - 1); });
                else
                    ADD_FAILURE() << "the editor did not answer its OK or Cancel";
                return;
            }
            // Without this Cancel an editor left open would keep Open blocked in its modal loop
            // and the test would hang.
            if (i == Steps.size()) {
                if (f->isVisible())
                    f->btnCancel->click();
                return;
            }
            ++ran;
            Steps[i](f);
            // The editor is the timer's context object, so if it is destroyed the remaining steps
            // are dropped instead of running on a dead pointer.
            QTimer::singleShot(20, f, [&run, f, i] { run(f, i + 1, 1500); });
        };
        // The editor may take long to appear on a loaded machine; the search ends with this call.
        auto alive = std::make_shared<bool>(true);
        // Matches by class, so a WithEditor nested inside a step of another one finds its own
        // dialog and passes over the outer editor, provided the two classes differ.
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
        // Queued before Open, because Open blocks: the first search runs inside the event loop
        // that the modal editor starts.
        QTimer::singleShot(0, [&find, alive] {
            if (*alive)
                find(1500);
        });
        // Returns once the editor has closed. The lambdas find and run live in this stack frame,
        // and timers refer to them by reference; clearing the flag afterwards keeps a late search
        // from touching them.
        Open();
        *alive = false;
        return ran > 0;
    }
    // The single step may leave the editor open; the Cancel after the last step then closes it
    // without saving.
    template <class F>
    bool WithEditor(const std::function<void()> &Open, const std::function<void(F *)> &One)
    {
        return WithEditor<F>(Open, std::vector<std::function<void(F *)>>{One});
    }
    // The match is exact and case-sensitive. A text that is not offered fails the test, but the
    // assertion leaves only this helper, and the calling step goes on with the old selection.
    static void Choose(QComboBox *Combo, const QString &Text)
    {
        const int i = Combo->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        Combo->setCurrentIndex(i);
    }
    // The cast is unchecked: the frame must show a TswContainerBuffer, as the channel page of the
    // TV package form does. The row goes into that buffer, not to the database.
    static void NewChannel(TframeWrapperEdit *Frame, qint64 ChannelId)
    {
        auto *buffer = static_cast<TswContainerBuffer *>(Frame->Container());
        TbuRecord r = buffer->UserInsert();
        buffer->FieldByName(u"tv_channel_id")->SetAsInt64(r, ChannelId);
        buffer->UserPost();
    }
};

// Script 701 is linked to source 61, which comes from TRefEditorForms::Seed, so the seed must be
// in place. Source 63 is of the same telephony class but is not linked.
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
    // Returns the texts in the order shown, so a comparison also checks the sorting.
    static QStringList Listed(TfrmProtocolScript *F)
    {
        QStringList l;
        for (int i = 0; i < F->frSources->lstSources->count(); ++i)
            l << F->frSources->lstSources->item(i)->text();
        return l;
    }
};

} // namespace refeditortests
