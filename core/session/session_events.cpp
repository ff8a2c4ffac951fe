#include "session/session.h"

// Session events, logs, error messages, idle procedures and field hooks.

#include "addresses/address.h"
#include "base/color_text.h"
#include "base/dbg.h"
#include "base/ip_text.h"
#include "base/message_sink.h"
#include "base/progress_manager.h"
#include "base/wait_cursor.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ground/codepage.h"
#include "session/account_checks.h"
#include "session/app_info.h"
#include "session/global_params.h"
#include "session/multilanguage.h"
#include "session/session_windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool IsQueryEvent(TEventType Type)
{
    return Type == evQuery || Type == evInternalQuery;
}

QString Seconds(quint32 Ms)
{
    return QString::asprintf("%.2f", double(Ms) / 1000.0);
}

// The lines of a text file in the ANSI code page; none when it does not exist.
QStringList ReadAnsiLines(const QString &FileName)
{
    QFile f(FileName);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Cannot read %1: %2").arg(FileName, f.errorString()));
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = FromAnsi(f.readAll()).split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void WriteAnsiLines(const QString &FileName, const QStringList &Lines)
{
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EbvxException(QStringLiteral("Cannot write %1: %2").arg(FileName, f.errorString()));
    QString text;
    for (const QString &line : Lines)
        text += line + QStringLiteral("\r\n");
    const QByteArray bytes = ToAnsi(text);
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EbvxException(QStringLiteral("Cannot write %1: %2").arg(FileName, f.errorString()));
}

// Inserts into a list kept sorted without regard to case; a text already there is not added.
void AddSorted(QStringList &List, const QString &Text)
{
    auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto it = std::lower_bound(List.begin(), List.end(), Text, less);
    if (it != List.end() && it->compare(Text, Qt::CaseInsensitive) == 0)
        return;
    List.insert(it, Text);
}

bool ContainsSorted(const QStringList &List, const QString &Text)
{
    auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto it = std::lower_bound(List.begin(), List.end(), Text, less);
    return it != List.end() && it->compare(Text, Qt::CaseInsensitive) == 0;
}

// Cell texts by the field's sub-type; calculated fields keep their own.
void GetCellDisplayText(TbuField *AField, TbuRecord ARecord, QString &Result, bool &Handled)
{
    if (!AField || AField->FieldKind() == fkCalc)
        return;
    const QString &subType = AField->SubType();
    if (subType.compare(QLatin1String("address"), Qt::CaseInsensitive) == 0) {
        Result = TbvxAddress::Format(AField->GetAsString(ARecord));
        Handled = true;
    } else if (subType.compare(QLatin1String("ip"), Qt::CaseInsensitive) == 0) {
        Result = IPToStr(uint32_t(AField->GetAsInt64(ARecord)));
        Handled = true;
    } else if (subType.compare(QLatin1String("color"), Qt::CaseInsensitive) == 0) {
        Result = ColorToRGBHex(uint32_t(AField->GetAsInt64(ARecord)));
        Handled = true;
    }
}

// Markers that identify the session's own idle procedures.
const char kKeepAliveProc = 0;
const char kCheckConnectionPeriodicProc = 0;

} // namespace

// ---- logs ----

bool TBrovixConnection::IsSQLLogEnabled() const
{
    return FSQLLog > 0 && DbgWindowExists();
}

void TBrovixConnection::SQLLog(const QString &Msg)
{
    DbgOut(Msg);
}

void TBrovixConnection::ErrorLog(const QString &Msg)
{
    DbgOut(Msg);
}

QString TBrovixConnection::MaskSecrets(const QString &Text) const
{
    QString result = Text;
    for (const TOperationInFlight &op : FInFlight)
        result = MaskSecretValues(result, op.BindVariables);
    return result;
}

// ---- connection events ----

void TBrovixConnection::EventMsg(const QString &Msg)
{
    TEventInfo info;
    info.EventType = evConnect;
    info.Mode = emMessage;
    info.Query = Msg;
    DoEvent(FDB.get(), info);
}

