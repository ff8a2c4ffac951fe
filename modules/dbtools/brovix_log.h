#pragma once
// The viewer of a billing server's log file: the last lines of the file, filtered by a search
// text and, for the billing log, by day and time; found text, font, background and word wrap;
// the lines saved to a file. The file is read through the database, inside the log folder.

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class TbuDBConnection;

class TframeBrovixLog : public QDialog
{
    Q_OBJECT
public:
    explicit TframeBrovixLog(QWidget *Parent = nullptr);
    // The caption, the file (empty: the billing log) and a search text; with one the lines are
    // read at once.
    void Setup(TbuDBConnection *ADB, const QString &ACaption, const QString &AFile, const QString &AGrep);
    // Reads the lines as the controls ask ("Показать протокол").
    void ShowLog();
    // Finds the text from the last match on; false (and the next search from the top) when none.
    bool FindNext(const QString &AText, bool AMatchCase, bool AWholeWord);
    // Writes the shown text: 2 as UTF-16, 3 as UTF-8, any other filter in the system's code page.
    void SaveToFile(const QString &AFileName, int AFilterIndex) const;
    // The find dialog ("Найти"): from the top, with its match-case and whole-word options.
    void OpenFind();
    // Settings of the frame: read when it starts, written when it closes (the font when chosen).
    void LoadSettings();
    void SaveSettings() const;
    void done(int R) override;
    QString LogFileName() const { return FLogFileName; }
    QString ShownText() const;
    QByteArray RawText() const { return FUTF8Text; }

    QAction *acSave = nullptr, *acFont = nullptr, *acColor = nullptr, *acFind = nullptr, *acWordWrap = nullptr,
            *acShow = nullptr, *acUtf8 = nullptr;
    QLineEdit *edSearch = nullptr;
    QComboBox *cbLines = nullptr;
    QCheckBox *chbDate = nullptr, *chbTime = nullptr;
    QDateTimeEdit *edDate = nullptr;
    QPlainTextEdit *reLog = nullptr;
    QDialog *dlgFind = nullptr;
    QLineEdit *edFind = nullptr;
    QCheckBox *chbMatchCase = nullptr, *chbWholeWord = nullptr;

private:
    void FillText();
    TbuDBConnection *FDB = nullptr;
    QString FLogFileName, FGrepStr, FText;
    QByteArray FUTF8Text;
    int FLastPos = 0;
};
