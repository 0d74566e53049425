/*
 * Parses one MCI command line into an MciCommand, or an error code. SplitWords cuts the line into
 * words, the first picks a row of kVerbs and the second is the target. The remaining words are
 * matched against that verb's keyword table, where each entry's function stores its value in the
 * command and reports a repeat. The verb's check runs last, when all keywords are in. The tables
 * are constant and the parser keeps no state between calls, so it knows nothing of open devices or
 * their time format.
 */
#include "music/mci_command.h"

#include <array>
#include <cctype>
#include <vector>

#include "music/mci_errors.h"

namespace music {
namespace {

// The quoted mark is kept because a quoted word is not taken for a verb, a keyword or an integer,
// though it can be a target or a text value.
struct Word {
  std::string text;
  bool quoted = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits the line into words; a quoted word is one word without its quotes.
uint32_t SplitWords(std::string_view line, std::vector<Word>& words) {
  size_t i = 0;
  while (i < line.size()) {
    if (IsBlank(line[i])) {
      ++i;
      continue;
    }
    Word word;
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return kMciNoClosingQuote;
      word.text = line.substr(i + 1, close - i - 1);
      word.quoted = true;
      i = close + 1;
      // A closing quote must end the word, so "a"b is refused here. The loop below refuses the
      // reverse, a quote that starts inside a word, as in a"b".
      if (i < line.size() && !IsBlank(line[i])) return kMciExtraCharacters;
    } else {
      const size_t start = i;
      while (i < line.size() && !IsBlank(line[i])) {
        if (line[i] == '"') return kMciExtraCharacters;
        ++i;
      }
      word.text = line.substr(start, i - start);
    }
    words.push_back(std::move(word));
  }
  return kMciOk;
}

// Accepts one optional sign and then digits to the end of the text. A sign alone is refused, and
// value is left untouched on failure. Negative numbers pass, so "-3" gives -3.
bool ReadInteger(const std::string& text, int& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long result = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    result = result * 10 + (text[i] - '0');
    // Tested after each digit, so result stays far below the range of long long however long the
    // text is.
    if (result > 1'000'000) return false;  // no medium has that many tracks
  }
  value = static_cast<int>(negative ? -result : result);
  return true;
}

// What a keyword does to the command: a flag has no value, the others take
// the next word.
enum class Takes { kNothing, kWord, kInteger };

// One row of a verb's table. The value pointer is null for Takes::kNothing, so a function that
// reads it must stand in a row that takes a word. The number is 0 unless the row takes an integer.
struct Keyword {
  std::array<std::string_view, 3> words;  // the keyword's own words, unused ones empty
  Takes takes;
  // Stores the keyword (and its value) in the command; false when it was
  // already given.
  bool (*apply)(MciCommand&, const Word* value, int number);
};

// The items share one field, so a status command can ask for one thing: "status cdaudio mode
// length" fails as a duplicate.
template <MciStatusItem kItem>
bool Item(MciCommand& c, const Word*, int) {
  if (c.item) return false;
  c.item = kItem;
  return true;
}

bool Flag(bool& flag) {
  if (flag) return false;
  flag = true;
  return true;
}

// An empty field means not given yet. Type and alias are stored in lower case, which fits the
// lowered target of later commands.
bool Text(std::string& field, const Word* value, bool lower) {
  if (!field.empty()) return false;
  field = lower ? Lower(value->text) : value->text;
  return true;
}

// Tests for presence and not for emptiness, so a quoted empty value counts as given and a second
// one is a duplicate.
bool OptionalText(std::optional<std::string>& field, const Word* value) {
  if (field) return false;
  field = value->text;
  return true;
}

constexpr Keyword kWait{{"wait"}, Takes::kNothing, [](MciCommand& c, const Word*, int) { return Flag(c.wait); }};
constexpr Keyword kNotify{{"notify"}, Takes::kNothing,
                          [](MciCommand& c, const Word*, int) { return Flag(c.notify); }};

constexpr Keyword kOpenKeywords[] = {
    kWait,
    kNotify,
    {{"type"}, Takes::kWord, [](MciCommand& c, const Word* v, int) { return Text(c.type, v, true); }},
    {{"alias"}, Takes::kWord, [](MciCommand& c, const Word* v, int) { return Text(c.alias, v, true); }},
    {{"shareable"}, Takes::kNothing, [](MciCommand& c, const Word*, int) { return Flag(c.shareable); }},
};
// The from and to values stay plain text, because what they mean depends on the device's time
// format, which is unknown here. A text such as "Error:282" therefore parses and is left for the
// device to judge.
constexpr Keyword kPlayKeywords[] = {
    kWait,
    kNotify,
    {{"from"}, Takes::kWord, [](MciCommand& c, const Word* v, int) { return OptionalText(c.from, v); }},
    {{"to"}, Takes::kWord, [](MciCommand& c, const Word* v, int) { return OptionalText(c.to, v); }},
};
constexpr Keyword kPlainKeywords[] = {kWait, kNotify};
// "track" is a keyword of its own beside the items, so "length track 2" and "track 2 length" give
// the same command.
constexpr Keyword kStatusKeywords[] = {
    kWait,
    kNotify,
    {{"mode"}, Takes::kNothing, Item<MciStatusItem::kMode>},
    {{"current", "track"}, Takes::kNothing, Item<MciStatusItem::kCurrentTrack>},
    {{"number", "of", "tracks"}, Takes::kNothing, Item<MciStatusItem::kNumberOfTracks>},
    {{"position"}, Takes::kNothing, Item<MciStatusItem::kPosition>},
    {{"length"}, Takes::kNothing, Item<MciStatusItem::kLength>},
    {{"ready"}, Takes::kNothing, Item<MciStatusItem::kReady>},
    {{"media", "present"}, Takes::kNothing, Item<MciStatusItem::kMediaPresent>},
    {{"time", "format"}, Takes::kNothing, Item<MciStatusItem::kTimeFormat>},
    {{"track"}, Takes::kInteger,
     [](MciCommand& c, const Word*, int n) {
       if (c.track) return false;
       c.track = n;
       return true;
     }},
};

bool SetTimeFormat(MciCommand& c, MciTimeFormat format) {
  if (c.timeFormat) return false;
  c.timeFormat = format;
  return true;
}

// The format name is part of the keyword. "time format" with another word after it matches no row
// and ends as an unrecognized keyword.
constexpr Keyword kSetKeywords[] = {
    kWait,
    kNotify,
    {{"time", "format", "tmsf"}, Takes::kNothing,
     [](MciCommand& c, const Word*, int) { return SetTimeFormat(c, MciTimeFormat::kTmsf); }},
    {{"time", "format", "msf"}, Takes::kNothing,
     [](MciCommand& c, const Word*, int) { return SetTimeFormat(c, MciTimeFormat::kMsf); }},
    {{"time", "format", "milliseconds"}, Takes::kNothing,
     [](MciCommand& c, const Word*, int) { return SetTimeFormat(c, MciTimeFormat::kMilliseconds); }},
    {{"time", "format", "ms"}, Takes::kNothing,
     [](MciCommand& c, const Word*, int) { return SetTimeFormat(c, MciTimeFormat::kMilliseconds); }},
};

// Checks a command whose keywords were all read: what each verb cannot go
// without.
using Check = uint32_t (*)(const MciCommand&);

uint32_t NoCheck(const MciCommand&) { return kMciOk; }
uint32_t CheckStatus(const MciCommand& c) {
  if (!c.item) return kMciMissingParameter;
  // A track number goes with position and length alone: "status cdaudio mode track 2" is refused.
  // This has to wait until all words are read, since the track may come before the item.
  if (c.track && c.item != MciStatusItem::kPosition && c.item != MciStatusItem::kLength)
    return kMciUnrecognizedKeyword;
  return kMciOk;
}
uint32_t CheckSet(const MciCommand& c) { return c.timeFormat ? kMciOk : kMciMissingParameter; }

struct Verb {
  std::string_view name;
  MciVerb verb;
  const Keyword* keywords;
  size_t keywordCount;
  Check check;
};

// Takes the count from the array's type, so it cannot disagree with the table when a keyword is
// added.
template <size_t N>
constexpr Verb MakeVerb(std::string_view name, MciVerb verb, const Keyword (&keywords)[N], Check check) {
  return {name, verb, keywords, N, check};
}

// The names must be in lower case, because the typed verb is lowered before it is compared.
constexpr Verb kVerbs[] = {
    MakeVerb("open", MciVerb::kOpen, kOpenKeywords, NoCheck),
    MakeVerb("close", MciVerb::kClose, kPlainKeywords, NoCheck),
    MakeVerb("play", MciVerb::kPlay, kPlayKeywords, NoCheck),
    MakeVerb("stop", MciVerb::kStop, kPlainKeywords, NoCheck),
    MakeVerb("pause", MciVerb::kPause, kPlainKeywords, NoCheck),
    MakeVerb("resume", MciVerb::kResume, kPlainKeywords, NoCheck),
    MakeVerb("status", MciVerb::kStatus, kStatusKeywords, CheckStatus),
    MakeVerb("set", MciVerb::kSet, kSetKeywords, CheckSet),
};

// Counts the words up to the first empty one, so a keyword's words must stand at the front of its
// array.
size_t KeywordLength(const Keyword& keyword) {
  size_t n = 0;
  while (n < keyword.words.size() && !keyword.words[n].empty()) ++n;
  return n;
}

// The keyword that the words from `at` on begin with, the longest one first
// so that "time format tmsf" is not read as a shorter keyword.
const Keyword* MatchKeyword(const Verb& verb, const std::vector<Word>& words, size_t at) {
  const Keyword* best = nullptr;
  size_t bestLength = 0;
  for (size_t k = 0; k < verb.keywordCount; ++k) {
    const Keyword& keyword = verb.keywords[k];
    const size_t length = KeywordLength(keyword);
    // The second test keeps the comparison below from reading past the last word. The first skips
    // rows that could not beat the match already found.
    if (length <= bestLength || at + length > words.size()) continue;
    bool same = true;
    for (size_t w = 0; w < length && same; ++w) {
      // In "current track" both words must match, so a lone "track" after another item falls to
      // the shorter keyword.
      same = !words[at + w].quoted && Lower(words[at + w].text) == keyword.words[w];
    }
    if (same) {
      best = &keyword;
      bestLength = length;
    }
  }
  return best;
}

}  // namespace

