.pragma library
// SPDX-License-Identifier: GPL-3.0-or-later

// Whether a key event presses a focused button: Space, Return or Enter, with no modifier.
function isPress(event) {
    return event.modifiers === Qt.NoModifier || event.modifiers === Qt.KeypadModifier
           ? event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
           : false
}
