#pragma once
// The About box: program name and version, copyright, up to four lines about the session, the
// installation's web and support-mail links and, around the New Year, a seasonal picture. Its
// "Инфо..." button opens the diagnostic report.
//
// The mail link is a proper mailto URL: subject and body are percent-encoded whole, so that a
// server, user or version text may hold any character.

#include "shell/splash_form.h"

#include <QDate>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmAbout : public TbvxSplashForm
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *AOwner = nullptr);

    void SetCaptions(const QString &More1, const QString &More2, const QString &More3, const QString &More4);
    // The URL the mail link opens.
    QUrl MailURL() const;
    // 21 December to 19 January.
    static bool IsNewYearSeason(const QDate &Day);
    // How links are opened (the desktop by default); a test looks at the URLs instead.
    static std::function<bool(const QUrl &)> &OpenUrl();

    QWidget *pnlMain = nullptr;
    QLabel *imgIcon = nullptr;
    QLabel *lblAppName = nullptr;
    QLineEdit *edVersion = nullptr;
    QLabel *lblMore1 = nullptr, *lblMore2 = nullptr, *lblMore3 = nullptr, *lblMore4 = nullptr;
    QLabel *lblCopyright = nullptr;
    QLabel *lblSite = nullptr, *lblSite2 = nullptr, *lblMail = nullptr;
    QLabel *imgNewYear = nullptr;
    QWidget *pnlBottom = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnInfo = nullptr;

    void btnInfoClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FormLocalize();
    QString FMailAddress;
};

// The support tracker's problem-report page for a program: its name and "version (DB version)"
// as the page's two fields, each encoded so it stays the value of its key.
QString ProblemReportURL(const QString &Site, const QString &Program, const QString &VersionText,
                         const QString &OptimalDBVersion);

// Creates the box owned by AOwner, shows it modally and frees it.
void ShowAbout(QWidget *AOwner, const QString &More1, const QString &More2, const QString &More3,
               const QString &More4);
