/*
 * Runs the report chosen in a combo box for the current client and shows its pages in a preview
 * inside the tab. A new client, another template, the button and the frame's refresh hooks can all
 * lead to RefreshReport, which drops the old preview, prepares pages through a TDR and builds a
 * new preview. Two flags fold requests that arrive during a run into a later one. The last
 * template and the look of the preview share one settings section: they are saved before a preview
 * is destroyed and applied once the next one has its pages.
 */
#include "reports/client_info_report.h"

#include "reports/batch_report_files.h"
#include "reports/report_module.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "reportui/report_preview.h"
#include "ui/class_registry.h"

#include <QComboBox>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QListWidget>
#include <QAction>
#include <QVBoxLayout>

namespace {
// Used twice: it picks the links that belong in the combo, and it is the context name handed to
// the report run.
const QString kCode = QStringLiteral("client_info_report");
const QString kSection = QStringLiteral("TframeClientInfoReport");
} // namespace

TframeClientInfoReport::TframeClientInfoReport(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameClientInfoReport"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Отчёт:"), this));
    cmbReports = new QComboBox(this);
    cmbReports->setObjectName(QStringLiteral("cmbReports"));
    cmbReports->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(cmbReports);
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    bar->addWidget(btnRefresh);
    bar->addStretch();
    l->addLayout(bar);
    lbNoClient = new QLabel(QStringLiteral("Выберите клиента"), this);
    QFont f = lbNoClient->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    lbNoClient->setFont(f);
    lbNoClient->setAlignment(Qt::AlignCenter);
    l->addWidget(lbNoClient, 1);
    SetCanRefresh(true);
    OnRefresh = [this](TswDataFrame *) { RefreshReport(); };
    OnRefreshReports = [this](TswDataFrame *) { FrameRefreshReports(); };
    // The signal also comes for index changes made by code, so a refill must not start a report
    // for each index it passes through. FrameRefreshReports compares the choice itself when it is
    // done.
    connect(cmbReports, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            RefreshReport();
    });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { RefreshReport(); });
}

// The preview is a child widget and is destroyed only after this body, by the base class, so its
// state can still be read here.
TframeClientInfoReport::~TframeClientInfoReport() { SavePreviewState(); }

// With the client at 0 the refreshes started from here prepare no report; they leave the label on
// show until UpdateClient brings an id.
void TframeClientInfoReport::AfterInit()
{
    FClientID = 0;
    FrameRefreshReports();
    ConfigChanged();
}

void TframeClientInfoReport::UpdateClient(qint64 AClientID)
{
    // Compared before the new id is stored. The same client given again runs nothing unless a
    // request is still waiting.
    const bool run = FNeedRefresh || AClientID != FClientID;
    FClientID = AClientID;
    if (run)
        RefreshReport();
}

// Acts only while the first template of the list is chosen; an empty combo has index -1 and is
// left alone.
void TframeClientInfoReport::ConfigChanged()
{
    if (cmbReports->currentIndex() == 0)
        RefreshReport();
}

// 0 stands for "nothing chosen"; callers test for an id above 0 before they store or run it.
qint64 TframeClientInfoReport::ChosenID() const
{
    return cmbReports->currentIndex() < 0 ? 0 : cmbReports->currentData().toLongLong();
}

void TframeClientInfoReport::FrameRefreshReports()
{
    // Kept for the comparison at the end, and stored now so that the lookup after the refill finds
    // the present choice again.
    const qint64 before = ChosenID();
    if (TGlobalConfig *c = GlobalConfig(); c && before > 0)
        c->WriteInteger(kSection, QStringLiteral("last_report_id"), int(before));
    {
        FFilling = true;
        const QSignalBlocker block(cmbReports);
        cmbReports->clear();
        QList<TReportLink> links;
        qint64 app = 0;
        try {
            links = TReportStore::Links(0);
            // Without an instance app stays 0, which turns the program filter below off.
            if (TDR *dr = TDR::Instance())
                app = dr->ApplicationID();
        } catch (const std::exception &) {
            // Without the catalogue the list stays empty and the tab empty.
        }
        // The links of this program's object (or of the one every program shares), by name.
        std::stable_sort(links.begin(), links.end(), [](const TReportLink &a, const TReportLink &b) { return a.ReportName < b.ReportName; });
        // With app 3, links of application 0 and 3 pass and one of application 5 does not. A
        // second link to a report already listed is dropped, so the first by name gives the
        // caption and an id has one index.
        for (const TReportLink &l : links)
            if (l.ObjCode == kCode && (app == 0 || l.ApplicationID == 0 || l.ApplicationID == app)
                && cmbReports->findData(l.ReportID) < 0)
                cmbReports->addItem(l.ReportName, l.ReportID);
        const int saved = cmbReports->findData(qint64(GlobalReadInteger(kSection, QStringLiteral("last_report_id"), 0)));
        // A saved report that is no longer linked falls back to the first entry, and an empty list
        // to no choice.
        cmbReports->setCurrentIndex(saved >= 0 ? saved : (cmbReports->count() > 0 ? 0 : -1));
        FFilling = false;
    }
    // Ids are compared, not indexes, since the same report may have moved in the list. An
    // unchanged choice keeps the preview as it is.
    if (ChosenID() != before)
        RefreshReport();
}

