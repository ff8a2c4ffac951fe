/*
 * Keeps two date editors, a menu of ready-made periods and a button caption in step, and hands the
 * chosen period out as dates or as SQL conditions. A menu choice or a loaded state is written into
 * both editors and then reported through OnChange, while an edit by hand only marks the choice as
 * custom and the dates as unchecked. The check is lazy: the first read after a change swaps
 * reversed ends and applies the length limit. FCode holds the choice as one number, a preset, a
 * negated month or the custom code, and has to be set after the editors, whose change signal
 * resets it. A frame at the end wraps the selector together with its own editors, and a free
 * function writes a period as a Russian caption.
 */
#include "ui/period_selector.h"

#include "base/cached_clock.h"
#include "ground/exceptions.h"
#include "base/global_config.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/font_text.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>

#include <cmath>

namespace {

// The form library's widths leave no room for Qt's drop-down button: never narrower than the text.
void SetEditorWidth(QDateTimeEdit *E, int Design)
{
    // The sample is measured in the editor's current display format, so the format has to be set
    // before this is called. The extra 36 or 28 pixels leave room for the buttons beside the text.
    const QString widest = QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)).toString(E->displayFormat());
    const int text = E->fontMetrics().horizontalAdvance(widest) + (E->calendarPopup() ? 36 : 28);
    E->setFixedWidth(qMax(ScaleByScreenPPI(Design), text));
}

// Stands for an empty end. It is also the editors' minimum, where they show their special text, a
// single space, instead of a date.
const QDateTime kNoDate(QDate(1752, 9, 14), QTime(0, 0));
constexpr TDateTime kOneMs = 1.0 / 86400000.0;

TDateTime Today()
{
    // Cut to a whole day, so that callers can step by adding or subtracting whole numbers.
    return std::trunc(QDateTimeToDateTime(CachedDate()));
}

QDate DateOf(TDateTime V)
{
    return DateTimeToQDateTime(V).date();
}

TDateTime FromDate(const QDate &D)
{
    return QDateTimeToDateTime(QDateTime(D, QTime(0, 0)));
}

TDateTime EndOfDay(TDateTime Day)
{
    return std::trunc(Day) + 1 - kOneMs;
}

TDateTime Frac(TDateTime V)
{
    return V - std::trunc(V);
}

QString TimeText(TDateTime V)
{
    return DateTimeToQDateTime(V).time().toString(QStringLiteral("HH:mm:ss"));
}

QString DateTimeText(TDateTime V)
{
    const QDateTime dt = DateTimeToQDateTime(V);
    QString s = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (dt.time() != QTime(0, 0))
        s += QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"));
    return s;
}

QAction *AddLabel(QMenu *Menu, const QString &Text)
{
    QAction *a = Menu->addAction(Text + QLatin1Char(':'));
    QFont f = a->font();
    f.setBold(true);
    a->setFont(f);
    a->setEnabled(false);
    return a;
}

void SetPartEnabled(QObject *O, bool V)
{
    if (auto *w = qobject_cast<QWidget *>(O))
        w->setEnabled(V);
    else if (auto *a = qobject_cast<QAction *>(O))
        a->setEnabled(V);
}

void SetPartVisible(QObject *O, bool V)
{
    if (auto *a = qobject_cast<QAction *>(O))
        a->setVisible(V);
    else if (auto *w = qobject_cast<QWidget *>(O))
        w->setVisible(V);
}

// A null object or one of another class is left alone, since qobject_cast gives null for it; a
// selector built without labels can be localized all the same.
void SetPartText(QObject *O, const QString &Text)
{
    if (auto *l = qobject_cast<QLabel *>(O))
        l->setText(Text);
    else if (auto *a = qobject_cast<QAction *>(O))
        a->setText(Text);
    else if (auto *b = qobject_cast<QAbstractButton *>(O))
        b->setText(Text);
}

} // namespace

// ---- TswTBPeriod ----

TswTBPeriod::TswTBPeriod(QToolBar *AToolBar, QAction *BeforeItem) : QObject(AToolBar), FAutoFreeItems(true), FToolBar(AToolBar)
{
    // A tool bar shows and hides an inserted widget through its action, so the actions are what
    // gets recorded. Parts() works on this list and the destructor deletes from it.
    auto insert = [&](QWidget *W) {
        QAction *a = BeforeItem ? AToolBar->insertWidget(BeforeItem, W) : AToolBar->addWidget(W);
        FOwnActions << a;
        return a;
    };
    auto *lblFrom = new QLabel(AToolBar);
    lblFrom->setContentsMargins(2, 0, 2, 0);
    FliFrom = lblFrom;
    insert(lblFrom);
    FdtFrom = new QDateTimeEdit(AToolBar);
    FdtFrom->setObjectName(QStringLiteral("dtFrom"));
    insert(FdtFrom);
    auto *lblTo = new QLabel(AToolBar);
    lblTo->setContentsMargins(2, 0, 2, 0);
    FliTo = lblTo;
    insert(lblTo);
    FdtTo = new QDateTimeEdit(AToolBar);
    FdtTo->setObjectName(QStringLiteral("dtTo"));
    insert(FdtTo);
    FbtnPeriods = new QToolButton(AToolBar);
    FbtnPeriods->setObjectName(QStringLiteral("smiPeriods"));
    FbtnPeriods->setPopupMode(QToolButton::InstantPopup);
    FbtnPeriods->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FbtnPeriods->setMinimumWidth(ScaleByScreenPPI(104));
    FsmiPeriods = new QMenu(FbtnPeriods);
    FbtnPeriods->setMenu(FsmiPeriods);
    insert(FbtnPeriods);
    // PrepareEditor comes first because it sets the display format that SetEditorWidth measures.
    for (QDateTimeEdit *e : {FdtFrom.data(), FdtTo.data()}) {
        PrepareEditor(e);
        e->setFixedHeight(qMax(ScaleByScreenPPI(19), e->sizeHint().height()));
        SetEditorWidth(e, 85);
    }
    Setup();
}

