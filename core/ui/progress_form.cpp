#include "ui/progress_form.h"

#include "base/wait_cursor.h"
#include "ui/progress_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QEvent::Type RunCallbackEvent = QEvent::Type(QEvent::User + 0x123);

// The application's standard error display: a message box, nothing for the silent abort.
void ShowApplicationException(QWidget *Owner, const std::exception &E)
{
    if (dynamic_cast<const EAbort *>(&E))
        return;
    const auto *own = dynamic_cast<const Exception *>(&E);
    const QString text = own ? own->Message() : QString::fromUtf8(E.what());
    QMessageBox::critical(Owner, QStringLiteral("Ошибка"), text);
}

} // namespace

TfrmProgress::TfrmProgress(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_clock(PrgsTickCount)
{
    setObjectName(QStringLiteral("frmProgress"));
    setFixedSize(359, 89);

    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setGeometry(12, 12, 335, 16);

    pbPosition = new QProgressBar(this);
    pbPosition->setObjectName(QStringLiteral("pbPosition"));
    pbPosition->setGeometry(6, 40, 347, 12);
    pbPosition->setTextVisible(false);
    pbPosition->setRange(0, 100);
    pbPosition->setValue(0);

    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setGeometry(278, 60, 75, 23);
    btCancel->setAutoDefault(false);
    connect(btCancel, &QPushButton::clicked, this, [this] { CancelClick(); });

    installEventFilter(this);
    lbStatus->installEventFilter(this);
    pbPosition->installEventFilter(this);
}

TfrmProgress::~TfrmProgress()
{
    FTaskBarProgressState = TTaskBarProgressState::None;
}

void TfrmProgress::SetCaption(const QString &ACaption)
{
    setWindowTitle(ACaption);
}

QString TfrmProgress::Status() const
{
    return lbStatus->text();
}

void TfrmProgress::SetStatus(const QString &AValue)
{
    lbStatus->setText(AValue);
    lbStatus->setToolTip(AValue);
    lbStatus->repaint();
}

void TfrmProgress::SetStatus(const QString &AStatus, int Pos)
{
    SetStatus(AStatus);
    CheckCanceled(Pos);
}

TTaskBarProgressState TfrmProgress::State() const
{
    return FTaskBarProgressState;
}

void TfrmProgress::SetState(TTaskBarProgressState AValue)
{
    // No taskbar progress display on this platform: the state is only kept.
    FTaskBarProgressState = AValue;
}

int TfrmProgress::Min() const
{
    return pbPosition->minimum();
}

int TfrmProgress::Max() const
{
    return pbPosition->maximum();
}

int TfrmProgress::Position() const
{
    return pbPosition->value();
}

void TfrmProgress::SetMinPos(int AValue)
{
    pbPosition->setMinimum(AValue);
}

void TfrmProgress::SetMaxPos(int AValue)
{
    pbPosition->setMaximum(AValue);
}

void TfrmProgress::SetPosition(int AValue)
{
    SetState(TTaskBarProgressState::Normal);
    // The bar ignores values outside its range; keep them at its ends instead.
    pbPosition->setValue(qBound(pbPosition->minimum(), AValue, pbPosition->maximum()));
}

void TfrmProgress::NextPosition()
{
    CheckCanceled(Position() + 1);
}

void TfrmProgress::CheckCanceled(int Pos)
{
    if (Pos >= 0)
        SetPosition(Pos);
    ProcessMessages();
    if (m_closeRequested) {
        m_closeRequested = false;
        btCancel->click();
    }
    if (Canceled)
        EProgressCancelled::CancelProgress();
}

void TfrmProgress::ProcessMessages()
{
    const quint64 now = m_clock();
    if (now - FLastTicks > 500) {
        QApplication::processEvents();
        FLastTicks = m_clock();
    }
}

void TfrmProgress::CancelClick()
{
    if (Canceled)
        return;
    SetState(TTaskBarProgressState::Paused);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Подтверждение"), QStringLiteral("Прервать процесс?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
    Canceled = box.exec() == QMessageBox::Yes;
    SetState(Canceled ? TTaskBarProgressState::Error : TTaskBarProgressState::Normal);
    QApplication::processEvents();
}

void TfrmProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The work starts once the window has been painted.
    if (!m_posted) {
        m_posted = true;
        QCoreApplication::postEvent(this, new QEvent(RunCallbackEvent));
    }
}

void TfrmProgress::customEvent(QEvent *event)
{
    if (event->type() == RunCallbackEvent)
        RunCallback();
    else
        QDialog::customEvent(event);
}

void TfrmProgress::RunCallback()
{
    QApplication::processEvents();
    FLastTicks = m_clock();
    try {
        BeginWaitCursor();
        struct TEnd
        {
            ~TEnd() { EndWaitCursor(); }
        } end;
        if (FCallback)
            FCallback(this, FResult);
    } catch (const std::exception &e) {
        SetState(TTaskBarProgressState::Error);
        try {
            if (FUserExceptionHandler)
                FUserExceptionHandler(this, e);
            else
                ShowApplicationException(this, e);
        } catch (...) {
            // Nothing may leave an event handler.
        }
    } catch (...) {
        SetState(TTaskBarProgressState::Error);
    }
    m_allowClose = true;
    accept();
}

void TfrmProgress::closeEvent(QCloseEvent *event)
{
    if (m_allowClose) {
        QDialog::closeEvent(event);
        return;
    }
    // Refused; the callback's next check treats it like the Cancel button.
    event->ignore();
    m_closeRequested = true;
}

void TfrmProgress::done(int r)
{
    if (!m_allowClose) {
        m_closeRequested = true;
        return;
    }
    QDialog::done(r);
}

void TfrmProgress::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        btCancel->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmProgress::eventFilter(QObject *watched, QEvent *event)
{
    // A left press on the window, the status or the bar drags the window.
    if (watched == this || watched == lbStatus || watched == pbPosition) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragOffset = me->globalPosition().toPoint() - frameGeometry().topLeft();
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (m_dragging && (me->buttons() & Qt::LeftButton)) {
                move(me->globalPosition().toPoint() - m_dragOffset);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_dragging = false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

qint32 ExecuteWithProgress(QWidget *AOwner, const QString &ACaption, TProgressCallback ACallback,
                           TExceptionEvent AExceptionHandler, void *&AData)
{
    QPointer<TfrmProgress> form = new TfrmProgress(AOwner);
    // Freed here; the owner may take it down first.
    struct TFree
    {
        QPointer<TfrmProgress> &Form;
        ~TFree() { delete Form.data(); }
    } freeForm{form};
    form->SetCaption(ACaption);
    form->SetCallback(std::move(ACallback));
    form->SetUserExceptionHandler(std::move(AExceptionHandler));
    form->SetData(AData);
    if (!AOwner)
        CentreOverActiveWindow(form);
    form->exec();
    if (!form)
        return 0;
    AData = form->Data();
    return form->Result();
}

qint32 ExecuteWithProgress(QWidget *AOwner, const QString &ACaption, TProgressCallback ACallback,
                           TExceptionEvent AExceptionHandler)
{
    void *data = nullptr;
    return ExecuteWithProgress(AOwner, ACaption, std::move(ACallback), std::move(AExceptionHandler), data);
}
