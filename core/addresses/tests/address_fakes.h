#pragma once
// In-memory stand-ins for the session's address services: a schema description answered from
// sets of names, and containers whose "database" rows are selected into memory the way the
// container engine does it, counting every select so that the tests see what was asked.

#include "addresses/address.h"
#include "ground/exceptions.h"
#include "qt_printers.h"

#include <QList>
#include <QSet>
#include <QString>

#include <ostream>
#include <stdexcept>

// The legacy form with "|" written for the separator, to keep expectations readable.
inline QString bel(QString s)
{
    return s.replace(u'|', TbvxAddress::LegacySeparator);
}

class FakeSchema : public IAddressSchema
{
public:
    QSet<QString> Procedures;
    QSet<QString> Containers;
    QSet<QString> Fields; // "container.field"
    QHash<QString, QString> GlobalParams;

    // A current schema: normalized, with nested cities and object types; FIAS on request.
    static FakeSchema Current(bool fias = false)
    {
        FakeSchema s;
        s.Procedures = {QStringLiteral("get_address_id")};
        if (fias)
            s.Procedures.insert(QStringLiteral("get_address_id_fias"));
        s.Containers = {QStringLiteral("cities"), QStringLiteral("city_types"), QStringLiteral("street_types")};
        s.Fields = {QStringLiteral("cities.parent_city_id")};
        return s;
    }
    // An old schema: legacy strings and flat directories.
    static FakeSchema Old()
    {
        FakeSchema s;
        s.Containers = {QStringLiteral("cities")};
        return s;
    }

    bool IsProcedureExists(const QString &procedure) override { return Procedures.contains(procedure); }
    bool IsContainerExists(const QString &container) override { return Containers.contains(container); }
    bool IsFieldExists(const QString &container, const QString &field) override
    {
        return Fields.contains(container + u'.' + field);
    }
    bool GlobalParamBoolean(const QString &code, bool defaultValue) override
    {
        bool ok = false;
        const int v = GlobalParams.value(code).toInt(&ok);
        return ok ? v != 0 : defaultValue;
    }
};

class FakeData : public IAddressData
{
public:
    struct Container
    {
        QList<TAddressRow> Memory;   // rows the program holds
        QList<TAddressRow> Database; // rows the server has
        bool Loaded = false;
        int RowSelects = 0;  // single-row selects
        int WholeLoads = 0;  // loads of the whole table
        qint64 Changes = 0;  // posts and reloads the program made
    };
    struct ProcedureCall
    {
        QString Procedure;
        QVariantMap Params;
    };
    struct BlockCall
    {
        QString Block;
        QVariantMap Binds;
    };

    QHash<QString, Container> Containers;
    QList<ProcedureCall> ProcedureCalls;
    QVariant ProcedureResult = 1001;
    QList<BlockCall> BlockCalls;
    QVariant BlockResult;
    QString FailWith; // when set, every database access raises this message

    Container &C(const QString &name) { return Containers[name]; }
    void AddDbRow(const QString &container, const TAddressRow &row) { C(container).Database.append(row); }
    int TotalSelects() const
    {
        int n = 0;
        for (const Container &c : Containers)
            n += c.RowSelects + c.WholeLoads;
        return n;
    }

    std::optional<TAddressRow> FindRecord(const QString &container, const QString &keyField, qint64 key) override
    {
        if (auto r = Locate(container, keyField, key))
            return r;
        FailIfAsked();
        Container &c = C(container);
        ++c.RowSelects;
        for (const TAddressRow &r : c.Database)
            if (r.AsInteger(keyField) == key) {
                c.Memory.append(r);
                return r;
            }
        return std::nullopt;
    }
    void CheckUp(const QString &container) override
    {
        Container &c = C(container);
        if (c.Loaded)
            return;
        FailIfAsked();
        ++c.WholeLoads;
        c.Memory = c.Database;
        c.Loaded = true;
    }
    std::optional<TAddressRow> Locate(const QString &container, const QString &keyField, qint64 key) override
    {
        for (const TAddressRow &r : C(container).Memory)
            if (r.AsInteger(keyField) == key)
                return r;
        return std::nullopt;
    }
    void AddRecord(const QString &container, const TAddressRow &row) override { C(container).Memory.append(row); }
    qint64 ChangeMark(const QString &container) override
    {
        const Container &c = C(container);
        return c.Changes * 100000 + c.Memory.size();
    }
    QVariant ExecuteProcedure(const QString &procedure, const QVariantMap &params, const QString &outParam) override
    {
        FailIfAsked();
        if (outParam != u"a_address_id")
            throw std::logic_error("unexpected out parameter");
        ProcedureCalls.append({procedure, params});
        return ProcedureResult;
    }
    QVariant ExecuteBlock(const QString &block, const QVariantMap &inBinds, const QString &outBind) override
    {
        FailIfAsked();
        if (outBind != u"result")
            throw std::logic_error("unexpected out bind");
        BlockCalls.append({block, inBinds});
        return BlockResult;
    }

private:
    void FailIfAsked()
    {
        if (!FailWith.isEmpty())
            throw EbvxException(FailWith);
    }
};

class FakeExchange : public IAddressExchange
{
public:
    QHash<QString, QString> Values; // "section\\name"
    QString Clipboard;

    QString ReadString(const QString &section, const QString &name, const QString &defaultValue) override
    {
        return Values.value(section + u'\\' + name, defaultValue);
    }
    void WriteString(const QString &section, const QString &name, const QString &value) override
    {
        Values.insert(section + u'\\' + name, value);
    }
    void SetClipboardText(const QString &text) override { Clipboard = text; }
};

// Services over the fakes, installed for the life of the object; shown errors are collected.
class FakeServices
{
public:
    explicit FakeServices(FakeSchema schema = FakeSchema::Current())
        : Schema(std::move(schema)), FScope(Make())
    {
    }

    FakeSchema Schema;
    FakeData Data;
    FakeExchange Exchange;
    QStringList Shown;

private:
    TbvxAddressServices Make()
    {
        TbvxAddressServices s;
        s.Schema = &Schema;
        s.Data = &Data;
        s.Exchange = &Exchange;
        s.ShowException = [this](const std::exception_ptr &e) {
            try {
                std::rethrow_exception(e);
            } catch (const Exception &ex) {
                Shown.append(ex.Message());
            } catch (const std::exception &ex) {
                Shown.append(QString::fromUtf8(ex.what()));
            }
        };
        return s;
    }

    TbvxAddressServicesScope FScope;
};
