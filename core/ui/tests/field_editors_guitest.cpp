// Field editors: the control chosen per data type, loading, checking and saving a record's value,
// the UTF-8 byte limit of text fields, exact integer ranges, values that do not convert, the
// lookup combo box and the editing lock.
#include "ui/field_editors.h"
#include "ui/length_limiter.h"

#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "ground/codepage.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// One key press per character, as typed.
void Type(QWidget *w, const QString &text)
{
    for (QChar ch : text) {
        // The key code is 0 because the character travels in the event's text. sendEvent delivers
        // at once and does not take ownership, so an event on the stack is enough.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}

// Gives each test a database of its own with two containers: tariffs, filled with two rows for the
// lookups to show, and lines, where the test creates the fields it edits.
struct Fx : ::testing::Test
{
    // The beep handler is global. It is silenced for the test, since typing past a limit is part
    // of what is tested, and the destructor puts the audible one back.
    Fx() { LengthLimiterBeep = [] {}; }
    ~Fx() override { LengthLimiterBeep = [] { QApplication::beep(); }; }
    TbuDatabase db;
    TbuDataContainer *tariffs = db.CreateContainer(QStringLiteral("tariffs"), QString());
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("lines"), QString());
    // The record made by the latest NewRecord call; null until then.
    TbuRecord r = nullptr;

    TbuField *Add(const char *Name, TbuDataType T, TbuFieldOptions O = {})
    {
        return c->CreateField(QString::fromLatin1(Name), fkData, T, O);
    }
    void SetUp() override
    {
        tariffs->CreateField(QStringLiteral("tariff_id"), fkData, ftuInteger, ffuPrimaryKey);
        tariffs->CreateField(QStringLiteral("name"), fkData, ftuString);
        tariffs->AddRecord({1, QStringLiteral("Базовый")});
        tariffs->AddRecord({2, QStringLiteral("Бизнес")});
    }
    // Tests call this after creating their fields. The record is added to the container, unlike
    // one that is merely created.
    TbuRecord NewRecord()
    {
        r = c->CreateRecord();
        c->AddRecord(r);
        return r;
    }
};

} // namespace

TEST_F(Fx, ControlFollowsTheDataType)
{
    struct Case
    {
        const char *name;
        TbuDataType type;
        TswCEPropertyKind kind;
        const char *cls;
    } cases[] = {
        {"s", ftuString, pkSimple, "QLineEdit"},      {"w", ftuWideString, pkSimple, "QLineEdit"},
        {"ch", ftuChar, pkSimple, "QLineEdit"},       {"cur", ftuCurrency, pkSimple, "TswNumberEdit"},
        {"i", ftuInteger, pkSimple, "TswNumberEdit"}, {"f", ftuFloat, pkSimple, "TswNumberEdit"},
        {"i8", ftuInt64, pkSimple, "TswNumberEdit"},  {"d", ftuDate, pkSimple, "TswDateTimeEdit"},
        {"t", ftuTime, pkSimple, "TswDateTimeEdit"},  {"dt", ftuDateTime, pkSimple, "TswDateTimeEdit"},
        {"b", ftuBoolean, pkCheckBox, "TVTDBCheckBoxEh"}, {"blob", ftuBLOB, pkUnknown, nullptr},
        {"clob", ftuCLOB, pkUnknown, nullptr},
    };
    // Fields pile up in the same container from case to case, so each case needs a name of its
    // own; blob is looked up again after the loop.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TbuField *f = Add(k.name, k.type);
        // The last argument decides what happens to a type without a control: true gives an editor
        // of kind pkUnknown with a null widget, false makes the constructor throw.
        TswFieldEditor e(nullptr, f, false, true, true);
        EXPECT_EQ(e.Kind(), k.kind);
        if (k.cls)
            EXPECT_STREQ(e.Editor()->metaObject()->className(), k.cls);
        else
            EXPECT_EQ(e.Editor(), nullptr);
    }
    // The same field as in the loop, this time with the last argument false, so construction has
    // to fail with a message that names the field.
    TbuField *blob = c->FieldByName(QStringLiteral("blob"));
    try {
        TswFieldEditor e(nullptr, blob, false, true, false);
        ADD_FAILURE() << "no editor for a large object";
    } catch (const EbvxException &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Can't create editor for field: blob"));
    }
    TbuField *memo = Add("note", ftuWideString);
    // The subtype is set before the editor is built. It turns the single-line control of a wide
    // string into a multi-line one.
    memo->SetSubType(QStringLiteral("memo"));
    TswFieldEditor m(nullptr, memo, false, true, true);
    EXPECT_NE(qobject_cast<QPlainTextEdit *>(m.Editor()), nullptr);
}

