#include "ui/message_dialog.h"

#include "ui/ui_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Design sizes at 96 dpi.
constexpr int kButtonsHeight = 35;
constexpr int kBevelHeight = 2;
constexpr int kCheckboxPanelHeight = 24;
constexpr int kCheckboxLeft = 16;
constexpr int kCheckboxTop = 3;
constexpr int kCheckboxHeight = 17;
constexpr int kLeftWidth = 57;
constexpr int kRightWidth = 16;
constexpr int kTopHeight = 8;
constexpr int kBottomHeight = 8;
constexpr int kIconLeft = 12;
constexpr int kIconTop = 12;
constexpr int kIconSize = 32;
constexpr int kPanelWidth = 86;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 23;
constexpr int kButtonTop = 6;
// The border of a text line as the layout counts it.
constexpr int kBorderX = 1;
constexpr int kBorderY = 1;

const char *const kPanelNames[TbvxMessageDlg::PanelCount] = {"pnlYes",   "pnlNo",    "pnlOk",     "pnlCancel",
                                                             "pnlAbort", "pnlRetry", "pnlIgnore", "pnlHelp"};
const char *const kButtonNames[TbvxMessageDlg::PanelCount] = {"btnYes",   "btnNo",    "btnOk",     "btnCancel",
                                                              "btnAbort", "btnRetry", "btnIgnore", "btnHelp"};
const int kModalResults[TbvxMessageDlg::PanelCount] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrNone};
// Left to right on the screen: Retry stands before Abort.
const int kScreenOrder[TbvxMessageDlg::PanelCount] = {bvx_mbYes,   bvx_mbNo,    bvx_mbOK,     bvx_mbCancel,
                                                      bvx_mbRetry, bvx_mbAbort, bvx_mbIgnore, TbvxMessageDlg::HelpPanel};

bool isBreakChar(QChar ch)
{
    switch (ch.unicode()) {
    case u'\t':
    case u' ':
    case u',':
    case u'.':
    case u'?':
    case u'!':
    case u'-':
        return true;
    default:
        return false;
    }
}

// The normal cursor while a box is up over long work; the busy cursor comes back after it.
class TWaitCursorSuspender
{
public:
    TWaitCursorSuspender() : m_active(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_active)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~TWaitCursorSuspender()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }
    TWaitCursorSuspender(const TWaitCursorSuspender &) = delete;
    TWaitCursorSuspender &operator=(const TWaitCursorSuspender &) = delete;

private:
    bool m_active;
};

QWidget *mainWindow()
{
    QWidget *any = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow *>(w))
            continue;
        if (!w->isHidden())
            return w;
        if (!any)
            any = w;
    }
    return any;
}

// The window that owns a box asked from the component: the window of the first widget among
// it and its parents; else the active window; else the main window; else none. While a modal
// window is up, a box owned by a window it blocks would open behind it and block it in turn:
// the topmost modal window owns the box then.
QWidget *ownerWindow(QObject *component)
{
    QWidget *owner = nullptr;
    for (QObject *o = component; o && !owner; o = o->parent())
        if (o->isWidgetType())
            owner = static_cast<QWidget *>(o)->window();
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner)
        owner = mainWindow();
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && owner != modal && (!owner || owner->isVisible() || !owner->isWindow()))
        return modal;
    return owner;
}

TMessageBoxHandler &messageBoxHandler()
{
    static TMessageBoxHandler handler;
    return handler;
}

