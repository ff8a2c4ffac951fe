#pragma once
// Checks that editors run on what the user typed before it goes to the database: e-mail
// lists, Russian taxpayer and state registration numbers, IPv4 address entries with mask and
// port, and ranges of equal-length digit strings. The Boolean checks never raise; the mask,
// port and number-range checks raise an Exception whose message names the wrong part (the
// shared interface texts of ui_texts.h). No widgets here.

#include <QString>

// Something before the first "@", and something between it and the first "." after it.
bool IsValidEmail(const QString &Address);
// Comma-separated addresses (commas inside double quotes do not split); "Name <addr>" checks
// the address in the angle brackets. An empty list is valid.
bool CheckEmailList(const QString &List);
// Ten or twelve digits with their check digits.
bool CheckINN(const QString &Value);
// Empty, or thirteen digits whose last is the first twelve mod 11 mod 10.
bool CheckOGRN(const QString &Value);
// The first four characters (the tax office) are the same.
bool SameTaxOfficeCode(const QString &Code1, const QString &Code2);
// "a.b.c.d - e.f.g.h" (first below second), "a.b.c.d[/mask]" or "a.b.c.d:port[/mask]".
bool CheckIPAddressSpec(const QString &Spec);
// Empty, or 0 to 31; raises otherwise.
bool CheckIPMask(const QString &Mask);
// Empty, or 0 to 65535; raises otherwise.
bool CheckIPPort(const QString &Port);
// Digits alone (false when not), or "A - B" of digit strings of one length with A below B
// (raises otherwise).
bool CheckNumberRange(const QString &Spec);
// A telephone field by the names the schema gives them: phone, phones, fax, mob_phone, ..._phone.
bool IsPhoneFieldName(const QString &AName);
// Digits and what numbers are written with: a plus, brackets, dashes, dots, blanks and the commas
// or semicolons between several numbers; a letter is never part of a number.
bool IsPhoneNumberText(const QString &AText);
