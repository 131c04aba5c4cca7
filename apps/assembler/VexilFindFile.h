#pragma once
// Lists the files or folders under a folder, recursively when asked, filtered by wildcard
// masks and attributes, and can count, copy or delete what it found.
//
// Attributes on Linux: hidden = the name begins with "."; directory = a folder (a link to a
// folder counts as a folder entry, but no search ever descends into a link); read-only,
// system, archive and volume ID select nothing of their own. Only regular files and folders
// are listed. Each folder is listed in name order (letter case ignored, then bytewise), so a
// search gives the same result on every machine.
//
// Deleting moves what was found to the trash after one confirmation. It acts only on what
// lies inside Path: never on a name relative to the current folder, never through a link
// out of the searched folder.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vexil {

enum TFileAttrKind {
  ffaReadOnly,
  ffaHidden,
  ffaSysFile,
  ffaVolumeID,
  ffaDirectory,
  ffaArchive,
  ffaAnyFile
};
using TFileAttr = std::set<TFileAttrKind>;

class TFindFile {
 public:
  TFindFile();
  virtual ~TFindFile() = default;

  bool SearchSubFolders() const { return fSubFolder; }
  void SetSearchSubFolders(bool value) { fSubFolder = value; }
  // Takes effect on the attribute mask only when FileAttr is assigned again.
  bool ShowFolders() const { return FShowFold; }
  void SetShowFolders(bool value) { FShowFold = value; }
  bool FullPath() const { return FFullPath; }
  void SetFullPath(bool value) { FFullPath = value; }
  const TFileAttr& FileAttr() const { return fAttr; }
  void SetFileAttr(const TFileAttr& value);
  // Kept with a trailing "/"; a folder that does not exist is reported as a bug but kept.
  const std::string& Path() const { return fPath; }
  void SetPath(const std::string& value);
  // Several masks separated by ";", matched with "*" and "?", letter case ignored, on the
  // text of each result (the full path when FullPath is set).
  const std::string& FileMask() const { return fFileMask; }
  void SetFileMask(const std::string& value) { fFileMask = value; }
  // The platform attribute mask of the file search (read-only 1, hidden 2, system 4,
  // directory 16, archive 32; any file 511).
  std::int32_t AttrMask() const { return iAttr; }
  // One mask against one result: "*" any run of characters, "?" one character, letter case
  // ignored (A..Z); "/" is an ordinary character.
  static bool MaskMatches(const std::string& text, const std::string& mask);

  void SearchFiles();
  void SearchAllFiles();
  void SearchFolders();
  int CountFilesInFolder();
  // Copies every file found into ToPath, replacing files there; results are not checked.
  void CopyTo(const std::string& ToPath);
  // Moves every entry of Output to the trash after one confirmation; true when all went.
  bool DeleteFiles();
  // Moves the whole folder Path, with everything in it, to the trash after a confirmation.
  bool DeleteTree();

  std::vector<std::string> Output;  // the results of the last search
  bool AbortOnDeleteFailure = false;

 private:
  void UpdateAttrMask();
  void FindFilesIn(const std::string& folder);
  void FindFoldersIn(const std::string& folder);
  void FilterByMask();
  void Add(const std::string& fullPath, const std::string& name);
  // The real path of Output[index] inside Path, or empty when it lies elsewhere.
  std::string Resolve(std::size_t index) const;

  bool fSubFolder = true;
  bool FShowFold = false;
  bool FFullPath = true;
  TFileAttr fAttr;
  std::int32_t iAttr = 0;
  std::string fPath;
  std::string fFileMask = "*.*";
  // The full path of every entry of Output, as the last search found it.
  std::vector<std::string> FFound;
};

}  // namespace vexil