TswTBPeriod::TswTBPeriod(QDateTimeEdit *ADateFrom, QDateTimeEdit *ADateTo, QWidget *ALabelFrom, QWidget *ALabelTo,
                         QObject *APeriods, bool DontChangeOptions)
    : QObject(ADateFrom), FDontChangeOptions(DontChangeOptions), FdtFrom(ADateFrom), FdtTo(ADateTo), FliFrom(ALabelFrom),
      FliTo(ALabelTo)
{
    for (QDateTimeEdit *e : {FdtFrom.data(), FdtTo.data()}) {
        PrepareEditor(e);
        if (!FDontChangeOptions)
            SetEditorWidth(e, 85);
    }
    // The choices go into a menu passed in directly, or into a new menu owned by the button passed
    // in. With neither, FsmiPeriods is not set here and BuildMenu has nothing to fill.
    if (auto *menu = qobject_cast<QMenu *>(APeriods)) {
        FsmiPeriods = menu;
    } else if (auto *button = qobject_cast<QAbstractButton *>(APeriods)) {
        FAdoptedButton = button;
        FsmiPeriods = new QMenu(button);
        if (auto *tool = qobject_cast<QToolButton *>(button)) {
            FbtnPeriods = tool;
            tool->setMenu(FsmiPeriods);
            tool->setPopupMode(QToolButton::InstantPopup);
        } else {
            // A button that is not a QToolButton gets its menu opened by hand, at its lower left
            // corner.
            connect(button, &QAbstractButton::clicked, FsmiPeriods, Guarded([this](auto &&...) {
                        FsmiPeriods->popup(FAdoptedButton->mapToGlobal(QPoint(0, FAdoptedButton->height())));
                    }));
        }
        if (!FDontChangeOptions)
            button->setMinimumWidth(ScaleByScreenPPI(104));
        // Outside a tool bar a click on the button must not take the keyboard focus away from the
        // field being edited.
        if (!qobject_cast<QToolBar *>(button->parentWidget()))
            button->setFocusPolicy(Qt::NoFocus);
    }
    Setup();
}

void TswTBPeriod::PrepareEditor(QDateTimeEdit *E)
{
    // The minimum and the special text together make the editor look empty at kNoDate. This runs
    // before the editors are hooked, so the initial value does not count as a user's change.
    E->setMinimumDateTime(kNoDate);
    E->setSpecialValueText(QStringLiteral(" "));
    E->setDateTime(kNoDate);
    ApplyKindToEditor(E);
}

void TswTBPeriod::Setup()
{
    // The menu action carries the code between selectors: UpdateCaption stores it there, and a
    // selector set up on the same menu later starts from it. Localize comes last, as it builds the
    // menu and shows the caption for this code.
    FCode = FsmiPeriods && FsmiPeriods->menuAction()->data().isValid() ? FsmiPeriods->menuAction()->data().toInt() : 0;
    HookEditor(FdtFrom);
    HookEditor(FdtTo);
    Localize();
}

void TswTBPeriod::HookEditor(QDateTimeEdit *E)
{
    // FInternal is up while the selector itself swaps, shortens or reformats the editors; without
    // the test such a step would turn a preset into a custom period.
    connect(E, &QDateTimeEdit::dateTimeChanged, this, Guarded([this, E](auto &&...) {
                if (!FInternal)
                    EditorChanged(E);
            }));
    E->installEventFilter(this);
    // A changed value alone does not reach OnChange. Clicking a day in the calendar counts as a
    // finished choice, just like Enter in the event filter, so it calls DoChange itself.
    if (QCalendarWidget *cal = E->calendarWidget())
        connect(cal, &QCalendarWidget::clicked, this, Guarded([this, E](auto &&...) {
                    FLastChangedEdit = E;
                    DoChange();
                }));
}

// An action that has already been deleted elsewhere reads as null from its QPointer, and deleting
// null does nothing.
TswTBPeriod::~TswTBPeriod()
{
    // The editors' connections to this selector and its event filter on them go with the
    // selector itself (QObject's own teardown); they are not touched here, as an editor may be in
    // its own destruction, the selector being its child.
    if (FAutoFreeItems)
        for (const QPointer<QAction> &a : FOwnActions)
            delete a.data();
}

bool TswTBPeriod::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress && (Watched == FdtFrom || Watched == FdtTo)) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            GuardedCall([&] {
                FLastChangedEdit = static_cast<QDateTimeEdit *>(Watched);
                DoChange();
            });
            // The key is consumed, so Enter confirms the period and goes no further than this
            // filter.
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

// Runs while the user is still typing, so the owner is not told yet; only the caption changes at
// once. FLastChangedEdit lets CheckDates keep the end touched last when the period is too long.
void TswTBPeriod::EditorChanged(QDateTimeEdit *E)
{
    FLastChangedEdit = E;
    FNeedCheckDates = true;
    FCode = PeriodCodeCustom;
    UpdateCaption();
}

void TswTBPeriod::DoChange()
{
    // Set before the handler runs, so that a handler reading DateFrom or DateTo gets checked dates
    // even if no editor signalled a change.
    FNeedCheckDates = true;
    if (OnChange)
        OnChange(this);
}

