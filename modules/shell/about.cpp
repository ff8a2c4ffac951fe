/*
 * Builds the box's widgets in the constructor, fills them from the application's version data and
 * the ini settings, and opens its links through one replaceable function. The mail link is
 * composed from the texts the labels hold, so name and version must be set before the session
 * lines. Hovering and clicks on the link labels arrive in the event filter, where a web label
 * yields its address from its tooltip. ShowAbout runs the box modally; ProblemReportURL stands
 * apart and only composes an address.
 */
#include "shell/about.h"

#include "shell/info_window.h"

#include "base/global_config.h"
#include "session/app_info.h"
#include "ui/application.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The installation's addresses: keys of the ini section "forms", with these defaults.
const QString kForms = QStringLiteral("forms");

// Key and Default pass through fromLatin1, so a default outside Latin-1 would come out garbled.
QString Setting(const char *Key, const char *Default)
{
    return GlobalReadString(kForms, QString::fromLatin1(Key), QString::fromLatin1(Default));
}

// Sets two palette roles because labels draw their text with WindowText and line edits with Text;
// the same call thus serves both kinds of widget.
void Colour(QWidget *W, const QColor &C)
{
    QPalette p = W->palette();
    p.setColor(QPalette::WindowText, C);
    p.setColor(QPalette::Text, C);
    W->setPalette(p);
}

QFrame *Separator(QWidget *Parent, const char *Name)
{
    auto *f = new QFrame(Parent);
    f->setObjectName(QString::fromLatin1(Name));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

} // namespace

// Returns a reference to a function-local static, so assigning to the result replaces the opener
// for every box in the process until it is assigned again.
std::function<bool(const QUrl &)> &TfrmAbout::OpenUrl()
{
    static std::function<bool(const QUrl &)> open = [](const QUrl &Url) { return QDesktopServices::openUrl(Url); };
    return open;
}

// The year plays no part: 21 December and 19 January are inside, 20 December and 20 January
// outside. An invalid date has month 0 and gives false.
bool TfrmAbout::IsNewYearSeason(const QDate &Day)
{
    return (Day.month() == 12 && Day.day() > 20) || (Day.month() == 1 && Day.day() < 20);
}

