#pragma once
// The levelled in-memory log every reader, sample and importer owns.
#include <string>
#include <vector>

namespace vexil {

// A coloured view that can mirror a log (the rich-edit log view implements it).
class ILogView {
 public:
  virtual ~ILogView() = default;
  virtual void AddVerb(const std::string& msg) = 0;
  virtual void AddHint(const std::string& msg) = 0;
  virtual void AddInfo(const std::string& msg) = 0;
  virtual void AddPath(const std::string& msg) = 0;
  virtual void AddWarn(const std::string& msg) = 0;
  virtual void AddError(const std::string& msg) = 0;
  virtual void AddMsg(const std::string& msg) = 0;
  virtual void AddBold(const std::string& msg) = 0;
  virtual void Clear() = 0;
  virtual void SetVerbosity(int verbosity) = 0;
};

// Hands the content of one raw log line to the Add routine its tag names ("#1#" AddVerb ...
// "#7#" AddMsg, "#b#" AddBold) of a log or a log view; false, and nothing added, for a line
// without a known tag.
template <class TLogSink>
bool AddTaggedLine(TLogSink& sink, const std::string& line) {
  if (line.size() < 2) return false;
  const std::string content = line.size() > 3 ? line.substr(3) : std::string();
  switch (line[1]) {
    case '1': sink.AddVerb(content); break;
    case '2': sink.AddHint(content); break;
    case '3': sink.AddInfo(content); break;
    case '4': sink.AddPath(content); break;
    case '5': sink.AddWarn(content); break;
    case '6': sink.AddError(content); break;
    case '7': sink.AddMsg(content); break;
    case 'b': sink.AddBold(content); break;
    default: return false;
  }
  return true;
}

// The level a line's tag names.
enum class TLogLevel : char {
  llNone = 0,  // a line without a known tag (raw text loaded as it was)
  llVerbose = '1',
  llHint = '2',
  llInfo = '3',
  llPath = '4',
  llWarning = '5',
  llError = '6',
  llMessage = '7',
  llBold = 'b'
};

// Each line is a three-character tag ("#1#" verbose ... "#7#" message, "#b#" bold), the
// indentation and the message with its line breaks turned into blanks. Lines below the
// verbosity are not stored; messages and bold lines always are.
class TRamLog {
 public:
  TRamLog();

  void Clear();
  int Count() const { return static_cast<int>(FLog.size()); }

  void AddVerb(const std::string& mesaj);
  void AddHint(const std::string& mesaj);
  void AddInfo(const std::string& mesaj);
  void AddPath(const std::string& mesaj);
  void AddWarn(const std::string& mesaj);
  void AddError(const std::string& mesaj);
  void AddMsg(const std::string& mesaj);
  void AddBold(const std::string& mesaj);

  // The line (0-based) without its tag; throws EIndexError out of range.
  std::string GetLineContent(int line) const;
  // The level of the line (0-based); throws EIndexError out of range.
  TLogLevel GetLineLevel(int line) const;

  // Every line's content joined by CR LF, none after the last.
  std::string GetText() const;
  // Adds the value as one plain message.
  void SetText(const std::string& value) { AddMsg(value); }

  std::string GetVerbose() const { return GetLinesTagged('1'); }
  std::string GetHints() const { return GetLinesTagged('2'); }
  std::string GetInfo() const { return GetLinesTagged('3'); }
  std::string GetPath() const { return GetLinesTagged('4'); }
  std::string GetWarnings() const { return GetLinesTagged('5'); }
  std::string GetErrors() const { return GetLinesTagged('6'); }
  std::string GetMsg() const { return GetLinesTagged('7'); }

  // The raw form: every line with its tag, each followed by CR LF.
  std::string GetData() const;
  // Loads raw text as lines, unchanged; indentation, verbosity and view stay.
  void AssignData(const std::string& data);
  // As AssignData, and replays the lines into the attached view.
  void SetData(const std::string& data);

  void AssignString(const std::string& s);
  void Assign(const TRamLog& other);
  // Re-adds every tagged line of the other log through this log's filter with the extra
  // indentation; the indentation stays in force afterwards.
  void Append(const TRamLog& other, int logIndent);

  int Verbosity() const { return FVerbosity; }
  void SetVerbosity(int verbosity);

  // GetText over the file, in UTF-8 like every text file the system writes; false when the
  // write failed.
  bool SaveToFile(const std::string& fullPath) const;
  void CopyToClipboard() const;

  // The raw lines, tags included.
  const std::vector<std::string>& Lines() const { return FLog; }

  ILogView* RichLog = nullptr;  // not owned

 protected:
  int Indent = 0;
  std::vector<std::string> FLog;
  int FVerbosity = 1;

 private:
  void Store(char level, const std::string& mesaj);
  std::string GetLinesTagged(char level) const;
  void ReplayLines();
};

}  // namespace vexil
