/*
 * Answers the container database's questions about fields from the global parameters and formats
 * the texts of special cells. A parameter name is made of a prefix, a container part and a field
 * part, and the value that comes in serves as the default. InstallDatabaseHooks sets the display
 * hooks, while SetFieldHooks and RemoveFieldHooks switch the five parameter hooks on and off. A
 * parameter hook whose look-up fails removes itself and rethrows, so one broken look-up does not
 * raise again for each further field.
 */
#include "session/session_field_hooks.h"

#include "addresses/address.h"
#include "base/color_text.h"
#include "base/ip_text.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/global_params.h"
#include "session/multilanguage.h"
#include "session/session_p.h"

namespace {

// The text of an address that the grid's own query read beside it, as the containers name it:
// "X_fmt" beside "X_id", "X_str" or "X".
TbuField *JoinedAddressText(TbuField *AField)
{
    TbuDataContainer *c = AField->Container();
    if (!c)
        return nullptr;
    // One ending at most is cut off, whatever its case: "home_id", "home_str" and "home" all lead
    // to "home_fmt".
    QStringView base = AField->Name();
    if (base.endsWith(u"_id", Qt::CaseInsensitive))
        base.chop(3);
    else if (base.endsWith(u"_str", Qt::CaseInsensitive))
        base.chop(4);
    return c->FindField(base.toString() + QLatin1String("_fmt"));
}

// Cell texts by the field's sub-type; calculated fields keep their own.
void GetCellDisplayText(TbuField *AField, TbuRecord ARecord, QString &Result, bool &Handled)
{
    // Leaving without setting Handled keeps the usual text of the cell; the same happens below for
    // a sub-type that matches none of the three.
    if (!AField || AField->FieldKind() == fkCalc)
        return;
    const QString &subType = AField->SubType();
    if (subType.compare(QLatin1String("address"), Qt::CaseInsensitive) == 0) {
        // A row without the text (no such address, a text not filled in) is looked up.
        QString joined;
        TbuField *text = JoinedAddressText(AField);
        const bool hasText = text && text != AField && !text->IsNull(ARecord);
        if (hasText)
            joined = text->GetAsString(ARecord);
        // The column is handed over as a closure, so its values are gathered only if
        // FormatInColumn asks for them, not for each cell drawn. The pointer to the joined text
        // refers to a local and is good for this call only.
        Result = TbvxAddress::FormatInColumn(AField->GetAsString(ARecord), [AField] {
            QStringList column;
            if (TbuDataContainer *c = AField->Container()) {
                column.reserve(c->Records()->Count());
                for (int i = 0; i < c->Records()->Count(); ++i)
                    column << AField->GetAsString(c->Records()->At(i));
            }
            return column;
        }, hasText ? &joined : nullptr);
        Handled = true;
    } else if (subType.compare(QLatin1String("ip"), Qt::CaseInsensitive) == 0) {
        // Read as 64 bits and then cut to 32 without a sign, so that values above 2147483647
        // arrive whole and a stored -1 becomes 4294967295.
        Result = IPToStr(uint32_t(AField->GetAsInt64(ARecord)));
        Handled = true;
    } else if (subType.compare(QLatin1String("color"), Qt::CaseInsensitive) == 0) {
        Result = ColorToRGBHex(uint32_t(AField->GetAsInt64(ARecord)));
        Handled = true;
    }
}

// The container passed in goes before the field's own, and a RefName before the Name. Without any
// container the part is empty and the parameter name has two dots in a row, as in "hid..note".
QString ContainerPart(TbuDataContainer *AContainer, TbuField *AField)
{
    TbuDataContainer *c = AContainer ? AContainer : AField->Container();
    if (!c)
        return QString();
    return c->RefName().isEmpty() ? c->Name() : c->RefName();
}

QString FieldPart(TbuField *AField)
{
    return AField->RefName().isEmpty() ? AField->Name() : AField->RefName();
}

} // namespace

void TSessionFieldHooks::DoCheckFieldIsHidden(TbuDataContainer *AContainer, TbuField *AField, bool &Result)
{
    try {
        // Container "orders" without a RefName and a field "note" with the RefName "remark" ask
        // for "hid.orders.remark".
        Result = TbvxGlobalParams::GetBoolean(
            QStringLiteral("hid.") + ContainerPart(AContainer, AField) + QLatin1Char('.') + FieldPart(AField), Result);
    } catch (...) {
        // Clearing the hook destroys the closure that made this call, so nothing held by the
        // closure may be used afterwards. The question then goes unanswered by parameters until
        // SetFieldHooks runs again.
        d.FDatabase->OnCheckFieldIsHidden = nullptr;
        throw;
    }
}

