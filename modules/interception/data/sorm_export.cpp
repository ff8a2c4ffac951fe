// The subscriber-data export in its four format versions (see the header).
#include "interception/data/sorm_export.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include "interception/data/sorm_export_parts.h"

using namespace sormexport;

// Packs the length and the first UTF-16 unit into one number, so "EMAIL" (5 characters, 'E' =
// 0x45) gives 0x00050045 and an empty code gives 0. Different codes can share a key, as "EMAIL"
// and "ERROR" do, so a match means only that the code may be present.
quint32 TSormParams::TDefaults::Key(const QString &Code)
{
    return quint32(Code.size()) << 16 | (Code.isEmpty() ? 0u : Code.at(0).unicode());
}

// Both containers must be filled together: a code put into FValues without its key in FKeys would
// never be found by Value.
void TSormParams::TDefaults::Add(const QString &Code, const QString &Value)
{
    FValues.insert(Code, Value);
    FKeys.insert(Key(Code));
}

// The number test comes first, so a code whose length and first letter match no default is
// answered without looking up the whole string. When two codes share a key, the lookup in FValues
// decides, and a code that is not there gives an empty string.
QString TSormParams::TDefaults::Value(const QString &Code) const
{
    return FKeys.contains(Key(Code)) ? FValues.value(Code) : QString();
}

void TSormParams::TDefaults::Clear()
{
    FValues.clear();
    FKeys.clear();
}

// A linear scan that returns a pointer into the list itself. The pointer holds only until that
// list is changed, and null means the code is absent, which differs from a code stored with an
// empty value.
const QString *TSormParams::Find(const TList &List, const QString &Code)
{
    for (const auto &p : List)
        if (p.first == Code)
            return &p.second;
    return nullptr;
}

// For one id and code the first value added stays and later ones are dropped, so the order in
// which rows arrive decides the result. The resource parameter select in Load lists the latest
// begin_date first for each code: of two values starting on 1 January and 1 June, the June one is
// kept.
void TSormParams::Add(qint64 Id, const QString &Code, const QString &Value)
{
    // The memo must be dropped before FLists is touched: a new id can move the stored lists,
    // leaving FMemoList pointing at old memory, and a remembered "no list" for this id would no
    // longer be true.
    FMemoValid = false;
    TList &list = FLists[Id];
    // Each distinct code is kept once in FCodes and the lists take their copy from there. Qt
    // strings share their data on copying, so thousands of ids with the same code hold one text
    // between them.
    auto code = FCodes.constFind(Code);
    if (code == FCodes.constEnd())
        code = FCodes.insert(Code);
    if (!Find(list, *code))
        list.append({*code, Value});
}

// Remembers the last id asked for, because callers tend to read many codes of one client in a row.
// A missing id is remembered too, as a null list, so asking again costs no second lookup. The
// pointer is good until the next Add or Clear.
const TSormParams::TList *TSormParams::Of(qint64 Id) const
{
    if (!FMemoValid || FMemoId != Id) {
        const auto it = FLists.constFind(Id);
        FMemoList = it != FLists.constEnd() ? &*it : nullptr;
        FMemoId = Id;
        FMemoValid = true;
    }
    return FMemoList;
}

// The id's own value wins over the default, even when that stored value is an empty string; the
// default is used only when the code is missing from the id's list or the id has no list. Defaults
// are looked up at the time of the call, so they may be filled after the values.
QString TSormParams::Value(qint64 Id, const QString &Code) const
{
    if (const TList *list = Of(Id))
        if (const QString *v = Find(*list, Code))
            return *v;
    return FDefaults ? FDefaults->Value(Code) : QString();
}

// FDefaults is left attached, since it is a pointer to a table that is cleared separately. The
// memo has to go with the lists it points into.
void TSormParams::Clear()
{
    FLists.clear();
    FCodes.clear();
    FMemoValid = false;
}

// Format 1.0 reports no options whatever the flags say; for the others the flags are combined into
// one number, which TSormHistory::Begin writes to the history.
qint64 TSormExportParams::OptionBits() const
{
    if (Version == sv10)
        return 0;
    return (BankRequisites ? sobBankRequisites : 0) | (OnlyActive ? sobOnlyActive : 0);
}

// Format 1.0 is fixed to a comma, which is why Check does not look at Divider for that version.
QString TSormExportParams::EffectiveDivider() const
{
    return Version == sv10 ? QStringLiteral(",") : Divider;
}

// FileNames20 builds the same number, code and date by hand when a format does not have three
// sections, so a change here needs the same change there.
QString DefaultSormFileNameFormat()
{
    return QStringLiteral("N|cec|MMYY");
}

