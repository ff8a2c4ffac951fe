// The references over the test database: the browser's list built from the metadata's flags,
// its filter and Escape, one window per reference, record forms chosen by class name, and the
// reference frame's deletions and special actions with their questions.
#include "references/reference_browser.h"
#include "references/reference_frame.h"
#include "bills/reference_forms.h"

#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/xml_text_reader.h"
#include "containers/xmb_reader.h"
#include "session/permissions.h"
#include "session/rules_source.h"
#include "base/global_config.h"
#include "ui/class_registry.h"
#include "ui/auto_edit.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>

namespace {

// Answers the boxes in the order given, recording each; IDCANCEL once the answers run out.
struct Answers
{
    // Static because the sink is a plain function with no object behind it. Two Answers alive at
    // once would share this queue and list, so the tests keep each one in its own scope.
    static inline std::deque<int> queue;
    static inline QList<TMessageBoxRequest> seen;
    // A box is recorded before the queue is consulted, so an unexpected extra question still shows
    // in seen. With {IDOK}, the first box gets IDOK, a second gets IDCANCEL, and seen.size() is 2.
    static int sink(TMessageBoxRequest &r)
    {
        seen.append(r);
        if (queue.empty())
            return IDCANCEL;
        const int a = queue.front();
        queue.pop_front();
        return a;
    }
    // The sink that was active before, put back by the destructor so that a later box does not
    // land in these lists.
    TMessageSink old;
    explicit Answers(std::initializer_list<int> answers) : old(SetMessageSink(&Answers::sink))
    {
        // Replaces whatever an earlier Answers left unused; seen is emptied here too, so indexes
        // into it start at 0 for each new object.
        queue.assign(answers);
        seen.clear();
    }
    ~Answers() { SetMessageSink(old); }
};

// A record form registered by name: it saves the pending record with commit.
class TfrmRefProbe : public TBaseForm
{
    Q_OBJECT
public:
    // The zero timer fires once an event loop runs, which is the modal loop of whoever shows the
    // form, so the form closes itself with no user. Answer is read when the timer fires, not when
    // the form is built.
    explicit TfrmRefProbe(QWidget *AOwner = nullptr) : TBaseForm(AOwner)
    {
        ++Shown;
        QTimer::singleShot(0, this, [this] { SetModalResult(Answer); });
    }
    // Counts constructions and is never reset by the form itself; SetUp and the form-choice cases
    // set it back to 0 before they compare it.
    static inline int Shown = 0;
    static inline int Answer = mrCancel;
};

// ref_items, ref_named, ref_by_form and ref_unknown all point at the one table ref_items through
// refname, so a row written through one belongs to the others as well. ref_missing names a table
// that SetUp does not create. In a raw string the backslash in a category is a single literal
// character, while the expected values below have to write it doubled.
const char *kFixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<database-definition version="1.0" xmlns:view="v">
  <scheme>
    <container name="ref_plain" options="local" caption="Позиции|Позиция">
      <field name="id" type="integer" options="primarykey"/>
      <view:reference-form category="Клиенты\Договоры"/>
    </container>
    <container name="ref_ro" options="local" caption="Только чтение">
      <field name="id" type="integer" options="primarykey"/>
      <view:reference-form category="Услуги" caption="Справочник для чтения" readonly="1" hint="Подсказка"/>
    </container>
    <container name="ref_noins" options="local">
      <field name="id" type="integer" options="primarykey"/>
      <view:reference-form category="Услуги" caption="Без создания" insert="0" delete="0"/>
    </container>
    <container name="ref_filtered" options="local">
      <field name="id" type="integer" options="primarykey"/>
      <view:reference-form category="Услуги" caption="Отфильтрованный"/>
    </container>
    <container name="ref_missing" refname="no_such_reference_table">
      <field name="id" type="integer" options="primarykey"/>
      <view:reference-form category="Тест" caption="Без таблицы"/>
    </container>
    <container name="not_a_reference" options="local">
      <field name="id" type="integer" options="primarykey"/>
    </container>
    <container name="ref_items" refname="ref_items">
      <field name="id" type="integer" options="primarykey"/>
      <field name="name" type="widestring" options="required"/>
      <view:reference-form category="Тест" caption="Позиции теста"/>
    </container>
    <container name="ref_named" refname="ref_items">
      <field name="id" type="integer" options="primarykey"/>
      <field name="name" type="widestring"/>
      <view:reference-form category="Тест" caption="С формой" formclass="TfrmRefProbe"/>
    </container>
    <container name="ref_by_form" refname="ref_items">
      <field name="id" type="integer" options="primarykey"/>
      <field name="name" type="widestring"/>
      <view:form formclass="TfrmRefProbe"/>
      <view:reference-form category="Тест" caption="Форма из view:form" formclass=""/>
    </container>
    <container name="ref_unknown" refname="ref_items">
      <field name="id" type="integer" options="primarykey"/>
      <field name="name" type="widestring"/>
      <view:reference-form category="Тест" caption="Неизвестная форма" formclass="TfrmNoSuchForm"/>
    </container>
    <container name="service_types_wire_types" refname="service_types_wire_types">
      <field name="service_type_id" type="integer" options="primarykey"/>
      <field name="wire_type" type="char" options="primarykey"/>
      <field name="is_enabled" type="bool"/>
      <view:reference-form category="Услуги" caption="Типы ресурсов типов услуг"/>
    </container>
  </scheme>
</database-definition>
)";

