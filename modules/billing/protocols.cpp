// The protocol list and the protocol editor.
#include "billing/protocols.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/features.h"
#include "session/permissions.h"

#include <QComboBox>
#include <algorithm>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Exceptions of the program's own class carry their text in Message(); others give what() as
// bytes, decoded here in the local 8-bit encoding. Save and DeleteProtocols both turn a caught
// exception into message text this way.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The settings section of the list frame. The service_class key is written under it when the user
// picks a class and read back under it in Setup, so both places must use this same name.
const QString kSection = QStringLiteral("TframeProtocols");
const QString kNoTypes = QStringLiteral("Укажите типы ресурсов для данного протокола");

// Turns a field code into the caption of its table row. A code without a branch of its own falls
// through to the last caption, so a code added to ProtocolFieldCodes also needs a branch here.
QString FieldCaption(const QString &ACode)
{
    if (ACode == QLatin1String("wire"))
        return QStringLiteral("Ресурс");
    if (ACode == QLatin1String("phone"))
        return QStringLiteral("Номер назначения");
    if (ACode == QLatin1String("call_dt"))
        return QStringLiteral("Время");
    if (ACode == QLatin1String("value"))
        return QStringLiteral("Значение");
    if (ACode == QLatin1String("ext_in"))
        return QStringLiteral("Вх. CDR-линия");
    if (ACode == QLatin1String("ext_out"))
        return QStringLiteral("Исх. CDR-линия");
    if (ACode == QLatin1String("hwa"))
        return QStringLiteral("HWA");
    if (ACode == QLatin1String("flags"))
        return QStringLiteral("Флаги");
    if (ACode == QLatin1String("duration"))
        return QStringLiteral("Длит. сбора статистики");
    return QStringLiteral("Тип вызова");
}

// Columns of tblFields after the caption in column 0. Loops run from fcCol to fcLen and Setup
// picks its value with c - fcCol, so the three must stay consecutive and in this order.
enum { fcCol = 1, fcStart, fcLen };
enum { pcCode, pcName, pcTypes, pcFormat };

} // namespace

// ---- the editor ----

TfrmProtocolScriptCard::TfrmProtocolScriptCard(QWidget *Parent, const QString &AProtocolName,
                                               const QString &AWireTypeName, const TProtocolScriptEdit &AScript)
    : QDialog(Parent), FScript(AScript)
{
    setObjectName(QStringLiteral("frmProtocolScriptCard"));
    // A script entered in the protocol editor but not saved yet may have a name and no Id, so
    // either one counts as editing. With Id 0 and an empty name the title says "создать"; with Id
    // 0 and a name it says "редактировать".
    setWindowTitle(QStringLiteral("Сценарий опроса оборудования")
                   + (AScript.Id > 0 || !AScript.Name.isEmpty() ? QStringLiteral(" (редактировать)")
                                                                : QStringLiteral(" (создать)")));
    setMinimumWidth(600);
    auto *l = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Протокол"), new QLabel(AProtocolName, this));
    form->addRow(QStringLiteral("Тип ресурса"), new QLabel(AWireTypeName, this));
    // Takes the member pointer by reference, so each call both creates the line edit and assigns
    // the member that Script() and accept() read later. The length limit also applies to the text
    // already in place: a name of 70 characters under the limit of 64 keeps its first 64.
    const auto edit = [&](QLineEdit *&AEdit, const char *AName, const QString &ACaption, const QString &AValue,
                          int AMax, const QString &AHint = QString()) {
        AEdit = new QLineEdit(AValue, this);
        AEdit->setObjectName(QString::fromLatin1(AName));
        AEdit->setMaxLength(AMax);
        AEdit->setToolTip(AHint);
        form->addRow(ACaption, AEdit);
    };
    edit(edName, "edName", QStringLiteral("Название сценария"), AScript.Name, 64);
    edit(edRunString, "edRunString", QStringLiteral("Путь запуска"), AScript.RunString, 256);
    edit(edRunOnWireState, "edRunOnWireState", QStringLiteral("Скрипт, вызываемый при изменении состояния ресурса"),
         AScript.RunOnWireState, 512);
    edit(edActionList, "edActionList", QStringLiteral("Список событий"), AScript.ActionList, 128,
         QStringLiteral("Список обрабатываемых событий (через точку с запятой)"));
    edit(edActionScriptUp, "edActionScriptUp", QStringLiteral("Скрипт включения"), AScript.ActionScriptUp, 512);
    edit(edActionScriptDown, "edActionScriptDown", QStringLiteral("Скрипт отключения"), AScript.ActionScriptDown, 512);
    edit(edActionScriptGet, "edActionScriptGet", QStringLiteral("Скрипт запроса состояния"), AScript.ActionScriptGet, 512);
    edit(edActionScriptSpeed, "edActionScriptSpeed", QStringLiteral("Скрипт для изменения скорости"),
         AScript.ActionScriptSpeed, 512);
    edit(edActionScriptGetSpeed, "edActionScriptGetSpeed", QStringLiteral("Скрипт для получения текущей скорости"),
         AScript.ActionScriptGetSpeed, 512);
    l->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // OK goes through this class's own accept(), which can refuse to close; Cancel goes straight
    // to QDialog::reject.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmProtocolScriptCard::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(buttons);
}

