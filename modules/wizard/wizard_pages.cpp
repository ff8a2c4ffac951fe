// The service-group and resource pages of the client creation wizard (see the header).
#include "wizard/wizard_pages.h"
#include "wizard/wizard_parts.h"

#include "wizard/data/client_wizard_routines.h"

#include "packages/tar_pack_chooser.h"

#include "resources/dependent_wires.h"
#include "resources/wires_list.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/work_date.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/input_checks.h"
#include "session/session.h"
#include "ground/exceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using wizardparts::Make;

QLabel *Caption(QWidget *Parent, const QString &Text)
{
    return new QLabel(Text, Parent);
}

// Base and Text are taken from the tooltip roles of the widget's own palette, and those roles are
// left as they were. Calling this again on the same field, as AdjustWirePanels(3) may do,
// therefore gives the same colours.
void InfoColors(QLineEdit *E)
{
    QPalette p = E->palette();
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
    E->setPalette(p);
}


// The package chooser of the programs, in the mode of the page.
bool ChooseTarPack(QWidget *AOwner, qint64 &AId, const TSelectTarPackModeRec &ARec)
{
    // The wizard's resources and groups are not written yet: only a group's own id is carried.
    return ChooseTarPackByMode(AOwner, AId, int(ARec.AMode), ARec.AMode == stpmTarOptForSG ? ARec.ServiceGroupId : 0,
                               ARec.StrictZoneGroupId, ARec.StrictTarPackGroupId);
}

// The free resources of the page's class, source and type, as the resources list shows them.
bool ChooseFreeWire(TframeWiresData *APage, TFreeWireChoice &AChoice)
{
    // The filters are set on the list before LoadData, so the first load already runs with the
    // page's class, source and type. AChoice is filled after the dialog is accepted with a row
    // selected; on any earlier return it is left as it came in.
    TbuDBConnection *db = CurrentDatabase()->DBConnection();
    TfrmSelectFreeWires dlg(APage);
    TframeClientWires *f = dlg.Wires();
    f->SetCustomCaption(u"Выберите свободный ресурс"_qs);
    f->Init(db);
    // A null QChar must become an empty string by hand: QString(QChar()) would hold one zero
    // character and so not count as empty. The wire type below is treated the same way.
    f->SetServiceClass(APage->ServiceClass().isNull() ? QString() : QString(APage->ServiceClass()));
    f->SetBeginDt(DateTimeToQDateTime(WorkDate()));
    f->SetReadOnly(true);
    f->SetCWOptions(cwoCanChangeFilter);
    f->SetCWDisplayMode(cwdFree);
    // The call to wireData() first copies the widgets into the record, so the source and type used
    // as filters are the ones now on screen.
    const TWireData *d = APage->wireData();
    f->SetSourceID(d->sourceId);
    f->SetWireType(d->wireType.isNull() ? QString() : QString(d->wireType));
    f->LoadData();
    f->Refresh();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QList<TClientWireRow> rows = f->SelectedRows();
    if (rows.isEmpty())
        return false;
    // If several rows are selected, the first one is used and the others are ignored.
    const TClientWireRow &w = rows.first();
    AChoice.WireId = w.WireId;
    AChoice.SourceId = w.SourceId;
    AChoice.Name = w.Name;
    AChoice.WireType = w.WireType;
    // The quantity is queried by resource id, not read from the row. A null result converts to 0,
    // and a fraction is rounded to the nearest whole unit, with halves away from zero: 2.5 gives
    // 3.
    const QVariant qty = TClientWizardRoutines::WireQty(db, w.WireId);
    AChoice.Qty = qint32(std::lround(qty.toDouble()));
    return true;
}

} // namespace

// One chooser is shared by the whole program. It is returned by reference, so assigning through it
// replaces the dialog for both the tariff package button and the tariff option button.
TSelectTarPack &SelectTarPack()
{
    static TSelectTarPack f = ChooseTarPack;
    return f;
}

// Works as SelectTarPack does: the default is the dialog above, and an assignment through the
// reference changes what acSelectFromFreeExecute calls on every resource page.
TSelectFreeWire &SelectFreeWire()
{
    static TSelectFreeWire f = ChooseFreeWire;
    return f;
}

QString QueryNameByTarPackId(TbuDBConnection *ADB, qint64 ATariffPackageId)
{
    return TClientWizardRoutines::TariffPackageName(ADB, ATariffPackageId);
}

