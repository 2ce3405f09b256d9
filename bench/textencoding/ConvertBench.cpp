// Converting one line of grep output to UTF-8, as the search worker does for every line.
// Compare the rows of one run: the converters (handles kept per thread) against opening an
// iconv handle per line, and an ASCII line through the converters against iconv alone.

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <string>
#include <vector>

#include "platform/textencoding/UTF8.h"

namespace {

// A typical matching line: a path-like prefix, ASCII and Shift-JIS text.
std::string sjis_line()
{
	std::string line = "src/readme.txt:12:";
	for (int i = 0; i < 6; i++)
		line += "\x93\xfa\x96\x7b\x8c\xea text ";
	return line;
}

void BM_ConvertersLine(benchmark::State& state)
{
	const std::string line = sjis_line();
	std::vector<char> output(2 * line.size());
	for (auto _ : state) {
		int32 sourceLength = int32(line.size());
		int32 destinationLength = int32(output.size());
		int32 shift = 0;
		(void)convert_to_utf8(B_SJIS_CONVERSION, line.data(), &sourceLength, output.data(),
		                      &destinationLength, &shift, 0x1A);
		benchmark::DoNotOptimize(destinationLength);
	}
}
BENCHMARK(BM_ConvertersLine);

void BM_ConvertersAsciiLine(benchmark::State& state)
{
	const std::string line = "src/main.c:120:    return convert(source, length, &written);";
	std::vector<char> output(2 * line.size());
	for (auto _ : state) {
		int32 sourceLength = int32(line.size());
		int32 destinationLength = int32(output.size());
		int32 shift = 0;
		(void)convert_to_utf8(B_SJIS_CONVERSION, line.data(), &sourceLength, output.data(),
		                      &destinationLength, &shift, 0x1A);
		benchmark::DoNotOptimize(destinationLength);
	}
}
BENCHMARK(BM_ConvertersAsciiLine);

// The same line through iconv alone, with a handle kept open: what the converters would cost
// without copying the leading ASCII run themselves.
void BM_IconvAsciiLineBaseline(benchmark::State& state)
{
	const std::string line = "src/main.c:120:    return convert(source, length, &written);";
	std::vector<char> output(2 * line.size());
	iconv_t handle = iconv_open("UTF-8", "CP932");
	for (auto _ : state) {
		iconv(handle, nullptr, nullptr, nullptr, nullptr);
		char* in = const_cast<char*>(line.data());
		size_t inLeft = line.size();
		char* out = output.data();
		size_t outLeft = output.size();
		iconv(handle, &in, &inLeft, &out, &outLeft);
		benchmark::DoNotOptimize(outLeft);
	}
	iconv_close(handle);
}
BENCHMARK(BM_IconvAsciiLineBaseline);

void BM_OpenPerLineBaseline(benchmark::State& state)
{
	const std::string line = sjis_line();
	std::vector<char> output(2 * line.size());
	for (auto _ : state) {
		iconv_t handle = iconv_open("UTF-8", "CP932");
		char* in = const_cast<char*>(line.data());
		size_t inLeft = line.size();
		char* out = output.data();
		size_t outLeft = output.size();
		iconv(handle, &in, &inLeft, &out, &outLeft);
		iconv_close(handle);
		benchmark::DoNotOptimize(outLeft);
	}
}
BENCHMARK(BM_OpenPerLineBaseline);

void BM_ConvertersSearchTextToJis(benchmark::State& state)
{
	const std::string text = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e and more";
	std::vector<char> output(text.size() + 1);
	for (auto _ : state) {
		int32 sourceLength = int32(text.size());
		int32 destinationLength = int32(output.size());
		int32 shift = 0;
		(void)convert_from_utf8(B_JIS_CONVERSION, text.data(), &sourceLength, output.data(),
		                        &destinationLength, &shift, 0x1A);
		benchmark::DoNotOptimize(destinationLength);
	}
}
BENCHMARK(BM_ConvertersSearchTextToJis);

} // namespace
