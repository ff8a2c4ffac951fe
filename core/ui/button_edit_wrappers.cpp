// Values chosen in dialogs behind read-only edits and link labels.
#include "ui/button_edit_wrappers.h"

#include "addresses/address.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "ui/address_dialog.h"
#include "ui/field_marks.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

// Empty until something assigns it, which ChooseValue of the lookup wrapper tests before calling.
std::function<bool(QWidget *, TbuRecordSet *, TbuRecord &)> ChooseRecordHook;

// The events of the text control: double click or click chooses, Delete clears, typing is
// dropped. An event filter, so that the form's own handlers of the control stay.
class TButtonEditHook : public QObject
{
public:
    // The control is the parent, so the filter is deleted with it, even when the wrapper lives on.
    TButtonEditHook(TCustomEditButtonWrapper *W, QWidget *C) : QObject(C), FW(W) { C->installEventFilter(this); }
    TCustomEditButtonWrapper *FW;

protected:
    bool eventFilter(QObject *O, QEvent *E) override
    {
        // The wrapper's destructor clears FW. A control that outlives its wrapper then gets its
        // events unfiltered.
        if (!FW)
            return false;
        auto *label = qobject_cast<QLabel *>(O);
        switch (E->type()) {
        case QEvent::MouseButtonDblClick:
            // A line edit opens the chooser on a double click, which leaves the single click for
            // placing the cursor and selecting text to copy. A label opens it on one click,
            // handled at the release below.
            if (!label) {
                FW->Choose();
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (label) {
                FW->Choose();
                return true;
            }
            break;
        case QEvent::Enter:
        case QEvent::Leave:
            if (label) {
                QFont f = label->font();
                f.setUnderline(E->type() == QEvent::Enter);
                label->setFont(f);
            }
            break;
        case QEvent::KeyPress: {
            if (label)
                break;
            auto *k = static_cast<QKeyEvent *>(E);
            if (k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace) {
                // A read-only or required value stays as it is, yet the key is swallowed in either
                // case and never reaches the edit.
                if (!FW->IsReadOnly() && !FW->IsRequired())
                    FW->SetNull();
                return true;
            }
            // Every typed character is dropped; navigation and copying keys pass.
            if (!k->text().isEmpty() && k->text()[0].isPrint() && !(k->modifiers() & Qt::ControlModifier))
                return true;
            break;
        }
        default: break;
        }
        return false;
    }
};

// The control is not filled here: the text comes from GetValueText, which is pure virtual at this
// level. The first UpdateControl, normally through LoadValue, sets the text and the colours and
// installs the event hook.
TCustomEditButtonWrapper::TCustomEditButtonWrapper(TWrapperList *AList, const QString &AField, QWidget *ATextEdit,
                                                   QLabel *AFieldCaptionLabel, QWidget *AButton,
                                                   const QString &ANullCaption)
    : TDataWrapper(AList, AField, ATextEdit, AFieldCaptionLabel), FButton(AButton)
{
    if (AButton && IsIgnored())
        AButton->hide();
    FNullCaption = ANullCaption.isEmpty() ? DefaultNullCaption : ANullCaption;
    // Without a separate button a line edit gets a trailing action as its "…". A label gets
    // nothing extra, since the label itself is clickable.
    if (!AButton)
        if (auto *edit = qobject_cast<QLineEdit *>(ATextEdit)) {
            FOwnEditButton = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
            FOwnEditButton->setText(QStringLiteral("…"));
            FOwnEditButton->setToolTip(QStringLiteral("…"));
            QObject::connect(FOwnEditButton, &QAction::triggered, edit, [this] { Choose(); });
        }
    // A label shows the null caption because an empty one would leave nothing to click. A line
    // edit stays blank by default; SetShowNullCaption can change either.
    FShowNullCaption = qobject_cast<QLabel *>(ATextEdit) != nullptr;
}

TCustomEditButtonWrapper::~TCustomEditButtonWrapper()
{
    // FHook is already null if the control died first; otherwise the hook outlives this object and
    // must stop calling it.
    if (FHook)
        FHook->FW = nullptr;
}

void TCustomEditButtonWrapper::Choose()
{
    // The address wrapper passes even when read-only, because it hands the state on to its dialog,
    // which then serves for viewing.
    if (FReadOnlyState && !dynamic_cast<TAddressWrapper *>(this))
        return;
    if (ChooseValue(FControl)) {
        UpdateControl();
        // A line edit reports its new text itself.
    }
}

void TCustomEditButtonWrapper::SetNull()
{
    // No read-only or required test is made here; the Delete key handler makes both before it
    // calls.
    ClearValue();
    UpdateControl();
}

void TCustomEditButtonWrapper::SetIsReadOnly(bool Value)
{
    FReadOnlyState = Value;
    UpdateControl();
}

void TCustomEditButtonWrapper::LoadValue(TbuRecord)
{
    // Derived classes read their value from the record first and call this afterwards, because
    // UpdateControl displays whatever GetValueText returns at that moment.
    UpdateControl();
}

void TCustomEditButtonWrapper::SaveValue(TbuRecord)
{
    // Derived classes call this before they write their fields, so the required check comes ahead
    // of any change to the record.
    CheckRequiredErorr();
}

void TCustomEditButtonWrapper::UpdateControl()
{
    QWidget *c = FControl;
    if (!c)
        return;
    // UpdateControl runs on each load, clear and state change; this test keeps the control at one
    // filter.
    if (!FHook)
        FHook = new TButtonEditHook(this, c);
    if (auto *edit = qobject_cast<QLineEdit *>(c)) {
        edit->setReadOnly(true);
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, ColorToQColor(FReadOnlyState ? clBtnFace : clInfoBk));
        p.setColor(QPalette::Text, ColorToQColor(FReadOnlyState ? clWindowText : clInfoText));
        edit->setPalette(p);
    } else if (auto *label = qobject_cast<QLabel *>(c)) {
        label->setCursor(Qt::PointingHandCursor);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, ColorToQColor(clBlue));
        label->setPalette(p);
    }
    if (auto *button = qobject_cast<QAbstractButton *>(FButton.data())) {
        // The connection is made once. Without the flag each UpdateControl would add another, and
        // one click would open the chooser several times.
        if (!FButtonHooked) {
            QObject::connect(button, &QAbstractButton::clicked, button, [this] { Choose(); });
            FButtonHooked = true;
        }
        // The button is laid over the right end of the edit, which works only when both share a
        // parent and so a coordinate system. An edit at x 10, y 5, sized 200 by 24, gives side 22
        // and a button at x 187, y 6, one pixel inside the frame.
        if (qobject_cast<QLineEdit *>(c) && button->parentWidget() == c->parentWidget()) {
            const int side = c->height() - 2;
            button->setGeometry(c->x() + c->width() - side - 1, c->y() + 1, side, side);
        }
    }
    UpdateText();
}

