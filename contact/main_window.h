#pragma once
// bxContact's main window: a client search and, for the found client, the contact page, its
// requests and its notes; the lists of all requests and all notes in windows of their own, and
// the "goto" link command that brings the user to a request.

#include "contact_page.h"

#include "base/url_command.h"
#include "ui/data_form.h"

#include <QPointer>
#include <QUrl>

#include <functional>

class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTextBrowser;
class QWidget;
class TframeCmplnts;
class TframeNotes;

class TfrmContactMain : public TswDataFormStatus
{
    Q_OBJECT
public:
    explicit TfrmContactMain(QWidget *AOwner = nullptr);
    ~TfrmContactMain() override;

    // The pages by their stored index; 0 and 4 have hidden tabs and no frame, and the older
    // complaints (2) have no frame in this program.
    enum TPage { pgControl = 0, pgInfo = 1, pgComplaints = 2, pgCmplnts = 3, pgAppeals = 4, pgNotes = 5 };

    qint64 ClientID() const { return FClientID; }
    // Finds clients by the text and shows the first one found.
    void Search(const QString &Text);
    // The client of the pages; only the active page loads it.
    void UpdateClient(qint64 ClientID);
    // F5: every page forgets its client, then the active one loads it again.
    void Refresh(bool AllContainers = false);
    // The contact page again (the client's row and contacts).
    void RefreshPage();
    // The page's link clicks: only mail links are followed, anything else is ignored.
    void LinkClicked(const QUrl &Url);
    const QString &PageHtml() const { return FPageHtml; }

    // The window's go-to operations (the request frames and link commands call them).
    void GoToClient(qint64 AClientID);
    void GoToClientCmplnt(qint64 AClientID, qint64 ACmplntID);
    void GoToCmplnt(qint64 ACmplntID);
    // "cmd=goto&cmplnt_id=N"; anything else does nothing. A later parameter of a name
    // overrides an earlier one.
    void ProcessURLCommand(const TURLCommand &Command);

    // Where mail links go (the desktop's mail program by default).
    static std::function<void(const QUrl &)> &OpenUrl();

    QLineEdit *edSearch = nullptr;
    QListWidget *lbClients = nullptr;
    QTabWidget *tcFrames = nullptr;
    QTextBrowser *htInfo = nullptr;
    QPointer<TframeCmplnts> frameCmplnts;
    QPointer<TframeNotes> frameNotes;
    QAction *acReconnect = nullptr, *acExit = nullptr, *acSetup = nullptr, *acClientList = nullptr, *acRefresh = nullptr,
            *acRefreshAll = nullptr, *acPrintVersion = nullptr, *acMinimizeToTray = nullptr,
            *acReferences = nullptr, *acAllCmplnts = nullptr, *acAllNotes = nullptr, *acAbout = nullptr, *acViewDataBase = nullptr;
    QMenu *smiReports = nullptr;
    TContactPageOptions PageOptions;

protected:
    void changeEvent(QEvent *Event) override;

private:
    void SetupUi();
    void InitFrames();
    void DoneFrames();
    void SetPageAllowed(int Index, bool Allowed);
    void RefreshActivePage();
    void UpdateCaption();
    void TrayIconClick();

    qint64 FClientID = 0;
    QString FPageHtml;
    QSystemTrayIcon *TrayIcon = nullptr;
};
