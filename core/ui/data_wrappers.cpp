// The wrappers of the plain Qt editors: texts, check boxes, dates and numbers (the list is in
// data_wrappers_list.cpp, the colour picker in data_wrappers_color.cpp).
#include "ui/data_wrappers.h"
#include "ui/input_checks.h"

#include "base/xml_document.h"
#include "containers/captions.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "session/permissions.h"
#include "ui/button_edit_wrappers.h"
#include "ui/combo_proxy.h"
#include "ui/control_utils.h"
#include "ui/field_marks.h"
#include "ui/length_limiter.h"
#include "ui/nullable_date_edit.h"
#include "ui/number_typing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLocale>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include <cmath>

// Connects fields of a container's records to Qt editors: a wrapper registers itself in its list,
// LoadValue copies a record's field into the editor and SaveValue writes it back. The overloads
// without an argument work on the container's UserNewRecord. Saving in the editable wrappers first
// runs the required check, which focuses the editor and throws EFieldRequired, so a failing field
// is not written. Text that does not convert ends in an EConvertError naming the field's caption.
// Dates and numbers have no empty state in Qt, so their editor's minimum stands for null.
// Localizable text fields also get an F4 editor, active only while MultilanguageEditValue is set.
std::function<bool(QWidget *, const QString &, QString &, bool, bool)> MultilanguageEditValue;

// ---------------------------------------------------------------- free routines

void RaiseFieldRequired(const QString &ACaption, QWidget *AControl)
{
    // The focus moves before the throw, because nothing after the throw would run; a null control
    // only skips this step.
    if (AControl)
        ShowAndFocusControl(AControl);
    throw EFieldRequired(QStringLiteral("Укажите \"%1\"").arg(ACaption));
}

// Takes the caption from the label on the form and drops one trailing colon, so a label "Дата:"
// gives the message Укажите "Дата". Without a label the caption in the message is empty.
void RaiseFieldRequiredByLabel(QLabel *ALabel, QWidget *AControl)
{
    QString caption = ALabel ? ALabel->text() : QString();
    if (caption.endsWith(u':'))
        caption.chop(1);
    RaiseFieldRequired(caption, AControl);
}

void RaiseFieldRequiredByField(TbuField *AField, QWidget *AControl)
{
    RaiseFieldRequired(ResolveFieldCaption(AField, vkForm, true), AControl);
}

// Decides from three sources, and the first that forbids editing wins: the form's readonly
// attribute, its editafterinsert attribute, then the user's permission on the record. The last two
// count only in uemEdit mode, so a new record can still be filled in.
bool IsFieldFormReadOnly(TbuDataContainer *AContainer, TbuField *AField, TbuRecord ARecord)
{
    if (TbuXMLNode *node = AField->DOMNode())
        if (TbuXMLNode *form = node->FindElement("view:form", false)) {
            // A missing attribute reads as "0", so a field is editable unless its view:form
            // element says otherwise.
            if (TextToBoolean(QString::fromUtf8(form->AttrByName("readonly", "0"))))
                return true;
            // The default here is "1". With editafterinsert="0" the field can be typed while the
            // record is being inserted and is locked once an existing record is edited.
            if (AContainer->UserEditMode() == uemEdit &&
                !TextToBoolean(QString::fromUtf8(form->AttrByName("editafterinsert", "1"))))
                return true;
        }
    // The permission depends on the record's own data, so it is skipped when no record is given.
    if (AContainer->UserEditMode() == uemEdit && ARecord && !TbvxPermissions::CanEditField(AField, ARecord))
        return true;
    return false;
}

// Does not return: it ends in a throw. The SaveValue methods rely on this and put no return after
// the call, so a version that came back would let them go on and store a wrong value.
void RaiseFieldConvertError(TbuField *AField, const QString &AText, QWidget *AControl)
{
    if (AControl)
        ShowAndFocusControl(AControl);
    const TbuDataType t = AField->DataType();
    const QString what = t == ftuInteger || t == ftuInt64 ? QStringLiteral("не является целым числом")
                         : t == ftuDate || t == ftuDateTime || t == ftuTime ? QStringLiteral("не является датой")
                                                                            : QStringLiteral("не является числом");
    throw EConvertError(
        QStringLiteral("Поле \"%1\": \"%2\" %3").arg(ResolveFieldCaption(AField, vkForm, true), AText, what));
}