// Refills the list while trying to keep the user's selection. Signals are blocked until the
// function returns, so no change handler runs, and a caller must itself update whatever depends on
// the new selection, as LoadSources does with sourceId.
void FillWizardCombo(QComboBox *ACombo, const QList<TWizardChoice> &AChoices, bool AEmptyEntry)
{
    const QVariant keep = ACombo->currentData();
    const QSignalBlocker block(ACombo);
    ACombo->clear();
    if (AEmptyEntry)
        ACombo->addItem(QString(), QVariant());
    for (const TWizardChoice &c : AChoices) {
        ACombo->addItem(c.Name, c.Key);
        // Inactive entries (sources) are grey.
        if (c.Inactive)
            ACombo->setItemData(ACombo->count() - 1, QColor(Qt::gray), Qt::ForegroundRole);
    }
    // The old key is looked up in the new list. If it is gone or there was none, the first entry
    // is taken, which is the empty one when AEmptyEntry is set; an empty list gets -1, no
    // selection.
    const int at = keep.isValid() ? ACombo->findData(keep) : -1;
    ACombo->setCurrentIndex(at >= 0 ? at : (ACombo->count() > 0 ? 0 : -1));
}

// ---- the resource page ----

TframeWiresData::TframeWiresData(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(u"frameWiresData"_qs);
    setMinimumSize(391, 0);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // All the controls live in this inner widget rather than in the page itself, so that DoInit
    // can move them into a scroll area as one piece.
    FContent = Make<QWidget>(this, "pnlWireContent");
    auto *v = new QVBoxLayout(FContent);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(Caption(FContent, u"Укажите параметры ресурса ->"_qs));
    auto *f = new QFormLayout;
    v->addLayout(f);
    cbWireType = Make<QComboBox>(FContent, "cbWireType");
    f->addRow(Caption(FContent, u"Тип ресурса ->"_qs), cbWireType);
    auto *nameRow = new QHBoxLayout;
    edWireName = Make<QLineEdit>(FContent, "edWireName");
    edWireName->setReadOnly(true);
    btnSelectWire = Make<QToolButton>(FContent, "btnSelectWire");
    chbNewWire = Make<QCheckBox>(FContent, "chbNewWire");
    chbNewWire->setText(u"Новый"_qs);
    chbNewWire->setToolTip(u"Создать новый ресурс"_qs);
    nameRow->addWidget(edWireName, 1);
    nameRow->addWidget(btnSelectWire);
    nameRow->addWidget(chbNewWire);
    f->addRow(Caption(FContent, u"Имя ресурса ->"_qs), nameRow);
    edWireQty = Make<QDoubleSpinBox>(FContent, "edWireQty");
    edWireQty->setDecimals(4);
    edWireQty->setRange(0, 1e9);
    edWireQty->setValue(1);
    f->addRow(Caption(FContent, u"Кол-во ->"_qs), edWireQty);
    cbSource = Make<QComboBox>(FContent, "cbSource");
    cbSource->setToolTip(u"Выберите источник ресурса (при выборе из списка новых ресурсы будут фильтроваться по "
                         u"привязке к данному источнику)"_qs);
    f->addRow(Caption(FContent, u"Источник ->"_qs), cbSource);

    pnlTariffOptions = Make<QWidget>(FContent, "pnlTariffOptions");
    auto *of = new QFormLayout(pnlTariffOptions);
    of->setContentsMargins(0, 0, 0, 0);
    auto *optRow = new QHBoxLayout;
    edTariffOption = Make<QLineEdit>(pnlTariffOptions, "edTariffOption");
    edTariffOption->setReadOnly(true);
    edTariffOption->setToolTip(u"Название выбранной тарифной опции"_qs);
    // The field is read-only, so the Delete key would do nothing in it; the filter lets
    // eventFilter turn that key into clearing the option.
    edTariffOption->installEventFilter(this);
    btnTariffOption = Make<QToolButton>(pnlTariffOptions, "btnTariffOption");
    btnTariffOption->setText(u"..."_qs);
    btnTariffOption->setToolTip(u"Выберите тарифную опцию"_qs);
    optRow->addWidget(edTariffOption, 1);
    optRow->addWidget(btnTariffOption);
    of->addRow(Caption(pnlTariffOptions, u"Тарифная опция ->"_qs), optRow);
    edTariffOptBeginDt = Make<QDateEdit>(pnlTariffOptions, "edTariffOptBeginDt");
    edTariffOptEndDt = Make<QDateEdit>(pnlTariffOptions, "edTariffOptEndDt");
    for (QDateEdit *d : {edTariffOptBeginDt, edTariffOptEndDt}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(u"dd.MM.yyyy"_qs);
    }
    of->addRow(Caption(pnlTariffOptions, u"Дата начала действия опции ->"_qs), edTariffOptBeginDt);
    of->addRow(Caption(pnlTariffOptions, u"Дата окончания действия опции ->"_qs), edTariffOptEndDt);
    v->addWidget(pnlTariffOptions);

    pnlBottom = Make<QWidget>(FContent, "pnlBottom");
    auto *bh = new QHBoxLayout(pnlBottom);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->addStretch(1);
    // Exec is captured by value because the action calls it long after this constructor and its
    // local lambda have gone. A is a reference to the member, so the pointer is set before the
    // handlers can be called.
    auto action = [this](TbvxAction *&A, const char *Name, const QString &Caption, const QString &Hint,
                         std::function<void()> Exec) {
        A = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        A->setToolTip(Hint);
        A->OnExecute = [Exec](TbvxAction *) { GuardedCall(Exec); };
        A->OnUpdate = [this](TbvxAction *) { UpdateActions(); };
    };
    action(acSelectFromFree, "acSelectFromFree", u"..."_qs, u"Выбрать ресурс из свободных"_qs,
           [this] { acSelectFromFreeExecute(); });
    action(acNextWire, "acNextWire", u"Следующий ресурс"_qs, u"Следующий ресурс"_qs, [this] { acNextWireExecute(); });
    action(acDeleteNextWire, "acDeleteNextWire", u"Удалить следующий ресурс"_qs, u"Удалить следующий ресурс"_qs,
           [this] { acDeleteNextWireExecute(); });
    // The button keeps its own "..." and follows the action's state.
    btnSelectWire->setText(u"..."_qs);
    btnSelectWire->setToolTip(acSelectFromFree->toolTip());
    connect(btnSelectWire, &QToolButton::clicked, acSelectFromFree, [this] { acSelectFromFree->trigger(); });
    // The button is not bound with setDefaultAction, so clicks and the enabled state are wired
    // separately: a click triggers the action, and each change of the action copies its enabled
    // state to the button.
    connect(acSelectFromFree, &QAction::changed, btnSelectWire, [this] { btnSelectWire->setEnabled(acSelectFromFree->isEnabled()); });
    for (TbvxAction *a : {acNextWire, acDeleteNextWire}) {
        auto *b = new QToolButton(pnlBottom);
        // The two-letter prefix of the action's name is replaced: acNextWire gives btnNextWire,
        // and acDeleteNextWire gives btnDeleteNextWire.
        b->setObjectName(u"btn"_qs + a->objectName().mid(2));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // A tool button does not follow its action's visibility by itself.
        connect(a, &QAction::changed, b, [a, b] { b->setVisible(a->isVisible()); });
        bh->addWidget(b);
    }
    // This must come after the loop above: the button learns that it should hide from the action's
    // changed signal, which would be missed if the action were hidden before the connection was
    // made.
    acDeleteNextWire->setVisible(false);
    v->addWidget(pnlBottom);
    pnlNextwire = Make<QWidget>(FContent, "pnlNextwire");
    FNextLayout = new QVBoxLayout(pnlNextwire);
    FNextLayout->setContentsMargins(0, 0, 0, 0);
    FNextLayout->setSpacing(0);
    pnlNextwire->hide();
    v->addWidget(pnlNextwire);
    v->addStretch(1);
    outer->addWidget(FContent);

    connect(cbWireType, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cbWireTypeChange(); }));
    // Filled without signals; only the user's choice narrows the types.
    connect(cbSource, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cbSourceChange(); }));
    // The clicked signal is used, not toggled, so ticking the box from code does not run the
    // handler and does not drop a picked resource.
    connect(chbNewWire, &QCheckBox::clicked, this, Guarded([this](bool) { chbNewWireClick(); }));
    connect(edWireName, &QLineEdit::editingFinished, this, Guarded([this] { edWireNameExit(); }));
    connect(btnTariffOption, &QToolButton::clicked, this, Guarded([this](bool) { btnTariffOptionClick(); }));
}

