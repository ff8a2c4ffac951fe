/*
 * Implements the life of a data frame: its steps, its data source, its positioning and its rights,
 * plus a list that drives several frames and a helper that supplies a container. Init, Open, Close
 * and Done each do their own work once, guarded by FInitialized and FDataLoaded, and then pass the
 * step to owned frames whose auto options include it. A refresh or locate requested before the
 * data is loaded is remembered and carried out at the end of Open. Containers and record sets can
 * be borrowed or owned; owned ones are freed when replaced or in Done.
 */
#include "ui/data_frame.h"

#include "ground/exceptions.h"
#include "base/global_config.h"
#include "base/wait_cursor.h"
#include "containers/captions.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/data_form.h"
#include "ui/form_layout.h"
#include "ui/image_list.h"
#include "ui/res_strings.h"
#include "ui/splitter.h"
#include "ui/toolbar_state.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Names under which layout versions are kept in a settings section. A stored number that differs
// from the current one makes the frame clear the section before it reads any layout from it.
const QString kFrameVersion = QStringLiteral("frame.version");
const QString kFormVersion = QStringLiteral("form.version");

// Raised before use, so the first frame gets 1. OwnedFrames sorts by it, because the order of Qt
// children changes when a frame is moved to another parent.
quint64 gNextOwnOrder = 0;

// The frame's own step, with what it raises reported as the application reports errors.
void Reported(const std::function<void()> &Step)
{
    GuardedCall(Step);
}

QStringList KeyFieldNames(TbuFieldList *Fields)
{
    QStringList names;
    if (!Fields)
        return names;
    for (int i = 0; i < Fields->Count(); ++i) {
        TbuField *f = Fields->Items(i);
        // Ignored key fields are left out. The names keep the order of the field list, which is
        // the order that key values must follow in Locate and GoToPK.
        if (f->Options().testFlag(ffuPrimaryKey) && f->IsNotIgnored())
            names << f->Name();
    }
    return names;
}

} // namespace

// ---- automatic lifecycle ----

std::vector<TswDataFrame *> OwnedFrames(const QObject *Owner)
{
    std::vector<TswDataFrame *> frames;
    if (!Owner)
        return frames;
    // findChildren searches the whole tree below Owner, so a frame placed deep inside a panel is
    // found too. The FOwner test leaves out frames created for another owner, which runs their
    // steps itself.
    for (TswDataFrame *f : Owner->findChildren<TswDataFrame *>())
        if (f->FOwner == Owner)
            frames.push_back(f);
    std::sort(frames.begin(), frames.end(), [](TswDataFrame *a, TswDataFrame *b) { return a->FOwnOrder < b->FOwnOrder; });
    return frames;
}

void RunAutoLifecycle(QObject *Owner, TAutoOption Step)
{
    std::vector<TswDataFrame *> frames = OwnedFrames(Owner);
    // Closing and finishing go in reverse order of creation: frames made as 1, 2, 3 open in that
    // order and close as 3, 2, 1.
    if (Step == aoClose || Step == aoDone)
        std::reverse(frames.begin(), frames.end());
    // A step may free another frame of the list. The guarded pointers turn null then, and the loop
    // passes over them.
    std::vector<QPointer<TswDataFrame>> live(frames.begin(), frames.end());
    for (const QPointer<TswDataFrame> &f : live) {
        if (!f || !f->AutoOptions().testFlag(Step))
            continue;
        switch (Step) {
        case aoInit: f->Init(Owner); break;
        case aoOpen: f->Open(Owner); break;
        case aoClose: f->Close(Owner); break;
        case aoDone: f->Done(Owner); break;
        }
    }
}

// ---- TswDataFrame ----

TswDataFrame::TswDataFrame(QObject *AOwner)
    : TBaseFrame(qobject_cast<QWidget *>(AOwner)), FOwner(AOwner), FOwnOrder(++gNextOwnOrder)
{
    // An owner that is not a widget cannot be the parent, so the frame starts without one and only
    // FOwner remembers who made it.
    if (AOwner && !AOwner->isWidgetType())
        setParent(nullptr);
}

