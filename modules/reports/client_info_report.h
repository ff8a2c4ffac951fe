#pragma once
// "Отчет о клиенте": a report about the current client from a template linked to
// "client_info_report", shown in a preview inside the tab. The report runs again when the client
// or the template changes; requests that come while one runs make exactly one more run.

#include "shell/client_frame.h"
#include "ui/data_frame.h"

class QComboBox;
class QLabel;
class QPushButton;
class TrPreviewWidget;

class TframeClientInfoReport : public TswDataFrame, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframeClientInfoReport(QObject *AOwner = nullptr);
    ~TframeClientInfoReport() override;

    void AfterInit() override;
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override;
    QString GetCaption() override { return QStringLiteral("Отчет о клиенте"); }

    // Refills the template list (the saved choice kept when still linked).
    void FrameRefreshReports();
    void RefreshReport();
    qint64 ChosenID() const;
    int Runs() const { return FRuns; }

    QComboBox *cmbReports = nullptr;
    QPushButton *btnRefresh = nullptr;
    QLabel *lbNoClient = nullptr;
    TrPreviewWidget *Preview() const { return FPreview; }

private:
    // The preview's zoom, thumbnails and outline (shown, width) as the user left them.
    void SavePreviewState();
    void LoadPreviewState();
    qint64 FClientID = 0;
    bool FRefreshing = false;
    bool FNeedRefresh = false;
    bool FFilling = false;
    int FRuns = 0;
    TrPreviewWidget *FPreview = nullptr;
};

// Also the dialog of report files per client.
void RegisterClientInfoReportClasses();
