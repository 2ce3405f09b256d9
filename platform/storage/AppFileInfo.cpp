/*
 * Encodes an application's identity as a tagged binary record, and finds and decodes that record
 * inside a 64-bit little-endian ELF file. read_app_identity goes from the ELF header through the
 * section table to one named section and hands its bytes to decode_app_identity, the inverse of
 * encode_app_identity. BAppFileInfo runs that path in SetTo and keeps the result with its status.
 * The getters copy from this kept identity without reading the file again, so SetTo has to succeed
 * before they yield data.
 */
#include "platform/storage/AppFileInfo.h"

#include <cstring>
#include <elf.h>
#include <strings.h>

namespace {

constexpr char kMagic[8] = {'R', 'M', 'X', 'I', 'D', 'E', 'N', 'T'};
constexpr uint32 kFormatVersion = 1;
// Eight magic bytes, the format version at offset 8 and the total size at offset 12; the first
// field follows at 16.
constexpr size_t kHeaderSize = 16;
// Generous bounds that keep a corrupt file from making us allocate without limit.
constexpr uint32 kMaxRecordSize = 4 * 1024 * 1024;
constexpr uint32 kMaxSectionHeaders = 65535;
constexpr const char* kSectionName = "rummixfinder_identity";

enum : uint32 {
	kTagSignature = four_char_code("SIGN"),
	kTagFlags = four_char_code("FLAG"),
	kTagType = four_char_code("TYPE"),
	kTagVersion = four_char_code("VERS"),
	kTagLargeIcon = four_char_code("ICNL"),
	kTagMiniIcon = four_char_code("ICNS"),
};

// Shifting puts the lowest byte first whatever the host's byte order: 0x01020304 is stored as 04
// 03 02 01.
void put_u32(std::vector<uint8>* out, uint32 value)
{
	for (int shift = 0; shift < 32; shift += 8)
		out->push_back(uint8(value >> shift));
}

uint32 get_u32(const uint8* data)
{
	return uint32(data[0]) | (uint32(data[1]) << 8) | (uint32(data[2]) << 16) |
	       (uint32(data[3]) << 24);
}

// The stored length counts the data alone, not the padding: five bytes are written with length 5
// and three zeros after them, so the next tag starts at a multiple of four from the record's
// start.
void put_field(std::vector<uint8>* out, uint32 tag, const void* data, size_t size)
{
	put_u32(out, tag);
	put_u32(out, uint32(size));
	const uint8* bytes = static_cast<const uint8*>(data);
	out->insert(out->end(), bytes, bytes + size);
	while (out->size() % 4 != 0)
		out->push_back(0);
}

void put_string_field(std::vector<uint8>* out, uint32 tag, const std::string& text)
{
	put_field(out, tag, text.data(), text.size());
}

// Copies text into a fixed buffer, always terminated.
void copy_text(char* target, size_t capacity, const uint8* text, size_t length)
{
	// Longer text is cut to leave room for the terminator: 100 bytes into a capacity of 64 keep
	// 63. The capacity must be at least 1, or the subtraction wraps.
	size_t count = length < capacity - 1 ? length : capacity - 1;
	memcpy(target, text, count);
	target[count] = '\0';
}

status_t decode_version(const uint8* data, size_t size, version_info* info)
{
	// Five numbers and the first text length take 24 bytes, so the reads up to there need no
	// further check.
	if (size < 5 * 4 + 4)
		return B_BAD_DATA;
	*info = version_info{};
	info->major = get_u32(data);
	info->middle = get_u32(data + 4);
	info->minor = get_u32(data + 8);
	info->variety = get_u32(data + 12);
	info->internal = get_u32(data + 16);
	size_t offset = 20;
	uint32 shortLength = get_u32(data + offset);
	offset += 4;
	// Comparing with the bytes left keeps offset within size, so the next subtraction cannot wrap.
	if (shortLength > size - offset)
		return B_BAD_DATA;
	copy_text(info->short_info, sizeof(info->short_info), data + offset, shortLength);
	offset += shortLength;
	if (size - offset < 4)
		return B_BAD_DATA;
	uint32 longLength = get_u32(data + offset);
	offset += 4;
	if (longLength > size - offset)
		return B_BAD_DATA;
	copy_text(info->long_info, sizeof(info->long_info), data + offset, longLength);
	return B_OK;
}

// A negative count is passed on as the error; a short read counts as bad data.
status_t read_exactly(BPositionIO* file, off_t position, void* buffer, size_t size)
{
	ssize_t count = file->ReadAt(position, buffer, size);
	if (count < 0)
		return status_t(count);
	return size_t(count) == size ? B_OK : B_BAD_DATA;
}

} // namespace

