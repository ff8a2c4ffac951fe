#pragma once
// bxContact's main window: a client search and the found client's contact page.

#include "contact_page.h"

#include "ui/data_form.h"

#include <QUrl>

#include <functional>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;

class TfrmContactMain : public TswDataFormStatus
{
    Q_OBJECT
public:
    explicit TfrmContactMain(QWidget *AOwner = nullptr);

    qint64 ClientID() const { return FClientID; }
    // Finds clients by the text and shows the first one found.
    void Search(const QString &Text);
    void UpdateClient(qint64 ClientID);
    // F5: the client's row and contacts again.
    void RefreshPage();
    // The page's link clicks: only mail links are followed, anything else is ignored.
    void LinkClicked(const QUrl &Url);
    const QString &PageHtml() const { return FPageHtml; }

    // Where mail links go (the desktop's mail program by default).
    static std::function<void(const QUrl &)> &OpenUrl();

    QLineEdit *edSearch = nullptr;
    QListWidget *lbClients = nullptr;
    QTabWidget *tcPages = nullptr;
    QTextBrowser *htInfo = nullptr;
    TContactPageOptions PageOptions;

private:
    void SetupUi();
    qint64 FClientID = 0;
    QString FPageHtml;
};
