/*
 * Lets the user pick service groups in a tree of clients and contracts and turns them into call
 * listings that are shown, saved, printed or queued for mailing, or into reports built from
 * templates. The service class combo comes first: it sets FServiceClass, by which the groups,
 * print types, call types and templates are read. Show works on the current row, while the other
 * actions work on the ticked rows. Ticked call types live in FSavedCallTypes, which outlasts the
 * visible list and is stored with the frame's state. Long runs happen inside a progress window,
 * and their errors are carried out as text and raised again for the button handler to show.
 * Dialogs and viewers open through static function hooks that can be assigned.
 */
#include "billing/prints_frame.h"

#include "billing/data/listing_group_routines.h"

#include "reports/data/report_store.h"
#include "reports/multi_reports.h"
#include "ui/progress_form.h"

#include "shell/text_viewer.h"

#include "bills/email_params.h"

#include "base/global_config.h"
#include "base/io_buffer.h"
#include "base/message_sink.h"
#include "ground/codepage.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/input_string.h"
#include "ui/job_start.h"
#include "ui/listing_pages.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Holds the row's index in FGroups and is set on group rows only, so a valid value also tells a
// group from a client or contract row. The index is good until the next Reload, which rebuilds
// both the tree and the list.
constexpr int GroupRole = Qt::UserRole + 1;

// The fixed-width font keeps columns laid out with spaces in line. exec blocks, so the caller goes
// on after the window is closed.
void ShowText(QWidget *AParent, const QString &AText)
{
    QDialog d(AParent);
    d.setWindowTitle(QStringLiteral("Звонки"));
    auto *l = new QVBoxLayout(&d);
    auto *view = new QPlainTextEdit(&d);
    view->setReadOnly(true);
    view->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    view->setPlainText(AText);
    l->addWidget(view);
    d.resize(900, 600);
    d.exec();
}

} // namespace

std::function<void(const QString &)> TframePrints::OpenFileHook = [](const QString &AFile) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(AFile));
};
std::function<void(QWidget *, const QString &)> TframePrints::ShowTextHook = ShowText;
// The arguments are both input and output. They are written back only after OK, so on cancel the
// caller's values stay as they were.
std::function<bool(QWidget *, QString &, QString &, QDateTime &)> TframePrints::EmailParamsHook =
    [](QWidget *AParent, QString &APeriod, QString &AEmail, QDateTime &AStart) {
        TfrmEmailParams d(AParent);
        d._Period = APeriod;
        d._Email = AEmail;
        d._StartTime = AStart;
        if (d.exec() != QDialog::Accepted)
            return false;
        APeriod = d._Period;
        AEmail = d._Email;
        AStart = d._StartTime;
        return true;
    };

namespace {

// The hidden viewer prints on its own printer: give it the one the user set up.
void CopyPrinterSetup(const QPrinter &AFrom, QPrinter &ATo)
{
    ATo.setOutputFormat(AFrom.outputFormat());
    // A native printer is identified by its name, while file output is identified by the file
    // name. Only the one that fits the format is copied.
    if (AFrom.outputFormat() == QPrinter::NativeFormat)
        ATo.setPrinterName(AFrom.printerName());
    else
        ATo.setOutputFileName(AFrom.outputFileName());
    ATo.setPageLayout(AFrom.pageLayout());
    ATo.setCopyCount(AFrom.copyCount());
    ATo.setCollateCopies(AFrom.collateCopies());
    ATo.setDuplex(AFrom.duplex());
    ATo.setColorMode(AFrom.colorMode());
    ATo.setPageOrder(AFrom.pageOrder());
}

} // namespace

