#pragma once
// Typing into a number editor (QSpinBox, QDoubleSpinBox): a character the editor cannot take is
// refused where it is typed, with the reason shown at the editor, instead of being dropped in
// silence ("abc1e309" would read 1309). The text as typed stays with the editor until a new
// selection of all of it is typed over (or the value is loaded again), so that a save can refuse
// it (UnacceptedNumberText). A typed comma or point is the editor's decimal separator, whichever
// the keyboard or the locale has.

#include <QString>

class QAbstractSpinBox;

// Installs the behaviour once on the editor (further calls do nothing).
void InstallNumberTyping(QAbstractSpinBox *AEdit);
// The text typed into the editor that it could not take; empty when what it shows was typed.
QString UnacceptedNumberText(const QAbstractSpinBox *AEdit);
// Forgets the refused text (a value set by the program).
void ClearUnacceptedNumber(QAbstractSpinBox *AEdit);
