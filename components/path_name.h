#pragma once

#include <cstddef>
#include <string>

/// A path as the name rule of backups and help files reads it, byte by byte,
/// stepping over the second byte of a double-byte character of CodePage (so a
/// trailing 0x5C of Shift-JIS is never taken for a backslash). A byte is the
/// second byte of a character only when it follows a lead byte and is a trail
/// byte of code page 932 (0x40-0x7E or 0x80-0xFC): '/', '.', ':' and the like
/// after a lead byte keep their meaning, and the lead byte stands alone.
struct TPathName {
    std::size_t NameStart; ///< first byte of the final name, after the last '/'
                           ///< or '\\' or a drive's "X:"; Path.size() for "."
                           ///< and "..", which name directories
    std::size_t Dot;       ///< the extension's dot in the final name, or Path.size()
    bool Wildcard;         ///< the final name holds '*' or '?'
};
TPathName SplitPathName(const std::string& Path, int CodePage);

/// Path with the extension of its final name replaced by Extension (".HLP"):
/// drive, directory and base name, then Extension. Read in the code page of
/// file names.
std::string ChangeFileExt(const std::string& Path, const std::string& Extension);

/// The code page of file names, which decides which bytes lead a double-byte
/// character for the name rule: 932 (Shift-JIS) or anything else (no
/// double-byte characters; UTF-8 bytes are never taken for ASCII). Taken from
/// the system at first use (SystemCodePage), without touching the process's
/// locale; tests set it explicitly. Setting 0 makes the next use look at the
/// system again.
int GetPathCodePage();
void SetPathCodePage(int CodePage);

/// The code page of file names on this system: on Windows 65001, as names
/// reach the file layer in UTF-8 there whatever the ANSI code page; elsewhere
/// 932 when the codeset of the locale the
/// environment names (LC_ALL, LC_CTYPE, LANG) is Shift-JIS (SHIFT_JIS, SJIS,
/// CP932, WINDOWS-31J, MS932), else 65001. The process's locale is not touched.
int SystemCodePage();

/// The one name of a file however it is reached: Path made absolute (from the
/// working folder), every symbolic link resolved as far as the path exists,
/// "." and ".." taken out (std::filesystem::weakly_canonical). False, with
/// ErrMsg, when the system cannot tell; Resolved then holds Path made
/// absolute and normal where the working folder could be had, else Path.
/// UTF-8 on Windows (a name that is no UTF-8 is not resolved), where the
/// file's final path as the system resolves it is taken (links, junctions,
/// 8.3 short names and the case of every name as the disk holds it), as far
/// as the path exists, and "\\?\" is taken off: "c:\games\h\SAVEDAT.TVK",
/// "\\?\C:\Games\H\savedat.tvk" and "C:\Games\H\savedat.tvk" give one
/// name.
bool ResolvePath(const std::string& Path, std::string& Resolved, std::string& ErrMsg);

/// The text by which the file system tells names apart, for a path as
/// ResolvePath gives it: on Windows, whose file systems take names without
/// regard to case, the path in upper case as the system compares names
/// (ordinal, the invariant locale's case mapping); elsewhere Resolved itself.
/// Two spellings of one file that ResolvePath leaves apart (a name not yet
/// there, in another case) give one text.
std::string NameIdentity(const std::string& Resolved);

/// A path read as the system reads it (the separator '/', on Windows '\\'
/// too), touching no file: std::filesystem::path's lexically_normal,
/// parent_path, filename and stem, on UTF-8 text. A path that cannot be read
/// (no UTF-8 on Windows) gives the empty text.
namespace NativePath {
std::string Normal(const std::string& Path);
std::string Parent(const std::string& Path);
std::string FileName(const std::string& Path);
std::string Stem(const std::string& Path);
} // namespace NativePath
