#pragma once
// The program's localisable strings: texts stored in the database by section (group code) and key
// (object code), one value per language. A form or frame asks for a text with its Russian default;
// a stored, non-empty value of the current language replaces the default. A group named
// "<program>\<section>" holds the texts of one program and wins over the shared "<section>".

#include <QHash>
#include <QString>

class TbuDBConnection;

class TbvxResStrings
{
public:
    TbvxResStrings() = delete;

    // Reads every stored value of the language whose langs.code is ALangCode (the language of the
    // highest priority when empty or unknown) for the program AProgram; replaces what was loaded.
    static void Load(TbuDBConnection *AConnection, const QString &AProgram, const QString &ALangCode = QString());
    static void Clear();
    static bool Loaded();
    static QString Program();
    // The stored text of (ASection, AKey), else ADefault.
    static QString Get(const QString &ASection, const QString &AKey, const QString &ADefault);
};
