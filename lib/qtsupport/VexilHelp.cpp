#include "VexilHelp.h"

#include <filesystem>
#include <system_error>

#include "VexilPlatform.h"
#include "VexilTPU.h"
#include "VexilVersion.h"

// Set by the build: the installed pages relative to the installed programs, the sources' pages
// and the build tree whose programs may use them.
#ifndef VEXIL_DOC_FROM_BIN
#define VEXIL_DOC_FROM_BIN "../share/doc/Vexil"
#endif
#ifndef VEXIL_SOURCE_DOC_DIR
#define VEXIL_SOURCE_DOC_DIR ""
#endif
#ifndef VEXIL_BUILD_DIR
#define VEXIL_BUILD_DIR ""
#endif

namespace vexil {
namespace fs = std::filesystem;

namespace {

// Every folder the programs look in holds this page, so it tells a help folder from another.
constexpr const char* kMarkerPage = "index.html";

const RWebLinks kBuiltInLinks{VEXIL_HOME_PAGE, VEXIL_SUPPORT_PAGE, VEXIL_DOWNLOAD_PAGE};
const RWebLinks* gLinks = &kBuiltInLinks;

bool HoldsHelp(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / kMarkerPage, ec);
}

std::string AsFolder(const fs::path& folder) {
  std::error_code ec;
  const fs::path clean = fs::weakly_canonical(folder, ec);
  return WithTrailingDelimiter((ec ? folder.lexically_normal() : clean).string());
}

// Whether path lies inside folder (both made canonical, so links and ".." do not fool it).
bool LiesIn(const fs::path& path, const fs::path& folder) {
  std::error_code ec1, ec2;
  const fs::path p = fs::weakly_canonical(path, ec1);
  const fs::path f = fs::weakly_canonical(folder, ec2);
  if (ec1 || ec2 || f.empty()) return false;
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing "/"
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

}  // namespace

const RWebLinks& WebLinks() {
  return *gLinks;
}

void SetWebLinks(const RWebLinks* links) {
  gLinks = links ? links : &kBuiltInLinks;
}

std::string HelpFolderFor(const std::string& programFolder) {
  if (programFolder.empty()) return {};
  for (const char* relative : {VEXIL_DOC_FROM_BIN, VEXIL_DOC_FROM_LIBEXEC}) {
    const fs::path installed = fs::path(programFolder) / relative;
    if (HoldsHelp(installed)) return AsFolder(installed);
  }
  const std::string buildDir = VEXIL_BUILD_DIR;
  const fs::path sources = VEXIL_SOURCE_DOC_DIR;
  if (!buildDir.empty() && LiesIn(programFolder, buildDir) && HoldsHelp(sources))
    return AsFolder(sources);
  return {};
}

std::string HelpFolder() {
  return HelpFolderFor(ProgramFolder());
}

std::string HelpPagePath(std::string_view topic) {
  const std::string folder = HelpFolder();
  if (folder.empty() || topic.empty()) return {};
  const std::string page = folder + std::string(topic) + ".html";
  return RegularFileExists(page) ? page : std::string();
}

bool OpenHelpPages(const std::vector<std::string>& topics) {
  for (const std::string& topic : topics) {
    const std::string page = HelpPagePath(topic);
    if (page.empty()) {
      ShowErrorBox("The help page \"" + topic + ".html\" was not found.CRLFIt is installed with " +
                   "the programs, in the folder share/doc/Vexil beside their bin folder.");
      return false;
    }
    if (!DesktopServices().OpenTarget(page)) return false;
  }
  return true;
}

}  // namespace vexil
