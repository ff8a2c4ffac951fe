// The reset of the passwords of the web logins (see the header).
#include "clientcard/web_password_reset.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/session.h"
#include "ui/progress_form.h"

namespace {

// Asks for confirmation, then gives the web logins of one contract or service group the reset
// password, in a single transaction run inside the progress window. The kind picks a row of texts
// and lookup names, and the object's name is read before the transaction opens. A failure is
// rolled back, gets that name added to its message and goes on to the message box. The rows are
// indexed by the numeric value of the kind, so their order must follow that enum.
struct TResetKind
{
    const char *caption, *question, *container, *idField, *nameField, *error;
};

const TResetKind kResets[] = {
    {"Сброс пароля www-пользователей ресурсов",
     "Будут сброшены пароли у всех Web-пользователей ресурсов данной группы услуг. \nПродолжить?", "service_groups",
     "service_group_id", "name", "при сбросе пароля Web-пользователей ресурсов группы услуг "},
    {"Сброс пароля www-пользователей", "Будут сброшены пароли у всех Web-пользователей данного договора. \nПродолжить?",
     "client_contracts", "contract_id", "name", "при сбросе пароля Web-пользователей договора "},
    {"Сброс пароля www-пользователей",
     "Будут сброшены пароли у всех Web-пользователей данной группы услуг. \nПродолжить?", "service_groups",
     "service_group_id", "name", "при сбросе пароля Web-пользователей группы услуг "},
};

// The operation's context after the error's own text; the error keeps its class.
[[noreturn]] void RethrowWithContext(const QString &Context)
{
    try {
        // Picks up the exception now being handled, so call this only from inside a catch block: a
        // bare throw with none active terminates the program. An exception not derived from
        // Exception passes through without the context.
        throw;
    } catch (Exception &e) {
        e.SetMessage(e.Message() + QStringLiteral("\r\n") + Context);
        throw;
    }
}

// The progress window's report of an error, through the program's message boxes.
TExceptionEvent ProgressErrorBox()
{
    return [](QObject *Sender, const std::exception &E) {
        // An abort is dropped without a box.
        if (dynamic_cast<const EAbort *>(&E))
            return;
        const auto *own = dynamic_cast<const Exception *>(&E);
        MsgError(Sender, own ? own->Message() : QString::fromUtf8(E.what()));
    };
}

} // namespace

bool WWWResetPasswords(QObject *AOwner, TWWWResetKind AKind, qint64 AId, TbuDataContainer *AContainer)
{
    const TResetKind &k = kResets[AKind];
    const QString caption = QString::fromUtf8(k.caption);
    return ExecuteWithProgress(nullptr, caption, [&](TfrmProgress *Form, qint32 &Result) {
               // Stays -1 until the commit is done: a refused question leaves it there and gives
               // false, while the 1 set at the end gives true.
               Result = -1;
               if (MsgWarning(AOwner, QString::fromUtf8(k.question), MB_OKCANCEL) != IDOK)
                   return;
               Form->SetMaxPos(1);
               TbuDataContainer *c = AContainer ? AContainer
                                                : CurrentDatabase()->GetContainer(QString::fromLatin1(k.container));
               TbuRecord r = nullptr;
               // If the row is not found the name is empty, and the error text simply ends after
               // its own last words.
               const QString name = c->Locate(QString::fromLatin1(k.idField), std::initializer_list<QVariant>{AId}, r)
                                        ? c->FieldByName(QString::fromLatin1(k.nameField))->GetAsString(r)
                                        : QString();
               TbuDBConnection *db = CurrentDBConnection();
               db->StartTransaction();
               try {
                   Form->CheckCanceled(1);
                   // An empty reset value would leave accounts that anyone can enter. The value is
                   // a password parameter: only its digest is used, in the database.
                   if (TWebUserRoutines::ResetPasswordDigest(db).isEmpty())
                       throw EbvxException(QStringLiteral("Не задан пароль для сброса (глобальный параметр "
                                                          "\"www_users_password_on_reset\")"));
                   TWebUserRoutines::ResetPasswordsToResetValue(db, AKind, AId);
                   db->Commit();
               } catch (const EProgressCancelled &) {
                   // Cancelling has its own handler because the general one below would add the
                   // error context to it. Rollback runs only while the transaction is still open.
                   if (db->InTransaction())
                       db->Rollback();
                   throw;
               } catch (...) {
                   if (db->InTransaction())
                       db->Rollback();
                   RethrowWithContext(QString::fromUtf8(k.error) + name);
               }
               Result = 1;
           }, ProgressErrorBox())
           >= 0;
}
