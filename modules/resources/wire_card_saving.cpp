// The resource card's checks of names and uniqueness, and its saving (see wire_card.h).
#include "resources/wire_card.h"

#include "resources/hardware_scripts_form.h"
#include "contracts/lock_history.h"
#include "contracts/serv_wire_links.h"
#include "packages/tariff_options.h"
#include "clientcard/web_users.h"
#include "accounts/wire_payments.h"

#include "accounts/select_account.h"
#include "resources/wire_picker.h"
#include "resources/wire_search.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/custom_params.h"
#include "parameters/entity_params.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "ui/data_module.h"
#include "ui/field_editors.h"
#include "ui/input_checks.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

#include "resources/wire_card_parts.h"

using namespace wirecard;

// Throws when the name does not fit and returns quietly otherwise. It reads WireType and
// WireSubTypeId from FRecord, so Save fills the record from the controls before calling it.
void TfrmClientWire::CheckWireName(const QString &Name) const
{
    QString mask;
    // The subtype's mask takes precedence. The type's mask is consulted only when there is no
    // subtype or the subtype has no mask of its own.
    if (FRecord.WireSubTypeId > 0)
        mask = Db().SubTypeNameMask(FRecord.WireSubTypeId);
    if (mask.isEmpty())
        mask = Db().TypeNameMask(FRecord.WireType);
    // The checks see the name as the ANSI code page has it.
    const QString ansi = FromAnsi(ToAnsi(Name));
    if (!mask.isEmpty()) {
        const QRegularExpression re(mask);
        // The match is not anchored by the code: a mask of [0-9]{3} accepts A1234, and only ^ and
        // $ in the mask itself make it cover the whole name. A mask that is not a valid expression
        // rejects every name.
        if (!re.isValid() || !re.match(ansi).hasMatch())
            throw EbvxException(QStringLiteral("Имя ресурса %1 не удовлетворяет маске названия %2").arg(Name, mask));
        // A mask replaces the checks by search type below; they apply only to types without one.
        return;
    }
    const QString searchType = Db().SearchType(FRecord.WireType);
    if (searchType == u"I"_qs) {
        if (!CheckIPAddressSpec(ansi))
            throw EbvxException(QStringLiteral("Неправильный ввод IP"));
    } else if (searchType == u"R"_qs || searchType == u"D"_qs) {
        if (!CheckNumberRange(ansi))
            throw EbvxException(QStringLiteral("Имя ресурса может состоять только из цифр"));
    }
}

// Returns 0 when no name is taken, -2 when at least one clashes and -1 when the test could not be
// completed. The ids of the clashing resources are left in FDupWiresID, which is emptied first,
// for Save and ShowClashes to use.
int TfrmClientWire::CheckUniqueness(const QStringList &Names, bool Strict)
{
    FDupWiresID.clear();
    const QString prefix = Db().RouteNamePrefix(FRecord.ServiceGroupId);
    // Strict tests as if the state were active and NoExt were off, whatever the card says. The
    // change is made on a copy, so the record to be saved keeps its own values.
    const bool active = Strict || Db().StateIsActive(FRecord.StateId);
    TClientWireData tested = FRecord;
    if (Strict)
        tested.NoExt = false;
    // Starts as failed. It becomes 0 only after the whole loop has run without a clash, so an
    // exception on the way cannot pass for a unique result.
    int result = -1;
    auto run = [&](TfrmProgress *Form) {
        if (Form)
            Form->SetMaxPos(int(Names.size()));
        // Names go to the database in groups of at most 100, each with the service group's prefix.
        // For 250 names the groups hold 100, 100 and 50, and the progress moves to 100, 200 and
        // 250.
        for (qsizetype at = 0; at < Names.size(); at += 100) {
            QStringList chunk;
            for (const QString &n : Names.mid(at, 100))
                chunk << prefix + n;
            for (const QString &part : Db().WiresInUse(chunk, active, tested)) {
                const qint64 id = part.trimmed().toLongLong();
                // Different groups may report the same resource, so each id is listed once.
                if (id > 0 && !FDupWiresID.contains(id))
                    FDupWiresID << id;
                // Any returned entry counts as a clash, even one that does not parse to a positive
                // id. The result can therefore be -2 while FDupWiresID is empty.
                result = -2;
            }
            if (Form)
                Form->SetPosition(int(qMin(at + 100, Names.size())));
        }
        if (result == -1)
            result = 0;
    };
    // The progress window needs a visible card as its parent. When the card is saved without being
    // shown, the same test runs directly and its errors are reported here.
    if (isVisible()) {
        ExecuteWithProgress(this, QStringLiteral("Проверка уникальности..."), [&](TfrmProgress *Form, qint32 &) {
            run(Form);
        }, [this](QObject *, const std::exception &e) { MsgError(this, ErrorText(e)); });
    } else {
        try {
            run(nullptr);
        } catch (const std::exception &e) {
            MsgError(this, ErrorText(e));
            return -1;
        }
    }
    return result;
}

