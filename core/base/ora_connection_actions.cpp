// The bind variables as statement parameters, and the actions that run statements with them.
#include "base/ora_connection.h"

#include "base/ora_cursor.h"
#include "base/progress_manager.h"
#include "oci/oci_side_thread.h"
#include "oci/oci_sql.h"

#include <QIODevice>

namespace {

constexpr quint32 kDelayBeforeShow = 2000;

} // namespace

std::unique_ptr<TbvxOraFieldList> TbvxOraConnection::GetTableFields(const QString &ATableOrViewName, bool,
                                                                    bool ASkipFillList, const QString &)
{
    TOciDescription d;
    try {
        d = Guarded([&] { return m_service->Describe(ATableOrViewName); });
    } catch (const Exception &e) {
        NotifyDbgMsg(QStringLiteral("Error on describe ") + ATableOrViewName + QStringLiteral(": ") + e.Message());
        throw;
    }
    if (d.Kind != TOciObjectKind::Table && d.Kind != TOciObjectKind::View)
        return nullptr;
    auto list = std::make_unique<TbvxOraFieldList>();
    if (!ASkipFillList) {
        for (size_t i = 0; i < d.Columns.size(); ++i) {
            auto f = std::make_unique<TbvxOraField>(this);
            f->DefineBySelectItem(d.Columns[i], int(i), i < d.Nullable.size() ? bool(d.Nullable[i]) : true);
            list->Add(std::move(f));
        }
    }
    return list;
}

std::unique_ptr<TbvxOraField> TbvxOraConnection::CreateParamByBindValue(TbuBindVariable *ABindVariable)
{
    auto f = std::make_unique<TbvxOraField>(this);
    TOCIVarDataType t = otUnknown;
    switch (ABindVariable->DataType()) {
    case ftuString: case ftuWideString: t = otNString; break;
    case ftuInteger: t = otInteger; break;
    // Amounts travel as exact decimals and Int64 values with all their bits.
    case ftuCurrency: t = otNumber; break;
    case ftuFloat: t = otFloat; break;
    case ftuInt64: t = otInt64; break;
    case ftuDate: case ftuTime: case ftuDateTime: t = otDateTime; break;
    case ftuBoolean: case ftuChar: t = otNChar; break;
    case ftuCLOB: t = otNCLOB; break;
    case ftuBLOB: t = otBLOB; break;
    case ftuBFile: t = otBFile; break;
    case ftuObject: case ftuPointer: t = otUnknown; break;
    }
    f->SetDataType(t);
    const TOCIVarType dir = ABindVariable->BindType() == btOut ? odOut : ABindVariable->BindType() == btInOut ? odInOut : odIn;
    f->Bind(dir, TbuBindVariables::NormalizeName(ABindVariable->BindName()), 1);
    if (ABindVariable->IsNull() || t == otUnknown) {
        f->SetNull(0);
    } else {
        switch (ABindVariable->DataType()) {
        case ftuString: case ftuWideString: case ftuCLOB: f->SetAsWideString(0, ABindVariable->AsWString()); break;
        case ftuInteger: f->SetAsInteger(0, ABindVariable->AsInteger()); break;
        case ftuCurrency: f->SetAsCurrency(0, ABindVariable->AsCurrency()); break;
        case ftuFloat: f->SetAsFloat(0, ABindVariable->AsFloat()); break;
        case ftuInt64: f->SetAsInt64(0, ABindVariable->AsInt64()); break;
        case ftuDate: case ftuTime: case ftuDateTime: f->SetAsDateTime(0, ABindVariable->AsDatetime()); break;
        case ftuBoolean: case ftuChar: f->SetAsChar(0, ABindVariable->AsChar()); break;
        case ftuBLOB:
        case ftuBFile: {
            QIODevice *s = ABindVariable->AsStream();
            if (s) {
                s->seek(0);
                f->SetFromStream(0, *s, s->size());
            }
            break;
        }
        default: break;
        }
    }
    return f;
}