TframeWiresData::~TframeWiresData() = default;

TbuDBConnection *TframeWiresData::Conn() const
{
    return CurrentDatabase()->DBConnection();
}

// Before DoInit sets FLoaded the class is just stored, and DoLoadData fills the lists later. After
// that both lists are reloaded, sources first, because the types are filtered by the selected
// source. The value is then handed to the next page, which hands it on down the chain.
void TframeWiresData::SetServiceClass(QChar V)
{
    FServiceClass = V;
    if (FLoaded) {
        LoadSources();
        LoadWireTypes();
    }
    if (FNextFrame)
        FNextFrame->SetServiceClass(V);
}

void TframeWiresData::SetBeginDt(const QDate &V)
{
    FBeginDt = V;
    if (FNextFrame)
        FNextFrame->SetBeginDt(V);
}

void TframeWiresData::SetZoneGroupId(qint64 V)
{
    FZoneGroupId = V;
    if (FNextFrame)
        FNextFrame->SetZoneGroupId(V);
}

void TframeWiresData::SetTariffPackageGroupId(qint64 V)
{
    FTariffPackageGroupId = V;
    if (FNextFrame)
        FNextFrame->SetTariffPackageGroupId(V);
}

// Unlike the setters above, this one does not pass the value to the next page. A new page gets it
// once, from acNextWireExecute. Mode 1 then decides which optional panels this page shows.
void TframeWiresData::SetContractActivityType(qint64 V)
{
    FContractActivityType = V;
    AdjustWirePanels(1);
}

