// The editors of the document entries workspace: an entry, a service type's summing and the
// service types of an entry (see doc_entries_frame.h).
#include "bills/doc_entries_frame.h"

#include "session/session.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Data role, on column 0 of each grid row, that holds the service type id; Fill writes it, and the
// itemChanged handler, Check and Shown read it back.
constexpr int kIdRole = Qt::UserRole + 2;

// False when there is no current connection, so the dialogs can be built without one.
bool DebugInfoShown()
{
    TBrovixConnection *c = CurrentConnection();
    return c && c->DebugLevel() > 0;
}

// The box is a child of D. accept and reject are virtual, so connecting the QDialog members still
// reaches the overrides: OK runs the checks of TfrmDocEntry::accept, and Cancel runs
// TfrmDocEntryDetails::reject, which may keep the dialog open.
QDialogButtonBox *Buttons(QDialog *D)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    QObject::connect(b, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, D, &QDialog::reject);
    return b;
}

} // namespace

// ---- TfrmDocEntry -------------------------------------------------------------------------

TfrmDocEntry::TfrmDocEntry(const TDocEntries::TEntry &AEntry, const QList<TDocEntries::TEntryType> &ATypes,
                           const QList<qint64> &AUsedTypes, const QList<TDocEntries::TChoice> &ABillGroups,
                           const QString &AGlobalTemplate, bool AIsNew, QWidget *AParent)
    : QDialog(AParent), FEntry(AEntry), FTypes(ATypes), FUsed(AUsedTypes), FRules{AGlobalTemplate}, FIsNew(AIsNew)
{
    setObjectName(QStringLiteral("frmDocEntry"));
    setWindowTitle(QStringLiteral("Статья счета"));
    auto *v = new QVBoxLayout(this);
    auto *names = new QFormLayout;
    cbEntryType = new QComboBox(this);
    cbEntryType->setObjectName(QStringLiteral("cbEntryType"));
    cbEntryType->setToolTip(QStringLiteral("Поменять тип статьи"));
    // OfferedTypes reads FTypes, FUsed and FEntry, all set in the initializer list. The id goes in
    // as item data, since later lookups are by findData and not by position.
    for (const TDocEntries::TEntryType &t : OfferedTypes())
        cbEntryType->addItem(t.Name, t.Id);
    edEntryTypeName = new QPlainTextEdit(this);
    edEntryTypeName->setReadOnly(true);
    edEntryTypeName->setMaximumHeight(44);
    names->addRow(QStringLiteral("Тип статьи:"), cbEntryType);
    names->addRow(QStringLiteral("Название статьи из справочника:"), edEntryTypeName);
    cbUseBillEntryName = new QCheckBox(QStringLiteral("Использовать свое название в качестве названия статьи счета"), this);
    names->addRow(cbUseBillEntryName);
    edName = new QPlainTextEdit(this);
    edName->setMaximumHeight(44);
    names->addRow(QStringLiteral("Свое название статьи:"), edName);
    cbUseTemplate = new QCheckBox(this);
    names->addRow(cbUseTemplate);
    lblBeTemplate = new QLabel(QStringLiteral("Шаблон:"), this);
    edBeTemplate = new QPlainTextEdit(this);
    edBeTemplate->setMaximumHeight(44);
    names->addRow(lblBeTemplate, edBeTemplate);
    v->addLayout(names);

    auto *opts = new QFormLayout;
    cbPrepaid = new QCheckBox(QStringLiteral("Учитывать сумму предоплаты"), this);
    opts->addRow(cbPrepaid);
    edDocNo = new QSpinBox(this);
    edDocNo->setRange(0, 999);
    // The minimum, 0, is shown as a blank: no separate bill index is set.
    edDocNo->setSpecialValueText(QStringLiteral(" "));
    edDocNo->setToolTip(QStringLiteral("Статьи счета с одинаковым индексом объединяются в одном счете"));
    opts->addRow(QStringLiteral("Выставлять отдельным счетом:"), edDocNo);
    v->addLayout(opts);
    auto *sep = new QGroupBox(QStringLiteral("Не объединять:"), this);
    auto *sv = new QVBoxLayout(sep);
    cbSeparate = new QCheckBox(QStringLiteral("Не объединять статьи счета этого типа"), sep);
    cbUseTp = new QCheckBox(QStringLiteral("Не объединять статьи при изменении ТП"), sep);
    cbUseTt = new QCheckBox(QStringLiteral("Не объединять статьи при переключении тарифов в ТП"), sep);
    cbJoinDocEntries = new QCheckBox(QStringLiteral("Не объединять статьи разных групп услуг"), sep);
    cbCheckOperPeriod = new QCheckBox(QStringLiteral("Не объединять статьи с разным периодом действия начисления"), sep);
    cbUseTariff = new QCheckBox(QStringLiteral("Не объединять статьи с разными тарифами"), sep);
    for (QCheckBox *c : {cbSeparate, cbUseTp, cbUseTt, cbJoinDocEntries, cbCheckOperPeriod, cbUseTariff})
        sv->addWidget(c);
    v->addWidget(sep);
    auto *join = new QGroupBox(QStringLiteral("Объединять:"), this);
    auto *jv = new QVBoxLayout(join);
    cbGroupWithSamePrice = new QCheckBox(QStringLiteral("Объединять статьи с одинаковой стоимостью"), join);
    cbgroup_diff_month = new QCheckBox(QStringLiteral("Объединять статьи счета в разных месяцах (не смотреть на месяц)"), join);
    jv->addWidget(cbGroupWithSamePrice);
    jv->addWidget(cbgroup_diff_month);
    v->addWidget(join);
    auto *bg = new QFormLayout;
    cmbBillGroup = new QComboBox(this);
    cmbBillGroup->setMaxVisibleItems(16);
    // The blank first item with id 0 stands for no bill group; accept reads that 0 back and stores
    // an empty group name with it.
    cmbBillGroup->addItem(QString(), qint64(0));
    for (const TDocEntries::TChoice &c : ABillGroups)
        cmbBillGroup->addItem(c.Name, c.Id);
    bg->addRow(QStringLiteral("Группа счетов:"), cmbBillGroup);
    v->addLayout(bg);
    // With the program's debug level above 0: the entry's key.
    if (DebugInfoShown()) {
        // Built from the entry as passed in, so it keeps the type id of opening even after another
        // type is chosen.
        auto *info = new QLineEdit(QStringLiteral("entry_type_id=%1").arg(AEntry.EntryTypeId), this);
        info->setObjectName(QStringLiteral("edSimpleInfo"));
        info->setReadOnly(true);
        v->addWidget(info);
    }
    v->addWidget(Buttons(this));

    // Load: the reference name for an empty own name; a template only with the own name.
    if (FEntry.OwnName.isEmpty())
        FEntry.OwnName = FEntry.RefName;
    // This has to come before FWasOwn is worked out: a template stored without the own name flag
    // is dropped here and must not count as the entry's own.
    if (!FEntry.UseBillEntryName)
        FEntry.BeTemplate.clear();
    // True just for an existing entry that came with a template still in force. accept hands it to
    // FRules.Stored, so it must be lowered once the user replaces that template.
    FWasOwn = !FIsNew && !FEntry.BeTemplate.isEmpty();
    // For an entry whose type is not among the offered ones findData gives -1, which leaves the
    // box with nothing selected.
    cbEntryType->setCurrentIndex(cbEntryType->findData(FEntry.EntryTypeId));
    cbEntryType->setEnabled(true);
    edEntryTypeName->setPlainText(FEntry.RefName);
    edName->setPlainText(FEntry.OwnName);
    cbUseBillEntryName->setChecked(FEntry.UseBillEntryName);
    edBeTemplate->setPlainText(FWasOwn ? FEntry.BeTemplate : QString());
    cbPrepaid->setChecked(FEntry.PrepaidUsage);
    edDocNo->setValue(int(FEntry.DocNo));
    cbSeparate->setChecked(FEntry.UseSeparate);
    cbUseTp->setChecked(FEntry.UseTp);
    cbUseTt->setChecked(FEntry.UseTt);
    cbJoinDocEntries->setChecked(FEntry.UseSeparateSGroup);
    cbCheckOperPeriod->setChecked(FEntry.CheckOperPeriod);
    cbUseTariff->setChecked(FEntry.UseTariff);
    cbGroupWithSamePrice->setChecked(FEntry.GroupWithSamePrice);
    cbgroup_diff_month->setChecked(FEntry.GroupDiffMonth);
    // A group that is not in the list gives -1 from findData, raised to 0 here, so the blank item
    // is selected; accept would then store no group.
    cmbBillGroup->setCurrentIndex(std::max(0, cmbBillGroup->findData(FEntry.BillGroupId)));
    if (FRules.HasGlobal()) {
        cbUseTemplate->setText(QStringLiteral("Использовать шаблон по умолчанию ") + FRules.Global + QStringLiteral(" или свой"));
        cbUseTemplate->setToolTip(QStringLiteral("Возможность НЕ использовать какой-либо шаблон появится в последующих версиях.\n "
                                                 "Для отказа от шаблона очистите в bxAdmin в \"Глобальные параметры\"\n тип "
                                                 "\"Шаблон названия статьи документа\""));
    } else {
        cbUseTemplate->setText(QStringLiteral("Использовать свой шаблон"));
    }
    // First guess only: ApplyOwnName, called next, unticks the box again when the own name flag is
    // off, and locks it ticked when there is a global template.
    cbUseTemplate->setChecked(FRules.HasGlobal() || FWasOwn);
    ApplyOwnName();
    // The initial values are in place. The handlers are connected below this point, so none of the
    // loading above is taken for an edit by the user.
    FLoading = false;

    // activated is sent for a choice by the user and not for setCurrentIndex, so ChooseType can
    // set the box itself without being called again.
    connect(cbEntryType, &QComboBox::activated, this, [this] { ChooseType(cbEntryType->currentData().toLongLong()); });
    // Switching the flag in either direction ends the loaded template's standing as the entry's
    // own, even if its text is still in the editor.
    connect(cbUseBillEntryName, &QCheckBox::toggled, this, [this] {
        FWasOwn = false;
        ApplyOwnName();
    });
    connect(cbUseTemplate, &QCheckBox::toggled, this, [this] { ApplyTemplate(); });
    connect(edBeTemplate, &QPlainTextEdit::textChanged, this, [this] {
        if (FLoading)
            return;
        const QString t = edBeTemplate->toPlainText();
        // Only a real departure from the global template counts as an edit. With the global text
        // "A", typing "AB" raises FUpdated and lowers FWasOwn, while a blank text or "A" itself
        // leaves both flags as they were. Without a global template the flags are not touched here
        // at all.
        if (FRules.HasGlobal() && t != FRules.Global && !t.trimmed().isEmpty()) {
            FUpdated = true;
            FWasOwn = false;
        }
    });
}

