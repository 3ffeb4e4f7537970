; Zentavo's setup program: a per-user installation, without administrator
; rights, into %LOCALAPPDATA%\Programs\Zentavo, where zentavo.exe can keep
; settings.json beside itself.
;
; Built by scripts/package-installer, which defines:
;   APPDIR        the assembled application folder (zentavo.exe, web, assets)
;   RESOURCES     resources/ of the source tree (the program icon)
;   VERSION       the project's version, as CMake has it ("1.2.3")
;   VERSION_QUAD  the same with four numbers, for the version block
;   OUTFILE       where makensis writes the setup program
;   SETUP_NAME    the setup program's file name, for its version block
;
; Command line, besides NSIS's own /S (silent) and /D=folder:
;   setup:      /DESKTOPSHORTCUT     also create the desktop shortcut
;               /STARTATSIGNIN       start Zentavo when the user signs in
;   uninstall:  /REMOVESETTINGS      also delete settings.json
;               /REMOVEBROWSERDATA   also delete %APPDATA%\zentavo.exe

!macro ZENTAVO_REQUIRE define
  !ifndef ${define}
    !error "${define} is not defined; build with scripts/package-installer"
  !endif
!macroend
!insertmacro ZENTAVO_REQUIRE APPDIR
!insertmacro ZENTAVO_REQUIRE RESOURCES
!insertmacro ZENTAVO_REQUIRE VERSION
!insertmacro ZENTAVO_REQUIRE VERSION_QUAD
!insertmacro ZENTAVO_REQUIRE OUTFILE
!insertmacro ZENTAVO_REQUIRE SETUP_NAME

Unicode true
; Zentavo is a 64-bit program, and so is its setup: it needs no 32-bit
; subsystem, which Windows can lack.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "Zentavo"
!define PUBLISHER "Zentavo Project"
!define EXE "zentavo.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zentavo"
; Where Windows finds what to start at sign-in; the value's name is the one
; that zentavo.exe reads and writes itself (src/app/autostart_win32.cpp).
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Zentavo"
; EdgeUpdate's record of the Evergreen WebView2 runtime, as the host reads it.
!define RUNTIME_KEY "SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_MIN_BUILD 1150
!define RUNTIME_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Zentavo"
; An upgrade goes where the installed copy is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Zentavo Project, Zentavo contributors"
VIAddVersionKey /LANG=1033 "OriginalFilename" "${SETUP_NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include Sections.nsh
!include WinMessages.nsh

!define MUI_ICON "${RESOURCES}/zentavo.ico"
!define MUI_UNICON "${RESOURCES}/zentavo.ico"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Setup will install Zentavo for you alone, in your own folders, without administrator rights.$\r$\n$\r$\nAn installed Zentavo is upgraded in place, and your settings are kept. If Zentavo is running, Setup asks to close it.$\r$\n$\r$\nClick Next to continue."
!define MUI_UNABORTWARNING

Var RuntimeState ; "ok", "old" or "missing", from WebView2State
Var StartAtSignIn ; 1 when /STARTATSIGNIN asks for it

!insertmacro MUI_PAGE_WELCOME
Page custom RuntimePageShow
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start Zentavo"
; The second check box of the finish page, which MUI keeps for a readme.
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Start when I sign in"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FinishPageLeave
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; ------------------------------------------------------------ running copies
;
; A running zentavo.exe cannot be replaced or deleted. Setup and uninstall
; look for processes whose image is $INSTDIR\zentavo.exe (copies elsewhere,
; such as a portable one, are left alone), ask, and close their windows,
; which ends Zentavo as if the user had closed it.

!macro ZENTAVO_PROCESS_FUNCTIONS un