// FPreviousFrame must already be set when this runs, since it decides whether the page builds its
// own scroll area. acNextWireExecute therefore links the new page before calling Init on it.
void TframeWiresData::DoInit()
{
    TswDataFrame::DoInit();
    // Only the first page of a chain scrolls; the further pages sit in its panel.
    if (!FPreviousFrame) {
        sbWires = Make<QScrollArea>(this, "sbWires");
        sbWires->setWidgetResizable(true);
        sbWires->setFrameShape(QFrame::NoFrame);
        // The content is taken out of the page's layout before the scroll area becomes its parent;
        // the scroll area then fills the place it had.
        layout()->removeWidget(FContent);
        sbWires->setWidget(FContent);
        layout()->addWidget(sbWires);
        // Made or moved under a shown window, both stay hidden unless shown.
        FContent->show();
        sbWires->show();
    }
    InfoColors(edTariffOption);
    // The begin date is read here once, so SetBeginDt has to be called before Init for its date to
    // appear in the editors. Without a valid date, today is used.
    const QDate begin = FBeginDt.isValid() ? FBeginDt : QDate::currentDate();
    edTariffOptBeginDt->setDate(begin);
    // addMonths keeps the day where it can and otherwise takes the last day of the month: a start
    // on 31 January ends on 28 or 29 February.
    edTariffOptEndDt->setDate(begin.addMonths(1));
    FLoaded = true;
    AdjustWirePanels(0);
}

void TframeWiresData::DoLoadData()
{
    TswDataFrame::DoLoadData();
    LoadSources();
    LoadWireTypes();
    AdjustWirePanels(3);
}

// Refreshes one group of controls for each mode: 0 for the panel of further pages and the right to
// create resources, 1 for the panels that depend on the activity type, 3 for the name field and
// the actions. Any other value does nothing.
void TframeWiresData::AdjustWirePanels(int Mode)
{
    switch (Mode) {
    case 0:
        pnlNextwire->setVisible(!FPreviousFrame && FNextFrame);
        // With no configuration object or no such setting the answer is false. The check box is
        // then hidden, and a resource can be chosen from the free ones but not typed in.
        FCanCreateWires = GlobalConfig() && GlobalConfig()->ReadBoolean(u"setup"_qs, u"wizard_can_create_wires"_qs, false);
        chbNewWire->setVisible(FCanCreateWires);
        break;
    case 1: {
        const TClientWizardProgram &program = ClientWizardProgram();
        const qint32 t = qint32(FContractActivityType);
        // The program may leave these callbacks unset. The test before each call prevents calling
        // an empty one, and the panel then stays hidden.
        pnlTariffOptions->setVisible(program.HasOperatorsDistinct && program.HasOperatorsDistinct(t));
        pnlBottom->setVisible(program.HasManyWires && program.HasManyWires(t));
        break;
    }
    case 3:
        edWireName->setReadOnly(!chbNewWire->isChecked());
        // A name that is picked, not typed, looks like the other picked values.
        if (edWireName->isReadOnly())
            InfoColors(edWireName);
        else
            edWireName->setPalette(QPalette());
        UpdateActions();
        break;
    default:
        break;
    }
}

void TframeWiresData::LoadSources()
{
    FillWizardCombo(cbSource, TClientWizardRoutines::Sources(Conn(), FServiceClass), false);
    // FillWizardCombo blocks signals, so cbSourceChange does not run and the id is copied here.
    // LoadWireTypes reads it next; an empty list gives 0.
    FWireData.sourceId = cbSource->currentData().toLongLong();
}

void TframeWiresData::LoadWireTypes()
{
    // The types that the service class and the source's protocol both allow; an empty allowed
    // list, or a source without a protocol, allows all.
    const QVariant before = cbWireType->currentData();
    FillWizardCombo(cbWireType, TClientWizardRoutines::WireTypes(Conn(), FServiceClass, FWireData.sourceId), false);
    const QString def = FServiceClass == u'I' ? u"O"_qs : u"H"_qs;
    const int at = cbWireType->findData(def);
    // The preferred type wins even over an earlier selection. For example, with class I, a reload
    // selects O whenever the list has it. If it is missing, the earlier type is looked up again,
    // and if that fails too nothing is selected.
    cbWireType->setCurrentIndex(at >= 0 ? at : (before.isValid() ? cbWireType->findData(before) : -1));
    // Called directly because the index may not have changed since the refill, in which case no
    // signal is sent and wireType would keep its old value.
    cbWireTypeChange();
}