// The types the entry may take: its present type, even if listed as used, and those that FUsed
// does not name. With types 1, 2, 3, used 1 and 2, and an entry of type 1, the result is 1 and 3,
// in the order of FTypes.
QList<TDocEntries::TEntryType> TfrmDocEntry::OfferedTypes() const
{
    QList<TDocEntries::TEntryType> out;
    for (const TDocEntries::TEntryType &t : FTypes)
        if (t.Id == FEntry.EntryTypeId || !FUsed.contains(t.Id))
            out << t;
    return out;
}

// Takes over the type's id, names and export code into FEntry at once, before OK. The text in
// edName is replaced by the reference name, so a name typed earlier is lost. A type that is not
// offered changes nothing and returns false.
bool TfrmDocEntry::ChooseType(qint64 AId)
{
    for (const TDocEntries::TEntryType &t : OfferedTypes())
        if (t.Id == AId) {
            FEntry.EntryTypeId = t.Id;
            FEntry.RefName = t.Name;
            FEntry.ValueName = t.ValueName;
            FEntry.ExportCode = t.ExportCode;
            edEntryTypeName->setPlainText(t.Name);
            edName->setPlainText(t.Name);
            cbEntryType->setCurrentIndex(cbEntryType->findData(t.Id));
            return true;
        }
    return false;
}

