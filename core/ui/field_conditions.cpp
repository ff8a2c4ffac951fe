/*
 * Decides which records pass a set of filters and which cells or rows get their own colour or
 * font, and turns both kinds of rule into text and back. A rule holds its field by name; Init
 * looks the field up in a field list and parses the rule's texts into typed values. Check then
 * compares a record by type, or by display text where there are no typed values. The lists at the
 * end combine rules: enabled filters must hold together, while formats are scanned in order and
 * the first fitting one wins, with a cell's font format going before a row's.
 */
#include "ui/field_conditions.h"

#include "containers/field_lists.h"
#include "containers/fields.h"

#include <QLocale>
#include <QStringMatcher>

#include <algorithm>

// The order follows the operation numbers that AsString writes. Numbers 8 and 9 are the two range
// operations, and SetAsString relies on just these positions, so moving an entry would change the
// meaning of strings already stored.
const char *const CompareOperationCaptions[12] = {
    "равно", "не равно", "больше", "меньше", "больше или равно", "меньше или равно",
    "равно по маске (*?)", "не равно по маске (*?)", "между", "вне", "есть в списке", "отсутствует в списке",
};

// ---- wildcard

namespace {

// Leftmost place of a piece with "?" in Text from From; -1 when none.
qsizetype FindPiece(QStringView Piece, QStringView Text, qsizetype From)
{
    if (!Piece.contains(u'?'))
        return Text.indexOf(Piece, From);
    // Negative when the piece is longer than the text; the loop then does not run and the answer
    // is -1.
    const qsizetype Last = Text.size() - Piece.size();
    for (qsizetype i = From; i <= Last; ++i) {
        qsizetype j = 0;
        while (j < Piece.size() && (Piece[j] == u'?' || Piece[j] == Text[i + j]))
            ++j;
        if (j == Piece.size())
            return i;
    }
    return -1;
}

// A "?" stands for exactly one character, so a piece has a fixed length and one bounds test before
// the loop is enough.
bool PieceAt(QStringView Piece, QStringView Text, qsizetype At)
{
    if (At < 0 || At + Piece.size() > Text.size())
        return false;
    for (qsizetype j = 0; j < Piece.size(); ++j)
        if (Piece[j] != u'?' && Piece[j] != Text[At + j])
            return false;
    return true;
}

} // namespace

// Matches the whole text, case-sensitively; TextCheck upper-cases both sides first. For "a*c?*e"
// and "abcde" the pieces are "a", "c?" and "e": the ends fit, Pos is 1 and End is 4, "c?" is found
// at 2 within "abcd", and the result is true.
bool WildcardMatch(QStringView Pattern, QStringView Text)
{
    // Without a "*" the split gives one piece, and the lengths must then be equal. A lone "*"
    // gives two empty pieces, which fit any text.
    const QList<QStringView> Pieces = Pattern.split(u'*');
    if (Pieces.size() == 1)
        return Pattern.size() == Text.size() && PieceAt(Pattern, Text, 0);
    // First piece anchored at the start, last at the end, the ones between leftmost (greedy is
    // right for them: an earlier place never leaves less room for the rest).
    const QStringView First = Pieces.front(), Last = Pieces.back();
    // Keeps the two anchored pieces from sharing characters: "ab*ba" must not match "aba", where 2
    // + 2 is more than 3.
    if (First.size() + Last.size() > Text.size())
        return false;
    if (!PieceAt(First, Text, 0) || !PieceAt(Last, Text, Text.size() - Last.size()))
        return false;
    qsizetype Pos = First.size();
    const qsizetype End = Text.size() - Last.size();
    for (qsizetype i = 1; i + 1 < Pieces.size(); ++i) {
        // Neighbouring stars, as in "a**b", leave an empty piece between them that asks for
        // nothing.
        const QStringView P = Pieces[i];
        if (P.isEmpty())
            continue;
        // The text is cut at End so that a middle piece cannot use characters already taken by the
        // last one.
        const qsizetype At = FindPiece(P, Text.left(End), Pos);
        if (At < 0)
            return false;
        Pos = At + P.size();
    }
    return true;
}

