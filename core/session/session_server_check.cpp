/*
 * Decides at login whether the user may work in the program, repeats the server's check about once
 * an hour, and marks containers whose database objects do not exist. Connect runs the base connect
 * and then CheckObjectsExists, with the field hooks off meanwhile. CheckConnect collects the
 * session, application, database and user data in a local record and stores it in the session only
 * after the last refusal point. ServerCheck serves both the login and the periodic check, which
 * runs as an idle procedure and must be registered and unregistered by its owner. Code that runs
 * blocks here looks first for pending work, so that it commits only its own.
 */
#include "session/session_server_check.h"

#include "base/bind_variables.h"
#include "base/db_metainfo.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "base/person_names.h"
#include "base/phisical_fields.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "ground/db_error.h"
#include "session/account_checks.h"
#include "session/app_info.h"
#include "session/features.h"
#include "session/session_p.h"
#include "session/session_windows.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

namespace {

// The container through which the existence check reads its answers back; a container database
// without it skips the check.
const QString kCheckObjectsContainer = QStringLiteral("__check_objects_exists");
const QString kExpiredText = QStringLiteral("Срок действия пароля истёк, необходимо указать новый пароль");
const QString kCallAdmin = QStringLiteral("Обратитесь к администратору");
constexpr quint32 kCheckPeriod = 3600000; // one hour
// Rows per insert statement of the object-existence check (two binds a row).
constexpr int kCheckRowsPerInsert = 500;

QString errorText(const std::exception &e)
{
    if (auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromLocal8Bit(e.what());
}

QDateTime recordDate(const TbuDBRecords &r, int column)
{
    // A null column gives an invalid date and time, not the zero date of the database type.
    return r.IsNull(column) ? QDateTime() : DateTimeToQDateTime(r.GetAsDateTime(column));
}

// "Brovix v3.0.0 /19.12.2026/": the version is the word after the "v" that a digit follows (the
// product's own name holds a "v" too), the date the text between the next two "/".
void parseDBVersion(const QString &v, QString &version, QDateTime &date)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i + 1 < v.size(); ++i) {
        // In "Brovix v3.0.0 /19.12.2026/" the "v" at 3 is followed by a letter and passed over;
        // the one at 7 is followed by a digit and taken.
        if (v.at(i) == u'v' && v.at(i + 1).isDigit()) {
            at = i;
            break;
        }
    }
    if (at < 0)
        throw EConvertError(QStringLiteral("no version in \"%1\"").arg(v));
    const qsizetype space = v.indexOf(u' ', at);
    // With the "v" at 7 and the next space at 13 this takes five characters from 8, "3.0.0".
    // Without a space the whole rest is the version and there is no date.
    version = space < 0 ? v.mid(at + 1) : v.mid(at + 1, space - at - 1);
    if (space < 0)
        return;
    const qsizetype open = v.indexOf(u'/', space);
    const qsizetype close = open < 0 ? -1 : v.indexOf(u'/', open + 1);
    if (close < 0)
        return;
    const QDate d = QDate::fromString(v.mid(open + 1, close - open - 1).trimmed(), QStringLiteral("dd.MM.yyyy"));
    // A date that does not parse leaves the caller's value untouched, and the version found above
    // still counts.
    if (d.isValid())
        date = QDateTime(d, QTime(0, 0));
}

// A transaction of the program is open: begun explicitly, or holding writes or row locks.
bool hasPendingWork(TbuDBConnection *ADB)
{
    return ADB->InTransaction() || ADB->InWriteTransaction();
}

QString authorizationError(const QString &middle)
{
    return QStringLiteral("Ошибка авторизации.\r\n") + middle + QStringLiteral(".\r\n") + kCallAdmin
           + QStringLiteral(".");
}

// Marks the session's periodic check among the idle procedures.
const char kCheckConnectionPeriodicProc = 0;

} // namespace

