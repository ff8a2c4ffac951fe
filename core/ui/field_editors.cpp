/*
 * Turns a field of a record into an editable Qt control and carries the value both ways. The
 * field's data type decides the widget and an editor kind; loading, saving and checking then
 * branch on that kind and on the widget's actual class. The usual path is construction, LoadValue,
 * ShowEditor, user input, CanEndEdit, SaveValue and HideEditor. Change signals set a modified
 * flag, which loading suppresses, and lookup combos keep a list of records parallel to their rows.
 * The number and date controls report null as an invalid QVariant, and the number control raises
 * EConvertError for text it cannot read.
 */
#include "ui/field_editors.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "ui/combo_proxy.h"
#include "ui/length_limiter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyle>

#include <limits>

QString CantCreateEditorText(TbuField *AField)
{
    return QStringLiteral("Can't create editor for field: ") + (AField ? AField->Name() : QString());
}

// ---- TswNumberEdit

TswNumberEdit::TswNumberEdit(TNumberKind AKind, QWidget *Parent) : QLineEdit(Parent), FKind(AKind) {}

// Both bounds are inclusive. Until this is called, Value accepts whatever fits a qint64 and the
// page keys step without a limit.
void TswNumberEdit::SetRange(qint64 AMin, qint64 AMax)
{
    FMin = AMin;
    FMax = AMax;
    FHasRange = true;
}

// Empty or blank text is null, not zero. Other text must convert as a whole, otherwise
// EConvertError is raised with the text as the user typed it.
QVariant TswNumberEdit::Value() const
{
    // Ordinary and no-break spaces are dropped throughout, so a grouped "1 234" reads as 1234.
    const QString S = text().trimmed().remove(u' ').remove(QChar(0xA0));
    if (S.isEmpty())
        return QVariant();
    auto Bad = [&]() -> EConvertError {
        return EConvertError(QStringLiteral("'%1' is not a valid %2 value")
                                 .arg(text(), FKind == nkInteger || FKind == nkInt64 ? QStringLiteral("integer")
                                                                                     : QStringLiteral("number")));
    };
    switch (FKind) {
    case nkInteger:
    case nkInt64: {
        bool Ok = false;
        const qint64 V = S.toLongLong(&Ok);
        if (!Ok)
            throw Bad();
        if (FHasRange && (V < FMin || V > FMax))
            throw EConvertError(QStringLiteral("%1 is out of range %2..%3").arg(S).arg(FMin).arg(FMax));
        // The integer kind can also carry an unsigned range, so only values that fit 32 signed
        // bits are narrowed: 7 returns a qint32, while 3000000000 stays a qint64 instead of
        // wrapping negative.
        return FKind == nkInteger && V >= std::numeric_limits<qint32>::min() && V <= std::numeric_limits<qint32>::max()
                   ? QVariant(qint32(V))
                   : QVariant(V);
    }
    case nkFloat: {
        bool Ok = false;
        // Comma and point both serve as the decimal mark: "1,5" gives 1.5. Neither works as a
        // group separator, since "1,234.5" becomes "1.234.5" and fails.
        const double V = QString(S).replace(u',', u'.').toDouble(&Ok);
        if (!Ok)
            throw Bad();
        return V;
    }
    case nkCurrency: {
        // Money stays exact: the decimal text goes to the field's own conversion.
        static const QRegularExpression Re(QStringLiteral("^[+-]?\\d+([.,]\\d+)?$"));
        // The pattern needs digits on both sides of the mark and allows no exponent, so "12,50"
        // passes as "12.50" while ".5", "5." and "1e3" raise.
        if (!Re.match(S).hasMatch())
            throw Bad();
        return QString(S).replace(u',', u'.');
    }
    }
    return QVariant();
}