void TswDataFrame::PlaceOn(TswDataFrame *Frame, QWidget *AParent)
{
    if (!AParent->layout()) {
        auto *layout = new QVBoxLayout(AParent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    Frame->setParent(AParent);
    AParent->layout()->addWidget(Frame);
    // Replaces the whole set: the parent's steps will close and finish this frame, but Init and
    // Open are left to the caller.
    Frame->SetAutoOptions(TAutoOptions(aoClose) | aoDone);
    Frame->show();
}

TswDataFrame::~TswDataFrame()
{
    // The subclass part is already destroyed here, so virtual steps resolve to this class. For a
    // subclass's own closing steps to run, Done must be called before destruction. After such a
    // call both flags are down and this one only repeats the cleanup.
    Done(FOwner);
    FSelectedRecords.reset();
}

void TswDataFrame::Init(QObject *ASender)
{
    if (!FInitialized) {
        FSender = ASender;
        // SetOptions only stores its value before Init, so the options are put into effect here,
        // ahead of DoInit.
        DoSetOptions();
        DoInit();
        // Set only after DoInit has succeeded, so a failed Init can be tried again, and before
        // Localize, which does nothing on an uninitialised frame.
        FInitialized = true;
        Localize();
        if (IsHosted()) {
            const TswFormLoadSaveOptions lso = FFramer->LoadSaveOptions();
            if (TGlobalConfig *config = GlobalConfig()) {
                // The version check precedes the loading of toolbar positions, so that positions
                // saved for another form version are dropped and not applied. Without a stored
                // version 0 is compared.
                if (lso.testFlag(lsoVersion)
                    && config->ReadInteger(SectionName(), kFormVersion, 0) != FFramer->GetFormVersion())
                    config->ClearSection(SectionName(), true);
            }
            if (lso.testFlag(lsoToolbars))
                LoadToolbarPositions(this);
        } else {
            CheckFrameVersion();
            LoadToolbarPositions(this);
        }
    }
    // Runs on a repeated Init as well, which reaches owned frames added since; those already
    // initialised skip their own part.
    RunAutoLifecycle(this, aoInit);
}

void TswDataFrame::CheckFrameVersion()
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    const QString section = SectionName();
    if (config->ReadInteger(section, kFrameVersion, 0) != GetFrameVersion())
        config->ClearSection(section, true);
}

void TswDataFrame::Open(QObject *ASender)
{
    if (!FDataLoaded) {
        FSender = ASender;
        FModalResult = mrNone;
        // A hosted frame shares the form's section, whose version Init has compared already.
        if (!IsHosted())
            CheckFrameVersion();
        DoLoadData();
        DoLoadState();
        // An error in either load leaves the flag down and propagates, so a later Open starts the
        // loading again.
        FDataLoaded = true;
        RefreshReports();
    }
    RunAutoLifecycle(this, aoOpen);
    if (FRefreshAfterOpen) {
        Refresh();
        // Refresh reports its errors and keeps the request when it fails. Dropping it here stops a
        // failed refresh from being repeated by the next Open.
        FRefreshAfterOpen = false;
    }
    // Comes last, so that a waiting locate request searches the data as it is after the refresh.
    PerformLocate();
}

void TswDataFrame::Check(QObject *ASender, int AModalResult)
{
    FSender = ASender;
    FModalResult = AModalResult;
    // A frame whose data was never loaded has nothing to check. What DoCheckData raises is not
    // caught here and reaches the caller.
    if (FDataLoaded)
        DoCheckData();
}

void TswDataFrame::Close(QObject *ASender)
{
    if (FDataLoaded) {
        FSender = ASender;
        Reported([&] {
            // The flag falls when this guard is destroyed, so it is still up during the saves and
            // comes down even when one of them throws. Close therefore does not try the same save
            // twice.
            struct TUnload
            {
                bool &Flag;
                ~TUnload() { Flag = false; }
            } unload{FDataLoaded};
            if (!IsHosted())
                if (TGlobalConfig *config = GlobalConfig())
                    config->WriteInteger(SectionName(), kFrameVersion, GetFrameVersion(), 0);
            DoSaveState();
            DoSaveData();
        });
    }
    RunAutoLifecycle(this, aoClose);
}

void TswDataFrame::Done(QObject *ASender)
{
    // Data goes before the frame itself: Close needs the frame still initialised. It does nothing
    // of its own when the data is not loaded.
    Close(ASender);
    if (FInitialized) {
        FSender = ASender;
        Reported([&] {
            struct TUninit
            {
                bool &Flag;
                ~TUninit() { Flag = false; }
            } uninit{FInitialized};
            if (!IsHosted() || FFramer->LoadSaveOptions().testFlag(lsoToolbars))
                SaveToolbarPositions(this);
            DoDone();
        });
    }
    // Freed after DoDone, which may still use these objects. The frame's data is released last,
    // once the owned frames have finished.
    FAutoFreeObjects.clear();
    RunAutoLifecycle(this, aoDone);
    ReleaseData();
}

void TswDataFrame::ReleaseData()
{
    // The record set goes first, since an owned filter is built over the container.
    SetRecords(nullptr);
    SetContainer(nullptr);
}

void TswDataFrame::Refresh()
{
    // Several calls before Open only raise the same flag, so Open refreshes once.
    // FAllowForceRefresh lets a frame refresh without loaded data.
    if (!FDataLoaded && !FAllowForceRefresh) {
        FRefreshAfterOpen = true;
        return;
    }
    TWaitCursorGuard wait;
    Reported([&] {
        DoRefresh();
        // A forced refresh before loading leaves the request standing, as does one that throws.
        if (FDataLoaded)
            FRefreshAfterOpen = false;
    });
}

void TswDataFrame::Reopen()
{
    if (!FDataLoaded)
        return;
    // Saves state and data, then loads both anew. Close reports its errors, while those of Open
    // reach the caller.
    Close(FOwner);
    Open(FOwner);
}

void TswDataFrame::RefreshByAction()
{
    struct TFlush
    {
        // Runs on leaving the method, by return or by exception, and so after the refresh is over.
        ~TFlush() { FlushInputMessages(); }
    } flush;
    Refresh();
}

void TswDataFrame::EndUpdate()
{
    // Only the outermost call refreshes: with a counter of 2 the first EndUpdate leaves 1 and does
    // nothing, the second reaches 0. Each call must match one increment of the counter.
    if (--FUpdateCounter == 0)
        Refresh();
}

void TswDataFrame::Apply()
{
    // In this mode the mark is cleared after DoApply, so an error leaves the frame modified and
    // Apply enabled. In the other mode it is cleared first, and a DataModified(true) made inside
    // DoApply stays in force.
    if (FApplyOnlyIfModified) {
        if (FDataModified) {
            DoApply();
            DataModified(false);
        }
    } else {
        DataModified(false);
        DoApply();
    }
}

void TswDataFrame::DataModified(bool AValue)
{
    if (AValue == FDataModified)
        return;
    FDataModified = AValue;
    if (FApplyButton)
        FApplyButton->setEnabled(AValue);
}

bool TswDataFrame::CanRefresh()
{
    // The event fires before the value is read, so a handler can still change FCanRefresh.
    Fire(OnCanRefresh);
    return FCanRefresh;
}

void TswDataFrame::SetOptions(TswFrameOptions V)
{
    if (V == FOptions)
        return;
    FOptions = V;
    if (FInitialized)
        DoSetOptions();
}

TswDataForm *TswDataFrame::Framer() const
{
    return FFramer;
}

void TswDataFrame::SetFramer(TswDataForm *AForm)
{
    FFramer = AForm;
    // The cached section was worked out for the previous host; the next SectionName call derives
    // it again.
    FSectionName.clear();
    if (!AForm)
        return;
    const TswDlgOptions o = AForm->DialogOptions();
    TswDlgButtons buttons;
    // A frame that can apply gets all three buttons, also in select mode, unless it is read-only.
    // Otherwise selecting needs OK and Cancel, and plain viewing only Cancel.
    if (CanApply() && !o.testFlag(doReadOnly))
        buttons = TswDlgButtons(dbOk) | dbCancel | dbApply;
    else if (o.testFlag(doSelectMode))
        buttons = TswDlgButtons(dbOk) | dbCancel;
    else
        buttons = dbCancel;
    AForm->SetDialogButtons(buttons, QString(), QString(), QString());
    TswFrameOptions fo;
    if (o.testFlag(doSelectMode))
        fo |= foSelectMode;
    if (o.testFlag(doReadOnly))
        fo |= foReadOnly;
    FOptions = fo;
    DoSetDialog();
}

void TswDataFrame::SetDialogButtonControls(QPushButton *Ok, QPushButton *Cancel, QPushButton *ApplyBtn)
{
    FOkButton = Ok;
    FCancelButton = Cancel;
    FApplyButton = ApplyBtn;
    // Changes made before the button was known could not enable it, so its state is caught up
    // here.
    if (FApplyButton)
        FApplyButton->setEnabled(FDataModified);
}

void TswDataFrame::SetFramerCaption(const QString &V)
{
    FFramerCaption = V;
    RefreshFramerCaption();
}

QString TswDataFrame::GetCaption()
{
    // An explicit caption wins, then the container's caption, its RefName, its Name and, without a
    // container, the class name. Select mode puts its prefix before whichever was chosen.
    QString caption = FFramerCaption;
    if (caption.isEmpty()) {
        if (TbuDataContainer *c = Container())
            // A container caption holds "plural|singular"; a frame lists records.
            caption = !c->Caption().isEmpty() ? CaptionPlural(c->Caption())
                                              : (!c->RefName().isEmpty() ? c->RefName() : c->Name());
        else
            caption = QString::fromLatin1(metaObject()->className());
    }
    if (SelectMode())
        caption = swActChoice + QStringLiteral(": ") + caption;
    return caption;
}

QIcon TswDataFrame::GetIcon()
{
    if (FImages && FImageIndex >= 0)
        return FImages->Icon(FImageIndex);
    return QIcon();
}

void TswDataFrame::GetSimpleInfo(QString &ACaption, QString &AHint)
{
    ACaption.clear();
    AHint.clear();
}

void TswDataFrame::RefreshFramerCaption()
{
    // Before SetFramer has been called, a form that is the direct parent is used. With neither,
    // nothing happens.
    if (TswDataForm *form = FFramer ? FFramer.data() : qobject_cast<TswDataForm *>(parentWidget()))
        form->RefreshCaption();
}

void TswDataFrame::RefreshFramerIcon()
{
    if (TswDataForm *form = FFramer ? FFramer.data() : qobject_cast<TswDataForm *>(parentWidget()))
        form->RefreshIcon();
}

void TswDataFrame::SetImageIndex(qint32 V)
{
    if (V == FImageIndex)
        return;
    FImageIndex = V;
    RefreshFramerIcon();
}

void TswDataFrame::SetImages(TbvxImageList *V)
{
    if (V == FImages)
        return;
    FImages = V;
    RefreshFramerIcon();
}

void TswDataFrame::SetFrameViewMode(TFrameViewMode V)
{
    if (V == FFrameViewMode)
        return;
    FFrameViewMode = V;
    FrameViewModeChanged();
}

QString TswDataFrame::RegName()
{
    // The digit keeps the layouts of the two modes apart: an object named frmList gives frmList1
    // in select mode and frmList0 otherwise. The first call fixes the name, so the object name and
    // the mode must be set before it.
    if (FRegName.isEmpty())
        FRegName = QStringLiteral("%1%2").arg(objectName()).arg(SelectMode() ? 1 : 0);
    return FRegName;
}

void TswDataFrame::SetRegName(const QString &V)
{
    if (V == FRegName)
        return;
    FRegName = V;
    // The names cached by nested frames and by the form may contain the old name, so they are
    // dropped as well.
    FSectionName.clear();
    for (TswDataFrame *f : findChildren<TswDataFrame *>())
        f->FSectionName.clear();
    if (FFramer)
        FFramer->ForgetSectionName();
}

QString TswDataFrame::SectionName() const
{
    if (!FSectionName.isEmpty())
        return FSectionName;
    auto *self = const_cast<TswDataFrame *>(this);
    if (FFramer) {
        FSectionName = FFramer->SectionName();
    } else {
        // Owner section and own name are joined by a backslash, as in Main\frmList0. The result is
        // cached until SetRegName or SetFramer clears it.
        const QString owner = ComponentSectionName(FOwner);
        FSectionName = owner.isEmpty() ? self->RegName() : owner + QLatin1Char('\\') + self->RegName();
    }
    return FSectionName;
}

void TswDataFrame::GlobalSaveState(const QString &Section)
{
    for (TswSplitter *s : findChildren<TswSplitter *>())
        if (ComponentOwner(s) == this)
            SaveSplitterState(Section, s);
}

// A first run (nothing stored) keeps the splitters as they are; a missing size never collapses.
void TswDataFrame::GlobalLoadState(const QString &Section)
{
    for (TswSplitter *s : findChildren<TswSplitter *>())
        if (ComponentOwner(s) == this)
            LoadSplitterState(Section, s);
}

void TswDataFrame::Localize()
{
    if (FInitialized)
        DoLocalize();
}

void TswDataFrame::showEvent(QShowEvent *Event)
{
    TBaseFrame::showEvent(Event);
    if (FOpenOnShow && FInitialized && !FDataLoaded) {
        // Once the show is over, so that a frame on a page loads when the page is displayed.
        GuardedSingleShot(0, this, [this] {
            // The frame may have been opened or hidden before the timer fires, so all conditions
            // are tested again. If it was hidden, the next show schedules another try.
            if (FOpenOnShow && FInitialized && !FDataLoaded && isVisible())
                Open(FOwner);
        });
    }
}

// ---- data side ----

TbuDataContainer *TswDataFrame::Container() const
{
    // An assigned container takes precedence over that of the record set. Records works the other
    // way round, so with a filter assigned Records gives the filtered rows and Container still
    // gives them all.
    if (FContainer)
        return FContainer;
    return FRecords ? FRecords->Container() : nullptr;
}

TbuRecordSet *TswDataFrame::Records() const
{
    if (FRecords)
        return FRecords;
    return FContainer ? FContainer->Records() : nullptr;
}

void TswDataFrame::SetContainer(TbuDataContainer *AContainer)
{
    if (AContainer == FContainer)
        return;
    if (FContainer && FAutoFreeContainer) {
        // A record set over the container about to be freed has to be released before it.
        if (FRecords && FRecords->Container() == FContainer)
            SetRecords(nullptr);
        // A container takes itself out of its database when freed.
        std::unique_ptr<TbuDataContainer> old(FContainer);
        // Cleared while the old container still exists; it is deleted at the end of this block,
        // when Container no longer returns it.
        FContainer = nullptr;
    }
    FContainer = AContainer;
    // The key name was resolved against the old container, as were the fields of an ltPK request.
    // Field names of other requests stay, because they belong to the values stored with them.
    FLocateData.PK.clear();
    if (FLocateData.Typ == ltPK)
        FLocateData.Fields.clear();
    RefreshFramerCaption();
}

void TswDataFrame::SetOwnContainer(std::unique_ptr<TbuDataContainer> AContainer)
{
    // Frees the previous container under its own ownership flag. The flag for the new one is set
    // only afterwards, and stays false for null.
    SetContainer(nullptr);
    SetContainer(AContainer.release());
    FAutoFreeContainer = FContainer != nullptr;
}

void TswDataFrame::SetRecords(TbuRecordSet *ARecords)
{
    if (ARecords == FRecords)
        return;
    if (FRecords && FAutoFreeRecords) {
        TbuRecordSet *old = FRecords;
        // Cleared before the delete, so that Records cannot return a set that is being destroyed.
        FRecords = nullptr;
        delete old;
    }
    FRecords = ARecords;
    if (!FContainer)
        RefreshFramerCaption();
}

void TswDataFrame::SetContainerAsClone(TbuDataContainer *ASourceContainer, const QString &Prefix,
                                       const QString &Suffix, TbuContainerCloneOptions ACloneOptions,
                                       const QString &ExcludeFieldNames)
{
    SetContainer(nullptr);
    std::unique_ptr<TbuDataContainer> clone = ASourceContainer->CreateClone(Prefix, Suffix, ACloneOptions, ExcludeFieldNames);
    SetContainer(clone.release());
    FAutoFreeContainer = true;
}

void TswDataFrame::SetRecordsFilter(std::function<bool(TbuRecord)> OnAccept)
{
    TbuRecordSet *current = Records();
    // Only a set of exactly this class is reused. A subclass may have rules of its own and is
    // replaced by a new filter.
    auto *filter = current && typeid(*current) == typeid(TbuCustomRecordsFilter)
                       ? static_cast<TbuCustomRecordsFilter *>(current)
                       : nullptr;
    if (!filter) {
        auto made = std::make_unique<TbuCustomRecordsFilter>(Container(), true);
        filter = made.get();
        SetRecords(made.release());
        // Raised after SetRecords, which still needs the old flag to decide whether the previous
        // set is to be freed.
        FAutoFreeRecords = true;
    }
    filter->SetOnAccept([OnAccept](TbuRecord R, bool &Accept) {
        if (OnAccept)
            Accept = OnAccept(R);
    });
    filter->FullReindex();
}

void TswDataFrame::SetRecordsFilter(const QString &FilterFields, const QVariantList &Values,
                                    std::function<bool(TbuRecord)> OnAccept)
{
    TbuRecordSet *current = Records();
    auto *filter = current && typeid(*current) == typeid(TbuRecordsFilter) ? static_cast<TbuRecordsFilter *>(current)
                                                                          : nullptr;
    if (!filter) {
        auto made = std::make_unique<TbuRecordsFilter>(Container(), true);
        filter = made.get();
        SetRecords(made.release());
        FAutoFreeRecords = true;
    }
    // A reused filter may still hold the handler of an earlier call, so an empty OnAccept removes
    // it.
    if (OnAccept)
        filter->SetOnAccept([OnAccept](TbuRecord R, bool &Accept) { Accept = OnAccept(R); });
    else
        filter->SetOnAccept({});
    filter->SetParams(FilterFields, TbuValues(Values.constData(), size_t(Values.size())));
}

void TswDataFrame::SetRecordsFilter(TbuField *AField, const QVariant &AValue, std::function<bool(TbuRecord)> OnAccept)
{
    SetRecordsFilter(AField->Name(), QVariantList{AValue}, std::move(OnAccept));
}

void TswDataFrame::SetCurrentRecord(TbuRecord ARecord)
{
    // Before loading there is no position to set, so the record becomes a locate request that Open
    // performs.
    if (FDataLoaded)
        DoSetCurrentRecord(ARecord);
    else
        Locate(ARecord);
}

const std::vector<TbuRecord> &TswDataFrame::SelectedRecords()
{
    if (!FSelectedRecords)
        FSelectedRecords = std::make_unique<std::vector<TbuRecord>>();
    // The result refers to a vector kept by the frame, and the next call fills that same vector.
    // Copy it to keep a selection.
    DoGetSelectedRecords(*FSelectedRecords);
    return *FSelectedRecords;
}

void TswDataFrame::SetSelectedRecords(const std::vector<TbuRecord> &ARecords)
{
    if (!FSelectedRecords)
        FSelectedRecords = std::make_unique<std::vector<TbuRecord>>();
    *FSelectedRecords = ARecords;
    DoSetSelectedRecords(*FSelectedRecords);
}

// ---- positioning ----

void TswDataFrame::RequestLocate(TLocateMode Mode, TLocateType Typ)
{
    // Names derived for ltPK are forgotten when the request changes kind, so that a later ltPK
    // derives them again from the key fields.
    if (Typ != FLocateData.Typ && (FLocateData.Typ == ltCustom || FLocateData.Typ == ltRecord || Typ == ltPK))
        FLocateData.Fields.clear();
    FLocateData.Mode = Mode;
    FLocateData.Typ = Typ;
    PerformLocate();
}

void TswDataFrame::Locate(TbuRecord ARecord)
{
    // A null record cancels a request that is still waiting.
    if (!ARecord) {
        FLocateData.Mode = TLocateMode::lmNone;
        FLocateData.Typ = ltRecord;
        FLocateData.Values.clear();
        return;
    }
    // The record itself may be gone by the time the request is performed: keep its key.
    TbuDataContainer *c = Container();
    QStringList names = c ? KeyFieldNames(c->Fields()) : QStringList();
    // Without a primary key all data fields together identify the record.
    if (c && names.isEmpty())
        for (int i = 0; i < c->Fields()->Count(); ++i)
            if (c->Fields()->Items(i)->FieldKind() == fkData)
                names << c->Fields()->Items(i)->Name();
    QVariantList values;
    for (const QString &n : names)
        values << c->FieldByName(n)->GetAsVariant(ARecord);
    FLocateData.Fields.clear();
    FLocateData.Mode = TLocateMode::lmLocate;
    FLocateData.Typ = ltRecord;
    // Names and values match by position: key fields A and B holding 5 and 7 give "A;B" and the
    // list 5, 7.
    FLocateData.Fields = names.join(QLatin1Char(';'));
    FLocateData.Values = values;
    PerformLocate();
}

void TswDataFrame::Locate(qint64 AID)
{
    // Only the number is kept. The key field is looked up when the request is performed, so the
    // container may be assigned later.
    FLocateData.ID = AID;
    RequestLocate(TLocateMode::lmLocate, ltID);
}

void TswDataFrame::Locate(const QVariantList &PKValues)
{
    FLocateData.Values = PKValues;
    RequestLocate(TLocateMode::lmLocate, ltPK);
}

void TswDataFrame::Locate(const QString &AFields, const QVariantList &AValues)
{
    // Set directly and not through RequestLocate, which could clear the field names when the kind
    // of request changes.
    FLocateData.Mode = TLocateMode::lmLocate;
    FLocateData.Typ = ltCustom;
    FLocateData.Fields = AFields;
    FLocateData.Values = AValues;
    PerformLocate();
}

void TswDataFrame::Locate(TbuField *AField, const QVariant &AValue)
{
    Locate(AField->Name(), QVariantList{AValue});
}

void TswDataFrame::GoToID(qint64 AID)
{
    // Unlike Locate, this mode re-reads the row or fetches it when the container lacks it, and
    // adds it to a filtered set that does not show it.
    FLocateData.ID = AID;
    RequestLocate(TLocateMode::lmGoTo, ltID);
}

void TswDataFrame::GoToPK(const QVariantList &PKValues)
{
    FLocateData.Values = PKValues;
    RequestLocate(TLocateMode::lmGoTo, ltPK);
}

void TswDataFrame::ResolveLocateKey()
{
    TbuRecordSet *rs = Records();
    TbuFieldList *fields = rs ? rs->Fields() : (Container() ? Container()->Fields() : nullptr);
    const QStringList keys = KeyFieldNames(fields);
    // Fills in only what is missing. With key fields A and B an ltID request searches by A alone,
    // an ltPK request by "A;B".
    if (FLocateData.Typ == ltID && FLocateData.PK.isEmpty() && !keys.isEmpty())
        FLocateData.PK = keys.first();
    if (FLocateData.Typ == ltPK && FLocateData.Fields.isEmpty())
        FLocateData.Fields = keys.join(QLatin1Char(';'));
}

TbuRecord TswDataFrame::FindLocated(TbuRecordSet *Set, TbuDataContainer *AContainer)
{
    TbuRecord found = nullptr;
    const TLocateData &d = FLocateData;
    if (d.Typ == ltID) {
        if (d.PK.isEmpty())
            return nullptr;
        TbuField *pk = AContainer->FieldByName(d.PK);
        if (!pk)
            return nullptr;
        const QVariant id(d.ID);
        // A null Set means searching the whole container, past any filter. The found record counts
        // only when Locate returns true.
        const bool ok = Set ? Set->Locate(pk, id, found) : AContainer->Locate(pk, id, found);
        return ok ? found : nullptr;
    }
    if (d.Fields.isEmpty())
        return nullptr;
    const TbuValues values(d.Values.constData(), size_t(d.Values.size()));
    const bool ok = Set ? Set->Locate(d.Fields, values, found) : AContainer->Locate(d.Fields, values, found);
    return ok ? found : nullptr;
}

void TswDataFrame::PerformLocate()
{
    if (!FDataLoaded || FLocateData.Mode == TLocateMode::lmNone)
        return;
    const TLocateMode mode = FLocateData.Mode;
    // The request is taken off before it is performed, so it runs once even if it fails or the
    // steps below lead back here.
    FLocateData.Mode = TLocateMode::lmNone;
    TbuRecord found = nullptr;
    bool completed = false;
    Reported([&] {
        TbuRecordSet *rs = Records();
        TbuDataContainer *c = Container();
        // Without data the request counts as performed and ends in the beep.
        if (!rs || !c) {
            completed = true;
            return;
        }
        ResolveLocateKey();
        if (mode == TLocateMode::lmLocate) {
            found = FindLocated(rs, c);
            completed = true;
            return;
        }
        found = FindLocated(nullptr, c);
        if (found) {
            c->SQLReselectRecord(found, {});
            // The re-read may have removed a row that no longer exists: look it up again.
            found = FindLocated(nullptr, c);
        } else {
            ReselectLocateRecords();
            found = FindLocated(nullptr, c);
        }
        // The container now holds the row but the frame's own set does not, for instance because
        // its filter refuses it. It is added between the two insert events, so that listeners of
        // the set learn of the new row.
        if (found && rs != c->Records() && !FindLocated(rs, c)) {
            rs->Eventers().SendEvent(devBeforeDataChange, found, evoInsert);
            rs->Add(found);
            rs->Eventers().SendEvent(devAfterDataChange, found, evoInsert);
        }
        completed = true;
    });
    // An error on the way counts as not found.
    if (!completed)
        found = nullptr;
    if (found)
        DoSetCurrentRecord(found);
    else
        QApplication::beep();
}

void TswDataFrame::ReselectLocateRecords()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    // Relies on ResolveLocateKey having filled in the names. Other request kinds are not fetched,
    // since only GoToID and GoToPK use this path.
    if (FLocateData.Typ == ltID && !FLocateData.PK.isEmpty())
        c->SQLAutoReselectRecords(c->FieldByName(FLocateData.PK), QVariant(FLocateData.ID));
    else if (FLocateData.Typ == ltPK && !FLocateData.Fields.isEmpty())
        c->SQLAutoReselectRecords(FLocateData.Fields,
                                  TbuValues(FLocateData.Values.constData(), size_t(FLocateData.Values.size())));
}

