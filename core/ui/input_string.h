#pragma once
// A small modal dialog that asks one string (or one date) under a prompt, with optional
// not-empty, digits-only and password behaviour.
//
// A plain QDialog for now: the data form it belongs under comes with the form classes.

#include "base/phisical_fields.h"

#include <QDialog>
#include <QFlags>
#include <QString>

class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

enum TInputFlag { IF_NOTEMPTY = 0x1, IF_DIGITS = 0x2, IF_PASSWORD = 0x4 };
Q_DECLARE_FLAGS(TInputFlags, TInputFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TInputFlags)

class TfrmInputString : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInputString(QWidget *AParent = nullptr);

    TInputFlags Flags() const { return FFlags; }
    void SetFlags(TInputFlags V);
    // The prompt; the dialog grows by as much as the prompt needs more lines.
    void SetPrompt(const QString &APrompt);
    // Shows the date editor in place of the line edit.
    void UseDateEditor();
    // The date editor's date; 0 while it is empty.
    TDateTime DateValue() const;
    void SetDateValue(TDateTime V);

    QLabel *lbPrompt = nullptr;
    QFrame *Bevel1 = nullptr;
    QLineEdit *edValue = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
    QComboBox *cbValue = nullptr;
    QDateTimeEdit *dtValue = nullptr;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void SetupUi();
    void EditChange();
    void UpdateOK();

    TInputFlags FFlags;
    bool FDateMode = false;
};

// True and the text on OK (trimmed, except with IF_PASSWORD: a password is taken as typed);
// the value is left alone otherwise. AMaxLength above 0 limits the characters.
bool InputString(const QString &ACaption, const QString &APrompt, QString &AValue, int AMaxLength = 0,
                 TInputFlags AFlags = {});
// True and the date on OK (0 for an emptied editor); IF_NOTEMPTY needs a date.
bool InputDate(const QString &ACaption, const QString &APrompt, TDateTime &AValue, TInputFlags AFlags = {});
