#pragma once

// AttributeStore: keeps a node's extended attributes in a file beside it, for file systems that
// refuse user extended attributes. Each value is held byte for byte as the extended attribute
// would hold it. The store file is replaced atomically on every change, through a temporary
// file beside it; temporary files that a killed process left there are removed at the next
// change. A store that does not parse fails reads with B_BAD_DATA; a write moves it aside
// (".damaged" after its name) and starts a new store. A store that is a folder, a symbolic link
// or no regular file fails, and the first write that fails so says it on standard error. The
// last store read is kept parsed while its file stays the same, so a run of reads reads it once.
// Any thread; changes in this process are serialised, and writers in other processes are
// serialised by the node lock that callers take around their saves.

#include <map>
#include <string>
#include <vector>

#include "platform/support/SupportDefs.h"

class AttributeStore {
public:
	// nodePath is the node's path; links in it are resolved so that every path of one file
	// shares one store.
	explicit AttributeStore(const std::string& nodePath);

	// name is the attribute's name without the "user." prefix.
	status_t Read(const std::string& name, std::string* value) const;
	status_t Write(const std::string& name, const std::string& value);
	status_t Remove(const std::string& name);
	status_t List(std::vector<std::string>* names) const;

	// The store's file name for a node's leaf name.
	static std::string StoreLeafFor(const std::string& leaf);

private:
	typedef std::map<std::string, std::string> ValueMap;

	// The store's values, parsed, valid until the next change; the caller holds the lock.
	status_t Load(const ValueMap** values) const;
	static status_t Parse(const std::string& data, ValueMap* values);
	status_t Save(const ValueMap& values) const;
	status_t MoveAside() const;
	void RemoveStaleTemporaries() const;
	void ReportUnusable(status_t status) const;

	std::string fStorePath;
	status_t fStatus;
};