int showSystemBox(const TMessageBoxRequest &request)
{
    QPointer<QMessageBox> box = new QMessageBox(request.OwnerWindow);
    box->setWindowTitle(request.Caption);
    // Messages carry data: they are shown as plain text, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(request.Text);
    switch (request.Icon()) {
    case MB_ICONERROR:
        box->setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box->setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box->setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box->setIcon(QMessageBox::Information);
        break;
    default:
        box->setIcon(QMessageBox::NoIcon);
    }

    struct TBoxButton
    {
        QMessageBox::StandardButton Standard;
        int Id;
        const QString *Caption;
    };
    const TBoxButton ok{QMessageBox::Ok, IDOK, &swBtnOK}, cancel{QMessageBox::Cancel, IDCANCEL, &swBtnCancel},
        abort{QMessageBox::Abort, IDABORT, &swBtnAbort}, retry{QMessageBox::Retry, IDRETRY, &swBtnRetry},
        ignore{QMessageBox::Ignore, IDIGNORE, &swBtnIgnore}, yes{QMessageBox::Yes, IDYES, &swBtnYes},
        no{QMessageBox::No, IDNO, &swBtnNo};
    QList<TBoxButton> set;
    switch (request.ButtonSet()) {
    case MB_OKCANCEL:
        set = {ok, cancel};
        break;
    case MB_ABORTRETRYIGNORE:
        set = {abort, retry, ignore};
        break;
    case MB_YESNOCANCEL:
        set = {yes, no, cancel};
        break;
    case MB_YESNO:
        set = {yes, no};
        break;
    case MB_RETRYCANCEL:
        set = {retry, cancel};
        break;
    default:
        set = {ok};
    }
    QList<QPushButton *> buttons;
    for (const TBoxButton &b : set) {
        QPushButton *button = box->addButton(b.Standard);
        button->setText(*b.Caption);
        buttons.append(button);
    }
    const int defaultIndex = request.DefaultButtonIndex();
    box->setDefaultButton(buttons.value(defaultIndex < buttons.size() ? defaultIndex : 0));

    int result = IDCANCEL;
    {
        TWaitCursorSuspender cursor;
        box->exec();
    }
    if (!box)
        return result;
    const int index = buttons.indexOf(qobject_cast<QPushButton *>(box->clickedButton()));
    if (index >= 0)
        result = set.at(index).Id;
    delete box.data();
    return result;
}

int showMessageDialog(TMessageBoxRequest &request, const QIcon &customIcon)
{
    QPointer<TbvxMessageDlg> dlg = new TbvxMessageDlg(request.OwnerWindow);
    const QScreen *screen = request.OwnerWindow ? request.OwnerWindow->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);

    dlg->BeginUpdate();
    dlg->SetMaxWidth(request.CheckBoxVisible ? 400 : area.width() / 2);
    dlg->SetMaxHeight(area.height() - 100);
    dlg->SetCustomIcon(customIcon);
    dlg->setWindowTitle(request.Caption);
    dlg->SetPromptType(request.PromptType);
    dlg->SetMessageButtons(request.Buttons);
    dlg->SetMessage(request.Text);
    dlg->SetCheckBoxVisible(request.CheckBoxVisible);
    dlg->SetCheckBoxCaption(request.CheckBoxVisible ? request.CheckBoxCaption : QString());
    dlg->SetCheckBoxChecked(request.CheckBoxVisible && request.CheckBoxChecked);
    dlg->SetHelpCallBack(request.HelpCallBack);
    dlg->SetButtonCaptions(request.ButtonCaptions);
    dlg->unsetCursor();
    dlg->EndUpdate();
    if (QWidget *main = mainWindow(); main && !main->isHidden())
        dlg->move(main->frameGeometry().center() - dlg->rect().center());

    const int result = dlg->ShowModal();
    if (!dlg)
        return mrCancel;
    if (request.CheckBoxVisible)
        request.CheckBoxChecked = dlg->CheckBoxChecked();
    delete dlg.data();
    return result;
}

int askUser(TMessageBoxRequest &request, const QIcon &customIcon)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // Widgets live on the user-interface thread only.
        int result = mrCancel;
        QMetaObject::invokeMethod(
            app, [&] { result = askUser(request, customIcon); }, Qt::BlockingQueuedConnection);
        return result;
    }
    request.Text = ShownMessageText(request.Text);
    const bool widgets = qobject_cast<QApplication *>(app) != nullptr;
    if (widgets)
        request.OwnerWindow = ownerWindow(request.Component);
    if (const TMessageBoxHandler &handler = messageBoxHandler())
        return handler(request);
    if (!widgets)
        return UnattendedAnswer(request);
    if (request.Kind == TMessageRequestKind::MessageBox)
        return showSystemBox(request);
    return showMessageDialog(request, customIcon);
}

int uiMessageSink(TMessageBoxRequest &request)
{
    return askUser(request, QIcon());
}

// Programs that link this unit get the real boxes without further ado.
[[maybe_unused]] const bool g_sinkInstalled = (InstallMessageBoxes(), true);

} // namespace

