#pragma once
// Two small windows outside the data-form framework:
// - TfrmTNTSizeable: a plain sizeable window that takes the configured font ("forms"/"font"),
//   keeps its placement under its own name, closes on Escape and minimises the whole
//   application when it is minimised;
// - TfrmFramer: such a window hosting one frame of a given class, filling itself with it and
//   keeping its placement under the frame's name ("<frame>_form").
//
// The hosted frame is told of its window by the frame messages of the framer dialog: activate
// on show (load the data), the caption request with the window, deactivate when the window
// goes. A frame that does not handle them ignores them.

#include "ui/base_forms.h"
#include "ui/framer_dialog.h"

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

// A frame class for the host: how to make one on a parent.
template <class T>
TFrameClass FrameClassOf()
{
    return [](QObject *AParent) -> QWidget * { return new T(qobject_cast<QWidget *>(AParent)); };
}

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
