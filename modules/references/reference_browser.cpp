/*
 * Shows a two-pane browser: a list of reference containers on the left and the chosen one's rows
 * on the right. LoadReferenceList turns the metadata into rows that hold a container pointer,
 * captions and editing flags. A move in the list fires OnCurrentChanged, and
 * CurrentReferenceChanged then closes the right-hand frame, has SetupReferenceFrame copy the row's
 * settings onto it, and opens it again. The same set-up serves frames opened in separate windows.
 * The frame has to go through Close and Done before it takes another container, then Init and
 * Open.
 */
#include "references/reference_browser.h"

#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "containers/captions.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ground/codepage.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/data_module.h"
#include "ui/status_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Serves as the list's minimum width, its default splitter position and the starting width of the
// first status panel, so the three agree before anything has been saved.
const int kListWidth = 197;

// The localised title; cleared with the unit.
QString &TitleText()
{
    // A function-local static, shared by all callers in the process. An empty string means it has
    // to be filled again: DoLocalize clears it and Title() sets it on the next call.
    static QString t;
    return t;
}

// An attribute that is missing and one that is present but empty are treated alike: both give
// ADefault. So insert="" on a reference still counts as true where the caller passes true, and
// only non-empty text reaches the conversion.
bool FlagAttr(TbuXMLNode *ANode, const char *AName, bool ADefault)
{
    const QByteArray v = ANode->AttrByName(AName, QByteArray());
    if (v.isEmpty())
        return ADefault;
    return DefaultStrToBool(FromAnsi(v));
}

// A missing attribute comes back as an empty string, which LoadReferenceList uses as the signal to
// try its next fallback.
QString TextAttr(TbuXMLNode *ANode, const char *AName)
{
    return FromAnsi(ANode->AttrByName(AName, QByteArray()));
}

// The list's own container where the metadata has none: the fields of the references list.
std::unique_ptr<TbuDataContainer> MakeReferencesList()
{
    // LoadReferenceList looks up all eleven of these fields by name, so a field renamed or dropped
    // here must change there too, and in the RowValue calls that read it.
    auto c = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("references"));
    c->SetOptions(c->Options() | tfuLocal);
    // Holds a bare pointer to the listed container. The list does not own it, so a row is usable
    // only as long as the source database keeps that container.
    c->CreateField(QStringLiteral("container_link"), fkData, ftuPointer, TbuFieldOptions(ffuPrimaryKey) | ffuNotVisible);
    TbuField *area = c->CreateField(QStringLiteral("area"), fkData, ftuWideString, ffuNotVisible);
    area->SetCaption(QStringLiteral("Категория"));
    area->SetGroupSeparator(u'\\');
    c->CreateField(QStringLiteral("name"), fkData, ftuWideString, ffuNotVisible);
    c->CreateField(QStringLiteral("refname"), fkData, ftuWideString, ffuNotVisible);
    c->CreateField(QStringLiteral("caption"), fkData, ftuWideString, ffuDefSortAsc)
        ->SetCaption(QStringLiteral("Справочник"));
    c->CreateField(QStringLiteral("hint"), fkData, ftuWideString, ffuNotVisible);
    // The four flags are written as 1 or 0 and read back through RowValue with toInt, so any
    // non-zero value counts as true.
    for (const char *flag : {"readonly", "can_insert", "can_update", "can_delete"})
        c->CreateField(QString::fromLatin1(flag), fkData, ftuBoolean, ffuNotVisible);
    c->CreateField(QStringLiteral("formclass"), fkData, ftuWideString, ffuNotVisible);
    return c;
}

