/*
 * Hosts a data frame in a window and drives both through creation, opening, closing and
 * destruction. CreateFramer builds the form and HostFrame puts the frame in; ShowStep then loads
 * the stored layout and opens the frame before the window appears. Hiding saves the layout and
 * closes the frame, and the destructor calls its Done. FCreated and FShown keep these steps from
 * running twice, whether a form is shown through ShowFramer or by a plain show(). Caption, icon,
 * version and storage section come from the frame when there is one.
 */
#include "ui/data_form.h"
#include "ui/data_form_dialog.h"

#include "ground/exceptions.h"
#include "base/global_config.h"
#include "base/wait_cursor.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "ui/application.h"
#include "ui/form_layout.h"
#include "ui/image_list.h"
#include "ui/res_strings.h"
#include "ui/splitter.h"
#include "ui/status_bar.h"
#include "ui/toolbar_state.h"
#include "ui/ui_texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kFormVersion = QStringLiteral("form.version");
// The opening client size of a frame with no size of its own.
const int kUnsizedFrameWidth = 760;
const int kUnsizedFrameHeight = 480;
const QString kForms = QStringLiteral("Forms");

// Pairs BeginWait with EndWait on every way out of a block, exceptions included.
struct TWaitScope
{
    TWaitScope() { BeginWait(); }
    ~TWaitScope() { EndWait(); }
};

bool Sizeable(TFormBorderStyle B)
{
    return B == bsSizeable || B == bsSizeToolWin;
}

// A maximum of "none" is QWIDGETSIZE_MAX in Qt and 0 in the constraints of the suite.
int MaxOf(int V)
{
    // MaxOf and QtMax are each other's inverse; limits read from a widget go through the first and
    // limits written to it through the second.
    return V >= QWIDGETSIZE_MAX ? 0 : V;
}
int QtMax(int V)
{
    return V <= 0 ? QWIDGETSIZE_MAX : V;
}

} // namespace

// ---- procedures ----

void BeginWait()
{
    BeginWaitCursor();
}
void EndWait()
{
    EndWaitCursor();
}
void SuspendWait()
{
    SuspendWaitCursor();
}
void ResumeWait()
{
    ResumeWaitCursor();
}

void InflateConstraints(QWidget *Control, int DeltaWidth, int DeltaHeight)
{
    int minW = Control->minimumWidth(), minH = Control->minimumHeight();
    int maxW = MaxOf(Control->maximumWidth()), maxH = MaxOf(Control->maximumHeight());
    // A control without limits stays without them.
    if (minW == 0 && minH == 0 && maxW == 0 && maxH == 0)
        return;
    // A limit of 0 means "not set" and must stay 0, or the delta would turn into a limit. With
    // deltas 10 and 30, a minimum of 300 by 0 becomes 310 by 0.
    auto grow = [](int V, int D) { return V == 0 ? 0 : qMax(0, V + D); };
    SetSizeConstraints(Control, grow(minW, DeltaWidth), grow(minH, DeltaHeight), grow(maxW, DeltaWidth),
                       grow(maxH, DeltaHeight));
}

void SetSizeConstraints(QWidget *Control, int MinWidth, int MinHeight, int MaxWidth, int MaxHeight)
{
    Control->setMinimumSize(MinWidth, MinHeight);
    Control->setMaximumSize(QtMax(MaxWidth), QtMax(MaxHeight));
}

QLabel *AddDummyLabel(QObject *, QWidget *AParent)
{
    auto *label = new QLabel(AParent);
    // The label takes no room and belongs to AParent; the first argument is not used.
    label->setFixedSize(0, 0);
    label->setText(QString());
    return label;
}

void SafeExecute(QObject *, const std::vector<std::function<void()>> &Procs)
{
    // Each procedure has a guard of its own, so an error in one does not keep the next from
    // running.
    for (const auto &p : Procs)
        GuardedCall(p);
}