// Starts from the script the card was opened with, so whatever has no edit here, such as the Id
// and the resource type, comes back unchanged. The nine texts are then replaced with the trimmed
// contents of the edits.
TProtocolScriptEdit TfrmProtocolScriptCard::Script() const
{
    TProtocolScriptEdit s = FScript;
    // Pairs each target in the local copy with its edit; the loop writes through the pointers into
    // s, so this table must not outlive s.
    const std::pair<QString *, QLineEdit *> fields[] = {
        {&s.Name, edName},
        {&s.RunString, edRunString},
        {&s.RunOnWireState, edRunOnWireState},
        {&s.ActionList, edActionList},
        {&s.ActionScriptUp, edActionScriptUp},
        {&s.ActionScriptDown, edActionScriptDown},
        {&s.ActionScriptGet, edActionScriptGet},
        {&s.ActionScriptSpeed, edActionScriptSpeed},
        {&s.ActionScriptGetSpeed, edActionScriptGetSpeed}};
    for (const auto &[value, edit] : fields)
        *value = edit->text().trimmed();
    return s;
}

// Closes the card only when the name and the launch path are filled. Text of blanks alone counts
// as empty, as Script() trims it too. On a refusal QDialog::accept is not reached, so the card
// stays open with the cursor in the field at fault.
void TfrmProtocolScriptCard::accept()
{
    // As the database asks, said here before the protocol's OK.
    if (edName->text().trimmed().isEmpty()) {
        MsgError(this, QStringLiteral("Укажите название сценария"));
        edName->setFocus();
        return;
    }
    if (edRunString->text().trimmed().isEmpty()) {
        MsgError(this, QStringLiteral("Укажите путь запуска"));
        edRunString->setFocus();
        return;
    }
    QDialog::accept();
}

