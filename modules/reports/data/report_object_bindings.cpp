// The report module's members on the engine's objects: dialog lists filled from the data
// components and read back as key lists, pictures from database BLOBs, and mail a report queues.

#include "reports/data/report_object_bindings.h"

#include "base/db_connection.h"
#include "base/mail.h"
#include "base/time_utils.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "report/report_bindings.h"
#include "report/report_dialog.h"
#include "report/report_library.h"
#include "report/report_objects.h"
#include "reports/data/report_components.h"
#include "reports/data/report_params.h"
#include "session/session.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QJSEngine>

#include <cmath>

namespace {

[[noreturn]] void Fail(const QString &Text) { throw EbvxException(Text); }

TrDialogControl *Ctl(const TrCall &C) { return C.Self<TrDialogControl>(); }

// Asks for the session's connection at each use and raises when there is none, so the callers
// below use the result without a null test.
TbuDBConnection *Db()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        Fail(QStringLiteral("Нет соединения с базой данных"));
    return db;
}

// A record handle of a data component, valid while its container holds the record.
QJSValue WrapRecord(TrScriptBindings &B, TbvxCustomContainer *Owner, TbuRecord R)
{
    if (!R)
        return QJSValue(QJSValue::NullValue);
    // The resolver must not touch a container that may be gone. QPointer turns null when the
    // component is destroyed, and the container pointer is used only after the component is found
    // to be still over that same container; the record itself is checked last. Changing this order
    // could dereference a stale pointer.
    QPointer<TbvxCustomContainer> owner(Owner);
    TbuDataContainer *container = Owner->Container();
    return B.Wrap(QStringLiteral("TbuRecord"), [owner, container, R]() -> void * {
        if (!owner || owner->Container() != container || !container || !container->Records()->IsValidRecord(R))
            return nullptr;
        return R;
    });
}

// A field's value of a record as an SQL literal of the session's database: numbers plain,
// strings quoted, dates without time, Booleans 1 or 0, empty as null.
QString Literal(TbuField *F, TbuRecord R)
{
    const QVariant v = TbvxCustomContainer::TypedValue(F, R);
    if (!v.isValid() || v.isNull())
        return QStringLiteral("null");
    // Exact decimals are written by their own ToString, so a money key does not pass through a
    // double on its way into the text.
    if (v.metaType() == QMetaType::fromType<TrDecimal>())
        return v.value<TrDecimal>().ToString();
    // Has to stand before the FormatString branch below, which would otherwise turn an empty text
    // into a quoted literal instead of null.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        return QStringLiteral("null");
    // A plain date becomes a date and time at midnight here, so one call formats both types.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return Db()->FormatDateTime(QDateTimeToDateTime(v.toDateTime()), false, false);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.typeId() == QMetaType::QString)
        return Db()->FormatString(v.toString());
    // What is left, such as a 64-bit id, goes out as bare digits: 12 gives 12, without quotes.
    return v.toString();
}

// The record an item holds, null for an item without one.
TbuRecord ItemRecord(const TrCall &C, const TrDialogItem &I)
{
    // An item may carry no object, a plain number or a handle of another class. All of these give
    // null, which makes the key functions below pass over the item.
    if (I.Object.isUndefined() || I.Object.isNull() || I.Object.isNumber())
        return nullptr;
    if (C.Bindings().ClassOf(I.Object).compare(QLatin1String("TbuRecord"), Qt::CaseInsensitive) != 0)
        return nullptr;
    // ResolveAny returns an untyped pointer; the cast holds only because the class name was
    // compared just before.
    return static_cast<TbuRecord>(C.Bindings().ResolveAny(I.Object));
}

// Reads the four arguments of a script's LoadFromBlob and returns the whole BLOB.
QByteArray BlobArg(const TrCall &C)
{
    // Names go through the connection's identifier check; the key is a bind value.
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    // The script names the BLOB field second, while this call takes it after the key, hence the
    // order 0, 2, 3, 1. LoadFromBlob('DOCS', 'PIC', 'ID', '7') reads field PIC of the DOCS row
    // whose ID is 7.
    Db()->BLOBToStream(C.Str(0), C.Str(2), C.Str(3), C.Str(1), buf);
    return buf.data();
}

