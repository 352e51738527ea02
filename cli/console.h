#pragma once

#include <string>
#include <vector>

/// The command line as UTF-8, with the standard streams set up to carry it.
///
/// On Windows the arguments come from the wide command line, so that a name
/// outside the ANSI code page arrives whole instead of as question marks;
/// standard input is read as bytes (no CR LF folding, no end at Ctrl-Z); a
/// console shows UTF-8 output (its code page is set to UTF-8 and restored at
/// exit), while pipes and files get the UTF-8 bytes with CR LF line ends.
/// Elsewhere the arguments are taken as they are and nothing else changes.
std::vector<std::string> Utf8Arguments(int argc, char** argv);
