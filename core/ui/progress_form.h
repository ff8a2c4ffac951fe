#pragma once
// The modal progress window: a status line, a bar and a Cancel button around a callback that
// does the work once the window is on screen and asks the window now and then whether the
// user wants to stop.

#include "base/progress_manager.h"
#include "ground/exceptions.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class TfrmProgress;

// The silent abort of a progress-window callback: EProgressCancelled, one class with the
// progress manager's EProgressCanceled (base/progress_manager.h).

// The states of a taskbar progress display.
enum class TTaskBarProgressState { None, Indeterminate, Normal, Error, Paused };

using TProgressCallback = std::function<void(TfrmProgress *Form, qint32 &Result)>;
using TExceptionEvent = std::function<void(QObject *Sender, const std::exception &E)>;

class TfrmProgress : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmProgress(QWidget *AOwner = nullptr);
    ~TfrmProgress() override;

    void SetCaption(const QString &ACaption);
    QString Status() const;
    void SetStatus(const QString &AValue);
    void SetStatus(const QString &AStatus, int Pos);
    TTaskBarProgressState State() const;
    void SetState(TTaskBarProgressState AValue);
    int Min() const;
    int Max() const;
    int Position() const;
    void SetMinPos(int AValue);
    void SetMaxPos(int AValue);
    void SetPosition(int AValue);
    void NextPosition();
    // Raises EProgressCancelled once the user confirmed cancelling.
    void CheckCanceled(int Pos);
    // Handles pending events at most every 500 ms.
    void ProcessMessages();

    void SetCallback(TProgressCallback ACallback) { FCallback = std::move(ACallback); }
    qint32 Result() const { return FResult; }
    const TExceptionEvent &UserExceptionHandler() const { return FUserExceptionHandler; }
    void SetUserExceptionHandler(TExceptionEvent AHandler) { FUserExceptionHandler = std::move(AHandler); }
    void *Data() const { return FData; }
    void SetData(void *AData) { FData = AData; }
    // The clock of the message throttle; the monotonic tick count unless replaced.
    void SetClock(TPrgsClock AClock) { m_clock = std::move(AClock); }

    QLabel *lbStatus = nullptr;
    QProgressBar *pbPosition = nullptr;
    QPushButton *btCancel = nullptr;
    // The user confirmed cancelling.
    bool Canceled = false;

protected:
    void showEvent(QShowEvent *event) override;
    void customEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RunCallback();
    void CancelClick();

    TTaskBarProgressState FTaskBarProgressState = TTaskBarProgressState::None;
    TProgressCallback FCallback;
    qint32 FResult = 0;
    quint64 FLastTicks = 0;
    TExceptionEvent FUserExceptionHandler;
    void *FData = nullptr;
    TPrgsClock m_clock;
    bool m_posted = false;
    bool m_allowClose = false;
    bool m_closeRequested = false; // a close attempt while the callback runs
    QPoint m_dragOffset;
    bool m_dragging = false;
};

qint32 ExecuteWithProgress(QWidget *AOwner, const QString &ACaption, TProgressCallback ACallback,
                           TExceptionEvent AExceptionHandler = {});
qint32 ExecuteWithProgress(QWidget *AOwner, const QString &ACaption, TProgressCallback ACallback,
                           TExceptionEvent AExceptionHandler, void *&AData);
