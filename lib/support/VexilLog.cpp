/*
 * Keeps a log as strings whose first three characters are a tag naming the level, and passes each
 * added message on to an attached view. The Add routines filter by verbosity and hand the text to
 * Store, which builds the tagged line; the readers strip or test that tag again. Raw text can be
 * loaded without the filter, so readers must cope with lines that are empty or too short for a
 * tag.
 */
#include "VexilLog.h"

#include "VexilErrors.h"
#include "VexilTPU.h"

namespace vexil {
TRamLog::TRamLog() {
  Clear();
}

void TRamLog::Clear() {
  Indent = 0;
  FLog.clear();
  if (RichLog) RichLog->Clear();
}

// With Indent 2, level '5' and "disk full" the stored line is "#5#  disk full". The indentation
// follows the tag, so it stays part of the content that GetLineContent and GetText return.
void TRamLog::Store(char level, const std::string& mesaj) {
  std::string line{'#', level, '#'};
  line += RepeatChar(Indent, ' ');
  line += ReplaceLineBreaks(mesaj, " ");
  FLog.push_back(std::move(line));
}

void TRamLog::AddVerb(const std::string& mesaj) {
  // A message is stored when its level is at least the verbosity: at 3, info (3 <= 3) is kept
  // while verbose (3 <= 1) and hints (3 <= 2) are dropped. The view gets the message either way,
  // without indentation, since it holds a verbosity of its own.
  if (FVerbosity <= 1) Store('1', mesaj);
  if (RichLog) RichLog->AddVerb(mesaj);
}
void TRamLog::AddHint(const std::string& mesaj) {
  if (FVerbosity <= 2) Store('2', mesaj);
  if (RichLog) RichLog->AddHint(mesaj);
}
void TRamLog::AddInfo(const std::string& mesaj) {
  if (FVerbosity <= 3) Store('3', mesaj);
  if (RichLog) RichLog->AddInfo(mesaj);
}
void TRamLog::AddPath(const std::string& mesaj) {
  if (FVerbosity <= 4) Store('4', mesaj);
  if (RichLog) RichLog->AddPath(mesaj);
}
void TRamLog::AddWarn(const std::string& mesaj) {
  if (FVerbosity <= 5) Store('5', mesaj);
  if (RichLog) RichLog->AddWarn(mesaj);
}
void TRamLog::AddError(const std::string& mesaj) {
  if (FVerbosity <= 6) Store('6', mesaj);
  if (RichLog) RichLog->AddError(mesaj);
}
void TRamLog::AddMsg(const std::string& mesaj) {
  Store('7', mesaj);
  if (RichLog) RichLog->AddMsg(mesaj);
}
void TRamLog::AddBold(const std::string& mesaj) {
  Store('b', mesaj);
  if (RichLog) RichLog->AddBold(mesaj);
}

std::string TRamLog::GetLineContent(int line) const {
  // The range test comes before the cast, because a negative index would become a huge unsigned
  // one.
  if (line < 0 || line >= Count())
    throw EIndexError("List index out of bounds (" + std::to_string(line) + ")");
  const std::string& s = FLog[static_cast<std::size_t>(line)];
  return s.size() > 3 ? s.substr(3) : std::string();
}

TLogLevel TRamLog::GetLineLevel(int line) const {
  if (line < 0 || line >= Count())
    throw EIndexError("List index out of bounds (" + std::to_string(line) + ")");
  const std::string& s = FLog[static_cast<std::size_t>(line)];
  // The tag is read as AddTaggedLine reads it, by its second character.
  if (s.size() < 2) return TLogLevel::llNone;
  switch (s[1]) {
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    // The cast works because the enumerators have the tag characters as their values.
    case 'b': return static_cast<TLogLevel>(s[1]);
    default: return TLogLevel::llNone;
  }
}

std::string TRamLog::GetText() const {
  std::string out;
  for (std::size_t i = 0; i < FLog.size(); ++i) {
    if (i) out += "\r\n";
    // append with a start position beyond the end throws, so short raw lines add nothing but still
    // keep their line break.
    if (FLog[i].size() > 3) out.append(FLog[i], 3);
  }
  return out;
}

std::string TRamLog::GetLinesTagged(char level) const {
  std::string out;
  for (const auto& line : FLog) {
    if (line.empty()) {
      // An empty raw line has no tag and shows up as a blank line under every level.
      out += "\r\n";
    } else if (line.size() >= 2 && line[1] == level) {
      if (line.size() > 3) out.append(line, 3);
      out += "\r\n";
    }
  }
  if (out.size() >= 2) out.resize(out.size() - 2);
  return out;
}

std::string TRamLog::GetData() const {
  std::string out;
  for (const auto& line : FLog) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void TRamLog::AssignData(const std::string& data) {
  FLog = SplitTextLines(data);
}

void TRamLog::SetData(const std::string& data) {
  // The view is emptied first so that the replay does not repeat what it already shows.
  if (RichLog) RichLog->Clear();
  AssignData(data);
  ReplayLines();
}

void TRamLog::ReplayLines() {
  if (!RichLog) return;
  for (const auto& line : FLog) {
    // Too short for a tag, such a line would be refused by AddTaggedLine, so it is shown as a
    // plain message.
    if (line.size() < 2)
      RichLog->AddMsg(line);
    else
      AddTaggedLine(*RichLog, line);
  }
}

void TRamLog::AssignString(const std::string& s) {
  // Only the lines go; indentation and view stay, and the text still has to pass the info
  // threshold.
  FLog.clear();
  AddInfo(s);
}

void TRamLog::Assign(const TRamLog& other) {
  if (&other != this) FLog = other.FLog;
}

void TRamLog::Append(const TRamLog& other, int logIndent) {
  Indent = logIndent;
  const std::size_t n = other.FLog.size();  // taken once: appending to itself must end
  for (std::size_t i = 0; i < n; ++i) {
    const std::string line = other.FLog[i];  // a copy: adding may reallocate the list
    AddTaggedLine(*this, line);
  }
}

void TRamLog::SetVerbosity(int verbosity) {
  FVerbosity = verbosity;
  if (RichLog) RichLog->SetVerbosity(verbosity);
}

bool TRamLog::SaveToFile(const std::string& fullPath) const {
  return SaveStringToFile(fullPath, GetText(), true);
}

void TRamLog::CopyToClipboard() const {
  PutTextOnClipboard(GetText());
}

}  // namespace vexil