// The field hooks come back on both ways out, after a failure too, before the exception goes on to
// the caller. A refused login returns normally with crFailed and only skips the objects' check.
void TSessionServerCheck::Connect()
{
    d.Hooks.RemoveFieldHooks();
    try {
        // The qualified name runs the base class's own connect, without virtual dispatch.
        q.TBrovixConnection::Connect();
        if (d.FConnectResult != crFailed)
            CheckObjectsExists();
    } catch (...) {
        d.Hooks.SetFieldHooks();
        throw;
    }
    d.Hooks.SetFieldHooks();
}

// The hooks stay off after this; the next Connect sets them again.
void TSessionServerCheck::Disconnect()
{
    d.Hooks.RemoveFieldHooks();
    q.TBrovixConnection::Disconnect();
}

// The server answers with a code, the BEL character and a message. "-1\aText" gives Code -1 and
// Msg "Text"; an answer without BEL is a message with code 0. A negative code is a refusal to both
// callers, and any other code with a message is at most a warning.
void TSessionServerCheck::ServerCheck(TbuDBConnection *ADB, int &Code, QString &Msg)
{
    // The check registers the session and records the program's revision. With no work of the
    // program pending it commits them: they last, and no transaction stays open behind it (an
    // open one would hold the next hourly check back).
    const bool ownTransaction = !hasPendingWork(ADB);
    QString answer;
    try {
        TbuBindVariables binds;
        binds.Add(ftuWideString, QStringLiteral("result"), btOut);
        binds.Add(QStringLiteral("app_name"), d.FApplicationName);
        binds.Add(QStringLiteral("app_rev"), QVariant(qint32(ApplicationInfo().AppRevision())));
        ADB->Execute(QStringLiteral("begin :result := bvx_session.check_connection(:app_name, :app_rev); end;"),
                     TbuDBQueryOptions(), &binds);
        answer = binds.Values(QStringLiteral("result"))->AsWString();
    } catch (const EDBError &e) {
        // A login outside the staff may not call the check at all: that is its refusal, never a
        // pass (ORA-01031, insufficient privileges).
        if (e.OraCode() == 1031)
            answer = QStringLiteral("-1\aВход под учётной записью \"%1\" в программы запрещён: это не учётная "
                                    "запись сотрудника")
                         .arg(ConnectionLogin(ADB));
        else
            answer.clear();
    } catch (const std::exception &) {
        answer.clear();
    }
    // Relies on the state noted before the call: the block itself counts as a write, so asking now
    // would find its own work pending.
    if (ownTransaction) {
        try {
            ADB->Commit();
        } catch (const std::exception &e) {
            // A failed commit is only logged; the server's answer still decides.
            d.Log.ErrorLog(errorText(e));
        }
    }
    const qsizetype bel = answer.indexOf(QChar(7));
    if (bel < 0) {
        Code = 0;
        Msg = answer;
        return;
    }
    Code = answer.left(bel).trimmed().toInt();
    Msg = answer.mid(bel + 1);
}

