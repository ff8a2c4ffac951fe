/*
 * Checks the value input dialog in two ways: directly, by setting kind, panels and value and
 * reading the OK button and the panels, and through its modal calls, where a queued action plays
 * the user. In a modal run the action has to be queued before the call, because the call returns
 * only when the dialog has been closed. The work date is kept outside the dialog, so its runs
 * build on one another within a single test. The last test saves a picture of the dialog.
 */
#include <gtest/gtest.h>

#include "session/work_date.h"
#include "ui/input_value.h"
#include "ui/length_limiter.h"
#include "ui/work_date_dialog.h"

#include "shots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Stands in the global namespace beside QString, because GoogleTest finds PrintTo through the
// argument's namespace. The quotes make leading and trailing blanks visible in a failure message.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Runs Action on the dialog once it is shown modally (from the dialog's own event loop).
void onShown(std::function<void(TfrmInputValue *)> action)
{
    // A zero timer fires once an event loop runs, so the action waits until the modal call has
    // started its own loop and the dialog is the active modal widget.
    QTimer::singleShot(0, [action] {
        auto *dlg = qobject_cast<TfrmInputValue *>(QApplication::activeModalWidget());
        // ASSERT_NE leaves just this lambda, so the action never gets a null dialog when another
        // kind of window is up.
        ASSERT_NE(dlg, nullptr);
        action(dlg);
    });
}

// Sends key presses through sendEvent, so event filters on the widget see them; setText would not
// produce any. One press goes out per QChar, which suits letters of the basic plane.
void type(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

} // namespace

TEST(InputValue, OkNeedsAValueOfTheKind)
{
    TfrmInputValue dlg;
    dlg.SetInputType(itString);
    dlg.PrepareControls(QString());
    EXPECT_EQ(dlg.windowTitle(), u"Введите значение"_qs);
    dlg.SetText(u"   "_qs);
    EXPECT_FALSE(dlg.btnOK->isEnabled()) << "blanks are no value";
    dlg.SetNoTrim(true);
    dlg.SetText(u"  "_qs);
    EXPECT_TRUE(dlg.btnOK->isEnabled());
    dlg.SetNoTrim(false);
    dlg.SetText(u" "_qs);
    // The text is already set when the flag changes, so the setter itself has to refresh the OK
    // button; no text change follows that could do it.
    dlg.SetCanEmpty(true);
    EXPECT_TRUE(dlg.btnOK->isEnabled());

    TfrmInputValue check;
    check.SetInputType(itCheckBox);
    check.CheckBox->setTristate(true);
    check.CheckBox->setCheckState(Qt::PartiallyChecked);
    check.PrepareControls(QString());
    EXPECT_FALSE(check.btnOK->isEnabled()) << "a grayed check box is no value";
    // A click takes a tristate box from partially checked to checked, which is a definite answer.
    check.CheckBox->click();
    EXPECT_TRUE(check.btnOK->isEnabled());

    TfrmInputValue number;
    number.SetInputType(itInteger);
    number.PrepareControls(QString());
    EXPECT_EQ(number.windowTitle(), u"Введите целое число"_qs);
    EXPECT_FALSE(number.btnOK->isEnabled());
    number.NumberEdit->setText(u"-42"_qs);
    EXPECT_TRUE(number.btnOK->isEnabled());
    EXPECT_EQ(number.NumberValue(), QVariant(qlonglong(-42)));
}

TEST(InputValue, PanelsFollowTheKindAndThePrompt)
{
    TfrmInputValue dlg;
    dlg.SetInputType(itMemo);
    dlg.SetVisiblePanels(TVisiblePanels(vpPrompt) | vpMain);
    dlg.SetPromptType(ptWarning);
    dlg.PrepareControls(u"Своё"_qs);
    EXPECT_EQ(dlg.windowTitle(), u"Своё"_qs);
    // isHidden reads the panel's own flag, so it can be checked while the dialog is not shown;
    // isVisible would be false for every panel here.
    EXPECT_TRUE(dlg.pnlPrompt->isHidden()) << "an empty prompt hides its panel";
    EXPECT_FALSE(dlg.pnlMemo->isHidden());
    EXPECT_TRUE(dlg.pnlString->isHidden());
    EXPECT_FALSE(dlg.pnlImg->isHidden());

    TfrmInputValue bare;
    bare.SetInputType(itDate);
    bare.SetPrompt(u"Дата:"_qs);
    bare.PrepareControls(QString());
    EXPECT_TRUE(bare.pnlPrompt->isHidden()) << "no panels asked: only the input";
    EXPECT_FALSE(bare.pnlDate->isHidden());
    EXPECT_TRUE(bare.pnlImg->isHidden());
    EXPECT_TRUE(bare.pnlCheckBox->isHidden());

    TfrmInputValue now;
    now.SetInputType(itDateTime);
    now.SetVisiblePanels(TVisiblePanels(vpMain) | vpCheck);
    now.SetCheckIsNow(true);
    now.PrepareControls(QString());
    EXPECT_FALSE(now.pnlCheckBox->isHidden());
    // Zero stands for no date, so OK goes off; the click on the check box then fills in the
    // current time and turns it on again.
    now.SetDateTime(0);
    EXPECT_FALSE(now.btnOK->isEnabled());
    now.CheckBox->click();
    // TDateTime counts in days, so 5.0 / 86400 allows five seconds between the click and this
    // comparison.
    EXPECT_NEAR(now.DateTime(), QDateTimeToDateTime(QDateTime::currentDateTime()), 5.0 / 86400);
    EXPECT_TRUE(now.btnOK->isEnabled());
}