void TCustomEditButtonWrapper::UpdateText()
{
    QString text = GetValueText();
    // The tooltip is set before the text may be cleared, so a blank edit still shows its null
    // caption on hover.
    FControl->setToolTip(text);
    if (!FShowNullCaption && IsNull())
        text.clear();
    if (auto *edit = qobject_cast<QLineEdit *>(FControl.data()))
        edit->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(FControl.data()))
        label->setText(text);
    if (auto *button = qobject_cast<QAbstractButton *>(FButton.data()))
        button->setText(QStringLiteral("…"));
}

// ---------------------------------------------------------------- ID and name

TIdNameEditButtonWrapper::TIdNameEditButtonWrapper(TWrapperList *AList, const QString &AIDField,
                                                     const QString &ANameField, QWidget *ATextEdit,
                                                     QLabel *AFieldCaptionLabel, QWidget *AButton,
                                                     const QString &ANullCaption)
    : TCustomEditButtonWrapper(AList, ANameField.isEmpty() ? AIDField : ANameField, ATextEdit, AFieldCaptionLabel,
                               AButton, ANullCaption)
{
    // The base class was given the name field, so FField holds it at this point. It moves to
    // FNameField and FField becomes the ID field, which the load and save below rely on. With no
    // name field, FField was the ID field from the start and FNameField stays null.
    if (!ANameField.isEmpty()) {
        FNameField = FField;
        SetField(AList->Container()->FieldByName(AIDField));
        // A default value of the name field takes precedence over the caption passed in.
        const QVariant def = FNameField->DefaultValue();
        if (def.isValid() && !def.isNull())
            FNullCaption = def.toString();
    }
}

void TIdNameEditButtonWrapper::LoadValue(TbuRecord ARecord)
{
    // A database null becomes an invalid QVariant. An ID of 0 is not null and counts as a chosen
    // value.
    FIDValue = FField->IsNull(ARecord) ? QVariant() : FField->GetAsVariant(ARecord);
    FNameValue = FNameField ? FNameField->GetAsWString(ARecord) : QString();
    TCustomEditButtonWrapper::LoadValue(ARecord);
}

void TIdNameEditButtonWrapper::SaveValue(TbuRecord ARecord)
{
    TCustomEditButtonWrapper::SaveValue(ARecord);
    FField->SetAsVariant(ARecord, IsNull() ? QVariant() : FIDValue);
    if (!FNameField)
        return;
    // GetValueText rather than FNameValue, so that a name not known yet is looked up before it is
    // written.
    if (!IsNull())
        FNameField->SetAsWString(ARecord, GetValueText());
    else if (FNameField->DefaultValue().isValid() && !FNameField->DefaultValue().isNull())
        FNameField->SetAsVariant(ARecord, FNameField->DefaultValue());
    else
        FNameField->SetNull(ARecord);
}

bool TIdNameEditButtonWrapper::IsNull()
{
    return !FIDValue.isValid() || FIDValue.isNull();
}

