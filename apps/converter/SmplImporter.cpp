#include "SmplImporter.h"

#include <memory>

#include "ReadABI.h"
#include "ReadGBK.h"
#include "ReadSCF.h"
#include "ReadSecv.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"

namespace vexil {

TSmplImporter::TSmplImporter() = default;

TSmplImporter::~TSmplImporter() {
  Clear();
}

void TSmplImporter::Clear() {
  if (OwnsObjects)
    for (TVexObj* item : FItems) delete item;
  FItems.clear();
  MultiFile = false;
}

TVexObj* TSmplImporter::GetSample(std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(Index)];
}

TVexObj* TSmplImporter::NewSample() const {
  auto* sample = new TVexObj();
  sample->EngTrim1 = EngTrim;
  return sample;
}

bool TSmplImporter::ImportFile(const std::string& FileName) {
  Clear();
  bool result = false;
  // A folder, FIFO or device is no sample file (reading one could block): the reason names
  // what it is, and a file the user may not read says so.
  const std::string problem = FileReadProblem(FileName);
  if (!problem.empty()) {
    Log.AddError(problem + ": " + FileName);
    return false;
  }

  // A trace file or binary data under a text name is refused before a reader is chosen:
  // read as text it would convert into pages of letters.
  if (IsSecvFile(FileName) || IsGbkFile(FileName)) {
    const std::string notText = NotTextSampleFileReason(FileName);
    if (!notText.empty()) {
      Log.AddError(notText + "\r\n" + FileName);
      return false;
    }
  }

  // A sample goes into the list only when its data was taken over; one that failed is freed
  // here whoever owns the list, so it can never be handed out half-built, and leaves its
  // reasons in the log.
  auto take = [this](std::unique_ptr<TVexObj> sample, bool assigned) {
    if (assigned) {
      // Released only once the list holds it: a list that cannot grow leaves it owned here.
      FItems.push_back(sample.get());
      sample.release();
    } else {
      Log.Append(sample->Log, 0);
    }
  };

  // Every reader's reasons reach the log, so that a failed conversion says why.
  if (IsSecvFile(FileName)) {
    TMultiFasta reader;
    result = reader.LoadFromFile(FileName);
    Log.Append(reader.Log, 0);
    if (result)
      for (int i = 0; i < reader.Count(); ++i) {
        std::unique_ptr<TVexObj> sample(NewSample());
        const bool ok = sample->AssignSecv(reader.GetItem(i));
        take(std::move(sample), ok);
      }
  } else if (IsScfFile(FileName)) {
    TScfObj reader;
    result = reader.LoadFromFile(FileName);
    // Before the sample is taken, so that the reasons of a sample that failed stay.
    Log.Assign(reader.Log);
    if (result) {
      std::unique_ptr<TVexObj> sample(NewSample());
      const bool ok = sample->AssignScf(reader);
      take(std::move(sample), ok);
    }
  } else if (IsAbiFile(FileName)) {
    TAbiObj reader;
    result = reader.LoadFromFile(FileName, false);
    Log.Append(reader.Log, 0);
    if (result) {
      std::unique_ptr<TVexObj> sample(NewSample());
      const bool ok = sample->AssignAbi(reader, true);
      take(std::move(sample), ok);
    }
  } else if (IsGbkFile(FileName)) {
    TMultiGbk reader;
    result = reader.LoadFromFile(FileName);
    Log.Append(reader.Log, 0);
    if (result)
      for (int i = 0; i < reader.Count(); ++i) {
        std::unique_ptr<TVexObj> sample(NewSample());
        const bool ok = sample->AssignGBK(reader.GetItem(i));
        take(std::move(sample), ok);
      }
  } else {
    Log.AddError("Unsupported file!\r\n" + FileName);
  }

  // A file that the reader accepted but that gave no sample is no success: the caller would
  // otherwise report a conversion that cannot happen.
  if (result && FItems.empty()) {
    Log.AddError("No sample could be built from this file: " + FileName);
    result = false;
  }

  MultiFile = FItems.size() > 1;
  if (result && MultiFile) NameMultiItems();
  return result;
}

void TSmplImporter::NameMultiItems() {
  if (!MultiFile) return;
  for (std::size_t i = 0; i < FItems.size(); ++i)
    FItems[i]->ParentFileName =
        AddSuffixBeforeExt(FItems[i]->ParentFileName, "_Multi_" + std::to_string(i));
}

}  // namespace vexil
