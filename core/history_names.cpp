/*
 * Turns a save's path into a folder name, and a version's time, counter, size and hash into a file
 * name and back. KeyPath's result is the Key both folder name functions take; each joins two
 * cleaned stems with a 64-bit hash. VersionName and ParseVersionName mirror each other through
 * TimeText and ParseTime, which agree on fixed character positions, so a change to one needs the
 * same change in the other. Names use UTC by the calendar arithmetic here; local time serves only
 * display and the same-day question. The one shared state is the mutex around localtime.
 */
#include "core/history_names.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "components/path_name.h"

namespace HistoryNames {

namespace {

// FNV-1a, 64 bits.
std::uint64_t Fnv1a(const std::uint8_t* Data, std::size_t Size) {
    std::uint64_t Hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < Size; ++i) {
        Hash ^= Data[i];
        // Wraps modulo 2^64. The multiplier is odd, so no two states merge here, and one changed
        // byte always ends in another hash.
        Hash *= 0x100000001b3ull;
    }
    return Hash;
}

std::string Hex16(std::uint64_t Value) {
    static const char Digits[] = "0123456789abcdef";
    std::string Text(16, '0');
    // Filled from the last digit, so small values keep their leading zeros: 0x1f gives fourteen
    // '0' and then "1f". IsHash relies on the fixed width.
    for (int i = 15; i >= 0; --i, Value >>= 4)
        Text[static_cast<std::size_t>(i)] = Digits[Value & 0xFu];
    return Text;
}

// Only what every file system takes in a name: the stem is for people
// looking into the folder, the hash tells saves apart. Letters of any script
// stay (a Japanese folder's name is read as it is), up to 40 of them; ASCII
// other than letters, digits, '-', '_' and '.', and bytes that are no UTF-8,
// become '_'.
std::string SafeStem(const std::string& Text) {
    std::string Stem;
    std::size_t Characters = 0;
    // Characters counts letters, not bytes; i is advanced in the body, by one or by a whole
    // sequence.
    for (std::size_t i = 0; i < Text.size() && Characters < 40; ++Characters) {
        const auto Byte = static_cast<unsigned char>(Text[i]);
        if (Byte < 0x80) {
            const char C = Text[i++];
            const bool Plain = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') ||
                               (C >= '0' && C <= '9') || C == '-' || C == '_' || C == '.';
            Stem += Plain ? C : '_';
            continue;
        }
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms and those above 0xF4 lie past
        // U+10FFFF; they get 0, as does a stray continuation byte.
        const std::size_t Length = Byte >= 0xF0 && Byte <= 0xF4   ? 4
                                   : Byte >= 0xE0 && Byte <= 0xEF ? 3
                                   : Byte >= 0xC2 && Byte <= 0xDF ? 2
                                                                  : 0;
        // The length is checked first, so a sequence cut off by the end of Text is never read past
        // it.
        bool Whole = Length > 0 && i + Length <= Text.size();
        for (std::size_t k = 1; Whole && k < Length; ++k)
            Whole = (static_cast<unsigned char>(Text[i + k]) & 0xC0) == 0x80;
        // A character that no file system takes in a name anyway: U+FFFD
        // and the like stay, surrogates and overlong forms were never UTF-8.
        if (Whole && Length == 3) {
            const auto Second = static_cast<unsigned char>(Text[i + 1]);
            Whole = !(Byte == 0xE0 && Second < 0xA0) && !(Byte == 0xED && Second >= 0xA0);
        }
        if (Whole && Length == 4) {
            const auto Second = static_cast<unsigned char>(Text[i + 1]);
            Whole = !(Byte == 0xF0 && Second < 0x90) && !(Byte == 0xF4 && Second >= 0x90);
        }
        if (Whole) {
            Stem.append(Text, i, Length);
            i += Length;
        } else {
            Stem += '_';
            // Only one byte is passed over, so a good character right after a broken one survives:
            // E3 41 becomes "_A".
            ++i;
        }
    }
    return Stem;
}

// The stem as Mired named it before: ASCII only, 40 bytes. Folders of that
// name still hold their saves' histories.
std::string AsciiStem(const std::string& Text) {
    std::string Stem;
    // Cut by bytes before the replacement, so a three-byte letter gives "___". The result has to
    // stay the same to the byte, or existing folders are no longer found.
    for (const char C : Text.substr(0, 40)) {
        const bool Plain = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') ||
                           (C >= '0' && C <= '9') || C == '-' || C == '_' || C == '.';
        Stem += Plain ? C : '_';
    }
    return Stem;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar and
// back (H. Hinnant's algorithms): UTC needs no time zone, so the system is
// not asked.
std::int64_t DaysFromCivil(std::int64_t Year, unsigned Month, unsigned Day) {
    // The year is counted from March, which puts the leap day last; January and February belong to
    // the year before.
    Year -= Month <= 2;
    const std::int64_t Era = (Year >= 0 ? Year : Year - 399) / 400;
    const unsigned YearOfEra = static_cast<unsigned>(Year - Era * 400);
    const unsigned DayOfYear = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
    const unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    // For 2024-05-01: Era 5, YearOfEra 24, DayOfYear 61 (March and April), DayOfEra 8827, so
    // 730485 + 8827 - 719468 = 19844.
    return Era * 146097 + static_cast<std::int64_t>(DayOfEra) - 719468;
}

void CivilFromDays(std::int64_t Days, std::int64_t& Year, unsigned& Month, unsigned& Day) {
    Days += 719468;
    const std::int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
    const unsigned DayOfEra = static_cast<unsigned>(Days - Era * 146097);
    // The corrections take out the leap days, so that the last day of a leap year does not slip
    // into the next. Day 8827 of an era gives 8821 / 365 = 24.
    const unsigned YearOfEra =
        (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
    const unsigned DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
    const unsigned MonthIndex = (5 * DayOfYear + 2) / 153;
    Day = DayOfYear - (153 * MonthIndex + 2) / 5 + 1;
    Month = MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9;
    Year = static_cast<std::int64_t>(YearOfEra) + Era * 400 + (Month <= 2);
}

// "20240501T101500.123456Z"
constexpr std::size_t TimeLength = 23;
constexpr std::size_t HashLength = 16;

std::string TimeText(TTime Time) {
    const std::int64_t Micros =
        std::chrono::duration_cast<std::chrono::microseconds>(Time.time_since_epoch()).count();
    std::int64_t Seconds = Micros / 1000000;
    std::int64_t Fraction = Micros % 1000000;
    // Division rounds toward zero, so times before 1970 borrow from the next larger unit, here and
    // for the days below: -1 microsecond becomes 19691231T235959.999999Z.
    if (Fraction < 0) {
        Fraction += 1000000;
        --Seconds;
    }
    std::int64_t Days = Seconds / 86400;
    std::int64_t InDay = Seconds % 86400;
    if (InDay < 0) {
        InDay += 86400;
        --Days;
    }
    std::int64_t Year = 0;
    unsigned Month = 0, Day = 0;
    CivilFromDays(Days, Year, Month, Day);
    char Text[48];
    // The zero padding keeps years 0 to 9999 at exactly TimeLength characters, with 'T', '.' and
    // 'Z' where ParseTime looks for them.
    std::snprintf(Text, sizeof Text, "%04lld%02u%02uT%02lld%02lld%02lld.%06lldZ",
                  static_cast<long long>(Year), Month, Day, static_cast<long long>(InDay / 3600),
                  static_cast<long long>(InDay / 60 % 60), static_cast<long long>(InDay % 60),
                  static_cast<long long>(Fraction));
    return Text;
}

bool ParseDigits(const std::string& Text, std::size_t At, std::size_t Count, std::uint64_t& Value) {
    Value = 0;
    // Nineteen digits always fit 64 bits, twenty may not. An empty field is refused; on failure
    // Value may hold a partial number.
    if (Count == 0 || Count > 19 || At + Count > Text.size())
        return false;
    for (std::size_t i = At; i < At + Count; ++i) {
        if (Text[i] < '0' || Text[i] > '9')
            return false;
        Value = Value * 10 + static_cast<unsigned>(Text[i] - '0');
    }
    return true;
}

bool ParseTime(const std::string& Name, TTime& Time) {
    if (Name.size() < TimeLength || Name[8] != 'T' || Name[15] != '.' ||
        Name[TimeLength - 1] != 'Z')
        return false;
    std::uint64_t Year, Month, Day, Hour, Minute, Second, Micros;
    if (!ParseDigits(Name, 0, 4, Year) || !ParseDigits(Name, 4, 2, Month) ||
        !ParseDigits(Name, 6, 2, Day) || !ParseDigits(Name, 9, 2, Hour) ||
        !ParseDigits(Name, 11, 2, Minute) || !ParseDigits(Name, 13, 2, Second) ||
        !ParseDigits(Name, 16, 6, Micros))
        return false;
    // Second 60 admits a leap second, which the sum below carries into the next minute.
    if (Month < 1 || Month > 12 || Day < 1 || Day > 31 || Hour > 23 || Minute > 59 || Second > 60)
        return false;
    const std::int64_t Days = DaysFromCivil(
        static_cast<std::int64_t>(Year), static_cast<unsigned>(Month), static_cast<unsigned>(Day));
    const std::int64_t Seconds =
        Days * 86400 + static_cast<std::int64_t>(Hour * 3600 + Minute * 60 + Second);
    Time = TTime(std::chrono::duration_cast<TTime::duration>(std::chrono::seconds(Seconds) +
                                                             std::chrono::microseconds(Micros)));
    return true;
}

bool IsHash(const std::string& Text, std::size_t At, std::size_t Count) {
    // Only lower case passes, as Hex16 writes it. The bounds are checked before the iterators are
    // formed.
    return Count == HashLength && At + Count <= Text.size() &&
           std::all_of(Text.begin() + static_cast<std::ptrdiff_t>(At),
                       Text.begin() + static_cast<std::ptrdiff_t>(At + Count),
                       [](char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'); });
}

// localtime is not reentrant; the history's few calls take turns.
std::tm LocalParts(TTime Time) {
    static std::mutex Turn;
    const std::time_t Seconds = std::chrono::system_clock::to_time_t(Time);
    const std::lock_guard<std::mutex> Lock(Turn);
    const std::tm* Parts = std::localtime(&Seconds);
    // Copied while the lock is held, since the next localtime call may overwrite what Parts points
    // to. A failed conversion gives all zeros.
    return Parts ? *Parts : std::tm{};
}

} // namespace

std::string KeyPath(const std::string& FileName) {
    // Where it cannot be resolved (a folder on the way that may not be
    // searched), the best that could be had: the history still works, under
    // the name as given.
    std::string Resolved, Error;
    ResolvePath(FileName, Resolved, Error);
    return Resolved;
}

std::string SaveFolderName(const std::string& Key) {
    const std::string Identity = NameIdentity(Key);
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Identity.data());
    return SafeStem(NativePath::FileName(NativePath::Parent(Key))) + "_" +
           SafeStem(NativePath::Stem(Key)) + "-" + Hex16(Fnv1a(Bytes, Identity.size()));
}

std::string EarlierSaveFolderName(const std::string& Key) {
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Key.data());
    return AsciiStem(NativePath::FileName(NativePath::Parent(Key))) + "_" +
           AsciiStem(NativePath::Stem(Key)) + "-" + Hex16(Fnv1a(Bytes, Key.size()));
}

// With Size 0 Data is not read, and the result is the hash's start value, cbf29ce484222325.
std::string ContentHash(const std::uint8_t* Data, std::size_t Size) {
    return Hex16(Fnv1a(Data, Size));
}

// Size is written whatever HasSize says, and Hash goes in as given: ParseVersionName takes the
// name back only if it is 16 lower-case hex digits.
std::string VersionName(const TVersionName& Version) {
    return TimeText(Version.Time) + "-" + std::to_string(Version.Counter) + "-" +
           std::to_string(Version.Size) + "-" + Version.Hash + ".tvk";
}

bool ParseVersionName(const std::string& Name, TVersionName& Version) {
    // The least length, 44, is that of the older form. Version may be partly filled when the
    // answer is false.
    if (Name.size() < TimeLength + 1 + HashLength + 4 || Name[TimeLength] != '-' ||
        Name.compare(Name.size() - 4, 4, ".tvk") != 0 || !ParseTime(Name, Version.Time))
        return false;
    // Read in place, without copies: a write reads every name of the folder.
    const std::size_t Begin = TimeLength + 1;
    const std::size_t End = Name.size() - 4;
    Version.Counter = 0;
    Version.HasSize = false;
    Version.Size = 0;
    // The newer form cannot pass here: its counter, size and two dashes make this stretch longer
    // than 16.
    if (IsHash(Name, Begin, End - Begin)) {
        Version.Hash.assign(Name, Begin, HashLength);
        return true;
    }
    const std::size_t First = Name.find('-', Begin);
    // A missing dash gives npos, which is not below End, so First + 1 cannot wrap. In
    // 20260101T120000.000000Z-0-16384-<hash>.tvk Begin is 24, First 25, Second 31 and End 48.
    const std::size_t Second = First >= End ? std::string::npos : Name.find('-', First + 1);
    if (Second == std::string::npos || Second >= End)
        return false;
    std::uint64_t Counter = 0;
    // The limit on Counter lets the cast to unsigned below lose nothing.
    if (!ParseDigits(Name, Begin, First - Begin, Counter) || Counter > 1000000 ||
        !ParseDigits(Name, First + 1, Second - First - 1, Version.Size) ||
        !IsHash(Name, Second + 1, End - Second - 1))
        return false;
    Version.Counter = static_cast<unsigned>(Counter);
    Version.HasSize = true;
    Version.Hash.assign(Name, Second + 1, HashLength);
    return true;
}

bool Newer(const TVersionName& A, const TVersionName& B) {
    // Equal time and counter make neither one newer, the strict order that std::sort needs.
    return A.Time != B.Time ? A.Time > B.Time : A.Counter > B.Counter;
}

std::string LocalTimeText(TTime Time) {
    const std::tm Parts = LocalParts(Time);
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y-%m-%d %H:%M:%S", &Parts);
    return Text;
}

bool SameLocalDay(TTime A, TTime B) {
    const std::tm PartsA = LocalParts(A);
    const std::tm PartsB = LocalParts(B);
    // The day of the year alone would match the same date a year apart.
    return PartsA.tm_year == PartsB.tm_year && PartsA.tm_yday == PartsB.tm_yday;
}

} // namespace HistoryNames
