// Control-to-field wrappers: each kind of control loads, edits, checks and saves its field;
// nulls, required fields, lengths in characters, wrong input, read-only rules, hidden fields, marks.
#include <gtest/gtest.h>

#include "base/xml_document.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ui/batch_errors_view.h"
#include "ui/button_edit_wrappers.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"
#include "ui/length_limiter.h"

#include "shots.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <cstring>

#include <functional>
#include <memory>

// GoogleTest finds this overload by argument-dependent lookup in QString's own namespace, which is
// the global one. Inside the unnamed namespace below it would not be found, and a failed
// comparison would not print the text through it.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// GoogleTest builds a new fixture object for each test, so the database, the container and the
// record start afresh and no test sees the values another one saved.
class Wrappers : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The beep is a global hook. An empty function keeps the tests silent when typed
        // characters are refused for length.
        LengthLimiterBeep = [] {};
        c = db.CreateContainer(QStringLiteral("people"), QString());
        // The caption matters as much as the name here: wrappers put it into labels and error
        // messages, so tests compare texts such as "Укажите \"Имя\"" with the captions given
        // below.
        auto field = [&](const char *n, TbuDataType t, const char *caption, TbuFieldOptions o = {}) {
            TbuField *f = c->CreateField(QString::fromUtf8(n), fkData, t, o);
            f->SetCaption(QString::fromUtf8(caption));
            return f;
        };
        // This is the one field made required in SetUp, so it is the one that stops a save when
        // left empty and the one whose caption gets a mark.
        name = field("name", ftuString, "Имя", ffuRequired);
        name->SetMaxSize(10);
        qty = field("qty", ftuInteger, "Количество");
        amount = field("amount", ftuCurrency, "Сумма");
        born = field("born", ftuDate, "Родился");
        seen = field("begin_dt", ftuDateTime, "Начало");
        active = field("active", ftuBoolean, "Активен");
        color = field("color", ftuInteger, "Цвет");
        notes = field("notes", ftuString, "Заметки");
        kind = field("kind", ftuString, "Вид");
        // ffuIgnored makes this the field the database lacks: its controls are hidden, and it is
        // neither loaded nor saved.
        gone = field("gone", ftuString, "Нет в базе", ffuIgnored);
        // The record comes after the last CreateField call because its cells are laid out for the
        // fields that exist at this moment.
        rec = c->UserInsert();
        name->SetAsString(rec, QStringLiteral("Иван"));
        qty->SetAsInteger(rec, 3);
        // Currency counts ten-thousandths, so this is 12345678901234.5678. Doubles of that size
        // lie about 0.002 apart, and the nearest one reads back as .5684. A save that went through
        // the spin box's double would therefore show up as a changed raw value.
        amount->SetAsCurrency(rec, Currency::FromRaw(123456789012345678));
        // A valid date with a null QTime gives midnight, so the field holds a whole day.
        born->SetAsDateTime(rec, QDateTimeToDateTime(QDateTime(QDate(1990, 5, 17), QTime())));
        seen->SetAsDateTime(rec, QDateTimeToDateTime(QDateTime(QDate(2024, 1, 2), QTime(10, 30))));
        active->SetAsBool(rec, true);
        color->SetAsInteger(rec, clRed);
        notes->SetAsString(rec, QStringLiteral("строка 1\nстрока 2"));
        kind->SetAsString(rec, QStringLiteral("B"));
        form.resize(400, 400);
    }
    // Drops whichever record is current, the one from SetUp or the one AddField put in its place.
    // It also runs after a test that stopped at a failed ASSERT.
    void TearDown() override { c->UserCancel(); }
    // A field added to the container has no cell in the records made before it: the fixture's
    // record goes first and a new one is made after.
    TbuField *AddField(const QString &AName, TbuDataType AType, TbuFieldOptions AOptions = {})
    {
        // Pointers to the old record are dead after this, and the new one carries none of the
        // values SetUp wrote. Call it before loading a list, and set again whatever the test needs
        // to read.
        c->UserCancel();
        // Unlike the fields of SetUp this one gets no caption. A test that checks a message naming
        // the field has to set one itself.
        TbuField *f = c->CreateField(AName, fkData, AType, AOptions);
        rec = c->UserInsert();
        return f;
    }

    template <class W>
    W *Make(const char *ObjName)
    {
        // The form is the parent and deletes the control in the end. Tests that run several rows
        // may delete it earlier, which also takes it off the form.
        auto *w = new W(&form);
        // The object name is what AutoCreateWrapper searches by: for the field "name" it finds
        // edName and lblName.
        w->setObjectName(QString::fromLatin1(ObjName));
        return w;
    }

    TbuDatabase db;
    TbuDataContainer *c = nullptr;
    TbuField *name, *qty, *amount, *born, *seen, *active, *color, *notes, *kind, *gone;
    TbuRecord rec = nullptr;
    // Declared last, so destroyed first: the controls go while the database still exists. The
    // wrapper lists are locals of the tests and are gone before either.
    QWidget form;
};

} // namespace