TswDataForm *CreateFramer(QWidget *AOwner, const TswDataFrameClass &AFrameClass, TswDlgType ADlgType,
                          TswDlgOptions ADlgOptions, const TswDataFormClass &AFormClass, TswFrameCallBackProc CallBack,
                          void *ExtraData)
{
    switch (ADlgType) {
    case dtDefault:
        return new TswDataForm(AOwner, AFrameClass, ADlgOptions, std::move(CallBack), ExtraData);
    case dtDialog: {
        // The frame is hosted only after the derived form is fully built: HostFrame calls
        // InsertFrame, and during the base constructor the derived version would not be reached.
        // The unique_ptr frees the form if hosting throws.
        std::unique_ptr<TswDataForm> form(new TswDataFormDialog(AOwner, ADlgOptions));
        form->HostFrame(AFrameClass, std::move(CallBack), ExtraData);
        return form.release();
    }
    case dtStatus: {
        std::unique_ptr<TswDataForm> form(new TswDataFormStatus(AOwner, ADlgOptions));
        form->HostFrame(AFrameClass, std::move(CallBack), ExtraData);
        return form.release();
    }
    case dtCustom:
        break;
    }
    // dtCustom without a form class falls back to the plain form.
    if (!AFormClass)
        return new TswDataForm(AOwner, AFrameClass, ADlgOptions, std::move(CallBack), ExtraData);
    std::unique_ptr<TswDataForm> form(AFormClass(AOwner, ADlgOptions));
    form->SetDialogType(dtCustom);
    form->HostFrame(AFrameClass, std::move(CallBack), ExtraData);
    return form.release();
}

TswDataForm *FindFramer(const TswDataFrameClass &AFrameClass, TswFrameCallBackProc CallBack, void *ExtraData)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *form = qobject_cast<TswDataForm *>(w);
        // A modal form is never reused, nor one that is closing down (hidden, waiting to be freed).
        if (!form || form->IsModal() || !form->isVisible() || !form->Frame())
            continue;
        // The class must match exactly; a frame of a derived class is not taken for its base.
        if (form->Frame()->metaObject() != AFrameClass.Meta)
            continue;
        // The answer starts as true, so without a callback the first visible form with this frame
        // class is taken. A callback can refuse it, for instance when it shows another record.
        bool accept = true;
        if (CallBack)
            CallBack(form->Frame(), ExtraData, fcboCompare, accept);
        if (accept)
            return form;
    }
    return nullptr;
}

TswDataForm *FindDataForm(const QMetaObject &AFormClass)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *form = qobject_cast<TswDataForm *>(w);
        // Unlike FindFramer, this does not look at visibility or at the frame, only at the form's
        // exact class.
        if (form && !form->IsModal() && form->metaObject() == &AFormClass)
            return form;
    }
    return nullptr;
}

int ShowFramerModal(QWidget *AOwner, const TswDataFrameClass &AFrameClass, TswDlgType ADlgType,
                    TswDlgOptions ADlgOptions, const TswDataFormClass &AFormClass, TswFrameCallBackProc CallBack,
                    void *ExtraData)
{
    // Either flag would make ApplyOptions set the form to free itself on closing, yet it is still
    // needed after the modal loop for the result and the last callback.
    ADlgOptions &= ~TswDlgOptions(doMDIChild | doAppWindow);
    std::unique_ptr<TswDataForm> form(
        CreateFramer(AOwner, AFrameClass, ADlgType, ADlgOptions, AFormClass, CallBack, ExtraData));
    bool accept = true;
    if (CallBack)
        CallBack(form->Frame(), ExtraData, fcboBeforeShowModal, accept);
    // The form may be deleted while the modal loop runs. The guard then turns null, and the
    // unique_ptr has to let go instead of deleting it a second time.
    QPointer<TswDataForm> guard(form.get());
    // Run ahead of ShowModal so that an error in opening reaches the caller. In showEvent the same
    // step runs inside a guard; there it returns at once, as FShown is already set.
    form->ShowStep();
    const int result = form->ShowModal();
    if (!guard) {
        (void)form.release(); // it freed itself
        return result;
    }
    if (CallBack)
        CallBack(form->Frame(), ExtraData, fcboAfterShowModal, accept);
    return result;
}

