// The HTML client card: the page skeleton, the sections it writes and the link commands.
#include "clientcard/client_info_frame.h"
#include "clientcard/data/client_info_routines.h"
#include "clientcard/client_contacts.h"
#include "clientcard/contact_person.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "base/html_utils.h"
#include "base/message_sink.h"
#include "base/wait_cursor.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/address_dialog.h"
#include "ui/data_module.h"
#include "ui/html_print_preview.h"
#include "ui/image_list.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QTextDocument>
#include <QFileDialog>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Builds the card of one client as a single HTML page, shows it in a text browser and turns clicks
// on the page's links into actions. RefreshInfo writes the whole page anew from FClientID: macros
// and style first, then the client header, then the sections, some of them through FPage. A click
// goes to HotSpotClick, which flips a section's bit in FExpanded or runs an editor, and then calls
// RefreshInfo again. FLoaded keeps a bit per section, and an editor clears the bit of the section
// it changed before the redraw. The colours sit in one table shared by all cards.
const QString kCRLF = QStringLiteral("\r\n");

// One entry of the colour table: the name of the setting, which is also the key in Colors(), and
// the value used when the setting is absent or is not a colour.
struct TColorDefault
{
    const char *Key;
    const char *Value;
};
// AfterInit reads a setting for each key listed here, and Color() falls back to this list. A key
// used by a section but absent from the list comes out as "white".
const TColorDefault kColorDefaults[] = {
    {"CL_NOTE", "rgb(222,233,243)"}, {"CL_NOTE_1", "#E0FFE0"},        {"CL_NOTE_2", "#F0FFF0"},
    {"CL_NOTE_H", "#C0E0C0"},        {"CL_REMARK", "#FFFFF0"},        {"CL_CONTACTS1", "#FFFFF0"},
    {"CL_CONTACTS2", "#FFFFE0"},     {"CL_ADDRESS", "#FFFFF0"},       {"CL_BORDER", "lightgrey"},
    {"CL_BAND", "rgb(222,233,243)"}, {"CL_REQUISITE", "rgb(222,233,243)"}, {"CL_CONTACT", "rgb(222,233,243)"},
    {"CL_CONTRACT", "rgb(222,233,243)"}, {"CL_SRVGROUP", "rgb(222,233,243)"}, {"CL_SERVICE_1", "#FFFFE0"},
    {"CL_SERVICE_2", "#FFFFF0"},     {"CL_SERVICE_H", "#E0E0C0"},     {"CL_WIRE_1", "#E0FFE0"},
    {"CL_WIRE_2", "#F0FFF0"},        {"CL_WIRE_H", "#C0E0C0"},        {"CL_PRINT_BG_H", "#C0C0C0"},
};

// A colour of the settings goes into attributes and the style sheet: only colour words,
// "#hex" and "rgb(...)" are taken, anything else keeps the default.
bool IsColorText(const QString &S)
{
    // The match is anchored at both ends, so a value with quotes, angle brackets or a second
    // attribute is refused as a whole. Ranges are not checked here: "rgb(999,0,0)" passes, and
    // ViewerColor limits its numbers later.
    static const QRegularExpression re(QStringLiteral("^(#[0-9A-Fa-f]{3,8}|[A-Za-z]{1,32}|rgb\\(\\s*\\d{1,3}\\s*,\\s*\\d{1,3}\\s*,\\s*\\d{1,3}\\s*\\))$"));
    return re.match(S.trimmed()).hasMatch();
}

// Qt's HTML reads no "rgb(...)" in attributes: such a colour is written as "#rrggbb".
QString ViewerColor(const QString &S)
{
    // The three groups capture the numbers. A text that does not match, such as "lightgrey" or
    // "#E0FFE0", is returned trimmed and otherwise unchanged.
    static const QRegularExpression rgb(QStringLiteral("^rgb\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*\\)$"));
    const QRegularExpressionMatch m = rgb.match(S.trimmed());
    if (!m.hasMatch())
        return S.trimmed();
    // Each part is limited to 0..255 before the colour is made, as QColor takes no larger value.
    // So "rgb(222,233,243)" becomes "#dee9f3" and "rgb(999,0,0)" becomes "#ff0000". The result has
    // no spaces, which matters because the page writes bgcolor without quotes.
    return QColor(qBound(0, m.captured(1).toInt(), 255), qBound(0, m.captured(2).toInt(), 255),
                  qBound(0, m.captured(3).toInt(), 255))
        .name();
}

// Escaped, every line break as <br>, "&nbsp;" when empty.
QString CellHtml(const QString &S)
{
    if (S.isEmpty())
        return QStringLiteral("&nbsp;");
    // Escaping must come before the breaks are put in; the other way round the <br> tags would be
    // escaped too and appear as text.
    QString html = HTMLEscape(S);
    // The pair is replaced before the single line feed, so "a\r\nb" gives "a<br>b". With the order
    // reversed the carriage return would stay in the markup. A carriage return without a line feed
    // is left as it is.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

// A null gives an empty string, which callers take as "no date". A value that does not convert to
// a date is shown as its own text instead of being dropped.
QString DateText(const QVariant &V)
{
    if (V.isNull())
        return QString();
    const QDateTime dt = V.toDateTime();
    return dt.isValid() ? dt.toString(QStringLiteral("dd.MM.yyyy")) : V.toString();
}

// The viewer answers the page's numeric image sources from the program's pictures: 572 an
// expanded section, 571 a collapsed one, 488 the remark marker, 172 a parent service group.
class TClientInfoViewer : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int Type, const QUrl &Name) override
    {
        // Images are answered from this map alone: a source that is not a key gets an empty
        // QVariant, and the base class is not asked to look for a file of that name. Resources of
        // other types still go to QTextBrowser.
        if (Type == QTextDocument::ImageResource) {
            static const QHash<QString, QString> icons = {{QStringLiteral("572"), QStringLiteral("list-remove")},
                                                          {QStringLiteral("571"), QStringLiteral("list-add")},
                                                          {QStringLiteral("488"), QStringLiteral("dialog-information")},
                                                          {QStringLiteral("172"), QStringLiteral("folder")}};
            const QString icon = icons.value(Name.toString());
            if (!icon.isEmpty())
                return QIcon::fromTheme(icon).pixmap(16, 16);
            return QVariant();
        }
        return QTextBrowser::loadResource(Type, Name);
    }
};

} // namespace

// One table for all cards, created at the first call and handed out by reference. AfterInit of any
// card therefore rewrites the colours that every other card uses at its next redraw.
QHash<QString, QString> &TframeClientInfo::Colors()
{
    static QHash<QString, QString> colors;
    return colors;
}

