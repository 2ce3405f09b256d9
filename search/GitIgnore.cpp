#include "search/GitIgnore.h"

#include <climits>
#include <cstdlib>
#include <git2.h>

namespace {

// Whether the path, relative to its working tree, is or lies in a .git folder.
bool is_git_folder(const std::string& relative)
{
	return relative == ".git" || relative.rfind(".git/", 0) == 0 ||
	       relative.find("/.git/") != std::string::npos ||
	       (relative.size() >= 5 && relative.compare(relative.size() - 5, 5, "/.git") == 0);
}

} // namespace

GitIgnore::GitIgnore() : fInitialised(git_libgit2_init() > 0)
{
}

GitIgnore::~GitIgnore()
{
	for (const std::unique_ptr<Repository>& repository : fRepositories) {
		git_index_free(repository->index);
		git_repository_free(repository->repository);
	}
	if (fInitialised)
		git_libgit2_shutdown();
}

GitIgnore::Repository* GitIgnore::RepositoryFor(const std::string& folder)
{
	auto known = fByFolder.find(folder);
	if (known != fByFolder.end())
		return known->second;

	Repository* found = nullptr;
	git_repository* opened = nullptr;
	// The nearest working tree above the folder, as git finds it (no environment variables:
	// the search's folder decides, not how the program was started).
	if (fInitialised && git_repository_open_ext(&opened, folder.c_str(), 0, nullptr) == 0) {
		const char* workdir = git_repository_workdir(opened);
		if (workdir == nullptr) {
			git_repository_free(opened); // a bare repository has no working tree
		} else {
			for (const std::unique_ptr<Repository>& repository : fRepositories) {
				if (repository->workdir == workdir)
					found = repository.get();
			}
			if (found != nullptr) {
				git_repository_free(opened);
			} else {
				auto repository = std::make_unique<Repository>();
				repository->workdir = workdir;
				repository->repository = opened;
				if (git_repository_index(&repository->index, opened) != 0)
					repository->index = nullptr;
				found = repository.get();
				fRepositories.push_back(std::move(repository));
			}
		}
	}
	fByFolder.emplace(folder, found);
	return found;
}

const std::string& GitIgnore::RealFolder(const std::string& folder)
{
	auto known = fRealFolders.find(folder);
	if (known != fRealFolders.end())
		return known->second;
	char* real = realpath(folder.c_str(), nullptr);
	std::string resolved = real != nullptr ? real : folder;
	free(real);
	return fRealFolders.emplace(folder, resolved).first->second;
}

bool GitIgnore::IsTracked(Repository* repository, const std::string& relative, bool isFolder) const
{
	if (repository->index == nullptr)
		return false;
	if (!isFolder)
		return git_index_get_bypath(repository->index, relative.c_str(), 0) != nullptr;
	size_t position = 0;
	return git_index_find_prefix(&position, repository->index, (relative + "/").c_str()) == 0;
}

bool GitIgnore::IsIgnored(const std::string& path, bool isFolder)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return false;
	const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
	Repository* repository = RepositoryFor(folder);
	if (repository == nullptr)
		return false;
	// git names the working tree by its real path; a walk that came in through a link to it
	// (or to a folder above it) has another.
	std::string real = path;
	if (real.compare(0, repository->workdir.size(), repository->workdir) != 0)
		real = RealFolder(folder) + path.substr(slash);
	if (real.size() <= repository->workdir.size() ||
	    real.compare(0, repository->workdir.size(), repository->workdir) != 0)
		return false;
	const std::string relative = real.substr(repository->workdir.size());
	if (is_git_folder(relative))
		return true;
	int ignored = 0;
	if (git_ignore_path_is_ignored(&ignored, repository->repository, relative.c_str()) != 0 ||
	    ignored == 0)
		return false;
	return !IsTracked(repository, relative, isFolder);
}
