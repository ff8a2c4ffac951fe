#pragma once
// The base window and frame of the suite. Both carry the density their layout was designed at
// (96 unless a layout says otherwise) and rescale to the screen's when loaded. The window adds
// closing by Escape, freeing on close, modal showing, and lists of objects freed when it hides
// or is destroyed.
//
// Ownership: a window shown with FreeOnClose deletes itself (deleteLater) when closed, so whoever
// opens it keeps a QPointer, never an owning pointer.

#include "base/message_sink.h"

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QEventLoop;

enum TAutoFreeOnEvent { afDefault, afHide, afDestroy };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                 poMainFormCenter, poOwnerFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

class TBaseForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TBaseForm(QWidget *Parent = nullptr);
    ~TBaseForm() override;

    // The density the layout was designed at; the screen's after the load-time scaling.
    qint32 PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(qint32 Value) { FPixelsPerInch = Value; }
    qint32 NCHeight() const { return FNCHeight; }
    qint32 NCWidth() const { return FNCWidth; }
    void SetNCSize(qint32 Width, qint32 Height)
    {
        FNCWidth = Width;
        FNCHeight = Height;
    }
    // Rescales from the design density to the screen's, once; the first show calls it when the
    // form's own construction did not.
    virtual void Loaded();
    bool IsLoaded() const { return FLoaded; }

    bool CloseByEscape() const { return FCloseByEscape; }
    void SetCloseByEscape(bool Value) { FCloseByEscape = Value; }
    bool FreeOnClose() const { return FFreeOnClose; }
    void SetFreeOnClose(bool Value) { FFreeOnClose = Value; }
    // The wheel scrolls the scroll area under the mouse, or the next one up its parents when
    // that one cannot move further; a focused control other than a scroll area keeps the wheel.
    bool UseAdvancedWheelHandler() const { return FUseAdvancedWheelHandler; }
    void SetUseAdvancedWheelHandler(bool Value) { FUseAdvancedWheelHandler = Value; }

    // The settings section of the window; a data form gives its own.
    virtual QString SectionName() const { return objectName(); }

    // Objects freed with the form: afHide right after it hides, afDestroy when it is destroyed;
    // afDefault is afHide while the form is being shown, else afDestroy.
    template <class T>
    T *AutoFree(std::unique_ptr<T> AObject, TAutoFreeOnEvent OnEvent = afDefault)
    {
        T *raw = AObject.get();
        AddAutoFree(std::shared_ptr<void>(std::move(AObject)), OnEvent);
        return raw;
    }
    int AutoFreeCount(TAutoFreeOnEvent OnEvent) const;

    // Modal showing in a local event loop; returns the modal result.
    int ShowModal();
    bool IsModal() const { return FModalLoop != nullptr; }
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value);
    // Stores the result without ending the modal loop (the close step adopting a result).
    void SetModalResultRaw(int Value) { FModalResult = Value; }

    // Raw setters: store the value without acting on it; the layout load and the window-creation
    // step apply them when the window is shown.
    void SetPositionRaw(TPosition Value) { FPosition = Value; }
    TPosition Position() const { return FPosition; }
    void SetWindowStateRaw(TWindowState Value) { FWindowStateRaw = Value; }
    TWindowState WindowStateRaw() const { return FWindowStateRaw; }
    void SetBorderStyleRaw(TFormBorderStyle Value) { FBorderStyle = Value; }
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetFormStyleRaw(TFormStyle Value) { FFormStyle = Value; }
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetBorderIconsRaw(int Value) { FBorderIcons = Value; }
    int BorderIcons() const { return FBorderIcons; }

    // Events of the form library.
    std::function<void(TBaseForm *Sender, TCloseAction &Action)> OnClose;
    std::function<void(TBaseForm *Sender)> OnShow;
    std::function<void(TBaseForm *Sender)> OnHide;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    virtual void DoClose(TCloseAction &Action);
    // The close step of a modal window once its loop has a modal result: false when the step
    // keeps the window open (a close action caNone, or the modal result reset to none).
    virtual bool CloseModal();

public:
    // The wheel routing for a wheel event aimed at Target, a widget of this form; true when a
    // scroll area took it.
    bool MouseWheelHandler(QWidget *Target, class QWheelEvent *Event);

private:
    void AddAutoFree(std::shared_ptr<void> Object, TAutoFreeOnEvent OnEvent);
    void ApplyRawState();

    qint32 FPixelsPerInch = 96;
    qint32 FNCHeight = 0;
    qint32 FNCWidth = 0;
    bool FCloseByEscape = true;
    bool FFreeOnClose = false;
    bool FUseAdvancedWheelHandler = true;
    bool FLoaded = false;
    bool FInShow = false;
    bool FInMouseWheelHandler = false;
    std::vector<std::shared_ptr<void>> FAutoFreeOnHide;
    std::vector<std::shared_ptr<void>> FAutoFreeOnDestroy;
    QEventLoop *FModalLoop = nullptr;
    int FModalResult = mrNone;
    TPosition FPosition = poDesigned;
    TWindowState FWindowStateRaw = wsNormal;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TFormStyle FFormStyle = fsNormal;
    int FBorderIcons = 0;
    bool FRawApplied = false;
    bool FClosingModal = false;
};

class TBaseFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TBaseFrame(QWidget *Parent = nullptr);

    qint32 PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(qint32 Value) { FPixelsPerInch = Value; }
    // Rescales a frame that has no parent yet; a frame that already sits in a parent is scaled
    // with the parent.
    virtual void Loaded();
    virtual QString SectionName() const { return objectName(); }

private:
    qint32 FPixelsPerInch = 96;
};

// Drops the keyboard and mouse events still waiting in the queue (after a refresh that took a
// while, so that clicks made meanwhile do not act on the new rows).
void FlushInputMessages();
