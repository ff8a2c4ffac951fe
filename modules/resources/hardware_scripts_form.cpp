// The equipment poll dialog and the ports of a source.
#include "resources/hardware_scripts_form.h"

#include "resources/data/equipment_poll.h"
#include "resources/data/ignored_wires.h"
#include "resources/data/source_routines.h"
#include "resources/source_wire_ignore.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "ui/message_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Text for the message boxes of this module. The program's own Exception carries its message as a
// QString, so it is taken directly; other exceptions offer only the bytes of what(), which are
// read in the local 8-bit encoding.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// Database names go into labels that show rich text, so markup characters are escaped first: "A<B"
// becomes "<b>A&lt;B</b>" and shows as typed instead of being read as a tag.
QString Bold(const QString &Text) { return QStringLiteral("<b>") + Text.toHtmlEscaped() + QStringLiteral("</b>"); }

} // namespace

// Builds the widgets without touching the database, as the connection arrives later through
// SetConnection. The labels show "?" until Prepare resolves them, and OK goes through the
// overridden accept, which runs the poll before the dialog may close.
TfrmHardwScript::TfrmHardwScript(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmHardwScript"));
    setWindowTitle(QStringLiteral("Опрос оборудования"));
    resize(520, 360);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    lblSource = new QLabel(QStringLiteral("?"));
    lblWireType = new QLabel(QStringLiteral("?"));
    lblScript = new QLabel(QStringLiteral("?"));
    form->addRow(QStringLiteral("Источник:"), lblSource);
    form->addRow(QStringLiteral("Тип ресурса:"), lblWireType);
    form->addRow(QStringLiteral("Сценарий:"), lblScript);
    layout->addLayout(form);
    nbArgs = new QStackedWidget;
    auto *noParams = new QLabel(QStringLiteral("(параметры не требуются)"));
    noParams->setObjectName(QStringLiteral("NoParams"));
    noParams->setAlignment(Qt::AlignCenter);
    tvArgs = new QTableWidget(0, 2);
    tvArgs->setObjectName(QStringLiteral("Default"));
    tvArgs->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение")});
    tvArgs->horizontalHeader()->setStretchLastSection(true);
    tvArgs->verticalHeader()->hide();
    // The order of the two pages matters: Prepare selects them by index, 0 for the notice that no
    // parameters are needed and 1 for the table.
    nbArgs->addWidget(noParams);
    nbArgs->addWidget(tvArgs);
    layout->addWidget(new QLabel(QStringLiteral("Параметры скрипта")));
    layout->addWidget(nbArgs, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setText(QStringLiteral("Выполнить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmHardwScript::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmHardwScript::reject);
    layout->addWidget(buttons);
}

// Resolves source, resource type and script step by step, returning at the first one that is
// lacking. The labels filled so far stay, so the user sees how far it got, and the later ones keep
// "?" or a reason.
bool TfrmHardwScript::Prepare()
{
    // Set before the queries, so that Execute does not prepare again after a caller has done so; a
    // second pass would rebuild the table and lose edited values.
    FPrepared = true;
    AllDataValid = false;
    // Run chooses its route by this id, so an id left from an earlier Prepare would start the
    // wrong script.
    FScriptId = 0;
    tvArgs->setRowCount(0);
    nbArgs->setCurrentIndex(0);
    lblSource->setText(QStringLiteral("?"));
    lblWireType->setText(QStringLiteral("?"));
    lblScript->setText(QStringLiteral("?"));
    // The ends of the lookup below go through this helper, which keeps the OK button in step with
    // the returned value.
    auto finish = [this] {
        btnOk->setEnabled(AllDataValid);
        return AllDataValid;
    };
    const THardwareScriptRoutines::TSourceInfo source = THardwareScriptRoutines::Source(FDB, _SourceID);
    const QString protocol = source.Protocol;
    // A caller may leave the type open; the first one with a script for the protocol is then taken
    // and written back to the public field, where the caller can read it.
    if (_WireType.isEmpty() && !protocol.isEmpty())
        _WireType = THardwareScriptRoutines::FirstScriptWireType(FDB, protocol);
    const QString typeName = TSourceRoutines::WireTypeName(FDB, _WireType);
    if (typeName.isEmpty())
        return finish();
    lblWireType->setText(Bold(typeName));
    if (!source.Found)
        return finish();
    lblSource->setText(Bold(source.Name));
    lblSource->setToolTip(QStringLiteral("Код: %1\r\nПротокол: %2").arg(source.Source, protocol));
    if (protocol.isEmpty()) {
        lblScript->setText(QStringLiteral("( не задан протокол для источника )"));
        return finish();
    }
    const TProtocolScriptInfo script = THardwareScriptRoutines::Script(FDB, protocol, _WireType);
    const QString run = script.RunString;
    // A script with a blank run string counts as no script. FScriptId stays 0, which sends Run to
    // the server's poll, and that needs a source.
    if (!script.Found || run.trimmed().isEmpty()) {
        lblScript->setText(QStringLiteral("( нет подходящего сценария )"));
        // The server's poll still serves the source.
        AllDataValid = _SourceID > 0;
        return finish();
    }
    FScriptId = script.Id;
    lblScript->setText(Bold(script.Name));
    lblScript->setToolTip(run);
    // The parameters are those named by the placeholders in the run string, already filled with
    // the source's own values.
    TScriptArgs args = THardwareScriptRoutines::SourceArgs(FDB, _SourceID, ScriptPlaceholders(run));
    // The caller's naming rule wins over the one stored for the source. The pairs are bound by
    // reference, so the assignment changes args itself before the table is filled from it.
    for (auto &[name, value] : args)
        if (name == QLatin1String("wire_is") && !_WireIs.isEmpty())
            value = _WireIs;
    tvArgs->setRowCount(int(args.size()));
    for (int i = 0; i < args.size(); ++i) {
        auto *name = new QTableWidgetItem(args[i].first);
        // Names are locked because Args sends them back as placeholder names; the values beside
        // them stay editable.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        tvArgs->setItem(i, 0, name);
        tvArgs->setItem(i, 1, new QTableWidgetItem(args[i].second));
    }
    tvArgs->resizeColumnToContents(0);
    nbArgs->setCurrentIndex(args.isEmpty() ? 0 : 1);
    AllDataValid = true;
    return finish();
}

// Reads the table back as name and value pairs in row order, which is the placeholder order
// Prepare wrote. A missing value cell gives an empty text; the name cell must exist, and Prepare
// creates one per row.
TScriptArgs TfrmHardwScript::Args() const
{
    TScriptArgs args;
    for (int i = 0; i < tvArgs->rowCount(); ++i)
        args.append({tvArgs->item(i, 0)->text(), tvArgs->item(i, 1) ? tvArgs->item(i, 1)->text() : QString()});
    return args;
}

void TfrmHardwScript::Run()
{
    // Cleared first, so that a run that raises does not leave the lines of an earlier one to be
    // taken for its reply.
    Strings.clear();
    // The values come from the table rather than from the source, so what the user corrected in
    // the dialog is what runs.
    if (FScriptId > 0) {
        Strings = THardwareScriptRoutines::Run(FDB, FScriptId, _SourceID, Args());
        return;
    }
    if (_SourceID == 0)
        throw EbvxException(QStringLiteral("Не указан путь к сценарию"));
    // The server's poll leaves its rows in the session's temporary table.
    THardwareScriptRoutines::ClearPollTables(FDB);
    // Strings stays empty on this route. TfrmHardwWiresList hands the empty list to PolledPorts,
    // which then reads the temporary rows; that works only on the same database session, so both
    // dialogs must share one connection.
    THardwareScriptRoutines::PollSource(FDB, _SourceID);
}

// Tries the poll without showing the dialog; the user sees it only when the first attempt fails.
// Prepare's result is not consulted here, since Run raises for itself when it has nothing to work
// with.
bool TfrmHardwScript::Execute()
{
    if (!FPrepared)
        Prepare();
    // With neither script nor source there is nothing to poll. This counts as success, and Strings
    // is left as it was.
    if (FScriptId == 0 && _SourceID == 0)
        return true;
    try {
        Run();
        return true;
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // After the error the dialog lets the user change the parameters and try again through accept,
    // as often as needed, until a run succeeds or Cancel gives up.
    return exec() == QDialog::Accepted;
}

// A failed run keeps the dialog open with the typed values in place; it closes as accepted only
// after Run has returned, so an accepted dialog means that Strings belongs to a finished poll.
void TfrmHardwScript::accept()
{
    try {
        Run();
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
        return;
    }
    QDialog::accept();
}

// ---- picking ports ----

TfrmHardwWiresList::TfrmHardwWiresList(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmHardwWiresList"));
    setWindowTitle(QStringLiteral("Список ресурсов оборудования"));
    resize(560, 320);
    auto *layout = new QVBoxLayout(this);
    tvWires = new QTableWidget(0, 4);
    tvWires->setObjectName(QStringLiteral("tvWires"));
    tvWires->setHorizontalHeaderLabels(
        {QStringLiteral("Ресурс"), QStringLiteral("Описание"), QStringLiteral("Состояние"), QStringLiteral("Примечание")});
    tvWires->horizontalHeader()->setStretchLastSection(true);
    tvWires->verticalHeader()->hide();
    // Cell texts must not change, because the name cell is what accept returns. Check boxes still
    // respond, as they do not depend on the edit triggers.
    tvWires->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvWires->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(tvWires);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmHardwWiresList::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmHardwWiresList::reject);
    layout->addWidget(buttons);
}

// An empty _WiresResultList selects picking, a filled one mere viewing. _WiresList,
// _WiresResultList and _WireSourceId must therefore be set before this call. Since accept stores
// the picks in the same list, it has to be emptied before the dialog is set up for another pick.
void TfrmHardwWiresList::Setup(TbuDBConnection *ADB)
{
    const QString wireIs = THardwareScriptRoutines::WireIs(ADB, _WireSourceId);
    // Names given beforehand: only their ports show, to look at.
    FChecking = _WiresResultList.isEmpty();
    QList<TSourcePort> ports;
    // When viewing, ports are matched by the name the rule gives them, not by the raw interface
    // name, so the given names must follow the same rule.
    for (const TSourcePort &p : THardwareScriptRoutines::PolledPorts(ADB, _WiresList))
        if (FChecking || _WiresResultList.contains(SourcePortName(p, wireIs)))
            ports << p;
    tvWires->setRowCount(int(ports.size()));
    for (int i = 0; i < ports.size(); ++i) {
        auto *name = new QTableWidgetItem(SourcePortName(ports[i], wireIs));
        // Qt draws a check box once an item has a check state, so the state is set only when
        // picking.
        if (FChecking) {
            name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
            name->setCheckState(Qt::Unchecked);
        } else {
            name->setFlags(name->flags() & ~Qt::ItemIsUserCheckable);
        }
        tvWires->setItem(i, 0, name);
        tvWires->setItem(i, 1, new QTableWidgetItem(ports[i].IfDesc));
        tvWires->setItem(i, 2, new QTableWidgetItem(ports[i].OperStatus()));
        tvWires->setItem(i, 3, new QTableWidgetItem(ports[i].Remark));
    }
    tvWires->resizeColumnsToContents();
}

// Changes each row that bears the name, as two ports may share one. It does nothing when viewing,
// where setting a state would make a box appear.
void TfrmHardwWiresList::SetChecked(const QString &AName, bool AChecked)
{
    for (int i = 0; i < tvWires->rowCount(); ++i)
        if (tvWires->item(i, 0)->text() == AName && FChecking)
            tvWires->item(i, 0)->setCheckState(AChecked ? Qt::Checked : Qt::Unchecked);
}

// Names given beforehand are returned untouched. Otherwise the checked names are gathered in row
// order: with rows a, b, c and boxes on a and c the result is a, c. OK with nothing checked gives
// an empty list.
void TfrmHardwWiresList::accept()
{
    if (_WiresResultList.isEmpty())
        for (int i = 0; i < tvWires->rowCount(); ++i)
            if (tvWires->item(i, 0)->checkState() == Qt::Checked)
                _WiresResultList << tvWires->item(i, 0)->text();
    QDialog::accept();
}

// ---- ports of a source ----

TfrmSourceWires::TfrmSourceWires(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSourceWires"));
    resize(560, 320);
    auto *layout = new QVBoxLayout(this);
    tvWires = new QTableWidget(0, 4);
    tvWires->setObjectName(QStringLiteral("tvWires"));
    tvWires->setHorizontalHeaderLabels(
        {QStringLiteral("Ресурс"), QStringLiteral("Описание"), QStringLiteral("Состояние"), QStringLiteral("Примечание")});
    tvWires->horizontalHeader()->setStretchLastSection(true);
    tvWires->verticalHeader()->hide();
    tvWires->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(tvWires);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmSourceWires::reject);
    layout->addWidget(buttons);
    // The signal also fires for changes made by code, which FLoading filters out, and for the text
    // columns, which carry no check box.
    connect(tvWires, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *Item) {
        if (FLoading || Item->column() != 0)
            return;
        // The box has already flipped when this runs; SetPortChecked finally resets it to what the
        // database holds.
        SetPortChecked(Item->row(), Item->checkState() == Qt::Checked);
    });
    // A double click on an ignored port opens its entry.
    connect(tvWires, &QTableWidget::cellDoubleClicked, this, [this](int ARow, int) {
        if (tvWires->item(ARow, 0)->checkState() == Qt::Checked)
            SetPortChecked(ARow, true);
    });
}

// Takes the ports from the given reply lines alone; unlike the picker, an empty list gives an
// empty grid. The connection, source and type are kept because LoadMarks and SetPortChecked query
// with them later.
void TfrmSourceWires::Setup(TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType, const QStringList &AWires)
{
    FDB = ADB;
    FSourceID = ASourceId;
    FWireType = AWireType;
    FWireIs = THardwareScriptRoutines::WireIs(ADB, ASourceId);
    setWindowTitle(QStringLiteral("Ресурсы источника ") + TSourceRoutines::SourceName(ADB, ASourceId));
    FPorts.clear();
    for (const QString &line : AWires)
        FPorts << ParseSourcePortLine(line);
    // Without this guard, filling the grid would reach SetPortChecked and ask a question about
    // rows the user never touched.
    FLoading = true;
    tvWires->setRowCount(int(FPorts.size()));
    for (int i = 0; i < FPorts.size(); ++i) {
        auto *name = new QTableWidgetItem(SourcePortName(FPorts[i], FWireIs));
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        name->setCheckState(Qt::Unchecked);
        tvWires->setItem(i, 0, name);
        tvWires->setItem(i, 1, new QTableWidgetItem(FPorts[i].IfDesc));
        tvWires->setItem(i, 2, new QTableWidgetItem(FPorts[i].OperStatus()));
        tvWires->setItem(i, 3, new QTableWidgetItem(FPorts[i].Remark));
    }
    FLoading = false;
    tvWires->resizeColumnsToContents();
    // Comes last because it compares the names in the finished rows with the stored entries.
    LoadMarks();
}

// The stored entries decide the boxes, whatever they showed before. Names are compared exactly,
// including case, and the loop looks at neither the activity nor the period of an entry.
void TfrmSourceWires::LoadMarks()
{
    QStringList ignored;
    for (const TIgnoredWire &e : TIgnoredWireRoutines::Load(FDB, FSourceID, FWireType))
        ignored << e.Name;
    FLoading = true;
    for (int i = 0; i < tvWires->rowCount(); ++i)
        tvWires->item(i, 0)->setCheckState(ignored.contains(tvWires->item(i, 0)->text()) ? Qt::Checked : Qt::Unchecked);
    FLoading = false;
}

// Checking opens the entry dialog and unchecking deletes after a question; neither trusts the box
// itself, which is reread at the end.
void TfrmSourceWires::SetPortChecked(int ARow, bool AChecked)
{
    const QString name = tvWires->item(ARow, 0)->text();
    try {
        if (AChecked) {
            // The port's entry, or a new one active from today that ignores any use.
            TIgnoredWire e;
            // Fields not set here keep the defaults of the structure: Id 0 for a new entry, no end
            // date, active, mode "F".
            e.SourceId = FSourceID;
            e.WireType = FWireType;
            e.Name = name;
            e.BeginDt = QDate::currentDate();
            // An entry with exactly this name replaces the prepared one, Id included, so the
            // dialog edits it instead of adding a second. The first match wins.
            for (const TIgnoredWire &known : TIgnoredWireRoutines::Load(FDB, FSourceID, FWireType))
                if (known.Name == name) {
                    e = known;
                    break;
                }
            TfrmSourceWireIgnore f(this);
            f.Setup(FDB, e);
            // The dialog's result is not needed: after a cancel no entry exists for a new port,
            // and LoadMarks clears its box again.
            f.exec();
        } else if (MsgConfirm(this, QStringLiteral("Вы уверены, что хотите убрать игнорирование ресурса?"), MB_YESNOCANCEL)
                   == IDYES) {
            TIgnoredWireRoutines::Delete(FDB, FSourceID, FWireType, name);
        }
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
    // Runs after success, refusal and error alike, so a box whose change was not stored returns to
    // its former state.
    LoadMarks();
}

QStringList PickPolledPorts(QWidget *AOwner, TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType)
{
    TfrmHardwScript poll(AOwner);
    poll.SetConnection(ADB);
    poll._SourceID = ASourceId;
    poll._WireType = AWireType;
    // Overrides the wire_is parameter of the script for this poll; the picker below still names
    // the ports by the source's stored rule.
    poll._WireIs = QStringLiteral("sep");
    if (!poll.Execute())
        return {};
    TfrmHardwWiresList pick(AOwner);
    // The reply lines pass from poll to pick here. They are empty after a server poll, and the
    // picker then reads the session's temporary rows through the same connection.
    pick._WiresList = poll.Strings;
    pick._WireSourceId = poll._SourceID;
    pick.Setup(ADB);
    if (pick.exec() != QDialog::Accepted)
        return {};
    return pick._WiresResultList;
}
