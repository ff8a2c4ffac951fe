#pragma once
// The references browser: one window listing every reference container of the metadata (a
// container with a view:reference-form element), grouped by category, with a filter box; the
// chosen reference's rows show beside the list in a reference frame, editable as far as the
// metadata's flags and the user's rights allow. A reference opens in a window of its own too.

#include "references/reference_frame.h"

#include "ui/data_form.h"
#include "ui/grid_frames.h"

#include <QPointer>

#include <functional>

class QLineEdit;
class QSplitter;
class QToolBar;
class TbuDatabase;
class TbvxStatusBar;

// Called once per candidate container while the list is built; CanBrowse false leaves it out.
using TOnContainerAllow = std::function<void(TbuDataContainer *AContainer, bool &CanBrowse)>;

class TframeReferences : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeReferences(QObject *AOwner = nullptr);

    QToolBar *tbQuickFilter = nullptr;
    QLineEdit *edQuickFilter = nullptr;
    QAction *tbiClearFilter = nullptr;

    TOnContainerAllow OnContainerAllow;
    // The container database the list is built from; empty: the data module's.
    TbuDatabase *ReferencesDatabase = nullptr;
    // Runs on every change of the current row.
    std::function<void()> OnCurrentChanged;

    // Rebuilds the list (the frame's refresh runs it).
    void LoadReferenceList();
    TbuDatabase *SourceDatabase() const;
    // Fields of the current row.
    TbuDataContainer *RowContainer(TbuRecord ARecord) const;
    QVariant RowValue(TbuRecord ARecord, const char *AField) const;

    void tbiClearFilterClick();
    void edQuickFilterChange();

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ApplyQuickFilter();
};

class TfrmReferences : public TswDataForm
{
    Q_OBJECT
public:
    // ADatabase: the container database to list (empty: the data module's).
    explicit TfrmReferences(QWidget *AOwner = nullptr, TswDlgOptions ADlgOptions = {}, TbuDatabase *ADatabase = nullptr,
                            const TOnContainerAllow &AFilter = {});
    ~TfrmReferences() override;

    QWidget *pnlMain = nullptr;
    TframeReferences *frameReferences = nullptr;
    QSplitter *Splitter = nullptr;
    TframeReference *frameReference = nullptr;
    TbvxStatusBar *StatusBar = nullptr;
    QMenu *pmReferences = nullptr;
    TbvxAction *acOpenInNewWindow = nullptr;

    void CurrentReferenceChanged();
    void SplitterMoved();
    void acOpenInNewWindowExecute();
    void acOpenInNewWindowUpdate(TbvxAction *A);
    // The title the window shows before the reference's caption.
    static QString Title();

    int GetFormVersion() override;

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void DoLocalize() override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void SetupUi();
    bool FOpened = false;
};

// Prepares a reference frame for one row of the browser's list (the embedded frame and frames
// in windows of their own).
void SetupReferenceFrame(TframeReference *AFrame, TframeReferences *AList, TbuRecord ARow);

// Shows the browser, bringing the open one to the front.
QPointer<TfrmReferences> ShowReferences(QWidget *AOwner, const TOnContainerAllow &AFilter,
                                        TbuDatabase *ADatabase = nullptr);
