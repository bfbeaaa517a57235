; The Windows setup of Mox - Sprengflur: installs the portable folder for the current user only,
; without administrator rights, with a Start-menu entry and an entry under "Apps" to remove it.
; makensis -DVERSION=<x.y.z> -DGAME_DIR=<portable folder> -DICON=<Mox.ico> -DOUTFILE=<setup.exe>
Unicode true
; The only Windows programs this machine's wine runs are 64-bit ones.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh

!define NAME "Mox - Sprengflur"
!define PUBLISHER "Mox-Entwickler"
!define UNINSTALLER "Deinstallieren.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Mox-Sprengflur"
; Where the game keeps its files when the folder beside Mox.exe is not writable.
!define DATA_DIR "$LOCALAPPDATA\Mox-Sprengflur"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Mox-Sprengflur"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1031 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "FileDescription" "Installation von ${NAME}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "GNU General Public License, Version 3 oder später"

; What the last page of the uninstaller says about the player's files.
Var SavesNote

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "Dieser Assistent installiert ${NAME} ${VERSION}, ein Minensuchspiel auf einem endlosen Feld, für Sie allein: Administratorrechte sind nicht nötig.$\r$\n$\r$\nIhre Spielstände liegen später neben dem Spiel und bleiben bei einer Deinstallation erhalten.$\r$\n$\r$\nKlicken Sie auf Weiter, um fortzufahren."
!insertmacro MUI_PAGE_WELCOME
; The GPL asks for no consent to use the game: the page informs, Weiter goes on.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Sie dürfen das Spiel nach diesen Bedingungen nutzen, weitergeben und ändern. Klicken Sie auf Weiter, um fortzufahren."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${GAME_DIR}/LICENSE.txt"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FolderShown
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Mox.exe"
!define MUI_FINISHPAGE_RUN_TEXT "${NAME} jetzt starten"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\Liesmich.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Liesmich.txt anzeigen"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$SavesNote"
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "German"

; Windows refuses to open the file of a running program for writing: while Mox.exe in $INSTDIR
; cannot be opened so, the game runs from there and neither its files nor the entry may change.
; The player is asked to close it (Wiederholen looks again) or to stop (Abbrechen); a silent run
; stops at once. Stopping leaves everything as it was, with exit code 2: nothing has changed yet.
!macro GAME_CLOSED UN WHAT
Function ${UN}GameClosed
  retry:
    IfFileExists "$INSTDIR\Mox.exe" 0 closed
    ClearErrors
    FileOpen $0 "$INSTDIR\Mox.exe" a
    IfErrors running
    FileClose $0
    Goto closed
  running:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${NAME} läuft noch aus dem Ordner$\r$\n$INSTDIR$\r$\n$\r$\nBitte schließen Sie das Spiel (es speichert dabei Ihr Feld) und klicken Sie dann auf Wiederholen.$\r$\nAbbrechen beendet die ${WHAT}, ohne etwas zu ändern." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort "${WHAT} abgebrochen: ${NAME} läuft noch. Es wurde nichts geändert."
  closed:
FunctionEnd
!macroend
!insertmacro GAME_CLOSED "" "Installation"
!insertmacro GAME_CLOSED "un." "Deinstallation"

; The folder page of a reinstall, whose folder comes from the uninstall entry, shows it with a
; backslash at its end; it is shown as it was installed, as on the first install.
Function FolderShown
  FindWindow $0 "#32770" "" $HWNDPARENT
  GetDlgItem $0 $0 1019
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$INSTDIR"
FunctionEnd

Section "${NAME}"
  Call GameClosed
  ClearErrors
  SetOutPath "$INSTDIR"
  File "${GAME_DIR}/Mox.exe"
  File "${GAME_DIR}/Liesmich.txt"
  File "${GAME_DIR}/LICENSE.txt"
  File /r "${GAME_DIR}/images"
  File /r "${GAME_DIR}/licenses"
  ; A file that could not be written (the game started meanwhile and Ignorieren was chosen, or a
  ; silent run, which ignores it): no entry that would call the install complete.
  IfErrors 0 +4
    MessageBox MB_OK|MB_ICONSTOP "Nicht alle Dateien von ${NAME} konnten nach $INSTDIR geschrieben werden. Schließen Sie das Spiel und installieren Sie erneut." /SD IDOK
    SetErrorLevel 2
    Abort "Nicht vollständig installiert."
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  SetShellVarContext current
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\Mox.exe" "" "$INSTDIR\Mox.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Mox.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as "Apps" reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

!macro STILL_THERE FILE
  IfFileExists "$INSTDIR\${FILE}" 0 +4
    MessageBox MB_OK|MB_ICONSTOP "${NAME} konnte nicht vollständig entfernt werden: $INSTDIR\${FILE} lässt sich nicht löschen (ein anderes Programm hat es geöffnet). Schließen Sie es und deinstallieren Sie erneut." /SD IDOK
    SetErrorLevel 2
    Abort "Nicht entfernt: $INSTDIR\${FILE}"
!macroend

; Removes what the setup installed, by name, and the game's lock file mox.lock, which holds no
; data and which the game never removes itself (two copies could then hold two locks): the
; player's save.sav, hscore.sav and the copies the game kept of them (save.sav.bak, ...) stay,
; and so does the folder that holds them.
; The Start-menu entry and the uninstall entry go last, once the files are gone: a file that
; stays (one the player or another program holds open) leaves them, so the uninstall can be run
; again, and the uninstaller says which file it is and ends with exit code 2.
Section "Uninstall"
  SetShellVarContext current
  Call un.GameClosed
  Delete "$INSTDIR\Mox.exe"
  Delete "$INSTDIR\mox.lock"
  Delete "$INSTDIR\Liesmich.txt"
  Delete "$INSTDIR\LICENSE.txt"
  RMDir /r "$INSTDIR\images"
  RMDir /r "$INSTDIR\licenses"
  !insertmacro STILL_THERE "Mox.exe"
  !insertmacro STILL_THERE "Liesmich.txt"
  !insertmacro STILL_THERE "LICENSE.txt"
  !insertmacro STILL_THERE "images"
  !insertmacro STILL_THERE "licenses"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  StrCpy $SavesNote "${NAME} wurde entfernt."
  IfFileExists "$INSTDIR\*.sav*" 0 +2
    StrCpy $SavesNote "$SavesNote$\r$\n$\r$\nIhre Spielstände (save.sav, hscore.sav und aufbewahrte Kopien wie save.sav.bak) bleiben erhalten in:$\r$\n$INSTDIR"
  IfFileExists "${DATA_DIR}\*.sav*" 0 +2
    StrCpy $SavesNote "$SavesNote$\r$\n$\r$\nWeitere Spielstände bleiben erhalten in:$\r$\n${DATA_DIR}"
SectionEnd
