/*
 * Describes the main dialog and the About box as data: each control's id, kind, text, place, size
 * and style. The main dialog's six team rows are computed from position tables, with the shared
 * controls appended below them, while the About box is a fixed list. Each template is built on the
 * first call for it and the same object is returned from then on, so the reference stays valid
 * while the program runs.
 */
#include "Resources.h"

namespace {

std::vector<ControlTemplate> MainControls() {
    std::vector<ControlTemplate> controls;
    static const char* const labels[6] = {"1:", "2:", "3:", "4:", "5:", "6:"};
    // Rows are 30 units apart; rows 5 and 6 sit one unit higher for their edit boxes.
    static const int labelY[6] = {15, 45, 75, 105, 135, 165};
    static const int editY[6] = {12, 43, 73, 103, 132, 163};
    static const int minusY[6] = {7, 37, 67, 97, 127, 157};
    const unsigned editStyle = StyleReadOnly | StyleAutoHScroll | StyleBorder | StyleTabStop;
    for (int i = 0; i < 6; ++i) {
        controls.push_back({-1, ControlKind::Label, labels[i], 7, labelY[i], 8, 8, StyleNone});
        // Ids are the first id plus the row index, so the last edit box gets 1006; a seventh would
        // collide with the first - button at 1007.
        controls.push_back(
            {IDC_EDIT_FIRST + i, ControlKind::Edit, "", 21, editY[i], 27, 14, editStyle});
        controls.push_back(
            {IDC_MINUS_FIRST + i, ControlKind::Button, "-", 55, minusY[i], 58, 24, StyleTabStop});
        controls.push_back(
            {IDC_PLUS_FIRST + i, ControlKind::Button, "+", 137, editY[i], 12, 14, StyleTabStop});
        // Shown in place of - while a doubtful lap of the team is held.
        controls.push_back({IDC_COUNT_HELD_FIRST + i, ControlKind::Button, "count it", 55,
                            minusY[i], 58, 12, StyleHidden});
        // The two held buttons halve the 24 units of the - button: in the first row it spans 7 to
        // 31, "count it" 7 to 19 and "drop it" 19 to 31.
        controls.push_back({IDC_DROP_HELD_FIRST + i, ControlKind::Button, "drop it", 55,
                            minusY[i] + 12, 58, 12, StyleHidden});
    }
    controls.push_back({IDC_START, ControlKind::Button, "START", 7, 193, 105, 32, StyleTabStop});
    controls.push_back({IDC_SETTINGS, ControlKind::Button, "...", 136, 202, 24, 14, StyleTabStop});
    // What the operator is told during a run, without a box that would take
    // the team keys; no tab stops.
    controls.push_back({IDC_NOTICE, ControlKind::Label, "", 7, 232, 125, 12, StyleNone});
    // Ends at 231 + 14 = 245, inside the dialog's height of 250.
    controls.push_back(
        {IDC_NOTICE_CLEAR, ControlKind::Button, "Clear", 136, 231, 24, 14, StyleNone});
    return controls;
}

} // namespace

const DialogTemplate& MainDialogTemplate() {
    static const DialogTemplate tmpl{IDD_ZENTREL_DIALOG, "Zentrel", 167,           250,
                                     "MS Shell Dlg",     8,         MainControls()};
    return tmpl;
}

const DialogTemplate& AboutDialogTemplate() {
    // The OK button's id 1 equals IDOK in Windows dialogs.
    static const DialogTemplate tmpl{
        IDD_ABOUTBOX,
        "About Zentrel",
        170,
        62,
        "MS Shell Dlg",
        8,
        {
            {-1, ControlKind::Label, "Zentrel, Version 1.0", 42, 14, 114, 8, StyleNone},
            {-1, ControlKind::Label, "Lap counter and scoreboard", 42, 26, 114, 8, StyleNone},
            {1, ControlKind::DefaultButton, "OK", 113, 41, 50, 14, StyleTabStop},
        }};
    return tmpl;
}