void TframeWiresData::cbWireTypeChange()
{
    const QString v = cbWireType->currentData().toString().trimmed();
    // The type is a single character; a null QChar stands for no selection, and both
    // edWireNameExit and ChooseFreeWire test for it.
    FWireData.wireType = v.isEmpty() ? QChar() : v.at(0);
}

void TframeWiresData::cbSourceChange()
{
    FWireData.sourceId = cbSource->currentData().toLongLong();
    LoadWireTypes();
}

void TframeWiresData::chbNewWireClick()
{
    // A new resource is typed; a picked free one is forgotten.
    if (chbNewWire->isChecked())
        FWireData.wireId = 0;
    AdjustWirePanels(3);
}

void TframeWiresData::edWireNameExit()
{
    const QString name = edWireName->text().trimmed();
    if (name.isEmpty() || FWireData.wireType.isNull())
        return;
    const QVariant search = TClientWizardRoutines::WireSearchType(Conn(), QString(FWireData.wireType));
    const QString kind = search.toString().trimmed();
    try {
        if (kind == u"I"_qs && !CheckIPAddressSpec(name))
            MsgError(this, u"Неправильный IP адрес"_qs);
        else if ((kind == u"R"_qs || kind == u"D"_qs) && !CheckNumberRange(name))
            MsgError(this, u"Неправильный номер телефона: допустимы только цифры"_qs);
    } catch (const std::exception &) {
        // The checks raise their own messages for bad numbers; both only warn here.
        MsgError(this, kind == u"I"_qs ? u"Неправильный IP адрес"_qs : u"Неправильный номер телефона: допустимы только цифры"_qs);
    }
}

void TframeWiresData::btnTariffOptionClick()
{
    TSelectTarPackModeRec rec;
    rec.AMode = stpmTarOptForWire;
    // A zone scheme or package group of the page locks that filter; none leaves it free.
    if (FZoneGroupId > 0)
        rec.StrictZoneGroupId = FZoneGroupId;
    if (FTariffPackageGroupId > 0)
        rec.StrictTarPackGroupId = FTariffPackageGroupId;
    // The chooser starts from the current option and works on a copy of its id, so cancelling
    // leaves the stored id, name and field unchanged.
    qint64 id = FWireData.tariffOptionId;
    if (!SelectTarPack()(this, id, rec))
        return;
    FWireData.tariffOptionId = id;
    FWireData.tariffOptionName = QueryNameByTarPackId(Conn(), id);
    edTariffOption->setText(FWireData.tariffOptionName);
}

void TframeWiresData::ClearTariffOption()
{
    FWireData.tariffOptionId = 0;
    FWireData.tariffOptionName.clear();
    edTariffOption->clear();
}

bool TframeWiresData::eventFilter(QObject *Watched, QEvent *Event)
{
    // Returning true consumes the Delete key, and every other event goes on to the base class.
    if (Watched == edTariffOption && Event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        ClearTariffOption();
        return true;
    }
    return TswDataFrame::eventFilter(Watched, Event);
}

// Copies the widgets into FWireData and returns a pointer to that member. wireId and the tariff
// option are not read here, because their own handlers keep them current. The pointer is good
// while the page exists, and the next call rewrites the same record.
PWireData TframeWiresData::wireData()
{
    FWireData.sourceId = cbSource->currentData().toLongLong();
    const QString type = cbWireType->currentData().toString().trimmed();
    FWireData.wireType = type.isEmpty() ? QChar() : type.at(0);
    FWireData.wireName = edWireName->text().trimmed();
    // The quantity is kept whole: a fraction is rounded to the nearest unit.
    FWireData.wireQty = qint32(std::lround(edWireQty->value()));
    // isVisibleTo asks whether the panel would show if the page were shown, so the dates are also
    // collected while the wizard is on another page. When the activity type hides the panel, the
    // dates in the record stay untouched.
    if (pnlTariffOptions->isVisibleTo(this)) {
        FWireData.tariffOptBeginDt = edTariffOptBeginDt->date();
        FWireData.tariffOptEndDt = edTariffOptEndDt->date();
    }
    return &FWireData;
}