// Tests only Shift, Ctrl and Alt. Arrow keys from the numeric pad carry Qt's keypad modifier,
// which is not in the mask, so they still count as plain.
bool PlainKey(QKeyEvent *E)
{
    return !(E->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

// ======================================================================== the list

TframeReferences::TframeReferences(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameReferences"));
    tbQuickFilter = new QToolBar(QStringLiteral("tbQuickFilter"), this);
    tbQuickFilter->setObjectName(QStringLiteral("tbQuickFilter"));
    tbQuickFilter->setFloatable(false);
    tbQuickFilter->setMovable(false);
    edQuickFilter = new QLineEdit(tbQuickFilter);
    edQuickFilter->setObjectName(QStringLiteral("edQuickFilter"));
    edQuickFilter->setToolTip(QStringLiteral("Фильтр"));
    edQuickFilter->setPlaceholderText(QStringLiteral("Фильтр"));
    edQuickFilter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tbQuickFilter->addWidget(edQuickFilter);
    tbiClearFilter = tbQuickFilter->addAction(QStringLiteral("✕"));
    tbiClearFilter->setObjectName(QStringLiteral("tbiClearFilter"));
    tbiClearFilter->setToolTip(QStringLiteral("Сбросить фильтр"));
    // The filter row sits above the grid, in place of the data toolbar.
    if (auto *box = qobject_cast<QBoxLayout *>(layout()))
        box->insertWidget(0, tbQuickFilter);
    tbData->hide();
    connect(edQuickFilter, &QLineEdit::textChanged, this, Guarded([this](const QString &) { edQuickFilterChange(); }));
    connect(tbiClearFilter, &QAction::triggered, this, Guarded([this](bool) { tbiClearFilterClick(); }));
    // Both widgets route their key presses through eventFilter below, which tells them apart by
    // the Watched pointer.
    edQuickFilter->installEventFilter(this);
    vstData->installEventFilter(this);
    // The current row is the selected one: a click or a key selects after it moves the focus,
    // so the change of the selection tells the new reference. Set before the grid's wrapper
    // hooks the event, which passes it on.
    vstData->OnChange = [this](PVirtualNode) {
        if (OnCurrentChanged)
            OnCurrentChanged();
    };
}

// A database handed in explicitly wins over the data module's. The result is null when neither
// exists; DoInit then falls back to the built-in field set and LoadReferenceList leaves the list
// as it stands.
TbuDatabase *TframeReferences::SourceDatabase() const
{
    if (ReferencesDatabase)
        return ReferencesDatabase;
    return DM ? DM->Database() : nullptr;
}

// Picks the list's container once: one already assigned is kept, otherwise a "references"
// container defined in the metadata is cloned, otherwise the built-in one is made. This precedes
// the inherited initialisation so that it finds a container in place. A metadata definition must
// offer the same field names as MakeReferencesList.
void TframeReferences::DoInit()
{
    if (!Container()) {
        TbuDatabase *db = SourceDatabase();
        if (TbuDataContainer *refs = db ? db->FindContainer(QStringLiteral("references")) : nullptr)
            SetContainerAsClone(refs);
        else
            SetOwnContainer(MakeReferencesList());
    }
    TswDataFrameWrapper::DoInit();
    SetCanRefresh(true);
}

void TframeReferences::DoLoadData()
{
    // The rows are built before the inherited load, so that the records passed to the grid's
    // wrapper below are the fresh ones.
    LoadReferenceList();
    TswDataFrameWrapper::DoLoadData();
    if (TswVSTWrapper *w = Wrapper()) {
        w->SetRecords(Records());
        // Sorting by caption and grouping by category are set by code, and the two calls after
        // them take both choices away from the user, so the tree keeps this shape.
        w->SortByFields(QStringLiteral("caption"), TbuAutoSortMode::asAscending, false);
        w->GroupByField(QStringLiteral("area"), false);
        w->SetUserCanSort(false);
        w->SetUserCanGroup(false);
    }
    TVTHeader &header = vstData->Header();
    header.SetOptions((header.Options() | hoAutoResize) & ~TVTHeaderOptions(hoVisible));
    header.SetAutoSizeIndex(0);
    vstData->SetStringOptions(vstData->StringOptions() & ~TVTOptions(toShowStaticText));
    // Focus and selection can each report a move, so one click may run OnCurrentChanged twice.
    // That costs little, because CurrentReferenceChanged returns at once when the container is
    // already shown.
    vstData->OnFocusChanged = [this](PVirtualNode, TColumnIndex) {
        if (OnCurrentChanged)
            OnCurrentChanged();
    };
}

void TframeReferences::DoRefresh()
{
    LoadReferenceList();
    TswDataFrameWrapper::DoRefresh();
}

// A null row, as with an empty list, gives null, and callers take that as "no reference chosen".
TbuDataContainer *TframeReferences::RowContainer(TbuRecord ARecord) const
{
    if (!ARecord || !Container())
        return nullptr;
    return static_cast<TbuDataContainer *>(Container()->FieldByName(u"container_link")->GetAsPointer(ARecord));
}

// For a null row the result is an invalid QVariant, which reads as 0 through toInt and as an empty
// string through toString. Flags read that way therefore come out as not granted.
QVariant TframeReferences::RowValue(TbuRecord ARecord, const char *AField) const
{
    if (!ARecord || !Container())
        return QVariant();
    return Container()->FieldByName(QString::fromLatin1(AField))->GetAsVariant(ARecord);
}

// Empties the list and walks the database again, adding one row per container that passes every
// test. Rights and flags are worked out here and stored in the row, so a change in them shows up
// only after the next rebuild.
void TframeReferences::LoadReferenceList()
{
    TbuDataContainer *list = Container();
    TbuDatabase *db = SourceDatabase();
    if (!list || !db)
        return;
    // This setting lifts the metadata's restrictions, not the user's: with it on, readonly,
    // insert, update and delete attributes are disregarded, while the permission tests below still
    // apply.
    const bool editAll = GlobalReadBoolean(QStringLiteral("debug"), QStringLiteral("editrorefs"), false);
    const bool debug = DM && DM->DebugEnabled();
    TbuField *fLink = list->FieldByName(u"container_link"), *fArea = list->FieldByName(u"area"),
             *fName = list->FieldByName(u"name"), *fRefName = list->FieldByName(u"refname"),
             *fCaption = list->FieldByName(u"caption"), *fHint = list->FieldByName(u"hint"),
             *fReadOnly = list->FieldByName(u"readonly"), *fInsert = list->FieldByName(u"can_insert"),
             *fUpdate = list->FieldByName(u"can_update"), *fDelete = list->FieldByName(u"can_delete"),
             *fFormClass = list->FieldByName(u"formclass");
    list->BeginUpdate();
    // Closes the BeginUpdate above when the method is left, whether normally or through an
    // exception, so the list cannot stay locked in its updating state.
    struct TEnd
    {
        TbuDataContainer *C;
        ~TEnd() { C->EndUpdate(); }
    } end{list};
    list->Clear();
    for (int i = 0; i < db->Count(); ++i) {
        TbuDataContainer *c = db->Items(i);
        // Each container gets a guarded call of its own. A return inside the lambda skips just
        // that container and the loop goes on with the next.
        GuardedCall([&] {
            TbuXMLNode *node = c ? c->DOMNode() : nullptr;
            TbuXMLNode *ref = node ? node->FindElement("view:reference-form", false) : nullptr;
            // The null test on ref comes first and also covers a null c, since node and ref are
            // then null as well; the calls on c after it rely on that.
            if (!ref || c->IsClone() || c->IsBuffer() || c->IsIgnored())
                return;
            if (!TbvxPermissions::Allow(c, avView, QString(), true))
                return;
            // Starts as true, so a browser without a callback, or a callback that leaves the
            // argument alone, keeps the container.
            bool canBrowse = true;
            if (OnContainerAllow)
                OnContainerAllow(c, canBrowse);
            if (!canBrowse)
                return;
            // The caption falls back in steps: the element's own text, then the plural of the
            // container's caption, then its name. The hint does the same and ends at the caption
            // chosen here, so this has to be settled first.
            QString caption = TextAttr(ref, "caption");
            if (caption.isEmpty())
                caption = CaptionPlural(c->Caption());
            if (caption.isEmpty())
                caption = c->Name();
            QString hint = TextAttr(ref, "hint");
            if (hint.isEmpty())
                hint = caption;
            // In debug mode a hint "Cities" for a container named city becomes "Cities (city)".
            if (debug)
                hint = QStringLiteral("%1 (%2)").arg(hint, c->Name());
            // Read-only overrules the three attributes after it. With readonly="1" and insert="1",
            // canInsert is false, because !readOnly fails before the insert attribute is looked
            // at. With no attributes at all readOnly is false and the defaults of true leave the
            // decision to the user's permissions.
            const bool readOnly = !editAll && FlagAttr(ref, "readonly", false);
            const bool canInsert = (editAll || (!readOnly && FlagAttr(ref, "insert", true)))
                                   && TbvxPermissions::Allow(c, avNew, QString(), true);
            const bool canUpdate = (editAll || (!readOnly && FlagAttr(ref, "update", true)))
                                   && TbvxPermissions::Allow(c, avEdit, QString(), true);
            const bool canDelete = (editAll || (!readOnly && FlagAttr(ref, "delete", true)))
                                   && TbvxPermissions::Allow(c, avDelete, QString(), true);
            // The record is created only after every test has passed, so a skipped container
            // leaves no half-filled row behind.
            TbuRecord r = list->CreateRecord();
            fLink->SetAsPointer(r, c);
            fArea->SetAsString(r, TextAttr(ref, "category"));
            fName->SetAsString(r, c->Name());
            fRefName->SetAsString(r, c->RefName());
            fCaption->SetAsString(r, caption);
            fHint->SetAsString(r, hint);
            fReadOnly->SetAsInteger(r, readOnly ? 1 : 0);
            fInsert->SetAsInteger(r, canInsert ? 1 : 0);
            fUpdate->SetAsInteger(r, canUpdate ? 1 : 0);
            fDelete->SetAsInteger(r, canDelete ? 1 : 0);
            fFormClass->SetAsString(r, TextAttr(ref, "formclass"));
            list->AddRecord(r);
        });
    }
}

// Matches the trimmed text anywhere in the caption or the category, ignoring case. Typing part of
// a category name therefore keeps all references of that category, even where their captions do
// not contain it.
void TframeReferences::ApplyQuickFilter()
{
    const QString text = edQuickFilter->text().trimmed();
    TbuDataContainer *list = Container();
    if (!list)
        return;
    TbuField *caption = list->FieldByName(u"caption"), *area = list->FieldByName(u"area");
    // The text is captured by value, so the filter keeps the string it was built with until the
    // next call replaces it. The two field pointers are bare and need the list's container to stay
    // in place. An empty text accepts each row.
    SetRecordsFilter([text, caption, area](TbuRecord R) {
        return text.isEmpty() || caption->GetAsString(R).contains(text, Qt::CaseInsensitive)
               || area->GetAsString(R).contains(text, Qt::CaseInsensitive);
    });
    // Filtering may switch the frame to another record set; the wrapper is given the new one only
    // when it differs from what it already shows.
    if (Wrapper() && Wrapper()->Records() != Records())
        Wrapper()->SetRecords(Records());
    vstData->viewport()->update();
}

void TframeReferences::edQuickFilterChange() { ApplyQuickFilter(); }

void TframeReferences::tbiClearFilterClick()
{
    edQuickFilter->clear();
    // QLineEdit::clear emits textChanged only when there was text to remove, so the filter is
    // applied explicitly for the case of an already empty box.
    ApplyQuickFilter();
    if (edQuickFilter->isVisible() && edQuickFilter->isEnabled())
        edQuickFilter->setFocus();
}

// Handles plain Escape in the filter box and the list, and the arrows in the filter box.
// Everything else goes to the inherited filter. Returning true stops the event, so the widget
// itself does not see a consumed key.
bool TframeReferences::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress || (Watched != edQuickFilter && Watched != vstData))
        return TswDataFrameWrapper::eventFilter(Watched, Event);
    auto *key = static_cast<QKeyEvent *>(Event);
    if (!PlainKey(key))
        return TswDataFrameWrapper::eventFilter(Watched, Event);
    bool consumed = false;
    GuardedCall([&] {
        switch (key->key()) {
        case Qt::Key_Escape:
            // Escape works in two stages: the first press clears a filter that has text, and a
            // press with the box empty closes the window.
            if (!edQuickFilter->text().isEmpty())
                tbiClearFilterClick();
            else
                window()->close();
            consumed = true;
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Arrows typed in the filter box move the selection in the list while the focus stays
            // in the box, so the user can go on typing. In the list itself they are left to the
            // tree.
            if (Watched == edQuickFilter && Wrapper()) {
                Wrapper()->SelectNextRecord(key->key() == Qt::Key_Down);
                vstData->viewport()->update();
                consumed = true;
            }
            break;
        default:
            break;
        }
    });
    return consumed || TswDataFrameWrapper::eventFilter(Watched, Event);
}

