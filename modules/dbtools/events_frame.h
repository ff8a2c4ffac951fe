#pragma once
// The "События" page of the billing program: the event log of a period filtered by type, level
// and text, the current event's full text below with its debug reference as a link into the
// billing server's log, and the server log files in the log viewer.

#include "dbtools/data/db_tools.h"

#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class TbuDBConnection;

class TframeEvents : public QWidget
{
    Q_OBJECT
public:
    explicit TframeEvents(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB);
    void Refresh();
    QList<TEventRow> Events() const { return FEvents; }
    bool SelectEvent(qint64 AId);
    // The reference of the current event (empty when none).
    QString HotText() const { return FHot.Ref; }
    // The lines of the current event's reference in the billing log (what a click on it shows).
    void OpenHotLink();
    // "Значение записи": every field of the current event, the hidden ones too (a double click).
    void ShowCurrentRecord();
    static QList<QPair<QString, QString>> RecordFields(const TEventRow &AEvent);
    // A log file in the viewer: empty name for the billing log, searched for the reference.
    void OpenLog(const QString &ACaption, const QString &AFile, const QString &AGrep);

    // How the texts and the viewer are shown; the defaults open them modally.
    std::function<void(const QString &, const QString &)> ShowText;
    std::function<void(QDialog *)> ShowDialog;

    QDateTimeEdit *edFrom = nullptr, *edTo = nullptr;
    QComboBox *cbEventTypes = nullptr, *cbEventLevels = nullptr;
    QLineEdit *edFilter = nullptr;
    QAction *acBillLog = nullptr, *acBillingLog = nullptr, *acRadiusLog = nullptr, *acRefresh = nullptr;
    QAction *acAseTrigger = nullptr; // the error-logging switch, offered by right
    // Switches the trigger (the action's click).
    void SwitchAse();
    QTreeWidget *vstEvents = nullptr;
    QTextBrowser *reDescription = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CurrentChanged();
    void UpdateAse();
    int FAseStatus = 0; // 0 not asked (or not offered), 1 on, 2 off
    TbuDBConnection *FDB = nullptr;
    QList<TEventRow> FEvents;
    TDebugRef FHot;
};