// One row per kind of control: what it shows after loading, how the user changes it, what saving
// writes into the field.
TEST_F(Wrappers, EachKindLoadsEditsAndSaves)
{
    // The three functions hide the control's class, so one loop can drive line edits, combo boxes
    // and labels alike through a plain QWidget pointer.
    struct Case
    {
        const char *name;
        // A pointer to member lets a row name one of the fixture's fields. The loop resolves it
        // with this->*row.field.
        TbuField *Wrappers::*field;
        std::function<QWidget *(QWidget *)> make;
        std::function<QString(QWidget *)> shown;
        std::function<void(QWidget *)> edit;
        QString saved; // the field's text after saving
    };
    // The rows share one record, so their order counts: the label row expects the 3 written by
    // SetUp in qty, and the number row after it saves 42 into the same field. The first row also
    // shows that a line edit's text is trimmed on saving, "  Пётр " becoming "Пётр".
    const std::vector<Case> cases{
        {"line edit", &Wrappers::name, [](QWidget *p) { return new QLineEdit(p); },
         [](QWidget *w) { return static_cast<QLineEdit *>(w)->text(); },
         [](QWidget *w) { static_cast<QLineEdit *>(w)->setText(QStringLiteral("  Пётр ")); }, QStringLiteral("Пётр")},
        {"memo", &Wrappers::notes, [](QWidget *p) { return new QPlainTextEdit(p); },
         [](QWidget *w) { return static_cast<QPlainTextEdit *>(w)->toPlainText(); },
         [](QWidget *w) { static_cast<QPlainTextEdit *>(w)->setPlainText(QStringLiteral("новое")); },
         QStringLiteral("новое")},
        {"combo of texts", &Wrappers::kind,
         [](QWidget *p) {
             // The items have to be there before the values are loaded, because the field's "B" is
             // shown by picking the matching item. The edit then takes index 2, the third item,
             // "C".
             auto *cb = new QComboBox(p);
             cb->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
             return cb;
         },
         [](QWidget *w) { return static_cast<QComboBox *>(w)->currentText(); },
         [](QWidget *w) { static_cast<QComboBox *>(w)->setCurrentIndex(2); }, QStringLiteral("C")},
        {"check box", &Wrappers::active, [](QWidget *p) { return new QCheckBox(p); },
         [](QWidget *w) { return QString::number(static_cast<QCheckBox *>(w)->isChecked()); },
         [](QWidget *w) { static_cast<QCheckBox *>(w)->setChecked(false); }, QStringLiteral("False")},
        {"date", &Wrappers::born, [](QWidget *p) { return new QDateEdit(p); },
         [](QWidget *w) { return static_cast<QDateEdit *>(w)->date().toString(Qt::ISODate); },
         [](QWidget *w) { static_cast<QDateEdit *>(w)->setDate(QDate(2000, 1, 31)); },
         QDateTime(QDate(2000, 1, 31), QTime()).toString(QStringLiteral("dd.MM.yyyy"))},
        {"date and time", &Wrappers::seen, [](QWidget *p) { return new QDateTimeEdit(p); },
         [](QWidget *w) { return static_cast<QDateTimeEdit *>(w)->dateTime().toString(Qt::ISODate); },
         [](QWidget *w) { static_cast<QDateTimeEdit *>(w)->setDateTime(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7))); },
         QStringLiteral("04.03.2025 05:06:07")},
        {"label", &Wrappers::qty, [](QWidget *p) { return new QLabel(p); },
         [](QWidget *w) { return static_cast<QLabel *>(w)->text(); }, [](QWidget *) {}, QStringLiteral("3")},
        {"number", &Wrappers::qty, [](QWidget *p) { return new QDoubleSpinBox(p); },
         [](QWidget *w) { return static_cast<QDoubleSpinBox *>(w)->cleanText(); },
         [](QWidget *w) { static_cast<QDoubleSpinBox *>(w)->setValue(42); }, QStringLiteral("42")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A list for each row, so that a save touches just this row's field and the wrappers of
        // earlier rows do not write theirs again.
        TWrapperList list(c);
        QWidget *w = row.make(&form);
        TDataWrapper *wr = list.CreateWrapper(this->*row.field, w);
        list.LoadValues(rec);
        EXPECT_FALSE(wr->IsNull());
        EXPECT_FALSE(row.shown(w).isEmpty());
        row.edit(w);
        list.SaveValues(rec, false);
        TbuField *f = this->*row.field;
        QString text = f->GetAsString(rec);
        // Dates and flags are turned into text here instead of by GetAsString, so the expected
        // values do not depend on how the container formats those types.
        if (f == born)
            text = QDateTime(DateTimeToQDateTime(f->GetAsDateTime(rec))).toString(QStringLiteral("dd.MM.yyyy"));
        if (f == seen)
            text = DateTimeToQDateTime(f->GetAsDateTime(rec)).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        if (f == active)
            text = f->GetAsBool(rec) ? QStringLiteral("True") : QStringLiteral("False");
        EXPECT_EQ(text, row.saved);
        // The control goes before the list, which lives to the end of the pass, so a wrapper has
        // to survive the deletion of its control.
        delete w;
    }
}

TEST_F(Wrappers, NullsLoadEmptyAndTheFirstEmptyRequiredFieldStopsTheSave)
{
    // A record made apart from the fixture's one, with its fields still null. TearDown does not
    // know of it, so the test destroys it itself.
    TbuRecord empty = c->CreateRecord(rimNone);
    TWrapperList list(c);
    auto *edQty = Make<QLineEdit>("edQty");
    auto *edName = Make<QLineEdit>("edName");
    auto *lblName = Make<QLabel>("lblName");
    auto *dt = Make<QDateEdit>("edBorn");
    auto *num = Make<QDoubleSpinBox>("edAmount");
    // Wrappers are saved in the order they were created. With qty first, then the required name,
    // then born and amount, the error on the name comes after qty has been written and before the
    // other two are reached.
    list.CreateWrapper(qty, edQty);
    TDataWrapper *wName = list.CreateWrapper(name, edName, lblName);
    TDataWrapper *wBorn = list.CreateWrapper(born, dt);
    TDataWrapper *wAmount = list.CreateWrapper(amount, num);
    list.LoadValues(empty);
    EXPECT_TRUE(wName->IsNull());
    EXPECT_TRUE(wBorn->IsNull());
    EXPECT_TRUE(wAmount->IsNull());
    EXPECT_EQ(edQty->text(), QString());
    // The required name is null at this point, and the call answers true instead of throwing as
    // SaveValues does.
    EXPECT_TRUE(list.CheckRequired());

    edQty->setText(QStringLiteral("7"));
    // Blanks alone count as empty, so three spaces do not satisfy a required field.
    edName->setText(QStringLiteral("   "));
    try {
        list.SaveValues(empty, false);
        FAIL() << "no error";
    } catch (const EFieldRequired &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Укажите \"Имя\""));
    }
    // What came before the required field stays written; what came after was not reached.
    EXPECT_EQ(qty->GetAsInteger(empty), 7);
    // With the check off, the same save passes over the empty name and reaches the wrappers behind
    // it.
    list.SetSkipCheckError(true);
    list.SaveValues(empty, false);
    // A QDateEdit holds some date and a spin box some number even when they look empty. The
    // wrappers have to track null apart from the control's value, or this save would store a
    // default date and a zero.
    EXPECT_TRUE(born->IsNull(empty));
    EXPECT_TRUE(amount->IsNull(empty));
    c->DestroyRecord(empty);
}

TEST_F(Wrappers, TextIsLimitedInCharactersByTheFieldType)
{
    TWrapperList list(c);
    auto *edName = Make<QLineEdit>("edName");
    auto *edQty = Make<QLineEdit>("edQty");
    auto *edActive = Make<QLineEdit>("edActive");
    list.CreateWrapper(name, edName);
    list.CreateWrapper(qty, edQty);
    list.CreateWrapper(active, edActive);
    EXPECT_EQ(ControlMaxLength(edName), 10);
    // No size was set for qty and active, so 32 and 8 come from their types, while the 10 above
    // comes from SetMaxSize.
    EXPECT_EQ(ControlMaxLength(edQty), 32);
    EXPECT_EQ(ControlMaxLength(edActive), 8);
    // A varchar(10) takes ten Cyrillic letters, not the five that fill 10 bytes.
    for (QChar ch : QStringLiteral("АБВГДЕЖЗИКЛ")) {
        // The event carries its letter as text and needs no key code. sendEvent delivers it at
        // once, without the form being shown or the editor having focus.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edName, &press);
    }
    EXPECT_EQ(edName->text(), QStringLiteral("АБВГДЕЖЗИК"));
}

