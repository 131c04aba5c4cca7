#pragma once
// Plain-text sequence files: FASTA, SEQ and TXT, and multi-FASTA files of several records.
// Bases are 8-bit strings (one byte per base); comments and file names are UTF-8 text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VexilDNA.h"
#include "VexilLog.h"

namespace vexil {

// One text sequence: a comment line (">" first once set through SetComment) and its bases.
class TSimpleSeqObj {
 public:
  TSimpleSeqObj();
  TSimpleSeqObj(const TSimpleSeqObj&) = delete;
  TSimpleSeqObj& operator=(const TSimpleSeqObj&) = delete;

  void Clear();

  // True when bases were read; every problem is an error or warning line of Log.
  bool LoadFromFile(const std::string& FullFileName);

  // Header line (comment, a blank, MetaData), CR LF, then the bases wrapped at RowLength.
  // Sets FileType and FileName. False when the file was not written completely.
  bool SaveAsFasta(const std::string& sFileName);
  // The bare bases, no comment and no closing line break; write errors are shown.
  bool SaveAsSEQ(const std::string& sFileName);
  bool SaveAsTxt(const std::string& sFileName);
  // Saves to FileName in the format of FileType; any other type writes nothing (false).
  bool Save();
  bool SaveAs(const std::string& FullFileName);
  // Saves to FileName in the format its extension names. False when FileName cannot be
  // written, when its extension names no plain sequence format (after the bug report), or
  // when the write failed.
  bool Save_AutoDetect();

  // The bare name of FileName (no folder, no last extension).
  std::string ScreenName() const;
  void RemoveAllGaps();
  int NrOfBases() const { return static_cast<int>(FBases.size()); }
  // "> " and the screen name.
  void SetDefaultComment();

  const std::string& Comment() const { return FComment; }
  // Trimmed; "> " put in front unless it starts with ">"; the default comment when empty;
  // line breaks and control characters (TAB excepted) removed.
  void SetComment(const std::string& value);
  const std::string& Bases() const { return FBases; }
  // Blanks, line breaks, digits and "-" removed; letters are kept as they are. A value moved
  // in is cleaned where it is.
  void SetBases(std::string value);

  std::string FileName;    // file the record belongs to or is saved to
  std::string ParentName;  // file the record was read from
  TBioFileType FileType = bfNone;
  std::int32_t RowLength = 70;
  bool Processed = false;    // free for callers
  std::int32_t Offset = -1;  // free for callers
  bool IsPart = false;       // one of several records of a multi-FASTA file
  bool AllowProtein = false;
  std::string MetaData;  // appended to the header line of a FASTA save; Clear keeps it
  TRamLog Log;
  std::string CleanedVectors;  // free for callers

 private:
  std::string FBases;
  std::string FComment;
};

// The records of a multi-FASTA file, owned.
class TMultiFasta {
 public:
  TMultiFasta();
  TMultiFasta(const TMultiFasta&) = delete;
  TMultiFasta& operator=(const TMultiFasta&) = delete;

  // Empties the list, the log and the options; FileName stays.
  void Clear();
  // True when at least one record was read.
  bool LoadFromFile(const std::string& FullFileName);

  void Add(std::unique_ptr<TSimpleSeqObj> Fasta);
  void Add(const std::string& FullFileName, const std::string& Bases, const std::string& Comments);
  void SetCapacity(int Total);
  int Count() const { return static_cast<int>(List.size()); }
  // 0-based; throws EIndexError out of range.
  TSimpleSeqObj& GetItem(int Index) const;
  void FreeAllObjects();

  // Every record's comment becomes "> " and the bare name of its file.
  void UseNameAsComment();
  // For every record: comment, CR LF, bases, separator (CR LF, or two with ExtraSeparator).
  std::string GetAllSequences() const;
  // GetAllSequences in Windows-1252 over FileName; write errors are shown.
  bool Save();
  bool SaveToFile(const std::string& FullFileName);
  // Every record as its own FASTA file in OutputFolder, named by the Name_ options. An
  // existing file is never replaced: the record goes to the first free "name (2)", "(3)" ...
  bool Split2Fasta();
  // "[k] " in front of every record's file name, k zero-padded to the width of Count-1.
  void NumberRecordNames();

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value) { FFileName = value; }

  std::string CleanedVectors;
  TRamLog Log;
  std::int32_t RowLength = 70;
  std::string Name_CustomName;
  bool Name_UseIncrement = false;
  bool Name_UseOrigName = true;
  bool Name_UseComments = false;
  std::string OutputFolder;  // put in front of the names unchanged: it ends with "/"
  bool AllowProtein = false;
  bool ExtraSeparator = false;

 private:
  std::string FFileName;
  std::vector<std::unique_ptr<TSimpleSeqObj>> List;

  std::string AllSequencesAnsi() const;
};

}  // namespace vexil