TShowFramerResult ShowFramer(QWidget *AOwner, const TswDataFrameClass &AFrameClass, TswDlgType ADlgType,
                             TswDlgOptions ADlgOptions, const TswDataFormClass &AFormClass,
                             TswFrameCallBackProc CallBack, void *ExtraData)
{
    TShowFramerResult r;
    // Without one of the two window flags the call is modal: it returns after closing and fills in
    // ModalResult, not Form.
    if (!ADlgOptions.testFlag(doMDIChild) && !ADlgOptions.testFlag(doAppWindow)) {
        r.ModalResult = ShowFramerModal(AOwner, AFrameClass, ADlgType, ADlgOptions, AFormClass, CallBack, ExtraData);
        return r;
    }
    // A matching open window is brought to the front instead of making a second one.
    if (TswDataForm *found = FindFramer(AFrameClass, CallBack, ExtraData)) {
        if (found->isMinimized())
            found->showNormal();
        found->raise();
        found->activateWindow();
        r.Form = found;
        return r;
    }
    std::unique_ptr<TswDataForm> form(
        CreateFramer(AOwner, AFrameClass, ADlgType, ADlgOptions, AFormClass, CallBack, ExtraData));
    // If opening fails, the unique_ptr still owns the form and deletes it before it was ever
    // shown.
    form->ShowStep();
    form->show();
    // From here on nobody here owns the form; ApplyOptions has set it to free itself on closing.
    r.Form = form.release();
    return r;
}

QPointer<TswDataForm> ShowFramerAppWindow(QWidget *AOwner, const TswDataFrameClass &AFrameClass)
{
    return ShowFramer(AOwner, AFrameClass, dtStatus, doAppWindow).Form;
}

// ---- TswDataForm ----

TswDataForm::TswDataForm(QWidget *AOwner) : TBaseForm(AOwner)
{
    SetPositionRaw(poScreenCenter);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    Localize();
    RefreshReports();
}

TswDataForm::TswDataForm(QWidget *AOwner, TswDlgOptions ADlgOptions) : TswDataForm(AOwner)
{
    // The delegated constructor has already chosen the screen centre, so ApplyOptions can replace
    // that position for an MDI child.
    FDlgOptions = ADlgOptions;
    ApplyOptions();
}

TswDataForm::TswDataForm(QWidget *AOwner, const TswDataFrameClass &AFrameClass, TswDlgOptions ADlgOptions,
                         TswFrameCallBackProc CallBack, void *ExtraData)
    : TswDataForm(AOwner, ADlgOptions)
{
    HostFrame(AFrameClass, std::move(CallBack), ExtraData);
}

void TswDataForm::ApplyOptions()
{
    SetFreeOnClose(FDlgOptions.testFlag(doMDIChild) || FDlgOptions.testFlag(doAppWindow));
    SetCloseByEscape(!FDlgOptions.testFlag(doMDIChild));
    if (FDlgOptions.testFlag(doMDIChild))
        SetPositionRaw(poDefault);
    if (FDlgOptions.testFlag(doNonSizable)) {
        // Each sizeable style turns into its fixed counterpart: bsSizeToolWin into bsToolWindow
        // and bsSizeable into bsSingle. Other styles stay as they are.
        SetBorderStyleRaw(BorderStyle() == bsSizeToolWin ? bsToolWindow : (BorderStyle() == bsSizeable ? bsSingle : BorderStyle()));
        setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    }
    // Its own taskbar button: a window of its own, not one that stays over its owner.
    if (FDlgOptions.testFlag(doAppWindow) && !FDlgOptions.testFlag(doMDIChild) && parentWidget())
        setParent(nullptr, windowFlags() | Qt::Window);
}