// ---- rights ----

bool TswDataFrame::Allow(TAllowVerb Verb)
{
    const bool allowed = TbvxPermissions::Allow(Container(), Verb, FContext, true);
    // Read-only takes away new, edit and delete even where the permissions grant them; the other
    // verbs are unaffected.
    if (allowed && (Verb == avNew || Verb == avEdit || Verb == avDelete) && ReadOnly())
        return false;
    return allowed;
}

bool TswDataFrame::CanEdit(TbuRecord ARecord)
{
    return Allow(avEdit) && TbvxPermissions::CanEditRecord(Container(), ARecord);
}

bool TswDataFrame::CanDelete(TbuRecord ARecord)
{
    return Allow(avDelete) && TbvxPermissions::CanDeleteRecord(Container(), ARecord);
}

// ---- report actions ----

std::function<void(TswDataFrame *, qint32)> &TswDataFrame::ShowContextReport()
{
    // One hook shared by all frames and returned by reference, so the program can assign it. It is
    // empty until then, and callers must test it.
    static std::function<void(TswDataFrame *, qint32)> f;
    return f;
}

std::function<void(TswDataFrame *)> &TswDataFrame::AutoBuildReportsMenu()
{
    static std::function<void(TswDataFrame *)> f;
    return f;
}

void TswDataFrame::DoUpdateReportAction(QAction *Action)
{
    if (OnUpdateReportAction && Action && Action->data().isValid())
        OnUpdateReportAction(this, Action->data().toInt(), Action);
}

