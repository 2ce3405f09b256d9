// "Skip Ignored Files": inside a git working tree the walk leaves out exactly what
// `git check-ignore` reports, never searches .git, searches what the user chose whatever git
// says, and changes nothing outside a working tree.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "model/MessageCodes.h"
#include "model/Model.h"
#include "tests/search/SearchTestSupport.h"

namespace {

// Runs a command line of the test's own (fixed words and the test's own paths) through the
// shell; its output, and whether it exited 0 or `allowed`.
std::string run(const std::string& command, int allowed = 0)
{
	std::string output;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr) {
		ADD_FAILURE() << "cannot run " << command;
		return output;
	}
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, got);
	int status = pclose(pipe);
	EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == allowed))
	    << command << " ended with " << status;
	return output;
}

std::vector<std::string> lines_of(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

class GrepperIgnoredTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Each file holds the text searched for, so every searched file is reported.
		const std::vector<std::pair<std::string, std::string>> files = {
		    {".gitignore", "*.log\n!keep.log\nbuild/\n/only-top.txt\ncache/\nvendor/\n"},
		    {"a.txt", ""},
		    {"debug.log", ""},
		    {"keep.log", ""},
		    {"tracked.log", ""},
		    {"only-top.txt", ""},
		    {"excluded.txt", ""},
		    {"thing.global", ""},
		    {"build/out.txt", ""},
		    {"build/deep/x.txt", ""},
		    {"src/.gitignore", "*.tmp\n!important.tmp\n"},
		    {"src/b.txt", ""},
		    {"src/c.tmp", ""},
		    {"src/important.tmp", ""},
		    {"src/sub/only-top.txt", ""},
		    {"src/sub/cache/z.txt", ""},
		    {"src/sub/d.log", ""},
		    {"vendor/tracked.txt", ""},
		    {"vendor/untracked.txt", ""},
		};
		fTree.MakeDir("files/repo");
		for (const auto& [name, content] : files) {
			std::string path = "files/repo/" + name;
			for (size_t slash = path.find('/', 11); slash != std::string::npos;
			     slash = path.find('/', slash + 1)) {
				if (mkdir(fTree.Path(path.substr(0, slash)).c_str(), 0755) != 0 && errno != EEXIST)
					ADD_FAILURE() << "cannot make " << path.substr(0, slash);
			}
			fTree.WriteFile(path, content + "needle\n");
		}
		const std::string repo = Repo();
		run("git init -q " + repo);
		// The repository's own excludes and the user's global ones.
		fTree.WriteFile("files/repo/.git/info/exclude", "excluded.txt\n");
		fTree.WriteFile("home/global-ignore", "*.global\n");
		run("git config --global core.excludesfile " + fTree.Path("home/global-ignore"));
		// Tracked files are never ignored, even where a pattern matches them.
		run("git -C " + repo + " add -f tracked.log vendor/tracked.txt a.txt");
		run("git -C " + repo + " -c user.name=t -c user.email=t@t commit -q -m start");
	}

	std::string Repo() const { return fTree.Path("files/repo"); }

	// Every file below the repository but those in .git, relative to it.
	std::vector<std::string> AllFiles() const
	{
		std::vector<std::string> all;
		for (const std::string& path : files_below(Repo())) {
			std::string relative = path.substr(Repo().size() + 1);
			if (relative.rfind(".git/", 0) != 0)
				all.push_back(relative);
		}
		std::sort(all.begin(), all.end());
		return all;
	}

	// What git check-ignore leaves of the files, as absolute paths.
	std::set<std::string> NotIgnoredByGit() const
	{
		std::string list;
		for (const std::string& file : AllFiles())
			list += file + "\n";
		fTree.WriteFile("list", list);
		std::set<std::string> ignored;
		for (const std::string& line :
		     lines_of(run("git -C " + Repo() + " check-ignore --stdin < " + fTree.Path("list"), 1)))
			ignored.insert(line);
		std::set<std::string> kept;
		for (const std::string& file : AllFiles()) {
			if (ignored.count(file) == 0)
				kept.insert(Repo() + "/" + file);
		}
		return kept;
	}

	static std::set<std::string> Searched(Model* model)
	{
		std::vector<std::string> files = searched_files(run_search(model, "needle"));
		return std::set<std::string>(files.begin(), files.end());
	}

	static void Options(Model* model)
	{
		model->fSkipIgnored = true;
		model->fTextOnly = false;
		// Dot folders are entered: .git is left out by the option alone.
		model->fSkipDotDirs = false;
	}

	TempTree fTree;
};

} // namespace