// ======================================================================== the window

TfrmReferences::TfrmReferences(QWidget *AOwner, TswDlgOptions ADlgOptions, TbuDatabase *ADatabase,
                               const TOnContainerAllow &AFilter)
    : TswDataForm(AOwner, ADlgOptions)
{
    setObjectName(QStringLiteral("frmReferences"));
    SetupUi();
    // Database and callback are assigned before Init because the frame's DoInit already asks
    // SourceDatabase which container to use, and the callback is needed by the first load.
    frameReferences->ReferencesDatabase = ADatabase;
    frameReferences->OnContainerAllow = AFilter;
    SetLoadSaveOptions(LoadSaveOptions() & ~TswFormLoadSaveOptions(lsoToolbars));
    frameReferences->SetAutoSetSimpleInfo(false);
    frameReference->SetAutoSetSimpleInfo(false);
    frameReferences->Init(this);
    frameReferences->vstData->SetPopupMenu(pmReferences);
    // The right-hand frame starts read-only and without a container. SetupReferenceFrame sets its
    // real rights for each chosen row.
    frameReference->SetReadOnly(true);
    frameReference->Init(this);
    // Qt calls the filter installed last first, so the form sees the tree's events before the list
    // frame's own filter does.
    frameReferences->vstData->installEventFilter(this);
    DoLocalize();
}