void TswTBPeriod::ApplyKindToEditor(QDateTimeEdit *E)
{
    switch (FDateKind) {
    case dkDate:
        E->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        E->setCalendarPopup(true);
        break;
    case dkTime:
        E->setDisplayFormat(QStringLiteral("HH:mm"));
        E->setCalendarPopup(false);
        break;
    case dkDateTime:
        E->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
        E->setCalendarPopup(true);
        break;
    }
    E->setToolTip(E == FdtFrom ? swPeriodFrom : swPeriodTo);
}

bool TswTBPeriod::EditorEmpty(const QDateTimeEdit *E) const
{
    return E->dateTime() <= kNoDate;
}

TDateTime TswTBPeriod::RawValue(const QDateTimeEdit *E) const
{
    return EditorEmpty(E) ? 0 : QDateTimeToDateTime(E->dateTime());
}

void TswTBPeriod::SetRawValue(QDateTimeEdit *E, TDateTime V)
{
    E->setDateTime(DateTimeToQDateTime(V));
}

// Zero means an open end and empties the editor, except in time mode, where 0 is midnight and a
// real value. Other values are cut to what the kind keeps: 45000.75 becomes 45000 for a date and
// 0.75 for a time.
void TswTBPeriod::SetEndValue(QDateTimeEdit *E, TDateTime V)
{
    if (V == 0) {
        if (FDateKind == dkTime)
            SetRawValue(E, 0);
        else
            E->setDateTime(kNoDate);
        return;
    }
    switch (FDateKind) {
    case dkDate: SetRawValue(E, std::trunc(V)); break;
    case dkTime: SetRawValue(E, Frac(V)); break;
    case dkDateTime: SetRawValue(E, V); break;
    }
}

void TswTBPeriod::Localize()
{
    if (FdtFrom)
        FdtFrom->setToolTip(swPeriodFrom);
    if (FdtTo)
        FdtTo->setToolTip(swPeriodTo);
    SetPartText(FliFrom, swFromShort);
    SetPartText(FliTo, swToShort);
    BuildMenu();
}

// ---- values ----

TDateTime TswTBPeriod::DateFrom()
{
    // Reading is not passive: after a change this may swap or move the editors' values, and it
    // throws when the period is too long and FRaiseWhenExceed is on.
    CheckDates();
    const TDateTime v = RawValue(FdtFrom);
    if (EditorEmpty(FdtFrom))
        return 0;
    return FDateKind == dkDate ? std::trunc(v) : FDateKind == dkTime ? Frac(v) : v;
}

TDateTime TswTBPeriod::DateTo()
{
    CheckDates();
    const TDateTime v = RawValue(FdtTo);
    if (EditorEmpty(FdtTo))
        return 0;
    return FDateKind == dkDate ? std::trunc(v) : FDateKind == dkTime ? Frac(v) : v;
}

void TswTBPeriod::SetDateFrom(TDateTime V)
{
    SetEndValue(FdtFrom, V);
}

void TswTBPeriod::SetDateTo(TDateTime V)
{
    SetEndValue(FdtTo, V);
}

// Unlike the overload with TDateTime, this one does not run CheckDates: it gives what the editors
// hold now, possibly reversed or too long, with null for an empty end.
void TswTBPeriod::GetPeriod(QVariant &D1, QVariant &D2) const
{
    D1 = EditorEmpty(FdtFrom) ? QVariant() : QVariant(FdtFrom->dateTime());
    D2 = EditorEmpty(FdtTo) ? QVariant() : QVariant(FdtTo->dateTime());
}

void TswTBPeriod::GetPeriod(TDateTime &D1, TDateTime &D2)
{
    D1 = DateFrom();
    D2 = DateTo();
}

void TswTBPeriod::SetPeriod(const QVariant &D1, const QVariant &D2)
{
    FdtFrom->setDateTime(D1.isNull() ? kNoDate : D1.toDateTime());
    FdtTo->setDateTime(D2.isNull() ? kNoDate : D2.toDateTime());
    DoChange();
}

// OnChange is called once, after both ends are written, and also when the new period equals the
// old one.
void TswTBPeriod::SetPeriod(TDateTime D1, TDateTime D2)
{
    SetDateFrom(D1);
    SetDateTo(D2);
    DoChange();
}

void TswTBPeriod::SetPeriod(TPeriod Period)
{
    const TDateTime t = Today();
    const QDate today = DateOf(t);
    TDateTime s = 0, e = 0;
    switch (Period) {
    case pdAll: break;
    case pdToday: s = t; e = EndOfDay(t); break;
    case pdYesterday: s = t - 1; e = EndOfDay(t - 1); break;
    case pdWeek:
    case pdLastWeek: {
        // For last week the base first goes back 7 days. On a Wednesday dayOfWeek is 3, so 2 days
        // are taken off to reach Monday, and adding 6 gives Sunday.
        const TDateTime base = Period == pdWeek ? t : t - 7;
        s = base - (DateOf(base).dayOfWeek() - 1);
        e = EndOfDay(s + 6);
        break;
    }
    case pdMonth:
    case pdLastMonth: {
        // addMonths keeps the result in the wanted month: from 31 March, one month back is the
        // last day of February and not a day in March.
        const QDate m = Period == pdMonth ? today : today.addMonths(-1);
        const QDate first(m.year(), m.month(), 1);
        s = FromDate(first);
        e = EndOfDay(FromDate(first.addMonths(1).addDays(-1)));
        break;
    }
    case pdYear:
    case pdLastYear: {
        const int year = Period == pdYear ? today.year() : today.addMonths(-12).year();
        s = FromDate(QDate(year, 1, 1));
        e = EndOfDay(FromDate(QDate(year, 12, 31)));
        break;
    }
    }
    if (FDateKind == dkDate) {
        s = std::trunc(s);
        e = std::trunc(e);
    }
    SetPeriod(s, e);
    // Writing the editors has just set the code to custom through EditorChanged, so the preset is
    // recorded only now and the caption refreshed once more.
    FCode = int(Period);
    UpdateCaption();
}

