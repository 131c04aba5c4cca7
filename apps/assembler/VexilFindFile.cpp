/*
 * Collects the files or folders below a folder into Output and then counts, copies or trashes
 * them. A search clears Output and the parallel FFound, walks the tree through ListFolder and, for
 * files, drops what the masks reject. CopyTo and DeleteFiles work on the results of an earlier
 * search, so the path and options must be set and a search run first. Both pass each entry through
 * Resolve, which gives an absolute path inside fPath or an empty string. DeleteTree instead moves
 * the folder itself as one item.
 */
#include "VexilFindFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "VexilPlatform.h"
#include "VexilTPU.h"
#include "VexilTPUAsm.h"

namespace vexil {
namespace fs = std::filesystem;

namespace {

// 511 sets the nine lowest bits, so it already contains each of the other values here.
constexpr std::int32_t kAttrReadOnly = 1, kAttrHidden = 2, kAttrSysFile = 4, kAttrDirectory = 16,
                       kAttrArchive = 32, kAttrAnyFile = 511;

// A link to a folder has both flags set, which is how the searches list it without entering it.
struct TEntry {
  std::string name;
  bool isDir = false;  // a folder, or a link to one
  bool isLink = false;
};

// The regular files and folders of one folder in name order; "." and ".." never.
std::vector<TEntry> ListFolder(const std::string& folder) {
  std::vector<TEntry> entries;
  std::error_code ec;
  // The error_code overloads do not throw on file system errors: a folder that cannot be opened
  // gives an empty list.
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    TEntry e;
    e.name = it->path().filename().string();
    std::error_code sec;
    e.isLink = it->is_symlink(sec);
    const fs::file_status st = it->status(sec);  // follows links
    if (sec) continue;
    if (fs::is_directory(st))
      e.isDir = true;
    else if (!fs::is_regular_file(st))
      continue;
    // A link whose target is gone never gets here, being neither a folder nor a regular file once
    // followed.
    entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(),
            [](const TEntry& a, const TEntry& b) { return NameLess(a.name, b.name); });
  return entries;
}

// The masks of a ";" list: blanks separate too, double quotes group, empty parts are dropped.
std::vector<std::string> SplitMasks(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ';' || static_cast<unsigned char>(text[i]) <= ' ')) ++i;
    if (i >= text.size()) break;
    std::string item;
    if (text[i] == '"') {
      // A missing closing quote makes the rest of the text one mask. Quotes group only at the
      // start of a part: *.scf; "a b*" gives *.scf and a b*, but x"a b" gives x"a and b".
      const std::size_t close = text.find('"', i + 1);
      item = text.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
      i = close == std::string::npos ? text.size() : close + 1;
    } else {
      while (i < text.size() && text[i] != ';' && static_cast<unsigned char>(text[i]) > ' ')
        item += text[i++];
    }
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// Whether inner lies below outer (both absolute and lexically normal); never outer itself.
bool IsInside(const fs::path& inner, const fs::path& outer) {
  // Compares whole path components, not characters, so /data2/a is not inside /data. Empty
  // components, which a trailing "/" produces, are dropped because they would upset the length
  // test.
  std::vector<fs::path> in, out;
  for (const fs::path& e : inner)
    if (!e.empty()) in.push_back(e);
  for (const fs::path& e : outer)
    if (!e.empty()) out.push_back(e);
  if (in.size() <= out.size()) return false;
  return std::equal(out.begin(), out.end(), in.begin());
}

