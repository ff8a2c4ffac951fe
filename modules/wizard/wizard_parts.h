#pragma once
// What the installations' client wizards build and do alike: widgets by name, the choice lists,
// the heading, the common pages (confirmation, contact persons, contract), the bottom bar with
// its four actions and the walk over the six pages.

#include "wizard/data/client_wizard_routines.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TbuDBConnection;
class TbuDataContainer;
using TbuRecord = unsigned char *;
class TframeClientPersons;

namespace wizardparts {

template <class T> T *Make(QWidget *Parent, const char *Name)
{
    auto *w = new T(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

// The items after an optional empty one; the combo box picks its first item itself.
void FillCombo(QComboBox *Combo, const QList<TWizardChoice> &Items, bool WithEmpty);
// The same with nothing chosen but the empty item.
void FillComboNoneChosen(QComboBox *Combo, const QList<TWizardChoice> &Items, bool WithEmpty);
// The item of the id, else the empty item, else none.
void Select(QComboBox *Combo, qint64 Id);
qint64 Chosen(const QComboBox *Combo);
// A stored address as the user reads it.
QString Shown(const QString &Stored);
// A field's trimmed text, empty when the field is missing or null.
QString FieldText(TbuDataContainer *C, TbuRecord R, const char *Field);

TbuDBConnection *Connection();

// A page of the wizard (Sheet null: a new one), with the pages' margins.
QWidget *AddPage(QTabWidget *Pages, QWidget *Sheet, const char *Name);
// The heading above the pages.
QLabel *AddHeading(QTabWidget *Pages);
// A read-only line with its "..." button.
QHBoxLayout *PickerRow(QWidget *Parent, QLineEdit *&E, QToolButton *&B, const char *EName, const char *BName,
                       const QString &AHint);
// Page 3: the client is saved on leaving it.
void BuildConfirmationPage(QWidget *Sheet);
// Page 4.
TframeClientPersons *BuildPersonsPage(QWidget *Owner, QWidget *Sheet);
// Page 5: the client's contracts; the hints of a new one.
void BuildContractPage(QWidget *Sheet, QComboBox *&Contracts, QLabel *&NewHint, QLabel *&StateHint);

// The main group's choices and the additional groups, unticked.
void FillGroups(QComboBox *Main, QListWidget *Others, const QList<TWizardChoice> &Groups);
// The client's contracts, the current one chosen ("create a new one" when he has none).
void FillContractChoices(QComboBox *Combo, const QList<TWizardChoice> &Contracts, qint64 Current);
QString ContractName(const QList<TWizardChoice> &Contracts, qint64 Id);

// The four actions and the two buttons of the bottom bar beside OK and Cancel, made into the
// wizard's members; each button follows its action's enabled state.
struct TNavigation
{
    QAction *&Back, *&Forward, *&Ok, *&Cancel;
    QPushButton *&BackButton, *&ForwardButton;
};
void BuildNavigation(QWidget *Owner, QWidget *Bottom, QPushButton *Ok, QPushButton *Cancel, const TNavigation &N);

// The page number (1 to 6) of the current page, 0 for none.
int PageNumber(const QTabWidget *Pages, const QWidget *const (&Sheets)[6]);
// The page "back" leads to: the confirmation page is passed over; 0 for none.
int BackPage(int Page);
// The contact persons load once, for the saved client.
void OpenPersons(TframeClientPersons *Persons, qint64 AClientId, bool &Loaded);
void ClosePersons(TframeClientPersons *Persons, bool &Loaded);
// The required marks go and the persons close with the wizard.
void ReleaseWizard(QList<QLabel *> &Marks, TframeClientPersons *Persons);
// Runs what OK finishes under GuardedCall, which shows a failure; false when it failed.
bool FinishedGuarded(const std::function<void()> &Finish);
// Shows the page of the control left empty, focuses it and refuses.
[[noreturn]] void RequireOnPage(QTabWidget *Pages, QWidget *AControl, const QString &ACaption,
                           const std::function<void()> &PageEntered);

} // namespace wizardparts
