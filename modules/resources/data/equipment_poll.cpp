// The equipment poll of resources: for each source that serves the resources of a client, a
// contract or a service group, either its hardware script runs on the database host or the
// database reads its interface list over SNMP, and the states found go into $hardw_state.
#include "resources/data/equipment_poll.h"

#include "resources/data/hardware_scripts.h"

#include "base/db_connection.h"
#include "base/progress_manager.h"
#include "base/wait_cursor.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"

#include <QHash>
#include <QRegularExpression>

// ---- placeholders ----

namespace {

// Walks the script's text: Text receives the plain characters, Name each placeholder's name.
template <class TText, class TName>
void ScanScript(const QString &AScript, TText &&Text, TName &&Name)
{
    bool open = false;
    QString name;
    for (const QChar c : AScript) {
        if (open) {
            if (c == u'}') {
                open = false;
                const QString n = name.trimmed();
                if (!n.isEmpty())
                    Name(n);
            } else {
                name += c;
            }
        } else if (c == u'{') {
            open = true;
            name.clear();
        } else if (c != u'}') {
            Text(c);
        }
    }
    // An unterminated placeholder is dropped with its text.
}

TbuDataType ParamValueType(QChar AValueType)
{
    switch (AValueType.unicode()) {
    case u'$':
    case u'F':
        return ftuFloat;
    case u'B':
        return ftuBoolean;
    case u'D':
        return ftuDate;
    case u'I':
        return ftuInteger;
    default:
        return ftuString;
    }
}

TbuRecord FindParamType(TbuDataContainer *AParamTypes, const QString &ACode)
{
    TbuRecord r = nullptr;
    if (AParamTypes && AParamTypes->Locate(QStringLiteral("param_code"), std::initializer_list<QVariant>{ACode}, r))
        return r;
    return nullptr;
}

} // namespace

QStringList ScriptPlaceholders(const QString &AScript)
{
    QStringList names;
    ScanScript(AScript, [](QChar) {}, [&](const QString &n) {
        if (!names.contains(n))
            names << n;
    });
    return names;
}

void CreateScriptParamFields(const QString &AScript, TbuDataContainer *AParams, TbuDataContainer *ASources,
                             TbuDataContainer *AParamTypes)
{
    AParams->Clear();
    AParams->ClearFields();
    for (const QString &name : ScriptPlaceholders(AScript)) {
        if (AParams->FindField(name))
            continue;
        if (TbuField *src = ASources ? ASources->FindField(name) : nullptr) {
            TbuField *f = AParams->CreateField(name, fkData, src->DeclaredDataType());
            f->SetCaption(src->Caption());
            f->SetHint(src->Hint());
            f->SetTag(0);
        } else if (TbuRecord type = FindParamType(AParamTypes, name)) {
            const QString valueType = AParamTypes->FieldByName(u"value_type")->GetAsString(type);
            TbuField *f = AParams->CreateField(name, fkData, ParamValueType(valueType.isEmpty() ? QChar() : valueType[0]));
            f->SetCaption(AParamTypes->FieldByName(u"name")->GetAsString(type));
            f->SetHint(AParamTypes->FieldByName(u"remark")->GetAsString(type));
            f->SetTag(1);
        } else {
            TbuField *f = AParams->CreateField(name, fkData, ftuString);
            f->SetCaption(name);
            f->SetTag(2);
        }
    }
}

void FillScriptParamValues(TbuRecord AParamRec, TbuDataContainer *AParams, TbuRecord ASourceRec,
                           TbuDataContainer *ASources, TbuDataContainer *ASourceParams, TbuDataContainer *AParamTypes)
{
    TbuField *sourceId = ASources ? ASources->FindField(u"source_id") : nullptr;
    const QVariant source = sourceId && ASourceRec ? sourceId->GetAsVariant(ASourceRec) : QVariant();
    for (int i = 0; i < AParams->Fields()->Count(); ++i) {
        TbuField *f = AParams->Fields()->Items(i);
        if (f->Tag() == 0) {
            if (ASourceRec)
                if (TbuField *src = ASources->FindField(f->Name()))
                    f->SetAsVariant(AParamRec, src->GetAsVariant(ASourceRec));
        } else if (f->Tag() == 1) {
            TbuRecord p = nullptr;
            if (ASourceParams && source.isValid()
                && ASourceParams->Locate(QStringLiteral("source_id;param_code"),
                                         std::initializer_list<QVariant>{source, f->Name()}, p)) {
                f->SetAsString(AParamRec, ASourceParams->FieldByName(u"value")->GetAsString(p));
            } else if (TbuRecord type = FindParamType(AParamTypes, f->Name())) {
                TbuField *def = AParamTypes->FieldByName(u"def_value");
                if (def->IsNotNull(type))
                    f->SetAsString(AParamRec, def->GetAsString(type));
            }
        }
    }
}