// Sets the hooks through which the card reaches the outside: opening a URL and the four editors.
// They are replaceable function members, and the rest of the class calls the hooks rather than the
// dialogs themselves. The editor hooks for requisites, contacts and addresses return true when the
// dialog was accepted with a result worth a redraw.
TframeClientInfo::TframeClientInfo(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameClientInfo"));
    // The page sections written by FPage take their colours through this callback, so they follow
    // the same settings and the same fallback as the sections written here.
    FPage.Color = [this](const QString &Key) { return Color(Key); };
    SetupUi();
    OnOpenUrl = [](const QUrl &Url) { QDesktopServices::openUrl(Url); };
    ShowRequisitesEditor = [this](qint64 Id, const QString &Code) { return EditClientRequisites(this, Id, Code); };
    ShowContactsEditor = [this](qint64 Id) { return EditClientContacts(this, Id); };
    // Unlike the other hooks this one returns the modal result, which EditContactPerson compares
    // with mrCancel. The container must already be in insert or edit mode when it is called.
    ShowPersonEditor = [this](TbuDataContainer *C) {
        TfrmContactPerson f(this, C);
        return f.ShowModal();
    };
    // The leading :: is required: inside the class the plain name finds the member EditAddress,
    // which takes a column name and itself calls this hook.
    ShowAddressEditor = [this](QString &Value, bool Physical, const QString &Target) {
        return ::EditAddress(this, Value, false, true, Physical, false, Target);
    };
}

TframeClientInfo::~TframeClientInfo() = default;

// Creates the viewer and its context menu. The order of the addAction calls is the order of the
// menu: SetupOptionActions puts its items first, then come printing, copying and saving.
void TframeClientInfo::SetupUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The viewer's pictures are looked up by theme name, so a theme has to be set before the first
    // page is drawn.
    if (QIcon::themeName().isEmpty())
        InitIconTheme();
    htInfo = new TClientInfoViewer(this);
    htInfo->setObjectName(QStringLiteral("htInfo"));
    // With links left to the browser, a click on "app:notes_expand" would make it try to load that
    // address in place of the card. Switched off, the click still arrives as anchorClicked and
    // goes to HotSpotClick.
    htInfo->setOpenLinks(false);
    htInfo->setOpenExternalLinks(false);
    // Replaces the browser's standard menu: the request now comes as a signal, and PopupMenu shows
    // the card's own menu.
    htInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(htInfo);
    connect(htInfo, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &Url) { HotSpotClick(Url.toString(QUrl::FullyDecoded)); });
    connect(htInfo, &QWidget::customContextMenuRequested, this, &TframeClientInfo::PopupMenu);

    TBXPopupMenu1 = new QMenu(this);
    TBXPopupMenu1->setObjectName(QStringLiteral("TBXPopupMenu1"));
    SetupOptionActions();
    tbxPrintVersion = TBXPopupMenu1->addAction(QStringLiteral("Версия для печати"));
    tbxPrintVersion->setObjectName(QStringLiteral("tbxPrintVersion"));
    tbxPrintVersion->setCheckable(true);
    // The signal triggered comes from the user's choice and not from setChecked, so
    // SetPrintVersion can set the tick itself without being called again.
    connect(tbxPrintVersion, &QAction::triggered, this, [this](bool On) { SetPrintVersion(On); });
    TBXItem1 = TBXPopupMenu1->addAction(QStringLiteral("Предварительный просмотр..."));
    TBXItem1->setObjectName(QStringLiteral("TBXItem1"));
    // Both in the printer's current orientation, which the preview may change for later prints.
    connect(TBXItem1, &QAction::triggered, this, [this] { PrintHtmlViewer(this, htInfo, true, false); });
    TBXItem2 = TBXPopupMenu1->addAction(QStringLiteral("Печать..."));
    TBXItem2->setObjectName(QStringLiteral("TBXItem2"));
    connect(TBXItem2, &QAction::triggered, this, [this] { PrintHtmlViewer(this, htInfo, false, false); });
    TBXPopupMenu1->addSeparator();
    tbxCopy = TBXPopupMenu1->addAction(QStringLiteral("Копировать"));
    tbxCopy->setObjectName(QStringLiteral("tbxCopy"));
    // Copies the user's selection, or the whole card when nothing is selected. The selection is
    // dropped afterwards in both cases, so the card does not stay highlighted after a full copy.
    connect(tbxCopy, &QAction::triggered, this, [this] {
        if (!htInfo->textCursor().hasSelection())
            htInfo->selectAll();
        htInfo->copy();
        QTextCursor c = htInfo->textCursor();
        c.clearSelection();
        htInfo->setTextCursor(c);
    });
    tbxSaveToFile = TBXPopupMenu1->addAction(QStringLiteral("Сохранить в файл..."));
    tbxSaveToFile->setObjectName(QStringLiteral("tbxSaveToFile"));
    // Saves the HTML text last given to the viewer, not the viewer's own rendering of it. The file
    // therefore has the sections as they were expanded at the last redraw, in the print form if
    // that was on.
    connect(tbxSaveToFile, &QAction::triggered, this, [this] {
        if (FSavedLastHTML.isEmpty())
            return;
        QString name = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                    QStringLiteral("Файлы HTML (*.htm, *.html) (*.html *.htm);;Все файлы (*.*) (*)"));
        if (name.isEmpty())
            return;
        // A name without an extension gets one: "card" becomes "card.htm", while "card.txt" is
        // kept as typed.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".htm");
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EbvxException(QStringLiteral("Не удалось записать файл %1").arg(name));
        f.write(FSavedLastHTML.toUtf8());
    });
    // The state is set each time the menu opens. FSavedLastHTML is empty when no client is shown,
    // so there is nothing to copy or save then.
    connect(TBXPopupMenu1, &QMenu::aboutToShow, this, [this] {
        tbxCopy->setEnabled(!FSavedLastHTML.isEmpty());
        tbxSaveToFile->setEnabled(!FSavedLastHTML.isEmpty());
        tbxPrintVersion->setChecked(FPrintVersion);
    });
}

void TframeClientInfo::PopupMenu(const QPoint &Pos)
{
    TBXPopupMenu1->popup(htInfo->mapToGlobal(Pos));
}

// Fills the shared colour table from the settings and gives the document the frame's font. Without
// a configuration object every key gets its default. Pages drawn before this call still have
// colours, since Color() knows the defaults too.
void TframeClientInfo::AfterInit()
{
    QHash<QString, QString> &colors = Colors();
    TGlobalConfig *cfg = GlobalConfig();
    for (const TColorDefault &d : kColorDefaults) {
        const QString key = QString::fromLatin1(d.Key);
        const QString def = QString::fromLatin1(d.Value);
        const QString value = cfg ? cfg->ReadString(QStringLiteral("cl_info_colors"), key, def) : def;
        // The value is checked here, once, before it enters the table, so the section writers can
        // put a colour into markup without escaping it. A refused setting is replaced by the
        // default of its own key.
        colors.insert(key, ViewerColor(IsColorText(value) ? value : def));
    }
    QFont f = font();
    htInfo->document()->setDefaultFont(f);
}

