; The setup program of VELKARO for Windows, built by makensis from the staged programs of the
; Windows build (cmake/windows_setup.cmake passes the defines):
;   VERSION   the program's version, 1.7.0.0
;   STAGE64   the staged 64-bit programs, manual and examples
;   STAGE32   the same from the 32-bit build (only when that build exists)
;   OUTFILE   the setup program to write
;   ICON      the program's icon
;
; It installs for the installing user, without administrator rights, into a folder that user can
; write (by default %LOCALAPPDATA%\Programs\VELKARO): the gateway keeps its configuration
; velkaro.INI and its log velkaro.LOG beside its executable. The trial component makes a
; velkaro.INI from the example host-a.INI where none exists; an upgrade never touches velkaro.INI
; or velkaro.LOG, and the uninstaller keeps them unless the operator ticks their removal. Running
; gateways are asked to stop in order before files are replaced or removed: the desktop program
; through a polite close of its hidden window (class "VELKARO"), the service through the service
; control manager. Only the service (registering, starting, stopping, removing it) asks for
; administrator rights.
;
; Silent use: setup.exe /S [/32] [/TRIAL] [/NOLOGON] [/SERVICE] [/D=FOLDER] (/D last), and
; uninstall.exe /S [/REMOVECONFIG].

Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define PRODUCT "VELKARO"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VELKARO"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SERVICE_KEY "SYSTEM\CurrentControlSet\Services\VELKARO"
; The marshalling of IOPCServer: present where the OPC Foundation's core components are installed.
!define IOPCSERVER_PROXY "Interface\{39C13A4D-011E-11D0-9675-0020AFD8ADB3}\ProxyStubClsid32"
!define DEMO_PROGID_A "Velkaro.Demo.HostA"
!define DEMO_PROGID_B "Velkaro.Demo.HostB"
!define DEMO_PROGIDS "${DEMO_PROGID_A} ${DEMO_PROGID_B}"
!define HWND_MESSAGE -3

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\VELKARO"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка VELKARO"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${PRODUCT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\VELKARO.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Открыть руководство оператора"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Var Bits            ; "64" or "32": the build installed
Var BuildSection    ; the chosen build's section, for the radio buttons
Var ServiceWasRunning

; ---------------------------------------------------------------------------------------------
; Stopping running gateways of the folder.

; Asks every desktop gateway to stop in order (a polite close of its hidden window, as taskkill
; without /F) and waits until their windows are gone, up to 30 s.
!macro StopDesktopGateways un
Function ${un}StopDesktopGateways
  Push $0
  Push $1
  StrCpy $1 0
  ${Do}
    FindWindow $0 "VELKARO"
    ${If} $0 == 0
      ; Where no desktop allows a hidden top-level window the loop's window is a message-only one.
      System::Call 'user32::FindWindowExW(p ${HWND_MESSAGE}, p 0, w "VELKARO", p 0) p.r0'
    ${EndIf}
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    ${If} $1 == 0
      DetailPrint "Останов работающего шлюза VELKARO…"
    ${EndIf}
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    Sleep 500
    IntOp $1 $1 + 1
    ${If} $1 > 60
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Шлюз VELKARO не остановился. Остановите его (пункт меню «Выход») и повторите." /SD IDCANCEL IDRETRY +2
      Abort
      StrCpy $1 1
    ${EndIf}
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro StopDesktopGateways ""
!insertmacro StopDesktopGateways "un."

; Waits until FILE can be opened for writing (its process has ended), up to 10 s.
!macro WaitUntilWritable FILE
  Push $0
  Push $1
  StrCpy $1 0
  ${DoWhile} ${FileExists} "${FILE}"
    ClearErrors
    FileOpen $0 "${FILE}" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 1
    ${IfThen} $1 > 40 ${|} ${Break} ${|}
  ${Loop}
  Pop $1
  Pop $0
!macroend

; Ends the trial's simulated OPC servers in order (COM starts them for a gateway and they may
; outlive it), so that their program can be replaced or removed. One not running is no failure.
!macro StopTrialServers
  ${If} ${FileExists} "$INSTDIR\velkaro-opcsim.exe"
    nsExec::ExecToLog '"$INSTDIR\velkaro-opcsim.exe" stop ${DEMO_PROGID_A}'
    Pop $0
    nsExec::ExecToLog '"$INSTDIR\velkaro-opcsim.exe" stop ${DEMO_PROGID_B}'
    Pop $0
  ${EndIf}
