// Display texts of addresses and the exchange of one address between records.

#include "addresses/address.h"

#include "base/bracket_formatter.h"
#include "ground/exceptions.h"

#include <QSet>

namespace {

// Turns an address, given as an id, a stored string or a decoded record, into display text, and
// passes copied addresses through the exchange store. The string overloads narrow down to either
// the id path, which prints the server's text, or the mask path, which fills one value per code
// letter and lets the bracket formatter build the result. On the mask path directory names come
// from the session's data module, and ids found missing are remembered between calls. The data
// module or exchange store must be installed before a call that needs it, otherwise that call
// throws.
const QString kCodes = QStringLiteral("ZLGCSPHhklORnr");
constexpr QChar kEscape = u'/';

// The pointer is read anew on each call, so replaced services take effect at once.
IAddressData &data()
{
    IAddressData *d = TbvxAddress::Services().Data;
    if (!d)
        throw EbvxException(QStringLiteral("The address services have no data module"));
    return *d;
}

IAddressExchange &exchange()
{
    IAddressExchange *x = TbvxAddress::Services().Exchange;
    if (!x)
        throw EbvxException(QStringLiteral("The address services have no exchange store"));
    return *x;
}

// Printed for an id whose directory row does not exist, so that a dangling reference differs from
// a part that was not given.
const QString &missingName()
{
    static const QString q = QStringLiteral("?");
    return q;
}

// Ids that a directory does not have, as of the directory's change mark.
struct TMissingRows
{
    // Starting at 0 does no harm even if a container's first mark is 0, because Ids is still empty
    // then.
    qint64 Mark = 0;
    QSet<qint64> Ids;
};

// Keyed by container name and shared by all lookups, so a miss found while formatting one address
// spares the select for the next one.
QHash<QString, TMissingRows> &missingRows()
{
    static QHash<QString, TMissingRows> rows;
    return rows;
}

// Looks up directory rows; the schema mode is asked once per formatted address.
class TDirectoryLookup
{
public:
    std::optional<TAddressRow> Find(const QString &container, const QString &keyField, qint64 key)
    {
        IAddressData &d = data();
        if (Backward()) {
            // Old directory schemas are small and have no single-row selects of their own.
            d.CheckUp(container);
            return d.Locate(container, keyField, key);
        }
        // A missing id is remembered here, not as a record of the shared directory: the
        // directory's own lists must not show it, and a row added later must print.
        TMissingRows &missing = missingRows()[container];
        const qint64 mark = d.ChangeMark(container);
        if (missing.Mark != mark) {
            missing.Ids.clear();
            missing.Mark = mark;
        }
        if (missing.Ids.contains(key))
            return std::nullopt;
        // A row newly selected here joins the container and moves its mark. If the mark was 2 with
        // id 7 known missing and this makes it 3, the next call drops 7 and would ask for it
        // again.
        std::optional<TAddressRow> row = d.FindRecord(container, keyField, key);
        if (!row) {
            missing.Ids.insert(key);
            // The mark is read again after the search; had the search itself moved it, the old
            // value would make the next call forget the id just added.
            missing.Mark = d.ChangeMark(container);
        }
        return row;
    }

    // The name with its type's abbreviation on the side the record or its type says.
    QString DisplayName(const TAddressRow &rec, const QString &typeContainer, const QString &typeIdField,
                        const QString &positionField)
    {
        const QString name = rec.AsString(QStringLiteral("name"));
        const qint64 typeId = rec.AsInteger(typeIdField);
        QString position = rec.AsString(positionField);
        // Type 0 means no type, and "x" on the record suppresses the abbreviation whatever the
        // type's default is.
        if (typeId == 0 || position == u"x")
            return name;
        IAddressData &d = data();
        d.CheckUp(typeContainer);
        const std::optional<TAddressRow> type = d.Locate(typeContainer, typeIdField, typeId);
        if (!type)
            return name;
        // The record's own position wins; the type's default applies only when the record leaves
        // it empty.
        if (position.isEmpty())
            position = type->AsString(QStringLiteral("def_display_position"));
        const QString shortName = type->AsString(QStringLiteral("short_name"));
        if (position == u"L")
            return shortName + u' ' + name;
        if (position == u"R")
            return name + u' ' + shortName;
        // Any position other than L or R prints the bare name.
        return name;
    }

private:
    bool Backward()
    {
        if (!FBackward)
            FBackward = TbvxAddress::NeedBackwardCompatibility();
        return *FBackward;
    }

