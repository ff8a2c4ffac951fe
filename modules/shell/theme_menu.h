#pragma once
// The "Оформление" submenu of the main windows: the widget styles Qt offers, the current one
// checked; choosing one restyles the whole program.

class QMenu;

// Fills the submenu anew each time it opens.
void BuildThemeMenu(QMenu *Menu);
