#pragma once
// Conditions on one field of a record: the local filters and the conditional formats of a grid.
//
// Binding converts the value texts into typed cells once, so that checking a record is one
// comparison of the field's value handler; patterns, value lists, data-lookup fields and values the
// type cannot read compare display texts.

#include "containers/container_types.h"
#include "ui/field_list_items.h"

#include <QFont>
#include <QSet>
#include <QStringList>

// Colours are the suite's colour values (BGR); clNone means "not set".
#include "ui/colors.h"

enum TFontStyle : quint8 { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = quint8; // bit n = member n
constexpr TFontStyles FontStyles(TFontStyle S) { return TFontStyles(1u << S); }

enum TCompareOperation : quint8 {
    coEq,
    coNotEq,
    coGt,
    coLt,
    coGtEq,
    coLtEq,
    coWild,
    coNotWild,
    coBetween,
    coOutside,
    coIn,
    coNotIn
};
extern const char *const CompareOperationCaptions[12];

// The whole text matches the pattern: "*" any run of characters, "?" one character. No
// backtracking: the pattern is cut at its stars and each piece is found at its leftmost place.
bool WildcardMatch(QStringView Pattern, QStringView Text);

// The value list of coIn / coNotIn: sorted, without duplicates, both without regard to case;
// its text form is ";"-delimited with the quoting rules of the settings.
class TConditionValues
{
public:
    const QStringList &Values() const { return FValues; }
    int Count() const { return int(FValues.size()); }
    bool Add(const QString &Value); // false for a duplicate
    void Clear();
    bool Contains(const QString &Value) const { return FSet.contains(Value.toCaseFolded()); }
    QString DelimitedText() const;
    void SetDelimitedText(const QString &Text);
    bool operator==(const TConditionValues &O) const { return FValues == O.FValues; }

private:
    QStringList FValues;
    QSet<QString> FSet;
};

class TFieldCondition;
using TFieldConditionCompare = std::function<void(TFieldCondition *Sender, TbuRecord ARecord, bool &Result)>;

class TFieldCondition : public TFieldListItem
{
public:
    TFieldCondition() = default;
    ~TFieldCondition() override;
    static std::unique_ptr<TFieldListItem> Create() { return std::make_unique<TFieldCondition>(); }
    std::unique_ptr<TFieldListItem> NewInstance() const override { return Create(); }

    TCompareOperation Operation() const { return FOperation; }
    void SetOperation(TCompareOperation Value);
    QString ValueA() const { return FValueA; }
    void SetValueA(const QString &Value);
    QString ValueB() const { return FValueB; }
    void SetValueB(const QString &Value);
    const TConditionValues &StrValues() const { return FStrValues; }
    void AddStrValue(const QString &Value);
    void ClearStrValues();
    void SetStrValuesText(const QString &DelimitedText);
    bool UsePhisical() const { return FUsePhisical; }

    QString AsString() const override;
    void SetAsString(const QString &Value) override;
    void Assign(const TFieldListItem &Source) override;
    bool Init(TbuFieldList *AFields) override;
    virtual bool Check(TbuRecord ARecord);

    TFieldConditionCompare OnCompare;

protected:
    void ReleaseValues();
    bool TextCheck(TbuRecord ARecord) const;

    TCompareOperation FOperation = coEq;
    QString FValueA;
    QString FValueB;
    TConditionValues FStrValues;
    bool FUsePhisical = false;
    void *FPValueA = nullptr;
    void *FPValueB = nullptr;
    TPhisicalFieldClass FValueHandler = nullptr; // the handler that owns the two cells
};

class TFieldLocalFilter : public TFieldCondition
{
public:
    static std::unique_ptr<TFieldListItem> Create() { return std::make_unique<TFieldLocalFilter>(); }
    std::unique_ptr<TFieldListItem> NewInstance() const override { return Create(); }
};

class TLocalFilters : public TFieldListItemsList
{
public:
    TLocalFilters() : TFieldListItemsList(&TFieldLocalFilter::Create) {}
    TFieldLocalFilter *AddItem() { return static_cast<TFieldLocalFilter *>(TFieldListItemsList::AddItem()); }
    TFieldLocalFilter *AddPrivate(TFieldListItemClass AItemsClass = nullptr)
    {
        return static_cast<TFieldLocalFilter *>(TFieldListItemsList::AddPrivate(AItemsClass));
    }
    TFieldLocalFilter *Items(int Index) const
    {
        return static_cast<TFieldLocalFilter *>(TFieldListItemsList::Items(Index));
    }
    using TFieldListItemsList::Init;
    // Raises the field list's "Too many data fields" before binding anything when the enabled
    // common filters name more fields than the list can hold.
    void Init(TbuFieldList *AFields) override;
    const TInternalFieldList &FilteredFields() const { return FFilteredFields; }
    bool CheckRecord(TbuRecord ARecord) const;

private:
    TInternalFieldList FFilteredFields;
};

class TFieldConditionalFormatting;
using TFieldConditionalFormattingCanFormat =
    std::function<void(TFieldConditionalFormatting *Sender, TbuField *AField, TbuRecord ARecord, bool &Result)>;

class TFieldConditionalFormatting : public TFieldCondition
{
public:
    static std::unique_ptr<TFieldListItem> Create() { return std::make_unique<TFieldConditionalFormatting>(); }
    std::unique_ptr<TFieldListItem> NewInstance() const override { return Create(); }

    QString FormatFieldName() const { return FFormatFieldName; }
    void SetFormatFieldName(const QString &Value);
    TbuField *FormatField() const { return FFormatField; }
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value);
    TFontStyles FontStyle() const { return FFontStyle; }
    void SetFontStyle(TFontStyles Value);
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor Value);

    QString AsString() const override;
    void SetAsString(const QString &Value) override;
    void Assign(const TFieldListItem &Source) override;
    bool Init(TbuFieldList *AFields) override;
    bool CheckCanFormat(TbuField *AField, TbuRecord ARecord);

    TFieldConditionalFormattingCanFormat OnCanFormat;

private:
    QString FFormatFieldName;
    TColor FFontColor = clNone;
    TFontStyles FFontStyle = 0;
    TColor FBkColor = clNone;
    TbuField *FFormatField = nullptr;
};

class TFormattingsList : public TFieldListItemsList
{
public:
    TFormattingsList() : TFieldListItemsList(&TFieldConditionalFormatting::Create) {}
    TFieldConditionalFormatting *AddItem()
    {
        return static_cast<TFieldConditionalFormatting *>(TFieldListItemsList::AddItem());
    }
    TFieldConditionalFormatting *AddPrivate(TFieldListItemClass AItemsClass = nullptr)
    {
        return static_cast<TFieldConditionalFormatting *>(TFieldListItemsList::AddPrivate(AItemsClass));
    }
    TFieldConditionalFormatting *Items(int Index) const
    {
        return static_cast<TFieldConditionalFormatting *>(TFieldListItemsList::Items(Index));
    }
    TFieldConditionalFormatting *HighlightErrorCntField(TbuField *AField);
    bool CheckBkColor(TbuRecord ARecord, TColor &AColor) { return CheckBkColor(ARecord, nullptr, AColor); }
    bool CheckBkColor(TbuRecord ARecord, TbuField *AField, TColor &AColor);
    void CheckFont(TbuRecord ARecord, TbuField *AField, TFontStyles &AStyle, TColor &AColor, bool &StyleChanged,
                   bool &ColorChanged);
    // Applies the outcome to a font and its colour.
    bool CheckFont(TbuRecord ARecord, TbuField *AField, QFont &AFont, TColor &AFontColor);
};
