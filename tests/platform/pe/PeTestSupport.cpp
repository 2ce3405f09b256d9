/*
 * Gives each test a private folder tree and an environment that points into it. SetUp makes the
 * tree, the Add, Install, Set and Write helpers fill it, and Variables or Environment then
 * describes it to the code under test, so SetUp has to succeed before the other methods can build
 * paths on fRoot. TearDown removes the tree again.
 */
#include "PeTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

void PeFixture::SetUp()
{
	ASSERT_TRUE(fFolder.Make("rmx-pe-test")) << fFolder.Error();
	fRoot = fFolder.Path();
	for (const char* folder : {"bin", "home", "config", "etc", "data/applications",
	                           "share/applications", "tree", "records", "runtime"})
		fs::create_directories(fRoot + "/" + folder);
	// create_directories leaves the mode to the umask, while an XDG runtime folder has to be open
	// to its owner alone.
	chmod((fRoot + "/runtime").c_str(), 0700);
}

void PeFixture::TearDown()
{
	fFolder.Remove();
}

std::string PeFixture::AddProgram(const std::string& name, const std::string& folder)
{
	std::string path = fRoot + "/" + folder + "/" + name;
	fs::create_directories(fs::path(path).parent_path());
	// A copy, not a link: terminals are told apart by the name their path resolves to.
	fs::copy_file(ARGV_RECORDER, path, fs::copy_options::overwrite_existing);
	chmod(path.c_str(), 0755);
	return path;
}

void PeFixture::ClearPrograms()
{
	fs::remove_all(Bin());
	// remove_all deletes bin/ itself as well, so it is made again to keep PATH naming an existing
	// folder.
	fs::create_directories(Bin());
}

void PeFixture::InstallEntry(const std::string& id, const std::string& exec, bool terminal,
                             const std::string& extra)
{
	// The extra lines come last and so still belong to the [Desktop Entry] group, unless they open
	// a group of their own.
	WriteFile(fRoot + "/data/applications/" + id,
	          "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\nTerminal=" +
	              (terminal ? "true" : "false") + "\nMimeType=text/plain;\n" + extra);
}

void PeFixture::SetDefault(const std::string& list, const std::string& ids)
{
	WriteFile(fRoot + "/" + list, "[Default Applications]\ntext/plain=" + ids + "\n");
}

void PeFixture::WriteFile(const std::string& path, const std::string& content) const
{
	fs::create_directories(fs::path(path).parent_path());
	std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string PeFixture::MakeFile(const std::string& name) const
{
	std::string path = fRoot + "/tree/" + name;
	std::ofstream(path, std::ios::binary) << "text\n";
	return path;
}

std::map<std::string, std::string>
PeFixture::Variables(const std::map<std::string, std::string>& extra) const
{
	std::map<std::string, std::string> variables = {
	    {"PATH", Bin()},
	    {"HOME", fRoot + "/home"},
	    {"XDG_CONFIG_HOME", fRoot + "/config"},
	    {"XDG_CONFIG_DIRS", fRoot + "/etc"},
	    {"XDG_DATA_HOME", fRoot + "/data"},
	    {"XDG_DATA_DIRS", fRoot + "/share"},
	};
	// Assigned after the defaults, so an extra variable of the same name wins.
	for (const auto& [name, value] : extra)
		variables[name] = value;
	return variables;
}

EditorEnvironment PeFixture::Environment(const std::map<std::string, std::string>& extra) const
{
	return EditorEnvironment(Variables(extra));
}

std::vector<std::string> expand(const std::vector<std::string>& pattern, const std::string& file,
                                const std::string& bin)
{
	std::vector<std::string> result;
	for (std::string text : pattern) {
		for (auto [placeholder, value] : {std::pair<std::string, std::string>{"FILE", file},
		                                  std::pair<std::string, std::string>{"BIN", bin}}) {
			size_t at = 0;
			while ((at = text.find(placeholder, at)) != std::string::npos) {
				text.replace(at, placeholder.size(), value);
				// Going on behind the inserted value keeps a value that itself contains the
				// placeholder from being replaced forever: "FILE" with the file "/t/FILE" becomes
				// "/t/FILE" and the search resumes at 7, its end.
				at += value.size();
			}
		}
		result.push_back(text);
	}
	return result;
}
