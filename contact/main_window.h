#pragma once
// bxContact's main window: the suite's client search and, for the client selected there, the
// contact page, its older complaints, its requests and its notes; the lists of all complaints,
// all requests and all notes in windows of their own, and the "goto" link command that brings
// the user to a request.

#include "contact_page.h"

#include "base/url_command.h"
#include "ui/data_form.h"

#include <QPointer>
#include <QUrl>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTextBrowser;
class QWidget;
class TframeClientList;
class TframeCmplnts;
class TframeNotes;
class TswDataFrame;

class TfrmContactMain : public TswDataFormStatus
{
    Q_OBJECT
public:
    explicit TfrmContactMain(QWidget *AOwner = nullptr);
    ~TfrmContactMain() override;

    // The pages by their stored index; 0 and 4 have hidden tabs and no frame. The older
    // complaints (2) get the frame registered as "TframeClientComplaints" when the program
    // has one.
    enum TPage { pgControl = 0, pgInfo = 1, pgComplaints = 2, pgCmplnts = 3, pgAppeals = 4, pgNotes = 5 };

    qint64 ClientID() const { return FClientID; }
    // Runs the client search on the text (by the search kinds ticked there) and selects the
    // first client found.
    void Search(const QString &Text);
    // The client selected in the search; the same client again loads nothing, a new one loads
    // the active page only.
    void UpdateClient(qint64 ClientID);
    // "Найдено клиентов: N" in the first status panel.
    void ShowFoundCount();
    // Tab images by "main_show_icons", the pages' settings, title and status.
    void ApplyInterfaceSettings();
    // The reports submenu's filter: a report linked to a code the user may not view is left out.
    static bool ReportAllowed(qint64 ReportID);
    // F5: every page forgets its client, then the active one loads it again.
    void Refresh(bool AllContainers = false);
    // The contact page again (the client's row and contacts).
    void RefreshPage();
    // The page's link clicks: only mail links are followed, anything else is ignored.
    void LinkClicked(const QUrl &Url);
    const QString &PageHtml() const { return FPageHtml; }

    // The window's go-to operations (the request frames and link commands call them).
    void GoToClient(qint64 AClientID);
    void GoToClientComplaint(qint64 AClientID, qint64 AComplaintID);
    void GoToClientCmplnt(qint64 AClientID, qint64 ACmplntID);
    void GoToCmplnt(qint64 ACmplntID);
    // "cmd=goto&cmplnt_id=N"; anything else does nothing. A later parameter of a name
    // overrides an earlier one.
    void ProcessURLCommand(const TURLCommand &Command);

    // Where mail links go (the desktop's mail program by default).
    static std::function<void(const QUrl &)> &OpenUrl();

    TframeClientList *frameClientList = nullptr;
    QTabWidget *tcFrames = nullptr;
    QTextBrowser *htInfo = nullptr;
    QPointer<TswDataFrame> frameComplaints;
    QPointer<TframeCmplnts> frameCmplnts;
    QPointer<TframeNotes> frameNotes;
    QAction *acReconnect = nullptr, *acExit = nullptr, *acSetup = nullptr, *acClientList = nullptr, *acRefresh = nullptr,
            *acRefreshAll = nullptr, *acPrintVersion = nullptr, *acMinimizeToTray = nullptr,
            *acReferences = nullptr, *acAllComplaints = nullptr, *acAllCmplnts = nullptr, *acAllNotes = nullptr,
            *acHelp = nullptr, *acAbout = nullptr, *acViewDataBase = nullptr;
    QMenu *smiReports = nullptr;
    QMenu *smiThemes = nullptr;
    // The reconnect follow-up by the connect result: another database drops and re-creates the
    // pages and clears the client; another user re-checks the tabs; otherwise nothing.
    void AfterReconnect();
    TContactPageOptions PageOptions;

protected:
    void changeEvent(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetupUi();
    void InitFrames();
    void DoneFrames();
    void ShowAllComplaints();
    void SetPageAllowed(int Index, bool Allowed);
    void RefreshActivePage();
    void UpdateCaption();
    void TrayIconClick();

    qint64 FClientID = 0;
    bool FClientListOpen = false;
    QPointer<QWidget> FAllComplaints;
    QString FPageHtml;
    QSystemTrayIcon *TrayIcon = nullptr;
};