void TswDataForm::HostFrame(const TswDataFrameClass &AFrameClass, TswFrameCallBackProc ACallBack, void *ExtraData)
{
    TWaitScope wait;
    FFrameCallBack = std::move(ACallBack);
    FFrameCallBackExtraData = ExtraData;
    // Both names are cached and depend on the frame, so values worked out before it was there must
    // go.
    FRegName.clear();
    FSectionName.clear();
    TswDataFrame *frame = AFrameClass.Create(this);
    FFrame = frame;
    // Client size := frame size; the form keeps the frame's own size limits for the frame.
    // A frame that was never given a size (a list built by code) opens at a size that shows a
    // list of rows and at least what its layout asks for.
    QSize size = frame->size();
    // WA_Resized tells whether a size was ever set explicitly. A size hint of 900 by 300 then
    // opens at 900 by 480, the larger value in each direction.
    if (!frame->testAttribute(Qt::WA_Resized)) {
        size = frame->sizeHint().expandedTo(QSize(kUnsizedFrameWidth, kUnsizedFrameHeight));
        frame->resize(size);
    }
    const int minW = frame->minimumWidth(), minH = frame->minimumHeight();
    const int maxW = MaxOf(frame->maximumWidth()), maxH = MaxOf(frame->maximumHeight());
    frame->move(0, 0);
    resize(size);
    const QSize nc = frameGeometry().size() - geometry().size();
    SetSizeConstraints(this, minW, minH, maxW, maxH);
    InflateConstraints(this, nc.width(), nc.height());
    InsertFrame();
    // The frame learns its form before the first callback and before Init, so both can rely on it.
    // CreateStep comes last, when the main frame is already initialised.
    frame->SetFramer(this);
    CallBack(fcboPreInit);
    frame->Init(this);
    CreateStep();
}

TswDataForm::~TswDataForm()
{
    // Keeps RefreshCaption from asking the frame for a caption during the teardown.
    FDestroying = true;
    try {
        // Hiding first lets hideEvent save the state and close the frame while both still exist.
        // After that come the other frames' Done and then the main frame's.
        if (isVisible())
            hide();
        DestroyStep();
        if (FFrame)
            FFrame->Done(this);
    } catch (...) {
        // Done reports its own errors; the destruction goes on.
    }
    // The frame goes here, ahead of the deletion of the remaining children by the base class. If
    // it is already gone, the pointer is null and the delete does nothing.
    delete FFrame.data();
}

void TswDataForm::DestroyStep()
{
    GuardedCall([&] {
        if (OnDestroy)
            OnDestroy(this);
    });
    // The other frames are finished in reverse order. FFrame is left out because the destructor
    // calls its Done itself.
    std::vector<TswDataFrame *> owned = OwnedFrames(this);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        if (*it != FFrame && (*it)->AutoOptions().testFlag(aoDone))
            GuardedCall([&] { (*it)->Done(this); });
}

void TswDataForm::CreateStep()
{
    // Reached from HostFrame and again from ShowStep; a form without a frame gets here only at its
    // first showing. The flag is set before the handlers run, so a nested call does nothing.
    if (FCreated)
        return;
    FCreated = true;
    SetDialogButtons(FDlgButtons, QString(), QString(), QString());
    if (OnCreate)
        OnCreate(this);
    RunAutoLifecycle(this, aoInit);
}

void TswDataForm::InsertFrame()
{
    // The main window takes ownership of its central widget.
    setCentralWidget(FFrame);
    FFrame->show();
    FFrame->setFocus();
}

void TswDataForm::CallBack(TswFrameCallBackOperation Operation)
{
    if (!FFrameCallBack || !FFrame)
        return;
    // The callback's answer is dropped here; it counts only for fcboCompare in FindFramer.
    bool accept = true;
    FFrameCallBack(FFrame, FFrameCallBackExtraData, Operation, accept);
}

