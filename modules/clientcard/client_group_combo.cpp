/*
 * Turns a plain combo box into a chooser of client groups and binds it to an id field of a record.
 * The selector holds the chosen id, 0 for no group, and keeps one item in the box with the group's
 * name or the null caption. Its event filter catches the clicks and keys meant for the box's own
 * list and shows a tree in a popup frame instead. ClosePopup brings a choice back: it takes the
 * id, renews the text and tells the listeners. The wrapper creates the selector, loads the id into
 * it and writes it back on save.
 */
#include "clientcard/client_group_combo.h"

#include "clientcard/client_groups_tree.h"

#include "containers/data_container.h"
#include "containers/lookup_fields.h"
#include "ui/form_layout.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// ---------------------------------------------------------------- the selector

TClientGroupSelectorCombo::TClientGroupSelectorCombo(QComboBox *AOwner, const QString &ANullCaption)
    : QObject(AOwner), FCombo(AOwner), FNullCaption(ANullCaption)
{
    setObjectName(QStringLiteral("prClientGroup"));
    FCombo->installEventFilter(this);
    TextStep();
}

TClientGroupSelectorCombo::~TClientGroupSelectorCombo()
{
    // The frame is wound down while it is still whole, before the popup that owns it is deleted.
    // If the popup went first, the guarded pointer is null and this step is skipped.
    if (FClientGroupsFrame)
        FClientGroupsFrame->Done();
    // The selector is the combo's child: when the combo goes first, only its QObject part is left
    // here, so the filter is removed through that (not through the QComboBox pointer).
    if (QObject *combo = parent())
        combo->removeEventFilter(this);
    delete FPopup.data();
}

TbuRecord TClientGroupSelectorCombo::SelRecord() const
{
    TbuDataContainer *c = ClientGroupsContainer();
    // The record is searched by id on each call; the selector keeps no record pointer between
    // calls.
    TbuRecord r = nullptr;
    if (FClientGroupId > 0 && c && c->Locate(c->FindField(QStringLiteral("client_group_id")), QVariant(FClientGroupId), r))
        return r;
    return nullptr;
}

void TClientGroupSelectorCombo::SetSelRecord(TbuRecord Value)
{
    TbuDataContainer *c = ClientGroupsContainer();
    TbuField *id = c ? c->FindField(QStringLiteral("client_group_id")) : nullptr;
    // A null record, a missing container or field and a null id all end as 0, no group.
    SetClientGroupId(Value && id && !id->IsNull(Value) ? id->GetAsInt64(Value) : 0);
}

void TClientGroupSelectorCombo::SetClientGroupId(qint64 Value)
{
    // The id is stored before the test because SelRecord reads it. An id the container does not
    // hold falls back to 0, so the box shows the null caption and ClientGroupId never reports a
    // group that was not found here.
    FClientGroupId = Value;
    if (!SelRecord())
        FClientGroupId = 0;
    TextStep();
}

void TClientGroupSelectorCombo::SetNullCaption(const QString &V)
{
    FNullCaption = V;
    TextStep();
}

void TClientGroupSelectorCombo::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    if (FCombo)
        FCombo->setEnabled(!Value);
}

void TClientGroupSelectorCombo::TextStep()
{
    if (!FCombo)
        return;
    QString text = FNullCaption;
    if (TbuRecord r = SelRecord())
        text = ClientGroupsContainer()->FindField(QStringLiteral("name"))->AsString(r);
    // Refilling the box would emit currentIndexChanged although nobody chose anything, so its
    // signals are held back. ChangeStep emits the signal itself for a real choice.
    const QSignalBlocker block(FCombo);
    FCombo->clear();
    FCombo->addItem(text);
    FCombo->setCurrentIndex(0);
}

void TClientGroupSelectorCombo::ChangeStep()
{
    // The text is renewed first, so listeners already find the new name in the box. The index is 0
    // before and after, which is why the signal has to be emitted by hand.
    TextStep();
    if (FCombo)
        emit FCombo->currentIndexChanged(0);
    if (OnChange)
        OnChange(this);
}

void TClientGroupSelectorCombo::AdjustComboboxWidth(double MaxWidth, double MinWidth)
{
    TbuDataContainer *c = ClientGroupsContainer();
    if (!c || !FCombo)
        return;
    c->SQLCheckUp(true, false);
    TbuField *name = c->FindField(QStringLiteral("name"));
    const QFontMetrics fm(FCombo->font());
    int w = 0;
    for (TbuRecord r : *c->Records())
        w = qMax(w, fm.horizontalAdvance(name->AsString(r)));
    FitComboWidth(FCombo, w, 16, MaxWidth, MinWidth);
}

bool TClientGroupSelectorCombo::PopupVisible() const { return FPopup && FPopup->isVisible(); }

