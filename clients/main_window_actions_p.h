#pragma once
// The menu actions of the clients main window with the rule of each: when it shows, when it is
// enabled and which window it opens. A window that another area of the program brings is
// looked up in the class registry when the rule is evaluated, so its item shows once that class
// is registered and stays hidden before (no item that opens nothing).

#include "main_window.h"

#include "ui/data_form.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QMenu;
class TbvxAction;

// Whether the class registered under Name is a data frame.
bool IsFrameClass(const QString &Name);

enum class TMenuOpen {
    Own,       // the window's own handler
    Window,    // a non-modal window of its own, one per frame class
    Modal,     // a modal data form hosting the frame, freed when closed
    Framer,    // a modal frame host window, released afterwards
    ModalForm, // a modal form of that class, freed when closed
    AppForm,   // the one non-modal form of that class
};

struct TMenuActionRule
{
    TbvxAction *Action = nullptr;
    TMenuOpen Open = TMenuOpen::Own;
    QString Class;
    TswDlgType DlgType = dtDefault;
    int HelpContext = 0;
    QString FramerCaption;
    // Null: always.
    std::function<bool()> Shown;
    std::function<bool()> Enabled;
    // For own handlers: whether what they open is there; null: it is.
    std::function<bool()> Available;
    bool RefreshAfter = false;
    // The frame callback of a window or modal frame.
    TswFrameCallBackProc CallBack;
};

struct TfrmMain::TMenuActions
{
    std::vector<TMenuActionRule> Rules;
    // Submenus with a rule of their own (shown and enabled together).
    std::vector<std::pair<QMenu *, std::function<bool()>>> Submenus;
    // Every menu of the bar, to hide the ones with nothing to show.
    std::vector<QMenu *> Menus;
    int LastRound = -1;
};
