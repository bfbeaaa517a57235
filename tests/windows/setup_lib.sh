# shellcheck shell=bash disable=SC2034 # the variables set here are read by the sourcing scripts
# Sourced by the tests of the Windows setup (setup_wine.sh, setup_running_wine.sh), after
# e2e_lib.sh and wine_display.sh: the prefix they play in and where the setup puts things.
#   start_setup_display NAME   make_scratch NAME, then a wine prefix of its own on a private
#                              Xvfb (start_wine_display), with wine's menu builder off
#   unix_path WINDOWS-PATH     that path of the prefix as a path here
#   win_env NAME               the Windows environment variable NAME of the prefix
#   installed_paths            INSTALL_WIN and INSTALL: the install folder as a Windows path and
#                              as a path here; LINK: the Start-menu entry
# KEY is the uninstall entry.

KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mox-Sprengflur'

start_setup_display() {
  make_scratch "$1"
  # shellcheck disable=SC2317 # called by the cleanup at exit
  extra_cleanup() { stop_wine_display; }
  start_wine_display "$SCRATCH" || fail "no X server"
  # Wine would copy the Start-menu entry into this machine's own menus.
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
}

unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
win_env() { wine cmd.exe /c echo "%$1%" 2>/dev/null | tr -d '\r'; }

installed_paths() {
  INSTALL_WIN="$(win_env LOCALAPPDATA)\\Programs\\Mox-Sprengflur"
  INSTALL=$(unix_path "$INSTALL_WIN")
  LINK="$(unix_path "$(win_env APPDATA)")/Microsoft/Windows/Start Menu/Programs/$TITLE.lnk"
}
