// A small shared object for the resource tests to put resources on, as the
// build does to the add-on file.
extern "C" int resource_probe_answer()
{
	return 42;
}
