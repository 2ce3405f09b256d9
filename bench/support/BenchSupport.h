#pragma once

// The folders a benchmark makes its trees and its program's settings in, and the median of its
// rounds.

#include <string>
#include <vector>

// A new private folder from a mkdtemp template ("/var/tmp/name-XXXXXX"); "" (and the reason on
// standard error) when it cannot be made.
std::string make_bench_folder(std::string pattern);
// A new private folder as make_bench_folder makes, holding home/, config/ and a private run/
// that the program's settings and sockets use instead of the user's (HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR point there).
std::string make_private_session(std::string pattern);
// Makes `root`/tmp and lets the searches' temporary files go there (TMPDIR).
void use_temp_folder_in(const std::string& root);
// Removes the folder and everything in it, links not followed.
void remove_bench_folder(const std::string& root);

double median(std::vector<double> values);
