/*
 * Prints a program's standard answers and turns each into its exit status, closing standard output
 * last so that a late write error still counts.
 */
#include "ProgramFront.h"

#include <cstdio>

#include "Terminal.h"

int ProgramFront::UsageFailure(const std::string& message) const
{
	fprintf(stderr, "%s: %s\n", name, message.c_str());
	fprintf(stderr, "Try '%s --help' for more information.\n", name);
	return usageStatus;
}

int ProgramFront::CloseOutput() const
{
	status_t status = BPrivate::CloseStandardOutput();
	if (status == B_OK)
		return 0;
	fprintf(stderr, "%s: write error: %s\n", name, status_text(status));
	return failureStatus;
}

int ProgramFront::PrintHelp() const
{
	// The usage goes through fputs, not as a format, so a "%" in it prints as it stands.
	printf("Usage: %s ", name);
	fputs(usage, stdout);
	return CloseOutput();
}

int ProgramFront::PrintVersion(const char* version) const
{
	printf("%s (Foldtally) %s\n", name, version);
	return CloseOutput();
}
