/*
 * Draws and edits a report template's dialog pages. A canvas shows one page as a mock window in
 * millimetres, and a designer widget puts the page list, palette and property fields around it.
 * Both hold a reference to the caller's page list, so edits land there at once and the list has to
 * outlive them. The canvas owns the current page and control indices; its SelectionChanged signal
 * makes the designer refill the fields, while field edits travel back through the Apply methods.
 * m_filling keeps these two directions from feeding each other. After pages are added or removed,
 * FillPages and then SetCurrentPage bring rows, canvas and fields back in step.
 */
#include "reportui/report_dialog_designer.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCaption = 6; // mm of the window's caption on the canvas

// Rounds to the nearest half millimetre: 13.3 doubles to 26.6, rounds to 27 and comes back as
// 13.5.
double Snap(double V) { return std::round(V * 2) / 2; }

// One row per control kind: the palette button's object name and caption, the stem that AddControl
// numbers to make a name, and the starting size in mm.
struct TKind
{
    TrControlKind Kind;
    const char *Action, *Caption, *Stem;
    double W, H;
};

const TKind kKinds[] = {
    {TrControlKind::Label, "acAddLabel", "Надпись", "Label", 30, 5},
    {TrControlKind::Edit, "acAddEdit", "Поле ввода", "Edit", 40, 6},
    {TrControlKind::ListBox, "acAddListBox", "Список", "ListBox", 50, 25},
    {TrControlKind::ComboBox, "acAddComboBox", "Выпадающий список", "ComboBox", 50, 6},
    {TrControlKind::CheckListBox, "acAddCheckListBox", "Список с флажками", "CheckListBox", 50, 25},
    {TrControlKind::Button, "acAddButton", "Кнопка", "Button", 25, 7},
    {TrControlKind::Image, "acAddImage", "Рисунок", "Image", 20, 20},
};

const TKind &KindOf(TrControlKind K)
{
    for (const TKind &k : kKinds)
        if (k.Kind == K)
            return k;
    // A kind without a row in the table is treated as the first one, Label, so the reference
    // returned is good for whatever is passed.
    return kKinds[0];
}

} // namespace

// ---- canvas ----

TrDialogCanvas::TrDialogCanvas(QList<TrDialogPage> &Pages, QWidget *Parent) : QWidget(Parent), m_pages(Pages)
{
    setObjectName(QStringLiteral("dialogCanvas"));
    // No page is chosen yet, so this gives the 200 x 150 placeholder size.
    resize(sizeHint());
}

// The horizontal resolution serves both axes, so a millimetre has the same length across and down.
// At 96 dpi it is 96 / 25.4, about 3.78 pixels.
double TrDialogCanvas::DotsPerMm() const { return logicalDpiX() / 25.4; }

// Looks the page up afresh on each call and gives null for an index outside the list. The pointer
// goes straight into the list, so don't keep it across adding or removing pages.
TrDialogPage *TrDialogCanvas::Current() const
{
    return m_page >= 0 && m_page < m_pages.size() ? &m_pages[m_page] : nullptr;
}

QSize TrDialogCanvas::sizeHint() const
{
    const double k = DotsPerMm();
    const TrDialogPage *p = Current();
    // Leaves 5 mm of margin on every side and room for the caption. At 96 dpi a 100 x 60 mm page
    // needs 110 x 76 mm, which is 415 x 287 pixels.
    return p ? QSize(int((p->Width + 10) * k), int((p->Height + kCaption + 10) * k)) : QSize(200, 150);
}

void TrDialogCanvas::SetPage(int Page)
{
    m_page = Page;
    // The control index belongs to the page just left, so it is dropped before anyone hears of the
    // change.
    m_control = -1;
    resize(sizeHint());
    update();
    // Sent even when the page index is the same as before: after the list is rebuilt, the same
    // index may stand for another page, and the designer refills its fields on this signal.
    emit SelectionChanged();
}

void TrDialogCanvas::Select(int Control)
{
    // Choosing the control already chosen sends no signal. The index is not checked against the
    // page here; callers pass a valid one or -1 for none.
    if (Control == m_control)
        return;
    m_control = Control;
    update();
    emit SelectionChanged();
}

