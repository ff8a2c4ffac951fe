/*
 * Shows one bill document in a dialog, lets the permitted parts be edited and stores it through
 * TBillEdit. Preload copies the header into FHeader and spreads it over the controls; Header()
 * goes the other way and lays the control values over a copy of FHeader, which still supplies
 * whatever has no editor, such as the client and the service groups. FDataLoaded is off while
 * Preload fills the controls, so several change handlers do nothing until the data is consistent.
 * Client, date and currency determine the VAT state, which is passed on to the entry frame.
 * Leaving without saving goes through done(), which may ask first.
 */
#include "bills/bill_editor.h"
#include "bills/bill_editor_widgets.h"

#include "bills/bill_dialogs.h"
#include "bills/data/bill_info.h"
#include "accounts/oper_journal.h"

#include "base/decimal_text.h"
#include "base/global_config.h"
#include "parameters/change_info.h"
#include "containers/container_database.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/global_params.h"
#include "base/message_sink.h"
#include "ui/form_layout.h"
#include "ui/input_string.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <stdexcept>

using namespace bill_editor_widgets;

namespace {

// The texts thrown in this code are narrow UTF-8 literals, so what() is decoded as UTF-8 and not
// by the system code page.
QString Message(const std::exception &E) { return QString::fromUtf8(E.what()); }

// A date that may be empty: its lowest value shows as a blank.
const QDate kNoDate(1900, 1, 1);
// The blank shown for the minimum date is a space, because Qt takes an empty special text as none
// at all. OptDate and SetOptDate work only with editors made here, since they rely on this
// minimum.
QDateEdit *OptDateEdit(QWidget *AParent, const char *AName)
{
    QDateEdit *d = DateEdit(AParent, AName);
    d->setMinimumDate(kNoDate);
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}
// SetOptDate and OptDate are a pair: an invalid date is stored as the minimum and read back as
// invalid. The date 01.01.1900 therefore cannot be held as a real value.
void SetOptDate(QDateEdit *AEdit, const QDate &ADate) { AEdit->setDate(ADate.isValid() ? ADate : kNoDate); }
QDate OptDate(const QDateEdit *AEdit) { return AEdit->date() == kNoDate ? QDate() : AEdit->date(); }

} // namespace

// ---------------------------------------------------------------------------------------------
// TfrmBill

