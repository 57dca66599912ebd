#!/usr/bin/env bash
# Builds the Debian package from a configured build folder, unpacks it into
# a scratch root, makes a game folder with the installed skav-newfolder and
# plays a short visit with the installed skav: a new player at the console,
# named by a DOOR32.SYS given on the command line, keys from a pipe.
#
#   scripts/package-smoke.sh [BUILD-FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/corsavant_*.deb | head -1)
root=$(mktemp -d /tmp/skav-package-XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for f in usr/bin/skav usr/bin/skav-newfolder usr/bin/skav-league usr/share/corsavant/skavans.000 \
         usr/share/doc/corsavant/README.md usr/share/doc/corsavant/docs/league.md; do
    [ -e "$root/$f" ] || { echo "package-smoke: $f is not in $deb" >&2; exit 1; }
done
# Every page the installed README and guides link to is installed where the
# link points.
doc="$root/usr/share/doc/corsavant"
for page in "$doc"/README.md "$doc"/docs/*.md; do
    for link in $(grep -o '](\([^)#:]*\.md\))' "$page" | sed 's/^](\(.*\))$/\1/'); do
        [ -e "$(dirname "$page")/$link" ] || {
            echo "package-smoke: $(basename "$page") links to $link, which is not in $deb" >&2
            exit 1
        }
    done
done

"$root/usr/bin/skav-newfolder" --sysop-level 100 "$root/game" >/dev/null
mkdir -p "$root/node1"
printf '0\r\n0\r\n0\r\nSmoke BBS\r\n1\r\nJOHN SMOKE\r\n\r\n10\r\n30\r\n1\r\n1\r\n' >"$root/node1/DOOR32.SYS"
# The local keyboard is a pipe: each answer is sent once its prompt shows.
mkfifo "$root/keys"
exec 3<>"$root/keys"
(cd "$root/game" && exec timeout 60 "$root/usr/bin/skav" /N "$root/node1/DOOR32.SYS" <"$root/keys" \
    >"$root/screen.txt" 2>&1) &
visit=$!
answer() {
    local tries=0
    until grep -aqF "$1" "$root/screen.txt"; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ] || ! kill -0 $visit 2>/dev/null; then
            echo "package-smoke: no \"$1\" on the screen" >&2
            tail -c 2000 "$root/screen.txt" >&2
            exit 1
        fi
        sleep 0.1
    done
    printf '%b' "$2" >&3
}
answer "Press <RETURN> to continue." '\r'
answer "Enter an alias: " 'Smokey\r'
answer "Please name your ship: " 'Cloud\r'
answer "Would you like to play the lottery? y/N: " 'n'
answer "Your command:" 'q'
answer "Want to see the high score list?" 'n'
status=0
wait $visit || status=$?
if [ "$status" != 0 ] || ! grep -q "John Smoke" "$root/game/SKAV.USR" ||
    ! grep -aq "CORSAVANT - Version" "$root/screen.txt"; then
    echo "package-smoke: the visit from the installed files failed (exit $status)" >&2
    tail -c 2000 "$root/screen.txt" >&2 || true
    exit 1
fi
# The installed league command founds a league in a folder of its own.
mkdir -p "$root/league"
"$root/usr/bin/skav-league" -d "$root/league" new 7 Smoke League >/dev/null
[ "$(stat -c %a "$root/league/SKAVLEAG.KEY")" = 600 ] && grep -q "LeagueId = 7" "$root/league/SKAVLEAG.DEF" || {
    echo "package-smoke: skav-league new did not make a private key and a definition" >&2
    exit 1
}
echo "package-smoke: $(basename "$deb") installs and plays"
