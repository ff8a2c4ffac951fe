/*
 * Answers the address code's questions about the schema, its record and name lookups, its
 * procedure calls and its settings from the current session. Every database access goes through
 * Database(), which finds the container database anew at each call, so no method holds on to one
 * from an earlier connection. Display names take a separate path: FindDisplayNames reads them in
 * bulk into a cache, CachedDisplayName only reads that cache, and both first call CheckNames,
 * which empties it when it is out of date. Services() hands out plain pointers to the object, so
 * it must outlive their use.
 */
#include "session/address_session.h"

#include <QSet>

#include "addresses/address.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/field_lists.h"
#include "containers/procedures.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/session.h"

#include <QDebug>

#include <algorithm>
#include <vector>
#include <QSet>

namespace {

// Every field gets an entry, a null one as an invalid QVariant, so a reader can tell an empty
// field from one the container does not have. The null test comes first so that no display text is
// asked for a null.
TAddressRow RowOf(TbuDataContainer *C, TbuRecord R)
{
    TAddressRow row;
    for (TbuField *f : *C->Fields()) {
        if (f->IsNull(R)) {
            row.Set(f->Name(), QVariant());
            continue;
        }
        // Names are read as their display texts; ids and codes as their values.
        const TbuDataType t = f->DataType();
        if (t == ftuInteger || t == ftuInt64)
            row.Set(f->Name(), f->GetAsVariant(R));
        else
            row.Set(f->Name(), f->GetDisplayText(R, QString()));
    }
    return row;
}

} // namespace

TbvxSessionAddressServices::TbvxSessionAddressServices(std::function<TbuDatabase *()> ADatabase)
    : FDatabase(std::move(ADatabase))
{
}

// A supplied function replaces the session altogether: if it returns null, the session is not
// tried and the call throws. The reference is meant for the current call, not for keeping.
TbuDatabase &TbvxSessionAddressServices::Database() const
{
    TbuDatabase *db = nullptr;
    if (FDatabase)
        db = FDatabase();
    else if (TBrovixConnection *session = CurrentConnection())
        db = session->Database();
    if (!db)
        throw EbvxException(QStringLiteral("Адреса: нет соединения с базой данных"));
    return *db;
}

bool TbvxSessionAddressServices::IsProcedureExists(const QString &procedure)
{
    TbuProcedure *p = Database().FindProcedure(procedure);
    return p && p->IsNotIgnored();
}

bool TbvxSessionAddressServices::IsContainerExists(const QString &container)
{
    TbuDataContainer *c = Database().FindContainer(container);
    return c && c->IsNotIgnored();
}

bool TbvxSessionAddressServices::IsFieldExists(const QString &container, const QString &field)
{
    TbuDataContainer *c = Database().FindContainer(container);
    if (!c || c->IsIgnored())
        return false;
    // Runs before the field is looked up, so that the IsIgnored test below sees the result of the
    // check against the schema.
    c->SQLCheckIgnoredFields();
    TbuField *f = c->FindField(field);
    return f && !f->IsIgnored();
}

bool TbvxSessionAddressServices::GlobalParamBoolean(const QString &code, bool defaultValue)
{
    return TbvxGlobalParams::GetBoolean(code, defaultValue);
}

// Looks the key up through SQLFindRecord, whereas Locate below searches the records the container
// already holds. An unknown key gives an empty optional in both.
std::optional<TAddressRow> TbvxSessionAddressServices::FindRecord(const QString &container, const QString &keyField,
                                                                  qint64 key)
{
    TbuDataContainer *c = Database().GetContainer(container);
    TbuRecord r = nullptr;
    if (!c->SQLFindRecord(c->FieldByName(keyField), QVariant(key), r) || !r)
        return std::nullopt;
    return RowOf(c, r);
}

void TbvxSessionAddressServices::CheckUp(const QString &container)
{
    Database().GetContainer(container)->SQLCheckUp(true, false);
}

std::optional<TAddressRow> TbvxSessionAddressServices::Locate(const QString &container, const QString &keyField,
                                                              qint64 key)
{
    TbuDataContainer *c = Database().GetContainer(container);
    TbuRecord r = nullptr;
    if (!c->Locate(c->FieldByName(keyField), QVariant(key), r) || !r)
        return std::nullopt;
    return RowOf(c, r);
}