// Builds a fresh connection, metadata database and config for each test. The documents and the
// connection are declared before db, so even without TearDown the database would be destroyed
// ahead of what it was built from.
struct References : ::testing::Test
{
    QTemporaryDir home;
    std::unique_ptr<TbvxOraConnection> conn;
    std::unique_ptr<TbuXMLDocument> program, doc;
    std::unique_ptr<TbuDatabase> db;
    TbvxRulesSource rules;

    // The home directory is switched before the global config is created, and the config exists
    // before anything reads or writes a setting. A failed ASSERT in here ends SetUp, and the test
    // body is then not run.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\Clients"));
        conn = bvxtest::makeConn();
        // Temporary tables belong to the session that made them, so frames and checks that use
        // ref_items or zones must go through this same conn.
        bvxtest::execute(*conn, QStringLiteral("create temp table ref_items (id bigint primary key, name text)"));
        // Only the two columns by which a zone is tied to its scheme are needed by the deletion
        // test.
        bvxtest::execute(*conn, QStringLiteral("create temp table zones (zone_id bigint, zone_group_id bigint)"));
        bvxtest::execute(*conn, QStringLiteral("insert into ref_items values (1, 'Первая'), (2, 'Вторая')"));
        // Committed so that a rollback during a test, or the one in TearDown, does not take the
        // tables and the two rows away.
        conn->Commit();
        // The service type form and the frame's rule hooks, as the program registers them.
        RegisterReferenceClasses();
        // The program's metadata, and the fixture's references on top of it.
        db = std::make_unique<TbuDatabase>(conn.get());
        RegisterStdCalcFields(db.get());
        QFile xmb(QStringLiteral(":/BROVIX_XMB"));
        ASSERT_TRUE(xmb.open(QIODevice::ReadOnly));
        program = ReadXMBDocument(&xmb);
        LoadSchemeDefinition(program.get(), db.get(), true, false, QString());
        LoadPreloadedData(program.get(), db.get(), QString());
        // kFixture is loaded into the same db after the program's scheme, so both sets of
        // containers are found through C(), for example ref_items from here and zone_groups from
        // the program.
        doc = ParseXMLText(QByteArray(kFixture), true);
        LoadSchemeDefinition(doc.get(), db.get(), true, false, QString());
        // The source gets its database before it is published with SetRulesSource, so nobody can
        // reach it through the global pointer while it is still empty.
        rules.Database = db.get();
        SetRulesSource(&rules);
        TbvxPermissions::Reset();
        // Registered under its class name, the same text the fixture gives in formclass; TearDown
        // unregisters it by that name.
        TbvxClassRegistry::Register<TfrmRefProbe>();
        TfrmRefProbe::Shown = 0;
        TfrmRefProbe::Answer = mrCancel;
    }
    // Undoes SetUp from the outside in: windows first, since their frames show containers of db,
    // then the global pointer to rules, then db, and after that the connection's open transaction
    // and the config.
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TswDataForm *>(w))
                w->close();
        QApplication::processEvents();
        TbvxClassRegistry::UnregisterClass(QStringLiteral("TfrmRefProbe"));
        // Cleared before db is reset, as rules still holds a raw pointer to that database.
        SetRulesSource(nullptr);
        TbvxPermissions::Reset();
        db.reset();
        conn->Rollback();
        FreeGlobalConfig();
    }
    // Returns the container object owned by db, so tests can compare containers by pointer to tell
    // which reference a frame shows.
    TbuDataContainer *C(const char *name) { return db->GetContainer(QString::fromLatin1(name)); }
    // Runs on the test's own connection and therefore sees that session's temporary tables and its
    // uncommitted changes.
    qint64 Count(const QString &sql) { return conn->Select(sql, QVariantList{}).toLongLong(); }
    // The list frame's row of a container, or nil.
    static TbuRecord Row(TframeReferences &list, const QString &name)
    {
        // A linear search over the rows the list holds at the moment, so a row hidden by a filter
        // or left out of the list gives nullptr. The first test relies on that result to check
        // that a reference is not offered.
        TbuRecordSet *rs = list.Container()->Records();
        for (int i = 0; i < rs->RecordCount(); ++i)
            if (list.RowValue(rs->At(i), "name").toString() == name)
                return rs->At(i);
        return nullptr;
    }
};