QString SormFileNameFormatHelp()
{
    return QStringLiteral("Формат наименования файлов: \"N|cec|MMYY\".\r\n"
                          "| - разделитель секций; N = число 1, 2 или 3 (1 – принадлежность E-mail; 2 – принадлежность "
                          "IP-адресов; 3 – принадлежность телефонных номеров); cec – 3 символа кода экспорта "
                          "филиала\\реквизита компании поумолчанию; MMYY – формат даты предоставления данных.\r\n"
                          "Чтобы удалить секцию из имени оставьте пустоту до разделителя, например: \"|cec|MMYY\", "
                          "или \"N||YYMMDD\". \r\n"
                          "Укажите другие символы в формате секций, чтобы они вошли в название как есть, например: "
                          "\"1|cec|YYMMDD\", или\"N|005|YYMMDD\" .");
}

// The parameters are moved into FParams, so everything after that reads the member and not the
// emptied argument. An unset work date follows FToday rather than the clock, which is why FToday
// is settled first. QDateTime compares instants, so the UTC in FTodayStart matters to the
// comparisons in Status.
TSormExport::TSormExport(TbuDBConnection *DB, TSormExportParams Params) : FDB(DB), FParams(std::move(Params))
{
    FToday = FParams.Today.isValid() ? FParams.Today : QDate::currentDate();
    FWorkDate = FParams.WorkDate.isValid() ? FParams.WorkDate : FToday;
    FTodayStart = QDateTime(FToday, QTime(0, 0), Qt::UTC);
}

// A separate flag marks the value as read, so an empty code is not asked for again on each call.
// The flag is set only after Read returns: if the select throws, the next call tries again.
QString TSormExport::ExportCode()
{
    if (!FCodeRead) {
        Read(FDB, [&] { FExportCode = FDB->Select(QStringLiteral("select bvx_sorm.export_code()"), QVariantList{}).toString(); });
        FCodeRead = true;
    }
    return FExportCode;
}

// Works like ExportCode: one select per object, remembered even when the prefix is empty.
QString TSormExport::LocalPrefix()
{
    if (!FPrefixRead) {
        Read(FDB, [&] {
            FLocalPrefixValue = FDB->Select(QStringLiteral("select bvx_params.get_local_prefix()"), QVariantList{}).toString();
        });
        FPrefixRead = true;
    }
    return FLocalPrefixValue;
}

// Returns three paths in the order 1, 2, 3, whichever objects are chosen. With code "ABC", the
// format "N|cec|" gives 1ABC.txt, 2ABC.txt and 3ABC.txt, while "|cec|" gives ABC.txt three times,
// which Check accepts only when a single object is exported.
QStringList TSormExport::FileNames20()
{
    const QStringList sections = FParams.FileNameFormat.split(u'|');
    // The code is cleaned first and cut to three characters afterwards, so characters removed by
    // the cleaning do not use up places.
    const QString code = SafeFileNamePart(ExportCode()).left(3);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        QString name;
        if (sections.size() == 3) {
            const QString s1 = sections.at(0).trimmed(), s2 = sections.at(1).trimmed(), s3 = sections.at(2).trimmed();
            // Only an exact "N" becomes the file number, and below only an exact "cec" becomes the
            // export code; other text goes into the name as written, after cleaning. An empty
            // section adds nothing.
            if (!s1.isEmpty())
                name += s1 == QLatin1String("N") ? QString::number(i + 1) : SafeFileNamePart(s1);
            if (!s2.isEmpty())
                name += s2 == QLatin1String("cec") ? code : SafeFileNamePart(s2);
            if (!s3.isEmpty())
                name += SafeFileNamePart(FormatExportDate(FToday, s3));
            // With all sections empty, as in "||", the name would be just the extension, so "1"
            // stands in for it.
            if (name.isEmpty())
                name = QStringLiteral("1");
        } else {
            // Reached when the format does not split into exactly three sections, for example
            // "N|cec" or an empty string, which splits into one empty section.
            name = QString::number(i + 1) + code + FormatExportDate(FToday, QStringLiteral("MMYY"));
        }
        names << QDir(FParams.Folder).filePath(name + QStringLiteral(".txt"));
    }
    return names;
}

// Run calls this before Load, so wrong settings end in an exception before any subscriber data is
// read or the version's export starts.
void TSormExport::Check()
{
    const QString folder = FParams.Folder.trimmed();
    const QFileInfo info(folder);
    if (folder.isEmpty())
        throw EbvxException(QStringLiteral("Укажите папку для файлов."));
    if (!info.isDir())
        throw EbvxException(QStringLiteral("Папка для файлов не найдена: %1").arg(QDir::toNativeSeparators(folder)));
    if (!info.isWritable())
        throw EbvxException(QStringLiteral("Нет права записи в папку: %1").arg(QDir::toNativeSeparators(folder)));
    if (FParams.Version != sv10) {
        const QString d = FParams.Divider;
        // The size test must stay first, because at(0) needs at least one character. Codes below
        // 32 are refused, so a tab is not accepted, while a space or a semicolon is.
        if (d.size() != 1 || d == QLatin1String("\"") || d.at(0).unicode() < 32)
            throw EbvxException(QStringLiteral("Укажите разделитель полей: один символ, не кавычка."));
    }
    // Only the files that will be written are compared. With one object chosen a single index
    // passes the test below, so equal names do no harm; with soAll the second equal name raises
    // the exception. The object values 1 to 3 must stay in step with the positions in FileNames20.
    if (FParams.Version == sv20) {
        const QStringList names = FileNames20();
        QSet<QString> seen;
        for (int i = 0; i < 3; ++i) {
            if (FParams.ExportObject != soAll && FParams.ExportObject != i + 1)
                continue;
            if (seen.contains(names.at(i)))
                throw EbvxException(QStringLiteral("Внимание. Возможна ошибка при доступе к одному и тому же файлу разных "
                                                   "процессов записи.\r\nУкажите, пожалуйста, один Объект выгрузки."));
            seen.insert(names.at(i));
        }
    }
}