// What a script's TbvxMail handle points to. The untyped pointer behind the handle is a
// ScriptMail, so code that resolves one has to cast to this struct and then take Mail, as MailOf
// and PostScriptMail do.
struct ScriptMail
{
    TbvxMail Mail;
};

TbvxMail &MailOf(const TrCall &C) { return C.Self<ScriptMail>()->Mail; }

// Unlike mail, the queue parameters are wrapped without a struct around them, so the handle's
// pointer is cast to them directly.
TbvxMailQueueParams &QueueOf(const TrCall &C) { return *C.Self<TbvxMailQueueParams>(); }

// The folder belongs to the run, which passes it as a pointer in the bindings' context; a run
// without one gives an empty name.
QString FolderOf(const TrCall &C)
{
    const auto *f = static_cast<const QString *>(C.Bindings().Context(QStringLiteral("script-folder")));
    return f ? *f : QString();
}

} // namespace

// Fills the registry with declarations and the handlers that serve them. The handlers run later,
// when a script calls them, so they capture by value only and take the object, the arguments and
// the engine from the TrCall of that call. A handler that captured a local of this function by
// reference would outlive it.
void RegisterReportObjectBindings(TrBindingRegistry &Registry)
{
    // Goes first because the list, image and picture classes extended below get no AddClass here,
    // unlike the mail and connection classes.
    RegisterEngineBindings(Registry);
    const QString lists[] = {ControlClassName(TrControlKind::ListBox), ControlClassName(TrControlKind::ComboBox),
                             ControlClassName(TrControlKind::CheckListBox)};
    for (const QString &cls : lists)
        Registry.AddMethod(cls, QStringLiteral("AddItems"), QStringLiteral("procedure AddItems(DataSet: TbvxCustomContainer; const DisplayField: string)"),
                    [](const TrCall &C) {
                        auto *ds = static_cast<TbvxCustomContainer *>(C.Object(0, QStringLiteral("TbvxCustomContainer")));
                        // The field is looked up before anything is added, so an unknown name
                        // raises and leaves the control's list as it was.
                        TbuField *f = ds->FieldByName(C.Str(1));
                        TrDialogControl *c = Ctl(C);
                        // Uses the component's own navigation, so the current record moves and its
                        // former position is not restored. Nothing clears the control beforehand:
                        // new items join those already there.
                        ds->First();
                        while (!ds->Eof()) {
                            const TbuRecord r = ds->ValidCurrentRecord();
                            // The item keeps the display text as it is now and a handle to the
                            // record, not a key. The key is read from the record later, when
                            // GetCheckedIDs names the field.
                            c->AddItem(f->GetDisplayText(r, QString()), WrapRecord(C.Bindings(), ds, r));
                            ds->Next();
                        }
                        return QJSValue();
                    });
    const QString check = ControlClassName(TrControlKind::CheckListBox);
    // The field is taken from DataSet but read on the records the items hold, so DataSet has to be
    // the component the list was filled from.
    Registry.AddMethod(check, QStringLiteral("GetCheckedIDs"),
                QStringLiteral("function GetCheckedIDs(DataSet: TbvxCustomContainer; const FieldName: string; Check: Boolean = True): string"),
                [](const TrCall &C) {
                    auto *ds = static_cast<TbvxCustomContainer *>(C.Object(0, QStringLiteral("TbvxCustomContainer")));
                    TbuField *f = ds->FieldByName(C.Str(1));
                    // Check chooses which side is collected. With items 5 and 7 ticked and 12 not,
                    // the result is "5,7", or "12" when Check is False; with no match it is an
                    // empty text.
                    const bool want = C.Bool(2, true);
                    QStringList out;
                    for (const TrDialogItem &i : Ctl(C)->Items)
                        if (i.Checked == want)
                            if (TbuRecord r = ItemRecord(C, i))
                                out << Literal(f, r);
                    return QJSValue(out.join(QLatin1Char(',')));
                });
    // Sets every item that holds a record, not just the listed ones: listed keys get Check and the
    // others its opposite. Items without a record keep their mark.
    Registry.AddMethod(check, QStringLiteral("SetCheckedIDs"),
                QStringLiteral("procedure SetCheckedIDs(DataSet: TbvxCustomContainer; const FieldName, IDs: string; Check: Boolean = True): string"),
                [](const TrCall &C) {
                    auto *ds = static_cast<TbvxCustomContainer *>(C.Object(0, QStringLiteral("TbvxCustomContainer")));
                    TbuField *f = ds->FieldByName(C.Str(1));
                    // Commas are put around the whole list and around each key, so that only whole
                    // keys match: in ",5,12," the key 12 is found as ",12," while 1 is not. The
                    // comparison is by text, so the list needs the form GetCheckedIDs writes,
                    // without spaces after the commas.
                    const QString ids = QLatin1Char(',') + C.Str(2) + QLatin1Char(',');
                    const bool want = C.Bool(3, true);
                    for (TrDialogItem &i : Ctl(C)->Items)
                        if (TbuRecord r = ItemRecord(C, i))
                            i.Checked = ids.contains(QLatin1Char(',') + Literal(f, r) + QLatin1Char(',')) ? want : !want;
                    return QJSValue();
                });
    const QString blobDecl = QStringLiteral("procedure LoadFromBlob(const TableName, FieldName, KeyFieldName, KeyFieldValue: string)");
    Registry.AddMethod(ControlClassName(TrControlKind::Image), QStringLiteral("LoadFromBlob"), blobDecl, [](const TrCall &C) {
        // The image is decoded only as a test. The control keeps the bytes as they came from the
        // database, in their own format, and an empty BLOB fails the test and clears the picture.
        const QByteArray bytes = BlobArg(C);
        // Only what reads as a picture; anything else clears it.
        Ctl(C)->Picture = QImage::fromData(bytes).isNull() ? QByteArray() : bytes;
        return QJSValue();
    });
    Registry.AddMethod(QStringLiteral("TfrxPictureView"), QStringLiteral("LoadFromBlob"), blobDecl, [](const TrCall &C) {
        // Bytes that are no picture never reach the pages (nor a saved prepared report).
        const QByteArray bytes = BlobArg(C);
        C.Self<TrObject>()->Picture = QImage::fromData(bytes).isNull() ? QByteArray() : bytes;
        return QJSValue();
    });

    // Mail a report queues: "M := TbvxMail.Create; ...; ReportParams.PostMail(M, P)".
    Registry.AddClass(QStringLiteral("TbvxMail"), QStringLiteral("TObject"));
    // The pointer loses its type but keeps the deleter of make_shared, so the ScriptMail is
    // destroyed properly when its last holder lets go.
    Registry.AddConstructor(QStringLiteral("TbvxMail"), QStringLiteral("constructor Create"),
                     [](const TrCall &) { return std::static_pointer_cast<void>(std::make_shared<ScriptMail>()); });
    // Registers one text property from a getter and a setter. They are plain function pointers, so
    // the lambdas passed below must capture nothing. The setter turns the script's value into
    // text: assigning 5 stores "5".
    auto text = [&Registry](const char *Name, QString (*Get)(TbvxMail &), void (*Set)(TbvxMail &, const QString &)) {
        Registry.AddProperty(QStringLiteral("TbvxMail"), QLatin1String(Name), QStringLiteral("string"),
                      [Get](const TrCall &C) { return QJSValue(Get(MailOf(C))); },
                      [Set](const TrCall &C, const QJSValue &V) { Set(MailOf(C), V.toString()); });
    };
    text("Sender", [](TbvxMail &M) { return M.Sender(); }, [](TbvxMail &M, const QString &V) { M.SetSender(V); });
    text("Subject", [](TbvxMail &M) { return M.Subject(); }, [](TbvxMail &M, const QString &V) { M.SetSubject(V); });
    text("Message", [](TbvxMail &M) { return M.Message(); }, [](TbvxMail &M, const QString &V) { M.SetMessage(V); });
    text("MailListAsText", [](TbvxMail &M) { return M.MailListAsText(); }, [](TbvxMail &M, const QString &V) { M.SetMailListAsText(V); });
    text("CopyListAsText", [](TbvxMail &M) { return M.CopyListAsText(); }, [](TbvxMail &M, const QString &V) { M.SetCopyListAsText(V); });
    Registry.AddProperty(QStringLiteral("TbvxMail"), QStringLiteral("IsHtmlMessage"), QStringLiteral("Boolean"),
                  [](const TrCall &C) { return QJSValue(MailOf(C).IsHtmlMessage()); },
                  [](const TrCall &C, const QJSValue &V) { MailOf(C).SetIsHtmlMessage(V.toBool()); });
    // A file is attached from the report's own folder only (an export the script made there).
    Registry.AddMethod(QStringLiteral("TbvxMail"), QStringLiteral("AddFile"),
                QStringLiteral("function AddFile(const ARealFileName: string; const AMailFileName: string = ''): Integer"),
                [](const TrCall &C) {
                    // An empty path means that the name leads out of the folder. This is decided
                    // before the file is looked for, so for an outside name the script does not
                    // learn whether such a file exists. Both messages repeat the name as the
                    // script gave it, not the full path.
                    const QString path = ConfinedPath(FolderOf(C), C.Str(0));
                    if (path.isEmpty())
                        Fail(QStringLiteral("Файл \"%1\" вне папки отчёта").arg(C.Str(0)));
                    // A folder is refused like a missing file, since isFile is true for files
                    // only.
                    if (!QFileInfo(path).isFile())
                        Fail(QStringLiteral("Файл \"%1\" не найден").arg(C.Str(0)));
                    return QJSValue(MailOf(C).AddFile(path, C.Str(1)));
                });
    // The cast is needed because QJSValue has no constructor for qsizetype and the call would be
    // ambiguous.
    Registry.AddProperty(QStringLiteral("TbvxMail"), QStringLiteral("FileCount"), QStringLiteral("Integer"),
                  [](const TrCall &C) { return QJSValue(int(MailOf(C).FileList().size())); });
    // The recipients, copies and attached files for reading, as lists of texts.
    auto list = [&Registry](const char *Name, QStringList (*Get)(TbvxMail &)) {
        // The getter returns a copy and there is no setter, so changing the list in a script
        // leaves the mail as it is; recipients and copies are set through the AsText properties
        // and files through AddFile.
        Registry.AddProperty(QStringLiteral("TbvxMail"), QLatin1String(Name), QStringLiteral("TStringList"),
                      [Get](const TrCall &C) { return C.Engine()->toScriptValue(Get(MailOf(C))); });
    };
    list("MailList", [](TbvxMail &M) { return M.MailList(); });
    list("CopyList", [](TbvxMail &M) { return M.CopyList(); });
    list("FileList", [](TbvxMail &M) { return M.FileList(); });
    Registry.AddProperty(QStringLiteral("TbvxMail"), QStringLiteral("OwnsStreams"), QStringLiteral("Boolean"),
                  [](const TrCall &C) { return QJSValue(MailOf(C).OwnsStreams()); },
                  [](const TrCall &C, const QJSValue &V) { MailOf(C).SetOwnsStreams(V.toBool()); });

    Registry.AddClass(QStringLiteral("TbvxMailQueueParams"), QStringLiteral("TObject"));
    Registry.AddConstructor(QStringLiteral("TbvxMailQueueParams"), QStringLiteral("constructor Create"),
                     [](const TrCall &) { return std::static_pointer_cast<void>(std::make_shared<TbvxMailQueueParams>()); });
    Registry.AddProperty(QStringLiteral("TbvxMailQueueParams"), QStringLiteral("IsDebug"), QStringLiteral("Boolean"),
                  [](const TrCall &C) { return QJSValue(QueueOf(C).IsDebug); },
                  [](const TrCall &C, const QJSValue &V) { QueueOf(C).IsDebug = V.toBool(); });
    Registry.AddProperty(QStringLiteral("TbvxMailQueueParams"), QStringLiteral("QueuePriority"), QStringLiteral("Integer"),
                  [](const TrCall &C) { return QJSValue(QueueOf(C).QueuePriority); },
                  [](const TrCall &C, const QJSValue &) {
                      // The value is read as 64 bits and checked before it is narrowed.
                      // QJSValue::toInt would wrap instead: 4294967301 would be stored as 5, while
                      // here it raises.
                      const qint64 v = C.Int(0);
                      if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                          Fail(QStringLiteral("приоритет %1 вне диапазона").arg(v));
                      QueueOf(C).QueuePriority = qint32(v);
                  });
    Registry.AddProperty(QStringLiteral("TbvxMailQueueParams"), QStringLiteral("Remark"), QStringLiteral("string"),
                  [](const TrCall &C) { return QJSValue(QueueOf(C).Remark); },
                  [](const TrCall &C, const QJSValue &V) { QueueOf(C).Remark = V.toString(); });
    // Zero stands for "no date" in both directions. The setter takes a date or the number 0; other
    // numbers, texts and null raise instead of being converted.
    Registry.AddProperty(QStringLiteral("TbvxMailQueueParams"), QStringLiteral("QueueDate"), QStringLiteral("TDateTime"),
                  [](const TrCall &C) {
                      const TDateTime d = QueueOf(C).QueueDate;
                      // Without this case an unset date would reach the script as the starting day
                      // of the TDateTime count.
                      return d == 0 ? QJSValue(0) : C.Engine()->toScriptValue(DateTimeToQDateTime(d));
                  },
                  [](const TrCall &C, const QJSValue &V) {
                      if (V.isDate())
                          QueueOf(C).QueueDate = QDateTimeToDateTime(V.toDateTime());
                      else if (V.isNumber() && V.toNumber() == 0)
                          QueueOf(C).QueueDate = 0;
                      else
                          Fail(QStringLiteral("QueueDate: ожидалась дата"));
                  });
    // The session's connection as the script sees it: its literal formatters and whether a
    // transaction is open. Statements run only through a command of an approved template (its
    // own transaction), and the connection string, which may hold the password, is not handed out.
    const QString cn = QStringLiteral("TbuDBConnection");
    Registry.AddClass(cn, QStringLiteral("TObject"));
    Registry.AddGlobal(QStringLiteral("Connection"), QStringLiteral("function Connection: TbuDBConnection"), QStringLiteral("Brovix"),
                QStringLiteral("Возвращает объект, через который можно посылать запросы к БД по текущему соединению"),
                [cn](const TrCall &C) {
                    // Called only for its exception: without a connection the script fails here,
                    // at the name Connection, and not at a later use of the handle.
                    Db();
                    // The handle holds a way to find the connection, not the connection itself, so
                    // one kept in a script variable resolves to the session's current connection.
                    return C.Bindings().Wrap(cn, []() -> void * { return CurrentDBConnection(); });
                });
    Registry.AddMethod(cn, QStringLiteral("InTransaction"), QStringLiteral("function InTransaction: Boolean"),
                [](const TrCall &C) { return QJSValue(C.Self<TbuDBConnection>()->InTransaction()); });
    // Each formatter is the global SQLFormat... of the same name.
    const std::pair<const char *, const char *> formats[] = {
        {"FormatTime", "function FormatTime(Dt: TDateTime): string"},
        {"FormatDateTime", "function FormatDateTime(Dt: TDateTime; IncludeTime: Boolean): string"},
        {"FormatDateRange", "function FormatDateRange(const FieldName: string; Dt1, Dt2: TDateTime; IncludeTime: Boolean = False): string"},
        {"FormatDateIntersection", "function FormatDateIntersection(const BegFName, EndFName: string; FrDt, ToDt: TDateTime; "
                                   "CheckNulls: Boolean = False; IncludeTime: Boolean = False): string"},
        {"FormatFloat", "function FormatFloat(const Value: TbuDBFloatType): string"},
        {"FormatString", "function FormatString(const Value: string): string"},
        {"FormatValue", "function FormatValue(const Value: Variant; IncludeTime: Boolean): string"},
        {"FormatChar", "function FormatChar(AChar: Char): string"},
    };
    // The methods hold no formatting of their own. Each prefixes its name with SQL and calls that
    // global of the script: FormatTime goes to SQLFormatTime, so both spellings give the same
    // literal.
    for (const auto &[name, decl] : formats) {
        const QString global = QStringLiteral("SQL") + QLatin1String(name);
        Registry.AddMethod(cn, QLatin1String(name), QString::fromLatin1(decl), [global](const TrCall &C) {
            QJSValueList args;
            // Only the arguments actually given are passed on, which leaves the defaults of
            // omitted ones to the global function.
            for (int i = 0; i < C.Count(); ++i)
                args << C.Arg(i);
            const QJSValue r = C.Engine()->globalObject().property(global).call(args);
            // QJSValue::call returns a script error as its result and does not throw, so the error
            // is raised again here; otherwise the script would receive it as if it were the
            // literal.
            if (r.isError())
                Fail(r.property(QStringLiteral("message")).toString());
            return r;
        });
    }
    // Declared with full signatures so that a script calling one of these gets the message below,
    // which names the command to use. None of them reaches the database.
    const std::pair<const char *, const char *> refused[] = {
        {"Execute", "function Execute(const Query: string; AutoCommit: Boolean = False): Integer"},
        {"ExecuteScript", "function ExecuteScript(Script: string; AutoCommit: Boolean = False; AddSemicolon: Boolean = True): Integer"},
        {"StartTransaction", "procedure StartTransaction"},
        {"Commit", "procedure Commit"},
        {"Rollback", "procedure Rollback"},
    };
    // The name is copied into a QString because the handler outlives the loop variable. The return
    // type is spelled out since a body that only raises would be deduced as void and would not fit
    // the registry's handler type.
    for (const auto &[name, decl] : refused)
        Registry.AddMethod(cn, QLatin1String(name), QString::fromLatin1(decl), [name = QString::fromLatin1(name)](const TrCall &) -> QJSValue {
            Fail(QStringLiteral("Connection.%1: сценарий выполняет запросы к БД командой (TbvxCommand) утверждённого шаблона")
                     .arg(name));
        });
    Registry.AddMethod(cn, QStringLiteral("ConnectionString"), QStringLiteral("function ConnectionString: String"),
                [](const TrCall &) -> QJSValue { Fail(QStringLiteral("Connection.ConnectionString: строка соединения сценарию не выдаётся")); });
    // The run's parameter set queues it (and links it to the task of a task run).
    Registry.AddGlobal(QStringLiteral("PostMail"), QStringLiteral("function PostMail(Mail: TbvxMail; Params: TbvxMailQueueParams = nil): Integer"),
                QStringLiteral("Brovix"), QStringLiteral("Ставит письмо в очередь почты; результат - номер письма"),
                [](const TrCall &C) { return PostScriptMail(C.Bindings(), C.Arg(0), C.Arg(1)); });
}

