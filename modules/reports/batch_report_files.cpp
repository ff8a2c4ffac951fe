/*
 * Lets the user set up a batch run, then renders one template per client and exports each result
 * as its own file. Setters and dialogs fill the controls and the private id, name, client list and
 * filter, and UpdateActions turns the Generate button on or off from that state. A run writes the
 * parameters once, then for each client sets the client, prepares pages, reshapes them for
 * spreadsheets and exports, collecting failures instead of stopping at them. The virtual
 * LoadSettings, SaveSettings and Params let the derived dialog add its call filters to the same
 * flow.
 */
#include "reports/batch_report_files.h"

#include "reports/data/batch_report_files.h"
#include "reports/data/report_store.h"
#include "reports/report_module.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "parameters/entity_selector_frame.h"
#include "report/report_render.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/data_form.h"
#include "ui/data_module.h"
#include "ui/progress_form.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Both defaults serve twice: as the first text of their edits and as what the two reset buttons
// put back.
const QString kMask = QStringLiteral("%client% %date_from%");
const QString kDateFormat = QStringLiteral("MMYYYY");

// A run without data still gives a blank page: it counts as no data.
bool HasContent(const TrPreparedPages &APages)
{
    for (int i = 0; i < APages.Count(); ++i)
        if (!APages.Page(i).Objects.isEmpty())
            return true;
    return false;
}

// The run-time class name is the settings section, so each dialog class keeps its own saved
// values. metaObject() is virtual: inside a base constructor it would still name the base, so
// settings have to be read from the derived constructor or later.
QString Section(const QObject *AForm) { return QString::fromLatin1(AForm->metaObject()->className()); }

// Entries carry client codes and exception texts, so each is escaped before it goes into the
// markup; a "<" in a message would otherwise be read as a tag.
QString ResultHtml(const QStringList &AEntries)
{
    QString html = QStringLiteral("<html><head><title>Результат генерации</title></head><body><ul>");
    for (const QString &e : AEntries)
        html += QStringLiteral("<li> <i><font color=\"Fuchsia\">%1</font></i>").arg(e.toHtmlEscaped());
    return html + QStringLiteral("</ul></body></html>");
}

} // namespace

std::function<bool(QWidget *, QList<qint64> &, QString &)> &TfrmBatchPrintReports::PickClients()
{
    // A function-local static returned by reference: assigning to the result replaces the selector
    // for the whole process, not for one dialog.
    static std::function<bool(QWidget *, QList<qint64> &, QString &)> f = [](QWidget *Owner, QList<qint64> &Clients,
                                                                              QString &Filter) {
        // The selector works through a pointer to this vector, so the vector and the data record
        // must both live until the modal call returns. Clients and Filter are written back only
        // after OK; a cancelled selection leaves the caller's values as they were.
        std::vector<qint64> ids(Clients.begin(), Clients.end());
        TSelectClientEntityCallBackExtraData data;
        data.ClientEntity = TSelectClientEntity::sceClients;
        data.CheckedIDs = &ids;
        data.Filter = Filter;
        if (ShowFramerModal(Owner, TswDataFrameClass::Of<TframeSelectClientEntity>(), dtDialog, {}, {},
                            &TframeSelectClientEntity::SelectClientEntityCallBack, &data)
            != mrOk)
            return false;
        Clients = QList<qint64>(ids.begin(), ids.end());
        Filter = data.Filter;
        return true;
    };
    return f;
}

std::function<void(QWidget *, const QString &)> &TfrmBatchPrintReports::ShowResult()
{
    static std::function<void(QWidget *, const QString &)> f = [](QWidget *Owner, const QString &Html) {
        QDialog d(Owner);
        d.setWindowTitle(QStringLiteral("Результат генерации"));
        auto *l = new QVBoxLayout(&d);
        auto *view = new QTextBrowser(&d);
        view->setHtml(Html);
        l->addWidget(view);
        d.resize(600, 400);
        d.exec();
    };
    return f;
}