// Each letter of Kinds is one resource kind to read. Run may be called again on the same object,
// so everything from the previous load is emptied first. The address caches are not, as they are
// keyed by the address text and not by client.
void TSormExport::Load(const QString &Kinds)
{
    FClients.clear();
    FContracts.clear();
    FClientsWithContracts.clear();
    FWires.clear();
    FWireRows.clear();
    FClientParams.Clear();
    FContractParams.Clear();
    FWireParams.Clear();
    FDefaults.Clear();
    FDebitAccounts.clear();
    FContacts.clear();
    const QString work = DayText(FWorkDate);
    QStringList kinds;
    for (QChar k : Kinds)
        kinds << QString(k);
    // Builds a PostgreSQL array literal: "TI" becomes {T,I}, which the resource select casts to
    // char(1)[].
    const QString kindArray = u'{' + kinds.join(u',') + u'}';

    Read(FDB, [&] {
        // The clients with their contracts in one select, their resources in a second: a
        // client's long texts then cross the wire once, not once per resource. Neither is
        // ordered on the server (that walks the resources client by client); they are put in
        // order here.
        const QString wires = IdArray(FParams.WireIds);
        // The left join keeps a client who has no contract. The limits on contracts added below
        // belong to the join condition and not to the where clause, so a client whose contracts
        // all fail them still comes back, with an empty contract. Moved into the where clause,
        // they would drop such clients.
        QString sql = QStringLiteral(
            "select c.client_id, c.code, c.name, c.physical, c.remark, c.legal_address_str, c.postal_address_str, "
            "cc.contract_id, cc.ident, cc.remark, nullif(trim(concat_ws(' ', p.last_name, p.first_name, p.sec_name)), ''), "
            "cc.begin_dt, cc.end_dt "
            "from clients c left join client_contracts cc on cc.client_id = c.client_id ");
        // The first bind holds resource ids when resources were chosen and client ids otherwise,
        // and every use of :1 in the text follows the same choice. In the resource case :1 appears
        // twice but is bound once.
        QVariantList binds{FParams.ByWires ? wires : IdArray(FParams.ClientIds)};
        if (FParams.ByWires)
            sql += QStringLiteral("and cc.contract_id in (select contract_id from sorm_client_phones "
                                  "where wire_id = any(cast(:1 as bigint[]))) ");
        else if (FParams.OnlyActive) {
            // This condition brings its own second bind, so the text and the bind have to be added
            // together. It is tried only when no resources were chosen: a selection by resources
            // takes their contracts whether active or not.
            sql += QStringLiteral("and bvx_get.obj_is_active_at('c', cc.contract_id, cast(:2 as timestamp)) = 1 ");
            binds << work;
        }
        sql += QStringLiteral("left join personal p on p.personal_id = cc.manager_id ");
        if (FParams.ByWires)
            sql += QStringLiteral("where c.client_id in "
                                  "(select client_id from sorm_client_phones where wire_id = any(cast(:1 as bigint[])))");
        else
            sql += QStringLiteral("where c.client_id in (select unnest(cast(:1 as bigint[])))");
        // A client comes back once per contract, in no fixed order. Client 7 with contracts 40 and
        // 41 gives two rows, from which one TClient and two TContract entries are made.
        QSet<qint64> clientSeen;
        for (auto r = FDB->Select(sql, {}, binds); !r->Eof(); r->Next()) {
            const qint64 clientId = Int(*r, 0);
            if (!clientSeen.contains(clientId)) {
                clientSeen.insert(clientId);
                TClient c;
                c.Id = clientId;
                c.Code = Text(*r, 1);
                c.Name = Text(*r, 2);
                c.Physical = Int(*r, 3) != 0;
                c.Remark = Text(*r, 4);
                c.LegalAddress = Text(*r, 5);
                c.PostalAddress = Text(*r, 6);
                FClients << c;
            }
            const qint64 contractId = Int(*r, 7);
            // A zero id means that the row carries no contract. Contracts already stored are
            // skipped, so the first row for an id is the one kept.
            if (contractId && !FContracts.contains(contractId)) {
                TContract c;
                c.Id = contractId;
                c.ClientId = clientId;
                c.Name = Text(*r, 8);
                c.Remark = Text(*r, 9);
                c.ManagerName = Text(*r, 10);
                c.BeginDt = Stamp(*r, 11);
                c.EndDt = Stamp(*r, 12);
                FContracts.insert(c.Id, c);
                FClientsWithContracts.insert(clientId);
            }
        }
        // The select has no order by, so this sort is what gives the clients a repeatable order
        // from run to run.
        std::sort(FClients.begin(), FClients.end(), [](const TClient &A, const TClient &B) { return A.Id < B.Id; });
        QList<qint64> contractIds = FContracts.keys();
        const QString contracts = IdArray(contractIds);

        // The resources of the kinds of those contracts (only the chosen ones when resources
        // were chosen).
        sql = QStringLiteral("select w.contract_id, w.wire_id, w.phone, w.remark, ascii(w.kind), w.begin_dt, w.end_dt "
                             "from sorm_client_phones w join unnest(cast(:1 as bigint[])) as ids(id) on ids.id = w.contract_id "
                             "where w.kind = any(cast(:2 as char(1)[])) ");
        // The list is replaced, not extended, because the numbering starts again for the new
        // statement: contracts are :1 and kinds are :2.
        binds = {contracts, kindArray};
        if (!FParams.Protocol.isEmpty()) {
            // The placeholder number is taken from the binds so far, as both this condition and
            // the next are optional. With a protocol and chosen resources they become :3 and :4;
            // without a protocol the resources take :3. The protocol limits kind 'I' only, and
            // other kinds pass through.
            sql += QStringLiteral("and (w.kind <> 'I' or w.protocol = :%1) ").arg(binds.size() + 1);
            binds << FParams.Protocol.left(1);
        }
        if (FParams.ByWires) {
            sql += QStringLiteral("and w.wire_id = any(cast(:%1 as bigint[]))").arg(binds.size() + 1);
            binds << wires;
        }
        FWireRows.reserve(3 * contractIds.size());
        for (auto r = FDB->Select(sql, {}, binds); !r->Eof(); r->Next()) {
            TWire w;
            w.ContractId = Int(*r, 0);
            const auto k = FContracts.constFind(w.ContractId);
            w.ClientId = k == FContracts.constEnd() ? 0 : k->ClientId;
            w.WireId = Int(*r, 1);
            w.Phone = Text(*r, 2);
            w.Remark = Text(*r, 3);
            // The select returns the kind as its character code, which is turned back into a
            // character here so that Rows can compare it with 'T' or 'I'.
            w.Kind = QChar(char16_t(Int(*r, 4)));
            w.BeginDt = Stamp(*r, 5);
            w.EndDt = Stamp(*r, 6);
            FWireRows << w;
        }
        // Client comes first in the order because the ranges built below need all rows of one
        // client side by side. Resource id comes last, which also settles which of two equal rows
        // Rows will keep.
        std::sort(FWireRows.begin(), FWireRows.end(), [](const TWire &A, const TWire &B) {
            return A.ClientId != B.ClientId       ? A.ClientId < B.ClientId
                   : A.ContractId != B.ContractId ? A.ContractId < B.ContractId
                                                  : A.WireId < B.WireId;
        });
        QList<qint64> wireIds;
        wireIds.reserve(FWireRows.size());
        for (qsizetype i = 0; i < FWireRows.size(); ++i) {
            const TWire &w = FWireRows.at(i);
            wireIds << w.WireId;
            // Ranges are half-open positions in FWireRows. Rows of clients 5, 5 and 9 give 5 the
            // range 0 to 2 and 9 the range 2 to 3. To is at least 1 once a row has been counted,
            // so 0 marks a range that has just been created. FWireRows must not be reordered after
            // this.
            TClientWires &range = FWires[w.ClientId];
            if (range.To == 0)
                range.From = i;
            range.To = i + 1;
        }
        QList<qint64> clientIds;
        clientIds.reserve(FClients.size());
        for (const TClient &c : FClients)
            clientIds << c.Id;
        const QString clients = IdArray(clientIds);

        // The chosen ids are joined as rows: a long list of constants is costly to plan.
        LoadParams(FDB, QStringLiteral("select p.client_id, p.param_code, p.value from client_params p "
                                       "join unnest(cast(:1 as bigint[])) as ids(id) on ids.id = p.client_id"),
                   {clients}, FClientParams);
        LoadParams(FDB, QStringLiteral("select p.contract_id, p.param_code, p.value from contract_params p "
                                       "join unnest(cast(:1 as bigint[])) as ids(id) on ids.id = p.contract_id"),
                   {contracts}, FContractParams);
        for (auto r = FDB->Select(QStringLiteral("select param_code, def_value from parameter_types "
                                                 "where def_value is not null and def_value <> ''"),
                                  {}, QVariantList{});
             !r->Eof(); r->Next())
        {
            // These fill the gaps left by clients, contracts and persons. Empty defaults are left
            // out by the select, since Value would give an empty string for them anyway.
            FDefaults.Add(Text(*r, 0), Text(*r, 1));
        }

        // Dated resource parameters count as they stand at the work date.
        // Those of the resources read; the others are never asked for.
        LoadParams(FDB, QStringLiteral("select p.wire_id, p.param_code, p.value from client_wire_params p "
                                       "join unnest(cast(:1 as bigint[])) as ids(id) on ids.id = p.wire_id "
                                       "where p.begin_date <= cast(:2 as timestamp) "
                                       "and (p.end_date is null or p.end_date > cast(:2 as timestamp)) "
                                       "order by p.wire_id, p.param_code, p.begin_date desc, p.client_wire_param_id"),
                   {IdArray(wireIds), work}, FWireParams);

        // Only format 1.1 loads these. The distinct on with its order keeps one account per
        // client, the category 'D' account with the lowest account_id.
        if (FParams.Version == sv11)
            for (auto r = FDB->Select(QStringLiteral("select distinct on (client_id) client_id, name from accounts "
                                                     "where client_id = any(cast(:1 as bigint[])) and account_cat = 'D' "
                                                     "order by client_id, account_id"),
                                      {}, QVariantList{clients});
                 !r->Eof(); r->Next())
                FDebitAccounts.insert(Int(*r, 0), Text(*r, 1));

        if (FParams.Version == sv11 || FParams.Version == sv12) {
            // Contact values are stored by person while the export asks by client, so personOf
            // leads from each person read back to the client. The select keeps one person per
            // client, the one with the lowest person_id.
            QHash<qint64, qint64> personOf;
            QList<qint64> persons;
            for (auto r = FDB->Select(QStringLiteral("select distinct on (client_id) client_id, person_id, last_name, "
                                                     "first_name, sec_name from contact_persons "
                                                     "where client_id = any(cast(:1 as bigint[])) order by client_id, person_id"),
                                      {}, QVariantList{clients});
                 !r->Eof(); r->Next()) {
                TContact &c = FContacts[Int(*r, 0)];
                c.Found = true;
                c.Last = Text(*r, 2);
                c.First = Text(*r, 3);
                c.Second = Text(*r, 4);
                personOf.insert(Int(*r, 1), Int(*r, 0));
                persons << Int(*r, 1);
            }
            // A local table is enough, because the values are copied into FContacts before the
            // block ends. It is tied to FDefaults, so a person without, say, WORK.PHONE gets the
            // default of that parameter type if there is one.
            TSormParams values(&FDefaults);
            LoadParams(FDB, QStringLiteral("select person_id, param_code, value from person_contacts "
                                           "where person_id = any(cast(:1 as bigint[])) "
                                           "and (begin_date is null or begin_date <= cast(:2 as timestamp)) "
                                           "and (end_date is null or end_date > cast(:2 as timestamp)) "
                                           "order by person_id, param_code, person_contact_id"),
                       {IdArray(persons), work}, values);
            for (auto it = personOf.constBegin(); it != personOf.constEnd(); ++it) {
                TContact &c = FContacts[it.value()];
                // Collects the values of the given codes in the order listed and leaves out empty
                // ones, so that ContactInfo can join them without stray commas.
                auto pick = [&](std::initializer_list<const char *> Codes) {
                    QStringList l;
                    for (const char *code : Codes) {
                        const QString s = values.Value(it.key(), QString::fromLatin1(code));
                        if (!s.isEmpty())
                            l << s;
                    }
                    return l;
                };
                c.Phones = pick({"WORK.PHONE", "HOME.PHONE", "MOB.PHONE"});
                c.Faxes = pick({"WORK.FAX", "HOME.FAX"});
                c.Mails = pick({"EMAIL", "A_MAIL"});
            }
        }
    });
}

