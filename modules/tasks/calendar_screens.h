#pragma once
// Day groups and the year calendar on screen: the list of day groups (TframeDayGroups) with
// its dialog (TfrmDayGroup), and the twelve months of a year (TframeYearCalendar) marking the
// special days, whose dialog (TfrmSpecialDay) makes a date special or ordinary again. Both
// frames live in the frame host and answer its frame messages.

#include "tasks/calendar_painter.h"
#include "tasks/data/task_routines.h"

#include <QDialog>
#include <QHash>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QToolBar;
class QTreeWidget;

class TframeDayGroups : public QWidget
{
    Q_OBJECT
public:
    explicit TframeDayGroups(QWidget *Parent = nullptr);

    void Reload();
    const TDayGroup *Current() const;
    void acNewExecute();
    void acEditExecute();
    void acDelExecute();
    void UpdateActions();

    QToolBar *tbData = nullptr;
    QAction *acNew = nullptr, *acEdit = nullptr, *acDel = nullptr;
    QTreeWidget *vstData = nullptr;

protected:
    bool event(QEvent *E) override;

private:
    bool FInitialized = false;
    QList<TDayGroup> FGroups;
};

class TfrmDayGroup : public QDialog
{
    Q_OBJECT
public:
    TfrmDayGroup(QWidget *Parent, const TDayGroup &Group);
    const TDayGroup &Group() const { return FGroup; }
    void done(int R) override;
    void SetColor(int Color);

    // The colour chooser; tests replace it. False on Cancel.
    static std::function<bool(QWidget *, int &)> &ChooseColor();

    QLineEdit *edName = nullptr;
    // Monday ... Sunday.
    QCheckBox *chkDays[7] = {};
    QLabel *shpColor = nullptr;

private:
    TDayGroup FGroup;
};

class TframeYearCalendar : public QWidget
{
    Q_OBJECT
public:
    explicit TframeYearCalendar(QWidget *Parent = nullptr);

    int Year() const { return FYear; }
    void SetYear(int Year);
    // The date under a point of the paint box; invalid when none.
    QDate DateAt(const QPoint &P);
    // What a double click does at a point: the special-day dialog for its date.
    void OpenDay(const QDate &Day);
    void MouseMovedTo(const QPoint &P);

    struct TMark
    {
        qint64 GroupId = 0;
        int Color = 0;
        QString Name;
    };
    const QHash<QDate, TMark> &Marks() const { return FMarks; }

    QSpinBox *seYear = nullptr;
    QLabel *lblInfo = nullptr;
    QScrollArea *sbMain = nullptr;
    QWidget *pbMain = nullptr;
    TCalendarPainter Painter;

    // The special-day dialog; tests replace it. True when it ended with OK.
    static std::function<bool(QWidget *, const QDate &)> &EditDay();

protected:
    bool event(QEvent *E) override;
    bool eventFilter(QObject *O, QEvent *E) override;

private:
    void LoadYear();
    void Paint(QPainter &P);

    bool FInitialized = false;
    int FYear = 0;
    QHash<QDate, TMark> FMarks;
};

class TfrmSpecialDay : public QDialog
{
    Q_OBJECT
public:
    TfrmSpecialDay(QWidget *Parent, const QDate &Dt);
    void done(int R) override;

    QLabel *lblDate = nullptr;
    QRadioButton *rbSpecial = nullptr, *rbOrdinary = nullptr;
    QLineEdit *edName = nullptr;
    QComboBox *cmbGroup = nullptr;

private:
    void RadioChanged();

    QDate FDt;
    std::optional<TSpecialDay> FSpecDay;
};

void RegisterCalendarClasses();
