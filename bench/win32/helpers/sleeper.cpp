// Sleeps until it is terminated: one more process on the machine.
#include <windows.h>

int main()
{
	Sleep(INFINITE);
	return 0;
}
