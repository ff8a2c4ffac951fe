// The choice of a service template (see the header).
#include "packages/srv_template_services.h"

#include "packages/data/srv_template_routines.h"
#include "packages/data/template_services.h"
#include "ui/nullable_date_edit.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"
#include "base/message_sink.h"

#include <algorithm>

#include <QCollator>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The dialog's body takes the place of the stretch above the button strip.
void PutBody(QWidget *Client, QWidget *Body)
{
    // The layout must be a vertical box whose item 0 is the filler. takeAt only detaches that
    // item, so it has to be deleted here. The body goes in at the same index with stretch 1 and so
    // gets the spare height, while the strip keeps its own.
    auto *v = static_cast<QVBoxLayout *>(Client->layout());
    delete v->takeAt(0);
    v->insertWidget(0, Body, 1);
}

// An empty database date turns into 0, the value the dialogs and parameter records of this unit
// use for "no date". Without the test a null would be converted as if it were a real date.
TDateTime DateOf(const QVariant &V)
{
    return V.isNull() || !V.isValid() ? 0 : QDateTimeToDateTime(V.toDateTime());
}

} // namespace

// ---------------------------------------------------------------- names of a template's groups

TfrmSetServiceGroupName::TfrmSetServiceGroupName(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSetServiceGroupName"));
    setWindowTitle(QStringLiteral("Названия для групп услуг"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    FRows = new QWidget(FClient);
    FRows->setObjectName(QStringLiteral("pnlRows"));
    PutBody(FClient, FRows);
    resize(406, 350);
}

// Entries that the caller put into the list before showing keep their place and name, and only
// classes not yet present are appended behind them. LayOutRows must run afterwards, since it makes
// one row per entry.
void TfrmSetServiceGroupName::FillList()
{
    // The classes of the template's service lines, in the lines' order; names chosen before stay.
    for (const TSrvTemplateClass &line : TSrvTemplateRoutines::LineClasses(FTemplHeaderID)) {
        // A line without a service class has nothing a group name could be tied to, so it gets no
        // row.
        if (line.ServiceClass.isNull())
            continue;
        const QChar c = line.ServiceClass;
        // One entry per class, and the first line of a class gives its name. Lines (Phone, T),
        // (Internet, I), (Fax, T) on an empty list give two entries, Phone for T and Internet for
        // I; the third line finds T known and is passed over.
        bool known = false;
        for (const auto &e : FSrvGroupNameStringList)
            known = known || e.second == c;
        if (!known)
            FSrvGroupNameStringList.append({line.Name, c});
    }
}

// Builds a label and an edit for each entry by fixed coordinates, without a layout. FEdits and
// FLabels are filled in the list's order, and DoClose relies on that when it writes edit i back to
// entry i.
void TfrmSetServiceGroupName::LayOutRows()
{
    int top = 10;
    const int left = 14;
    for (int i = 0; i < FSrvGroupNameStringList.size(); ++i) {
        const QString name = FSrvGroupNameStringList[i].first;
        auto *l = new QLabel(QStringLiteral("Имя группы услуг для класса \r\n\"%1\"").arg(name), FRows);
        l->setWordWrap(true);
        // The rows grow with the text where the font needs more than the designed 30 pixels.
        l->setGeometry(left, top, 156, qMax(30, l->heightForWidth(156)));
        auto *e = new QLineEdit(name, FRows);
        e->setObjectName(QStringLiteral("edName%1").arg(i + 1));
        e->setProperty("Tag", i + 1);
        // The edit is centred on its label and takes the rest of the dialog's width, but at least
        // 200. At the initial width of 406 that is 406 - 14 - 160 - 14 = 218 pixels.
        e->setGeometry(left + 160, top + (l->height() - e->sizeHint().height()) / 2, qMax(200, width() - left - 160 - 14),
                       e->sizeHint().height());
        // An edit left blank gets back the name held in the list, so the user sees at once which
        // name will be used. The index is captured by value; the list must therefore not be
        // reordered or shortened while the dialog is open.
        connect(e, &QLineEdit::editingFinished, this, [this, e, i] {
            if (e->text().trimmed().isEmpty())
                e->setText(FSrvGroupNameStringList[i].first);
        });
        // These widgets are made after the dialog has already shown its children, and Qt does not
        // show later ones by itself.
        l->show();
        e->show();
        FLabels << l;
        FEdits << e;
        // QRect's bottom is top + height - 1, so the gap between rows is 5 pixels. A first label
        // at 10 with height 30 ends at 39, and the next row starts at 45.
        top = l->geometry().bottom() + 6;
    }
    // Leaves 60 pixels below the last row and caps the forced height at 700, so that a template
    // with many classes cannot demand a window taller than that.
    setMinimumHeight(qMin(top + 60, 700));
}

void TfrmSetServiceGroupName::showEvent(QShowEvent *Event)
{
    TswDataFormDialog::showEvent(Event);
    // Show events can come more than once for one dialog, and a second pass would add the same
    // rows again. The flag is set before the work, so a pass that failed is not repeated either.
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] {
        FillList();
        LayOutRows();
    });
}