void TframeWiresData::UpdateActions()
{
    // Picking a free resource and typing a new one exclude each other: ticking the box disables
    // this action and also clears the picked id.
    acSelectFromFree->setEnabled(TbvxPermissions::Allow(u"create_from_free_wires"_qs, avNew, QString(), true)
                                 && !chbNewWire->isChecked());
    acNextWire->setEnabled(!FNextFrame);
    acDeleteNextWire->setEnabled(FNextFrame != nullptr);
}

void TframeWiresData::acSelectFromFreeExecute()
{
    TFreeWireChoice choice;
    if (!SelectFreeWire()(this, choice) || choice.WireId == 0)
        return;
    FWireData.wireId = choice.WireId;
    edWireName->setText(choice.Name);
    // The source must be set before the type. Changing the source runs cbSourceChange, which
    // reloads the types and selects the preferred one; in the reverse order that reload could
    // replace the type of the picked resource.
    if (const int s = cbSource->findData(choice.SourceId); s >= 0)
        cbSource->setCurrentIndex(s);
    if (const int t = cbWireType->findData(choice.WireType); t >= 0)
        cbWireType->setCurrentIndex(t);
    edWireQty->setValue(choice.Qty);
}

// Adds one page after this one. The pages form a doubly linked list, but all the further ones lie
// side by side in the first page's panel, so they share its scroll area instead of nesting.
void TframeWiresData::acNextWireExecute()
{
    if (FNextFrame)
        return;
    // Every further page sits in the first page's panel.
    TframeWiresData *first = this;
    while (first->FPreviousFrame)
        first = first->FPreviousFrame;
    auto *n = new TframeWiresData(this);
    n->setObjectName(objectName() + u"_next"_qs);
    n->FPreviousFrame = this;
    n->setParent(first->pnlNextwire);
    first->FNextLayout->addWidget(n);
    first->pnlNextwire->show();
    n->SetServiceClass(FServiceClass);
    n->SetZoneGroupId(FZoneGroupId);
    n->SetBeginDt(FBeginDt);
    n->SetTariffPackageGroupId(FTariffPackageGroupId);
    // Init and Open are called by hand below, once the links and parameters are in place, so they
    // are left out of the automatic steps.
    n->SetAutoOptions(TAutoOptions(aoClose) | aoDone);
    FNextFrame = n;
    n->Init(this);
    n->SetContractActivityType(FContractActivityType);
    n->Open(this);
    n->show();
    // A page with a successor offers deletion in place of adding, so a new page can only be
    // appended at the end of the chain. The new page starts with the constructor's state, adding
    // shown and deletion hidden.
    acDeleteNextWire->setVisible(true);
    acNextWire->setVisible(false);
    UpdateActions();
    // The scroll area exists only after the first page's DoInit, hence the test.
    if (first->sbWires)
        first->sbWires->ensureWidgetVisible(n);
    if (OnNextWireOpen)
        OnNextWireOpen(this, n->minimumHeight());
}

void TframeWiresData::acDeleteNextWireExecute()
{
    TframeWiresData *n = FNextFrame;
    if (!n)
        return;
    // The tail goes first, because the further pages belong to the first page's panel and would
    // stay there if just their predecessor were removed. In a chain A, B, C, D, the call on A
    // removes D, then C, then B.
    if (n->FNextFrame)
        n->acDeleteNextWireExecute();
    FNextFrame = nullptr;
    n->Close(this);
    n->Done(this);
    n->hide();
    // The object itself is destroyed later, from the event loop, while setParent(nullptr) takes it
    // out of the shared panel and its layout at once.
    n->deleteLater();
    n->setParent(nullptr);
    TframeWiresData *first = this;
    while (first->FPreviousFrame)
        first = first->FPreviousFrame;
    // Only the first page may hide the panel: when a later page deletes its successor, that page
    // itself still sits there.
    if (first == this)
        pnlNextwire->hide();
    acDeleteNextWire->setVisible(false);
    acNextWire->setVisible(true);
    UpdateActions();
}

// ---- the service-group page ----