void TswTBPeriod::SetPeriodMonth(quint16 Month)
{
    if (Month < 1 || Month > 12)
        return;
    const QDate today = DateOf(Today());
    // Decides which year a month number means. In March, with two months ahead allowed, May (5 - 2
    // = 3) is taken from this year and June (4 > 3) from the last one; with past months only,
    // April already belongs to last year.
    const int ahead = FPastMonthsOnly ? 0 : 2;
    const int year = int(Month) - ahead > today.month() ? today.year() - 1 : today.year();
    const QDate first(year, Month, 1);
    TDateTime s = FromDate(first);
    TDateTime e = EndOfDay(FromDate(first.addMonths(1).addDays(-1)));
    if (FDateKind == dkDate)
        e = std::trunc(e);
    SetPeriod(s, e);
    // Months are stored negated, so that presets and months share one number without colliding.
    FCode = -int(Month);
    UpdateCaption();
}

void TswTBPeriod::CheckDates()
{
    if (FSkipCheckDates || !FNeedCheckDates)
        return;
    // Reversed ends are exchanged and not refused. An empty end takes no part, because its kNoDate
    // would compare as earlier than real dates.
    if (!EditorEmpty(FdtFrom) && !EditorEmpty(FdtTo) && FdtFrom->dateTime() > FdtTo->dateTime()) {
        FInternal = true;
        const QDateTime a = FdtFrom->dateTime();
        FdtFrom->setDateTime(FdtTo->dateTime());
        FdtTo->setDateTime(a);
        FInternal = false;
    }
    // Has to be cleared before DateFrom and DateTo are called below: both call CheckDates again,
    // and with the flag still up they would recurse without end.
    FNeedCheckDates = false;
    if (FMaxPeriodLength <= 0)
        return;
    const TDateTime from = DateFrom(), to = DateTo();
    // The excess over the limit, in days. The small tolerance, under a tenth of a millisecond,
    // keeps rounding in the day fractions from counting as excess; a period with an open end has
    // no length to limit.
    const TDateTime x = to - from - FMaxPeriodLength;
    if (x <= 1e-9 || EditorEmpty(FdtFrom) || EditorEmpty(FdtTo))
        return;
    // The end the user touched last stays and the other one moves. With a limit of 7 and a period
    // from 100 to 110 the excess is 3: after an edit of the end the start becomes 103, otherwise
    // the end becomes 107.
    if (FCorrectWhenExceed) {
        FInternal = true;
        if (FLastChangedEdit == FdtTo)
            SetDateFrom(from + x);
        else
            SetDateTo(from + FMaxPeriodLength);
        FInternal = false;
    }
    // With both options on, the editors are corrected first and the exception then tells the user
    // about it. A limit of 1.5 is written as 1, the short word for days and 12:00:00; a limit
    // below one day is written as the time alone.
    if (FRaiseWhenExceed) {
        const int days = int(std::trunc(FMaxPeriodLength));
        const QString time = TimeText(Frac(FMaxPeriodLength));
        const QString length = days != 0 ? QStringLiteral("%1 %2 %3").arg(days).arg(swDaysShort, time) : time;
        throw Exception(swPeriodTooLong + QStringLiteral(": ") + length);
    }
}

bool TswTBPeriod::InPeriod(TDateTime Value)
{
    CheckDates();
    const TDateTime s = DateFrom(), e = DateTo();
    const bool hasStart = !EditorEmpty(FdtFrom), hasEnd = !EditorEmpty(FdtTo);
    if (hasStart && Value < s)
        return false;
    switch (FDateKind) {
    // A date end covers its whole day: with an end of 100 the value 100.75 is inside and 101 is
    // not. With date and time the end is compared as it stands and still belongs to the period.
    case dkDate: return !(hasEnd && Value >= e + 1);
    case dkDateTime: return !(hasEnd && Value > e);
    case dkTime: return true;
    }
    return true;
}

// An empty end on either side cannot keep the periods apart, so each comparison is made only when
// both of its editors are filled.
bool TswTBPeriod::Intersected(TswTBPeriod *APeriod)
{
    CheckDates();
    APeriod->CheckDates();
    const TDateTime add = FDateKind == dkDate ? 1 : 0;
    const TDateTime os = APeriod->DateFrom(), oe = APeriod->DateTo(), s = DateFrom(), e = DateTo();
    if (!APeriod->EditorEmpty(APeriod->FdtFrom) && !EditorEmpty(FdtTo) && os > e + add)
        return false;
    if (!APeriod->EditorEmpty(APeriod->FdtTo) && !EditorEmpty(FdtFrom) && oe + add < s)
        return false;
    return true;
}

// With CheckZero a bound of 0 is taken as open and skipped; without it 0 is compared like any
// other date.
bool TswTBPeriod::Intersected(TDateTime AFrom, TDateTime ATo, bool CheckZero)
{
    CheckDates();
    const TDateTime add = FDateKind == dkDate ? 1 : 0;
    const TDateTime s = DateFrom(), e = DateTo();
    if (!(CheckZero && AFrom == 0) && !EditorEmpty(FdtTo) && AFrom > e + add)
        return false;
    if (!(CheckZero && ATo == 0) && !EditorEmpty(FdtFrom) && ATo + add < s)
        return false;
    return true;
}

