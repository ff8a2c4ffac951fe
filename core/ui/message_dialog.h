#pragma once
// The system's message dialog and the user-interface side of the message boxes.
//
// TbvxMessageDlg is a modal form with an icon, a word-wrapped message, any set of the seven
// standard buttons with optional own captions, an optional check box ("Повторить ответ для
// всех") and help button, and copying of its content to the clipboard (Ctrl+C, Ctrl+Insert).
// The free routines below fill one, show it and return its modal result.
//
// Every box and dialog goes through one process-wide handler when one is set
// (SetMessageBoxHandler): it receives the request and answers it without showing anything.
// Without a handler the real modal box is shown.

#include "base/message_sink.h"

#include <QDialog>
#include <QIcon>
#include <QStringList>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

using TStringArray = QStringList;

class TbvxMessageDlg : public QDialog
{
    Q_OBJECT

public:
    // The button panels in the order of the button set (Abort before Retry), Help last.
    static constexpr int HelpPanel = 7;
    static constexpr int PanelCount = 8;

    explicit TbvxMessageDlg(QWidget *parent = nullptr);
    ~TbvxMessageDlg() override;

    QString Message() const;
    void SetMessage(const QString &text);
    // The message as wrapped by the last layout.
    QStringList Lines() const { return m_strings; }

    TbvxMsgButtons MessageButtons() const { return m_messageButtons; }
    // Shows exactly these buttons; OK, else Yes, else Retry becomes the default button and
    // Cancel, else No, else Abort the cancel button (otherwise they stay).
    void SetMessageButtons(TbvxMsgButtons buttons);
    TbvxMsgButton DefaultButton() const { return m_defaultButton; }
    void SetDefaultButton(TbvxMsgButton button);
    // The button that Escape and the close box press.
    TbvxMsgButton CancelButton() const { return m_cancelButton; }
    void SetCancelButton(TbvxMsgButton button);

    TbvxPromptType PromptType() const { return m_promptType; }
    void SetPromptType(TbvxPromptType type);
    // Shown for ptCustom; set it before the prompt type.
    QIcon CustomIcon() const { return m_customIcon; }
    void SetCustomIcon(const QIcon &icon) { m_customIcon = icon; }

    // The i-th visible button, in the order of the button set with Help last, gets caption i
    // when there are that many; later buttons keep theirs.
    TStringArray ButtonCaptions() const { return m_btnCaptions; }
    void SetButtonCaptions(const TStringArray &captions);

    // The help button is shown while a callback is set or the help context is not 0.
    TNotifyEvent HelpCallBack() const { return m_helpCallBack; }
    void SetHelpCallBack(const TNotifyEvent &callBack);
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context);

    bool CheckBoxVisible() const;
    void SetCheckBoxVisible(bool visible);
    QString CheckBoxCaption() const;
    void SetCheckBoxCaption(const QString &caption);
    bool CheckBoxChecked() const;
    void SetCheckBoxChecked(bool checked);

    // Size limits of the dialog; 0 is none. The message is wrapped to the width.
    int MaxWidth() const { return m_maxWidth; }
    void SetMaxWidth(int width);
    int MaxHeight() const { return m_maxHeight; }
    void SetMaxHeight(int height);

    // Layout changes inside an update are made once, at its end.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();

    int VisibleButtonCount() const { return m_visibleButtonCount; }
    QWidget *ButtonPanel(int index) const { return m_panels.at(size_t(index)); }
    QPushButton *Button(int index) const { return m_buttons.at(size_t(index)); }

    // The dialog as text: caption, a rule, the message, the check box, a rule, the buttons.
    QString ContentText() const;
    void CopyToClipboard() const;

    // Lays the dialog out around its message, check box and buttons.
    void Recalculate();
    // Copies the shared texts into the buttons' captions.
    void Localize();

    // The modal loop, with the busy cursor suspended while the dialog is shown.
    int ShowModal();

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    void moveButtonFocus(bool forward);
    bool panelShown(int index) const;
    void applyDefaultFlags();
    void runHelp();
    void changed();
    void updateHelpPanel();

    QWidget *m_pnlButtons = nullptr;
    QWidget *m_pnlBevel = nullptr;
    QWidget *m_pnlCheckbox = nullptr;
    QCheckBox *m_cbxToAll = nullptr;
    QWidget *m_pnlLeft = nullptr;
    QLabel *m_imgPrompt = nullptr;
    QWidget *m_pnlRight = nullptr;
    QWidget *m_pnlCenter = nullptr;
    QWidget *m_pnlTop = nullptr;
    QWidget *m_pnlBottom = nullptr;
    QLabel *m_lblMessage = nullptr;

    std::array<QWidget *, PanelCount> m_panels{};
    std::array<QPushButton *, PanelCount> m_buttons{};
    std::array<bool, PanelCount> m_defaultFlag{};
    std::array<bool, PanelCount> m_cancelFlag{};
    std::array<bool, PanelCount> m_shown{};

    int m_visibleButtonCount = 0;
    QStringList m_strings;
    TbvxPromptType m_promptType = ptNone;
    TbvxMsgButtons m_messageButtons;
    int m_updateCount = 0;
    bool m_needRecalculate = false;
    TbvxMsgButton m_defaultButton = bvx_mbYes;
    TbvxMsgButton m_cancelButton = bvx_mbYes;
    TNotifyEvent m_helpCallBack;
    QIcon m_customIcon;
    int m_helpContext = 0;
    TStringArray m_btnCaptions;
    int m_maxWidth = 0;
    int m_maxHeight = 0;
};

int ShowMessageDlg(QObject *owner, const QString &caption, const QString &message, TbvxMsgButtons buttons,
                   TbvxPromptType promptType, const TStringArray &buttonCaptions = {},
                   const TNotifyEvent &helpCallBack = {}, const QIcon &customIcon = {});
// With the check box: its caption and state are shown, and Checked receives the state the
// dialog was closed with.
int ShowMessageDlgCheck(QObject *owner, const QString &caption, const QString &message, TbvxMsgButtons buttons,
                        TbvxPromptType promptType, const QString &checkCaption, bool &checked,
                        const TStringArray &buttonCaptions = {}, const TNotifyEvent &helpCallBack = {},
                        const QIcon &customIcon = {});

int WarningDlg(QObject *owner, const QString &message, TbvxMsgButtons buttons, const TStringArray &buttonCaptions = {});
int ErrorDlg(QObject *owner, const QString &message, TbvxMsgButtons buttons, const TStringArray &buttonCaptions = {});
int InformationDlg(QObject *owner, const QString &message, TbvxMsgButtons buttons,
                   const TStringArray &buttonCaptions = {});
int ConfirmationDlg(QObject *owner, const QString &message, TbvxMsgButtons buttons,
                    const TStringArray &buttonCaptions = {});
int InformationDlgCheck(QObject *owner, const QString &message, bool &checked, TbvxMsgButtons buttons,
                        const TStringArray &buttonCaptions = {});
int ConfirmationDlgCheck(QObject *owner, const QString &message, bool &checked, TbvxMsgButtons buttons,
                         const TStringArray &buttonCaptions = {});

using TMessageBoxHandler = std::function<int(TMessageBoxRequest &request)>;
// Sets the process-wide handler (an empty one shows the real boxes again); returns the one set
// before. The handler sees each request with its OwnerWindow filled in: the window of the first
// widget among the component and its parents, else the active window, else the main window.
// It may set the request's CheckBoxChecked as the user's answer.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

// Installs the user interface as the message sink of the lower layers (base/message_sink.h).
// The start-up of every program calls it; the routines of this unit also do.
void InstallMessageBoxes();
