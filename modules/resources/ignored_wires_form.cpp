// The ignored resources window and its entry dialog.
#include "resources/ignored_wires_form.h"

#include "resources/data/source_routines.h"
#include "resources/hardware_scripts_form.h"
#include "resources/wire_picker.h"
#include "resources/wire_search.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The program's own Exception gives its message as a QString; for others the bytes of what() are
// decoded from the local 8-bit encoding.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The source and type of the last creation, preset for the next one.
qint64 LastSourceId = 0;
// Both presets live as long as the program runs and are shared by all entry dialogs. Save sets
// them when creating, and Setup reads them for a new entry that brings no source or type.
QString LastWireType;

// An open end leaves the right side blank: a period from 1 February 2024 without end reads
// "01.02.2024 - ".
QString Period(const TIgnoredWire &E)
{
    return E.BeginDt.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ")
           + (E.EndDt.isValid() ? E.EndDt.toString(QStringLiteral("dd.MM.yyyy")) : QString());
}

} // namespace

// Builds one form for two uses: a memo of many names for creating and a line for a single name
// when editing. Setup hides the one that does not apply, so it must be called before the dialog is
// shown.
TfrmIgnoredWire::TfrmIgnoredWire(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmIgnoredWire"));
    resize(440, 420);
    auto *layout = new QVBoxLayout(this);
    // Kept as a member because Setup switches whole rows of it, label included.
    form = new QFormLayout;
    cmbSource = new QComboBox;
    cmbSource->setObjectName(QStringLiteral("cmbSource"));
    form->addRow(QStringLiteral("Источник:"), cmbSource);
    cmbWireType = new QComboBox;
    cmbWireType->setObjectName(QStringLiteral("cmbWireType"));
    form->addRow(QStringLiteral("Тип ресурса:"), cmbWireType);
    memNames = new QPlainTextEdit;
    memNames->setObjectName(QStringLiteral("memNames"));
    auto *names = new QWidget;
    auto *namesColumn = new QVBoxLayout(names);
    namesColumn->setContentsMargins(0, 0, 0, 0);
    auto *namesBar = new QHBoxLayout;
    btnByTemplate = new QPushButton(QStringLiteral("По шаблону"));
    btnByTemplate->setObjectName(QStringLiteral("acByTemplate"));
    btnByTemplate->setToolTip(QStringLiteral("Создать названия по шаблону"));
    btnHardware = new QPushButton(QStringLiteral("Оборудование"));
    btnHardware->setObjectName(QStringLiteral("acHardware"));
    btnHardware->setToolTip(QStringLiteral("Опросить оборудование"));
    btnClear = new QPushButton(QStringLiteral("Очистить"));
    btnClear->setObjectName(QStringLiteral("acClear"));
    btnClear->setToolTip(QStringLiteral("Очистить список"));
    for (QPushButton *b : {btnByTemplate, btnHardware, btnClear})
        namesBar->addWidget(b);
    namesBar->addStretch();
    namesColumn->addLayout(namesBar);
    namesColumn->addWidget(memNames, 1);
    form->addRow(QStringLiteral("Названия ресурсов"), names);
    connect(btnByTemplate, &QPushButton::clicked, this, [this] {
        TfrmTemplateInput dlg(this);
        if (dlg.exec() == QDialog::Accepted)
            AppendNames(dlg.Strings);
    });
    connect(btnHardware, &QPushButton::clicked, this, [this] { acHardwareExecute(); });
    connect(btnClear, &QPushButton::clicked, memNames, &QPlainTextEdit::clear);
    connect(memNames, &QPlainTextEdit::textChanged, this, [this] { UpdateNameActions(); });
    edName = new QLineEdit;
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(32);
    form->addRow(QStringLiteral("Название:"), edName);
    cmbIgnoreMode = new QComboBox;
    cmbIgnoreMode->setObjectName(QStringLiteral("cmbIgnoreMode"));
    // The mode's letter is stored as item data behind the readable name. Setup finds the item by
    // it and Save reads it back, so the displayed names may change freely.
    for (const char *mode : {"F", "U"})
        cmbIgnoreMode->addItem(IgnoreModeName(QString::fromLatin1(mode)), QString::fromLatin1(mode));
    form->addRow(QStringLiteral("Режим игнорирования:"), cmbIgnoreMode);
    edBeginDt = new QDateEdit;
    edBeginDt->setCalendarPopup(true);
    edBeginDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    form->addRow(QStringLiteral("Начало действия"), edBeginDt);
    auto *end = new QHBoxLayout;
    edEndDt = new QDateEdit;
    edEndDt->setCalendarPopup(true);
    edEndDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    chkNoEnd = new QCheckBox(QStringLiteral("без окончания"));
    end->addWidget(edEndDt);
    end->addWidget(chkNoEnd);
    // Ticking the box disables the end date but leaves its value, so unticking brings the same
    // date back. Save ignores the date while the box is ticked.
    connect(chkNoEnd, &QCheckBox::toggled, edEndDt, &QWidget::setDisabled);
    form->addRow(QStringLiteral("Окончание действия"), end);
    chkIsActive = new QCheckBox(QStringLiteral("Ресурс активен"));
    form->addRow(QString(), chkIsActive);
    edRemark = new QLineEdit;
    edRemark->setMaxLength(512);
    form->addRow(QStringLiteral("Комментарий:"), edRemark);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmIgnoredWire::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmIgnoredWire::reject);
    layout->addWidget(buttons);
    // Connected after the widgets exist, since both handlers use several of them. Until Setup has
    // supplied a connection, SourceChanged returns at once.
    connect(cmbSource, &QComboBox::currentIndexChanged, this, [this] { SourceChanged(); });
    connect(cmbWireType, &QComboBox::currentIndexChanged, this, [this] { UpdateNameActions(); });
    UpdateNameActions();
}