namespace {

// A connection given to the selector wins over the one of the current session. With neither there
// is an exception, so callers can use the result without testing it.
TbuDBConnection *ConnectionFor(TbuDBConnection *Own)
{
    if (Own)
        return Own;
    TBrovixConnection *session = CurrentConnection();
    if (!session || !session->DB())
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    return session->DB();
}

} // namespace

QString TswTBPeriod::FormatSQLWhere(const QString &FieldName)
{
    CheckDates();
    return ConnectionFor(FDB)->FormatDateRange(FieldName, DateFrom(), DateTo(), FDateKind == dkDateTime, false);
}

QString TswTBPeriod::FormatSQLWhere(const QString &FieldNameFr, const QString &FieldNameTo, bool CheckNulls)
{
    // The plain yes or no stands for both flags at once; the overload with TCheckNulls can ask for
    // one end only.
    return FormatSQLWhere(FieldNameFr, FieldNameTo, CheckNulls ? TCheckNulls(cnBeginDt | cnEndDt) : TCheckNulls());
}

QString TswTBPeriod::FormatSQLWhere(const QString &FieldNameFr, const QString &FieldNameTo, TCheckNulls CheckNulls)
{
    CheckDates();
    return ConnectionFor(FDB)->FormatDateIntersection(FieldNameFr, FieldNameTo, DateFrom(), DateTo(), CheckNulls);
}

// ---- the menu ----

void TswTBPeriod::SetPastMonthsOnly(bool V)
{
    if (FPastMonthsOnly == V)
        return;
    FPastMonthsOnly = V;
    BuildMenu();
}

void TswTBPeriod::BuildMenu()
{
    if (!FsmiPeriods)
        return;
    // Clearing deletes the actions the menu owns, so FAllItem must not keep pointing at one. In
    // time mode it stays null, since that menu has no such item.
    FsmiPeriods->clear();
    FAllItem = nullptr;
    if (FDateKind == dkTime) {
        FillHours(FsmiPeriods);
        UpdateCaption();
        return;
    }
    // The item's code has the same form as FCode, and its sign picks the setter: -3 selects March,
    // 0 and above a preset.
    auto choice = [this](QMenu *Menu, const QString &Text, int Code) {
        QAction *a = Menu->addAction(Text);
        a->setData(Code);
        connect(a, &QAction::triggered, this, Guarded([this, Code](auto &&...) {
                    if (Code < 0)
                        SetPeriodMonth(quint16(-Code));
                    else
                        SetPeriod(TPeriod(Code));
                }));
        return a;
    };
    FAllItem = choice(FsmiPeriods, PeriodNames[pdAll], 0);
    if (FDateKind == dkDateTime) {
        QMenu *time = FsmiPeriods->addMenu(swTime);
        time->setObjectName(QStringLiteral("smiTime"));
        FillHours(time);
    }
    FsmiPeriods->addSeparator();
    for (int p = pdToday; p <= pdLastYear; ++p)
        choice(FsmiPeriods, PeriodNames[TPeriod(p)], p);
    FsmiPeriods->addSeparator();
    const int current = DateOf(Today()).month();
    const int ahead = FPastMonthsOnly ? 0 : 2;
    // Twelve months, newest first. In March with two ahead the list runs 5, 4, 3, 2, 1, 12 and on
    // down to 6. Separators set off the months ahead of the current one, and January from the
    // December before it.
    for (int i = 0; i < 12; ++i) {
        int m = current + ahead - i;
        if (m > 12)
            m -= 12;
        if (m < 1)
            m += 12;
        if (m == current && i > 0)
            FsmiPeriods->addSeparator();
        choice(FsmiPeriods, MonthNames[m], -m);
        if (m == 1)
            FsmiPeriods->addSeparator();
    }
    // The item is hidden and not left out, so that SetCanSelectAll can switch it without building
    // the menu again.
    FAllItem->setVisible(FCanSelectAll);
    UpdateCaption();
}

void TswTBPeriod::FillHours(QMenu *Menu)
{
    AddLabel(Menu, swTimeFrom);
    auto *group = new QActionGroup(Menu);
    for (int h = 0; h < 24; ++h) {
        QMenu *hour = Menu->addMenu(QString::asprintf("%.2d:00", h));
        hour->menuAction()->setData(h);
        hour->menuAction()->setCheckable(true);
        group->addAction(hour->menuAction());
        // The submenu is filled each time it opens, because its check mark depends on the period
        // selected at that moment.
        connect(hour, &QMenu::aboutToShow, this, Guarded([this, hour, h] { FillIntervals(hour, h); }));
    }
    // The start may have changed since the menu was built, so the marked hour is worked out at
    // each opening. An empty start gives -1, which matches no hour; items without a submenu are
    // passed over.
    connect(Menu, &QMenu::aboutToShow, this, Guarded([this, Menu] {
                const int startHour = EditorEmpty(FdtFrom) ? -1 : FdtFrom->dateTime().time().hour();
                for (QAction *a : Menu->actions())
                    if (a->menu())
                        a->setChecked(a->data().toInt() == startHour);
            }));
}