// The command is filled in as the words are read, so after an error it may hold part of the line.
// The error has to be looked at first.
MciParse ParseMciCommand(std::string_view line) {
  MciParse parse;
  std::vector<Word> words;
  parse.error = SplitWords(line, words);
  if (parse.error != kMciOk) return parse;
  if (words.empty()) {
    parse.error = kMciMissingCommandString;
    return parse;
  }

  const Verb* verb = nullptr;
  if (!words[0].quoted) {
    const std::string name = Lower(words[0].text);
    for (const Verb& candidate : kVerbs) {
      if (candidate.name == name) verb = &candidate;
    }
  }
  if (verb == nullptr) {
    parse.error = kMciUnrecognizedCommand;
    return parse;
  }
  MciCommand& command = parse.command;
  command.verb = verb->verb;
  // The verb is judged before the target is missed: an unknown word alone is an unrecognized
  // command, while "play" alone lacks a device name.
  if (words.size() < 2) {
    parse.error = kMciMissingDeviceName;
    return parse;
  }
  command.targetQuoted = words[1].quoted;
  // The target of open and a quoted target keep their case; others are lowered. After "open
  // cdaudio alias MyCD" the alias is stored as "mycd", and "play MYCD" has the target "mycd".
  command.target = (command.targetQuoted || verb->verb == MciVerb::kOpen) ? words[1].text : Lower(words[1].text);
  if (command.target.empty()) {
    parse.error = command.targetQuoted ? kMciFilenameRequired : kMciMissingDeviceName;
    return parse;
  }

  // The index moves past the keyword and then past its value, so a value is not itself matched as
  // a keyword: in "play cdaudio from to" the text of from is "to".
  for (size_t at = 2; at < words.size();) {
    const Keyword* keyword = MatchKeyword(*verb, words, at);
    if (keyword == nullptr) {
      parse.error = kMciUnrecognizedKeyword;
      return parse;
    }
    at += KeywordLength(*keyword);
    const Word* value = nullptr;
    int number = 0;
    if (keyword->takes != Takes::kNothing) {
      if (at == words.size()) {
        parse.error = kMciMissingStringArgument;
        return parse;
      }
      // The pointer stays good because words no longer grows once the line is split.
      value = &words[at++];
      if (keyword->takes == Takes::kInteger && (value->quoted || !ReadInteger(value->text, number))) {
        parse.error = kMciBadInteger;
        return parse;
      }
    }
    // A false return means the field was already set, as in "play cdaudio wait wait".
    if (!keyword->apply(command, value, number)) {
      parse.error = kMciDuplicateFlags;
      return parse;
    }
  }
  parse.error = verb->check(command);
  return parse;
}

std::string_view MciTimeFormatName(MciTimeFormat format) {
  switch (format) {
    case MciTimeFormat::kMilliseconds:
      return "milliseconds";
    case MciTimeFormat::kMsf:
      return "msf";
    case MciTimeFormat::kTmsf:
      return "tmsf";
  }
  // Reached when the value is none of the enumerators above.
  return "";
}

}  // namespace music
