; The Windows installer: a per-user install (no administrator rights), so the
; operator can edit config.ini beside the program. An upgrade replaces the
; program and keeps config.ini; uninstalling removes the program and leaves
; the operator's config.ini and the journal (%LOCALAPPDATA%\Zentrel). Neither
; goes on while Zentrel runs: it asks for it to be closed, and a silent one
; (/S) ends with exit code 2 and changes nothing.
;
; makensis -DVERSION=1.0.0.4 -DARCH=win64 -DSOURCE=<folder with zentrel.exe,
;   zentrel.com, config.ini, README.txt, zentrel.ico> -DOUTFILE=<setup.exe> zentrel.nsi
!if "${ARCH}" == "win64"
  ; A 64-bit installer for the 64-bit program: it runs where no 32-bit
  ; subsystem is (Wine without wine32, Windows on ARM without x86 emulation).
  Target amd64-unicode
!else
  Unicode true
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef SOURCE
  !error "SOURCE is not defined"
!endif

Name "Zentrel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Zentrel"
InstallDirRegKey HKCU "Software\Zentrel" "InstallDir"
Icon "${SOURCE}\zentrel.ico"
UninstallIcon "${SOURCE}\zentrel.ico"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Zentrel"
VIAddVersionKey "FileDescription" "Zentrel installer (${ARCH})"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Zentrel developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; A running Zentrel holds this mutex (win32/main.cpp) for as long as it runs.
!define RUNNING_MUTEX "Zentrel.Running"
!macro WAIT_UNTIL_CLOSED
  retry:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    IntPtrCmp $0 0 closed
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Zentrel is running. Close it (STOP, then close its window), then choose Retry." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
  closed:
!macroend

Function .onInit
  !insertmacro WAIT_UNTIL_CLOSED
FunctionEnd

Function un.onInit
  !insertmacro WAIT_UNTIL_CLOSED
FunctionEnd

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zentrel"

Section "Zentrel"
  SetOutPath "$INSTDIR"
  File "${SOURCE}\zentrel.exe"
  File "${SOURCE}\zentrel.com"
  File "${SOURCE}\README.txt"
  ; The operator's config.ini stays as it is on an upgrade; the example comes
  ; along as config.example.ini either way.
  File /oname=config.example.ini "${SOURCE}\config.ini"
  IfFileExists "$INSTDIR\config.ini" keep_config
    File "${SOURCE}\config.ini"
  keep_config:
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Zentrel.lnk" "$INSTDIR\zentrel.exe"
  CreateShortcut "$SMPROGRAMS\Zentrel config.ini.lnk" "notepad.exe" '"$INSTDIR\config.ini"'
  WriteRegStr HKCU "Software\Zentrel" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Zentrel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Zentrel developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zentrel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\zentrel.exe"
  Delete "$INSTDIR\zentrel.com"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\config.example.ini"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\Zentrel.lnk"
  Delete "$SMPROGRAMS\Zentrel config.ini.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Zentrel"
  ; config.ini is the operator's: it stays, and with it the folder; so does the
  ; journal of the runs in %LOCALAPPDATA%\Zentrel.
  RMDir "$INSTDIR"
SectionEnd
