/*
 * Catches characters a spin box drops while typing, so that a caller can learn that what was typed
 * is not the number the box holds. An event filter hands each printable key to the editor itself,
 * compares the text before and after, and keeps the refused text in a dynamic property of the box.
 * That property is the state shared by the filter, the query and the clearing function, and it
 * lasts until it is cleared or the whole text is typed over.
 */
#include "ui/number_typing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolTip>

namespace {

const char *const kRefusedNumber = "bvxRefusedNumber";
const char *const kNumberTyping = "bvxNumberTyping";
const char *const kOwnToolTip = "bvxNumberToolTip";

QLineEdit *LineOf(const QAbstractSpinBox *AEdit)
{
    return AEdit->findChild<QLineEdit *>();
}

void ShowRefusal(QAbstractSpinBox *AEdit, const QString &ARefused, QChar AKey)
{
    // Saved on the first refusal only; a later one would otherwise save the refusal message as the
    // box's own tooltip.
    if (!AEdit->property(kOwnToolTip).isValid())
        AEdit->setProperty(kOwnToolTip, AEdit->toolTip());
    const QString why = QStringLiteral("«%1» не принят: поле принимает только число; введено \"%2\"").arg(AKey).arg(ARefused);
    AEdit->setToolTip(why);
    if (AEdit->isVisible())
        QToolTip::showText(AEdit->mapToGlobal(QPoint(0, AEdit->height())), why, AEdit);
    QApplication::beep();
}

void ForgetRefusal(QAbstractSpinBox *AEdit)
{
    // An invalid QVariant removes a dynamic property, so the isValid checks see it as unset.
    AEdit->setProperty(kRefusedNumber, QVariant());
    if (const QVariant own = AEdit->property(kOwnToolTip); own.isValid()) {
        AEdit->setToolTip(own.toString());
        AEdit->setProperty(kOwnToolTip, QVariant());
        QToolTip::hideText();
    }
}

class TNumberTyping : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *O, QEvent *E) override
    {
        if (E->type() != QEvent::KeyPress || FInside)
            return false;
        auto *k = static_cast<QKeyEvent *>(E);
        auto *box = static_cast<QAbstractSpinBox *>(O);
        const QString point = box->locale().decimalPoint();
        // Either separator works whatever the locale: with a decimal comma, "." is resent as ",".
        // The resent key passes through this filter again, now equal to the point, and takes the
        // normal path below.
        if (auto *d = qobject_cast<QDoubleSpinBox *>(box);
            d && (k->text() == u"," || k->text() == u".") && k->text() != point) {
            QKeyEvent mapped(QEvent::KeyPress, point == u"," ? Qt::Key_Comma : Qt::Key_Period, k->modifiers(), point,
                             k->isAutoRepeat(), ushort(k->count()));
            QCoreApplication::sendEvent(box, &mapped);
            return true;
        }
        QLineEdit *line = LineOf(box);
        if (!line || box->isReadOnly() || k->text().size() != 1 || !k->text()[0].isPrint()
            || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        // What the text would be with the character in place of the selection.
        QString expected = line->text();
        const int from = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        const int length = line->hasSelectedText() ? int(line->selectedText().size()) : 0;
        const bool whole = length > 0 && length == expected.size();
        expected.replace(from, length, k->text());
        QString refused = box->property(kRefusedNumber).toString();
        if (whole && !refused.isEmpty()) {
            refused.clear();
            ForgetRefusal(box);
        }
        // The flag lets the nested event through to the editor; without it the filter would call
        // itself endlessly.
        FInside = true;
        QCoreApplication::sendEvent(box, E);
        FInside = false;
        const QChar c = k->text()[0];
        bool refusedNow = false;
        // Once something is refused, further keys are appended even if the editor takes them: "12"
        // then "x" gives "12x", and "3" then gives "12x3" while the box shows "123".
        if (!refused.isEmpty())
            refused += k->text();
        else if (line->text() != expected && !c.isDigit() && c != u'-' && c != u'+' && k->text() != point && c != u' ') {
            refused = expected.trimmed();
            refusedNow = true;
        }
        // The next keys go after the refused text: only a new selection of all starts afresh.
        if (!refused.isEmpty() && line->hasSelectedText())
            line->end(false);
        box->setProperty(kRefusedNumber, refused.isEmpty() ? QVariant() : QVariant(refused));
        // A digit, sign or decimal point after a refusal only updates the tooltip, without the
        // beep and popup.
        if (!refused.isEmpty() && (refusedNow || (!c.isDigit() && c != u'-' && c != u'+' && k->text() != point)))
            ShowRefusal(box, refused, c);
        else if (!refused.isEmpty())
            box->setToolTip(QStringLiteral("Поле принимает только число; введено \"%1\"").arg(refused));
        return true;
    }

private:
    bool FInside = false;
};

} // namespace

// The property keeps a second call from stacking another filter; the filter is a child of the
// editor and is deleted with it.
void InstallNumberTyping(QAbstractSpinBox *AEdit)
{
    if (!AEdit || AEdit->property(kNumberTyping).toBool())
        return;
    AEdit->setProperty(kNumberTyping, true);
    AEdit->installEventFilter(new TNumberTyping(AEdit));
}

// Empty when nothing is refused or the editor is null.
QString UnacceptedNumberText(const QAbstractSpinBox *AEdit)
{
    return AEdit ? AEdit->property(kRefusedNumber).toString() : QString();
}

void ClearUnacceptedNumber(QAbstractSpinBox *AEdit)
{
    if (AEdit)
        ForgetRefusal(AEdit);
}