    // Unset means not asked yet, which a plain bool could not tell from a false answer.
    std::optional<bool> FBackward;
};

// The code must be one of kCodes, since its index there selects the value slot.
void setCode(TBracketFormatter &f, QChar code, const QString &value)
{
    f.Params().Values()[f.Params().IndexOf(code)] = value;
}

// Region, country and the city with its parents, outermost first.
void setCityChain(TBracketFormatter &f, TDirectoryLookup &dir, qint64 cityId)
{
    const bool useL = f.IsUses(u'L'), useG = f.IsUses(u'G'), useC = f.IsUses(u'C');
    if (cityId <= 0 || !(useL || useG || useC))
        return;

    const QString cities = QStringLiteral("cities");
    const QString cityIdField = QStringLiteral("city_id");
    // Each wish is dropped once served, so the nearest city that has a region or country decides
    // and its ancestors do not override it. The region is also wanted for L alone, because it may
    // supply the country.
    bool wishRegionForG = useG, wishRegionForCountry = useL, wishCountry = useL;
    std::optional<TAddressRow> region;
    QString chain;
    QSet<qint64> visited;
    for (qint64 current = cityId; current != 0;) {
        // A city that is its own ancestor would walk forever.
        if (visited.contains(current))
            break;
        visited.insert(current);

        const std::optional<TAddressRow> city = dir.Find(cities, cityIdField, current);
        if (useC) {
            const QString name = city ? dir.DisplayName(*city, QStringLiteral("city_types"),
                                                        QStringLiteral("city_type_id"),
                                                        QStringLiteral("city_type_display_position"))
                                      : missingName();
            // The walk goes from the inner city outwards, so each name goes in front: city 5 "B"
            // with parent 9 "A" gives "A, B". If row 9 is missing the result is "?, B".
            if (!name.isEmpty())
                chain = chain.isEmpty() ? name : name + QStringLiteral(", ") + chain;
        }
        // Without the row the parent is unknown, so the chain ends here.
        if (!city)
            break;

        const qint64 regionId = city->AsInteger(QStringLiteral("region_id"));
        if ((wishRegionForG || wishRegionForCountry) && regionId > 0) {
            region = dir.Find(QStringLiteral("regions"), QStringLiteral("region_id"), regionId);
            setCode(f, u'G', region ? region->AsString(QStringLiteral("name")) : missingName());
            wishRegionForG = wishRegionForCountry = false;
        }
        if (wishCountry) {
            qint64 countryId = city->AsInteger(QStringLiteral("country_id"));
            // The region may have been found at an inner city on an earlier turn; it still
            // supplies the country here.
            if (countryId == 0 && region)
                countryId = region->AsInteger(QStringLiteral("country_id"));
            if (countryId > 0) {
                const std::optional<TAddressRow> country =
                    dir.Find(QStringLiteral("countries"), QStringLiteral("country_id"), countryId);
                setCode(f, u'L', country ? country->AsString(QStringLiteral("name")) : missingName());
                wishCountry = wishRegionForCountry = false;
            }
        }
        current = city->AsInteger(QStringLiteral("parent_city_id"));
    }
    if (useC)
        setCode(f, u'C', chain);
}

} // namespace

// Forgets the misses of every container at once, whatever their change marks say.
void TbvxAddress::ForgetMissingDirectoryRows()
{
    missingRows().clear();
}

