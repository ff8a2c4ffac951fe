#pragma once
// Multilanguage texts of the database: a value is a small JSON object mapping the lower-case
// codes of the installation's languages (container langs, in priority order) to texts.
// Class operations only; a text that is not such an object is a plain value everywhere.

#include <QString>

#include <functional>

class TbvxMUD
{
public:
    TbvxMUD() = delete;

    // Whether the feature switch "LOCALIZABLE" is on; unset: off.
    static std::function<bool()> &LocalizableSwitch();

    static void Reset();
    static bool Enabled();
    static QString GetCurrentLangCode();
    static void SetCurrentLangCode(const QString &ACode);
    static QString LangCodeToLC(const QString &ACode);
    static QString LangCodeToUC(const QString &ACode);
    static QString Extract(const QString &ALang, const QString &AText);
    static QString Localize(const QString &ALang, const QString &AText);
    static QString LocalizeDef(const QString &AText);
    static QString JSONToMemo(const QString &AText);
    static QString MemoToJSON(const QString &AText);
};
