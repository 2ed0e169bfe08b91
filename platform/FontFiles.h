#pragma once
// Finding a font file by name in the font folders (GetFontFolders): Linux keeps fonts in
// subfolders (/usr/share/fonts/truetype/dejavu/...), so each folder is searched a few levels deep.
#include <string>
#include <vector>

namespace QN {

// The first readable regular file called name (a plain file name, no '/') in folder or in its
// subfolders up to maxDepth levels below it, in directory order; empty when none.
std::string FindFileInFolder(const std::string& folder, const std::string& name, int maxDepth = 3);

// The same over several folders, in order.
std::string FindFileInFolders(const std::vector<std::string>& folders, const std::string& name);

} // namespace QN