// ---- value list

bool TConditionValues::Add(const QString &Value)
{
    // The folded key makes values differing only in case duplicates. The spelling added first
    // stays in the list, and the false result lets AddStrValue skip Changed.
    const QString Key = Value.toCaseFolded();
    if (FSet.contains(Key))
        return false;
    FSet.insert(Key);
    // Sorted without regard to case, by the user's locale.
    auto It = std::lower_bound(FValues.begin(), FValues.end(), Value, [](const QString &A, const QString &B) {
        return QString::localeAwareCompare(A.toCaseFolded(), B.toCaseFolded()) < 0;
    });
    FValues.insert(It, Value);
    return true;
}

void TConditionValues::Clear()
{
    FValues.clear();
    FSet.clear();
}

QString TConditionValues::DelimitedText() const
{
    // A lone empty value would otherwise give an empty string, which reads back as a list with no
    // values.
    if (FValues.size() == 1 && FValues[0].isEmpty())
        return QStringLiteral("\"\"");
    QStringList Out;
    for (const QString &S : FValues) {
        bool Quote = false;
        // Blanks and control characters need quotes as well as the separator, because the reader
        // ends an unquoted value at them. The values [a b] and [x"y] come out as "a b";"x""y".
        for (QChar C : S)
            if (C.unicode() <= ' ' || C == u'"' || C == u';') {
                Quote = true;
                break;
            }
        if (Quote) {
            QString Q = S;
            Q.replace(u'"', QStringLiteral("\"\""));
            Out << u'"' + Q + u'"';
        } else {
            Out << S;
        }
    }
    return Out.join(u';');
}

// Replaces the list with the values read from the text. Blanks separate values just as semicolons
// do, so [a b;c] gives three values, and duplicates are dropped by Add. A quoted value without a
// closing quote runs to the end of the text.
void TConditionValues::SetDelimitedText(const QString &Text)
{
    Clear();
    const qsizetype N = Text.size();
    qsizetype P = 0;
    auto Blank = [&](qsizetype i) { return i < N && Text[i].unicode() >= 1 && Text[i].unicode() <= ' '; };
    while (Blank(P))
        ++P;
    while (P < N) {
        QString S;
        if (Text[P] == u'"') {
            ++P;
            while (P < N) {
                if (Text[P] == u'"') {
                    // A doubled quote inside quotes is one literal quote; a single one closes the
                    // value.
                    if (P + 1 < N && Text[P + 1] == u'"') {
                        S += u'"';
                        P += 2;
                        continue;
                    }
                    ++P;
                    break;
                }
                S += Text[P++];
            }
        } else {
            const qsizetype B = P;
            while (P < N && Text[P].unicode() > ' ' && Text[P] != u';')
                ++P;
            S = Text.mid(B, P - B);
        }
        Add(S);
        while (Blank(P))
            ++P;
        if (P < N && Text[P] == u';') {
            // A semicolon as the very last character stands for one more, empty value: "a;" gives
            // "a" and "". The loop would end without adding it.
            if (P + 1 == N)
                Add(QString());
            do
                ++P;
            while (Blank(P));
        }
    }
}

// ---- condition

TFieldCondition::~TFieldCondition()
{
    ReleaseValues();
}

// Disposes the typed values through the handler that created them, not through the current field,
// since Init has already replaced FField when it calls this. The handler must therefore be cleared
// last.
void TFieldCondition::ReleaseValues()
{
    if (FValueHandler) {
        if (FPValueA)
            FValueHandler->DisposeValue(FPValueA);
        if (FPValueB)
            FValueHandler->DisposeValue(FPValueB);
    }
    FPValueA = FPValueB = nullptr;
    FValueHandler = nullptr;
}

