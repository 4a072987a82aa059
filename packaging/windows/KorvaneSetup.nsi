; SPDX-License-Identifier: GPL-3.0-or-later
; KorvaneSetup.exe: installs the desktop program and the console programs into
; %ProgramFiles%\Korvane, with a Start-menu entry and an uninstaller listed under Add/Remove
; Programs. Made by scripts/package-windows (makensis from Debian's nsis), which defines
; VERSION (the project's), VERSION4 (as four numbers), PUBLISHER, STAGE (the folder of the files
; to install) and OUTFILE.
; Silent: KorvaneSetup.exe /S [/D=C:\Folder]; Uninstall.exe /S.

Unicode true
; The 64-bit stub: Korvane is a 64-bit program, and the default 32-bit one installs nothing
; under a Wine that has no 32-bit half.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define APPNAME "Korvane"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane"

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Korvane"
InstallDirRegKey HKLM "${UNINSTKEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${APPNAME} Setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${STAGE}\Korvane.ico"
!define MUI_UNICON "${STAGE}\Korvane.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartKorvane

!insertmacro MUI_PAGE_LICENSE "${STAGE}\COPYING.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
; (Setup speaks the language of Windows' own texts: German there, English elsewhere.)

LangString RunningText ${LANG_ENGLISH} "Korvane is running. Close it, then choose Retry."
LangString RunningText ${LANG_GERMAN} "Korvane läuft. Schließen Sie es und wählen Sie dann Wiederholen."
LangString ShortcutText ${LANG_ENGLISH} "Korvane"
LangString ShortcutText ${LANG_GERMAN} "Korvane"

; The program writes its log (Korvane.log) into its working directory: the shortcut starts it in
; the user's own %LOCALAPPDATA%\Korvane, never in the installation folder.
Function StartKorvane
    SetShellVarContext current
    CreateDirectory "$LOCALAPPDATA\Korvane"
    SetOutPath "$LOCALAPPDATA\Korvane"
    Exec '"$INSTDIR\Korvane.exe"'
FunctionEnd

; An upgrade cannot replace a program that is running: asks to close it (a silent install gives up).
Function CloseRunning
    ${Do}
        ClearErrors
        ${IfNot} ${FileExists} "$INSTDIR\Korvane.exe"
            ${Break}
        ${EndIf}
        FileOpen $0 "$INSTDIR\Korvane.exe" a
        ${IfNot} ${Errors}
            FileClose $0
            ${Break}
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RunningText)" /SD IDCANCEL IDRETRY again
        Abort
        again:
    ${Loop}
FunctionEnd

Section "Korvane" SecMain
    SectionIn RO
    Call CloseRunning
    SetOutPath "$INSTDIR"
    File "${STAGE}\Korvane.exe"
    File "${STAGE}\korvane-cli.exe"
    File "${STAGE}\Diagnostics.exe"
    File "${STAGE}\README.txt"
    File "${STAGE}\COPYING.txt"
    File "${STAGE}\Korvane.ico"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    SetShellVarContext current
    CreateDirectory "$LOCALAPPDATA\Korvane"
    SetOutPath "$LOCALAPPDATA\Korvane"
    CreateShortCut "$SMPROGRAMS\Korvane.lnk" "$INSTDIR\Korvane.exe" "" "$INSTDIR\Korvane.ico" 0
    SetOutPath "$INSTDIR"

    WriteRegStr HKLM "${UNINSTKEY}" "DisplayName" "${APPNAME}"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTKEY}" "DisplayIcon" "$INSTDIR\Korvane.ico"
    WriteRegStr HKLM "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTKEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTKEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTKEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTKEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKLM "${UNINSTKEY}" "EstimatedSize" "$0"
SectionEnd

; Removes what the installer put there, and nothing else: the user's archive, settings and log
; stay.
Section "Uninstall"
    Delete "$INSTDIR\Korvane.exe"
    Delete "$INSTDIR\korvane-cli.exe"
    Delete "$INSTDIR\Diagnostics.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\COPYING.txt"
    Delete "$INSTDIR\Korvane.ico"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Korvane.lnk"
    DeleteRegKey HKLM "${UNINSTKEY}"
SectionEnd
