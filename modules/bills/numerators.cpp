/*
 * Lets the user keep the numerators of one kind (documents or contracts) in a list window and edit
 * one of them in a modal editor. The list reads its rows through TNumeratorRoutines, finds the
 * current record by row position and refreshes after each saved change. The editor works on its
 * own copy, FNumerator: the constructor and BuildExtraPage put it into controls, Collect builds a
 * record from them, and accept saves that record and loads it back. UpdateEnabling ties the fields
 * to the chosen number source. The list reaches the editor, and the editor its client picker,
 * through replaceable static hooks, so both can be answered without a window.
 */
#include "bills/numerators.h"

#include "clientcard/select_services.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "ui/form_layout.h"
#include "ui/ui_texts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <climits>

namespace {

QString Caption(TNumObjectType AKind)
{
    return AKind == TNumObjectType::numBill ? QStringLiteral("Нумераторы документов") : QStringLiteral("Нумераторы договоров");
}

// Shows the stored counter values of one numerator, one row per numbering period. The rows are
// read once before the modal loop starts, so the table is a snapshot. The dialog lives on the
// stack and, as Qt parent, destroys the layout, table and buttons on return.
void ShowHistory(QWidget *AParent, TbuDBConnection *ADB, qint64 AId)
{
    QDialog d(AParent);
    d.setWindowTitle(QStringLiteral("История значений счётчика нумератора"));
    auto *l = new QVBoxLayout(&d);
    auto *t = new QTableWidget(&d);
    t->setColumnCount(3);
    t->setHorizontalHeaderLabels({QStringLiteral("Начало нумеровочного периода"), QStringLiteral("Окончание нумеровочного периода"),
                                  QStringLiteral("Значение")});
    const QList<TNumeratorLastValue> rows = TNumeratorRoutines::LastValues(ADB, AId);
    t->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        t->setItem(i, 0, new QTableWidgetItem(rows[i].Begin.toString(QStringLiteral("dd.MM.yyyy"))));
        t->setItem(i, 1, new QTableWidgetItem(rows[i].End.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))));
        t->setItem(i, 2, new QTableWidgetItem(QString::number(rows[i].LastValue)));
    }
    l->addWidget(t);
    auto *b = new QDialogButtonBox(QDialogButtonBox::Cancel, &d);
    QObject::connect(b, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(b);
    d.exec();
}

} // namespace

// ---- editor ----