TEST_F(Wrappers, WrongInputRaisesOnSaveAndLeavesTheField)
{
    TWrapperList list(c);
    auto *edQty = Make<QLineEdit>("edQty");
    list.CreateWrapper(qty, edQty);
    list.LoadValues(rec);
    edQty->setText(QStringLiteral("три"));
    // Only the fact of an error is checked here. The exact type and message for a whole number are
    // checked in WholeNumbersRefuseLettersAndAWrongTextIsNamedInRussian.
    EXPECT_THROW(list.SaveValues(rec, false), std::exception);
    EXPECT_EQ(qty->GetAsInteger(rec), 3);
}

TEST_F(Wrappers, MoneyIsSavedExactly)
{
    TWrapperList list(c);
    auto *num = Make<QDoubleSpinBox>("edAmount");
    list.CreateWrapper(amount, num);
    list.LoadValues(rec);
    // Untouched: the exact amount, although a double cannot hold it.
    list.SaveValues(rec, false);
    EXPECT_EQ(amount->GetAsCurrency(rec).Value, 123456789012345678);
    num->setValue(0.1);
    // In doubles 0.1 + 0.2 is 0.30000000000000004. The saved amount has to be exactly 0.3, which
    // is 3000 ten-thousandths.
    num->setValue(num->value() + 0.2);
    list.SaveValues(rec, false);
    EXPECT_EQ(amount->GetAsCurrency(rec).Value, 3000);
}

TEST_F(Wrappers, MoneyWithoutAFormatShowsKopecksAndKeepsFinerParts)
{
    TWrapperList list(c);
    auto *num = Make<QDoubleSpinBox>("edAmount");
    list.CreateWrapper(amount, num);
    amount->SetAsCurrency(rec, Currency::FromRaw(125000));
    list.LoadValues(rec);
    // Raw 125000 is 12.5, and it is shown with two decimals, as money is written.
    EXPECT_EQ(num->text(), "12.50");
    amount->SetAsCurrency(rec, Currency::FromRaw(125001));
    list.LoadValues(rec);
    // One ten-thousandth more makes the editor show four decimals. A QDoubleSpinBox keeps two by
    // default and rounds its value to them, so without the extra places 12.5001 would turn into
    // 12.50.
    EXPECT_EQ(num->text(), "12.5001");
}

TEST_F(Wrappers, AClickOnACaptionFocusesItsControlWhenItCan)
{
    TWrapperList list(c);
    auto *label = Make<QLabel>("lblName");
    auto *edit = Make<QLineEdit>("edName");
    auto *other = Make<QLineEdit>("edOther");
    // The form has no layout, so the places are set by hand. The label has to cover the point (5,
    // 5) that the click uses.
    label->setGeometry(10, 10, 100, 20);
    edit->setGeometry(120, 10, 100, 20);
    other->setGeometry(120, 40, 100, 20);
    list.CreateWrapper(name, edit, label);
    // Wrapping the edit with its label makes them buddies. The rest of the test relies on that
    // link, so it stops here if the link is missing.
    ASSERT_EQ(label->buddy(), edit);
    form.show();
    // A widget has focus only within the active window; without this hasFocus() could stay false
    // whatever the click did.
    QApplication::setActiveWindow(&form);
    // Focus starts on another editor, so the click has to move it for the check to pass.
    other->setFocus();
    QApplication::processEvents();
    // Sends a full click, press and release, straight to the label. On release the set of held
    // buttons is already empty, as in a real event, and processEvents then handles whatever the
    // click has posted.
    const auto Click = [&] {
        QMouseEvent Press(QEvent::MouseButtonPress, QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &Press);
        QApplication::sendEvent(label, &Release);
        QApplication::processEvents();
    };
    Click();
    EXPECT_TRUE(edit->hasFocus());
    // The accelerator's underline shows only while Alt is held.
    EXPECT_FALSE(label->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, label));
    // The underline rule is carried by a style of the label's own, so the style of the rest of the
    // application keeps its hint.
    EXPECT_NE(label->style(), QApplication::style());
    // Focus leaves the edit before it is disabled, because Qt itself moves focus away from a
    // widget that is disabled while focused.
    other->setFocus();
    edit->setEnabled(false);
    Click();
    EXPECT_TRUE(other->hasFocus()) << "a disabled control takes no focus";
    form.hide();
}

TEST_F(Wrappers, ReadOnlyByTheListAndByTheMetadata)
{
    // Builds the metadata by hand: a field element with a view:form child whose readonly is "1".
    // This makes notes read-only without any call on the list.
    TbuXMLDocument doc("d", "1.0", "utf-8", true);
    TbuXMLNode *el = doc.Root()->AddChild(itElement, "field", QByteArray());
    el->AddChild(itElement, "view:form", QByteArray())->AddAttr("readonly", "1");
    notes->SetDOMNode(el);
    TWrapperList list(c);
    auto *edName = Make<QLineEdit>("edName");
    auto *mmNotes = Make<QPlainTextEdit>("mmNotes");
    auto *chk = Make<QCheckBox>("chkActive");
    TDataWrapper *wName = list.CreateWrapper(name, edName);
    TDataWrapper *wNotes = list.CreateWrapper(notes, mmNotes);
    TDataWrapper *wActive = list.CreateWrapper(active, chk);
    EXPECT_EQ(chk->text(), QStringLiteral("Активен"));
    list.LoadValues(rec);
    EXPECT_FALSE(wName->IsReadOnly());
    EXPECT_TRUE(wNotes->IsReadOnly());
    EXPECT_TRUE(mmNotes->isReadOnly());
    list.SetReadOnly(true);
    EXPECT_TRUE(edName->isReadOnly());
    // A check box has no read-only mode as text editors have, so it is disabled instead.
    EXPECT_FALSE(chk->isEnabled());
    // Loading only ever adds read-only.
    list.LoadValues(rec);
    EXPECT_TRUE(wName->IsReadOnly());
    EXPECT_TRUE(wActive->IsReadOnly());
    // Saving may skip the read-only ones.
    edName->setText(QStringLiteral("Другое"));
    // The second argument makes the save pass over read-only wrappers. setText works on a
    // read-only QLineEdit, so without the skip "Другое" would be a candidate for saving.
    list.SaveValues(rec, true);
    EXPECT_EQ(name->GetAsString(rec), QStringLiteral("Иван"));
    // The field outlives the document, which is a local of this test, so the node is detached
    // before the document frees it.
    notes->SetDOMNode(nullptr);
}