// The longest text an editor should take for the field. Numbers, dates and booleans have no text
// size of their own, so they get fixed room for their written form; other types use the field's
// MaxSize. A result of zero or less means no limit to the caller.
int FieldTextLimit(TbuField *AField)
{
    switch (AField->DeclaredDataType()) {
    case ftuCurrency:
    case ftuFloat:
    case ftuInt64: return 64;
    case ftuInteger:
    case ftuDate:
    case ftuTime:
    case ftuDateTime: return 32;
    case ftuBoolean: return 8;
    case ftuChar: return 1;
    default: return AField->MaxSize();
    }
}

// ---------------------------------------------------------------- the base wrapper

TDataWrapper::TDataWrapper(TWrapperList *AList, const QString &AField, QWidget *AControl, QLabel *AFieldCaptionLabel)
    : FList(AList), FField(AList->Container()->FieldByName(AField)), FFieldCaptionLabel(AFieldCaptionLabel),
      FControl(AControl)
{
    // The list keeps a pointer to this wrapper until the destructor removes it, so the list must
    // outlive its wrappers.
    FList->Add(this);
    FRequiredLabel = BindFieldControls(FField, AControl, AFieldCaptionLabel, false);
    if (AControl && HasMaxLengthProperty(AControl)) {
        const int limit = FieldTextLimit(FField);
        // With no positive limit neither the maximum length nor the character limiter is
        // installed.
        if (limit > 0) {
            SetControlMaxLength(AControl, limit);
            // A varchar column counts characters: a Cyrillic letter is one, not its two bytes.
            InstallCharLengthLimiter(AControl);
        }
    }
}

TDataWrapper::~TDataWrapper()
{
    FList->Remove(this);
    RemoveRequiredMark(FRequiredLabel);
}

// FRequiredOverride has three states: negative follows the field's definition, 0 forces optional,
// 1 forces required.
bool TDataWrapper::IsRequired() const
{
    return FRequiredOverride >= 0 ? FRequiredOverride == 1 : FField->IsRequired();
}

void TDataWrapper::SetIsRequired(bool Value)
{
    // Compares with the effective value, so setting what already holds stores no override and the
    // wrapper goes on following the field.
    if (Value == IsRequired())
        return;
    FRequiredOverride = Value ? 1 : 0;
    // The old mark goes first, so that switching to required cannot leave two marks beside the
    // caption. Without a caption label the rule still changes, only no mark is shown.
    RemoveRequiredMark(FRequiredLabel);
    if (Value && FFieldCaptionLabel)
        FRequiredLabel = AddRequiredMark(FFieldCaptionLabel);
}

// Same three states as the required override: negative means the field's ffuNoTrimOnInput option
// decides.
bool TDataWrapper::NoTrim() const
{
    return FNoTrimOverride >= 0 ? FNoTrimOverride == 1 : FField->HasOption(ffuNoTrimOnInput);
}

void TDataWrapper::SetNoTrim(bool Value)
{
    if (Value != NoTrim())
        FNoTrimOverride = Value ? 1 : 0;
}

void TDataWrapper::LoadValue()
{
    LoadValue(FList->Container()->UserNewRecord());
}

void TDataWrapper::SaveValue()
{
    SaveValue(FList->Container()->UserNewRecord());
}

bool TDataWrapper::SetFocus()
{
    return FControl && ShowAndFocusControl(FControl);
}

// Called by the SaveValue methods before they touch the record. FSkipErrorRequired switches the
// check off for a single wrapper.
void TDataWrapper::CheckRequiredErorr()
{
    if (FSkipErrorRequired || !CheckRequired())
        return;
    // The focus is set here through the wrapper, so the raising routine gets a null control and
    // does not move it a second time.
    SetFocus();
    RaiseFieldRequiredByField(FField, nullptr);
}

// ---------------------------------------------------------------- multilanguage button

