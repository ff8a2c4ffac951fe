// Making bills, numbering contracts and resetting the passwords of web users: long operations in
// the progress window, each in one transaction of its own.
#include "data_module.h"

#include "cont_def.h"

#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/procedures.h"
#include "ground/exceptions.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session_db_helpers.h"
#include "ui/progress_form.h"

namespace {

// The operation's context after the error's own text; the error keeps its class.
[[noreturn]] void RethrowWithContext(const QString &Context)
{
    try {
        throw;
    } catch (Exception &e) {
        e.SetMessage(e.Message() + QStringLiteral("\r\n") + Context);
        throw;
    }
}

} // namespace

// The progress window's report of an error, through the program's message boxes.
TExceptionEvent TDM::ProgressErrorBox()
{
    return [](QObject *Sender, const std::exception &E) {
        if (dynamic_cast<const EAbort *>(&E))
            return;
        const auto *own = dynamic_cast<const Exception *>(&E);
        MsgError(Sender, own ? own->Message() : QString::fromUtf8(E.what()));
    };
}

bool TDM::MakeBills(TPKIntArray &ANewBillIds, TDateTime ADate1, TDateTime ADate2, TDateTime ACreateDate,
                    const TIdList &ADocTypes, const TIdList &ASrvGroups, bool ACalcMode,
                    const QString &AOperatorCode, TbuDataContainer *ANewBills, TbuDataContainer *ANewEntries,
                    TbuDataContainer *ANewStates, bool ANumerate, const QString &ASrvTypes, qint32 ABillGroupId)
{
    FDate1 = ADate1;
    FDate2 = ADate2;
    FCreateDate = ACreateDate;
    FDocTypes = ADocTypes;
    FSrvGroups = ASrvGroups;
    FCalcMode = ACalcMode;
    FOperatorCode = AOperatorCode;
    FtbNewBills = ANewBills;
    FtbNewEntries = ANewEntries;
    FtbNewStates = ANewStates;
    FNumerate = ANumerate;
    FSrvTypes = ASrvTypes;
    FBillGroupId = ABillGroupId;
    const qint32 result = ExecuteWithProgress(nullptr, QStringLiteral("Выставление документов"),
                                              [this](TfrmProgress *f, qint32 &r) { MakeBillsCallback(f, r); }, ProgressErrorBox());
    if (result < 0)
        return false;
    ANewBillIds.clear();
    for (const QString &v : FNewBillIds.split(u','))
        if (!v.trimmed().isEmpty())
            ANewBillIds.append(v.trimmed().toLongLong());
    return true;
}