// ---- TbvxMessageDlg ----

TbvxMessageDlg::TbvxMessageDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bvxMessageDlg"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *client = new QWidget(this);
    auto *clientLayout = new QHBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    m_pnlLeft = new QWidget(client);
    m_pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    m_pnlLeft->setFixedWidth(kLeftWidth);
    m_imgPrompt = new QLabel(m_pnlLeft);
    m_imgPrompt->setObjectName(QStringLiteral("imgPrompt"));
    m_imgPrompt->setGeometry(kIconLeft, kIconTop, kIconSize, kIconSize);
    m_imgPrompt->hide();

    m_pnlCenter = new QWidget(client);
    m_pnlCenter->setObjectName(QStringLiteral("pnlCenter"));
    auto *centerLayout = new QVBoxLayout(m_pnlCenter);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    centerLayout->setSpacing(0);
    m_pnlTop = new QWidget(m_pnlCenter);
    m_pnlTop->setObjectName(QStringLiteral("pnlTop"));
    m_pnlTop->setFixedHeight(kTopHeight);
    m_lblMessage = new QLabel(m_pnlCenter);
    m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
    // The message is data: plain text, wrapped by Recalculate rather than by the label.
    m_lblMessage->setTextFormat(Qt::PlainText);
    m_lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_lblMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_lblMessage->setTextInteractionFlags(Qt::NoTextInteraction);
    m_pnlBottom = new QWidget(m_pnlCenter);
    m_pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    m_pnlBottom->setFixedHeight(kBottomHeight);
    centerLayout->addWidget(m_pnlTop);
    centerLayout->addWidget(m_lblMessage, 1);
    centerLayout->addWidget(m_pnlBottom);

    m_pnlRight = new QWidget(client);
    m_pnlRight->setObjectName(QStringLiteral("pnlRight"));
    m_pnlRight->setFixedWidth(kRightWidth);

    clientLayout->addWidget(m_pnlLeft);
    clientLayout->addWidget(m_pnlCenter, 1);
    clientLayout->addWidget(m_pnlRight);
    root->addWidget(client, 1);

    m_pnlCheckbox = new QWidget(this);
    m_pnlCheckbox->setObjectName(QStringLiteral("pnlCheckbox"));
    m_pnlCheckbox->setFixedHeight(kCheckboxPanelHeight);
    m_cbxToAll = new QCheckBox(m_pnlCheckbox);
    m_cbxToAll->setObjectName(QStringLiteral("cbxToAll"));
    m_cbxToAll->setGeometry(kCheckboxLeft, kCheckboxTop, 100, kCheckboxHeight);
    m_cbxToAll->installEventFilter(this);
    root->addWidget(m_pnlCheckbox);

    m_pnlBevel = new QWidget(this);
    m_pnlBevel->setObjectName(QStringLiteral("pnlBevel"));
    m_pnlBevel->setFixedHeight(kBevelHeight);
    auto *bevelLayout = new QHBoxLayout(m_pnlBevel);
    bevelLayout->setContentsMargins(6, 0, 6, 0);
    auto *bevel = new QFrame(m_pnlBevel);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevelLayout->addWidget(bevel);
    root->addWidget(m_pnlBevel);

    m_pnlButtons = new QWidget(this);
    m_pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    m_pnlButtons->setFixedHeight(kButtonsHeight);
    auto *buttonsLayout = new QHBoxLayout(m_pnlButtons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(0);
    buttonsLayout->addStretch(1);
    for (int i = 0; i < PanelCount; ++i) {
        auto *panel = new QWidget(m_pnlButtons);
        panel->setObjectName(QLatin1String(kPanelNames[i]));
        panel->setFixedSize(kPanelWidth, kButtonsHeight);
        auto *button = new QPushButton(panel);
        button->setObjectName(QLatin1String(kButtonNames[i]));
        button->setGeometry(0, kButtonTop, kButtonWidth, kButtonHeight);
        button->installEventFilter(this);
        if (i == HelpPanel)
            connect(button, &QPushButton::clicked, this, [this] { runHelp(); });
        else
            connect(button, &QPushButton::clicked, this, [this, i] { done(kModalResults[i]); });
        m_panels[size_t(i)] = panel;
        m_buttons[size_t(i)] = button;
    }
    for (int index : kScreenOrder)
        buttonsLayout->addWidget(m_panels[size_t(index)]);
    root->addWidget(m_pnlButtons);

    // As designed: Yes, OK and Retry are default buttons, No, Cancel and Abort cancel ones.
    m_defaultFlag[bvx_mbYes] = m_defaultFlag[bvx_mbOK] = m_defaultFlag[bvx_mbRetry] = true;
    m_cancelFlag[bvx_mbNo] = m_cancelFlag[bvx_mbCancel] = m_cancelFlag[bvx_mbAbort] = true;

    Localize();
    BeginUpdate();
    SetMessageButtons({bvx_mbYes, bvx_mbNo, bvx_mbOK, bvx_mbCancel, bvx_mbAbort, bvx_mbRetry, bvx_mbIgnore});
    updateHelpPanel();
    m_pnlCheckbox->hide();
    EndUpdate();
    Recalculate();
}