// Offered on a localizable field while its edit has the focus. An event filter: the form's own
// focus and key handling of the edit stays as it was.
class TMultilanguageHook : public QObject
{
public:
    // The edit is the parent, so Qt deletes the hook together with it and FEdit stays valid for
    // the hook's whole life. The wrapper has no such tie, which is why its destructor calls
    // Detach.
    TMultilanguageHook(TDataWrapper *AWrapper, QWidget *AEdit, bool AIsMemo)
        : QObject(AEdit), FWrapper(AWrapper), FEdit(AEdit), FIsMemo(AIsMemo)
    {
        AEdit->installEventFilter(this);
    }
    QToolButton *Button() const { return FButton; }
    void Detach() { FWrapper = nullptr; }

protected:
    // Passes everything through unless both a wrapper and the global editor function are present.
    // Focus events are watched but not consumed; plain F4 is the one event kept from the edit.
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (!FWrapper || !MultilanguageEditValue)
            return false;
        if (E->type() == QEvent::FocusIn) {
            ShowButton();
        } else if (E->type() == QEvent::FocusOut) {
            if (FButton && !FButton->hasFocus()) {
                // deleteLater leaves the button alive until control is back in the event loop, as
                // its own events may still be in progress. Clearing the pointer at once makes the
                // next focus-in build a new button.
                FButton->deleteLater();
                FButton = nullptr;
            }
        } else if (E->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(E);
            // F4 with Shift, Ctrl or Alt is left alone, so window shortcuts such as Alt+F4 keep
            // working.
            if (k->key() == Qt::Key_F4 && !(k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
                Open();
                return true;
            }
        }
        return false;
    }

private:
    // The button is created on first need as a sibling of the edit, because it stands outside it,
    // to the left. An edit at x 100 with height 24 gets a 24 by 24 button at x 76. A memo can be
    // tall, so there the button takes its own natural height.
    void ShowButton()
    {
        if (!FButton) {
            FButton = new QToolButton(FEdit->parentWidget());
            FButton->setObjectName(FEdit->objectName() + QStringLiteral("_mui_btn"));
            FButton->setText(QStringLiteral("•"));
            FButton->setToolTip(QStringLiteral("Мультиязычный редактор (F4)"));
            // Without this a click would take the focus from the edit, and the focus-out branch
            // would remove the button before it could act.
            FButton->setFocusPolicy(Qt::NoFocus);
            const int side = FIsMemo ? FButton->sizeHint().height() : FEdit->height();
            FButton->resize(side, FIsMemo ? FButton->sizeHint().height() : FEdit->height());
            FButton->move(FEdit->x() - FButton->width(), FEdit->y());
            connect(FButton, &QToolButton::clicked, this, [this] { Open(); });
        }
        FButton->show();
    }
    // Works on the text now in the editor, not on the stored field, so unsaved typing is carried
    // into the dialog. The result goes back to the editor only; the record changes at the next
    // SaveValue. FIsMemo must match the real class of the edit, since it picks the cast.
    void Open()
    {
        QString value = FIsMemo ? static_cast<QPlainTextEdit *>(FEdit)->toPlainText()
                                : static_cast<QLineEdit *>(FEdit)->text();
        const bool ok = MultilanguageEditValue(FEdit, ResolveFieldCaption(FWrapper->Field(), vkForm, true), value,
                                               FIsMemo, FWrapper->NoTrim());
        // A read-only field only shows its texts.
        if (ok && !FWrapper->IsReadOnly()) {
            if (FIsMemo)
                static_cast<QPlainTextEdit *>(FEdit)->setPlainText(value);
            else
                static_cast<QLineEdit *>(FEdit)->setText(value);
        }
        if (FEdit->focusPolicy() != Qt::NoFocus)
            FEdit->setFocus();
    }
    TDataWrapper *FWrapper;
    QWidget *FEdit;
    bool FIsMemo;
    QPointer<QToolButton> FButton;
};

// ---------------------------------------------------------------- the plain wrappers

QLabel *TLabelWrapper::Control() const
{
    return static_cast<QLabel *>(FControl.data());
}

void TLabelWrapper::LoadValue(TbuRecord ARecord)
{
    Control()->setText(FField->GetDisplayWideText(ARecord, FField->Format()));
}

TEditWrapper::TEditWrapper(TWrapperList *AList, const QString &AField, QLineEdit *AEdit, QLabel *AFieldCaptionLabel)
    : TDataWrapper(AList, AField, AEdit, AFieldCaptionLabel)
{
    AEdit->setFrame(true);
    // Whole numbers take no letters as they are typed.
    const TbuDataType t = FField->DataType();
    // A validator already set on the edit is kept. The pattern also accepts an empty text and a
    // lone sign, needed while typing, so the conversion in SaveValue can still fail and must be
    // handled there.
    if ((t == ftuInteger || t == ftuInt64) && !AEdit->validator())
        AEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*")), AEdit));
}

