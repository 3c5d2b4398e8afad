#include "ProgramFront.h"

#include <cerrno>
#include <cstdio>
#include <string>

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
	// In one write, so that a failure is told with its own reason: a help
	// longer than the stream's buffer would otherwise lose it to a flush
	// half-way, whose error number is gone by the close.
	std::string text = std::string("Usage: ") + name + " " + usage;
	errno = 0;
	if (fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
		status_t status = B_FROM_POSIX_ERROR(errno != 0 ? errno : EIO);
		fprintf(stderr, "%s: write error: %s\n", name, status_text(status));
		return failureStatus;
	}
	return CloseOutput();
}

int ProgramFront::PrintVersion(const char* version) const
{
	printf("%s (Foldtally) %s\n", name, version);
	return CloseOutput();
}
