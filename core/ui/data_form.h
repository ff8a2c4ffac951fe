#pragma once
// The data form: the window of the suite that hosts one data frame. It sizes itself to the frame,
// takes its caption, icon and version from it, drives the frame's lifecycle from its own create,
// show, close, hide and destroy steps, offers dialog buttons after the frame's abilities and
// keeps its layout per settings section. The procedures below open a frame class in such a
// form, modally or as a reused modeless window.
//
// Ownership: a form shown with doMDIChild or doAppWindow frees itself when closed; whoever
// keeps it holds the QPointer that ShowFramer returns.

#include "ui/base_forms.h"
#include "ui/data_frame.h"

#include <QFlags>
#include <QPointer>

#include <functional>
#include <memory>

class QBoxLayout;
class QLabel;
class QPushButton;
class QSizePolicy;
class QTabWidget;
class TbvxImageList;
class TbvxStatusBar;

enum TswDlgType { dtDefault, dtDialog, dtStatus, dtCustom };
enum TswDlgOption { doSelectMode = 0x1, doReadOnly = 0x2, doCustomCaption = 0x4, doNonSizable = 0x8, doMDIChild = 0x10,
                    doAppWindow = 0x20 };
Q_DECLARE_FLAGS(TswDlgOptions, TswDlgOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TswDlgOptions)
enum TswDlgButton { dbOk = 0x1, dbCancel = 0x2, dbApply = 0x4 };
Q_DECLARE_FLAGS(TswDlgButtons, TswDlgButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TswDlgButtons)
enum TswFormLoadSaveOption { lsoVersion = 0x1, lsoLayout = 0x2, lsoPosition = 0x4, lsoSize = 0x8, lsoToolbars = 0x10,
                             lsoComponents = 0x20 };
Q_DECLARE_FLAGS(TswFormLoadSaveOptions, TswFormLoadSaveOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TswFormLoadSaveOptions)
enum TswFrameCallBackOperation { fcboCompare, fcboPreInit, fcboBeforeShowModal, fcboPreLoad, fcboAfterOpen,
                                 fcboAfterClose, fcboAfterShowModal };

// Accept is read only for fcboCompare.
using TswFrameCallBackProc =
    std::function<void(TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation, bool &Accept)>;

// A frame class: its meta-object (to find a form that hosts exactly that class) and how to make
// one for an owner.
struct TswDataFrameClass
{
    const QMetaObject *Meta = nullptr;
    std::function<TswDataFrame *(QObject *AOwner)> Create;

    template <class T>
    static TswDataFrameClass Of()
    {
        return {&T::staticMetaObject, [](QObject *AOwner) -> TswDataFrame * { return new T(AOwner); }};
    }
    explicit operator bool() const { return Meta && Create; }
};

class TswDataForm;
// A form class for dtCustom: a plain form of that class for the owner and options.
using TswDataFormClass = std::function<TswDataForm *(QWidget *AOwner, TswDlgOptions ADlgOptions)>;

class TswDataForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TswDataForm(QWidget *AOwner = nullptr);
    TswDataForm(QWidget *AOwner, TswDlgOptions ADlgOptions);
    // The hosting form: creates, inserts and initialises a frame of AFrameClass.
    TswDataForm(QWidget *AOwner, const TswDataFrameClass &AFrameClass, TswDlgOptions ADlgOptions,
                TswFrameCallBackProc CallBack = {}, void *ExtraData = nullptr);
    ~TswDataForm() override;

    // The hosting steps of the hosting constructor, for a form made by a form class. An error
    // propagates; the caller frees the form.
    void HostFrame(const TswDataFrameClass &AFrameClass, TswFrameCallBackProc ACallBack, void *ExtraData);
    // The show step (state loaded, frame opened), run once per showing before the window
    // appears; its errors propagate. A plain show() runs it from the show event instead, where
    // an error is reported.
    void ShowStep();

    TswDlgType DialogType() const { return FDlgType; }
    void SetDialogType(TswDlgType V) { FDlgType = V; }
    TswDlgOptions DialogOptions() const { return FDlgOptions; }
    TswDlgButtons DialogButtons() const { return FDlgButtons; }
    void SetDialogButtonsProperty(TswDlgButtons V) { SetDialogButtons(V, QString(), QString(), QString()); }
    // The base stores the set; the dialog form shows and captions the buttons (empty: default).
    virtual void SetDialogButtons(TswDlgButtons ADlgButtons, const QString &OkCaption, const QString &CancelCaption,
                                  const QString &ApplyCaption);
    TswDataFrame *Frame() const { return FFrame; }
    TswFormLoadSaveOptions LoadSaveOptions() const { return FLoadSaveOptions; }
    void SetLoadSaveOptions(TswFormLoadSaveOptions V) { FLoadSaveOptions = V; }

    qint32 ImageIndex() const;
    void SetImageIndex(qint32 V);
    TbvxImageList *Images() const;
    void SetImages(TbvxImageList *V);

    void RefreshCaption();
    void RefreshIcon();
    virtual void SetSimpleInfo(const QString &ACaption, const QString &AHint);
    void SetSimpleInfo(TbuDataContainer *AContainer, TbuRecord ARecord);
    void RefreshReports() { DoRefreshReports(); }
    void Localize();
    // The program's localisable text (ui/res_strings.h); the default when none is stored. The
    // two-argument form looks in the form's own section (its component name).
    QString ResGet(const QString &SectionName, const QString &StringID, const QString &DefaultValue) const;
    QString ResGet(const QString &StringID, const QString &DefaultValue) const;
    QString ResSectionName() const;

    void GlobalSaveState(const QString &Section);
    void GlobalLoadState(const QString &Section);
    void LoadActivePage(QTabWidget *PageControl, TbuDataContainer *AContainer, int DefaultIndex);
    void SaveActivePage(QTabWidget *PageControl, int DefaultIndex);

    // "Forms" when a frame is hosted, else the form's name; set once.
    QString RegName();
    void SetRegName(const QString &V);
    QString SectionName() const override;
    void ForgetSectionName() { FSectionName.clear(); }

    virtual int GetFormVersion();
    virtual QString GetFormCaption();
    virtual QIcon GetFormIcon();

    template <class T>
    T *AutoFree(std::unique_ptr<T> AObject, TAutoFreeOnEvent OnEvent = afDefault)
    {
        return TBaseForm::AutoFree(std::move(AObject), OnEvent);
    }

    std::function<void(TswDataForm *Sender)> OnLocalize;
    std::function<void(TswDataForm *Sender)> OnCreate;
    std::function<void(TswDataForm *Sender)> OnDestroy;