// Null clears the text, which Value reads back as null. Setting the text emits textChanged, so an
// owner that tracks changes sees it as an edit unless it suppresses that itself.
void TswNumberEdit::SetValue(const QVariant &V)
{
    if (!V.isValid() || V.isNull()) {
        setText(QString());
        return;
    }
    switch (FKind) {
    case nkInteger:
    case nkInt64: setText(QString::number(V.toLongLong())); break;
    // Fifteen significant digits hide binary noise: 0.1 shows as 0.1, not as 0.10000000000000001.
    case nkFloat: setText(QString::number(V.toDouble(), 'g', 15)); break;
    case nkCurrency: setText(V.toString()); break;
    }
}

void TswNumberEdit::keyPressEvent(QKeyEvent *E)
{
    // The up-down button's keys step integer values within the range.
    if (FUpDown && (FKind == nkInteger || FKind == nkInt64) && (E->key() == Qt::Key_PageUp || E->key() == Qt::Key_PageDown)) {
        // Value raises for unreadable or out-of-range text; the catch below turns that into a beep
        // and leaves the text alone.
        try {
            const QVariant V = Value();
            // An empty editor counts as 0, so the first Page Up gives 1 when the range allows it.
            qint64 N = V.isValid() ? V.toLongLong() : 0;
            // The bound is tested before the step, so with a range set N cannot overflow. At the
            // bound the same number is written again.
            if (E->key() == Qt::Key_PageUp && (!FHasRange || N < FMax))
                ++N;
            else if (E->key() == Qt::Key_PageDown && (!FHasRange || N > FMin))
                --N;
            setText(QString::number(N));
            // setText clears the line edit's modified flag and does not emit textEdited, so both
            // are supplied by hand to make a step look like typing.
            setModified(true);
            Q_EMIT textEdited(text());
        } catch (const EConvertError &) {
            QApplication::beep();
        }
        return;
    }
    QLineEdit::keyPressEvent(E);
}

// ---- TswDateTimeEdit

TswDateTimeEdit::TswDateTimeEdit(TKind AKind, QWidget *Parent) : QDateTimeEdit(Parent), FKind(AKind)
{
    // The minimum doubles as the null value: SetValue moves there for null, and Qt shows the
    // special text in its place. That text is one space because an empty special text would switch
    // the feature off.
    setMinimumDateTime(QDateTime(QDate(1753, 1, 1), QTime(0, 0)));
    setSpecialValueText(QStringLiteral(" "));
    switch (FKind) {
    case dtkDateEh: setDisplayFormat(QStringLiteral("dd.MM.yyyy")); setCalendarPopup(true); break;
    case dtkTimeEh: setDisplayFormat(QStringLiteral("HH:mm:ss")); break;
    case dtkDateTimeEh: setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss")); setCalendarPopup(true); break;
    }
    // Runs on each change, from the user or from code. The time is adjusted only when the value
    // goes from empty to filled, so later edits keep the time the user chose. With dtkeEndEh,
    // picking 05.03.2024 into an empty editor gives 05.03.2024 23:59:59.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &) {
        // A date picked into an empty value: the start or the end of the day.
        const bool WasEmpty = FWasEmpty;
        FWasEmpty = IsEmpty();
        if (FSetting || !WasEmpty || FWasEmpty || FKindEx == dtkeNoneEh || FKind == dtkTimeEh)
            return;
        // setTime emits dateTimeChanged again; the flag makes that nested call return early.
        FSetting = true;
        setTime(FKindEx == dtkeEndEh ? QTime(23, 59, 59) : QTime(0, 0));
        FSetting = false;
    });
}

QVariant TswDateTimeEdit::Value() const
{
    if (IsEmpty())
        return QVariant();
    switch (FKind) {
    case dtkDateEh: return date();
    case dtkTimeEh: return time();
    case dtkDateTimeEh: return dateTime();
    }
    return QVariant();
}