TEST_F(References, TheListTakesItsRowsAndFlagsFromTheMetadata)
{
    struct Case
    {
        // editAll is written to the debug setting before the list is built. The flags and texts
        // after listed are compared only for listed rows, so the others leave them false and
        // empty.
        const char *name;
        bool editAll;
        const char *container;
        bool listed, readOnly, canInsert, canUpdate, canDelete;
        const char *area, *caption, *hint;
    };
    // The plain case shows the fallbacks: its reference-form element has no caption, so the part
    // of the container's caption before the bar, "Позиции" of "Позиции|Позиция", is used, and the
    // hint repeats it. ref_ro shows the opposite, where the element's caption wins over the
    // container's. With editAll set, the same ref_ro turns from read-only with no rights into
    // fully editable.
    const Case cases[] = {
        {"plain", false, "ref_plain", true, false, true, true, true, "Клиенты\\Договоры", "Позиции", "Позиции"},
        {"read-only", false, "ref_ro", true, true, false, false, false, "Услуги", "Справочник для чтения", "Подсказка"},
        {"read-only edited in debug", true, "ref_ro", true, false, true, true, true, "Услуги", "Справочник для чтения",
         "Подсказка"},
        {"no insert, no delete", false, "ref_noins", true, false, false, true, false, "Услуги", "Без создания",
         "Без создания"},
        {"left out by the filter", false, "ref_filtered", false, false, false, false, false, "", "", ""},
        {"no reference element", false, "not_a_reference", false, false, false, false, false, "", "", ""},
        {"its table is missing: ignored, not offered", true, "ref_missing", false, false, false, false, false, "", "", ""},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Written in each case, true or false, so that a case does not inherit the setting of the
        // one before it.
        GlobalConfig()->WriteBoolean(QStringLiteral("debug"), QStringLiteral("editrorefs"), row.editAll);
        QWidget host;
        TframeReferences list(&host);
        list.ReferencesDatabase = db.get();
        // The filter must be in place before Init and Open fill the list. It answers through the
        // reference parameter, and here refuses ref_filtered alone.
        list.OnContainerAllow = [](TbuDataContainer *c, bool &can) {
            can = c->Name() != QLatin1String("ref_filtered");
        };
        list.Init();
        list.Open();
        TbuRecord r = Row(list, QString::fromLatin1(row.container));
        // The presence of the row is settled first, because the checks below read from r and would
        // have nothing to read for an unlisted container.
        ASSERT_EQ(r != nullptr, row.listed);
        if (!r) {
            // Being absent from the list is not enough here: the container has a reference-form
            // element and editAll is on, so the reason must be that it was marked as ignored.
            if (QLatin1String(row.container) == QLatin1String("ref_missing")) {
                EXPECT_TRUE(C(row.container)->IsIgnored());
            }
            continue;
        }
        EXPECT_EQ(list.RowContainer(r), C(row.container));
        EXPECT_EQ(list.RowValue(r, "readonly").toBool(), row.readOnly);
        EXPECT_EQ(list.RowValue(r, "can_insert").toBool(), row.canInsert);
        EXPECT_EQ(list.RowValue(r, "can_update").toBool(), row.canUpdate);
        EXPECT_EQ(list.RowValue(r, "can_delete").toBool(), row.canDelete);
        // The expected texts are UTF-8 literals with Cyrillic letters, so they go through
        // fromUtf8; fromLatin1 is good only for the ASCII names.
        EXPECT_EQ(list.RowValue(r, "area").toString(), QString::fromUtf8(row.area));
        EXPECT_EQ(list.RowValue(r, "caption").toString(), QString::fromUtf8(row.caption));
        EXPECT_EQ(list.RowValue(r, "hint").toString(), QString::fromUtf8(row.hint));
        list.Done();
    }
}