TScriptReplyLine ParseScriptReplyLine(const QString &ALine)
{
    const QStringList parts = ALine.split(u'|');
    TScriptReplyLine line;
    line.Name = parts.value(0).trimmed();
    line.Desc = parts.value(1).trimmed();
    bool ok = false;
    const int state = parts.value(3).trimmed().toInt(&ok);
    line.State = ok ? state : -1;
    return line;
}

QString HardwStateOn() { return QStringLiteral("Включено"); }
QString HardwStateOff() { return QStringLiteral("Отключено"); }
QString HardwStateUnknown() { return QStringLiteral("не известно"); }
QString HardwStateError() { return QStringLiteral("ошибка"); }

// ---- the poll ----

namespace {

const char *const kHeads[] = {
    "SELECT DISTINCT\r\n       s.protocol, cw.wire_type, source,\r\n       ps.run_string, s.source_id, ps.protocol_script_id\r\n"
    "  FROM service_groups sg, client_wires cw, sources s, protocol_scripts ps,\r\n       client_contracts cc\r\n"
    " WHERE cc.client_id = ",
    "SELECT DISTINCT\r\n       s.protocol, cw.wire_type, source,\r\n       ps.run_string, s.source_id, ps.protocol_script_id\r\n"
    "  FROM service_groups sg, client_wires cw, sources s, protocol_scripts ps\r\n WHERE sg.contract_id = ",
    "SELECT DISTINCT\r\n       s.protocol, cw.wire_type, source,\r\n       ps.run_string, s.source_id, ps.protocol_script_id\r\n"
    "  FROM service_groups sg, client_wires cw, sources s, protocol_scripts ps\r\n WHERE sg.service_group_id = ",
    "SELECT DISTINCT\r\n       s.source_id\r\n  FROM service_groups sg, client_wires cw, sources s,\r\n"
    "       client_contracts cc\r\n WHERE cc.client_id = ",
    "SELECT DISTINCT\r\n       s.source_id\r\n  FROM service_groups sg, client_wires cw, sources s\r\n"
    " WHERE sg.contract_id = ",
    "SELECT DISTINCT\r\n      s.source_id\r\n  FROM service_groups sg, client_wires cw, sources s\r\n"
    " WHERE sg.service_group_id = ",
};

const char *const kScriptLines[] = {
    "   AND sg.contract_id = cc.contract_id",   "   AND sg.service_group_id = cw.service_group_id",
    "   AND cw.source_id = s.source_id",        "   AND ps.protocol = s.protocol",
    "   AND ps.wire_type = cw.wire_type",       "   AND ps.run_string IS NOT NULL",
};
const char *const kSnmpLines[] = {
    "   AND sg.contract_id = cc.contract_id", "   AND sg.service_group_id = cw.service_group_id",
    "   AND cw.source_id = s.source_id",      "   AND cw.source_id is not null",
};

QString SourceQuery(qint32 Kind, qint64 Id)
{
    QString q = QString::fromLatin1(kHeads[Kind]) + QString::number(Id);
    const bool scripts = Kind < 3;
    const int first = (Kind % 3 == 0) ? 0 : 1; // the client kinds join the contracts
    const auto &lines = scripts ? kScriptLines : kSnmpLines;
    const int count = scripts ? int(std::size(kScriptLines)) : int(std::size(kSnmpLines));
    for (int i = first; i < count; ++i)
        q += QStringLiteral("\r\n") + QString::fromLatin1(lines[i]);
    return q + QStringLiteral("\r\nORDER BY 1");
}

struct TSourceRow
{
    qint64 SourceId = 0;
    QString RunString;
    qint64 ScriptId = 0;
};

QString SnmpStateText(const QString &AOperStatus)
{
    if (AOperStatus == QLatin1String("down"))
        return HardwStateOff();
    if (AOperStatus == QLatin1String("up"))
        return HardwStateOn();
    return HardwStateUnknown();
}

} // namespace