// FSetting keeps the change handler from replacing the time of a loaded value with the start or
// end of the day.
void TswDateTimeEdit::SetValue(const QVariant &V)
{
    FSetting = true;
    // A bare time is placed on a date well above the minimum. On the minimum's own date, midnight
    // would equal the null value and show as blank.
    if (!V.isValid() || V.isNull())
        setDateTime(minimumDateTime());
    else if (V.metaType().id() == QMetaType::QTime)
        setDateTime(QDateTime(QDate(2000, 1, 1), V.toTime()));
    else if (V.metaType().id() == QMetaType::QDate)
        setDateTime(QDateTime(V.toDate(), QTime(0, 0)));
    else
        setDateTime(V.toDateTime());
    // Set explicitly because setDateTime emits nothing when the value is unchanged, and the next
    // pick depends on this flag.
    FWasEmpty = IsEmpty();
    FSetting = false;
}

// ---- TVTDBCheckBoxEh

TVTDBCheckBoxEh::TVTDBCheckBoxEh(QWidget *Parent) : QCheckBox(Parent)
{
    // The third state stands for null: loading shows a null field as partially checked, and saving
    // that state writes null back.
    setTristate(true);
}

// ---- TswFieldEditor

namespace {

bool IsNameOf(const QString &Name, std::initializer_list<const char *> Names)
{
    for (const char *N : Names)
        if (Name.compare(QLatin1String(N), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// With SkipError a field without a suitable control leaves the object usable but inert: the kind
// is pkUnknown, Value is invalid and SetValue does nothing. Otherwise construction raises.
TswFieldEditor::TswFieldEditor(QWidget *AOwner, TbuField *AField, bool AHaveBorder, bool AFlat, bool SkipError)
    : FField(AField)
{
    CreateControl(AOwner, AHaveBorder, AFlat);
    if (!FEditor && !SkipError)
        throw EbvxException(CantCreateEditorText(AField));
    WatchChanges();
}

// The widget is deleted here although AOwner is its Qt parent. After ReplaceEditor this is the
// replacement, so the caller must not delete that one separately.
TswFieldEditor::~TswFieldEditor()
{
    delete FEditor.data();
}

// Leaves FEditor unset and the kind pkUnknown for a null field or a type outside the switch; the
// constructor decides whether that is an error.
void TswFieldEditor::CreateControl(QWidget *AOwner, bool AHaveBorder, bool AFlat)
{
    FKind = pkUnknown;
    if (!FField)
        return;
    switch (FField->DataType()) {
    case ftuString:
    case ftuChar:
    case ftuWideString:
        if (FField->FieldKind() == fkLookup) {
            auto *Combo = new QComboBox(AOwner);
            Combo->setEditable(false);
            Combo->setMaxVisibleItems(16);
            if (auto *L = dynamic_cast<TbuLookupField *>(FField)) {
                // The lookup must be resolved before its container and result field are read
                // below.
                if (!L->IsResolved())
                    L->LookupUpdate();
                TbuDataContainer *LC = L->LookupContainer();
                // The metadata's empty value first: it stands for no record.
                if (const QString Empty = LookupNullCaption(FField); !Empty.isEmpty()) {
                    Combo->addItem(Empty, QString());
                    FComboRecords.push_back(nullptr);
                }
                if (LC && LC->Records()->RecordCount() > 0) {
                    TbuField *Key = LC->FieldByName(L->sLookupKeyFields());
                    TbuField *Result = L->LookupResultField();
                    for (TbuRecord R : *LC->Records()) {
                        // The row shows the result field's text and carries the key as text in its
                        // item data; saving writes that key, not the caption.
                        Combo->addItem(Result ? Result->GetDisplayText(R, QString()) : QString(),
                                       Key->GetAsString(R));
                        FComboRecords.push_back(R);
                    }
                }
            }
            FEditor = Combo;
            FKind = pkComboBox;
        } else if (FField->SubType().toUpper() == QStringLiteral("MEMO")) {
            auto *Memo = new QPlainTextEdit(AOwner);
            Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            Memo->setMinimumHeight(Memo->fontMetrics().height() * 4 + 8);
            FEditor = Memo;
            FKind = pkSimple;
        } else {
            auto *Edit = new QLineEdit(AOwner);
            // A char field takes one character whatever its size says. A limit of zero or less
            // means no limit.
            const int Max = FField->DataType() == ftuChar ? 1 : FField->MaxSize();
            if (Max > 0) {
                // The column counts characters, as the line edit does.
                Edit->setMaxLength(Max);
                InstallCharLengthLimiter(Edit);
            }
            FEditor = Edit;
            FKind = pkSimple;
        }
        break;
    case ftuCurrency:
    case ftuInteger:
    case ftuFloat:
    case ftuInt64: {
        const auto K = FField->DataType() == ftuCurrency ? TswNumberEdit::nkCurrency
                       : FField->DataType() == ftuFloat  ? TswNumberEdit::nkFloat
                       : FField->DataType() == ftuInt64  ? TswNumberEdit::nkInt64
                                                         : TswNumberEdit::nkInteger;
        auto *Num = new TswNumberEdit(K, AOwner);
        Num->SetDisplayFormat(FField->Format());
        if (K == TswNumberEdit::nkInteger) {
            // An unsigned field still uses the integer kind, so its upper bound of 4294967295 lies
            // beyond qint32 and Value returns such numbers as qint64.
            if (FField->HasOption(ffuUnsigned))
                Num->SetRange(0, 4294967295LL);
            else
                Num->SetRange(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        } else if (K == TswNumberEdit::nkInt64) {
            // The full range rejects nothing, but it sets the bounds that stop the page keys at
            // the extremes instead of overflowing.
            Num->SetRange(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        }
        Num->SetDecimalPlaces(K == TswNumberEdit::nkCurrency ? 4 : K == TswNumberEdit::nkFloat ? 8 : 0);
        Num->SetUpDown(FField->FieldKind() == fkData || FField->FieldKind() == fkDataLookup);
        FEditor = Num;
        FKind = pkSimple;
        break;
    }
    case ftuDate:
    case ftuTime:
    case ftuDateTime: {
        const auto K = FField->DataType() == ftuDate   ? TswDateTimeEdit::dtkDateEh
                       : FField->DataType() == ftuTime ? TswDateTimeEdit::dtkTimeEh
                                                       : TswDateTimeEdit::dtkDateTimeEh;
        auto *D = new TswDateTimeEdit(K, AOwner);
        // The field name decides which time a date picked into an empty editor receives; other
        // names leave the time as picked.
        if (IsNameOf(FField->Name(), {"begin_dt", "begin_date", "from_dt"}))
            D->SetKindEx(dtkeBeginEh);
        else if (IsNameOf(FField->Name(), {"end_dt", "end_date", "till_dt"}))
            D->SetKindEx(dtkeEndEh);
        FEditor = D;
        FKind = pkSimple;
        break;
    }
    case ftuBoolean:
        FEditor = new TVTDBCheckBoxEh(AOwner);
        FKind = pkCheckBox;
        break;
    default: return;
    }
    if (FKind == pkCheckBox)
        return;
    const Qt::Alignment A = FField->Align() == taRightJustify ? Qt::AlignRight
                            : FField->Align() == taCenter     ? Qt::AlignHCenter
                                                              : Qt::AlignLeft;
    // Number editors derive from QLineEdit and are styled here as well. Memos and combos keep
    // their default alignment and frame.
    if (auto *E = qobject_cast<QLineEdit *>(FEditor.data())) {
        E->setAlignment(A | Qt::AlignVCenter);
        E->setFrame(AHaveBorder);
        // Without a border the flat bevel still shows where the editor is.
        if (!AHaveBorder)
            E->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(highlight); padding: 0 2px; }"));
    } else if (auto *D = qobject_cast<QDateTimeEdit *>(FEditor.data())) {
        D->setAlignment(A | Qt::AlignVCenter);
    }
    Q_UNUSED(AFlat);
}

// Connects the one signal that reports a change for the widget's class. These signals also fire
// for changes made by code, so calling SetValue directly marks the editor modified, while
// LoadValue does not.
void TswFieldEditor::WatchChanges()
{
    QWidget *E = FEditor.data();
    if (!E)
        return;
    auto Mark = [this] {
        if (!FLoading)
            FModified = true;
    };
    if (auto *L = qobject_cast<QLineEdit *>(E))
        QObject::connect(L, &QLineEdit::textChanged, L, Mark);
    else if (auto *M = qobject_cast<QPlainTextEdit *>(E))
        QObject::connect(M, &QPlainTextEdit::textChanged, M, Mark);
    else if (auto *C = qobject_cast<QComboBox *>(E))
        QObject::connect(C, &QComboBox::currentIndexChanged, C, Mark);
    else if (auto *D = qobject_cast<QDateTimeEdit *>(E))
        QObject::connect(D, &QDateTimeEdit::dateTimeChanged, D, Mark);
    else if (auto *B = qobject_cast<QCheckBox *>(E))
        QObject::connect(B, &QCheckBox::stateChanged, B, Mark);
}

// Takes over another control, or none, which forces pkUnknown whatever kind is passed. The
// previous widget is not deleted here.
void TswFieldEditor::ReplaceEditor(QWidget *AEditor, TswCEPropertyKind AKind)
{
    FEditor = AEditor;
    FKind = AEditor ? AKind : pkUnknown;
    // The records matched the rows of the previous combo. Left in place, they would make loading
    // and saving use wrong rows.
    FComboRecords.clear();
    WatchChanges();
}

QVariant TswFieldEditor::Value() const
{
    QWidget *E = FEditor.data();
    switch (FKind) {
    case pkUnknown: return QVariant();
    case pkCheckBox:
        // A partially checked box reads as false here. SaveValue therefore looks at the check
        // state itself to tell null from false.
        if (auto *B = qobject_cast<QCheckBox *>(E))
            return B->checkState() == Qt::Checked;
        return false;
    default: break;
    }
    // The number test must precede the QLineEdit test: a number editor passes both, and the later
    // one would return raw text without conversion or range check.
    if (auto *N = qobject_cast<TswNumberEdit *>(E))
        return N->Value();
    if (auto *D = qobject_cast<TswDateTimeEdit *>(E))
        return D->Value();
    if (auto *L = qobject_cast<QLineEdit *>(E))
        return L->text();
    if (auto *M = qobject_cast<QPlainTextEdit *>(E))
        return M->toPlainText();
    // The result is the row's key text, not its caption; no selection gives an invalid value.
    if (auto *C = qobject_cast<QComboBox *>(E))
        return C->currentIndex() >= 0 ? C->currentData() : QVariant();
    return QVariant();
}

void TswFieldEditor::SetValue(const QVariant &V)
{
    QWidget *E = FEditor.data();
    if (FKind == pkUnknown || !E)
        return;
    if (FKind == pkCheckBox) {
        if (auto *B = qobject_cast<QCheckBox *>(E))
            B->setCheckState(!V.isValid() || V.isNull() ? Qt::PartiallyChecked
                             : V.toBool()                ? Qt::Checked
                                                         : Qt::Unchecked);
        return;
    }
    // Same order as in Value, number editor before plain line edit. A combo is searched by key,
    // and a key without a row clears the selection.
    if (auto *N = qobject_cast<TswNumberEdit *>(E))
        N->SetValue(V);
    else if (auto *D = qobject_cast<TswDateTimeEdit *>(E))
        D->SetValue(V);
    else if (auto *L = qobject_cast<QLineEdit *>(E))
        L->setText(V.toString());
    else if (auto *M = qobject_cast<QPlainTextEdit *>(E))
        M->setPlainText(V.toString());
    else if (auto *C = qobject_cast<QComboBox *>(E))
        C->setCurrentIndex(C->findData(V));
}

// Without a control there is nothing to track, and the answer is true.
bool TswFieldEditor::Modified() const
{
    return FEditor ? FModified : true;
}

// Shows the record's value and starts a new round of change tracking. The modified flag is cleared
// even when reading the field failed.
void TswFieldEditor::LoadValue(TbuRecord ARecord)
{
    FLoading = true;
    try {
        QWidget *E = FEditor.data();
        switch (FKind) {
        case pkCheckBox: SetValue(FField->IsNull(ARecord) ? QVariant() : QVariant(FField->GetAsBool(ARecord))); break;
        // Currency is passed as text, because the number editor shows it unchanged and a detour
        // through a floating value could alter digits.
        case pkSimple:
            if (FField->IsNull(ARecord))
                SetValue(QVariant());
            else if (auto *N = qobject_cast<TswNumberEdit *>(E); N && N->NumberKind() == TswNumberEdit::nkCurrency)
                N->SetValue(FField->GetAsString(ARecord));
            else
                SetValue(FField->GetAsVariant(ARecord));
            break;
        // Only the display text is shown; SaveValue writes nothing for this kind and leaves that
        // to OnSaveValue.
        case pkSimpleButton:
            if (auto *L = qobject_cast<QLineEdit *>(E))
                L->setText(FField->GetDisplayText(ARecord, QString()));
            break;
        case pkComboBox:
            if (auto *C = qobject_cast<QComboBox *>(E)) {
                int Index = -1;
                if (auto *L = dynamic_cast<TbuLookupField *>(FField)) {
                    TbuRecord Found = nullptr;
                    // The row is found by record identity, not by caption, so equal captions do
                    // not confuse it. A record missing from the list leaves index -1, no
                    // selection.
                    if (L->LocateLookupRecord(ARecord, Found) && Found) {
                        auto It = std::find(FComboRecords.begin(), FComboRecords.end(), Found);
                        if (It != FComboRecords.end())
                            Index = int(It - FComboRecords.begin());
                    } else if (!FComboRecords.empty() && !FComboRecords.front() && !L->KeyFields().isEmpty()
                               && L->KeyFields().first()->IsNull(ARecord)) {
                        // The empty row is chosen only if it exists and the record's own key is
                        // null. A key that finds no record stays unselected, so a dangling key
                        // does not look like null.
                        Index = 0;
                    }
                }
                C->setCurrentIndex(Index);
            }
            break;
        case pkUnknown: break;
        }
    } catch (const std::exception &) {
        // A value the control cannot show leaves it as it was.
    }
    FLoading = false;
    FModified = false;
    if (auto *L = qobject_cast<QLineEdit *>(FEditor.data()))
        L->setModified(false);
    // Called after the flags are reset, so a change the handler makes to the control counts as a
    // modification.
    if (OnLoadValue)
        OnLoadValue(this, ARecord);
}

// Calculated fields are not written, but OnSaveValue still runs for them. The modified flag stays
// as it was until the next load.
void TswFieldEditor::SaveValue(TbuRecord ARecord)
{
    if (FField->FieldKind() != fkCalc) {
        switch (FKind) {
        case pkCheckBox:
            if (auto *B = qobject_cast<QCheckBox *>(FEditor.data())) {
                if (B->checkState() == Qt::PartiallyChecked)
                    FField->SetNull(ARecord);
                else
                    FField->SetAsBool(ARecord, B->checkState() == Qt::Checked);
            }
            break;
        case pkSimple: {
            // A text that does not convert raises here and reaches the user (never dropped).
            auto *D = qobject_cast<TswDateTimeEdit *>(FEditor.data());
            const QVariant V = Value();
            // A time is written as its displayed text, such as "14:30:00". An empty time editor
            // takes the other branch and passes an invalid value.
            if (D && D->Kind() == TswDateTimeEdit::dtkTimeEh && V.isValid())
                FField->SetAsString(ARecord, D->text());
            else
                FField->SetAsVariant(ARecord, V);
            break;
        }
        case pkComboBox:
            if (auto *C = qobject_cast<QComboBox *>(FEditor.data())) {
                auto *L = dynamic_cast<TbuLookupField *>(FField);
                // A lookup field has no value of its own to store: the choice goes to the first
                // key field of the edited record.
                TbuField *Own = L && !L->KeyFields().isEmpty() ? L->KeyFields().first() : nullptr;
                const int I = C->currentIndex();
                // Tested before the caption, because the empty row has a visible caption and would
                // otherwise be saved as a key.
                if (Own && I >= 0 && I < int(FComboRecords.size()) && !FComboRecords[size_t(I)]) {
                    Own->SetNull(ARecord);
                } else if (Own) {
                    if (!C->currentText().isEmpty()) {
                        if (I >= 0)
                            Own->SetAsString(ARecord, C->currentData().toString());
                    } else {
                        Own->SetAsString(ARecord, QString());
                    }
                }
            }
            break;
        case pkSimpleButton:
        case pkUnknown: break;
        }
    }
    if (OnSaveValue)
        OnSaveValue(this, ARecord);
}

// Only required fields are tested for a value; an optional field passes whatever it holds, and
// conversion errors wait for the save.
bool TswFieldEditor::CheckValue()
{
    bool Allow = FKind != pkUnknown;
    if (Allow && FField->HasOption(ffuRequired)) {
        switch (FKind) {
        case pkCheckBox:
            if (auto *B = qobject_cast<QCheckBox *>(FEditor.data()))
                Allow = B->checkState() != Qt::PartiallyChecked;
            break;
        case pkSimple:
            try {
                Allow = !IsNullForField(FField, Value());
            } catch (const EConvertError &) {
                // Not null; the conversion error is the save's to report.
                Allow = true;
            }
            break;
        case pkComboBox:
            if (auto *C = qobject_cast<QComboBox *>(FEditor.data()))
                Allow = C->currentIndex() >= 0;
            break;
        default: break;
        }
    }
    // Runs after the built-in checks even when they have already refused, including for an editor
    // without a control.
    if (OnCheckValue)
        OnCheckValue(this, Allow);
    return Allow;
}

// Works for line edits, number editors included; memos, combos, dates and check boxes get null.
// The action belongs to the line edit and goes with it.
QAction *TswFieldEditor::AddButton()
{
    auto *L = qobject_cast<QLineEdit *>(FEditor.data());
    if (!L || FKind == pkCheckBox || FKind == pkUnknown)
        return nullptr;
    auto *A = L->addAction(L->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    A->setText(QStringLiteral("..."));
    QObject::connect(A, &QAction::triggered, L, [this, A] {
        bool Handled = false;
        DoEditButtonClick(A, Handled);
    });
    return A;
}

void TswFieldEditor::DoEditButtonClick(QObject *Sender, bool &Handled)
{
    // Set before the handler runs, so a click counts as handled even when no handler is assigned.
    Handled = true;
    if (OnClickButton)
        OnClickButton(Sender, this);
}

// Requires a preceding ShowEditor and no lock. Those two refusals are silent; a failed value check
// beeps.
bool TswFieldEditor::CanEndEdit()
{
    if (!FEditing || FEditingLocked)
        return false;
    if (!CheckValue()) {
        QApplication::beep();
        return false;
    }
    return true;
}

void TswFieldEditor::ShowEditor()
{
    QWidget *E = FEditor.data();
    if (!E)
        return;
    // Another widget may still hold the mouse, for instance during a press that opened the editor,
    // and would keep receiving the clicks meant for it.
    if (QWidget *G = QWidget::mouseGrabber())
        G->releaseMouse();
    E->show();
    // Selecting the whole text lets the first keystroke replace the old value.
    if (auto *L = qobject_cast<QLineEdit *>(E))
        L->selectAll();
    FEditing = true;
}

void TswFieldEditor::HideEditor(QWidget *AFocusControl)
{
    FEditing = false;
    QWidget *E = FEditor.data();
    if (!E)
        return;
    // Focus moves before hiding, since Qt would otherwise pass it to the next widget in the tab
    // chain. It moves only if the editor or a child has it, so focus the user placed elsewhere is
    // kept.
    if ((E->hasFocus() || E->isAncestorOf(QApplication::focusWidget())) && AFocusControl &&
        AFocusControl->focusPolicy() != Qt::NoFocus)
        AFocusControl->setFocus();
    E->hide();
}
