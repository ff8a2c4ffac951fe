/*
 * Shows the fields of a container as a two-column tree and edits the values of one record in
 * place. RefreshFields builds the rows, and each tree item stores the index of its entry in FRows,
 * so items and entries must be cleared and rebuilt together. At most one editor is open, held by
 * FLink. Moving to another row ends the edit, which writes the text to the record, and posts a
 * request to open the editor on the new row. Keys of both the tree and the editor pass through
 * eventFilter, and outside callers drive the frame through Perform.
 */
#include "shell/property_grid.h"

#include "base/global_config.h"
#include "base/xml_document.h"
#include "ground/codepage.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "ui/application.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data under this role is an index into FRows, good only until the next rebuild.
constexpr int kRowRole = Qt::UserRole + 1;

// Draws the box with the widget's own style, so it matches the other check boxes. A new pixmap has
// undefined content, hence the transparent fill first.
QIcon CheckBoxIcon(QWidget *W, bool Checked)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QStyleOptionButton o;
    o.rect = QRect(1, 1, 14, 14);
    o.state = QStyle::State_Enabled | (Checked ? QStyle::State_On : QStyle::State_Off);
    W->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &p, W);
    return QIcon(pm);
}

// Types not listed are still shown but cannot be edited. Boolean is listed, although it is toggled
// rather than typed; CanEditCell tells the two apart.
bool EditableType(TbuDataType T)
{
    switch (T) {
    case ftuString:
    case ftuCurrency:
    case ftuInteger:
    case ftuDate:
    case ftuTime:
    case ftuFloat:
    case ftuBoolean:
    case ftuDateTime:
    case ftuChar:
    case ftuWideString:
    case ftuInt64:
        return true;
    default:
        return false;
    }
}

// Left, Right, Home and End are left out on purpose of this set, so they keep moving the caret
// inside the editor.
bool IsNavigationKey(int Key)
{
    return Key == Qt::Key_Up || Key == Qt::Key_Down || Key == Qt::Key_PageUp || Key == Qt::Key_PageDown;
}

} // namespace

// ---- the in-place editor ----

TPropertyEditLink::TPropertyEditLink(TframeTVRecordEdit *AFrame) : FFrame(AFrame) {}

// The editor is a child of the tree's viewport and would otherwise outlive the link. It is null
// when PrepareEdit refused.
TPropertyEditLink::~TPropertyEditLink()
{
    delete FEdit;
}

// Creates the editor hidden; BeginEdit places and shows it. On refusal no editor exists, and the
// caller discards the link.
bool TPropertyEditLink::PrepareEdit(QTreeWidgetItem *ANode, int AColumn)
{
    const TframeTVRecordEdit::TNodeData *d = FFrame->NodeData(ANode);
    if (!FFrame->Record() || AColumn != 1 || !d)
        return false;
    FNode = ANode;
    FColumn = AColumn;
    if (d->Field->FieldKind() != fkData)
        return false;
    FEdit = new QLineEdit(FFrame->vstData->viewport());
    FEdit->setObjectName(QStringLiteral("edProperty"));
    FEdit->setFrame(false);
    FEdit->hide();
    // The stored value, not the display text.
    FEdit->setText(d->Field->GetAsString(FFrame->Record()));
    // A MaxSize of zero or less sets no limit of its own, so QLineEdit's default applies.
    if (d->Field->MaxSize() > 0)
        FEdit->setMaxLength(d->Field->MaxSize());
    // Lets the frame see Enter, Escape, Tab and the navigation keys before the editor does.
    FEdit->installEventFilter(FFrame);
    return true;
}

bool TPropertyEditLink::BeginEdit()
{
    if (!FEdit)
        return false;
    SetBounds(QRect());
    FEdit->show();
    FEdit->setFocus();
    FEdit->selectAll();
    return true;
}

// Writes the text to the record; empty text becomes null, not an empty string. If SetAsString
// throws, the lines after it are skipped, and the editor disappears because EndEditNode destroys
// the link. The row is repainted since its display text may differ from what was typed.
bool TPropertyEditLink::EndEdit()
{
    if (!FEdit)
        return true;
    const TframeTVRecordEdit::TNodeData *d = FFrame->NodeData(FNode);
    if (d && FFrame->Record()) {
        const QString text = FEdit->text();
        // A failed conversion leaves the record as it was.
        if (text.isEmpty())
            d->Field->SetNull(FFrame->Record());
        else
            d->Field->SetAsString(FFrame->Record(), text);
    }
    FFrame->RepaintNode(FNode);
    FEdit->hide();
    FFrame->vstData->setFocus();
    return true;
}

