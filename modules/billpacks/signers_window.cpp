/*
 * Maintains the documents to be signed, the signers of each and the kinds of signature. The main
 * window keeps FDocs and FSigners in step with its two tables, so a current row is also an index
 * into its list; Reload fills the documents and then calls ShowSigners for the current one.
 * Actions open an editor dialog, save the record it returns through TSignersData and refresh with
 * the id to select. Editors work on a copy of the record and write nothing themselves when their
 * fields change. Button actions run inside Guarded, which turns exceptions into messages.
 */
#include "billpacks/signers_window.h"

#include "clientcard/all_clients.h"
#include "parameters/classifiers.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/form_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each item carries its code as string data, and ACurrent is looked up among those. A code not in
// the list selects the first item, which is "( все )" when AAll is set. With an empty list and no
// such item the index stays -1.
void FillChoices(QComboBox *ACombo, const QList<TSignersData::TChoice> &AList, bool AAll, const QString &ACurrent)
{
    if (AAll)
        ACombo->addItem(QStringLiteral("( все )"), QString());
    for (const auto &c : AList)
        ACombo->addItem(c.Name, c.Code);
    const int i = ACombo->findData(ACurrent);
    ACombo->setCurrentIndex(i < 0 ? 0 : i);
}

// OK reaches the dialog's virtual done through accept, which is where TfrmSignDoc and TfrmSigner
// can refuse to close.
QDialogButtonBox *OkCancel(QDialog *D)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    QObject::connect(b, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, D, &QDialog::reject);
    return b;
}

// Read-only cells and single selection of whole rows let the callers treat the current row as the
// one chosen record.
QTableWidget *Grid(QWidget *Parent, const QStringList &Captions)
{
    auto *t = new QTableWidget(Parent);
    t->setColumnCount(int(Captions.size()));
    t->setHorizontalHeaderLabels(Captions);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    return t;
}

// The row must exist already, so callers set the row count first. The table owns the new items and
// deletes those they replace.
void SetRow(QTableWidget *T, int Row, const QStringList &Texts)
{
    for (int c = 0; c < Texts.size(); ++c)
        T->setItem(Row, c, new QTableWidgetItem(Texts[c]));
}

// Runs a slot's work so that these exceptions do not escape into Qt's event loop. EAbort ends the
// action without a message; the others are shown over W. The first matching handler wins, so the
// EAbort one must stay first. Whatever followed the failing call inside Work, such as a refresh,
// is skipped.
template <typename F> void Guarded(QWidget *W, F &&Work)
{
    try {
        Work();
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        MsgError(W, e.Message());
    } catch (const std::exception &e) {
        MsgError(W, QString::fromUtf8(e.what()));
    }
}

} // namespace

// ---- signing document ----

