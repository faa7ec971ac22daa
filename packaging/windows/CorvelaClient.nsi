; The per-user Windows installer of the Corvela Client (makensis 3; built by
; tools/package-windows.sh): no administrator rights, into
; %LOCALAPPDATA%\Programs\Corvela Client, a Start-menu shortcut and an entry in
; Settings > Apps; /S installs silently, /D=FOLDER (last) chooses the folder.
; The program keeps data.db in %LOCALAPPDATA%\Tarnel: neither an update nor the
; uninstaller touches it.
;
; The caller defines VERSION (as in CMakeLists.txt), VERSION4 (a.b.c.d), FILES (the generated list of the
; program's files: the macros InstallProgramFiles and RemoveProgramFiles),
; SIZE_KB (their size), ICON (Tarnel.ico) and OUTFILE.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include "${FILES}"

!define PRODUCT "Corvela Client"
!define PUBLISHER "Corvela Client developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvelaClient"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Tarnel.exe holds this mutex while it runs. Its name has no Global\ or Local\
; prefix, as in the program: both sides then mean the same session's object.
!define INSTANCE_MUTEX "{E463F221-DF25-4A66-ABAC-79A852C869D5}"
!define SYNCHRONIZE 0x00100000
; NSIS's own exit code for "aborted by the script".
!define EXIT_ABORTED 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An update goes where the earlier version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 ProductName "${PRODUCT}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "Copyright 2026 ${PUBLISHER} (MIT License)"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tarnel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Files in use cannot be replaced: a running client would be left half old,
; half new (and half removed by the uninstaller). Refuses with a message, and
; with a non-zero exit code when silent.
!macro RefuseWhileRunning ACTION
  System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${INSTANCE_MUTEX}") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT} is running. Choose Exit in its menu, then ${ACTION} again." /SD IDOK
    SetErrorLevel ${EXIT_ABORTED}
    Abort
  ${EndIf}
!macroend

Function .onInit
  !insertmacro RefuseWhileRunning "run the setup"
FunctionEnd

Section "Install"
  ; Over an earlier version: the same files, replaced in place.
  ClearErrors
  !insertmacro InstallProgramFiles
  ${If} ${Errors}
    ; A file that could not be written (silently skipped under /S) would leave
    ; a mix of versions: stop and say so.
    MessageBox MB_OK|MB_ICONSTOP "Some files in $INSTDIR could not be replaced. Close every program that uses them, then run the setup again." /SD IDOK
    SetErrorLevel ${EXIT_ABORTED}
    Abort
  ${EndIf}
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Tarnel.exe" "" "$INSTDIR\Tarnel.exe" 0 \
    SW_SHOWNORMAL "" "Receives logged contacts and uploads them to the Corvela live server"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tarnel.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  !insertmacro RefuseWhileRunning "uninstall it"
FunctionEnd

Section "Uninstall"
  ; Only what the setup put there: the folder itself goes only when empty
  ; (it may be a folder the user chose, holding their own files).
  !insertmacro RemoveProgramFiles
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ; Settings' "Launch on Windows startup" value, when it starts this copy (a
  ; portable copy elsewhere may own it).
  ReadRegStr $0 HKCU "${RUN_KEY}" "Tarnel"
  StrCpy $1 '"$INSTDIR\Tarnel.exe"'
  StrLen $2 $1
  StrCpy $0 $0 $2
  ${If} $0 == $1
    DeleteRegValue HKCU "${RUN_KEY}" "Tarnel"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