namespace {

TAddressClipboardWriter &clipboardWriter()
{
    static TAddressClipboardWriter writer;
    return writer;
}

} // namespace

TAddressClipboardWriter SetAddressClipboardWriter(TAddressClipboardWriter Writer)
{
    TAddressClipboardWriter previous = std::move(clipboardWriter());
    clipboardWriter() = std::move(Writer);
    // Handing back the old writer lets a caller put it back later.
    return previous;
}

void IAddressExchange::SetClipboardText(const QString &text)
{
    if (const TAddressClipboardWriter &w = clipboardWriter())
        w(text);
}

const QString &TbvxAddress::DefaultFormat()
{
    // There is no L in this mask, so the default text needs no country lookup, and no n, so a
    // non-standard address is returned as it stands.
    static const QString mask = QStringLiteral("{Z, }{G, }{C, }{S, }{H}{д.h{ корп.k}{ лит.l}}{,{ P}{ O}}{ (R)}");
    return mask;
}

const QString &TbvxAddress::ExchangeSection()
{
    static const QString section = QStringLiteral("Brovix_Address");
    return section;
}

QString TbvxAddress::Format(const TAddress &Addr, const QString &AFormat)
{
    if (IsEmpty(Addr))
        return QString();
    QString mask = AFormat.isEmpty() ? DefaultFormat() : AFormat;
    // Done before Init, so the formatter already receives real line breaks.
    mask.replace(QStringLiteral("^M"), QStringLiteral("\r\n"));

    TBracketFormatter f;
    f.Init(kCodes, mask, kEscape);

    // A non-standard address replaces all structured parts. A mask without n yields its text
    // alone, without the remark; with n, only n and r are filled, so codes such as C or S get no
    // value.
    if (!Addr.NonStdAddr.isEmpty()) {
        if (!f.IsUses(u'n'))
            return Addr.NonStdAddr;
        setCode(f, u'n', Addr.NonStdAddr);
        setCode(f, u'r', Addr.Remark);
        return f.Execute();
    }

    TDirectoryLookup dir;
    setCode(f, u'Z', Addr.ZipCode);
    setCityChain(f, dir, Addr.CityID);

    if (Addr.StreetID != 0 && f.IsUses(u'S')) {
        const std::optional<TAddressRow> street =
            dir.Find(QStringLiteral("streets"), QStringLiteral("street_id"), Addr.StreetID);
        setCode(f, u'S', street ? dir.DisplayName(*street, QStringLiteral("street_types"),
                                                  QStringLiteral("street_type_id"),
                                                  QStringLiteral("street_type_display_position"))
                                : missingName());
    }

    if (Addr.PlaceID != 0 && f.IsUses(u'P')) {
        IAddressData &d = data();
        const QString places = QStringLiteral("place_types");
        // Locate searches memory only, so the directory has to be loaded first.
        d.CheckUp(places);
        const std::optional<TAddressRow> place = d.Locate(places, QStringLiteral("place_id"), Addr.PlaceID);
        setCode(f, u'P', place ? place->AsString(QStringLiteral("name")) : missingName());
    }

    QString house, home, corpus, litera;
    SplitHouse(Addr.House, house, home, corpus, litera);
    setCode(f, u'H', house);
    setCode(f, u'h', home);
    setCode(f, u'k', corpus);
    setCode(f, u'l', litera);
    setCode(f, u'O', Addr.Room);
    setCode(f, u'R', Addr.Remark);
    return f.Execute();
}

// Asks for the kept text first and selects the address row only when that is Unknown. A known miss
// costs no select and prints the notice followed by the id, such as 42.
QString TbvxAddress::Format(qint64 AddressId)
{
    QString text;
    switch (data().CachedDisplayName(AddressId, text)) {
    case IAddressData::TNameState::Found:
        return text;
    case IAddressData::TNameState::Missing:
        return NoSuchAddressIdText() + QString::number(AddressId);
    case IAddressData::TNameState::Unknown:
        break;
    }
    const std::optional<TAddressRow> row =
        data().FindRecord(QStringLiteral("addresses"), QStringLiteral("address_id"), AddressId);
    if (!row)
        return NoSuchAddressIdText() + QString::number(AddressId);
    return row->AsString(QStringLiteral("display_name"));
}