QPointF TrDialogCanvas::ControlPos(int Control) const
{
    const TrDialogPage *p = Current();
    if (!p || Control < 0 || Control >= p->Controls.size())
        return QPointF(-1, -1);
    const double k = DotsPerMm();
    const QRectF r = p->Controls[Control].Rect;
    // Same offsets as in painting and hit testing: the 5 mm margin, plus the caption's 6 mm
    // vertically. A control at (10, 20) mm lies at (15, 31) mm on the canvas. The three places
    // have to change together.
    return QPointF((5 + r.x()) * k, (5 + kCaption + r.y()) * k);
}

void TrDialogCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const TrDialogPage *page = Current();
    if (!page)
        return;
    const double k = DotsPerMm();
    // The window's frame takes in the caption, so the page's own height stays wholly available to
    // controls below it.
    const QRectF win(5 * k, 5 * k, page->Width * k, (page->Height + kCaption) * k);
    p.fillRect(win, QColor(0xef, 0xef, 0xef));
    const QRectF cap(win.left(), win.top(), win.width(), kCaption * k);
    p.fillRect(cap, QColor(0x3b, 0x6e, 0xa8));
    p.setPen(Qt::white);
    p.drawText(cap.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, page->Caption.isEmpty() ? page->Name : page->Caption);
    p.setPen(QColor(0x60, 0x60, 0x60));
    p.drawRect(win);
    // Control coordinates count from below the caption, not from the window's corner.
    const QPointF origin(win.left(), win.top() + kCaption * k);
    // List order is stacking order: later controls are painted over earlier ones, and
    // mousePressEvent searches backwards to match.
    for (int i = 0; i < page->Controls.size(); ++i) {
        const TrControl &c = page->Controls[i];
        const QRectF r(origin.x() + c.Rect.x() * k, origin.y() + c.Rect.y() * k, c.Rect.width() * k, c.Rect.height() * k);
        p.setPen(QColor(0x80, 0x80, 0x80));
        switch (c.Kind) {
        case TrControlKind::Label:
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, c.Text.isEmpty() ? c.Name : c.Text);
            break;
        case TrControlKind::Button:
            p.setBrush(QColor(0xdd, 0xdd, 0xdd));
            p.drawRoundedRect(r, 3, 3);
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignCenter, c.Text.isEmpty() ? c.Name : c.Text);
            break;
        case TrControlKind::Image:
            p.setBrush(Qt::white);
            p.drawRect(r);
            p.drawLine(r.topLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomLeft());
            break;
        default: {
            p.setBrush(Qt::white);
            p.drawRect(r);
            p.setPen(Qt::black);
            // An edit shows its text, a combo box its text or else its first item, and the list
            // kinds their items. value(0) gives an empty string when there are no items.
            QStringList lines = c.Kind == TrControlKind::Edit ? QStringList{c.Text}
                                : c.Kind == TrControlKind::ComboBox ? QStringList{c.Text.isEmpty() ? c.Items.value(0) : c.Text}
                                                                    : c.Items;
            // With nothing to show, the control's name stands in, so that it can still be told
            // apart on the canvas.
            if (lines.join(QString()).isEmpty())
                lines = {c.Name};
            const double lh = p.fontMetrics().height();
            // Draws just the lines that fit whole, with one pixel of slack. A 25 mm list at 96 dpi
            // is about 94.5 pixels high, so with 16-pixel lines five fit (80 <= 95.5) and a sixth
            // (96) does not.
            for (int l = 0; l < lines.size() && (l + 1) * lh <= r.height() + 1; ++l)
                p.drawText(r.adjusted(c.Kind == TrControlKind::CheckListBox ? lh + 4 : 3, l * lh, -3, 0),
                           Qt::AlignLeft | Qt::AlignTop, lines[l]);
            // The same limit as for the text, so each line drawn gets its box. With 16-pixel lines
            // the box spans 3 to 15 pixels from the left and the text starts at 20.
            if (c.Kind == TrControlKind::CheckListBox)
                for (int l = 0; l < lines.size() && (l + 1) * lh <= r.height() + 1; ++l)
                    p.drawRect(QRectF(r.left() + 3, r.top() + l * lh + 2, lh - 4, lh - 4));
            // The arrow sits in a square as wide as the control is high, at its right end.
            if (c.Kind == TrControlKind::ComboBox)
                p.drawText(QRectF(r.right() - r.height(), r.top(), r.height(), r.height()), Qt::AlignCenter, QStringLiteral("▾"));
            break;
        }
        }
        // The kinds above leave a brush set; without this reset the selection frame would be
        // filled and cover the control it marks.
        p.setBrush(Qt::NoBrush);
        if (i == m_control) {
            p.setPen(QPen(QColor(0x10, 0x60, 0xd0), 2));
            p.drawRect(r.adjusted(-1, -1, 1, 1));
        }
    }
}

