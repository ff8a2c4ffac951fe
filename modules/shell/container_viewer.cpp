/*
 * Browses a container database in two linked lists: the left one shows the dictionary, whose rows
 * carry a pointer to a container, and the right one shows the records of the container on the
 * current row. DoInit binds the dictionary, DoLoadData hooks the left list's handlers and opens
 * it, and ShowRecords rebinds the right list when the chosen container differs from FShown. A
 * timer keeps the status bar in step with both lists. ShowViewDatabase opens the window and
 * carries over the container and record of the grid that had the focus.
 */
#include "shell/container_viewer.h"

#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/record_sets.h"
#include "ui/colors.h"
#include "ui/data_form.h"
#include "ui/data_module.h"
#include "ui/grid_frames.h"
#include "ui/status_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

namespace {

TbuDatabase *GViewDatabase = nullptr;

// Reads the container pointer out of a dictionary row: it is kept in the first primary key field.
// The cast does not check the type, so Dict has to be the dictionary and not some other container
// with a key.
TbuDataContainer *RowContainer(TbuDataContainer *Dict, TbuRecord R)
{
    if (!Dict || !R || Dict->PKFields().Count() == 0)
        return nullptr;
    return static_cast<TbuDataContainer *>(TphPointerBase::RawPointer(Dict->PKFields()[0]->GetPValue(R)));
}

TbuRecord DictRow(TbuDataContainer *Dict, const TbuDataContainer *C)
{
    if (!Dict || !C)
        return nullptr;
    TbuRecordSet *rs = Dict->Records();
    for (int i = 0; i < rs->Count(); ++i)
        if (RowContainer(Dict, rs->At(i)) == C)
            return rs->At(i);
    return nullptr;
}

// The inner lists are plain views: every verb but viewing is off.
class TViewerListFrame : public TswDataFrameWrapper
{
public:
    using TswDataFrameWrapper::TswDataFrameWrapper;
    bool Allow(TAllowVerb Verb) override { return Verb == avView; }
};

} // namespace

void SetViewDatabase(TbuDatabase *ADatabase) { GViewDatabase = ADatabase; }

TframeViewDataBase::TframeViewDataBase(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameViewDataBase"));
    resize(900, 520);
    SetImageIndex(207);
    auto *L = new QHBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter1"));
    Splitter->setChildrenCollapsible(false);
    L->addWidget(Splitter);
    fraContainers = new TViewerListFrame(this);
    fraContainers->setObjectName(QStringLiteral("fraContainers"));
    fraContainers->setMinimumWidth(240);
    fraRecords = new TViewerListFrame(this);
    fraRecords->setObjectName(QStringLiteral("fraRecords"));
    Splitter->addWidget(fraContainers);
    Splitter->addWidget(fraRecords);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({240, 660});
}

TframeViewDataBase::~TframeViewDataBase() = default;

TbuDatabase *TframeViewDataBase::Database() const
{
    if (GViewDatabase)
        return GViewDatabase;
    return DM ? DM->Database() : nullptr;
}

QString TframeViewDataBase::GetCaption() { return QStringLiteral("Datasets"); }

bool TframeViewDataBase::ShowsCount(const TbuDataContainer *AContainer)
{
    // A container flagged as loaded shows its count even when that is 0, while an empty one
    // without the flag shows no count.
    return AContainer && (AContainer->State().testFlag(csuExternalLoaded) || AContainer->Records()->Count() > 0);
}

TColor TframeViewDataBase::CountColor(const TbuDataContainer *AContainer)
{
    // The order decides: a local container is never red or blue, and one that is both loaded and
    // due for a refresh is red, not blue. AContainer must not be null.
    if (!AContainer->IsSQLContainer())
        return TColor(32896); // olive: a local container
    if (AContainer->State().testFlag(csuNeedRefresh))
        return clRed;
    if (AContainer->State().testFlag(csuExternalLoaded))
        return clBlue;
    return clWindowText;
}

void TframeViewDataBase::DoInit()
{
    TbuDatabase *db = Database();
    TbuDataContainer *dict = db ? db->DictConts() : nullptr;
    // Without the debugging dictionary the list stays empty: a local container with its columns.
    if (dict)
        fraContainers->SetContainer(dict);
    fraContainers->Init(this);
    fraRecords->Init(this);
    TswDataFrame::DoInit();
}