TfrmAbout::TfrmAbout(QWidget *AOwner) : TbvxSplashForm(AOwner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    // The cast is unchecked: the base form must already have given Client() a QVBoxLayout.
    auto *v = static_cast<QVBoxLayout *>(Client()->layout());

    pnlMain = new QWidget(Client());
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    auto *grid = new QGridLayout(pnlMain);
    grid->setContentsMargins(12, 8, 12, 4);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);
    imgIcon = new QLabel(pnlMain);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setFixedSize(32, 32);
    imgIcon->setPixmap(MainIcon().pixmap(32, 32));
    lblAppName = new QLabel(pnlMain);
    lblAppName->setObjectName(QStringLiteral("lblAppName"));
    lblAppName->setWordWrap(true);
    // A read-only line edit rather than a label, with frame and background removed: it looks like
    // plain text, yet the version can be selected and copied.
    edVersion = new QLineEdit(pnlMain);
    edVersion->setObjectName(QStringLiteral("edVersion"));
    edVersion->setReadOnly(true);
    edVersion->setFrame(false);
    edVersion->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    imgNewYear = new QLabel(pnlMain);
    imgNewYear->setObjectName(QStringLiteral("imgNewYear"));
    imgNewYear->setFixedSize(74, 102);
    imgNewYear->setScaledContents(true);
    imgNewYear->setAlignment(Qt::AlignCenter);
    imgNewYear->hide();

    grid->addWidget(imgIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(lblAppName, 0, 1);
    grid->addWidget(edVersion, 1, 1);
    // The picture spans rows 0 to 4 of column 2. The rows that stretch over columns 1 and 2 start
    // with Bevel2 in row 7, so they don't overlap it; keep that in mind when adding or moving
    // rows.
    grid->addWidget(imgNewYear, 0, 2, 5, 1, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(Separator(pnlMain, "Bevel1"), 2, 1);
    QLabel **more[] = {&lblMore1, &lblMore2, &lblMore3, &lblMore4};
    int row = 3;
    for (int i = 0; i < 4; ++i) {
        *more[i] = new QLabel(pnlMain);
        (*more[i])->setObjectName(QStringLiteral("lblMore%1").arg(i + 1));
        (*more[i])->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(*more[i], row++, 1);
    }
    grid->addWidget(Separator(pnlMain, "Bevel2"), row++, 1, 1, 2);
    lblCopyright = new QLabel(pnlMain);
    lblCopyright->setObjectName(QStringLiteral("lblCopyright"));
    grid->addWidget(lblCopyright, row++, 1, 1, 2);
    // Adds a link label in the next free row. The tooltip is also the storage for the target: the
    // event filter opens whatever it holds, so changing a web label's tooltip changes where it
    // leads.
    const auto Link = [&](QLabel *&L, const char *Name, const QString &Caption, const QString &Url) {
        L = new QLabel(Caption, pnlMain);
        L->setObjectName(QString::fromLatin1(Name));
        L->setToolTip(Url);
        L->setCursor(Qt::PointingHandCursor);
        L->installEventFilter(this);
        Colour(L, Qt::blue);
        grid->addWidget(L, row++, 1, 1, 2);
    };
    Link(lblSite, "lblSite", Setting("about_site", "www.brovix.example"),
         Setting("about_site_url", "https://www.brovix.example/"));
    Link(lblSite2, "lblSite2", Setting("about_site2", "docs.brovix.example"),
         Setting("about_site2_url", "https://docs.brovix.example/"));
    FMailAddress = Setting("support_mail", "support@brovix.example");
    // The URL is left empty here because it depends on texts not filled in yet; SetCaptions puts
    // it into the tooltip.
    Link(lblMail, "lblMail", FMailAddress, QString());
    grid->setColumnStretch(1, 1);
    // By now row is 12, one past the mail link; this empty row takes the spare height and keeps
    // the rest packed at the top.
    grid->setRowStretch(row, 1);
    v->addWidget(pnlMain, 1);

    pnlBottom = new QWidget(Client());
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    auto *h = new QHBoxLayout(pnlBottom);
    h->setContentsMargins(12, 4, 12, 8);
    btnInfo = new QPushButton(QStringLiteral("Инфо..."), pnlBottom);
    btnInfo->setObjectName(QStringLiteral("btnInfo"));
    btnOK = new QPushButton(QStringLiteral("OK"), pnlBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    h->addWidget(btnInfo);
    h->addStretch(1);
    h->addWidget(btnOK);
    v->addWidget(pnlBottom);
    connect(btnOK, &QPushButton::clicked, this, Guarded([this](bool) {
                if (IsModal())
                    SetModalResult(mrOk);
                else
                    close();
            }));
    connect(btnInfo, &QPushButton::clicked, this, Guarded([this](bool) { btnInfoClick(); }));

    // Colours and fonts.
    for (QWidget *w : std::initializer_list<QWidget *>{lblMore1, lblMore2, lblMore3, lblMore4, edVersion})
        Colour(w, Qt::black);
    QFont f = lblAppName->font();
    f.setBold(true);
    // A fifth larger than the default: 10 pt becomes 12 pt.
    f.setPointSizeF(f.pointSizeF() * 12 / 10);
    lblAppName->setFont(f);
    Colour(lblAppName, QColor(0, 0, 0x80));
    Colour(lblCopyright, Qt::gray);

    if (IsNewYearSeason(QDate::currentDate())) {
        imgNewYear->setPixmap(NewYearPicture());
        imgNewYear->show();
    }
    // Order matters: SetCaptions builds the mail URL from the name and version that FormLocalize
    // writes.
    FormLocalize();
    SetCaptions(QString(), QString(), QString(), QString());
    InstallDragging();
    resize(400, 272);
}

void TfrmAbout::FormLocalize()
{
    const TApplicationInfo &info = ApplicationInfo();
    lblAppName->setText(info.FileDescription().isEmpty() ? info.ProductName()
                                                          : info.ProductName() + QStringLiteral(": ")
                                                                + info.FileDescription());
    edVersion->setText(info.FormatVersionL());
    // Shows a version longer than the field from its beginning.
    edVersion->setCursorPosition(0);
    QString copyright = info.VerValue(QStringLiteral("LegalCopyright"));
    if (copyright.isEmpty())
        copyright = QStringLiteral("© Korvald");
    lblCopyright->setText(copyright);
}

// An empty text hides its label, which also keeps that line out of the mail body.
void TfrmAbout::SetCaptions(const QString &More1, const QString &More2, const QString &More3, const QString &More4)
{
    const QString texts[] = {More1, More2, More3, More4};
    QLabel *labels[] = {lblMore1, lblMore2, lblMore3, lblMore4};
    for (int i = 0; i < 4; ++i) {
        labels[i]->setText(texts[i]);
        labels[i]->setVisible(!texts[i].isEmpty());
    }
    // Must follow the loop, since MailURL reads the labels' texts and hidden state.
    lblMail->setToolTip(MailURL().toString(QUrl::FullyEncoded));
}

QUrl TfrmAbout::MailURL() const
{
    // Line breaks in a mailto body are CRLF, encoded as %0D%0A.
    const QString crlf = QStringLiteral("\r\n");
    const QString line(64, u'=');
    // The leading blank lines leave room for the user's message above the block of program
    // details.
    QString body = crlf + crlf + line + crlf + lblAppName->text() + crlf + edVersion->text();
    // isHidden tells whether a label was hidden explicitly. isVisible would be false for all four
    // until the box is on screen, and the constructor already calls this before that.
    for (QLabel *l : {lblMore1, lblMore2, lblMore3, lblMore4})
        if (!l->isHidden())
            body += crlf + l->text();
    body += crlf + line + crlf + crlf;
    // Every part encoded as a whole: no text can add or end a header of the mail.
    const QByteArray text = "mailto:" + QUrl::toPercentEncoding(FMailAddress, "@") + "?subject="
                            + QUrl::toPercentEncoding(lblAppName->text()) + "&body=" + QUrl::toPercentEncoding(body);
    // The text is already percent-encoded and is parsed as such: a subject "A & B" arrives as
    // A%20%26%20B, and its ampersand doesn't start a new field.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

// Handles the three link labels; events of other objects go straight to the base form.
bool TfrmAbout::eventFilter(QObject *Watched, QEvent *Event)
{
    auto *label = qobject_cast<QLabel *>(Watched);
    if (label && (label == lblSite || label == lblSite2 || label == lblMail)) {
        QFont f = label->font();
        switch (Event->type()) {
        case QEvent::Enter:
            f.setUnderline(true);
            label->setFont(f);
            break;
        case QEvent::Leave:
            f.setUnderline(false);
            label->setFont(f);
            break;
        case QEvent::MouseButtonRelease:
            GuardedCall([&] {
                // The mail URL is composed afresh at the click instead of being read from the
                // tooltip.
                if (label == lblMail)
                    OpenUrl()(MailURL());
                else
                    OpenUrl()(QUrl(label->toolTip()));
            });
            // The release is consumed here, while hover events continue to the base class.
            return true;
        default:
            break;
        }
    }
    return TbvxSplashForm::eventFilter(Watched, Event);
}

void TfrmAbout::btnInfoClick()
{
    // A local object with a parent is sound here: ShowModal returns first, and the window is then
    // destroyed before this box, detaching itself from it.
    TfrInfo info(this);
    info.ShowModal();
}

void ShowAbout(QWidget *AOwner, const QString &More1, const QString &More2, const QString &More3,
               const QString &More4)
{
    TfrmAbout about(AOwner);
    about.SetCaptions(More1, More2, More3, More4);
    about.ShowModal();
}

QString ProblemReportURL(const QString &Site, const QString &Program, const QString &VersionText,
                         const QString &OptimalDBVersion)
{
    // The version texts are the program's own, but a version may carry spaces, brackets or an
    // ampersand.
    const QString version = QStringLiteral("%1 (%2)").arg(VersionText, OptimalDBVersion);
    // The three-argument arg() substitutes in one pass. Chained calls would take sequences such as
    // %20 in the encoded program name for place markers. Version "2.1 b" with database "15"
    // becomes 2.1%20b%20%2815%29. Site is inserted unencoded and needs no trailing slash.
    return QStringLiteral("%1/bug_report_page.php?custom_field_4=%2&custom_field_5=%3")
        .arg(Site, QString::fromLatin1(QUrl::toPercentEncoding(Program)),
             QString::fromLatin1(QUrl::toPercentEncoding(version)));
}
