/*
 * Asks for one string or one date in a modal dialog and writes the answer back only when the user
 * accepts. InputString and InputDate build the dialog on the stack, set prompt, flags and starting
 * value, then run it. The line edit and the date editor both exist from the start; FDateMode tells
 * UpdateOK which of them decides whether OK is enabled. Typed text reaches UpdateOK through
 * EditChange, which first strips what IF_DIGITS forbids, while a changed date goes there directly.
 */
#include "ui/input_string.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The date editor has no empty state of its own: its minimum stands for "no date".
const QDate kNoDate(1752, 9, 14);

} // namespace

TfrmInputString::TfrmInputString(QWidget *AParent) : QDialog(AParent)
{
    SetupUi();
}

void TfrmInputString::SetupUi()
{
    setObjectName(QStringLiteral("frmInputString"));
    setFixedSize(360, 103);
    lbPrompt = new QLabel(this);
    lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
    lbPrompt->move(8, 8);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(4, 64, 350, 2);
    edValue = new QLineEdit(this);
    edValue->setObjectName(QStringLiteral("edValue"));
    edValue->setGeometry(10, 30, 337, 21);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setGeometry(186, 74, 76, 23);
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setGeometry(272, 74, 76, 23);
    cbValue = new QComboBox(this);
    cbValue->setObjectName(QStringLiteral("cbValue"));
    cbValue->setGeometry(10, 30, 337, 21);
    cbValue->hide();
    dtValue = new QDateTimeEdit(this);
    dtValue->setObjectName(QStringLiteral("dtValue"));
    dtValue->setGeometry(34, 30, 121, 21);
    dtValue->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dtValue->setCalendarPopup(true);
    dtValue->setMinimumDate(kNoDate);
    // The text shown at the minimum date. It has to be a blank, since Qt takes an empty string as
    // "no special text" and would display the minimum date itself.
    dtValue->setSpecialValueText(QStringLiteral(" "));
    dtValue->hide();
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edValue, &QLineEdit::textChanged, this, &TfrmInputString::EditChange);
    connect(dtValue, &QDateTimeEdit::dateChanged, this, &TfrmInputString::UpdateOK);
    edValue->installEventFilter(this);
    edValue->setFocus();
}

