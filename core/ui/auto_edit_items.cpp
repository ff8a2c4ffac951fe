/*
 * Builds one editor row per field and keeps its geometry right when the row is resized. The base
 * constructor places a row panel under the visible rows, CreateControl fills it with an edit
 * control, and AfterCreateControl adds the caption, binds the wrapper and settles the heights.
 * From then on values pass through the wrapper, while a change in a combo goes out through the
 * process-field callback. The rows take their sizes from one shared set of metrics, so a rescale
 * has to come before the rows are built.
 */
#include "ui/auto_edit_items.h"

#include "containers/captions.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "ui/auto_edit.h"
#include "ui/button_edit_wrappers.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "ui/select_lines.h"

#include <QHash>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QTabWidget>
#include <QToolButton>

namespace {

TAutoEditMetrics gMetrics;

// A row of the editor: stretching children keep their right margin when the row widens.
class TAutoRowPanel : public QWidget
{
public:
    using QWidget::QWidget;
    // Guarded pointers, so a control deleted before its row is skipped on the next resize.
    QList<QPointer<QWidget>> Stretching;
    QList<QPointer<QWidget>> RightAnchored;
    // The width the children were laid out for; each child keeps its distance from the right
    // edge as it was then. Measured from the layout, not from the last resize: a row resized
    // while hidden gets one resize event at its first show, and a narrow pass in between must
    // not squeeze what comes back.
    int LaidOutWidth = -1;
    // Keeps the gap between right edges for a stretching child, but the gap from the child's left
    // edge for an anchored one.
    QHash<QWidget *, int> FromRight;
    void Track()
    {
        // The first call fixes the reference width and later calls keep it, so each child of the
        // row is measured against the same width.
        if (LaidOutWidth < 0)
            LaidOutWidth = width();
    }

protected:
    void resizeEvent(QResizeEvent *E) override
    {
        if (LaidOutWidth >= 0) {
            // Measured lazily at the first resize after Track, so a child may still be adjusted
            // after Stretch, as TAutoListEdit does. Children added after that point have no stored
            // distance.
            if (FromRight.isEmpty()) {
                for (QWidget *w : Stretching)
                    if (w)
                        FromRight.insert(w, LaidOutWidth - (w->x() + w->width()));
                for (QWidget *w : RightAnchored)
                    if (w)
                        FromRight.insert(w, LaidOutWidth - w->x());
            }
            const int W = E->size().width();
            // At 96 dpi a control at x 172 in a 403 wide row is 225 wide and ends at 397, a
            // distance of 6. Widening the row to 600 gives 600 - 172 - 6 = 422.
            for (QWidget *w : Stretching)
                if (w)
                    w->resize(qMax(10, W - w->x() - FromRight.value(w)), w->height());
            for (QWidget *w : RightAnchored)
                if (w)
                    w->move(W - FromRight.value(w), w->y());
        }
        QWidget::resizeEvent(E);
    }
};

int VisibleChildrenHeight(QWidget *P)
{
    int h = 0;
    // isHidden, unlike isVisible, stays false for children that merely wait for their window to be
    // shown, so rows can be stacked before the first show.
    for (QObject *o : P->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isHidden())
            h = qMax(h, w->geometry().bottom() + 1);
    return h;
}

} // namespace

const TAutoEditMetrics &AutoEditMetrics()
{
    return gMetrics;
}

void ScaleLayoutMetrics(int PixelsPerInch)
{
    // Scaling starts from the default values and not from gMetrics, so repeated calls do not
    // compound. The division truncates: at 120 dpi ControlLeft 172 becomes 215 and CheckHeight 17
    // becomes 21.
    const TAutoEditMetrics d;
    auto s = [PixelsPerInch](int v) { return v * PixelsPerInch / 96; };
    gMetrics = {s(d.LabelLeft), s(d.Spacing),    s(d.ControlLeft), s(d.RightMargin), s(d.ShortWidth),
                s(d.CheckHeight), s(d.ColorWidth), s(d.ColorHeight), s(d.BottomSpacing)};
}