// Brings the template controls in line with cbUseBillEntryName. Flag off: the template is
// unticked, locked and emptied. Flag on with a global template: ticked and locked, as some
// template must apply. Flag on without one: the user may tick it freely. The constructor and the
// flag's toggled handler both come through here.
void TfrmDocEntry::ApplyOwnName()
{
    const bool own = cbUseBillEntryName->isChecked();
    edName->setEnabled(!own);
    if (!own) {
        // Without the blocker, setChecked would run ApplyTemplate through toggled in the middle of
        // the change; the one call at the end does it when all the controls are set.
        const QSignalBlocker b(cbUseTemplate);
        cbUseTemplate->setChecked(false);
        cbUseTemplate->setEnabled(false);
        edBeTemplate->clear();
        lblBeTemplate->setToolTip(QString());
    } else if (FRules.HasGlobal()) {
        const QSignalBlocker b(cbUseTemplate);
        cbUseTemplate->setChecked(true);
        cbUseTemplate->setEnabled(false);
        lblBeTemplate->setToolTip(cbUseTemplate->toolTip());
    } else {
        const QSignalBlocker b(cbUseTemplate);
        cbUseTemplate->setEnabled(true);
        lblBeTemplate->setToolTip(QString());
        // A box that is ticked already, or a text that is present, keeps the template on. After
        // the flag went off and on again both are gone, so the box stays unticked until the user
        // ticks it.
        cbUseTemplate->setChecked(!edBeTemplate->toPlainText().isEmpty() || cbUseTemplate->isChecked());
    }
    ApplyTemplate();
}

