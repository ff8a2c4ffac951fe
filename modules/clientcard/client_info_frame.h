#pragma once
// The HTML client card of the "Инфо" tab: one page built from the client's row, its debt
// notices, published notes and linked clients, shown in Qt's HTML viewer. Every value of the
// data is escaped on the page; its links are built from ids only and run only the card's own
// commands, their ids read back as integers.

#include "clientcard/data/client_info_page.h"
#include "shell/client_frame.h"

#include "ui/data_frame.h"

#include <QHash>
#include <QStringList>

#include <functional>

class QMenu;
class QAction;
class QTextBrowser;
class QUrl;
class THTMLWriter;
class TbuDataContainer;


class TframeClientInfo : public TswDataFrame, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframeClientInfo(QObject *AOwner = nullptr);
    ~TframeClientInfo() override;

    void AfterInit() override;
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override;

    // Builds the page again.
    void RefreshInfo();
    // A link of the page (the viewer's anchor clicks come here).
    void HotSpotClick(const QString &Target);

    qint64 ClientID() const { return FClientID; }
    const QString &SavedLastHTML() const { return FSavedLastHTML; }
    TItemTypes Expanded() const { return FExpanded; }
    bool PrintVersion() const { return FPrintVersion; }
    void SetPrintVersion(bool V);

    // The host goes to another client (a link of the linked-clients section).
    std::function<void(qint64 ClientID)> OnGoToClient;
    // Fired after the card changed the client record itself.
    std::function<void(QObject *Sender)> OnEditClient;
    // Opens http and mailto targets; the operating system's handler by default.
    std::function<void(const QUrl &Url)> OnOpenUrl;
    // The editors the card's links open, modal; tests replace them. True when confirmed.
    std::function<bool(qint64 ClientID, const QString &CategoryCode)> ShowRequisitesEditor;
    std::function<bool(qint64 ClientID)> ShowContactsEditor;
    std::function<int(TbuDataContainer *Persons)> ShowPersonEditor;
    std::function<bool(QString &Value, bool Physical, const QString &Target)> ShowAddressEditor;

    QTextBrowser *htInfo = nullptr;
    QMenu *TBXPopupMenu1 = nullptr;
    QAction *tbxCopy = nullptr;
    QAction *tbxSaveToFile = nullptr;
    QAction *tbxPrintVersion = nullptr;
    QAction *TBXItem1 = nullptr;
    QAction *TBXItem2 = nullptr;
    // Display options of the requisites, contacts and contracts blocks.
    QAction *tbxByContracts = nullptr;
    QAction *tbxActiveOnly = nullptr;
    QAction *tbxShowPeriod = nullptr;
    QAction *tbxShowEmptyClientParams = nullptr;
    QAction *tbxHideEmpty = nullptr;
    QAction *tbxShowHeader = nullptr;
    QAction *tbxShowTotals = nullptr;

    // The colours of the page (section "cl_info_colors" of the settings), for all cards.
    static QHash<QString, QString> &Colors();

private:
    void SetupUi();
    void PopupMenu(const QPoint &Pos);
    void DefineMacros(THTMLWriter &W);
    void WriteStyle(THTMLWriter &W);
    bool WriteClientHeader(THTMLWriter &W);
    void WriteDebts(THTMLWriter &W);
    void WriteNotes(THTMLWriter &W);
    void WriteLinkedClients(THTMLWriter &W);
    void WriteRemark(THTMLWriter &W);
    void WritePrintHeader(THTMLWriter &W);
    void WritePrintFooter(THTMLWriter &W);
    void WriteRow(THTMLWriter &W, const QStringList &Cells, const QString &Color);
    void WriteHeaderRow(THTMLWriter &W, const QStringList &Captions, const QString &Color);
    void Message(const QString &Text);
    QString Color(const QString &Key) const;
    bool ClientExists();
    void SetupOptionActions();
    void EditContactPerson(const QString &Key);
    void EditAddress(const QString &Column);

    // The lower blocks and the display options they share with the header's blocks.
    TClientInfoPage FPage;
    qint64 &FClientID = FPage.FClientID;
    TItemTypes &FLoaded = FPage.FLoaded;
    TItemTypes &FExpanded = FPage.FExpanded;
    // "note_child_expand<id>" and whether that continuation is shown.
    QList<QPair<QString, bool>> FExpandedNotes;
    bool &FPrintVersion = FPage.FPrintVersion;
    QString FSavedLastHTML;
    // The client's row read at the last build.
    QString FRemark, FExportCode;
    bool FFound = false;
    bool &FByContracts = FPage.FByContracts;
    bool &FActiveOnly = FPage.FActiveOnly;
    bool &FHideEmptySW = FPage.FHideEmptySW;
    bool &FShowEmptyClientParams = FPage.FShowEmptyClientParams;
    bool &FShowPeriod = FPage.FShowPeriod;
    bool &FShowHeaders = FPage.FShowHeaders;
    bool &FShowTotals = FPage.FShowTotals;
};