TfrmNumerator::TfrmNumerator(QWidget *AParent, TbuDBConnection *ADB, const TNumerator &ANumerator, bool AIsNew)
    : QDialog(AParent), FDB(ADB), FNumerator(ANumerator)
{
    const bool bills = FNumerator.Kind == TNumObjectType::numBill;
    setWindowTitle(AIsNew ? QStringLiteral("Нумератор (новый)") : QStringLiteral("Нумератор: ") + FNumerator.Name);
    setMinimumWidth(489);
    auto *outer = new QVBoxLayout(this);
    pcPages = new QTabWidget(this);
    outer->addWidget(pcPages);
    auto *mainPage = new QWidget(pcPages);
    pcPages->addTab(mainPage, QStringLiteral("Основные"));
    auto *l = new QVBoxLayout(mainPage);
    auto *form = new QFormLayout;
    l->addLayout(form);
    edName = new QLineEdit(FNumerator.Name, this);
    edName->setMaxLength(64);
    form->addRow(QStringLiteral("Наименование:"), edName);
    cbDocType = new QComboBox(this);
    cbParentType = new QComboBox(this);
    // The "any" row carries -100 as its mark inside the combo box. Collect turns it into -1 before
    // handing it on, while a real type with id 7 goes through as 7.
    cbParentType->addItem(QStringLiteral("< любой >"), qint64(-100));
    cbDocType->addItem(QString(), qint64(0));
    for (const TChoice &c : TNumeratorRoutines::DocTypes(ADB)) {
        cbDocType->addItem(c.Name, c.Id);
        cbParentType->addItem(c.Name, c.Id);
    }
    // findData gives -1 for an id that is not in the list, and qMax turns that into row 0. A
    // document type that is no longer offered therefore shows as the blank row, and Collect reads
    // 0 from it.
    cbDocType->setCurrentIndex(qMax(0, cbDocType->findData(FNumerator.DocTypeId)));
    // Puts a blank row with id 0 first, so "not chosen" and "not found" both end on row 0 and are
    // collected as 0.
    const auto fill = [this](QComboBox *ACombo, const QList<TChoice> &AItems, qint64 ACurrent) {
        ACombo->addItem(QString(), qint64(0));
        for (const TChoice &c : AItems)
            ACombo->addItem(c.Name, c.Id);
        ACombo->setCurrentIndex(qMax(0, ACombo->findData(ACurrent)));
    };
    // These three are created for both kinds so that the member pointers are valid, but the form
    // takes just those that fit the kind. The others have no place in a layout and must be hidden,
    // or they would be drawn over the dialog's top left corner.
    cbBillGroup = new QComboBox(this);
    cbActivityType = new QComboBox(this);
    cbContractType = new QComboBox(this);
    if (bills) {
        fill(cbBillGroup, TNumeratorRoutines::BillGroups(ADB), FNumerator.BillGroupId);
        form->addRow(QStringLiteral("Тип документа:"), cbDocType);
        form->addRow(QStringLiteral("Группа счетов:"), cbBillGroup);
        cbActivityType->hide();
        cbContractType->hide();
    } else {
        fill(cbActivityType, TNumeratorRoutines::ContractActivityTypes(ADB), FNumerator.ContractActivityTypeId);
        fill(cbContractType, TNumeratorRoutines::ContractTypes(ADB), FNumerator.ContractTypeId);
        form->addRow(QStringLiteral("Вид деятельности:"), cbActivityType);
        form->addRow(QStringLiteral("Тип договора:"), cbContractType);
        cbDocType->hide();
        cbBillGroup->hide();
    }
    cbOper = new QComboBox(this);
    cbOper->addItem(QString(), QString());
    for (const TCodeChoice &c : TNumeratorRoutines::Operators(ADB))
        cbOper->addItem(c.Name, c.Code);
    // The operator is keyed by its text code, not by a number, so the blank row holds an empty
    // string and Collect reads the value back with toString().
    cbOper->setCurrentIndex(qMax(0, cbOper->findData(FNumerator.OperCode)));
    form->addRow(QStringLiteral("Оператор:"), cbOper);
    cbObjectSubtype = new QComboBox(this);
    cbObjectSubtype->addItems({QStringLiteral("По умолчанию"), QStringLiteral("Сторно (отмена)"), QStringLiteral("Замена сторно")});
    // The list position is the stored value: 0, 1 or 2. Anything outside is clamped to fit, so a
    // stored 5 shows as row 2, and for documents Collect then writes 2.
    cbObjectSubtype->setCurrentIndex(qBound(0, FNumerator.ObjectSubtype, 2));
    // Contracts have no storno.
    cbObjectSubtype->setEnabled(bills);
    form->addRow(QStringLiteral("Подтип документа:"), cbObjectSubtype);
    cbMask = new QComboBox(this);
    cbMask->setEditable(true);
    cbMask->addItems(bills ? QStringList{QStringLiteral("{#}/{mm}/{yy}"), QStringLiteral("{#}/{mm}"), QStringLiteral("СЧ-{#####}-{mm}")}
                           : QStringList{QStringLiteral("{#}/{mm}/{yy}"), QStringLiteral("{{#}/{mm}"), QStringLiteral("СТ{####}/{yy}")});
    // Must come after addItems: filling an empty combo box selects its first row and copies that
    // text into the edit field. Setting the text afterwards shows the numerator's own mask, even
    // an empty one, in place of the first template.
    cbMask->setEditText(FNumerator.Mask);
    form->addRow(QStringLiteral("Формат нумератора:"), cbMask);
    cbCheckUnique = new QComboBox(this);
    cbCheckUnique->addItem(QStringLiteral("не проверять"), QString());
    cbCheckUnique->addItem(QStringLiteral("проверять в пределах года"), QStringLiteral("Y"));
    // Any stored value but "Y" shows as "do not check" and is written back by Collect as an empty
    // string.
    cbCheckUnique->setCurrentIndex(FNumerator.CheckUnique == u"Y" ? 1 : 0);
    form->addRow(QStringLiteral("Уникальность:"), cbCheckUnique);
    chActive = new QCheckBox(QStringLiteral("Нумератор активен!"), this);
    chActive->setChecked(FNumerator.IsDefault);
    chEven = new QCheckBox(QStringLiteral("Ровная нумерация"), this);
    chEven->setToolTip(QStringLiteral("Нумерация без образования промежутков"));
    chEven->setChecked(FNumerator.IsEven);
    chEscape = new QCheckBox(QStringLiteral("Управляющие символы (\\)"), this);
    chEscape->setToolTip(QStringLiteral("Использовать в формате номера управляющие символы (\\) для отображения сл. символа как есть (например \\#)"));
    chEscape->setChecked(FNumerator.UseEscapeChar);
    chChild = new QCheckBox(QStringLiteral("Дочерний"), this);
    chChild->setToolTip(QStringLiteral("Нумератор дочерних объектов"));
    chChild->setChecked(FNumerator.IsChild);
    form->addRow(chActive);
    form->addRow(chEven);
    form->addRow(chEscape);
    form->addRow(chChild);
    // Only contracts have children numbered apart.
    chChild->setVisible(!bills);

    auto *box = new QGroupBox(QStringLiteral("При определении номера документа:"), this);
    l->addWidget(box);
    auto *bl = new QFormLayout(box);
    rbCounter = new QRadioButton(QStringLiteral("Использовать счётчик"), box);
    rbBase = new QRadioButton(QStringLiteral("Использовать значение базового нумератора"), box);
    rbParentCounter = new QRadioButton(QStringLiteral("Использовать счетчик номера родительского документа"), box);
    rbParentNumber = new QRadioButton(QStringLiteral("Использовать номер родительского документа"), box);
    rbChildNumber = new QRadioButton(QStringLiteral("Использовать номер дочернего документа"), box);
    edLastValue = new QSpinBox(box);
    // The range starts at 0, so a negative stored counter shows as 0, and Collect returns 0 for
    // it.
    edLastValue->setRange(0, INT_MAX);
    edLastValue->setValue(int(FNumerator.LastValue));
    lbUpdated = new QLabel(FNumerator.Updated.isValid() ? FNumerator.Updated.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString(), box);
    QFont bold = lbUpdated->font();
    bold.setBold(true);
    lbUpdated->setFont(bold);
    edResetValue = new QSpinBox(box);
    edResetValue->setRange(0, INT_MAX);
    edResetValue->setValue(int(FNumerator.ResetValue));
    edResetValue->setToolTip(QStringLiteral("Сбрасывать на следующий день после последней нумерации"));
    cbResetPeriod = new QComboBox(box);
    cbResetPeriod->addItems({QString(), QStringLiteral("DD"), QStringLiteral("MM"), QStringLiteral("Q"), QStringLiteral("YY")});
    cbResetPeriod->setToolTip(QStringLiteral("DD - день\nMM - месяц\nQ - квартал\nYY - год"));
    // The box is not editable, so setCurrentText selects a matching row or changes nothing. A
    // period outside the list leaves the blank first row selected.
    cbResetPeriod->setCurrentText(FNumerator.ResetPeriod);
    btnHistory = new QPushButton(QStringLiteral("История..."), box);
    // A new numerator has no saved id yet to look the history up by.
    btnHistory->setVisible(!AIsNew);
    cbBaseNumerator = new QComboBox(box);
    cbBaseNumerator->addItem(QString(), qint64(0));
    // The list holds numerators of the same kind and leaves out the edited one, so a numerator
    // cannot be picked as its own base.
    for (const TNumerator &n : TNumeratorRoutines::List(ADB, FNumerator.Kind))
        if (n.Id != FNumerator.Id)
            cbBaseNumerator->addItem(n.Name, n.Id);
    cbBaseNumerator->setCurrentIndex(qMax(0, cbBaseNumerator->findData(FNumerator.BaseNumeratorId)));
    bl->addRow(rbCounter);
    bl->addRow(QStringLiteral("Значение счетчика:"), edLastValue);
    bl->addRow(QStringLiteral("Последнее использование:"), lbUpdated);
    bl->addRow(QStringLiteral("Сбрасывать в:"), edResetValue);
    bl->addRow(QStringLiteral("Период:"), cbResetPeriod);
    bl->addRow(btnHistory);
    bl->addRow(rbBase);
    bl->addRow(QStringLiteral("Базовый нумератор:"), cbBaseNumerator);
    bl->addRow(rbParentCounter);
    bl->addRow(QStringLiteral("Тип род. документа:"), cbParentType);
    bl->addRow(rbParentNumber);
    cbBaseSort = new QComboBox(box);
    cbBaseSort->addItems({QStringLiteral("(Без сортировки)"), QStringLiteral("Самый ранний"), QStringLiteral("Самый поздний")});
    cbBaseSort->setCurrentIndex(qBound(0, FNumerator.BaseDocSortType, 2));
    bl->addRow(QStringLiteral("Родительский документ:"), cbBaseSort);
    bl->addRow(rbChildNumber);
    // The group makes the five sources exclude each other and gives one signal for a click on any
    // of them.
    auto *group = new QButtonGroup(this);
    for (QRadioButton *r : {rbCounter, rbBase, rbParentCounter, rbParentNumber, rbChildNumber})
        group->addButton(r);
    // The stored record keeps its source in several fields, and Source() reduces them to one
    // value. Whatever has no case of its own is shown as the counter.
    switch (FNumerator.Source()) {
    case TNumberSource::BaseNumerator: rbBase->setChecked(true); break;
    case TNumberSource::ParentCounter: rbParentCounter->setChecked(true); break;
    case TNumberSource::ParentNumber: rbParentNumber->setChecked(true); break;
    case TNumberSource::ChildNumber: rbChildNumber->setChecked(true); break;
    default: rbCounter->setChecked(true);
    }
    // Without a base document type, or with an id that is not positive, the box stays on its first
    // row, "any".
    if (FNumerator.HasBaseDocType && FNumerator.BaseDocTypeId > 0)
        cbParentType->setCurrentIndex(qMax(0, cbParentType->findData(FNumerator.BaseDocTypeId)));
    if (!bills)
        cbParentType->setEnabled(false);
    // The parent's counter is offered where the database numbers that way; a stored rule of that
    // kind is still shown as it is.
    rbParentCounter->setEnabled(TNumeratorRoutines::ParentCounterAllowed(ADB));
    // buttonClicked comes from the user's clicks and not from setChecked. The choice made above
    // while loading therefore does not reset the base numerator of a stored record; a later click
    // on the counter does.
    connect(group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *AButton) {
        // The counter's own choice drops a base numerator on save: the list says so at once.
        if (AButton == rbCounter)
            cbBaseNumerator->setCurrentIndex(0);
        UpdateEnabling();
    });
    // Choosing a base numerator decides whether the counter fields are this numerator's own, so
    // each change has to run UpdateEnabling again.
    connect(cbBaseNumerator, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
    connect(btnHistory, &QPushButton::clicked, this, [this] { ShowHistory(this, FDB, FNumerator.Id); });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The second page must exist before LoadPageIndex below, which may have to select it.
    BuildExtraPage();
    outer->addWidget(buttons);
    UpdateEnabling();
    // A new numerator starts on the main page.
    if (!AIsNew && GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        LoadPageIndex(QStringLiteral("TfrmNumerator"), pcPages, 0);
}

// Both OK and Cancel end here through QDialog, so the page is remembered even when the edit is
// dropped. A new numerator stores its page too, though the constructor restores one just for
// existing numerators.
void TfrmNumerator::done(int R)
{
    if (GlobalReadBoolean(QStringLiteral("setup"), QStringLiteral("save_pages"), false))
        SavePageIndex(QStringLiteral("TfrmNumerator"), pcPages);
    QDialog::done(R);
}

// The default picker runs the client selection dialog. It starts from the ids in APick and writes
// back only after OK; on Cancel it returns false and APick keeps its values. A client group above
// 0 also turns on StrictClientGroupId.
std::function<bool(TfrmNumerator &, TfrmNumerator::TClientPick &)> TfrmNumerator::PickClient =
    [](TfrmNumerator &AEditor, TfrmNumerator::TClientPick &APick) {
        TfrmSelectSrvGroupSP d(&AEditor);
        d.Mode = APick.Mode == 1 ? smContract : smClient;
        d.ClientGroupID = qint32(APick.ClientGroupId);
        d.StrictClientGroupId = APick.ClientGroupId > 0;
        d.ClientID = qint32(APick.ClientId);
        d.ContractID = qint32(APick.ContractId);
        if (d.ShowModal() != mrOk)
            return false;
        APick.ClientId = d.ClientID;
        APick.ClientName = d.ClientName;
        APick.ContractId = d.ContractID;
        APick.ContractName = d.ContractName;
        return true;
    };

// Builds the second page and its handlers. It needs pcPages and FNumerator to be set already, so
// the constructor calls it after the main page is done.
void TfrmNumerator::BuildExtraPage()
{
    auto *page = new QWidget(pcPages);
    page->setObjectName(QStringLiteral("tsExtra"));
    auto *form = new QFormLayout(page);
    chUseDefaultCompany = new QCheckBox(QStringLiteral("Использовать филиал по умолчанию"), page);
    chUseDefaultCompany->setToolTip(QStringLiteral("подходит также для счетов с филиалом\\реквизитами по умолчанию"));
    chUseDefaultCompany->setChecked(FNumerator.UseDefaultCompany);
    form->addRow(chUseDefaultCompany);
    cbCompany = new QComboBox(page);
    cbCompany->addItem(QString(), qint64(0));
    for (const TChoice &c : TNumeratorRoutines::Companies(FDB))
        cbCompany->addItem(c.Name, c.Id);
    cbCompany->setCurrentIndex(qMax(0, cbCompany->findData(FNumerator.CompanyId)));
    form->addRow(QStringLiteral("Филиал:"), cbCompany);
    cbCompanyInfo = new QComboBox(page);
    // The requisites sets of all companies are read once and kept. Changing the company then
    // filters this list in memory and needs no further query.
    FCompanyInfos = TNumeratorRoutines::CompanyInfos(FDB);
    form->addRow(QStringLiteral("Реквизиты:"), cbCompanyInfo);
    cbClientGroup = new QComboBox(page);
    cbClientGroup->addItem(QString(), qint64(0));
    for (const TChoice &c : TNumeratorRoutines::ClientGroups(FDB))
        cbClientGroup->addItem(c.Name, c.Id);
    cbClientGroup->setCurrentIndex(qMax(0, cbClientGroup->findData(FNumerator.ClientGroupId)));
    form->addRow(QStringLiteral("Группа клиентов:"), cbClientGroup);
    lbClient = new QLabel(FNumerator.ClientName, page);
    lbContract = new QLabel(FNumerator.ContractName, page);
    QFont bold = lbClient->font();
    bold.setBold(true);
    lbClient->setFont(bold);
    lbContract->setFont(bold);
    btnPickClient = new QPushButton(QStringLiteral("..."), page);
    btnPickClient->setToolTip(QStringLiteral("Выбрать клиента \\ договор"));
    btnClearClient = new QPushButton(QStringLiteral("X"), page);
    btnClearClient->setToolTip(QStringLiteral("Очистить клиента \\ договор"));
    for (QPushButton *b : {btnPickClient, btnClearClient})
        b->setMaximumWidth(32);
    auto *clientRow = new QHBoxLayout;
    clientRow->addWidget(lbClient, 1);
    clientRow->addWidget(btnPickClient);
    clientRow->addWidget(btnClearClient);
    form->addRow(QStringLiteral("Клиент:"), clientRow);
    form->addRow(QStringLiteral("Договор:"), lbContract);
    pcPages->addTab(page, QStringLiteral("Дополнительно"));
    // The first fill passes the stored requisites id and runs before the company signal is
    // connected. Going through the handler instead would read the id from a box that is still
    // empty and lose the stored choice.
    FillCompanyInfos(FNumerator.CompanyId, FNumerator.CompanyInfoId);
    // A requisites set of another company does not fit: the list follows the company chosen.
    connect(cbCompany, &QComboBox::currentIndexChanged, this, [this] {
        // Both ids are read before FillCompanyInfos clears the box. With a set of company 3
        // selected, a switch to company 5 drops it and leaves the blank row; a set without an
        // owner stays selected.
        FillCompanyInfos(cbCompany->currentData().toLongLong(), cbCompanyInfo->currentData().toLongLong());
    });
    connect(btnPickClient, &QPushButton::clicked, this, [this] {
        TClientPick pick;
        // Documents pick down to the contract (mode 1), contracts pick a client alone (mode 0).
        pick.Mode = FNumerator.Kind == TNumObjectType::numBill ? 1 : 0;
        pick.ClientGroupId = cbClientGroup->currentData().toLongLong();
        pick.ClientId = FNumerator.ClientId;
        pick.ContractId = FNumerator.ContractId;
        if (!PickClient(*this, pick))
            return;
        // The labels show names and hold no ids, so the choice goes straight into FNumerator.
        // Collect starts from a copy of that record and so carries the client and contract along
        // without reading a control.
        FNumerator.ClientId = pick.ClientId;
        FNumerator.ContractId = pick.ContractId;
        FNumerator.ClientName = pick.ClientName;
        // When no contract was chosen the name is cleared, whatever the picker returned, so that
        // name and id agree.
        FNumerator.ContractName = pick.ContractId > 0 ? pick.ContractName : QString();
        lbClient->setText(FNumerator.ClientName);
        lbContract->setText(FNumerator.ContractName);
    });
    connect(btnClearClient, &QPushButton::clicked, this, [this] {
        // Ids and names are cleared together: the ids are what Collect saves, the names are what
        // the labels show.
        FNumerator.ClientId = FNumerator.ContractId = 0;
        FNumerator.ClientName.clear();
        FNumerator.ContractName.clear();
        lbClient->clear();
        lbContract->clear();
    });
}

// Refills the box and tries to keep AKeepId selected. For company 5 it lists the sets with owner 5
// and those with owner 0; for company 0 it lists every set. An id that was filtered out falls back
// to the blank row.
void TfrmNumerator::FillCompanyInfos(qint64 ACompanyId, qint64 AKeepId)
{
    const QSignalBlocker block(cbCompanyInfo);
    cbCompanyInfo->clear();
    cbCompanyInfo->addItem(QString(), qint64(0));
    for (const TChoice &c : FCompanyInfos)
        if (c.OwnerId == 0 || ACompanyId == 0 || c.OwnerId == ACompanyId)
            cbCompanyInfo->addItem(c.Name, c.Id);
    cbCompanyInfo->setCurrentIndex(qMax(0, cbCompanyInfo->findData(AKeepId)));
}

// Sets which fields can be edited from the radio buttons and the base numerator. It changes no
// values, and Collect reads disabled fields too, so a counter value stays in the record while
// another source is chosen. Call it after any change to those controls.
void TfrmNumerator::UpdateEnabling()
{
    const bool counter = rbCounter->isChecked();
    // The last use and the history depend on the counter button alone; the three value fields in
    // this list are narrowed again below.
    for (QWidget *w : std::initializer_list<QWidget *>{edLastValue, lbUpdated, edResetValue, cbResetPeriod, btnHistory})
        w->setEnabled(counter);
    // A base numerator's counter is used instead of this one's, so there is nothing to set here.
    const bool own = counter && cbBaseNumerator->currentData().toLongLong() == 0;
    edLastValue->setEnabled(own);
    edResetValue->setEnabled(own);
    cbResetPeriod->setEnabled(own);
    cbBaseNumerator->setEnabled(rbBase->isChecked());
    // The kind is tested here as well, since this line runs after the constructor disabled the box
    // for contracts and would otherwise enable it again.
    cbParentType->setEnabled(rbParentCounter->isChecked() && FNumerator.Kind == TNumObjectType::numBill);
    cbBaseSort->setEnabled(rbParentNumber->isChecked());
}

// Builds the record to save without touching FNumerator. It begins with a copy, so what has no
// control of its own, such as the id, the kind and the picked client, is carried over.
TNumerator TfrmNumerator::Collect() const
{
    TNumerator n = FNumerator;
    n.Name = edName->text().trimmed();
    const bool bills = n.Kind == TNumObjectType::numBill;
    // Fields of the other kind are set to 0 and not read: their boxes are hidden and were not
    // filled.
    n.DocTypeId = bills ? cbDocType->currentData().toLongLong() : 0;
    n.BillGroupId = bills ? cbBillGroup->currentData().toLongLong() : 0;
    n.ContractActivityTypeId = bills ? 0 : cbActivityType->currentData().toLongLong();
    n.ContractTypeId = bills ? 0 : cbContractType->currentData().toLongLong();
    n.OperCode = cbOper->currentData().toString();
    // The subtype box is disabled for contracts and may show a clamped value, so their stored
    // subtype is passed on unchanged.
    n.ObjectSubtype = bills ? cbObjectSubtype->currentIndex() : FNumerator.ObjectSubtype;
    n.CheckUnique = cbCheckUnique->currentData().toString();
    n.IsChild = !bills && chChild->isChecked();
    n.BaseDocSortType = cbBaseSort->currentIndex();
    n.Mask = cbMask->currentText().trimmed();
    n.IsDefault = chActive->isChecked();
    n.IsEven = chEven->isChecked();
    n.UseEscapeChar = chEscape->isChecked();
    n.UseDefaultCompany = chUseDefaultCompany->isChecked();
    n.CompanyId = cbCompany->currentData().toLongLong();
    n.CompanyInfoId = cbCompanyInfo->currentData().toLongLong();
    n.ClientGroupId = cbClientGroup->currentData().toLongLong();
    n.LastValue = edLastValue->value();
    n.ResetValue = edResetValue->value();
    n.ResetPeriod = cbResetPeriod->currentText();
    TNumberSource s = TNumberSource::Counter;
    if (rbBase->isChecked())
        s = TNumberSource::BaseNumerator;
    else if (rbParentCounter->isChecked())
        s = TNumberSource::ParentCounter;
    else if (rbParentNumber->isChecked())
        s = TNumberSource::ParentNumber;
    else if (rbChildNumber->isChecked())
        s = TNumberSource::ChildNumber;
    // The mark of the "any" row becomes -1 here, and a missing selection would become 0.
    qint64 parent = cbParentType->currentIndex() < 0 ? 0 : cbParentType->currentData().toLongLong();
    if (parent == -100)
        parent = -1;
    // SetSource gets the chosen source together with the base numerator and the parent type,
    // whichever button is on. It is the counterpart of Source(), which the constructor used to
    // choose the button.
    n.SetSource(s, cbBaseNumerator->currentData().toLongLong(), parent);
    return n;
}

// Closes the dialog only when the record was both saved and loaded back. An Exception from
// Collect, Save or Load is shown, and the dialog stays open with the user's input in place.
void TfrmNumerator::accept()
{
    try {
        const TNumerator n = Collect();
        // The id is stored before loading, so if Load raises, the next OK carries the id of the
        // record just saved. Loading then makes Saved() return what the database holds, not what
        // was typed.
        FNumerator.Id = TNumeratorRoutines::Save(FDB, n);
        FNumerator = TNumeratorRoutines::Load(FDB, FNumerator.Id);
        QDialog::accept();
    } catch (const Exception &e) {
        MsgBox(this, e.Message(), windowTitle(), MB_OK | MB_ICONWARNING);
    }
}

// ---- list ----

std::function<bool(TfrmNumerator &)> TfrmNumerators::ExecEditor = [](TfrmNumerator &AEditor) {
    return AEditor.exec() == QDialog::Accepted;
};

TfrmNumerators::TfrmNumerators(TbuDBConnection *ADB, TNumObjectType AKind, QWidget *AParent)
    : QWidget(AParent, Qt::Window), FDB(ADB), FKind(AKind)
{
    setWindowTitle(Caption(AKind));
    // A window without a parent deletes itself when closed, which also empties the QPointer kept
    // by ShowNumerators. With a parent, the parent owns it.
    setAttribute(Qt::WA_DeleteOnClose, AParent == nullptr);
    auto *l = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    l->addWidget(bar);
    // Wraps an action so that an Exception from the database ends in a message and does not leave
    // a Qt slot. The work is captured by value because the returned handler outlives this
    // constructor.
    auto guarded = [this](std::function<void()> AWork) {
        return [this, AWork] {
            try {
                AWork();
            } catch (const Exception &e) {
                MsgBox(this, e.Message(), windowTitle(), MB_OK | MB_ICONWARNING);
            }
        };
    };
    connect(bar->addAction(QStringLiteral("Новый")), &QAction::triggered, this, guarded([this] { NewNumerator(); }));
    connect(bar->addAction(QStringLiteral("Новый как копия")), &QAction::triggered, this, guarded([this] { CopyNumerator(); }));
    connect(bar->addAction(QStringLiteral("Изменить")), &QAction::triggered, this, guarded([this] { EditNumerator(); }));
    connect(bar->addAction(QStringLiteral("Удалить")), &QAction::triggered, this, guarded([this] { DeleteNumerator(); }));
    connect(bar->addAction(QStringLiteral("Обновить")), &QAction::triggered, this, guarded([this] { Refresh(); }));
    tbl = new QTableWidget(this);
    tbl->setColumnCount(5);
    tbl->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Формат нумератора"),
                                    QStringLiteral("Значение счетчика"), QStringLiteral("Последнее использование"),
                                    QStringLiteral("Активен")});
    tbl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl->setSelectionMode(QAbstractItemView::SingleSelection);
    tbl->verticalHeader()->setVisible(false);
    tbl->horizontalHeader()->setStretchLastSection(true);
    connect(tbl, &QTableWidget::cellDoubleClicked, this, guarded([this] { EditNumerator(); }));
    l->addWidget(tbl);
    resize(760, 360);
    // This first load is not wrapped by guarded, so its exception goes to whoever creates the
    // window.
    Refresh();
}