void TDM::MakeBillsCallback(TfrmProgress *Form, qint32 &Result)
{
    Result = -1;
    FNewBillIds.clear();
    Form->SetStatus(QStringLiteral("Создание документов..."));
    const int numIfEmpty = TbvxGlobalParams::GetInteger(QStringLiteral("num_if_empty"), 0);
    TbuDBConnection *db = DBConnection();
    // The caller's own writes are never committed on its behalf.
    if (db->InWriteTransaction())
        throw EbvxException(QStringLiteral("Выставление документов не начато: есть незавершённая транзакция с "
                                           "изменениями. Сохраните или отмените их."));
    if (db->InTransaction())
        db->Rollback();
    db->StartTransaction();
    try {
        Form->SetMaxPos(int(FSrvGroups.size() * FDocTypes.size()));
        TbuProcedure *proc = Bindings()->make_bill()->__Procedure();
        proc->SQLCheckIgnored();
        const bool numerate = UsingNewNumBill() && TbvxFeatures::IsFeatureEnabled(QStringLiteral("numerate_bills_with_making"));
        const bool types = TbvxFeatures::IsFeatureEnabled(QStringLiteral("use_serv_types_in_make_bill"));
        int calls = 0;
        auto set = [proc](const char *name, const QVariant &v) {
            proc->ParamByName(QString::fromLatin1(name))->SetAsVariant(v);
        };
        for (qint64 docType : FDocTypes)
            for (qint64 group : FSrvGroups) {
                proc->Reset();
                set("a_client_id", QVariant());
                set("a_contract_id", QVariant());
                set("a_service_group_id", group);
                set("a_doc_type_id", docType);
                set("a_begin_date", DateTimeToQDateTime(FDate1));
                set("a_end_date", DateTimeToQDateTime(FDate2));
                set("a_bill_date", DateTimeToQDateTime(FCreateDate));
                set("a_oper_code", FOperatorCode);
                if (numerate)
                    set("a_numerate", FNumerate ? 1 : 0);
                int used = 10;
                if (types) {
                    set("a_service_type_ids", FSrvTypes);
                    used = 11;
                }
                if (FBillGroupId > 0) {
                    set("a_bill_group_id", FBillGroupId);
                    used = 15;
                }
                proc->SetUsedParamCount(used);
                proc->Execute();
                const QString ids = proc->ParamByName(QStringLiteral("a_new_bill_ids"))->AsString();
                if (!ids.isEmpty())
                    FNewBillIds += (FNewBillIds.isEmpty() ? QString() : QStringLiteral(",")) + ids;
                ++calls;
                Form->SetPosition(calls);
                Form->CheckCanceled(calls);
            }
        Form->SetStatus(QStringLiteral("Загрузка протокола..."));
        if (TbuDataContainer *log = Database()->FindContainer(QStringLiteral("event_log_bills_rebill")))
            log->SQLCheckUp(true, true);
        if (FNumerate)
            db->Execute(QStringLiteral("call bvx_numerate.numerate_objects(0, 0, :1)"), QVariantList{qint64(numIfEmpty)}, {});
        if (FtbNewBills) {
            if (!FNumerate)
                db->Execute(QStringLiteral("begin\ninsert into bills_tmp (bill_id) select distinct bill_id from "
                                           "bills_tmp_r;\ndelete from bills_tmp_r;\nend;"),
                            QVariantList{}, {});
            FtbNewBills->SQLAutoSelectRecords(QStringLiteral("b.bill_id in (select bill_id from bills_tmp)"), sqoAppend);
            if (FtbNewEntries)
                FtbNewEntries->SQLAutoSelectRecords(QString(), sqoAppend);
        }
        if (FCalcMode)
            db->Rollback();
        else
            db->Commit();
    } catch (...) {
        if (db->InTransaction())
            db->Rollback();
        throw;
    }
    Result = 0;
}

bool TDM::NumerateContracts(const QList<TbuRecord> &RecordList)
{
    FRecordList = RecordList;
    return ExecuteWithProgress(nullptr, QStringLiteral("Нумерация договоров"),
                               [this](TfrmProgress *f, qint32 &r) { NumerateCallback(f, r); }, ProgressErrorBox())
           >= 0;
}

void TDM::NumerateCallback(TfrmProgress *Form, qint32 &Result)
{
    Result = -1;
    if (MsgWarning(this, QStringLiteral("Все выделенные договоры будут перенумерованы. \nПродолжить?"), MB_OKCANCEL)
        != IDOK)
        return;
    Form->SetMaxPos(int(FRecordList.size()));
    TbuDBConnection *db = DBConnection();
    db->StartTransaction();
    Ttbclient_contracts *cc = Bindings()->client_contracts();
    QString name;
    try {
        // One call per contract, each with its id bound, so that a failure names its contract.
        for (int i = 0; i < FRecordList.size(); ++i) {
            Form->SetPosition(i + 1);
            Form->CheckCanceled(i + 1);
            name = cc->name().Field()->GetAsString(FRecordList[i]);
            db->Execute(QStringLiteral("call bvx_numerate.numerate_obj(:1, 1, 0)"),
                        QVariantList{qint64(cc->contract_id().GetAsInteger(FRecordList[i]))}, {});
        }
        const bool ok = ShowNumerationProblems ? ShowNumerationProblems() : true;
        if (!ok) {
            db->Rollback();
            return;
        }
        db->Commit();
    } catch (const EProgressCancelled &) {
        if (db->InTransaction())
            db->Rollback();
        throw;
    } catch (...) {
        if (db->InTransaction())
            db->Rollback();
        RethrowWithContext(QStringLiteral("при нумерации договоров ") + name);
    }
    Result = 1;
}

