#pragma once

#include "DialogTemplate.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

enum ResourceId {
    IDD_ABOUTBOX = 100,
    IDS_ABOUTBOX = 101,
    IDD_ZENTREL_DIALOG = 102,
};

constexpr int IDM_ABOUTBOX = 0x0010;
constexpr int IDM_STATIONS = 0x0020; // the lap stations' links

enum MainControlId {
    IDC_EDIT_FIRST = 1001,  // 1001..1006: count of team 1..6
    IDC_MINUS_FIRST = 1007, // 1007..1012: take a lap from team 1..6
    IDC_PLUS_FIRST = 1013,  // 1013..1018: give a lap back to team 1..6
    IDC_START = 1019,
    IDC_SETTINGS = 1020,
    IDC_NOTICE = 1026,       // the notice line
    IDC_NOTICE_CLEAR = 1027, // clears it
    // A doubtful lap held on team 1..6's row, in place of its -:
    IDC_COUNT_HELD_FIRST = 1030, // 1030..1035: "count it"
    IDC_DROP_HELD_FIRST = 1036,  // 1036..1041: "drop it"
};

const DialogTemplate& MainDialogTemplate();
const DialogTemplate& AboutDialogTemplate();

// The string table; an empty text for an unknown id.
QString LoadStringResource(int id);

// The application icon (resource 128), drawn at the sizes the platform asks for.
QIcon ApplicationIcon();
// The icon drawn at `size` x `size` pixels (the desktop's icons come from it too).
QPixmap DrawApplicationIcon(int size);
