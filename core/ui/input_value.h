#pragma once
// The dialog that asks for one value: a line of text, a memo, a choice from a list, an integer,
// a number, a yes/no value, a date or a date-time, optionally under a prompt with an icon and
// with a "Сейчас" (now) check box. Callers set the kind and the prompt and either run one of
// the Execute overloads or call PrepareControls, show it modally and read the controls.
//
// A plain QDialog for now: the data form dialog base it belongs under comes with the form and
// frame classes.

#include "base/message_sink.h"
#include "base/phisical_fields.h"

#include <QDialog>
#include <QFlags>
#include <QString>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

enum TInputType { itNone, itString, itMemo, itCombobox, itInteger, itFloat, itCheckBox, itDate, itDateTime };
// The icons are the message dialog's.
using TPromptType = TbvxPromptType;
enum TVisiblePanel { vpPrompt = 0x1, vpMain = 0x2, vpCheck = 0x4 };
Q_DECLARE_FLAGS(TVisiblePanels, TVisiblePanel)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVisiblePanels)

class TfrmInputValue : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmInputValue(QWidget *AParent = nullptr);
    ~TfrmInputValue() override;

    TInputType InputType() const { return FInputType; }
    void SetInputType(TInputType V) { FInputType = V; }
    const QString &Prompt() const { return FPrompt; }
    void SetPrompt(const QString &V) { FPrompt = V; }
    const QString &PromptHint() const { return FPromptHint; }
    void SetPromptHint(const QString &V) { FPromptHint = V; }
    TPromptType PromptType() const { return FPromptType; }
    void SetPromptType(TPromptType V) { FPromptType = V; }
    TVisiblePanels VisiblePanels() const { return FVisiblePanels; }
    void SetVisiblePanels(TVisiblePanels V) { FVisiblePanels = V; }
    // Limit of text input in characters; 0 for none.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int V) { FMaxLength = V; }
    int DecimalPlaces() const { return FDecimalPlaces; }
    void SetDecimalPlaces(int V) { FDecimalPlaces = V; }
    bool CheckIsNow() const { return FCheckIsNow; }
    void SetCheckIsNow(bool V) { FCheckIsNow = V; }
    bool CanEmpty() const { return FCanEmpty; }
    void SetCanEmpty(bool V);
    bool NoTrim() const { return FNoTrim; }
    void SetNoTrim(bool V) { FNoTrim = V; }

    // The text of itString or itMemo (empty for other kinds); writing other kinds is ignored.
    QString Text() const;
    void SetText(const QString &V);
    // The date editor's value without or with its time; 0 is empty.
    TDateTime Date() const;
    void SetDate(TDateTime V);
    TDateTime DateTime() const;
    void SetDateTime(TDateTime V);
    // The number editor's value: null while empty.
    QVariant NumberValue() const;
    void SetNumberValue(const QVariant &V);

    // Lays the dialog out for the current properties.
    void PrepareControls(const QString &ACaption);
    bool Execute(QString &AText, const QString &ACaption);
    // ADate is a date without time (0: empty).
    bool ExecuteDate(TDateTime &ADate, const QString &ACaption);

    // The controls, named as their objectName.
    QWidget *pnlImg = nullptr;
    QLabel *imgPrompt = nullptr;
    QWidget *pnlMain = nullptr;
    QWidget *pnlPrompt = nullptr;
    QLabel *lblPropmt = nullptr;
    QWidget *pnlString = nullptr;
    QLineEdit *Edit = nullptr;
    QWidget *pnlMemo = nullptr;
    QPlainTextEdit *Memo = nullptr;
    QWidget *pnlComboBox = nullptr;
    QComboBox *ComboBox = nullptr;
    QWidget *pnlNumber = nullptr;
    QLineEdit *NumberEdit = nullptr;
    QWidget *pnlDate = nullptr;
    QDateTimeEdit *DateEdit = nullptr;
    QWidget *pnlCheckBox = nullptr;
    QCheckBox *CheckBox = nullptr;
    QDialogButtonBox *Buttons = nullptr;
    QPushButton *btnOK = nullptr;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void SetupUi();
    // OK is enabled for a value that is there, or always with CanEmpty.
    void UpdateOK();
    void CheckBoxClick();
    bool DateEmpty() const;

    TInputType FInputType = itNone;
    QString FPrompt;
    QString FPromptHint;
    TPromptType FPromptType = ptNone;
    TVisiblePanels FVisiblePanels;
    int FMaxLength = 0;
    int FDecimalPlaces = 4;
    bool FCheckIsNow = false;
    bool FCanEmpty = false;
    bool FNoTrim = false;
};

// Asks one string (prompt with the question icon, input limited to AMaxLength characters).
bool InputStringDialog(const QString &ACaption, const QString &APrompt, QString &AText, int AMaxLength);
