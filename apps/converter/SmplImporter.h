#pragma once
// Opens one sample file of any kind the system reads and turns every sample it holds into a
// sample object trimmed with the converter's settings. The importer is a list of the samples
// it made; whether it frees them is the caller's choice (OwnsObjects).
#include <cstdint>
#include <string>
#include <vector>

#include "SmplVex.h"
#include "VexilDNA.h"
#include "VexilLog.h"

namespace vexil {

class TSmplImporter {
 public:
  TSmplImporter();
  virtual ~TSmplImporter();
  TSmplImporter(const TSmplImporter&) = delete;
  TSmplImporter& operator=(const TSmplImporter&) = delete;

  // Empties the list (freeing the items when the list owns them); MultiFile := false.
  virtual void Clear();
  // True when the file's reader accepted it. The previous items are gone; Log keeps its lines
  // and gains the reader's, except that an SCF import replaces them with the SCF reader's.
  // A file under a text name that starts with a trace signature or holds a NUL byte is
  // refused before any reader is chosen.
  bool ImportFile(const std::string& FileName);
  // Gives the items of a several-sample file distinct file names ("_Multi_" + i).
  void NameMultiItems();

  // 0-based; nullptr outside the list.
  TVexObj* GetSample(std::int32_t Index) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }

  REngTrim EngTrim;  // copied into every new sample before its data is assigned
  TRamLog Log;
  bool MultiFile = false;
  bool OwnsObjects = false;

 private:
  TVexObj* NewSample() const;

  std::vector<TVexObj*> FItems;
};

}  // namespace vexil
