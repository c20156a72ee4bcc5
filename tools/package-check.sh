#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get as a user would, runs the installed tools and
# program on a throw-away data folder, and removes the package again. Run as root (or with sudo);
# it changes the machine's installed packages for the time it runs.
#   ORVELAN_BUILD=folder   the build folder to package from (default: build, as tools/orvelan.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVELAN_BUILD:-$here/build}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
fail() { echo "package-check: $*" >&2; exit 1; }

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvelan_installables
out="$build/package"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out"
deb=$(ls "$out"/orvelan_*.deb)
echo "== $deb"
dpkg-deb --info "$deb"

# What the package holds: the two programs, the menu entry, the icons, the licence; no tests.
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')
echo "$contents"
for f in /usr/bin/orvelan /usr/bin/orvelan-db /usr/share/applications/orvelan.desktop \
         /usr/share/icons/hicolor/scalable/apps/orvelan.svg /usr/share/icons/hicolor/48x48/apps/orvelan.png \
         /usr/share/icons/hicolor/256x256/apps/orvelan.png /usr/share/doc/orvelan/copyright; do
    grep -qx "$f" <<<"$contents" || fail "the package lacks $f"
done
if grep -Eq 'test_|bench_|orvelan-screens' <<<"$contents"; then fail "the package holds tests or benchmarks"; fi
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6widgets6 libqt6core6 libsqlite3-0 libc6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y "$deb"
trap '$sudo apt-get remove -y orvelan >/dev/null 2>&1 || true' EXIT
dpkg-query -W -f='${Status}\n' orvelan | grep -q "install ok installed" || fail "not installed"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate /usr/share/applications/orvelan.desktop
fi

# The installed programs on a data folder of their own.
tmp=$(mktemp -d)
export XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
/usr/bin/orvelan-db demo --patients 500 --seed 1
/usr/bin/orvelan-db check

# The program's backup of the day is started right after its main window is shown: its file is
# the sign the window came up. Then it must still be running five seconds on, having said nothing
# of an error.
QT_QPA_PLATFORM=offscreen /usr/bin/orvelan >"$tmp/out.log" 2>"$tmp/err.log" &
pid=$!
shown=""
for _ in $(seq 1 100); do
    if ls "$XDG_DATA_HOME"/Orvelan/backups/Orvelan-2*.sqlite >/dev/null 2>&1; then shown=yes; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
sleep 5
alive=no
kill -0 "$pid" 2>/dev/null && alive=yes
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
cat "$tmp/err.log" >&2
[ "$shown" = yes ] || fail "the installed program did not come up to its main window"
[ "$alive" = yes ] || fail "the installed program did not keep running"
if grep -Eiq 'Orvelan 1\.0:|error|ошибк|cannot|could not' "$tmp/err.log"; then fail "the installed program reported an error"; fi
echo "== the installed program ran with its main window shown"
rm -rf "$tmp"

$sudo apt-get remove -y orvelan
trap - EXIT
case "$(dpkg-query -W -f='${Status}' orvelan 2>/dev/null || true)" in
*"ok installed"*) fail "still installed after removal" ;;
esac
while read -r f; do
    if [ -n "$f" ] && [ -e "$f" ] && [ ! -d "$f" ]; then fail "left after removal: $f"; fi
done < <(grep -v '/$' <<<"$contents")
echo "== package built, installed, run and removed: $(basename "$deb")"