// Moves the edited names into the list, which the caller reads after an OK. When the base class
// refuses the close (caNone), or the dialog ends with Cancel, the list keeps the names it had.
void TfrmSetServiceGroupName::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    if (Action == caNone || ModalResult() != mrOk)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The trimmed text only decides whether an edit counts as blank; the name is stored as typed.
    // A blank edit leaves its entry unchanged, which also covers OK pressed before the edit could
    // restore its text.
    for (int i = 0; i < FEdits.size() && i < FSrvGroupNameStringList.size(); ++i)
        if (!FEdits[i]->text().trimmed().isEmpty())
            FSrvGroupNameStringList[i].first = FEdits[i]->text();
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- choice of a template

TfrmSelectSrvTemplate::TfrmSelectSrvTemplate(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    // Builds the controls and wires them, but loads no data: templates, groups and column widths
    // come in showEvent, after the caller has set the contract, the dates and the mode.
    setObjectName(QStringLiteral("frmSelectSrvTemplate"));
    setWindowTitle(QStringLiteral("Выбор шаблона услуги"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    auto *body = new QWidget(FClient);
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(6, 4, 6, 4);
    auto *tb = new QToolBar(body);
    tb->setObjectName(u"tbMain"_qs);
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acSetServiceGroupName = new QAction(u"Изменить названия для групп услуг"_qs, this);
    acSetServiceGroupName->setObjectName(u"acSetServiceGroupName"_qs);
    tb->addAction(acSetServiceGroupName);
    v->addWidget(tb);
    vstTree = new QTreeWidget(body);
    vstTree->setObjectName(u"vstTree"_qs);
    vstTree->setRootIsDecorated(false);
    vstTree->setHeaderLabels({u"Название"_qs, u"Описание"_qs, u"Классы услуг"_qs});
    // The description column takes the spare width. Stretching of the last section is switched off
    // so that the service classes column does not compete for it.
    vstTree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    vstTree->header()->setStretchLastSection(false);
    v->addWidget(vstTree, 1);
    auto *pnlParams = new QWidget(body);
    pnlParams->setObjectName(u"pnlParams"_qs);
    auto *g = new QGridLayout(pnlParams);
    g->setContentsMargins(0, 4, 0, 0);
    edDate1 = new QDateEdit(pnlParams);
    edDate1->setObjectName(u"edDate1"_qs);
    edDate2 = new QDateEdit(pnlParams);
    edDate2->setObjectName(u"edDate2"_qs);
    PrepareNullableDateEdit(edDate1);
    PrepareNullableDateEdit(edDate2);
    chbPeriodByTemplate = new QCheckBox(u"Период по шаблону"_qs, pnlParams);
    chbPeriodByTemplate->setObjectName(u"chbPeriodByTemplate"_qs);
    chbPeriodByTemplate->setToolTip(u"Установить период действия группы услуг по периоду действия шаблона "
                                    "(изначально берется из периода действия договора)"_qs);
    auto *hd = new QHBoxLayout;
    hd->addWidget(edDate1);
    hd->addWidget(new QLabel(u"Конец действия:"_qs, pnlParams));
    hd->addWidget(edDate2);
    hd->addWidget(chbPeriodByTemplate);
    hd->addStretch(1);
    g->addWidget(new QLabel(u"Начало действия:"_qs, pnlParams), 0, 0);
    g->addLayout(hd, 0, 1);
    TntLabel3 = new QLabel(u"Родительская группа:"_qs, pnlParams);
    TntLabel3->setObjectName(u"TntLabel3"_qs);
    cbParentGroup = new QComboBox(pnlParams);
    cbParentGroup->setObjectName(u"cbParentGroup"_qs);
    btnClearServiceGroup = new QToolButton(pnlParams);
    btnClearServiceGroup->setObjectName(u"btnClearServiceGroup"_qs);
    btnClearServiceGroup->setText(u"×"_qs);
    btnClearServiceGroup->setToolTip(u"Очистить"_qs);
    auto *hg = new QHBoxLayout;
    hg->addWidget(cbParentGroup, 1);
    hg->addWidget(btnClearServiceGroup);
    g->addWidget(TntLabel3, 1, 0);
    g->addLayout(hg, 1, 1);
    g->setColumnStretch(1, 1);
    v->addWidget(pnlParams);
    // The same swap as in PutBody: the filler at index 0 is deleted and the body takes its place.
    auto *cv = static_cast<QVBoxLayout *>(FClient->layout());
    delete cv->takeAt(0);
    cv->insertWidget(0, body, 1);
    resize(640, 420);
    // The work date is the default start. showEvent replaces it only when Date1 is above 0, so a
    // caller that passes 0 gets the work date here and not an empty field.
    SetDateEditValue(edDate1, WorkDate());

    // A double click goes through the OK button after a confirmation, so it takes the same closing
    // path, with the same checks, as a press of OK.
    connect(vstTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        GuardedCall([this] {
            if (ConfirmationDlg(this, u"Создать услуги по шаблону?"_qs, {bvx_mbOK, bvx_mbCancel}) == mrOk)
                btnOk->click();
        });
    });
    // Runs for clicks and for changes made by code, such as the first row chosen in showEvent.
    // With the box checked the dates follow the row, and renaming is offered only for a template
    // whose third column names service classes.
    connect(vstTree, &QTreeWidget::currentItemChanged, this, [this] {
        GuardedCall([this] {
            if (chbPeriodByTemplate->isChecked())
                ApplyTemplatePeriod();
            const QTreeWidgetItem *it = vstTree->currentItem();
            acSetServiceGroupName->setEnabled(it && !it->text(2).trimmed().isEmpty());
        });
    });
    // The clicked signal comes from the user's action and not from setChecked, so code may set the
    // box without saving or restoring any dates.
    connect(chbPeriodByTemplate, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chbPeriodByTemplateClick(); }); });
    connect(acSetServiceGroupName, &QAction::triggered, this, [this] { GuardedCall([this] { acSetServiceGroupNameExecute(); }); });
    connect(btnClearServiceGroup, &QToolButton::clicked, this, [this] { btnClearServiceGroupClick(); });
    acSetServiceGroupName->setEnabled(false);
}