TEST_F(Wrappers, AFieldTheDatabaseLacksIsHiddenWithItsPanel)
{
    // Two panels for the two cases: this one holds nothing but the missing field's label and
    // editor, the other one also holds a button.
    auto *panel = new QFrame(&form);
    auto *lblGone = new QLabel(panel);
    auto *edGone = new QLineEdit(panel);
    auto *other = new QFrame(&form);
    auto *lblGone2 = new QLabel(other);
    auto *edGone2 = new QLineEdit(other);
    auto *keep = new QPushButton(other);
    form.show();
    TWrapperList list(c);
    TDataWrapper *w = list.CreateWrapper(gone, edGone, lblGone);
    list.CreateWrapper(gone, edGone2, lblGone2);
    // isHidden() tells whether the widget itself was hidden, not whether it can be seen. A child
    // of a hidden panel that was not hidden itself would answer false, so each control is checked
    // on its own.
    EXPECT_TRUE(edGone->isHidden());
    EXPECT_TRUE(lblGone->isHidden());
    gone->SetAsString(rec, QStringLiteral("x"));
    list.LoadValues(rec);
    EXPECT_EQ(edGone->text(), QString()); // never loaded
    EXPECT_TRUE(panel->isHidden());
    // The button is still of use, so its panel stays and just the label and the editor in it are
    // hidden.
    EXPECT_FALSE(other->isHidden());
    EXPECT_FALSE(keep->isHidden());
    EXPECT_TRUE(edGone2->isHidden());
    gone->SetAsString(rec, QStringLiteral("kept"));
    edGone->setText(QStringLiteral("changed"));
    list.SaveValues(rec, false);
    // Saving passes the field over as well: the editor's "changed" does not replace the value in
    // the record.
    EXPECT_EQ(gone->GetAsString(rec), QStringLiteral("kept"));
    // The wrapper of a hidden field stays in the list and can still be found by its control.
    EXPECT_EQ(list.WrapperByControl(edGone), w);
    form.hide();
}

TEST_F(Wrappers, RequiredAndModifiedMarksFollowTheField)
{
    auto *lblName = Make<QLabel>("lblName");
    lblName->move(8, 10);
    auto *edName = Make<QLineEdit>("edName");
    edName->move(100, 10);
    {
        TWrapperList list(c);
        // Finds both controls by their names, gives the empty label the caption with a colon and
        // makes it the editor's buddy.
        TDataWrapper *w = list.AutoCreateWrapper(&form, QStringLiteral("name"));
        EXPECT_EQ(w->Control(), edName);
        EXPECT_EQ(lblName->text(), QStringLiteral("Имя:"));
        EXPECT_EQ(lblName->buddy(), edName);
        ASSERT_NE(w->RequiredLabel(), nullptr);
        EXPECT_EQ(w->RequiredLabel()->text(), QStringLiteral("*"));
        EXPECT_EQ(w->RequiredLabel()->x(), 8);
        // The mark takes the caption's old place at 8 and pushes the caption right by its own
        // width and a gap of 2. A mark 6 pixels wide would put the caption at 16.
        EXPECT_EQ(lblName->x(), 8 + w->RequiredLabel()->width() + 2);
        w->SetIsRequired(false);
        EXPECT_EQ(w->RequiredLabel(), nullptr);
        // Taking the mark away undoes the shift, so switching it on and off does not make the
        // caption creep to the right.
        EXPECT_EQ(lblName->x(), 8);
        w->SetIsRequired(true);
        EXPECT_NE(w->RequiredLabel(), nullptr);
        // The field already has a wrapper, and in the next line the form has no control for qty.
        // Both raise an error instead of returning null.
        EXPECT_THROW(list.AutoCreateWrapper(&form, QStringLiteral("name")), Exception);
        EXPECT_THROW(list.AutoCreateWrapper(&form, QStringLiteral("qty")), Exception);
    }
    // The wrapper went: its mark went and the caption is back in its place.
    EXPECT_EQ(lblName->x(), 8);

    QLabel *m1 = AddModifiedMark(edName);
    // A second call returns the mark that is already there, so callers need not check first.
    EXPECT_EQ(AddModifiedMark(edName), m1);
    EXPECT_TRUE(HasModifiedMark(edName));
    // This mark stands left of the editor and moves nothing: with the editor at 100 and a mark 6
    // wide it would be at 92.
    EXPECT_EQ(m1->x(), edName->x() - m1->width() - 2);
    RemoveModifiedMark(edName);
    EXPECT_FALSE(HasModifiedMark(edName));
}

// A caption that a layout places keeps its mark beside its text, wherever the layout puts it.
TEST_F(Wrappers, TheRequiredMarkOfALaidOutCaptionStandsBesideItsText)
{
    // A layout would undo any move of the caption, so the shift used on a free form cannot work
    // here. The caption's left contents margin makes the room instead, and the layout takes it
    // into account.
    QWidget host;
    auto *rows = new QFormLayout(&host);
    auto *lblName = new QLabel(QStringLiteral("x"), &host);
    auto *edName = new QLineEdit(&host);
    rows->addRow(lblName, edName);
    auto *lblRight = new QLabel(QStringLiteral("Справа"), &host);
    // Right-aligned text starts somewhere inside the label and not at its left edge, so the mark
    // needs a different place than in the first row.
    lblRight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows->addRow(lblRight, new QLineEdit(&host));
    host.resize(400, 80);
    host.show();
    TWrapperList list(c);
    TDataWrapper *w = list.CreateWrapper(name, edName, lblName);
    QLabel *mark = w->RequiredLabel();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(RequiredMarkOf(lblName), mark) << "a second mark is not added over it";
    QLabel *right = AddRequiredMark(lblRight);
    // A changed margin makes the layout run again from a posted event. Positions read before that
    // event is handled would be the old ones.
    QApplication::processEvents();
    for (QLabel *l : {lblName, lblRight}) {
        QLabel *m = l == lblName ? mark : right;
        SCOPED_TRACE(l->text().toStdString());
        EXPECT_TRUE(m->isVisible());
        // The whole caption shows and the mark ends before its text starts.
        EXPECT_GE(l->width(), l->sizeHint().width());
        const QRect r = l->contentsRect();
        const int text = l->fontMetrics().horizontalAdvance(l->text());
        // QRect::right() is the last pixel inside, hence the + 1. With a left of 0, a width of 100
        // and a text of 40 pixels, right() is 99 and the text starts at 60.
        const int textLeft = (l->alignment() & Qt::AlignRight) ? r.right() + 1 - text : r.left();
        // mapTo needs its target to be an ancestor of the widget, so this line also relies on the
        // mark being a child of the caption.
        const QRect onLabel(m->mapTo(l, QPoint(0, 0)), m->size());
        EXPECT_LE(onLabel.right(), textLeft);
        EXPECT_GE(onLabel.left(), 0);
    }
    const int room = lblName->contentsMargins().left();
    EXPECT_GT(room, 0);
    w->SetIsRequired(false);
    EXPECT_EQ(w->RequiredLabel(), nullptr);
    EXPECT_EQ(lblName->contentsMargins().left(), 0) << "the room goes with the mark";
    RemoveRequiredMark(right);
    EXPECT_EQ(lblRight->contentsMargins().left(), 0);
}

