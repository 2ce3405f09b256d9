#include "platform/tracker/FileUri.h"

namespace {

// RFC 3986 unreserved characters, and the path separator, stay as they are.
bool is_kept(unsigned char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
	       c == '.' || c == '_' || c == '~' || c == '/';
}

} // namespace

std::string file_uri(const std::string& path)
{
	static const char kHex[] = "0123456789ABCDEF";
	std::string uri = "file://";
	uri.reserve(uri.size() + path.size() * 3);
	for (unsigned char c : path) {
		if (is_kept(c)) {
			uri += char(c);
			continue;
		}
		uri += '%';
		uri += kHex[c >> 4];
		uri += kHex[c & 0x0f];
	}
	return uri;
}