void TframeViewDataBase::DoLoadData()
{
    TswDataFrame::DoLoadData();
    fraContainers->OnLoadData = [this](TswDataFrame *) {
        fraContainers->tbData->hide();
        TVirtualStringTree *tree = fraContainers->vstData;
        tree->SetStringOptions(tree->StringOptions() | toShowStaticText);
        auto oldGetText = tree->OnGetText;
        tree->OnGetText = [this, oldGetText](PVirtualNode N, TColumnIndex Col, TVSTTextType TT, QString &S) {
            // Static text is the second text of a cell, here the record count beside the name.
            // Other text kinds go to the handler that was there before, so the normal cell text is
            // unchanged.
            if (TT != ttStatic) {
                if (oldGetText)
                    oldGetText(N, Col, TT, S);
                return;
            }
            TswVSTWrapper *w = fraContainers->Wrapper();
            TbuField *f = w ? w->GetDataField(Col) : nullptr;
            if (!f || f->Name().compare(QLatin1String("name"), Qt::CaseInsensitive) != 0)
                return;
            const TbuDataContainer *c = RowContainer(fraContainers->Container(), w->GetNodeRecord(N));
            if (ShowsCount(c))
                S = QString::number(c->Records()->Count());
        };
        auto oldPaint = tree->OnPaintText;
        tree->OnPaintText = [this, oldPaint](QPainter &P, PVirtualNode N, TColumnIndex Col, TVSTTextType TT) {
            if (oldPaint)
                oldPaint(P, N, Col, TT);
            if (TT != ttStatic)
                return;
            TswVSTWrapper *w = fraContainers->Wrapper();
            if (const TbuDataContainer *c = w ? RowContainer(fraContainers->Container(), w->GetNodeRecord(N)) : nullptr)
                P.setPen(ColorToQColor(CountColor(c)));
        };
        auto oldFocus = tree->OnFocusChanged;
        tree->OnFocusChanged = [this, oldFocus](PVirtualNode N, TColumnIndex Col) {
            if (oldFocus)
                oldFocus(N, Col);
            // A focus change that leaves the container the same, such as a move to another column,
            // must not reload the right list.
            if (Container() != FShown)
                ShowRecords();
        };
    };
    fraContainers->Open(this);
    // The first column takes the free width.
    TVTHeader &header = fraContainers->vstData->Header();
    header.SetAutoSizeIndex(0);
    header.SetOptions(header.Options() | hoAutoResize);
    // The focus handler reloads just on a change of container, so the first fill is asked for here
    // and not left to it.
    ShowRecords();

    auto oldDbl = fraRecords->vstData->OnDblClick;
    fraRecords->vstData->OnDblClick = [this, oldDbl] {
        TbuDataContainer *dict = fraContainers->Container();
        // The right list shows the dictionary itself when no left row gives a container, or when
        // the current row points to the dictionary. A double click there jumps to the container of
        // the current record; in other lists it does what it did before.
        if (fraRecords->Container() == dict && dict && fraRecords->CurrentRecord()) {
            SetContainer(RowContainer(dict, fraRecords->CurrentRecord()));
            return;
        }
        if (oldDbl)
            oldDbl();
    };
    if (!FStatusTimer) {
        FStatusTimer = new QTimer(this);
        FStatusTimer->setInterval(250);
        connect(FStatusTimer, &QTimer::timeout, this, [this] { UpdateStatus(); });
        FStatusTimer->start();
    }
    UpdateStatus();
}

void TframeViewDataBase::DoDone()
{
    // The timer stops first, so that no tick asks the lists for their status once they are done.
    if (FStatusTimer)
        FStatusTimer->stop();
    fraRecords->Done(this);
    fraContainers->Done(this);
    TswDataFrame::DoDone();
}

TbuDataContainer *TframeViewDataBase::Container() const
{
    TbuDataContainer *dict = fraContainers ? fraContainers->Container() : nullptr;
    // Before the left list is loaded, or with no usable current row, the result is the dictionary.
    if (fraContainers && fraContainers->DataLoaded() && dict)
        if (TbuDataContainer *c = RowContainer(dict, const_cast<TswDataFrameWrapper *>(fraContainers)->CurrentRecord()))
            return c;
    return dict;
}