std::unique_ptr<TbvxOraFieldList> TbvxOraConnection::CreateParamsByBindValues(TbuBindVariables *ABindVariables)
{
    if (!ABindVariables || ABindVariables->Count() == 0)
        return nullptr;
    auto list = std::make_unique<TbvxOraFieldList>();
    for (int i = 0; i < ABindVariables->Count(); ++i)
        list->Add(CreateParamByBindValue(ABindVariables->At(i)));
    return list;
}

namespace {

// The value CreateParamsByBindValues' field would hold for an in-value of a plain type; false
// for the types that need their field (streams, pointers).
bool PlainInValue(const TbuBindVariable &V, TOciValue &Out)
{
    const TbuDataType t = V.DataType();
    const bool null = V.IsNull();
    switch (t) {
    case ftuString: case ftuWideString: case ftuCLOB: {
        if (null) {
            Out = TOciValue::Null(TOciValueType::Text);
            return true;
        }
        const QString s = V.AsWString();
        Out = s.isEmpty() ? TOciValue::Null(TOciValueType::Text) : TOciValue::FromText(s);
        return true;
    }
    case ftuInteger:
        Out = null ? TOciValue::Null(TOciValueType::Int32) : TOciValue::FromInt32(V.AsInteger());
        return true;
    case ftuCurrency:
        Out = null ? TOciValue::Null(TOciValueType::Numeric) : TOciValue::FromNumeric(CurrencyText(V.AsCurrency()));
        return true;
    case ftuFloat:
        Out = null ? TOciValue::Null(TOciValueType::Float) : TOciValue::FromFloat(V.AsFloat());
        return true;
    case ftuInt64:
        Out = null ? TOciValue::Null(TOciValueType::Int64) : TOciValue::FromInt64(V.AsInt64());
        return true;
    case ftuDate: case ftuTime: case ftuDateTime:
        Out = null ? TOciValue::Null(TOciValueType::Timestamp)
                   : TOciValue::FromTimestamp(DateTimeToOciTimestamp(V.AsDatetime()));
        return true;
    case ftuBoolean: case ftuChar: {
        // A zero character goes as null, as the field writes it.
        const QChar c = null ? QChar() : V.AsChar();
        Out = c.unicode() == 0 ? TOciValue::Null(TOciValueType::Text) : TOciValue::FromText(QString(c));
        return true;
    }
    default:
        return false;
    }
}

// An integer out-value (the key a returning clause gives back) is read straight from its
// parameter, as its field would read it.
bool DirectIntegerOut(const TbuBindVariable &V)
{
    return V.BindType() == btOut && (V.DataType() == ftuInt64 || V.DataType() == ftuInteger);
}

void TakeIntegerOuts(TbuBindVariables *ABindVariables, const TOciParams &AParams)
{
    for (int i = 0; i < ABindVariables->Count(); ++i) {
        TbuBindVariable *v = ABindVariables->At(i);
        if (!DirectIntegerOut(*v))
            continue;
        const TOciParam *p = AParams.Find(TbuBindVariables::NormalizeName(v->BindName()));
        if (!p || p->Value.IsNull())
            v->SetNull();
        else if (v->DataType() == ftuInt64)
            v->SetAsInt64(p->Value.AsInt64());
        else
            v->SetAsInteger(qint32(p->Value.AsInt64()));
    }
}

} // namespace

