// Stands in for text editors and terminal emulators in the tests: writes its argument vector
// (argv[0] included), each argument followed by a NUL byte, to a new file in $PE_TEST_RECORD.
// The file appears whole (written under another name, then renamed).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
	const char* folder = getenv("PE_TEST_RECORD");
	if (folder == nullptr)
		return 2;
	std::string name = std::string(folder) + "/rec-" + std::to_string(getpid());
	std::string temporary = name + ".part";
	FILE* file = fopen(temporary.c_str(), "wb");
	if (file == nullptr)
		return 2;
	for (int i = 0; i < argc; i++) {
		std::string argument(argv[i]);
		fwrite(argument.c_str(), 1, argument.size() + 1, file);
	}
	if (fclose(file) != 0 || rename(temporary.c_str(), name.c_str()) != 0)
		return 2;
	return 0;
}
