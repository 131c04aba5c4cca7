#pragma once
// GenBank flat files: records split at the lines beginning "//", a handful of fields taken
// from each, the sequence after ORIGIN, and the export of a record as FASTA.
#include <memory>
#include <string>
#include <vector>

#include "VexilLog.h"

namespace vexil {

struct TSource {
  std::string default_;  // value of the SOURCE line with one continuation line
  std::string organism;  // the lineage line under ORGANISM (bacteria, archaea, eukarya only)
};

struct TFeatures {
  std::string organism, isolate, clone, mol_type, strain, note, gene, codon_start, transl_table,
      product, protein_id, db_xref, translation;
};

struct TReference {
  std::string default_, authors, title, journal, pubmed;
};

struct TBank {
  std::string LOCUS;
  std::string DEFINITION;  // first line only
  std::string ACCESSION;
  std::string VERSION;  // first word of the VERSION value
  std::string KEYWORDS;
  std::string ORIGIN;  // the sequence, 8-bit
  TSource SOURCE;
  TFeatures FEATURES;
  TReference Reference;
};

// One record: its lines (the closing "//" line included) and the fields parsed from them.
// Line indices are 0-based; columns are 1-based character positions.
class TGbkObj {
 public:
  TGbkObj();
  TGbkObj(const TGbkObj&) = delete;
  TGbkObj& operator=(const TGbkObj&) = delete;

  void Clear();
  void ClearStructure();
  void AddBodyLine(const std::string& Line);
  const std::vector<std::string>& Body() const { return FBody; }
  // Fills Fields from the body. Throws EReadError when a feature value runs past the end of
  // the feature table.
  void ParseBody();

  int NrOfBases() const { return static_cast<int>(Fields.ORIGIN.size()); }
  const std::string& Bases() const { return Fields.ORIGIN; }
  // "> " and GenerateNameFromField.
  std::string Comment() const;
  std::string GenerateNameFromField() const;
  std::string GenerateNameFromFile(const std::string& Nume) const;

  // The record as a FASTA file of 70-base rows. Never writes over the file the record was
  // read from.
  bool SaveAsFasta(const std::string& FullFileName);
  // Named from the fields, in Folder, with ".FASTA"; false with a warning line when the
  // name is longer than 259 characters. An existing file is not replaced: the record goes
  // to the first free "name (2)", "(3)" ... FileName becomes the name used.
  bool SaveAsFasta_AutoName(const std::string& Folder);
  // Single files are read through TMultiGbk: shows a warning, parses the whole file as one
  // line and gives an empty text.
  std::string LoadFromFile(const std::string& FullFileName);

  // Line routines; a line outside the body reads as empty.
  bool IsKeywordLine(int i, const std::string& Key) const;
  bool IsContinuationLine(int i) const;
  std::string LineValue(int i) const;
  std::string LineValueJoined(int i) const;
  void ParseVersion(int i);
  void ParseSource(int i);
  void ParseFeatures(int i);
  // The first value of Key in the collected feature lines (quoted, the closing quote possibly
  // on the next line). A value without its closing quote shows one error box for the key;
  // throws EReadError when the last line opens a value.
  static std::string FeatureValue(const std::vector<std::string>& FeatureLines,
                                  const std::string& Key);
  // The sequence from the lines after line i up to the "//" line.
  void ParseOrigin(int i);

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value) { FFileName = value; }

  TRamLog Log;
  TBank Fields;
  bool NameUse_Strain = true;
  bool NameUse_Clone = true;
  bool NameUse_Isolate = true;
  bool NameUse_Gene = true;
  bool NameUse_Product = true;
  bool NameUse_Organism = true;
  bool NameUse_Version = true;
  bool NameUse_Definit = true;
  bool IgnoreProduct = true;
  bool IsPart = false;

 private:
  std::string FComment;
  std::vector<std::string> FBody;
  std::string FFileName;

  const std::string* Line(int i) const;
};

// The records of a GenBank file, owned.
class TMultiGbk {
 public:
  TMultiGbk();
  TMultiGbk(const TMultiGbk&) = delete;
  TMultiGbk& operator=(const TMultiGbk&) = delete;

  // True when at least one record was read; problems are error and warning lines of Log.
  bool LoadFromFile(const std::string& FullFileName);
  int Count() const { return static_cast<int>(List.size()); }
  // 0-based; throws EIndexError out of range.
  TGbkObj& GetItem(int Index) const;
  // "[k] " in front of every record's file name, k zero-padded to the width of Count-1.
  void NumberRecordNames();
  void MarkRecordsAsParts();
  void Clear();

  const std::string& FileName() const { return FFileName; }
  const std::vector<std::string>& RawText() const { return FRawText; }

  TRamLog Log;

 private:
  std::vector<std::string> FRawText;
  std::string FFileName;
  std::vector<std::unique_ptr<TGbkObj>> List;
};

}  // namespace vexil
