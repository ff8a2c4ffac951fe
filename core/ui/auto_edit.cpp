/*
 * Builds a modal editor for one record out of the container's field metadata and writes what was
 * typed back through the container. The entry routines at the end choose between a registered form
 * class and the generated form, and hand the latter its container, record and options. All of that
 * must be set before the first show, because the first show makes the rows, loads them from
 * _Record and sizes the window. OK travels through DoClose to SaveRecord, which moves the row
 * values into _Record, posts it and saves the extra pages as one unit of work. A cancelled edit is
 * dropped by the entry routine, once the form is gone.
 */
#include "ui/auto_edit.h"

#include <QTabBar>

#include "base/db_connection.h"
#include "containers/captions.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "base/xml_document.h"
#include "session/permissions.h"
#include "session/rules_source.h"
#include "ui/address_dialog.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_module.h"
#include "ui/data_wrappers.h"
#include "ui/field_marks.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Ties EndWait to the end of a block, so an exception out of PrepareEditor or SaveRecord cannot
// leave the wait state on.
struct TWaitScope
{
    TWaitScope() { BeginWait(); }
    ~TWaitScope() { EndWait(); }
};

// Both statements must carry the same savepoint name: SaveRecord sets it with the first and
// returns to it with the second.
const char kSavepoint[] = "savepoint bvx_auto_edit";
const char kRollbackSavepoint[] = "rollback to savepoint bvx_auto_edit";

// Passes a null node through, so FormNode and Attr can be chained without a check: the result is
// then Attr's default.
TbuXMLNode *FormNode(TbuXMLNode *ANode)
{
    return ANode ? ANode->FindElement("view:form", false) : nullptr;
}

// For a null node the default is read as Latin-1, while attribute text is UTF-8; plain ASCII
// defaults read the same either way.
QString Attr(TbuXMLNode *ANode, const char *AName, const char *ADefault = "")
{
    return ANode ? QString::fromUtf8(ANode->AttrByName(AName, ADefault)) : QString::fromLatin1(ADefault);
}

// The connection the container writes through, nil for one that writes no SQL.
TbuDBConnection *WritingConnection(TbuDataContainer *C, TSQLQueryOptions O)
{
    // A container without a database gives nil as well. SaveRecord then posts with no transaction
    // or savepoint around it.
    if (!C->IsSQLContainer() || O.testFlag(sqoNoSQLQuery) || O.testFlag(sqoInsertPending))
        return nullptr;
    return C->Database() ? C->Database()->DBConnection() : nullptr;
}

} // namespace

// Called at the end of PrepareEditor, when the rows exist and hold their values, so the hook can
// rely on Items() and _Record of the form it gets.
std::function<std::unique_ptr<IAutoEditPages>(TfrmAutoEdit *Form)> AutoEditPagesHook;

// Makes the empty frame alone: the container is not known yet, so the rows wait for Prepare.
TfrmAutoEdit::TfrmAutoEdit(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(QStringLiteral("frmAutoEdit"));
    ScaleLayoutMetrics(logicalDpiY() > 0 ? logicalDpiY() : 96);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("pnlClient"));
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PageControl = new QTabWidget(client);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsMain = new QWidget;
    tsMain->setObjectName(QStringLiteral("tsMain"));
    PageControl->addTab(tsMain, QStringLiteral("Основные"));
    auto *mainLayout = new QVBoxLayout(tsMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    ScrollArea = new QScrollArea(tsMain);
    ScrollArea->setObjectName(QStringLiteral("ScrollBox"));
    ScrollArea->setFrameShape(QFrame::NoFrame);
    // Keeps ScrollBox as wide as the viewport; its resize events are what eventFilter uses to
    // stretch the rows.
    ScrollArea->setWidgetResizable(true);
    ScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox = new QWidget;
    ScrollBox->setObjectName(QStringLiteral("ScrollBoxContent"));
    ScrollArea->setWidget(ScrollBox);
    mainLayout->addWidget(ScrollArea);
    // Kept off the tabs until a parameters editor takes it.
    tsEntityParams = new QWidget(this);
    tsEntityParams->setObjectName(QStringLiteral("tsEntityParams"));
    tsEntityParams->hide();
    column->addWidget(PageControl, 1);
    column->addWidget(pnlBottom);
    setCentralWidget(client);
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    resize(403, 200);
}

