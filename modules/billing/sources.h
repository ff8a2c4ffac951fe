#pragma once
// The usage-record sources of one service class: created, edited and deleted through the source
// card, and a source's equipment polled for its resources; also a modal chooser of one source.

#include "billing/data/source_list_routines.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QTableWidget;
class TbuDBConnection;

class TframeSources : public QWidget
{
    Q_OBJECT
public:
    explicit TframeSources(QWidget *Parent = nullptr);
    ~TframeSources() override;
    // AClass imposed by a caller disables the class selector; empty: the class kept last ('T').
    void Setup(TbuDBConnection *ADB, const QString &AClass = QString(), bool AReadOnly = false);
    void SetServiceClass(const QString &AClass);
    QString ServiceClass() const { return FServiceClass; }
    void Refresh();
    QList<TSourceRow> Rows() const { return FRows; }
    bool SelectSource(qint64 AId);
    qint64 CurrentId() const;
    QList<qint64> ChosenIds() const;
    void NewSource();
    void EditSource();
    void DeleteSources();
    void PollHardware();
    void UpdateActions();

    QLabel *lblServiceClass = nullptr;
    QComboBox *cmbServiceClass = nullptr;
    QTableWidget *grdSources = nullptr;
    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acHardwPoll = nullptr, *acRefresh = nullptr;
    // The source card on a source (0: a new one of the class); true when it was saved. Tests replace it.
    std::function<bool(QWidget *Owner, qint64 ASourceId, const QString &AClass)> EditCard;
    // Asks a Yes/No question; tests replace it.
    std::function<bool(QWidget *Owner, const QString &AText)> Confirm;
    // The equipment poll and the list of the polled resources; tests replace it.
    std::function<void(QWidget *Owner, const TSourceRow &ASource)> Poll;

private:
    TbuDBConnection *FDB = nullptr;
    QString FServiceClass;
    bool FReadOnly = false, FImposed = false;
    QList<TSourceRow> FRows;
};

// The single window of the sources.
TframeSources *ShowSources(QWidget *AMainWindow, TbuDBConnection *ADB);
// One source of the class chosen in a modal list; ASourceId is replaced only on OK.
bool ChooseSourceId(QWidget *AOwner, TbuDBConnection *ADB, const QString &AClass, qint64 &ASourceId);

// Draws the items of a sources combo box whose source is inactive (item data role
// kSourceInactiveRole true) as disabled ones.
inline constexpr int kSourceInactiveRole = Qt::UserRole + 7;
void InitSourcesComboBox(QComboBox *ACombo);