QString TBrovixConnection::GetEventMsg(TbuDBConnection *Sender, const TEventInfo &EventInfo, bool ForSplash) const
{
    static const QString kConnected = QStringLiteral("Соединение установлено");
    static const QString kNotConnected = QStringLiteral("Нет соединения");
    switch (EventInfo.Mode) {
    case emBefore:
        switch (EventInfo.EventType) {
        case evConnect:
            return QStringLiteral("Соединение...");
        case evDisconnect:
            return QStringLiteral("Отсоединение...");
        case evAuthorize:
            return QStringLiteral("Авторизация...");
        case evQuery:
        case evInternalQuery:
        case evCommit:
        case evRollBack:
            return ForSplash ? QString() : QStringLiteral("Выполняется запрос...");
        case evFetch:
            return QString();
        }
        return QString();
    case emAfter:
        if (ForSplash) {
            if (EventInfo.EventType != evConnect && EventInfo.EventType != evDisconnect)
                return QString();
            return Sender && Sender->Connected() ? kConnected : kNotConnected;
        }
        return Connected() ? kConnected : kNotConnected;
    case emMessage:
        return EventInfo.Query;
    case emDbgMsg:
        return QString();
    }
    return QString();
}

void TBrovixConnection::DoGetDbgEnabled(TbuDBConnection *, bool &Result)
{
    Result = IsSQLLogEnabled();
}

void TBrovixConnection::DoEvent(TbuDBConnection *Sender, const TEventInfo &EventInfo)
{
    const bool silent = EventInfo.Options.testFlag(qoDoNotNotify);
    if (EventInfo.Mode == emAfter) {
        FLastDBOperTick = CurrentTick();
        if (!FInFlight.empty())
            FInFlight.pop_back();
    } else if (EventInfo.Mode == emBefore) {
        const bool insideSilent = !FInFlight.empty() && FInFlight.back().Silent;
        FInFlight.push_back({EventInfo.BindVariables, silent || insideSilent});
    } else if (EventInfo.Mode == emDbgMsg && !FInFlight.empty() && FInFlight.back().Silent) {
        // What a statement without notifications says on its way stays unsaid, too.
        return;
    }

    if (silent || EventInfo.EventType == evFetch)
        return;

    if (EventInfo.Mode == emBefore && IsQueryEvent(EventInfo.EventType) && Sender && !Sender->Connected()) {
        CheckConnected();
        if (!Sender->Connected()) {
            FInFlight.pop_back();
            Abort();
        }
    }

    if (EventInfo.Mode == emBefore)
        BeginWaitCursor();
    else if (EventInfo.Mode == emAfter)
        EndWaitCursor();

    if (IsSQLLogEnabled()) {
        try {
            LogEvent(Sender, EventInfo);
        } catch (...) {
            // A failing log only loses its lines.
        }
    }

    if (OnEvent) {
        try {
            OnEvent(Sender, EventInfo);
        } catch (...) {
            // An operation refused here never starts, and no after-event will follow.
            if (EventInfo.Mode == emBefore) {
                EndWaitCursor();
                if (!FInFlight.empty())
                    FInFlight.pop_back();
            }
            throw;
        }
    }
}

void TBrovixConnection::LogEvent(TbuDBConnection *Sender, const TEventInfo &EventInfo)
{
    const bool isQuery = IsQueryEvent(EventInfo.EventType);
    QString text;
    switch (EventInfo.Mode) {
    case emBefore:
        switch (EventInfo.EventType) {
        case evConnect:
            text = QStringLiteral("Connecting %1@%2...")
                       .arg(Sender ? Sender->User() : QString(), Sender ? Sender->Database() : QString());
            break;
        case evDisconnect:
            text = QStringLiteral("Disconnecting...");
            break;
        case evAuthorize:
            text = QStringLiteral("Authorization...");
            break;
        case evQuery:
        case evInternalQuery:
            text = EventInfo.Query;
            break;
        case evCommit:
            text = QStringLiteral("Commit");
            break;
        case evRollBack:
            text = QStringLiteral("Rollback");
            break;
        case evFetch:
            break;
        }
        break;
    case emAfter:
        if (isQuery) {
            if (Sender) {
                const QString outs = Sender->FormatOutVarsValues(EventInfo.BindVariables);
                if (!outs.isEmpty())
                    SQLLog(outs);
            }
            QString suffix = QueryOptionsToStr(EventInfo.Options);
            if (!suffix.isEmpty())
                suffix = QStringLiteral(", options: ") + suffix;
            if (!EventInfo.IsAllRows)
                suffix = QLatin1Char('+') + suffix;
            text = QStringLiteral("[time: %1 s, rows: %2%3]").arg(Seconds(EventInfo.Time)).arg(EventInfo.Rows).arg(suffix);
        } else {
            text = QStringLiteral("[time: %1 s]").arg(Seconds(EventInfo.Time));
        }
        break;
    case emMessage:
    case emDbgMsg:
        text = MaskSecrets(EventInfo.Query);
        break;
    }
    if (!text.isEmpty())
        SQLLog(text);

    if (EventInfo.Mode == emBefore && isQuery && Sender && EventInfo.BindVariables
        && EventInfo.BindVariables->Count() > 0) {
        QString sql = EventInfo.Query;
        Sender->ReplaceVarsWithValues(sql, EventInfo.BindVariables, true);
        if (sql.contains(QLatin1Char('\n')))
            SQLLog(QStringLiteral("-- -- --"));
        SQLLog(sql);
    }
}