bool TPropertyEditLink::CancelEdit()
{
    if (FEdit)
        FEdit->hide();
    FFrame->vstData->setFocus();
    return true;
}

QRect TPropertyEditLink::GetBounds() const
{
    return FEdit ? FEdit->geometry() : QRect();
}

// The argument is ignored: the place is computed from the row and the column each time. With an
// unscrolled first column 180 pixels wide, the editor starts at x = 180. The coordinates are the
// viewport's, which is the editor's parent.
void TPropertyEditLink::SetBounds(const QRect &)
{
    if (!FEdit || !FNode)
        return;
    QTreeWidget *tree = FFrame->vstData;
    const QRect row = tree->visualItemRect(FNode);
    QHeaderView *h = tree->header();
    const int left = h->sectionViewportPosition(FColumn);
    FEdit->setGeometry(left, row.top(), h->sectionSize(FColumn), row.height());
}

// ---- the frame ----

TframeTVRecordEdit::TframeTVRecordEdit(QWidget *AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("frameTVRecordEdit"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    vstData = new QTreeWidget(this);
    vstData->setObjectName(QStringLiteral("vstData"));
    vstData->setColumnCount(2);
    vstData->setHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение")});
    vstData->setRootIsDecorated(false);
    vstData->setUniformRowHeights(true);
    vstData->setAlternatingRowColors(true);
    vstData->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own item editors stay off; editing goes through FLink alone.
    vstData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vstData->setFont(QApplication::font());
    vstData->header()->resizeSection(0, 180);
    vstData->header()->resizeSection(1, 188);
    vstData->header()->setStretchLastSection(true);
    vstData->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); "
                                          "border-bottom: 1px solid palette(midlight); }"));
    l->addWidget(vstData);
    // Indexed by the boolean value: 0 is unchecked, 1 is checked. ShowValue relies on this order.
    ImageList1[0] = CheckBoxIcon(this, false);
    ImageList1[1] = CheckBoxIcon(this, true);
    vstData->installEventFilter(this);
    connect(vstData, &QTreeWidget::currentItemChanged, this,
            Guarded([this](QTreeWidgetItem *Node, QTreeWidgetItem *) { vstDataChange(Node); }));
    // An open editor follows its column when the header is resized.
    connect(vstData->header(), &QHeaderView::sectionResized, this, [this] {
        if (FLink)
            FLink->SetBounds(QRect());
    });
}

// Widths are saved only after an activation has loaded them; otherwise a frame that was never
// activated would overwrite the stored widths with the defaults. Text in an open editor is
// dropped, not written.
TframeTVRecordEdit::~TframeTVRecordEdit()
{
    if (FInitialized && !ConfigSection.isEmpty())
        SaveColumns();
    FLink.reset();
    Clear();
}

// Text still being edited belongs to the old record, so it is cancelled before the switch; call
// SaveValues first to keep it. The rows stay and only their values are read again. A null record
// empties them.
void TframeTVRecordEdit::SetRecord(TbuRecord V)
{
    CancelEditNode();
    _Record = V;
    for (int i = 0; i < vstData->topLevelItemCount(); ++i)
        ShowValue(vstData->topLevelItem(i));
}

// The pointer leads into the FRows vector, so do not keep it across RefreshFields or Clear. Null
// means no node or an index out of range.
const TframeTVRecordEdit::TNodeData *TframeTVRecordEdit::NodeData(QTreeWidgetItem *Node) const
{
    if (!Node)
        return nullptr;
    const int i = Node->data(0, kRowRole).toInt();
    return i >= 0 && i < int(FRows.size()) ? &FRows[i] : nullptr;
}