// Lets the first cell of a column fetch the texts for all its cells. Whatever is not settled here,
// such as a legacy string, falls through to the ordinary Format.
QString TbvxAddress::FormatInColumn(const QString &AddressStr, const std::function<QStringList()> &AColumn,
                                    const QString *AJoinedText)
{
    // Data that keeps no texts apart would gather the column again for every cell.
    static const IAddressData *keepsNoNames = nullptr;
    qint64 id = 0;
    QString text;
    // Only an id prints the server's text; a stored string keeps the default mask.
    if (AJoinedText && TryStrToAddressId(AddressStr, id) && AddressesNormalized())
        return *AJoinedText;
    if (AColumn && &data() != keepsNoNames && TryStrToAddressId(AddressStr, id) && AddressesNormalized()) {
        IAddressData::TNameState state = data().CachedDisplayName(id, text);
        if (state == IAddressData::TNameState::Unknown) {
            QStringList column = AColumn();
            // The cell's own id joins the request even if the column omits it. If it is still
            // Unknown afterwards, the data module keeps no texts, and later cells skip gathering
            // the column.
            column << AddressStr;
            Prefetch(column);
            state = data().CachedDisplayName(id, text);
            if (state == IAddressData::TNameState::Unknown)
                keepsNoNames = &data();
        }
        if (state == IAddressData::TNameState::Found)
            return text;
        if (state == IAddressData::TNameState::Missing)
            return NoSuchAddressIdText() + QString::number(id);
    }
    return Format(AddressStr);
}

QString TbvxAddress::Format(const QString &AddressStrOrId)
{
    return Format(AddressStrOrId, QString());
}

QString TbvxAddress::Format(const QString &AddressStr, const QString &AFormat)
{
    if (AddressStr.isEmpty())
        return QString();
    qint64 id = 0;
    // For an id in a normalized schema the mask has no effect: the server's text is returned.
    if (TryStrToAddressId(AddressStr, id) && AddressesNormalized())
        return Format(id);
    TAddress a;
    Decode(AddressStr, a);
    return Format(a, AFormat);
}

QString TbvxAddress::FormatDB(const QString &AddressStr)
{
    if (IsEmpty(AddressStr))
        return QString();
    // The function is called with more arguments on a current schema. Both blocks must keep the
    // bind names str and result, which are used below.
    const QString block = NeedBackwardCompatibility()
                              ? QStringLiteral("begin :result := bvx_fmt.address(:str); end;")
                              : QStringLiteral("begin :result := bvx_fmt.address(:str, null, 0, 1, 1); end;");
    QVariantMap binds;
    binds.insert(QStringLiteral("str"), AddressStr);
    const QVariant result = data().ExecuteBlock(block, binds, QStringLiteral("result"));
    return result.isNull() ? QString() : result.toString();
}

// Stores both the address string and its display text, but puts only the display text on the
// system clipboard. Pasting reads the store, so text copied later by another program does not
// change what the two load methods return.
void TbvxAddress::SaveToClipboard(const QString &AddressStr, const QString &AddressFmt)
{
    IAddressExchange &x = exchange();
    x.WriteString(ExchangeSection(), QString(), AddressStr);
    x.WriteString(ExchangeSection(), QStringLiteral("fmt"), AddressFmt);
    x.SetClipboardText(AddressFmt);
}

// Gives the empty string when nothing has been stored yet.
QString TbvxAddress::LoadFromClipboardStr()
{
    return exchange().ReadString(ExchangeSection(), QString(), QString());
}

QString TbvxAddress::LoadFromClipboardFmt()
{
    return exchange().ReadString(ExchangeSection(), QStringLiteral("fmt"), QString());
}