TEST_F(References, TheFilterNarrowsAndEscapeFirstClearsItThenCloses)
{
    // A QPointer, because closing the window may delete it and the last check has to notice that.
    QPointer<TfrmReferences> form = ShowReferences(nullptr, {}, db.get());
    ASSERT_TRUE(form);
    TframeReferences *list = form->frameReferences;
    // Remembered to prove that clearing the filter brings back every row. The lower bound makes
    // the drop to one row a real narrowing.
    const int all = list->Records()->RecordCount();
    ASSERT_GT(all, 3);
    // A fragment from inside a word: it occurs in the caption "Без создания" and leaves that row
    // alone. The count is read straight after setText, so the list has to be filtered within that
    // call.
    list->edQuickFilter->setText(QStringLiteral("созд"));
    EXPECT_EQ(list->Records()->RecordCount(), 1);
    EXPECT_EQ(list->RowValue(list->Records()->At(0), "caption").toString(), QStringLiteral("Без создания"));

    list->edQuickFilter->setFocus();
    QTest::keyClick(list->edQuickFilter, Qt::Key_Escape);
    EXPECT_TRUE(list->edQuickFilter->text().isEmpty());
    EXPECT_EQ(list->Records()->RecordCount(), all);
    EXPECT_TRUE(form->isVisible()) << "the first Escape only clears the filter";
    QTest::keyClick(list->edQuickFilter, Qt::Key_Escape);
    QApplication::processEvents();
    // Either outcome counts as closed: the form was deleted and the pointer is null, or it still
    // exists but is hidden.
    EXPECT_TRUE(!form || !form->isVisible()) << "the second Escape closes the window";
}

// A click on a row, and a key moving to the next one, show that row's reference at once.
TEST_F(References, AClickOrAKeyShowsTheChosenReference)
{
    QPointer<TfrmReferences> form = ShowReferences(nullptr, {}, db.get());
    ASSERT_TRUE(form);
    form->resize(820, 460);
    QApplication::processEvents();
    TframeReferences *list = form->frameReferences;
    TVirtualStringTree *tree = list->vstData;
    // Clicks the row as a user would, through the tree's viewport, instead of setting the current
    // record. The path goes from the name to the record, from there to the tree node, and then to
    // the rectangle on screen.
    auto click = [&](const QString &name) {
        TbuRecord r = Row(*list, name);
        EXPECT_NE(r, nullptr) << name.toStdString();
        PVirtualNode node = list->Wrapper()->NodeOfRecord(r);
        EXPECT_NE(node, nullptr) << name.toStdString();
        if (!node)
            return;
        // Scrolled first, because the rectangle of a node outside the visible part would put the
        // click where the viewport does not show it.
        tree->ScrollIntoView(node, false);
        const QRect rect = tree->GetDisplayRect(node, 0, true);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        // Lets work queued by the click run before the caller looks at the right-hand frame.
        QApplication::processEvents();
    };
    // Each click goes to a different reference than the one before, so a frame that failed to
    // follow would still show the previous container.
    for (const char *name : {"ref_items", "ref_plain", "ref_ro"}) {
        SCOPED_TRACE(name);
        click(QString::fromLatin1(name));
        EXPECT_EQ(form->frameReference->Container(), C(name)) << "the clicked reference shows";
        EXPECT_TRUE(form->windowTitle().endsWith(list->RowValue(list->CurrentRecord(), "caption").toString()));
    }
    // A key moves the focus and the selection: the reference follows the new row.
    tree->setFocus();
    // Starts from ref_ro, the last row clicked. The expected container is taken from whichever row
    // is current afterwards, so the check does not depend on how the list is sorted.
    QTest::keyClick(tree, Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_NE(list->CurrentRecord(), nullptr);
    EXPECT_EQ(form->frameReference->Container(), list->RowContainer(list->CurrentRecord()));
}

TEST_F(References, OneWindowForTheBrowserAndOnePerReference)
{
    QPointer<TfrmReferences> first = ShowReferences(nullptr, {}, db.get());
    // Equality of the pointers means the second call returned the window already open.
    EXPECT_EQ(ShowReferences(nullptr, {}, db.get()), first);

    // "Open in a separate window" twice for one reference: one window.
    TbuRecord row = Row(*first->frameReferences, QStringLiteral("ref_items"));
    ASSERT_NE(row, nullptr);
    // The action works on the list's current row, so the row is chosen before it is run.
    first->frameReferences->SetCurrentRecord(row);
    first->acOpenInNewWindowExecute();
    first->acOpenInNewWindowExecute();
    // Counts visible data windows whose frame shows ref_items. The browser is excluded explicitly,
    // since it is a top-level window as well and may show the same reference in its own pane.
    int windows = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TswDataForm *>(w); f && f->isVisible() && f != first)
            if (auto *fr = qobject_cast<TframeReference *>(f->Frame()); fr && fr->Container() == C("ref_items"))
                ++windows;
    EXPECT_EQ(windows, 1);

    TbuDataContainer *items = C("ref_items");
    // Called before the records are touched, because At(1) below needs the two rows inserted by
    // SetUp.
    items->SQLCheckUp(true, true);
    QPointer<TswDataForm> a = ShowReference(nullptr, items);
    ASSERT_TRUE(a);
    // The record passed is the second one, so the check on CurrentRecord can tell a real move from
    // a frame that merely stays on its first row.
    QPointer<TswDataForm> b = ShowReference(nullptr, items, items->Records()->At(1));
    EXPECT_EQ(a, b) << "the open window is reused";
    auto *frame = qobject_cast<TframeReference *>(a->Frame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->CurrentRecord(), items->Records()->At(1)) << "and moves to the given record";
    // Another container must get a window of its own, which shows that reuse goes by reference and
    // not by window class.
    EXPECT_NE(ShowReference(nullptr, C("zone_groups")), a);
}