void TFieldCondition::SetOperation(TCompareOperation Value)
{
    if (Value != FOperation) {
        FOperation = Value;
        Changed();
    }
}

void TFieldCondition::SetValueA(const QString &Value)
{
    if (Value != FValueA) {
        FValueA = Value;
        Changed();
    }
}

void TFieldCondition::SetValueB(const QString &Value)
{
    if (Value != FValueB) {
        FValueB = Value;
        Changed();
    }
}

void TFieldCondition::AddStrValue(const QString &Value)
{
    if (FStrValues.Add(Value))
        Changed();
}

void TFieldCondition::ClearStrValues()
{
    if (FStrValues.Count()) {
        FStrValues.Clear();
        Changed();
    }
}

void TFieldCondition::SetStrValuesText(const QString &DelimitedText)
{
    // Parsed into a separate list first, so that a text giving the same values does not raise
    // Changed.
    TConditionValues New;
    New.SetDelimitedText(DelimitedText);
    if (New == FStrValues)
        return;
    FStrValues = New;
    Changed();
}

// The typed values are not copied: both conditions would then dispose the same cells. Init builds
// this condition's own from the copied texts.
void TFieldCondition::Assign(const TFieldListItem &Source)
{
    TFieldListItem::Assign(Source);
    if (auto *S = dynamic_cast<const TFieldCondition *>(&Source)) {
        FOperation = S->FOperation;
        FValueA = S->FValueA;
        FValueB = S->FValueB;
        FStrValues = S->FStrValues;
        OnCompare = S->OnCompare;
    }
}

// Binds the condition to a field list and prepares the typed values. Returns true when the
// condition is enabled and has either a field or an OnCompare handler. Check works with the values
// of the last Init, so later changes to the texts reach a typed comparison only through another
// Init.
bool TFieldCondition::Init(TbuFieldList *AFields)
{
    FField = AFields ? AFields->FindField(FFieldName) : nullptr;
    FPhisical = FField ? FField->Phisical() : nullptr;
    ReleaseValues();
    const bool Result = (OnCompare || FField) && FEnabled;
    // Masks and value lists work on display text, as do lookup fields, and a handler does its own
    // comparison; none of them needs typed values.
    const bool Typed = Result && FField && !OnCompare && FOperation != coWild && FOperation != coNotWild &&
                       FOperation != coIn && FOperation != coNotIn && FOperation <= coOutside &&
                       FField->FieldKind() != fkDataLookup;
    FUsePhisical = false;
    if (Typed) {
        TPhisicalFieldClass H = FField->Phisical();
        FValueHandler = H;
        auto Convert = [&](const QString &Text, void *&Cell) {
            QString T = Text;
            switch (H->GetFieldType()) {
            case ftuCurrency:
            case ftuInteger:
            case ftuFloat:
            case ftuBoolean:
            // Digit grouping is removed before parsing, so "1 250" is read as "1250" whether the
            // gap is a blank, a tab or a no-break space.
            case ftuInt64: T.remove(u'\t').remove(u' ').remove(QChar(0xA0)); break;
            default: break;
            }
            // Cell refers to the member itself, so when SetAsString raises, the new value is
            // already stored there and ReleaseValues in the handler below disposes it.
            H->NewValue(Cell);
            H->SetAsString(Cell, T);
        };
        try {
            Convert(FValueA, FPValueA);
            if (FOperation == coBetween || FOperation == coOutside) {
                Convert(FValueB, FPValueB);
                // Bounds entered as 10 and 5 are swapped to 5 and 10, as Check expects the lower
                // one in FPValueA. The texts stay as entered.
                if (H->Compare(FPValueA, FPValueB) > 0)
                    std::swap(FPValueA, FPValueB);
            }
            FUsePhisical = true;
        } catch (...) {
            // A value the type cannot read: the display texts are compared instead.
            ReleaseValues();
            FUsePhisical = false;
        }
    }
    // A condition that cannot be bound is switched off, so the lists pass over it. A later Init
    // does not switch it on again.
    if (!Result)
        FEnabled = false;
    return Result;
}