// The selection option is switched off because what gets printed is decided by the ticks in the
// tree, not by a text selection.
std::function<bool(QWidget *, QPrinter &)> TframePrints::PrintDialogHook = [](QWidget *AParent, QPrinter &APrinter) {
    QPrintDialog dialog(&APrinter, AParent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    return dialog.exec() == QDialog::Accepted;
};

// The base class's destructor would save the state of a frame that is no longer this one.
TframePrints::~TframePrints() { Close(); }

// Builds the widgets and wires them up; the class, type and group lists stay empty until Reload or
// SetServiceClass fills them. FPrinter belongs to the frame, so the setup chosen in one print
// dialog is still there for the next print.
TframePrints::TframePrints(QObject *AOwner) : TswDataFrame(AOwner), FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("framePrints"));
    auto *row = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    pnlSearch = new QWidget(this);
    auto *sl = new QHBoxLayout(pnlSearch);
    sl->setContentsMargins(0, 0, 0, 0);
    edSearch = new QLineEdit(pnlSearch);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("Код или название клиента"));
    auto *btnSearch = new QPushButton(QStringLiteral("Найти"), pnlSearch);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    sl->addWidget(edSearch, 1);
    sl->addWidget(btnSearch);
    // Searching makes sense only when the frame is not tied to one client, so SetAnyClient is what
    // shows this panel.
    pnlSearch->hide();
    left->addWidget(pnlSearch);
    auto *classRow = new QHBoxLayout;
    classRow->addWidget(new QLabel(QStringLiteral("Класс услуг:"), this));
    cbServiceClass = new QComboBox(this);
    cbServiceClass->setObjectName(QStringLiteral("cbServiceClass"));
    cbServiceClass->setToolTip(QStringLiteral("Класс услуг"));
    classRow->addWidget(cbServiceClass, 1);
    left->addLayout(classRow);
    tvGroups = new QTreeWidget(this);
    tvGroups->setHeaderLabels({QStringLiteral("Договоры и группы услуг")});
    left->addWidget(tvGroups, 1);
    row->addLayout(left, 1);
    auto *pages = pcPrintKind = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pcPrintKind"));
    row->addWidget(pages);
    auto *box = new QGroupBox(pages);
    pages->addTab(box, QStringLiteral("Текстовые"));
    auto *form = new QFormLayout(box);
    cbPrintType = new QComboBox(box);
    cbPrintType->setToolTip(QStringLiteral("Тип распечатки"));
    form->addRow(QStringLiteral("Тип распечатки:"), cbPrintType);
    edFrom = new QDateEdit(box);
    edTo = new QDateEdit(box);
    for (QDateEdit *e : {edFrom, edTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    const QDate today = QDate::currentDate();
    // The default period is the whole current month: on 10 February 2024 it runs from 01.02.2024
    // to 29.02.2024.
    edFrom->setDate(QDate(today.year(), today.month(), 1));
    edTo->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    form->addRow(QStringLiteral("Период с:"), edFrom);
    form->addRow(QStringLiteral("по:"), edTo);
    cbFileFormat = new QComboBox(box);
    // The order matters: Request reads index 1 as CSV and index 2 as PDF, and the menu and
    // tbxPrintClick also test for index 2. Put new formats at the end, or change those places
    // together.
    cbFileFormat->addItems({QStringLiteral("Текстовый формат"), QStringLiteral("Формат CSV"), QStringLiteral("Формат PDF")});
    cbFileFormat->setToolTip(QStringLiteral("Формат вывода"));
    form->addRow(QStringLiteral("Формат:"), cbFileFormat);
    vstCallTypes = new QTreeWidget(box);
    vstCallTypes->setObjectName(QStringLiteral("vstCallTypes"));
    vstCallTypes->setHeaderHidden(true);
    vstCallTypes->setRootIsDecorated(false);
    vstCallTypes->setMaximumHeight(140);
    form->addRow(QStringLiteral("Типы звонков:"), vstCallTypes);
    chbShowEmpty = new QCheckBox(QStringLiteral("Выводить пустые"), box);
    form->addRow(chbShowEmpty);
    // The statement of a shown listing in the debug window, for those who debug listings.
    cbSQLOutput = new QCheckBox(QStringLiteral("Debug SQL Output"), box);
    cbSQLOutput->setObjectName(QStringLiteral("cbSQLOutput"));
    cbSQLOutput->setVisible(ListingDebugLevel() > 1);
    form->addRow(cbSQLOutput);
    auto *current = new QLabel(QStringLiteral("По текущей услуге"), box);
    auto *ticked = new QLabel(QStringLiteral("По выбранным услугам"), box);
    QFont bold = current->font();
    bold.setBold(true);
    current->setFont(bold);
    ticked->setFont(bold);
    btnShow = new QPushButton(QStringLiteral("Показать"), box);
    btnAction = new QPushButton(QStringLiteral("Действие >>"), box);
    form->addRow(current, btnShow);
    form->addRow(ticked, btnAction);

    auto *menu = mnuAction = new QMenu(btnAction);
    QAction *toFiles = menu->addAction(QStringLiteral("Сохранить в файлы"));
    toFiles->setObjectName(QStringLiteral("tbxSaveToFiles"));
    QAction *toFile = menu->addAction(QStringLiteral("Сохранить в один файл..."));
    toFile->setObjectName(QStringLiteral("tbxSaveToFile"));
    QAction *toPrint = menu->addAction(QStringLiteral("Печатать..."));
    toPrint->setObjectName(QStringLiteral("tbxPrint"));
    QAction *toMail = menu->addAction(QStringLiteral("Послать по E-mail..."));
    toMail->setObjectName(QStringLiteral("tbxEMail"));
    btnAction->setMenu(menu);
    // Checked each time the menu opens, since the format may have changed in between. Saving to a
    // single file is not offered for PDF.
    connect(menu, &QMenu::aboutToShow, this, [this, toFile] { toFile->setEnabled(cbFileFormat->currentIndex() != 2); });

    auto *fr = new QWidget(pages);
    fr->setObjectName(QStringLiteral("tsFastReport"));
    pages->addTab(fr, QStringLiteral("Fast Report"));
    auto *frl = new QVBoxLayout(fr);
    auto *autoLabel = new QLabel(QStringLiteral("Шаблон распечатки будет выбран автоматически, в зависимости от типа:"), fr);
    autoLabel->setWordWrap(true);
    frl->addWidget(autoLabel);
    cmbDocPrintCode = new QComboBox(fr);
    cmbDocPrintCode->setObjectName(QStringLiteral("cmbDocPrintCode"));
    cmbDocPrintCode->setToolTip(QStringLiteral("Тип распечатки"));
    frl->addWidget(cmbDocPrintCode);
    auto *autoButtons = new QHBoxLayout;
    TntButton4 = new QPushButton(QStringLiteral("Просмотр"), fr);
    TntButton4->setObjectName(QStringLiteral("TntButton4"));
    TntButton2 = new QPushButton(QStringLiteral("Печать"), fr);
    TntButton2->setObjectName(QStringLiteral("TntButton2"));
    autoButtons->addWidget(TntButton4);
    autoButtons->addWidget(TntButton2);
    autoButtons->addStretch();
    frl->addLayout(autoButtons);
    frl->addWidget(new QLabel(QStringLiteral("Просмотр по шаблону, указанному вручную"), fr));
    auto *manual = new QHBoxLayout;
    cbxReports = new QComboBox(fr);
    cbxReports->setObjectName(QStringLiteral("cbxReports"));
    cbxReports->setMinimumContentsLength(24);
    btnPrintReports = new QPushButton(QStringLiteral("Просмотр"), fr);
    btnPrintReports->setObjectName(QStringLiteral("btnPrintReports"));
    manual->addWidget(cbxReports, 1);
    manual->addWidget(btnPrintReports);
    frl->addLayout(manual);
    auto *period = new QWidget(fr);
    period->setObjectName(QStringLiteral("framePeriodProFr"));
    auto *pl = new QHBoxLayout(period);
    pl->setContentsMargins(0, 0, 0, 0);
    edFrFrom = new QDateEdit(period);
    edFrTo = new QDateEdit(period);
    for (QDateEdit *e : {edFrFrom, edFrTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    // The report page starts with the same period as the text page, but the two are not linked
    // afterwards. Request reads edFrom and edTo, RunDocListReports reads edFrFrom and edFrTo.
    edFrFrom->setDate(edFrom->date());
    edFrTo->setDate(edTo->date());
    pl->addWidget(new QLabel(QStringLiteral("Период с:"), period));
    pl->addWidget(edFrFrom);
    pl->addWidget(new QLabel(QStringLiteral("по:"), period));
    pl->addWidget(edFrTo);
    pl->addStretch();
    frl->addWidget(period);
    frl->addStretch();

    // Until a saved state says otherwise, every call type is ticked.
    FSavedCallTypes.set();
    // The lists are updated before the groups are read, because UpdateServiceClassLists sets the
    // FServiceClass that Reload queries with. Until FClassesFilled is set, changes of the combo
    // are ignored.
    connect(cbServiceClass, &QComboBox::currentIndexChanged, this, [this] {
        if (!FClassesFilled || cbServiceClass->signalsBlocked())
            return;
        UpdateServiceClassLists();
        Reload();
    });
    connect(edSearch, &QLineEdit::returnPressed, this, [this] { Reload(); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { Reload(); });

    // Wraps an action so that its exceptions stop here, as Qt does not support exceptions leaving
    // a slot. EAbort ends the action without a message; other project exceptions are shown as a
    // warning. This is why the actions below can simply raise when a choice is missing.
    auto guarded = [this](std::function<void()> AWork) {
        return [this, AWork] {
            try {
                AWork();
            } catch (const EAbort &) {
            } catch (const Exception &e) {
                MsgBox(this, e.Message(), GetCaption(), MB_OK | MB_ICONWARNING);
            }
        };
    };
    connect(btnShow, &QPushButton::clicked, this, guarded([this] { ShowListing(); }));
    connect(TntButton4, &QPushButton::clicked, this, guarded([this] { TntButton4Click(); }));
    connect(TntButton2, &QPushButton::clicked, this, guarded([this] { TntButton2Click(); }));
    connect(btnPrintReports, &QPushButton::clicked, this, guarded([this] { btnPrintReportsClick(); }));
    connect(toFiles, &QAction::triggered, this, guarded([this] {
                const TListingFilesResult r = tbxSaveToFilesClick();
                // The two lists are joined just to find a folder to show: it is taken from the
                // first file, and left blank when the run made no file at all.
                const QStringList all = r.Written + r.Empty;
                MsgBox(this,
                       QStringLiteral("Сохранено распечаток: %1, пустых: %2\n%3")
                           .arg(r.Written.size())
                           .arg(r.Empty.size())
                           .arg(all.isEmpty() ? QString() : QFileInfo(all.first()).absolutePath()),
                       GetCaption(), MB_OK | MB_ICONINFORMATION);
            }));
    connect(toFile, &QAction::triggered, this, guarded([this] {
                // Called ahead of the file dialog so that with nothing ticked the error comes
                // before the user is asked for a name. SaveToSingleFile reads the ticks again for
                // the run itself.
                const QList<TListingGroup> groups = TickedGroups();
                const QString name = QFileDialog::getSaveFileName(
                    this, QStringLiteral("Файл распечаток"), QString(),
                    QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)"));
                if (name.isEmpty())
                    return;
                SaveToSingleFile(name);
            }));
    connect(toPrint, &QAction::triggered, this, guarded([this] { tbxPrintClick(); }));
    connect(toMail, &QAction::triggered, this, guarded([this] { tbxEMailClick(); }));
}

void TframePrints::UpdateClient(qint64 AClientID)
{
    // In search mode the host's current client has no effect. For the same client a filled list is
    // kept, which saves the user's ticks from a reload; an empty list is read again.
    if (FAnyClient || (AClientID == FClientID && !FGroups.isEmpty()))
        return;
    FClientID = AClientID;
    Reload();
}

// Switches the frame from one client to a search over clients. FAnyClient is set before any
// loading because Reload and DoLoadData choose their source by it.
void TframePrints::SetAnyClient(bool AOpen)
{
    FAnyClient = true;
    FClientID = 0;
    pnlSearch->show();
    tvGroups->setHeaderLabels({QStringLiteral("Клиенты, договоры и группы услуг")});
    // The host drives it by the frame's own lifecycle: Open reads the groups and the state.
    if (!AOpen)
        return;
    if (DataLoaded())
        Reload();
    else
        Open();
}

void TframePrints::Reload()
{
    // Tree and FGroups are cleared together, since the rows hold indexes into that list. This also
    // drops the ticks, and without a connection both stay empty.
    TbuDBConnection *db = CurrentDBConnection();
    tvGroups->clear();
    FGroups.clear();
    if (!db)
        return;
    // Has to come before the queries below, as filling the classes also sets FServiceClass. If an
    // earlier attempt found no connection, the flag is still false and it is tried again here.
    if (!FClassesFilled)
        FillServiceClasses();
    if (FAnyClient)
        FGroups = ListingGroupsSearch(db, edSearch->text(), FServiceClass);
    else if (FClientID > 0)
        FGroups = ListingGroupsOfClient(db, FClientID, FServiceClass);
    else
        return;
    // The maps find the parent row already made for a client or contract, so groups need not
    // arrive sorted. The line break in the key keeps the parts apart: without it code "12" with
    // name "3A" and code "123" with name "A" would both give "123A".
    QHash<QString, QTreeWidgetItem *> clients, contracts;
    for (int i = 0; i < FGroups.size(); ++i) {
        const TListingGroup &g = FGroups[i];
        QTreeWidgetItem *client = nullptr;
        if (FAnyClient) {
            // The reference points into the map: a missing key is inserted as null, and assigning
            // the new row through it also stores it for later groups.
            QTreeWidgetItem *&c = clients[g.ClientCode + u'\n' + g.ClientName];
            if (!c) {
                c = new QTreeWidgetItem(tvGroups, {g.ClientCode.isEmpty() ? g.ClientName : g.ClientCode + QStringLiteral(" — ") + g.ClientName});
                // Enabled only, so a client row can be neither selected nor ticked. The same goes
                // for contract rows below.
                c->setFlags(Qt::ItemIsEnabled);
            }
            client = c;
        }
        // The client is part of the key, so equal contract numbers of two clients get separate
        // rows. With one client there is no client level and the contracts sit at the top of the
        // tree.
        QTreeWidgetItem *&parent = contracts[g.ClientCode + u'\n' + g.ClientName + u'\n' + g.ContractIdent];
        if (!parent) {
            const QStringList text{QStringLiteral("Договор ") + g.ContractIdent};
            parent = client ? new QTreeWidgetItem(client, text) : new QTreeWidgetItem(tvGroups, text);
            parent->setFlags(Qt::ItemIsEnabled);
        }
        auto *item = new QTreeWidgetItem(parent, {g.Name.isEmpty() ? QString::number(g.Id) : g.Name});
        item->setData(0, GroupRole, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    tvGroups->expandAll();
}

// Collects the options of the text page without checking them; a caller that needs a valid period
// tests it itself or passes the request on for checking. SQL logging is not set here, as only
// ShowListing turns it on.
TListingRequest TframePrints::Request() const
{
    TListingRequest r;
    r.ListType = cbPrintType->currentData().toString();
    r.D1 = edFrom->date();
    r.D2 = edTo->date();
    r.CallTypes = GetCheckedCallTypes();
    r.Format = cbFileFormat->currentIndex() == 1   ? TListingFormat::Csv
               : cbFileFormat->currentIndex() == 2 ? TListingFormat::Pdf
                                                   : TListingFormat::Text;
    return r;
}

void TframePrints::FillServiceClasses()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    // Filling the combo would otherwise fire its change handler for a half-built list. The lists
    // that depend on the class are therefore updated by the explicit call at the end.
    const QSignalBlocker block(cbServiceClass);
    cbServiceClass->clear();
    cbServiceClass->addItem(QStringLiteral("(все)"), QString());
    QHash<QString, QString> names;
    for (const TListingType &c : PrintServiceClasses(db))
        names.insert(c.Code, c.Name);
    // Only the classes the user may print, one at a time.
    for (const QString &code : {QStringLiteral("I"), QStringLiteral("T")})
        if (TbvxPermissions::Allow(QStringLiteral("$prints"), avView, code, true))
            cbServiceClass->addItem(names.value(code, code), code);
    // Telephony is what listings are mostly made of.
    const int telephony = cbServiceClass->findData(QStringLiteral("T"));
    // Falls back from telephony to the first permitted class, and to the "all" entry when there is
    // none. If only "I" is allowed, findData gives -1 and the count is 2, so index 1, class "I",
    // is chosen.
    cbServiceClass->setCurrentIndex(telephony >= 0 ? telephony : (cbServiceClass->count() > 1 ? 1 : 0));
    // Set only after a fill with a connection. The early return above leaves it false, so Reload
    // or SetServiceClass will try again.
    FClassesFilled = true;
    UpdateServiceClassLists();
}

// A class that is unknown or not permitted is not in the combo and leaves the choice unchanged. A
// real change of index runs the combo's handler, which updates the lists and reloads the groups;
// choosing the current class again does nothing.
void TframePrints::SetServiceClass(const QString &AClass)
{
    if (!FClassesFilled)
        FillServiceClasses();
    const int at = cbServiceClass->findData(AClass);
    if (at >= 0)
        cbServiceClass->setCurrentIndex(at);
}

// Rebuilds each list that depends on the service class while keeping the user's choices by code,
// not by position, because the same code may stand elsewhere in the new list.
void TframePrints::UpdateServiceClassLists()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    FServiceClass = cbServiceClass->currentData().toString();
    swDataFrameRefreshReports();
    // Taken before the combo is cleared. If the new class lacks this code, the first entry is
    // chosen, or -1 when the list is empty.
    const QString type = cbPrintType->currentData().toString();
    cbPrintType->clear();
    for (const TListingType &t : ListingTypes(db, FServiceClass))
        cbPrintType->addItem(t.Name, t.Code);
    const int at = cbPrintType->findData(type);
    cbPrintType->setCurrentIndex(at >= 0 ? at : (cbPrintType->count() > 0 ? 0 : -1));
    const QVariant code = cmbDocPrintCode->currentData();
    FillDocPrintCodes();
    // Null data means the default entry was selected or the combo was still empty; both lead to
    // index 0, as does a code the new class does not have.
    const int codeAt = code.isNull() ? 0 : cmbDocPrintCode->findData(code);
    cmbDocPrintCode->setCurrentIndex(codeAt >= 0 ? codeAt : 0);
    // Must run before the clear, which destroys the ticks. The new rows start unticked and
    // RestoreCallTypes sets them from the same memory, so ticks survive switching to another class
    // and back.
    RememberCallTypes();
    vstCallTypes->clear();
    for (const TListingType &t : ListingCallTypes(db, FServiceClass)) {
        auto *item = new QTreeWidgetItem(vstCallTypes, {t.Name});
        item->setData(0, Qt::UserRole, t.Code);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    RestoreCallTypes();
}

// Updates only the bits of the call types now listed; those of other classes keep their last
// value. A code is stored as a bit number, so it must be one character not above 255: a ticked "A"
// sets bit 65.
void TframePrints::RememberCallTypes()
{
    for (int i = 0; i < vstCallTypes->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = vstCallTypes->topLevelItem(i);
        const QString code = item->data(0, Qt::UserRole).toString();
        if (code.size() != 1 || code.at(0).unicode() > 255)
            continue;
        FSavedCallTypes.set(code.at(0).unicode(), item->checkState(0) == Qt::Checked);
    }
}

// The reverse of RememberCallTypes, under the same limit on codes: a type whose code does not fit
// is shown unticked. Painting is held back until all rows are set.
void TframePrints::RestoreCallTypes()
{
    vstCallTypes->setUpdatesEnabled(false);
    for (int i = 0; i < vstCallTypes->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = vstCallTypes->topLevelItem(i);
        const QString code = item->data(0, Qt::UserRole).toString();
        const bool on = code.size() == 1 && code.at(0).unicode() <= 255 && FSavedCallTypes.test(code.at(0).unicode());
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    vstCallTypes->setUpdatesEnabled(true);
}

QString TframePrints::GetCheckedCallTypes() const
{
    QString out;
    // The number of rows is compared with the length of the collected string, which relies on
    // one-character codes. With types A, B and C, ticking all gives "ABC", length 3, so an empty
    // string is returned; ticking A and B gives "AB".
    const int n = vstCallTypes->topLevelItemCount();
    for (int i = 0; i < n; ++i)
        if (vstCallTypes->topLevelItem(i)->checkState(0) == Qt::Checked)
            out += vstCallTypes->topLevelItem(i)->data(0, Qt::UserRole).toString();
    // Every type, or none, leaves the listing unrestricted.
    return out.size() == n ? QString() : out;
}

// Only search mode loads its groups here. A frame tied to a client waits for UpdateClient to name
// the client.
void TframePrints::DoLoadData()
{
    TswDataFrame::DoLoadData();
    if (FAnyClient)
        Reload();
}

void TframePrints::DoLoadState()
{
    TswDataFrame::DoLoadState();
    const QString section = SectionName();
    const QString saved = GlobalReadString(section, QStringLiteral("calltypes"), QString());
    // Drops the bits set in the constructor, so the outcome depends on the stored string or on the
    // first-use fill alone.
    FSavedCallTypes.reset();
    if (saved.isEmpty()) {
        // First use: every call type of every class ticked.
        if (TbuDBConnection *db = CurrentDBConnection())
            for (const TListingType &c : PrintServiceClasses(db))
                for (const TListingType &t : ListingCallTypes(db, c.Code))
                    if (t.Code.size() == 1 && t.Code.at(0).unicode() <= 255)
                        FSavedCallTypes.set(t.Code.at(0).unicode());
    } else {
        // Each stored character is a bit number, the reverse of what DoSaveState writes: "AT" sets
        // bits 65 and 84.
        for (const QChar c : saved)
            if (c.unicode() <= 255)
                FSavedCallTypes.set(c.unicode());
    }
    RestoreCallTypes();
    // The report page is looked up by name, so it stays the default even if tabs are moved. A
    // stored page outside the range falls back to it: with two tabs, a saved 5 opens the report
    // page.
    const int fastReport = pcPrintKind->indexOf(pcPrintKind->findChild<QWidget *>(QStringLiteral("tsFastReport")));
    const int page = GlobalReadInteger(section, QStringLiteral("pcPrintKind"), fastReport);
    pcPrintKind->setCurrentIndex(page >= 0 && page < pcPrintKind->count() ? page : fastReport);
    chbShowEmpty->setChecked(GlobalReadBoolean(section, QStringLiteral("chbShowEmpty"), chbShowEmpty->isChecked()));
}

void TframePrints::DoSaveState()
{
    // Brings the visible ticks into the bit set first, as the stored string is built from the set
    // and not from the list. That way the ticks of classes not shown now are saved too.
    RememberCallTypes();
    if (TGlobalConfig *c = GlobalConfig()) {
        const QString section = SectionName();
        QString codes;
        for (int i = 0; i < 256; ++i)
            if (FSavedCallTypes.test(i))
                codes += QChar(char16_t(i));
        c->WriteString(section, QStringLiteral("calltypes"), codes);
        c->WriteInteger(section, QStringLiteral("pcPrintKind"), pcPrintKind->currentIndex());
        c->WriteBoolean(section, QStringLiteral("chbShowEmpty"), chbShowEmpty->isChecked());
    }
    TswDataFrame::DoSaveState();
}

void TframePrints::tbxEMailClick()
{
    // Ticks and period are checked before the parameters dialog opens, so the user does not fill
    // it in for a run that cannot start.
    const QList<TListingGroup> groups = TickedGroups();
    const TListingRequest r = Request();
    if (!r.D1.isValid() || !r.D2.isValid() || r.D2 < r.D1)
        throw EbvxException(QStringLiteral("Укажите диапазон дат"));
    // The dialog works on copies. Cancelling leaves the members alone, and accepted values become
    // the starting point for the next mailing.
    QString period = FEmailPeriod, email = FEmail;
    QDateTime start = FStartTime;
    if (!EmailParamsHook(this, period, email, start))
        return;
    FEmailPeriod = period;
    FEmail = email;
    FStartTime = start;
    QList<qint64> ids;
    for (const TListingGroup &g : groups)
        ids << g.Id;
    int queued = 0;
    QString failure;
    ExecuteWithProgress(this, QStringLiteral("Формирование заданий"), [&](TfrmProgress *AForm, qint32 &) {
        try {
            AForm->SetMaxPos(int(ids.size()));
            // All groups are queued by one call, so the progress goes from nothing to full in a
            // single step.
            queued = QueueListingMails(CurrentDBConnection(), ids, r, FEmailPeriod, FEmail, FStartTime);
            AForm->SetStatus(QString(), int(ids.size()));
        } catch (const EAbort &) {
        } catch (const Exception &e) {
            failure = e.Message();
        }
    });
    // Raised before the job is started, so a failed queueing does not launch the mail job.
    if (!failure.isEmpty())
        throw EbvxException(failure);
    StartListingMailJob(queued);
}

// Returns the ticked groups in tree order and never an empty list: with nothing ticked it raises,
// so callers need no check of their own.
QList<TListingGroup> TframePrints::TickedGroups() const
{
    QList<TListingGroup> out;
    for (QTreeWidgetItemIterator it(tvGroups); *it; ++it)
        if ((*it)->data(0, GroupRole).isValid() && (*it)->checkState(0) == Qt::Checked)
            out << FGroups.at((*it)->data(0, GroupRole).toInt());
    if (out.isEmpty())
        throw EbvxException(QStringLiteral("Выберите услугу"));
    // The titles, file names and mails of a run carry the group and client as they are now; a
    // group gone, or left without a client, since the list was read stops the run before it starts.
    for (TListingGroup &g : out)
        g = ListingGroupNow(CurrentDBConnection(), g);
    return out;
}

// Works on the highlighted row and ignores the ticks. The result is the listing text, or the file
// name when the format is PDF.
QString TframePrints::ShowListing()
{
    QTreeWidgetItem *item = tvGroups->currentItem();
    if (!item || !item->data(0, GroupRole).isValid())
        throw EbvxException(QStringLiteral("Выберите услугу"));
    const TListingGroup &g = FGroups.at(item->data(0, GroupRole).toInt());
    TListingRequest r = Request();
    // The level is tested along with the check box, so logging needs both the debug level and the
    // user's tick.
    r.SqlLogging = ListingDebugLevel() > 1 && cbSQLOutput->isChecked();
    QString text;
    try {
        text = RunListing(CurrentDBConnection(), g.Id, r);
    } catch (const Exception &e) {
        // Only a "no data" error of a text or CSV listing may be softened. With "show empty"
        // ticked an empty text is displayed; otherwise a short message replaces the database one.
        // For PDF the error goes on unchanged, as there is nothing to render.
        if (!IsNoDataError(e.Message()) || r.Format == TListingFormat::Pdf)
            throw;
        if (!chbShowEmpty->isChecked())
            throw EbvxException(QStringLiteral("Нет данных"));
    }
    if (r.Format == TListingFormat::Pdf) {
        TTmpFileStream file(false, QStringLiteral("pdf"));
        const QString name = file.FileName();
        // The stream serves to obtain a file name. It is closed before WriteListingPdf writes to
        // that file by name.
        file.close();
        RegisterTempFile(name);
        WriteListingPdf(text, name);
        OpenFileHook(name);
        return name;
    }
    if (!text.isEmpty() || chbShowEmpty->isChecked())
        ShowTextHook(this, text);
    return text;
}

TListingFilesResult TframePrints::tbxSaveToFilesClick()
{
    // The folder and name masks of the "listings" settings, read at each run; a relative folder
    // lies under the user's documents.
    QString dirMask = GlobalReadString(QStringLiteral("listings"), QStringLiteral("dir_mask"), QString()).trimmed();
    // The mask was trimmed above, so one made of spaces counts as not set and the default folder
    // is used.
    if (dirMask.isEmpty())
        dirMask = QStringLiteral("Reports");
    const QString fileMask = GlobalReadString(QStringLiteral("listings"), QStringLiteral("filename_mask"), QString());
    return SaveToFiles(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), dirMask, fileMask);
}

TListingFilesResult TframePrints::SaveToFiles(const QString &ABaseDir, const QString &ADirMask, const QString &AFileMask)
{
    const QList<TListingGroup> groups = TickedGroups();
    const TListingRequest r = Request();
    // The callback turns each listing's text into the bytes of its file. It refers to the local
    // request, so it must not be used after this call returns.
    return MakeListingFiles(CurrentDBConnection(), groups, r, ADirMask, AFileMask, ABaseDir,
                            [&r](const QString &AText) {
                                if (r.Format != TListingFormat::Pdf)
                                    return ToAnsi(AText);
                                TTmpFileStream tmp(true, QStringLiteral("pdf"));
                                tmp.close();
                                // The PDF writer works on a named file while the callback must
                                // return bytes, so the document is written to a temporary file and
                                // read back.
                                WriteListingPdf(AText, tmp.FileName());
                                QFile f(tmp.FileName());
                                f.open(QIODevice::ReadOnly);
                                return f.readAll();
                            });
}

std::function<void(QWidget *, const QString &)> TframePrints::OpenSingleFileHook = [](QWidget *AParent, const QString &AFile) {
    TfrmTextFilesViewer viewer(AParent);
    viewer.AddEditor(QStringLiteral("Распечатки"), AFile, QStringLiteral("Распечатки"));
    // The viewer is for reading the file just written, so editing is turned off. A viewer without
    // a tab or a text widget is left as it is.
    if (viewer.TabCount() > 0 && viewer.Wrap(0)->Rich)
        viewer.Wrap(0)->Rich->setReadOnly(true);
    viewer.ShowModal();
};

qint64 TframePrints::SaveToSingleFile(const QString &AFileName)
{
    const QList<TListingGroup> groups = TickedGroups();
    const qint64 bytes = MakeListingSingleFile(CurrentDBConnection(), groups, Request(), AFileName);
    // With nothing written there is no file worth offering. The size is in whole kilobytes,
    // rounded down: 2047 bytes show as 1 and 500 bytes as 0. The byte count is returned whatever
    // the answer.
    if (bytes > 0
        && MsgBox(this, QStringLiteral("Открыть созданный файл в редакторе (%1 Кб)?").arg(bytes / 1024),
                  QCoreApplication::applicationName(), MB_YESNO | MB_ICONQUESTION)
               == IDYES)
        OpenSingleFileHook(this, AFileName);
    return bytes;
}

void TframePrints::tbxPrintClick()
{
    if (cbFileFormat->currentIndex() == 2) {
        const int answer = MsgBox(this,
                                  QStringLiteral("Печать PDF-файлов производится на принтер по-умолчанию.\n\nПродолжить ?"),
                                  QStringLiteral("Печать PDF"), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES) {
            // On this path no print dialog is shown, so the system default printer is set here. A
            // printer set to file output keeps its file name instead.
            if (FPrinter->outputFormat() == QPrinter::NativeFormat)
                FPrinter->setPrinterName(QPrinterInfo::defaultPrinterName());
            PrintListings();
            return;
        }
    }
    if (PrintDialogHook(this, *FPrinter))
        PrintListings();
}

std::function<void(QWidget *, const QString &, const QString &)> TframePrints::StartJobHook =
    [](QWidget *AParent, const QString &AJobCode, const QString &AMessage) {
        TbvxDMHelper::StartJobDialog(AParent, AJobCode, AMessage, false, 0, QString());
    };

// The mails are already queued when this runs, so a job that is active needs no second start; the
// user is only told that the data joined its queue.
void TframePrints::StartListingMailJob(int ACount)
{
    bool waiting = ListingMailJobActive(CurrentDBConnection());
    if (!waiting) {
        // The job may be started elsewhere between the check above and this call. The start
        // routine then fails with a known text, which is handled as "already running"; any other
        // error goes on to the caller.
        try {
            StartJobHook(this, QStringLiteral("CL_SENDMAIL"), QStringLiteral("Создано заданий: %1").arg(ACount));
        } catch (const Exception &e) {
            // The second word begins with a Latin "c", as the start routine writes it.
            if (!e.Message().contains(QStringLiteral("Задание cпланировано/работает")))
                throw;
            waiting = true;
        }
    }
    if (waiting)
        MsgBox(this,
               QStringLiteral("Задание уже запущено. Данные текущей распечатки поставлены в очередь задания.\n"
                              "(Для перезапуска задания, пожалуйста, предварительно остановите задание "
                              "\"Рассылка распечаток по почте\" в приложении bxBilling)."),
               QStringLiteral("Информация"), MB_OK | MB_ICONINFORMATION);
}

// Prints the ticked groups one after another and returns how many had something to print. Groups
// without data are skipped and not counted.
int TframePrints::PrintListings()
{
    const QList<TListingGroup> groups = TickedGroups();
    const TListingRequest r = Request();
    CheckListingRequest(r);
    // Without a printer nothing would print, and no run should pass for one that did.
    if (!FPrinter->isValid())
        throw EbvxException(QStringLiteral("Не удалось начать печать"));
    const bool pdf = r.Format == TListingFormat::Pdf;
    // Text goes through a hidden viewer for its paged printing with header and footer.
    std::unique_ptr<TfrmTextFilesViewer> viewer;
    if (!pdf) {
        viewer = std::make_unique<TfrmTextFilesViewer>(this);
        viewer->hide();
        // The viewer has its own printer, so the setup chosen by the user must be copied before
        // the first page. PDF pages are printed on FPrinter directly and need no viewer.
        CopyPrinterSetup(*FPrinter, *viewer->Printer());
        viewer->Header = GlobalReadString(QStringLiteral("listings"), QStringLiteral("header"), QString());
        viewer->Footer = GlobalReadString(QStringLiteral("listings"), QStringLiteral("footer"), QString());
    }
    int printed = 0;
    QString failure;
    ExecuteWithProgress(this, QStringLiteral("Формирование распечаток"), [&](TfrmProgress *AForm, qint32 &) {
        try {
            AForm->SetMaxPos(int(groups.size()));
            for (int i = 0; i < groups.size(); ++i) {
                const TListingGroup &g = groups[i];
                AForm->SetStatus(g.ClientCode);
                QString text;
                try {
                    text = RunListing(CurrentDBConnection(), g.Id, r);
                } catch (const Exception &e) {
                    // No data for one group leaves the text empty and the run moves on to the
                    // next. Any other error stops the whole run.
                    if (!IsNoDataError(e.Message()))
                        throw;
                }
                if (!text.isEmpty()) {
                    if (pdf) {
                        PrintListingPages(text, *FPrinter, g.ClientCode);
                    } else {
                        viewer->ClientName = g.ClientCode;
                        QBuffer bytes;
                        // PrintStream reads from a device, so the text is wrapped in a buffer, in
                        // the same ANSI encoding that SaveToFiles uses for text files.
                        bytes.setData(ToAnsi(text));
                        viewer->PrintStream(g.ClientCode, &bytes);
                    }
                    ++printed;
                }
                // Called between groups, so a listing is not cut off halfway. An EAbort ends the
                // loop quietly, and the count returned covers the groups already printed.
                AForm->CheckCanceled(i + 1);
            }
        } catch (const EAbort &) {
        } catch (const Exception &e) {
            failure = e.Message();
        }
    });
    // Raised only after the progress window is done. Groups printed before the error stay printed,
    // but their count is not returned.
    if (!failure.isEmpty())
        throw EbvxException(failure);
    return printed;
}

// Previews the prepared pack or prints it after its own dialog. The printer is local to the call,
// so a choice made here does not change the setup kept for text listings.
std::function<void(QWidget *, TMultiReports &, bool, const QString &)> TframePrints::ShowPackHook =
    [](QWidget *AOwner, TMultiReports &APack, bool APrint, const QString &ACaption) {
        if (!APrint) {
            APack.ShowPrepared(AOwner, ACaption);
            return;
        }
        QPrinter printer;
        QPrintDialog dialog(&printer, AOwner);
        dialog.setWindowTitle(ACaption);
        if (dialog.exec() == QDialog::Accepted)
            APack.PrintPrepared(printer);
    };

// The first entry has null data, which RunDocListReports turns into an empty code. Without a
// connection it is the only entry.
void TframePrints::FillDocPrintCodes()
{
    cmbDocPrintCode->clear();
    cmbDocPrintCode->addItem(QStringLiteral("(по умолчанию)"), QVariant());
    if (TbuDBConnection *db = CurrentDBConnection())
        for (const TDocPrintType &t : DocPrintTypes(db, FServiceClass))
            cmbDocPrintCode->addItem(t.Name, t.Code);
}

void TframePrints::swDataFrameRefreshReports()
{
    // Read before the combo is cleared so the same report can be chosen again. If it is no longer
    // listed, the first one is taken, or -1 for an empty list.
    const qint64 selected = SelectedReportID();
    const QSignalBlocker block(cbxReports);
    cbxReports->clear();
    const QList<TReportLink> links = TReportStore::Links(0);
    QSet<qint64> listed;
    // The reports of the frame first, then those of its service class; each once, where first met.
    for (const QString &code : {QStringLiteral("$prints"), MakeObjectCode(QStringLiteral("$prints"), FServiceClass)})
        for (const TReportLink &l : links)
            if (l.ObjCode == code && !listed.contains(l.ReportID)) {
                listed.insert(l.ReportID);
                cbxReports->addItem(l.ReportName, l.ReportID);
            }
    const int at = cbxReports->findData(selected);
    cbxReports->setCurrentIndex(at >= 0 ? at : (cbxReports->count() > 0 ? 0 : -1));
}

// Gives 0 when nothing is selected, the same value FCustomReportID has between manual runs.
qint64 TframePrints::SelectedReportID() const
{
    return cbxReports->currentIndex() < 0 ? 0 : cbxReports->currentData().toLongLong();
}

// The action type is stored before the run because RunDocListReports reads it for the window
// caption and again to choose between preview and printing.
void TframePrints::TntButton4Click()
{
    FReportActionType = TReportActionType::ratPreview;
    RunDocListReports();
}

void TframePrints::TntButton2Click()
{
    FReportActionType = TReportActionType::ratPrint;
    RunDocListReports();
}

void TframePrints::btnPrintReportsClick()
{
    FCustomReportID = SelectedReportID();
    FReportActionType = TReportActionType::ratPreview;
    // Puts FCustomReportID back to 0 on leaving the function, also when the run raises. Otherwise
    // the next run from the automatic buttons would still carry the report chosen by hand.
    struct TReset
    {
        qint64 &Id;
        ~TReset() { Id = 0; }
    } reset{FCustomReportID};
    RunDocListReports();
}

// Gathers the input into members, prepares the reports under a progress window and then shows or
// prints the pack. Unlike TickedGroups it takes the ids from the list as loaded, without reading
// the groups again. The period comes from the report page.
void TframePrints::RunDocListReports()
{
    FRunGroups.clear();
    for (QTreeWidgetItemIterator it(tvGroups); *it; ++it)
        if ((*it)->data(0, GroupRole).isValid() && (*it)->checkState(0) == Qt::Checked)
            FRunGroups << FGroups.at((*it)->data(0, GroupRole).toInt()).Id;
    if (FRunGroups.isEmpty())
        throw EbvxException(QStringLiteral("Выберите услугу"));
    FD1 = edFrFrom->date();
    FD2 = edFrTo->date();
    if (!FD1.isValid() || !FD2.isValid() || FD2 < FD1)
        throw EbvxException(QStringLiteral("Укажите диапазон дат"));
    FDocPrintCode = cmbDocPrintCode->currentData().toString();
    const QString caption = FReportActionType == TReportActionType::ratPrint ? QStringLiteral("Печать распечаток")
                                                                             : QStringLiteral("Просмотр распечаток");
    // The progress window keeps errors to itself: they are carried out and raised here.
    QString failure;
    // Stays false when preparation is aborted, so neither a preview nor a print dialog opens then.
    bool prepared = false;
    // Declared outside the progress call because the prepared pages are needed after it, by
    // ShowPackHook.
    TMultiReports pack(nullptr);
    ExecuteWithProgress(this, caption, [&](TfrmProgress *AForm, qint32 &) {
        try {
            prepared = DocListReportsProc(AForm, pack);
        } catch (const EAbort &) {
        } catch (const Exception &e) {
            failure = e.Message();
        }
    });
    if (!failure.isEmpty())
        throw EbvxException(failure);
    if (prepared)
        ShowPackHook(this, pack, FReportActionType == TReportActionType::ratPrint, caption);
}

bool TframePrints::DocListReportsProc(TfrmProgress *AForm, TMultiReports &pack)
{
    TbuDBConnection *db = CurrentDBConnection();
    AForm->SetStatus(QStringLiteral("Подготовка..."));
    AForm->SetMaxPos(int(FRunGroups.size()));
    // Only the end of the period is passed when choosing the templates; the start date comes in
    // later, as a report parameter.
    const QList<TDocListRow> rows = FillDocListReports(db, FRunGroups, FD2, FDocPrintCode, FCustomReportID);
    // All rows are checked before any report is prepared, so one group without a template stops
    // the run at the start. ReportId 0 marks such a row, and the client's name for the message is
    // looked up in the loaded groups.
    for (const TDocListRow &r : rows)
        if (r.ReportId == 0) {
            QString client;
            for (const TListingGroup &g : FGroups)
                if (g.Id == r.GroupId)
                    client = g.ClientName;
            throw EbvxException(QStringLiteral("Шаблон выбранного типа распечатки для клиента %1 не найден").arg(client));
        }
    pack.SilentMode = TBatchSilentMode::MessageBoxes;
    pack.Loader = [](qint64 AId) { return TrTemplate::FromXml(TReportStore::TemplateBytes(AId)); };
    // Gives each report's engine the function that runs its queries; the loader above supplies the
    // template by its id.
    pack.OnRunRS = [](qint64, TrEngine &AEngine, const TBatchRecord &) { AEngine.SetQueryRunner(&TReportStore::RunQuery); };
    // The callback returns true every time, so a stop can only come as an exception, which
    // RunDocListReports catches.
    pack.OnProgress = [AForm](const QString &AStatus, int APos, int AMax) {
        AForm->SetMaxPos(AMax);
        AForm->SetStatus(AStatus, APos);
        AForm->CheckCanceled(APos);
        return true;
    };
    QList<TBatchRecord> records;
    for (const TDocListRow &r : rows) {
        TBatchRecord rec;
        rec.ReportID = r.ReportId;
        // One record per row, and the names here are the parameters a template can use. Both dates
        // are passed as midnight: a period of 01.03 to 31.03 gives end_dt as 31.03 00:00, which
        // names the last day and not its end.
        rec.Values = {{QStringLiteral("report_id"), r.ReportId},
                      {QStringLiteral("begin_dt"), QDateTime(FD1, QTime(0, 0))},
                      {QStringLiteral("end_dt"), QDateTime(FD2, QTime(0, 0))},
                      {QStringLiteral("sg_id"), r.GroupId}};
        records << rec;
    }
    return pack.PrepareReports(records);
}

// Registers the frame under its class name, so it can be found by that string.
void RegisterPrintsClasses()
{
    TbvxClassRegistry::Register<TframePrints>(QStringLiteral("TframePrints"));
}

void ShowPrintsWindow(QWidget *AOwner)
{
    const TswDataFrameClass frame{&TframePrints::staticMetaObject, [](QObject *AFrameOwner) -> TswDataFrame * {
                                      auto *f = new TframePrints(AFrameOwner);
                                      // Search mode is set before the frame is handed over, so its
                                      // first load lists groups by search and does not wait for a
                                      // client.
                                      f->SetAnyClient(false);
                                      return f;
                                  }};
    ShowFramer(AOwner, frame, dtStatus, doAppWindow);
}