TEST_F(Wrappers, CopyNamesAndIdentifiers)
{
    EXPECT_EQ(MakeCopyName(QStringLiteral("Тариф")), QStringLiteral("Тариф (копия)"));
    // A plain "(копия)" counts as the first copy, so the next is 2. A number is raised where it
    // stands and the text after it stays, while brackets without a number, as in "(копия abc)",
    // are ordinary text and get a new ending.
    EXPECT_EQ(MakeCopyName(QStringLiteral("Тариф (копия)")), QStringLiteral("Тариф (копия 2)"));
    EXPECT_EQ(MakeCopyName(QStringLiteral("Тариф (копия 7) x")), QStringLiteral("Тариф (копия 8) x"));
    EXPECT_EQ(MakeCopyName(QStringLiteral("Пакет (копия abc)")), QStringLiteral("Пакет (копия abc) (копия)"));
    // Blanks are dropped in both cases. The Russian words keep their small letters, while the
    // Latin ones are each given a capital.
    EXPECT_EQ(CaptionToIdentifier(QStringLiteral("номер телефона 2")), QStringLiteral("номертелефона2"));
    EXPECT_EQ(CaptionToIdentifier(QStringLiteral("client id")), QStringLiteral("ClientId"));
}

TEST_F(Wrappers, DateTimePickedIntoAnEmptyEditorTakesTheEdgeOfTheDay)
{
    // The new field makes a new record, so it has to come before the list is loaded.
    TbuField *till = AddField(QStringLiteral("till_dt"), ftuDateTime);
    TWrapperList list(c);
    auto *from = Make<QDateTimeEdit>("edFrom");
    auto *to = Make<QDateTimeEdit>("edTill");
    // CreateWrapper picks the wrapper's class by the control, and the cast relies on that choice
    // without checking it.
    auto *wFrom = static_cast<TDBDateTimeEditEhWrapper *>(list.CreateWrapper(seen, from));
    auto *wTo = static_cast<TDBDateTimeEditEhWrapper *>(list.CreateWrapper(till, to));
    EXPECT_EQ(wFrom->DayEdge(), deBeginOfDay);
    EXPECT_EQ(wTo->DayEdge(), deEndOfDay);
    seen->SetNull(rec);
    list.LoadValues(rec);
    from->setDateTime(QDateTime(QDate(2025, 6, 1), QTime(14, 0)));
    to->setDateTime(QDateTime(QDate(2025, 6, 30), QTime(14, 0)));
    // The picked time of 14:00 gives way to the edge of the day: midnight for the start of a
    // period and 23:59:59 for its end, so that the last day is covered whole.
    EXPECT_EQ(from->time(), QTime(0, 0));
    EXPECT_EQ(to->time(), QTime(23, 59, 59));
}

TEST_F(Wrappers, ColourButtonNullAndDefault)
{
    TWrapperList list(c);
    auto *btn = Make<TColorPickerButton>("btColor");
    // Stands in for the colour dialog, which would wait for a user, and always answers pure red.
    btn->ChooseColor = [](const QColor &, QWidget *) { return QColor(255, 0, 0); };
    auto *w = static_cast<TColorPickerButtonWrapper *>(list.CreateWrapper(color, btn));
    EXPECT_EQ(btn->DefaultText(), QStringLiteral("( по умолчанию )"));
    // SetUp stored red in this field. Without clearing it, picking red would prove nothing.
    color->SetNull(rec);
    list.LoadValues(rec);
    EXPECT_TRUE(w->IsNull());
    btn->click();
    EXPECT_EQ(w->Color(), clRed);
    list.SaveValues(rec, false);
    // The round trip from QColor to the stored number has to keep the channels in place: with red
    // and blue swapped the value would not be clRed.
    EXPECT_EQ(color->GetAsInteger(rec), clRed);
    // The default is stored as null and not as some colour, so choosing it clears the field.
    btn->DefaultAction()->trigger();
    list.SaveValues(rec, false);
    EXPECT_TRUE(color->IsNull(rec));
    // A required field may not be null, so the choice that would store null loses its text.
    w->SetIsRequired(true);
    EXPECT_TRUE(btn->DefaultText().isEmpty());
}

namespace {

// A chooser of a client id that names it "Клиент <id>".
class TTestChooser : public TIdNameEditButtonWrapper
{
public:
    using TIdNameEditButtonWrapper::TIdNameEditButtonWrapper;
    // The id the next choice will give. Zero means that the user picks nothing.
    qint64 Next = 0;
    bool ChooseValue(QWidget *) override
    {
        // False reports that nothing was chosen, and the value has to be left untouched in that
        // case.
        if (IsReadOnly() || !Next)
            return false;
        FIDValue = Next;
        // The old name belongs to the old id. With it cleared, the name shown for the new id comes
        // from LookupName.
        FNameValue.clear();
        return true;
    }
    QString LookupName() override { return QStringLiteral("Клиент %1").arg(FIDValue.toLongLong()); }
};

} // namespace

TEST_F(Wrappers, ChoosersShowTheNullCaptionButNeverStoreIt)
{
    TbuField *clientName = AddField(QStringLiteral("client_name"), ftuString);
    TWrapperList list(c);
    auto *lbl = Make<QLabel>("lbClient");
    auto *ed = Make<QLineEdit>("edClient");
    auto *bt = Make<QPushButton>("btClient");
    // Built directly, since this class belongs to the test. Passing the list makes its LoadValues
    // and SaveValues reach the wrapper, which keeps the id in qty and the name in client_name.
    auto *w = new TTestChooser(&list, QStringLiteral("qty"), QStringLiteral("client_name"), ed, lbl, bt, QString());
    qty->SetNull(rec);
    list.LoadValues(rec);
    EXPECT_EQ(ed->text(), QString());
    // The caption for null is just a tooltip. The editor's text stays empty, so the save has no
    // caption to store as a client's name.
    EXPECT_EQ(ed->toolTip(), QStringLiteral("( не указан )"));
    list.SaveValues(rec, false);
    EXPECT_TRUE(clientName->IsNull(rec));

    w->Next = 77;
    {
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        // A double click in the editor opens the chooser as the button does.
        QApplication::sendEvent(ed, &dbl);
    }
    EXPECT_EQ(ed->text(), QStringLiteral("Клиент 77"));
    list.SaveValues(rec, false);
    EXPECT_EQ(qty->GetAsInteger(rec), 77);
    EXPECT_EQ(clientName->GetAsString(rec), QStringLiteral("Клиент 77"));

    // Read-only disables the button; editable again enables it.
    w->SetIsReadOnly(true);
    EXPECT_FALSE(bt->isEnabled());
    w->Next = 5;
    // A disabled button ignores click(), and ChooseValue refuses a read-only wrapper too, so the 5
    // waiting in Next is not taken and 77 stays.
    bt->click();
    EXPECT_EQ(w->IDValue().toLongLong(), 77);
    w->SetIsReadOnly(false);
    EXPECT_TRUE(bt->isEnabled());
    // Delete clears a value that is not required.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(ed, &del);
    EXPECT_TRUE(w->IsNull());
}