// The callback hears of each item while the items and the wrapper list are still alive. It gets
// local copies of the options and the pointer, so what it changes in them has no effect here.
TfrmAutoEdit::~TfrmAutoEdit()
{
    if (_OnProcessField)
        for (auto &item : FItems) {
            TEditOptions o = item->Options();
            TAutoEditItem *ei = item.get();
            DoProcessField(pfeBeforeDestroyItem, item->Field(), o, ei);
        }
    // Reset by hand to go ahead of the other members: in reverse declaration order FPages would be
    // destroyed before the wrappers.
    FWrappers.reset();
}

// Ignores case and gives nil for a field that got no row, such as one hidden by metadata or
// rights.
TAutoEditItem *TfrmAutoEdit::FindItemByFieldName(const QString &AName) const
{
    for (const auto &item : FItems)
        if (item->Field()->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

void TfrmAutoEdit::showEvent(QShowEvent *Event)
{
    // A spontaneous show comes from the window system, for instance on restoring a minimized
    // window, and needs neither new rows nor a new position.
    if (!Event->spontaneous())
        Prepare();
    TswDataFormDialog::showEvent(Event);
    // Placed by its client area, the frame could still reach past an edge of the screen.
    if (QScreen *s = screen(); s && !Event->spontaneous()) {
        // QRect::right() is left + width - 1, hence the + 1. On an area 1920 wide from 0, a frame
        // 400 wide at x = 1700 moves to min(1700, 1520) = 1520. A frame 2000 wide at x = 100 gives
        // min(100, -80) = -80, and the outer qMax brings it to 0: when it cannot fit, the left and
        // top edges stay on screen.
        const QRect area = s->availableGeometry(), frame = frameGeometry();
        const int x = qMax(area.left(), qMin(frame.x(), area.right() + 1 - frame.width()));
        const int y = qMax(area.top(), qMin(frame.y(), area.bottom() + 1 - frame.height()));
        if (x != frame.x() || y != frame.y())
            move(x, y);
    }
}

void TfrmAutoEdit::Prepare()
{
    if (!FNeedPrepare)
        return;
    // Cleared before the build, so a call that comes in while the rows are being made returns at
    // once instead of making them twice.
    FNeedPrepare = false;
    TWaitScope wait;
    PrepareEditor();
}

// The order matters: FIsNew and FWrappers are used by CreateItems, values are loaded once the rows
// exist, and the size is worked out after the pages are added, since they change it.
void TfrmAutoEdit::PrepareEditor()
{
    SetEditFormCaption(this, FContainer);
    if (FShowMode == asmView)
        setWindowTitle(QStringLiteral("Текущая запись"));
    FIsNew = FContainer->UserEditMode() == uemInsert;
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    const TAutoEditMetrics &m = AutoEditMetrics();
    auto *top = new QWidget(ScrollBox);
    top->setObjectName(QStringLiteral("pnlTopSpacer"));
    top->setGeometry(0, 0, ScrollBox->width(), m.Spacing / 2);
    CreateItems();
    // Finds the lower edge of the stacked rows; QRect::bottom() is top + height - 1, hence the + 1
    // below. With a spacing of 8, the top spacer ends at 4; one row 24 high placed there ends at
    // 28, and the bottom spacer makes the minimum height 32. The test is isHidden, not isVisible,
    // because Prepare may run before the form is shown, when no child counts as visible.
    int h = 0;
    for (QObject *o : ScrollBox->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isHidden())
            h = qMax(h, w->geometry().bottom() + 1);
    auto *bottom = new QWidget(ScrollBox);
    bottom->setObjectName(QStringLiteral("pnlBottomSpacer"));
    bottom->setGeometry(0, h, ScrollBox->width(), m.Spacing / 2);
    ScrollBox->setMinimumHeight(h + m.Spacing / 2);
    // Rows follow the width of the scroll box.
    ScrollBox->installEventFilter(this);
    if (_Record)
        for (auto &item : FItems)
            item->LoadValue(_Record);
    // Focus goes to the first row that can be edited. When viewing, CreateItems has given the rows
    // eoReadOnly, so none is picked.
    for (auto &item : FItems)
        if (!item->Options().testFlag(eoReadOnly) && item->CanFocus()) {
            item->SetFocus();
            break;
        }
    if (AutoEditPagesHook && FContainer)
        FPages = AutoEditPagesHook(this);
    ApplySizeConstraints();
    if (DM && DM->DebugEnabled() && FRecordType != artTemp && _Record)
        SetSimpleInfo(FContainer, _Record);
    if (FShowMode == asmView)
        SetDialogButtons(TswDlgButtons(dbCancel), QString(), QString(), QString());
}

// The rows lie in ScrollBox without a layout, so their width is set here; the height stays as each
// row chose it. The event is passed on, not consumed.
bool TfrmAutoEdit::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == ScrollBox && Event->type() == QEvent::Resize)
        for (QObject *o : ScrollBox->children())
            if (auto *w = qobject_cast<QWidget *>(o))
                w->resize(ScrollBox->width(), w->height());
    return TswDataFormDialog::eventFilter(Watched, Event);
}