void TframeClientInfoReport::SavePreviewState()
{
    if (!FPreview)
        return;
    TGlobalConfig *c = GlobalConfig();
    if (!c)
        return;
    c->WriteString(kSection, QStringLiteral("Zoom"), QString::number(FPreview->Zoom()));
    // isHidden tells whether the panel itself was switched off. isVisible would also be false when
    // just the tab around it is not on screen.
    c->WriteBoolean(kSection, QStringLiteral("ThumbnailVisible"), !FPreview->Thumbnails()->isHidden());
    // A report without an outline says nothing about the user's wish for one.
    if (FPreview->Outline()->topLevelItemCount() > 0) {
        const bool shown = !FPreview->Outline()->isHidden();
        c->WriteBoolean(kSection, QStringLiteral("OutlineVisible"), shown);
        // Only a laid-out outline has the width the user gave it.
        if (shown && FPreview->isVisible() && FPreview->Outline()->width() > 0)
            c->WriteInteger(kSection, QStringLiteral("OutlineWidth"), FPreview->Outline()->width());
    }
}

// Needs FPreview with its pages already set, because the number of outline items decides whether
// the outline settings apply.
void TframeClientInfoReport::LoadPreviewState()
{
    bool ok = false;
    const double zoom = GlobalReadString(kSection, QStringLiteral("Zoom"), QString()).toDouble(&ok);
    // A stored text that is not a number, or is zero or less, leaves the preview at its own zoom.
    if (ok && zoom > 0)
        FPreview->SetZoom(zoom);
    const bool thumbs = GlobalReadBoolean(kSection, QStringLiteral("ThumbnailVisible"), true);
    FPreview->Thumbnails()->setVisible(thumbs);
    QAction *a = FPreview->ToolBar()->addAction(QStringLiteral("Миниатюры"));
    a->setObjectName(QStringLiteral("acThumbnails"));
    a->setToolTip(QStringLiteral("Показать/скрыть миниатюры страниц"));
    a->setCheckable(true);
    a->setChecked(thumbs);
    TrPreviewWidget *preview = FPreview;
    // Connected after setChecked, so the initial state raises no toggle. The preview is the
    // context object, so the connection ends with it, and the captured pointer cannot come to mean
    // a later preview.
    connect(a, &QAction::toggled, preview, [preview](bool On) { preview->Thumbnails()->setVisible(On); });
    if (FPreview->Outline()->topLevelItemCount() == 0)
        return;
    FPreview->ShowOutline(GlobalReadBoolean(kSection, QStringLiteral("OutlineVisible"), true));
    const int width = GlobalReadInteger(kSection, QStringLiteral("OutlineWidth"), 0);
    if (auto *split = qobject_cast<QSplitter *>(FPreview->Outline()->parentWidget()); split && width > 0) {
        QList<int> sizes = split->sizes();
        const int at = split->indexOf(FPreview->Outline());
        if (at >= 0 && at < sizes.size()) {
            // Only the outline's pane is changed: {200, 800} with a stored width of 300 becomes
            // {300, 800}, which the splitter then fits to its own length.
            sizes[at] = width;
            split->setSizes(sizes);
        }
    }
}

