#pragma once
// A small modal window over one HTML text given by its caller: preview for printing, print, save
// to a file (UTF-8) and copy. The text is data: links are not followed and only numeric image
// sources of the given image list are resolved.

#include "ui/data_form.h"

#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class THTMLPageViewer;
class TbvxImageList;

class TfrmHTMLView : public TswDataForm
{
    Q_OBJECT
public:
    explicit TfrmHTMLView(QWidget *AOwner = nullptr);
    ~TfrmHTMLView() override;

    const QString &HTMLText() const { return FHTMLText; }
    void SetHTMLText(const QString &AText) { FHTMLText = AText; }
    TbvxImageList *ImageList() const { return FImageList; }
    void SetImageList(TbvxImageList *AList) { FImageList = AList; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int AContext) { FHelpContext = AContext; }

    // What the show event does: loads the text, takes its title, enables the actions.
    void LoadText();
    void acPreviewExecute();
    void acPrintExecute();
    void acSaveExecute();
    // Writes the text as UTF-8 (what the save dialog's OK does).
    void SaveToFile(const QString &FileName);
    void acCopyExecute();

    THTMLPageViewer *htInfo = nullptr;
    QToolBar *tbxToolbar = nullptr;
    QMenu *pmInfo = nullptr;
    QAction *tbxPreview = nullptr, *tbxPrint = nullptr, *tbxSave = nullptr, *acCopy = nullptr, *tbxClose = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    QString FHTMLText;
    int FHelpContext = -1;
    QPointer<TbvxImageList> FImageList;
};

// Shows AHTMLText modally (caption empty: "Просмотр", or the document's title when it has one;
// help context below 0: none) with the program's busy cursor suspended meanwhile.
void ShowHTMLView(QWidget *AOwner, const QString &ACaption, const QString &AHTMLText, TbvxImageList *AImageList = nullptr,
                  int AHelpContext = -1);
// Seam: when set, the window goes here instead of being shown modally (tests, shots).
std::function<void(TfrmHTMLView *)> &OnShowHTMLView();