TfrmSignDoc::TfrmSignDoc(const TSignDoc &ADoc, QWidget *AParent) : QDialog(AParent), FDoc(ADoc)
{
    setWindowTitle(QStringLiteral("Подписываемый документ"));
    // Held in a member so that the choice of a client can be replaced. It returns false on cancel,
    // and then the current client stays.
    ChooseClientOf = [](QWidget *Owner, qint64 &Id, QString &Name) { return ChooseClient(Owner, Id, Name, 0, false); };
    auto *lay = new QVBoxLayout(this);
    pcMain = new QTabWidget(this);
    auto *tsMain = new QWidget(pcMain);
    pcMain->addTab(tsMain, QStringLiteral("Основные"));
    tsClassifier = new QWidget(pcMain);
    new QVBoxLayout(tsClassifier);
    pcMain->addTab(tsClassifier, QStringLiteral("Классификатор"));
    auto *form = new QFormLayout(tsMain);
    TbuDBConnection *db = CurrentDBConnection();
    // Zero means "not set" in the record and becomes an empty string, the data of the "( все )"
    // and "( нет )" items: 0 gives "", 15 gives "15". Doc() makes the reverse step.
    const auto id = [](qint64 V) { return V ? QString::number(V) : QString(); };

    cbClientGroup = new QComboBox(tsMain);
    FillChoices(cbClientGroup, TSignersData::ClientGroups(db), true, id(ADoc.ClientGroupId));
    form->addRow(QStringLiteral("Группа клиентов:"), cbClientGroup);
    auto *client = new QHBoxLayout;
    edClient = new QLineEdit(tsMain);
    edClient->setReadOnly(true);
    btnClient = new QToolButton(tsMain);
    btnClient->setText(QStringLiteral("..."));
    btnClient->setToolTip(QStringLiteral("Выбрать клиента"));
    btnClearClient = new QToolButton(tsMain);
    btnClearClient->setText(QStringLiteral("×"));
    btnClearClient->setToolTip(QStringLiteral("Все клиенты"));
    client->addWidget(edClient, 1);
    client->addWidget(btnClient);
    client->addWidget(btnClearClient);
    form->addRow(QStringLiteral("Клиент:"), client);
    cbContract = new QComboBox(tsMain);
    form->addRow(QStringLiteral("Договор:"), cbContract);
    cbOper = new QComboBox(tsMain);
    FillChoices(cbOper, TSignersData::Operators(db), true, ADoc.OperCode);
    form->addRow(QStringLiteral("Оператор:"), cbOper);
    cbDocType = new QComboBox(tsMain);
    FillChoices(cbDocType, TSignersData::DocTypes(db), true, id(ADoc.DocTypeId));
    form->addRow(QStringLiteral("Тип документа:"), cbDocType);
    cbBillGroup = new QComboBox(tsMain);
    FillChoices(cbBillGroup, TSignersData::BillGroups(db), true, id(ADoc.BillGroupId));
    form->addRow(QStringLiteral("Группа счетов:"), cbBillGroup);
    edDocNo = new QSpinBox(tsMain);
    edDocNo->setRange(0, 999999);
    // The special text is shown at the minimum, so index 0 looks blank.
    edDocNo->setSpecialValueText(QStringLiteral(" "));
    edDocNo->setValue(int(ADoc.DocNo));
    form->addRow(QStringLiteral("Индекс группировки:"), edDocNo);
    cbCompany = new QComboBox(tsMain);
    cbCompany->addItem(QStringLiteral("( нет )"), QString());
    for (const auto &c : TSignersData::Companies(db))
        cbCompany->addItem(c.Name, c.Code);
    // findData gives -1 for an unknown company; the maximum turns that into item 0, "( нет )".
    cbCompany->setCurrentIndex(std::max(0, cbCompany->findData(id(ADoc.CompanyId))));
    form->addRow(QStringLiteral("Компания:"), cbCompany);
    // Read once; each change of company filters this list again without asking the database.
    FInfos = TSignersData::CompanyInfos(db);
    cbCompanyInfo = new QComboBox(tsMain);
    form->addRow(QStringLiteral("Реквизиты:"), cbCompanyInfo);
    chkForceSkip = new QCheckBox(QStringLiteral("Принудительно пропускать выбор подписи перед печатью"), tsMain);
    chkForceSkip->setChecked(ADoc.ForceSkip);
    form->addRow(chkForceSkip);
    chkUseClassifier = new QCheckBox(QStringLiteral("Использовать классификатор"), tsMain);
    chkUseClassifier->setToolTip(QStringLiteral("Использовать классификатор (ГУ, Договор, Клиент)"));
    chkUseClassifier->setChecked(ADoc.UseClassifier);
    form->addRow(chkUseClassifier);
    edRemark = new QLineEdit(ADoc.Remark, tsMain);
    form->addRow(QStringLiteral("Примечание:"), edRemark);
    chkActive = new QCheckBox(QStringLiteral("Активен"), tsMain);
    chkActive->setChecked(ADoc.Active);
    form->addRow(chkActive);
    edPosition = new QSpinBox(tsMain);
    edPosition->setRange(0, 9999);
    edPosition->setValue(ADoc.Position);
    form->addRow(QStringLiteral("Порядок:"), edPosition);
    lay->addWidget(pcMain);
    lay->addWidget(OkCancel(this));

    // FClientId must be set before RefreshContracts, which reads it, and the company must be
    // selected before RefreshCompanyInfos, which filters by it.
    FClientId = ADoc.ClientId;
    edClient->setText(ADoc.ClientId ? ADoc.Client : QStringLiteral("( все )"));
    RefreshContracts(ADoc.ContractId);
    RefreshCompanyInfos(ADoc.CompanyInfoId);
    // A user bound to one set of requisites may not choose another.
    if (TBrovixConnection *c = CurrentConnection(); c && c->UserInfo() && c->UserInfo()->CompanyInfoId > 0)
        cbCompanyInfo->setEnabled(false);

    // The classifiers are offered only where the classifier reference has some for this kind.
    FClassifier = TClassifierLinksEditor::CreateFrameForSignDoc(this, tsClassifier, ADoc.Id);
    const bool classifiers = TClassifierLinksEditor::Init(FClassifier.get());
    chkUseClassifier->setVisible(classifiers);
    ShowClassifierPage();

    // The signals are connected after everything is filled. Connected earlier, selecting the saved
    // company would call RefreshCompanyInfos while the requisites box did not exist yet.
    connect(btnClient, &QToolButton::clicked, this, [this] {
        qint64 cid = FClientId;
        QString name;
        if (ChooseClientOf && ChooseClientOf(this, cid, name))
            SetClient(cid, name);
    });
    connect(btnClearClient, &QToolButton::clicked, this, [this] { SetClient(0, QString()); });
    // Zero asks to keep the present requisites if the new company still offers them.
    connect(cbCompany, &QComboBox::currentIndexChanged, this, [this] { RefreshCompanyInfos(0); });
    connect(chkUseClassifier, &QCheckBox::toggled, this, [this] { ShowClassifierPage(); });
    resize(520, sizeHint().height());
}