TfrmBatchPrintReports::TfrmBatchPrintReports(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Пакетная печать отчетных форм "));
    auto *l = new QVBoxLayout(this);
    auto *pages = new QTabWidget(this);
    l->addWidget(pages);
    auto *main = new QWidget(pages);
    pages->addTab(main, QStringLiteral("Основные"));
    auto *form = new QFormLayout(main);
    auto *folder = new QHBoxLayout;
    edFilesPath = new QLineEdit(main);
    edFilesPath->setObjectName(QStringLiteral("edFilesPath"));
    edFilesPath->setReadOnly(true);
    auto *btnFolder = new QPushButton(QStringLiteral("Найти..."), main);
    folder->addWidget(edFilesPath, 1);
    folder->addWidget(btnFolder);
    form->addRow(QStringLiteral("Каталог:"), folder);
    auto *report = new QHBoxLayout;
    edReport = new QLineEdit(main);
    edReport->setObjectName(QStringLiteral("edReport"));
    edReport->setReadOnly(true);
    btnLinkReport = new QToolButton(main);
    btnLinkReport->setObjectName(QStringLiteral("btnLinkReport"));
    btnLinkReport->setIcon(QIcon::fromTheme(QStringLiteral("insert-link")));
    btnLinkReport->setToolTip(QStringLiteral("Выбрать отчёт (Insert)"));
    btnUnlinkReport = new QToolButton(main);
    btnUnlinkReport->setObjectName(QStringLiteral("btnUnlinkReport"));
    btnUnlinkReport->setIcon(QIcon::fromTheme(QStringLiteral("remove-link")));
    btnUnlinkReport->setToolTip(QStringLiteral("Убрать отчёт (Delete)"));
    report->addWidget(edReport, 1);
    report->addWidget(btnLinkReport);
    report->addWidget(btnUnlinkReport);
    form->addRow(QStringLiteral("Отчёт:"), report);
    auto *acLink = new QAction(this);
    acLink->setShortcut(QKeySequence(Qt::Key_Insert));
    auto *acUnlink = new QAction(this);
    acUnlink->setShortcut(QKeySequence(Qt::Key_Delete));
    addAction(acLink);
    addAction(acUnlink);
    // The keys and the tool buttons lead to the same two methods, so a change in LinkReport or
    // UnlinkReport covers both ways in.
    connect(acLink, &QAction::triggered, this, [this] { GuardedCall([this] { LinkReport(); }); });
    connect(acUnlink, &QAction::triggered, this, [this] { UnlinkReport(); });
    connect(btnLinkReport, &QToolButton::clicked, this, [this] { GuardedCall([this] { LinkReport(); }); });
    connect(btnUnlinkReport, &QToolButton::clicked, this, [this] { UnlinkReport(); });
    auto *period = new QHBoxLayout;
    edFrom = new QDateEdit(main);
    edTo = new QDateEdit(main);
    for (QDateEdit *e : {edFrom, edTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        period->addWidget(e);
    }
    // The period starts as the whole previous month. On 15.03.2024 the first of the month is
    // 01.03.2024, which gives 01.02.2024 for the start and 29.02.2024 for the end; in January the
    // start falls in December of the year before.
    const QDate today = QDate::currentDate();
    edFrom->setDate(QDate(today.year(), today.month(), 1).addMonths(-1));
    edTo->setDate(QDate(today.year(), today.month(), 1).addDays(-1));
    form->addRow(QStringLiteral("Период c / по:"), period);
    auto *clients = new QHBoxLayout;
    lbClients = new QLabel(main);
    auto *btnClients = new QPushButton(QStringLiteral("Клиенты..."), main);
    btnClients->setObjectName(QStringLiteral("btnClients"));
    clients->addWidget(lbClients, 1);
    clients->addWidget(btnClients);
    form->addRow(QStringLiteral("Клиенты:"), clients);

    auto *extra = new QWidget(pages);
    pages->addTab(extra, QStringLiteral("Дополнительно"));
    auto *ef = new QFormLayout(extra);
    edFormatName = new QLineEdit(kMask, extra);
    edFormatName->setToolTip(QStringLiteral("%client% - код клиента, %date_from% - начало периода, %date_to% - конец периода, "
                                            "%date% - рабочая дата"));
    auto *maskRow = new QHBoxLayout;
    auto *maskReset = new QPushButton(QStringLiteral("По умолчанию"), extra);
    maskReset->setToolTip(QStringLiteral("Вернуть формат названия файлов по умолчанию"));
    maskRow->addWidget(edFormatName, 1);
    maskRow->addWidget(maskReset);
    btnMaskHelp = new QPushButton(QStringLiteral("?"), extra);
    btnMaskHelp->setToolTip(QStringLiteral("Правило формирования названия файлов"));
    btnMaskHelp->setMaximumWidth(28);
    maskRow->insertWidget(1, btnMaskHelp);
    ef->addRow(QStringLiteral("Маска имени файлов:"), maskRow);
    edDateFormat = new QLineEdit(kDateFormat, extra);
    edDateFormat->setToolTip(QStringLiteral("DD - день, MM - месяц, YYYY - год"));
    auto *dateRow = new QHBoxLayout;
    auto *dateReset = new QPushButton(QStringLiteral("По умолчанию"), extra);
    dateReset->setToolTip(QStringLiteral("Вернуть формат дат по умолчанию"));
    dateRow->addWidget(edDateFormat, 1);
    dateRow->addWidget(dateReset);
    btnDateHelp = new QPushButton(QStringLiteral("?"), extra);
    btnDateHelp->setToolTip(QStringLiteral("Правило формирования дат"));
    btnDateHelp->setMaximumWidth(28);
    dateRow->insertWidget(1, btnDateHelp);
    ef->addRow(QStringLiteral("Формат дат:"), dateRow);
    cbFileFormat = new QComboBox(extra);
    cbFileFormat->setObjectName(QStringLiteral("cbFileFormat"));
    // Each item carries its index in ExportFilters() as data, and the filter is looked up by that
    // index rather than by the position in the box.
    for (int i = 0; i < ExportFilters().size(); ++i)
        cbFileFormat->addItem(ExportFilters().at(i).Description, i);
    ef->addRow(QStringLiteral("Формат файлов:"), cbFileFormat);
    chbGenerateNull = new QCheckBox(QStringLiteral("Создавать пустые файлы"), extra);
    chbGenerateNull->setToolTip(QStringLiteral("Создавать файл, даже если нет данных по клиенту"));
    chbPageBreaks = new QCheckBox(QStringLiteral("Разрывы страниц"), extra);
    chbPageBreaks->setObjectName(QStringLiteral("chbPageBreaks"));
    chbPageBreaks->setToolTip(QStringLiteral("Включать разрывы страниц в созданном файле"));
    chbPageBreaks->setChecked(true);
    chbContinuous = new QCheckBox(QStringLiteral("Неразрывный"), extra);
    chbContinuous->setObjectName(QStringLiteral("chbContinuous"));
    chbContinuous->setToolTip(QStringLiteral("Удалять пустые строки в созданном файле"));
    chbContinuous->setChecked(true);
    auto *exportBox = new QVBoxLayout;
    exportBox->addWidget(chbPageBreaks);
    exportBox->addWidget(chbGenerateNull);
    exportBox->addWidget(chbContinuous);
    ef->addRow(QStringLiteral("Параметры экспорта:"), exportBox);
    FExtraPage = new QWidget(pages);
    FExtraPage->hide();

    auto *buttons = new QHBoxLayout;
    btnGenerate = new QPushButton(QStringLiteral("Генерировать файлы...."), this);
    btnGenerate->setObjectName(QStringLiteral("btnGenerate"));
    btnGenerate->setToolTip(QStringLiteral("Генерировать файлы по выбранным параметрам"));
    buttons->addWidget(btnGenerate);
    buttons->addStretch();
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    box->button(QDialogButtonBox::Ok)->setToolTip(QStringLiteral("Нажмите OK для сохранения текущего выбора параметров"));
    buttons->addWidget(box);
    l->addLayout(buttons);

    // Only OK stores the settings; closing the dialog another way, or generating files, does not.
    // SaveSettings is virtual, so the derived dialog's choices are stored here too.
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        SaveSettings();
        accept();
    });
    connect(maskReset, &QPushButton::clicked, this, [this] { edFormatName->setText(kMask); });
    connect(btnMaskHelp, &QPushButton::clicked, this, [this] { MsgInfo(this, edFormatName->toolTip()); });
    connect(btnDateHelp, &QPushButton::clicked, this, [this] { MsgInfo(this, edDateFormat->toolTip()); });
    connect(dateReset, &QPushButton::clicked, this, [this] { edDateFormat->setText(kDateFormat); });
    connect(btnFolder, &QPushButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Каталог файлов"), edFilesPath->text());
        if (!dir.isEmpty())
            SetFolder(dir);
    });
    connect(btnClients, &QPushButton::clicked, this, [this] {
        // The selector gets a copy of the ids, and SetClients takes it over only on success, which
        // also refreshes the label and the button. The filter is passed as the member itself, so a
        // replacement selector must leave it alone when it returns false.
        QList<qint64> ids = FClients;
        if (PickClients()(this, ids, FFilter))
            SetClients(ids);
    });
    connect(cbFileFormat, &QComboBox::currentIndexChanged, this, [this] { UpdateActions(); });
    connect(btnGenerate, &QPushButton::clicked, this, [this] {
        // The exception is caught inside the progress callback and its text carried out, so the
        // message box opens only after the progress call has returned. EAbort ends the run without
        // a message.
        QString failure;
        ExecuteWithProgress(this, QStringLiteral("Генерация файлов..."), [&](TfrmProgress *, qint32 &) {
            try {
                GenerateReportFiles();
            } catch (const EAbort &) {
            } catch (const Exception &e) {
                failure = e.Message();
            }
        });
        if (!failure.isEmpty())
            MsgError(this, failure);
    });
    // The box was filled before its signal was connected, so the closing UpdateActions call is
    // what sets the first state of the buttons and check boxes. With no folder, clients or report
    // yet, Generate starts disabled.
    SetDefaultFormat(QStringLiteral("xls"));
    UpdateClientsLabel();
    UpdateActions();
}

