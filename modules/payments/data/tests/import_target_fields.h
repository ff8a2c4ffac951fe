// The import engine's target fields of a payment or debtor file, from the routines' field lists
// (name, kind letter, maximum size), as the import windows of bxPos build them.
#pragma once

#include "imports/data/import_files.h"

#include <QList>

template <typename TField>
QList<TImportTargetField> ImportTargetFields(const QList<TField> &AFields)
{
    QList<TImportTargetField> r;
    for (const auto &f : AFields) {
        TImportTargetField t;
        t.Name = f.Name;
        t.Type = f.Kind == 'N'   ? TImportFieldType::Decimal
                 : f.Kind == 'D' ? TImportFieldType::Date
                 : f.Kind == 'T' ? TImportFieldType::DateTime
                 : f.Kind == 'I' ? TImportFieldType::Integer
                 : f.Kind == 'B' ? TImportFieldType::Boolean
                                 : TImportFieldType::String;
        t.MaxSize = f.MaxSize;
        r << t;
    }
    return r;
}