TEST_F(Wrappers, BatchErrorsViewListsTheFailedRowsGrouped)
{
    TswContainerBuffer b(c);
    TbuRecord r1 = b.UserAdd();
    TbuRecord r2 = b.UserAdd();
    b.FieldByName(u"name")->SetAsString(r1, QStringLiteral("первый"));
    b.FieldByName(u"name")->SetAsString(r2, QStringLiteral("второй"));
    // As the checking apply marks them.
    b.BatchErrorsMessages() << QStringLiteral("ORA-02290: check constraint");
    // Marks the records through their raw bytes: the flag first, then two 32-bit numbers behind
    // the flags. The operation is stored one higher than its enum value. A change in the record's
    // layout has to be repeated here.
    for (TbuRecord r : {r1, r2}) {
        TbuRecordSet::SetRecordFlags(r, rfBatchFailed, rfBatchFailed);
        quint32 one = 1, op = boInsert + 1;
        // memcpy writes into the byte buffer without asking for the alignment that a quint32
        // pointer would need.
        std::memcpy(r + RecordFlagsOffset + 4, &one, 4);
        std::memcpy(r + RecordFlagsOffset + 8, &op, 4);
        b.BatchErrorsRecords()->Add(r);
    }
    TShowBatchErrorsOptions o;
    o.Buffer = &b;
    TfrmBatchErrorsView view(nullptr, o);
    EXPECT_FALSE(view.Expanded());
    EXPECT_TRUE(view.pnlRecords->isHidden());
    view.btnMore->click();
    ASSERT_NE(view.Frame, nullptr);
    // The tree has three levels: operation, message, record. Two inserts that failed with the same
    // message give one operation with one message and two rows under it.
    ASSERT_EQ(view.Frame->topLevelItemCount(), 1);
    QTreeWidgetItem *op = view.Frame->topLevelItem(0);
    EXPECT_EQ(op->text(0), QStringLiteral("Ошибка добавления записи"));
    ASSERT_EQ(op->childCount(), 1);
    EXPECT_EQ(op->child(0)->text(0), QStringLiteral("ORA-02290: check constraint"));
    EXPECT_EQ(op->child(0)->childCount(), 2);
    EXPECT_EQ(view.btnMore->text(), QStringLiteral("<< Скрыть"));
    o.OnlyCancelButton = true;
    o.ForceShowErrors = true;
    // The same options with two flags more: the errors are open from the start, and both the OK
    // button and the button that opens the list are gone.
    TfrmBatchErrorsView only(nullptr, o);
    EXPECT_TRUE(only.btnOk->isHidden());
    EXPECT_TRUE(only.btnMore->isHidden());
    EXPECT_TRUE(only.Expanded());
}

namespace {
// A form's own handling of an edit, as forms install it.
class TFormKeys : public QObject
{
public:
    int keys = 0, exits = 0;
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() == QEvent::KeyPress)
            ++keys;
        if (E->type() == QEvent::FocusOut)
            ++exits;
        // False lets the event travel on to the editor. The filter counts without changing what
        // the editor does.
        return false;
    }
};
} // namespace