// Options and item go both ways: the callback sees the current ones in the data block, and what it
// leaves there is copied back to the caller's variables. Without a callback both stay as they
// were.
void TfrmAutoEdit::DoProcessField(TProcessFieldEvnt AEvent, TbuField *AField, TEditOptions &AOptions,
                                  TAutoEditItem *&AItem)
{
    if (!_OnProcessField)
        return;
    TProcessFieldData d;
    d.Event = AEvent;
    d.Sender = this;
    d.Owner = ScrollBox;
    d.Container = FContainer;
    // At destruction the record may already be gone (posted or cancelled), so the callback gets
    // none.
    d.Rec = AEvent == pfeBeforeDestroyItem ? nullptr : _Record;
    d.Field = AField;
    d.Options = AOptions;
    d.EI = AItem;
    _OnProcessField(&d, _CallBackUserData);
    AOptions = d.Options;
    AItem = d.EI;
}

// Takes the fields in container order. Metadata and rights first decide whether a field is shown
// and whether it is read-only; then the item class is chosen, by subtype before data type.
void TfrmAutoEdit::CreateItems()
{
    TbuFieldList *fields = FContainer->Fields();
    const bool rights = FindRulesDatabase() != nullptr;
    for (int i = 0; i < fields->Count(); ++i) {
        TbuField *f = fields->At(i);
        if (f->IsIgnored())
            continue;
        TEditOptions options;
        if (FShowMode == asmView)
            options |= eoReadOnly;
        QString visible;
        if (TbuXMLNode *form = FormNode(f->DOMNode())) {
            visible = Attr(form, "visible");
            // The attribute has three outcomes: "0" hides the field, "1" shows it even with
            // ffuNotVisible, and anything else, or no attribute, leaves it to that option. Rights
            // are still asked after a "1".
            if (visible == u"0")
                continue;
            if (TextToBoolean(Attr(form, "readonly", "0")))
                options |= eoReadOnly;
            // With editafterinsert="0" the value can be typed while the record is being inserted
            // and is read-only in later edits.
            if (!FIsNew && !TextToBoolean(Attr(form, "editafterinsert", "1")))
                options |= eoReadOnly;
        }
        if (f->HasOption(ffuNotVisible) && visible != u"1")
            continue;
        // Without a session there are no rights to ask: the default (allowed) holds.
        if (rights && !TbvxPermissions::Allow(FContainer, avView, f->Name(), true))
            continue;
        if (rights && !TbvxPermissions::Allow(FContainer, avEdit, f->Name(), true))
            options |= eoReadOnly;
        TAutoEditItem *ei = nullptr;
        std::unique_ptr<TAutoEditItem> owned;
        const QString sub = f->SubType().toLower();
        // The argument is a null pointer used for its type alone and is not dereferenced. The new
        // item is owned by owned, and ei is the plain pointer passed to the callbacks.
        auto make = [&](auto *tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            owned = std::make_unique<T>(this, ScrollBox, f);
            ei = owned.get();
        };
        // Viewing does not consult the callback; a subtype without a class of its own here is
        // shown as text, whatever the data type.
        if (FShowMode == asmView) {
            if (sub == u"memo")
                make((TAutoMemoEdit *)nullptr);
            else if (sub == u"color")
                make((TAutoColorEdit *)nullptr);
            else if (sub == u"address")
                make((TAutoAddressEdit *)nullptr);
            else
                make((TAutoTextEdit *)nullptr);
        } else {
            DoProcessField(pfeBeforeCreateItem, f, options, ei);
            if (options.testFlag(eoSkip))
                continue;
            if (!ei) {
                if (f->FieldKind() == fkLookup) {
                    if (f->SubType() == u"reference")
                        make((TAutoReferenceEdit *)nullptr);
                    else {
                        make((TAutoComboEdit *)nullptr);
                        // The cast holds because make has just put a TAutoComboEdit into ei.
                        static_cast<TAutoComboEdit *>(ei)->OnAcceptLookUpRecord = OnAcceptLookUpRecord;
                    }
                } else if (sub == u"list")
                    make((TAutoListEdit *)nullptr);
                else if (sub == u"color")
                    make((TAutoColorEdit *)nullptr);
                else if (sub == u"memo")
                    make((TAutoMemoEdit *)nullptr);
                else if (sub == u"address")
                    make((TAutoAddressEdit *)nullptr);
            }
            if (!ei) {
                // Reached when the subtype settled nothing. A data type not listed leaves ei null,
                // and the field gets no row unless the callback supplies an item at
                // pfeBeforeCreateControl.
                switch (f->DataType()) {
                case ftuString:
                case ftuChar:
                case ftuWideString:
                case ftuTime: make((TAutoTextEdit *)nullptr); break;
                case ftuDate:
                case ftuDateTime: make((TAutoDateEdit *)nullptr); break;
                case ftuBoolean: make((TAutoCheckEdit *)nullptr); break;
                case ftuCurrency:
                case ftuInteger:
                case ftuFloat:
                case ftuInt64: make((TAutoNumberEdit *)nullptr); break;
                default: break;
                }
            }
        }
        if (FShowMode == asmEdit) {
            // Remembered to notice a swap. A different pointer from the callback is taken over and
            // our item is deleted; a null one drops the row.
            TAutoEditItem *before = ei;
            DoProcessField(pfeBeforeCreateControl, f, options, ei);
            if (ei != before)
                owned.reset(ei); // the callback's own item replaces ours
        }
        if (ei) {
            // The wrapper list, options and callback are handed over before CreateControl, so the
            // item has them while it builds its control.
            ei->SetWrapperList(FWrappers.get());
            ei->SetOptions(options);
            ei->SetOnProcessField(_OnProcessField);
            ei->SetCallBackUserData(_CallBackUserData);
            ei->CreateControl();
            ei->AfterCreateControl();
            ei->RowPanel()->show();
            // Ownership moves into FItems, but the object stays where it is, so ei is still valid
            // for the callback below.
            FItems.push_back(std::move(owned));
        }
        // Also sent for a field that ended up without an item; ei is null then.
        if (FShowMode == asmEdit)
            DoProcessField(pfeAfterCreateControl, f, options, ei);
    }
}