// The size test keeps the root folder "/" from becoming an empty string.
std::string WithoutTrailingDelimiter(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool TFindFile::MaskMatches(const std::string& text, const std::string& mask) {
  return MatchesMask(text, mask);
}

TFindFile::TFindFile() {
  SetFileAttr({ffaAnyFile});
}

void TFindFile::SetFileAttr(const TFileAttr& value) {
  fAttr = value;
  UpdateAttrMask();
}

void TFindFile::UpdateAttrMask() {
  std::int32_t mask = 0;
  for (TFileAttrKind k : fAttr) {
    switch (k) {
      case ffaReadOnly: mask |= kAttrReadOnly; break;
      case ffaHidden: mask |= kAttrHidden; break;
      case ffaSysFile: mask |= kAttrSysFile; break;
      case ffaVolumeID: break;
      case ffaDirectory: mask |= kAttrDirectory; break;
      case ffaArchive: mask |= kAttrArchive; break;
      case ffaAnyFile: mask |= kAttrAnyFile; break;
    }
  }
  // Must follow the loop, since ffaAnyFile brings the folder bit in: 511 without 16 leaves 495,
  // the mask a new object starts with.
  if (!FShowFold) mask &= ~kAttrDirectory;
  iAttr = mask;
}

void TFindFile::SetPath(const std::string& value) {
  if (value == fPath) return;
  fPath = WithTrailingDelimiter(value);
  if (!FolderExists(value)) ShowBugReport("TFindFile.setPath", "Path does not exist: " + value);
}

// The only place where a search adds results; it grows both lists together so that an index means
// the same entry in each.
void TFindFile::Add(const std::string& fullPath, const std::string& name) {
  Output.push_back(FFullPath ? fullPath : name);
  FFound.push_back(fullPath);
}

// Lists all entries of this folder before descending, so its own results precede those of its
// subfolders. The attribute mask decides what is listed, not where the search goes: subfolders are
// entered even when folders are not listed, but those starting with "." never are.
void TFindFile::FindFilesIn(const std::string& folder) {
  if (fPath.empty()) {
    ShowErrorBox("TFindFile-Path is empty");
    return;
  }
  const std::vector<TEntry> entries = ListFolder(folder);
  for (const TEntry& e : entries) {
    if (e.name[0] == '.' && !(iAttr & kAttrHidden)) continue;
    if (e.isDir && !(iAttr & kAttrDirectory)) continue;
    Add(folder + e.name, e.name);
  }
  if (!fSubFolder) return;
  // Links are listed but never followed: a link could lead out of the tree or into a loop.
  for (const TEntry& e : entries)
    if (e.isDir && !e.isLink && e.name[0] != '.') FindFilesIn(folder + e.name + "/");
}

void TFindFile::FindFoldersIn(const std::string& folder) {
  const std::string dir = WithTrailingDelimiter(folder);
  if (fPath.empty()) {
    ShowErrorBox("TFindFile-Path is empty");
    return;
  }
  for (const TEntry& e : ListFolder(dir)) {
    if (!e.isDir || e.name[0] == '.') continue;
    // The full path ends in "/" while the bare name does not; Resolve strips the delimiter before
    // comparing the two.
    Add(dir + e.name + "/", e.name);
    if (fSubFolder && !e.isLink) FindFoldersIn(dir + e.name + "/");
  }
}

// Tests the text in Output, so with full paths the mask a* misses /data/a.scf while *.scf finds
// it. A mask text with no masks in it, such as ";", keeps nothing.
void TFindFile::FilterByMask() {
  const std::vector<std::string> masks = SplitMasks(fFileMask);
  std::vector<std::string> keptOutput, keptFound;
  for (std::size_t i = 0; i < Output.size(); ++i) {
    const bool keep = std::any_of(masks.begin(), masks.end(),
                                  [&](const std::string& m) { return MaskMatches(Output[i], m); });
    if (keep) {
      keptOutput.push_back(Output[i]);
      keptFound.push_back(FFound[i]);
    }
  }
  Output.swap(keptOutput);
  FFound.swap(keptFound);
}

void TFindFile::SearchFiles() {
  Output.clear();
  FFound.clear();
  FindFilesIn(fPath);
  // The default mask skips the filter altogether, so names without a dot stay in as well.
  if (fFileMask != "*.*") FilterByMask();
}

void TFindFile::SearchAllFiles() {
  fFileMask = "*.*";
  fSubFolder = true;
  SearchFiles();
}

void TFindFile::SearchFolders() {
  Output.clear();
  FFound.clear();
  FindFoldersIn(fPath);
}

int TFindFile::CountFilesInFolder() {
  FShowFold = false;
  SearchFiles();
  return static_cast<int>(Output.size());
}

std::string TFindFile::Resolve(std::size_t index) const {
  if (fPath.empty() || fPath[0] != '/') return {};
  const std::string& entry = Output[index];
  std::string candidate;
  // Output is public and may have been changed since the search, so the stored path is used only
  // while the sizes agree and the entry still matches it as a full path or bare name.
  if (index < FFound.size() && Output.size() == FFound.size() &&
      (entry == FFound[index] ||
       entry == fs::path(WithoutTrailingDelimiter(FFound[index])).filename().string()))
    candidate = FFound[index];
  else if (!entry.empty() && entry[0] == '/')
    candidate = entry;
  else
    candidate = fPath + entry;  // a bare name belongs to Path, never to the current folder

  // Normalizing removes ".." before the test: with Path /data/, the entry ../x becomes /x and is
  // refused. The trailing "/" must go, or parent_path would return the folder itself.
  const fs::path target(WithoutTrailingDelimiter(fs::path(candidate).lexically_normal().string()));
  const fs::path root(WithoutTrailingDelimiter(fs::path(fPath).lexically_normal().string()));
  if (!IsInside(target, root)) return {};
  // The folder holding the target must really lie inside Path: no link on the way out.
  std::error_code ec;
  // Only the parent is resolved, so a link found in the folder is handled as itself. With
  // /data/link leading to /etc, /data/link is accepted but /data/link/x is refused, its real
  // parent being /etc.
  const fs::path realParent = fs::weakly_canonical(target.parent_path(), ec);
  if (ec) return {};
  const fs::path realRoot = fs::weakly_canonical(root, ec);
  if (ec) return {};
  // IsInside is false for equal paths, so an entry directly in the root needs the separate
  // comparison.
  if (realParent != realRoot && !IsInside(realParent, realRoot)) return {};
  return target.string();
}

void TFindFile::CopyTo(const std::string& ToPath) {
  for (std::size_t i = 0; i < Output.size(); ++i) {
    const std::string source = Resolve(i);
    // Entries that do not resolve to a place inside Path are skipped without a message.
    if (!source.empty()) CopyFileToFolder(source, ToPath, true);
  }
}

bool TFindFile::DeleteFiles() {
  FFullPath = true;
  if (fPath.empty()) return false;
  if (fPath[0] != '/') {
    ShowBugReport("TFindFile.DeleteFiles", "Path is not absolute: " + fPath);
    return false;
  }
  if (Output.empty()) return true;
  const std::string question = Output.size() == 1
                                   ? "Move " + Output[0] + " to the trash?"
                                   : "Move the " + std::to_string(Output.size()) +
                                         " items found in " + fPath + " to the trash?";
  if (!Notifier().Confirm(ApplicationTitle(), question)) return false;

  bool result = true;
  std::string failed;
  for (std::size_t i = 0; i < Output.size(); ++i) {
    const std::string target = Resolve(i);
    // An entry that Resolve refuses counts as a failure and is reported by its Output text.
    if (target.empty() || !DesktopServices().MoveToTrash(target)) {
      result = false;
      failed += "\r\n" + (target.empty() ? Output[i] : target);
      if (AbortOnDeleteFailure) break;
    }
  }
  if (!result) ShowErrorBox("Cannot move to the trash:" + failed);
  return result;
}

bool TFindFile::DeleteTree() {
  FFullPath = true;
  fSubFolder = true;
  FShowFold = false;
  fFileMask = "*.*";
  if (fPath.empty()) return false;
  if (fPath[0] != '/') {
    ShowBugReport("TFindFile.DeleteTree", "Path is not absolute: " + fPath);
    return false;
  }
  const std::string root = fs::path(WithoutTrailingDelimiter(fPath)).lexically_normal().string();
  // Refuses the file system root, also when spelled indirectly: /data/../ normalizes to "/".
  if (root == "/" || root.empty()) return false;
  SearchFiles();
  // Appends the folders to the files just found, as FindFoldersIn clears nothing. Output is thus
  // filled even if the user then declines, but the move below does not read it.
  FindFoldersIn(fPath);
  // The folder goes to the trash whole: its links move along as links and are never followed.
  if (!Notifier().Confirm(ApplicationTitle(),
                          "Move the folder " + root + " with everything in it to the trash?"))
    return false;
  if (!DesktopServices().MoveToTrash(root)) {
    ShowErrorBox("Cannot move to the trash:\r\n" + root);
    return false;
  }
  return true;
}

}  // namespace vexil