void TBrovixConnection::DoError(TbuDBConnection *, int ErrorCode, const QString &ErrorMsg)
{
    const QString msg = MaskSecrets(ErrorMsg);
    if (IsSQLLogEnabled())
        SQLLog(QStringLiteral("DBError: [%1] %2").arg(ErrorCode).arg(msg));
    MsgError(nullptr, msg);
}

void TBrovixConnection::DoLogin(TbuDBConnection *Sender, bool &Abort)
{
    if (!OnLogin || !Sender)
        return;
    QString database = Sender->Database();
    QString user = Sender->User();
    QString password = Sender->Password();
    bool abort = Abort;
    OnLogin(this, database, user, password, abort);
    Abort = abort;
    if (abort)
        return;
    Sender->SetDatabase(database);
    Sender->SetUser(user);
    Sender->SetPassword(password);
}

void TBrovixConnection::AttachConnectionHandlers(TbuDBConnection *ADB)
{
    if (!ADB)
        return;
    ADB->OnGetDbgEnabled = [this](TbuDBConnection *Sender, bool &Result) { DoGetDbgEnabled(Sender, Result); };
    ADB->OnEvent = [this](TbuDBConnection *Sender, const TEventInfo &Info) { DoEvent(Sender, Info); };
    ADB->OnError = [this](TbuDBConnection *Sender, int Code, const QString &Msg) { DoError(Sender, Code, Msg); };
    ADB->OnPasswordExpired = [](TbuDBConnection *Sender, const QString &Msg) {
        TbvxAccountHelper::PasswordExpired(Sender, Msg);
    };
    ADB->OnPasswordWillExpire = [](TbuDBConnection *Sender, const QString &Msg) {
        TbvxAccountHelper::PasswordWillExpire(Sender, Msg);
    };
}

void TBrovixConnection::AttachLoginIdleHandlers(TbuDBConnection *ADB)
{
    if (!ADB)
        return;
    ADB->OnLogin = [this](TbuDBConnection *Sender, bool &Abort) { DoLogin(Sender, Abort); };
    ADB->OnTimerIdle = [this](TbuDBConnection *Sender) { DoTimerIdle(Sender); };
}

void TBrovixConnection::DetachConnectionHandlers(TbuDBConnection *ADB)
{
    if (!ADB)
        return;
    ADB->OnGetDbgEnabled = nullptr;
    ADB->OnEvent = nullptr;
    ADB->OnError = nullptr;
    ADB->OnPasswordExpired = nullptr;
    ADB->OnPasswordWillExpire = nullptr;
    ADB->OnLogin = nullptr;
    ADB->OnTimerIdle = nullptr;
    ADB->OnIdle = nullptr;
}

// ---- constraint messages ----