TfrmSelectSrvTemplate::~TfrmSelectSrvTemplate()
{
    // Column widths are kept as base64 text, because the header state is binary. The tree is a
    // child that Qt deletes after this body has run, so it can still be read here. The state is
    // stored after Cancel as well.
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteString(SectionName(), u"columns"_qs, QString::fromLatin1(vstTree->header()->saveState().toBase64()));
}

// Must be called before the dialog is shown, since showEvent reads the mode when it fills the
// combo. The id first names the group to preselect; Accept later overwrites it with the group
// actually chosen.
void TfrmSelectSrvTemplate::SetCreateOnlyServices(qint64 AServiceGroupId)
{
    FServiceGroupId = AServiceGroupId;
    FOnlyServices = true;
}

void TfrmSelectSrvTemplate::showEvent(QShowEvent *Event)
{
    TswDataFormDialog::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] {
        if (Date1 > 0)
            SetDateEditValue(edDate1, Date1);
        if (Date2 > 0)
            SetDateEditValue(edDate2, Date2);
        // The templates are read again on every showing.
        vstTree->clear();
        for (const TSrvTemplateRow &t : TSrvTemplateRoutines::Templates()) {
            auto *it = new QTreeWidgetItem(vstTree, {t.Name, t.Note, t.ServiceClasses});
            // The id travels with the row in column 0, where CurrentTemplate and SelectTemplate
            // look for it. The texts alone could not tell two templates of the same name apart.
            it->setData(0, Qt::UserRole, t.TemplateId);
        }
        if (TGlobalConfig *c = GlobalConfig()) {
            const QString state = c->ReadString(SectionName(), u"columns"_qs, QString());
            if (!state.isEmpty())
                vstTree->header()->restoreState(QByteArray::fromBase64(state.toLatin1()));
            else
                vstTree->resizeColumnToContents(0);
        }
        cbParentGroup->clear();
        // When groups are made, the first entry is empty with id 0 and means "no parent". When
        // only services are made there is no such entry, and index -1 stands for no choice.
        if (!FOnlyServices)
            cbParentGroup->addItem(QString(), qint64(0));
        if (FtbServiceGroups) {
            TbuField *id = FtbServiceGroups->FieldByName(u"service_group_id"_qs);
            TbuField *contract = FtbServiceGroups->FieldByName(u"contract_id"_qs);
            TbuField *name = FtbServiceGroups->FieldByName(u"name"_qs);
            TbuRecordSet *rs = FtbServiceGroups->Records();
            // By name, digits compared as numbers: the container's own order is whatever loaded it last.
            QList<std::pair<QString, qint64>> groups;
            for (int i = 0; i < rs->Count(); ++i) {
                TbuRecord r = rs->At(i);
                // A contract id of 0 switches the filter off, and the groups of all contracts in
                // the container are offered.
                if (FContractId != 0 && contract->AsInt64(r) != FContractId)
                    continue;
                groups.append({name->AsString(r), id->AsInt64(r)});
            }
            // Numeric mode puts "Group 2" before "Group 10", where a plain text comparison would
            // turn them round. The stable sort keeps groups of equal name in the container's
            // order.
            QCollator order;
            order.setNumericMode(true);
            std::stable_sort(groups.begin(), groups.end(),
                             [&order](const auto &A, const auto &B) { return order.compare(A.first, B.first) < 0; });
            for (const auto &[text, groupId] : groups)
                cbParentGroup->addItem(text, groupId);
        }
        if (FOnlyServices) {
            TntLabel3->setText(u"Группа услуг:"_qs);
            // findData gives -1 when the group is not among the loaded ones, which leaves the
            // combo without a choice.
            cbParentGroup->setCurrentIndex(cbParentGroup->findData(FServiceGroupId));
        } else {
            cbParentGroup->setCurrentIndex(0);
        }
        // Setting the first row fires currentItemChanged, and that enables the rename action if
        // the template has service classes.
        if (vstTree->topLevelItemCount() > 0 && !vstTree->currentItem())
            vstTree->setCurrentItem(vstTree->topLevelItem(0));
    });
}

