/*
 * Translates between 16-bit shortcut codes and Qt key sequences, in both directions. Letters,
 * digits, function keys and pad digits are computed from their numeric ranges; the remaining keys
 * come from two tables that both functions search, so a new table row works in both directions.
 * Modifiers are carried over bit by bit, and a key without a match ends the translation with an
 * empty result.
 */
#include "ui/shortcuts.h"

#include <utility>

namespace {

// Virtual-key codes without an obvious Qt key of the same number.
const std::pair<quint8, int> kKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},      {0x0D, Qt::Key_Return},   {0x13, Qt::Key_Pause},
    {0x1B, Qt::Key_Escape},    {0x20, Qt::Key_Space},    {0x21, Qt::Key_PageUp},   {0x22, Qt::Key_PageDown},
    {0x23, Qt::Key_End},       {0x24, Qt::Key_Home},     {0x25, Qt::Key_Left},     {0x26, Qt::Key_Up},
    {0x27, Qt::Key_Right},     {0x28, Qt::Key_Down},     {0x2C, Qt::Key_Print},    {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},    {0x5D, Qt::Key_Menu},     {0xBA, Qt::Key_Semicolon}, {0xBB, Qt::Key_Equal},
    {0xBC, Qt::Key_Comma},     {0xBD, Qt::Key_Minus},    {0xBE, Qt::Key_Period},   {0xBF, Qt::Key_Slash},
    {0xC0, Qt::Key_QuoteLeft}, {0xDB, Qt::Key_BracketLeft}, {0xDC, Qt::Key_Backslash}, {0xDD, Qt::Key_BracketRight},
    {0xDE, Qt::Key_Apostrophe},
};

// The numeric pad: VK_NUMPAD0..9 and the operators, as keypad keys.
const std::pair<quint8, int> kPadKeys[] = {
    {0x6A, Qt::Key_Asterisk}, {0x6B, Qt::Key_Plus}, {0x6D, Qt::Key_Minus}, {0x6E, Qt::Key_Period}, {0x6F, Qt::Key_Slash},
};

} // namespace

// Splits off the low byte as the key and adds the modifier bits at the end. For example 0x4071 has
// key 0x71, which gives Key_F1 + 1 = F2, and with scCtrl the result is Ctrl+F2.
QKeySequence ShortCutToKeySequence(TShortCut ShortCut)
{
    const quint8 vk = quint8(ShortCut & 0xFF);
    int key = 0;
    int mods = 0;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        key = vk;
    else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key_F1 + (vk - 0x70);
    else if (vk >= 0x60 && vk <= 0x69) {
        key = Qt::Key_0 + (vk - 0x60);
        mods |= Qt::KeypadModifier;
    } else {
        for (const auto &[code, qtKey] : kKeys)
            if (code == vk)
                key = qtKey;
        for (const auto &[code, qtKey] : kPadKeys)
            if (code == vk) {
                key = qtKey;
                mods |= Qt::KeypadModifier;
            }
    }
    if (key == 0)
        return QKeySequence();
    if (ShortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (ShortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (ShortCut & scAlt)
        mods |= Qt::AltModifier;
    return QKeySequence(key | mods);
}

TShortCut KeySequenceToShortCut(const QKeySequence &Sequence)
{
    if (Sequence.isEmpty())
        return 0;
    const QKeyCombination combo = Sequence[0];
    const int key = combo.key();
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    int vk = 0;
    // The pad is tried first because Qt gives pad and main keys the same key number. Pad 5 must
    // become 0x65, while the 5 of the main row becomes 0x35.
    if (mods & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            vk = 0x60 + (key - Qt::Key_0);
        for (const auto &[code, qtKey] : kPadKeys)
            if (qtKey == key)
                vk = code;
    }
    // Also reached by a pad key without a pad code, such as the pad's Enter, which then shares
    // 0x0D with Return.
    if (vk == 0) {
        if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
            vk = key;
        else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
            vk = 0x70 + (key - Qt::Key_F1);
        else if (key == Qt::Key_Enter)
            vk = 0x0D;
        else if (key == Qt::Key_Backtab)
            vk = 0x09;
        else
            for (const auto &[code, qtKey] : kKeys)
                if (qtKey == key)
                    vk = code;
    }
    if (vk == 0)
        return 0;
    TShortCut result = TShortCut(vk);
    if (mods & Qt::ShiftModifier)
        result |= scShift;
    if (mods & Qt::ControlModifier)
        result |= scCtrl;
    if (mods & Qt::AltModifier)
        result |= scAlt;
    return result;
}