TfrmSignDoc::~TfrmSignDoc() = default;

// An id of 0 means all clients, and the name is then ignored. The contract chosen before belonged
// to the former client, so the choice goes back to "( все )".
void TfrmSignDoc::SetClient(qint64 AId, const QString &AName)
{
    FClientId = AId;
    edClient->setText(AId ? AName : QStringLiteral("( все )"));
    RefreshContracts(0);
}

// Contracts exist only under a client: without one the list holds just "( все )" and is disabled.
// An ASelect that is not among the client's contracts also falls back to "( все )".
void TfrmSignDoc::RefreshContracts(qint64 ASelect)
{
    cbContract->clear();
    cbContract->addItem(QStringLiteral("( все )"), QString());
    if (FClientId)
        for (const auto &c : TSignersData::Contracts(CurrentDBConnection(), FClientId))
            cbContract->addItem(c.Name, c.Code);
    cbContract->setCurrentIndex(std::max(0, cbContract->findData(ASelect ? QString::number(ASelect) : QString())));
    cbContract->setEnabled(FClientId != 0);
}

void TfrmSignDoc::RefreshCompanyInfos(qint64 ASelect)
{
    // The requisites of the chosen company and those of none; without a company, any.
    const QString company = cbCompany->currentData().toString();
    // Must be read before the list is cleared, or the current choice would be lost.
    const QString keep = ASelect ? QString::number(ASelect) : cbCompanyInfo->currentData().toString();
    cbCompanyInfo->clear();
    cbCompanyInfo->addItem(QStringLiteral("( нет )"), QString());
    // Extra holds the company's id here. With company "3" chosen, requisites with Extra "3" or ""
    // are offered and those with "5" are not; if one of the latter was selected, the choice falls
    // back to "( нет )".
    for (const auto &i : FInfos)
        if (company.isEmpty() || i.Extra.isEmpty() || i.Extra == company)
            cbCompanyInfo->addItem(i.Name, i.Code);
    cbCompanyInfo->setCurrentIndex(std::max(0, cbCompanyInfo->findData(keep)));
}

void TfrmSignDoc::ShowClassifierPage()
{
    pcMain->setTabVisible(pcMain->indexOf(tsClassifier), ClassifierPageShown());
}

bool TfrmSignDoc::ClassifierPageShown() const
{
    return TClassifierLinksEditor::IsInitialized(FClassifier.get()) && chkUseClassifier->isVisibleTo(this)
           && chkUseClassifier->isChecked();
}

void TfrmSignDoc::done(int R)
{
    if (R == QDialog::Accepted && ClassifierPageShown()) {
        try {
            TClassifierLinksEditor::Check(FClassifier.get());
        } catch (const Exception &e) {
            pcMain->setCurrentWidget(tsClassifier);
            MsgError(this, e.Message());
            return;
        }
    }
    QDialog::done(R);
}

void TfrmSignDoc::SaveClassifiers(qint64 AId)
{
    if (ClassifierPageShown())
        TClassifierLinksEditor::Save(FClassifier.get(), AId, false);
}

TSignDoc TfrmSignDoc::Doc() const
{
    // Starting from the original record keeps the fields that have no control here, its Id among
    // them.
    TSignDoc d = FDoc;
    // An empty string converts to 0, so "( все )" comes back as "not set".
    d.ClientGroupId = cbClientGroup->currentData().toString().toLongLong();
    d.ClientId = FClientId;
    // A contract is recorded only together with its client.
    d.ContractId = FClientId ? cbContract->currentData().toString().toLongLong() : 0;
    d.OperCode = cbOper->currentData().toString();
    d.DocTypeId = cbDocType->currentData().toString().toLongLong();
    d.BillGroupId = cbBillGroup->currentData().toString().toLongLong();
    d.DocNo = edDocNo->value();
    d.CompanyId = cbCompany->currentData().toString().toLongLong();
    d.CompanyInfoId = cbCompanyInfo->currentData().toString().toLongLong();
    d.Remark = edRemark->text();
    d.Position = edPosition->value();
    d.ForceSkip = chkForceSkip->isChecked();
    d.UseClassifier = chkUseClassifier->isVisibleTo(this) && chkUseClassifier->isChecked();
    d.Active = chkActive->isChecked();
    return d;
}