TEST_F(References, TheRecordFormIsChosenByClassNameAndAnUnknownNameIsNamed)
{
    struct Case
    {
        const char *name;
        const char *container;
        int shown;
    };
    // A named form wins; an empty name in view:reference-form falls back to view:form.
    const Case cases[] = {{"reference-form class", "ref_named", 1}, {"view:form class", "ref_by_form", 1}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Reset for each case, so the expected numbers are 1 after the edit and 2 after the new
        // row.
        TfrmRefProbe::Shown = 0;
        TbuDataContainer *c = C(row.container);
        c->SQLCheckUp(true, true);
        QWidget host;
        TframeReference frame(&host);
        frame.SetContainer(c);
        frame.Init();
        frame.Open();
        // Editing needs a current row; the new row further down does not.
        frame.SetCurrentRecord(c->Records()->At(0));
        // Returns once the probe has closed itself. Its Answer is mrCancel from SetUp, so both
        // this edit and the insert below end as cancelled.
        frame.acEditExecute();
        EXPECT_EQ(TfrmRefProbe::Shown, row.shown);
        EXPECT_EQ(c->UserEditMode(), uemNone) << "a cancelled form leaves no pending edit";
        frame.acNewExecute(frame.acNew);
        EXPECT_EQ(TfrmRefProbe::Shown, row.shown + 1);
        EXPECT_EQ(c->UserEditMode(), uemNone);
        frame.Done();
    }

    // The class named by this container is not in the registry, so the failure comes after the new
    // row has been started. That is what makes the clean-up checks below meaningful.
    TbuDataContainer *c = C("ref_unknown");
    c->SQLCheckUp(true, true);
    QWidget host;
    TframeReference frame(&host);
    frame.SetContainer(c);
    frame.Init();
    frame.Open();
    // The call must throw, and the text must contain the class name, so that whoever reads the
    // message can find the wrong entry in the metadata.
    try {
        frame.acNewExecute(frame.acNew);
        ADD_FAILURE() << "no error for an unregistered class";
    } catch (const std::exception &e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("TfrmNoSuchForm")), -1) << e.what();
    }
    EXPECT_EQ(c->UserEditMode(), uemNone) << "the pending insert is cancelled";
    // Two is the number of rows SetUp inserted: the row begun for the form is gone from the set
    // again.
    EXPECT_EQ(c->Records()->RecordCount(), 2);
    frame.Done();
}

TEST_F(References, TheFlagsAndRightsDecideTheVerbs)
{
    QWidget host;
    TframeReference frame(&host);
    frame.SetContainer(C("ref_items"));
    frame.Init();
    // Init is enough here: Allow is asked about the verbs without opening the frame or choosing a
    // row.
    EXPECT_TRUE(frame.Allow(avNew));
    frame.CanInsert = false;
    frame.CanDelete = false;
    EXPECT_FALSE(frame.Allow(avNew));
    // Editing stays allowed, since only the insert and delete flags were cleared; each flag
    // governs its own verb.
    EXPECT_TRUE(frame.Allow(avEdit));
    EXPECT_FALSE(frame.Allow(avDelete));
    EXPECT_TRUE(frame.Allow(avView));
    // Read-only refuses what the flags would allow.
    frame.CanInsert = frame.CanDelete = true;
    // The flags have just been set back to true, so a refusal from here on can come only from the
    // read-only state. Viewing survives it.
    frame.SetReadOnly(true);
    EXPECT_FALSE(frame.Allow(avNew));
    EXPECT_FALSE(frame.Allow(avEdit));
    EXPECT_TRUE(frame.Allow(avView));
    frame.Done();
}