TbvxMessageDlg::~TbvxMessageDlg() = default;

void TbvxMessageDlg::Localize()
{
    const QString *captions[PanelCount] = {&swBtnYes,   &swBtnNo,    &swBtnOK,     &swBtnCancel,
                                           &swBtnAbort, &swBtnRetry, &swBtnIgnore, &swBtnHelp};
    for (int i = 0; i < PanelCount; ++i)
        m_buttons[size_t(i)]->setText(*captions[i]);
}

QString TbvxMessageDlg::Message() const
{
    return m_lblMessage->text();
}

void TbvxMessageDlg::SetMessage(const QString &text)
{
    m_lblMessage->setText(text);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    m_strings = text.isEmpty() ? QStringList() : text.split(lineBreak);
    changed();
}

bool TbvxMessageDlg::panelShown(int index) const
{
    return m_shown[size_t(index)];
}

void TbvxMessageDlg::SetMessageButtons(TbvxMsgButtons buttons)
{
    m_messageButtons = buttons;
    for (int i = 0; i < HelpPanel; ++i) {
        m_shown[size_t(i)] = buttons.Contains(TbvxMsgButton(i));
        m_panels[size_t(i)]->setVisible(m_shown[size_t(i)]);
    }
    m_visibleButtonCount = int(std::count(m_shown.begin(), m_shown.end(), true));
    if (buttons.Contains(bvx_mbOK))
        SetDefaultButton(bvx_mbOK);
    else if (buttons.Contains(bvx_mbYes))
        SetDefaultButton(bvx_mbYes);
    else if (buttons.Contains(bvx_mbRetry))
        SetDefaultButton(bvx_mbRetry);
    else
        applyDefaultFlags();
    if (buttons.Contains(bvx_mbCancel))
        SetCancelButton(bvx_mbCancel);
    else if (buttons.Contains(bvx_mbNo))
        SetCancelButton(bvx_mbNo);
    else if (buttons.Contains(bvx_mbAbort))
        SetCancelButton(bvx_mbAbort);
    changed();
}

void TbvxMessageDlg::SetDefaultButton(TbvxMsgButton button)
{
    m_defaultButton = button;
    m_defaultFlag.fill(false);
    m_defaultFlag[button] = true;
    applyDefaultFlags();
}

// Enter presses the first shown default-flagged button, as the panels stand on the screen.
void TbvxMessageDlg::applyDefaultFlags()
{
    QPushButton *chosen = nullptr;
    for (int index : kScreenOrder)
        if (!chosen && m_shown[size_t(index)] && m_defaultFlag[size_t(index)])
            chosen = m_buttons[size_t(index)];
    for (QPushButton *b : m_buttons)
        b->setDefault(b == chosen);
}

void TbvxMessageDlg::SetCancelButton(TbvxMsgButton button)
{
    m_cancelButton = button;
    m_cancelFlag.fill(false);
    m_cancelFlag[button] = true;
}

