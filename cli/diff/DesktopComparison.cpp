#include "DesktopComparison.h"

int RunDesktopComparison(const DiffCommandLine&)
{
	return 2;
}