TEST_F(Wrappers, TheMultilanguageEditorKeepsTheFormsOwnHandlers)
{
    TbuField *title = AddField(QStringLiteral("title"), ftuString, ffuLocalizable);
    // Both hooks are globals, and the second captures a local of this test by reference, so they
    // are cleared at the end before that local goes.
    MultilanguageEnabledHook = [] { return true; };
    int opened = 0;
    MultilanguageEditValue = [&](QWidget *, const QString &, QString &v, bool, bool) {
        ++opened;
        v = QStringLiteral("{\"ru\":\"Заголовок\"}");
        return true;
    };
    form.show();
    auto *edTitle = Make<QLineEdit>("edTitle");
    auto *edOther = Make<QLineEdit>("edOther");
    TFormKeys formKeys;
    // Installed before the wrapper exists, as a form would do. Qt calls the filter installed last
    // first, so a filter added later by the wrapper could swallow events before this one sees
    // them.
    edTitle->installEventFilter(&formKeys);
    TWrapperList list(c);
    auto *w = static_cast<TEditWrapper *>(list.CreateWrapper(title, edTitle));
    list.LoadValues(rec);
    QFocusEvent in(QEvent::FocusIn);
    // The button for the translations appears when the editor gets focus, so the event is sent
    // before the button is looked for.
    QApplication::sendEvent(edTitle, &in);
    ASSERT_NE(w->MUDButton(), nullptr);
    EXPECT_EQ(w->MUDButton()->objectName(), QStringLiteral("edTitle_mui_btn"));
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QApplication::sendEvent(edTitle, &f4);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(edTitle, &a);
    EXPECT_EQ(opened, 1);
    // Only the start is compared, because the letter typed after F4 may have changed the rest of
    // the text.
    EXPECT_EQ(edTitle->text().left(4), QStringLiteral("{\"ru"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edTitle, &out);
    // At least one of the two keys has to reach the form's filter: F4 may be used up by the
    // wrapper, a plain letter may not.
    EXPECT_GE(formKeys.keys, 1);
    EXPECT_EQ(formKeys.exits, 1);
    // Read-only: the editor shows the texts, the value stays.
    w->SetIsReadOnly(true);
    edTitle->setText(QStringLiteral("x"));
    QApplication::sendEvent(edTitle, &in);
    QApplication::sendEvent(edTitle, &f4);
    // F4 opens the editor a second time, but the text its hook hands back is not taken over.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(edTitle->text(), QStringLiteral("x"));
    Q_UNUSED(edOther);
    MultilanguageEditValue = nullptr;
    MultilanguageEnabledHook = nullptr;
    form.hide();
}

namespace {

// Keys as the operator types them: digits, letters and separators with their own key codes.
void Type(QWidget *W, const QString &Text)
{
    for (QChar ch : Text) {
        // Qt's codes for Latin letters, digits and separators equal their character codes: "e"
        // gives Key_A + 4, which is Key_E, and "5" gives its own code. The formula holds for Latin
        // letters only, so type no Cyrillic through it.
        const int key = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - u'A') : ch.unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(W, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(W, &release);
    }
}

QString ShownText(QWidget *W)
{
    // Reads the line edit inside a spin box or date editor, so it returns the text as it stands
    // and not the value the control makes of it. The widget has to contain such a child.
    return W->findChild<QLineEdit *>()->text();
}

} // namespace

TEST_F(Wrappers, ADateTypedIntoAnEmptyEditorKeepsItsDotsAndTheCalendarOpensAtToday)
{
    TWrapperList list(c);
    auto *dt = Make<QDateEdit>("edBorn");
    // calendarWidget() returns null unless the popup is switched on.
    dt->setCalendarPopup(true);
    auto *dtm = Make<QDateTimeEdit>("edBegin");
    list.CreateWrapper(born, dt);
    list.CreateWrapper(seen, dtm);
    born->SetNull(rec);
    seen->SetNull(rec);
    list.LoadValues(rec);
    form.show();
    Type(dt, QStringLiteral("15.03.2025"));
    EXPECT_EQ(ShownText(dt), QStringLiteral("15.03.2025"));
    Type(dtm, QStringLiteral("01.02.2024"));
    EXPECT_EQ(dtm->date(), QDate(2024, 2, 1));
    list.SaveValues(rec, false);
    EXPECT_EQ(DateTimeToQDateTime(born->GetAsDateTime(rec)).date(), QDate(2025, 3, 15));
    EXPECT_EQ(DateTimeToQDateTime(seen->GetAsDateTime(rec)).date(), QDate(2024, 2, 1));

    // The calendar of an empty editor shows this month, in Russian.
    born->SetNull(rec);
    list.LoadValues(rec);
    QCalendarWidget *cal = dt->calendarWidget();
    ASSERT_NE(cal, nullptr);
    EXPECT_EQ(cal->locale().language(), QLocale::Russian);
    // Four pixels from the right edge at mid-height, which is on the button that drops the
    // calendar down.
    const QPointF arrow(dt->width() - 4, dt->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, arrow, dt->mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(dt, &press);
    EXPECT_TRUE(cal->isVisible());
    EXPECT_EQ(cal->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(cal->monthShown(), QDate::currentDate().month());
    // The calendar sits in a popup window of its own, so that window is hidden separately.
    cal->window()->hide();
}

TEST_F(Wrappers, AnImpossibleDateIsKeptAsTypedAndRefusedOnSave)
{
    TWrapperList list(c);
    auto *dt = Make<QDateEdit>("edBorn");
    list.CreateWrapper(born, dt);
    list.LoadValues(rec);
    form.show();
    const TDateTime before = born->GetAsDateTime(rec);
    dt->setFocus();
    // Puts the editor on its first section, the day, and selects it, so that the typed digits
    // replace the old date from the beginning.
    dt->setCurrentSectionIndex(0);
    dt->setSelectedSection(dt->sectionAt(0));
    // Without dots the digits have to flow from section to section: 31, then 02, then 2026.
    // February has no 31st day, so no valid date comes out.
    Type(dt, QStringLiteral("31022026"));
    EXPECT_EQ(ShownText(dt), QStringLiteral("31.02.2026"));
    // Leaving the field does not put the editor's own day back either.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(dt, &out);
    EXPECT_EQ(ShownText(dt), QStringLiteral("31.02.2026"));
    try {
        list.SaveValues(rec, false);
        ADD_FAILURE() << "the impossible date was saved";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Поле \"Родился\": \"31.02.2026\" не является датой"));
    }
    EXPECT_EQ(born->GetAsDateTime(rec), before);
    // The refused text stays in the editor, so the user can correct it instead of typing it again.
    EXPECT_EQ(ShownText(dt), QStringLiteral("31.02.2026"));
    form.hide();
}

// Into an empty or a filled editor, with or without the dots, in a date and a date-time editor.
TEST_F(Wrappers, ImpossibleDatesStayAsTypedWhereverTheyAreTyped)
{
    struct Case
    {
        bool Empty, DateTime;
        QString Typed, Shown;
    };
    // The rows use days that the month lacks, not digits that are out of range: 31 April and 30
    // February 2025 have a valid day and a valid month that do not go together.
    const Case cases[] = {
        {true, false, u"31.02.2026"_qs, u"31.02.2026"_qs}, {true, false, u"31022026"_qs, u"31.02.2026"_qs},
        {false, false, u"30.02.2025"_qs, u"30.02.2025"_qs}, {true, false, u"31.04.2026"_qs, u"31.04.2026"_qs},
        {true, true, u"31.02.2026"_qs, u"31.02.2026"_qs},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Typed.toStdString() + (k.Empty ? " empty" : " filled") + (k.DateTime ? " date-time" : ""));
        TWrapperList list(c);
        QDateTimeEdit *dt = k.DateTime ? static_cast<QDateTimeEdit *>(Make<QDateTimeEdit>("edBegin"))
                                       : Make<QDateEdit>("edBorn");
        TbuField *f = k.DateTime ? seen : born;
        list.CreateWrapper(f, dt);
        if (k.Empty)
            f->SetNull(rec);
        else
            f->SetAsDateTime(rec, QDateTimeToDateTime(QDateTime(QDate(2020, 5, 5), QTime(0, 0))));
        list.LoadValues(rec);
        form.show();
        dt->setFocus();
        dt->setCurrentSectionIndex(0);
        dt->setSelectedSection(dt->sectionAt(0));
        // Zero stands for null here and in the comparison after the save, so a null field that was
        // given a date would be noticed.
        const TDateTime before = f->IsNull(rec) ? 0 : f->GetAsDateTime(rec);
        Type(dt, k.Typed);
        // A date-time editor shows the time after the date, so only the beginning can be compared.
        EXPECT_TRUE(ShownText(dt).startsWith(k.Shown)) << ShownText(dt).toStdString();
        EXPECT_THROW(list.SaveValues(rec, false), EConvertError);
        EXPECT_EQ(f->IsNull(rec) ? 0 : f->GetAsDateTime(rec), before) << "nothing is saved";
        EXPECT_TRUE(ShownText(dt).startsWith(k.Shown)) << ShownText(dt).toStdString();
        form.hide();
    }
}

TEST_F(Wrappers, NumbersTakeADecimalCommaAndAPoint)
{
    struct Case
    {
        QLocale locale;
        const char *typed;
        qint64 raw;
    };
    // The raw values are ten-thousandths: 12.5 is 125000. In the C locale the comma separates
    // groups, so "12,5" taken literally could read as 125, which would be 1250000.
    const std::vector<Case> cases{
        {QLocale::c(), "12,5", 125000},
        {QLocale::c(), "12.5", 125000},
        {QLocale(QLocale::Russian, QLocale::Russia), "12,5", 125000},
        {QLocale(QLocale::Russian, QLocale::Russia), "12.5", 125000},
        {QLocale(QLocale::Russian, QLocale::Russia), "7", 70000},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.locale.name().toStdString() + " " + row.typed);
        TWrapperList list(c);
        auto *num = Make<QDoubleSpinBox>("edAmount");
        // The locale is set before the wrapper is made, so that the wrapper meets the control as a
        // form would hand it over.
        num->setLocale(row.locale);
        list.CreateWrapper(amount, num);
        amount->SetNull(rec);
        list.LoadValues(rec);
        // Selecting all makes the typed text replace whatever the editor shows for null.
        num->findChild<QLineEdit *>()->selectAll();
        Type(num, QString::fromLatin1(row.typed));
        list.SaveValues(rec, false);
        EXPECT_EQ(amount->GetAsCurrency(rec).Value, row.raw);
        delete num;
    }
}