void TfrmAutoEdit::ApplySizeConstraints()
{
    const TAutoEditMetrics &m = AutoEditMetrics();
    int W = m.ControlLeft + m.ShortWidth + m.RightMargin;
    // The window's own layout says what lies around the rows (tab bar, page frame, margins,
    // button strip): asked once with the scroll area holding all rows, then let go again.
    ScrollArea->setMinimumSize(W, ScrollBox->minimumHeight() + 2 * ScrollArea->frameWidth());
    // Makes the layout take in the new minimum of the scroll area now; otherwise the hints read
    // next could still describe the old one.
    if (QLayout *L = layout())
        L->activate();
    const QSize All = minimumSizeHint().expandedTo(sizeHint());
    ScrollArea->setMinimumSize(0, 0);
    int H = All.height();
    W = qMax(W, All.width());
    if (QScreen *s = screen()) {
        // The title bar and borders come on top; before the window is framed its margins read
        // zero, and the style's title bar stands in for them.
        int frameH = frameGeometry().height() - height(), frameW = frameGeometry().width() - width();
        if (frameH <= 0) {
            const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
            // For example, a title bar of 30 and a border of 4 give frameH = 38 and frameW of at
            // least 8.
            frameH = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 2 * border;
            frameW = qMax(frameW, 2 * border);
        }
        // Rows that need more than the screen has are scrolled: 1400 wanted on 1040 available with
        // a frame of 38 gives H = 1002.
        H = qMin(H, s->availableGeometry().height() - frameH);
        W = qMin(W, s->availableGeometry().width() - frameW);
    }
    setMinimumSize(W, H);
    // The pages of parameters and history grow with the window.
    if (FPages && FPages->HasPages()) {
        // Lifts the height limit, so the window can be stretched. It opens at least 560 wide and
        // 360 high: W = 480 and H = 250 become 560 by 360, while the minimum size stays at W and
        // H.
        setMaximumHeight(QWIDGETSIZE_MAX);
        const int pagesH = qMax(H, 360);
        resize(qMax(width(), qMax(W, 560)), pagesH);
        return;
    }
    // Minimum and maximum height are now both H, so the user can change the width alone.
    setMaximumHeight(H);
    resize(qMax(width(), W), H);
}