void TfrmBatchPrintReports::SetReportId(qint64 AId)
{
    // A template that is gone keeps its id: the run then stops with the catalogue's reason.
    FReportId = AId;
    // The name stays empty for an id of zero or less and for one the catalogue does not list.
    // CanGenerate looks at the id and not at the name, so a positive id with an empty name still
    // leaves Generate enabled.
    FReportName.clear();
    if (AId > 0)
        try {
            for (const TReportRow &r : TReportStore::AllReports())
                if (r.ReportID == AId)
                    FReportName = r.Name;
        } catch (const std::exception &) {
            // Without the catalogue the name stays empty.
        }
    edReport->setText(FReportName);
    UpdateActions();
}

void TfrmBatchPrintReports::SetReportName(const QString &AName)
{
    // The id is cleared first, so an unknown name or an unreadable catalogue leaves 0 and keeps
    // Generate disabled, while the name is still shown. With duplicate names the first row wins.
    FReportId = 0;
    try {
        for (const TReportRow &r : TReportStore::AllReports())
            if (r.Name == AName) {
                FReportId = r.ReportID;
                break;
            }
    } catch (const std::exception &) {
    }
    FReportName = AName;
    edReport->setText(AName);
    UpdateActions();
}

void TfrmBatchPrintReports::LinkReport()
{
    // Works on local copies that start from the current id. The members change only after OK with
    // a positive id, so cancelling keeps the previous template.
    qint64 id = FReportId;
    QString name;
    if (!SelectReport()(this, id, name) || id <= 0)
        return;
    FReportId = id;
    FReportName = name;
    edReport->setText(name);
    UpdateActions();
}

