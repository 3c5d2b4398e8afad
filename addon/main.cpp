#include "Foldtally.h"

// Reached only when the add-on file is launched directly; the Tracker enters
// through process_refs instead.
int main()
{
	Foldtally* application = new Foldtally();
	application->Run();
	delete application;
	return 0;
}