// Copies the controls into FRecord without checking anything. Source, type and state are read by
// Save itself, because it refuses to go on without them. A combo box with nothing selected gives
// id 0.
void TfrmClientWire::StoreControls()
{
    FRecord.BeginDt = EditValue(edBegin);
    FRecord.EndDt = EditValue(edEnd);
    FRecord.WireQty = edQty->text().trimmed();
    FRecord.NoExt = cbNoExt->isChecked();
    FRecord.IsTransit = cbIsTransit->isChecked();
    FRecord.IsBeautiful = cbWireIsBeautiful->isChecked();
    FRecord.Remark = memRemark->toPlainText();
    FRecord.WireOperatorId = cbWireOperator->currentData().toLongLong();
    FRecord.ManagerId = cbManager->currentData().toLongLong();
    FRecord.WireSubTypeId = cbWireSubType->currentData().toLongLong();
    FRecord.AclTemplateId = cmbACLTemplate->currentData().toLongLong();
    // For new resources the names come from the multi-line list in Save, so the single name field
    // is read only when editing.
    if (!FInserting)
        FRecord.Name = edName->text().trimmed();
    if (!cbxHiddenUntil->isChecked())
        FRecord.HiddenUntil = QDateTime();
    else {
        const QDateTime d = EditValue(edHiddenUntil);
        // Ticked without a date means hidden with no end, stored as the special far date; unticked
        // stores no date at all.
        FRecord.HiddenUntil = d.isValid() ? d : HiddenForeverDate();
    }
}

// Asks the handler set on this card first, then the application-wide default; with neither the
// answer is yes. Save calls it after the rows are written but before the commit, so a refusal can
// still undo them.
bool TfrmClientWire::RebillConfirmed()
{
    if (OnCheckClosedResources)
        return OnCheckClosedResources(this);
    if (DefaultCheckClosedResources)
        return DefaultCheckClosedResources(this);
    return true;
}