// Follows the state of cbUseTemplate. Turning it off discards the text together with FUpdated;
// turning it on fills an empty editor with the global template, if there is one, and leaves a text
// that is already there alone.
void TfrmDocEntry::ApplyTemplate()
{
    const bool on = cbUseTemplate->isChecked();
    edBeTemplate->setEnabled(on);
    lblBeTemplate->setEnabled(on);
    if (!on) {
        edBeTemplate->clear();
        FUpdated = false;
    } else if (FRules.HasGlobal() && edBeTemplate->toPlainText().isEmpty()) {
        // FLoading keeps the textChanged handler from taking this filling for an edit. The former
        // value is put back instead of false, so that a call made during loading does not end the
        // loading early.
        const bool was = FLoading;
        FLoading = true;
        edBeTemplate->setPlainText(FRules.Global);
        FLoading = was;
    }
}

// Both checks come before the first write, so a refused OK leaves FEntry as it was and the dialog
// open, with the reason in FRefusal. A passed check leaves FRefusal empty unless the type check
// below sets it.
void TfrmDocEntry::accept()
{
    const QString text = edBeTemplate->toPlainText();
    FRefusal = FRules.Refusal(cbUseTemplate->isChecked(), text, QStringLiteral("Шаблон"));
    if (!FRefusal.isEmpty()) {
        // The message box is modal and would wait for a user; when the dialog is driven without
        // being shown, the caller has FRefusal instead.
        if (isVisible())
            QMessageBox::warning(this, windowTitle(), FRefusal);
        return;
    }
    // The id is taken from FEntry, which ChooseType keeps up to date, and not from the combo box.
    if (FEntry.EntryTypeId <= 0) {
        FRefusal = QStringLiteral("Выберите тип статьи");
        return;
    }
    FEntry.UseBillEntryName = cbUseBillEntryName->isChecked();
    // An unticked template is stored as empty whatever the flags say; otherwise FRules decides
    // from the text and from whether it was edited or was the entry's own at loading.
    FEntry.BeTemplate = cbUseTemplate->isChecked() ? FRules.Stored(text, FUpdated, FWasOwn) : QString();
    // RefName is that of the type chosen last, since ChooseType replaces it.
    FEntry.OwnName = TDocEntryTemplateRules::OwnName(edName->toPlainText().trimmed(), FEntry.RefName);
    FEntry.PrepaidUsage = cbPrepaid->isChecked();
    FEntry.DocNo = edDocNo->value();
    FEntry.UseSeparate = cbSeparate->isChecked();
    FEntry.UseTp = cbUseTp->isChecked();
    FEntry.UseTt = cbUseTt->isChecked();
    FEntry.UseSeparateSGroup = cbJoinDocEntries->isChecked();
    FEntry.CheckOperPeriod = cbCheckOperPeriod->isChecked();
    FEntry.UseTariff = cbUseTariff->isChecked();
    FEntry.GroupWithSamePrice = cbGroupWithSamePrice->isChecked();
    FEntry.GroupDiffMonth = cbgroup_diff_month->isChecked();
    FEntry.BillGroupId = cmbBillGroup->currentData().toLongLong();
    // The blank item gives id 0, and the name is emptied with it so that the two agree.
    FEntry.BillGroupName = FEntry.BillGroupId > 0 ? cmbBillGroup->currentText() : QString();
    // Last, because it closes the dialog and sends accepted: whoever listens must find FEntry
    // complete.
    QDialog::accept();
}