; Pops a process id; pushes the process's image path, or "" when it cannot
; be read.
Function ${un}ProcessImage
  Exch $0
  Push $1
  Push $2
  Push $3
  ; PROCESS_QUERY_LIMITED_INFORMATION
  System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r0) p .r1'
  StrCpy $0 ""
  ${If} $1 P<> 0
    StrCpy $2 ${NSIS_MAX_STRLEN}
    System::Call 'kernel32::QueryFullProcessImageNameW(p r1, i 0, w .r0, *i r2) i .r3'
    ${If} $3 = 0
      StrCpy $0 ""
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Pushes how many processes run $INSTDIR\zentavo.exe.
Function ${un}CountRunningZentavo
  Push $0 ; process id buffer
  Push $1 ; bytes, then ids returned
  Push $2
  Push $3 ; index
  Push $4
  Push $5 ; count
  StrCpy $5 0
  ; Room for 4096 process ids.
  System::Alloc 16384
  Pop $0
  System::Call 'kernel32::K32EnumProcesses(p r0, i 16384, *i .r1) i .r2'
  ${If} $2 <> 0
    IntOp $1 $1 / 4
    StrCpy $3 0
    ${DoWhile} $3 < $1
      IntOp $4 $3 * 4
      IntPtrOp $4 $0 + $4
      System::Call '*$4(i .r2)'
      Push $2
      Call ${un}ProcessImage
      Pop $2
      ${If} $2 == "$INSTDIR\${EXE}"
        IntOp $5 $5 + 1
      ${EndIf}
      IntOp $3 $3 + 1
    ${Loop}
  ${EndIf}
  System::Free $0
  StrCpy $0 $5
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Asks every visible top-level window of those processes to close: the
; Zentavo window, or the box that says that the runtime is missing.
Function ${un}CloseZentavoWindows
  Push $0 ; window
  Push $1
  StrCpy $0 0
  ${Do}
    FindWindow $0 "" "" 0 $0
    ${IfThen} $0 = 0 ${|} ${ExitDo} ${|}
    System::Call 'user32::IsWindowVisible(p r0) i .r1'
    ${If} $1 <> 0
      System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
      Push $1
      Call ${un}ProcessImage
      Pop $1
      ${If} $1 == "$INSTDIR\${EXE}"
        System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
      ${EndIf}
    ${EndIf}
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd

; Returns once no Zentavo runs from $INSTDIR; aborts when the user would
; rather stop, or when Zentavo does not close. Silent runs close it.
Function ${un}EnsureZentavoClosed
  Push $0
  Push $1
  Call ${un}CountRunningZentavo
  Pop $0
  ${If} $0 <> 0
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION \
      "Zentavo is running and must be closed first.$\r$\n$\r$\nClose Zentavo and choose OK, or choose OK to have Zentavo closed for you. Choose Cancel to stop." \
      /SD IDOK IDOK close
    Abort
  close:
    Call ${un}CloseZentavoWindows
    ; Up to 15 seconds for it to end.
    StrCpy $1 0
    ${Do}
      Call ${un}CountRunningZentavo
      Pop $0
      ${IfThen} $0 = 0 ${|} ${ExitDo} ${|}
      ${IfThen} $1 >= 60 ${|} ${ExitDo} ${|}
      Sleep 250
      IntOp $1 $1 + 1
    ${Loop}
    ${If} $0 <> 0
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Zentavo did not close. Close it yourself, then choose Retry." \
        /SD IDCANCEL IDRETRY close
      Abort
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

!macroend

!insertmacro ZENTAVO_PROCESS_FUNCTIONS ""
!insertmacro ZENTAVO_PROCESS_FUNCTIONS "un."

; ------------------------------------------------------- the WebView2 runtime
;
; The host's rule: EdgeUpdate's "pv" of the runtime, per machine (32-bit
; registry view) or per user, names a version whose build, the third
; number, is 1150 or more. "0.0.0.0" is what EdgeUpdate leaves behind once
; the runtime is gone.

; Pops a "pv" text; pushes its build number, or "" when it names no
; installed runtime. A version is one to four dot-separated numbers of at
; most 32 bits each; anything from the first space on is ignored.
Function RuntimeBuild
  Exch $0 ; text
  Push $1 ; position
  Push $2 ; character
  Push $3 ; the number being read
  Push $4 ; numbers read
  Push $5 ; build
  Push $6 ; 1 once a number is not 0
  Push $7 ; the number as a value
  StrCpy $1 0
  StrCpy $3 ""
  StrCpy $4 0
  StrCpy $5 0
  StrCpy $6 0
  ${Do}
    StrCpy $2 $0 1 $1
    IntOp $1 $1 + 1
    ${If} $2 == "."
    ${OrIf} $2 == " "
    ${OrIf} $2 == ""
      ${IfThen} $3 == "" ${|} Goto invalid ${|}
      ${IfThen} $4 >= 4 ${|} Goto invalid ${|}
      ; Leading zeros go first: IntOp would read them as octal.
      ${Do}
        StrCpy $7 $3 1
        ${IfThen} $7 != "0" ${|} ${ExitDo} ${|}
        StrLen $7 $3
        ${IfThen} $7 = 1 ${|} ${ExitDo} ${|}
        StrCpy $3 $3 "" 1
      ${Loop}
      ; Anything but digits, or a number past 32 bits, does not read back.
      IntOp $7 $3 + 0
      IntFmt $7 "%u" $7
      ${IfThen} $7 S!= $3 ${|} Goto invalid ${|}
      ${IfThen} $7 != 0 ${|} StrCpy $6 1 ${|}
      ${IfThen} $4 = 2 ${|} StrCpy $5 $7 ${|}
      IntOp $4 $4 + 1
      StrCpy $3 ""
      ${If} $2 != "."
        ${ExitDo}
      ${EndIf}
    ${Else}
      StrCpy $3 "$3$2"
    ${EndIf}
  ${Loop}
  ${IfThen} $6 = 0 ${|} Goto invalid ${|}
  StrCpy $0 $5
  Goto done
