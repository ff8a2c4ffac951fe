// The numbering of the selected contracts (see the header).
#include "clientcard/contract_numbering.h"

#include "clientcard/data/contract_data.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/progress_form.h"

namespace {

// The operation's context after the error's own text; the error keeps its class.
[[noreturn]] void RethrowWithContext(const QString &Context)
{
    // A bare throw needs an exception in flight, so this may be called only from inside a catch
    // block; anywhere else it ends the program. Errors not derived from Exception match no handler
    // here and leave unchanged, without the context.
    try {
        throw;
    } catch (Exception &e) {
        e.SetMessage(e.Message() + QStringLiteral("\r\n") + Context);
        throw;
    }
}

} // namespace

// The progress window's result carries the outcome: it is set to -1 at the start and to 1 after
// the commit, so each early return in between reads as "not numbered" through the final comparison
// with 0.
bool NumerateContracts(QObject *AOwner, const QList<TbuRecord> &ARecords, const std::function<bool()> &ACheck)
{
    const auto errorBox = [](QObject *Sender, const std::exception &E) {
        // EAbort is the quiet way out and shows no box.
        if (dynamic_cast<const EAbort *>(&E))
            return;
        const auto *own = dynamic_cast<const Exception *>(&E);
        MsgError(Sender, own ? own->Message() : QString::fromUtf8(E.what()));
    };
    return ExecuteWithProgress(nullptr, QStringLiteral("Нумерация договоров"),
                               [&](TfrmProgress *Form, qint32 &Result) {
                                   Result = -1;
                                   if (MsgWarning(AOwner,
                                                  QStringLiteral("Все выделенные договоры будут перенумерованы. \nПродолжить?"),
                                                  MB_OKCANCEL)
                                       != IDOK)
                                       return;
                                   Form->SetMaxPos(int(ARecords.size()));
                                   TbuDBConnection *db = CurrentDBConnection();
                                   // The transaction starts after the question, so none is held
                                   // open while the user decides.
                                   db->StartTransaction();
                                   TbuDataContainer *cc = CurrentDatabase()->GetContainer(u"client_contracts"_qs);
                                   TbuField *idF = cc->FieldByName(u"contract_id"_qs);
                                   TbuField *nameF = cc->FieldByName(u"name"_qs);
                                   // Declared outside the try block so that the handler below can
                                   // still name the contract being numbered when the error came.
                                   QString name;
                                   try {
                                       // One call per contract, so that a failure names its contract.
                                       for (int i = 0; i < ARecords.size(); ++i) {
                                           Form->SetPosition(i + 1);
                                           Form->CheckCanceled(i + 1);
                                           // Set before the numbering call; the other way round, a
                                           // failure would name the previous contract.
                                           name = nameF->GetAsString(ARecords[i]);
                                           TContractData::Numerate(db, idF->AsInt64(ARecords[i]));
                                       }
                                       // The check runs before the commit and on the same
                                       // connection, so it can see the new numbers, and a refusal
                                       // still takes them back.
                                       const bool ok = ACheck ? ACheck() : true;
                                       if (!ok) {
                                           db->Rollback();
                                           return;
                                       }
                                       db->Commit();
                                   } catch (const EProgressCancelled &) {
                                       // Caught ahead of the general handler so that a cancel goes
                                       // on without a contract's name added. The transaction is
                                       // tested first because the error may have come after it had
                                       // ended.
                                       if (db->InTransaction())
                                           db->Rollback();
                                       throw;
                                   } catch (...) {
                                       if (db->InTransaction())
                                           db->Rollback();
                                       RethrowWithContext(QStringLiteral("при нумерации договоров ") + name);
                                   }
                                   Result = 1;
                               },
                               errorBox)
           >= 0;
}