TEST_F(GrepperIgnoredTest, LeavesOutExactlyWhatGitCheckIgnoreReports)
{
	const std::set<std::string> expected = NotIgnoredByGit();
	// The fixture has each kind: what it ignores and what it keeps.
	for (const char* kept : {"keep.log", "tracked.log", "src/important.tmp", "src/sub/only-top.txt",
	                         "vendor/tracked.txt", ".gitignore"})
		EXPECT_EQ(expected.count(Repo() + "/" + kept), 1u) << kept;
	for (const char* left :
	     {"debug.log", "only-top.txt", "excluded.txt", "thing.global", "build/out.txt", "src/c.tmp",
	      "src/sub/cache/z.txt", "src/sub/d.log", "vendor/untracked.txt"})
		EXPECT_EQ(expected.count(Repo() + "/" + left), 0u) << left;

	for (bool sorted : {false, true}) {
		SCOPED_TRACE(sorted ? "sorted" : "unsorted");
		Model model;
		Options(&model);
		model.fSortByName = sorted;
		set_folder_target(&model, Repo());
		EXPECT_EQ(Searched(&model), expected);

		// A folder of the working tree searched by itself is read the same way.
		Model sub;
		Options(&sub);
		sub.fSortByName = sorted;
		set_folder_target(&sub, Repo() + "/src");
		std::set<std::string> below;
		for (const std::string& path : expected) {
			if (path.rfind(Repo() + "/src/", 0) == 0)
				below.insert(path);
		}
		EXPECT_EQ(Searched(&sub), below);
	}

	// The working tree reached through a link to it is read the same way.
	fTree.MakeLink("files/link-to-repo", Repo());
	Model linked;
	Options(&linked);
	set_folder_target(&linked, fTree.Path("files/link-to-repo"));
	std::set<std::string> throughLink;
	for (const std::string& path : Searched(&linked))
		throughLink.insert(path.rfind(fTree.Path("files/link-to-repo") + "/", 0) == 0
		                       ? Repo() + path.substr(fTree.Path("files/link-to-repo").size())
		                       : path);
	EXPECT_EQ(throughLink, expected);

	// With the option off every file is searched, those in .git too.
	Model all;
	Options(&all);
	all.fSkipIgnored = false;
	set_folder_target(&all, Repo());
	std::set<std::string> searched = Searched(&all);
	for (const std::string& file : AllFiles())
		EXPECT_EQ(searched.count(Repo() + "/" + file), 1u) << file;
	EXPECT_TRUE(searched.count(Repo() + "/.git/info/exclude"));
}

TEST_F(GrepperIgnoredTest, WhatTheUserChoseIsSearchedWhateverGitSays)
{
	Model model;
	Options(&model);
	set_selection_target(&model, {Repo() + "/debug.log", Repo() + "/build", Repo() + "/a.txt"});
	EXPECT_EQ(Searched(&model),
	          (std::set<std::string>{Repo() + "/debug.log", Repo() + "/build/out.txt",
	                                 Repo() + "/build/deep/x.txt", Repo() + "/a.txt"}));

	// The .git folder chosen by hand is searched as well.
	Model git;
	Options(&git);
	set_selection_target(&git, {Repo() + "/.git/info"});
	EXPECT_EQ(Searched(&git), std::set<std::string>{Repo() + "/.git/info/exclude"});
}

TEST_F(GrepperIgnoredTest, OutsideAWorkingTreeNothingChanges)
{
	fTree.MakeDir("files/plain");
	fTree.MakeDir("files/plain/build");
	fTree.WriteFile("files/plain/.gitignore", "*.txt\nbuild/\n");
	fTree.WriteFile("files/plain/build/b.txt", "needle\n");
	fTree.WriteFile("files/plain/a.txt", "needle\n");
	Model model;
	Options(&model);
	set_folder_target(&model, fTree.Path("files/plain"));
	EXPECT_EQ(Searched(&model), (std::set<std::string>{fTree.Path("files/plain/.gitignore"),
	                                                   fTree.Path("files/plain/build/b.txt"),
	                                                   fTree.Path("files/plain/a.txt")}));
}