TEditWrapper::~TEditWrapper()
{
    // The edit owns the hook, so it can outlive this wrapper. Detaching clears its back pointer,
    // and its event filter then ignores further events.
    if (FHook)
        FHook->Detach();
}

QLineEdit *TEditWrapper::Control() const
{
    return static_cast<QLineEdit *>(FControl.data());
}

QToolButton *TEditWrapper::MUDButton() const
{
    return FHook ? FHook->Button() : nullptr;
}

bool TEditWrapper::IsReadOnly() const
{
    return Control()->isReadOnly();
}

void TEditWrapper::SetIsReadOnly(bool Value)
{
    Control()->setReadOnly(Value);
    SetEditReadOnlyColor(Control(), Value);
}

void TEditWrapper::LoadValue(TbuRecord ARecord)
{
    Control()->setText(FField->IsNull(ARecord) ? QString() : FField->GetAsWString(ARecord));
    // Installed at the first load of a localizable field and only once; a second hook would handle
    // F4 twice.
    if (!FHook && FField->IsLocalizable())
        FHook = new TMultilanguageHook(this, Control(), false);
}

// The checks run in order: required, phone characters, conversion. The field is written last, so a
// failed check leaves the record as it was.
void TEditWrapper::SaveValue(TbuRecord ARecord)
{
    CheckRequiredErorr();
    const QString text = Trimmed(Control()->text());
    if (IsPhoneFieldName(FField->Name()) && !IsPhoneNumberText(text)) {
        ShowAndFocusControl(Control());
        throw EConvertError(QStringLiteral("Поле \"%1\": \"%2\" не является номером телефона: допустимы только цифры, "
                                           "пробелы и знаки + ( ) - . , ;")
                                .arg(ResolveFieldCaption(FField, vkForm, true), text));
    }
    // The conversion error of the field is replaced by one that names the caption and the typed
    // text and puts the focus on the edit.
    try {
        FField->SetAsWString(ARecord, text);
    } catch (const EConvertError &) {
        RaiseFieldConvertError(FField, text, Control());
    }
}

// A text of spaces alone counts as empty for the required check, even when NoTrim is set.
bool TEditWrapper::IsNull()
{
    return Control()->text().trimmed().isEmpty();
}

TMemoWrapper::TMemoWrapper(TWrapperList *AList, const QString &AField, QPlainTextEdit *AMemo,
                           QLabel *AFieldCaptionLabel)
    : TDataWrapper(AList, AField, AMemo, AFieldCaptionLabel)
{
}

TMemoWrapper::~TMemoWrapper()
{
    if (FHook)
        FHook->Detach();
}

QPlainTextEdit *TMemoWrapper::Control() const
{
    return static_cast<QPlainTextEdit *>(FControl.data());
}

QToolButton *TMemoWrapper::MUDButton() const
{
    return FHook ? FHook->Button() : nullptr;
}

bool TMemoWrapper::IsReadOnly() const
{
    return Control()->isReadOnly();
}

void TMemoWrapper::SetIsReadOnly(bool Value)
{
    Control()->setReadOnly(Value);
    SetEditReadOnlyColor(Control(), Value);
}

void TMemoWrapper::LoadValue(TbuRecord ARecord)
{
    Control()->setPlainText(FField->GetAsWString(ARecord));
    if (!FHook && FField->IsLocalizable())
        FHook = new TMultilanguageHook(this, Control(), true);
}

void TMemoWrapper::SaveValue(TbuRecord ARecord)
{
    CheckRequiredErorr();
    FField->SetAsWString(ARecord, Trimmed(Control()->toPlainText()));
}

bool TMemoWrapper::IsNull()
{
    return Control()->toPlainText().trimmed().isEmpty();
}

QComboBox *TEditCBWrapper::Control() const
{
    return static_cast<QComboBox *>(FControl.data());
}

// QComboBox has no read-only property, so the enabled state stands for it, both here and in the
// setter.
bool TEditCBWrapper::IsReadOnly() const
{
    return !Control()->isEnabled();
}

void TEditCBWrapper::SetIsReadOnly(bool Value)
{
    Control()->setEnabled(!Value);
    SetEditReadOnlyColor(Control(), Value);
}

