#pragma once
// A window of several HTML pages, one per tab, optionally inside one root tab with a nested row
// of tabs: the protocols of long operations. The user previews, prints, saves and copies the
// page of the current tab. Links are never followed and only numeric image sources (icons of
// the image list) are resolved: a page's text is data, not a loader of files.

#include "ui/data_form.h"

#include <QPointer>
#include <QTextBrowser>

#include <memory>
#include <vector>

class QAction;
class QFileDialog;
class QMenu;
class QTabWidget;
class QToolBar;
class TbvxImageList;

// The page viewer: resolves "<img src=N>" from the window's image list and nothing else.
class THTMLPageViewer : public QTextBrowser
{
public:
    explicit THTMLPageViewer(QWidget *Parent = nullptr);
    QPointer<TbvxImageList> ImageList;
    QVariant loadResource(int Type, const QUrl &Name) override;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
};

class THTMLTag
{
public:
    QWidget *Page = nullptr;
    THTMLPageViewer *Viewer = nullptr;
    QString Title;
    QString Text;
};

class TfrmHTMLViewPaged : public TswDataForm
{
    Q_OBJECT
public:
    explicit TfrmHTMLViewPaged(QWidget *AOwner = nullptr);
    ~TfrmHTMLViewPaged() override;

    TbvxImageList *ImageList() const { return FImageList; }
    void SetImageList(TbvxImageList *Value) { FImageList = Value; }

    void CreateRootPage(const QString &Caption);
    void CreatePage(const QString &ATitle, const QString &ABody);
    void pc1Change();
    // The page of the current tab (of the nested row when the root tab is active), or none.
    THTMLTag *CurrentPage() const;
    const std::vector<std::unique_ptr<THTMLTag>> &lTags() const { return FTags; }
    QWidget *RootPage() const { return FRootPage; }

    QToolBar *TBXToolbar1 = nullptr;
    QTabWidget *pc1 = nullptr;
    QMenu *TBXPopupMenu1 = nullptr;
    QAction *acPreview = nullptr, *acPrint = nullptr, *acSave = nullptr, *acCopy = nullptr, *acCopyAsText = nullptr,
            *acClose = nullptr;

    void acPreviewExecute();
    void acPrintExecute();
    void acSaveExecute();
    // Writes the current page's text as UTF-8 (what the save dialog's OK does).
    void SaveCurrentPage(const QString &FileName);
    void acCopyExecute();
    void acCopyAsTextExecute();
    void UpdateActions();

private:
    std::vector<std::unique_ptr<THTMLTag>> FTags;
    QWidget *FRootPage = nullptr;
    QPointer<TbvxImageList> FImageList;
};
