#pragma once
// Amounts of money in words in a currency of the reference container "currencies" (the names,
// genders and forms of its major and minor unit), over FormatMoney and FormatMoneyEx of the
// base library. The container is the one of ADatabase, by default the current session's, and
// is loaded on first use.

#include "base/in_words.h"
#include "base/phisical_fields.h"

#include <QString>

class TbuDatabase;

// The names of a currency; false when the container has no such code.
bool LocateCurrency(TbuDatabase &ADatabase, const QString &ACurrency, TCurrencyWords &AWords);

// A currency the container lacks gives the plain number with two decimals.
QString FormatMoney(Currency Value, const QString &ACurrency, int MajFormat = nrFull, int MinFormat = nrNumShort,
                    TbuDatabase *ADatabase = nullptr);
QString FormatMoney(double Value, const QString &ACurrency, int MajFormat = nrFull, int MinFormat = nrNumShort,
                    TbuDatabase *ADatabase = nullptr);
// A pattern letter that needs the currency's names raises "Указанная валюта '%s' не найдена"
// for a currency the container lacks.
QString FormatMoneyEx(Currency Value, const QString &ACurrency, const QString &Fmt = QStringLiteral("X (A) J Y k."),
                      TbuDatabase *ADatabase = nullptr);
QString FormatMoneyEx(double Value, const QString &ACurrency, const QString &Fmt = QStringLiteral("X (A) J Y k."),
                      TbuDatabase *ADatabase = nullptr);
