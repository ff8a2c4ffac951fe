#pragma once
// A grid frame that maintains a container record by record: New, New as copy, View, Edit, Delete
// and Refresh. New and Edit open the form class given for the purpose, else the container's
// record editor from its metadata; Delete asks first. The grid, its wrapper, the actions and their
// enabling by rights come from the wrapper frame below it.

#include "ui/grid_frames.h"

#include <functional>

class QAction;
class QWidget;

class TframeWrapperEdit : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeWrapperEdit(QObject *AOwner);

    // Builds the form used for New and Edit; empty: the record editor named by the metadata.
    std::function<std::unique_ptr<TBaseForm>(QWidget *AOwner)> EditFormClass;
    std::function<void(TframeWrapperEdit *Sender, TbuRecord ARecord)> OnCreateNewRecord;
    std::function<void(TframeWrapperEdit *Sender)> OnChangeRecord;

    void acNewExecute(QAction *Sender);
    void acEditExecute();
    void acViewExecute();
    void acDeleteExecute();
    void swDataFrameRefresh();

protected:
    virtual void EditRecordByForm(TbuRecord ARecord, bool &Handled, bool &Confirmed);
    virtual void DeleteRecordHook(TbuRecord ARecord, bool &Handled, bool &Deleted);
    void RepaintFocusedRow();
};

// Shortcuts of a frame's actions act only while its tree (grid) has the focus, so that two grid
// frames side by side each keep their own.
void RegisterTreeActionList(QObject *ActionList, QWidget *Tree);
void UnregisterTreeActionList(QObject *ActionList);
bool FindTreeOfActionList(QObject *ActionList, QWidget *&Tree);