void TswTBPeriod::FillIntervals(QMenu *Menu, int Hour)
{
    FLastHoursTag = Hour;
    Menu->clear();
    // The hour itself: Qt opens a submenu on a click instead of choosing it.
    QAction *pick = Menu->addAction(QString::asprintf("%.2d:00", Hour));
    connect(pick, &QAction::triggered, this, Guarded([this, Hour](auto &&...) { ChooseHour(Hour); }));
    Menu->addSeparator();
    AddLabel(Menu, swInterval);
    const int match = MatchingIntervalCode();
    static const int kHours[] = {1, 2, 3, 4, 6, 8, 10, 12, 16, 18, 24};
    auto add = [&](const QString &Text, int Code) {
        QAction *a = Menu->addAction(Text);
        a->setData(Code);
        a->setCheckable(true);
        a->setChecked(Code == match);
        connect(a, &QAction::triggered, this, Guarded([this, Hour, Code](auto &&...) { ChooseInterval(Hour, Code); }));
        return a;
    };
    // Code 0 stands for half an hour, the other codes for their number of hours. ChooseInterval
    // and MatchingIntervalCode rely on the same coding.
    add(QStringLiteral("30 ") + swMinutesShort, 0)->setVisible(FCanSelectMinutesInterval);
    for (int n : kHours)
        add(QString::asprintf("%.2d ", n) + swHoursShort, n);
}

int TswTBPeriod::MatchingIntervalCode()
{
    if (EditorEmpty(FdtFrom) || EditorEmpty(FdtTo))
        return -1;
    const TDateTime l = DateTo() - DateFrom();
    // Rounded to whole milliseconds, because a difference of day fractions is rarely exact.
    const qint64 ms = std::llround(l * 86400000.0);
    if (ms == 86400000)
        return 24;
    if (ms <= 0 || ms >= 86400000)
        return -1;
    const qint64 h = ms / 3600000, m = (ms % 3600000) / 60000;
    if (m == 0)
        return int(h);
    // ChooseInterval ends a period one millisecond early, so two hours come back as 1:59:59.999
    // and are counted up to 2. The test for 29 minutes below does the same for half an hour.
    if (m == 59)
        return int(h) + 1;
    if (h == 0 && (m == 29 || m == 30))
        return 0;
    return -1;
}

// Moves the period to another starting hour and keeps its length and minutes: 10:15 to 12:15 with
// hour 14 becomes 14:15 to 16:15. A missing end is assumed one day away from the other; with both
// missing the period starts from today.
void TswTBPeriod::ChooseHour(int Hour)
{
    const bool hasStart = !EditorEmpty(FdtFrom), hasEnd = !EditorEmpty(FdtTo);
    TDateTime s, e;
    if (hasStart) {
        s = RawValue(FdtFrom);
        e = hasEnd ? RawValue(FdtTo) : s + 1;
    } else if (hasEnd) {
        e = RawValue(FdtTo);
        s = e - 1;
    } else {
        s = Today();
        e = s + 1;
    }
    const QDateTime sd = DateTimeToQDateTime(s);
    const QTime t = sd.time();
    const TDateTime start = QDateTimeToDateTime(QDateTime(sd.date(), QTime(Hour, t.minute(), t.second(), t.msec())));
    SetPeriod(start, start + (e - s));
}

void TswTBPeriod::ChooseInterval(int Hour, int Code)
{
    FLastHoursTag = Hour;
    // Only the day is taken from the current period: its start if there is one, else its end, else
    // today. Hour 8 with code 2 then gives 08:00:00.000 to 09:59:59.999, as the last millisecond
    // is taken off.
    TDateTime base = !EditorEmpty(FdtFrom) ? RawValue(FdtFrom) : !EditorEmpty(FdtTo) ? RawValue(FdtTo) : Today();
    const TDateTime start = std::trunc(base) + FLastHoursTag / 24.0;
    const TDateTime length = Code == 0 ? 1800.0 / 86400.0 : Code / 24.0;
    SetPeriod(start, start + length - kOneMs);
}

void TswTBPeriod::UpdateCaption()
{
    // The order of the tests matters: the custom code has to be recognised before the negative
    // codes, which are read as months.
    if (!FUseButtonCaptions)
        FCaption.clear();
    else if (FDateKind == dkTime)
        FCaption = swTime;
    else if (FCode == PeriodCodeCustom)
        FCaption = swPeriod;
    else if (FCode < 0)
        FCaption = GetMonthName(-FCode);
    else if (FCode <= pdLastYear)
        FCaption = PeriodNames[TPeriod(FCode)];
    else
        FCaption.clear();
    if (FsmiPeriods) {
        FsmiPeriods->setTitle(FCaption);
        FsmiPeriods->menuAction()->setData(FCode);
    }
    if (FbtnPeriods)
        FbtnPeriods->setText(FCaption);
    else if (FAdoptedButton)
        FAdoptedButton->setText(FCaption);
}

// ---- properties ----

void TswTBPeriod::SetDateKind(TswTBPeriodDateKind V)
{
    if (V == FDateKind)
        return;
    FDateKind = V;
    // Indexed by the kind, so the widths must stay in the order of its enumerators.
    static const int kWidths[] = {85, 69, 129};
    for (QDateTimeEdit *e : {FdtFrom.data(), FdtTo.data()}) {
        // A change signal caused by the new format must not turn the chosen preset into a custom
        // period.
        FInternal = true;
        ApplyKindToEditor(e);
        FInternal = false;
        if (!FDontChangeOptions)
            SetEditorWidth(e, kWidths[V]);
    }
    BuildMenu();
}

