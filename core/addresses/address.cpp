/*
 * Turns stored address strings into TAddress records and back, and splits or joins house texts.
 * Decode sends a purely decimal string to a row lookup in a normalized schema and any other
 * non-empty string to the separator-based reader. Encode goes the other way and either joins
 * fields itself or has a database procedure return the row id. Both reach the database through one
 * process-wide set of services, so SetServices or a TbvxAddressServicesScope has to supply the
 * schema and data module first. The mode is asked from the schema on each call and not kept here.
 */
#include "addresses/address.h"

#include "ground/exceptions.h"

#include <QDebug>

namespace {

// Built on first use, so it does not depend on the order in which translation units are
// initialised. SetServices assigns into this same object, so a reference got earlier from
// Services() shows the new services afterwards.
TbvxAddressServices &servicesRef()
{
    static TbvxAddressServices services;
    return services;
}

// Looked up on each call, so a newly installed schema takes effect at once. A null pointer becomes
// an exception here, which lets callers use the reference unchecked.
IAddressSchema &schema()
{
    IAddressSchema *s = servicesRef().Schema;
    if (!s)
        throw EbvxException(QStringLiteral("The address services have no schema description"));
    return *s;
}

IAddressData &data()
{
    IAddressData *d = servicesRef().Data;
    if (!d)
        throw EbvxException(QStringLiteral("The address services have no data module"));
    return *d;
}

// Reports an error without passing it on: the installed handler gets it, otherwise it is rethrown
// locally just to find its type and log its text. Decode relies on this to carry on with an empty
// address.
void showException(const std::exception_ptr &e)
{
    if (const auto &show = servicesRef().ShowException) {
        show(e);
        return;
    }
    // No handler installed: at least leave a trace instead of losing the error.
    try {
        std::rethrow_exception(e);
    } catch (const Exception &ex) {
        qWarning().noquote() << ex.Message();
    } catch (const std::exception &ex) {
        qWarning() << ex.what();
    } catch (...) {
        qWarning() << "unknown error while decoding an address";
    }
}

// Decimal integer with an optional sign and nothing else around it.
bool tryStrToInt(QStringView s, qint64 &value)
{
    // The characters are checked by hand because toLongLong alone tolerates surrounding white
    // space. "-7" and "+7" pass; "", "-", " 7" and "7 " do not.
    if (s.isEmpty())
        return false;
    qsizetype i = (s.front() == u'-' || s.front() == u'+') ? 1 : 0;
    if (i == s.size())
        return false;
    for (qsizetype j = i; j < s.size(); ++j)
        if (s[j] < u'0' || s[j] > u'9')
            return false;
    bool ok = false;
    // Digits alone do not prove the number fits: 9223372036854775808 passes the loop but fails
    // here. On any failure value keeps what the caller put in it.
    const qint64 v = s.toLongLong(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

qint64 strToIntDef(QStringView s, qint64 def)
{
    qint64 v = def;
    return tryStrToInt(s, v) ? v : def;
}

// Blanks and control characters at both ends go, as Trim does.
QString trimCtl(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] <= u' ')
        ++b;
    // For a text of blanks only, b has already reached e, so this loop does not run and the result
    // is empty.
    while (e > b && s[e - 1] <= u' ')
        --e;
    return s.mid(b, e - b);
}

// Zero and negative ids become an empty field, which decodeLegacy reads back as 0.
QString idText(qint64 id)
{
    return id > 0 ? QString::number(id) : QString();
}

// The legacy form has no escape: a separator inside a field would shift every field after it.
QString legacyField(const QString &s)
{
    if (!s.contains(TbvxAddress::LegacySeparator))
        return s;
    QString r = s;
    r.remove(TbvxAddress::LegacySeparator);
    return r;
}

// Spelled out member by member so that IsEmpty does not depend on how THouseRec defines its own
// comparison.
bool sameHouseRecExactly(const THouseRec &a, const THouseRec &b)
{
    return a.HT1 == b.HT1 && a.HN1 == b.HN1 && a.HT2 == b.HT2 && a.HN2 == b.HN2 && a.HT3 == b.HT3
           && a.HN3 == b.HN3;
}

// An empty string counts as all digits. SplitHouse needs that: in "12 А" the building is empty and
// must still pass this test.
bool isAllDigits(const QString &s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Case does not matter, and several characters may pass together, such as "а/б". An empty string
// passes too, so a house with a building but no letter can still be split.
bool isLetter(const QString &s)
{
    static const QString letters = QStringLiteral("АБВГДЕЖИКЛМНОПРСТУФХЦЧШЩЭЮЯ/");
    const QString u = s.toUpper();
    for (QChar c : u)
        if (!letters.contains(c))
            return false;
    return true;
}

// Cuts at the first blank only: "2 А Б" gives "2" and "А Б". The source must not be the same
// object as first, which is overwritten before rest is taken from it.
void splitAtBlank(const QString &s, QString &first, QString &rest)
{
    const qsizetype p = s.indexOf(u' ');
    if (p < 0) {
        first = s;
        rest.clear();
    } else {
        first = s.left(p);
        rest = s.mid(p + 1);
    }
}

// False when the id has no row; database errors raise.
bool decodeId(qint64 id, TAddress &Addr)
{
    const std::optional<TAddressRow> row =
        data().FindRecord(QStringLiteral("addresses"), QStringLiteral("address_id"), id);
    if (!row)
        return false;
    const TAddressRow &r = *row;
    auto s = [&r](const char *f) { return r.AsString(QLatin1String(f)); };
    auto i = [&r](const char *f) { return r.AsInteger(QLatin1String(f)); };
    // Filled apart from Addr and moved over at the end, so an exception halfway leaves no partly
    // read address in the caller's record.
    TAddress a;
    a.AddressId = id;
    a.ZipCode = s("zip_code");
    a.CityID = i("city_id");
    a.StreetID = i("street_id");
    a.PlaceID = i("place_id");
    a.House = s("house");
    a.Room = s("office");
    a.NonStdAddr = s("custom_address");
    a.Remark = s("remark");
    a.HouseRec.HT1 = i("ht1");
    a.HouseRec.HN1 = s("hn1");
    a.HouseRec.HT2 = i("ht2");
    a.HouseRec.HN2 = s("hn2");
    a.HouseRec.HT3 = i("ht3");
    a.HouseRec.HN3 = s("hn3");
    a.FiasAOGuid = s("fias_aoguid");
    a.FiasAOIds = s("fias_aoids");
    a.FiasHouseGuid = s("fias_houseguid");
    a.FiasHouseId = s("fias_houseid");
    a.FiasPostalCode = s("fias_postalcode");
    a.FiasHouse = s("fias_house");
    a.FiasHouseRec.HT1 = i("fias_ht1");
    a.FiasHouseRec.HN1 = s("fias_hn1");
    a.FiasHouseRec.HT2 = i("fias_ht2");
    a.FiasHouseRec.HN2 = s("fias_hn2");
    a.FiasHouseRec.HT3 = i("fias_ht3");
    a.FiasHouseRec.HN3 = s("fias_hn3");
    a.CityStreetDisplayName = s("city_street_name");
    Addr = std::move(a);
    return true;
}

// Reads fields by position and expects Addr to be reset beforehand, since fields that are not
// reached keep their value. With BEL written as |, "101000|5|12" sets ZipCode to 101000 and CityID
// to 5, while the unterminated 12 is dropped.
void decodeLegacy(const QString &s, TAddress &Addr)
{
    qsizetype start = 0;
    for (int field = 1; field <= 8; ++field) {
        const qsizetype bel = s.indexOf(TbvxAddress::LegacySeparator, start);
        QString value;
        if (bel >= 0) {
            value = s.mid(start, bel - start);
            start = bel + 1;
        } else if (field == 8) {
            // The eighth field is the only one that may end with the string instead of a
            // separator, because Encode writes seven separators for eight fields.
            value = s.mid(start);
        } else {
            return; // the text behind the last separator is not a whole field
        }
        switch (field) {
        case 1: Addr.ZipCode = value; break;
        case 2: Addr.CityID = strToIntDef(value, 0); break;
        case 3: Addr.StreetID = strToIntDef(value, 0); break;
        case 4: Addr.PlaceID = strToIntDef(value, 0); break;
        case 5: Addr.House = value; break;
        case 6: Addr.Room = value; break;
        case 7: Addr.NonStdAddr = value; break;
        case 8: Addr.Remark = value; break;
        }
        if (bel < 0)
            return;
    }
}

// Accepts only a positive integer as the procedure's answer; null, text that is no number, 0 and
// negative values raise with the procedure's name.
QString addressIdResult(const QString &procedure, const QVariant &id)
{
    bool ok = false;
    const qlonglong v = id.toLongLong(&ok);
    // Giving back an empty string would store "no address" in place of the one typed.
    if (id.isNull() || !ok || v <= 0)
        throw EbvxException(QStringLiteral("Процедура %1 не вернула идентификатор адреса").arg(procedure));
    return QString::number(v);
}

// Leaves the parameter out altogether for "none" instead of sending 0 as if it were an id.
void setIfPositive(QVariantMap &p, const char *name, qint64 v)
{
    if (v > 0)
        p.insert(QLatin1String(name), v);
}

} // namespace

// Base version: one FindRecord per key with the rows thrown away, so it helps only as far as
// FindRecord itself remembers what it read.
void IAddressData::FindRecords(const QString &container, const QString &keyField, const QList<qint64> &keys)
{
    for (qint64 key : keys)
        FindRecord(container, keyField, key);
}

void IAddressData::FindDisplayNames(const QList<qint64> &ids)
{
    FindRecords(QStringLiteral("addresses"), QStringLiteral("address_id"), ids);
}

// Base version without a name cache: it answers Unknown and leaves the text argument untouched.
IAddressData::TNameState IAddressData::CachedDisplayName(qint64, QString &)
{
    return TNameState::Unknown;
}

void TbvxAddress::Prefetch(const QStringList &AddressStrs)
{
    // The empty list is tested first, so the schema is not asked when there is nothing to load.
    if (AddressStrs.isEmpty() || !AddressesNormalized())
        return;
    QList<qint64> ids;
    ids.reserve(AddressStrs.size());
    for (const QString &s : AddressStrs) {
        qint64 id = 0;
        // Legacy strings, empty cells and ids below 1 are passed over. Duplicates are kept: "15",
        // "", "15" hands on 15 twice.
        if (tryStrToInt(s, id) && id > 0)
            ids.append(id);
    }
    if (!ids.isEmpty())
        data().FindDisplayNames(ids);
}

// A column the row does not have counts as NULL, the same as in AsString and AsInteger.
bool TAddressRow::IsNull(const QString &field) const
{
    const auto it = FValues.constFind(field);
    return it == FValues.cend() || it->isNull();
}

QString TAddressRow::AsString(const QString &field) const
{
    const auto it = FValues.constFind(field);
    return it == FValues.cend() || it->isNull() ? QString() : it->toString();
}

// An absent column, NULL and a value that does not convert all give 0, the value TAddress uses for
// "none".
qint64 TAddressRow::AsInteger(const QString &field) const
{
    const auto it = FValues.constFind(field);
    if (it == FValues.cend() || it->isNull())
        return 0;
    bool ok = false;
    const qint64 v = it->toLongLong(&ok);
    return ok ? v : 0;
}

const QString &TbvxAddress::NoSuchAddressIdText()
{
    static const QString text = QStringLiteral("Несуществующий идентификатор адреса: ");
    return text;
}

// The shared blank record that Decode and Clear copy and IsEmpty compares against.
const TAddress &TbvxAddress::EmptyAddress()
{
    static const TAddress empty;
    return empty;
}

void TbvxAddress::SetServices(const TbvxAddressServices &services)
{
    servicesRef() = services;
    // What was found missing belongs to the previous services' directories and must not be held
    // against the new ones.
    ForgetMissingDirectoryRows();
}

const TbvxAddressServices &TbvxAddress::Services()
{
    return servicesRef();
}

// The previous services are copied before the new ones overwrite the shared object; a reference
// would end up showing the new ones. Nested scopes must end in reverse order for the right set to
// come back.
TbvxAddressServicesScope::TbvxAddressServicesScope(const TbvxAddressServices &services)
    : FPrevious(TbvxAddress::Services())
{
    TbvxAddress::SetServices(services);
}

TbvxAddressServicesScope::~TbvxAddressServicesScope()
{
    TbvxAddress::SetServices(FPrevious);
}

bool TbvxAddress::TryStrToAddressId(const QString &AddressStr, qint64 &AddressId)
{
    return tryStrToInt(AddressStr, AddressId);
}

void TbvxAddress::Decode(const QString &AddressStr, TAddress &Addr)
{
    Addr = EmptyAddress();
    if (AddressStr.isEmpty())
        return;
    qint64 id = 0;
    // The text is tested before the schema, so a string with separators decodes without a schema
    // query. In a schema that is not normalized, "123" goes to the legacy reader and, having no
    // separator, gives an empty address.
    if (TryStrToAddressId(AddressStr, id) && AddressesNormalized()) {
        if (!decodeId(id, Addr)) {
            Addr = EmptyAddress();
            showException(std::make_exception_ptr(EbvxException(NoSuchAddressIdText() + AddressStr)));
        }
        return;
    }
    decodeLegacy(AddressStr, Addr);
}

QString TbvxAddress::Encode(const TAddress &Addr)
{
    // An empty address is stored as an empty string, not as a row of blanks or a run of bare
    // separators.
    if (IsEmpty(Addr))
        return QString();

    if (!AddressesNormalized()) {
        const QChar sep = LegacySeparator;
        // The order must match the field numbers in decodeLegacy. City 5, street 12, house 7 gives
        // "|5|12||7|||" with BEL written as |. HouseRec and the FIAS fields have no place in this
        // form and are lost.
        return legacyField(trimCtl(Addr.ZipCode)) + sep + idText(Addr.CityID) + sep + idText(Addr.StreetID) + sep
               + idText(Addr.PlaceID) + sep + legacyField(Addr.House) + sep + legacyField(Addr.Room) + sep
               + legacyField(Addr.NonStdAddr) + sep + legacyField(Addr.Remark);
    }

    const QString out = QStringLiteral("a_address_id");
    QVariantMap p;
    // The kinds are tried in a fixed order: free text wins over FIAS, and FIAS over plain
    // directory ids. None of the branches sends AddressId, so the row is found from the contents
    // alone.
    if (!Addr.NonStdAddr.isEmpty()) {
        // A free-text address keeps its text only.
        const QString proc = QStringLiteral("get_address_id");
        p.insert(QStringLiteral("a_custom_address"), Addr.NonStdAddr);
        return addressIdResult(proc, data().ExecuteProcedure(proc, p, out));
    }

    if (!Addr.FiasAOGuid.isEmpty()) {
        const QString proc = QStringLiteral("get_address_id_fias");
        p.insert(QStringLiteral("a_fias_aoguid"), Addr.FiasAOGuid);
        p.insert(QStringLiteral("a_fias_aoids"), Addr.FiasAOIds);
        p.insert(QStringLiteral("a_fias_houseguid"), Addr.FiasHouseGuid);
        p.insert(QStringLiteral("a_fias_houseid"), Addr.FiasHouseId);
        // What FIAS already says is not sent again: the row keeps only the user's deviations.
        if (Addr.ZipCode != Addr.FiasPostalCode)
            p.insert(QStringLiteral("a_zip_code"), Addr.ZipCode);
        // One differing part sends the whole house record, so the stored deviation does not mix
        // typed parts with FIAS ones.
        if (Addr.HouseRec != Addr.FiasHouseRec) {
            const THouseRec &h = Addr.HouseRec;
            setIfPositive(p, "a_ht1", h.HT1);
            p.insert(QStringLiteral("a_hn1"), h.HN1);
            setIfPositive(p, "a_ht2", h.HT2);
            p.insert(QStringLiteral("a_hn2"), h.HN2);
            setIfPositive(p, "a_ht3", h.HT3);
            p.insert(QStringLiteral("a_hn3"), h.HN3);
        }
        p.insert(QStringLiteral("a_house"), Addr.House);
        p.insert(QStringLiteral("a_office"), Addr.Room);
        p.insert(QStringLiteral("a_remark"), Addr.Remark);
        setIfPositive(p, "a_place_id", Addr.PlaceID);
        return addressIdResult(proc, data().ExecuteProcedure(proc, p, out));
    }

    const QString proc = QStringLiteral("get_address_id");
    p.insert(QStringLiteral("a_zip_code"), trimCtl(Addr.ZipCode));
    setIfPositive(p, "a_city_id", Addr.CityID);
    setIfPositive(p, "a_street_id", Addr.StreetID);
    setIfPositive(p, "a_place_id", Addr.PlaceID);
    p.insert(QStringLiteral("a_house"), Addr.House);
    p.insert(QStringLiteral("a_office"), Addr.Room);
    p.insert(QStringLiteral("a_remark"), Addr.Remark);
    const THouseRec &h = Addr.HouseRec;
    setIfPositive(p, "a_ht1", h.HT1);
    setIfPositive(p, "a_ht2", h.HT2);
    setIfPositive(p, "a_ht3", h.HT3);
    p.insert(QStringLiteral("a_hn1"), h.HN1);
    p.insert(QStringLiteral("a_hn2"), h.HN2);
    p.insert(QStringLiteral("a_hn3"), h.HN3);
    return addressIdResult(proc, data().ExecuteProcedure(proc, p, out));
}

// The partial form keeps the city, street, country, row id and FIAS data, so IsEmpty can still be
// false after it.
void TbvxAddress::Clear(TAddress &Addr, bool AFull)
{
    if (AFull) {
        Addr = EmptyAddress();
        return;
    }
    Addr.ZipCode.clear();
    Addr.PlaceID = 0;
    Addr.House.clear();
    Addr.Room.clear();
    Addr.NonStdAddr.clear();
    Addr.Remark.clear();
    Addr.HouseRec.Clear();
}

void TbvxAddress::Copy(TAddress &Dst, const TAddress &Src)
{
    if (&Dst != &Src)
        Dst = Src;
}

bool TbvxAddress::IsValid(const QString &)
{
    return true;
}

// A field added to TAddress must be added here as well, or an address holding nothing else would
// be taken for empty and Encode would drop it.
bool TbvxAddress::IsEmpty(const TAddress &Addr)
{
    const TAddress &e = EmptyAddress();
    // House types count here even without a number: the record is compared field by field.
    return Addr.AddressId == e.AddressId && Addr.ZipCode == e.ZipCode && Addr.CountryID == e.CountryID
           && Addr.CityID == e.CityID && Addr.StreetID == e.StreetID && Addr.PlaceID == e.PlaceID
           && Addr.House == e.House && Addr.Room == e.Room && Addr.NonStdAddr == e.NonStdAddr
           && Addr.Remark == e.Remark && sameHouseRecExactly(Addr.HouseRec, e.HouseRec)
           && Addr.FiasAOGuid == e.FiasAOGuid && Addr.FiasAOIds == e.FiasAOIds
           && Addr.FiasHouseGuid == e.FiasHouseGuid && Addr.FiasHouseId == e.FiasHouseId
           && Addr.FiasPostalCode == e.FiasPostalCode && Addr.FiasHouse == e.FiasHouse
           && sameHouseRecExactly(Addr.FiasHouseRec, e.FiasHouseRec)
           && Addr.CityStreetDisplayName == e.CityStreetDisplayName;
}

// Decodes the string, so for an id it reads the row and can raise on a database error. An id
// without a row is reported to the user and counts as empty; seven bare separators are empty too.
bool TbvxAddress::IsEmpty(const QString &AddressStr)
{
    if (AddressStr.isEmpty())
        return true;
    TAddress a;
    Decode(AddressStr, a);
    return IsEmpty(a);
}

// Fills either AHouse alone or the three parts, never both. "12 2 А" gives 12, 2 and А; "Дом 12"
// stays whole in AHouse. A lone "-" means no house.
void TbvxAddress::SplitHouse(const QString &ASrcHouse, QString &AHouse, QString &AHome, QString &ACorpus,
                             QString &ALitera)
{
    AHouse = ASrcHouse == u"-" ? QString() : ASrcHouse;
    AHome.clear();
    ACorpus.clear();
    ALitera.clear();

    QString first, rest;
    splitAtBlank(AHouse, first, rest);

    // The number may carry one trailing letter and "/" or "-" inside: "12а", "12/3", "1-2".
    QString test = first;
    // Inner signs become digits and the last character is dropped before the digit test: "12/3"
    // turns into "1203" and then "120", "12а" into "12". A single character is not chopped, so "а"
    // is refused, and "12аб" fails on the remaining а.
    test.replace(u'/', u'0').replace(u'-', u'0');
    if (test.size() > 1)
        test.chop(1);
    if (!test.isEmpty() && !isAllDigits(test))
        return;

    AHouse.clear();
    QString corpus, litera;
    splitAtBlank(rest, corpus, litera);
    // Building and letter are accepted in either order, so "12 А 2" splits like "12 2 А". "12 3 4"
    // matches neither branch and stays together as the number.
    if (isAllDigits(corpus) && isLetter(litera)) {
        ACorpus = corpus;
        ALitera = litera;
    } else if (isAllDigits(litera) && isLetter(corpus)) {
        ACorpus = litera;
        ALitera = corpus;
    } else {
        // Not a building and a letter: the number keeps the rest as it was typed.
        if (!corpus.isEmpty())
            first += u' ' + corpus;
        if (!litera.isEmpty())
            first += u' ' + litera;
    }
    AHome = first;
}

// Empty parts leave no double blank: "12", "" and "А" give "12 А". The order is fixed, so "12 А 2"
// comes back from a split as "12 2 А".
QString TbvxAddress::ConcatHouse(const QString &AHome, const QString &ACorpus, const QString &ALitera)
{
    QString r;
    for (const QString *part : {&AHome, &ACorpus, &ALitera}) {
        if (part->isEmpty())
            continue;
        if (!r.isEmpty())
            r += u' ';
        r += *part;
    }
    return r;
}

// The presence of the procedure is what defines the mode; Decode, Encode and Prefetch all branch
// on it.
bool TbvxAddress::AddressesNormalized()
{
    return schema().IsProcedureExists(QStringLiteral("get_address_id"));
}

bool TbvxAddress::AddressesUseFias()
{
    return schema().IsProcedureExists(QStringLiteral("get_address_id_fias"));
}

bool TbvxAddress::AddressesUseFiasOnly()
{
    // The parameter is read only when the FIAS procedure exists, so setting it has no effect in a
    // schema without FIAS.
    return AddressesUseFias() && schema().GlobalParamBoolean(QStringLiteral("addresses_use_fias_only"), false);
}

// Any one of the three missing is enough to make this true.
bool TbvxAddress::NeedBackwardCompatibility()
{
    IAddressSchema &s = schema();
    return !s.IsFieldExists(QStringLiteral("cities"), QStringLiteral("parent_city_id"))
           || !s.IsContainerExists(QStringLiteral("city_types"))
           || !s.IsContainerExists(QStringLiteral("street_types"));
}

bool TbvxAddress::HouseIsRequired()
{
    return schema().GlobalParamBoolean(QStringLiteral("req.address.house"), false);
}