// Qt deletes the child frames later, in the base class destructor. Calling Done here lets them
// shut down while the form is still complete, the reference frame before the list it was set up
// from.
TfrmReferences::~TfrmReferences()
{
    if (frameReference)
        frameReference->Done(this);
    if (frameReferences)
        frameReferences->Done(this);
}

void TfrmReferences::SetupUi()
{
    resize(760, 480);
    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    setCentralWidget(pnlMain);
    auto *L = new QHBoxLayout(pnlMain);
    L->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Horizontal, pnlMain);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    L->addWidget(Splitter);
    frameReferences = new TframeReferences(this);
    frameReferences->setMinimumWidth(kListWidth);
    Splitter->addWidget(frameReferences);
    frameReference = new TframeReference(this);
    frameReference->SetCanRefresh(true);
    Splitter->addWidget(frameReference);
    // Only the second pane gets a stretch factor, so widening the window gives the extra room to
    // the reference and the list keeps its width.
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({kListWidth, 560});
    connect(Splitter, &QSplitter::splitterMoved, this, Guarded([this](int, int) { SplitterMoved(); }));

    StatusBar = new TbvxStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);
    StatusBar->AddPanel(kListWidth);
    StatusBar->AddPanel(6)->setFrameShape(QFrame::NoFrame);
    StatusBar->AddPanel(300);
    // The hint shown here comes from metadata; plain text keeps Qt from taking angle brackets in
    // it for markup.
    StatusBar->Panel(0)->setTextFormat(Qt::PlainText);

    acOpenInNewWindow = new TbvxAction(this);
    acOpenInNewWindow->setObjectName(QStringLiteral("acOpenInNewWindow"));
    acOpenInNewWindow->setText(QStringLiteral("Открыть в отдельном окне"));
    acOpenInNewWindow->OnExecute = [this](TbvxAction *) { acOpenInNewWindowExecute(); };
    acOpenInNewWindow->OnUpdate = [this](TbvxAction *A) { acOpenInNewWindowUpdate(A); };
    pmReferences = new QMenu(this);
    pmReferences->setObjectName(QStringLiteral("pmReferences"));
    pmReferences->addAction(acOpenInNewWindow);

    // The third panel is refilled from this update handler instead of at each row change, so it
    // follows whatever the reference frame reports at that time.
    frameReference->acIdleEventer->OnUpdate = [this](TbvxAction *) {
        QString caption, hint;
        frameReference->GetSimpleInfo(caption, hint);
        StatusBar->Panel(2)->SetCaption(QStringLiteral(" ") + caption);
        StatusBar->Panel(2)->SetHint(hint);
    };
}