// ---- TfrmDocEntryDetail -------------------------------------------------------------------

TfrmDocEntryDetail::TfrmDocEntryDetail(int AValue, QWidget *AParent)
    : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Параметры типа услуги для шаблона статьи документа"));
    auto *f = new QFormLayout(this);
    cbUseValueSum = new QComboBox(this);
    cbUseValueSum->addItems(TDocEntries::ValueSumNames());
    // The combo index is the stored value itself, so the order of ValueSumNames must match the
    // codes. A value outside 0 to 6 is pulled to the nearer end: -1 becomes 0 and 9 becomes 6.
    cbUseValueSum->setCurrentIndex(std::clamp(AValue, 0, 6));
    f->addRow(QStringLiteral("Суммировать значения длительности или объема:"), cbUseValueSum);
    f->addRow(Buttons(this));
}

// The index is returned as the value with no mapping, the reverse of the constructor.
int TfrmDocEntryDetail::Value() const { return cbUseValueSum->currentIndex(); }

// ---- TfrmDocEntryDetails ------------------------------------------------------------------

TfrmDocEntryDetails::TfrmDocEntryDetails(const QList<TDocEntries::TServiceType> &ATypes, qint64 AEntryTypeId, TState AState,
                                         const QList<TDocEntries::TChoice> &AOtherEntries, QWidget *AParent)
    : QDialog(AParent), FTypes(ATypes), FEntryTypeId(AEntryTypeId), FState(AState)
{
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    tbTabs = new QTabBar(this);
    // The order of the tabs is tied to TState: a tab's index is cast to the state and back. A tab
    // added or moved here needs the same change in the enumeration.
    tbTabs->addTab(QStringLiteral("Включить"));
    tbTabs->addTab(QStringLiteral(" Исключить "));
    tbTabs->addTab(QStringLiteral("Перенести"));
    tbTabs->setTabToolTip(0, QStringLiteral("Включить услугу в статью"));
    tbTabs->setTabToolTip(1, QStringLiteral("Исключить услугу из документа"));
    tbTabs->setTabToolTip(2, QStringLiteral("Перенести в другую статью"));
    // fsNew has no tab of its own, so the bar is hidden and the mode cannot be switched by hand.
    tbTabs->setVisible(AState != fsNew);
    cbEntryTypes = new QComboBox(this);
    for (const TDocEntries::TChoice &c : AOtherEntries)
        cbEntryTypes->addItem(c.Name, c.Id);
    // With a single target there is nothing to choose; it is still the current item, so MoveTo
    // returns it.
    cbEntryTypes->setEnabled(AOtherEntries.size() > 1);
    cbEntryTypes->setVisible(false);
    auto *tools = new QToolBar(this);
    // The action member is passed by reference and is assigned here. The object name lets the
    // action be found by findChild.
    auto tool = [&](QAction *&A, const char *Name, const QString &Text, const QKeySequence &Key) {
        A = tools->addAction(Text);
        A->setObjectName(QString::fromLatin1(Name));
        A->setShortcut(Key);
    };
    tool(acSave, "acSave", QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S));
    tool(acCancel, "acCancel", QStringLiteral("Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    tools->addSeparator();
    tool(acCheck, "acCheck", QStringLiteral("Выбор"), QKeySequence());
    tool(acUncheck, "acUncheck", QStringLiteral("Сброс"), QKeySequence());
    connect(acSave, &QAction::triggered, this, &QDialog::accept);
    // Drops the marks but leaves the dialog open. FChecked has to be emptied before Fill, which
    // redraws the check boxes from it; UpdateEdit then sets the buttons and tabs anew.
    connect(acCancel, &QAction::triggered, this, [this] {
        FChecked.clear();
        Fill();
        UpdateEdit();
    });
    connect(acCheck, &QAction::triggered, this, [this] { SetMarks(true); });
    connect(acUncheck, &QAction::triggered, this, [this] { SetMarks(false); });
    bar->addWidget(tools);
    bar->addWidget(tbTabs);
    bar->addWidget(cbEntryTypes);
    bar->addStretch();
    v->addLayout(bar);
    Grid = new QTreeWidget(this);
    Grid->setRootIsDecorated(false);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->installEventFilter(this);
    Grid->setHeaderLabels({QStringLiteral("Тип услуги"), QStringLiteral("Класс услуг"), QStringLiteral("Тип учета")});
    Grid->setColumnWidth(0, 280);
    v->addWidget(Grid);
    v->addWidget(Buttons(this));
    resize(620, 420);
    connect(tbTabs, &QTabBar::currentChanged, this, [this](int I) { SetState(TState(I)); });
    // The one place where marks are added to or taken from FChecked one by one: clicks, Enter,
    // SetMarks and Check all arrive here. The id is removed first and then added if marked, so it
    // is never listed twice, whatever change of the item sent the signal.
    connect(Grid, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *It) {
        const qint64 id = It->data(0, kIdRole).toLongLong();
        FChecked.removeAll(id);
        if (It->checkState(0) == Qt::Checked)
            FChecked << id;
        UpdateEdit();
    });
    Fill();
    UpdateEdit();
}