void TfrmBatchPrintReports::UnlinkReport()
{
    FReportId = 0;
    FReportName.clear();
    edReport->clear();
    UpdateActions();
}

std::function<bool(QWidget *, qint64 &, QString &)> &TfrmBatchPrintReports::SelectReport()
{
    static std::function<bool(QWidget *, qint64 &, QString &)> f = [](QWidget *AOwner, qint64 &AId, QString &AName) {
        // A shared TDR is used when there is one; otherwise a temporary one is held by the
        // unique_ptr and destroyed once the selection is over.
        TDR *dr = TDR::Instance();
        std::unique_ptr<TDR> own;
        if (!dr) {
            own = std::make_unique<TDR>();
            dr = own.get();
        }
        return dr->SelectReport(AOwner, AId, AName, true);
    };
    return f;
}

QString TfrmBatchPrintReports::ReportName() const { return FReportName; }

// Selects the first item that matches by extension, with or without the dot, or by a description
// containing the text, ignoring case. "xls" matches ".xls" through the second test; the third
// finds the full description that SaveSettings stores. Without a match the selection stays, and an
// empty text takes the first item. As the first hit wins, the order of the filters matters for
// short texts.
void TfrmBatchPrintReports::SetDefaultFormat(const QString &AFormat)
{
    for (int i = 0; i < cbFileFormat->count(); ++i) {
        const TrExportFilter &f = ExportFilters().at(cbFileFormat->itemData(i).toInt());
        if (f.Extension.compare(AFormat, Qt::CaseInsensitive) == 0 || f.Extension.compare(u'.' + AFormat, Qt::CaseInsensitive) == 0
            || f.Description.toUpper().contains(AFormat.toUpper())) {
            cbFileFormat->setCurrentIndex(i);
            return;
        }
    }
}