std::vector<uint8> encode_app_identity(const app_identity& identity)
{
	std::vector<uint8> out(kMagic, kMagic + sizeof(kMagic));
	put_u32(&out, kFormatVersion);
	put_u32(&out, 0); // total size, patched below
	put_string_field(&out, kTagSignature, identity.signature);
	uint8 flags[4];
	for (int i = 0; i < 4; i++)
		flags[i] = uint8(identity.flags >> (8 * i));
	put_field(&out, kTagFlags, flags, sizeof(flags));
	for (const std::string& type : identity.types)
		put_string_field(&out, kTagType, type);
	if (identity.hasVersion) {
		const version_info& v = identity.version;
		// Built apart from the record because the field's length has to be written before its
		// contents.
		std::vector<uint8> version;
		for (uint32 number : {v.major, v.middle, v.minor, v.variety, v.internal})
			put_u32(&version, number);
		// strnlen stops at the end of the array, so a text that fills it without a terminator is
		// still measured correctly. The terminator is not stored.
		size_t shortLength = strnlen(v.short_info, sizeof(v.short_info));
		put_u32(&version, uint32(shortLength));
		version.insert(version.end(), v.short_info, v.short_info + shortLength);
		size_t longLength = strnlen(v.long_info, sizeof(v.long_info));
		put_u32(&version, uint32(longLength));
		version.insert(version.end(), v.long_info, v.long_info + longLength);
		put_field(&out, kTagVersion, version.data(), version.size());
	}
	// An absent icon gets no field, and the decoder leaves its vector empty in that case, so both
	// forms read back alike.
	if (!identity.largeIcon.empty())
		put_field(&out, kTagLargeIcon, identity.largeIcon.data(), identity.largeIcon.size());
	if (!identity.miniIcon.empty())
		put_field(&out, kTagMiniIcon, identity.miniIcon.data(), identity.miniIcon.size());
	uint32 total = uint32(out.size());
	// The size is known only now; it replaces the placeholder at bytes 12 to 15 and counts header
	// and padding too.
	for (int i = 0; i < 4; i++)
		out[12 + i] = uint8(total >> (8 * i));
	return out;
}

status_t decode_app_identity(const uint8* data, size_t size, app_identity* identity)
{
	if (data == nullptr || identity == nullptr)
		return B_BAD_VALUE;
	if (size < kHeaderSize || memcmp(data, kMagic, sizeof(kMagic)) != 0)
		return B_BAD_DATA;
	if (get_u32(data + 8) != kFormatVersion)
		return B_NOT_SUPPORTED;
	uint32 total = get_u32(data + 12);
	// From here on total bounds the parsing, and bytes behind it are ignored. A total below 16
	// would end inside the header.
	if (total < kHeaderSize || total > size)
		return B_BAD_DATA;

	// Fields are gathered in a local object, so a failure halfway leaves the caller's identity
	// untouched.
	app_identity result;
	bool hasSignature = false;
	size_t offset = kHeaderSize;
	while (offset < total) {
		if (total - offset < 8)
			return B_BAD_DATA;
		uint32 tag = get_u32(data + offset);
		uint32 length = get_u32(data + offset + 4);
		offset += 8;
		if (length > total - offset)
			return B_BAD_DATA;
		const uint8* value = data + offset;
		// A repeated type field adds another type; for the other known tags the last field wins.
		switch (tag) {
		case kTagSignature:
			// The length must stay below B_MIME_TYPE_LENGTH so that GetSignature can return the
			// whole signature with its terminator.
			if (length == 0 || length >= B_MIME_TYPE_LENGTH)
				return B_BAD_DATA;
			result.signature.assign(reinterpret_cast<const char*>(value), length);
			hasSignature = true;
			break;
		case kTagFlags:
			if (length != 4)
				return B_BAD_DATA;
			result.flags = get_u32(value);
			break;
		case kTagType:
			result.types.emplace_back(reinterpret_cast<const char*>(value), length);
			break;
		case kTagVersion:
			if (decode_version(value, length, &result.version) != B_OK)
				return B_BAD_DATA;
			result.hasVersion = true;
			break;
		case kTagLargeIcon:
			result.largeIcon.assign(value, value + length);
			break;
		case kTagMiniIcon:
			result.miniIcon.assign(value, value + length);
			break;
		default:
			// A newer tool may add fields; skip what we do not know.
			break;
		}
		// Lengths round up to a multiple of four, 5 to 8 for example. The step is clipped to the
		// bytes left, so a last field without padding still ends exactly at total.
		size_t padded = (size_t(length) + 3) & ~size_t(3);
		offset += padded < total - offset ? padded : total - offset;
	}
	if (!hasSignature)
		return B_BAD_DATA;
	*identity = std::move(result);
	return B_OK;
}