// Must be called after each change of FChecked or of the mode. While there are unsaved marks the
// other modes are closed, because SetState would throw the marks away.
void TfrmDocEntryDetails::UpdateEdit()
{
    const bool edit = IsEdit();
    acSave->setEnabled(edit);
    acCancel->setEnabled(edit);
    // Disabling the current tab would make the bar step to another mode: the mode stays.
    const QSignalBlocker b(tbTabs);
    const int current = tbTabs->currentIndex();
    // Moving also needs some entry to move to; without one its tab stays disabled.
    for (int i = 0; i < tbTabs->count(); ++i)
        tbTabs->setTabEnabled(i, !edit && (i != int(fsMove) || cbEntryTypes->count() > 0));
    tbTabs->setCurrentIndex(current);
}

// Works on the selected rows; with none selected, on the current row; with neither, on the whole
// grid. Each changed row sends itemChanged, which updates FChecked and the buttons.
void TfrmDocEntryDetails::SetMarks(bool AOn)
{
    QList<QTreeWidgetItem *> rows = Grid->selectedItems();
    if (rows.isEmpty() && Grid->currentItem())
        rows << Grid->currentItem();
    if (rows.isEmpty())
        for (int i = 0; i < Grid->topLevelItemCount(); ++i)
            rows << Grid->topLevelItem(i);
    for (QTreeWidgetItem *it : rows)
        if (!it->isHidden())
            it->setCheckState(0, AOn ? Qt::Checked : Qt::Unchecked);
}

// Cancel, Esc and the window's close button all end up here. With unsaved marks the dialog stays
// open, and the user has to save them or drop them with acCancel first.
void TfrmDocEntryDetails::reject()
{
    if (IsEdit()) {
        Hooks.Tell(this, QStringLiteral("Сохраните изменения!"));
        return;
    }
    QDialog::reject();
}