TfrmBill::TfrmBill(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmBill"));
    setWindowTitle(QStringLiteral("Счет"));
    auto *v = new QVBoxLayout(this);
    auto *head = new QGridLayout;
    v->addLayout(head);
    int row = 0;
    // Builds a caption, a bold value label and a "..." button in one grid row, and moves on to the
    // next row. The label and button are references to pointers, so the call fills the dialog's
    // own members.
    const auto valueRow = [&](const QString &ACaption, QLabel *&ALabel, QToolButton *&AButton, const char *AName) {
        head->addWidget(new QLabel(ACaption, this), row, 0);
        ALabel = new QLabel(this);
        ALabel->setObjectName(QLatin1String(AName));
        Bold(ALabel);
        head->addWidget(ALabel, row, 1, 1, 2);
        AButton = new QToolButton(this);
        AButton->setText(QStringLiteral("..."));
        head->addWidget(AButton, row, 3);
        ++row;
    };
    valueRow(QStringLiteral("Клиент:"), lbClient, btnSelectClient, "lbClient");
    btnSelectClient->setToolTip(QStringLiteral("Выбрать клиента и договор"));
    // The contract is chosen together with the client, so its row needs no button of its own. The
    // helper creates one anyway, and it is hidden.
    QToolButton *none = nullptr;
    valueRow(QStringLiteral("Договор:"), lbContract, none, "lbContract");
    none->hide();
    valueRow(QStringLiteral("Группы услуг: *"), lbSrvGroup, btnSelectServiceGroups, "lbSrvGroup");
    btnSelectServiceGroups->setToolTip(QStringLiteral("Выбрать группы услуг"));
    lbSrvGroup->setWordWrap(true);

    // Places a caption and a widget in two neighbouring columns without advancing the row. Two
    // calls with columns 0 and 2 thus share a row, and the caller increments it afterwards.
    const auto pair = [&](const QString &ACaption, QWidget *AWidget, int AColumn) {
        head->addWidget(new QLabel(ACaption, this), row, AColumn);
        head->addWidget(AWidget, row, AColumn + 1);
    };
    cbOperCode = new QComboBox(this);
    cbOperCode->setObjectName(QStringLiteral("cbOperCode"));
    cbOperCode->setMaxVisibleItems(20);
    cbCurrency = new QComboBox(this);
    cbCurrency->setObjectName(QStringLiteral("cbCurrency"));
    pair(QStringLiteral("Оператор:"), cbOperCode, 0);
    pair(QStringLiteral("Валюта документа:"), cbCurrency, 2);
    ++row;
    cbAccountName = new QComboBox(this);
    cbAccountName->setObjectName(QStringLiteral("cbAccountName"));
    cbAccountName->setToolTip(QStringLiteral("Балансовый счет"));
    cbBillGroup = new QComboBox(this);
    cbBillGroup->setObjectName(QStringLiteral("cbBillGroup"));
    pair(QStringLiteral("Бал. счет:"), cbAccountName, 0);
    pair(QStringLiteral("Группа счетов:"), cbBillGroup, 2);
    ++row;
    edBase = new QLineEdit(this);
    edBase->setObjectName(QStringLiteral("edBase"));
    head->addWidget(new QLabel(QStringLiteral("Основание:"), this), row, 0);
    // The increment sits in the last call for the row, so the caption and the editor use the same
    // number.
    head->addWidget(edBase, row++, 1, 1, 3);
    cbDocType = new QComboBox(this);
    cbDocType->setObjectName(QStringLiteral("cbDocType"));
    edNumber = new QLineEdit(this);
    edNumber->setObjectName(QStringLiteral("edNumber"));
    pair(QStringLiteral("Документ:"), cbDocType, 0);
    pair(QStringLiteral("Номер:"), edNumber, 2);
    ++row;
    edRemark = new QLineEdit(this);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    head->addWidget(new QLabel(QStringLiteral("Примечание:"), this), row, 0);
    head->addWidget(edRemark, row++, 1, 1, 3);
    edBillDate = DateEdit(this, "edBillDate");
    pair(QStringLiteral("Дата:"), edBillDate, 0);
    edDocNo = new QLineEdit(this);
    edDocNo->setObjectName(QStringLiteral("edDocNo"));
    // Limits typing to whole numbers from 0 up. The field may also be left blank, which Header()
    // reads as 0.
    edDocNo->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), edDocNo));
    pair(QStringLiteral("Индекс группировки:"), edDocNo, 2);
    ++row;
    edBeginDate = DateEdit(this, "edBeginDate");
    edEndDate = DateEdit(this, "edEndDate");
    pair(QStringLiteral("Начало периода:"), edBeginDate, 0);
    pair(QStringLiteral("Конец периода:"), edEndDate, 2);
    ++row;
    pnlChangeDateManual = new QWidget(this);
    pnlChangeDateManual->setObjectName(QStringLiteral("pnlChangeDateManual"));
    auto *cd = new QHBoxLayout(pnlChangeDateManual);
    cd->setContentsMargins(0, 0, 0, 0);
    auto *cdLabel = new QLabel(QStringLiteral("Дата изменения:"), pnlChangeDateManual);
    cdLabel->setToolTip(QStringLiteral("Дата изменения для ручной правки"));
    cd->addWidget(cdLabel);
    edChangeDateManual = OptDateEdit(pnlChangeDateManual, "edChangeDateManual");
    cd->addWidget(edChangeDateManual);
    cd->addStretch(1);
    head->addWidget(pnlChangeDateManual, row++, 0, 1, 4);
    // Number and date groups side by side.
    const auto group = [this](QGroupBox *&ABox, const char *AName, const QString &ACaption, QLineEdit *&AEdit,
                              const char *AEditName, QDateEdit *&ADate, const char *ADateName, const QString &AEditLabel) {
        ABox = new QGroupBox(ACaption, this);
        ABox->setObjectName(QLatin1String(AName));
        auto *g = new QHBoxLayout(ABox);
        g->addWidget(new QLabel(AEditLabel, ABox));
        AEdit = new QLineEdit(ABox);
        AEdit->setObjectName(QLatin1String(AEditName));
        g->addWidget(AEdit, 1);
        g->addWidget(new QLabel(QStringLiteral("Дата:"), ABox));
        ADate = OptDateEdit(ABox, ADateName);
        g->addWidget(ADate);
    };
    // Each call creates the box with its number or name field and an optional date, and stores all
    // three in members through reference parameters.
    group(gbPaymAccDocParams, "gbPaymAccDocParams", QStringLiteral("Параметры платежно-расчетного документа:"),
          edPaymAccDocNum, "edPaymAccDocNum", edPaymAccDocDate, "edPaymAccDocDate", QStringLiteral("Номер:"));
    group(gbCorrDocParams, "gbCorrDocParams", QStringLiteral("Параметры исправления документа:"), edCorrDocNum,
          "edCorrDocNum", edCorrDocDate, "edCorrDocDate", QStringLiteral("Номер:"));
    group(gbReceiver, "gbReceiver", QStringLiteral("Отметка о получении:"), edReceiverName, "edReceiverName",
          edReceiverDt, "edReceiverDt", QStringLiteral("Кто:"));
    // The first two boxes share a row, and only the second call advances it.
    head->addWidget(gbPaymAccDocParams, row, 0, 1, 2);
    head->addWidget(gbCorrDocParams, row++, 2, 1, 2);
    head->addWidget(gbReceiver, row++, 0, 1, 4);
    head->setColumnStretch(1, 1);
    head->setColumnStretch(3, 1);

    frameEntries = new TframeBillEntries(this);
    v->addWidget(frameEntries, 1);

    auto *bottom = new QHBoxLayout;
    btnNds = new QToolButton(this);
    btnNds->setObjectName(QStringLiteral("btnNds"));
    btnNds->setPopupMode(QToolButton::InstantPopup);
    auto *ndsMenu = new QMenu(btnNds);
    // The first action means VAT included in the price and the second VAT added to it; they are
    // connected below to SetNdsUsage with true and false.
    tbiNdsType1 = ndsMenu->addAction(QStringLiteral("НДС: Включенный"));
    tbiNdsType2 = ndsMenu->addAction(QStringLiteral("НДС: Добавленный"));
    btnNds->setMenu(ndsMenu);
    bottom->addWidget(btnNds);
    auto *history = new QPushButton(QStringLiteral("История"), this);
    history->setObjectName(QStringLiteral("btnHistory"));
    history->setToolTip(QStringLiteral("История состояний документа"));
    bottom->addWidget(history);
    auto *protocol = new QPushButton(QStringLiteral("Протокол изменений"), this);
    protocol->setObjectName(QStringLiteral("btnProtocol"));
    bottom->addWidget(protocol);
    auto *preview = new QToolButton(this);
    preview->setObjectName(QStringLiteral("btnPrintPreview"));
    auto *print = new QToolButton(this);
    print->setObjectName(QStringLiteral("btnPrint"));
    bottom->addWidget(preview);
    bottom->addWidget(print);
    bottom->addStretch(1);
    auto *save = new QPushButton(QStringLiteral("Сохранить и закрыть"), this);
    save->setObjectName(QStringLiteral("btnSave"));
    save->setToolTip(QStringLiteral("Сохранить документ и закрыть"));
    save->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    bottom->addWidget(save);
    bottom->addWidget(cancel);
    v->addLayout(bottom);
    // The work hangs on the actions, and the buttons merely trigger them. An action disabled in
    // Preload ignores trigger(), so its handler does not run even if a button is clicked.
    acSave = new QAction(QStringLiteral("Сохранить и закрыть"), this);
    acSelectClient = new QAction(QStringLiteral("..."), this);
    acHistory = new QAction(QStringLiteral("История"), this);
    connect(history, &QPushButton::clicked, acHistory, &QAction::trigger);
    connect(acHistory, &QAction::triggered, this, [this] {
        if (FHeader.Id > 0)
            HistoryDialog()->exec();
    });
    acSelectServiceGroups = new QAction(QStringLiteral("..."), this);
    acProtocol = new QAction(QStringLiteral("Протокол изменений"), this);
    connect(protocol, &QPushButton::clicked, acProtocol, &QAction::trigger);
    connect(acProtocol, &QAction::triggered, this, [this] {
        if (FHeader.Id <= 0)
            return;
        // A null result means that there is no change protocol to show for this document, and the
        // user is told so.
        if (std::unique_ptr<QDialog> d = ProtocolDialog())
            d->exec();
        else
            MsgInfo(this, QStringLiteral("Изменения документов не протоколируются"));
    });
    acPrintPreview = new QAction(QIcon::fromTheme(QStringLiteral("document-print-preview")),
                                 QStringLiteral("Предварительный просмотр"), this);
    acPrint = new QAction(QIcon::fromTheme(QStringLiteral("document-print")), QStringLiteral("Печать документа"), this);
    // The text and icon text are set before setDefaultAction, because the tool button takes its
    // caption and tooltip from the action. The short captions are UTF-8 literals.
    for (auto [a, b, t] : {std::tuple{acPrintPreview, preview, "Просмотр"}, {acPrint, print, "Печать"}}) {
        a->setToolTip(a->text());
        a->setIconText(QString::fromUtf8(t));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // The forms print what is stored: a document being made has nothing to print yet.
    const auto printDoc = [this](bool APreview) {
        if (FHeader.Id <= 0 || !PrintDocument)
            return;
        FHeader = Header();
        PrintDocument(FHeader.Id, APreview);
    };
    connect(acPrintPreview, &QAction::triggered, this, [printDoc] { printDoc(true); });
    connect(acPrint, &QAction::triggered, this, [printDoc] { printDoc(false); });

    connect(save, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(acSave, &QAction::triggered, this, [this] {
        // Closes through the base class and not through the override below, since a document that
        // has just been stored needs no question about lost changes. If Save fails the dialog
        // stays open.
        if (Save())
            QDialog::done(QDialog::Accepted);
    });
    // Leads through reject() to done(), where unsaved changes are asked about.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSelectClient, &QToolButton::clicked, acSelectClient, &QAction::trigger);
    connect(btnSelectServiceGroups, &QToolButton::clicked, acSelectServiceGroups, &QAction::trigger);
    connect(acSelectClient, &QAction::triggered, this, [this] {
        // The current contract is passed in so that the selection window can mark it. SetContract
        // is called only after a confirmed choice.
        qint64 contract = FHeader.ContractId, client = 0;
        QString contractName, clientName;
        if (SelectContract(this, contract, client, contractName, clientName))
            SetContract(contract, client, contractName, clientName);
    });
    connect(acSelectServiceGroups, &QAction::triggered, this, [this] {
        QList<qint64> chosen;
        // The groups may be held as a comma-separated list, as a single id, or both. With the list
        // "5,7" and the single id 7, the result is 5 and 7, without a duplicate.
        for (const QString &s : FHeader.ServiceGroupIds.split(QLatin1Char(','), Qt::SkipEmptyParts))
            chosen << s.toLongLong();
        if (FHeader.ServiceGroupId > 0 && !chosen.contains(FHeader.ServiceGroupId))
            chosen << FHeader.ServiceGroupId;
        if (SelectServiceGroups(this, FHeader.ContractId, chosen))
            SetServiceGroups(chosen);
    });
    connect(tbiNdsType1, &QAction::triggered, this, [this] { SetNdsUsage(true); });
    connect(tbiNdsType2, &QAction::triggered, this, [this] { SetNdsUsage(false); });
    // aboutToShow fires before the menu is on screen, so a direct close here would have nothing to
    // close. The queued call runs once the menu has opened and takes it down again.
    connect(ndsMenu, &QMenu::aboutToShow, this, [this, ndsMenu] {
        // The VAT mode changes only while a manual document has no entries.
        if (!FHeader.IsManual || !frameEntries->Entries().isEmpty())
            QMetaObject::invokeMethod(ndsMenu, &QMenu::close, Qt::QueuedConnection);
    });
    // The account choice depends on the operator. During Preload the list is filled once at the
    // end, so changes made by the filling itself are skipped.
    connect(cbOperCode, &QComboBox::currentIndexChanged, this, [this] {
        if (FDataLoaded)
            RefillAccounts();
    });
    connect(cbCurrency, &QComboBox::currentIndexChanged, this, [this] {
        if (!FDataLoaded)
            return;
        // The new currency goes to the entry frame first; then the accounts, which are filtered by
        // currency, and the VAT rate, which is looked up by currency, are brought up to date.
        FHeader.Currency = CodeOf(cbCurrency);
        frameEntries->SetBill(Header());
        RefillAccounts();
        UpdateVatState();
    });
    connect(edBillDate, &QDateEdit::dateChanged, this, [this] {
        if (!FDataLoaded)
            return;
        // The VAT rate is looked up for the date of the document, so a new date can change the
        // rate, the caption and the entry frame's state.
        FHeader.BillDate = edBillDate->date();
        UpdateVatState();
    });
    // The first entry locks the currency and removing the last one frees it again, so the lock is
    // re-evaluated on every change of the entries.
    connect(frameEntries, &TframeBillEntries::Changed, this, &TfrmBill::ApplyCurrencyLock);
    // A hook for the entry frame: it gets the header as it stands in the controls now, and an
    // empty currency code ends in an exception.
    frameEntries->BeforeNewEntry = [this] {
        FHeader = Header();
        frameEntries->SetBill(FHeader);
        if (FHeader.Currency.isEmpty())
            throw std::runtime_error("Выберите валюту");
    };
    // Held in a member, so the way of asking can be replaced. A replacement must return IDYES or
    // IDCANCEL for these answers; done() treats any other value as a refusal to save.
    Question = [this](const QString &AText) { return QuestionYesNoCancel(AText); };
    resize(820, 640);
}

// Brings the whole dialog to the state of the given document. The order matters: lists before
// selections, the bill date before the period dates that default to it, the entries before the
// currency lock, and the read-only state before the account list.
void TfrmBill::Preload(const TBillEdit::THeader &AHeader, const QList<TBillEdit::TEntry> &AEntries)
{
    // Filling combos and setting dates emits the same signals as the user's edits. With the flag
    // off, the currency, operator and date handlers return at once and do not work on half-loaded
    // data.
    FDataLoaded = false;
    FHeader = AHeader;
    // Kept for done(), which compares it with the total of the entries to find out whether they
    // were changed.
    FStoredTotal = U(AHeader.Total);
    TbuDBConnection *db = CurrentDBConnection();
    Fill(cbOperCode, TBillEdit::Operators(db), true, true);
    Fill(cbCurrency, TBillEdit::Currencies(db), true, true);
    Fill(cbBillGroup, TBillEdit::BillGroups(db), false, true);
    Fill(cbDocType, TBillEdit::DocTypes(db), false, false);
    Select(cbOperCode, AHeader.OperCode);
    Select(cbCurrency, AHeader.Currency);
    // An id of 0 or less stands for no group and is passed on as a null QVariant, not as the
    // number.
    Select(cbBillGroup, AHeader.BillGroupId > 0 ? QVariant(AHeader.BillGroupId) : QVariant());
    Select(cbDocType, AHeader.DocTypeId);
    // A document without a type takes the first one in the list, if there is one.
    if (AHeader.DocTypeId <= 0 && cbDocType->count())
        cbDocType->setCurrentIndex(0);
    lbClient->setText(AHeader.Client);
    lbClient->setToolTip(AHeader.Client);
    lbContract->setText(AHeader.Contract);
    lbSrvGroup->setText(AHeader.ServiceGroupNames);
    edBase->setText(AHeader.Base);
    edNumber->setText(AHeader.Number);
    edRemark->setText(AHeader.Remark);
    // A grouping index of 0 is shown as a blank, and Header() turns the blank back into 0.
    edDocNo->setText(AHeader.DocNo > 0 ? QString::number(AHeader.DocNo) : QString());
    edBillDate->setDate(AHeader.BillDate.isValid() ? AHeader.BillDate : QDate::currentDate());
    // Missing period dates take the bill date, which is why edBillDate is set first. With a bill
    // date of 15.03 and no period, both editors show 15.03.
    edBeginDate->setDate(AHeader.BeginDate.isValid() ? AHeader.BeginDate : edBillDate->date());
    edEndDate->setDate(AHeader.EndDate.isValid() ? AHeader.EndDate : edBillDate->date());
    // A correction document has most of its fields locked even when it is manual; ApplyReadOnly
    // and ApplyCurrencyLock read this flag.
    FIsCorr = AHeader.DocTypeCode == QLatin1String("BILL_CORR");
    // The optional groups: the settlement and correction of an invoice where the installation
    // shows them, the receipt mark always, the date by hand for a replacement of a storned document.
    const bool invoice = AHeader.DocTypeCode == QLatin1String("INVOICE");
    gbPaymAccDocParams->setVisible(invoice && TbvxGlobalParams::GetBoolean(QStringLiteral("paym_acc_doc_params_show"), false));
    gbCorrDocParams->setVisible(invoice && TbvxGlobalParams::GetBoolean(QStringLiteral("corr_doc_params_show"), false));
    pnlChangeDateManual->setVisible(AHeader.ReplaceStornoBillId != 0);
    edPaymAccDocNum->setText(AHeader.PaymAccDocNum);
    SetOptDate(edPaymAccDocDate, AHeader.PaymAccDocDate);
    edCorrDocNum->setText(AHeader.CorrDocNum);
    SetOptDate(edCorrDocDate, AHeader.CorrDocDate);
    edReceiverName->setText(AHeader.ReceivedName);
    SetOptDate(edReceiverDt, AHeader.ReceivedDate);
    SetOptDate(edChangeDateManual, AHeader.ChangeDateManual);
    if (AHeader.Id > 0 && !AHeader.DocType.isEmpty())
        setWindowTitle(AHeader.DocType);
    frameEntries->SetLookups(TBillEdit::EntryTypes(db), TBillEdit::ServiceTypes(db));
    frameEntries->Preinit(AHeader, FIsCorr);
    frameEntries->SetShowEmpty(GlobalReadInteger(QStringLiteral("setup"), QStringLiteral("show_empty_entries"), 0) != 0);
    // A paid primary document keeps its entries as they are.
    frameEntries->SetReadOnly(AHeader.IsPaid() && AHeader.BaseDocType);
    frameEntries->SetEntries(AEntries);
    // Must precede RefillAccounts, which chooses its query by whether the account combo is
    // enabled.
    ApplyReadOnly();
    RefillAccounts();
    // RefillAccounts tries to keep the account selected before, which may belong to a previously
    // loaded document, so the account of this one is selected explicitly.
    Select(cbAccountName, AHeader.AccountId > 0 ? QVariant(AHeader.AccountId) : QVariant());
    // ApplyReadOnly has just enabled or disabled the currency without looking at the entries, so
    // the stricter rule is applied after it.
    ApplyCurrencyLock();
    UpdateVatState();
    // History, protocol and the printed forms belong to a stored document.
    const bool stored = AHeader.Id > 0;
    for (QAction *a : {acHistory, acProtocol, acPrintPreview, acPrint})
        a->setEnabled(stored);
    for (const char *n : {"btnHistory", "btnProtocol"})
        if (auto *b = findChild<QPushButton *>(QLatin1String(n)))
            b->setEnabled(stored);
    // The buttons are shown only if PrintDocument is already set, so the owner has to assign it
    // before calling Preload.
    for (const char *n : {"btnPrintPreview", "btnPrint"})
        if (auto *b = findChild<QToolButton *>(QLatin1String(n)))
            b->setVisible(bool(PrintDocument));
    // From here on, changes in the controls count as the user's and the handlers act on them.
    FDataLoaded = true;
    edBase->setFocus();
}

// Builds the window with the change records of the stored document. Returns null if there is no
// database, no "bills" container, no stored id or no frame, and the caller must check for that.
// The dialog also has this window as its parent; deleting it through the unique_ptr first removes
// it from the parent's children, so it is not deleted twice.
std::unique_ptr<QDialog> TfrmBill::ProtocolDialog()
{
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *c = db ? db->FindContainer(QStringLiteral("bills")) : nullptr;
    if (!c || FHeader.Id <= 0)
        return nullptr;
    auto d = std::make_unique<QDialog>(this);
    d->setObjectName(QStringLiteral("frmBillChangeInfo"));
    d->setWindowTitle(QStringLiteral("Протокол изменений"));
    auto *v = new QVBoxLayout(d.get());
    auto *host = new QWidget(d.get());
    v->addWidget(host, 1);
    auto *b = Captioned(new QDialogButtonBox(QDialogButtonBox::Close, d.get()));
    connect(b, &QDialogButtonBox::rejected, d.get(), &QDialog::reject);
    v->addWidget(b);
    // The history key of a document is its id alone.
    TframeChangeInfo *frame = CreateChangeInfoFrame(d.get(), host, c, nullptr, {}, QString::number(FHeader.Id), true);
    // Returning here destroys the half-built dialog together with its child widgets.
    if (!frame)
        return nullptr;
    // The heading is put together from the parts that are present, for example "Счет № 15 от
    // 02.03.2024" with the client on a second line. Without a type name the general word is used.
    QString head = (FHeader.DocType.isEmpty() ? QStringLiteral("Документ") : FHeader.DocType) + QStringLiteral(" № ")
                   + FHeader.Number;
    if (FHeader.BillDate.isValid())
        head += QStringLiteral(" от ") + FHeader.BillDate.toString(QStringLiteral("dd.MM.yyyy"));
    if (!FHeader.Client.isEmpty())
        head += QLatin1Char('\n') + QStringLiteral("Клиент: ") + FHeader.Client;
    frame->SetHeader(head);
    // The frame is closed when the dialog finishes, while it still exists as a widget. Naming the
    // frame as the context drops the connection if the frame goes first.
    connect(d.get(), &QDialog::finished, frame, [frame] {
        frame->Close();
        frame->Done();
    });
    d->resize(760, 460);
    return d;
}

// Only a manual document that is not a correction can have these fields changed. The account
// combo's state set here also steers RefillAccounts, so a change of FHeader.IsManual or FIsCorr
// calls for both.
void TfrmBill::ApplyReadOnly()
{
    const bool fixed = !FHeader.IsManual || FIsCorr;
    for (QWidget *w : std::initializer_list<QWidget *>{cbOperCode, cbCurrency, cbBillGroup, cbDocType, edBeginDate,
                                                       edEndDate, cbAccountName, edChangeDateManual})
        w->setEnabled(!fixed);
    // The selection buttons disappear for a document that is not manual, but for a manual
    // correction they stay visible and are only disabled. Service groups also need a contract to
    // choose from.
    btnSelectClient->setVisible(FHeader.IsManual);
    btnSelectServiceGroups->setVisible(FHeader.IsManual);
    btnSelectClient->setEnabled(FHeader.IsManual && !FIsCorr);
    btnSelectServiceGroups->setEnabled(FHeader.IsManual && !FIsCorr && FHeader.ContractId > 0);
}

void TfrmBill::ApplyCurrencyLock()
{
    // Once there are entries the currency is fixed, so their sums cannot end up under another
    // currency.
    cbCurrency->setEnabled(FHeader.IsManual && !FIsCorr && frameEntries->Entries().isEmpty());
}

void TfrmBill::RefillAccounts()
{
    // Remembers the current choice before the list is replaced. If nothing is selected yet, the
    // account of the document is used, provided it has one.
    const QVariant keep = cbAccountName->currentData().isValid() ? cbAccountName->currentData()
                                                                : (FHeader.AccountId > 0 ? QVariant(FHeader.AccountId) : QVariant());
    QList<TBillEdit::TChoice> accounts;
    TbuDBConnection *db = CurrentDBConnection();
    // An enabled combo offers the accounts that fit the client, contract, currency and operator. A
    // locked one only has to display its account, so the client's accounts are asked for without
    // those filters and just the matching id is kept; it is therefore shown even if it would not
    // pass the filters.
    if (cbAccountName->isEnabled())
        accounts = TBillEdit::Accounts(db, FHeader.ClientId, FHeader.ContractId, CodeOf(cbCurrency), CodeOf(cbOperCode));
    else if (FHeader.AccountId > 0)
        for (const TBillEdit::TChoice &a : TBillEdit::Accounts(db, FHeader.ClientId, 0, QString(), QString()))
            if (a.Id == FHeader.AccountId)
                accounts << a;
    // Clearing and refilling would otherwise announce selection changes that the user did not
    // make.
    const QSignalBlocker b(cbAccountName);
    Fill(cbAccountName, accounts, false, true);
    Select(cbAccountName, keep);
}

// Works out anew whether VAT applies and passes the result to the menu, the button caption and the
// entry frame. It has to be called after each change of client, currency, bill date or VAT mode.
void TfrmBill::UpdateVatState()
{
    TbuDBConnection *db = CurrentDBConnection();
    FNds = TBillEdit::NdsRate(db, edBillDate->date(), CodeOf(cbCurrency));
    // VAT applies only with a positive rate, a known client and a client who is not a diplomat.
    // The order of the tests avoids the client query when the rate is 0 or no client is chosen.
    const bool applies = FNds > 0 && FHeader.ClientId != 0 && !TBillEdit::IsDiplomat(db, FHeader.ClientId);
    FWithoutNds = !applies;
    btnNds->setEnabled(applies);
    tbiNdsType1->setVisible(applies);
    tbiNdsType2->setVisible(applies);
    // A rate of 0 is passed for the caption when VAT does not apply, even if FNds itself is
    // positive, as it can be for a diplomat.
    btnNds->setText(TBillVat::Caption(applies ? FNds : 0, FHeader.NdsIncluded));
    frameEntries->SetVat(FWithoutNds, FNds);
    frameEntries->SetBill(Header());
}

void TfrmBill::SetNdsUsage(bool AIncluded)
{
    // The same condition as on the menu, repeated because the menu is closed only after it has
    // opened and the action could still be triggered.
    if (!FHeader.IsManual || !frameEntries->Entries().isEmpty())
        return;
    FHeader.NdsIncluded = AIncluded;
    UpdateVatState();
}

// Changes contract and client together, then brings everything that depends on them up to date.
// Choosing the same contract again changes nothing, so the selected groups and a base typed by
// hand survive.
void TfrmBill::SetContract(qint64 AContractId, qint64 AClientId, const QString &AContract, const QString &AClient)
{
    if (AContractId == FHeader.ContractId)
        return;
    FHeader.ContractId = AContractId;
    FHeader.ClientId = AClientId;
    FHeader.Contract = AContract;
    FHeader.Client = AClient;
    lbContract->setText(AContract);
    lbClient->setText(AClient);
    lbClient->setToolTip(AClient);
    // An empty list means no restriction, so the groups of the new contract are loaded and those
    // of the old one dropped. FHeader.ContractId must be set by now, because the call reads it.
    SetServiceGroups({});
    edBase->setText(AContract);
    btnSelectServiceGroups->setEnabled(FHeader.IsManual && !FIsCorr && AContractId > 0);
    // Both calls use the new client from FHeader: the first for the VAT state, the second for the
    // accounts.
    UpdateVatState();
    RefillAccounts();
}

// Takes the groups of the current contract, limited to AAllowed. An empty list is passed as a null
// pointer, which means unrestricted and not "none".
void TfrmBill::SetServiceGroups(const QList<qint64> &AAllowed)
{
    const TBillEdit::TGroups g =
        TBillEdit::ContractGroups(CurrentDBConnection(), FHeader.ContractId, AAllowed.isEmpty() ? nullptr : &AAllowed);
    FHeader.ServiceGroupId = g.Single;
    FHeader.ServiceGroupIds = g.Ids;
    FHeader.ServiceGroupNames = g.Names;
    lbSrvGroup->setText(g.Names);
}

// Returns the document as the controls show it now and leaves FHeader unchanged. Id, client,
// contract, service groups and the VAT mode have no editor read here and come from FHeader, so
// handlers that change them must write to FHeader.
TBillEdit::THeader TfrmBill::Header()
{
    TBillEdit::THeader h = FHeader;
    h.OperCode = CodeOf(cbOperCode);
    h.Currency = CodeOf(cbCurrency);
    h.AccountId = IdOf(cbAccountName);
    h.BillGroupId = IdOf(cbBillGroup);
    h.DocTypeId = IdOf(cbDocType);
    h.Base = edBase->text().trimmed();
    h.Number = edNumber->text().trimmed();
    h.Remark = edRemark->text().trimmed();
    h.DocNo = edDocNo->text().trimmed().toLongLong();
    h.BillDate = edBillDate->date();
    h.BeginDate = edBeginDate->date();
    h.EndDate = edEndDate->date();
    // A hidden group keeps what the document holds.
    if (!gbPaymAccDocParams->isHidden()) {
        h.PaymAccDocNum = edPaymAccDocNum->text().trimmed();
        h.PaymAccDocDate = OptDate(edPaymAccDocDate);
    }
    // isHidden() tells whether the group itself was hidden by Preload. isVisible() would also be
    // false for a group that is in use while the dialog is not on screen, and its edits would be
    // lost.
    if (!gbCorrDocParams->isHidden()) {
        h.CorrDocNum = edCorrDocNum->text().trimmed();
        h.CorrDocDate = OptDate(edCorrDocDate);
    }
    h.ReceivedName = edReceiverName->text().trimmed();
    h.ReceivedDate = OptDate(edReceiverDt);
    if (!pnlChangeDateManual->isHidden() && FHeader.IsManual)
        h.ChangeDateManual = OptDate(edChangeDateManual);
    return h;
}

// Stores the document and its entries and returns true on success. Every failure, including the
// checks below, ends as an exception that is shown here, so callers need only the result.
bool TfrmBill::Save()
{
    try {
        TBillEdit::THeader h = Header();
        // Client, contract and groups are checked for a new document only; an existing one is
        // passed on without these checks.
        if (h.Id == 0) {
            if (h.ClientId == 0)
                throw std::runtime_error("Укажите Клиента");
            if (h.ContractId == 0)
                throw std::runtime_error("Укажите Договор");
            // Either form of the group choice is enough, the single id or the list.
            if (h.ServiceGroupId == 0 && h.ServiceGroupIds.isEmpty())
                throw std::runtime_error("Укажите Группу услуг");
        }
        // A VAT-free document carries no VAT in its mode either.
        if (FWithoutNds && h.Id == 0)
            h.NdsIncluded = true;
        // Only FHeader takes the returned id, while h.Id keeps the value from before saving. For a
        // new document stored as 501, FHeader.Id is 501 and h.Id is still 0, which the numbering
        // test below depends on.
        FHeader.Id = TBillEdit::Save(CurrentDBConnection(), h, frameEntries->Entries());
        FSaved = true;
        // A new document left without a number takes the next one of its type's numerator; the
        // document is saved either way, and a refused number is said.
        if (h.Id == 0 && h.Number.isEmpty()) {
            // A separate try keeps a numbering error away from the outer handler, which would
            // report the whole save as failed although the document is already stored.
            try {
                TBillEdit::NumberIfNumerated(CurrentDBConnection(), FHeader.Id, h.DocTypeId);
            } catch (const std::exception &e) {
                ErrorDlg(this, QStringLiteral("Документ сохранён без номера: ") + Message(e), {bvx_mbOK});
            }
        }
        return true;
    } catch (const std::exception &e) {
        ErrorDlg(this, Message(e), {bvx_mbOK});
        return false;
    }
}

// Closing as accepted, closing after a successful save and closing a document never stored pass
// without questions. Otherwise up to two questions follow, and Cancel in either returns without
// the base call, which keeps the dialog open.
void TfrmBill::done(int Result)
{
    if (Result != QDialog::Accepted && !FSaved && FHeader.Id > 0) {
        // An existing document whose totals the entries changed: ask before dropping the change.
        const TframeBillEntries::TTotals t = frameEntries->CalculateTotals(TframeBillEntries::smBillCurr);
        // With a stored total of 1200 and entries that now add up to 1500 the user is asked.
        // Entries changed so that the total is still 1200 do not raise this question.
        if (t.TotalSum != FStoredTotal) {
            const int answer = Question(QStringLiteral("Изменились итоговые суммы. Сохранить изменения?"));
            if (answer == IDCANCEL)
                return;
            if (answer == IDYES) {
                // If saving fails the dialog stays open, as Save has already shown the error. A No
                // goes on to the check of the parameters below.
                if (Save())
                    QDialog::done(QDialog::Accepted);
                return;
            }
        }
        // The settlement and correction parameters changed: ask before dropping them.
        const TBillEdit::THeader h = Header();
        // Each pair of number and date is compared only while its group is shown, since a hidden
        // group cannot have been edited.
        const bool changed = (!gbCorrDocParams->isHidden() &&
                              (h.CorrDocNum != FHeader.CorrDocNum || h.CorrDocDate != FHeader.CorrDocDate)) ||
                             (!gbPaymAccDocParams->isHidden() &&
                              (h.PaymAccDocNum != FHeader.PaymAccDocNum || h.PaymAccDocDate != FHeader.PaymAccDocDate));
        if (changed) {
            const int answer = Question(QStringLiteral("Изменились параметры (платежно-расчетного документа, исправления "
                                                       "документа). Сохранить изменения данных параметров?"));
            if (answer == IDCANCEL)
                return;
            if (answer == IDYES) {
                if (Save())
                    QDialog::done(QDialog::Accepted);
                return;
            }
        }
    }
    // Reached when nothing was changed, when the user declined to save, or when no question
    // applied; the edits still in the controls are dropped.
    QDialog::done(Result);
}

// Reads the states once while building the window, so the table is a snapshot in the order the
// query returned. The caller owns the dialog and has to run it.
std::unique_ptr<QDialog> TfrmBill::HistoryDialog()
{
    auto d = std::make_unique<QDialog>(this);
    d->setObjectName(QStringLiteral("frmBillStates"));
    d->setWindowTitle(QStringLiteral("История состояний документа"));
    auto *v = new QVBoxLayout(d.get());
    const QList<TBillEdit::TStateRow> rows = TBillEdit::StateHistory(CurrentDBConnection(), FHeader.Id);
    // A document without recorded states gives a table with headers and no rows.
    auto *t = new QTableWidget(int(rows.size()), 3, d.get());
    t->setObjectName(QStringLiteral("vstStates"));
    t->setHorizontalHeaderLabels({QStringLiteral("Состояние"), QStringLiteral("Дата"), QStringLiteral("Кто")});
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < rows.size(); ++r) {
        t->setItem(r, 0, new QTableWidgetItem(rows[r].State));
        t->setItem(r, 1, new QTableWidgetItem(rows[r].Dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
        t->setItem(r, 2, new QTableWidgetItem(rows[r].Staff));
    }
    t->horizontalHeader()->setStretchLastSection(true);
    t->resizeColumnsToContents();
    v->addWidget(t);
    auto *b = Captioned(new QDialogButtonBox(QDialogButtonBox::Close, d.get()));
    connect(b, &QDialogButtonBox::rejected, d.get(), &QDialog::reject);
    v->addWidget(b);
    d->resize(480, 300);
    return d;
}