// Reloads the rows and selects the same record again. Row i of the table must stay FRows[i],
// because CurrentId relies on it; sorting the table by itself would break that link.
void TfrmNumerators::Refresh()
{
    // Read before FRows is replaced: the current row number means this record only with the old
    // list.
    const qint64 keep = CurrentId();
    FRows = TNumeratorRoutines::List(FDB, FKind);
    tbl->setRowCount(int(FRows.size()));
    for (int i = 0; i < FRows.size(); ++i) {
        const TNumerator &n = FRows[i];
        tbl->setItem(i, 0, new QTableWidgetItem(n.Name));
        tbl->setItem(i, 1, new QTableWidgetItem(n.Mask));
        auto *v = new QTableWidgetItem(QString::number(n.LastValue));
        v->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tbl->setItem(i, 2, v);
        tbl->setItem(i, 3, new QTableWidgetItem(n.Updated.isValid() ? n.Updated.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString()));
        tbl->setItem(i, 4, new QTableWidgetItem(n.IsDefault ? QStringLiteral("да") : QString()));
        if (n.Id == keep)
            tbl->selectRow(i);
    }
    tbl->resizeColumnsToContents();
}

// Returns 0 when no row is current or the row lies outside FRows; callers take 0 as "nothing
// chosen".
qint64 TfrmNumerators::CurrentId() const
{
    const int row = tbl->currentRow();
    return row >= 0 && row < FRows.size() ? FRows[row].Id : 0;
}

