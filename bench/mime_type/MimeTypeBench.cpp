// Compares the cost and the text/not-text answer of full libmagic MIME detection with the type
// that BNodeInfo::GetType reports, over a corpus of real files.
//
// Usage: mime_type_bench [--limit N] [folder ...]
// Without folders it walks /usr/include, /usr/share/doc and /usr/lib/python3*. It prints the
// cost per file of each, their ratio, and how often both agree on "is this text?" (supertype
// "text" or "message"), with a few of the files where they differ.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <glob.h>
#include <magic.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/storage/Node.h"
#include "platform/storage/NodeInfo.h"

namespace {

std::vector<std::string> sFiles;

int collect(const char* path, const struct stat* st, int kind, struct FTW*)
{
	if (kind == FTW_F && S_ISREG(st->st_mode))
		sFiles.push_back(path);
	return 0;
}

bool is_text_type(const char* type)
{
	if (type == nullptr)
		return false;
	return strncmp(type, "text/", 5) == 0 || strncmp(type, "message/", 8) == 0;
}

// Reads every file once so that both passes find them in the page cache.
void warm(const std::vector<std::string>& files)
{
	std::vector<char> buffer(1 << 16);
	for (const std::string& file : files) {
		int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			continue;
		while (read(fd, buffer.data(), buffer.size()) > 0) {
		}
		close(fd);
	}
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
	size_t limit = 0;
	std::vector<std::string> roots;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--limit") == 0 && i + 1 < argc)
			limit = size_t(strtoul(argv[++i], nullptr, 10));
		else
			roots.push_back(argv[i]);
	}
	if (roots.empty()) {
		roots = {"/usr/include", "/usr/share/doc"};
		glob_t found;
		if (glob("/usr/lib/python3*", 0, nullptr, &found) == 0) {
			for (size_t i = 0; i < found.gl_pathc; i++)
				roots.push_back(found.gl_pathv[i]);
			globfree(&found);
		}
	}
	for (const std::string& root : roots)
		nftw(root.c_str(), collect, 32, FTW_PHYS);
	if (limit > 0 && sFiles.size() > limit) {
		// An even spread over the corpus rather than its first folder only.
		std::vector<std::string> spread;
		for (size_t i = 0; i < limit; i++)
			spread.push_back(sFiles[i * sFiles.size() / limit]);
		sFiles.swap(spread);
	}
	if (sFiles.empty()) {
		fprintf(stderr, "no files found\n");
		return 1;
	}
	warm(sFiles);

	magic_t full = magic_open(MAGIC_MIME_TYPE);
	if (full == nullptr || magic_load(full, nullptr) != 0) {
		fprintf(stderr, "libmagic: cannot load its database\n");
		return 1;
	}
	// Both sides load their databases before the clock starts.
	(void)magic_file(full, sFiles[0].c_str());
	{
		BNode node(sFiles[0].c_str());
		BNodeInfo info(&node);
		char type[B_MIME_TYPE_LENGTH];
		(void)info.GetType(type);
	}

	std::vector<std::string> fullTypes(sFiles.size());
	std::vector<std::string> ourTypes(sFiles.size());

	auto start = std::chrono::steady_clock::now();
	for (size_t i = 0; i < sFiles.size(); i++) {
		const char* type = magic_file(full, sFiles[i].c_str());
		fullTypes[i] = type != nullptr ? type : "<none>";
	}
	double fullSeconds = seconds_since(start);

	start = std::chrono::steady_clock::now();
	for (size_t i = 0; i < sFiles.size(); i++) {
		BNode node(sFiles[i].c_str());
		BNodeInfo info(&node);
		char type[B_MIME_TYPE_LENGTH];
		ourTypes[i] = info.GetType(type) == B_OK ? type : "<none>";
	}
	double ourSeconds = seconds_since(start);
	magic_close(full);

	size_t agree = 0;
	size_t fullText = 0;
	std::vector<size_t> differing;
	for (size_t i = 0; i < sFiles.size(); i++) {
		bool fullIsText = is_text_type(fullTypes[i].c_str());
		bool ourIsText = is_text_type(ourTypes[i].c_str());
		fullText += fullIsText ? 1 : 0;
		if (fullIsText == ourIsText)
			agree++;
		else
			differing.push_back(i);
	}

	double count = double(sFiles.size());
	double fullPerFile = fullSeconds / count * 1e3;
	double ourPerFile = ourSeconds / count * 1e3;
	printf("files:                    %zu (%zu text by full libmagic)\n", sFiles.size(), fullText);
	printf("full libmagic per file:   %.4f ms\n", fullPerFile);
	printf("GetType per file:         %.4f ms\n", ourPerFile);
	printf("ratio full / GetType:     %.1f\n", fullPerFile / ourPerFile);
	printf("text answer agreement:    %.2f %% (%zu differ)\n", 100.0 * double(agree) / count,
	       differing.size());
	std::map<std::string, size_t> pairs;
	for (size_t i : differing)
		pairs[fullTypes[i] + " -> " + ourTypes[i]]++;
	for (const auto& [pair, times] : pairs)
		printf("  %6zu  full %s\n", times, pair.c_str());
	for (size_t n = 0; n < std::min<size_t>(differing.size(), 10); n++) {
		size_t i = differing[n];
		printf("  differs: %s  full=%s ours=%s\n", sFiles[i].c_str(), fullTypes[i].c_str(),
		       ourTypes[i].c_str());
	}
	return 0;
}