// ---- signer ----

TfrmSigner::TfrmSigner(const TSigner &ASigner, const QString &ACaption, QWidget *AParent)
    : QDialog(AParent), FSigner(ASigner)
{
    setWindowTitle(ACaption);
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    TbuDBConnection *db = CurrentDBConnection();
    // Kept as a local list because the handler for a change of kind needs the default posts; it
    // captures a copy, since this variable ends with the constructor.
    const auto codes = TSignersData::SignCodes(db);
    cbSignCode = new QComboBox(this);
    // No "( все )" item is added, so the index in the box equals the index in codes. The handler
    // below relies on that.
    FillChoices(cbSignCode, codes, false, ASigner.SignCode);
    form->addRow(QStringLiteral("Тип подписи:"), cbSignCode);
    cbStuff = new QComboBox(this);
    cbStuff->setEditable(true);
    cbStuff->setEditText(ASigner.Stuff);
    form->addRow(QStringLiteral("Должность:"), cbStuff);
    const auto staff = TSignersData::Staff(db);
    cbPersonal = new QComboBox(this);
    FillChoices(cbPersonal, staff, false, QString::number(ASigner.PersonalId));
    form->addRow(QStringLiteral("Сотрудник:"), cbPersonal);
    cbSignPers = new QComboBox(this);
    FillChoices(cbSignPers, staff, false, QString::number(ASigner.SignPersId));
    form->addRow(QStringLiteral("Подпись:"), cbSignPers);
    cbRight = new QComboBox(this);
    cbRight->setEditable(true);
    cbRight->setEditText(ASigner.Right);
    cbRight->setToolTip(QStringLiteral("Право на подпись"));
    form->addRow(QStringLiteral("Основание:"), cbRight);
    auto *period = new QHBoxLayout;
    // A record without a start date is proposed from today.
    edBegin = new QDateEdit(ASigner.Begin.isValid() ? ASigner.Begin : QDate::currentDate(), this);
    edBegin->setCalendarPopup(true);
    chkEnd = new QCheckBox(QStringLiteral("по:"), this);
    // An open-ended period still needs some date in the field, so the start date is put there; it
    // is not saved while the box is unticked.
    edEnd = new QDateEdit(ASigner.End.isValid() ? ASigner.End : edBegin->date(), this);
    edEnd->setCalendarPopup(true);
    chkEnd->setChecked(ASigner.End.isValid());
    // Set directly because the box was ticked before its signal is connected to the field.
    edEnd->setEnabled(ASigner.End.isValid());
    connect(chkEnd, &QCheckBox::toggled, edEnd, &QWidget::setEnabled);
    period->addWidget(edBegin);
    period->addWidget(chkEnd);
    period->addWidget(edEnd);
    form->addRow(QStringLiteral("Период действия с:*"), period);
    edPosition = new QSpinBox(this);
    edPosition->setRange(0, 9999);
    edPosition->setValue(ASigner.Position);
    edPosition->setToolTip(QStringLiteral("Порядок отображения"));
    form->addRow(QStringLiteral("Порядок:"), edPosition);
    lay->addLayout(form);
    lay->addWidget(OkCancel(this));
    // A kind of signature proposes its default post.
    connect(cbSignCode, &QComboBox::currentIndexChanged, this, [this, codes](int I) {
        // Connected after the box was filled, so opening a saved signer does not overwrite its own
        // post. Later, choosing a kind with Extra "Директор" puts that into the post, while a kind
        // with an empty Extra leaves the post as typed.
        if (I >= 0 && I < codes.size() && !codes[I].Extra.isEmpty())
            cbStuff->setEditText(codes[I].Extra);
    });
    // The posts and grounds typed before, once per dialog.
    auto fillOnce = [this](QComboBox *C, bool &Filled, bool Grounds) {
        if (Filled)
            return;
        Filled = true;
        // Adding items to an empty editable box selects the first one and replaces the text, so
        // the text is saved before and put back after.
        const QString keep = C->currentText();
        C->addItems(TSignersData::KnownValues(CurrentDBConnection(), Grounds));
        C->setEditText(keep);
    };
    // The flags are members passed by reference; once set, a further call for the same box would
    // do nothing.
    fillOnce(cbStuff, FStuffFilled, false);
    fillOnce(cbRight, FRightFilled, true);
    resize(440, sizeHint().height());
}