// Switches the card to another client. The same id is ignored, so this call cannot serve to redraw
// the current client; RefreshInfo does that. An id of 0 empties the card.
void TframeClientInfo::UpdateClient(qint64 AClientID)
{
    if (AClientID == FClientID)
        return;
    FClientID = AClientID;
    // Both states belong to the previous client and must go before the redraw: the loaded bits,
    // and the list of notes opened with their "more" link. FExpanded is left alone, so the same
    // sections stay open from client to client.
    FLoaded = 0;
    FExpandedNotes.clear();
    RefreshInfo();
}

void TframeClientInfo::ConfigChanged()
{
    RefreshInfo();
}

// Can be called from the menu or from code; the tick is set here so that both ways leave the menu
// in step with FPrintVersion. The flag changes macros, style and sections, hence the full redraw.
void TframeClientInfo::SetPrintVersion(bool V)
{
    FPrintVersion = V;
    if (tbxPrintVersion)
        tbxPrintVersion->setChecked(V);
    RefreshInfo();
}

// Looks in the shared table first, then in the defaults, which covers a card whose AfterInit has
// not run yet. An unknown key gives "white", so the markup always gets a usable value.
QString TframeClientInfo::Color(const QString &Key) const
{
    const QString c = Colors().value(Key);
    if (!c.isEmpty())
        return c;
    for (const TColorDefault &d : kColorDefaults)
        if (Key == QLatin1String(d.Key))
            return ViewerColor(QString::fromLatin1(d.Value));
    return QStringLiteral("white");
}

// Sends the text as a message request on behalf of this frame instead of opening a box directly.
// HotSpotClick uses it for links it has no action for.
void TframeClientInfo::Message(const QString &Text)
{
    TMessageBoxRequest r;
    r.Component = this;
    r.Caption = QStringLiteral("Action");
    r.Text = Text;
    r.Flags = MB_OK | MB_ICONINFORMATION;
    RequestMessage(r);
}

// ---- the page ----

void TframeClientInfo::DefineMacros(THTMLWriter &W)
{
    if (!FPrintVersion) {
        // The macro ends inside an open cell: what the section writes next lands in that cell, and
        // SECTION_END must follow to close the cell and the row. A missing SECTION_END would draw
        // the next section inside this one.
        W.SetMacro(QStringLiteral("SECTION_START_EXPANDED"),
                   QStringLiteral("<tr bgcolor=$1><td class=\"sectiontitle\" width=16 valign=top><a href=\"$2\"><img "
                                  "src=\"572\" transp border=0></a></td><td class=\"sectiontitle\" valign=center><span "
                                  "class=\"subheader\"><a href=\"$2\">$3</a></span></td></tr><tr><td>&nbsp;</td><td>")
                       + kCRLF);
        // The same without the empty cell on the left, so the content starts in the first column.
        // The notes use it for the rest of a long note.
        W.SetMacro(QStringLiteral("SECTION_START_EXPANDED_1"),
                   QStringLiteral("<tr bgcolor=$1><td class=\"sectiontitle\" valign=top><a href=\"$2\"><img src=\"572\" "
                                  "transp border=0></a></td><td class=\"sectiontitle\" valign=center><span "
                                  "class=\"subheader\"><a href=\"$2\">$3</a></span></td></tr><tr><td>")
                       + kCRLF);
        W.SetMacro(QStringLiteral("SECTION_START_EXPANDED_NT"),
                   QStringLiteral("<tr><td  width=16 valign=top><a href=\"$2\"><img src=\"572\" transp border=0></a></td><td>")
                       + kCRLF);
        // A closed section is one complete row with its title and link, so no SECTION_END may
        // follow it.
        W.SetMacro(QStringLiteral("SECTION_START_COLLAPSED"),
                   QStringLiteral("<tr bgcolor=$1><td class=\"sectiontitle\" width=16 valign=top><a href=\"$2\"><img "
                                  "src=\"571\" transp border=0></a></td><td class=\"sectiontitle\" valign=center><span "
                                  "class=\"subheader\"><a href=\"$2\">$3</a></span></td></tr>")
                       + kCRLF);
        W.SetMacro(QStringLiteral("SECTION_START_COLLAPSED_1"),
                   QStringLiteral("<tr bgcolor=$1><td class=\"sectiontitle\" valign=top><a href=\"$2\"><img src=\"571\" "
                                  "transp border=0></a></td><td class=\"sectiontitle\" valign=center><span "
                                  "class=\"subheader\"><a href=\"$2\">$3</a></span></td></tr>")
                       + kCRLF);
    } else {
        // The print form ignores $1 and $2: no colour, no picture and no link on paper. Callers
        // still pass all three arguments, and the cell is left open just as on the screen.
        W.SetMacro(QStringLiteral("SECTION_START_EXPANDED"),
                   QStringLiteral("<tr ><td class=\"sectiontitle\" width=16 valign=top>&nbsp</td><td class=\"sectiontitle\" "
                                  "valign=center><span class=\"subheader\">$3</span></td></tr><tr><td>&nbsp;</td><td>")
                       + kCRLF);
        W.SetMacro(QStringLiteral("SECTION_START_EXPANDED_1"),
                   QStringLiteral("<tr ><td class=\"sectiontitle\" valign=top>&nbsp</td><td class=\"sectiontitle\" "
                                  "valign=center><span class=\"subheader\">$3</span></td></tr><tr><td>")
                       + kCRLF);
        W.SetMacro(QStringLiteral("SECTION_START_EXPANDED_NT"), QStringLiteral("<tr><td  width=16 valign=top>&nbsp;</td><td>") + kCRLF);
        // A closed section leaves only a line break in the print form, so whatever is collapsed on
        // the screen is absent from the printed card.
        W.SetMacro(QStringLiteral("SECTION_START_COLLAPSED"), kCRLF);
        W.SetMacro(QStringLiteral("SECTION_START_COLLAPSED_1"), kCRLF);
    }
    // Qt's viewer takes no table width from the style sheet: the attribute says it.
    W.SetMacro(QStringLiteral("TITLE_START"), QStringLiteral("<table border=0 cellspacing=0 cellpadding=3 width=100%>"));
    W.SetMacro(QStringLiteral("TITLE_END"), QStringLiteral("</table>"));
    W.SetMacro(QStringLiteral("SECTION_END"), QStringLiteral("</td></tr>") + kCRLF);
}