void TswDataForm::SetDialogButtons(TswDlgButtons ADlgButtons, const QString &, const QString &, const QString &)
{
    // The plain form only remembers the set and ignores the captions.
    FDlgButtons = ADlgButtons;
}

qint32 TswDataForm::ImageIndex() const
{
    return FFrame ? FFrame->ImageIndex() : FImageIndex;
}

void TswDataForm::SetImageIndex(qint32 V)
{
    // With a frame present the image settings live in the frame, and the form's own fields are
    // neither read nor changed.
    if (FFrame) {
        FFrame->SetImageIndex(V);
        return;
    }
    FImageIndex = V;
    RefreshIcon();
}

TbvxImageList *TswDataForm::Images() const
{
    return FFrame ? FFrame->Images() : FImages;
}

void TswDataForm::SetImages(TbvxImageList *V)
{
    if (FFrame) {
        FFrame->SetImages(V);
        return;
    }
    FImages = V;
    RefreshIcon();
}

void TswDataForm::RefreshCaption()
{
    if (FDlgOptions.testFlag(doCustomCaption) || FDestroying)
        return;
    setWindowTitle(GetFormCaption());
}

void TswDataForm::RefreshIcon()
{
    const QIcon icon = GetFormIcon();
    // A null icon leaves the window's present icon in place.
    if (!icon.isNull())
        setWindowIcon(icon);
}

void TswDataForm::SetSimpleInfo(const QString &, const QString &) {}

void TswDataForm::SetSimpleInfo(TbuDataContainer *AContainer, TbuRecord ARecord)
{
    if (!AContainer)
        return;
    // No record given means the container's new record; if that is missing too, the shown text
    // stays unchanged.
    if (!ARecord)
        ARecord = AContainer->UserNewRecord();
    if (!ARecord)
        return;
    QStringList values, names;
    TbuFieldList *fields = AContainer->Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        TbuField *f = fields->Items(i);
        // Only key fields that are not ignored count. For a container "orders" with the keys id =
        // 5 and line = 2, the caption is "5;2" and the hint "orders.id;line".
        if (!f->Options().testFlag(ffuPrimaryKey) || f->IsIgnored())
            continue;
        values << f->GetAsString(ARecord);
        names << (f->RefName().isEmpty() ? f->Name() : f->RefName());
    }
    const QString ref = AContainer->RefName().isEmpty() ? AContainer->Name() : AContainer->RefName();
    SetSimpleInfo(values.join(QLatin1Char(';')), ref + QLatin1Char('.') + names.join(QLatin1Char(';')));
}

void TswDataForm::Localize()
{
    DoLocalize();
    RefreshCaption();
}

void TswDataForm::GlobalSaveState(const QString &Section)
{
    for (TswSplitter *s : findChildren<TswSplitter *>())
        if (ComponentOwner(s) == this)
            SaveSplitterState(Section, s);
}

// A first run (nothing stored) keeps the splitters as they are; a missing size never collapses.
void TswDataForm::GlobalLoadState(const QString &Section)
{
    for (TswSplitter *s : findChildren<TswSplitter *>())
        if (ComponentOwner(s) == this)
            LoadSplitterState(Section, s);
}