void TswTBPeriod::SetCanSelectAll(bool V)
{
    if (V == FCanSelectAll)
        return;
    FCanSelectAll = V;
    // In time mode there is no item to switch; BuildMenu applies the stored flag when it next
    // creates one.
    if (FAllItem && FDateKind != dkTime)
        FAllItem->setVisible(V);
}

void TswTBPeriod::SetUseButtonCaptions(bool V)
{
    FUseButtonCaptions = V;
    UpdateCaption();
    if (FDontChangeOptions)
        return;
    QAbstractButton *b = FbtnPeriods ? static_cast<QAbstractButton *>(FbtnPeriods.data()) : FAdoptedButton.data();
    if (b) {
        // Without a caption the button is held to a narrow strip, so the upper limit has to be
        // lifted again when captions return.
        b->setMinimumWidth(ScaleByScreenPPI(V ? 104 : 14));
        if (!V)
            b->setMaximumWidth(ScaleByScreenPPI(14) + 12);
        else
            b->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void TswTBPeriod::SetMaxPeriodLength(TDateTime V)
{
    FMaxPeriodLength = V;
    FNeedCheckDates = true;
    CheckDates();
}

void TswTBPeriod::SetRaiseWhenExceed(bool V)
{
    FRaiseWhenExceed = V;
    // Turning one reaction off turns the other on, here and in SetCorrectWhenExceed, so that after
    // either call a period over the limit is not passed over in silence. The check runs at once,
    // so the setter itself may move the editors or throw.
    if (!V)
        FCorrectWhenExceed = true;
    FNeedCheckDates = true;
    CheckDates();
}

void TswTBPeriod::SetCorrectWhenExceed(bool V)
{
    FCorrectWhenExceed = V;
    if (!V)
        FRaiseWhenExceed = true;
    FNeedCheckDates = true;
    CheckDates();
}

// For a selector that made its own tool bar items these are their actions; otherwise they are the
// adopted editors, labels and button. Objects already gone are left out. An adopted menu without a
// button is represented by its action.
QList<QObject *> TswTBPeriod::Parts() const
{
    QList<QObject *> parts;
    if (FAutoFreeItems) {
        for (const QPointer<QAction> &a : FOwnActions)
            if (a)
                parts << a.data();
        return parts;
    }
    for (QObject *o : {static_cast<QObject *>(FdtFrom.data()), static_cast<QObject *>(FdtTo.data()), FliFrom.data(),
                       FliTo.data(), static_cast<QObject *>(FAdoptedButton.data())})
        if (o)
            parts << o;
    if (FsmiPeriods && !FAdoptedButton)
        parts << FsmiPeriods->menuAction();
    return parts;
}

void TswTBPeriod::SetEnabled(bool V)
{
    FEnabled = V;
    for (QObject *o : Parts())
        SetPartEnabled(o, V);
}

void TswTBPeriod::SetVisible(bool V)
{
    FVisible = V;
    for (QObject *o : Parts())
        SetPartVisible(o, V);
}

// ---- saved choice ----

void TswTBPeriod::LoadState(const QString &SectionName, const QString &Prefix)
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    int code = config->ReadInteger(SectionName, Prefix + QLatin1Char('.'), FCode);
    // A code this selector never writes (an older program, a hand-edited file) is no choice.
    if (code < PeriodCodeCustom || code > pdLastYear)
        code = FCode >= PeriodCodeCustom && FCode <= pdLastYear ? FCode : int(pdAll);
    // Only a custom period is restored from stored dates, where a null value means an open end.
    if (code == PeriodCodeCustom) {
        const QVariant from = config->ReadDateTimeV(SectionName, Prefix + QStringLiteral(".from"));
        const QVariant to = config->ReadDateTimeV(SectionName, Prefix + QStringLiteral(".to"));
        SetPeriod(from.isNull() ? TDateTime(0) : QDateTimeToDateTime(from.toDateTime()),
                  to.isNull() ? TDateTime(0) : QDateTimeToDateTime(to.toDateTime()));
        // Set explicitly, because editors that already show the stored dates send no change signal
        // and FCode would keep its former value.
        FCode = PeriodCodeCustom;
        UpdateCaption();
    } else if (code < 0) {
        // Months and presets are worked out again from today's date, so a saved choice of the
        // current week means the week in which it is loaded.
        SetPeriodMonth(quint16(-code));
    } else {
        SetPeriod(TPeriod(code));
    }
}

void TswTBPeriod::SaveState(const QString &SectionName, const QString &Prefix)
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    config->WriteInteger(SectionName, Prefix + QLatin1Char('.'), FCode);
    // For a month or a preset the code says everything; dates are written for a custom period
    // only.
    if (FCode != PeriodCodeCustom)
        return;
    const TDateTime from = DateFrom(), to = DateTo();
    config->WriteDateTimeV(SectionName, Prefix + QStringLiteral(".from"),
                           from == 0 ? QVariant() : QVariant(DateTimeToQDateTime(from)));
    config->WriteDateTimeV(SectionName, Prefix + QStringLiteral(".to"),
                           to == 0 ? QVariant() : QVariant(DateTimeToQDateTime(to)));
}

// ---- TframePeriod ----

