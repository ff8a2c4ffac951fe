#pragma once
// Dialog bases for plain frames that do not go through the data-form dialog: an OK/Cancel
// dialog that takes the user's dialog font and, when sizeable, keeps its layout under its name;
// and a dialog that hosts one frame of a given class, loads, releases and captions it through
// the frame messages, lets the caller validate before OK and may take the Enter key.

#include "ui/data_form.h"

#include <QEvent>
#include <QPointer>

#include <functional>

class QFrame;
class QPushButton;

// The frame messages: sent synchronously to the frame, which answers them in its event().
enum TFrameMessage { WM_FRAME_ACTIVATE = 1793, WM_FRAME_DEACTIVATE = 1794, WM_FRAME_CAPTION = 1799 };

class TFrameMessageEvent : public QEvent
{
public:
    TFrameMessageEvent(TFrameMessage AMessage, QWidget *AParam = nullptr)
        : QEvent(EventType(AMessage)), Message(AMessage), Param(AParam)
    {
    }
    static QEvent::Type EventType(TFrameMessage AMessage) { return QEvent::Type(QEvent::User + int(AMessage)); }
    TFrameMessage Message;
    // For the caption message: the control whose caption the frame sets.
    QPointer<QWidget> Param;
};

class TfrmTNTDialog : public TswDataForm
{
    Q_OBJECT
public:
    explicit TfrmTNTDialog(QWidget *AOwner = nullptr);
    ~TfrmTNTDialog() override;

    QWidget *TntPanel1 = nullptr;
    QWidget *TntPanel2 = nullptr;
    QFrame *TntBevel1 = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;
    // Where the content goes, above the button panel.
    QWidget *ClientArea() const { return FClient; }

    bool IsSizeable() const { return BorderStyle() == bsSizeable || BorderStyle() == bsSizeToolWin; }
    void SetSizeable(bool V);

protected:
    void TntFormCreate();
    void TntFormDestroy();
    void changeEvent(QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    virtual void btOKClick();

private:
    QWidget *FClient = nullptr;
    bool FCreatedStep = false;
    bool FDestroyedStep = false;
};

using TFrameClass = std::function<QWidget *(QObject *AOwner)>;
// Sender: the dialog; Key: the character; Result: the message's result.
using TDialogKeyEvent = std::function<void(QObject *Sender, QChar Key, bool &Handled, qintptr &Result)>;

class TfrmFramerDialog : public TfrmTNTDialog
{
    Q_OBJECT
public:
    TfrmFramerDialog(QWidget *AOwner, const TFrameClass &AFrameClass, bool ASizeable);
    ~TfrmFramerDialog() override;

    QWidget *Frame() const { return FFrame; }
    std::function<void(QWidget *Sender)> OnValidate;
    TDialogKeyEvent OnDialogKey;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void btOKClick() override;

private:
    QPointer<QWidget> FFrame;
    bool FActivated = false;
};
