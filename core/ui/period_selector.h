#pragma once
// The period selector of the list frames: two date (or time, or date-time) editors labelled
// "с" and "по" and a drop-down of ready-made periods (presets, months, hours with intervals).
// It keeps the two ends ordered, can cap the length of the period, remembers the user's choice
// in the settings store and turns the period into an SQL condition. It is built on a toolbar or
// over editors, labels and a button (or menu) that a form already has.
//
// The choice code: 0..8 a preset (TPeriod), -1..-12 a month, -13 dates of the user's own.
// Today is the cached clock's date (a test plugs in its own clock there).

#include "ui/editor_menus.h"
#include "base/db_connection.h"
#include "base/phisical_fields.h"
#include "ui/data_frame.h"
#include "ui/ui_texts.h"

#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>

#include <functional>

class QLabel;
class QAction;

enum TswTBPeriodDateKind { dkDate, dkTime, dkDateTime };

inline constexpr int PeriodCodeCustom = -13;

class TswTBPeriod : public QObject
{
    Q_OBJECT
public:
    // Built on a toolbar, before BeforeItem (appended when null). The selector owns its parts.
    explicit TswTBPeriod(QToolBar *AToolBar, QAction *BeforeItem = nullptr);
    // Over a form's own controls; APeriods is a QMenu (its items become the choices) or a
    // button (a menu of its own drops down from it). The selector owns none of them.
    TswTBPeriod(QDateTimeEdit *ADateFrom, QDateTimeEdit *ADateTo, QWidget *ALabelFrom, QWidget *ALabelTo,
                QObject *APeriods, bool DontChangeOptions);
    ~TswTBPeriod() override;

    void Localize();
    void LoadState(const QString &SectionName, const QString &Prefix);
    void SaveState(const QString &SectionName, const QString &Prefix);

    // Both run CheckDates first; 0 for an empty end.
    TDateTime DateFrom();
    TDateTime DateTo();
    void SetDateFrom(TDateTime V);
    void SetDateTo(TDateTime V);
    // The raw editor values (null when empty), without CheckDates.
    void GetPeriod(QVariant &D1, QVariant &D2) const;
    void GetPeriod(TDateTime &D1, TDateTime &D2);
    void SetPeriod(const QVariant &D1, const QVariant &D2);
    void SetPeriod(TDateTime D1, TDateTime D2);
    void SetPeriod(TPeriod Period);
    void SetPeriodMonth(quint16 Month);
    void CheckDates();

    bool InPeriod(TDateTime Value);
    bool Intersected(TswTBPeriod *APeriod);
    bool Intersected(TDateTime AFrom, TDateTime ATo, bool CheckZero);
    QString FormatSQLWhere(const QString &FieldName);
    QString FormatSQLWhere(const QString &FieldNameFr, const QString &FieldNameTo, bool CheckNulls);
    QString FormatSQLWhere(const QString &FieldNameFr, const QString &FieldNameTo, TCheckNulls CheckNulls);

    // The choice code (kept on the periods item in the form library).
    int ChoiceCode() const { return FCode; }
    // The periods item's caption (also the button's text).
    QString Caption() const { return FCaption; }

    TswTBPeriodDateKind DateKind() const { return FDateKind; }
    void SetDateKind(TswTBPeriodDateKind V);
    // Periods of what has happened: the month list starts at the current month and a month
    // number after it is last year's.
    void SetPastMonthsOnly(bool V);
    bool CanSelectAll() const { return FCanSelectAll; }
    void SetCanSelectAll(bool V);
    bool CanSelectMinutesInterval() const { return FCanSelectMinutesInterval; }
    void SetCanSelectMinutesInterval(bool V) { FCanSelectMinutesInterval = V; }
    bool UseButtonCaptions() const { return FUseButtonCaptions; }
    void SetUseButtonCaptions(bool V);
    TDateTime MaxPeriodLength() const { return FMaxPeriodLength; }
    void SetMaxPeriodLength(TDateTime V);
    bool RaiseWhenExceed() const { return FRaiseWhenExceed; }
    void SetRaiseWhenExceed(bool V);
    bool CorrectWhenExceed() const { return FCorrectWhenExceed; }
    void SetCorrectWhenExceed(bool V);
    bool SkipCheckDates() const { return FSkipCheckDates; }
    void SetSkipCheckDates(bool V) { FSkipCheckDates = V; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool V);
    bool Visible() const { return FVisible; }
    void SetVisible(bool V);

