#pragma once
// Registries for banks and agents: debts (4.1) and balances (4.3) written as the bank reads them,
// and the registries of a period (7, 9). Each recipient has its code page and decimal separator
// fixed; a value never carries the field separator.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

class TBankRegistries
{
public:
    TBankRegistries() = delete;

    enum class TKind { Reestr41, Reestr43 };
    struct TRecipient
    {
        QChar DecimalSeparator = u'.';
        bool Oem = false; // CP866 instead of CP1251
    };
    // The bank's registries: CP1251 with a decimal point in every amount.
    static TRecipient Sberbank() { return TRecipient{}; }

    static QString Caption(TKind AKind);
    static QString ModuleName(TKind AKind);
    // Start date proposed for the next export: the last export's time, else 01.01.2000.
    static QDateTime DefaultStart(TbuDBConnection *ADB, TKind AKind);

    // Rows in the registry's field order (texts; amounts as exact decimal text with a point).
    static QList<QStringList> Select(TbuDBConnection *ADB, TKind AKind, const QDate &AFrom);
    // The file: four header lines and a line per row, CR LF after each.
    static QByteArray Format(TKind AKind, const QList<QStringList> &ARows, const QDate &ANoteDate,
                             const TRecipient &ARecipient);
    // Selects, writes the file (replacing one that is there) and logs the export; the rows written.
    static int Export(TbuDBConnection *ADB, TKind AKind, const QDate &AFrom, const QString &APath,
                      const TRecipient &ARecipient);

    // Shortest decimal text of an exact decimal ("12.50" -> "12.5", "3.00" -> "3").
    static QString ShortDecimal(const QString &ADecimal);

    // Registries of a period: the bank's 7 (balances of accounts), the agent's 7 (balances per
    // resource) and 9 (resources of contracts ending in the period).
    enum class TPeriodKind { Sberbank7, Gorod7, Gorod9 };
    // The agent's registries: CP866 with a decimal point.
    static TRecipient Gorod() { return TRecipient{u'.', true}; }
    static QString Caption(TPeriodKind AKind);
    static QString ModuleName(TPeriodKind AKind);
    // The proposed file name: REESTR7- or REESTR9- and the end date, with the extension TXT.
    static QString FileName(TPeriodKind AKind, const QDate &ATo);
    // Start proposed for the next export: the last export's time, else none (to be entered).
    static QDateTime DefaultStart(TbuDBConnection *ADB, TPeriodKind AKind);
    // The id of the event type these exports are logged under ("EXPORT_REESTR", "Экспорт
    // реестра"), registered when missing; raises when it cannot be.
    static qint64 ExportEventTypeId(TbuDBConnection *ADB);
    static QList<QStringList> Select(TbuDBConnection *ADB, TPeriodKind AKind, const QDate &AFrom, const QDate &ATo);
    // The bank's service number (global parameter); raises when it is not set.
    static QString SberbankService(TbuDBConnection *ADB);
    static QByteArray Format(TPeriodKind AKind, const QList<QStringList> &ARows, const QDate &AFrom, const QDate &ATo,
                             const QString &AService, const TRecipient &ARecipient);
    // Selects (refusing an empty selection), writes and logs; the rows written.
    static int Export(TbuDBConnection *ADB, TPeriodKind AKind, const QDate &AFrom, const QDate &ATo, const QString &APath);
};
