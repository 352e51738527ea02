#pragma once

#include <string>

/// The Japanese the windows say a failure in: the core and the components
/// give their reasons in English (as mired-cli prints them) with a cause code
/// where they have one; this is the one place that turns them into what a
/// window shows, each with what the user can do about it. Paths stay as
/// given.
namespace JapaneseReasons {

/// The cause of a failure (an errno value or a SafeFile code, as
/// TWriteResult::BackUpErrCode and TQevFileDump::ErrCode give it) in words:
/// "書き込みが許されていません" for EACCES. Empty for 0; "エラー番号 N" for a
/// cause without words of its own.
std::string ErrorWords(int Code);

/// A reason of the history, a lock or a private folder (the English of
/// THistory's warnings, TRestore::Message, TPrivateFolder::ErrMsg), said in
/// Japanese, one sentence per line, with what to do where there is
/// something to do: "/home/u/.local/share/QEV はほかのユーザーも書き込めます
/// （モード 0777）。…". A reason it has no words for is kept as it is, after
/// "詳しい理由: ".
std::string Reason(const std::string& English);

/// What a window adds to "データを書き換えました。" when the write went on
/// without its backup: that BackUpName was not made, why (Error, the backup
/// component's message or the write's own reason, and ErrCode), and what to
/// do.
std::string BackUpNotMade(const std::string& BackUpName, const std::string& Error, int ErrCode);

/// The history's warning as a window shows it: at a load (OnLoad) the copy
/// of the file as loaded was not kept; before a write the copy of the file
/// as it was, and whether the write then went through (Written). Warning is
/// THistory's (one reason per line).
std::string HistoryWarning(const std::string& Warning, bool OnLoad, bool Written);

} // namespace JapaneseReasons