void TEditCBWrapper::LoadValue(TbuRecord ARecord)
{
    QComboBox *c = Control();
    if (FField->IsNull(ARecord)) {
        c->setCurrentIndex(-1);
        if (c->isEditable())
            c->setEditText(QString());
    } else if (!c->isEditable()) {
        // A fixed list can show only its own items. findText gives -1 for a value not among them,
        // which leaves nothing selected.
        c->setCurrentIndex(c->findText(FField->GetAsWString(ARecord)));
    } else {
        c->setEditText(FField->GetAsWString(ARecord));
    }
}

void TEditCBWrapper::SaveValue(TbuRecord ARecord)
{
    CheckRequiredErorr();
    FField->SetAsWString(ARecord, Trimmed(Control()->currentText()));
}

bool TEditCBWrapper::IsNull()
{
    return Control()->currentText().trimmed().isEmpty();
}

// No caption label goes to the base, because the check box carries its caption itself. In a
// right-to-left box the text stands before the mark, so it gets a colon like an ordinary field
// label.
TCheckBoxWrapper::TCheckBoxWrapper(TWrapperList *AList, const QString &AField, QCheckBox *ACheckBox, bool ChangeLabel)
    : TDataWrapper(AList, AField, ACheckBox, nullptr)
{
    if (ChangeLabel)
        ACheckBox->setText(ResolveFieldCaption(FField, vkForm, false) +
                           (ACheckBox->layoutDirection() == Qt::RightToLeft ? QStringLiteral(":") : QString()));
}

QCheckBox *TCheckBoxWrapper::Control() const
{
    return static_cast<QCheckBox *>(FControl.data());
}

bool TCheckBoxWrapper::IsReadOnly() const
{
    return !Control()->isEnabled();
}

void TCheckBoxWrapper::SetIsReadOnly(bool Value)
{
    Control()->setEnabled(!Value);
}

void TCheckBoxWrapper::LoadValue(TbuRecord ARecord)
{
    Control()->setChecked(FField->GetAsBool(ARecord));
}

void TCheckBoxWrapper::SaveValue(TbuRecord ARecord)
{
    CheckRequiredErorr();
    FField->SetAsBool(ARecord, Control()->isChecked());
}

// Only the partially checked state is empty. An unchecked box is a real false, and LoadValue with
// setChecked sets either checked or unchecked.
bool TCheckBoxWrapper::IsNull()
{
    return Control()->checkState() == Qt::PartiallyChecked;
}

// ---------------------------------------------------------------- dates

namespace {

// The zero of TDateTime. It serves as the editors' minimum and means "no date", so a real date
// must lie after it.
const QDateTime kNoDate(QDate(1899, 12, 30), QTime(0, 0));

void PrepareNullableDate(QDateTimeEdit *E)
{
    E->setMinimumDateTime(kNoDate);
    // Qt shows this text instead of the date at the minimum. It has to be a space, since an empty
    // string would switch the special text off and 1899 would appear.
    E->setSpecialValueText(QStringLiteral(" "));
}

bool IsNoDate(QDateTimeEdit *E)
{
    return E->dateTime() <= E->minimumDateTime();
}

} // namespace

TRxDateWrapper::TRxDateWrapper(TWrapperList *AList, const QString &AField, QDateEdit *AEdit, QLabel *AFieldCaptionLabel)
    : TDataWrapper(AList, AField, AEdit, AFieldCaptionLabel)
{
    PrepareNullableDate(AEdit);
    // Dates read as the operator writes them, whatever the desktop's locale.
    if (AEdit->displayFormat() == QLocale().dateFormat(QLocale::ShortFormat))
        AEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    InstallDateTyping(AEdit);
}

QDateEdit *TRxDateWrapper::Control() const
{
    return static_cast<QDateEdit *>(FControl.data());
}

bool TRxDateWrapper::IsReadOnly() const
{
    return Control()->isReadOnly();
}

void TRxDateWrapper::SetIsReadOnly(bool Value)
{
    Control()->setReadOnly(Value);
    SetEditReadOnlyColor(Control(), Value);
}

void TRxDateWrapper::LoadValue(TbuRecord ARecord)
{
    const TDateTime d = FField->IsNull(ARecord) ? 0 : FField->GetAsDateTime(ARecord);
    // Null and zero both show as empty. The floor drops the time of day: 45000.75 is shown as day
    // 45000.
    Control()->setDateTime(d == 0 ? kNoDate : DateTimeToQDateTime(std::floor(d)));
}