// Ends in EditChange so that text already in the editor is brought under the new flags: with
// IF_DIGITS "12a3" becomes "123".
void TfrmInputString::SetFlags(TInputFlags V)
{
    FFlags = V;
    edValue->setEchoMode(V.testFlag(IF_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
    EditChange();
}

void TfrmInputString::SetPrompt(const QString &APrompt)
{
    const int before = lbPrompt->sizeHint().height();
    lbPrompt->setText(APrompt);
    lbPrompt->adjustSize();
    const int grown = std::max(0, lbPrompt->height() - before);
    if (grown == 0)
        return;
    // The hidden editors move too, so that UseDateEditor later finds dtValue under the prompt. If
    // the label grows from 15 to 45 pixels, the editors go from y 30 to 60 and the dialog from 103
    // to 133 high.
    for (QWidget *w : std::initializer_list<QWidget *>{Bevel1, edValue, btOK, btCancel, cbValue, dtValue})
        w->move(w->x(), w->y() + grown);
    setFixedSize(width(), height() + grown);
}

// Needs the final prompt, because the new width comes from the label. A label 240 wide at x 8
// gives max(256, 216) = 256; Cancel then lands at x 168 and OK at 82.
void TfrmInputString::UseDateEditor()
{
    FDateMode = true;
    edValue->hide();
    dtValue->show();
    const int promptLeft = lbPrompt->x();
    setFixedSize(std::max(promptLeft * 2 + lbPrompt->width(), btOK->width() + btCancel->width() + promptLeft * 8),
                 height());
    btCancel->move(width() - 12 - btCancel->width(), btCancel->y());
    btOK->move(btCancel->x() - 10 - btOK->width(), btOK->y());
    Bevel1->setFixedWidth(width() - 10);
    // Earlier UpdateOK calls judged the line edit, as FDateMode was still false; this one judges
    // the date.
    UpdateOK();
}

TDateTime TfrmInputString::DateValue() const
{
    return dtValue->date() <= kNoDate ? 0 : std::trunc(QDateTimeToDateTime(QDateTime(dtValue->date(), QTime(0, 0))));
}

// 0 selects the minimum, which DateValue turns back into 0.
void TfrmInputString::SetDateValue(TDateTime V)
{
    dtValue->setDate(V == 0 ? kNoDate : DateTimeToQDateTime(V).date());
}

void TfrmInputString::EditChange()
{
    if (FFlags.testFlag(IF_DIGITS)) {
        const QString t = edValue->text();
        QString digits;
        for (const QChar c : t)
            if (c >= u'0' && c <= u'9')
                digits += c;
        if (digits != t) {
            // Moves the cursor back by the number of characters removed: "1a2b3" with the cursor
            // at 4 becomes "123" with it at 2. The result can fall below 0 when the removed
            // characters stood after the cursor, hence the max.
            const int pos = edValue->cursorPosition() - int(t.size() - digits.size());
            // Emits textChanged and so enters this method again; the second pass finds digits
            // alone and stops there.
            edValue->setText(digits);
            edValue->setCursorPosition(std::max(0, pos));
        }
    }
    UpdateOK();
}

// A text of blanks alone counts as empty here, even for a password.
void TfrmInputString::UpdateOK()
{
    if (!FFlags.testFlag(IF_NOTEMPTY))
        btOK->setEnabled(true);
    else if (FDateMode)
        btOK->setEnabled(DateValue() != 0);
    else
        btOK->setEnabled(!edValue->text().trimmed().isEmpty());
}

bool TfrmInputString::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Returning true swallows the key before the line edit sees it. Pasted text does not come this
    // way and is cleaned in EditChange.
    if (AWatched == edValue && AEvent->type() == QEvent::KeyPress && FFlags.testFlag(IF_DIGITS)) {
        auto *ke = static_cast<QKeyEvent *>(AEvent);
        const QString t = ke->text();
        // Typed characters only: shortcuts and editing keys keep working.
        if (!t.isEmpty() && !(ke->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            for (const QChar c : t)
                if (!(c >= u'0' && c <= u'9') && c != u'\b' && c.unicode() != 127 && c.category() != QChar::Other_Control)
                    return true;
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

namespace {

void prepare(TfrmInputString &dlg, const QString &caption, const QString &prompt)
{
    dlg.setWindowTitle(caption);
    dlg.SetPrompt(prompt);
}

} // namespace

bool InputString(const QString &ACaption, const QString &APrompt, QString &AValue, int AMaxLength, TInputFlags AFlags)
{
    TfrmInputString dlg(QApplication::activeWindow());
    prepare(dlg, ACaption, APrompt);
    dlg.edValue->setText(AValue);
    if (AMaxLength > 0)
        dlg.edValue->setMaxLength(AMaxLength);
    // Comes after the text and the limit because it filters what is already there: with a limit of
    // 5, "ab12345" is first cut to "ab123" and then reduced to "123".
    dlg.SetFlags(AFlags);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Blanks around a password are part of it.
    AValue = AFlags.testFlag(IF_PASSWORD) ? dlg.edValue->text() : dlg.edValue->text().trimmed();
    return true;
}

bool InputDate(const QString &ACaption, const QString &APrompt, TDateTime &AValue, TInputFlags AFlags)
{
    TfrmInputString dlg(QApplication::activeWindow());
    prepare(dlg, ACaption, APrompt);
    dlg.SetFlags(AFlags);
    dlg.SetDateValue(AValue);
    dlg.UseDateEditor();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The time of day of the incoming value is not kept: 45000.75 accepted unchanged comes back as
    // 45000.
    AValue = dlg.DateValue();
    return true;
}