TEST_F(References, AnOrdinaryRowIsDeletedOnlyAfterOkAndYes)
{
    struct Case
    {
        const char *name;
        // The lists may be kept in the struct because Case is an aggregate: the arrays behind them
        // live as long as the cases array. A constructor that stored the list would end that.
        std::initializer_list<int> answers;
        int questions;
        bool deleted;
    };
    // One row for each way out of the two questions. Both No and Cancel at the second question
    // keep the record, and the deleting case comes last.
    const Case cases[] = {
        {"cancel at the first question", {IDCANCEL}, 1, false},
        {"no at the second", {IDOK, IDNO}, 2, false},
        {"cancel at the second", {IDOK, IDCANCEL}, 2, false},
        {"ok and yes", {IDOK, IDYES}, 2, true},
    };
    TbuDataContainer *c = C("ref_items");
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        c->SQLCheckUp(true, true);
        QWidget host;
        TframeReference frame(&host);
        frame.SetContainer(c);
        frame.Init();
        frame.Open();
        frame.SetCurrentRecord(c->Records()->At(0));
        // Taken anew for each case, so the final check is a difference: 2 stays 2 in the first
        // three cases and becomes 1 in the last.
        const qint64 before = Count(QStringLiteral("select count(*) from ref_items"));
        Answers answers(row.answers);
        frame.acDeleteExecute();
        // An ASSERT, because the lines below index into seen and would read past its end if a
        // question were not asked.
        ASSERT_EQ(Answers::seen.size(), row.questions);
        EXPECT_EQ(Answers::seen[0].Text, QStringLiteral("Вы действительно хотите удалить запись?"));
        if (row.questions > 1) {
            EXPECT_EQ(Answers::seen[1].Text, QStringLiteral("Вы АБСОЛЮТНО уверены?"));
            EXPECT_EQ(Answers::seen[1].ButtonSet(), MB_YESNOCANCEL);
        }
        EXPECT_EQ(Count(QStringLiteral("select count(*) from ref_items")), before - (row.deleted ? 1 : 0));
        frame.Done();
    }
}

TEST_F(References, AZoneSchemeWithZonesAsksASecondTimeNamingIt)
{
    // Three schemes for three outcomes: 901 has no zones, 902 has two and 903 has one.
    bvxtest::execute(*conn, QStringLiteral("insert into zone_groups (zone_group_id, name) values (901, 'Пустая'), "
                                           "(902, 'Городская'), (903, 'Оставить')"));
    bvxtest::execute(*conn, QStringLiteral("insert into zones values (1, 902), (2, 902), (3, 903)"));
    // Committed so that a rollback inside the frame cannot remove the test's own rows along with a
    // refused deletion.
    conn->Commit();
    TbuDataContainer *c = C("zone_groups");
    c->SQLCheckUp(true, true);
    // Looks a scheme up by key each time, since positions in the record set shift once a row is
    // deleted. The explicit TbuRecord in the last return gives the lambda one return type on both
    // paths.
    auto find = [&](qint64 id) {
        for (int i = 0; i < c->Records()->RecordCount(); ++i)
            if (c->FieldByName(u"zone_group_id")->GetAsInt64(c->Records()->At(i)) == id)
                return c->Records()->At(i);
        return TbuRecord(nullptr);
    };
    QWidget host;
    TframeReference frame(&host);
    frame.SetContainer(c);
    frame.Init();
    frame.Open();
    // Asks the table and not the record set, so it shows what really happened to the stored row.
    auto exists = [&](int id) {
        return Count(QStringLiteral("select count(*) from zone_groups where zone_group_id = %1").arg(id)) == 1;
    };
    {
        // One answer is enough for an empty scheme. If the frame asked about zones after all, the
        // extra box would be recorded and the size would be 2.
        Answers answers({IDOK});
        frame.SetCurrentRecord(find(901));
        frame.acDeleteExecute();
        ASSERT_EQ(Answers::seen.size(), 1);
        EXPECT_EQ(Answers::seen[0].Text, QStringLiteral("Вы действительно хотите удалить схему зон?"));
        EXPECT_FALSE(exists(901));
    }
    {
        // The first question is accepted and the second refused: the scheme must stay although the
        // user had already agreed once.
        Answers answers({IDOK, IDCANCEL});
        frame.SetCurrentRecord(find(903));
        frame.acDeleteExecute();
        ASSERT_EQ(Answers::seen.size(), 2);
        EXPECT_EQ(Answers::seen[1].Text, QStringLiteral("Схема \"Оставить\" содержит зоны: 1 шт.\r\n\r\nУдалить зоны?"));
        EXPECT_TRUE(exists(903)) << "cancelled: nothing is deleted";
    }
    {
        // Here the second question is accepted with IDOK, unlike an ordinary row, whose second
        // question needs IDYES.
        Answers answers({IDOK, IDOK});
        frame.SetCurrentRecord(find(902));
        frame.acDeleteExecute();
        ASSERT_EQ(Answers::seen.size(), 2);
        EXPECT_TRUE(Answers::seen[1].Text.startsWith(QStringLiteral("Схема \"Городская\" содержит зоны: 2 шт.")));
        EXPECT_FALSE(exists(902));
    }
    frame.Done();
}

