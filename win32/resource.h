#pragma once

// Resource and control ids of the Windows build (zentrel.rc).
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_ZENTREL_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_SETTINGS 130

#define IDM_ABOUTBOX 0x0010
#define IDM_STATIONS 0x0020 // the lap stations' links

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Main window: edit 1001..1006, "-" 1007..1012, "+" 1013..1018.
#define IDC_EDIT_FIRST 1001
#define IDC_MINUS_FIRST 1007
#define IDC_PLUS_FIRST 1013
#define IDC_START 1019
#define IDC_SETTINGS 1020
#define IDC_NOTICE 1026       // the notice line
#define IDC_NOTICE_CLEAR 1027 // clears it
// A doubtful lap held on a team's row, in place of its "-": "count it"
// 1030..1035, "drop it" 1036..1041.
#define IDC_COUNT_HELD_FIRST 1030
#define IDC_DROP_HELD_FIRST 1036

// Settings dialog.
#define IDC_TEAM_COMBO 1021
#define IDC_LOOP_EDIT 1023
#define IDC_PRINT_KEY_CODE 1024
#define IDC_GPI_NAMES 1025

// The session's first timer (the poll timer of a run); the others follow it.
#define ID_POLL_TIMER 101
