// A small program for the resource tests to put resources on: it must still
// run afterwards.
#include <cstdio>

int main()
{
	puts("resource probe runs");
	return 0;
}