void TswDataFrame::DoExecuteReportAction(QAction *Action)
{
    if (!Action || !Action->data().isValid())
        return;
    const qint32 id = Action->data().toInt();
    // The frame's own handler replaces the shared report hook; the two never run together.
    if (OnExecuteReportAction)
        OnExecuteReportAction(this, id, Action);
    else if (ShowContextReport())
        ShowContextReport()(this, id);
}

// ---- TswDataFrameList ----

TswDataFrameList::~TswDataFrameList()
{
    try {
        // All frames are closed before the first is finished, and freed only after that. The
        // sender is null here.
        CloseAll(nullptr);
        DoneAll(nullptr);
        if (FAutoFreeFrames)
            FreeAll();
    } catch (...) {
        // Close and Done report their own errors; nothing more to do in a destructor.
    }
}

void TswDataFrameList::Prune()
{
    // A frame freed elsewhere leaves the list.
    for (size_t i = FItems.size(); i-- > 0;)
        if (!FLive[i]) {
            FItems.erase(FItems.begin() + long(i));
            FLive.erase(FLive.begin() + long(i));
        }
}

int TswDataFrameList::Add(TswDataFrame *Frame)
{
    Prune();
    FItems.push_back(Frame);
    FLive.emplace_back(Frame);
    // The index holds only until an earlier frame is freed, since Prune then moves the later ones
    // down.
    return int(FItems.size()) - 1;
}

