#pragma once

#include <string>
#include <vector>

/// The command line as UTF-8, with the standard streams set up to carry it.
///
/// On Windows the arguments come from the wide command line, so that a name
/// outside the ANSI code page arrives whole instead of as question marks;
/// the standard streams carry bytes as on Linux (LF line ends, no end of
/// input at Ctrl-Z); a console shows the UTF-8 output (its output code page
/// is set to UTF-8 and restored at exit), pipes and files get the bytes.
/// Elsewhere the arguments are taken as they are and nothing else changes.
std::vector<std::string> Utf8Arguments(int argc, char** argv);
