#pragma once
// The pieces the charge, discount and minimum-payment plan screens share (plan_screens_common.cpp):
// not for use outside them.

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "session/permissions.h"

#include <exception>
#include <functional>

class QComboBox;
class QDate;
class QDateEdit;
class QDialog;
class QDialogButtonBox;
class QLabel;
class QObject;
class QTabWidget;
class QWidget;
class TbuDBConnection;
class TframeChangeInfo;
class TfrmDiscountMethods;

namespace PlanScreensUi {

inline constexpr int kIdRole = Qt::UserRole + 1;
inline constexpr int kKindRole = Qt::UserRole + 2;
inline const QColor kTypeBand(255, 255, 225); // clInfoBk
inline const QColor kGroupBand(238, 255, 238);
inline const QColor kCategoryBand(239, 255, 239);

// The server's message without its level word.
QString ErrorText(const std::exception &E);
TbuDBConnection *Db();
// The charge periods (code, name) and the name of one.
const QList<QPair<QString, QString>> &Periods();
QString PeriodName(const QString &Code);
const QList<QPair<qint64, QString>> &ChargeTypes();
const QList<QPair<qint64, QString>> &AutoDateCalcTypes();
const QList<QPair<QString, QString>> &PrepaidModes();
// An exact sum as shown: at least the kopecks, never rounded.
QString SumText(const QString &Sum);
QString ChargeMethodName(bool IsAuto);
void SetCombo(QComboBox *C, const QVariant &Data);
QChar ComboLetter(const QComboBox *C);
// The red line of a card's refusal, hidden while empty.
QLabel *MakeError(QWidget *Parent);
void ShowError(QLabel *L, const QString &Text);
// The resource range of plans, unless the database's charge plans lack it (or a site hides it).
bool PlansHaveWires();
// The page "Протокол" of a saved group or plan: its logged changes and who made and changed it.
TframeChangeInfo *AddHistoryPage(QObject *Owner, QTabWidget *Pages, const QString &Container, const QString &KeyField,
                                 qint64 Id);
void CloseHistory(TframeChangeInfo *F);

// Charge types of a discount calculation by job; -3 (the resource's day) is not offered here.
const QList<QPair<qint64, QString>> &DiscountChargeTypes();
// The grouping functions of statistics (code, name) and the name of one.
const QList<QPair<QString, QString>> &GroupFuncs();
QString GroupFuncName(QChar F);
// The charge type of a minimum payment by its letter.
QString ChargeTypeName(QChar T);
QLabel *BoldLabel(const QString &Text, QWidget *Parent);
// A date editor with the calendar, today when D is not valid.
QDateEdit *DateEdit(const QDate &D, QWidget *Parent);
// OK and Cancel of a dialog, connected.
QDialogButtonBox *Buttons(QDialog *D);
// Rating data: what is not granted is refused.
bool Right(const QString &Object, TAllowVerb Verb);
// Whether a minimum-payment group's choice of one plan counts (the field is in use).
bool MinPaySubtableConsidered();
// The value-calculation methods window over a card's method combo (AMethods): a new method, or
// the chosen one opened in its class; AFill fills the combo again, which then shows what the
// window chose.
void RunMethodsWindow(QWidget *AOwner, QComboBox *AMethods, bool ANew,
                      const std::function<void(TfrmDiscountMethods *)> &AOnWindow, const std::function<void()> &AFill);

} // namespace PlanScreensUi
