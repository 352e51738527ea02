#pragma once

#include <string>

/// Internal to TPrivateFolder: what both systems' halves say alike.
namespace PrivateFolderText {

/// The names of a folder's temporaries begin so; the folder's owner may
/// remove leftovers of a killed program.
inline constexpr char TemporaryPrefix[] = ".~mired-";

/// Mode as four octal digits: "0777".
std::string Mode(unsigned Mode);

/// Why a folder or file Mired made 0700 or 0600 is no private one: the file
/// system shows Mode, which others may read.
std::string NotKept(unsigned Mode);

} // namespace PrivateFolderText