qint64 TfrmSelectSrvTemplate::CurrentTemplate() const
{
    const QTreeWidgetItem *it = vstTree->currentItem();
    return it ? it->data(0, Qt::UserRole).toLongLong() : 0;
}

// Looks only through the rows now in the tree, so it finds nothing until showEvent has filled
// them. A hit changes the current row and so runs the same handler as a click.
bool TfrmSelectSrvTemplate::SelectTemplate(qint64 ATemplateId)
{
    for (int i = 0; i < vstTree->topLevelItemCount(); ++i)
        if (vstTree->topLevelItem(i)->data(0, Qt::UserRole).toLongLong() == ATemplateId) {
            vstTree->setCurrentItem(vstTree->topLevelItem(i));
            return true;
        }
    return false;
}

void TfrmSelectSrvTemplate::ApplyTemplatePeriod()
{
    const qint64 t = CurrentTemplate();
    if (t == 0)
        return;
    QVariant begin, end;
    // With no period found the dates on screen stay. When one is found both dates are replaced,
    // and a bound that is null empties its field through DateOf.
    if (!TSrvTemplateRoutines::TemplatePeriod(t, begin, end))
        return;
    SetDateEditValue(edDate1, DateOf(begin));
    SetDateEditValue(edDate2, DateOf(end));
}

void TfrmSelectSrvTemplate::chbPeriodByTemplateClick()
{
    if (CurrentTemplate() == 0)
        return;
    if (chbPeriodByTemplate->isChecked()) {
        // The dates are saved once, when the box is checked; moving to other rows afterwards calls
        // ApplyTemplatePeriod and leaves the saved pair alone. Check the box, visit three
        // templates, uncheck it, and the dates from before the check come back.
        savedDate1 = DateEditValue(edDate1);
        savedDate2 = DateEditValue(edDate2);
        ApplyTemplatePeriod();
    } else {
        SetDateEditValue(edDate1, savedDate1.toDouble());
        SetDateEditValue(edDate2, savedDate2.toDouble());
    }
}