TSigner TfrmSigner::Signer() const
{
    // The copy carries over what the dialog does not show, notably Id and SignDocId, so the result
    // is saved as the same record under the same document.
    TSigner s = FSigner;
    s.SignCode = cbSignCode->currentData().toString();
    s.Stuff = cbStuff->currentText();
    s.PersonalId = cbPersonal->currentData().toString().toLongLong();
    s.SignPersId = cbSignPers->currentData().toString().toLongLong();
    s.Right = cbRight->currentText();
    s.Begin = edBegin->date();
    // An unticked box gives an invalid QDate, which stands for a period without an end. The
    // constructor reads it back the same way.
    s.End = chkEnd->isChecked() ? edEnd->date() : QDate();
    s.Position = edPosition->value();
    return s;
}

void TfrmSigner::done(int R)
{
    // The index is -1 when there are no kinds of signature to choose from; OK is then refused and
    // only Cancel closes the dialog.
    if (R == QDialog::Accepted && cbSignCode->currentIndex() < 0) {
        MsgError(this, QStringLiteral("Укажите тип подписи"));
        return;
    }
    QDialog::done(R);
}

// ---- the window ----

// ---- signature kinds ----

TfrmSignCodes::TfrmSignCodes(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Коды (типы) подписей"));
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btnNew = new QPushButton(QStringLiteral("Новый"), this);
    btnEdit = new QPushButton(QStringLiteral("Изменить"), this);
    btnDelete = new QPushButton(QStringLiteral("Удалить"), this);
    for (QPushButton *b : {btnNew, btnEdit, btnDelete})
        bar->addWidget(b);
    bar->addStretch();
    lay->addLayout(bar);
    vstCodes = Grid(this, {QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Должность по-умолчанию")});
    lay->addWidget(vstCodes);
    auto *close = new QDialogButtonBox(this);
    close->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(close);
    // The default editor of one kind. It changes ACode only on OK and returns false otherwise, so
    // a replacement should keep to the same contract.
    EditCode = [](QWidget *Owner, TSignersData::TChoice &ACode, bool AIsNew) {
        QDialog d(Owner);
        d.setWindowTitle(QStringLiteral("Тип подписи"));
        auto *form = new QFormLayout(&d);
        auto *code = new QLineEdit(ACode.Code, &d);
        code->setMaxLength(16);
        // The code is the key the signers carry.
        code->setReadOnly(!AIsNew);
        auto *name = new QLineEdit(ACode.Name, &d);
        auto *stuff = new QLineEdit(ACode.Extra, &d);
        form->addRow(QStringLiteral("Код:"), code);
        form->addRow(QStringLiteral("Наименование:"), name);
        form->addRow(QStringLiteral("Должность по-умолчанию:"), stuff);
        form->addRow(OkCancel(&d));
        if (d.exec() != QDialog::Accepted)
            return false;
        // The order is code, name, Extra; for a kind of signature Extra is the default post,
        // whereas for requisites it is a company id.
        ACode = {code->text(), name->text(), stuff->text()};
        return true;
    };
    connect(btnNew, &QPushButton::clicked, this, [this] { Guarded(this, [this] { acNew(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { Guarded(this, [this] { acEdit(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { Guarded(this, [this] { acDelete(); }); });
    connect(vstCodes, &QTableWidget::cellDoubleClicked, this, [this] { Guarded(this, [this] { acEdit(); }); });
    resize(560, 360);
    // Comes last because it fills the table and sets the buttons created above.
    Reload();
}

void TfrmSignCodes::Reload(const QString &ASelect)
{
    const int was = vstCodes->currentRow();
    // Worked out before FCodes is replaced, because the current row refers to the old list. An
    // explicit ASelect takes precedence over the current row.
    const QString keep = !ASelect.isEmpty() ? ASelect : was >= 0 && was < FCodes.size() ? FCodes[was].Code : QString();
    FCodes = TSignersData::SignCodes(CurrentDBConnection());
    vstCodes->setRowCount(int(FCodes.size()));
    for (int i = 0; i < FCodes.size(); ++i) {
        SetRow(vstCodes, i, {FCodes[i].Code, FCodes[i].Name, FCodes[i].Extra});
        if (FCodes[i].Code == keep)
            vstCodes->selectRow(i);
    }
    vstCodes->resizeColumnsToContents();
    // The buttons depend on the list having rows, not on a row being current, so acEdit and
    // acDelete check the row themselves.
    btnEdit->setEnabled(!FCodes.isEmpty());
    btnDelete->setEnabled(!FCodes.isEmpty());
}

void TfrmSignCodes::acNew()
{
    TSignersData::TChoice c;
    // EditCode leaves c as it was on cancel, and nothing is saved.
    if (!EditCode(this, c, true))
        return;
    TSignersData::SaveSignCode(CurrentDBConnection(), c);
    // The row is sought by the code without surrounding blanks: " DIR " typed in the editor is
    // looked up as "DIR".
    Reload(c.Code.trimmed());
}

void TfrmSignCodes::acEdit()
{
    const int r = vstCodes->currentRow();
    if (r < 0 || r >= FCodes.size())
        return;
    TSignersData::TChoice c = FCodes[r];
    const QString code = c.Code;
    if (!EditCode(this, c, false))
        return;
    // Puts the original key back whatever the editor returned, so an edit cannot move the record
    // to another code.
    c.Code = code;
    TSignersData::SaveSignCode(CurrentDBConnection(), c);
    Reload(code);
}

void TfrmSignCodes::acDelete()
{
    const int r = vstCodes->currentRow();
    // The range check must come first: the confirmation text already reads FCodes[r].
    if (r < 0 || r >= FCodes.size()
        || !ConfirmDeleteFmt(QStringLiteral("Удалить тип подписи \"%1\"?"), {FCodes[r].Name}))
        return;
    TSignersData::DeleteSignCode(CurrentDBConnection(), FCodes[r].Code);
    Reload();
}

// ---- the window ----

TfrmSignDocs::TfrmSignDocs(QWidget *AParent) : QWidget(AParent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Подписываемые документы"));
    auto *lay = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Vertical, this);
    auto *top = new QWidget(split);
    auto *topLay = new QVBoxLayout(top);
    topLay->setContentsMargins(0, 0, 0, 0);
    auto *docBar = new QHBoxLayout;
    btnNewDoc = new QPushButton(QStringLiteral("Новый"), top);
    btnCopyDoc = new QPushButton(QStringLiteral("Копия"), top);
    btnEditDoc = new QPushButton(QStringLiteral("Изменить"), top);
    btnDeleteDoc = new QPushButton(QStringLiteral("Удалить"), top);
    for (QPushButton *b : {btnNewDoc, btnCopyDoc, btnEditDoc, btnDeleteDoc})
        docBar->addWidget(b);
    docBar->addStretch();
    topLay->addLayout(docBar);
    vstDocs = Grid(top, {QStringLiteral("Тип документа"), QStringLiteral("Группа клиентов"), QStringLiteral("Клиент"),
                         QStringLiteral("Порядок"), QStringLiteral("Активен"), QStringLiteral("Примечание")});
    topLay->addWidget(vstDocs);
    auto *box = new QGroupBox(QStringLiteral("Подписи"), split);
    auto *boxLay = new QVBoxLayout(box);
    auto *signBar = new QHBoxLayout;
    btnNewSigner = new QPushButton(QStringLiteral("Новая"), box);
    btnReplaceSigner = new QPushButton(QStringLiteral("Заменить с даты..."), box);
    btnEditSigner = new QPushButton(QStringLiteral("Изменить"), box);
    btnDeleteSigner = new QPushButton(QStringLiteral("Удалить"), box);
    for (QPushButton *b : {btnNewSigner, btnReplaceSigner, btnEditSigner, btnDeleteSigner})
        signBar->addWidget(b);
    signBar->addStretch();
    btnSignCodes = new QPushButton(QStringLiteral("Типы подписей..."), box);
    btnSignCodes->setToolTip(QStringLiteral("Коды (типы) подписей"));
    signBar->addWidget(btnSignCodes);
    boxLay->addLayout(signBar);
    vstSigners = Grid(box, {QStringLiteral("Тип подписи"), QStringLiteral("Должность"), QStringLiteral("Сотрудник"),
                            QStringLiteral("Подпись"), QStringLiteral("Основание"), QStringLiteral("Период действия")});
    boxLay->addWidget(vstSigners);
    lay->addWidget(split);

    // The editors are shown through these members, so they can be replaced. The dialog itself
    // belongs to the calling action, which reads the result from it after true is returned.
    ShowDocEditor = [](TfrmSignDoc &D) { return D.exec() == QDialog::Accepted; };
    ShowSignerEditor = [](TfrmSigner &D) { return D.exec() == QDialog::Accepted; };
    ShowSignCodes = [](TfrmSignCodes &D) { D.exec(); };
    connect(btnSignCodes, &QPushButton::clicked, this, [this] {
        Guarded(this, [this] {
            TfrmSignCodes d(this);
            // The kinds are saved inside that dialog as they are edited, so the signers are read
            // again however it was closed. SignerId() is evaluated before the list is replaced and
            // keeps the same signer current.
            ShowSignCodes(d);
            // The signers show the kinds' names as they are now.
            ShowSigners(SignerId());
        });
    });
    // Binds a button to an action method inside Guarded. The method pointer is captured by value
    // because this helper ends with the constructor.
    const auto on = [this](QPushButton *B, void (TfrmSignDocs::*F)()) {
        connect(B, &QPushButton::clicked, this, [this, F] { Guarded(this, [this, F] { (this->*F)(); }); });
    };
    on(btnNewDoc, &TfrmSignDocs::acNewDoc);
    on(btnCopyDoc, &TfrmSignDocs::acCopyDoc);
    on(btnEditDoc, &TfrmSignDocs::acEditDoc);
    on(btnDeleteDoc, &TfrmSignDocs::acDeleteDoc);
    on(btnNewSigner, &TfrmSignDocs::acNewSigner);
    on(btnReplaceSigner, &TfrmSignDocs::acReplaceSigner);
    on(btnEditSigner, &TfrmSignDocs::acEditSigner);
    on(btnDeleteSigner, &TfrmSignDocs::acDeleteSigner);
    // Another current cell in the documents reads the signers again, with the first of them
    // current.
    connect(vstDocs, &QTableWidget::currentCellChanged, this, [this] { Guarded(this, [this] { ShowSigners(); }); });
    connect(vstSigners, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });
    resize(820, 520);
    // Runs after all the connections, but Reload blocks the documents' signals and calls
    // ShowSigners itself, so the window opens filled and with its buttons set.
    Reload();
}

// Returns 0 when no row is current or the row lies outside FDocs; callers take that as "no
// document".
qint64 TfrmSignDocs::SignDocId() const
{
    const int r = vstDocs->currentRow();
    return r >= 0 && r < FDocs.size() ? FDocs[r].Id : 0;
}

// Follows the same rule as SignDocId, with 0 for no signer.
qint64 TfrmSignDocs::SignerId() const
{
    const int r = vstSigners->currentRow();
    return r >= 0 && r < FSigners.size() ? FSigners[r].Id : 0;
}

void TfrmSignDocs::Reload(qint64 ASelectDoc, qint64 ASelectSigner)
{
    // Must precede the new read: SignDocId finds the id by the current row in the old FDocs.
    const qint64 keep = ASelectDoc ? ASelectDoc : SignDocId();
    FDocs = TSignersData::SignDocs(CurrentDBConnection());
    // Resizing the table and moving its current cell would otherwise fire ShowSigners while rows
    // and FDocs are still being matched. With the signals blocked, the signers are read once, by
    // the call at the end.
    const QSignalBlocker block(vstDocs);
    vstDocs->setRowCount(int(FDocs.size()));
    // Falls back to the first row when the kept id is gone. For example, after 9 is deleted from
    // 7, 9, 12, the list is 7, 12 and 7 becomes current; an empty list gives -1.
    int current = FDocs.isEmpty() ? -1 : 0;
    for (int r = 0; r < FDocs.size(); ++r) {
        const TSignDoc &d = FDocs[r];
        SetRow(vstDocs, r, {d.DocType, d.ClientGroup, d.Client, QString::number(d.Position),
                            d.Active ? QStringLiteral("Да") : QStringLiteral("Нет"), d.Remark});
        if (d.Id == keep)
            current = r;
    }
    vstDocs->resizeColumnsToContents();
    vstDocs->setCurrentCell(current, 0);
    // Needed because the blocked signal did not do it; the current cell has to be set first, since
    // ShowSigners asks SignDocId.
    ShowSigners(ASelectSigner);
}

// Reads the signers of the current document and selects ASelect, or the first row if that id is 0
// or absent. FDocs and the current row of the documents must already agree.
void TfrmSignDocs::ShowSigners(qint64 ASelect)
{
    FSigners = TSignersData::Signers(CurrentDBConnection(), SignDocId());
    // Keeps UpdateActions from running on a half-filled table; it is called once at the end.
    const QSignalBlocker block(vstSigners);
    vstSigners->setRowCount(int(FSigners.size()));
    int current = FSigners.isEmpty() ? -1 : 0;
    for (int r = 0; r < FSigners.size(); ++r) {
        const TSigner &s = FSigners[r];
        SetRow(vstSigners, r, {s.SignName, s.Stuff, s.Personal, s.SignPers, s.Right, s.Period()});
        if (s.Id == ASelect)
            current = r;
    }
    vstSigners->resizeColumnsToContents();
    vstSigners->setCurrentCell(current, 0);
    UpdateActions();
}

void TfrmSignDocs::UpdateActions()
{
    // Both ids are read from the tables' current rows, so this must be called after the current
    // cells are set.
    const bool doc = SignDocId() > 0, signer = SignerId() > 0;
    for (QPushButton *b : {btnCopyDoc, btnEditDoc, btnDeleteDoc})
        b->setEnabled(doc);
    // No signer without its signing document.
    btnNewSigner->setEnabled(doc);
    for (QPushButton *b : {btnReplaceSigner, btnEditSigner, btnDeleteSigner})
        b->setEnabled(doc && signer);
}

void TfrmSignDocs::acNewDoc()
{
    // The dialog has to live until the save returns: Doc() reads its controls, and the callback
    // calls into it with the document's id. The id that SaveSignDoc returns goes to Reload, so the
    // saved document becomes current.
    TfrmSignDoc dlg(TSignDoc{}, this);
    if (ShowDocEditor(dlg))
        Reload(TSignersData::SaveSignDoc(CurrentDBConnection(), dlg.Doc(), [&](qint64 Id) { dlg.SaveClassifiers(Id); }));
}

void TfrmSignDocs::acCopyDoc()
{
    // The copy is made without opening the editor, and the id returned makes it the current row.
    if (SignDocId() > 0)
        Reload(TSignersData::CopySignDoc(CurrentDBConnection(), SignDocId()));
}

void TfrmSignDocs::acEditDoc()
{
    // The row is checked again here, since the record is taken from FDocs by index.
    const int r = vstDocs->currentRow();
    if (r < 0 || r >= FDocs.size())
        return;
    TfrmSignDoc dlg(FDocs[r], this);
    if (ShowDocEditor(dlg))
        Reload(TSignersData::SaveSignDoc(CurrentDBConnection(), dlg.Doc(), [&](qint64 Id) { dlg.SaveClassifiers(Id); }));
}

void TfrmSignDocs::acDeleteDoc()
{
    // Without a current document the question is not asked.
    if (SignDocId() <= 0 || MsgConfirm(this, QStringLiteral("Удалить подписываемый документ?"), MB_YESNO) != IDYES)
        return;
    TSignersData::DeleteSignDoc(CurrentDBConnection(), SignDocId());
    // The deleted id is still what SignDocId reports from the old list; it is not found in the new
    // one, so the first document becomes current.
    Reload();
}

void TfrmSignDocs::acNewSigner()
{
    if (SignDocId() <= 0)
        return;
    TSigner s;
    // The document's id has to be set before the dialog opens: the dialog has no control for it
    // and only carries it through to Signer().
    s.SignDocId = SignDocId();
    TfrmSigner dlg(s, QStringLiteral("Подпись"), this);
    if (ShowSignerEditor(dlg))
        ShowSigners(TSignersData::SaveSigner(CurrentDBConnection(), dlg.Signer()));
}

void TfrmSignDocs::acReplaceSigner()
{
    const int r = vstSigners->currentRow();
    if (r < 0 || r >= FSigners.size())
        return;
    TSigner s = FSigners[r];
    // The replacement starts as a copy of the current signer but as a new record, valid from today
    // without an end. Replacing signer 5 passes id 5 separately, with a record whose Id is 0, so
    // the two are not confused.
    s.Id = 0;
    s.Begin = QDate::currentDate();
    s.End = QDate();
    TfrmSigner dlg(s, QStringLiteral("Замена подписи"), this);
    if (ShowSignerEditor(dlg))
        ShowSigners(TSignersData::ReplaceSigner(CurrentDBConnection(), FSigners[r].Id, dlg.Signer()));
}

void TfrmSignDocs::acEditSigner()
{
    const int r = vstSigners->currentRow();
    if (r < 0 || r >= FSigners.size())
        return;
    // The record keeps its Id through the dialog, so ShowSigners can select it again by the id
    // SaveSigner returns.
    TfrmSigner dlg(FSigners[r], QStringLiteral("Подпись"), this);
    if (ShowSignerEditor(dlg))
        ShowSigners(TSignersData::SaveSigner(CurrentDBConnection(), dlg.Signer()));
}

void TfrmSignDocs::acDeleteSigner()
{
    if (SignerId() <= 0 || MsgConfirm(this, QStringLiteral("Удалить подпись?"), MB_YESNO) != IDYES)
        return;
    TSignersData::DeleteSigner(CurrentDBConnection(), SignerId());
    // No id is passed, so the first remaining signer becomes current, or none if the list is now
    // empty.
    ShowSigners();
}