// Polling needs both a source and a type, clearing needs some text. It is called whenever the type
// or the memo changes; a new source arrives here through the type list, which SourceChanged
// refills.
void TfrmIgnoredWire::UpdateNameActions()
{
    btnHardware->setEnabled(cmbSource->currentIndex() >= 0 && cmbWireType->currentIndex() >= 0);
    btnClear->setEnabled(!memNames->toPlainText().isEmpty());
}

// Adds names below what the user already typed, one per line. A line break is inserted only when
// the text lacks one: "A" with B and C gives three lines, and "A" followed by a break gives the
// same three without a blank one between. Repeated names are left in the memo and dropped by
// CollectIgnoredNames on saving.
void TfrmIgnoredWire::AppendNames(const QStringList &ANames)
{
    if (ANames.isEmpty())
        return;
    QString text = memNames->toPlainText();
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    memNames->setPlainText(text + ANames.join(u'\n'));
}

// Tests the button's state itself, so a call that does not come from a click obeys the same
// condition. A failed poll or cancelled pick returns no names, and AppendNames then leaves the
// memo alone.
void TfrmIgnoredWire::acHardwareExecute()
{
    if (!btnHardware->isEnabled())
        return;
    AppendNames(PickPolledPorts(this, FDB, cmbSource->currentData().toLongLong(), cmbWireType->currentData().toString()));
}

