// Day groups and the year calendar on screen (see the header).
#include "tasks/calendar_screens.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/framer_dialog.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Everything below reads and writes through the connection found here, looked up at each use
// instead of being kept in a member. Frames load on the host's activate message, dialogs write
// from done(), and after an accepted dialog the frame reads everything again, so what is shown
// comes from the database and is not patched in place.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// Colours are stored as 0x00BBGGRR.
QColor FromColorRef(int C)
{
    return QColor(C & 0xff, (C >> 8) & 0xff, (C >> 16) & 0xff);
}

// The inverse of FromColorRef, red in the lowest byte: pure blue (0, 0, 255) becomes 0xFF0000. The
// alpha channel is dropped. Black becomes 0, the value that the list and the calendar treat as no
// colour of its own.
int ToColorRef(const QColor &C)
{
    return C.red() | (C.green() << 8) | (C.blue() << 16);
}

// The static_cast to TFrameMessageEvent in the event handlers relies on this check having matched
// first.
bool IsMessage(QEvent *E, TFrameMessage M)
{
    return E->type() == TFrameMessageEvent::EventType(M);
}

QString LongDate(const QDate &D)
{
    // "mmmm d, yyyy dddd"
    const QLocale l;
    // Uses the standalone month name of the default locale. With English names, 8 March 2024 gives
    // "March 8, 2024 Friday"; the year is padded with zeros to four digits.
    return QStringLiteral("%1 %2, %3 %4")
        .arg(l.standaloneMonthName(D.month(), QLocale::LongFormat))
        .arg(D.day())
        .arg(D.year(), 4, 10, QLatin1Char('0'))
        .arg(l.dayName(D.dayOfWeek(), QLocale::LongFormat));
}

// Monday first, so box n takes entry n - 1. The text is decoded with fromUtf8, so this source has
// to stay in UTF-8.
const char *const kDayNames[] = {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"};

// The bit of weekday box n (Monday 1 ... Sunday 7): Sunday is bit 0.
int BoxBit(int N)
{
    // Monday gives 2, Saturday 64, and Sunday 1 because 7 % 7 is 0. A working week Monday to
    // Friday is therefore 2 + 4 + 8 + 16 + 32 = 62, a weekend 64 + 1 = 65. WeekdayBit in the task
    // routines uses the same numbering, and the two must agree.
    return 1 << (N % 7);
}

} // namespace

// ================================================================ day groups

TframeDayGroups::TframeDayGroups(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameDayGroups"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    tbData = new QToolBar(this);
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action runs its handler inside GuardedCall, since the handlers reach the database and
    // may throw.
    acNew = tbData->addAction(QStringLiteral("Создать"), this, [this] { GuardedCall([this] { acNewExecute(); }); });
    acNew->setToolTip(QStringLiteral("Создать новую группу дней"));
    acEdit = tbData->addAction(QStringLiteral("Изменить"), this, [this] { GuardedCall([this] { acEditExecute(); }); });
    acDel = tbData->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { acDelExecute(); }); });
    v->addWidget(tbData);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setRootIsDecorated(false);
    QStringList headers{QStringLiteral("Название")};
    // Seven weekday headers follow the name, so column c (1 to 7) is weekday c with Monday as 1.
    // Reload fills the ticks by the same numbers through BoxBit.
    for (const QString &d : TCalendarPainter::WeekDayNames())
        headers << d;
    vstData->setHeaderLabels(headers);
    vstData->header()->setStretchLastSection(false);
    vstData->header()->resizeSection(0, 150);
    for (int c = 1; c <= 7; ++c) {
        vstData->header()->resizeSection(c, 30);
        vstData->header()->setSectionResizeMode(c, QHeaderView::Fixed);
    }
    vstData->setContextMenuPolicy(Qt::ActionsContextMenu);
    vstData->addActions({acNew, acEdit, acDel});
    // A double click bypasses the action itself, so the enabled state, which carries the
    // permission, has to be tested here.
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            GuardedCall([this] { acEditExecute(); });
    });
    connect(vstData, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    v->addWidget(vstData);
    resize(400, 300);
    // Nothing is loaded yet, so this leaves edit and delete disabled until a row becomes current.
    UpdateActions();
}