void TswDataForm::LoadActivePage(QTabWidget *PageControl, TbuDataContainer *AContainer, int DefaultIndex)
{
    // The default page is set first and stays unless the container is in edit mode and the
    // save_pages setting is on.
    PageControl->setCurrentIndex(DefaultIndex);
    if (AContainer && AContainer->UserEditMode() == uemEdit
        && GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        LoadPageIndex(SectionName(), PageControl, DefaultIndex);
    // Qt sends nothing when the index does not change, so the signal is sent by hand to make the
    // page's handler run at least once. It can run more than once, and must allow for that.
    emit PageControl->currentChanged(PageControl->currentIndex());
}

void TswDataForm::SaveActivePage(QTabWidget *PageControl, int DefaultIndex)
{
    if (GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        SavePageIndex(SectionName(), PageControl, DefaultIndex);
}

QString TswDataForm::RegName()
{
    if (FRegName.isEmpty())
        FRegName = FFrame ? kForms : objectName();
    return FRegName;
}

void TswDataForm::SetRegName(const QString &V)
{
    if (V == FRegName)
        return;
    FRegName = V;
    // The section name contains the registry name, so it must be worked out again, in the frame as
    // well.
    FSectionName.clear();
    if (FFrame)
        FFrame->ForgetSectionName();
}

QString TswDataForm::SectionName() const
{
    if (FSectionName.isEmpty()) {
        // RegName fills its own cache and so is not const. With a frame registered as "Clients"
        // the result is "Forms\Clients".
        auto *self = const_cast<TswDataForm *>(this);
        FSectionName = FFrame ? self->RegName() + QLatin1Char('\\') + FFrame->RegName() : self->RegName();
    }
    return FSectionName;
}

int TswDataForm::GetFormVersion()
{
    return FFrame ? FFrame->GetFrameVersion() : 0;
}

QString TswDataForm::GetFormCaption()
{
    return FFrame ? FFrame->GetCaption() : windowTitle();
}

QIcon TswDataForm::GetFormIcon()
{
    if (FFrame)
        return FFrame->GetIcon();
    if (FImages && FImageIndex >= 0)
        return FImages->Icon(FImageIndex);
    return QIcon();
}

void TswDataForm::LoadFormState()
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    const QString section = SectionName();
    // The version test must precede loading. With 2 stored and 3 current, the section is cleared
    // and the old layout is not applied; a section with no version counts as 0.
    if (FLoadSaveOptions.testFlag(lsoVersion) && config->ReadInteger(section, kFormVersion, 0) != GetFormVersion())
        config->ClearSection(section, true);
    if (FLoadSaveOptions.testFlag(lsoLayout))
        LoadFormLayout(section, this);
    if (FLoadSaveOptions.testFlag(lsoToolbars))
        LoadToolbarPositions(this);
}

void TswDataForm::SaveFormState()
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    const QString section = SectionName();
    if (FLoadSaveOptions.testFlag(lsoToolbars))
        SaveToolbarPositions(this);
    if (FLoadSaveOptions.testFlag(lsoLayout))
        SaveFormLayout(section, this);
    if (FLoadSaveOptions.testFlag(lsoVersion))
        config->WriteInteger(section, kFormVersion, GetFormVersion(), 0);
}

void TswDataForm::ShowStep()
{
    if (FShown)
        return;
    CreateStep();
    TWaitScope wait;
    // Set before opening, so a show() triggered from inside does not open the frame again. An
    // exception resets it, and a later showing can try once more.
    FShown = true;
    try {
        // The stored state is loaded before the frame opens, so Open already meets the restored
        // layout.
        LoadFormState();
        if (FFrame) {
            CallBack(fcboPreLoad);
            FFrame->Open(this);
            CallBack(fcboAfterOpen);
        }
    } catch (...) {
        FShown = false;
        throw;
    }
}

void TswDataForm::showEvent(QShowEvent *Event)
{
    // A spontaneous event comes from the window system, as when a minimised window is restored;
    // the frame is already open then.
    if (Event->spontaneous()) {
        TBaseForm::showEvent(Event);
        return;
    }
    // Shown by a plain show(): the steps that ShowFramer runs before showing run here.
    GuardedCall([&] { ShowStep(); });
    // The size is fixed only after ShowStep, which may have loaded another one from the stored
    // layout.
    if (!Sizeable(BorderStyle()) || FDlgOptions.testFlag(doNonSizable))
        setFixedSize(size());
    TBaseForm::showEvent(Event);
    GuardedCall([&] {
        RunAutoLifecycle(this, aoOpen);
        // Caption and icon are refreshed after opening, when the frame can derive them from its
        // data.
        RefreshCaption();
        RefreshIcon();
    });
}