void TRxDateWrapper::SaveValue(TbuRecord ARecord)
{
    // This comes before the other checks, because text the editor did not accept is not reflected
    // in its date; going on would store the earlier date without a word.
    if (const QString typed = UnacceptedDateText(Control()); !typed.isEmpty())
        RaiseFieldConvertError(FField, typed, Control());
    CheckRequiredErorr();
    if (IsNull())
        FField->SetNull(ARecord);
    else
        FField->SetAsDateTime(ARecord, QDateTimeToDateTime(QDateTime(Control()->date(), QTime(0, 0))));
}

// Refused text makes the editor not null even at the minimum date, so wrong typing is not mistaken
// for an empty field.
bool TRxDateWrapper::IsNull()
{
    return IsNoDate(Control()) && UnacceptedDateText(Control()).isEmpty();
}

TDBDateTimeEditEhWrapper::TDBDateTimeEditEhWrapper(TWrapperList *AList, const QString &AField, QDateTimeEdit *ADateEdit,
                                                   bool UseFieldParams, QLabel *AFieldCaptionLabel)
    : TDataWrapper(AList, AField, ADateEdit, AFieldCaptionLabel)
{
    PrepareNullableDate(ADateEdit);
    // Without UseFieldParams the display format, the calendar and typing settings are left as they
    // are, and no edge-of-day rule is connected.
    if (!UseFieldParams)
        return;
    switch (FField->DataType()) {
    case ftuDate: ADateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy")); break;
    case ftuTime: ADateEdit->setDisplayFormat(QStringLiteral("HH:mm:ss")); break;
    case ftuDateTime: ADateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss")); break;
    default: break;
    }
    ADateEdit->setCalendarPopup(FField->DataType() != ftuTime);
    InstallDateTyping(ADateEdit);
    // The edge of the day is chosen by the field's name, compared without regard to case; other
    // names take no edge.
    const QString name = FField->Name().toLower();
    if (name == u"begin_dt" || name == u"begin_date" || name == u"from_dt")
        FDayEdge = deBeginOfDay;
    else if (name == u"end_dt" || name == u"end_date" || name == u"till_dt")
        FDayEdge = deEndOfDay;
    // A date picked into an empty editor takes the edge of its day.
    QObject::connect(ADateEdit, &QDateTimeEdit::dateTimeChanged, ADateEdit, [ADateEdit, this](const QDateTime &dt) {
        // Only the step from empty to a date is adjusted. Picking 05.03.2024 into an empty end_dt
        // gives 23:59:59 of that day; moving on to 06.03.2024 keeps whatever time the editor then
        // holds.
        const bool fromEmpty = !FLast.isValid() || FLast <= ADateEdit->minimumDateTime();
        FLast = dt;
        if (FDayEdge == deNone || !fromEmpty || dt <= ADateEdit->minimumDateTime())
            return;
        const QTime edge = FDayEdge == deBeginOfDay ? QTime(0, 0) : QTime(23, 59, 59);
        if (dt.time() != edge) {
            // FLast is set before the editor, because setDateTime raises this same signal again.
            // The nested call then sees a previous date that is not empty and stops.
            FLast = QDateTime(dt.date(), edge);
            ADateEdit->setDateTime(FLast);
        }
    });
}

QDateTimeEdit *TDBDateTimeEditEhWrapper::Control() const
{
    return static_cast<QDateTimeEdit *>(FControl.data());
}

bool TDBDateTimeEditEhWrapper::IsReadOnly() const
{
    return Control()->isReadOnly();
}

void TDBDateTimeEditEhWrapper::SetIsReadOnly(bool Value)
{
    Control()->setReadOnly(Value);
    SetEditReadOnlyColor(Control(), Value);
}

void TDBDateTimeEditEhWrapper::LoadValue(TbuRecord ARecord)
{
    const bool null = FField->IsNull(ARecord) || FField->GetAsDateTime(ARecord) == 0;
    // Signals are blocked so that loading does not count as a pick: a begin_dt stored with 14:30
    // keeps it. The handler does not run, so FLast is set by hand.
    const QSignalBlocker block(Control());
    FLast = null ? kNoDate : DateTimeToQDateTime(FField->GetAsDateTime(ARecord));
    Control()->setDateTime(FLast);
}