bool TswDataFrameList::AllReadOnly() const
{
    // Freed frames are passed over, so an empty list also counts as read-only.
    return std::all_of(FLive.begin(), FLive.end(), [](const QPointer<TswDataFrame> &f) { return !f || f->ReadOnly(); });
}

void TswDataFrameList::SetAllReadOnly(bool V)
{
    Prune();
    for (TswDataFrame *f : FItems)
        f->SetReadOnly(V);
}

TswDataFrame *TswDataFrameList::FindFrameByClass(const QMetaObject &Class) const
{
    for (const QPointer<TswDataFrame> &f : FLive)
        if (f && f->metaObject() == &Class)
            return f;
    return nullptr;
}

void TswDataFrameList::InitAll(QObject *Sender)
{
    Prune();
    for (TswDataFrame *f : FItems)
        f->Init(Sender);
}

void TswDataFrameList::OpenAll(QObject *Sender)
{
    Prune();
    for (TswDataFrame *f : FItems)
        f->Open(Sender);
}

void TswDataFrameList::RefreshAll()
{
    Prune();
    for (TswDataFrame *f : FItems)
        f->Refresh();
}

void TswDataFrameList::CheckAll(QObject *Sender, int ModalResult)
{
    Prune();
    for (TswDataFrame *f : FItems)
        f->Check(Sender, ModalResult);
}