// Writes the style sheet for the current form and then opens the body, so it has to come after
// AddHead and before any visible markup.
void TframeClientInfo::WriteStyle(THTMLWriter &W)
{
    QString rules;
    // The text goes through arg(), which replaces "%" followed by a digit. "width: 100%}" is left
    // alone because a brace follows the sign; a new rule must not put a digit right after a
    // percent sign.
    if (!FPrintVersion)
        rules = QStringLiteral("A:hover {text-decoration: underline}\r\ntable {border: none; width: 100%}\r\n"
                               ".td {border-bottom: 1px white solid; padding: 1pt; margin: 0pt}\r\n"
                               ".tdb {border: 1px %1 solid; margin: 0pt}\r\n"
                               ".sectiontitle {font-weight: bold; color: navy; padding-top: 2px; padding-bottom: 2px; "
                               "padding-left: 1px; padding-right: 1px}\r\n"
                               ".subheader {font-weight: bold; color: navy}\r\n"
                               ".tdsubheader, .tdsubheader2 {border-bottom: 1px #CEDEFA solid; border-top: 1px #CEDEFA "
                               "solid; padding: 1pt; margin: 0pt; background-color: #E5EEFD}\r\n.tdcont {}\r\n")
                    .arg(Color(QStringLiteral("CL_BORDER")));
    else
        rules = QStringLiteral("A:hover {text-decoration: underline}\r\ntable {border: none; width: 100%}\r\n"
                               ".td {border-bottom: 1px white solid; padding: 1pt; margin: 0pt}\r\n"
                               ".tdb {border: 1px; margin: 0pt}\r\n"
                               ".sectiontitle {font-weight: bold; padding-top: 6px; padding-bottom: 6px; padding-left: "
                               "1px; padding-right: 1px; border-bottom: 1px black solid}\r\n"
                               ".subheader {face-name=\"Tahoma\"; font-weight: bold; font-size: 12pt; border-bottom: "
                               "1px black solid}\r\n"
                               ".tdsubheader, .tdsubheader2 {border-bottom: 1px; border-top: 1px; padding: 1pt; margin: "
                               "0pt}\r\n.tdcont {}\r\n");
    W.AddHtml(QStringLiteral("<head><style><!--\r\n") + rules + QStringLiteral("--></style></head>") + kCRLF
              + QStringLiteral("<body>"));
}

// Takes plain captions and escapes them, unlike WriteRow, which expects finished markup. An empty
// colour writes the cells without a bgcolor attribute. The parameter hides the method Color()
// inside this body.
void TframeClientInfo::WriteHeaderRow(THTMLWriter &W, const QStringList &Captions, const QString &Color)
{
    W.AddHtml(QStringLiteral("<tr valign=top>"));
    for (const QString &c : Captions)
        W.AddHtml((Color.isEmpty() ? QStringLiteral("<td>") : QStringLiteral("<td bgcolor=%1>").arg(Color)) + CellHtml(c)
                  + QStringLiteral("</td>"));
    W.AddHtml(QStringLiteral("</tr>"));
}

// The cells are markup already (escaped values or links the card made).
void TframeClientInfo::WriteRow(THTMLWriter &W, const QStringList &Cells, const QString &Color)
{
    W.AddHtml(QStringLiteral("<tr valign=top>"));
    // Nothing is escaped here: a caller that passes a raw database value instead of
    // CellHtml(value) would let its "<" and "&" be read as markup.
    for (const QString &c : Cells)
        W.AddHtml((Color.isEmpty() ? QStringLiteral("<td>") : QStringLiteral("<td bgcolor=%1>").arg(Color)) + c
                  + QStringLiteral("</td>"));
    W.AddHtml(QStringLiteral("</tr>"));
}

// Writes the client's code, name, type, manager and groups. Returns false when the query gives no
// row; nothing has been written then, and RefreshInfo shows the "not found" text instead of the
// sections.
bool TframeClientInfo::WriteClientHeader(THTMLWriter &W)
{
    std::unique_ptr<TbuDBRecords> rows = TClientInfoRoutines::ClientHeader(FClientID);
    FFound = !rows->Eof();
    if (!FFound)
        return false;
    // Both are kept for WriteRemark, which prints them further down the page without a query of
    // its own. The header must therefore be written first in each redraw.
    FRemark = rows->GetAsWString(QStringLiteral("remark"));
    FExportCode = rows->GetAsWString(QStringLiteral("export_code"));
    if (FPrintVersion)
        WritePrintHeader(W);
    W.AddHtml(QStringLiteral("<font size=+2><b>") + HTMLEscape(rows->GetAsWString(QStringLiteral("code")))
              + QStringLiteral("</b></font>"));
    W.AddHtml(QStringLiteral("<hr noshade width=100% color=navy /><table><tr><td>"));
    W.AddHtml(QStringLiteral("<h3>") + HTMLEscape(rows->GetAsWString(QStringLiteral("name"))) + QStringLiteral("</h3>"));
    W.AddHtml(QStringLiteral("</td><td>"));
    const int typeCol = rows->GetFieldIndexEx(QStringLiteral("client_type_id"));
    // A null or an id below 1 counts as "no type", and the cell gets a non-breaking space so that
    // it is not empty. The manager below follows the same rule.
    if (rows->IsNull(typeCol) || rows->GetAsInteger(typeCol) < 1)
        W.AddHtml(QStringLiteral("&nbsp;"));
    else
        W.AddHtml(QStringLiteral(" <span style=\"font-size: 18pt; color:red; font-weight: normal;\">")
                  + HTMLEscape(rows->GetAsWString(QStringLiteral("client_type"))) + QStringLiteral("</span>"));
    W.AddHtml(QStringLiteral("</td><td>"));
    const int managerCol = rows->GetFieldIndexEx(QStringLiteral("manager_id"));
    if (rows->IsNull(managerCol) || rows->GetAsInteger(managerCol) < 1)
        W.AddHtml(QStringLiteral("&nbsp;"));
    else
        W.AddHtml(QStringLiteral("<h3>") + HTMLEscape(rows->GetAsWString(QStringLiteral("manager_name"))) + QStringLiteral("</h3>"));
    W.AddHtml(QStringLiteral("</td><td>"));
    const QString groups = rows->GetAsWString(QStringLiteral("group_names"));
    W.AddHtml(groups.isEmpty() ? QStringLiteral("&nbsp;") : QStringLiteral("<h3>") + HTMLEscape(groups) + QStringLiteral("</h3>"));
    W.AddHtml(QStringLiteral("</td></tr></table>"));
    return true;
}