bool TfrmDocEntryDetails::eventFilter(QObject *AObject, QEvent *AEvent)
{
    // Enter marks or unmarks the current row and steps to the next one.
    if (AObject == Grid && AEvent->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(AEvent);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            if (QTreeWidgetItem *it = Grid->currentItem()) {
                it->setCheckState(0, it->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                const int i = Grid->indexOfTopLevelItem(it);
                // On the last row the position stays, so Enter there just flips the same mark
                // again. ClearAndSelect moves the selection along with the current row, so that a
                // following SetMarks acts on the new row.
                if (i + 1 < Grid->topLevelItemCount())
                    Grid->setCurrentItem(Grid->topLevelItem(i + 1), 0, QItemSelectionModel::ClearAndSelect);
            }
            // Consumed even without a current row: passed on, Enter would reach QDialog and press
            // its default button, closing the dialog in the middle of marking.
            return true;
        }
    }
    return QDialog::eventFilter(AObject, AEvent);
}

// Switches the mode and starts it without marks, since the marks of one mode refer to rows another
// may not show. A dialog opened as fsNew ignores fsInclude: both list the same rows, and the state
// has to remain fsNew.
void TfrmDocEntryDetails::SetState(TState AState)
{
    if (FState == fsNew && AState == fsInclude)
        return;
    FState = AState;
    FChecked.clear();
    cbEntryTypes->setVisible(FState == fsMove && cbEntryTypes->count() > 0);
    {
        // SetState may be called by code as well as by the tab bar; the blocker keeps
        // setCurrentIndex from calling it a second time.
        const QSignalBlocker b(tbTabs);
        if (FState != fsNew)
            tbTabs->setCurrentIndex(int(FState));
    }
    Fill();
    UpdateEdit();
}

// Rebuilds the rows for the present mode and takes their marks from FChecked, so callers change
// FState and FChecked first.
void TfrmDocEntryDetails::Fill()
{
    // setCheckState below would otherwise send itemChanged for each row and run the handler that
    // edits FChecked while the rows are still being built.
    const QSignalBlocker b(Grid);
    Grid->clear();
    for (const TDocEntries::TServiceType &t : FTypes) {
        // Including offers the types that belong to no entry; excluding and moving offer those of
        // this entry. With types A in no entry, B in entry 5 and C in entry 7, the dialog of entry
        // 5 lists A in the first case and B in the other two, and C in none.
        const bool shown = (FState == fsInclude || FState == fsNew) ? t.EntryTypeId == 0 : t.EntryTypeId == FEntryTypeId;
        if (!shown)
            continue;
        auto *it = new QTreeWidgetItem(Grid, {t.Name, t.ServiceClass, t.AccountingType});
        it->setData(0, kIdRole, t.Id);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, FChecked.contains(t.Id) ? Qt::Checked : Qt::Unchecked);
    }
}

// Marks a row from code by the same path as a click, through itemChanged. A type that the present
// mode does not list is ignored.
void TfrmDocEntryDetails::Check(qint64 AServiceTypeId, bool AOn)
{
    for (int i = 0; i < Grid->topLevelItemCount(); ++i)
        if (Grid->topLevelItem(i)->data(0, kIdRole).toLongLong() == AServiceTypeId)
            Grid->topLevelItem(i)->setCheckState(0, AOn ? Qt::Checked : Qt::Unchecked);
}

// In the order of marking, not of the grid; a row unmarked and marked again goes to the end.
QList<qint64> TfrmDocEntryDetails::Checked() const { return FChecked; }

// The ids in the order of the grid, which Fill takes from FTypes.
QList<qint64> TfrmDocEntryDetails::Shown() const
{
    QList<qint64> out;
    for (int i = 0; i < Grid->topLevelItemCount(); ++i)
        out << Grid->topLevelItem(i)->data(0, kIdRole).toLongLong();
    return out;
}

// 0 means there is no other entry to move to. The choice is returned in every mode, with the first
// entry chosen by default, so it has meaning only when the state is fsMove.
qint64 TfrmDocEntryDetails::MoveTo() const { return cbEntryTypes->count() ? cbEntryTypes->currentData().toLongLong() : 0; }