bool TframeDayGroups::event(QEvent *E)
{
    if (IsMessage(E, WM_FRAME_ACTIVATE)) {
        FInitialized = true;
        // Unlike the year calendar, the list is read again on every activation with no first-time
        // branch.
        GuardedCall([this] { Reload(); });
        return true;
    }
    if (IsMessage(E, WM_FRAME_CAPTION)) {
        // Param may hold no widget, in which case the message still counts as handled.
        if (QWidget *host = static_cast<TFrameMessageEvent *>(E)->Param.data())
            host->setWindowTitle(QStringLiteral("Группы дней"));
        return true;
    }
    if (IsMessage(E, WM_FRAME_DEACTIVATE))
        return true;
    return QWidget::event(E);
}

// Maps the current row to FGroups by position, which works because Reload adds one top-level row
// per group in list order and the tree is not sorted. Turning on sorting would pair rows with the
// wrong groups. No current row gives index -1 and so nullptr. The pointer goes into FGroups and is
// dead after the next Reload.
const TDayGroup *TframeDayGroups::Current() const
{
    const int i = vstData->indexOfTopLevelItem(vstData->currentItem());
    return i >= 0 && i < FGroups.size() ? &FGroups[i] : nullptr;
}

void TframeDayGroups::Reload()
{
    // The id is copied out first, because the next line replaces the list that Current() points
    // into. 0 stands for no selection.
    const qint64 keep = Current() ? Current()->Id : 0;
    // Read before the tree is cleared: if the query throws, the old rows and the old list both
    // stay and still match.
    FGroups = TTaskRoutines::DayGroups(DB());
    vstData->clear();
    for (const TDayGroup &g : FGroups) {
        auto *item = new QTreeWidgetItem(vstData, {g.Name});
        for (int c = 1; c <= 7; ++c) {
            item->setText(c, (g.Weekdays & BoxBit(c)) ? QStringLiteral("✔") : QString());
            item->setTextAlignment(c, Qt::AlignCenter);
        }
        // The focused row keeps the selection colours.
        if (g.Color != 0)
            item->setForeground(0, FromColorRef(g.Color));
        // Selection follows the id and not the row number, so it survives a rename that moves the
        // group in the name order. A group that was just created does not become current.
        if (g.Id == keep)
            vstData->setCurrentItem(item);
    }
    // Needed when the kept group is gone: no row is made current in the loop then, and edit and
    // delete have to be switched off.
    UpdateActions();
}

// Creating depends on the permission alone, while editing and deleting also need a current row.
// Called after each reload and each change of the current row, so the buttons, the context menu
// and the double click share one state.
void TframeDayGroups::UpdateActions()
{
    const QString obj = QStringLiteral("day_groups");
    acNew->setEnabled(TbvxPermissions::Allow(obj, avNew, QString(), true));
    acEdit->setEnabled(Current() && TbvxPermissions::Allow(obj, avEdit, QString(), true));
    acDel->setEnabled(Current() && TbvxPermissions::Allow(obj, avDelete, QString(), true));
}

void TframeDayGroups::acNewExecute()
{
    TfrmDayGroup dlg(this, TDayGroup{});
    if (dlg.exec() == QDialog::Accepted)
        Reload();
}

void TframeDayGroups::acEditExecute()
{
    if (!Current())
        return;
    // The dialog works on its own copy of the group, so Cancel leaves FGroups untouched and the
    // pointer is not needed after construction.
    TfrmDayGroup dlg(this, *Current());
    if (dlg.exec() == QDialog::Accepted)
        Reload();
}

void TframeDayGroups::acDelExecute()
{
    if (!Current())
        return;
    // Anything but Yes, including closing by Cancel, leaves the group alone.
    if (ShowMessageDlg(this, QStringLiteral("Удаление"), QStringLiteral("Удалить группу дней?"),
                       {bvx_mbYes, bvx_mbNo, bvx_mbCancel}, ptQuestion) != mrYes)
        return;
    TTaskRoutines::DeleteDayGroup(DB(), Current()->Id);
    Reload();
}