// Builds an identifier from the ASCII letters and digits of the field name; a dropped character
// makes the next kept one upper case. Leading digits are dropped too, so "2nd_name" gives
// "NdName". If nothing survives, the bare prefix is the base name, and a null AOwner skips the
// search for duplicates.
QString MakeControlName(QObject *AOwner, const QString &APrefix, const QString &AFieldName)
{
    QString id;
    bool upper = true;
    for (QChar c : AFieldName) {
        const bool ok = id.isEmpty() ? c.isLetter() : c.isLetterOrNumber();
        if (!ok || c.unicode() > 127) {
            upper = true;
            continue;
        }
        id += upper ? c.toUpper() : c;
        upper = false;
    }
    const QString base = APrefix + id;
    QString name = base;
    for (int n = 1; AOwner && AOwner->findChild<QObject *>(name); ++n)
        name = base + QString::number(n);
    return name;
}

// ---------------------------------------------------------------- base item

TAutoEditItem::TAutoEditItem(QWidget *AOwner, QWidget *AParent, TbuField *AField)
    : FOwner(AOwner), FField(AField)
{
    // The top is taken from the rows as they stand now. The 25 pixel height below is provisional
    // until ArrangeControls runs, so finish one item before constructing the next or the two rows
    // may overlap.
    const int top = VisibleChildrenHeight(AParent);
    auto *row = new TAutoRowPanel(AParent);
    row->setObjectName(MakeControlName(AOwner, QStringLiteral("pnl"), AField->Name()));
    row->setGeometry(0, top, qMax(AParent->width(), 403), 25);
    FParent = row;
}

// W needs its final x and height beforehand: the width is computed from x and the height is kept.
// The casts hold because the constructor always makes FParent a TAutoRowPanel.
void TAutoEditItem::Stretch(QWidget *W)
{
    W->resize(qMax(10, FParent->width() - W->x() - gMetrics.RightMargin), W->height());
    static_cast<TAutoRowPanel *>(FParent)->Track();
    static_cast<TAutoRowPanel *>(FParent)->Stretching.append(W);
}

void TAutoEditItem::CreateCaptionLabel()
{
    FLabel = new QLabel(FParent);
    FLabel->setObjectName(MakeControlName(FOwner, QStringLiteral("lbl"), FField->Name()));
    FLabel->move(gMetrics.LabelLeft, 0);
    FLabel->setText(ResolveFieldCaption(FField, vkForm, true));
    // The natural one-line size is what ArrangeControls compares with the caption column to decide
    // on wrapping.
    FLabel->adjustSize();
}

// Needs FControl from CreateControl. The order matters: the wrapper is handed the caption label,
// and the arrangement uses the required label that the wrapper supplies. A check box gets no
// separate caption, so FLabel stays null for it.
void TAutoEditItem::AfterCreateControl()
{
    if (!qobject_cast<QCheckBox *>(FControl))
        CreateCaptionLabel();
    CreateWrapper();
    ArrangeControls();
}

void TAutoEditItem::CreateWrapper()
{
    // A subclass may have made its own wrapper already; it is kept, and only the shared required
    // and read-only setup below is applied.
    if (!FWrapper)
        FWrapper = FWrapperList->CreateWrapper(FField->Name(), FControl, FLabel, true);
    // A code the row is keyed by (no sequence gives it) is typed by the user: without it the row
    // cannot be told from the others.
    const TbuDataType type = FField->DataType();
    if (!FOptions.testFlag(eoReadOnly) && FField->HasOption(ffuPrimaryKey) && FField->SequenceName().isEmpty()
        && (type == ftuString || type == ftuChar || type == ftuWideString))
        FWrapper->SetIsRequired(true);
    FReqLbl = FWrapper->RequiredLabel();
    FWrapper->SetIsReadOnly(FOptions.testFlag(eoReadOnly));
}

