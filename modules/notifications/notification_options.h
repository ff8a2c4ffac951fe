#pragma once
// The processing and gateway options of the sending: the processing flags, the SMS gateway's
// login, address and request templates, and the durations of delivery monitoring. The
// gateway's password and key are only ever written: the dialog shows whether they are set and
// takes a new one, never the stored one. Without the edit right everything is read-only.

#include "notifications/data/notification_sending.h"

#include "ui/data_form_dialog.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QLabel;
class TframeNotificationMonitorOptions;
class TframeNotificationTemplates;

class TfrmNotificationProcessOptions : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    explicit TfrmNotificationProcessOptions(QWidget *AOwner = nullptr);

    bool ReadOnly() const { return FReadOnly; }
    // What OK writes (in one transaction, committed).
    void SaveData();
    // Authorisation by key enables the key, otherwise login and password.
    void ApplyAuthRule();

    // The flags of "Опции обработки", bit i in chbOptions[i].
    std::array<QCheckBox *, 4> chbOptions{};
    QLineEdit *edLogin = nullptr, *edPassword = nullptr, *edAppId = nullptr, *edSMPTServerAddress = nullptr,
              *edPort = nullptr, *edShortReplyNumber = nullptr, *edSMSTime = nullptr, *edAuthType = nullptr,
              *edEncChannel = nullptr, *edCoding = nullptr, *edMaxSize = nullptr;
    QCheckBox *chkAuthByAppId = nullptr, *chbStopTrackDur = nullptr, *chbStopErrorDur = nullptr;
    QComboBox *cbSMSProtocolName = nullptr, *cbStopTrackDurQntType = nullptr, *cbStopErrorDurQntType = nullptr;
    QLineEdit *edStopTrackDur = nullptr, *edStopErrorDur = nullptr, *edDuplIntervalDur = nullptr;
    QPlainTextEdit *edSendReqTemplate = nullptr, *edStateReqTemplate = nullptr;
    QLabel *lblPasswordState = nullptr, *lblAppIdState = nullptr;
    QWidget *tsSMSOptions = nullptr, *tsSMSAddOptions = nullptr, *tsMonitoring = nullptr;
    // "Шаблоны": the message templates, made when the tab is first shown (their edits are
    // committed each on its own, whatever the dialog's OK or Cancel).
    QWidget *tsTemplates = nullptr;
    TframeNotificationTemplates *frameTemplates = nullptr;
    // "Мониторинг" over the monitoring options of each state (instead of tsMonitoring when the
    // schema keeps them).
    QWidget *tsMonitoring1 = nullptr;
    TframeNotificationMonitorOptions *frameMonitorOptions = nullptr;
    // Makes the templates frame on the first showing of its tab.
    void ShowTemplatesPage();

protected:
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void LoadValues();

    TNotificationProcessOptions FOptions;
    bool FReadOnly = true;
    bool FMonitor = false;
};