TEST(InputValue, ExecuteWithStringsAndDates)
{
    QString text = u"было"_qs;
    onShown([](TfrmInputValue *dlg) {
        EXPECT_EQ(dlg->Edit->text(), u"было"_qs);
        EXPECT_FALSE(dlg->pnlPrompt->isHidden());
        EXPECT_FALSE(dlg->pnlImg->isHidden());
        // Without the clear, the four letters already there would leave room for six. Now eleven
        // letters are typed against the limit of ten, and the last one is dropped.
        dlg->Edit->clear();
        type(dlg->Edit, u"абвгдежзийк"_qs); // ten characters, whatever their bytes
        EXPECT_EQ(dlg->Edit->text(), u"абвгдежзий"_qs);
        dlg->btnOK->click();
    });
    // The string goes in as the starting text and comes back changed after OK; the rejected run
    // below must leave it alone.
    EXPECT_TRUE(InputStringDialog(u"Заголовок"_qs, u"Имя:"_qs, text, 10));
    EXPECT_EQ(text, u"абвгдежзий"_qs);

    onShown([](TfrmInputValue *dlg) { dlg->reject(); });
    EXPECT_FALSE(InputStringDialog(u"Заголовок"_qs, u"Имя:"_qs, text, 10));
    EXPECT_EQ(text, u"абвгдежзий"_qs) << "cancel leaves the value";

    TfrmInputValue dateDlg;
    dateDlg.SetInputType(itDate);
    TDateTime date = 0;
    onShown([](TfrmInputValue *dlg) {
        EXPECT_FALSE(dlg->btnOK->isEnabled()) << "an empty date";
        dlg->DateEdit->setDate(QDate(2026, 12, 19));
        EXPECT_TRUE(dlg->btnOK->isEnabled());
        dlg->btnOK->click();
    });
    EXPECT_TRUE(dateDlg.ExecuteDate(date, QString()));
    EXPECT_EQ(DateTimeToQDateTime(date), QDateTime(QDate(2026, 12, 19), QTime(0, 0)));
}

// The order of the three runs matters: the first sets a work date with its time, the second must
// find it in the field and keep it on cancel, and the third clears it, so no custom work date is
// left for later tests.
TEST(InputValue, WorkDateSetAndClearedInItsDialog)
{
    onShown([](TfrmInputValue *dlg) {
        EXPECT_EQ(dlg->windowTitle(), u"Установка рабочей даты"_qs);
        EXPECT_TRUE(dlg->btnOK->isEnabled()) << "an empty work date is allowed";
        dlg->DateEdit->setDateTime(QDateTime(QDate(2025, 5, 6), QTime(7, 8, 9)));
        dlg->btnOK->click();
    });
    ASSERT_TRUE(InputWorkDate(nullptr));
    EXPECT_TRUE(IsCustomWorkDate());
    EXPECT_EQ(DateTimeToQDateTime(WorkDateTime()), QDateTime(QDate(2025, 5, 6), QTime(7, 8, 9)));

    onShown([](TfrmInputValue *dlg) {
        EXPECT_EQ(dlg->DateEdit->dateTime(), QDateTime(QDate(2025, 5, 6), QTime(7, 8, 9)));
        dlg->reject();
    });
    EXPECT_FALSE(InputWorkDate(nullptr));
    EXPECT_TRUE(IsCustomWorkDate());

    onShown([](TfrmInputValue *dlg) {
        dlg->SetDateTime(0);
        dlg->btnOK->click();
    });
    EXPECT_TRUE(InputWorkDate(nullptr));
    EXPECT_FALSE(IsCustomWorkDate()) << "an empty value clears the work date";
}

TEST(InputValue, ValueInputDialogShot)
{
    TfrmInputValue dlg;
    dlg.SetInputType(itString);
    dlg.SetPromptType(ptQuestion);
    dlg.SetPrompt(QStringLiteral("Название шаблона экспорта:"));
    dlg.SetVisiblePanels(TVisiblePanels(vpPrompt) | vpMain);
    dlg.PrepareControls(QStringLiteral("Сохранение шаблона"));
    dlg.SetText(QStringLiteral("Абоненты по районам"));
    dlg.show();
    // Lets the pending show and layout events run before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, QStringLiteral("input_value"));
    dlg.hide();
}