void TfrmBatchPrintReports::SetClients(const QList<qint64> &AClients)
{
    FClients = AClients;
    UpdateClientsLabel();
    UpdateActions();
}

void TfrmBatchPrintReports::SetFolder(const QString &AFolder)
{
    edFilesPath->setText(AFolder);
    UpdateActions();
}

void TfrmBatchPrintReports::UpdateClientsLabel()
{
    const QString text = FClients.isEmpty() ? QStringLiteral("( не выбран )") : QStringLiteral("Клиентов: %1").arg(FClients.size());
    lbClients->setText(text);
    lbClients->setToolTip(text);
}

bool TfrmBatchPrintReports::CanGenerate() const
{
    // GenerateReportFiles repeats only the client and format checks. Whatever changes one of these
    // four values has to call UpdateActions afterwards, or the button keeps its old state.
    return !edFilesPath->text().isEmpty() && !FClients.isEmpty() && FReportId > 0 && cbFileFormat->currentIndex() >= 0;
}

void TfrmBatchPrintReports::UpdateActions()
{
    btnGenerate->setEnabled(CanGenerate());
    const bool sheet = IsSheetFormat();
    // The boxes are only greyed for other formats; their ticks stay and are saved, and
    // GenerateReportFiles ignores them unless the format is a sheet.
    chbPageBreaks->setEnabled(sheet);
    chbContinuous->setEnabled(sheet);
}

bool TfrmBatchPrintReports::IsSheetFormat() const
{
    // Needed because an empty selection has no data, and toInt() on it would give 0, which is the
    // index of the first filter.
    if (cbFileFormat->currentIndex() < 0)
        return false;
    const QString ext = ExportFilters().at(cbFileFormat->currentData().toInt()).Extension;
    return ext.compare(QStringLiteral(".xls"), Qt::CaseInsensitive) == 0
           || ext.compare(QStringLiteral(".xlsx"), Qt::CaseInsensitive) == 0;
}

// Works in two passes: the first finds the objects common to all pages, the second filters each
// page and either appends it or stacks it onto one long page. The source pages are not changed.
TrPreparedPages TfrmBatchPrintReports::SheetPages(const TrPreparedPages &APages, bool APageBreaks, bool AContinuous)
{
    const int n = APages.Count();
    // What stands at the same place with the same text on every page is the page's own frame.
    QSet<QString> repeated;
    // Two objects are the same when position, size and text agree; the kind is not compared. The
    // text goes in last, because a "%1" inside it would be taken for a place marker by a later
    // arg() call.
    const auto key = [](const TrPreparedObject &O) {
        return QStringLiteral("%1|%2|%3|%4|%5").arg(O.Rect.x()).arg(O.Rect.y()).arg(O.Rect.width()).arg(O.Rect.height()).arg(O.Text);
    };
    // Starts from the first page's objects and intersects with each further page, stopping early
    // once nothing is left. With three pages that all have "Total" at one place and "1", "2", "3"
    // at another, "Total" stays in the set and the numbers drop out. An object missing from a
    // single page is not a repeated one.
    if (AContinuous && n > 1) {
        for (const TrPreparedObject &o : APages.Page(0).Objects)
            repeated.insert(key(o));
        for (int p = 1; p < n && !repeated.isEmpty(); ++p) {
            QSet<QString> here;
            for (const TrPreparedObject &o : APages.Page(p).Objects)
                here.insert(key(o));
            repeated.intersect(here);
        }
    }
    TrPreparedPages out;
    TrPreparedPage joined;
    double top = 0;
    for (int p = 0; p < n; ++p) {
        const TrPreparedPage &page = APages.Page(p);
        TrPreparedPage kept;
        kept.Width = page.Width;
        kept.Height = page.Height;
        for (const TrPreparedObject &o : page.Objects) {
            // Only text objects count as blank; other kinds pass even if their text is empty,
            // since they may draw something without it.
            if (AContinuous && o.Kind == TrObjectKind::Text && o.Text.trimmed().isEmpty())
                continue;
            // The first page keeps its copy, so a repeated header or footer appears once. When
            // AContinuous is off the set is empty and nothing is dropped here.
            if (p > 0 && repeated.contains(key(o)))
                continue;
            kept.Objects << o;
        }
        // Each page goes out with its own size, even when the filters above left it without
        // objects.
        if (APageBreaks) {
            out.Append(kept);
            continue;
        }
        // One page as long as all of them: the sheet gets no break between them.
        joined.Width = qMax(joined.Width, page.Width);
        // Taken by value because the object is moved before it is stored. The shift is the sum of
        // the heights of the earlier pages: with pages 100 high, an object at 10 on the third page
        // lands at 210. Full heights are added, so left-out objects do not pull the later ones up.
        for (TrPreparedObject o : kept.Objects) {
            o.Rect.translate(0, top);
            joined.Objects << o;
        }
        top += page.Height;
    }
    // Without any source page the result stays empty too, instead of holding one blank page.
    if (!APageBreaks && n > 0) {
        joined.Height = top;
        out.Append(joined);
    }
    return out;
}