QString TfrmReferences::Title()
{
    if (TitleText().isEmpty())
        TitleText() = QStringLiteral("Справочники");
    return TitleText();
}

// Added to the base version, so a change of the base's number moves this one too: a base of 4
// gives 7.
int TfrmReferences::GetFormVersion() { return TswDataForm::GetFormVersion() + 3; }

void TfrmReferences::DoLocalize()
{
    TitleText().clear();
    setWindowTitle(Title());
    TswDataForm::DoLocalize();
    // Before the first show the list is not open and has no current row to take a caption from, so
    // the reference is left alone.
    if (FOpened)
        CurrentReferenceChanged();
}

// Opens both frames on showing. FOpened makes a repeated show event pass through without opening
// them again; hideEvent resets it, so a later show does the whole sequence anew.
void TfrmReferences::showEvent(QShowEvent *Event)
{
    TswDataForm::showEvent(Event);
    if (FOpened)
        return;
    FOpened = true;
    const int size = GlobalReadInteger(SectionName(), QStringLiteral("Splitter"), kListWidth);
    // The list gets at least its minimum and the reference at least 100 pixels. At a window width
    // of 760, a saved 300 gives 300 and 460, while a saved 700 gives 700 and 100 in place of 60,
    // and QSplitter scales the sizes to the room it has.
    Splitter->setSizes({qMax(size, kListWidth), qMax(width() - size, 100)});
    SplitterMoved();
    // Connected before the list opens, so a selection made during opening is noticed. The direct
    // call after Open covers an opening that reports none; if the reference is already shown it
    // returns at once.
    frameReferences->OnCurrentChanged = [this] { GuardedCall([this] { CurrentReferenceChanged(); }); };
    frameReferences->Open(this);
    CurrentReferenceChanged();
}