TframeSimpleSrvGroupParams::TframeSimpleSrvGroupParams(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(u"frameSimpleSrvGroupParams"_qs);
    setMinimumSize(391, 0);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    pnlServices = Make<QWidget>(this, "pnlServices");
    auto *f = new QFormLayout(pnlServices);
    f->setContentsMargins(4, 4, 4, 4);
    auto *pack = new QHBoxLayout;
    edTariffPackage = Make<QLineEdit>(pnlServices, "edTariffPackage");
    edTariffPackage->setReadOnly(true);
    edTariffPackage->setToolTip(u"Название выбранного тарификационного пакета"_qs);
    edTariffPackage->installEventFilter(this);
    btnTariffPackage = Make<QToolButton>(pnlServices, "btnTariffPackage");
    btnTariffPackage->setText(u"..."_qs);
    btnTariffPackage->setToolTip(u"Выберите тарификационный пакет"_qs);
    pack->addWidget(edTariffPackage, 1);
    pack->addWidget(btnTariffPackage);
    f->addRow(Caption(pnlServices, u"Выберите тарификационный пакет ->"_qs), pack);
    cbSrvClass = Make<QComboBox>(pnlServices, "cbSrvClass");
    f->addRow(Caption(pnlServices, u"Выберите класс услуг ->"_qs), cbSrvClass);
    edName = Make<QLineEdit>(pnlServices, "edName");
    edName->setToolTip(u"Введите название группы услуг"_qs);
    f->addRow(Caption(pnlServices, u"Введите название группы услуг ->"_qs), edName);
    cbZoneGroup = Make<QComboBox>(pnlServices, "cbZoneGroup");
    f->addRow(Caption(pnlServices, u"Выберите схему тар. зон ->"_qs), cbZoneGroup);
    v->addWidget(pnlServices);
    frameWiresData = new TframeWiresData(this);
    // The inline resource page follows this page's steps.
    frameWiresData->SetAutoOptions(TAutoOptions(aoInit) | aoOpen | aoClose | aoDone);
    v->addWidget(frameWiresData, 1);
    connect(btnTariffPackage, &QToolButton::clicked, this, Guarded([this](bool) { btnTariffPackageClick(); }));
    connect(cbSrvClass, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cbSrvClassChange(); }));
    connect(cbZoneGroup, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cbZoneGroupChange(); }));
}

TframeSimpleSrvGroupParams::~TframeSimpleSrvGroupParams() = default;

TbuDBConnection *TframeSimpleSrvGroupParams::Conn() const
{
    return CurrentDatabase()->DBConnection();
}

void TframeSimpleSrvGroupParams::SetTariffPackageId(qint64 V)
{
    FTariffPackageId = V;
    if (V <= 0)
        return;
    const QVariant g = TClientWizardRoutines::TariffPackageGroup(Conn(), V);
    // The package's group becomes the fixed filter for choosing tariff options on the resource
    // pages; a null group is passed as 0, which leaves that filter free.
    frameWiresData->SetTariffPackageGroupId(g.isNull() ? 0 : g.toLongLong());
}

void TframeSimpleSrvGroupParams::SetServiceClass(QChar V)
{
    FServiceClass = V;
    frameWiresData->SetServiceClass(V);
}

// A group id of 0 or less means a new group, and everything stays editable. For an existing group
// this should run before the data is loaded, since LoadServiceClasses uses the class stored here
// to narrow and preselect its list.
void TframeSimpleSrvGroupParams::SetParentData(TbuDataContainer *AContainer, qint64 AServiceGroupId)
{
    Q_UNUSED(AContainer);
    FParentIsServiceGroup = AServiceGroupId > 0;
    if (!FParentIsServiceGroup)
        return;
    // Only resources are added to an existing group: it shows its package and class, unchangeable.
    qint64 package = 0;
    QString packageName;
    if (TClientWizardRoutines::ServiceGroupPackage(Conn(), AServiceGroupId, package, packageName)) {
        SetTariffPackageId(package);
        FTariffPackageName = packageName;
        edTariffPackage->setText(FTariffPackageName);
    }
    const QVariantList row = TClientWizardRoutines::ServiceGroupClassAndName(Conn(), AServiceGroupId);
    if (!row.value(0).toString().isEmpty())
        FServiceClasses = row.value(0).toString().left(1);
    edName->setText(row.value(1).toString());
    pnlServices->setEnabled(false);
}

void TframeSimpleSrvGroupParams::SetBeginDt(const QDate &V)
{
    FBeginDt = V;
    frameWiresData->SetBeginDt(V);
}

void TframeSimpleSrvGroupParams::SetContractActivityType(qint64 V)
{
    FContractActivityType = V;
    frameWiresData->SetContractActivityType(V);
    // The default name is written just into an empty field, so a name typed by the user or taken
    // from an existing group survives.
    if (edName->text().isEmpty())
        if (const TClientWizardProgram &program = ClientWizardProgram(); program.ActivityTypeName)
            edName->setText(u"Группа услуг "_qs + program.ActivityTypeName(qint32(V)));
}

void TframeSimpleSrvGroupParams::SetZoneGroupId(qint64 V)
{
    FZoneGroupId = V;
    frameWiresData->SetZoneGroupId(V);
}

QString TframeSimpleSrvGroupParams::SrvGroupName() const
{
    return edName->text().trimmed();
}

// Starts a walk over the chain: it puts the cursor on the inline page and returns its data.
// NextWireData then moves one page at a time. With three pages the results are the first from
// here, then the second, the third and nullptr.
PWireData TframeSimpleSrvGroupParams::wireData()
{
    FTempWireFrame = frameWiresData;
    return frameWiresData->wireData();
}