std::unique_ptr<TbvxOraFieldList> TbvxOraConnection::BindValuesToParams(TbuBindVariables *ABindVariables,
                                                                        TOciParams &AParams)
{
    if (!ABindVariables || ABindVariables->Count() == 0)
        return nullptr;
    std::unique_ptr<TbvxOraFieldList> fields;
    AParams.Reserve(ABindVariables->Count());
    TOciValue value;
    for (int i = 0; i < ABindVariables->Count(); ++i) {
        TbuBindVariable *v = ABindVariables->At(i);
        if (v->BindType() == btIn && PlainInValue(*v, value)) {
            // The list's names are unique already; a name the layer would write otherwise
            // ("a:b", upper case outside ASCII) takes the checked way.
            const QString name = TbuBindVariables::NormalizeName(v->BindName());
            bool plain = true;
            for (QChar c : name)
                if (c.unicode() == u':' || c.isUpper()) {
                    plain = false;
                    break;
                }
            if (plain)
                AParams.AddNew(name, std::move(value));
            else
                AParams.Add(name, value, TOciDirection::In);
            continue;
        }
        if (DirectIntegerOut(*v)) {
            AParams.Add(TbuBindVariables::NormalizeName(v->BindName()),
                        TOciValue::Null(v->DataType() == ftuInt64 ? TOciValueType::Int64 : TOciValueType::Int32),
                        TOciDirection::Out);
            continue;
        }
        // Other out values are read back through their field, as before.
        if (!fields)
            fields = std::make_unique<TbvxOraFieldList>();
        TbvxOraField *f = fields->Add(CreateParamByBindValue(v));
        AParams.Add(f->Name(), f->Value(0), f->Direction());
    }
    return fields;
}

void TbvxOraConnection::ProcessOutParams(TbuBindVariables *ABindVariables, TbvxOraFieldList *AParams)
{
    if (!ABindVariables || !AParams)
        return;
    for (int i = 0; i < AParams->Count(); ++i) {
        TbvxOraField *f = AParams->GetField(i);
        if (f->VarType() != odOut && f->VarType() != odInOut)
            continue;
        const int idx = ABindVariables->IndexOf(f->Name());
        if (idx < 0)
            continue;
        TbuBindVariable *v = ABindVariables->At(idx);
        if (f->GetIsNull(0)) {
            v->SetNull();
            continue;
        }
        switch (v->DataType()) {
        case ftuString: v->SetAsString(f->GetAsString(0)); break;
        case ftuCurrency: v->SetAsCurrency(f->GetAsCurrency(0)); break;
        case ftuInteger: v->SetAsInteger(f->GetAsInteger(0)); break;
        case ftuFloat: v->SetAsFloat(f->GetAsFloat(0)); break;
        case ftuBoolean: case ftuChar: v->SetAsChar(f->GetAsChar(0)); break;
        case ftuWideString: case ftuCLOB: v->SetAsWString(f->GetAsWideString(0)); break;
        case ftuInt64: v->SetAsInt64(f->GetAsInt64(0)); break;
        case ftuBLOB:
        case ftuBFile: {
            v->RecreateStream();
            if (QIODevice *s = v->AsStream())
                f->GetToStream(0, *s);
            break;
        }
        case ftuDate: case ftuTime: case ftuDateTime: v->SetAsDatetime(f->GetAsDateTime(0)); break;
        default: break;
        }
    }
}

// ---- actions ----