// Virtual: GenerateReportFiles reads its parameters through this call and so gets the fields a
// derived dialog adds.
TBatchReportParams TfrmBatchPrintReports::Params() const
{
    TBatchReportParams p;
    p.From = edFrom->date();
    p.To = edTo->date();
    p.GenerateNull = chbGenerateNull->isChecked();
    return p;
}

void TfrmBatchPrintReports::LoadSettings()
{
    // Most values fall back to what the control already shows, so defaults set earlier survive a
    // missing key. The setters are used where there is a label or button state to refresh.
    const QString s = Section(this);
    FFilter = GlobalReadString(s, QStringLiteral("filter"), FFilter);
    SetFolder(GlobalReadString(s, QStringLiteral("edFilesPath"), edFilesPath->text()));
    // A template chosen before loading, for example by SetReportName, is replaced only when a
    // positive id was saved.
    const int saved = GlobalReadInteger(s, QStringLiteral("ReportId"), 0);
    if (saved > 0)
        SetReportId(saved);
    SetDefaultFormat(GlobalReadString(s, QStringLiteral("cbFileFormat"), QStringLiteral("xls")));
    const QDate from = QDate::fromString(GlobalReadString(s, QStringLiteral("period_from"), QString()), Qt::ISODate);
    const QDate to = QDate::fromString(GlobalReadString(s, QStringLiteral("period_to"), QString()), Qt::ISODate);
    // The saved period is taken whole or not at all. A missing key reads as an empty string, which
    // parses to an invalid date, and then both edits keep the previous month.
    if (from.isValid() && to.isValid()) {
        edFrom->setDate(from);
        edTo->setDate(to);
    }
    edFormatName->setText(GlobalReadString(s, QStringLiteral("edFormatName"), edFormatName->text()));
    edDateFormat->setText(GlobalReadString(s, QStringLiteral("edDateFormat"), edDateFormat->text()));
    // The list is stored as "12,15,40"; empty parts are skipped, so an empty string gives no
    // clients rather than one with id 0.
    QList<qint64> ids;
    for (const QString &id : GlobalReadString(s, QStringLiteral("clients"), QString()).split(u',', Qt::SkipEmptyParts))
        ids << id.toLongLong();
    SetClients(ids);
    chbGenerateNull->setChecked(GlobalReadBoolean(s, QStringLiteral("chbGenerateNull"), chbGenerateNull->isChecked()));
    chbPageBreaks->setChecked(GlobalReadBoolean(s, QStringLiteral("chbPageBreaks"), chbPageBreaks->isChecked()));
    chbContinuous->setChecked(GlobalReadBoolean(s, QStringLiteral("chbContinuous"), chbContinuous->isChecked()));
}

void TfrmBatchPrintReports::SaveSettings()
{
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    const QString s = Section(this);
    c->WriteString(s, QStringLiteral("filter"), FFilter);
    c->WriteString(s, QStringLiteral("edFilesPath"), edFilesPath->text());
    c->WriteInteger(s, QStringLiteral("ReportId"), int(FReportId));
    // Stores the visible description, not the index, so a saved choice survives a reordering of
    // the filters; SetDefaultFormat finds it again on loading.
    if (cbFileFormat->currentIndex() >= 0)
        c->WriteString(s, QStringLiteral("cbFileFormat"), cbFileFormat->currentText());
    c->WriteString(s, QStringLiteral("period_from"), edFrom->date().toString(Qt::ISODate));
    c->WriteString(s, QStringLiteral("period_to"), edTo->date().toString(Qt::ISODate));
    c->WriteString(s, QStringLiteral("edFormatName"), edFormatName->text());
    c->WriteString(s, QStringLiteral("edDateFormat"), edDateFormat->text());
    QStringList ids;
    for (qint64 id : FClients)
        ids << QString::number(id);
    c->WriteString(s, QStringLiteral("clients"), ids.join(u','));
    c->WriteBoolean(s, QStringLiteral("chbGenerateNull"), chbGenerateNull->isChecked());
    c->WriteBoolean(s, QStringLiteral("chbPageBreaks"), chbPageBreaks->isChecked());
    c->WriteBoolean(s, QStringLiteral("chbContinuous"), chbContinuous->isChecked());
}