void TswDataForm::hideEvent(QHideEvent *Event)
{
    // Minimising must not close the frame, and a form that was not opened or is already closed has
    // nothing to save.
    if (Event->spontaneous() || !FShown) {
        TBaseForm::hideEvent(Event);
        return;
    }
    TWaitScope wait;
    // Reset first, so a second hide does not close twice and the next show opens the frame anew.
    FShown = false;
    // The state is saved while the frame is still open, and an error in saving does not stop the
    // closing.
    GuardedCall([&] { SaveFormState(); });
    TBaseForm::hideEvent(Event);
    if (FFrame) {
        FFrame->Close(this);
        GuardedCall([&] { CallBack(fcboAfterClose); });
    }
    RunAutoLifecycle(this, aoClose);
}

void TswDataForm::DoClose(TCloseAction &Action)
{
    TWaitScope wait;
    TBaseForm::DoClose(Action);
    // When the base class has refused the closing, the frame is not checked.
    if (Action == caNone || !FFrame)
        return;
    bool failed = false;
    GuardedCall([&] {
        // The inner catch only notes the failure and throws on, so that GuardedCall still reports
        // the error.
        try {
            FFrame->Check(this, ModalResult());
        } catch (...) {
            failed = true;
            throw;
        }
    });
    if (failed) {
        // The error was shown; the window stays open with the user's data.
        if (IsModal())
            SetModalResultRaw(mrNone);
        Action = caNone;
        return;
    }
    if (IsModal()) {
        // The frame has the last word on the result; its mrNone keeps a modal window open.
        SetModalResultRaw(FFrame->ModalResult());
        if (ModalResult() == mrNone)
            Action = caNone;
    }
}

// ---- TswDataFormStatus ----

TswDataFormStatus::TswDataFormStatus(QWidget *AOwner, TswDlgOptions ADlgOptions) : TswDataForm(AOwner, ADlgOptions)
{
    SetDialogType(dtStatus);
    tbxStatusBar = new TbvxStatusBar(this);
    tbxStatusBar->setObjectName(QStringLiteral("tbxStatusBar"));
    setStatusBar(tbxStatusBar);
}

void TswDataFormStatus::InsertFrame()
{
    const int barHeight = tbxStatusBar->sizeHint().height();
    InflateConstraints(this, 0, barHeight);
    // The window grows by the bar before the frame goes in, so the frame keeps its height: a 480
    // pixel frame and a 22 pixel bar give 502.
    resize(width(), Frame()->height() + barHeight);
    TswDataForm::InsertFrame();
    Frame()->SetStatusBar(tbxStatusBar);
    tbxStatusBar->setSizeGripEnabled(Sizeable(BorderStyle()) && !DialogOptions().testFlag(doNonSizable));
}

void TswDataFormStatus::SetSimpleInfo(const QString &ACaption, const QString &AHint)
{
    // Without a hint the caption doubles as the tooltip, so a text too long for the bar can still
    // be read.
    tbxStatusBar->showMessage(ACaption);
    tbxStatusBar->setToolTip(AHint.isEmpty() ? ACaption : AHint);
}


QString TswDataForm::ResSectionName() const
{
    // Texts are looked up under the form's object name, which must therefore be set before ResGet
    // is called without a section.
    return objectName();
}

QString TswDataForm::ResGet(const QString &SectionName, const QString &StringID, const QString &DefaultValue) const
{
    return TbvxResStrings::Get(SectionName, StringID, DefaultValue);
}

QString TswDataForm::ResGet(const QString &StringID, const QString &DefaultValue) const
{
    return TbvxResStrings::Get(ResSectionName(), StringID, DefaultValue);
}