void TbvxOraAction::Execute()
{
    for (int attempt = 0;; ++attempt) {
        try {
            const int serviceBreaks = FConnection->Service()->BreakCount();
            const auto work = [this, serviceBreaks] {
                try {
                    DoAction();
                } catch (const EOciError &e) {
                    // Cancelled with no break of this program: another session cancelled it.
                    if (e.IsCanceled() && FBreakCount == 0 && FConnection->Service()->BreakCount() == serviceBreaks)
                        throw EOciError(TOciErrorKind::General, e.OraCode(), e.SqlState(),
                                        QStringLiteral("the statement was cancelled by another session"),
                                        e.Detail());
                    throw;
                }
            };
            if (OnCallingThread()) {
                // The statement runs here; only a wait for the server past the layer's short
                // window goes to a worker, with the wait window and the break as before.
                TOciService *service = FConnection->Service();
                auto saved = std::move(service->OnLongWait);
                service->OnLongWait = [this](const std::function<void()> &wait) {
                    PrgsMngr().RunInThread(wait, [this] { DoBreak(); }, [this] { DoForceBreak(); }, kDelayBeforeShow);
                };
                struct TRestore
                {
                    TOciService *Service;
                    std::function<void(const std::function<void()> &)> &Saved;
                    ~TRestore() { Service->OnLongWait = std::move(Saved); }
                } restore{service, saved};
                try {
                    work();
                } catch (const EOciError &e) {
                    // As the worker's end turns a cancelled call into the quiet cancel.
                    if (e.IsCanceled())
                        RaiseProgressCanceled();
                    throw;
                }
            } else {
                PrgsMngr().RunInThread(work, [this] { DoBreak(); }, [this] { DoForceBreak(); }, kDelayBeforeShow);
            }
            // A call that finished before a break took effect has finished.
            if (FBreakStoppedWork)
                RaiseProgressCanceled();
            return;
        } catch (EProgressCanceled &e) {
            FConnection->NotifyDbgMsg(e.Message());
            throw;
        } catch (EOciError &e) {
            FConnection->HandleError(e);
            // The server may quote a value it refused ("invalid input syntax: ..."): a secret one
            // never reaches a log or a message box.
            if (const TbuBindVariables *bv = BindVariables())
                e.SetMessage(MaskSecretValues(e.Message(), bv));
            FConnection->NotifyDbgMsg(e.Message());
            if (FBreakCount > 0)
                RaiseProgressCanceled();
            // The server's counterpart of discarded package state: a cached plan whose result
            // type changed under it.
            if (attempt == 0 && e.SqlState() == "0A000" && e.Text().contains(QLatin1String("cached plan"))) {
                FConnection->NotifyDbgMsg(QStringLiteral("reexecute..."));
                continue;
            }
            throw;
        } catch (Exception &e) {
            FConnection->NotifyDbgMsg(e.Message());
            if (FBreakCount > 0)
                RaiseProgressCanceled();
            throw;
        }
    }
}

void TbvxOraAction::DoBreak()
{
    ++FBreakCount;
    if (FConnection->ServerCommandRunning()) {
        FConnection->NotifyDbgMsg(QStringLiteral("..breaking with bvx_shell.stop_command.."));
        FBreakStoppedWork = true;
        try {
            FConnection->StopServerCommand();
        } catch (const std::exception &e) {
            FConnection->NotifyDbgMsg(QStringLiteral("stop_command: ") + QString::fromUtf8(e.what()));
        }
    }
    FConnection->NotifyDbgMsg(QStringLiteral("..breaking with OCIBreak.."));
    FConnection->Service()->Break();
}

void TbvxOraAction::DoForceBreak()
{
    ++FBreakCount;
    FConnection->NotifyDbgMsg(QStringLiteral("..kill session and connection.."));
    // Runs on the progress manager's thread, which the end of the call waits for: the
    // connection outlives it. The layer ends the session from a side connection, then shuts
    // the socket down.
    FConnection->NotifyDbgMsg(QStringLiteral("KillSessionOnDBSide..."));
    try {
        FConnection->Service()->ForceBreak();
        FConnection->NotifyDbgMsg(QStringLiteral("KillSessionOnDBSide: Done"));
    } catch (const std::exception &e) {
        FConnection->NotifyDbgMsg(QStringLiteral("KillSessionOnDBSide: ") + QString::fromUtf8(e.what()));
    }
}

void TbvxOraFetch::DoAction()
{
    FRows = FStatement->Fetch();
}

TbvxOraFunction::TbvxOraFunction(TbvxOraConnection *AConnection, const QString &AQuery,
                                 TbuBindVariables *ABindVariables)
    : TbvxOraAction(AConnection), FQuery(AQuery), FBindVariables(ABindVariables)
{
}