void TframeClientInfoReport::RefreshReport()
{
    // While a report for client 5 runs, UpdateClient(7) and then UpdateClient(9) just set the flag
    // and the id. The run that follows is for 9, and 7 is not prepared at all.
    if (FRefreshing) {
        FNeedRefresh = true;
        return;
    }
    FRefreshing = true;
    // Cleared at the start, so a request that comes later in this run is still seen at the end.
    FNeedRefresh = false;
    const qint64 id = ChosenID();
    if (id > 0)
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteInteger(kSection, QStringLiteral("last_report_id"), int(id));
    SavePreviewState();
    delete FPreview;
    // SavePreviewState and the destructor test this pointer, and a run that yields no pages leaves
    // it null.
    FPreview = nullptr;
    // Shown first and hidden only when a preview is in place, so it also stays after a failed run
    // or without a client.
    lbNoClient->show();
    if (FClientID > 0 && id > 0) {
        // Counts started runs, whether or not they give pages.
        ++FRuns;
        TDR *dr = TDR::Instance();
        std::unique_ptr<TDR> own;
        if (!dr) {
            own = std::make_unique<TDR>();
            dr = own.get();
        }
        try {
            // The TDR may be the shared instance, so these parameters are set anew for each run.
            dr->Params().RunMode = TRunMode::rmContext;
            dr->Params().ContextName = kCode;
            dr->Params().ContextCode.clear();
            dr->Params().CurrentRecord = {{QStringLiteral("client_id"), FClientID}};
            TrPreparedPages pages;
            // A copy, so the engine's variable names the same client as the record above even if
            // FClientID changes during the run.
            const qint64 client = FClientID;
            if (dr->PrepareReport(id, pages, [client](TrEngine &AEngine) {
                    AEngine.SetVariable(QStringLiteral("ClientID"), QString::number(client));
                })) {
                FPreview = new TrPreviewWidget(this);
                FPreview->setObjectName(QStringLiteral("FfrxPreviewForm"));
                FPreview->SetPages(pages);
                TrPreviewWidget *preview = FPreview;
                FPreview->OnPrint = [this, preview] {
                    QPrinter printer(QPrinter::HighResolution);
                    QPrintDialog dlg(&printer, this);
                    dlg.setMinMax(1, preview->Pages().Count());
                    if (dlg.exec() != QDialog::Accepted)
                        return;
                    const bool range = printer.printRange() == QPrinter::PageRange;
                    try {
                        // The dialog counts pages from 1 and PrintPages from 0: pages 2 to 4 go in
                        // as 1 and 3, the whole report as 0 and -1.
                        PrintPages(printer, preview->Pages(), range ? printer.fromPage() - 1 : 0, range ? printer.toPage() - 1 : -1);
                    } catch (const EAbort &) {
                    } catch (const Exception &e) {
                        MsgError(this, e.Message());
                    }
                };
                FPreview->OnExport = [this, preview](const TrExportFilter &AFilter) {
                    QFileDialog dlg(this, QStringLiteral("Экспорт: ") + AFilter.Description);
                    dlg.setOption(QFileDialog::DontUseNativeDialog);
                    dlg.setAcceptMode(QFileDialog::AcceptSave);
                    // The suffix goes without its dot and the name filter with it: ".pdf" gives
                    // "pdf" here and "(*.pdf)" below.
                    dlg.setDefaultSuffix(AFilter.Extension.mid(1));
                    dlg.setNameFilter(AFilter.Description + QStringLiteral(" (*") + AFilter.Extension + QLatin1Char(')'));
                    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
                        return;
                    try {
                        AFilter.Export(preview->Pages(), dlg.selectedFiles().first(), {}, {});
                    } catch (const EAbort &) {
                    } catch (const Exception &e) {
                        MsgError(this, e.Message());
                    }
                };
                LoadPreviewState();
                static_cast<QVBoxLayout *>(layout())->addWidget(FPreview, 1);
                lbNoClient->hide();
            }
        } catch (const EAbort &) {
        } catch (const Exception &e) {
            // The handlers continue to the reset of FRefreshing. An exception leaving the method
            // would keep the flag set, and later requests would only be noted.
            MsgError(this, e.Message());
        } catch (const std::exception &e) {
            MsgError(this, QString::fromLocal8Bit(e.what()));
        }
    }
    // Reset before the repeat, which would otherwise just set FNeedRefresh and return.
    FRefreshing = false;
    if (FNeedRefresh)
        RefreshReport();
}

void RegisterClientInfoReportClasses()
{
    TbvxClassRegistry::Register<TframeClientInfoReport>(QStringLiteral("TframeClientInfoReport"));
    TbvxClassRegistry::Register<TfrmDetailedCallsBatchReport>(QStringLiteral("TfrmDetailedCallsBatchReport"));
}
