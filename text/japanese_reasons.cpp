/*
 * Turns English failure messages and numeric error codes into the Japanese sentences a window
 * shows. Reason cuts a message into lines and hands each to Line, which tries the pattern table
 * from Rules in order and lets the first full match build the sentence. Some of those builders
 * call Reason again on a captured part, so nested messages are peeled from the outside in. Numeric
 * codes take a shorter path through ErrorWords and Remedy, which BackUpNotMade joins with the
 * message path. The shared tables are not changed after they are built.
 */
#include "text/japanese_reasons.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <regex>
#include <vector>

#include "components/safe_file.h"

namespace JapaneseReasons {

namespace {

// Words carries no closing full stop, because the sentences built around it add their own.
struct TWords {
    int Code;
    const char* Words;
};

// The causes a file step meets, as the user is to read them.
const TWords CauseWords[] = {
    {EACCES, "書き込み（または読み取り）が許されていません"},
    {EPERM, "その操作は許されていません"},
    {EROFS, "読み取り専用のドライブです"},
    {ENOENT, "ファイルまたはフォルダーがありません"},
    {ENOTDIR, "途中の名前がフォルダーではありません"},
    {EISDIR, "同じ名前のフォルダーがあります"},
    {EEXIST, "同じ名前のものがすでにあります"},
    {ENOSPC, "ディスクに空きがありません"},
#ifdef EDQUOT
    {EDQUOT, "使えるディスク容量を超えました"},
#endif
    {EIO, "ディスクの読み書きに失敗しました"},
    {EBUSY, "ほかのプログラムが使用中です"},
    {ETXTBSY, "ほかのプログラムが使用中です"},
    {EWOULDBLOCK, "ほかのプログラムが使用中です"},
    {ELOOP, "シンボリックリンクがあります"},
    {ENAMETOOLONG, "名前が長すぎます"},
    {EFBIG, "ファイルが大きすぎます"},
    {ENOMEM, "メモリーが足りません"},
    {EMFILE, "開いているファイルが多すぎます"},
    {EINVAL, "名前または値が正しくありません"},
    {SafeFile::ErrNotRegular, "通常のファイルではありません（デバイスなど）"},
    {SafeFile::ErrSameFile, "バックアップ先が元のファイルそのものです"},
};

// A system's text for a cause (strerror's, as the components append it)
// back to its words; the text itself when it is none of them.
std::string CauseText(const std::string& Text) {
    // The comparison is with what strerror returns now, so it holds only while the message was
    // made with the same C library texts and locale. Entries whose code is not positive are passed
    // over here and are found only by number, in ErrorWords.
    for (const TWords& Words : CauseWords)
        if (Words.Code > 0 && Text == std::strerror(Words.Code))
            return Words.Words;
    return Text;
}

// What to do about a cause, for a file or folder Path.
std::string Remedy(int Code, const std::string& Path) {
    // The labels must differ in value on every platform built for, or the switch does not compile;
    // CauseWords has no such limit, as its first matching entry wins.
    switch (Code) {
    case EACCES:
    case EPERM:
    case EROFS:
        return Path + " の読み取り専用を外すか、書き込めるようにしてください。";
    case EISDIR:
    case EEXIST:
        return Path + " にあるものを別の場所へ移してください。";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "ディスクに空きを作ってください。";
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
        return Path + " を使っているプログラムを終えてください。";
    default:
        // Empty means there is no advice, and BackUpNotMade then leaves out its closing line
        // altogether.
        return {};
    }
}

// "process 1234, mired-cli, shared; 2 more", as a lock names its holders.
std::string HolderWords(std::string Text) {
    // The search goes on behind the inserted text, so a replacement that contains From cannot
    // loop. From must not be empty.
    const auto Replace = [&Text](const std::string& From, const std::string& To) {
        for (std::size_t At = Text.find(From); At != std::string::npos;
             At = Text.find(From, At + To.size()))
            Text.replace(At, From.size(), To);
    };
    // Order matters: ", shared" has to go before the bare ", ", which would otherwise eat its
    // comma and leave "shared" in English. "process 1234, mired-cli, shared; 2 more" becomes "プロセス
    // 1234、mired-cli、共有／2 ほか".
    Replace("process ", "プロセス ");
    Replace(", shared", "、共有");
    Replace(" more", " ほか");
    Replace("; ", "／");
    Replace(", ", "、");
    return Text;
}

// Say receives a match that points into the matched string, so it must run while that string is
// alive.
struct TRule {
    std::regex Pattern;
    std::function<std::string(const std::smatch&)> Say;
};

// Gives the ending that follows "path を". The one rule that calls this captures just the six verbs
// below, so the last return serves a verb added to that pattern but not here.
std::string Verb(const std::string& English) {
    if (English == "create")
        return "作れません";
    if (English == "open")
        return "開けません";
    if (English == "read")
        return "読み込めません";
    if (English == "write")
        return "書き込めません";
    if (English == "rename")
        return "名前を変えられません";
    if (English == "remove")
        return "消せません";
    return English + " できません";
}

// The table is built on the first call and kept. Builders that call Reason come back into this
// function, which works because they run after the initialiser has finished; calling one while the
// table is being filled would re-enter it. Order is part of the meaning: a narrow pattern must
// stand before a wider one that also fits.
const std::vector<TRule>& Rules() {
    static const std::vector<TRule> Table = [] {
        std::vector<TRule> Rules;
        const auto Add = [&Rules](const char* Pattern,
                                  std::function<std::string(const std::smatch&)> Say) {
            // A malformed pattern throws std::regex_error here, at the first translation and not
            // at compile time.
            Rules.push_back({std::regex(Pattern), std::move(Say)});
        };
        // The history's own frames around a reason.
        Add("^history: (.*)$", [](const std::smatch& M) { return Reason(M[1]); });
        // The frames come first because wider rules would swallow them: in "cannot read F:
        // Permission denied; no copy kept" the general "cannot" rule would take the whole tail as
        // the cause, and CauseText would not know it.
        Add("^(.*); no copy kept$", [](const std::smatch& M) { return Reason(M[1]); });
        Add("^(.*); the setting there is not read$", [](const std::smatch& M) {
            return Reason(M[1]) + "\n履歴の設定は読まず、決まりの数を残します。";
        });
        Add("^(.*); the default of ([0-9]+) versions is kept$", [](const std::smatch& M) {
            return Reason(M[1]) + "\n履歴の設定は読まず、" + M[2].str() + " 版を残します。";
        });
        // The full stop is added here, which is why the two "neither" rules below end without one.
        Add("^no folder for it: (.*)$", [](const std::smatch& M) {
            return "履歴を置くフォルダーがありません：" + Reason(M[1]) + "。";
        });
        Add("^neither (\\S+) nor (\\S+) is set$", [](const std::smatch& M) {
            return "環境変数 " + M[1].str() + " も " + M[2].str() + " も設定されていません";
        });
        Add("^neither LOCALAPPDATA nor the local application data folder is known$",
            [](const std::smatch&) {
                return std::string("ローカルのアプリケーションデータのフォルダーがわかりません");
            });
        // The ending "no copy of it kept" differs from the frame "no copy kept", so this message
        // reaches its own rule whole.
        Add("^(.+) is larger than ([0-9]+) MiB; no copy of it kept$", [](const std::smatch& M) {
            return M[1].str() + " は " + M[2].str() +
                   " MiB より大きいため、履歴に写しを残しません。";
        });
        Add("^(\\S+)='(.*)' is not a number of versions \\(0 to ([0-9]+)\\); it is ignored$",
            [](const std::smatch& M) {
                return "環境変数 " + M[1].str() + " の値 '" + M[2].str() + "' は版の数（0～" +
                       M[3].str() + "）ではないため、使いません。";
            });
        Add("^cannot keep a copy in (.+) \\(the disk is full or failed\\)$",
            [](const std::smatch& M) {
                return M[1].str() +
                       " に写しを書き込めません（ディスクがいっぱいか、故障しています）。\n"
                       "ディスクに空きを作ってください。";
            });
        Add("^cannot keep a copy in (.+) \\(the folder may not be written\\)$",
            [](const std::smatch& M) {
                return M[1].str() + " に写しを書き込めません。\n" + M[1].str() +
                       " を書き込めるようにしてください。";
            });
        Add("^cannot read (.+) to keep a copy of it$", [](const std::smatch& M) {
            return M[1].str() + " を読み込めないため、写しを残せません。";
        });
        Add("^no backup made: the file name begins or ends with a blank$", [](const std::smatch&) {
            return std::string("ファイル名の前後に空白があるため、バックアップは作りません。");
        });
        // A version that does not hold what its name says.
        Add("^(.+) is damaged: its content does not match the hash in its name$",
            [](const std::smatch& M) {
                return M[1].str() + " は壊れています（中身が名前のハッシュと合いません）。ほかの版"
                                    "を選んでください。";
            });
        Add("^(.+) is damaged: it holds ([0-9]+) bytes, its name says ([0-9]+)$",
            [](const std::smatch& M) {
                return M[1].str() + " は壊れています（" + M[2].str() +
                       " バイトしかなく、名前では " + M[3].str() +
                       " バイトです）。ほかの版を選んでください。";
            });
        // A link in a version's place, which the history never follows.
        Add("^(.+) is a symbolic link, which is not followed$", [](const std::smatch& M) {
            return M[1].str() + " はシンボリックリンクで、履歴の版ではありません（リンクの先は読み"
                                "ません）。ほかの版を選んでください。";
        });
        Add("^(.+) is no version's name$",
            [](const std::smatch& M) { return M[1].str() + " は履歴の版の名前ではありません。"; });
        // Locks.
        Add("^(.+) is locked by another program(?: \\((.*)\\))?; gave up after (.+) s$",
            [](const std::smatch& M) {
                std::string Text = M[1].str() + " はほかのプログラム";
                // The holder part is optional in the pattern; when the message names none, the
                // group is unmatched and no empty brackets are shown.
                if (M[2].matched)
                    Text += "（" + HolderWords(M[2]) + "）";
                return Text + "が使用中です（" + M[3].str() +
                       " 秒待ちました）。\nそのプログラムを終えてから、もう一度行ってください。";
            });
        Add("^(.+) cannot be locked$",
            [](const std::smatch& M) { return M[1].str() + " をロックできません。"; });
        // The private folders of the history.
        Add("^(.+) may be written by other users \\(mode ([0-7]+)\\)$", [](const std::smatch& M) {
            return M[1].str() + " はほかのユーザーも書き込めます（モード " + M[2].str() +
                   "）。\n自分だけが書き込めるようにしてください（chmod go-w " + M[1].str() +
                   "）。";
        });
        // The same for a portable copy's data folder on Windows, where the
        // permissions name an account instead of a mode.
        Add("^(.+) may be (read|written) by other users \\((?!mode )(.+)\\)$",
            [](const std::smatch& M) {
                return M[1].str() + " はほかのユーザー（" + M[3].str() + "）も" +
                       (M[2] == "read" ? "読めます" : "書き込めます") +
                       "。\nフォルダーのプロパティの［セキュリティ］で、自分だけが使えるように"
                       "してください。";
            });
        Add("^(.+) may be read and written by anyone: its file system \\((.*)\\) keeps no "
            "permissions$",
            [](const std::smatch& M) {
                return M[1].str() + " のファイルシステム（" + M[2].str() +
                       "）は権限を持たないため、だれでも読み書きできます。\nMired のフォルダーを "
                       "NTFS のドライブへ移すと、履歴が残ります。";
            });
        // An owner written as "uid 1000" fails the lookahead and falls through to the next rule.
        Add("^(.+) is owned by another user \\((?!uid )(.+)\\)$", [](const std::smatch& M) {
            return M[1].str() + " はほかのユーザー（" + M[2].str() +
                   "）のものです。\n別の場所へ移すと、Mired が自分のものを作り直します。";
        });
        Add("^(.+) is owned by another user \\(uid ([0-9]+)\\)$", [](const std::smatch& M) {
            return M[1].str() + " はほかのユーザー（uid " + M[2].str() +
                   "）のものです。\n別の場所へ移すと、Mired が自分のものを作り直します。";
        });
        // The end anchor keeps this apart from the version rule above, whose text goes on with ",
        // which is not followed".
        Add("^(.+) is a symbolic link$", [](const std::smatch& M) {
            return M[1].str() + " はシンボリックリンクです。\nリンクを消すと、Mired "
                                "がフォルダーを作り直します。";
        });
        // This rule and the "create a file in" rule must precede the general "cannot" rule, which
        // would match both: it would show "a file is in its place" untranslated as a cause, or
        // take "a file in D" for a path.
        Add("^cannot create (.+): a file is in its place$", [](const std::smatch& M) {
            return M[1].str() + " を作れません（同じ名前のファイルがあります）。\nそのファイルを別"
                                "の場所へ移してください。";
        });
        Add("^cannot make (.+) private: (.+)$", [](const std::smatch& M) {
            return M[1].str() + " を自分だけのものにできません：" + CauseText(M[2]) + "。";
        });
        Add("^cannot create a file in (.+): (.+)$", [](const std::smatch& M) {
            return M[1].str() + " にファイルを作れません：" + CauseText(M[2]) + "。";
        });
        // The cause may hold no colon, so the split falls at the last ": " and a path may contain
        // colons. "cannot open C:\a: Permission denied" gives the path "C:\a" and the cause
        // "Permission denied".
        Add("^cannot (create|open|read|write|rename|remove) (.+): ([^:]+)$",
            [](const std::smatch& M) {
                return M[2].str() + " を" + Verb(M[1]) + "：" + CauseText(M[3]) + "。";
            });
        Add("^(.+) does not exist$",
            [](const std::smatch& M) { return M[1].str() + " がありません。"; });
        Add("^(.+) is no regular file$",
            [](const std::smatch& M) { return M[1].str() + " は通常のファイルではありません。"; });
        Add("^(.+) is longer than ([0-9]+) bytes$", [](const std::smatch& M) {
            return M[1].str() + " は " + M[2].str() + " バイトより長いため、読みません。";
        });
        return Rules;
    }();
    return Table;
}

// Whether Text holds English words (" is ", "cannot "): the components' own
// Japanese messages, which name paths, stay as they are.
bool HasEnglish(const std::string& Text) {
    // A word is two or more lower-case letters after a space or the start, so path parts behind a
    // slash or dot do not count: "/home/u/a.txt を開けません" has none.
    static const std::regex Word("(^| )[a-z]{2,}([ :;,]|$)");
    return std::regex_search(Text, Word);
}

std::string Line(const std::string& English) {
    // The pattern has to cover the whole line; a message with extra text at either end falls
    // through to the checks below.
    for (const TRule& Rule : Rules()) {
        std::smatch Match;
        if (std::regex_match(English, Match, Rule.Pattern))
            return Rule.Say(Match);
    }
    if (!HasEnglish(English))
        return English;
    return "詳しい理由: " + English;
}

} // namespace

std::string ErrorWords(int Code) {
    // BackUpNotMade relies on 0 being the one code that yields an empty string.
    if (Code == 0)
        return {};
    for (const TWords& Words : CauseWords)
        if (Words.Code == Code)
            return Words.Words;
    return "エラー番号 " + std::to_string(Code);
}

std::string Reason(const std::string& English) {
    // One reason per line; each is said on its own.
    std::string Out;
    std::size_t Begin = 0;
    // With a trailing newline Begin ends up equal to the size; substr accepts that and gives an
    // empty piece, which is dropped like any blank line.
    while (Begin <= English.size()) {
        const std::size_t End = English.find('\n', Begin);
        const std::string One =
            English.substr(Begin, End == std::string::npos ? std::string::npos : End - Begin);
        if (!One.empty())
            Out += (Out.empty() ? "" : "\n") + Line(One);
        if (End == std::string::npos)
            break;
        Begin = End + 1;
    }
    return Out;
}

// Error is used only when ErrCode is 0; any other code yields words, if only its number, and these
// replace the message.
std::string BackUpNotMade(const std::string& BackUpName, const std::string& Error, int ErrCode) {
    std::string Text = "ただし、バックアップ " + BackUpName + " は作れませんでした";
    const std::string Words = ErrorWords(ErrCode);
    Text += Words.empty() ? "。" : "：" + Words + "。";
    // The backup component's message says no more than that it failed.
    if (Words.empty() && !Error.empty())
        Text += "\n" + Reason(Error);
    Text += "\n" + BackUpName + " は今回書き換える前のファイルではありません。";
    const std::string What = Remedy(ErrCode, BackUpName);
    if (!What.empty())
        Text += "\n" + What + "そのあと、もう一度書き込むとバックアップが作られます。";
    return Text;
}

// OnLoad is tested first, so Written has no effect at a load.
std::string HistoryWarning(const std::string& Warning, bool OnLoad, bool Written) {
    const char* Heading =
        OnLoad    ? "読み込んだファイルの写しを履歴に残せませんでした。"
        : Written ? "書き換える前のファイルを履歴に残せませんでした（書き込みは行いました）。"
                  : "書き換える前のファイルを履歴に残せませんでした。";
    return std::string(Heading) + "\n" + Reason(Warning);
}

} // namespace JapaneseReasons