void TDBDateTimeEditEhWrapper::SaveValue(TbuRecord ARecord)
{
    if (const QString typed = UnacceptedDateText(Control()); !typed.isEmpty())
        RaiseFieldConvertError(FField, typed, Control());
    CheckRequiredErorr();
    if (IsNull())
        FField->SetNull(ARecord);
    else
        FField->SetAsDateTime(ARecord, QDateTimeToDateTime(Control()->dateTime()));
}

bool TDBDateTimeEditEhWrapper::IsNull()
{
    return IsNoDate(Control()) && UnacceptedDateText(Control()).isEmpty();
}

// ---------------------------------------------------------------- numbers

namespace {

// Exact decimal text ("1 234,50", "-0.5") to the fixed-point amount; false when it is no number.
bool ParseCurrency(QString S, Currency &Out)
{
    // Plain and no-break spaces are taken as thousands separators and a comma as the decimal
    // point, so "1 234,50" becomes "1234.50".
    S.remove(u' ');
    S.remove(QChar(0x00A0));
    S.replace(u',', u'.');
    if (S.isEmpty())
        return false;
    // The sign is taken off separately because the whole part may be zero: in "-0,5" a parsed 0
    // would lose the minus.
    bool neg = false;
    if (S.startsWith(u'-') || S.startsWith(u'+')) {
        neg = S.startsWith(u'-');
        S.remove(0, 1);
    }
    const int dot = int(S.indexOf(u'.'));
    const QString whole = dot < 0 ? S : S.left(dot);
    QString frac = dot < 0 ? QString() : S.mid(dot + 1);
    // More than four decimals are refused, not rounded. One side of the point may be missing, as
    // in ",5" or "5,", but not both.
    if (frac.size() > 4 || (whole.isEmpty() && frac.isEmpty()))
        return false;
    bool ok1 = true, ok2 = true;
    const qint64 w = whole.isEmpty() ? 0 : whole.toLongLong(&ok1);
    // The fraction is padded on the right to four digits, so "5" counts as 5000 and "05" as 500. A
    // second point in the text makes this conversion fail.
    const qint64 f = frac.isEmpty() ? 0 : frac.leftJustified(4, u'0').toLongLong(&ok2);
    // The limit is tested by division before multiplying, since the product itself could overflow.
    if (!ok1 || !ok2 || w > (std::numeric_limits<qint64>::max() - f) / Currency::Scale)
        return false;
    // For "-1 234,5" the parts are 1234 and 5000, which give the raw value -12345000.
    Out = Currency::FromRaw((w * Currency::Scale + f) * (neg ? -1 : 1));
    return true;
}

} // namespace

// Counts the zeros right after the first "0.": "#,##0.00" gives 2, "0.##" gives 0. A format
// without "0." gives -1, which the constructor reads as no wish about decimals.
int TTDBNumberEditEhWrapper::DecimalsOfFormat(const QString &AFormat)
{
    const int at = int(AFormat.indexOf(QLatin1String("0.")));
    if (at < 0)
        return -1;
    int n = 0;
    for (int i = at + 2; i < AFormat.size() && AFormat[i] == u'0'; ++i)
        ++n;
    return n;
}

TTDBNumberEditEhWrapper::TTDBNumberEditEhWrapper(TWrapperList *AList, const QString &AField, QDoubleSpinBox *AControl,
                                                 bool UseFieldParams, QLabel *AFieldCaptionLabel)
    : TDataWrapper(AList, AField, AControl, AFieldCaptionLabel)
{
    // The minimum stands for "no value" and shows as an empty text.
    AControl->setRange(-1e15 - 1, 1e15);
    // IsNull needs this text to be non-empty; without it the minimum would be an ordinary number
    // and the editor could not be empty.
    AControl->setSpecialValueText(QStringLiteral(" "));
    AControl->setGroupSeparatorShown(false);
    InstallNumberTyping(AControl);
    if (!UseFieldParams)
        return;
    const TbuDataType t = FField->DataType();
    if (t == ftuCurrency || t == ftuInteger || t == ftuFloat || t == ftuInt64) {
        AControl->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // The limits start from the wide range set above and are narrowed only by those the field
        // defines. A field from 0 to 100 gets the range -1 to 100, with -1 shown as empty.
        double lo = AControl->minimum(), hi = AControl->maximum();
        if (FField->MinValue().isValid() && !FField->MinValue().isNull())
            lo = FField->MinValue().toDouble() - 1; // one below: the "no value" step
        if (FField->MaxValue().isValid() && !FField->MaxValue().isNull())
            hi = FField->MaxValue().toDouble();
        AControl->setRange(lo, hi);
        if (t == ftuInteger || t == ftuInt64)
            AControl->setDecimals(0);
        else {
            // Currency holds four decimal places, so a longer format is cut to 4 for it; a float
            // takes the format's count as it is.
            const int d = DecimalsOfFormat(FField->Format());
            if (d >= 0)
                AControl->setDecimals(t == ftuCurrency ? qMin(d, 4) : d);
            else if (t == ftuCurrency) {
                // The money format: two places, like the grids show amounts.
                AControl->setDecimals(2);
                // Marks that the two places are only a default, which lets LoadValue change them
                // from record to record. A format from the field is not overridden.
                FMoneyDefault = true;
            }
        }
    }
}