void TrDialogCanvas::mousePressEvent(QMouseEvent *E)
{
    const TrDialogPage *page = Current();
    if (!page)
        return;
    // Turns pixels into page millimetres by taking off the margin and the caption, the reverse of
    // ControlPos.
    const QPointF mm = E->position() / DotsPerMm() - QPointF(5, 5 + kCaption);
    // Goes from last to first so that, where controls overlap, the one painted on top is hit.
    for (int i = int(page->Controls.size()) - 1; i >= 0; --i)
        if (page->Controls[i].Rect.contains(mm)) {
            Select(i);
            // In read-only mode a control can still be chosen to see its properties, but not
            // dragged.
            m_dragging = !ReadOnly;
            m_pressMm = mm;
            // The move is reckoned from this starting place, not from the last step: small steps
            // of 0.2 mm would each be rounded away by Snap, whereas their sum counts.
            m_startRect = page->Controls[i].Rect;
            return;
        }
    // A press outside the controls clears the selection.
    Select(-1);
}

void TrDialogCanvas::mouseMoveEvent(QMouseEvent *E)
{
    TrDialogPage *page = Current();
    // The indices are checked again because the page or selection may have changed since the
    // press.
    if (!m_dragging || !page || m_control < 0 || m_control >= page->Controls.size())
        return;
    const QPointF d = E->position() / DotsPerMm() - QPointF(5, 5 + kCaption) - m_pressMm;
    QRectF r = m_startRect;
    // Snaps first, then keeps the control on the page. Pressed at x = 12 and moved to 15.3, a
    // control that began at 10 goes to 13.3, snapped to 13.5. A 30 mm control on a 100 mm page
    // stops at 70. The inner max keeps the upper bound from going below 0, which std::clamp does
    // not allow; a control wider than the page stays at 0.
    r.moveTo(std::clamp(Snap(r.x() + d.x()), 0.0, std::max(0.0, page->Width - r.width())),
             std::clamp(Snap(r.y() + d.y()), 0.0, std::max(0.0, page->Height - r.height())));
    // Mouse moves within the same half millimetre change nothing, so they cause neither a repaint
    // nor a Moved signal.
    if (r != page->Controls[m_control].Rect) {
        page->Controls[m_control].Rect = r;
        update();
        emit Moved();
    }
}

void TrDialogCanvas::mouseReleaseEvent(QMouseEvent *E)
{
    // Takes in the last pointer position while m_dragging is still set; with the flag cleared
    // first, the call would do nothing.
    mouseMoveEvent(E);
    m_dragging = false;
}

// ---- the dialog pages' editor ----