// Centres caption and control on each other and sets the row height. With a control 22 high and a
// caption 16 high, D is 6 and the caption goes to y 4 + 3 = 7.
void TAutoEditItem::ArrangeControls()
{
    const TAutoEditMetrics &m = gMetrics;
    QLabel *L = FLabel ? FLabel : FReqLbl;
    FControl->move(FControl->x(), m.Spacing);
    int H = FControl->height();
    // The width left for the caption between LabelLeft and a 4 pixel gap before the control: 172 -
    // 4 - 12 = 156 at 96 dpi.
    const int A = m.ControlLeft - 4 - m.LabelLeft;
    int D = 0, offset = 0;
    if (L) {
        D = FControl->height() - L->height();
        offset = D / 2;
    }
    // The position is in row coordinates, so a required label living in another parent is left
    // where it is.
    if (FReqLbl && FReqLbl->parentWidget() == FParent)
        FReqLbl->move(FReqLbl->x(), m.Spacing + offset);
    if (FLabel) {
        FLabel->move(FLabel->x(), m.Spacing + offset);
        if (FLabel->width() > A) {
            FLabel->setWordWrap(true);
            FLabel->setFixedWidth(A);
            FLabel->setFixedHeight(FLabel->heightForWidth(A));
            // D still comes from the one-line height, which keeps the same padding around the
            // wrapped text. A caption wrapped to 32 gives H = 6 + 32 = 38, the control moves to 4
            // + (38 - 22) / 2 = 12, and the row becomes 38 + 4 + 4 = 46 high.
            H = qMax(H, D + FLabel->height());
            if (FControl->height() < H)
                FControl->move(FControl->x(), m.Spacing + (H - FControl->height()) / 2);
        }
    }
    FParent->resize(FParent->width(), H + m.Spacing + m.BottomSpacing);
}

void TAutoEditItem::LoadValue(TbuRecord ARecord)
{
    FWrapper->LoadValue(ARecord);
}

void TAutoEditItem::SaveValue(TbuRecord ARecord)
{
    FWrapper->SaveValue(ARecord);
}

bool TAutoEditItem::CanFocus() const
{
    return FControl && FControl->isEnabled() && FControl->focusPolicy() != Qt::NoFocus &&
           !FControl->isHidden();
}