bool TfrmNumerators::NewNumerator()
{
    TNumerator n;
    n.Kind = FKind;
    // The counter of a new numerator starts at 1 in the editor, and the user can change it there.
    n.LastValue = 1;
    TfrmNumerator editor(this, FDB, n, true);
    if (!ExecEditor(editor))
        return false;
    Refresh();
    // Refresh selected the earlier record again, so the new one is looked up by the id that the
    // editor got from saving.
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].Id == editor.Saved().Id)
            tbl->selectRow(i);
    return true;
}

bool TfrmNumerators::EditNumerator()
{
    const qint64 id = CurrentId();
    if (!id)
        return false;
    // The record is loaded afresh, since the row in FRows is as old as the last Refresh.
    TfrmNumerator editor(this, FDB, TNumeratorRoutines::Load(FDB, id), false);
    if (!ExecEditor(editor))
        return false;
    Refresh();
    return true;
}

// The copy is written to the database first and then edited as an existing record, so the editor
// opens with its history button and remembered page. Any way out other than a save has to call
// Cancel to drop that row.
bool TfrmNumerators::CopyNumerator()
{
    const qint64 id = CurrentId();
    if (!id)
        return false;
    const qint64 copy = TNumeratorRoutines::Copy(FDB, id);
    bool saved = false;
    try {
        TfrmNumerator editor(this, FDB, TNumeratorRoutines::Load(FDB, copy), false);
        saved = ExecEditor(editor);
    } catch (...) {
        // The copy is dropped before the exception goes on to the guarded handler, which shows an
        // Exception to the user.
        TNumeratorRoutines::Cancel(FDB);
        throw;
    }
    // A cancelled copy leaves no row.
    if (!saved)
        TNumeratorRoutines::Cancel(FDB);
    // Runs after Cancel, so that the list does not pick up a copy that was given up.
    Refresh();
    if (saved)
        for (int i = 0; i < FRows.size(); ++i)
            if (FRows[i].Id == copy)
                tbl->selectRow(i);
    return saved;
}

void TfrmNumerators::DeleteNumerator()
{
    const qint64 id = CurrentId();
    if (!id || !ConfirmDeleteName(this, QStringLiteral("нумератор")))
        return;
    TNumeratorRoutines::Remove(FDB, id);
    Refresh();
}

TfrmNumerators *ShowNumerators(TbuDBConnection *ADB, TNumObjectType AKind)
{
    // One slot per kind, indexed by the enum value, which must therefore be 0 or 1. The QPointer
    // turns null when its window is deleted, and the next call creates a new one. ADB matters just
    // for that creation; an open window keeps the connection it has.
    static QPointer<TfrmNumerators> windows[2];
    QPointer<TfrmNumerators> &w = windows[int(AKind)];
    if (!w)
        w = new TfrmNumerators(ADB, AKind);
    // show() alone would leave a minimized window minimized, so that case needs showNormal().
    if (w->isMinimized())
        w->showNormal();
    else
        w->show();
    w->raise();
    w->activateWindow();
    return w;
}