!macroend

; Runs a program with administrator rights (the system asks the operator), hidden, and waits.
!macro Elevated PROGRAM PARAMETERS
  ExecShellWait "runas" "${PROGRAM}" "${PARAMETERS}" SW_HIDE
!macroend

; ---------------------------------------------------------------------------------------------
; Installation.

Section "-Остановить работающий шлюз"
  ; The service of this folder runs under the service control manager.
  StrCpy $ServiceWasRunning 0
  ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$INSTDIR\velkaro.exe"
    nsExec::ExecToStack '"$SYSDIR\sc.exe" query VELKARO'
    Pop $1
    Pop $2
    ${If} $1 == 0
      Push $2
      Push "RUNNING"
      Call StrContains
      Pop $3
      ${If} $3 == 1
        DetailPrint "Останов службы VELKARO…"
        StrCpy $ServiceWasRunning 1
        !insertmacro Elevated "$SYSDIR\net.exe" "stop VELKARO"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Call StopDesktopGateways
  !insertmacro StopTrialServers
  !insertmacro WaitUntilWritable "$INSTDIR\velkaro.exe"
  !insertmacro WaitUntilWritable "$INSTDIR\velkaro-opcsim.exe"
SectionEnd

!macro ProgramFiles STAGE
  SetOutPath "$INSTDIR"
  File "${STAGE}/velkaro.exe"
  File "${STAGE}/VELKARO.html"
  File "${STAGE}/README.txt"
  ; The examples stay as the operator may have changed them.
  SetOverwrite off
  File "${STAGE}/host-a.INI"
  File "${STAGE}/host-b.INI"
  SetOverwrite on
!macroend

!macro TrialFiles STAGE
  SetOutPath "$INSTDIR"
  File "${STAGE}/velkaro-opcsim.exe"
  File "${STAGE}/velkaro-opcps.dll"
!macroend

SectionGroup /e "VELKARO" SecProgram
  Section "64-разрядная версия" Sec64
    StrCpy $Bits 64
    !insertmacro ProgramFiles "${STAGE64}"
  SectionEnd
!ifdef STAGE32
  Section /o "32-разрядная версия" Sec32
    StrCpy $Bits 32
    !insertmacro ProgramFiles "${STAGE32}"
  SectionEnd
!endif
SectionGroupEnd

Section /o "Пробная работа без OPC-сервера" SecTrial
  ${If} $Bits == 32
!ifdef STAGE32
    !insertmacro TrialFiles "${STAGE32}"
