#pragma once

#include "DialogTemplate.h"

enum SettingsControlId {
    IDC_TEAM_COMBO = 1021,
    IDC_LOOP_EDIT = 1023,
    IDC_PRINT_KEY_CODE = 1024,
    IDC_GPI_NAMES = 1025,
};

// Dialog template 130, the settings dialog.
const DialogTemplate& SettingsTemplate();