void TswDataFrameList::CloseAll(QObject *Sender)
{
    Prune();
    // Frames close in the order they were added, unlike the reverse order of RunAutoLifecycle.
    for (TswDataFrame *f : FItems)
        f->Close(Sender);
}

void TswDataFrameList::DoneAll(QObject *Sender)
{
    Prune();
    for (TswDataFrame *f : FItems)
        f->Done(Sender);
}

void TswDataFrameList::FreeAll()
{
    Prune();
    while (!FItems.empty()) {
        TswDataFrame *f = FItems.back();
        // The entry leaves both vectors before the delete, so the list does not hold a frame that
        // is being destroyed. The last one added goes first.
        FItems.pop_back();
        FLive.pop_back();
        delete f;
    }
}

bool TswDataFrameList::IsModified() const
{
    return std::any_of(FLive.begin(), FLive.end(), [](const QPointer<TswDataFrame> &f) { return f && f->IsDataModified(); });
}

// ---- TswDataHelper ----

TswDataHelper::TswDataHelper(QObject *AOwner) : QObject(AOwner) {}

TswDataHelper::~TswDataHelper()
{
    Release();
}

void TswDataHelper::Release()
{
    // FContainer may point to the object that FOwned frees, so it is cleared first. A borrowed
    // container is only forgotten.
    FContainer = nullptr;
    FOwned.reset();
}

