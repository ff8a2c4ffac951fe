#pragma once
// A comma-separated list edited as one value per line, with copy, paste, load, save and
// clear behind the "Действие >" menu.
//
// A plain QDialog for now: the data form dialog base it belongs under comes with the form and
// frame classes.

#include <QDialog>
#include <QString>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class TfrmSelectLines : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectLines(QWidget *AParent = nullptr);

    // The non-empty lines, trimmed, joined by "," without blanks; written: one line a value
    // (split at "," without quoting, trimmed, empty values skipped).
    QString AsString() const;
    void SetAsString(const QString &AValue);

    // The list as UTF-16 text without a byte-order mark, as the suite's files hold it. Raise
    // Exception on a file error; the list stays as it was.
    void LoadFromFile(const QString &AFileName);
    void SaveToFile(const QString &AFileName) const;

    QLabel *lbCaption = nullptr;
    QFrame *TntPanel3 = nullptr;
    QPlainTextEdit *mmLines = nullptr;
    QLabel *lbMenu = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *actCopy = nullptr;
    QAction *actPaste = nullptr;
    QAction *actLoad = nullptr;
    QAction *actSave = nullptr;
    QAction *actClear = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void SetupUi();
    void MenuPopup();
    void Load();
    void Save();
};

// True and the edited list on OK.
bool EditLines(QWidget *AOwner, const QString &ACaption, QString &AValue);
// Edits the control's text as lines; true only when OK changed it. The control gets the focus
// back in every case.
bool EditTextAsLines(QWidget *AOwner, const QString &ACaption, QLineEdit *AControl);
bool EditTextAsLines(QWidget *AOwner, const QString &ACaption, QComboBox *AControl);
