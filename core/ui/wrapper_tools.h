#pragma once
// The grid tools of a program: one manager for every grid wrapper that uses them.
//
// Each registered grid gets a toolbar of grid commands (one per placement widget, shared by the
// grids placed there), the tools submenu in its popup menus (or the tools' own popup menu where
// it has none) and the one floating tools window, which works on the grid in use. The manager
// follows the focus: entering a grid or activating its window makes that grid current. It is
// made with the first registered wrapper and freed with the last.
//
// Everything the manager keeps of a grid (forms, menus, toolbars, wrappers) it holds through
// guarded pointers, and the toolbar's commands are actions on the grid with the widget-with-
// children shortcut context, so a shortcut acts only while that grid (or its toolbar) has focus.

#include <QObject>
#include <QToolBar>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QMenu;
class QToolBar;
class QWidget;
class TbvxAction;
class TfrmWrapperTools;
class TswVSTWrapper;
class TVirtualStringTree;

class TToolBarsListItem
{
public:
    TToolBarsListItem(TfrmWrapperTools *ATools, QWidget *AComponent, bool AVisible, const QString &ASectionName);
    ~TToolBarsListItem();
    TToolBarsListItem(const TToolBarsListItem &) = delete;
    TToolBarsListItem &operator=(const TToolBarsListItem &) = delete;

    TswVSTWrapper *CurrentWrapper() const { return FCurrentWrapper; }
    void LoadLayout(const QString &SectionName);
    void SaveLayout(const QString &SectionName);
    void EnableShorcuts(bool AValue);
    QToolBar *ToolBar() const { return FToolBar; }
    // The private copy of a template action, by the template's object name.
    TbvxAction *Action(const QString &Name) const;
    const std::vector<QPointer<TbvxAction>> &Actions() const { return FActions; }
    // The dock name of a placement widget: the same at every start.
    static QString DockName(QWidget *AComponent);

    QPointer<QWidget> FComponent;
    QPointer<QWidget> FForm;
    QPointer<QToolBar> FToolBar;
    QString FSectionName;
    TswVSTWrapper *FCurrentWrapper = nullptr;
    std::vector<QPointer<TbvxAction>> FActions;
    bool FShortCutsEnabled = false;
    int RefCount = 0;
};

class TMenuesListItem
{
public:
    TMenuesListItem(TfrmWrapperTools *ATools, QMenu *AMenu);
    ~TMenuesListItem();
    QPointer<QMenu> FMenu;
    QPointer<QAction> FSepMI, FSubMI;
    int RefCount = 0;
};

class TFormsListItem : public QObject
{
public:
    explicit TFormsListItem(QWidget *AForm);
    ~TFormsListItem() override;
    QPointer<QWidget> FForm;
    int RefCount = 0;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

class TswWrappersListItem : public QObject
{
public:
    TswWrappersListItem(TswVSTWrapper *AWrapper, TToolBarsListItem *AToolBar, QMenu *AHeaderPM, QMenu *APM, QWidget *AForm);
    ~TswWrappersListItem() override;
    TswVSTWrapper *FWrapper;
    QPointer<TVirtualStringTree> FTree;
    TToolBarsListItem *FToolBar; // identifies the toolbar item; never dereferenced after it goes
    QPointer<QMenu> FHeaderPopupMenu, FPopupMenu;
    QPointer<QWidget> FForm;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

class TswWrapperTools
{
public:
    TswWrapperTools();
    ~TswWrapperTools();
    TswWrapperTools(const TswWrapperTools &) = delete;
    TswWrapperTools &operator=(const TswWrapperTools &) = delete;

    void Add(TswVSTWrapper *AWrapper, QWidget *AComponent, bool AVisible, const QString &ASectionName);
    void Remove(TswVSTWrapper *AWrapper);
    int RefCount() const { return int(FWrappers.size()); }

    void OnFormActivate(TFormsListItem *Sender);
    void OnTreeEnter(TswWrappersListItem *Sender);
    void OnTreeExit(TswWrappersListItem *Sender);

    TswWrappersListItem *GetWrapperState(TswVSTWrapper *AWrapper) const;
    // Raises "Can't find a wrapper, assigned with %s" for a tree no registered wrapper owns.
    TswVSTWrapper *GetWrapper(TVirtualStringTree *VST) const;
    // Each raises "Can't find a toolbar" when there is none.
    TToolBarsListItem *GetToolBarsListItem(QToolBar *AToolBar) const;
    TToolBarsListItem *GetToolBarsListItem(TswVSTWrapper *AWrapper) const;
    TToolBarsListItem *GetToolBarsListItemByAction(const TbvxAction *AAction) const;
    TToolBarsListItem *FindToolBarsListItem(const TbvxAction *AAction) const;
    QToolBar *FindToolbarByWrapper(TswVSTWrapper *AWrapper) const;
    void UpdateShortcuts(TswVSTWrapper *AWrapper);
    void LoadState(TswVSTWrapper *AWrapper, const QString &Section);
    void SaveState(TswVSTWrapper *AWrapper, const QString &Section);

    TfrmWrapperTools *Tools() const { return frWrapTools.get(); }
    const std::vector<std::unique_ptr<TToolBarsListItem>> &ToolBars() const { return FToolbars; }
    const std::vector<std::unique_ptr<TMenuesListItem>> &Menues() const { return FMenues; }
    const std::vector<std::unique_ptr<TFormsListItem>> &Forms() const { return FForms; }
    const std::vector<std::unique_ptr<TswWrappersListItem>> &Wrappers() const { return FWrappers; }
    // The popup menu that a grid got, or that it had (the tools' own menu when it had none).
    QMenu *MenuFor(QMenu *AMenu);

private:
    void ReleaseMenu(QMenu *AMenu);
    std::vector<std::unique_ptr<TMenuesListItem>> FMenues;
    std::vector<std::unique_ptr<TToolBarsListItem>> FToolbars;
    std::vector<std::unique_ptr<TFormsListItem>> FForms;
    std::vector<std::unique_ptr<TswWrappersListItem>> FWrappers;
    std::unique_ptr<TfrmWrapperTools> frWrapTools;
};

extern TswWrapperTools *GlobalWrapperTools;

// What the wrappers call when they use the tools.
void AttachWrapperTools(TswVSTWrapper *AWrapper, QWidget *AComponent = nullptr, bool AVisible = true,
                        const QString &ASectionName = QString());
void DetachWrapperTools(TswVSTWrapper *AWrapper);
void SaveWrapperToolsState(TswVSTWrapper *AWrapper, const QString &Section);
void LoadWrapperToolsState(TswVSTWrapper *AWrapper, const QString &Section);
// Kinds: 0 records replaced, 1 columns, 2 sorting, 3 grouping, 4 filters, 5 formats, 6 totals.
void NotifyWrapperTools(TswVSTWrapper *AWrapper, quint8 Kind);
QToolBar *FindWrapperToolsToolBar(TswVSTWrapper *AWrapper);
