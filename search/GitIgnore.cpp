#include "search/GitIgnore.h"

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
	Repository* repository = RepositoryFor(slash == 0 ? "/" : path.substr(0, slash));
	if (repository == nullptr || path.size() <= repository->workdir.size() ||
	    path.compare(0, repository->workdir.size(), repository->workdir) != 0)
		return false;
	const std::string relative = path.substr(repository->workdir.size());
	if (is_git_folder(relative))
		return true;
	int ignored = 0;
	if (git_ignore_path_is_ignored(&ignored, repository->repository, relative.c_str()) != 0 ||
	    ignored == 0)
		return false;
	return !IsTracked(repository, relative, isFolder);
}
