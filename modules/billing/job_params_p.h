#pragma once
// The pieces the job parameter dialogs share (job_params_widgets.cpp): not for use outside them.

#include "parameters/entity_selector_frame.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace JobParamsUi {

QString ErrorText(const std::exception &e);

// A bad input of a dialog: shown, the dialog stays open.
struct TInputError : std::runtime_error
{
    explicit TInputError(const QString &AText) : std::runtime_error(AText.toStdString()) {}
};

// The label that opens a choice: blue, flat, left-aligned.
QPushButton *LinkLabel(QWidget *Parent, const char *AName, const QString &AText);
// The dates of a period preset by its code, as of today; false for a code that is none.
bool PresetPeriod(const QString &ACode, QDate &AFrom, QDate &ATo);
// Period presets beside a pair of editors: the current and the last month, today, and (when
// AWithAll) "( все )", which the caller shows as both editors empty. APreset, when given, takes
// the code of the preset chosen last.
QToolButton *PeriodButton(QWidget *Parent, const std::function<void(QDate, QDate)> &ASet, bool AWithAll,
                          const std::function<void()> &AAll = {}, QString *APreset = nullptr);
// A period as the settings keep it: the code of its preset while the dates are still the
// preset's, else both ends.
QString PeriodState(const QString &APreset, const QDateTime &AFrom, const QDateTime &ATo);
// The period of a kept state; false (the ends untouched) when there is none.
bool ReadPeriodState(const QString &AState, QString &APreset, QDateTime &AFrom, QDateTime &ATo);
QDateEdit *DateEditor(QWidget *Parent, const char *AName, const QDate &AValue);
QDateTimeEdit *DateTimeEditor(QWidget *Parent, const char *AName, const QDateTime &AValue);
QList<qint64> ToIds(const QStringList &AIds);
QStringList ToTexts(const QList<qint64> &AIds);
// "( все )" for none, else "<kind>: <count>".
QString CountText(const QString &AKind, qsizetype ACount);
// A checkable list with a filter line; the checked ids in AChecked.
bool PickInDialog(QWidget *Owner, const QString &ACaption, const QList<QPair<QString, QString>> &AItems,
                  QStringList &AChecked, QString *AFilter);
// The lines dialog of a comma-separated edit: one element per line, written back comma-joined.
void EditAsLines(QWidget *Owner, const QString &APrompt, QLineEdit *AEdit);
// A mask edit with its "..." button in a row of its own (ARow); Enter opens the lines dialog with
// APrompt, Esc clears the edit.
QLineEdit *MaskEdit(QWidget *Parent, const char *AName, const QString &APrompt, QWidget **ARow);
// The entity selector over the ids of AIds (in and out) and the filter text AFilter (in and out).
bool PickEntities(QWidget *Owner, TSelectClientEntity AKind, const QString &AServiceClass, QChar AAccountingType,
                  bool APeriod, QList<qint64> &AIds, QString &AFilter);

} // namespace JobParamsUi