void TframeTVRecordEdit::RefreshFields()
{
    CancelEditNode();
    // Rebuilding moves the current row; that starts no edit.
    FRefreshing = true;
    vstData->setUpdatesEnabled(false);
    Clear();
    vstData->setEnabled(true);
    if (_Container)
        for (TbuField *f : *_Container->Fields()) {
            if (f->HasOption(ffuNotVisible))
                continue;
            // The caption falls back to the field name when empty. A "caption" attribute of the
            // "view:form" node overrides both, and "visible" and "readonly" count as 1 and 0 when
            // absent.
            TNodeData d{f->Caption().isEmpty() ? f->Name() : f->Caption(), f, false};
            if (TbuXMLNode *node = f->DOMNode())
                if (TbuXMLNode *form = node->FindElement("view:form", false)) {
                    if (!TextToBoolean(FromAnsi(form->AttrByName("visible", "1"))))
                        continue;
                    d.ReadOnly = TextToBoolean(FromAnsi(form->AttrByName("readonly", "0")));
                    if (form->AttrExists("caption"))
                        d.Caption = (FromAnsi(form->AttrByName("caption", QByteArray())));
                }
            FRows.push_back(d);
            auto *item = new QTreeWidgetItem(vstData);
            // The index must be stored before ShowValue, which finds the field through it.
            item->setData(0, kRowRole, int(FRows.size() - 1));
            item->setText(0, d.Caption);
            ShowValue(item);
        }
    vstData->setUpdatesEnabled(true);
    FRefreshing = false;
}

void TframeTVRecordEdit::ShowValue(QTreeWidgetItem *Node)
{
    const TNodeData *d = NodeData(Node);
    if (!d)
        return;
    Node->setText(1, _Record ? d->Field->GetDisplayText(_Record, QString()) : QString());
    // The icon is reset for other types and for a null record, so no old check box stays behind.
    if (_Record && d->Field->DataType() == ftuBoolean)
        Node->setIcon(1, ImageList1[d->Field->GetAsBool(_Record) ? 1 : 0]);
    else
        Node->setIcon(1, QIcon());
}

void TframeTVRecordEdit::RepaintNode(QTreeWidgetItem *Node)
{
    if (Node)
        ShowValue(Node);
}

// The link goes first, because it holds a pointer to a tree item and its editor sits on the tree's
// viewport.
void TframeTVRecordEdit::Clear()
{
    FLink.reset();
    vstData->clear();
    FRows.clear();
}

// AsText is written only when the result is true: false for a boolean, which is toggled, and true
// for types edited as text.
bool TframeTVRecordEdit::CanEditCell(QTreeWidgetItem *Node, int Column, bool *AsText) const
{
    const TNodeData *d = NodeData(Node);
    if (Column != 1 || !_Record || _ReadOnly || !d || d->ReadOnly || d->Field->FieldKind() != fkData
        || !EditableType(d->Field->DataType()))
        return false;
    if (AsText)
        *AsText = d->Field->DataType() != ftuBoolean;
    return true;
}

bool TframeTVRecordEdit::EditNode(QTreeWidgetItem *Node)
{
    bool asText = false;
    if (!CanEditCell(Node, 1, &asText) || !asText)
        return false;
    // Ends a previous edit first; if its text is refused with an exception, no new editor opens.
    // FLink is set only once PrepareEdit has agreed, so it never holds a link without an editor.
    EndEditNode();
    auto link = std::make_unique<TPropertyEditLink>(this);
    if (!link->PrepareEdit(Node, 1))
        return false;
    FLink = std::move(link);
    return FLink->BeginEdit();
}

void TframeTVRecordEdit::EndEditNode()
{
    if (!FLink)
        return;
    // The link goes whatever the field said of the text; its error reaches the user.
    std::unique_ptr<TPropertyEditLink> link = std::move(FLink);
    link->EndEdit();
}

void TframeTVRecordEdit::CancelEditNode()
{
    if (!FLink)
        return;
    // FLink is emptied before the focus moves, so code that runs meanwhile finds no open edit.
    std::unique_ptr<TPropertyEditLink> link = std::move(FLink);
    link->CancelEdit();
}

// Call this before reading the record: text in an open editor is not in it yet.
void TframeTVRecordEdit::SaveValues()
{
    EndEditNode();
}

// Opening the editor is posted rather than done here, so that the tree can finish changing its
// current row first.
void TframeTVRecordEdit::vstDataChange(QTreeWidgetItem *Node)
{
    if (FRefreshing)
        return;
    if (FLink && FLink->Node() != Node)
        EndEditNode();
    bool asText = false;
    if (Node && CanEditCell(Node, 1, &asText) && asText)
        Perform(WM_TVRE_EDIT_ROW, QPersistentModelIndex(vstData->indexFromItem(Node)));
}