QString TBrovixConnection::CheckOracleConstraintMsg(const QString &Str)
{
    try {
        static const QRegularExpression re(QStringLiteral(R"(.*?ORA-\d*?:.*?constraint\s\(BROVIX\.(\w*?)\))"));
        const QRegularExpressionMatch m = re.match(Str);
        if (!m.hasMatch())
            return QString();
        const QString name = m.captured(1);
        if (name.isEmpty() || !FDB || !FDB->Connected())
            return QString();

        std::unique_ptr<TbuDBRecords> r =
            FDB->Select(QStringLiteral("select constraint_type, table_name, r_owner, r_constraint_name "
                                       "from all_constraints where constraint_name = :name"),
                        TbuDBQueryOptions(), QVariantList{name});
        if (!r || r->Eof())
            return QString();
        const QString type = r->GetAsString(0);
        const QString tableName = r->GetAsString(1);

        TbuDataContainer *container = FDatabase->FindContainerByRefName(tableName);
        if (!container && tableName.size() > 4 && tableName.endsWith(QLatin1String("_TBL"), Qt::CaseInsensitive))
            container = FDatabase->FindContainerByRefName(tableName.left(tableName.size() - 4));
        QString tableText = tableName;
        if (container && !container->Caption().isEmpty()
            && container->Caption().compare(tableName, Qt::CaseInsensitive) != 0)
            tableText = QStringLiteral("\"%1\" (%2)").arg(container->Caption(), tableName);

        QStringList columns;
        std::unique_ptr<TbuDBRecords> c =
            FDB->Select(QStringLiteral("select table_name, column_name from all_cons_columns "
                                       "where constraint_name = :name order by position"),
                        TbuDBQueryOptions(), QVariantList{name});
        for (; c && !c->Eof(); c->Next()) {
            const QString column = c->GetAsString(1);
            TbuField *field = container ? container->Fields()->FindFieldRef(column) : nullptr;
            if (field && !field->Caption().isEmpty() && field->Caption().compare(column, Qt::CaseInsensitive) != 0)
                columns.append(QStringLiteral("\"%1\" (%2)").arg(field->Caption(), column));
            else
                columns.append(column);
        }
        const QString columnText = columns.join(QStringLiteral(", "));

        if (type == QLatin1String("C"))
            return QStringLiteral("Нарушение ограничения %1 по полям %2").arg(tableText, columnText);
        if (type == QLatin1String("O"))
            return QStringLiteral("Попытка модификации READ-ONLY представления");
        if (type == QLatin1String("P"))
            return QStringLiteral("Нарушение уникальности первичного ключа %1 по полям %2").arg(tableText, columnText);
        if (type == QLatin1String("R"))
            return QStringLiteral("Таблица %1 содержит дочерние записи (по полям %2)").arg(tableText, columnText);
        if (type == QLatin1String("U"))
            return QStringLiteral("Нарушение уникальности в таблице %1 по полям %2").arg(tableText, columnText);
    } catch (...) {
    }
    return QString();
}

// ---- the application's exception handler ----

void TBrovixConnection::HandleApplicationException(const std::exception &E)
{
    if (dynamic_cast<const EAbort *>(&E))
        return;
    try {
        if (const auto *ex = dynamic_cast<const Exception *>(&E)) {
            const QString constraint = CheckOracleConstraintMsg(ex->Message());
            // The handler gets the exception that is being handled, never a const object.
            if (!constraint.isEmpty())
                const_cast<Exception *>(ex)->SetMessage(QStringLiteral("Ошибка выполнения операции: ") + constraint
                                                        + QStringLiteral("\r\n\r\n") + ex->Message());
        }
    } catch (...) {
    }
    try {
        QString line = InnerExceptionsText(E, true);
        const QString form = SessionWindows().ActiveFormCaption();
        if (!form.isEmpty())
            line += QStringLiteral("\r\n\r\nActiveForm: \"%1\"").arg(form);
        ErrorLog(MaskSecrets(line));
    } catch (...) {
    }
    MsgBox(nullptr, InnerExceptionsText(E, false), SessionWindows().DisplayName(), MB_OK | MB_ICONERROR);
}

// ---- hints of the SQL checks ----

void TBrovixConnection::CollectIgnoredHint(const QString &AHint)
{
    SQLLog(QStringLiteral("HINT: ") + AHint);
    AddSorted(FSQLCheckIgnoredHints, AHint);
}

QString TBrovixConnection::HintsFileName() const
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.absoluteDir().filePath(exe.completeBaseName() + QLatin1Char('.') + ApplicationInfo().FormatVersionS()
                                      + QStringLiteral(".hints.txt"));
}

void TBrovixConnection::WriteHints()
{
    if (FLogHints <= 0 || !FDB || FSQLCheckIgnoredHints.isEmpty())
        return;
    try {
        const QString fileName = HintsFileName();
        QStringList known = ReadAnsiLines(fileName);
        QStringList sortedKnown;
        for (const QString &line : known)
            AddSorted(sortedKnown, line);
        QStringList fresh;
        for (const QString &hint : FSQLCheckIgnoredHints)
            if (!ContainsSorted(sortedKnown, hint))
                fresh.append(hint);
        if (!fresh.isEmpty()) {
            known.append(QString(64, QLatin1Char('=')));
            known.append(QStringLiteral("DataBase: %1, %2, #%3")
                             .arg(FDB->Database(), FDataBaseInfo->DBVer)
                             .arg(FDataBaseInfo->DBFix));
            known.append(fresh);
            WriteAnsiLines(fileName, known);
        }
    } catch (...) {
        // The hints file is a help for the developers; a program never fails over it.
    }
    FSQLCheckIgnoredHints.clear();
}

