; The Windows installer: a per-user installation (no administrator) of the laid-out program.
;   makensis -DVERSION=2.0.8 -DVERSION4=2.0.8.20008 -DPAYLOAD=<folder with vel_mora.exe>
;            -DICON=<vel_mora.ico> -DOUTFILE=<Velmora-Setup-2.0.8.exe> installer.nsi
; The updater starts it with /SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS: no
; questions, a running Velmora is closed first, and the installed program starts afterwards.
; The program is 64-bit, and so is the installer (it also runs where no 32-bit layer exists).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!ifndef VERSION | VERSION4 | PAYLOAD | ICON | OUTFILE
  !error "VERSION, VERSION4, PAYLOAD, ICON and OUTFILE must be defined"
!endif

!define APP "Velmora"
!define EXE "vel_mora.exe"
!define MUTEX "Local\ro.velmora.desktop.vel_mora.single"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"

Name "${APP}"
OutFile "${OUTFILE}"
; Per user, in the folder Windows gives per-user programs; no folder page, so the uninstaller
; only ever removes a folder of its own.
InstallDir "$LOCALAPPDATA\Programs\${APP}"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "FileDescription" "Instalarea ${APP}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${APP}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Romanian"

Var updating

; The update's switches: /SILENT runs without pages; the others need nothing more here, as a
; silent run asks nothing, never restarts Windows and always closes a running Velmora.
Function .onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/SILENT" $1
  ${IfNot} ${Errors}
    SetSilent silent
    StrCpy $updating 1
  ${EndIf}
FunctionEnd

; Whether a Velmora of this user runs: it holds its single-instance mutex.
!macro VelmoraRuns result
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX}") p .r9'
  ${If} $9 P<> 0
    System::Call 'kernel32::CloseHandle(p r9)'
    StrCpy ${result} 1
  ${Else}
    StrCpy ${result} 0
  ${EndIf}
!macroend

; A program that the updater started the installer from leaves by itself at once; one that still
; runs after a while (started by hand) is ended, since closing its window only hides it.
!macro CloseVelmora
  StrCpy $8 0
  ${Do}
    !insertmacro VelmoraRuns $7
    ${If} $7 == 0
    ${OrIf} $8 >= 50
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $8 $8 + 1
  ${Loop}
  ${If} $7 == 1
    nsExec::Exec 'taskkill /F /IM ${EXE}'
    Pop $0
    Sleep 500
  ${EndIf}
!macroend

Section "Velmora"
  !insertmacro VelmoraRuns $7
  ${If} $7 == 1
  ${AndIf} $updating != 1
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION \
      "Velmora rulează și va fi închisă ca să poată fi instalată." /SD IDOK IDOK close
    Abort
  close:
  ${EndIf}
  !insertmacro CloseVelmora

  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${EXE}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; The update ends where it began: the new version running.
  ${If} $updating == 1
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; The user's data (settings, saved accounts, logs) stays; only the program and its traces go.
Section "Uninstall"
  !insertmacro CloseVelmora
  Delete "$SMPROGRAMS\${APP}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${APP}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${APP}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Only a folder that holds the program: an uninstaller copied elsewhere removes nothing more.
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    RMDir /r "$INSTDIR"
  ${EndIf}
SectionEnd