invalid:
  StrCpy $0 ""
done:
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Sets $RuntimeState by one "pv" on the stack: "ok" wins, "old" beats
; "missing".
Function WeighRuntimeVersion
  Call RuntimeBuild
  Exch $0
  ${If} $0 != ""
    ${If} $0 U>= ${RUNTIME_MIN_BUILD}
      StrCpy $RuntimeState ok
    ${ElseIf} $RuntimeState == missing
      StrCpy $RuntimeState old
    ${EndIf}
  ${EndIf}
  Pop $0
FunctionEnd

Function WebView2State
  Push $0
  StrCpy $RuntimeState missing
  SetRegView 32
  ClearErrors
  ReadRegStr $0 HKLM "${RUNTIME_KEY}" "pv"
  SetRegView lastused
  ${IfNot} ${Errors}
    Push $0
    Call WeighRuntimeVersion
  ${EndIf}
  ClearErrors
  ReadRegStr $0 HKCU "${RUNTIME_KEY}" "pv"
  ${IfNot} ${Errors}
    Push $0
    Call WeighRuntimeVersion
  ${EndIf}
  Pop $0
FunctionEnd

; Shown only without a runtime that Zentavo can use. Setup still installs:
; Zentavo starts once the runtime is there.
Function RuntimePageShow
  Call WebView2State
  ${If} $RuntimeState == ok
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Microsoft Edge WebView2 Runtime" \
    "Zentavo needs the WebView2 Runtime to show its window."
  nsDialogs::Create 1018
  Pop $0
  ${If} $RuntimeState == old
    StrCpy $1 "Zentavo needs the Microsoft Edge WebView2 Runtime, version 99.0.1150.38 or later; the runtime on this computer is older."
  ${Else}
    StrCpy $1 "Zentavo needs the Microsoft Edge WebView2 Runtime, which was not found on this computer."
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 30u "$1"
  Pop $0
  ${NSD_CreateLabel} 0 34u 100% 20u \
    "Download and install the Evergreen WebView2 Runtime from Microsoft's page:"
  Pop $0
  ${NSD_CreateLink} 0 56u 100% 12u "${RUNTIME_URL}"
  Pop $0
  ${NSD_OnClick} $0 OpenRuntimePage
  ${NSD_CreateLabel} 0 78u 100% 30u \
    "You can install Zentavo now and the runtime afterwards: Zentavo starts once the runtime is there."
  Pop $0
  nsDialogs::Show
FunctionEnd

Function OpenRuntimePage
  Pop $0
  ExecShell "open" "${RUNTIME_URL}"
FunctionEnd

; ------------------------------------------------------- start at sign-in
;
; The Run value names the program in quotes, as zentavo.exe writes it when
; the user changes the setting in its window. zentavo.exe names its value
; after its folder, "Zentavo (HASH)" (src/app/autostart_win32.cpp); the
; setup writes "Zentavo", or "Zentavo (installed)" where an earlier portable
; copy holds that name. Either side counts a value of Zentavo's names
; ("Zentavo", "Zentavo (...)") as this installation's while it runs this
; installation's zentavo.exe; a value that names another copy (a portable
; one) is that copy's, and is left alone.

!macro ZENTAVO_RUN_FUNCTIONS un

; Pushes the name of a Run value of Zentavo's that runs this installation's
; zentavo.exe (compared without regard to case, as Windows compares paths),
; or "" when there is none.
Function ${un}RunValueOfThisCopy
  Push $0 ; index
  Push $1 ; name
  Push $2 ; command, then the name's start
  StrCpy $0 0
  ${Do}
    ClearErrors
    EnumRegValue $1 HKCU "${RUN_KEY}" $0
    ${If} ${Errors}
    ${OrIf} $1 == ""
      StrCpy $1 ""
      ${Break}
    ${EndIf}
    IntOp $0 $0 + 1
    StrCpy $2 $1 9
    ${If} $1 == "${RUN_VALUE}"
    ${OrIf} $2 == "${RUN_VALUE} ("
      ClearErrors
      ReadRegStr $2 HKCU "${RUN_KEY}" $1
      ${IfNot} ${Errors}
      ${AndIf} $2 == '"$INSTDIR\${EXE}"'
        ${Break}
      ${EndIf}
    ${EndIf}
  ${Loop}
  Pop $2
  Exch $1
  Exch
  Pop $0
FunctionEnd