TframePeriod::TframePeriod(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("framePeriod"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    lblPeriod = new QLabel(::swPeriod, this);
    lblPeriod->setObjectName(QStringLiteral("lblPeriod"));
    lblPeriodFrom = new QLabel(swFromShort, this);
    lblPeriodFrom->setObjectName(QStringLiteral("lblPeriodFrom"));
    edPeriodFrom = new QDateTimeEdit(this);
    edPeriodFrom->setObjectName(QStringLiteral("edPeriodFrom"));
    lblPeriodTo = new QLabel(swToShort, this);
    lblPeriodTo->setObjectName(QStringLiteral("lblPeriodTo"));
    edPeriodTo = new QDateTimeEdit(this);
    edPeriodTo->setObjectName(QStringLiteral("edPeriodTo"));
    btnPeriod = new QToolButton(this);
    btnPeriod->setObjectName(QStringLiteral("btnPeriod"));
    btnPeriod->setText(QStringLiteral("…"));
    for (QWidget *w : {static_cast<QWidget *>(lblPeriod), static_cast<QWidget *>(lblPeriodFrom),
                       static_cast<QWidget *>(edPeriodFrom), static_cast<QWidget *>(lblPeriodTo),
                       static_cast<QWidget *>(edPeriodTo), static_cast<QWidget *>(btnPeriod)})
        row->addWidget(w);
    row->addStretch(1);
    // The selector is created at initialisation and not in the constructor, so FDontChangeOptions
    // is read as it stands at that time.
    OnInit = [this](TswDataFrame *) {
        FPeriod = std::make_unique<TswTBPeriod>(edPeriodFrom, edPeriodTo, lblPeriodFrom, lblPeriodTo, btnPeriod,
                                                FDontChangeOptions);
        // The selector made itself a child of edPeriodFrom. Here the unique_ptr owns it, and with
        // the parent kept it could be deleted twice.
        FPeriod->setParent(nullptr);
        // The kind is set before any state is loaded, as SetEndValue cuts dates to the kind in
        // force.
        FPeriod->SetDateKind(dkDateTime);
        FPeriod->SetUseButtonCaptions(false);
    };
    OnLoadState = [this](TswDataFrame *) {
        // Loading and saving do nothing before initialisation or after OnDone, when there is no
        // selector.
        if (FPeriod)
            FPeriod->LoadState(SectionName(), QStringLiteral("period"));
    };
    OnSaveState = [this](TswDataFrame *) {
        if (FPeriod)
            FPeriod->SaveState(SectionName(), QStringLiteral("period"));
    };
    OnDone = [this](TswDataFrame *) { FPeriod.reset(); };
}

TframePeriod::~TframePeriod()
{
    Done();
    // Does nothing if OnDone has already released the selector.
    FPeriod.reset();
}

// ---- period caption ----

QString PeriodCaption(TDateTime From, TDateTime To)
{
    // Two open ends are no period to write out; no null date is printed.
    if (From == 0 && To == 0)
        return QString();
    if (From == 0)
        return QStringLiteral("период до ") + DateTimeText(To);
    if (To == 0)
        return QStringLiteral("период c ") + DateTimeText(From);
    if (To <= From)
        return QString();
    static const char *const kGenitive[] = {"Января", "Февраля", "Марта",    "Апреля",  "Мая",    "Июня",
                                            "Июля",   "Августа", "Сентября", "Октября", "Ноября", "Декабря"};
    constexpr TDateTime kSecond = 1.0 / 86400.0;
    const QDateTime to = DateTimeToQDateTime(To);
    // An end at midnight is exclusive: 02.03 00:00 is moved to 01.03 23:59:59, so the day named is
    // the last one inside the period.
    const TDateTime end = to.time() == QTime(0, 0) ? To - kSecond : To;
    const QDateTime f = DateTimeToQDateTime(From), e = DateTimeToQDateTime(end);
    const QDateTime after = DateTimeToQDateTime(end + kSecond);
    // Day fractions are inexact, so a moment less than half a second to either side of midnight is
    // taken as midnight.
    const bool afterMidnight = after.time().msecsSinceStartOfDay() < 500 || after.time().msecsSinceStartOfDay() > 86399500;
    QString r;
    if (f.date().year() == e.date().year() && f.date().dayOfYear() == e.date().dayOfYear()) {
        r = f.date().toString(QStringLiteral("dd.MM.yyyy"));
        if (!afterMidnight)
            r += QStringLiteral(" c ") + f.time().toString(QStringLiteral("H:mm:ss")) + QStringLiteral(" по ")
                 + e.time().toString(QStringLiteral("H:mm:ss"));
    } else if (f.date().year() == e.date().year() && f.date().month() == e.date().month()) {
        const QDate nextMonth = QDate(f.date().year(), f.date().month(), 1).addMonths(1);
        // The extra half second carries a moment that rounding left just short of midnight over
        // into the next day; otherwise its date would still be the last day of the month.
        const QDate afterDay = DateTimeToQDateTime(end + kSecond + 0.5 / 86400.0).date();
        // The first of a month up to the first of the next gives the month and year alone, while
        // 05.03 to 08.03, both at midnight, gives the days 5 to 7. MonthNames is indexed from 1,
        // kGenitive from 0.
        if (f.date().day() == 1 && f.time() == QTime(0, 0) && afterMidnight && afterDay == nextMonth)
            r = MonthNames[f.date().month()] + QLatin1Char(' ') + QString::number(f.date().year());
        else if (f.time() == QTime(0, 0) && afterMidnight)
            r = QStringLiteral("с %1 по %2 %3 %4")
                    .arg(f.date().day())
                    .arg(e.date().day())
                    .arg(QString::fromUtf8(kGenitive[f.date().month() - 1]))
                    .arg(f.date().year());
    }
    // Whatever fits no shorter form, such as a period across two months, is written with both
    // bounds in full.
    if (r.isEmpty())
        r = QStringLiteral("с %1 по %2").arg(DateTimeText(From), DateTimeText(end));
    return r;
}
