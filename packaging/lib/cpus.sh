# SPDX-FileCopyrightText: 2026 The duration authors
# SPDX-License-Identifier: MIT
# cmake/linux-cpus.txt read by column name, as its header comment names
# the columns; sourced from the top of the checkout.  cmake/linux-cpus.cmake
# is the same reading for CMake.
#
#   cpus                   every CPU, in the file's order
#   cpu_field CPU COLUMN   CPU's value in COLUMN (debian, qemu, ...)
#   cpus_where COLUMN VALUE
#                          the CPUs whose COLUMN is VALUE
#   cpu_runs_here CPU      CPU is this machine's, by its Debian architecture

# The table, each line prefixed with the number of COLUMN: an unknown
# name fails, rather than reading another column.
cpus_table() { # COLUMN
	awk -v column="$1" '
		/^# cpu[ \t]/ { for (i = 2; i <= NF; i++) if ($i == column) n = i - 1; next }
		/^#/ || NF == 0 { next }
		!n { print "linux-cpus.txt has no column " column > "/dev/stderr"; exit 1 }
		{ print $1, $n }' cmake/linux-cpus.txt
}
cpus() { cpus_table cpu | awk '{ print $1 }'; }
cpu_field() { # CPU COLUMN
	local table
	table=$(cpus_table "$2") || return 1
	awk -v cpu="$1" '$1 == cpu { print $2; found = 1 } END { exit !found }' <<<"$table" ||
		{ echo "linux-cpus.txt has no CPU $1" >&2; return 1; }
}
cpus_where() { # COLUMN VALUE
	local table
	table=$(cpus_table "$1") || return 1
	awk -v value="$2" '$2 == value { print $1 }' <<<"$table"
}
cpu_runs_here() { # CPU
	[[ $(cpu_field "$1" debian) == "$(dpkg --print-architecture)" ]]
}
