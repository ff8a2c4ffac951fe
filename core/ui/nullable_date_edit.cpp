#include "ui/nullable_date_edit.h"

#include "base/message_sink.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QValidator>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The empty value: the day the form library's dates count from.
const QDateTime kNoDate(QDate(1899, 12, 30), QTime(0, 0));

// Only an editor that may be empty shows its minimum as the empty text.
bool IsEmptyDate(QDateTimeEdit *E)
{
    return !E->specialValueText().isEmpty() && E->dateTime() <= E->minimumDateTime();
}

class TDateTyping : public QObject
{
public:
    explicit TDateTyping(QDateTimeEdit *AEdit) : QObject(AEdit), FEdit(AEdit) {}

    bool eventFilter(QObject *O, QEvent *E) override
    {
        if (FInside)
            return false;
        if (O == FEdit && E->type() == QEvent::KeyPress && EmptiesTheDate(static_cast<QKeyEvent *>(E)))
            return true;
        if (O == FEdit && E->type() == QEvent::KeyPress) {
            const QString t = static_cast<QKeyEvent *>(E)->text();
            const bool digit = t.size() == 1 && t[0].isDigit();
            if (digit && !FEdit->isReadOnly() && !IsEmptyDate(FEdit))
                NarrowSelection();
            // A full section moves on by itself: the dot typed after it must not skip the next one.
            const bool skipsAgain = FDigitSection >= 0 && FEdit->currentSectionIndex() != FDigitSection && t.size() == 1
                                    && !t[0].isLetterOrNumber() && FEdit->displayFormat().contains(t[0]);
            FDigitSection = digit ? FEdit->currentSectionIndex() : -1;
            if (skipsAgain)
                return true;
            if (digit && !FInside && !FEdit->isReadOnly() && !IsEmptyDate(FEdit))
                return TypeDigit(E);
        }
        if (O == FEdit && E->type() == QEvent::KeyPress && !FEdit->isReadOnly() && IsEmptyDate(FEdit)) {
            const QString t = static_cast<QKeyEvent *>(E)->text();
            if (t.size() == 1 && t[0].isDigit()) {
                // The empty text has no sections: give it today's, the digit goes into the first one.
                FEdit->setDateTime(QDateTime(QDate::currentDate(), FEdit->time()));
                FEdit->setCurrentSectionIndex(0);
                FEdit->setSelectedSection(FEdit->sectionAt(0));
                FDigitSection = 0;
            }
        }
        if (O == FEdit && E->type() == QEvent::FocusOut && FWidened.isValid())
            RestoreShownMonth();
        // Either focus change makes the editor write its own text again.
        if (O == FEdit && (E->type() == QEvent::FocusOut || E->type() == QEvent::FocusIn) && !FShown.isEmpty()) {
            Pass(E, FEdit->findChild<QLineEdit *>());
            return true;
        }
        if (O == FEdit && (E->type() == QEvent::Show || E->type() == QEvent::MouseButtonPress))
            HookCalendar();
        if (E->type() == QEvent::Show && O == FCalendar && IsEmptyDate(FEdit))
            FCalendar->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
        return false;
    }

    // Over a selection of several sections (Ctrl+A) the editor would drop the digits typed: the
    // digit goes into the section where the selection starts, as typing over one section does.
    void NarrowSelection()
    {
        auto *line = FEdit->findChild<QLineEdit *>();
        if (!line || !line->hasSelectedText())
            return;
        const QString text = line->text();
        const int from = line->selectionStart();
        const QString selected = line->selectedText();
        if (!std::any_of(selected.begin(), selected.end(), [](QChar c) { return !c.isLetterOrNumber(); }))
            return;
        int index = 0;
        for (int i = 0; i < from && i < text.size(); ++i)
            if (!text[i].isLetterOrNumber() && (i == 0 || text[i - 1].isLetterOrNumber()))
                ++index;
        index = std::min(index, FEdit->sectionCount() - 1);
        FEdit->setCurrentSectionIndex(index);
        FEdit->setSelectedSection(FEdit->sectionAt(index));
    }

