#!/bin/sh
# skav-newfolder as installed (bin/ beside share/corsavant/): the sysop's
# security level given on its command line becomes SKAV.CFG value 11, and
# levels it cannot write are refused without making a folder.
#
#   tests/scripts/newfolder_test.sh SOURCE-FOLDER
set -u
src=$1
root=$(mktemp -d /tmp/skav-newfolder-XXXXXX)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/bin" "$root/share/corsavant"
cp "$src/scripts/skav-newfolder" "$root/bin/"
cp "$src"/data/* "$root/share/corsavant/"
failed=0

# Value n of SKAV.CFG: the n-th line that is not a comment, without its CR.
value() {
    grep -v ';' "$1" | sed -n "$2p" | tr -d '\r'
}

# args, then the value 11 expected ("refused": the script must fail).
while IFS='|' read -r args want; do
    rm -rf "$root/game"
    # shellcheck disable=SC2086
    if "$root/bin/skav-newfolder" $args "$root/game" >/dev/null 2>&1; then
        got=$(value "$root/game/SKAV.CFG" 11)
    else
        got=refused
    fi
    if [ "$got" != "$want" ]; then
        echo "skav-newfolder $args: value 11 is '$got', expected '$want'" >&2
        failed=1
    fi
    if [ "$want" = refused ] && [ -e "$root/game" ]; then
        echo "skav-newfolder $args: refused, yet made the folder" >&2
        failed=1
    fi
done <<'CASES'
|32000
--sysop-level 100|100
--sysop-level=255|255
--sysop-level -1|-1
--sysop-level 32767|32767
--sysop-level 32768|refused
--sysop-level -32769|refused
--sysop-level ten|refused
--sysop-level 1-0|refused
--sysop-level|refused
--sysop-lvl 100|refused
CASES

# Every other value stays as the game's defaults have it.
rm -rf "$root/game"
"$root/bin/skav-newfolder" --sysop-level 100 "$root/game" >/dev/null
[ "$(value "$root/game/SKAV.CFG" 9)" = 15 ] || { echo "value 9 changed" >&2; failed=1; }
[ "$(value "$root/game/SKAV.CFG" 12)" = "----------------" ] || { echo "value 12 changed" >&2; failed=1; }
exit $failed