!endif
  ${Else}
    !insertmacro TrialFiles "${STAGE64}"
  ${EndIf}
  ; The demo ProgIDs of host-a.INI and host-b.INI: for this user, and, with administrator rights,
  ; for all users as well (the only form Wine's COM reads).
  nsExec::ExecToLog '"$INSTDIR\velkaro-opcsim.exe" /RegServer ${DEMO_PROGIDS}'
  Pop $0
  UserInfo::GetAccountType
  Pop $1
  ${If} $1 == "Admin"
    nsExec::ExecToLog '"$INSTDIR\velkaro-opcsim.exe" /RegServer --all-users ${DEMO_PROGIDS}'
    Pop $0
  ${EndIf}
  ; The interfaces' marshalling only where the OPC core components have not registered theirs.
  ${If} $Bits == 32
    SetRegView 32
  ${EndIf}
  ReadRegStr $0 HKCR "${IOPCSERVER_PROXY}" ""
  SetRegView 64
  ${If} $0 == ""
    ${If} $Bits == 32
      nsExec::ExecToLog '"$WINDIR\SysWOW64\regsvr32.exe" /s "$INSTDIR\velkaro-opcps.dll"'
    ${Else}
      nsExec::ExecToLog '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\velkaro-opcps.dll"'
    ${EndIf}
    Pop $0
    ${If} $0 == 0
      WriteRegDWORD HKCU "${UNINSTALL_KEY}" "ProxyStub" 1
    ${Else}
      DetailPrint "velkaro-opcps.dll не зарегистрирована (нужны права администратора): regsvr32 velkaro-opcps.dll"
    ${EndIf}
  ${EndIf}
  ; The trial starts as host A of the example pair. A plant's own configuration is the operator's
  ; to write: without one the gateway names the file it misses. An existing one is never touched.
  ${IfNot} ${FileExists} "$INSTDIR\velkaro.INI"
    CopyFiles /SILENT "$INSTDIR\host-a.INI" "$INSTDIR\velkaro.INI"
  ${EndIf}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "Trial" 1
SectionEnd

Section "Запуск при входе в Windows" SecLogon
  WriteRegStr HKCU "${RUN_KEY}" "VELKARO" '"$INSTDIR\velkaro.exe"'
SectionEnd

Section /o "Служба Windows (работа без входа пользователя)" SecService
  !insertmacro Elevated "$INSTDIR\velkaro.exe" "--install-service"
  ReadRegStr $0 HKLM "${SERVICE_KEY}" "ImagePath"
  ${If} $0 == ""
    MessageBox MB_ICONEXCLAMATION "Служба VELKARO не зарегистрирована (нужны права администратора)." /SD IDOK
  ${Else}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "Service" 1
  ${EndIf}
SectionEnd

Section "-Настройки, меню Пуск, удаление"
  ${IfNot} ${SectionIsSelected} ${SecLogon}
    DeleteRegValue HKCU "${RUN_KEY}" "VELKARO"
  ${EndIf}

  CreateDirectory "$SMPROGRAMS\VELKARO"
  CreateShortcut "$SMPROGRAMS\VELKARO\VELKARO.lnk" "$INSTDIR\velkaro.exe"
  CreateShortcut "$SMPROGRAMS\VELKARO\Руководство VELKARO.lnk" "$INSTDIR\VELKARO.html"
  CreateShortcut "$SMPROGRAMS\VELKARO\Удалить VELKARO.lnk" "$INSTDIR\uninstall.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velkaro.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Bits" "$Bits"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ${If} $ServiceWasRunning == 1
    !insertmacro Elevated "$SYSDIR\net.exe" "start VELKARO"
  ${EndIf}
SectionEnd

LangString DESC_Program ${LANG_RUSSIAN} "Шлюз VELKARO, руководство оператора и примеры файла настроек."
LangString DESC_64 ${LANG_RUSSIAN} "Обычный выбор."
LangString DESC_32 ${LANG_RUSSIAN} "Только если OPC-сервер — 32-разрядная внутрипроцессная DLL: такая DLL загружается только в 32-разрядный процесс."
LangString DESC_Trial ${LANG_RUSSIAN} "Имитатор OPC-сервера и его ProgID Velkaro.Demo.HostA и Velkaro.Demo.HostB для пробы без OPC-сервера."
LangString DESC_Logon ${LANG_RUSSIAN} "Запускать шлюз со значком в трее при входе этого пользователя в Windows."
LangString DESC_Service ${LANG_RUSSIAN} "Зарегистрировать шлюз как службу Windows VELKARO (без значка; нужны права администратора). Не вместе с запуском при входе."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_Program)
  !insertmacro MUI_DESCRIPTION_TEXT ${Sec64} $(DESC_64)
!ifdef STAGE32
  !insertmacro MUI_DESCRIPTION_TEXT ${Sec32} $(DESC_32)
!endif
  !insertmacro MUI_DESCRIPTION_TEXT ${SecTrial} $(DESC_Trial)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecLogon} $(DESC_Logon)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecService} $(DESC_Service)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Whether the string under the top of the stack contains the top; 1 or 0 on the stack.
Function StrContains
  Exch $R0  ; needle
  Exch
  Exch $R1  ; haystack
  Push $R2
  Push $R3
  Push $R4
  StrLen $R2 $R0
  StrCpy $R3 0
  ${Do}
    StrCpy $R4 $R1 $R2 $R3
    ${If} $R4 == $R0
      StrCpy $R0 1
      ${Break}
    ${EndIf}
    ${If} $R4 == ""
      StrCpy $R0 0
      ${Break}
    ${EndIf}
    IntOp $R3 $R3 + 1
  ${Loop}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

Function .onInit
  StrCpy $Bits 64
  StrCpy $BuildSection ${Sec64}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/32" $1
  ${IfNot} ${Errors}
!ifdef STAGE32
    !insertmacro UnselectSection ${Sec64}
    !insertmacro SelectSection ${Sec32}
    StrCpy $Bits 32
    StrCpy $BuildSection ${Sec32}
!else
    MessageBox MB_ICONSTOP "В этой программе установки нет 32-разрядной версии." /SD IDOK
    Abort
