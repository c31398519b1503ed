#!/usr/bin/env bash
# The Debian package: built with CPack from this build, its control fields and file list checked, unpacked into a
# scratch root with dpkg -x, and loaded by the real OBS Studio from the system folder layout inside that root
# (OBS_PLUGINS_PATH with OBS_PLUGINS_DATA_PATH; a private profile holds no per-user copy), then ended with SIGINT.
# Usage: deb-test.sh BUILD_DIR VERSION QT_VERSION OBS_MAJOR, with the scratch folder in QM_WORK.
source "$(dirname "$0")/../../scripts/lib/obs-session.sh"
build_dir=$1 version=$2 qt=$3 obs_major=$4

qm_session
qm_start_xvfb
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
arch=$(dpkg --print-architecture)
module_dir="usr/lib/$multiarch/obs-plugins"
[ ! -e "/$module_dir/quickmuster.so" ] ||
	qm_fail "/$module_dir/quickmuster.so is installed system-wide, so OBS would not show which copy it loads"

timeout 120 cpack --config "$build_dir/CPackConfig.cmake" -B "$QM_WORK/cpack" >"$QM_WORK/cpack.out" 2>&1 ||
	qm_fail "cpack failed: $(tail -n 20 "$QM_WORK/cpack.out")"
deb="$QM_WORK/cpack/obs-quickmuster_${version}_${arch}.deb"
[ -f "$deb" ] || qm_fail "no $(basename "$deb"); cpack made: $(ls "$QM_WORK/cpack")"
qm_note "package: $deb"

field() {
	dpkg-deb --field "$deb" "$1"
}
[ "$(field Package)" = obs-quickmuster ] || qm_fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || qm_fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || qm_fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
qm_note "Depends: $depends"
wanted=("obs-studio (>= $obs_major)" "libobs0 (" "libqt${qt}core${qt}" "libqt${qt}widgets${qt}" "libqt${qt}gui${qt}"
	"libc6 (" "libstdc++6 (")
if [ "$qt" = 5 ]; then
	wanted+=("obs-studio (<< 30)")
fi
for dependency in "${wanted[@]}"; do
	[[ "$depends" == *"$dependency"* ]] || qm_fail "Depends lacks '$dependency'"
done

# Every entry, with its owner and mode: the folders down to OBS's module and data folders, the module, its manifest
# and its texts, all root's.
listing=$(dpkg-deb --contents "$deb" | awk '{print $1, $2, $6}')
data_dir=usr/share/obs/obs-plugins/quickmuster
expected="drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/$multiarch/
drwxr-xr-x root/root ./$module_dir/
-rw-r--r-- root/root ./$module_dir/quickmuster.so
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/obs/
drwxr-xr-x root/root ./usr/share/obs/obs-plugins/
drwxr-xr-x root/root ./$data_dir/
drwxr-xr-x root/root ./$data_dir/locale/
-rw-r--r-- root/root ./$data_dir/locale/en-US.ini
-rw-r--r-- root/root ./$data_dir/manifest.json"
[ "$listing" = "$expected" ] || qm_fail "the package holds:
$listing"

root="$QM_WORK/root"
dpkg-deb --extract "$deb" "$root"
module="$root/$module_dir/quickmuster.so"
file -L "$module" | grep -q ', stripped' || qm_fail "the packaged module is not stripped: $(file -L "$module")"
qm_check_qt "$module"

# A private profile without the module: the only copy OBS can find is the one in the scratch root.
qm_make_bare_profile
export OBS_PLUGINS_PATH="$root/$module_dir"
export OBS_PLUGINS_DATA_PATH="$root/usr/share/obs/obs-plugins"

qm_start_obs
qm_wait_started
qm_log_has "    quickmuster.so" || qm_fail "quickmuster.so is not among OBS's loaded modules"
grep -qF " $module" "/proc/$QM_OBS_PID/maps" || qm_fail "OBS did not map $module"
# libobs says so when a module's locale/en-US.ini is not in the data folder it found for it.
! qm_log_has "Failed to load 'en-US' text for module: 'quickmuster.so'" ||
	qm_fail "OBS did not find the packaged locale/en-US.ini"
[ ! -e "$XDG_CONFIG_HOME/obs-studio/plugins" ] || qm_fail "the private profile holds per-user plug-ins"

qm_show_tools_menu

qm_stop_obs
qm_note "passed"