    QToolBar *ToolBar() const { return FToolBar; }
    QDateTimeEdit *dtFrom() const { return FdtFrom; }
    QDateTimeEdit *dtTo() const { return FdtTo; }
    QMenu *smiPeriods() const { return FsmiPeriods; }
    QToolButton *btnPeriods() const { return FbtnPeriods; }

    // The database connection whose literals FormatSQLWhere uses; the session's when unset.
    void SetDBConnection(TbuDBConnection *V) { FDB = V; }

    std::function<void(TswTBPeriod *Sender)> OnChange;

    // The choices of the built menu, for callers and tests: the hour items of the time list
    // (codes 0..23) and the interval items under an hour (codes in hours, 0 for 30 minutes).
    void ChooseHour(int Hour);
    void ChooseInterval(int Hour, int Code);
    // The code of the interval that matches the period, or -1 (the checked interval item).
    int MatchingIntervalCode();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Setup();
    void HookEditor(QDateTimeEdit *E);
    void PrepareEditor(QDateTimeEdit *E);
    void BuildMenu();
    void FillHours(QMenu *Menu);
    void FillIntervals(QMenu *Menu, int Hour);
    void UpdateCaption();
    void EditorChanged(QDateTimeEdit *E);
    void DoChange();
    void ApplyKindToEditor(QDateTimeEdit *E);
    TDateTime RawValue(const QDateTimeEdit *E) const;
    void SetRawValue(QDateTimeEdit *E, TDateTime V);
    void SetEndValue(QDateTimeEdit *E, TDateTime V);
    bool EditorEmpty(const QDateTimeEdit *E) const;
    void SetPartsEnabled(bool V);
    void SetPartsVisible(bool V);
    QList<QObject *> Parts() const;

    bool FAutoFreeItems = false;
    bool FDontChangeOptions = false;
    QPointer<QToolBar> FToolBar;
    QPointer<QDateTimeEdit> FdtFrom, FdtTo;
    QPointer<QObject> FliFrom, FliTo;
    QPointer<QMenu> FsmiPeriods;
    QPointer<QToolButton> FbtnPeriods;
    QPointer<QAbstractButton> FAdoptedButton;
    QList<QPointer<QAction>> FOwnActions;
    int FCode = 0;
    int FLastHoursTag = 0;
    bool FNeedCheckDates = false;
    TswTBPeriodDateKind FDateKind = dkDate;
    bool FEnabled = true;
    bool FVisible = true;
    bool FCanSelectAll = true;
    bool FPastMonthsOnly = false;
    bool FCanSelectMinutesInterval = true;
    bool FUseButtonCaptions = true;
    TDateTime FMaxPeriodLength = 0;
    QPointer<QDateTimeEdit> FLastChangedEdit;
    bool FRaiseWhenExceed = false;
    bool FCorrectWhenExceed = true;
    bool FSkipCheckDates = false;
    bool FInternal = false;
    QString FCaption;
    QAction *FAllItem = nullptr;
    TbuDBConnection *FDB = nullptr;
};

// The period frame: the selector over the frame's own editors, labels and button.
class TframePeriod : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframePeriod(QObject *AOwner);
    ~TframePeriod() override;

    TswTBPeriod *swPeriod() const { return FPeriod.get(); }
    bool DontChangeOptions() const { return FDontChangeOptions; }
    void SetDontChangeOptions(bool V) { FDontChangeOptions = V; }

    QLabel *lblPeriod = nullptr;
    QLabel *lblPeriodFrom = nullptr;
    QLabel *lblPeriodTo = nullptr;
    QDateTimeEdit *edPeriodFrom = nullptr;
    QDateTimeEdit *edPeriodTo = nullptr;
    QToolButton *btnPeriod = nullptr;

private:
    std::unique_ptr<TswTBPeriod> FPeriod;
    bool FDontChangeOptions = false;
};

// A short caption of a period: a day, a month, a run of days, or both bounds; 0 is an open end,
// and an end without time of day is exclusive. Two open ends give an empty caption.
QString PeriodCaption(TDateTime From, TDateTime To);
