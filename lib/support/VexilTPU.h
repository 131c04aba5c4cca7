#pragma once
// Classless text, number, file, shell and message routines of the support library, one include
// for all of them; each unit below holds one role.
// Text is UTF-8 in std::string; 8-bit ("Ansi") text is bytes. Positions are 1-based, 0 = not found.
#include "VexilFolders.h"
#include "VexilMessages.h"
#include "VexilPlatformStubs.h"
#include "VexilShell.h"
#include "VexilText.h"
#include "VexilWritePath.h"