// Compares what the user sees in the cell, in locale order. As text "10" comes before "9", unlike
// in the typed comparison. An operation number outside the known ones gives false.
bool TFieldCondition::TextCheck(TbuRecord ARecord) const
{
    if (!FField)
        return false;
    const QString T = FField->AsDisplay(ARecord);
    auto Cmp = [&](const QString &V) { return QString::localeAwareCompare(T, V); };
    switch (FOperation) {
    case coEq: return Cmp(FValueA) == 0;
    case coNotEq: return Cmp(FValueA) != 0;
    case coGt: return Cmp(FValueA) > 0;
    case coLt: return Cmp(FValueA) < 0;
    case coGtEq: return Cmp(FValueA) >= 0;
    case coLtEq: return Cmp(FValueA) <= 0;
    case coWild:
    case coNotWild: {
        // Upper-casing both the mask and the text makes the match ignore case.
        const QLocale L;
        const bool M = WildcardMatch(L.toUpper(FValueA), L.toUpper(T));
        return FOperation == coWild ? M : !M;
    }
    case coBetween: return Cmp(FValueA) >= 0 && Cmp(FValueB) <= 0;
    case coOutside: return Cmp(FValueA) < 0 || Cmp(FValueB) > 0;
    case coIn: return FStrValues.Contains(T);
    case coNotIn: return !FStrValues.Contains(T);
    }
    return false;
}

// The handler comes first and replaces the whole comparison; a handler that leaves Result alone
// rejects the record. Otherwise the typed values are used when Init could make them, and the
// display text when not.
bool TFieldCondition::Check(TbuRecord ARecord)
{
    if (OnCompare) {
        bool Result = false;
        OnCompare(this, ARecord, Result);
        return Result;
    }
    if (!FUsePhisical || !FField)
        return TextCheck(ARecord);
    const void *P = FField->GetPValue(ARecord);
    TPhisicalFieldClass H = FValueHandler;
    // An empty cell has no order: it is neither above nor below nor between any value.
    const bool Ordered = FOperation == coGt || FOperation == coLt || FOperation == coGtEq || FOperation == coLtEq
                         || FOperation == coBetween || FOperation == coOutside;
    if (Ordered && FField->IsNull(ARecord))
        return false;
    switch (FOperation) {
    case coEq: return H->IsEqual(P, FPValueA);
    case coNotEq: return !H->IsEqual(P, FPValueA);
    case coGt: return H->Compare(P, FPValueA) > 0;
    case coLt: return H->Compare(P, FPValueA) < 0;
    case coGtEq: return H->Compare(P, FPValueA) >= 0;
    case coLtEq: return H->Compare(P, FPValueA) <= 0;
    case coBetween: return H->Compare(P, FPValueA) >= 0 && H->Compare(P, FPValueB) <= 0;
    case coOutside: return H->Compare(P, FPValueA) < 0 || H->Compare(P, FPValueB) > 0;
    default: return TextCheck(ARecord);
    }
}

// Writes the enabled flag, field name, operation number and value, parted by single blanks. The
// value goes last because it may itself hold blanks. A range of 5 to 10 on Price gives "1 Price 8
// 5;10".
QString TFieldCondition::AsString() const
{
    QString Value;
    if (FOperation <= coNotWild)
        Value = FValueA;
    else if (FOperation == coBetween || FOperation == coOutside)
        Value = FValueA + u';' + FValueB;
    else
        Value = FStrValues.DelimitedText();
    return QStringLiteral("%1 %2 %3 %4").arg(int(FEnabled)).arg(FFieldName).arg(int(FOperation)).arg(Value);
}