// Saves when the base class lets the form close, the result is OK and the form is editing; in the
// other cases closing goes on untouched.
void TfrmAutoEdit::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    if (Action == caNone || ModalResult() != mrOk || FShowMode == asmView)
        return;
    // GuardedCall shows the error and swallows it, so the inner catch notes the failure first and
    // rethrows for the message. The wait scope lies inside the try, so the wait has ended by the
    // time the message appears.
    bool failed = false;
    GuardedCall([&] {
        try {
            TWaitScope wait;
            SaveRecord();
        } catch (...) {
            failed = true;
            throw;
        }
    });
    if (failed) {
        // The message was shown; the dialog stays open with what was typed.
        SetModalResultRaw(mrNone);
        Action = caNone;
    }
}

// Raises on failure, with the database work undone and a pending edit in the container again, so
// DoClose can keep the dialog open and OK can be pressed once more.
void TfrmAutoEdit::SaveRecord()
{
    if (FContainer->UserEditMode() == uemNone || !_Record)
        throw Exception(QStringLiteral("Запись не редактируется"));
    // Read-only rows are not written back, so their fields keep what the record holds. The values
    // go in before FPages->Check, which may raise while nothing has been posted.
    for (auto &item : FItems)
        if (!item->Options().testFlag(eoReadOnly))
            item->SaveValue(_Record);
    if (FPages)
        FPages->Check();

    // Read before UserPost, since the post ends the user edit and the recovery below needs to know
    // what kind it was and which row it came from.
    const TUserEditMode mode = FContainer->UserEditMode();
    TbuRecord orig = FContainer->UserOrigRecord();
    TbuDBConnection *conn = WritingConnection(FContainer, _SQLOptions);
    const bool nested = conn && (conn->InTransaction() || conn->InWriteTransaction());
    const bool commit = _SQLOptions.testFlag(sqoCommit);
    // What the user typed and the source row as it was: the pending edit is made again from
    // them when the save fails after the container took the record.
    TbuRecord typed = FContainer->CreateRecord(rimNone);
    FContainer->CopyRecordFrom(typed, _Record, true);
    TbuRecord origWas = nullptr;
    // An insert has no source row, so origWas stays nil and only the typed values are kept.
    if (mode == uemEdit && orig) {
        origWas = FContainer->CreateRecord(rimNone);
        FContainer->CopyRecordFrom(origWas, orig, true);
    }
    // Frees both copies on every way out, including the rethrow. It holds references and runs at
    // the end of the function, after the catch block has used the copies.
    struct TFree
    {
        TbuDataContainer *C;
        TbuRecord &A, &B;
        ~TFree()
        {
            if (A)
                C->DestroyRecord(A);
            if (B)
                C->DestroyRecord(B);
        }
    } freeCopies{FContainer, typed, origWas};

    if (conn) {
        // Inside the caller's transaction a savepoint marks where our work starts, so a failure
        // takes back this save and not what the caller did before.
        if (nested)
            conn->Execute(QString::fromLatin1(kSavepoint), {}, static_cast<TbuBindVariables *>(nullptr));
        else
            conn->StartTransaction();
    }
    // Stays nil when UserPost itself throws; a value in the catch block means the failure came
    // later, from the pages or the commit.
    TbuRecord posted = nullptr;
    try {
        // sqoCommit is taken out of the options passed to the post, so the pages are saved in the
        // same transaction; the commit comes after them.
        posted = FContainer->UserPost(_SQLOptions & ~TSQLQueryOptions(sqoCommit));
        if (FPages && posted)
            FPages->Save(posted);
        if (conn) {
            // The savepoint is left to the caller's transaction end (the post may have ended it).
            if (!nested && commit)
                conn->Commit();
        }
    } catch (...) {
        if (conn) {
            try {
                if (nested)
                    conn->Execute(QString::fromLatin1(kRollbackSavepoint), {}, static_cast<TbuBindVariables *>(nullptr));
                else if (conn->InTransaction() || conn->InWriteTransaction())
                    conn->Rollback();
            } catch (const std::exception &) {
                // The first error is the one the user must see.
            }
        }
        // The container took the record before the failure: undo that and edit again.
        if (posted || FContainer->UserEditMode() == uemNone) {
            // When neither condition held, the user edit is still pending and _Record is left as
            // it is. For an insert, the row the container took is deleted if it still belongs to
            // one, and a fresh insert is started.
            if (mode == uemInsert) {
                if (posted && RecordOwner(posted))
                    FContainer->DeleteRecord(posted);
                _Record = FContainer->UserInsert();
            } else {
                // For an edit, the source row gets its former values back before UserEdit starts
                // from it again; otherwise the failed values would count as the original ones.
                if (orig && origWas) {
                    FContainer->CopyRecordFrom(orig, origWas, true);
                    FContainer->UpdateRecord(orig);
                }
                _Record = FContainer->UserEdit(orig);
            }
            // UserInsert and UserEdit gave a new pending record, so the typed values are put into
            // it; the next OK saves from there.
            FContainer->CopyRecordFrom(_Record, typed, mode == uemEdit);
        }
        throw;
    }
    // Reached on success alone. The pending record is used up by the post, so _Record now points
    // to the row the container holds.
    FPosted = posted;
    _Record = posted;
}