void TAutoEditItem::SetFocus()
{
    if (!FControl)
        return;
    // Bring the tab page that holds the control to the front first.
    for (QWidget *w = FControl; w; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            if (tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
    FControl->setFocus();
}

// Tells the callback about a change. The data lives on the stack, so its pointer is good only
// during the call, and the item must survive the call because the options are written back
// afterwards. With an owner other than TfrmAutoEdit, Sender, Owner and Rec are null.
void TAutoEditItem::ControlChanged()
{
    if (!FOnProcessField)
        return;
    auto *form = qobject_cast<TfrmAutoEdit *>(FOwner);
    TProcessFieldData d;
    d.Event = pfeOnChangeControl;
    d.Sender = form;
    d.Owner = form ? form->ScrollBox : nullptr;
    d.Container = FWrapperList ? FWrapperList->Container() : nullptr;
    d.Rec = form ? form->_Record : nullptr;
    d.Field = FField;
    d.Options = FOptions;
    d.EI = this;
    FOnProcessField(&d, FCallBackUserData);
    FOptions = d.Options;
}

// ---------------------------------------------------------------- the family

void TAutoTextEdit::CreateControl()
{
    auto *e = new QLineEdit(FParent);
    e->setObjectName(MakeControlName(FOwner, QStringLiteral("ed"), FField->Name()));
    e->move(gMetrics.ControlLeft, 0);
    FControl = e;
    // A ftuChar field keeps the fixed short width; other types follow the width of the row.
    if (FField->DataType() == ftuChar)
        e->resize(gMetrics.ShortWidth, e->sizeHint().height());
    else {
        e->resize(100, e->sizeHint().height());
        Stretch(e);
    }
}

void TAutoMemoEdit::CreateControl()
{
    auto *m = new QPlainTextEdit(FParent);
    m->setObjectName(MakeControlName(FOwner, QStringLiteral("mem"), FField->Name()));
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setGeometry(gMetrics.ControlLeft, 0, 100, 89);
    FControl = m;
    Stretch(m);
}

void TAutoNumberEdit::CreateControl()
{
    auto *n = new QDoubleSpinBox(FParent);
    n->setObjectName(MakeControlName(FOwner, QStringLiteral("ed"), FField->Name()));
    n->setGeometry(gMetrics.ControlLeft, 0, gMetrics.ShortWidth, n->sizeHint().height());
    FControl = n;
}

void TAutoDateEdit::CreateControl()
{
    auto *d = new QDateTimeEdit(FParent);
    d->setObjectName(MakeControlName(FOwner, QStringLiteral("ed"), FField->Name()));
    d->setCalendarPopup(true);
    d->setGeometry(gMetrics.ControlLeft, 0, gMetrics.ShortWidth, d->sizeHint().height());
    FControl = d;
}

void TAutoComboEdit::CreateControl()
{
    auto *c = new QComboBox(FParent);
    c->setObjectName(MakeControlName(FOwner, QStringLiteral("cmb"), FField->Name()));
    c->setEditable(false);
    c->setMaxVisibleItems(24);
    c->setGeometry(gMetrics.ControlLeft, 0, 100, c->sizeHint().height());
    FControl = c;
    Stretch(c);
    // Connected before the wrapper exists, so filling the list may already report a change while
    // FWrapper is null. The connection ends with the combo, not with the item, so the item has to
    // outlive the combo's signals.
    QObject::connect(c, &QComboBox::currentIndexChanged, c, [this](int) { ControlChanged(); });
}

void TAutoComboEdit::CreateWrapper()
{
    if (!FWrapper)
        FWrapper = FWrapperList->CreateWrapperWithFilter(FField->Name(), static_cast<QComboBox *>(FControl), FLabel,
                                                         OnAcceptLookUpRecord);
    TAutoEditItem::CreateWrapper();
}

void TAutoComboEdit::LoadValue(TbuRecord ARecord)
{
    TAutoEditItem::LoadValue(ARecord);
    // Qt emits no currentIndexChanged when the loaded value leaves the index as it was, so the
    // change is reported here explicitly. A callback may therefore run more than once for one
    // load.
    ControlChanged();
}

void TAutoCheckEdit::CreateControl()
{
    auto *c = new QCheckBox(FParent);
    c->setObjectName(MakeControlName(FOwner, QStringLiteral("chk"), FField->Name()));
    // Starts at the caption column, since the row has no separate label.
    c->setGeometry(gMetrics.LabelLeft, 0, 100, gMetrics.CheckHeight);
    FControl = c;
    Stretch(c);
}

void TAutoColorEdit::CreateControl()
{
    auto *b = new TColorPickerButton(FParent);
    b->setObjectName(MakeControlName(FOwner, QStringLiteral("cpb"), FField->Name()));
    b->setGeometry(gMetrics.ControlLeft, 0, gMetrics.ColorWidth, gMetrics.ColorHeight);
    FControl = b;
}

void TAutoButtonedTextEdit::CreateControl()
{
    auto *e = new QLineEdit(FParent);
    e->setObjectName(MakeControlName(FOwner, QStringLiteral("ed"), FField->Name()));
    e->setGeometry(gMetrics.ControlLeft, 0, 100, e->sizeHint().height());
    FControl = e;
    Stretch(e);
}

void TAutoAddressEdit::CreateWrapper()
{
    if (!FWrapper)
        FWrapper = FWrapperList->CreateAddressWrapper(FField->Name(), FControl, FLabel, nullptr);
    TAutoEditItem::CreateWrapper();
}

void TAutoListEdit::CreateControl()
{
    TAutoTextEdit::CreateControl();
    auto *row = static_cast<TAutoRowPanel *>(FParent);
    const int side = FControl->height();
    // Makes room for a square button inside the width the edit had. With an edit 225 wide and 22
    // high at x 172, the edit shrinks to 225 - 22 - 6 = 197 and the button spans 375 to 397.
    FControl->resize(FControl->width() - side - gMetrics.RightMargin, FControl->height());
    auto *b = new QToolButton(FParent);
    b->setObjectName(MakeControlName(FOwner, QStringLiteral("btn"), FField->Name()));
    b->setToolTip(QStringLiteral("Редактировать"));
    b->setText(QStringLiteral("…"));
    b->setGeometry(FControl->geometry().right() + 1 + gMetrics.RightMargin, gMetrics.Spacing, side, side);
    // Stretch has already done this for most types, but a ftuChar edit is not stretched and would
    // leave the row untracked, with the button never moving.
    row->Track();
    row->RightAnchored.append(b);
    FButton = b;
    QObject::connect(b, &QToolButton::clicked, b, [this] {
        EditTextAsLines(FOwner, ResolveFieldCaption(FField, vkForm, true), static_cast<QLineEdit *>(FControl));
    });
}
