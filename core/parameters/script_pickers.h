#pragma once
// The pickers as the report scripts call them: the declarations the report module registers
// (category "Brovix") and one call handler that dispatches on the upper-case name, converts the
// script's arguments, runs the picker and writes the var arguments back only when it returns
// true. SelectCallType hands back the chosen codes joined by "," as plain values (a template
// binds them as a list), never as SQL literals.

#include <QString>
#include <QVariantList>

#include <vector>

struct TPickerFunctionDecl
{
    QString Declaration, Category, Description;
};

std::vector<TPickerFunctionDecl> PickerFunctionDeclarations();
// Handled: true when the name is one of the pickers; the result is the picker's Boolean.
bool CallPickerFunction(const QString &UpperName, QVariantList &Args, QVariant &Result);