// Reads what AsString writes: "1 Price 8 5;10" is cut into "1", "Price", "8" and "5;10", and the
// last is split into 5 and 10. Parts absent from a shorter string stay empty, and a flag or
// operation that is not a number counts as 0. An empty string just disables the condition and
// leaves the rest of it as it was.
void TFieldCondition::SetAsString(const QString &Value)
{
    if (Value.isEmpty()) {
        SetEnabled(false);
        return;
    }
    // Cut at the first three blanks.
    QString Parts[4];
    qsizetype From = 0;
    int n = 0;
    for (; n < 3; ++n) {
        const qsizetype B = Value.indexOf(u' ', From);
        if (B < 0)
            break;
        Parts[n] = Value.mid(From, B - From);
        From = B + 1;
    }
    Parts[n] = Value.mid(From);
    bool Ok = false;
    int On = Parts[0].toInt(&Ok);
    if (!Ok)
        On = 0;
    int Op = Parts[2].toInt(&Ok);
    if (!Ok)
        Op = 0;
    const QString Rest = Parts[3];
    BeginUpdate();
    SetEnabled(On != 0);
    SetFieldName(Parts[1]);
    // An unknown number up to 255 is kept, so AsString writes it back. Such a condition reads its
    // value as a list and matches no record in TextCheck.
    FOperation = TCompareOperation(std::clamp(Op, 0, 255));
    if (Op < 8) {
        SetValueA(Rest);
        SetValueB(QString());
        ClearStrValues();
    } else if (Op == 8 || Op == 9) {
        const qsizetype S = Rest.indexOf(u';');
        SetValueA(S < 0 ? QString() : Rest.left(S));
        SetValueB(S < 0 ? Rest : Rest.mid(S + 1));
        ClearStrValues();
    } else {
        SetValueA(QString());
        SetValueB(QString());
        SetStrValuesText(Rest);
    }
    // Needed besides the setters because FOperation was written directly and may be the one thing
    // that changed.
    Changed();
    EndUpdate();
}

// ---- filters

void TLocalFilters::Init(TbuFieldList *AFields)
{
    if (AFields) {
        // Checked before any item is bound, so that a refused binding changes nothing.
        QSet<const TbuField *> Fields;
        for (int i = 0; i < Count(); ++i)
            if (Items(i)->Enabled())
                if (const TbuField *F = AFields->FindField(Items(i)->FieldName()))
                    Fields.insert(F);
        if (Fields.size() > MaxInternalFields)
            throw EInternalFieldList();
    }
    TFieldListItemsList::Init(AFields);
    FFilteredFields.Clear();
    if (!IsActive())
        return;
    for (int i = 0; i < Count(); ++i) {
        TFieldLocalFilter *F = Items(i);
        // Read after the base Init, which has set the fields. A filter that works through
        // OnCompare may have no field and adds nothing here.
        if (F->Enabled() && F->Field() && FFilteredFields.IndexOf(F->Field()) < 0)
            FFilteredFields.Add(F->Field());
    }
}

// A record passes when no enabled filter of an active list rejects it, so with both lists inactive
// the result is true.
bool TLocalFilters::CheckRecord(TbuRecord ARecord) const
{
    if (PrivateIsActive())
        for (int i = 0; i < PrivateCount(); ++i) {
            auto *F = static_cast<TFieldCondition *>(PrivateItems(i));
            if (F->Enabled() && !F->Check(ARecord))
                return false;
        }
    if (CommonIsActive())
        for (int i = 0; i < Count(); ++i) {
            TFieldLocalFilter *F = Items(i);
            if (F->Enabled() && !F->Check(ARecord))
                return false;
        }
    return true;
}

// ---- formats

void TFieldConditionalFormatting::SetFormatFieldName(const QString &Value)
{
    if (Value != FFormatFieldName) {
        FFormatFieldName = Value;
        // The old binding belongs to the old name; Init looks up the new one.
        FFormatField = nullptr;
        Changed();
    }
}

void TFieldConditionalFormatting::SetFontColor(TColor Value)
{
    if (Value != FFontColor) {
        FFontColor = Value;
        Changed();
    }
}