// Names the container lacks are passed over, and null values are not written, so those fields keep
// what CreateRecord gave them. The record joins the container last, when it is filled.
void TbvxSessionAddressServices::AddRecord(const QString &container, const TAddressRow &row)
{
    TbuDataContainer *c = Database().GetContainer(container);
    TbuRecord r = c->CreateRecord();
    for (auto it = row.Values().cbegin(); it != row.Values().cend(); ++it)
        if (TbuField *f = c->FindField(it.key()); f && !it->isNull())
            f->SetAsVariant(r, *it);
    c->AddRecord(r);
}

// Loads only what the container does not hold yet. With keys 5, 5, 7 and 7 already loaded, just
// one 5 is requested; with nothing missing, no select is made.
void TbvxSessionAddressServices::FindRecords(const QString &container, const QString &keyField,
                                             const QList<qint64> &keys)
{
    TbuDataContainer *c = Database().GetContainer(container);
    TbuField *key = c->FieldByName(keyField);
    QSet<qint64> seen;
    QStringList missing;
    for (qint64 k : keys) {
        TbuRecord r = nullptr;
        // The set holds only keys already noted as missing, so a repeated key is requested once; a
        // loaded key is found again by Locate.
        if (seen.contains(k) || (c->Locate(key, QVariant(k), r) && r))
            continue;
        seen.insert(k);
        missing << QString::number(k);
    }
    // The keys are numbers made here, never text from outside; one array literal is read much
    // faster than a list of as many literals.
    constexpr int kChunk = 20000;
    // 45000 missing keys go out as three requests of 20000, 20000 and 5000. The append option is
    // needed in each, because the records loaded before must stay.
    for (qsizetype i = 0; i < missing.size(); i += kChunk) {
        const QString where =
            QStringLiteral("%1 = any('{%2}'::bigint[])").arg(key->SQLName(), missing.mid(i, kChunk).join(u','));
        c->SQLCheckUp(false, true, where, sqoAppend | sqoCheckPrimary);
    }
}

// Must run before any use of FNames or FMissingNames. Both are emptied together: an id once noted
// as missing may exist after a change to the addresses, and has to be asked for again.
void TbvxSessionAddressServices::CheckNames()
{
    TbuDatabase &db = Database();
    const qint64 mark = db.GetContainer(QStringLiteral("addresses"))->IUDCounter();
    if (&db != FNamesDatabase || mark != FNamesMark) {
        FNames.clear();
        FMissingNames.clear();
        FNamesDatabase = &db;
        FNamesMark = mark;
    }
}

