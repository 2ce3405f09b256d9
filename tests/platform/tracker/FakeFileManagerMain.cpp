// A FileManager1 service for the tests, as a program of its own, so that the stand-in sees its
// owner as a file manager program (the tests run it under a file manager's name):
//   fake_file_manager BUS_ADDRESS RECORD_FILE
// Appends each call to RECORD_FILE as a line: the method, then a tab before each URI. The file
// appears once the service owns its name. Runs until it is killed.

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "tests/platform/tracker/FakeFileManager.h"

int main(int argc, char** argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: %s BUS_ADDRESS RECORD_FILE\n", argv[0]);
		return 2;
	}
	FakeFileManager fileManager;
	if (fileManager.Start(argv[1], argv[2]) != B_OK) {
		fprintf(stderr, "%s: cannot serve the bus at %s\n", argv[0], argv[1]);
		return 1;
	}
	for (;;)
		pause();
}