TbvxOraFunction::~TbvxOraFunction() = default;

std::unique_ptr<TbvxOraRecords> TbvxOraFunction::TakeResult()
{
    return std::move(FResult);
}

void TbvxOraFunction::DoAction()
{
    PrgsMngr().SetStatusText(QStringLiteral("Выполняется запрос"));
    auto cursor = std::make_unique<TbvxOraRecords>(FConnection);
    cursor->Prepare(FQuery);
    PrgsMngr().Check(true);
    cursor->BindParams(FBindVariables);
    cursor->Describe();
    cursor->Execute();
    FResult = std::move(cursor);
}

void TbvxOraProcedure::DoAction()
{
    PrgsMngr().SetStatusText(QStringLiteral("Выполняется запрос"));
    PrgsMngr().Check(true);
    TOciParams p;
    // In-values go straight into the parameters; only out values keep a field.
    std::unique_ptr<TbvxOraFieldList> params = FConnection->BindValuesToParams(FBindVariables, p);
    PrgsMngr().Check(true);
    FResult = FConnection->Service()->Execute(FQuery, &p, FAutoCommit);
    if (params) {
        params->FromParams(p);
        FConnection->ProcessOutParams(FBindVariables, params.get());
    }
    if (FBindVariables)
        TakeIntegerOuts(FBindVariables, p);
}

void TbvxOraBLOBRead::DoAction()
{
    PrgsMngr().SetStatusText(QStringLiteral("Выполняется запрос"));
    PrgsMngr().Check(true);
    std::unique_ptr<TbvxOraFieldList> params = FConnection->CreateParamsByBindValues(FBindVariables);
    TOciParams p;
    if (params)
        params->ToParams(p);
    PrgsMngr().Check(true);
    auto c = FConnection->Service()->Select(FQuery, &p, 1);
    if (c->FieldCount() < 1)
        throw EbvxOraError(QStringLiteral("[BVX] BlobToStream: unsupported data type"));
    TbvxOraField f(FConnection, c.get());
    f.DefineBySelectItem(c->Column(0), 0);
    if (f.DataType() == otBoolean || f.DataType() == otUnknown)
        throw EbvxOraError(QStringLiteral("[BVX] BlobToStream: unsupported data type"));
    PrgsMngr().Check(true);
    FResult = c->RowCount() >= 1 ? f.GetToStream(0, *FStream) : 0;
}

void TbvxOraBLOBWrite::DoAction()
{
    PrgsMngr().SetStatusText(QStringLiteral("Выполняется запрос"));
    PrgsMngr().Check(true);
    std::unique_ptr<TbvxOraFieldList> params = FConnection->CreateParamsByBindValues(FBindVariables);
    TOciParams p;
    if (params)
        params->ToParams(p);
    // Only the column's type is wanted: no row is read.
    auto c = FConnection->Service()->Select(
        QStringLiteral("select * from (") + FDescribeQuery + QStringLiteral(") bvx_describe where false"), &p, 1);
    if (c->FieldCount() < 1)
        throw EbvxOraError(QStringLiteral("[BVX] Stream To Blob: unsupported data type"));
    const TOciColumn col = c->Column(0);
    c.reset();
    TbvxOraField lob(FConnection);
    // bytea is the BLOB; unbounded text the CLOB (bounded varchar is VARCHAR2).
    if (col.Type == TOciType::Bytes)
        lob.SetDataType(otBLOB);
    else if (col.TypeOid == 25)
        lob.SetDataType(otNCLOB);
    else
        throw EbvxOraError(QStringLiteral("[BVX] Stream To Blob: unsupported data type"));
    PrgsMngr().Check(true);
    lob.Bind(odIn, QStringLiteral("2"), 1);
    lob.SetFromStream(0, *FStream, FSize);
    p.Add(QStringLiteral("2"), lob.Value(0));
    PrgsMngr().Check(true);
    FRowsUpdated = FConnection->Service()->Execute(FUpdateQuery, &p, FAutoCommit);
}

