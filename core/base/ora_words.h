#pragma once
// Fixed word lists that keep the engine from taking the database's own words for columns or
// stored functions of the schema. All words are upper case; lists are sorted and case-sensitive.

#include <QString>
#include <QStringList>

#include <initializer_list>

// A sorted, duplicate-free list of the pieces of Text cut at Delimiter.
QStringList MakeSortedWordList(const QString &text, QChar delimiter);

// Pseudo-columns (Oracle's, and PostgreSQL's system columns).
const QStringList &OraPseudoColumns();
// Functions written without parentheses (Oracle's, and PostgreSQL's SQL-standard ones).
const QStringList &OraNoParenFunctions();
// Oracle's SQL functions.
const QStringList &OraSQLFunctions();
// PostgreSQL's reserved key words, which cannot name a column or a function.
const QStringList &PgReservedWords();

// True at the first list that holds Name with its ASCII letters upper-cased.
bool IsInWordLists(const QString &name, std::initializer_list<const QStringList *> lists);