!endif
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/TRIAL" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecTrial}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/SERVICE" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecService}
    !insertmacro UnselectSection ${SecLogon}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/NOLOGON" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecLogon}
  ${EndIf}
  ; An upgrade keeps the build and the start at log-on the operator had.
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 != ""
    ReadRegStr $2 HKCU "${RUN_KEY}" "VELKARO"
    ${If} $2 == ""
      !insertmacro UnselectSection ${SecLogon}
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onSelChange
  ; The two builds exclude each other, and one of them is always chosen.
!ifdef STAGE32
  !insertmacro StartRadioButtons $BuildSection
    !insertmacro RadioButton ${Sec64}
    !insertmacro RadioButton ${Sec32}
  !insertmacro EndRadioButtons
!else
  !insertmacro SelectSection ${Sec64}
!endif
  ; Two gateways with one configuration would fight over its port: the service and the start at
  ; log-on exclude each other.
  ${If} $0 == ${SecService}
  ${AndIf} ${SectionIsSelected} ${SecService}
    !insertmacro UnselectSection ${SecLogon}
  ${ElseIf} $0 == ${SecLogon}
  ${AndIf} ${SectionIsSelected} ${SecLogon}
    !insertmacro UnselectSection ${SecService}
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Removal.

Section "un.VELKARO" UnSecProgram
  SectionIn RO
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "Service"
  ${If} $0 == 1
    ; Stops the service in order, then removes it and its event source.
    !insertmacro Elevated "$INSTDIR\velkaro.exe" "--uninstall-service"
  ${EndIf}
  Call un.StopDesktopGateways
  !insertmacro StopTrialServers
  !insertmacro WaitUntilWritable "$INSTDIR\velkaro.exe"
  !insertmacro WaitUntilWritable "$INSTDIR\velkaro-opcsim.exe"

  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "Trial"
  ${If} $0 == 1
  ${AndIf} ${FileExists} "$INSTDIR\velkaro-opcsim.exe"
    nsExec::ExecToLog '"$INSTDIR\velkaro-opcsim.exe" /UnregServer ${DEMO_PROGIDS}'
    Pop $1
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 == "Admin"
      nsExec::ExecToLog '"$INSTDIR\velkaro-opcsim.exe" /UnregServer --all-users ${DEMO_PROGIDS}'
      Pop $1
    ${EndIf}
  ${EndIf}
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "ProxyStub"
  ${If} $0 == 1
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "Bits"
    ${If} $1 == 32
      nsExec::ExecToLog '"$WINDIR\SysWOW64\regsvr32.exe" /s /u "$INSTDIR\velkaro-opcps.dll"'
    ${Else}
      nsExec::ExecToLog '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\velkaro-opcps.dll"'
    ${EndIf}
    Pop $1
  ${EndIf}

  Delete "$INSTDIR\velkaro.exe"
  ; The simulator's program ran just above (/UnregServer): its process may still be ending.
  !insertmacro WaitUntilWritable "$INSTDIR\velkaro-opcsim.exe"
  Delete "$INSTDIR\velkaro-opcsim.exe"
  Delete "$INSTDIR\velkaro-opcps.dll"
  Delete "$INSTDIR\VELKARO.html"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\host-a.INI"
  Delete "$INSTDIR\host-b.INI"
  Delete "$INSTDIR\uninstall.exe"

  Delete "$SMPROGRAMS\VELKARO\VELKARO.lnk"
  Delete "$SMPROGRAMS\VELKARO\Руководство VELKARO.lnk"
  Delete "$SMPROGRAMS\VELKARO\Удалить VELKARO.lnk"
  RMDir "$SMPROGRAMS\VELKARO"
  DeleteRegValue HKCU "${RUN_KEY}" "VELKARO"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Файл настроек velkaro.INI и протокол velkaro.LOG" UnSecConfig
  Delete "$INSTDIR\velkaro.INI"
  Delete "$INSTDIR\velkaro.LOG"
SectionEnd

Section "-un.Folder"
  ; Whatever the operator keeps (the configuration, the log, files of their own) keeps the folder.
  RMDir "$INSTDIR"
SectionEnd

LangString DESC_UnProgram ${LANG_RUSSIAN} "Программы, руководство, примеры, ярлыки и запись об установке."
LangString DESC_UnConfig ${LANG_RUSSIAN} "Отметьте, чтобы удалить и настройки, и протокол. Без отметки они остаются в папке программы."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecProgram} $(DESC_UnProgram)
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecConfig} $(DESC_UnConfig)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVECONFIG" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecConfig}
  ${EndIf}
FunctionEnd