void TfrmReferences::hideEvent(QHideEvent *Event)
{
    if (FOpened) {
        // The position is stored under the same section and key that showEvent reads. GlobalConfig
        // may be null, in which case it is simply not saved.
        if (TGlobalConfig *config = GlobalConfig())
            config->WriteInteger(SectionName(), QStringLiteral("Splitter"), Splitter->sizes().value(0));
        frameReference->Close(this);
        frameReferences->Close(this);
        frameReferences->OnCurrentChanged = nullptr;
        FOpened = false;
    }
    TswDataForm::hideEvent(Event);
}

// Keeps the first status panel as wide as the list, with 2 pixels added: a list of 197 gives a
// panel of 199. An empty size list reads as 0.
void TfrmReferences::SplitterMoved() { StatusBar->Panel(0)->SetWidth(Splitter->sizes().value(0) + 2); }

void TfrmReferences::keyPressEvent(QKeyEvent *Event)
{
    // F5 in the list refreshes the reference too.
    if (Event->key() == Qt::Key_F5 && PlainKey(Event) && frameReferences->vstData->hasFocus()) {
        GuardedCall([this] {
            frameReferences->Refresh();
            frameReference->Refresh();
        });
        Event->accept();
        return;
    }
    TswDataForm::keyPressEvent(Event);
}

// Switches the right-hand frame to the list's current row. Nothing happens without a row or when
// its container is the one already shown, which absorbs the doubled notifications from selection
// and focus.
void TfrmReferences::CurrentReferenceChanged()
{
    TbuRecord row = frameReferences->CurrentRecord();
    TbuDataContainer *c = frameReferences->RowContainer(row);
    if (!c || c == frameReference->Container())
        return;
    BeginWait();
    // Ends the wait state on every way out, including an exception from opening the reference.
    struct TEnd
    {
        ~TEnd() { EndWait(); }
    } end;
    // The old reference is closed and released before the frame's container and section name
    // change, so that its shutdown still runs against the container it was opened with.
    frameReference->Close(this);
    frameReference->Done(this);
    const QString caption = frameReferences->RowValue(row, "caption").toString();
    const QString hint = frameReferences->RowValue(row, "hint").toString();
    setWindowTitle(Title() + QStringLiteral(": ") + caption);
    StatusBar->Panel(0)->SetCaption(QStringLiteral(" ") + hint);
    StatusBar->Panel(0)->SetHint(hint);
    SetupReferenceFrame(frameReference, frameReferences, row);
    frameReference->Init(this);
    frameReference->Open(this);
}

void TfrmReferences::acOpenInNewWindowUpdate(TbvxAction *A)
{
    A->setEnabled(frameReferences->RowContainer(frameReferences->CurrentRecord()) != nullptr);
}