// Returns a reference to one function object shared by all dialogs, so assigning to the result
// replaces the chooser for the whole process. Color is both the starting colour and the result,
// and is written only when a colour was chosen.
std::function<bool(QWidget *, int &)> &TfrmDayGroup::ChooseColor()
{
    static std::function<bool(QWidget *, int &)> f = [](QWidget *Parent, int &Color) {
        const QColor c = QColorDialog::getColor(FromColorRef(Color), Parent, QStringLiteral("Цвет"));
        // QColorDialog reports Cancel as an invalid colour.
        if (!c.isValid())
            return false;
        Color = ToColorRef(c);
        return true;
    };
    return f;
}

TfrmDayGroup::TfrmDayGroup(QWidget *Parent, const TDayGroup &Group) : QDialog(Parent), FGroup(Group)
{
    setObjectName(QStringLiteral("frmDayGroup"));
    setWindowTitle(QStringLiteral("Группа дней"));
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edName = new QLineEdit(Group.Name, this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(32);
    form->addRow(QStringLiteral("Название:"), edName);
    v->addLayout(form);
    auto *days = new QGroupBox(QStringLiteral("Дни недели"), this);
    auto *dv = new QVBoxLayout(days);
    for (int n = 1; n <= 7; ++n) {
        chkDays[n - 1] = new QCheckBox(QString::fromUtf8(kDayNames[n - 1]), days);
        chkDays[n - 1]->setObjectName(QStringLiteral("TntCheckBox%1").arg(n));
        // Tests one bit of the set: with Weekdays 65 the boxes for Saturday (64) and Sunday (1)
        // come up checked.
        chkDays[n - 1]->setChecked(Group.Weekdays & BoxBit(n));
        dv->addWidget(chkDays[n - 1]);
    }
    v->addWidget(days);
    auto *colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(QStringLiteral("Цвет:"), this));
    shpColor = new QLabel(this);
    shpColor->setObjectName(QStringLiteral("shpColor"));
    shpColor->setFixedSize(60, 20);
    shpColor->setToolTip(QStringLiteral("Цвет шрифта при отображении в календаре"));
    colorRow->addWidget(shpColor);
    auto *pick = new QToolButton(this);
    pick->setText(QStringLiteral("..."));
    pick->setToolTip(QStringLiteral("Выбрать цвет"));
    connect(pick, &QToolButton::clicked, this, [this] {
        // The chooser gets a copy, so FGroup.Color and the swatch change together in SetColor or
        // not at all.
        int c = FGroup.Color;
        if (ChooseColor()(this, c))
            SetColor(c);
    });
    colorRow->addWidget(pick);
    colorRow->addStretch();
    v->addLayout(colorRow);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // Comes after shpColor exists, since SetColor paints it as well as storing the colour.
    SetColor(Group.Color);
}

void TfrmDayGroup::SetColor(int Color)
{
    FGroup.Color = Color;
    shpColor->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(FromColorRef(Color).name()));
}