QString TfrmAutoEdit::GetFormCaption()
{
    return windowTitle();
}

// ---------------------------------------------------------------- entry routines

const QMetaObject *FindRecordEditorClass(TbuDataContainer *AContainer)
{
    TbuXMLNode *node = AContainer ? AContainer->DOMNode() : nullptr;
    if (!node)
        return nullptr;
    QString name;
    if (TbuXMLNode *ref = node->FindElement("view:reference-form", false))
        name = Attr(ref, "formclass");
    // Also the way out when view:reference-form exists but names no class.
    if (name.isEmpty())
        name = Attr(FormNode(node), "formclass");
    if (name.isEmpty())
        return nullptr;
    const QMetaObject *meta = TbvxClassRegistry::FindClass(name);
    // A name in the metadata that is not registered is an error and does not fall back to the
    // generated editor.
    if (!meta)
        throw EClassNotFound(name);
    return meta;
}

namespace {

// Same order of lookup as FindRecordEditorClass but without its null checks, so it may be called
// only after that one has returned a class.
QString RecordEditorClassName(TbuDataContainer *AContainer)
{
    TbuXMLNode *node = AContainer->DOMNode();
    QString name;
    if (TbuXMLNode *ref = node->FindElement("view:reference-form", false))
        name = Attr(ref, "formclass");
    if (name.isEmpty())
        name = Attr(FormNode(node), "formclass");
    return name;
}

int ShowNamedForm(QWidget *AOwner, TbuDataContainer *AContainer)
{
    std::unique_ptr<TBaseForm> form = TbvxClassRegistry::CreateAs<TBaseForm>(RecordEditorClassName(AContainer), AOwner);
    return form->ShowModal();
}

// The container must already be in user insert or edit, as the form works on its UserNewRecord.
// The members are filled before ShowModal, whose first show builds the rows from them.
bool ShowGenerated(QWidget *AOwner, TbuDataContainer *AContainer, TSQLQueryOptions SQLOptions,
                   const TOnRecordAccept &OnAccept, TProcessFieldCallback OnProcessField, void *UserData)
{
    // Kept outside the block, so the form and its items are destroyed, with their callbacks,
    // before the caller can cancel the user edit.
    int result = mrCancel;
    {
        TfrmAutoEdit form(AOwner);
        form.Set_Container(AContainer);
        form._Record = AContainer->UserNewRecord();
        form._SQLOptions = SQLOptions;
        form.OnAcceptLookUpRecord = OnAccept;
        form._OnProcessField = OnProcessField;
        form._CallBackUserData = UserData;
        result = form.ShowModal();
    }
    return result == mrOk;
}

} // namespace