void TswDataHelper::SetContainerType(TContainerType V)
{
    if (V == FContainerType)
        return;
    Release();
    FContainerType = V;
}

TbuDatabase *TswDataHelper::DataBase()
{
    // Taken from the current session on first need and then kept. Without a session the result is
    // null and the next call tries again.
    if (!FDataBase)
        if (TBrovixConnection *session = CurrentConnection())
            FDataBase = session->Database();
    return FDataBase;
}

void TswDataHelper::SetDataBase(TbuDatabase *V)
{
    if (V == FDataBase)
        return;
    Release();
    FDataBase = V;
}

TbuDataContainer *TswDataHelper::Container()
{
    // The container is made once and returned until Release. For ctCustom it is whatever
    // SetContainer was given, possibly null.
    if (FContainer || FContainerType == ctCustom)
        return FContainer;
    TbuDatabase *db = DataBase();
    if (!db)
        throw EbvxException(QStringLiteral("No container database"));
    switch (FContainerType) {
    case ctQuery: {
        // The base name is made unique, so that several helpers can have their containers in one
        // database.
        const QString base = FContainerName.isEmpty() ? QStringLiteral("DlgContainer") : FContainerName;
        // Freed by the helper; the database lets go of it then.
        FOwned.reset(db->CreateContainer(UniqueContainerName(db, QString(), base, QString()), FContainerName));
        FContainer = FOwned.get();
        break;
    }
    case ctReference:
        // Stays the property of the database, so FOwned remains empty.
        FContainer = db->GetContainer(FContainerName);
        break;
    case ctClone:
        // The helper owns this clone, and Release frees it without touching the source.
        FOwned = db->GetContainer(FContainerName)->CreateClone(QString(), QString(), ccoIndexes, QString());
        FContainer = FOwned.get();
        break;
    case ctCustom:
        break;
    }
    return FContainer;
}

void TswDataHelper::SetContainer(TbuDataContainer *V)
{
    if (V == FContainer)
        return;
    // Frees a container the helper had made. The new one is borrowed, and its owner must keep it
    // alive while the helper uses it.
    Release();
    FContainer = V;
}

QString TswDataFrame::ResSectionName() const
{
    // Texts are looked up by the object name, so it must be set before the first ResGet without a
    // section.
    return objectName();
}

QString TswDataFrame::ResGet(const QString &SectionName, const QString &StringID, const QString &DefaultValue) const
{
    return TbvxResStrings::Get(SectionName, StringID, DefaultValue);
}

QString TswDataFrame::ResGet(const QString &StringID, const QString &DefaultValue) const
{
    return TbvxResStrings::Get(ResSectionName(), StringID, DefaultValue);
}