// Runs in three stages: read and check the fields, test the names for uniqueness, then write under
// a savepoint. Returns true only when everything is written and either committed or left in the
// caller's transaction. On false the card normally stays open for correction; a refused rebilling
// closes it.
bool TfrmClientWire::Save()
{
    NotUniqFound = false;
    FDupWiresID.clear();
    try {
        // Source, type and state first.
        FRecord.SourceId = cbSource->currentData().toLongLong();
        FRecord.WireType = cbWireType->currentData().toString();
        if (FRecord.WireType.isEmpty())
            throw EbvxException(QStringLiteral("Укажите тип ресурса"));
        if (FRecord.SourceId <= 0)
            throw EbvxException(QStringLiteral("Укажите \"Источник\""));
        StoreControls();
        // The quantity is a number column: checked here, not left to the database's conversion.
        if (!FRecord.WireQty.isEmpty()) {
            // The checked text replaces what was typed, so the record carries an exact decimal. An
            // empty quantity is allowed and skips the check.
            const std::optional<QString> qty = ExactDecimalText(FRecord.WireQty);
            if (!qty) {
                edQty->setFocus();
                edQty->selectAll();
                throw EbvxException(
                    QStringLiteral("Поле \"Кол-во ресурсов для учета в планах платежей\": \"%1\" не является числом")
                        .arg(FRecord.WireQty));
            }
            FRecord.WireQty = *qty;
        }
        if (!FRecord.BeginDt.isValid())
            throw EbvxException(QStringLiteral("Укажите \"Дата начала действия\""));
        // An end date is optional. A start later than the end is only questioned, and the user may
        // insist on it.
        if (FRecord.EndDt.isValid() && FRecord.BeginDt > FRecord.EndDt
            && ConfirmationDlg(this, QStringLiteral("Дата начала действия больше даты конца действия. Продолжить?"),
                               {bvx_mbYes, bvx_mbNo})
                   != mrYes)
            return false; // back to the card, nothing saved
        // Must be set before CheckUniqueness, which looks up whether this state is active.
        FRecord.StateId = cbState->currentData().toString();
        if (FRecord.StateId.isEmpty())
            throw EbvxException(QStringLiteral("Укажите состояние ресурса"));
        CheckPages();

        std::set<QString> names; // sorted, each once
        if (FInserting) {
            // One name per line. Blank lines are skipped and repeated names collapse in the set,
            // so the lines "200", "", "100", "200" give 100 and 200.
            for (const QString &line : memNames->toPlainText().split(u'\n')) {
                const QString n = line.trimmed();
                if (n.isEmpty())
                    continue;
                CheckWireName(n);
                names.insert(n);
            }
            if (names.empty())
                throw EbvxException(QStringLiteral("Укажите названия ресурсов"));
            F_New_JouRemark = edJouRemark->text().trimmed();
            // "1" means one account shared by all new resources, "C" one account for each, and
            // empty means no new account.
            F_New_AccMode = rbAccOne->isChecked() ? u"1"_qs : rbAccEach->isChecked() ? u"C"_qs : QString();
            if (!F_New_AccMode.isEmpty()) {
                F_New_Currency = cbCurrency->currentData().toString();
                if (F_New_Currency.isEmpty())
                    throw EbvxException(QStringLiteral("Укажите валюту счета"));
                // The amount stays an exact decimal all the way to the database.
                const std::optional<QString> units = ExactDecimalText(edQtyUnits->text());
                if (!units)
                    throw EbvxException(QStringLiteral("'%1' is not a valid floating point value").arg(edQtyUnits->text()));
                // A minus sign is refused only if some digit is not zero. So -5 fails, while -0.00
                // passes and loses its sign below to become 0.00.
                if (units->startsWith(u'-') && units->contains(QRegularExpression(QStringLiteral("[1-9]"))))
                    throw EbvxException(QStringLiteral("Укажите первоначальное зачисление"));
                F_New_QtyUnits = units->startsWith(u'-') ? units->mid(1) : *units;
            }
            bool okSessions = false;
            F_New_MaxSessions = edMaxSessions->text().trimmed().toLongLong(&okSessions);
            // A failed conversion leaves 0 in the variable, which would be a valid limit. Setting
            // -1 sends empty or non-numeric text to the error below, while a typed 0 is accepted.
            if (!okSessions)
                F_New_MaxSessions = -1;
            if (F_New_MaxSessions < 0)
                throw EbvxException(QStringLiteral("Укажите максимальное число одн. сессий"));
            LastSourceId = FRecord.SourceId;
            LastWireType = FRecord.WireType;
            LastStateId = FRecord.StateId;
        } else {
            if (FRecord.Name.isEmpty())
                throw EbvxException(QStringLiteral("Укажите \"Название\""));
            CheckWireName(FRecord.Name);
            names.insert(FRecord.Name);
        }
        const QStringList list(names.begin(), names.end());

        int unique = CheckUniqueness(list);
        // An edited resource may be found under its own name. If resource 57 is edited, a list of
        // just 57 is no clash, but 57 and 91 remain one.
        if (unique == -2 && !FInserting && FDupWiresID == QList<qint64>{FRecord.WireId})
            unique = 0;
        if (unique == -2) {
            ShowClashes();
            return false; // the names stay in the card to be corrected
        }
        // The test itself failed and has already shown its error, so nothing more is said here.
        if (unique != 0)
            return false;

        // One unit of work from here on.
        if (!FDB->InTransaction())
            FDB->StartTransaction();
        // Marks the point to return to if this attempt fails. Writes made in the transaction
        // before it survive, and the user can correct the card and press OK again.
        Db().OkSavepoint();
        FSaving = true;
        try {
            if (FInserting)
                SaveNew(list);
            else
                SaveEdited();
            // Another session may have taken a name since the test: the database decides.
            Db().CheckNames();
            SavePages();
            // A refusal undoes the writes, forgets the new ids so that no caller picks up rows
            // that no longer exist, and closes the card through reject().
            if (!RebillConfirmed()) {
                Db().RollbackToOk();
                FSaving = false;
                NewWireIds.clear();
                FirstRecord = 0;
                Results = {};
                reject();
                return false;
            }
            // Within an outer transaction the commit is left to whoever opened it.
            if (!FOuterTransaction)
                FDB->Commit();
        } catch (const EWireNameInUse &e) {
            FSaving = false;
            NewWireIds.clear();
            FirstRecord = 0;
            // The rollback must precede the new test, or the rows just written could themselves be
            // found as holders of the names.
            Db().RollbackToOk();
            // What holds the name now, as the database tests it.
            if (CheckUniqueness(list, true) == -2 && !FInserting)
                FDupWiresID.removeAll(FRecord.WireId);
            if (FDupWiresID.isEmpty())
                MsgWarning(this, e.Message());
            else
                ShowClashes();
            return false;
        } catch (...) {
            FSaving = false;
            NewWireIds.clear();
            FirstRecord = 0;
            try {
                Db().RollbackToOk();
            } catch (const std::exception &) {
                // The first error is the one to show.
            }
            // Passed on to the outer handlers, which show the message, or stay silent for EAbort.
            throw;
        }
        FSaving = false;
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    return true;
}

// Tells the user about the clashes in FDupWiresID and, if wanted, opens their list. NotUniqFound
// is set only when the list was actually opened, not when the user declines or the list is
// disabled.
void TfrmClientWire::ShowClashes()
{
    const QString text =
        QStringLiteral("Найдены неуникальные ресурсы, пересекающиеся по периоду действия с ресурсами других клиентов.");
    if (_DisableAllWires) {
        MsgWarning(this, text);
        return;
    }
    if (MsgWarning(this, text + QStringLiteral("\r\n\r\nПоказать список ресурсов?"), MB_YESNO) != IDYES)
        return;
    // A handler replaces the built-in list. Otherwise the list is narrowed to the card's period,
    // source and type as well as to the clashing ids.
    if (OnShowClashes)
        OnShowClashes(this, FDupWiresID);
    else {
        TfrmViewClientWires view(this);
        view.Setup(FDB);
        view.SetBeginDt(FRecord.BeginDt);
        view.SetEndDt(FRecord.EndDt);
        view.SetSourceID(FRecord.SourceId);
        view.SetWireType(FRecord.WireType);
        view.SetWireIDList(FDupWiresID);
        view.Wires()->SetCWOptions(cwoCanEdit);
        view.exec();
    }
    NotUniqFound = true;
}

// Expects a sorted, non-empty list of distinct names and runs inside Save's savepoint. The order
// is log entry, accounts, resources, dependents, since each step needs ids from earlier ones. Any
// exception makes Save undo the whole batch.
void TfrmClientWire::SaveNew(const QStringList &Names)
{
    // For a new resource all four properties count as changed.
    Results = cwrEndDt | cwrBeginDt | cwrName | cwrSource;
    NewWireIds.clear();
    TWireGenLog log;
    log.WireType = FRecord.WireType;
    log.StateId = FRecord.StateId;
    // The names are sorted as text, so the first is not always the smallest number: of 9 and 10,
    // it is 10.
    log.StartName = Names.first();
    log.WireQty = Names.size();
    log.AccountMode = F_New_AccMode;
    log.Currency = F_New_Currency;
    log.QtyUnits = F_New_QtyUnits;
    log.MaxSessions = F_New_MaxSessions;
    log.Remark = F_New_JouRemark;
    log.ServiceGroupId = FRecord.ServiceGroupId;
    const qint64 genId = Db().InsertGenLog(log);
    // Accounts: one for all, or one per name.
    QHash<QString, qint64> accountOf;
    qint64 common = 0;
    if (!F_New_AccMode.isEmpty()) {
        if (_ClientID <= 0)
            throw EbvxException(QStringLiteral("Не указан клиент для балансовых счетов"));
        // The shared account is made with an empty name, and that emptiness tells it apart in the
        // loop. Save lets no blank names through, so accounts made per name cannot be mistaken for
        // it.
        const QStringList owners = F_New_AccMode == u"1"_qs ? QStringList{QString()} : Names;
        for (const QString &n : owners) {
            const qint64 id = Db().InsertAccount(_ClientID, F_New_Currency, F_New_QtyUnits, n, F_New_JouRemark);
            if (n.isEmpty())
                common = id;
            else
                accountOf.insert(n, id);
        }
    }
    // The resources, each row under its own savepoint so that every failing row is reported.
    QStringList failed;
    for (const QString &n : Names) {
        // Without an account mode the account chosen on the account page, if any.
        qint64 account = F_New_AccMode.isEmpty() ? FRecord.AccountId : 0;
        if (F_New_AccMode == u"1"_qs)
            account = common;
        else if (F_New_AccMode == u"C"_qs) {
            if (!accountOf.contains(n))
                throw EbvxException(QStringLiteral("Не найден БСР для ресурса: ") + n);
            account = accountOf.value(n);
            if (account <= 0)
                throw EbvxException(QStringLiteral("AccountID не определён для ресурса: ") + n);
        }
        Db().RowSavepoint();
        try {
            // The id is appended only after the insert has returned, so a failing row leaves none
            // behind.
            NewWireIds << Db().InsertWire(FRecord, n, account, genId);
        } catch (const std::exception &e) {
            // Undoes just this row, which lets the remaining names be tried in the same
            // transaction.
            Db().RollbackRow();
            failed << n + QStringLiteral(": ") + ErrorText(e);
        }
    }
    // One failed row fails the batch: with 3 names and 1 error, the message lists that one and
    // Save rolls back the other two as well.
    if (!failed.isEmpty())
        throw EbvxException(QStringLiteral("Ресурсы не созданы:\r\n") + failed.join(u"\r\n"_qs));
    FirstRecord = NewWireIds.value(0);
    for (qint64 id : NewWireIds)
        SaveDependents(id, true);
}

void TfrmClientWire::SaveEdited()
{
    // The remark of a free resource is written only if its page is the one being shown.
    if (FIsFreeWire && nbNames->currentWidget() == pgFree)
        Db().SaveFreeWireRemark(FRecord.WireId, memFreeRemark->toPlainText().trimmed());
    Results = {};
    // Results tells the caller which properties differ from FOriginal, the state before editing;
    // it stays empty if none of the four changed.
    if (FRecord.EndDt != FOriginal.EndDt)
        Results |= cwrEndDt;
    if (FRecord.BeginDt != FOriginal.BeginDt)
        Results |= cwrBeginDt;
    if (FRecord.Name != FOriginal.Name)
        Results |= cwrName;
    if (FRecord.SourceId != FOriginal.SourceId)
        Results |= cwrSource;
    Db().UpdateWire(FRecord, FOriginal);
    FirstRecord = FRecord.WireId;
    if (!_DisableDeps)
        SaveDependents(FRecord.WireId, false);
}

// Brings the stored links in line with the check marks by writing only the differences. If the
// dependents page was never built there are no marks to go by, so existing links are left alone.
void TfrmClientWire::SaveDependents(qint64 ParentId, bool New)
{
    if (_DisableDeps || !FDepsBuilt)
        return;
    for (int i = 0; i < vstDeps->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vstDeps->topLevelItem(i);
        const qint64 id = item->data(0, Qt::UserRole).toLongLong();
        const bool checked = item->checkState(0) == Qt::Checked;
        // A new parent has no links yet, so checked items are linked and none is unlinked. For an
        // existing one, a checked item already in FDepsRows needs no write, and an unchecked one
        // found there is unlinked.
        const bool linked = !New && FDepsRows.contains(id);
        if (checked && !linked) {
            Db().LinkDependent(id, ParentId);
            DepsModified = true;
        } else if (!checked && linked) {
            Db().UnlinkDependent(id, ParentId);
            DepsModified = true;
        }
    }
}

// The dialog closes only after a successful save; otherwise it stays open with its contents.
void TfrmClientWire::accept()
{
    if (Save())
        QDialog::accept();
}

void TfrmClientWire::reject()
{
    // Whatever the card wrote (an unlinked parent) goes back.
    try {
        if (FDB) {
            // In an outer transaction only the work done since the card was opened is undone,
            // leaving the caller's earlier writes in place. Otherwise the card's whole transaction
            // is rolled back.
            if (FOuterTransaction)
                Db().RollbackToOpen();
            else if (FDB->InTransaction() || FDB->InWriteTransaction())
                FDB->Rollback();
        }
    } catch (const std::exception &e) {
        // A failed rollback is reported but does not keep the card from closing.
        MsgError(this, ErrorText(e));
    }
    QDialog::reject();
}