TrDialogDesigner::TrDialogDesigner(QList<TrDialogPage> &Pages, bool ReadOnly, QWidget *Parent)
    : QWidget(Parent), m_pages(Pages), m_readOnly(ReadOnly)
{
    setObjectName(QStringLiteral("frDialogs"));
    auto *split = new QSplitter(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_palette = new QToolBar(this);
    m_palette->setObjectName(QStringLiteral("tbControls"));
    m_palette->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The kind is captured by value, so each button adds its own kind. Captions hold Cyrillic
    // text, hence fromUtf8.
    for (const TKind &k : kKinds)
        m_palette->addAction(QString::fromUtf8(k.Caption), this, [this, kind = k.Kind] { AddControl(kind); })
            ->setObjectName(QLatin1String(k.Action));
    m_palette->addSeparator();
    m_palette->addAction(QStringLiteral("Удалить элемент"), this, [this] { DeleteControl(); })
        ->setObjectName(QStringLiteral("acDeleteControl"));
    outer->addWidget(m_palette);
    outer->addWidget(split, 1);

    auto *left = new QWidget(split);
    auto *lv = new QVBoxLayout(left);
    m_list = new QListWidget(left);
    m_list->setObjectName(QStringLiteral("lstDialogPages"));
    m_list->setMaximumHeight(90);
    lv->addWidget(m_list);
    m_addPage = new QPushButton(QStringLiteral("Добавить страницу"), left);
    m_addPage->setObjectName(QStringLiteral("btnAddDialogPage"));
    m_removePage = new QPushButton(QStringLiteral("Удалить страницу"), left);
    m_removePage->setObjectName(QStringLiteral("btnRemoveDialogPage"));
    lv->addWidget(m_addPage);
    lv->addWidget(m_removePage);
    auto *pageBox = new QGroupBox(QStringLiteral("Страница"), left);
    auto *pf = new QFormLayout(pageBox);
    m_pageName = new QLineEdit;
    m_pageName->setObjectName(QStringLiteral("edDialogName"));
    m_pageCaption = new QLineEdit;
    m_pageCaption->setObjectName(QStringLiteral("edDialogCaption"));
    // Makes a millimetre field from 0 to max. One decimal shows the half-millimetre places that
    // dragging gives.
    auto spin = [](const char *name, double max) {
        auto *s = new QDoubleSpinBox;
        s->setObjectName(QLatin1String(name));
        s->setRange(0, max);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        s->setSuffix(QStringLiteral(" мм"));
        return s;
    };
    m_pageW = spin("edDialogWidth", 400);
    m_pageH = spin("edDialogHeight", 300);
    pf->addRow(QStringLiteral("Имя"), m_pageName);
    pf->addRow(QStringLiteral("Заголовок"), m_pageCaption);
    pf->addRow(QStringLiteral("Ширина"), m_pageW);
    pf->addRow(QStringLiteral("Высота"), m_pageH);
    lv->addWidget(pageBox);

    auto *props = new QGroupBox(QStringLiteral("Элемент"), left);
    lv->addWidget(props);
    lv->addStretch(1);
    auto *scroll = new QScrollArea(split);
    m_canvas = new TrDialogCanvas(m_pages);
    m_canvas->ReadOnly = ReadOnly;
    // The scroll area takes ownership of the canvas and by default leaves its size alone, which is
    // why SetPage and ApplyPage resize the canvas themselves.
    scroll->setWidget(m_canvas);

    auto *cf = new QFormLayout(props);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("edControlName"));
    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("edControlText"));
    m_items = new QPlainTextEdit;
    m_items->setObjectName(QStringLiteral("memControlItems"));
    m_items->setMaximumHeight(60);
    m_result = new QComboBox;
    m_result->setObjectName(QStringLiteral("cbControlResult"));
    // The order matters: the entry's index is what is stored in the control's Result, 0 for none,
    // 1 for OK and 2 for cancel.
    m_result->addItems({QStringLiteral("Нет (сценарий)"), QStringLiteral("OK"), QStringLiteral("Отмена")});
    m_x = spin("edControlLeft", 400);
    m_y = spin("edControlTop", 300);
    m_w = spin("edControlWidth", 400);
    m_h = spin("edControlHeight", 300);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("lblDialogError"));
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    m_error->setWordWrap(true);
    cf->addRow(QStringLiteral("Имя"), m_name);
    cf->addRow(QStringLiteral("Текст"), m_text);
    cf->addRow(QStringLiteral("Элементы списка"), m_items);
    cf->addRow(QStringLiteral("Результат кнопки"), m_result);
    cf->addRow(QStringLiteral("Слева"), m_x);
    cf->addRow(QStringLiteral("Сверху"), m_y);
    cf->addRow(QStringLiteral("Ширина"), m_w);
    cf->addRow(QStringLiteral("Высота"), m_h);
    cf->addRow(m_error);
    split->setStretchFactor(1, 1);
    left->setMaximumWidth(280);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int Row) {
        // Rebuilding the list also moves its current row; only a row change from outside such
        // filling switches the canvas.
        if (!m_filling)
            m_canvas->SetPage(Row);
    });
    connect(m_addPage, &QPushButton::clicked, this, [this] { AddPage(); });
    connect(m_removePage, &QPushButton::clicked, this, [this] { RemovePage(); });
    // SetPage reports through this signal as well, so the page's fields are refilled here along
    // with the control's.
    connect(m_canvas, &TrDialogCanvas::SelectionChanged, this, [this] {
        ShowPage();
        ShowControl();
    });
    // The canvas has already written the new place into the page; what is left is to show it in
    // the fields and pass the change on.
    connect(m_canvas, &TrDialogCanvas::Moved, this, [this] {
        ShowControl();
        emit Changed();
    });
    connect(m_pageName, &QLineEdit::textEdited, this, &TrDialogDesigner::ApplyPage);
    connect(m_pageCaption, &QLineEdit::textEdited, this, &TrDialogDesigner::ApplyPage);
    connect(m_pageW, &QDoubleSpinBox::valueChanged, this, &TrDialogDesigner::ApplyPage);
    connect(m_pageH, &QDoubleSpinBox::valueChanged, this, &TrDialogDesigner::ApplyPage);
    // A name is taken when editing ends, not at each key, since a half-typed one could be refused
    // and put back under the user's hands.
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        if (!m_filling && !m_readOnly)
            RenameControl(m_name->text().trimmed());
    });
    connect(m_text, &QLineEdit::textEdited, this, &TrDialogDesigner::ApplyControl);
    connect(m_items, &QPlainTextEdit::textChanged, this, &TrDialogDesigner::ApplyControl);
    connect(m_result, &QComboBox::currentIndexChanged, this, &TrDialogDesigner::ApplyControl);
    for (QDoubleSpinBox *s : {m_x, m_y, m_w, m_h})
        connect(s, &QDoubleSpinBox::valueChanged, this, &TrDialogDesigner::ApplyControl);
    // Runs after the connections are made, so that this first SetPage fills the fields, or
    // disables them when there are no pages.
    FillPages();
    SetCurrentPage(m_pages.isEmpty() ? -1 : 0);
}