// ---- idle procedures ----

void TBrovixConnection::RegDBIdleProc(const TDBIdleProc &Proc)
{
    FIdleProcsList.push_back(Proc);
    FIdleProcSerials.push_back(++FNextIdleProcSerial);
}

void TBrovixConnection::UnRegDBIdleProc(const TDBIdleProc &Proc)
{
    for (size_t i = FIdleProcsList.size(); i-- > 0;) {
        if (FIdleProcsList[i].Code == Proc.Code && FIdleProcsList[i].Object == Proc.Object) {
            FIdleProcsList.erase(FIdleProcsList.begin() + qsizetype(i));
            FIdleProcSerials.erase(FIdleProcSerials.begin() + qsizetype(i));
            return;
        }
    }
}

void TBrovixConnection::UnRegAllNotifyEvents()
{
    FIdleProcsList.clear();
    FIdleProcSerials.clear();
}

void TBrovixConnection::DoTimerIdle(TbuDBConnection *Sender)
{
    if (QCoreApplication::closingDown() || FIsOnIdle)
        return;
    struct TIdleGuard
    {
        bool &Flag;
        explicit TIdleGuard(bool &f) : Flag(f) { Flag = true; }
        ~TIdleGuard() { Flag = false; }
    } guard(FIsOnIdle);

    // The cells of the moment the run starts: one registered meanwhile waits for the next run,
    // one removed meanwhile (its object may be gone) is not called.
    const std::vector<quint64> run = FIdleProcSerials;
    for (const quint64 serial : run) {
        const auto at = std::find(FIdleProcSerials.begin(), FIdleProcSerials.end(), serial);
        if (at == FIdleProcSerials.end())
            continue;
        const TDBIdleProc proc = FIdleProcsList[size_t(at - FIdleProcSerials.begin())];
        if (!proc.Proc)
            continue;
        const QString from = proc.ClassName.isEmpty() ? QStringLiteral("unknown") : proc.ClassName;
        try {
            proc.Proc(Sender);
        } catch (const std::exception &e) {
            const auto *ex = dynamic_cast<const Exception *>(&e);
            ErrorLog(QStringLiteral("Error on DBIdle proc from %1: %2")
                         .arg(from, ex ? ex->Message() : QString::fromUtf8(e.what())));
            HandleApplicationException(e);
        } catch (...) {
            ErrorLog(QStringLiteral("Error on DBIdle proc from %1: %2").arg(from, QStringLiteral("unknown error")));
        }
    }
    if (FProcessMessagesOnIdle)
        QCoreApplication::processEvents();
}

// ---- field hooks ----

namespace {

QString ContainerPart(TbuDataContainer *AContainer, TbuField *AField)
{
    TbuDataContainer *c = AContainer ? AContainer : AField->Container();
    if (!c)
        return QString();
    return c->RefName().isEmpty() ? c->Name() : c->RefName();
}

QString FieldPart(TbuField *AField)
{
    return AField->RefName().isEmpty() ? AField->Name() : AField->RefName();
}

} // namespace

void TBrovix3Connection::DoCheckFieldIsHidden(TbuDataContainer *AContainer, TbuField *AField, bool &Result)
{
    try {
        Result = TbvxGlobalParams::GetBoolean(
            QStringLiteral("hid.") + ContainerPart(AContainer, AField) + QLatin1Char('.') + FieldPart(AField), Result);
    } catch (...) {
        FDatabase->OnCheckFieldIsHidden = nullptr;
        throw;
    }
}

