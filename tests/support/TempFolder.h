#pragma once

// A private folder for one test: made with mkdtemp under the test's temporary folder ($TMPDIR
// when it names a folder, /tmp otherwise) and removed with everything in it when the object
// goes, read-only contents included.

#include <string>

class TempFolder {
public:
	TempFolder() = default;
	~TempFolder();
	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;

	// Makes a new folder named <prefix>-XXXXXX (removing the one made before); false, with the
	// reason in Error(), when it cannot.
	bool Make(const std::string& prefix);
	// Removes the folder and what is in it; the object can make another one afterwards.
	void Remove();

	// The folder's absolute path, empty before Make or after a failed one.
	const std::string& Path() const { return fPath; }
	// A path below the folder.
	std::string At(const std::string& relative) const { return fPath + "/" + relative; }
	const std::string& Error() const { return fError; }

private:
	std::string fPath;
	std::string fError;
};

// The whole content of the file at `path` into *content; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string* content);
