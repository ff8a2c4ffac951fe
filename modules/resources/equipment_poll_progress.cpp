// The equipment poll of resources under the progress window.
#include "resources/equipment_poll_progress.h"

#include "resources/data/equipment_poll.h"

#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/progress_form.h"

namespace {

// The poll's progress told to the progress window.
class TProgressWindow : public IEquipmentPollProgress
{
public:
    // The form is borrowed: this adapter neither creates nor deletes it, so it must not outlive
    // the progress callback that supplied the pointer.
    explicit TProgressWindow(TfrmProgress *AForm) : FForm(AForm) {}
    void SetStatus(const QString &AStatus, int APos) override { FForm->SetStatus(AStatus, APos); }
    void SetStatus(const QString &AStatus) override { FForm->SetStatus(AStatus); }
    void SetMaxPos(int AValue) override { FForm->SetMaxPos(AValue); }
    void ProcessMessages() override { FForm->ProcessMessages(); }
    void SetPosition(int AValue) override { FForm->SetPosition(AValue); }
    void CheckCanceled(int APos) override { FForm->CheckCanceled(APos); }

private:
    TfrmProgress *FForm;
};

// A failure in a message box; a cancel says nothing.
void ErrorBox(QObject *Sender, const std::exception &E)
{
    if (dynamic_cast<const EAbort *>(&E))
        return;
    // Exception carries its text as a QString; another std::exception offers only the bytes of
    // what(), which are read as UTF-8.
    const auto *own = dynamic_cast<const Exception *>(&E);
    MsgError(Sender, own ? own->Message() : QString::fromUtf8(E.what()));
}

} // namespace

void ScanWiresStatus(QWidget *AOwner, qint32 ScanByType, qint64 ScanByID, TbuRecordSet *WiresRecords,
                     TbuDatabase *ADatabase, TbuDBConnection *ADB,
                     const std::function<void(const QStringList &AFound)> &AShowFound)
{
    ExecuteWithProgress(
        AOwner, QStringLiteral("Опрос оборудования..."),
        [&](TfrmProgress *f, qint32 &r) {
            // The result starts at -1 and becomes 0 after Run returns, so an exception or a cancel
            // thrown out of the poll leaves -1 behind.
            r = -1;
            // The adapter lives on the callback's stack, which is enough because Run receives it
            // by reference and is finished before the callback ends.
            TProgressWindow progress(f);
            TEquipmentPoll::Run(ADatabase, ADB, ScanByType, ScanByID, WiresRecords, progress, AShowFound);
            r = 0;
        },
        ErrorBox);
}

void ScanWiresStatus(QWidget *AOwner, qint32 ScanByType, qint64 ScanByID, TbuRecordSet *WiresRecords)
{
    // No AShowFound is passed, so the longer overload's empty default applies and names found by
    // the poll are not reported to this caller.
    ScanWiresStatus(AOwner, ScanByType, ScanByID, WiresRecords, CurrentDatabase(), CurrentDBConnection());
}