// The offer needs the whole chain to exist: a service of type 9901 and a resource of type 'q',
// both in service group 9901, and the link row between the two types stored with is_enabled 0. The
// blocks below depend on each other, taking that flag from 0 to 1, then leaving it at 1, then back
// to 0.
TEST_F(References, EnablingAServiceTypeLinkOffersToLinkServicesAndResources)
{
    // One service of the type and one resource of the wire type in the same service group.
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
insert into service_classes (service_class, name) values ('Q', 'Тест');
insert into wire_types (wire_type, name) values ('q', 'Тестовый ресурс');
insert into wire_type_states (state_id, name) values ('q', 'Активен');
insert into service_types (service_type_id, name, service_class) values (9901, 'Тестовая услуга', 'Q');
insert into currencies (currency, name) select 'RUB', 'Рубль' where not exists (select 1 from currencies where currency = 'RUB');
insert into sources (source_id, name) values (9901, 'Источник');
insert into contract_state_types (contract_state_id, name) select 6, 'Действует'
  where not exists (select 1 from contract_state_types where contract_state_id = 6);
insert into clients (client_id, code, name) values (9901, 'T9901', 'Клиент');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values (9901, 9901, 'Д', '2026-01-01');
insert into service_groups (service_group_id, contract_id, name, begin_dt) values (9901, 9901, 'Группа', '2026-01-01');
insert into services (service_id, service_group_id, service_type_id, currency) values (9901, 9901, 9901, 'RUB');
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id)
  values (9901, 9901, 'Линия', 9901, 'q', 'q');
insert into service_types_wire_types (service_type_id, wire_type, is_enabled) values (9901, 'q', 0);
)"));
    TbuDataContainer *c = C("service_types_wire_types");
    c->SQLCheckUp(true, true);
    QWidget host;
    TframeReference frame(&host);
    frame.SetContainer(c);
    frame.Init();
    frame.Open();
    frame.SetCurrentRecord(c->Records()->At(0));
    // The generated editor: the one check box is is_enabled.
    auto editorSets = [](bool enabled) {
        // Queued before the frame's action is started, because that action holds the test inside
        // the editor's modal loop. The timer fires in that loop, finds the visible editor, sets
        // the box and presses OK, which lets the action return.
        QTimer::singleShot(0, [enabled] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TfrmAutoEdit *>(w); f && f->isVisible()) {
                    if (auto *box = f->findChild<QCheckBox *>())
                        box->setChecked(enabled);
                    f->btnOk->click();
                    // Stops at the first visible editor, so one queued call answers one editor.
                    return;
                }
        });
    };
    const QString links = QStringLiteral("select count(*) from service_wires where service_id = 9901 and wire_id = 9901");
    {
        Answers answers({IDOK});
        editorSets(true);
        frame.acEditExecute();
        ASSERT_EQ(Answers::seen.size(), 1);
        EXPECT_EQ(Answers::seen[0].Text,
                  QStringLiteral("Создать автоматически связи между услугами и ресурсами по данной записи справочника?"));
        // The question alone proves little; this row shows that accepting it linked the service to
        // the resource.
        EXPECT_EQ(Count(links), 1);
    }
    {
        // Already enabled: no question.
        Answers answers({});
        // The box is set to the value it already has. The empty answer list would still record a
        // question, so an empty seen means that none was asked.
        editorSets(true);
        frame.acEditExecute();
        EXPECT_TRUE(Answers::seen.isEmpty());
    }
    {
        Answers answers({});
        editorSets(false);
        frame.acEditExecute();
        EXPECT_TRUE(Answers::seen.isEmpty()) << "disabling asks nothing";
    }
    frame.Done();
}