// The canvas holds the one record of the current page; the list's row just follows it.
int TrDialogDesigner::CurrentPage() const { return m_canvas->Page(); }

void TrDialogDesigner::SetCurrentPage(int Page)
{
    // The row is set silently and the canvas told directly, so the page is shown exactly once,
    // even if the row was already the right one.
    m_filling = true;
    m_list->setCurrentRow(Page);
    m_filling = false;
    m_canvas->SetPage(Page);
}

QString TrDialogDesigner::LastError() const { return m_error->text(); }

// Rebuilds the rows in page order, so a row number is a page index. It leaves choosing a row to
// SetCurrentPage, which callers run next.
void TrDialogDesigner::FillPages()
{
    m_filling = true;
    m_list->clear();
    for (const TrDialogPage &p : m_pages)
        m_list->addItem(p.Caption.isEmpty() ? p.Name : p.Name + QStringLiteral(" - ") + p.Caption);
    m_filling = false;
}

void TrDialogDesigner::ShowPage()
{
    const int pi = CurrentPage();
    const bool on = pi >= 0 && pi < m_pages.size();
    // setValue on the size boxes emits valueChanged. Unguarded, setting the width would run
    // ApplyPage and write the previous page's height into this one.
    m_filling = true;
    m_addPage->setEnabled(!m_readOnly);
    m_removePage->setEnabled(on && !m_readOnly);
    m_palette->setEnabled(on && !m_readOnly);
    for (QWidget *w : std::initializer_list<QWidget *>{m_pageName, m_pageCaption, m_pageW, m_pageH})
        w->setEnabled(on && !m_readOnly);
    if (on) {
        const TrDialogPage &p = m_pages[pi];
        m_pageName->setText(p.Name);
        m_pageCaption->setText(p.Caption);
        m_pageW->setValue(p.Width);
        m_pageH->setValue(p.Height);
    } else {
        m_pageName->clear();
        m_pageCaption->clear();
    }
    m_filling = false;
}

