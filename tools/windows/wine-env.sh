# Sourced by every script that runs Wine: a quiet, headless Wine that keeps to
# its prefix. WINEPREFIX must name the prefix. Wine's home folder is a folder
# of the prefix (deleted with it), and winemenubuilder, which writes menu
# entries, .desktop files, icons and file associations into the home folder, is
# off: a run leaves nothing in the real home of whoever runs the tests.
: "${WINEPREFIX:?WINEPREFIX names the prefix to run in}"
WINEPREFIX=$(realpath -m "$WINEPREFIX")
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME=$WINEPREFIX/unix-home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