// Builds the widgets and their connections without touching the database. Setup must run before
// the dialog is shown, as it supplies the connection and the protocol that Save and the script
// methods work on.
TfrmProtocol::TfrmProtocol(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmProtocol"));
    resize(560, 520);
    auto *layout = new QVBoxLayout(this);
    pcPages = new QTabWidget;
    pcPages->setObjectName(QStringLiteral("pcPages"));
    layout->addWidget(pcPages);

    tsMain = new QWidget;
    tsMain->setObjectName(QStringLiteral("tsMain"));
    auto *main = new QVBoxLayout(tsMain);
    auto *form = new QFormLayout;
    lbServiceClass = new QLabel;
    lbServiceClass->setObjectName(QStringLiteral("lbServiceClass"));
    QFont bold = lbServiceClass->font();
    bold.setBold(true);
    lbServiceClass->setFont(bold);
    form->addRow(QStringLiteral("Класс услуг:"), lbServiceClass);
    edCode = new QLineEdit;
    edCode->setObjectName(QStringLiteral("edCode"));
    edCode->setMaxLength(1);
    edCode->setMaximumWidth(60);
    form->addRow(QStringLiteral("Код протокола:"), edCode);
    edName = new QLineEdit;
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(256);
    form->addRow(QStringLiteral("Наименование:"), edName);
    main->addLayout(form);

    lbServer = new QLabel(QStringLiteral("На сервере"));
    lbServer->setObjectName(QStringLiteral("lbServer"));
    lbServer->setFont(bold);
    main->addWidget(lbServer);
    auto *server = new QFormLayout;
    // Like the card's helper, assigns the member through the reference, but leaves the text empty
    // for Setup to fill. The edits get their parent when the form layout joins the page.
    const auto path = [server](QLineEdit *&AEdit, const char *AName, const QString &ACaption, int AMax,
                               const QString &AHint = QString()) {
        AEdit = new QLineEdit;
        AEdit->setObjectName(QString::fromLatin1(AName));
        AEdit->setMaxLength(AMax);
        AEdit->setToolTip(AHint);
        server->addRow(ACaption + u':', AEdit);
    };
    path(edRunFile, "edRunFile", QStringLiteral("Сценарий парсера"), 256);
    path(edDataPath, "edDataPath", QStringLiteral("Каталог для временных данных"), 128);
    path(edCdrPath, "edCdrPath", QStringLiteral("Каталог с Call Data Records"), 128);
    path(edCdrFileExt, "edCdrFileExt", QStringLiteral("Доп. расширение CDR-файлов"), 8);
    path(edSearchScript, "edSearchScript", QStringLiteral("Сценарий поиска по CDR"), 256);
    path(edDataSearchScript, "edDataSearchScript",
         QStringLiteral("Сценарий поиска по врем. каталогу (неизвестные и игнорированные)"), 256,
         QStringLiteral("Сценарий поиска неизвестных"));
    main->addLayout(server);
    // The remote collector's folder and address, where the installation collects from one.
    pnlCollector = new QWidget;
    // Both collector rows sit in one panel, so that Setup shows or hides them together and Save
    // can ask a single widget whether they apply.
    pnlCollector->setObjectName(QStringLiteral("pnlCollector"));
    auto *collector = new QFormLayout(pnlCollector);
    collector->setContentsMargins(0, 0, 0, 0);
    edCollectorPath = new QLineEdit;
    edCollectorPath->setObjectName(QStringLiteral("edCollectorPath"));
    edCollectorPath->setMaxLength(256);
    collector->addRow(QStringLiteral("Путь к файлам на удаленном сервере (коллекторе):"), edCollectorPath);
    edCollectorIp = new QLineEdit;
    edCollectorIp->setObjectName(QStringLiteral("edCollectorIp"));
    edCollectorIp->setMaxLength(16);
    collector->addRow(QStringLiteral("IP сервера-коллектора по умолчанию:"), edCollectorIp);
    main->addWidget(pnlCollector);
    auto *file = new QFormLayout;
    cmbFormat = new QComboBox;
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    // The item data is the format code that is stored; UpdateFormat tests it against "F". The
    // delimiter format stands first because Setup falls back to index 0.
    cmbFormat->addItem(QStringLiteral("Поля через разделитель"), QStringLiteral("D"));
    cmbFormat->addItem(QStringLiteral("Поля на постоянных позициях"), QStringLiteral("F"));
    file->addRow(QStringLiteral("Формат файла:"), cmbFormat);
    edDelimiter = new QLineEdit;
    edDelimiter->setObjectName(QStringLiteral("edDelimiter"));
    edDelimiter->setMaxLength(4);
    edDelimiter->setMaximumWidth(60);
    file->addRow(QStringLiteral("Разделитель:"), edDelimiter);
    edSkipLines = new QSpinBox;
    edSkipLines->setObjectName(QStringLiteral("edSkipLines"));
    edSkipLines->setRange(0, 1000);
    file->addRow(QStringLiteral("Пропустить строк в начале:"), edSkipLines);
    main->addLayout(file);
    // One row per code, in the order of ProtocolFieldCodes. Rows are neither added nor removed
    // later, so Setup and Save can walk the same rows.
    tblFields = new QTableWidget(ProtocolFieldCodes().size(), 4);
    tblFields->setObjectName(QStringLiteral("tblFields"));
    tblFields->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Колонка"),
                                          QStringLiteral("Начало"), QStringLiteral("Длина")});
    tblFields->verticalHeader()->hide();
    tblFields->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int r = 0; r < ProtocolFieldCodes().size(); ++r) {
        auto *name = new QTableWidgetItem(FieldCaption(ProtocolFieldCodes()[r]));
        // Enabled without the editable flag: the caption can't be typed over, while the number
        // cells keep the default flags and can be edited.
        name->setFlags(Qt::ItemIsEnabled);
        // The code travels with the row, so Setup and Save match fields by code and do not depend
        // on the caption's wording.
        name->setData(Qt::UserRole, ProtocolFieldCodes()[r]);
        tblFields->setItem(r, 0, name);
        // QTableWidget returns null for a cell that has no item, and Setup and Save use the items
        // without a check, so every number cell gets an empty item here.
        for (int c = fcCol; c <= fcLen; ++c)
            tblFields->setItem(r, c, new QTableWidgetItem);
    }
    main->addWidget(new QLabel(QStringLiteral("Поля строки (ресурс, время и значение обязательны):")));
    main->addWidget(tblFields);
    pcPages->addTab(tsMain, QStringLiteral("Протокол"));

    tsWireTypes = new QWidget;
    tsWireTypes->setObjectName(QStringLiteral("tsWireTypes"));
    auto *types = new QVBoxLayout(tsWireTypes);
    lvWireTypes = new QTreeWidget;
    lvWireTypes->setObjectName(QStringLiteral("lvWireTypes"));
    lvWireTypes->setRootIsDecorated(false);
    lvWireTypes->setHeaderLabels({QStringLiteral("Тип ресурса"), QStringLiteral("Название сценария"),
                                  QStringLiteral("Путь запуска")});
    types->addWidget(lvWireTypes);
    auto *scriptBar = new QHBoxLayout;
    btnEditScript = new QPushButton(QStringLiteral("Изменить скрипт"));
    btnEditScript->setObjectName(QStringLiteral("btnEditScript"));
    btnEditScript->setToolTip(QStringLiteral("Изменить скрипт"));
    scriptBar->addWidget(btnEditScript);
    connect(btnEditScript, &QPushButton::clicked, this, &TfrmProtocol::EditScript);
    connect(lvWireTypes, &QTreeWidget::itemDoubleClicked, this, [this] { EditScript(); });
    // Ticking or unticking a type changes whether its script may be edited, so the buttons are
    // worked out again. The signal also comes while Setup fills the list, which is why
    // UpdateScriptActions must cope with no current row.
    connect(lvWireTypes, &QTreeWidget::itemChanged, this, [this] { UpdateScriptActions(); });
    // EditScript opens the card through this member, which runs it modally and returns true on OK.
    ShowScriptCard = [](TfrmProtocolScriptCard *D) { return D->exec() == QDialog::Accepted; };
    btnDeleteScript = new QPushButton(QStringLiteral("Удалить скрипт"));
    btnDeleteScript->setObjectName(QStringLiteral("btnDeleteScript"));
    btnDeleteScript->setToolTip(QStringLiteral("Удалить скрипт"));
    scriptBar->addWidget(btnDeleteScript);
    scriptBar->addStretch(1);
    types->addLayout(scriptBar);
    connect(btnDeleteScript, &QPushButton::clicked, this, &TfrmProtocol::DeleteScript);
    connect(lvWireTypes, &QTreeWidget::currentItemChanged, this, [this] { UpdateScriptActions(); });
    // Returns the code of the pressed button. DeleteScript goes on for IDYES alone, so No and
    // Cancel have the same effect, and the second button, No, is the default: a stray Enter
    // deletes nothing.
    ConfirmDelete = [](QWidget *AOwner, const QString &AText) {
        return MsgBox(AOwner, AText, QStringLiteral("Удаление"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    };
    // The poll scripts are commands run on the database host: the database writes them for its
    // administrators only.
    auto *note = new QLabel(QStringLiteral("Сценарии опроса оборудования сохраняет только администратор."));
    note->setWordWrap(true);
    types->addWidget(note);
    pcPages->addTab(tsWireTypes, QStringLiteral("Типы ресурсов"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmProtocol::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmProtocol::reject);
    layout->addWidget(buttons);
    // Connected after the combo has its items and the table exists, since adding the first item
    // changes the index by itself and UpdateFormat works on the table.
    connect(cmbFormat, &QComboBox::currentIndexChanged, this, [this] { UpdateFormat(); });
}

// Fills the dialog from AProtocol and keeps a copy in FProtocol. That copy is the working state:
// script edits and deletions gather in it until Save hands them to the database.
void TfrmProtocol::Setup(TbuDBConnection *ADB, const TProtocol &AProtocol)
{
    FDB = ADB;
    FProtocol = AProtocol;
    // An empty code marks a new protocol. This decides the title, whether the code can be typed,
    // which field gets the focus and whether EditScript looks for a stored script.
    FNew = AProtocol.Code.isEmpty();
    if (FProtocol.ServiceClassName.isEmpty())
        FProtocol.ServiceClassName = ServiceClassName(ADB, FProtocol.ServiceClass);
    setWindowTitle(QStringLiteral("Протокол") + (FNew ? QStringLiteral(" (создать)") : QStringLiteral(" (редактировать)")));
    lbServiceClass->setText(FProtocol.ServiceClassName);
    edCode->setText(FProtocol.Code);
    // The code is the key the sources refer to.
    edCode->setReadOnly(!FNew);
    edName->setText(FProtocol.Name);
    // findData gives -1 for a format code that the combo does not hold; max turns that into 0, the
    // delimiter format, instead of leaving the combo without a choice.
    cmbFormat->setCurrentIndex(std::max(0, cmbFormat->findData(FProtocol.FileFormat)));
    edDelimiter->setText(FProtocol.Delimiter);
    edSkipLines->setValue(int(FProtocol.SkipLines));
    const std::pair<QLineEdit *, QString> server[] = {
        {edRunFile, FProtocol.RunFile},           {edDataPath, FProtocol.DataPath},
        {edCdrPath, FProtocol.CdrPath},           {edCdrFileExt, FProtocol.CdrFileExt},
        {edSearchScript, FProtocol.SearchScript}, {edDataSearchScript, FProtocol.DataSearchScript},
        {edCollectorPath, FProtocol.CollectorPath}, {edCollectorIp, FProtocol.CollectorIp}};
    for (const auto &[edit, value] : server)
        edit->setText(value);
    // Sets the panel's own hidden flag, which Save reads with isHidden(). Testing isVisible()
    // there would not do: it is also false whenever the other tab is in front, though the
    // collector's settings apply.
    pnlCollector->setVisible(TbvxFeatures::IsFeatureEnabled(QStringLiteral("netflow_collector_ip")));
    for (int r = 0; r < tblFields->rowCount(); ++r)
        for (const TProtocolField &f : FProtocol.Fields)
            if (f.Code == tblFields->item(r, 0)->data(Qt::UserRole).toString()) {
                // In the order of the column enum, so that values[c - fcCol] is the number for
                // column c.
                const int values[] = {f.Col, f.Start, f.Len};
                // Zero means "not set" and is shown as an empty cell; Save reads an empty cell
                // back as 0. A field with column 3, start 0 and length 0 shows "3" and two blanks,
                // and comes back as 3, 0, 0.
                for (int c = fcCol; c <= fcLen; ++c)
                    tblFields->item(r, c)->setText(values[c - fcCol] > 0 ? QString::number(values[c - fcCol])
                                                                         : QString());
            }
    lvWireTypes->clear();
    for (const TProtocolWireType &t : ProtocolWireTypes(ADB, FProtocol.ServiceClass, FProtocol.Code)) {
        auto *i = new QTreeWidgetItem(lvWireTypes, {t.Name, t.ScriptName, t.RunString});
        // The type's code sits in column 0 under UserRole; Save, EditScript and DeleteScript take
        // it from there, not from the shown name.
        i->setData(0, Qt::UserRole, t.WireType);
        i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // WireTypes is one string of type codes joined without a separator, so the tick is a
        // substring test: with "AC" the types "A" and "C" are ticked and "B" is not.
        i->setCheckState(0, FProtocol.WireTypes.contains(t.WireType) ? Qt::Checked : Qt::Unchecked);
    }
    for (int c = 0; c < lvWireTypes->columnCount(); ++c)
        lvWireTypes->resizeColumnToContents(c);
    // Called directly because no signal is certain to come: the list may be empty, and setting the
    // format combo to the index it already has emits nothing. A protocol in the delimiter format
    // leaves the index at 0, yet its columns still have to be hidden.
    UpdateScriptActions();
    UpdateFormat();
    pcPages->setCurrentIndex(0);
    (FNew ? edCode : edName)->setFocus();
}

// Shows the column number for the delimiter format, or start and length for fixed positions.
// Hidden cells keep their text and Save reads all three columns, so switching the format back and
// forth loses no numbers.
void TfrmProtocol::UpdateFormat()
{
    const bool fixed = cmbFormat->currentData().toString() == QLatin1String("F");
    edDelimiter->setEnabled(!fixed);
    tblFields->setColumnHidden(fcCol, fixed);
    tblFields->setColumnHidden(fcStart, !fixed);
    tblFields->setColumnHidden(fcLen, !fixed);
}

// Gathers the widgets into a copy of FProtocol, which brings the script edits and deletions along.
// FProtocol itself is replaced only after the database has accepted the copy, so a refused save
// leaves the working state as it was. False means that a message was shown and the dialog should
// stay open.
bool TfrmProtocol::Save()
{
    TProtocol p = FProtocol;
    p.Code = edCode->text().trimmed();
    p.Name = edName->text().trimmed();
    p.FileFormat = cmbFormat->currentData().toString();
    // Taken without trimming, unlike the code and the name: a space or a tab can itself be the
    // delimiter.
    p.Delimiter = edDelimiter->text();
    p.SkipLines = edSkipLines->value();
    p.RunFile = edRunFile->text();
    p.DataPath = edDataPath->text();
    p.CdrPath = edCdrPath->text();
    p.CdrFileExt = edCdrFileExt->text();
    p.SearchScript = edSearchScript->text();
    p.DataSearchScript = edDataSearchScript->text();
    // Hidden, the collector's settings are neither shown nor changed.
    p.WithCollector = !pnlCollector->isHidden();
    p.CollectorPath = edCollectorPath->text();
    p.CollectorIp = edCollectorIp->text();
    // Rebuilt from the table, one entry per row, including rows left blank. Text that is not a
    // whole number gives 0 from toInt, the same as an empty cell.
    p.Fields.clear();
    for (int r = 0; r < tblFields->rowCount(); ++r) {
        TProtocolField f;
        f.Code = tblFields->item(r, 0)->data(Qt::UserRole).toString();
        f.Col = tblFields->item(r, fcCol)->text().trimmed().toInt();
        f.Start = tblFields->item(r, fcStart)->text().trimmed().toInt();
        f.Len = tblFields->item(r, fcLen)->text().trimmed().toInt();
        p.Fields << f;
    }
    // The types in list order, which is by the type's name.
    p.WireTypes.clear();
    // Appends the codes of the ticked rows into one string: rows "A" and "C" ticked with "B"
    // between them unticked give "AC", the form that Setup tests when it sets the ticks.
    for (int i = 0; i < lvWireTypes->topLevelItemCount(); ++i)
        if (lvWireTypes->topLevelItem(i)->checkState(0) == Qt::Checked)
            p.WireTypes += lvWireTypes->topLevelItem(i)->data(0, Qt::UserRole).toString();
    // Checked before the database is asked. The page with the types is brought to the front first,
    // so the message appears over the list that it speaks of.
    if (p.WireTypes.isEmpty()) {
        pcPages->setCurrentWidget(tsWireTypes);
        MsgError(this, kNoTypes);
        return false;
    }
    try {
        SaveProtocol(FDB, p);
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return false;
    }
    // Reached only when SaveProtocol did not throw; from here on the editor holds what was saved.
    FProtocol = p;
    return true;
}

// Editing needs a ticked type, deleting needs a script name in column 1, and each needs its own
// right. An unticked row that still shows a script can therefore have it deleted but not edited.
// With no current row both buttons are off.
void TfrmProtocol::UpdateScriptActions()
{
    QTreeWidgetItem *i = lvWireTypes->currentItem();
    btnEditScript->setEnabled(i && i->checkState(0) == Qt::Checked
                              && TbvxPermissions::Allow(QStringLiteral("protocol_scripts"), avEdit, QString(), true));
    btnDeleteScript->setEnabled(i && !i->text(1).isEmpty()
                                && TbvxPermissions::Allow(QStringLiteral("protocol_scripts"), avDelete, QString(), true));
}

// Opens the card for the current type's script and keeps the result in FProtocol.EditedScripts;
// the database gets it with Save.
void TfrmProtocol::EditScript()
{
    QTreeWidgetItem *i = lvWireTypes->currentItem();
    // A double click on a row comes here too, past the button, so the button's state is tested to
    // apply the same rule to both ways in.
    if (!i || !btnEditScript->isEnabled())
        return;
    const QString type = i->data(0, Qt::UserRole).toString();
    // What this editor holds already, else the database's (none once deleted here).
    TProtocolScriptEdit script;
    // A script that starts blank needs its type from here, because EditedScripts is searched by
    // WireType; the other two cases below replace the whole value.
    script.WireType = type;
    // The iterator is used again after the card closes. That holds because the card works on its
    // own copy and EditedScripts does not change in between.
    const auto held = std::find_if(FProtocol.EditedScripts.begin(), FProtocol.EditedScripts.end(),
                                   [&](const TProtocolScriptEdit &E) { return E.WireType == type; });
    if (held != FProtocol.EditedScripts.end())
        script = *held;
    else if (!FNew && !FProtocol.DeletedScripts.contains(type))
        script = ProtocolScriptOf(FDB, FProtocol.Code, type);
    // Taken from the edits, not from FProtocol, so the card shows what has been typed so far; with
    // the name still blank it shows the code.
    const QString name = edName->text().trimmed().isEmpty() ? edCode->text().trimmed() : edName->text().trimmed();
    TfrmProtocolScriptCard card(this, name, i->text(0), script);
    if (!ShowScriptCard(&card))
        return;
    script = card.Script();
    // Replacing the held entry keeps one entry per type, however often the card is opened. A
    // script entered again after a deletion is added here while its type stays in DeletedScripts,
    // so SaveProtocol receives both.
    if (held != FProtocol.EditedScripts.end())
        *held = script;
    else
        FProtocol.EditedScripts << script;
    // Column 1 is more than display: UpdateScriptActions allows deletion by whether it holds text.
    i->setText(1, script.Name);
    i->setText(2, script.RunString);
    UpdateScriptActions();
}

// Marks the current type's script for deletion and clears it from the row. The test of the
// button's state covers the missing name and the missing right.
void TfrmProtocol::DeleteScript()
{
    QTreeWidgetItem *i = lvWireTypes->currentItem();
    if (!i || !btnDeleteScript->isEnabled())
        return;
    if (ConfirmDelete(this, QStringLiteral("Удалить информацию о сценарии?")) != IDYES)
        return;
    // Nothing reaches the database before OK; unticking a type alone keeps its script.
    const QString type = i->data(0, Qt::UserRole).toString();
    // A pending edit has to go as well, or EditScript would find it again and Save would pass it
    // on with the deletion.
    FProtocol.EditedScripts.removeIf([&](const TProtocolScriptEdit &E) { return E.WireType == type; });
    // The mark keeps EditScript from loading the stored script again: after a deletion the card
    // opens blank. The test keeps a second deletion from adding the type twice.
    if (!FProtocol.DeletedScripts.contains(type))
        FProtocol.DeletedScripts += type;
    i->setText(1, QString());
    i->setText(2, QString());
    UpdateScriptActions();
}

// The dialog closes only when Save succeeds; after a missing type or a database error it stays
// open with the entered values.
void TfrmProtocol::accept()
{
    if (Save())
        QDialog::accept();
}

// ---- the list ----

TframeProtocols::TframeProtocols(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameProtocols"));
    setWindowTitle(QStringLiteral("Протоколы"));
    resize(640, 380);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Класс услуг: ")));
    cmbServiceClass = new QComboBox;
    cmbServiceClass->setObjectName(QStringLiteral("cmbServiceClass"));
    cmbServiceClass->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(cmbServiceClass);
    // Creates a button, adds it to the bar and returns it, so the order of the calls below is the
    // order on screen.
    auto button = [&](const char *AName, const QString &ACaption) {
        auto *b = new QPushButton(ACaption);
        b->setObjectName(QString::fromLatin1(AName));
        bar->addWidget(b);
        return b;
    };
    btnNew = button("btnNew", QStringLiteral("Добавить"));
    btnEdit = button("btnEdit", QStringLiteral("Изменить"));
    btnDelete = button("btnDelete", QStringLiteral("Удалить"));
    btnRefresh = button("btnRefresh", QStringLiteral("Обновить"));
    bar->addStretch();
    layout->addLayout(bar);
    tvProtocols = new QTreeWidget;
    tvProtocols->setObjectName(QStringLiteral("tvProtocols"));
    tvProtocols->setRootIsDecorated(false);
    tvProtocols->setHeaderLabels({QStringLiteral("Код протокола"), QStringLiteral("Наименование"),
                                  QStringLiteral("Типы ресурсов"), QStringLiteral("Формат")});
    layout->addWidget(tvProtocols);
    lbCount = new QLabel;
    lbCount->setObjectName(QStringLiteral("lbCount"));
    layout->addWidget(lbCount);
    connect(btnNew, &QPushButton::clicked, this, [this] { NewProtocol(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditProtocol(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteProtocols(); });
    // Several rows can be selected, which DeleteProtocols uses; editing works on the current row
    // alone.
    tvProtocols->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Reduces the answer to a bool, true for Yes alone; DeleteProtocols asks through this member.
    Confirm = [](QWidget *Owner, const QString &AText) {
        return MsgConfirm(Owner, AText, MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    // Comes past the button, so EditProtocol tests the right to edit for itself.
    connect(tvProtocols, &QTreeWidget::itemDoubleClicked, this, [this] { EditProtocol(); });
    connect(tvProtocols, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // activated comes from the user's choice and not from code that sets the index, so filling the
    // combo in Setup or calling SetServiceClass neither writes the setting nor reloads the list
    // through here.
    connect(cmbServiceClass, &QComboBox::activated, this, [this] {
        FServiceClass = cmbServiceClass->currentData().toString();
        // Without a global configuration the choice still takes effect for this window; it is just
        // not remembered.
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteString(kSection, QStringLiteral("service_class"), FServiceClass);
        Refresh();
    });
}

// Must run before the list can show anything. FDB is set first because SetServiceClass at the end
// reloads only when there is a connection, and the combo is filled before it so that the class can
// be found. The rights are read once, for the life of the frame.
void TframeProtocols::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    FCanEdit = TbvxPermissions::Allow(QStringLiteral("protocols"), avEdit, QString(), true);
    FCanDelete = TbvxPermissions::Allow(QStringLiteral("protocols"), avDelete, QString(), true);
    cmbServiceClass->clear();
    for (const auto &[code, name] : ProtocolServiceClasses(ADB))
        cmbServiceClass->addItem(name, code);
    // The class is one letter: a stored "TX" is cut to "T", and "T" is also the default when
    // nothing is stored.
    SetServiceClass(GlobalReadString(kSection, QStringLiteral("service_class"), QStringLiteral("T")).left(1));
}

// Sets the class without storing it. For a class that the combo does not offer findData gives -1:
// the combo shows no choice and UpdateActions turns "Добавить" off, while Refresh still asks for
// the protocols of that class.
void TframeProtocols::SetServiceClass(const QString &AServiceClass)
{
    FServiceClass = AServiceClass;
    cmbServiceClass->setCurrentIndex(cmbServiceClass->findData(AServiceClass));
    if (FDB)
        Refresh();
}

void TframeProtocols::UpdateActions()
{
    btnNew->setEnabled(FCanEdit && cmbServiceClass->currentIndex() >= 0);
    btnEdit->setEnabled(FCanEdit && !CurrentCode().isEmpty());
    btnDelete->setEnabled(FCanDelete && !CurrentCode().isEmpty());
}

// Reloads the list and returns to the row that was current. The code is read before clear(), which
// drops the current row.
void TframeProtocols::Refresh()
{
    const QString current = CurrentCode();
    tvProtocols->clear();
    for (const TProtocol &p : LoadProtocols(FDB, FServiceClass)) {
        // The last column describes how lines are split: "позиции" for format "F", otherwise the
        // delimiter in quotes, so ";" is shown as разделитель ";".
        auto *i = new QTreeWidgetItem(tvProtocols, {p.Code, p.Name, p.WireTypes,
                                                    p.FileFormat == QLatin1String("F")
                                                        ? QStringLiteral("позиции")
                                                        : QStringLiteral("разделитель \"%1\"").arg(p.Delimiter)});
        i->setData(0, Qt::UserRole, p.Code);
    }
    for (int c = 0; c < tvProtocols->columnCount(); ++c)
        tvProtocols->resizeColumnToContents(c);
    SetCurrentCode(current);
    lbCount->setText(QStringLiteral("Записей: %1").arg(tvProtocols->topLevelItemCount()));
    // Needed for an empty list, where SetCurrentCode selects nothing and so changes no current
    // row.
    UpdateActions();
}

// Empty when there is no current row; UpdateActions, EditProtocol and Refresh rely on that.
QString TframeProtocols::CurrentCode() const
{
    const QTreeWidgetItem *i = tvProtocols->currentItem();
    return i ? i->data(0, Qt::UserRole).toString() : QString();
}

// When the code is gone, for instance after a deletion, the first row becomes current, so a list
// with rows keeps the buttons usable. An empty list is left as it is.
void TframeProtocols::SetCurrentCode(const QString &ACode)
{
    for (int i = 0; i < tvProtocols->topLevelItemCount(); ++i)
        if (tvProtocols->topLevelItem(i)->data(0, Qt::UserRole).toString() == ACode) {
            tvProtocols->setCurrentItem(tvProtocols->topLevelItem(i));
            return;
        }
    if (tvProtocols->topLevelItemCount() > 0)
        tvProtocols->setCurrentItem(tvProtocols->topLevelItem(0));
}

void TframeProtocols::NewProtocol()
{
    if (FServiceClass.isEmpty())
        return;
    // The code stays empty, which is how the editor's Setup knows a new protocol.
    TProtocol p;
    p.ServiceClass = FServiceClass;
    TfrmProtocol f(this);
    f.Setup(FDB, p);
    if (f.exec() != QDialog::Accepted)
        return;
    // The list has to be reloaded first: the new row does not exist until then, and SetCurrentCode
    // would settle on the first one.
    Refresh();
    SetCurrentCode(f.Protocol().Code);
}

void TframeProtocols::EditProtocol()
{
    const QString code = CurrentCode();
    if (code.isEmpty() || !FCanEdit)
        return;
    TfrmProtocol f(this);
    // The protocol is read from the database again, since the list rows carry just the code and
    // the shown texts.
    f.Setup(FDB, LoadProtocol(FDB, code));
    if (f.exec() == QDialog::Accepted)
        Refresh();
}

// Deletes the selected protocols after a question that names them. Codes and names are gathered
// side by side: the codes for the database, the names for the question.
void TframeProtocols::DeleteProtocols()
{
    if (!FCanDelete)
        return;
    QStringList codes, names;
    for (QTreeWidgetItem *i : tvProtocols->selectedItems()) {
        codes << i->data(0, Qt::UserRole).toString();
        names << i->text(1);
    }
    // The current row and the selection are separate things in Qt: a Ctrl+click can deselect the
    // current row. With nothing selected the current row is taken instead.
    if (codes.isEmpty() && tvProtocols->currentItem()) {
        codes << CurrentCode();
        names << tvProtocols->currentItem()->text(1);
    }
    // The empty test stands first, so no question is asked when there is nothing to delete.
    if (codes.isEmpty() || !Confirm(this, DeleteProtocolsQuestion(names)))
        return;
    // The leading :: picks the free function; without it the name would resolve to this method,
    // which takes no arguments.
    try {
        ::DeleteProtocols(FDB, codes);
    } catch (const std::exception &e) {
        // A refused delete leaves the list as it was.
        MsgError(this, ErrorText(e));
        return;
    }
    Refresh();
}

TframeProtocols *ShowProtocols(QWidget *AMainWindow, TbuDBConnection *ADB)
{
    // Keeps one window at a time. WA_DeleteOnClose destroys the frame when it is closed, QPointer
    // then turns null by itself, and the next call builds a new one. While a window is open, the
    // arguments of further calls are not used.
    static QPointer<TframeProtocols> window;
    if (!window) {
        window = new TframeProtocols(AMainWindow);
        // The frame has a parent, so without this flag it would be drawn inside the main window
        // instead of in a window of its own.
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Setup(ADB);
    }
    window->show();
    // For a window that is already open, show() alone would leave it behind the others.
    window->raise();
    window->activateWindow();
    return window;
}