void TrDialogDesigner::ShowControl()
{
    const int pi = CurrentPage(), ci = m_canvas->Selected();
    // Null when no page or control is chosen; the fields are then disabled, and the name, text,
    // items and result emptied.
    const TrControl *c = pi >= 0 && pi < m_pages.size() && ci >= 0 && ci < m_pages[pi].Controls.size() ? &m_pages[pi].Controls[ci] : nullptr;
    // Same guard as in ShowPage. Going from a control at (0, 0) to one at (10, 20), setting m_x
    // alone would otherwise store (10, 0) in the new control before m_y is filled.
    m_filling = true;
    for (QWidget *w : std::initializer_list<QWidget *>{m_name, m_text, m_x, m_y, m_w, m_h})
        w->setEnabled(c && !m_readOnly);
    const bool list = c && (c->Kind == TrControlKind::ListBox || c->Kind == TrControlKind::ComboBox || c->Kind == TrControlKind::CheckListBox);
    m_items->setEnabled(list && !m_readOnly);
    m_result->setEnabled(c && c->Kind == TrControlKind::Button && !m_readOnly);
    m_name->setText(c ? c->Name : QString());
    m_text->setText(c ? c->Text : QString());
    m_items->setPlainText(c ? c->Items.join(QLatin1Char('\n')) : QString());
    // The box has three entries, so a stored value outside 0 to 2 is shown as the nearest of them.
    m_result->setCurrentIndex(c ? std::clamp(c->Result, 0, 2) : 0);
    if (c) {
        m_x->setValue(c->Rect.x());
        m_y->setValue(c->Rect.y());
        m_w->setValue(c->Rect.width());
        m_h->setValue(c->Rect.height());
    }
    m_filling = false;
}

// Writes all the page fields back whichever of them was edited. A refused name does not hold up
// the rest: caption and size are still stored, and the page keeps its old name.
void TrDialogDesigner::ApplyPage()
{
    const int pi = CurrentPage();
    if (m_filling || m_readOnly || pi < 0 || pi >= m_pages.size())
        return;
    TrDialogPage &p = m_pages[pi];
    const QString name = m_pageName->text().trimmed();
    // The script finds a page by its name: an empty one, or one another page has, is not taken.
    const bool taken = std::any_of(m_pages.begin(), m_pages.end(),
                                   [&](const TrDialogPage &x) { return &x != &p && x.Name.compare(name, Qt::CaseInsensitive) == 0; });
    m_error->setText(taken ? QStringLiteral("Страница с именем \"%1\" уже есть").arg(name) : QString());
    if (!name.isEmpty() && !taken)
        p.Name = name;
    p.Caption = m_pageCaption->text();
    p.Width = m_pageW->value();
    p.Height = m_pageH->value();
    m_filling = true;
    // Only this row's text is replaced; a full FillPages would lose the current row while the user
    // types.
    m_list->item(pi)->setText(p.Caption.isEmpty() ? p.Name : p.Name + QStringLiteral(" - ") + p.Caption);
    m_filling = false;
    m_canvas->resize(m_canvas->sizeHint());
    m_canvas->update();
    emit Changed();
}

// Writes the control's fields back, all but the name, which has to pass the checks in
// RenameControl.
void TrDialogDesigner::ApplyControl()
{
    const int pi = CurrentPage(), ci = m_canvas->Selected();
    if (m_filling || m_readOnly || pi < 0 || pi >= m_pages.size() || ci < 0 || ci >= m_pages[pi].Controls.size())
        return;
    TrControl &c = m_pages[pi].Controls[ci];
    c.Text = m_text->text();
    // Items and Result are stored just for the kinds that use them; other kinds keep what they
    // hold.
    if (c.Kind == TrControlKind::ListBox || c.Kind == TrControlKind::ComboBox || c.Kind == TrControlKind::CheckListBox)
        c.Items = m_items->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (c.Kind == TrControlKind::Button)
        c.Result = m_result->currentIndex();
    c.Rect = QRectF(m_x->value(), m_y->value(), m_w->value(), m_h->value());
    m_canvas->update();
    emit Changed();
}