// Fills the dialog from an entry; an Id of 0 or less means creating. The order matters: sources
// first, then the types that depend on the chosen source, then the chosen type.
void TfrmIgnoredWire::Setup(TbuDBConnection *ADB, const TIgnoredWire &AEntry, const QString &AServiceClass)
{
    FDB = ADB;
    FRecord = AEntry;
    FServiceClass = AServiceClass;
    const bool creating = AEntry.Id <= 0;
    QString caption = QStringLiteral("Игнорируемые ресурсы");
    const QString className = TIgnoredWireRoutines::ServiceClassName(ADB, AServiceClass);
    if (!className.isEmpty())
        caption += QStringLiteral(" [") + className + u']';
    setWindowTitle(caption);
    {
        // Clearing and filling the list would fire SourceChanged for intermediate selections; with
        // the signals blocked it runs once, by the explicit call below.
        const QSignalBlocker block(cmbSource);
        cmbSource->clear();
        // With a class only its sources are offered.
        for (const auto &[id, name] : TIgnoredWireRoutines::Sources(ADB, AServiceClass))
            cmbSource->addItem(name, id);
        // The entry's own source comes first, then the last one used if creating, else 0. An id
        // that is not in the list makes findData return -1, which leaves nothing selected, and
        // Save then asks for a source.
        const qint64 source = AEntry.SourceId > 0 ? AEntry.SourceId : creating ? LastSourceId : 0;
        cmbSource->setCurrentIndex(cmbSource->findData(source));
    }
    // Must come before the type is selected, because it rebuilds the list of types for the source
    // just set.
    SourceChanged();
    const QString type = !AEntry.WireType.isEmpty() ? AEntry.WireType : creating ? LastWireType : QString();
    // A type the source does not offer gives -1, so the user has to choose one before Save accepts
    // the form.
    cmbWireType->setCurrentIndex(cmbWireType->findData(type));
    // Creating takes a list of names, editing the one name.
    form->setRowVisible(memNames, creating);
    form->setRowVisible(edName, !creating);
    edName->setText(AEntry.Name);
    cmbIgnoreMode->setCurrentIndex(cmbIgnoreMode->findData(AEntry.IgnoreMode));
    edBeginDt->setDate(AEntry.BeginDt.isValid() ? AEntry.BeginDt : QDate::currentDate());
    // A missing end date is shown by the tick, which also disables the end editor through the
    // connection made in the constructor.
    chkNoEnd->setChecked(!AEntry.EndDt.isValid());
    // A date editor cannot show a null date, so an open end puts the start date there as a
    // starting point if the user unticks the box.
    edEndDt->setDate(AEntry.EndDt.isValid() ? AEntry.EndDt : edBeginDt->date());
    chkIsActive->setChecked(AEntry.IsActive);
    edRemark->setText(AEntry.Remark);
    (creating ? static_cast<QWidget *>(cmbSource) : edName)->setFocus();
}

// Rebuilds the list of resource types for the current source. Setup calls it directly, later
// changes of the source come through the signal.
void TfrmIgnoredWire::SourceChanged()
{
    if (!FDB)
        return;
    // Remembered by code before the list is cleared, so that moving to a source that offers the
    // same type keeps the choice.
    const QString current = cmbWireType->currentData().toString();
    cmbWireType->clear();
    // The class's resource types, narrowed to the protocol's when it lists any, in the class's
    // order.
    const auto [classTypes, protocolTypes] = TIgnoredWireRoutines::SourceWireTypes(FDB, cmbSource->currentData());
    // Types are one-letter codes in a string. With class types "ABC" and protocol types "CA" the
    // list offers A and C, in the class's order; with no protocol types it offers A, B and C.
    for (const QChar t : classTypes) {
        if (!protocolTypes.isEmpty() && !protocolTypes.contains(t))
            continue;
        const QString name = TSourceRoutines::WireTypeName(FDB, QString(t));
        // A code without a name in the database is left out, as the user could not tell what it
        // is.
        if (!name.isEmpty())
            cmbWireType->addItem(name, QString(t));
    }
    // If the former type is gone, findData gives -1 and the choice is left open instead of moving
    // silently to another type.
    cmbWireType->setCurrentIndex(cmbWireType->findData(current));
    cmbWireType->setEnabled(cmbWireType->count() > 0);
}