void TIdNameEditButtonWrapper::ClearValue()
{
    // The name goes with the ID. GetValueText looks a name up only while FNameValue is empty, so a
    // leftover one would be shown for the next ID.
    FIDValue = QVariant();
    FNameValue.clear();
}

QString TIdNameEditButtonWrapper::GetValueText()
{
    if (IsNull())
        return FNullCaption;
    // The name found is kept for later calls; an empty result is asked for again each time.
    if (FNameValue.isEmpty())
        FNameValue = LookupName();
    return FNameValue;
}

void TIdNameEditButtonWrapper::UpdateControl()
{
    TCustomEditButtonWrapper::UpdateControl();
    // Enabled again when editing is allowed again.
    if (FButton)
        FButton->setEnabled(!FReadOnlyState);
}

// ---------------------------------------------------------------- address

void TAddressWrapper::LoadValue(TbuRecord ARecord)
{
    FAddress = FField->GetAsWString(ARecord);
    TCustomEditButtonWrapper::LoadValue(ARecord);
}

void TAddressWrapper::SaveValue(TbuRecord ARecord)
{
    TCustomEditButtonWrapper::SaveValue(ARecord);
    FField->SetAsWString(ARecord, FAddress);
}

bool TAddressWrapper::ChooseValue(QWidget *AOwner)
{
    // The dialog works on FAddress, and the record changes only in SaveValue. Read-only state is
    // passed on so that the address can still be viewed.
    return EditAddress(AOwner, FAddress, IsReadOnly(), !IsRequired(), FIsPhysical, FIsShortAddress,
                       List()->Container()->RefName() + u'.' + FField->RefName());
}

QString TAddressWrapper::GetValueText()
{
    if (IsNull())
        return FNullCaption;
    // A format set on the field wins over the standard text form of the stored address.
    if (!FField->Format().isEmpty()) {
        TAddress a;
        TbvxAddress::Decode(FAddress, a);
        return TbvxAddress::Format(a, FField->Format());
    }
    return TbvxAddress::FormatDB(FAddress);
}

void TAddressWrapper::UpdateText()
{
    TCustomEditButtonWrapper::UpdateText();
    if (FButton)
        FButton->setToolTip(IsReadOnly() ? QStringLiteral("Просмотреть адрес") : QStringLiteral("Редактировать адрес"));
}

// ---------------------------------------------------------------- lookup

TDBEditWithButtonLookupWrapper::TDBEditWithButtonLookupWrapper(TWrapperList *AList, const QString &AField,
                                                               QWidget *ATextEdit, QLabel *AFieldCaptionLabel,
                                                               QWidget *AButton, const QString &ANullCaption)
    : TCustomEditButtonWrapper(AList, AField, ATextEdit, AFieldCaptionLabel, AButton, ANullCaption)
{
    // Checked once here, which is what makes the static casts to TbuLookupField in the other
    // methods valid.
    if (!dynamic_cast<TbuLookupField *>(FField))
        throw Exception(QStringLiteral("%1: not a lookup field").arg(AField));
}

void TDBEditWithButtonLookupWrapper::LoadValue(TbuRecord ARecord)
{
    // Cleared on each load, so that saving an untouched record does not copy the lookup values
    // again.
    FModified = false;
    TbuRecord r = nullptr;
    FLookupRecord = static_cast<TbuLookupField *>(FField)->LocateLookupRecord(ARecord, r) ? r : nullptr;
    TCustomEditButtonWrapper::LoadValue(ARecord);
}

void TDBEditWithButtonLookupWrapper::SaveValue(TbuRecord ARecord)
{
    TCustomEditButtonWrapper::SaveValue(ARecord);
    if (FModified)
        static_cast<TbuLookupField *>(FField)->CopyFromLookupRecord(ARecord, FLookupRecord);
}

bool TDBEditWithButtonLookupWrapper::ChooseValue(QWidget *AOwner)
{
    if (IsReadOnly() || !ChooseRecordHook)
        return false;
    // The chooser gets a copy that starts at the current record, so cancelling leaves
    // FLookupRecord unchanged.
    TbuRecord r = FLookupRecord;
    if (!ChooseRecordHook(AOwner, static_cast<TbuLookupField *>(FField)->LookupRecords(), r))
        return false;
    FLookupRecord = r;
    FModified = true;
    return true;
}

void TDBEditWithButtonLookupWrapper::ClearValue()
{
    FLookupRecord = nullptr;
    // Clearing counts as a change; otherwise SaveValue would skip it and the record would keep its
    // old reference.
    FModified = true;
}

QString TDBEditWithButtonLookupWrapper::GetValueText()
{
    if (IsNull())
        return FNullCaption;
    TbuField *result = static_cast<TbuLookupField *>(FField)->LookupResultField();
    return result ? result->GetDisplayText(FLookupRecord, QString()) : QString();
}
