#pragma once
// The system's global parameters: the custom-parameter editor over the values that belong to no
// entity, with OK, Cancel and Apply, and the change history of global_params. One window per run.

#include <QDialog>
#include <QPointer>

class QPushButton;
class QTabWidget;
class TEntityParamsEditor;

class TfrmGlobalParams : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGlobalParams(QWidget *Parent = nullptr);
    ~TfrmGlobalParams() override;

    // The open window brought to the front, or a new one shown (it frees itself when closed).
    static TfrmGlobalParams *ShowGlobalParams(QWidget *AOwner);
    static TfrmGlobalParams *Instance() { return FInstance; }

    TEntityParamsEditor *Editor() const { return FEditor; }
    // Saves every value with commit; Apply stays enabled when the save fails.
    void Apply();

    QTabWidget *PageControl = nullptr;
    QWidget *tsMain = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr, *btnApply = nullptr;

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    void done(int AResult) override;

private:
    // Whether the window may close: nothing unsaved, or the user's answer to "save?".
    bool CloseQuery();

    TEntityParamsEditor *FEditor = nullptr;
    bool FResultSet = false;
    static inline QPointer<TfrmGlobalParams> FInstance;
};
