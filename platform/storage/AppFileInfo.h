#pragma once

// BAppFileInfo: reads an application's identity (signature, launch flags, supported types,
// version, icons) from its executable file. The identity sits in an allocated ELF section of
// its own ("rummixfinder_identity"), found through the section headers, so that it survives
// strip and installation; the CMake function rummixfinder_embed_identity puts it there. A file
// without it fails cleanly (B_NAME_NOT_FOUND). Not thread-safe; one object per thread.

#include <string>
#include <vector>

#include "platform/storage/File.h"

enum version_kind : uint32 {
	B_APP_VERSION_KIND = 0,
	B_SYSTEM_VERSION_KIND = 1,
};

enum : uint32 {
	B_DEVELOPMENT_VERSION = 0,
	B_ALPHA_VERSION = 1,
	B_BETA_VERSION = 2,
	B_GAMMA_VERSION = 3,
	B_GOLDEN_MASTER_VERSION = 4,
	B_FINAL_VERSION = 5,
};

struct version_info {
	uint32 major;
	uint32 middle;
	uint32 minor;
	uint32 variety;
	uint32 internal;
	char short_info[64];
	char long_info[256];
};

enum icon_size : int32 {
	B_MINI_ICON = 16,
	B_LARGE_ICON = 32,
};

// The decoded identity record; also what the embedding tool encodes.
struct app_identity {
	std::string signature;
	uint32 flags = 0;
	std::vector<std::string> types;
	bool hasVersion = false;
	version_info version{};
	// PNG images, empty when absent.
	std::vector<uint8> largeIcon;
	std::vector<uint8> miniIcon;
};

// The record's bytes (see doc/formats.md); decode treats its input as untrusted.
std::vector<uint8> encode_app_identity(const app_identity& identity);
[[nodiscard]] status_t decode_app_identity(const uint8* data, size_t size, app_identity* identity);
// Reads the identity section of an ELF file.
[[nodiscard]] status_t read_app_identity(BPositionIO* file, app_identity* identity);

class BAppFileInfo {
public:
	BAppFileInfo();
	explicit BAppFileInfo(BFile* file);
	~BAppFileInfo();

	// Reads the identity of the file (which stays the caller's). The status tells whether the
	// file carries one; the getters fail with B_NO_INIT until it does.
	status_t SetTo(BFile* file);
	status_t InitCheck() const { return fStatus; }

	status_t GetSignature(char* signature) const;
	status_t GetAppFlags(uint32* flags) const;
	// The supported MIME types, in the order they were embedded.
	status_t GetSupportedTypesList(std::vector<std::string>* types) const;
	bool IsSupportedType(const char* type) const;
	status_t GetVersionInfo(version_info* info, version_kind kind) const;
	// The PNG bytes of the icon of that size.
	status_t GetIcon(std::vector<uint8>* png, icon_size size) const;

private:
	app_identity fIdentity;
	status_t fStatus = B_NO_INIT;
};
