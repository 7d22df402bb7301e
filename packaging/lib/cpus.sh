# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# cmake/linux-cpus.txt read by column name, by packaging/lib/cpus.py;
# sourced from the top of the checkout.
#
#   cpus                   every CPU, in the file's order
#   cpu_field CPU COLUMN   CPU's value in COLUMN (debian, qemu, ...)
#   cpus_where COLUMN VALUE
#                          the CPUs whose COLUMN is VALUE
#   cpu_runs_here CPU      CPU is this machine's, by its Debian architecture

cpus_reader=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/cpus.py
cpus() {
	local table
	table=$(/usr/bin/python3 "$cpus_reader" . cpu) || return 1
	awk '{ print $1 }' <<<"$table"
}
cpu_field() { /usr/bin/python3 "$cpus_reader" . "$2" "$1"; }
cpus_where() { # COLUMN VALUE
	local table
	table=$(/usr/bin/python3 "$cpus_reader" . "$1") || return 1
	awk -v value="$2" '$2 == value { print $1 }' <<<"$table"
}
cpu_runs_here() { # CPU
	[[ $(cpu_field "$1" debian) == "$(dpkg --print-architecture)" ]]
}