// Searches all pages, not just the current one, ignoring case. Except is matched by address, so it
// must point at the control inside the list, not at a copy; null leaves nothing out.
bool TrDialogDesigner::NameTaken(const QString &Name, const TrControl *Except) const
{
    for (const TrDialogPage &p : m_pages)
        for (const TrControl &c : p.Controls)
            if (&c != Except && c.Name.compare(Name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

bool TrDialogDesigner::RenameControl(const QString &Name)
{
    const int pi = CurrentPage(), ci = m_canvas->Selected();
    if (m_readOnly || pi < 0 || pi >= m_pages.size() || ci < 0 || ci >= m_pages[pi].Controls.size())
        return false;
    TrControl &c = m_pages[pi].Controls[ci];
    // Leaving the field without a change ends here, with no Changed signal and the error label as
    // it was.
    if (Name == c.Name)
        return true;
    // The script reaches a control by its name, so it must be a name and one of a kind.
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QString error;
    // An empty name fails the pattern too, as it asks for at least one letter or underscore:
    // "Edit_1" passes, "1Edit" does not.
    if (!ident.match(Name).hasMatch())
        error = QStringLiteral("Имя \"%1\" не годится: латинские буквы, цифры и \"_\", не с цифры").arg(Name);
    else if (NameTaken(Name, &c))
        error = QStringLiteral("Элемент с именем \"%1\" уже есть").arg(Name);
    m_error->setText(error);
    if (!error.isEmpty()) {
        // Puts the old name back in the field so that it agrees with the control; the reason stays
        // in the label.
        m_filling = true;
        m_name->setText(c.Name);
        m_filling = false;
        return false;
    }
    c.Name = Name;
    m_canvas->update();
    emit Changed();
    return true;
}

bool TrDialogDesigner::AddPage()
{
    if (m_readOnly)
        return false;
    TrDialogPage p;
    // Takes the first free number: with DialogPage1 and DialogPage3 present, the new page is
    // DialogPage2.
    for (int n = 1;; ++n) {
        p.Name = QStringLiteral("DialogPage%1").arg(n);
        if (std::none_of(m_pages.begin(), m_pages.end(), [&p](const TrDialogPage &x) { return x.Name == p.Name; }))
            break;
    }
    p.Caption = QStringLiteral("Параметры отчёта");
    m_pages.append(p);
    FillPages();
    SetCurrentPage(int(m_pages.size()) - 1);
    emit Changed();
    return true;
}

bool TrDialogDesigner::RemovePage()
{
    const int pi = CurrentPage();
    if (m_readOnly || pi < 0 || pi >= m_pages.size())
        return false;
    // The canvas lets go of the page before it is removed, so its index never stands for a
    // neighbour that has moved up. pi was read beforehand because CurrentPage gives -1 from here
    // on.
    m_canvas->SetPage(-1);
    m_pages.removeAt(pi);
    FillPages();
    // The page that moves into the gap is chosen, or the new last one: removing index 2 of three
    // pages chooses index 1, removing index 0 chooses 0 again.
    SetCurrentPage(m_pages.isEmpty() ? -1 : std::min(pi, int(m_pages.size()) - 1));
    emit Changed();
    return true;
}

bool TrDialogDesigner::AddControl(TrControlKind Kind)
{
    const int pi = CurrentPage();
    if (m_readOnly || pi < 0 || pi >= m_pages.size())
        return false;
    const TKind &k = KindOf(Kind);
    TrControl c;
    c.Kind = Kind;
    // Counts up from 1 until no page has a control of that name, so "Edit1" on another page makes
    // this one "Edit2".
    for (int n = 1;; ++n) {
        c.Name = QLatin1String(k.Stem) + QString::number(n);
        if (!NameTaken(c.Name, nullptr))
            break;
    }
    TrDialogPage &p = m_pages[pi];
    // The starting size is cut to the page: a 50 mm list box on a 40 mm page begins 40 mm wide.
    c.Rect = QRectF(0, 0, std::min(k.W, p.Width), std::min(k.H, p.Height));
    if (Kind == TrControlKind::Label || Kind == TrControlKind::Button)
        c.Text = c.Name;
    p.Controls.append(c);
    // Select ignores an index it already holds; going through -1 makes sure the fields are
    // refilled for the new control.
    m_canvas->Select(-1);
    m_canvas->Select(int(p.Controls.size()) - 1);
    m_canvas->update();
    emit Changed();
    return true;
}

bool TrDialogDesigner::DeleteControl()
{
    const int pi = CurrentPage(), ci = m_canvas->Selected();
    if (m_readOnly || pi < 0 || pi >= m_pages.size() || ci < 0 || ci >= m_pages[pi].Controls.size())
        return false;
    // The selection is cleared first, while ci keeps the index. Otherwise the same index would
    // come to mean the next control, with the fields still showing the deleted one.
    m_canvas->Select(-1);
    m_pages[pi].Controls.removeAt(ci);
    m_canvas->update();
    emit Changed();
    return true;
}