// The limit is 20 characters whatever their length in bytes. Twenty Cyrillic letters take 40 bytes
// in UTF-8, so a limit counted in bytes would stop after ten of them.
TEST_F(Fx, TextFieldCountsCharacters)
{
    TbuField *name = Add("name", ftuWideString);
    name->SetMaxSize(20);
    TbuField *code = Add("code", ftuChar);
    TswFieldEditor e(nullptr, name, false, true, false);
    auto *edit = qobject_cast<QLineEdit *>(e.Editor());
    ASSERT_NE(edit, nullptr);
    edit->show();
    Type(edit, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(edit->text(), QStringLiteral("abcdefghijklmnopqrst"));
    edit->clear();
    Type(edit, QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФХЦ"));
    EXPECT_EQ(edit->text(), QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФ")) << "twenty Cyrillic letters in twenty characters";
    NewRecord();
    // Saving must not shorten the text a second time: the field holds the same twenty letters as
    // the control.
    e.SaveValue(r);
    EXPECT_EQ(name->GetAsString(r), QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУФ"));

    TswFieldEditor ec(nullptr, code, false, true, false);
    // A ftuChar field takes one character although no size was set for it.
    EXPECT_EQ(qobject_cast<QLineEdit *>(ec.Editor())->maxLength(), 1);
}

// All cases write to the same record, each through a fresh editor. 4294967295 is the largest
// unsigned 32-bit value. The 64-bit cases use both ends of the range and the first number past the
// upper end. In "1O.5" the second character is the letter O, and "12ab" shows that leading digits
// are not enough.
TEST_F(Fx, NumbersKeepExactRangesAndReportWhatDoesNotConvert)
{
    TbuField *qty = Add("qty", ftuInteger, ffuUnsigned);
    TbuField *big = Add("big", ftuInt64);
    TbuField *sum = Add("sum", ftuCurrency);
    TbuField *rate = Add("rate", ftuFloat);
    NewRecord();
    struct Case
    {
        const char *name;
        TbuField *field;
        const char *text;
        bool ok;
        // The text expected back from the field; null means the stored value is not compared.
        const char *stored;
    } cases[] = {
        {"unsigned max", qty, "4294967295", true, nullptr},
        {"unsigned below zero", qty, "-1", false, nullptr},
        {"int64 max", big, "9223372036854775807", true, "9223372036854775807"},
        {"int64 min", big, "-9223372036854775808", true, "-9223372036854775808"},
        {"int64 past max", big, "9223372036854775808", false, nullptr},
        {"letters", big, "12ab", false, nullptr},
        {"money exact", sum, "10,25", true, "10.25"},
        {"money letters", sum, "1O.5", false, nullptr},
        {"float", rate, "0.125", true, "0.125"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TswFieldEditor e(nullptr, k.field, false, true, false);
        auto *n = qobject_cast<TswNumberEdit *>(e.Editor());
        ASSERT_NE(n, nullptr);
        n->setText(QString::fromLatin1(k.text));
        if (k.ok) {
            EXPECT_NO_THROW(e.SaveValue(r));
            if (k.stored) {
                EXPECT_EQ(k.field->GetAsString(r), QString::fromLatin1(k.stored));
            }
        } else {
            EXPECT_THROW(e.SaveValue(r), EConvertError) << "a value that does not convert is reported";
        }
    }
    TswFieldEditor e(nullptr, big, false, true, false);
    auto *n = qobject_cast<TswNumberEdit *>(e.Editor());
    // The limits are compared as 64-bit integers. A double cannot hold 9223372036854775807 and
    // would round it up to 9223372036854775808, one past the range.
    EXPECT_EQ(n->MinValue(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(n->MaxValue(), std::numeric_limits<qint64>::max());
    // An empty text stores Null; loading shows the stored value.
    n->clear();
    e.SaveValue(r);
    EXPECT_TRUE(big->IsNull(r));
    big->SetAsInt64(r, 42);
    // Loading puts the stored value into the control and also sets the state that Modified is
    // measured against, so the earlier clear no longer counts as a change.
    e.LoadValue(r);
    EXPECT_EQ(n->text(), QStringLiteral("42"));
    EXPECT_FALSE(e.Modified());
    n->setText(QStringLiteral("43"));
    EXPECT_TRUE(e.Modified());
}

// The kind of a date comes from the field's name without regard to case. The match is narrow:
// end_date counts as a period end, till_date does not.
TEST_F(Fx, DatesKnowPeriodEndsAndTimesGoThroughText)
{
    struct Case
    {
        const char *name;
        TDateTimeKindEx kind;
    } cases[] = {{"BEGIN_DT", dtkeBeginEh}, {"from_dt", dtkeBeginEh}, {"Till_Dt", dtkeEndEh},
                 {"end_date", dtkeEndEh},   {"till_date", dtkeNoneEh}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TswFieldEditor e(nullptr, Add(k.name, ftuDate), false, true, false);
        EXPECT_EQ(qobject_cast<TswDateTimeEdit *>(e.Editor())->KindEx(), k.kind);
    }
    // A date picked into an empty period end ends the day.
    TswFieldEditor till(nullptr, c->FieldByName(QStringLiteral("Till_Dt")), false, true, false);
    auto *td = qobject_cast<TswDateTimeEdit *>(till.Editor());
    td->SetValue(QVariant());
    td->setDate(QDate(2026, 5, 31));
    // A date field has no time part, so the value stays a plain date even at a period end.
    EXPECT_EQ(td->Value(), QVariant(QDate(2026, 5, 31)));
    TbuField *till_dt = Add("till_stamp", ftuDateTime);
    till_dt->SetMaxSize(0);
    TswFieldEditor stamp(nullptr, till_dt, false, true, false);
    auto *sd = qobject_cast<TswDateTimeEdit *>(stamp.Editor());
    // Here the kind is set by hand, so this part does not depend on how the field's name is read.
    sd->SetKindEx(dtkeEndEh);
    // The value must be empty before the date is picked, because the time of 23:59:59 is filled in
    // at the step from empty to a date.
    sd->SetValue(QVariant());
    sd->setDate(QDate(2026, 5, 31));
    EXPECT_EQ(sd->Value(), QVariant(QDateTime(QDate(2026, 5, 31), QTime(23, 59, 59))));
    // The control already has a value, so picking another date carries the existing time over:
    // first 23:59:59, then the 10:00 set by hand.
    sd->setDate(QDate(2026, 6, 1));
    EXPECT_EQ(sd->Value(), QVariant(QDateTime(QDate(2026, 6, 1), QTime(23, 59, 59)))) << "only from empty";
    sd->setTime(QTime(10, 0));
    sd->setDate(QDate(2026, 6, 2));
    EXPECT_EQ(sd->dateTime().time(), QTime(10, 0));
    TbuField *at = Add("at", ftuTime);
    NewRecord();
    TswFieldEditor e(nullptr, at, false, true, false);
    auto *d = qobject_cast<TswDateTimeEdit *>(e.Editor());
    d->setTime(QTime(13, 45, 10));
    e.SaveValue(r);
    // Just the first eight characters, hours to seconds, are compared; whatever follows them in
    // the text does not matter.
    EXPECT_EQ(at->GetAsString(r).left(8), QStringLiteral("13:45:10"));
    d->SetValue(QVariant());
    e.SaveValue(r);
    EXPECT_TRUE(at->IsNull(r)) << "an empty time stores Null";
}

TEST_F(Fx, RequiredValuesAndCheckBoxStates)
{
    TbuField *name = Add("name", ftuString, ffuRequired);
    TbuField *on = Add("active", ftuBoolean, ffuRequired);
    NewRecord();
    TswFieldEditor t(nullptr, name, false, true, false);
    // An editor that is not editing refuses CanEndEdit anyway. Showing it first makes sure that
    // the refusal below comes from the empty required value.
    t.ShowEditor();
    EXPECT_FALSE(t.CanEndEdit()) << "an empty required text refuses to end";
    qobject_cast<QLineEdit *>(t.Editor())->setText(QStringLiteral("x"));
    EXPECT_TRUE(t.CanEndEdit());

    TswFieldEditor b(nullptr, on, false, true, false);
    b.ShowEditor();
    // Null is the third state of the check box. It is shown as partly ticked, reads as false
    // through Value and is saved as Null, so Value alone cannot tell it from an unticked box.
    on->SetNull(r);
    b.LoadValue(r);
    EXPECT_EQ(qobject_cast<QCheckBox *>(b.Editor())->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(b.Value(), QVariant(false)) << "grayed reads as not ticked";
    EXPECT_FALSE(b.CanEndEdit());
    // The field is set to true behind the editor's back, so finding Null afterwards proves that
    // SaveValue wrote it.
    on->SetAsBool(r, true);
    b.SaveValue(r);
    EXPECT_TRUE(on->IsNull(r)) << "but saves Null";
    b.SetValue(true);
    EXPECT_TRUE(b.CanEndEdit());
    b.SaveValue(r);
    EXPECT_TRUE(on->GetAsBool(r));

    // A button editor's value is the screen's: never refused by the check itself.
    TswFieldEditor s(nullptr, name, false, true, false);
    // The editor keeps its own control and changes only its kind. The same empty required text
    // that was refused above now passes CheckValue.
    s.ReplaceEditor(s.Editor(), pkSimpleButton);
    qobject_cast<QLineEdit *>(s.Editor())->clear();
    EXPECT_TRUE(s.CheckValue());
    bool veto = false;
    // The handler has the last word: it copies the flag into Allow, and since the flag is false
    // the value is refused.
    s.OnCheckValue = [&](TswFieldEditor *, bool &Allow) { Allow = veto; };
    EXPECT_FALSE(s.CheckValue());
}

// The editor starts idle, where an edit can begin but not end. ShowEditor turns this round, a lock
// blocks both ending and cancelling, and HideEditor goes back to idle while the control lives on,
// hidden.
TEST_F(Fx, LockAndEditingStates)
{
    TswFieldEditor e(nullptr, Add("name", ftuString), false, true, false);
    EXPECT_TRUE(e.CanBeginEdit());
    EXPECT_FALSE(e.CanEndEdit()) << "not editing yet";
    e.ShowEditor();
    EXPECT_FALSE(e.CanBeginEdit());
    e.LockEditing();
    EXPECT_FALSE(e.CanEndEdit());
    EXPECT_FALSE(e.CanCancelEdit());
    e.UnlockEditing();
    EXPECT_TRUE(e.CanCancelEdit());
    e.HideEditor(nullptr);
    EXPECT_FALSE(e.Editing());
    EXPECT_TRUE(e.Editor()->isHidden());
    int clicks = 0;
    // A click counts just when the handler is given this very editor.
    e.OnClickButton = [&](QObject *, TswFieldEditor *Ed) { clicks += Ed == &e; };
    QAction *a = e.AddButton();
    ASSERT_NE(a, nullptr);
    a->trigger();
    EXPECT_EQ(clicks, 1);
    TswFieldEditor b(nullptr, Add("flag", ftuBoolean), false, true, false);
    // A check box has no place for a button, so callers must expect null here.
    EXPECT_EQ(b.AddButton(), nullptr);
}

TEST_F(Fx, LookupComboListsTheLookupRecordsAndSavesTheKey)
{
    TbuField *tariff = c->CreateField(QStringLiteral("tariff_id"), fkData, ftuInteger);
    auto *lk = static_cast<TbuLookupField *>(c->CreateField(QStringLiteral("tariff_name"), fkLookup, ftuString));
    // The arguments tie the key field of lines to the key of tariffs and name the field to show.
    // With key 2 the editor therefore shows the second tariff's name.
    lk->LookupSet(QStringLiteral("tariff_id"), QStringLiteral("tariffs"), QStringLiteral("tariff_id"),
                  QStringLiteral("name"), QString());
    NewRecord();
    tariff->SetAsInteger(r, 2);
    TswFieldEditor e(nullptr, lk, false, true, false);
    auto *combo = qobject_cast<QComboBox *>(e.Editor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    e.LoadValue(r);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Бизнес"));
    combo->setCurrentIndex(0);
    e.SaveValue(r);
    // The choice is written to the key field, not to the lookup field: index 0 is the first
    // tariff, so the key changes from 2 to 1.
    EXPECT_EQ(tariff->GetAsInteger(r), 1);
    // A key no longer in the lookup shows no selection; an empty text stores the empty key.
    tariff->SetAsInteger(r, 9);
    e.LoadValue(r);
    EXPECT_EQ(combo->currentIndex(), -1);
    // Nothing is selected, so saving writes Null over the 9. Loading a vanished key and saving it
    // again therefore does not keep it.
    e.SaveValue(r);
    EXPECT_TRUE(tariff->IsNull(r));
}

// In place too, a lookup whose metadata names its empty value offers it first and saves null.
TEST_F(Fx, ALookupsNamedEmptyValueIsOfferedFirstAndSavesNull)
{
    TbuField *tariff = c->CreateField(QStringLiteral("tariff_id"), fkData, ftuInteger);
    auto *lk = static_cast<TbuLookupField *>(c->CreateField(QStringLiteral("tariff_name"), fkLookup, ftuString));
    lk->LookupSet(QStringLiteral("tariff_id"), QStringLiteral("tariffs"), QStringLiteral("tariff_id"),
                  QStringLiteral("name"), QString());
    TbuXMLDocument doc("d", "1.0", "utf-8", true);
    TbuXMLNode *el = doc.Root()->AddChild(itElement, "field", QByteArray());
    el->AddChild(itElement, "view:form", QByteArray())->AddAttr("nullcaption", ToAnsi(QStringLiteral("( любой )")));
    // The metadata is attached before the editor is built, and the combo box already holds the
    // extra entry right after construction.
    lk->SetDOMNode(el);
    NewRecord();
    TswFieldEditor e(nullptr, lk, false, true, false);
    auto *combo = qobject_cast<QComboBox *>(e.Editor());
    ASSERT_NE(combo, nullptr);
    // Two tariffs and the empty value in front. The tariffs move down by one, so index 2 now means
    // key 2.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("( любой )"));
    e.LoadValue(r);
    EXPECT_EQ(combo->currentIndex(), 0) << "an empty key shows the empty value";
    combo->setCurrentIndex(2);
    e.SaveValue(r);
    EXPECT_EQ(tariff->GetAsInteger(r), 2);
    e.LoadValue(r);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Бизнес"));
    combo->setCurrentIndex(0);
    e.SaveValue(r);
    EXPECT_TRUE(tariff->IsNull(r));
    tariff->SetAsInteger(r, 9);
    e.LoadValue(r);
    EXPECT_EQ(combo->currentIndex(), -1) << "a key gone from the lookup is not the empty value";
    // The field belongs to the fixture and outlives doc, which goes at the end of this test.
    // Detaching the node keeps the field from pointing into a destroyed document.
    lk->SetDOMNode(nullptr);
}

TEST_F(Fx, CalculatedFieldsStoreNothingButTellTheScreen)
{
    TbuField *calc = c->CreateField(QStringLiteral("total"), fkCalc, ftuString);
    NewRecord();
    TswFieldEditor e(nullptr, calc, false, true, false);
    int saved = 0;
    // The counter goes up only when the handler receives the record being saved. For a calculated
    // field this handler is how the typed text can reach the program.
    e.OnSaveValue = [&](TswFieldEditor *, TbuRecord R) { saved += R == r; };
    qobject_cast<QLineEdit *>(e.Editor())->setText(QStringLiteral("zzz"));
    e.SaveValue(r);
    EXPECT_EQ(saved, 1);
}