void TfrmSelectSrvTemplate::acSetServiceGroupNameExecute()
{
    const qint64 t = CurrentTemplate();
    if (t == 0)
        return;
    TfrmSetServiceGroupName dlg(this);
    // The dialog works on a copy of the names, and the copy is taken back only after OK, so Cancel
    // keeps the earlier names.
    dlg.SrvGroupNameStringList() = FServGroupName;
    dlg.SetTemplHeaderID(t);
    if (dlg.ShowModal() == mrOk)
        FServGroupName = dlg.SrvGroupNameStringList();
}

void TfrmSelectSrvTemplate::btnClearServiceGroupClick()
{
    // Picks the "none" of the current mode: no selection when only services are made, otherwise
    // the empty first entry. Accept turns both into group id 0.
    cbParentGroup->setCurrentIndex(FOnlyServices ? -1 : 0);
}

// Checks the choice and puts it into the public fields that SelectServiceTemplate reads once the
// dialog has ended. A choice that cannot be used is reported by an exception, which leaves the
// remaining steps undone.
void TfrmSelectSrvTemplate::Accept()
{
    FServiceGroupId = cbParentGroup->currentIndex() < 0 ? 0 : cbParentGroup->currentData().toLongLong();
    if (CurrentTemplate() == 0)
        throw EbvxException(QStringLiteral("Выберите шаблон"));
    Date1 = DateEditValue(edDate1);
    Date2 = DateEditValue(edDate2);
    // The range is checked only when both dates are filled; an open start or end passes. 10 May to
    // 10 May is accepted, 10 May to 9 May is refused.
    if (Date1 != 0 && Date2 != 0 && Date2 < Date1)
        throw EbvxException(QStringLiteral("Неверный диапазон дат"));
    TemplID = CurrentTemplate();
    // A template must make something: service lines, a package, or a nested group.
    if (!TSrvTemplateRoutines::TemplateMakesSomething(TemplID))
        throw EbvxException(QStringLiteral("В шаблоне отсутствуют услуги!"));
}

void TfrmSelectSrvTemplate::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    // The checks run only for an OK that the base class has let through, so Cancel works even with
    // no template or a wrong period on screen.
    if (Action != caNone && ModalResult() == mrOk)
        SaveOnClose([this] { Accept(); }, Action);
}

namespace {

TbuRecord RunTemplate(const QString &Caption, qint64 ContractId, qint64 TemplateId, bool IntoExistingGroup, qint64 Group,
                      TDateTime ADate1, TDateTime ADate2, TbuDataContainer *AContainer)
{
    // The one run behind both public calls. IntoExistingGroup decides what Group means: the group
    // that receives the services, or the parent of the groups to be made. The result stays null
    // unless Run returns normally.
    TbuRecord result = nullptr;
    ExecuteWithProgress(
        nullptr, Caption,
        [&](TfrmProgress *Form, qint32 &Result) {
            // The failure code is set first and replaced after Run, so an exception on the way
            // leaves -1 behind.
            Result = -1;
            // Run reports through plain callbacks and needs no knowledge of the window. They hold
            // the form's pointer and must not be kept after this function ends.
            TTemplateProgress progress;
            progress.SetStatus = [Form](const QString &Status) { Form->SetStatus(Status); };
            progress.SetMaxPos = [Form](int Max) { Form->SetMaxPos(Max); };
            progress.NextPosition = [Form] { Form->NextPosition(); };
            result = TTemplateServices::Run(ContractId, TemplateId, IntoExistingGroup, Group, ADate1, ADate2, AContainer,
                                            progress);
            Result = 1;
        },
        [](QObject *Sender, const std::exception &E) {
            // EAbort ends the run without a message. The program's own exceptions carry their text
            // as a QString; for others what() is read as UTF-8.
            if (dynamic_cast<const EAbort *>(&E))
                return;
            const auto *own = dynamic_cast<const Exception *>(&E);
            MsgError(Sender, own ? own->Message() : QString::fromUtf8(E.what()));
        });
    return result;
}

} // namespace

