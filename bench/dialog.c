/* SPDX-FileCopyrightText: 2026 The duration authors */
/* SPDX-License-Identifier: MIT */
/*
 * The comparison point for the benchmark: the same dialog in plain C with
 * stdio, which bench/run builds in each way it builds duration, and plain
 * static with glibc (its header lists them).
 */
#include <stdio.h>

int
main(void)
{
	int mins = 0;

	printf("Enter total minutes: ");
	fflush(stdout);
	if (scanf("%d", &mins) != 1)
		mins = 0;
	printf("Duration: %02d:%02d", mins / 60, mins % 60);
	return 0;
}