    // An editor that may be empty is emptied by Delete or Backspace over its whole text; the
    // editor itself would put the date back as soon as it loses the focus.
    bool EmptiesTheDate(QKeyEvent *K)
    {
        if ((K->key() != Qt::Key_Delete && K->key() != Qt::Key_Backspace) || FEdit->isReadOnly()
            || FEdit->specialValueText().isEmpty() || IsEmptyDate(FEdit))
            return false;
        auto *line = FEdit->findChild<QLineEdit *>();
        if (!line || line->text().isEmpty() || line->selectedText() != line->text())
            return false;
        FTypedDay.clear();
        FShown.clear();
        FEditorText.clear();
        FWidened = QDate();
        FEdit->setDateTime(FEdit->minimumDateTime());
        return true;
    }

    // The editor cuts a day the month lacks (31 in February) as the month is typed: the text keeps
    // the day as typed so that the operator sees what was written and the save refuses it. The
    // editor itself goes on with its own text, which it needs to take the next keys.
    bool TypeDigit(QEvent *E)
    {
        auto *line = FEdit->findChild<QLineEdit *>();
        const QDateTimeEdit::Section section = FEdit->currentSection();
        const bool showsTypedDay = !FShown.isEmpty();
        // A day the shown month lacks (30 over February) would be cut or skipped: the day is typed
        // over a month of 31 days, and the shown month comes back once the day is complete.
        if (section == QDateTimeEdit::DaySection && !FWidened.isValid() && FEdit->date().daysInMonth() < 31) {
            FWidened = FEdit->date();
            const int index = FEdit->currentSectionIndex();
            const QSignalBlocker block(FEdit);
            FEdit->setDate(QDate(FWidened.year(), 1, FWidened.day()));
            FEdit->setCurrentSectionIndex(index);
            FEdit->setSelectedSection(QDateTimeEdit::DaySection);
        } else if (section != QDateTimeEdit::DaySection && FWidened.isValid()) {
            // The day was left before it was complete: a month typed now replaces the one it was
            // typed over; any other section gets the shown month back first.
            if (section == QDateTimeEdit::MonthSection)
                FWidened = QDate();
            else
                RestoreShownMonth();
        }
        Pass(E, line);
        if (!line)
            return true;
        const qsizetype at = FEdit->displayFormat().indexOf(QStringLiteral("dd"));
        if (at < 0)
            return true;
        if (section == QDateTimeEdit::DaySection) {
            FTypedDay = line->text().mid(at, 2);
            if (FWidened.isValid() && FEdit->currentSection() != QDateTimeEdit::DaySection)
                RestoreMonth(line, at);
            return true;
        }
        // The month or year typed may now hold the typed day: the editor takes it.
        bool ok = false;
        const int day = FTypedDay.toInt(&ok);
        const QDate d = FEdit->date();
        if (showsTypedDay && ok && day != d.day() && QDate::isValid(d.year(), d.month(), day)) {
            const int index = FEdit->currentSectionIndex();
            const QString text = line->text();
            const int cursor = line->cursorPosition();
            FEdit->setDate(QDate(d.year(), d.month(), day));
            FEdit->setCurrentSectionIndex(index);
            if (line->text().size() == text.size())
                line->setCursorPosition(cursor);
        }
        KeepTypedDay(line, at);
        return true;
    }

    // The month shown before the day was typed over a longer one, with the day it fits.
    void RestoreShownMonth()
    {
        const QDate shown = FWidened, now = FEdit->date();
        FWidened = QDate();
        const int index = FEdit->currentSectionIndex();
        const QSignalBlocker block(FEdit);
        FEdit->setDate(QDate(shown.year(), shown.month(), std::min(now.day(), shown.daysInMonth())));
        FEdit->setCurrentSectionIndex(index);
    }

    // The day is complete: the month it was typed over gives way to the one shown before.
    void RestoreMonth(QLineEdit *ALine, qsizetype At)
    {
        const QDate shown = FWidened;
        FWidened = QDate();
        bool ok = false;
        const int day = FTypedDay.toInt(&ok);
        if (!ok || day < 1)
            return;
        const int index = FEdit->currentSectionIndex();
        FEdit->setDate(QDate(shown.year(), shown.month(), std::min(day, shown.daysInMonth())));
        FEdit->setCurrentSectionIndex(index);
        FEdit->setSelectedSection(FEdit->currentSection());
        KeepTypedDay(ALine, At);
    }