QDoubleSpinBox *TTDBNumberEditEhWrapper::Control() const
{
    return static_cast<QDoubleSpinBox *>(FControl.data());
}

bool TTDBNumberEditEhWrapper::IsReadOnly() const
{
    return Control()->isReadOnly();
}

void TTDBNumberEditEhWrapper::SetIsReadOnly(bool Value)
{
    Control()->setReadOnly(Value);
    SetEditReadOnlyColor(Control(), Value);
}

void TTDBNumberEditEhWrapper::LoadValue(TbuRecord ARecord)
{
    QDoubleSpinBox *c = Control();
    const QSignalBlocker block(c);
    // Text refused for the previous record must not be reported against this one.
    ClearUnacceptedNumber(c);
    if (FField->IsNull(ARecord)) {
        c->setValue(c->minimum());
        FLoadedValue = QVariant();
    } else if (FField->DataType() == ftuCurrency) {
        // For 12.34 the raw value 123400 leaves remainder 0 by 100, so two places do; for 12.345
        // the raw 123450 leaves 50 and four are shown.
        const Currency v = FField->GetAsCurrency(ARecord);
        // A value with parts of a kopeck shows them all rather than rounding them away.
        if (FMoneyDefault)
            c->setDecimals(v.Value % 100 != 0 ? 4 : 2);
        // Must follow setDecimals, because the spin box rounds a value to the decimals it has at
        // that moment.
        c->setValue(v.ToDouble());
        FLoadedValue = QVariant::fromValue(v);
    } else {
        c->setValue(FField->GetAsFloat(ARecord));
        FLoadedValue = FField->GetAsVariant(ARecord);
    }
    // Taken last, after decimals and value are set, as SaveValue compares with this exact text to
    // see whether the user changed anything.
    FLoadedText = c->cleanText();
}

void TTDBNumberEditEhWrapper::SaveValue(TbuRecord ARecord)
{
    QDoubleSpinBox *c = Control();
    if (const QString refused = UnacceptedNumberText(c); !refused.isEmpty())
        RaiseFieldConvertError(FField, refused, c);
    CheckRequiredErorr();
    if (IsNull()) {
        FField->SetNull(ARecord);
        return;
    }
    // Unchanged text writes the loaded value back, not the displayed one. An amount of 12.3456
    // shown as 12.35 under a two-place format is saved as 12.3456, and a 64-bit number too large
    // for an exact double keeps all its digits. After loading a null there is no loaded value, so
    // the text is always read.
    const bool untouched = c->cleanText() == FLoadedText && FLoadedValue.isValid();
    switch (FField->DataType()) {
    case ftuCurrency: {
        // Changed amounts are parsed from their decimal text, which avoids the binary rounding of
        // the spin box's double.
        Currency v;
        if (untouched)
            v = FLoadedValue.value<Currency>();
        else if (!ParseCurrency(c->cleanText(), v))
            RaiseFieldConvertError(FField, c->cleanText(), c);
        FField->SetAsCurrency(ARecord, v);
        break;
    }
    case ftuInteger: FField->SetAsInteger(ARecord, qint32(std::llround(c->value()))); break;
    case ftuInt64:
        FField->SetAsInt64(ARecord, untouched ? FLoadedValue.toLongLong() : c->cleanText().toLongLong());
        break;
    default: FField->SetAsFloat(ARecord, c->value()); break;
    }
}

// Null is the lowest step of the range, which is why the constructor puts the minimum one below
// the field's own smallest value.
bool TTDBNumberEditEhWrapper::IsNull()
{
    return Control()->value() <= Control()->minimum() && !Control()->specialValueText().isEmpty();
}