// A character the number editor cannot take is not dropped in silence: "1e309" would read 1309.
// The save names the text as typed and keeps the field; a text typed anew over all is taken.
TEST_F(Wrappers, ANumberTypedWithACharacterTheEditorCannotTakeIsRefusedOnSave)
{
    struct Case
    {
        const char *typed;
        const char *refused; // nullptr: saved
        qint64 raw;
    };
    // For the refused rows raw is not used, since they end with the 8 typed afterwards. The last
    // row also needs a wider range than a fresh QDoubleSpinBox has, which starts at 0.
    const Case cases[] = {
        {"1e309", "1e309", 0}, {"1e3", "1e3", 0}, {"12,5x", "12,5x", 0}, {"inf", "inf", 0},
        {"2,25", nullptr, 22500}, {"-3", nullptr, -30000},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.typed);
        TWrapperList list(c);
        auto *num = Make<QDoubleSpinBox>("edAmount");
        num->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        list.CreateWrapper(amount, num);
        // The field starts at 7, a value that none of the rows types, so a refused save that wrote
        // something would be seen.
        amount->SetAsCurrency(rec, Currency::FromRaw(70000));
        list.LoadValues(rec);
        num->findChild<QLineEdit *>()->selectAll();
        Type(num, QString::fromLatin1(row.typed));
        if (row.refused) {
            try {
                list.SaveValues(rec, false);
                ADD_FAILURE() << "saved " << amount->GetAsCurrency(rec).Value;
            } catch (const EConvertError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Поле \"Сумма\": \"%1\" не является числом").arg(row.refused));
            }
            EXPECT_EQ(amount->GetAsCurrency(rec).Value, 70000) << "the field keeps its value";
            // Typed anew over the whole text, the number is taken.
            num->findChild<QLineEdit *>()->selectAll();
            Type(num, QStringLiteral("8"));
        }
        // For the accepted rows this is the first save. For the refused ones it is the second, and
        // it shows that the earlier wrong character is forgotten once the text is replaced: 8
        // gives 80000.
        list.SaveValues(rec, false);
        EXPECT_EQ(amount->GetAsCurrency(rec).Value, row.refused ? 80000 : row.raw);
        delete num;
    }
}

// A telephone field takes digits and the signs numbers are written with; a letter is refused with
// the field's name, and nothing is stored. Other text fields take letters as ever.
TEST_F(Wrappers, APhoneWithLettersIsRefusedOnSave)
{
    TbuField *phone = AddField("mob_phone", ftuWideString);
    phone->SetCaption(QStringLiteral("Мобильный"));
    struct Case
    {
        const char *typed;
        bool taken;
    };
    // The accepted rows cover the plus, brackets, hyphens, blanks and a semicolon between two
    // numbers. Empty text passes as well, since the field is not required.
    const Case cases[] = {
        {"+7 (495) 123-45-67", true}, {"8 800 555-35-35; 8-916-000-00-00", true}, {"", true},
        {"+7 (495) ABC-12-34", false}, {"8916 0000000 Иван", false}, {"7495a", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.typed);
        TWrapperList list(c);
        auto *ed = Make<QLineEdit>("edMobPhone");
        list.CreateWrapper(phone, ed);
        // Each row starts from a known number: a refused row has to leave it, and the empty row
        // has to remove it.
        phone->SetAsWString(rec, QStringLiteral("74950000000"));
        list.LoadValues(rec);
        ed->setText(QString::fromUtf8(row.typed));
        if (row.taken) {
            list.SaveValues(rec, false);
            // An empty text may be stored as null, so null is read as an empty string for the
            // comparison.
            EXPECT_EQ(phone->IsNull(rec) ? QString() : phone->GetAsWString(rec), QString::fromUtf8(row.typed));
        } else {
            try {
                list.SaveValues(rec, false);
                ADD_FAILURE() << "saved";
            } catch (const EConvertError &e) {
                // Only the beginning is compared, because the message may go on after this part.
                EXPECT_TRUE(e.Message().startsWith(
                    QStringLiteral("Поле \"Мобильный\": \"%1\" не является номером телефона").arg(QString::fromUtf8(row.typed))))
                    << e.Message().toStdString();
            }
            EXPECT_EQ(phone->GetAsWString(rec), QStringLiteral("74950000000"));
        }
        delete ed;
    }
    // The same kind of text that a telephone refuses is saved unchanged by an ordinary text field.
    TWrapperList list(c);
    auto *ed = Make<QLineEdit>("edNotes");
    list.CreateWrapper(notes, ed);
    list.LoadValues(rec);
    ed->setText(QStringLiteral("ABC-12-34"));
    list.SaveValues(rec, false);
    EXPECT_EQ(notes->GetAsWString(rec), QStringLiteral("ABC-12-34"));
}

TEST_F(Wrappers, WholeNumbersRefuseLettersAndAWrongTextIsNamedInRussian)
{
    TWrapperList list(c);
    auto *edQty = Make<QLineEdit>("edQty");
    list.CreateWrapper(qty, edQty);
    list.LoadValues(rec);
    edQty->clear();
    // The letters are dropped as they are typed and the digit gets in. This differs from the spin
    // box for amounts, where a wrong character makes the save fail.
    Type(edQty, QStringLiteral("qwe7"));
    EXPECT_EQ(edQty->text(), QStringLiteral("7"));
    // Text put in by other means than typing still meets the check on saving.
    edQty->setText(QStringLiteral("qwe7"));
    try {
        list.SaveValues(rec, false);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Поле \"Количество\": \"qwe7\" не является целым числом"));
    }
    EXPECT_EQ(qty->GetAsInteger(rec), 3);
}

TEST_F(Wrappers, TypedDateAndNumberShot)
{
    // A panel of its own instead of the fixture's form keeps the picture down to the two rows it
    // is about.
    QWidget panel;
    auto *layout = new QFormLayout(&panel);
    auto *dt = new QDateEdit(&panel);
    dt->setCalendarPopup(true);
    auto *num = new QDoubleSpinBox(&panel);
    auto *lblBorn = new QLabel(QStringLiteral("Родился:"), &panel);
    auto *lblAmount = new QLabel(QStringLiteral("Сумма:"), &panel);
    layout->addRow(lblBorn, dt);
    layout->addRow(lblAmount, num);
    TWrapperList list(c);
    list.CreateWrapper(born, dt, lblBorn);
    list.CreateWrapper(amount, num, lblAmount);
    born->SetNull(rec);
    amount->SetNull(rec);
    list.LoadValues(rec);
    panel.resize(280, 80);
    panel.show();
    Type(dt, QStringLiteral("15.03.2025"));
    num->findChild<QLineEdit *>()->selectAll();
    Type(num, QStringLiteral("12,5"));
    EXPECT_EQ(ShownText(dt), QStringLiteral("15.03.2025"));
    // 12.5 has an exact binary form, so comparing doubles for equality is exact here.
    EXPECT_EQ(num->value(), 12.5);
    // The EXPECT checks above do not stop the test, so the picture is taken even when one of them
    // fails.
    bvxtest::SaveShot(&panel, QStringLiteral("typed_date_and_number"));
}