    // Hands the event to the editor on its own text, then shows the typed day again.
    void Pass(QEvent *E, QLineEdit *ALine)
    {
        const bool kept = ALine && !FShown.isEmpty() && ALine->text() == FShown;
        if (kept)
            SetLineText(ALine, FEditorText);
        FShown.clear();
        FInside = true;
        QCoreApplication::sendEvent(FEdit, E);
        FInside = false;
        if (kept && E->type() != QEvent::KeyPress) {
            const qsizetype at = FEdit->displayFormat().indexOf(QStringLiteral("dd"));
            if (at >= 0)
                KeepTypedDay(ALine, at);
        }
    }

    void KeepTypedDay(QLineEdit *ALine, qsizetype At)
    {
        const QString text = ALine->text();
        if (FTypedDay.size() != 2 || text.size() < At + 2 || text.mid(At, 2) == FTypedDay)
            return;
        FEditorText = text;
        FShown = text;
        FShown.replace(At, 2, FTypedDay);
        SetLineText(ALine, FShown);
    }

    static void SetLineText(QLineEdit *ALine, const QString &AText)
    {
        const int cursor = ALine->cursorPosition();
        const int from = ALine->selectionStart();
        const int length = ALine->selectionLength();
        const QSignalBlocker block(ALine);
        // The editor's validator would put its own day back.
        const QValidator *validator = ALine->validator();
        ALine->setValidator(nullptr);
        ALine->setText(AText);
        ALine->setValidator(validator);
        if (from >= 0 && length > 0)
            from == cursor ? ALine->setSelection(from + length, -length) : ALine->setSelection(from, length);
        else
            ALine->setCursorPosition(cursor);
    }

    // The calendar exists once the popup is asked for, which a form may do after the wrapper.
    void HookCalendar()
    {
        if (FCalendar || !FEdit->calendarPopup() || !FEdit->calendarWidget())
            return;
        FCalendar = FEdit->calendarWidget();
        FCalendar->setLocale(FEdit->locale());
        FCalendar->installEventFilter(this);
    }

private:
    QDateTimeEdit *FEdit;
    QCalendarWidget *FCalendar = nullptr;
    int FDigitSection = -1; // the section the last key, a digit, went into
    QString FTypedDay;      // the day as the operator typed it
    QDate FWidened;         // the date shown before its day was typed over a longer month
    QString FEditorText;    // the editor's own text while the typed day is shown instead
    QString FShown;         // the text shown with the typed day
    bool FInside = false;   // the key is being handed to the editor
};

} // namespace

void InstallDateTyping(QDateTimeEdit *AEdit)
{
    if (AEdit->property("bvxDateTyping").toBool())
        return;
    AEdit->setProperty("bvxDateTyping", true);
    auto *typing = new TDateTyping(AEdit);
    AEdit->installEventFilter(typing);
    AEdit->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    typing->HookCalendar();
}

QString UnacceptedDateText(QDateTimeEdit *AEdit)
{
    auto *line = AEdit->findChild<QLineEdit *>();
    if (!line)
        return QString();
    const QString text = line->text().trimmed();
    if (text.isEmpty() || text == AEdit->specialValueText().trimmed())
        return QString();
    if (AEdit->locale().toDateTime(text, AEdit->displayFormat()).isValid())
        return QString();
    return text;
}

bool RefuseUnacceptedDates(QWidget *AWindow)
{
    if (!AWindow)
        return false;
    for (QDateTimeEdit *edit : AWindow->findChildren<QDateTimeEdit *>()) {
        if (!edit->isVisibleTo(AWindow) || !edit->isEnabled())
            continue;
        const QString typed = UnacceptedDateText(edit);
        if (typed.isEmpty())
            continue;
        edit->setFocus();
        MsgError(AWindow, QStringLiteral("\"%1\" не является датой").arg(typed));
        return true;
    }
    return false;
}

void PrepareNullableDateEdit(QDateEdit *AEdit)
{
    AEdit->setMinimumDateTime(kNoDate);
    AEdit->setSpecialValueText(QStringLiteral(" "));
    AEdit->setCalendarPopup(true);
    AEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    AEdit->setDateTime(kNoDate);
    InstallDateTyping(AEdit);
}

TDateTime DateEditValue(QDateEdit *AEdit)
{
    if (AEdit->dateTime() <= AEdit->minimumDateTime())
        return 0;
    return std::floor(QDateTimeToDateTime(QDateTime(AEdit->date(), QTime(0, 0))));
}

void SetDateEditValue(QDateEdit *AEdit, TDateTime AValue)
{
    AEdit->setDateTime(AValue <= 0 ? kNoDate : DateTimeToQDateTime(std::floor(AValue)));
}