; Pushes 1 when a Run value of Zentavo's runs this installation, else 0.
Function ${un}RunNamesThisCopy
  Call ${un}RunValueOfThisCopy
  Exch $0
  ${If} $0 == ""
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Exch $0
FunctionEnd

; Removes every Run value of Zentavo's that runs this installation.
Function ${un}DeleteRunValues
  Push $0
  ${Do}
    Call ${un}RunValueOfThisCopy
    Pop $0
    ${IfThen} $0 == "" ${|} ${Break} ${|}
    DeleteRegValue HKCU "${RUN_KEY}" $0
  ${Loop}
  Pop $0
FunctionEnd

!macroend
!insertmacro ZENTAVO_RUN_FUNCTIONS ""
!insertmacro ZENTAVO_RUN_FUNCTIONS "un."

; Keeps a value that runs this installation already, whatever its name.
Function WriteRunValue
  Push $0
  Call RunNamesThisCopy
  Pop $0
  ${If} $0 = 0
    ClearErrors
    ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${If} ${Errors}
      WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${EXE}"'
    ${Else}
      WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE} (installed)" '"$INSTDIR\${EXE}"'
    ${EndIf}
  ${EndIf}
  Pop $0
FunctionEnd

; Unticked unless this installation already starts at sign-in, so that an
; upgrade shows (and keeps) the user's choice.
Function FinishPageShow
  Call RunNamesThisCopy
  Pop $0
  ${If} $0 = 1
    SendMessage $mui.FinishPage.ShowReadme ${BM_SETCHECK} ${BST_CHECKED} 0
  ${EndIf}
FunctionEnd

Function FinishPageLeave
  SendMessage $mui.FinishPage.ShowReadme ${BM_GETCHECK} 0 0 $0
  ${If} $0 = ${BST_CHECKED}
    Call WriteRunValue
  ${Else}
    Call DeleteRunValues
  ${EndIf}
FunctionEnd

; ------------------------------------------------------------------- install

Section "Zentavo" SecProgram
  SectionIn RO
  Call EnsureZentavoClosed
  SetOutPath "$INSTDIR"
  ; An upgrade starts from clean program folders, so that no file that
  ; this build no longer has stays behind. settings.json is not touched.
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    RMDir /r "$INSTDIR\web"
    RMDir /r "$INSTDIR\assets"
  ${EndIf}
  File "${APPDIR}/${EXE}"
  File /r "${APPDIR}/web"
  ; assets may be empty, which File refuses.
  CreateDirectory "$INSTDIR\assets"
  File /nonfatal /r "${APPDIR}/assets"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\Zentavo.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  Delete "$DESKTOP\Zentavo.lnk"
SectionEnd

Section /o "Desktop shortcut" SecDesktop
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\Zentavo.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

Function .onInit
  SetShellVarContext current
  ; An upgrade keeps the desktop shortcut that the user has.
  ${If} ${FileExists} "$DESKTOP\Zentavo.lnk"
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOPSHORTCUT" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/STARTATSIGNIN" $1
  ${IfNot} ${Errors}
    StrCpy $StartAtSignIn 1
  ${EndIf}
FunctionEnd

; Last, so that the size counts every file.
Section "-Registration"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; A silent setup has no finish page: the option stands for its check box.
  ; Without it the state stays as it was, as an upgrade needs.
  ${If} $StartAtSignIn = 1
    Call WriteRunValue
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "Zentavo and its Start menu shortcut."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "A shortcut to Zentavo on the desktop."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; ----------------------------------------------------------------- uninstall

Section "un.Zentavo" UnSecProgram
  SectionIn RO
  Call un.EnsureZentavoClosed
  Delete "$INSTDIR\${EXE}"
  RMDir /r "$INSTDIR\web"
  RMDir /r "$INSTDIR\assets"
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\Zentavo.lnk"
  Delete "$DESKTOP\Zentavo.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Call un.DeleteRunValues
  ; Only when empty: settings.json may stay.
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.Also remove my settings" UnSecSettings
  Delete "$INSTDIR\settings.json"
  ; Left by a save that was cut off.
  Delete "$INSTDIR\settings.json.tmp"
  RMDir "$INSTDIR"
SectionEnd

Section /o "un.Also remove browser data" UnSecBrowserData
  ; The web view's profile: the roaming application-data folder joined with
  ; the executable's file name.
  RMDir /r "$APPDATA\${EXE}"
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecSettings}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/REMOVEBROWSERDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecBrowserData}
  ${EndIf}
FunctionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecProgram} "Zentavo's program files, its shortcuts and its entry in the list of apps."
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecSettings} "settings.json: your cities and preferences. Kept unless ticked, for a later installation."
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecBrowserData} "$APPDATA\${EXE}: the browser data of Zentavo's window (caches and storage)."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