// Checks the form, builds the entries, looks for client resources in conflict and only then
// writes. Each false return leaves the dialog open with its input intact; true means the entries
// are stored and NewRecords holds them.
bool TfrmIgnoredWire::Save()
{
    const bool creating = FRecord.Id <= 0;
    // Starts from the entry given to Setup, so its Id survives and an edit updates that entry
    // rather than adding one.
    TIgnoredWire e = FRecord;
    if (cmbSource->currentIndex() < 0) {
        MsgError(this, QStringLiteral("Укажите \"Источник\""));
        cmbSource->setFocus();
        return false;
    }
    if (cmbWireType->currentIndex() < 0) {
        MsgError(this, QStringLiteral("Укажите \"Тип ресурса\""));
        cmbWireType->setFocus();
        return false;
    }
    e.SourceId = cmbSource->currentData().toLongLong();
    e.WireType = cmbWireType->currentData().toString();
    e.IgnoreMode = cmbIgnoreMode->currentData().toString();
    e.BeginDt = edBeginDt->date();
    // A null date stands for an open end; the disabled editor still holds a date, which must not
    // be stored.
    e.EndDt = chkNoEnd->isChecked() ? QDate() : edEndDt->date();
    e.IsActive = chkIsActive->isChecked();
    e.Remark = edRemark->text();
    QList<TIgnoredWire> entries;
    if (creating) {
        // The cleaned list decides, not the raw text: a memo of blank lines yields no names and is
        // refused.
        const QStringList names = CollectIgnoredNames(memNames->toPlainText());
        if (names.isEmpty()) {
            MsgError(this, QStringLiteral("Укажите названия ресурсов"));
            return false;
        }
        // Stored once the input is complete, before the database is asked, so the presets remain
        // even when the save is refused.
        LastSourceId = e.SourceId;
        LastWireType = e.WireType;
        // The entries share source, type, period and mode and differ by name, which is why the
        // clash window below can take its filter from e.
        entries = IgnoredWiresFromNames(e, names);
    } else {
        e.Name = edName->text().trimmed();
        entries = {e};
    }
    try {
        // Has to run before Save: once the entries were written, the user could no longer be
        // warned in time.
        FDupWiresID = TIgnoredWireRoutines::WiresInUse(FDB, entries);
        if (!FDupWiresID.isEmpty()) {
            // The answer decides only whether the resources are listed. The save is refused either
            // way, and the user must change the names or the period, or deal with the resources,
            // and press OK again.
            if (MsgWarning(this,
                           QStringLiteral("Найдены ресурсы клиентов, пересекающиеся по периоду действия с "
                                          "игнорированными ресурсами.\r\n\r\nПоказать список ресурсов?"),
                           MB_YESNO)
                == IDYES) {
                // A handler set by the caller replaces the built-in window; it receives the dialog
                // as parent and the ids found.
                if (OnShowClashes)
                    OnShowClashes(this, FDupWiresID);
                else {
                    TfrmViewClientWires view(this);
                    view.Setup(FDB);
                    // The window is given the period, source and type of the entries besides the
                    // ids, so its filter matches the check that found them.
                    view.SetBeginDt(e.BeginDt.startOfDay());
                    // An open end is passed as a null date and time, not as the date left in the
                    // disabled editor.
                    view.SetEndDt(e.EndDt.isValid() ? e.EndDt.startOfDay() : QDateTime());
                    view.SetSourceID(e.SourceId);
                    view.SetWireType(e.WireType);
                    view.SetWireIDList(FDupWiresID);
                    view.Wires()->SetCWOptions(cwoCanEdit);
                    view.exec();
                }
            }
            return false;
        }
        // Writes all entries or none. A period overlapping another entry of the same name is
        // refused by the database and ends in the handler below, with the dialog still open.
        NewRecords = TIgnoredWireRoutines::Save(FDB, entries);
    } catch (const std::exception &x) {
        MsgError(this, ErrorText(x));
        return false;
    }
    return true;
}

// The dialog closes only after a successful save, so callers can take Accepted as the sign to
// reload.
void TfrmIgnoredWire::accept()
{
    if (Save())
        QDialog::accept();
}

// ---- the window ----