PWireData TframeSimpleSrvGroupParams::NextWireData()
{
    // At the end of the chain the cursor stays on the last page, so further calls keep returning
    // nullptr until wireData starts the walk again.
    if (!FTempWireFrame || !FTempWireFrame->NextFrame())
        return nullptr;
    FTempWireFrame = FTempWireFrame->NextFrame();
    return FTempWireFrame->wireData();
}

void TframeSimpleSrvGroupParams::DoInit()
{
    TswDataFrame::DoInit();
    InfoColors(edTariffPackage);
}

void TframeSimpleSrvGroupParams::DoLoadData()
{
    TswDataFrame::DoLoadData();
    LoadServiceClasses();
    LoadZoneGroups();
}

void TframeSimpleSrvGroupParams::LoadServiceClasses()
{
    FillWizardCombo(cbSrvClass, TClientWizardRoutines::ServiceClasses(Conn(), FServiceClasses), false);
    // FillWizardCombo would select the first class by default. The index is set again here so
    // that, with no class given, the list shows no selection and the user has to choose.
    const int at = FServiceClasses.isEmpty() ? -1 : cbSrvClass->findData(FServiceClasses.left(1));
    {
        const QSignalBlocker block(cbSrvClass);
        cbSrvClass->setCurrentIndex(at);
    }
    // The index was set with signals blocked, so the handler is called by hand to pass the
    // preselected class to the resource page. A class that was set earlier is not overwritten.
    if (at >= 0 && FServiceClass.isNull())
        cbSrvClassChange();
}

void TframeSimpleSrvGroupParams::LoadZoneGroups()
{
    FillWizardCombo(cbZoneGroup, TClientWizardRoutines::ZoneGroups(Conn()), true);
    if (FZoneGroupId == 0)
        FZoneGroupId = TbvxGlobalParams::GetInteger(u"def.service_groups.zone_group_id"_qs, 0);
    // Index 0 is the empty entry added by the call above; it is shown when there is no scheme and
    // also when the id is not in the list.
    const int at = FZoneGroupId > 0 ? cbZoneGroup->findData(FZoneGroupId) : 0;
    const QSignalBlocker block(cbZoneGroup);
    cbZoneGroup->setCurrentIndex(at >= 0 ? at : 0);
}

void TframeSimpleSrvGroupParams::cbSrvClassChange()
{
    const QString v = cbSrvClass->currentData().toString().trimmed();
    if (!v.isEmpty())
        SetServiceClass(v.at(0));
}

void TframeSimpleSrvGroupParams::cbZoneGroupChange()
{
    // The empty entry has no data and converts to 0, which the choosers treat as no fixed zone
    // scheme.
    SetZoneGroupId(cbZoneGroup->currentData().toLongLong());
}

void TframeSimpleSrvGroupParams::btnTariffPackageClick()
{
    TSelectTarPackModeRec rec;
    rec.AMode = stpmTarPack;
    if (FZoneGroupId > 0)
        rec.StrictZoneGroupId = FZoneGroupId;
    qint64 id = FTariffPackageId;
    if (!SelectTarPack()(this, id, rec))
        return;
    // Only a package whose services the wizard can make is taken: the service card refuses a
    // service whose package gives it no plan.
    if (!TClientWizardRoutines::PackageHasPlans(Conn(), id, QVariant((FBeginDt.isValid() ? FBeginDt : QDate::currentDate()).startOfDay())))
        throw EbvxException(u"Для выбранного типа услуги не найден план."_qs);
    // Nothing has been stored up to this point, so a cancelled dialog or a package without plans
    // leaves the previous package, its name and the group name as they were.
    FTariffPackageName = QueryNameByTarPackId(Conn(), id);
    edTariffPackage->setText(FTariffPackageName);
    SetTariffPackageId(id);
    // The group name is replaced by the package name on every successful choice, even if the user
    // had typed one before.
    edName->setText(FTariffPackageName);
}

void TframeSimpleSrvGroupParams::ClearTariffPackage()
{
    FTariffPackageId = 0;
    FTariffPackageName.clear();
    edTariffPackage->clear();
}

bool TframeSimpleSrvGroupParams::eventFilter(QObject *Watched, QEvent *Event)
{
    // For an existing group the package must not change, so the key is still consumed there but
    // clears nothing.
    if (Watched == edTariffPackage && Event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete) {
        if (!FParentIsServiceGroup)
            ClearTariffPackage();
        return true;
    }
    return TswDataFrame::eventFilter(Watched, Event);
}

#include "moc_wizard_pages.cpp"