// Formats each distinct text once per set of arguments. Load does not empty the cache, so the
// formatted result must depend on nothing but these four arguments.
QString TSormExport::Address(const QString &Text, const QString &Mask, bool KeepRaw, bool ClearIfStandard)
{
    if (Text.isEmpty())
        return QString();
    // Both flags go into the key as '0' or '1', and a control character separates them from the
    // text. Mask "{C}" with KeepRaw off and ClearIfStandard on gives "{C}01", the separator and
    // then the address. Without the flags, one caller would get text formatted for another.
    const QString key = Mask + QChar(KeepRaw ? u'1' : u'0') + QChar(ClearIfStandard ? u'1' : u'0') + u'\x1f' + Text;
    const auto it = FAddressCache.constFind(key);
    if (it != FAddressCache.constEnd())
        return *it;
    const QString v = FormatExportAddress(Text, Mask, KeepRaw, ClearIfStandard);
    FAddressCache.insert(key, v);
    return v;
}

// Makes the full text and the five parts together on first use and keeps them by address. The
// result refers to the stored entry, so take what is needed from it before asking for another
// address.
const TSormExport::TAddressTexts &TSormExport::AddressTexts(const QString &Text)
{
    auto it = FAddressTexts.find(Text);
    if (it != FAddressTexts.end())
        return *it;
    TAddressTexts t;
    t.Full = FormatExportAddress(Text, QString(), true, false);
    // The position of a mask here is the index into Parts, so a reordering would silently change
    // what the readers of Parts get.
    static const QString masks[5] = {QStringLiteral("{C}"), QStringLiteral("{S}"), QStringLiteral("{H}"),
                                     QStringLiteral("{P}"), QStringLiteral("{O}")};
    for (int i = 0; i < 5; ++i)
        t.Parts[i] = FormatExportAddress(Text, masks[i], false, false);
    return *FAddressTexts.insert(Text, t);
}