namespace {

// Carries what the callback needs through a void pointer. Its members are bare pointers and own
// nothing.
struct TNewWindowData
{
    TframeReferences *List;
    TbuRecord Row;
    TbuDataContainer *Container;
};

} // namespace

void TfrmReferences::acOpenInNewWindowExecute()
{
    TbuRecord row = frameReferences->CurrentRecord();
    TbuDataContainer *c = frameReferences->RowContainer(row);
    if (!c)
        return;
    // Stores the embedded frame's present state before the new window is made, so a frame that
    // reads this section afterwards finds current settings.
    frameReference->GlobalSaveState(frameReference->SectionName());
    // Lives on this method's stack, so the pointer given to ShowFramer is good only until this
    // method returns.
    TNewWindowData data{frameReferences, row, c};
    // Captures nothing and gets its data through ExtraData. On compare it accepts a frame that
    // already holds this container; on pre-init it gives a new frame the same set-up as the
    // embedded one. Frames of another class are left untouched.
    auto callback = [](TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation, bool &Accept) {
        auto *d = static_cast<TNewWindowData *>(ExtraData);
        auto *frame = qobject_cast<TframeReference *>(Sender);
        if (!frame)
            return;
        if (Operation == fcboCompare)
            Accept = frame->Container() == d->Container;
        else if (Operation == fcboPreInit)
            SetupReferenceFrame(frame, d->List, d->Row);
    };
    ShowFramer(this, TswDataFrameClass::Of<TframeReference>(), dtStatus, doAppWindow, {}, callback, &data);
}

// ======================================================================== set-up and entry

void SetupReferenceFrame(TframeReference *AFrame, TframeReferences *AList, TbuRecord ARow)
{
    // Without a container the frame is left exactly as it was, so a caller must not count on its
    // flags having been reset.
    TbuDataContainer *c = AList->RowContainer(ARow);
    if (!c)
        return;
    // Only a frame that is the main frame of its window passes the browser's load and save options
    // to that window. The embedded frame fails this test unless the browser itself reports it as
    // its frame.
    if (TswDataForm *host = AFrame->Framer(); host && host->Frame() == AFrame)
        if (TswDataForm *browser = qobject_cast<TswDataForm *>(AList->window()))
            host->SetLoadSaveOptions(browser->LoadSaveOptions());
    AFrame->SetLoadOptions(AFrame->LoadOptions() & ~TStateOptions(soTools));
    // Cleared first because the next line appends to whatever RegName returns. Without this, a
    // frame moved from a reference "a" to "b" would build up both names instead of ending in "\b".
    AFrame->SetRegName(QString());
    AFrame->SetRegName(AFrame->RegName() + QStringLiteral("\\") + c->Name());
    AFrame->SetReadOnly(AList->RowValue(ARow, "readonly").toInt() != 0);
    AFrame->CanInsert = AList->RowValue(ARow, "can_insert").toInt() != 0;
    AFrame->CanEdit = AList->RowValue(ARow, "can_update").toInt() != 0;
    AFrame->CanDelete = AList->RowValue(ARow, "can_delete").toInt() != 0;
    // A reference with a writer is written through it, whatever the metadata says of direct writes.
    if (FindReferenceWriter(c)) {
        AFrame->SetReadOnly(false);
        AFrame->CanInsert = AFrame->CanEdit = AFrame->CanDelete = true;
    }
    AFrame->SetContainer(c);
    // A reference that fails to load still opens, with what its container holds.
    GuardedCall([c] { c->SQLCheckUp(true, false); });
}

QPointer<TfrmReferences> ShowReferences(QWidget *AOwner, const TOnContainerAllow &AFilter, TbuDatabase *ADatabase)
{
    // At most one browser is brought up: when one is found it is raised and returned as it is, and
    // AFilter and ADatabase have no effect on it. They count only for a newly created window.
    if (auto *open = qobject_cast<TfrmReferences *>(FindDataForm(TfrmReferences::staticMetaObject))) {
        if (open->isMinimized())
            open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto *form = new TfrmReferences(AOwner, doAppWindow, ADatabase, AFilter);
    form->show();
    return form;
}