// Client failures go into the returned list and the loop moves on; EAbort, and errors outside the
// two inner try blocks, end the run and are rethrown. Cancelling the question also returns an
// empty list, so an empty result alone does not prove that files were written.
QStringList TfrmBatchPrintReports::GenerateReportFiles()
{
    if (MsgWarning(this, QStringLiteral("Генерировать формы по выбранным клиентам?"), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return {};
    if (FClients.isEmpty())
        throw EbvxException(QStringLiteral("Выберите клиентов"));
    if (cbFileFormat->currentIndex() < 0)
        throw EbvxException(QStringLiteral("Не определен формат файла"));
    const TrExportFilter &filter = ExportFilters().at(cbFileFormat->currentData().toInt());
    TbuDBConnection *db = CurrentDBConnection();
    // An unknown template stops the run before any client.
    TReportStore::TemplateBytes(FReportId);
    TDR *dr = TDR::Instance();
    std::unique_ptr<TDR> ownDR;
    if (!dr) {
        ownDR = std::make_unique<TDR>();
        dr = ownDR.get();
    }
    // The application's working date, or today when there is no data module; it is handed to the
    // file name mask as the working date.
    const QDate work = DM ? DateTimeToQDateTime(DM->WorkDate()).date() : QDate::currentDate();
    // A transaction already running belongs to the caller: it is then neither committed nor rolled
    // back here. Otherwise one transaction spans the parameters and all clients.
    const bool own = !db->InTransaction();
    if (own)
        db->StartTransaction();
    // Declared outside the try so that the handler below can still show what was collected before
    // the run broke off.
    QStringList errors;
    try {
        WriteBatchReportParams(db, Params());
        // The codes are read once for the whole list; a client without an entry is reported in the
        // loop and gets no file.
        const QHash<qint64, QString> codes = ClientCodes(db, FClients);
        const TBatchReportParams p = Params();
        // Shared by all passes, so that clients whose masks expand to the same name can be told
        // apart instead of writing to one file.
        QSet<QString> used;
        for (qint64 id : FClients) {
            // Must come before PrepareReport, because the template finds its client through the
            // session and not only through the record set below.
            SetBatchReportClient(db, id);
            if (!codes.contains(id)) {
                errors << QStringLiteral("Клиент %1 не найден").arg(id);
                continue;
            }
            const QString name = UniqueRunFileName(
                BatchReportFileName(edFormatName->text(), codes.value(id), edDateFormat->text(), p.From, p.To, work), used);
            // Set again on each pass, since the same TDR serves all clients and CurrentRecord has
            // to name the current one.
            dr->Params().RunMode = TRunMode::rmContext;
            dr->Params().ContextName.clear();
            dr->Params().CurrentRecord = {{QStringLiteral("client_id"), id}};
            TrPreparedPages pages;
            bool prepared = false;
            // EAbort is passed on and stops the whole run. Any other Exception counts as "not
            // prepared": this client gets an error entry and the next one follows.
            try {
                prepared = dr->PrepareReport(FReportId, pages,
                                             [](TrEngine &AEngine) { AEngine.SetVariable(QStringLiteral("ExportFlag"), true); });
            } catch (const EAbort &) {
                throw;
            } catch (const Exception &) {
                prepared = false;
            }
            if (!prepared) {
                errors << QStringLiteral("Не удалось подготовить форму ") + name;
                continue;
            }
            // A client without data is skipped silently; it is not a failure and gets no entry in
            // the list.
            if (!HasContent(pages) && !p.GenerateNull)
                continue;
            try {
                // The filter's extension is added as it stands, with no dot put in between: folder
                // "D:/out", name "A1" and ".xls" give "D:/out/A1.xls".
                const QString file = edFilesPath->text() + u'/' + name + filter.Extension;
                if (IsSheetFormat())
                    filter.Export(SheetPages(pages, chbPageBreaks->isChecked(), chbContinuous->isChecked()), file, {}, {});
                else
                    filter.Export(pages, file, {}, {});
            } catch (const EAbort &) {
                throw;
            } catch (const Exception &e) {
                // Both values go into one arg() call, which replaces them in a single pass; a "%2"
                // inside the file name is therefore not mistaken for the message's place.
                errors << QStringLiteral("Ошибка при генерации %1: %2").arg(name, e.Message().trimmed());
            }
        }
        if (own)
            db->Commit();
    } catch (...) {
        // InTransaction is asked again because the transaction may already have ended, for
        // instance in a failing commit. The rollback covers the database only: files exported for
        // earlier clients stay. It comes before the result window, so that no transaction is held
        // open while the user reads.
        if (own && db->InTransaction())
            db->Rollback();
        if (!errors.isEmpty())
            ShowResult()(this, ResultHtml(errors));
        throw;
    }
    if (!errors.isEmpty())
        ShowResult()(this, ResultHtml(errors));
    return errors;
}

TfrmDetailedCallsBatchReport::TfrmDetailedCallsBatchReport(QWidget *Parent) : TfrmBatchPrintReports(Parent)
{
    setWindowTitle(QStringLiteral("Детализация переговоров по выбранным клиентам"));
    // Finds the tab widget the base constructor built, which is how this dialog adds a page
    // without a member for it.
    auto *pages = findChild<QTabWidget *>();
    auto *calls = new QWidget(pages);
    pages->addTab(calls, QStringLiteral("Звонки"));
    auto *l = new QVBoxLayout(calls);
    l->addWidget(new QLabel(QStringLiteral("Выводить звонки: "), calls));
    auto *row = new QHBoxLayout;
    // A button's id is its place in the item list, and that number is what gets saved and sent as
    // the parameter, so reordering the items changes the meaning of stored values. The separate
    // groups also keep the two columns independent, though their buttons share one parent.
    const auto group = [&](QButtonGroup *&AGroup, const char *AName, const QStringList &AItems, int ADefault) {
        AGroup = new QButtonGroup(calls);
        AGroup->setObjectName(QString::fromLatin1(AName));
        auto *col = new QVBoxLayout;
        for (int i = 0; i < AItems.size(); ++i) {
            auto *rb = new QRadioButton(AItems[i], calls);
            AGroup->addButton(rb, i);
            col->addWidget(rb);
        }
        AGroup->button(ADefault)->setChecked(true);
        row->addLayout(col);
    };
    group(rgCallsCallType, "rgCallsCallType", {QStringLiteral("Входящие"), QStringLiteral("Исходящие"), QStringLiteral("Все")}, 2);
    group(rgCallsPayType, "rgCallsPayType", {QStringLiteral("Платные"), QStringLiteral("Бесплатные"), QStringLiteral("Все")}, 0);
    l->addLayout(row);
    l->addStretch();
    // The default template is set first so that a saved one can replace it. LoadSettings comes
    // last because it uses the two radio groups created above.
    SetReportName(QStringLiteral("Детализация переговоров (разбивка по номерам и направлениям)(пакетный)"));
    LoadSettings();
}

void TfrmDetailedCallsBatchReport::LoadSettings()
{
    TfrmBatchPrintReports::LoadSettings();
    const QString s = Section(this);
    // button() returns null for an id the group does not have, so an out-of-range saved value
    // leaves the current choice in place.
    if (QAbstractButton *b = rgCallsCallType->button(GlobalReadInteger(s, QStringLiteral("rgCallsCallType"), 2)))
        b->setChecked(true);
    if (QAbstractButton *b = rgCallsPayType->button(GlobalReadInteger(s, QStringLiteral("rgCallsPayType"), 0)))
        b->setChecked(true);
}

void TfrmDetailedCallsBatchReport::SaveSettings()
{
    // The base part copes with a missing configuration by itself, so the check is made again here
    // before the two extra values are written.
    TfrmBatchPrintReports::SaveSettings();
    if (TGlobalConfig *c = GlobalConfig()) {
        c->WriteInteger(Section(this), QStringLiteral("rgCallsCallType"), rgCallsCallType->checkedId());
        c->WriteInteger(Section(this), QStringLiteral("rgCallsPayType"), rgCallsPayType->checkedId());
    }
}

TBatchReportParams TfrmDetailedCallsBatchReport::Params() const
{
    // Starts from the base values, so the period and the empty-file option are kept. With the
    // default choices the pay type is 0 and the call type 2.
    TBatchReportParams p = TfrmBatchPrintReports::Params();
    p.CallsPayType = rgCallsPayType->checkedId();
    p.CallsCallType = rgCallsCallType->checkedId();
    return p;
}
