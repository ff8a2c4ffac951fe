#pragma once
// The plain-text editor of a text document template (TfrmDocTemplateEditorW). It knows nothing
// of the database: its owner sets the caption, the text and the save handler, may add menu
// actions (a parameter inserted at the caret), shows it modally and reads Text back.

#include "ui/actions.h"
#include "ui/data_form.h"

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QDialog;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class QToolButton;

class TfrmDocTemplateEditorW;
using TOnSave = std::function<void(TfrmDocTemplateEditorW *Sender, const QString &Text)>;
using TOnMenuAction = std::function<void(QPlainTextEdit *Editor, int Data)>;

struct TbuMenuAction
{
    QString Caption;
    TOnMenuAction OnAction;
    int Data = 0;
};

class TfrmDocTemplateEditorW : public TswDataForm
{
    Q_OBJECT
public:
    explicit TfrmDocTemplateEditorW(QWidget *AOwner = nullptr);
    ~TfrmDocTemplateEditorW() override;

    // Call before showing: each action becomes an item of the editor's context menu.
    void AddAction(const QString &ACaption, TOnMenuAction OnAction, int Data);

    QString Text;
    TOnSave FOnSave;
    std::vector<std::unique_ptr<TbuMenuAction>> FActions;
    bool FModified = false;

    QPlainTextEdit *mmEditor = nullptr;
    QToolBar *tbMain = nullptr;
    QToolButton *btnSave = nullptr;
    QMenu *mnEditor = nullptr;
    TbvxAction *acSave, *acSaveAndExit, *acCancelEdit, *acUndo, *acCut, *acCopy, *acPaste, *acDelete, *acSelectAll,
        *acLoadFromFile, *acSaveToFile, *acSearch, *acSearchNext, *acFont;

    // The file and font choosers (tests replace them). A file chooser gives the path, empty when
    // cancelled, and the index (from 0) of the filter taken.
    std::function<QString(const QString &Title, const QStringList &Filters, int &FilterIndex)> GetOpenFile, GetSaveFile;
    std::function<bool(QFont &Font)> ChooseFont;
    std::function<void()> Beep;

    // The find dialog's state; FindNext searches forward from the selection.
    QString FFindText;
    bool FMatchCase = false;
    bool FindNext();
    // The filter the save dialog preselects (UTF8 after a UTF-8 load).
    int FSaveFilterIndex = 2;
    QDialog *dlgFind = nullptr;
    QLineEdit *edFind = nullptr;
    QCheckBox *chkMatchCase = nullptr;

    void acSaveExecute();
    void acSaveAndExitExecute();
    void acLoadFromFileExecute();
    void acSaveToFileExecute();
    void acSearchExecute();
    void acSearchNextExecute();
    void acFontExecute();

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void BuildFindDialog();
    void UpdateActions();
    bool FShown = false;
    // The encoding the last standard load found (UTF-8, UTF-16) or none: the system ANSI page.
    QByteArray FLoadedEncoding;
};