void TbvxMessageDlg::SetPromptType(TbvxPromptType type)
{
    m_promptType = type;
    QIcon icon;
    switch (type) {
    case ptNone:
        break;
    case ptApplication:
        icon = QApplication::windowIcon();
        break;
    case ptError:
        icon = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
        break;
    case ptQuestion:
        icon = style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this);
        break;
    case ptWarning:
        icon = style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
        break;
    case ptInformation:
        icon = style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
        break;
    case ptWinlogo:
        icon = style()->standardIcon(QStyle::SP_DesktopIcon, nullptr, this);
        break;
    case ptCustom:
        icon = m_customIcon;
        break;
    }
    if (type == ptNone) {
        m_imgPrompt->clear();
        m_imgPrompt->hide();
    } else {
        m_imgPrompt->setPixmap(icon.pixmap(kIconSize, kIconSize));
        m_imgPrompt->show();
    }
    changed();
}

void TbvxMessageDlg::SetButtonCaptions(const TStringArray &captions)
{
    m_btnCaptions = captions;
    int visible = 0;
    for (int i = 0; i < PanelCount; ++i) {
        if (!panelShown(i))
            continue;
        if (visible < captions.size())
            m_buttons[size_t(i)]->setText(captions.at(visible));
        ++visible;
    }
}

void TbvxMessageDlg::SetHelpCallBack(const TNotifyEvent &callBack)
{
    m_helpCallBack = callBack;
    updateHelpPanel();
}

void TbvxMessageDlg::SetHelpContext(int context)
{
    m_helpContext = context;
    updateHelpPanel();
}

void TbvxMessageDlg::updateHelpPanel()
{
    m_shown[HelpPanel] = bool(m_helpCallBack) || m_helpContext != 0;
    m_panels[HelpPanel]->setVisible(m_shown[HelpPanel]);
    m_visibleButtonCount = int(std::count(m_shown.begin(), m_shown.end(), true));
    changed();
}

void TbvxMessageDlg::runHelp()
{
    if (m_helpCallBack)
        m_helpCallBack(this);
    // A help context alone opens nothing: the programs have no help viewer yet.
}

bool TbvxMessageDlg::CheckBoxVisible() const
{
    return !m_pnlCheckbox->isHidden();
}

void TbvxMessageDlg::SetCheckBoxVisible(bool visible)
{
    m_pnlCheckbox->setVisible(visible);
    changed();
}

QString TbvxMessageDlg::CheckBoxCaption() const
{
    return m_cbxToAll->text();
}

void TbvxMessageDlg::SetCheckBoxCaption(const QString &caption)
{
    m_cbxToAll->setText(caption);
    changed();
}

bool TbvxMessageDlg::CheckBoxChecked() const
{
    return m_cbxToAll->isChecked();
}

void TbvxMessageDlg::SetCheckBoxChecked(bool checked)
{
    m_cbxToAll->setChecked(checked);
}

void TbvxMessageDlg::SetMaxWidth(int width)
{
    m_maxWidth = std::max(0, width);
    changed();
}

void TbvxMessageDlg::SetMaxHeight(int height)
{
    m_maxHeight = std::max(0, height);
    changed();
}

void TbvxMessageDlg::EndUpdate()
{
    if (m_updateCount > 0)
        --m_updateCount;
    if (m_updateCount == 0 && m_needRecalculate)
        Recalculate();
}

void TbvxMessageDlg::changed()
{
    Recalculate();
}

