#pragma once
// The tabbed viewer of text files ("Файл"): opens, edits and saves plain text, MS-DOS (CP866)
// text and RTF files (RTF is shown as its text, the control words removed), finds and replaces,
// and prints a tab or all tabs paginated onto the printer with a header from page 2 on and a
// footer on every page (macros &p, &c, &d, &t). Each tab keeps its own code page.

#include "ui/base_forms.h"

#include <QFont>
#include <QMarginsF>
#include <QPointer>

#include <memory>
#include <vector>

class QAction;
class QIODevice;
class QMenu;
class QPrinter;
class QTabWidget;
class QTextEdit;
class QToolBar;
class TbvxStatusBar;
class TTextFindDialog;

// One tab: where its text came from and how it is encoded.
class TRichWrap
{
public:
    enum TFileType { ftRtf = 1, ftText = 2, ftDosText = 3, ftAll = 4 };

    QString FileName;
    QString PrintTitle;
    QIODevice *Stream = nullptr; // not owned
    int LastPos = 0;
    QTextEdit *Rich = nullptr;
    // Plain text or RTF; the MS-DOS code page for reading and writing this tab only.
    bool PlainText = true;
    bool DosEncoding = false;
    // The filter the file dialogs of this tab start with.
    int FilterIndex = ftText;
};

class TfrmTextFilesViewer : public TBaseForm
{
    Q_OBJECT
public:
    explicit TfrmTextFilesViewer(QWidget *AOwner = nullptr);
    ~TfrmTextFilesViewer() override;

    // The wrap of the active tab.
    TRichWrap *FCurrent = nullptr;
    QString ClientName;
    // "left|right"; without "|" all of it is the left text.
    QString Header;
    QString Footer;

    QTabWidget *pcMain = nullptr;
    QToolBar *tbMain = nullptr;
    TbvxStatusBar *sbMain = nullptr;
    QMenu *mnuFile = nullptr, *mnuEdit = nullptr, *mnuView = nullptr;
    QAction *acOpen = nullptr, *acSave = nullptr, *acSaveAs = nullptr, *acPageSetup = nullptr,
            *acPrinterSetup = nullptr, *acPrint = nullptr, *acPrintAll = nullptr, *acExit = nullptr;
    QAction *acUndo = nullptr, *acCut = nullptr, *acCopy = nullptr, *acPaste = nullptr, *acDelete = nullptr,
            *acFind = nullptr, *acReplace = nullptr, *acSelectAll = nullptr;
    QAction *acToolbar = nullptr, *acStatusBar = nullptr, *acWordWrap = nullptr, *acFont = nullptr;

    void AddEditor(const QString &Caption, const QString &FileName, const QString &PrintTitle,
                   QIODevice *Stream = nullptr);
    // Prints a stream on the current printer without any dialog.
    void PrintStream(const QString &PrintTitle, QIODevice *Stream);
    int TabCount() const { return int(FWraps.size()); }
    TRichWrap *Wrap(int Index) const { return FWraps.at(size_t(Index)).get(); }

    // The printer every print goes to (a test points it at a PDF file).
    QPrinter *Printer() const { return FPrinter.get(); }
    // Page margins in millimetres.
    QMarginsF Margins() const { return FMargins; }
    void SetMargins(const QMarginsF &Value) { FMargins = Value; }
    QFont DialogFont() const { return FFont; }
    void SetDialogFont(const QFont &Value) { FFont = Value; }

    // The file commands after their dialogs' OK: the filter numbers the file type.
    void OpenFile(const QString &AFileName, int AFilterIndex);
    void SaveFileAs(const QString &AFileName, int AFilterIndex);
    void SaveCurrent();
    // Find from the tab's last position; false (and the message) when nothing more was found.
    bool FindNextText(const QString &AText, bool MatchCase, bool WholeWord);
    // Replaces the selection by the text.
    void ReplaceSelection(const QString &AReplacement);
    // Replaces every occurrence in the tab; returns their number.
    int ReplaceAll(const QString &AText, const QString &AReplacement, bool MatchCase, bool WholeWord);
    void ApplyFont(const QFont &AFont);
    void SetWordWrap(bool Value);
    // Prints one editor: one job, the header from page 2 on, the footer on every page.
    void PrintRichEdit(QTextEdit *Editor, const QString &Title, const QString &AHeader, const QString &AFooter);
    // The header or footer text of a page with its macros expanded.
    QString ExpandMacros(const QString &Text, int Page) const;

    // The menu commands with their dialogs.
    void acOpenExecute();
    void acSaveExecute();
    void acSaveAsExecute();
    void acPageSetupExecute();
    void acPrinterSetupExecute();
    void acPrintExecute();
    void acPrintAllExecute();
    void acFindExecute();
    void acReplaceExecute();
    void acPasteExecute();
    void acFontExecute();

    // The controls after a change of text or tab.
    void UpdateControls();
    void UpdateCursorPos();
    void UpdateEditMenu();
    void TabChange();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void LoadWrap(TRichWrap &W);
    void SetPageRect();
    void OpenFindDialog(bool Replace);

    std::vector<std::unique_ptr<TRichWrap>> FWraps;
    std::unique_ptr<QPrinter> FPrinter;
    QMarginsF FMargins{15, 10, 10, 10};
    QFont FFont;
    QPointer<TTextFindDialog> FFindDialog;
    bool FLoaded = false;
};

// Reads text bytes: RTF as its text with the control words removed, MS-DOS text from CP866,
// other text from CP1251 (a UTF-8 byte-order mark marks UTF-8).
QString TextFromBytes(const QByteArray &Bytes, bool PlainText, bool DosEncoding);
// The bytes that saving writes: plain text with CR LF line ends in CP866 or CP1251, or a
// minimal RTF document of the text.
QByteArray TextToBytes(const QString &Text, bool PlainText, bool DosEncoding);
QString RtfToText(const QByteArray &Rtf);

// Opens the viewer owned by AOwner with one tab of the file, modally.
void ShowTextFile(QWidget *AOwner, const QString &Caption, const QString &FileName);