void TframeViewDataBase::SetContainer(TbuDataContainer *AContainer)
{
    if (!fraContainers->DataLoaded())
        return;
    if (TbuRecord r = DictRow(fraContainers->Container(), AContainer)) {
        fraContainers->SetCurrentRecord(r);
        // Moving the row may already have run ShowRecords through the focus handler; the test
        // avoids a second load and still covers a move that signalled nothing.
        if (Container() != FShown)
            ShowRecords();
    }
}

TbuRecord TframeViewDataBase::Record() const
{
    auto *f = const_cast<TswDataFrameWrapper *>(fraRecords);
    return f->DataLoaded() && f->Container() ? f->CurrentRecord() : nullptr;
}

void TframeViewDataBase::SetRecord(TbuRecord ARecord)
{
    if (fraRecords->DataLoaded() && fraRecords->Container())
        fraRecords->SetCurrentRecord(ARecord);
}

void TframeViewDataBase::ShowRecords()
{
    TVirtualStringTree *tree = fraRecords->vstData;
    tree->setUpdatesEnabled(false);
    struct TResume
    {
        QWidget *W;
        ~TResume() { W->setUpdatesEnabled(true); }
    } resume{tree};
    fraRecords->Close(this);
    fraRecords->Done(this);
    TbuDataContainer *c = Container();
    // Noted before the list is reopened: the focus handler and SetContainer compare against it.
    FShown = c;
    fraRecords->SetContainer(c);
    fraRecords->Init(this);
    // The wrapper is set up between Init and Open. The layout name is the container's RefName, or
    // its Name if that is empty, or "grid" without a container.
    if (TswVSTWrapper *w = fraRecords->Wrapper()) {
        // Column layouts are remembered per table.
        w->SetRegPrefix(!c ? QStringLiteral("grid") : !c->RefName().isEmpty() ? c->RefName() : c->Name());
        w->SetShowAllFields(true);
    }
    fraRecords->Open(this);
}

void TframeViewDataBase::UpdateStatus()
{
    TbvxStatusBar *bar = StatusBar();
    if (!bar || !fraRecords->DataLoaded())
        return;
    // A bar without panels gets one of width 240 and one of 400; later ticks find two and add
    // nothing.
    while (bar->PanelCount() < 2)
        bar->AddPanel(bar->PanelCount() == 0 ? 240 : 400);
    bar->Panel(0)->SetWidth(Splitter->sizes().value(0) + 2);
    QString caption, hint;
    fraContainers->GetSimpleInfo(caption, hint);
    bar->Panel(0)->SetCaption(caption);
    bar->Panel(0)->SetHint(hint);
    fraRecords->GetSimpleInfo(caption, hint);
    bar->Panel(1)->SetCaption(caption);
    bar->Panel(1)->SetHint(hint);
}

QPointer<TswDataForm> ShowViewDatabase(QWidget *AOwner)
{
    // Focus and modal window are read before the viewer opens, because opening it can change both.
    TbuDataContainer *container = nullptr;
    TbuRecord record = nullptr;
    QWidget *active = QApplication::focusWidget();
    if (qobject_cast<TVirtualStringTree *>(active))
        for (QWidget *p = active->parentWidget(); p; p = p->parentWidget())
            if (auto *frame = qobject_cast<TswDataFrame *>(p)) {
                if (frame->Records()) {
                    container = frame->Records()->Container();
                    record = frame->CurrentRecord();
                }
                // The nearest frame decides, even when it has no records; outer frames are not
                // asked.
                break;
            }
    QWidget *modal = QApplication::activeModalWidget();
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeViewDataBase>());
    if (!form)
        return form;
    if (modal && modal->window() != form->window()) {
        // Over a modal window: a window of the modal one's, so that it is not blocked by it,
        // without being owned (and freed) by it.
        form->winId();
        // windowHandle() is null until the native window exists, which the winId() call above
        // brings about.
        if (QWindow *w = form->windowHandle())
            w->setTransientParent(modal->window()->windowHandle());
    }
    auto *viewer = qobject_cast<TframeViewDataBase *>(form->Frame());
    if (viewer && container) {
        // Container first: it fills the right list, in which the record is then made current.
        viewer->SetContainer(container);
        viewer->SetRecord(record);
        if (viewer->fraRecords->vstData->isEnabled())
            viewer->fraRecords->vstData->setFocus();
    }
    return form;
}
