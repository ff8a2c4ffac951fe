#pragma once
// A small table of people used by the container tests: id (key), name, dept, amount, born.

#include "containers/container_database.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace bvxcont {

inline QVariant V(const char *s) { return QString::fromUtf8(s); }

struct PeopleFixture
{
    TbuDatabase db;
    TbuDataContainer *people = nullptr;
    TbuField *id = nullptr, *name = nullptr, *dept = nullptr, *amount = nullptr, *born = nullptr;

    PeopleFixture()
    {
        people = db.CreateContainer(QStringLiteral("people"), QStringLiteral("t_people"));
        id = people->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey);
        name = people->CreateField(QStringLiteral("name"), fkData, ftuString);
        dept = people->CreateField(QStringLiteral("dept"), fkData, ftuInteger);
        amount = people->CreateField(QStringLiteral("amount"), fkData, ftuFloat);
        born = people->CreateField(QStringLiteral("born"), fkData, ftuDate);
    }

    TbuRecord Add(int AId, const QString &AName, int ADept, double AAmount = 0)
    {
        const QVariantList values{AId, AName, ADept, AAmount};
        TbuRecord rec = people->CreateRecord();
        people->FillRecord(rec, QStringLiteral("id;name;dept;amount"), TbuValues(values.constData(), values.size()));
        people->AddRecord(rec);
        return rec;
    }

    void AddSome()
    {
        Add(1, QStringLiteral("Иванов"), 10, 100.5);
        Add(2, QStringLiteral("Петров"), 20, 10);
        Add(3, QStringLiteral("Сидоров"), 10, 5);
        Add(4, QStringLiteral("Алексеев"), 30, 7.25);
    }

    QList<int> Ids(TbuRecordSet *ASet) const
    {
        QList<int> out;
        for (TbuRecord r : *ASet)
            out.append(id->AsInteger(r));
        return out;
    }
};

// Values of a list literal as the span the engine takes.
struct Vals
{
    QVariantList list;
    Vals(std::initializer_list<QVariant> v) : list(v) {}
    operator TbuValues() const { return TbuValues(list.constData(), list.size()); }
};

} // namespace bvxcont
