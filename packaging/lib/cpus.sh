# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# cmake/linux-cpus.txt read by column name, by packaging/lib/cpus.py, and
# with it the kind's own table: KIND's, a recipe's, or else that of the
# kind whose folder holds the script; sourced from the top of the
# checkout.
#
#   cpus                   every CPU, in the file's order
#   cpu_field CPU COLUMN   CPU's value in COLUMN (debian, qemu, ...)
#   cpus_where COLUMN VALUE
#                          the CPUs whose COLUMN is VALUE
#   cpus_with COLUMN       the CPUs whose COLUMN names something, not -
#   cpu_runs_here CPU      CPU is this machine's, by its Debian architecture

cpus_reader=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/cpus.py
cpus_kind=${KIND-}
if [[ -z $cpus_kind && $(realpath "${BASH_SOURCE[-1]}") == */packaging/parts/*/* ]]; then
	cpus_kind=$(basename "$(dirname "$(realpath "${BASH_SOURCE[-1]}")")")
fi
cpus_read() { /usr/bin/python3 "$cpus_reader" ${cpus_kind:+--kind "$cpus_kind"} . "$@"; }
cpus() {
	local table
	table=$(cpus_read cpu) || return 1
	awk '{ print $1 }' <<<"$table"
}
cpu_field() { cpus_read "$2" "$1"; }
cpus_where() { # COLUMN VALUE
	local table
	table=$(cpus_read "$1") || return 1
	awk -v value="$2" '$2 == value { print $1 }' <<<"$table"
}
cpus_with() { # COLUMN
	local table
	table=$(cpus_read "$1") || return 1
	awk '$2 != "-" { print $1 }' <<<"$table"
}
cpu_runs_here() { # CPU
	[[ $(cpu_field "$1" debian) == "$(dpkg --print-architecture)" ]]
}