void TFieldConditionalFormatting::SetFontStyle(TFontStyles Value)
{
    if (Value != FFontStyle) {
        FFontStyle = Value;
        Changed();
    }
}

void TFieldConditionalFormatting::SetBkColor(TColor Value)
{
    if (Value != FBkColor) {
        FBkColor = Value;
        Changed();
    }
}

void TFieldConditionalFormatting::Assign(const TFieldListItem &Source)
{
    TFieldCondition::Assign(Source);
    if (auto *S = dynamic_cast<const TFieldConditionalFormatting *>(&Source)) {
        FFormatFieldName = S->FFormatFieldName;
        FFontColor = S->FFontColor;
        FFontStyle = S->FFontStyle;
        FBkColor = S->FBkColor;
        FFormatField = S->FFormatField;
    }
}

bool TFieldConditionalFormatting::Init(TbuFieldList *AFields)
{
    // An empty name leaves the field null, which marks a format for the whole row.
    FFormatField = AFields && !FFormatFieldName.isEmpty() ? AFields->FindField(FFormatFieldName) : nullptr;
    return TFieldCondition::Init(AFields);
}

// A null AField asks about the whole row and fits formats without a format field; otherwise the
// cell's field must be the format field itself. The field tested by the condition may be a
// different one, so one column can be coloured by another's value.
bool TFieldConditionalFormatting::CheckCanFormat(TbuField *AField, TbuRecord ARecord)
{
    if (OnCanFormat) {
        bool Result = false;
        OnCanFormat(this, AField, ARecord, Result);
        return Result;
    }
    return AField == FFormatField && Check(ARecord);
}

// The condition's own string goes last because it contains blanks. An empty format field name
// gives a leading blank, which SetAsString reads back as an empty name.
QString TFieldConditionalFormatting::AsString() const
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(FFormatFieldName)
        .arg(FFontColor)
        .arg(int(FFontStyle))
        .arg(FBkColor)
        .arg(TFieldCondition::AsString());
}

// "Total 255 1 0 1 Sum 2 0" is cut at its first four blanks; the remainder "1 Sum 2 0" goes to the
// base class as the condition Sum > 0. If the string is too short to hold a condition, the base
// class gets an empty string and disables the rule.
void TFieldConditionalFormatting::SetAsString(const QString &Value)
{
    if (Value.isEmpty()) {
        SetEnabled(false);
        return;
    }
    QString Parts[5];
    qsizetype From = 0;
    int n = 0;
    for (; n < 4; ++n) {
        const qsizetype B = Value.indexOf(u' ', From);
        if (B < 0)
            break;
        Parts[n] = Value.mid(From, B - From);
        From = B + 1;
    }
    Parts[n] = Value.mid(From);
    auto Num = [](const QString &S) {
        bool Ok = false;
        const int V = S.toInt(&Ok);
        return Ok ? V : 0;
    };
    BeginUpdate();
    TFieldCondition::SetAsString(Parts[4]);
    SetFormatFieldName(Parts[0]);
    FFontColor = Num(Parts[1]);
    FFontStyle = TFontStyles(Num(Parts[2]) & 0x0F);
    FBkColor = Num(Parts[3]);
    Changed();
    EndUpdate();
}

// Adds a private format showing a field in bold red while its value is above zero. Without a field
// the names stay empty and the caller has to set them on the returned format.
TFieldConditionalFormatting *TFormattingsList::HighlightErrorCntField(TbuField *AField)
{
    TFieldConditionalFormatting *F = AddPrivate();
    if (AField) {
        F->SetFieldName(AField->Name());
        F->SetFormatFieldName(AField->Name());
    }
    F->SetOperation(coGt);
    F->SetValueA(QStringLiteral("0"));
    F->SetFontStyle(FontStyles(fsBold));
    F->SetFontColor(clRed);
    return F;
}

