/*
 * Holds the settings dialog's layout as static data, in dialog units, for BuildDialog to turn into
 * widgets.
 */
#include "SettingsTemplate.h"

const DialogTemplate& SettingsTemplate() {
    // The order of the entries is also the Tab order: OK, Cancel, team list, loop edit, Print Key
    // Code. The names box lacks StyleTabStop, so it takes focus by click but not by Tab.
    static const DialogTemplate tmpl{
        130,
        "Settings",
        137,
        162,
        "MS Shell Dlg",
        8,
        {
            {1, ControlKind::DefaultButton, "OK", 25, 141, 50, 14, StyleTabStop},
            {2, ControlKind::Button, "Cancel", 79, 141, 50, 14, StyleTabStop},
            {-1, ControlKind::Label, "Team Number:", 7, 9, 48, 8, StyleNone},
            {IDC_TEAM_COMBO, ControlKind::DropDownList, "", 56, 7, 37, 80,
             StyleVScroll | StyleTabStop},
            {-1, ControlKind::Label, "Loop Number:", 9, 26, 46, 8, StyleNone},
            {IDC_LOOP_EDIT, ControlKind::Edit, "", 56, 25, 37, 14,
             StyleDigitsOnly | StyleAutoHScroll | StyleBorder | StyleTabStop},
            {IDC_PRINT_KEY_CODE, ControlKind::Button, "Print Key Code", 7, 50, 123, 14,
             StyleTabStop},
            {IDC_GPI_NAMES, ControlKind::Edit, "", 6, 73, 124, 62,
             StyleMultiLine | StyleReadOnly | StyleAutoHScroll | StyleBorder | StyleNoScrollBars},
        }};
    return tmpl;
}
