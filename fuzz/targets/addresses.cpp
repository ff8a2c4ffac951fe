// Stored address strings (the legacy form of eight fields, ids) and the display masks, over a
// schema without normalized addresses whose directories name every id they are asked for.
#include "fuzz_input.h"
#include "addresses/address.h"
#include "ground/exceptions.h"

namespace {

// Runs a display mask and a stored address through TbvxAddress, with TSchema and TData standing in
// for the database. The two are installed through a services scope before any address call, and
// they answer from constants and arguments alone. The main check is that an address, once encoded,
// keeps its fields through another encode and decode; a difference traps, while an Exception just
// ends the input.
class TSchema : public IAddressSchema
{
public:
    bool IsProcedureExists(const QString &) override { return false; }
    bool IsContainerExists(const QString &) override { return true; }
    bool IsFieldExists(const QString &, const QString &) override { return false; }
    bool GlobalParamBoolean(const QString &, bool defaultValue) override { return defaultValue; }
};

class TData : public IAddressData
{
public:
    std::optional<TAddressRow> FindRecord(const QString &container, const QString &keyField, qint64 key) override
    {
        // Ids 1 to 1000 are found and others are not, so one input can reach both outcomes: id 7
        // in container X gives the name X7, while 0 and 1001 give nullopt.
        if (key <= 0 || key > 1000)
            return std::nullopt;
        return TAddressRow{{keyField, key}, {QStringLiteral("name"), container + QString::number(key)}};
    }
    void CheckUp(const QString &) override {}
    std::optional<TAddressRow> Locate(const QString &c, const QString &k, qint64 key) override { return FindRecord(c, k, key); }
    void AddRecord(const QString &, const TAddressRow &) override {}
    qint64 ChangeMark(const QString &) override { return 0; }
    QVariant ExecuteProcedure(const QString &, const QVariantMap &, const QString &) override { return {}; }
    QVariant ExecuteBlock(const QString &, const QVariantMap &, const QString &) override { return {}; }
};

// The round trip is judged by these fields alone; a field added to TAddress goes unchecked until
// it is compared here too.
bool sameAddress(const TAddress &a, const TAddress &b)
{
    return a.ZipCode == b.ZipCode && a.CityID == b.CityID && a.StreetID == b.StreetID && a.PlaceID == b.PlaceID
           && a.House == b.House && a.Room == b.Room && a.NonStdAddr == b.NonStdAddr && a.Remark == b.Remark;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzApplication();
    // Both objects are stateless, so sharing them between inputs carries nothing over from one to
    // the next.
    static TSchema schema;
    static TData addressData;
    TbvxAddressServices services;
    services.Schema = &schema;
    services.Data = &addressData;
    services.ShowException = [](const std::exception_ptr &) {};
    // Declared after services, so the scope is destroyed first, while the structure it was given
    // still exists.
    TbvxAddressServicesScope scope(services);
    TFuzzInput in(data, size);
    // "|" stands for the legacy separator, so that the corpus stays readable.
    const QString mask = QString::fromUtf8(in.Part());
    const QString stored = QString::fromUtf8(in.Rest()).replace(u'|', TbvxAddress::LegacySeparator);
    try {
        TAddress a;
        TbvxAddress::Decode(stored, a);
        TbvxAddress::IsValid(stored);
        TbvxAddress::Format(a, mask);
        TbvxAddress::Format(stored, mask);
        // What is stored once reads back as it was written: no part lost or changed.
        const QString once = TbvxAddress::Encode(a);
        // The comparison starts at b, not a: arbitrary input may change when first encoded, but
        // text that Encode itself wrote must be stable.
        TAddress b, c;
        TbvxAddress::Decode(once, b);
        TbvxAddress::Decode(TbvxAddress::Encode(b), c);
        if (!sameAddress(b, c)) {
            fprintf(stderr, "stored once: [%s]\nstored again: [%s]\n", qPrintable(QString(once).replace(u'\a', u'|')),
                    qPrintable(TbvxAddress::Encode(b).replace(u'\a', u'|')));
            __builtin_trap();
        }
        QString house, home, corpus, litera;
        // Without a decoded house the whole stored text is split instead, so the splitter still
        // gets input.
        TbvxAddress::SplitHouse(a.House.isEmpty() ? stored : a.House, house, home, corpus, litera);
        TbvxAddress::ConcatHouse(home, corpus, litera);
    } catch (const Exception &) {
    }
    return 0;
}