namespace {

struct TResetKind
{
    const char *caption, *question, *container, *idField, *nameField, *where, *error;
};

const TResetKind kResets[] = {
    {"Сброс пароля www-пользователей ресурсов",
     "Будут сброшены пароли у всех Web-пользователей ресурсов данной группы услуг. \nПродолжить?", "service_groups",
     "service_group_id", "name", "wire_id in (select wire_id from client_wires where service_group_id = :2)",
     "при сбросе пароля Web-пользователей ресурсов группы услуг "},
    {"Сброс пароля www-пользователей", "Будут сброшены пароли у всех Web-пользователей данного договора. \nПродолжить?",
     "client_contracts", "contract_id", "name", "contract_id = :2", "при сбросе пароля Web-пользователей договора "},
    {"Сброс пароля www-пользователей",
     "Будут сброшены пароли у всех Web-пользователей данной группы услуг. \nПродолжить?", "service_groups",
     "service_group_id", "name", "service_group_id = :2", "при сбросе пароля Web-пользователей группы услуг "},
};

} // namespace

bool TDM::ResetWWWPasswords(int Kind, qint32 Id, TbuDataContainer *Container)
{
    const TResetKind &k = kResets[Kind];
    const QString caption = QString::fromUtf8(k.caption);
    return ExecuteWithProgress(nullptr, caption, [&](TfrmProgress *Form, qint32 &Result) {
               Result = -1;
               if (MsgWarning(this, QString::fromUtf8(k.question), MB_OKCANCEL) != IDOK)
                   return;
               Form->SetMaxPos(1);
               TbuDataContainer *c = Container ? Container : Database()->GetContainer(QString::fromLatin1(k.container));
               TbuRecord r = nullptr;
               const QString name = c->Locate(QString::fromLatin1(k.idField), std::initializer_list<QVariant>{Id}, r)
                                        ? c->FieldByName(QString::fromLatin1(k.nameField))->GetAsString(r)
                                        : QString();
               TbuDBConnection *db = DBConnection();
               db->StartTransaction();
               try {
                   Form->CheckCanceled(1);
                   const QString password = TbvxGlobalParams::GetValue(QStringLiteral("www_users_password_on_reset"));
                   // An empty reset value would leave accounts that anyone can enter.
                   if (password.isEmpty())
                       throw EbvxException(QStringLiteral("Не задан пароль для сброса (глобальный параметр "
                                                          "\"www_users_password_on_reset\")"));
                   // The digest is computed in the same statement; the clear value travels only as a bind.
                   db->Execute(QStringLiteral("update www_users set password = brovix_md5(:1), plain_password = null "
                                              "where ")
                                   + QString::fromLatin1(k.where),
                               QVariantList{password, qint64(Id)}, {});
                   db->Commit();
               } catch (const EProgressCancelled &) {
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

bool TDM::WWWResetWiresPasswordForSrvGroup(qint32 SrvGroupId, TbuDataContainer *Container)
{
    FServiceGroupID = SrvGroupId;
    return ResetWWWPasswords(0, SrvGroupId, Container);
}

bool TDM::WWWResetPasswordForContract(qint32 ContractId, TbuDataContainer *Container)
{
    FContractID = ContractId;
    return ResetWWWPasswords(1, ContractId, Container);
}

bool TDM::WWWResetPasswordForSrvGroup(qint32 SrvGroupId, TbuDataContainer *Container)
{
    FServiceGroupID = SrvGroupId;
    return ResetWWWPasswords(2, SrvGroupId, Container);
}