// Queues a mail made by a script through the parameter set of the running report and returns the
// number PostMail gives. The PostMail global above ends here too.
QJSValue PostScriptMail(TrScriptBindings &Bindings, const QJSValue &Mail, const QJSValue &Params)
{
    auto *mail = static_cast<ScriptMail *>(Bindings.Resolve(Mail, QStringLiteral("TbvxMail")));
    // Stands in when the script omits Params or passes nil, which may arrive as undefined, null or
    // the number 0. It lives on the stack, so the pointer given to PostMail is good for that call
    // only.
    TbvxMailQueueParams none;
    TbvxMailQueueParams *params = Params.isUndefined() || Params.isNull() || (Params.isNumber() && Params.toNumber() == 0)
                                      ? &none
                                      : static_cast<TbvxMailQueueParams *>(Bindings.Resolve(Params, QStringLiteral("TbvxMailQueueParams")));
    // The run puts its parameter set into the context. A run without one has nothing to queue the
    // mail with, so this raises before the connection is asked for.
    auto *run = static_cast<TbvxReportParams *>(Bindings.Context(QStringLiteral("report-params")));
    if (!run)
        Fail(QStringLiteral("Письмо ставит в очередь только отчёт из каталога"));
    // Script numbers are doubles, which hold whole numbers exactly up to 2^53, far beyond the
    // range of a 32-bit int.
    return QJSValue(double(run->PostMail(*Db(), mail->Mail, params)));
}