TbuRecord SrvGrByTemplGenerate(qint64 ContractId, qint64 TemplateId, qint64 TemplateGroupID, TDateTime ADate1,
                               TDateTime ADate2, TbuDataContainer *AContainer)
{
    return RunTemplate(QStringLiteral("Создание группы услуг по шаблону"), ContractId, TemplateId, false, TemplateGroupID,
                       ADate1, ADate2, AContainer);
}

void AddServicesByTmpl(qint64 AContractId, qint64 AServiceGroupId, qint64 TemplateId, TDateTime ADate1, TDateTime ADate2,
                       TbuDataContainer *AContainer)
{
    // The record returned by the run is dropped here, so a caller that must know whether services
    // were made has to find out itself, as NewServicesByTemplate does by counting.
    RunTemplate(QStringLiteral("Создание группы услуг по шаблону"), AContractId, TemplateId, true, AServiceGroupId, ADate1,
                ADate2, AContainer);
}

bool SelectServiceTemplate(QWidget *AOwner, TSelectSrvTemplateParams &AParams)
{
    TfrmSelectSrvTemplate dlg(AOwner);
    // Everything is handed over before ShowModal, because the dialog reads it on its first showing
    // and not again. AParams is written only after OK.
    dlg.SetContractId(AParams.ContractId);
    dlg.Date1 = AParams.Date1;
    dlg.Date2 = AParams.Date2;
    dlg.preLoad(AParams.SrvGroups);
    if (AParams.ServiceGroupId > 0)
        dlg.SetCreateOnlyServices(AParams.ServiceGroupId);
    if (dlg.ShowModal() != mrOk)
        return false;
    AParams.TemplID = dlg.TemplID;
    AParams.ResultServiceGroupId = dlg.ServiceGroupId();
    AParams.Date1 = dlg.Date1;
    AParams.Date2 = dlg.Date2;
    return true;
}

bool NewSrvGroupsByTemplate(QWidget *AOwner, TbuDataContainer *AServiceGroups, qint64 AContractId)
{
    TSelectSrvTemplateParams p;
    p.ContractId = AContractId;
    p.SrvGroups = AServiceGroups;
    QVariant begin, end;
    // Without a contract period both dates stay 0, and the dialog then starts from the work date
    // with no end passed in.
    if (TSrvTemplateRoutines::ContractPeriod(AContractId, begin, end)) {
        p.Date1 = DateOf(begin);
        p.Date2 = DateOf(end);
    }
    if (!SelectServiceTemplate(AOwner, p))
        return false;
    // The chosen group is the parent here, and 0 means the new groups have none. A null record
    // means no group was made, so the answer is false.
    return SrvGrByTemplGenerate(AContractId, p.TemplID, p.ResultServiceGroupId,
                                             p.Date1, p.Date2, AServiceGroups)
           != nullptr;
}

bool NewServicesByTemplate(QWidget *AOwner, TbuDataContainer *AServiceGroups, qint64 AContractId, qint64 AServiceGroupId)
{
    TSelectSrvTemplateParams p;
    // The contract id is not passed to the dialog, so the combo offers every loaded group and not
    // just those of this contract. A group id above 0 is what switches it to adding services only.
    p.ServiceGroupId = AServiceGroupId;
    p.SrvGroups = AServiceGroups;
    p.Date1 = WorkDate();
    if (!SelectServiceTemplate(AOwner, p))
        return false;
    // If the user cleared the combo, the services go into the group the call was made for.
    const qint64 group = p.ResultServiceGroupId > 0 ? p.ResultServiceGroupId : AServiceGroupId;
    // Success is measured by the group's service count around the run. With 5 services before and
    // 8 after the answer is true; a run that fails and is rolled back leaves 5 and gives false.
    const qint64 before = TSrvTemplateRoutines::ServiceCount(group);
    AddServicesByTmpl(AContractId, group, p.TemplID, p.Date1, p.Date2, AServiceGroups);
    return TSrvTemplateRoutines::ServiceCount(group) != before;
}

void RegisterSrvTemplateClasses()
{
    // The text is the key the class is registered under, so it has to change together with any
    // code that asks for the class by name.
    TbvxClassRegistry::Register<TfrmSelectSrvTemplate>(QStringLiteral("TfrmSelectSrvTemplate"));
    TbvxClassRegistry::Register<TfrmSetServiceGroupName>(QStringLiteral("TfrmSetServiceGroupName"));
}

#include "moc_srv_template_services.cpp"
