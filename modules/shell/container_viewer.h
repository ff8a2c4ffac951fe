#pragma once
// "Datasets": the diagnostic window over the program's container database. On the left every
// container with its record count and load state (the debugging dictionary of containers), on
// the right all records of the chosen one with all their fields, hidden ones included.

#include "ui/colors.h"
#include "ui/data_frame.h"

#include <QPointer>

class QSplitter;
class QTimer;
class TbuDatabase;
class TswDataForm;
class TswDataFrameWrapper;

class TframeViewDataBase : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeViewDataBase(QObject *AOwner = nullptr);
    ~TframeViewDataBase() override;

    TswDataFrameWrapper *fraContainers = nullptr;
    TswDataFrameWrapper *fraRecords = nullptr;
    QSplitter *Splitter = nullptr;

    // The chosen container: the current row's, else the dictionary itself.
    TbuDataContainer *Container() const override;
    void SetContainer(TbuDataContainer *AContainer) override;
    // The current record of the records list, or null.
    TbuRecord Record() const;
    void SetRecord(TbuRecord ARecord);

    QString GetCaption() override;
    // The colour of a container's record count (0 for the normal text colour) and whether a
    // count is shown at all.
    static bool ShowsCount(const TbuDataContainer *AContainer);
    static TColor CountColor(const TbuDataContainer *AContainer);
    // The records step: the records list shows the chosen container.
    void ShowRecords();
    void UpdateStatus();

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoDone() override;

private:
    TbuDatabase *Database() const;
    QPointer<QTimer> FStatusTimer;
    TbuDataContainer *FShown = nullptr;
};

// The container database the viewer lists: the session's unless one is set (null resets).
void SetViewDatabase(TbuDatabase *ADatabase);
// Opens the viewer (or brings the open one forward) preset to the container and record of the
// focused grid; over an open modal window it stays usable.
QPointer<TswDataForm> ShowViewDatabase(QWidget *AOwner);
