#pragma once
// The help the windowed programs open and the web pages they link to.
//
// The help is a set of HTML pages shipped with the programs (doc/ in the sources, installed
// under share/doc/Vexil); a program finds them beside its installed binary, or in the sources
// when it runs from the build tree, and opens them with the desktop's browser. Web addresses
// are build settings: a link whose address was not set is hidden by its window, never pointed
// at a made-up address.
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

struct RWebLinks {
  std::string HomePage;      // the project's site: home page and "about" links
  std::string SupportPage;   // contact and feedback
  std::string DownloadPage;  // where the assembler program can be had
};

// The addresses the build was configured with, unless a test installed others.
const RWebLinks& WebLinks();
// nullptr restores the build's addresses. The links are not copied.
void SetWebLinks(const RWebLinks* links);

// The folder of the help pages for a program that lies in programFolder, with a trailing "/":
// the installed pages relative to it, else the source tree's doc/ folder when programFolder
// lies in this build's tree; empty when neither holds the pages.
std::string HelpFolderFor(const std::string& programFolder);
// The same for the running program.
std::string HelpFolder();
// The page of a topic ("quality-values" gives ".../quality-values.html"); empty when missing.
std::string HelpPagePath(std::string_view topic);

// Opens the pages of the topics one after the other with the desktop's browser. A missing page
// is reported in a message box; the first page that cannot be opened ends the walk (the
// desktop has said why), so one failure gives one message. True when every page was handed on.
bool OpenHelpPages(const std::vector<std::string>& topics);

}  // namespace vexil