int TClientGroupSelectorCombo::RowsHeight() const
{
    TVirtualStringTree *t = FClientGroupsFrame->vstData;
    // The height follows the visible nodes, from one row up to the box's own limit. With a limit
    // of 10, 3 nodes give 3 rows, 40 give 10, and an empty tree still gives 1. The frame must
    // exist, so this is called only after ShowPopup has built it.
    const int rows = qMax(1, qMin(int(t->VisibleCount()), FCombo ? FCombo->maxVisibleItems() : 16));
    return rows * t->DefaultNodeHeight();
}

void TClientGroupSelectorCombo::ShowPopup()
{
    if (!FCombo || FReadOnly || !FCombo->isEnabled() || PopupVisible())
        return;
    // The popup is built on the first showing and reused, so its handlers are connected once. What
    // can change between showings is set below, outside this block.
    if (!FPopup) {
        FPopup = new QFrame(FCombo, Qt::Popup);
        FPopupObject = FPopup.data();
        FPopup->setObjectName(QStringLiteral("frmClientGroupsPopup"));
        FPopup->setFrameShape(QFrame::Box);
        auto *lay = new QVBoxLayout(FPopup);
        lay->setContentsMargins(1, 1, 1, 1);
        lay->setSpacing(0);
        FNullRow = new QPushButton(FPopup);
        FNullRow->setObjectName(QStringLiteral("btnNoGroup"));
        FNullRow->setFlat(true);
        FNullRow->setStyleSheet(QStringLiteral("text-align: left; padding: 1px 4px;"));
        connect(FNullRow, &QPushButton::clicked, this, [this] { ClosePopup(true, true); });
        lay->addWidget(FNullRow);
        FClientGroupsFrame = new TframeClientGroups(FPopup);
        FClientGroupsFrame->setParent(FPopup);
        lay->addWidget(FClientGroupsFrame);
        FClientGroupsFrame->PreInitForPopup();
        FClientGroupsFrame->Init();
        FClientGroupsFrame->OnPopupSelect = [this] { ClosePopup(true); };
        FPopup->installEventFilter(this);
        auto resize = [this](PVirtualNode) {
            // Nodes that open while the popup is still hidden do not resize it; ShowPopup sets the
            // size itself before showing.
            if (PopupVisible())
                FPopup->resize(FPopup->width(), RowsHeight() + 4 + (FNullRow->isVisible() ? FNullRow->height() : 0));
        };
        TVirtualStringTree *t = FClientGroupsFrame->vstData;
        // Handlers already set on the tree are kept and run first, then the popup is fitted to the
        // new number of rows.
        auto chain = [resize](auto Previous) {
            return [resize, Previous](PVirtualNode N) {
                if (Previous)
                    Previous(N);
                resize(N);
            };
        };
        t->OnExpanded = chain(t->OnExpanded);
        t->OnCollapsed = chain(t->OnCollapsed);
    }
    // A required field offers no row for choosing no group, whatever the caption says.
    const QString nullCaption = FRequired ? QString() : FNullCaption;
    FClientGroupsFrame->SetNullCaption(nullCaption);
    FNullRow->setText(nullCaption);
    FNullRow->setVisible(!nullCaption.isEmpty());
    FClientGroupsFrame->Open();
    FClientGroupsFrame->SetCurrentGroupId(FClientGroupId);
    FClientGroupsFrame->ApplyPopupLayout();
    // The row's size hint is used because the row does not count as visible, nor need it be laid
    // out, while the popup is hidden.
    const int nullH = nullCaption.isEmpty() ? 0 : FNullRow->sizeHint().height();
    FPopup->resize(FCombo->width(), RowsHeight() + 4 + nullH);
    FPopup->move(FCombo->mapToGlobal(QPoint(0, FCombo->height())));
    // Cleared before showing: while it is set, ClosePopup returns at once and the filter ignores a
    // Hide event.
    FClosing = false;
    FPopup->show();
    FClientGroupsFrame->ApplyPopupLayout();
    FClientGroupsFrame->vstData->setFocus();
}

void TClientGroupSelectorCombo::ClosePopup(bool Confirmed, bool NoGroup)
{
    if (FClosing || !FClientGroupsFrame)
        return;
    // Set before hide(), which delivers a Hide event at once. The filter would otherwise answer it
    // with a second, unconfirmed ClosePopup.
    FClosing = true;
    if (FPopup && FPopup->isVisible())
        FPopup->hide();
    if (FCombo) {
        FCombo->setEnabled(!FReadOnly);
        FCombo->setFocus();
    }
    if (Confirmed && !FReadOnly) {
        // The current group is read while the frame is still open; Close comes last. Choosing the
        // same group again also counts as a change, since the ids are not compared.
        FClientGroupId = NoGroup ? 0 : FClientGroupsFrame->CurrentGroupId();
        ChangeStep();
    }
    FClientGroupsFrame->Close();
}