void TframeTVRecordEdit::Perform(int Msg, const QPersistentModelIndex &Row)
{
    switch (Msg) {
    case WM_TVRE_REFRESH:
        RefreshFields();
        break;
    case WM_TVRE_ACTIVATE:
        // The first activation loads the widths and builds the rows; later ones only reopen the
        // editor on the current row.
        if (!FInitialized) {
            if (!ConfigSection.isEmpty())
                LoadColumns();
            RefreshFields();
            FInitialized = true;
        }
        if (QTreeWidgetItem *n = vstData->currentItem())
            EditNode(n);
        break;
    case WM_TVRE_END_EDIT:
        SaveValues();
        break;
    case WM_TVRE_REPAINT:
        vstData->viewport()->update();
        break;
    case WM_TVRE_EDIT_ROW: {
        // Posted: by the time it runs a refresh may have replaced the rows (the persistent
        // index then names none) or the focus may have moved on; then nothing starts.
        QPointer<TframeTVRecordEdit> self(this);
        // If the current row moves from 1 to 2 before the timers run, the request for row 1 finds
        // it no longer current and does nothing; only row 2 gets an editor.
        QTimer::singleShot(0, this, [self, Row] {
            if (!self || !Row.isValid())
                return;
            GuardedCall([&] {
                if (QTreeWidgetItem *n = self->vstData->itemFromIndex(Row);
                    n && n == self->vstData->currentItem())
                    if (!self->FLink || self->FLink->Node() != n)
                        self->EditNode(n);
            });
        });
        break;
    }
    default:
        break;
    }
}

// Qt sends ShortcutOverride before KeyPress; accepting it makes the key arrive as an ordinary
// press instead of firing a shortcut. Returning true from the press itself keeps the key from the
// watched widget.
bool TframeTVRecordEdit::eventFilter(QObject *O, QEvent *E)
{
    if (E->type() != QEvent::KeyPress && E->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(O, E);
    auto *k = static_cast<QKeyEvent *>(E);
    const int key = k->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (E->type() == QEvent::ShortcutOverride) {
        // The dialog does not take the keys the grid and its editor use.
        if (enter || key == Qt::Key_Escape || key == Qt::Key_Tab || IsNavigationKey(key)) {
            E->accept();
            return true;
        }
        return false;
    }
    if (FLink && O == FLink->Edit()) {
        if (enter) {
            GuardedCall([this] { EndEditNode(); });
            return true;
        }
        if (key == Qt::Key_Escape) {
            CancelEditNode();
            return true;
        }
        if (key == Qt::Key_Tab)
            return true;
        if (IsNavigationKey(key)) {
            // The grid moves the focus, which ends the edit.
            GuardedCall([this] { EndEditNode(); });
            // The tree gets its own copy of the key and moves the current row, and vstDataChange
            // then asks for an editor there. So the arrows walk through the values while editing.
            QKeyEvent copy(QEvent::KeyPress, key, k->modifiers());
            QApplication::sendEvent(vstData, &copy);
            return true;
        }
        return false;
    }
    if (O == vstData) {
        if (enter) {
            GuardedCall([this] {
                if (FLink) {
                    EndEditNode();
                    return;
                }
                QTreeWidgetItem *n = vstData->currentItem();
                bool asText = false;
                if (!n || !CanEditCell(n, 1, &asText))
                    return;
                // A boolean flips at once in the record, with no editor and nothing to confirm.
                if (!asText) {
                    TbuField *f = NodeData(n)->Field;
                    f->SetAsBool(_Record, !f->GetAsBool(_Record));
                    RepaintNode(n);
                } else {
                    Perform(WM_TVRE_EDIT_ROW, QPersistentModelIndex(vstData->indexFromItem(n)));
                }
            });
            return true;
        }
        if (key == Qt::Key_Escape || key == Qt::Key_Tab)
            return true;
    }
    return QWidget::eventFilter(O, E);
}

// Stored as "200,150" for the two columns. A part that is not a positive number, as in "200,abc",
// leaves that column's width alone.
void TframeTVRecordEdit::LoadColumns()
{
    const QStringList widths =
        GlobalReadString(ConfigSection, QStringLiteral("vstData.Widths"), QString()).split(u',', Qt::SkipEmptyParts);
    for (int i = 0; i < widths.size() && i < 2; ++i)
        if (const int w = widths[i].toInt(); w > 0)
            vstData->header()->resizeSection(i, w);
}

// Writes the same comma-separated form that LoadColumns reads, and does nothing without a global
// configuration.
void TframeTVRecordEdit::SaveColumns()
{
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteString(ConfigSection, QStringLiteral("vstData.Widths"),
                       QStringLiteral("%1,%2").arg(vstData->header()->sectionSize(0)).arg(vstData->header()->sectionSize(1)));
}