// The first enabled format with a background that fits wins, common ones before private ones.
// AColor is left alone when the result is false. A row background is found only by asking with a
// null AField, not while asking for a cell.
bool TFormattingsList::CheckBkColor(TbuRecord ARecord, TbuField *AField, TColor &AColor)
{
    if (!ARecord)
        return false;
    auto Scan = [&](bool Common) {
        const int N = Common ? Count() : PrivateCount();
        for (int i = 0; i < N; ++i) {
            auto *F = static_cast<TFieldConditionalFormatting *>(Common ? Items(i) : PrivateItems(i));
            if (F->Enabled() && F->BkColor() != clNone && F->CheckCanFormat(AField, ARecord)) {
                AColor = F->BkColor();
                return true;
            }
        }
        return false;
    };
    if (CommonIsActive() && Scan(true))
        return true;
    return PrivateIsActive() && Scan(false);
}

void TFormattingsList::CheckFont(TbuRecord ARecord, TbuField *AField, TFontStyles &AStyle, TColor &AColor,
                                 bool &StyleChanged, bool &ColorChanged)
{
    StyleChanged = ColorChanged = false;
    if (!ARecord)
        return;
    // Level 0 means not set, 1 set by a row format, 2 set by a cell format. A higher level
    // overrides a lower one, and within a level the first format stays. Colour and style are
    // tracked apart: a red row format and a bold cell format without a colour give red bold.
    int ColorLevel = 0, StyleLevel = 0;
    auto Scan = [&](bool Common) {
        const int N = Common ? Count() : PrivateCount();
        for (int i = 0; i < N; ++i) {
            auto *F = static_cast<TFieldConditionalFormatting *>(Common ? Items(i) : PrivateItems(i));
            if (!F->Enabled())
                continue;
            // Row formats matter only while something is still at level 0, which saves evaluating
            // further conditions.
            if ((ColorLevel == 0 || StyleLevel == 0) && F->CheckCanFormat(nullptr, ARecord)) {
                if (ColorLevel == 0 && F->FontColor() != clNone) {
                    AColor = F->FontColor();
                    ColorChanged = true;
                    ColorLevel = 1;
                }
                if (StyleLevel == 0 && F->FontStyle() != 0) {
                    AStyle = F->FontStyle();
                    StyleChanged = true;
                    StyleLevel = 1;
                }
                if (!AField && ColorLevel == 1 && StyleLevel == 1)
                    return;
            }
            if (AField && F->CheckCanFormat(AField, ARecord)) {
                if (ColorLevel < 2 && F->FontColor() != clNone) {
                    AColor = F->FontColor();
                    ColorChanged = true;
                    ColorLevel = 2;
                }
                if (StyleLevel < 2 && F->FontStyle() != 0) {
                    AStyle = F->FontStyle();
                    StyleChanged = true;
                    StyleLevel = 2;
                }
                // Leaves this scan only. The private scan may still follow, but it finds both
                // levels taken and changes nothing.
                if (ColorLevel == 2 && StyleLevel == 2)
                    return;
            }
        }
    };
    if (CommonIsActive())
        Scan(true);
    if (PrivateIsActive())
        Scan(false);
}

// Applies the result to a font. A found style replaces the four attributes together, so a
// bold-only format also removes an italic that AFont came with. Without a style or colour the
// matching argument keeps its value.
bool TFormattingsList::CheckFont(TbuRecord ARecord, TbuField *AField, QFont &AFont, TColor &AFontColor)
{
    TFontStyles Style = 0;
    TColor Color = AFontColor;
    bool StyleChanged = false, ColorChanged = false;
    CheckFont(ARecord, AField, Style, Color, StyleChanged, ColorChanged);
    if (StyleChanged) {
        AFont.setBold(Style & FontStyles(fsBold));
        AFont.setItalic(Style & FontStyles(fsItalic));
        AFont.setUnderline(Style & FontStyles(fsUnderline));
        AFont.setStrikeOut(Style & FontStyles(fsStrikeOut));
    }
    if (ColorChanged)
        AFontColor = Color;
    return StyleChanged || ColorChanged;
}