// Unlike the other questions, this one falls back to the names of the root container and root
// field when there is no RefName. Containers with the same root thus share one setting: with the
// roots "orders" and "qty" it is "req.orders.qty", whatever their own names are.
void TSessionFieldHooks::DoCheckFieldIsRequired(TbuDataContainer *AContainer, TbuField *AField, bool &Result)
{
    try {
        TbuDataContainer *c = AContainer ? AContainer : AField->Container();
        QString containerPart;
        if (c)
            containerPart = c->RefName().isEmpty() ? c->RootContainer()->Name() : c->RefName();
        const QString fieldPart = AField->RefName().isEmpty() ? AField->RootField()->Name() : AField->RefName();
        Result =
            TbvxGlobalParams::GetBoolean(QStringLiteral("req.") + containerPart + QLatin1Char('.') + fieldPart, Result);
    } catch (...) {
        d.FDatabase->OnCheckFieldIsRequired = nullptr;
        throw;
    }
}

// The names are built as for hidden fields, under "def.", but the value is read as a variant
// because a default can be of different types.
void TSessionFieldHooks::DoGetFieldDefaultValue(TbuDataContainer *AContainer, TbuField *AField, QVariant &Result)
{
    try {
        Result = TbvxGlobalParams::GetVariant(
            QStringLiteral("def.") + ContainerPart(AContainer, AField) + QLatin1Char('.') + FieldPart(AField), Result);
    } catch (...) {
        d.FDatabase->OnGetFieldDefaultValue = nullptr;
        throw;
    }
}

// The container part may come from a RefName, but the field goes by its own Name even when it has
// a RefName. Two fields with the same RefName in one container can therefore have different
// captions.
void TSessionFieldHooks::DoGetFieldCaption(TbuDataContainer *AContainer, TbuField *AField, QString &Result)
{
    try {
        Result = TbvxGlobalParams::GetString(
            QStringLiteral("cap.") + ContainerPart(AContainer, AField) + QLatin1Char('.') + AField->Name(), Result);
    } catch (...) {
        d.FDatabase->OnGetFieldCaption = nullptr;
        throw;
    }
}

void TSessionFieldHooks::DoGetFieldHint(TbuDataContainer *AContainer, TbuField *AField, QString &Result)
{
    try {
        // Built like the caption's name, with the field's own Name, so "cap.orders.qty" and
        // "hnt.orders.qty" belong to the same field.
        Result = TbvxGlobalParams::GetString(
            QStringLiteral("hnt.") + ContainerPart(AContainer, AField) + QLatin1Char('.') + AField->Name(), Result);
    } catch (...) {
        d.FDatabase->OnGetFieldHint = nullptr;
        throw;
    }
}

// RemoveFieldHooks leaves these hooks in place; they do not belong to the set it clears.
void TSessionFieldHooks::InstallDatabaseHooks()
{
    d.FDatabase->OnLocalizeDisplayText = [](QString &Result) { Result = TbvxMUD::LocalizeDef(Result); };
    d.FDatabase->OnGetDisplayText = GetCellDisplayText;
    // The level is looked at once, on installation. Raising FLogHints from 0 later does not add
    // the hook.
    if (d.Log.FLogHints > 0)
        d.FDatabase->OnCheckIgnoredHint = [this](TbuDataContainer *, QString &AHint) {
            d.Log.CollectIgnoredHint(AHint);
        };
}

void TSessionFieldHooks::SetFieldHooks()
{
    // The hook removes itself when it fails; its closure touches nothing after that.
    d.FDatabase->OnCheckFieldIsHidden = [this](TbuDataContainer *C, TbuField *F, bool &R) {
        DoCheckFieldIsHidden(C, F, R);
    };
    // Each closure holds a pointer to this object, so the hooks have to come off before it goes if
    // the container database lives on.
    d.FDatabase->OnCheckFieldIsRequired = [this](TbuDataContainer *C, TbuField *F, bool &R) {
        DoCheckFieldIsRequired(C, F, R);
    };
    d.FDatabase->OnGetFieldDefaultValue = [this](TbuDataContainer *C, TbuField *F, QVariant &R) {
        DoGetFieldDefaultValue(C, F, R);
    };
    d.FDatabase->OnGetFieldCaption = [this](TbuDataContainer *C, TbuField *F, QString &R) {
        DoGetFieldCaption(C, F, R);
    };
    d.FDatabase->OnGetFieldHint = [this](TbuDataContainer *C, TbuField *F, QString &R) { DoGetFieldHint(C, F, R); };
}

void TSessionFieldHooks::RemoveFieldHooks()
{
    // The database may be absent here, so the hooks can be removed at any stage of setting up or
    // closing the session. Repeating the call does no harm, as it only sets empty hooks.
    if (!d.FDatabase)
        return;
    d.FDatabase->OnCheckFieldIsHidden = nullptr;
    d.FDatabase->OnCheckFieldIsRequired = nullptr;
    d.FDatabase->OnGetFieldDefaultValue = nullptr;
    d.FDatabase->OnGetFieldCaption = nullptr;
    d.FDatabase->OnGetFieldHint = nullptr;
}