bool TClientGroupSelectorCombo::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FPopupObject) {
        // Escape or a click outside: closed without a choice.
        if (Event->type() == QEvent::Hide && !FClosing)
            ClosePopup(false);
        return false;
    }
    if (Watched != parent()) // the combo (the filter is its child), perhaps being destroyed
        return false;
    switch (Event->type()) {
    // The second press of a quick pair arrives as a double click, so both types are caught;
    // otherwise it would reach the box and open its own list.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
            ShowPopup();
            return true;
        }
        return false;
    case QEvent::Wheel:
        return true;
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Delete) {
            // Delete clears the group only where an empty value is allowed and one is set, so
            // listeners hear of real changes. The key is consumed either way.
            if (!FReadOnly && !FRequired && FClientGroupId != 0) {
                FClientGroupId = 0;
                ChangeStep();
            }
            return true;
        }
        if (k->key() == Qt::Key_F4 || k->key() == Qt::Key_Space
            || ((k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) && (k->modifiers() & Qt::AltModifier))) {
            ShowPopup();
            return true;
        }
        // The one line of the box is not a list to walk.
        if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up || k->key() == Qt::Key_PageDown
            || k->key() == Qt::Key_PageUp || k->key() == Qt::Key_Home || k->key() == Qt::Key_End)
            return true;
        return false;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- the binding

namespace {

TbuField *IdFieldOf(TbuField *F)
{
    // A lookup field gives way to the field that stores its key: the first resolved key field,
    // else the one found by name in the container. A plain field is returned as it is.
    if (auto *lk = dynamic_cast<TbuLookupField *>(F); lk && !lk->KeyFields().isEmpty())
        return lk->KeyFields().first();
    if (auto *lk = dynamic_cast<TbuLookupField *>(F); lk && F->Container())
        if (TbuField *k = F->Container()->FindField(lk->sKeyFields()))
            return k;
    return F;
}

} // namespace

TClientGroupWrapper::TClientGroupWrapper(TWrapperList *AList, const QString &AField, QComboBox *AControl,
                                         QLabel *AFieldCaptionLabel, const QString &ANullCaption)
    : TDataWrapper(AList, AField, AControl, AFieldCaptionLabel)
{
    FIdField = IdFieldOf(Field());
    FprClientGroup = new TClientGroupSelectorCombo(AControl, ANullCaption);
}

TClientGroupWrapper::TClientGroupWrapper(TWrapperList *AList, TbuField *AField, QComboBox *AControl,
                                         QLabel *AFieldCaptionLabel, const QString &ANullCaption)
    : TClientGroupWrapper(AList, AField->Name(), AControl, AFieldCaptionLabel, ANullCaption)
{
}

// The selector is a child of the combo box and may have gone with it; the guarded pointer is then
// null and the delete does nothing.
TClientGroupWrapper::~TClientGroupWrapper() { delete FprClientGroup.data(); }

QComboBox *TClientGroupWrapper::Control() const { return qobject_cast<QComboBox *>(TDataWrapper::Control()); }

bool TClientGroupWrapper::IsReadOnly() const { return FprClientGroup && FprClientGroup->ReadOnly(); }

void TClientGroupWrapper::SetIsReadOnly(bool Value)
{
    if (FprClientGroup)
        FprClientGroup->SetReadOnly(Value);
}

void TClientGroupWrapper::SetIsRequired(bool Value)
{
    TDataWrapper::SetIsRequired(Value);
    // The flag is read back from the base class instead of passing Value on, so both hold the same
    // answer.
    if (FprClientGroup)
        FprClientGroup->SetRequired(IsRequired());
}

bool TClientGroupWrapper::IsNull() { return !FprClientGroup || FprClientGroup->ClientGroupId() < 1; }

void TClientGroupWrapper::LoadValue(TbuRecord ARecord)
{
    if (!FprClientGroup)
        return;
    // The flag is handed over again here so that a requirement set by other means than
    // SetIsRequired also reaches the popup.
    FprClientGroup->SetRequired(IsRequired());
    FprClientGroup->SetClientGroupId(ARecord && !FIdField->IsNull(ARecord) ? FIdField->GetAsInt64(ARecord) : 0);
}

void TClientGroupWrapper::SaveValue(TbuRecord ARecord)
{
    if (CheckRequired())
        CheckRequiredErorr();
    // No group is stored as null, never as the number 0.
    if (IsNull())
        FIdField->SetNull(ARecord);
    else
        FIdField->SetAsVariant(ARecord, QVariant(FprClientGroup->ClientGroupId()));
}