protected:
    virtual void InsertFrame();
    virtual void DoLocalize()
    {
        if (OnLocalize)
            OnLocalize(this);
    }
    virtual void LoadFormState();
    virtual void SaveFormState();
    virtual void DoRefreshReports() {}

    void DoClose(TCloseAction &Action) override;
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void CallBack(TswFrameCallBackOperation Operation);
    // The create step: buttons, the create event, the owned frames' Init.
    void CreateStep();

private:
    void ApplyOptions();
    // The destroy step, run once from the destructor.
    void DestroyStep();

    qint32 FImageIndex = -1;
    TbvxImageList *FImages = nullptr;
    TswDlgType FDlgType = dtDefault;
    TswDlgOptions FDlgOptions;
    TswDlgButtons FDlgButtons = TswDlgButtons(dbOk) | dbCancel;
    QPointer<TswDataFrame> FFrame;
    TswFrameCallBackProc FFrameCallBack;
    void *FFrameCallBackExtraData = nullptr;
    QString FRegName;
    mutable QString FSectionName;
    TswFormLoadSaveOptions FLoadSaveOptions = TswFormLoadSaveOptions(lsoVersion) | lsoLayout | lsoToolbars;
    bool FDestroying = false;
    bool FShown = false;
    bool FCreated = false;
};

// The data form with a status bar at the bottom; the main windows derive from it.
class TswDataFormStatus : public TswDataForm
{
    Q_OBJECT
public:
    explicit TswDataFormStatus(QWidget *AOwner = nullptr, TswDlgOptions ADlgOptions = {});
    TbvxStatusBar *tbxStatusBar = nullptr;
    void SetSimpleInfo(const QString &ACaption, const QString &AHint) override;
    using TswDataForm::SetSimpleInfo;

protected:
    void InsertFrame() override;
};

// What ShowFramer gives back: the modal result of a modal form, or the modeless form, which may
// free itself later (hence the guarded pointer).
struct TShowFramerResult
{
    int ModalResult = mrNone;
    QPointer<TswDataForm> Form;
};

TswDataForm *CreateFramer(QWidget *AOwner, const TswDataFrameClass &AFrameClass, TswDlgType ADlgType,
                          TswDlgOptions ADlgOptions, const TswDataFormClass &AFormClass = {},
                          TswFrameCallBackProc CallBack = {}, void *ExtraData = nullptr);
TswDataForm *FindFramer(const TswDataFrameClass &AFrameClass, TswFrameCallBackProc CallBack = {},
                        void *ExtraData = nullptr);
TswDataForm *FindDataForm(const QMetaObject &AFormClass);
int ShowFramerModal(QWidget *AOwner, const TswDataFrameClass &AFrameClass, TswDlgType ADlgType = dtDialog,
                    TswDlgOptions ADlgOptions = {}, const TswDataFormClass &AFormClass = {},
                    TswFrameCallBackProc CallBack = {}, void *ExtraData = nullptr);
TShowFramerResult ShowFramer(QWidget *AOwner, const TswDataFrameClass &AFrameClass, TswDlgType ADlgType = dtDialog,
                             TswDlgOptions ADlgOptions = {}, const TswDataFormClass &AFormClass = {},
                             TswFrameCallBackProc CallBack = {}, void *ExtraData = nullptr);
QPointer<TswDataForm> ShowFramerAppWindow(QWidget *AOwner, const TswDataFrameClass &AFrameClass);

// An empty, zero-size label without automatic sizing (a filler of button panels).
QLabel *AddDummyLabel(QObject *AOwner, QWidget *AParent);
// Runs each procedure in order; what one raises is reported and the next still runs.
void SafeExecute(QObject *Sender, const std::vector<std::function<void()>> &Procs);
void InflateConstraints(QWidget *Control, int DeltaWidth, int DeltaHeight);
void SetSizeConstraints(QWidget *Control, int MinWidth, int MinHeight, int MaxWidth, int MaxHeight);

void BeginWait();
void EndWait();
void SuspendWait();
void ResumeWait();
