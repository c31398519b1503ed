#include "launch/platform/flatpak/host-proc-script.hpp"

namespace platform::flatpak {

// stat's second field is the command name in parentheses, which may itself hold spaces, parentheses and newlines:
// the fields that follow start after the last ")". A process that ends while it is read leaves a short or empty
// file, which is told by the field count. A kernel thread (PF_KTHREAD in the flags) has neither an executable nor a
// command line: the commands that would find none are not run for it. Reading the executable costs two forks, and
// qm_no_exe spares them where it is not needed.
const char *const procReaders = R"sh(LC_ALL=C
export LC_ALL
qm_fields() {
	[ $# -ge 20 ] || return 1
	qm_ppid=$2 qm_sid=$4 qm_start=${20} qm_kernel=$(($7 & 2097152))
}
qm_read() {
	qm_stat= qm_uid= qm_exe=
	{ while IFS= read -r qm_line; do qm_stat="$qm_stat$qm_line
"; done <"$1/stat"; } 2>/dev/null
	case $qm_stat in *')'*) ;; *) return 1 ;; esac
	set -f
	qm_fields ${qm_stat##*)}
	qm_counted=$?
	set +f
	[ $qm_counted -eq 0 ] || return 1
	{ while read -r qm_key qm_real qm_rest; do
		if [ "$qm_key" = Uid: ]; then qm_uid=$qm_real; break; fi
	done <"$1/status"; } 2>/dev/null
	[ -n "$qm_uid" ] || return 1
	[ $qm_kernel -eq 0 ] && [ -z "${qm_no_exe:-}" ] || return 0
	qm_exe=$(readlink "$1/exe" 2>/dev/null && echo .) && qm_exe=${qm_exe%?.} || qm_exe=
}
)sh";

} // namespace platform::flatpak