// Both OK and Cancel end here, but only OK saves. The save happens before QDialog::done, so exec()
// returns Accepted only once the group is in the database; when saving fails the dialog stays open
// with the user's input.
void TfrmDayGroup::done(int R)
{
    if (R == QDialog::Accepted) {
        bool ok = false;
        GuardedCall([&] {
            // Edits are gathered in a copy, and FGroup takes them over only after the save
            // succeeded, together with the id the save returned.
            TDayGroup g = FGroup;
            g.Name = edName->text();
            g.Weekdays = 0;
            for (int n = 1; n <= 7; ++n)
                if (chkDays[n - 1]->isChecked())
                    g.Weekdays |= BoxBit(n);
            g.Id = TTaskRoutines::SaveDayGroup(DB(), g);
            FGroup = g;
            // Last statement of the guarded block, so an exception anywhere before it leaves ok
            // false.
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ================================================================ year calendar

std::function<bool(QWidget *, const QDate &)> &TframeYearCalendar::EditDay()
{
    static std::function<bool(QWidget *, const QDate &)> f = [](QWidget *Parent, const QDate &Day) {
        TfrmSpecialDay dlg(Parent, Day);
        return dlg.exec() == QDialog::Accepted;
    };
    return f;
}

TframeYearCalendar::TframeYearCalendar(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameCalendar2"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(new QLabel(QStringLiteral("Год:"), this));
    seYear = new QSpinBox(this);
    seYear->setObjectName(QStringLiteral("seYear"));
    // Setting the range moves the spin box from its initial 0 to 1990. The valueChanged connection
    // is made at the end of the constructor, so this causes no database read.
    seYear->setRange(1990, 2050);
    // Arrows only: the year is never typed.
    if (auto *edit = seYear->findChild<QLineEdit *>())
        edit->setReadOnly(true);
    top->addWidget(seYear);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    top->addWidget(lblInfo, 1);
    v->addLayout(top);
    sbMain = new QScrollArea(this);
    sbMain->setBackgroundRole(QPalette::Base);
    pbMain = new QWidget;
    pbMain->setObjectName(QStringLiteral("pbMain"));
    // Three columns of 150 by four rows of 130 pixels, the same steps that Paint and DateAt use.
    // These sizes have to change together.
    pbMain->setFixedSize(450, 520);
    // Without tracking, moves would arrive only while a button is held and the date line would not
    // follow the pointer.
    pbMain->setMouseTracking(true);
    // pbMain is a plain QWidget without handlers of its own; its painting and mouse input are done
    // in eventFilter.
    pbMain->installEventFilter(this);
    sbMain->setWidget(pbMain);
    v->addWidget(sbMain);
    resize(480, 580);

    Painter.DrawFormat = QStringLiteral("^^Mbc^L^W^L^D");
    Painter.Transparent = true;
    // Ten pixels less than the 150 by 130 step in each direction, which leaves a gap between
    // neighbouring months.
    Painter.SetCellSize(140, 120);
    Painter.BackColor = palette().color(QPalette::Base);
    Painter.DayColor = palette().color(QPalette::Text);
    // Blue sits in the high byte, so 0x800000 is a dark blue (0, 0, 128).
    Painter.MonthColor = FromColorRef(0x800000);
    Painter.Font = font();
    Painter.OnBeforeDayPaint = [this](TCalendarPainter &, QPainter &C, int Y, int M, int D, int Col, const QRect &) {
        // value() yields an empty mark for a date not in the hash: group 0, colour 0. Ordinary
        // days need no separate branch.
        const TMark mark = FMarks.value(QDate(Y, M, D));
        QColor color = Painter.DayColor;
        // The group's colour wins over the weekend. Without one, columns 5 and 6, Saturday and
        // Sunday, are red and the rest take the normal day colour.
        if (mark.Color != 0)
            color = FromColorRef(mark.Color);
        else if (Col >= 5)
            color = Qt::red;
        C.setPen(color);
        QFont f = C.font();
        // Written for ordinary days too, so bold cannot carry over from a marked day.
        f.setBold(mark.GroupId > 0);
        C.setFont(f);
    };
    // Frames the cell of each day that belongs to a group, in the group's colour. It runs as a
    // separate event after the number is drawn, while the pen and font for the number have to be
    // set in the event before it.
    Painter.OnAfterDayPaint = [this](TCalendarPainter &, QPainter &C, int Y, int M, int D, int, const QRect &Cell) {
        const TMark mark = FMarks.value(QDate(Y, M, D));
        if (mark.GroupId < 1)
            return;
        C.setPen(FromColorRef(mark.Color));
        C.drawLine(Cell.topLeft(), Cell.topRight());
        C.drawLine(Cell.topRight(), Cell.bottomRight());
        C.drawLine(Cell.bottomRight(), Cell.bottomLeft());
        C.drawLine(Cell.bottomLeft(), Cell.topLeft());
    };
    connect(seYear, &QSpinBox::valueChanged, this, [this](int Y) { GuardedCall([this, Y] { SetYear(Y); }); });
}

bool TframeYearCalendar::event(QEvent *E)
{
    if (IsMessage(E, WM_FRAME_ACTIVATE)) {
        if (!FInitialized) {
            FInitialized = true;
            const int year = QDate::currentDate().year();
            // setValue sends no signal when the value stays the same, so the load is called
            // directly in that case. Otherwise valueChanged brings the control to SetYear, and
            // calling it here too would load twice.
            if (seYear->value() == year)
                GuardedCall([this, year] { SetYear(year); });
            else
                seYear->setValue(year);
        } else {
            // On later activations the year the user chose is kept and only its marks are read
            // again, picking up groups or days changed elsewhere.
            GuardedCall([this] { SetYear(FYear); });
        }
        return true;
    }
    if (IsMessage(E, WM_FRAME_CAPTION)) {
        if (QWidget *host = static_cast<TFrameMessageEvent *>(E)->Param.data())
            host->setWindowTitle(QStringLiteral("Специальные дни"));
        return true;
    }
    if (IsMessage(E, WM_FRAME_DEACTIVATE))
        return true;
    return QWidget::event(E);
}

// The one way to show a year, also used with the same year to refresh after an edit. It may be
// called from the spin box or from code.
void TframeYearCalendar::SetYear(int Year)
{
    FYear = Year;
    if (seYear->value() != Year) {
        // Without the blocker the spin box would call back into SetYear and load the year a second
        // time.
        const QSignalBlocker block(seYear);
        seYear->setValue(Year);
    }
    LoadYear();
    pbMain->update();
}

// Rebuilds the marks by joining days to group colours in memory. The hash is emptied first, so a
// failed query leaves a year without marks and not the marks of another year. A group missing from
// the colours gives 0, the default colour.
void TframeYearCalendar::LoadYear()
{
    FMarks.clear();
    QHash<qint64, int> colors;
    for (const TDayGroup &g : TTaskRoutines::DayGroups(DB()))
        colors.insert(g.Id, g.Color);
    for (const TSpecialDay &d : TTaskRoutines::SpecialDays(DB(), FYear))
        if (d.Day.isValid() && d.Day.year() == FYear)
            FMarks.insert(d.Day, {d.DayGroupId, colors.value(d.DayGroupId), d.Name});
}

// Month number is r * 3 + c + 1: row 2, column 1 is August, drawn at (150, 260). DateAt must walk
// the same grid, or clicks would land on other dates than those drawn.
void TframeYearCalendar::Paint(QPainter &P)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            Painter.DrawCalendar(P, QPoint(c * 150, r * 130), FYear, r * 3 + c + 1);
}

QDate TframeYearCalendar::DateAt(const QPoint &P)
{
    // Layout needs a painter even when nothing is drawn, and pbMain can only be painted on inside
    // its paint event, so a one-pixel image stands in.
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter p(&scratch);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            QDate d;
            QRect rect;
            const TCalendarHit hit = Painter.GetHitAt(p, QPoint(c * 150, r * 130), FYear, r * 3 + c + 1, P, d, rect);
            // The first month that reports a hit ends the search. A hit on a caption or weekday
            // header is no date and gives an invalid one.
            if (hit != chNone)
                return hit == chDate ? d : QDate();
        }
    return QDate();
}

void TframeYearCalendar::MouseMovedTo(const QPoint &P)
{
    const QDate d = DateAt(P);
    if (!d.isValid()) {
        lblInfo->clear();
        return;
    }
    QString text = LongDate(d);
    if (FMarks.contains(d))
        text += QStringLiteral(" [") + FMarks.value(d).Name + QStringLiteral("]");
    lblInfo->setText(text);
}

void TframeYearCalendar::OpenDay(const QDate &Day)
{
    if (!Day.isValid() || !TbvxPermissions::Allow(QStringLiteral("special_days"), avEdit, QString(), true))
        return;
    // Marks are read again only after OK; the day could have been added, changed or removed.
    if (EditDay()(this, Day))
        SetYear(FYear);
}

bool TframeYearCalendar::eventFilter(QObject *O, QEvent *E)
{
    if (O == pbMain) {
        if (E->type() == QEvent::Paint) {
            QPainter p(pbMain);
            Paint(p);
            // Handled completely here; the widget's own paint handling is skipped.
            return true;
        }
        if (E->type() == QEvent::MouseMove) {
            MouseMovedTo(static_cast<QMouseEvent *>(E)->position().toPoint());
            // Only watches the move, so the widget still gets it.
            return false;
        }
        if (E->type() == QEvent::MouseButtonDblClick) {
            auto *m = static_cast<QMouseEvent *>(E);
            if (m->button() == Qt::LeftButton) {
                // The date is taken before the dialog opens and captured by value, since the event
                // object does not outlive this call.
                const QDate d = DateAt(m->position().toPoint());
                GuardedCall([this, d] { OpenDay(d); });
                return true;
            }
        }
    }
    return QWidget::eventFilter(O, E);
}

// ================================================================ special day

TfrmSpecialDay::TfrmSpecialDay(QWidget *Parent, const QDate &Dt) : QDialog(Parent), FDt(Dt)
{
    setObjectName(QStringLiteral("frmSpecialDay"));
    setWindowTitle(QStringLiteral("Особый день"));
    auto *v = new QVBoxLayout(this);
    lblDate = new QLabel(LongDate(Dt), this);
    QFont bold = lblDate->font();
    bold.setBold(true);
    lblDate->setFont(bold);
    v->addWidget(lblDate);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    v->addWidget(line);
    rbSpecial = new QRadioButton(QStringLiteral("Особый день"), this);
    rbSpecial->setObjectName(QStringLiteral("rbSpecial"));
    v->addWidget(rbSpecial);
    auto *form = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(30);
    cmbGroup = new QComboBox(this);
    cmbGroup->setObjectName(QStringLiteral("cmbGroup"));
    cmbGroup->setMaxVisibleItems(20);
    form->addRow(QStringLiteral("Название:"), edName);
    form->addRow(QStringLiteral("Группа дней:"), cmbGroup);
    v->addLayout(form);
    rbOrdinary = new QRadioButton(QStringLiteral("Обычный день"), this);
    rbOrdinary->setObjectName(QStringLiteral("rbOrdinary"));
    v->addWidget(rbOrdinary);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // Choosing either button toggles rbSpecial, as the two exclude each other, so one connection
    // is enough.
    connect(rbSpecial, &QRadioButton::toggled, this, [this] { RadioChanged(); });

    QList<TDayGroup> groups = TTaskRoutines::DayGroups(DB());
    // Sorted again by plain QString comparison, which goes by character codes and may differ from
    // the database's name order.
    std::sort(groups.begin(), groups.end(), [](const TDayGroup &A, const TDayGroup &B) { return A.Name < B.Name; });
    for (const TDayGroup &g : groups)
        cmbGroup->addItem(g.Name, g.Id);
    // The whole year is read to find one date. FSpecDay stays empty for an ordinary day, and
    // done() uses that to tell whether there is anything to remove.
    for (const TSpecialDay &d : TTaskRoutines::SpecialDays(DB(), Dt.year()))
        if (d.Day == Dt)
            FSpecDay = d;
    if (FSpecDay) {
        rbSpecial->setChecked(true);
        edName->setText(FSpecDay->Name);
        // findData gives -1 when the stored group is not in the list; the box is then empty and OK
        // asks for a group.
        cmbGroup->setCurrentIndex(cmbGroup->findData(FSpecDay->DayGroupId));
    } else {
        cmbGroup->setCurrentIndex(-1);
        rbOrdinary->setChecked(true);
    }
    // For an ordinary day rbSpecial was never checked and sent no signal, so the fields have to be
    // disabled explicitly.
    RadioChanged();
}

void TfrmSpecialDay::RadioChanged()
{
    const bool on = rbSpecial->isChecked();
    edName->setEnabled(on);
    cmbGroup->setEnabled(on);
}

// Three outcomes on OK: special writes the day with its group, ordinary over a stored special day
// removes it, and ordinary over an ordinary day writes nothing and just closes. A failure keeps
// the dialog open.
void TfrmSpecialDay::done(int R)
{
    if (R == QDialog::Accepted) {
        bool ok = false;
        GuardedCall([&] {
            if (rbSpecial->isChecked()) {
                if (cmbGroup->currentIndex() < 0)
                    throw EbvxException(QStringLiteral("Укажите группу дней"));
                // The server trims the name of a new special day only.
                TTaskRoutines::SetSpecialDay(DB(), FDt, cmbGroup->currentData().toLongLong(), edName->text());
            } else if (FSpecDay) {
                // Group 0 with an empty name is how a date is made ordinary again.
                TTaskRoutines::SetSpecialDay(DB(), FDt, 0, QString());
                FSpecDay.reset();
            }
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// Only the two frames are registered by name; the dialogs are constructed directly by the code
// that opens them.
void RegisterCalendarClasses()
{
    TbvxClassRegistry::Register<TframeDayGroups>(QStringLiteral("TframeDayGroups"));
    TbvxClassRegistry::Register<TframeYearCalendar>(QStringLiteral("TframeYearCalendar"));
}