// A reference keyed by a code the user types: a new row without the code is refused naming the
// field, as an empty required field is, and nothing is stored; with the code it is saved.
TEST_F(References, ARowWithoutItsCodeIsRefusedNamingTheField)
{
    // Comes from the program's own metadata, as the fixture has no container of this name.
    TbuDataContainer *c = C("service_classes");
    c->SQLCheckUp(true, true);
    QWidget host;
    TframeReference frame(&host);
    frame.SetContainer(c);
    frame.Init();
    frame.Open();
    // Counts by name, because a wrongly stored row would have no code to search for.
    const QString rows = QStringLiteral("select count(*) from service_classes where name = 'Без кода'");
    // Fills the editor's line edits by field, presses OK, and Cancel when the editor stays open.
    auto editorTypes = [](const QString &ACode) {
        // ACode is captured by value: the timer runs after editorTypes has returned, when a
        // reference to its parameter would be dangling.
        QTimer::singleShot(0, [ACode] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TfrmAutoEdit *>(w); f && f->isVisible()) {
                    // The edits are told apart by object name, so the order in which the generated
                    // editor creates them does not matter.
                    for (QLineEdit *e : f->findChildren<QLineEdit *>()) {
                        if (e->objectName() == QStringLiteral("edServiceClass"))
                            e->setText(ACode);
                        else if (e->objectName() == QStringLiteral("edName"))
                            e->setText(QStringLiteral("Без кода"));
                    }
                    f->btnOk->click();
                    // After a refused OK the editor stays open and its modal loop would never end,
                    // so a second timer presses Cancel. Using f as the context drops the timer if
                    // the form is already destroyed, and the visibility test covers a form that is
                    // closed but still exists.
                    QTimer::singleShot(0, f, [f] {
                        if (f->isVisible())
                            f->btnCancel->click();
                    });
                    return;
                }
        });
    };
    // An empty code and one of two spaces must be refused alike: blanks do not count as a value.
    // The trace prints the length, 0 or 2, to tell them apart.
    for (const QString &code : {QString(), QStringLiteral("  ")}) {
        SCOPED_TRACE(code.size());
        Answers answers({IDOK});
        editorTypes(code);
        frame.acNewExecute(frame.acNew);
        ASSERT_EQ(Answers::seen.size(), 1);
        EXPECT_EQ(Answers::seen[0].Text, QStringLiteral("Укажите \"Код\""));
        // Being told about the field is half of the rule; the other half is that the table has not
        // gained a row.
        EXPECT_EQ(Count(rows), 0);
    }
    // No answers are supplied, since a row with its code must be saved without a single box.
    Answers answers({});
    editorTypes(QStringLiteral("Ж"));
    frame.acNewExecute(frame.acNew);
    EXPECT_TRUE(Answers::seen.isEmpty()) << Answers::seen.value(0).Text.toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from service_classes where service_class = 'Ж' and name = 'Без кода'")), 1);
    // The row was really saved, and TearDown only rolls back, so the test deletes it and commits
    // the deletion itself.
    bvxtest::execute(*conn, QStringLiteral("delete from service_classes where name = 'Без кода'"));
    conn->Commit();
    frame.Done();
}

TEST_F(References, ReferencesBrowserShot)
{
    QPointer<TfrmReferences> form = ShowReferences(nullptr, {}, db.get());
    ASSERT_TRUE(form);
    form->resize(820, 460);
    TframeReferences *list = form->frameReferences;
    // If the row is not found the picture is still taken, with whatever reference the browser
    // opened on.
    if (TbuRecord r = Row(*list, QStringLiteral("ref_items")))
        list->SetCurrentRecord(r);
    // Called directly after the record is set, so the right-hand frame is brought in line with the
    // chosen row before the events are processed and the picture is saved.
    form->CurrentReferenceChanged();
    QApplication::processEvents();
    bvxtest::SaveShot(form, QStringLiteral("references_browser"));
}

TEST_F(References, ReferenceFrameShot)
{
    TbuDataContainer *items = C("ref_items");
    items->SQLCheckUp(true, true);
    QPointer<TswDataForm> form = ShowReference(nullptr, items);
    ASSERT_TRUE(form);
    // A fixed size keeps the picture from depending on the default size of the window; the events
    // are processed so that the layout is done before the shot.
    form->resize(520, 300);
    QApplication::processEvents();
    bvxtest::SaveShot(form, QStringLiteral("reference_frame"));
}

} // namespace

#include "reference_guidbtest.moc"
