#pragma once
// Length limiters: text controls whose maximum length counts characters (as the database's
// varchar columns do) or the bytes of the text's UTF-8 form. Installed on an edit (line
// edit or memo) or a combo box, a limiter refuses, with a beep, a typed character that would
// push the text over the limit, and cuts pasted and input-method text to what still fits.
// Control keys (Ctrl+C, Ctrl+Z...) always pass. A maximum length of 0 switches the checks off.
//
// The maximum length is the control's own: a line edit's maxLength (Qt's default 32767 means
// none), the "MaxLength" property of a memo (QPlainTextEdit, QTextEdit) and of a combo box
// (which also passes it to its line edit). SetControlMaxLength sets it for each kind.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QComboBox;
class QEvent;
class QLineEdit;
class QWidget;

namespace length_limiter_detail {
class TLimitedText;
}

// The sound of a refused character or paste; replaceable for tests.
extern std::function<void()> LengthLimiterBeep;

// Limiter of an edit: QLineEdit, QPlainTextEdit or QTextEdit. Owned by its control.
class TCustomEditLengthLimiter : public QObject
{
    Q_OBJECT
public:
    // AOwner must be an edit; raises EInvalidCast for another control.
    explicit TCustomEditLengthLimiter(QWidget *AOwner);
    ~TCustomEditLengthLimiter() override;
    QWidget *Control() const { return FControl; }
    // The length that is compared with the maximum length.
    virtual int TextLength(const QString &AText) const = 0;
    // Frees the control's last limiter of this kind, when it has one.
    static void Uninstall(QWidget *AEdit);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QWidget *FControl;
    std::unique_ptr<length_limiter_detail::TLimitedText> FText;
};

class TUTF8EditLengthLimiter : public TCustomEditLengthLimiter
{
    Q_OBJECT
public:
    using TCustomEditLengthLimiter::TCustomEditLengthLimiter;
    int TextLength(const QString &AText) const override;
    // A new limiter on the edit (no check for one already there).
    static TUTF8EditLengthLimiter *Install(QWidget *AEdit);
};

// Limiter of a combo box: works on its line edit, also on one that replaces it later.
class TCustomComboLengthLimiter : public QObject
{
    Q_OBJECT
public:
    // AOwner must be a combo box; raises EInvalidCast for another control.
    explicit TCustomComboLengthLimiter(QWidget *AOwner);
    ~TCustomComboLengthLimiter() override;
    QComboBox *Control() const { return FControl; }
    virtual int TextLength(const QString &AText) const = 0;
    static void Uninstall(QWidget *ACombo);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    // Follows the combo box to its current line edit.
    void HookEdit();

    QComboBox *FControl;
    // Held as a widget: it is compared while the line edit is being destroyed, a QLineEdit no more.
    QPointer<QWidget> FEdit;
    std::unique_ptr<length_limiter_detail::TLimitedText> FText;
};

class TUTF8ComboLengthLimiter : public TCustomComboLengthLimiter
{
    Q_OBJECT
public:
    using TCustomComboLengthLimiter::TCustomComboLengthLimiter;
    int TextLength(const QString &AText) const override;
    static TUTF8ComboLengthLimiter *Install(QWidget *ACombo);
};

// Limiters that count characters (code points), as a varchar column of the database does: the
// ones that bind controls to fields use these.
class TCharEditLengthLimiter : public TCustomEditLengthLimiter
{
    Q_OBJECT
public:
    using TCustomEditLengthLimiter::TCustomEditLengthLimiter;
    int TextLength(const QString &AText) const override;
};

class TCharComboLengthLimiter : public TCustomComboLengthLimiter
{
    Q_OBJECT
public:
    using TCustomComboLengthLimiter::TCustomComboLengthLimiter;
    int TextLength(const QString &AText) const override;
};

// An edit or a combo box: the controls that have a maximum length.
bool HasMaxLengthProperty(const QWidget *AControl);
// The control's maximum length (0: none); 0 for other controls.
int ControlMaxLength(const QWidget *AControl);
// Sets the maximum length of an edit or a combo box; nothing for other controls.
void SetControlMaxLength(QWidget *AControl, int AMaxLength);
// The UTF-8 limiter of the control's kind; nothing for other controls.
void InstallUTF8LengthLimiter(QWidget *AControl);
// The character limiter of the control's kind; nothing for other controls.
void InstallCharLengthLimiter(QWidget *AControl);
