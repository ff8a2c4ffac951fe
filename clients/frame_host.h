#pragma once
// Two small windows outside the data-form framework:
// - TfrmTNTSizeable: a plain sizeable window that takes the configured font ("forms"/"font"),
//   keeps its placement under its own name, closes on Escape and minimises the whole
//   application when it is minimised;
// - TfrmFramer: such a window hosting one frame of a given class, filling itself with it and
//   keeping its placement under the frame's name ("<frame>_form").
//
// The hosted frame is told of its window by events sent to it (the frame messages): activate
// on show (load the data), the caption request with the window, deactivate when the window
// goes. A frame that does not handle them ignores them.

#include "ui/base_forms.h"

#include <QEvent>
#include <QPointer>

#include <functional>

class QStatusBar;

class TfrmTNTSizeable : public TBaseForm
{
    Q_OBJECT
public:
    explicit TfrmTNTSizeable(QWidget *AOwner = nullptr);
    ~TfrmTNTSizeable() override;

    // Minimises every shown window of the program.
    static void MinimizeApplication();

protected:
    void changeEvent(QEvent *Event) override;
    // Restores the placement stored under the window's name.
    void LoadPlacement();

private:
    bool FMinimizing = false;
};

// The frame messages.
class TFrameMessageEvent : public QEvent
{
public:
    static constexpr QEvent::Type FrameActivate = QEvent::Type(QEvent::User + 769);
    static constexpr QEvent::Type FrameDeactivate = QEvent::Type(QEvent::User + 770);
    static constexpr QEvent::Type FrameCaption = QEvent::Type(QEvent::User + 775);

    TFrameMessageEvent(QEvent::Type AType, QWidget *AForm = nullptr) : QEvent(AType), Form(AForm) {}
    // The hosting window (for the caption request).
    QPointer<QWidget> Form;
};

// A frame class: how to make one on a parent.
struct TFrameClass
{
    std::function<QWidget *(QWidget *AParent)> Create;

    template <class T>
    static TFrameClass Of()
    {
        return {[](QWidget *AParent) -> QWidget * { return new T(AParent); }};
    }
};

class TfrmFramer : public TfrmTNTSizeable
{
    Q_OBJECT
public:
    TfrmFramer(QWidget *AOwner, const TFrameClass &AFrameClass);
    ~TfrmFramer() override;

    QWidget *Frame() const { return FFrame; }
    QStatusBar *TntStatusBar1 = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    QPointer<QWidget> FFrame;
};
