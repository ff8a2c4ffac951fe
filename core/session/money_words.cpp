/*
 * Gives amounts in words with the unit names read from the "currencies" container. Each formatting
 * entry point makes a local TCurrencyLookup, which reads the names through LocateCurrency when it
 * is called and keeps the answer, found or not. The FormatMoney pair calls it at once and passes
 * the result on; the FormatMoneyEx pair passes the lookup itself, so the library decides whether
 * the names are needed.
 */
#include "session/money_words.h"

#include "ground/exceptions.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/session.h"

#include <optional>

namespace {

// An explicit database wins over the session's. Without either it raises, and as it runs inside
// the lookup, the error appears when names are first asked for.
TbuDatabase &databaseOf(TbuDatabase *ADatabase)
{
    if (ADatabase)
        return *ADatabase;
    TBrovixConnection *session = CurrentConnection();
    if (!session || !session->Database())
        throw Exception(QStringLiteral("No container database for the currencies"));
    return *session->Database();
}

TCurrencyUnitWords unitWords(TbuDataContainer *c, TbuRecord r, const QString &prefix)
{
    // Both units share this reader: prefix "major" and "_str0" give the field "major_str0".
    auto text = [&](const QString &name) { return c->FieldByName(prefix + name)->AsString(r); };
    TCurrencyUnitWords w;
    w.Gender = CurrencyGender(text(QStringLiteral("_rod")));
    w.Forms = {text(QStringLiteral("_str0")), text(QStringLiteral("_str1")), text(QStringLiteral("_str2"))};
    w.Short = text(QStringLiteral("_str_short"));
    return w;
}

// The names of a currency, looked up once per call.
class TCurrencyLookup
{
public:
    TCurrencyLookup(TbuDatabase *ADatabase, const QString &ACurrency) : FDatabase(ADatabase), FCurrency(ACurrency) {}
    const TCurrencyWords *operator()()
    {
        // Set before the search, so a missing currency is remembered too and a second call does
        // not search again.
        if (!FDone) {
            FDone = true;
            TCurrencyWords w;
            if (LocateCurrency(databaseOf(FDatabase), FCurrency, w))
                FWords = w;
        }
        // The pointer leads into this object and is valid while the lookup lives.
        return FWords ? &*FWords : nullptr;
    }

private:
    TbuDatabase *FDatabase;
    QString FCurrency;
    bool FDone = false;
    std::optional<TCurrencyWords> FWords;
};

} // namespace

bool LocateCurrency(TbuDatabase &ADatabase, const QString &ACurrency, TCurrencyWords &AWords)
{
    TbuDataContainer *c = ADatabase.GetContainer(QStringLiteral("currencies"));
    TbuField *code = c->FieldByName(u"currency");
    c->SQLCheckUp(true, false);
    TbuRecord r = nullptr;
    if (!c->Locate(code, ACurrency, r))
        return false;
    AWords.Major = unitWords(c, r, QStringLiteral("major"));
    AWords.Minor = unitWords(c, r, QStringLiteral("minor"));
    return true;
}

QString FormatMoney(Currency Value, const QString &ACurrency, int MajFormat, int MinFormat, TbuDatabase *ADatabase)
{
    TCurrencyLookup lookup(ADatabase, ACurrency);
    return FormatMoney(Value, lookup(), MajFormat, MinFormat);
}

QString FormatMoney(double Value, const QString &ACurrency, int MajFormat, int MinFormat, TbuDatabase *ADatabase)
{
    TCurrencyLookup lookup(ADatabase, ACurrency);
    return FormatMoney(Value, lookup(), MajFormat, MinFormat);
}

QString FormatMoneyEx(Currency Value, const QString &ACurrency, const QString &Fmt, TbuDatabase *ADatabase)
{
    TCurrencyLookup lookup(ADatabase, ACurrency);
    // std::ref keeps the cached answer in this one local object, which outlives the call.
    return FormatMoneyEx(Value, ACurrency, std::ref(lookup), Fmt);
}

QString FormatMoneyEx(double Value, const QString &ACurrency, const QString &Fmt, TbuDatabase *ADatabase)
{
    TCurrencyLookup lookup(ADatabase, ACurrency);
    return FormatMoneyEx(Value, ACurrency, std::ref(lookup), Fmt);
}