bool ShowRecordEditor(QWidget *AOwner, TbuDataContainer *AContainer, TSQLQueryOptions SQLOptions,
                      const TOnRecordAccept &OnAcceptLookUpRecord)
{
    bool ok;
    // SQLOptions and the accept callback are passed to the generated editor alone; a named form
    // gets just its owner.
    if (FindRecordEditorClass(AContainer))
        ok = ShowNamedForm(AOwner, AContainer) == mrOk;
    else
        ok = ShowGenerated(AOwner, AContainer, SQLOptions, OnAcceptLookUpRecord, nullptr, nullptr);
    if (!ok)
        AContainer->UserCancel();
    return ok;
}

bool EditContainerRecord(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord &ARecord,
                         TSQLQueryOptions SQLOptions, const TOnRecordAccept &OnAcceptLookUpRecord)
{
    // Remembers whether this began as an edit: nil here means a new record, and ARecord then keeps
    // the one UserInsert gave.
    TbuRecord source = ARecord;
    if (!ARecord)
        ARecord = AContainer->UserInsert();
    else
        AContainer->UserEdit(ARecord);
    const bool ok = ShowRecordEditor(AOwner, AContainer, SQLOptions, OnAcceptLookUpRecord);
    // An edit posts into the source row; the edit copy is gone.
    if (ok && source)
        ARecord = source;
    return ok;
}

// Uses the generated editor even if the metadata names a form class, since the field callback
// works on its rows. The caller starts the user insert or edit beforehand.
bool ShowAutoEdit(QWidget *AOwner, TbuDataContainer *AContainer, TProcessFieldCallback OnProcessField,
                  void *UserData, TSQLQueryOptions SQLOptions)
{
    const bool ok = ShowGenerated(AOwner, AContainer, SQLOptions, {}, OnProcessField, UserData);
    if (!ok)
        AContainer->UserCancel();
    return ok;
}

// Needs no user edit in the container: the given record is shown directly, and asmView makes
// DoClose return before SaveRecord, so there is nothing to cancel afterwards.
void ShowRecordReadOnly(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord,
                        TAutoRecordType ARecordType, const QString &APrimaryKey)
{
    TfrmAutoEdit form(AOwner);
    form.Set_Container(AContainer);
    form._Record = ARecord;
    form.SetShowMode(asmView);
    form.SetRecordType(ARecordType);
    form.SetPrimaryKey(APrimaryKey);
    form.ShowModal();
}

void InstallRecordEditorHooks()
{
    // The hook carries the options as a plain int, turned back into flags here; it has no place
    // for an accept callback, so the default empty one applies.
    ShowRecordEditorHook = [](QWidget *AOwner, TbuDataContainer *AContainer, int AOptions) {
        return ShowRecordEditor(AOwner, AContainer, TSQLQueryOptions::fromInt(AOptions));
    };
}