void TBrovix3Connection::DoCheckFieldIsRequired(TbuDataContainer *AContainer, TbuField *AField, bool &Result)
{
    try {
        TbuDataContainer *c = AContainer ? AContainer : AField->Container();
        QString containerPart;
        if (c)
            containerPart = c->RefName().isEmpty() ? c->RootContainer()->Name() : c->RefName();
        const QString fieldPart = AField->RefName().isEmpty() ? AField->RootField()->Name() : AField->RefName();
        Result = TbvxGlobalParams::GetBoolean(QStringLiteral("req.") + containerPart + QLatin1Char('.') + fieldPart,
                                              Result);
    } catch (...) {
        FDatabase->OnCheckFieldIsRequired = nullptr;
        throw;
    }
}

void TBrovix3Connection::DoGetFieldDefaultValue(TbuDataContainer *AContainer, TbuField *AField, QVariant &Result)
{
    try {
        Result = TbvxGlobalParams::GetVariant(
            QStringLiteral("def.") + ContainerPart(AContainer, AField) + QLatin1Char('.') + FieldPart(AField), Result);
    } catch (...) {
        FDatabase->OnGetFieldDefaultValue = nullptr;
        throw;
    }
}

void TBrovix3Connection::DoGetFieldCaption(TbuDataContainer *AContainer, TbuField *AField, QString &Result)
{
    try {
        Result = TbvxGlobalParams::GetString(
            QStringLiteral("cap.") + ContainerPart(AContainer, AField) + QLatin1Char('.') + AField->Name(), Result);
    } catch (...) {
        FDatabase->OnGetFieldCaption = nullptr;
        throw;
    }
}

void TBrovix3Connection::DoGetFieldHint(TbuDataContainer *AContainer, TbuField *AField, QString &Result)
{
    try {
        Result = TbvxGlobalParams::GetString(
            QStringLiteral("hnt.") + ContainerPart(AContainer, AField) + QLatin1Char('.') + AField->Name(), Result);
    } catch (...) {
        FDatabase->OnGetFieldHint = nullptr;
        throw;
    }
}

void TBrovix3Connection::SetFieldHooks()
{
    // The hook removes itself when it fails; its closure touches nothing after that.
    FDatabase->OnCheckFieldIsHidden = [this](TbuDataContainer *C, TbuField *F, bool &R) {
        DoCheckFieldIsHidden(C, F, R);
    };
    FDatabase->OnCheckFieldIsRequired = [this](TbuDataContainer *C, TbuField *F, bool &R) {
        DoCheckFieldIsRequired(C, F, R);
    };
    FDatabase->OnGetFieldDefaultValue = [this](TbuDataContainer *C, TbuField *F, QVariant &R) {
        DoGetFieldDefaultValue(C, F, R);
    };
    FDatabase->OnGetFieldCaption = [this](TbuDataContainer *C, TbuField *F, QString &R) { DoGetFieldCaption(C, F, R); };
    FDatabase->OnGetFieldHint = [this](TbuDataContainer *C, TbuField *F, QString &R) { DoGetFieldHint(C, F, R); };
}

void TBrovix3Connection::RemoveFieldHooks()
{
    if (!FDatabase)
        return;
    FDatabase->OnCheckFieldIsHidden = nullptr;
    FDatabase->OnCheckFieldIsRequired = nullptr;
    FDatabase->OnGetFieldDefaultValue = nullptr;
    FDatabase->OnGetFieldCaption = nullptr;
    FDatabase->OnGetFieldHint = nullptr;
}

// ---- construction helpers ----

void TBrovixConnection::InstallEventHooks()
{
    FDatabase->OnLocalizeDisplayText = [](QString &Result) { Result = TbvxMUD::LocalizeDef(Result); };
    FDatabase->OnGetDisplayText = GetCellDisplayText;
    if (FLogHints > 0)
        FDatabase->OnCheckIgnoredHint = [this](TbuDataContainer *, QString &AHint) { CollectIgnoredHint(AHint); };
    RegDBIdleProc({this, &kKeepAliveProc, QStringLiteral("TBrovixConnection"),
                   [this](TbuDBConnection *Sender) { DoKeepAlive(Sender); }});
}

void TBrovix3Connection::RegisterPeriodicCheck()
{
    RegDBIdleProc({this, &kCheckConnectionPeriodicProc, QStringLiteral("TBrovix3Connection"),
                   [this](TbuDBConnection *Sender) { DoCheckConnectionPeriodic(Sender); }});
}

void TBrovix3Connection::UnregisterPeriodicCheck()
{
    TDBIdleProc proc;
    proc.Object = this;
    proc.Code = &kCheckConnectionPeriodicProc;
    UnRegDBIdleProc(proc);
}