// Writes the debts as a table, or nothing at all, not even a title, when there are none.
void TframeClientInfo::WriteDebts(THTMLWriter &W)
{
    // A cheap way out: with no debt statuses counted the client's debts are not queried. A null
    // result converts to 0 and ends here as well.
    const QVariant has = TClientInfoRoutines::DebtStatusCount();
    if (has.toLongLong() == 0)
        return;
    std::unique_ptr<TbuDBRecords> rows = TClientInfoRoutines::Debts(FClientID);
    if (rows->Eof())
        return;
    W.AddHtml(QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"));
    WriteHeaderRow(W,
                   {QStringLiteral("Состояние"), QStringLiteral("Договор"), QStringLiteral("Период"),
                    QStringLiteral("Дата отправки уведомления"), QStringLiteral("Дата получения уведомления"),
                    QStringLiteral("Дата погашения задолженности"), QStringLiteral("Примечание")},
                   Color(FPrintVersion ? QStringLiteral("CL_PRINT_BG_H") : QStringLiteral("CL_NOTE_H")));
    int n = 0;
    for (; !rows->Eof(); rows->Next()) {
        ++n;
        QStringList cells;
        // The fields are in the order of the captions above, seven of each; a column added to one
        // list needs its partner at the same place in the other.
        for (const char *f : {"cc_debt_status", "ident", "period", "cc_debt_sent_dt", "cc_debt_received_dt", "cc_debt_pay_dt",
                              "cc_debt_remark"})
            cells << CellHtml(rows->GetAsWString(QString::fromLatin1(f)));
        // Rows alternate by their number: row 1 takes CL_CONTACTS1, row 2 CL_CONTACTS2, row 3
        // CL_CONTACTS1 again. The print form has no row colours.
        WriteRow(W, cells, FPrintVersion ? QString() : Color(n % 2 ? QStringLiteral("CL_CONTACTS1") : QStringLiteral("CL_CONTACTS2")));
    }
    W.AddHtml(QStringLiteral("</table><p><p>"));
}

// Writes the published notes when the section is open. A note of several lines shows its first
// line in the table and the rest under a nested link of its own, whose state is kept in
// FExpandedNotes.
void TframeClientInfo::WriteNotes(THTMLWriter &W)
{
    const QString title = QStringLiteral("Заметки");
    const QString toggle = QStringLiteral("app:notes_expand");
    // The notes are not queried while the section is closed; the click that opens it leads to a
    // redraw, which then loads them.
    if (!(FExpanded & ItemBit(itNotes))) {
        if (!FPrintVersion)
            W.AddMacroHtml(QStringLiteral("SECTION_START_COLLAPSED"), {Color(QStringLiteral("CL_NOTE")), toggle, title});
        return;
    }
    W.AddMacroHtml(QStringLiteral("SECTION_START_EXPANDED"), {Color(QStringLiteral("CL_NOTE")), toggle, title});
    // The client's own notes, those of its contact persons and of its contracts.
    std::unique_ptr<TbuDBRecords> rows = TClientInfoRoutines::Notes(FClientID);
    struct TNote
    {
        qint64 Id;
        QString Body, Dt, Category, Obj;
    };
    QList<TNote> published;
    // Counts every note, published or not, so that an empty list can say which case it is: no
    // notes at all, or none that are published.
    int all = 0;
    for (; !rows->Eof(); rows->Next()) {
        ++all;
        if (rows->GetAsInteger(QStringLiteral("is_public")) != 1)
            continue;
        // The date is tested as a number first: 0 stands for no date and gives an empty text,
        // which CellHtml turns into a non-breaking space.
        published.append({rows->GetAsInteger(QStringLiteral("note_id")), rows->GetAsWString(QStringLiteral("body")),
                          rows->GetAsDateTime(rows->GetFieldIndexEx(QStringLiteral("create_dt"))) != 0
                              ? rows->GetAsVariant(rows->GetFieldIndexEx(QStringLiteral("create_dt"))).toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"))
                              : QString(),
                          rows->GetAsWString(QStringLiteral("note_category")), rows->GetAsWString(QStringLiteral("objname"))});
    }
    if (published.isEmpty()) {
        W.AddHtml(QStringLiteral("<b>") + (all == 0 ? QStringLiteral("Нет заметок") : QStringLiteral("Нет опубликованных заметок"))
                  + QStringLiteral("</b>"));
    } else {
        W.AddHtml(QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"));
        WriteHeaderRow(W, {QStringLiteral("Заметка"), QStringLiteral("Дата создания"), QStringLiteral("Категория"), QStringLiteral("Объект")},
                       Color(FPrintVersion ? QStringLiteral("CL_PRINT_BG_H") : QStringLiteral("CL_NOTE_H")));
        int n = 0;
        for (const TNote &note : published) {
            ++n;
            const QString color = FPrintVersion ? QString() : Color(n % 2 ? QStringLiteral("CL_NOTE_1") : QStringLiteral("CL_NOTE_2"));
            // The body is cut at its first carriage return. "Call back\r\nAsk for Monday" gives
            // "Call back" and, once the line feed left at the start is removed, "Ask for Monday".
            const int cr = note.Body.indexOf(u'\r');
            const QString first = cr < 0 ? note.Body : note.Body.left(cr);
            QString rest = cr < 0 ? QString() : note.Body.mid(cr + 1);
            if (rest.startsWith(u'\n'))
                rest.remove(0, 1);
            // A note with only one meaningful part is shown whole, without a nested link. That
            // covers a body with no carriage return, one that starts with a blank line and one
            // such as "Done\r\n", where the rest is empty.
            if (cr < 0 || first.trimmed().isEmpty() || rest.trimmed().isEmpty()) {
                WriteRow(W, {CellHtml(note.Body), CellHtml(note.Dt), CellHtml(note.Category), CellHtml(note.Obj)}, color);
                continue;
            }
            WriteRow(W, {CellHtml(first), CellHtml(note.Dt), CellHtml(note.Category), CellHtml(note.Obj)}, color);
            // The key is both the entry in FExpandedNotes and the link after "app:", for example
            // "note_child_expand17" for note 17. HotSpotClick compares it with the link exactly,
            // so the two must be built from the same text.
            const QString key = QStringLiteral("note_child_expand") + QString::number(note.Id);
            int at = -1;
            for (int i = 0; i < FExpandedNotes.size(); ++i)
                if (FExpandedNotes.at(i).first == key)
                    at = i;
            if (at < 0) {
                // A note met for the first time is entered as closed. The entry has to exist even
                // then, as HotSpotClick can only flip notes that are in the list.
                FExpandedNotes.append({key, false});
                at = int(FExpandedNotes.size()) - 1;
            }
            W.AddHtml(QStringLiteral("<tr><td colspan=4><table border=0 cellspacing=0 cellpadding=3>"));
            // In the print form the rest of the note is written whatever its state, since paper
            // has no link to open it with.
            if (FExpandedNotes.at(at).second || FPrintVersion) {
                W.AddMacroHtml(QStringLiteral("SECTION_START_EXPANDED_1"),
                               {Color(QStringLiteral("CL_NOTE")), QStringLiteral("app:") + key, QStringLiteral("Больше...")});
                W.AddHtml(QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"));
                // Three blank cells fill the row up to the four columns of the notes table.
                WriteRow(W, {CellHtml(rest), QStringLiteral("&nbsp;"), QStringLiteral("&nbsp;"), QStringLiteral("&nbsp;")}, color);
                W.AddHtml(QStringLiteral("</table>"));
                W.AddMacroHtml(QStringLiteral("SECTION_END"), {});
            } else {
                W.AddMacroHtml(QStringLiteral("SECTION_START_COLLAPSED_1"),
                               {Color(QStringLiteral("CL_NOTE")), QStringLiteral("app:") + key, QStringLiteral("Больше...")});
            }
            W.AddHtml(QStringLiteral("</table></td></tr>"));
        }
        W.AddHtml(QStringLiteral("</table><p><p>"));
    }
    W.AddMacroHtml(QStringLiteral("SECTION_END"), {});
}

// Lists the clients linked with this one and their periods. Each of the others is a link that
// HotSpotClick passes on to OnGoToClient.
void TframeClientInfo::WriteLinkedClients(THTMLWriter &W)
{
    const QString title = QStringLiteral("Связанные клиенты");
    const QString toggle = QStringLiteral("app:client_links_expand");
    if (!(FExpanded & ItemBit(itLinkedClients))) {
        if (!FPrintVersion)
            W.AddMacroHtml(QStringLiteral("SECTION_START_COLLAPSED"), {Color(QStringLiteral("CL_NOTE")), toggle, title});
        return;
    }
    W.AddMacroHtml(QStringLiteral("SECTION_START_EXPANDED"), {Color(QStringLiteral("CL_NOTE")), toggle, title});
    // Up the chain to its first client, then every client reached from there; both walks stop
    // at a repeat.
    std::unique_ptr<TbuDBRecords> rows = TClientInfoRoutines::LinkedClients(FClientID);
    struct TLinked
    {
        qint64 Id;
        QString Name, Period;
    };
    QList<TLinked> list;
    for (; !rows->Eof(); rows->Next()) {
        QString period;
        const QString b = DateText(rows->GetAsVariant(rows->GetFieldIndexEx(QStringLiteral("begin_dt"))));
        const QString e = DateText(rows->GetAsVariant(rows->GetFieldIndexEx(QStringLiteral("end_dt"))));
        // Either end of the period may be missing: only a start gives " с 01.02.2024", only an end
        // " по 01.03.2024", neither an empty cell. The leading space is trimmed when the row is
        // stored.
        if (!b.isEmpty())
            period += QStringLiteral(" с ") + b;
        if (!e.isEmpty())
            period += QStringLiteral(" по ") + e;
        list.append({rows->GetAsInteger(QStringLiteral("client_id")), rows->GetAsWString(QStringLiteral("name")), period.trimmed()});
    }
    // The list includes the shown client itself, so one row still means that there are no links.
    if (list.size() < 2) {
        W.AddHtml(QStringLiteral("<b>Нет связанных клиентов</b>"));
    } else {
        W.AddHtml(QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"2\">"));
        int n = 0;
        for (const TLinked &l : list) {
            ++n;
            const bool self = l.Id == FClientID;
            QString color;
            if (!FPrintVersion)
                color = Color(self ? QStringLiteral("CL_NOTE_1") : (n % 2 ? QStringLiteral("CL_CONTACTS1") : QStringLiteral("CL_CONTACTS2")));
            // The shown client is plain text, as a link to it would lead nowhere new. For the
            // others both values go through one arg() call, which fills them in a single pass: a
            // name containing "%1" stays as it is. Two chained calls would replace it.
            const QString name = (self || FPrintVersion) ? CellHtml(l.Name)
                                                         : QStringLiteral("<a href=\"app:clients.id=%1\">%2</a>")
                                                               .arg(QString::number(l.Id), CellHtml(l.Name));
            WriteRow(W, {name, CellHtml(l.Period)}, color);
        }
        W.AddHtml(QStringLiteral("</table><p><p>"));
    }
    W.AddMacroHtml(QStringLiteral("SECTION_END"), {});
}

void TframeClientInfo::WriteRemark(THTMLWriter &W)
{
    // The remark and the export code are data: escaped like every other value of the page.
    if (!FPrintVersion && !FRemark.isEmpty())
        W.AddHtml(QStringLiteral("<table><tr><td width=24><img src=\"488\" transp border=0></td><td valign=top bgcolor=%1>%2</td></tr></table>")
                      .arg(Color(QStringLiteral("CL_REMARK")), CellHtml(FRemark))
                  + kCRLF);
    // The paragraphs are written even without a remark or an export code, so the sections that
    // follow keep their distance from those above.
    W.AddHtml(QStringLiteral("<p>"));
    if (!FPrintVersion && !FExportCode.isEmpty())
        W.AddHtml(QStringLiteral("<table><tr><td valign=top bgcolor=%1>Код экспорта: %2</td></tr></table>")
                      .arg(Color(QStringLiteral("CL_REMARK")), CellHtml(FExportCode))
                  + kCRLF);
    W.AddHtml(QStringLiteral("<p>"));
}

// The heading of a contract appendix, with blanks for the number and the date to be filled in by
// hand. WriteClientHeader calls it before anything else, so it stands at the top of the printed
// card.
void TframeClientInfo::WritePrintHeader(THTMLWriter &W)
{
    W.AddHtml(QStringLiteral("<table border=0 width=100%><tr><td width=70%>&nbsp</td><td>Приложение&nbsp;№1&nbsp;к&nbsp;договору</td></tr>"
                             "<tr><td width=70%>&nbsp</td><td>№&nbsp;_________&nbsp;от&nbsp;_________</td></tr></table>"));
}

// Writes the signature lines for both sides. The operator's name is the first head marked as
// default; without a mark it is the sole head, if there is exactly one. With two heads and no mark
// the choice is open, and a blank line is printed instead of a name.
void TframeClientInfo::WritePrintFooter(THTMLWriter &W)
{
    std::unique_ptr<TbuDBRecords> rows = TClientInfoRoutines::CompanyHeads();
    QString ceo;
    int count = 0;
    bool haveDefault = false;
    QString first;
    for (; !rows->Eof(); rows->Next()) {
        ++count;
        // The first name is kept apart because the loop cannot know yet whether more rows follow;
        // it is used below only when the count stays at 1.
        if (count == 1)
            first = rows->GetAsWString(0);
        if (!haveDefault && rows->GetAsInteger(1) == 1) {
            haveDefault = true;
            ceo = rows->GetAsWString(0);
        }
    }
    if (!haveDefault && count == 1)
        ceo = first;
    // The name is escaped first and its spaces replaced after, as escaping would otherwise break
    // the "&nbsp;" entities. They keep the name on one line in the narrow cell.
    QString name = HTMLEscape(ceo.trimmed());
    name.replace(u' ', QStringLiteral("&nbsp;"));
    if (name.isEmpty())
        name = QStringLiteral("__________");
    W.AddHtml(QStringLiteral("<table border=0 width=100%><tr><td>Оператор</td><td width=70%>&nbsp;</td><td>Абонент</td></tr>"
                             "<tr><td>__________/")
              + name + QStringLiteral("/</td><td>&nbsp;</td><td>__________/__________/</td></tr></table>"));
}

// Rebuilds the page from the current state and puts it in the viewer; each change of client,
// option, form or section ends here. Without a client it clears the viewer, the kept HTML and the
// loaded bits.
void TframeClientInfo::RefreshInfo()
{
    TWaitCursorGuard busy;
    if (FClientID == 0) {
        FLoaded = 0;
        htInfo->clear();
        FSavedLastHTML.clear();
        return;
    }
    // Read before the page is replaced, since setting new HTML returns the viewer to the top. It
    // is restored in finish, so toggling a section does not make the page jump.
    const int scroll = htInfo->verticalScrollBar()->value();
    THTMLWriter w;
    w.Init();
    w.AddHead(QStringLiteral("Клиент"));
    DefineMacros(w);
    WriteStyle(w);
    // Closes the document, keeps its text for saving and shows it. Shared by the normal end and
    // the error path, so both leave FSavedLastHTML equal to what the viewer was given.
    const auto finish = [&] {
        w.AddDocEnd();
        FSavedLastHTML = w.Text();
        htInfo->setHtml(FSavedLastHTML);
        htInfo->verticalScrollBar()->setValue(scroll);
    };
    try {
        if (WriteClientHeader(w)) {
            // The sections write table rows, so they must stand between TITLE_START and TITLE_END.
            // The table is closed before WriteRemark, which writes tables and paragraphs of its
            // own, and a new one is opened after it.
            w.AddMacroHtml(QStringLiteral("TITLE_START"), {});
            WriteDebts(w);
            WriteNotes(w);
            w.AddMacroHtml(QStringLiteral("TITLE_END"), {});
            w.AddMacroHtml(QStringLiteral("TITLE_START"), {});
            WriteLinkedClients(w);
            w.AddMacroHtml(QStringLiteral("TITLE_END"), {});
            WriteRemark(w);
            w.AddMacroHtml(QStringLiteral("TITLE_START"), {});
            FPage.WriteRequisites(w);
            FPage.WriteContacts(w);
            FPage.WriteContracts(w);
            w.AddMacroHtml(QStringLiteral("TITLE_END"), {});
        } else {
            w.AddHtml(QStringLiteral("<font size=+2><b>Клиент не найден в БД</b></font>"));
        }
        // The signature lines come last and do not depend on the client being found.
        if (FPrintVersion)
            WritePrintFooter(w);
    } catch (...) {
        // What was written so far is shown; the error goes on to the caller.
        finish();
        throw;
    }
    finish();
}

// An id of 0 or less is answered without a query; otherwise the database is asked each time, as
// the client may have been deleted since the page was drawn.
bool TframeClientInfo::ClientExists()
{
    if (FClientID <= 0)
        return false;
    return TClientInfoRoutines::ClientExists(FClientID);
}

// Runs the command of a clicked link. The part before the first colon picks the kind: web and mail
// addresses go to OnOpenUrl, "app" to the card's own commands, any other scheme is shown as a
// message. Nothing happens when the client no longer exists or the link has no colon.
void TframeClientInfo::HotSpotClick(const QString &Target)
{
    if (!ClientExists())
        return;
    const int colon = Target.indexOf(u':');
    if (colon < 0)
        return;
    const QString scheme = Target.left(colon).toLower();
    const QString rest = Target.mid(colon + 1);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("mailto")) {
        if (OnOpenUrl)
            OnOpenUrl(QUrl(Target));
        return;
    }
    if (scheme != QLatin1String("app")) {
        Message(Target);
        return;
    }
    // Commands are compared in lower case, but rest keeps its case because requisite codes are
    // matched exactly. For "app:requisite.PHYSICAL" word is "requisite.physical" and rest is
    // "requisite.PHYSICAL".
    const QString word = rest.toLower();
    // The exclusive or flips just this section's bit: an open section closes, a closed one opens,
    // and the others keep their state.
    const auto toggle = [this](TItemType T) {
        FExpanded ^= ItemBit(T);
        RefreshInfo();
    };
    if (word == QLatin1String("notes_expand"))
        return toggle(itNotes);
    if (word == QLatin1String("client_links_expand"))
        return toggle(itLinkedClients);
    if (word == QLatin1String("requisites_expand"))
        return toggle(itRequisites);
    if (word == QLatin1String("contacts_expand"))
        return toggle(itContacts);
    if (word == QLatin1String("contracts_expand"))
        return toggle(itContracts);
    if (word == QLatin1String("services_expand"))
        return toggle(itServices);
    if (word == QLatin1String("wires_expand"))
        return toggle(itWires);
    if (word.contains(QLatin1String("note_child_expand"))) {
        for (auto &item : FExpandedNotes)
            if (item.first == rest) {
                // Only a note already listed by WriteNotes can be flipped; a key that is not in
                // the list leaves the page as it is, without a redraw.
                item.second = !item.second;
                RefreshInfo();
                return;
            }
        return;
    }
    if (word.startsWith(QLatin1String("clients."))) {
        // "clients.<key>=<id>": only the number is taken; text that is no number is 0.
        const int eq = rest.indexOf(u'=');
        // Stays false when there is no "=" in the link or the text after it is not a number, and
        // OnGoToClient then gets 0. "clients.id=42" gives 42.
        bool ok = false;
        const qint64 id = eq < 0 ? 0 : rest.mid(eq + 1).trimmed().toLongLong(&ok);
        if (OnGoToClient)
            OnGoToClient(ok ? id : 0);
        return;
    }
    // Each editor acts only under the right its link is offered with; otherwise nothing happens.
    if (word.startsWith(QLatin1String("requisite."))) {
        // The text after the first dot, in its original case. Only the four codes below reach the
        // editor; any other ends the command before a dialog opens.
        const QString code = rest.mid(rest.indexOf(u'.') + 1);
        static const QStringList codes = {QStringLiteral("BANK_REQUISITE"), QStringLiteral("CLIENT_PARAMS"),
                                          QStringLiteral("PHYSICAL"), QStringLiteral("CONTACT_TYPES")};
        if (!codes.contains(code) || !TbvxPermissions::Allow(QStringLiteral("client_params"), avEdit, QString(), true))
            return;
        if (ShowRequisitesEditor(FClientID, code)) {
            // The bit is cleared before the redraw and only when the editor reports a change; a
            // cancelled editor costs neither a reload nor a redraw.
            FLoaded &= TItemTypes(~ItemBit(itRequisites));
            RefreshInfo();
        }
        return;
    }
    if (word.startsWith(QLatin1String("client_contact."))) {
        if (!TbvxPermissions::Allow(QStringLiteral("client_contacts"), avEdit, QString(), true))
            return;
        if (ShowContactsEditor(FClientID)) {
            FLoaded &= TItemTypes(~ItemBit(itContacts));
            RefreshInfo();
        }
        return;
    }
    // The key is passed in lower case, which is how EditContactPerson expects the word "new";
    // numbers are not affected.
    if (word.startsWith(QLatin1String("contact_person.")))
        return EditContactPerson(word.mid(word.indexOf(u'.') + 1));
    if (word.startsWith(QLatin1String("addr_legal.")))
        return EditAddress(QStringLiteral("legal_address_str"));
    if (word.startsWith(QLatin1String("addr_post.")))
        return EditAddress(QStringLiteral("postal_address_str"));
    if (word.startsWith(QLatin1String("addr_deliv.")))
        return EditAddress(QStringLiteral("delivery_address_str"));
    // A command with no action shows what follows its first dot: "app:some.text" gives "text".
    // Without a dot the whole link is shown.
    const int dot = rest.indexOf(u'.');
    Message(dot < 0 ? Target : rest.mid(dot + 1));
}

// Adds a contact person when the key is "new", or edits the one whose id it holds. The record is
// put into insert or edit mode here, the dialog works on the container, and any edit still open
// afterwards is cancelled.
void TframeClientInfo::EditContactPerson(const QString &Key)
{
    const bool isNew = Key == QLatin1String("new");
    // Adding and editing are separate rights, so a user may have one of them without the other.
    if (!TbvxPermissions::Allow(QStringLiteral("contact_persons"), isNew ? avNew : avEdit, QString(), true))
        return;
    bool ok = false;
    const qint64 personID = isNew ? 0 : Key.toLongLong(&ok);
    // A key that is no number, or is 0 or less, ends the command before the container is touched.
    if (!isNew && (!ok || personID <= 0))
        return;
    TbuDataContainer *c = CurrentDatabase()->GetContainer(QStringLiteral("contact_persons"));
    // Bindings of an earlier use are dropped before the new condition is bound. The container is
    // then limited to this client's persons, on which the Locate below relies.
    c->ClearBindVars();
    c->SQLCheckUp(true, true, c->BindEqual(c->FieldByName(QStringLiteral("client_id")), QVariant(FClientID)));
    int result = mrCancel;
    try {
        if (isNew) {
            TbuRecord r = c->UserInsert();
            // The new person must belong to the shown client before the dialog opens; without this
            // the record would not be tied to the card it was added from.
            c->FieldByName(QStringLiteral("client_id"))->SetAsVariant(r, QVariant(FClientID));
        } else {
            TbuRecord r = nullptr;
            // A person of another client is not in the list: nothing happens.
            if (!c->Locate(c->FieldByName(QStringLiteral("person_id")), QVariant(personID), r) || !r)
                return;
            c->UserEdit(r);
        }
        result = ShowPersonEditor(c);
    } catch (...) {
        // After an error the open edit is cancelled before the error goes on; otherwise the
        // container would stay in edit mode with a half-filled record.
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    // Whatever the dialog returned, an edit it did not finish is given up here, so the container
    // is out of edit mode at the next click.
    if (c->UserEditMode() != uemNone)
        c->UserCancel();
    if (result != mrCancel) {
        FLoaded &= TItemTypes(~ItemBit(itContacts));
        RefreshInfo();
    }
}

// Edits one of the client's three addresses in the address dialog. Column names the field, for
// instance "legal_address_str".
void TframeClientInfo::EditAddress(const QString &Column)
{
    // The permission context is the column without its suffix: "legal_address_str" asks for
    // "legal_address". Both rights are needed, the general one for addresses and the one for this
    // field of the client.
    const QString context = QString(Column).remove(QStringLiteral("_str"));
    if (!TbvxPermissions::Allow(QStringLiteral("client_addresses"), avEdit, QString(), true)
        || !TbvxPermissions::Allow(QStringLiteral("clients"), avEdit, context, true))
        return;
    // Filled in by StoredAddress together with the text, and passed on to the dialog.
    bool physical = false;
    const QString stored = TClientInfoRoutines::StoredAddress(FClientID, Column, physical);
    // The dialog changes this copy, while the stored text stays for the comparison below. The
    // database is written only when the two differ.
    QString value = stored;
    if (!ShowAddressEditor(value, physical, QStringLiteral("clients.") + Column))
        return;
    if (value != stored)
        TClientInfoRoutines::SetAddress(FClientID, Column, value);
    // Called whenever the dialog was accepted, even if the address came back unchanged, and after
    // the new value is stored.
    if (OnEditClient)
        OnEditClient(this);
    RefreshInfo();
}

// Adds the ticked display options to the menu. Every option is a bool member, and choosing it
// flips the member and redraws the page.
void TframeClientInfo::SetupOptionActions()
{
    // Flag must point to a member of this frame: the handler keeps the pointer and uses it at each
    // click, long after this function has returned. Reload names the sections whose loaded bits
    // the option clears; 0 leaves all of them set, for options that need just a redraw.
    const auto add = [this](const QString &Name, const QString &Caption, bool *Flag, TItemTypes Reload) {
        QAction *a = TBXPopupMenu1->addAction(Caption);
        a->setObjectName(Name);
        a->setCheckable(true);
        a->setChecked(*Flag);
        connect(a, &QAction::triggered, this, [this, a, Flag, Reload] {
            *Flag = !*Flag;
            // The tick is set from the member again, so the menu shows the real value even if the
            // two had drifted apart.
            a->setChecked(*Flag);
            FLoaded &= TItemTypes(~Reload);
            RefreshInfo();
        });
        return a;
    };
    tbxByContracts = add(QStringLiteral("tbxByContracts"), QStringLiteral("Разбивать по договорам"), &FByContracts, 0);
    // The one option here that clears loaded bits, those of the services and the wires.
    tbxActiveOnly = add(QStringLiteral("tbxActiveOnly"), QStringLiteral("Показывать только активные услуги / ресурсы"),
                        &FActiveOnly, ItemBit(itServices) | ItemBit(itWires));
    tbxShowPeriod = add(QStringLiteral("tbxShowPeriod"), QStringLiteral("Показывать период действия"), &FShowPeriod, 0);
    tbxShowEmptyClientParams = add(QStringLiteral("tbxShowEmptyClientParams"),
                                   QStringLiteral("Показывать пустые параметры клиентов"), &FShowEmptyClientParams, 0);
    TBXPopupMenu1->addSeparator();
    tbxHideEmpty = add(QStringLiteral("tbxHideEmpty"), QStringLiteral("Скрывать пустые ресуры и услуги"), &FHideEmptySW, 0);
    tbxShowHeader = add(QStringLiteral("tbxShowHeader"), QStringLiteral("Показывать заголовки таблиц"), &FShowHeaders, 0);
    tbxShowTotals = add(QStringLiteral("tbxShowTotals"), QStringLiteral("Показывать итоги"), &FShowTotals, 0);
    TBXPopupMenu1->addSeparator();
    // The members can change without the menu, so the ticks are brought in line with them each
    // time it opens.
    connect(TBXPopupMenu1, &QMenu::aboutToShow, this, [this] {
        tbxByContracts->setChecked(FByContracts);
        tbxActiveOnly->setChecked(FActiveOnly);
        tbxShowPeriod->setChecked(FShowPeriod);
        tbxHideEmpty->setChecked(FHideEmptySW);
        tbxShowEmptyClientParams->setChecked(FShowEmptyClientParams);
    });
}
