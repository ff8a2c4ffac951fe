/*
 * Maintains list types through three dialogs. TframeListTypeCodes shows the types held in FTypes
 * and opens TfrmListTypeCode to create or edit one, or TframeListTypeCodeValues for the constant
 * values of a type that has no lookup. Both editors save from done(): if the checks or the write
 * fail, they stay open with their input. After an accepted edit the list is read again and the
 * focus goes to the saved code, so the grid shows what the database holds.
 */
#include "list_types_frame.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "ui/application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

// For a new type FOldCode is empty; otherwise it keeps the code as it was loaded, so that Save can
// name the stored row even when the user has changed the code.
TfrmListTypeCode::TfrmListTypeCode(TbuDBConnection *ADB, const TListType &AType, bool ANew, QWidget *Parent)
    : QDialog(Parent), FDB(ADB), FType(AType), FOldCode(ANew ? QString() : AType.Code)
{
    setObjectName(QStringLiteral("frmListTypeCode"));
    setWindowTitle(QStringLiteral("Списочные типы"));
    resize(520, 340);
    auto *form = new QFormLayout(this);
    edCode = new QLineEdit(AType.Code, this);
    edName = new QLineEdit(AType.Name, this);
    cmbLkTable = new QComboBox(this);
    // The three boxes are editable, so a table or column that isn't in the offered list can still
    // be entered.
    cmbLkTable->setEditable(true);
    cmbLkTable->addItem(QString());
    cmbLkTable->addItems(TListTypes::Tables(FDB));
    cmbLkTable->setCurrentText(AType.LkTable);
    cmbLkLkey = new QComboBox(this);
    cmbLkLkey->setEditable(true);
    cmbLkLRes = new QComboBox(this);
    cmbLkLRes->setEditable(true);
    chbManyLkRes = new QCheckBox(QStringLiteral("Много"), this);
    chbManyLkRes->setToolTip(QStringLiteral("Много полей подстановки"));
    edLkResFields = new QLineEdit(AType.LkLres, this);
    edLkResFields->setToolTip(QStringLiteral("разделитель полей ;"));
    edLkFilter = new QLineEdit(AType.LkFilter, this);
    edLkFilter->setToolTip(QStringLiteral("Фильтр на список возможных значений из таблицы подстановки"));
    chkIsMulty = new QCheckBox(QStringLiteral("Разрешить выбор нескольких значений"), this);
    chkIsMulty->setChecked(AType.IsMulty);
    form->addRow(QStringLiteral("Код:"), edCode);
    form->addRow(QStringLiteral("Наименование:"), edName);
    form->addRow(QStringLiteral("Таблица подстановки:"), cmbLkTable);
    lblLkLkey = new QLabel(QStringLiteral("Поле ключ:"), this);
    lblLkLkey->setToolTip(QStringLiteral("Ключ таблицы подстановки"));
    form->addRow(lblLkLkey, cmbLkLkey);
    lblLkLRes = new QLabel(QStringLiteral("Поле подстановки:"), this);
    lblLkLRes->setToolTip(QStringLiteral("Отображаемое поле из таблицы подстановки"));
    auto *res = new QHBoxLayout;
    res->addWidget(cmbLkLRes, 1);
    res->addWidget(chbManyLkRes);
    form->addRow(lblLkLRes, res);
    form->addRow(QString(), edLkResFields);
    form->addRow(QStringLiteral("Фильтр:"), edLkFilter);
    form->addRow(chkIsMulty);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    // A semicolon marks several result fields: "NAME;CODE" ticks the box and is edited in
    // edLkResFields, while "NAME" leaves it unticked and uses the combo box.
    chbManyLkRes->setChecked(AType.LkLres.contains(u';'));
    FillFields();
    auto many = [this] {
        edLkResFields->setEnabled(chbManyLkRes->isChecked());
        cmbLkLRes->setEnabled(!chbManyLkRes->isChecked());
    };
    // The box was set before its signal was connected, so the initial state has to be applied by
    // hand.
    many();
    connect(chbManyLkRes, &QCheckBox::toggled, this, many);
    // Connected after the table's initial text is set; the first fill is the explicit call above.
    connect(cmbLkTable, &QComboBox::currentTextChanged, this, Guarded([this](const QString &) { FillFields(); }));
    // textActivated is sent for the user's own choice, not for changes made by FillFields. The
    // chosen column is copied, so ticking the box for several fields starts from it.
    connect(cmbLkLRes, &QComboBox::textActivated, this, [this](const QString &AText) { edLkResFields->setText(AText); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Offers the columns of the current table in both field boxes. It runs at each change of the
// table's text, typing included.
void TfrmListTypeCode::FillFields()
{
    // Both texts are read before the boxes are cleared. On the first call the boxes are still
    // empty, so the values come from the type being edited.
    const QString key = cmbLkLkey->currentText().isEmpty() ? FType.LkLkey : cmbLkLkey->currentText();
    const QString res = cmbLkLRes->currentText().isEmpty() ? FType.LkLres : cmbLkLRes->currentText();
    const QString table = cmbLkTable->currentText().trimmed();
    const QStringList columns = table.isEmpty() ? QStringList() : TListTypes::Columns(FDB, table);
    for (QComboBox *c : {cmbLkLkey, cmbLkLRes}) {
        c->clear();
        c->addItem(QString());
        c->addItems(columns);
        c->setEnabled(!table.isEmpty());
    }
    // In an editable box this sets the text even if the table has no such column, so an entry
    // survives a change of table until the user replaces it.
    cmbLkLkey->setCurrentText(key);
    // A list of several fields isn't one column, so the box stays empty and the list remains in
    // edLkResFields.
    cmbLkLRes->setCurrentText(res.contains(u';') ? QString() : res);
}

// Collects the input into a new TListType and writes it. Returns false, after a message, when a
// required field is empty or the write throws Exception; other exceptions pass through.
bool TfrmListTypeCode::Save()
{
    TListType t;
    t.Code = edCode->text().trimmed();
    t.Name = edName->text().trimmed();
    t.LkTable = cmbLkTable->currentText().trimmed().toUpper();
    t.LkFilter = edLkFilter->text().trimmed();
    t.IsMulty = chkIsMulty->isChecked();
    // Without a lookup table the type is a list of constants: key and result fields stay empty
    // whatever the boxes hold. With a table both are required.
    if (!t.LkTable.isEmpty()) {
        t.LkLkey = cmbLkLkey->currentText().trimmed().toUpper();
        // The tick box decides which control counts; the text of the other one is ignored.
        t.LkLres = (chbManyLkRes->isChecked() ? edLkResFields->text() : cmbLkLRes->currentText()).trimmed().toUpper();
        if (t.LkLkey.isEmpty()) {
            MsgError(this, QStringLiteral("Укажите ") + lblLkLkey->text());
            return false;
        }
        if (t.LkLres.isEmpty()) {
            MsgError(this, QStringLiteral("Укажите ") + lblLkLRes->text());
            return false;
        }
    }
    try {
        TListTypes::Save(FDB, FOldCode, t);
    } catch (const Exception &e) {
        MsgError(this, e.Message());
        return false;
    }
    // Updated only after a successful write, so a failed attempt leaves the former values.
    FType = t;
    return true;
}

void TfrmListTypeCode::done(int AResult)
{
    // Returning without QDialog::done keeps the dialog open after a failed save; Cancel doesn't
    // save at all.
    if (AResult == QDialog::Accepted && !Save())
        return;
    QDialog::done(AResult);
}

TframeListTypeCodeValues::TframeListTypeCodeValues(TbuDBConnection *ADB, const TListType &AType, QWidget *Parent)
    : QDialog(Parent), FDB(ADB), FCode(AType.Code)
{
    setObjectName(QStringLiteral("frameListTypeCodeValues"));
    setWindowTitle(QStringLiteral("Константные значения списочного типа: ") + AType.Name);
    resize(480, 360);
    auto *l = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
    btnDelete = new QPushButton(QStringLiteral("Удалить"), this);
    tools->addWidget(btnAdd);
    tools->addWidget(btnDelete);
    tools->addStretch(1);
    l->addLayout(tools);
    grdValues = new QTableWidget(0, 2, this);
    grdValues->setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Наименование")});
    grdValues->horizontalHeader()->setStretchLastSection(true);
    grdValues->verticalHeader()->hide();
    for (const auto &[value, caption] : TListTypes::Values(FDB, FCode)) {
        const int r = grdValues->rowCount();
        grdValues->insertRow(r);
        grdValues->setItem(r, 0, new QTableWidgetItem(value));
        grdValues->setItem(r, 1, new QTableWidgetItem(caption));
    }
    l->addWidget(grdValues, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    l->addWidget(buttons);
    // Adding and deleting change the grid only; the database is written on OK.
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        const int r = grdValues->rowCount();
        grdValues->insertRow(r);
        grdValues->setItem(r, 0, new QTableWidgetItem);
        grdValues->setItem(r, 1, new QTableWidgetItem);
        grdValues->setCurrentCell(r, 0);
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        // Without a current row currentRow() is -1 and nothing is removed.
        if (grdValues->currentRow() >= 0)
            grdValues->removeRow(grdValues->currentRow());
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Sends the grid as one complete list in the order of its rows. A single row lacking a code or a
// name stops the whole save before anything is written, and that includes a row added and left
// blank.
bool TframeListTypeCodeValues::Save()
{
    QList<QPair<QString, QString>> values;
    for (int r = 0; r < grdValues->rowCount(); ++r) {
        // A cell may have no item, so a null pointer counts as empty text.
        const QString value = grdValues->item(r, 0) ? grdValues->item(r, 0)->text().trimmed() : QString();
        const QString caption = grdValues->item(r, 1) ? grdValues->item(r, 1)->text().trimmed() : QString();
        if (value.isEmpty() || caption.isEmpty()) {
            MsgError(this, QStringLiteral("Укажите код и наименование значения"));
            return false;
        }
        values.append({value, caption});
    }
    try {
        TListTypes::SaveValues(FDB, FCode, values);
    } catch (const Exception &e) {
        MsgError(this, e.Message());
        return false;
    }
    return true;
}

void TframeListTypeCodeValues::done(int AResult)
{
    // As in the type editor, a failed save leaves the dialog open and the rows as entered.
    if (AResult == QDialog::Accepted && !Save())
        return;
    QDialog::done(AResult);
}

TframeListTypeCodes::TframeListTypeCodes(TbuDBConnection *ADB, QWidget *Parent) : QDialog(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameListTypeCodes"));
    setWindowTitle(QStringLiteral("Списочные типы"));
    resize(760, 420);
    auto *l = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    btnNew = new QPushButton(QStringLiteral("Создать"), this);
    btnEdit = new QPushButton(QStringLiteral("Редактировать"), this);
    btnDelete = new QPushButton(QStringLiteral("Удалить"), this);
    btnEditValues = new QPushButton(QStringLiteral("Список значений"), this);
    btnEditValues->setToolTip(QStringLiteral("Редактировать список значений"));
    for (QPushButton *b : {btnNew, btnEdit, btnDelete, btnEditValues})
        tools->addWidget(b);
    tools->addStretch(1);
    l->addLayout(tools);
    vstData = new QTreeWidget(this);
    vstData->setRootIsDecorated(false);
    vstData->setHeaderLabels({QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Таблица подстановки"),
                              QStringLiteral("Поле ключ"), QStringLiteral("Поле подстановки"), QStringLiteral("Фильтр")});
    l->addWidget(vstData, 1);
    // Must be known before Refresh, which ends in UpdateActions and uses it for the buttons. It is
    // asked once per window.
    FCanEdit = TListTypes::CanEdit(FDB);
    Refresh();
    connect(vstData, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(btnNew, &QPushButton::clicked, this, Guarded([this](bool) {
                TfrmListTypeCode dlg(FDB, TListType(), true, this);
                if (dlg.exec() == QDialog::Accepted) {
                    Refresh();
                    GoTo(dlg.Result().Code);
                }
            }));
    // Shared by the button and the double-click. Refresh replaces FTypes and with it the object t
    // points to, so the code to return to comes from the dialog.
    auto edit = [this] {
        if (const TListType *t = Current()) {
            TfrmListTypeCode dlg(FDB, *t, false, this);
            if (dlg.exec() == QDialog::Accepted) {
                Refresh();
                GoTo(dlg.Result().Code);
            }
        }
    };
    connect(btnEdit, &QPushButton::clicked, this, Guarded([edit](bool) { edit(); }));
    connect(vstData, &QTreeWidget::itemDoubleClicked, this, Guarded([this, edit](QTreeWidgetItem *, int) {
                // A double-click doesn't pass through the button, so its state is checked here;
                // otherwise a user without the right to edit could open the editor.
                if (btnEdit->isEnabled())
                    edit();
            }));
    connect(btnDelete, &QPushButton::clicked, this, Guarded([this](bool) {
                const TListType *t = Current();
                if (!t || MsgConfirm(this, QStringLiteral("Удалить списочный тип \"") + t->Name + QStringLiteral("\"?"),
                                     MB_OKCANCEL) != IDOK)
                    return;
                // t is still good here, as FTypes is replaced only by the Refresh that follows.
                TListTypes::Delete(FDB, t->Code);
                Refresh();
            }));
    connect(btnEditValues, &QPushButton::clicked, this, Guarded([this](bool) {
                if (const TListType *t = Current()) {
                    // No Refresh afterwards, because the grid shows nothing of the values.
                    TframeListTypeCodeValues dlg(FDB, *t, this);
                    dlg.exec();
                }
            }));
}

void TframeListTypeCodes::Refresh()
{
    // The code is taken while items and FTypes still match; a row number would mean nothing after
    // the reload.
    const QString keep = CurrentCode();
    FTypes = TListTypes::All(FDB);
    vstData->clear();
    for (int k = 0; k < FTypes.size(); ++k) {
        const TListType &t = FTypes[k];
        auto *i = new QTreeWidgetItem(vstData, {t.Code, t.Name, t.LkTable, t.LkLkey, t.LkLres, t.LkFilter});
        // Each item carries its index in FTypes, which is how Current() gets back to the type.
        // List and items therefore have to be rebuilt together.
        i->setData(0, Qt::UserRole, k);
    }
    GoTo(keep);
    UpdateActions();
}

// Null without a current item. The pointer is into FTypes and lasts until the next Refresh.
const TListType *TframeListTypeCodes::Current() const
{
    const QTreeWidgetItem *i = vstData->currentItem();
    return i ? &FTypes[i->data(0, Qt::UserRole).toInt()] : nullptr;
}

QString TframeListTypeCodes::CurrentCode() const
{
    const TListType *t = Current();
    return t ? t->Code : QString();
}

// Looks for the exact code in the first column. When it isn't found, as after a deletion, the
// selection is left alone and false is returned.
bool TframeListTypeCodes::GoTo(const QString &ACode)
{
    for (int k = 0; k < vstData->topLevelItemCount(); ++k)
        if (vstData->topLevelItem(k)->text(0) == ACode) {
            vstData->setCurrentItem(vstData->topLevelItem(k));
            return true;
        }
    return false;
}

void TframeListTypeCodes::UpdateActions()
{
    const TListType *t = Current();
    btnNew->setEnabled(FCanEdit);
    // Editing and deleting need both the right and a current row; creating needs the right alone.
    btnEdit->setEnabled(FCanEdit && t);
    btnDelete->setEnabled(FCanEdit && t);
    // the values belong to constant lists only
    btnEditValues->setEnabled(t && !t->IsLookup());
}
