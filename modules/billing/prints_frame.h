#pragma once
// "Распечатки", the client tab of call listings: the client's service groups with their ticks,
// the listing type, period and format; "Показать" makes the listing of the focused group, the
// "Действие >>" menu those of the ticked groups (files, one file, mailing jobs).

#include "session/call_listings.h"
#include "shell/client_frame.h"
#include "ui/data_frame.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QMenu;
class QPushButton;
class QTreeWidget;

class TframePrints : public TswDataFrame, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframePrints(QObject *AOwner = nullptr);

    void AfterInit() override {}
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override {}
    QString GetCaption() override { return QStringLiteral("Распечатки"); }

    void Reload();
    TListingRequest Request() const;
    QList<TListingGroup> TickedGroups() const;
    // The focused group's listing: the text shown (text and CSV) or the PDF file opened. Returns
    // what was made: the text, or the PDF's file name.
    QString ShowListing();
    // The folder tree of "Сохранить в файлы" under ABaseDir.
    TListingFilesResult SaveToFiles(const QString &ABaseDir, const QString &ADirMask = QStringLiteral("Reports"),
                                    const QString &AFileMask = QString());

    QTreeWidget *GroupTree() const { return tvGroups; }
    QComboBox *TypeCombo() const { return cbPrintType; }
    QComboBox *FormatCombo() const { return cbFileFormat; }
    QDateEdit *FromEdit() const { return edFrom; }
    QDateEdit *ToEdit() const { return edTo; }
    QCheckBox *ShowEmpty() const { return chbShowEmpty; }

    // Opens a made PDF (the desktop's viewer); tests replace it.
    static std::function<void(const QString &AFile)> OpenFileHook;
    // Shows a text listing; tests replace it.
    static std::function<void(QWidget *AParent, const QString &AText)> ShowTextHook;

private:
    qint64 FClientID = 0;
    QList<TListingGroup> FGroups;
    QTreeWidget *tvGroups;
    QComboBox *cbPrintType, *cbFileFormat;
    QDateEdit *edFrom, *edTo;
    QCheckBox *chbShowEmpty;
    QPushButton *btnShow, *btnAction;
};

// The listing text as a PDF file (A4, monospaced).
void WriteListingPdf(const QString &AText, const QString &AFileName);
void RegisterPrintsClasses();
