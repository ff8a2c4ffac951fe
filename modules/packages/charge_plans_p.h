#pragma once
// The pieces the charge plan screens share (charge_plans_common.cpp): not for use outside them.

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <exception>

class QComboBox;
class QLabel;
class QObject;
class QTabWidget;
class QWidget;
class TbuDBConnection;
class TframeChangeInfo;

namespace ChargePlansUi {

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

} // namespace ChargePlansUi