TframeIgnoredWires::TframeIgnoredWires(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameIgnoredWires"));
    setWindowTitle(QStringLiteral("Игнорируемые ресурсы"));
    resize(900, 400);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar;
    bar->addWidget(new QLabel(QStringLiteral("Класс услуг: ")));
    cmbServiceClass = new QComboBox;
    cmbServiceClass->setObjectName(QStringLiteral("cmbServiceClass"));
    cmbServiceClass->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(cmbServiceClass);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" Период ")));
    // Starts with the past year up to today. Changing a date does not reload the list by itself;
    // that takes the refresh button, a new class or an added entry.
    edFrom = new QDateEdit(QDate::currentDate().addYears(-1));
    edTo = new QDateEdit(QDate::currentDate());
    for (QDateEdit *d : {edFrom, edTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        bar->addWidget(d);
    }
    bar->addSeparator();
    bar->addAction(QStringLiteral("Обновить"), this, [this] { Refresh(); });
    bar->addAction(QStringLiteral("Добавить"), this, [this] {
        TfrmIgnoredWire dlg(this);
        // An empty entry has Id 0 and thus opens the dialog in creating mode, limited to the
        // sources of the class chosen in the toolbar.
        dlg.Setup(FDB, TIgnoredWire(), cmbServiceClass->currentData().toString());
        if (dlg.exec() == QDialog::Accepted)
            Refresh();
    });
    layout->addWidget(bar);
    tvWires = new QTreeWidget;
    tvWires->setObjectName(QStringLiteral("tvWires"));
    tvWires->setRootIsDecorated(false);
    tvWires->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvWires->setHeaderLabels({QStringLiteral("Источник"), QStringLiteral("Тип ресурса"), QStringLiteral("Название"),
                              QStringLiteral("Период"), QStringLiteral("Активен"), QStringLiteral("Режим игнорирования"),
                              QStringLiteral("Комментарий")});
    layout->addWidget(tvWires);
    // A change of class reloads the list at once. Setup blocks this signal while it fills the box.
    connect(cmbServiceClass, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
}

// Offers the service classes that allow ignored resources and selects the first. It loads no rows,
// so the caller has to follow with Refresh, as ShowIgnoredWires does.
void TframeIgnoredWires::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    // Without the block, the first class added would become current and start a Refresh while the
    // list is still being filled.
    const QSignalBlocker block(cmbServiceClass);
    cmbServiceClass->clear();
    for (const auto &[code, name] : TIgnoredWireRoutines::ServiceClasses(ADB))
        if (ServiceClassAllowsIgnoredWires(code))
            cmbServiceClass->addItem(name, code);
    // With no suitable class the index is -1, and Refresh then beeps instead of querying.
    cmbServiceClass->setCurrentIndex(cmbServiceClass->count() > 0 ? 0 : -1);
}

// Reads the rows of the chosen class and period anew and rebuilds the tree; selection and scroll
// position are not kept.
void TframeIgnoredWires::Refresh()
{
    if (cmbServiceClass->currentIndex() < 0) {
        QApplication::beep();
        return;
    }
    // FRows and the tree are emptied and filled together, one entry per item in the same order, so
    // an item's index also finds its entry in FRows. Sorting the tree alone would break that
    // match.
    FRows.clear();
    tvWires->clear();
    const QDate today = QDate::currentDate();
    for (const TIgnoredWireRow &row :
         TIgnoredWireRoutines::Rows(FDB, cmbServiceClass->currentData().toString(), edFrom->date(), edTo->date())) {
        const TIgnoredWire &e = row.Entry;
        FRows << e;
        auto *item = new QTreeWidgetItem(tvWires, {row.SourceName, row.WireTypeName, e.Name, Period(e),
                                                   e.IsActive ? QStringLiteral("Да") : QStringLiteral("Нет"),
                                                   IgnoreModeName(e.IgnoreMode), e.Remark});
        // Entries not in force today are drawn grey.
        const bool inForce = e.IsActive && e.BeginDt <= today && (!e.EndDt.isValid() || e.EndDt >= today);
        // Both ends of the period count as in force: an active entry from 1 to 31 March is drawn
        // normally on 31 March and grey on 1 April. An inactive one is grey on any day.
        if (!inForce)
            for (int c = 0; c < tvWires->columnCount(); ++c)
                item->setForeground(c, QColor(Qt::gray));
    }
    // Done after filling, because the widths are taken from the contents.
    for (int c = 0; c < tvWires->columnCount(); ++c)
        tvWires->resizeColumnToContents(c);
}

// Keeps one window for the whole program. A further call brings the existing one to the front
// without reloading it, and its ADB argument then has no effect; Setup and Refresh run only for a
// new window.
TframeIgnoredWires *ShowIgnoredWires(QWidget *AParent, TbuDBConnection *ADB)
{
    // QPointer turns null when the window is destroyed, so the test below never meets a dangling
    // pointer.
    static QPointer<TframeIgnoredWires> window;
    if (!window) {
        window = new TframeIgnoredWires(AParent);
        // Gives the widget its own top-level window although it has a parent, which still owns it.
        window->setWindowFlag(Qt::Window);
        // Closing destroys the window instead of hiding it; the next call finds the pointer null
        // and builds a fresh one with the connection given then.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->Setup(ADB);
        window->Refresh();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
