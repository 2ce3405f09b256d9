#pragma once

// GitIgnore: whether git ignores a file or folder of a working tree, as `git check-ignore`
// decides: the .gitignore files at every level (negations included), .git/info/exclude and the
// user's global excludes file, read by libgit2; a path that git tracks is never ignored, nor a
// folder that holds one. The .git folder itself always counts as ignored. A path outside any
// working tree is never ignored. The repositories met are opened once and kept.
//
// One thread at a time: the search worker makes one for its run when "Skip Ignored Files" is
// on, and uses and destroys it in its own thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

struct git_index;
struct git_repository;

class GitIgnore {
public:
	GitIgnore();
	~GitIgnore();
	GitIgnore(const GitIgnore&) = delete;
	GitIgnore& operator=(const GitIgnore&) = delete;

	// `path` is absolute; `isFolder` tells a folder from a file.
	bool IsIgnored(const std::string& path, bool isFolder);

private:
	struct Repository {
		// With its trailing slash.
		std::string workdir;
		git_repository* repository = nullptr;
		// nullptr when it could not be read: then nothing counts as tracked.
		git_index* index = nullptr;
	};

	// The working tree that holds the folder, or nullptr outside any.
	Repository* RepositoryFor(const std::string& folder);
	// The folder's path with its links resolved, cached.
	const std::string& RealFolder(const std::string& folder);
	bool IsTracked(Repository* repository, const std::string& relative, bool isFolder) const;

	bool fInitialised;
	std::vector<std::unique_ptr<Repository>> fRepositories;
	// Each folder asked about, with its working tree (nullptr: none).
	std::map<std::string, Repository*> fByFolder;
	std::map<std::string, std::string> fRealFolders;
};