// Refuses by setting AConnResult to crFailed after a message, or by throwing when the application
// or the user is not registered or has no right. The order matters: the application's id is needed
// for the user's rights, and the user's id for the groups.
void TSessionServerCheck::CheckConnect(TbuDBConnection *ADB, TConnectResult &AConnResult)
{
    d.Events.EventMsg(QStringLiteral("Инфо о пользователе..."));

    // The server's superusers and the system logins never work in the programs, whatever the
    // server's own check answers (or fails to answer).
    const QString login = ConnectionLogin(ADB);
    // An empty login is refused as well, since there is no account to judge.
    if (login.isEmpty() || !TbvxAccountChecker::Allow(login, TbvxAccountChecker::acChangePassword, ADB)) {
        MsgError(nullptr, QStringLiteral("Вход под учётной записью \"%1\" в программы запрещён: это системная "
                                         "учётная запись")
                              .arg(login));
        AConnResult = crFailed;
        return;
    }

    const bool ownTransaction = !hasPendingWork(ADB);
    int code = 0;
    QString msg;
    ServerCheck(ADB, code, msg);
    // A negative code ends the login; any other code with a text only warns, and the login goes
    // on.
    if (!msg.isEmpty()) {
        if (code < 0) {
            MsgError(nullptr, msg);
            AConnResult = crFailed;
            return;
        }
        MsgWarning(nullptr, msg);
    }

    // A successful change is not taken on trust: the server is asked again, and the loop ends once
    // it no longer answers "1". Giving up the change fails the login.
    for (;;) {
        QString expired;
        try {
            TbuBindVariables binds;
            binds.Add(ftuWideString, QStringLiteral("result"), btOut);
            ADB->Execute(QStringLiteral("begin :result := sys_context('bvx_session','password_expired'); end;"),
                         TbuDBQueryOptions(), &binds);
            expired = binds.Values(QStringLiteral("result"))->AsWString();
        } catch (const std::exception &) {
            expired.clear();
        }
        if (expired != QLatin1String("1"))
            break;
        MsgInfo(nullptr, kExpiredText);
        if (!TbvxAccountHelper::QueryChangePassword(ADB)) {
            MsgError(nullptr, kExpiredText);
            AConnResult = crFailed;
            return;
        }
    }
    // The question ran as a block, which the connection counts as a write.
    if (ownTransaction)
        ADB->Commit();

    // Gathers the results apart from the session's state, so that an exception or a refusal
    // further down leaves the previous values in place.
    TCheckConnectInfo info;
    info.DB = ADB;
    info.ConnResult = AConnResult;

    // Session.
    try {
        auto r = ADB->Select(QStringLiteral("select us.audsid, us.sid, us.session_id, us.pid, "
                                            "sys_context('USERENV', 'CURRENT_SCHEMA') schema_name "
                                            "from user_sessions us "
                                            "where us.audsid = sys_context('USERENV', 'SESSIONID')::bigint "
                                            "and us.sid = sys_context('USERENV', 'SID')::integer"),
                             TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
        // Thrown to reach the handler below, so a missing row and a failed query take the same
        // fallback.
        if (!r || r->Eof())
            throw EbvxException(QStringLiteral("the session is not registered"));
        info.SessionInfo.AUDSID = r->GetAsInteger(0);
        info.SessionInfo.SID = qint32(r->GetAsInteger(1));
        info.SessionInfo.SessionID = r->GetAsInteger(2);
        info.SessionInfo.PID = qint32(r->GetAsInteger(3));
        info.SessionInfo.CurrentSchema = r->GetAsWString(4);
    } catch (const std::exception &e) {
        d.Log.ErrorLog(QStringLiteral("Error GetSessionInfo: \"%1\"").arg(errorText(e)));
        // Reset first, as the failure may have come after some fields were filled. The connection
        // supplies three of them; SessionID and PID keep their defaults.
        info.SessionInfo = TSessionInfo();
        info.SessionInfo.AUDSID = ADB->SessionAUDSID();
        info.SessionInfo.SID = ADB->SessionSID();
        info.SessionInfo.CurrentSchema = ADB->SessionSchema();
    }

    // Application.
    {
        TbuBindVariables binds;
        binds.Add(QStringLiteral("a_name"), d.FApplicationName);
        auto r = ADB->Select(QStringLiteral("select a.application_id, a.name, a.last_date, a.last_version "
                                            "from applications a where a.name = :a_name"),
                             TbuDBQueryOptions(), &binds);
        // Unlike the session's data, this has no fallback: the exception leaves CheckConnect.
        if (!r || r->Eof())
            throw EbvxException(QStringLiteral("Приложение не зарегистрировано в БД\r\n") + kCallAdmin);
        TDataBaseInfo &dbi = *info.DataBaseInfo;
        dbi.AppID = qint32(r->GetAsInteger(0));
        dbi.AppName = r->GetAsWString(1);
        dbi.AppDate = recordDate(*r, 2);
        dbi.AppRev = r->IsNull(3) ? 0 : qint32(r->GetAsInteger(3));
    }

    // Database version.
    {
        QString v, f, rev;
        QString selectError;
        // One query reads the three values, and an error is kept as text for the steps below
        // instead of ending the login.
        try {
            auto r = ADB->Select(
                QStringLiteral("select (select value from global_params where param_code = 'brovix_db_version') v, "
                               "(select value from global_params where param_code = 'brovix_db_fix') f, "
                               "(select value from global_params where param_code = 'brovix_db_rev') r from dual"),
                TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
            if (r && !r->Eof()) {
                v = r->GetAsWString(0);
                f = r->GetAsWString(1);
                rev = r->GetAsWString(2);
            }
        } catch (const std::exception &e) {
            selectError = errorText(e);
        }
        TDataBaseInfo &dbi = *info.DataBaseInfo;
        // Runs one step with its own error handling, so a malformed version does not cost the fix
        // or the revision. When the query itself failed, each step logs that same error under its
        // own name and leaves its field alone.
        auto take = [&](const char *name, const std::function<void()> &step) {
            try {
                if (!selectError.isEmpty())
                    throw EbvxException(selectError);
                step();
            } catch (const std::exception &e) {
                d.Log.ErrorLog(QStringLiteral("Error on get %1: \"%2\"").arg(QLatin1String(name), errorText(e)));
            }
        };
        take("brovix_db_version", [&] {
            QString ver;
            QDateTime date;
            parseDBVersion(v, ver, date);
            // Reached only if a version was found; parseDBVersion throws otherwise, and both
            // version and date keep their defaults.
            dbi.DBVer = ver;
            if (date.isValid())
                dbi.DBDate = date;
        });
        take("brovix_db_fix", [&] {
            bool ok = false;
            // The first character is a prefix and is skipped: "#12" gives 12. An empty value or
            // one that is not a number gives 0 without a log entry.
            const int n = f.mid(1).toInt(&ok);
            dbi.DBFix = ok ? n : 0;
        });
        take("brovix_db_rev", [&] {
            // A missing revision is no error and leaves the default, while a text that is not a
            // number is logged.
            if (rev.isEmpty())
                return;
            bool ok = false;
            const int n = rev.trimmed().toInt(&ok);
            if (!ok)
                throw EConvertError(QStringLiteral("\"%1\" is not an integer").arg(rev));
            dbi.DBRev = n;
        });
    }

    // User.
    {
        // Group grants count only where the database has them.
        bool groupApps = false;
        try {
            // The table is looked for first because a query that names a missing table would fail
            // as a whole and stop the login.
            if (TbuDBMetainfo *m = ADB->DBMetainfo())
                groupApps = m->IsTableExists(QStringLiteral("personal_group_apps"));
        } catch (const std::exception &) {
            groupApps = false;
        }
        // Each part is a subquery that gives 1 or null, and the coalesce around them takes the
        // first 1, or 0 when there is none. The grant may be the user's own, that of the main
        // group, or that of a further group.
        QString allow = QStringLiteral("(select 1 from user_app_belong_to b "
                                       "where b.application_id = :application_id and b.personal_id = p.personal_id "
                                       "limit 1)");
        if (groupApps)
            allow += QStringLiteral(", (select 1 from personal_group_apps ga "
                                    "where ga.personal_group_id = p.personal_group_id "
                                    "and ga.application_id = :application_id limit 1), "
                                    "(select 1 from personal_groups_belongs pb join personal_group_apps ga "
                                    "on ga.personal_group_id = pb.personal_group_id "
                                    "where pb.personal_id = p.personal_id and ga.application_id = :application_id "
                                    "limit 1)");
        TbuBindVariables binds;
        // The connection's user comes first; the login found at the start stands in when it is
        // empty.
        binds.Add(QStringLiteral("user_login"), ADB->User().isEmpty() ? login : ADB->User());
        binds.Add(QStringLiteral("application_id"), QVariant(info.DataBaseInfo->AppID));
        // The left joins keep a person without a post or a department in the result, and the login
        // is compared without regard to case.
        auto r = ADB->Select(QStringLiteral("select coalesce(") + allow
                                 + QStringLiteral(", 0) allow, p.user_active active, p.personal_id id, "
                                                  "cs.name stuffname, cd.name depname, p.first_name firstname, "
                                                  "p.last_name lastname, p.sec_name secname, p.personal_group_id, "
                                                  "p.company_info_id, p.email "
                                                  "from personal p "
                                                  "left join comp_stuff cs on cs.stuff_id = p.stuff_id "
                                                  "left join comp_departments cd on cd.department_id = p.department_id "
                                                  "where upper(p.user_login) = upper(:user_login)"),
                             TbuDBQueryOptions(), &binds);
        const QString userName = ADB->User().isEmpty() ? login : ADB->User();
        if (!r || r->Eof())
            throw EbvxException(QStringLiteral("Пользователь не найден в БД\r\n") + kCallAdmin);
        // The right to the application is tested before the active flag, so an inactive user
        // without the right is told of the missing right.
        if (r->GetAsInteger(QStringLiteral("allow")) == 0)
            throw EbvxException(
                authorizationError(QStringLiteral("Пользователь \"%1\" не имеет права на запуск приложения \"%2\"")
                                       .arg(userName, d.FApplicationName)));
        if (r->GetAsInteger(QStringLiteral("active")) == 0)
            throw EbvxException(authorizationError(QStringLiteral("Пользователь \"%1\" неактивен").arg(userName)));
        TUserInfo &u = *info.UserInfo;
        u.ID = qint32(r->GetAsInteger(QStringLiteral("id")));
        u.LastName = r->GetAsWString(QStringLiteral("lastname"));
        u.FirstName = r->GetAsWString(QStringLiteral("firstname"));
        u.SecName = r->GetAsWString(QStringLiteral("secname"));
        u.FullName = MakeFullName(u.LastName, u.FirstName, u.SecName);
        u.ShortName = MakeShortName(u.LastName, u.FirstName, u.SecName);
        u.Department = r->GetAsWString(QStringLiteral("depname"));
        u.Stuff = r->GetAsWString(QStringLiteral("stuffname"));
        u.MainGroupId = qint32(r->GetAsInteger(QStringLiteral("personal_group_id")));
        u.CompanyInfoId = qint32(r->GetAsInteger(QStringLiteral("company_info_id")));
        u.Mail = r->GetAsWString(QStringLiteral("email"));
        // The query below appends, so the list must start empty.
        u.Groups.clear();
    }

    // Groups.
    {
        TbuBindVariables binds;
        binds.Add(QStringLiteral("personal_id"), QVariant(info.UserInfo->ID));
        auto r = ADB->Select(
            QStringLiteral("select personal_group_id from personal_groups_belongs where personal_id = :personal_id"),
            TbuDBQueryOptions(), &binds);
        for (; r && !r->Eof(); r->Next())
            info.UserInfo->Groups.append(qint32(r->GetAsInteger(0)));
    }

    // The steps above do not change this value, so it is a failure that was already there on
    // entry; the handler is not called for it.
    if (info.ConnResult == crFailed) {
        AConnResult = crFailed;
        return;
    }
    // The handler sees the collected data before the session does and can still refuse the login
    // by setting ConnResult to crFailed.
    if (q.OnCheckConnect)
        q.OnCheckConnect(&q, info);
    if (info.ConnResult == crFailed) {
        AConnResult = crFailed;
        return;
    }
    // From here on nothing refuses the login, and the collected data becomes the session's own.
    d.FSessionInfo = info.SessionInfo;
    d.FApplicationID = info.DataBaseInfo->AppID;
    d.FDataBaseInfo->Assign(*info.DataBaseInfo);
    d.FUserInfo->Assign(*info.UserInfo);
}

// Sends the containers' names to a temporary table, lets one update mark those that exist, and
// reads the marks back through the check container. This takes a few statements instead of one
// query for each container.
void TSessionServerCheck::CheckObjectsExists()
{
    TbuDataContainer *check = d.FDatabase->FindContainer(kCheckObjectsContainer);
    if (!check || !d.Connector.Connected())
        return;
    QElapsedTimer timer;
    timer.start();

    // The id of a row is the container's place in the container database.
    std::vector<TbuDataContainer *> checked;
    for (int i = 0; i < d.FDatabase->Count(); ++i) {
        TbuDataContainer *c = d.FDatabase->Items(i);
        // Containers left out here get neither the ignored flag nor the checked state from this
        // method.
        if (c->Options().testFlag(tfuNoCheckIgnored) || !c->IsSQLContainer() || c->IsClone() || c->IsBuffer())
            continue;
        // The position in this vector is the row's id in the temporary table: if the items 0, 1
        // and 3 pass the filter, item 3 gets the id 2. The loop over the records relies on it.
        checked.push_back(c);
    }

    const TbuDBQueryOptions silent(qoDoNotNotify);
    // Emptied first, so rows of an earlier use cannot mix with the ids sent now.
    d.FDB->Execute(QStringLiteral("delete from cs_list_temp"), silent, static_cast<TbuBindVariables *>(nullptr));
    // With 1200 containers the inserts take 0 to 499, 500 to 999 and 1000 to 1199; with none, no
    // insert is sent.
    for (size_t from = 0; from < checked.size(); from += kCheckRowsPerInsert) {
        const size_t to = qMin(checked.size(), from + kCheckRowsPerInsert);
        TbuBindVariables binds;
        QStringList rows;
        for (size_t k = from; k < to; ++k) {
            // The bind names start again at 0 in each statement while the id goes on: container
            // 503 is sent as :i3 and :n3 with the id 503.
            const QString n = QString::number(k - from);
            rows << QStringLiteral("(:i%1, :n%1)").arg(n);
            binds.Add(QStringLiteral("i") + n, QVariant(qint64(k)));
            binds.Add(QStringLiteral("n") + n, checked[k]->RefName().toUpper());
        }
        d.FDB->Execute(QStringLiteral("insert into cs_list_temp (id, name) values ") + rows.join(QStringLiteral(", ")),
                       silent, &binds);
    }

    // Without metainfo only the current schema is searched.
    const bool checkPublic = d.FDB->DBMetainfo() && d.FDB->DBMetainfo()->CheckPublic();
    const QString owner = checkPublic ? QStringLiteral("in (sys_context('USERENV', 'CURRENT_SCHEMA'), 'PUBLIC')")
                                      : QStringLiteral("= sys_context('USERENV', 'CURRENT_SCHEMA')");
    // The parent_id column carries the answer, 1 for a name found among the objects or synonyms
    // and 0 otherwise.
    d.FDB->Execute(QStringLiteral("update cs_list_temp t set parent_id = case when exists (select 1 from all_objects o "
                                  "where o.object_name = t.name and o.object_type in ('TABLE', 'VIEW', "
                                  "'MATERIALIZED VIEW', 'SYNONYM') and o.owner ")
                       + owner
                       + QStringLiteral(") or exists (select 1 from all_synonyms s where s.synonym_name = t.name "
                                        "and s.owner ")
                       + owner + QStringLiteral(") then 1 else 0 end"),
                   silent, static_cast<TbuBindVariables *>(nullptr));

    check->SQLCheckUp(false, true);
    // Ends the transaction of the writes above; the periodic check passes over its turn while one
    // is pending.
    d.FDB->Commit();

    TbuField *idField = check->FieldByName(u"id");
    TbuField *parentField = check->FieldByName(u"parent_id");
    int rows = 0;
    int ignored = 0;
    for (TbuRecord rec : *check->Records()) {
        ++rows;
        const qint64 id = idField->AsInt64(rec);
        // The id comes back from the database and is used as an index, so one outside the vector
        // is skipped.
        if (id < 0 || id >= qint64(checked.size()))
            continue;
        TbuDataContainer *c = checked[size_t(id)];
        // A container that exists may still be ignored when its feature check says no; that check
        // is not made for one already missing. The flag is only added here, never taken away.
        if (parentField->AsInteger(rec) == 0 || !TbvxObjectsFeatures::CheckContainerFeature(c))
            c->SetOptions(c->Options() | tfuIgnored);
        c->SetState(c->State() | csuIgnoredChecked);
        if (c->Options().testFlag(tfuIgnored))
            ++ignored;
    }
    if (d.Log.IsSQLLogEnabled())
        d.Log.SQLLog(QString::asprintf("[time: %.2f s, checked: %d, ignored: %d]", double(timer.elapsed()) / 1000.0,
                                       rows, ignored));
}

// Called at each idle moment, it usually returns early. It checks the session's own connection and
// not the sender.
void TSessionServerCheck::DoCheckConnectionPeriodic(TbuDBConnection *)
{
    // The tick is left alone here, so a check that falls due during a transaction runs at the
    // first idle moment after it.
    if (!d.Connector.Connected() || hasPendingWork(d.FDB.get()))
        return;
    const quint32 now = q.CurrentTick();
    // The 32-bit millisecond counter wraps after about 49.7 days. If the last tick was 4294960000
    // and now is 1000, the hour is counted anew from 1000.
    if (now < FChkCnnctLastTick)
        FChkCnnctLastTick = now;
    if (now - FChkCnnctLastTick <= kCheckPeriod)
        return;
    // Set before the call, so a check that gets no answer also waits a full period before the next
    // try.
    FChkCnnctLastTick = now;
    int code = 0;
    QString msg;
    ServerCheck(d.FDB.get(), code, msg);
    if (code < 0) {
        MsgError(nullptr, msg);
        q.EndProgram();
        return;
    }
    // A repeated text is shown once: after "A" is remembered, "B" is shown, a second "B" is not,
    // and a later "A" is shown again. An empty answer does not clear the memory.
    if (!msg.isEmpty() && msg != FChkCnnctLastMsg) {
        // The first message after the login is only remembered: the login showed it.
        if (!FChkCnnctLastMsg.isEmpty())
            MsgWarning(nullptr, msg);
        FChkCnnctLastMsg = msg;
    }
}

void TSessionServerCheck::EndProgram()
{
    SessionWindows().CloseMainWindows();
    // Only asks the event loop to leave with code 1; control still returns to the caller.
    QCoreApplication::exit(1);
}

void TSessionServerCheck::RegisterPeriodicCheck()
{
    // The address of the marker serves as the procedure's identity, its value does not matter. The
    // lambda holds this object, so the check must be unregistered before the object goes.
    d.Idle.RegDBIdleProc({&q, &kCheckConnectionPeriodicProc, QStringLiteral("TBrovix3Connection"),
                          [this](TbuDBConnection *Sender) { DoCheckConnectionPeriodic(Sender); }});
}

void TSessionServerCheck::UnregisterPeriodicCheck()
{
    // Only Object and Code are compared on removal, so the procedure and the class name can stay
    // empty.
    TDBIdleProc proc;
    proc.Object = &q;
    proc.Code = &kCheckConnectionPeriodicProc;
    d.Idle.UnRegDBIdleProc(proc);
}