// Fills the cache for CachedDisplayName. Ids whose answer is known, found or missing, are not
// asked for again, so repeated calls with the same list cost no select.
void TbvxSessionAddressServices::FindDisplayNames(const QList<qint64> &ids)
{
    CheckNames();
    std::vector<qint64> wanted;
    wanted.reserve(size_t(ids.size()));
    for (qint64 id : ids)
        if (!FNames.contains(id) && !FMissingNames.contains(id))
            wanted.push_back(id);
    if (wanted.empty())
        return;
    // std::unique removes only neighbouring duplicates, so the sort is required: 9, 4, 9 becomes
    // 4, 9, 9 and then 4, 9.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    TbuDBConnection *conn = Database().DBConnection();
    if (!conn)
        throw EbvxException(QStringLiteral("Адреса: нет соединения с базой данных"));
    FNames.reserve(FNames.size() + qsizetype(wanted.size()));
    // One select for a whole column: each select of a part would scan the table again. The ids
    // are numbers made here, never text from outside; one array literal is read much faster
    // than a list of as many literals.
    constexpr size_t kChunk = 200000;
    // Up to 200000 ids fit in one select; 250000 take two, the second with 50000.
    for (size_t i = 0; i < wanted.size(); i += kChunk) {
        QString list;
        list.reserve(qsizetype(std::min(kChunk, wanted.size() - i)) * 12);
        for (size_t k = i; k < std::min(i + kChunk, wanted.size()); ++k) {
            if (!list.isEmpty())
                list += u',';
            list += QString::number(wanted[k]);
        }
        auto r = conn->Select(QStringLiteral("select address_id, display_name from addresses "
                                             "where address_id = any('{%1}'::bigint[])")
                                  .arg(list),
                              TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
        for (; !r->Eof(); r->Next())
            FNames.insert(r->GetAsInteger(0), r->GetAsString(1));
    }
    // Done after all the selects, when an id without a row is known to be missing. If a select
    // throws, nothing is noted as missing, and the next call asks for the remaining ids again.
    for (qint64 id : wanted)
        if (!FNames.contains(id))
            FMissingNames.insert(id);
}

// Never asks the server. Unknown means that FindDisplayNames has not been called for the id since
// the cache was last emptied; Text is written only for Found.
IAddressData::TNameState TbvxSessionAddressServices::CachedDisplayName(qint64 id, QString &Text)
{
    CheckNames();
    if (const auto it = FNames.constFind(id); it != FNames.cend()) {
        Text = *it;
        return TNameState::Found;
    }
    return FMissingNames.contains(id) ? TNameState::Missing : TNameState::Unknown;
}

qint64 TbvxSessionAddressServices::ChangeMark(const QString &container)
{
    // Posts and reloads move the change counter; a record added or removed moves the count.
    const TbuDataContainer *c = Database().GetContainer(container);
    // The counter sits above the low 24 bits and the count fills them: counter 3 with 5 records
    // gives 50331653, with 6 records 50331654. The two parts do not overlap while the count is
    // below 16777216. The mark is good only for comparing with an earlier one.
    return (c->IUDCounter() << 24) ^ static_cast<qint64>(c->Records()->RecordCount());
}

QVariant TbvxSessionAddressServices::ExecuteProcedure(const QString &procedure, const QVariantMap &params,
                                                      const QString &outParam)
{
    TbuProcedure *p = Database().GetProcedure(procedure);
    // The procedure object comes from the database and is not made for this call, so it is reset
    // before the new values go in. A parameter absent from params keeps what Reset leaves.
    p->Reset();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        p->ParamByName(it.key())->SetAsVariant(*it);
    p->Execute();
    return p->ParamByName(outParam)->AsVariant();
}

QVariant TbvxSessionAddressServices::ExecuteBlock(const QString &block, const QVariantMap &inBinds,
                                                  const QString &outBind)
{
    TbuDBConnection *conn = Database().DBConnection();
    if (!conn)
        throw EbvxException(QStringLiteral("Адреса: нет соединения с базой данных"));
    TbuBindVariables binds;
    for (auto it = inBinds.cbegin(); it != inBinds.cend(); ++it)
        binds.Add(it.key(), *it, btIn);
    // The output is bound as a string, so a number set by the block is read back as text. It
    // starts as null, and the block has to assign it for the caller to get a value.
    TbuBindVariable *out = binds.Add(ftuString, outBind, btOut);
    out->SetNull();
    conn->Execute(block, {}, &binds);
    return out->AsVariant();
}

// Without a settings store, reading gives the default and WriteString does nothing, so neither
// call needs a check by the caller.
QString TbvxSessionAddressServices::ReadString(const QString &section, const QString &name,
                                               const QString &defaultValue)
{
    TGlobalConfig *config = GlobalConfig();
    return config ? config->ReadString(section, name, defaultValue) : defaultValue;
}

void TbvxSessionAddressServices::WriteString(const QString &section, const QString &name, const QString &value)
{
    if (TGlobalConfig *config = GlobalConfig())
        config->WriteString(section, name, value);
}

TbvxAddressServices TbvxSessionAddressServices::Services()
{
    TbvxAddressServices s;
    s.Schema = this;
    s.Data = this;
    s.Exchange = this;
    // Rethrowing is the way to get from an exception_ptr to the exception itself. The session is
    // looked up when the error occurs, so the function also works before logon, when the text goes
    // to the log. Only types derived from std::exception are handled; others pass on to the
    // caller.
    s.ShowException = [](const std::exception_ptr &e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &ex) {
            if (TBrovixConnection *session = CurrentConnection())
                session->HandleApplicationException(ex);
            else
                qWarning().noquote() << ex.what();
        }
    };
    return s;
}

void InstallSessionAddressServices()
{
    // The static keeps the object, and with it the name cache, alive for the pointers in the
    // services. Further calls install the same object again, and CheckNames deals with a changed
    // database.
    static TbvxSessionAddressServices services;
    TbvxAddress::SetServices(services.Services());
}
