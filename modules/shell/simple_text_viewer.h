#pragma once
// A read-only text in a modal window: save in one of three encodings, font, word wrap and a
// line search by text or wildcard pattern. ShowTextView opens it.

#include "ui/base_forms.h"

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class TbvxStatusBar;

class TfrmTextView : public TBaseForm
{
    Q_OBJECT
public:
    // The save dialog's filters, numbered from 1 as the dialog numbers them.
    enum TSaveFilter { sfAnsi = 1, sfUnicode = 2, sfUtf8 = 3, sfLog = 4, sfAll = 5 };

    explicit TfrmTextView(QWidget *AOwner = nullptr);
    ~TfrmTextView() override;

    QToolBar *tbMain = nullptr;
    QAction *tbiSave = nullptr, *tbiFont = nullptr, *tbiWordWrap = nullptr, *tbiSearch = nullptr;
    QLineEdit *edSearch = nullptr;
    QPlainTextEdit *mmText = nullptr;
    TbvxStatusBar *sbMain = nullptr;

    void SetText(const QString &AText);
    QString SectionName() const override { return FSectionName; }
    int LastIndex() const { return FLastIndex; }

    // The toolbar's commands; the dialogs are asked first.
    void SaveToFileExecute();
    void ChangeFontExecute();
    void WordWrapExecute();
    // Writes the memo's text by the filter's encoding (what the save dialog's OK does).
    void SaveToFile(const QString &FileName, int FilterIndex) const;
    void SetWordWrap(bool Value);
    void ApplyFont(const QFont &AFont);
    void SearchNextLine();

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ShowLineCount();

    QString FSectionName;
    int FLastIndex = 0;
};

// Opens the viewer owned by AOwner with the text, modally; an empty caption keeps "Text View".
void ShowTextView(QWidget *AOwner, const QString &Caption, const QString &Text);