// The client's own field wins, and the A_SERVICE parameter is used only when that field is empty.
// Without Format the text is returned exactly as stored.
QString TSormExport::LegalAddress(const TClient &C, bool Format)
{
    const QString s = !C.LegalAddress.isEmpty() ? C.LegalAddress : ClientParam(C.Id, QStringLiteral("A_SERVICE"));
    return Format ? Address(s, QString(), true, false) : s;
}

// The same choice as in LegalAddress, with A_POST as the fallback parameter.
QString TSormExport::PostalAddress(const TClient &C, bool Format)
{
    const QString s = !C.PostalAddress.isEmpty() ? C.PostalAddress : ClientParam(C.Id, QStringLiteral("A_POST"));
    return Format ? Address(s, QString(), true, false) : s;
}

// The parts are joined by commas in the order series, number, date, issuer. A missing part leaves
// no empty place: series "AB" and issuer "X" alone give "AB,X", so a reader cannot tell the parts
// by position.
QString TSormExport::ClientPassport(qint64 ClientId) const
{
    // Each part by its code, else by its older code; the codes are made once.
    static const QString codes[4][2] = {{QStringLiteral("cl_passp_ser"), QStringLiteral("C_PASSERIES")},
                                        {QStringLiteral("cl_passp_num"), QStringLiteral("C_PASNUMBER")},
                                        {QStringLiteral("cl_passp_when"), QString()},
                                        {QStringLiteral("cl_passp_who"), QStringLiteral("C_PASOUTPUT")}};
    QString joined;
    for (const auto &code : codes) {
        QString v = ClientParam(ClientId, code[0]);
        // The date has no older code, and the second test keeps an empty code from being looked up
        // for it.
        if (v.isEmpty() && !code[1].isEmpty())
            v = ClientParam(ClientId, code[1]);
        if (v.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += u',';
        joined += v;
    }
    return joined;
}

// The first non-empty source wins: the client's ready text, then the contract's, and last the
// document put together from its parts.
QString TSormExport::IdentityDocument(qint64 ClientId, qint64 ContractId) const
{
    QString v = ClientParam(ClientId, QStringLiteral("SORM_CL_PASSPORT"));
    if (v.isEmpty())
        v = ContractParam(ContractId, QStringLiteral("SORM_PASSPORT"));
    if (v.isEmpty())
        v = ClientPassport(ClientId);
    return v;
}

// The labels are added only to values that exist. A label in front of an empty value would count
// as text and end up in the result on its own.
QString TSormExport::BankRequisites(qint64 ClientId) const
{
    const QString inn = ClientParam(ClientId, QStringLiteral("BANK_INN"));
    const QString acc = ClientParam(ClientId, QStringLiteral("BANK_R_ACCOUNT"));
    return JoinNotEmpty({inn.isEmpty() ? QString() : QStringLiteral("ИНН ") + inn,
                         acc.isEmpty() ? QString() : QStringLiteral("Р/с ") + acc,
                         ClientParam(ClientId, QStringLiteral("BANK_NAME"))});
}

// The order of the codes is the order in the result. Equal values are not merged: the same number
// under SORM_PHONE and WORK.PHONE appears twice.
QString TSormExport::ClientContacts(qint64 ClientId) const
{
    // Asked for every client: the codes are made once, the values joined as they come.
    static const QString codes[] = {QStringLiteral("SORM_ABONENT"), QStringLiteral("SORM_ABREV"),
                                    QStringLiteral("SORM_PHONE"),   QStringLiteral("WORK.PHONE"),
                                    QStringLiteral("C_PHONE"),      QStringLiteral("SORM_FAX"),
                                    QStringLiteral("WORK.FAX"),     QStringLiteral("C_FAX"),
                                    QStringLiteral("SORM_MAIL"),    QStringLiteral("EMAIL")};
    QString joined;
    for (const QString &code : codes) {
        const QString v = ClientParam(ClientId, code);
        if (v.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += u',';
        joined += v;
    }
    return joined;
}

// A SORM_CONTACT text replaces the contact person completely; the two are not mixed field by
// field. FContacts is filled only for formats 1.1 and 1.2, so with the others a client without
// that text gets an empty result.
TClientContactInfo TSormExport::ContactInfo(qint64 ClientId) const
{
    TClientContactInfo info;
    const QString text = ClientParam(ClientId, QStringLiteral("SORM_CONTACT"));
    if (text.isEmpty()) {
        const TContact c = FContacts.value(ClientId);
        if (!c.Found)
            return info;
        info.Name.LastName = c.Last;
        info.Name.FirstName = c.First;
        info.Name.Patronomic = c.Second;
        // The trimming removes the space left at either end when the last or the second name is
        // empty.
        info.Name.FullName = QStringList{c.Last, c.First, c.Second}.join(u' ').trimmed();
        info.phone = c.Phones.join(u',');
        info.fax = c.Faxes.join(u',');
        info.mail = c.Mails.join(u',');
        return info;
    }
    info.Name = SplitClientName(text);
    // Fields are found by position: three words of name, then birth date, phone, fax and mail at 3
    // to 6. The name must therefore take exactly three words for the rest to fall into place.
    // Repeated spaces do not shift the positions, and a text that stops early leaves the remaining
    // fields empty.
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    // A word that is not a date in this form gives an invalid QDate, and the words after it are
    // still read from their own places.
    if (words.size() > 3)
        info.BirthDate = QDate::fromString(words.at(3).trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (words.size() > 4)
        info.phone = words.at(4).trimmed();
    if (words.size() > 5)
        info.fax = words.at(5).trimmed();
    if (words.size() > 6)
        info.mail = words.at(6).trimmed();
    return info;
}

// Compares with midnight at the start of FToday, not with the work date, and an unset date sets no
// limit. If today is 10 May, a start at 00:00 that day is active and one at 09:00 is off; an end
// at 00:00 that day is still active, one on 9 May at 23:59 is off.
QString TSormExport::Status(const TWire &W) const
{
    if ((W.BeginDt.isValid() && W.BeginDt > FTodayStart) || (W.EndDt.isValid() && W.EndDt < FTodayStart))
        return kOff;
    return kActive;
}

// Collects the client's rows of one kind, or of both 'T' and 'I' when Kind is null, and drops
// repeats. The pointers lead into FWireRows, so they hold only until the next Load.
QList<const TSormExport::TWire *> TSormExport::Rows(qint64 ClientId, QChar Kind) const
{
    QList<const TWire *> rows;
    const auto range = FWires.constFind(ClientId);
    if (range == FWires.constEnd())
        return rows;
    // Format 1.0 writes telephone numbers and IP addresses into one file, the numbers first.
    for (QChar k : Kind.isNull() ? QStringView(u"TI") : QStringView(&Kind, 1))
        for (qsizetype i = range->From; i < range->To; ++i)
            if (FWireRows.at(i).Kind == k)
                rows << &FWireRows.at(i);
    if (rows.size() < 2)
        return rows;
    // Repeats are found only next to each other: sort by everything the test compares.
    std::stable_sort(rows.begin(), rows.end(), [](const TWire *A, const TWire *B) {
        if (A->Phone != B->Phone)
            return A->Phone < B->Phone;
        if (A->ContractId != B->ContractId)
            return A->ContractId < B->ContractId;
        if (A->BeginDt != B->BeginDt)
            return A->BeginDt < B->BeginDt;
        return A->EndDt < B->EndDt;
    });
    QList<const TWire *> kept;
    for (const TWire *w : rows) {
        // Comparing with the last kept row is enough after the sort. Resources 11 and 12 with the
        // same number, contract and dates give one entry, and as the sort is stable and FWireRows
        // is ordered by resource id, it is 11. A different end date is enough to keep both.
        if (!kept.isEmpty()) {
            const TWire *p = kept.constLast();
            if (p->ContractId == w->ContractId && p->Phone == w->Phone && p->BeginDt == w->BeginDt && p->EndDt == w->EndDt)
                continue;
        }
        kept << w;
    }
    return kept;
}

// The order is fixed: Check, then Load with the kinds this version needs, then the writing method
// that uses what was loaded. The counters go straight into FResult through a reference, so what
// was counted before an exception remains in the member, and the caller receives a copy at the
// end.
TSormExportResult TSormExport::Run(const TSormProgress &Progress)
{
    FResult = TSormExportResult();
    Check();
    TSormExportResult &r = FResult;
    switch (FParams.Version) {
    case sv10:
        Load(QStringLiteral("TI"));
        Run10(r, Progress);
        break;
    case sv11:
    case sv12:
        Load(QStringLiteral("T"));
        Run1x(r, Progress);
        break;
    case sv20: {
        // Only the chosen objects are read.
        QString kinds;
        if (FParams.ExportObject == soAll || FParams.ExportObject == soEmail)
            kinds += u'E';
        if (FParams.ExportObject == soAll || FParams.ExportObject == soIP)
            kinds += u'I';
        if (FParams.ExportObject == soAll || FParams.ExportObject == soPhones)
            kinds += u'T';
        Load(kinds);
        Run20(r, Progress);
        break;
    }
    }
    return r;
}

// Gives pairs of protocol code and name, sorted by name. The code is the part that Load compares
// with w.protocol, using its first character.
QList<QPair<QString, QString>> SormIPProtocols(TbuDBConnection *DB)
{
    QList<QPair<QString, QString>> list;
    Read(DB, [&] {
        for (auto r = DB->Select(QStringLiteral("select protocol, name from protocols where service_class = 'I' order by name"),
                                 {}, QVariantList{});
             !r->Eof(); r->Next())
            list.append({Text(*r, 0), Text(*r, 1)});
    });
    return list;
}

// Opens the history entry and returns its id, which Finish needs to close it. The block runs as an
// autonomous transaction with its own commit, so the entry stays even if the caller's transaction
// is rolled back.
qint64 TSormHistory::Begin(TbuDBConnection *DB, const TSormExportParams &Params, const QString &AppVersion,
                           const QString &Description)
{
    TbuBindVariables b;
    // An output bind: the zero only gives it a type, and the real id is read back by name after
    // Execute.
    b.Add(QStringLiteral("id"), QVariant(qint64(0)), btOut);
    b.Add(QStringLiteral("ver"), QVariant(qint64(Params.Version)));
    b.Add(QStringLiteral("app"), AppVersion);
    b.Add(QStringLiteral("opt"), QVariant(Params.OptionBits()));
    b.Add(QStringLiteral("filter"), Params.Filter);
    b.Add(QStringLiteral("div"), Params.Divider.trimmed());
    b.Add(QStringLiteral("prot"), Params.Protocol.trimmed().left(1));
    // Counts what the user selected, which is resources when the export goes by resources and
    // clients otherwise.
    b.Add(QStringLiteral("qty"), QVariant(qint64(Params.ByWires ? Params.WireIds.size() : Params.ClientIds.size())));
    b.Add(QStringLiteral("descr"), Description);
    DB->Execute(QStringLiteral("declare pragma autonomous_transaction; begin "
                               ":id := bvx_sorm.begin_export(:ver, :app, :opt, :filter, :div, :prot, :qty, :descr); "
                               "commit; end;"),
                TbuDBQueryOptions(), &b);
    return b.GetByName(QStringLiteral("id"))->AsVariant().toLongLong();
}

// Closes the entry made by Begin. It commits on its own as well, so a failed export can be
// recorded while the caller's work is rolled back. Files are stored as bare names without their
// folder.
void TSormHistory::Finish(TbuDBConnection *DB, qint64 Id, QChar State, const TSormExportResult &Result,
                          const QString &Message)
{
    QStringList files;
    for (const QString &f : Result.Files)
        files << QFileInfo(f).fileName();
    QString message = Message;
    // The count of skipped resources is added after the caller's message. With an empty message it
    // stands alone, without the "; " in front.
    if (Result.Skipped > 0)
        message = JoinNotEmpty({message, QStringLiteral("Пропущено ресурсов без договора: %1").arg(Result.Skipped)},
                               QStringLiteral("; "));
    TbuBindVariables b;
    b.Add(QStringLiteral("id"), QVariant(Id));
    b.Add(QStringLiteral("state"), QString(State));
    b.Add(QStringLiteral("rows"), QVariant(Result.Rows));
    b.Add(QStringLiteral("files"), files.join(QStringLiteral(", ")));
    b.Add(QStringLiteral("msg"), message);
    DB->Execute(QStringLiteral("declare pragma autonomous_transaction; begin "
                               "bvx_sorm.finish_export(:id, :state, :rows, :files, :msg); commit; end;"),
                TbuDBQueryOptions(), &b);
}

// Reads the whole history, oldest first, with the id deciding between equal dates. The fields are
// taken by column number, 0 to 16, so a change in the select list has to be matched in the
// assignments below.
QList<TSormHistoryRow> TSormHistory::Rows(TbuDBConnection *DB)
{
    QList<TSormHistoryRow> list;
    Read(DB, [&] {
        for (auto r = DB->Select(QStringLiteral("select client_export_history_id, %1, %2, options, clients_qty, rows_qty, "
                                                "export_version, export_version_name, app_version, filter, divider, "
                                                "protocol, changer_name, state, state_name, files, message "
                                                "from client_export_history_view order by export_date, client_export_history_id")
                                     .arg(DtSql(QStringLiteral("export_date")), DtSql(QStringLiteral("finish_date"))),
                                 {}, QVariantList{});
             !r->Eof(); r->Next()) {
            TSormHistoryRow h;
            h.Id = Int(*r, 0);
            h.ExportDate = Dt(*r, 1);
            h.FinishDate = Dt(*r, 2);
            h.Options = Int(*r, 3);
            h.ClientsQty = Int(*r, 4);
            // An entry without a row count gets -1, which keeps it apart from an export that
            // finished with 0 rows.
            h.RowsQty = r->IsNull(5) ? -1 : Int(*r, 5);
            h.Version = int(Int(*r, 6));
            h.VersionName = Text(*r, 7);
            h.AppVersion = Text(*r, 8);
            h.Filter = Text(*r, 9);
            h.Divider = Text(*r, 10);
            h.Protocol = Text(*r, 11);
            h.ChangerName = Text(*r, 12);
            h.State = Text(*r, 13);
            h.StateName = Text(*r, 14);
            h.Files = Text(*r, 15);
            h.Message = Text(*r, 16);
            list << h;
        }
    });
    return list;
}