void TEquipmentPoll::Run(TbuDatabase *ADatabase, TbuDBConnection *ADB, qint32 AScanByType, qint64 AScanByID,
                         TbuRecordSet *AWiresRecords, IEquipmentPollProgress &AProgress,
                         const std::function<void(const QStringList &AFound)> &AFound)
{
    if (AScanByType < 0 || AScanByType > 5)
        throw EbvxException(QStringLiteral("Неизвестный вид опроса оборудования: %1").arg(AScanByType));
    TWaitCursorGuard wait;
    TbuDataContainer *paramTypes = ADatabase->GetContainer(QStringLiteral("parameter_types"));
    paramTypes->SQLCheckUp(true, false);
    TbuRecordSet *wires = AWiresRecords;
    TbuDataContainer *wc = wires ? wires->Container() : nullptr;
    TbuField *fState = wc ? wc->FieldByName(u"$hardw_state") : nullptr;
    TbuField *fSource = wc ? wc->FieldByName(u"source_id") : nullptr;
    TbuField *fName = wc ? wc->FieldByName(u"name") : nullptr;
    // Resources without a description field are matched by name only.
    TbuField *fDesc = wc ? wc->FindField(u"desc") : nullptr;
    const int wireCount = wires ? wires->Count() : 0;
    for (int i = 0; i < wireCount; ++i)
        fState->SetAsString((*wires)[i], QString());

    std::unique_ptr<TbuDataContainer> sources =
        ADatabase->GetContainer(QStringLiteral("sources"))->CreateClone(QString(), QStringLiteral("_scan"), ccoIndexes, QString());
    std::unique_ptr<TbuDataContainer> sourceParams =
        ADatabase->GetContainer(QStringLiteral("source_params"))->CreateClone(QString(), QStringLiteral("_scan"), ccoIndexes, QString());
    auto args = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("$temp_script_args"));

    TbuDBConnection *db = ADB;
    const bool scripts = AScanByType < 3;
    // The poll works in a transaction of its own unless the caller has one open, which it then
    // leaves to the caller: the SNMP procedure's rows are committed for the session, and so are
    // the event-log rows of the scripts' runs.
    const bool ownTransaction = !db->InTransaction();
    if (ownTransaction)
        db->StartTransaction();
    QList<TSourceRow> rows;
    try {
        std::unique_ptr<TbuDBRecords> cursor = db->Select(SourceQuery(AScanByType, AScanByID), TbuDBQueryOptions(), QVariantList{});
        const int idCol = cursor->GetFieldIndex(QStringLiteral("source_id"));
        const int runCol = scripts ? cursor->GetFieldIndex(QStringLiteral("run_string")) : -1;
        const int scriptCol = scripts ? cursor->GetFieldIndex(QStringLiteral("protocol_script_id")) : -1;
        for (; !cursor->Eof(); cursor->Next())
            rows.append({cursor->GetAsInteger(idCol), runCol >= 0 ? cursor->GetAsString(runCol) : QString(),
                         scriptCol >= 0 ? cursor->GetAsInteger(scriptCol) : 0});
        cursor.reset();
        AProgress.SetStatus(QStringLiteral("Опрос оборудования..."), 0);
        AProgress.SetMaxPos(int(rows.size()));
        TbuDataContainer *snmp = scripts ? nullptr : ADatabase->GetContainer(QStringLiteral("snmp_src_info_temp"));
        QStringList found;
        if (!scripts) {
            THardwareScriptRoutines::ClearPollTables(db);
        }
        auto sourceParam = [&](qint64 S, QString &Value) {
            sourceParams->SQLCheckUp(false, true, QStringLiteral("source_id=%1").arg(S));
            TbuRecord p = nullptr;
            if (!sourceParams->Locate(QStringLiteral("source_id;param_code"),
                                      std::initializer_list<QVariant>{S, QStringLiteral("WIRE_IS")}, p))
                return false;
            Value = sourceParams->FieldByName(u"value")->GetAsString(p);
            return true;
        };
        auto loadSource = [&](qint64 S) {
            sources->SQLCheckUp(false, true, QStringLiteral("source_id=%1").arg(S));
            TbuRecord r = nullptr;
            return sources->Locate(QStringLiteral("source_id"), std::initializer_list<QVariant>{S}, r) ? r : nullptr;
        };
        // Replies set the states of the polled source's resources only.
        auto setState = [&](qint64 Source, TbuField *Key, const QString &Value, const QString &State) {
            bool hit = false;
            for (int i = 0; Key && i < wireCount; ++i) {
                const TbuRecord w = (*wires)[i];
                if (fSource->GetAsInt64(w) == Source && Key->GetAsString(w) == Value) {
                    fState->SetAsString(w, State);
                    hit = true;
                }
            }
            return hit;
        };

        for (int row = 0; row < rows.size(); ++row) {
            const qint64 rowSource = rows[row].SourceId;
            qint64 S = rowSource;
            QString K = QStringLiteral("sep");
            QString command;
            TScriptArgs scriptArgs;
            TbuRecord sourceRec = nullptr;
            if (scripts) {
                const QString run = rows[row].RunString;
                command = run.trimmed();
                CreateScriptParamFields(run, args.get(), sources.get(), paramTypes);
                if (args->Fields()->Count() == 0) {
                    S = 0;
                    K = QStringLiteral("ifName");
                } else {
                    TbuRecord a = args->CreateRecord(rimDefault);
                    args->AddRecord(a);
                    if (!sourceParam(S, K))
                        K = QStringLiteral("ifName");
                    sourceRec = loadSource(S);
                    FillScriptParamValues(a, args.get(), sourceRec, sources.get(), sourceParams.get(), paramTypes);
                    if (TbuField *wireIs = args->FindField(u"wire_is"))
                        wireIs->SetAsString(a, QStringLiteral("sep"));
                    for (int f = 0; f < args->Fields()->Count(); ++f) {
                        TbuField *field = args->Fields()->Items(f);
                        scriptArgs.append({field->Name(), field->IsNotNull(a) ? field->GetAsString(a) : QString()});
                    }
                }
            } else {
                if (!sourceParam(S, K)) {
                    TbuRecord type = FindParamType(paramTypes, QStringLiteral("WIRE_IS"));
                    TbuField *def = paramTypes->FieldByName(u"def_value");
                    K = type && def->IsNotNull(type) ? def->GetAsString(type) : QStringLiteral("ifDesc");
                }
                sourceRec = loadSource(S);
            }
            AProgress.SetStatus(S < 1      ? command
                            : sourceRec ? sources->FieldByName(u"name")->GetAsString(sourceRec)
                                        : QString::number(S));
            AProgress.ProcessMessages();

            // Each source's database work is one statement (the command, or the procedure's
            // call), which the connection runs in a savepoint of its own: a failing source takes
            // back only what it wrote, and the transaction goes on for the next source.
            bool failed = false;
            try {
                if (scripts) {
                    // The catalogue's runner fills and checks the values and runs no shell line.
                    const QStringList lines = THardwareScriptRoutines::Run(db, rows[row].ScriptId, S, scriptArgs);
                    for (const QString &text : lines) {
                        const TScriptReplyLine line = ParseScriptReplyLine(text);
                        const QString state = line.State == 0   ? HardwStateOff()
                                              : line.State == 1 ? HardwStateOn()
                                                                : HardwStateUnknown();
                        if (K == QLatin1String("ifName"))
                            setState(rowSource, fName, line.Name, state);
                        else
                            setState(rowSource, fDesc, line.Desc, state);
                    }
                } else {
                    THardwareScriptRoutines::PollSource(db, S);
                    snmp->SQLCheckUp(false, true);
                    TbuField *ifName = snmp->FieldByName(u"if_name");
                    TbuField *ifDesc = snmp->FieldByName(u"if_desc");
                    TbuField *oper = snmp->FieldByName(u"if_operstatus");
                    for (int i = 0; i < snmp->Records()->Count(); ++i) {
                        const TbuRecord r = (*snmp->Records())[i];
                        const QString name = (K == QLatin1String("ifName") ? ifName : ifDesc)->GetAsString(r).trimmed();
                        if (setState(rowSource, fName, name, SnmpStateText(oper->GetAsString(r))) && !found.contains(name))
                            found << name;
                    }
                }
            } catch (const EProgressCancelled &) {
                throw;
            } catch (const std::exception &) {
                // One source's failure is its resources' state; the others are still asked.
                failed = true;
            }
            // A failure is shown on the row's source also where a script named no source.
            const qint64 done = failed ? rowSource : S;
            if (done != 0)
                for (int i = 0; i < wireCount; ++i) {
                    const TbuRecord w = (*wires)[i];
                    if (fSource->GetAsInt64(w) == done && fState->GetAsString(w).isEmpty())
                        fState->SetAsString(w, failed ? HardwStateError() : HardwStateUnknown());
                }
            AProgress.SetPosition(row + 1);
            AProgress.CheckCanceled(row + 1);
        }
        if (!scripts && AFound)
            AFound(found);
        if (ownTransaction)
            db->Commit();
    } catch (...) {
        if (ownTransaction && db->InTransaction())
            db->Rollback();
        throw;
    }
}