void TbvxMessageDlg::Recalculate()
{
    if (m_updateCount > 0) {
        m_needRecalculate = true;
        return;
    }
    m_needRecalculate = false;

    int w = 0;
    int h = 0;
    const int limit = m_maxWidth > 0 ? std::max(1, m_maxWidth - kLeftWidth - kRightWidth - 2) : 0;
    const QFontMetrics fm(m_lblMessage->font());
    // Lines made by wrapping are inserted after the current one and reached later in the walk.
    for (qsizetype i = 0; i < m_strings.size(); ++i) {
        const QString line = m_strings.at(i).isEmpty() ? QStringLiteral(" ") : m_strings.at(i);
        const auto widthOf = [&](qsizetype n) { return fm.horizontalAdvance(line.left(n)); };
        qsizetype n = line.size();
        // A start that no longer fits, found by doubling, so that a long text is not measured
        // whole for each of its lines.
        qsizetype over = std::min<qsizetype>(n, 64);
        while (limit > 0 && over < n && widthOf(over) <= limit)
            over = std::min(n, over * 2);
        if (limit > 0 && widthOf(over) > limit) {
            // The longest start that fits (at least one character, so that the walk moves on).
            qsizetype lo = 1, hi = over - 1;
            n = 1;
            while (lo <= hi) {
                const qsizetype mid = (lo + hi) / 2;
                if (widthOf(mid) <= limit) {
                    n = mid;
                    lo = mid + 1;
                } else {
                    hi = mid - 1;
                }
            }
        }
        int width;
        if (n < line.size()) {
            qsizetype cut = n;
            for (qsizetype k = n - 1; k >= 0; --k) {
                if (isBreakChar(line.at(k))) {
                    cut = k + 1; // the break character stays at the end of the line
                    break;
                }
            }
            m_strings[i] = line.left(cut);
            m_strings.insert(i + 1, line.mid(cut));
            width = widthOf(cut);
        } else {
            width = widthOf(n);
        }
        w = std::max(w, width + kBorderX);
        h += fm.height() + kBorderY;
    }
    m_lblMessage->setText(m_strings.join(u'\n'));

    const bool checkBox = CheckBoxVisible();
    int checkWidth = 0;
    if (checkBox) {
        const QFontMetrics cfm(m_cbxToAll->font());
        checkWidth = cfm.horizontalAdvance(m_cbxToAll->text()) + kCheckboxHeight + 4;
        // The style's own indicator may be wider than the classic one.
        checkWidth = std::max(checkWidth, m_cbxToAll->sizeHint().width());
        m_cbxToAll->setGeometry(kCheckboxLeft, kCheckboxTop, checkWidth, kCheckboxHeight);
    }
    h = kTopHeight + kBottomHeight + h;
    if (!m_imgPrompt->isHidden())
        h = std::max(h, 2 * kIconTop + kIconSize);
    if (checkBox) {
        h += kCheckboxPanelHeight;
        w = std::max(w, kCheckboxLeft + checkWidth);
    }
    h += kButtonsHeight;
    w += kLeftWidth + kRightWidth;

    int clientHeight = h + 10;
    const int clientWidth = std::max(w, m_visibleButtonCount * kPanelWidth);
    if (m_maxHeight > 0)
        clientHeight = std::min(clientHeight, m_maxHeight);
    setFixedSize(clientWidth, clientHeight);
}

QString TbvxMessageDlg::ContentText() const
{
    const QString lineBreak = QStringLiteral("\r\n");
    const QString rule = QString(27, u'-');
    QString text = windowTitle() + lineBreak + rule + lineBreak + m_strings.join(lineBreak) + lineBreak;
    if (CheckBoxVisible())
        text += (CheckBoxChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + CheckBoxCaption() + lineBreak;
    text += rule + lineBreak;
    for (int i = 0; i < PanelCount; ++i)
        if (panelShown(i))
            text += m_buttons[size_t(i)]->text() + u' ';
    return text;
}

void TbvxMessageDlg::CopyToClipboard() const
{
    QGuiApplication::clipboard()->setText(ContentText());
}

int TbvxMessageDlg::ShowModal()
{
    TWaitCursorSuspender cursor;
    return exec();
}

// Escape and the close box press the cancel button, else the first shown button.
void TbvxMessageDlg::reject()
{
    for (int i = 0; i < HelpPanel; ++i) {
        if (panelShown(i) && m_cancelFlag[size_t(i)]) {
            m_buttons[size_t(i)]->click();
            return;
        }
    }
    for (int i = 0; i < HelpPanel; ++i) {
        if (panelShown(i)) {
            m_buttons[size_t(i)]->click();
            return;
        }
    }
    // Only Help, or nothing, is shown: the box still closes.
    done(mrCancel);
}

void TbvxMessageDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    for (QPushButton *b : m_buttons) {
        if (b->isDefault()) {
            b->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void TbvxMessageDlg::moveButtonFocus(bool forward)
{
    QList<QPushButton *> shown;
    for (int index : kScreenOrder)
        if (panelShown(index))
            shown.append(m_buttons[size_t(index)]);
    if (shown.isEmpty())
        return;
    const qsizetype current = shown.indexOf(qobject_cast<QPushButton *>(focusWidget()));
    qsizetype next;
    if (current < 0)
        next = forward ? 0 : shown.size() - 1;
    else
        next = (current + (forward ? 1 : shown.size() - 1)) % shown.size();
    shown.at(next)->setFocus(Qt::TabFocusReason);
}

bool TbvxMessageDlg::handleKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            moveButtonFocus(false);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            moveButtonFocus(true);
            return true;
        case Qt::Key_F1:
            if (panelShown(HelpPanel))
                m_buttons[HelpPanel]->click();
            return true;
        default:
            return false;
        }
    }
    if (mods == Qt::ControlModifier && (key == Qt::Key_C || key == Qt::Key_Insert)) {
        CopyToClipboard();
        return true;
    }
    return false;
}