// Failures fall into two groups: B_NAME_NOT_FOUND while no identity section has been located, and
// B_BAD_DATA or the decoder's own status once a section of that name exists.
status_t read_app_identity(BPositionIO* file, app_identity* identity)
{
	if (file == nullptr || identity == nullptr)
		return B_BAD_VALUE;
	Elf64_Ehdr header;
	status_t status = read_exactly(file, 0, &header, sizeof(header));
	if (status != B_OK)
		return B_NAME_NOT_FOUND;
	// The headers are read straight into the Elf64 structures without swapping bytes, so other
	// classes and byte orders are turned away here.
	if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
	    header.e_ident[EI_DATA] != ELFDATA2LSB)
		return B_NAME_NOT_FOUND;
	// The table is read as an array of Elf64_Shdr, so the entry size must match, and the name
	// table's index must lie within that array.
	if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 ||
	    header.e_shnum > kMaxSectionHeaders || header.e_shstrndx >= header.e_shnum)
		return B_NAME_NOT_FOUND;

	std::vector<Elf64_Shdr> sections(header.e_shnum);
	status = read_exactly(file, off_t(header.e_shoff), sections.data(),
	                      sections.size() * sizeof(Elf64_Shdr));
	if (status != B_OK)
		return B_NAME_NOT_FOUND;

	const Elf64_Shdr& names = sections[header.e_shstrndx];
	if (names.sh_type != SHT_STRTAB || names.sh_size > kMaxRecordSize)
		return B_NAME_NOT_FOUND;
	// The extra zero byte ends the last name even when the table does not, which keeps strcmp
	// inside the buffer.
	std::vector<char> nameTable(names.sh_size + 1, '\0');
	if (read_exactly(file, off_t(names.sh_offset), nameTable.data(), names.sh_size) != B_OK)
		return B_NAME_NOT_FOUND;

	for (const Elf64_Shdr& section : sections) {
		if (section.sh_name >= names.sh_size)
			continue;
		if (strcmp(nameTable.data() + section.sh_name, kSectionName) != 0)
			continue;
		if (section.sh_type != SHT_PROGBITS || section.sh_size < kHeaderSize ||
		    section.sh_size > kMaxRecordSize)
			return B_BAD_DATA;
		std::vector<uint8> record(section.sh_size);
		if (read_exactly(file, off_t(section.sh_offset), record.data(), record.size()) != B_OK)
			return B_BAD_DATA;
		// The first section with the name decides the result; later ones are not looked at.
		return decode_app_identity(record.data(), record.size(), identity);
	}
	return B_NAME_NOT_FOUND;
}

BAppFileInfo::BAppFileInfo() = default;

BAppFileInfo::BAppFileInfo(BFile* file)
{
	(void)SetTo(file);
}

BAppFileInfo::~BAppFileInfo() = default;

status_t BAppFileInfo::SetTo(BFile* file)
{
	// Clears what an earlier file left, so a reused object does not show the old identity after a
	// failure.
	fIdentity = app_identity();
	if (file == nullptr || file->InitCheck() != B_OK) {
		fStatus = B_BAD_VALUE;
		return fStatus;
	}
	fStatus = read_app_identity(file, &fIdentity);
	if (fStatus != B_OK)
		fIdentity = app_identity();
	return fStatus;
}

// The caller's buffer must hold B_MIME_TYPE_LENGTH bytes.
status_t BAppFileInfo::GetSignature(char* signature) const
{
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (signature == nullptr)
		return B_BAD_VALUE;
	copy_text(signature, B_MIME_TYPE_LENGTH,
	          reinterpret_cast<const uint8*>(fIdentity.signature.data()),
	          fIdentity.signature.size());
	return B_OK;
}

status_t BAppFileInfo::GetAppFlags(uint32* flags) const
{
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (flags == nullptr)
		return B_BAD_VALUE;
	*flags = fIdentity.flags;
	return B_OK;
}

status_t BAppFileInfo::GetSupportedTypesList(std::vector<std::string>* types) const
{
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (types == nullptr)
		return B_BAD_VALUE;
	*types = fIdentity.types;
	return B_OK;
}

// Compares whole names without regard to case: "image/PNG" matches an embedded "image/png", but
// "image" does not.
bool BAppFileInfo::IsSupportedType(const char* type) const
{
	if (fStatus != B_OK || type == nullptr)
		return false;
	for (const std::string& supported : fIdentity.types) {
		if (strcasecmp(supported.c_str(), type) == 0)
			return true;
	}
	return false;
}

status_t BAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const
{
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (info == nullptr)
		return B_BAD_VALUE;
	// Only the application's own version is embedded.
	if (kind != B_APP_VERSION_KIND || !fIdentity.hasVersion)
		return B_NAME_NOT_FOUND;
	*info = fIdentity.version;
	return B_OK;
}

status_t BAppFileInfo::GetIcon(std::vector<uint8>* png, icon_size size) const
{
	if (fStatus != B_OK)
		return B_NO_INIT;
	if (png == nullptr)
		return B_BAD_VALUE;
	const std::vector<uint8>* icon = nullptr;
	if (size == B_LARGE_ICON)
		icon = &fIdentity.largeIcon;
	else if (size == B_MINI_ICON)
		icon = &fIdentity.miniIcon;
	// A size other than the two known ones leaves the pointer null and gets the same answer as a
	// missing icon.
	if (icon == nullptr || icon->empty())
		return B_NAME_NOT_FOUND;
	*png = *icon;
	return B_OK;
}