void TbvxOraOSCommand::DoAction()
{
    FResult = 0;
    PrgsMngr().SetStatusText(QStringLiteral("Выполняется команда на сервере"));
    PrgsMngr().Check(true);
    // The command travels as a bind value, never inside the SQL text.
    const QString block = QStringLiteral("begin :result := bvx_shell.run_command(:command, :gz); end;");
    FConnection->NotifyDbgMsg(block + QStringLiteral(" -- ") + FCommand);
    TOciParams p;
    p.Add(QStringLiteral("result"), TOciValue::Null(TOciValueType::Bytes), TOciDirection::Out);
    p.Add(QStringLiteral("command"), TOciValue::FromText(FCommand));
    p.Add(QStringLiteral("gz"), TOciValue::FromInt32(FUseGZ ? 1 : 0));
    PrgsMngr().Check(true);
    FExecuting = true;
    try {
        FConnection->Service()->Execute(block, &p);
    } catch (...) {
        FExecuting = false;
        throw;
    }
    FExecuting = false;
    PrgsMngr().SetStatusText(QStringLiteral("Загрузка ответа от сервера"));
    PrgsMngr().Check(true);
    FConnection->NotifyDbgMsg(QStringLiteral("loading bfile result..."));
    const TOciParam *r = p.Find(QStringLiteral("result"));
    const QByteArray data = r && !r->Value.IsNull() ? r->Value.Bytes() : QByteArray();
    if (!FUseGZ) {
        if (FStream)
            FStream->write(data);
        else
            FString = data;
        FResult = data.size();
        FConnection->NotifyDbgMsg(QStringLiteral("size: %1").arg(FResult));
        return;
    }
    FConnection->NotifyDbgMsg(QStringLiteral("size: %1").arg(data.size()));
    FConnection->NotifyDbgMsg(QStringLiteral("decompressing..."));
    PrgsMngr().SetStatusText(QStringLiteral("Обработка ответа от сервера"));
    PrgsMngr().Check(true);
    FDecompressing = true;
    QByteArray out;
    try {
        out = GzipDecompress(data);
    } catch (...) {
        FDecompressing = false;
        throw;
    }
    FDecompressing = false;
    if (FStream)
        FStream->write(out);
    else
        FString = out;
    FResult = out.size();
    FConnection->NotifyDbgMsg(QStringLiteral("size: %1").arg(FResult));
}

void TbvxOraOSCommand::DoBreak()
{
    if (FExecuting) {
        ++FBreakCount;
        FConnection->NotifyDbgMsg(QStringLiteral("..breaking with bvx_shell.stop_command.."));
        FExecuting = false;
        FBreakStoppedWork = true;
        try {
            FConnection->StopServerCommand();
        } catch (const std::exception &e) {
            FConnection->NotifyDbgMsg(QStringLiteral("stop_command: ") + QString::fromUtf8(e.what()));
        }
        // The own statement is cancelled too, whoever may signal it.
        FConnection->Service()->Break();
    } else if (FDecompressing) {
        ++FBreakCount;
        FConnection->NotifyDbgMsg(QStringLiteral("..can't break decompressing.."));
    } else {
        TbvxOraAction::DoBreak();
    }
}

void TbvxOraConnection::StopServerCommand()
{
    const TOciConnectParams params = Service()->Params();
    const int sid = SID();
    const QString block = QStringLiteral("begin bvx_shell.stop_command(:sid); end;");
    NotifyDbgMsg(block);
    // Asked from the progress manager's thread (oci/oci_side_thread.h).
    OciRunOnThreadOfItsOwn([&] {
        TOciService side;
        side.Connect(params);
        TOciParams p;
        p.Add(QStringLiteral("sid"), TOciValue::FromInt32(sid));
        side.Execute(block, &p, true);
    });
}