void TbvxMessageDlg::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

bool TbvxMessageDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// ---- Free routines ----

namespace {

TMessageBoxRequest dialogRequest(QObject *owner, const QString &caption, const QString &message,
                                 TbvxMsgButtons buttons, TbvxPromptType promptType, const TStringArray &buttonCaptions,
                                 const TNotifyEvent &helpCallBack)
{
    TMessageBoxRequest request;
    request.Kind = TMessageRequestKind::MessageDialog;
    request.Component = owner;
    request.Caption = caption;
    request.Text = message;
    request.Buttons = buttons;
    request.PromptType = promptType;
    request.ButtonCaptions = buttonCaptions;
    request.HelpCallBack = helpCallBack;
    return request;
}

} // namespace

int ShowMessageDlg(QObject *owner, const QString &caption, const QString &message, TbvxMsgButtons buttons,
                   TbvxPromptType promptType, const TStringArray &buttonCaptions, const TNotifyEvent &helpCallBack,
                   const QIcon &customIcon)
{
    TMessageBoxRequest request = dialogRequest(owner, caption, message, buttons, promptType, buttonCaptions, helpCallBack);
    return askUser(request, customIcon);
}

int ShowMessageDlgCheck(QObject *owner, const QString &caption, const QString &message, TbvxMsgButtons buttons,
                        TbvxPromptType promptType, const QString &checkCaption, bool &checked,
                        const TStringArray &buttonCaptions, const TNotifyEvent &helpCallBack, const QIcon &customIcon)
{
    TMessageBoxRequest request = dialogRequest(owner, caption, message, buttons, promptType, buttonCaptions, helpCallBack);
    request.CheckBoxVisible = true;
    request.CheckBoxCaption = checkCaption;
    request.CheckBoxChecked = checked;
    const int result = askUser(request, customIcon);
    checked = request.CheckBoxChecked;
    return result;
}

int WarningDlg(QObject *owner, const QString &message, TbvxMsgButtons buttons, const TStringArray &buttonCaptions)
{
    return ShowMessageDlg(owner, swCaptionWarning, message, buttons, ptWarning, buttonCaptions);
}

int ErrorDlg(QObject *owner, const QString &message, TbvxMsgButtons buttons, const TStringArray &buttonCaptions)
{
    return ShowMessageDlg(owner, swCaptionError, message, buttons, ptError, buttonCaptions);
}

int InformationDlg(QObject *owner, const QString &message, TbvxMsgButtons buttons, const TStringArray &buttonCaptions)
{
    return ShowMessageDlg(owner, swCaptionInfo, message, buttons, ptInformation, buttonCaptions);
}

int ConfirmationDlg(QObject *owner, const QString &message, TbvxMsgButtons buttons, const TStringArray &buttonCaptions)
{
    return ShowMessageDlg(owner, swCaptionConfirm, message, buttons, ptQuestion, buttonCaptions);
}

int InformationDlgCheck(QObject *owner, const QString &message, bool &checked, TbvxMsgButtons buttons,
                        const TStringArray &buttonCaptions)
{
    return ShowMessageDlgCheck(owner, swCaptionInfo, message, buttons, ptInformation, swRepeatForAll, checked,
                               buttonCaptions);
}

int ConfirmationDlgCheck(QObject *owner, const QString &message, bool &checked, TbvxMsgButtons buttons,
                         const TStringArray &buttonCaptions)
{
    return ShowMessageDlgCheck(owner, swCaptionConfirm, message, buttons, ptQuestion, swRepeatForAll, checked,
                               buttonCaptions);
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler)
{
    InstallMessageBoxes();
    TMessageBoxHandler previous = std::move(messageBoxHandler());
    messageBoxHandler() = std::move(handler);
    return previous;
}

void InstallMessageBoxes()
{
    SetMessageSink(&uiMessageSink);
}
