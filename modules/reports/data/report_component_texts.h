#pragma once
// What the designer's editors of the data components start from: which components have an
// editor, the text it opens with, and the containers a TableName may name.

#include "report/report_template.h"

class TbuDatabase;

// Only the components with a query of their own have an editor (a shared container has none).
bool HasComponentEditor(const QString &ClassName);
// The text the editor starts with: the stored query, else the bound container's default select,
// else "select t.*\n  from t"; a command's empty query is a block to fill in.
QString ComponentEditorText(const TrDataSetDef &Def, TbuDatabase *Db);
// The containers of the database in its order, without the "frx_" clones (case-sensitive).
QStringList ContainerNames(TbuDatabase *Db);
// The fields of the container a data component names in TableName, for the designer's data tree.
QStringList ContainerFields(TbuDatabase *Db, const TrDataSetDef &Def);
